// The framebuffer write shaders, the render-target depth copies and the VI scan-out against
// references computed here from the N64 pixel and depth formats.
#include <cmath>
#include <random>

#include "gpu_helpers.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Passed to the shaders as raw bytes and filled by position in each test, so the order and width
// of the fields are the contract: a field moved here shifts every later value without a compile
// error.
struct FbCommonCB {
    uint32_t offset[2], resolution[2], fmt, siz, ditherPattern, ditherRandomSeed, usesHDR;
};

// A depth target's value holds an 18-bit z in 2^-18 steps over a 4-bit depth slope in 2^-22 steps
// (1.0 is the farthest z, slope 0); its word is the z buffer's: 3-bit exponent (the z's leading
// ones) and 11-bit mantissa over the slope's top two bits.
uint32_t depthWord(float depth) {
    // Scaling by 2^22 is exact for a float, so the only loss is the truncation to an integer. The
    // cap matters for 1.0, which would otherwise give 0x400000, a z of 19 bits; capped, it is z
    // 0x3FFFF with slope 0.
    const uint32_t v = std::min(uint32_t(std::clamp(depth, 0.0f, 1.0f) * 4194304.0f), 0x3FFFF0u);
    const uint32_t z = v >> 4;
    // Counts the ones from bit 17 down and stops at 7, the most the 3-bit exponent holds.
    uint32_t e = 0;
    while (e < 7 && (z & (0x20000u >> e)) != 0) e++;
    // The shift keeps the 11 bits after the leading ones and the zero that ends them; the mask
    // below drops that prefix. Exponents 6 and 7 both shift by nothing, as seven ones need no
    // closing zero. For depth 0.5, z is 0x20000, the exponent 1 and the mantissa 0, so the word is
    // 0x2000.
    const uint32_t m = z >> (6 - std::min(e, 6u));
    return (e << 13) | ((m & 0x7FF) << 2) | ((v & 15) >> 2);
}

// The inverse of depthWord, with the bits the word could not hold read as zero, so a decoded depth
// is at most the one encoded. Encoding the result again gives the same word.
float depthValue(uint32_t w) {
    const uint32_t e = (w & 0xE000) >> 13, m = (w & 0x1FFC) >> 2;
    // The second term puts the leading ones back: 0 for exponent 0, 0x20000 for 1, 0x3F800 for 7.
    // Word 0x2000 thus gives z 0x20000, which is 0.5 again.
    const uint32_t z = (m << (6 - std::min(6u, e))) + (0x40000 - (0x40000 >> e));
    const uint32_t v = (z << 4) | ((w & 3) << 2);
    // The farthest z with slope 0 is returned as exactly 1.0, undoing the cap in depthWord; the
    // plain division would give slightly less. Every other value has at most 22 bits and fits a
    // float exactly, so the tests can compare for equality.
    return v == 0x3FFFF0u ? 1.0f : float(v) / 4194304.0f;
}

// Sixteen rounds of the TEA cipher used as a hash of the seed and the pixel's index. The unsigned
// sums are meant to wrap, and q is mixed with the p just updated, so the two statements can't be
// swapped. Random dither takes the low three bits, so the result must match the shader's to the
// bit.
uint32_t tea(uint32_t seed, uint32_t index) {
    uint32_t p = seed, q = index, sum = 0;
    for (int i = 0; i < 16; i++) {
        sum += 0x9E3779B9u;
        p += ((q << 4) + 0xA341316Cu) ^ (q + sum) ^ ((q >> 5) + 0xC8013EA4u);
        q += ((p << 4) + 0xAD90777Du) ^ (p + sum) ^ ((p >> 5) + 0x7E95761Eu);
    }
    return p;
}

// What the RDP adds to an 8-bit channel before keeping its top five bits: 7 - m for the pattern's
// value m (it rounds up where the low three bits exceed m), nothing without a dither (pattern 3).
uint32_t dither(uint32_t pattern, uint32_t x, uint32_t y, uint32_t random) {
    // Both tables are 4 by 4, row by row, and repeat over the image through the low two bits of x
    // and y.
    static const uint32_t magic[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    static const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    const uint32_t i = (y & 3) * 4 + (x & 3);
    if (pattern == 3) return 0;
    // The random argument counts only for patterns other than 0, 1 and 3. With pattern 0 at x 1, y
    // 0, m is 6 and 1 is added: a channel of 7 becomes 8 and rounds up to the next five-bit step,
    // while 6 becomes 7 and does not.
    return 7 - (pattern == 0 ? magic[i] : pattern == 1 ? bayer[i] : (random & 7));
}

// Adds nothing to GpuTest; it gives the tests below a suite name of their own.
class ConversionShadersTest : public GpuTest {};

// Runs fbWriteColor on one random image for each format, size and dither, and rebuilds every
// output pixel on the CPU from the same texels. Pixels the shader should leave alone are expected
// to read as zero.
TEST_F(ConversionShadersTest, FbWriteColorEncodesEveryPixelSizeAndDither) {
    constexpr uint32_t width = 12, height = 5;
    // The seed is fixed and the generator's output is set by the C++ standard, so a failure shows
    // up again with the same texels.
    std::mt19937 random(99);
    std::vector<uint8_t> texels(width * height * 4);
    for (uint8_t& b : texels) b = uint8_t(random());
    texels[0] = texels[1] = texels[2] = texels[3] = 255; // saturated white stays 0xFFFF under any dither
    auto input = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    upload(input.get(), texels.data(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    const ShaderLibrary& library = sharedLibrary();

    struct Case {
        uint32_t fmt, siz, pattern;
    };
    // The first four cases run the 16-bit colour format through each dither pattern. The last
    // three, (3, 1), (3, 2) and (0, 0), have no branch in the reference below, so it expects zeros
    // for them.
    const Case cases[] = {{0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {0, 2, 3}, {0, 3, 0},
                          {4, 1, 0}, {2, 1, 0}, {3, 1, 0}, {3, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fmt " << c.fmt << " siz " << c.siz << " dither " << c.pattern);
        // Size 0 shares the one-byte layout with size 1, so its buffer also has a byte for each
        // pixel.
        const uint32_t bytes = c.siz == 3 ? 4 : c.siz == 2 ? 2 : 1;
        const RenderFormat viewFormat = bytes == 4   ? RenderFormat::R32_UINT
                                        : bytes == 2 ? RenderFormat::R16_UINT
                                                     : RenderFormat::R8_UINT;
        // Rows 1..4 only: the offset moves the first row written, the index follows the position.
        const uint32_t rowStart = 1;
        auto output = makeFilledBuffer(nullptr, width * height * bytes,
                                       RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED |
                                           RenderBufferFlag::UNORDERED_ACCESS);
        // One element of the view is as wide as one pixel, so the pixel's index y * width + x is
        // also the element's index.
        auto view = output->createBufferFormattedView(viewFormat);
        FbWriteOutputDescriptorSet outputSet(renderDevice);
        FbWriteInputDescriptorSet inputSet(renderDevice);
        outputSet.get()->setBuffer(outputSet.gOutput, output.get(), 0, nullptr, view.get());
        inputSet.get()->setTexture(inputSet.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        // The height is cut by the offset: rows 1 to 4 are written and the last one still ends
        // inside the buffer. The seed has to be the one given to tea in the reference.
        const FbCommonCB cb{{0, rowStart}, {width, height - rowStart}, c.fmt, c.siz, c.pattern, 0x1234567u, 0};
        // The group counts are rounded up: 12 columns give 2 groups and 5 rows give 1. Groups of
        // eight reach past the image, so the shader has to stop at the resolution itself.
        dispatch(library.fbWriteColor, {outputSet.get(), inputSet.get()}, &cb, (width + 7) / 8, (height + 7) / 8);
        // Read as bytes rather than words, so that the byte order the shader wrote is part of the
        // check.
        const std::vector<uint8_t> words = readBuffer<uint8_t>(output.get(), width * height * bytes);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t index = y * width + x;
                const uint8_t* t = &texels[index * 4];
                uint32_t expected = 0; // in N64 (big-endian) byte order below
                if (y >= rowStart) {
                    if (c.siz == 1 && (c.fmt == 4 || c.fmt == 2)) {
                        // Even pixels of an 8-bit image come from red and odd ones from green, so
                        // x 3 reads t[1].
                        expected = x % 2 == 1 ? t[1] : t[0];
                    } else if (c.siz == 2 && c.fmt == 0) {
                        // The index counts from the image's first pixel, not from the first row
                        // written, so the random dither does not depend on where the write begins.
                        const uint32_t d = dither(c.pattern, x, y, tea(0x1234567u, index));
                        uint32_t w = 0;
                        // The shifts are 11, 6 and 1 for red, green and blue. The sum is held at
                        // 255 first: 255 + 7 is 262, which would give 32 after the shift and spill
                        // into the field above, where 255 gives 31.
                        for (int ch = 0; ch < 3; ch++) w |= (std::min(t[ch] + d, 255u) >> 3) << (11 - 5 * ch);
                        // The coverage bit: the top one of the three coverage bits in alpha.
                        w |= t[3] >> 7;
                        expected = w;
                    } else if (c.siz == 3 && c.fmt == 0) {
                        // Red is widened before the shift because a uint8_t is promoted to int,
                        // where a value of 128 or more moved up 24 bits would not fit. The other
                        // channels move 16 bits at most.
                        expected = (uint32_t(t[0]) << 24) | (t[1] << 16) | (t[2] << 8) | t[3];
                    }
                }
                uint32_t got = 0;
                // Puts the bytes together with the first in memory as the highest, so bytes 12 34
                // read as 0x1234 on a little-endian host too.
                for (uint32_t b = 0; b < bytes; b++) got = (got << 8) | words[index * bytes + b];
                EXPECT_EQ(got, expected) << "pixel " << x << "," << y;
                if (index == 0 && c.fmt == 0 && c.siz == 2 && y >= rowStart) {
                    EXPECT_EQ(got, 0xFFFFu);
                }
            }
        }
    }
}

// Compares the shader's depth words with depthWord for random depths and for chosen ones at the
// edges of the format.
TEST_F(ConversionShadersTest, FbWriteDepthEncodesNintendoDepthWords) {
    constexpr uint32_t width = 9, height = 3;
    std::vector<float> depths(width * height);
    std::mt19937 random(7);
    // The distribution's results may differ between standard libraries. That does no harm, as the
    // expected words are computed from the same depths.
    for (float& d : depths) d = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    depths[0] = 0.0f;
    depths[1] = 1.0f;
    // Its z is 0x3FEF9, which has nine leading ones, so the exponent has to stop at 7.
    depths[2] = 0.999f;
    depths[3] = 1.5f;                                      // clamped
    // The value has 22 bits and is exact as a float, so no slope bit is rounded away. The exponent
    // is 1, the mantissa 0x52D and the word 0x34B7.
    depths[4] = float((0x2A5A5u << 4) | 13u) / 4194304.0f; // slope 13: its top two bits, 3, in the word
    auto input = makeTexture(width, height, RenderFormat::R32_FLOAT, RenderTextureFlag::NONE);
    upload(input.get(), depths.data(), width, height, 4, RenderFormat::R32_FLOAT);
    const std::vector<uint32_t> words = encodeDepth(sharedLibrary().fbWriteDepth, input.get(), width, height);
    for (uint32_t i = 0; i < width * height; i++) EXPECT_EQ(words[i], depthWord(depths[i])) << "depth " << depths[i];
    // These checks tie the reference functions to fixed words. Without them a mistake shared by
    // the shader and the reference would pass unseen.
    EXPECT_EQ(depthWord(1.0f), 0xFFFCu);
    EXPECT_EQ(depthValue(0xFFFC), 1.0f);
    EXPECT_EQ(depthWord(0.0f), 0u);
    EXPECT_EQ(words[4] & 3u, 3u);
}

// Sends depths through the colour copy and back through the depth copy. The 16-bit word is the
// narrow point, so what returns is the depth rounded to its word, not the depth uploaded.
TEST_F(ConversionShadersTest, DepthToColourAndBackRoundTripsThroughDepthWords) {
    constexpr uint32_t width = 8, height = 4;
    std::vector<float> depths(width * height);
    std::mt19937 random(3);
    for (float& d : depths) d = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    depths[0] = 0.0f;
    depths[1] = 1.0f;
    auto source = makeTexture(width, height, RenderFormat::R32_FLOAT, RenderTextureFlag::NONE);
    upload(source.get(), depths.data(), width, height, 4, RenderFormat::R32_FLOAT);
    auto color = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto depth = makeTexture(width, height, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto scratch = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const ShaderLibrary& library = sharedLibrary();

    TargetCopyDescriptorSet toColorSet(renderDevice);
    toColorSet.get()->setTexture(toColorSet.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    const uint32_t usesHDR = 0;
    drawFullScreen(library.targetCopyDepthToColor, color.get(), nullptr, width, height, toColorSet.get(), &usesHDR);
    const std::vector<uint8_t> colours = readBack(color.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < width * height; i++) {
        const uint32_t w = depthWord(depths[i]);
        // Widens five bits to eight by repeating the top bits below: 31 becomes 255 and 16 becomes
        // 132. The top five bits stay as they were, which lets the copy back to depth recover the
        // word without loss.
        auto widen = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
        // The word is split as a 16-bit colour: five bits each for red, green and blue, then one
        // for alpha. Depth 0.5 has the word 0x2000, so red is 4, widened to 33, and the rest is 0.
        EXPECT_EQ(colours[4 * i], widen((w >> 11) & 31));
        EXPECT_EQ(colours[4 * i + 1], widen((w >> 6) & 31));
        EXPECT_EQ(colours[4 * i + 2], widen((w >> 1) & 31));
        EXPECT_EQ(colours[4 * i + 3], (w & 1) ? 255 : 0);
    }

    // The colour target was drawn to and read back, so it has to be moved to the layout that the
    // next descriptor set names before it is sampled.
    run([&] {
        RenderTextureBarrier toRead{color.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    });
    TargetCopyDescriptorSet toDepthSet(renderDevice);
    toDepthSet.get()->setTexture(toDepthSet.gInput, color.get(), RenderTextureLayout::SHADER_READ);
    // The depth goes to the depth target; scratch is there as the colour target, so that what the
    // shader writes to colour can be checked as well.
    drawFullScreen(library.targetCopyColorToDepth, scratch.get(), depth.get(), width, height, toDepthSet.get(),
                   &usesHDR);
    const std::vector<uint8_t> raw = readBack(depth.get(), width, height, 4, RenderFormat::D32_FLOAT);
    const std::vector<uint8_t> written = readBack(scratch.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < width * height; i++) {
        float got;
        // Copied rather than cast, as the bytes are not float objects and need not be aligned for
        // one.
        memcpy(&got, &raw[4 * i], 4);
        // Equality is exact on purpose: once a depth is rounded to its word, no later step may
        // change it.
        EXPECT_EQ(got, depthValue(depthWord(depths[i]))) << "depth " << depths[i];
        // The OR is zero only if all four channels are. The draw helper clears colour to 0.25, so
        // zeros show that the shader wrote them.
        EXPECT_EQ(written[4 * i] | written[4 * i + 1] | written[4 * i + 2] | written[4 * i + 3], 0);
    }
}

// Compares two memory images, then decodes one without comparing. The order is clear, compare,
// read the counter: the compare adds to what the counter holds.
TEST_F(ConversionShadersTest, FbChangesDecodeNewWordsAndCountOnlyChangedOnes) {
    constexpr uint32_t width = 6, height = 3, count = width * height;
    // RGBA16 words in N64 byte order: 0xFFFF is white, 0x0001 opaque black.
    std::vector<uint16_t> current(count), next(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint16_t word = uint16_t(0x1234 * (i + 1));
        // Swaps the bytes so that a little-endian host stores the word in N64 order.
        current[i] = next[i] = uint16_t((word >> 8) | (word << 8));
    }
    // Neither new word equals the one it replaces (0x369C at pixel 2, 0x91A0 at pixel 7), so
    // exactly two pixels differ. 0x0100 is stored as bytes 00 01, which is the N64 word 0x0001.
    next[2] = 0xFFFF;
    next[7] = 0x0100;
    const uint32_t changedCount = 2;
    const uint32_t flags = RenderBufferFlag::FORMATTED;
    auto nextBuffer = makeFilledBuffer(next.data(), count * 2, flags);
    auto currentBuffer = makeFilledBuffer(current.data(), count * 2, flags);
    auto nextView = nextBuffer->createBufferFormattedView(RenderFormat::R16_UINT);
    auto currentView = currentBuffer->createBufferFormattedView(RenderFormat::R16_UINT);
    // The counter starts at a value other than zero so that the clear shader has something to do:
    // had it done nothing, the count would come out as 9.
    const uint32_t seven = 7;
    auto counter = makeFilledBuffer(&seven, 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    // Makes a storage texture and moves it to the GENERAL layout, which the output set declares
    // for its textures, before any dispatch writes to it.
    auto makeOutput = [&](RenderFormat format) {
        auto texture = makeTexture(width, height, format, RenderTextureFlag::STORAGE);
        run([&] {
            RenderTextureBarrier toGeneral{texture.get(), RenderTextureLayout::GENERAL};
            list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        });
        return texture;
    };
    auto color = makeOutput(RenderFormat::R8G8B8A8_UNORM);
    auto depth = makeOutput(RenderFormat::R32_FLOAT);
    auto changed = makeOutput(RenderFormat::R32_UINT);
    const ShaderLibrary& library = sharedLibrary();

    FbChangesClearDescriptorSet clearSet(renderDevice);
    clearSet.get()->setBuffer(clearSet.gOutputCount, counter.get());
    dispatch(library.fbChangesClear, {clearSet.get()}, nullptr, 1, 1);
    FbChangesInputDescriptorSet input(renderDevice);
    FbChangesOutputDescriptorSet output(renderDevice);
    input.get()->setBuffer(input.gNewInput, nextBuffer.get(), 0, nullptr, nextView.get());
    input.get()->setBuffer(input.gCurInput, currentBuffer.get(), 0, nullptr, currentView.get());
    input.get()->setBuffer(input.gOutputCount, counter.get());
    output.get()->setTexture(output.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
    output.get()->setTexture(output.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
    output.get()->setTexture(output.gOutputChangeBoolean, changed.get(), RenderTextureLayout::GENERAL);
    // Format 0 and size 2 make the shader decode 16-bit colours. The image is smaller than eight
    // pixels each way, so the single group dispatched below covers it.
    const FbCommonCB cb{{0, 0}, {width, height}, 0, 2, 0, 0, 0};
    dispatch(library.fbChangesCompare, {input.get(), output.get()}, &cb, 1, 1);
    EXPECT_EQ(readBuffer<uint32_t>(counter.get(), 1)[0], changedCount);
    const auto flagsRead = readBack(changed.get(), width, height, 4, RenderFormat::R32_UINT);
    const auto colours = readBack(color.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t flag;
        memcpy(&flag, &flagsRead[4 * i], 4);
        EXPECT_EQ(flag, (i == 2 || i == 7) ? 1u : 0u) << i;
    }
    // Four bytes a pixel put pixel 2 at bytes 8 to 11, and pixel 7, below, at bytes 28 to 31.
    EXPECT_EQ(std::vector<uint8_t>(colours.begin() + 8, colours.begin() + 12),
              (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(colours.begin() + 28, colours.begin() + 32), (std::vector<uint8_t>{0, 0, 0, 255}));

    // Without comparison every pixel is written; as depth, the word 0xFFFC decodes to exactly 1.
    next[0] = 0xFCFF;
    // The first buffer was filled before this change to next, so the new words need a buffer and a
    // view of their own, and the input set is pointed at them.
    auto depthBuffer = makeFilledBuffer(next.data(), count * 2, flags);
    auto depthView = depthBuffer->createBufferFormattedView(RenderFormat::R16_UINT);
    input.get()->setBuffer(input.gNewInput, depthBuffer.get(), 0, nullptr, depthView.get());
    // Reading textures back leaves them in another layout, so the outputs return to GENERAL before
    // they are written again.
    run([&] {
        RenderTextureBarrier back[] = {{color.get(), RenderTextureLayout::GENERAL},
                                       {depth.get(), RenderTextureLayout::GENERAL},
                                       {changed.get(), RenderTextureLayout::GENERAL}};
        list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, back, 3);
    });
    // Format 5 with size 2 selects the depth decoding, so this time the result is looked for in
    // the depth output.
    const FbCommonCB depthCb{{0, 0}, {width, height}, 5, 2, 0, 0, 0};
    dispatch(library.fbChangesNoCompare, {input.get(), output.get()}, &depthCb, 1, 1);
    const auto depths = readBack(depth.get(), width, height, 4, RenderFormat::R32_FLOAT);
    const auto allChanged = readBack(changed.get(), width, height, 4, RenderFormat::R32_UINT);
    for (uint32_t i = 0; i < count; i++) {
        float value;
        memcpy(&value, &depths[4 * i], 4);
        // Undoes the byte swap, as depthValue takes the word in the host's order.
        const uint32_t word = (next[i] >> 8) | ((next[i] & 0xFF) << 8);
        EXPECT_EQ(value, depthValue(word)) << i;
        // Looks at the low byte of each 32-bit flag, which comes first in memory on a
        // little-endian host.
        EXPECT_EQ(allChanged[4 * i], 1);
    }
    EXPECT_EQ(depthValue(0xFFFC), 1.0f);
}

// Raw bytes for the shader, filled by position like FbCommonCB, so the order of the fields has to
// be the shader's.
struct VideoInterfaceCB {
    float videoResolution[2], textureResolution[2], gamma;
};

// Shows the top left 6 by 5 texels of an 8 by 8 texture on a target of twice that size, through
// each of the three scan-out pipelines. The texels outside the image are random too, so one that
// leaks in at an edge is likely to be noticed.
TEST_F(ConversionShadersTest, VideoInterfaceShadersScanOutTheImage) {
    constexpr uint32_t texSize = 8, videoW = 6, videoH = 5, outW = 12, outH = 10;
    std::vector<uint8_t> texels(texSize * texSize * 4);
    std::mt19937 random(5);
    for (uint8_t& b : texels) b = uint8_t(random());
    auto input = makeTexture(texSize, texSize, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    upload(input.get(), texels.data(), texSize, texSize, 4, RenderFormat::R8G8B8A8_UNORM);
    auto target = makeTexture(outW, outH, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const ShaderLibrary& library = sharedLibrary();

    auto texel = [&](int x, int y, int ch) {
        x = std::clamp(x, 0, int(texSize) - 1);
        y = std::clamp(y, 0, int(texSize) - 1);
        return texels[(y * texSize + x) * 4 + ch] / 255.0f;
    };
    // Bilinear sample at texture coordinate s, clamped as the shader clamps it.
    auto bilinear = [&](float sx, float sy, int ch) {
        // Holds the position half a texel inside the image, here from 0.0625 to 0.6875 across. At
        // the upper end u is exactly 5, so texel 6, which is outside the image, gets weight 0.
        sx = std::clamp(sx, 0.5f / texSize, float(videoW) / texSize - 0.5f / texSize);
        sy = std::clamp(sy, 0.5f / texSize, float(videoH) / texSize - 0.5f / texSize);
        // Texel centres lie at halves, hence the 0.5 taken off. Output column 1 has sx 0.09375, so
        // u is 0.25: a quarter of texel 1 and three quarters of texel 0.
        const float u = sx * texSize - 0.5f, v = sy * texSize - 0.5f;
        const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
        const float fx = u - x0, fy = v - y0;
        return (texel(x0, y0, ch) * (1 - fx) + texel(x0 + 1, y0, ch) * fx) * (1 - fy) +
               (texel(x0, y0 + 1, ch) * (1 - fx) + texel(x0 + 1, y0 + 1, ch) * fx) * fy;
    };
    struct Case {
        const char* name;
        const FixedPipeline* pipeline;
        float gamma;
        int tolerance;
    };
    // The nearest case also tests the gamma curve. The other two pass through the hardware's
    // filter, whose weights have limited precision, so they are allowed one level more.
    const Case cases[] = {{"nearest", &library.videoInterfaceNearest, 2.0f, 1},
                          {"linear", &library.videoInterfaceLinear, 1.0f, 2},
                          {"pixel", &library.videoInterfacePixel, 1.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool nearestSampler = c.pipeline == &library.videoInterfaceNearest;
        // The sampler is fixed when the set is made, so each case builds its own set.
        VideoInterfaceDescriptorSet set(renderDevice, nearestSampler ? library.nearest.borderBorder.get()
                                                                     : library.linear.borderBorder.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        const VideoInterfaceCB cb{{float(videoW), float(videoH)}, {float(texSize), float(texSize)}, c.gamma};
        drawFullScreen(*c.pipeline, target.get(), nullptr, outW, outH, set.get(), &cb);
        const std::vector<uint8_t> pixels = readBack(target.get(), outW, outH, 4, RenderFormat::B8G8R8A8_UNORM);
        run([&] {
            RenderTextureBarrier back{input.get(), RenderTextureLayout::SHADER_READ};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &back, 1);
        });
        for (uint32_t y = 0; y < outH; y++) {
            for (uint32_t x = 0; x < outW; x++) {
                // Samples are taken at pixel centres. At twice the size they land a quarter or
                // three quarters into a texel, never on a border, so rounding can't tip the
                // nearest case to the neighbour.
                const float tx = (x + 0.5f) / outW, ty = (y + 0.5f) / outH;
                float sx = tx * videoW / texSize, sy = ty * videoH / texSize;
                if (c.pipeline == &library.videoInterfacePixel) {
                    // Twice the VI size: the snapped position is always a texel centre.
                    sx = (std::floor(tx * videoW) + 0.5f) / texSize;
                    sy = (std::floor(ty * videoH) + 0.5f) / texSize;
                }
                const uint8_t* got = &pixels[(y * outW + x) * 4];
                for (int ch = 0; ch < 3; ch++) {
                    float value =
                        nearestSampler ? texel(int(sx * texSize), int(sy * texSize), ch) : bilinear(sx, sy, ch);
                    // Gamma is applied after filtering, as a power: with gamma 2 a channel of 128
                    // comes out as 64.
                    value = std::pow(value, c.gamma);
                    const int expected = int(std::lround(value * 255.0f));
                    // The target stores blue first, so channel ch is read at 2 - ch.
                    EXPECT_NEAR(got[2 - ch], expected, c.tolerance) << "pixel " << x << "," << y << " channel " << ch;
                }
                // The input's alpha is random, so a constant 255 shows that it is not passed on.
                EXPECT_EQ(got[3], 255);
            }
        }
    }
}

// Reads one random image as other formats and sizes, with and without a palette. The output is a
// float texture, so results can be checked more finely than eight bits would allow.
TEST_F(ConversionShadersTest, FbReinterpretReadsPixelsAsAnotherSizeAndFormat) {
    constexpr uint32_t width = 8, height = 2;
    std::vector<uint8_t> texels(width * height * 4);
    std::mt19937 random(17);
    for (uint8_t& b : texels) b = uint8_t(random());
    // Palette entries are read from the upper half, one every 8 bytes: 256 entries of 8 bytes fill
    // bytes 2048 to 4095. The bytes between them are random as well, so reading at the wrong
    // spacing would show.
    std::vector<uint8_t> tlut(4096);
    for (uint8_t& b : tlut) b = uint8_t(random());
    auto input = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    upload(input.get(), texels.data(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    auto tlutTexture = makeTexture1D(4096, RenderFormat::R8_UINT);
    upload(tlutTexture.get(), tlut.data(), 4096, 1, 1, RenderFormat::R8_UINT);
    auto output = makeTexture(width, height, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::STORAGE);
    FbReinterpretDescriptorSet set(renderDevice);
    set.get()->setTexture(set.gInputColor, input.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gInputTLUT, tlutTexture.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);

    // sampleScale is the number of source pixels for each output pixel. It is 0.5 where a 16-bit
    // pixel is read as two 8-bit ones, so the 8 output columns use source columns 0 to 3.
    struct Case {
        const char* name;
        float sampleScale;
        uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat;
    };
    // tlutFormat is the palette mode plus one; 0 reads no palette.
    const Case cases[] = {{"RGBA32 as itself", 1.0f, 3, 0, 3, 0, 0},
                          {"8-bit as I8", 1.0f, 1, 4, 1, 4, 0},
                          {"8-bit as CI8 colour", 1.0f, 1, 2, 1, 2, 0},
                          {"8-bit as IA8", 1.0f, 1, 4, 1, 3, 0},
                          {"RGBA16 as IA16", 1.0f, 2, 0, 2, 3, 0},
                          {"RGBA16 as CI8 through an RGBA16 palette", 0.5f, 2, 0, 1, 2, 0x8001},
                          {"RGBA16 as CI8 through an IA16 palette", 0.5f, 2, 0, 1, 2, 0xC001},
                          {"RGBA16 as CI8 through no known palette", 0.5f, 2, 0, 1, 2, 1}};
    const uint32_t ditherOffset[2] = {1, 2}, seed = 0xBEEF;
    auto widen5 = [](uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads the output back, so it has to return to GENERAL before the next dispatch
        // writes to it.
        run([&] {
            RenderTextureBarrier toGeneral{output.get(), RenderTextureLayout::GENERAL};
            list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        });
        // The layout must follow the shader's constants field by field, as the bytes are handed
        // over as they are.
        struct {
            uint32_t resolution[2];
            float sampleScale;
            uint32_t srcSiz, srcFmt, dstSiz, dstFmt, tlutFormat, ditherPattern, ditherRandomSeed, ditherOffset[2],
                usesHDR;
        } cb = {{width, height},
                c.sampleScale,
                c.srcSiz,
                c.srcFmt,
                c.dstSiz,
                c.dstFmt,
                c.tlutFormat,
                0,
                seed,
                {ditherOffset[0], ditherOffset[1]},
                0};
        dispatch(sharedLibrary().fbReinterpret, {set.get()}, &cb, 1, 1);
        const auto bytes = readBack(output.get(), width, height, 16, RenderFormat::R32G32B32A32_FLOAT);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t sx = uint32_t(std::floor(x * c.sampleScale));
                const uint8_t* t = &texels[(y * width + sx) * 4];
                float expected[4];
                // The starting value is a plain copy, which is what the 32-bit case expects; the
                // other cases replace it below.
                for (int ch = 0; ch < 4; ch++) expected[ch] = t[ch] / 255.0f;
                // An 8-bit image held two pixels per texel: the odd one is in green.
                const uint32_t byte = sx % 2 == 1 ? t[1] : t[0];
                if (c.tlutFormat > 0) {
                    // The dither follows the source pixel, moved by the offset, and not the output
                    // pixel. Output columns 2 and 3 both read source column 1, so both use dither
                    // column 2 and split the same word.
                    const uint32_t qx = sx + ditherOffset[0], qy = y + ditherOffset[1];
                    const uint32_t d = dither(0, qx, qy, tea(seed, qy * width + qx));
                    // Rebuilds the 16-bit word as fbWriteColor would have stored it, because the
                    // palette indices are the bytes of that word.
                    uint32_t w = t[3] >> 7;
                    for (int ch = 0; ch < 3; ch++) w |= (std::min(t[ch] + d, 255u) >> 3) << (11 - 5 * ch);
                    // Each 16-bit word holds two 8-bit palette indices, high byte first.
                    const uint32_t index = x % 2 == 0 ? w >> 8 : w & 0xFF;
                    // An entry is two bytes, high byte first: index 3 is read from bytes 2072 and
                    // 2073.
                    const uint32_t entry = (uint32_t(tlut[2048 + 8 * index]) << 8) | tlut[2048 + 8 * index + 1];
                    if (c.tlutFormat == 0x8001) {
                        const float rgba[4] = {widen5(entry >> 11), widen5((entry >> 6) & 31),
                                               widen5((entry >> 1) & 31), float(entry & 1)};
                        std::copy(rgba, rgba + 4, expected);
                    } else if (c.tlutFormat == 0xC001) {
                        expected[0] = expected[1] = expected[2] = (entry >> 8) / 255.0f;
                        expected[3] = (entry & 0xFF) / 255.0f;
                    } else {
                        // A palette mode that is neither of the two gives opaque black, whatever
                        // the index.
                        expected[0] = expected[1] = expected[2] = 0.0f;
                        expected[3] = 1.0f;
                    }
                } else if (c.srcSiz == 1 && c.dstFmt == 3) {
                    // Intensity is the high four bits and alpha the low four. Multiplying by 17
                    // repeats the four bits, so 10 becomes 170 and 15 becomes 255.
                    const uint32_t i = byte >> 4, a = byte & 15;
                    expected[0] = expected[1] = expected[2] = float(i * 17) / 255.0f;
                    expected[3] = float(a * 17) / 255.0f;
                } else if (c.srcSiz == 1) {
                    // Without a palette, intensity and colour-index bytes are treated alike: the
                    // value goes to all four channels, alpha included.
                    std::fill(expected, expected + 4, byte / 255.0f);
                } else if (c.srcSiz == 2) {
                    // The colour at 10 bits a channel, read back as the intensity and alpha halves of the word.
                    uint32_t q[4];
                    for (int ch = 0; ch < 4; ch++) q[ch] = uint32_t(std::lround(t[ch] * 1023.0 / 255.0));
                    // Red is at the top, then green, then blue, and any alpha above zero sets both
                    // of the lowest bits. The upper 16 bits, read as intensity, are therefore all
                    // of red and the top six bits of green. Pure red with alpha 0 packs to
                    // 0xFFC00000: intensity 0xFFC0 and alpha 0.
                    const uint32_t packed = (q[0] << 22) | (q[1] << 12) | (q[2] << 2) | (q[3] > 0 ? 3 : 0);
                    expected[0] = expected[1] = expected[2] = float(packed >> 16) / 65535.0f;
                    expected[3] = float(packed & 0xFFFF) / 65535.0f;
                }
                for (int ch = 0; ch < 4; ch++) {
                    float got;
                    memcpy(&got, &bytes[16 * (y * width + x) + 4 * ch], 4);
                    EXPECT_NEAR(got, expected[ch], 1e-6) << "pixel " << x << "," << y << " channel " << ch;
                }
            }
        }
    }
}

// Draws the recorded changes into a colour target and then a depth target, and checks both the
// pixels that must change and those that must keep the cleared value.
TEST_F(ConversionShadersTest, FbChangesDrawWritesOnlyTheChangedPixels) {
    constexpr uint32_t width = 4, height = 4, count = width * height;
    std::vector<uint8_t> colours(count * 4);
    std::vector<float> depths(count);
    std::vector<uint32_t> changed(count);
    std::mt19937 random(23);
    for (uint8_t& b : colours) b = uint8_t(random());
    for (uint32_t i = 0; i < count; i++) {
        // Sixteenths are exact in a float, so depths can be compared for equality. No changed
        // pixel has the cleared depth 0.5, so a missed write can't pass for a good one.
        depths[i] = float(i) / count;
        changed[i] = i % 3 == 0 ? 1u : 0u;
    }
    auto colour = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    auto depth = makeTexture(width, height, RenderFormat::R32_FLOAT, RenderTextureFlag::NONE);
    auto flags = makeTexture(width, height, RenderFormat::R32_UINT, RenderTextureFlag::NONE);
    upload(colour.get(), colours.data(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    upload(depth.get(), depths.data(), width, height, 4, RenderFormat::R32_FLOAT);
    upload(flags.get(), changed.data(), width, height, 4, RenderFormat::R32_UINT);
    FbChangesDrawDescriptorSet set(renderDevice);
    set.get()->setTexture(set.gColor, colour.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gDepth, depth.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gBoolean, flags.get(), RenderTextureLayout::SHADER_READ);
    const uint32_t resolution[2] = {width, height};
    const ShaderLibrary& library = sharedLibrary();

    // Unchanged pixels keep what the helper cleared them to: colour 0.25, depth 0.5.
    auto target = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    drawFullScreen(library.fbChangesDrawColor, target.get(), nullptr, width, height, set.get(), resolution);
    const auto drawn = readBack(target.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    // The cleared 0.25 is 63.75 in eight bits, stored as 64.
    for (uint32_t i = 0; i < count; i++)
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(drawn[4 * i + ch], changed[i] != 0 ? colours[4 * i + ch] : 64)
                << "pixel " << i << " channel " << ch;

    auto depthTarget = makeTexture(width, height, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    drawFullScreen(library.fbChangesDrawDepth, target.get(), depthTarget.get(), width, height, set.get(), resolution);
    const auto written = readBack(depthTarget.get(), width, height, 4, RenderFormat::D32_FLOAT);
    for (uint32_t i = 0; i < count; i++) {
        float got;
        memcpy(&got, &written[4 * i], 4);
        EXPECT_EQ(got, changed[i] != 0 ? depths[i] : 0.5f) << "pixel " << i;
    }
}

// Follows one depth image through the multisampled shaders: to colour, resolved, back to depth,
// encoded into words and finally used to test vertices. Each stage takes the texture the one
// before it left, so an early failure carries on into the later checks.
TEST_F(ConversionShadersTest, MultisampledCopiesDepthWritesAndVertexTestsAtFourSamples) {
    constexpr uint32_t width = 4, height = 4, samples = 4;
    // The test sets up a library of its own, since the multisampled pipelines are made for a given
    // sample count, here four.
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface(), renderDevice);
    RenderMultisampling four;
    four.sampleCount = samples;
    library.setupMultisamplingShaders(renderInterface(), renderDevice, four);
    // idle has nothing to show: it only has to run.
    dispatch(library.idle, {}, nullptr, 1, 1);

    // Source depth: 0.3 on the left half, 0.8 on the right, in every sample.
    const float left = 0.3f, right = 0.8f;
    auto expectedDepth = [&](uint32_t x) { return x < width / 2 ? left : right; };
    auto sourceDepth = makeTexture(width, height, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, samples);
    auto scratch = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, samples);
    {
        const RenderTexture* attachments[] = {scratch.get()};
        RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = attachments;
        framebufferDesc.colorAttachmentsCount = 1;
        framebufferDesc.depthAttachment = sourceDepth.get();
        auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);
        run([&] {
            RenderTextureBarrier barriers[] = {{scratch.get(), RenderTextureLayout::COLOR_WRITE},
                                               {sourceDepth.get(), RenderTextureLayout::DEPTH_WRITE}};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
            list->setFramebuffer(framebuffer.get());
            const RenderRect leftHalf{0, 0, int32_t(width / 2), int32_t(height)};
            const RenderRect rightHalf{int32_t(width / 2), 0, int32_t(width), int32_t(height)};
            // Clears restricted to a rectangle give all samples of a pixel the same depth without
            // a draw, so the later stages don't depend on which sample is read.
            list->clearDepth(true, false, left, 0, &leftHalf, 1);
            list->clearDepth(true, false, right, 0, &rightHalf, 1);
            // The framebuffer is released before the barrier turns its depth attachment into a
            // shader input.
            list->setFramebuffer(nullptr);
            RenderTextureBarrier toRead{sourceDepth.get(), RenderTextureLayout::SHADER_READ};
            list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        });
    }

    // Depth to colour per sample, then the shader resolve: equal samples resolve to the RGBA16 view of the depth word.
    auto colour = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, samples);
    TargetCopyDescriptorSet toColorSet(renderDevice);
    toColorSet.get()->setTexture(toColorSet.gInput, sourceDepth.get(), RenderTextureLayout::SHADER_READ);
    const uint32_t usesHDR = 0;
    drawFullScreen(library.targetCopyDepthToColorMS, colour.get(), nullptr, width, height, toColorSet.get(), &usesHDR);
    run([&] {
        RenderTextureBarrier toRead{colour.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    });
    auto resolved = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    TextureCopyDescriptorSet resolveSet(renderDevice);
    resolveSet.get()->setTexture(resolveSet.gInput, colour.get(), RenderTextureLayout::SHADER_READ);
    const float whole[4] = {0.0f, 0.0f, float(width), float(height)};
    drawFullScreen(library.resolve, resolved.get(), nullptr, width, height, resolveSet.get(), whole);
    const auto pixels = readBack(resolved.get(), width, height, 4, RenderFormat::R8G8B8A8_UNORM);
    auto widen = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // For the left half, depth 0.3 has the word 0x1330, so the five-bit fields are 2, 12
            // and 24 and alpha is 0. The four samples are equal, so averaging them changes
            // nothing.
            const uint32_t w = depthWord(expectedDepth(x));
            const uint8_t* got = &pixels[4 * (y * width + x)];
            EXPECT_EQ(got[0], widen((w >> 11) & 31)) << x << "," << y;
            EXPECT_EQ(got[1], widen((w >> 6) & 31)) << x << "," << y;
            EXPECT_EQ(got[2], widen((w >> 1) & 31)) << x << "," << y;
            EXPECT_EQ(got[3], (w & 1) ? 255 : 0) << x << "," << y;
        }
    }

    // Colour back to depth per sample; fbWriteDepthMS encodes sample 0 of the result.
    auto depth = makeTexture(width, height, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, samples);
    TargetCopyDescriptorSet toDepthSet(renderDevice);
    toDepthSet.get()->setTexture(toDepthSet.gInput, colour.get(), RenderTextureLayout::SHADER_READ);
    drawFullScreen(library.targetCopyColorToDepthMS, scratch.get(), depth.get(), width, height, toDepthSet.get(),
                   &usesHDR);
    // The stages named are both graphics and compute because the depth is read next by the
    // encoding and vertex test shaders.
    run([&] {
        RenderTextureBarrier toRead{depth.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    });
    const std::vector<uint32_t> words = encodeDepth(library.fbWriteDepthMS, depth.get(), width, height);
    for (uint32_t i = 0; i < width * height; i++) {
        // Written out as the data travels: encoded into colour, decoded to depth, encoded again. A
        // decoded word encodes to itself, so any difference comes from a shader and not from added
        // rounding.
        EXPECT_EQ(words[i], depthWord(depthValue(depthWord(expectedDepth(i % width))))) << "pixel " << i;
    }

    // rspVertexTestZMS against that depth: at z 0.5 a vertex on the left (0.3) is hidden, one on the right (0.8) is not.
    const float screen[8] = {1.0f, 1.0f, 0.5f, 1.0f, 3.0f, 1.0f, 0.5f, 1.0f};
    // There are three results for each vertex: those of the hidden one are 0 and those of the
    // visible one are 7, 8 and 9.
    EXPECT_EQ(testVerticesZ(library.rspVertexTestZMS, screen, depth.get()), (std::vector<uint32_t>{0, 0, 0, 7, 8, 9}));
}

} // namespace
} // namespace Prism::test
