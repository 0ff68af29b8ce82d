#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
// The raster pixel stage: the RDP's texture sampling, two-cycle colour combiner, alpha compare,
// coverage and the blender. A blend that reads memory is done here from the target's texel where
// the target is read in drawing order (fbParams.targetRead); otherwise the memory half is the
// pipeline's dual-source blend: the first output is the other term, already weighed, the second
// output's alpha one minus the memory's weight.
#define PIXEL_STAGE
#include "raster_common.glsl"
#include "n64.glsl"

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

layout(set = 1, binding = 0) uniform texture2D gTextures[8192];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[8192];
#ifdef MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifndef MULTISAMPLED
// The colour target at this pixel: the memory the blender reads.
layout(input_attachment_index = 0, set = 3, binding = 3) uniform subpassInput gTarget;
// The z memory at this pixel, the pass's second colour attachment (fbParams.targetRead 3): every
// depth compare but a decal's reads it, every depth writer writes it. The depth target is then
// only a filter, never in front of the z memory keeps (a pixel the depth target's test drops is
// one the z buffer drops too).
layout(input_attachment_index = 2, set = 3, binding = 5) uniform subpassInput gDepthMemory;
#endif
// Pipelines whose pixels only memory's z can drop: the pipeline's test (less or equal, against
// the depth target, which it writes) filters them before the stage.
#ifdef EARLY_DEPTH
layout(early_fragment_tests) in;
#endif

layout(location = 0) in vec2 vertexUV;
layout(location = 1) in vec4 vertexSmoothColor;
#ifndef NO_FLAT_COLOR
layout(location = 2) flat in vec4 vertexFlatColor;
#endif
layout(location = 3) noperspective in vec2 vertexN64Position;
layout(location = 4) flat in uint vertexRawTriangle;
layout(location = 5) flat in vec4 vertexCorners01;
layout(location = 6) flat in vec3 vertexCorner2;

layout(location = 0, index = 0) out vec4 pixelColor;
layout(location = 0, index = 1) out vec4 pixelAlpha;
#if defined(DEPTH_VALUES) && !defined(MULTISAMPLED)
layout(location = 1) out float pixelDepthMemory;
#endif

uint to8(float v) {
    precise float scaled = clamp(v, 0.0, 1.0) * 255.0;
    return nearestUint(scaled);
}
uvec3 to8(vec3 v) {
    precise vec3 scaled = clamp(v, 0.0, 1.0) * 255.0;
    return nearestUint(scaled);
}

// Whether memory (the target's texel at this pixel) can be read in drawing order: single-sampled
// targets on a device that orders the reads.
bool memoryReadable() {
#ifdef MULTISAMPLED
    return false;
#else
    return fbParams.targetRead != 0u;
#endif
}

// The target's texel at this pixel, memory as it is (zero where it cannot be read).
vec4 memoryTexel() {
#ifdef MULTISAMPLED
    return vec4(0.0);
#else
    return memoryReadable() ? subpassLoad(gTarget) : vec4(0.0);
#endif
}

// Memory's coverage at this pixel, 0-7 (7 full): the top three bits of the target's alpha, which
// holds them for either pixel size (a 16-bit image keeps the top one in RDRAM). Full where memory
// cannot be read.
uint memoryCoverage() { return memoryReadable() ? to8(memoryTexel().a) >> 5 : 7u; }

// Whether a pixel's coverage (0-8) and memory's (0-7) overflow the three bits: the pixel lies over
// something already covered (every whole pixel does).
bool coverageOverflows(uint pixel, uint memory) { return pixel + memory >= 8u; }

// One of the nine linear samplers: S and T modes, 0 wrap, 1 mirror, 2 clamp.
vec4 sampleLinear(uint samplerIndex, uint textureIndex, vec2 uv) {
    vec4 c = vec4(0.0);
    switch (samplerIndex) {
    case 0u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapWrapSampler), uv, 0.0); break;
    case 1u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapMirrorSampler), uv, 0.0); break;
    case 2u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearWrapClampSampler), uv, 0.0); break;
    case 3u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorWrapSampler), uv, 0.0); break;
    case 4u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorMirrorSampler), uv, 0.0); break;
    case 5u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearMirrorClampSampler), uv, 0.0); break;
    case 6u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampWrapSampler), uv, 0.0); break;
    case 7u: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampMirrorSampler), uv, 0.0); break;
    default: c = textureLod(sampler2D(gTextures[textureIndex], gLinearClampClampSampler), uv, 0.0); break;
    }
    return c;
}

uint addressMode(uint bits) {
    // Bit 0 mirror, bit 1 clamp; clamp wins.
    return (bits & 2u) != 0u ? 2u : (bits & 1u);
}

// An RGBA16 texel straight from TMEM (AnyRawTMEM: the tile's texels are not decoded), at the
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

struct TileUnit {
    uint textureIndex;
    ivec2 clampMax;
    uvec2 mask;
    uvec2 modes;
    vec2 scale;
    ivec2 size;
};

// The RDP's tile unit, both axes at once, for a texel index in the texture's own texels (`scale`
// of them to an N64 texel): clamped to the tile's size where the tile clamps (as it does without
// a mask), then wrapped, or mirrored, by the mask. The clamp comes first: a tile wider than its
// mask is clamped at its size and wraps inside it.
vec4 tileFetch(TileUnit u, ivec2 i) {
    bvec2 clamps = notEqual(u.modes & 2u, uvec2(0u));
    i = mix(i, clamp(i, ivec2(0), wholeInt(trunc(vec2(u.clampMax + 1) * u.scale)) - 1), clamps);
    ivec2 m = max(wholeInt(trunc(vec2(u.mask) * u.scale)), ivec2(1));
    // Whole masks below the index, rounded down (in floats: a vector of integer divisions is one
    // pixel at a time on CPU devices).
    ivec2 wraps = floorDivide(i, m);
    ivec2 wrapped = i - wraps * m;
    bvec2 mirrored = notEqual((u.modes & 1u) & uvec2(wraps & 1), uvec2(0u));
    wrapped = mix(wrapped, m - 1 - wrapped, mirrored);
    i = mix(i, wrapped, notEqual(u.mask, uvec2(0u)));
    return texelFetch(gTextures[u.textureIndex], clamp(i, ivec2(0), max(u.size - 1, ivec2(0))), 0);
}

// The RDP's three-point filter at texel position `position` (texel k spans k to k + 1): the
// triangle of the three texels nearest the sample, weighted by the sample's 5-bit fractions, each
// texel through the tile unit. The average filter (`midTexel`) takes the four texels' mean where
// both fractions are exactly one half.
vec4 threePoint(TileUnit u, vec2 position, bool midTexel) {
    vec2 p = round(position * 32.0) / 32.0;
    vec2 i = floor(p);
    vec2 f = p - i;
    ivec2 t = wholeInt(i);
    vec4 t00 = tileFetch(u, t);
    vec4 t10 = tileFetch(u, t + ivec2(1, 0));
    vec4 t01 = tileFetch(u, t + ivec2(0, 1));
    vec4 t11 = tileFetch(u, t + ivec2(1));
    bool lower = f.x + f.y < 1.0;
    vec4 corner = lower ? t00 : t11;
    vec2 g = lower ? f : vec2(1.0) - f;
    vec4 c = corner + g.x * ((lower ? t10 : t01) - corner) + g.y * ((lower ? t01 : t10) - corner);
    return midTexel && f == vec2(0.5) ? (t00 + t10 + t01 + t11) * 0.25 : c;
}

// The RDP's texture coordinate of a sample in its 10.5 fixed point: S and T (in N64 texels)
// truncated to its steps (a 64th of a step keeps a coordinate that lands on a step from falling
// into the one before), then shifted by the tile's shifts, a right shift dropping the bits below
// the step. Every texture, a replacement or an upscaled copy too, is stepped so, in the N64 texels
// it stands for.
ivec2 shiftedCoordinate(vec2 uv, RDPTile tile) {
    vec2 fixedPoint = floor(uv * 32.0 + vec2(1.0 / 64.0));
    return wholeInt(floor(fixedPoint * vec2(tile.shifts, tile.shiftt)));
}

// A coordinate of a tile copy that holds one texel of every `-step` of the tile's (a copy
// reinterpreted for a draw that steps a whole number of texels a pixel), from its texel offset; a
// step of -1 (or an unsigned mask) leaves it as it is.
int copyCoordinate(int st, uint offset, uint step) {
    int n = -int(step);
    // The quotient cut toward zero, as an integer division does.
    int a = st - int(offset) * 32;
    int q = floorDivide(ivec2(abs(a)), ivec2(max(n, 1))).x;
    return n > 1 ? (a < 0 ? -q : q) : st;
}

vec4 sampleTile(RenderParams rp, RenderIndices indices, uint tile, vec2 uv) {
    vec4 c = vec4(0.0);
    if (indices.rdpTileCount > 0u) {
        uint tileIndex = indices.rdpTileIndex + min(tile, indices.rdpTileCount - 1u);
        GPUTile gpuTile = GPUTiles[tileIndex];
        RDPTile rdpTile = RDPTiles[tileIndex];
        // The draws are placed half a pixel off, so the coordinate at a fragment centre is the
        // RDP's at the pixel's corner: texel k covers k to k + 1, in N64 texels before the
        // texture's own scale (a record left unresolved, of scale 0, is taken at the RDP's).
        vec2 tcScale = vec2(gpuTile.tcScale[0], gpuTile.tcScale[1]);
        tcScale = mix(tcScale, vec2(1.0), equal(tcScale, vec2(0.0)));
        vec2 ulScale = vec2(gpuTile.ulScale[0], gpuTile.ulScale[1]);
        ivec2 st = shiftedCoordinate(uv, rdpTile);
        st = ivec2(copyCoordinate(st.x, gpuTile.texelShift[0], gpuTile.texelMask[0]),
                   copyCoordinate(st.y, gpuTile.texelShift[1], gpuTile.texelMask[1]));
        // The tile's corner is in 10.2 texels: eight 10.5 steps a quarter texel.
        ivec2 corner = wholeInt(trunc(vec2(rdpTile.uls, rdpTile.ult))) * 8;
        if ((rp.flags & RenderFlag_AnyRawTMEM) != 0u) {
            c = rawTexel(tileIndex, gpuTile.textureIndex, vec2(st) / 32.0 * tcScale - vec2(corner) / 32.0);
        } else {
            TileUnit u;
            u.textureIndex = gpuTile.textureIndex;
            u.size =
                wholeInt(trunc(max(vec2(gpuTile.textureDimensions[0], gpuTile.textureDimensions[1]), vec2(1.0))));
            u.clampMax = wholeInt(trunc(vec2(rdpTile.lrs, rdpTile.lrt))) / 4 -
                         wholeInt(trunc(vec2(rdpTile.uls, rdpTile.ult))) / 4;
            u.mask = uvec2(rdpTile.masks, rdpTile.maskt);
            u.modes = uvec2(rdpTile.cms, rdpTile.cmt) & 3u;
            u.scale = tcScale;
            // Past the corner, the clamp holds the coordinate at the tile's size, where its
            // fraction is lost.
            ivec2 t = st - corner;
            ivec2 limit = u.clampMax * 32;
            t.x = (u.modes.x & 2u) != 0u ? clamp(t.x, 0, limit.x) : t.x;
            t.y = (u.modes.y & 2u) != 0u ? clamp(t.y, 0, limit.y) : t.y;
            vec2 position = vec2(t) / 32.0 * tcScale + vec2(corner) / 32.0 * (tcScale - ulScale);
            // A bilinear tile (texture filter bit 13) takes the RDP's three-point filter, or the
            // GPU's linear one with LinearFiltering; copy mode never filters.
            bool filtered = (rp.omH & 0x2000u) != 0u && cycleType(rp) <= 1u;
            if ((rp.flags & RenderFlag_LinearFiltering) != 0u) {
                // The linear sampler weighs around texel centres, through the modes the render
                // flags give tiles 0 and 1; the levels of a texture LOD past them through their
                // record's native sampler where the GPU's addressing is the tile unit's.
                uint modes = tile == 0u ? (rp.flags >> RenderFlag_Tile0ModesShift)
                                        : (rp.flags >> RenderFlag_Tile1ModesShift);
                uint samplerIndex = addressMode(modes & 3u) * 3u + addressMode((modes >> 2) & 3u);
                samplerIndex = tile >= 2u && rdpTile.nativeSampler != 0u ? rdpTile.nativeSampler - 1u : samplerIndex;
                vec2 at = vec2(st) / 32.0 * tcScale - vec2(corner) / 32.0 * ulScale + 0.5 * tcScale;
                c = sampleLinear(samplerIndex, gpuTile.textureIndex, at / vec2(u.size));
            } else if (filtered) {
                c = threePoint(u, position + 0.5 * tcScale - vec2(0.5), (rp.omH & 0x1000u) != 0u);
            } else {
                // The texel under the sample (a 128th of a texel keeps a coordinate on a texel's
                // edge in that texel where a scale that is no power of two rounds).
                c = tileFetch(u, wholeInt(floor(position + vec2(1.0 / 128.0))));
            }
        }
    }
    return c;
}

// Raw RDP triangles (with a record) take their shade and, without perspective, their texture
// coordinates as the RDP steps them in its 16.16 fixed point: from the value at the major edge on
// the first scanline, by the edge slope each scanline, then from the span's start by the x slope
// each pixel, the start being the major edge's x cut to a pixel and the x slope taken over its 8
// top fraction bits. A right-major triangle's spans run leftwards from the major edge, its shade
// stepping a pixel by the x slope's complement (one unit in 16.16 below its negation), so that a
// value on a whole level there falls just under it. A record is eight vectors: flags (bit 0 shade,
// bit 1 texture, bit 2 antialiased, bit 3 right major), XH, DxHDy and the first scanline; the shade bases, x slopes and edge slopes; S and
// T bases and x slopes; their edge slopes; YH, YM, YL (11.2); XM, DxMDy, XL, DxLDy.
struct RawAttributes {
    bool shade;
    bool texture;
    vec4 color;
    vec2 uv;
    // S and T's steps to the next N64 pixel and line, in texels, for the LOD.
    vec2 uvDx;
    vec2 uvDy;
    // The pixel's covered sub-samples, 0-8: all of them but where an antialiased triangle (drawn
    // over every pixel it may touch) covers fewer.
    uint coverage;
};

// How many of the samples `sx` a sub-scanline `ys` of a raw triangle (YH, YM, YL in `y`; XM,
// DxMDy, XL, DxLDy in `ml`; XH and DxHDy in `h`) covers: its span runs from H to M above YM and to
// L below it.
uint subScanlineCoverage(float ys, vec2 sx, vec3 y, vec4 ml, vec2 h, float top) {
    float a = h.x + h.y * (ys - top);
    float b = ys < y.y ? ml.x + ml.y * (ys - top) : ml.z + ml.w * (ys - y.y);
    bvec2 inside = bvec2(sx.x >= min(a, b) && sx.x < max(a, b), sx.y >= min(a, b) && sx.y < max(a, b));
    return ys >= y.x && ys < y.z ? uint(inside.x) + uint(inside.y) : 0u;
}

// How many of the RDP's sub-samples of N64 pixel `p` lie in a raw triangle's spans: four
// sub-scanlines a line, each with two samples half a pixel apart, those of the odd ones a quarter
// pixel on. Written out, as the run-time specialiser takes no loops.
uint rawCoverage(uint at, ivec4 edge, ivec2 p) {
    vec3 y = vec3(rawTriangleWords[at + 6u].xyz) * 0.25;
    vec4 ml = vec4(rawTriangleWords[at + 7u]) / 65536.0;
    vec2 h = vec2(edge.yz) / 65536.0;
    float top = float(edge.w);
    vec2 even = float(p.x) + vec2(0.0, 0.5), odd = even + 0.25;
    float line = float(p.y);
    return subScanlineCoverage(line, even, y, ml, h, top) + subScanlineCoverage(line + 0.25, odd, y, ml, h, top) +
           subScanlineCoverage(line + 0.5, even, y, ml, h, top) + subScanlineCoverage(line + 0.75, odd, y, ml, h, top);
}

// The edge from `p` down to `q` (q.y > p.y) as its upper end and its slope, and its x at
// sub-scanline `ys`: worked out from the edge's own ends alone (and kept from being fused
// differently at each use), so that two triangles sharing an edge find the same x on it, whatever
// part it plays in each: each sample along it falls in exactly one of them.
vec3 edgeOf(vec2 p, vec2 q) { return vec3(p, (q.x - p.x) / (q.y - p.y)); }
float edgeAt(vec3 e, float ys) {
    precise float x = e.x + e.z * (ys - e.y);
    return x;
}

// How many of the samples `sx` of sub-scanline `ys` lie in the triangle whose corners lie at
// lines `y` (top, mid and bottom): between the major edge `h` from top to bottom and the minor
// edges `m` (top to mid) and `l` (mid to bottom).
uint cornerSubScanline(float ys, vec2 sx, vec3 y, vec3 h, vec3 m, vec3 l) {
    float a = edgeAt(h, ys);
    float b = edgeAt(ys < y.y ? m : l, ys);
    bvec2 inside = bvec2(sx.x >= min(a, b) && sx.x < max(a, b), sx.y >= min(a, b) && sx.y < max(a, b));
    return ys >= y.x && ys < y.z ? uint(inside.x) + uint(inside.y) : 0u;
}

// How many of the RDP's sub-samples of N64 pixel `p` an antialiased 3-D triangle covers, its
// corners in `c01` and `c2` on quarter pixels as the RSP gives them.
uint cornerCoverage(vec4 c01, vec2 c2, ivec2 p) {
    vec2 a = floor(c01.xy * 4.0) * 0.25, b = floor(c01.zw * 4.0) * 0.25, c = floor(c2 * 4.0) * 0.25;
    vec2 t = a.y <= b.y ? a : b, u = a.y <= b.y ? b : a;
    vec2 top = t.y <= c.y ? t : c, rest = t.y <= c.y ? c : t;
    vec2 mid = u.y <= rest.y ? u : rest, bottom = u.y <= rest.y ? rest : u;
    vec3 y = vec3(top.y, mid.y, bottom.y);
    vec3 h = edgeOf(top, bottom), m = edgeOf(top, mid), l = edgeOf(mid, bottom);
    vec2 even = float(p.x) + vec2(0.0, 0.5), odd = even + 0.25;
    float line = float(p.y);
    return cornerSubScanline(line, even, y, h, m, l) + cornerSubScanline(line + 0.25, odd, y, h, m, l) +
           cornerSubScanline(line + 0.5, even, y, h, m, l) + cornerSubScanline(line + 0.75, odd, y, h, m, l);
}

// Four attributes at the fragment, cut to their integer units as the RDP reads them: at N64 pixel
// `p` as the RDP steps them (`leftwards` by the x slope's complement left of the span's start),
// and between pixels (an upscaled target) going on linearly by `f`.
vec4 rawAttributes4(ivec4 base, ivec4 dx, ivec4 de, ivec4 edge, ivec2 p, vec2 f, bool leftwards) {
    int line = p.y - edge.w;
    int x = edge.y + edge.z * line;
    int steps = p.x - (x >> 16);
    ivec4 v = base + de * line + dx * steps - (dx >> 8) * ((x >> 8) & 0xFF);
    v += ivec4(leftwards ? min(steps, 0) : 0);
    vec4 between = vec4(dx) * f.x + (vec4(de) - vec4(dx) * (float(edge.z) / 65536.0)) * f.y;
    return vec4((v + ivec4(floor(between))) >> 16);
}

// The fragment's N64 position, the vertex stage's mapping undone from the fragment's own
// coordinate: interpolating the position loses it where the GPU clips a large triangle.
vec2 fragmentN64Position() {
    vec2 clip = gl_FragCoord.xy / fbParams.viewportSize * 2.0 - 1.0;
    clip.x -= 2.0 * fbParams.horizontalMisalignment / max(fbParams.resolution.x, 1.0);
    vec2 ndc = (clip - rasterParams.screenOffset) / rasterParams.screenScale;
    return vec2(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * fbParams.resolution;
}

RawAttributes rawAttributes(RenderParams rp) {
    RawAttributes r;
    r.shade = false;
    r.texture = false;
    r.color = vec4(0.0);
    r.uv = vec2(0.0);
    r.uvDx = vec2(0.0);
    r.uvDy = vec2(0.0);
    r.coverage = 8u;
    // Only antialiased draws (other mode L bit 3, one or two cycles) count sub-samples: elsewhere
    // every pixel is whole, which the specialised pipelines then know.
    bool antialiased = (rp.omL & 8u) != 0u && cycleType(rp) <= 1u;
    if (antialiased && vertexCorner2.z != 0.0) {
        vec2 position = fbParams.viewportSize.x > 0.0 ? fragmentN64Position() : vertexN64Position;
        r.coverage = cornerCoverage(vertexCorners01, vertexCorner2.xy, ivec2(floor(position + vec2(1.0 / 64.0))));
    }
    if (vertexRawTriangle != ~0u) {
        uint at = vertexRawTriangle * 8u;
        ivec4 edge = rawTriangleWords[at];
        vec2 position = fbParams.viewportSize.x > 0.0 ? fragmentN64Position() : vertexN64Position;
        ivec2 p = ivec2(floor(position + vec2(0.5)));
        vec2 f = fbParams.resolutionScale == vec2(1.0) ? vec2(0.0) : position - vec2(p);
        r.shade = (edge.x & 1) != 0;
        r.texture = (edge.x & 2) != 0;
        // The N64 pixel the target pixel lies in (p is the nearest one's corner).
        r.coverage = (edge.x & 4) == 0 || !antialiased
                         ? 8u
                         : rawCoverage(at, edge, ivec2(floor(position + vec2(1.0 / 64.0))));
        r.color = clamp(rawAttributes4(rawTriangleWords[at + 1u], rawTriangleWords[at + 2u], rawTriangleWords[at + 3u],
                                       edge, p, f, (edge.x & 8) != 0),
                        0.0, 255.0) /
                  255.0;
        ivec4 st = rawTriangleWords[at + 4u];
        ivec4 stEdge = rawTriangleWords[at + 5u];
        r.uv = rawAttributes4(ivec4(st.xy, 0, 0), ivec4(st.zw, 0, 0), stEdge, edge, p, f, false).xy / 32.0;
        r.uvDx = vec2(st.zw) / (65536.0 * 32.0);
        r.uvDy = (vec2(stEdge.xy) - vec2(st.zw) * (float(edge.z) / 65536.0)) / (65536.0 * 32.0);
    }
    return r;
}

// The combiner's inputs as the RDP holds them, integers of 9 bits: colours and alphas 0-255, the
// LOD fractions 0-255, K4 and K5 signed.
struct CombinerInputs {
    ivec4 combined;
    ivec4 texel0;
    ivec4 texel1;
    ivec4 prim;
    ivec4 shade;
    ivec4 env;
    ivec4 keyCenter;
    ivec4 keyScale;
    ivec3 keyWidth;
    int noise;
    int lodFraction;
    int primLodFraction;
    int k4;
    int k5;
};

ivec4 to8i(vec4 v) {
    precise vec4 scaled = clamp(v, 0.0, 1.0) * 255.0;
    return ivec4(nearestUint(scaled));
}

// A 9-bit field of a convert word, signed.
int signed9(int v) { return bitfieldExtract(v, 0, 9); }

// The texture unit's colour conversion of a YUV texel (U, V, Y, Y) by the convert registers K0-K3:
// each coefficient taken as 2 K + 1 over 256 of the signed U - 128 and V - 128, added to Y; the
// alpha is Y. The 9-bit results go to the combiner as they are.
ivec4 convertYUV(ivec4 t, int convertK[6]) {
    int u = t.r - 128, v = t.g - 128;
    int k0 = signed9(convertK[0]) * 2 + 1, k1 = signed9(convertK[1]) * 2 + 1;
    int k2 = signed9(convertK[2]) * 2 + 1, k3 = signed9(convertK[3]) * 2 + 1;
    return ivec4(t.b + ((k0 * v + 0x80) >> 8), t.b + ((k1 * u + k2 * v + 0x80) >> 8), t.b + ((k3 * u + 0x80) >> 8),
                 t.b);
}

// Whether texture tile `tile` of the draw holds YUV texels.
bool yuvTile(RenderIndices indices, uint tile) {
    return indices.rdpTileCount > 0u && RDPTiles[indices.rdpTileIndex + min(tile, indices.rdpTileCount - 1u)].fmt == 1;
}

// The combiner's sources in one numbering: 0 combined, 1 texel 0, 2 texel 1, 3 primitive, 4 shade,
// 5 environment, 6 one (256), 7 noise, 8 zero, 9 key centre, 10 key scale, 11-16 the alphas of 0-5,
// 17 LOD fraction, 18 primitive LOD fraction, 19 K4, 20 K5.
ivec4 source(CombinerInputs ci, uint s) {
    ivec4 v = ivec4(0);
    switch (s) {
    case 0u: v = ci.combined; break;
    case 1u: v = ci.texel0; break;
    case 2u: v = ci.texel1; break;
    case 3u: v = ci.prim; break;
    case 4u: v = ci.shade; break;
    case 5u: v = ci.env; break;
    case 6u: v = ivec4(256); break;
    case 7u: v = ivec4(ci.noise); break;
    case 9u: v = ci.keyCenter; break;
    case 10u: v = ci.keyScale; break;
    case 11u: v = ivec4(ci.combined.a); break;
    case 12u: v = ivec4(ci.texel0.a); break;
    case 13u: v = ivec4(ci.texel1.a); break;
    case 14u: v = ivec4(ci.prim.a); break;
    case 15u: v = ivec4(ci.shade.a); break;
    case 16u: v = ivec4(ci.env.a); break;
    case 17u: v = ivec4(ci.lodFraction); break;
    case 18u: v = ivec4(ci.primLodFraction); break;
    case 19u: v = ivec4(ci.k4); break;
    case 20u: v = ivec4(ci.k5); break;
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

// A 9-bit combiner value as the A, B and D inputs read it: 0-383 as they are, 384-511 the
// negatives -128 to -1 (what a sum under zero leaves); the C input reads it as signed 9 bits.
ivec4 extended9(ivec4 v) {
    v &= 0x1FF;
    return v - ivec4(greaterThanEqual(v, ivec4(384))) * 512;
}
ivec4 signed9(ivec4 v) { return bitfieldExtract(v, 0, 9); }

// The combiner's output of a 9-bit value: 256-383 (over the top) give 255, the negatives 0.
ivec4 combinerOutput(ivec4 v) { return clamp(extended9(v), 0, 255); }

// One combiner cycle with the selectors of cycle `c`, for colour and alpha as the RDP computes
// them: ((A - B) C + 256 D + 0x80) >> 8 in integers (so that 255 x 255 gives 254) on inputs of 9
// bits, the sum kept to its 9 bits, which the second cycle's combined input reads as they are
// (`combinerOutput` holds the last cycle's to 0-255).
ivec4 combine(RenderParams rp, CombinerInputs ci, uint c) {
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
    ivec3 inputA = extended9(source(ci, rgbA(a))).rgb;
    ivec3 product = (inputA - extended9(source(ci, rgbB(b))).rgb) * signed9(source(ci, rgbC(cc))).rgb;
    ivec3 rgb = (product + extended9(source(ci, rgbD(d))).rgb * 256 + 0x80) >> 8;
    int alpha = ((extended9(source(ci, alphaABD(aa))).a - extended9(source(ci, alphaABD(ab))).a) *
                     signed9(source(ci, alphaC(ac))).a +
                 extended9(source(ci, alphaABD(ad))).a * 256 + 0x80) >>
                8;
    ivec4 result = ivec4(rgb, alpha) & 0x1FF;
    // The colour key (other mode H bit 8) on the last cycle: the colour is its A input, the alpha
    // the least of the channels' width - |(A - B) C|, B and C being the key centre and scale the
    // combiner selects, in the width's 4.8 units, cut to eight bits.
    if ((rp.omH & 0x100u) != 0u && c == 1u) {
        ivec3 key = clamp((ci.keyWidth * 256 - max(product, -product)) >> 8, 0, 255);
        result = ivec4(clamp(inputA, 0, 255), min(key.r, min(key.g, key.b)));
    }
    return result;
}

// Blender colour inputs P and M, on 8-bit channels: 0 the pixel (the first cycle's blend in the
// second), 1 memory, 2 blend colour, 3 fog colour.
uvec3 blendColorInput(uint s, uvec3 pixel, RDPParams rdp) {
    uvec3 v = pixel;
    if (s == 2u) {
        v = to8(rdp.blendColor.rgb);
    } else if (s == 3u) {
        v = to8(rdp.fogColor.rgb);
    }
    return v;
}

// Blender A, as the blender's factor of the 8-bit alpha, its top five bits: 0 pixel alpha, 1 fog alpha, 2 shade
// alpha, 3 zero.
uint blendFactorA(uint s, uint pixelAlpha, float shadeAlpha, RDPParams rdp) {
    uint v = 0u;
    if (s == 0u) {
        v = pixelAlpha;
    } else if (s == 1u) {
        v = to8(rdp.fogColor.a);
    } else if (s == 2u) {
        v = to8(shadeAlpha);
    }
    // An alpha of 255 weighs the whole: the pixel is written unblended.
    return v == 255u ? 32u : v >> 3;
}

// Blender B: 0 one minus A (32 - a), 1 memory alpha (taken as full), 2 one, 3 zero.
uint blendFactorB(uint s, uint a) { return s == 0u ? 32u - a : (s == 3u ? 0u : 32u); }

// A blender cycle's result: without memory the colour (P a + M b) >> 5 and weight 1; reading
// memory, the other term's colour and its factor, and the memory's factor, the memory term being
// the pipeline's blend.
struct BlendResult {
    uvec3 color;
    uint factor;
    uint memoryFactor;
    bool memory;
};

BlendResult blendCycle(uint p, uint a, uint m, uint b, uvec3 pixel, uint pixelA, float shadeA, RDPParams rdp) {
    uint fa = blendFactorA(a, pixelA, shadeA, rdp);
    uint fb = blendFactorB(b, fa);
    uvec3 pc = blendColorInput(p, pixel, rdp);
    uvec3 mc = blendColorInput(m, pixel, rdp);
    BlendResult r;
    r.memory = p == 1u || m == 1u;
    r.memoryFactor = 0u;
    if (p == 1u && m != 1u) {
        r.color = mc;
        r.factor = fb;
        r.memoryFactor = fa;
    } else if (m == 1u && p != 1u) {
        r.color = pc;
        r.factor = fa;
        // Memory alpha is taken as full coverage over full coverage: the two weigh as 1 - A does.
        r.memoryFactor = b == 1u ? 32u - fa : fb;
    } else if (p == 1u) {
        r.color = pixel;
        r.factor = 0u;
        r.memoryFactor = 32u;
    } else {
        r.color = min((pc * fa + mc * fb) >> 5, uvec3(255u));
        r.factor = 32u;
    }
    return r;
}

// The blender's weight of memory alpha (B = 1): the memory's coverage (0-7) in the top three of
// its five bits, at most what the pixel's weight leaves, so that the two never weigh more than the
// whole; full coverage weighs as one minus A, so that over it the blend is that of 1 - A.
uint memoryAlphaWeight(uint coverage, uint a) { return coverage == 7u ? 32u - a : min(coverage << 2, 32u - a); }

// A blender cycle over memory colour `memory` of coverage `coverage`: (P a + M b) >> 5 in the
// 5-bit weights, held to 255.
uvec3 blendCycleOverMemory(uint p, uint a, uint m, uint b, uvec3 pixel, uvec3 memory, uint coverage, uint pixelA,
                           float shadeA, RDPParams rdp) {
    uint fa = blendFactorA(a, pixelA, shadeA, rdp);
    uint fb = b == 1u ? memoryAlphaWeight(coverage, fa) : blendFactorB(b, fa);
    uvec3 pc = p == 1u ? memory : blendColorInput(p, pixel, rdp);
    uvec3 mc = m == 1u ? memory : blendColorInput(m, pixel, rdp);
    return min((pc * fa + mc * fb) >> 5, uvec3(255u));
}

// Whether the pipeline blends with memory: the same test the specialised pipelines' blend state
// is derived from, so that the uber pipelines (which blend wherever the blend unit takes the
// memory term) give weight 1 where they do not.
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

// What a pixel leaves where memory is read in drawing order: its colour and its coverage (0-7).
struct CoverageBlend {
    uvec3 color;
    uint coverage;
};

// Both blender cycles over memory colour `memory` of coverage `coverage` (the second cycle over
// the first's result), or with `bypass` the last cycle's P as it is.
uvec3 blendOverMemory(RenderParams rp, uint cycle, uvec3 pixel, uvec3 memory, uint coverage, uint pixelA, float shadeA,
                      RDPParams rdp, bool bypass) {
    uint p0 = (rp.omL >> 30) & 3u, p1 = (rp.omL >> 28) & 3u;
    uvec3 c = pixel;
    if (cycle == 1u || !bypass) {
        c = blendCycleOverMemory(p0, (rp.omL >> 26) & 3u, (rp.omL >> 22) & 3u, (rp.omL >> 18) & 3u, pixel, memory,
                                 coverage, pixelA, shadeA, rdp);
    }
    if (cycle == 1u && !bypass) {
        c = blendCycleOverMemory(p1, (rp.omL >> 24) & 3u, (rp.omL >> 20) & 3u, (rp.omL >> 16) & 3u, c, memory,
                                 coverage, pixelA, shadeA, rdp);
    }
    uint p = cycle == 1u ? p1 : p0;
    uvec3 last = cycle == 1u ? c : pixel;
    return bypass ? (p == 1u ? memory : blendColorInput(p, last, rdp)) : c;
}

// Whether the last cycle's P as it is needs memory: the first of two cycles runs over it anyway,
// or P is memory.
bool bypassReadsMemory(RenderParams rp, uint cycle) {
    uint p0 = (rp.omL >> 30) & 3u, m0 = (rp.omL >> 22) & 3u, p1 = (rp.omL >> 28) & 3u;
    return cycle == 1u ? p0 == 1u || m0 == 1u || p1 == 1u : p0 == 1u;
}

// The blender and the coverage over memory read in drawing order, for a pixel of coverage
// `pixelCoverage` (0-8, 8 whole). With antialiasing (other mode L bit 3) and no force blend (bit
// 14) the last cycle blends only where the pixel's and memory's coverage do not overflow (a partial
// pixel over a partial one: the same surface's next primitive over their shared edge) and the pixel
// is not wholly in front of memory (`sameSurface`), or where an interpenetrating pixel crosses
// memory (`crossing`); elsewhere (a surface over another) its P is written as it is, and the
// coverage as the destination leaves it. With colour on coverage (bit 7) the colour is written only
// where they overflow, elsewhere only the coverage. The coverage destination (bits 8-9) gives what
// is left: 0 the sum held to full, 1 the sum wrapped, 2 full, 3 memory's kept. Memory is read only
// where it changes the result, so whole pixels of modes that neither blend with memory nor add
// coverage keep from it. `r` is the blend as it is without memory, `readsMemory` whether the
// blender reads memory otherwise.
CoverageBlend blendByCoverage(RenderParams rp, uint cycle, uvec3 pixel, uint pixelA, float shadeA, RDPParams rdp,
                              uint pixelCoverage, bool readsMemory, BlendResult r, bool sameSurface, bool crossing) {
    uint destination = (rp.omL >> 8) & 3u;
    bool gated = (rp.omL & 0x4008u) == 8u;
    bool colorOnCoverage = (rp.omL & 0x80u) != 0u;
    bool whole = pixelCoverage >= 8u;
    // A whole pixel overflows whatever memory holds: where the blend hangs on the coverage it then
    // needs memory only for what its P takes from it (and its coverage is full).
    bool gateReads = gated && (whole && !crossing ? bypassReadsMemory(rp, cycle) : true);
    bool reads = readsMemory || gateReads || destination == 1u || destination == 3u ||
                 (!whole && (destination == 0u || colorOnCoverage));
    vec4 target = reads ? memoryTexel() : vec4(0.0);
    uint kept = reads ? to8(target.a) >> 5 : 7u;
    bool overflow = coverageOverflows(pixelCoverage, kept);
    bool blends = !gated || crossing || (!overflow && sameSurface);
    // The blender reads a 16-bit image's channels in their top five bits.
    uvec3 memory = to8(target.rgb);
    uvec3 read = (fbParams.imagePixels & 0x103u) == 0x102u ? (memory >> 3) << 3 : memory;
    CoverageBlend k;
    k.color = r.color;
    if (gated && reads) {
        k.color = blendOverMemory(rp, cycle, pixel, read, kept, pixelA, shadeA, rdp, !blends);
    } else if (readsMemory) {
        k.color = blendOverMemory(rp, cycle, pixel, read, kept, pixelA, shadeA, rdp, false);
    }
    k.color = colorOnCoverage && !overflow ? memory : k.color;
    uint sum = pixelCoverage + kept;
    k.coverage = destination == 0u ? min(sum, 7u) : (destination == 1u ? sum & 7u : (destination == 2u ? 7u : kept));
    return k;
}

// The pixel's z as the RDP compares it (18 bits, three of them below z's whole units, the top of
// its 0..1): the primitive's depth (other mode L bit 2), else the fragment's.
uint pixelZ(RenderParams rp, RDPParams rdp) {
    uint z = min(nearestUint(floor(clamp(gl_FragCoord.z, 0.0, 1.0) * 262144.0)), 0x3FFFFu);
    return (rp.omL & 4u) != 0u ? uint(round(clamp(rdp.primDepth.x, 0.0, 1.0) * 32767.0)) << 3 : z;
}

// The pixel's depth slope as the z buffer keeps it (the exponent of its leading bit): the
// primitive's, else the slope |dz/dx| + |dz/dy| of an N64 pixel in whole units, from `slope`, the
// fragment's steps of depth.
uint pixelSlope(RenderParams rp, RDPParams rdp, vec2 slope) {
    float units = dot(abs(slope), fbParams.resolutionScale) * (262144.0 / 8.0);
    uint dz = nearestUint(floor(min(units, 65535.0)));
    dz = (rp.omL & 4u) != 0u ? uint(round(clamp(rdp.primDepth.y, 0.0, 1.0) * 65535.0)) : dz;
    return dz == 0u ? 0u : uint(findMSB(dz));
}

// Memory's depth slope widened to the precision of its z: the 14-bit form keeps a z of e leading
// ones (its exponent) to 2^(6 - e) of the 18-bit steps, 2^(3 - e) whole units, so memory's z may
// lie that far short of the surface's, whatever its own slope.
uint memorySlope(uvec2 memory) {
    uint zeros = ~memory.x & 0x3FFFFu;
    uint ones = zeros == 0u ? 7u : min(7u, uint(17 - findMSB(zeros)));
    return ones < 3u ? max(memory.y, 3u - ones) : memory.y;
}

// A pixel's z against memory's, on the 18-bit values (memory's the lowest of its stored step):
// memory empty (the farthest z), the pixel in front, and within the larger slope of the two (in
// whole units, eight 18-bit steps: the reach) not wholly in front (farther) nor wholly behind
// (nearer); how far in front it lies, and the reach's exponent.
struct DepthTest {
    bool empty;
    bool inFront;
    bool farther;
    bool nearer;
    uint ahead;
    uint slope;
};

DepthTest depthTest(uvec2 pixel, uvec2 memory) {
    DepthTest t;
    t.slope = max(pixel.y, memorySlope(memory));
    uint reach = 8u << t.slope;
    t.empty = memory.x == 0x3FFFFu;
    t.inFront = pixel.x < memory.x;
    t.farther = pixel.x + reach >= memory.x;
    t.nearer = pixel.x <= memory.x + reach;
    t.ahead = t.inFront ? memory.x - pixel.x : 0u;
    return t;
}

// In the interpenetrating mode a pixel in front of memory within the reach, over it (their
// coverage overflows: one surface through another), is blended, weighing by the share of its
// coverage that its lead is of the reach, so that the blend softens the line where the two cross.
// The coverage as the blender's alpha is scaled so; the coverage itself, which decides what memory
// keeps, is not.
uint interpenetrated(uint coverageAlpha, DepthTest t) { return (coverageAlpha * t.ahead) >> (t.slope + 3u); }

// Whether the z buffer keeps the pixel, by Z mode (other mode L bits 10-11): a decal (3) where it
// is within the slopes of memory, never over an empty buffer; a translucent pixel (2) where it is
// in front or memory is empty; opaque and interpenetrating ones (0, 1) so too where the coverage
// of pixel and memory overflows (a surface over another), else where not wholly behind (the same
// surface's next primitive over a shared edge).
bool depthPasses(uint zMode, DepthTest t, bool overflow) {
    bool decal = !t.empty && t.farther && t.nearer;
    bool opaque = t.empty || (overflow || zMode == 2u ? t.inFront : t.nearer);
    return zMode == 3u ? decal : opaque;
}

// What a pixel leaves in the z buffer: its z cut to the buffer's 14 bits, and its slope.
float storedDepth(uvec2 pixel) { return depthValue(keptZ(pixel.x), pixel.y); }

void main() {
    RenderIndices indices = instanceRenderIndices[rasterParams.renderIndex];
    RenderParams rp = getRenderParams(indices.instanceIndex);
    RDPParams rdp = instanceRDPParams[indices.instanceIndex];
    // The shade came times w, so that it runs linearly across the screen.
    vec4 smoothColor = vertexSmoothColor * gl_FragCoord.w;
#ifdef NO_FLAT_COLOR
    vec4 flatColor = smoothColor;
#else
    vec4 flatColor = vertexFlatColor;
#endif
    uint cycle = cycleType(rp);

    RawAttributes raw = rawAttributes(rp);
    vec2 uv = raw.texture ? raw.uv : vertexUV;
    // Texture LOD (other mode H bit 16) chooses the tiles and the LOD fraction from the texel
    // density: the largest step of S or T to the next pixel or line, in 10.5 texels of the N64
    // pixels (of the target's own with UpscaleLOD). Level l is the density's power of two, its
    // fraction the bits below; a density under a texel magnifies level 0 (its fraction, at least
    // the primitive's minimum, only in the sharpen and detail modes), one past the last level
    // keeps that level.
    vec2 lodScale = (rp.flags & RenderFlag_UpscaleLOD) != 0u ? vec2(1.0) : fbParams.resolutionScale;
    vec2 dx = abs(dFdx(uv)) * lodScale.x, dy = abs(dFdy(uv)) * lodScale.y;
    // A raw triangle's own steps: its coordinates, cut to the RDP's units, step unevenly between
    // the pixels of an upscaled target.
    if (raw.texture) {
        vec2 perTarget = lodScale / fbParams.resolutionScale;
        dx = abs(raw.uvDx) * perTarget.x;
        dy = abs(raw.uvDy) * perTarget.y;
    }
    uint tile0 = 0u, tile1 = 1u;
    int lodFraction = 0;
    if ((rp.omH & 0x10000u) != 0u && cycle <= 1u && indices.rdpTileCount > 0u) {
        uint lod = uint(min(round(max(max(dx.x, dx.y), max(dy.x, dy.y)) * 32.0), 32767.0));
        uint maxLevel = indices.rdpTileCount - 1u;
        if (lod < 32u) {
            tile0 = 0u;
            tile1 = min(1u, maxLevel);
            uint least = uint(round(rdp.primLOD.y * 32.0));
            lodFraction = (rp.omH & 0x60000u) != 0u ? int(max(lod, least) << 3) : 0;
        } else {
            uint level = uint(findMSB(lod)) - 5u;
            tile0 = min(level, maxLevel);
            tile1 = min(level + 1u, maxLevel);
            lodFraction = level >= maxLevel ? 255 : int(((lod << 3) >> level) & 0xFFu);
        }
    }

    // The pixel's z and slope (other mode L bits 4-5: Z compare or update; none in copy and fill
    // modes), its steps taken before any pixel of the quad ends. A writer that compares here (see
    // below) and is wholly behind memory fails whatever its coverage: it ends before its colour.
    bool depthUsed = cycle <= 1u && (rp.omL & 0x30u) != 0u;
    uint zMode = (rp.omL >> 10) & 3u;
    vec2 zSteps = vec2(dFdx(gl_FragCoord.z), dFdy(gl_FragCoord.z));
    uint z = depthUsed ? pixelZ(rp, rdp) : 0u;
#if defined(DEPTH_VALUES) && !defined(MULTISAMPLED)
    bool writerCompares = depthUsed && (rp.omL & 0x10u) != 0u && zMode != 3u && fbParams.targetRead == 3u;
    uvec2 memoryDepth = writerCompares ? depthFields(subpassLoad(gDepthMemory).r) : uvec2(0u);
    // A whole pixel (neither antialiased nor its coverage times alpha, other mode L bits 3 and 12)
    // overflows whatever memory's coverage: it is kept only in front of memory or over an empty
    // buffer, which needs neither slope.
    bool hidden = false;
    if ((rp.omL & 0x1008u) == 0u) {
        hidden = writerCompares && memoryDepth.x != 0x3FFFFu && z >= memoryDepth.x;
    } else {
        DepthTest t = depthTest(uvec2(z, pixelSlope(rp, rdp, zSteps)), memoryDepth);
        hidden = writerCompares && !depthPasses(zMode, t, true) && !depthPasses(zMode, t, false);
    }
    if (hidden) {
        discard;
    }
    // Apart, so that the rest is skipped where a device runs pixels side by side and all of them
    // ended (lavapipe runs a discarded pixel's rest of the stage beside the others').
    if (hidden) {
        return;
    }
#endif
    uvec2 depth = depthUsed ? uvec2(z, pixelSlope(rp, rdp, zSteps)) : uvec2(0u);
#if defined(DEPTH_VALUES) && !defined(MULTISAMPLED)
    DepthTest writerTest = depthTest(depth, writerCompares ? memoryDepth : depth);
#endif

    // The second cycle's conversion of the first cycle's texel (other mode H bit 9) reads it too.
    bool convertsTexel0 = cycle == 1u && (rp.omH & 0x600u) == 0x200u;
    vec4 texel0 = (rp.flags & RenderFlag_UsesTexel0) != 0u || cycle == 2u || convertsTexel0
                      ? sampleTile(rp, indices, tile0, uv)
                      : vec4(0.0);
    vec4 shade = raw.shade ? raw.color : ((rp.flags & RenderFlag_SmoothShade) != 0u ? smoothColor : flatColor);
    float noise = pixelNoise(nearestUint(floor(gl_FragCoord.xy)), frParams.frameCount);
    CombinerInputs ci;
    ci.texel0 = to8i(texel0);
    ci.texel1 = (rp.flags & RenderFlag_UsesTexel1) != 0u ? to8i(sampleTile(rp, indices, tile1, uv)) : ci.texel0;
    // YUV texels pass the conversion where a cycle's texture output is not the filter's alone
    // (other mode H bit 11 for the first cycle, bit 10 for the second; with both, as the usual
    // filter mode has it, nothing is converted); with bit 9 the second cycle converts the first
    // cycle's texel.
    if (cycle <= 1u && (rp.omH & 0xC00u) != 0xC00u) {
        bool yuv0 = yuvTile(indices, tile0);
        if ((rp.omH & 0x400u) == 0u && cycle == 1u) {
            bool one = (rp.omH & 0x200u) != 0u;
            if (one ? yuv0 : yuvTile(indices, tile1)) {
                ci.texel1 = convertYUV(one ? ci.texel0 : ci.texel1, rdp.convertK);
            }
        }
        if ((rp.omH & 0x800u) == 0u && yuv0) {
            ci.texel0 = convertYUV(ci.texel0, rdp.convertK);
            ci.texel1 = cycle == 1u || (rp.flags & RenderFlag_UsesTexel1) != 0u ? ci.texel1 : ci.texel0;
        }
    }
    ci.prim = to8i(rdp.primColor);
    ci.shade = to8i(shade);
    ci.env = to8i(rdp.envColor);
    ci.keyCenter = to8i(vec4(rdp.keyCenter[0], rdp.keyCenter[1], rdp.keyCenter[2], 0.0));
    ci.keyScale = to8i(vec4(rdp.keyScale[0], rdp.keyScale[1], rdp.keyScale[2], 0.0));
    ci.keyWidth = ivec3(rdp.keyWidth[0], rdp.keyWidth[1], rdp.keyWidth[2]);
    ci.noise = int(to8(noise));
    ci.lodFraction = lodFraction;
    ci.primLodFraction = int(round(clamp(rdp.primLOD.x, 0.0, 1.0) * 256.0)) & 0xFF;
    ci.k4 = signed9(rdp.convertK[4]);
    ci.k5 = signed9(rdp.convertK[5]);
    ci.combined = ivec4(0);

    vec4 color;
    if (cycle == 2u) {
        // Copy mode: the texel as it is.
        color = texel0;
    } else if (cycle == 3u) {
        color = rdp.primColor;
    } else if (cycle == 1u) {
        ci.combined = combine(rp, ci, 0u);
        color = vec4(combinerOutput(combine(rp, ci, 1u))) / 255.0;
    } else {
        // One cycle runs the second cycle's selectors.
        color = vec4(combinerOutput(combine(rp, ci, 1u))) / 255.0;
    }

    // Coverage: the pixel's covered sub-samples, 0-8 (full inside the primitive). Times alpha (bit
    // 12, set by the texture-edge modes too) the product (alpha x coverage / 8) keeps its eight bits
    // for the blender and the alpha compare, and its top bits as the coverage, so that with
    // antialiasing (bit 3) one under 32 leaves none; without it the pixel is written whatever its
    // coverage. Bit 13 takes it as the blender's alpha (the coverage alone in 32nds, 255 at most).
    uint alpha8 = to8(color.a);
    bool timesAlpha = (rp.omL & 0x1000u) != 0u && cycle <= 1u;
    uint product = timesAlpha ? (alpha8 * raw.coverage) >> 3 : alpha8;
    uint coverage = timesAlpha ? product >> 5 : raw.coverage;
    bool covered = (rp.omL & 0x8u) == 0u || coverage > 0u;
    // Where the blender weighs memory by its coverage (B = memory alpha) and memory cannot be read in
    // drawing order, an edge's own coverage is left to the memory's: the pixel weighs whole.
    bool memoryAlpha = ((rp.omL >> 18) & 3u) == 1u || (cycle == 1u && ((rp.omL >> 16) & 3u) == 1u);
    uint weighed = memoryAlpha && !memoryReadable() ? 8u : raw.coverage;
    uint alpha = (rp.omL & 0x2000u) != 0u ? (timesAlpha ? (alpha8 * weighed) >> 3 : min(weighed << 5, 255u)) : alpha8;

    // Alpha compare: 1 against the blend colour's alpha, 3 against noise; copy mode drops zero alpha.
    uint alphaCompare = rp.omL & 3u;
    bool keep = covered;
    // The N64 pixel the fragment lies in: a field scissor and the alpha dither go by it.
    uvec2 n64Pixel = nearestUint(floor(gl_FragCoord.xy / max(fbParams.resolutionScale, vec2(1.0e-3))));
    // A field scissor keeps only the N64 lines of one parity (push constant bit 1 on, bit 0 odd).
    if ((rasterParams.padding1 & 2u) != 0u) {
        keep = keep && (n64Pixel.y & 1u) == (rasterParams.padding1 & 1u);
    }
    // The alpha dither (other mode H bits 4-5: the colour dither's pattern, its complement, noise,
    // none) adds its value, 0-7, to the alpha the compare sees; the pattern is the Bayer square
    // unless the colour dither takes the magic square, its squares on the N64 pixels.
    uint alphaDither = (rp.omH >> 4) & 3u;
    uint ditherAdd = 0u;
    if (alphaDither <= 1u) {
        uint m = ditherValue(((rp.omH >> 6) & 3u) == 0u ? 0u : 1u, n64Pixel, 0u);
        ditherAdd = alphaDither == 0u ? m : 7u - m;
    } else if (alphaDither == 2u) {
        ditherAdd = nearestUint(floor(noise * 65535.0)) >> 13;
    }
    uint comparedAlpha = min(alpha + ditherAdd, 255u);
    if (cycle == 2u) {
        keep = keep && (alphaCompare == 0u || color.a > 0.0);
    } else if (alphaCompare == 1u) {
        keep = keep && comparedAlpha >= to8(rdp.blendColor.a);
    } else if (alphaCompare == 3u) {
        keep = keep && float(comparedAlpha) / 255.0 >= noise;
    }

    // Depth (Z compare or update, other mode L bits 4-5; none in copy and fill modes): decals and,
    // where the depth target is read in order, the pixels that write depth compare here; the rest
    // in the pipeline. A pixel that only compares does so by its own z as the fragment's (in front
    // of memory's value where its 18 bits are, but for less than a sixteenth of a step); one that
    // writes gives what the z buffer keeps (DEPTH_VALUES: the pipelines that write depth, which so
    // give up the early test).
    float fragmentDepth = gl_FragCoord.z;
    // Whether the pixel is not wholly in front of memory's z, and whether it crosses memory's
    // surface in the interpenetrating mode: the blend that hangs on the coverage needs both.
    bool sameSurface = true, crossing = false;
    if (depthUsed) {
        if (zMode == 3u && (rp.omL & 0x10u) != 0u) {
            ivec2 p = ivec2(gl_FragCoord.xy);
            uvec2 memory = depthFields(texelFetch(gBackgroundDepth, p, 0).r);
            keep = keep && depthPasses(zMode, depthTest(depth, memory), false);
        }
#if defined(DEPTH_VALUES) && !defined(MULTISAMPLED)
        // A writer compares here where the depth target is read in order (its pipeline's own test
        // only writes): on the pixel's 18-bit z, not what it leaves, and by the coverage's overflow
        // where that decides (a pixel short of whole, within the reach of memory), which reads
        // memory's coverage.
        if (writerCompares) {
            bool interpenetrates = zMode == 1u && !writerTest.empty && writerTest.inFront && writerTest.farther;
            bool decides = zMode <= 1u && !writerTest.empty && writerTest.nearer &&
                           (!writerTest.inFront || interpenetrates);
            bool overflow = coverage >= 8u || !decides || coverageOverflows(coverage, memoryCoverage());
            keep = keep && depthPasses(zMode, writerTest, overflow);
            crossing = interpenetrates && overflow;
            sameSurface = writerTest.farther;
            alpha = crossing && (rp.omL & 0x2000u) != 0u ? interpenetrated(alpha, writerTest) : alpha;
        }
#endif
        fragmentDepth = (rp.omL & 0x20u) != 0u ? storedDepth(depth) : fragmentDepth;
    }
#ifndef MULTISAMPLED
    // A pixel that only compares, against the z memory where the pass keeps it (the pipeline's
    // test, by the fragment's depth, where not).
    if (cycle != 2u && (rp.omL & 0x30u) == 0x10u && zMode != 3u && fbParams.targetRead == 3u) {
        keep = keep && clamp(gl_FragCoord.z, 0.0, 1.0) < subpassLoad(gDepthMemory).r;
    }
#endif

    // The blender, in its 5-bit factors: a pixel blended with memory leaves the memory term to the
    // pipeline (the second output's alpha one minus the memory's factor over 32), and writes the
    // other term weighed by its factor, c f / 32. Where memory weighs 1 (an additive blend) or
    // nothing, that term is the RDP's truncation itself; otherwise it is lowered by 15.5 / 32 so
    // that the blend's rounding gives the truncation (which it does where c f is at least 16).
    vec3 result = color.rgb;
    float weight = 1.0;
    bool readsMemory = false;
    // The coverage the pixel leaves (0-7) where memory is read in drawing order, else -1.
    int keptCoverage = -1;
    if (cycle <= 1u) {
        uint p0 = (rp.omL >> 30) & 3u;
        uint a0 = (rp.omL >> 26) & 3u;
        uint m0 = (rp.omL >> 22) & 3u;
        uint b0 = (rp.omL >> 18) & 3u;
        BlendResult r = blendCycle(p0, a0, m0, b0, to8(color.rgb), alpha, shade.a, rdp);
        if (cycle == 1u && !r.memory) {
            uint p1 = (rp.omL >> 28) & 3u;
            uint a1 = (rp.omL >> 24) & 3u;
            uint m1 = (rp.omL >> 20) & 3u;
            uint b1 = (rp.omL >> 16) & 3u;
            r = blendCycle(p1, a1, m1, b1, r.color, alpha, shade.a, rdp);
        }
        readsMemory = blenderReadsMemory(rp) && r.memory;
        result = vec3(r.color) / 255.0;
        // The whole blend, and the coverage, from the target's texel where it is read in order.
        if (memoryReadable()) {
            CoverageBlend k = blendByCoverage(rp, cycle, to8(color.rgb), alpha, shade.a, rdp, coverage, readsMemory, r,
                                                sameSurface, crossing);
            result = vec3(k.color) / 255.0;
            keptCoverage = int(k.coverage);
            readsMemory = false;
        }
        if (readsMemory) {
            weight = 1.0 - float(r.memoryFactor) / 32.0;
            uvec3 weighed = r.color * r.factor;
            bool whole = r.memoryFactor == 0u || r.memoryFactor == 32u;
            result = whole ? vec3(weighed >> 5) / 255.0 : max(vec3(weighed) - 15.5, vec3(0.0)) / (32.0 * 255.0);
        }
    }

    // A target of the image's own pixels (the render-to-RDRAM path) holds a 16-bit image's
    // channels in their top five bits, as memory does: a pixel not blended with memory is cut to
    // them here, dithered as its draw says (other mode H bits 6-7), copies and fills undithered;
    // the encode dithers the blended ones.
    bool imagePixels = (fbParams.imagePixels & 0x100u) != 0u;
    if (imagePixels && (fbParams.imagePixels & 0x1Fu) == 2u && !readsMemory && cycle <= 2u) {
        uint pattern = cycle == 2u ? 3u : (rp.omH >> 6) & 3u;
        uint add = ditherAddend(pattern, nearestUint(floor(gl_FragCoord.xy)), nearestUint(floor(noise * 65535.0)));
        result = vec3((min(to8(result) + uvec3(add), uvec3(255u)) >> 3) << 3) / 255.0;
    }

#ifndef SPECIALIZED
    if (frParams.viewUbershaders != 0u) {
        result = mix(result, vec3(1.0, 0.0, 1.0), 0.5);
    }
#endif
    if (!keep) {
        discard;
    }
    // The alpha channel is the coverage the pixel keeps, in its top three bits (full is all ones on
    // the screen's targets): where memory is read in order, what the coverage destination leaves;
    // otherwise full (7), or as it was where the coverage wraps or is saved (other mode L bit 8,
    // whose pipelines then add this alpha to the target's). A copy writes its texel's alpha.
    float full = imagePixels ? 224.0 / 255.0 : 1.0;
    float written = (rp.omL & 0x100u) != 0u ? 0.0 : full;
    written = keptCoverage >= 0 ? (keptCoverage == 7 ? full : float(keptCoverage << 5) / 255.0) : written;
    pixelColor = vec4(result, cycle == 2u ? color.a : written);
    pixelAlpha = vec4(weight);
#ifdef DEPTH_VALUES
#ifndef MULTISAMPLED
    pixelDepthMemory = fragmentDepth;
#endif
    // Where the pass keeps the z memory the depth target only filters: a pixel in the farthest
    // step (memory empty for the z buffer's compare) leaves it at the far end.
#ifndef EARLY_DEPTH
    gl_FragDepth = fbParams.targetRead == 3u && fragmentDepth >= 262143.0 / 262144.0 ? 1.0 : fragmentDepth;
#endif
#endif
}
