#version 450
#extension GL_GOOGLE_include_directive : require
// The raster vertex stage: screen positions from the GPU vertex pass to clip space, with the
// primitive depth when the draw takes its depth from the primitive.
#include "raster_common.glsl"

layout(location = 0) in vec4 iPosition;
layout(location = 1) in vec2 iUV;
layout(location = 2) in vec4 iColor;

layout(location = 0) out vec2 oUV;
layout(location = 1) out vec4 oSmoothColor;
#ifndef NO_FLAT_COLOR
layout(location = 2) flat out vec4 oFlatColor;
#endif
// Raw RDP triangles: the N64 screen position and the triangle's record (~0 for other draws).
layout(location = 3) noperspective out vec2 oN64Position;
layout(location = 4) flat out uint oRawTriangle;

void main() {
    RenderIndices indices = instanceRenderIndices[rasterParams.renderIndex];
    RenderParams rp = getRenderParams(indices.instanceIndex);
    vec4 position = iPosition;
    // 3-D and raw triangles come as N64 screen pixels with depth and w (padding0 bit 0); rectangles
    // as unit quads. Pixels map to clip space over the framebuffer's N64 resolution. Raw triangles
    // with records (bit 1) find theirs at padding2 past their vertex's triangle.
    oN64Position = position.xy;
    oRawTriangle = (rasterParams.padding0 & 2u) != 0u ? uint(gl_VertexIndex) / 3u + rasterParams.padding2 : ~0u;
    if ((rasterParams.padding0 & 1u) != 0u) {
        vec2 ndc = vec2(position.x / max(fbParams.resolution.x, 1.0) * 2.0 - 1.0,
                        1.0 - position.y / max(fbParams.resolution.y, 1.0) * 2.0);
        position = vec4(ndc * position.w, position.z * position.w, position.w);
    }
    // Depth source: the primitive's depth (other mode L bit 2).
    if ((rp.omL & 4u) != 0u) {
        position.z = instanceRDPParams[indices.instanceIndex].primDepth.x * position.w;
    }
    vec2 screen = position.xy * rasterParams.screenScale + rasterParams.screenOffset * position.w;
    screen.x += 2.0 * fbParams.horizontalMisalignment / max(fbParams.resolution.x, 1.0) * position.w;
    gl_Position = vec4(screen, position.z, position.w);
    oUV = iUV;
    // Copy and fill modes do not shade.
    vec4 color = cycleType(rp) >= 2u ? vec4(1.0) : iColor;
    oSmoothColor = color;
#ifndef NO_FLAT_COLOR
    // Without smooth shading (SmoothShade clear) the provoking vertex gives the colour.
    oFlatColor = color;
#endif
}
