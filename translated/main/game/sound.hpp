// The game's sound: audio start-up and the audio manager thread, the music and sound-effect
// players with their volumes and the sound-command thread, and the sound and music requests the
// overlays make: the fixed words their routines share.
#pragma once

#include <cstdint>
#include <cstring>

#include "../../shared.hpp"
#include "../data.hpp"
#include "../routines.hpp"

// ---- audio start-up and the audio manager thread ----

// ---- music and sound effects ----

// ---- sound and music requests ----

namespace game {

namespace sound {

// Synthesizer set-up.
constexpr uint32_t kRequestedRate = 22050;
// Output frames and command lists.
constexpr uint32_t kListBytes = 0x4000;
namespace info {
constexpr uint32_t buffer = 0x00, count = 0x04, task = 0x08, msg_type = 0x60, self = 0x64;
constexpr uint32_t kBytes = 128;
} // namespace info
// Sample DMA cache.
constexpr uint32_t kDmaBufferCount = 24, kDmaRequestCount = 16, kDmaBlockBytes = 3584;
namespace dma_state {
constexpr uint32_t initialised = 0x00, used = 0x04, free = 0x08;
}
namespace dma_buffer {
constexpr uint32_t next = 0x00, prev = 0x04, rom = 0x08, last_frame = 0x0C, ram = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace dma_buffer
constexpr uint32_t kIoMesgBytes = 24;
// The sizes the audio task names (data::audio_ucode_text and _data are shorter: the task reads on).
constexpr uint32_t kUcodeBytes = 0x1000;
constexpr uint32_t kUcodeDataBytes = 0x800;

// Banks and players.
constexpr uint32_t kMusicBankRom = 0xD736F0, kMusicBankBytes = 0x8880;
constexpr uint32_t kMusicWaveRom = 0xD7BF70;
constexpr uint32_t kSfxBankRom = 0xC847B0, kSfxBankBytes = 0x8FA0;
constexpr uint32_t kSfxWaveRom = 0xC8D750;
constexpr uint32_t kSeqTableRom = 0xEF3FF0;
constexpr uint32_t kSeqBufferBytes = 40000;
constexpr uint32_t kSavedPanCount = 32;
// Sound-command thread.
constexpr uint32_t kCmdMessages = 20;
constexpr uint32_t kNodeCount = 20;
namespace node {
constexpr uint32_t next = 0x00, id = 0x04;
constexpr uint32_t kBytes = 8;
} // namespace node
// sound_handle.
namespace handle {
constexpr uint32_t id = 0x00, volume = 0x02, pitch = 0x04, pan = 0x08, fx_mix = 0x09, priority = 0x0A;
constexpr uint32_t kBytes = 12;
} // namespace handle

// Requests: rings of three handles.
constexpr uint32_t kRingBytes = 40;
namespace ring {
constexpr uint32_t index = 0x00, handles = 0x04;
}
// The tables of voice requests k and rumble patterns m count from 1: entry n at +(n - 1), so a
// read for 0 (the console code makes some) meets the byte before the table.
inline uint32_t from_one(const DataSymbol& table, uint32_t n, uint32_t width = 1) { return table + width * (n - 1); }
constexpr int32_t kLastEffect = 194, kTracks = 29;

} // namespace sound
} // namespace game
