// Standing states that are neither moves nor falls: the guard that lasts while R is held and its
// reaction to a blocked hit, the stun in which a dazed wrestler only shuffles until a countdown
// runs out, and four short states of one or two motions that hand the wrestler back standing.
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint16_t kAttackButtons = kButtonA | kButtonL | kButtonR;
constexpr uint32_t kHitFamily = 0xE1, kHitVariants[3] = {0x00800000, 0x01000000, 0x02000000};
constexpr uint32_t kPartsAll = 0xFFFFE;
constexpr int16_t kGuardAction = 59, kGuardFull = 100, kGuardRelease = 106, kGuardFirstRelease = 5;
constexpr int32_t kTurnRate = 341;

void face_opponent(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    set_high(rdram, w, kHighHeadLook);
    turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), kTurnRate, 0,
                kLowFacingTarget);
    w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
}

// Back into the guard's hold phase with the counter full, run again in this frame.
void back_to_guard(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 2, fbits(0.0f)), 3);
    change_action(rdram, ctx, w, kGuardAction);
    w16(rdram, w + wr::counter, kGuardFull);
    set_phase(rdram, w, 1);
}

void recovery_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, bool apron) {
    if (apron)
        set_motion(rdram, ctx, w, 5125, 0);
    else
        set_motion(rdram, ctx, w, 5123, 3);
    set_phase(rdram, w, 2);
}

void end_standing(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    motion_end(rdram, ctx, w);
    change_action(rdram, ctx, w, kActionNeutral);
}

} // namespace

// (): action 59, guarding while R is held
void act_state_guard::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    separate(rdram, ctx, w);
    clamp(rdram, ctx, w, 1.0f, 2);
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 2, fbits(0.0f)), 3);
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, 1);
        return;
    case 1:
        face_opponent(rdram, ctx, w);
        if (s16(rdram, w + wr::counter) < kGuardFirstRelease) return;
        if (s16(rdram, w + wr::counter) > kGuardFull - 1) w16(rdram, w + wr::counter, kGuardFull);
        if ((held(rdram) & kButtonR) && !match_ended(rdram)) return;
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 1, rd32(rdram, data::opp_measure + polar_rec::distance)),
                   3);
        w16(rdram, w + wr::counter, kGuardFull);
        set_phase(rdram, w, 2);
        return;
    case 2:
        face_opponent(rdram, ctx, w);
        if (s16(rdram, w + wr::counter) >= kGuardRelease) change_action(rdram, ctx, w, kActionStanding);
        return;
    case 3:
        // Entered from outside: the guard is broken.
        set_motion(rdram, ctx, w, 5001, 3);
        set_phase(rdram, w, 4);
        return;
    case 4:
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, wrestler_select_common_move, {w, 2});
        call(rdram, ctx, act_apply_move_damage, {w, w, w});
        end_standing(rdram, ctx, w);
        return;
    default: return;
    }
}

// (): the blocked hit's motion and chip damage, then back to the guard
void act_state_guard_hit::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    switch (phase(rdram, w)) {
    case 0: {
        const uint32_t hit = rd32(rdram, w + wr::hit_word);
        const uint32_t first = (hit & kHitFamily) ? 3 : 6;
        int32_t kind = -1;
        for (uint32_t i = 0; i < 3; ++i)
            if (hit & kHitVariants[i]) kind = int32_t(first + i);
        // A hit word without a variant names no motion: the guard's own motion plays on.
        if (kind < 0)
            std::fprintf(stderr, "[krv][match] act_state_guard_hit: hit word %08X has no variant bit\n", hit);
        else
            set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, uint32_t(kind), fbits(0.0f)), 1);
        set_phase(rdram, w, 1);
        return;
    }
    case 1:
        clamp(rdram, ctx, w, 1.0f, 2);
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, wrestler_select_common_move, {w, 3});
        call(rdram, ctx, act_apply_move_damage, {w, w, w});
        back_to_guard(rdram, ctx, w);
        return;
    case 2:
        // Entered from outside.
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 3, fbits(0.0f)), 1);
        set_phase(rdram, w, 3);
        return;
    case 3:
        clamp(rdram, ctx, w, 1.0f, 2);
        if (motion_over(rdram, w)) back_to_guard(rdram, ctx, w);
        return;
    default: return;
    }
}

// (): dazed, a slow shuffle until the countdown +0x16 runs out
void act_state_stunned::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    separate(rdram, ctx, w);
    clamp(rdram, ctx, w, 2.0f, 2);
    const bool apron = (low(rdram, w) & kLowApron) != 0;
    switch (phase(rdram, w)) {
    case 0:
        set_high(rdram, w, kHighProtected);
        if (apron) {
            set_motion(rdram, ctx, w, 5124, 0);
            const int32_t side = s16(rdram, w + wr::ring_side);
            wr32(rdram, w + wr::facing,
                 uint32_t(side_word(rdram, data::side_facing_angles, side, "act_state_stunned",
                                    rdram_read_s32(rdram, w + wr::facing))));
        } else {
            set_motion(rdram, ctx, w, 5122, 1);
        }
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, 1);
        return;
    case 1: {
        if (!apron) {
            {
                StackFrame frame(ctx, 0x20);
                call(rdram, ctx, act_walk_by_input,
                     {w, o, held(rdram), 1, rd32(rdram, data::opp_measure + polar_rec::distance)});
            }
            const uint16_t down = pressed(rdram), hold = held(rdram);
            if (down & kAttackButtons) {
                w16(rdram, w + wr::counter, 0);
                // The last of A, R, L in this order that went down names the button.
                if (down & kButtonA) rdram_write_u16(rdram, w + wr::sub_state, 1);
                if (down & kButtonR) rdram_write_u16(rdram, w + wr::sub_state, 2);
                if (down & kButtonL) rdram_write_u16(rdram, w + wr::sub_state, 4);
            }
            if (!(hold & kAttackButtons)) {
                rdram_write_u16(rdram, w + wr::sub_state, 0);
            } else {
                const uint16_t named = rdram_read_u16(rdram, w + wr::sub_state);
                int32_t n = s16(rdram, w + wr::counter);
                if ((hold & kButtonA) && (named & 1)) ++n;
                if ((hold & kButtonR) && (named & 2)) ++n;
                if ((hold & kButtonL) && (named & 4)) ++n;
                w16(rdram, w + wr::counter, n);
            }
        }
        if (match_ended(rdram) && (low(rdram, w) & kLowWinner)) return recovery_motion(rdram, ctx, w, apron);
        if (call(rdram, ctx, act_struggle_tick, {w, pressed(rdram)}) != 1) return;
        // While the stick is held the stun lasts: the countdown runs out again next frame.
        if (stick_deflected(rdram)) return w16(rdram, w + wr::countdown, 0);
        recovery_motion(rdram, ctx, w, apron);
        return;
    }
    case 2:
        if (motion_over(rdram, w)) end_standing(rdram, ctx, w);
        return;
    default: return;
    }
}

// (): two motions, then standing
void act_state_stumble::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    separate(rdram, ctx, w);
    clamp(rdram, ctx, w, 2.0f, kPartsAll);
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, 5128, 1);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, 5129, 1);
        set_phase(rdram, w, 2);
        return;
    case 2:
        if (motion_over(rdram, w)) end_standing(rdram, ctx, w);
        return;
    default: return;
    }
}

// (): motion 5000, then the neutral state on its last frame
void act_state_single_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    set_high(rdram, w, kHighProtected);
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, 5000, 3);
        set_phase(rdram, w, 1);
        return;
    case 1:
        clamp(rdram, ctx, w, 1.0f, kPartsAll);
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    default: return;
    }
}

// (): motion 4997 (or 4998 from outside), frames counted, then
// standing on the motion's last frame
void act_state_single_motion_counted::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 1.0f, 2);
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, 4997, 3);
        w16(rdram, w + wr::counter, 0);
        set_phase(rdram, w, 1);
        return;
    case 1:
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
        if (frames_left(rdram, w) == 1) end_standing(rdram, ctx, w);
        return;
    case 2:
        set_motion(rdram, ctx, w, 4998, 3);
        set_phase(rdram, w, 3);
        return;
    case 3:
        if (frames_left(rdram, w) == 1) end_standing(rdram, ctx, w);
        return;
    default: return;
    }
}

// (): placed at the ring centre, one motion, then action 1
void act_state_centre_start::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    switch (phase(rdram, w)) {
    case 0:
        rdram_write_f32(rdram, w + wr::position, 0.0f);
        rdram_write_f32(rdram, w + wr::position + 8, 0.0f);
        wr32(rdram, w + wr::facing, 0);
        set_motion(rdram, ctx, w, (held(rdram) & kButtonDirs) ? 8936 : 8935, 0);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (motion_over(rdram, w)) change_action(rdram, ctx, w, kActionStanding);
        return;
    default: return;
    }
}

} // namespace match
