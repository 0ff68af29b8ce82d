// The serial bus as translated code reaches it: the osContInit replacement and the SDK's SI
// routines that the translated code calls by name. Controller 1 holds the pak, kept in
// <data folder>/saves/<game id>.pak.bin (beside the save file, which a mod may switch).
#pragma once

#include "zarn/abi.hpp"

namespace zarn {

// a0 queue (not read), a1 address of the present-controller byte, a2 the four os_cont_status records.
void os_cont_init(uint8_t* rdram, RegisterContext* ctx);
// v0 = 0: the serial interface is never busy.
void si_device_busy(uint8_t* rdram, RegisterContext* ctx);
// a0 direction (1: the game hands its 64-byte block to the PIF, which answers it; 0: the game
// fetches the answered block), a1 address of the block. Either way the SI event is posted.
void si_raw_dma(uint8_t* rdram, RegisterContext* ctx);

} // namespace zarn
