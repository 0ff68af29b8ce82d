// N64 pixel words, depth words, dither patterns and the per-pixel random numbers shared by the
// framebuffer conversion shaders.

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

float depth16ToFloat(uint w) {
    uint e = (w & 0xE000u) >> 13;
    uint m = (w & 0x1FFCu) >> 2;
    return float((m << (6u - min(6u, e))) + (0x40000u - (0x40000u >> e))) / 262143.0;
}

// Depth in 0..1 to the N64 depth word (exponent in bits 13-15, mantissa in 2-12, delta bits 0).
uint floatToDepth16(float depth) {
    uint z = uint(roundEven(clamp(depth, 0.0, 1.0) * 262143.0));
    uint zeros = ~z & 0x3FFFFu;
    uint e = zeros == 0u ? 7u : min(7u, uint(17 - findMSB(zeros)));
    uint m = z >> (6u - min(e, 6u));
    return (e << 13) | ((m & 0x7FFu) << 2);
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
