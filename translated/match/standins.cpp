// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// match flow (a fight that ends by itself after a set number of frames), the counter the HUD's
// panels show, and what the action system calls of the action states, the
// movement and the action implementations. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"

namespace match {

namespace {

constexpr uint32_t kDefaultFightFrames = 60;
constexpr uint32_t kResultNoWinner = 0x00100800, kResultSlot0Beats1 = 0x00000021;

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

} // namespace

// wrestler_action70_hud_value (slot) -> -1: no counter to show until the action implementations
// land.
void func_800DBA74(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }

// match_load_wrestler_data: the match state cleared and the wrestler records named after the
// set-up block's slots.
void func_800AB1F0(uint8_t* rdram, RegisterContext*) {
    rdram_write_u8(rdram, kMatchEndFlags, 0);
    rdram_write_u32(rdram, standin::fight_counter, 0);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const int32_t character = rdram_read_s32(rdram, setup::character + 4 * slot);
        rdram_write_u8(rdram, wrestler(slot), uint8_t(slot));
        w16(rdram, wrestler(slot) + 0x02, character < 0 ? -1 : int16_t(character));
    }
    std::fprintf(stderr, "[krv][match] stand-in fight of %u frames\n",
                 rdram_read_u32(rdram, standin::fight_frames) != 0 ? rdram_read_u32(rdram, standin::fight_frames)
                                                                    : kDefaultFightFrames);
}

// match_phase_update: the match time runs and the clock shows it; after the set number of
// frames slot 0 has won and the match is left.
void func_800AB3DC(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, fn::match_clock_tick, {kMatchTime, kClockRate});
    call(rdram, ctx, 0x8008F2A0, {uint32_t(s16(rdram, kMatchTime + clock_rec::seconds)),
                                  uint32_t(s16(rdram, kMatchTime + clock_rec::minutes))});
    uint32_t frames = rdram_read_u32(rdram, standin::fight_frames);
    if (frames == 0) frames = kDefaultFightFrames;
    const uint32_t n = rdram_read_u32(rdram, standin::fight_counter) + 1;
    rdram_write_u32(rdram, standin::fight_counter, n);
    if (n == frames) {
        rdram_write_u32(rdram, setup::result, kResultSlot0Beats1);
        rdram_write_u8(rdram, kMatchEndFlags, rdram_read_u8(rdram, kMatchEndFlags) | kEndLeave);
    }
}

// match_wrestler_state_bits -> the active wrestlers' bits
void func_800ABBD8(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t bits = 0;
    for (uint32_t n = 0; n < 4; ++n) {
        if (rdram_read_s32(rdram, setup::character + 4 * n) == -1) continue;
        const uint32_t high = rdram_read_u32(rdram, wrestler(n) + 0x18), low = rdram_read_u32(rdram, wrestler(n) + 0x1C);
        if (low & 0x100u) {
            bits |= 64u << n;
        } else if (low & 0x2u) {
            bits |= 1u << n;
            if (high & 0x1800u) bits |= 0x10u;
            if (low & 0x10u) bits |= 0x20u;
        }
    }
    set_result_u32(ctx, bits);
}

// match_end_from_pause: no winner; the end-of-match request blocks the HUD's requests and the pause.
void func_800ACE7C(uint8_t* rdram, RegisterContext*) {
    rdram_write_u32(rdram, setup::result, kResultNoWinner);
    w16(rdram, kHudRequestsBlocked, 1);
    w16(rdram, kHudPauseBlocked, 1);
}

// ---- stand-ins the action system calls ----
namespace {
namespace wr = wrestler_rec;
bool standin_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
} // namespace

// wrestler_move_by (wrestler, vector): the root and body parts 1..19 of both arrays moved by the
// vector's x and z (replaced by issue 100).
void func_8009B660(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    const float x = rdram_read_f32(rdram, v), z = rdram_read_f32(rdram, v + 8);
    const auto shift = [&](uint32_t p) {
        rdram_write_f32(rdram, p, rdram_read_f32(rdram, p) + x);
        rdram_write_f32(rdram, p + 8, rdram_read_f32(rdram, p + 8) + z);
    };
    shift(w + wr::position);
    for (uint32_t j = 1; j < 20; ++j) {
        shift(w + 0x50 + 16 * j);
        shift(w + wr::parts2 + 16 * j);
    }
}

// act_state_neutral, the handler of action 41 and, on the synthetic cartridge, of every action:
// the wrestler stands and marks its neutral frame (replaced by issue 101; the other states
// follow in issues 101 to 103).
void func_800A146C(uint8_t* rdram, RegisterContext*) {
    const uint32_t w = rdram_read_u32(rdram, act_ctx::current);
    rdram_write_u32(rdram, w + wr::flags_high, rdram_read_u32(rdram, w + wr::flags_high) | kHighHeadLook);
}

// act_try_side_hold (wrestler, held, direction bits, mode): mode 0 resets the slot's side-hold
// count; the hold itself is the action implementations' and answers 0 until they land.
void func_800B8500(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    uint32_t slot;
    if (arg_s16(ctx, reg::a3) != 0 || !standin_slot(rdram, w, "act_try_side_hold", slot)) return;
    w16(rdram, 0x800F3F98 + 2 * slot, 0);
}

// wrestler_hit_count_timer (wrestler, mode): mode 0 opens the 60-frame recent-hit window, mode 1
// counts it down and clears the hit count once it is over (the action implementations' own).
void func_800CC534(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!standin_slot(rdram, w, "wrestler_hit_count_timer", slot)) return;
    const uint32_t timer = 0x800F4230 + 2 * slot;
    const int32_t mode = arg_s16(ctx, reg::a1);
    if (mode == 0) return w16(rdram, timer, 60);
    if (mode != 1) return;
    if (s16(rdram, timer) <= 0) rdram_write_u8(rdram, w + wr::hit_count, 0);
    else w16(rdram, timer, s16(rdram, timer) - 1);
}

// wrestler_stray_timer (wrestler): frames away from the allowed place, must go back at 211 (the
// action implementations' own).
void func_800DEC38(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!standin_slot(rdram, w, "wrestler_stray_timer", slot)) return;
    const uint32_t count = 0x800F4420 + 2 * slot;
    const uint32_t high = rdram_read_u32(rdram, w + wr::flags_high);
    if (high & 0x20000u) {
        w16(rdram, count, s16(rdram, count) + 1);
        if (s16(rdram, count) >= 211) rdram_write_u32(rdram, w + wr::flags_high, high | 0x40000u);
    } else {
        rdram_write_u32(rdram, w + wr::flags_high, high & ~0x40000u);
        w16(rdram, count, 0);
    }
}

// team_active_time_tick (wrestler): a tag-team wrestler's frames in the ring (the action
// implementations' own).
void func_800DED14(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if ((rdram_read_u16(rdram, setup::rule_flags) & kRuleTag) == 0 || (rdram_read_u16(rdram, kOptionFlags) & 0x40u) != 0 ||
        (rdram_read_u32(rdram, w + wr::flags_low) & 0x2u) == 0 || !standin_slot(rdram, w, "team_active_time_tick", slot))
        return;
    w16(rdram, 0x800F4418 + 2 * slot, s16(rdram, 0x800F4418 + 2 * slot) + 1);
}

} // namespace match

namespace translated {
std::span<const GameFunc> match_standin_funcs() {
    using namespace match;
    static const GameFunc funcs[] = {
        {func_800DBA74, 0x800DBA74, 4},
        {func_800AB1F0, fn::match_load_wrestler_data, 4},
        {func_800AB3DC, fn::match_phase_update, 4},  {func_800ABBD8, fn::match_wrestler_state_bits, 4},
        {func_800ACE7C, fn::match_end_from_pause, 4},
        {func_8009B660, fn::wrestler_move_by, 4},
        {func_800A146C, fn::act_state_neutral, 4},   {func_800B8500, fn::act_try_side_hold, 4},
        {func_800CC534, fn::wrestler_hit_count_timer, 4}, {func_800DEC38, fn::wrestler_stray_timer, 4},
        {func_800DED14, fn::team_active_time_tick, 4},
    };
    return funcs;
}
} // namespace translated
