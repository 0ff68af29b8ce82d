// The world pass: every vertex of a workload to world space for the output frame being rendered,
// with its world normal and the world-space velocity against the previous output frame.
#include "prism/frame_matching.hpp"

#include "prism/dl/workload.hpp"
#include "prism/draw/draw_buffers.hpp"
#include "prism/render_worker.hpp"
#include "prism/shader_library.hpp"

#include <algorithm>

namespace Prism {

using namespace facet;

// Grows the three outputs together to hold vertexCount elements of 16 bytes each. A buffer that is
// already large enough is kept, so capacity never shrinks here. A buffer that is too small is
// replaced, and its contents are not copied across.
void WorldOutputs::prepare(RenderDevice* device, uint64_t vertexCount) {
    // The floor of 256 bytes keeps an empty workload from asking for a zero-sized buffer: 0 and 16
    // vertices both give 256 bytes, 17 give 272.
    const uint64_t bytes = std::max<uint64_t>(vertexCount * 16, 256);
    for (Output* o : {&positions, &normals, &velocities}) {
        if (o->buffer == nullptr || o->capacity < bytes) {
            const uint64_t size = BufferUploader::allocationSizeFor(bytes);
            RenderBufferDesc desc;
            desc.size = size;
            desc.heapType = RenderHeapType::DEFAULT;
            desc.flags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
            o->buffer = device->createBuffer(desc);
            // A failed creation leaves capacity at 0, so the next prepare() tries again. For
            // positions it also makes setup() find no room and set a vertex count of 0, which
            // recordCommandList() skips.
            o->capacity = o->buffer != nullptr ? size : 0;
        }
    }
}

void Workload::updateOutputBuffers(RenderWorker* worker, ProcessOutputs& process, WorldOutputs& world) const {
    const uint64_t vertices = drawData.vertexCount();
    // The index count passed on is at least 1, even for a workload without vertex tests.
    process.grow(worker->device, vertices, std::max<uint64_t>(1, vertexTestIndexCount));
    world.prepare(worker->device, vertices);
}

void Workload::resetWorldOutputs(WorldOutputs& world) { world.reset(); }

RSPWorldProcessor::RSPWorldProcessor(RenderDevice* device)
    : descriptorSet(std::make_unique<RSPWorldDescriptorSet>(device)) {}

RSPWorldProcessor::~RSPWorldProcessor() = default;

void RSPWorldProcessor::setup(const ProcessParams& p) {
    WorldOutputs& o = *p.outputs;
    // The pass appends: it resumes at the first vertex not yet written. p.vertexCount is the
    // running total, not an increment. With 1600 bytes written and a total of 250, vertexStart is
    // 100 and vertexCount is 150.
    cb.vertexStart = uint32_t(o.positions.written / 16);
    cb.vertexCount = p.vertexCount > cb.vertexStart ? p.vertexCount - cb.vertexStart : 0;
    // Never past what the outputs hold.
    const uint64_t room = o.positions.capacity / 16;
    // Continuing that example, outputs with room for 200 vertices cut the count from 150 to 100.
    if (uint64_t(cb.vertexStart) + cb.vertexCount > room) {
        cb.vertexCount = room > cb.vertexStart ? uint32_t(room - cb.vertexStart) : 0;
    }
    cb.prevFrameWeight = p.previousWeight;
    cb.curFrameWeight = p.currentWeight;
    // The written sizes advance here, before any dispatch is recorded, so each setup() needs its
    // recordCommandList() before the next setup() overwrites cb. All three move by the same amount
    // because vertexStart is taken from positions alone.
    for (WorldOutputs::Output* out : {&o.positions, &o.normals, &o.velocities}) {
        out->written += uint64_t(cb.vertexCount) * 16;
    }

    const DrawBuffers& b = *p.drawBuffers;
    RSPWorldDescriptorSet& s = *descriptorSet;
    RenderDescriptorSet* set = s.get();
    set->setBuffer(s.srcPos, b.gpu(DrawBuffers::Pos), 0, nullptr, b.view(DrawBuffers::Pos));
    set->setBuffer(s.srcVel, b.gpu(DrawBuffers::Vel), 0, nullptr, b.view(DrawBuffers::Vel));
    set->setBuffer(s.srcNorm, b.gpu(DrawBuffers::NormCol), 0, nullptr, b.view(DrawBuffers::NormCol, 1));
    set->setBuffer(s.srcIndices, b.gpu(DrawBuffers::WorldIndices), 0, nullptr, b.view(DrawBuffers::WorldIndices));
    const RenderBufferStructuredView matrices{64, 0};
    set->setBuffer(s.worldMats, b.gpu(DrawBuffers::WorldTransforms), 0, &matrices);
    set->setBuffer(s.invTWorldMats, p.matrices->inverseWorld.gpuBuffer.get(), 0, &matrices);
    set->setBuffer(s.prevWorldMats, p.matrices->previousWorld.gpuBuffer.get(), 0, &matrices);
    const RenderBufferStructuredView vectors{16, 0};
    set->setBuffer(s.dstPos, o.positions.buffer.get(), 0, &vectors);
    set->setBuffer(s.dstNorm, o.normals.buffer.get(), 0, &vectors);
    set->setBuffer(s.dstVel, o.velocities.buffer.get(), 0, &vectors);
}

void RSPWorldProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* library, const WorldOutputs& o) {
    // With no vertices there is nothing to dispatch, and the output buffers may be null, so the
    // barriers must be skipped too.
    if (cb.vertexCount == 0) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    RenderBufferBarrier write[] = {{o.positions.buffer.get(), RenderBufferAccess::WRITE},
                                   {o.normals.buffer.get(), RenderBufferAccess::WRITE},
                                   {o.velocities.buffer.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COMPUTE, write, 3, nullptr, 0);
    list->setPipeline(library->rspWorld.pipeline.get());
    list->setComputePipelineLayout(library->rspWorld.layout.get());
    list->setComputePushConstants(0, &cb);
    list->setComputeDescriptorSet(descriptorSet->get(), 0);
    // One group per 64 vertices, rounded up: 150 vertices give 3 groups. The last group may be
    // partly filled, and the exact count travels in the push constants.
    list->dispatch((cb.vertexCount + 63) / 64, 1, 1);
    RenderBufferBarrier read[] = {{o.positions.buffer.get(), RenderBufferAccess::READ},
                                  {o.normals.buffer.get(), RenderBufferAccess::READ},
                                  {o.velocities.buffer.get(), RenderBufferAccess::READ}};
    // Moves the outputs from write to read access so that later compute work sees the finished
    // results.
    list->barriers(RenderBarrierStage::COMPUTE, read, 3, nullptr, 0);
}

} // namespace Prism
