#version 450
// Composes the ray-traced lighting buffers: diffuse albedo lit by direct and indirect light,
// plus reflection and refraction, with the transparent layer blended over the result.
layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

vec4 fetch(texture2D t) {
    return textureLod(sampler2D(t, gSampler), TEXCOORD0, 0.0);
}

void main() {
    vec4 diffuse = fetch(gDiffuse);
    vec3 color = diffuse.rgb * (fetch(gDirectLight).rgb + fetch(gIndirectLight).rgb);
    color += fetch(gReflection).rgb + fetch(gRefraction).rgb;
    vec4 transparent = fetch(gTransparent);
    outColor = vec4(mix(color, transparent.rgb, transparent.a), diffuse.a);
}
