// The match flow: the start of a match from the front end's set-up block, the data::match_phase machine from
// the opening pause to the results, the per-frame wrestler update with its input from the pads or
// the CPU AI, the AI record and its dispatch, and the presentation of the wrestlers before the
// fight: their globals and the overlay-data tables they read.
#pragma once

#include <cstdint>
#include <span>

#include "match.hpp"

namespace match {

// ---- the set-up block: what the match start reads and the results write back ----
namespace setup {
constexpr uint32_t kSlotStatsBytes = 456, kResultRatings = 10;
} // namespace setup
constexpr uint16_t kRuleSingles = 0x0100, kRuleTeam = 0x0200, kRuleEveryone = 0x0400;
constexpr uint16_t kOptionFourInRing = 0x0040;

// ---- the flow's globals ----
namespace flow {
// Per-slot state the match start sets.
constexpr uint32_t tallies[4] = {data::slot_tally_a, data::slot_tally_b, data::slot_tally_c,
                                 data::slot_tally_d}; // s16 per slot
// What match_load_wrestler_data loads: per slot, and the shared move file.
constexpr uint32_t kMoveFileBytes = 5336, kReactionBytes = 96, kParamsBytes = 40;
constexpr uint32_t kSharedMoveFile = 132;
} // namespace flow
constexpr uint8_t kEndResultsCamera = 0x20, kEndFinished = 0x80;
constexpr uint16_t kIntroDone = 0x1, kIntroFightStarted = 0x2;
constexpr uint32_t kResultMatchOver = 0x00100000;

// ---- overlay-data tables ----
namespace flow_tab {
constexpr uint32_t kVariants = 8;      // u32 per costume variant, up to the next table
constexpr uint32_t kCountoutRules = 4; // s8
} // namespace flow_tab

// ---- the CPU AI ----
constexpr uint32_t kAiRecBytes = 88;
inline uint32_t ai_rec_of(uint32_t slot) { return data::ai_recs + kAiRecBytes * slot; }
namespace ai_rec {
constexpr uint32_t mode = 0x00, state = 0x02, step = 0x04, held = 0x06, pressed = 0x08, aux = 0x0A, stick_on = 0x0C,
                   timer = 0x0E, level = 0x10, skill = 0x12, own_class = 0x14, own_health = 0x16, own_gauge = 0x18,
                   own_countdown = 0x1A, own_quadrant = 0x1C, own_side = 0x1E, opp_class = 0x20, opp_health = 0x22,
                   opp_gauge = 0x24, opp_countdown = 0x26, opp_quadrant = 0x28, opp_side = 0x2A, seen_action = 0x2C,
                   dist_seen = 0x30, rel = 0x34, corner_dist = 0x44, flags = 0x54;
} // namespace ai_rec
namespace ai {
constexpr uint32_t kStates = 51; // up to the value table that follows it
constexpr uint32_t kPlaceBits = 0x01FF0000, kStateSetClears = 0x7;
// Passes of one wrestler's AI in one frame before the rest waits for the next frame.
constexpr uint32_t kPassCap = 16;
} // namespace ai

} // namespace match
