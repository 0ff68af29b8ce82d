#version 450
// Bicubic (Catmull-Rom) resampling of gInput to the output resolution; texel centres map onto
// texel centres, so equal resolutions copy the image unchanged.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) writeonly uniform image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 catmullRom(float t) {
    float t2 = t * t, t3 = t2 * t;
    return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.OutputResolution.x || p.y >= cb.OutputResolution.y) {
        return;
    }
    vec2 inSize = vec2(cb.InputResolution);
    vec2 source = (vec2(p) + 0.5) * inSize / vec2(cb.OutputResolution) - 0.5;
    vec2 base = floor(source);
    vec2 f = source - base;
    vec4 wx = catmullRom(f.x), wy = catmullRom(f.y);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            // The clamp-to-edge sampler repeats the border texels.
            vec2 uv = (base + vec2(i - 1, j - 1) + 0.5) / inSize;
            sum += textureLod(sampler2D(gInput, gSampler), uv, 0.0) * wx[i] * wy[j];
        }
    }
    imageStore(gOutput, ivec2(p), sum);
}
