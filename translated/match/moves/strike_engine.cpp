// A landed strike applied: the two wrestlers tied together, the victim's reaction word filled
// with what the strike asks of its reaction, a guarding or dodging victim's own outcome, the
// reversal or escape, the victim's recent hits counted, the reaction level rolled from weights by
// health, and the victim sent into the hit reaction.
#include <algorithm>

#include "../flow.hpp"
#include "../match.hpp"
#include "../props.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

// Offsets into a wrestler record, and the access width matters: kCounterWord is a halfword,
// kFlagsThird a word, the other three are bytes.
constexpr uint32_t kBeatenBy = 0x345, kHeldSlot = 0x35A, kCounterWord = 0x30, kFlagsThird = 0x24, kStrikeClass = 0x38F;
// kMaxRecentHits also bounds the weight table: level_row gives each count a 16-byte block, so four
// blocks fill 0x00 to 0x3F and a fifth would run into the rows at 0x40.
constexpr int32_t kMaxRecentHits = 4, kRecentHitFrames = 60;

uint32_t word_of(const uint8_t* rdram, uint32_t v) { return rd32(rdram, v + wr::hit_word); }
// Bits are only ever added here; the one place that clears old ones is act_strike_land, which
// overwrites the whole word at the start of a hit.
void add_word(uint8_t* rdram, uint32_t v, uint32_t bits) { wr32(rdram, v + wr::hit_word, word_of(rdram, v) | bits); }
bool front_contact(const uint8_t* rdram, uint32_t v) {
    return (rd32(rdram, v + wr::flags_low) & kLowBlowAlongFacing) != 0;
}
int16_t action_of(const uint8_t* rdram, uint32_t w) { return rdram_read_s16(rdram, w + wr::action); }
// The argument order matters: it compares whom the first wrestler watches with the slot of the
// second, and without the tag rule nobody counts as a partner.
bool partners(const uint8_t* rdram, uint32_t a, uint32_t v) {
    return (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) &&
           rdram_read_s8(rdram, a + wr::watched) == rdram_read_s8(rdram, v + wr::slot);
}

// The weight row of the reaction level roll for the victim's situation and health bracket.
uint32_t level_row(const uint8_t* rdram, uint32_t v, uint32_t word, uint32_t b) {
    // A count of 0 is read as 1, which keeps n - 1 from wrapping below the first block of rows.
    const int32_t n = std::clamp<int32_t>(rdram_read_u8(rdram, v + wr::hit_count), 1, kMaxRecentHits);
    // The first matching test wins, so a word with both 0x200 and 0x1 takes column 0.
    const int col = (word & 0x202) ? 0 : (word & 0x4) ? 1 : (word & 0x1) ? 2 : 3;
    // Bit 0x40 overrides running, the victim's action and the column alike.
    if (word & 0x40) return data::reaction_level_weights + 0xd8 + 4 * b;
    if (rd32(rdram, v + wr::flags_low) & kLowRunning) {
        // Columns 0 and 2 have one 4-byte row per health bracket, while columns 1 and 3 use a
        // single row whatever the health.
        const uint32_t rows[] = {data::reaction_level_weights + 0x68 + 4 * b, data::reaction_level_weights + 0x78,
                                 data::reaction_level_weights + 0x58 + 4 * b, data::reaction_level_weights + 0x7c};
        return rows[col];
    }
    const int16_t act = action_of(rdram, v);
    if (act == 44) {
        const uint32_t rows[] = {data::reaction_level_weights + 0x90 + 4 * b, data::reaction_level_weights + 0xa0,
                                 data::reaction_level_weights + 0x80 + 4 * b, data::reaction_level_weights + 0xa4};
        return rows[col];
    }
    if (act == 43) {
        // Column 2 steps by 6 bytes here, three weights a row instead of two: bracket 3 starts at
        // 0xa8 + 18 = 0xba and ends at 0xc0, where column 0 begins.
        const uint32_t rows[] = {data::reaction_level_weights + 0xc0 + 4 * b, data::reaction_level_weights + 0xd0,
                                 data::reaction_level_weights + 0xa8 + 6 * b, data::reaction_level_weights + 0xd4};
        return rows[col];
    }
    // Column 2 is the one place where the recent hits count: with 3 hits and bracket 2 the row
    // lies at 16 * 2 + 4 * 2 = 0x28.
    const uint32_t rows[] = {data::reaction_level_weights + 0x40 + 4 * b, data::reaction_level_weights + 0x50,
                             data::reaction_level_weights + 16 * uint32_t(n - 1) + 4 * b,
                             data::reaction_level_weights + 0x54};
    return rows[col];
}

void roll_level(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    const int32_t h = int32_t(call(rdram, ctx, wrestler_get_health, {v}));
    // A health below every threshold has no rows of its own: it takes the last bracket's.
    uint32_t b = 3;
    // The first step that the health reaches wins, so the steps must run from high to low for the
    // later brackets to be reachable.
    for (uint32_t i = 0; i < 4; ++i) {
        if (h >= rdram_read_s16(rdram, data::reaction_health_steps + 2 * i)) {
            b = i;
            break;
        }
    }
    const uint32_t word = word_of(rdram, v);
    const uint32_t row = level_row(rdram, v, word, b);
    int32_t d = int32_t(call(rdram, ctx, random_draw, {}));
    int32_t k = 0;
    // Each weight is the width of one level, and the draw is walked down through them. With
    // weights 600 and 300, a draw of 700 leaves 100 after the first and stops at k = 1, which sets
    // 0x4000; a draw of exactly 600 stays at k = 0.
    while (k < 4 && d > rdram_read_s16(rdram, row + 2 * uint32_t(k))) {
        d -= rdram_read_s16(rdram, row + 2 * uint32_t(k));
        ++k;
    }
    // These strikes react one level higher, so 0x2000 is never set for them, and a roll of 2
    // becomes 3 and sets none of the three bits.
    if (word & 0x206) ++k;
    if (k == 0)
        add_word(rdram, v, 0x2000);
    else if (k == 1)
        add_word(rdram, v, 0x4000);
    else if (k == 2)
        add_word(rdram, v, 0x8000);
}

// Takes the place of the level roll for a victim on the apron. The tests are independent and look
// at the word as it was on entry, so bits added by one line don't trigger another, and a word with
// several strike bits collects several outcomes.
void apron_outcome(uint8_t* rdram, RegisterContext* ctx, uint32_t v) {
    const uint32_t word = word_of(rdram, v);
    // A draw of 700 still gives 0x80000, 701 gives 0x100000.
    if (word & 0x1) add_word(rdram, v, int32_t(call(rdram, ctx, random_draw, {})) <= 700 ? 0x80000 : 0x100000);
    if (word & 0xE0) add_word(rdram, v, int32_t(call(rdram, ctx, random_draw, {})) <= 800 ? 0x80000 : 0x200000);
    if (word & 0x206) add_word(rdram, v, 0x100000);
    if (word & 0x18) add_word(rdram, v, 0x200000);
    if (word & 0x100) add_word(rdram, v, 0x100000);
}

// Maps the attacker's move to its bit in the counter word. The last four, moves 20, 21, 23 and 24,
// make up the mask 0x3C00 by which act_try_counter picks the follow pair of actions; an unlisted
// move adds nothing.
uint16_t countered_move_bit(int16_t move) {
    switch (move) {
    case 123: return 0x4;
    case 124: return 0x8;
    case 125: return 0x10;
    case 126: return 0x20;
    case 128: return 0x40;
    case 131: return 0x80;
    case 5: return 0x100;
    case 6: return 0x200;
    case 20: return 0x400;
    case 21: return 0x800;
    case 23: return 0x1000;
    case 24: return 0x2000;
    default: return 0;
    }
}

// The flag is read through the pointer in the attacker's record, and act_try_counter needs it
// clear before a strike of action 29 can be countered.
bool ability_clear(const uint8_t* rdram, uint32_t a) {
    const uint32_t params = rd32(rdram, a + wr::params);
    return (rd32(rdram, params + 0x24) & 0x2) == 0;
}

// Ties both records together: each targets the other and both are protected, but the leader flag
// and kHeldSlot go to the counterer alone, and kBeatenBy to the attacker.
void link_counter(uint8_t* rdram, uint32_t d, uint32_t a) {
    wr32(rdram, d + wr::flags_low, rd32(rdram, d + wr::flags_low) | kLowLeader | kLowUpdated);
    wr32(rdram, d + wr::flags_high, rd32(rdram, d + wr::flags_high) | kHighProtected);
    wr32(rdram, a + wr::flags_low, rd32(rdram, a + wr::flags_low) | kLowUpdated);
    wr32(rdram, a + wr::flags_high, rd32(rdram, a + wr::flags_high) | kHighProtected);
    const uint8_t a_slot = rdram_read_u8(rdram, a + wr::slot), d_slot = rdram_read_u8(rdram, d + wr::slot);
    rdram_write_u8(rdram, d + kHeldSlot, a_slot);
    rdram_write_u8(rdram, d + wr::target, a_slot);
    rdram_write_u8(rdram, a + wr::target, d_slot);
    rdram_write_u8(rdram, a + kBeatenBy, d_slot);
}

// The highest action timer at which a counter is still possible, by the parameter byte's index.
bool timer_allows(uint8_t* rdram, RegisterContext* ctx, int16_t timer, int16_t limit) {
    if (timer > limit) return false;
    // At exactly 3 the counter also hangs on a chance roll; a timer of 2 within the limit passes
    // without one.
    return timer != 3 || call(rdram, ctx, random_chance, {500}) != 0;
}

} // namespace

// (attacker, victim, reaction word of the strike)
void act_strike_land::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1), h = gpr_u32(ctx, reg::a2);
    const uint32_t vh = rd32(rdram, v + wr::flags_high);
    // This must stay ahead of the writes below, so that a victim in a closed hold keeps its record
    // untouched.
    if ((vh & kHighInHold) && !(vh & kHighOpenInHold)) return;
    const uint8_t a_slot = rdram_read_u8(rdram, a + wr::slot);
    rdram_write_u8(rdram, a + wr::hit_count, 0);
    rdram_write_u8(rdram, v + kBeatenBy, a_slot);
    // A partner's hit is still noted in kBeatenBy but doesn't turn the victim's target to the
    // partner.
    if (!partners(rdram, a, v)) rdram_write_u8(rdram, v + wr::target, a_slot);
    // Replaces the word left by the previous hit, so it has to come before the first add_word.
    wr32(rdram, v + wr::hit_word, h);
    call(rdram, ctx, prop_drop_pending, {v});
    call(rdram, ctx, act_mark_hit_front, {a, v});
    const uint8_t cls = rdram_read_u8(rdram, a + kStrikeClass);
    if (cls <= 1)
        add_word(rdram, v, 0x800000);
    else if (cls == 3 || cls == 4)
        add_word(rdram, v, 0x2000000);
    else if (cls == 2 || cls == 5)
        add_word(rdram, v, 0x1000000);
    // Bit 0x200 is what move_strike_prop passes, so prop hits are left out of this count.
    if (!(word_of(rdram, v) & 0x200)) call(rdram, ctx, stats_count_received_move, {a, v});
    switch (action_of(rdram, v)) {
    case 19:
        if (rdram_read_s16(rdram, v + wr::phase) == 3) add_word(rdram, v, 0x1000);
        break;
    case 22: call(rdram, ctx, wrestler_add_gauge, {v, uint32_t(-10)}); break;
    case 43:
        // The tests short-circuit in order: without the sub-state bit no chance is rolled. A
        // result of 1 means the counter has already given both wrestlers their actions, so the hit
        // must stop here.
        if ((rdram_read_u16(rdram, v + wr::sub_state) & 0x2) && call(rdram, ctx, act_chance_roll, {v, 0, 15}) != 0 &&
            call(rdram, ctx, act_try_counter, {v, a}) == 1)
            return;
        break;
    case 59:
        if (call(rdram, ctx, act_try_counter, {v, a}) == 1) return;
        // A failed counter against a plain strike costs the guard and nothing more; a prop strike
        // or a front contact goes on below as a full hit.
        if (!(word_of(rdram, v) & 0x200) && !front_contact(rdram, v)) {
            call(rdram, ctx, wrestler_change_action, {v, kActionGuardBroken});
            return;
        }
        break;
    case 60:
        // The strike misses altogether here, although the hit word, kBeatenBy and possibly the
        // target have been written by now.
        if (!(word_of(rdram, v) & 0x200) && !front_contact(rdram, v)) return;
        break;
    default: break;
    }
    call(rdram, ctx, stats_count_received, {a});
    if (!(rd32(rdram, v + wr::flags_low) & kLowApron)) {
        if (call(rdram, ctx, act_hit_reaction, {a, v, 0}) == 1) return;
        // Raised before the roll because level_row reads it, so the current hit is included; a
        // fifth hit in a row stays at 4.
        const int32_t n = std::min<int32_t>(rdram_read_u8(rdram, v + wr::hit_count) + 1, kMaxRecentHits);
        rdram_write_u8(rdram, v + wr::hit_count, uint8_t(n));
        call(rdram, ctx, wrestler_hit_count_timer, {v, 0});
        uint32_t word = word_of(rdram, v);
        if ((word & 0x10) && (word & 0x1000)) word |= 0x20000;
        if ((word & 0x8) && !(word & 0x800)) word |= 0x10000;
        wr32(rdram, v + wr::hit_word, word);
        // Order of precedence: 0x20000 settles the reaction, then 0x1000 gives 0x40000 even beside
        // 0x10000, then 0x10000 stands alone. Of the rest, 0x118 fixes the level at 0x8000 and
        // others are rolled. A strike of 0x8 with 0x800 set therefore ends at 0x8000.
        if (!(word & 0x20000)) {
            if (word & 0x1000)
                add_word(rdram, v, 0x40000);
            else if (!(word & 0x10000)) {
                if (word & 0x118)
                    add_word(rdram, v, 0x8000);
                else
                    roll_level(rdram, ctx, v);
            }
        }
    } else {
        apron_outcome(rdram, ctx, v);
    }
    call(rdram, ctx, wrestler_change_action_reset, {v, uint32_t(int32_t(kActionStruck))});
}

// (struck wrestler, attacker) -> 1 when it countered or blocked the strike
void act_try_counter::body(uint8_t* rdram, RegisterContext* ctx) {
    // The struck wrestler comes first here, the reverse of act_strike_land.
    const uint32_t d = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    if (partners(rdram, a, d)) return set_result_u32(ctx, 0);
    const int16_t a_act = action_of(rdram, a);
    const bool plain = ability_clear(rdram, a);
    const int16_t timer = rdram_read_s16(rdram, d + wr::counter);
    if (front_contact(rdram, d)) {
        // On front contact only a dazed wrestler can block, and the attacker isn't linked or given
        // a new action.
        const bool blocks =
            action_of(rdram, d) == kActionDazed && (a_act == 7 || a_act == 27 || a_act == 30 || (a_act == 29 && plain));
        if (!blocks || timer >= 4 || (timer == 3 && call(rdram, ctx, random_chance, {500}) == 0))
            return set_result_u32(ctx, 0);
        call(rdram, ctx, game::sfx_play_for_wrestler, {rdram_read_u8(rdram, d + wr::slot), 279});
        call(rdram, ctx, wrestler_change_action, {d, kActionCounterFront});
        return set_result_u32(ctx, 1);
    }
    rdram_write_u16(rdram, d + kCounterWord, 0);
    if (!(a_act == 7 || a_act == 27 || a_act == 30 || a_act == 33 || a_act == 34 || (a_act == 29 && plain)))
        return set_result_u32(ctx, 0);
    const uint32_t params = rd32(rdram, d + wr::params);
    const int16_t move = rdram_read_s16(rdram, a + wr::move_number);
    uint16_t found = 0;
    uint8_t index = rdram_read_u8(rdram, params + 0x18);
    if (plain && (move == 120 || move == 121)) {
        // Moves 120 and 121 take their timer limit through a different parameter byte and are
        // marked with 0x1, since countered_move_bit doesn't know them.
        index = rdram_read_u8(rdram, params + 0x19);
        found |= 0x1;
    }
    found |= countered_move_bit(move);
    // Stored before the timer check, so a counter that comes too late still leaves the move's bit
    // behind.
    rdram_write_u16(rdram, d + kCounterWord, found);
    if (!timer_allows(rdram, ctx, timer, rdram_read_s16(rdram, data::counter_limits + 2u * index)))
        return set_result_u32(ctx, 0);
    call(rdram, ctx, game::sfx_play_for_wrestler, {rdram_read_u8(rdram, d + wr::slot), 279});
    call(rdram, ctx, stats_count_received_total, {d});
    if (!(found & 0x3C00)) {
        if (call(rdram, ctx, act_chance_roll, {d, 0, 11}) != 0) {
            found |= 0x2;
            rdram_write_u16(rdram, d + kCounterWord, found);
            const int8_t slot = rdram_read_s8(rdram, d + wr::slot);
            // The mask covers moves 123 to 126, 128 and 5, which aren't counted in this statistic.
            if (!(found & 0x17C) && index_ok("act_try_counter", "wrestler slot", slot, 4)) {
                const uint32_t at = game::data::slot_stats + setup::kSlotStatsBytes * uint32_t(slot) + 8 * 36 + 4;
                // The counter stops at its highest value instead of wrapping to 0.
                if (rd32(rdram, at) != 0xFFFFFFFFu) wr32(rdram, at, rd32(rdram, at) + 1);
            }
        }
        link_counter(rdram, d, a);
        // Bit 0x80 stands for move 131, the apron strike of action 27, which has its own pair of
        // actions.
        if (found & 0x80) {
            call(rdram, ctx, wrestler_set_action, {d, kActionPlacedAttack});
            call(rdram, ctx, wrestler_set_action, {a, kActionPlacedVictim});
            wr32(rdram, d + kFlagsThird, 0x804000);
        } else {
            call(rdram, ctx, wrestler_set_action, {d, kActionSituationAttack});
            call(rdram, ctx, wrestler_set_action, {a, kActionSituationDefend});
        }
    } else {
        link_counter(rdram, d, a);
        call(rdram, ctx, wrestler_set_action, {d, kActionFollowAttack});
        call(rdram, ctx, wrestler_set_action, {a, kActionFollowDefend});
    }
    set_result_u32(ctx, 1);
}

// (wrestler, mode 0 a hit landed / 1 a frame passed)
void wrestler_hit_count_timer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t mode = arg_s16(ctx, reg::a1);
    const int8_t slot = rdram_read_s8(rdram, w + wr::slot);
    if (!index_ok("wrestler_hit_count_timer", "wrestler slot", slot, 4)) return;
    const uint32_t timer = data::recent_hit_timer + 2u * uint32_t(slot);
    if (mode == 0) return rdram_write_u16(rdram, timer, uint16_t(kRecentHitFrames));
    if (mode != 1) return;
    // Tested before the decrement: a timer set to 60 reaches 0 on the 60th frame, and the count is
    // cleared on the 61st if no new hit restarts it.
    if (rdram_read_s16(rdram, timer) < 1)
        rdram_write_u8(rdram, w + wr::hit_count, 0);
    else
        rdram_write_u16(rdram, timer, uint16_t(rdram_read_s16(rdram, timer) - 1));
}

} // namespace match
