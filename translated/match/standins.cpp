// Stand-ins, at their game addresses, for the match routines of modules not translated yet: the
// match flow (a fight that ends by itself after a set number of frames), the pause menu (one
// whose choice can be scripted), the HUD's per-frame displays, the in-match text and the
// action system's camera hints. Their few records lie past the match's own, below the
// framebuffers; the overlay's load clears what lies in its bss.
#include <cstdio>

#include "hud.hpp"

namespace match {

namespace {

constexpr uint32_t kDefaultFightFrames = 60;
constexpr int16_t kClosingFrames = 4, kTitleFrames = 40;
constexpr uint32_t kResultNoWinner = 0x00100800, kResultSlot0Beats1 = 0x00000021;

int16_t s16(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a); }
void w16(uint8_t* rdram, uint32_t a, int32_t v) { rdram_write_u16(rdram, a, uint16_t(v)); }

} // namespace

namespace {
// mtext_init, mtext_term, mtext_draw: nothing to do yet; one host routine per address.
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

// act_camera_hints (slot) -> no hints yet
void func_800A1018(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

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

} // namespace match

namespace translated {
std::span<const GameFunc> match_standin_funcs() {
    using namespace match;
    static const GameFunc funcs[] = {
        {func_8008C964, fn::hud_title_update, 4},    {nothing<fn::hud_panels_update>, fn::hud_panels_update, 4},
        {nothing<fn::hud_panels_hide>, fn::hud_panels_hide, 4}, {nothing<fn::hud_callouts_update>, fn::hud_callouts_update, 4},
        {nothing<fn::hud_banner_update>, fn::hud_banner_update, 4},
        {nothing<fn::mtext_init>, fn::mtext_init, 4},        {nothing<fn::mtext_term>, fn::mtext_term, 4},
        {nothing<fn::mtext_draw>, fn::mtext_draw, 4},        {func_80093750, fn::pause_menu_init, 4},
        {func_80093BB4, fn::pause_menu_term, 4},     {func_80093C7C, fn::pause_menu_update, 4},
        {func_800A1018, fn::act_camera_hints, 4},    {func_800AB1F0, fn::match_load_wrestler_data, 4},
        {func_800AB3DC, fn::match_phase_update, 4},  {func_800ABBD8, fn::match_wrestler_state_bits, 4},
        {func_800ACE7C, fn::match_end_from_pause, 4},
    };
    return funcs;
}
} // namespace translated
