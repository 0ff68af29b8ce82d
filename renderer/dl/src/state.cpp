// The render state's life cycle, interrupts, RDRAM access and per-frame values.
#include "prism/dl/state.hpp"

#include <bit>

#include "prism/dl/draw_call.hpp"
#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/workload.hpp"
#include "prism/fb/framebuffer_manager.hpp"
#include "prism/render_configuration.hpp"

namespace Prism {

State::State(uint8_t* rdram_, uint32_t* miInterruptRegister_, CheckInterruptsFn checkInterrupts_, uint32_t rdramSize_)
    : rdram(rdram_), rdramSize(rdramSize_), miInterruptRegister(miInterruptRegister_),
      checkInterrupts(checkInterrupts_) {
    // The RSP and RDP get a pointer to a State that is still being built. Their resets therefore
    // wait until the workload, draw call and framebuffer manager exist.
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    currentWorkload = std::make_unique<Workload>();
    drawCall = std::make_unique<DrawCall>();
    framebufferManager = std::make_unique<FramebufferManager>();
    rsp->reset();
    rdp->reset();
    drawAttributes.bits = 0x0FFFFFFF;
}

// Members go in reverse order of construction; the RSP is the last.
State::~State() = default;

// Replaces the whole context but keeps the interpreter already set when the new context brings
// none.
void State::setupDevice(const DeviceContext& context) {
    Interpreter* interpreter = deviceContext.interpreter;
    deviceContext = context;
    if (deviceContext.interpreter == nullptr) deviceContext.interpreter = interpreter;
}

void State::raiseSPInterrupt() {
    *miInterruptRegister |= 0x01;
    // The interrupt bit is set before the callback runs, so the callback already sees it in the
    // register.
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

void State::raiseDPInterrupt() {
    *miInterruptRegister |= 0x20;
    if (checkInterrupts != nullptr) checkInterrupts(this);
}

bool State::commandInRDRAM(const GBICommand* dl, uint32_t count) const {
    const uintptr_t p = reinterpret_cast<uintptr_t>(dl);
    const uintptr_t base = reinterpret_cast<uintptr_t>(rdram);
    // Testing p against base first keeps the subtraction below from wrapping. Four-byte alignment
    // is enough.
    if (p < base || (p & 3) != 0) return false;
    // Done in 64 bits so a large count cannot wrap. With 8-byte commands and 0x400000 bytes of
    // RDRAM, offset 0x3FFFF8 passes for one command and fails for two.
    return uint64_t(p - base) + uint64_t(count) * sizeof(GBICommand) <= rdramSize;
}

// For address 0 the result lies before RDRAM, so it must be stepped forward before it is read.
const GBICommand* State::cursorBefore(uint32_t address) const {
    // Computed as an integer: the walk's step is what brings it back onto the target.
    return reinterpret_cast<const GBICommand*>(reinterpret_cast<uintptr_t>(rdram) + address - sizeof(GBICommand));
}

// At the limit it returns false and leaves the stack as it was.
bool State::pushDisplayList(const GBICommand* dl) {
    if (displayListStack.size() >= kDisplayListStackLimit) return false;
    displayListStack.push_back(dl);
    return true;
}

// Returns null when no caller is left on the stack.
const GBICommand* State::popDisplayList() {
    if (displayListStack.empty()) return nullptr;
    const GBICommand* dl = displayListStack.back();
    displayListStack.pop_back();
    return dl;
}

void State::startDisplayListTimer() { timers[0].start(); }

double State::endDisplayListTimer() { return timers[0].end(); }

// The word holds two signed 16-bit values in quarter units, x in the upper half: 0x0010FFFC gives
// 4.0 and -1.0.
void State::setExtendedRectOffset(uint32_t word) {
    extRectOffset[0] = float(int16_t(word >> 16)) * 0.25f;
    extRectOffset[1] = float(int16_t(word & 0xFFFF)) * 0.25f;
}

// Only the low byte is kept, and without an interpreter the call has no effect.
void State::setExtendedOpcode(uint32_t opcode) {
    if (deviceContext.interpreter != nullptr) deviceContext.interpreter->extendedOpcode = uint8_t(opcode);
}

// fullSync calls this, so extended settings last no longer than the frame whose lists made them.
void State::resetExtendedValues() {
    extRectOffset[0] = extRectOffset[1] = 8092.0f;
    extSpare = 0;
    extRefreshRate = 0xFFFF;
    extRenderToRAM = 0xFF;
    vertexTestZActive = 0;
    extScale = 1.0f;
    extendedAddressing = false;
}

// Accepts 1, 2, 4 and 8, stored as 0 to 3. Other counts, such as 0, 6 or 16, leave the previous
// value in place.
void State::updateSampleCountLog2(uint32_t sampleCount) {
    if (!std::has_single_bit(sampleCount)) return;
    const uint32_t log2 = uint32_t(std::countr_zero(sampleCount));
    if (log2 <= 3) sampleCountLog2 = log2;
}

// A missing configuration counts as off, here and in forceBranchEnhancement.
bool State::copyWithGPU() const {
    return deviceContext.emulatorConfig != nullptr && deviceContext.emulatorConfig->copyWithGPU;
}

bool State::forceBranchEnhancement() const {
    return deviceContext.enhancementConfig != nullptr && deviceContext.enhancementConfig->forceBranch;
}

} // namespace Prism
