#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Model to world space for the ray-traced path: position (interpolated by curFrameWeight),
// normal through the inverse-transposed world matrix, and the velocity against the previous
// frame's world matrix and position.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 4) uniform utextureBuffer srcIndices;
layout(set = 0, binding = 5, std430, row_major) readonly buffer WorldMatsBuffer { mat4 m[]; } worldMats;
layout(set = 0, binding = 6, std430, row_major) readonly buffer InvTWorldMatsBuffer { mat4 m[]; } invTWorldMats;
layout(set = 0, binding = 7, std430, row_major) readonly buffer PrevWorldMatsBuffer { mat4 m[]; } prevWorldMats;
layout(set = 0, binding = 8, std430) writeonly buffer DstPosBuffer { vec4 v[]; } dstPos;
layout(set = 0, binding = 9, std430) writeonly buffer DstNormBuffer { vec4 v[]; } dstNorm;
layout(set = 0, binding = 10, std430) writeonly buffer DstVelBuffer { vec4 v[]; } dstVel;

vec3 read3(textureBuffer b, int k) {
    return vec3(texelFetch(b, 3 * k).r, texelFetch(b, 3 * k + 1).r, texelFetch(b, 3 * k + 2).r);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= cb.vertexCount) {
        return;
    }
    int k = int(cb.vertexStart + i);
    uint m = texelFetch(srcIndices, k).r;
    vec3 pos = read3(srcPos, k);
    vec3 vel = read3(srcVel, k);
    vec4 current = vec4(pos - vel * (1.0 - cb.curFrameWeight), 1.0) * worldMats.m[m];
    vec4 previous = vec4(pos - vel * (1.0 - cb.prevFrameWeight), 1.0) * prevWorldMats.m[m];
    vec3 n = vec3(texelFetch(srcNorm, 4 * k).r, texelFetch(srcNorm, 4 * k + 1).r, texelFetch(srcNorm, 4 * k + 2).r) / 127.0;
    vec3 worldNormal = (vec4(n, 0.0) * invTWorldMats.m[m]).xyz;
    float len = length(worldNormal);
    dstPos.v[k] = current;
    // A vertex without a normal keeps (0, 0, 0, 1): the fourth component marks a written normal.
    dstNorm.v[k] = (n == vec3(0.0) || len == 0.0) ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(worldNormal / len, 1.0);
    dstVel.v[k] = vec4(current.xyz - previous.xyz, 0.0);
}
