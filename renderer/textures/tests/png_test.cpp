#include <gtest/gtest.h>

#include "texture_files.hpp"
#include "textures/texture.hpp"

#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A PNG of the given header whose IDAT is the zlib stream of `filtered`, exactly as given.
std::vector<uint8_t> pngOfStream(uint32_t width, uint32_t height, uint8_t interlace,
                                 const std::vector<uint8_t>& filtered, int level = Z_DEFAULT_COMPRESSION) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    test::putBE(ihdr, width);
    test::putBE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, interlace});
    test::pngChunk(out, "IHDR", ihdr);
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), level);
    packed.resize(packedSize);
    test::pngChunk(out, "IDAT", packed);
    test::pngChunk(out, "IEND", {});
    return out;
}

uint8_t channelAt(uint32_t x, uint32_t y, uint32_t c) { return uint8_t(x * 37 + y * 11 + c * 71 + 5); }

// Interlaced pictures: the seven passes' rows, each with its filter byte, laid out as the format
// orders them (pass by pass, its rows top to bottom, its pixels left to right).
TEST(PNGDecode, InterlacedPicturesDecodeFromExactlyTheirPassesRows) {
    static constexpr uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    const struct { uint32_t width, height; } sizes[] = {{1, 1}, {5, 3}, {9, 1}, {1, 9}, {16, 16}, {13, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::vector<uint8_t> filtered;
        for (int pass = 0; pass < 7; ++pass) {
            if (x0[pass] >= size.width) continue; // a pass without columns has no rows either
            for (uint32_t y = y0[pass]; y < size.height; y += dy[pass]) {
                filtered.push_back(0);
                for (uint32_t x = x0[pass]; x < size.width; x += dx[pass])
                    for (uint32_t c = 0; c < 4; ++c) filtered.push_back(channelAt(x, y, c));
            }
        }
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        const auto png = pngOfStream(size.width, size.height, 1, filtered);
        ASSERT_TRUE(decodePNG(png.data(), png.size(), rgba, w, h));
        ASSERT_EQ(rgba.size(), size_t(size.width) * size.height * 4);
        for (uint32_t y = 0; y < size.height; ++y)
            for (uint32_t x = 0; x < size.width; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    ASSERT_EQ(rgba[(size_t(y) * size.width + x) * 4 + c], channelAt(x, y, c)) << x << ", " << y;

        // One byte more or less than the passes hold is no picture of this size.
        for (const int change : {+1, -1}) {
            std::vector<uint8_t> other = filtered;
            if (change > 0)
                other.push_back(0);
            else
                other.pop_back();
            const auto bad = pngOfStream(size.width, size.height, 1, other);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(decodePNG(bad.data(), bad.size(), rgba, w, h)) << change;
            EXPECT_NE(testing::internal::GetCapturedStderr().find(change > 0 ? "holds more data than its pixels"
                                                                             : "holds less image data than its pixels"),
                      std::string::npos);
        }
    }
}

// The rows of a 16 x 16 RGBA picture are 1,040 bytes; a stream of 64 MiB of zeros behind them
// (64 KB compressed) would make a whole-stream decoder hold all of it. Decoded in a child whose
// data may grow by 16 MiB at most: refused after the picture's bytes, as running on.
TEST(PNGDecode, AStreamThatRunsOnIsRefusedWithinThePicturesMemory) {
    const std::vector<uint8_t> bomb = pngOfStream(16, 16, 0, std::vector<uint8_t>(64u << 20, 0), 9);
    ASSERT_LT(bomb.size(), 128u << 10);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ifstream status("/proc/self/status");
        unsigned long long dataKiB = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmData:", 0) == 0) dataKiB = std::stoull(line.substr(7));
        const rlimit cap{rlim_t((dataKiB << 10) + (16u << 20)), rlim_t((dataKiB << 10) + (16u << 20))};
        if (dataKiB == 0 || setrlimit(RLIMIT_DATA, &cap) != 0) _exit(3);
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        testing::internal::CaptureStderr();
        const bool decoded = decodePNG(bomb.data(), bomb.size(), rgba, w, h);
        const std::string log = testing::internal::GetCapturedStderr();
        const bool told = log == "[prism][png] a 16 x 16 picture holds more data than its pixels; not decoded\n";
        _exit(decoded ? 1 : told ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: decoded, 2: refused without its line (out of memory?), 3: no cap";
}

} // namespace
} // namespace Prism
