#version 450
#extension GL_GOOGLE_include_directive : require
// Motion blur along the flow vectors, then exposure against the average luminance and a linear
// tone map between tonemapBlack and tonemapWhite.
#include "raytracing_params.glsl"

layout(set = 0, binding = 0, std140) uniform RtParamsBuffer {
    RaytracingParams RtParams;
};
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 flow = textureLod(sampler2D(gFlow, gSampler), TEXCOORD0, 0.0).xy * RtParams.motionBlurStrength;
    uint samples = clamp(RtParams.motionBlurSamples, 1u, 32u);
    vec3 color = vec3(0.0);
    for (uint i = 0u; i < samples; i++) {
        float t = samples > 1u ? float(i) / float(samples - 1u) - 0.5 : 0.0;
        color += textureLod(sampler2D(gInput, gSampler), TEXCOORD0 + flow * t, 0.0).rgb;
    }
    color /= float(samples);
    float average = max(textureLod(sampler2D(gLumaAvg, gSampler), vec2(0.5), 0.0).r, 0.0001);
    color *= RtParams.tonemapExposure / average;
    float range = max(RtParams.tonemapWhite - RtParams.tonemapBlack, 0.0001);
    outColor = vec4(clamp((color - RtParams.tonemapBlack) / range, 0.0, 1.0), 1.0);
}
