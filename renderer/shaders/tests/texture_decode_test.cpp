// textureDecode over random TMEM for every format, size and palette mode, against a decoder
// written here from the TMEM layout and the N64 texel formats.
#include <array>
#include <random>

#include "gpu_helpers.hpp"
#include "prism/descriptor_sets.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// One value of this type feeds both sides of the comparison: it is handed to the shader's dispatch
// and to decodeTexel.
struct DecodeParams {
    uint32_t width, height, fmt, siz, address, stride, tlut, palette;
};

using Texel = std::array<uint8_t, 4>;

// Repeating the digit maps the full range: 0 stays 0, 10 becomes 0xAA and 15 becomes 255.
uint8_t widen4(uint32_t v) { return uint8_t((v << 4) | v); }

// The top three bits fill the low end, so 31 becomes 248 + 7 = 255 and 16 becomes 128 + 4 = 132.
uint8_t widen5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }

Texel fromRGBA16(uint32_t w) {
    return {widen5((w >> 11) & 31), widen5((w >> 6) & 31), widen5((w >> 1) & 31), uint8_t((w & 1) ? 255 : 0)};
}

// One texel as the RDP sees TMEM: odd rows have their 8-byte halves swapped in 4-byte groups,
// 32-bit RGBA keeps red/green in the low half of TMEM and blue/alpha in the high half; 16-bit
// YUV holds a texel pair as U Y0 V Y1.
Texel decodeTexel(const std::vector<uint8_t>& tmem, const DecodeParams& p, uint32_t x, uint32_t y) {
    const bool split = p.fmt == 0 && p.siz == 3;
    // Split and palette texels may only address the low 2048 bytes, because the high half holds
    // blue and alpha or the palette.
    const uint32_t mask = (split || p.tlut != 0) ? 2047 : 4095;
    auto address = [&](uint32_t k, bool high) {
        uint32_t a = p.address + k;
        if (y % 2 == 1) {
            // A stride of 0 treats everything as one row and avoids a division by zero.
            const uint32_t rowStart = p.stride != 0 ? k - k % p.stride : 0;
            const uint32_t inRow = k - rowStart;
            // The swap counts from the start of the row, not from the start of TMEM, which matters
            // for an unaligned tile address. With a stride of 40, byte 5 of an odd row is in group
            // 1 and is read from group 0, as byte 1.
            a = p.address + rowStart + ((inRow / 4) ^ 1) * 4 + k % 4;
        }
        // Wrapping has to come before the high half is selected: in a split tile 0x7F0 + 16 is
        // 2048 and must return to 0, not run into the upper half.
        a &= mask;
        if (high) a |= 2048;
        return a & 4095;
    };
    const uint32_t shift = split ? 2 : p.siz;
    // Shifting up and then halving handles 4-bit texels too: x = 5 gives byte 2 at size 0, 5 at
    // size 1 and 10 at size 2. A split texel takes two bytes from each half, so it advances by 2
    // instead of 4.
    const uint32_t o = y * p.stride + ((x << shift) >> 1);
    const uint32_t b0 = tmem[address(o, false)], b1 = tmem[address(o + 1, false)];
    uint32_t b2 = 0, b3 = 0;
    if (p.siz == 3) {
        b2 = split ? tmem[address(o, true)] : tmem[address(o + 2, false)];
        b3 = split ? tmem[address(o + 1, true)] : tmem[address(o + 3, false)];
    }
    const uint32_t n = x % 2 == 0 ? b0 >> 4 : b0 & 15;
    const Texel none = {0, 0, 0, 255};
    if (p.tlut != 0) {
        // Palette entries are 8 bytes apart and only the first two bytes are read. A 4-bit texel
        // picks one of 16 entries in its 128-byte palette: palette 2 with index 3 is 2048 + 256 +
        // 24 = 2328. Larger sizes use their first byte as the index and ignore the palette number.
        const uint32_t entry = p.siz == 0 ? 2048 + p.palette * 128 + n * 8 : 2048 + b0 * 8;
        const uint32_t value = (uint32_t(tmem[entry % 4096]) << 8) | tmem[(entry + 1) % 4096];
        if (p.tlut == 0x8000) return fromRGBA16(value);
        if (p.tlut == 0xC000) {
            const uint8_t i = uint8_t(value >> 8);
            return {i, i, i, uint8_t(value & 0xFF)};
        }
        return none;
    }
    const bool rgba = p.fmt == 0, ci = p.fmt == 2, ia = p.fmt == 3, intensity = p.fmt == 4;
    auto all = [](uint32_t v) { return Texel{uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)}; };
    switch (p.siz) {
    case 0:
        // Without a palette lookup the index itself is the result, with the palette number above
        // it: palette 5 and index 3 give 0x53.
        if (ci) return all((p.palette << 4) | n);
        if (ia) {
            const uint32_t i = n & 14;
            // Three bits of intensity are repeated to fill eight: n = 10 gives 0xA0, 0x14 and 2,
            // together 0xB6.
            const uint8_t level = uint8_t((i << 4) | (i << 1) | (i >> 2));
            return {level, level, level, uint8_t((n & 1) ? 255 : 0)};
        }
        if (rgba || intensity) return all(widen4(n));
        return none;
    case 1:
        if (ia) return {widen4(b0 >> 4), widen4(b0 >> 4), widen4(b0 >> 4), widen4(b0 & 15)};
        if (rgba || ci || intensity) return all(b0);
        return none;
    case 2:
        if (rgba) return fromRGBA16((b0 << 8) | b1);
        if (ia) return {uint8_t(b0), uint8_t(b0), uint8_t(b0), uint8_t(b1)};
        if (ci || intensity) return {uint8_t(b0), uint8_t(b1), uint8_t(b0), uint8_t(b1)};
        if (p.fmt == 1) {
            // Two texels U Y0 V Y1, each (U, V, its Y, its Y).
            const uint32_t pair = o - o % 4;
            // For x = 3 in row 0, o is 6 and pair is 4: U comes from 4, V from 6 and this texel's
            // Y from 7.
            return {tmem[address(pair, false)], tmem[address(pair + 2, false)], uint8_t(b1), uint8_t(b1)};
        }
        return none;
    default:
        if (rgba) return {uint8_t(b0), uint8_t(b1), uint8_t(b2), uint8_t(b3)};
        if (ci || ia || intensity) {
            return x % 2 == 1 ? Texel{uint8_t(b0), uint8_t(b1), uint8_t(b0), uint8_t(b1)}
                              : Texel{uint8_t(b2), uint8_t(b3), uint8_t(b2), uint8_t(b3)};
        }
        return none;
    }
}

class TextureDecodeTest : public GpuTest {};

TEST_F(TextureDecodeTest, EveryFormatSizeAndPaletteModeMatchesTheCpuDecoder) {
    // The fixed seed gives the same TMEM on every run, so a mismatch can be reproduced.
    std::mt19937 random(1234);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t& b : tmem) b = uint8_t(random());
    auto tmemTexture = makeTexture1D(4096, RenderFormat::R8_UINT);
    upload(tmemTexture.get(), tmem.data(), 4096, 1, 1, RenderFormat::R8_UINT);

    // Wider than one workgroup and not a multiple of 8, so the edge invocations are skipped.
    constexpr uint32_t width = 19, height = 10;
    auto output = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::STORAGE);
    TextureDecodeDescriptorSet set(renderDevice);
    set.get()->setTexture(set.TMEM, tmemTexture.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.RGBA32, output.get(), RenderTextureLayout::GENERAL);
    const ShaderLibrary& library = sharedLibrary();

    // The last mode is neither of the two palette formats and expects opaque black.
    const uint32_t tluts[] = {0, 0x8000, 0xC000, 0x4000};
    for (uint32_t fmt = 0; fmt <= 5; fmt++) {
        for (uint32_t siz = 0; siz <= 3; siz++) {
            for (uint32_t tlut : tluts) {
                // An address near the end of TMEM makes the rows wrap through the address mask.
                const DecodeParams p{
                    width, height,          fmt, siz, (fmt * 4 + siz) % 2 == 0 ? 0x123u : 0x7F0u, siz == 3 ? 80u : 40u,
                    tlut,  (fmt + siz) % 16};
                SCOPED_TRACE(testing::Message() << "fmt " << fmt << " siz " << siz << " tlut " << tlut);
                // The set binds the output as GENERAL, so it is brought into that layout before
                // each dispatch.
                run([&] {
                    RenderTextureBarrier toGeneral{output.get(), RenderTextureLayout::GENERAL};
                    list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
                });
                // Rounding up gives 3 by 2 groups, which cover 24 by 16 texels.
                dispatch(library.textureDecode, {set.get()}, &p, (width + 7) / 8, (height + 7) / 8);
                const std::vector<uint8_t> pixels =
                    readBack(output.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
                int mismatches = 0;
                for (uint32_t y = 0; y < height; y++) {
                    for (uint32_t x = 0; x < width; x++) {
                        const Texel expected = decodeTexel(tmem, p, x, y);
                        const uint8_t* got = &pixels[(y * width + x) * 4];
                        // The counter rises only for a differing texel, and the first three of
                        // each combination are reported.
                        if (Texel{got[0], got[1], got[2], got[3]} != expected && mismatches++ < 3) {
                            ADD_FAILURE()
                                << "texel " << x << "," << y << ": got " << int(got[0]) << " " << int(got[1]) << " "
                                << int(got[2]) << " " << int(got[3]) << ", expected " << int(expected[0]) << " "
                                << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]);
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace Prism::test
