// The moves from the ring edge: three that fly at the target (177, 180, 178/179), one struck on
// the spot down to the floor (176), one of two motions that also knocks down those on the apron
// beside (172..174), and one that glides to its spot first and trips without the ability (175).
// Each is its action's whole handler, called once a frame for the current wrestler.
#include "../edge_helpers.hpp"

namespace match {

namespace {

using namespace match::edge;

constexpr uint16_t kRunFromInput = 0x1, kRunCorner = 0x8;
constexpr uint32_t kAbilityGlide = 0x8000, kAbilityStick = 0x8000000;
constexpr uint32_t kBystanderWord = 0x100000;
constexpr uint8_t kEndsOnFloor = 2;

uint32_t cur(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_current2); }
uint32_t opp(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_opponent2); }

bool hit(uint8_t* rdram, RegisterContext* ctx) {
    return call(rdram, ctx, move_hit_test, {cur(rdram), opp(rdram)}) == 1;
}
bool in_window(const uint8_t* rdram, uint32_t w) { return motion_frame(rdram, w) >= u8_at(rdram, w + kWindowFirst); }
bool past_window(const uint8_t* rdram, uint32_t w) { return motion_frame(rdram, w) >= u8_at(rdram, w + kWindowLast); }
bool ends_on_floor(const uint8_t* rdram, uint32_t w) { return u8_at(rdram, w + kEndPosture) == kEndsOnFloor; }

// The move starts: selected, its first motion set and (unless told otherwise) counted.
void start_move(uint8_t* rdram, RegisterContext* ctx, int32_t move, uint32_t mode, bool counted = true) {
    select_own_move(rdram, ctx, cur(rdram), move);
    motion(rdram, ctx, cur(rdram), step_motion(rdram, ctx, cur(rdram), 0), mode);
    if (counted) count_move(rdram, ctx, cur(rdram));
}

// The motion ended: its end state, then the crash when nothing was hit (the phase still the one
// of the hit test), else neutral.
void finish(uint8_t* rdram, RegisterContext* ctx, int16_t crash_phase) {
    const uint32_t w = cur(rdram);
    if (!motion_over(rdram, w)) return;
    motion_end(rdram, ctx, w);
    if (phase(rdram, cur(rdram)) == crash_phase)
        call(rdram, ctx, move_crash_end, {cur(rdram)});
    else
        change(rdram, ctx, cur(rdram), kActionNeutral);
}

// The flying moves after their start: the hit test until one lands, the flight every frame.
void fly(uint8_t* rdram, RegisterContext* ctx) {
    if (phase(rdram, cur(rdram)) == 1 && hit(rdram, ctx)) set_phase(rdram, cur(rdram), 2);
    call(rdram, ctx, flight_step, {cur(rdram), opp(rdram)});
    finish(rdram, ctx, 1);
}
void flying(uint8_t* rdram, RegisterContext* ctx, int32_t move, uint32_t mode, bool turn) {
    if (phase(rdram, cur(rdram)) == 0) {
        start_move(rdram, ctx, move, mode);
        const uint32_t heading = call(rdram, ctx, flight_plan, {cur(rdram), opp(rdram)});
        if (turn) wr32(rdram, cur(rdram) + wr::facing, heading);
        set_phase(rdram, cur(rdram), 1);
        return;
    }
    if (phase(rdram, cur(rdram)) <= 2) fly(rdram, ctx);
}

// The attack's active frames: the attack flag, the wrestlers on the apron beside knocked down,
// and from the window's last frame the area kept (`keep` false: only when ending on the floor).
void strike_frames(uint8_t* rdram, RegisterContext* ctx, bool keep) {
    set_high(rdram, cur(rdram), kHighOutOfLists);
    call_in_own_frame(rdram, ctx, act_hit_bystanders, {cur(rdram), 0, 4, 0, kBystanderWord});
    if (past_window(rdram, cur(rdram))) {
        clear_high(rdram, cur(rdram), kHighOutOfLists);
        if (keep || ends_on_floor(rdram, cur(rdram))) keep_in_area(rdram, ctx, cur(rdram));
    }
}

// Move 178 or 179 by the opponent's situation: 179 for a lying opponent or one held low.
int32_t move_178_or_179(const uint8_t* rdram, uint32_t o) {
    if (!in_hold(rdram, o)) return lying(rdram, o) ? 179 : 178;
    const int16_t a = action_of(rdram, o);
    if (a == 51 || a == 52) return 179;
    if (a < 55 || a > 58) return 178;
    const uint32_t holder =
        (high(rdram, o) & kHighHolding) ? o : record_at_byte(rdram, o, wr::target, "edge_move_178", "holder slot");
    if (holder == 0) return 179;
    return (rd32(rdram, holder + kMoveFlagWord) & 0x1000000) ? 178 : 179;
}

} // namespace

// Flies at the target, turned to the flight's heading
void edge_move_177::body(uint8_t* rdram, RegisterContext* ctx) { flying(rdram, ctx, 177, 3, true); }

// Starts once the run has reached the edge or snapped onto the rope line
void edge_move_180::body(uint8_t* rdram, RegisterContext* ctx) {
    if (phase(rdram, cur(rdram)) == 0 && call(rdram, ctx, move_run_edge_or_rope_snap, {cur(rdram)}) == 0) return;
    flying(rdram, ctx, 180, 1, false);
}

// 178 or 179 by the opponent's situation
void edge_move_178::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t move = phase(rdram, cur(rdram)) == 0 ? move_178_or_179(rdram, opp(rdram)) : 0;
    flying(rdram, ctx, move, 3, false);
}

// Struck on the spot down to the floor
void edge_move_176::body(uint8_t* rdram, RegisterContext* ctx) {
    if (phase(rdram, cur(rdram)) == 0) {
        start_move(rdram, ctx, 176, 3);
        set_phase(rdram, cur(rdram), 1);
    }
    if (phase(rdram, cur(rdram)) == 1) {
        if (in_window(rdram, cur(rdram))) {
            clear_low(rdram, cur(rdram), kLowApron);
            set_low(rdram, cur(rdram), kLowFloor);
        }
        if (hit(rdram, ctx)) set_phase(rdram, cur(rdram), 2);
    }
    if (phase(rdram, cur(rdram)) > 2) return;
    set_high(rdram, cur(rdram), kHighOutOfLists);
    if (past_window(rdram, cur(rdram))) {
        clear_high(rdram, cur(rdram), kHighOutOfLists);
        keep_in_area(rdram, ctx, cur(rdram));
    }
    finish(rdram, ctx, 1);
}

// 172, 173 or 174 by the run that led here and the stick
void edge_move_172::body(uint8_t* rdram, RegisterContext* ctx) {
    switch (phase(rdram, cur(rdram))) {
    case 0: {
        const uint32_t w = cur(rdram);
        const uint16_t run = run_flags(rdram, w);
        int32_t move = 172;
        if (run & kRunFromInput)
            move = stick_deflected(rdram) && (abilities(rdram, w) & kAbilityStick) && !(run & kRunCorner) ? 174 : 173;
        start_move(rdram, ctx, move, 1, move != 174);
        set_phase(rdram, cur(rdram), move == 174 ? 4 : 1);
        return;
    }
    case 1:
        if (!motion_over(rdram, cur(rdram))) return;
        motion(rdram, ctx, cur(rdram), step_motion(rdram, ctx, cur(rdram), 1), 1);
        set_phase(rdram, cur(rdram), 2);
        return;
    case 2: {
        // Down to the floor for the hit test only, unless the motion ends there.
        const bool window = in_window(rdram, cur(rdram));
        if (window) {
            clear_low(rdram, cur(rdram), kLowRing);
            set_low(rdram, cur(rdram), kLowFloor);
        }
        if (hit(rdram, ctx)) set_phase(rdram, cur(rdram), 3);
        if (window && !ends_on_floor(rdram, cur(rdram))) {
            clear_low(rdram, cur(rdram), kLowFloor);
            set_low(rdram, cur(rdram), kLowRing);
        }
        break;
    }
    case 3: break;
    case 4:
        // Move 174 lands on the opponent without a hit test, wherever it is.
        if (!motion_over(rdram, cur(rdram))) return;
        move_damage(rdram, ctx, cur(rdram), cur(rdram), opp(rdram));
        motion_end(rdram, ctx, cur(rdram));
        change(rdram, ctx, cur(rdram), kActionNeutral);
        count_move(rdram, ctx, cur(rdram));
        count_received(rdram, ctx, cur(rdram));
        return;
    default: return;
    }
    strike_frames(rdram, ctx, false);
    finish(rdram, ctx, 2);
}

// A glide to the spot first; without the ability the wrestler trips
void edge_move_175::body(uint8_t* rdram, RegisterContext* ctx) {
    switch (phase(rdram, cur(rdram))) {
    case 0: {
        const uint32_t w = cur(rdram);
        const int32_t id = (abilities(rdram, w) & kAbilityGlide)
                               ? 5033
                               : style_motion(rdram, ctx, w, 0, rd32(rdram, data::opp_measure + polar_rec::distance));
        motion(rdram, ctx, cur(rdram), id, 2);
        call(rdram, ctx, wrestler_glide_plan, {cur(rdram), 0});
        set_phase(rdram, cur(rdram), 1);
        [[fallthrough]];
    }
    case 1:
        if (call(rdram, ctx, wrestler_glide_step, {cur(rdram), 0}) != 1) return;
        if (abilities(rdram, cur(rdram)) & kAbilityGlide) {
            set_phase(rdram, cur(rdram), 2);
        } else {
            motion(rdram, ctx, cur(rdram), 5034, 2);
            set_phase(rdram, cur(rdram), 5);
        }
        return;
    case 2:
        if (!motion_over(rdram, cur(rdram))) return;
        start_move(rdram, ctx, 175, 1);
        set_phase(rdram, cur(rdram), 3);
        return;
    case 3:
        if (in_window(rdram, cur(rdram))) {
            clear_low(rdram, cur(rdram), kLowRing);
            set_low(rdram, cur(rdram), kLowFloor);
        }
        if (hit(rdram, ctx)) set_phase(rdram, cur(rdram), 4);
        break;
    case 4: break;
    case 5:
        // The trip: the wrestler takes common move 14 from itself.
        if (!motion_over(rdram, cur(rdram))) return;
        common_move_damage(rdram, ctx, cur(rdram), 14, cur(rdram));
        motion_end(rdram, ctx, cur(rdram));
        change(rdram, ctx, cur(rdram), kActionNeutral);
        return;
    default: return;
    }
    strike_frames(rdram, ctx, true);
    finish(rdram, ctx, 3);
}

} // namespace match
