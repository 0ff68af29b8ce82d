#version 450
// A layer blended into the one under it: the layer's premultiplied pixel at the same place,
// scaled by the shape's alpha (its coverage and the group's opacity).
layout(set = 0, binding = 1) uniform sampler gSampler;
layout(set = 1, binding = 2) uniform texture2D gTexture;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texelFetch(sampler2D(gTexture, gSampler), ivec2(gl_FragCoord.xy), 0) * inColor.a;
}
