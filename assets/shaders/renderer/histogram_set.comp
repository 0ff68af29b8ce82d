#version 450
// Sets the adapted luminance to one value (after a cut, so the exposure does not fade in).
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform HistogramSetCB {
    float luminanceValue;
} cb;

layout(set = 0, binding = 1) writeonly uniform image2D LuminanceOutput;

void main() {
    imageStore(LuminanceOutput, ivec2(0), vec4(cb.luminanceValue));
}
