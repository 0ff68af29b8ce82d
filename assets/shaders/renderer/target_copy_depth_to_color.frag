#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// Writes a depth target's values into a colour target as N64 depth words read as RGBA16 pixels.
#include "n64.glsl"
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
    float depth = texelFetch(gInput, ivec2(gl_FragCoord.xy), gl_SampleID % SAMPLES).r;
#else
    float depth = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0).r;
#endif
    outColor = rgba16ToFloat4(floatToDepth16(depth));
}
