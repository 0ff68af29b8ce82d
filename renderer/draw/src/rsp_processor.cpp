/*
 * Records the compute work that turns a workload's vertices into screen positions, texture
 * coordinates and colours, then applies a list of position modifications on top. The work is split
 * in two: setup picks the vertex range, fills the push constants and binds the buffers, and
 * process records the barriers and dispatches into the worker's command list. Both passes rely on
 * state that setup leaves in the object, so setup comes first, and process must be given the same
 * outputs. The byte counts kept in the outputs carry progress from one setup to the next, so
 * vertices already accounted for are not processed again.
 */
#include "prism/draw/rsp_processor.hpp"

#include "prism/draw/draw_buffers.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"

namespace Prism {

using namespace facet;

RSPProcessor::RSPProcessor(RenderDevice* device)
    : processDescriptorSet(std::make_unique<RSPProcessDescriptorSet>(device)),
      modifyDescriptorSet(std::make_unique<RSPModifyDescriptorSet>(device)) {}

RSPProcessor::~RSPProcessor() = default;

void RSPProcessor::setup(const Input& in) {
    const DrawBuffers& b = *in.drawBuffers;
    ProcessOutputs& o = *in.outputs;
    // Positions take 16 bytes a vertex, so the bytes written give the first new vertex. With 1600
    // bytes written and 164 vertices loaded, the start is 100 and the count 64. A total at or
    // below the start gives a count of 0 instead of wrapping the unsigned subtraction.
    processCB.vertexStart = uint32_t(o.screenPos.written / 16);
    processCB.vertexCount = b.vertexCount > processCB.vertexStart ? b.vertexCount - processCB.vertexStart : 0;
    processCB.prevFrameWeight = in.prevFrameWeight;
    processCB.curFrameWeight = in.curFrameWeight;
    // The counts advance here, before anything is dispatched: a setup not followed by process
    // leaves its range marked as written. All three move by the same number of vertices, since the
    // start is derived from the positions alone.
    o.screenPos.written += uint64_t(processCB.vertexCount) * 16;
    o.texcoords.written += uint64_t(processCB.vertexCount) * 8;
    o.colors.written += uint64_t(processCB.vertexCount) * 16;

    RSPProcessDescriptorSet& p = *processDescriptorSet;
    RenderDescriptorSet* s = p.get();
    auto formatted = [&](uint32_t index, DrawBuffers::Slot slot, size_t view = 0) {
        s->setBuffer(index, b.gpu(slot), 0, nullptr, b.view(slot, view));
    };
    formatted(p.srcPos, DrawBuffers::Pos);
    formatted(p.srcVel, DrawBuffers::Vel);
    formatted(p.srcTc, DrawBuffers::Tc);
    formatted(p.srcTcVel, DrawBuffers::TcVel);
    // Colours and normals share one buffer, read through two different views of it.
    formatted(p.srcCol, DrawBuffers::NormCol, 0);
    formatted(p.srcNorm, DrawBuffers::NormCol, 1);
    formatted(p.srcViewProjIndices, DrawBuffers::ViewProjIndices);
    formatted(p.srcWorldIndices, DrawBuffers::WorldIndices);
    formatted(p.srcFogIndices, DrawBuffers::FogIndices);
    formatted(p.srcLightIndices, DrawBuffers::LightIndices);
    formatted(p.srcLightCounts, DrawBuffers::LightCounts);
    formatted(p.srcLookAtIndices, DrawBuffers::LookAtIndices);
    auto structured = [&](uint32_t index, RenderBuffer* buffer, uint64_t size, uint32_t stride) {
        const RenderBufferStructuredView view{stride, 0};
        s->setBuffer(index, buffer, size, &view);
    };
    structured(p.rspViewportVector, b.gpu(DrawBuffers::RSPViewports), b.sizes[DrawBuffers::RSPViewports], 24);
    structured(p.rspFogVector, b.gpu(DrawBuffers::RSPFogs), b.sizes[DrawBuffers::RSPFogs], 8);
    structured(p.rspLightVector, b.gpu(DrawBuffers::RSPLights), b.sizes[DrawBuffers::RSPLights], 48);
    structured(p.rspLookAtVector, b.gpu(DrawBuffers::RSPLookAts), b.sizes[DrawBuffers::RSPLookAts], 24);
    structured(p.viewProjTransforms, b.gpu(DrawBuffers::ViewProjTransforms), b.sizes[DrawBuffers::ViewProjTransforms],
               64);
    structured(p.worldTransforms, b.gpu(DrawBuffers::WorldTransforms), b.sizes[DrawBuffers::WorldTransforms], 64);
    // The outputs are bound at full capacity, and nothing here grows them, so they must already
    // have room for the new range.
    structured(p.dstPos, o.screenPos.buffer.get(), o.screenPos.capacity, 16);
    structured(p.dstTc, o.texcoords.buffer.get(), o.texcoords.capacity, 8);
    structured(p.dstCol, o.colors.buffer.get(), o.colors.capacity, 16);

    // Unlike the vertex range, this count is not reduced by what earlier calls handled.
    modifyCB.modifyCount = b.modifyCount;
    RSPModifyDescriptorSet& m = *modifyDescriptorSet;
    m.get()->setBuffer(m.srcModifyPos, b.gpu(DrawBuffers::ModifyPos), 0, nullptr, b.view(DrawBuffers::ModifyPos));
    const RenderBufferStructuredView posView{16, 0};
    m.get()->setBuffer(m.screenPos, o.screenPos.buffer.get(), o.screenPos.capacity, &posView);
}

void RSPProcessor::process(RenderWorker* worker, const ShaderLibrary* library, ProcessOutputs& o) {
    RenderCommandList* list = worker->commandList.get();
    if (processCB.vertexCount > 0) {
        RenderBufferBarrier write[] = {{o.screenPos.buffer.get(), RenderBufferAccess::WRITE},
                                       {o.texcoords.buffer.get(), RenderBufferAccess::WRITE},
                                       {o.colors.buffer.get(), RenderBufferAccess::WRITE}};
        list->barriers(RenderBarrierStage::COMPUTE, write, 3, nullptr, 0);
        list->setPipeline(library->rspProcess.pipeline.get());
        list->setComputePipelineLayout(library->rspProcess.layout.get());
        list->setComputePushConstants(0, &processCB);
        list->setComputeDescriptorSet(processDescriptorSet->get(), 0);
        // Rounds up so that a last partial batch of 64 still gets a group: 64 vertices take one,
        // 65 take two.
        list->dispatch((processCB.vertexCount + 63) / 64, 1, 1);
        RenderBufferBarrier read[] = {{o.screenPos.buffer.get(), RenderBufferAccess::READ},
                                      {o.texcoords.buffer.get(), RenderBufferAccess::READ},
                                      {o.colors.buffer.get(), RenderBufferAccess::READ}};
        list->barriers(RenderBarrierStage::GRAPHICS, read, 3, nullptr, 0);
    }
    // Runs even when there are no new vertices. It must follow the first pass, which would
    // otherwise overwrite the modified positions, and the barrier takes the positions back from
    // graphics reads to compute writes.
    if (modifyCB.modifyCount > 0) {
        RenderBufferBarrier write{o.screenPos.buffer.get(), RenderBufferAccess::WRITE};
        list->barriers(RenderBarrierStage::COMPUTE, &write, 1, nullptr, 0);
        list->setPipeline(library->rspModify.pipeline.get());
        list->setComputePipelineLayout(library->rspModify.layout.get());
        list->setComputePushConstants(0, &modifyCB);
        list->setComputeDescriptorSet(modifyDescriptorSet->get(), 0);
        list->dispatch((modifyCB.modifyCount + 63) / 64, 1, 1);
        RenderBufferBarrier read{o.screenPos.buffer.get(), RenderBufferAccess::READ};
        list->barriers(RenderBarrierStage::GRAPHICS, &read, 1, nullptr, 0);
    }
}

} // namespace Prism
