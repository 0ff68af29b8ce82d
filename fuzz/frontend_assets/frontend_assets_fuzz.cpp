// The input as the front end's camera tracks and one archive image. First a transition table of
// up to four entries whose track sets and keys come from the input; the camera is set up, moves
// between the input's views are started and run for 60 frames. Then an image file: it goes
// through the image cache's load pass into a heap block and every sprite loader draws from it,
// with first rows and counts from the input. Nothing may be written outside the tracks' words,
// the cache and the display list (guards around them), and every list must end in its buffer
// with its addresses inside RDRAM.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "frontend/fe.hpp"
#include "main/game/core.hpp"
#include "main/sdk/sdk.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/dl_check.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kSets = 0x800D2A40, kKeys = 0x800D2B00; // within the overlay's data
constexpr uint32_t kCursor = 0x80500000, kList = 0x80500100, kListBytes = 0x1000;
constexpr uint32_t kImageId = 77;

std::vector<uint8_t> g_file;

void asset_info_fake(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size, uint32_t(g_file.size()));
}
void asset_load_fake(uint8_t* rdram, RegisterContext* ctx) {
    for (size_t i = 0; i < g_file.size(); ++i) rdram_write_u8(rdram, gpr_u32(ctx, reg::a2) + uint32_t(i), g_file[i]);
}
void nothing(uint8_t*, RegisterContext*) {}

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    zarn::register_function_at(game::heap_alloc, game::heap_alloc.func);
    zarn::register_function_at(game::heap_free, game::heap_free.func);
    zarn::register_function_at(game::asset_info, asset_info_fake);
    zarn::register_function_at(game::asset_load, asset_load_fake);
    zarn::register_function_at(sdk::gu_position_f, sdk::gu_position_f.func);
    zarn::register_function_at(menu_scroll_depth, nothing);
    zarn::register_function_at(game::sfx_play, nothing);
}

using Input = game_fuzz::InputReader;

void check_list(const uint8_t* rdram) {
    const uint32_t end = rdram_read_u32(rdram, kCursor);
    if (end < kList || end + 8 > kList + kListBytes) std::abort();
    uint32_t c = end;
    game::emit(const_cast<uint8_t*>(rdram), c, 0xB8000000u, 0);
    zarn_test::DlCheckLimits limits;
    limits.end = kList + kListBytes;
    if (!zarn_test::check_display_list(rdram, kList, limits).empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    Input in{data, size};
    rdram_write_u32(rdram, frontend::data::fe_frame_step, 3);

    // Tracks: up to four entries of nine tracks; counts up to 40 (past the table's 32), keys from
    // the input, one track set anywhere now and then.
    const uint32_t entries = in.u8() % 5;
    uint32_t key_at = kKeys;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint32_t set = kSets + 72 * e;
        const bool wild = in.u8() == 0xFF;
        rdram_write_u32(rdram, frontend::data::anim_transition_table + 8 * e, wild ? in.u32() : set);
        rdram_write_u16(rdram, frontend::data::anim_transition_table + 8 * e + 4, uint16_t(in.u8() % 6));
        rdram_write_u16(rdram, frontend::data::anim_transition_table + 8 * e + 6, uint16_t(in.u8() % 6));
        for (uint32_t k = 0; k < kChannels; ++k) {
            const uint32_t count = in.u8() % 41;
            rdram_write_u32(rdram, set + 8 * k, key_at);
            rdram_write_u32(rdram, set + 8 * k + 4, count);
            for (uint32_t i = 0; i < 8 * count && key_at + i < 0x800D3C00; ++i)
                rdram_write_u8(rdram, key_at + i, in.u8());
            key_at = std::min(key_at + 8 * count, 0x800D3B00u);
        }
    }
    // Guards: the words beside the tracks' (the image cache follows the spline table).
    game_fuzz::fill(rdram, frontend::data::img_cache_slots, frontend::data::img_cache_slots + 0x800, game_fuzz::kGuard);
    game_fuzz::guard(rdram, frontend::data::anim_scroll_sound_played + 4);
    game_fuzz::run(rdram, &ctx, anim_init, {});
    for (uint32_t f = 0; f < 60; ++f) {
        const uint8_t op = in.u8();
        if (op & 0x80)
            game_fuzz::run(rdram, &ctx, anim_start_transition, {uint32_t(int32_t(op % 7) - 1), uint32_t(in.u8() % 6)});
        if (op == 0x42) game_fuzz::run(rdram, &ctx, anim_stop_all, {});
        game_fuzz::run(rdram, &ctx, anim_frame_update, {0});
    }
    if (!game_fuzz::holds(rdram, frontend::data::img_cache_slots, frontend::data::img_cache_slots + 0x800,
                          game_fuzz::kGuard))
        std::abort();
    game_fuzz::check_guard(rdram, frontend::data::anim_scroll_sound_played + 4);

    // The image: the rest of the input is the file.
    g_file.assign(in.p, in.p + std::min<size_t>(in.n, 0x10000));
    const uint32_t first = in.n > 2 ? in.p[0] : 0, count = in.n > 2 ? in.p[1] : 1;
    game_fuzz::run(rdram, &ctx, img_cache_init, {});
    rdram_write_u32(rdram, kCursor, kList);
    game_fuzz::run(rdram, &ctx, img_cache_get, {kImageId, 0});
    game_fuzz::run(rdram, &ctx, img_cache_load_pending, {});
    game_fuzz::guard(rdram, kList + kListBytes);
    const uint32_t calls[][3] = {{0, 0, 0}, {1, first, count}, {2, 0, 0}, {3, 40, 0}, {4, first, 0}};
    for (const auto& c : calls) {
        rdram_write_u32(rdram, kCursor, kList);
        switch (c[0]) {
        case 0: game_fuzz::run(rdram, &ctx, sprite_load_ci, {kCursor, kImageId}); break;
        case 1: game_fuzz::run(rdram, &ctx, sprite_load_ci_rows, {kCursor, c[1], c[2], kImageId}); break;
        case 2: game_fuzz::run(rdram, &ctx, sprite_load_palette, {kCursor, kImageId}); break;
        case 3: game_fuzz::run(rdram, &ctx, sprite_prepare_ci, {kCursor, c[1], kImageId}); break;
        default: game_fuzz::run(rdram, &ctx, sprite_prepare16_ci_from_row, {kCursor, c[1], kImageId}); break;
        }
        check_list(rdram);
        game_fuzz::check_guard(rdram, kList + kListBytes);
    }
    game_fuzz::run(rdram, &ctx, img_cache_release_all, {});
    return 0;
}
