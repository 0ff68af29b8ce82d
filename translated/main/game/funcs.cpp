// The game core's routines of the main segment, with their MIPS sizes.
#include "../../section_funcs.hpp"
#include "core.hpp"

namespace translated {
std::span<const GameFunc> main_core_funcs() {
    static const GameFunc funcs[] = {
        {func_80000450, 0x80000450, 0x5C},  // boot_main
        {func_800004AC, 0x800004AC, 0x114}, // idle_thread
        {func_800005C0, 0x800005C0, 0x30},  // game_sched_add_client
        {func_800005F0, 0x800005F0, 0x28},  // game_sched_remove_client
        {func_80000618, 0x80000618, 0x2C},  // sched_submit_task
        {func_80000644, 0x80000644, 0xC},   // sched_frame_count
        {func_80000650, 0x80000650, 0x10C}, // rom_copy
        {func_8000075C, 0x8000075C, 0x6C},  // overlay_load
        {func_800007C8, 0x800007C8, 0x2C},  // overlay_run
        {func_800007F4, 0x800007F4, 0x110}, // heap_alloc
        {func_80000904, 0x80000904, 0x100}, // heap_free
        {func_80000A04, 0x80000A04, 0xAC},  // sram_handle_init
        {func_80000AB0, 0x80000AB0, 0x12C}, // sched_create
        {func_80000BDC, 0x80000BDC, 0x50},  // sched_add_client
        {func_80000C2C, 0x80000C2C, 0x88},  // sched_remove_client
        {func_80000CB4, 0x80000CB4, 0x8},   // sched_get_cmd_queue
        {func_80000CBC, 0x80000CBC, 0x164}, // sched_main
        {func_80000E20, 0x80000E20, 0xDC},  // sched_on_retrace
        {func_80000EFC, 0x80000EFC, 0xF4},  // sched_on_rsp_done
        {func_80000FF0, 0x80000FF0, 0x88},  // sched_on_rdp_done
        {func_80001078, 0x80001078, 0x50},  // sched_task_ready
        {func_800010C8, 0x800010C8, 0xA4},  // sched_task_complete
        {func_8000116C, 0x8000116C, 0x60},  // sched_append_task
        {func_800011CC, 0x800011CC, 0xC4},  // sched_exec
        {func_80001290, 0x80001290, 0x3C},  // sched_yield
        {func_800012CC, 0x800012CC, 0x1E4}, // sched_schedule
        {func_800014B0, 0x800014B0, 0x24C}, // game_init
        {func_800016FC, 0x800016FC, 0x2C},  // cam_matrix_set
        {func_80001728, 0x80001728, 0xC},   // frame_set_persp_norm
        {func_80001734, 0x80001734, 0x7C},  // node_init
        {func_800017B0, 0x800017B0, 0x60},  // render_list_add
        {func_80001810, 0x80001810, 0x58},  // render_item_attach
        {func_80001868, 0x80001868, 0x54},  // render_rec_append
        {func_800018BC, 0x800018BC, 0x34},  // render_rec_prepend
        {func_800018F0, 0x800018F0, 0x60},  // render_rec_alloc
        {func_80001950, 0x80001950, 0x350}, // render_rec_centroid
        {func_80001CA0, 0x80001CA0, 0x40},  // render_recs_centre
        {func_80001CE0, 0x80001CE0, 0x58},  // node_light_vertices
        {func_80001D38, 0x80001D38, 0x364}, // node_light_tree
        {func_8000209C, 0x8000209C, 0xE8},  // math_mtx_mul
        {func_80002184, 0x80002184, 0x188}, // cam_screen_x_less
        {func_8000230C, 0x8000230C, 0x78},  // node_update_world
        {func_80002384, 0x80002384, 0x260}, // render_list_sort
        {func_800025E4, 0x800025E4, 0x94},  // render_rec_in_view
        {func_80002678, 0x80002678, 0x1E4}, // draw_list_collect
        {func_8000285C, 0x8000285C, 0x160}, // frame_collect
        {func_800029BC, 0x800029BC, 0x294}, // dl_emit_run
        {func_80002C50, 0x80002C50, 0x314}, // dl_frame_header
        {func_80002F64, 0x80002F64, 0x3F4}, // gfx_build_task
        {func_80003358, 0x80003358, 0xEC},  // gfx_build_run
        {func_80003444, 0x80003444, 0x18},  // gfx_request_init
        {func_8000345C, 0x8000345C, 0x48},  // gfx_frame_request
        {func_800034A4, 0x800034A4, 0x48},  // gfx_wait_idle
        {func_800034EC, 0x800034EC, 0x20},  // gfx_finish
        {func_8000350C, 0x8000350C, 0x2D8}, // gfx_thread
        {func_800037E4, 0x800037E4, 0x1C},  // gfx_stub
        {func_80004D30, 0x80004D30, 0x114}, // asset_table_init
        {func_80004E44, 0x80004E44, 0xE0},  // asset_info
        {func_80004F24, 0x80004F24, 0xB0},  // asset_load
        {func_80004FD4, 0x80004FD4, 0x1FC}, // lzss_decode
        {func_80011748, 0x80011748, 0x18},  // fx_corner_value
        {func_80011760, 0x80011760, 0x64},  // main_thread_create
        {func_800117C4, 0x800117C4, 0x19C}, // main_thread
    };
    return funcs;
}
} // namespace translated
