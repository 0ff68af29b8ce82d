// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// end checks of the fight (a fight that ends by itself after a set number of frames), the counter the HUD's
// panels show, and what the action system calls of the action states, the
// movement and the action implementations. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"
#include "props.hpp"

namespace match {

namespace {

constexpr uint32_t kDefaultFightFrames = 60;
constexpr uint32_t kResultNoWinner = 0x00100800, kResultSlot0Beats1 = 0x00100021;

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

// One host routine per address for the stand-ins with nothing to do yet.
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}

} // namespace

// wrestler_action70_hud_value (slot) -> -1: no counter to show until the action implementations
// land.
void func_800DBA74(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }

// match_check_pin -> 1 once the fight has lasted the set number of frames: slot 0 has beaten
// slot 1 (replaced by the victory conditions, issue 105).
void func_800ACF5C(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t frames = rdram_read_u32(rdram, standin::fight_frames);
    if (frames == 0) frames = kDefaultFightFrames;
    // The match clock stands at 0:00 on the fight's first frame (the time check ticks it after this one).
    const bool first = s16(rdram, kMatchTime + clock_rec::minutes) == 0 && s16(rdram, kMatchTime + clock_rec::seconds) == 0 &&
                       s16(rdram, kMatchTime + clock_rec::frames) == 0;
    const uint32_t n = (first ? 0 : rdram_read_u32(rdram, standin::fight_counter)) + 1;
    rdram_write_u32(rdram, standin::fight_counter, n);
    if (n == 1) std::fprintf(stderr, "[krv][match] stand-in fight of %u frames\n", frames);
    if (n < frames) return set_result_u32(ctx, 0);
    rdram_write_u32(rdram, setup::result, kResultSlot0Beats1);
    set_result_u32(ctx, 1);
}

// match_check_time_limit -> 0: the match time runs and the clock shows it; no limit is judged
// (replaced by the time-limit judgement, issue 105).
void func_800AD610(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, fn::match_clock_tick, {kMatchTime, kClockRate});
    call(rdram, ctx, 0x8008F2A0, {uint32_t(s16(rdram, kMatchTime + clock_rec::seconds)),
                                  uint32_t(s16(rdram, kMatchTime + clock_rec::minutes))});
    set_result_u32(ctx, 0);
}

// start_health_record: each wrestler's health as the match starts (replaced by the team play
// checks, issue 106).
void func_800DED9C(uint8_t* rdram, RegisterContext*) {
    for (uint32_t s = 0; s < 4; ++s) w16(rdram, 0x800F4410 + 2 * s, s16(rdram, wrestler(s) + 0x0C));
}

// match_wrestler_state_bits -> the active wrestlers' bits
void func_800ABBD8(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t bits = 0;
    for (uint32_t n = 0; n < 4; ++n) {
        if (rdram_read_s32(rdram, setup::character + 4 * n) == -1) continue;
        const uint32_t high = rdram_read_u32(rdram, wrestler(n) + 0x18), low = rdram_read_u32(rdram, wrestler(n) + 0x1C);
        if (low & 0x100u) {
            bits |= 64u << n;
        } else if (low & 0x2u) {
            bits |= 1u << n;
            if (high & 0x1800u) bits |= 0x10u;
            if (low & 0x10u) bits |= 0x20u;
        }
    }
    set_result_u32(ctx, bits);
}

// match_end_from_pause: no winner; the end-of-match request blocks the HUD's requests and the pause.
void func_800ACE7C(uint8_t* rdram, RegisterContext*) {
    rdram_write_u32(rdram, setup::result, kResultNoWinner);
    w16(rdram, 0x800F3CFE, 1); // ended_from_pause: the results keep the slots' attributes
    w16(rdram, kHudRequestsBlocked, 1);
    w16(rdram, kHudPauseBlocked, 1);
}

// ---- stand-ins the action system calls ----
namespace {
namespace wr = wrestler_rec;
bool standin_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
} // namespace

// ---- what the neutral and running states call of the action implementations (replaced by
// the neutral state's branches and the running services, issue 107) ----
namespace {
constexpr uint32_t kRopeMasks = 0x800E9A20, kRopeField = 0x20;
constexpr uint32_t kLowStand = 0x0004, kLyingMark = 0x00010000;
constexpr uint16_t kHeldCDown = 0x0004, kDirections = 0x0F00, kRopeFromRun = 0x0020;
constexpr uint32_t kLyingPairMargin = 0x800EB310; // double

void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t a) {
    call(rdram, ctx, fn::wrestler_set_action, {w, uint32_t(int32_t(a))});
}
void change_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t a) {
    call(rdram, ctx, fn::wrestler_change_action, {w, uint32_t(int32_t(a))});
}
// A branch of the neutral state not built yet: it handles nothing.
template <uint32_t Vram>
void branch_not_taken(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
} // namespace

// act_neutral_try_cdown (wrestler, opponent, held, distance f32): C-down held starts a run, or
// the lying pair beside a lying opponent without a direction.
void func_800B8C58(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1), distance = gpr_u32(ctx, reg::a3);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2));
    if ((held & kHeldCDown) == 0) return set_result_u32(ctx, 0);
    call(rdram, ctx, fn::prop_drop_pending, {w});
    if (held & kDirections) {
        change_action(rdram, ctx, w, 3);
    } else {
        call(rdram, ctx, fn::act_lying_pair_cdown, {w, o, distance});
        if (gpr_u32(ctx, reg::v0) == 0) change_action(rdram, ctx, w, 3);
    }
    set_result_u32(ctx, 1);
}

// act_lying_pair_cdown (wrestler, opponent, distance f32) -> 1 when the pair 49/50 started
void func_800B8CFC(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const float distance = bits_f32(gpr_u32(ctx, reg::a2));
    set_result_u32(ctx, 0);
    const uint32_t wl = rdram_read_u32(rdram, w + wr::flags_low), ol = rdram_read_u32(rdram, o + wr::flags_low);
    if (!(wl & kLowStand) || !(ol & kLowStand) || !(ol & kLyingMark) ||
        (rdram_read_u32(rdram, o + wr::flags_high) & kHighProtected))
        return;
    call(rdram, ctx, fn::vec_ellipse_radius, {o + wr::position, w + wr::centre, rdram_read_u32(rdram, o + wr::facing)});
    const double reach = double(fpr_f32(ctx, 0)) + read_f64(rdram, kLyingPairMargin);
    if (!(double(distance) < reach)) return;
    rdram_write_u32(rdram, w + wr::flags_high, (rdram_read_u32(rdram, w + wr::flags_high) & ~0x04000000u) | kHighProtected);
    rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) | kLowUpdated | kLowLeader);
    rdram_write_u32(rdram, o + wr::flags_high, rdram_read_u32(rdram, o + wr::flags_high) | kHighProtected);
    rdram_write_u32(rdram, o + wr::flags_low, rdram_read_u32(rdram, o + wr::flags_low) | kLowUpdated);
    set_action(rdram, ctx, w, 49);
    set_action(rdram, ctx, o, 50);
    const uint8_t ws = rdram_read_u8(rdram, w + wr::slot), os = rdram_read_u8(rdram, o + wr::slot);
    rdram_write_u8(rdram, w + wr::follower, os);
    rdram_write_u8(rdram, o + wr::link1, ws);
    rdram_write_u8(rdram, o + wr::target, ws);
    set_result_u32(ctx, 1);
}

// act_neutral_try_stick (wrestler, stick-deflected byte): the stick alone starts action 22.
void func_800BA044(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if ((gpr_u32(ctx, reg::a1) & 0xFF) == 0) return set_result_u32(ctx, 0);
    call(rdram, ctx, fn::prop_drop_pending, {w});
    change_action(rdram, ctx, w, 22);
    set_result_u32(ctx, 1);
}

// team_update_stray_flag (wrestler) -> whether the wrestler must go back (no tag-team update yet)
void func_800DE9B8(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, (rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + wr::flags_high) & 0x40000u) != 0);
}

// move_run_step (wrestler, held, heading word) -> 0: the run keeps the facing as its heading, at
// the run speed.
void func_800B6080(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), heading = gpr_u32(ctx, reg::a2);
    rdram_write_u32(rdram, heading, rdram_read_u32(rdram, w + wr::facing));
    call(rdram, ctx, fn::wrestler_move_speed, {w, 0, 2});
    call(rdram, ctx, fn::vec_from_angle, {rdram_read_u32(rdram, heading), fbits(fpr_f32(ctx, 0)), w + wr::displacement});
    set_result_u32(ctx, 0);
}

// move_run_edge_check (wrestler, held, mode) -> 1 when the run reached the ropes: the wrestler
// moves by its run velocity; ropes met along a side start the rope run toward that side.
void func_800B68D4(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    if (gpr_u32(ctx, reg::a2) != 1) return;
    call(rdram, ctx, fn::wrestler_move_by, {w, w + wr::displacement});
    call(rdram, ctx, fn::wrestler_clamp_to_area, {w, fbits(1.0f), 0, 2});
    const uint32_t hit = gpr_u32(ctx, reg::v0) & 0xFFFFu;
    for (uint32_t side = 0; side < 4; ++side) {
        if ((hit & rdram_read_u16(rdram, kRopeMasks + 2 * side)) == 0) continue;
        w16(rdram, w + wr::side_index, int16_t(side));
        rdram_write_u16(rdram, w + kRopeField, rdram_read_u16(rdram, w + kRopeField) | kRopeFromRun);
        change_action(rdram, ctx, w, 4);
        return set_result_u32(ctx, 1);
    }
}

// The action implementations that the forwarding handlers call (replaced by the action
// implementations, issues 104 to 113): the wrestler stands again from the next frame.
namespace {
template <uint32_t Vram>
void implementation_ends(uint8_t* rdram, RegisterContext* ctx) {
    set_action(rdram, ctx, rdram_read_u32(rdram, act_ctx::current), kActionNeutral);
}
} // namespace

// act_try_side_hold (wrestler, held, direction bits, mode): mode 0 resets the slot's side-hold
// count; the hold itself is the action implementations' and answers 0 until they land.
void func_800B8500(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    uint32_t slot;
    if (arg_s16(ctx, reg::a3) != 0 || !standin_slot(rdram, w, "act_try_side_hold", slot)) return;
    w16(rdram, 0x800F3F98 + 2 * slot, 0);
}

// wrestler_stray_timer (wrestler): frames away from the allowed place, must go back at 211 (the
// action implementations' own).
void func_800DEC38(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!standin_slot(rdram, w, "wrestler_stray_timer", slot)) return;
    const uint32_t count = 0x800F4420 + 2 * slot;
    const uint32_t high = rdram_read_u32(rdram, w + wr::flags_high);
    if (high & 0x20000u) {
        w16(rdram, count, s16(rdram, count) + 1);
        if (s16(rdram, count) >= 211) rdram_write_u32(rdram, w + wr::flags_high, high | 0x40000u);
    } else {
        rdram_write_u32(rdram, w + wr::flags_high, high & ~0x40000u);
        w16(rdram, count, 0);
    }
}

// team_active_time_tick (wrestler): a tag-team wrestler's frames in the ring (the action
// implementations' own).
void func_800DED14(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if ((rdram_read_u16(rdram, setup::rule_flags) & kRuleTag) == 0 || (rdram_read_u16(rdram, kOptionFlags) & 0x40u) != 0 ||
        (rdram_read_u32(rdram, w + wr::flags_low) & 0x2u) == 0 || !standin_slot(rdram, w, "team_active_time_tick", slot))
        return;
    w16(rdram, 0x800F4418 + 2 * slot, s16(rdram, 0x800F4418 + 2 * slot) + 1);
}

// ---- what the own-move, paired and placed states call of the action implementations (replaced
// by the action implementations, issues 104 to 113): no glide, no reaction, no prop launched, and
// placements that only count their steps ----
namespace {
constexpr uint32_t kStepCount = 0x14, kGlideTurn = 0x33C;
int16_t steps(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + kStepCount); }
} // namespace

// wrestler_glide_plan (wrestler, partner or 0): a glide of no frames
void func_800D75E0(uint8_t* rdram, RegisterContext* ctx) { w16(rdram, gpr_u32(ctx, reg::a0) + kStepCount, 0); }

// wrestler_glide_step (wrestler, partner or 0) -> 1 once the glide is over: while frames are left
// the wrestler (and the partner) move by the planned displacement and turn
void func_800D8748(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), partner = gpr_u32(ctx, reg::a1);
    if (steps(rdram, w) <= 0) return set_result_u32(ctx, 1);
    call(rdram, ctx, fn::wrestler_move_by, {w, w + wr::displacement});
    if (partner != 0) call(rdram, ctx, fn::wrestler_move_by, {partner, w + wr::displacement});
    call(rdram, ctx, fn::angle_add, {rdram_read_u32(rdram, w + wr::facing), rdram_read_u32(rdram, w + kGlideTurn)});
    rdram_write_u32(rdram, w + wr::facing, gpr_u32(ctx, reg::v0));
    w16(rdram, w + kStepCount, steps(rdram, w) - 1);
    set_result_u32(ctx, 0);
}

// move_pair_place_by_input (wrestler, other, place point) and move_pair_place_by_side (wrestler,
// other, angle word): the steps start; the wrestlers stay where they are
namespace {
template <uint32_t Vram>
void placement_starts(uint8_t* rdram, RegisterContext* ctx) { w16(rdram, gpr_u32(ctx, reg::a0) + kStepCount, 0); }
} // namespace

// move_pair_follow_step (wrestler, other, third, point, other's point) -> 1 after ten steps
void func_800C47EC(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (steps(rdram, w) > 9) return set_result_u32(ctx, 1);
    w16(rdram, w + kStepCount, steps(rdram, w) + 1);
    set_result_u32(ctx, 0);
}

// move_pair_turn_step (wrestler, angle) -> 1 after six steps, facing the angle
void func_800C4D84(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (steps(rdram, w) > 5) {
        rdram_write_u32(rdram, w + wr::facing, gpr_u32(ctx, reg::a1));
        return set_result_u32(ctx, 1);
    }
    w16(rdram, w + kStepCount, steps(rdram, w) + 1);
    set_result_u32(ctx, 0);
}

// ---- what the damage, reaction and lying states call of the action implementations (replaced
// by the hit reaction and the placement and hold services of the action implementations) ----

// act_notify_holder (wrestler) -> 0: no holds of actions 98 to 100 until the implementations land.
void func_800BB120(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// looks_attack_circle (wrestler, 12-byte result): a circle of radius 0 at the body centre until
// the looks' attack points are translated.
void func_800D90E4(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), out = gpr_u32(ctx, reg::a1);
    rdram_write_f32(rdram, out + 0, rdram_read_f32(rdram, w + wrestler_rec::centre));
    rdram_write_f32(rdram, out + 4, 0.0f);
    rdram_write_f32(rdram, out + 8, rdram_read_f32(rdram, w + wrestler_rec::centre + 8));
}

} // namespace match

namespace translated {
std::span<const GameFunc> match_standin_funcs() {
    using namespace match;
    static const GameFunc funcs[] = {
        {func_800DBA74, 0x800DBA74, 4},
        {func_800ABBD8, fn::match_wrestler_state_bits, 4},
        {func_800ACE7C, fn::match_end_from_pause, 4},
        {func_800B8500, fn::act_try_side_hold, 4},
        {func_800DEC38, fn::wrestler_stray_timer, 4},
        {func_800DED14, fn::team_active_time_tick, 4},
        {func_800B8C58, fn::act_neutral_try_cdown, 4}, {func_800B8CFC, fn::act_lying_pair_cdown, 4},
        {func_800BA044, fn::act_neutral_try_stick, 4}, {func_800DE9B8, fn::team_update_stray_flag, 4},
        {func_800B6080, fn::move_run_step, 4}, {func_800B68D4, fn::move_run_edge_check, 4},
        {nothing<fn::move_run_contact>, fn::move_run_contact, 4},
        {branch_not_taken<fn::act_neutral_try_a_corner>, fn::act_neutral_try_a_corner, 4},
        {branch_not_taken<fn::act_neutral_try_corner>, fn::act_neutral_try_corner, 4},
        {branch_not_taken<fn::act_neutral_try_go_to_side>, fn::act_neutral_try_go_to_side, 4},
        {branch_not_taken<fn::act_neutral_try_cup>, fn::act_neutral_try_cup, 4},
        {branch_not_taken<fn::act_neutral_try_r>, fn::act_neutral_try_r, 4},
        {branch_not_taken<fn::act_neutral_try_b>, fn::act_neutral_try_b, 4},
        {branch_not_taken<fn::act_neutral_try_a>, fn::act_neutral_try_a, 4},
        {branch_not_taken<fn::act_neutral_try_l>, fn::act_neutral_try_l, 4},
        {implementation_ends<0x800BA340>, 0x800BA340, 4}, // func_800BA340
        {implementation_ends<0x800BA614>, 0x800BA614, 4}, // func_800BA614
        {implementation_ends<0x800BCE54>, 0x800BCE54, 4}, // move_grapple_sequence
        {implementation_ends<0x800BDDBC>, 0x800BDDBC, 4}, // func_800BDDBC
        {implementation_ends<0x800BE218>, 0x800BE218, 4}, // func_800BE218
        {implementation_ends<0x800BE4A8>, 0x800BE4A8, 4}, // func_800BE4A8
        {implementation_ends<0x800BE684>, 0x800BE684, 4}, // func_800BE684
        {implementation_ends<0x800BE868>, 0x800BE868, 4}, // func_800BE868
        {implementation_ends<0x800BEC04>, 0x800BEC04, 4}, // func_800BEC04
        {implementation_ends<0x800BF11C>, 0x800BF11C, 4}, // func_800BF11C
        {implementation_ends<0x800C06D0>, 0x800C06D0, 4}, // func_800C06D0
        {implementation_ends<0x800C0D0C>, 0x800C0D0C, 4}, // func_800C0D0C
        {implementation_ends<0x800C1100>, 0x800C1100, 4}, // func_800C1100
        {implementation_ends<0x800C1638>, 0x800C1638, 4}, // func_800C1638
        {implementation_ends<0x800C17CC>, 0x800C17CC, 4}, // func_800C17CC
        {implementation_ends<0x800C1920>, 0x800C1920, 4}, // func_800C1920
        {implementation_ends<0x800C1F54>, 0x800C1F54, 4}, // func_800C1F54
        {implementation_ends<0x800C532C>, 0x800C532C, 4}, // func_800C532C
        {implementation_ends<0x800C5C60>, 0x800C5C60, 4}, // func_800C5C60
        {implementation_ends<0x800C6344>, 0x800C6344, 4}, // func_800C6344
        {implementation_ends<0x800C7860>, 0x800C7860, 4}, // func_800C7860
        {implementation_ends<0x800C7DD4>, 0x800C7DD4, 4}, // func_800C7DD4
        {implementation_ends<0x800C823C>, 0x800C823C, 4}, // func_800C823C
        {implementation_ends<0x800C8B50>, 0x800C8B50, 4}, // func_800C8B50
        {implementation_ends<0x800CC78C>, 0x800CC78C, 4}, // move_side_strike
        {implementation_ends<0x800CCA9C>, 0x800CCA9C, 4}, // move_strike_chain
        {implementation_ends<0x800CCF84>, 0x800CCF84, 4}, // move_action_strike
        {implementation_ends<0x800CD294>, 0x800CD294, 4}, // move_stance_strike
        {implementation_ends<0x800CD7CC>, 0x800CD7CC, 4}, // move_two_step_strike
        {implementation_ends<0x800CDA5C>, 0x800CDA5C, 4}, // move_single_strike
        {implementation_ends<0x800CDF60>, 0x800CDF60, 4}, // move_fixed_strike
        {implementation_ends<0x800CE0FC>, 0x800CE0FC, 4}, // func_800CE0FC
        {implementation_ends<0x800CE4FC>, 0x800CE4FC, 4}, // move_common_motion_strike
        {implementation_ends<0x800CE768>, 0x800CE768, 4}, // func_800CE768
        {implementation_ends<0x800CEA64>, 0x800CEA64, 4}, // move_reaction_by_move
        {implementation_ends<0x800CF438>, 0x800CF438, 4}, // func_800CF438
        {implementation_ends<0x800CFB04>, 0x800CFB04, 4}, // func_800CFB04
        {implementation_ends<0x800CFDE0>, 0x800CFDE0, 4}, // move_pair_throw
        {implementation_ends<0x800D0460>, 0x800D0460, 4}, // move_hold_struggle
        {implementation_ends<0x800D0FF4>, 0x800D0FF4, 4}, // func_800D0FF4
        {implementation_ends<0x800D1B10>, 0x800D1B10, 4}, // func_800D1B10
        {implementation_ends<0x800D2388>, 0x800D2388, 4}, // func_800D2388
        {implementation_ends<0x800D28F0>, 0x800D28F0, 4}, // func_800D28F0
        {implementation_ends<0x800D3C40>, 0x800D3C40, 4}, // move_corner_sequence
        {implementation_ends<0x800D4BF4>, 0x800D4BF4, 4}, // move_common_chain
        {implementation_ends<0x800D61D0>, 0x800D61D0, 4}, // move_run_glide
        {implementation_ends<0x800D679C>, 0x800D679C, 4}, // move_common_strike
        {implementation_ends<0x800D9ACC>, 0x800D9ACC, 4}, // func_800D9ACC
        {implementation_ends<0x800DA020>, 0x800DA020, 4}, // func_800DA020
        {implementation_ends<0x800DAB3C>, 0x800DAB3C, 4}, // func_800DAB3C
        {implementation_ends<0x800DBB40>, 0x800DBB40, 4}, // func_800DBB40
        {implementation_ends<0x800DC1F0>, 0x800DC1F0, 4}, // func_800DC1F0
        {implementation_ends<0x800DC6AC>, 0x800DC6AC, 4}, // func_800DC6AC
        {implementation_ends<0x800DCBC8>, 0x800DCBC8, 4}, // func_800DCBC8
        {implementation_ends<0x800DCD0C>, 0x800DCD0C, 4}, // func_800DCD0C
        {implementation_ends<0x800DD200>, 0x800DD200, 4}, // func_800DD200
        {implementation_ends<0x800DDB0C>, 0x800DDB0C, 4}, // func_800DDB0C
        {implementation_ends<0x800DE1B4>, 0x800DE1B4, 4}, // func_800DE1B4
        {implementation_ends<0x800DFEC4>, 0x800DFEC4, 4}, // func_800DFEC4
        {implementation_ends<0x800E01DC>, 0x800E01DC, 4}, // func_800E01DC
        {implementation_ends<0x800E03E4>, 0x800E03E4, 4}, // func_800E03E4
        {func_800D75E0, fn::wrestler_glide_plan, 4}, {func_800D8748, fn::wrestler_glide_step, 4},
        {placement_starts<fn::move_pair_place_by_input>, fn::move_pair_place_by_input, 4},
        {placement_starts<fn::move_pair_place_by_side>, fn::move_pair_place_by_side, 4},
        {func_800C47EC, fn::move_pair_follow_step, 4}, {func_800C4D84, fn::move_pair_turn_step, 4},
        {branch_not_taken<fn::prop_launch>, fn::prop_launch, 4},
        {nothing<fn::move_stain_target>, fn::move_stain_target, 4},
        {func_800BB120, fn::act_notify_holder, 4},
        {nothing<fn::apron_snap>, fn::apron_snap, 4},
        // What the match flow calls of the victory conditions and the results (issue 105), of the
        // team play checks (issue 106), of the hit detection (issue 108) and of the CPU's
        // behaviours (issue 114).
        {func_800ACF5C, 0x800ACF5C, 4}, // match_check_pin
        {func_800AD610, 0x800AD610, 4}, // match_check_time_limit
        {branch_not_taken<0x800AD3CC>, 0x800AD3CC, 4}, // match_check_countout
        {branch_not_taken<0x800AD72C>, 0x800AD72C, 4}, // match_check_flag_defeat
        {nothing<0x800B0850>, 0x800B0850, 4},          // results_rate_match
        {func_800DED9C, 0x800DED9C, 4},                // start_health_record
        {nothing<0x800E1344>, 0x800E1344, 4},          // ai_beh_choose: the CPU sends no buttons
        // What hit detection calls of the wrestlers' looks (replaced when the looks routines land).
        {func_800D90E4, fn::looks_attack_circle, 4},
    };
    return funcs;
}
} // namespace translated
