// The hash is checked against one-shot XXH3 over byte streams assembled by hand from the
// layout rules (which TMEM bytes, in which order, then the trailer).
#include "textures/tmem_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>
#include <xxhash.h>

namespace {

using Prism::TileDescriptor;

std::array<uint8_t, 4096> noisyTMEM() {
    std::array<uint8_t, 4096> t{};
    uint32_t x = 0x12345678;
    for (auto& b : t) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return t;
}

struct Expected {
    const std::array<uint8_t, 4096>& tmem;
    std::vector<uint8_t> bytes;
    Expected& at(uint32_t offset, uint32_t n) {
        bytes.insert(bytes.end(), tmem.begin() + offset, tmem.begin() + offset + n);
        return *this;
    }
    uint64_t done(const TileDescriptor& t, uint16_t w, uint16_t h, uint32_t tlut) {
        const uint8_t tail[12] = {uint8_t(w),
                                  uint8_t(w >> 8),
                                  uint8_t(h),
                                  uint8_t(h >> 8),
                                  uint8_t(tlut),
                                  uint8_t(tlut >> 8),
                                  uint8_t(tlut >> 16),
                                  uint8_t(tlut >> 24),
                                  uint8_t(t.line),
                                  uint8_t(t.line >> 8),
                                  t.siz,
                                  t.fmt};
        bytes.insert(bytes.end(), tail, tail + 12);
        return XXH3_64bits(bytes.data(), bytes.size());
    }
};

Expected ex(const std::array<uint8_t, 4096>& tm) { return Expected{tm, {}}; }

TileDescriptor tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    TileDescriptor t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem;
    t.palette = palette;
    return t;
}

TEST(TMEMHash, PackedRowsAreOneSpanInEveryVersion) {
    const auto tm = noisyTMEM();
    const TileDescriptor t = tile(0, 2, 2, 4); // 16-bit, 8 wide: stride 16 = row bytes
    const uint64_t want = ex(tm).at(32, 64).done(t, 8, 4, 0);
    for (uint32_t v = 0; v <= 5; v++) {
        EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 8, 4, 0, v), want) << "version " << v;
    }
}

TEST(TMEMHash, PaddedRowsPerVersion) {
    const auto tm = noisyTMEM();
    // 16-bit, width 8, line 3: stride 24 > 16 row bytes.
    const TileDescriptor t = tile(0, 2, 3, 0);
    const uint64_t contiguous = ex(tm).at(0, 88).done(t, 8, 4, 0);
    const uint64_t rows = ex(tm).at(0, 16).at(24, 16).at(48, 16).at(72, 16).done(t, 8, 4, 0);
    const uint64_t want[6] = {contiguous, contiguous, rows, rows, rows, rows};
    for (uint32_t v = 0; v <= 5; v++) {
        EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 8, 4, 0, v), want[v]) << "version " << v;
    }

    // Width 6 gives 12 row bytes: from version 4 the odd rows' last half word comes from its swapped place.
    const TileDescriptor t2 = tile(0, 2, 2, 0);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t2, 6, 2, 0, 3), ex(tm).at(0, 12).at(16, 12).done(t2, 6, 2, 0));
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t2, 6, 2, 0, 4), ex(tm).at(0, 12).at(16, 8).at(28, 4).done(t2, 6, 2, 0));
    // Four bytes left over in an odd row are taken from the word's other half.
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t2, 2, 2, 0, 5), // row bytes 4
              ex(tm).at(0, 4).at(20, 4).done(t2, 2, 2, 0));
}

TEST(TMEMHash, SpansWrapAroundTMEM) {
    const auto tm = noisyTMEM();
    // Starts at 4088 and needs 16 bytes: 8 at the end, then 8 from the start.
    const TileDescriptor t = tile(0, 2, 2, 511);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 8, 1, 0, 5), ex(tm).at(4088, 8).at(0, 8).done(t, 8, 1, 0));
    // A row longer than TMEM: everything from the start to the end, then from 0 up to the start.
    const TileDescriptor big = tile(0, 2, 0, 100);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), big, 4000, 1, 0, 5),
              ex(tm).at(800, 4096 - 800).at(0, 800).done(big, 4000, 1, 0));
}

TEST(TMEMHash, RGBA32HashesBothHalves) {
    const auto tm = noisyTMEM();
    // 32-bit RGBA, width 4: 8 row bytes in each half, stride 8, wraps within 2048.
    const TileDescriptor t = tile(0, 3, 1, 10);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 4, 3, 0, 5), ex(tm).at(80, 24).at(2048 + 80, 24).done(t, 4, 3, 0));
    const TileDescriptor padded = tile(0, 3, 2, 0);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), padded, 4, 2, 0, 5),
              ex(tm).at(0, 8).at(16, 8).at(2048, 8).at(2048 + 16, 8).done(padded, 4, 2, 0));
}

TEST(TMEMHash, WidthOneFourBitHasOneRowByte) {
    const auto tm = noisyTMEM();
    const TileDescriptor t = tile(0, 0, 1, 0);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 1, 1, 0, 5), ex(tm).at(0, 1).done(t, 1, 1, 0));
}

TEST(TMEMHash, FourBitPaletteUsesOnlyTheIndicesItsTexelsUse) {
    auto tm = noisyTMEM();
    // 4-bit colour-indexed 16x2: 8 row bytes, texels with indices 0 and 1 only.
    const uint8_t pattern[4] = {0x00, 0x01, 0x10, 0x11};
    for (uint32_t i = 0; i < 16; i++) {
        tm[i] = pattern[i % 4];
    }
    const TileDescriptor t = tile(2, 0, 1, 0, 3);
    const uint32_t pb = 2048 + 3 * 128;
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 16, 2, 0x8000, 5),
              ex(tm).at(0, 16).at(pb, 8).at(pb + 8, 8).done(t, 16, 2, 0x8000));
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 16, 2, 0x8000, 4), ex(tm).at(0, 16).at(pb, 128).done(t, 16, 2, 0x8000));

    // Another palette number moves the palette bytes; another TLUT mode only changes the trailer.
    EXPECT_NE(Prism::hashTMEM(tm.data(), t, 16, 2, 0x8000, 5),
              Prism::hashTMEM(tm.data(), tile(2, 0, 1, 0, 4), 16, 2, 0x8000, 5));
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 16, 2, 0xC000, 5),
              ex(tm).at(0, 16).at(pb, 8).at(pb + 8, 8).done(t, 16, 2, 0xC000));

    // Only the RDP's four palette bits count: 0xF3 is palette 3, and nothing past TMEM is read
    // (the texels are in a heap block of exactly 4096 bytes, so a sanitizer build would see it).
    std::vector<uint8_t> exact(tm.begin(), tm.end());
    for (const uint8_t bigPalette : {uint8_t(0x13), uint8_t(0xF3)}) {
        for (uint32_t v = 0; v <= 5; v++) {
            EXPECT_EQ(Prism::hashTMEM(exact.data(), tile(2, 0, 1, 0, bigPalette), 16, 2, 0x8000, v),
                      Prism::hashTMEM(tm.data(), t, 16, 2, 0x8000, v))
                << "palette " << int(bigPalette) << " version " << v;
        }
    }

    // All 16 indices used: the whole 128-byte palette in one piece.
    for (uint32_t i = 0; i < 8; i++) {
        tm[i] = uint8_t((2 * i) | ((2 * i + 1) << 4));
    }
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 16, 2, 0x8000, 5), ex(tm).at(0, 16).at(pb, 128).done(t, 16, 2, 0x8000));
}

TEST(TMEMHash, EightBitPaletteByWordsOfTheUsedSet) {
    auto tm = noisyTMEM();
    // 8-bit colour-indexed, 64x4 = 256 texels covering every index except 200.
    for (uint32_t i = 0; i < 256; i++) {
        tm[i] = uint8_t(i == 200 ? 0 : i);
    }
    const TileDescriptor t = tile(2, 1, 8, 0);
    Expected e = ex(tm);
    e.at(0, 256).at(2048, 512).at(2048 + 512, 512).at(2048 + 1024, 512);
    for (uint32_t k = 0; k < 64; k++) {
        if (192 + k != 200) {
            e.at(2048 + 1536 + k * 8, 8);
        }
    }
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 64, 4, 0x8000, 5), e.done(t, 64, 4, 0x8000));
    // Before version 5 the whole 2048-byte palette; before version 3 texels wrap in all of TMEM.
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 64, 4, 0x8000, 4), ex(tm).at(0, 256).at(2048, 2048).done(t, 64, 4, 0x8000));
    const TileDescriptor high = tile(2, 1, 8, 300); // starts at 2400
    EXPECT_EQ(Prism::hashTMEM(tm.data(), high, 64, 1, 0x8000, 2),
              ex(tm).at(2400, 64).at(2048, 2048).done(high, 64, 1, 0x8000));
    EXPECT_EQ(Prism::hashTMEM(tm.data(), high, 64, 1, 0x8000, 3),
              ex(tm).at(352, 64).at(2048, 2048).done(high, 64, 1, 0x8000));
}

TEST(TMEMHash, VersionsZeroAndOneAgree) {
    const auto tm = noisyTMEM();
    const TileDescriptor t = tile(2, 0, 3, 17, 5);
    EXPECT_EQ(Prism::hashTMEM(tm.data(), t, 20, 9, 0x8000, 0), Prism::hashTMEM(tm.data(), t, 20, 9, 0x8000, 1));
}

} // namespace

// Padded and colour-indexed textures, each against the byte stream the layout rules give: rows at
// their stride (padding left out), palette runs of the indices the texels use, pieces long enough
// to be streamed next to short ones, and rows that add up to more than one TMEM.
TEST(TMEMHash, PaddedAndPalettedTexturesHashTheirBytes) {
    // Rows of rowBytes (a multiple of 8) at a stride; a row past the end of TMEM continues at 0.
    auto rows = [](Expected& e, uint32_t start, uint32_t stride, uint32_t rowBytes, uint32_t height) {
        for (uint32_t i = 0; i < height; i++) {
            const uint32_t a = (start + i * stride) & 4095;
            if (a + rowBytes > 4096) {
                e.at(a, 4096 - a).at(0, std::min(a, rowBytes - (4096 - a)));
            } else {
                e.at(a, rowBytes);
            }
        }
    };
    struct Case {
        const char* what;
        TileDescriptor tile;
        uint16_t width, height;
        uint32_t tlut;
        void (*texels)(std::array<uint8_t, 4096>& tm); // null: the noise as it is
        std::function<void(Expected&)> bytes;
    };
    const Case cases[] = {
        {"16-bit, 30 rows of 128 bytes at stride 136", tile(0, 2, 17, 0), 64, 30, 0, nullptr,
         [&](Expected& e) { rows(e, 0, 136, 128, 30); }},
        {"16-bit, rows from TMEM word 40", tile(0, 2, 9, 40), 32, 7, 0, nullptr,
         [&](Expected& e) { rows(e, 320, 72, 64, 7); }},
        {"16-bit, twelve 512-byte rows: more than one TMEM, the seventh wraps", tile(0, 2, 65, 0), 256, 12, 0, nullptr,
         [&](Expected& e) { rows(e, 0, 520, 512, 12); }},
        {"16-bit, 4000-byte rows that wrap", tile(0, 2, 511, 0), 2000, 4, 0, nullptr,
         [&](Expected& e) { rows(e, 0, 4088, 4000, 4); }},
        {"8-bit CI, padded rows using indices 0-49 and 100-119", tile(2, 1, 9, 0), 64, 8, 0x8000,
         [](std::array<uint8_t, 4096>& tm) {
             for (uint32_t i = 0; i < 8; i++) {
                 for (uint32_t x = 0; x < 72; x++) {
                     // The padding holds indices the texels do not use: they must not count.
                     tm[i * 72 + x] =
                         x >= 64 ? 255 : uint8_t((i * 64 + x) % 70 < 50 ? (i * 64 + x) % 70 : 50 + (i * 64 + x) % 70);
                 }
             }
         },
         [&](Expected& e) {
             rows(e, 0, 72, 64, 8);
             e.at(2048, 50 * 8).at(2048 + 100 * 8, 20 * 8);
         }},
        {"8-bit CI, 2048 packed texel bytes (streamed) and every index", tile(2, 1, 8, 0), 64, 32, 0x8000,
         [](std::array<uint8_t, 4096>& tm) {
             for (uint32_t i = 0; i < 2048; i++) tm[i] = uint8_t(i * 7);
         },
         [](Expected& e) { e.at(0, 2048).at(2048, 2048); }},
        {"4-bit CI, padded rows: odd rows from the word's other half", tile(2, 0, 2, 0, 5), 8, 4, 0x8000,
         [](std::array<uint8_t, 4096>& tm) {
             for (uint32_t at : {0u, 20u, 32u, 52u}) {
                 for (uint32_t k = 0; k < 4; k++) tm[at + k] = k & 1 ? 0x21 : 0x12;
             }
         },
         [](Expected& e) { e.at(0, 4).at(20, 4).at(32, 4).at(52, 4).at(2048 + 5 * 128 + 8, 16); }},
    };
    for (const Case& c : cases) {
        auto tm = noisyTMEM();
        if (c.texels != nullptr) {
            c.texels(tm);
        }
        Expected e = ex(tm);
        c.bytes(e);
        EXPECT_EQ(Prism::hashTMEM(tm.data(), c.tile, c.width, c.height, c.tlut, 5),
                  e.done(c.tile, c.width, c.height, c.tlut))
            << c.what;
    }
}

// The palette case has a wide path (AVX-512, where the CPU has it) next to the plain one: both
// must give the hash of the layout's bytes, for texel counts on either side of where the wide path
// changes method (384 texels), with short pieces, with more texels than the list of untested ones
// holds (rows that wrap in the 2048 bytes a palette texture may use), and for sets that fill, stay
// small or sit at word edges.
TEST(TMEMHash, WideAndPlainPaletteSetsHashTheSameBytes) {
    struct Shape {
        uint16_t width, height, line; // 8-bit texels: row bytes = width, stride = 8 * line
    };
    const Shape shapes[] = {{64, 32, 8}, {64, 9, 8}, {40, 13, 5},  {8, 1, 1},    {64, 20, 9},  {128, 15, 17},
                            {8, 100, 1}, {64, 6, 8}, {384, 1, 48}, {385, 1, 49}, {256, 16, 33}};
    using Fill = uint8_t (*)(uint32_t i, uint8_t noise);
    const Fill fills[] = {
        [](uint32_t, uint8_t noise) { return noise; },
        [](uint32_t, uint8_t noise) { return uint8_t(noise & 0x0F); },
        [](uint32_t, uint8_t noise) { return uint8_t(noise | 0xC0); },
        [](uint32_t, uint8_t) { return uint8_t(255); },
        [](uint32_t i, uint8_t) {
            return uint8_t(63 + (i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 65));
        },
        [](uint32_t i, uint8_t noise) { return i < 700 ? uint8_t(i % 5) : noise; },
    };
    // Where texel x of a row starting at `a` is: rows wrap in the 2048 bytes.
    auto at = [](uint32_t a, uint32_t x) { return (a + x) & 2047; };
    const bool hasWide = Prism::setTMEMHashWidePaths(true);
    for (const Shape& sh : shapes) {
        for (size_t f = 0; f < std::size(fills); f++) {
            auto tm = noisyTMEM();
            const uint32_t stride = 8u * sh.line;
            uint32_t texel = 0;
            for (uint32_t row = 0; row < sh.height; row++) {
                for (uint32_t x = 0; x < sh.width; x++) {
                    uint8_t& b = tm[at(row * stride, x)];
                    b = fills[f](texel++, b);
                }
            }
            // The bytes as the rows read them once every row is written (wrapped rows overlap).
            bool used[256] = {};
            Expected e = ex(tm);
            for (uint32_t row = 0; row < sh.height; row++) {
                const uint32_t a = (row * stride) & 2047;
                const uint32_t first = std::min<uint32_t>(sh.width, 2048 - a);
                e.at(a, first);
                if (first < sh.width) {
                    e.at(0, std::min<uint32_t>(a, sh.width - first));
                }
                for (uint32_t x = 0; x < sh.width; x++) {
                    used[tm[at(a, x)]] = true;
                }
            }
            for (uint32_t k = 0; k < 256; k++) {
                if (used[k]) {
                    e.at(2048 + 8 * k, 8);
                }
            }
            const TileDescriptor t = tile(2, 1, sh.line, 0);
            const uint64_t want = e.done(t, sh.width, sh.height, 0x8000);
            for (const bool wide : {true, false}) {
                Prism::setTMEMHashWidePaths(wide);
                EXPECT_EQ(Prism::hashTMEM(tm.data(), t, sh.width, sh.height, 0x8000, 5), want)
                    << sh.width << "x" << sh.height << " line " << sh.line << ", fill " << f
                    << (wide ? ", wide" : ", plain") << (hasWide ? "" : " (no wide path here)");
            }
        }
    }
    Prism::setTMEMHashWidePaths(true);
}
