// Style-sheet parser, selector parser and selector matching.
#include <algorithm>
#include <cstring>

#include "Rml/Element.h"
#include "Rml/Log.h"
#include "selector.h"
#include "text_util.h"

namespace Rml {

namespace {

// Bytes from 0x80 up are accepted, so names in UTF-8 pass through whole. The cast matters:
// std::isalnum is undefined for the negative values a signed char can hold.
bool is_name_char(char c) { return std::isalnum(uint8_t(c)) || c == '-' || c == '_' || uint8_t(c) >= 0x80; }

// Parses one compound selector at s[i..]; stops at a blank, '>', ',' or the end.
bool parse_compound(std::string_view s, size_t& i, CompoundSelector& out, int& spec, int depth) {
    // Becomes true once something was read, so an empty compound fails; this is what rejects "a >"
    // and an empty entry in a selector list. spec is added to, not reset, because the caller sums
    // it over all compounds. After a failure out and spec may be partly filled.
    bool any = false;
    // Reads a tag or pseudo-class name, in lower case. Ids and classes do not go through here
    // because they keep their case.
    auto name = [&](String& dst) {
        size_t start = i;
        while (i < s.size() && is_name_char(s[i])) ++i;
        dst = text::to_lower(s.substr(start, i - start));
        return !dst.empty();
    };
    if (i < s.size() && s[i] == '*') {
        // Leaves the tag empty, which compound_matches takes as no condition, and adds nothing to
        // the specificity.
        ++i;
        any = true;
    } else if (i < s.size() && is_name_char(s[i])) {
        if (!name(out.tag)) return false;
        spec += 1;
        any = true;
    }
    while (i < s.size()) {
        // The weights are spaced so that one id outranks up to 999 classes and one class up to 999
        // tags: "div#a.b:hover" counts 1 + 1000000 + 1000 + 1000 = 1002001.
        char c = s[i];
        if (c == '#') {
            ++i;
            size_t start = i;
            while (i < s.size() && is_name_char(s[i])) ++i;
            out.id = String(s.substr(start, i - start)); // ids are case-sensitive
            if (out.id.empty()) return false;
            spec += 1000000;
        } else if (c == '.') {
            ++i;
            size_t start = i;
            while (i < s.size() && is_name_char(s[i])) ++i;
            if (i == start) return false;
            out.classes.emplace_back(s.substr(start, i - start));
            spec += 1000;
        } else if (c == ':') {
            ++i;
            if (i < s.size() && s[i] == ':') ++i; // pseudo-elements never match an element
            String pc;
            if (!name(pc)) return false;
            if (pc == "not") {
                // The argument is a single compound, and :not() cannot be nested. ":not(.a, .b)"
                // fails further down, where ')' is expected but ',' is found.
                if (depth > 0 || i >= s.size() || s[i] != '(') return false;
                ++i;
                while (i < s.size() && text::is_space(s[i])) ++i;
                CompoundSelector neg;
                int neg_spec = 0;
                if (!parse_compound(s, i, neg, neg_spec, depth + 1)) return false;
                while (i < s.size() && text::is_space(s[i])) ++i;
                if (i >= s.size() || s[i] != ')') return false;
                ++i;
                spec += neg_spec; // :not() counts its argument
                out.negations.push_back(std::move(neg));
            } else {
                // Any name is taken, known or not. Arguments are not read: for ":x(2)" the
                // compound ends at '(', and ParseSelector then refuses the selector.
                out.pseudo_classes.push_back(std::move(pc));
                spec += 1000;
            }
        } else {
            break;
        }
        any = true;
    }
    return any;
}

} // namespace

// Parses one selector without commas. Compounds are stored left to right, and combinators[k]
// stands between compounds[k] and compounds[k + 1]: "ul > li a" gives three compounds with Child
// and Descendant. When false is returned, out may be partly filled and must not be used.
bool ParseSelector(std::string_view s, Selector& out) {
    out = Selector();
    s = text::trim(s);
    size_t i = 0;
    while (true) {
        CompoundSelector c;
        if (!parse_compound(s, i, c, out.specificity, 0)) return false;
        out.compounds.push_back(std::move(c));
        // A blank is a combinator only if no '>', '+' or '~' follows, so "a > b" and "a>b" give
        // the same result. It must be noted before the blanks are passed.
        bool blank = false;
        while (i < s.size() && text::is_space(s[i])) ++i, blank = true;
        if (i >= s.size()) return true;
        if (s[i] == '>' || s[i] == '+' || s[i] == '~') {
            out.combinators.push_back(s[i] == '>'   ? Combinator::Child
                                      : s[i] == '+' ? Combinator::Adjacent
                                                    : Combinator::Sibling);
            ++i;
            while (i < s.size() && text::is_space(s[i])) ++i;
        } else if (blank) {
            out.combinators.push_back(Combinator::Descendant);
        } else {
            return false; // '[' and anything else are not supported
        }
        // match_from recurses once for each compound, so this bounds its depth. The test comes
        // after the end check: a selector may end with its 33rd compound but not go on beyond it.
        if (out.compounds.size() > 32) return false;
    }
}

// Every part present must hold, and an empty tag or id sets no condition. The parser has put tags
// in lower case and they are compared as they are. The recursion for negations goes one level
// deep, since the parser refuses a :not() inside another.
static bool compound_matches(const CompoundSelector& c, const Element& e) {
    if (!c.tag.empty() && c.tag != e.GetTagName()) return false;
    if (!c.id.empty() && c.id != e.GetId()) return false;
    for (auto& cls : c.classes)
        if (!e.IsClassSet(cls)) return false;
    for (auto& pc : c.pseudo_classes)
        if (!e.IsPseudoClassSet(pc)) return false;
    for (auto& n : c.negations)
        if (compound_matches(n, e)) return false;
    return true;
}

// Matches right to left: e must fit the compound at index, then the compounds before it are tried
// on its ancestors or earlier siblings. A failed candidate does not end the search for Descendant
// and Sibling. For "ul > li a", if the nearest li is not directly in a ul, an outer li is still
// tried.
static bool match_from(const Selector& s, int index, const Element* e) {
    if (!compound_matches(s.compounds[size_t(index)], *e)) return false;
    if (index == 0) return true;
    Combinator comb = s.combinators[size_t(index - 1)];
    if (comb == Combinator::Adjacent || comb == Combinator::Sibling) {
        // Element siblings before e (text nodes are no elements), nearest first.
        const Element* parent = e->GetParentNode();
        if (!parent) return false;
        int i = parent->GetNumChildren(true) - 1;
        while (i >= 0 && parent->GetChild(i) != e) --i;
        // Starts just before e. If e was not found among the children, i is already -1, the loop
        // does not run and the selector does not match.
        for (--i; i >= 0; --i) {
            const Element* p = parent->GetChild(i);
            if (p->IsTextNode()) continue;
            if (match_from(s, index - 1, p)) return true;
            // Text nodes were passed over above, so this was the nearest element sibling, the only
            // one Adjacent may use; Sibling goes on to earlier ones.
            if (comb == Combinator::Adjacent) return false;
        }
        return false;
    }
    for (const Element* p = e->GetParentNode(); p; p = p->GetParentNode()) {
        if (match_from(s, index - 1, p)) return true;
        // For Child only the direct parent counts, so the walk ends after its first step.
        if (comb == Combinator::Child) return false;
    }
    return false;
}

// Begins with the last compound, the one that describes e itself. The empty case has to be caught
// first, as the start index would otherwise be -1.
bool SelectorMatches(const Selector& s, const Element& e) {
    if (s.compounds.empty()) return false;
    return match_from(s, int(s.compounds.size()) - 1, &e);
}

// ---------------------------------------------------------------- container

StyleSheetContainer::StyleSheetContainer() = default;
StyleSheetContainer::~StyleSheetContainer() = default;
// Copies the list of shared rules, not the rules themselves. The index is left out and is built
// again when the copy first needs it.
StyleSheetContainer::StyleSheetContainer(const StyleSheetContainer& o) : rules_(o.rules_) {}
StyleSheetContainer& StyleSheetContainer::operator=(const StyleSheetContainer& o) {
    rules_ = o.rules_;
    // The index holds positions in rules_, so whatever changes that list has to drop it.
    index_.reset();
    return *this;
}

size_t StyleSheetContainer::GetNumRules() const { return rules_.size(); }

// The other container's rules go behind the present ones, so at equal specificity they win.
void StyleSheetContainer::MergeStyleSheetContainer(const StyleSheetContainer& other) {
    rules_.insert(rules_.end(), other.rules_.begin(), other.rules_.end());
    index_.reset();
}

// Works on a copy, so neither of the two containers changes.
std::shared_ptr<StyleSheetContainer>
StyleSheetContainer::CombineStyleSheetContainer(const StyleSheetContainer& other) const {
    auto r = std::make_shared<StyleSheetContainer>(*this);
    r->MergeStyleSheetContainer(other);
    return r;
}

// Collects the names that selectors ask of elements other than the one they style. Such a name
// changing on one element can alter which rules match another. Negations are included because a
// name inside :not() affects the match just as much.
static void note_context(StyleSheetContainer::Index& index, const CompoundSelector& c) {
    if (!c.id.empty()) index.context_ids.insert(c.id);
    index.context_classes.insert(c.classes.begin(), c.classes.end());
    index.context_pseudo_classes.insert(c.pseudo_classes.begin(), c.pseudo_classes.end());
    for (auto& n : c.negations) note_context(index, n);
}

// Built on first use and kept until the rule list changes. The returned reference is valid only
// until then, because loading, merging or assigning destroys the index.
const StyleSheetContainer::Index& StyleSheetContainer::GetIndex() const {
    if (index_) return *index_;
    index_ = std::make_unique<Index>();
    for (uint32_t i = 0; i < rules_.size(); ++i) {
        const Selector& sel = rules_[i]->selector;
        for (Combinator c : sel.combinators)
            if (c == Combinator::Adjacent || c == Combinator::Sibling) index_->sibling_rules = true;
        // Leaves out the last compound, which describes the styled element itself. Writing k + 1
        // avoids taking 1 from an unsigned size.
        for (size_t k = 0; k + 1 < sel.compounds.size(); ++k) note_context(*index_, sel.compounds[k]);
        // Needs at least one compound, which ParseSelector guarantees on success. Each rule is
        // filed once, under the first of id, first class and tag that it has: "div.a.b" goes under
        // class "a", since a matching element must have that class. "*" and ":hover" have none of
        // these and go into universal, which is tried for every element.
        const CompoundSelector& key = sel.compounds.back();
        if (!key.id.empty())
            index_->by_id[key.id].push_back(i);
        else if (!key.classes.empty())
            index_->by_class[key.classes[0]].push_back(i);
        else if (!key.tag.empty())
            index_->by_tag[key.tag].push_back(i);
        else
            index_->universal.push_back(i);
    }
    return *index_;
}

// ---------------------------------------------------------------- parser

namespace {

// Reads one style sheet from front to back. Mistakes are recorded and the parser goes on after the
// faulty part, so the good rules around it still count. src is only a view, so its text must
// outlive the parser.
struct SheetParser {
    std::string_view src;
    String source_name;
    size_t pos = 0;
    // Counted in advance(), so pos must not be moved in any other way, or the reported lines would
    // be wrong.
    int line = 1;
    std::vector<StyleSheetError> errors;

    void error(int at_line, const String& msg) {
        errors.push_back({at_line, msg});
        Log::Message(Log::Type::Warning, source_name + ":" + std::to_string(at_line) + ": " + msg);
    }
    // Gives '\0' at the end, but a NUL in the text looks the same, so the loops compare pos with
    // the size to detect the end.
    char peek() const { return pos < src.size() ? src[pos] : '\0'; }
    void advance() {
        if (pos < src.size() && src[pos] == '\n') ++line;
        ++pos;
    }
    // Skips blanks and comments; an unterminated comment runs to the end.
    void skip_blank() {
        while (pos < src.size()) {
            if (text::is_space(src[pos])) {
                advance();
            } else if (src.compare(pos, 2, "/*") == 0) {
                // Remembered so that an unterminated comment is reported where it opens and not at
                // the end of the sheet.
                int start = line;
                advance(), advance();
                while (pos < src.size() && src.compare(pos, 2, "*/") != 0) advance();
                if (pos >= src.size())
                    error(start, "unterminated comment");
                else
                    advance(), advance();
            } else {
                break;
            }
        }
    }
    // Reads text up to one of the stop characters (outside quotes/parentheses), comments removed.
    String read_until(const char* stops) {
        // Leaves pos on the character that ended the piece, for the caller to inspect. In
        // "f(a;b);" the first ';' is inside parentheses and kept, the second one stops. With an
        // empty stops string only a brace or the end of the text stops it, which is how parse
        // reads selectors.
        String out;
        char quote = 0;
        int depth = 0;
        while (pos < src.size()) {
            char c = src[pos];
            if (!quote && src.compare(pos, 2, "/*") == 0) {
                skip_blank();
                // A comment counts as a blank, so the parts on either side of it do not run
                // together into one name.
                out += ' ';
                continue;
            }
            if (quote) {
                if (c == quote) quote = 0;
                if (c == '\n') quote = 0; // a quote does not run past the line
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth > 0) --depth;
            } else if (depth == 0 && c != '\0' && std::strchr(stops, c)) {
                // c is tested against '\0' first because strchr also finds the terminator of
                // stops, and a NUL in the text would then count as a stop character.
                break;
            } else if (c == '{' || c == '}') {
                break; // braces always end the current piece
            }
            out += c;
            advance();
        }
        return out;
    }
    // Skips a block whose '{' is at pos, nested blocks included.
    void skip_block() {
        // The opening brace raises this to 1, so its partner brings it back to 0 and pos ends just
        // behind it, or at the end of the text if the partner is absent.
        int depth = 0;
        while (pos < src.size()) {
            char c = src[pos];
            advance();
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth <= 0)
                return;
        }
    }

    void parse_declarations(PropertyDictionary& props) {
        // pos is just after '{'.
        while (true) {
            skip_blank();
            if (pos >= src.size()) {
                error(line, "unexpected end of style sheet in a rule block");
                return;
            }
            if (peek() == '}') {
                advance();
                return;
            }
            if (peek() == ';') {
                advance();
                continue;
            }
            // Taken before reading, since a declaration can run over several lines and should be
            // reported where it begins.
            int decl_line = line;
            size_t start_pos = pos;
            String decl = read_until(";");
            if (pos == start_pos && peek() != '{' && peek() != '}' && peek() != ';') advance(); // always progress
            if (peek() == '{') {
                error(line, "unexpected '{' in a declaration block");
                skip_block();
                continue;
            }
            // A '}' is left in place, so the last declaration needs no ';' and the next round of
            // the loop closes the block.
            if (peek() == ';') advance();
            // The first colon separates name and value, so further colons stay in the value: "a:
            // b:c" gives "b:c".
            size_t colon = decl.find(':');
            if (colon == String::npos) {
                error(decl_line, "declaration without ':' skipped: '" + String(text::trim(decl)) + "'");
                continue;
            }
            String name(text::trim(std::string_view(decl).substr(0, colon)));
            String value(text::trim(std::string_view(decl).substr(colon + 1)));
            size_t bang = value.rfind('!');
            if (bang != String::npos && text::to_lower(text::trim(value.substr(bang + 1))) == "important") {
                error(decl_line, "'!important' is not supported; declaration applied normally");
                value = String(text::trim(value.substr(0, bang)));
            }
            if (!PropertyRegistry::IsPropertyName(name)) {
                error(decl_line, "unknown property '" + name + "' skipped");
                continue;
            }
            // Parsed into a dictionary of its own, because one declaration may yield several
            // properties; if it is invalid, whatever was produced is dropped and props stays as it
            // was.
            PropertyDictionary parsed;
            if (!PropertyRegistry::ParsePropertyDeclaration(parsed, name, value)) {
                error(decl_line, "invalid value '" + value + "' for property '" + name + "' skipped");
                continue;
            }
            // One source record is shared by all properties that came from this declaration.
            auto source = std::make_shared<PropertySource>(PropertySource{source_name, decl_line, String()});
            for (auto& [id, p] : parsed) {
                p.source = source;
                // A later declaration in the same block replaces an earlier one for the same
                // property.
                props[id] = std::move(p);
            }
        }
    }

    // Appends to rules and clears nothing, so sheets loaded one after another keep their order for
    // the cascade. Each round of the loop either consumes at least one character or returns.
    void parse(std::vector<std::shared_ptr<const StyleRule>>& rules) {
        while (true) {
            skip_blank();
            if (pos >= src.size()) return;
            int rule_line = line;
            if (peek() == '@') {
                // Stops at ';' for a statement or at '{' for a block; in the second case
                // skip_block also takes the rules nested inside.
                String at = read_until(";");
                error(rule_line, "at-rule '" + String(text::trim(at)) + "' is not supported and was skipped");
                if (peek() == '{')
                    skip_block();
                else if (peek() == ';')
                    advance();
                else if (peek() == '}')
                    advance();
                continue;
            }
            if (peek() == '}') {
                error(rule_line, "unexpected '}'");
                advance();
                continue;
            }
            String selectors = read_until("");
            if (pos >= src.size()) {
                error(rule_line, "selector without a declaration block at the end of the style sheet");
                return;
            }
            if (peek() == '}') {
                error(rule_line, "unexpected '}' after '" + String(text::trim(selectors)) + "'");
                advance();
                continue;
            }
            advance(); // '{'
            PropertyDictionary props;
            // Done before the selectors are checked, so that pos is behind the block even if the
            // rule is then rejected.
            parse_declarations(props);

            std::vector<Selector> list;
            bool ok = true;
            size_t start = 0;
            // Runs one step past the end so that the end acts like a last comma. For "a, b" the
            // pieces are "a" and " b". One invalid piece, including the empty one after a trailing
            // comma, discards the whole rule.
            for (size_t i = 0; i <= selectors.size(); ++i) {
                if (i == selectors.size() || selectors[i] == ',') {
                    Selector sel;
                    if (!ParseSelector(std::string_view(selectors).substr(start, i - start), sel)) {
                        ok = false;
                        break;
                    }
                    list.push_back(std::move(sel));
                    start = i + 1;
                }
            }
            if (!ok || list.empty()) {
                error(rule_line, "invalid selector '" + String(text::trim(selectors)) + "'; rule skipped");
                continue;
            }
            if (props.empty()) continue;
            for (auto& sel : list) {
                // Each selector gets a rule and a copy of the properties of its own, because the
                // specificity written into them differs: "div, .a" gives 1 and 1000.
                auto r = std::make_shared<StyleRule>();
                r->selector = std::move(sel);
                r->properties = props;
                for (auto& [id, p] : r->properties) p.specificity = r->selector.specificity;
                rules.push_back(std::move(r));
            }
        }
    }
};

} // namespace

// Adds the sheet's rules behind those already loaded. Errors do not undo anything: the valid rules
// are kept and the list says what was skipped.
std::vector<StyleSheetError> StyleSheetContainer::LoadStyleSheet(const String& text_in, const String& source_name) {
    SheetParser p;
    p.src = text_in;
    p.source_name = source_name;
    p.parse(rules_);
    index_.reset();
    // errors is a member of p, not a local variable, so without std::move it would be copied.
    return std::move(p.errors);
}

} // namespace Rml
