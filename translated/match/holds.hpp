// The lock-up, the pair move engine, the submission hold, the carry hold and swing, and the
// carry and grapple holds of actions 105 to 108: their routines by game address.
#pragma once

#include "match.hpp"

namespace match {
void func_800C7860(uint8_t* rdram, RegisterContext* ctx);
void func_800C7DD4(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_lockup_leader = 0x800C7860, act_lockup_partner = 0x800C7DD4;
// What the lock-up calls of the grapple's placement walks.
constexpr uint32_t grapple_setup_attacker = 0x800C3894, grapple_walk_attacker = 0x800C3C7C,
                   grapple_setup_defender = 0x800C3E44, grapple_walk_defender = 0x800C4210;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_lockup_funcs();
} // namespace translated

namespace match {
void func_800CFDE0(uint8_t* rdram, RegisterContext* ctx);
void func_800D0460(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t move_pair_throw = 0x800CFDE0, move_hold_struggle = 0x800D0460;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_pair_engine_funcs();
} // namespace translated

namespace match {
void func_800D2388(uint8_t* rdram, RegisterContext* ctx);
void func_800D28F0(uint8_t* rdram, RegisterContext* ctx);
void func_800D38A4(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_hold_holder = 0x800D2388, act_hold_victim = 0x800D28F0, hold_crawl_step = 0x800D38A4;
} // namespace fn
namespace svc {
constexpr uint32_t motion_event_list = 0x8000A52C;
} // namespace svc
} // namespace match

namespace translated {
std::span<const GameFunc> match_submission_funcs();
} // namespace translated

namespace match {
void func_800D0FF4(uint8_t* rdram, RegisterContext* ctx);
void func_800D1B10(uint8_t* rdram, RegisterContext* ctx);
void func_800D2108(uint8_t* rdram, RegisterContext* ctx);
void func_800D2270(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_carry_attacker = 0x800D0FF4, act_carry_defender = 0x800D1B10, carry_choose_move = 0x800D2108,
                   carry_try_reversal = 0x800D2270;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_carry_funcs();
} // namespace translated

namespace match {
void func_800DCD0C(uint8_t* rdram, RegisterContext* ctx);
void func_800DD200(uint8_t* rdram, RegisterContext* ctx);
void func_800DD6E0(uint8_t* rdram, RegisterContext* ctx);
void func_800DDB0C(uint8_t* rdram, RegisterContext* ctx);
void func_800DE1B4(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t carry_hold_holder_step = 0x800DCD0C, carry_hold_held_step = 0x800DD200, carry_hold_walk = 0x800DD6E0,
                   grapple_hold_holder_step = 0x800DDB0C, grapple_hold_held_step = 0x800DE1B4;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_pair_hold_funcs();
} // namespace translated
