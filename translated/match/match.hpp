// The match overlay: its routines by game address with their descriptive names, the services of
// the main segment it calls, and the overlay's globals and records it shares between routines.
// Every call goes through the registry by address, so that a hooked or stood-in routine answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "../section_funcs.hpp"
#include "../main/game/core.hpp"
#include "zarn/abi.hpp"

namespace match {

// ---- routines of this overlay ----
void func_80088000(uint8_t* rdram, RegisterContext* ctx);
void func_8008803C(uint8_t* rdram, RegisterContext* ctx);
void func_80088390(uint8_t* rdram, RegisterContext* ctx);
void func_8008895C(uint8_t* rdram, RegisterContext* ctx);
void func_8008897C(uint8_t* rdram, RegisterContext* ctx);
void func_80088A58(uint8_t* rdram, RegisterContext* ctx);
void func_80088CFC(uint8_t* rdram, RegisterContext* ctx);
void func_80088D84(uint8_t* rdram, RegisterContext* ctx);
void func_80094160(uint8_t* rdram, RegisterContext* ctx);
void func_80094538(uint8_t* rdram, RegisterContext* ctx);
void func_80094834(uint8_t* rdram, RegisterContext* ctx);
void func_800948FC(uint8_t* rdram, RegisterContext* ctx);
void func_80094978(uint8_t* rdram, RegisterContext* ctx);
void func_800949C8(uint8_t* rdram, RegisterContext* ctx);
void func_80094A90(uint8_t* rdram, RegisterContext* ctx);
void func_80094C50(uint8_t* rdram, RegisterContext* ctx);
void func_80094C9C(uint8_t* rdram, RegisterContext* ctx);
void func_80094CC0(uint8_t* rdram, RegisterContext* ctx);
void func_80094D9C(uint8_t* rdram, RegisterContext* ctx);
void func_80094DF4(uint8_t* rdram, RegisterContext* ctx);
void func_80094E68(uint8_t* rdram, RegisterContext* ctx);
void func_80095390(uint8_t* rdram, RegisterContext* ctx);
void func_800965E0(uint8_t* rdram, RegisterContext* ctx);
void func_80096E08(uint8_t* rdram, RegisterContext* ctx);
void func_80096EA0(uint8_t* rdram, RegisterContext* ctx);
void func_80096F20(uint8_t* rdram, RegisterContext* ctx);
void func_80096F98(uint8_t* rdram, RegisterContext* ctx);
// angles and vectors
void func_80098700(uint8_t* rdram, RegisterContext* ctx);
void func_80098730(uint8_t* rdram, RegisterContext* ctx);
void func_80098774(uint8_t* rdram, RegisterContext* ctx);
void func_8009879C(uint8_t* rdram, RegisterContext* ctx);
void func_800987AC(uint8_t* rdram, RegisterContext* ctx);
void func_800987EC(uint8_t* rdram, RegisterContext* ctx);
void func_80098820(uint8_t* rdram, RegisterContext* ctx);
void func_80098830(uint8_t* rdram, RegisterContext* ctx);
void func_80098898(uint8_t* rdram, RegisterContext* ctx);
void func_800988C8(uint8_t* rdram, RegisterContext* ctx);
void func_800988D8(uint8_t* rdram, RegisterContext* ctx);
void func_80098958(uint8_t* rdram, RegisterContext* ctx);
void func_800989EC(uint8_t* rdram, RegisterContext* ctx);
void func_80098A38(uint8_t* rdram, RegisterContext* ctx);
void func_80098A90(uint8_t* rdram, RegisterContext* ctx);
void func_80098ADC(uint8_t* rdram, RegisterContext* ctx);
void func_80098B44(uint8_t* rdram, RegisterContext* ctx);
void func_80098BCC(uint8_t* rdram, RegisterContext* ctx);
void func_80098C44(uint8_t* rdram, RegisterContext* ctx);
void func_80098D14(uint8_t* rdram, RegisterContext* ctx);
void func_80098DE4(uint8_t* rdram, RegisterContext* ctx);
void func_80098EB4(uint8_t* rdram, RegisterContext* ctx);
void func_80098F28(uint8_t* rdram, RegisterContext* ctx);
void func_80098F9C(uint8_t* rdram, RegisterContext* ctx);
void func_800990BC(uint8_t* rdram, RegisterContext* ctx);
void func_800991B0(uint8_t* rdram, RegisterContext* ctx);
void func_800992D0(uint8_t* rdram, RegisterContext* ctx);
// match random numbers
void func_80099384(uint8_t* rdram, RegisterContext* ctx);
void func_8009944C(uint8_t* rdram, RegisterContext* ctx);
void func_800994C0(uint8_t* rdram, RegisterContext* ctx);
void func_80099518(uint8_t* rdram, RegisterContext* ctx);
// health, gauge and special state
void func_800995A0(uint8_t* rdram, RegisterContext* ctx);
void func_800995F4(uint8_t* rdram, RegisterContext* ctx);
void func_80099644(uint8_t* rdram, RegisterContext* ctx);
void func_80099690(uint8_t* rdram, RegisterContext* ctx);
void func_800997A8(uint8_t* rdram, RegisterContext* ctx);
void func_80099910(uint8_t* rdram, RegisterContext* ctx);
void func_80099984(uint8_t* rdram, RegisterContext* ctx);
void func_80099D4C(uint8_t* rdram, RegisterContext* ctx);
// curves, ring edges, corners and input directions
void func_8009C560(uint8_t* rdram, RegisterContext* ctx);
void func_8009C82C(uint8_t* rdram, RegisterContext* ctx);
void func_8009C9C8(uint8_t* rdram, RegisterContext* ctx);
void func_8009D174(uint8_t* rdram, RegisterContext* ctx);
void func_8009D1D0(uint8_t* rdram, RegisterContext* ctx);
void func_8009D1E0(uint8_t* rdram, RegisterContext* ctx);
void func_8009D2BC(uint8_t* rdram, RegisterContext* ctx);
void func_8009D328(uint8_t* rdram, RegisterContext* ctx);
void func_8009E4B8(uint8_t* rdram, RegisterContext* ctx);
void func_8009EFD4(uint8_t* rdram, RegisterContext* ctx);

// Game addresses of the overlay's routines (its own and those of later parts of the match).
namespace fn {
constexpr uint32_t match_overlay_entry = 0x80088000, match_main_loop = 0x8008803C;
constexpr uint32_t match_scene_init = 0x80088390, match_scene_animate = 0x8008895C, match_scene_term = 0x8008897C,
                   match_scene_init_sides = 0x80088A58, match_scene_swap_side_lists = 0x80088CFC,
                   match_scene_term_sides = 0x80088D84;
constexpr uint32_t props_init = 0x80089594, props_term = 0x800898C0, props_update = 0x80089E74;
constexpr uint32_t hud_init = 0x8008CFA4, hud_draw_all = 0x8008D988, hud_term = 0x8008DA14;
constexpr uint32_t mtext_init = 0x80092EBC, mtext_term = 0x80093074, mtext_draw = 0x800930F4;
constexpr uint32_t pause_menu_init = 0x80093750, pause_menu_term = 0x80093BB4, pause_menu_update = 0x80093C7C;
constexpr uint32_t match_init_all = 0x80094160, match_draw_all = 0x80094538, match_cleanup_all = 0x80094834;
constexpr uint32_t match_slot_place_root = 0x800948FC, camera_track_slot = 0x80094978,
                   match_scene_place_parts = 0x800949C8, match_part_layer_select = 0x80094A90;
constexpr uint32_t camera_set_eye_target = 0x80094C50, camera_get_eye = 0x80094C9C, camera_update = 0x80094CC0,
                   camera_approach = 0x80094D9C, camera_wrap_angle = 0x80094DF4, camera_mode_follow = 0x80094E68,
                   camera_mode_pair = 0x80095390, camera_mode_scripted = 0x800965E0;
constexpr uint32_t screen_fade_in = 0x80096E08, screen_fade_out = 0x80096EA0, match_clock_tick = 0x80096F20,
                   match_clock_set = 0x80096F98;
constexpr uint32_t math_abs = 0x80098700, math_fabsf = 0x80098730, angle_wrap = 0x80098774, angle_add = 0x800987AC,
                   angle_to_radians = 0x800987EC, radians_to_angle = 0x80098830, angle_to_octant = 0x80098898,
                   vec_direction_octant = 0x800988D8, angle_delta = 0x80098958, vec_delta = 0x800989EC,
                   angle_of_vector = 0x80098A38, vec_length_2d = 0x80098A90, vec_polar_2d = 0x80098ADC,
                   vec_from_angle = 0x80098B44, vec_step_xz = 0x80098BCC, vec_polar_xz = 0x80098C44,
                   vec_polar_xy = 0x80098D14, vec_polar_yz = 0x80098DE4, vec_in_range_xz = 0x80098EB4,
                   vec_in_range_xy = 0x80098F28, wrestler_relative_facing = 0x80098F9C, vec_rotate_offset = 0x800990BC,
                   vec_ellipse_radius = 0x800991B0, quad_spline_weights = 0x800992D0;
constexpr uint32_t random_init = 0x80099384, random_draw = 0x8009944C, random_chance = 0x800994C0,
                   random_lcg_next = 0x80099518;
constexpr uint32_t wrestler_body_part = 0x800995A0, wrestler_add_body_part = 0x800995F4,
                   wrestler_get_health = 0x80099644, wrestler_add_health = 0x80099690,
                   wrestler_health_regen_tick = 0x800997A8, wrestler_add_gauge = 0x80099910,
                   wrestler_gauge_update = 0x80099984, wrestler_gauge_for_hud = 0x80099D4C;
constexpr uint32_t wrestler_curve_setup = 0x8009C560, wrestler_curve_step = 0x8009C82C,
                   vec_ray_to_ring_edge = 0x8009C9C8, input_dir4_index = 0x8009D174, input_dir8_index = 0x8009D1E0,
                   input_diag_index = 0x8009D2BC, wrestler_find_corner_in_range = 0x8009E4B8,
                   vec_ring_side = 0x8009EFD4;
constexpr uint32_t act_camera_hints = 0x800A1018;
constexpr uint32_t match_load_wrestler_data = 0x800AB1F0, match_phase_update = 0x800AB3DC,
                   match_wrestler_state_bits = 0x800ABBD8, match_end_from_pause = 0x800ACE7C;
} // namespace fn

// Game addresses of the main segment's services the match calls.
namespace svc {
constexpr uint32_t heap_alloc = 0x800007F4, heap_free = 0x80000904;
constexpr uint32_t gfx_init = 0x800014B0, node_init = 0x80001734, render_list_add = 0x800017B0,
                   node_light_vertices = 0x80001CE0, node_update_world = 0x8000230C, render_list_sort = 0x80002384;
constexpr uint32_t gfx_request_init = 0x80003444, gfx_frame_request = 0x8000345C, gfx_finish = 0x800034EC;
constexpr uint32_t sfx_set_volume = 0x8000452C, math_atan2 = 0x80005358, controller_read = 0x8000559C,
                   controller_set_port_mask = 0x800059B0, rumble_reset_all = 0x80005B94;
constexpr uint32_t node_init_empty = 0x800060CC, node_create_from_asset = 0x80006110, texture_load = 0x80006EEC,
                   node_set_display_list = 0x8000712C, node_release_model = 0x80007134, cam_setup_view = 0x8000720C,
                   math_vec3_set = 0x800072E0;
constexpr uint32_t fade_rect_update = 0x80008A98, node_free_buffers = 0x80008C6C, model_group_load = 0x80009130,
                   model_group_free = 0x8000932C, node_attach_model_group = 0x80009390,
                   math_mtx_set_translation = 0x80009944, math_mtx_rotate_y = 0x80009964;
constexpr uint32_t motion_slot_kind = 0x8000A328, motion_init = 0x8000A554, motion_term = 0x8000A73C;
constexpr uint32_t wrestler_init = 0x8000DF3C, wrestler_update = 0x8000E20C, wrestler_term = 0x8000E274,
                   math_near_zero_2d = 0x8000E3A4;
constexpr uint32_t sfx_stop_voice = 0x8000F35C, sfx_voice_busy_tick = 0x8000F838, music_request = 0x8000F8D0,
                   rumble_requests_init = 0x8000FAD0, rumble_requests_stop_all = 0x8000FB64,
                   rumble_requests_update = 0x8000FBCC;
constexpr uint32_t fx_init = 0x80011198, fx_update = 0x800112FC, fx_term = 0x800115D4,
                   fx_project_corners = 0x8001161C, fx_corner_value = 0x80011748;
constexpr uint32_t gu_random = 0x80012280, os_bcopy = 0x80013330, gu_mtx_cat_f = 0x80014080,
                   gu_sqrtf = 0x80014280, gu_sinf = 0x8001D1A0, gu_cosf = 0x8001D360;
constexpr uint32_t db_entry_of_alt = 0x8002A500;
} // namespace svc

// ---- the set-up block the front end leaves in main-segment memory ----
namespace setup {
constexpr uint32_t character = 0x80072478, variant = 0x80072488, pad = 0x80072498; // s32 per slot
constexpr uint32_t arena = 0x80072C48, music = 0x80072C49, music_volume = 0x80072C4A, sfx_volume = 0x80072C4B;
constexpr uint32_t result = 0x80072C84, rule_flags = 0x80072C88;
} // namespace setup
constexpr uint32_t kPadRecs = 0x800592F0, kPadBytes = 12, kPadPressed = 0x06;
constexpr uint16_t kButtonStart = 0x1000, kButtonB = 0x4000;
constexpr uint32_t kRuleOneAgainstRest = 0x0400;

// The main loop's state for one run, in the loop's own stack frame (at the sp it runs with).
namespace loop {
constexpr uint32_t start_fade = 0x10, music_started = 0x12, ramp = 0x14, track = 0x16, pause = 0x18, holder = 0x1A,
                   countdown = 0x1C, leave = 0x1E;
constexpr uint32_t kBytes = 0x20;
} // namespace loop

// ---- globals of the overlay ----
constexpr uint32_t kReplayFlag = 0x800EC2C0;      // s16
constexpr uint32_t kMatchEndFlags = 0x800F3C20;   // byte; 0x80 = leave the match
constexpr uint8_t kEndLeave = 0x80;
constexpr uint32_t kHudDisplaySwitch = 0x800F23B4, kHudRequestsBlocked = 0x800F23B6, kHudPauseBlocked = 0x800F23B8;
constexpr uint32_t kParticipantCount = 0x800F2978; // s16
constexpr uint32_t kFrameParity = 0x800E8E18, kFrameCounter = 0x800E8E1C;
constexpr uint32_t kFrameRequests = 0x800F2910;    // two frame_request records
constexpr uint32_t kSceneLightPos = 0x800F2A80;
constexpr uint32_t kLightGain = 0x800E8E10, kLightBase = 0x800E8E14;
constexpr uint32_t kWrestlerRecs = 0x800F2D38, kWrestlerBytes = 936;
constexpr uint32_t kMatchTime = 0x800F3CEC;
// Fields of a wrestler's record the action library reads.
namespace wrestler_rec {
constexpr uint32_t slot = 0x00, health = 0x0C, max_health = 0x0E, gauge = 0x10, flags_high = 0x18, flags_low = 0x1C,
                   position = 0x40, facing = 0x4C, centre = 0x60, body_parts = 0x340, params = 0x35C;
} // namespace wrestler_rec
constexpr uint32_t kFlagHit = 0x100;                                   // high word
constexpr uint32_t kFlagLow = 0x800, kFlagSpecial = 0x1000, kFlagShortPose = 0x2000, kFlagStaggered = 0x40000000; // low word
constexpr uint32_t kActSlot = 0x800F2BF0; // s8, the slot acting now

// ---- the action library's data ----
constexpr uint32_t kRadiansPerHalfTurn = 0x800EAA30, kRadiansPerHalfTurnBack = 0x800EAA38, kEllipse = 0x800EAA40;
constexpr uint32_t kRng = 0x800F2AF0; // rng_state
namespace rng_state {
constexpr uint32_t state = 0x00, increment = 0x04, table = 0x08;
constexpr uint32_t kSlots = 32;
} // namespace rng_state
constexpr uint32_t kLastHitDamage = 0x800F2B40, kRegenTimer = 0x800F2B48, kGaugeDriftTimer = 0x800F2B50,
                   kLowStateTimer = 0x800F2B58, kSpecialTimer = 0x800F2B60; // s16 per slot
constexpr uint32_t kCurveT = 0x800F2BC0, kCurveStep = 0x800F2BD0;        // f32 per slot
constexpr uint32_t kCurveFactors = 0x800E98A0, kCurveFactorCount = 19;
constexpr uint32_t kRingCorners = 0x800E99A0, kRingEdgeXMin = 0x800EAB60, kRingEdgeXMax = 0x800EAB68,
                   kCornerReach = 0x800EAB80;

// Screen cover and clocks.
constexpr uint32_t kFadeLevel = 0x800F297A; // s16
constexpr uint32_t kFadeNode = 0x800F2980;
constexpr uint32_t kClockRate = 30;
namespace clock_rec {
constexpr uint32_t minutes = 0x00, seconds = 0x02, frames = 0x04;
}

// ---- the camera ----
constexpr uint32_t kCamSlots = 0x800F2928, kCamSlotBytes = 20;
namespace cam_slot_rec {
constexpr uint32_t x = 0x00, y = 0x04, z = 0x08, angle = 0x0C, spare = 0x10;
}
constexpr uint32_t kCamEye = 0x800F2A60, kCamTarget = 0x800F2A70;
constexpr uint32_t kCamCue = 0x800F2A8C; // s16
constexpr uint32_t kCamSize = 0x800F2A90;
constexpr uint32_t kCamCurrent = 0x800F2A94, kCamWanted = 0x800F2AAC; // six floats each
constexpr uint32_t kCamScriptedLast = 0x800F2AC4; // s16
constexpr uint32_t kCamShotFrames = 0x800F2AC6;   // u16
constexpr uint32_t kCamPairAngle = 0x800F2AC8, kCamScriptedAngle = 0x800F2ACC;
constexpr uint16_t kCueNumber = 0x3F, kCueFirstFrame = 0x40, kCueJump = 0x80, kCueSlot = 0x700;
// Shot state (overlay data).
constexpr uint32_t kShotLastRandom = 0x800E8E20, kShotPair = 0x800E8E24, kShotRunning = 0x800E8E28,
                   kShotCueNumber = 0x800E8E2C, kShotScripted = 0x800E8E30, kShotLowered = 0x800E8E34;
constexpr uint32_t kShotDistances = 0x800E8DA8, kShotHeights = 0x800E8DC8; // s16 by shot 20..35
constexpr uint32_t kFirstScriptedShot = 20, kLastScriptedShot = 35;
// Camera constants (overlay data doubles).
namespace cam_k {
constexpr uint32_t approach = 0x800E9598, snap = 0x800E95A0, full_turn = 0x800E95A8;
constexpr uint32_t follow_width = 0x800E95B0, follow_scale = 0x800E95B8, follow_smooth = 0x800E95C0,
                   follow_depth0 = 0x800E95C8, follow_depth = 0x800E95D0;
constexpr uint32_t pair_axis = 0x800E95D8, pair_scale = 0x800E95E0, pair_gap = 0x800E95E8, pair_smooth = 0x800E95F0,
                   pair_far = 0x800E95F8, pair_pull = 0x800E9648, pair_depth0 = 0x800E9650, pair_depth1 = 0x800E9658,
                   pair_above = 0x800E9660, pair_above_fix = 0x800E9668, pair_below = 0x800E9670,
                   pair_below_fix = 0x800E9678, pair_settled = 0x800E9680;
constexpr uint32_t scr_blend = 0x800E9688, scr_facing = 0x800E9690, scr_orbit = 0x800E96B0, scr_34 = 0x800E96B8,
                   scr_33 = 0x800E96C0, scr_35 = 0x800E96C8, scr_above = 0x800E96D0, scr_above_fix = 0x800E96D8,
                   scr_below = 0x800E96E0, scr_below_fix = 0x800E96E8;
} // namespace cam_k

// ---- the scene ----
constexpr uint32_t kArenaNodes = 0x800EC7F8, kArenaModels = 0x800EDBC0;
constexpr uint32_t kBaseList = 0x800EDF58, kBaseParts = 0x800EDF60;
constexpr uint32_t kPostList = 0x800EE028, kPostParts = 0x800EE030;
constexpr uint32_t kSideListA = 0x800EE080, kSidePartsA = 0x800EE088;
constexpr uint32_t kSideListB = 0x800EE3A8, kSidePartsB = 0x800EE3B0;
constexpr uint32_t kSideGroupCapacity = 20;
constexpr uint32_t kSceneNodeCount = 0x800EE6D0, kSceneNotTwo = 0x800EE6D2, kArenaIndex = 0x800EE6D4;
constexpr uint32_t kSideRoot = 0x800EC2D0, kSideNodes = 0x800EC3AC;
constexpr uint32_t kSceneSidePhase = 0x800E8874;
constexpr uint32_t kArenaCount = 9;
namespace arena_tab {
constexpr uint32_t heights = 0x800E8674, set_choice = 0x800E8678, models_a = 0x800E8684, models_b = 0x800E868C,
                   textures_a = 0x800E8694, textures_b = 0x800E869C, palettes = 0x800E86A4, base_models = 0x800E86BC,
                   base_textures = 0x800E8740, post_models = 0x800E8764, post_textures = 0x800E876C,
                   two_counts = 0x800E8790, two_assets = 0x800E879C, two_textures_a = 0x800E87C0,
                   two_textures_b = 0x800E87E4, many_assets = 0x800E8808, many_textures_a = 0x800E882C,
                   many_textures_b = 0x800E8850, overhead_bias = 0x800E8E40, stack_step = 0x800E8E48,
                   side_bias = 0x800E8E50, side_step = 0x800E8E58, high_part = 0x800E9590;
} // namespace arena_tab
constexpr uint32_t kArchiveFiles = 9357;
constexpr uint32_t kOverheadModel = 880, kOverheadTexture = 882, kOverheadPalette = 881, kCornerModel = 874;

// Records of the stand-ins of routines not translated yet (standins.cpp), past the match's own.
constexpr uint32_t kStandIn = 0x800FF000;
namespace standin {
constexpr uint32_t fight_frames = kStandIn + 0x00; // u32, a test setting; 0 = the default length
constexpr uint32_t fight_counter = kStandIn + 0x04;
constexpr uint32_t title_frames = kStandIn + 0x10;
constexpr uint32_t pause_choice = kStandIn + 0x08; // s16, scripted: 2 resume, 3 replay, 4 quit; 0 none
constexpr uint32_t pause_delay = kStandIn + 0x0A;  // s16, frames the menu is open before the choice
constexpr uint32_t pause_open = kStandIn + 0x0C;
constexpr uint32_t pause_closing = kStandIn + 0x0E;
} // namespace standin

// ---- records of the game core ----
inline uint32_t slot_models(uint32_t slot) { return game::kSlotModels + game::kSlotModelBytes * slot; }
inline uint32_t cam_slot(uint32_t slot) { return kCamSlots + kCamSlotBytes * slot; }
inline uint32_t frame_request(uint32_t parity) { return kFrameRequests + game::frame_req::kBytes * (parity & 1u); }
inline uint32_t pad_rec(uint32_t port) { return kPadRecs + kPadBytes * port; }
inline uint32_t arena_node(uint32_t i) { return kArenaNodes + game::scene_node::kBytes * i; }
inline uint32_t arena_model(uint32_t i) { return kArenaModels + game::model_rec::kBytes * i; }
inline uint32_t side_node(uint32_t k) { return kSideNodes + game::scene_node::kBytes * k; }
inline uint32_t wrestler(uint32_t slot) { return kWrestlerRecs + kWrestlerBytes * slot; }
inline bool slot_used(const uint8_t* rdram, uint32_t slot) { return rdram_read_s32(rdram, setup::character + 4 * slot) >= 0; }

// ---- calling ----
inline void call(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args = {}) {
    call_game_at(rdram, ctx, vram, args);
}
// A routine whose first two arguments are floats (f12, f14); the rest follow from a2 on.
void call_ff(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a, float b,
             std::initializer_list<uint32_t> rest = {});
// A routine taking one float (f12) that answers a float (f0).
float call_f_f(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a);
inline uint32_t fbits(float f) { return f32_bits(f); }
inline float rd_f(const uint8_t* rdram, uint32_t a) { return rdram_read_f32(rdram, a); }

// Float to integer for the action library: toward zero, as the console's trunc.w; a NaN gives 0.
int32_t trunc_to_int(double v);

// Table lookups of the overlay's data that name a list elsewhere in memory: the list's address
// when `bytes` of it lie in RDRAM, else 0 with one log line naming the table.
uint32_t bounded_list(const uint8_t* rdram, uint32_t word_at, uint32_t bytes, const char* what);

// ---- the action system: context and dispatch, facing and targeting, damage and chances,
// motion control ----
void func_80096FD0(uint8_t* rdram, RegisterContext* ctx);
void func_80097774(uint8_t* rdram, RegisterContext* ctx);
void func_80097CA0(uint8_t* rdram, RegisterContext* ctx);
void func_80099F10(uint8_t* rdram, RegisterContext* ctx);
void func_80099F28(uint8_t* rdram, RegisterContext* ctx);
void func_8009A104(uint8_t* rdram, RegisterContext* ctx);
void func_8009A150(uint8_t* rdram, RegisterContext* ctx);
void func_8009A4DC(uint8_t* rdram, RegisterContext* ctx);
void func_8009AB30(uint8_t* rdram, RegisterContext* ctx);
void func_8009AE60(uint8_t* rdram, RegisterContext* ctx);
void func_8009AEC8(uint8_t* rdram, RegisterContext* ctx);
void func_8009AFF8(uint8_t* rdram, RegisterContext* ctx);
void func_8009B0B4(uint8_t* rdram, RegisterContext* ctx);
void func_8009B5C8(uint8_t* rdram, RegisterContext* ctx);
void func_8009E690(uint8_t* rdram, RegisterContext* ctx);
void func_8009E71C(uint8_t* rdram, RegisterContext* ctx);
void func_8009E774(uint8_t* rdram, RegisterContext* ctx);
void func_8009E7E0(uint8_t* rdram, RegisterContext* ctx);
void func_8009E838(uint8_t* rdram, RegisterContext* ctx);
void func_8009E8C0(uint8_t* rdram, RegisterContext* ctx);
void func_8009E924(uint8_t* rdram, RegisterContext* ctx);
void func_8009EA1C(uint8_t* rdram, RegisterContext* ctx);
void func_8009EA60(uint8_t* rdram, RegisterContext* ctx);
void func_8009EAA4(uint8_t* rdram, RegisterContext* ctx);
void func_8009EE6C(uint8_t* rdram, RegisterContext* ctx);
void func_8009F050(uint8_t* rdram, RegisterContext* ctx);
void func_8009F164(uint8_t* rdram, RegisterContext* ctx);
void func_8009F444(uint8_t* rdram, RegisterContext* ctx);
void func_800A0E8C(uint8_t* rdram, RegisterContext* ctx);
void func_800A1018(uint8_t* rdram, RegisterContext* ctx);
void func_800A1198(uint8_t* rdram, RegisterContext* ctx);
void func_800A11E0(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_apply_move_damage = 0x80096FD0, act_recovery_time = 0x80097774, act_chance_roll = 0x80097CA0;
constexpr uint32_t wrestler_reset_motion = 0x80099F10, wrestler_set_motion = 0x80099F28,
                   wrestler_restart_motion = 0x8009A104, wrestler_motion_tick_all = 0x8009A150,
                   wrestler_head_look = 0x8009A4DC, wrestler_copy_part_vectors = 0x8009AB30,
                   wrestler_apply_motion_end = 0x8009AE60, wrestler_apply_end_posture = 0x8009AEC8,
                   wrestler_update_pose_side = 0x8009AFF8, wrestler_style_motion_id = 0x8009B0B4,
                   action_animation_number = 0x8009B5C8;
constexpr uint32_t wrestler_move_by = 0x8009B660;
constexpr uint32_t wrestler_set_action = 0x8009E690, wrestler_change_action = 0x8009E71C,
                   wrestler_set_action_reset = 0x8009E774, wrestler_change_action_reset = 0x8009E7E0,
                   act_end_to_neutral = 0x8009E8C0, act_end_move = 0x800A0E8C, wrestler_target_slot = 0x800A1198,
                   wrestler_action_dispatch = 0x800A11E0;
constexpr uint32_t wrestler_measure_to = 0x8009E838, wrestler_turn_toward = 0x8009E924,
                   wrestler_plan_step_to = 0x8009EA1C, wrestler_recenter_on_body = 0x8009EA60,
                   wrestler_list_nearby = 0x8009EAA4, input_corner_index = 0x8009EE6C,
                   act_chance_knock_down = 0x8009F050, wrestler_step_along_side = 0x8009F164,
                   act_switch_target = 0x8009F444;
constexpr uint32_t hud_target_changed = 0x80090548;
constexpr uint32_t act_state_neutral = 0x800A146C;
constexpr uint32_t act_try_side_hold = 0x800B8500, wrestler_hit_count_timer = 0x800CC534,
                   wrestler_stray_timer = 0x800DEC38, team_active_time_tick = 0x800DED14;
} // namespace fn
namespace svc {
constexpr uint32_t motion_start = 0x8000A3EC, motion_update = 0x8000A928;
} // namespace svc

// The actor input the match flow fills before each dispatch.
namespace act_input {
constexpr uint32_t current = 0x800F2BF0, opponent = 0x800F2BF1, stick_deflected = 0x800F2BF2, stick_x = 0x800F2BF4,
                   stick_y = 0x800F2BF6, held = 0x800F2BF8, pressed = 0x800F2BFA;
} // namespace act_input
// The action context, both copies of each word, and the opponent's measure.
namespace act_ctx {
constexpr uint32_t current2 = 0x800F3BD8, opponent2 = 0x800F3BF0, link1_2 = 0x800F3BF4, link2_2 = 0x800F3BF8,
                   current = 0x800F3BFC, opponent = 0x800F3C00, link1 = 0x800F3C04, link2 = 0x800F3C08;
// The context's spare word: one byte per slot counts the re-dispatches of a change-action chain.
constexpr uint32_t chain_counts = 0x800F3BDC;
} // namespace act_ctx
constexpr uint32_t kOppMeasure = 0x800F2C68, kOppDistance = 0x800F2C6C, kOppAngle = 0x800F2C74;
constexpr uint32_t kActionTable = 0x800E9BEC, kActionCount = 132;
constexpr int16_t kActionNeutral = 41;
// Longest change-action chain one wrestler may run in a row before the rest waits a frame.
constexpr uint32_t kActionChainCap = 32;
constexpr uint8_t kEndStarted = 0x40;
constexpr uint32_t kOptionFlags = 0x80072C8A, kSlotLevels = 0x800724A8, kOptionRecovery = 0x80072C8D;
constexpr uint16_t kRuleTag = 0x0200;

// More of a wrestler's record.
namespace wrestler_rec {
constexpr uint32_t character = 0x02, frames_left = 0x04, frame = 0x06, motion = 0x08, action = 0x0A, phase = 0x12,
                   counter = 0x14, countdown = 0x16, ring_side = 0x32, side_index = 0x34, times_down = 0x36,
                   pose = 0x38, hit_count = 0x39, height = 0x44, head = 0xA0, parts2 = 0x1C0, displacement = 0x330,
                   link1 = 0x345, link2 = 0x346, target = 0x347, watched = 0x348, watched_high = 0x350,
                   watched_low = 0x354, sub_state = 0x358, follower = 0x35A, motion_state = 0x360, motion_turn = 0x360,
                   frame_count = 0x364, loop = 0x365, end_posture = 0x366, end_pose = 0x367, mark_a = 0x368,
                   mark_b = 0x369, window_first = 0x36C, window_last = 0x36D, mark_c = 0x36E, mark_d = 0x371,
                   data_slot = 0x378, move_number = 0x37A, move = 0x380;
} // namespace wrestler_rec
// Bits of the flag words the action system gives a role (high word +0x18, low word +0x1C).
constexpr uint32_t kHighProtected = 0x4, kHighHeadLook = 0x400, kHighOutOfLists = 0x200, kHighPoseZeroEnd = 0x00200000,
                   kHighFrameMarks = 0x12101F1C, kHighActionSetClears = 0x42;
constexpr uint32_t kLowPostures = 0x1C, kLowPoseSide = 0x8000, kLowLying = 0x10000, kLowMotionDone = 0x400000,
                   kLowActionChanged = 0x01000000, kLowUpdated = 0x02000000, kLowLeader = 0x04000000,
                   kLowFrameMarks = 0x11034000;
// Per-slot globals of the action system.
constexpr uint32_t kInjuredPart = 0x800F2AD0;                                     // s8
constexpr uint32_t kRecoveryCounter = 0x800F2AD8, kChanceCounter = 0x800F2AE8;   // s16
constexpr uint32_t kMotionArg = 0x800F2B70;                                       // s32
constexpr uint32_t kHeadLook = 0x800F2B88, kHeadLookBytes = 12;
constexpr uint32_t kAnimMap = 0x800F4668, kAnimMapBytes = 1232, kAnimMapEntries = 612;
constexpr uint32_t kSlotMeter = 0x800F4390;                                       // s16
constexpr uint32_t kMatchFlowCounter = 0x800F3C24;                                // s8
inline uint32_t wrestler_signed(int32_t n) { return kWrestlerRecs + uint32_t(n) * kWrestlerBytes; }

// ---- the pause menu, the in-match text layer and the results text ----
void func_80091340(uint8_t* rdram, RegisterContext* ctx);
void func_80091404(uint8_t* rdram, RegisterContext* ctx);
void func_800914E8(uint8_t* rdram, RegisterContext* ctx);
void func_8009152C(uint8_t* rdram, RegisterContext* ctx);
void func_80091788(uint8_t* rdram, RegisterContext* ctx);
void func_800918A8(uint8_t* rdram, RegisterContext* ctx);
void func_800919F4(uint8_t* rdram, RegisterContext* ctx);
void func_80091A78(uint8_t* rdram, RegisterContext* ctx);
void func_80091C8C(uint8_t* rdram, RegisterContext* ctx);
void func_80091CF4(uint8_t* rdram, RegisterContext* ctx);
void func_80091EAC(uint8_t* rdram, RegisterContext* ctx);
void func_80091FC4(uint8_t* rdram, RegisterContext* ctx);
void func_80092138(uint8_t* rdram, RegisterContext* ctx);
void func_8009218C(uint8_t* rdram, RegisterContext* ctx);
void func_8009245C(uint8_t* rdram, RegisterContext* ctx);
void func_80092BFC(uint8_t* rdram, RegisterContext* ctx);
void func_80092D5C(uint8_t* rdram, RegisterContext* ctx);
void func_80092EBC(uint8_t* rdram, RegisterContext* ctx);
void func_80093074(uint8_t* rdram, RegisterContext* ctx);
void func_800930F4(uint8_t* rdram, RegisterContext* ctx);
void func_800931E0(uint8_t* rdram, RegisterContext* ctx);
void func_800933AC(uint8_t* rdram, RegisterContext* ctx);
void func_80093750(uint8_t* rdram, RegisterContext* ctx);
void func_80093BB4(uint8_t* rdram, RegisterContext* ctx);
void func_80093C7C(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t hud_draw_text_image = 0x80091088;
constexpr uint32_t mtext_fill_rect = 0x80091340, mtext_quad_init = 0x80091404, mtext_quad_use_image = 0x800914E8,
                   mtext_quad_place = 0x8009152C, mtext_copy_line = 0x80091788, mtext_banner_init = 0x800918A8,
                   mtext_banner_term = 0x800919F4, mtext_banner_draw = 0x80091A78, mtext_banner_show = 0x80091C8C,
                   mtext_results_init = 0x80091CF4, mtext_results_term = 0x80091EAC,
                   mtext_results_draw = 0x80091FC4, mtext_copy_slot_name = 0x80092138,
                   mtext_results_layout = 0x8009218C, mtext_results_build = 0x8009245C,
                   mtext_pick_comment_winner = 0x80092BFC, mtext_pick_comment_other = 0x80092D5C;
constexpr uint32_t pause_panel_step = 0x800931E0, pause_menu_draw_items = 0x800933AC;
} // namespace fn

namespace svc {
constexpr uint32_t music_set_volume = 0x80003F30, music_get_volume = 0x80003F64, asset_info = 0x80004E44,
                   asset_load = 0x80004F24, model_clear = 0x80005FB4, gfx_draw_image = 0x80007D7C,
                   image_load_assets = 0x8000846C, model_free_buffers = 0x80008CC0, image_free = 0x80008D6C,
                   gfx_vtx_set = 0x80009484, sfx_play = 0x8000F064, math_mtx_mul = 0x8000209C,
                   render_item_attach = 0x80001810, os_virtual_to_physical = 0x80014290,
                   gu_look_at_f = 0x8001C640, gu_ortho_f = 0x8001CFE0;
constexpr uint32_t text_strcpy = 0x80027A9C, text_copy_markup_inner = 0x80027AFC, text_format_int = 0x80028E54,
                   text_image_get = 0x80029848, text_image_free = 0x80029984, db_entry_of = 0x80029FA8,
                   db_entry_name_of = 0x80029FD4, db_current_name = 0x8002A45C;
} // namespace svc

// A heap block for `what`. The HUD, the props and the presentation cannot go on without their
// buffers: a heap that has no block of that size stops the game with a fatal error naming it,
// rather than letting the caller write at address 0.
uint32_t heap_take_or_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes, const char* what);
// Moves wrestler w by (x, 0, z) through wrestler_move_by, the vector in a record of the caller's frame.
void move_wrestler_xz(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float x, float z);

} // namespace match

namespace translated {
// The overlay's routines by game address; merged by match_section_funcs.
std::span<const GameFunc> match_shell_funcs();
std::span<const GameFunc> match_action_funcs();
std::span<const GameFunc> match_presentation_funcs();
} // namespace translated

// ---- the action library: walking, contact and area limits, mash and struggle counters, move
// selection and match statistics ----
namespace match {
void func_8009B660(uint8_t* rdram, RegisterContext* ctx);
void func_8009B744(uint8_t* rdram, RegisterContext* ctx);
void func_8009BA00(uint8_t* rdram, RegisterContext* ctx);
void func_8009BAA4(uint8_t* rdram, RegisterContext* ctx);
void func_8009BB34(uint8_t* rdram, RegisterContext* ctx);
void func_8009C2C8(uint8_t* rdram, RegisterContext* ctx);
void func_8009CD10(uint8_t* rdram, RegisterContext* ctx);
void func_8009CFB8(uint8_t* rdram, RegisterContext* ctx);
void func_8009D05C(uint8_t* rdram, RegisterContext* ctx);
void func_8009D0CC(uint8_t* rdram, RegisterContext* ctx);
void func_8009D340(uint8_t* rdram, RegisterContext* ctx);
void func_8009D780(uint8_t* rdram, RegisterContext* ctx);
void func_8009D818(uint8_t* rdram, RegisterContext* ctx);
void func_8009D8D0(uint8_t* rdram, RegisterContext* ctx);
void func_8009D940(uint8_t* rdram, RegisterContext* ctx);
void func_8009D9AC(uint8_t* rdram, RegisterContext* ctx);
void func_8009DA1C(uint8_t* rdram, RegisterContext* ctx);
void func_8009DA94(uint8_t* rdram, RegisterContext* ctx);
void func_8009DB04(uint8_t* rdram, RegisterContext* ctx);
void func_8009DB74(uint8_t* rdram, RegisterContext* ctx);
void func_8009F658(uint8_t* rdram, RegisterContext* ctx);
void func_8009F81C(uint8_t* rdram, RegisterContext* ctx);
void func_8009F894(uint8_t* rdram, RegisterContext* ctx);
void func_8009FB88(uint8_t* rdram, RegisterContext* ctx);
void func_800A030C(uint8_t* rdram, RegisterContext* ctx);
void func_800A03D0(uint8_t* rdram, RegisterContext* ctx);
void func_800A0510(uint8_t* rdram, RegisterContext* ctx);
void func_800A06B8(uint8_t* rdram, RegisterContext* ctx);
void func_800A0C98(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t wrestler_move_speed = 0x8009B744, wrestler_motion_dir_check = 0x8009BA00,
                   wrestler_angle_to_corner = 0x8009BAA4, act_walk_by_input = 0x8009BB34,
                   act_walk_pair_by_input = 0x8009C2C8;
constexpr uint32_t act_mash_counter = 0x8009CD10, act_struggle_tick = 0x8009CFB8, act_struggle_tick_hold = 0x8009D05C,
                   act_struggle_tick_slow = 0x8009D0CC;
constexpr uint32_t wrestler_separate_from_others = 0x8009D340, wrestler_probe_contact = 0x8009D780,
                   wrestler_probe_area = 0x8009D818, wrestler_clamp_to_area = 0x8009D8D0,
                   wrestler_clamp_to_area_pair = 0x8009D940, wrestler_clamp_to_area_pair_dir = 0x8009D9AC,
                   wrestler_clamp_to_area_in_motion = 0x8009DA1C, wrestler_clamp_to_area_with_point = 0x8009DA94,
                   wrestler_clamp_to_area_with_curve = 0x8009DB04, wrestler_keep_in_area = 0x8009DB74;
constexpr uint32_t wrestler_select_move = 0x8009F658, wrestler_select_common_move = 0x8009F81C,
                   move_entry_unpack = 0x8009F894, stats_count_move = 0x8009FB88, stats_count_received = 0x800A030C,
                   stats_count_received_move = 0x800A03D0, stats_count_received_total = 0x800A0510,
                   act_pair_follow_up = 0x800A06B8, act_reaction_variant = 0x800A0C98;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_library_funcs();
} // namespace translated

// ---- the neutral state, the running states, the short states and the forwarders ----
namespace match {
void func_800A146C(uint8_t* rdram, RegisterContext* ctx);
void func_800A1C40(uint8_t* rdram, RegisterContext* ctx);
void func_800A1DD0(uint8_t* rdram, RegisterContext* ctx);
void func_800A2520(uint8_t* rdram, RegisterContext* ctx);
void func_800A2E4C(uint8_t* rdram, RegisterContext* ctx);
void func_800A2FFC(uint8_t* rdram, RegisterContext* ctx);
void func_800A314C(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_state_side_turn = 0x800A1C40, act_state_run = 0x800A1DD0, act_state_rope_run = 0x800A2520,
                   act_state_flinch = 0x800A2E4C, act_state_solo_move = 0x800A2FFC,
                   act_state_motion_then_idle = 0x800A314C;
// What the neutral state and the running states call of the action implementations.
constexpr uint32_t act_neutral_try_a_corner = 0x800B82D0, act_neutral_try_go_to_side = 0x800B8948,
                   act_neutral_try_cdown = 0x800B8C58, act_lying_pair_cdown = 0x800B8CFC,
                   act_neutral_try_r = 0x800B8EA0, act_neutral_try_corner = 0x800B90A0,
                   act_neutral_try_b = 0x800B938C, act_neutral_try_a = 0x800B98B4, act_neutral_try_l = 0x800B9C74,
                   act_neutral_try_stick = 0x800BA044, act_neutral_try_cup = 0x800D9378,
                   team_update_stray_flag = 0x800DE9B8;
constexpr uint32_t move_run_step = 0x800B6080, move_run_edge_check = 0x800B68D4, move_run_contact = 0x800B76DC,
                   act_hit_bystanders = 0x800CA9D8;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_state_funcs();
} // namespace translated

// ---- the own-move, paired, situation, placed and turning states ----
namespace match {
void func_800A3EE0(uint8_t* rdram, RegisterContext* ctx);
void func_800A4634(uint8_t* rdram, RegisterContext* ctx);
void func_800A4880(uint8_t* rdram, RegisterContext* ctx);
void func_800A4AE4(uint8_t* rdram, RegisterContext* ctx);
void func_800A7390(uint8_t* rdram, RegisterContext* ctx);
void func_800A760C(uint8_t* rdram, RegisterContext* ctx);
void func_800A78F0(uint8_t* rdram, RegisterContext* ctx);
void func_800A7AC0(uint8_t* rdram, RegisterContext* ctx);
void func_800A7C18(uint8_t* rdram, RegisterContext* ctx);
void func_800A7E14(uint8_t* rdram, RegisterContext* ctx);
void func_800A8018(uint8_t* rdram, RegisterContext* ctx);
void func_800A813C(uint8_t* rdram, RegisterContext* ctx);
void func_800A8400(uint8_t* rdram, RegisterContext* ctx);
void func_800A87D0(uint8_t* rdram, RegisterContext* ctx);
void func_800A8A30(uint8_t* rdram, RegisterContext* ctx);
void func_800A8D24(uint8_t* rdram, RegisterContext* ctx);
void func_800A982C(uint8_t* rdram, RegisterContext* ctx);
void func_800A9C64(uint8_t* rdram, RegisterContext* ctx);
void func_800A9F18(uint8_t* rdram, RegisterContext* ctx);
void func_800AA110(uint8_t* rdram, RegisterContext* ctx);
void func_800AA2CC(uint8_t* rdram, RegisterContext* ctx);
void func_800AA4B8(uint8_t* rdram, RegisterContext* ctx);
void func_800AA740(uint8_t* rdram, RegisterContext* ctx);
void func_800AAD7C(uint8_t* rdram, RegisterContext* ctx);
void func_800AAF54(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_state_reversible_strike = 0x800A3EE0, act_state_short_pose = 0x800A4634,
                   act_state_catch_runner = 0x800A4880, act_state_run_edge_stop = 0x800A4AE4;
constexpr uint32_t act_state_pair_attack = 0x800A7390, act_state_pair_defend = 0x800A760C,
                   act_state_pair_attack_prev = 0x800A78F0, act_state_pair_defend_glide = 0x800A7AC0,
                   act_state_pair_attack_rev = 0x800A7C18, act_state_pair_defend_rev = 0x800A7E14,
                   act_state_pair_attack_plain = 0x800A8018, act_state_pair_defend_plain = 0x800A813C;
constexpr uint32_t act_state_situation_attack = 0x800A8400, act_state_situation_defend = 0x800A87D0,
                   act_state_prop_take = 0x800A8A30, act_state_prop_lose = 0x800A8D24,
                   act_state_edge_attack = 0x800AA4B8, act_state_edge_victim = 0x800AA740;
constexpr uint32_t act_state_placed_attack = 0x800A982C, act_state_placed_partner = 0x800A9C64,
                   act_state_placed_victim = 0x800A9F18, act_state_side_attack = 0x800AA110,
                   act_state_side_victim = 0x800AA2CC, act_state_turn_other = 0x800AAD7C,
                   act_state_being_turned = 0x800AAF54;
// What these states call of the action implementations.
constexpr uint32_t move_pair_place_by_formation = 0x800C458C, move_pair_follow_step = 0x800C47EC,
                   move_pair_place_by_side = 0x800C48F0, move_pair_turn_step = 0x800C4D84,
                   act_hit_reaction = 0x800CC06C, wrestler_glide_plan = 0x800D75E0, wrestler_glide_step = 0x800D8748,
                   prop_launch = 0x800D9454, move_stain_target = 0x800D9A4C;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_move_state_funcs();
} // namespace translated

// ---- the damage states of the common moves, the hit reactions and knock-downs, lying, landing
// and getting up, the guard, the stun and the short standing states ----
namespace match {
void func_800A3324(uint8_t* rdram, RegisterContext* ctx);
void func_800A379C(uint8_t* rdram, RegisterContext* ctx);
void func_800A3850(uint8_t* rdram, RegisterContext* ctx);
void func_800A3CC4(uint8_t* rdram, RegisterContext* ctx);
void func_800A4E18(uint8_t* rdram, RegisterContext* ctx);
void func_800A53F4(uint8_t* rdram, RegisterContext* ctx);
void func_800A5660(uint8_t* rdram, RegisterContext* ctx);
void func_800A5ABC(uint8_t* rdram, RegisterContext* ctx);
void func_800A61EC(uint8_t* rdram, RegisterContext* ctx);
void func_800A6768(uint8_t* rdram, RegisterContext* ctx);
void func_800A6AFC(uint8_t* rdram, RegisterContext* ctx);
void func_800A6E90(uint8_t* rdram, RegisterContext* ctx);
void func_800A8258(uint8_t* rdram, RegisterContext* ctx);
void func_800A8F88(uint8_t* rdram, RegisterContext* ctx);
void func_800A906C(uint8_t* rdram, RegisterContext* ctx);
void func_800A93CC(uint8_t* rdram, RegisterContext* ctx);
void func_800AAA2C(uint8_t* rdram, RegisterContext* ctx);
void func_800AB0CC(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_state_turn_and_press = 0x800A3324, act_state_common_hit = 0x800A379C,
                   act_state_side_struggle = 0x800A3850, act_state_side_self_hit = 0x800A3CC4;
constexpr uint32_t act_state_knockdown = 0x800A4E18, act_state_stagger = 0x800A53F4,
                   act_state_partner_hit = 0x800A8258, act_state_collapse = 0x800AAA2C;
constexpr uint32_t act_state_land = 0x800A5660, act_state_lying = 0x800A5ABC, act_state_roll_to_side = 0x800A93CC;
constexpr uint32_t act_state_stunned = 0x800A61EC, act_state_stumble = 0x800A6768, act_state_guard = 0x800A6AFC,
                   act_state_guard_hit = 0x800A6E90, act_state_single_motion = 0x800A8F88,
                   act_state_single_motion_counted = 0x800A906C, act_state_centre_start = 0x800AB0CC;
// What these states call of the action implementations.
constexpr uint32_t apron_snap = 0x800BA1D8, act_notify_holder = 0x800BB120;
} // namespace fn
namespace svc {
constexpr uint32_t wrestler_apply_colour_tables = 0x8000DCAC, sfx_play_for_wrestler = 0x8000F4CC;
} // namespace svc

// The end pose's resting motion (s16 per pose 0..28), the per-slot placement points, the word the
// lying state clears per slot, and the per-side tables of the placements and the roll.
constexpr uint32_t kPoseRestMotion = 0x800E9BB2, kRestPoses = 29;
constexpr uint32_t kPlacePoints = 0x800F2C28, kPlacePointBytes = 16, kPlacePointAngle = 0x0C;
constexpr uint32_t kNeutralSlotWords = 0x800F2C20;
constexpr uint32_t kSidePoints = 0x800E99C0, kSideCornerAngles = 0x800E99E0, kSideFacings = 0x800E99F0,
                   kSelfHitAngles = 0x800E9A00, kStruggleAngles = 0x800E9A10;
constexpr uint32_t kRollFacings = 0x800E9DEC, kRollSteps = 0x800E9DFC;
namespace wrestler_rec {
constexpr uint32_t control = 0x20, hit_word = 0x28, reaction = 0x2D, last_hit_move = 0x3A, last_hit_value = 0x3C,
                   turn_step = 0x33C, move_reversal = 0x387, move_escape = 0x388, move_value = 0x398,
                   move_word = 0x3A0;
} // namespace wrestler_rec
} // namespace match

namespace translated {
std::span<const GameFunc> match_down_state_funcs();
} // namespace translated

// ---- the glide to a planned spot, team play and the corner exchange, the ring levels, the fall
// out of the ring, the side roll and the walks to the corner and the ring edge ----
namespace match {
void func_800D75E0(uint8_t* rdram, RegisterContext* ctx);
void func_800D8748(uint8_t* rdram, RegisterContext* ctx);
void func_800DE840(uint8_t* rdram, RegisterContext* ctx);
void func_800DE9B8(uint8_t* rdram, RegisterContext* ctx);
void func_800DEC38(uint8_t* rdram, RegisterContext* ctx);
void func_800DED14(uint8_t* rdram, RegisterContext* ctx);
void func_800DED9C(uint8_t* rdram, RegisterContext* ctx);
void func_800DEE10(uint8_t* rdram, RegisterContext* ctx);
void func_800DEFD8(uint8_t* rdram, RegisterContext* ctx);
void func_800DF524(uint8_t* rdram, RegisterContext* ctx);
void func_800DF6B4(uint8_t* rdram, RegisterContext* ctx);
void func_800DF7D8(uint8_t* rdram, RegisterContext* ctx);
void func_800DFC5C(uint8_t* rdram, RegisterContext* ctx);
void func_800DFDA8(uint8_t* rdram, RegisterContext* ctx);
void func_800DFEC4(uint8_t* rdram, RegisterContext* ctx);
void func_800E01DC(uint8_t* rdram, RegisterContext* ctx);
void func_800E03E4(uint8_t* rdram, RegisterContext* ctx);
void func_800E0518(uint8_t* rdram, RegisterContext* ctx);
void func_800C06D0(uint8_t* rdram, RegisterContext* ctx);
void func_800C0D0C(uint8_t* rdram, RegisterContext* ctx);
void func_800C1100(uint8_t* rdram, RegisterContext* ctx);
void func_800C1568(uint8_t* rdram, RegisterContext* ctx);
void func_800C1638(uint8_t* rdram, RegisterContext* ctx);
void func_800C17CC(uint8_t* rdram, RegisterContext* ctx);
void func_800C1920(uint8_t* rdram, RegisterContext* ctx);
void func_800C1F54(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t team_partner_check = 0x800DE840, team_record_start_health = 0x800DED9C,
                   team_cpu_wants_exchange = 0x800DEE10, team_partner_action = 0x800DEFD8,
                   team_extra_in_ring_check = 0x800DF524, team_at_own_corner = 0x800DF6B4,
                   team_partner_corner = 0x800DF7D8, team_exchange_in_reach = 0x800DFC5C,
                   team_start_exchange = 0x800DFDA8, team_corner_reach_step = 0x800DFEC4,
                   team_exchange_in_step = 0x800E01DC, team_exchange_out_step = 0x800E03E4,
                   team_take_over = 0x800E0518;
constexpr uint32_t act_fall_out_of_ring = 0x800C06D0, act_ring_exit = 0x800C0D0C, act_ring_enter = 0x800C1100,
                   ring_edge_keep_in_area = 0x800C1568, act_walk_out_by_octant = 0x800C1638,
                   act_walk_to_side = 0x800C17CC, act_side_roll = 0x800C1920, act_walk_to_corner = 0x800C1F54;
} // namespace fn
} // namespace match

// ---- running, the running attacks, the neutral state's branches and the direction tests ----
namespace match {
void func_800B6080(uint8_t* rdram, RegisterContext* ctx);
void func_800B66DC(uint8_t* rdram, RegisterContext* ctx);
void func_800B68D4(uint8_t* rdram, RegisterContext* ctx);
void func_800B708C(uint8_t* rdram, RegisterContext* ctx);
void func_800B76DC(uint8_t* rdram, RegisterContext* ctx);
void func_800B7CB4(uint8_t* rdram, RegisterContext* ctx);
void func_800B7F3C(uint8_t* rdram, RegisterContext* ctx);
void func_800B8150(uint8_t* rdram, RegisterContext* ctx);
void func_800B81B8(uint8_t* rdram, RegisterContext* ctx);
void func_800B82D0(uint8_t* rdram, RegisterContext* ctx);
void func_800B8500(uint8_t* rdram, RegisterContext* ctx);
void func_800B8808(uint8_t* rdram, RegisterContext* ctx);
void func_800B8948(uint8_t* rdram, RegisterContext* ctx);
void func_800B8C58(uint8_t* rdram, RegisterContext* ctx);
void func_800B8CFC(uint8_t* rdram, RegisterContext* ctx);
void func_800B8EA0(uint8_t* rdram, RegisterContext* ctx);
void func_800B90A0(uint8_t* rdram, RegisterContext* ctx);
void func_800B9304(uint8_t* rdram, RegisterContext* ctx);
void func_800B938C(uint8_t* rdram, RegisterContext* ctx);
void func_800B96F8(uint8_t* rdram, RegisterContext* ctx);
void func_800B98B4(uint8_t* rdram, RegisterContext* ctx);
void func_800B9A7C(uint8_t* rdram, RegisterContext* ctx);
void func_800B9C74(uint8_t* rdram, RegisterContext* ctx);
void func_800BA044(uint8_t* rdram, RegisterContext* ctx);
void func_800BA0A4(uint8_t* rdram, RegisterContext* ctx);
void func_800BA1D8(uint8_t* rdram, RegisterContext* ctx);
void func_800C04B0(uint8_t* rdram, RegisterContext* ctx);
void func_800D6E40(uint8_t* rdram, RegisterContext* ctx);
void func_800D7308(uint8_t* rdram, RegisterContext* ctx);
void func_800D74F4(uint8_t* rdram, RegisterContext* ctx);
void func_800D9378(uint8_t* rdram, RegisterContext* ctx);
void func_800DB370(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t run_near_ropes_check = 0x800B66DC, move_run_bump = 0x800B708C, run_rope_line_check = 0x800B7CB4,
                   move_run_corner_attack_arm = 0x800B7F3C, move_run_edge_or_rope_snap = 0x800B8150,
                   move_run_edge_or_corner_snap = 0x800B81B8, apron_team_side_allowed = 0x800B8808,
                   act_neutral_try_cdown_lying = 0x800B8CFC, wrestler_corner_action_allowed = 0x800B9304,
                   act_apron_strike = 0x800B96F8, act_neutral_try_a_lying = 0x800B9A7C, corner_is_free = 0x800BA0A4,
                   wrestler_place_on_apron_line = 0x800BA1D8, input_side_facing_check = 0x800C04B0,
                   run_edge_occupied_dirs = 0x800D6E40, run_edge_check = 0x800D7308,
                   wrestler_touch_in_front = 0x800D74F4, action_noop = 0x800DB370;
} // namespace fn
} // namespace match

// ---- hit detection ----
namespace match {
void func_800C9750(uint8_t* rdram, RegisterContext* ctx);
void func_800C9988(uint8_t* rdram, RegisterContext* ctx);
void func_800CA440(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t wrestler_init_hit_radii = 0x800C9750, act_find_hit_victim = 0x800C9988,
                   act_list_hit_candidates = 0x800CA440;
} // namespace fn
// f32 [4][23]: the hit radius of body part k of slot s; and the overlay's f32 factor per part.
constexpr uint32_t kHitRadiusTable = 0x800F4080, kHitRadiusRowBytes = 92, kHitRadiusScale = 0x800EA528;
} // namespace match

namespace translated {
std::span<const GameFunc> match_hit_funcs();
} // namespace translated

// ---- the moment of contact ----
namespace match {
void func_800CA9D8(uint8_t* rdram, RegisterContext* ctx);
void func_800CBE58(uint8_t* rdram, RegisterContext* ctx);
void func_800CBF64(uint8_t* rdram, RegisterContext* ctx);
void func_800CC06C(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_mark_hit_behind = 0x800CBE58, act_mark_hit_front = 0x800CBF64;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_level_team_funcs();
std::span<const GameFunc> match_branch_funcs();
std::span<const GameFunc> match_hit_reaction_funcs();
} // namespace translated

// ---- the strike engine ----
namespace match {
void func_800CAB6C(uint8_t* rdram, RegisterContext* ctx);
void func_800CB73C(uint8_t* rdram, RegisterContext* ctx);
void func_800CC534(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t act_strike_land = 0x800CAB6C, act_try_counter = 0x800CB73C;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_strike_engine_funcs();
} // namespace translated

// ---- throws to the ropes and corners, the hazard throws, the carried run along a side, and the
// props' allocation, launch, stain, reach and search ----
namespace match {
void func_800D3C40(uint8_t* rdram, RegisterContext* ctx);
void func_800D4BF4(uint8_t* rdram, RegisterContext* ctx);
void func_800D542C(uint8_t* rdram, RegisterContext* ctx);
void func_800D6138(uint8_t* rdram, RegisterContext* ctx);
void func_800D61D0(uint8_t* rdram, RegisterContext* ctx);
void func_800D6AF8(uint8_t* rdram, RegisterContext* ctx);
void func_800D90E4(uint8_t* rdram, RegisterContext* ctx);
void func_800D9454(uint8_t* rdram, RegisterContext* ctx);
void func_800D9A4C(uint8_t* rdram, RegisterContext* ctx);
void func_800D9ACC(uint8_t* rdram, RegisterContext* ctx);
void func_800D9ED4(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t move_corner_sequence = 0x800D3C40, move_thrown_sequence = 0x800D4BF4,
                   throw_hazard_setup = 0x800D542C, throw_pair_place = 0x800D6138, move_run_glide = 0x800D61D0,
                   side_run_choose_dir = 0x800D6AF8;
constexpr uint32_t prop_reach_circle = 0x800D90E4, move_prop_search = 0x800D9ACC, prop_alloc = 0x800D9ED4;
} // namespace fn
namespace svc {
constexpr uint32_t wrestler_apply_colour_index = 0x8000DD7C;
} // namespace svc
} // namespace match

namespace translated {
std::span<const GameFunc> match_throw_funcs();
std::span<const GameFunc> match_carried_run_funcs();
std::span<const GameFunc> match_prop_move_funcs();
} // namespace translated

// ---- the ring-edge moves, the flight, the corner dive and the corner climb ----
namespace match {
void func_800BB120(uint8_t* rdram, RegisterContext* ctx);
void func_800BB334(uint8_t* rdram, RegisterContext* ctx);
void func_800BB848(uint8_t* rdram, RegisterContext* ctx);
void func_800BC204(uint8_t* rdram, RegisterContext* ctx);
void func_800BC444(uint8_t* rdram, RegisterContext* ctx);
void func_800BC4C8(uint8_t* rdram, RegisterContext* ctx);
void func_800BC7A8(uint8_t* rdram, RegisterContext* ctx);
void func_800BC9DC(uint8_t* rdram, RegisterContext* ctx);
void func_800BCE54(uint8_t* rdram, RegisterContext* ctx);
void func_800BDDBC(uint8_t* rdram, RegisterContext* ctx);
void func_800BE218(uint8_t* rdram, RegisterContext* ctx);
void func_800BE4A8(uint8_t* rdram, RegisterContext* ctx);
void func_800BE684(uint8_t* rdram, RegisterContext* ctx);
void func_800BE868(uint8_t* rdram, RegisterContext* ctx);
void func_800BEC04(uint8_t* rdram, RegisterContext* ctx);
void func_800BF11C(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t dive_catch_check = 0x800BB120, corner_dive_select = 0x800BB334, flight_plan = 0x800BB848,
                   flight_step = 0x800BC204, move_crash_end = 0x800BC444, move_hit_test = 0x800BC4C8,
                   hit_counter_check = 0x800BC7A8, hit_apply = 0x800BC9DC, move_corner_climb = 0x800BCE54,
                   edge_move_175 = 0x800BDDBC, edge_move_176 = 0x800BE218, edge_move_177 = 0x800BE4A8,
                   edge_move_180 = 0x800BE684, edge_move_178 = 0x800BE868, edge_move_172 = 0x800BEC04,
                   move_corner_dive = 0x800BF11C;
// What the perch attack calls of the action implementations II.
constexpr uint32_t move_pair_offset_points = 0x800D9454;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_edge_funcs();
} // namespace translated

// ---- grapples: the attempt and its contact, the placement walks, the hold on both sides, and
// the placement of the paired and double-team moves ----
namespace match {
void func_800C2590(uint8_t* rdram, RegisterContext* ctx);
void func_800C2E40(uint8_t* rdram, RegisterContext* ctx);
void func_800C33B0(uint8_t* rdram, RegisterContext* ctx);
void func_800C35BC(uint8_t* rdram, RegisterContext* ctx);
void func_800C3894(uint8_t* rdram, RegisterContext* ctx);
void func_800C3C7C(uint8_t* rdram, RegisterContext* ctx);
void func_800C3E44(uint8_t* rdram, RegisterContext* ctx);
void func_800C4210(uint8_t* rdram, RegisterContext* ctx);
void func_800C4314(uint8_t* rdram, RegisterContext* ctx);
void func_800C458C(uint8_t* rdram, RegisterContext* ctx);
void func_800C47EC(uint8_t* rdram, RegisterContext* ctx);
void func_800C48F0(uint8_t* rdram, RegisterContext* ctx);
void func_800C4D84(uint8_t* rdram, RegisterContext* ctx);
void func_800C4E38(uint8_t* rdram, RegisterContext* ctx);
void func_800C532C(uint8_t* rdram, RegisterContext* ctx);
void func_800C5958(uint8_t* rdram, RegisterContext* ctx);
void func_800C5C60(uint8_t* rdram, RegisterContext* ctx);
void func_800C6344(uint8_t* rdram, RegisterContext* ctx);
void func_800C6AA4(uint8_t* rdram, RegisterContext* ctx);
void func_800C74B8(uint8_t* rdram, RegisterContext* ctx);
void func_800C76E8(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t grapple_contact_resolve = 0x800C2590, grapple_start_pair = 0x800C2E40,
                   grapple_try_double_team = 0x800C33B0, double_team_start = 0x800C35BC;
constexpr uint32_t grapple_setup_attacker = 0x800C3894, grapple_walk_attacker = 0x800C3C7C,
                   grapple_setup_defender = 0x800C3E44, grapple_walk_defender = 0x800C4210;
constexpr uint32_t grapple_wait_followup = 0x800C4314, act_grapple_attacker = 0x800C5C60,
                   act_grapple_defender = 0x800C6344, grapple_choose_followup = 0x800C6AA4,
                   grapple_check_counter = 0x800C74B8, grapple_try_reversal = 0x800C76E8;
constexpr uint32_t grapple_attempt_find_target = 0x800C4E38, act_grapple_attempt = 0x800C532C,
                   grapple_attempt_choose_motion = 0x800C5958;
} // namespace fn

// Per-slot records of the attempt and the hold, and the overlay's tables they read.
constexpr uint32_t kGrappleChargeFrames = 0x800F2C00, kGrappleFollowupInput = 0x800F2C10; // s16, u16 per slot
constexpr uint32_t kGrappleTargetFacing = 0x800F4010, kGrappleDefenderFacing = 0x800F4020; // s32 per slot
constexpr uint32_t kGrappleWalkFrames = 0x800F4030, kGrappleDefenderWalkFrames = 0x800F4038; // s16 per slot
constexpr uint32_t kGrappleSideGap = 0x800EB670, kSideEdgeCoords = 0x800EB674;
constexpr uint32_t kFollowupMovesA = 0x800EA4F0, kFollowupMovesB = 0x800EA508;
} // namespace match

namespace translated {
std::span<const GameFunc> match_grapple_funcs();
} // namespace translated

// ---- the strike moves and the struck reaction ----
namespace match {
void func_800CC5EC(uint8_t* rdram, RegisterContext* ctx);
void func_800CC78C(uint8_t* rdram, RegisterContext* ctx);
void func_800CCA9C(uint8_t* rdram, RegisterContext* ctx);
void func_800CCF84(uint8_t* rdram, RegisterContext* ctx);
void func_800CD294(uint8_t* rdram, RegisterContext* ctx);
void func_800CD7CC(uint8_t* rdram, RegisterContext* ctx);
void func_800CDA5C(uint8_t* rdram, RegisterContext* ctx);
void func_800CDC44(uint8_t* rdram, RegisterContext* ctx);
void func_800CDF60(uint8_t* rdram, RegisterContext* ctx);
void func_800CE0FC(uint8_t* rdram, RegisterContext* ctx);
void func_800CE4FC(uint8_t* rdram, RegisterContext* ctx);
void func_800CE768(uint8_t* rdram, RegisterContext* ctx);
void func_800CEA64(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t move_strike_keep_in_area = 0x800CC5EC, move_strike_corner = 0x800CC78C,
                   move_strike_chain = 0x800CCA9C, move_strike_apron = 0x800CCF84, move_strike_charge = 0x800CD294,
                   move_strike_charged = 0x800CD7CC, move_strike_at_runner = 0x800CDA5C,
                   strike_memory_update = 0x800CDC44, move_strike_single = 0x800CDF60,
                   move_strike_ground = 0x800CE0FC, move_strike_prop = 0x800CE4FC,
                   move_strike_hold_break = 0x800CE768, move_struck_reaction = 0x800CEA64;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_strike_move_funcs();
std::span<const GameFunc> match_struck_reaction_funcs();
} // namespace translated

// ---- getting up, the charge into a corner or the ring side, the side approach pair, the strike
// combination, and the flank and surround attacks ----
namespace match {
void func_800BA340(uint8_t* rdram, RegisterContext* ctx);
void func_800BA614(uint8_t* rdram, RegisterContext* ctx);
void func_800BAE18(uint8_t* rdram, RegisterContext* ctx);
void func_800BB00C(uint8_t* rdram, RegisterContext* ctx);
void func_800C823C(uint8_t* rdram, RegisterContext* ctx);
void func_800C8B50(uint8_t* rdram, RegisterContext* ctx);
void func_800C9120(uint8_t* rdram, RegisterContext* ctx);
void func_800CF350(uint8_t* rdram, RegisterContext* ctx);
void func_800CF438(uint8_t* rdram, RegisterContext* ctx);
void func_800CFB04(uint8_t* rdram, RegisterContext* ctx);
void func_800D679C(uint8_t* rdram, RegisterContext* ctx);
void func_800DA020(uint8_t* rdram, RegisterContext* ctx);
void func_800DAB3C(uint8_t* rdram, RegisterContext* ctx);
void func_800DB2E4(uint8_t* rdram, RegisterContext* ctx);
void func_800DB380(uint8_t* rdram, RegisterContext* ctx);
void func_800DB63C(uint8_t* rdram, RegisterContext* ctx);
void func_800DB7FC(uint8_t* rdram, RegisterContext* ctx);
void func_800DB9F4(uint8_t* rdram, RegisterContext* ctx);
void func_800DBA74(uint8_t* rdram, RegisterContext* ctx);
void func_800DBB40(uint8_t* rdram, RegisterContext* ctx);
void func_800DC1F0(uint8_t* rdram, RegisterContext* ctx);
void func_800DC6AC(uint8_t* rdram, RegisterContext* ctx);
void func_800DCBC8(uint8_t* rdram, RegisterContext* ctx);

namespace fn {
constexpr uint32_t move_getup_plain = 0x800BA340, move_getup_hold_attack = 0x800BA614,
                   getup_motion_select = 0x800BAE18, getup_turn_start = 0x800BB00C;
constexpr uint32_t act_charge_attacker = 0x800C823C, act_charge_defender = 0x800C8B50, charge_pick_target = 0x800C9120;
constexpr uint32_t wrestler_approach_side = 0x800CF350, move_side_approach = 0x800CF438,
                   move_side_approach_follow = 0x800CFB04;
constexpr uint32_t strike_combo_attacker = 0x800DA020, strike_combo_defender = 0x800DAB3C,
                   strike_combo_read_input = 0x800DB2E4, strike_combo_next_move = 0x800DB380,
                   strike_combo_try_reversal = 0x800DB63C, strike_combo_try_counter = 0x800DB7FC,
                   strike_combo_reset_count = 0x800DB9F4, wrestler_action70_hud_value = 0x800DBA74;
constexpr uint32_t move_common_strike = 0x800D679C, move_flank_attacker = 0x800DBB40, move_flank_defender = 0x800DC1F0,
                   move_surround_attacker = 0x800DC6AC, move_surround_defender = 0x800DCBC8;
} // namespace fn
} // namespace match

namespace translated {
std::span<const GameFunc> match_getup_funcs();
std::span<const GameFunc> match_charge_funcs();
std::span<const GameFunc> match_side_approach_funcs();
std::span<const GameFunc> match_strike_combo_funcs();
std::span<const GameFunc> match_flank_funcs();
} // namespace translated
