#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Encodes a colour texture into N64 pixel words, dithered, in N64 byte order.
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
layout(set = 1, binding = 0) uniform texture2D gInput;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.resolution.x || p.y >= cb.resolution.y) {
        return;
    }
    uvec2 position = cb.offset + p;
    uint index = position.y * cb.resolution.x + position.x;
    vec4 c = texelFetch(gInput, ivec2(position), 0);
    bool oddColumn = (position.x & 1u) != 0u;
    uint d = ditherAddend(cb.ditherPattern, position, initRand(cb.ditherRandomSeed, index));
    uint w = 0u;
    if (cb.siz == 1u) {
        if (cb.fmt == 4u || cb.fmt == 2u) {
            w = floatToUINT8(oddColumn ? c.g : c.r);
        }
    } else if (cb.siz == 2u) {
        if (cb.fmt == 0u) {
            w = float4ToRGBA16(c, d, cb.usesHDR != 0u);
        }
    } else if (cb.siz == 3u) {
        if (cb.fmt == 0u) {
            w = float4ToRGBA32(c);
        }
    }
    imageStore(gOutput, int(index), uvec4(endianSwap(w, cb.siz)));
}
