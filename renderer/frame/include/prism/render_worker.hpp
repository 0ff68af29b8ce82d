// A named command queue with one command list and one fence: record, submit, wait.
#pragma once

#include "facet/render_interface.hpp"

#include <memory>
#include <string>

namespace Prism {

struct RenderWorker {
    facet::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<facet::RenderCommandQueue> commandQueue;
    std::unique_ptr<facet::RenderCommandList> commandList;
    std::unique_ptr<facet::RenderCommandFence> commandFence;

    RenderWorker(facet::RenderDevice* device, const std::string& name, facet::RenderCommandListType commandListType);
    ~RenderWorker();
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits the one list, signalling the fence.
    void execute();
    // Waits for the fence of the last execute.
    void wait();
};

// Begins the worker's list; at the end of the scope ends it, executes it and waits.
struct RenderWorkerScope {
    RenderWorker* worker = nullptr;

    explicit RenderWorkerScope(RenderWorker* worker);
    ~RenderWorkerScope();
    RenderWorkerScope(const RenderWorkerScope&) = delete;
    RenderWorkerScope& operator=(const RenderWorkerScope&) = delete;
};

} // namespace Prism
