// The RDRAM check, and the full sync that hands the frame over.
#include "prism/dl/draw_call.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/shader_cache.hpp"

namespace Prism {

// Before the next primitive after a full sync or a new list: what the CPU wrote into framebuffers
// is stored, uploaded and, where overwritten, discarded. Without a render worker (no device) there
// is nothing to upload to.
void State::checkRDRAM() {
    if (!ramCheckPending) return;
    ramCheckPending = false;
    if (deviceContext.worker == nullptr) return;
    Workload& w = workload();
    framebufferManager->checkRAM(deviceContext.worker, w.ramSnapshot, w.texturePool, rdram, rdramSize,
                                 int32_t(w.currentFramebufferPairIndex()), pendingOperations, pendingDiscards,
                                 deviceContext.shaderLibrary);
}

// Closes the frame's last call and pair, hands the workload over, then starts the next frame.
void State::fullSync() {
    flushDrawCall();
    submitFramebufferPair(5);
    if (!pendingOperations.empty() || !pendingDiscards.empty()) {
        Workload& w = workload();
        if (w.framebufferPairs.empty()) {
            w.addFramebufferPair(rdp->colorImage.address, rdp->colorImage.fmt, rdp->colorImage.siz,
                                 rdp->colorImage.width, rdp->depthImageAddress);
        }
        FramebufferPair& last = w.framebufferPairs.back();
        last.framebufferOperations.insert(last.framebufferOperations.end(), pendingOperations.begin(),
                                          pendingOperations.end());
        last.framebufferDiscards.insert(last.framebufferDiscards.end(), pendingDiscards.begin(), pendingDiscards.end());
        pendingOperations.clear();
        pendingDiscards.clear();
    }
    const bool toRAM = rendersToRAM();
    const bool developer = developerMode();
    checkTextureTiles(developer);
    completeDrawCalls();
    // The frame's draws fall back on the uber pipelines: no frame is handed over, or rendered
    // here, before they are built (once built, this returns at once).
    if (deviceContext.shaderCache != nullptr && deviceContext.shaderCache->getUberShaderSet() != nullptr) {
        deviceContext.shaderCache->getUberShaderSet()->waitForBuild();
    }
    const bool renderNow = toRAM && immediateRendering != nullptr;
    // Rendering here resolves each pair's textures once what it samples is drawn.
    if (!renderNow) resolveFrameTextures();
    if (renderNow) renderPairsNow();
    evictUnusedTextures();
    if (renderNow) {
        immediateRendering->finish(*this);
        // The digests describe RDRAM as the write-back left it, so the check before the next list
        // sees only what the CPU writes since.
        framebufferManager->updateRAMHashes(rdram, rdramSize);
        ramCheckPending = true;
    }
    // Without rendering here, the workload thread writes the images back.
    workload().renderToRAM = toRAM && !renderNow;
    if (timers[0].running()) timers[0].end();
    timers[0].addAccumulated();
    timers[1].addAccumulated();
    timers[1].clear();
    applyMaterialsAndLights();
    writeSubmissionLog();
    ++fullSyncCount;
    if (handOver) handOver(*this);
    timers[0].clear();
    timers[0].start();
    workload().reset();
    workload().sequence = ++frameNumber;
    // Tile-copy slots and the reinterpretations of the frame are handed out afresh; heights and
    // dither counts are the next frame's own (a framebuffer drawn in an earlier frame is not one
    // this frame drew, and its digest is left to the check).
    framebufferManager->advanceFrame();
    framebufferManager->resetTracking();
    drawAttributes.bits = 0x0FFFFFFF;
    resetExtendedValues();
    setExtendedOpcode(0); // the extended set is switched on again by each frame's lists
}

} // namespace Prism
