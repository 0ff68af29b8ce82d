// N64 pixel words, depth words, dither patterns, the per-pixel random numbers and whole numbers
// from floats, shared by the framebuffer conversion shaders and the raster pixel stage.

// Whole numbers from floats of 0 to 2^23 without a float-to-integer conversion, which CPU devices
// (lavapipe) make one pixel at a time: added to 2^23, a float keeps its value rounded to the
// nearest (even on a half), as roundEven does, in its low mantissa bits (where the device's adds
// round to nearest, as every device we run on does; Vulkan leaves the mode to the device).
// `precise`, so that no multiply before it is fused with the add (that would round once instead
// of twice). One form for each width.
#define NEAREST_UINT(F, U)                                                                         \
    U nearestUint(F v) {                                                                           \
        precise F biased = v + 8388608.0;                                                          \
        return floatBitsToUint(biased) - 0x4B000000u;                                              \
    }
NEAREST_UINT(float, uint)
NEAREST_UINT(vec2, uvec2)
NEAREST_UINT(vec3, uvec3)
NEAREST_UINT(vec4, uvec4)
#undef NEAREST_UINT
// The same for whole floats of either sign, -2^22 to 2^22: 1.5 x 2^23 keeps the sum's exponent.
int wholeInt(float v) {
    precise float biased = v + 12582912.0;
    return int(floatBitsToUint(biased) - 0x4B400000u);
}
ivec2 wholeInt(vec2 v) {
    precise vec2 biased = v + 12582912.0;
    return ivec2(floatBitsToUint(biased) - 0x4B400000u);
}
// a / b rounded down, for whole a of -2^22 to 2^22 and b of 1 or more, in floats: half a unit on
// keeps every quotient clear of the rounding of the division.
ivec2 floorDivide(ivec2 a, ivec2 b) { return wholeInt(floor((vec2(a) + 0.5) / vec2(b))); }

// Pixel words travel in N64 byte order; turn one around for arithmetic (siz 2: two bytes, siz 3: four).
uint endianSwap(uint w, uint siz) {
    if (siz == 2u) {
        return ((w & 0xFFu) << 8) | ((w >> 8) & 0xFFu);
    }
    if (siz == 3u) {
        return (w << 24) | ((w & 0xFF00u) << 8) | ((w >> 8) & 0xFF00u) | (w >> 24);
    }
    return w;
}

// Sixteen TEA rounds: cheap, well-mixed random numbers per pixel.
uint initRand(uint seed, uint index) {
    uint p = seed;
    uint q = index;
    uint sum = 0u;
    for (int i = 0; i < 16; i++) {
        sum += 0x9E3779B9u;
        p += ((q << 4) + 0xA341316Cu) ^ (q + sum) ^ ((q >> 5) + 0xC8013EA4u);
        q += ((p << 4) + 0xAD90777Du) ^ (p + sum) ^ ((p >> 5) + 0x7E95761Eu);
    }
    return p;
}

const uint DitherMagicSquare[16] = uint[16](0u, 6u, 1u, 7u, 4u, 2u, 5u, 3u, 3u, 5u, 2u, 4u, 7u, 1u, 6u, 0u);
const uint DitherBayer[16] = uint[16](0u, 4u, 1u, 5u, 4u, 0u, 5u, 1u, 3u, 7u, 2u, 6u, 7u, 3u, 6u, 2u);

// One return only, so that the raster shaders can inline it.
uint ditherValue(uint pattern, uvec2 position, uint randomValue) {
    uint index = (position.y & 3u) * 4u + (position.x & 3u);
    uint m = 0u;
    if (pattern == 0u) {
        m = DitherMagicSquare[index];
    } else if (pattern == 1u) {
        m = DitherBayer[index];
    } else if (pattern == 2u) {
        m = randomValue & 7u;
    }
    return m;
}

// What the RDP's colour dither adds before a channel is cut to five bits: it rounds up where the
// channel's low three bits exceed the pattern's value m, which is (c + 7 - m) >> 3; without a
// dither (pattern 3) it truncates.
uint ditherAddend(uint pattern, uvec2 position, uint randomValue) {
    return pattern >= 3u ? 0u : 7u - ditherValue(pattern, position, randomValue);
}

float widen5(uint c) {
    return float((c << 3) | (c >> 2)) / 255.0;
}

vec4 rgba16ToFloat4(uint w) {
    return vec4(widen5((w >> 11) & 31u), widen5((w >> 6) & 31u), widen5((w >> 1) & 31u), float(w & 1u));
}

// An RGBA16 pixel as the RDP's blender reads it from memory: each 5-bit channel in the top bits of
// its byte. The render-to-RDRAM targets hold 16-bit images so, which no dither can change.
vec4 rgba16ToStoredFloat4(uint w) {
    return vec4(float((w >> 8) & 0xF8u), float((w >> 3) & 0xF8u), float((w << 2) & 0xF8u), float(w & 1u) * 255.0) /
           255.0;
}

vec4 rgba32ToFloat4(uint w) {
    return vec4(float(w >> 24), float((w >> 16) & 0xFFu), float((w >> 8) & 0xFFu), float(w & 0xFFu)) / 255.0;
}

// The z buffer's 14-bit z: an exponent (the 18-bit z's leading ones, at most 7) over an 11-bit
// mantissa, the bits after them; expanded it gives the lowest 18-bit z of its step.
uint compressZ(uint z) {
    uint zeros = ~z & 0x3FFFFu;
    uint e = zeros == 0u ? 7u : min(7u, uint(17 - findMSB(zeros)));
    return (e << 11) | ((z >> (6u - min(e, 6u))) & 0x7FFu);
}

// The 18-bit z the 14-bit form keeps of z: its bits below the mantissa cleared.
uint keptZ(uint z) {
    uint zeros = ~z & 0x3FFFFu;
    uint lost = zeros == 0u ? 0u : uint(max(findMSB(zeros) - 11, 0));
    return (z >> lost) << lost;
}

uint expandZ(uint c) {
    uint e = c >> 11;
    return ((c & 0x7FFu) << (6u - min(6u, e))) + (0x40000u - (0x40000u >> e));
}

// A depth target holds what the z buffer keeps of a pixel, exactly in a float: the 18-bit z its
// 14-bit form expands to, in 2^-18 steps, and below it the 4-bit depth slope (a power of two's
// exponent) in 2^-22 steps. Ordered by z first, the target's own compare is the RDP's in front.
// The farthest z with slope 0, an empty buffer, is 1.0, a cleared target's value.
float depthValue(uint z, uint dz) {
    uint v = (min(z, 0x3FFFFu) << 4) | (dz & 15u);
    return v == 0x3FFFF0u ? 1.0 : float(v) / 4194304.0;
}

// The 18-bit z and the 4-bit slope of a target's value.
uvec2 depthFields(float depth) {
    uint v = min(nearestUint(floor(clamp(depth, 0.0, 1.0) * 4194304.0)), 0x3FFFF0u);
    return uvec2(v >> 4, v & 15u);
}

// A z buffer word: the 14-bit z over the slope's top two bits (the two bits below them live in the
// RDP's hidden bits, which RDRAM here has not: read back they are 0).
float depth16ToFloat(uint w) {
    return depthValue(expandZ((w >> 2) & 0x3FFFu), (w & 3u) << 2);
}

uint floatToDepth16(float depth) {
    uvec2 f = depthFields(depth);
    return (compressZ(f.x) << 2) | (f.y >> 2);
}

uint floatToUINT8(float v) {
    return uint(roundEven(clamp(v, 0.0, 1.0) * 255.0));
}

// A target's alpha is what the image's pixels keep besides colour: the coverage in its top three
// bits (a 16-bit pixel keeps the top one), or a fill's byte as it is.
uint coverageBit(float alpha, bool usesHDR) {
    return uint(roundEven(clamp(alpha, 0.0, 1.0) * (usesHDR ? 65535.0 : 255.0))) >> (usesHDR ? 15u : 7u);
}

uint float4ToRGBA16(vec4 c, uint ditherAdd, bool usesHDR) {
    uvec3 k = uvec3(roundEven(clamp(c.rgb * 255.0, 0.0, 255.0)));
    uvec3 q = min(k + uvec3(ditherAdd), uvec3(255u)) >> 3;
    return (q.r << 11) | (q.g << 6) | (q.b << 1) | coverageBit(c.a, usesHDR);
}

uint float4ToRGBA32(vec4 c) {
    return (floatToUINT8(c.r) << 24) | (floatToUINT8(c.g) << 16) | (floatToUINT8(c.b) << 8) | floatToUINT8(c.a);
}

// A pixel word (after the byte swap) as a colour; `stored` keeps a 16-bit pixel as the blender reads it.
vec4 uintToFloat4(uint w, uint fmt, uint siz, bool stored) {
    if (siz == 1u) {
        return vec4(float(w & 0xFFu) / 255.0);
    }
    if (siz == 2u && fmt == 0u) {
        return stored ? rgba16ToStoredFloat4(w) : rgba16ToFloat4(w);
    }
    if (siz == 3u && fmt == 0u) {
        return rgba32ToFloat4(w);
    }
    return vec4(0.0);
}
