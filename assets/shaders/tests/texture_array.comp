#version 450
#extension GL_EXT_nonuniform_qualifier : require
// values[i] = texel (0, 0) of textures[i], packed as RGBA8. The combined image is marked
// non-uniform too, or the driver may take one lane's texture for the whole subgroup.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0) buffer Values {
    uint values[];
};
layout(set = 0, binding = 1) uniform sampler pointSampler;
layout(set = 0, binding = 2) uniform texture2D textures[];

layout(push_constant) uniform Count {
    uint count;
} range;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < range.count) {
        values[i] = packUnorm4x8(texelFetch(nonuniformEXT(sampler2D(textures[nonuniformEXT(i)], pointSampler)), ivec2(0), 0));
    }
}
