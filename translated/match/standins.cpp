// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// counter the HUD's panels show, and what the action system calls of the action states, the
// movement and the action implementations. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"
#include "props.hpp"
#include "holds.hpp"

namespace match {

namespace {

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

// One host routine per address for the stand-ins with nothing to do yet.
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}

} // namespace

// wrestler_action70_hud_value (slot) -> -1: no counter to show until the action implementations
// land.
void func_800DBA74(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }

// ---- stand-ins the action system calls ----
namespace {
namespace wr = wrestler_rec;
bool standin_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t a) {
    call(rdram, ctx, fn::wrestler_set_action, {w, uint32_t(int32_t(a))});
}
// A routine not built yet that answers "not handled".
template <uint32_t Vram>
void branch_not_taken(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
} // namespace

// The action implementations that the forwarding handlers call (replaced by the action
// implementations, issues 104 to 113): the wrestler stands again from the next frame.
namespace {
template <uint32_t Vram>
void implementation_ends(uint8_t* rdram, RegisterContext* ctx) {
    set_action(rdram, ctx, rdram_read_u32(rdram, act_ctx::current), kActionNeutral);
}
} // namespace

// ---- what the own-move, paired and placed states call of the action implementations (replaced
// by the action implementations, issues 104 to 113): no glide, no reaction, no prop launched, and
// placements that only count their steps ----
namespace {
constexpr uint32_t kStepCount = 0x14;
int16_t steps(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + kStepCount); }
} // namespace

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

// What the lock-up calls of the grapple's placement walks (replaced by the placement walks, issue
// 109): no walk, the wrestlers are in place at once.
namespace {
template <uint32_t Vram>
void walk_done(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
} // namespace

} // namespace match

namespace translated {
std::span<const GameFunc> match_standin_funcs() {
    using namespace match;
    static const GameFunc funcs[] = {
        {func_800DBA74, 0x800DBA74, 4},
        {implementation_ends<0x800BA340>, 0x800BA340, 4}, // func_800BA340
        {implementation_ends<0x800BA614>, 0x800BA614, 4}, // func_800BA614
        {implementation_ends<0x800C532C>, 0x800C532C, 4}, // func_800C532C
        {implementation_ends<0x800C5C60>, 0x800C5C60, 4}, // func_800C5C60
        {implementation_ends<0x800C6344>, 0x800C6344, 4}, // func_800C6344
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
        {implementation_ends<0x800D679C>, 0x800D679C, 4}, // move_common_strike
        {implementation_ends<0x800DA020>, 0x800DA020, 4}, // func_800DA020
        {implementation_ends<0x800DAB3C>, 0x800DAB3C, 4}, // func_800DAB3C
        {implementation_ends<0x800DBB40>, 0x800DBB40, 4}, // func_800DBB40
        {implementation_ends<0x800DC1F0>, 0x800DC1F0, 4}, // func_800DC1F0
        {implementation_ends<0x800DC6AC>, 0x800DC6AC, 4}, // func_800DC6AC
        {implementation_ends<0x800DCBC8>, 0x800DCBC8, 4}, // func_800DCBC8
        {placement_starts<fn::move_pair_place_by_input>, fn::move_pair_place_by_input, 4},
        {placement_starts<fn::move_pair_place_by_side>, fn::move_pair_place_by_side, 4},
        {func_800C47EC, fn::move_pair_follow_step, 4}, {func_800C4D84, fn::move_pair_turn_step, 4},
        // What the lock-up calls of the grapple's placement walks (issue 109).
        {nothing<fn::grapple_setup_attacker>, fn::grapple_setup_attacker, 4},
        {walk_done<fn::grapple_walk_attacker>, fn::grapple_walk_attacker, 4},
        {nothing<fn::grapple_setup_defender>, fn::grapple_setup_defender, 4},
        {walk_done<fn::grapple_walk_defender>, fn::grapple_walk_defender, 4},
    };
    return funcs;
}
} // namespace translated
