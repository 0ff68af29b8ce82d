// The neutral state: a free-standing wrestler marks its frame, walks by the pad, faces its
// opponent, recovers, and hands the pad to the branch routines in a fixed order until one of
// them starts something.
#include "../match.hpp"
#include "../props.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

// Masks for three different 16-bit words: the phase bit is tested in intro_flags, the three option
// bits in option_flags.
constexpr uint16_t kPhaseFight = 0x0002;
constexpr uint16_t kOptionNoCornerTag = 0x0040, kOptionTagLeave = 0x0080, kOptionLyingLeave = 0x0004;
constexpr int32_t kTurnRate = 341;

uint32_t low(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_low); }
// Starting an action does not leave the handler. The caller has to return afterwards, or the rest
// of the frame still runs on the old state.
void change(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(int32_t(action))});
}
// Tests the whole result register, so a nonzero value other than 1 also counts as yes.
bool yes(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    call(rdram, ctx, vram, args);
    return gpr_u32(ctx, reg::v0) != 0;
}
void turn_to_opponent(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    // Six arguments are passed; the frame gives stack room to those beyond the four argument
    // registers.
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, wrestler_turn_toward,
         {w, rd32(rdram, data::opp_measure + polar_rec::angle), uint32_t(kTurnRate), 0, 0, kLowFacingTarget});
}
// Returns two button edges packed in one word, which the fight path splits into halves.
uint32_t walk(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, uint16_t buttons) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, act_walk_by_input, {w, o, buttons, 0, rd32(rdram, data::opp_measure + polar_rec::distance)});
    return gpr_u32(ctx, reg::v0);
}

} // namespace

// (): the handler of action 41
void act_state_neutral::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = rd32(rdram, data::act_ctx_current), o = rd32(rdram, data::act_ctx_opponent);
    // Set before the phase test, so the head look is on even while the fight phase bit is clear
    // and the handler does nothing else.
    wr32(rdram, w + wr::flags_high, rd32(rdram, w + wr::flags_high) | kHighHeadLook);
    if ((rdram_read_u16(rdram, data::intro_flags) & kPhaseFight) == 0) return;

    if (rdram_read_u8(rdram, data::match_state_flags) & kEndStarted) {
        // The flags are read afresh for each of the three tests, so a position bit altered by one
        // action change is seen by the next test.
        if (low(rdram, w) & kLowWinner) {
            if (low(rdram, w) & kLowRing) change(rdram, ctx, w, 22);
            if (low(rdram, w) & kLowApron) {
                // The side is stored first, so it is already in place when action 90 starts.
                rdram_write_u16(rdram, w + wr::side_index, rdram_read_u16(rdram, w + wr::ring_side));
                change(rdram, ctx, w, 90);
            }
            if (low(rdram, w) & kLowFloor) change(rdram, ctx, w, 103);
        } else {
            if (low(rdram, w) & (kLowRing | kLowFloor)) turn_to_opponent(rdram, ctx, w);
            // Zero buttons are passed and the result is dropped: after the end the pad starts
            // nothing from here.
            walk(rdram, ctx, w, o, 0);
        }
        return;
    }

    if (low(rdram, w) & kLowOut) wr32(rdram, w + wr::flags_low, low(rdram, w) | kLowDownHeld);
    const uint16_t held = rdram_read_u16(rdram, data::act_input_held),
                   pressed = rdram_read_u16(rdram, data::act_input_pressed);
    if (yes(rdram, ctx, act_switch_target, {w, pressed})) return;
    // Both bits must be set. Past this line a wrestler with kLowOut lacks kLowRing, which the tag
    // test below relies on.
    if ((low(rdram, w) & (kLowOut | kLowRing)) == (kLowOut | kLowRing)) return change(rdram, ctx, w, 122);
    const uint16_t options = rdram_read_u16(rdram, game::data::option_flags);
    if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) && !(options & kOptionNoCornerTag) &&
        (options & kOptionTagLeave) && (low(rdram, w) & kLowOut))
        return change(rdram, ctx, w, 123);
    if (yes(rdram, ctx, team_update_stray_flag, {w})) return change(rdram, ctx, w, 117);
    if ((options & kOptionLyingLeave) && (low(rdram, w) & kLowFloor) && !(low(rdram, w) & kLowOut))
        return change(rdram, ctx, w, 103);
    if (low(rdram, w) & (kLowRing | kLowFloor)) turn_to_opponent(rdram, ctx, w);

    rdram_write_u16(rdram, w + wr::times_down, 0);
    const uint32_t slot = rdram_read_u8(rdram, w + wr::slot);
    // A bad slot skips only this store; the frame carries on.
    if (index_ok("act_state_neutral", "wrestler slot", int32_t(slot), 4))
        rdram_write_u16(rdram, data::run_edge_stops + 2 * slot, 0);
    call(rdram, ctx, wrestler_health_regen_tick, {w, 1});
    call(rdram, ctx, wrestler_gauge_update, {w, 1});
    // Comes after the gauge update, so a special bit changed there counts in this same frame. With
    // kLowSpecialUsed also set, the comparison fails and the pad is handled as usual.
    if ((low(rdram, w) & (kLowSpecial | kLowSpecialUsed)) == kLowSpecial) return change(rdram, ctx, w, 23);

    const uint32_t r = walk(rdram, ctx, w, o, held);
    // A result of 0x00080001 gives edge 1 and high_edge 8. A zero half skips its own group of
    // branches.
    const uint32_t edge = r & 0xFFFFu, high_edge = r >> 16;
    if (edge != 0) {
        if (yes(rdram, ctx, act_try_side_hold, {w, held, edge, 1})) return;
        {
            // The inner scope gives the fifth argument stack room and releases it before the next
            // branch is called.
            StackFrame frame(ctx, 0x20);
            if (yes(rdram, ctx, act_neutral_try_a_corner, {w, o, held, pressed, edge})) return;
        }
        if (yes(rdram, ctx, act_neutral_try_corner, {w, pressed, held, edge})) return;
        if (yes(rdram, ctx, act_neutral_try_go_to_side, {w, held, pressed, edge})) return;
    }
    if (high_edge != 0 && yes(rdram, ctx, act_neutral_try_cup, {w, held, pressed, high_edge})) return;
    // Read after the walk and passed as a raw word; the B, A and L branches take the record's
    // address instead.
    const uint32_t distance = rd32(rdram, data::opp_measure + polar_rec::distance);
    if (yes(rdram, ctx, act_neutral_try_cdown, {w, o, held, distance})) return;
    if (yes(rdram, ctx, act_neutral_try_r, {w, o, held, distance})) return;
    if (yes(rdram, ctx, act_neutral_try_b, {w, o, held, data::opp_measure})) return;
    if (yes(rdram, ctx, act_neutral_try_a, {w, o, held, data::opp_measure})) return;
    if (yes(rdram, ctx, act_neutral_try_l, {w, o, held, data::opp_measure})) return;
    // Reached only when no branch above has claimed the frame, so the stick has the lowest
    // priority.
    call(rdram, ctx, act_neutral_try_stick, {w, rdram_read_u8(rdram, data::act_input_stick_deflected)});
}

} // namespace match
