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
constexpr uint32_t kResultRecBytes = 12, kResultRecs = 4;
constexpr uint32_t kSlotStatsBytes = 456;
constexpr uint32_t kRatings = 10;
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

// Globals of the overlay.
namespace g {
constexpr uint32_t kClockBytes = 6;
// The rating's scratch.
constexpr uint32_t kUsedMovesBytes = 32; // four 64-bit words per slot
} // namespace g

// Overlay-data tables.
namespace tab {
constexpr uint32_t kCountoutRules = 4; // s8
// u32 by the number outside, 0..3: the pin sounds follow.
constexpr uint32_t kCountoutNoneBits = 4;
constexpr uint32_t kPinSounds = 4;      // u32 by count
constexpr uint32_t kTimeLimitRules = 8; // s8 minutes
// The rating's bands: {s16 threshold, s16 base, s16 spread}.
struct Bands {
    uint32_t at, entries;
};
constexpr uint32_t kBandBytes = 6;
constexpr Bands length_bands{data::rating_length_bands, 8}, health_gap_bands{data::rating_health_gap_bands, 11},
    strike_gap_bands{data::rating_strike_gap_bands, 7}, grapple_bands{data::rating_grapple_bands, 6},
    entry55_bands{data::rating_entry55_bands, 5}, entry12_15_bands{data::rating_entry12_15_bands, 4},
    action_bands{data::rating_action_bands, 4}, flagged_bands{data::rating_flagged_bands, 4};
} // namespace tab

constexpr uint32_t kMoveAimedPart = 0x38A;
constexpr uint32_t kBeatenBy = 0x345;
constexpr uint32_t kLastHitMove = 0x3A, kLastHitValue = 0x3C;
constexpr uint8_t kNone = 255;

} // namespace victory
} // namespace match
