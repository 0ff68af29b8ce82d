/*
 * Builds the queue and fence from the device and the list from the queue; RenderWorkerScope opens
 * the list and, on leaving, closes, submits and waits for it, so the list can be begun again once
 * the scope has ended.
 */
#include "prism/render_worker.hpp"

namespace Prism {

RenderWorker::RenderWorker(facet::RenderDevice* device_, const std::string& name_,
                           facet::RenderCommandListType commandListType)
    : device(device_), name(name_) {
    commandQueue = device->createCommandQueue(commandListType);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    // The list came from the queue, so it is released before it.
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
    name.clear();
}

void RenderWorker::execute() {
    const facet::RenderCommandList* list = commandList.get();
    commandQueue->executeCommandLists(&list, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

RenderWorkerScope::RenderWorkerScope(RenderWorker* worker_) : worker(worker_) { worker->commandList->begin(); }

// noexcept: an exception escaping here ends the process.
RenderWorkerScope::~RenderWorkerScope() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

} // namespace Prism
