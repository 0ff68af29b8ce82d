// The render-state key of a draw: the words prism/render_key.inc lists, in that order, with their
// specialisation constants.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace Prism {

// The draw's shader description: combiner words, other-mode words and render flags.
struct RenderParams {
#define PRISM_RENDER_KEY_WORD(name, constantId) uint32_t name = 0;
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) uint32_t name = 0;
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD

    // XXH3-64 (seed 0) of the record's bytes.
    uint64_t hash() const;
    // The statements that build this key as a shader value, a word a statement in the order of
    // their specialisation constants.
    std::string toShaderCode() const;
    // The shaders' declaration of the record: the flags' type, then struct RenderParams.
    static std::string shaderDeclaration();
};

// One word of the key: its name, its specialisation constant, whether only the pixel stage reads
// it, its place in the record, and its type in the shaders' record: the render flags have a type
// of their own there (RenderFlags, an unsigned word), the other words are plain unsigned words.
struct RenderKeyWord {
    const char* name;
    uint32_t constantId;
    bool pixelStageOnly;
    uint32_t RenderParams::*word;
    const char* shaderType;
};
constexpr const char* renderKeyShaderType(uint32_t RenderParams::*word) {
    return word == &RenderParams::flags ? "RenderFlags" : "uint";
}

inline constexpr RenderKeyWord RenderKeyWords[] = {
#define PRISM_RENDER_KEY_WORD(name, constantId)                                                                        \
    {#name, constantId, false, &RenderParams::name, renderKeyShaderType(&RenderParams::name)},
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId)                                                                  \
    {#name, constantId, true, &RenderParams::name, renderKeyShaderType(&RenderParams::name)},
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
};
inline constexpr uint32_t RenderKeyWordCount = uint32_t(std::size(RenderKeyWords));
static_assert(sizeof(RenderParams) == RenderKeyWordCount * sizeof(uint32_t), "the key is its words, unpadded");
// The shader code writes the words in the order of their constants: each id once, from 0 on.
constexpr bool renderKeyConstantIdsDense() {
    for (uint32_t id = 0; id < RenderKeyWordCount; id++) {
        uint32_t n = 0;
        for (const RenderKeyWord& w : RenderKeyWords) n += w.constantId == id ? 1 : 0;
        if (n != 1) return false;
    }
    return true;
}
static_assert(renderKeyConstantIdsDense(), "render key constants are 0..n-1, once each");

} // namespace Prism
