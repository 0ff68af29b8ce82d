// Format tables: texel or block size, Vulkan format and DXGI format number of each render format.
#include "facet/render_types.hpp"
#include "facet/render_vulkan_format.hpp"

namespace facet {

namespace {

// Answers questions about a format's size and its Vulkan and DXGI equivalents from one constant
// table, so the three answers for a format sit in the same row. The three lookups share one path:
// inTable checks the value, then the enumeration value picks the row, and a value that fails the
// check gets a neutral result. The two predicates below do not read the table; they compare
// enumeration values and depend on their order. Nothing here changes after compilation, so the
// functions can be called from several threads at once.
struct FormatInfo {
    uint32_t size;
    VkFormat vk;
    uint32_t dxgi;
};

// Indexed by the RenderFormat value.
constexpr FormatInfo FormatTable[RenderFormatCount] = {
    {1, VK_FORMAT_UNDEFINED, 0},             // UNKNOWN
    {16, VK_FORMAT_R32G32B32A32_SFLOAT, 1},  // R32G32B32A32_TYPELESS
    {16, VK_FORMAT_R32G32B32A32_SFLOAT, 2},  // R32G32B32A32_FLOAT
    {16, VK_FORMAT_R32G32B32A32_UINT, 3},    // R32G32B32A32_UINT
    {16, VK_FORMAT_R32G32B32A32_SINT, 4},    // R32G32B32A32_SINT
    {12, VK_FORMAT_R32G32B32_SFLOAT, 5},     // R32G32B32_TYPELESS
    {12, VK_FORMAT_R32G32B32_SFLOAT, 6},     // R32G32B32_FLOAT
    {12, VK_FORMAT_R32G32B32_UINT, 7},       // R32G32B32_UINT
    {12, VK_FORMAT_R32G32B32_SINT, 8},       // R32G32B32_SINT
    {8, VK_FORMAT_R16G16B16A16_SFLOAT, 9},   // R16G16B16A16_TYPELESS
    {8, VK_FORMAT_R16G16B16A16_SFLOAT, 10},  // R16G16B16A16_FLOAT
    {8, VK_FORMAT_R16G16B16A16_UNORM, 11},   // R16G16B16A16_UNORM
    {8, VK_FORMAT_R16G16B16A16_UINT, 12},    // R16G16B16A16_UINT
    {8, VK_FORMAT_R16G16B16A16_SNORM, 13},   // R16G16B16A16_SNORM
    {8, VK_FORMAT_R16G16B16A16_SINT, 14},    // R16G16B16A16_SINT
    {8, VK_FORMAT_R32G32_SFLOAT, 15},        // R32G32_TYPELESS
    {8, VK_FORMAT_R32G32_SFLOAT, 16},        // R32G32_FLOAT
    {8, VK_FORMAT_R32G32_UINT, 17},          // R32G32_UINT
    {8, VK_FORMAT_R32G32_SINT, 18},          // R32G32_SINT
    {4, VK_FORMAT_R8G8B8A8_UNORM, 27},       // R8G8B8A8_TYPELESS
    {4, VK_FORMAT_R8G8B8A8_UNORM, 28},       // R8G8B8A8_UNORM
    {4, VK_FORMAT_R8G8B8A8_UINT, 30},        // R8G8B8A8_UINT
    {4, VK_FORMAT_R8G8B8A8_SNORM, 31},       // R8G8B8A8_SNORM
    {4, VK_FORMAT_R8G8B8A8_SINT, 32},        // R8G8B8A8_SINT
    {4, VK_FORMAT_B8G8R8A8_UNORM, 87},       // B8G8R8A8_UNORM
    {4, VK_FORMAT_R16G16_SFLOAT, 33},        // R16G16_TYPELESS
    {4, VK_FORMAT_R16G16_SFLOAT, 34},        // R16G16_FLOAT
    {4, VK_FORMAT_R16G16_UNORM, 35},         // R16G16_UNORM
    {4, VK_FORMAT_R16G16_UINT, 36},          // R16G16_UINT
    {4, VK_FORMAT_R16G16_SNORM, 37},         // R16G16_SNORM
    {4, VK_FORMAT_R16G16_SINT, 38},          // R16G16_SINT
    {4, VK_FORMAT_R32_SFLOAT, 39},           // R32_TYPELESS
    {4, VK_FORMAT_D32_SFLOAT, 40},           // D32_FLOAT
    {8, VK_FORMAT_D32_SFLOAT_S8_UINT, 19},   // D32_FLOAT_S8_UINT
    {4, VK_FORMAT_R32_SFLOAT, 41},           // R32_FLOAT
    {4, VK_FORMAT_R32_UINT, 42},             // R32_UINT
    {4, VK_FORMAT_R32_SINT, 43},             // R32_SINT
    {2, VK_FORMAT_R8G8_UNORM, 48},           // R8G8_TYPELESS
    {2, VK_FORMAT_R8G8_UNORM, 49},           // R8G8_UNORM
    {2, VK_FORMAT_R8G8_UINT, 50},            // R8G8_UINT
    {2, VK_FORMAT_R8G8_SNORM, 51},           // R8G8_SNORM
    {2, VK_FORMAT_R8G8_SINT, 52},            // R8G8_SINT
    {2, VK_FORMAT_R16_SFLOAT, 53},           // R16_TYPELESS
    {2, VK_FORMAT_R16_SFLOAT, 54},           // R16_FLOAT
    {2, VK_FORMAT_D16_UNORM, 55},            // D16_UNORM
    {2, VK_FORMAT_R16_UNORM, 56},            // R16_UNORM
    {2, VK_FORMAT_R16_UINT, 57},             // R16_UINT
    {2, VK_FORMAT_R16_SNORM, 58},            // R16_SNORM
    {2, VK_FORMAT_R16_SINT, 59},             // R16_SINT
    {1, VK_FORMAT_R8_UNORM, 60},             // R8_TYPELESS
    {1, VK_FORMAT_R8_UNORM, 61},             // R8_UNORM
    {1, VK_FORMAT_R8_UINT, 62},              // R8_UINT
    {1, VK_FORMAT_R8_SNORM, 63},             // R8_SNORM
    {1, VK_FORMAT_R8_SINT, 64},              // R8_SINT
    {8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 70}, // BC1_TYPELESS
    {8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 71}, // BC1_UNORM
    {8, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 72},  // BC1_UNORM_SRGB
    {16, VK_FORMAT_BC2_UNORM_BLOCK, 73},     // BC2_TYPELESS
    {16, VK_FORMAT_BC2_UNORM_BLOCK, 74},     // BC2_UNORM
    {16, VK_FORMAT_BC2_SRGB_BLOCK, 75},      // BC2_UNORM_SRGB
    {16, VK_FORMAT_BC3_UNORM_BLOCK, 76},     // BC3_TYPELESS
    {16, VK_FORMAT_BC3_UNORM_BLOCK, 77},     // BC3_UNORM
    {16, VK_FORMAT_BC3_SRGB_BLOCK, 78},      // BC3_UNORM_SRGB
    {8, VK_FORMAT_BC4_UNORM_BLOCK, 79},      // BC4_TYPELESS
    {8, VK_FORMAT_BC4_UNORM_BLOCK, 80},      // BC4_UNORM
    {8, VK_FORMAT_BC4_SNORM_BLOCK, 81},      // BC4_SNORM
    {16, VK_FORMAT_BC5_UNORM_BLOCK, 82},     // BC5_TYPELESS
    {16, VK_FORMAT_BC5_UNORM_BLOCK, 83},     // BC5_UNORM
    {16, VK_FORMAT_BC5_SNORM_BLOCK, 84},     // BC5_SNORM
    {16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 94},   // BC6H_TYPELESS
    {16, VK_FORMAT_BC6H_UFLOAT_BLOCK, 95},   // BC6H_UF16
    {16, VK_FORMAT_BC6H_SFLOAT_BLOCK, 96},   // BC6H_SF16
    {16, VK_FORMAT_BC7_UNORM_BLOCK, 97},     // BC7_TYPELESS
    {16, VK_FORMAT_BC7_UNORM_BLOCK, 98},     // BC7_UNORM
    {16, VK_FORMAT_BC7_SRGB_BLOCK, 99},      // BC7_UNORM_SRGB
};

// The guard for every table access. RenderFormat has a fixed underlying type, so a variable of it
// can hold any 32-bit number, for example one cast from file data, and indexing without this check
// could read past the array.
bool inTable(RenderFormat format) {
    uint32_t value = uint32_t(format);
    // Accepts 1 to 74. UNKNOWN (0) is refused although it has a row; that row keeps the other rows
    // aligned with their values and holds the same results as the fallbacks.
    return value >= 1 && value < RenderFormatCount;
}

} // namespace

// The fallback is 1 and not 0, so a caller can divide by the result. It also means that a size of
// 1 does not prove the format is known: R8_UNORM gives 1 as well.
uint32_t formatSize(RenderFormat format) { return inTable(format) ? FormatTable[uint32_t(format)].size : 1; }

// Different formats can share a result, so the mapping cannot be reversed: R8G8B8A8_TYPELESS and
// R8G8B8A8_UNORM both give VK_FORMAT_R8G8B8A8_UNORM.
VkFormat toVkFormat(RenderFormat format) {
    return inTable(format) ? FormatTable[uint32_t(format)].vk : VK_FORMAT_UNDEFINED;
}

// Returns a plain number so that no DXGI header is needed. Typeless formats keep numbers of their
// own here: R8G8B8A8_TYPELESS gives 27 and R8G8B8A8_UNORM gives 28.
uint32_t toDXGIFormat(RenderFormat format) { return inTable(format) ? FormatTable[uint32_t(format)].dxgi : 0; }

// Names the formats one by one because they are scattered through the enumeration, so a new depth
// format has to be added here by hand. R32_TYPELESS and R16_TYPELESS are not counted, even where
// they back a depth resource.
bool isDepthFormat(RenderFormat format) {
    return format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
           format == RenderFormat::D16_UNORM;
}

bool isBlockCompressedFormat(RenderFormat format) {
    // A range test over 54 (BC1_TYPELESS) to 74 (BC7_UNORM_SRGB), which holds only while the BC
    // formats are contiguous and last. The upper bound keeps values beyond the enumeration from
    // passing as compressed.
    return uint32_t(format) >= uint32_t(RenderFormat::BC1_TYPELESS) && uint32_t(format) < RenderFormatCount;
}

} // namespace facet
