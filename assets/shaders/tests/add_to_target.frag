#version 450
// Adds the pushed colour to what the target holds where it draws.
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput target;
layout(push_constant) uniform Color {
    vec4 color;
} pc;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = subpassLoad(target) + pc.color;
}
