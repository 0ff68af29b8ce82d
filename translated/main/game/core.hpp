// The game core of the main segment: boot and its threads, the task scheduler, the ROM copy and
// overlay loading, the heap, the asset archive, scene nodes and the render list, the graphics
// thread and the frame display lists. Routines by game address, each with its
// descriptive name beside it, the fixed words they share and the records they read by offset.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

// ---- boot, idle and main threads ----
void func_80000450(uint8_t* rdram, RegisterContext* ctx);
void func_800004AC(uint8_t* rdram, RegisterContext* ctx);
void func_80011760(uint8_t* rdram, RegisterContext* ctx);
void func_800117C4(uint8_t* rdram, RegisterContext* ctx);

// ---- task scheduler ----
void func_800005C0(uint8_t* rdram, RegisterContext* ctx);
void func_800005F0(uint8_t* rdram, RegisterContext* ctx);
void func_80000618(uint8_t* rdram, RegisterContext* ctx);
void func_80000644(uint8_t* rdram, RegisterContext* ctx);
void func_80000AB0(uint8_t* rdram, RegisterContext* ctx);
void func_80000BDC(uint8_t* rdram, RegisterContext* ctx);
void func_80000C2C(uint8_t* rdram, RegisterContext* ctx);
void func_80000CB4(uint8_t* rdram, RegisterContext* ctx);
void func_80000CBC(uint8_t* rdram, RegisterContext* ctx);
void func_80000E20(uint8_t* rdram, RegisterContext* ctx);
void func_80000EFC(uint8_t* rdram, RegisterContext* ctx);
void func_80000FF0(uint8_t* rdram, RegisterContext* ctx);
void func_80001078(uint8_t* rdram, RegisterContext* ctx);
void func_800010C8(uint8_t* rdram, RegisterContext* ctx);
void func_8000116C(uint8_t* rdram, RegisterContext* ctx);
void func_800011CC(uint8_t* rdram, RegisterContext* ctx);
void func_80001290(uint8_t* rdram, RegisterContext* ctx);
void func_800012CC(uint8_t* rdram, RegisterContext* ctx);

// ---- ROM copy and overlays ----
void func_80000650(uint8_t* rdram, RegisterContext* ctx);
void func_8000075C(uint8_t* rdram, RegisterContext* ctx);
void func_800007C8(uint8_t* rdram, RegisterContext* ctx);
void func_80000A04(uint8_t* rdram, RegisterContext* ctx);

// ---- heap ----
void func_800007F4(uint8_t* rdram, RegisterContext* ctx);
void func_80000904(uint8_t* rdram, RegisterContext* ctx);

// ---- asset archive ----
void func_80004D30(uint8_t* rdram, RegisterContext* ctx);
void func_80004E44(uint8_t* rdram, RegisterContext* ctx);
void func_80004F24(uint8_t* rdram, RegisterContext* ctx);
void func_80004FD4(uint8_t* rdram, RegisterContext* ctx);

// ---- scene nodes and render list ----
void func_8000209C(uint8_t* rdram, RegisterContext* ctx);
void func_800016FC(uint8_t* rdram, RegisterContext* ctx);
void func_80001728(uint8_t* rdram, RegisterContext* ctx);
void func_80001734(uint8_t* rdram, RegisterContext* ctx);
void func_800017B0(uint8_t* rdram, RegisterContext* ctx);
void func_80001810(uint8_t* rdram, RegisterContext* ctx);
void func_800018F0(uint8_t* rdram, RegisterContext* ctx);
void func_80001868(uint8_t* rdram, RegisterContext* ctx);
void func_800018BC(uint8_t* rdram, RegisterContext* ctx);
void func_80001CA0(uint8_t* rdram, RegisterContext* ctx);
void func_80001950(uint8_t* rdram, RegisterContext* ctx);
void func_80001CE0(uint8_t* rdram, RegisterContext* ctx);
void func_80001D38(uint8_t* rdram, RegisterContext* ctx);
void func_8000230C(uint8_t* rdram, RegisterContext* ctx);
void func_80002384(uint8_t* rdram, RegisterContext* ctx);
void func_80002184(uint8_t* rdram, RegisterContext* ctx);
void func_80011748(uint8_t* rdram, RegisterContext* ctx);

// ---- graphics thread and frame display lists ----
void func_800014B0(uint8_t* rdram, RegisterContext* ctx);
void func_80003444(uint8_t* rdram, RegisterContext* ctx);
void func_8000345C(uint8_t* rdram, RegisterContext* ctx);
void func_800034A4(uint8_t* rdram, RegisterContext* ctx);
void func_800034EC(uint8_t* rdram, RegisterContext* ctx);
void func_8000350C(uint8_t* rdram, RegisterContext* ctx);
void func_800037E4(uint8_t* rdram, RegisterContext* ctx);
void func_8000285C(uint8_t* rdram, RegisterContext* ctx);
void func_80002678(uint8_t* rdram, RegisterContext* ctx);
void func_800025E4(uint8_t* rdram, RegisterContext* ctx);
void func_80003358(uint8_t* rdram, RegisterContext* ctx);
void func_80002C50(uint8_t* rdram, RegisterContext* ctx);
void func_800029BC(uint8_t* rdram, RegisterContext* ctx);
void func_80002F64(uint8_t* rdram, RegisterContext* ctx);

// ---- controllers and rumble ----
void func_80005400(uint8_t* rdram, RegisterContext* ctx);
void func_8000559C(uint8_t* rdram, RegisterContext* ctx);
void func_800059B0(uint8_t* rdram, RegisterContext* ctx);
void func_800059C0(uint8_t* rdram, RegisterContext* ctx);
void func_800059FC(uint8_t* rdram, RegisterContext* ctx);
void func_80005A24(uint8_t* rdram, RegisterContext* ctx);
void func_80005B20(uint8_t* rdram, RegisterContext* ctx);
void func_80005B54(uint8_t* rdram, RegisterContext* ctx);
void func_80005B94(uint8_t* rdram, RegisterContext* ctx);
void func_80005C0C(uint8_t* rdram, RegisterContext* ctx);

// ---- wrestler appearance, colours, marks and floor shadows ----
void func_8000C5A4(uint8_t* rdram, RegisterContext* ctx);
void func_8000C694(uint8_t* rdram, RegisterContext* ctx);
void func_8000C714(uint8_t* rdram, RegisterContext* ctx);
void func_8000C7F4(uint8_t* rdram, RegisterContext* ctx);
void func_8000C890(uint8_t* rdram, RegisterContext* ctx);
void func_8000C968(uint8_t* rdram, RegisterContext* ctx);
void func_8000CAB8(uint8_t* rdram, RegisterContext* ctx);
void func_8000CC28(uint8_t* rdram, RegisterContext* ctx);
void func_8000CE4C(uint8_t* rdram, RegisterContext* ctx);
void func_8000D880(uint8_t* rdram, RegisterContext* ctx);
void func_8000DCAC(uint8_t* rdram, RegisterContext* ctx);
void func_8000DD7C(uint8_t* rdram, RegisterContext* ctx);
void func_8000DE58(uint8_t* rdram, RegisterContext* ctx);
void func_8000DF3C(uint8_t* rdram, RegisterContext* ctx);
void func_8000E20C(uint8_t* rdram, RegisterContext* ctx);
void func_8000E274(uint8_t* rdram, RegisterContext* ctx);
void func_8000E3A4(uint8_t* rdram, RegisterContext* ctx);
void func_8000E3F0(uint8_t* rdram, RegisterContext* ctx);
void func_8000E5A0(uint8_t* rdram, RegisterContext* ctx);
void func_8000E798(uint8_t* rdram, RegisterContext* ctx);
void func_8000E8C4(uint8_t* rdram, RegisterContext* ctx);
void func_8000E924(uint8_t* rdram, RegisterContext* ctx);

// ---- rumble requests ----
void func_8000FAD0(uint8_t* rdram, RegisterContext* ctx);
void func_8000FB64(uint8_t* rdram, RegisterContext* ctx);
void func_8000FBCC(uint8_t* rdram, RegisterContext* ctx);
void func_8000FCD8(uint8_t* rdram, RegisterContext* ctx);

// ---- models and display-list conversion ----
void func_80005C20(uint8_t* rdram, RegisterContext* ctx);
void func_80005D84(uint8_t* rdram, RegisterContext* ctx);
void func_80005E90(uint8_t* rdram, RegisterContext* ctx);
void func_80005FB4(uint8_t* rdram, RegisterContext* ctx);
void func_80005FEC(uint8_t* rdram, RegisterContext* ctx);
void func_80007CB0(uint8_t* rdram, RegisterContext* ctx);
void func_80008CC0(uint8_t* rdram, RegisterContext* ctx);

// ---- textures and palettes ----
void func_800061A0(uint8_t* rdram, RegisterContext* ctx);
void func_80006D64(uint8_t* rdram, RegisterContext* ctx);
void func_80006EEC(uint8_t* rdram, RegisterContext* ctx);
void func_80007300(uint8_t* rdram, RegisterContext* ctx);
void func_80006F30(uint8_t* rdram, RegisterContext* ctx);
void func_80007918(uint8_t* rdram, RegisterContext* ctx);
void func_80006F74(uint8_t* rdram, RegisterContext* ctx);
void func_80008DC0(uint8_t* rdram, RegisterContext* ctx);
void func_800094D0(uint8_t* rdram, RegisterContext* ctx);
void func_800095C4(uint8_t* rdram, RegisterContext* ctx);

// ---- model instances and drawing ----
void func_80006014(uint8_t* rdram, RegisterContext* ctx);
void func_800060CC(uint8_t* rdram, RegisterContext* ctx);
void func_80006110(uint8_t* rdram, RegisterContext* ctx);
void func_80006168(uint8_t* rdram, RegisterContext* ctx);
void func_80006F94(uint8_t* rdram, RegisterContext* ctx);
void func_80006FDC(uint8_t* rdram, RegisterContext* ctx);
void func_8000712C(uint8_t* rdram, RegisterContext* ctx);
void func_80007134(uint8_t* rdram, RegisterContext* ctx);
void func_8000720C(uint8_t* rdram, RegisterContext* ctx);
void func_80008C6C(uint8_t* rdram, RegisterContext* ctx);
void func_80009130(uint8_t* rdram, RegisterContext* ctx);
void func_8000932C(uint8_t* rdram, RegisterContext* ctx);
void func_80009390(uint8_t* rdram, RegisterContext* ctx);
void func_800093EC(uint8_t* rdram, RegisterContext* ctx);
void func_80009484(uint8_t* rdram, RegisterContext* ctx);

// ---- math routines ----
void func_800051D0(uint8_t* rdram, RegisterContext* ctx);
void func_80005358(uint8_t* rdram, RegisterContext* ctx);
void func_800072E0(uint8_t* rdram, RegisterContext* ctx);
void func_80009714(uint8_t* rdram, RegisterContext* ctx);
void func_800097E0(uint8_t* rdram, RegisterContext* ctx);
void func_80009944(uint8_t* rdram, RegisterContext* ctx);
void func_80009964(uint8_t* rdram, RegisterContext* ctx);
void func_800099FC(uint8_t* rdram, RegisterContext* ctx);
void func_80009B70(uint8_t* rdram, RegisterContext* ctx);
void func_80009C34(uint8_t* rdram, RegisterContext* ctx);
void func_80009CD8(uint8_t* rdram, RegisterContext* ctx);
void func_80009D50(uint8_t* rdram, RegisterContext* ctx);
void func_80009D68(uint8_t* rdram, RegisterContext* ctx);
void func_80009E0C(uint8_t* rdram, RegisterContext* ctx);
void func_80009E34(uint8_t* rdram, RegisterContext* ctx);

// ---- images and screen drawing ----
void func_80007D7C(uint8_t* rdram, RegisterContext* ctx);
void func_8000846C(uint8_t* rdram, RegisterContext* ctx);
void func_80008504(uint8_t* rdram, RegisterContext* ctx);
void func_80008898(uint8_t* rdram, RegisterContext* ctx);
void func_80008A98(uint8_t* rdram, RegisterContext* ctx);
void func_80008D6C(uint8_t* rdram, RegisterContext* ctx);

namespace game {

inline constexpr TranslatedFunc boot_main = func_80000450;
inline constexpr TranslatedFunc idle_thread = func_800004AC;
inline constexpr TranslatedFunc main_thread_create = func_80011760;
inline constexpr TranslatedFunc main_thread = func_800117C4;

inline constexpr TranslatedFunc game_sched_add_client = func_800005C0;
inline constexpr TranslatedFunc game_sched_remove_client = func_800005F0;
inline constexpr TranslatedFunc sched_submit_task = func_80000618;
inline constexpr TranslatedFunc sched_frame_count = func_80000644;
inline constexpr TranslatedFunc sched_create = func_80000AB0;
inline constexpr TranslatedFunc sched_add_client = func_80000BDC;
inline constexpr TranslatedFunc sched_remove_client = func_80000C2C;
inline constexpr TranslatedFunc sched_get_cmd_queue = func_80000CB4;
inline constexpr TranslatedFunc sched_main = func_80000CBC;
inline constexpr TranslatedFunc sched_on_retrace = func_80000E20;
inline constexpr TranslatedFunc sched_on_rsp_done = func_80000EFC;
inline constexpr TranslatedFunc sched_on_rdp_done = func_80000FF0;
inline constexpr TranslatedFunc sched_task_ready = func_80001078;
inline constexpr TranslatedFunc sched_task_complete = func_800010C8;
inline constexpr TranslatedFunc sched_append_task = func_8000116C;
inline constexpr TranslatedFunc sched_exec = func_800011CC;
inline constexpr TranslatedFunc sched_yield = func_80001290;
inline constexpr TranslatedFunc sched_schedule = func_800012CC;

inline constexpr TranslatedFunc rom_copy = func_80000650;
inline constexpr TranslatedFunc overlay_load = func_8000075C;
inline constexpr TranslatedFunc overlay_run = func_800007C8;
inline constexpr TranslatedFunc sram_handle_init = func_80000A04;

inline constexpr TranslatedFunc heap_alloc = func_800007F4;
inline constexpr TranslatedFunc heap_free = func_80000904;

inline constexpr TranslatedFunc asset_table_init = func_80004D30;
inline constexpr TranslatedFunc asset_info = func_80004E44;
inline constexpr TranslatedFunc asset_load = func_80004F24;
inline constexpr TranslatedFunc lzss_decode = func_80004FD4;

inline constexpr TranslatedFunc math_mtx_mul = func_8000209C;
inline constexpr TranslatedFunc cam_matrix_set = func_800016FC;
inline constexpr TranslatedFunc frame_set_persp_norm = func_80001728;
inline constexpr TranslatedFunc node_init = func_80001734;
inline constexpr TranslatedFunc render_list_add = func_800017B0;
inline constexpr TranslatedFunc render_item_attach = func_80001810;
inline constexpr TranslatedFunc render_rec_alloc = func_800018F0;
inline constexpr TranslatedFunc render_rec_append = func_80001868;
inline constexpr TranslatedFunc render_rec_prepend = func_800018BC;
inline constexpr TranslatedFunc render_recs_centre = func_80001CA0;
inline constexpr TranslatedFunc render_rec_centroid = func_80001950;
inline constexpr TranslatedFunc node_light_vertices = func_80001CE0;
inline constexpr TranslatedFunc node_light_tree = func_80001D38;
inline constexpr TranslatedFunc node_update_world = func_8000230C;
inline constexpr TranslatedFunc render_list_sort = func_80002384;
inline constexpr TranslatedFunc cam_screen_x_less = func_80002184;
inline constexpr TranslatedFunc fx_corner_value = func_80011748;

inline constexpr TranslatedFunc game_init = func_800014B0;
inline constexpr TranslatedFunc gfx_request_init = func_80003444;
inline constexpr TranslatedFunc gfx_frame_request = func_8000345C;
inline constexpr TranslatedFunc gfx_wait_idle = func_800034A4;
inline constexpr TranslatedFunc gfx_finish = func_800034EC;
inline constexpr TranslatedFunc gfx_thread = func_8000350C;
inline constexpr TranslatedFunc gfx_stub = func_800037E4;
inline constexpr TranslatedFunc frame_collect = func_8000285C;
inline constexpr TranslatedFunc draw_list_collect = func_80002678;
inline constexpr TranslatedFunc render_rec_in_view = func_800025E4;
inline constexpr TranslatedFunc gfx_build_run = func_80003358;
inline constexpr TranslatedFunc dl_frame_header = func_80002C50;
inline constexpr TranslatedFunc dl_emit_run = func_800029BC;
inline constexpr TranslatedFunc gfx_build_task = func_80002F64;

inline constexpr TranslatedFunc controller_init = func_80005400;
inline constexpr TranslatedFunc controller_read = func_8000559C;
inline constexpr TranslatedFunc controller_set_port_mask = func_800059B0;
inline constexpr TranslatedFunc controller_lock_si = func_800059C0;
inline constexpr TranslatedFunc controller_unlock_si = func_800059FC;
inline constexpr TranslatedFunc rumble_probe_port = func_80005A24;
inline constexpr TranslatedFunc rumble_start_port = func_80005B20;
inline constexpr TranslatedFunc rumble_stop_port = func_80005B54;
inline constexpr TranslatedFunc rumble_reset_all = func_80005B94;
inline constexpr TranslatedFunc controller_stub = func_80005C0C;

inline constexpr TranslatedFunc rumble_requests_init = func_8000FAD0;
inline constexpr TranslatedFunc rumble_requests_stop_all = func_8000FB64;
inline constexpr TranslatedFunc rumble_requests_update = func_8000FBCC;
inline constexpr TranslatedFunc rumble_request = func_8000FCD8;

inline constexpr TranslatedFunc model_build_triangle_list = func_80005C20;
inline constexpr TranslatedFunc model_convert_vertices = func_80005D84;
inline constexpr TranslatedFunc model_load_asset = func_80005E90;
inline constexpr TranslatedFunc model_clear = func_80005FB4;
inline constexpr TranslatedFunc model_load = func_80005FEC;
inline constexpr TranslatedFunc model_build_material_list = func_80007CB0;
inline constexpr TranslatedFunc model_free_buffers = func_80008CC0;

inline constexpr TranslatedFunc gfx_palette_to_grey = func_800061A0;
inline constexpr TranslatedFunc texture_load_assets = func_80006D64;
inline constexpr TranslatedFunc texture_load = func_80006EEC;
inline constexpr TranslatedFunc texture_build_list = func_80007300;
inline constexpr TranslatedFunc texture_load_part = func_80006F30;
inline constexpr TranslatedFunc texture_build_list_translucent = func_80007918;
inline constexpr TranslatedFunc model_mirror_texture = func_80006F74;
inline constexpr TranslatedFunc texture_mirror_x = func_80008DC0;
inline constexpr TranslatedFunc gfx_palette_alpha_ramp = func_800094D0;
inline constexpr TranslatedFunc gfx_palette_shade_ramp = func_800095C4;

inline constexpr TranslatedFunc node_attach_model = func_80006014;
inline constexpr TranslatedFunc node_init_empty = func_800060CC;
inline constexpr TranslatedFunc node_create_from_asset = func_80006110;
inline constexpr TranslatedFunc node_set_position_xz = func_80006168;
inline constexpr TranslatedFunc render_item_set_range = func_80006F94;
inline constexpr TranslatedFunc node_attach_model_skinned = func_80006FDC;
inline constexpr TranslatedFunc node_set_display_list = func_8000712C;
inline constexpr TranslatedFunc node_release_model = func_80007134;
inline constexpr TranslatedFunc cam_setup_view = func_8000720C;
inline constexpr TranslatedFunc node_free_buffers = func_80008C6C;
inline constexpr TranslatedFunc model_group_load = func_80009130;
inline constexpr TranslatedFunc model_group_free = func_8000932C;
inline constexpr TranslatedFunc node_attach_model_group = func_80009390;
inline constexpr TranslatedFunc node_attach_model_part = func_800093EC;
inline constexpr TranslatedFunc gfx_vtx_set = func_80009484;

inline constexpr TranslatedFunc math_atan = func_800051D0;
inline constexpr TranslatedFunc math_atan2 = func_80005358;
inline constexpr TranslatedFunc math_vec3_set = func_800072E0;
inline constexpr TranslatedFunc math_gu_discard = func_80009714;
inline constexpr TranslatedFunc math_mtx_rotate_xyz = func_800097E0;
inline constexpr TranslatedFunc math_mtx_set_translation = func_80009944;
inline constexpr TranslatedFunc math_mtx_rotate_y = func_80009964;
inline constexpr TranslatedFunc math_mtx_face_xz = func_800099FC;
inline constexpr TranslatedFunc math_mtx_perspective_inverse = func_80009B70;
inline constexpr TranslatedFunc math_mtx_xform_column = func_80009C34;
inline constexpr TranslatedFunc math_mtx_xform_xz = func_80009CD8;
inline constexpr TranslatedFunc math_nop = func_80009D50;
inline constexpr TranslatedFunc math_wrap_angle = func_80009D68;
inline constexpr TranslatedFunc math_angle_diff = func_80009E0C;
inline constexpr TranslatedFunc node_vertex_bounds = func_80009E34;

inline constexpr TranslatedFunc gfx_draw_image = func_80007D7C;
inline constexpr TranslatedFunc image_load_assets = func_8000846C;
inline constexpr TranslatedFunc image_node_update = func_80008504;
inline constexpr TranslatedFunc image16_node_update = func_80008898;
inline constexpr TranslatedFunc fade_rect_update = func_80008A98;
inline constexpr TranslatedFunc image_free = func_80008D6C;

inline constexpr TranslatedFunc wrestler_variant_count = func_8000C5A4;
inline constexpr TranslatedFunc wrestler_option_count = func_8000C694;
inline constexpr TranslatedFunc wrestler_available_mask = func_8000C714;
inline constexpr TranslatedFunc wrestler_preset_get = func_8000C7F4;
inline constexpr TranslatedFunc wrestler_choice_nibble = func_8000C890;
inline constexpr TranslatedFunc wrestler_alt_image_flag = func_8000C968;
inline constexpr TranslatedFunc wrestler_set_colours = func_8000CAB8;
inline constexpr TranslatedFunc wrestler_recolour_part = func_8000CC28;
inline constexpr TranslatedFunc wrestler_set_look = func_8000CE4C;
inline constexpr TranslatedFunc texture_paint_mask = func_8000D880;
inline constexpr TranslatedFunc wrestler_apply_colour_tables = func_8000DCAC;
inline constexpr TranslatedFunc wrestler_paint_marks = func_8000DD7C;
inline constexpr TranslatedFunc wrestler_release_parts = func_8000DE58;
inline constexpr TranslatedFunc wrestler_init = func_8000DF3C;
inline constexpr TranslatedFunc wrestler_update = func_8000E20C;
inline constexpr TranslatedFunc wrestler_term = func_8000E274;
inline constexpr TranslatedFunc math_near_zero_2d = func_8000E3A4;
inline constexpr TranslatedFunc wrestler_rebuild = func_8000E3F0;
inline constexpr TranslatedFunc wrestler_set_part_bytes = func_8000E5A0;
inline constexpr TranslatedFunc wrestler_shadow_init = func_8000E798;
inline constexpr TranslatedFunc wrestler_shadow_release = func_8000E8C4;
inline constexpr TranslatedFunc wrestler_shadow_place = func_8000E924;

// The runtime's OS entries, reached through the registry.
namespace os {
constexpr uint32_t osInitialize = 0x80011960;
constexpr uint32_t osCreateThread = 0x80011BF0;
constexpr uint32_t osStartThread = 0x80011D40;
constexpr uint32_t osCreatePiManager = 0x80011E90;
constexpr uint32_t osCartRomInit = 0x80012020;
constexpr uint32_t osCreateMesgQueue = 0x80012170;
constexpr uint32_t osSetThreadPri = 0x800121A0;
constexpr uint32_t osSendMesg = 0x800122B0;
constexpr uint32_t osInvalDCache = 0x80012400;
constexpr uint32_t osEPiStartDma = 0x800124B0;
constexpr uint32_t osRecvMesg = 0x80012590;
constexpr uint32_t osInvalICache = 0x800126D0;
constexpr uint32_t osDisableInt = 0x800127F0;
constexpr uint32_t osRestoreInt = 0x80012810;
constexpr uint32_t osCreateViManager = 0x80012830;
constexpr uint32_t osViSetMode = 0x80012B90;
constexpr uint32_t osViBlack = 0x80012C00;
constexpr uint32_t osSetEventMesg = 0x80012C70;
constexpr uint32_t osViSetEvent = 0x80012CE0;
constexpr uint32_t osSetIntMask = 0x80012D50;
constexpr uint32_t osSpTaskYielded = 0x80012DF0;
constexpr uint32_t osViGetCurrentFramebuffer = 0x80012E70;
constexpr uint32_t osViGetNextFramebuffer = 0x80012EB0;
constexpr uint32_t osViSwapBuffer = 0x80012EF0;
constexpr uint32_t osWritebackDCacheAll = 0x80012F40;
constexpr uint32_t osSpTaskLoad = 0x8001308C;
constexpr uint32_t osSpTaskStartGo = 0x8001321C;
constexpr uint32_t osDpSetNextBuffer = 0x80013260;
constexpr uint32_t osSpTaskYield = 0x80013310;

constexpr int32_t kNoBlock = 0;
constexpr int32_t kBlock = 1;
} // namespace os

// Runtime and SDK entries the graphics set-up reaches through the registry.
constexpr uint32_t kOsViSetSpecialFeature = 0x80013640;
constexpr uint32_t kOsWritebackDCache = 0x80014310;
constexpr uint32_t kOsViSetYScale = 0x80014390;

// Routines called by address so that stand-ins (and the tests' fakes) answer.
constexpr uint32_t kGameInit = 0x800014B0;
constexpr uint32_t kGfxFinish = 0x800034EC;
constexpr uint32_t kAudioInit = 0x80003800;
constexpr uint32_t kControllerInit = 0x80005400;
constexpr uint32_t kSfxRingsInit = 0x8000EF74;

// ---- fixed words and records ----
constexpr uint32_t kBssStart = 0x8004A060;
constexpr uint32_t kBssEnd = 0x80072CB8;
constexpr uint32_t kTvTypeWord = 0x80000300;

constexpr uint32_t kIdleThread = 0x8004A060;
constexpr uint32_t kIdleStackTop = 0x8004E210;
constexpr uint32_t kMainThread = 0x80069480;
constexpr uint32_t kMainStackTop = 0x8006D630;
constexpr uint32_t kMainStartSwitch = 0x8002DE30;
constexpr uint32_t kOverlayDescFirst = 0x8003EEC0;
constexpr uint32_t kOverlayDescSecond = 0x8003EEE4;
constexpr uint32_t kOverlayVram = 0x80088000;

constexpr uint32_t kPiCmdQueue = 0x8004E290;
constexpr uint32_t kPiCmdBuffer = 0x8004E210;
constexpr uint32_t kCartHandleWord = 0x8004E2C8;
constexpr uint32_t kDmaReplyQueue = 0x8004E2B0;
constexpr uint32_t kDmaReplyBuffer = 0x8004E2A8;
constexpr uint32_t kDmaRequest = 0x8004E2D0;
constexpr uint32_t kSramHandle = 0x8004E2E8;
constexpr uint32_t kPiHandleListHead = 0x8003EF4C;
constexpr uint32_t kSchedCmdQueueWord = 0x8004E5E8;

constexpr uint32_t kSched = 0x8004E360;
constexpr uint32_t kSchedStackTop = 0x800505F0;
constexpr int32_t kSchedPriority = 108;
constexpr uint32_t kViModeTable = 0x8003EF90;
constexpr uint32_t kViModeSize = 80;
constexpr uint32_t kFirstSwapFlag = 0x8002DE4C;

constexpr uint32_t kHeapRover = 0x8002DE34;
constexpr uint32_t kHeapLiveCount = 0x800505F0;
constexpr uint32_t kHeapStart = 0x801EC000;
constexpr uint32_t kHeapBytes = 0x214000;
constexpr uint32_t kHeapUnits = kHeapBytes / 16;
constexpr uint32_t kHeapTag = 0xCAFE4ABE;

constexpr uint32_t kAssetTableWord = 0x800590D0;
constexpr uint32_t kAssetSizesWord = 0x800590D4;

// overlay_desc: nine words.
namespace overlay_desc {
constexpr uint32_t rom_start = 0x00, rom_end = 0x04, ram = 0x08, text_start = 0x0C, text_end = 0x10,
                   data_start = 0x14, data_end = 0x18, bss_start = 0x1C, bss_end = 0x20;
constexpr unsigned kWords = 9;
} // namespace overlay_desc

// os_io_mesg as rom_copy fills it.
namespace io_mesg {
constexpr uint32_t priority = 0x02, reply_queue = 0x04, dram_addr = 0x08, dev_addr = 0x0C, size = 0x10;
}

// os_pi_handle fields the SRAM handle sets.
namespace pi_handle {
constexpr uint32_t next = 0x00, type = 0x04, latency = 0x05, page_size = 0x06, release = 0x07, pulse = 0x08,
                   domain = 0x09, base = 0x0C, transfer_info = 0x14;
constexpr uint32_t kTransferInfoBytes = 96;
} // namespace pi_handle

// sched_rec.
namespace sched_rec {
constexpr uint32_t retrace_msg = 0x000, prenmi_msg = 0x020, int_queue = 0x040, int_buffer = 0x058,
                   cmd_queue = 0x078, cmd_buffer = 0x090, thread = 0x0B0, clients = 0x260, audio_head = 0x264,
                   gfx_head = 0x268, audio_tail = 0x26C, gfx_tail = 0x270, rsp_task = 0x274, rdp_task = 0x278,
                   retrace_count = 0x27C, audio_pending = 0x280;
} // namespace sched_rec

namespace sc_client {
constexpr uint32_t next = 0x00, queue = 0x04;
}

// sc_task: the producer's wrapper around an OSTask.
namespace sc_task {
constexpr uint32_t next = 0x00, state = 0x04, flags = 0x08, framebuffer = 0x0C, task = 0x10, task_type = 0x10,
                   output_buff = 0x38, output_size_ptr = 0x3C, reply_queue = 0x50, reply_msg = 0x54;
} // namespace sc_task

// State and flag bits of sc_task.
constexpr uint32_t kNeedsRdp = 0x01, kNeedsRsp = 0x02, kYieldRequested = 0x10, kYielded = 0x20;
constexpr uint32_t kTypeMask = 0x07, kParallelFirst = 0x10, kLastOfFrame = 0x20, kSwapWhenDone = 0x40;
constexpr uint32_t kTaskGfx = 1, kTaskAudio = 2;
constexpr uint32_t kMsgRetrace = 666, kMsgRspDone = 667, kMsgRdpDone = 668, kMsgPreNmi = 669;
constexpr uint32_t kFreeRsp = 0x2, kFreeRdp = 0x1;

// asset_info_rec.
namespace asset_rec {
constexpr uint32_t start = 0x00, end = 0x04, size = 0x08, packed_len = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace asset_rec

// Scene nodes and the render list.
constexpr uint32_t kRecPoolWord = 0x800528C8;
constexpr uint32_t kRecPoolCount = 0x800530D0;
constexpr uint32_t kRecPoolCapacity = 512;
constexpr uint32_t kRenderList = 0x800528D0;
constexpr uint32_t kRenderListCount = 0x800530D2;
constexpr uint32_t kRenderListCapacity = 512;
constexpr uint32_t kLightPos = 0x800544E0;
constexpr uint32_t kLightGain = 0x800544EC;
constexpr uint32_t kLightBase = 0x800544ED;
constexpr uint32_t kCameraMatrix = 0x800544F0;
constexpr uint32_t kRingEdgeWords = 0x80069470;

namespace scene_node {
constexpr uint32_t parent = 0x00, child = 0x04, sibling = 0x08, vertices = 0x0C, display_list = 0x10,
                   first_rec = 0x14, kind = 0x18, no_view_update = 0x19, lit = 0x1A, centre_count = 0x1B,
                   local = 0x1C, world = 0x5C, view = 0x9C;
constexpr uint32_t kBytes = 220;
} // namespace scene_node

namespace render_rec {
constexpr uint32_t ucode = 0x00, owner = 0x04, next = 0x08, centre = 0x0C, view_centre = 0x18, bias = 0x24,
                   key = 0x28, vertex_count = 0x2C, vertex_index = 0x2E, vertices = 0x30, display_list = 0x34,
                   fixed_mtx = 0x38;
constexpr uint32_t kBytes = 184;
} // namespace render_rec

// frame_request: the overlay's record of one frame.
namespace frame_req {
constexpr uint32_t framebuffer = 0x00, next_framebuffer = 0x04, persp_norm = 0x08, clear = 0x0A;
constexpr uint32_t kBytes = 12;
} // namespace frame_req

// model_rec: one loaded model and its texture.
namespace model_rec {
constexpr uint32_t loaded = 0x00, tri_count = 0x01, vtx_count = 0x02, first_slot = 0x03, lead_count = 0x04,
                   middle_count = 0x05, lit = 0x06, tex_width = 0x08, tex_height = 0x0A, vertices = 0x0C,
                   material = 0x10, triangles = 0x14, texture = 0x18, palette = 0x1C, lead_rec = 0x20,
                   middle_rec = 0x24;
constexpr uint32_t kBytes = 40;
constexpr uint32_t kMaterialBytes = 512;
} // namespace model_rec

// Game data the model, texture and image routines read.
constexpr uint32_t kGreyModeWord = 0x8002DF50;
constexpr uint32_t kDegToRad = 0x8002DF60;
constexpr uint32_t kPerspMatrix = 0x80059320;
constexpr uint32_t kViewMatrix = 0x80059360;
constexpr uint32_t kFadeBias = 0x800402B0;

// Wrestler slots: per-slot words, the body and look records, the shadow set, and the colour and
// mark data of the main segment.
constexpr uint32_t kWrestlerSetColours = 0x8000CAB8;
constexpr uint32_t kWrestlerBuildBody = 0x8000D034, kWrestlerPartTexturesLoad = 0x8000D4DC;
constexpr uint32_t kMotionPoseBindParts = 0x8000A7A0, kMotionSlotSetScale = 0x8000A8CC;
constexpr uint32_t kSfxSlotRingInit = 0x8000F3D4, kSfxSlotRingRelease = 0x8000F45C;
constexpr uint32_t kWrestlerFirstCall = 0x8003EE8C;
constexpr uint32_t kSlotAltImages = 0x80062E00; // image_rec, 8 bytes apart
constexpr uint32_t kSlotParts = 23;
constexpr uint32_t kSlotIds = 0x80068C80, kSlotVariants = 0x80068CA0, kSlotOptions = 0x80068CA8;
constexpr uint32_t kSlotAltImageFlags = 0x80068CB0;
constexpr uint32_t kSlotColourChoices = 0x80068C88; // 3 x s16 per slot, 6 bytes apart
constexpr uint32_t kSlotBodyTypes = 0x80068CB4;
constexpr uint32_t kSlotTagLists = 0x80068CB8; // 23 words per slot, 92 bytes apart
constexpr uint32_t kMarkColours = 0x80068E28;
constexpr uint32_t kSlotBodyNodes = 0x8005D090; // 23 scene nodes per slot, 5060 bytes apart
constexpr uint32_t kSlotLookRecs = 0x80061FA0;  // 23 model records per slot, 920 bytes apart
constexpr uint32_t kShadowModels = 0x80062E20;  // 20 model records per slot, 920 bytes apart
constexpr uint32_t kShadowNodes = 0x80063C80;   // 20 scene nodes per slot, 5060 bytes apart
constexpr uint32_t kSlotNodeStride = 5060, kSlotModelStride = 920;
constexpr uint32_t kPoseRecs = 0x800595F0;
constexpr uint32_t kPoseStride = 2852, kBoneStride = 124;
constexpr uint32_t kGroupMasks = 0x8002E000;
constexpr uint32_t kGroupShifts = 0x8002E008;
constexpr uint32_t kShadowModes = 0x8002E00C;
constexpr uint32_t kShadowMinimums = 0x8002E020;
constexpr uint32_t kShadowFactors = 0x8002E034;
constexpr uint32_t kMarkMaskPart5 = 0x8002E614, kMarkMaskPart4 = 0x8002E714, kMarkMaskPart3 = 0x8002E814,
                   kMarkMaskPart3Alt = 0x8002E914;
constexpr uint32_t kNearZeroHalfSize = 0x80040320;
constexpr uint32_t kShadowAngleFactor = 0x80040328;
constexpr uint32_t kMarksOffSetting = 0x80072C1F;
constexpr uint32_t kColourTableFile = 3020;
constexpr uint32_t kShadowModelFile = 897, kShadowTextureFile = 898, kShadowPaletteFile = 899;
constexpr uint16_t kRedMark = 0xF801;

// One display-list command at the cursor.
inline void emit(uint8_t* rdram, uint32_t& cursor, uint32_t w0, uint32_t w1) {
    rdram_write_u32(rdram, cursor, w0);
    rdram_write_u32(rdram, cursor + 4, w1);
    cursor += 8;
}
// A KSEG0 address as display lists carry it.
inline uint32_t phys(uint32_t a) { return a ^ 0x80000000u; }

// heap_alloc's block, or 0.
uint32_t heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes);
// Frees the block in the word at `word` when there is one and clears the word.
void heap_release_word(uint8_t* rdram, RegisterContext* ctx, uint32_t word);
// Loads archive file `index` into a new heap block of its size and returns it, or 0 (log line
// under `what`) when the heap has no room. The block is cleared first, so a file the archive
// refuses reads as zeros.
struct LoadedAsset {
    uint32_t block = 0;
    uint32_t size = 0;
};
LoadedAsset asset_load_new(uint8_t* rdram, RegisterContext* ctx, uint32_t index, const char* what);
// The material and texture lists' shared commands: the cull test of a model of fewer than 9
// vertices, and the branch to the triangle list (or the end without one).
void emit_cull_test(uint8_t* rdram, uint32_t& cursor, uint32_t model);
void emit_triangles_or_end(uint8_t* rdram, uint32_t& cursor, uint32_t model);

// A stack frame of the routine's own on the RDRAM stack, released when it goes out of scope: room
// for the stack words of calls with more than four arguments and for local records whose
// addresses are passed on.
class StackFrame {
public:
    StackFrame(RegisterContext* ctx, uint32_t bytes) : ctx_(ctx), entry_sp_(gpr_u32(ctx, reg::sp)) {
        set_gpr_u32(ctx, reg::sp, entry_sp_ - bytes);
    }
    ~StackFrame() { set_gpr_u32(ctx_, reg::sp, entry_sp_); }
    StackFrame(const StackFrame&) = delete;
    StackFrame& operator=(const StackFrame&) = delete;
    // A local word or record at sp + offset.
    uint32_t at(uint32_t offset) const { return gpr_u32(ctx_, reg::sp) + offset; }

private:
    RegisterContext* ctx_;
    uint32_t entry_sp_;
};

inline uint32_t result(const RegisterContext* ctx) { return gpr_u32(ctx, reg::v0); }
inline int32_t result_s32(const RegisterContext* ctx) { return gpr_s32(ctx, reg::v0); }

} // namespace game
