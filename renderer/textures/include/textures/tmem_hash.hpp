// The 64-bit hash that names an N64 texture by the TMEM bytes it occupies and its load
// parameters. Every older version stays computable because packs declare the version their
// hashes were made with.
#pragma once

#include <cstdint>

#include "prism/dl/rdp.hpp"

namespace Prism {

constexpr uint32_t TMEMHashVersionCurrent = 5;

// tmemBytes is the whole 4096-byte TMEM image. Versions above the current one do not exist.
uint64_t hashTMEM(const uint8_t* tmemBytes, const TileDescriptor& tile, uint16_t width, uint16_t height, uint32_t tlut,
                  uint32_t version);

// The palette case has wide paths (AVX-512, else AVX2), taken where the CPU has one; false keeps
// every hash on the plain path (the tests compare the two). Returns whether a wide path exists here.
bool setTMEMHashWidePaths(bool on);

} // namespace Prism
