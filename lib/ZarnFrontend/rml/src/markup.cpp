// Markup parser: elements, attributes, entities, comments; errors reported and skipped.
#include <cstring>
#include <optional>

#include "Rml/Core.h"
#include "Rml/Log.h"
#include "engine.h"
#include "text_util.h"

namespace Rml {

namespace {

// The depth given to parse_into starts at 0 for the top level, so tags met at depths 0 to 255 are
// built and one met at depth 256 is skipped with its content.
constexpr int max_depth = 256; // deeper markup is cut off: layout and style walk the tree recursively

// These tags take no children: after one of them the parser goes on with the next sibling and
// expects no closing tag. Names arrive in lower case from read_name, so plain comparison is
// enough.
bool is_void_tag(const String& t) {
    return t == "br" || t == "img" || t == "input" || t == "hr" || t == "link" || t == "meta";
}

// Zero, surrogates and values above 0x10FFFF are written as U+FFFD, so a numeric entity can put
// neither a NUL byte nor ill-formed UTF-8 into the text. Example: 0xA0 takes the two-byte form,
// 0xC0 | 2 and 0x80 | 0x20, giving C2 A0.
void append_utf8(String& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
        out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
            out += char(0x80 | (cp & 0x3F));
}

// State of one parse. The methods share pos and line and only move forward; src is a view, so the
// string behind it must outlive the parser.
struct MarkupParser {
    std::string_view src;
    String source;
    size_t pos = 0;
    // Kept in step with pos by advance. Code that moves pos directly, as read_name does, may do so
    // only over characters that cannot be a newline.
    int line = 1;
    std::vector<engine::MarkupError> errors;

    // Records the problem and logs it, but does not stop the parse: the caller decides how to go
    // on.
    void error(int at, const String& msg) {
        errors.push_back({at, msg});
        Log::Message(Log::Type::Warning, source + ":" + std::to_string(at) + ": " + msg);
    }
    // Stops at the end of src, so callers may ask for more than is left; stepping over a closing
    // quote that is not there does nothing.
    void advance(size_t n = 1) {
        for (size_t i = 0; i < n && pos < src.size(); ++i, ++pos)
            if (src[pos] == '\n') ++line;
    }
    // Needs pos <= src.size(), since compare throws beyond that; advance keeps to it. Near the end
    // the compared piece is simply shorter and so unequal.
    bool starts(const char* s) const { return src.compare(pos, std::strlen(s), s) == 0; }

    // Replaces entities in a text or attribute value. The line passed in is where the whole piece
    // began, so an error inside a text of several lines is reported at its first line.
    String decode(std::string_view raw, int at) {
        String out;
        out.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            size_t semi = raw.find(';', i);
            // A semicolon further away than this is taken to belong to ordinary text. The limit
            // leaves room for names of nine characters; the longest valid hexadecimal form,
            // &#x10FFFF; needs eight.
            if (semi == std::string_view::npos || semi - i > 10) {
                error(at, "'&' without an entity; kept as text");
                out += '&';
                continue;
            }
            std::string_view name = raw.substr(i + 1, semi - i - 1);
            uint32_t cp = 0;
            bool ok = true;
            if (name == "lt")
                cp = '<';
            else if (name == "gt")
                cp = '>';
            else if (name == "amp")
                cp = '&';
            else if (name == "quot")
                cp = '"';
            else if (name == "apos")
                cp = '\'';
            else if (name == "nbsp")
                cp = 0xA0;
            else if (name.size() > 1 && name[0] == '#') {
                // Example: "#x41" is hexadecimal with the digits "41", so cp becomes 4 * 16 + 1 =
                // 65, the letter A. A name with no digits after the prefix is refused as unknown.
                bool hex = name[1] == 'x' || name[1] == 'X';
                std::string_view digits = name.substr(hex ? 2 : 1);
                ok = !digits.empty();
                for (char c : digits) {
                    int d = (c >= '0' && c <= '9')                          ? c - '0'
                            : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                            : -1;
                    if (d < 0) {
                        ok = false;
                        break;
                    }
                    cp = cp * (hex ? 16 : 10) + uint32_t(d);
                    // Held just above the valid range so that a long row of digits cannot wrap
                    // round to a valid code point; append_utf8 then writes U+FFFD for it.
                    if (cp > 0x10FFFF) cp = 0x110000;
                }
            } else {
                ok = false;
            }
            if (!ok) {
                error(at, "unknown entity '&" + String(name) + ";'; kept as text");
                // Only the ampersand is copied here; the loop goes on with the character after it,
                // so the rest of the unknown entity comes out as plain text.
                out += '&';
                continue;
            }
            append_utf8(out, cp);
            // The loop's own increment then steps past the semicolon.
            i = semi;
        }
        return out;
    }

    // Returns an empty string and leaves pos alone when no name starts here, which callers test
    // for. Lower-casing makes tag and attribute names match whatever their case. The cast to
    // uint8_t matters because isalnum is undefined for negative values.
    String read_name() {
        size_t start = pos;
        while (pos < src.size() && (std::isalnum(uint8_t(src[pos])) || src[pos] == '-' || src[pos] == '_' ||
                                    src[pos] == ':' || src[pos] == '.'))
            ++pos;
        return text::to_lower(src.substr(start, pos - start));
    }
    void skip_blank() {
        while (pos < src.size() && text::is_space(src[pos])) advance();
    }

    // Parses children into parent until the closing tag of `closing` (empty: to the end).
    void parse_into(Element* parent, const String& closing, int depth, std::vector<String>& open_tags) {
        // Each turn deals with one piece: text, comment, declaration, closing tag or element. A
        // return ends this level only; the caller's level goes on from the same pos.
        while (pos < src.size()) {
            if (src[pos] != '<') {
                int at = line;
                size_t start = pos;
                while (pos < src.size() && src[pos] != '<') advance();
                String t = decode(src.substr(start, pos - start), at);
                if (!t.empty()) parent->AppendChild(ElementPtr(new ElementText(t)));
                continue;
            }
            int at = line;
            if (starts("<!--")) {
                // The search starts behind the opening four characters, so their own dashes cannot
                // count as part of the end mark.
                size_t end = src.find("-->", pos + 4);
                if (end == std::string_view::npos) {
                    error(at, "unterminated comment");
                    advance(src.size() - pos);
                    return;
                }
                advance(end + 3 - pos);
                continue;
            }
            // Tested after comments, which begin the same way. Declarations and processing
            // instructions are dropped up to the next '>' without an error.
            if (starts("<!") || starts("<?")) {
                size_t end = src.find('>', pos);
                advance((end == std::string_view::npos ? src.size() : end + 1) - pos);
                continue;
            }
            if (starts("</")) {
                advance(2);
                String name = read_name();
                size_t end = src.find('>', pos);
                advance((end == std::string_view::npos ? src.size() : end + 1) - pos);
                // At the top level closing is empty, so a closing tag without a name also ends
                // that level; parse_markup then starts it again.
                if (name == closing) return;
                // open_tags holds the tags being parsed, outermost first. This level's own tag was
                // handled just above, so a match here is an element further out.
                bool open_above = false;
                for (auto& t : open_tags)
                    if (t == name) open_above = true;
                if (open_above) {
                    // Closes an outer element: this one was left open.
                    error(at, "<" + closing + "> closed by </" + name + ">");
                    pending_close_ = name;
                    return;
                }
                error(at, "unexpected closing tag </" + name + "> skipped");
                continue;
            }
            advance(); // '<'
            String tag = read_name();
            // In "a < b" the '<' is followed by a blank, so it becomes a text node of its own and
            // the following " b" is read as another text on the next turn.
            if (tag.empty()) {
                error(at, "'<' not starting a tag; kept as text");
                parent->AppendChild(ElementPtr(new ElementText("<")));
                continue;
            }
            ElementAttributes attrs;
            bool self_closing = false;
            bool terminated = false;
            // Runs to the end of the tag. If the source ends first, terminated stays false and the
            // element is not built.
            while (pos < src.size()) {
                skip_blank();
                if (pos >= src.size()) break;
                if (src[pos] == '>') {
                    advance();
                    terminated = true;
                    break;
                }
                if (starts("/>")) {
                    advance(2);
                    self_closing = terminated = true;
                    break;
                }
                int attr_line = line;
                String name = read_name();
                if (name.empty()) {
                    char bad = src[pos];
                    error(attr_line, "bad character '" + String(1, bad) + "' in tag <" + tag + "> skipped");
                    advance();
                    // The inner loop also stops at '>', so a quote without a partner cannot
                    // swallow the markup behind the tag.
                    if (bad == '"' || bad == '\'') { // a stray quoted text goes as a whole
                        while (pos < src.size() && src[pos] != bad && src[pos] != '>') advance();
                        if (pos < src.size() && src[pos] == bad) advance();
                    }
                    continue;
                }
                skip_blank();
                // Stays empty for an attribute written without '=', so such an attribute is
                // present with an empty value.
                String value;
                if (pos < src.size() && src[pos] == '=') {
                    advance();
                    skip_blank();
                    if (pos < src.size() && (src[pos] == '"' || src[pos] == '\'')) {
                        char q = src[pos];
                        advance();
                        size_t start = pos;
                        while (pos < src.size() && src[pos] != q) advance();
                        if (pos >= src.size()) error(attr_line, "unterminated attribute value in <" + tag + ">");
                        value = decode(src.substr(start, pos - start), attr_line);
                        advance();
                    } else {
                        // A slash ends an unquoted value only when '>' follows it, so a path such
                        // as a/b is kept whole.
                        size_t start = pos;
                        while (pos < src.size() && !text::is_space(src[pos]) && src[pos] != '>' && !starts("/>"))
                            advance();
                        value = decode(src.substr(start, pos - start), attr_line);
                    }
                }
                // When a name is given twice, the later value replaces the earlier one.
                attrs[name] = value;
            }
            // The source ended inside the tag, so nothing is left to read; the levels above stop
            // too and report their own elements as not closed.
            if (!terminated) {
                error(at, "unterminated tag <" + tag + "> skipped");
                return;
            }
            // The content is skipped along with the tag; otherwise its children would be attached
            // to this parent.
            if (depth >= max_depth) {
                error(at, "markup nested deeper than " + std::to_string(max_depth) + " levels; <" + tag + "> skipped");
                if (!self_closing && !is_void_tag(tag)) skip_element(tag);
                continue;
            }
            ElementPtr e = Factory::InstanceElement(parent, tag, attrs);
            if (!e) {
                error(at, "no element could be made for <" + tag + ">; skipped");
                if (!self_closing && !is_void_tag(tag)) skip_element(tag);
                continue;
            }
            Element* child = parent->AppendChild(std::move(e));
            if (self_closing || is_void_tag(tag)) continue;
            // The content of these two is taken raw up to its closing tag: '<' and '&' in it start
            // neither tags nor entities. It becomes a single text child, which parse_document
            // relies on when it collects styles.
            if (tag == "style" || tag == "script") {
                size_t end = src.find("</" + tag, pos);
                size_t stop = end == std::string_view::npos ? src.size() : end;
                child->AppendChild(ElementPtr(new ElementText(String(src.substr(pos, stop - pos)))));
                advance(stop - pos);
                if (end == std::string_view::npos) {
                    error(at, "<" + tag + "> not closed");
                    return;
                }
                size_t gt = src.find('>', pos);
                advance((gt == std::string_view::npos ? src.size() : gt + 1) - pos);
                continue;
            }
            // The tag is on the list only while its children are parsed. Resizing to the
            // remembered length afterwards removes it, whatever the deeper levels did.
            open_tags.push_back(tag);
            size_t before = open_tags.size();
            parse_into(child, tag, depth + 1, open_tags);
            open_tags.resize(before - 1);
            if (pending_close_ && *pending_close_ != closing) return; // keep unwinding
            // The closing tag was already consumed deeper down, so this level ends as if it had
            // read the tag itself. Example: in div, p, b a closing p met inside b sets the name; b
            // returns, the level of p finds its own name, clears it and returns, and div goes on.
            if (pending_close_ && *pending_close_ == closing) {
                pending_close_.reset();
                return;
            }
        }
        if (!closing.empty()) error(line, "<" + closing + "> not closed at the end of the markup");
    }

    // Set when a closing tag of an outer element was met: the levels unwind to it.
    std::optional<String> pending_close_;

    // Called when the opening tag has been consumed, so one close is already owed. Other tags
    // inside are passed over without being counted.
    void skip_element(const String& tag) {
        // Skips to the matching close of a tag that is not built (nesting of the same tag counted).
        int depth = 1;
        while (pos < src.size() && depth > 0) {
            size_t lt = src.find('<', pos);
            if (lt == std::string_view::npos) {
                advance(src.size() - pos);
                return;
            }
            advance(lt - pos + 1);
            bool close = pos < src.size() && src[pos] == '/';
            if (close) advance();
            String name = read_name();
            size_t gt = src.find('>', pos);
            // A tag that ends in "/>" opens and closes at once and leaves the count as it is; an
            // opening one of the same name adds one and a closing one takes one away.
            bool self = gt != std::string_view::npos && gt > 0 && src[gt - 1] == '/';
            advance((gt == std::string_view::npos ? src.size() : gt + 1) - pos);
            if (name == tag) depth += close ? -1 : (self ? 0 : 1);
        }
    }
};

} // namespace

// Appends what it parses to parent, keeping children already there, and returns the errors in the
// order they were met.
std::vector<engine::MarkupError> engine::parse_markup(const String& rml, Element* parent, const String& source) {
    MarkupParser p;
    p.src = rml;
    p.source = source;
    std::vector<String> open;
    // The top level can return before the end of the text, for instance at a closing tag without a
    // name. The loop then parses the rest into the same parent.
    while (p.pos < p.src.size()) {
        p.parse_into(parent, String(), 0, open);
        p.pending_close_.reset();
    }
    return std::move(p.errors);
}

// Parses into a temporary holder, then moves the body's children into doc. Texts of style elements
// in the head are appended to style_text, so the caller passes an empty string to get just this
// document's.
std::vector<engine::MarkupError> engine::parse_document(const String& rml, ElementDocument* doc, const String& source,
                                                        String& style_text, int& style_line) {
    Element holder("#fragment");
    auto errors = parse_markup(rml, &holder, source);
    // The rml element is optional: without one, head and body are looked for directly among the
    // top-level elements.
    Element* top = &holder;
    for (int i = 0; i < holder.GetNumChildren(); ++i)
        if (holder.GetChild(i)->GetTagName() == "rml") top = holder.GetChild(i);
    Element* body = nullptr;
    style_line = 1;
    for (int i = 0; i < top->GetNumChildren(); ++i) {
        Element* c = top->GetChild(i);
        if (c->GetTagName() == "head") {
            for (int j = 0; j < c->GetNumChildren(); ++j) {
                Element* h = c->GetChild(j);
                // Only the first child is read, and an element without a text child gives null and
                // is passed over.
                auto* txt = h->GetNumChildren() ? dynamic_cast<ElementText*>(h->GetChild(0)) : nullptr;
                if (h->GetTagName() == "style" && txt)
                    style_text += txt->GetText() + "\n";
                else if (h->GetTagName() == "title" && txt)
                    doc->SetTitle(txt->GetText());
                else if (h->GetTagName() == "link")
                    Log::Message(Log::Type::Warning, source + ": linked style sheets are not loaded ('" +
                                                         h->GetAttribute("href", "") + "')");
            }
        } else if (c->GetTagName() == "body") {
            body = c;
        }
    }
    // Without a body element, the children of the outermost element are taken as the document's
    // content.
    if (!body) body = top == &holder ? &holder : top;
    // The document stands for the body element itself, so it takes over the attributes written
    // there.
    if (body != &holder && body->GetTagName() == "body") doc->SetAttributes(body->GetAttributes());
    // Taking a child out shifts the others forward, so the next one is again at index 0. A head
    // standing among the content is taken out but not passed on.
    while (body->GetNumChildren() > 0) {
        Element* c = body->GetChild(0);
        if (body == top && (c->GetTagName() == "head")) {
            body->RemoveChild(c);
            continue;
        }
        doc->AppendChild(body->RemoveChild(c));
    }
    return errors;
}

// The old children go even when the new markup is empty. Parse errors reach the log only, as the
// returned list is not used here.
void Element::SetInnerRML(const String& rml) {
    RemoveAllChildren();
    if (!rml.empty()) engine::parse_markup(rml, this, "<" + tag_ + "> inner markup");
}

// Writes an element and its subtree, depth first. Text and attribute values are encoded so that
// characters with a meaning in markup do not become markup when read again.
static void write_rml(const Element* e, String& out) {
    if (auto* t = dynamic_cast<const ElementText*>(e)) {
        out += EncodeRml(t->GetText());
        return;
    }
    out += "<" + e->GetTagName();
    for (auto& [k, v] : e->GetAttributes()) out += " " + k + "=\"" + EncodeRml(v) + "\"";
    // Only these tags, and only without children, get the short form; an empty div is written with
    // an explicit closing tag.
    if (!e->HasChildNodes() && (e->GetTagName() == "br" || e->GetTagName() == "img" || e->GetTagName() == "input")) {
        out += "/>";
        return;
    }
    out += ">";
    for (int i = 0; i < e->GetNumChildren(); ++i) write_rml(e->GetChild(i), out);
    out += "</" + e->GetTagName() + ">";
}

// Writes the children only; the element's own tag and attributes are left out.
String Element::GetInnerRML() const {
    String out;
    for (int i = 0; i < GetNumChildren(); ++i) write_rml(GetChild(i), out);
    return out;
}

// The returned pointer does not own the document: ownership passes to the context's root element
// when it is appended.
ElementDocument* Context::LoadDocumentFromMemory(const String& rml, const String& source_url) {
    auto doc = std::make_unique<ElementDocument>("body");
    doc->context_ = this;
    doc->SetSourceURL(source_url);
    String style;
    int style_line = 1;
    engine::parse_document(rml, doc.get(), source_url, style, style_line);
    // A document without style text gets no container of its own.
    if (!style.empty()) {
        auto sheets = std::make_shared<StyleSheetContainer>();
        sheets->LoadStyleSheet(style, source_url + " <style>");
        doc->SetStyleSheetContainer(sheets);
    }
    // Starts hidden: the paint order passes over a document whose visibility is not Visible, so
    // nothing of it is drawn or hit until that property changes.
    doc->SetProperty(PropertyId::Visibility, Property(int(Style::Visibility::Hidden), Unit::KEYWORD));
    auto* d = static_cast<ElementDocument*>(root_->AppendChild(std::move(doc)));
    // Sent last, when the document is parsed, styled and already in the context's tree.
    engine::notify_document_load(d);
    return d;
}

} // namespace Rml
