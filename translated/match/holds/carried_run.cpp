// The carried run along a ring side (actions 12 and 14): the runner glides into place with its
// opponent during the start motion, turns a quarter, runs straight along the side carrying the
// opponent, and ends at the side's end or against another wrestler. The running direction comes
// from the direction input, narrowed to the side's two ways, else from where the others stand
// beyond the run's line, else toward the nearer end of the side.
#include "../action_states.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint16_t kMirrored = 0x1, kAtEnd = 0x2, kBlocked = 0x4;

void add_hold_bits(uint8_t* rdram, uint32_t w, uint16_t b) { w16(rdram, w + wr::sub_state, sub_state(rdram, w) | b); }

} // namespace

// Actions 12 and 14, steps 0..4 in +0x12
void move_run_glide::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_run_glide.name;
    const uint32_t r = record_at(rd32(rdram, data::act_ctx_current2), kName, "current wrestler");
    if (r == 0) return;
    const uint32_t o = record_at(rd32(rdram, data::act_ctx_opponent2), kName, "opponent");
    const uint32_t slot = rdram_read_u8(rdram, data::act_input_current);
    const int16_t action = s16(rdram, r + wr::action);
    if (o == 0 || !index_ok(kName, "current slot", int32_t(slot), 4)) return give_up(rdram, ctx, r);
    if (action != 12 && action != 14) {
        std::fprintf(stderr, "[krv][match] %s: action %d refused (12 or 14)\n", kName, action);
        return give_up(rdram, ctx, r);
    }
    const uint32_t dirs = data::grapple_followup_input + 2 * slot;
    switch (phase(rdram, r)) {
    case 0: {
        w16(rdram, r + wr::side_index, s16(rdram, (action == 12 ? o : r) + wr::ring_side));
        if (int32_t(call(rdram, ctx, side_run_choose_dir, {r, o, dirs})) == 1) add_hold_bits(rdram, r, kMirrored);
        const int32_t m0 = action == 12 ? 5458 : 5474;
        set_motion(rdram, ctx, r, m0 + ((sub_state(rdram, r) & kMirrored) ? 8 : 0), 2);
        call(rdram, ctx, wrestler_glide_plan, {r, 0});
        call(rdram, ctx, stats_count_move, {r, 0, 57});
        set_phase(rdram, r, 1);
        return;
    }
    case 1: {
        call(rdram, ctx, wrestler_glide_step, {r, o});
        if (frames_left(rdram, r) > 0) return;
        const int32_t turn = (sub_state(rdram, r) & kMirrored) ? 1024 : -1024;
        wr32(rdram, r + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, r)), uint32_t(turn)}));
        set_motion(rdram, ctx, r, s16(rdram, r + wr::motion) + 2, 1);
        const int32_t i = int32_t(call(rdram, ctx, input_dir4_index, {rdram_read_u16(rdram, dirs)}));
        if (!index_ok(kName, "run direction", i, 4)) {
            // No way to run: the run ends where it stands, blocked.
            rdram_write_f32(rdram, r + wr::displacement, 0.0f);
            rdram_write_f32(rdram, r + wr::displacement + 8, 0.0f);
            add_hold_bits(rdram, r, kBlocked);
        } else {
            call(rdram, ctx, wrestler_move_speed, {r, 0, 5});
            const float speed = fpr_f32(ctx, 0);
            const int32_t heading = rdram_read_s32(rdram, data::side_run_headings + 4u * uint32_t(i));
            call(rdram, ctx, vec_from_angle, {uint32_t(heading), fbits(speed), r + wr::displacement});
        }
        set_phase(rdram, r, 2);
        return;
    }
    case 2: {
        call(rdram, ctx, wrestler_move_by, {r, r + wr::displacement});
        call(rdram, ctx, wrestler_move_by, {o, r + wr::displacement});
        const int32_t edge = int32_t(call(rdram, ctx, run_edge_check, {r, o, rdram_read_u16(rdram, dirs)}));
        if (edge == 1)
            add_hold_bits(rdram, r, kAtEnd);
        else if (edge != 0)
            add_hold_bits(rdram, r, kBlocked);
        if (int32_t(call(rdram, ctx, wrestler_touch_in_front, {r, o})) == 1) add_hold_bits(rdram, r, kBlocked);
        const uint16_t hb = sub_state(rdram, r);
        if (hb & kAtEnd) {
            set_motion(rdram, ctx, r, s16(rdram, r + wr::motion) + 2, 3);
            set_phase(rdram, r, 3);
        } else if (hb & kBlocked) {
            set_motion(rdram, ctx, r, s16(rdram, r + wr::motion) + 4, 3);
            set_phase(rdram, r, 4);
        }
        return;
    }
    case 3:
        if (!motion_over(rdram, r)) return;
        call(rdram, ctx, stats_count_received, {r});
        apply_motion_end(rdram, ctx, r);
        change_action(rdram, ctx, r, kActionNeutral);
        release_partner(rdram, r);
        return;
    case 4:
        if (!motion_over(rdram, r)) return;
        apply_motion_end(rdram, ctx, r);
        call(rdram, ctx, act_end_move, {r});
        release_partner(rdram, r);
        return;
    default: return;
    }
}

// (runner, wrestler left out, address of the direction bits) -> 1 when the
// run is the mirrored one; the bits are narrowed to one or both of the side's two ways
void side_run_choose_dir::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0), x = gpr_u32(ctx, reg::a1), at = gpr_u32(ctx, reg::a2);
    const int32_t s = s16(rdram, r + wr::side_index);
    uint16_t a = 0, b = 0;
    if (index_ok("side_run_choose_dir", "side", s, 4)) {
        a = rdram_read_u16(rdram, data::side_run_first_ways + 2u * uint32_t(s));
        b = rdram_read_u16(rdram, data::side_run_second_ways + 2u * uint32_t(s));
    }
    uint16_t d = rdram_read_u16(rdram, at) & (a | b);
    if (!(d & kButtonDirs)) {
        const uint32_t v = int32_t(call(rdram, ctx, run_edge_occupied_dirs, {r, x})) & 0xFFFF;
        if (v == 0 || v == uint32_t(a | b)) {
            const float rx = rd_f(rdram, r + wr::position), rz = rd_f(rdram, r + wr::position + 8);
            switch (s) {
            case 0: d = rx >= 0.0f ? kButtonRight : kButtonLeft; break;
            case 1: d = rz > 0.0f ? kButtonUp : kButtonDown; break;
            case 2: d = rx > 0.0f ? kButtonRight : kButtonLeft; break;
            case 3: d = rz >= 0.0f ? kButtonUp : kButtonDown; break;
            default: break;
            }
        } else {
            d = (v & a) == 0 ? a : b;
        }
    }
    rdram_write_u16(rdram, at, d);
    const bool action14 = s16(rdram, r + wr::action) == 14;
    set_result_u32(ctx, ((d & (action14 ? b : a)) == 0) ? 1 : 0);
}

} // namespace match
