/*
 * Checks how the bytes of a DDS file become a plan for uploading it. decodeDDSHeader reads the
 * header into a description with a DXGI code, toRenderFormat turns such a code into a render
 * format, and planDDS checks the whole file and places its levels in a staging buffer. The steps
 * fail separately: a header may decode and still be refused by planDDS. Files are built in memory
 * by makeDDS from a DDSHeader, and several tests change one header step by step, so a later check
 * also depends on the fields set before it.
 */
#include <gtest/gtest.h>

#include "texture_files.hpp"
#include "textures/texture.hpp"

namespace Prism {
namespace {

using test::DDSHeader;
using test::fourCCFormat;
using test::makeDDS;
using test::maskFormat;
using test::numericFormat;

// Flag bits of the legacy pixel format. They have to be matched together with the masks: the same
// four 32-bit masks give code 28 under RGB and 31 under Bump.
constexpr uint32_t RGB = 0x40, Lum = 0x20000, Alpha = 0x2, Bump = 0x80000;

// One legacy pixel format and the DXGI code expected for it. A code of 0 means that no format
// corresponds; the header is still expected to decode.
struct LegacyCase {
    const char* name;
    test::DDSPixelFormat pf;
    uint32_t dxgi;
};

TEST(DDSHeader, LegacyPixelFormatsGiveTheirDXGICodes) {
    // Several inputs share a code: DXT2 and DXT3 both give 74, DXT4 and DXT5 both give 77, so a
    // code cannot be turned back into the file's own format. Numeric entries put a plain number in
    // the field that otherwise holds four characters. A mask set must match as a whole: 24-bit
    // colour gives 88 with red in the high byte and 0 with red in the low byte.
    const LegacyCase cases[] = {
        {"DXT1", fourCCFormat("DXT1"), 71},
        {"DXT2", fourCCFormat("DXT2"), 74},
        {"DXT3", fourCCFormat("DXT3"), 74},
        {"DXT4", fourCCFormat("DXT4"), 77},
        {"DXT5", fourCCFormat("DXT5"), 77},
        {"ATI1", fourCCFormat("ATI1"), 80},
        {"BC4U", fourCCFormat("BC4U"), 80},
        {"BC4S", fourCCFormat("BC4S"), 81},
        {"ATI2", fourCCFormat("ATI2"), 83},
        {"BC5U", fourCCFormat("BC5U"), 83},
        {"BC5S", fourCCFormat("BC5S"), 84},
        {"RGBG", fourCCFormat("RGBG"), 68},
        {"GRGB", fourCCFormat("GRGB"), 69},
        {"YUY2", fourCCFormat("YUY2"), 107},
        {"36", numericFormat(36), 11},
        {"110", numericFormat(110), 13},
        {"111", numericFormat(111), 54},
        {"112", numericFormat(112), 34},
        {"113", numericFormat(113), 10},
        {"114", numericFormat(114), 41},
        {"115", numericFormat(115), 16},
        {"116", numericFormat(116), 2},
        {"23", numericFormat(23), 85},
        {"25", numericFormat(25), 86},
        {"26", numericFormat(26), 115},
        {"28", numericFormat(28), 61},
        {"31", numericFormat(31), 24},
        {"unknown code", fourCCFormat("ABCD"), 0},
        {"x1r5g5b5a1", maskFormat(RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 86},
        {"r5g6b5", maskFormat(RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 85},
        {"a4r4g4b4", maskFormat(RGB, 16, 0xF00, 0xF0, 0xF, 0xF000), 115},
        {"bgr24", maskFormat(RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"rgb24 other masks", maskFormat(RGB, 24, 0xFF, 0xFF00, 0xFF0000, 0), 0},
        {"rgba32", maskFormat(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
        {"bgra32", maskFormat(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
        {"bgrx32", maskFormat(RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"a2b10g10r10", maskFormat(RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), 24},
        {"g16r16", maskFormat(RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35},
        {"r32f", maskFormat(RGB, 32, 0xFFFFFFFF, 0, 0, 0), 41},
        {"l8", maskFormat(Lum, 8, 0xFF, 0, 0, 0), 61},
        {"8-bit luminance with an alpha mask", maskFormat(Lum, 8, 0xFF, 0, 0, 0xFF00), 49},
        {"l16", maskFormat(Lum, 16, 0xFFFF, 0, 0, 0), 56},
        {"l8a8", maskFormat(Lum, 16, 0xFF, 0, 0, 0xFF00), 49},
        {"a8", maskFormat(Alpha, 8, 0, 0, 0, 0xFF), 65},
        {"a16", maskFormat(Alpha, 16, 0, 0, 0, 0xFFFF), 0},
        {"v8u8", maskFormat(Bump, 16, 0xFF, 0xFF00, 0, 0), 51},
        {"q8w8v8u8", maskFormat(Bump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 31},
        {"v16u16", maskFormat(Bump, 32, 0xFFFF, 0xFFFF0000, 0, 0), 37},
        // The four-character code is tested first, whatever else is flagged.
        {"code before masks", {0x4 | RGB, test::fourCCOf("DXT5"), 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 77},
    };
    for (const LegacyCase& c : cases) {
        DDSHeader h;
        h.width = 8;
        h.height = 8;
        h.pf = c.pf;
        DDSDescription d;
        // No pixel data follows the header: decoding looks at the header alone, and missing levels
        // are for planDDS to refuse.
        ASSERT_TRUE(decodeDDSHeader(makeDDS(h, {}), d)) << c.name;
        EXPECT_EQ(d.format, c.dxgi) << c.name;
        EXPECT_EQ(d.type, DDSDescription::TwoDimensional) << c.name;
        // The 4 magic bytes and the 124-byte header; none of these cases has the 20-byte
        // extension.
        EXPECT_EQ(d.headerSize, 128u) << c.name;
    }
}

// The same header is decoded four times with one more change each time, so the results show which
// fields are overridden by the texture's type.
TEST(DDSHeader, ExtendedHeaderTypesZeroFieldsAndCubeMaps) {
    DDSHeader h;
    h.dx10 = true;
    h.dxgi = 98;
    h.width = 20;
    // Zero height and zero level count are accepted and read as 1, as the checks below expect.
    h.height = 0;
    h.mipLevels = 0;
    h.arraySize = 3;
    DDSDescription d;
    ASSERT_TRUE(decodeDDSHeader(makeDDS(h, {}), d));
    EXPECT_EQ(d.format, 98u);
    // 128 bytes as for a legacy file, plus the 20 of the extended header.
    EXPECT_EQ(d.headerSize, 148u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(d.mipLevels, 1u);
    EXPECT_EQ(d.arraySize, 3u);
    EXPECT_EQ(d.bitsPerBlock, 128u);
    EXPECT_EQ(d.blockWidth, 4u);
    // 20 texels are 5 blocks of 4, at 16 bytes a block: 80 bytes.
    EXPECT_EQ(d.rowPitch, 5u * 16u);
    // A height of 1 still takes a whole row of blocks, so one slice is as large as one row.
    EXPECT_EQ(d.depthPitch, 5u * 16u);

    h.misc = 0x4;
    ASSERT_TRUE(decodeDDSHeader(makeDDS(h, {}), d));
    EXPECT_EQ(d.type, DDSDescription::CubeMap);
    // The cube flag is cleared first so that the dimension alone decides the type in the next two
    // decodes.
    h.misc = 0;
    h.dimension = 4;
    h.depth = 4;
    ASSERT_TRUE(decodeDDSHeader(makeDDS(h, {}), d));
    EXPECT_EQ(d.type, DDSDescription::Volume);
    // The header still says 3 array entries; a volume is reported with 1.
    EXPECT_EQ(d.arraySize, 1u);
    EXPECT_EQ(d.depth, 4u);
    h.dimension = 2;
    ASSERT_TRUE(decodeDDSHeader(makeDDS(h, {}), d));
    EXPECT_EQ(d.type, DDSDescription::OneDimensional);
    // The header still says depth 4 from the volume case; outside a volume it is reported as 1.
    EXPECT_EQ(d.depth, 1u);

    // Legacy cube maps: some faces fail, all six decode and are then refused for upload.
    DDSHeader cube;
    cube.width = cube.height = 4;
    cube.pf = maskFormat(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // 0x200 marks a cube map, and 0x400 and 0x800 are two of its six face bits, so the set is
    // incomplete.
    cube.caps2 = 0x200 | 0x400 | 0x800;
    EXPECT_FALSE(decodeDDSHeader(makeDDS(cube, {}), d));
    // 0xFE00 is the cube bit together with the six face bits, 0x400 to 0x8000.
    cube.caps2 = 0x200 | 0xFE00;
    // Six faces of 4x4 texels at 4 bytes are 6 * 64 bytes, so the file is complete and the refusal
    // by planDDS below cannot come from missing data.
    const auto complete = makeDDS(cube, std::vector<uint8_t>(6 * 64));
    ASSERT_TRUE(decodeDDSHeader(complete, d));
    EXPECT_EQ(d.type, DDSDescription::CubeMap);
    DDSLayout layout;
    EXPECT_FALSE(planDDS(complete.data(), complete.size(), layout));
    // The depth flag of the header makes a volume even without caps2.
    cube.caps2 = 0;
    // This bit says that the header's depth field is in use.
    cube.headerFlags = 0x800000;
    ASSERT_TRUE(decodeDDSHeader(makeDDS(cube, {}), d));
    EXPECT_EQ(d.type, DDSDescription::Volume);
}

// Codes that the legacy table above produces can still map to UNKNOWN here, such as 65, 85, 88 and
// 107. Neighbouring codes do not share an answer either: 28 has a render format and 29 has none,
// while 71 and 72 both have one.
TEST(DDSHeader, RenderFormatsFollowTheDXGICorrespondence) {
    const std::pair<uint32_t, facet::RenderFormat> cases[] = {
        {1, facet::RenderFormat::R32G32B32A32_TYPELESS},
        {18, facet::RenderFormat::R32G32_SINT},
        {19, facet::RenderFormat::UNKNOWN},
        {27, facet::RenderFormat::R8G8B8A8_TYPELESS},
        {28, facet::RenderFormat::R8G8B8A8_UNORM},
        {29, facet::RenderFormat::UNKNOWN},
        {31, facet::RenderFormat::R8G8B8A8_SNORM},
        {33, facet::RenderFormat::R16G16_TYPELESS},
        {40, facet::RenderFormat::D32_FLOAT},
        {41, facet::RenderFormat::R32_FLOAT},
        {43, facet::RenderFormat::R32_SINT},
        {44, facet::RenderFormat::UNKNOWN},
        {49, facet::RenderFormat::R8G8_UNORM},
        {61, facet::RenderFormat::R8_UNORM},
        {62, facet::RenderFormat::R8_UINT},
        {65, facet::RenderFormat::UNKNOWN},
        {71, facet::RenderFormat::BC1_UNORM},
        {72, facet::RenderFormat::BC1_UNORM_SRGB},
        {84, facet::RenderFormat::BC5_SNORM},
        {85, facet::RenderFormat::UNKNOWN},
        {87, facet::RenderFormat::B8G8R8A8_UNORM},
        {88, facet::RenderFormat::UNKNOWN},
        {95, facet::RenderFormat::BC6H_UF16},
        {99, facet::RenderFormat::BC7_UNORM_SRGB},
        {107, facet::RenderFormat::UNKNOWN},
        {134, facet::RenderFormat::UNKNOWN},
    };
    for (const auto& [dxgi, format] : cases) EXPECT_EQ(toRenderFormat(dxgi), format) << dxgi;
}

// Block-compressed textures are created with sides rounded up to whole blocks, so 13x9 becomes
// 16x12, and the levels are then halved from the rounded size. The file's levels are halved from
// 13x9, which is why the two chains can differ in blocks.
TEST(DDSLayout, OddBlockCompressedLevelsAreRoundedAndAlignedTo512) {
    DDSHeader h;
    h.width = 13;
    h.height = 9;
    h.mipLevels = 4;
    h.pf = fourCCFormat("DXT1");
    // File levels: 4x3, 2x1, 1x1 and 1x1 blocks of 8 bytes.
    const auto file = makeDDS(h, std::vector<uint8_t>((12 + 2 + 1 + 1) * 8));
    DDSLayout layout;
    ASSERT_TRUE(planDDS(file.data(), file.size(), layout));
    EXPECT_EQ(layout.width, 16u);
    EXPECT_EQ(layout.height, 12u);
    ASSERT_EQ(layout.levels.size(), 4u);
    // The data starts after the 128-byte header and the file packs its levels tightly: 12 blocks
    // of 8 bytes lead from 128 to 224, 2 more blocks to 240 and one more to 248.
    const uint64_t fileOffsets[] = {128, 224, 240, 248};
    // Rows of 256 bytes, with each level's start rounded up to 512: 3 rows end at 768, so level 1
    // starts at 1024; its 2 rows end at 1536, which is already aligned; the next single row ends
    // at 1792, so level 3 starts at 2048.
    const uint64_t stagingOffsets[] = {0, 1024, 1536, 2048};
    // Row counts follow the texture's level and not the file's: level 1 is 6 texels high, so 2
    // rows, although the file's level is 4 texels high and has 1.
    const uint32_t widths[] = {16, 8, 4, 2}, heights[] = {12, 6, 3, 1}, rows[] = {3, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.levels[i].fileOffset, fileOffsets[i]) << i;
        EXPECT_EQ(layout.levels[i].stagingOffset, stagingOffsets[i]) << i;
        EXPECT_EQ(layout.levels[i].stagingOffset % 512, 0u) << i;
        EXPECT_EQ(layout.levels[i].stagingRowPitch, 256u) << i;
        EXPECT_EQ(layout.levels[i].width, widths[i]) << i;
        EXPECT_EQ(layout.levels[i].height, heights[i]) << i;
        EXPECT_EQ(layout.levels[i].stagingRows, rows[i]) << i;
    }
    // The total ends with the last level's single row and is not padded to 512.
    EXPECT_EQ(layout.stagingSize, 2048u + 256u);

    // A texture level a block wider than the file's (width 9: file level 1 is 4 texels, one
    // block; the texture's is 6, two blocks) still gets rows wide enough for its copy.
    h.width = 9;
    h.height = 4;
    h.mipLevels = 2;
    const auto wide = makeDDS(h, std::vector<uint8_t>((3 + 1) * 8));
    ASSERT_TRUE(planDDS(wide.data(), wide.size(), layout));
    // 9 is rounded up to 12, and half of that is 6.
    EXPECT_EQ(layout.levels[1].width, 6u);
    EXPECT_EQ(layout.levels[1].fileRowPitch, 8u);
    // Two blocks of 8 bytes. A pitch taken from the file's 8-byte row would have to cover this
    // too, and the 256-byte alignment gives it room.
    EXPECT_GE(layout.levels[1].stagingRowPitch, 16u);

    // 12-byte texels: staging rows hold whole texels, so the copy's row width matches them.
    DDSHeader rgb32f;
    rgb32f.dx10 = true;
    rgb32f.dxgi = 6;
    rgb32f.width = 30;
    rgb32f.height = 2;
    const auto texels = makeDDS(rgb32f, std::vector<uint8_t>(30 * 2 * 12));
    ASSERT_TRUE(planDDS(texels.data(), texels.size(), layout));
    // Both conditions together mean a multiple of 768. The 360 bytes of a row would fit in 512,
    // but 512 is not a whole number of 12-byte texels.
    EXPECT_EQ(layout.levels[0].stagingRowPitch % 256, 0u);
    EXPECT_EQ(layout.levels[0].stagingRowPitch % 12, 0u);
    rgb32f.mipLevels = 2;
    const auto twoLevels = makeDDS(rgb32f, std::vector<uint8_t>((30 * 2 + 15) * 12));
    ASSERT_TRUE(planDDS(twoLevels.data(), twoLevels.size(), layout));
    // The offset has to suit both the 512 alignment and the texel size, so it is a multiple of
    // 1536.
    EXPECT_EQ(layout.levels[1].stagingOffset % 512, 0u);
    EXPECT_EQ(layout.levels[1].stagingOffset % 12, 0u);
}

// Each case departs from one good header, and the good file itself is planned at the end; that
// last check shows that the shared base is not what gets the others refused.
TEST(DDSLayout, LyingHeadersAreRefusedBeforeAnythingIsRead) {
    DDSHeader good;
    good.width = 8;
    good.height = 8;
    good.mipLevels = 4;
    good.pf = maskFormat(RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
    // Levels of 8x8, 4x4, 2x2 and 1x1 texels at 4 bytes: 340 bytes, the full chain.
    const size_t levels = (64 + 16 + 4 + 1) * 4;
    struct Case {
        const char* name;
        DDSHeader header;
        size_t dataBytes;
    };
    // Works on a copy, so a change made for one case does not reach the next.
    auto with = [&](auto change) {
        DDSHeader h = good;
        change(h);
        return h;
    };
    // Data sizes are chosen to isolate the reason where they can: the five-level case brings 4
    // bytes for its extra level, so it is the length of the chain that is wrong and not the size
    // of the file.
    const Case cases[] = {
        {"one byte short of the last level", good, levels - 1},
        {"no pixel data", good, 0},
        {"more levels than the chain", with([](DDSHeader& h) { h.mipLevels = 5; }), levels + 4},
        {"huge level count", with([](DDSHeader& h) { h.mipLevels = 0xFFFFFFFF; }), levels},
        {"side beyond the limit", with([](DDSHeader& h) {
             h.width = 16385;
             h.mipLevels = 1;
         }),
         levels},
        {"huge sides", with([](DDSHeader& h) {
             // At 4 bytes a texel, a row of 2^30 texels is 2^32 bytes, which is 0 in 32-bit
             // arithmetic. Sizes have to be computed or bounded so that such a file does not seem
             // to fit in 340 bytes.
             h.width = h.height = 0x40000000;
             h.mipLevels = 1;
         }),
         levels},
        {"format with no render format",
         with([](DDSHeader& h) { h.pf = maskFormat(RGB, 24, 0xFF, 0xFF00, 0xFF0000, 0); }), levels},
        {"unknown extended format", with([](DDSHeader& h) {
             h.dx10 = true;
             h.dxgi = 200;
         }),
         levels},
        {"extended buffer dimension", with([](DDSHeader& h) {
             h.dx10 = true;
             h.dxgi = 28;
             h.dimension = 1;
         }),
         levels},
        {"one-dimensional blocks", with([](DDSHeader& h) {
             h.dx10 = true;
             h.dxgi = 71;
             h.dimension = 2;
             // A single row, so that the block-compressed format is the one thing wrong with this
             // one-dimensional texture.
             h.height = 1;
         }),
         levels},
        {"one-dimensional with rows", with([](DDSHeader& h) {
             h.dx10 = true;
             h.dxgi = 28;
             // The height stays 8, which a one-dimensional texture cannot have.
             h.dimension = 2;
         }),
         levels},
        {"volume slices missing", with([](DDSHeader& h) {
             h.dx10 = true;
             h.dxgi = 28;
             h.dimension = 4;
             // The first level alone now needs 8 * 8 * 2 * 4 = 512 bytes, more than the 340
             // supplied.
             h.depth = 2;
         }),
         levels},
    };
    for (const Case& c : cases) {
        const auto file = makeDDS(c.header, std::vector<uint8_t>(c.dataBytes));
        DDSLayout layout;
        EXPECT_FALSE(planDDS(file.data(), file.size(), layout)) << c.name;
    }
    const auto exact = makeDDS(good, std::vector<uint8_t>(levels));
    DDSLayout layout;
    EXPECT_TRUE(planDDS(exact.data(), exact.size(), layout));
    // Headers cut short, including an extended header cut at 147 bytes.
    DDSDescription d;
    // One byte less than the 128 that a header needs, although the buffer behind it is longer: the
    // length passed in is what counts.
    EXPECT_FALSE(decodeDDSHeader(exact.data(), 127, d));
    DDSHeader dx10 = good;
    dx10.dx10 = true;
    dx10.dxgi = 28;
    // The temporary from makeDDS lives until the whole call has returned, so its data pointer
    // stays valid.
    EXPECT_FALSE(decodeDDSHeader(makeDDS(dx10, {}).data(), 147, d));
    // Long enough for a header, but it does not begin with the DDS magic.
    EXPECT_FALSE(decodeDDSHeader(std::vector<uint8_t>(128, 'D'), d));
}

} // namespace
} // namespace Prism
