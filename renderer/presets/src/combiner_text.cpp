// Combiner formulas as text: "(A - B) * C + D" with each input's name and raw field value.
#include "prism/presets/combiner_text.hpp"

#include <iterator>

namespace Prism {

namespace {

// Decodes the bit fields of a two-word combiner setting and prints one cycle's colour or alpha
// formula. The text functions cut four raw fields out of the words. For colour, each operand slot
// has its own mapping from raw value to one shared name table, while alpha fields index their
// tables directly. The raw number stays beside the name, so different values that share a name can
// still be told apart.
constexpr const char* kColorNames[] = {
    "C_COMBINED",    "C_TEXEL0",    "C_TEXEL1",         "C_PRIMITIVE",     "C_SHADE",        "C_ENVIRONMENT",
    "C_KEY_CENTER",  "C_KEY_SCALE", "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA",  "C_TEXEL1_ALPHA", "C_PRIMITIVE_ALPHA",
    "C_SHADE_ALPHA", "C_ENV_ALPHA", "C_LOD_FRACTION",   "C_PRIM_LOD_FRAC", "C_NOISE",        "C_K4",
    "C_K5",          "C_ONE",       "C_ZERO",
};
constexpr const char* kAlphaNames[] = {"A_COMBINED", "A_TEXEL0",      "A_TEXEL1", "A_PRIMITIVE",
                                       "A_SHADE",    "A_ENVIRONMENT", "A_ONE",    "A_ZERO"};
constexpr const char* kAlphaCNames[] = {"A_LOD_FRACTION", "A_TEXEL0",      "A_TEXEL1",        "A_PRIMITIVE",
                                        "A_SHADE",        "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};

constexpr uint32_t kZero = 20, kOne = 19;

uint32_t colorA(uint32_t v) { return v <= 5 ? v : v == 6 ? kOne : v == 7 ? 16 : kZero; }
uint32_t colorB(uint32_t v) { return v <= 6 ? v : v == 7 ? 17 : kZero; }
// Table slot 6, C_KEY_CENTER, is reached through colorB alone, so raw 6 to 14 move up by one: 6
// gives C_KEY_SCALE, 14 gives C_PRIM_LOD_FRAC.
uint32_t colorC(uint32_t v) { return v <= 5 ? v : v <= 14 ? v + 1 : v == 15 ? 18 : kZero; }
uint32_t colorD(uint32_t v) { return v <= 5 ? v : v == 6 ? kOne : kZero; }

// count must stay below 32, or the shift is undefined.
uint32_t bits(uint32_t word, uint32_t low, uint32_t count) { return (word >> low) & ((1u << count) - 1u); }

struct Fields {
    uint32_t a, b, c, d;
};

std::string formula(const char* na, const char* nb, const char* nc, const char* nd, const Fields& f) {
    // Colour fields 1, 8, 4, 7 print as "(C_TEXEL0(1) - C_ZERO(8)) * C_SHADE(4) + C_ZERO(7)".
    return "(" + std::string(na) + "(" + std::to_string(f.a) + ") - " + nb + "(" + std::to_string(f.b) + ")) * " + nc +
           "(" + std::to_string(f.c) + ") + " + nd + "(" + std::to_string(f.d) + ")";
}

} // namespace

const char* colorCombinerInputName(uint32_t index) {
    return index < std::size(kColorNames) ? kColorNames[index] : "C_UNKNOWN";
}

std::string colorCombinerText(std::span<const uint32_t, 2> words, uint32_t cycle) {
    const uint32_t w0 = words[0], w1 = words[1];
    const Fields f = cycle == 0 ? Fields{bits(w0, 20, 4), bits(w1, 28, 4), bits(w0, 15, 5), bits(w1, 15, 3)}
                                : Fields{bits(w0, 5, 4), bits(w1, 24, 4), bits(w0, 0, 5), bits(w1, 6, 3)};
    return formula(colorCombinerInputName(colorA(f.a)), colorCombinerInputName(colorB(f.b)),
                   colorCombinerInputName(colorC(f.c)), colorCombinerInputName(colorD(f.d)), f);
}

std::string alphaCombinerText(std::span<const uint32_t, 2> words, uint32_t cycle) {
    const uint32_t w0 = words[0], w1 = words[1];
    const Fields f = cycle == 0 ? Fields{bits(w0, 12, 3), bits(w1, 12, 3), bits(w0, 9, 3), bits(w1, 9, 3)}
                                : Fields{bits(w1, 21, 3), bits(w1, 3, 3), bits(w1, 18, 3), bits(w1, 0, 3)};
    // Three-bit fields cannot exceed 7 and both tables have eight names, so no range check is
    // needed.
    return formula(kAlphaNames[f.a], kAlphaNames[f.b], kAlphaCNames[f.c], kAlphaNames[f.d], f);
}

} // namespace Prism
