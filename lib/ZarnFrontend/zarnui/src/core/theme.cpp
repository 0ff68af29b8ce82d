// The theme tables and the colour parser that knows their names.
#include "zarnui/theme.hpp"

#include <Rml/PropertyRegistry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarnui {

namespace {

// Holds the colour and typography tables of the theme and lets style sheets use the same colours
// by name. The getters index the tables directly with the enum value, so row order is part of the
// contract. ThemeColorParser copies the colour table into a keyword map at construction, and
// install_color_parser_hack registers it with RmlUi as the "color" parser.
struct NamedColor {
    const char* name;
    uint8_t rgba[4];
};

// Rows must follow the order of ThemeColor. Channels are red, green, blue, alpha in bytes; in
// names ending in A and a percentage, alpha is that share of 255, rounded: A20 gives 51 and A50
// gives 128.
constexpr NamedColor kThemeColors[] = {
    {"Background1", {2, 7, 18, 255}},
    {"Background2", {7, 15, 34, 255}},
    {"Background3", {18, 24, 38, 255}},
    {"BGOverlay", {182, 194, 221, 26}},
    {"ModalOverlay", {2, 7, 18, 229}},
    {"BGShadow", {0, 0, 0, 89}},
    {"BGShadow2", {2, 7, 18, 184}},
    {"Text", {242, 242, 242, 255}},
    {"TextActive", {245, 245, 245, 255}},
    {"TextDim", {204, 204, 204, 255}},
    {"TextInactive", {255, 255, 255, 153}},
    {"TextA5", {242, 242, 242, 13}},
    {"TextA20", {242, 242, 242, 51}},
    {"TextA30", {242, 242, 242, 77}},
    {"TextA50", {242, 242, 242, 128}},
    {"TextA80", {242, 242, 242, 204}},
    {"Primary", {29, 93, 226, 255}},
    {"PrimaryL", {167, 191, 241, 255}},
    {"PrimaryD", {0, 38, 117, 255}},
    {"PrimaryA5", {29, 93, 226, 13}},
    {"PrimaryA20", {29, 93, 226, 51}},
    {"PrimaryA30", {29, 93, 226, 77}},
    {"PrimaryA50", {29, 93, 226, 128}},
    {"PrimaryA80", {29, 93, 226, 204}},
    {"Secondary", {247, 158, 8, 255}},
    {"SecondaryL", {255, 215, 148, 255}},
    {"SecondaryD", {224, 141, 0, 255}},
    {"SecondaryA5", {247, 158, 8, 13}},
    {"SecondaryA20", {247, 158, 8, 51}},
    {"SecondaryA30", {247, 158, 8, 77}},
    {"SecondaryA50", {247, 158, 8, 128}},
    {"SecondaryA80", {247, 158, 8, 204}},
    {"Warning", {255, 254, 0, 255}},
    {"WarningL", {255, 254, 143, 255}},
    {"WarningD", {197, 163, 2, 255}},
    {"WarningA5", {255, 254, 0, 13}},
    {"WarningA20", {255, 254, 0, 51}},
    {"WarningA30", {255, 254, 0, 77}},
    {"WarningA50", {255, 254, 0, 128}},
    {"WarningA80", {255, 254, 0, 204}},
    {"Danger", {255, 53, 31, 255}},
    {"DangerL", {255, 149, 138, 255}},
    {"DangerD", {163, 16, 0, 255}},
    {"DangerA5", {255, 53, 31, 13}},
    {"DangerA20", {255, 53, 31, 51}},
    {"DangerA30", {255, 53, 31, 77}},
    {"DangerA50", {255, 53, 31, 128}},
    {"DangerA80", {255, 53, 31, 204}},
    {"Success", {40, 238, 32, 255}},
    {"SuccessL", {155, 247, 151, 255}},
    {"SuccessD", {18, 157, 12, 255}},
    {"SuccessA5", {40, 238, 32, 13}},
    {"SuccessA20", {40, 238, 32, 51}},
    {"SuccessA30", {40, 238, 32, 77}},
    {"SuccessA50", {40, 238, 32, 128}},
    {"SuccessA80", {40, 238, 32, 204}},
    {"Border", {255, 255, 255, 51}},
    {"BorderSoft", {255, 255, 255, 26}},
    {"BorderHard", {255, 255, 255, 77}},
    {"BorderSolid", {255, 255, 255, 153}},
    {"Elevated", {182, 194, 221, 26}},
    {"ElevatedSoft", {182, 194, 221, 13}},
    {"ElevatedBorder", {182, 194, 221, 204}},
    {"ElevatedBorderHard", {182, 194, 221, 255}},
    {"Transparent", {0, 0, 0, 0}},
    {"A", {51, 51, 255, 255}},
    {"AL", {178, 178, 255, 255}},
    {"AD", {32, 32, 172, 255}},
    {"AA5", {51, 51, 255, 13}},
    {"AA20", {51, 51, 255, 51}},
    {"AA30", {51, 51, 255, 77}},
    {"AA50", {51, 51, 255, 128}},
    {"AA80", {51, 51, 255, 204}},
    {"White", {255, 255, 255, 255}},
    {"WhiteA5", {255, 255, 255, 13}},
    {"WhiteA20", {255, 255, 255, 51}},
    {"WhiteA30", {255, 255, 255, 77}},
    {"WhiteA50", {255, 255, 255, 128}},
    {"WhiteA80", {255, 255, 255, 204}},
    {"BW05", {13, 13, 13, 255}},
    {"BW10", {26, 26, 26, 255}},
    {"BW25", {64, 64, 64, 255}},
    {"BW50", {128, 128, 128, 255}},
    {"BW75", {191, 191, 191, 255}},
    {"BW90", {229, 229, 229, 255}},
    {"Player1", {0, 185, 253, 255}},
    {"Player2", {253, 76, 0, 255}},
    {"Player3", {253, 194, 0, 255}},
    {"Player4", {147, 253, 0, 255}},
    {"Player5", {0, 253, 164, 255}},
    {"Player6", {253, 0, 189, 255}},
    {"Player7", {140, 74, 255, 255}},
    {"Player8", {255, 186, 118, 255}},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kThemeColors) == size_t(ThemeColor::Count));

// Indexed by TypographyPreset, so a new preset needs its row at the same position.
constexpr Typography kTypography[] = {
    {68, 68, 4.76f, 700, 0}, {52, 52, 3.64f, 700, 0}, {36, 36, 2.52f, 700, 0}, {36, 36, 3.96f, 700, 0},
    {28, 28, 3.08f, 700, 0}, {20, 20, 2.8f, 700, 0},  {18, 18, 2.52f, 400, 0}, {20, 20, 0.0f, 400, 0},
};
static_assert(std::size(kTypography) == size_t(TypographyPreset::Count));

// Changes A to Z and nothing else, so the result doesn't depend on the locale and bytes of
// multi-byte characters stay intact.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    // If a first non-blank character exists, so does a last one, so testing b is enough; blank
    // text gives an empty string.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "12px" fails. The finite test also rejects "inf", "nan"
    // and numbers too large for a double.
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// One rgb() component: "n%" is n x 2.55, else an integer; clamped to a byte.
bool parse_component(const std::string& part, bool alpha, int& out) {
    double v = 0;
    if (!part.empty() && part.back() == '%') {
        if (!parse_number(part.substr(0, part.size() - 1), v)) return false;
        v = v * 255.0 / 100.0; // n x 2.55 without its rounding error
    } else if (alpha) {
        // Alpha is a fraction here: 0.5 becomes 127.5 and is later cut to 127. Values outside 0 to
        // 1 are refused, whereas the other forms are clamped.
        if (!parse_number(part, v) || v < 0 || v > 1) return false;
        v *= 255;
    } else {
        char* end = nullptr;
        long n = std::strtol(part.c_str(), &end, 10);
        // The empty test is needed because strtol on an empty string stops at its start, which is
        // also its end. A fraction such as "12.5" leaves text over and fails.
        if (part.empty() || end != part.c_str() + part.size()) return false;
        v = double(n);
    }
    // Limiting the double first keeps the cast to int in range, since casting a huge value would
    // be undefined. The limits -1 and 256 lie just outside a byte, so clamp still turns them into
    // 0 and 255; a component of 300 gives 255.
    out = std::clamp(int(std::max(-1.0, std::min(256.0, std::trunc(v)))), 0, 255);
    return true;
}

// Parses hex, rgb()/rgba() and named colours. The map is filled in the constructor and just read
// afterwards.
class ThemeColorParser final : public Rml::PropertyParser {
public:
    ThemeColorParser() {
        const std::pair<const char*, Rml::Colourb> builtin[] = {
            {"black", {0, 0, 0, 255}},       {"silver", {192, 192, 192, 255}},     {"gray", {128, 128, 128, 255}},
            {"grey", {128, 128, 128, 255}},  {"white", {255, 255, 255, 255}},      {"maroon", {128, 0, 0, 255}},
            {"red", {255, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},       {"purple", {128, 0, 128, 255}},
            {"fuchsia", {255, 0, 255, 255}}, {"green", {0, 128, 0, 255}},          {"lime", {0, 255, 0, 255}},
            {"olive", {128, 128, 0, 255}},   {"yellow", {255, 255, 0, 255}},       {"navy", {0, 0, 128, 255}},
            {"blue", {0, 0, 255, 255}},      {"teal", {0, 128, 128, 255}},         {"aqua", {0, 255, 255, 255}},
            {"transparent", {0, 0, 0, 0}},   {"whitesmoke", {245, 245, 245, 255}},
        };
        for (const auto& [name, c] : builtin) keywords_[name] = c;
        // Theme names go in after the basic ones, so a theme colour wins where both share a name,
        // as with "white" and "transparent".
        for (const auto& t : kThemeColors)
            keywords_[ascii_lower(t.name)] = Rml::Colourb(t.rgba[0], t.rgba[1], t.rgba[2], t.rgba[3]);
    }

    // The property is written only after a successful parse, so a refused value leaves it
    // unchanged.
    bool ParseValue(Rml::Property& property, const Rml::String& value, const Rml::ParameterMap&) const override {
        Rml::Colourb colour;
        if (!parse(value, colour)) return false;
        property = Rml::Property(colour, Rml::Unit::COLOUR);
        return true;
    }

private:
    bool parse(const std::string& text, Rml::Colourb& out) const {
        if (text.empty()) return false;
        if (text[0] == '#') {
            const size_t n = text.size();
            // Lengths include the '#': three or four digits in the short form, six or eight in the
            // long one.
            if (n != 4 && n != 5 && n != 7 && n != 9) return false;
            int d[8];
            for (size_t i = 1; i < n; ++i)
                if ((d[i - 1] = hex_digit(text[i])) < 0) return false;
            // Alpha starts at 255, so forms without an alpha part are opaque.
            uint8_t c[4] = {0, 0, 0, 255};
            const bool shorthand = n <= 5;
            const size_t count = shorthand ? n - 1 : (n - 1) / 2;
            // A short digit is doubled, and multiplying by 17 does that: in "#f80", f gives 255, 8
            // gives 136 and 0 stays 0. In the long form two digits make a byte, so "1d" is 1 * 16
            // + 13 = 29.
            for (size_t i = 0; i < count; ++i)
                c[i] = shorthand ? uint8_t(d[i] * 17) : uint8_t(d[2 * i] * 16 + d[2 * i + 1]);
            out = Rml::Colourb(c[0], c[1], c[2], c[3]);
            return true;
        }
        if (text.compare(0, 3, "rgb") == 0) {
            const size_t open = text.find('(');
            if (open == std::string::npos) return false;
            const size_t close = text.rfind(')');
            // Without a closing parenthesis after the opening one, the components run to the end
            // of the text.
            std::string inner = text.substr(open + 1, close == std::string::npos || close < open ? std::string::npos
                                                                                                 : close - open - 1);
            std::vector<std::string> parts;
            size_t start = 0;
            for (;;) {
                size_t comma = inner.find(',', start);
                // An empty piece is kept as a part, so "1,2," yields three parts and then fails in
                // parse_component instead of passing as two.
                parts.push_back(
                    trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            // The fourth character tells the forms apart: "rgba" needs four parts, anything else
            // three.
            const bool with_alpha = text.size() > 3 && text[3] == 'a';
            if (parts.size() != (with_alpha ? 4u : 3u)) return false;
            int c[4] = {0, 0, 0, 255};
            for (size_t i = 0; i < parts.size(); ++i)
                if (!parse_component(parts[i], i == 3, c[i])) return false;
            out = Rml::Colourb(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
            return true;
        }
        // Keys are stored in lower case, so the text is lowered too and "PrimaryA50" matches in
        // any casing.
        auto it = keywords_.find(ascii_lower(text));
        if (it == keywords_.end()) return false;
        out = it->second;
        return true;
    }

    std::unordered_map<std::string, Rml::Colourb> keywords_;
};

} // namespace

// No range check: the value must be below ThemeColor::Count. The pointer leads to four bytes in
// the static table, so callers must not free it.
const uint8_t* get_theme_color(ThemeColor color) { return kThemeColors[size_t(color)].rgba; }
const char* get_theme_color_name(ThemeColor color) { return kThemeColors[size_t(color)].name; }
const Typography* get_typography_preset(TypographyPreset preset) { return &kTypography[size_t(preset)]; }

// The parser is built on the first call; later calls register the same object again.
void install_color_parser_hack() {
    // Lives for the process: the registry keeps a pointer to it.
    static ThemeColorParser parser;
    Rml::PropertyRegistry::RegisterParser("color", &parser);
}

} // namespace zarnui
