// The SDK routines of the main segment (their handles are in ../routines.hpp) and the few helpers
// they share.
#pragma once

#include <bit>
#include <cstdint>

#include "../../shared.hpp"
#include "../data.hpp"
#include "../routines.hpp"

namespace sdk {

// The raw SI transfer the serial routines use: the runtime's, or a scripted device in tests
// (null restores the runtime's).
void set_si_raw_dma(TranslatedFunc transfer);
uint32_t si_block_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t block);
// The status replies of the controller channels in a block (8-byte entries from its start) into
// os_cont_status records, and the pattern of the channels that answered.
void collect_status_replies(uint8_t* rdram, uint32_t block, uint32_t pattern_at, uint32_t status);

// One pak block through the SI, as pak_ram_read and pak_ram_write do it (result codes 0, 1, 2, 4).
uint32_t pak_block_read(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                        uint32_t buffer);
uint32_t pak_block_write(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                         uint32_t data, uint32_t force);

} // namespace sdk
