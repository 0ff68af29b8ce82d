#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Decodes new RDRAM pixels into the changes images; with COMPARE only the pixels whose words
// differ from the previous contents, counting them. The decode has no dither: its dither field's
// bit 8 asks for 16-bit pixels as the blender reads them (the render-to-RDRAM targets).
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

layout(set = 0, binding = 1) uniform utextureBuffer gNewInput;
#ifdef COMPARE
layout(set = 0, binding = 2) uniform utextureBuffer gCurInput;
layout(set = 0, binding = 3, std430) buffer OutputCountBuffer {
    uint count[];
} gOutputCount;
#endif
layout(set = 1, binding = 0) writeonly uniform image2D gOutputChangeColor;
layout(set = 1, binding = 1) writeonly uniform image2D gOutputChangeDepth;
layout(set = 1, binding = 2) writeonly uniform uimage2D gOutputChangeBoolean;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.resolution.x || p.y >= cb.resolution.y) {
        return;
    }
    int index = int(p.y * cb.resolution.x + p.x);
    ivec2 position = ivec2(cb.offset + p);
    uint raw = texelFetch(gNewInput, index).r;
#ifdef COMPARE
    if (raw == texelFetch(gCurInput, index).r) {
        imageStore(gOutputChangeBoolean, position, uvec4(0u));
        return;
    }
    atomicAdd(gOutputCount.count[0], 1u);
#endif
    uint w = endianSwap(raw, cb.siz);
    if (cb.fmt == 5u) {
        imageStore(gOutputChangeDepth, position, vec4(depth16ToFloat(w)));
    } else {
        imageStore(gOutputChangeColor, position, uintToFloat4(w, cb.fmt, cb.siz, (cb.ditherPattern & 0x100u) != 0u));
    }
    imageStore(gOutputChangeBoolean, position, uvec4(1u));
}
