// Facing and targeting on wrestler records: the measure from one body centre to another, a turn
// toward an angle at a limited rate, a straight glide planned to a point, the root put back under
// the body, the other wrestlers near a point sorted by distance, the ring corner a direction
// points to, steps along a ring side during the rope motions, a partner's random stumble, and
// the switch of the target to the nearest other wrestler.
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kSideStepsShortCount = 6;
constexpr uint32_t kSideStepsLongCount = 26;
constexpr uint32_t kListEntryBytes = 12, kListEntries = 4;
namespace near_entry {
constexpr uint32_t slot = 0x00, distance = 0x04, angle = 0x08;
}

uint32_t flags_high(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_high); }
uint32_t flags_low(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_low); }

// Moves the wrestler by (x, 0, z) through a vector in the frame.

uint32_t entry(uint32_t list, uint32_t i) { return list + kListEntryBytes * i; }

} // namespace

// (a, b, angle out or 0, distance out or 0): from a's body centre to b's
void wrestler_measure_to::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    const uint32_t angle_out = gpr_u32(ctx, reg::a2), distance_out = gpr_u32(ctx, reg::a3);
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t polar = frame.at(0);
    call(rdram, ctx, vec_polar_xz, {a + wr::centre, b + wr::centre, polar});
    if (angle_out != 0) wr32(rdram, angle_out, rd32(rdram, polar + 0x0C));
    if (distance_out != 0) wr32(rdram, distance_out, rd32(rdram, polar + 0x04));
}

// (wrestler, target angle, step, 64-bit flag bits in the stack pair after a
// skipped a3) -> 1 when the facing reached the target (and the flag bits were set), else 0
void wrestler_turn_toward::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t target = gpr_s32(ctx, reg::a1), step = gpr_s32(ctx, reg::a2);
    const uint32_t high = arg_u32(rdram, ctx, 4), low = arg_u32(rdram, ctx, 5);
    const int32_t facing = rdram_read_s32(rdram, w + wr::facing);
    const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(target), uint32_t(facing)}));
    const int32_t size = d < 0 ? -d : d;
    if (size < step) {
        wr32(rdram, w + wr::facing, uint32_t(target));
        wr32(rdram, w + wr::flags_high, flags_high(rdram, w) | high);
        wr32(rdram, w + wr::flags_low, flags_low(rdram, w) | low);
        return set_result_u32(ctx, 1);
    }
    const int32_t turned = int32_t(call(rdram, ctx, angle_add, {uint32_t(facing), uint32_t(d < 0 ? -step : step)}));
    wr32(rdram, w + wr::facing, uint32_t(turned));
    set_result_u32(ctx, 0);
}

// (wrestler, point, frames): the glide's step from the body centre
void wrestler_plan_step_to::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), point = gpr_u32(ctx, reg::a1);
    call(rdram, ctx, vec_step_xz, {w + wr::centre, point, uint32_t(arg_s16(ctx, reg::a2)), w + wr::displacement});
}

// (wrestler): the root comes to where the body centre was
void wrestler_recenter_on_body::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const float x = rd_f(rdram, w + wr::centre) - rd_f(rdram, w + wr::position);
    const float z = rd_f(rdram, w + wr::centre + 8) - rd_f(rdram, w + wr::position + 8);
    move_wrestler_xz(rdram, ctx, w, x, z);
}

// (wrestler, point, list out, 64-bit mask in the stack pair after a skipped
// a3): the other present wrestlers by distance from the point, nearest first
void wrestler_list_nearby::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), point = gpr_u32(ctx, reg::a1), list = gpr_u32(ctx, reg::a2);
    const uint64_t mask = uint64_t(arg_u32(rdram, ctx, 4)) << 32 | arg_u32(rdram, ctx, 5);
    for (uint32_t i = 0; i < kListEntries; ++i) rdram_write_u8(rdram, entry(list, i) + near_entry::slot, 0xFF);
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t polar = frame.at(0);
    const uint8_t own = rdram_read_u8(rdram, w + wr::slot);
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t other = wrestler(slot);
        if (rdram_read_s16(rdram, other + wr::character) == -1 || slot == own) continue;
        const uint64_t flags = uint64_t(flags_high(rdram, other)) << 32 | flags_low(rdram, other);
        if (mask != 0 && (flags & mask) == 0) continue;
        if (flags_high(rdram, other) & kHighOutOfLists) continue;
        call(rdram, ctx, vec_polar_xz, {point, other + wr::centre, polar});
        const uint32_t e = entry(list, n++);
        rdram_write_u8(rdram, e + near_entry::slot, uint8_t(slot));
        wr32(rdram, e + near_entry::distance, rd32(rdram, polar + 0x04));
        wr32(rdram, e + near_entry::angle, rd32(rdram, polar + 0x0C));
    }
    // Exchanges in the game's order: equal distances are never swapped with each other directly.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            const uint32_t a = entry(list, i), b = entry(list, j);
            if (!(rd_f(rdram, b + near_entry::distance) < rd_f(rdram, a + near_entry::distance))) continue;
            const uint8_t slot = rdram_read_u8(rdram, a + near_entry::slot);
            const uint32_t d = rd32(rdram, a + near_entry::distance), g = rd32(rdram, a + near_entry::angle);
            rdram_write_u8(rdram, a + near_entry::slot, rdram_read_u8(rdram, b + near_entry::slot));
            wr32(rdram, a + near_entry::distance, rd32(rdram, b + near_entry::distance));
            wr32(rdram, a + near_entry::angle, rd32(rdram, b + near_entry::angle));
            rdram_write_u8(rdram, b + near_entry::slot, slot);
            wr32(rdram, b + near_entry::distance, d);
            wr32(rdram, b + near_entry::angle, g);
        }
    }
}

// (wrestler, direction bits) -> corner 0..3
void input_corner_index::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t dirs = uint16_t(gpr_u32(ctx, reg::a1));
    const int32_t k = int32_t(call(rdram, ctx, input_diag_index, {dirs}));
    if (k == -1) {
        switch (dirs) {
        case 0x0800: return set_result_u32(ctx, 0);
        case 0x0100: return set_result_u32(ctx, 1);
        case 0x0400: return set_result_u32(ctx, 2);
        case 0x0200: return set_result_u32(ctx, 3);
        default:
            std::fprintf(
                stderr, "[krv][match] input_corner_index: direction bits %04X are none of the eight; corner 0\n", dirs);
            return set_result_u32(ctx, 0);
        }
    }
    const int32_t corner_angle = rdram_read_s32(rdram, data::side_run_headings + 4u * uint32_t(k));
    const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(corner_angle), rd32(rdram, w + wr::facing)}));
    set_result_u32(ctx, uint32_t((d < -512 || d > 1536) ? (k + 1) & 3 : k));
}

// (a, b): b, lying and unprotected in a's posture, stumbles three times in ten
void act_chance_knock_down::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    if ((flags_low(rdram, a) & flags_low(rdram, b) & 0x14u) == 0) return;
    if (int32_t(call(rdram, ctx, random_chance, {300})) == 0) return;
    if ((flags_low(rdram, b) & kLowLying) == 0 || (flags_high(rdram, b) & kHighProtected) != 0) return;
    call(rdram, ctx, wrestler_set_motion, {b, (flags_low(rdram, b) & kLowPoseSide) ? 5088u : 5087u, 6});
    call(rdram, ctx, wrestler_change_action, {b, kActionLying});
    rdram_write_u16(rdram, b + wr::phase, 4);
}

// (wrestler): the rope motion's step of this frame along side +0x34
void wrestler_step_along_side::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t motion = rdram_read_s16(rdram, w + wr::motion);
    uint32_t table, count;
    if (motion == 5030 || motion == 5032) {
        table = data::side_steps_short, count = kSideStepsShortCount;
    } else if (motion == 5031 || motion == 5035) {
        table = data::side_steps_long, count = kSideStepsLongCount;
    } else {
        std::fprintf(stderr, "[krv][match] wrestler_step_along_side: motion %d has no side steps; not moved\n", motion);
        return;
    }
    const int16_t frame = rdram_read_s16(rdram, w + wr::frame);
    const int16_t side = rdram_read_s16(rdram, w + wr::side_index);
    if (!index_ok("wrestler_step_along_side", "motion frame", frame, count) ||
        !index_ok("wrestler_step_along_side", "side", side, 4))
        return;
    const float f = rd_f(rdram, table + 4u * uint32_t(frame));
    static constexpr float kX[4] = {0, 1, 0, -1}, kButtonZ[4] = {1, 0, -1, 0};
    move_wrestler_xz(rdram, ctx, w, kX[side] * f, kButtonZ[side] * f);
}

// (wrestler, buttons) -> 1 when C-right made the nearest other wrestler the target
void act_switch_target::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if ((gpr_u32(ctx, reg::a1) & 0x0001u) == 0) return set_result_u32(ctx, 0);
    StackFrame frame = StackFrame::with_records(ctx, kListEntryBytes * kListEntries);
    const uint32_t list = frame.at(0);
    call(rdram, ctx, wrestler_list_nearby, {w, w + wr::centre, list, 0, 0, 0});
    const uint8_t own = rdram_read_u8(rdram, w + wr::slot);
    const int8_t target = rdram_read_s8(rdram, w + wr::target);
    const bool tag = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0;
    for (uint32_t i = 0; i < kListEntries; ++i) {
        const int8_t slot = rdram_read_s8(rdram, entry(list, i) + near_entry::slot);
        if (slot == -1 || slot == target || (tag && slot == int8_t(own ^ 1u))) continue;
        rdram_write_u8(rdram, w + wr::target, uint8_t(slot));
        call(rdram, ctx, hud_target_changed, {own, uint32_t(int32_t(slot))});
        return set_result_u32(ctx, 1);
    }
    set_result_u32(ctx, 0);
}

} // namespace match
