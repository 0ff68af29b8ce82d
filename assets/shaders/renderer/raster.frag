#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The raster pixel stage: the RDP's texture sampling, two-cycle colour combiner, alpha compare,
// coverage and the non-memory half of the blender. The memory half is the pipeline's dual-source
// blend: the first output is the colour, the second output's alpha its weight.
#define PIXEL_STAGE
#include "raster_common.glsl"

struct RDPTile {
    int fmt;
    int siz;
    int stride;
    int address;
    int palette;
    int masks;
    int maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    int cms;
    int cmt;
    uint nativeSampler;
};

// Scalars and arrays only, so that the std430 stride is the record's 52 bytes.
struct GPUTile {
    float ulScale[2];
    float tcScale[2];
    uint texelShift[2];
    uint texelMask[2];
    uint textureIndex;
    float textureDimensions[3];
    uint flags;
};

layout(set = 0, binding = 3, std430) readonly buffer RDPTilesBuffer {
    RDPTile RDPTiles[];
};
layout(set = 0, binding = 4, std430) readonly buffer GPUTilesBuffer {
    GPUTile GPUTiles[];
};

layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;

layout(set = 1, binding = 0) uniform texture2D gTextures[8192];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[8192];
#ifdef MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
#ifndef NO_FLAT_COLOR
layout(location = 2) flat in vec4 vertexFlatColor;
#endif

layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;

// One of the eighteen samplers: linear or nearest, then S and T modes (0 wrap, 1 mirror, 2 clamp).
vec4 sampleTexture(uint samplerIndex, uint textureIndex, vec2 uv) {
    vec4 c = vec4(0.0);
    switch (samplerIndex) {
    case 0u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestWrapWrapSampler), uv, 0.0); break;
    case 1u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestWrapMirrorSampler), uv, 0.0); break;
    case 2u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestWrapClampSampler), uv, 0.0); break;
    case 3u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestMirrorWrapSampler), uv, 0.0); break;
    case 4u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestMirrorMirrorSampler), uv, 0.0); break;
    case 5u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestMirrorClampSampler), uv, 0.0); break;
    case 6u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestClampWrapSampler), uv, 0.0); break;
    case 7u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestClampMirrorSampler), uv, 0.0); break;
    case 8u: c = textureLod(sampler2D(gTextures[textureIndex], gNearestClampClampSampler), uv, 0.0); break;
    case 9u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapWrapSampler), uv, 0.0); break;
    case 10u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapMirrorSampler), uv, 0.0); break;
    case 11u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapClampSampler), uv, 0.0); break;
    case 12u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorWrapSampler), uv, 0.0); break;
    case 13u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorMirrorSampler), uv, 0.0); break;
    case 14u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorClampSampler), uv, 0.0); break;
    case 15u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampWrapSampler), uv, 0.0); break;
    case 16u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampMirrorSampler), uv, 0.0); break;
    default: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampClampSampler), uv, 0.0); break;
    }
    return c;
}

uint addressMode(uint bits) {
    // Bit 0 mirror, bit 1 clamp; clamp wins.
    return (bits & 2u) != 0u ? 2u : (bits & 1u);
}

// An RGBA16 texel straight from TMEM (render flag 8: the tile's texels are not decoded), at the
// tile coordinate `st` (texels, past the tile's corner).
vec4 rawTexel(uint tileIndex, uint textureIndex, vec2 st) {
    RDPTile tile = RDPTiles[tileIndex];
    uvec2 p = uvec2(max(floor(st), vec2(0.0)));
    uint address = uint(tile.address) + p.y * uint(tile.stride) + p.x * 2u;
    uint hi = texelFetch(gTMEM[textureIndex], int(address & 4095u), 0).r & 0xFFu;
    uint lo = texelFetch(gTMEM[textureIndex], int((address + 1u) & 4095u), 0).r & 0xFFu;
    uint w = (hi << 8) | lo;
    return vec4(float((w >> 11) & 31u) / 31.0, float((w >> 6) & 31u) / 31.0, float((w >> 1) & 31u) / 31.0,
                float(w & 1u));
}

// The RDP's three-point filter at texel position `p` (texel k spans k to k + 1): the triangle of
// the three texels nearest the sample, weighted by the sample's 5-bit fractions, through a nearest
// sampler so that the tile's wrap, mirror and clamp hold for every texel. The average filter
// (`midTexel`) takes the four texels' mean where both fractions are exactly one half.
vec4 threePoint(uint samplerIndex, uint textureIndex, vec2 position, vec2 size, bool midTexel) {
    vec2 p = round(position * 32.0) / 32.0;
    vec2 i = floor(p);
    vec2 f = p - i;
    vec4 t10 = sampleTexture(samplerIndex, textureIndex, (i + vec2(1.5, 0.5)) / size);
    vec4 t01 = sampleTexture(samplerIndex, textureIndex, (i + vec2(0.5, 1.5)) / size);
    vec4 c;
    if (midTexel && f == vec2(0.5)) {
        vec4 t00 = sampleTexture(samplerIndex, textureIndex, (i + vec2(0.5)) / size);
        vec4 t11 = sampleTexture(samplerIndex, textureIndex, (i + vec2(1.5)) / size);
        c = (t00 + t10 + t01 + t11) * 0.25;
    } else if (f.x + f.y < 1.0) {
        vec4 t00 = sampleTexture(samplerIndex, textureIndex, (i + vec2(0.5)) / size);
        c = t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
    } else {
        vec4 t11 = sampleTexture(samplerIndex, textureIndex, (i + vec2(1.5)) / size);
        c = t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
    }
    return c;
}

// The RDP's texture coordinate of a sample, in N64 texels: S and T in its 10.5 fixed point,
// truncated to its steps (a 64th of a step keeps a coordinate that lands on a step from falling
// into the one before), then shifted by the tile's shifts, a right shift dropping the bits below
// the step. A texture of another scale (a replacement, a tile copy at the resolution scale) is
// stepped in 32nds of its own texels; a record left unresolved (scale 0) in the RDP's.
vec2 shiftedCoordinate(vec2 uv, RDPTile tile, vec2 tcScale) {
    vec2 steps = 32.0 * mix(tcScale, vec2(1.0), equal(tcScale, vec2(0.0)));
    vec2 fixedPoint = floor(uv * steps + vec2(1.0 / 64.0));
    return floor(fixedPoint * vec2(tile.shifts, tile.shiftt)) / steps;
}

vec4 sampleTile(RenderParams rp, RenderIndices indices, uint tile) {
    vec4 c = vec4(0.0);
    if (indices.rdpTileCount > 0u) {
        uint tileIndex = indices.rdpTileIndex + min(tile, indices.rdpTileCount - 1u);
        GPUTile gpuTile = GPUTiles[tileIndex];
        RDPTile rdpTile = RDPTiles[tileIndex];
        uint modes = tile == 0u ? (rp.flags >> 9) : (rp.flags >> 13);
        uint samplerIndex = addressMode(modes & 3u) * 3u + addressMode((modes >> 2) & 3u);
        if ((rp.flags & 0x10u) != 0u) {
            samplerIndex += 9u;
        }
        // The draws are placed half a pixel off, so the coordinate at a fragment centre is the
        // RDP's at the pixel's corner: texel k covers k to k + 1, in N64 texels before the
        // texture's own scale.
        vec2 tcScale = vec2(gpuTile.tcScale[0], gpuTile.tcScale[1]);
        vec2 st = shiftedCoordinate(vertexUV, rdpTile, tcScale);
        // The tile's corner is in 10.2 texels.
        vec2 corner = vec2(rdpTile.uls, rdpTile.ult) * 0.25;
        if ((rp.flags & 0x100u) != 0u) {
            c = rawTexel(tileIndex, gpuTile.textureIndex, st * tcScale - corner);
        } else {
            vec2 size = max(vec2(gpuTile.textureDimensions[0], gpuTile.textureDimensions[1]), vec2(1.0));
            vec2 ul = corner * vec2(gpuTile.ulScale[0], gpuTile.ulScale[1]);
            // A bilinear tile (texture filter bit 13) takes the RDP's three-point filter, or the
            // GPU's linear one with render flag 4; copy mode never filters.
            bool filtered = (rp.omH & 0x2000u) != 0u && cycleType(rp) <= 1u;
            if ((rp.flags & 0x10u) != 0u) {
                // The linear sampler weighs around texel centres.
                c = sampleTexture(samplerIndex, gpuTile.textureIndex, ((st + vec2(0.5)) * tcScale - ul) / size);
            } else if (filtered) {
                c = threePoint(samplerIndex, gpuTile.textureIndex, (st + vec2(0.5)) * tcScale - ul - vec2(0.5), size,
                               (rp.omH & 0x1000u) != 0u);
            } else {
                // The centre of the texel under the sample (a 128th of a texel keeps a coordinate on
                // a texel's edge in that texel where a scale that is no power of two rounds).
                vec2 texel = floor(st * tcScale - ul + vec2(1.0 / 128.0));
                c = sampleTexture(samplerIndex, gpuTile.textureIndex, (texel + vec2(0.5)) / size);
            }
        }
    }
    return c;
}

struct CombinerInputs {
    vec4 combined;
    vec4 texel0;
    vec4 texel1;
    vec4 prim;
    vec4 shade;
    vec4 env;
    vec4 keyCenter;
    vec4 keyScale;
    float noise;
    float lodFraction;
    float primLodFraction;
    float k4;
    float k5;
};

// The combiner's sources in one numbering: 0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade,
// 5 environment, 6 one, 7 noise, 8 zero, 9 key centre, 10 key scale, 11-16 the alphas of 0-5,
// 17 LOD fraction, 18 primitive LOD fraction, 19 K4, 20 K5.
vec4 source(CombinerInputs ci, uint s) {
    vec4 v = vec4(0.0);
    switch (s) {
    case 0u: v = ci.combined; break;
    case 1u: v = ci.texel0; break;
    case 2u: v = ci.texel1; break;
    case 3u: v = ci.prim; break;
    case 4u: v = ci.shade; break;
    case 5u: v = ci.env; break;
    case 6u: v = vec4(1.0); break;
    case 7u: v = vec4(ci.noise); break;
    case 9u: v = ci.keyCenter; break;
    case 10u: v = ci.keyScale; break;
    case 11u: v = vec4(ci.combined.a); break;
    case 12u: v = vec4(ci.texel0.a); break;
    case 13u: v = vec4(ci.texel1.a); break;
    case 14u: v = vec4(ci.prim.a); break;
    case 15u: v = vec4(ci.shade.a); break;
    case 16u: v = vec4(ci.env.a); break;
    case 17u: v = vec4(ci.lodFraction); break;
    case 18u: v = vec4(ci.primLodFraction); break;
    case 19u: v = vec4(ci.k4); break;
    case 20u: v = vec4(ci.k5); break;
    default: break;
    }
    return v;
}

uint rgbA(uint s) { return s <= 7u ? s : 8u; }
uint rgbB(uint s) { return s <= 5u ? s : (s == 6u ? 9u : (s == 7u ? 19u : 8u)); }
uint rgbC(uint s) {
    uint r = 8u;
    if (s <= 5u) {
        r = s;
    } else if (s == 6u) {
        r = 10u;
    } else if (s <= 12u) {
        r = s + 4u;
    } else if (s == 13u) {
        r = 17u;
    } else if (s == 14u) {
        r = 18u;
    } else if (s == 15u) {
        r = 20u;
    }
    return r;
}
uint rgbD(uint s) { return s <= 6u ? s : 8u; }
uint alphaABD(uint s) { return s <= 6u ? s : 8u; }
uint alphaC(uint s) { return s == 0u ? 17u : (s <= 5u ? s : (s == 6u ? 18u : 8u)); }

// One combiner cycle, (A - B) * C + D for colour and alpha, with the selectors of cycle `c`.
vec4 combine(RenderParams rp, CombinerInputs ci, uint c) {
    uint a, b, cc, d, aa, ab, ac, ad;
    if (c == 0u) {
        a = (rp.ccH >> 20) & 15u;
        cc = (rp.ccH >> 15) & 31u;
        aa = (rp.ccH >> 12) & 7u;
        ac = (rp.ccH >> 9) & 7u;
        b = (rp.ccL >> 28) & 15u;
        d = (rp.ccL >> 15) & 7u;
        ab = (rp.ccL >> 12) & 7u;
        ad = (rp.ccL >> 9) & 7u;
    } else {
        a = (rp.ccH >> 5) & 15u;
        cc = rp.ccH & 31u;
        b = (rp.ccL >> 24) & 15u;
        aa = (rp.ccL >> 21) & 7u;
        ac = (rp.ccL >> 18) & 7u;
        d = (rp.ccL >> 6) & 7u;
        ab = (rp.ccL >> 3) & 7u;
        ad = rp.ccL & 7u;
    }
    vec3 rgb = (source(ci, rgbA(a)).rgb - source(ci, rgbB(b)).rgb) * source(ci, rgbC(cc)).rgb + source(ci, rgbD(d)).rgb;
    float alpha = (source(ci, alphaABD(aa)).a - source(ci, alphaABD(ab)).a) * source(ci, alphaC(ac)).a +
                  source(ci, alphaABD(ad)).a;
    return clamp(vec4(rgb, alpha), 0.0, 1.0);
}

// Blender colour inputs P and M: 0 the pixel, 1 memory, 2 blend colour, 3 fog colour.
vec3 blendColorInput(uint s, vec3 pixel, RDPParams rdp) {
    vec3 v = pixel;
    if (s == 2u) {
        v = rdp.blendColor.rgb;
    } else if (s == 3u) {
        v = rdp.fogColor.rgb;
    }
    return v;
}

// Blender A: 0 pixel alpha, 1 fog alpha, 2 shade alpha, 3 zero.
float blendAlphaInput(uint s, float pixelAlpha, float shadeAlpha, RDPParams rdp) {
    float v = 0.0;
    if (s == 0u) {
        v = pixelAlpha;
    } else if (s == 1u) {
        v = rdp.fogColor.a;
    } else if (s == 2u) {
        v = shadeAlpha;
    }
    return v;
}

// Blender B: 0 one minus A, 1 memory alpha (full), 2 one, 3 zero.
float blendAlphaB(uint s, float a) {
    return s == 0u ? 1.0 - a : (s == 3u ? 0.0 : 1.0);
}

struct BlendResult {
    vec3 color;
    float weight;
};

// One blender cycle. Without memory it is (P * A + M * B) / (A + B); reading memory it leaves the
// memory term to the pipeline and returns the other term with its weight.
BlendResult blendCycle(uint p, uint a, uint m, uint b, vec3 pixel, float pixelA, float shadeA, RDPParams rdp) {
    float fa = blendAlphaInput(a, pixelA, shadeA, rdp);
    float fb = blendAlphaB(b, fa);
    vec3 pc = blendColorInput(p, pixel, rdp);
    vec3 mc = blendColorInput(m, pixel, rdp);
    BlendResult r;
    if (p == 1u && m != 1u) {
        r.color = mc;
        r.weight = fb;
    } else if (m == 1u && p != 1u) {
        r.color = pc;
        r.weight = fa;
    } else if (p == 1u) {
        r.color = pixel;
        r.weight = 0.0;
    } else {
        float sum = fa + fb;
        r.color = sum > 0.0 ? (pc * fa + mc * fb) / sum : pc;
        r.weight = 1.0;
    }
    return r;
}

// Whether the pipeline blends with memory: the same test the specialised pipelines' blend state
// is derived from, so that the uber pipelines (which always blend) give weight 1 where they do not.
bool blenderReadsMemory(RenderParams rp) {
    uint cycle = cycleType(rp);
    bool forceBlend = (rp.omL & 0x4000u) != 0u;
    uint p0 = (rp.omL >> 30) & 3u;
    uint a0 = (rp.omL >> 26) & 3u;
    uint m0 = (rp.omL >> 22) & 3u;
    uint b0 = (rp.omL >> 18) & 3u;
    uint p1 = (rp.omL >> 28) & 3u;
    uint a1 = (rp.omL >> 24) & 3u;
    uint m1 = (rp.omL >> 20) & 3u;
    uint b1 = (rp.omL >> 16) & 3u;
    bool reads = false;
    if (cycle == 1u) {
        reads = forceBlend ? ((p1 == 1u && a1 != 3u) || (m1 == 1u && b1 != 3u)) : p1 == 1u;
    }
    if (!reads && cycle <= 1u) {
        if (cycle == 0u && !forceBlend) {
            reads = p0 == 1u;
        } else {
            reads = (p0 == 1u && a0 != 3u) || (m0 == 1u && b0 != 3u);
        }
    }
    return reads;
}

void main() {
    RenderIndices indices = instanceRenderIndices[rasterParams.renderIndex];
    RenderParams rp = getRenderParams(indices.instanceIndex);
    RDPParams rdp = instanceRDPParams[indices.instanceIndex];
#ifdef NO_FLAT_COLOR
    vec4 flatColor = vertexSmoothColor;
#else
    vec4 flatColor = vertexFlatColor;
#endif
    uint cycle = cycleType(rp);
    // A field scissor keeps only the N64 lines of one parity (push constant bit 1 on, bit 0 odd).
    if ((rasterParams.padding1 & 2u) != 0u) {
        uint line = uint(floor(gl_FragCoord.y / max(fbParams.resolutionScale.y, 1.0e-3)));
        if ((line & 1u) != (rasterParams.padding1 & 1u)) {
            discard;
        }
    }

    CombinerInputs ci;
    ci.texel0 = (rp.flags & 0x20000u) != 0u || cycle == 2u ? sampleTile(rp, indices, 0u) : vec4(0.0);
    ci.texel1 = (rp.flags & 0x40000u) != 0u ? sampleTile(rp, indices, 1u) : ci.texel0;
    ci.prim = rdp.primColor;
    ci.shade = (rp.flags & 8u) != 0u ? vertexSmoothColor : flatColor;
    ci.env = rdp.envColor;
    ci.keyCenter = vec4(rdp.keyCenter[0], rdp.keyCenter[1], rdp.keyCenter[2], 0.0);
    ci.keyScale = vec4(rdp.keyScale[0], rdp.keyScale[1], rdp.keyScale[2], 0.0);
    ci.noise = pixelNoise(uvec2(gl_FragCoord.xy), frParams.frameCount);
    ci.lodFraction = 0.0;
    ci.primLodFraction = rdp.primLOD.x;
    ci.k4 = float(rdp.convertK[4]) / 255.0;
    ci.k5 = float(rdp.convertK[5]) / 255.0;
    ci.combined = vec4(0.0);

    vec4 color;
    if (cycle == 2u) {
        // Copy mode: the texel as it is.
        color = ci.texel0;
    } else if (cycle == 3u) {
        color = rdp.primColor;
    } else if (cycle == 1u) {
        ci.combined = combine(rp, ci, 0u);
        color = combine(rp, ci, 1u);
    } else {
        // One cycle runs the second cycle's selectors.
        color = combine(rp, ci, 1u);
    }

    // Coverage: full inside the triangle, times alpha in eighths (bit 12), then taken as the
    // blender's alpha (bit 13). Texture-edge modes set both: a clear texel leaves no coverage.
    float coverage = 1.0;
    if ((rp.omL & 0x1000u) != 0u && cycle <= 1u) {
        coverage = floor(coverage * color.a * 8.0) / 8.0;
    }
    float alpha = (rp.omL & 0x2000u) != 0u ? coverage : color.a;

    // Alpha compare: 1 against the blend colour's alpha, 3 against noise; copy mode drops zero alpha.
    uint alphaCompare = rp.omL & 3u;
    bool keep = coverage > 0.0;
    if (cycle == 2u) {
        keep = alphaCompare == 0u || alpha > 0.0;
    } else if (alphaCompare == 1u) {
        keep = keep && alpha >= rdp.blendColor.a;
    } else if (alphaCompare == 3u) {
        keep = keep && alpha >= ci.noise;
    }

    // Decal depth (mode 3) draws only where the background depth is nearly equal.
    if (((rp.omL >> 10) & 3u) == 3u && (rp.omL & 0x10u) != 0u) {
        ivec2 p = ivec2(gl_FragCoord.xy);
#ifdef MULTISAMPLED
        float background = texelFetch(gBackgroundDepth, p, 0).r;
#else
        float background = texelFetch(gBackgroundDepth, p, 0).r;
#endif
        keep = keep && abs(background - gl_FragCoord.z) <= (1.0 / 1024.0);
    }

    vec3 result = color.rgb;
    float weight = 1.0;
    if (cycle <= 1u) {
        uint p0 = (rp.omL >> 30) & 3u;
        uint a0 = (rp.omL >> 26) & 3u;
        uint m0 = (rp.omL >> 22) & 3u;
        uint b0 = (rp.omL >> 18) & 3u;
        BlendResult r = blendCycle(p0, a0, m0, b0, color.rgb, alpha, ci.shade.a, rdp);
        if (cycle == 1u && r.weight >= 1.0 && p0 != 1u && m0 != 1u) {
            uint p1 = (rp.omL >> 28) & 3u;
            uint a1 = (rp.omL >> 24) & 3u;
            uint m1 = (rp.omL >> 20) & 3u;
            uint b1 = (rp.omL >> 16) & 3u;
            r = blendCycle(p1, a1, m1, b1, r.color, alpha, ci.shade.a, rdp);
        }
        result = r.color;
        weight = blenderReadsMemory(rp) ? r.weight : 1.0;
    }

#ifndef SPECIALIZED
    if (frParams.viewUbershaders != 0u) {
        result = mix(result, vec3(1.0, 0.0, 1.0), 0.5);
    }
#endif
    if (!keep) {
        discard;
    }
    // Alpha accumulation (coverage destination bit 8) adds the coverage up in the alpha channel.
    pixelColor = vec4(result, (rp.omL & 0x100u) != 0u ? coverage / 8.0 : alpha);
    pixelAlpha = vec4(weight);
}
