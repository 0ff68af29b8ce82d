#version 450
// One triangle of three vertices that covers the target; TEXCOORD0 (0, 0) is the top-left corner.
layout(location = 0) out vec2 TEXCOORD0;

void main() {
    float u = gl_VertexIndex == 2 ? 2.0 : 0.0;
    float v = gl_VertexIndex == 1 ? 2.0 : 0.0;
    TEXCOORD0 = vec2(u, v);
    // Vulkan's clip space has y pointing down.
    gl_Position = vec4(2.0 * u - 1.0, 2.0 * v - 1.0, 1.0, 1.0);
}
