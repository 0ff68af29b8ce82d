#version 450
// Zeroes the luminance histogram.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) buffer LuminanceHistogramBuffer {
    uint bins[];
} LuminanceHistogram;

void main() {
    uint index = gl_GlobalInvocationID.y * gl_NumWorkGroups.x * 8u + gl_GlobalInvocationID.x;
    if (index < uint(LuminanceHistogram.bins.length())) {
        LuminanceHistogram.bins[index] = 0u;
    }
}
