// The render interface's shared vocabulary: formats, enumerations, bit sets and the plain
// description records that create operations, queues and command lists take.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace facet {

// Carries requests from callers to the device as plain data: a caller fills a description, the
// device reads it, and nearly nothing here does work of its own. Descriptions refer to resources
// and arrays by raw pointer and count without owning them, so what they point at must stay alive
// until the call that reads them is done. The two builders at the end collect such arrays piece by
// piece, between begin() and end(), before create() hands the result to a device. Resource types
// are only forward-declared, which is enough for pointers and keeps backend headers out.
struct RenderBuffer;
struct RenderTexture;
struct RenderTextureView;
struct RenderBufferFormattedView;
struct RenderSampler;
struct RenderShader;
struct RenderPipelineLayout;
struct RenderPipeline;
struct RenderDescriptorSet;
struct RenderCommandSemaphore;
struct RenderCommandFence;
struct RenderAccelerationStructure;
struct RenderDevice;

// Formats

enum class RenderFormat : uint32_t {
    // The order is a contract: the table in render_formats.cpp is indexed by these values. A new
    // format needs its row at the same position there and a higher RenderFormatCount, or the
    // formats after it read their neighbour's row. The values are not DXGI numbers: R8G8B8A8_UNORM
    // is 20 here and 28 there.
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS,
    R32G32B32A32_FLOAT,
    R32G32B32A32_UINT,
    R32G32B32A32_SINT,
    R32G32B32_TYPELESS,
    R32G32B32_FLOAT,
    R32G32B32_UINT,
    R32G32B32_SINT,
    R16G16B16A16_TYPELESS,
    R16G16B16A16_FLOAT,
    R16G16B16A16_UNORM,
    R16G16B16A16_UINT,
    R16G16B16A16_SNORM,
    R16G16B16A16_SINT,
    R32G32_TYPELESS,
    R32G32_FLOAT,
    R32G32_UINT,
    R32G32_SINT,
    R8G8B8A8_TYPELESS,
    R8G8B8A8_UNORM,
    R8G8B8A8_UINT,
    R8G8B8A8_SNORM,
    R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS,
    R16G16_FLOAT,
    R16G16_UNORM,
    R16G16_UINT,
    R16G16_SNORM,
    R16G16_SINT,
    R32_TYPELESS,
    D32_FLOAT,
    // Takes 8 bytes in the size table, twice as much as D32_FLOAT, because of its stencil part.
    D32_FLOAT_S8_UINT,
    R32_FLOAT,
    R32_UINT,
    R32_SINT,
    R8G8_TYPELESS,
    R8G8_UNORM,
    R8G8_UINT,
    R8G8_SNORM,
    R8G8_SINT,
    R16_TYPELESS,
    R16_FLOAT,
    D16_UNORM,
    R16_UNORM,
    R16_UINT,
    R16_SNORM,
    R16_SINT,
    R8_TYPELESS,
    R8_UNORM,
    R8_UINT,
    R8_SNORM,
    R8_SINT,
    // The block-compressed formats run from here (value 54) to the end of the enumeration (74).
    // isBlockCompressedFormat tests only that range, so an uncompressed format must be added
    // before this one.
    BC1_TYPELESS,
    BC1_UNORM,
    BC1_UNORM_SRGB,
    BC2_TYPELESS,
    BC2_UNORM,
    BC2_UNORM_SRGB,
    BC3_TYPELESS,
    BC3_UNORM,
    BC3_UNORM_SRGB,
    BC4_TYPELESS,
    BC4_UNORM,
    BC4_SNORM,
    BC5_TYPELESS,
    BC5_UNORM,
    BC5_SNORM,
    BC6H_TYPELESS,
    BC6H_UF16,
    BC6H_SF16,
    BC7_TYPELESS,
    BC7_UNORM,
    BC7_UNORM_SRGB,
};

// One more than the last value, BC7_UNORM_SRGB = 74. It is both the length of the format table and
// the upper bound of the lookups, and has to be raised by hand with each new format.
constexpr uint32_t RenderFormatCount = 75;

// Bytes per texel, or per 4x4 block of the BC formats; 1 outside the table.
uint32_t formatSize(RenderFormat format);
// The DXGI_FORMAT number of the Direct3D 12 resource; DXGI_FORMAT_UNKNOWN (0) above the table.
uint32_t toDXGIFormat(RenderFormat format);
bool isDepthFormat(RenderFormat format);
// Callers need this to use formatSize correctly, since the size is then per block and not per
// texel. A 256x256 BC1 level has 64x64 blocks of 8 bytes, 32768 bytes in all; counting texels
// would give 16 times as much.
bool isBlockCompressedFormat(RenderFormat format);

// Enumerations

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };
// A cube exists only as a way to view a texture. RenderTextureDimension has no such member; the
// texture side has RenderTextureFlag::CUBE instead.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
    TEXTURE_CUBE = 4
};
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };
// The values up to READBACK equal those of D3D12_HEAP_TYPE, but GPU_UPLOAD does not (it is 5
// there), so a heap type has to be mapped and not cast.
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3, GPU_UPLOAD = 4 };

namespace RenderBufferFlag {
// An unscoped enumeration inside a namespace: the flags combine with | into a plain uint32_t
// without casts, while names such as NONE stay apart from those of the other flag sets. VERTEX |
// STORAGE is 0x1 | 0x4 = 0x5.
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    INDEX = 0x2,
    STORAGE = 0x4,
    CONSTANT = 0x8,
    FORMATTED = 0x10,
    ACCELERATION_STRUCTURE = 0x20,
    ACCELERATION_STRUCTURE_INPUT = 0x40,
    ACCELERATION_STRUCTURE_SCRATCH = 0x80,
    SHADER_BINDING_TABLE = 0x100,
    UNORDERED_ACCESS = 0x200,
};
}

namespace RenderTextureFlag {
// Bits are not shared with RenderBufferFlag even where the names match: UNORDERED_ACCESS is 0x8
// here and 0x200 for buffers, so a mask must be built from the set that its description expects.
enum : uint32_t {
    NONE = 0x0,
    RENDER_TARGET = 0x1,
    DEPTH_TARGET = 0x2,
    STORAGE = 0x4,
    UNORDERED_ACCESS = 0x8,
    CUBE = 0x10,
};
}

namespace RenderSampleCount {
// Each value is the sample count itself as well as a single bit, so COUNT_8 can be used as the
// number 8 and several counts can be joined into a mask of supported ones.
enum : uint32_t {
    COUNT_1 = 0x1,
    COUNT_2 = 0x2,
    COUNT_4 = 0x4,
    COUNT_8 = 0x8,
    COUNT_16 = 0x10,
    COUNT_32 = 0x20,
    COUNT_64 = 0x40,
};
}

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL,
    SHADER_READ,
    COLOR_WRITE,
    DEPTH_WRITE,
    DEPTH_READ,
    COPY_SOURCE,
    COPY_DEST,
    RESOLVE_SOURCE,
    RESOLVE_DEST,
    PRESENT,
};

namespace RenderBarrierStage {
// Stages combine as bits: GRAPHICS | COPY is 5.
enum : uint32_t { NONE = 0, GRAPHICS = 1, COMPUTE = 2, COPY = 4 };
}

namespace RenderBufferAccess {
// READ | WRITE (3) stands for both kinds of access; there is no separate name for it.
enum : uint32_t { NONE = 0, READ = 1, WRITE = 2 };
}

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };
enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST,
    LINE_LIST,
    LINE_STRIP,
    TRIANGLE_LIST,
    TRIANGLE_STRIP,
    TRIANGLE_FAN,
};
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };
enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };
// UNKNOWN takes zero, so NEVER starts at 1. Vulkan's VkCompareOp starts at 0 with the same order,
// which puts each function one lower there: LESS is 2 here and 1 in Vulkan.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER,
    LESS,
    EQUAL,
    LESS_EQUAL,
    GREATER,
    NOT_EQUAL,
    GREATER_EQUAL,
    ALWAYS,
};
// The CLAMP operations stop at the ends of the stencil range, the WRAP ones go round: incrementing
// 255 in an 8-bit stencil gives 255 or 0.
enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP,
    ZERO,
    REPLACE,
    INCREMENT_AND_CLAMP,
    DECREMENT_AND_CLAMP,
    INVERT,
    INCREMENT_AND_WRAP,
    DECREMENT_AND_WRAP,
};
// The SRC1 factors read the pixel stage's second output for the same target (dual-source
// blending). An INV factor is one minus the value it names.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO,
    ONE,
    SRC_COLOR,
    INV_SRC_COLOR,
    SRC_ALPHA,
    INV_SRC_ALPHA,
    DEST_ALPHA,
    INV_DEST_ALPHA,
    DEST_COLOR,
    INV_DEST_COLOR,
    SRC_ALPHA_SAT,
    BLEND_FACTOR,
    INV_BLEND_FACTOR,
    SRC1_COLOR,
    INV_SRC1_COLOR,
    SRC1_ALPHA,
    INV_SRC1_ALPHA,
};
// SUBTRACT is source minus destination and REV_SUBTRACT the other way round: weighted inputs of
// 0.75 and 0.25 give 0.5 and -0.5. MIN and MAX compare the unweighted colours, so the blend
// factors have no effect on them.
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD, SUBTRACT, REV_SUBTRACT, MIN, MAX };

namespace RenderColorWriteEnable {
enum : uint32_t { RED = 0x1, GREEN = 0x2, BLUE = 0x4, ALPHA = 0x8, ALL = 0xF };
}

// REVERSE inverts the destination and INVERTED the source: AND_REVERSE is s & ~d, AND_INVERTED is
// ~s & d, and the OR pair follows the same pattern.
enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0,
    CLEAR,
    SET,
    COPY,
    COPY_INVERTED,
    NOOP,
    INVERT,
    AND,
    NAND,
    OR,
    NOR,
    XOR,
    EQUIV,
    AND_REVERSE,
    AND_INVERTED,
    OR_REVERSE,
    OR_INVERTED,
};
enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };
enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
enum class RenderTextureAddressMode : uint32_t { UNKNOWN = 0, WRAP, MIRROR, CLAMP, BORDER, MIRROR_ONCE };
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK, OPAQUE_BLACK, OPAQUE_WHITE };
// One choice and not a mask, and numbered differently from RenderShaderStageFlag: VERTEX is 2 here
// but 0x1 there, GEOMETRY 3 but 0x2. Mixing the two selects another stage.
enum class RenderShaderVisibility : uint32_t { UNKNOWN = 0, ALL = 1, VERTEX = 2, GEOMETRY = 3, PIXEL = 4 };

namespace RenderShaderStageFlag {
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    GEOMETRY = 0x2,
    PIXEL = 0x4,
    COMPUTE = 0x8,
    RAYGEN = 0x10,
    ANY_HIT = 0x20,
    CLOSEST_HIT = 0x40,
    MISS = 0x80,
    INTERSECTION = 0x100,
    CALLABLE = 0x200,
};
}

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER,
    FORMATTED_BUFFER,
    READ_WRITE_FORMATTED_BUFFER,
    TEXTURE,
    READ_WRITE_TEXTURE,
    SAMPLER,
    STRUCTURED_BUFFER,
    READ_WRITE_STRUCTURED_BUFFER,
    BYTE_ADDRESS_BUFFER,
    READ_WRITE_BYTE_ADDRESS_BUFFER,
    ACCELERATION_STRUCTURE,
    // Render target 0 (input attachment 0) or the depth target (input attachment 1, where the
    // device orders depth reads) read where the pixel stage draws (a pipeline and framebuffer made
    // with readsRenderTarget / colorAttachmentRead).
    INPUT_ATTACHMENT,
};
enum class RenderRootDescriptorType : uint32_t { UNKNOWN = 0, CONSTANT_BUFFER, SHADER_RESOURCE, UNORDERED_ACCESS };
// IDENTITY is zero, so a zeroed mapping leaves each channel in its own place. ZERO and ONE replace
// the channel by a constant.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO, ONE, R, G, B, A };
enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };
// Has no UNKNOWN member: zero is MIN, so a zero-initialised mode already selects a real resolve.
enum class RenderResolveMode : uint32_t { MIN = 0, MAX = 1, AVERAGE = 2 };
enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };
enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0,
    RAYGEN,
    MISS,
    CLOSEST_HIT,
    ANY_HIT,
    INTERSECTION,
    CALLABLE,
};
enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

// The adapter's PCI vendor id; other ids pass through unchanged.
enum class RenderDeviceVendor : uint32_t { UNKNOWN = 0, AMD = 0x1002, NVIDIA = 0x10DE, INTEL = 0x8086 };

// The native window the swap chains draw into (an SDL window here).
using RenderWindow = void*;

// Small value records

struct RenderColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct RenderViewport {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, minDepth = 0.0f, maxDepth = 1.0f;
};

// Edges and not an origin with a size as in RenderViewport: a 100x50 area at (10, 20) has right =
// 110 and bottom = 70.
struct RenderRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct RenderBox {
    int32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 0;
};

struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;
};

struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    uint32_t firstElement = 0;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    uint32_t value = 0;
};

struct RenderMultisamplingLocation {
    int8_t x = 0;
    int8_t y = 0;
};

// sampleCount takes a RenderSampleCount value. The location array has 16 entries, fewer than the
// largest sample counts, so custom locations can describe at most 16 samples.
struct RenderMultisampling {
    uint32_t sampleCount = RenderSampleCount::COUNT_1;
    RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;
};

// The union has no tag of its own, so whoever fills the value and whoever reads it must agree, by
// the format, on colour or depth-stencil.
struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    union {
        RenderColor color;
        struct {
            float depth;
            uint8_t stencil;
        } depthStencil;
    };

    // Needed because RenderColor has default member values, which leaves an anonymous union
    // holding it without an implicit default constructor. The colour starts as the active member
    // with all four channels 0; set depthStencil explicitly for a depth target.
    RenderClearValue() : color() {}
};

struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

// Resource descriptions

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t flags = RenderBufferFlag::NONE;
    bool committed = false;
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    // Borrowed: the clear value has to outlive the call that reads this description. Null means
    // that none is given.
    const RenderClearValue* optimizedClearValue = nullptr;
    uint32_t flags = RenderTextureFlag::NONE;
    bool committed = false;
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // All bits set, the same value as VK_REMAINING_MIP_LEVELS: the view is not limited to a given
    // number of levels. With mipSlice = 2 on a texture of 6 levels, the rest is levels 2 to 5.
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t mipSlice = 0;
    // The same convention for array layers, counted from arrayIndex (VK_REMAINING_ARRAY_LAYERS has
    // this value too).
    uint32_t arraySize = 0xFFFFFFFFu;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::LINEAR;
    RenderFilter magFilter = RenderFilter::LINEAR;
    RenderMipmapMode mipmapMode = RenderMipmapMode::LINEAR;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::WRAP;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::WRAP;
    float mipLODBias = 0.0f;
    // Kept apart from its switch: the default of 16 asks for nothing until anisotropyEnabled is
    // set. comparisonFunc and comparisonEnabled are split in the same way.
    uint32_t maxAnisotropy = 16;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::OPAQUE_BLACK;
    float minLOD = 0.0f;
    // Far above the level count of any real texture, so it sets no upper limit in practice;
    // Vulkan's VK_LOD_CLAMP_NONE is the same number.
    float maxLOD = 1000.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::ALL;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::DEFAULT;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

// Pipeline layout descriptions

struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    // A mask of RenderShaderStageFlag bits. The default names no stage, so a range has to say who
    // reads it: VERTEX | PIXEL is 0x1 | 0x4 = 0x5.
    uint32_t stageFlags = RenderShaderStageFlag::NONE;
};

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // Points at an array of sampler pointers and not at a sampler, so both the array and the
    // samplers must outlive the description. Null means that the range has no fixed samplers.
    const RenderSampler* const* immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // Only the last range can be open-ended, because the descriptors of a range that followed it
    // would have no fixed starting index.
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    // The sets in turn point at their own range arrays, so every level of this tree has to stay in
    // place while the layout is being created. RenderPipelineLayoutBuilder keeps those arrays
    // together.
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool isLocal = false;
    bool allowInputLayout = false;
};

// Pipeline descriptions

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // The shader's own workgroup size; SPIR-V carries it in the module, so Vulkan only keeps it.
    uint32_t threadGroupSizeX = 1;
    uint32_t threadGroupSizeY = 1;
    uint32_t threadGroupSizeZ = 1;
};

// The defaults are neutral: the test passes every time and each outcome keeps the stored value, so
// enabling stencil alone neither rejects a pixel nor changes the buffer.
struct RenderStencilFaceDesc {
    RenderStencilOp passOp = RenderStencilOp::KEEP;
    RenderStencilOp failOp = RenderStencilOp::KEEP;
    RenderStencilOp depthFailOp = RenderStencilOp::KEEP;
    RenderComparisonFunction stencilFunction = RenderComparisonFunction::ALWAYS;
};

// The default factors amount to a plain overwrite, source * 1 + destination * 0, for colour and
// alpha alike, and so give the same result whether blending is enabled or not.
struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::ONE;
    RenderBlend dstBlend = RenderBlend::ZERO;
    RenderBlendOperation blendOp = RenderBlendOperation::ADD;
    RenderBlend srcBlendAlpha = RenderBlend::ONE;
    RenderBlend dstBlendAlpha = RenderBlend::ZERO;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::ADD;
    // Takes RenderColorWriteEnable bits, 0x1 | 0x2 | 0x4 | 0x8 = 0xF by default. A mask of 0
    // leaves the target's colour untouched.
    uint8_t renderTargetWriteMask = RenderColorWriteEnable::ALL;
};

struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::PER_VERTEX_DATA;
};

// Identifies the shader input in two ways: by semantic name and index, as HLSL does, and by
// location number, as SPIR-V does. In a slot with a stride of 16, an R32G32B32_FLOAT at offset 0
// takes 12 bytes, and an R8G8B8A8_UNORM at offset 12 fills the rest.
struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

struct RenderGraphicsPipelineDesc {
    // Sets the length of both per-target arrays below, so renderTargetCount must not exceed it.
    static constexpr uint32_t MaxRenderTargets = 8;

    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    // Set this whenever depthEnabled is set: with the default, an enabled depth test rejects every
    // fragment.
    RenderComparisonFunction depthFunction = RenderComparisonFunction::NEVER;
    bool depthClipEnabled = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    uint32_t stencilReadMask = 0xFF;
    uint32_t stencilWriteMask = 0xFF;
    uint32_t stencilReference = 0;
    RenderStencilFaceDesc stencilFrontFace;
    RenderStencilFaceDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    RenderCullMode cullMode = RenderCullMode::NONE;
    RenderFrontFace frontFace = RenderFrontFace::CLOCKWISE;
    // Empty braces zero the entries, which makes each format UNKNOWN. The blend entries get the
    // defaults of RenderBlendDesc instead, so an untouched target writes all channels and does not
    // blend.
    RenderFormat renderTargetFormat[MaxRenderTargets] = {};
    RenderBlendDesc renderTargetBlend[MaxRenderTargets] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    // Like the other settings that have a switch, this matters once logicOpEnabled is set; NOOP
    // then keeps the target's contents, so choose an operation along with the switch.
    RenderLogicOperation logicOp = RenderLogicOperation::NOOP;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
    // Made at once and compiled only at its first use, where the device would compile it at
    // creation (RenderDevice::compilesPipelinesAtCreation): a later creation of the same
    // description, compiled as usual, fills the driver's cache for that use.
    bool compileAtFirstUse = false;
    // The pixel stage reads render target 0 at its own pixel (an INPUT_ATTACHMENT descriptor),
    // drawn into a framebuffer made with colorAttachmentRead. The reads see every earlier
    // primitive's writes only where the device orders them (RenderDeviceCapabilities::
    // orderedTargetReads). Where the device orders depth reads too (orderedDepthReads) the depth
    // target is input attachment 1, and a second render target input attachment 2.
    bool readsRenderTarget = false;
    // The pixel stage runs after the depth test (its shader asks for the early fragment tests): it
    // reads no depth in drawing order.
    bool earlyFragmentTests = false;
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char* exportName = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

// Refers to its shaders by name, so the strings have to match names that the pipeline's libraries
// provide. A triangle hit group needs no intersection shader and can leave that name null.
struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;
    // 8 bytes, room for the two barycentric floats of a triangle hit. Intersection shaders that
    // report larger attributes need a higher value.
    uint32_t maxAttributeSize = 2 * sizeof(float);
    // A depth of 1 lets the ray generation shader trace rays, but not the hit and miss shaders
    // those rays reach.
    uint32_t maxRecursionDepth = 1;
    bool stateUpdateEnabled = false;
};

// Framebuffers and swap chains

struct RenderFramebufferDesc {
    const RenderTexture* const* colorAttachments = nullptr;
    const RenderTextureView* const* colorAttachmentViews = nullptr;
    // The one count for both colour arrays: an array that is given must have this many entries.
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
    // Colour attachment 0 may be read by the pixel stage where it draws (and the depth attachment,
    // where the device orders depth reads, and colour attachment 1): every pipeline drawn into it
    // is made with RenderGraphicsPipelineDesc::readsRenderTarget.
    bool colorAttachmentRead = false;
};

struct RenderSwapChainDesc {
    RenderWindow window = nullptr;
    RenderFormat format = RenderFormat::B8G8R8A8_UNORM;
    uint32_t textureCount = 2;
    bool presentWait = false;
    uint32_t maxFrameLatency = 1;
};

// Command-list records

struct RenderBufferBarrier {
    RenderBuffer* buffer = nullptr;
    uint32_t accessBits = RenderBufferAccess::NONE;
};

struct RenderTextureBarrier {
    RenderTexture* texture = nullptr;
    // The layout to move to. The record has no field for the present layout, so that has to be
    // known from elsewhere when the barrier is recorded.
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

// One end of a texture copy, either a texture's subresource or texels laid out in a buffer. type
// says which union member and which of the two pointers count; the factory functions below set
// them together, which keeps them consistent.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t index;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;
            uint64_t offset;
        } placedFootprint;
    };

    // Value-initialises the larger union member, so its fields start at zero. type stays UNKNOWN
    // until a factory or the caller picks a side.
    RenderTextureCopyLocation() : placedFootprint() {}

    // A buffer's rows of 2D texels from `offset`, `rowWidth` texels apart.
    static RenderTextureCopyLocation footprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                               uint32_t height, uint32_t rowWidth, uint64_t offset = 0) {
        RenderTextureCopyLocation l;
        l.buffer = buffer;
        l.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        l.placedFootprint.format = format;
        l.placedFootprint.width = width;
        l.placedFootprint.height = height;
        // A footprint made here is a single 2D slice; copying a volume needs depth set on the
        // result. For 100 texels of R8G8B8A8_UNORM per row and a rowWidth of 128, rows start 128 *
        // 4 = 512 bytes apart and the last 28 texels of each are padding.
        l.placedFootprint.depth = 1;
        l.placedFootprint.rowWidth = rowWidth;
        l.placedFootprint.offset = offset;
        return l;
    }

    // A buffer's tightly packed rows from its start.
    static RenderTextureCopyLocation footprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                               uint32_t height) {
        // Passing width as rowWidth leaves no padding between rows, and the default offset is 0.
        // This suits only buffers whose rows were really written without alignment.
        return footprint(buffer, format, width, height, width);
    }

    // A texture's level `index` (of its first layer).
    static RenderTextureCopyLocation subresourceOf(const RenderTexture* texture, uint32_t index = 0) {
        RenderTextureCopyLocation l;
        l.texture = texture;
        l.type = RenderTextureCopyType::SUBRESOURCE;
        l.subresource.index = index;
        // Has to be written, as index is: the subresource shares its storage with the placed
        // footprint, which the constructor made active. Set it on the result to address another
        // layer.
        l.subresource.arrayIndex = 0;
        return l;
    }
};

// Ray-tracing build records

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

// The two sizes tell the caller how large the scratch buffer and the structure's own buffer must
// be before a build. preferFastBuild and preferFastTrace are opposite hints, which Vulkan does not
// accept together, so set at most one.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    // An instance is considered only if this mask ANDed with the ray's mask is not zero. The
    // ray-tracing APIs keep 8 bits of it, so 0xFF makes the instance visible to every ray with a
    // non-zero mask.
    uint32_t instanceMask = 0xFF;
    uint32_t instanceContributionToHitGroupIndex = 0;
    bool cullDisable = false;
    // Three rows of four, with the translation in the last column; the fourth row of the affine
    // matrix, 0 0 0 1, is implied. The default is the identity, and transform[0][3] = 5 moves the
    // instance by 5 along x.
    float transform[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

struct RenderTopLevelASBuildInfo {
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroup {
    const uint32_t* pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

// The table's bytes together with the place of each group in them. The offsets are meant for this
// data, so upload and use the two as a pair.
struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

// Capability and description records

struct RenderInterfaceCapabilities {
    // Tells the caller which kind of shader binary to supply, DXIL or SPIR-V.
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    RenderDeviceVendor vendor = RenderDeviceVendor::UNKNOWN;
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

// Everything starts as false or 0, so a feature counts as absent until the device reports it.
// Several fields match an option elsewhere in this header, such as triangleFan with TRIANGLE_FAN,
// sampleLocations with sampleLocationsEnabled and gpuUploadHeap with the GPU_UPLOAD heap; check
// the field before using the option.
struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    uint64_t maxTextureSize = 0;
    bool preferHDR = false;
    bool triangleFan = false;
    bool dynamicDepthBias = false;
    bool uma = false;
    bool gpuUploadHeap = false;
    // A pixel stage's read of its render target sees the writes of every primitive drawn before
    // it, in the same draw too.
    bool orderedTargetReads = false;
    // So does its read of the depth target, with a target read (readsRenderTarget).
    bool orderedDepthReads = false;
};

// Builds one descriptor-set description range by range. Each range's first descriptor index is
// the total of the counts before it; the builder owns the ranges and the immutable-sampler
// pointers the finished description points at, so it must not be copied once ranges exist.
struct RenderDescriptorSetBuilder {
    // For ranges of 3, 1 and 4 descriptors the first indices are 0, 3 and 4, and the set holds 8.
    std::vector<RenderDescriptorRange> descriptorRanges;
    // A list, because its elements stay where they are when more are added, so pointers into
    // earlier sampler arrays remain valid.
    std::list<std::vector<const RenderSampler*>> samplerPointers;
    RenderDescriptorSetDesc descriptorSetDesc;
    uint32_t descriptorCount = 0;
    bool open = false;

    RenderDescriptorSetBuilder() = default;
    // Declaring the copy operations, even as deleted, also suppresses the implicit moves. A
    // builder therefore stays where it was made; hold it by reference or pointer.
    RenderDescriptorSetBuilder(const RenderDescriptorSetBuilder&) = delete;
    RenderDescriptorSetBuilder& operator=(const RenderDescriptorSetBuilder&) = delete;

    void begin();
    // Returns the descriptor index of the range's first descriptor. A sampler range passes the
    // immutable sampler it is fixed to.
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding,
                      const RenderSampler* immutableSampler = nullptr);
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    // const, so the finished description is left unchanged and can serve for several sets. The
    // caller owns the result, and code that destroys it needs the full definition of
    // RenderDescriptorSet, which is only forward-declared here.
    std::unique_ptr<RenderDescriptorSet> create(RenderDevice* device) const;
};

// Builds a pipeline layout description piece by piece; the builder owns every array the
// finished description points at.
struct RenderPipelineLayoutBuilder {
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::list<std::vector<const RenderSampler*>> staticSamplers;
    // One flat array for the ranges of all sets.
    std::vector<RenderDescriptorRange> descriptorRanges;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    // Indices and not pointers, since descriptorRanges can reallocate as it grows, which would
    // invalidate a pointer into it but not an index.
    std::vector<uint32_t> descriptorRangeIndexPerSet;
    std::vector<RenderRootDescriptorDesc> rootDescriptorDescs;
    RenderPipelineLayoutDesc layoutDesc;
    bool open = false;

    void begin(bool isLocal = false, bool allowInputLayout = false);
    // The order differs from the fields of RenderPushConstantRange: size and stageFlags come
    // before offset, which is last so that it can default to 0. All five are uint32_t, so the
    // compiler does not notice swapped arguments.
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t size, uint32_t stageFlags, uint32_t offset = 0);
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc& descriptorSetDesc);
    void addRootDescriptor(uint32_t shaderRegister, uint32_t registerSpace, RenderRootDescriptorType type);
    void end();
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice* device) const;
};

} // namespace facet
