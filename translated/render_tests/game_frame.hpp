// The game's frame builder in a render test: the set-up table's viewport over a small picture,
// the render list sorted and collected into the frame's display list as the graphics thread
// builds it, and a wrapper list of ours that clears the picture, calls the game's list and syncs.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "../main/game/core.hpp"
#include "../section_funcs.hpp"
#include "frame_renderer.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace game_frame {

// Where a test keeps the frame's records, and the picture's size and background.
struct Layout {
    uint32_t task_buffer, setup, request, wrapper, colour;
    uint32_t width, height;
    uint16_t background; // RGBA 5-5-5-1
};

inline uint32_t phys(uint32_t vram) { return vram & 0x1FFFFFFF; }

// The game's routines where an overlay's code reaches them: the main segment's and the overlay's
// (loaded at overlay_base) registered at their game addresses, the runtime's OS entries aside;
// the addresses are appended to `registered` for the test to clear.
inline void register_game(std::span<FuncEntry> overlay, uint32_t overlay_base, std::vector<uint32_t>& registered) {
    for (const auto& [base, funcs] :
         {std::pair{translated::kMainVram, translated::main_section_funcs()}, std::pair{overlay_base, overlay}})
        for (const FuncEntry& e : funcs)
            if (e.func != nullptr && e.size != 0) {
                zarn::register_function_at(base + uint32_t(e.offset), e.func);
                registered.push_back(base + uint32_t(e.offset));
            }
}

// One task buffer, and the set-up table whose list sets a viewport over the whole picture (the
// cartridge's own table is for the 480-pixel framebuffer).
inline void plant_setup(zarn_test::RdramHarness& h, const Layout& l) {
    h.write_u32(game::data::task_buffers, l.task_buffer);
    h.write_u16(game::data::task_buffer_index, 0);
    h.write_u32(game::data::gfx_setup_table_ptr, l.setup);
    const uint32_t viewport = l.setup + 0x80;
    const int16_t vp[8] = {int16_t(l.width * 2), int16_t(l.height * 2), 0x1FF, 0,
                           int16_t(l.width * 2), int16_t(l.height * 2), 0x1FF, 0};
    for (uint32_t i = 0; i < 8; ++i) h.write_u16(viewport + 2 * i, uint16_t(vp[i]));
    h.write_words(l.setup + 0x10, std::vector<uint32_t>{0x03800010, phys(viewport), 0xB8000000, 0});
}

// The frame's display list (sort, collect, header and runs, an end) and the wrapper around it;
// returns the number of draws collected.
inline int32_t build(zarn_test::RdramHarness& h, const Layout& l) {
    h.call(game::render_list_sort, {1u});
    h.call(game::frame_collect, {0u});
    const uint32_t cursor_word = l.request + 0x100;
    h.call(game::dl_frame_header, {l.request, 0u});
    h.write_u32(cursor_word, h.v0());
    const int32_t draws = h.read_s16(game::data::draw_count);
    for (int32_t next = 0; next < draws;) {
        h.call(game::dl_emit_run, {cursor_word, 0u, uint32_t(next)});
        next = h.v0_s32();
    }
    h.write_words(h.read_u32(cursor_word), std::vector<uint32_t>{0xB8000000, 0});
    const uint32_t w = l.width, ht = l.height, fill = uint32_t(l.background) << 16 | l.background;
    h.write_words(l.wrapper, std::vector<uint32_t>{0xFF100000 | (w - 1),
                                                   phys(l.colour), // colour image, 16-bit RGBA
                                                   0xED000000,
                                                   (w * 4) << 12 | (ht * 4), // scissor
                                                   0xBA001402,
                                                   0x00300000,
                                                   0xB900031D,
                                                   0, // fill mode
                                                   0xF7000000,
                                                   fill,
                                                   0xF6000000 | ((w - 1) * 4) << 12 | (ht - 1) * 4,
                                                   0,
                                                   0xE7000000,
                                                   0,
                                                   0x06000000,
                                                   phys(l.task_buffer), // the game's list
                                                   0xE9000000,
                                                   0,
                                                   0xB8000000,
                                                   0});
    return draws;
}

// The request that renders the wrapper into the picture.
inline Prism::testing::RenderRequest request(zarn_test::RdramHarness& h, const Layout& l, uint32_t rdram_bytes) {
    Prism::testing::RenderRequest r;
    r.rdram = h.rdram();
    r.rdramSize = rdram_bytes;
    r.listAddress = phys(l.wrapper);
    r.colorAddress = phys(l.colour);
    r.width = l.width;
    r.height = l.height;
    r.ucode = Prism::GBIUCode::F3DEX;
    return r;
}

} // namespace game_frame
