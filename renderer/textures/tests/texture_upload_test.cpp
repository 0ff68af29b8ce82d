// DDS and PNG files made here are uploaded through the render interface and read back level by
// level; each level must hold the file's bytes (zeros past the file's own level) or, for PNG,
// the RGBA expansion of its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gpu_fixture.hpp"
#include "texture_files.hpp"

namespace Prism {
namespace {

using namespace facet;
using test::DDSHeader;
using test::fourCCFormat;
using test::makeDDS;
using test::maskFormat;
using test::numericFormat;

// Flag bits of the DDS pixel-format block. They say whether the masks given to maskFormat describe
// colour, luminance or signed bump channels.
constexpr uint32_t RGB = 0x40, Lum = 0x20000, Bump = 0x80000;

class TextureUploadTest : public test::TextureGpuTest {
protected:
    // Returns null when the loader gives no texture. The inner braces end the worker scope before
    // staging is destroyed, so the buffer the upload reads from outlives the scope its commands
    // are recorded in.
    std::unique_ptr<Texture> load(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<RenderBuffer> staging;
        std::unique_ptr<Texture> texture;
        {
            RenderWorkerScope scope(worker.get());
            texture.reset(loadTextureFromBytes(renderDevice, worker->commandList.get(), bytes, staging));
        }
        return texture;
    }
};

// One row of the format table. A non-zero pf.flags selects the legacy header, and then dxgi is not
// written to the file: it is the format the legacy description must resolve to, and it also sizes
// the test data.
struct FileFormat {
    const char* name;
    test::DDSPixelFormat pf; // legacy header
    uint32_t dxgi;           // with pf.flags == 0: extended header with this code
};

// Every pixel format the DDS reader maps to a render format, by the header kind that names it.
const FileFormat fileFormats[] = {
    {"DXT1", fourCCFormat("DXT1"), 71},
    {"DXT3", fourCCFormat("DXT3"), 74},
    {"DXT5", fourCCFormat("DXT5"), 77},
    {"ATI1", fourCCFormat("ATI1"), 80},
    {"BC4S", fourCCFormat("BC4S"), 81},
    {"ATI2", fourCCFormat("ATI2"), 83},
    {"BC5S", fourCCFormat("BC5S"), 84},
    {"code 36", numericFormat(36), 11},
    {"code 110", numericFormat(110), 13},
    {"code 111", numericFormat(111), 54},
    {"code 112", numericFormat(112), 34},
    {"code 113", numericFormat(113), 10},
    {"code 114", numericFormat(114), 41},
    {"code 115", numericFormat(115), 16},
    {"code 116", numericFormat(116), 2},
    {"code 28", numericFormat(28), 61},
    {"rgba32", maskFormat(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
    {"bgra32", maskFormat(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
    {"g16r16", maskFormat(RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35},
    {"r32f masks", maskFormat(RGB, 32, 0xFFFFFFFF, 0, 0, 0), 41},
    {"l8", maskFormat(Lum, 8, 0xFF, 0, 0, 0), 61},
    {"l8a8", maskFormat(Lum, 16, 0xFF, 0, 0, 0xFF00), 49},
    {"l16", maskFormat(Lum, 16, 0xFFFF, 0, 0, 0), 56},
    {"v8u8", maskFormat(Bump, 16, 0xFF, 0xFF00, 0, 0), 51},
    {"q8w8v8u8", maskFormat(Bump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 31},
    {"v16u16", maskFormat(Bump, 32, 0xFFFF, 0xFFFF0000, 0, 0), 37},
    {"BC6H", {}, 95},
    {"BC7", {}, 98},
    {"R32G32B32_FLOAT", {}, 6},
    {"R16G16_UINT", {}, 36},
};

// The bytes of each level of a width x height file, levels packed one after another.
struct FileLevels {
    std::vector<uint8_t> data;
    // Per level: the byte offset into data, the unpadded bytes of a row, and the number of rows.
    // For block-compressed formats a row is a row of 4x4 blocks, not of pixels.
    std::vector<size_t> offsets, rowBytes, rows;
};

// Lays out levels as a DDS file does, without row padding. For a 13x9 file with code 71 (64 bits a
// block), level 0 is 4 blocks by 3 rows, 32 bytes a row and 96 in all, so level 1 (6x4, 2 blocks
// by 1 row) starts at 96 and takes 16 bytes.
FileLevels fileLevels(uint32_t dxgi, uint32_t width, uint32_t height, uint32_t levels, uint32_t seed) {
    const bool blocks = (dxgi >= 70 && dxgi <= 84) || (dxgi >= 94 && dxgi <= 99);
    const uint32_t side = blocks ? 4 : 1;
    const uint32_t bits = getBitsPerBlock(dxgi);
    FileLevels f;
    size_t total = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        // Halving stops at 1, so small levels still hold a texel: 13x9 goes 6x4, 3x2, 1x1.
        const uint32_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        f.offsets.push_back(total);
        f.rowBytes.push_back(((w + side - 1) / side * bits + 7) / 8);
        f.rows.push_back((h + side - 1) / side);
        total += f.rowBytes.back() * f.rows.back();
    }
    f.data = test::patternBytes(total, seed);
    return f;
}

// The size is no multiple of 4, so block formats must be rounded up to 16x12 and their level chain
// then differs from the file's. The expected bytes are therefore built at the texture's own level
// sizes, with the file's rows copied in.
TEST_F(TextureUploadTest, DDSFilesOfEveryFormatReadBackAsTheirLevels) {
    const uint32_t width = 13, height = 9, levels = 4;
    uint32_t seed = 1;
    for (const FileFormat& format : fileFormats) {
        SCOPED_TRACE(format.name);
        DDSHeader h;
        h.width = width;
        h.height = height;
        h.mipLevels = levels;
        if (format.pf.flags != 0) {
            h.pf = format.pf;
        } else {
            h.dx10 = true;
            h.dxgi = format.dxgi;
        }
        // A new seed for each format gives each file its own pattern, so data left from the
        // previous upload is not mistaken for this one.
        const FileLevels file = fileLevels(format.dxgi, width, height, levels, seed++);
        auto texture = load(makeDDS(h, file.data));
        ASSERT_NE(texture, nullptr);
        // Fatal on mismatch, because the block rounding and row arithmetic below are derived from
        // this format.
        ASSERT_EQ(texture->format, toRenderFormat(format.dxgi));
        EXPECT_EQ(texture->mipLevels, levels);
        const bool blocks = isBlockCompressedFormat(texture->format);
        EXPECT_EQ(texture->width, blocks ? 16u : width);
        EXPECT_EQ(texture->height, blocks ? 12u : height);
        for (uint32_t i = 0; i < levels; ++i) {
            // Sizes come from the texture, not the file. For block formats level 1 is 8x6 here but
            // 6x4 in the file, so the texture has two block rows where the file has one, and the
            // second must read back as zeros.
            const uint32_t w = std::max(1u, texture->width >> i), hh = std::max(1u, texture->height >> i);
            const std::vector<uint8_t> got = readLevel(*texture, i, w, hh);
            // Divides by the number of rows, rounding pixel rows up to block rows: a height of 6
            // gives (6 + 3) / 4 = 2.
            const size_t rowBytes = got.size() / ((hh + (blocks ? 3 : 0)) / (blocks ? 4 : 1));
            std::vector<uint8_t> want(got.size(), 0);
            for (size_t r = 0; r < file.rows[i]; ++r) {
                // The two row lengths are kept apart, so a file row shorter than the texture's
                // would leave zeros at its end. The file's row must not be the longer one, or the
                // copy would run into the next row.
                std::memcpy(want.data() + r * rowBytes, file.data.data() + file.offsets[i] + r * file.rowBytes[i],
                            file.rowBytes[i]);
            }
            EXPECT_EQ(got, want) << "level " << i;
        }
    }
}

TEST_F(TextureUploadTest, OneDimensionalAndVolumeFilesUploadTheirFirstSlice) {
    // A 64-texel row is exactly 256 bytes: copied in one piece.
    DDSHeader line;
    line.dx10 = true;
    line.dxgi = 28;
    // In the extended header, dimension 2 means a 1D texture and 4, used below, a volume.
    line.dimension = 2;
    line.width = 64;
    line.mipLevels = 2;
    // 64 texels of 4 bytes make level 0 256 bytes, and the 32 texels of level 1 fill the remaining
    // 128.
    const FileLevels lineLevels = fileLevels(28, 64, 1, 2, 77);
    auto texture = load(makeDDS(line, lineLevels.data));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(readLevel(*texture, 0, 64, 1),
              std::vector<uint8_t>(lineLevels.data.begin(), lineLevels.data.begin() + 256));
    EXPECT_EQ(readLevel(*texture, 1, 32, 1),
              std::vector<uint8_t>(lineLevels.data.begin() + 256, lineLevels.data.end()));

    // A volume of depth 2 whose level 1 follows both slices of level 0.
    DDSHeader volume;
    volume.dx10 = true;
    volume.dxgi = 28;
    volume.dimension = 4;
    volume.width = 4;
    volume.height = 2;
    volume.depth = 2;
    volume.mipLevels = 2;
    // Level 0 is two slices of 4 * 2 * 4 = 32 bytes and level 1 a single slice of 8, 72 bytes in
    // total. Level 1 thus starts at 64; a loader that skipped just one slice would take it from
    // 32.
    const std::vector<uint8_t> slices = test::patternBytes(4 * 2 * 4 * 2 + 2 * 1 * 4, 78);
    texture = load(makeDDS(volume, slices));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(readLevel(*texture, 0, 4, 2), std::vector<uint8_t>(slices.begin(), slices.begin() + 32));
    EXPECT_EQ(readLevel(*texture, 1, 2, 1), std::vector<uint8_t>(slices.begin() + 64, slices.end()));
}

TEST_F(TextureUploadTest, PNGFilesUploadAsRGBA8WithAlignedStaging) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t depth, colourType;
        // Samples stored per pixel in the file, not in the texture: a palette image has one, its
        // index.
        uint32_t channels;
    };
    const Case cases[] = {
        {"rgba", 7, 3, 8, 6, 4},           {"rgb, no alpha", 100, 2, 8, 2, 3}, {"grey", 5, 5, 8, 0, 1},
        {"grey and alpha", 3, 4, 8, 4, 2}, {"palette", 9, 2, 8, 3, 1},         {"16-bit rgba", 4, 2, 16, 6, 4},
    };
    // All 256 entries are present, so any 8-bit index in the pattern is valid.
    const std::vector<uint8_t> palette = test::patternBytes(256 * 3, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t texels = size_t(c.width) * c.height;
        // Unfiltered sample bytes without row padding: 4x2 RGBA at 16 bits is 8 * 4 * 16 / 8 = 64
        // bytes.
        const std::vector<uint8_t> rows = test::patternBytes(texels * c.channels * c.depth / 8, c.width);
        const auto png = test::makePNG(c.width, c.height, c.depth, c.colourType, rows,
                                       c.colourType == 3 ? palette : std::vector<uint8_t>{});
        std::vector<uint8_t> want(texels * 4);
        // Expands each pixel by hand to four bytes. PNG stores 16-bit samples high byte first, so
        // the first byte of a sample is the one kept: for pixel 1, channel 2 of RGBA that is byte
        // (4 + 2) * 2 = 12.
        for (size_t t = 0; t < texels; ++t) {
            uint8_t* o = &want[t * 4];
            // 16-bit samples become their high byte.
            auto sample = [&](size_t k) { return rows[(t * c.channels + k) * (c.depth / 8)]; };
            switch (c.colourType) {
            case 6:
                for (int k = 0; k < 4; ++k) o[k] = sample(k);
                break;
            case 2:
                o[0] = sample(0);
                o[1] = sample(1);
                o[2] = sample(2);
                o[3] = 255;
                break;
            case 0:
                o[0] = o[1] = o[2] = sample(0);
                o[3] = 255;
                break;
            case 4:
                o[0] = o[1] = o[2] = sample(0);
                o[3] = sample(1);
                break;
            case 3:
                std::memcpy(o, &palette[sample(0) * 3], 3);
                o[3] = 255;
                break;
            }
        }
        auto texture = load(png);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(texture->mipLevels, 1u);
        // Rows are staged at the next multiple of 256 bytes: 7 texels are 28 bytes and take 256,
        // so the 7x3 case needs 768.
        const uint64_t pitch = (uint64_t(c.width) * 4 + 255) / 256 * 256;
        EXPECT_EQ(texture->memorySize, pitch * c.height);
        EXPECT_EQ(readLevel(*texture, 0, c.width, c.height), want);
    }
    // A 100-texel row is 400 bytes, staged at 512.
    const auto wide = test::makePNG(100, 1, 8, 2, test::patternBytes(300, 9));
    EXPECT_EQ(load(wide)->memorySize, 512u);
}

TEST_F(TextureUploadTest, BytesThatAreNeitherFileGiveNoTexture) {
    const auto png = test::makePNG(4, 4, 8, 6, test::patternBytes(64, 3));
    std::vector<uint8_t> damaged = png;
    // Skips the 8-byte signature, the 25-byte IHDR chunk (length, type, 13 data bytes, CRC) and
    // the next chunk's length and type.
    damaged[8 + 25 + 8] ^= 0xFF; // the zlib header of the compressed rows
    // The three-byte case stops one short of the DDS magic, and the 40-byte PNG ends inside the
    // header of its second chunk, before any pixel data.
    const std::vector<uint8_t> cases[] = {
        {},      {'D', 'D', 'S'}, {'G', 'I', 'F', '8', '9', 'a'}, std::vector<uint8_t>(png.begin(), png.begin() + 40),
        damaged,
    };
    for (const auto& bytes : cases) EXPECT_EQ(load(bytes), nullptr) << bytes.size();
}

} // namespace
} // namespace Prism
