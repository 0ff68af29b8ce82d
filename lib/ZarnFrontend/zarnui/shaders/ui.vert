#version 450
// The UI's vertex shader: the toolkit's pixel positions through the frame's transform. Vulkan's
// clip space points y down, so y is negated to place the picture as the projection expects.
layout(push_constant) uniform Input {
    mat4 transform;
    vec2 translation;
} gInput;

layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    gl_Position = gInput.transform * vec4(inPosition + gInput.translation, 0.0, 1.0);
    gl_Position.y = -gl_Position.y;
    outColor = inColor;
    outTexCoord = inTexCoord;
}
