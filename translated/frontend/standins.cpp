// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing loaded or saved, the camera idle. The intro hands over to
// the menus on its first frame, and the screen logic leaves the menus after a fixed number of
// frames, so the overlay cycle runs. Each names the work that replaces it.
#include <cstdio>

#include "fe.hpp"
#include "standins.hpp"

namespace frontend {

namespace {

void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void answers_minus_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }

// Screen logic (screen state machine work): no screen reacts; the menus are left after
// kStandInMenuFrames frames, with a match set up without wrestlers (each slot's character -1 in
// the set-up block the match reads), so the match that follows loads no character data the
// cartridge may lack. Its count lies in the screen logic's own scratch word.
constexpr uint32_t kFrameCountWord = 0x800E2C70;
constexpr uint32_t kSetupCharacters = 0x80072478; // s32 per slot
constexpr uint32_t kReturnScreen = 0x80040BA8;
void screen_state_machine(uint8_t* rdram, RegisterContext*) {
    const uint32_t frames = rdram_read_u32(rdram, kFrameCountWord) + 1;
    rdram_write_u32(rdram, kFrameCountWord, frames);
    if (frames == kStandInMenuFrames && rdram_read_s32(rdram, kExitWord) == 0) {
        std::fprintf(stderr, "[krv] front end: screen logic stand-in leaves the menus after %u frames\n", kStandInMenuFrames);
        for (uint32_t slot = 0; slot < 4; ++slot) rdram_write_u32(rdram, kSetupCharacters + 4 * slot, uint32_t(-1));
        rdram_write_u32(rdram, kExitWord, uint32_t(kLeaveNow));
    }
}

// Menu state (persistent menu state work): entering clears the leave transition, the request
// and the restart request, and a first start shows screen 0 with the panels placed at -384 at
// once, as the real one does; the frame count of the screen logic stand-in starts again.
void menu_state_enter(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, kExitWord, 0);
    for (uint32_t a = kRequestWord; a <= kRequestWord + 0x10; a += 4) rdram_write_u32(rdram, a, 0);
    rdram_write_u32(rdram, kRestartWord, 0);
    rdram_write_u32(rdram, kFrameCountWord, 0);
    if (rdram_read_s16(rdram, kReturnScreen) == 0) {
        rdram_write_u16(rdram, kScreenId, 0);
        call(rdram, ctx, at::anim_jump_scroll, {uint32_t(-1)});
    }
}

// Slot pad port (competitions work): the slot's pad word of match_setup.
void slot_pad_port(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t slot = gpr_s32(ctx, reg::a0);
    if (slot < 0 || slot > 3) {
        std::fprintf(stderr, "[krv][menu] slot %d has no pad word\n", slot);
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    set_result_u32(ctx, rdram_read_u32(rdram, 0x80072498 + 4 * uint32_t(slot)));
}

// Intro frame (intro work): hands over to the menus at once.
void intro_frame(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, kPhaseWord, 1);
    set_result_u32(ctx, uint32_t(-1));
}
// Intro timing (intro work): passes the intro frame's result on.
void intro_timing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0)); }

// Names of entrants, sides and slots (competitions work): no name yet, the empty string.
void empty_name(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kEmptyString); }
// Result flag index (menu state work): no finishing method.
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }

} // namespace

const StandIn kStandIns[] = {
    // 3-D scene, model slots, intro: "Front end, part six"
    {0x80088090, nothing, "scene_blobs_build"},
    {0x8008851C, nothing, "scene_blobs_update"},
    {0x80088AE4, answers_zero, "scene_stage_build"},
    {0x80088DE4, nothing, "scene_pose_update"},
    {0x800BEAD4, nothing, "intro_init"},
    {0x800BEC00, nothing, "intro_release"},
    {0x800BFBBC, intro_timing, "intro_timing"},
    {0x800BFD08, intro_frame, "intro_frame"},
    {0x800C0BCC, nothing, "fe_model_setup"},
    {0x800C0DB4, nothing, "fe_shutdown"},
    {0x800C0E44, nothing, "fe_model_view_stick"},
    {0x800C1228, nothing, "fe_model_slot_update"},
    {0x800C17E8, nothing, "fe_intro_models_update"},
    {0x800C18C0, nothing, "fe_menu_models_update"},
    // layers, 2-D frame pass, element dispatcher: "Front end, part five"
    {0x8008C398, nothing, "layout_init"},
    {0x8008C4DC, nothing, "layout_shutdown"},
    {0x8008C7BC, answers_zero, "layout_show_layer"},
    {0x8008F0EC, nothing, "layout_draw_frame"},
    {0x8008F660, nothing, "layout_reset_backdrop"},
    {0x8008F6B0, nothing, "layout_set_backdrop_targets"},
    {0x8008F6F0, nothing, "layout_draw_screen_header"},
    {0x8008FD90, nothing, "elem_dispatch"},
    // league grid: "Front end, part eight"
    {0x8009B380, nothing, "elem_league_grid_set_levels"},
    // menu state, competitions: "Front end, part three"
    {0x8009D7E4, menu_state_enter, "menu_state_enter"},
    {0x8009F7DC, slot_pad_port, "slot_pad_port"},
    // screen logic: "Front end, screen logic and saves, part two" (state machine) and part four (pad choice)
    {0x800A3E68, answers_zero, "menu_pick_input_pad"},
    {0x800A432C, screen_state_machine, "menu_screen_state_machine"},
    // saves: "…saves, part one" (set-up, release, reading, roster edits) and part nine (character records)
    {0x800B69C8, answers_minus_one, "save_read_part"},
    {0x800B83BC, nothing, "save_load_char_records"},
    {0x800B8688, nothing, "save_load_roster_edits"},
    {0x800B97FC, nothing, "save_init"},
    {0x800B9870, nothing, "save_release"},
    // names and the result flag index the texts read: "Front end, part three"
    {0x8009F598, empty_name, "comp_entrant_name"},
    {0x8009F5CC, empty_name, "comp_entrant_name2"},
    {0x8009F6A4, empty_name, "comp_side_name"},
    {0x8009F764, empty_name, "slot_character_name"},
    {0x8009F7A0, empty_name, "slot_character_name2"},
    {0x8009EDAC, answers_one, "menu_result_flag_index"},
    // entry markers: "Front end, screen logic and saves, part five"
    {0x8009FA74, answers_zero, "menu_entry_marker_code"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

} // namespace frontend
