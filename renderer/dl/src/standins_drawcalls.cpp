// Stand-ins for the draw-call operations until draw calls are built: they count their calls.
#include "standins_drawcalls.hpp"

#include "prism/dl/state.hpp"

namespace Prism {

void State::updateDrawAttributes() {
    drawCall->updateCount++;
    drawAttributes = 0;
}

void State::flushDrawCall() { drawCall->flushCount++; }

void State::checkRDRAM() {
    drawCall->checkRDRAMCount++;
    ramCheckPending = false;
}

} // namespace Prism
