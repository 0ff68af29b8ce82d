// The SDK routines of the main segment, by game address, each with its descriptive name beside it,
// and the few helpers they share.
#pragma once

#include <bit>
#include <cstdint>

#include "../../shared.hpp"
#include "../routines.hpp"

// ---- memory, random numbers, 64-bit arithmetic ----

// ---- matrix formats and basic operations ----

// ---- sine, cosine and the matrix builders ----

// ---- video context and task remnants ----

// ---- dormant OS internals ----

// ---- controller serial interface, pak block I/O, Rumble Pak motor ----

// ---- Controller Pak volume ----

// The descriptive names, so either spelling finds the code.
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

// ---- audio library: records, heap, lists and pools; bank files; event queue; filters and buses ----

namespace sdk {
} // namespace sdk

// ---- audio library: sample loaders, resampler and envelope mixer ----

namespace sdk {
} // namespace sdk

// ---- audio library: synthesizer voices, effect, synthesizer and audio frame ----

namespace sdk {
} // namespace sdk

// ---- audio library: sequence-player channel and voice state ----

namespace sdk {
} // namespace sdk

// ---- audio library: compact sequence reader ----

namespace sdk {
} // namespace sdk

// ---- audio library: compact-sequence player ----

namespace sdk {
} // namespace sdk

// ---- audio library: MIDI-file sequence player ----

namespace sdk {
} // namespace sdk

// ---- audio library: sound player ----

namespace sdk {
} // namespace sdk

// ---- audio library: MIDI sequence reader ----

namespace sdk {
} // namespace sdk
