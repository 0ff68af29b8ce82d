#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The shader resolve: the mean of every sample of one texel of a multisampled texture.
layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} cb;

layout(set = 0, binding = 1) uniform texture2DMS gInput;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main() {
    ivec2 p = ivec2(TEXCOORD0 * cb.uvScale + cb.uvScroll);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < SAMPLES; i++) {
        sum += texelFetch(gInput, p, i);
    }
    outColor = sum / float(SAMPLES);
}
