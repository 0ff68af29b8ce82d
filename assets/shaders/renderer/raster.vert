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

void main() {
    RenderIndices indices = instanceRenderIndices[rasterParams.renderIndex];
    RenderParams rp = getRenderParams(indices.instanceIndex);
    vec4 position = iPosition;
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
    // Without smooth shading (render flag 3 clear) the provoking vertex gives the colour.
    oFlatColor = color;
#endif
}
