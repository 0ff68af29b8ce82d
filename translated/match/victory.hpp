// The end of the fight: the pin count, the time limit and the count-out with their judgement,
// the defeat flags, the end of a fall with its record for the front end, the status queries the
// presentation asks, and the rating of a finished match. Their routines by game address, the
// globals they keep and the overlay-data tables they read.
#pragma once

#include <cstdint>
#include <span>

#include "match.hpp"

namespace match {

namespace victory {

// The set-up block: the records of the falls and what the rules say.
namespace blk {
constexpr uint32_t result_recs = 0x80072C50, kResultRecBytes = 12, kResultRecs = 4;
constexpr uint32_t result_index = 0x80072C80, result_flags = 0x80072C84;
constexpr uint32_t rule_flags = 0x80072C88, option_flags = 0x80072C8A;
constexpr uint32_t time_limit_rule = 0x80072C8C, countout_rule = 0x80072C8D; // s8
constexpr uint32_t slot_stats = 0x800724E0, kSlotStatsBytes = 456;
constexpr uint32_t ratings = 0x80072C00, kRatings = 10;
} // namespace blk
namespace result_rec {
constexpr uint32_t minutes = 0x0, seconds = 0x2, loser_move = 0x4, flags = 0x8;
} // namespace result_rec

constexpr uint16_t kRuleSingles = 0x0100, kRuleTeam = 0x0200, kRuleEveryone = 0x0400, kRuleDecision = 0x0800;
constexpr uint16_t kOptionNoCountout = 0x0004, kOptionFourInRing = 0x0040, kOptionElimination = 0x0080;

// Result flags of a fall.
constexpr uint32_t kSideAWon = 0x100, kSideBWon = 0x200, kByScore = 0x400, kNoDecision = 0x800, kFlagB = 0x1000,
                   kPinfall = 0x2000, kTimeLimit = 0x4000, kFlagA = 0x8000, kCountout = 0x10000,
                   kDoubleCountout = 0x20000, kMatchOver = 0x100000;

// Low flag word bits these read and set.
constexpr uint32_t kLowOutside = 0x10, kLowDefeatB = 0x20, kLowDefeatA = 0x40, kLowEliminated = 0x100,
                   kLowPinned = 0x400;

// Globals of the overlay.
namespace g {
constexpr uint32_t pin_count_shown = 0x800F3CFA, pin_slot = 0x800F3CFB; // s8
constexpr uint32_t pin_clocks = 0x800F3C28, kClockBytes = 6;
constexpr uint32_t countout_count = 0x800F3C24; // s8
constexpr uint32_t countout_clock = 0x800F3CE4, match_clock = 0x800F3CEC, display_clock = 0x800F3CF4;
constexpr uint32_t results_margin = 0x800F3CFC, ended_from_pause = 0x800F3CFE; // s16
// The rating's scratch.
constexpr uint32_t side_a = 0x800F3D00, side_b = 0x800F3D04;                   // u8 x4
constexpr uint32_t count_a = 0x800F3D08, count_b = 0x800F3D09;                 // s8
constexpr uint32_t stat_a = 0x800F3D0A, stat_b = 0x800F3D0C;                   // s16
constexpr uint32_t used_moves = 0x800F3C48, kUsedMovesBytes = 32;              // four 64-bit words per slot
constexpr uint32_t action_tally = 0x800F3CD0, flagged_move_tally = 0x800F3CD8; // s16 per slot
} // namespace g

// Overlay-data tables.
namespace tab {
constexpr uint32_t countout_starts = 0x800E9E20, kCountoutRules = 4;                      // s8
constexpr uint32_t side_bits = 0x800E9E24, win_bits = 0x800E9E2C, lose_bits = 0x800E9E34; // u16 per slot
// u32 by the number outside, 0..3: the pin sounds follow.
constexpr uint32_t countout_none_bits = 0x800E9F30, kCountoutNoneBits = 4;
constexpr uint32_t pin_sounds = 0x800E9F40, kPinSounds = 4;       // u32 by count
constexpr uint32_t time_limits = 0x800E9F50, kTimeLimitRules = 8; // s8 minutes
constexpr uint32_t margin_scale = 0x800EB150;                     // f64
// The rating's bands: {s16 threshold, s16 base, s16 spread}.
struct Bands {
    uint32_t at, entries;
};
constexpr uint32_t kBandBytes = 6;
constexpr Bands length_bands{0x800E9FD0, 8}, health_gap_bands{0x800EA000, 11}, strike_gap_bands{0x800EA044, 7},
    grapple_bands{0x800EA070, 6}, entry55_bands{0x800EA094, 5}, entry12_15_bands{0x800EA0B4, 4},
    action_bands{0x800EA0CC, 4}, flagged_bands{0x800EA0E4, 4};
} // namespace tab

constexpr int16_t kActionStruggle = 56;
constexpr uint32_t kMoveAimedPart = 0x38A;
constexpr uint32_t kBeatenBy = 0x345;
constexpr uint32_t kLastHitMove = 0x3A, kLastHitValue = 0x3C;
constexpr uint8_t kNone = 255;

} // namespace victory
} // namespace match
