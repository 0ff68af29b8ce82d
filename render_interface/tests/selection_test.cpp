// The Vulkan implementation's decisions, checked without a device.
#include <gtest/gtest.h>

#include "facet/vulkan_selection.hpp"

namespace facet {
namespace {

// Kept as plain integers because a candidate's type is passed as a number, which also lets the
// cases below use 7 and 9, values outside the five types Vulkan defines.
constexpr uint32_t OTHER = VK_PHYSICAL_DEVICE_TYPE_OTHER;
constexpr uint32_t INTEGRATED = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr uint32_t DISCRETE = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr uint32_t VIRTUAL = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr uint32_t CPU = VK_PHYSICAL_DEVICE_TYPE_CPU;

// One list of devices with a preferred name. The expected result is a position in that list, or -1
// when no device can be used.
struct DeviceChoiceCase {
    const char* what;
    std::vector<VulkanPhysicalDeviceCandidate> devices;
    std::string preferred;
    int expected;
};

// The ranking is discrete, integrated, virtual, then CPU, and the earlier device wins a tie. An
// exact name match overrides the ranking, so of two devices called "same" the CPU at position 0
// beats the discrete one at position 1. A device of type OTHER can be had only by name, and an
// invalid type not even then. A name that matches nothing is ignored.
TEST(VulkanDeviceChoice, RanksAndPreferredNames) {
    const DeviceChoiceCase cases[] = {
        {"discrete beats an earlier integrated", {{"igpu", INTEGRATED}, {"dgpu", DISCRETE}}, "", 1},
        {"discrete beats a later integrated", {{"dgpu", DISCRETE}, {"igpu", INTEGRATED}}, "", 0},
        {"the preferred integrated beats an earlier discrete", {{"dgpu", DISCRETE}, {"igpu", INTEGRATED}}, "igpu", 1},
        {"two discrete: the first", {{"a", DISCRETE}, {"b", DISCRETE}}, "", 0},
        {"unknown name: as no preference", {{"igpu", INTEGRATED}, {"dgpu", DISCRETE}}, "nothing", 1},
        {"full order", {{"cpu", CPU}, {"virtual", VIRTUAL}, {"igpu", INTEGRATED}}, "", 2},
        {"virtual beats cpu", {{"cpu", CPU}, {"virtual", VIRTUAL}}, "", 1},
        {"other is taken only by name", {{"other", OTHER}}, "", -1},
        {"other by name", {{"cpu", CPU}, {"other", OTHER}}, "other", 1},
        {"invalid types are skipped even by name", {{"bad", 7}, {"cpu", CPU}}, "bad", 1},
        {"nothing usable", {{"bad", 9}, {"other", OTHER}}, "", -1},
        {"no devices", {}, "", -1},
        {"the first exact name wins", {{"same", CPU}, {"same", DISCRETE}}, "same", 0},
    };
    for (const DeviceChoiceCase& c : cases) {
        // The case's text is printed on failure, since the two compared numbers would not identify
        // it.
        EXPECT_EQ(chooseVulkanPhysicalDevice(c.devices, c.preferred), c.expected) << c.what;
    }
}

// Fields other than the flags and the queue count stay zero.
VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties properties = {};
    properties.queueFlags = flags;
    properties.queueCount = count;
    return properties;
}

constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT,
                       S = VK_QUEUE_SPARSE_BINDING_BIT;

// Entries 0, 1 and 2 of familyIndices are the choices for graphics, compute and copy. The family
// with the fewest capability bits among those that qualify wins, even with fewer queues: compute
// takes family 1 with 8 queues over family 0 with 16, and copy takes family 2 with only 2.
TEST(VulkanQueueFamilies, DedicatedFamiliesPerKind) {
    VulkanQueueFamilyChoice choice =
        chooseVulkanQueueFamilies({family(G | C | T | S, 16), family(C | T, 8), family(T, 2)});
    EXPECT_EQ(choice.familyIndices[0], 0u);
    EXPECT_EQ(choice.familyIndices[1], 1u);
    EXPECT_EQ(choice.familyIndices[2], 2u);
    // Slots are counted per family and capped at 4: 16 and 8 queues both become 4, while 2 stays
    // 2.
    EXPECT_EQ(choice.slotCounts, (std::vector<uint32_t>{4, 4, 2}));
}

TEST(VulkanQueueFamilies, OneFamilyServesAllKinds) {
    VulkanQueueFamilyChoice choice = chooseVulkanQueueFamilies({family(G | C | T, 16)});
    EXPECT_EQ(choice.familyIndices[0], 0u);
    EXPECT_EQ(choice.familyIndices[1], 0u);
    EXPECT_EQ(choice.familyIndices[2], 0u);
    // The list is indexed by family and not by kind, so one family gives one entry even though
    // three kinds share it.
    EXPECT_EQ(choice.slotCounts, (std::vector<uint32_t>{4}));
}

// Covers the tie-breaks in their order: fewer capability bits, then more queues, then a family no
// earlier kind has taken, then the lower index. The third rule makes the result depend on choosing
// graphics first, compute second and copy last.
TEST(VulkanQueueFamilies, TiesPreferMoreQueuesThenUnsharedFamilies) {
    // Compute: families 1 and 2 have equal bits; 2 has more queues.
    VulkanQueueFamilyChoice more =
        chooseVulkanQueueFamilies({family(G | C | T, 1), family(C | T, 1), family(C | T, 2)});
    EXPECT_EQ(more.familyIndices[1], 2u);
    // Compute: 0 and 1 tie on bits and queues; 1 is not yet chosen while 0 is. Copy: both are
    // chosen by then, so the earlier stays.
    VulkanQueueFamilyChoice unshared = chooseVulkanQueueFamilies({family(G | C | T, 1), family(G | C | T, 1)});
    EXPECT_EQ(unshared.familyIndices[0], 0u);
    EXPECT_EQ(unshared.familyIndices[1], 1u);
    EXPECT_EQ(unshared.familyIndices[2], 0u);
    // A later family with fewer queues and no advantage does not replace the kept one.
    VulkanQueueFamilyChoice kept =
        chooseVulkanQueueFamilies({family(G | C | T, 2), family(T | S, 1), family(T | C, 1)});
    // Copy passes over family 0, which has three bits against two, although it has more queues.
    // Family 2 ties with family 1 on bits and queues but already serves compute, so family 1
    // stays.
    EXPECT_EQ(kept.familyIndices[2], 1u);
    EXPECT_EQ(kept.slotCounts, (std::vector<uint32_t>{2, 1, 1}));
}

// The only family offers neither graphics nor compute, yet both get index 0 instead of an error
// value. An index in the result is therefore no proof that the family supports that kind.
TEST(VulkanQueueFamilies, NoQualifyingFamilyFallsBackToZero) {
    VulkanQueueFamilyChoice choice = chooseVulkanQueueFamilies({family(T, 1)});
    EXPECT_EQ(choice.familyIndices[0], 0u);
    EXPECT_EQ(choice.familyIndices[1], 0u);
    EXPECT_EQ(choice.familyIndices[2], 0u);
    EXPECT_EQ(choice.slotCounts, (std::vector<uint32_t>{1}));
}

TEST(VulkanQueueSlots, FewestCommandQueuesFirstSlotOnTies) {
    // Five queues on four slots: 0, 1, 2, 3, then 0 again.
    std::vector<size_t> slots(4, 0);
    std::vector<uint32_t> assigned;
    for (int i = 0; i < 5; i++) {
        uint32_t slot = chooseVulkanQueueSlot(slots);
        // The function only reads the counts, so its caller has to keep them up to date. Without
        // this increment each of the five calls would return slot 0.
        slots[slot]++;
        assigned.push_back(slot);
    }
    EXPECT_EQ(assigned, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
    // The second queue goes away: the sixth takes its slot.
    slots[1]--;
    // The counts are now 2, 0, 1 and 1, which leaves slot 1 the least used.
    EXPECT_EQ(chooseVulkanQueueSlot(slots), 1u);
    // With a single slot the answer is 0 however many queues already share it.
    EXPECT_EQ(chooseVulkanQueueSlot({3}), 0u);
}

// A buffer description followed by the Vulkan usage and allocation settings expected for it.
struct BufferCase {
    const char* what;
    RenderHeapType heap;
    uint32_t flags;
    bool committed;
    // Whether the device supports buffer addresses. It is passed next to the description and not
    // as a part of it.
    bool deviceAddress;
    VkBufferUsageFlags usage;
    uint32_t allocationFlags;
    // Required properties must be present in the chosen memory type; preferred ones only steer the
    // choice.
    VkMemoryPropertyFlags required;
    VkMemoryPropertyFlags preferred;
};

// Transfer usage follows the heap: DEFAULT and GPU_UPLOAD get source and destination, UPLOAD only
// source, READBACK only destination, UNKNOWN none. The remaining usage bits follow the buffer
// flags. The address bit needs device support as well as a constant, acceleration structure or
// binding table flag, so the vertex cases lack it although addresses are available.
TEST(VulkanBufferSetup, UsageAndAllocationFromTheDescription) {
    using namespace RenderBufferFlag;
    constexpr VkBufferUsageFlags SRC = VK_BUFFER_USAGE_TRANSFER_SRC_BIT, DST = VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                 ADDR = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    // Upload heaps expect sequential host writes and readback heaps random access.
    // DEDICATED_MEMORY comes from the committed field and is combined with the heap's own flag.
    constexpr uint32_t SEQ = VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE,
                       RND = VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM,
                       DED = VulkanAllocationCreateFlag::DEDICATED_MEMORY;
    // DEFAULT merely prefers device-local memory, so allocation can fall back to another kind.
    // GPU_UPLOAD requires memory that is both device-local and host-visible, because the CPU
    // writes it directly.
    constexpr VkMemoryPropertyFlags LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                    VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const BufferCase cases[] = {
        {"default vertex", RenderHeapType::DEFAULT, VERTEX, false, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | SRC | DST,
         0, 0, LOCAL},
        {"upload constant with addresses", RenderHeapType::UPLOAD, CONSTANT, false, true,
         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | SRC | ADDR, SEQ, 0, 0},
        {"upload constant without addresses", RenderHeapType::UPLOAD, CONSTANT, false, false,
         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | SRC, SEQ, 0, 0},
        {"storage formatted", RenderHeapType::DEFAULT, STORAGE | FORMATTED, false, true,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
             VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | SRC | DST,
         0, 0, LOCAL},
        {"formatted alone", RenderHeapType::UNKNOWN, FORMATTED, false, true, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT,
         0, 0, 0},
        {"committed readback", RenderHeapType::READBACK, INDEX, true, true, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | DST,
         RND | DED, 0, 0},
        {"gpu upload", RenderHeapType::GPU_UPLOAD, VERTEX, false, true, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | SRC | DST,
         SEQ, LOCAL | VISIBLE, 0},
        {"acceleration structures", RenderHeapType::DEFAULT,
         ACCELERATION_STRUCTURE | ACCELERATION_STRUCTURE_INPUT | ACCELERATION_STRUCTURE_SCRATCH, false, true,
         VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR |
             VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
             SRC | DST | ADDR,
         0, 0, LOCAL},
        {"binding table", RenderHeapType::UPLOAD, SHADER_BINDING_TABLE, false, true,
         VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | SRC | ADDR, SEQ, 0, 0},
        {"unordered access adds nothing", RenderHeapType::UNKNOWN, UNORDERED_ACCESS, false, true, 0, 0, 0, 0},
    };
    for (const BufferCase& c : cases) {
        RenderBufferDesc desc;
        desc.size = 64;
        desc.heapType = c.heap;
        desc.flags = c.flags;
        desc.committed = c.committed;
        EXPECT_EQ(vulkanBufferUsage(desc, c.deviceAddress), c.usage) << c.what;
        VulkanAllocationCreateInfo info = vulkanBufferAllocationInfo(desc);
        EXPECT_EQ(info.usage, VulkanMemoryUsage::AUTO) << c.what;
        EXPECT_EQ(info.flags, c.allocationFlags) << c.what;
        EXPECT_EQ(info.requiredFlags, c.required) << c.what;
        EXPECT_EQ(info.preferredFlags, c.preferred) << c.what;
    }
}

// Baseline colour texture that the tests below adjust. Width and height differ so that swapping
// them shows up in the extent checks. No image is created from it, so combinations a real device
// would refuse, such as a cube that is not square, do no harm.
RenderTextureDesc texture2D(uint32_t mips, uint32_t layers, uint32_t flags = 0) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 64;
    desc.height = 32;
    desc.depth = 1;
    desc.mipLevels = mips;
    desc.arraySize = layers;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = flags;
    return desc;
}

// Goes through three descriptions: a multisampled cube render target, a linear depth target and
// one with invalid enum values.
TEST(VulkanTextureSetup, ImageCreateInfo) {
    RenderTextureDesc desc =
        texture2D(3, 6, RenderTextureFlag::CUBE | RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE);
    desc.multisampling.sampleCount = RenderSampleCount::COUNT_4;
    VkImageCreateInfo info = vulkanImageCreateInfo(desc);
    EXPECT_EQ(info.imageType, VK_IMAGE_TYPE_2D);
    EXPECT_EQ(info.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(info.extent.width, 64u);
    EXPECT_EQ(info.extent.height, 32u);
    EXPECT_EQ(info.extent.depth, 1u);
    EXPECT_EQ(info.mipLevels, 3u);
    EXPECT_EQ(info.arrayLayers, 6u);
    EXPECT_EQ(info.samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(info.tiling, VK_IMAGE_TILING_OPTIMAL);
    // Transfer source, transfer destination and sampled usage are present although no flag asks
    // for them. RENDER_TARGET adds both colour and input attachment usage, and STORAGE adds
    // storage usage. CUBE adds no usage; it appears among the create flags below.
    EXPECT_EQ(info.usage, VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                            VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT));
    EXPECT_EQ(info.flags, VkImageCreateFlags(VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT));
    EXPECT_EQ(info.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);

    RenderTextureDesc depth = texture2D(1, 1, RenderTextureFlag::DEPTH_TARGET);
    depth.format = RenderFormat::D32_FLOAT;
    depth.multisampling.sampleLocationsEnabled = true;
    depth.textureArrangement = RenderTextureArrangement::ROW_MAJOR;
    info = vulkanImageCreateInfo(depth);
    // Only this one bit is tested here, unlike the exact comparison made for the colour texture.
    EXPECT_TRUE(info.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    EXPECT_EQ(info.flags, VkImageCreateFlags(VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT));
    EXPECT_EQ(info.tiling, VK_IMAGE_TILING_LINEAR);
    // A depth format without stencil must give the depth aspect alone; the colour aspect would not
    // be valid for such an image.
    EXPECT_EQ(vulkanTextureRange(depth).aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));

    // Unrecognised enum values have to come out as VulkanInvalidEnum, so that a bad description is
    // not quietly turned into a valid image of another kind.
    RenderTextureDesc odd = texture2D(1, 1);
    odd.dimension = RenderTextureDimension(9);
    odd.textureArrangement = RenderTextureArrangement(5);
    info = vulkanImageCreateInfo(odd);
    EXPECT_EQ(uint32_t(info.imageType), VulkanInvalidEnum);
    EXPECT_EQ(uint32_t(info.tiling), VulkanInvalidEnum);
}

// More than one layer selects the array form of the view type. Six layers without the CUBE flag
// remain a 2D array, and an unknown dimension gives the invalid value.
TEST(VulkanTextureSetup, DefaultViewTypes) {
    struct Case {
        RenderTextureDimension dimension;
        uint32_t layers;
        VkImageViewType expected;
    };
    const Case cases[] = {
        {RenderTextureDimension::TEXTURE_1D, 1, VK_IMAGE_VIEW_TYPE_1D},
        {RenderTextureDimension::TEXTURE_1D, 2, VK_IMAGE_VIEW_TYPE_1D_ARRAY},
        {RenderTextureDimension::TEXTURE_2D, 1, VK_IMAGE_VIEW_TYPE_2D},
        {RenderTextureDimension::TEXTURE_2D, 6, VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {RenderTextureDimension::TEXTURE_3D, 1, VK_IMAGE_VIEW_TYPE_3D},
        {RenderTextureDimension::UNKNOWN, 1, VkImageViewType(VulkanInvalidEnum)},
    };
    for (const Case& c : cases) {
        RenderTextureDesc desc = texture2D(1, c.layers);
        desc.dimension = c.dimension;
        EXPECT_EQ(vulkanDefaultViewType(desc), c.expected) << uint32_t(c.dimension) << " " << c.layers;
    }
}

// The texture's size comes first, then the view asked for, then the expected outcome. When
// accepted is false, the fields after it are not compared.
struct ViewCase {
    const char* what;
    uint32_t textureMips, textureLayers;
    RenderTextureViewDimension dimension;
    uint32_t mipSlice, mipLevels, arrayIndex, arraySize;
    bool accepted;
    uint32_t baseMip, mipCount, baseLayer, layerCount;
    VkImageViewType type;
};

// Counts are cut to what remains after the first mip or layer: 10 mips from mip 3 of 5 become 2,
// and ALL from mip 2 becomes 3. Comparing with the remainder matters because 2 + ALL wraps round
// to 1 in 32 bits. A view is refused when its first mip or layer lies past the end or when it asks
// for no mips.
TEST(VulkanTextureSetup, ViewRangesAndTypes) {
    constexpr uint32_t ALL = 0xFFFFFFFFu;
    using D = RenderTextureViewDimension;
    const ViewCase cases[] = {
        {"whole texture", 5, 1, D::TEXTURE_2D, 0, ALL, 0, ALL, true, 0, 5, 0, 1, VK_IMAGE_VIEW_TYPE_2D},
        {"from mip 2", 5, 1, D::TEXTURE_2D, 2, ALL, 0, ALL, true, 2, 3, 0, 1, VK_IMAGE_VIEW_TYPE_2D},
        {"more mips than remain", 5, 1, D::TEXTURE_2D, 3, 10, 0, ALL, true, 3, 2, 0, 1, VK_IMAGE_VIEW_TYPE_2D},
        {"two layers is an array", 1, 4, D::TEXTURE_2D, 0, ALL, 2, 2, true, 0, 1, 2, 2, VK_IMAGE_VIEW_TYPE_2D_ARRAY},
        {"one layer is plain", 1, 4, D::TEXTURE_2D, 0, ALL, 3, ALL, true, 0, 1, 3, 1, VK_IMAGE_VIEW_TYPE_2D},
        {"cube of six", 1, 6, D::TEXTURE_CUBE, 0, ALL, 0, ALL, true, 0, 1, 0, 6, VK_IMAGE_VIEW_TYPE_CUBE},
        {"cube of twelve", 1, 12, D::TEXTURE_CUBE, 0, ALL, 0, ALL, true, 0, 1, 0, 12, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY},
        {"1d array", 1, 3, D::TEXTURE_1D, 0, ALL, 0, ALL, true, 0, 1, 0, 3, VK_IMAGE_VIEW_TYPE_1D_ARRAY},
        {"first mip past the end", 5, 1, D::TEXTURE_2D, 5, ALL, 0, ALL, false, 0, 0, 0, 0, VK_IMAGE_VIEW_TYPE_2D},
        {"first layer past the end", 1, 4, D::TEXTURE_2D, 0, ALL, 7, ALL, false, 0, 0, 0, 0, VK_IMAGE_VIEW_TYPE_2D},
        {"no mips asked", 3, 1, D::TEXTURE_2D, 0, 0, 0, ALL, false, 0, 0, 0, 0, VK_IMAGE_VIEW_TYPE_2D},
    };
    for (const ViewCase& c : cases) {
        RenderTextureDesc texture = texture2D(c.textureMips, c.textureLayers);
        RenderTextureViewDesc view;
        view.dimension = c.dimension;
        view.mipSlice = c.mipSlice;
        view.mipLevels = c.mipLevels;
        view.arrayIndex = c.arrayIndex;
        view.arraySize = c.arraySize;
        VkImageSubresourceRange range;
        bool accepted = vulkanTextureViewRange(texture, view, &range);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        // The range starts uninitialised and is worth reading only after a success. A wrong answer
        // has already been reported by the expectation above.
        if (!accepted || !c.accepted) {
            continue;
        }
        EXPECT_EQ(range.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT)) << c.what;
        EXPECT_EQ(range.baseMipLevel, c.baseMip) << c.what;
        EXPECT_EQ(range.levelCount, c.mipCount) << c.what;
        EXPECT_EQ(range.baseArrayLayer, c.baseLayer) << c.what;
        EXPECT_EQ(range.layerCount, c.layerCount) << c.what;
        // The type is derived from the resolved layer count and not from the requested one. ALL
        // from layer 3 of 4 leaves one layer and so a plain 2D view, while a cube view becomes a
        // cube array when 12 layers remain instead of 6.
        EXPECT_EQ(vulkanViewType(c.dimension, range.layerCount), c.type) << c.what;
    }
    EXPECT_EQ(uint32_t(vulkanViewType(D::UNKNOWN, 1)), VulkanInvalidEnum);
}

// A default mapping leaves the channels as they are. An unknown swizzle, here 7, also falls back
// to identity, unlike the sampler fields below, which report unknown values as VulkanInvalidEnum.
TEST(VulkanTextureSetup, ComponentMapping) {
    RenderComponentMapping mapping;
    VkComponentMapping identity = vulkanComponentMapping(mapping);
    EXPECT_EQ(identity.r, VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(identity.a, VK_COMPONENT_SWIZZLE_IDENTITY);
    mapping.r = RenderSwizzle::ZERO;
    mapping.g = RenderSwizzle::ONE;
    mapping.b = RenderSwizzle::A;
    mapping.a = RenderSwizzle(7);
    VkComponentMapping mapped = vulkanComponentMapping(mapping);
    EXPECT_EQ(mapped.r, VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(mapped.g, VK_COMPONENT_SWIZZLE_ONE);
    EXPECT_EQ(mapped.b, VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(mapped.a, VK_COMPONENT_SWIZZLE_IDENTITY);
}

// Neighbouring fields get different values, such as NEAREST and LINEAR for the two filters and
// three separate address modes, so that a mix-up between them cannot go unnoticed.
TEST(VulkanSamplerSetup, FieldsFromTheDescription) {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::NEAREST;
    desc.magFilter = RenderFilter::LINEAR;
    desc.mipmapMode = RenderMipmapMode::NEAREST;
    desc.addressU = RenderTextureAddressMode::WRAP;
    desc.addressV = RenderTextureAddressMode::BORDER;
    desc.addressW = RenderTextureAddressMode::MIRROR_ONCE;
    desc.mipLODBias = 0.5f;
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER_EQUAL;
    desc.comparisonEnabled = true;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    desc.minLOD = 1.0f;
    desc.maxLOD = 4.0f;
    VkSamplerCreateInfo info = vulkanSamplerCreateInfo(desc);
    EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    // MIRROR_ONCE mirrors a single time and then clamps to the edge, which Vulkan offers as a mode
    // of its own, separate from mirrored repeat.
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_FLOAT_EQ(info.mipLodBias, 0.5f);
    EXPECT_EQ(info.anisotropyEnable, VK_TRUE);
    EXPECT_FLOAT_EQ(info.maxAnisotropy, 16.0f);
    EXPECT_EQ(info.compareEnable, VK_TRUE);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_FLOAT_EQ(info.minLod, 1.0f);
    EXPECT_FLOAT_EQ(info.maxLod, 4.0f);
    EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);

    // The same description is reused with five fields made invalid. A named UNKNOWN value must be
    // treated just like a number outside the enum, and each field has to report it separately
    // instead of falling back to a usable setting.
    desc.minFilter = RenderFilter::UNKNOWN;
    desc.mipmapMode = RenderMipmapMode(3);
    desc.addressU = RenderTextureAddressMode(6);
    desc.comparisonFunc = RenderComparisonFunction::UNKNOWN;
    desc.borderColor = RenderBorderColor::UNKNOWN;
    info = vulkanSamplerCreateInfo(desc);
    EXPECT_EQ(uint32_t(info.minFilter), VulkanInvalidEnum);
    EXPECT_EQ(uint32_t(info.mipmapMode), VulkanInvalidEnum);
    EXPECT_EQ(uint32_t(info.addressModeU), VulkanInvalidEnum);
    EXPECT_EQ(uint32_t(info.compareOp), VulkanInvalidEnum);
    EXPECT_EQ(uint32_t(info.borderColor), VulkanInvalidEnum);
}

// DEFAULT, UPLOAD and READBACK pools get the same hints as buffers on those heaps. GPU_UPLOAD is
// different: the buffer setup requires device-local, host-visible memory for it, while a pool gets
// no flags, no preference and usage UNKNOWN.
TEST(VulkanPoolSetup, HintsByHeapType) {
    EXPECT_EQ(vulkanPoolAllocationInfo(RenderHeapType::DEFAULT).preferredFlags,
              VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    EXPECT_EQ(vulkanPoolAllocationInfo(RenderHeapType::UPLOAD).flags,
              VulkanAllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE);
    EXPECT_EQ(vulkanPoolAllocationInfo(RenderHeapType::READBACK).flags, VulkanAllocationCreateFlag::HOST_ACCESS_RANDOM);
    VulkanAllocationCreateInfo none = vulkanPoolAllocationInfo(RenderHeapType::GPU_UPLOAD);
    EXPECT_EQ(none.flags, 0u);
    EXPECT_EQ(none.preferredFlags, 0u);
    EXPECT_EQ(none.usage, VulkanMemoryUsage::UNKNOWN);
}

// The first mask is the colour limit and the second the depth limit. They differ so that the
// result shows which one was used, and the combined depth-stencil format has to follow the depth
// limit too.
TEST(VulkanSampleCounts, DepthFormatsUseTheDepthLimit) {
    EXPECT_EQ(vulkanSampleCountsFor(RenderFormat::D16_UNORM, 0x0F, 0x05), 0x05u);
    EXPECT_EQ(vulkanSampleCountsFor(RenderFormat::D32_FLOAT, 0x0F, 0x05), 0x05u);
    EXPECT_EQ(vulkanSampleCountsFor(RenderFormat::D32_FLOAT_S8_UINT, 0x0F, 0x05), 0x05u);
    EXPECT_EQ(vulkanSampleCountsFor(RenderFormat::R8G8B8A8_UNORM, 0x0F, 0x05), 0x0Fu);
}

// The three numbers passed are the handle size, the handle alignment and the group base alignment.
// A 32-byte handle is rounded up to a stride of 64, so one, two and three entries take 64, 128 and
// 192 bytes and start at offsets 0, 64 and 192.
TEST(VulkanShaderBindingTable, LayoutOfTheGroups) {
    const uint32_t rayGen[] = {0};
    const uint32_t miss[] = {1, 2};
    const uint32_t hit[] = {3, 4, 5};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    groups.hitGroup = {hit, 3};
    RenderShaderBindingGroupsInfo info;
    uint64_t tableSize = 0;
    vulkanShaderBindingTableLayout(groups, 32, 32, 64, &info, &tableSize);
    EXPECT_EQ(info.rayGen.offset, 0u);
    EXPECT_EQ(info.rayGen.size, 64u);
    EXPECT_EQ(info.miss.offset, 64u);
    EXPECT_EQ(info.miss.size, 128u);
    EXPECT_EQ(info.hitGroup.offset, 192u);
    EXPECT_EQ(info.hitGroup.size, 192u);
    EXPECT_EQ(info.hitGroup.stride, 64u);
    // A kind without entries gets an all-zero region, not an offset behind the last used one.
    EXPECT_EQ(info.callable.offset, 0u);
    EXPECT_EQ(info.callable.size, 0u);
    EXPECT_EQ(info.callable.stride, 0u);
    EXPECT_EQ(info.miss.startIndex, 0u);
    // The hit groups end at 384, but the table is larger than that. A buffer for it has to be
    // sized from tableSize and not from the end of the last region.
    EXPECT_EQ(tableSize, 512u);

    // A handle size between alignments rounds up through both.
    vulkanShaderBindingTableLayout(groups, 20, 16, 64, &info, &tableSize);
    // 20 rounds up to 32 for the alignment of 16, and then to 64 for the base alignment.
    EXPECT_EQ(info.rayGen.stride, 64u);
}

} // namespace
} // namespace facet
