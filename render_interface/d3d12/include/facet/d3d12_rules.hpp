// The decisions of the Direct3D 12 implementation that need no Direct3D: descriptor heap runs,
// descriptor-set slots, root-parameter order, resource states and barriers, shader-binding-table
// layout, acceleration-structure records and the value mappings of the description records.
// It builds everywhere; the Windows build checks its Direct3D numbers against the SDK's enums
// where the cross compiler's headers have them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "facet/render_types.hpp"

namespace facet {

uint64_t d3d12AlignUp(uint64_t value, uint64_t alignment);

// Names cross into Direct3D and DXGI as UTF-16; malformed input becomes U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const char16_t* text, size_t length);
std::string utf16ToUtf8(const std::u16string& text);

// D3D12_RESOURCE_STATES values.
namespace D3D12State {
enum : uint32_t {
    COMMON = 0x0,
    VERTEX_AND_CONSTANT_BUFFER = 0x1,
    INDEX_BUFFER = 0x2,
    RENDER_TARGET = 0x4,
    UNORDERED_ACCESS = 0x8,
    DEPTH_WRITE = 0x10,
    DEPTH_READ = 0x20,
    NON_PIXEL_SHADER_RESOURCE = 0x40,
    PIXEL_SHADER_RESOURCE = 0x80,
    COPY_DEST = 0x400,
    COPY_SOURCE = 0x800,
    RESOLVE_DEST = 0x1000,
    RESOLVE_SOURCE = 0x2000,
    GENERIC_READ_STATE = 0xAC3, // GENERIC_READ, a name windows.h takes for a macro
    RAYTRACING_ACCELERATION_STRUCTURE = 0x400000,
};
}

// Resource states and barriers

uint32_t d3d12BufferBarrierState(uint32_t stages, uint32_t accessBits, uint32_t bufferFlags);
uint32_t toD3D12State(RenderTextureLayout layout, uint32_t stages, uint32_t textureFlags);

enum class D3D12BarrierKind : uint32_t { NONE = 0, UAV = 1, TRANSITION = 2 };

// What a barrier records when a resource in `current` is asked into `target`: a transition when
// the states differ, a UAV barrier when they agree and shaders may write the resource.
D3D12BarrierKind d3d12BarrierKind(uint32_t current, uint32_t target, bool shaderWritable);
bool d3d12BufferShaderWritable(uint32_t bufferFlags);
bool d3d12TextureShaderWritable(uint32_t textureFlags);

// One resource of a barriers call. Buffers give their access bits, textures their target layout;
// `state` (and for textures `layout`) is the resource's own record, updated by the plan.
struct D3D12BarrierResource {
    uint32_t* state = nullptr;
    RenderTextureLayout* layout = nullptr; // null for buffers
    uint32_t flags = 0;                    // RenderBufferFlag or RenderTextureFlag bits
    uint32_t accessBits = 0;
    RenderTextureLayout targetLayout = RenderTextureLayout::UNKNOWN;
    // A multisampled depth target with its own sample positions: its barrier is issued at once,
    // under those positions, ahead of the call's batch.
    bool separate = false;
};

struct D3D12PlannedBarrier {
    D3D12BarrierKind kind = D3D12BarrierKind::NONE;
    uint32_t resource = 0; // index into the call's resources
    uint32_t before = 0, after = 0;
    bool separate = false;
};

// The barriers one call records, in order, after updating every resource's state. A list of a
// copy queue records none: Direct3D copy queues take no transitions, but the states still follow.
void d3d12PlanBarriers(uint32_t stages, bool copyQueue, const D3D12BarrierResource* resources, uint32_t count,
                       std::vector<D3D12PlannedBarrier>& planned);

// Buffers and textures

uint32_t d3d12BufferInitialState(const RenderBufferDesc& desc);
bool d3d12BufferAllowsUnorderedAccess(uint32_t bufferFlags);
// D3D12_RESOURCE_FLAGS of a texture.
uint32_t d3d12TextureResourceFlags(uint32_t textureFlags);
// D3D12_HEAP_TYPE; GPU_UPLOAD is 5.
uint32_t d3d12HeapType(RenderHeapType type);
// A constant-buffer view covers whole 256-byte units.
uint64_t d3d12ConstantBufferViewSize(uint64_t size);

// Texture views: the format a shader reads (depth formats become readable colour formats), the
// clamped mip and array ranges, and the shader-4-component mapping.
uint32_t d3d12ShaderViewFormat(RenderFormat format);
// Depth-stencil views and pipelines declare the stencil-carrying depth format as D32_FLOAT_S8X24_UINT.
uint32_t d3d12DepthStencilFormat(RenderFormat format);
uint32_t d3d12ViewMipLevels(uint32_t textureMipLevels, uint32_t viewMipSlice, uint32_t viewMipLevels);
uint32_t d3d12ViewArraySize(uint32_t textureArraySize, uint32_t viewArrayIndex, uint32_t viewArraySize);
uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping);
constexpr uint32_t D3D12DefaultComponentMapping = 0x1688;

// Render-target and depth-stencil view shapes.
enum class D3D12TargetViewShape : uint32_t {
    NONE = 0,
    TEXTURE_1D,
    TEXTURE_1D_ARRAY,
    TEXTURE_2D,
    TEXTURE_2D_MS,
    TEXTURE_2D_ARRAY,
    TEXTURE_2D_MS_ARRAY,
    TEXTURE_3D,
};
D3D12TargetViewShape d3d12TargetViewShape(RenderTextureViewDimension dimension, uint32_t textureArraySize,
                                          uint32_t sampleCount, bool depthStencil);
RenderTextureViewDimension d3d12ViewDimensionOf(RenderTextureDimension dimension);

// Samplers: the values of D3D12_SAMPLER_DESC.
struct D3D12SamplerValues {
    uint32_t filter = 0;
    uint32_t addressU = 1, addressV = 1, addressW = 1;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    uint32_t comparisonFunc = 1;
    float borderColor[4] = {};
    float minLOD = 0.0f, maxLOD = 0.0f;
};
D3D12SamplerValues d3d12SamplerValues(const RenderSamplerDesc& desc);
// D3D12_STATIC_BORDER_COLOR and D3D12_SHADER_VISIBILITY of a static sampler.
uint32_t d3d12StaticBorderColor(RenderBorderColor color);
uint32_t d3d12ShaderVisibility(RenderShaderVisibility visibility);

// Pipelines

uint32_t d3d12ComparisonFunc(RenderComparisonFunction function);
uint32_t d3d12StencilOp(RenderStencilOp op);
uint32_t d3d12Blend(RenderBlend blend);
uint32_t d3d12BlendOp(RenderBlendOperation op);
uint32_t d3d12LogicOp(RenderLogicOperation op);
bool d3d12CullModeValid(RenderCullMode mode);

struct D3D12TopologyValues {
    uint32_t topologyType = 0; // D3D12_PRIMITIVE_TOPOLOGY_TYPE
    uint32_t stripCut = 0;     // D3D12_INDEX_BUFFER_STRIP_CUT_VALUE
    uint32_t topology = 0;     // D3D_PRIMITIVE_TOPOLOGY the list sets at draw time
};
D3D12TopologyValues d3d12Topology(RenderPrimitiveTopology topology);

// Root signatures. Parameter order: every push-constant range, then per set its view table
// (when it has view ranges) and its sampler table (when it has sampler ranges), then the root
// descriptors. The plan keeps its arrays between builds on one thread.

// D3D12_ROOT_PARAMETER_TYPE and D3D12_DESCRIPTOR_RANGE_TYPE values.
namespace D3D12RootParameterType {
enum : uint32_t { DESCRIPTOR_TABLE = 0, CONSTANTS_32BIT = 1, CBV = 2, SRV = 3, UAV = 4 };
}
namespace D3D12RangeType {
enum : uint32_t { SRV = 0, UAV = 1, CBV = 2, SAMPLER = 3 };
}
uint32_t d3d12RangeType(RenderDescriptorRangeType type);
uint32_t d3d12PushConstantCount(uint32_t sizeInBytes);

struct D3D12RootRangePlan {
    uint32_t rangeType = 0;
    uint32_t count = 0; // 0xFFFFFFFF: unbounded
    uint32_t baseRegister = 0;
    uint32_t registerSpace = 0;
    uint32_t offsetInTable = 0;
};

struct D3D12RootParameterPlan {
    uint32_t type = 0;
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    uint32_t constantCount = 0;
    bool samplerTable = false;
    uint32_t firstRange = 0; // into viewRanges or samplerRanges
    uint32_t rangeCount = 0;
};

struct D3D12StaticSamplerPlan {
    const RenderSampler* sampler = nullptr;
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
};

struct D3D12RootDescriptorSlot {
    uint32_t rootParameterIndex = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

struct D3D12RootSignaturePlan {
    std::vector<D3D12RootParameterPlan> parameters;
    std::vector<D3D12RootRangePlan> viewRanges;
    std::vector<D3D12RootRangePlan> samplerRanges;
    std::vector<D3D12StaticSamplerPlan> staticSamplers;
    std::vector<uint32_t> setViewTableIndices;
    std::vector<uint32_t> setSamplerTableIndices;
    std::vector<D3D12RootDescriptorSlot> rootDescriptors;
    uint32_t flags = 0; // D3D12_ROOT_SIGNATURE_FLAGS

    void build(const RenderPipelineLayoutDesc& desc);
};

// Descriptor heaps: runs of descriptors taken best fit by size (equal sizes in the order they
// became free) and merged with their neighbours when given back. Locks itself.
class D3D12DescriptorBlockAllocator {
public:
    static constexpr uint32_t NoSpace = 0xFFFFFFFFu;

    // Makes the whole heap of `capacity` descriptors one free run.
    void reset(uint32_t capacity);
    // The offset of a run of `count` descriptors, or NoSpace.
    uint32_t allocate(uint32_t count);
    // Gives a run back. A run outside the heap or overlapping a free run is refused (false).
    bool free(uint32_t offset, uint32_t count);

    uint32_t getCapacity() const { return capacity; }
    uint32_t getFreeCount() const;
    // The free runs as (offset, size), by offset.
    std::vector<std::pair<uint32_t, uint32_t>> freeRuns() const;

protected:
    struct FreeBlock;
    using OffsetMap = std::map<uint32_t, FreeBlock>;
    using SizeMap = std::multimap<uint32_t, OffsetMap::iterator>;
    struct FreeBlock {
        uint32_t size = 0;
        SizeMap::iterator sizeEntry;
    };

    void addFreeBlock(uint32_t offset, uint32_t size);
    void removeFreeBlock(OffsetMap::iterator block);

    uint32_t capacity = 0;
    uint32_t freeCount = 0;
    OffsetMap freeBlocksByOffset;
    SizeMap freeBlocksBySize;
    mutable std::mutex lock;
};

// Where each descriptor of a set's layout lives inside the set's view or sampler run.
struct D3D12DescriptorSetLayout {
    std::vector<uint32_t> descriptorTypes; // RenderDescriptorRangeType
    std::vector<uint32_t> descriptorHeapIndices;
    uint32_t lastEntry = 0;
    uint32_t viewCount = 0;
    uint32_t samplerCount = 0;

    void build(const RenderDescriptorSetDesc& desc);
    bool empty() const { return descriptorTypes.empty(); }
    // Indices past the last entry address the boundless last range.
    uint32_t entryOf(uint32_t descriptorIndex) const;
    uint32_t runSlot(uint32_t descriptorIndex) const;
    RenderDescriptorRangeType typeOf(uint32_t descriptorIndex) const;
};

// Ray tracing

constexpr uint32_t D3D12ShaderIdentifierSize = 32;
uint32_t d3d12ShaderRecordStride(uint32_t rootParameterCount);
// Places the four groups one after another at `stride`, zero-fills the table to a multiple of
// 256 bytes and writes each record: the program's identifier, then the root arguments.
void d3d12LayOutShaderBindingTable(RenderShaderBindingTableInfo& table, const RenderShaderBindingGroups& groups,
                                   uint32_t stride, const void* const* identifiers, uint32_t identifierCount,
                                   const uint64_t* rootArguments, uint32_t rootArgumentCount);

// The byte layouts of D3D12_RAYTRACING_GEOMETRY_DESC (triangles) and D3D12_RAYTRACING_INSTANCE_DESC.
struct D3D12GeometryRecord {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint64_t transform = 0;
    uint32_t indexFormat = 0;
    uint32_t vertexFormat = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint64_t indexBuffer = 0;
    uint64_t vertexBufferStart = 0;
    uint64_t vertexBufferStride = 0;
};
static_assert(sizeof(D3D12GeometryRecord) == 56);

struct D3D12InstanceRecord {
    float transform[3][4] = {};
    uint32_t instanceIdAndMask = 0;
    uint32_t contributionAndFlags = 0;
    uint64_t accelerationStructure = 0;
};
static_assert(sizeof(D3D12InstanceRecord) == 64);

D3D12GeometryRecord d3d12GeometryRecord(const RenderBottomLevelASMesh& mesh, uint64_t indexBufferAddress,
                                        uint64_t vertexBufferAddress);
D3D12InstanceRecord d3d12InstanceRecord(const RenderTopLevelASInstance& instance, uint64_t bottomLevelAddress);
// D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS.
uint32_t d3d12BuildFlags(bool preferFastBuild, bool preferFastTrace);
// The record bytes of a top-level build: 64 per instance, rounded up to 256.
void d3d12WriteInstanceRecords(std::vector<uint8_t>& out, const D3D12InstanceRecord* records, uint32_t count);

// Command lists

uint32_t d3d12ResolveMode(RenderResolveMode mode); // D3D12_RESOLVE_MODE
uint32_t d3d12ClearDepthFlags(bool clearDepth, bool clearStencil);
uint32_t d3d12SubresourceIndex(uint32_t mipLevel, uint32_t arrayIndex, uint32_t mipLevels);

struct D3D12FootprintValues {
    uint32_t format = 0; // DXGI
    uint32_t width = 0, height = 0, depth = 0;
    uint32_t rowPitch = 0;
};
D3D12FootprintValues d3d12PlacedFootprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t depth,
                                          uint32_t rowWidth);

// Queues and swap chains

uint64_t d3d12TimestampNanoseconds(uint64_t ticks, uint64_t frequency);
uint32_t d3d12PresentSyncInterval(bool vsyncEnabled, bool presentWait);
uint32_t d3d12PresentFlags(bool tearingAllowed, bool vsyncEnabled);
uint32_t d3d12SwapChainFlags(bool tearingSupported);

// Devices

struct D3D12AdapterCandidate {
    std::string name;
    uint64_t dedicatedVideoMemory = 0;
};

// Whether device construction takes `candidate` over the adapter chosen so far (none when
// `haveChosen` is false); `matchesPreferred` tells the caller to stop enumerating.
bool d3d12TakesAdapter(bool haveChosen, uint64_t chosenMemory, const D3D12AdapterCandidate& candidate,
                       const std::string& preferredName, bool& matchesPreferred);
// The index the device takes among usable candidates in enumeration order; -1 for none.
int d3d12ChooseAdapter(const std::vector<D3D12AdapterCandidate>& candidates, const std::string& preferredName);

struct D3D12FeatureAnswers {
    bool options2Answered = false;
    uint32_t programmableSamplePositionsTier = 0;
    bool options5Answered = false;
    uint32_t raytracingTier = 0; // D3D12_RAYTRACING_TIER: 10 is 1.0, 11 is 1.1
    bool unifiedMemory = false;
    uint64_t dedicatedVideoMemory = 0;
};
RenderDeviceCapabilities d3d12Capabilities(const D3D12FeatureAnswers& answers);

} // namespace facet
