// Descriptor-set classes: each yields the layout description of one set of a fixed or raster
// pipeline and, given a device, creates a matching set and keeps the descriptor index of every
// binding by the name the shaders give it. Layout and set come from the same class, so a set
// always fits the pipelines it is bound to.
#pragma once

#include <cstdint>
#include <memory>

#include "facet/render_interface.hpp"

namespace Prism {

// Ten samplers, one per pair of U and V address modes (first word U, second V).
struct SamplerSet {
    std::unique_ptr<facet::RenderSampler> wrapWrap;
    std::unique_ptr<facet::RenderSampler> wrapMirror;
    std::unique_ptr<facet::RenderSampler> wrapClamp;
    std::unique_ptr<facet::RenderSampler> mirrorWrap;
    std::unique_ptr<facet::RenderSampler> mirrorMirror;
    std::unique_ptr<facet::RenderSampler> mirrorClamp;
    std::unique_ptr<facet::RenderSampler> clampWrap;
    std::unique_ptr<facet::RenderSampler> clampMirror;
    std::unique_ptr<facet::RenderSampler> clampClamp;
    std::unique_ptr<facet::RenderSampler> borderBorder;
};

class DescriptorSetBase {
public:
    DescriptorSetBase() = default;
    DescriptorSetBase(const DescriptorSetBase&) = delete;
    DescriptorSetBase& operator=(const DescriptorSetBase&) = delete;
    virtual ~DescriptorSetBase();

    facet::RenderDescriptorSet* get() const { return descriptorSet.get(); }

    facet::RenderDescriptorSetBuilder builder;
    facet::RenderDescriptorSetDesc description;
    std::unique_ptr<facet::RenderDescriptorSet> descriptorSet;

protected:
    void begin();
    uint32_t add(facet::RenderDescriptorRangeType type, uint32_t binding, uint32_t count = 1,
                 const facet::RenderSampler* sampler = nullptr);
    // Finishes the description and, with a device, creates the set.
    void end(facet::RenderDevice* device, bool lastRangeUnbounded = false, uint32_t unboundedSize = 0);
};

class BicubicScalingDescriptorSet : public DescriptorSetBase {
public:
    BicubicScalingDescriptorSet(facet::RenderDevice* device, const SamplerSet& nearest);
    uint32_t gInput = 0;   // binding 1
    uint32_t gOutput = 0;  // binding 2
    uint32_t gSampler = 0; // binding 3
};

class BoxFilterDescriptorSet : public DescriptorSetBase {
public:
    explicit BoxFilterDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gInput = 0;  // binding 1
    uint32_t gOutput = 0; // binding 2
};

class ComposeDescriptorSet : public DescriptorSetBase {
public:
    ComposeDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear);
    uint32_t gSampler = 0;       // binding 0
    uint32_t gInput = 0;         // binding 1
    uint32_t gDiffuse = 0;       // binding 2
    uint32_t gDirectLight = 0;   // binding 3
    uint32_t gIndirectLight = 0; // binding 4
    uint32_t gReflection = 0;    // binding 5
    uint32_t gRefraction = 0;    // binding 6
    uint32_t gTransparent = 0;   // binding 7
};

class FbChangesClearDescriptorSet : public DescriptorSetBase {
public:
    explicit FbChangesClearDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gOutputCount = 0; // binding 0
};

class FbChangesInputDescriptorSet : public DescriptorSetBase {
public:
    explicit FbChangesInputDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gNewInput = 0;    // binding 1
    uint32_t gCurInput = 0;    // binding 2
    uint32_t gOutputCount = 0; // binding 3
};

class FbChangesOutputDescriptorSet : public DescriptorSetBase {
public:
    explicit FbChangesOutputDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gOutputChangeColor = 0;   // binding 0
    uint32_t gOutputChangeDepth = 0;   // binding 1
    uint32_t gOutputChangeBoolean = 0; // binding 2
};

class FbChangesDrawDescriptorSet : public DescriptorSetBase {
public:
    explicit FbChangesDrawDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gColor = 0;   // binding 1
    uint32_t gDepth = 0;   // binding 2
    uint32_t gBoolean = 0; // binding 3
};

class FbReinterpretDescriptorSet : public DescriptorSetBase {
public:
    explicit FbReinterpretDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gInputColor = 0; // binding 1
    uint32_t gInputTLUT = 0;  // binding 2
    uint32_t gOutput = 0;     // binding 3
};

class FbWriteOutputDescriptorSet : public DescriptorSetBase {
public:
    explicit FbWriteOutputDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gOutput = 0; // binding 1
};

class FbWriteInputDescriptorSet : public DescriptorSetBase {
public:
    explicit FbWriteInputDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gInput = 0; // binding 0
};

class GaussianFilterDescriptorSet : public DescriptorSetBase {
public:
    GaussianFilterDescriptorSet(facet::RenderDevice* device, const SamplerSet& nearest);
    uint32_t gInput = 0;   // binding 1
    uint32_t gOutput = 0;  // binding 2
    uint32_t gSampler = 0; // binding 3
};

class HistogramAverageDescriptorSet : public DescriptorSetBase {
public:
    explicit HistogramAverageDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t LuminanceHistogram = 0; // binding 1
    uint32_t LuminanceOutput = 0;    // binding 2
};

class HistogramClearDescriptorSet : public DescriptorSetBase {
public:
    explicit HistogramClearDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t LuminanceHistogram = 0; // binding 0
};

class HistogramSetDescriptorSet : public DescriptorSetBase {
public:
    explicit HistogramSetDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t LuminanceOutput = 0; // binding 1
};

class LuminanceHistogramDescriptorSet : public DescriptorSetBase {
public:
    explicit LuminanceHistogramDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t HDRTexture = 0;         // binding 1
    uint32_t LuminanceHistogram = 0; // binding 2
};

class PostProcessDescriptorSet : public DescriptorSetBase {
public:
    PostProcessDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear);
    uint32_t RtParams = 0; // binding 0
    uint32_t gInput = 0;   // binding 1
    uint32_t gFlow = 0;    // binding 2
    uint32_t gLumaAvg = 0; // binding 3
    uint32_t gSampler = 0; // binding 4
};

class RSPModifyDescriptorSet : public DescriptorSetBase {
public:
    explicit RSPModifyDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t srcModifyPos = 0; // binding 1
    uint32_t screenPos = 0;    // binding 2
};

class RSPProcessDescriptorSet : public DescriptorSetBase {
public:
    explicit RSPProcessDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t srcPos = 0;             // binding 1
    uint32_t srcVel = 0;             // binding 2
    uint32_t srcTc = 0;              // binding 3
    uint32_t srcTcVel = 0;           // binding 4
    uint32_t srcCol = 0;             // binding 5
    uint32_t srcNorm = 0;            // binding 6
    uint32_t srcViewProjIndices = 0; // binding 7
    uint32_t srcWorldIndices = 0;    // binding 8
    uint32_t srcFogIndices = 0;      // binding 9
    uint32_t srcLightIndices = 0;    // binding 10
    uint32_t srcLightCounts = 0;     // binding 11
    uint32_t srcLookAtIndices = 0;   // binding 12
    uint32_t rspViewportVector = 0;  // binding 13
    uint32_t rspFogVector = 0;       // binding 14
    uint32_t rspLightVector = 0;     // binding 15
    uint32_t rspLookAtVector = 0;    // binding 16
    uint32_t viewProjTransforms = 0; // binding 17
    uint32_t worldTransforms = 0;    // binding 18
    uint32_t dstPos = 0;             // binding 19
    uint32_t dstTc = 0;              // binding 20
    uint32_t dstCol = 0;             // binding 21
};

class RSPSmoothNormalDescriptorSet : public DescriptorSetBase {
public:
    explicit RSPSmoothNormalDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t srcWorldPos = 0;    // binding 1
    uint32_t srcCol = 0;         // binding 2
    uint32_t srcFaceIndices = 0; // binding 3
    uint32_t dstWorldNorm = 0;   // binding 4
};

class RSPVertexTestZDescriptorSet : public DescriptorSetBase {
public:
    explicit RSPVertexTestZDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t screenPos = 0;      // binding 1
    uint32_t srcFaceIndices = 0; // binding 2
    uint32_t dstFaceIndices = 0; // binding 3
};

class RSPWorldDescriptorSet : public DescriptorSetBase {
public:
    explicit RSPWorldDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t srcPos = 0;        // binding 1
    uint32_t srcVel = 0;        // binding 2
    uint32_t srcNorm = 0;       // binding 3
    uint32_t srcIndices = 0;    // binding 4
    uint32_t worldMats = 0;     // binding 5
    uint32_t invTWorldMats = 0; // binding 6
    uint32_t prevWorldMats = 0; // binding 7
    uint32_t dstPos = 0;        // binding 8
    uint32_t dstNorm = 0;       // binding 9
    uint32_t dstVel = 0;        // binding 10
};

class TargetCopyDescriptorSet : public DescriptorSetBase {
public:
    explicit TargetCopyDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gInput = 0; // binding 1
};

class TextureCopyDescriptorSet : public DescriptorSetBase {
public:
    explicit TextureCopyDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t gInput = 0; // binding 1
};

// The texture cache's set for decoding TMEM into RGBA32. The cache owns the sets; the class sits
// with the others because the library builds the textureDecode layout from its description and
// may not reach up into the cache's library.
class TextureDecodeDescriptorSet : public DescriptorSetBase {
public:
    explicit TextureDecodeDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t TMEM = 0;   // binding 1
    uint32_t RGBA32 = 0; // binding 2
};

class FramebufferDescriptorSet : public DescriptorSetBase {
public:
    explicit FramebufferDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t FbParams = 0;         // binding 0
    uint32_t gColor = 0;           // binding 1
    uint32_t gBackgroundDepth = 0; // binding 2
    // The colour target where the raster pixel stage draws, for blends that read memory.
    uint32_t gTarget = 0; // binding 3
    // Its depth target (where the passes keep the z memory apart, the raster shaders read that).
    uint32_t gTargetDepth = 0; // binding 4
    // The z memory beside the colour target (the pass's second colour attachment), where the
    // device orders depth reads: every compare in the pass reads it.
    uint32_t gDepthMemory = 0; // binding 5
};

// The VI scan-out set: its sampler is the one the pipeline filters with.
class VideoInterfaceDescriptorSet : public DescriptorSetBase {
public:
    VideoInterfaceDescriptorSet(facet::RenderDevice* device, const facet::RenderSampler* sampler);
    uint32_t gInput = 0;   // binding 1
    uint32_t gSampler = 0; // binding 2
};

// Bindless textures of the raster shaders (set 1 `gTextures`, set 2 `gTMEM`).
class TextureArrayDescriptorSet : public DescriptorSetBase {
public:
    static constexpr uint32_t TextureCount = 8192;
    TextureArrayDescriptorSet(facet::RenderDevice* device, uint32_t unboundedSize);
    uint32_t gTextures = 0; // binding 0
};

// Set 0 of the raster layout. Binding 26 (the acceleration structure) exists only on devices
// with ray tracing, so every index after it is one lower without.
class RaytracingDescriptorSet : public DescriptorSetBase {
public:
    RaytracingDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear, const SamplerSet& nearest,
                            bool raytracingSupported);
    static constexpr uint32_t SamplerCount = 9;
    static constexpr uint32_t ByteAddressBufferCount = 14;
    static constexpr uint32_t FormattedBufferCount = 4;
    static constexpr uint32_t ImageCount = 22;

    uint32_t FrParams = 0;                                    // binding 1
    uint32_t instanceRDPParams = 0;                           // 2
    uint32_t RDPTiles = 0;                                    // 3
    uint32_t GPUTiles = 0;                                    // 4
    uint32_t instanceRenderIndices = 0;                       // 5
    uint32_t DynamicRenderParams = 0;                         // 6
    uint32_t linearSamplers[SamplerCount] = {};               // 7..15: wrapWrap .. clampClamp
    uint32_t nearestSamplers[SamplerCount] = {};              // 16..24
    uint32_t RtParams = 0;                                    // 25
    uint32_t gAccelerationStructure = 0;                      // 26, only with ray tracing
    uint32_t byteAddressBuffers[ByteAddressBufferCount] = {}; // 27..40
    uint32_t rawTriangles = 0;                                // 27: the raster draws' raw RDP triangles
    // 28-30: the vertex pass's screen positions, texture coordinates and colours.
    uint32_t vertexScreenPositions = 0, vertexTexcoords = 0, vertexColors = 0;
    uint32_t formattedBuffers[FormattedBufferCount] = {}; // 41..44
    uint32_t images[ImageCount] = {};                     // 45..66, by binding - 45
    uint32_t gShadingPosition = 0;                        // 46
    uint32_t gShadingNormal = 0;                          // 47
    uint32_t gShadingSpecular = 0;                        // 48
    uint32_t gDiffuse = 0;                                // 49
    uint32_t gInstanceId = 0;                             // 50
    uint32_t gDirectLightAccum = 0;                       // 51
    uint32_t gIndirectLightAccum = 0;                     // 52
    uint32_t gReflection = 0;                             // 53
    uint32_t gRefraction = 0;                             // 54
    uint32_t gTransparent = 0;                            // 55
    uint32_t gFlow = 0;                                   // 56
    uint32_t gReactiveMask = 0;                           // 57
    uint32_t gLockMask = 0;                               // 58
    uint32_t gDepth = 0;                                  // 60
    uint32_t gFilteredDirectLight = 0;                    // 65
    uint32_t gFilteredIndirectLight = 0;                  // 66
    uint32_t gTexture = 0;                                // 67
};

} // namespace Prism
