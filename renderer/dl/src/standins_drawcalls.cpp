// Stand-ins for the draw-call operations until draw calls are built: they count their calls.
#include "standins_drawcalls.hpp"

#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {

void State::updateDrawAttributes() {
    drawCall->updateCount++;
    drawAttributes = 0;
}

void State::flushDrawCall() { drawCall->flushCount++; }

// Submitting a pair makes the next primitive open a fresh one.
void State::submitFramebufferPair(uint32_t reason) {
    drawCall->submitCount++;
    drawCall->lastSubmitReason = reason;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
}

void State::checkRDRAM() {
    drawCall->checkRDRAMCount++;
    ramCheckPending = false;
}

} // namespace Prism
