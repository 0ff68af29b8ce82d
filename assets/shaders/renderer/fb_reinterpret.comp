#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Reads a colour image as if its pixels had another size and format, optionally through a palette.
#include "n64.glsl"
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3) writeonly uniform image2D gOutput;

uint tlutByte(uint address) {
    return texelFetch(gInputTLUT, int(address & 4095u), 0).r & 0xFFu;
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.resolution.x || p.y >= cb.resolution.y) {
        return;
    }
    uvec2 s = uvec2(uint(floor(float(p.x) * cb.sampleScale)), p.y);
    vec4 c = texelFetch(gInputColor, ivec2(s), 0);
    vec4 result = c;
    if (cb.srcSiz == 2u && cb.srcFmt == 0u && cb.dstSiz == 1u && cb.tlutFormat > 0u) {
        uvec2 q = s + cb.ditherOffset;
        uint d = ditherAddend(cb.ditherPattern, q, initRand(cb.ditherRandomSeed, q.y * cb.resolution.x + q.x));
        uint w = float4ToRGBA16(c, d, cb.usesHDR != 0u);
        uint i = (p.x & 1u) == 0u ? ((w >> 8) & 0xFFu) : (w & 0xFFu);
        uint entry = (tlutByte(2048u + 8u * i) << 8) | tlutByte(2048u + 8u * i + 1u);
        uint mode = cb.tlutFormat - 1u;
        if (mode == 0x8000u) {
            result = rgba16ToFloat4(entry);
        } else if (mode == 0xC000u) {
            result = vec4(vec3(float(entry >> 8) / 255.0), float(entry & 0xFFu) / 255.0);
        } else {
            result = vec4(0.0, 0.0, 0.0, 1.0);
        }
    } else if (cb.srcSiz == 1u && cb.dstSiz == 1u && (cb.dstFmt == 2u || cb.dstFmt == 4u)) {
        uint v = floatToUINT8((s.x & 1u) != 0u ? c.g : c.r);
        result = vec4(float(v) / 255.0);
    } else if (cb.srcSiz == 1u && cb.dstSiz == 1u && cb.dstFmt == 3u) {
        uint v = floatToUINT8((s.x & 1u) != 0u ? c.g : c.r);
        uint i = v >> 4, a = v & 15u;
        result = vec4(vec3(float((i << 4) | i) / 255.0), float((a << 4) | a) / 255.0);
    } else if (cb.srcSiz == 2u && cb.srcFmt == 0u && cb.dstSiz == 2u && cb.dstFmt == 3u) {
        uvec4 q = uvec4(roundEven(clamp(c * 1023.0, 0.0, 1023.0)));
        uint packed = (q.r << 22) | (q.g << 12) | (q.b << 2) | (q.a > 0u ? 3u : 0u);
        result = vec4(vec3(float(packed >> 16) / 65535.0), float(packed & 0xFFFFu) / 65535.0);
    }
    imageStore(gOutput, ivec2(p), result);
}
