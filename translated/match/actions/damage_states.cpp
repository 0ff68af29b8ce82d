// States in which a wrestler plays a fixed run of motions and then takes a common move's damage
// as its own victim: a turn toward a ring side where one timely press changes the ending, a
// single hit, a placement at a ring side with a struggle to get free, and a placement that ends
// in self-inflicted damage.
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint16_t kMashButtons = 0xC030;
constexpr uint16_t kControlNoPress = 0x0040;
constexpr uint16_t kPressTaken = 0x1, kPressWon = 0x2;
constexpr int32_t kTurnRate = 341;

// The wrestler's root (x, z) at the side's point; a side outside the four leaves it where it is.
void place_at_side(uint8_t* rdram, uint32_t w, int32_t side, const char* routine) {
    if (!index_ok(routine, "side index", side, 4)) return;
    const uint32_t p = data::corner_stand_points + 8u * uint32_t(side);
    wr32(rdram, w + wr::position, rd32(rdram, p));
    wr32(rdram, w + wr::position + 8, rd32(rdram, p + 4));
}

} // namespace

// (): a turn to a side angle in four steps; one press decides the ending
void act_state_turn_and_press::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    int16_t p = phase(rdram, w);
    if (p == 0) {
        set_motion(rdram, ctx, w, 5046, 3);
        const int32_t side = int32_t(call(rdram, ctx, vec_ring_side, {w + wr::centre}));
        w16(rdram, w + wr::side_index, side);
        const int32_t facing = rdram_read_s32(rdram, w + wr::facing);
        const uint32_t table = s16(rdram, w + wr::action) == 16 ? data::side_run_headings : data::side_facing_angles;
        const int32_t target = side_word(rdram, table, side, "act_state_turn_and_press", facing);
        const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(target), uint32_t(facing)}));
        wr32(rdram, w + wr::turn_step, uint32_t(d / 4));
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, p = 1);
    }
    switch (p) {
    case 1: {
        if (s16(rdram, w + wr::counter) < 4)
            wr32(rdram, w + wr::facing,
                 call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), rd32(rdram, w + wr::turn_step)}));
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
        // The press is tested before the end, so one on the motion's last frame still counts.
        const uint16_t sub = rdram_read_u16(rdram, w + wr::sub_state);
        const bool may_press = !(rdram_read_u16(rdram, w + wr::control) & kControlNoPress) &&
                               ((low(rdram, w) & kFlagSpecial) || !(low(rdram, o) & kFlagSpecial));
        if (may_press && !(sub & kPressTaken) && (pressed(rdram) & kMashButtons)) {
            uint16_t now = sub | kPressTaken;
            if (call(rdram, ctx, act_chance_roll, {w, 0, 3}) != 0) now |= kPressWon;
            rdram_write_u16(rdram, w + wr::sub_state, now);
        }
        if (!motion_over(rdram, w)) return;
        if (rdram_read_u16(rdram, w + wr::sub_state) & kPressWon) {
            set_motion(rdram, ctx, w, 5045, 3);
            set_phase(rdram, w, 3);
        } else {
            set_motion(rdram, ctx, w, 5044, 3);
            set_phase(rdram, w, 2);
        }
        return;
    }
    case 2:
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, 15, o);
        w16(rdram, w + wr::counter, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 4})));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    case 3:
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, 16, o);
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): one hit motion, then common move 10 and the hit reaction
void act_state_common_hit::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    set_motion(rdram, ctx, w, 5349, 3);
    if (!motion_over(rdram, w)) return;
    common_move_damage(rdram, ctx, w, 10, o);
    motion_end(rdram, ctx, w);
    call(rdram, ctx, act_end_move, {w});
    call(rdram, ctx, act_hit_reaction, {o, w, 2});
}

// (): placed at the side +0x34, common move 13, then a struggle to get free
void act_state_side_struggle::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_side_struggle.name;
    const uint32_t w = current(rdram), o = opponent(rdram);
    const int32_t side = s16(rdram, w + wr::side_index);
    const int32_t facing = rdram_read_s32(rdram, w + wr::facing);
    switch (phase(rdram, w)) {
    case 0:
        place_at_side(rdram, w, side, kName);
        set_motion(rdram, ctx, w, 5036, 2);
        if (turn_toward(rdram, ctx, w, side_word(rdram, data::diag_alt_headings, side, kName, facing), kTurnRate) != 1)
            return;
        set_motion(rdram, ctx, w, 5037, 2);
        if (!(high(rdram, w) & kHighNoPlacementStats)) {
            call(rdram, ctx, stats_count_move, {w, 0, 37});
            call(rdram, ctx, stats_count_move, {w, 0, 38});
        }
        clear_high(rdram, w, kHighNoPlacementStats);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        common_move_damage(rdram, ctx, w, 13, o);
        // The second placement and the struggle's start follow in this same frame.
        redispatch(rdram, w);
        set_phase(rdram, w, 2);
        return;
    case 2:
        place_at_side(rdram, w, side, kName);
        wr32(rdram, w + wr::facing, uint32_t(side_word(rdram, data::diag_alt_headings, side, kName, facing)));
        set_motion(rdram, ctx, w, 5038, 0);
        w16(rdram, w + wr::countdown, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 2})));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        set_phase(rdram, w, 3);
        return;
    case 3: {
        const bool released_at_end = match_ended(rdram) && (low(rdram, w) & kLowWinner);
        if (!released_at_end) {
            if (call(rdram, ctx, act_struggle_tick, {w, pressed(rdram)}) != 1) return;
            // While the stick is held the countdown runs out again on the next frame.
            if (stick_deflected(rdram)) return w16(rdram, w + wr::countdown, 0);
        }
        set_motion(rdram, ctx, w, 5040, 0);
        set_phase(rdram, w, 4);
        return;
    }
    case 4:
        clamp(rdram, ctx, w, 2.0f, 2);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): placed at the side +0x34 and turned, then common move 12 on itself
void act_state_side_self_hit::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_side_self_hit.name;
    const uint32_t w = current(rdram);
    const int32_t side = s16(rdram, w + wr::side_index);
    const int32_t facing = rdram_read_s32(rdram, w + wr::facing);
    clamp(rdram, ctx, w, 2.0f, 2);
    switch (phase(rdram, w)) {
    case 0:
        place_at_side(rdram, w, side, kName);
        set_motion(rdram, ctx, w, 5043, 0);
        if (turn_toward(rdram, ctx, w, side_word(rdram, data::diag_run_headings, side, kName, facing), kTurnRate) != 1)
            return;
        call(rdram, ctx, stats_count_move, {w, 0, 37});
        call(rdram, ctx, stats_count_received, {w});
        call(rdram, ctx, stats_count_move, {w, 0, 38});
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, wrestler_select_common_move, {w, 12});
        call(rdram, ctx, act_apply_move_damage, {w, w, w});
        wr32(rdram, w + wr::facing, uint32_t(side_word(rdram, data::diag_alt_headings, side, kName, facing)));
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

} // namespace match
