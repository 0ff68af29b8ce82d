// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// match flow (a fight that ends by itself after a set number of frames), the pause menu (one
// whose choice can be scripted), props, the on-screen display, the in-match text, and what the
// action system calls of the action states and the action implementations. Their
// few records lie past the match's own, below the framebuffers; the overlay's load clears what
// lies in its bss.
#include <cstdio>

#include "match.hpp"

namespace match {

namespace {

constexpr uint32_t kDefaultFightFrames = 60;
constexpr int16_t kClosingFrames = 4, kTitleFrames = 40;
constexpr uint32_t kResultNoWinner = 0x00100800, kResultSlot0Beats1 = 0x00000021;

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

} // namespace

namespace {
// props_init, props_term, props_update, mtext_init, mtext_term, mtext_draw, hud_term: nothing to
// do yet; one host routine per address.
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}
} // namespace

// hud_init (participant count): the start title blocks the pause menu for a while.
void func_8008CFA4(uint8_t* rdram, RegisterContext*) {
    w16(rdram, kHudPauseBlocked, 1);
    w16(rdram, kHudRequestsBlocked, 0);
    w16(rdram, standin::title_frames, kTitleFrames);
}

// hud_draw_all (pause state)
void func_8008D988(uint8_t* rdram, RegisterContext* ctx) {
    if (int16_t(gpr_u32(ctx, reg::a0)) != 0) return;
    const int16_t left = s16(rdram, standin::title_frames);
    if (left <= 0) return;
    w16(rdram, standin::title_frames, left - 1);
    if (left == 1) w16(rdram, kHudPauseBlocked, 0);
}

// pause_menu_init
void func_80093750(uint8_t* rdram, RegisterContext*) {
    w16(rdram, standin::pause_open, 0);
    w16(rdram, standin::pause_closing, 0);
}

// pause_menu_update (holder) -> pause state: open while a holder holds it, the scripted choice
// once after its delay, then a short closing animation.
void func_80093C7C(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t holder = int16_t(gpr_u32(ctx, reg::a0));
    if (holder != 0) {
        const int16_t open = int16_t(s16(rdram, standin::pause_open) + 1);
        w16(rdram, standin::pause_open, open);
        const int16_t choice = s16(rdram, standin::pause_choice);
        if (choice >= 2 && choice <= 4 && open > s16(rdram, standin::pause_delay)) {
            w16(rdram, standin::pause_choice, 0);
            w16(rdram, standin::pause_open, 0);
            w16(rdram, standin::pause_closing, kClosingFrames);
            if (choice != 2) call(rdram, ctx, fn::match_end_from_pause);
            set_result_u32(ctx, uint32_t(choice));
            return;
        }
        set_result_u32(ctx, 1);
        return;
    }
    if (s16(rdram, standin::pause_open) != 0) {
        w16(rdram, standin::pause_open, 0);
        w16(rdram, standin::pause_closing, kClosingFrames);
    }
    const int16_t closing = s16(rdram, standin::pause_closing);
    if (closing > 0) {
        w16(rdram, standin::pause_closing, closing - 1);
        set_result_u32(ctx, 1);
        return;
    }
    set_result_u32(ctx, 0);
}

// pause_menu_term
void func_80093BB4(uint8_t*, RegisterContext*) {}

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

// match_phase_update: the match time runs; after the set number of frames slot 0 has won and
// the match is left.
void func_800AB3DC(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, fn::match_clock_tick, {kMatchTime, kClockRate});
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

// hud_target_changed (slot, new target): nothing shown yet (replaced by issue 97).
void func_80090548(uint8_t*, RegisterContext*) {}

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
        {nothing<fn::props_init>, fn::props_init, 4},        {nothing<fn::props_term>, fn::props_term, 4},
        {nothing<fn::props_update>, fn::props_update, 4},      {func_8008CFA4, fn::hud_init, 4},
        {func_8008D988, fn::hud_draw_all, 4},        {nothing<fn::hud_term>, fn::hud_term, 4},
        {nothing<fn::mtext_init>, fn::mtext_init, 4},        {nothing<fn::mtext_term>, fn::mtext_term, 4},
        {nothing<fn::mtext_draw>, fn::mtext_draw, 4},        {func_80093750, fn::pause_menu_init, 4},
        {func_80093BB4, fn::pause_menu_term, 4},     {func_80093C7C, fn::pause_menu_update, 4},
        {func_800AB1F0, fn::match_load_wrestler_data, 4},
        {func_800AB3DC, fn::match_phase_update, 4},  {func_800ABBD8, fn::match_wrestler_state_bits, 4},
        {func_800ACE7C, fn::match_end_from_pause, 4},
        {func_80090548, fn::hud_target_changed, 4},
        {func_800A146C, fn::act_state_neutral, 4},   {func_800B8500, fn::act_try_side_hold, 4},
        {func_800CC534, fn::wrestler_hit_count_timer, 4}, {func_800DEC38, fn::wrestler_stray_timer, 4},
        {func_800DED14, fn::team_active_time_tick, 4},
    };
    return funcs;
}
} // namespace translated
