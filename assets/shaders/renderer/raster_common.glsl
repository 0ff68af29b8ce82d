// What the raster shaders share: the draw's render state (run-time words in the uber shaders,
// specialisation constants in the specialised ones), the per-draw records and the frame blocks.

#include "render_flags.glsl"

// The key's words, as prism/render_key.inc lists them.
struct RenderParams {
#define PRISM_RENDER_KEY_WORD(name, constantId) uint name;
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) uint name;
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct RDPParams {
    vec4 primColor;
    vec2 primLOD;
    vec2 primDepth;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    float keyCenter[3];
    float keyScale[3];
    int convertK[6];
    // The key widths, 4.8.
    int keyWidth[3];
    int padding;
};

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    vec2 screenScale;
    vec2 screenOffset;
} rasterParams;

layout(set = 0, binding = 1, std140) uniform FrParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} frParams;

layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParams {
    RDPParams instanceRDPParams[];
};
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices {
    RenderIndices instanceRenderIndices[];
};
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParamsBuffer {
    RenderParams DynamicRenderParams[];
};
// The edge and attribute words of the raw RDP triangles, eight vectors a triangle (see raster.frag).
layout(set = 0, binding = 27, std430) readonly buffer RawTrianglesBuffer {
    ivec4 rawTriangleWords[];
};

layout(set = 3, binding = 0, std140) uniform FbParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
    // Bit 8: the target holds the colour image's own pixel values (the render-to-RDRAM path),
    // whose pixel size is in bits 0-1 and format in bits 2-4.
    uint imagePixels;
    vec2 viewportSize;
    // 1: blends that read memory are done whole in the pixel stage, from the target's texel. 3:
    // the depth target is read so too, and the pipelines that write depth compare here.
    uint targetRead;
} fbParams;

// One specialisation constant a word (rpKey_<word>), those of both stages first; the vertex stage
// has none for the pixel stage's words.
#ifdef SPECIALIZED
#define PRISM_RENDER_KEY_WORD(name, constantId) layout(constant_id = constantId) const uint rpKey_##name = 0u;
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId)
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
#ifdef PIXEL_STAGE
#define PRISM_RENDER_KEY_WORD(name, constantId)
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) layout(constant_id = constantId) const uint rpKey_##name = 0u;
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
#endif
#endif

// Field by field, so that the constants are used by instructions and never folded into constant
// expressions of their own: the run-time specialiser only patches and folds plain instructions.
RenderParams getRenderParams(uint instanceIndex) {
    RenderParams rp;
#ifdef SPECIALIZED
#define PRISM_RENDER_KEY_WORD(name, constantId) rp.name = rpKey_##name;
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId)
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
#define PRISM_RENDER_KEY_WORD(name, constantId)
#ifdef PIXEL_STAGE
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) rp.name = rpKey_##name;
#else
#define PRISM_RENDER_KEY_PIXEL_WORD(name, constantId) rp.name = 0u;
#endif
#include "prism/render_key.inc"
#undef PRISM_RENDER_KEY_WORD
#undef PRISM_RENDER_KEY_PIXEL_WORD
#else
    rp = DynamicRenderParams[instanceIndex];
#endif
    return rp;
}

uint cycleType(RenderParams rp) {
    return (rp.omH >> 20) & 3u;
}

// Cheap per-pixel noise, stable within a frame.
float pixelNoise(uvec2 p, uint frame) {
    uint h = p.x * 0x8DA6B343u ^ p.y * 0xD8163841u ^ frame * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFFu) / 65535.0;
}
