// Booting the synthetic cartridge in a test's child process: the game registered with the
// translated entry and its overlays, the cartridge stored as its ROM, and the runtime started with
// the host audio microcode for the game's audio tasks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../frontend/data.hpp"
#include "../main/game/core.hpp"
#include "../match/data.hpp"
#include "rsp/krv64_audio.hpp"
#include "translated/sections.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/rsp.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/null_render_context.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace synthetic_boot {

inline constexpr const char* kGame = "krv.synthetic";

// Registers the cartridge as the game, with a fresh data folder named after `tag`; returns the
// folder (the caller removes it). Exits the child with 3 when the ROM cannot be stored.
inline void register_game_in(const zarn_test::SyntheticCart& cart, const std::filesystem::path& root,
                             void (*on_init)(uint8_t*, RegisterContext*));
inline std::filesystem::path register_game(const zarn_test::SyntheticCart& cart, const std::string& tag,
                                           void (*on_init)(uint8_t*, RegisterContext*)) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("krv-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    register_game_in(cart, root, on_init);
    return root;
}
// Removes a run's data folder from the child that ran the game. The mod list's writer thread
// may still be replacing its file there after the run (a second after the game's start), and a
// removal that meets the file moving is tried again.
inline void remove_data_folder(const std::filesystem::path& root) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        if (!ec && !std::filesystem::exists(root, ec)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
// The same over a data folder that exists already (its saves are kept).
inline void register_game_in(const zarn_test::SyntheticCart& cart, const std::filesystem::path& root,
                             void (*on_init)(uint8_t*, RegisterContext*)) {
    zarn::GameEntry e;
    e.rom_hash = cart.digest();
    e.internal_name = "KORVALIS 64 SYNTH";
    e.display_name = "Korvalis 64";
    e.game_id = kGame;
    e.save_type = 3;
    e.is_enabled = true;
    e.entrypoint_address = int64_t(int32_t(0x80000400u));
    e.entrypoint = game_entry;
    e.on_init = on_init;
    zarn::register_game(e);
    zarn::register_data_folder(root);
    zarn::register_overlays(translated::section_table(), translated::kTotalSectionCount);
    if (!zarn_test::write_file(zarn::stored_rom_path(kGame), cart.native())) std::_Exit(3);
}

// The front end leaves the match set-up block of its single match (slots reset: no wrestlers, of
// which the cartridge has no data): when the match starts (its first call, rumble_reset_all with
// 0), the block is kept as it came for the test.
inline constexpr uint32_t kSetupBlock = game::setup_block::start, kSetupBlockBytes = game::setup_block::bytes;
inline std::vector<uint8_t> g_first_match_setup; // game order; written on the game's thread once
inline int g_first_match_screen = -1;            // the front end's screen id the match found
inline void rumble_reset_with_match_setup(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 0 &&
        rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark) {
        if (g_first_match_setup.empty()) {
            for (uint32_t o = 0; o < kSetupBlockBytes; ++o)
                g_first_match_setup.push_back(rdram_read_u8(rdram, kSetupBlock + o));
            g_first_match_screen = rdram_read_s16(rdram, game::data::menu_screen_id);
        }
    }
    game::rumble_reset_all.func(rdram, ctx);
}

// The fight's end (read at each controller read of the match, main-segment memory): once the
// fight runs (the match's phase 5) the records of wrestlers 0 and 1 are two wrestlers in the ring
// of the one-on-one rule, and wrestler 1 is beaten by wrestler 0: pinned (the count runs to 3,
// three seconds) in the first g_pinned_matches matches, else by defeat flag A (at once). Each
// phase the match moves to, the pin count shown, the first result record's flags and the finished
// bit are told.
inline std::atomic<int> g_pinned_matches{0}, g_matches{0};
inline std::atomic<int> g_told_phase{-1}, g_told_count{0};
inline std::atomic<bool> g_told_finished{false}, g_fight_ending{false}, g_in_match{false};
inline void controller_read_ending_the_fight(uint8_t* rdram, RegisterContext* ctx) {
    game::controller_read.func(rdram, ctx);
    if (rdram_read_u32(rdram, game::kOverlayVram) != zarn_test::SyntheticCart::kMatchMark) {
        g_told_phase = -1;
        g_told_count = 0;
        g_told_finished = g_fight_ending = g_in_match = false;
        return;
    }
    if (!g_in_match) ++g_matches;
    g_in_match = true;
    constexpr uint32_t kPhase = match::data::match_phase, kEndFlags = match::data::match_state_flags,
                       kPinShown = match::data::pin_count_shown, kRecords = game::data::match_record;
    constexpr uint32_t kW0 = match::data::wrestler_recs, kW1 = kW0 + 936;
    const int phase = rdram_read_u8(rdram, kPhase);
    if (rdram_read_s8(rdram, kPinShown) != g_told_count) {
        g_told_count = rdram_read_s8(rdram, kPinShown);
        std::fprintf(stderr, "[boot] pin count %d\n", g_told_count.load());
    }
    if (phase != g_told_phase) {
        g_told_phase = phase;
        std::fprintf(stderr, "[boot] match phase %d\n", phase);
        if (phase == 6) std::fprintf(stderr, "[boot] match result %08X\n", rdram_read_u32(rdram, kRecords + 8));
    }
    if ((rdram_read_u8(rdram, kEndFlags) & 0x80) && !g_told_finished) {
        g_told_finished = true;
        std::fprintf(stderr, "[boot] match finished\n");
    }
    if (phase != 5 || g_fight_ending) return;
    g_fight_ending = true;
    rdram_write_u16(rdram, game::data::rule_flags, 0x0100);
    for (uint32_t w : {kW0, kW1}) {
        rdram_write_u16(rdram, w + 0x02, 1);
        rdram_write_u16(rdram, w + 0x0C, w == kW0 ? 200 : 40);
        rdram_write_u32(rdram, w + 0x1C, 0x6);
    }
    rdram_write_u8(rdram, kW1 + 0x345, 0);
    rdram_write_u32(rdram, kW1 + 0x1C, g_matches <= g_pinned_matches ? 0x406 : 0x46);
}
// For an on_init hook.
inline void give_the_match_a_setup() {
    zarn::register_function_at(game::rumble_reset_all, rumble_reset_with_match_setup);
    zarn::register_function_at(game::controller_read, controller_read_ending_the_fight);
}

// The pad script of controller 1 (with a Controller Pak), by the front end's current screen and
// its screen logic's frame count (main-segment memory, read on the game's thread at each
// controller read): Start on the title, A on screen 1 (the one-on-one), on screen 10 (its sides
// as they start), on the grids 23 and 24 (the first character for each side), on screen 17 (the
// settings' start) and on screen 22 (each slot's level, then the start), on the result screens
// 25..28 after a match (on to the title), and A while a request runs, each held for one frame and let go for the next. It takes the cartridge's menus
// (add_frontend_data) into the match; watch_menus gives it the game's memory (from on_init).
// In the match, A by its frame count, two frames held and two let go: the presentation of the
// wrestlers and the results take it as their skip.
inline std::atomic<const uint8_t*> g_menu_rdram{nullptr};
// Set to leave the result screens to the game (a test that watches them count).
inline std::atomic<bool> g_stay_on_results{false};
inline void watch_menus(const uint8_t* rdram) { g_menu_rdram = rdram; }
inline bool menu_script_input(int port, uint16_t* buttons, float* x, float* y) {
    if (port != 0) return false;
    const uint8_t* rdram = g_menu_rdram;
    *buttons = 0;
    *x = *y = 0.0f;
    if (rdram != nullptr && rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark) {
        *buttons = (rdram_read_u32(rdram, match::data::match_frame_counter) & 2) != 0 ? 0x8000 : 0;
    } else if (rdram != nullptr && (rdram_read_u16(rdram, game::data::menu_frame_counter) & 1) != 0) {
        const int16_t screen = rdram_read_s16(rdram, game::data::menu_screen_id);
        const bool a = screen == 1 || screen == 10 || screen == 17 || screen == 22 || screen == 23 || screen == 24 ||
                       (screen >= 25 && screen <= 28 && !g_stay_on_results);
        *buttons = screen == 0 ? 0x1000 : a ? 0x8000 : 0;
        // A request's page (the title start's "no save file" question among them) takes A.
        if (rdram_read_s32(rdram, frontend::data::request_code) != 0) *buttons = 0x8000;
    }
    return true;
}
inline n64os::InputCallbacks menu_pad_script() {
    n64os::InputCallbacks input;
    input.get_input = menu_script_input;
    input.get_connected_device_info = [](int port) {
        return n64os::ConnectedDeviceInfo{port == 0 ? 1u : 0u, port == 0 ? 1u : 0u};
    };
    return input;
}

// Runs the runtime (without a window or renderer) until update_gfx quits the game.
inline void run(const n64os::AudioCallbacks& audio, void (*update_gfx)(void*),
                const n64os::InputCallbacks& input = {}) {
    n64os::WindowHandle window{nullptr, 0xFFFFFFFFu};
    const n64os::RspCallbacks rsp{[](const n64os::OSTask*) -> n64os::RspMicrocode { return rsp::krv64_audio_ucode; }};
    zarn::start(zarn::Version{0, 1, 0, ""}, window, rsp, {zarn_test::make_null_render_context, nullptr}, audio, input,
                n64os::GfxCallbacks{nullptr, nullptr, update_gfx}, {}, n64os::ErrorCallbacks{}, {});
}

} // namespace synthetic_boot
