// The runtime's own functions that serve game addresses in place of the SDK's OS routines.
// Each has the translated-function shape: arguments in a0..a3 and the stack words at sp+0x10,
// results in v0 (v1), f0. An entry that does nothing leaves every register as it was.
#pragma once

#include <cstdint>
#include <span>

#include "zarn/abi.hpp"

namespace zarn {

struct RuntimeFunc {
    TranslatedFunc func;
    uint32_t vram; // game address served
};

// Every replaced address of the main segment, in address order, for its function table.
std::span<const RuntimeFunc> replaced_os_functions();

// Called by name from translated code: f0 = the signed 64-bit value a0 (high) : a1 (low) as a float.
void ll_to_f(uint8_t* rdram, RegisterContext* ctx);

// The entries with behaviour of their own (the rest forward or do nothing).
void ull_to_d(uint8_t* rdram, RegisterContext* ctx);
void ull_to_f(uint8_t* rdram, RegisterContext* ctx);
void os_virtual_to_physical(uint8_t* rdram, RegisterContext* ctx);
void os_sp_task_start_go(uint8_t* rdram, RegisterContext* ctx);
void osAiSetFrequency(uint8_t* rdram, RegisterContext* ctx);
void osAiSetNextBuffer(uint8_t* rdram, RegisterContext* ctx);
void osAiGetLength(uint8_t* rdram, RegisterContext* ctx);

// Graphics and audio tasks counted by os_sp_task_start_go.
struct SpTaskTotals {
    int gfx = 0, audio = 0, calls = 0;
};
SpTaskTotals sp_task_totals();

} // namespace zarn
