// The descriptor-set classes: every range added in binding order, its index the running total.
#include "prism/descriptor_sets.hpp"

namespace Prism {

using Kind = facet::RenderDescriptorRangeType;

// The body runs before members are destroyed, so the descriptor set is released while the builder
// and description still exist.
DescriptorSetBase::~DescriptorSetBase() { descriptorSet.reset(); }

// Derived constructors call begin, then add for each range, then end, and the order must be kept.
void DescriptorSetBase::begin() { builder.begin(); }

// The builder takes the count before the binding, the reverse of this signature. Callers keep the
// returned index for later access. It should not be replaced by the binding number, since bindings
// may start at 1 or have gaps.
uint32_t DescriptorSetBase::add(facet::RenderDescriptorRangeType type, uint32_t binding, uint32_t count,
                                const facet::RenderSampler* sampler) {
    return builder.addRange(type, count, binding, sampler);
}

// Closes the builder before copying out its description, so the ranges are complete by then. With
// a null device only the description is filled in and no descriptor set is created, which lets a
// layout be described without allocating anything.
void DescriptorSetBase::end(facet::RenderDevice* device, bool lastRangeUnbounded, uint32_t unboundedSize) {
    builder.end(lastRangeUnbounded, unboundedSize);
    description = builder.descriptorSetDesc;
    if (device != nullptr) {
        descriptorSet = builder.create(device);
    }
}

// The count of 1 is spelled out only to reach the sampler parameter behind it. The pointer comes
// from get(), so the sampler set keeps ownership and must already hold its samplers.
BicubicScalingDescriptorSet::BicubicScalingDescriptorSet(facet::RenderDevice* device, const SamplerSet& nearest) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    gOutput = add(Kind::READ_WRITE_TEXTURE, 2);
    gSampler = add(Kind::SAMPLER, 3, 1, nearest.clampClamp.get());
    end(device);
}

// Bindings start at 1 here, with no range at 0. The numbers have to match those declared in the
// shader.
BoxFilterDescriptorSet::BoxFilterDescriptorSet(facet::RenderDevice* device) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    gOutput = add(Kind::READ_WRITE_TEXTURE, 2);
    end(device);
}

// The sampler takes binding 0 and the seven textures follow at 1 to 7.
ComposeDescriptorSet::ComposeDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear) {
    begin();
    gSampler = add(Kind::SAMPLER, 0, 1, linear.clampClamp.get());
    gInput = add(Kind::TEXTURE, 1);
    gDiffuse = add(Kind::TEXTURE, 2);
    gDirectLight = add(Kind::TEXTURE, 3);
    gIndirectLight = add(Kind::TEXTURE, 4);
    gReflection = add(Kind::TEXTURE, 5);
    gRefraction = add(Kind::TEXTURE, 6);
    gTransparent = add(Kind::TEXTURE, 7);
    end(device);
}

// Holds the same output count as the input set below but at binding 0 instead of 3, so an index
// from one class must not be used with the other.
FbChangesClearDescriptorSet::FbChangesClearDescriptorSet(facet::RenderDevice* device) {
    begin();
    gOutputCount = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 0);
    end(device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(facet::RenderDevice* device) {
    begin();
    gNewInput = add(Kind::FORMATTED_BUFFER, 1);
    gCurInput = add(Kind::FORMATTED_BUFFER, 2);
    gOutputCount = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 3);
    end(device);
}

// Colour, depth and boolean are written here at bindings 0 to 2. The draw set lists the same three
// as read-only textures at 1 to 3, so the numbers differ by one.
FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(facet::RenderDevice* device) {
    begin();
    gOutputChangeColor = add(Kind::READ_WRITE_TEXTURE, 0);
    gOutputChangeDepth = add(Kind::READ_WRITE_TEXTURE, 1);
    gOutputChangeBoolean = add(Kind::READ_WRITE_TEXTURE, 2);
    end(device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(facet::RenderDevice* device) {
    begin();
    gColor = add(Kind::TEXTURE, 1);
    gDepth = add(Kind::TEXTURE, 2);
    gBoolean = add(Kind::TEXTURE, 3);
    end(device);
}

FbReinterpretDescriptorSet::FbReinterpretDescriptorSet(facet::RenderDevice* device) {
    begin();
    gInputColor = add(Kind::TEXTURE, 1);
    gInputTLUT = add(Kind::TEXTURE, 2);
    gOutput = add(Kind::READ_WRITE_TEXTURE, 3);
    end(device);
}

// The output buffer is at binding 1 and the input texture of the companion set at 0, in two
// separate sets.
FbWriteOutputDescriptorSet::FbWriteOutputDescriptorSet(facet::RenderDevice* device) {
    begin();
    gOutput = add(Kind::READ_WRITE_FORMATTED_BUFFER, 1);
    end(device);
}

FbWriteInputDescriptorSet::FbWriteInputDescriptorSet(facet::RenderDevice* device) {
    begin();
    gInput = add(Kind::TEXTURE, 0);
    end(device);
}

GaussianFilterDescriptorSet::GaussianFilterDescriptorSet(facet::RenderDevice* device, const SamplerSet& nearest) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    gOutput = add(Kind::READ_WRITE_TEXTURE, 2);
    gSampler = add(Kind::SAMPLER, 3, 1, nearest.clampClamp.get());
    end(device);
}

// The histogram is only read here, so it is a plain byte address buffer. The clear set and the
// luminance histogram set declare it as read-write, at bindings 0 and 2.
HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(facet::RenderDevice* device) {
    begin();
    LuminanceHistogram = add(Kind::BYTE_ADDRESS_BUFFER, 1);
    LuminanceOutput = add(Kind::READ_WRITE_TEXTURE, 2);
    end(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(facet::RenderDevice* device) {
    begin();
    LuminanceHistogram = add(Kind::READ_WRITE_BYTE_ADDRESS_BUFFER, 0);
    end(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(facet::RenderDevice* device) {
    begin();
    LuminanceOutput = add(Kind::READ_WRITE_TEXTURE, 1);
    end(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(facet::RenderDevice* device) {
    begin();
    HDRTexture = add(Kind::TEXTURE, 1);
    LuminanceHistogram = add(Kind::READ_WRITE_BYTE_ADDRESS_BUFFER, 2);
    end(device);
}

// The only filter set here with a constant buffer at binding 0. Its sampler comes from the linear
// set and sits last, at 4.
PostProcessDescriptorSet::PostProcessDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear) {
    begin();
    RtParams = add(Kind::CONSTANT_BUFFER, 0);
    gInput = add(Kind::TEXTURE, 1);
    gFlow = add(Kind::TEXTURE, 2);
    gLumaAvg = add(Kind::TEXTURE, 3);
    gSampler = add(Kind::SAMPLER, 4, 1, linear.clampClamp.get());
    end(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(facet::RenderDevice* device) {
    begin();
    srcModifyPos = add(Kind::FORMATTED_BUFFER, 1);
    screenPos = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 2);
    end(device);
}

// The ranges fall into three runs: formatted input buffers at 1 to 12, structured inputs at 13 to
// 18 and read-write outputs at 19 to 21. Inserting a range in the middle would shift the bindings
// after it, and the shader would have to change with them.
RSPProcessDescriptorSet::RSPProcessDescriptorSet(facet::RenderDevice* device) {
    begin();
    srcPos = add(Kind::FORMATTED_BUFFER, 1);
    srcVel = add(Kind::FORMATTED_BUFFER, 2);
    srcTc = add(Kind::FORMATTED_BUFFER, 3);
    srcTcVel = add(Kind::FORMATTED_BUFFER, 4);
    srcCol = add(Kind::FORMATTED_BUFFER, 5);
    srcNorm = add(Kind::FORMATTED_BUFFER, 6);
    srcViewProjIndices = add(Kind::FORMATTED_BUFFER, 7);
    srcWorldIndices = add(Kind::FORMATTED_BUFFER, 8);
    srcFogIndices = add(Kind::FORMATTED_BUFFER, 9);
    srcLightIndices = add(Kind::FORMATTED_BUFFER, 10);
    srcLightCounts = add(Kind::FORMATTED_BUFFER, 11);
    srcLookAtIndices = add(Kind::FORMATTED_BUFFER, 12);
    rspViewportVector = add(Kind::STRUCTURED_BUFFER, 13);
    rspFogVector = add(Kind::STRUCTURED_BUFFER, 14);
    rspLightVector = add(Kind::STRUCTURED_BUFFER, 15);
    rspLookAtVector = add(Kind::STRUCTURED_BUFFER, 16);
    viewProjTransforms = add(Kind::STRUCTURED_BUFFER, 17);
    worldTransforms = add(Kind::STRUCTURED_BUFFER, 18);
    dstPos = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 19);
    dstTc = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 20);
    dstCol = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 21);
    end(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(facet::RenderDevice* device) {
    begin();
    srcWorldPos = add(Kind::STRUCTURED_BUFFER, 1);
    srcCol = add(Kind::STRUCTURED_BUFFER, 2);
    srcFaceIndices = add(Kind::STRUCTURED_BUFFER, 3);
    dstWorldNorm = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 4);
    end(device);
}

// Screen positions are read-only here, while the modify set declares them read-write at binding 2.
// Face indices appear twice, as a source at 2 and a separate destination at 3.
RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(facet::RenderDevice* device) {
    begin();
    screenPos = add(Kind::STRUCTURED_BUFFER, 1);
    srcFaceIndices = add(Kind::STRUCTURED_BUFFER, 2);
    dstFaceIndices = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 3);
    end(device);
}

// Positions, velocities and normals are read from formatted buffers, and their results go to
// separate structured buffers at 8 to 10.
RSPWorldDescriptorSet::RSPWorldDescriptorSet(facet::RenderDevice* device) {
    begin();
    srcPos = add(Kind::FORMATTED_BUFFER, 1);
    srcVel = add(Kind::FORMATTED_BUFFER, 2);
    srcNorm = add(Kind::FORMATTED_BUFFER, 3);
    srcIndices = add(Kind::FORMATTED_BUFFER, 4);
    worldMats = add(Kind::STRUCTURED_BUFFER, 5);
    invTWorldMats = add(Kind::STRUCTURED_BUFFER, 6);
    prevWorldMats = add(Kind::STRUCTURED_BUFFER, 7);
    dstPos = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 8);
    dstNorm = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 9);
    dstVel = add(Kind::READ_WRITE_STRUCTURED_BUFFER, 10);
    end(device);
}

TargetCopyDescriptorSet::TargetCopyDescriptorSet(facet::RenderDevice* device) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    end(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(facet::RenderDevice* device) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    end(device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(facet::RenderDevice* device) {
    begin();
    TMEM = add(Kind::TEXTURE, 1);
    RGBA32 = add(Kind::READ_WRITE_TEXTURE, 2);
    end(device);
}

// Colour and background depth are sampled textures, while bindings 3 to 5 are input attachments,
// which a shader reads only at the current pixel.
FramebufferDescriptorSet::FramebufferDescriptorSet(facet::RenderDevice* device) {
    begin();
    FbParams = add(Kind::CONSTANT_BUFFER, 0);
    gColor = add(Kind::TEXTURE, 1);
    gBackgroundDepth = add(Kind::TEXTURE, 2);
    gTarget = add(Kind::INPUT_ATTACHMENT, 3);
    gTargetDepth = add(Kind::INPUT_ATTACHMENT, 4);
    gDepthMemory = add(Kind::INPUT_ATTACHMENT, 5);
    end(device);
}

// The sampler is chosen by the caller instead of being taken from a sampler set, so filtering and
// addressing can differ between instances.
VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(facet::RenderDevice* device,
                                                         const facet::RenderSampler* sampler) {
    begin();
    gInput = add(Kind::TEXTURE, 1);
    gSampler = add(Kind::SAMPLER, 2, 1, sampler);
    end(device);
}

// The texture range must remain the last one added, because end is told that the last range is
// unbounded. TextureCount is the declared count, and unboundedSize is passed on separately when
// the range is closed.
TextureArrayDescriptorSet::TextureArrayDescriptorSet(facet::RenderDevice* device, uint32_t unboundedSize) {
    begin();
    gTextures = add(Kind::TEXTURE, 0, TextureCount);
    end(device, true, unboundedSize);
}

// The bindings are fixed blocks: 1 to 6 parameters, 7 to 15 linear samplers, 16 to 24 nearest
// samplers, 25 and 26 single ranges, then buffers from 27, formatted buffers from 41, images from
// 45 and one texture at 67. The array counts must fit these gaps, so at most 14 byte address
// buffers and 4 formatted ones.
RaytracingDescriptorSet::RaytracingDescriptorSet(facet::RenderDevice* device, const SamplerSet& linear,
                                                 const SamplerSet& nearest, bool raytracingSupported) {
    // The second address mode varies fastest, so a slot is 3 * first + second with wrap 0, mirror
    // 1 and clamp 2. mirrorClamp is slot 5, which lands at binding 12 here and at 21 in the
    // nearest table. Both tables must use the same order.
    const facet::RenderSampler* linearOrder[SamplerCount] = {
        linear.wrapWrap.get(),   linear.wrapMirror.get(),   linear.wrapClamp.get(),
        linear.mirrorWrap.get(), linear.mirrorMirror.get(), linear.mirrorClamp.get(),
        linear.clampWrap.get(),  linear.clampMirror.get(),  linear.clampClamp.get()};
    const facet::RenderSampler* nearestOrder[SamplerCount] = {
        nearest.wrapWrap.get(),   nearest.wrapMirror.get(),   nearest.wrapClamp.get(),
        nearest.mirrorWrap.get(), nearest.mirrorMirror.get(), nearest.mirrorClamp.get(),
        nearest.clampWrap.get(),  nearest.clampMirror.get(),  nearest.clampClamp.get()};
    begin();
    FrParams = add(Kind::CONSTANT_BUFFER, 1);
    instanceRDPParams = add(Kind::STRUCTURED_BUFFER, 2);
    RDPTiles = add(Kind::STRUCTURED_BUFFER, 3);
    GPUTiles = add(Kind::STRUCTURED_BUFFER, 4);
    instanceRenderIndices = add(Kind::STRUCTURED_BUFFER, 5);
    DynamicRenderParams = add(Kind::STRUCTURED_BUFFER, 6);
    for (uint32_t i = 0; i < SamplerCount; i++) {
        linearSamplers[i] = add(Kind::SAMPLER, 7 + i, 1, linearOrder[i]);
    }
    for (uint32_t i = 0; i < SamplerCount; i++) {
        nearestSamplers[i] = add(Kind::SAMPLER, 16 + i, 1, nearestOrder[i]);
    }
    RtParams = add(Kind::CONSTANT_BUFFER, 25);
    // Without raytracing the range is left out and its field is not assigned here. Later bindings
    // keep their numbers, but the indices that add returns for them can differ, so always use the
    // stored fields.
    if (raytracingSupported) {
        gAccelerationStructure = add(Kind::ACCELERATION_STRUCTURE, 26);
    }
    for (uint32_t i = 0; i < ByteAddressBufferCount; i++) {
        byteAddressBuffers[i] = add(Kind::BYTE_ADDRESS_BUFFER, 27 + i);
    }
    // Named copies of the first four indices, bindings 27 to 30. They add no ranges and must be
    // set after the loop has filled the array.
    rawTriangles = byteAddressBuffers[0];
    vertexScreenPositions = byteAddressBuffers[1];
    vertexTexcoords = byteAddressBuffers[2];
    vertexColors = byteAddressBuffers[3];
    for (uint32_t i = 0; i < FormattedBufferCount; i++) {
        formattedBuffers[i] = add(Kind::READ_WRITE_FORMATTED_BUFFER, 41 + i);
    }
    // This loop has to cover bindings 45 to 66, which makes 22 images: the highest slot named
    // below is 66 - 45 = 21, and 67 is already taken by the texture.
    for (uint32_t i = 0; i < ImageCount; i++) {
        images[i] = add(Kind::READ_WRITE_TEXTURE, 45 + i);
    }
    // Each subscript is written as binding minus 45, so the first number is the shader's binding:
    // 46 - 45 is slot 1. Bindings 45, 59 and 61 to 64 get no name and are reached through images
    // alone.
    gShadingPosition = images[46 - 45];
    gShadingNormal = images[47 - 45];
    gShadingSpecular = images[48 - 45];
    gDiffuse = images[49 - 45];
    gInstanceId = images[50 - 45];
    gDirectLightAccum = images[51 - 45];
    gIndirectLightAccum = images[52 - 45];
    gReflection = images[53 - 45];
    gRefraction = images[54 - 45];
    gTransparent = images[55 - 45];
    gFlow = images[56 - 45];
    gReactiveMask = images[57 - 45];
    gLockMask = images[58 - 45];
    gDepth = images[60 - 45];
    gFilteredDirectLight = images[65 - 45];
    gFilteredIndirectLight = images[66 - 45];
    gTexture = add(Kind::TEXTURE, 67);
    end(device);
}

} // namespace Prism
