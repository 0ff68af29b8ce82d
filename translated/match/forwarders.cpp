// Handlers that only forward to an action implementation: the action table holds their
// addresses while the actions' code lies with the implementations, which act as the handler.
#include "match.hpp"

namespace match {

namespace {
template <uint32_t Implementation>
void forward(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, Implementation); }
} // namespace

} // namespace match

namespace translated {

std::span<const GameFunc> match_state_funcs() {
    using namespace match;
    // Sizes: up to the next routine the overlay is known to hold.
    static const GameFunc funcs[] = {
        {func_800A146C, fn::act_state_neutral, 0x7D4},
        {func_800A1C40, fn::act_state_side_turn, 0x190},
        {func_800A1DD0, fn::act_state_run, 0x750},
        {func_800A2520, fn::act_state_rope_run, 0x92C},
        {func_800A2E4C, fn::act_state_flinch, 0x1B0},
        {func_800A2FFC, fn::act_state_solo_move, 0x128},
        {func_800A314C, fn::act_state_motion_then_idle, 0xC0},
        {forward<0x800CCA9C>, 0x800A3124, 0x28}, // move_strike_chain (act_state_strike_chain)
        {forward<0x800BCE54>, 0x800A320C, 0x28}, // move_grapple_sequence (act_state_grapple_sequence)
        {forward<0x800D3C40>, 0x800A3234, 0x28}, // move_corner_sequence (act_state_corner_sequence)
        {forward<0x800D4BF4>, 0x800A325C, 0x28}, // move_thrown_sequence (act_state_thrown_sequence)
        {forward<0x800D61D0>, 0x800A3284, 0x28}, // move_run_glide (act_state_run_glide)
        {forward<0x800D679C>, 0x800A32AC, 0x28}, // move_common_strike (act_state_common_strike)
        {forward<0x800D61D0>, 0x800A32D4, 0x28}, // move_run_glide
        {forward<0x800D679C>, 0x800A32FC, 0x28}, // move_common_strike
        {forward<0x800CC78C>, 0x800A3EB8, 0x28}, // move_side_strike
        {forward<0x800CCF84>, 0x800A4CD8, 0x28}, // move_action_strike
        {forward<0x800CD294>, 0x800A4D00, 0x28}, // move_stance_strike
        {forward<0x800CD7CC>, 0x800A4D28, 0x28}, // move_two_step_strike
        {forward<0x800CDA5C>, 0x800A4D50, 0x28}, // move_single_strike
        {forward<0x800CDF60>, 0x800A4D78, 0x28}, // move_fixed_strike
        {forward<0x800CE4FC>, 0x800A4DA0, 0x28}, // move_common_motion_strike
        {forward<0x800CE768>, 0x800A4DC8, 0x28}, // func_800CE768
        {forward<0x800CEA64>, 0x800A4DF0, 0x28}, // move_reaction_by_move
        {forward<0x800DC6AC>, 0x800A68CC, 0x28}, // func_800DC6AC
        {forward<0x800DCBC8>, 0x800A68F4, 0x28}, // func_800DCBC8
        {forward<0x800DBB40>, 0x800A691C, 0x28}, // func_800DBB40
        {forward<0x800DC1F0>, 0x800A6944, 0x28}, // func_800DC1F0
        {forward<0x800CF438>, 0x800A696C, 0x28}, // func_800CF438
        {forward<0x800CFB04>, 0x800A6994, 0x28}, // func_800CFB04
        {forward<0x800CFDE0>, 0x800A69BC, 0x28}, // move_pair_throw
        {forward<0x800D0460>, 0x800A69E4, 0x28}, // move_hold_struggle
        {forward<0x800D0FF4>, 0x800A6A0C, 0x28}, // func_800D0FF4
        {forward<0x800D1B10>, 0x800A6A34, 0x28}, // func_800D1B10
        {forward<0x800D2388>, 0x800A6A5C, 0x28}, // func_800D2388
        {forward<0x800D28F0>, 0x800A6A84, 0x28}, // func_800D28F0
        {forward<0x800CFDE0>, 0x800A6AAC, 0x28}, // move_pair_throw
        {forward<0x800D0460>, 0x800A6AD4, 0x28}, // move_hold_struggle
        {forward<0x800BA340>, 0x800A7278, 0x28}, // func_800BA340
        {forward<0x800BA614>, 0x800A72A0, 0x28}, // func_800BA614
        {forward<0x800C532C>, 0x800A72C8, 0x28}, // func_800C532C
        {forward<0x800C5C60>, 0x800A72F0, 0x28}, // func_800C5C60
        {forward<0x800C6344>, 0x800A7318, 0x28}, // func_800C6344
        {forward<0x800C7860>, 0x800A7340, 0x28}, // func_800C7860
        {forward<0x800C7DD4>, 0x800A7368, 0x28}, // func_800C7DD4
        {forward<0x800DA020>, 0x800A7850, 0x28}, // func_800DA020
        {forward<0x800DAB3C>, 0x800A7878, 0x28}, // func_800DAB3C
        {forward<0x800C823C>, 0x800A78A0, 0x28}, // func_800C823C
        {forward<0x800C8B50>, 0x800A78C8, 0x28}, // func_800C8B50
        {forward<0x800CE0FC>, 0x800A8230, 0x28}, // func_800CE0FC
        {forward<0x800C0D0C>, 0x800A9214, 0x28}, // func_800C0D0C
        {forward<0x800C1100>, 0x800A923C, 0x28}, // func_800C1100
        {forward<0x800C06D0>, 0x800A9264, 0x28}, // func_800C06D0
        {forward<0x800BEC04>, 0x800A928C, 0x28}, // func_800BEC04
        {forward<0x800BDDBC>, 0x800A92B4, 0x28}, // func_800BDDBC
        {forward<0x800BE218>, 0x800A92DC, 0x28}, // func_800BE218
        {forward<0x800BE4A8>, 0x800A9304, 0x28}, // func_800BE4A8
        {forward<0x800BE868>, 0x800A932C, 0x28}, // func_800BE868
        {forward<0x800BE684>, 0x800A9354, 0x28}, // func_800BE684
        {forward<0x800BF11C>, 0x800A937C, 0x28}, // func_800BF11C
        {forward<0x800C1638>, 0x800A93A4, 0x28}, // func_800C1638
        {forward<0x800DCD0C>, 0x800A978C, 0x28}, // func_800DCD0C
        {forward<0x800DD200>, 0x800A97B4, 0x28}, // func_800DD200
        {forward<0x800DDB0C>, 0x800A97DC, 0x28}, // func_800DDB0C
        {forward<0x800DE1B4>, 0x800A9804, 0x28}, // func_800DE1B4
        {forward<0x800D9ACC>, 0x800AA8EC, 0x28}, // move_prop_search
        {forward<0x800C1F54>, 0x800AA914, 0x28}, // func_800C1F54
        {forward<0x800E01DC>, 0x800AA93C, 0x28}, // func_800E01DC
        {forward<0x800E03E4>, 0x800AA964, 0x28}, // func_800E03E4
        {forward<0x800DFEC4>, 0x800AA98C, 0x28}, // func_800DFEC4
        {forward<0x800E7B90>, 0x800AA9B4, 0x28}, // func_800E7B90
        {forward<0x800E7EA0>, 0x800AA9DC, 0x28}, // func_800E7EA0
        {forward<0x800C17CC>, 0x800AAA04, 0x28}, // func_800C17CC
        {forward<0x800C1920>, 0x800AB0A4, 0x28}, // func_800C1920
    };
    return funcs;
}

} // namespace translated
