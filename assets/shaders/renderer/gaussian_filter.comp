#version 450
// 5 x 5 binomial Gaussian (weights 1 4 6 4 1 per axis) with clamped edges.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) writeonly uniform image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

const float Weights[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.TextureSize.x || p.y >= cb.TextureSize.y) {
        return;
    }
    vec2 centre = (vec2(p) + 0.5) * cb.TexelSize;
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 5; j++) {
        for (int i = 0; i < 5; i++) {
            vec2 uv = centre + vec2(i - 2, j - 2) * cb.TexelSize;
            sum += textureLod(sampler2D(gInput, gSampler), uv, 0.0) * (Weights[i] * Weights[j]);
        }
    }
    imageStore(gOutput, ivec2(p), sum / 256.0);
}
