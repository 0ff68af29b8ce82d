// Direction tests: a direction input turned into a ring heading and checked against the facing,
// the run-edge limits with the wrestlers beyond them, contact in front, the C-up branch from the
// floor, and the empty routine.
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace match::branches;

// The heading index of one straight direction or one diagonal pair; -1 for any other word.
int32_t straight_index(uint16_t bits) {
    switch (bits) {
    case kButtonUp: return 0;
    case kButtonRight: return 1;
    case kButtonDown: return 2;
    case kButtonLeft: return 3;
    default: return -1;
    }
}
int32_t diagonal_index(uint16_t bits) {
    switch (bits) {
    case kButtonUp | kButtonRight: return 0;
    case kButtonDown | kButtonRight: return 1;
    case kButtonDown | kButtonLeft: return 2;
    case kButtonUp | kButtonLeft: return 3;
    default: return -1;
    }
}
int32_t heading(const uint8_t* rdram, int32_t i) {
    return rdram_read_s32(rdram, data::side_run_headings + 4 * uint32_t(i));
}
double cx(const uint8_t* rdram, uint32_t w) { return rdram_read_f32(rdram, w + wr::centre); }
double cz(const uint8_t* rdram, uint32_t w) { return rdram_read_f32(rdram, w + wr::centre + 8); }
uint8_t slot_or_none(const uint8_t* rdram, uint32_t w) { return w != 0 ? rdram_read_u8(rdram, w + wr::slot) : kNoSlot; }

} // namespace

// (wrestler, direction bits) -> 1 when the facing agrees with the heading
// (and +0x34 holds its index)
void input_side_facing_check::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t bits = uint16_t(gpr_u32(ctx, reg::a1));
    int32_t i = -1;
    if (int32_t(call(rdram, ctx, input_diag_index, {bits})) == -1) {
        i = straight_index(bits);
    } else {
        i = diagonal_index(bits);
        if (i != -1) {
            const int32_t d = abs_delta(rdram, ctx, heading(rdram, i), facing_of(rdram, w));
            if (d > 512 && d < 1536) i = (i + 1) & 3;
        }
    }
    // Neither one direction nor a diagonal pair: no heading to agree with.
    if (i == -1) return;
    const int32_t d = abs_delta(rdram, ctx, heading(rdram, i), facing_of(rdram, w));
    const bool agrees = (rd32(rdram, w + wr::hit_word) & 0x800) ? d <= 226 : d > 1820;
    if (!agrees) return;
    set_side_index(rdram, w, i);
    answer.set(1);
}

// (runner, wrestler left out) -> direction bits of the wrestlers in the ring
// or on the apron beyond the line of the runner's direction
void run_edge_occupied_dirs::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), skip = gpr_u32(ctx, reg::a1);
    const int32_t s = side_index(rdram, w);
    uint32_t bits = 0;
    if (s < 0 || s > 3) return;
    const double line = read_f64(rdram, data::run_edge_occupied_lines + 8 * uint32_t(s));
    const double x0 = cx(rdram, w), z0 = cz(rdram, w);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t o = wrestler(n);
        if (n == rdram_read_u8(rdram, w + wr::slot) || n == slot_or_none(rdram, skip)) continue;
        if (s16(rdram, o + wr::character) == -1 || !(low(rdram, o) & (kLowRing | kLowApron))) continue;
        const double x = cx(rdram, o), z = cz(rdram, o);
        switch (s) {
        case 0:
            if (z > line) bits |= x < x0 ? kButtonLeft : kButtonRight;
            break;
        case 1:
            if (x > line) bits |= z > z0 ? kButtonUp : kButtonDown;
            break;
        case 2:
            if (z < line) bits |= x > x0 ? kButtonRight : kButtonLeft;
            break;
        default:
            if (x < line) bits |= z < z0 ? kButtonDown : kButtonUp;
            break;
        }
    }
    answer.set(bits);
}

// (runner, wrestler left out, steered direction bits) -> 0 inside the limits, 1 at
// a limit, 2 at a limit with another wrestler beyond the line in a steered direction
void run_edge_check::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), skip = gpr_u32(ctx, reg::a1);
    const uint16_t steered = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t s = side_index(rdram, w);
    bool at_limit = false;
    // Along z only the sideways bits count, along x only up and down.
    if (s == 0 || s == 2) {
        at_limit = ((steered & kButtonLeft) && cx(rdram, w) < read_f64(rdram, data::run_edge_left_limit)) ||
                   ((steered & kButtonRight) && cx(rdram, w) > read_f64(rdram, data::run_edge_right_limit));
    } else if (s == 1 || s == 3) {
        at_limit = ((steered & kButtonDown) && cz(rdram, w) < read_f64(rdram, data::run_edge_down_limit)) ||
                   ((steered & kButtonUp) && cz(rdram, w) > read_f64(rdram, data::run_edge_up_limit));
    }
    if (!at_limit) return answer.set(0);
    const uint32_t occupied = call(rdram, ctx, run_edge_occupied_dirs, {w, skip});
    answer.set((occupied & steered) ? 2 : 1);
}

// (wrestler, wrestler left out) -> 1 when another in contact stands less
// than a quarter turn off the facing
void wrestler_touch_in_front::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), skip = gpr_u32(ctx, reg::a1);
    const int32_t t = int32_t(
        call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(int8_t(slot_or_none(rdram, skip))), 0}));
    if (t == -1 || !index_ok("wrestler_touch_in_front", "contact slot", t, 4)) return;
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t polar = frame.at(0);
    call(rdram, ctx, vec_polar_xz, {w + wr::centre, wrestler(uint32_t(t)) + wr::centre, polar});
    const int32_t d = abs_delta(rdram, ctx, facing_of(rdram, w), rdram_read_s32(rdram, polar + 0x0C));
    answer.set(d < 1024 ? 1 : 0);
}

// (wrestler, held, pressed, pushed-back direction bits) -> 1 when a wrestler
// on the floor started action 116 toward the ring side of the direction
void act_neutral_try_cup::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a1)), pressed = uint16_t(gpr_u32(ctx, reg::a2)),
                   dirs = uint16_t(gpr_u32(ctx, reg::a3));
    if (!on_floor(rdram, w) || !(pressed & kButtonCUp)) return;
    const int32_t i = int32_t(call(rdram, ctx, input_dir8_index, {dirs}));
    if (!index_ok("act_neutral_try_cup", "direction index", i, 9)) return;
    const uint16_t mask = rdram_read_u16(rdram, data::cup_mask_head + 2 * uint32_t(i));
    if ((dirs & held & mask) == 0) return;
    set_side_index(rdram, w, int32_t(call(rdram, ctx, input_dir4_index, {dirs})));
    change_action(rdram, ctx, w, kActionFloorCUp);
    answer.set(1);
}

// ()
void action_noop::body(uint8_t*, RegisterContext*) {}

} // namespace match
