// Element routines of the results and statistics panels, the player cards and pad panels and the
// name-entry fields, and what they share: the loaders' most commands, the custom-entry name fields.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "zarn/abi.hpp"

namespace frontend {

namespace rows {

// The most commands one text or picture load appends (its palette, block load and tiles).
constexpr uint32_t kLoadRoom = 16;
// Name fields of custom entries: a saved entry's names are 23 bytes, the working entry's 34.
constexpr uint32_t kSavedNameBytes = 23, kWorkingNameBytes = 34;
constexpr uint32_t kWorkingEntryBit = 0x10;

// Whether the text at `at` ends (a zero byte) within `field` bytes of RDRAM; a name that does not
// is not read (told once per call site through `told`).
bool name_ends_in_field(const uint8_t* rdram, uint32_t at, uint32_t field, bool& told);

} // namespace rows

} // namespace frontend
