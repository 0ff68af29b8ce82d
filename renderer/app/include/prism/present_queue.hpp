// The ring of four presents between the display-list side's screen updates and the "Prism
// Present" thread, which scans the VI's image out into the window, lets the UI and the inspector
// draw over it, and presents, pacing interpolated frames to the target rate.
#pragma once

#include "prism/fb/framebuffer_manager.hpp"
#include "prism/fb/ram_conversion.hpp"
#include "prism/fb/render_target.hpp"
#include "prism/inspector.hpp"
#include "prism/render_worker.hpp"
#include "prism/support.hpp"
#include "prism/vi.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Prism {

class ApplicationWindow;
struct WorkloadQueue;
struct SharedResources;

struct PresentCounters {
    uint32_t presented = 0;
    uint32_t available = 0;
    uint32_t count = 0;
    uint8_t state = 0;
};

struct Present {
    VI vi;
    std::vector<uint8_t> rdramImage;
    std::vector<FramebufferOperation> fbOperations;
    uint32_t overrideAddress = 0;
    uint8_t useOverride = 0;
    uint8_t repeat = 0;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

struct PresentQueue {
    struct External {
        ApplicationWindow* appWindow = nullptr;
        facet::RenderDevice* device = nullptr;
        facet::RenderSwapChain* swapChain = nullptr;
        RenderWorker* presentGraphicsWorker = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 0;
    };

    // What a present showed, for tests and diagnostics.
    enum class Kind : uint32_t { NotVisible = 0, Empty = 1, Ok = 2, Scratch = 3 };

    External ext;
    Present presents[4];
    uint32_t readCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releaseCursor = 0;
    std::mutex cursorMutex;
    std::condition_variable cursorCondition;
    uint64_t presentedId = 0;
    std::mutex presentedMutex;
    std::condition_variable presentedCondition;
    std::thread thread;
    std::atomic<uint8_t> running{0};
    std::mutex presentMutex;
    std::recursive_mutex inspectorMutex;
    std::mutex operationsMutex;
    Framebuffer scratchFramebuffer;
    TexturePool scratchTexturePool;
    TexturePool operationPool;
    std::atomic<uint8_t> forceScratch{0};
    // Bit 0: present each image at once, which turns early presents off.
    std::atomic<uint32_t> presentFlags{0};
    std::vector<std::unique_ptr<facet::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<facet::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<facet::RenderCommandSemaphore>> releaseSemaphores;
    std::unique_ptr<VIBlitter> blitter;
    std::unique_ptr<Inspector> inspector;
    ProfilingTimer presentProfiler{120};
    uint64_t lastPresentTime = 0;
    VIHistory viHistory;
    uint8_t presentWaitSupported = 0;
    // Counted by the thread: images drawn, by kind, and entries skipped for newer ones.
    std::atomic<uint32_t> drawnCount[4] = {};
    std::atomic<uint32_t> skippedCount{0};

    PresentQueue();
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    void setup(const External& external);
    // See WorkloadQueue::requestStop.
    void requestStop();
    void joinThreads();
    void advanceToNextPresent();
    uint32_t lastPresentIndex() const { return writeCursor == 0 ? 3 : writeCursor - 1; }
    void repeatLastPresent();
    void waitForIdle();
    void waitForPresentId(uint64_t id);

private:
    void presentThreadLoop();
    void presentFrame(Present& entry, bool& swapChainValid);
};

} // namespace Prism
