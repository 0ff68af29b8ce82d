// What the raster shaders share: the draw's render state (run-time words in the uber shaders,
// specialisation constants in the specialised ones), the per-draw records and the frame blocks.

struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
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
// The edge and attribute words of the raw RDP triangles, six vectors a triangle (see raster.frag).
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
} fbParams;

#ifdef SPECIALIZED
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#ifdef PIXEL_STAGE
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
#endif
#endif

// Field by field, so that the constants are used by instructions and never folded into constant
// expressions of their own: the run-time specialiser only patches and folds plain instructions.
RenderParams getRenderParams(uint instanceIndex) {
    RenderParams rp;
#ifdef SPECIALIZED
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.flags = rpFlagsValue;
#ifdef PIXEL_STAGE
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
#else
    rp.ccL = 0u;
    rp.ccH = 0u;
#endif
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
