// Descriptor-set classes: indices follow binding order, samplers are fixed in the layout, and
// every class creates a set on the real device.
#include "gpu_helpers.hpp"
#include "prism/descriptor_sets.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Fixture for tests that look at a set in two ways. With a null or default device the tests read
// just the description a class builds on the CPU: range count, types, bindings and fixed samplers.
// With renderDevice from GpuTest they ask for a real set. The shared library is used for its
// samplers.
class DescriptorSetsTest : public GpuTest {};

TEST_F(DescriptorSetsTest, IndicesAreConsecutiveInBindingOrder) {
    const SamplerSet& samplers = sharedLibrary().nearest;
    // With a null device the constructor still fills in the description, but get() stays null, so
    // the layout can be checked without allocating a set.
    BicubicScalingDescriptorSet bicubic(nullptr, samplers);
    // These members are positions in descriptorRanges, which is what setBuffer and setTexture
    // take. They are not shader bindings: gSampler is index 2, while its range carries binding 3.
    EXPECT_EQ(bicubic.gInput, 0u);
    EXPECT_EQ(bicubic.gOutput, 1u);
    EXPECT_EQ(bicubic.gSampler, 2u);
    EXPECT_EQ(bicubic.get(), nullptr);
    // ASSERT rather than EXPECT, because the next line indexes range 2 and must not run on a
    // shorter array.
    ASSERT_EQ(bicubic.description.descriptorRangesCount, 3u);
    const RenderDescriptorRange& sampler = bicubic.description.descriptorRanges[2];
    EXPECT_EQ(sampler.binding, 3u);
    EXPECT_EQ(sampler.type, RenderDescriptorRangeType::SAMPLER);
    // The pointer is dereferenced on the next line, so a null one has to end the test here.
    ASSERT_NE(sampler.immutableSampler, nullptr);
    EXPECT_EQ(sampler.immutableSampler[0], samplers.clampClamp.get());

    // A long set catches a range that was dropped or swapped: with srcPos at 0 and dstCol at 20, a
    // range lost between them would move dstCol. Index 20 pairs with binding 21.
    RSPProcessDescriptorSet process;
    EXPECT_EQ(process.srcPos, 0u);
    EXPECT_EQ(process.dstCol, 20u);
    EXPECT_EQ(process.description.descriptorRanges[20].binding, 21u);

    // The boundless range states its upper bound of 8192 in the layout even though the set is
    // built for 0 textures here.
    TextureArrayDescriptorSet textures(nullptr, 0);
    EXPECT_TRUE(textures.description.lastRangeIsBoundless);
    EXPECT_EQ(textures.description.descriptorRanges[0].count, 8192u);
    FramebufferDescriptorSet framebuffer;
    EXPECT_EQ(framebuffer.gBackgroundDepth, 2u);
    EXPECT_EQ(framebuffer.description.descriptorRanges[0].type, RenderDescriptorRangeType::CONSTANT_BUFFER);

    // The texture cache's decode set: TMEM read at binding 1, the RGBA32 image written at 2.
    TextureDecodeDescriptorSet decode;
    // Guards the lookups below, which index the ranges through the set's own members.
    ASSERT_EQ(decode.description.descriptorRangesCount, 2u);
    EXPECT_EQ(decode.TMEM, 0u);
    EXPECT_EQ(decode.RGBA32, 1u);
    EXPECT_EQ(decode.description.descriptorRanges[decode.TMEM].binding, 1u);
    EXPECT_EQ(decode.description.descriptorRanges[decode.TMEM].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(decode.description.descriptorRanges[decode.RGBA32].binding, 2u);
    EXPECT_EQ(decode.description.descriptorRanges[decode.RGBA32].type, RenderDescriptorRangeType::READ_WRITE_TEXTURE);
}

// The acceleration structure is one optional range in the middle of the set. Indices before it
// agree in both variants, those after it move up by one, and the count goes from 66 to 67. Code
// must therefore take indices from the set object it binds and not carry them over from another
// variant.
TEST_F(DescriptorSetsTest, RaytracingSetHasTheAccelerationStructureOnlyWithRayTracing) {
    const ShaderLibrary& library = sharedLibrary();
    RaytracingDescriptorSet without(nullptr, library.linear, library.nearest, false);
    RaytracingDescriptorSet with(nullptr, library.linear, library.nearest, true);
    EXPECT_EQ(without.description.descriptorRangesCount, 66u);
    EXPECT_EQ(with.description.descriptorRangesCount, 67u);
    EXPECT_EQ(with.RtParams, without.RtParams);
    EXPECT_EQ(with.gShadingPosition, without.gShadingPosition + 1);
    // In the set of 67 ranges, index 66 is the last one, so gTexture closes the set.
    EXPECT_EQ(with.gTexture, 66u);
    EXPECT_EQ(without.description.descriptorRanges[without.gDepth].binding, 60u);
    EXPECT_EQ(with.description.descriptorRanges[with.gAccelerationStructure].type,
              RenderDescriptorRangeType::ACCELERATION_STRUCTURE);
    // One sampler from each filter group is compared by pointer, the first linear and the ninth
    // nearest, so swapped groups or a changed order of address modes would show.
    EXPECT_EQ(without.description.descriptorRanges[without.linearSamplers[0]].immutableSampler[0],
              library.linear.wrapWrap.get());
    EXPECT_EQ(without.description.descriptorRanges[without.nearestSamplers[8]].immutableSampler[0],
              library.nearest.clampClamp.get());
}

TEST_F(DescriptorSetsTest, VideoInterfaceSetsDifferOnlyInTheirSampler) {
    const ShaderLibrary& library = sharedLibrary();
    VideoInterfaceDescriptorSet nearestSet(nullptr, library.nearest.borderBorder.get());
    VideoInterfaceDescriptorSet linearSet(nullptr, library.linear.borderBorder.get());
    // The loop uses one count to index both arrays, so the counts have to agree before it starts.
    ASSERT_EQ(nearestSet.description.descriptorRangesCount, linearSet.description.descriptorRangesCount);
    for (uint32_t i = 0; i < nearestSet.description.descriptorRangesCount; i++) {
        const RenderDescriptorRange& a = nearestSet.description.descriptorRanges[i];
        const RenderDescriptorRange& b = linearSet.description.descriptorRanges[i];
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.binding, b.binding);
        EXPECT_EQ(a.count, b.count);
    }
    // The sampler sits in range 1 and is part of the layout, which is why the two filters need two
    // sets that otherwise match range by range.
    EXPECT_EQ(nearestSet.description.descriptorRanges[1].immutableSampler[0], library.nearest.borderBorder.get());
    EXPECT_EQ(linearSet.description.descriptorRanges[1].immutableSampler[0], library.linear.borderBorder.get());
}

TEST_F(DescriptorSetsTest, EveryClassCreatesASetOnTheDevice) {
    const ShaderLibrary& library = sharedLibrary();
    // Holding the sets in one vector keeps them alive together, so their allocations have to
    // coexist on the device.
    std::vector<std::unique_ptr<DescriptorSetBase>> sets;
    sets.push_back(std::make_unique<BicubicScalingDescriptorSet>(renderDevice, library.nearest));
    sets.push_back(std::make_unique<BoxFilterDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<ComposeDescriptorSet>(renderDevice, library.linear));
    sets.push_back(std::make_unique<FbChangesClearDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbChangesInputDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbChangesOutputDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbChangesDrawDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbReinterpretDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbWriteOutputDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<FbWriteInputDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<GaussianFilterDescriptorSet>(renderDevice, library.nearest));
    sets.push_back(std::make_unique<HistogramAverageDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<HistogramClearDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<HistogramSetDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<LuminanceHistogramDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<PostProcessDescriptorSet>(renderDevice, library.linear));
    sets.push_back(std::make_unique<RSPModifyDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<RSPProcessDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<RSPSmoothNormalDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<RSPVertexTestZDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<RSPWorldDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<TargetCopyDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<TextureCopyDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<VideoInterfaceDescriptorSet>(renderDevice, library.linear.borderBorder.get()));
    // The flag follows the device's capability, so the acceleration structure range is requested
    // just where ray tracing is supported.
    sets.push_back(std::make_unique<RaytracingDescriptorSet>(renderDevice, library.linear, library.nearest,
                                                             renderDevice->getCapabilities().raytracing));
    // The boundless array is created for 16 textures, far below the 8192 its layout allows.
    sets.push_back(std::make_unique<TextureArrayDescriptorSet>(renderDevice, 16));
    sets.push_back(std::make_unique<FramebufferDescriptorSet>(renderDevice));
    sets.push_back(std::make_unique<TextureDecodeDescriptorSet>(renderDevice));
    for (const auto& set : sets) {
        EXPECT_NE(set->get(), nullptr);
    }
}

} // namespace
} // namespace Prism::test
