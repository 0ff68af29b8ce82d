#include <gtest/gtest.h>

#include "texture_files.hpp"
#include "textures/texture.hpp"

namespace Prism {
namespace {

// Rewrites the IHDR fields of a PNG (and its CRC, so only the lie is wrong).
std::vector<uint8_t> withHeader(std::vector<uint8_t> png, uint32_t width, uint32_t height, uint8_t depth,
                                uint8_t colourType) {
    auto be = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    be(16, width);
    be(20, height);
    png[24] = depth;
    png[25] = colourType;
    be(29, uint32_t(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(PNGHeader, LyingHeadersAreRefusedBeforeDecoding) {
    const auto good = test::makePNG(4, 4, 8, 6, test::patternBytes(64, 1));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(checkPNGHeader(good.data(), good.size(), w, h));
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 4u);

    std::vector<uint8_t> noEnd(good.begin(), good.end() - 12);
    std::vector<uint8_t> chunkPastEnd = good;
    chunkPastEnd[33] = 0x7F; // the IDAT length's top byte
    std::vector<uint8_t> interlaceTwo = good;
    interlaceTwo[28] = 2;
    std::vector<uint8_t> headerNotFirst = good;
    std::memcpy(&headerNotFirst[12], "IHDX", 4);
    const std::vector<uint8_t> noData = [] {
        std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> ihdr;
        test::putBE(ihdr, 4);
        test::putBE(ihdr, 4);
        ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
        test::pngChunk(out, "IHDR", ihdr);
        test::pngChunk(out, "IEND", {});
        return out;
    }();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // A few dozen compressed bytes cannot hold the rows of a 16384 x 16384 image.
        {"sides far beyond the data", withHeader(good, 16384, 16384, 8, 6)},
        {"height beyond the data", withHeader(good, 4, 100000 / 16, 8, 6)},
        {"zero width", withHeader(good, 0, 4, 8, 6)},
        {"side beyond the limit", withHeader(good, 16385, 1, 8, 6)},
        {"huge side", withHeader(good, 0x7FFFFFFF, 1, 8, 6)},
        {"depth 3", withHeader(good, 4, 4, 3, 6)},
        {"16-bit palette", withHeader(good, 4, 4, 16, 3)},
        {"colour type 5", withHeader(good, 4, 4, 8, 5)},
        {"interlace method 2", interlaceTwo},
        {"no end chunk", noEnd},
        {"a chunk longer than the file", chunkPastEnd},
        {"header chunk not first", headerNotFirst},
        {"no image data", noData},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(checkPNGHeader(c.bytes.data(), c.bytes.size(), w, h)) << c.name;
        std::vector<uint8_t> rgba;
        EXPECT_FALSE(decodePNG(c.bytes.data(), c.bytes.size(), rgba, w, h)) << c.name;
        EXPECT_TRUE(rgba.empty()) << c.name;
    }
    // A large image of one colour compresses far, but not beyond what deflate can do.
    const auto flat = test::makePNG(1024, 512, 8, 0, std::vector<uint8_t>(1024 * 512, 7));
    ASSERT_TRUE(checkPNGHeader(flat.data(), flat.size(), w, h));
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(decodePNG(flat.data(), flat.size(), rgba, w, h));
    EXPECT_EQ(rgba.size(), 1024u * 512u * 4u);
    EXPECT_EQ(rgba.back(), 255);
}

// Refused from the header with one line each: a side over the limit (65535 x 1 is few pixels),
// and more pixels than the limit.
TEST(PNGHeader, PicturesOverTheLimitsAreRefusedWithALine) {
    const auto good = test::makePNG(4, 4, 8, 6, test::patternBytes(64, 1));
    const struct {
        uint32_t width, height;
        const char* line;
    } cases[] = {
        {65535, 1, "[prism][png] a 65535 x 1 picture is wider or taller than 16384 pixels; not decoded\n"},
        {1, 16385, "[prism][png] a 1 x 16385 picture is wider or taller than 16384 pixels; not decoded\n"},
        {8192, 8192, "[prism][png] a 8192 x 8192 picture is larger than 16777216 pixels; not decoded\n"},
    };
    for (const auto& c : cases) {
        const auto png = withHeader(good, c.width, c.height, 8, 6);
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decodePNG(png.data(), png.size(), rgba, w, h));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(PNGHeader, ATinyFileOfOneBitRowsCannotAskForGigabytes) {
    // 16384 x 16384 one-bit grey: 32.8 KB of compressed rows could inflate to them, and the
    // picture would take 1 GiB as RGBA. It is refused from its header, before decoding.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    test::putBE(ihdr, 16384);
    test::putBE(ihdr, 16384);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    test::pngChunk(png, "IHDR", ihdr);
    test::pngChunk(png, "IDAT", std::vector<uint8_t>(33000, 0));
    test::pngChunk(png, "IEND", {});
    EXPECT_LT(png.size(), 34000u);
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(checkPNGHeader(png.data(), png.size(), w, h));
    std::vector<uint8_t> rgba;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decodePNG(png.data(), png.size(), rgba, w, h));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("a 16384 x 16384 picture is larger than 16777216 pixels"), std::string::npos) << log;
    EXPECT_TRUE(rgba.empty());
}

// An empty IDAT before the data is allowed by the format: the picture decodes as without it.
TEST(PNGDecode, AnEmptyFirstDataChunkIsSkipped) {
    const auto pixels = test::patternBytes(64, 3);
    const auto plain = test::makePNG(4, 4, 8, 6, pixels);
    std::vector<uint8_t> withEmpty(plain.begin(), plain.begin() + 33); // signature and IHDR
    test::pngChunk(withEmpty, "IDAT", {});
    withEmpty.insert(withEmpty.end(), plain.begin() + 33, plain.end());
    std::vector<uint8_t> a, b;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(decodePNG(plain.data(), plain.size(), a, w, h));
    ASSERT_TRUE(decodePNG(withEmpty.data(), withEmpty.size(), b, w, h));
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, pixels);
}

} // namespace
} // namespace Prism
