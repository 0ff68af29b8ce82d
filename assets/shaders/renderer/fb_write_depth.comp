#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Encodes a depth texture (sample 0 of a multisampled one with MULTISAMPLED) into N64 depth words.
#include "n64.glsl"
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} cb;

layout(set = 0, binding = 1) writeonly uniform uimageBuffer gOutput;
#ifdef MULTISAMPLED
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.resolution.x || p.y >= cb.resolution.y) {
        return;
    }
    uvec2 position = cb.offset + p;
    uint index = position.y * cb.resolution.x + position.x;
    float depth = texelFetch(gInput, ivec2(position), 0).r;
    imageStore(gOutput, int(index), uvec4(endianSwap(floatToDepth16(depth), 2u)));
}
