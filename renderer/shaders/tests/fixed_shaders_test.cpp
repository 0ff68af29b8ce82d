// The remaining fixed shaders, each run once on a small input against what its formula gives.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "gpu_helpers.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Fixture with helpers for shader inputs and outputs. A test fills buffers or textures, binds them
// through a descriptor set, runs one dispatch or full-screen draw, reads the result back and
// compares it with the same formula worked out on the CPU.
class FixedShadersTest : public GpuTest {
protected:
    // Structured buffer that a shader can read or write. Outputs pass null as data, and the
    // RspWorld test counts on such a buffer reading as zero where the shader wrote nothing.
    std::unique_ptr<RenderBuffer> storage(const void* data, uint64_t size) {
        return makeFilledBuffer(data, size, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    }
    // Buffer for typed reads. It has to be bound together with a formatted view, which tells the
    // shader how to decode the elements.
    std::unique_ptr<RenderBuffer> formatted(const void* data, uint64_t size) {
        return makeFilledBuffer(data, size, RenderBufferFlag::FORMATTED);
    }
    // Output image for compute shaders. It is moved to GENERAL at once because the tests bind it
    // in that layout, and its contents are undefined until a shader writes them.
    std::unique_ptr<RenderTexture> storageTexture(uint32_t w, uint32_t h, RenderFormat format) {
        auto texture = makeTexture(w, h, format, RenderTextureFlag::STORAGE);
        run([&] {
            RenderTextureBarrier toGeneral{texture.get(), RenderTextureLayout::GENERAL};
            list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
        });
        return texture;
    }
    // A texture filled from `data` and left in `layout`; STORAGE textures end up GENERAL.
    std::unique_ptr<RenderTexture> filledTexture(const void* data, uint32_t w, uint32_t h, uint32_t texelBytes,
                                                 RenderFormat format, uint32_t flags = RenderTextureFlag::NONE) {
        auto texture = makeTexture(w, h, format, flags);
        upload(texture.get(), data, w, h, texelBytes, format);
        // Without the STORAGE flag the texture stays as upload leaves it, and the callers bind it
        // as SHADER_READ.
        if ((flags & RenderTextureFlag::STORAGE) != 0) {
            run([&] {
                RenderTextureBarrier toGeneral{texture.get(), RenderTextureLayout::GENERAL};
                // GRAPHICS is included in the stages because the debug visualization reads these
                // storage textures from a full-screen draw, not from a dispatch.
                list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toGeneral, 1);
            });
        }
        return texture;
    }
    // The index counts floats, not texels: channel ch of RGBA texel i is at 4 * i + ch. Copying
    // the bytes avoids reading a float through a byte pointer.
    static float floatAt(const std::vector<uint8_t>& bytes, size_t index) {
        float v;
        memcpy(&v, &bytes[4 * index], 4);
        return v;
    }
};

// The fixed seed makes a run repeatable. Another standard library may map the same seed to other
// floats, which does no harm because the expected results are computed from these same values.
std::vector<float> randomFloats(size_t count, uint32_t seed, float low = 0.0f, float high = 1.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> distribution(low, high);
    std::vector<float> values(count);
    for (float& v : values) v = distribution(random);
    return values;
}

// Byte offsets in the ray-traced path's constant buffer.
constexpr uint32_t RtParamsSize = 640;
// These offsets have to match the constant buffer layout the shaders read. The strength and
// tonemap fields are written as floats, the sample count as an unsigned integer and the mode as a
// signed one.
constexpr uint32_t RtMotionBlurStrength = 556, RtTonemapExposure = 560, RtTonemapWhite = 564, RtTonemapBlack = 568,
                   RtMotionBlurSamples = 596, RtVisualizationMode = 608;

template <typename T>
void putAt(std::vector<uint8_t>& block, uint32_t offset, T value) {
    // Copies exactly sizeof(T) bytes, so the type of the argument matters: 3u and 3.0f would leave
    // different bits. The offset plus that size must stay inside the block, as nothing checks it.
    memcpy(&block[offset], &value, sizeof(T));
}

TEST_F(FixedShadersTest, RspModifySetsScreenXYOrDepth) {
    // Two vertices of four floats, each value different, so a write to the wrong component or
    // vertex shows up in the comparison.
    const float positions[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    auto screen = storage(positions, sizeof(positions));
    // Vertex 0: x = 40 / 4, y = -8 / 4; vertex 1: z = 0x8000 / 65536.
    const uint32_t pairs[4] = {0u << 1, (40u << 16) | 0xFFF8u, (1u << 1) | 1u, 0x8000u};
    // Each edit is two words. The first holds the vertex index shifted left by one, with the low
    // bit choosing depth (1) or XY (0). For XY the second word packs x in the upper and y in the
    // lower 16 bits, signed with two fraction bits: 0xFFF8 is -8, giving -2.
    auto modify = formatted(pairs, sizeof(pairs));
    auto view = modify->createBufferFormattedView(RenderFormat::R32_UINT);
    RSPModifyDescriptorSet set(renderDevice);
    set.get()->setBuffer(set.srcModifyPos, modify.get(), 0, nullptr, view.get());
    set.get()->setBuffer(set.screenPos, screen.get());
    // Counts edits, that is pairs of words, not single words.
    const uint32_t count = 2;
    dispatch(sharedLibrary().rspModify, {set.get()}, &count, 1, 1);
    const std::vector<float> result = readBuffer<float>(screen.get(), 8);
    // An XY edit must leave z and w alone, hence 3 and 4 for vertex 0. A depth edit must touch z
    // alone, so vertex 1 keeps 5, 6 and 8.
    const std::vector<float> expected = {10.0f, -2.0f, 3, 4, 5, 6, 0.5f, 8};
    EXPECT_EQ(result, expected);
}

TEST_F(FixedShadersTest, RspVertexTestZCollapsesFacesOfHiddenVertices) {
    // Two vertices as x, y, depth, w. Their pixels (1, 1) and (3, 1) both lie inside the 4 x 2
    // depth texture.
    const float screen[8] = {1.0f, 1.0f, 0.4f, 1.0f, 3.0f, 1.0f, 0.8f, 1.0f};
    const float background[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    // Filled with one depth throughout, so the outcome depends on the vertex depths and not on
    // which texel is looked up.
    auto depth = makeTexture(4, 2, RenderFormat::R32_FLOAT, RenderTextureFlag::NONE);
    upload(depth.get(), background, 4, 2, 4, RenderFormat::R32_FLOAT);
    // Vertex 0 (depth 0.4) is in front of the background and keeps its faces; vertex 1 (0.8) is hidden.
    EXPECT_EQ(testVerticesZ(sharedLibrary().rspVertexTestZ, screen, depth.get()),
              (std::vector<uint32_t>{7, 8, 9, 1, 1, 1}));
}

TEST_F(FixedShadersTest, RspProcessTransformsAndColoursUnlitVertices) {
    constexpr uint32_t count = 3;
    const float pos[9] = {1, 2, 3, -4, 5, 0.5f, 0, 0, 0};
    const float zeros[16] = {};
    const float tc[6] = {10, 20, 30, 40, 50, 60};
    // Three vertices of four bytes that serve both as colour and as normal. The alphas are 102, 0
    // and 40, and the third must not survive because that vertex is fogged.
    const uint8_t colorNormal[12] = {255, 0, 51, 102, 0, 127, 129, 0, 10, 20, 30, 40};
    // One zero buffer stands in for five index and count streams. As light counts the zeros mean
    // no lights, so the vertices take their own colour, and as transform indices they pick matrix
    // 0.
    const uint32_t indices[count] = {0, 0, 0};
    // The third vertex has fog index 1 and is expected to get its alpha from the fog. Index 0 on
    // the other two leaves their alpha as it was.
    const uint32_t fogIndices[count] = {0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Scale (2, 2, 1) followed by translation (100, 50, 0). Vertex 0 at (1, 2, 3) lands on x = 1 *
    // 2 + 100 = 102, y = -2 * 2 + 50 = 46 and z = 3.
    const float viewport[6] = {2, 2, 1, 100, 50, 0};
    const float fog[2] = {255.0f, 0.0f};
    auto posBuffer = formatted(pos, sizeof(pos));
    auto zeroBuffer = formatted(zeros, sizeof(zeros));
    auto tcBuffer = formatted(tc, sizeof(tc));
    auto colBuffer = formatted(colorNormal, sizeof(colorNormal));
    auto indexBuffer = formatted(indices, sizeof(indices));
    auto fogIndexBuffer = formatted(fogIndices, sizeof(fogIndices));
    auto viewportBuffer = storage(viewport, sizeof(viewport));
    auto fogBuffer = storage(fog, sizeof(fog));
    auto matrixBuffer = storage(identity, sizeof(identity));
    // Bound for the lights and look-at vectors, whose contents do not matter for unlit vertices.
    auto empty = storage(zeros, sizeof(zeros));
    auto dstPos = storage(nullptr, count * 16), dstTc = storage(nullptr, count * 8),
         dstCol = storage(nullptr, count * 16);
    auto floatView = posBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto zeroView = zeroBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto tcView = tcBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    // The same bytes get two views. Byte 129 reads as 129 through R8_UINT for the colour and as
    // -127 through R8_SINT for the normal.
    auto colView = colBuffer->createBufferFormattedView(RenderFormat::R8_UINT);
    auto normView = colBuffer->createBufferFormattedView(RenderFormat::R8_SINT);
    auto indexView = indexBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
    auto fogIndexView = fogIndexBuffer->createBufferFormattedView(RenderFormat::R32_UINT);

    RSPProcessDescriptorSet set(renderDevice);
    RenderDescriptorSet* s = set.get();
    s->setBuffer(set.srcPos, posBuffer.get(), 0, nullptr, floatView.get());
    s->setBuffer(set.srcVel, zeroBuffer.get(), 0, nullptr, zeroView.get());
    s->setBuffer(set.srcTc, tcBuffer.get(), 0, nullptr, tcView.get());
    s->setBuffer(set.srcTcVel, zeroBuffer.get(), 0, nullptr, zeroView.get());
    s->setBuffer(set.srcCol, colBuffer.get(), 0, nullptr, colView.get());
    s->setBuffer(set.srcNorm, colBuffer.get(), 0, nullptr, normView.get());
    for (uint32_t index :
         {set.srcViewProjIndices, set.srcWorldIndices, set.srcLightIndices, set.srcLightCounts, set.srcLookAtIndices}) {
        s->setBuffer(index, indexBuffer.get(), 0, nullptr, indexView.get());
    }
    s->setBuffer(set.srcFogIndices, fogIndexBuffer.get(), 0, nullptr, fogIndexView.get());
    s->setBuffer(set.rspViewportVector, viewportBuffer.get());
    s->setBuffer(set.rspFogVector, fogBuffer.get());
    s->setBuffer(set.rspLightVector, empty.get());
    s->setBuffer(set.rspLookAtVector, empty.get());
    s->setBuffer(set.viewProjTransforms, matrixBuffer.get());
    s->setBuffer(set.worldTransforms, matrixBuffer.get());
    s->setBuffer(set.dstPos, dstPos.get());
    s->setBuffer(set.dstTc, dstTc.get());
    s->setBuffer(set.dstCol, dstCol.get());
    // Must match the shader's constants field by field: two unsigned integers, then two floats.
    // Weight 1 for the current frame and zero velocities mean the positions are used unchanged.
    const struct {
        uint32_t vertexStart, vertexCount;
        float prevFrameWeight, curFrameWeight;
    } cb = {0, count, 0.0f, 1.0f};
    dispatch(sharedLibrary().rspProcess, {s}, &cb, 1, 1);

    const std::vector<float> positions = readBuffer<float>(dstPos.get(), count * 4);
    const std::vector<float> coords = readBuffer<float>(dstTc.get(), count * 2);
    const std::vector<float> colours = readBuffer<float>(dstCol.get(), count * 4);
    for (uint32_t k = 0; k < count; k++) {
        // Identity transforms: screen = (x, -y, z) x scale + translate, w = 1.
        EXPECT_FLOAT_EQ(positions[4 * k], pos[3 * k] * 2 + 100);
        EXPECT_FLOAT_EQ(positions[4 * k + 1], -pos[3 * k + 1] * 2 + 50);
        EXPECT_FLOAT_EQ(positions[4 * k + 2], pos[3 * k + 2]);
        EXPECT_FLOAT_EQ(positions[4 * k + 3], 1.0f);
        EXPECT_FLOAT_EQ(coords[2 * k], tc[2 * k]);
        EXPECT_FLOAT_EQ(coords[2 * k + 1], tc[2 * k + 1]);
        for (int ch = 0; ch < 3; ch++) EXPECT_FLOAT_EQ(colours[4 * k + ch], colorNormal[4 * k + ch] / 255.0f);
    }
    EXPECT_FLOAT_EQ(colours[3], 102 / 255.0f);
    // The stored byte is 0 here, so this vertex checks that an alpha of zero passes through
    // without fog.
    EXPECT_FLOAT_EQ(colours[7], colorNormal[7] / 255.0f);
    // Fogged vertex: clamp((max(z, 0) / w x 255 + 0) / 255) = z = 0.
    EXPECT_FLOAT_EQ(colours[11], 0.0f);
}

TEST_F(FixedShadersTest, FiltersAndHistogramGiveTheirFormulas) {
    constexpr uint32_t w = 8, h = 4;
    std::vector<float> image(w * h * 4);
    for (uint32_t i = 0; i < w * h; i++) {
        // Multiples of 1/16 are exact in a float, and so are sums of a few of them divided by
        // four. This is what lets the box filter be compared so tightly.
        for (int ch = 0; ch < 4; ch++) image[4 * i + ch] = float((i * 7 + ch * 3) % 16) / 16.0f;
    }
    auto input = makeTexture(w, h, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::NONE);
    upload(input.get(), image.data(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
    const ShaderLibrary& library = sharedLibrary();
    // Reads channel ch of texel i from tightly packed RGBA32F bytes: 16 bytes per texel, 4 per
    // channel.
    auto pixel = [&](const std::vector<uint8_t>& bytes, uint32_t i, int ch) {
        float v;
        memcpy(&v, &bytes[16 * i + 4 * ch], 4);
        return v;
    };

    {
        SCOPED_TRACE("boxFilter halves each axis: the mean of 2 x 2 blocks");
        auto output = storageTexture(w / 2, h / 2, RenderFormat::R32G32B32A32_FLOAT);
        BoxFilterDescriptorSet set(renderDevice);
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        const int32_t cb[6] = {int32_t(w), int32_t(h), 2, 2, 0, 0};
        dispatch(library.boxFilter, {set.get()}, cb, 1, 1);
        const auto bytes = readBack(output.get(), w / 2, h / 2, 16, RenderFormat::R32G32B32A32_FLOAT);
        // Output texel (1, 0) must be the mean of input texels (2, 0), (3, 0), (2, 1) and (3, 1).
        for (uint32_t y = 0; y < h / 2; y++) {
            for (uint32_t x = 0; x < w / 2; x++) {
                for (int ch = 0; ch < 4; ch++) {
                    float sum = 0;
                    for (uint32_t j = 0; j < 2; j++)
                        for (uint32_t i = 0; i < 2; i++) sum += image[4 * ((2 * y + j) * w + 2 * x + i) + ch];
                    EXPECT_FLOAT_EQ(pixel(bytes, y * (w / 2) + x, ch), sum / 4);
                }
            }
        }
    }
    {
        SCOPED_TRACE("bicubicScaling at equal resolutions copies the image");
        auto output = storageTexture(w, h, RenderFormat::R32G32B32A32_FLOAT);
        BicubicScalingDescriptorSet set(renderDevice, library.nearest);
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        // Input and output size are the same, so each sample falls on a texel centre and the
        // filter should give that texel back. The small tolerance below covers rounding in the
        // weights.
        const uint32_t cb[4] = {w, h, w, h};
        dispatch(library.bicubicScaling, {set.get()}, cb, 1, 1);
        const auto bytes = readBack(output.get(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
        for (uint32_t i = 0; i < w * h; i++)
            for (int ch = 0; ch < 4; ch++) EXPECT_NEAR(pixel(bytes, i, ch), image[4 * i + ch], 1e-5);
    }
    {
        SCOPED_TRACE("gaussianFilter keeps a flat image flat and spreads a point by 1 4 6 4 1");
        std::vector<float> point(w * h * 4, 0.0f);
        // Lights the single texel (4, 2) in all four channels, far enough from the side edges for
        // the five-tap kernel to fit horizontally.
        for (int ch = 0; ch < 4; ch++) point[4 * (2 * w + 4) + ch] = 1.0f;
        auto pointTexture = makeTexture(w, h, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::NONE);
        upload(pointTexture.get(), point.data(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
        auto output = storageTexture(w, h, RenderFormat::R32G32B32A32_FLOAT);
        GaussianFilterDescriptorSet set(renderDevice, library.nearest);
        set.get()->setTexture(set.gInput, pointTexture.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        const struct {
            uint32_t size[2];
            // Size of one texel in texture coordinates, 1/8 by 1/4 here.
            float texel[2];
        } cb = {{w, h}, {1.0f / w, 1.0f / h}};
        dispatch(library.gaussianFilter, {set.get()}, &cb, 1, 1);
        const auto bytes = readBack(output.get(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
        // The taps sum to 16, so the product of both directions is divided by 256. The lit texel
        // itself keeps 6 * 6 / 256, about 0.141, and a texel two steps away on both axes gets 1 /
        // 256.
        const float weights[5] = {1, 4, 6, 4, 1};
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                const int dx = int(x) - 4, dy = int(y) - 2;
                // Row 0 also gathers the clamped copies beyond the top edge; the point is not near it.
                const float expected =
                    std::abs(dx) <= 2 && std::abs(dy) <= 2 ? weights[dx + 2] * weights[dy + 2] / 256 : 0;
                EXPECT_NEAR(pixel(bytes, y * w + x, 0), expected, 1e-6) << x << "," << y;
            }
        }
    }
    {
        SCOPED_TRACE("histogram clear, build and average");
        // One buffer of 64 bins and one 1 x 1 luminance texture link the four dispatches. Clear
        // has to come before build, which adds to the bins, and both have to come before average,
        // which reads them.
        auto histogram = storage(nullptr, 64 * 4);
        auto luminance = storageTexture(1, 1, RenderFormat::R32_FLOAT);
        HistogramClearDescriptorSet clearSet(renderDevice);
        clearSet.get()->setBuffer(clearSet.LuminanceHistogram, histogram.get());
        dispatch(library.histogramClear, {clearSet.get()}, nullptr, 1, 1);
        LuminanceHistogramDescriptorSet buildSet(renderDevice);
        buildSet.get()->setTexture(buildSet.HDRTexture, input.get(), RenderTextureLayout::SHADER_READ);
        buildSet.get()->setBuffer(buildSet.LuminanceHistogram, histogram.get());
        // The histogram covers log2 luminance from -8 to 2. The build shader takes the reciprocal
        // of the range, while the average shader takes the range itself.
        const float minLuminance = -8.0f, range = 10.0f;
        const struct {
            uint32_t width, height;
            float minLuminance, oneOverRange;
        } buildCb = {w, h, minLuminance, 1.0f / range};
        dispatch(library.luminanceHistogram, {buildSet.get()}, &buildCb, 1, 1);
        const std::vector<uint32_t> bins = readBuffer<uint32_t>(histogram.get(), 64);
        std::vector<uint32_t> expected(64, 0);
        double weighted = 0;
        for (uint32_t i = 0; i < w * h; i++) {
            const float l = image[4 * i] * 0.2127f + image[4 * i + 1] * 0.7152f + image[4 * i + 2] * 0.0722f;
            uint32_t bin = 0;
            // Bin 0 is kept for near-black pixels, and the rest share bins 1 to 63. For l = 0.5
            // the log is -1, (-1 + 8) / 10 = 0.7, and 0.7 * 62 + 1 = 44.4 truncates to bin 44. The
            // clamp keeps the brightest pixels in bin 63.
            if (l >= 0.005f) bin = uint32_t(std::clamp((std::log2(l) - minLuminance) / range, 0.0f, 1.0f) * 62 + 1);
            expected[bin]++;
            weighted += bin;
        }
        // Exact comparison: the GPU must put each texel in the same bin as the CPU formula. The
        // average below is worked out from these same bins.
        EXPECT_EQ(bins, expected);

        // Writes the starting luminance of 0.25. The average pass moves on from the value already
        // in the texture, so this has to run first.
        HistogramSetDescriptorSet setSet(renderDevice);
        setSet.get()->setTexture(setSet.LuminanceOutput, luminance.get(), RenderTextureLayout::GENERAL);
        const float start = 0.25f;
        dispatch(library.histogramSet, {setSet.get()}, &start, 1, 1);
        HistogramAverageDescriptorSet averageSet(renderDevice);
        averageSet.get()->setBuffer(averageSet.LuminanceHistogram, histogram.get());
        averageSet.get()->setTexture(averageSet.LuminanceOutput, luminance.get(), RenderTextureLayout::GENERAL);
        const struct {
            uint32_t pixelCount;
            float minLuminance, luminanceRange, timeDelta, tau;
        } averageCb = {w * h, minLuminance, range, 0.5f, 2.0f};
        dispatch(library.histogramAverage, {averageSet.get()}, &averageCb, 1, 1);
        const auto bytes = readBack(luminance.get(), 1, 1, 4, RenderFormat::R32_FLOAT);
        float adapted;
        memcpy(&adapted, bytes.data(), 4);
        // Near-black pixels are left out of the mean. They add nothing to the weighted sum since
        // their bin is 0, and the lower limit of 1 prevents a division by zero when no pixel is
        // lit.
        const double lit = std::max(double(w * h - expected[0]), 1.0);
        // Undoes the binning: a mean bin of 44 gives (44 - 1) / 62 * 10 - 8 = -1.06, and 2 to that
        // power is about 0.48.
        const double target = std::exp2((weighted / lit - 1) / 62 * range + minLuminance);
        // The stored value closes part of the gap to the target, 1 - exp(-timeDelta * tau). With
        // 0.5 and 2 that is 1 - exp(-1), about 63 percent.
        EXPECT_NEAR(adapted, start + (target - start) * (1 - std::exp(-0.5 * 2.0)), 1e-4);
    }
}

TEST_F(FixedShadersTest, TextureCopyAndResolvePickTexelsByScrollAndScale) {
    constexpr uint32_t w = 8, h = 8;
    std::vector<uint8_t> texels(w * h * 4);
    // The texture has 256 bytes and 13 is odd, so each byte value occurs exactly once. A wrong
    // texel or a swapped channel therefore cannot match by chance.
    for (uint32_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i * 13);
    auto input = makeTexture(w, h, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
    upload(input.get(), texels.data(), w, h, 4, RenderFormat::R8G8B8A8_UNORM);
    auto target = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    TextureCopyDescriptorSet set(renderDevice);
    set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    // The 4 x 4 block at (3, 2).
    const float cb[4] = {3.0f, 2.0f, 4.0f, 4.0f};
    // Target pixel (0, 0) reads input texel (3, 2) and pixel (3, 3) reads (6, 5), so the block
    // stays inside the 8 x 8 input and no edge handling is involved.
    drawFullScreen(sharedLibrary().textureCopy, target.get(), nullptr, 4, 4, set.get(), cb);
    const auto pixels = readBack(target.get(), 4, 4, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 4; x++)
            for (int ch = 0; ch < 4; ch++)
                EXPECT_EQ(pixels[(y * 4 + x) * 4 + ch], texels[((y + 2) * w + x + 3) * 4 + ch]);

    // The shader resolve of a 4-sample target cleared to one colour gives that colour.
    ShaderLibrary library(false, false);
    // A library of its own, because the resolve pipeline is built for one sample count and the
    // shared library should not be set up again for this test.
    library.setupCommonShaders(renderInterface(), renderDevice);
    RenderMultisampling four;
    four.sampleCount = 4;
    library.setupMultisamplingShaders(renderInterface(), renderDevice, four);
    // The sample count of 4 has to agree with the one the multisampling shaders were set up for.
    auto multisampled = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, 4);
    const RenderTexture* attachments[] = {multisampled.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = renderDevice->createFramebuffer(framebufferDesc);
    run([&] {
        RenderTextureBarrier toColor{multisampled.get(), RenderTextureLayout::COLOR_WRITE};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toColor, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, RenderColor{0.2f, 0.4f, 0.6f, 1.0f});
        // The framebuffer is released before the barrier, so the texture is no longer an
        // attachment when it moves to SHADER_READ, the layout the resolve reads it in.
        list->setFramebuffer(nullptr);
        RenderTextureBarrier toRead{multisampled.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    });
    TextureCopyDescriptorSet resolveSet(renderDevice);
    resolveSet.get()->setTexture(resolveSet.gInput, multisampled.get(), RenderTextureLayout::SHADER_READ);
    const float whole[4] = {0.0f, 0.0f, 4.0f, 4.0f};
    drawFullScreen(library.resolve, target.get(), nullptr, 4, 4, resolveSet.get(), whole);
    const auto resolved = readBack(target.get(), 4, 4, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < 16; i++) {
        // Expected bytes are the clear colour times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives
        // 153.
        EXPECT_EQ(resolved[4 * i], 51);
        EXPECT_EQ(resolved[4 * i + 1], 102);
        EXPECT_EQ(resolved[4 * i + 2], 153);
        EXPECT_EQ(resolved[4 * i + 3], 255);
    }
}

TEST_F(FixedShadersTest, ComposeLightsTheDiffuseAndBlendsTheTransparentLayerOver) {
    constexpr uint32_t w = 4, h = 4, n = w * h;
    // diffuse, direct, indirect, reflection, refraction, transparent
    std::vector<float> layers[6];
    std::unique_ptr<RenderTexture> textures[6];
    for (uint32_t l = 0; l < 6; l++) {
        // A different seed per layer keeps the layers distinct, so binding two of them the wrong
        // way round changes the result.
        layers[l] = randomFloats(n * 4, 20 + l);
        if (l == 0) {
            // The diffuse alpha becomes the output alpha. It is 1 except at texel 5, where 0.5
            // makes the blend with the cleared target visible.
            for (uint32_t i = 0; i < n; i++) layers[0][4 * i + 3] = i == 5 ? 0.5f : 1.0f;
        }
        textures[l] = filledTexture(layers[l].data(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
    }
    const ShaderLibrary& library = sharedLibrary();
    ComposeDescriptorSet set(renderDevice, library.linear);
    const uint32_t indices[6] = {set.gDiffuse,    set.gDirectLight, set.gIndirectLight,
                                 set.gReflection, set.gRefraction,  set.gTransparent};
    for (uint32_t l = 0; l < 6; l++)
        set.get()->setTexture(indices[l], textures[l].get(), RenderTextureLayout::SHADER_READ);
    // A float target keeps sums above 1, which an 8-bit format would clip: the lit term alone can
    // approach 4.
    auto target = makeTexture(w, h, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::RENDER_TARGET);
    drawFullScreen(library.compose, target.get(), nullptr, w, h, set.get(), nullptr);
    const auto bytes = readBack(target.get(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
    for (uint32_t i = 0; i < n; i++) {
        const float alpha = layers[0][4 * i + 3], transparency = layers[5][4 * i + 3];
        for (int ch = 0; ch < 3; ch++) {
            auto at = [&](int l) { return layers[l][4 * i + ch]; };
            // The diffuse colour scales the direct and indirect light, while reflection and
            // refraction are added without it. The transparent layer is then mixed over the result
            // by its own alpha.
            const float lit = at(0) * (at(1) + at(2)) + at(3) + at(4);
            const float composed = lit * (1 - transparency) + at(5) * transparency;
            // Blended with source alpha over the 0.25 the target was cleared to.
            EXPECT_NEAR(floatAt(bytes, 4 * i + ch), composed * alpha + 0.25f * (1 - alpha), 1e-5) << i << " " << ch;
        }
        // Alpha is added at full weight and not multiplied by itself. At texel 5 this gives 0.5 +
        // 0.25 * 0.5 = 0.625.
        EXPECT_NEAR(floatAt(bytes, 4 * i + 3), alpha + 0.25f * (1 - alpha), 1e-6) << i;
    }
}

TEST_F(FixedShadersTest, PostProcessBlursAlongTheFlowThenExposesAndToneMaps) {
    constexpr uint32_t w = 8, h = 2, n = w * h;
    const std::vector<float> image = randomFloats(n * 4, 31);
    // Flow of two texels in x on the second row: with three samples at -0.5, 0 and 0.5 of it,
    // each pixel there averages itself and its two neighbours (clamped at the edges).
    std::vector<float> flow(n * 2, 0.0f);
    // Flow is a fraction of the image width, so two texels are 2 / 8 = 0.25. The first row keeps
    // zero flow and shows the result without blur.
    for (uint32_t x = 0; x < w; x++) flow[2 * (w + x)] = 2.0f / w;
    const float average = 0.5f;
    auto input = filledTexture(image.data(), w, h, 16, RenderFormat::R32G32B32A32_FLOAT);
    auto flowTexture = filledTexture(flow.data(), w, h, 8, RenderFormat::R32G32_FLOAT);
    auto luma = filledTexture(&average, 1, 1, 4, RenderFormat::R32_FLOAT);
    const float exposure = 0.3f, white = 0.7f, black = 0.1f;
    // Fields not set below stay zero.
    std::vector<uint8_t> params(RtParamsSize, 0);
    putAt(params, RtMotionBlurStrength, 1.0f);
    putAt(params, RtMotionBlurSamples, 3u);
    putAt(params, RtTonemapExposure, exposure);
    putAt(params, RtTonemapWhite, white);
    putAt(params, RtTonemapBlack, black);
    auto constants = makeFilledBuffer(params.data(), params.size(), RenderBufferFlag::CONSTANT);
    const ShaderLibrary& library = sharedLibrary();
    PostProcessDescriptorSet set(renderDevice, library.linear);
    set.get()->setBuffer(set.RtParams, constants.get(), params.size());
    set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gFlow, flowTexture.get(), RenderTextureLayout::SHADER_READ);
    set.get()->setTexture(set.gLumaAvg, luma.get(), RenderTextureLayout::SHADER_READ);
    // An 8-bit target, so the comparison below is in steps of 1/255.
    auto target = makeTexture(w, h, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    drawFullScreen(library.postProcess, target.get(), nullptr, w, h, set.get(), nullptr);
    const auto pixels = readBack(target.get(), w, h, 4, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            for (int ch = 0; ch < 3; ch++) {
                float color = image[4 * (y * w + x) + ch];
                if (y == 1) {
                    color = 0;
                    // At the left edge the clamp makes texel 0 count twice: pixel 0 is (2 * texel
                    // 0 + texel 1) / 3.
                    for (int d = -1; d <= 1; d++)
                        color += image[4 * (y * w + std::clamp(int(x) + d, 0, int(w) - 1)) + ch] / 3;
                }
                // Exposure is divided by the average luminance, 0.3 / 0.5 = 0.6. A colour of 0.5
                // becomes 0.3, and (0.3 - 0.1) / (0.7 - 0.1) is one third, or about byte 85.
                // Colours below about 0.167 end up black.
                const float mapped = std::clamp((color * exposure / average - black) / (white - black), 0.0f, 1.0f);
                EXPECT_NEAR(pixels[4 * (y * w + x) + ch], mapped * 255.0f, 1.0) << x << "," << y << " " << ch;
            }
            // The output is opaque whatever alpha the input image held.
            EXPECT_EQ(pixels[4 * (y * w + x) + 3], 255);
        }
    }
}

TEST_F(FixedShadersTest, DebugVisualizationShowsTheBufferEachModeNames) {
    constexpr uint32_t w = 4, h = 4, n = w * h;
    const ShaderLibrary& library = sharedLibrary();
    // The image indices below are read from this object, so the table is right with or without the
    // acceleration structure range.
    RaytracingDescriptorSet set(renderDevice, library.linear, library.nearest,
                                renderDevice->getCapabilities().raytracing);
    // Describes one bound image: its index in the set, its channel count and the lowest random
    // value to put in it. The count also selects the texture format and the way the expected
    // colour is worked out.
    struct Image {
        uint32_t index;
        int channels; // 0: one signed integer
        float low;
    };
    // Modes 1 to 16 in order; 2 (normals) and 11 (flow) hold negative values.
    const Image images[16] = {{set.gShadingPosition, 4, 0},
                              {set.gShadingNormal, 4, -1},
                              {set.gShadingSpecular, 4, 0},
                              {set.gDiffuse, 4, 0},
                              {set.gInstanceId, 0, 0},
                              {set.gDirectLightAccum, 4, 0},
                              {set.gIndirectLightAccum, 4, 0},
                              {set.gReflection, 4, 0},
                              {set.gRefraction, 4, 0},
                              {set.gTransparent, 4, 0},
                              {set.gFlow, 2, -1},
                              {set.gReactiveMask, 1, 0},
                              {set.gLockMask, 1, 0},
                              {set.gDepth, 1, 0},
                              {set.gFilteredDirectLight, 4, 0},
                              {set.gFilteredIndirectLight, 4, 0}};
    // Entry m belongs to mode m + 1. The instance id entry stays empty because its data is integer
    // and lives in ids.
    std::vector<float> values[16];
    std::vector<int32_t> ids(n);
    // Owns the textures for the whole test, since the set refers to them in each draw below.
    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (uint32_t m = 0; m < 16; m++) {
        const Image& image = images[m];
        if (image.channels == 0) {
            std::mt19937 random(77);
            // The full 32-bit output is converted to a signed value, so negative ids are covered
            // too.
            for (int32_t& id : ids) id = int32_t(random());
            textures.push_back(filledTexture(ids.data(), w, h, 4, RenderFormat::R32_SINT, RenderTextureFlag::STORAGE));
        } else {
            values[m] = randomFloats(n * image.channels, 40 + m, image.low, 1.0f);
            // The format follows the channel count, and the texel size passed below is 4 bytes per
            // channel to match.
            const RenderFormat format = image.channels == 4   ? RenderFormat::R32G32B32A32_FLOAT
                                        : image.channels == 2 ? RenderFormat::R32G32_FLOAT
                                                              : RenderFormat::R32_FLOAT;
            textures.push_back(
                filledTexture(values[m].data(), w, h, 4 * image.channels, format, RenderTextureFlag::STORAGE));
        }
        set.get()->setTexture(image.index, textures.back().get(), RenderTextureLayout::GENERAL);
    }
    std::vector<uint8_t> params(RtParamsSize, 0);
    auto constants = makeFilledBuffer(params.data(), params.size(), RenderBufferFlag::CONSTANT);
    set.get()->setBuffer(set.RtParams, constants.get(), params.size());
    auto target = makeTexture(w, h, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);

    // Runs one step past each end of the valid modes. Just the mode field changes between draws,
    // and the previous image has been read back before the buffer is written again.
    for (int32_t mode = 0; mode <= 17; mode++) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        memcpy(static_cast<uint8_t*>(constants->map()) + RtVisualizationMode, &mode, 4);
        constants->unmap();
        drawFullScreen(library.debugVisualization, target.get(), nullptr, w, h, set.get(), nullptr);
        const auto pixels = readBack(target.get(), w, h, 4, RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t i = 0; i < n; i++) {
            float expected[3] = {0, 0, 0}; // modes 0 and 17 show nothing
            if (mode >= 1 && mode <= 16) {
                // For modes 1 to 16 this selects the matching table entry. For the integer mode
                // the vector is empty, and none of the channel cases below index it.
                const std::vector<float>& v = values[mode - 1];
                const int channels = images[mode - 1].channels;
                for (int ch = 0; ch < 3; ch++) {
                    // Normals are moved from the range -1 to 1 into 0 to 1, so -1 shows as 0 and 0
                    // as 0.5. Other four-channel images are shown as they are.
                    if (channels == 4) expected[ch] = mode == 2 ? v[4 * i + ch] * 0.5f + 0.5f : v[4 * i + ch];
                    // Flow shows the size of x and y in red and green, without their sign, and
                    // leaves blue at zero.
                    if (channels == 2) expected[ch] = ch < 2 ? std::abs(v[2 * i + ch]) : 0.0f;
                    if (channels == 1) expected[ch] = v[i];
                }
                if (channels == 0) {
                    // The id's golden-ratio hash, its top three bytes as red, green and blue.
                    const uint32_t hash = uint32_t(ids[i]) * 0x9E3779B9u;
                    // Shifts of 24, 16 and 8 bits pick the three bytes. Id 1 hashes to 0x9E3779B9,
                    // which shows as red 0x9E, green 0x37 and blue 0x79.
                    for (int ch = 0; ch < 3; ch++) expected[ch] = float((hash >> (24 - 8 * ch)) & 0xFF) / 255.0f;
                }
            }
            for (int ch = 0; ch < 3; ch++)
                EXPECT_NEAR(pixels[4 * i + ch], expected[ch] * 255.0f, 0.6) << i << " " << ch;
            EXPECT_EQ(pixels[4 * i + 3], 255);
        }
    }
}

// Row vector times a row-major 4 x 4 matrix, as the transform buffers hold them.
std::array<float, 4> rowTimes(const std::array<float, 4>& v, const float* m) {
    // The translation sits in elements 12 to 14, so a vector with v[3] = 1 is moved by it and one
    // with v[3] = 0 is just turned and scaled.
    std::array<float, 4> out{};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) out[c] += v[r] * m[4 * r + c];
    return out;
}

TEST_F(FixedShadersTest, RspWorldTransformsPositionsNormalsAndVelocities) {
    // The dispatch covers vertices 1 and 2 of three. Vertex 0 carries nines as input, so
    // processing it by mistake would leave nonzero output.
    constexpr uint32_t total = 3, start = 1, count = 2;
    const float pos[3 * total] = {9, 9, 9, 1, 2, 3, -2, 0.5f, 4};
    const float vel[3 * total] = {9, 9, 9, 0.5f, -1, 2, 1, 1, -0.25f};
    const int8_t norm[4 * total] = {9, 9, 9, 0, 64, -32, 100, 0, -50, 20, 90, 0};
    // Vertex 1 uses matrix 0 and vertex 2 uses matrix 1, so an index read from the wrong place
    // picks the wrong transform.
    const uint32_t matrixOf[total] = {1, 0, 1};
    // Matrix 0 scales by (2, 1, 0.5) and moves by (1, 2, 3); matrix 1 turns x into y about z and moves by -1 in z.
    const float world[32] = {2, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3,  1,
                             0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1,    0, 0, 0, -1, 1};
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: scales 2, 1
    // and 0.5 become 0.5, 1 and 2. The rotation is its own inverse transpose, and the translations
    // drop out.
    const float inverseTransposed[32] = {0.5f, 0, 0, 0, 0,  1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1,
                                         0,    1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Same rotation and scale as the current matrices, but without the x move of matrix 0 and the
    // z move of matrix 1. The velocity must therefore include the object's own motion of +1 in x
    // or -1 in z.
    const float previous[32] = {2, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0.5f, 0, 0, 2, 3, 1,
                                0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1,    0, 0, 0, 0, 1};
    auto posBuffer = formatted(pos, sizeof(pos));
    auto velBuffer = formatted(vel, sizeof(vel));
    auto normBuffer = formatted(norm, sizeof(norm));
    auto indexBuffer = formatted(matrixOf, sizeof(matrixOf));
    auto posView = posBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto velView = velBuffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    auto normView = normBuffer->createBufferFormattedView(RenderFormat::R8_SINT);
    auto indexView = indexBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
    auto worldBuffer = storage(world, sizeof(world));
    auto inverseBuffer = storage(inverseTransposed, sizeof(inverseTransposed));
    auto previousBuffer = storage(previous, sizeof(previous));
    auto dstPos = storage(nullptr, total * 16), dstNorm = storage(nullptr, total * 16),
         dstVel = storage(nullptr, total * 16);
    RSPWorldDescriptorSet set(renderDevice);
    RenderDescriptorSet* s = set.get();
    s->setBuffer(set.srcPos, posBuffer.get(), 0, nullptr, posView.get());
    s->setBuffer(set.srcVel, velBuffer.get(), 0, nullptr, velView.get());
    s->setBuffer(set.srcNorm, normBuffer.get(), 0, nullptr, normView.get());
    s->setBuffer(set.srcIndices, indexBuffer.get(), 0, nullptr, indexView.get());
    s->setBuffer(set.worldMats, worldBuffer.get());
    s->setBuffer(set.invTWorldMats, inverseBuffer.get());
    s->setBuffer(set.prevWorldMats, previousBuffer.get());
    s->setBuffer(set.dstPos, dstPos.get());
    s->setBuffer(set.dstNorm, dstNorm.get());
    s->setBuffer(set.dstVel, dstVel.get());
    // Neither weight is 0 or 1, so both the current and the previous position have to be stepped
    // back along the velocity.
    const float prevWeight = 0.25f, curWeight = 0.75f;
    const struct {
        uint32_t vertexStart, vertexCount;
        float prevFrameWeight, curFrameWeight;
    } cb = {start, count, prevWeight, curWeight};
    dispatch(sharedLibrary().rspWorld, {s}, &cb, 1, 1);
    const std::vector<float> positions = readBuffer<float>(dstPos.get(), total * 4);
    const std::vector<float> normals = readBuffer<float>(dstNorm.get(), total * 4);
    const std::vector<float> velocities = readBuffer<float>(dstVel.get(), total * 4);
    for (int c = 0; c < 4; c++) EXPECT_EQ(positions[c], 0.0f) << "vertex before the range is left alone";
    for (uint32_t k = start; k < start + count; k++) {
        SCOPED_TRACE(testing::Message() << "vertex " << k);
        const float* m = &world[16 * matrixOf[k]];
        auto at = [&](float weight) {
            std::array<float, 4> v{};
            // Position at a point within the frame: weight 1 is the given position and weight 0 is
            // one full velocity earlier. For vertex 1 at weight 0.75 this is (1, 2, 3) - 0.25 *
            // (0.5, -1, 2) = (0.875, 2.25, 2.5).
            for (int c = 0; c < 3; c++) v[c] = pos[3 * k + c] - vel[3 * k + c] * (1 - weight);
            v[3] = 1;
            return v;
        };
        const std::array<float, 4> current = rowTimes(at(curWeight), m);
        // The earlier position uses both the earlier weight and the previous matrix. Vertex 1 goes
        // from (1.25, 4.75, 3.75) to (2.75, 4.25, 4.25), a velocity of (1.5, -0.5, 0.5).
        const std::array<float, 4> before = rowTimes(at(prevWeight), &previous[16 * matrixOf[k]]);
        std::array<float, 4> n{};
        // Signed bytes map to -1 to 1 by dividing by 127. The fourth component stays 0.
        for (int c = 0; c < 3; c++) n[c] = norm[4 * k + c] / 127.0f;
        const std::array<float, 4> turned = rowTimes(n, &inverseTransposed[16 * matrixOf[k]]);
        // The result is scaled to unit length, because the inverse transpose changes the length of
        // a normal.
        const float length = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
        for (int c = 0; c < 4; c++) EXPECT_NEAR(positions[4 * k + c], current[c], 1e-5) << c;
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(normals[4 * k + c], turned[c] / length, 1e-5) << c;
            EXPECT_NEAR(velocities[4 * k + c], current[c] - before[c], 1e-5) << c;
        }
        // The fourth components are fixed by the shader: 1 for normals and 0 for velocities.
        EXPECT_EQ(normals[4 * k + 3], 1.0f);
        EXPECT_EQ(velocities[4 * k + 3], 0.0f);
    }
}

TEST_F(FixedShadersTest, RspSmoothNormalSumsTheFacesAtEachPosition) {
    // Two faces sharing an edge through split vertices (1 = 3, 2 = 4 in position); vertex 6 is in no face.
    const float positions[7 * 4] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 5, 5, 5, 1};
    const uint32_t faces[7] = {6, 0, 1, 2, 3, 4, 5}; // the range starts after the first index
    const uint32_t colours[7] = {};
    auto posBuffer = storage(positions, sizeof(positions));
    auto colBuffer = storage(colours, sizeof(colours));
    auto faceBuffer = storage(faces, sizeof(faces));
    auto dst = storage(nullptr, sizeof(positions));
    RSPSmoothNormalDescriptorSet set(renderDevice);
    set.get()->setBuffer(set.srcWorldPos, posBuffer.get());
    set.get()->setBuffer(set.srcCol, colBuffer.get());
    set.get()->setBuffer(set.srcFaceIndices, faceBuffer.get());
    set.get()->setBuffer(set.dstWorldNorm, dst.get());
    // First index to read and number of indices, so the shader takes entries 1 to 6 as two faces.
    // Starting at 0 would group 6, 0, 1 into a face and pull in the loose vertex.
    const uint32_t cb[2] = {1, 6};
    dispatch(sharedLibrary().rspSmoothNormal, {set.get()}, cb, 1, 1);
    const std::vector<float> normals = readBuffer<float>(dst.get(), 7 * 4);

    auto p = [&](uint32_t v, int c) { return positions[4 * v + c]; };
    for (uint32_t v = 0; v < 7; v++) {
        float sum[3] = {0, 0, 0};
        // Visits f = 1 and f = 4, the same two faces, and stops before a triple would run past the
        // seven indices.
        for (uint32_t f = 1; f + 2 < 7; f += 3) {
            const uint32_t a = faces[f], b = faces[f + 1], c = faces[f + 2];
            bool touches = false;
            // Corners are matched by position and not by index, which joins split vertices. Exact
            // comparison works because the copies are written with identical values.
            for (uint32_t corner : {a, b, c})
                touches |= p(corner, 0) == p(v, 0) && p(corner, 1) == p(v, 1) && p(corner, 2) == p(v, 2);
            if (!touches) continue;
            // Cross product of the two edges from the first corner: the face normal scaled by twice its area.
            const float e1[3] = {p(b, 0) - p(a, 0), p(b, 1) - p(a, 1), p(b, 2) - p(a, 2)};
            const float e2[3] = {p(c, 0) - p(a, 0), p(c, 1) - p(a, 1), p(c, 2) - p(a, 2)};
            // The sum is not normalized per face, so larger faces weigh more. The first face gives
            // (0, 0, 1) and the second (1, 1, -1), so the shared edge gets (1, 1, 0) before
            // scaling.
            sum[0] += e1[1] * e2[2] - e1[2] * e2[1];
            sum[1] += e1[2] * e2[0] - e1[0] * e2[2];
            sum[2] += e1[0] * e2[1] - e1[1] * e2[0];
        }
        const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        for (int c = 0; c < 3; c++) {
            // Vertex 6 touches no face, so its sum and length are zero. The expected value is set
            // to 0 directly, which avoids dividing zero by zero, and the shader has to return zero
            // there too.
            EXPECT_NEAR(normals[4 * v + c], v == 6 ? 0.0f : sum[c] / length, 1e-6) << v << " " << c;
        }
        EXPECT_EQ(normals[4 * v + 3], 0.0f);
    }
    // Vertex 0 sees only its own face; the shared edge sees both.
    EXPECT_NEAR(normals[2], 1.0f, 1e-6);
    // The summed normal (1, 1, 0) divided by its length, the square root of 2, gives about 0.707
    // in x.
    EXPECT_NEAR(normals[4 * 1 + 0], std::sqrt(0.5f), 1e-6);
}

} // namespace
} // namespace Prism::test
