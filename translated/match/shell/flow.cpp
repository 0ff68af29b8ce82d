// The start of a match and its phases: the wrestlers' data files loaded once the overlay starts,
// the four wrestler records filled from the front end's set-up block in the set-up phase, and the
// phase machine that runs the opening pause, the entrances, the walk of the partners to the
// apron, the pause before the bell, the fight with its end checks, the end and the results, after
// which the wrestlers' lasting values go back into the set-up block.
#include <cstdio>

#include "../flow.hpp"
#include "../hud_anim.hpp"
#include "../props.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr int16_t kStartGauge = 50, kStartDamageRate = 30;
constexpr float kStartHeight = 90.0f;
constexpr uint32_t kOpeningFrames = 31, kBellFrames = 16;
constexpr int32_t kResultsShown = 90, kResultsEnd = 900;
constexpr uint16_t kResultsSkip = 0x8000 | 0x4000 | 0x1000; // A, B, Start
constexpr uint32_t kBannerFightStarts = 9;
constexpr uint32_t kStrikeEntries = 8;
constexpr float kStrikeReach = 150.0f;
constexpr int16_t kStrikeFrames = 15;
// The shared move file may fill the overlay's room up to the audio heap.
constexpr uint32_t kSharedMoveRoom = data::shared_move_file.size;

uint16_t rule_flags(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::rule_flags); }
uint32_t pad_word(const uint8_t* rdram, uint32_t slot) {
    return rdram_read_u32(rdram, game::data::slot_pad + 4 * slot);
}
uint32_t low(const uint8_t* rdram, uint32_t slot) { return rd32(rdram, wrestler(slot) + wr::flags_low); }

// One archive file into a slot of the match's memory. A file larger than the room it is given
// would overwrite what follows it: it is left out with one line.
void load_file(uint8_t* rdram, RegisterContext* ctx, uint32_t info, uint32_t file, uint32_t dst, uint32_t room) {
    if (file == 0 || file > kArchiveFiles) {
        std::fprintf(stderr, "[krv][match] match_load_wrestler_data: file %u is not in the archive; left out\n", file);
        return;
    }
    call(rdram, ctx, game::asset_info, {info, file});
    const uint32_t size = rd32(rdram, info + game::asset_rec::size);
    if (size > room) {
        std::fprintf(stderr,
                     "[krv][match] match_load_wrestler_data: file %u holds %u bytes, its place %08X %u; left out\n",
                     file, size, dst, room);
        return;
    }
    call(rdram, ctx, game::asset_load, {info, file, dst});
}

// The first of a character's four files, from the costume variant's list; 0 when the selection
// names no character of the lists.
uint32_t first_file(const uint8_t* rdram, int32_t selection, uint32_t slot) {
    const int32_t c = (selection & 0xFF) - 1;
    const uint32_t v = uint32_t(selection & 0xF00) >> 8;
    const uint32_t list = v < flow_tab::kVariants ? rd32(rdram, data::char_file_base_tables + 4 * v) : 0;
    if (c < 0 || v >= flow_tab::kVariants || game::rdram_room(list + 2 * uint32_t(c)) < 2) {
        std::fprintf(stderr, "[krv][match] slot %u: selection %08X names no character's files; none loaded\n", slot,
                     uint32_t(selection));
        return 0;
    }
    const int16_t first = s16(rdram, list + 2 * uint32_t(c));
    if (first <= 0)
        std::fprintf(stderr, "[krv][match] slot %u: character %d's files start at %d; none loaded\n", slot, c, first);
    return first > 0 ? uint32_t(first) : 0;
}

struct Point {
    float x, z;
};
Point start_point(const uint8_t* rdram, uint32_t table, uint32_t slot) {
    return {rdram_read_f32(rdram, table + 8 * slot), rdram_read_f32(rdram, table + 8 * slot + 4)};
}

void place(uint8_t* rdram, uint32_t w, Point p) {
    rdram_write_f32(rdram, w + wr::position, p.x);
    rdram_write_f32(rdram, w + wr::position + 8, p.z);
}

void update_all(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, wrestlers_update_all); }

void fight_starts(uint8_t* rdram, RegisterContext* ctx) {
    w16(rdram, data::intro_flags, rdram_read_u16(rdram, data::intro_flags) | kIntroFightStarted);
    call(rdram, ctx, hud_banner_show, {kBannerFightStarts});
    rdram_write_u8(rdram, data::match_phase, 5);
}

// The lasting values of each wrestler back into its slot's attribute bytes: the inverse of the
// copy the match start makes.
void copy_back(uint8_t* rdram) {
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t w = wrestler(s), a = game::data::slot_attr + 8 * s;
        rdram_write_u8(rdram, a + 0, uint8_t(s16(rdram, w + wr::health)));
        rdram_write_u8(rdram, a + 1, rdram_read_u8(rdram, w + wr::body_parts + 0));
        rdram_write_u8(rdram, a + 2, rdram_read_u8(rdram, w + wr::body_parts + 2));
        rdram_write_u8(rdram, a + 3, rdram_read_u8(rdram, w + wr::body_parts + 3));
        rdram_write_u8(rdram, a + 4, rdram_read_u8(rdram, w + wr::body_parts + 1));
        rdram_write_u8(rdram, a + 5, rdram_read_u8(rdram, w + wr::body_parts + 4));
        rdram_write_u8(rdram, a + 7, rdram_read_u8(rdram, data::slot_carry_byte + s));
        uint8_t bits = 0;
        if (rd32(rdram, w + wr::flags_high) & kHighCarried) bits |= 0x2;
        if (rd32(rdram, w + wr::flags_low) & kLowStaggered) bits |= 0x1;
        rdram_write_u8(rdram, a + 6, bits);
    }
}

} // namespace

// The control bytes cleared, the shared move file and each used
// slot's four files loaded
void match_load_wrestler_data::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u8(rdram, data::match_freeze, 0);
    rdram_write_u8(rdram, data::match_state_flags, 0);
    rdram_write_u8(rdram, data::match_phase, 0);
    StackFrame frame = StackFrame::with_records(ctx, game::asset_rec::kBytes);
    const uint32_t info = frame.at(0);
    load_file(rdram, ctx, info, flow::kSharedMoveFile, data::shared_move_file, kSharedMoveRoom);
    for (uint32_t s = 0; s < 4; ++s) {
        const int32_t selection = rdram_read_s32(rdram, game::data::slot_character + 4 * s);
        if (selection == -1) continue;
        const uint32_t first = first_file(rdram, selection, s);
        if (first == 0) continue;
        load_file(rdram, ctx, info, first + 0, data::slot_params + flow::kParamsBytes * s, flow::kParamsBytes);
        load_file(rdram, ctx, info, first + 1, data::move_table + move_table_rec::entries + flow::kMoveFileBytes * s,
                  flow::kMoveFileBytes);
        load_file(rdram, ctx, info, first + 2, data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s,
                  anim_map_rec::kBytes);
        load_file(rdram, ctx, info, first + 3, data::slot_reaction_table + flow::kReactionBytes * s,
                  flow::kReactionBytes);
    }
}

// (slot): the slot's eight remembered strikes back to reach 150 and 15 frames
void strike_memory_reset::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "strike_memory_reset", "slot", 4, slot)) return;
    for (uint32_t k = 0; k < kStrikeEntries; ++k) {
        const uint32_t e = data::strike_memory + 64 * slot + 8 * k;
        rdram_write_f32(rdram, e, kStrikeReach);
        w16(rdram, e + 4, kStrikeFrames);
        w16(rdram, e + 6, 0);
    }
}

// The four wrestler records and the per-slot counters from the set-up block
void match_setup_wrestlers::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t rules = rule_flags(rdram);
    const bool four_in_ring = (rdram_read_u16(rdram, game::data::option_flags) & kOptionFourInRing) != 0;
    const bool slot3_unused = rdram_read_s32(rdram, game::data::slot_character + 12) == -1;
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t w = wrestler(s), attrs = game::data::slot_attr + 8 * s;
        const RdramRecord r{rdram, w};
        r.set8(wr::slot, uint8_t(s));
        r.set16(wr::character, uint16_t(rdram_read_u32(rdram, game::data::slot_character + 4 * s)));
        r.set16(wr::gauge, uint16_t(kStartGauge));
        r.set16(wr::action, 0);
        r.set16(wr::phase, 0);
        r.set8(wr::hit_count, 0);
        r.set16(wr::countdown, 0);
        r.set_f32(wr::height, kStartHeight);
        r.set8(wr::link1, 0);
        r.set8(wr::link2, 0);
        r.set8(wr::follower, 255);
        r.set8(wr::follower + 1, 255);

        const uint8_t health = rdram_read_u8(rdram, attrs + 0);
        r.set16(wr::max_health, health);
        r.set16(wr::health, health);
        r.set8(wr::body_parts + 0, rdram_read_u8(rdram, attrs + 1));
        r.set8(wr::body_parts + 2, rdram_read_u8(rdram, attrs + 2));
        r.set8(wr::body_parts + 3, rdram_read_u8(rdram, attrs + 3));
        r.set8(wr::body_parts + 1, rdram_read_u8(rdram, attrs + 4));
        r.set8(wr::body_parts + 4, rdram_read_u8(rdram, attrs + 5));
        rdram_write_u8(rdram, data::slot_carry_byte + s, rdram_read_u8(rdram, attrs + 7));

        call(rdram, ctx, wrestler_health_regen_tick, {w, 0});
        call(rdram, ctx, wrestler_gauge_update, {w, 0});
        r.set32(wr::params, data::slot_params + flow::kParamsBytes * s);
        call(rdram, ctx, strike_memory_reset, {s});
        for (uint32_t t : flow::tallies) w16(rdram, t + 2 * s, 0);
        w16(rdram, data::slot_damage_rate + 2 * s, kStartDamageRate);
        for (uint32_t b = 0; b < 32; b += 4) wr32(rdram, data::used_moves_bitmap + 32 * s + b, 0);
        w16(rdram, data::action_tally + 2 * s, 0);
        w16(rdram, data::flagged_move_tally + 2 * s, 0);
        call(rdram, ctx, ai_init_slot, {s});

        uint32_t high = 0, lo = (rules & rdram_read_u16(rdram, data::cpu_bit_table + 2 * s)) != 0 ? kLowCpu : 0;
        if (rules & rdram_read_u16(rdram, data::side_bit_table + 2 * s)) lo |= kLowSideA;
        const uint8_t carried = rdram_read_u8(rdram, attrs + 6);
        if (carried & 0x2) high |= kHighCarried;
        if (carried & 0x1) lo |= kLowStaggered;

        if (rules & kRuleSingles) {
            lo |= kLowActive | kLowRing;
            place(rdram, w, start_point(rdram, data::singles_start_points, s));
            r.set8(wr::target, uint8_t(s ^ 1));
        }
        if (rules & kRuleEveryone) {
            lo |= kLowActive | kLowRing;
            place(rdram, w, start_point(rdram, data::fourway_start_points, s));
            r.set8(wr::target, uint8_t(s ^ 3));
        }
        if (rules & kRuleTeam) {
            // Three wrestlers: slot 2 stands alone, at the one-on-one point of slot 1.
            const bool alone = s == 2 && slot3_unused;
            const uint32_t partner = alone ? s : s ^ 1;
            r.set8(wr::watched, uint8_t(partner));
            place(rdram, w,
                  alone ? start_point(rdram, data::singles_start_points, 1)
                        : start_point(rdram, data::team_start_points, s));
            const bool shares_pad = pad_word(rdram, partner) == pad_word(rdram, s);
            if (four_in_ring) {
                lo |= kLowActive | kLowRing;
                r.set8(wr::target, uint8_t(s == 1 && slot3_unused ? 2 : s ^ 2));
                if ((s & 1) != 0 && shares_pad) lo |= kLowCpu;
            } else {
                lo |= (s & 1) == 0 ? kLowActive | kLowRing : kLowRing;
                r.set8(wr::target, uint8_t((s & 2) ^ 2));
                if ((lo & kLowActive) == 0 && shares_pad) lo |= kLowCpu;
            }
        }
        r.set32(wr::flags_high, high);
        r.set32(wr::flags_low, lo);
        for (uint32_t b = 0; b < setup::kSlotStatsBytes; b += 4)
            wr32(rdram, game::data::slot_stats + setup::kSlotStatsBytes * s + b, 0);
    }

    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t polar = frame.at(0);
    for (uint32_t s = 0; s < 4; ++s) {
        const int8_t target = rdram_read_s8(rdram, wrestler(s) + wr::target);
        if (!index_ok("match_setup_wrestlers", "target slot", target, 4)) continue;
        call(rdram, ctx, vec_polar_xz, {wrestler(s) + wr::position, wrestler(uint32_t(target)) + wr::position, polar});
        wr32(rdram, wrestler(s) + wr::facing, rd32(rdram, polar + 0x0C));
    }
    call(rdram, ctx, team_record_start_health);
    for (uint32_t i = 0; i < setup::kResultRatings; ++i) rdram_write_u8(rdram, game::data::result_ratings + i, 0);
    // The hit search may run before a slot's radii are measured: it then finds no radius at all
    // rather than the last match's.
    for (uint32_t i = 0; i < 4 * kHitRadiusRowBytes; i += 4) rdram_write_u32(rdram, data::hit_radius_table + i, 0);
}

void match_idle::body(uint8_t*, RegisterContext*) {}

// (slot): no count shown, nobody pinned, the slot's pin clock at 0:00
void match_pin_reset::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "match_pin_reset", "slot", 4, slot)) return;
    rdram_write_u8(rdram, data::pin_count_shown, 0);
    rdram_write_u8(rdram, data::pin_slot, 0xFF);
    call(rdram, ctx, hud_count_hide);
    call(rdram, ctx, match_clock_set, {data::pin_clocks + 6 * slot, 0, 0});
}

// The count-out display and clock reset, the counts to go from the rule
void match_countout_reset::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, hud_digit_count_clear);
    call(rdram, ctx, match_clock_set, {data::countout_clock, 0, 0});
    const int8_t rule = rdram_read_s8(rdram, game::data::countout_rule);
    if (!index_ok("match_countout_reset", "count-out rule", rule, flow_tab::kCountoutRules)) return;
    rdram_write_u8(rdram, data::countout_count, rdram_read_u8(rdram, data::countout_start_table + uint32_t(rule)));
}

// One entrance requested after the other in the rule's order; bit 0x1 once all are done
void match_intro_sequencer::body(uint8_t* rdram, RegisterContext*) {
    const uint16_t rules = rule_flags(rdram);
    uint16_t e = rdram_read_u16(rdram, data::intro_flags);
    const auto done = [&e](uint32_t k) { return (e & (0x4u << k)) != 0; };
    const auto request = [&e](uint32_t k) { e = uint16_t(e | (0x40u << k)); };
    // A slot without a wrestler has no entrance to wait for, under every rule (the game's own
    // sequence knows it only of slot 3 under the team rule).
    for (uint32_t k = 0; k < 4; ++k)
        if (rdram_read_s32(rdram, game::data::slot_character + 4 * k) == -1) e = uint16_t(e | (0x4u << k));
    if ((rules & (kRuleSingles | kRuleTeam | kRuleEveryone)) == 0) {
        // No rule names the order of the entrances: the match goes on without them.
        std::fprintf(stderr, "[krv][match] match_intro_sequencer: rule word %04X names no rule; no entrances\n", rules);
        e |= kIntroDone;
    }
    if (rules & kRuleSingles) {
        if (!done(1)) request(1);
        if (done(1) && !done(0)) request(0);
        if (done(0) && done(1)) e |= kIntroDone;
    }
    if (rules & kRuleTeam) {
        if (!done(2)) request(2);
        if (done(2) && !done(3)) request(3);
        if (done(2) && done(3) && !done(0)) request(0);
        if (done(0) && done(2) && done(3) && !done(1)) request(1);
        if (done(0) && done(1) && done(2) && done(3)) e |= kIntroDone;
    }
    if (rules & kRuleEveryone) {
        if (!done(3)) request(3);
        if (done(3) && !done(2)) request(2);
        if (done(3) && done(2) && !done(1)) request(1);
        if (done(3) && done(2) && done(1) && !done(0)) request(0);
        if (done(0) && done(1) && done(2) && done(3)) e |= kIntroDone;
    }
    w16(rdram, data::intro_flags, e);
}

// -> the winner shown at the results (a human loser rather than a CPU
// winner), or -1 for none or more than two winners
void match_pick_featured_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t result = rd32(rdram, game::data::result_word);
    int32_t winners[4], losers[4], nw = 0, nl = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        if (result & rdram_read_u16(rdram, data::win_bit_table + 2 * s)) winners[nw++] = int32_t(s);
        if (result & rdram_read_u16(rdram, data::lose_bit_table + 2 * s)) losers[nl++] = int32_t(s);
    }
    if (nw == 0 || nw > 2) return set_result_u32(ctx, uint32_t(-1));
    int32_t pick = winners[0];
    if (nl > 0 && (low(rdram, uint32_t(winners[0])) & kLowCpu) && !(low(rdram, uint32_t(losers[0])) & kLowCpu))
        pick = losers[0];
    if (rule_flags(rdram) & kRuleTeam) {
        const uint32_t partner = wrestler(uint32_t(winners[0]) ^ 1);
        wr32(rdram, partner + wr::flags_low, rd32(rdram, partner + wr::flags_low) | kLowWinner);
    }
    set_result_u32(ctx, uint32_t(pick));
}

// One frame of the match's phase machine
void match_phase_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint8_t phase = rdram_read_u8(rdram, data::match_phase);
    switch (phase) {
    case 0:
        call(rdram, ctx, match_idle);
        rdram_write_u8(rdram, data::update_start_slot, 0);
        w16(rdram, game::data::match_record_index, 0);
        w16(rdram, data::intro_flags, 0);
        w16(rdram, data::phase_counter, 0);
        w16(rdram, data::ended_from_pause, 0);
        call(rdram, ctx, random_init, {10});
        call(rdram, ctx, match_clock_set, {data::match_clock, 0, 0});
        call(rdram, ctx, match_clock_set, {data::display_clock, 0, 0});
        for (uint32_t s = 0; s < 4; ++s) call(rdram, ctx, match_pin_reset, {s});
        call(rdram, ctx, match_countout_reset);
        call(rdram, ctx, props_reset_requests);
        call(rdram, ctx, match_setup_wrestlers);
        update_all(rdram, ctx);
        rdram_write_u8(rdram, data::match_phase, 1);
        break;
    case 1: {
        update_all(rdram, ctx);
        const int16_t n = int16_t(s16(rdram, data::phase_counter) + 1);
        w16(rdram, data::phase_counter, n);
        if (n >= int16_t(kOpeningFrames)) rdram_write_u8(rdram, data::match_phase, 2);
        break;
    }
    case 2:
        call(rdram, ctx, match_intro_sequencer);
        update_all(rdram, ctx);
        if (rdram_read_u16(rdram, data::intro_flags) & kIntroDone) {
            w16(rdram, data::cam_cue, 0);
            if ((rule_flags(rdram) & kRuleTeam) &&
                !(rdram_read_u16(rdram, game::data::option_flags) & kOptionFourInRing)) {
                rdram_write_u8(rdram, data::match_phase, 3);
            } else {
                w16(rdram, data::phase_counter, 0);
                rdram_write_u8(rdram, data::match_phase, 4);
            }
        }
        break;
    case 3:
        update_all(rdram, ctx);
        // A slot without a wrestler has nobody to wait for (the game waits for wrestler 1 whatever).
        if ((!slot_used(rdram, 1) || (low(rdram, 1) & kLowApron)) &&
            (!slot_used(rdram, 3) || (low(rdram, 3) & kLowApron)))
            fight_starts(rdram, ctx);
        break;
    case 4: {
        update_all(rdram, ctx);
        const int16_t n = int16_t(s16(rdram, data::phase_counter) + 1);
        w16(rdram, data::phase_counter, n);
        if (n >= int16_t(kBellFrames)) fight_starts(rdram, ctx);
        break;
    }
    case 5: {
        update_all(rdram, ctx);
        // Every check runs every frame; any one that reports the end moves the phase on once.
        bool over = false;
        for (uint32_t check : {match_check_pin, match_check_time_limit, match_check_countout}) {
            call(rdram, ctx, check);
            over = over || result(ctx) != 0;
        }
        for (uint32_t mask : {0x40u, 0x20u}) {
            call(rdram, ctx, match_check_flag_defeat, {0, mask});
            over = over || result(ctx) != 0;
        }
        if (over) rdram_write_u8(rdram, data::match_phase, 6);
        break;
    }
    case 6:
        rdram_write_u8(rdram, data::match_state_flags, rdram_read_u8(rdram, data::match_state_flags) | kEndStarted);
        call(rdram, ctx, match_pick_featured_slot);
        rdram_write_u8(rdram, data::featured_slot, uint8_t(result(ctx)));
        update_all(rdram, ctx);
        wr32(rdram, data::results_timer, 0);
        rdram_write_u8(rdram, data::match_phase, 7);
        break;
    case 7: {
        if (rdram_read_u8(rdram, data::match_state_flags) & kEndResultsCamera) {
            // Without a single featured slot there is no camera entry to read: the results camera alone.
            const uint8_t featured = rdram_read_u8(rdram, data::featured_slot);
            const uint16_t entry = featured < 4 ? rdram_read_u16(rdram, data::featured_cam_table + 2 * featured) : 0;
            w16(rdram, data::cam_cue, entry | kEndResultsCamera);
        }
        update_all(rdram, ctx);
        int32_t t = rdram_read_s32(rdram, data::results_timer) + 1;
        wr32(rdram, data::results_timer, uint32_t(t));
        if (t == kResultsShown) {
            call(rdram, ctx, mtext_results_build, {uint32_t(int32_t(s16(rdram, data::results_margin)))});
            call(rdram, ctx, results_rate_match);
        }
        if (t > kResultsShown) {
            for (uint32_t p = 0; p < 4; ++p)
                if (rdram_read_u16(rdram, pad_rec(p) + game::pad_rec::pressed) & kResultsSkip) t = kResultsEnd;
            wr32(rdram, data::results_timer, uint32_t(t));
        }
        if (t >= kResultsEnd) {
            rdram_write_u8(rdram, data::match_state_flags,
                           rdram_read_u8(rdram, data::match_state_flags) | kEndFinished);
            if (s16(rdram, data::ended_from_pause) == 0) copy_back(rdram);
        }
        break;
    }
    default: break;
    }
}

} // namespace match
