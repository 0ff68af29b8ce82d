// The library's pipelines built on the real device for each sample count, and the embedded
// binaries they come from.
#include <cstring>
#include <string>

#include "gpu_helpers.hpp"
#include "prism/embedded_shaders.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Checks the shader binaries built into the program, then the pipelines a ShaderLibrary makes from
// them. The first two tests read EmbeddedShader records and need no device. The parameterised test
// takes its device from GpuTest and runs once per sample count, calling setupCommonShaders before
// setupMultisamplingShaders. The second call may be repeated for another count: it works on the
// pipelines that depend on the count and leaves the common ones alone.
TEST(EmbeddedShaders, EverySpirvModuleIsVersionOneWithItsStageEntryPoint) {
    // A lower bound, so that the loop cannot pass by running over an empty or cut-off table.
    ASSERT_GT(EmbeddedShaders::allCount, 40u);
    for (uint32_t i = 0; i < EmbeddedShaders::allCount; i++) {
        const EmbeddedShader& shader = *EmbeddedShaders::all[i];
        SCOPED_TRACE(shader.name);
        EXPECT_EQ(shader.dxil, nullptr);
        EXPECT_EQ(shader.dxilSize, 0u);
        // Five words make up the SPIR-V header; stopping here keeps the copy below inside the
        // buffer.
        ASSERT_GE(shader.spirvSize, 20u);
        ASSERT_EQ(shader.spirvSize % 4, 0u);
        uint32_t header[2];
        memcpy(header, shader.spirv, sizeof(header));
        EXPECT_EQ(header[0], 0x07230203u);
        // The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15,
        // so this is 1.0.
        EXPECT_EQ(header[1], 0x00010000u);
        const std::string name = shader.name;
        // The name's suffix gives the stage, and whatever is neither VS nor PS counts as compute:
        // resolveMS2PS wants PSMain, idleCS wants CSMain.
        const std::string entry = name.ends_with("VS") ? "VSMain" : name.ends_with("PS") ? "PSMain" : "CSMain";
        // The size is passed because the binary contains zero bytes, which would end a C string.
        // SPIR-V stores entry point names as plain text, so a byte search finds them.
        const std::string bytes(reinterpret_cast<const char*>(shader.spirv), shader.spirvSize);
        EXPECT_NE(bytes.find(entry), std::string::npos);
    }
}

TEST(EmbeddedShaders, EachFormatGetsItsOwnFormAndUnknownFormatsNone) {
    const void* bytes = nullptr;
    uint64_t size = 0;
    selectShaderBytes(EmbeddedShaders::idleCS, RenderShaderFormat::SPIRV, &bytes, &size);
    EXPECT_EQ(bytes, EmbeddedShaders::idleCS.spirv);
    EXPECT_EQ(size, EmbeddedShaders::idleCS.spirvSize);
    selectShaderBytes(EmbeddedShaders::idleCS, RenderShaderFormat::DXIL, &bytes, &size);
    // Compared with the record's own field and not with null, so the check holds with or without
    // an embedded DXIL form.
    EXPECT_EQ(bytes, EmbeddedShaders::idleCS.dxil);
    selectShaderBytes(EmbeddedShaders::idleCS, RenderShaderFormat::UNKNOWN, &bytes, &size);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    // The multisampled variants are distinct modules per sample count.
    EXPECT_NE(EmbeddedShaders::resolveMS2PS.spirv, EmbeddedShaders::resolveMS4PS.spirv);
    // Different pointers could still hold equal bytes, so contents are compared too. Sizes come
    // first: memcmp runs only when they match and so never reads past the shorter one.
    EXPECT_NE(EmbeddedShaders::resolveMS2PS.spirvSize == EmbeddedShaders::resolveMS8PS.spirvSize &&
                  memcmp(EmbeddedShaders::resolveMS2PS.spirv, EmbeddedShaders::resolveMS8PS.spirv,
                         EmbeddedShaders::resolveMS2PS.spirvSize) == 0,
              true);
}

class ShaderLibraryTest : public GpuTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ShaderLibraryTest, BuildsEveryPipelineForTheSampleCount) {
    const uint32_t samples = GetParam();
    // The first argument is true for the four-sample run alone, so both of its values are
    // exercised.
    ShaderLibrary library(samples == 4, false);
    library.setupCommonShaders(renderInterface(), renderDevice);
    RenderMultisampling multisampling;
    multisampling.sampleCount = samples;
    library.setupMultisamplingShaders(renderInterface(), renderDevice, multisampling);

    const std::pair<const char*, const FixedPipeline*> always[] = {
        {"bicubicScaling", &library.bicubicScaling},
        {"boxFilter", &library.boxFilter},
        {"compose", &library.compose},
        {"debugVisualization", &library.debugVisualization},
        {"fbChangesClear", &library.fbChangesClear},
        {"fbChangesDrawColor", &library.fbChangesDrawColor},
        {"fbChangesDrawDepth", &library.fbChangesDrawDepth},
        {"fbChangesCompare", &library.fbChangesCompare},
        {"fbChangesNoCompare", &library.fbChangesNoCompare},
        {"fbReinterpret", &library.fbReinterpret},
        {"fbWriteColor", &library.fbWriteColor},
        {"fbWriteDepth", &library.fbWriteDepth},
        {"fbWriteDepthMS", &library.fbWriteDepthMS},
        {"gaussianFilter", &library.gaussianFilter},
        {"histogramAverage", &library.histogramAverage},
        {"histogramClear", &library.histogramClear},
        {"histogramSet", &library.histogramSet},
        {"idle", &library.idle},
        {"luminanceHistogram", &library.luminanceHistogram},
        {"postProcess", &library.postProcess},
        {"rspModify", &library.rspModify},
        {"rspProcess", &library.rspProcess},
        {"rspSmoothNormal", &library.rspSmoothNormal},
        {"rspVertexTestZ", &library.rspVertexTestZ},
        {"rspVertexTestZMS", &library.rspVertexTestZMS},
        {"rspWorld", &library.rspWorld},
        {"targetCopyColorToDepth", &library.targetCopyColorToDepth},
        {"targetCopyDepthToColor", &library.targetCopyDepthToColor},
        {"textureDecode", &library.textureDecode},
        {"textureCopy", &library.textureCopy},
        {"videoInterfaceLinear", &library.videoInterfaceLinear},
        {"videoInterfaceNearest", &library.videoInterfaceNearest},
        {"videoInterfacePixel", &library.videoInterfacePixel},
    };
    for (const auto& [name, member] : always) {
        EXPECT_NE(member->pipeline, nullptr) << name;
        EXPECT_NE(member->layout, nullptr) << name;
    }
    const bool multisampled = samples == 2 || samples == 4 || samples == 8;
    // Comparing two booleans checks both directions: at one sample the pipeline must be absent,
    // not merely left alone.
    EXPECT_EQ(library.targetCopyColorToDepthMS.pipeline != nullptr, multisampled);
    EXPECT_EQ(library.targetCopyDepthToColorMS.pipeline != nullptr, multisampled);
    EXPECT_EQ(library.resolve.pipeline != nullptr, multisampled);
    EXPECT_EQ(library.resolve.layout != nullptr, multisampled);
    // The copies' layouts exist whatever the count.
    EXPECT_NE(library.targetCopyColorToDepthMS.layout, nullptr);
    EXPECT_NE(library.targetCopyDepthToColorMS.layout, nullptr);
    // Nine combinations of wrap, mirror and clamp on two axes, plus one border sampler, in each
    // filter set.
    for (const SamplerSet* set : {&library.linear, &library.nearest}) {
        for (const auto* sampler :
             {&set->wrapWrap, &set->wrapMirror, &set->wrapClamp, &set->mirrorWrap, &set->mirrorMirror,
              &set->mirrorClamp, &set->clampWrap, &set->clampMirror, &set->clampClamp, &set->borderBorder}) {
            EXPECT_NE(*sampler, nullptr);
        }
    }

    // A second call for another count replaces what it builds and keeps the rest.
    const RenderPipeline* commonBefore = library.textureDecode.pipeline.get();
    RenderMultisampling single;
    library.setupMultisamplingShaders(renderInterface(), renderDevice, single);
    EXPECT_EQ(library.textureDecode.pipeline.get(), commonBefore);
    EXPECT_NE(library.targetCopyColorToDepth.pipeline, nullptr);
    // A single-sample call neither builds the resolve pipeline nor clears it: a library first set
    // up for four keeps its own, and one first set up for one still has none.
    EXPECT_EQ(library.resolve.pipeline != nullptr, multisampled);
}

// Each count gets a test instance of its own with a fresh library; 1 covers the case without a
// resolve pipeline.
INSTANTIATE_TEST_SUITE_P(SampleCounts, ShaderLibraryTest, ::testing::Values(1u, 2u, 4u, 8u));

} // namespace
} // namespace Prism::test
