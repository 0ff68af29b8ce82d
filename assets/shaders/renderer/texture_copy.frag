#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies a texture region with a scroll and scale, texel for texel (no filtering).
layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = texelFetch(gInput, ivec2(TEXCOORD0 * cb.uvScale + cb.uvScroll), 0);
}
