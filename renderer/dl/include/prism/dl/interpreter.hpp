// The display-list interpreter: walks a task's display list or raw RDP command stream and hands
// each command to the handler table of the microcode in force.
#pragma once

#include <cstdint>

#include "prism/dl/gbi.hpp"

namespace Prism {

class State;

class Interpreter {
public:
    // Default commands one task may execute before its walk is ended as a runaway list.
    static constexpr uint64_t kDefaultCommandBudget = uint64_t(1) << 22;

    Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    void setState(State* state);

    void loadUCodeGBI(uint32_t ucodeAddress, uint32_t ucodeDataAddress, bool resetFromTask);
    // Returns the running total of the display-list timer in milliseconds.
    double processDisplayLists(uint32_t dlStartAddress, const GBICommand* dl);
    double processRDPLists(uint32_t dlStartAddress, const uint8_t* begin, const uint8_t* end);

    void enableExtendedCommands(uint8_t opcode) { extendedOpcode = opcode; }
    void disableExtendedCommands() { extendedOpcode = 0; }

    State* state = nullptr;
    GBIManager gbiManager;
    GBI* hleGBI = nullptr;
    uint8_t extendedOpcode = 0;
    GBIFunction extendedFunction = nullptr;
    uint32_t lastUCodeAddress = 0;
    uint32_t lastUCodeDataAddress = 0;
    // Commands per display-list task; a list that loops ends with a log line once it is spent.
    uint64_t commandBudget = kDefaultCommandBudget;
    // Commands executed by the last processDisplayLists call.
    uint64_t lastCommandCount = 0;
};

// Handlers of the flow-control commands shared by the microcode families.
namespace GBIFlow {
void noOpControl(State& state, const GBICommand*& dl);    // G_SPNOOP with the extended-set control form
void displayList(State& state, const GBICommand*& dl);    // G_DL
void endDisplayList(State& state, const GBICommand*& dl); // G_ENDDL
void rdpHalf1(State& state, const GBICommand*& dl);       // G_RDPHALF_1
void rdpHalf2(State& state, const GBICommand*& dl);       // G_RDPHALF_2
void loadUCode(State& state, const GBICommand*& dl);      // G_LOAD_UCODE
void branchZ(State& state, const GBICommand*& dl);        // G_BRANCH_Z
void noOp(State& state, const GBICommand*& dl);           // no operation
} // namespace GBIFlow

// The magic of the no-operation command's control form (bits 0-23 of w0).
constexpr uint32_t kExtendedControlMagic = 0x525464;

} // namespace Prism
