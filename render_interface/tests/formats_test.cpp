// Every render format: its value, size, Vulkan format and DXGI number.
#include <gtest/gtest.h>

#include "facet/render_types.hpp"
#include "facet/render_vulkan_format.hpp"

namespace facet {
namespace {

// One format with the answers expected from the conversion functions. Rows are in ascending order
// of value without gaps, from 0 to 74, so a row's position equals its value.
struct FormatRow {
    RenderFormat format;
    // Written out as a number instead of being taken from the enumerator, so that inserting or
    // reordering enumerators makes the test fail.
    uint32_t value;
    // Bytes per pixel, or per 4x4 block for the BC formats: 8 for BC1 and BC4, 16 for the others.
    // UNKNOWN has size 1, not 0.
    uint32_t size;
    // Not a one-to-one mapping. Vulkan has no typeless formats, so each TYPELESS row expects a
    // concrete one: the float format for 16-bit and 32-bit channels, UNORM for 8-bit channels and
    // BC formats, and the unsigned float format for BC6H. Values 1 and 2 therefore share one
    // Vulkan format.
    VkFormat vk;
    // Equal to value only up to 18. After that the numbers part ways: 19 maps to 27, and
    // D32_FLOAT_S8_UINT, value 33, maps to 19. Casting a RenderFormat straight to a DXGI number
    // would thus be wrong for the later rows.
    uint32_t dxgi;
};

// The DXGI column holds DXGI_FORMAT numbers (the headers exist only for Windows builds).
const FormatRow formatRows[] = {
    {RenderFormat::UNKNOWN, 0, 1, VK_FORMAT_UNDEFINED, 0},
    {RenderFormat::R32G32B32A32_TYPELESS, 1, 16, VK_FORMAT_R32G32B32A32_SFLOAT, 1},
    {RenderFormat::R32G32B32A32_FLOAT, 2, 16, VK_FORMAT_R32G32B32A32_SFLOAT, 2},
    {RenderFormat::R32G32B32A32_UINT, 3, 16, VK_FORMAT_R32G32B32A32_UINT, 3},
    {RenderFormat::R32G32B32A32_SINT, 4, 16, VK_FORMAT_R32G32B32A32_SINT, 4},
    {RenderFormat::R32G32B32_TYPELESS, 5, 12, VK_FORMAT_R32G32B32_SFLOAT, 5},
    {RenderFormat::R32G32B32_FLOAT, 6, 12, VK_FORMAT_R32G32B32_SFLOAT, 6},
    {RenderFormat::R32G32B32_UINT, 7, 12, VK_FORMAT_R32G32B32_UINT, 7},
    {RenderFormat::R32G32B32_SINT, 8, 12, VK_FORMAT_R32G32B32_SINT, 8},
    {RenderFormat::R16G16B16A16_TYPELESS, 9, 8, VK_FORMAT_R16G16B16A16_SFLOAT, 9},
    {RenderFormat::R16G16B16A16_FLOAT, 10, 8, VK_FORMAT_R16G16B16A16_SFLOAT, 10},
    {RenderFormat::R16G16B16A16_UNORM, 11, 8, VK_FORMAT_R16G16B16A16_UNORM, 11},
    {RenderFormat::R16G16B16A16_UINT, 12, 8, VK_FORMAT_R16G16B16A16_UINT, 12},
    {RenderFormat::R16G16B16A16_SNORM, 13, 8, VK_FORMAT_R16G16B16A16_SNORM, 13},
    {RenderFormat::R16G16B16A16_SINT, 14, 8, VK_FORMAT_R16G16B16A16_SINT, 14},
    {RenderFormat::R32G32_TYPELESS, 15, 8, VK_FORMAT_R32G32_SFLOAT, 15},
    {RenderFormat::R32G32_FLOAT, 16, 8, VK_FORMAT_R32G32_SFLOAT, 16},
    {RenderFormat::R32G32_UINT, 17, 8, VK_FORMAT_R32G32_UINT, 17},
    {RenderFormat::R32G32_SINT, 18, 8, VK_FORMAT_R32G32_SINT, 18},
    {RenderFormat::R8G8B8A8_TYPELESS, 19, 4, VK_FORMAT_R8G8B8A8_UNORM, 27},
    {RenderFormat::R8G8B8A8_UNORM, 20, 4, VK_FORMAT_R8G8B8A8_UNORM, 28},
    {RenderFormat::R8G8B8A8_UINT, 21, 4, VK_FORMAT_R8G8B8A8_UINT, 30},
    {RenderFormat::R8G8B8A8_SNORM, 22, 4, VK_FORMAT_R8G8B8A8_SNORM, 31},
    {RenderFormat::R8G8B8A8_SINT, 23, 4, VK_FORMAT_R8G8B8A8_SINT, 32},
    {RenderFormat::B8G8R8A8_UNORM, 24, 4, VK_FORMAT_B8G8R8A8_UNORM, 87},
    {RenderFormat::R16G16_TYPELESS, 25, 4, VK_FORMAT_R16G16_SFLOAT, 33},
    {RenderFormat::R16G16_FLOAT, 26, 4, VK_FORMAT_R16G16_SFLOAT, 34},
    {RenderFormat::R16G16_UNORM, 27, 4, VK_FORMAT_R16G16_UNORM, 35},
    {RenderFormat::R16G16_UINT, 28, 4, VK_FORMAT_R16G16_UINT, 36},
    {RenderFormat::R16G16_SNORM, 29, 4, VK_FORMAT_R16G16_SNORM, 37},
    {RenderFormat::R16G16_SINT, 30, 4, VK_FORMAT_R16G16_SINT, 38},
    {RenderFormat::R32_TYPELESS, 31, 4, VK_FORMAT_R32_SFLOAT, 39},
    {RenderFormat::D32_FLOAT, 32, 4, VK_FORMAT_D32_SFLOAT, 40},
    {RenderFormat::D32_FLOAT_S8_UINT, 33, 8, VK_FORMAT_D32_SFLOAT_S8_UINT, 19},
    {RenderFormat::R32_FLOAT, 34, 4, VK_FORMAT_R32_SFLOAT, 41},
    {RenderFormat::R32_UINT, 35, 4, VK_FORMAT_R32_UINT, 42},
    {RenderFormat::R32_SINT, 36, 4, VK_FORMAT_R32_SINT, 43},
    {RenderFormat::R8G8_TYPELESS, 37, 2, VK_FORMAT_R8G8_UNORM, 48},
    {RenderFormat::R8G8_UNORM, 38, 2, VK_FORMAT_R8G8_UNORM, 49},
    {RenderFormat::R8G8_UINT, 39, 2, VK_FORMAT_R8G8_UINT, 50},
    {RenderFormat::R8G8_SNORM, 40, 2, VK_FORMAT_R8G8_SNORM, 51},
    {RenderFormat::R8G8_SINT, 41, 2, VK_FORMAT_R8G8_SINT, 52},
    {RenderFormat::R16_TYPELESS, 42, 2, VK_FORMAT_R16_SFLOAT, 53},
    {RenderFormat::R16_FLOAT, 43, 2, VK_FORMAT_R16_SFLOAT, 54},
    {RenderFormat::D16_UNORM, 44, 2, VK_FORMAT_D16_UNORM, 55},
    {RenderFormat::R16_UNORM, 45, 2, VK_FORMAT_R16_UNORM, 56},
    {RenderFormat::R16_UINT, 46, 2, VK_FORMAT_R16_UINT, 57},
    {RenderFormat::R16_SNORM, 47, 2, VK_FORMAT_R16_SNORM, 58},
    {RenderFormat::R16_SINT, 48, 2, VK_FORMAT_R16_SINT, 59},
    {RenderFormat::R8_TYPELESS, 49, 1, VK_FORMAT_R8_UNORM, 60},
    {RenderFormat::R8_UNORM, 50, 1, VK_FORMAT_R8_UNORM, 61},
    {RenderFormat::R8_UINT, 51, 1, VK_FORMAT_R8_UINT, 62},
    {RenderFormat::R8_SNORM, 52, 1, VK_FORMAT_R8_SNORM, 63},
    {RenderFormat::R8_SINT, 53, 1, VK_FORMAT_R8_SINT, 64},
    {RenderFormat::BC1_TYPELESS, 54, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 70},
    {RenderFormat::BC1_UNORM, 55, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 71},
    {RenderFormat::BC1_UNORM_SRGB, 56, 8, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 72},
    {RenderFormat::BC2_TYPELESS, 57, 16, VK_FORMAT_BC2_UNORM_BLOCK, 73},
    {RenderFormat::BC2_UNORM, 58, 16, VK_FORMAT_BC2_UNORM_BLOCK, 74},
    {RenderFormat::BC2_UNORM_SRGB, 59, 16, VK_FORMAT_BC2_SRGB_BLOCK, 75},
    {RenderFormat::BC3_TYPELESS, 60, 16, VK_FORMAT_BC3_UNORM_BLOCK, 76},
    {RenderFormat::BC3_UNORM, 61, 16, VK_FORMAT_BC3_UNORM_BLOCK, 77},
    {RenderFormat::BC3_UNORM_SRGB, 62, 16, VK_FORMAT_BC3_SRGB_BLOCK, 78},
    {RenderFormat::BC4_TYPELESS, 63, 8, VK_FORMAT_BC4_UNORM_BLOCK, 79},
    {RenderFormat::BC4_UNORM, 64, 8, VK_FORMAT_BC4_UNORM_BLOCK, 80},
    {RenderFormat::BC4_SNORM, 65, 8, VK_FORMAT_BC4_SNORM_BLOCK, 81},
    {RenderFormat::BC5_TYPELESS, 66, 16, VK_FORMAT_BC5_UNORM_BLOCK, 82},
    {RenderFormat::BC5_UNORM, 67, 16, VK_FORMAT_BC5_UNORM_BLOCK, 83},
    {RenderFormat::BC5_SNORM, 68, 16, VK_FORMAT_BC5_SNORM_BLOCK, 84},
    {RenderFormat::BC6H_TYPELESS, 69, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 94},
    {RenderFormat::BC6H_UF16, 70, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 95},
    {RenderFormat::BC6H_SF16, 71, 16, VK_FORMAT_BC6H_SFLOAT_BLOCK, 96},
    {RenderFormat::BC7_TYPELESS, 72, 16, VK_FORMAT_BC7_UNORM_BLOCK, 97},
    {RenderFormat::BC7_UNORM, 73, 16, VK_FORMAT_BC7_UNORM_BLOCK, 98},
    {RenderFormat::BC7_UNORM_SRGB, 74, 16, VK_FORMAT_BC7_SRGB_BLOCK, 99},
};

TEST(RenderFormats, TableCoversEveryFormat) {
    // A format that raises RenderFormatCount without a matching row fails here, before the rows
    // are compared one by one.
    ASSERT_EQ(std::size(formatRows), RenderFormatCount);
    for (const FormatRow& row : formatRows) {
        // The expectations below do not say which row they belong to; the trace adds the row's
        // value to each failure message.
        SCOPED_TRACE(row.value);
        EXPECT_EQ(uint32_t(row.format), row.value);
        EXPECT_EQ(formatSize(row.format), row.size);
        EXPECT_EQ(toVkFormat(row.format), row.vk);
        EXPECT_EQ(toDXGIFormat(row.format), row.dxgi);
    }
}

// Values with no enumerator must get the same answers as UNKNOWN: size 1, the undefined Vulkan
// format and DXGI number 0. 75 is the first value after BC7_UNORM_SRGB and catches a limit that is
// off by one, while the largest 32-bit value catches a lookup without a range check.
TEST(RenderFormats, ValuesOutsideTheTable) {
    for (uint32_t value : {75u, 76u, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(formatSize(RenderFormat(value)), 1u);
        EXPECT_EQ(toVkFormat(RenderFormat(value)), VK_FORMAT_UNDEFINED);
        EXPECT_EQ(toDXGIFormat(RenderFormat(value)), 0u);
    }
    // UNKNOWN is a valid entry that happens to share the fallback size, so a caller cannot tell
    // the two apart by size alone.
    EXPECT_EQ(formatSize(RenderFormat::UNKNOWN), 1u);
}

TEST(RenderFormats, DepthAndBlockFormats) {
    for (const FormatRow& row : formatRows) {
        // The three depth formats are named one by one because their values, 32, 33 and 44, are
        // not contiguous. Colour and typeless formats of the same width, such as R32_TYPELESS and
        // R16_UNORM, must answer false.
        bool depth = row.format == RenderFormat::D32_FLOAT || row.format == RenderFormat::D32_FLOAT_S8_UINT ||
                     row.format == RenderFormat::D16_UNORM;
        EXPECT_EQ(isDepthFormat(row.format), depth) << row.value;
        // The BC formats fill the end of the enum: 53, R8_SINT, is the last plain format and 54,
        // BC1_TYPELESS, the first compressed one. Adding an uncompressed format after 74 would
        // make this comparison wrong.
        EXPECT_EQ(isBlockCompressedFormat(row.format), row.value >= 54) << row.value;
    }
}

} // namespace
} // namespace facet
