// Short action states, each one motion long before it hands the wrestler on, and the handlers
// whose whole work is one call of an action implementation: the table holds their addresses,
// while the actions' code lies with the implementations.
#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kParamsStyle = 0x24, kStyleLight = 0x40;

uint32_t current(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_current); }
void set_phase(uint8_t* rdram, uint32_t w, int16_t p) { rdram_write_u16(rdram, w + wr::phase, uint16_t(p)); }
bool mirrored(const uint8_t* rdram, uint32_t w) { return (rd32(rdram, w + wr::flags_high) & kHighMirror) != 0; }
bool motion_over(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::frames_left) <= 0; }
void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t mode) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), mode});
}
// The facing of a ring side; a side outside the table's four keeps the wrestler's facing.
int32_t side_angle(const uint8_t* rdram, uint32_t w, const char* routine, int32_t side) {
    if (!index_ok(routine, "ring side", side, 4)) return rdram_read_s32(rdram, w + wr::facing);
    return rdram_read_s32(rdram, data::side_facing_angles + 4 * uint32_t(side));
}

} // namespace

// (): a turn along the ring side, then the next side's facing
void act_state_side_turn::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const int16_t phase = s16(rdram, w + wr::phase);
    if (phase == 0) {
        set_motion(rdram, ctx, w, mirrored(rdram, w) ? 5397 : 5398, 0);
        set_phase(rdram, w, 1);
    } else if (phase != 1) {
        return;
    }
    if (!motion_over(rdram, w)) return;
    call(rdram, ctx, act_try_side_hold, {w, 0, 0, 0});
    int32_t side = s16(rdram, w + wr::side_index);
    if (!mirrored(rdram, w)) side = (side + 1) % 4;
    rdram_write_u32(rdram, w + wr::facing, uint32_t(side_angle(rdram, w, "act_state_side_turn", side)));
    set_motion(rdram, ctx, w, 5370, 1);
    call(rdram, ctx, wrestler_set_action, {w, kActionStanding});
}

// (): a short recoil, kept apart and inside the area, then standing
void act_state_flinch::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const int16_t phase = s16(rdram, w + wr::phase);
    if (phase == 0) {
        const uint32_t low = rd32(rdram, w + wr::flags_low);
        if (low & kLowApron) {
            rdram_write_u32(rdram, w + wr::facing,
                            uint32_t(side_angle(rdram, w, "act_state_flinch", s16(rdram, w + wr::ring_side))));
            set_motion(rdram, ctx, w, 5415, 1);
        } else {
            const uint32_t params = rd32(rdram, w + wr::params);
            const uint32_t style = params != 0 ? rd32(rdram, params + kParamsStyle) : 0;
            set_motion(rdram, ctx, w, ((low & kLowBlowAlongFacing) || (style & kStyleLight)) ? 5330 : 5329, 1);
        }
        set_phase(rdram, w, 1);
    } else if (phase != 1) {
        return;
    }
    call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 2});
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(2.0f), 0, 2});
    if (motion_over(rdram, w)) call(rdram, ctx, wrestler_change_action, {w, kActionStanding});
}

// (): the move the pad chose for the wrestler alone
void act_state_solo_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const int16_t phase = s16(rdram, w + wr::phase);
    if (phase == 0) {
        call(rdram, ctx, wrestler_select_move, {w, uint32_t(rdram_read_s8(rdram, data::act_input_current)), 127});
        call(rdram, ctx, action_animation_number, {w, 0});
        set_motion(rdram, ctx, w, gpr_s32(ctx, reg::v0), 1);
        set_phase(rdram, w, 1);
        return;
    }
    if (phase != 1) return;
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(1.0f), 0, 0xFFFFE});
    // One frame before the end, so that the end pose is the move's last frame.
    if (s16(rdram, w + wr::frames_left) == 1) {
        call(rdram, ctx, wrestler_apply_motion_end, {w});
        call(rdram, ctx, wrestler_change_action, {w, uint32_t(kActionNeutral)});
    }
}

// (): one motion, then standing
void act_state_motion_then_idle::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const int16_t phase = s16(rdram, w + wr::phase);
    if (phase == 0) {
        set_motion(rdram, ctx, w, 5399, 2);
        set_phase(rdram, w, 1);
        return;
    }
    if (phase == 1 && motion_over(rdram, w)) call(rdram, ctx, wrestler_change_action, {w, kActionStanding});
}

} // namespace match
