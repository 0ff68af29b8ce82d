#version 450
// Smooth normals: every vertex of the index range gets the normalised sum of the normals of the
// faces (index triples) that use a vertex at its world position, weighted by face area.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer SrcWorldPosBuffer { vec4 v[]; } srcWorldPos;
layout(set = 0, binding = 2, std430) readonly buffer SrcColBuffer { uint v[]; } srcCol;
layout(set = 0, binding = 3, std430) readonly buffer SrcFaceIndicesBuffer { uint v[]; } srcFaceIndices;
layout(set = 0, binding = 4, std430) writeonly buffer DstWorldNormBuffer { vec4 v[]; } dstWorldNorm;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= cb.indexCount) {
        return;
    }
    uint vertex = srcFaceIndices.v[cb.indexStart + i];
    vec3 position = srcWorldPos.v[vertex].xyz;
    vec3 sum = vec3(0.0);
    for (uint f = 0u; f + 2u < cb.indexCount; f += 3u) {
        vec3 a = srcWorldPos.v[srcFaceIndices.v[cb.indexStart + f]].xyz;
        vec3 b = srcWorldPos.v[srcFaceIndices.v[cb.indexStart + f + 1u]].xyz;
        vec3 c = srcWorldPos.v[srcFaceIndices.v[cb.indexStart + f + 2u]].xyz;
        if (a == position || b == position || c == position) {
            sum += cross(b - a, c - a);
        }
    }
    float len = length(sum);
    dstWorldNorm.v[vertex] = vec4(len > 0.0 ? sum / len : sum, 0.0);
}
