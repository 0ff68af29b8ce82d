// Shared by the fuzz targets that run the front end's menus: the menus' routines registered, a
// heap whose blocks are each followed by guard bytes, an input's fresh start, and the checks of
// a frame (every element's list one the microcode can read, the guards intact).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_fuzz.hpp"
#include "tests/fe_menu_setup.hpp"
#include "zarn_test/dl_check.hpp"

namespace frontend_fuzz {

constexpr uint32_t kHeap = 0x80300000; // menu buffers, each followed by guard bytes
constexpr uint32_t kRecPool = 0x80200000;

namespace detail {
inline game_fuzz::GuardedHeap g_heap{kHeap, 0x100};
} // namespace detail

// The blocks' guards are set after the menus' set-up (menu_init, guard_blocks), not as a block is handed out.
inline void heap_alloc(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, detail::g_heap.take(gpr_u32(ctx, reg::a0)));
}

// The menus' routines, and what the element kinds' parts and the screen header reach of the
// main segment; the text library answers no image (register over it for more).
inline void register_menus() {
    fe_setup::register_main();
    fe_setup::register_menus(heap_alloc);
    zarn::register_function_at(game::text_image_get, fe_setup::answers_zero);
    zarn::register_function_at(game::text_image_free, fe_setup::nothing);
    zarn::register_function_at(game::gfx_load_tlut16, game::gfx_load_tlut16.func);
    zarn::register_function_at(game::math_mtx_mul, game::math_mtx_mul.func);
    zarn::register_function_at(game::db_entry_of, game::db_entry_of.func);
    zarn::register_function_at(game::db_entry_name_of, game::db_entry_name_of.func);
}

// An input's start: the heap empty again, the render records' pool placed, and the bytes below
// 0x80000400 (which no menu routine may write) guards.
inline void start(uint8_t* rdram) {
    detail::g_heap.reset();
    rdram_write_u32(rdram, game::data::render_rec_pool_ptr, kRecPool);
    game_fuzz::fill(rdram, 0x80000000u, 0x80000400u, game_fuzz::kGuard);
}

// Guard bytes after each block the heap has handed out.
inline void guard_blocks(uint8_t* rdram) { detail::g_heap.guard_all(rdram); }

// menu_phase_init at the menus' frame step, then the guards after its blocks.
inline void menu_init(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, frontend::data::fe_frame_step, uint32_t(frontend::kStep));
    rdram_write_u32(rdram, frontend::data::fe_half_step, uint32_t(frontend::kHalf));
    game_fuzz::run(rdram, ctx, frontend::menu_phase_init);
    guard_blocks(rdram);
}

// The guards after the heap's blocks and below 0x80000400 intact.
inline void check_guards(const uint8_t* rdram) {
    detail::g_heap.check(rdram);
    if (!game_fuzz::holds(rdram, 0x80000000u, 0x80000400u, game_fuzz::kGuard)) std::abort();
}

// Every element drawn this frame has its list in this frame's half of the display-list buffer,
// and the list is one the microcode can read.
inline void check_element_lists(const uint8_t* rdram) {
    using namespace frontend;
    const uint32_t buffer = rdram_read_u32(rdram, frontend::data::menu_dl_buffer),
                   half = rdram_read_u32(rdram, frontend::data::menu_dl_half);
    zarn_test::DlCheckLimits limits;
    limits.end = buffer + kDlHalfBytes * (half + 1);
    const uint32_t pool = rdram_read_u32(rdram, frontend::data::menu_element_pool),
                   count = rdram_read_u16(rdram, frontend::data::menu_element_count);
    if (count > kPoolCapacity) std::abort();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t node = pool + element_rec::kBytes * i + element_rec::node;
        const uint32_t rec = rdram_read_u32(rdram, node + game::scene_node::first_rec);
        // Not drawn, or past the main segment's 512 render records (the last one is shared then).
        if (rec == 0 || (rdram_read_u32(rdram, rec) & 0x80) != 0 ||
            rdram_read_u32(rdram, rec + game::render_rec::owner) != node)
            continue;
        const uint32_t dl = rdram_read_u32(rdram, node + game::scene_node::display_list);
        if (dl < limits.end - kDlHalfBytes || dl >= limits.end) std::abort();
        const std::vector<std::string> faults = zarn_test::check_display_list(rdram, dl, limits);
        if (!faults.empty()) {
            std::fprintf(stderr, "element %u (code %04X): %s\n", i,
                         rdram_read_u16(rdram, pool + element_rec::kBytes * i + element_rec::code), faults[0].c_str());
            std::abort();
        }
    }
}

} // namespace frontend_fuzz
