// The front-end overlay: its routines by game address with their descriptive names, the fixed
// words and records they share, and the game addresses of the routines they call. Every call
// goes through the function lookup by address, so routines of modules still standing in (and the
// tests' fakes) answer at their addresses.
#pragma once

#include <cstdint>

#include "../main/game/core.hpp"
#include "zarn/abi.hpp"

namespace frontend {

// ---- routines of this overlay ----
void func_80088000(uint8_t* rdram, RegisterContext* ctx); // entry
void func_80088020(uint8_t* rdram, RegisterContext* ctx); // outer loop
void func_800C0920(uint8_t* rdram, RegisterContext* ctx); // init
void func_800C2180(uint8_t* rdram, RegisterContext* ctx); // per-frame driver
void func_800C0B74(uint8_t* rdram, RegisterContext* ctx); // fe_phase_release
void func_800C1B18(uint8_t* rdram, RegisterContext* ctx); // frame end
void func_800C1F50(uint8_t* rdram, RegisterContext* ctx); // fe_input_update
void func_800C1E0C(uint8_t* rdram, RegisterContext* ctx); // fe_input_merge_pads
void func_800C1D5C(uint8_t* rdram, RegisterContext* ctx); // fe_set_music_volume
void func_800C1DB4(uint8_t* rdram, RegisterContext* ctx); // fe_set_sfx_volume
void func_8009222C(uint8_t* rdram, RegisterContext* ctx); // menu_screens_init
void func_8008F970(uint8_t* rdram, RegisterContext* ctx); // menu_build_screens
void func_800921C0(uint8_t* rdram, RegisterContext* ctx); // menu_reset_screen_fields
void func_8009112C(uint8_t* rdram, RegisterContext* ctx); // elem_scale_value
void func_800923E0(uint8_t* rdram, RegisterContext* ctx); // menu_phase_init
void func_80092448(uint8_t* rdram, RegisterContext* ctx); // menu_phase_release
void func_80092484(uint8_t* rdram, RegisterContext* ctx); // menu_phase_frame
void func_80092380(uint8_t* rdram, RegisterContext* ctx); // menu_hide_settled_screen
void func_80091178(uint8_t* rdram, RegisterContext* ctx); // elem_visual_update
void func_80090DD4(uint8_t* rdram, RegisterContext* ctx); // elem_swap_step
void func_80090ADC(uint8_t* rdram, RegisterContext* ctx); // elem_draw
void func_800909C0(uint8_t* rdram, RegisterContext* ctx); // elem_player_env_color
void func_8009297C(uint8_t* rdram, RegisterContext* ctx); // menu_update_node_tree
void func_800929A0(uint8_t* rdram, RegisterContext* ctx); // menu_frame_end_nop
void func_800929A8(uint8_t* rdram, RegisterContext* ctx); // menu_scroll_depth
void func_800B1D40(uint8_t* rdram, RegisterContext* ctx); // anim_spline_build
void func_800B2DC4(uint8_t* rdram, RegisterContext* ctx); // sprite_emit_ci_load
void func_800B31F0(uint8_t* rdram, RegisterContext* ctx); // sprite_emit_ci_prepare16
void func_800B3400(uint8_t* rdram, RegisterContext* ctx); // sprite_emit_ci_prepare
void func_800B35F0(uint8_t* rdram, RegisterContext* ctx); // sprite_load_ci_pair
void func_800B3694(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare16_ci_pair
void func_800B372C(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare_ci_pair
void func_800B37D0(uint8_t* rdram, RegisterContext* ctx); // sprite_image_parts
void func_800B382C(uint8_t* rdram, RegisterContext* ctx); // sprite_load_ci
void func_800B38BC(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare16_ci
void func_800B3944(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare_ci
void func_800B39D8(uint8_t* rdram, RegisterContext* ctx); // sprite_load_ci_rows
void func_800B3AB4(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare16_ci_from_row
void func_800B3B84(uint8_t* rdram, RegisterContext* ctx); // sprite_load_palette
void func_800B3D0C(uint8_t* rdram, RegisterContext* ctx); // sprite_call_setup_dl
void func_800B3D30(uint8_t* rdram, RegisterContext* ctx); // sprite_load_fixed_palette
void func_800B3E0C(uint8_t* rdram, RegisterContext* ctx); // sprite_prepare16_fixed_palette_from_row
void func_800B3F0C(uint8_t* rdram, RegisterContext* ctx); // text_load_string
void func_800B414C(uint8_t* rdram, RegisterContext* ctx); // text_load_palette
void func_800B41C4(uint8_t* rdram, RegisterContext* ctx); // text_load_rows
void func_800B4358(uint8_t* rdram, RegisterContext* ctx); // text_load_number
void func_800B4594(uint8_t* rdram, RegisterContext* ctx); // text_load_font_cell
void func_80089208(uint8_t* rdram, RegisterContext* ctx); // layout_emit_texrect_image
void func_8008984C(uint8_t* rdram, RegisterContext* ctx); // layout_emit_quad_image
void func_800B2900(uint8_t* rdram, RegisterContext* ctx); // img_cache_init
void func_800B2958(uint8_t* rdram, RegisterContext* ctx); // img_cache_find
void func_800B299C(uint8_t* rdram, RegisterContext* ctx); // img_cache_reserve_asset
void func_800B2A30(uint8_t* rdram, RegisterContext* ctx); // img_cache_reserve_text
void func_800B2AC4(uint8_t* rdram, RegisterContext* ctx); // img_cache_get
void func_800B2B50(uint8_t* rdram, RegisterContext* ctx); // img_cache_release_slot
void func_800B2BC0(uint8_t* rdram, RegisterContext* ctx); // img_cache_release_id
void func_800B2BF0(uint8_t* rdram, RegisterContext* ctx); // img_cache_release_all
void func_800B2C58(uint8_t* rdram, RegisterContext* ctx); // img_cache_age
void func_800B2CF8(uint8_t* rdram, RegisterContext* ctx); // img_cache_load_pending
void func_800B27CC(uint8_t* rdram, RegisterContext* ctx); // anim_spline_eval
void func_800B46A0(uint8_t* rdram, RegisterContext* ctx); // anim_track_sample
void func_800B473C(uint8_t* rdram, RegisterContext* ctx); // anim_init
void func_800B4848(uint8_t* rdram, RegisterContext* ctx); // anim_frame_update
void func_800B4DAC(uint8_t* rdram, RegisterContext* ctx); // anim_set_camera_words
void func_800B49CC(uint8_t* rdram, RegisterContext* ctx); // anim_set_view
void func_800B4AD4(uint8_t* rdram, RegisterContext* ctx); // anim_stop_all
void func_800B4B0C(uint8_t* rdram, RegisterContext* ctx); // anim_start_transition
void func_800B4CD0(uint8_t* rdram, RegisterContext* ctx); // anim_get_channels
void func_800B4D14(uint8_t* rdram, RegisterContext* ctx); // anim_get_camera
void func_800B4D58(uint8_t* rdram, RegisterContext* ctx); // anim_channel_matrix
void func_800B4DE8(uint8_t* rdram, RegisterContext* ctx); // anim_panel_scroll_step
void func_800B4F60(uint8_t* rdram, RegisterContext* ctx); // anim_jump_scroll
void func_800B4F90(uint8_t* rdram, RegisterContext* ctx); // anim_camera_step

inline constexpr TranslatedFunc fe_entry = func_80088000;
inline constexpr TranslatedFunc fe_outer_loop = func_80088020;
inline constexpr TranslatedFunc fe_init = func_800C0920;
inline constexpr TranslatedFunc fe_frame = func_800C2180;
inline constexpr TranslatedFunc fe_phase_release = func_800C0B74;
inline constexpr TranslatedFunc fe_frame_end = func_800C1B18;
inline constexpr TranslatedFunc fe_input_update = func_800C1F50;
inline constexpr TranslatedFunc fe_input_merge_pads = func_800C1E0C;
inline constexpr TranslatedFunc fe_set_music_volume = func_800C1D5C;
inline constexpr TranslatedFunc fe_set_sfx_volume = func_800C1DB4;
inline constexpr TranslatedFunc menu_screens_init = func_8009222C;
inline constexpr TranslatedFunc menu_build_screens = func_8008F970;
inline constexpr TranslatedFunc menu_reset_screen_fields = func_800921C0;
inline constexpr TranslatedFunc elem_scale_value = func_8009112C;
inline constexpr TranslatedFunc menu_phase_init = func_800923E0;
inline constexpr TranslatedFunc menu_phase_release = func_80092448;
inline constexpr TranslatedFunc menu_phase_frame = func_80092484;
inline constexpr TranslatedFunc menu_hide_settled_screen = func_80092380;
inline constexpr TranslatedFunc elem_visual_update = func_80091178;
inline constexpr TranslatedFunc elem_swap_step = func_80090DD4;
inline constexpr TranslatedFunc elem_draw = func_80090ADC;
inline constexpr TranslatedFunc elem_player_env_color = func_800909C0;
inline constexpr TranslatedFunc menu_update_node_tree = func_8009297C;
inline constexpr TranslatedFunc menu_frame_end_nop = func_800929A0;
inline constexpr TranslatedFunc menu_scroll_depth = func_800929A8;
inline constexpr TranslatedFunc anim_spline_build = func_800B1D40;
inline constexpr TranslatedFunc sprite_emit_ci_load = func_800B2DC4;
inline constexpr TranslatedFunc sprite_emit_ci_prepare16 = func_800B31F0;
inline constexpr TranslatedFunc sprite_emit_ci_prepare = func_800B3400;
inline constexpr TranslatedFunc sprite_load_ci_pair = func_800B35F0;
inline constexpr TranslatedFunc sprite_prepare16_ci_pair = func_800B3694;
inline constexpr TranslatedFunc sprite_prepare_ci_pair = func_800B372C;
inline constexpr TranslatedFunc sprite_image_parts = func_800B37D0;
inline constexpr TranslatedFunc sprite_load_ci = func_800B382C;
inline constexpr TranslatedFunc sprite_prepare16_ci = func_800B38BC;
inline constexpr TranslatedFunc sprite_prepare_ci = func_800B3944;
inline constexpr TranslatedFunc sprite_load_ci_rows = func_800B39D8;
inline constexpr TranslatedFunc sprite_prepare16_ci_from_row = func_800B3AB4;
inline constexpr TranslatedFunc sprite_load_palette = func_800B3B84;
inline constexpr TranslatedFunc sprite_call_setup_dl = func_800B3D0C;
inline constexpr TranslatedFunc sprite_load_fixed_palette = func_800B3D30;
inline constexpr TranslatedFunc sprite_prepare16_fixed_palette_from_row = func_800B3E0C;
inline constexpr TranslatedFunc text_load_string = func_800B3F0C;
inline constexpr TranslatedFunc text_load_palette = func_800B414C;
inline constexpr TranslatedFunc text_load_rows = func_800B41C4;
inline constexpr TranslatedFunc text_load_number = func_800B4358;
inline constexpr TranslatedFunc text_load_font_cell = func_800B4594;
inline constexpr TranslatedFunc layout_emit_texrect_image = func_80089208;
inline constexpr TranslatedFunc layout_emit_quad_image = func_8008984C;
inline constexpr TranslatedFunc img_cache_init = func_800B2900;
inline constexpr TranslatedFunc img_cache_find = func_800B2958;
inline constexpr TranslatedFunc img_cache_reserve_asset = func_800B299C;
inline constexpr TranslatedFunc img_cache_reserve_text = func_800B2A30;
inline constexpr TranslatedFunc img_cache_get = func_800B2AC4;
inline constexpr TranslatedFunc img_cache_release_slot = func_800B2B50;
inline constexpr TranslatedFunc img_cache_release_id = func_800B2BC0;
inline constexpr TranslatedFunc img_cache_release_all = func_800B2BF0;
inline constexpr TranslatedFunc img_cache_age = func_800B2C58;
inline constexpr TranslatedFunc img_cache_load_pending = func_800B2CF8;
inline constexpr TranslatedFunc anim_spline_eval = func_800B27CC;
inline constexpr TranslatedFunc anim_track_sample = func_800B46A0;
inline constexpr TranslatedFunc anim_init = func_800B473C;
inline constexpr TranslatedFunc anim_frame_update = func_800B4848;
inline constexpr TranslatedFunc anim_set_camera_words = func_800B4DAC;
inline constexpr TranslatedFunc anim_set_view = func_800B49CC;
inline constexpr TranslatedFunc anim_stop_all = func_800B4AD4;
inline constexpr TranslatedFunc anim_start_transition = func_800B4B0C;
inline constexpr TranslatedFunc anim_get_channels = func_800B4CD0;
inline constexpr TranslatedFunc anim_get_camera = func_800B4D14;
inline constexpr TranslatedFunc anim_channel_matrix = func_800B4D58;
inline constexpr TranslatedFunc anim_panel_scroll_step = func_800B4DE8;
inline constexpr TranslatedFunc anim_jump_scroll = func_800B4F60;
inline constexpr TranslatedFunc anim_camera_step = func_800B4F90;

// Game addresses of every routine the front end calls, its own and the main segment's.
namespace at {
// this overlay
constexpr uint32_t fe_outer_loop = 0x80088020, fe_init = 0x800C0920, fe_model_setup = 0x800C0BCC,
                   fe_frame = 0x800C2180, fe_phase_release = 0x800C0B74, fe_frame_end = 0x800C1B18,
                   fe_shutdown = 0x800C0DB4;
constexpr uint32_t fe_input_update = 0x800C1F50, fe_input_merge_pads = 0x800C1E0C,
                   fe_set_music_volume = 0x800C1D5C, fe_set_sfx_volume = 0x800C1DB4;
constexpr uint32_t menu_screens_init = 0x8009222C, menu_build_screens = 0x8008F970,
                   menu_reset_screen_fields = 0x800921C0, elem_scale_value = 0x8009112C;
constexpr uint32_t menu_phase_init = 0x800923E0, menu_phase_release = 0x80092448, menu_phase_frame = 0x80092484,
                   menu_hide_settled_screen = 0x80092380, elem_visual_update = 0x80091178,
                   elem_swap_step = 0x80090DD4, elem_draw = 0x80090ADC, elem_player_env_color = 0x800909C0,
                   menu_update_node_tree = 0x8009297C, menu_frame_end_nop = 0x800929A0,
                   menu_scroll_depth = 0x800929A8;
// this overlay, routines of later work (stand-ins until then)
constexpr uint32_t scene_blobs_build = 0x80088090, scene_blobs_update = 0x8008851C, scene_stage_build = 0x80088AE4,
                   scene_pose_update = 0x80088DE4;
constexpr uint32_t layout_emit_texrect_image = 0x80089208, layout_emit_quad_image = 0x8008984C;
constexpr uint32_t layout_init = 0x8008C398, layout_shutdown = 0x8008C4DC, layout_show_layer = 0x8008C7BC,
                   layout_draw_frame = 0x8008F0EC, layout_reset_backdrop = 0x8008F660,
                   layout_set_backdrop_targets = 0x8008F6B0, layout_draw_screen_header = 0x8008F6F0;
constexpr uint32_t elem_dispatch = 0x8008FD90, elem_league_grid_set_levels = 0x8009B380;
constexpr uint32_t menu_state_enter = 0x8009D7E4, slot_pad_port = 0x8009F7DC;
constexpr uint32_t menu_pick_input_pad = 0x800A3E68, menu_screen_state_machine = 0x800A432C;
constexpr uint32_t img_cache_init = 0x800B2900, img_cache_find = 0x800B2958, img_cache_reserve_asset = 0x800B299C,
                   img_cache_reserve_text = 0x800B2A30, img_cache_get = 0x800B2AC4, img_cache_release_slot = 0x800B2B50,
                   img_cache_release_id = 0x800B2BC0, img_cache_release_all = 0x800B2BF0, img_cache_age = 0x800B2C58,
                   img_cache_load_pending = 0x800B2CF8;
constexpr uint32_t anim_spline_build = 0x800B1D40, anim_spline_eval = 0x800B27CC, anim_track_sample = 0x800B46A0,
                   anim_init = 0x800B473C, anim_frame_update = 0x800B4848, anim_set_view = 0x800B49CC,
                   anim_stop_all = 0x800B4AD4, anim_start_transition = 0x800B4B0C, anim_get_channels = 0x800B4CD0,
                   anim_get_camera = 0x800B4D14, anim_channel_matrix = 0x800B4D58, anim_set_camera_words = 0x800B4DAC,
                   anim_panel_scroll_step = 0x800B4DE8, anim_jump_scroll = 0x800B4F60, anim_camera_step = 0x800B4F90;
constexpr uint32_t save_read_part = 0x800B69C8, save_load_char_records = 0x800B83BC,
                   save_load_roster_edits = 0x800B8688, save_init = 0x800B97FC, save_release = 0x800B9870;
constexpr uint32_t intro_init = 0x800BEAD4, intro_release = 0x800BEC00, intro_timing = 0x800BFBBC,
                   intro_frame = 0x800BFD08;
constexpr uint32_t fe_model_view_stick = 0x800C0E44, fe_model_slot_update = 0x800C1228,
                   fe_intro_models_update = 0x800C17E8, fe_menu_models_update = 0x800C18C0;
// main segment (graphics set-up is the core's game_init at 0x800014B0)
constexpr uint32_t heap_alloc = 0x800007F4, heap_free = 0x80000904, gfx_init = game::kGameInit,
                   node_init = 0x80001734, render_list_add = 0x800017B0, render_item_attach = 0x80001810,
                   node_update_world = 0x8000230C, render_list_sort = 0x80002384, gfx_request_init = 0x80003444,
                   gfx_frame_request = 0x8000345C, gfx_wait_idle = 0x800034A4, gfx_finish = game::kGfxFinish,
                   music_set_volume = 0x80003F30, sfx_set_volume = 0x8000452C, controller_read = 0x8000559C,
                   controller_set_port_mask = 0x800059B0, cam_setup_view = 0x8000720C, fx_update = 0x800112FC,
                   text_init = 0x80029BCC, text_term = 0x80029CFC, db_entries_init = 0x8002A46C,
                   sfx_play = 0x8000F064, asset_info = 0x80004E44, asset_load = 0x80004F24,
                   text_image_get = 0x80029848, text_image_free = 0x80029984, text_image_sweep = 0x80029A44,
                   gfx_load_tlut16 = 0x80029B30, text_font_cell_address = 0x800286F0;
// SDK
constexpr uint32_t os_virtual_to_physical = 0x80014290, gu_mtx_xfm_f = 0x80013FE0, gu_position_f = 0x8001CD20;
} // namespace at

// ---- fe_globals (main-segment memory, kept over the match) ----
constexpr uint32_t kExitWord = 0x80040BA0;  // s32: the leave transition
constexpr uint32_t kScreenId = 0x80040BA4;  // s16
constexpr uint32_t kPhaseWord = 0x80040BB4; // s32: 0 intro, 1 menus, negative restart

// ---- match_setup words the front end touches ----
constexpr uint32_t kIntroCounter = 0x80072464;
constexpr uint32_t kMusicLevel = 0x80072C21, kSfxLevel = 0x80072C22;       // option bytes
constexpr uint32_t kMusicVolumeOut = 0x80072C4A, kSfxVolumeOut = 0x80072C4B; // converted, for the match

// ---- frame words ----
constexpr uint32_t kExitCode = 0x800DA1F0;
constexpr uint32_t kFrameStep = 0x800EF6B0, kHalfStep = 0x800EF6B4;
constexpr int32_t kStep = 3, kHalf = (kStep + 1) / 2;
constexpr uint32_t kRequestIndex = 0x800D9568;
constexpr uint32_t kFrameRequests = 0x800EF730; // 2 x frame_request
constexpr uint32_t kIdleFrames = 0x800D9570;
constexpr uint32_t kIntroStage = 0x800D9510;
constexpr uint32_t kSceneRoot = 0x800EF748, kScene = 0x800EF828;
inline uint32_t frame_request(uint32_t n) { return kFrameRequests + game::frame_req::kBytes * n; }

// ---- model-view words reset by the init ----
constexpr uint32_t kViewCharacter = 0x800EF670, kViewSlot = 0x800EF678, kViewZoom = 0x800EF67C,
                   kViewTurn = 0x800EF680, kViewVariant = 0x800EF688, kViewVariantMask = 0x800EF6A4,
                   kViewMotion = 0x800EF6A8, kViewMotionArg = 0x800EF6AC, kViewCycle = 0x800F6ECC;
constexpr uint32_t kViewLooks[5] = {0x800EF68C, 0x800EF690, 0x800EF698, 0x800EF69C, 0x800EF6A0};

// ---- merged input ----
constexpr uint32_t kPadRecs = 0x800592F0; // 4 x pad_rec of the main segment
namespace pad_rec {
constexpr uint32_t status = 0x00, held = 0x04, pressed = 0x06, released = 0x08, stick_x = 0x0A, stick_y = 0x0B;
constexpr uint32_t kBytes = 12;
} // namespace pad_rec
constexpr uint32_t kInput = 0x800EF6B8; // fe_input: pad_rec layout, +0x08 = triggered
namespace fe_input {
constexpr uint32_t status = 0x00, held = 0x04, pressed = 0x06, triggered = 0x08, stick_x = 0x0A, stick_y = 0x0B;
}
constexpr uint32_t kRepeatMask = 0x800EF6D8;  // u16 per pad
constexpr uint32_t kRepeatCount = 0x800EF6F0; // 16 bytes per pad
constexpr uint32_t kRepeatCountBytes = 64;
constexpr uint32_t kMenuPadLast = 0x800EF6E4;
constexpr uint32_t kPadCount = 0x800EF6E8;
constexpr uint32_t kChosenPlayer = 0x800EF6E0; // kept by menu_pick_input_pad

// ---- screens and elements ----
constexpr uint32_t kScreenCount = 36;
constexpr uint32_t kScreenDefs = 0x800D41A8;
constexpr uint32_t kHeaderGraphics = 0x800D4110;
constexpr uint32_t kElementModels = 0x800D11C0;
constexpr uint32_t kValueFixups = 0x800D4150;
constexpr uint32_t kFixupEnd = 35;                 // the screen id that ends the fix-up table
constexpr uint32_t kDefaultVertices = 0x800D4458, kDefaultDl = 0x800D44B8;
constexpr uint32_t kScreenRecs = 0x800DF840;
constexpr uint32_t kMenuRoot = 0x800E2440, kMenuHeaderNode = 0x800E2520, kMenuFrameNode = 0x800E2600;
constexpr uint32_t kElementCount = 0x800E26DC; // u16
constexpr uint32_t kPoolCapacity = 599;
// Overlay constants the visual update reads.
constexpr uint32_t kYBias = 0x800D9658, kFixedHighlight = 0x800D9660, kSecondSideLevel = 0x800D9664,
                   kVanishScale = 0x800D9668;

namespace screen_def {
constexpr uint32_t elements = 0x00, header = 0x04, count = 0x05, layer = 0x06, current = 0x08, scroll = 0x09;
constexpr uint32_t kBytes = 12;
} // namespace screen_def
namespace element_def {
constexpr uint32_t x = 0x00, y = 0x02, scale = 0x04, code = 0x0A, layer = 0x0C, model = 0x0E, unit = 0x0F,
                   link = 0x10, action = 0x12, flags = 0x14;
constexpr uint32_t kBytes = 22;
} // namespace element_def
namespace header_graphic {
constexpr uint32_t x = 0x04, y = 0x06, z = 0x08, roll = 0x0A, pitch = 0x0C, heading = 0x0E;
constexpr uint32_t kBytes = 16;
} // namespace header_graphic
namespace element_model {
constexpr uint32_t vertices = 0x04, count = 0x08, x = 0x0A, y = 0x0C, z = 0x0E;
constexpr uint32_t kBytes = 16;
} // namespace element_model
namespace fixup {
constexpr uint32_t screen = 0x00, element = 0x02, value = 0x05;
constexpr uint32_t kBytes = 8;
} // namespace fixup
namespace screen_rec {
constexpr uint32_t def = 0x00, current = 0x04, header = 0x06, scroll = 0x08, x = 0x0C, y = 0x0E, depth = 0x10,
                   elements = 0x14, node = 0x58;
constexpr uint32_t kBytes = 312;
} // namespace screen_rec
namespace element_rec {
constexpr uint32_t x = 0x00, y = 0x04, motion = 0x08, flags = 0x0A, range = 0x0A, requested = 0x0C, shown = 0x0D,
                   target = 0x0E, motion_speed = 0x0F, value = 0x10, value_speed = 0x12, level = 0x14,
                   alpha = 0x16, grey = 0x17, level_speed = 0x18, alpha_speed = 0x19, layer = 0x1A, scale = 0x1C,
                   code = 0x20, param2 = 0x22, def = 0x24, node = 0x68, linked = 0x144;
constexpr uint32_t kBytes = 328;
} // namespace element_rec
// Element state flags (low byte of +0x0A).
constexpr uint16_t kElHidden = 0x0001, kElSwapFirst = 0x0002, kElSwapLast = 0x0004, kElBounce = 0x0008,
                   kElFadeOut = 0x0020, kElDimmed = 0x0040, kElLit = 0x0080;
inline uint32_t screen_at(uint32_t n) { return kScreenRecs + screen_rec::kBytes * n; }
inline uint32_t screen_def_at(uint32_t n) { return kScreenDefs + screen_def::kBytes * n; }

// ---- menu phase ----
constexpr uint32_t kElementPoolWord = 0x800E2420, kCurScreen = 0x800E2424, kCurElement = 0x800E2428,
                   kDlBufferWord = 0x800E242C, kDlCursor = 0x800E2430, kDlHalf = 0x800E2434,
                   kVertexPoolWord = 0x800E2438, kVertexPoolNext = 0x800E243C;
constexpr uint32_t kMenuScale = 0x800E26E0, kMenuFade = 0x800E26E4, kMenuPulse = 0x800E26E8,
                   kMenuPulseCount = 0x800E26EA;
constexpr uint32_t kDlBufferBytes = 0x10000, kDlHalfBytes = 0x8000;
constexpr uint32_t kVertexPoolBytes = 0x4000, kVertexHalfBytes = 0x2000, kVertexBytes = 16;
constexpr uint32_t kElementPoolBytes = 0x30000;
// Words of other modules the menu frame reads.
constexpr uint32_t kRequestWord = 0x800E2908, kRestartWord = 0x800E2CC8, kEntryCursor2 = 0x800E2902,
                   kSlotNamePanel = 0x800DEF20, kSwapA = 0x800E2C90, kSwapB = 0x800E2CA0,
                   kNameEntryField = 0x800E2C78, kSideOne = 0x8007117C, kSideTwo = 0x80071180,
                   kPanelPosition = 0x800E3F14;
constexpr int32_t kLeaveHold = 1055, kLeaveNow = 2110;

// The elements a screen definition gives, or 0 when its element definitions do not lie in RDRAM
// (logged by the build).
uint32_t screen_def_element_count(const uint8_t* rdram, uint32_t def);
// Whether an element model's vertex array lies in RDRAM (a model without vertices has none).
bool element_model_vertices_valid(const uint8_t* rdram, uint32_t model);

// ---- texture emitters ----
constexpr uint32_t kQuadSetupDl = 0x800CE470; // overlay data: the quad emitter's vertices and modes

// ---- image cache ----
constexpr uint32_t kImageCache = 0x800E3640; // 128 slots of 16 bytes

// ---- keyframe tracks, camera and panel scroll ----
constexpr uint32_t kOverlayDataEnd = 0x800DA1F0; // the overlay's data ends, its bss begins
constexpr uint32_t kTransitionTable = 0x800D7010; // 8-byte entries: track set, from-view, to-view
constexpr uint32_t kChannels = 9;
constexpr uint32_t kSplineTable = 0x800E2D40;     // 9 x 32 f64
constexpr uint32_t kCameraWords = 0x800E3E40, kCameraEye = 0x800E3E58, kCameraTarget = 0x800E3E64;
constexpr uint32_t kCurrentEntry = 0x800E3E70;
constexpr uint32_t kChannelTimes = 0x800E3EA0, kChannelDirections = 0x800E3EC8, kChannelValues = 0x800E3EF0;
constexpr uint32_t kScrollOrigin = 0x800E3F18, kScrollSpeed = 0x800E3F1C, kScrollProgress = 0x800E3F20,
                   kScrollSoundPlayed = 0x800E3F24;
// Whether a spline can be laid along the track: 4 to 32 keys in RDRAM, times rising.
bool track_movable(const uint8_t* rdram, uint32_t track);

// ---- display-list and vertex appenders of the menu halves ----
// The end of the menu display-list half the cursor `at` lies in (0 when it lies in neither half).
uint32_t menu_dl_limit(const uint8_t* rdram, uint32_t at);
// Whether `commands` commands fit at `at` with one command kept free for the closing G_ENDDL.
// A miss is logged once.
bool menu_dl_fits(const uint8_t* rdram, uint32_t at, uint32_t commands);
// Takes n vertices from the pool's current half (advancing fe_vertex_pool_next), or returns 0 and
// takes none when they do not fit (logged once).
uint32_t menu_vertex_take(uint8_t* rdram, uint32_t n);

// Calls a routine of the front end or the main segment by its game address.
inline void call(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    call_game_at(rdram, ctx, vram, args);
}
inline int32_t call_s32(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    call_game_at(rdram, ctx, vram, args);
    return gpr_s32(ctx, reg::v0);
}

} // namespace frontend

// ---- text builders, the layout interpreter and its items ----
namespace frontend {

void func_8008E928(uint8_t* rdram, RegisterContext* ctx); // string of an id
void func_8008E8B0(uint8_t* rdram, RegisterContext* ctx); // text_draw_string_id
void func_8008E8FC(uint8_t* rdram, RegisterContext* ctx); // text_string_image
void func_8008D4C4(uint8_t* rdram, RegisterContext* ctx); // text_width
void func_8008CBC4(uint8_t* rdram, RegisterContext* ctx); // text_join
void func_8008CC2C(uint8_t* rdram, RegisterContext* ctx); // text_join_cached
void func_8008CCBC(uint8_t* rdram, RegisterContext* ctx); // text_number_groups
void func_8008CDC8(uint8_t* rdram, RegisterContext* ctx); // text_number_groups_cached
void func_8008CE3C(uint8_t* rdram, RegisterContext* ctx); // text_series_label
void func_8008D13C(uint8_t* rdram, RegisterContext* ctx); // text_series_label_cached
void func_8008D1B0(uint8_t* rdram, RegisterContext* ctx); // text_duration
void func_8008D2C0(uint8_t* rdram, RegisterContext* ctx); // text_duration_cached
void func_8008D338(uint8_t* rdram, RegisterContext* ctx); // text_count_label
void func_8008D45C(uint8_t* rdram, RegisterContext* ctx); // text_count_label_cached
void func_8008D4F0(uint8_t* rdram, RegisterContext* ctx); // text_bout_card
void func_8008D7B4(uint8_t* rdram, RegisterContext* ctx); // text_bout_card_cached
void func_8008DA5C(uint8_t* rdram, RegisterContext* ctx); // text_match_card
void func_8008E0C8(uint8_t* rdram, RegisterContext* ctx); // text_match_card_cached
void func_8008E128(uint8_t* rdram, RegisterContext* ctx); // text_pairing
void func_8008E2A0(uint8_t* rdram, RegisterContext* ctx); // text_pairing_cached
void func_8008D810(uint8_t* rdram, RegisterContext* ctx); // text_block_line
void func_8008D91C(uint8_t* rdram, RegisterContext* ctx); // text_block_line_cached
void func_8008D978(uint8_t* rdram, RegisterContext* ctx); // text_finish_label
void func_8008D9F0(uint8_t* rdram, RegisterContext* ctx); // text_outcome_mark
void func_8008E300(uint8_t* rdram, RegisterContext* ctx); // text_find_code_record
void func_8008E350(uint8_t* rdram, RegisterContext* ctx); // text_code_record_index
void func_8008E394(uint8_t* rdram, RegisterContext* ctx); // text_count_listed_codes
void func_8008E4C0(uint8_t* rdram, RegisterContext* ctx); // text_code_table
void func_8008E840(uint8_t* rdram, RegisterContext* ctx); // text_code_string
void func_8008E888(uint8_t* rdram, RegisterContext* ctx); // text_code_table_first
void func_8008BFDC(uint8_t* rdram, RegisterContext* ctx); // the layout interpreter
void func_80088F30(uint8_t* rdram, RegisterContext* ctx); // layout_emit_bar
void func_80089E50(uint8_t* rdram, RegisterContext* ctx); // layout_draw_image_item
void func_8008B3B8(uint8_t* rdram, RegisterContext* ctx); // layout_draw_scaled_ci_item
void func_8008B21C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_scaled_image_item
void func_8008ABD0(uint8_t* rdram, RegisterContext* ctx); // layout_draw_picture_item
void func_8008A894(uint8_t* rdram, RegisterContext* ctx); // layout_emit_picture_mesh
void func_8008AD5C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_marker_item
void func_8008B080(uint8_t* rdram, RegisterContext* ctx); // layout_draw_strip_item
void func_8008A71C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_reveal_picture
void func_8008A61C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_text_item
void func_80089F3C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_text_plain
void func_8008A08C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_text_zoom
void func_8008A530(uint8_t* rdram, RegisterContext* ctx); // layout_draw_text_reveal
void func_8008A2D8(uint8_t* rdram, RegisterContext* ctx); // layout_emit_reveal

inline constexpr TranslatedFunc text_string_of_id = func_8008E928;
inline constexpr TranslatedFunc text_draw_string_id = func_8008E8B0;
inline constexpr TranslatedFunc text_string_image = func_8008E8FC;
inline constexpr TranslatedFunc text_width = func_8008D4C4;
inline constexpr TranslatedFunc text_join = func_8008CBC4;
inline constexpr TranslatedFunc text_join_cached = func_8008CC2C;
inline constexpr TranslatedFunc text_number_groups = func_8008CCBC;
inline constexpr TranslatedFunc text_number_groups_cached = func_8008CDC8;
inline constexpr TranslatedFunc text_series_label = func_8008CE3C;
inline constexpr TranslatedFunc text_series_label_cached = func_8008D13C;
inline constexpr TranslatedFunc text_duration = func_8008D1B0;
inline constexpr TranslatedFunc text_duration_cached = func_8008D2C0;
inline constexpr TranslatedFunc text_count_label = func_8008D338;
inline constexpr TranslatedFunc text_count_label_cached = func_8008D45C;
inline constexpr TranslatedFunc text_bout_card = func_8008D4F0;
inline constexpr TranslatedFunc text_bout_card_cached = func_8008D7B4;
inline constexpr TranslatedFunc text_match_card = func_8008DA5C;
inline constexpr TranslatedFunc text_match_card_cached = func_8008E0C8;
inline constexpr TranslatedFunc text_pairing = func_8008E128;
inline constexpr TranslatedFunc text_pairing_cached = func_8008E2A0;
inline constexpr TranslatedFunc text_block_line = func_8008D810;
inline constexpr TranslatedFunc text_block_line_cached = func_8008D91C;
inline constexpr TranslatedFunc text_finish_label = func_8008D978;
inline constexpr TranslatedFunc text_outcome_mark = func_8008D9F0;
inline constexpr TranslatedFunc text_find_code_record = func_8008E300;
inline constexpr TranslatedFunc text_code_record_index = func_8008E350;
inline constexpr TranslatedFunc text_count_listed_codes = func_8008E394;
inline constexpr TranslatedFunc text_code_table = func_8008E4C0;
inline constexpr TranslatedFunc text_code_string = func_8008E840;
inline constexpr TranslatedFunc text_code_table_first = func_8008E888;
inline constexpr TranslatedFunc layout_draw_list = func_8008BFDC;
inline constexpr TranslatedFunc layout_emit_bar = func_80088F30;
inline constexpr TranslatedFunc layout_draw_image_item = func_80089E50;
inline constexpr TranslatedFunc layout_draw_scaled_ci_item = func_8008B3B8;
inline constexpr TranslatedFunc layout_draw_scaled_image_item = func_8008B21C;
inline constexpr TranslatedFunc layout_draw_picture_item = func_8008ABD0;
inline constexpr TranslatedFunc layout_emit_picture_mesh = func_8008A894;
inline constexpr TranslatedFunc layout_draw_marker_item = func_8008AD5C;
inline constexpr TranslatedFunc layout_draw_strip_item = func_8008B080;
inline constexpr TranslatedFunc layout_draw_reveal_picture = func_8008A71C;
inline constexpr TranslatedFunc layout_draw_text_item = func_8008A61C;
inline constexpr TranslatedFunc layout_draw_text_plain = func_80089F3C;
inline constexpr TranslatedFunc layout_draw_text_zoom = func_8008A08C;
inline constexpr TranslatedFunc layout_draw_text_reveal = func_8008A530;
inline constexpr TranslatedFunc layout_emit_reveal = func_8008A2D8;

namespace at {
constexpr uint32_t text_string_of_id = 0x8008E928, text_draw_string_id = 0x8008E8B0, text_string_image = 0x8008E8FC,
                   text_width = 0x8008D4C4, text_join = 0x8008CBC4, text_join_cached = 0x8008CC2C,
                   text_number_groups = 0x8008CCBC, text_number_groups_cached = 0x8008CDC8,
                   text_series_label = 0x8008CE3C, text_series_label_cached = 0x8008D13C, text_duration = 0x8008D1B0,
                   text_duration_cached = 0x8008D2C0, text_count_label = 0x8008D338,
                   text_count_label_cached = 0x8008D45C, text_bout_card = 0x8008D4F0,
                   text_bout_card_cached = 0x8008D7B4, text_match_card = 0x8008DA5C,
                   text_match_card_cached = 0x8008E0C8, text_pairing = 0x8008E128, text_pairing_cached = 0x8008E2A0,
                   text_block_line = 0x8008D810, text_block_line_cached = 0x8008D91C, text_finish_label = 0x8008D978,
                   text_outcome_mark = 0x8008D9F0, text_find_code_record = 0x8008E300,
                   text_code_record_index = 0x8008E350, text_count_listed_codes = 0x8008E394,
                   text_code_table = 0x8008E4C0, text_code_string = 0x8008E840, text_code_table_first = 0x8008E888;
constexpr uint32_t layout_draw_list = 0x8008BFDC, layout_emit_bar = 0x80088F30, layout_draw_image_item = 0x80089E50,
                   layout_draw_scaled_ci_item = 0x8008B3B8, layout_draw_scaled_image_item = 0x8008B21C,
                   layout_draw_picture_item = 0x8008ABD0, layout_emit_picture_mesh = 0x8008A894,
                   layout_draw_marker_item = 0x8008AD5C, layout_draw_strip_item = 0x8008B080,
                   layout_draw_reveal_picture = 0x8008A71C, layout_draw_text_item = 0x8008A61C,
                   layout_draw_text_plain = 0x80089F3C, layout_draw_text_zoom = 0x8008A08C,
                   layout_draw_text_reveal = 0x8008A530, layout_emit_reveal = 0x8008A2D8;
constexpr uint32_t sprite_prepare_ci_pair = 0x800B372C, sprite_image_parts = 0x800B37D0, sprite_load_ci = 0x800B382C,
                   sprite_load_ci_rows = 0x800B39D8, sprite_call_setup_dl = 0x800B3D0C, text_load_string = 0x800B3F0C;
// competitions (the other names they read are the menu state's)
constexpr uint32_t slot_character_name = 0x8009F764, slot_character_name2 = 0x8009F7A0;
// screen logic (stand-in until that work lands)
constexpr uint32_t menu_entry_marker_code = 0x8009FA74;
// main segment
constexpr uint32_t text_strcpy = 0x80027A9C, text_append_hash_count = 0x80027C64, text_cache_get = 0x80027D78,
                   text_measure = 0x800280B0, text_format_int = 0x80028E54, text_image_release = 0x80029AB0,
                   db_current_name = 0x8002A45C;
} // namespace at

// ---- text builders ----
constexpr uint32_t kStringTable = 0x800C9900; // string id -> address
// The table's room ends where the layer records begin: ids from here on name no string.
constexpr uint32_t kStringIds = (0x800CB544 - kStringTable) / 4;
constexpr uint32_t kEmptyString = 0x800CE428;
constexpr uint32_t kJoinSeparator = 0x800CE538, kJoinSuffix = 0x800CE53E;
constexpr uint32_t kCodeTableLast = 0x800CE544, kCodeTableFirstWord = 0x800CE548, kCodeRowHead = 0x800CE54C,
                   kCodeStrings = 0x800CE554;
constexpr uint32_t kCodeList = 0x800CC17C, kCodeEnd = 0x800CC1D4, kCodeMarks = 0x800CC1D8, kCodeRecords = 0x800CC290;
constexpr uint32_t kCodeRecordBytes = 30;
constexpr uint32_t kCodeTableBuffer = 0x800DE900;
constexpr uint32_t kTextBlockWord = 0x800DEA10, kTextBlockBytesWord = 0x800DEA14;
// The cards' separators, outcome marks, outcome words and joiners.
constexpr uint32_t kBoutSep = 0x800D95B0, kBoutSep1 = 0x800D95B4, kBoutSep2 = 0x800D95B8;
constexpr uint32_t kMarkNone = 0x800D95BC, kMarkWon = 0x800D95C0, kMarkLost = 0x800D95C4;
constexpr uint32_t kWordFirstWon = 0x800D95C8, kWordFirstLost = 0x800D95D0, kWordFirstOther = 0x800D95D8;
constexpr uint32_t kJoin0 = 0x800D95E0, kJoin2 = 0x800D95E4, kDurationSep = 0x800D95E8;
constexpr uint32_t kWordSecondWon = 0x800D95EC, kWordSecondLost = 0x800D95F4, kWordSecondOther = 0x800D95FC;
constexpr uint32_t kJoin1 = 0x800D9604, kJoin3 = 0x800D9608, kCardSep1 = 0x800D960C, kCardSep2 = 0x800D9610,
                   kPairingSep = 0x800D9614;

// A match record (match_setup's, and the copy in a match row at +0x04).
namespace match_record {
constexpr uint32_t minutes = 0x00, seconds = 0x02, finish_line = 0x04, result = 0x08;
} // namespace match_record

// ---- layout lists and items ----
namespace layout_list {
constexpr uint32_t items = 0x00, count = 0x04;
}
namespace layout_entry {
constexpr uint32_t word = 0x00, x = 0x04, y = 0x06, flags = 0x08;
constexpr uint32_t kBytes = 12;
} // namespace layout_entry
constexpr uint32_t kLayoutImages = 0x800C5B58; // image_descriptor per item value
namespace image_descriptor {
constexpr uint32_t id = 0x00, width = 0x04, height = 0x06;
constexpr uint32_t kBytes = 8;
} // namespace image_descriptor
constexpr uint32_t kPaletteImageIds = 0x800C6300; // u16 per item value 32..41
constexpr uint32_t kMeshVertices = 0x800CE358, kStripVertices = 0x800CE318, kMeshListWord = 0x800D1250;
constexpr uint32_t kSpriteOpenDl = 0x800CE288, kSpriteCloseDl = 0x800CE2B8, kScaledOpenDl = 0x800CE4C8;
constexpr uint32_t kRevealImage = 63, kStripImage = 79, kMeshPalette = 81, kPictureZero = 82;

// ---- coloured-geometry elements: segment meter, slot badge, pie chart ----
void func_80094C18(uint8_t* rdram, RegisterContext* ctx); // elem_draw_segment_meter
void func_80095038(uint8_t* rdram, RegisterContext* ctx); // elem_draw_slot_badge
void func_80095FDC(uint8_t* rdram, RegisterContext* ctx); // elem_pulse_component
void func_8009609C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_pie_chart
namespace at {
constexpr uint32_t elem_pulse_component = 0x80095FDC, gu_sinf = 0x8001D1A0, gu_cosf = 0x8001D360;
} // namespace at

// ---- the competition chart's lines ----
void func_80092F14(uint8_t* rdram, RegisterContext* ctx); // elem_draw_match_line
void func_80093388(uint8_t* rdram, RegisterContext* ctx); // elem_draw_bracket_legs
void func_800930B0(uint8_t* rdram, RegisterContext* ctx); // bracket_find_word
void func_800931C0(uint8_t* rdram, RegisterContext* ctx); // bracket_code_x
void func_80093118(uint8_t* rdram, RegisterContext* ctx); // bracket_code_y
void func_80093208(uint8_t* rdram, RegisterContext* ctx); // bracket_leg_colours
namespace at {
constexpr uint32_t bracket_find_word = 0x800930B0, bracket_code_x = 0x800931C0, bracket_code_y = 0x80093118,
                   bracket_leg_colours = 0x80093208, comp_match_row_entrants = 0x8009EF24;
} // namespace at

// ---- the grid text panel ----
void func_800986E8(uint8_t* rdram, RegisterContext* ctx); // elem_draw_grid_text

// ---- the league results grid ----
void func_8009B380(uint8_t* rdram, RegisterContext* ctx); // elem_league_grid_set_levels
void func_8009B42C(uint8_t* rdram, RegisterContext* ctx); // elem_draw_league_grid

// Display-list commands appended through a cursor word (the word holds the next command's address).
class ListCursor {
public:
    ListCursor(uint8_t* rdram, uint32_t word) : rdram_(rdram), word_(word) {}
    void operator()(uint32_t w0, uint32_t w1) {
        uint32_t c = rdram_read_u32(rdram_, word_);
        game::emit(rdram_, c, w0, w1);
        rdram_write_u32(rdram_, word_, c);
    }
    void call_dl(uint32_t list) { (*this)(0x06000000u, game::phys(list)); }
    // A G_MODIFYVTX of a vertex's screen position.
    void position(uint32_t v, int32_t x, int32_t y) {
        (*this)(0xB2180000u | (2 * v), (uint32_t(x) * 4) << 16 | (uint32_t(y) * 4 & 0xFFFF));
    }
    uint32_t word() const { return word_; }

private:
    uint8_t* rdram_;
    uint32_t word_;
};

} // namespace frontend
