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
        for (uint32_t a : {game::at::game_init, game::at::gfx_request_init, game::at::gfx_frame_request, game::at::gfx_finish, game::at::motion_init,
                           game::at::motion_term, game::at::fx_init, game::at::fx_update, game::at::fx_term, game::at::wrestler_init,
                           game::at::wrestler_term, game::at::model_group_load, game::at::model_group_free, game::at::node_create_from_asset,
                           game::at::texture_load, game::at::node_attach_model_group, game::at::render_list_add, game::at::node_release_model,
                           game::at::fade_rect_update, game::at::node_free_buffers, game::at::motion_slot_kind, game::at::rumble_requests_init,
                           game::at::rumble_requests_update, game::at::rumble_requests_stop_all, game::at::image_load_assets,
                           game::at::image_free, game::at::text_init, game::at::text_term, game::at::gfx_palette_alpha_ramp,
                           game::at::gfx_palette_shade_ramp, game::at::gfx_palette_to_grey, game::at::asset_info, game::at::asset_load, game::at::sfx_play})
            stand_in(a, nothing);
        stand_in(game::at::db_entry_of_alt, entry);
        stand_in(os::osVirtualToPhysical, virtual_to_physical);
        stand_in(os::osRecvMesg, empty_queue);
        // The render-record pool the graphics set-up would give (the props' and the HUD's items).
        rdram_write_u32(rdram, game::kRecPoolWord, 0x80600000);
        rdram_write_u16(rdram, game::kRecPoolCount, 0);
        // An archive whose every file is empty: the motion loader asks it for its files directly.
        rdram_write_u32(rdram, game::kAssetTableWord, 0x80680000);
        rdram_write_u32(rdram, game::kAssetSizesWord, 0x80690000);
        call(fn::match_load_wrestler_data, {});
        call(fn::match_init_all, {});
        call(fn::pause_menu_init, {});
    }
};

void BM_MatchFrameWithoutTheGraphicsWait(benchmark::State& state) {
    static Rig rig;
    rig.install();
    for (auto _ : state) {
        rig.call(fn::match_phase_update, {});
        rig.call(fn::pause_menu_update, {0});
        rig.call(fn::match_draw_all, {0});
        benchmark::DoNotOptimize(rdram_read_u32(rig.rdram, kFrameCounter));
    }
}
BENCHMARK(BM_MatchFrameWithoutTheGraphicsWait)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
