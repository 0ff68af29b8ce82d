#version 450
#extension GL_GOOGLE_include_directive : require
// Noise added to the frame after the game's draws. The first pass adds the positive half and the
// second, drawn with reverse subtraction, takes away the negative half; NEGATIVE is the single
// pass that only darkens.
#include "raster_common.glsl"

// The raster vertex stage's outputs; the noise reads only the position.
layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
layout(location = 2) flat in vec4 vertexFlatColor;
// Unread: declared so that every output of the raster vertex stage has its consumer.
layout(location = 3) noperspective in vec2 vertexN64Position;
layout(location = 4) flat in uint vertexRawTriangle;
layout(location = 5) flat in vec4 vertexCorners01;
layout(location = 6) flat in vec3 vertexCorner2;

layout(location = 0) out vec4 pixelColor;

void main() {
    float n = (pixelNoise(uvec2(gl_FragCoord.xy), frParams.frameCount + rasterParams.renderIndex) - 0.5) *
              frParams.ditherNoiseStrength / 255.0;
#if defined(NEGATIVE)
    float v = abs(n);
#elif defined(SECOND_PASS)
    float v = max(-n, 0.0);
#else
    float v = max(n, 0.0);
#endif
    pixelColor = vec4(v, v, v, 0.0);
}
