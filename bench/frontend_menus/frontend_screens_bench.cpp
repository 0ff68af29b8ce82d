// The screen state machine's frame: a screen of 24 settled elements of our own, the pad stepping
// the cursor down and up and editing a wrapping value (kind 7) with left and right, so each frame
// goes through the settle check, the slide, the value edit, the neighbour walk and the sound.
// Target: one frame under 100 us.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frontend/screen_logic.hpp"
#include "main/game/core.hpp"
#include "tests/fe_menu_setup.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace frontend;

void nothing(uint8_t*, RegisterContext*) {}
uint64_t g_sounds = 0;
void count_sound(uint8_t*, RegisterContext*) { ++g_sounds; }
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kCount = 24;

void BM_ScreenMachineFrame(benchmark::State& state) {
    zarn_test::RdramHarness h;
    zarn::reset_function_registry();
    fe_setup::register_main();
    fe_setup::register_frontend();
    for (uint32_t vram : {screen_indicators, menu_screen_music, layout_show_layer})
        zarn::register_function_at(vram, nothing);
    // The title's music plays on: the idle title never leaves.
    zarn::register_function_at(game::music_get_state, answers_one);
    zarn::register_function_at(game::sfx_play, count_sound);
    zarn::register_function_at(anim_start_transition, answers_zero);
    h.write_u32(screen_def_at(0) + screen_def::elements, kDefs);
    h.write_u8(screen_def_at(0) + screen_def::count, uint8_t(kCount));
    h.write_u32(screen_at(0) + screen_rec::def, screen_def_at(0));
    h.write_u32(screen_at(0) + screen_rec::elements, kEls);
    for (uint32_t j = 0; j < kCount; ++j) {
        const uint32_t d = kDefs + element_def::kBytes * j, e = kEls + element_rec::kBytes * j;
        h.write_u8(d + 6, uint8_t(j > 0 ? j - 1 : j));
        h.write_u8(d + 7, uint8_t(j + 1 < kCount ? j + 1 : j));
        h.write_u8(d + 8, uint8_t(j));
        h.write_u8(d + 9, uint8_t(j));
        h.write_u8(d + element_def::unit, 7);
        h.write_u16(d + element_def::action, 0xFFFF);
        h.write_u32(e + element_rec::def, d);
        h.write_u8(e + element_rec::alpha, 255);
        h.write_u16(e + element_rec::flags, 0xF000);
    }
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(game::data::menu_first_run_done, 1);
    const uint16_t script[4] = {kButtonDown | kButtonLeft, kButtonUp | kButtonRight, kButtonDown | kButtonRight,
                                kButtonUp | kButtonLeft};
    uint32_t f = 0;
    for (auto _ : state) {
        h.write_u16(data::fe_input + fe_input::triggered, script[f++ & 3]);
        h.call_at(menu_screen_state_machine, {});
    }
    // Every frame moves the cursor (its sound at once) and changes the value (its sound at the end).
    state.counters["sounds_per_frame"] = double(g_sounds) / double(f);
    g_sounds = 0;
}
BENCHMARK(BM_ScreenMachineFrame)->Unit(benchmark::kMicrosecond);

} // namespace
