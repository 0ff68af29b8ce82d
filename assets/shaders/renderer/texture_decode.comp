#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Decodes TMEM (one byte per element) into RGBA texels for every N64 format and size.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} cb;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) writeonly uniform image2D RGBA32;

uint tmemByte(uint address) {
    return texelFetch(TMEM, int(address & 4095u), 0).r & 0xFFu;
}

// TMEM address of byte offset k; odd rows swap their 4-byte groups in pairs.
uint tmemAddress(uint k, uint y, uint mask, bool highHalf) {
    uint a = cb.address + k;
    if ((y & 1u) != 0u) {
        uint r = cb.stride != 0u ? k - (k % cb.stride) : 0u;
        a = cb.address + r + ((((k - r) >> 2) ^ 1u) << 2) + (k & 3u);
    }
    a &= mask;
    if (highHalf) {
        a |= 2048u;
    }
    return a & 4095u;
}

float c8(uint v) {
    return float(v) / 255.0;
}

float widen4(uint v) {
    return c8((v << 4) | v);
}

vec4 rgba16(uint w) {
    uint r = (w >> 11) & 31u, g = (w >> 6) & 31u, b = (w >> 1) & 31u;
    return vec4(c8((r << 3) | (r >> 2)), c8((g << 3) | (g >> 2)), c8((b << 3) | (b >> 2)), float(w & 1u));
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= cb.Resolution.x || p.y >= cb.Resolution.y) {
        return;
    }
    uint x = p.x, y = p.y;
    bool split = cb.fmt == 0u && cb.siz == 3u;
    uint mask = (split || cb.tlut != 0u) ? 2047u : 4095u;
    uint s = split ? 2u : cb.siz;
    uint o = y * cb.stride + ((x << s) >> 1);
    uint b0 = tmemByte(tmemAddress(o, y, mask, false));
    uint b1 = tmemByte(tmemAddress(o + 1u, y, mask, false));
    uint b2 = 0u, b3 = 0u;
    if (cb.siz == 3u) {
        b2 = tmemByte(split ? tmemAddress(o, y, mask, true) : tmemAddress(o + 2u, y, mask, false));
        b3 = tmemByte(split ? tmemAddress(o + 1u, y, mask, true) : tmemAddress(o + 3u, y, mask, false));
    }
    uint n = (x & 1u) == 0u ? (b0 >> 4) : (b0 & 15u);
    bool odd = (x & 1u) != 0u;

    vec4 color = vec4(0.0, 0.0, 0.0, 1.0);
    if (cb.tlut != 0u) {
        uint entry = cb.siz == 0u ? 2048u + (cb.palette << 7) + (n << 3) : 2048u + (b0 << 3);
        uint value = (tmemByte(entry) << 8) | tmemByte(entry + 1u);
        if (cb.tlut == 0x8000u) {
            color = rgba16(value);
        } else if (cb.tlut == 0xC000u) {
            color = vec4(vec3(c8(value >> 8)), c8(value & 0xFFu));
        }
    } else if (cb.siz == 0u) {
        if (cb.fmt == 2u) {
            color = vec4(c8((cb.palette << 4) | n));
        } else if (cb.fmt == 3u) {
            uint i = n & 14u;
            color = vec4(vec3(c8((i << 4) | (i << 1) | (i >> 2))), (n & 1u) != 0u ? 1.0 : 0.0);
        } else if (cb.fmt == 0u || cb.fmt == 4u) {
            color = vec4(widen4(n));
        }
    } else if (cb.siz == 1u) {
        if (cb.fmt == 3u) {
            color = vec4(vec3(widen4(b0 >> 4)), widen4(b0 & 15u));
        } else if (cb.fmt == 0u || cb.fmt == 2u || cb.fmt == 4u) {
            color = vec4(c8(b0));
        }
    } else if (cb.siz == 2u) {
        if (cb.fmt == 0u) {
            color = rgba16((b0 << 8) | b1);
        } else if (cb.fmt == 3u) {
            color = vec4(vec3(c8(b0)), c8(b1));
        } else if (cb.fmt == 2u || cb.fmt == 4u) {
            color = vec4(c8(b0), c8(b1), c8(b0), c8(b1));
        } else if (cb.fmt == 1u) {
            // YUV: a pair of texels is U Y0 V Y1; a texel is (U, V, Y, Y), converted where it is sampled.
            uint pair = o & ~3u;
            uint u = tmemByte(tmemAddress(pair, y, mask, false));
            uint v = tmemByte(tmemAddress(pair + 2u, y, mask, false));
            color = vec4(c8(u), c8(v), c8(b1), c8(b1));
        }
    } else if (cb.siz == 3u) {
        if (cb.fmt == 0u) {
            color = vec4(c8(b0), c8(b1), c8(b2), c8(b3));
        } else if (cb.fmt == 2u || cb.fmt == 3u || cb.fmt == 4u) {
            color = odd ? vec4(c8(b0), c8(b1), c8(b0), c8(b1)) : vec4(c8(b2), c8(b3), c8(b2), c8(b3));
        }
    }
    imageStore(RGBA32, ivec2(p), color);
}
