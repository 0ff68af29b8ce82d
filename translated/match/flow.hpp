// The match flow: the start of a match from the front end's set-up block, the phase machine from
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
constexpr uint32_t slot_attrs = 0x800724B8, slot_stats = 0x800724E0, result_ratings = 0x80072C00,
                   button_maps = 0x80072C28, result_index = 0x80072C80, option_flags = 0x80072C8A,
                   countout_rule = 0x80072C8D, cpu_levels = 0x80072C90;
constexpr uint32_t kSlotStatsBytes = 456, kResultRatings = 10;
} // namespace setup
constexpr uint16_t kRuleSingles = 0x0100, kRuleTeam = 0x0200, kRuleEveryone = 0x0400;
constexpr uint16_t kOptionFourInRing = 0x0040;
constexpr uint32_t kHumanSlots = 0x80068E40; // u8 per slot, main segment

// ---- the flow's globals ----
namespace flow {
constexpr uint32_t phase = 0x800F3CE0;            // u8
constexpr uint32_t start_slot = 0x800F3CE1;       // u8, first slot served this frame
constexpr uint32_t freeze = 0x800F3C42;           // u8
constexpr uint32_t intro_flags = 0x800F3C22;      // u16
constexpr uint32_t phase_counter = 0x800F3D0E;    // s16
constexpr uint32_t results_timer = 0x800F3D10;    // s32
constexpr uint32_t featured_slot = 0x800F3D16;    // u8
constexpr uint32_t results_margin = 0x800F3CFC;   // s16
constexpr uint32_t ended_from_pause = 0x800F3CFE; // s16
constexpr uint32_t display_clock = 0x800F3CF4;
constexpr uint32_t pin_count_shown = 0x800F3CFA, pin_slot = 0x800F3CFB; // s8
constexpr uint32_t pin_clocks = 0x800F3C28;                             // clock_rec per slot
constexpr uint32_t countout_count = 0x800F3C24;                         // s8
constexpr uint32_t countout_clock = 0x800F3CE4;
// Per-slot state the match start sets.
constexpr uint32_t carry_byte = 0x800F2AD0;                                       // u8 per slot
constexpr uint32_t tallies[4] = {0x800F2AD8, 0x800F2AE0, 0x800F2AE8, 0x800F2C18}; // s16 per slot
constexpr uint32_t damage_rate = 0x800F4390;                                      // s16 per slot
constexpr uint32_t used_moves = 0x800F3C48;                                       // 32 bytes per slot
constexpr uint32_t action_tally = 0x800F3CD0, flagged_move_tally = 0x800F3CD8;    // s16 per slot
constexpr uint32_t strike_memory = 0x800F3E90;                                    // 64 bytes per slot
constexpr uint32_t start_health = 0x800F4410;                                     // s16 per slot
constexpr uint32_t slot_params = 0x800F4440;                                      // 40 bytes per slot
constexpr uint32_t presentation_motion = 0x800F4430;                              // s16 per slot
// What match_load_wrestler_data loads: per slot, and the shared move file.
constexpr uint32_t move_files = 0x800F59A8, anim_maps = 0x800F4668, reaction_tables = 0x800F44E0;
constexpr uint32_t kMoveFileBytes = 5336, kReactionBytes = 96, kParamsBytes = 40;
constexpr uint32_t shared_move_file = 0x800FAD08, kSharedMoveFile = 132;
} // namespace flow
constexpr uint8_t kEndResultsCamera = 0x20, kEndFinished = 0x80;
constexpr uint16_t kIntroDone = 0x1, kIntroFightStarted = 0x2;
constexpr uint32_t kResultMatchOver = 0x00100000;

// ---- overlay-data tables ----
namespace flow_tab {
constexpr uint32_t char_file_bases = 0x800E9F10, kVariants = 8;   // u32 per costume variant, up to the next table
constexpr uint32_t cpu_bits = 0x800E9F58, side_bits = 0x800E9E24; // u16 per slot
constexpr uint32_t singles_points = 0x800E9F60, fourway_points = 0x800E9F80, team_points = 0x800E9FA0; // {x, z}
constexpr uint32_t win_bits = 0x800E9E2C, lose_bits = 0x800E9E34;                                      // u16 per slot
constexpr uint32_t countout_starts = 0x800E9E20, kCountoutRules = 4;                                   // s8
constexpr uint32_t featured_cam = 0x800EA790; // u16 per slot; also the presentation's camera base
constexpr uint32_t presentation_own = 0x800EA798, presentation_before = 0x800EA7A0; // s16 per slot
constexpr uint32_t logical_buttons = 0x800E9FC0;                                    // u16 x 8
} // namespace flow_tab

// ---- the CPU AI ----
constexpr uint32_t kAiRecs = 0x800F3D20, kAiRecBytes = 88;
inline uint32_t ai_rec_of(uint32_t slot) { return kAiRecs + kAiRecBytes * slot; }
namespace ai_rec {
constexpr uint32_t mode = 0x00, state = 0x02, step = 0x04, held = 0x06, pressed = 0x08, aux = 0x0A, stick_on = 0x0C,
                   timer = 0x0E, level = 0x10, skill = 0x12, own_class = 0x14, own_health = 0x16, own_gauge = 0x18,
                   own_countdown = 0x1A, own_quadrant = 0x1C, own_side = 0x1E, opp_class = 0x20, opp_health = 0x22,
                   opp_gauge = 0x24, opp_countdown = 0x26, opp_quadrant = 0x28, opp_side = 0x2A, seen_action = 0x2C,
                   dist_seen = 0x30, rel = 0x34, corner_dist = 0x44, flags = 0x54;
} // namespace ai_rec
namespace ai {
constexpr uint32_t self = 0x800F3E80, opponent = 0x800F3E84, current = 0x800F3E88;
constexpr uint32_t behaviours = 0x800EA6B0, kStates = 51; // up to the value table that follows it
constexpr uint32_t skill_base = 0x800EA100;
constexpr uint32_t dir8_buttons = 0x800E9A40;
constexpr uint32_t skill_divisor = 0x800EC0F8, draw_divisor = 0x800EC100, perception_caps = 0x800EC108;
constexpr uint32_t kPlaceBits = 0x01FF0000, kStateSetClears = 0x7;
// Passes of one wrestler's AI in one frame before the rest waits for the next frame.
constexpr uint32_t kPassCap = 16;
} // namespace ai

} // namespace match
