// Flow-control commands: calls, jumps, ends, RDP half words, microcode loads, depth branches and
// the control form of the no-operation command.
#include <cstdio>
#include <cstring>

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism::GBIFlow {
namespace {

// Corrupt lists could print a line per command: the first few and then every 1000th.
bool sampled(uint32_t& counter) {
    // The count is taken before the increment, so reports 0 to 15 print, then 1000, 2000 and so
    // on.
    const uint32_t n = counter++;
    return n < 16 || n % 1000 == 0;
}

// Continues the walk at a translated address, or reports and leaves the cursor when the target
// is not a command inside RDRAM.
bool jumpTo(State& state, const GBICommand*& dl, uint32_t target, const char* what) {
    // The whole command has to fit, so a target in the last few bytes of RDRAM is refused, as is
    // one off a word boundary such as 0x1002.
    if (!state.rdramRange(target, sizeof(GBICommand)) || (target & 3) != 0) {
        static uint32_t skipped = 0;
        if (sampled(skipped)) {
            std::fprintf(stderr, "[hsk][dl] %s target 0x%08X outside RDRAM at 0x%08X; skipped\n", what, target,
                         state.rdramOffset(dl));
        }
        return false;
    }
    dl = state.cursorBefore(target);
    return true;
}

// The target is checked before anything is pushed, so a refused call leaves no return entry
// behind. In that case jumpTo runs only to print the report.
bool call(State& state, const GBICommand*& dl, uint32_t target, const char* what) {
    if (!state.rdramRange(target, sizeof(GBICommand)) || (target & 3) != 0) return jumpTo(state, dl, target, what);
    if (!state.pushDisplayList(dl)) {
        std::fprintf(stderr, "[hsk][dl] %s nested deeper than %zu lists at 0x%08X; list ended\n", what,
                     State::kDisplayListStackLimit, state.rdramOffset(dl));
        // Dropping the saved positions as well as the cursor ends the whole walk, as no outer list
        // is left to return to.
        state.displayListStack.clear();
        dl = nullptr;
        return false;
    }
    return jumpTo(state, dl, target, what);
}

} // namespace

void noOp(State&, const GBICommand*&) {}

void noOpControl(State& state, const GBICommand*& dl) {
    if ((dl->w0 & 0xFFFFFF) != kExtendedControlMagic) return;
    // The top four bits pick the mode and the other 28 are its argument: 0x30001000 is mode 3 with
    // argument 0x1000.
    const uint32_t mode = dl->w1 >> 28;
    const uint32_t argument = dl->w1 & 0x0FFFFFFF;
    switch (mode) {
    case 0: {
        const uint32_t address = state.rsp->fromSegmentedMasked(argument);
        // A null span means the address has no four writable bytes, and the write is skipped.
        if (uint8_t* p = state.rdramSpan(address, 4)) {
            const uint32_t one = 1;
            std::memcpy(p, &one, 4);
        }
        break;
    }
    case 1: state.setExtendedOpcode(argument & 0xFF); break;
    case 2: state.setExtendedOpcode(0); break;
    case 3: call(state, dl, state.rsp->fromSegmentedMasked(argument), "extended call"); break;
    case 4: jumpTo(state, dl, state.rsp->fromSegmentedMasked(argument), "extended branch"); break;
    default: break;
    }
}

void displayList(State& state, const GBICommand*& dl) {
    const uint32_t target = state.rsp->fromSegmentedMasked(dl->w1);
    // With bit 16 clear the position is pushed and the target returns here. With it set nothing is
    // pushed, so the end of the target returns to whichever list made the last call.
    if (((dl->w0 >> 16) & 1) == 0)
        call(state, dl, target, "G_DL");
    else
        jumpTo(state, dl, target, "G_DL");
}

void endDisplayList(State& state, const GBICommand*& dl) { dl = state.popDisplayList(); }

// The word has to be stored before loadUCode or branchZ runs, since both read it from the state.
void rdpHalf1(State& state, const GBICommand*& dl) { state.rdpHalf1 = dl->w1; }

void rdpHalf2(State& state, const GBICommand*& dl) { state.rdpHalf2 = dl->w1; }

void loadUCode(State& state, const GBICommand*& dl) {
    if (state.deviceContext.interpreter != nullptr) {
        state.deviceContext.interpreter->loadUCodeGBI(dl->w1, state.rdpHalf1, false);
    }
}

void branchZ(State& state, const GBICommand*& dl) {
    // The index is the 11 bits above bit 0, so low bits of 0x00A give 5.
    state.rsp->branchZ(state.rdpHalf1, (dl->w0 >> 1) & 0x7FF, dl->w1, dl);
}

} // namespace Prism::GBIFlow
