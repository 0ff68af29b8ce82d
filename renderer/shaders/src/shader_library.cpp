// Building the fixed pipelines. No result is checked: whatever the device fails to create stays
// null, and a pipeline whose shader or layout is missing is not attempted. The layouts are made on
// the calling thread, the pipelines on a few threads of the set-up's own (the device compiles each
// as it is made), and each set-up returns once all are stored.
#include "prism/shader_library.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "prism/descriptor_sets.hpp"
#include "prism/embedded_shaders.hpp"
#include "prism/support.hpp"
#include "prism/target_formats.hpp"

namespace Prism {

namespace {

using namespace facet;
namespace Shaders = EmbeddedShaders;

// Creates the samplers, layouts and pipelines of the fixed shaders and stores them in the
// ShaderLibrary's members. Each pipeline set-up makes a local Builder, stores the layouts straight
// away and queues one job per pipeline; build() then runs the jobs on several threads and joins
// them. Jobs refer to their target and shader binary by reference, so both must outlive build().
// setupCommonShaders() also makes the samplers, which the descriptor sets of both set-ups read, so
// the samplers have to exist before setupMultisamplingShaders() runs.
struct PushRange {
    // In bytes; 0, as an empty initializer gives, means the layout gets no push constants.
    uint32_t size = 0;
    uint32_t stages = 0;
};

// The sets are added in the order listed, which has to agree with the set numbers in the shader.
// Only their descriptions are read, and callers let the sets go out of scope before the pipelines
// are built.
std::unique_ptr<RenderPipelineLayout> createLayout(RenderDevice* device, PushRange push,
                                                   std::initializer_list<const DescriptorSetBase*> sets) {
    RenderPipelineLayoutBuilder builder;
    builder.begin();
    if (push.size > 0) {
        builder.addPushConstant(0, 0, push.size, push.stages);
    }
    for (const DescriptorSetBase* set : sets) {
        builder.addDescriptorSet(set->description);
    }
    builder.end();
    return builder.create(device);
}

// Collects pipeline jobs for one set-up call. Layouts are made as the requests come in, and
// pipelines only in build(), so a request on its own leaves the target without a new pipeline.
class Builder {
public:
    static constexpr uint32_t MaxThreads = 8;

    Builder(RenderInterface* renderInterface, RenderDevice* device)
        : device(device), format(renderInterface->getCapabilities().shaderFormat) {
        // Made once on the calling thread; the graphics jobs then share it and only read it.
        fullScreen = shader(Shaders::fullScreenVS, "VSMain");
    }

    // Makes every pipeline asked for so far, each on one of the threads, and returns once all are.
    void build() {
        // With 30 jobs and 12 processors this gives 8, with 3 jobs it gives 3, and with no jobs 0,
        // in which case no thread is started.
        const size_t threadCount = std::min<size_t>(jobs.size(), std::min(usableProcessorCount(), MaxThreads));
        std::atomic<size_t> next{0};
        auto work = [this, &next] {
            // The atomic increment returns the old value, so no two threads get the same job. A
            // thread stops once its index reaches the job count, and the jobs vector does not
            // change meanwhile.
            for (size_t i = next++; i < jobs.size(); i = next++) {
                jobs[i]();
            }
        };
        std::vector<std::thread> threads;
        // Counts from 1 because the calling thread does a share of the work itself.
        for (size_t t = 1; t < threadCount; t++) {
            threads.emplace_back(work);
        }
        work();
        // The threads use next and jobs by reference, so they must finish before either is
        // destroyed or cleared.
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Keeps a second build() from making the same pipelines again.
        jobs.clear();
    }

    std::unique_ptr<RenderShader> shader(const EmbeddedShader& binary, const char* entryPoint) const {
        return createEmbeddedShader(device, format, binary, entryPoint);
    }

    // Takes over the layout at once and queues the pipeline; x, y and z are the thread group size.
    void compute(FixedPipeline& target, std::unique_ptr<RenderPipelineLayout> layout, const EmbeddedShader& binary,
                 uint32_t x, uint32_t y, uint32_t z) {
        target.layout = std::move(layout);
        // The layout is read through target when the job runs, so it must not be replaced between
        // this call and build().
        jobs.push_back([this, &target, &binary, x, y, z] {
            target.pipeline = computePipeline(target.layout.get(), binary, x, y, z);
        });
    }

    std::unique_ptr<RenderPipeline> computePipeline(const RenderPipelineLayout* layout, const EmbeddedShader& binary,
                                                    uint32_t x, uint32_t y, uint32_t z) const {
        // The shader object is needed only while the pipeline is created and is released on
        // return.
        std::unique_ptr<RenderShader> computeShader = shader(binary, "CSMain");
        if (layout == nullptr || computeShader == nullptr) {
            return nullptr;
        }
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = layout;
        desc.computeShader = computeShader.get();
        desc.threadGroupSizeX = x;
        desc.threadGroupSizeY = y;
        desc.threadGroupSizeZ = z;
        return device->createComputePipeline(desc);
    }

    // The shared full-screen state: one target, no depth, no blending, one sample.
    static RenderGraphicsPipelineDesc fullScreenDesc(RenderFormat targetFormat) {
        RenderGraphicsPipelineDesc desc;
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::NONE;
        desc.frontFace = RenderFrontFace::CLOCKWISE;
        desc.depthClipEnabled = false;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = targetFormat;
        desc.renderTargetBlend[0] = RenderBlendDesc();
        // A single sample is the default; callers drawing into multisampled targets overwrite this
        // field.
        desc.multisampling = RenderMultisampling();
        return desc;
    }

    // Colour becomes source times alpha plus target times one minus alpha. Alpha itself is not
    // scaled by the source alpha: 0.25 drawn over 0.5 gives 0.25 + 0.5 * 0.75 = 0.625, the usual
    // coverage of one layer over another.
    static void enableAlphaBlend(RenderGraphicsPipelineDesc& desc) {
        RenderBlendDesc& blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = RenderBlend::SRC_ALPHA;
        blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
        blend.blendOp = RenderBlendOperation::ADD;
        blend.srcBlendAlpha = RenderBlend::ONE;
        blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
        blend.blendOpAlpha = RenderBlendOperation::ADD;
    }

    // Lets a full-screen draw overwrite depth. The depth test has to be enabled for writes to
    // happen, and ALWAYS lets each pixel through whatever the target holds. The colour target of
    // the description stays as it was.
    static void enableDepthAlways(RenderGraphicsPipelineDesc& desc) {
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = RenderComparisonFunction::ALWAYS;
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    }

    // The description is taken by value because the layout and shader pointers are filled in here,
    // on the job's thread, leaving the queued copy alone.
    std::unique_ptr<RenderPipeline> graphicsPipeline(RenderGraphicsPipelineDesc desc,
                                                     const RenderPipelineLayout* layout,
                                                     const EmbeddedShader& pixelBinary) const {
        std::unique_ptr<RenderShader> pixelShader = shader(pixelBinary, "PSMain");
        // Any missing part gives a null pipeline instead of a call to the device with a null
        // pointer.
        if (layout == nullptr || fullScreen == nullptr || pixelShader == nullptr) {
            return nullptr;
        }
        desc.pipelineLayout = layout;
        desc.vertexShader = fullScreen.get();
        desc.pixelShader = pixelShader.get();
        return device->createGraphicsPipeline(desc);
    }

    // Stores the layout first, since the job queued by the other overload reads it from the
    // target.
    void graphics(FixedPipeline& target, std::unique_ptr<RenderPipelineLayout> layout,
                  const RenderGraphicsPipelineDesc& desc, const EmbeddedShader& pixelBinary) {
        target.layout = std::move(layout);
        graphics(target, desc, pixelBinary);
    }

    // The pipeline of a target whose layout is in place.
    void graphics(FixedPipeline& target, const RenderGraphicsPipelineDesc& desc, const EmbeddedShader& pixelBinary) {
        // The description is captured by copy, so a caller may alter its own and queue another
        // pipeline, as the draw pipelines for colour and depth changes do. The target and the
        // binary are captured by reference.
        jobs.push_back([this, &target, desc, &pixelBinary] {
            target.pipeline = graphicsPipeline(desc, target.layout.get(), pixelBinary);
        });
    }

    // Borrowed, and used by the jobs until build() returns.
    RenderDevice* device;
    RenderShaderFormat format;
    // If this is null, every graphics job yields null, while compute jobs are unaffected.
    std::unique_ptr<RenderShader> fullScreen;
    std::vector<std::function<void()>> jobs;
};

constexpr uint32_t Compute = RenderShaderStageFlag::COMPUTE;
constexpr uint32_t Pixel = RenderShaderStageFlag::PIXEL;

// Fills the ten samplers of a set from one description; within a set only the U and V address
// modes differ.
void createSamplerSet(RenderDevice* device, SamplerSet& set, RenderFilter filter, bool anisotropy) {
    using Mode = RenderTextureAddressMode;
    struct Member {
        // A pointer to member lets the loop below store each sampler in its named field.
        std::unique_ptr<RenderSampler> SamplerSet::*sampler;
        Mode u, v;
    };
    // The nine pairings of wrap, mirror and clamp, then border on both axes.
    static const Member members[] = {
        {&SamplerSet::wrapWrap, Mode::WRAP, Mode::WRAP},
        {&SamplerSet::wrapMirror, Mode::WRAP, Mode::MIRROR},
        {&SamplerSet::wrapClamp, Mode::WRAP, Mode::CLAMP},
        {&SamplerSet::mirrorWrap, Mode::MIRROR, Mode::WRAP},
        {&SamplerSet::mirrorMirror, Mode::MIRROR, Mode::MIRROR},
        {&SamplerSet::mirrorClamp, Mode::MIRROR, Mode::CLAMP},
        {&SamplerSet::clampWrap, Mode::CLAMP, Mode::WRAP},
        {&SamplerSet::clampMirror, Mode::CLAMP, Mode::MIRROR},
        {&SamplerSet::clampClamp, Mode::CLAMP, Mode::CLAMP},
        {&SamplerSet::borderBorder, Mode::BORDER, Mode::BORDER},
    };
    RenderSamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    // Blending between mip levels is linear in the nearest set too; filter governs only
    // minification and magnification.
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    desc.addressW = Mode::CLAMP;
    // Shifts sampling towards the more detailed level: a computed level of 2.0 is read at 1.75.
    desc.mipLODBias = -0.25f;
    // Has an effect only when anisotropyEnabled is set, which of the two sets is the linear one.
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = anisotropy;
    desc.comparisonEnabled = false;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    // Leaves the level without an upper limit other than the texture's own last one.
    desc.maxLOD = FLT_MAX;
    desc.shaderVisibility = RenderShaderVisibility::ALL;
    for (const Member& member : members) {
        desc.addressU = member.u;
        desc.addressV = member.v;
        set.*member.sampler = device->createSampler(desc);
    }
}

} // namespace

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

void ShaderLibrary::setupSamplers(RenderDevice* device) {
    // borderBorder is the last sampler createSamplerSet() stores, so finding it means an earlier
    // call went through the whole nearest set. Repeated calls then keep the existing samplers.
    if (nearest.borderBorder == nullptr) {
        createSamplerSet(device, nearest, RenderFilter::NEAREST, false);
        createSamplerSet(device, linear, RenderFilter::LINEAR, true);
    }
}

void ShaderLibrary::setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device) {
    Builder b(renderInterface, device);
    // Has to come before the descriptor sets below, several of which are constructed from nearest
    // or linear.
    setupSamplers(device);
    const RenderFormat colorFormat = targetColorFormat(usesHDR);

    {
        // The set is a local used for its description alone, as are those in the blocks that
        // follow.
        BicubicScalingDescriptorSet set(nullptr, nearest);
        b.compute(bicubicScaling, createLayout(device, {16, Compute}, {&set}), Shaders::bicubicScalingCS, 8, 8, 1);
    }
    {
        BoxFilterDescriptorSet set;
        b.compute(boxFilter, createLayout(device, {24, Compute}, {&set}), Shaders::boxFilterCS, 8, 8, 1);
    }
    {
        ComposeDescriptorSet set(nullptr, linear);
        // The target is 32-bit float whether or not HDR is in use, unlike the texture copy below,
        // which takes colorFormat.
        RenderGraphicsPipelineDesc desc = Builder::fullScreenDesc(RenderFormat::R32G32B32A32_FLOAT);
        Builder::enableAlphaBlend(desc);
        b.graphics(compose, createLayout(device, {}, {&set}), desc, Shaders::composePS);
    }
    // Both the push range and the set list are empty, so this layout has no parameters at all.
    b.compute(idle, createLayout(device, {}, {}), Shaders::idleCS, 1, 1, 1);
    {
        FbChangesClearDescriptorSet set;
        b.compute(fbChangesClear, createLayout(device, {}, {&set}), Shaders::fbChangesClearCS, 1, 1, 1);
    }
    {
        FbChangesInputDescriptorSet input;
        FbChangesOutputDescriptorSet output;
        // Input is the first set here and output the second; the framebuffer write pipelines below
        // use the opposite order.
        b.compute(fbChangesCompare, createLayout(device, {36, Compute}, {&input, &output}), Shaders::fbChangesCompareCS,
                  8, 8, 1);
        // Gets a layout of its own, equal to the one above, because each FixedPipeline owns its
        // layout.
        b.compute(fbChangesNoCompare, createLayout(device, {36, Compute}, {&input, &output}),
                  Shaders::fbChangesNoCompareCS, 8, 8, 1);
    }
    {
        FbReinterpretDescriptorSet set;
        b.compute(fbReinterpret, createLayout(device, {52, Compute}, {&set}), Shaders::fbReinterpretCS, 8, 8, 1);
    }
    {
        FbWriteOutputDescriptorSet output;
        FbWriteInputDescriptorSet input;
        // The three write pipelines share the order of sets and the 36-byte push range, and differ
        // in the shader.
        b.compute(fbWriteColor, createLayout(device, {36, Compute}, {&output, &input}), Shaders::fbWriteColorCS, 8, 8,
                  1);
        b.compute(fbWriteDepth, createLayout(device, {36, Compute}, {&output, &input}), Shaders::fbWriteDepthCS, 8, 8,
                  1);
        b.compute(fbWriteDepthMS, createLayout(device, {36, Compute}, {&output, &input}), Shaders::fbWriteDepthMSCS, 8,
                  8, 1);
    }
    {
        GaussianFilterDescriptorSet set(nullptr, nearest);
        b.compute(gaussianFilter, createLayout(device, {16, Compute}, {&set}), Shaders::gaussianFilterCS, 8, 8, 1);
    }
    {
        HistogramAverageDescriptorSet set;
        b.compute(histogramAverage, createLayout(device, {20, Compute}, {&set}), Shaders::histogramAverageCS, 8, 8, 1);
    }
    {
        HistogramClearDescriptorSet set;
        b.compute(histogramClear, createLayout(device, {}, {&set}), Shaders::histogramClearCS, 8, 8, 1);
    }
    {
        HistogramSetDescriptorSet set;
        // Runs one invocation per group, where the other histogram pipelines use groups of 8 by 8.
        b.compute(histogramSet, createLayout(device, {4, Compute}, {&set}), Shaders::histogramSetCS, 1, 1, 1);
    }
    {
        LuminanceHistogramDescriptorSet set;
        b.compute(luminanceHistogram, createLayout(device, {16, Compute}, {&set}), Shaders::luminanceHistogramCS, 8, 8,
                  1);
    }
    {
        RSPModifyDescriptorSet set;
        // The RSP pipelines in this function use one-dimensional groups of 64: 65 items, at one
        // invocation each, would take two groups.
        b.compute(rspModify, createLayout(device, {4, Compute}, {&set}), Shaders::rspModifyCS, 64, 1, 1);
    }
    {
        RSPProcessDescriptorSet set;
        b.compute(rspProcess, createLayout(device, {16, Compute}, {&set}), Shaders::rspProcessCS, 64, 1, 1);
    }
    {
        RSPSmoothNormalDescriptorSet set;
        b.compute(rspSmoothNormal, createLayout(device, {8, Compute}, {&set}), Shaders::rspSmoothNormalCS, 64, 1, 1);
    }
    {
        RSPWorldDescriptorSet set;
        b.compute(rspWorld, createLayout(device, {16, Compute}, {&set}), Shaders::rspWorldCS, 64, 1, 1);
    }
    {
        TextureCopyDescriptorSet set;
        // The push range is visible to the pixel stage only, and the unchanged full-screen
        // description means the copy replaces the target without blending.
        b.graphics(textureCopy, createLayout(device, {16, Pixel}, {&set}), Builder::fullScreenDesc(colorFormat),
                   Shaders::textureCopyPS);
    }
    {
        TextureDecodeDescriptorSet set;
        b.compute(textureDecode, createLayout(device, {32, Compute}, {&set}), Shaders::textureDecodeCS, 8, 8, 1);
    }
    {
        // Only the border sampler of each filter is used for the video interface.
        VideoInterfaceDescriptorSet nearestSet(nullptr, nearest.borderBorder.get());
        VideoInterfaceDescriptorSet linearSet(nullptr, linear.borderBorder.get());
        // The layouts are stored before the pipelines are queued, as the overload without a layout
        // argument needs.
        videoInterfaceNearest.layout = createLayout(device, {20, Pixel}, {&nearestSet});
        videoInterfaceLinear.layout = createLayout(device, {20, Pixel}, {&linearSet});
        // The pixel variant takes the linear sampler too; what sets it apart is its shader.
        videoInterfacePixel.layout = createLayout(device, {20, Pixel}, {&linearSet});
        const RenderGraphicsPipelineDesc desc = Builder::fullScreenDesc(RenderFormat::B8G8R8A8_UNORM);
        // This pipeline and the next have the same shader and state, and differ only in the
        // sampler their layout was made from.
        b.graphics(videoInterfaceNearest, desc, Shaders::videoInterfacePS);
        b.graphics(videoInterfaceLinear, desc, Shaders::videoInterfacePS);
        b.graphics(videoInterfacePixel, desc, Shaders::videoInterfacePixelPS);
    }
    // Nothing queued above exists until this returns; the references to the library's members are
    // not used afterwards.
    b.build();
}

// Makes the pipelines that depend on the sample count, along with a few that are set up beside
// them. linear and nearest are read here but not created, so setupCommonShaders() or
// setupSamplers() must have run.
void ShaderLibrary::setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                              const RenderMultisampling& multisampling) {
    Builder b(renderInterface, device);
    // Passed on to the ray tracing descriptor set, so the debug layout follows what the device
    // supports.
    const bool raytracing = device->getCapabilities().raytracing;
    const RenderFormat colorFormat = targetColorFormat(usesHDR);

    // The multisampled pixel shaders are compiled per sample count; other counts have none.
    struct MultisampledShaders {
        uint32_t sampleCount;
        const EmbeddedShader* colorToDepth;
        const EmbeddedShader* depthToColor;
        const EmbeddedShader* resolve;
    };
    static const MultisampledShaders variants[] = {
        {2, &Shaders::targetCopyColorToDepthMS2PS, &Shaders::targetCopyDepthToColorMS2PS, &Shaders::resolveMS2PS},
        {4, &Shaders::targetCopyColorToDepthMS4PS, &Shaders::targetCopyDepthToColorMS4PS, &Shaders::resolveMS4PS},
        {8, &Shaders::targetCopyColorToDepthMS8PS, &Shaders::targetCopyDepthToColorMS8PS, &Shaders::resolveMS8PS},
    };
    const EmbeddedShader* colorToDepthMS = nullptr;
    const EmbeddedShader* depthToColorMS = nullptr;
    const EmbeddedShader* resolveMS = nullptr;
    // The variants are chosen only for formats that have embedded binaries here; with another
    // format the pointers stay null.
    const bool knownFormat = b.format == RenderShaderFormat::DXIL || b.format == RenderShaderFormat::SPIRV;
    for (const MultisampledShaders& variant : variants) {
        // A count of 4 picks the MS4 shaders, whereas a count of 1 matches no row and leaves all
        // three pointers null.
        if (knownFormat && variant.sampleCount == multisampling.sampleCount) {
            colorToDepthMS = variant.colorToDepth;
            depthToColorMS = variant.depthToColor;
            resolveMS = variant.resolve;
        }
    }
    // One pointer can stand for all three, since they are set together from the same row.
    const bool multisampledWanted = colorToDepthMS != nullptr;

    {
        FbChangesDrawDescriptorSet set;
        RenderGraphicsPipelineDesc desc = Builder::fullScreenDesc(colorFormat);
        // A pipeline's sample count must equal that of the target it draws into.
        desc.multisampling = multisampling;
        b.graphics(fbChangesDrawColor, createLayout(device, {8, Pixel}, {&set}), desc, Shaders::fbChangesDrawColorPS);
        // Changes the local description after the colour job has taken its copy, so only the depth
        // pipeline writes depth.
        Builder::enableDepthAlways(desc);
        b.graphics(fbChangesDrawDepth, createLayout(device, {8, Pixel}, {&set}), desc, Shaders::fbChangesDrawDepthPS);
    }
    {
        TargetCopyDescriptorSet set;
        RenderPipelineLayoutBuilder builder;
        builder.begin();
        builder.addDescriptorSet(set.description);
        builder.addPushConstant(0, 0, 4, Pixel);
        builder.end();
        // One builder makes four equal layouts, one for each target to own.
        targetCopyDepthToColor.layout = builder.create(device);
        // The multisampled targets get their layout even when no pipeline is queued for them
        // below.
        targetCopyDepthToColorMS.layout = builder.create(device);
        targetCopyColorToDepth.layout = builder.create(device);
        targetCopyColorToDepthMS.layout = builder.create(device);

        RenderGraphicsPipelineDesc depthToColor = Builder::fullScreenDesc(colorFormat);
        // Copied before depth is enabled, so depthToColor keeps depth off.
        RenderGraphicsPipelineDesc colorToDepth = depthToColor;
        Builder::enableDepthAlways(colorToDepth);
        b.graphics(targetCopyDepthToColor, depthToColor, Shaders::targetCopyDepthToColorPS);
        RenderGraphicsPipelineDesc depthToColorMSDesc = depthToColor;
        // The multisampled copies differ from the plain ones only in this field and the shader.
        depthToColorMSDesc.multisampling = multisampling;
        RenderGraphicsPipelineDesc colorToDepthMSDesc = colorToDepth;
        colorToDepthMSDesc.multisampling = multisampling;
        if (multisampledWanted) {
            // The pointer is null when no variant matched, so it may be dereferenced only inside
            // this test.
            b.graphics(targetCopyDepthToColorMS, depthToColorMSDesc, *depthToColorMS);
        }
        b.graphics(targetCopyColorToDepth, colorToDepth, Shaders::targetCopyColorToDepthPS);
        if (multisampledWanted) {
            b.graphics(targetCopyColorToDepthMS, colorToDepthMSDesc, *colorToDepthMS);
        }
    }
    {
        PostProcessDescriptorSet set(nullptr, linear);
        RenderGraphicsPipelineDesc desc = Builder::fullScreenDesc(colorFormat);
        Builder::enableAlphaBlend(desc);
        // Blending and sample count are independent fields, so the order of these two steps does
        // not matter.
        desc.multisampling = multisampling;
        b.graphics(postProcess, createLayout(device, {}, {&set}), desc, Shaders::postProcessPS);
    }
    {
        RaytracingDescriptorSet raytracingSet(nullptr, linear, nearest, raytracing);
        TextureArrayDescriptorSet textures(nullptr, 0);
        TextureArrayDescriptorSet tmem(nullptr, 0);
        FramebufferDescriptorSet framebuffer;
        RenderGraphicsPipelineDesc desc = Builder::fullScreenDesc(colorFormat);
        Builder::enableAlphaBlend(desc);
        desc.multisampling = multisampling;
        // Four sets in a fixed order, with two separate texture arrays as the second and third;
        // swapping them would bind the wrong array without changing the layout's shape.
        b.graphics(debugVisualization, createLayout(device, {}, {&raytracingSet, &textures, &tmem, &framebuffer}), desc,
                   Shaders::debugVisualizationPS);
    }
    {
        RSPVertexTestZDescriptorSet set;
        FramebufferDescriptorSet framebuffer;
        b.compute(rspVertexTestZ, createLayout(device, {24, Compute}, {&set, &framebuffer}), Shaders::rspVertexTestZCS,
                  1, 1, 1);
        // Queued whatever the sample count, unlike the pixel shader variants, since this compute
        // shader comes in a single version.
        b.compute(rspVertexTestZMS, createLayout(device, {24, Compute}, {&set, &framebuffer}),
                  Shaders::rspVertexTestZMSCS, 1, 1, 1);
    }
    if (multisampledWanted) {
        TextureCopyDescriptorSet set;
        // The description keeps its single sample because the resolve writes to a single-sampled
        // target. With no matching variant this step is skipped and resolve is left as it was.
        b.graphics(resolve, createLayout(device, {16, Pixel}, {&set}), Builder::fullScreenDesc(colorFormat),
                   *resolveMS);
    }
    // Runs the jobs before the Builder, and with it the shared vertex shader, goes out of scope.
    b.build();
}

} // namespace Prism
