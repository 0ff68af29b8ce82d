#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Reads a colour target's RGBA16 pixel as an N64 depth word and writes it as depth.
#include "n64.glsl"
layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} cb;

#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

// Unread: declared so the full-screen vertex output has its consumer.
layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main() {
#ifdef SAMPLES
    vec4 c = texelFetch(gInput, ivec2(gl_FragCoord.xy), gl_SampleID % SAMPLES);
#else
    vec4 c = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0);
#endif
    uvec3 k = uvec3(roundEven(clamp(c.rgb * 255.0, 0.0, 255.0))) >> 3;
    uint w = (k.r << 11) | (k.g << 6) | (k.b << 1) | coverageBit(c.a, cb.usesHDR != 0u);
    gl_FragDepth = depth16ToFloat(w);
    outColor = vec4(0.0);
}
