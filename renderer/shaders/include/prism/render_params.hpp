// The specialised raster pipeline built for one render-state key (prism/render_key.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facet/render_interface.hpp"
#include "prism/render_key.hpp"

namespace Prism {

class ShaderCompiler;
struct SpirvModule;

struct RasterShaderText {
    std::string vertexShader;
    std::string pixelShader;
};

class RasterShader {
public:
    // The pipeline state a key gives, besides its shaders.
    struct Switches {
        bool alphaBlend = false;
        bool culling = false;
        bool noDepthClip = false;
        bool depthTest = false;
        bool depthWrite = false;
        bool alphaAccumulation = false;
        bool usesHDR = false;
    };

    struct PipelineCreation {
        facet::RenderDevice* device = nullptr;
        const facet::RenderPipelineLayout* pipelineLayout = nullptr;
        const facet::RenderShader* vertexShader = nullptr;
        const facet::RenderShader* pixelShader = nullptr;
        Switches switches;
        std::vector<facet::RenderSpecConstant> specConstants;
        facet::RenderMultisampling multisampling;
        bool compileAtFirstUse = false;
        // The pixel stage runs after the depth test (see earlyDepthTest), which filters by the
        // depth target and writes it.
        bool earlyDepth = false;
    };

    // Number of module slots the shader cache keeps (Vulkan builds read all of them).
    static constexpr uint32_t ModuleSlotCount = 12;

    // Builds both shaders and the pipeline. Throws std::runtime_error when the shaders cannot be made
    // or the pipeline is not created, so that no caller ever holds a shader without a pipeline.
    RasterShader(const RenderParams& desc, facet::RenderDevice* device,
                 const facet::RenderPipelineLayout* pipelineLayout, facet::RenderShaderFormat shaderFormat,
                 const facet::RenderMultisampling& multisampling, ShaderCompiler* compiler,
                 const SpirvModule* moduleSlots);
    ~RasterShader();
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    static Switches deriveSwitches(const RenderParams& desc);
    static RasterShaderText generateShaderText(const RenderParams& desc);
    static std::unique_ptr<facet::RenderPipeline> createPipeline(const PipelineCreation& creation);
    // The pipeline description createPipeline hands to the device.
    static facet::RenderGraphicsPipelineDesc pipelineDesc(const PipelineCreation& creation);
    // Whether the raster passes of these samples read their colour target where they draw (its
    // framebuffers and every pipeline drawn into them made so): single-sampled ones, whose pixel
    // stage blends with memory itself where the device orders the reads.
    static bool readsTarget(const facet::RenderMultisampling& multisampling) { return multisampling.sampleCount <= 1; }
    // Whether the raster passes of these samples keep the z memory in a colour attachment of their
    // own (single-sampled passes on a device that orders colour and depth reads): every depth
    // compare in such a pass reads it there, every depth writer writes it there, and the depth
    // target is only a filter that never lies in front of what memory keeps. The pass copies the
    // depth target in at its start and back at its end.
    static bool keepsDepthMemory(const facet::RenderDevice* device, const facet::RenderMultisampling& multisampling);
    // The z memory's format, and its place as a pipeline's second target (written by `writes`
    // only), which every pipeline drawn into such a pass declares.
    static constexpr facet::RenderFormat DepthMemoryFormat = facet::RenderFormat::R32_FLOAT;
    static void addDepthMemoryTarget(facet::RenderGraphicsPipelineDesc& d, bool writes);
    // Whether a key's pixels run after the pipeline's depth test where the z memory is kept: whole
    // pixels (neither antialiased nor coverage times alpha) that compare and write depth in the
    // opaque or translucent mode, without alpha compare, which only memory's z can drop. Their
    // test (less or equal against the depth target, which it writes) only filters: the pixel stage
    // still decides by memory.
    static bool earlyDepthTest(const RenderParams& desc);
    // Which module slots a key reads on Vulkan: vertex, then pixel (`earlyDepth`: of a pipeline
    // that tests depth first).
    static uint32_t vertexSlot(const RenderParams& desc);
    static uint32_t pixelSlot(const RenderParams& desc, const facet::RenderMultisampling& multisampling,
                              bool earlyDepth = false);
    // Specialises the slot's module for the key into `out` (this thread's buffers in a build).
    static bool specialize(const SpirvModule& module, const RenderParams& desc, std::vector<uint8_t>& out);

    RenderParams desc;
    facet::RenderDevice* device = nullptr;
    std::unique_ptr<facet::RenderPipeline> pipeline;
    // The pipeline tests depth before the pixel stage: a draw it cannot take whole (a field
    // scissor drops lines of it) draws with the uber pipelines.
    bool earlyDepth = false;
};

} // namespace Prism
