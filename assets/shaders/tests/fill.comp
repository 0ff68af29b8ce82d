#version 450
// values[i] = base + 3 * i for the first count entries.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0) buffer Values {
    uint values[];
};

layout(push_constant) uniform Fill {
    uint base;
    uint count;
} fill;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < fill.count) {
        values[i] = fill.base + 3u * i;
    }
}
