/*
 * Checks that the pipeline-layout builder keeps its own copies of ranges and sampler arrays, and
 * that the finished description points only at those copies. Each test takes a builder through
 * begin(), some additions and end(), then reads the result from layoutDesc, because the pointers
 * in it are set by end(). Caller data is either freed before end() or compared by address, which
 * exposes a pointer that was kept. No device is needed, since create() is not called.
 */
#include <gtest/gtest.h>

#include <memory>

#include "facet/render_interface.hpp"

namespace facet {
namespace {

// Adds nothing to its base; the tests use only the address of an instance, to tell one sampler
// from another.
struct FakeSampler : RenderSampler {};

TEST(RenderPipelineLayoutBuilder, OwnsCopiesOfEverything) {
    FakeSampler samplerA, samplerB;
    RenderPipelineLayoutBuilder builder;
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 16, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);

    uint32_t firstSet, secondSet;
    {
        // The caller's records and sampler arrays are gone before end().
        auto samplers = std::make_unique<const RenderSampler*[]>(2);
        samplers[0] = &samplerA;
        samplers[1] = &samplerB;
        auto ranges = std::make_unique<RenderDescriptorRange[]>(2);
        ranges[0].type = RenderDescriptorRangeType::CONSTANT_BUFFER;
        ranges[0].count = 1;
        ranges[1].type = RenderDescriptorRangeType::SAMPLER;
        ranges[1].count = 2;
        ranges[1].binding = 1;
        ranges[1].immutableSampler = samplers.get();
        auto setDesc = std::make_unique<RenderDescriptorSetDesc>();
        setDesc->descriptorRanges = ranges.get();
        setDesc->descriptorRangesCount = 2;
        firstSet = builder.addDescriptorSet(*setDesc);

        RenderDescriptorRange textures;
        textures.type = RenderDescriptorRangeType::TEXTURE;
        textures.count = 1;
        RenderDescriptorSetDesc boundless;
        boundless.descriptorRanges = &textures;
        boundless.descriptorRangesCount = 1;
        boundless.lastRangeIsBoundless = true;
        boundless.boundlessRangeSize = 0;
        // Both this set and its single range are locals of the block, so they too are gone when
        // end() runs.
        secondSet = builder.addDescriptorSet(boundless);
    }
    builder.end();

    EXPECT_EQ(firstSet, 0u);
    EXPECT_EQ(secondSet, 1u);
    EXPECT_FALSE(builder.open);
    const RenderPipelineLayoutDesc& desc = builder.layoutDesc;
    EXPECT_TRUE(desc.allowInputLayout);
    EXPECT_FALSE(desc.isLocal);
    ASSERT_EQ(desc.pushConstantRangesCount, 1u);
    EXPECT_EQ(desc.pushConstantRanges[0].size, 16u);
    // Nothing was added to this list, so the pointer has to be null and not merely paired with a
    // zero count.
    EXPECT_EQ(desc.rootDescriptorDescs, nullptr);
    EXPECT_EQ(desc.rootDescriptorDescsCount, 0u);
    ASSERT_EQ(desc.descriptorSetDescsCount, 2u);
    const RenderDescriptorSetDesc& set0 = desc.descriptorSetDescs[0];
    ASSERT_EQ(set0.descriptorRangesCount, 2u);
    // Comparing addresses proves that the set points into the builder's flat range vector and not
    // at some other copy.
    EXPECT_EQ(set0.descriptorRanges, &builder.descriptorRanges[0]);
    EXPECT_EQ(set0.descriptorRanges[1].type, RenderDescriptorRangeType::SAMPLER);
    // The next two lines read through this pointer, so a null one has to stop the test.
    ASSERT_NE(set0.descriptorRanges[1].immutableSampler, nullptr);
    EXPECT_EQ(set0.descriptorRanges[1].immutableSampler[0], &samplerA);
    EXPECT_EQ(set0.descriptorRanges[1].immutableSampler[1], &samplerB);
    const RenderDescriptorSetDesc& set1 = desc.descriptorSetDescs[1];
    // The first set took elements 0 and 1, so the second set's only range is element 2.
    EXPECT_EQ(set1.descriptorRanges, &builder.descriptorRanges[2]);
    EXPECT_TRUE(set1.lastRangeIsBoundless);
}

// The first round leaves a push constant behind, and the second begin() must drop it while taking
// the new isLocal value.
TEST(RenderPipelineLayoutBuilder, BeginStartsOverAndRootDescriptorsAppear) {
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(0, 0, 4, RenderShaderStageFlag::COMPUTE);
    builder.end();
    builder.begin(true, false);
    EXPECT_TRUE(builder.open);
    builder.addRootDescriptor(2, 1, RenderRootDescriptorType::SHADER_RESOURCE);
    builder.end();
    EXPECT_TRUE(builder.layoutDesc.isLocal);
    // The vector held an element in the first round and may still own storage, so this passes only
    // because end() tests for emptiness.
    EXPECT_EQ(builder.layoutDesc.pushConstantRanges, nullptr);
    EXPECT_EQ(builder.layoutDesc.pushConstantRangesCount, 0u);
    EXPECT_EQ(builder.layoutDesc.descriptorSetDescsCount, 0u);
    ASSERT_EQ(builder.layoutDesc.rootDescriptorDescsCount, 1u);
    EXPECT_EQ(builder.layoutDesc.rootDescriptorDescs[0].shaderRegister, 2u);
    EXPECT_EQ(builder.layoutDesc.rootDescriptorDescs[0].registerSpace, 1u);
}

// Adding one set fifty times makes the builder's vectors outgrow their storage, so the sampler
// pointers inside the ranges must remain valid while the ranges themselves are moved.
TEST(RenderPipelineLayoutBuilder, StaticSamplerCopiesStayPutAsSetsAreAdded) {
    FakeSampler sampler;
    const RenderSampler* samplers[] = {&sampler};
    RenderDescriptorRange range;
    range.type = RenderDescriptorRangeType::SAMPLER;
    range.count = 1;
    range.immutableSampler = samplers;
    RenderDescriptorSetDesc set;
    set.descriptorRanges = &range;
    set.descriptorRangesCount = 1;

    RenderPipelineLayoutBuilder builder;
    builder.begin();
    for (int i = 0; i < 50; i++) {
        builder.addDescriptorSet(set);
    }
    builder.end();
    ASSERT_EQ(builder.layoutDesc.descriptorSetDescsCount, 50u);
    for (uint32_t i = 0; i < 50; i++) {
        const RenderDescriptorRange& copied = builder.layoutDesc.descriptorSetDescs[i].descriptorRanges[0];
        // The array must be a different one from the caller's, while the sampler it holds must be
        // the same object.
        EXPECT_NE(copied.immutableSampler, samplers);
        EXPECT_EQ(copied.immutableSampler[0], &sampler);
    }
}

} // namespace
} // namespace facet
