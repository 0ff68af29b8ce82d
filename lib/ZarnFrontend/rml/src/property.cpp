// Property values, transforms, the property table and the built-in value parsers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Rml/Log.h"
#include "Rml/PropertyRegistry.h"
#include "Rml/Transform.h"
#include "text_util.h"

namespace Rml {

// ---------------------------------------------------------------- log

namespace {
// The handler is a function-local static, so it is constructed on first use and can be reached
// from other static initialisers. The reference lets SetHandler replace it in place.
Log::Handler& log_handler() {
    static Log::Handler handler;
    return handler;
}
} // namespace

// Hands the previous handler back to the caller, who can keep it and pass it in again later to
// restore it. An empty handler is valid and sends messages back to stderr.
Log::Handler Log::SetHandler(Handler handler) {
    Handler old = std::move(log_handler());
    log_handler() = std::move(handler);
    return old;
}

// An installed handler takes the message instead of stderr, not in addition to it. A type other
// than Error or Warning is printed with the "info" tag.
void Log::Message(Type type, const String& text) {
    if (log_handler()) {
        log_handler()(type, text);
        return;
    }
    const char* tag = type == Type::Error ? "error" : type == Type::Warning ? "warning" : "info";
    std::fprintf(stderr, "[rml] %s: %s\n", tag, text.c_str());
}

// ---------------------------------------------------------------- property

Property::Property(float value, Unit u, int spec) : unit(u), specificity(spec), number(value) {}
// Whole numbers share the float field, which is exact up to 2^24. Keyword values come through here
// as well and are cast back to int when ToString looks up their name.
Property::Property(int value, Unit u, int spec) : unit(u), specificity(spec), number(float(value)) {}
Property::Property(Colourb c, Unit u, int spec) : unit(u), specificity(spec), colour(c) {}
Property::Property(const String& t, Unit u, int spec) : unit(u), specificity(spec), text(t) {}
Property::Property(std::shared_ptr<Transform> t, Unit u, int spec)
    : unit(u), specificity(spec), transform(std::move(t)) {}

// Compares the unit and the one field that the unit makes meaningful. Specificity, definition and
// parser index are left out, so equal values from two different rules count as equal. Units are
// not converted: 0px and 0dp differ.
bool Property::operator==(const Property& o) const {
    if (unit != o.unit) return false;
    switch (unit) {
    case Unit::COLOUR: return colour == o.colour;
    case Unit::STRING: return text == o.text;
    case Unit::TRANSFORM:
        // The pointer test covers both a transform shared between copies and two null pointers.
        // Past the next line both are non-null, so the deep comparison can dereference them.
        if (transform == o.transform) return true;
        if (!transform || !o.transform) return false;
        return *transform == *o.transform;
    default: return number == o.number;
    }
}

// %g keeps six significant digits and drops trailing zeros: 12.5 gives "12.5", 3 gives "3" and
// 1234567 gives "1.23457e+06". The longest result fits well within the buffer.
static String format_number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

String Property::ToString() const {
    switch (unit) {
    case Unit::COLOUR: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%d)", colour.red, colour.green, colour.blue, colour.alpha);
        return buf;
    }
    case Unit::STRING: return text;
    case Unit::TRANSFORM: return transform ? transform->ToString() : "none";
    case Unit::KEYWORD:
        // Finds the keyword's name by searching the definition's parameter maps for its number.
        // Several names can share a number, as "normal" and "400" do for font-weight; the first
        // one the map yields is returned. A property built by hand has no definition and falls
        // through to the plain number.
        if (definition) {
            for (auto& p : definition->parsers)
                for (auto& [name, value] : p.parameters)
                    if (value == int(number)) return name;
        }
        return format_number(number);
    case Unit::PX: return format_number(number) + "px";
    case Unit::DP: return format_number(number) + "dp";
    case Unit::EM: return format_number(number) + "em";
    case Unit::REM: return format_number(number) + "rem";
    case Unit::PERCENT: return format_number(number) + "%";
    case Unit::DEG: return format_number(number) + "deg";
    case Unit::RAD: return format_number(number) + "rad";
    default: return format_number(number);
    }
}

// ---------------------------------------------------------------- numbers

namespace text {

// Accepts text that is a finite decimal number from its first character to its last. The view is
// copied because strtod needs a terminating zero, and the limit of 64 characters keeps the copy
// inside buf. Ignore out when this returns false, since it may already have been written.
bool parse_float(std::string_view s, float& out) {
    if (s.empty() || s.size() > 64) return false;
    char buf[72];
    s.copy(buf, s.size());
    buf[s.size()] = 0;
    char* end = nullptr;
    double v = std::strtod(buf, &end);
    // strtod must have consumed the whole text, so "12px" fails here. It also skips leading
    // blanks, which the character check below then refuses; callers trim first.
    if (end != buf + s.size() || !std::isfinite(v)) return false;
    // Reject hex floats, inf and nan spellings strtod allows.
    for (char c : s)
        if (!(std::isdigit(uint8_t(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    out = float(v);
    // A value can fit a double and still overflow a float: "1e39" becomes infinity here and is
    // refused.
    return std::isfinite(out);
}

// Splits "12.5dp" into the number and the unit suffix.
bool parse_dimension(std::string_view s, float& value, std::string_view& suffix) {
    // Scans an optional sign, then digits and dots, without checking their arrangement. "1.2.3px"
    // therefore gets through the scan and is refused by parse_float, as is a lone ".".
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false;
    while (i < s.size() && (std::isdigit(uint8_t(s[i])) || s[i] == '.')) {
        digits = true;
        ++i;
    }
    if (!digits) return false;
    // An "e" belongs to the number only when a digit, or a sign and a digit, follows it. That
    // separates "1e3px", which is 1000 with suffix "px", from "1em", which is 1 with suffix "em".
    if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E') &&
        (std::isdigit(uint8_t(s[i + 1])) ||
         ((s[i + 1] == '-' || s[i + 1] == '+') && i + 2 < s.size() && std::isdigit(uint8_t(s[i + 2]))))) {
        // Steps over the "e" and the character after it, which is the sign or the first exponent
        // digit; the loop takes the remaining digits.
        i += 2;
        while (i < s.size() && std::isdigit(uint8_t(s[i]))) ++i;
    }
    if (!parse_float(s.substr(0, i), value)) return false;
    // The suffix is a view into s, possibly empty and in its original letter case. It is valid
    // only as long as the caller's text.
    suffix = s.substr(i);
    return true;
}

// Returns a narrower view of the same storage. The font shorthand depends on this when it
// subtracts data pointers to find where the family begins.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 sequences pass through
// unaltered.
String to_lower(std::string_view s) {
    String r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

// Splits at blanks outside parentheses and quotes.
std::vector<std::string_view> split_values(std::string_view s) {
    // The pieces are views into s and are never empty. "1px rgba(0, 0, 0, 1)" gives two pieces,
    // because the blanks inside the brackets do not split. Quotes stay part of their piece, and an
    // unclosed quote or bracket makes the rest of the text one piece.
    std::vector<std::string_view> out;
    int depth = 0;
    char quote = 0;
    // npos means that no piece is open, which also makes a run of several blanks count as one
    // separator.
    size_t start = String::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == '(') ++depth;
        // The depth never goes below zero, so a stray ")" does not stop later blanks from
        // splitting.
        if (c == ')' && depth > 0) --depth;
        if (is_space(c) && depth == 0) {
            if (start != String::npos) out.push_back(s.substr(start, i - start));
            start = String::npos;
        } else if (start == String::npos) {
            start = i;
        }
    }
    if (start != String::npos) out.push_back(s.substr(start));
    return out;
}

} // namespace text

// ---------------------------------------------------------------- transforms

// The absolute units of CSS, at 96 px to the inch; the value becomes px.
static bool absolute_length(const String& u, float& v) {
    // Pixels per unit, keyed by lower-case name, so the caller must lower the suffix first. For
    // example 72pt is 72 * 96 / 72 = 96 px, and 2.54cm is 96 px as well.
    static const std::pair<const char*, float> units[] = {{"in", 96.f},         {"cm", 96.f / 2.54f},
                                                          {"mm", 96.f / 25.4f}, {"q", 96.f / 101.6f},
                                                          {"pt", 96.f / 72.f},  {"pc", 16.f}};
    for (auto& [name, px] : units)
        if (u == name) {
            v *= px;
            // The multiplication can overflow a float, as with "1e38in"; such a value is refused
            // instead of being stored as infinity.
            return std::isfinite(v);
        }
    return false;
}

// Parses a number with a unit and accepts it if the unit is in the allowed mask. The mask also
// decides what a bare number means and whether the absolute CSS units are tried. out is written
// only on success.
static bool parse_numeric(std::string_view s, Unit allowed, NumericValue& out) {
    float v;
    std::string_view suffix;
    if (!text::parse_dimension(text::trim(s), v, suffix)) return false;
    String u = text::to_lower(suffix);
    Unit unit;
    if (u.empty())
        unit = Unit::NUMBER;
    else if (u == "px")
        unit = Unit::PX;
    else if (u == "dp")
        unit = Unit::DP;
    else if (u == "%")
        unit = Unit::PERCENT;
    else if (u == "deg")
        unit = Unit::DEG;
    else if (u == "rad")
        unit = Unit::RAD;
    else if (u == "em")
        unit = Unit::EM;
    else if (u == "rem")
        unit = Unit::REM;
    else if (Any(allowed, Unit::LENGTH) && absolute_length(u, v))
        unit = Unit::PX;
    else
        return false;
    if (unit == Unit::NUMBER && Any(allowed, Unit::LENGTH)) unit = Unit::PX; // unitless length = px
    // Reached with a bare number only when lengths are not allowed, because the line above has
    // already turned it into px otherwise. So rotate(45) means 45 degrees.
    if (unit == Unit::NUMBER && Any(allowed, Unit::ANGLE)) unit = Unit::DEG;
    // Refuses units that are recognised but do not belong here, such as "10deg" where a length is
    // expected.
    if (!Any(unit, allowed)) return false;
    out = {v, unit};
    return true;
}

// Consumes one "name(args)" per turn of the loop and collects the primitives in source order.
// "translate(10px, 50%) rotate(45)" gives a Translate2D of 10px and 50%, then a Rotate2D of 45deg.
// out is assigned only once the whole text has parsed, so a failure halfway leaves it as it was.
bool Transform::Parse(const String& src, Transform& out) {
    using namespace Transforms;
    std::vector<TransformPrimitive> prims;
    std::string_view s = text::trim(src);
    if (text::to_lower(s) == "none") {
        out = Transform();
        return true;
    }
    while (!(s = text::trim(s)).empty()) {
        // Takes the first bracket of each kind, so arguments cannot contain brackets themselves.
        // The test for close before open matters because the length computed below would otherwise
        // wrap around.
        size_t open = s.find('(');
        size_t close = s.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
        String name = text::to_lower(text::trim(s.substr(0, open)));
        std::string_view args = s.substr(open + 1, close - open - 1);
        s.remove_prefix(close + 1);
        std::vector<std::string_view> parts;
        size_t start = 0;
        // Running to i == args.size() treats the end of the text as a last comma, which pushes the
        // final argument. Empty brackets therefore give one empty part, not zero parts, and the
        // number parsers refuse it.
        for (size_t i = 0; i <= args.size(); ++i)
            if (i == args.size() || args[i] == ',') {
                parts.push_back(text::trim(args.substr(start, i - start)));
                start = i + 1;
            }
        NumericValue a, b;
        // Reads a plain number without a unit, for the scale functions. A missing argument or one
        // with a suffix, such as "50%", fails.
        auto num = [&](size_t i, float& f) { return i < parts.size() && text::parse_float(parts[i], f); };
        const Unit lp = Unit::LENGTH_PERCENT;
        if (name == "translate" && (parts.size() == 1 || parts.size() == 2)) {
            if (!parse_numeric(parts[0], lp, a)) return false;
            // With a single argument the vertical shift is zero: translate(10px) equals
            // translate(10px, 0px).
            b = {0, Unit::PX};
            if (parts.size() == 2 && !parse_numeric(parts[1], lp, b)) return false;
            prims.emplace_back(Translate2D{a, b});
        } else if (name == "translatex" && parts.size() == 1) {
            if (!parse_numeric(parts[0], lp, a)) return false;
            prims.emplace_back(TranslateX{a});
        } else if (name == "translatey" && parts.size() == 1) {
            if (!parse_numeric(parts[0], lp, a)) return false;
            prims.emplace_back(TranslateY{a});
        } else if (name == "scale" && (parts.size() == 1 || parts.size() == 2)) {
            float x, y;
            if (!num(0, x)) return false;
            // A single factor applies to both axes, so scale(2) is scale(2, 2).
            y = x;
            if (parts.size() == 2 && !num(1, y)) return false;
            prims.emplace_back(Scale2D{x, y});
        } else if (name == "scalex" && parts.size() == 1) {
            float x;
            if (!num(0, x)) return false;
            prims.emplace_back(ScaleX{x});
        } else if (name == "scaley" && parts.size() == 1) {
            float y;
            if (!num(0, y)) return false;
            prims.emplace_back(ScaleY{y});
        } else if ((name == "rotate" || name == "rotatez") && parts.size() == 1) {
            if (!parse_numeric(parts[0], Unit::ANGLE, a)) return false;
            prims.emplace_back(Rotate2D{a});
        } else {
            return false;
        }
    }
    // Blank text never enters the loop. It is an error here, unlike the explicit "none", which
    // yields an empty transform.
    if (prims.empty()) return false;
    out = Transform(std::move(prims));
    return true;
}

// Goes through a temporary Property so that the unit suffixes are spelled in one place.
static String numeric_text(const NumericValue& v) {
    Property p(v.number, v.unit);
    return p.ToString();
}

// Writes the primitives separated by blanks, in a form Parse accepts again, since Parse lowers the
// function names. The spelling can differ from the source: rotateZ comes back as rotate, and a
// length given in cm comes back in px because parse_numeric converted it.
String Transform::ToString() const {
    using namespace Transforms;
    if (primitives_.empty()) return "none";
    String r;
    for (auto& p : primitives_) {
        if (!r.empty()) r += ' ';
        // The final else stands for Rotate2D. A new primitive type needs a branch of its own;
        // without one it lands there, which compiles only if the type has an angle member.
        std::visit(
            [&](auto&& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, TranslateX>)
                    r += "translateX(" + numeric_text(v.x) + ")";
                else if constexpr (std::is_same_v<T, TranslateY>)
                    r += "translateY(" + numeric_text(v.y) + ")";
                else if constexpr (std::is_same_v<T, Translate2D>)
                    r += "translate(" + numeric_text(v.x) + ", " + numeric_text(v.y) + ")";
                else if constexpr (std::is_same_v<T, ScaleX>)
                    r += "scaleX(" + format_number(v.x) + ")";
                else if constexpr (std::is_same_v<T, ScaleY>)
                    r += "scaleY(" + format_number(v.y) + ")";
                else if constexpr (std::is_same_v<T, Scale2D>)
                    r += "scale(" + format_number(v.x) + ", " + format_number(v.y) + ")";
                else
                    r += "rotate(" + numeric_text(v.angle) + ")";
            },
            p);
    }
    return r;
}

// ---------------------------------------------------------------- built-in parsers

namespace {

// Takes bare numbers only. Properties that accept both a number and a length rely on this parser
// refusing "12px", so that the next parser in their list gets its turn.
class ParserNumber : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        float v;
        if (!text::parse_float(text::trim(value), v)) return false;
        p = Property(v, Unit::NUMBER);
        return true;
    }
};

// One class serves four table entries through two flags: percent widens the set of allowed units,
// and non_negative refuses values below zero. Failure leaves p alone, so a caller may go on to
// another parser.
class ParserLength : public PropertyParser {
public:
    ParserLength(bool percent, bool non_negative) : percent_(percent), non_negative_(non_negative) {}
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        NumericValue n;
        Unit allowed = percent_ ? Unit::LENGTH_PERCENT : Unit::LENGTH;
        if (!parse_numeric(value, allowed, n)) return false;
        if (non_negative_ && n.number < 0) return false; // CSS: such a declaration is invalid
        p = Property(n.number, n.unit);
        return true;
    }

private:
    bool percent_, non_negative_;
};

// thin, medium and thick are 1, 3 and 5 px, as browsers draw them.
class ParserBorderWidth : public ParserLength {
public:
    // The base is set to refuse percentages and negative widths, which applies to whatever is not
    // one of the three words.
    ParserBorderWidth() : ParserLength(false, true) {}
    bool ParseValue(Property& p, const String& value, const ParameterMap& params) const override {
        String v = text::to_lower(text::trim(value));
        // -1 marks "not one of the words". It cannot be confused with a real width because the
        // words give only positive values.
        float px = v == "thin" ? 1.f : v == "medium" ? 3.f : v == "thick" ? 5.f : -1.f;
        if (px >= 0) {
            p = Property(px, Unit::PX);
            return true;
        }
        return ParserLength::ParseValue(p, value, params);
    }
};

// Looks the value up in the property's own parameter map and stores the mapped number. The value
// is lowered first, so the keys in the table must be lower case to be found.
class ParserKeyword : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap& params) const override {
        auto it = params.find(text::to_lower(text::trim(value)));
        if (it == params.end()) return false;
        p = Property(it->second, Unit::KEYWORD);
        return true;
    }
};

// Removes one pair of matching outer quotes and keeps the rest as it is, including letter case and
// any backslashes. It accepts every text, so in a property with several parsers it has to come
// last.
class ParserString : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        std::string_view s = text::trim(value);
        // The length test keeps a lone quote character from being taken as both the opening and
        // the closing one.
        if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
            s = s.substr(1, s.size() - 2);
        p = Property(String(s), Unit::STRING);
        return true;
    }
};

// The transform is held by shared pointer, so copies of the property share one object and compare
// equal through the pointer test. "none" is stored as a Transform without primitives, not as a
// null pointer.
class ParserTransform : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        auto t = std::make_shared<Transform>();
        if (!Transform::Parse(value, *t)) return false;
        p = Property(std::move(t), Unit::TRANSFORM);
        return true;
    }
};

// Returns -1 for a character that is not a hex digit, which the colour parser tests for before it
// uses the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Tells three notations apart by their start: "#" with hex digits, "rgb" with or without an "a",
// and otherwise a colour name. The result is always four bytes, red, green, blue and alpha.
class ParserColour : public PropertyParser {
public:
    bool ParseValue(Property& p, const String& value, const ParameterMap&) const override {
        std::string_view s = text::trim(value);
        Colourb c;
        if (s.empty()) return false;
        if (s[0] == '#') {
            std::string_view h = s.substr(1);
            // Only as many entries are filled as there are digits, and the length checks below
            // read no further than that. Longer text stops filling at eight digits and is then
            // refused for its length.
            int d[8];
            for (size_t i = 0; i < h.size() && i < 8; ++i)
                if ((d[i] = hex_digit(h[i])) < 0) return false;
            if (h.size() == 3 || h.size() == 4) {
                // Multiplying by 17 doubles the digit, as CSS does for the short form: f is 15 *
                // 17 = 255 and 8 is 8 * 17 = 136, so #f80 equals #ff8800. Without a fourth digit
                // the colour is opaque.
                c = {uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17),
                     uint8_t(h.size() == 4 ? d[3] * 17 : 255)};
            } else if (h.size() == 6 || h.size() == 8) {
                c = {uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]),
                     uint8_t(h.size() == 8 ? d[6] * 16 + d[7] : 255)};
            } else {
                return false;
            }
        } else if (s.size() > 3 && text::to_lower(s.substr(0, 3)) == "rgb") {
            size_t open = s.find('('), close = s.rfind(')');
            if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
            // The length test above guarantees that s[3] exists. The letter fixes how many
            // components are required: rgb takes exactly three and rgba exactly four.
            bool alpha = s[3] == 'a' || s[3] == 'A';
            std::vector<std::string_view> parts;
            std::string_view args = s.substr(open + 1, close - open - 1);
            size_t start = 0;
            for (size_t i = 0; i <= args.size(); ++i)
                if (i == args.size() || args[i] == ',') {
                    parts.push_back(text::trim(args.substr(start, i - start)));
                    start = i + 1;
                }
            if (parts.size() != (alpha ? 4u : 3u)) return false;
            // Alpha starts at 255, so rgb, which never writes the fourth entry, is opaque.
            int comp[4] = {0, 0, 0, 255};
            for (size_t i = 0; i < parts.size(); ++i) {
                std::string_view part = parts[i];
                float f;
                double v;
                // A percentage is taken of 255 for all components, alpha included: 50% is 127.5
                // and rounds to 128. Clamping comes before the cast, so 300 becomes 255 and -20
                // becomes 0 instead of wrapping in a byte.
                if (!part.empty() && part.back() == '%') {
                    if (!text::parse_float(part.substr(0, part.size() - 1), f)) return false;
                    v = double(f) * 255.0 / 100.0;
                } else {
                    if (!text::parse_float(part, f)) return false;
                    // A plain alpha runs from 0 to 1 and is scaled up, while the colour channels
                    // are already in bytes.
                    v = i == 3 ? double(f) * 255.0 : double(f);
                }
                // To the nearest byte, halves up, as a browser stores it (alpha 0.5 is 128).
                comp[i] = int(std::floor(std::fmax(0.0, std::fmin(255.0, v)) + 0.5));
            }
            c = {uint8_t(comp[0]), uint8_t(comp[1]), uint8_t(comp[2]), uint8_t(comp[3])};
        } else {
            // Built once, on the first colour that is neither hex nor rgb. A name that is not in
            // this list makes the value invalid.
            static const std::unordered_map<String, Colourb> names = {
                {"black", {0, 0, 0}},          {"white", {255, 255, 255}},
                {"red", {255, 0, 0}},          {"green", {0, 128, 0}},
                {"lime", {0, 255, 0}},         {"blue", {0, 0, 255}},
                {"yellow", {255, 255, 0}},     {"cyan", {0, 255, 255}},
                {"aqua", {0, 255, 255}},       {"magenta", {255, 0, 255}},
                {"fuchsia", {255, 0, 255}},    {"gray", {128, 128, 128}},
                {"grey", {128, 128, 128}},     {"silver", {192, 192, 192}},
                {"maroon", {128, 0, 0}},       {"olive", {128, 128, 0}},
                {"teal", {0, 128, 128}},       {"navy", {0, 0, 128}},
                {"purple", {128, 0, 128}},     {"orange", {255, 165, 0}},
                {"transparent", {0, 0, 0, 0}}, {"whitesmoke", {245, 245, 245}},
            };
            auto it = names.find(text::to_lower(s));
            if (it == names.end()) return false;
            c = it->second;
        }
        p = Property(c, Unit::COLOUR);
        return true;
    }
};

// ---------------------------------------------------------------- the property table

struct ParserSlots {
    // The three vectors run in parallel, and the shared index is the slot number that property
    // definitions store. Entries are never removed or reordered, so a stored slot stays valid.
    std::vector<String> names;
    // Owns the built-in parsers for the life of the table, even while another parser has taken
    // over the slot.
    std::vector<std::unique_ptr<PropertyParser>> builtin;
    // The parsers in use, not owned. RegisterParser exchanges entries here, which changes every
    // property that refers to the slot at once.
    std::vector<PropertyParser*> active;
    int slot(const String& n) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n) return int(i);
        return -1;
    }
    // Takes ownership of p. All three vectors must grow together to keep their indices in step.
    void add(const String& n, PropertyParser* p) {
        names.push_back(n);
        builtin.emplace_back(p);
        active.push_back(p);
    }
};

ParserSlots* active_slots = nullptr; // set before the table is built, which parses its defaults

// The table of all properties. Parsed values keep pointers to entries of defs, and active_slots
// points at parsers, so the object has to stay at one address; it lives as the static inside
// spec().
struct Specification {
    ParserSlots parsers;
    std::array<PropertyDefinition, NumPropertyIds> defs;
    std::unordered_map<String, PropertyId> by_name;

    Specification() {
        parsers.add("number", new ParserNumber);
        parsers.add("length", new ParserLength(false, false));
        parsers.add("length_percent", new ParserLength(true, false));
        parsers.add("non_negative_length", new ParserLength(false, true));
        parsers.add("non_negative_length_percent", new ParserLength(true, true));
        parsers.add("border_width", new ParserBorderWidth);
        parsers.add("keyword", new ParserKeyword);
        parsers.add("string", new ParserString);
        parsers.add("color", new ParserColour);
        parsers.add("transform", new ParserTransform);
        // Must come before define_all. Setting a default calls ParseValue, which would otherwise
        // call spec() again while its static is still being constructed.
        active_slots = &parsers;
        define_all();
    }

    // kw: comma-free list "a|b|c" giving values 0.. in order.
    static ParameterMap keywords(std::initializer_list<const char*> names) {
        // The position in the list is the stored number: in {"none", "left", "right"} the word
        // "right" is 2. Inserting or moving a word renumbers those after it, so code that compares
        // these numbers has to change along with the list.
        ParameterMap m;
        int i = 0;
        for (const char* n : names) m[n] = i++;
        return m;
    }

    // Fills the entry for id and registers its name. The reference stays good because defs is a
    // fixed array. Names must be lower case, since GetPropertyId lowers what it looks up.
    PropertyDefinition& def(PropertyId id, const char* name, bool inherited, bool layout) {
        PropertyDefinition& d = defs[size_t(id)];
        d.id = id;
        d.name = name;
        d.inherited = inherited;
        d.affects_layout = layout;
        by_name[name] = id;
        return d;
    }
    // The order of the calls is the order in which ParseValue tries the parsers. The parser name
    // must be one registered in the constructor, because the slot number is later used as an index
    // without a check.
    void add(PropertyDefinition& d, const char* parser, ParameterMap params = {}) {
        d.parsers.push_back({parsers.slot(parser), std::move(params)});
    }
    // Call this after the parsers have been added, because the default goes through them like any
    // other value. It thereby gets its unit, definition and parser index the same way a declared
    // value does.
    void set_default(PropertyDefinition& d, const char* value) {
        Property p;
        if (!d.ParseValue(p, value)) std::abort(); // a fault in the table itself
        d.default_value = p;
    }

    void keyword_prop(PropertyId id, const char* name, bool inh, bool layout, ParameterMap kw, const char* dflt) {
        auto& d = def(id, name, inh, layout);
        add(d, "keyword", std::move(kw));
        set_default(d, dflt);
    }
    // For lengths that may be negative, such as margins and offsets. Keywords, when given, are
    // tried before the length.
    void length_prop(PropertyId id, const char* name, bool inh, bool layout, const char* dflt,
                     std::initializer_list<const char*> kw = {}, bool percent = true) {
        auto& d = def(id, name, inh, layout);
        if (kw.size()) add(d, "keyword", keywords(kw));
        add(d, percent ? "length_percent" : "length");
        set_default(d, dflt);
    }
    // Sizes, paddings, border widths, gaps and font sizes: a negative value is invalid.
    void size_prop(PropertyId id, const char* name, bool inh, const char* dflt,
                   std::initializer_list<const char*> kw = {}, bool percent = true) {
        auto& d = def(id, name, inh, true);
        if (kw.size()) add(d, "keyword", keywords(kw));
        add(d, percent ? "non_negative_length_percent" : "non_negative_length");
        set_default(d, dflt);
    }
    // The default is 0px, not the "medium" of CSS. There is no border style here that could hide
    // the border, so a wider default would give every element one.
    void border_width_prop(PropertyId id, const char* name) {
        auto& d = def(id, name, false, true);
        add(d, "border_width");
        set_default(d, "0px");
    }
    void colour_prop(PropertyId id, const char* name, bool inh, const char* dflt) {
        auto& d = def(id, name, inh, false);
        add(d, "color");
        set_default(d, dflt);
    }
    void number_prop(PropertyId id, const char* name, bool inh, bool layout, const char* dflt) {
        auto& d = def(id, name, inh, layout);
        add(d, "number");
        set_default(d, dflt);
    }

    void define_all() {
        using P = PropertyId;
        const char* sides[4] = {"top", "right", "bottom", "left"};
        // Computes the ids by adding to the first of each group. This needs the top, right, bottom
        // and left ids to be consecutive in PropertyId: i = 2 turns PaddingTop into PaddingBottom
        // and must match "padding-bottom".
        for (int i = 0; i < 4; ++i) {
            String m = String("margin-") + sides[i], p = String("padding-") + sides[i];
            String bw = String("border-") + sides[i] + "-width", bc = String("border-") + sides[i] + "-color";
            length_prop(P(int(P::MarginTop) + i), m.c_str(), false, true, "0px", {"auto"});
            size_prop(P(int(P::PaddingTop) + i), p.c_str(), false, "0px");
            border_width_prop(P(int(P::BorderTopWidth) + i), bw.c_str());
            colour_prop(P(int(P::BorderTopColor) + i), bc.c_str(), false, "black");
        }
        length_prop(P::BorderTopLeftRadius, "border-top-left-radius", false, false, "0px");
        length_prop(P::BorderTopRightRadius, "border-top-right-radius", false, false, "0px");
        length_prop(P::BorderBottomRightRadius, "border-bottom-right-radius", false, false, "0px");
        length_prop(P::BorderBottomLeftRadius, "border-bottom-left-radius", false, false, "0px");
        keyword_prop(P::Display, "display", false, true,
                     keywords({"none", "block", "inline", "inline-block", "flow-root", "flex", "inline-flex", "table",
                               "inline-table", "table-row", "table-row-group", "table-column", "table-column-group",
                               "table-cell"}),
                     "inline");
        keyword_prop(P::Position, "position", false, true, keywords({"static", "relative", "absolute", "fixed"}),
                     "static");
        length_prop(P::Top, "top", false, true, "auto", {"auto"});
        length_prop(P::Right, "right", false, true, "auto", {"auto"});
        length_prop(P::Bottom, "bottom", false, true, "auto", {"auto"});
        length_prop(P::Left, "left", false, true, "auto", {"auto"});
        keyword_prop(P::Float, "float", false, true, keywords({"none", "left", "right"}), "none");
        keyword_prop(P::Clear, "clear", false, true, keywords({"none", "left", "right", "both"}), "none");
        keyword_prop(P::BoxSizing, "box-sizing", false, true, keywords({"content-box", "border-box"}), "content-box");
        {
            // "auto" is stored as keyword 0 and "0" as number 0, so readers have to look at the
            // unit to tell the two apart.
            auto& d = def(P::ZIndex, "z-index", false, false);
            add(d, "keyword", keywords({"auto"}));
            add(d, "number");
            set_default(d, "auto");
        }
        size_prop(P::Width, "width", false, "auto", {"auto"});
        size_prop(P::MinWidth, "min-width", false, "0px");
        size_prop(P::MaxWidth, "max-width", false, "none", {"none"});
        size_prop(P::Height, "height", false, "auto", {"auto"});
        size_prop(P::MinHeight, "min-height", false, "0px");
        size_prop(P::MaxHeight, "max-height", false, "none", {"none"});
        {
            auto& d = def(P::LineHeight, "line-height", true, true);
            add(d, "keyword", keywords({"normal"}));
            // The number parser must precede the length parser, which would also accept a bare
            // number and read it as px. In this order "1.5" stays a factor, while "1.5px" is
            // refused as a number and becomes a length.
            add(d, "number");
            add(d, "length_percent");
            set_default(d, "normal");
        }
        {
            auto& d = def(P::VerticalAlign, "vertical-align", false, true);
            add(d, "keyword",
                keywords({"baseline", "middle", "sub", "super", "text-top", "text-bottom", "top", "center", "bottom"}));
            add(d, "length_percent"); // a raise of the baseline; a percentage of the own line-height
            set_default(d, "baseline");
        }
        auto overflow = keywords({"visible", "hidden", "auto", "scroll"});
        keyword_prop(P::OverflowX, "overflow-x", false, true, overflow, "visible");
        keyword_prop(P::OverflowY, "overflow-y", false, true, overflow, "visible");
        {
            auto& d = def(P::Clip, "clip", true, false);
            add(d, "keyword", keywords({"auto", "none", "always"}));
            add(d, "number");
            set_default(d, "auto");
        }
        keyword_prop(P::Visibility, "visibility", true, false, keywords({"visible", "hidden"}), "visible");
        colour_prop(P::BackgroundColor, "background-color", false, "transparent");
        colour_prop(P::Color, "color", true, "white");
        colour_prop(P::ImageColor, "image-color", false, "white");
        number_prop(P::Opacity, "opacity", false, false, "1");
        {
            auto& d = def(P::FontFamily, "font-family", true, true);
            add(d, "string");
            set_default(d, "");
        }
        keyword_prop(P::FontStyle, "font-style", true, true, keywords({"normal", "italic"}), "normal");
        {
            // Here the keyword values are the weights themselves, not list positions. Multiples of
            // 100 are keywords too, so "700" and "bold" give equal properties, while "450" is
            // refused.
            ParameterMap w = {{"normal", 400}, {"bold", 700}, {"auto", 0}};
            for (int i = 1; i <= 9; ++i) w[std::to_string(i * 100)] = i * 100;
            keyword_prop(P::FontWeight, "font-weight", true, true, std::move(w), "normal");
        }
        size_prop(P::FontSize, "font-size", true, "12px");
        {
            // Takes no percentages, but negative values are allowed and draw the letters closer
            // together.
            auto& d = def(P::LetterSpacing, "letter-spacing", true, true);
            add(d, "keyword", keywords({"normal"}));
            add(d, "length");
            set_default(d, "normal");
        }
        keyword_prop(P::TextAlign, "text-align", true, true, keywords({"left", "right", "center", "justify"}), "left");
        keyword_prop(P::TextDecoration, "text-decoration", true, false,
                     keywords({"none", "underline", "overline", "line-through"}), "none");
        keyword_prop(P::TextTransform, "text-transform", true, true,
                     keywords({"none", "capitalize", "uppercase", "lowercase"}), "none");
        keyword_prop(P::WhiteSpace, "white-space", true, true,
                     keywords({"normal", "pre", "nowrap", "pre-wrap", "pre-line"}), "normal");
        keyword_prop(P::WordBreak, "word-break", true, true, keywords({"normal", "break-all", "break-word"}), "normal");
        {
            auto& d = def(P::Cursor, "cursor", true, false);
            add(d, "string");
            set_default(d, "");
        }
        keyword_prop(P::Drag, "drag", false, false, keywords({"none", "drag", "drag-drop", "block", "clone"}), "none");
        keyword_prop(P::TabIndex, "tab-index", false, false, keywords({"none", "auto"}), "none");
        keyword_prop(P::Focus, "focus", true, false, keywords({"none", "auto"}), "auto");
        // The ids are listed one by one, so this group does not depend on their order in
        // PropertyId, unlike the sides above.
        const P navs[4] = {P::NavUp, P::NavRight, P::NavDown, P::NavLeft};
        const char* nav_names[4] = {"nav-up", "nav-right", "nav-down", "nav-left"};
        for (int i = 0; i < 4; ++i) {
            auto& d = def(navs[i], nav_names[i], false, false);
            // The keywords must come first. The string parser accepts anything, so it would
            // otherwise store "auto" as text; in this order it receives only what is not one of
            // the four words.
            add(d, "keyword", keywords({"none", "auto", "horizontal", "vertical"}));
            add(d, "string");
            set_default(d, "none");
        }
        length_prop(P::ScrollbarMargin, "scrollbar-margin", false, true, "0px", {}, false);
        keyword_prop(P::PointerEvents, "pointer-events", true, false, keywords({"none", "auto"}), "auto");
        {
            auto& d = def(P::Transform, "transform", false, false);
            add(d, "transform");
            set_default(d, "none");
        }
        // Both origins default to 50%, the centre of the element, which is also what the
        // transform-origin shorthand uses for an omitted second value.
        length_prop(P::TransformOriginX, "transform-origin-x", false, false, "50%");
        length_prop(P::TransformOriginY, "transform-origin-y", false, false, "50%");
        size_prop(P::RowGap, "row-gap", false, "0px");
        size_prop(P::ColumnGap, "column-gap", false, "0px");
        keyword_prop(P::AlignContent, "align-content", false, true,
                     keywords({"flex-start", "flex-end", "center", "space-between", "space-around", "stretch",
                               "space-evenly", "start", "end"}),
                     "stretch");
        keyword_prop(P::AlignItems, "align-items", false, true,
                     keywords({"flex-start", "flex-end", "center", "baseline", "stretch", "start", "end", "self-start",
                               "self-end"}),
                     "stretch");
        // The leading "auto" shifts the numbers against align-items: "center" is 2 there and 3
        // here. A value cannot be carried from one property to the other without a conversion.
        keyword_prop(P::AlignSelf, "align-self", false, true,
                     keywords({"auto", "flex-start", "flex-end", "center", "baseline", "stretch", "start", "end",
                               "self-start", "self-end"}),
                     "auto");
        size_prop(P::FlexBasis, "flex-basis", false, "auto", {"auto"});
        keyword_prop(P::FlexDirection, "flex-direction", false, true,
                     keywords({"row", "row-reverse", "column", "column-reverse"}), "row");
        number_prop(P::FlexGrow, "flex-grow", false, true, "0");
        number_prop(P::FlexShrink, "flex-shrink", false, true, "1");
        keyword_prop(P::FlexWrap, "flex-wrap", false, true, keywords({"nowrap", "wrap", "wrap-reverse"}), "nowrap");
        keyword_prop(P::JustifyContent, "justify-content", false, true,
                     keywords({"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly",
                               "start", "end", "left", "right"}),
                     "flex-start");
    }
};

// Built on first use, with the initialisation guarded by the language. References and pointers
// into the table remain usable until static destruction at exit.
Specification& spec() {
    static Specification s;
    return s;
}

} // namespace

// Tries the property's parsers in table order and takes the first that accepts the value. The
// result records which definition and which parser produced it, and property is left unchanged
// when none accepts.
bool PropertyDefinition::ParseValue(Property& property, const String& value) const {
    // Builds the table if nothing has done so yet. While the table is being built the pointer is
    // already set, so parsing the defaults does not come back in here.
    if (!active_slots) spec();
    auto& slots = *active_slots;
    for (size_t i = 0; i < parsers.size(); ++i) {
        const ParserRef& ref = parsers[i];
        PropertyParser* parser = slots.active[size_t(ref.slot)];
        Property p;
        if (parser && parser->ParseValue(p, value, ref.parameters)) {
            p.definition = this;
            p.parser_index = int(i);
            property = std::move(p);
            return true;
        }
    }
    return false;
}

// Ignores letter case but does not trim, so callers remove blanks first. Shorthands such as
// "margin" have no id and give Invalid.
PropertyId PropertyRegistry::GetPropertyId(const String& name) {
    auto& m = spec().by_name;
    auto it = m.find(text::to_lower(name));
    return it == m.end() ? PropertyId::Invalid : it->second;
}

// Returns a reference in every case, so an id out of range gets a static empty string instead of a
// temporary.
const String& PropertyRegistry::GetPropertyName(PropertyId id) {
    static const String empty;
    if (size_t(id) >= NumPropertyIds) return empty;
    return spec().defs[size_t(id)].name;
}

const PropertyDefinition* PropertyRegistry::GetProperty(PropertyId id) {
    if (id == PropertyId::Invalid || size_t(id) >= NumPropertyIds) return nullptr;
    return &spec().defs[size_t(id)];
}

// Returns the parser currently in use, which may be a registered replacement. The pointer is not
// owned by the caller, and an unknown name gives null.
PropertyParser* PropertyRegistry::GetParser(const String& name) {
    auto& s = spec().parsers;
    int i = s.slot(name);
    return i < 0 ? nullptr : s.active[size_t(i)];
}

// Replaces the parser of an existing slot; unknown names are ignored, so no new kinds can be
// added. Passing null restores the built-in one. Ownership does not pass to the table, so the
// parser must outlive its registration. Values parsed earlier, defaults included, are not parsed
// again.
void PropertyRegistry::RegisterParser(const String& name, PropertyParser* parser) {
    auto& s = spec().parsers;
    int i = s.slot(name);
    if (i < 0) return;
    s.active[size_t(i)] = parser ? parser : s.builtin[size_t(i)].get();
}

// True for names in the table and for the shorthands that ParsePropertyDeclaration expands. A
// shorthand added there has to be added to this list too, or it will parse and yet not be
// recognised as a name.
bool PropertyRegistry::IsPropertyName(const String& raw) {
    static const char* shorthands[] = {
        "margin",          "padding",          "border-width", "border-color", "border-radius",
        "inset",           "background",       "border",       "border-top",   "border-right",
        "border-bottom",   "border-left",      "gap",          "overflow",     "flex",
        "flex-flow",       "transform-origin", "font",         "block-size",   "inline-size",
        "min-inline-size", "max-inline-size"};
    String name = text::to_lower(text::trim(raw));
    if (GetPropertyId(name) != PropertyId::Invalid) return true;
    for (const char* s : shorthands)
        if (name == s) return true;
    return false;
}

namespace {

// Stores the value under id only when it parses. The shorthands rely on this: they try a word on a
// scratch dictionary and know that a failure has left nothing behind.
bool parse_one(PropertyDictionary& out, PropertyId id, std::string_view value) {
    const PropertyDefinition* d = PropertyRegistry::GetProperty(id);
    Property p;
    if (!d || !d->ParseValue(p, String(value))) return false;
    out[id] = std::move(p);
    return true;
}

// 1-4 values onto four properties in CSS order (top right bottom left, or the corners).
bool parse_box(PropertyDictionary& out, const PropertyId ids[4], std::string_view value) {
    // Missing values are copied from the opposite side: "1px 2px 3px" gives top 1px, right 2px,
    // bottom 3px and left 2px. With one value all four are equal.
    auto v = text::split_values(value);
    if (v.empty() || v.size() > 4) return false;
    std::string_view four[4];
    four[0] = v[0];
    four[1] = v.size() > 1 ? v[1] : v[0];
    four[2] = v.size() > 2 ? v[2] : v[0];
    four[3] = v.size() > 3 ? v[3] : four[1];
    // Parsing goes into a scratch dictionary first, so one bad value rejects the whole declaration
    // and out keeps what it had.
    PropertyDictionary tmp;
    for (int i = 0; i < 4; ++i)
        if (!parse_one(tmp, ids[i], four[i])) return false;
    for (auto& [k, p] : tmp) out[k] = p;
    return true;
}

} // namespace

// Tries the name as a single property first, then as a shorthand that expands into several. On
// false nothing has been written to out. On success existing entries are overwritten, so the later
// of two declarations wins.
bool PropertyRegistry::ParsePropertyDeclaration(PropertyDictionary& out, const String& raw_name,
                                                const String& raw_value) {
    using P = PropertyId;
    String name = text::to_lower(text::trim(raw_name));
    std::string_view value = text::trim(raw_value);
    // Blank values are invalid for every property. A quoted empty string still passes this test,
    // because the quotes are part of the text.
    if (value.empty()) return false;
    PropertyId id = GetPropertyId(name);
    if (id != P::Invalid) return parse_one(out, id, value);

    // The order within these arrays carries meaning: parse_box fills them top, right, bottom,
    // left, or clockwise from the top left corner, and border_side uses the same positions as side
    // numbers.
    static const P margin[4] = {P::MarginTop, P::MarginRight, P::MarginBottom, P::MarginLeft};
    static const P padding[4] = {P::PaddingTop, P::PaddingRight, P::PaddingBottom, P::PaddingLeft};
    static const P bwidth[4] = {P::BorderTopWidth, P::BorderRightWidth, P::BorderBottomWidth, P::BorderLeftWidth};
    static const P bcolour[4] = {P::BorderTopColor, P::BorderRightColor, P::BorderBottomColor, P::BorderLeftColor};
    static const P radius[4] = {P::BorderTopLeftRadius, P::BorderTopRightRadius, P::BorderBottomRightRadius,
                                P::BorderBottomLeftRadius};
    static const P inset[4] = {P::Top, P::Right, P::Bottom, P::Left};
    if (name == "margin") return parse_box(out, margin, value);
    if (name == "padding") return parse_box(out, padding, value);
    if (name == "border-width") return parse_box(out, bwidth, value);
    if (name == "border-color") return parse_box(out, bcolour, value);
    if (name == "border-radius") return parse_box(out, radius, value);
    if (name == "inset") return parse_box(out, inset, value);
    // Only a colour is understood here. Any other kind of background makes the declaration
    // invalid.
    if (name == "background") return parse_one(out, P::BackgroundColor, value);
    // Writing is always horizontal here: the block axis is the vertical one, the inline axis the
    // horizontal one.
    if (name == "block-size") return parse_one(out, P::Height, value);
    if (name == "inline-size") return parse_one(out, P::Width, value);
    if (name == "min-inline-size") return parse_one(out, P::MinWidth, value);
    if (name == "max-inline-size") return parse_one(out, P::MaxWidth, value);

    // Shared by "border" and the four single-side forms; sides holds positions in bwidth and
    // bcolour. For "2px solid red" the width and the colour are stored for each side, while the
    // style only affects whether there is a border.
    auto border_side = [&](const std::vector<int>& sides) {
        // "<width> <style> <colour>" in any order, each at most once. A style without a width is
        // "medium"; "none" and "hidden" give no border. A width without a style keeps drawing
        // (the toolkit has no border-style property, and its documents write "border: 1px").
        static const char* const styles[] = {"solid",  "dashed", "dotted", "double",
                                             "groove", "ridge",  "inset",  "outset"};
        PropertyDictionary tmp;
        bool have_width = false, have_colour = false, have_style = false, no_border = false;
        // The word was parsed with the definition of the top side. Each copy is therefore pointed
        // at the definition of the property it is stored under.
        auto set_all = [&](const P ids[4], const Property& p) {
            for (int s : sides) {
                tmp[ids[s]] = p;
                tmp[ids[s]].definition = GetProperty(ids[s]);
            }
        };
        for (auto part : text::split_values(value)) {
            PropertyDictionary one;
            String low = text::to_lower(part);
            bool is_style = std::find_if(std::begin(styles), std::end(styles),
                                         [&](const char* s) { return low == s; }) != std::end(styles);
            // Style words are tested before anything is parsed, and a second one fails the
            // declaration. A second width or colour fails as well, because its branch is closed
            // and no other branch accepts it.
            if (low == "none" || low == "hidden" || is_style) {
                if (have_style) return false;
                have_style = true;
                no_border = !is_style;
            } else if (!have_width && parse_one(one, bwidth[0], part)) {
                have_width = true;
                set_all(bwidth, one.begin()->second);
            } else if (!have_colour && parse_one(one, bcolour[0], part)) {
                have_colour = true;
                set_all(bcolour, one.begin()->second);
            } else {
                return false;
            }
        }
        if (!have_width && !have_colour && !have_style) return false;
        // "none" and "hidden" override a width given in the same declaration, so "2px none" gives
        // 0. Without a width, "solid" or just "red" gives 3px, the same as "medium" in
        // ParserBorderWidth. A colour that is left out adds no entry, so one already in out stays.
        if (no_border)
            set_all(bwidth, Property(0.f, Unit::PX));
        else if (!have_width)
            set_all(bwidth, Property(3.f, Unit::PX));
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    };
    if (name == "border") return border_side({0, 1, 2, 3});
    if (name == "border-top") return border_side({0});
    if (name == "border-right") return border_side({1});
    if (name == "border-bottom") return border_side({2});
    if (name == "border-left") return border_side({3});

    // The first value is the row gap and the second the column gap; a single value sets both.
    if (name == "gap") {
        auto v = text::split_values(value);
        if (v.empty() || v.size() > 2) return false;
        PropertyDictionary tmp;
        if (!parse_one(tmp, P::RowGap, v[0]) || !parse_one(tmp, P::ColumnGap, v.size() > 1 ? v[1] : v[0])) return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    // The first value is the horizontal axis and the second the vertical one, so "hidden auto"
    // clips sideways and scrolls up and down.
    if (name == "overflow") {
        auto v = text::split_values(value);
        if (v.empty() || v.size() > 2) return false;
        PropertyDictionary tmp;
        if (!parse_one(tmp, P::OverflowX, v[0]) || !parse_one(tmp, P::OverflowY, v.size() > 1 ? v[1] : v[0]))
            return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    if (name == "flex") {
        // CSS: none = 0 0 auto, auto = 1 1 auto, <grow> [<shrink>] [<basis>] with basis 0% when omitted.
        auto v = text::split_values(value);
        PropertyDictionary tmp;
        String low = text::to_lower(value);
        // These are the values used for whatever the declaration omits: "2" becomes 2 1 0%. The
        // views point at literals or into raw_value, both of which outlive their use here.
        std::string_view grow = "0", shrink = "1", basis = "0%";
        if (low == "none")
            grow = "0", shrink = "0", basis = "auto";
        else if (low == "auto")
            grow = "1", shrink = "1", basis = "auto";
        else if (v.size() >= 1 && v.size() <= 3) {
            float f;
            // A first word that is not a plain number can only be the basis and must stand alone:
            // "100px" becomes 1 1 100px, while "100px 2" is refused.
            if (!text::parse_float(v[0], f)) {
                if (v.size() != 1) return false;
                grow = "1", basis = v[0];
            } else {
                grow = v[0];
                if (v.size() >= 2) {
                    // A bare number in second place is always the shrink factor, so "1 0" is 1 0
                    // 0%. With a unit it is the basis, so "1 30px" is 1 1 30px. Three values have
                    // to come in the order grow, shrink, basis.
                    if (text::parse_float(v[1], f)) {
                        shrink = v[1];
                        if (v.size() == 3) basis = v[2];
                    } else if (v.size() == 2) {
                        basis = v[1];
                    } else {
                        return false;
                    }
                }
            }
        } else {
            return false;
        }
        // The basis has not been checked until now, so an unknown single word, which was taken as
        // a basis above, is refused here.
        if (!parse_one(tmp, P::FlexGrow, grow) || !parse_one(tmp, P::FlexShrink, shrink) ||
            !parse_one(tmp, P::FlexBasis, basis))
            return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    if (name == "flex-flow") {
        // <direction> || <wrap>, each at most once, in either order; what is left out is reset.
        auto v = text::split_values(value);
        if (v.empty() || v.size() > 2) return false;
        std::string_view direction = "row", wrap = "nowrap";
        bool have_direction = false, have_wrap = false;
        // Used only to test which property accepts a word; the chosen words are parsed again
        // below, along with the reset values. Since the two keyword lists share no word, "wrap
        // column" and "column wrap" give the same result.
        PropertyDictionary one;
        for (auto part : v) {
            if (!have_direction && parse_one(one, P::FlexDirection, part))
                have_direction = true, direction = part;
            else if (!have_wrap && parse_one(one, P::FlexWrap, part))
                have_wrap = true, wrap = part;
            else
                return false;
        }
        PropertyDictionary tmp;
        if (!parse_one(tmp, P::FlexDirection, direction) || !parse_one(tmp, P::FlexWrap, wrap)) return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    if (name == "font") {
        // [<style> || <variant> || <weight>] <size>[/<line-height>] <family>; what is left out is reset.
        auto v = text::split_values(value);
        std::string_view style = "normal", weight = "normal", line_height = "normal";
        bool have_style = false, have_weight = false, have_variant = false;
        size_t i = 0;
        PropertyDictionary tmp;
        // Reads the optional words in front of the size and stops at the first that is none of
        // them. "normal" can stand for any of the three and changes nothing, as all start out as
        // normal.
        for (; i < v.size(); ++i) {
            String low = text::to_lower(v[i]);
            PropertyDictionary one;
            if (low == "normal") continue; // any of the three
            // The font-style property knows only normal and italic, so oblique is stored as
            // italic.
            if (!have_style && (low == "italic" || low == "oblique")) {
                have_style = true, style = "italic";
            } else if (!have_variant && low == "small-caps") {
                // The word is accepted so that the declaration stays valid, but no property
                // records it.
                have_variant = true;
            } else if (!have_weight && parse_one(one, P::FontWeight, v[i])) {
                have_weight = true, weight = v[i];
            } else {
                break;
            }
        }
        if (i >= v.size()) return false;
        std::string_view size = v[i++];
        // The slash may touch either neighbour or neither, and the blanks decide how the text was
        // split. "12px/1.5", "12px/ 1.5", "12px /1.5" and "12px / 1.5" all give size 12px and line
        // height 1.5.
        size_t slash = size.find('/');
        if (slash != std::string_view::npos) {
            line_height = size.substr(slash + 1);
            size = size.substr(0, slash);
            if (line_height.empty()) {
                if (i >= v.size()) return false;
                line_height = v[i++];
            }
        } else if (i < v.size() && v[i].front() == '/') {
            line_height = v[i].substr(1);
            ++i;
            if (line_height.empty()) {
                if (i >= v.size()) return false;
                line_height = v[i++];
            }
        }
        if (i >= v.size()) return false;
        // The family is the rest of the declaration, not one word, so names with blanks and lists
        // with commas survive: "bold 12px Noto Sans" gives "Noto Sans". The subtraction is valid
        // because the pieces are views into value.
        std::string_view family = value.substr(size_t(v[i].data() - value.data()));
        if (!parse_one(tmp, P::FontStyle, style) || !parse_one(tmp, P::FontWeight, weight) ||
            !parse_one(tmp, P::FontSize, size) || !parse_one(tmp, P::LineHeight, line_height) ||
            !parse_one(tmp, P::FontFamily, family))
            return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    if (name == "transform-origin") {
        auto v = text::split_values(value);
        // A third value, the depth, is allowed and then dropped without being parsed. The first is
        // always the horizontal origin, and an omitted second one is the centre.
        if (v.empty() || v.size() > 3) return false;
        PropertyDictionary tmp;
        if (!parse_one(tmp, P::TransformOriginX, v[0]) ||
            !parse_one(tmp, P::TransformOriginY, v.size() > 1 ? v[1] : "50%"))
            return false;
        for (auto& [k, p] : tmp) out[k] = p;
        return true;
    }
    // Reached for names that are neither a property nor a shorthand. A bad value also returns
    // false, so a caller that must tell the two cases apart can ask IsPropertyName.
    return false;
}

} // namespace Rml
