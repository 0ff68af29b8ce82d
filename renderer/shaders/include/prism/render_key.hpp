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
    // The statements that build this key as a shader value.
    std::string toShaderCode() const;
    // The shaders' declaration of the record (struct RenderParams).
    static std::string shaderDeclaration();
};

// One word of the key: its name, its specialisation constant, whether only the pixel stage reads
// it, and its place in the record.
struct RenderKeyWord {
    const char* name;
    uint32_t constantId;
    bool pixelStageOnly;
    uint32_t RenderParams::*word;
};

inline constexpr RenderKeyWord RenderKeyWords[] = {
#define PRISM_RENDER_KEY_WORD(name, constantId) {#name, constantId, false, &RenderParams::name},
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) {#name, constantId, true, &RenderParams::name},
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
};
inline constexpr uint32_t RenderKeyWordCount = uint32_t(std::size(RenderKeyWords));
static_assert(sizeof(RenderParams) == RenderKeyWordCount * sizeof(uint32_t), "the key is its words, unpadded");

} // namespace Prism
