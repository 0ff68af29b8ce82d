// The match set-up block and the slots of the next match: the rules the menus hand to the match,
// the slot records filled from entrants and the controllers numbered, screen 22's entrant panels,
// side selectors and level editing, and the preparation of a series match.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// ---- the match set-up block (main-segment memory, from intro_frames to cpu_level) ----
namespace setup {
constexpr uint32_t kSlots = 4, kAttrBytes = 8;
} // namespace setup
inline uint32_t slot_word(uint32_t array, uint32_t slot) { return array + 4 * slot; }
inline uint32_t slot_attr_at(uint32_t slot) { return game::data::slot_attr + setup::kAttrBytes * slot; }

// Overlay data: the arena per value of setting 1 (9 bytes).
constexpr uint32_t kArenaEntries = 9;

// Screen 22, the set-up screen of the next match.
constexpr uint32_t kScreenSlots = 22;
constexpr int32_t kLevelLowest = 1, kLevelHighest = 8;

} // namespace frontend
