#version 450
#extension GL_GOOGLE_include_directive : require
// The raster vertex stage: screen positions from the GPU vertex pass to clip space, with the
// primitive depth when the draw takes its depth from the primitive.
#include "raster_common.glsl"

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;

layout(location = 0) out vec2 oUV;
// The shade runs linearly across the screen, as the RDP steps it (only texture coordinates take the
// perspective divide): it goes out times w, which the pixel stage's 1 / w undoes. (Interpolating
// it without perspective loses it where the device clips a triangle in perspective.)
layout(location = 1) out vec4 oSmoothColor;
#ifndef NO_FLAT_COLOR
layout(location = 2) flat out vec4 oFlatColor;
#endif
// Raw RDP triangles: the N64 screen position and the triangle's record (~0 for other draws).
layout(location = 3) noperspective out vec2 oN64Position;
layout(location = 4) flat out uint oRawTriangle;
// Antialiased 3-D triangles: their corners' N64 screen positions (z of the second 1, else 0).
layout(location = 5) flat out vec4 oCorners01;
layout(location = 6) flat out vec3 oCorner2;

// The vertex pass's outputs by vertex number, for antialiased 3-D triangles.
layout(set = 0, binding = 28, std430) readonly buffer VertexScreenPositions {
    vec4 vertexScreenPositions[];
};
layout(set = 0, binding = 29, std430) readonly buffer VertexTexcoords {
    vec2 vertexTexcoords[];
};
layout(set = 0, binding = 30, std430) readonly buffer VertexColors {
    vec4 vertexColors[];
};

// The outward normal of the edge from `a` to `b` of a triangle whose third corner is `c`, and how
// far the edge moves out for a pixel each way: the square's reach along the normal.
vec3 widenedEdge(vec2 a, vec2 b, vec2 c) {
    vec2 e = b - a;
    vec2 n = normalize(vec2(e.y, -e.x));
    n = dot(n, c - a) > 0.0 ? -n : n;
    return vec3(n, dot(n, a) + abs(n.x) + abs(n.y) + 1.0 / 64.0);
}

// An attribute of the plane through three corners at barycentric `l`, the GPU interpolating it in
// perspective: a / w goes linearly, as 1 / w does.
vec4 planeAt(vec3 l, vec3 invW, vec4 a0, vec4 a1, vec4 a2) {
    return (a0 * (l.x * invW.x) + a1 * (l.y * invW.y) + a2 * (l.z * invW.z)) / dot(l, invW);
}

void main() {
    RenderIndices indices = instanceRenderIndices[rasterParams.renderIndex];
    RenderParams rp = getRenderParams(indices.instanceIndex);
    vec4 position = iPosition;
    // 3-D and raw triangles come as N64 screen pixels with depth and w (padding0 bit 0); rectangles
    // as unit quads. Pixels map to clip space over the framebuffer's N64 resolution. Raw triangles
    // with records (bit 1) find theirs at padding2 past their vertex's triangle.
    oRawTriangle = (rasterParams.padding0 & 2u) != 0u ? uint(gl_VertexIndex) / 3u + rasterParams.padding2 : ~0u;
    vec2 uv = iUV;
    vec4 smoothColor = iColor;
    oCorners01 = vec4(0.0);
    oCorner2 = vec3(0.0);
    // Antialiased, the RDP draws every pixel any of whose sub-samples the triangle covers: a 3-D
    // triangle (its corners copies of its own, three in a row from a multiple of three) is widened
    // by a pixel each way, every edge moved out by the square's reach, its corners where the moved
    // edges meet carrying the triangle's plane there; the pixel stage counts the sub-samples of
    // the corners' own triangle. Where the colour hangs on memory's coverage (colour on coverage,
    // bit 7, or a blender B of memory alpha), only where the pixel stage reads the target in order
    // and so keeps the coverage: else the edges two triangles share would be blended twice.
    uint cycle = cycleType(rp);
    bool memoryCoverage = (rp.omL & 0x80u) != 0u || ((rp.omL >> 18) & 3u) == 1u ||
                          (cycle == 1u && ((rp.omL >> 16) & 3u) == 1u);
    if ((rasterParams.padding0 & 4u) != 0u && (rp.omL & 8u) != 0u && cycle <= 1u &&
        (fbParams.targetRead != 0u || !memoryCoverage)) {
        uint first = uint(gl_VertexIndex) - uint(gl_VertexIndex) % 3u;
        vec4 s0 = vertexScreenPositions[first], s1 = vertexScreenPositions[first + 1u];
        vec4 s2 = vertexScreenPositions[first + 2u];
        oCorners01 = vec4(s0.xy, s1.xy);
        oCorner2 = vec3(s2.xy, 1.0);
        float area = (s1.x - s0.x) * (s2.y - s0.y) - (s2.x - s0.x) * (s1.y - s0.y);
        if (abs(area) > 1.0e-6 && s0.w > 0.0 && s1.w > 0.0 && s2.w > 0.0) {
            uint corner = uint(gl_VertexIndex) - first;
            vec2 here = corner == 0u ? s0.xy : (corner == 1u ? s1.xy : s2.xy);
            vec2 next = corner == 0u ? s1.xy : (corner == 1u ? s2.xy : s0.xy);
            vec2 last = corner == 0u ? s2.xy : (corner == 1u ? s0.xy : s1.xy);
            vec3 a = widenedEdge(here, next, last), b = widenedEdge(last, here, next);
            float det = a.x * b.y - a.y * b.x;
            vec2 moved = vec2(a.z * b.y - b.z * a.y, a.x * b.z - b.x * a.z) / det;
            // A sliver's corners would run far out: they go at most 16 pixels.
            vec2 away = moved - here;
            moved = here + away * min(1.0, 16.0 / max(length(away), 1.0e-6));
            vec3 l = vec3((s1.x - moved.x) * (s2.y - moved.y) - (s2.x - moved.x) * (s1.y - moved.y),
                          (s2.x - moved.x) * (s0.y - moved.y) - (s0.x - moved.x) * (s2.y - moved.y),
                          (s0.x - moved.x) * (s1.y - moved.y) - (s1.x - moved.x) * (s0.y - moved.y)) /
                     area;
            // A sliver's plane runs steeply across it: the widened corners keep to values a pixel
            // or so out of large triangles, and to the triangle's own range on slivers.
            l = clamp(l, vec3(-0.5), vec3(1.5));
            l /= l.x + l.y + l.z;
            vec3 invW = vec3(1.0 / s0.w, 1.0 / s1.w, 1.0 / s2.w);
            float w = 1.0 / dot(l, invW);
            if (w > 0.0) {
                uv = planeAt(l, invW, vec4(vertexTexcoords[first], 0.0, 0.0),
                             vec4(vertexTexcoords[first + 1u], 0.0, 0.0), vec4(vertexTexcoords[first + 2u], 0.0, 0.0))
                         .xy;
                smoothColor = planeAt(l, vec3(1.0), vertexColors[first], vertexColors[first + 1u], vertexColors[first + 2u]);
                position = vec4(moved, dot(l, vec3(s0.z, s1.z, s2.z)), w);
            }
        }
    }
    oN64Position = position.xy;
    if ((rasterParams.padding0 & 1u) != 0u) {
        vec2 ndc = vec2(position.x / max(fbParams.resolution.x, 1.0) * 2.0 - 1.0,
                        1.0 - position.y / max(fbParams.resolution.y, 1.0) * 2.0);
        position = vec4(ndc * position.w, position.z * position.w, position.w);
    }
    // Depth source: the primitive's depth (other mode L bit 2), its 15-bit z as the 18-bit z it is,
    // 31/32 into the step: the pipeline's compare of it against the z buffer's values (z over its
    // slope's sixteenths) is then exactly the RDP's in front.
    if ((rp.omL & 4u) != 0u) {
        float z = round(clamp(instanceRDPParams[indices.instanceIndex].primDepth.x, 0.0, 1.0) * 32767.0) * 8.0;
        position.z = (z + 31.0 / 32.0) / 262144.0 * position.w;
    }
    vec2 screen = position.xy * rasterParams.screenScale + rasterParams.screenOffset * position.w;
    screen.x += 2.0 * fbParams.horizontalMisalignment / max(fbParams.resolution.x, 1.0) * position.w;
    gl_Position = vec4(screen, position.z, position.w);
    oUV = uv;
    // Copy and fill modes do not shade.
    oSmoothColor = (cycleType(rp) >= 2u ? vec4(1.0) : smoothColor) * position.w;
#ifndef NO_FLAT_COLOR
    // Without smooth shading (SmoothShade clear) the provoking vertex gives the colour.
    oFlatColor = cycleType(rp) >= 2u ? vec4(1.0) : iColor;
#endif
}
