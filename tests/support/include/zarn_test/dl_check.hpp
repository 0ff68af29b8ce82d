// A checker of display lists that translated code builds in RDRAM: it walks a list from its start
// to its G_ENDDL (following G_DL calls, not branches) and reports what the console's F3DEX
// microcode would trip over: G_VTX loads past the 32 vertex slots or of vertices outside RDRAM,
// triangles naming slots never loaded, image and list addresses outside RDRAM, and a list that
// runs past the end of the buffer it must stay in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_test {

struct DlCheckLimits {
    uint32_t rdram_bytes = 0x20000000; // physical addresses must lie below this (the runtime's RDRAM)
    uint32_t end = 0;                  // the list must reach its G_ENDDL before this game address (0: no bound)
    uint32_t max_commands = 0x4000;    // a list longer than this is reported as endless
};

// The faults of the list at game address `start`, one line each; empty when the list is sound.
std::vector<std::string> check_display_list(const uint8_t* rdram, uint32_t start, const DlCheckLimits& limits = {});

} // namespace zarn_test
