// Stand-ins for the operations that need the framebuffer manager and the frame hand-over.
#include "prism/dl/draw_call.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "standins_workload.hpp"

namespace Prism {

// The RDRAM check of the framebuffers needs the manager's digests and uploads: only disarmed here.
void State::checkRDRAM() { ramCheckPending = false; }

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
