// The RDRAM check, and a stand-in for the full sync's hand-over of the frame.
#include "prism/dl/draw_call.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "standins_workload.hpp"

namespace Prism {

// Before the next primitive after a full sync or a new list: what the CPU wrote into framebuffers
// is stored, uploaded and, where overwritten, discarded. Without a render worker (no device) there
// is nothing to upload to.
void State::checkRDRAM() {
    if (!ramCheckPending) return;
    ramCheckPending = false;
    if (deviceContext.worker == nullptr) return;
    Workload& w = workload();
    framebufferManager->checkRAM(deviceContext.worker, w.ramSnapshot, framebufferManager->texturePool, rdram, rdramSize,
                                 int32_t(w.currentFramebufferPairIndex()), pendingOperations, pendingDiscards,
                                 deviceContext.shaderLibrary);
}

// Closes the frame's last call and pair, then starts the next frame on the same workload.
void State::fullSync() {
    flushDrawCall();
    submitFramebufferPair(5);
    ++fullSyncCount;
    workload().reset();
    drawAttributes.bits = 0x0FFFFFFF;
    resetExtendedValues();
    setExtendedOpcode(0); // the extended set is switched on again by each frame's lists
}

} // namespace Prism
