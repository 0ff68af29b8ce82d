// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// match flow (a fight that ends by itself after a set number of frames), the HUD's per-frame
// displays with the text-image drawer, and what the action system calls of the action states, the
// movement and the action implementations. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"

namespace match {

namespace {

constexpr uint32_t kDefaultFightFrames = 60;
constexpr int16_t kTitleFrames = 40;
constexpr uint32_t kResultNoWinner = 0x00100800, kResultSlot0Beats1 = 0x00000021;

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

} // namespace

namespace {
template <uint32_t Vram>
void nothing(uint8_t*, RegisterContext*) {}
} // namespace

// The HUD's per-frame displays (counts, callouts, panels, banner; replaced with the HUD's
// counts, panels and requests, issue 97): only the start title's end is stood in for. It
// blocks the pause menu for its first 40 unpaused frames, then lets it open and shows the panels.
// hud_title_update
void func_8008C964(uint8_t* rdram, RegisterContext*) {
    if (s16(rdram, kHudTitleDone) != 0) return;
    const int16_t frame = int16_t(s16(rdram, hud::title_frame) + 1); // -1 (idle) after the set-up
    if (frame < kTitleFrames - 1) {
        w16(rdram, hud::title_frame, frame);
        return;
    }
    w16(rdram, hud::title_frame, -1);
    w16(rdram, kHudPauseBlocked, 0);
    w16(rdram, kHudTitleDone, 1);
}

// hud_draw_text_image (display-list cursor word, text_image_req), until the HUD's requests and
// text-image drawing (issue 97) replace it: the image drawn with its palette at the request's
// place, as that drawer does, so that the menu and the results show their text.
void func_80091088(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kPalettes = 0x800E89D0, kPaletteCount = 6;
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), req = gpr_u32(ctx, reg::a1);
    const int16_t colour = s16(rdram, req);
    const uint32_t image = rdram_read_u32(rdram, req + 8);
    if (colour == -1 || image == 0) return;
    if (colour < 0 || uint32_t(colour) >= kPaletteCount) {
        std::fprintf(stderr, "[krv][match] text image: colour %d refused (0..%u)\n", colour, kPaletteCount - 1);
        return;
    }
    namespace ti = game::text_image;
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    const auto put = [&](uint32_t w0, uint32_t w1) { game::emit(rdram, at, w0, w1); };
    put(0xFC5196A3, 0x112CFE7F);
    put(0xB900031D, 0x0F0A7008);
    put(0xFD100000, rdram_read_u32(rdram, kPalettes + 4 * uint32_t(colour)) ^ 0x80000000u);
    put(0xE8000000, 0);
    put(0xF5000100, 0x07000000);
    put(0xE6000000, 0);
    put(0xF0000000, 0x0703C000);
    put(0xE7000000, 0);
    put(0xFA000000, 0x000000FF);
    put(0xFB000000, 0xFFFFFFFF);
    put(0xBA000C02, 0);
    put(0xBA001301, 0);
    rdram_write_u32(rdram, cursor_word, at);
    const int32_t width = s16(rdram, image + ti::width), height = s16(rdram, image + ti::height);
    const float x = float(s16(rdram, req + 4)) - float(width) * float(s16(rdram, req + 2)) * 0.5f;
    {
        StackFrame frame(ctx, 0x38);
        call(rdram, ctx, svc::gfx_draw_image,
             {cursor_word, rdram_read_u32(rdram, image + ti::buffer) + 0x80000000u, 2, 0,
              uint32_t(s16(rdram, image + ti::padded_width)), uint32_t(height), 64, 32, 0, 0, uint32_t(width),
              uint32_t(height), fbits(x), fbits(float(s16(rdram, req + 6)))});
    }
    at = rdram_read_u32(rdram, cursor_word);
    put(0xE7000000, 0);
    put(0xBA001301, 0x00080000);
    put(0xBA000C02, 0x00002000);
    rdram_write_u32(rdram, cursor_word, at);
}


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
        {func_8008C964, fn::hud_title_update, 4},    {nothing<fn::hud_panels_update>, fn::hud_panels_update, 4},
        {nothing<fn::hud_panels_hide>, fn::hud_panels_hide, 4}, {nothing<fn::hud_callouts_update>, fn::hud_callouts_update, 4},
        {nothing<fn::hud_banner_update>, fn::hud_banner_update, 4},
        {func_80091088, fn::hud_draw_text_image, 4},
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
