// Walking display lists and raw RDP streams.
#include "prism/dl/interpreter.hpp"

#include <cstdio>
#include <cstring>

#include "prism/dl/commands_extended.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/rsp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {

// Feeds commands to handler functions picked by opcode, either from a display list in RDRAM or
// from a raw RDP byte stream. A display list uses the table of the microcode that loadUCodeGBI
// last found, and its handlers steer the walk by changing the cursor they are given. An RDP stream
// uses one fixed table and may arrive in chunks, so a command cut at a chunk's end waits in the
// RDP's carryOver buffer for the next call. A nonzero extendedOpcode is tested before either
// table. setState must come first, since the other methods use the state without a null check.
Interpreter::Interpreter() : extendedFunction(extendedCommandDispatch) {}

// Also stores the back pointer through which RDP::setGBI reaches gbiManager.
void Interpreter::setState(State* s) {
    state = s;
    if (state != nullptr) state->deviceContext.interpreter = this;
}

void Interpreter::loadUCodeGBI(uint32_t ucodeAddress, uint32_t ucodeDataAddress, bool resetFromTask) {
    if (!resetFromTask) state->flushDrawCall();
    // Keeps the low 24 bits and drops the last three, so 0x80123456 becomes 0x123450 and compares
    // equal however the segment bits were set.
    ucodeAddress &= 0xFFFFF8;
    ucodeDataAddress &= 0xFFFFF8;
    // The hash lookup runs when either address differs from the last pair. A failed lookup is
    // remembered too: hleGBI stays null for that pair and processDisplayLists then runs no
    // commands.
    if (ucodeAddress != lastUCodeAddress || ucodeDataAddress != lastUCodeDataAddress) {
        hleGBI = findGbiByHashes(gbiManager, state->rdram, state->rdramSize, ucodeAddress, ucodeDataAddress);
        if (hleGBI != nullptr) state->rsp->setGBI(hleGBI);
        lastUCodeAddress = ucodeAddress;
        lastUCodeDataAddress = ucodeDataAddress;
    }
    if (hleGBI != nullptr) {
        // Runs even when the addresses did not change, because loading the same microcode again
        // still resets its state.
        GBIResetFunction hook = resetFromTask ? hleGBI->resetFromTask : hleGBI->resetFromLoad;
        if (hook != nullptr) hook(*state);
    }
}

namespace {

void beginList(State& state, uint32_t dlStartAddress) {
    state.startDisplayListTimer();
    state.displayListAddress = dlStartAddress;
    state.displayListCount++;
    state.checkRDRAM();
}

} // namespace

double Interpreter::processDisplayLists(uint32_t dlStartAddress, const GBICommand* dl) {
    beginList(*state, dlStartAddress);
    lastCommandCount = 0;
    if (dl != nullptr && hleGBI != nullptr) {
        GBIFunction* map = hleGBI->map;
        uint64_t budget = commandBudget;
        bool abandoned = false;
        while (true) {
            // Tested before the opcode is read, as the previous handler may have moved the cursor
            // anywhere.
            if (!state->commandInRDRAM(dl)) {
                std::fprintf(stderr, "[hsk][dl] display list left RDRAM at 0x%08X; list ended\n",
                             state->rdramOffset(dl));
                abandoned = true;
                break;
            }
            // Ends a list that branches back to itself, which would otherwise never leave the
            // loop.
            if (budget == 0) {
                std::fprintf(stderr, "[hsk][dl] command budget of %llu spent at 0x%08X (list 0x%08X); list ended\n",
                             (unsigned long long)commandBudget, state->rdramOffset(dl), dlStartAddress);
                abandoned = true;
                break;
            }
            --budget;
            const uint8_t opcode = gbiOpcode(*dl);
            if (extendedOpcode != 0 && extendedOpcode == opcode) {
                extendedFunction(*state, dl);
            } else if (GBIFunction f = map[opcode]) {
                f(*state, dl);
                // A command that changes the microcode switches tables for the commands after it.
                if (hleGBI == nullptr) break;
                map = hleGBI->map;
            }
            // A handler ends the list by setting the cursor to null. Otherwise the step below
            // still follows, so a handler that jumps has to leave the cursor one command before
            // its target.
            if (dl == nullptr) break;
            ++dl;
        }
        lastCommandCount = commandBudget - budget;
        // A list cut short leaves saved cursors behind that must not steer the next list.
        if (abandoned) state->displayListStack.clear();
    }
    return state->endDisplayListTimer();
}

double Interpreter::processRDPLists(uint32_t dlStartAddress, const uint8_t* begin, const uint8_t* end) {
    beginList(*state, dlStartAddress);
    if (begin == nullptr || end == nullptr || end <= begin) return state->endDisplayListTimer();
    if (!state->rdramRange(state->rdramOffset(begin), uint64_t(end - begin)) || begin < state->rdram) {
        std::fprintf(stderr, "[hsk][dl] RDP command list 0x%08X..0x%08X lies outside RDRAM; skipped\n",
                     state->rdramOffset(begin), state->rdramOffset(end));
        return state->endDisplayListTimer();
    }
    RDP& rdp = *state->rdp;
    GBIFunction* map = gbiManager.rdpRecord()->map;
    auto run = [&](const GBICommand*& cmd, uint8_t opcode) {
        if (extendedOpcode != 0 && extendedOpcode == opcode)
            extendedFunction(*state, cmd);
        else if (GBIFunction f = map[opcode])
            f(*state, cmd);
    };
    const uint8_t* p = begin;
    // Completes the command cut off by the previous chunk. With 4 bytes held and 4 missing, the
    // first pass fills the first word and reveals the opcode; a 4-word command then sets 24
    // missing and the loop goes round again.
    while (rdp.carryOverMissing > 0) {
        const uint32_t n = uint32_t(std::min<uint64_t>(uint64_t(end - p), rdp.carryOverMissing));
        std::memcpy(rdp.carryOver + rdp.carryOverHeld, p, n);
        p += n;
        rdp.carryOverHeld += n;
        rdp.carryOverMissing -= n;
        // The chunk ran out first. The counts stay in the RDP, so the next call goes on from here.
        if (rdp.carryOverMissing > 0) return state->endDisplayListTimer();
        // A cut inside the first word left the length open until now.
        const GBICommand* carried = reinterpret_cast<const GBICommand*>(rdp.carryOver);
        // RDP opcodes have six bits: 0xE4 becomes 0x24, the form in which the length table is
        // indexed.
        const uint8_t opcode = gbiOpcode(*carried) & 0x3F;
        const bool extended = extendedOpcode != 0 && extendedOpcode == opcode;
        const uint32_t bytes = extended ? 8u : uint32_t(rdp.commandWordLengths[opcode]) * 8u;
        if (rdp.carryOverHeld < bytes) {
            rdp.carryOverMissing = bytes - rdp.carryOverHeld;
            continue;
        }
        // The handler reads from carryOver, and p already stands behind the command's bytes, so a
        // cursor moved by the handler has no effect here.
        run(carried, opcode);
        rdp.carryOverHeld = 0;
        rdp.carryOverMissing = 0;
    }
    while (p != nullptr && p < end) {
        const uint64_t left = uint64_t(end - p);
        if (left < 8) {
            // Not even the first word is complete: wait for it before its opcode is read.
            std::memcpy(rdp.carryOver, p, size_t(left));
            rdp.carryOverHeld = uint32_t(left);
            rdp.carryOverMissing = uint32_t(8 - left);
            break;
        }
        const GBICommand* cmd = reinterpret_cast<const GBICommand*>(p);
        const uint8_t opcode = gbiOpcode(*cmd) & 0x3F;
        uint32_t words = 1;
        if (extendedOpcode != 0 && extendedOpcode == opcode) {
            extendedFunction(*state, cmd);
        } else {
            words = rdp.commandWordLengths[opcode];
            const uint64_t bytes = uint64_t(words) * 8;
            // Command 0x0F takes 22 words, or 176 bytes. With 100 bytes left, those are held and
            // 76 are noted as missing.
            if (bytes > left) {
                std::memcpy(rdp.carryOver, p, size_t(left));
                rdp.carryOverHeld = uint32_t(left);
                rdp.carryOverMissing = uint32_t(bytes - left);
                break;
            }
            if (GBIFunction f = map[opcode]) f(*state, cmd);
        }
        if (cmd == nullptr) break;
        // Starts from cmd rather than p, so a handler that moved the cursor is followed.
        p = reinterpret_cast<const uint8_t*>(cmd) + uint64_t(words) * 8;
    }
    return state->endDisplayListTimer();
}

} // namespace Prism
