#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Tests one vertex against the background depth: a hidden vertex collapses every face of its
// range onto itself, a visible one copies the faces through.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer ScreenPosBuffer { vec4 v[]; } screenPos;
layout(set = 0, binding = 2, std430) readonly buffer SrcFaceIndicesBuffer { uint v[]; } srcFaceIndices;
layout(set = 0, binding = 3, std430) writeonly buffer DstFaceIndicesBuffer { uint v[]; } dstFaceIndices;
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

void main() {
    vec4 v = screenPos.v[cb.vertexIndex];
    ivec2 texel = ivec2(v.xy * cb.resolutionScale);
    float d = texelFetch(gBackgroundDepth, texel, 0).r;
    if (d <= v.z) {
        for (uint i = 0u; i < cb.indexCount; i++) {
            dstFaceIndices.v[cb.dstIndexStart + i] = cb.vertexIndex;
        }
    } else {
        for (uint i = 0u; i < cb.indexCount; i++) {
            dstFaceIndices.v[cb.dstIndexStart + i] = srcFaceIndices.v[cb.srcIndexStart + i];
        }
    }
}
