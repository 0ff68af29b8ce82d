// The fight's end checks, run every frame of the fight in a fixed order: the pin count, the time
// limit, the count-out and the two defeat flags. A beaten wrestler ends a fall: it is recorded in
// the set-up block for the front end, winners and losers are marked and the HUD announces it.
// Whether the fall also ends the match is the rules' business (one fall, team elimination, the
// last one standing). Also the status queries the HUD and the camera ask.
#include <cstdio>

#include "../hud_anim.hpp"
#include "../victory.hpp"

namespace match {

namespace {

using namespace victory;
namespace wr = wrestler_rec;

int8_t s8(const uint8_t* rdram, uint32_t a) { return rdram_read_s8(rdram, a); }
uint32_t low(const uint8_t* rdram, uint32_t slot) { return rdram_read_u32(rdram, wrestler(slot) + wr::flags_low); }
void set_low(uint8_t* rdram, uint32_t slot, uint32_t v) { rdram_write_u32(rdram, wrestler(slot) + wr::flags_low, v); }
bool has_character(const uint8_t* rdram, uint32_t slot) { return s16(rdram, wrestler(slot) + wr::character) != -1; }
uint16_t rules(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::rule_flags); }
uint16_t options(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::option_flags); }
uint32_t pin_clock(uint32_t slot) { return data::pin_clocks + g::kClockBytes * slot; }

// The first fight frame: the time check has ticked the match clock once. A rule outside its
// table is told then, once a match, rather than every frame.
bool first_fight_frame(const uint8_t* rdram) {
    return s16(rdram, data::match_clock + clock_rec::minutes) == 0 &&
           s16(rdram, data::match_clock + clock_rec::seconds) == 0 &&
           s16(rdram, data::match_clock + clock_rec::frames) <= 1;
}

// The count-out's start count by the rule; false for a rule outside the table.
bool countout_start(const uint8_t* rdram, int8_t& start) {
    const int8_t rule = s8(rdram, game::data::countout_rule);
    if (rule < 0 || uint32_t(rule) >= tab::kCountoutRules) return false;
    start = s8(rdram, data::countout_start_table + uint32_t(rule));
    return true;
}

// Ends a fall with one winner (the slot that beat s, none when it names none) and s as the loser.
void end_single_fall(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t flags) {
    StackFrame frame = StackFrame::with_records(ctx, 8);
    const uint32_t winners = frame.at(0), losers = frame.at(4);
    rdram_write_u32(rdram, winners, 0xFFFFFFFFu);
    rdram_write_u32(rdram, losers, 0xFFFFFFFFu);
    rdram_write_u8(rdram, winners, rdram_read_u8(rdram, wrestler(s) + kBeatenBy));
    rdram_write_u8(rdram, losers, uint8_t(s));
    call(rdram, ctx, match_end_fall, {winners, losers, flags});
}

bool wrestler_out(uint8_t* rdram, RegisterContext* ctx, uint32_t s) {
    call(rdram, ctx, match_wrestler_out, {s});
    return result(ctx) != 0;
}

// A slot of a list as end_fall reads it: true for a slot 0..3; a byte past 3 other than the end
// is told and ends the list too.
bool list_slot(const uint8_t* rdram, uint32_t list, uint32_t i, uint32_t& slot) {
    const uint8_t b = rdram_read_u8(rdram, list + i);
    if (b == kNone) return false;
    if (b > 3) {
        std::fprintf(stderr, "[krv][match] match_end_fall: list entry %u names slot %u; the list ends there\n", i, b);
        return false;
    }
    slot = b;
    return true;
}

} // namespace

// -> the active (0x1 << slot) and eliminated (0x40 << slot) wrestlers of
// the used slots; 0x10 when an active one is in a hold, 0x20 when one is outside the ring
void match_wrestler_state_bits::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t bits = 0, a = 0x1, b = 0x40;
    for (uint32_t s = 0; s < 4; ++s, a <<= 1, b <<= 1) {
        if (rdram_read_s32(rdram, game::data::slot_character + 4 * s) == -1) continue;
        const uint32_t lo = low(rdram, s), hi = rdram_read_u32(rdram, wrestler(s) + wr::flags_high);
        if (lo & kLowOut) {
            bits |= b;
        } else if (lo & kLowActive) {
            bits |= a;
            if (hi & kHighInHold) bits |= 0x10;
            if (lo & kLowFloor) bits |= 0x20;
        }
    }
    set_result_u32(ctx, bits & 0xFFFF);
}

// (slot) -> 1 when a struggling wrestler's aimed body part is worn to 9
// or less, or another's health is below 25
void match_wrestler_in_danger::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    set_result_u32(ctx, 0);
    if (!index_arg(ctx, reg::a0, "match_wrestler_in_danger", "slot", 4, s)) return;
    const uint32_t w = wrestler(s);
    if (s16(rdram, w + wr::action) == kActionStruggle) {
        const int8_t t = s8(rdram, w + wr::target);
        if (!index_ok("match_wrestler_in_danger", "target slot", t, 4)) return;
        const uint8_t part = rdram_read_u8(rdram, wrestler(uint32_t(t)) + kMoveAimedPart);
        if (!index_ok("match_wrestler_in_danger", "body part", part, 5)) return;
        return set_result_u32(ctx, rdram_read_u8(rdram, w + wr::body_parts + part) <= 9 ? 1 : 0);
    }
    call(rdram, ctx, match::wrestler_get_health, {w});
    set_result_u32(ctx, result_s32(ctx) < 25 ? 1 : 0);
}

// (slot of the eliminated wrestler): its partner fights on; a player who lost
// his wrestler takes over a partner the CPU drove
void match_team_handover::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    if (!index_arg(ctx, reg::a0, "match_team_handover", "slot", 4, s)) return;
    const uint32_t p = s ^ 1;
    set_low(rdram, p, low(rdram, p) | kLowActive);
    if ((rules(rdram) & kRuleTeam) && !(options(rdram) & kOptionFourInRing) && !(low(rdram, s) & kLowCpu) &&
        (low(rdram, p) & kLowCpu)) {
        set_low(rdram, s, low(rdram, s) ^ kLowCpu);
        set_low(rdram, p, low(rdram, p) ^ kLowCpu);
    }
}

// The match ends with no decision
void match_end_from_pause::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame = StackFrame::with_records(ctx, 4);
    const uint32_t none = frame.at(0);
    rdram_write_u32(rdram, none, 0xFFFFFFFFu);
    call(rdram, ctx, match_end_fall, {none, none, kMatchOver | kNoDecision});
    w16(rdram, data::ended_from_pause, 1);
}

// -> 1 when a pinfall ended the match
void match_check_pin::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, 0);
    const int8_t pinned = s8(rdram, data::pin_slot);
    if (pinned == -1) {
        int8_t start;
        // A pin count starts only while no count-out count runs (a rule without a count runs none).
        if (countout_start(rdram, start) && s8(rdram, data::countout_count) != start) return;
        for (uint32_t s = 0; s < 4; ++s) {
            if (has_character(rdram, s) && (low(rdram, s) & kLowPinned)) {
                rdram_write_u8(rdram, data::pin_slot, uint8_t(s));
                break;
            }
        }
        return;
    }
    if (!index_ok("match_check_pin", "pin slot", pinned, 4)) {
        rdram_write_u8(rdram, data::pin_slot, 0xFF);
        return;
    }
    const uint32_t s = uint32_t(pinned), w = wrestler(s), clock = pin_clock(s);
    const int16_t health = s16(rdram, w + wr::health);
    if (low(rdram, s) & kLowPinned) {
        call(rdram, ctx, match::match_clock_tick, {clock, kClockRate});
        const int16_t count = s16(rdram, clock + clock_rec::seconds);
        if (count == s8(rdram, data::pin_count_shown)) return set_result_u32(ctx, 0);
        rdram_write_u8(rdram, data::pin_count_shown, uint8_t(count));
        call(rdram, ctx, match::hud_pin_count_show, {uint32_t(int32_t(count))});
        // Counts past 3 (a fall that let the match go on) have no sound.
        if (health < 50 && index_ok("match_check_pin", "count", count, tab::kPinSounds))
            call(rdram, ctx, game::sfx_play_for_wrestler,
                 {s, rdram_read_u32(rdram, data::pin_sound_table + 4 * uint32_t(count))});
        if (count != 3) return set_result_u32(ctx, 0);
        if (wrestler_out(rdram, ctx, s)) {
            end_single_fall(rdram, ctx, s, kMatchOver | kPinfall);
            return set_result_u32(ctx, 1);
        }
        end_single_fall(rdram, ctx, s, kPinfall);
        return set_result_u32(ctx, 0);
    }
    // Kicked out: a kick-out late in the third count is a near fall.
    call(rdram, ctx, match::hud_count_hide);
    if (s8(rdram, data::pin_count_shown) == 2 && s16(rdram, clock + clock_rec::frames) >= 20) {
        call(rdram, ctx, match::hud_announce_caption1);
        if (health < 50) {
            call(rdram, ctx, game::sfx_play_for_wrestler, {s, 40});
            call(rdram, ctx, game::sfx_play_for_wrestler, {s, 41});
        }
    }
    call(rdram, ctx, match::match_clock_set, {clock, 0, 0});
    rdram_write_u8(rdram, data::pin_count_shown, 0);
    rdram_write_u8(rdram, data::pin_slot, 0xFF);
    set_result_u32(ctx, 0);
}

// -> 1 when the count-out's judgement ended the match
void match_check_countout::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, 0);
    const int8_t rule = s8(rdram, game::data::countout_rule);
    if (rule == 0 || (options(rdram) & kOptionNoCountout) || s8(rdram, data::pin_slot) != -1) return;
    int8_t start;
    if (!countout_start(rdram, start)) {
        if (first_fight_frame(rdram))
            std::fprintf(stderr,
                         "[krv][match] match_check_countout: count-out rule %d has no count; nobody is counted out\n",
                         rule);
        return;
    }
    const bool team = (rules(rdram) & kRuleTeam) != 0;
    bool counted = false;
    for (uint32_t s = 0; s < 4 && !counted; ++s) {
        const uint32_t lo = low(rdram, s);
        counted = has_character(rdram, s) && !(lo & kLowOut) && (lo & kLowFloor) && (!team || (lo & kLowActive));
    }
    if (!counted) {
        call(rdram, ctx, match_countout_reset);
        return set_result_u32(ctx, 0);
    }
    call(rdram, ctx, match::match_clock_tick, {data::countout_clock, kClockRate});
    const int8_t left = s8(rdram, data::countout_count);
    const int16_t interval = left > 5 ? 2 : left >= 3 ? 3 : 4;
    if (s16(rdram, data::countout_clock + clock_rec::seconds) != interval) return set_result_u32(ctx, 0);
    const int8_t now = int8_t(left - 1);
    rdram_write_u8(rdram, data::countout_count, uint8_t(now));
    call(rdram, ctx, match::match_clock_set, {data::countout_clock, 0, 0});
    call(rdram, ctx, match::hud_digit_count_show, {uint32_t(int32_t(start) - int32_t(now))});
    // A count already at or below 0 (a rule that counts none) is out too, rather than counting
    // on round the byte.
    if (now > 0) return set_result_u32(ctx, 0);
    call(rdram, ctx, match_judge, {kCountout});
}

// -> 1 when the time limit's judgement ended the match
void match_check_time_limit::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, match::match_clock_tick, {data::match_clock, kClockRate});
    call(rdram, ctx, match::match_clock_tick, {data::display_clock, kClockRate});
    set_result_u32(ctx, 0);
    const int8_t rule = s8(rdram, game::data::time_limit_code);
    const auto show = [&](uint32_t clock) {
        call(rdram, ctx, match::hud_clock_show,
             {uint32_t(int32_t(s16(rdram, clock + clock_rec::seconds))),
              uint32_t(int32_t(s16(rdram, clock + clock_rec::minutes)))});
    };
    if (rule != 0 && (rule < 0 || uint32_t(rule) >= tab::kTimeLimitRules)) {
        if (first_fight_frame(rdram))
            std::fprintf(stderr,
                         "[krv][match] match_check_time_limit: time-limit rule %d has no limit; the match has none\n",
                         rule);
    } else if (rule != 0) {
        show(data::match_clock);
        if (s16(rdram, data::match_clock + clock_rec::minutes) != s8(rdram, data::time_limit_table + uint32_t(rule)))
            return;
        call(rdram, ctx, match_judge, {kTimeLimit});
        return;
    }
    if (s16(rdram, data::match_clock + clock_rec::minutes) >= 1000)
        call(rdram, ctx, match::match_clock_set, {data::match_clock, 1000, 0});
    if (s16(rdram, data::display_clock + clock_rec::minutes) >= 60)
        call(rdram, ctx, match::match_clock_set, {data::display_clock, 0, 0});
    show(data::display_clock);
    set_result_u32(ctx, 0);
}

// (high word, low word of the mask) -> 1 when a defeat ended the match
void match_check_flag_defeat::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t mask_hi = gpr_u32(ctx, reg::a0), mask_lo = gpr_u32(ctx, reg::a1);
    const uint32_t kind = mask_lo == kLowDefeatA && mask_hi == 0 ? kFlagA : kFlagB;
    uint32_t ended = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t w = wrestler(s), hi = rdram_read_u32(rdram, w + wr::flags_high), lo = low(rdram, s);
        if (((hi & mask_hi) | (lo & mask_lo)) == 0) continue;
        rdram_write_u32(rdram, w + wr::flags_high, hi & ~mask_hi);
        set_low(rdram, s, lo & ~mask_lo);
        if (wrestler_out(rdram, ctx, s)) {
            end_single_fall(rdram, ctx, s, kind | kMatchOver);
            ++ended;
        } else {
            end_single_fall(rdram, ctx, s, kind);
        }
    }
    set_result_u32(ctx, ended != 0 ? 1 : 0);
}

// (winners, losers: slot bytes ended by 255; result flags)
void match_end_fall::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t winners = gpr_u32(ctx, reg::a0), losers = gpr_u32(ctx, reg::a1);
    uint32_t flags = gpr_u32(ctx, reg::a2);
    const int16_t n = s16(rdram, game::data::match_record_index);
    // Room for four records: a fifth would overwrite the count and the rule words after them.
    const bool recorded = n >= 0 && uint32_t(n) < blk::kResultRecs;
    const uint32_t rec = game::data::match_record + blk::kResultRecBytes * uint32_t(recorded ? n : 0);
    uint32_t first_winner = 0, first_loser = 0;
    const bool have_winner = list_slot(rdram, winners, 0, first_winner),
               have_loser = list_slot(rdram, losers, 0, first_loser);
    if (recorded) {
        w16(rdram, rec + result_rec::minutes, s16(rdram, data::match_clock + clock_rec::minutes));
        w16(rdram, rec + result_rec::seconds, s16(rdram, data::match_clock + clock_rec::seconds));
        w16(rdram, rec + result_rec::loser_move, have_loser ? s16(rdram, wrestler(first_loser) + kLastHitMove) : -1);
    } else {
        std::fprintf(stderr, "[krv][match] match_end_fall: fall %d finds the four result records full; not recorded\n",
                     n + 1);
    }
    if ((rules(rdram) & kRuleTeam) && have_winner && have_loser)
        flags |= (low(rdram, first_winner) & kLowSideA) ? kSideAWon : kSideBWon;
    for (uint32_t s = 0; s < 4; ++s) set_low(rdram, s, low(rdram, s) & ~kLowWinner);
    int32_t win_sum = 0, lose_sum = 0, win_n = 0, lose_n = 0;
    uint32_t slot;
    for (uint32_t i = 0; i < 2 && list_slot(rdram, winners, i, slot); ++i, ++win_n) {
        flags |= rdram_read_u16(rdram, data::win_bit_table + 2 * slot);
        set_low(rdram, slot, low(rdram, slot) | kLowWinner);
        win_sum += s16(rdram, wrestler(slot) + wr::health);
    }
    for (uint32_t i = 0; i < 3 && list_slot(rdram, losers, i, slot); ++i, ++lose_n) {
        flags |= rdram_read_u16(rdram, data::lose_bit_table + 2 * slot);
        set_low(rdram, slot, (low(rdram, slot) | kLowOut) & ~kLowActive);
        lose_sum += s16(rdram, wrestler(slot) + wr::health);
    }
    rdram_write_u32(rdram, game::data::result_word, flags);
    if (win_n != 0) win_sum /= win_n;
    if (lose_n != 0) lose_sum /= lose_n;
    if (recorded) rdram_write_u32(rdram, rec + result_rec::flags, flags);
    call(rdram, ctx, match_result_debug);
    int32_t margin = win_sum - lose_sum;
    if (margin < 0) margin = 0;
    w16(rdram, data::results_margin,
        trunc_to_int(double(margin) / read_f64(rdram, data::results_margin_scale) * 100.0));
    if (recorded) w16(rdram, game::data::match_record_index, n + 1);
    call(rdram, ctx, match::hud_result_show, {flags});
}

// (slot) -> 1 when that wrestler's fall ends the match
void match_wrestler_out::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    set_result_u32(ctx, 0);
    if (!index_arg(ctx, reg::a0, "match_wrestler_out", "slot", 4, s)) return;
    set_low(rdram, s, low(rdram, s) | kLowOut);
    const uint16_t r = rules(rdram);
    if (r & kRuleSingles) return set_result_u32(ctx, 1);
    if (r & kRuleTeam) {
        if (!(options(rdram) & kOptionElimination)) return set_result_u32(ctx, 1);
        const uint32_t p = s ^ 1;
        if (!has_character(rdram, p) || (low(rdram, p) & kLowOut)) return set_result_u32(ctx, 1);
        call(rdram, ctx, match_team_handover, {s});
        return set_result_u32(ctx, 0);
    }
    uint32_t standing = 0;
    for (uint32_t k = 0; k < 4; ++k) standing += has_character(rdram, k) && !(low(rdram, k) & kLowOut);
    set_result_u32(ctx, standing <= 1 ? 1 : 0);
}

// Reads the result flags, nothing more
void match_result_debug::body(uint8_t* rdram, RegisterContext*) {
    (void)rdram_read_u32(rdram, game::data::result_word);
}

} // namespace match
