// The match set-up block and the slots of the next match: the rules the menus hand to the match,
// the slot records filled from entrants and the controllers numbered, screen 22's entrant panels,
// side selectors and level editing, and the preparation of a series match.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// ---- the match set-up block (main-segment memory 0x80072464..0x80072C97) ----
namespace setup {
constexpr uint32_t kBase = kIntroCounter, kBytes = 0x834;
constexpr uint32_t entrant = 0x80072468, character = kSlotCharacters, variant = kSlotVariants, pad = kSlotPads,
                   param = kSlotExtra;                                     // s32 x 4 each
constexpr uint32_t attr = 0x800724B8;                                      // 8 bytes x 4
constexpr uint32_t game_options = 0x80072C1C;                              // u8 x 7
constexpr uint32_t arena = 0x80072C48, arena_mode = 0x80072C49;            // u8
constexpr uint32_t rule_flags = 0x80072C88, option_flags = kOptionHalf;    // u16
constexpr uint32_t time_limit_code = kTimeRule, setting6_code = kRuleByte; // u8
constexpr uint32_t cpu_level = 0x80072C90;                                 // s16 x 4
constexpr uint32_t kSlots = 4, kAttrBytes = 8;
} // namespace setup
inline uint32_t slot_word(uint32_t array, uint32_t slot) { return array + 4 * slot; }
inline uint32_t slot_attr_at(uint32_t slot) { return setup::attr + setup::kAttrBytes * slot; }

// Overlay data: the arena per value of setting 1 (9 bytes).
constexpr uint32_t kArenaTable = 0x800D4C60, kArenaEntries = 9;

// Screen 22, the set-up screen of the next match.
constexpr uint32_t kScreenSlots = 22;
constexpr int32_t kLevelLowest = 1, kLevelHighest = 8;

} // namespace frontend
