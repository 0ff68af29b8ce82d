#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The RSP's vertex work on the GPU: transform, fog alpha, texture generation, lighting and the
// viewport. Matrices are stored row by row and used with row vectors (p x M).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

struct RSPViewport {
    float scale[3];
    float translate[3];
};
struct RSPFog {
    float mul;
    float offset;
};
struct RSPLight {
    float posDir[3];
    float col[3];
    float colc[3];
    uint kc;
    uint kl;
    uint kq;
};
struct RSPLookAt {
    float x[3];
    float y[3];
};

layout(set = 0, binding = 1) uniform textureBuffer srcPos;
layout(set = 0, binding = 2) uniform textureBuffer srcVel;
layout(set = 0, binding = 3) uniform textureBuffer srcTc;
layout(set = 0, binding = 4) uniform textureBuffer srcTcVel;
layout(set = 0, binding = 5) uniform utextureBuffer srcCol;
layout(set = 0, binding = 6) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 7) uniform utextureBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform utextureBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform utextureBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform utextureBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform utextureBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform utextureBuffer srcLookAtIndices;
layout(set = 0, binding = 13, std430) readonly buffer RSPViewportBuffer { RSPViewport v[]; } rspViewportVector;
layout(set = 0, binding = 14, std430) readonly buffer RSPFogBuffer { RSPFog v[]; } rspFogVector;
layout(set = 0, binding = 15, std430) readonly buffer RSPLightBuffer { RSPLight v[]; } rspLightVector;
layout(set = 0, binding = 16, std430) readonly buffer RSPLookAtBuffer { RSPLookAt v[]; } rspLookAtVector;
layout(set = 0, binding = 17, std430, row_major) readonly buffer ViewProjBuffer { mat4 m[]; } viewProjTransforms;
layout(set = 0, binding = 18, std430, row_major) readonly buffer WorldBuffer { mat4 m[]; } worldTransforms;
layout(set = 0, binding = 19, std430) writeonly buffer DstPosBuffer { vec4 v[]; } dstPos;
layout(set = 0, binding = 20, std430) writeonly buffer DstTcBuffer { vec2 v[]; } dstTc;
layout(set = 0, binding = 21, std430) writeonly buffer DstColBuffer { vec4 v[]; } dstCol;

const float Pi = 3.14159265358979;

vec3 safeNormalize(vec3 v) {
    float len = length(v);
    return len > 0.0 ? v / len : v;
}

vec3 read3(textureBuffer b, int k) {
    return vec3(texelFetch(b, 3 * k).r, texelFetch(b, 3 * k + 1).r, texelFetch(b, 3 * k + 2).r);
}

vec3 f3(float a[3]) {
    return vec3(a[0], a[1], a[2]);
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= cb.vertexCount) {
        return;
    }
    int k = int(cb.vertexStart + i);
    uint viewProjIndex = texelFetch(srcViewProjIndices, k).r;
    mat4 V = viewProjTransforms.m[viewProjIndex];
    mat4 W = worldTransforms.m[texelFetch(srcWorldIndices, k).r];
    // W x d for a direction in world space gives it in model space.
    mat3 Wd = mat3(W);
    vec3 n = vec3(texelFetch(srcNorm, 4 * k).r, texelFetch(srcNorm, 4 * k + 1).r, texelFetch(srcNorm, 4 * k + 2).r) / 127.0;
    vec3 modelPos = read3(srcPos, k);
    vec3 p = modelPos - read3(srcVel, k) * (1.0 - cb.curFrameWeight);
    vec4 c = vec4(p, 1.0) * (W * V);

    float alpha;
    uint f = texelFetch(srcFogIndices, k).r;
    if (f > 0u) {
        RSPFog fog = rspFogVector.v[f - 1u];
        alpha = clamp((max(c.z, 0.0) / c.w * fog.mul + fog.offset) / 255.0, 0.0, 1.0);
    } else {
        alpha = float(texelFetch(srcCol, 4 * k + 3).r) / 255.0;
    }

    vec2 t = vec2(texelFetch(srcTc, 2 * k).r, texelFetch(srcTc, 2 * k + 1).r);
    uint l = texelFetch(srcLookAtIndices, k).r;
    vec2 tc;
    if ((l & 1u) == 0u) {
        tc = t - vec2(texelFetch(srcTcVel, 2 * k).r, texelFetch(srcTcVel, 2 * k + 1).r) * (1.0 - cb.curFrameWeight);
    } else {
        RSPLookAt lookAt = rspLookAtVector.v[l >> 2];
        vec2 a = clamp(vec2(dot(n, safeNormalize(Wd * f3(lookAt.x))), dot(n, safeNormalize(Wd * f3(lookAt.y)))), -1.0, 1.0);
        vec2 g = (l & 2u) != 0u ? acos(-a) * 1024.0 / Pi : (a + 1.0) * 512.0;
        tc = t / 65536.0 * g;
    }

    vec3 rgb;
    uint c0 = texelFetch(srcLightIndices, k).r;
    uint count = texelFetch(srcLightCounts, k).r;
    if (count == 0u) {
        rgb = vec3(texelFetch(srcCol, 4 * k).r, texelFetch(srcCol, 4 * k + 1).r, texelFetch(srcCol, 4 * k + 2).r) / 255.0;
    } else {
        vec3 sum = f3(rspLightVector.v[c0 + count - 1u].col);
        for (uint r = c0; r + 1u < c0 + count; r++) {
            RSPLight light = rspLightVector.v[r];
            if (light.kc == 0u) {
                sum += f3(light.col) * max(dot(n, safeNormalize(Wd * f3(light.posDir))), 0.0);
            } else {
                vec3 q = (vec4(modelPos, 1.0) * W).xyz;
                vec3 delta = f3(light.posDir) - q;
                float d = sqrt(delta.x * delta.x + delta.y * delta.y + 2.0 * delta.z * delta.z);
                vec3 u = d > 0.0 ? delta / d : delta;
                float A = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) * d / 32768.0 + float(light.kq) * d * d / 524288.0);
                sum += f3(light.col) * (clamp(4.0 * dot(n, Wd * u), 0.0, 1.0) * mod(A, 1.000001));
            }
        }
        rgb = min(sum, vec3(1.0));
    }

    if (c.w == 0.0) {
        c.w = 0.000001;
    }
    RSPViewport viewport = rspViewportVector.v[viewProjIndex];
    vec3 screen = vec3(c.x / c.w, c.y / -c.w, c.z / c.w) * f3(viewport.scale) + f3(viewport.translate);
    uint out_ = cb.vertexStart + i;
    dstPos.v[out_] = vec4(screen, c.w);
    dstTc.v[out_] = tc;
    dstCol.v[out_] = vec4(rgb, alpha);
}
