#version 450
// Weighted mean bin of the luminance histogram (black pixels left out), turned back into a
// luminance and blended into the previous value with the adaptation rate tau.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer LuminanceHistogramBuffer {
    uint bins[];
} LuminanceHistogram;
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared float HistogramShared[64];

void main() {
    uint local = gl_LocalInvocationIndex;
    uint count = LuminanceHistogram.bins[local];
    HistogramShared[local] = float(count) * float(local);
    barrier();
    for (uint stride = 32u; stride > 0u; stride >>= 1) {
        if (local < stride) {
            HistogramShared[local] += HistogramShared[local + stride];
        }
        barrier();
    }
    if (local == 0u) {
        float lit = max(float(cb.pixelCount) - float(count), 1.0);
        float meanBin = HistogramShared[0] / lit - 1.0;
        float luminance = exp2(meanBin / 62.0 * cb.luminanceRange + cb.minLuminance);
        float previous = imageLoad(LuminanceOutput, ivec2(0)).r;
        float adapted = previous + (luminance - previous) * (1.0 - exp(-cb.timeDelta * cb.tau));
        imageStore(LuminanceOutput, ivec2(0), vec4(adapted));
    }
}
