#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Box-filter downsampling: each output texel is the mean of a ResolutionScale block of the source.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) writeonly uniform image2D gOutput;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 outputSize = imageSize(gOutput);
    if (p.x >= outputSize.x || p.y >= outputSize.y) {
        return;
    }
    ivec2 scale = max(cb.ResolutionScale, ivec2(1));
    vec4 sum = vec4(0.0);
    for (int j = 0; j < scale.y; j++) {
        for (int i = 0; i < scale.x; i++) {
            ivec2 s = clamp(p * scale + ivec2(i, j) + cb.Misalignment, ivec2(0), cb.Resolution - 1);
            sum += texelFetch(gInput, s, 0);
        }
    }
    imageStore(gOutput, p, sum / float(scale.x * scale.y));
}
