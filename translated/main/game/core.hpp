// The game core of the main segment: boot and its threads, the task scheduler, the ROM copy and
// overlay loading, the heap, the asset archive, scene nodes and the render list, the graphics
// thread and the frame display lists. Routines by game address, each with its
// descriptive name beside it, the fixed words they share and the records they read by offset.
#pragma once

#include <cstdint>

#include "../../shared.hpp"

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
void func_8000C984(uint8_t* rdram, RegisterContext* ctx);
void func_8000CAB8(uint8_t* rdram, RegisterContext* ctx);
void func_8000CC28(uint8_t* rdram, RegisterContext* ctx);
void func_8000CE4C(uint8_t* rdram, RegisterContext* ctx);
void func_8000CF68(uint8_t* rdram, RegisterContext* ctx);
void func_8000D034(uint8_t* rdram, RegisterContext* ctx);
void func_8000D4DC(uint8_t* rdram, RegisterContext* ctx);
void func_8000D880(uint8_t* rdram, RegisterContext* ctx);
void func_8000DCAC(uint8_t* rdram, RegisterContext* ctx);
void func_8000DD7C(uint8_t* rdram, RegisterContext* ctx);
void func_8000DE58(uint8_t* rdram, RegisterContext* ctx);
void func_8000DF3C(uint8_t* rdram, RegisterContext* ctx);
void func_8000E20C(uint8_t* rdram, RegisterContext* ctx);
void func_8000E274(uint8_t* rdram, RegisterContext* ctx);
void func_8000E3A4(uint8_t* rdram, RegisterContext* ctx);
void func_8000E3F0(uint8_t* rdram, RegisterContext* ctx);
void func_8000E56C(uint8_t* rdram, RegisterContext* ctx);
void func_8000E5A0(uint8_t* rdram, RegisterContext* ctx);
void func_8000E798(uint8_t* rdram, RegisterContext* ctx);
void func_8000E8C4(uint8_t* rdram, RegisterContext* ctx);
void func_8000E924(uint8_t* rdram, RegisterContext* ctx);

// ---- rumble requests ----
void func_8000FAD0(uint8_t* rdram, RegisterContext* ctx);
void func_8000FB64(uint8_t* rdram, RegisterContext* ctx);
void func_8000FBCC(uint8_t* rdram, RegisterContext* ctx);
void func_8000FCD8(uint8_t* rdram, RegisterContext* ctx);

// ---- ring ropes ----
void func_8000FD90(uint8_t* rdram, RegisterContext* ctx);
void func_8000FEC0(uint8_t* rdram, RegisterContext* ctx);
void func_80010228(uint8_t* rdram, RegisterContext* ctx);
void func_800103C0(uint8_t* rdram, RegisterContext* ctx);
void func_80010504(uint8_t* rdram, RegisterContext* ctx);
void func_80010540(uint8_t* rdram, RegisterContext* ctx);
void func_800105F4(uint8_t* rdram, RegisterContext* ctx);
void func_80010870(uint8_t* rdram, RegisterContext* ctx);
void func_800108C4(uint8_t* rdram, RegisterContext* ctx);
void func_80010A30(uint8_t* rdram, RegisterContext* ctx);
void func_80011198(uint8_t* rdram, RegisterContext* ctx);
void func_800112FC(uint8_t* rdram, RegisterContext* ctx);
void func_800115D4(uint8_t* rdram, RegisterContext* ctx);
void func_8001161C(uint8_t* rdram, RegisterContext* ctx);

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

// ---- motion data and streaming, motion events, pose update ----
void func_8000A1D0(uint8_t* rdram, RegisterContext* ctx);
void func_8000A288(uint8_t* rdram, RegisterContext* ctx);
void func_8000A2AC(uint8_t* rdram, RegisterContext* ctx);
void func_8000A2F4(uint8_t* rdram, RegisterContext* ctx);
void func_8000A328(uint8_t* rdram, RegisterContext* ctx);
void func_8000A37C(uint8_t* rdram, RegisterContext* ctx);
void func_8000A3C4(uint8_t* rdram, RegisterContext* ctx);
void func_8000A3EC(uint8_t* rdram, RegisterContext* ctx);
void func_8000A52C(uint8_t* rdram, RegisterContext* ctx);
void func_8000A554(uint8_t* rdram, RegisterContext* ctx);
void func_8000A73C(uint8_t* rdram, RegisterContext* ctx);
void func_8000A7A0(uint8_t* rdram, RegisterContext* ctx);
void func_8000A8CC(uint8_t* rdram, RegisterContext* ctx);
void func_8000A928(uint8_t* rdram, RegisterContext* ctx);
void func_8000AF30(uint8_t* rdram, RegisterContext* ctx);
void func_8000B080(uint8_t* rdram, RegisterContext* ctx);
void func_8000B1C0(uint8_t* rdram, RegisterContext* ctx);
void func_8000B298(uint8_t* rdram, RegisterContext* ctx);
void func_8000B4C4(uint8_t* rdram, RegisterContext* ctx);
void func_8000B874(uint8_t* rdram, RegisterContext* ctx);
void func_8000B95C(uint8_t* rdram, RegisterContext* ctx);
void func_8000BC54(uint8_t* rdram, RegisterContext* ctx);
void func_8000BE74(uint8_t* rdram, RegisterContext* ctx);
void func_8000C43C(uint8_t* rdram, RegisterContext* ctx);
void func_8000C4B4(uint8_t* rdram, RegisterContext* ctx);
void func_8000C520(uint8_t* rdram, RegisterContext* ctx);
void func_8000C584(uint8_t* rdram, RegisterContext* ctx);
// ---- text strings and markup ----
void func_80027970(uint8_t* rdram, RegisterContext* ctx);
void func_800279D4(uint8_t* rdram, RegisterContext* ctx);
void func_80027A88(uint8_t* rdram, RegisterContext* ctx);
void func_80027A9C(uint8_t* rdram, RegisterContext* ctx);
void func_80027AC4(uint8_t* rdram, RegisterContext* ctx);
void func_80027AFC(uint8_t* rdram, RegisterContext* ctx);
void func_80027BAC(uint8_t* rdram, RegisterContext* ctx);
void func_80027C64(uint8_t* rdram, RegisterContext* ctx);
void func_80027CB8(uint8_t* rdram, RegisterContext* ctx);
void func_80027D78(uint8_t* rdram, RegisterContext* ctx);
void func_80027DE4(uint8_t* rdram, RegisterContext* ctx);
void func_80027DF4(uint8_t* rdram, RegisterContext* ctx);
void func_80027FE8(uint8_t* rdram, RegisterContext* ctx);

// ---- text images and their effects ----
void func_80027DFC(uint8_t* rdram, RegisterContext* ctx);
void func_80027E64(uint8_t* rdram, RegisterContext* ctx);
void func_80027E98(uint8_t* rdram, RegisterContext* ctx);
void func_80027F44(uint8_t* rdram, RegisterContext* ctx);
void func_80028054(uint8_t* rdram, RegisterContext* ctx);
void func_800280B0(uint8_t* rdram, RegisterContext* ctx);
void func_8002837C(uint8_t* rdram, RegisterContext* ctx);
void func_80028448(uint8_t* rdram, RegisterContext* ctx);
void func_800286F0(uint8_t* rdram, RegisterContext* ctx);
void func_80028704(uint8_t* rdram, RegisterContext* ctx);
void func_80028854(uint8_t* rdram, RegisterContext* ctx);
void func_80028B4C(uint8_t* rdram, RegisterContext* ctx);
void func_80028D3C(uint8_t* rdram, RegisterContext* ctx);
void func_80028DE4(uint8_t* rdram, RegisterContext* ctx);
void func_80028E54(uint8_t* rdram, RegisterContext* ctx);
void func_80028FCC(uint8_t* rdram, RegisterContext* ctx);
void func_800291A4(uint8_t* rdram, RegisterContext* ctx);
void func_800292D4(uint8_t* rdram, RegisterContext* ctx);
void func_800294D4(uint8_t* rdram, RegisterContext* ctx);
void func_800295B0(uint8_t* rdram, RegisterContext* ctx);
void func_800296F8(uint8_t* rdram, RegisterContext* ctx);
void func_80029848(uint8_t* rdram, RegisterContext* ctx);
void func_80029984(uint8_t* rdram, RegisterContext* ctx);
void func_800299E8(uint8_t* rdram, RegisterContext* ctx);
void func_80029A44(uint8_t* rdram, RegisterContext* ctx);
void func_80029AB0(uint8_t* rdram, RegisterContext* ctx);
void func_80029AF0(uint8_t* rdram, RegisterContext* ctx);
void func_80029B30(uint8_t* rdram, RegisterContext* ctx);
void func_80029BCC(uint8_t* rdram, RegisterContext* ctx);
void func_80029CFC(uint8_t* rdram, RegisterContext* ctx);

// ---- character record database ----
void func_80029D90(uint8_t* rdram, RegisterContext* ctx);
void func_80029DF8(uint8_t* rdram, RegisterContext* ctx);
void func_80029E5C(uint8_t* rdram, RegisterContext* ctx);
void func_80029EB4(uint8_t* rdram, RegisterContext* ctx);
void func_80029F34(uint8_t* rdram, RegisterContext* ctx);
void func_80029F90(uint8_t* rdram, RegisterContext* ctx);
void func_80029F9C(uint8_t* rdram, RegisterContext* ctx);
void func_80029FA8(uint8_t* rdram, RegisterContext* ctx);
void func_80029FD4(uint8_t* rdram, RegisterContext* ctx);
void func_8002A004(uint8_t* rdram, RegisterContext* ctx);
void func_8002A028(uint8_t* rdram, RegisterContext* ctx);
void func_8002A04C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A070(uint8_t* rdram, RegisterContext* ctx);
void func_8002A098(uint8_t* rdram, RegisterContext* ctx);
void func_8002A0C0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A0E8(uint8_t* rdram, RegisterContext* ctx);
void func_8002A15C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A1D4(uint8_t* rdram, RegisterContext* ctx);
void func_8002A1E0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A1F0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A200(uint8_t* rdram, RegisterContext* ctx);
void func_8002A224(uint8_t* rdram, RegisterContext* ctx);
void func_8002A24C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A33C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A388(uint8_t* rdram, RegisterContext* ctx);
void func_8002A3AC(uint8_t* rdram, RegisterContext* ctx);
void func_8002A3D0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A3F4(uint8_t* rdram, RegisterContext* ctx);
void func_8002A418(uint8_t* rdram, RegisterContext* ctx);
void func_8002A45C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A46C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A4B0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A500(uint8_t* rdram, RegisterContext* ctx);
void func_8002A52C(uint8_t* rdram, RegisterContext* ctx);
void func_8002A5F0(uint8_t* rdram, RegisterContext* ctx);
void func_8002A674(uint8_t* rdram, RegisterContext* ctx);
void func_8002A6A4(uint8_t* rdram, RegisterContext* ctx);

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

inline constexpr TranslatedFunc motion_cache_header_words = func_8000A1D0;
inline constexpr TranslatedFunc motion_frame_count = func_8000A288;
inline constexpr TranslatedFunc motion_turn = func_8000A2AC;
inline constexpr TranslatedFunc motion_end_pose = func_8000A2F4;
inline constexpr TranslatedFunc motion_slot_kind = func_8000A328;
inline constexpr TranslatedFunc motion_headers_load = func_8000A37C;
inline constexpr TranslatedFunc motion_headers_free = func_8000A3C4;
inline constexpr TranslatedFunc motion_start = func_8000A3EC;
inline constexpr TranslatedFunc motion_event_list = func_8000A52C;
inline constexpr TranslatedFunc motion_init = func_8000A554;
inline constexpr TranslatedFunc motion_term = func_8000A73C;
inline constexpr TranslatedFunc motion_pose_bind_parts = func_8000A7A0;
inline constexpr TranslatedFunc motion_slot_set_scale = func_8000A8CC;
inline constexpr TranslatedFunc motion_update = func_8000A928;
inline constexpr TranslatedFunc motion_slot_set_frame = func_8000AF30;
inline constexpr TranslatedFunc motion_stream_start = func_8000B080;
inline constexpr TranslatedFunc motion_stream_fetch = func_8000B1C0;
inline constexpr TranslatedFunc motion_build_matrices = func_8000B298;
inline constexpr TranslatedFunc motion_blend_in = func_8000B4C4;
inline constexpr TranslatedFunc motion_apply_keyframe = func_8000B874;
inline constexpr TranslatedFunc motion_interpolate = func_8000B95C;
inline constexpr TranslatedFunc motion_decode_part = func_8000BC54;
inline constexpr TranslatedFunc motion_events = func_8000BE74;
inline constexpr TranslatedFunc motion_effect_stop = func_8000C43C;
inline constexpr TranslatedFunc motion_effects_stop_all = func_8000C4B4;
inline constexpr TranslatedFunc wrestler_scale = func_8000C520;
inline constexpr TranslatedFunc slot_wrestler_id = func_8000C584;
inline constexpr TranslatedFunc text_char_index = func_80027970;
inline constexpr TranslatedFunc text_to_wide = func_800279D4;
inline constexpr TranslatedFunc text_hex_digit_address = func_80027A88;
inline constexpr TranslatedFunc text_strcpy = func_80027A9C;
inline constexpr TranslatedFunc text_strcat = func_80027AC4;
inline constexpr TranslatedFunc text_copy_markup_inner = func_80027AFC;
inline constexpr TranslatedFunc text_copy_markup_outer = func_80027BAC;
inline constexpr TranslatedFunc text_append_hash_count = func_80027C64;
inline constexpr TranslatedFunc text_cache_find_slot = func_80027CB8;
inline constexpr TranslatedFunc text_cache_get = func_80027D78;
inline constexpr TranslatedFunc text_cache_release = func_80027DE4;
inline constexpr TranslatedFunc text_nop = func_80027DF4;
inline constexpr TranslatedFunc text_digit_value = func_80027FE8;

inline constexpr TranslatedFunc text_wide_char_index = func_80027DFC;
inline constexpr TranslatedFunc text_wide_char_address = func_80027E64;
inline constexpr TranslatedFunc text_glyph_address = func_80027E98;
inline constexpr TranslatedFunc text_glyph_width = func_80027F44;
inline constexpr TranslatedFunc text_image_hash = func_80028054;
inline constexpr TranslatedFunc text_measure = func_800280B0;
inline constexpr TranslatedFunc text_colour_nibble = func_8002837C;
inline constexpr TranslatedFunc text_draw_glyph = func_80028448;
inline constexpr TranslatedFunc text_font_cell_address = func_800286F0;
inline constexpr TranslatedFunc text_draw_cell = func_80028704;
inline constexpr TranslatedFunc text_render = func_80028854;
inline constexpr TranslatedFunc text_neighbour_count = func_80028B4C;
inline constexpr TranslatedFunc text_number_suffix = func_80028D3C;
inline constexpr TranslatedFunc text_number_magnitude = func_80028DE4;
inline constexpr TranslatedFunc text_format_int = func_80028E54;
inline constexpr TranslatedFunc text_width_of_prefix = func_80028FCC;
inline constexpr TranslatedFunc text_fx_corner_fill = func_800291A4;
inline constexpr TranslatedFunc text_fx_slant = func_800292D4;
inline constexpr TranslatedFunc text_fx_bold = func_800294D4;
inline constexpr TranslatedFunc text_fx_outline = func_800295B0;
inline constexpr TranslatedFunc text_image_lookup = func_800296F8;
inline constexpr TranslatedFunc text_image_get = func_80029848;
inline constexpr TranslatedFunc text_image_free = func_80029984;
inline constexpr TranslatedFunc text_image_mark_free = func_800299E8;
inline constexpr TranslatedFunc text_image_sweep = func_80029A44;
inline constexpr TranslatedFunc text_image_release = func_80029AB0;
inline constexpr TranslatedFunc text_image_release_later = func_80029AF0;
inline constexpr TranslatedFunc gfx_load_tlut16 = func_80029B30;
inline constexpr TranslatedFunc text_init = func_80029BCC;
inline constexpr TranslatedFunc text_term = func_80029CFC;

inline constexpr TranslatedFunc db_find = func_80029D90;
inline constexpr TranslatedFunc db_find_extra = func_80029DF8;
inline constexpr TranslatedFunc db_record_of_id = func_80029E5C;
inline constexpr TranslatedFunc db_record_of_number = func_80029EB4;
inline constexpr TranslatedFunc db_record_at = func_80029F34;
inline constexpr TranslatedFunc db_const_zero = func_80029F90;
inline constexpr TranslatedFunc db_const_one = func_80029F9C;
inline constexpr TranslatedFunc db_entry_of = func_80029FA8;
inline constexpr TranslatedFunc db_entry_name_of = func_80029FD4;
inline constexpr TranslatedFunc db_picture_of = func_8002A004;
inline constexpr TranslatedFunc db_word10_of = func_8002A028;
inline constexpr TranslatedFunc db_word14_of = func_8002A04C;
inline constexpr TranslatedFunc db_flags_low_of = func_8002A070;
inline constexpr TranslatedFunc db_flag4_of = func_8002A098;
inline constexpr TranslatedFunc db_flag8_of = func_8002A0C0;
inline constexpr TranslatedFunc db_resolve_index = func_8002A0E8;
inline constexpr TranslatedFunc db_resolve = func_8002A15C;
inline constexpr TranslatedFunc db_variant_count = func_8002A1D4;
inline constexpr TranslatedFunc db_const_zero_2 = func_8002A1E0;
inline constexpr TranslatedFunc db_const_one_2 = func_8002A1F0;
inline constexpr TranslatedFunc db_picture_at = func_8002A200;
inline constexpr TranslatedFunc db_flags_low_at = func_8002A224;
inline constexpr TranslatedFunc db_slot_map = func_8002A24C;
inline constexpr TranslatedFunc db_partner_id = func_8002A33C;
inline constexpr TranslatedFunc db_id_of_number = func_8002A388;
inline constexpr TranslatedFunc db_number_of = func_8002A3AC;
inline constexpr TranslatedFunc db_id_at = func_8002A3D0;
inline constexpr TranslatedFunc db_number_at = func_8002A3F4;
inline constexpr TranslatedFunc db_list_position = func_8002A418;
inline constexpr TranslatedFunc db_current_name = func_8002A45C;
inline constexpr TranslatedFunc db_entries_init = func_8002A46C;
inline constexpr TranslatedFunc db_entry_address = func_8002A4B0;
inline constexpr TranslatedFunc db_entry_of_alt = func_8002A500;
inline constexpr TranslatedFunc db_entry_build = func_8002A52C;
inline constexpr TranslatedFunc db_entries_build = func_8002A5F0;
inline constexpr TranslatedFunc db_entry_store = func_8002A674;
inline constexpr TranslatedFunc db_entry_copy_names = func_8002A6A4;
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
inline constexpr TranslatedFunc rope_vertices_init = func_8000FD90;
inline constexpr TranslatedFunc rope_vertices_update = func_8000FEC0;
inline constexpr TranslatedFunc rope_dl_build = func_80010228;
inline constexpr TranslatedFunc rope_side_build = func_800103C0;
inline constexpr TranslatedFunc rope_side_free = func_80010504;
inline constexpr TranslatedFunc rope_set_motion = func_80010540;
inline constexpr TranslatedFunc rope_contacts_update = func_800105F4;
inline constexpr TranslatedFunc rope_contact_set = func_80010870;
inline constexpr TranslatedFunc rope_contact_apply = func_800108C4;
inline constexpr TranslatedFunc fx_init = func_80011198;
inline constexpr TranslatedFunc fx_update = func_800112FC;
inline constexpr TranslatedFunc fx_term = func_800115D4;
inline constexpr TranslatedFunc fx_project_corners = func_8001161C;
inline constexpr TranslatedFunc wrestler_grey_palette = func_8000C984;
inline constexpr TranslatedFunc wrestler_load_part_texture = func_8000CF68;
inline constexpr TranslatedFunc wrestler_build_body = func_8000D034;
inline constexpr TranslatedFunc wrestler_part_textures_load = func_8000D4DC;
inline constexpr TranslatedFunc wrestler_load_texture_set = func_8000E56C;

// Routines called by address so that stand-ins (and the tests' fakes) answer.
constexpr uint32_t kGameInit = 0x800014B0;
constexpr uint32_t kGfxFinish = 0x800034EC;
constexpr uint32_t kAudioInit = 0x80003800;
constexpr uint32_t kControllerInit = 0x80005400;
constexpr uint32_t kSfxRingsInit = 0x8000EF74;
// Sound and rope routines the motion events call.
constexpr uint32_t kSfxPlayForWrestler = 0x8000F4CC;
constexpr uint32_t kWrestlerVoiceId = 0x8000F870;
constexpr uint32_t kRopeContactSet = 0x80010870;
constexpr uint32_t kRopeMove = 0x80010A30;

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
// A slot's look record, option record and texture-set record, from its id, variant and option.
uint32_t wrestler_look_record(const uint8_t* rdram, uint32_t slot);
uint32_t wrestler_option_record(const uint8_t* rdram, uint32_t slot);
uint32_t wrestler_texture_set_record(const uint8_t* rdram, uint32_t slot);

// One display-list command at the cursor.
inline void emit(uint8_t* rdram, uint32_t& cursor, uint32_t w0, uint32_t w1) {
    rdram_write_u32(rdram, cursor, w0);
    rdram_write_u32(rdram, cursor + 4, w1);
    cursor += 8;
}
// A KSEG0 address as display lists carry it.
inline uint32_t phys(uint32_t a) { return a ^ 0x80000000u; }
// The palette load of a colour-index picture: 16 or 256 RGBA 16-bit colours into the upper half
// of texture memory (tile 7 at texel 256), with the syncs around the load.
inline void emit_palette_load(uint8_t* rdram, uint32_t& cursor, uint32_t palette, bool colours256) {
    emit(rdram, cursor, 0xFD100000, phys(palette));
    emit(rdram, cursor, 0xE8000000, 0);
    emit(rdram, cursor, 0xF5000100, 0x07000000);
    emit(rdram, cursor, 0xE6000000, 0);
    emit(rdram, cursor, 0xF0000000, colours256 ? 0x073FC000 : 0x0703C000);
    emit(rdram, cursor, 0xE7000000, 0);
}

// The text library's cache of composed strings: 24 slots of a string buffer and two keys.
constexpr uint32_t kTextCacheWord = 0x80072CA8;
namespace text_slot {
constexpr uint32_t key1 = 0xF8, key2 = 0xFC;
constexpr uint32_t kBytes = 256, kSlots = 24, kStringBytes = 248;
} // namespace text_slot

// text_image record (buf_obj): one drawn text image of the text library's table.
namespace text_image {
constexpr uint32_t text = 0x00, buffer = 0x04, size = 0x08, padded_width = 0x0C, height = 0x0E, width = 0x10,
                   flags = 0x12, length = 0x14, hash = 0x16;
constexpr uint32_t kBytes = 24;
} // namespace text_image
constexpr uint32_t kTextImageTableWord = 0x80072CA0, kTextSmallFontWord = 0x80072CAC, kTextLargeFontWord = 0x80072CB0;
// The base-36 value of a '#' or '$' digit ('0'..'9', 'A'..'Z', 'a'..'z'), 0 for any other byte.
uint32_t text_digit(uint8_t c);

// Bytes of RDRAM from vram to the end of its accessible part (0 for an address outside it).
uint32_t rdram_room(uint32_t vram);
// Which part of a marked-up string a copy keeps: the shown text or its reading.
enum class MarkupPart { Shown, Reading };
// Copies that part of the string at src to dst, at most limit bytes (a two-byte character at the
// limit is cut); writes no zero. Returns the bytes written. The walk ends at the source's zero, at
// the end of RDRAM, or at a two-byte character whose second byte is the zero.
uint32_t text_copy_markup(uint8_t* rdram, uint32_t dst, uint32_t src, MarkupPart part, uint32_t limit = 0xFFFFFFFFu);

// Game data and words of the character record database.
constexpr uint32_t kDbGroups = 0x80048C9C;
constexpr uint32_t kDbGroupCount = 11;
constexpr uint32_t kDbSlots = 0x80048D4C;
constexpr uint32_t kDbSlotCount = 15;
constexpr uint32_t kDbIdList = 0x80048D70;
constexpr uint32_t kDbEntryTableWord = 0x80048D80;
constexpr uint32_t kDbDefaultRecord = 0x80048D88;
constexpr uint32_t kDbCurrentSeriesWord = 0x800711B8;
constexpr uint32_t kWrestlerPresetGet = 0x8000C7F4;
namespace db_group {
constexpr uint32_t records = 0x00, count = 0x04, series = 0x08;
constexpr uint32_t kBytes = 16;
} // namespace db_group
namespace db_rec {
constexpr uint32_t id = 0x02, number = 0x04, flags = 0x05, name = 0x08, picture = 0x0C, word10 = 0x10,
                   word14 = 0x14;
} // namespace db_rec
namespace db_entry {
constexpr uint32_t name = 0, reading = 33, option = 50, variant = 51, colours = 52;
constexpr uint32_t kNameBytes = 32, kReadingBytes = 16, kBytes = 56;
constexpr uint32_t kNumbers = 100, kPresets = 4, kTableBytes = kNumbers * kPresets * kBytes;
} // namespace db_entry

// The bytes a live heap block at `address` holds, or 0 when no live block starts there.
uint32_t heap_block_bytes(const uint8_t* rdram, uint32_t address);
// Whether a live heap block starts at `address` (one of 0 bytes included).
bool heap_is_block(const uint8_t* rdram, uint32_t address);
// heap_alloc's block, or 0.
uint32_t heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes);
// Frees the block in the word at `word` when there is one and clears the word.
void heap_release_word(uint8_t* rdram, RegisterContext* ctx, uint32_t word);
void release_unloaded_textures(uint8_t* rdram, RegisterContext* ctx, uint32_t rec);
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

// ---- motions and poses ----
constexpr uint32_t kMotionFirst = 0x1347; // archive file of table position 0
constexpr uint32_t kMotionCount = 4423;
constexpr uint32_t kMotionHeaderFile = 0x211;
constexpr uint32_t kMotionHeaderBytes = 32;
constexpr uint32_t kMotionWordsWord = 0x800595E8;  // header-word table
constexpr uint32_t kMotionHeadersWord = 0x800595EC; // header table
constexpr uint32_t kMotionCartHandle = 0x800593A0;
constexpr uint32_t kMotionBuffers = 0x800593A8;     // 4 x u32
constexpr uint32_t kMotionBufferBytes = 0x6880;
constexpr uint32_t kMotionSlots = 0x800593B8;
constexpr uint32_t kMotionSlotBytes = 140;
constexpr uint32_t kMotionSoundsOn = 0x8005D06C;
constexpr uint32_t kLastAbsolutePos = 0x8005D070;
constexpr uint32_t kMotionAngleStep = 0x80040300;
constexpr uint32_t kMotionTurnStep = 0x800402E0;
constexpr uint32_t kPartRecords = 19; // body parts 1..19 in every keyframe
constexpr uint32_t kKeyframeStride = 98; // the still-pose positioning's fixed step

namespace motion_slot {
constexpr uint32_t fresh = 0x00, reuse = 0x01, data = 0x02, read = 0x04, rom = 0x08, write = 0x0C,
                   remaining = 0x10, playing = 0x14, last_frame = 0x16, scale = 0x18, queue = 0x58,
                   request = 0x70, queue_buffer = 0x88;
} // namespace motion_slot

constexpr uint32_t kPoseRecs = 0x800595F0;
constexpr uint32_t kPoseBytes = 2852;
constexpr uint32_t kBoneParts = 23;
namespace bone_rec {
constexpr uint32_t rot = 0x00, pos = 0x0C, prev_rot = 0x18, prev_pos = 0x24, max = 0x30, min = 0x3C,
                   centre = 0x48, world_centre = 0x54, top = 0x60, world_top = 0x6C, facing = 0x78;
constexpr uint32_t kBytes = 124;
} // namespace bone_rec
constexpr uint32_t kSlotModels = 0x8005D090; // the slots' 23 scene nodes
constexpr uint32_t kSlotModelBytes = 5060;
constexpr uint32_t kWrestlerIds = 0x80068C80;
// Motion-effect (rope contact) entries of the slots.
constexpr uint32_t kEffectRope = 0x8005C280, kEffectSide = 0x8005C2A0;

inline uint32_t motion_slot_at(int32_t s) { return kMotionSlots + kMotionSlotBytes * uint32_t(s); }
inline uint32_t pose_at(int32_t s, uint32_t part) { return kPoseRecs + kPoseBytes * uint32_t(s) + bone_rec::kBytes * part; }
inline uint32_t slot_node(int32_t s, uint32_t k) { return kSlotModels + kSlotModelBytes * uint32_t(s) + scene_node::kBytes * k; }
inline uint32_t motion_buffer(const uint8_t* rdram, int32_t s) { return rdram_read_u32(rdram, kMotionBuffers + 4 * uint32_t(s)); }
// Word 0 of motion m's file (frame count, turn, end posture), 0 for an index that names no motion.
uint32_t motion_header_word(const uint8_t* rdram, int32_t m);
// The end of the motion data a slot's stream holds (fetched or still to come), never past its buffer.
uint32_t motion_data_end(const uint8_t* rdram, int32_t s);
// Bytes of the part record at p (4, 7 or 8).
uint32_t part_record_bytes(const uint8_t* rdram, uint32_t p);
// Decodes the part record at p into rot and pos (3 f32 each); returns the address after it.
uint32_t decode_part_record(uint8_t* rdram, uint32_t p, uint32_t rot, uint32_t pos);
// The bytes of a whole keyframe at p when all its records end by `end`, else 0.
uint32_t keyframe_bytes(const uint8_t* rdram, uint32_t p, uint32_t end);

} // namespace game
