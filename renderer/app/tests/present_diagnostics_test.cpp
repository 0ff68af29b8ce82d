// The present diagnostics' file formats and sampling, without a GPU.
#include "prism/present_diagnostics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace Prism;

namespace {

// The caller must make sure that at + 3 is inside the vector, as nothing is checked here. The top
// byte is cast before its shift because a byte of 128 or more, promoted to int, would run into the
// sign bit at << 24.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

} // namespace

TEST(PresentDiagnostics, BmpHasTheHeaderAndTopDownRowsWithoutThePitchPadding) {
    // 3 x 2 pixels in rows of 64: every pixel's bytes say where it came from.
    constexpr uint32_t W = 3, H = 2, Pitch = 64;
    // The filler 0xEE is none of the values written below, so padding copied by mistake would show
    // up in the pixel checks.
    std::vector<uint8_t> rows(Pitch * H * 4, 0xEE);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            uint8_t* p = &rows[(y * Pitch + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 0x40;
            p[3] = 0xFF;
        }
    }
    const std::vector<uint8_t> bmp = encodePresentBmp(rows.data(), W, H, Pitch);
    // Fatal on a mismatch, since the reads below index up to byte 77 of the expected 54 + 24 = 78.
    ASSERT_EQ(bmp.size(), 54u + W * H * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), 54u + W * H * 4);
    EXPECT_EQ(le32(bmp, 6), 0u);
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(le32(bmp, 18)), 3);
    // A negative height marks a BMP whose first stored row is the top one.
    EXPECT_EQ(static_cast<int32_t>(le32(bmp, 22)), -2);
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 32);
    EXPECT_EQ(le32(bmp, 30), 0u);
    EXPECT_EQ(le32(bmp, 34), W * H * 4);
    for (size_t i = 38; i < 54; i++) {
        EXPECT_EQ(bmp[i], 0) << i;
    }
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            // Rows are packed by W here, not Pitch: pixel (0, 1) is at 54 + 12 = 66, while its
            // source is at byte 256.
            const uint8_t* p = &bmp[54 + (y * W + x) * 4];
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], 0x40);
            EXPECT_EQ(p[3], 0xFF);
        }
    }
}

TEST(PresentDiagnostics, TheMeanSamplesEveryEighthPixelOfEveryEighthRowAndIgnoresAlpha) {
    // 17 x 9: sampled columns 0, 8, 16 of rows 0 and 8.
    constexpr uint32_t W = 17, H = 9, Pitch = 64;
    std::vector<uint8_t> rows(Pitch * H * 4, 0);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            uint8_t* p = &rows[(y * Pitch + x) * 4];
            // Unsampled pixels get 200 in each colour channel, so reading even one of them would
            // pull the mean away from 612 / 18 = 34.
            const bool sampled = x % 8 == 0 && y % 8 == 0;
            p[0] = sampled ? static_cast<uint8_t>(x + y) : 200;
            p[1] = sampled ? 30 : 200;
            p[2] = sampled ? 60 : 200;
            // If alpha were counted, the mean would be (612 + 6 × 255) / 24 = 89.25.
            p[3] = 255;
        }
    }
    // Blue: 0, 8, 16, 8, 16, 24 → 72; green 6 × 30; red 6 × 60; over 18 values.
    EXPECT_DOUBLE_EQ(sampledMeanChannel(rows.data(), W, H, Pitch), (72.0 + 180.0 + 360.0) / 18.0);
    // An empty image has no samples, so the result must be 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(sampledMeanChannel(rows.data(), 0, 0, Pitch), 0.0);
}

TEST(PresentDiagnostics, SettingsComeFromTheEnvironmentWithTheirDefaults) {
    // Variables inherited from the shell would otherwise hide the defaults.
    for (const char* name : {"HSK_PRESENT_LUM", "HSK_PRESENT_LOG", "HSK_BMP_START", "HSK_BMP_COUNT", "HSK_LUM_END"}) {
        unsetenv(name);
    }
    PresentDiagnosticsSettings s = PresentDiagnosticsSettings::fromEnvironment();
    EXPECT_FALSE(s.lum);
    EXPECT_FALSE(s.log);
    EXPECT_EQ(s.bmpStart, 600);
    EXPECT_EQ(s.bmpCount, 13);
    EXPECT_EQ(s.lumEnd, 1500);
    setenv("HSK_PRESENT_LUM", "", 1);
    setenv("HSK_BMP_START", "250", 1);
    setenv("HSK_LUM_END", "300", 1);
    s = PresentDiagnosticsSettings::fromEnvironment();
    EXPECT_TRUE(s.lum);
    EXPECT_FALSE(s.log);
    EXPECT_EQ(s.bmpStart, 250);
    EXPECT_EQ(s.bmpCount, 13);
    EXPECT_EQ(s.lumEnd, 300);
    // The environment belongs to the whole process, so values left set would reach later tests.
    for (const char* name : {"HSK_PRESENT_LUM", "HSK_BMP_START", "HSK_LUM_END"}) {
        unsetenv(name);
    }
}
