#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Applies the display list's vertex modifications to processed screen positions.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} cb;

layout(set = 0, binding = 1) uniform utextureBuffer srcModifyPos;
layout(set = 0, binding = 2, std430) buffer ScreenPosBuffer { vec4 v[]; } screenPos;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= cb.modifyCount) {
        return;
    }
    uint w0 = texelFetch(srcModifyPos, int(2u * i)).r;
    uint w1 = texelFetch(srcModifyPos, int(2u * i + 1u)).r;
    uint v = w0 >> 1;
    if ((w0 & 1u) != 0u) {
        screenPos.v[v].z = float(w1) / 65536.0;
    } else {
        screenPos.v[v].x = float(int(w1) >> 16) / 4.0;
        screenPos.v[v].y = float(int(w1 << 16) >> 16) / 4.0;
    }
}
