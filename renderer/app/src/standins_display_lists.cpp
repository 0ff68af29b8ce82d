// Stand-ins of the display-list side until it is built: no display list is interpreted, but the
// interrupts the game waits for are raised as the real State raises them.
#include "standins.hpp"

namespace Prism {

double Interpreter::processDisplayLists(uint32_t, const uint8_t*) {
    if (state != nullptr) {
        state->displayListTimer.start();
        return state->displayListTimer.end();
    }
    return 0.0;
}

double Interpreter::processRDPLists(uint32_t, const uint8_t*, const uint8_t*) { return 0.0; }

State::State(uint8_t* rdram_, uint32_t* miInterrupt_, void (*checkInterrupts_)())
    : rdram(rdram_), miInterrupt(miInterrupt_), checkInterrupts(checkInterrupts_) {}

void State::setupDevice(const External& external) { ext = external; }

void State::raiseDPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= 0x20;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::raiseSPInterrupt() {
    if (miInterrupt != nullptr) {
        *miInterrupt |= 0x01;
    }
    if (checkInterrupts != nullptr) {
        checkInterrupts();
    }
}

void State::updateScreen(const VI&, bool) {}

} // namespace Prism
