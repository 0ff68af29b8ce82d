#version 450
#extension GL_EXT_samplerless_texture_functions : require
// 64-bin histogram of log2 luminance: bin 0 holds the black pixels, bins 1-63 the range
// minLuminance .. minLuminance + 1 / oneOverLuminanceRange.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} cb;

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2, std430) buffer LuminanceHistogramBuffer {
    uint bins[];
} LuminanceHistogram;

shared uint HistogramShared[64];

uint luminanceBin(vec3 color) {
    float luminance = dot(color, vec3(0.2127, 0.7152, 0.0722));
    if (luminance < 0.005) {
        return 0u;
    }
    float t = clamp((log2(luminance) - cb.minLuminance) * cb.oneOverLuminanceRange, 0.0, 1.0);
    return uint(t * 62.0 + 1.0);
}

void main() {
    uint local = gl_LocalInvocationIndex;
    HistogramShared[local] = 0u;
    barrier();
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x < cb.inputWidth && p.y < cb.inputHeight) {
        atomicAdd(HistogramShared[luminanceBin(texelFetch(HDRTexture, ivec2(p), 0).rgb)], 1u);
    }
    barrier();
    atomicAdd(LuminanceHistogram.bins[local], HistogramShared[local]);
}
