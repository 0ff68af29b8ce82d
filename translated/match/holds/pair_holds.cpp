// The carry hold walked under pad control (actions 105 and 106) and the grapple hold (actions 107
// and 108): each side a step routine of its own, run once a frame, watching the other's action
// and the holder's hold bits. The per-frame hold bits 0x800 and 0x1000 set here are what team
// play reads of a partner's hold.
#include "../action_states.hpp"
#include "../holds.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kVariantBit = 0x2000, kLongerStruggle = 0x2;
// The holder's hold bits.
constexpr uint16_t kFinish = 0x1, kFreed = 0x2, kEnding = 0x4;
constexpr uint16_t kReversal = 0x2, kHolderHit = 0x4, kGrabFailed = 0x8, kHeldHit = 0x10;
constexpr int32_t kPairTurn = 34, kFailedGrabMove = 37, kReversalMove = 114;

void set_bits(uint8_t* rdram, uint32_t w, uint16_t b) {
    rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub_state(rdram, w) | b));
}
void advance(uint8_t* rdram, uint32_t w) { set_phase(rdram, w, int16_t(phase(rdram, w) + 1)); }
bool variant(const uint8_t* rdram, uint32_t holder) { return (rd32(rdram, holder + kStateWord) & kVariantBit) != 0; }
int16_t action_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::action); }
bool finish_asked(const uint8_t* rdram) { return (pressed(rdram) & kButtonR) || match_ended(rdram); }
void clamp_centre(uint8_t* rdram, RegisterContext* ctx, uint32_t w) { clamp(rdram, ctx, w, 2.0f, 2); }
void clamp_pair_centre(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(2.0f), 2});
}
void separate_from_all_but(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    call(rdram, ctx, wrestler_separate_from_others, {w, 0, slot_of(rdram, o), 2});
}
float walk_speed(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_move_speed, {w, 0, 4});
    return fpr_f32(ctx, 0);
}
// A countdown start from the move data kept inside the halfword it is stored in.
int16_t countdown_start(int32_t frames) { return int16_t(frames > 32767 ? 32767 : frames < -32768 ? -32768 : frames); }
void end_hold(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    apply_motion_end(rdram, ctx, w);
    change_action(rdram, ctx, w, kActionNeutral);
    release_partner(rdram, w);
}
// The holder's slot, by which its per-slot records are kept.
bool holder_slot(const uint8_t* rdram, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, data::act_input_current);
    return index_ok(routine, "current slot", int32_t(slot), 4);
}
// A struggle countdown that ran out frees the held wrestler only with the stick at rest.
bool struggle_won(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    if (int32_t(call(rdram, ctx, act_struggle_tick, {w, pressed(rdram)})) != 1) return false;
    if (!stick_deflected(rdram)) return true;
    w16(rdram, w + wr::countdown, 0);
    return false;
}

} // namespace

// (): the holder of the carry hold, action 105
void carry_hold_holder_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "carry_hold_holder_step", "opponent");
    uint32_t slot = 0;
    if (o == 0 || !holder_slot(rdram, "carry_hold_holder_step", slot)) return give_up(rdram, ctx, w);
    const bool v = variant(rdram, w);
    switch (phase(rdram, w)) {
    case 0:
        set_high(rdram, w, kHighProtected);
        set_motion(rdram, ctx, w, v ? 5409 : 5429, 2);
        advance(rdram, w);
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, vec_polar_xz, {w + wr::position, o + wr::position, 0});
        rdram_write_f32(rdram, data::carry_hold_distance + 4 * slot, fpr_f32(ctx, 0));
        set_motion(rdram, ctx, w, v ? 5411 : 5431, 0);
        advance(rdram, w);
        return;
    case 2:
        if (!v) set_high(rdram, w, kHighOpenInHold | kHighHolding);
        if (action_of(rdram, o) != kActionCarryHeld) {
            release_partner(rdram, w);
            advance(rdram, w);
            return;
        }
        call(rdram, ctx, carry_hold_walk, {w, o, held(rdram), rd32(rdram, data::carry_hold_distance + 4 * slot)});
        if (finish_asked(rdram)) set_bits(rdram, w, kFinish);
        if (!(sub_state(rdram, w) & (kFinish | kFreed))) return;
        set_bits(rdram, w, kEnding);
        redispatch(rdram, w);
        advance(rdram, w);
        return;
    case 3:
        set_motion(rdram, ctx, w,
                   v                                                                              ? 5413
                   : (action_of(rdram, o) == kActionCarryHeld && (sub_state(rdram, w) & kFinish)) ? 5433
                                                                                                  : 5435,
                   0);
        advance(rdram, w);
        [[fallthrough]];
    case 4:
        set_high(rdram, w, kHighProtected);
        clamp_centre(rdram, ctx, w);
        if (!motion_over(rdram, w)) return;
        release_partner(rdram, w);
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): the held wrestler of the carry hold, action 106
void carry_hold_held_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "carry_hold_held_step", "opponent");
    if (o == 0) return give_up(rdram, ctx, w);
    const bool v = variant(rdram, o);
    switch (phase(rdram, w)) {
    case 0:
        if (!v) {
            set_motion(rdram, ctx, w, 5430, 0);
            set_phase(rdram, w, 2);
            return;
        }
        call(rdram, ctx, wrestler_glide_plan, {w, o});
        set_motion(rdram, ctx, w, 5410, 2);
        advance(rdram, w);
        [[fallthrough]];
    case 1:
        if (int32_t(call(rdram, ctx, wrestler_glide_step, {w, 0})) != 0) advance(rdram, w);
        return;
    case 2: {
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, v ? 5412 : 5432, 0);
        int32_t time = int32_t(call(rdram, ctx, act_recovery_time, {w, o, 5}));
        if (rd32(rdram, o + kStateWord) & kLongerStruggle) time += time / 2;
        w16(rdram, w + wr::countdown, countdown_start(time));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        advance(rdram, w);
        return;
    }
    case 3:
        if (!v) set_high(rdram, w, kHighOpenInHold | kHighHeld);
        if (action_of(rdram, o) != kActionCarryHolder) return advance(rdram, w);
        if (sub_state(rdram, o) & kEnding) {
            redispatch(rdram, w);
            return advance(rdram, w);
        }
        if (struggle_won(rdram, ctx, w)) set_bits(rdram, o, kFreed);
        if (!v) clamp_pair_centre(rdram, ctx, w, o);
        return;
    case 4:
        set_motion(rdram, ctx, w,
                   v                                                                                ? 5414
                   : (action_of(rdram, o) == kActionCarryHolder && (sub_state(rdram, o) & kFinish)) ? 5434
                                                                                                    : 5436,
                   0);
        advance(rdram, w);
        [[fallthrough]];
    case 5:
        set_high(rdram, w, kHighProtected);
        clamp_centre(rdram, ctx, w);
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    default: return;
    }
}

// (holder, held, held buttons, recorded distance f32): the pad walks the pair
void carry_hold_walk::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t k = uint16_t(gpr_u32(ctx, reg::a2));
    const float distance = bits_f32(gpr_u32(ctx, reg::a3));
    if (variant(rdram, w)) {
        // Along one axis only, by the ring quarter's parity.
        const uint32_t parity = uint32_t(s16(rdram, w + wr::ring_side)) & 1u;
        const uint16_t masks = uint16_t(rdram_read_u16(rdram, data::carry_walk_masks + 4 * parity) |
                                        rdram_read_u16(rdram, data::carry_walk_masks + 4 * parity + 2));
        if (k & masks) {
            const float speed = walk_speed(rdram, ctx, w);
            const float x = parity == 1 ? 0.0f : (k & kButtonRight) ? speed : -speed;
            const float z = parity == 1 ? ((k & kButtonUp) ? speed : -speed) : 0.0f;
            move_wrestler_xz(rdram, ctx, w, x, z);
            move_wrestler_xz(rdram, ctx, o, x, z);
        }
        separate_from_all_but(rdram, ctx, w, o);
        clamp_pair_centre(rdram, ctx, w, o);
        return;
    }
    const float x0 = rd_f(rdram, w + wr::position), z0 = rd_f(rdram, w + wr::position + 8);
    if (k & kButtonDirs) {
        const float speed = walk_speed(rdram, ctx, w);
        float x = 0.0f, z = 0.0f;
        if (k & kButtonUp) z = speed;
        if (k & kButtonRight) x = speed;
        if (k & kButtonDown) z = -speed;
        if (k & kButtonLeft) x = -speed;
        if (int32_t(call(rdram, ctx, input_dir8_index, {k})) % 2 == 0) {
            x = float(double(x) * read_f64(rdram, data::carry_diag_x));
            z = float(double(z) * read_f64(rdram, data::carry_diag_z));
        }
        move_wrestler_xz(rdram, ctx, w, x, z);
    }
    separate_from_all_but(rdram, ctx, w, o);
    move_wrestler_xz(rdram, ctx, o, rd_f(rdram, w + wr::position) - x0, rd_f(rdram, w + wr::position + 8) - z0);
    clamp_pair_centre(rdram, ctx, w, o);
    const int32_t turn = (k & kButtonB) ? -kPairTurn : (k & kButtonA) ? kPairTurn : 0;
    wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), uint32_t(turn)}));
    wr32(rdram, o + wr::facing, uint32_t(facing(rdram, w)));
    // The holder stands the recorded distance behind the held wrestler along their facing.
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t offset = frame.at(0);
    rdram_write_f32(rdram, offset, 0.0f);
    rdram_write_f32(rdram, offset + 8, distance);
    const int32_t back = int32_t(call(rdram, ctx, angle_add, {uint32_t(facing(rdram, o)), 2048}));
    call(rdram, ctx, vec_rotate_offset, {o + wr::position, offset, uint32_t(back), w + wr::position});
}

// (): the holder of the grapple hold, action 107
void grapple_hold_holder_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "grapple_hold_holder_step", "opponent");
    uint32_t slot = 0;
    if (o == 0 || !holder_slot(rdram, "grapple_hold_holder_step", slot)) return give_up(rdram, ctx, w);
    switch (phase(rdram, w)) {
    case 0: {
        rdram_write_u8(rdram, data::grab_first_opponent + slot, rdram_read_u8(rdram, data::act_input_opponent));
        int16_t motion = 5439;
        if (int32_t(call(rdram, ctx, act_chance_roll, {w, o, 12})) != 0) {
            advance(rdram, w);
        } else {
            set_bits(rdram, w, kGrabFailed);
            motion = 5453;
            set_phase(rdram, w, 6);
        }
        set_motion(rdram, ctx, w, motion, 3);
        return;
    }
    case 1:
        clamp_in_motion(rdram, ctx, w, o, 0, 4.0f);
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, 5441, 1);
        advance(rdram, w);
        return;
    case 2: {
        set_high(rdram, w, kHighHolding);
        call(rdram, ctx, act_walk_pair_by_input, {w, o, held(rdram)});
        const uint16_t b = sub_state(rdram, w);
        if (finish_asked(rdram)) {
            set_bits(rdram, w, kFinish);
            set_motion(rdram, ctx, w, 5443, 1);
            advance(rdram, w);
        } else if (b & kHeldHit) {
            set_motion(rdram, ctx, w, (low(rdram, w) & kLowBlowAlongFacing) ? 5451 : 5449, 1);
            set_phase(rdram, w, 4);
        } else if (b & kHolderHit) {
            set_motion(rdram, ctx, w, 5445, 1);
            set_phase(rdram, w, 5);
        } else if (b & kReversal) {
            set_motion(rdram, ctx, w, animation(rdram, ctx, o, 1), 1);
        }
        return;
    }
    case 3:
        clamp_in_motion(rdram, ctx, w, o, 0, 4.0f);
        if (motion_over(rdram, w)) end_hold(rdram, ctx, w);
        return;
    case 4:
        clamp_centre(rdram, ctx, w);
        if (motion_over(rdram, w)) end_hold(rdram, ctx, w);
        return;
    case 5: {
        // Held against the opponent of the grab; the hit's damage lands at the motion's end.
        const uint32_t t = record_of_slot(rdram_read_u8(rdram, data::grab_first_opponent + slot),
                                          "grapple_hold_holder_step", "grab opponent");
        if (t == 0) return give_up(rdram, ctx, w);
        clamp_in_motion(rdram, ctx, w, t, 0, 4.0f);
        if (!motion_over(rdram, w)) return;
        const uint32_t h =
            record_of_slot(rdram_read_u8(rdram, w + wr::link1), "grapple_hold_holder_step", "hitting wrestler");
        if (h == 0) return give_up(rdram, ctx, w);
        damage(rdram, ctx, h, h, w);
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        release_partner(rdram, w);
        return;
    }
    case 6:
        clamp_in_motion(rdram, ctx, w, o, 0, 4.0f);
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, wrestler_select_common_move, {w, uint32_t(kFailedGrabMove)});
        damage(rdram, ctx, w, o, w);
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        release_partner(rdram, w);
        return;
    default: return;
    }
}

// (): the held wrestler of the grapple hold, action 108
void grapple_hold_held_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = record_at(opponent(rdram), "grapple_hold_held_step", "opponent");
    if (o == 0) return give_up(rdram, ctx, w);
    switch (phase(rdram, w)) {
    case 0:
        if (sub_state(rdram, o) & kGrabFailed) {
            set_motion(rdram, ctx, w, 5454, 3);
            set_phase(rdram, w, 6);
        } else {
            set_motion(rdram, ctx, w, 5440, 3);
            advance(rdram, w);
        }
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, 5442, 1);
        w16(rdram, w + wr::countdown, countdown_start(int32_t(call(rdram, ctx, act_recovery_time, {w, o, 6}))));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        advance(rdram, w);
        return;
    case 2: {
        set_high(rdram, w, kHighHeld);
        clamp_in_motion(rdram, ctx, w, o, 0, 4.0f);
        const uint16_t b = sub_state(rdram, o);
        if (b & kFinish) {
            set_motion(rdram, ctx, w, 5444, 1);
            advance(rdram, w);
        } else if (b & kHeldHit) {
            set_motion(rdram, ctx, w, (low(rdram, w) & kLowBlowAlongFacing) ? 5452 : 5450, 1);
            set_phase(rdram, w, 4);
        } else if (b & kHolderHit) {
            set_motion(rdram, ctx, w, 5446, 1);
            set_phase(rdram, w, 5);
        } else if (b & kReversal) {
            // The hold turns round: the held wrestler leads its move 114 on the holder.
            set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), 1);
            set_action(rdram, ctx, w, kActionHolder);
            set_action(rdram, ctx, o, kActionHeld);
            set_low(rdram, w, kLowLeader);
            clear_low(rdram, o, kLowLeader);
            const uint8_t own = rdram_read_u8(rdram, data::act_input_current);
            rdram_write_u8(rdram, w + wr::follower, rdram_read_u8(rdram, data::act_input_opponent));
            rdram_write_u8(rdram, o + wr::follower, kNoSlot);
            rdram_write_u8(rdram, o + wr::link1, own);
            rdram_write_u8(rdram, o + wr::target, own);
        } else if (struggle_won(rdram, ctx, w)) {
            set_bits(rdram, o, kReversal);
            select_move(rdram, ctx, w, rdram_read_u8(rdram, data::act_input_current), kReversalMove);
        }
        return;
    }
    case 3:
    case 5:
    case 6:
        clamp_in_motion(rdram, ctx, w, o, 0, 4.0f);
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    case 4: {
        clamp_centre(rdram, ctx, w);
        if (!motion_over(rdram, w)) return;
        const uint32_t h =
            record_of_slot(rdram_read_u8(rdram, w + wr::link1), "grapple_hold_held_step", "hitting wrestler");
        if (h == 0) return give_up(rdram, ctx, w);
        rdram_write_u8(rdram, w + wr::target, rdram_read_u8(rdram, w + wr::link2));
        damage(rdram, ctx, h, h, w);
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        call(rdram, ctx, act_hit_reaction, {h, w, 2});
        return;
    }
    default: return;
    }
}

} // namespace match
