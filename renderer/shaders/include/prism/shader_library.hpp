// The fixed pipelines: everything the renderer runs on the GPU besides the game's own triangles,
// each built once from its embedded shaders with a layout made from descriptor-set classes.
#pragma once

#include <memory>

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"

namespace Prism {

// One fixed pipeline and the layout it was made with; both null when not built.
struct FixedPipeline {
    std::unique_ptr<facet::RenderPipeline> pipeline;
    std::unique_ptr<facet::RenderPipelineLayout> layout;
};

class ShaderLibrary {
public:
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // Both sampler sets (once), which the uber set's layout takes, and then every pipeline that
    // does not depend on the sample count.
    void setupSamplers(facet::RenderDevice* device);
    void setupCommonShaders(facet::RenderInterface* renderInterface, facet::RenderDevice* device);
    // The pipelines that follow the antialiasing setting; a later call replaces what it builds.
    // Sample counts other than 2, 4 and 8 leave the multisampled copies and the resolve unbuilt.
    void setupMultisamplingShaders(facet::RenderInterface* renderInterface, facet::RenderDevice* device,
                                   const facet::RenderMultisampling& multisampling);

    SamplerSet linear;
    SamplerSet nearest;
    bool usesHDR = false;
    bool usesHardwareResolve = false;

    FixedPipeline bicubicScaling;
    FixedPipeline boxFilter;
    FixedPipeline compose;
    FixedPipeline debugVisualization;
    FixedPipeline fbChangesClear;
    FixedPipeline fbChangesDrawColor;
    FixedPipeline fbChangesDrawDepth;
    FixedPipeline fbChangesCompare;
    FixedPipeline fbChangesNoCompare;
    FixedPipeline fbReinterpret;
    FixedPipeline fbWriteColor;
    FixedPipeline fbWriteDepth;
    FixedPipeline fbWriteDepthMS;
    FixedPipeline gaussianFilter;
    FixedPipeline histogramAverage;
    FixedPipeline histogramClear;
    FixedPipeline histogramSet;
    FixedPipeline idle;
    FixedPipeline luminanceHistogram;
    FixedPipeline postProcess;
    FixedPipeline rspModify;
    FixedPipeline rspProcess;
    FixedPipeline rspSmoothNormal;
    FixedPipeline rspVertexTestZ;
    FixedPipeline rspVertexTestZMS;
    FixedPipeline rspWorld;
    FixedPipeline targetCopyColorToDepth;
    FixedPipeline targetCopyDepthToColor;
    FixedPipeline targetCopyColorToDepthMS;
    FixedPipeline targetCopyDepthToColorMS;
    FixedPipeline textureDecode;
    FixedPipeline textureCopy;
    FixedPipeline resolve;
    FixedPipeline videoInterfaceLinear;
    FixedPipeline videoInterfaceNearest;
    FixedPipeline videoInterfacePixel;
};

} // namespace Prism
