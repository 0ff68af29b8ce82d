// One pass of the match's main loop without the graphics wait: the match logic (the stand-in
// fight), the pause menu and the whole per-frame presentation (camera tracking and mode, view
// set-up, corner projection, part layers, wrestler update and shadows, lighting turn, props,
// render sort, the HUD's drawers) of a two-wrestler match on the test data, with the frame hand-shake answered at once.
// Services that need the asset archive or the devices (loaders, rumble, effects, motion kinds,
// sounds) answer nothing; the archive itself is one of empty files. The budget is a 60 Hz frame, 16.7 ms; a pass should take a small part of it.
#include <benchmark/benchmark.h>

#include "match/props.hpp"
#include "match_rig.hpp"

namespace {

using namespace match;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
// The runtime's address conversion for the display lists' vertex loads.
void virtual_to_physical(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0x1FFFFFFFu); }
// Message queues without messages: the motion streams drain theirs before a read, and with
// empty files start none.
void empty_queue(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(-1)); }
// A database entry of zeros for every character.
void entry(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80400000); }

struct Rig : MatchRig {
    Rig() : MatchRig({zarn_test::match_data::overlay_data(), zarn_test::match_setup_two(0)}) {
        for (uint32_t a : {game::game_init,
                           game::gfx_request_init,
                           game::gfx_frame_request,
                           game::gfx_finish,
                           game::motion_init,
                           game::motion_term,
                           game::fx_init,
                           game::fx_update,
                           game::fx_term,
                           game::wrestler_init,
                           game::wrestler_term,
                           game::model_group_load,
                           game::model_group_free,
                           game::node_create_from_asset,
                           game::texture_load,
                           game::node_attach_model_group,
                           game::render_list_add,
                           game::node_release_model,
                           game::fade_rect_update,
                           game::node_free_buffers,
                           game::motion_slot_kind,
                           game::rumble_requests_init,
                           game::rumble_requests_update,
                           game::rumble_requests_stop_all,
                           game::image_load_assets,
                           game::image_free,
                           game::text_init,
                           game::text_term,
                           game::gfx_palette_alpha_ramp,
                           game::gfx_palette_shade_ramp,
                           game::gfx_palette_to_grey,
                           game::asset_info,
                           game::asset_load,
                           game::sfx_play})
            stand_in(a, nothing);
        stand_in(game::db_entry_of_alt, entry);
        stand_in(os::osVirtualToPhysical, virtual_to_physical);
        stand_in(os::osRecvMesg, empty_queue);
        // The render-record pool the graphics set-up would give (the props' and the HUD's items).
        rdram_write_u32(rdram, game::data::render_rec_pool_ptr, 0x80600000);
        rdram_write_u16(rdram, game::data::render_rec_pool_count, 0);
        // An archive whose every file is empty: the motion loader asks it for its files directly.
        rdram_write_u32(rdram, game::data::asset_offsets_ptr, 0x80680000);
        rdram_write_u32(rdram, game::data::asset_sizes_ptr, 0x80690000);
        call(match_load_wrestler_data, {});
        call(match_init_all, {});
        call(pause_menu_init, {});
    }
};

void BM_MatchFrameWithoutTheGraphicsWait(benchmark::State& state) {
    static Rig rig;
    rig.install();
    for (auto _ : state) {
        rig.call(match_phase_update, {});
        rig.call(pause_menu_update, {0});
        rig.call(match_draw_all, {0});
        benchmark::DoNotOptimize(rdram_read_u32(rig.rdram, data::match_frame_counter));
    }
}
BENCHMARK(BM_MatchFrameWithoutTheGraphicsWait)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
