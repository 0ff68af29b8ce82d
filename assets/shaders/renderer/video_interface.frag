#version 450
// VI scan-out: the VI image sits in the top-left texels of its texture; outside it is black.
// PIXEL snaps the position to texel centres so only pixels straddling a texel edge blend.
layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main() {
#ifdef PIXEL
    vec2 p = TEXCOORD0 * cb.videoResolution;
    vec2 f = floor(p + 0.5);
    vec2 w = fwidth(p);
    vec2 s = clamp((p - f) / w + f, f - 0.5, f + 0.5) / cb.textureResolution;
#else
    vec2 s = TEXCOORD0 * cb.videoResolution / cb.textureResolution;
#endif
    vec2 e = cb.videoResolution / cb.textureResolution;
    vec2 halfTexel = 0.5 / cb.textureResolution;
    vec4 c = textureLod(sampler2D(gInput, gSampler), clamp(s, halfTexel, e - halfTexel), 0.0);
    c = pow(c, vec4(cb.gamma));
    float inside = max(1.0 - step(e.x, s.x) - step(e.y, s.y), 0.0);
    outColor = vec4(c.rgb * inside, 1.0);
}
