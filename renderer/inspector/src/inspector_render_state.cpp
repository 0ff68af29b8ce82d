// The inspector's decoding of a draw call's render state.
#include "prism/inspector_render_state.hpp"

#include "inspector_text.hpp"
#include "prism/dl/draw_call.hpp"
#include "prism/presets/combiner_text.hpp"

#include <imgui.h>

namespace Prism {

namespace {

// Turns the raw state words of a draw call into readable text and shows it as tree nodes in the
// inspector. drawRenderStateNodes is the entry: it hands the words to one function per node, each
// of which returns a list of lines. The low mode word also goes through classifyBlender, which
// judges how the blender cycles can be emulated. The decoders keep no state between calls, so they
// can be used in any order.
constexpr uint32_t CC_OR_BLENDER = 0, FRAMEBUFFER_COLOR = 1;
constexpr uint32_t CC_ALPHA = 0, ALPHA_ZERO = 3;
constexpr uint32_t ONE_MINUS_A = 0, B_ZERO = 3;

// The position in each table is the raw two-bit selector, and the constants above must match these
// positions. P and M share the colour table; A and B have their own, because the same value means
// different things there.
const char* const colorInputs[4] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
const char* const alphaInputs[4] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
const char* const factorInputs[4] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

// Takes count bits starting at bit first, so bits(0x4000, 14, 1) is 1. The count must stay below
// 32, since shifting a 32-bit one by 32 is undefined.
uint32_t bits(uint32_t word, uint32_t first, uint32_t count) { return (word >> first) & ((1u << count) - 1); }

using inspector_text::format;
using inspector_text::indented;

} // namespace

const char* blenderInputName(char input, uint32_t value) {
    // Keeps the index inside the four-entry tables whatever the caller passes.
    value &= 3;
    switch (input) {
    case 'A': return alphaInputs[value];
    case 'B': return factorInputs[value];
    // P and M both end up here, as does any letter other than A and B.
    default: return colorInputs[value];
    }
}

// Reads the selectors from the upper half of L and the cycle type from H, then flags each computed
// cycle, and from those flags decides between simple emulation and a numbered approximation.
BlenderClass classifyBlender(uint32_t L, uint32_t H) {
    BlenderClass c;
    // Indexed by cycle type: one-cycle, two-cycle, copy, fill. The last two use no blender cycles.
    static constexpr int32_t used[4] = {1, 2, 0, 0};
    c.cyclesUsed = used[bits(H, 20, 2)];
    const bool force = (L & 0x4000) != 0;
    // Without the force bit the last cycle is not computed: two-cycle mode computes one, one-cycle
    // mode none.
    c.cyclesComputed = force ? c.cyclesUsed : (c.cyclesUsed > 0 ? c.cyclesUsed - 1 : 0);
    for (uint32_t i = 0; i < 2; i++) {
        BlenderCycle& y = c.cycles[i];
        // Each selector pair has cycle 0 in the higher two bits, so P is at bit 30 for cycle 0 and
        // at bit 28 for cycle 1.
        y.p = bits(L, 30 - 2 * i, 2);
        y.a = bits(L, 26 - 2 * i, 2);
        y.m = bits(L, 22 - 2 * i, 2);
        y.b = bits(L, 18 - 2 * i, 2);
        // Cycles that are not computed still get their selectors, for display, but keep the
        // default flags.
        if (int32_t(i) < c.cyclesComputed) {
            // Nothing is mixed in three cases: equal colours whose weights add up to one, a zero
            // weight on M, or a zero weight on P.
            y.passthrough = (y.p == y.m && y.b == ONE_MINUS_A) || y.b == B_ZERO || y.a == ALPHA_ZERO;
            // With B as one minus A the weights add up to one and the sum stays in range. With B
            // as ONE and A at 1 it can reach twice the range.
            y.numeratorCanOverflow = !y.passthrough && y.b != ONE_MINUS_A;
            y.usesFramebufferColor = y.p == FRAMEBUFFER_COLOR || y.m == FRAMEBUFFER_COLOR;
        }
    }
    const BlenderCycle& c0 = c.cycles[0];
    const BlenderCycle& c1 = c.cycles[1];
    // A single computed cycle may read the framebuffer as long as its sum cannot overflow. With no
    // computed cycles neither branch runs and the default of simpleEmulation stands.
    if (c.cyclesComputed == 1) {
        c.simpleEmulation = !(c0.usesFramebufferColor && c0.numeratorCanOverflow);
    } else if (c.cyclesComputed == 2) {
        // The first of two cycles is held to a stricter rule: if it uses the framebuffer colour it
        // must be a passthrough. The second follows the single-cycle rule.
        c.simpleEmulation =
            !((c0.usesFramebufferColor && !c0.passthrough) || (c1.usesFramebufferColor && c1.numeratorCanOverflow));
    }
    if (!c.simpleEmulation && c.cyclesComputed == 2) {
        auto standard = [](const BlenderCycle& y) {
            return y.p == CC_OR_BLENDER && y.a == CC_ALPHA && y.m == FRAMEBUFFER_COLOR && y.b == ONE_MINUS_A;
        };
        // Example: L 0x00504000 with H 0x00100000 computes two cycles, both with M as the
        // framebuffer and the other selectors 0. Cycle 0 mixes in the framebuffer, so simple
        // emulation is off and the approximation is 1.
        if (standard(c0) && standard(c1)) {
            // Tested first because two standard cycles also satisfy the looser condition below,
            // which would give 2.
            c.approximation = 1;
        } else if (c0.m == FRAMEBUFFER_COLOR && c1.m == FRAMEBUFFER_COLOR && c0.b == ONE_MINUS_A &&
                   c0.p != FRAMEBUFFER_COLOR && c1.p == CC_OR_BLENDER && c1.b == ONE_MINUS_A) {
            c.approximation = 2;
        }
    }
    return c;
}

std::vector<std::string> combineLines(const uint32_t combine[2]) {
    std::vector<std::string> lines;
    // The span has a fixed size of two, so the caller must pass two readable words.
    const std::span<const uint32_t, 2> words(combine, 2);
    for (uint32_t cycle = 0; cycle < 2; cycle++) {
        lines.push_back(format("Cycle #%u:", cycle));
        lines.push_back(indented(1, format("Color: %s", colorCombinerText(words, cycle).c_str())));
        lines.push_back(indented(1, format("Alpha: %s", alphaCombinerText(words, cycle).c_str())));
    }
    return lines;
}

// Needs H as well, because the number of blender cycles depends on the cycle type stored there.
std::vector<std::string> otherModeLowLines(uint32_t L, uint32_t H) {
    // Every two-bit value needs an entry, so the placeholder keeps value 2 from shifting the names
    // after it.
    static const char* const alphaCompare[4] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static const char* const coverage[4] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    static const char* const zModes[4] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    std::vector<std::string> lines;
    lines.push_back(format("Alpha compare: %s", alphaCompare[bits(L, 0, 2)]));
    lines.push_back(format("Coverage destination: %s", coverage[bits(L, 8, 2)]));
    lines.push_back(format("Coverage multiply alpha: %d", int(bits(L, 12, 1))));
    lines.push_back(format("Alpha coverage select: %d", int(bits(L, 13, 1))));
    lines.push_back(format("Color on coverage: %d", int(bits(L, 7, 1))));
    lines.push_back(format("Anti-aliasing enabled: %d", int(bits(L, 3, 1))));
    lines.push_back(bits(L, 2, 1) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
    lines.push_back(format("Z compare: %d", int(bits(L, 4, 1))));
    lines.push_back(format("Z update: %d", int(bits(L, 5, 1))));
    lines.push_back(format("Z mode: %s", zModes[bits(L, 10, 2)]));
    lines.push_back(format("Force blender: %d", int(bits(L, 14, 1))));

    const BlenderClass c = classifyBlender(L, H);
    lines.push_back(format("Blender cycles used: %d", c.cyclesUsed));
    lines.push_back(format("Blender cycles computed: %d", c.cyclesComputed));
    lines.push_back(format("Blender simple emulation: %d", int(c.simpleEmulation)));
    if (!c.simpleEmulation) {
        lines.push_back(format("Blender approximation: %d", c.approximation));
    }
    // Lists both cycles even if fewer are computed; compare with the computed count printed above.
    for (int32_t i = 0; i < 2; i++) {
        const BlenderCycle& y = c.cycles[i];
        const char* p = blenderInputName('P', y.p);
        const char* a = blenderInputName('A', y.a);
        const char* m = blenderInputName('M', y.m);
        const char* b = blenderInputName('B', y.b);
        lines.push_back(format("Cycle #%d:", i));
        lines.push_back(indented(1, format("P: %s", p)));
        lines.push_back(indented(1, format("M: %s", m)));
        lines.push_back(indented(1, format("A: %s", a)));
        lines.push_back(indented(1, format("B: %s", b)));
        std::string color = format("Color = (%s * %s + %s * %s)", p, a, m, b);
        // Only the last computed cycle shows the division by the sum of weights. With two computed
        // that is cycle 1; with none the comparison is against -1 and neither cycle shows it.
        if (i == c.cyclesComputed - 1) {
            color += format(" / (%s + %s)", a, b);
        }
        lines.push_back(indented(1, color));
        // The flags explain why simple emulation was refused, so they are left out when it was
        // accepted.
        if (!c.simpleEmulation) {
            lines.push_back(indented(1, format("Passthrough: %d", int(y.passthrough))));
            lines.push_back(indented(1, format("Numerator can overflow: %d", int(y.numeratorCanOverflow))));
            lines.push_back(indented(1, format("Uses framebuffer color: %d", int(y.usesFramebufferColor))));
        }
    }
    return lines;
}

// Each table covers all four values of its two-bit field, so no bit pattern in H can index past
// the end.
std::vector<std::string> otherModeHighLines(uint32_t H) {
    static const char* const cycleTypes[4] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const filters[4] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static const char* const details[4] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const luts[4] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static const char* const alphaDither[4] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const rgbDither[4] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    return {
        format("Cycle type: %s", cycleTypes[bits(H, 20, 2)]),
        format("Texture filtering: %s", filters[bits(H, 12, 2)]),
        format("Texture detail: %s", details[bits(H, 17, 2)]),
        format("Texture LUT: %s", luts[bits(H, 14, 2)]),
        format("Alpha Dither: %s", alphaDither[bits(H, 4, 2)]),
        format("RGB Dither: %s", rgbDither[bits(H, 6, 2)]),
        format("Combiner key: %s", bits(H, 8, 1) != 0 ? "G_CK_KEY" : "G_CK_NONE"),
        format("Texture LOD: %s", bits(H, 16, 1) != 0 ? "G_TL_LOD" : "G_TL_TILE"),
        format("Texture perspective: %s", bits(H, 19, 1) != 0 ? "G_TP_PERSP" : "G_TP_NONE"),
    };
}

// The cull and smooth-shading bits are found through masks from the caller, while the other fields
// have fixed positions. Cull flags are printed masked but not shifted: a mask of 0x600 and a mode
// of 0x400 print 1024. Smooth shading is reduced to 0 or 1.
std::vector<std::string> geometryModeLines(uint32_t G, uint32_t cullMask, uint32_t smoothShadeMask) {
    return {
        format("Lighting: %d", int(bits(G, 17, 1))),
        format("Point lighting: %d", int(bits(G, 22, 1))),
        format("Texture gen: %d", int(bits(G, 18, 1))),
        format("Texture gen linear: %d", int(bits(G, 19, 1))),
        format("Fog: %d", int(bits(G, 16, 1))),
        format("Cull flags: %u", G & cullMask),
        format("Shading: %u", bits(G, 2, 1)),
        format("Shading smooth: %u", (G & smoothShadeMask) != 0 ? 1u : 0u),
    };
}

void drawRenderStateNodes(const DrawCall& call) {
    auto node = [](const char* id, const std::string& title, const std::vector<std::string>& lines) {
        // The id is separate from the title, so a node stays open when the numbers in its title
        // change. TreePop may only follow a TreeNode that returned true.
        if (ImGui::TreeNode(id, "%s", title.c_str())) {
            ImGui::Indent();
            inspector_text::drawLines(lines);
            ImGui::Unindent();
            ImGui::TreePop();
        }
    };
    // The lines are arguments, so they are built each time this runs, even for a closed node.
    node("Combine", format("Combine: %u %u", call.combine[0], call.combine[1]), combineLines(call.combine));
    node("Other mode low", format("Other mode low: %u", call.otherModeL),
         otherModeLowLines(call.otherModeL, call.otherModeH));
    node("Other mode high", format("Other mode high: %u", call.otherModeH), otherModeHighLines(call.otherModeH));
    node("Geometry mode", format("Geometry mode: %u", call.geometryMode),
         geometryModeLines(call.geometryMode, call.cullMask, call.smoothShadeMask));
}

} // namespace Prism
