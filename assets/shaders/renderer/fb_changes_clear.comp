#version 450
// Zeroes the changed-pixel counter before a comparison.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) buffer OutputCountBuffer {
    uint count[];
} gOutputCount;

void main() {
    gOutputCount.count[0] = 0u;
}
