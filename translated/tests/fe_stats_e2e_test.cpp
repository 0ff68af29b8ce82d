// A single match on the synthetic cartridge from power-on (the intro, then the menus) and what the
// menus make of its result: the result the test writes as the front end comes back from the match
// (side 0 won, character 5 in slot 0, result counters 1..10) goes into character 5's record and the
// save's part 4, and screen 25's tally lines count up to their group sums frame by frame. A second run of the program over the
// same data folder reads the record back from the battery file the first run's front end wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../frontend/stats.hpp"
#include "../main/game/core.hpp"
#include "audio_cart.hpp"
#include "stats_round_trip.hpp"
#include "synthetic_boot.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace frontend;

std::atomic<bool> g_written{false}, g_done{false};
std::atomic<int> g_ticks{0};
uint32_t g_number = 0;
stats_round_trip::Tally g_tally;
int g_told_screen = -99;
std::atomic<int> g_tally_lists{0};

// The display lists the renderer is sent while the tally counts.
void observe_dl(const uint8_t* rdram, const uint32_t*) {
    if (g_written && !g_done && rdram_read_s16(rdram, game::data::menu_screen_id) == int32_t(kScreenResults))
        ++g_tally_lists;
}

// The front end's start after the match: the match's result as the test wants it.
void entries_then_result(uint8_t* rdram, RegisterContext* ctx) {
    game::db_entries_init.func(rdram, ctx);
    static bool told_start = false;
    if (!told_start) {
        std::fprintf(stderr, "[stats] first start in phase %d\n", rdram_read_s32(rdram, game::data::fe_phase));
        told_start = true;
    }
    if (synthetic_boot::g_matches < 1 || g_written) return;
    g_number = stats_round_trip::write_result(rdram);
    std::fprintf(stderr, "[stats] result written: character 5, record %u, wins before %u\n", g_number,
                 rdram_read_u32(rdram, char_record_at(g_number) + char_record::wins));
    g_written = true;
}

// Each controller read of the menus after the match: screen 25's two lines as they count.
void controller_read_watching_the_tally(uint8_t* rdram, RegisterContext* ctx) {
    synthetic_boot::controller_read_ending_the_fight(rdram, ctx);
    if (!g_written || g_done || rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark)
        return;
    if (rdram_read_s16(rdram, game::data::menu_screen_id) != g_told_screen) {
        g_told_screen = rdram_read_s16(rdram, game::data::menu_screen_id);
        std::fprintf(stderr, "[stats] screen %d\n", g_told_screen);
    }
    if (rdram_read_s16(rdram, game::data::menu_screen_id) != int32_t(kScreenResults) || !g_tally.step(rdram)) return;
    std::printf("lists=%s\n%s", g_tally_lists > 0 ? "some" : "none",
                stats_round_trip::tally_lines(rdram, g_tally, g_number).c_str());
    std::fflush(stdout);
    g_done = true;
}

void on_init(uint8_t* rdram, RegisterContext*) {
    synthetic_boot::give_the_match_a_setup();
    zarn::register_function_at(game::rumble_reset_all, stats_round_trip::rumble_reset_with_wrestlers);
    synthetic_boot::watch_menus(rdram);
    zarn::register_function_at(game::db_entries_init, entries_then_result);
    zarn::register_function_at(game::controller_read, controller_read_watching_the_tally);
}

// The second run: once the front end's start has loaded the save (it sets up its cameras then),
// the packed record of the first run's character and the record unpacked from it.
uint32_t g_second_number = 0;
void cameras_then_record(uint8_t* rdram, RegisterContext* ctx) {
    game::cam_setup_view.func(rdram, ctx);
    if (g_done) return;
    std::printf("%s", stats_round_trip::read_back(rdram, ctx, g_second_number).c_str());
    std::fflush(stdout);
    g_done = true;
}
void on_init_again(uint8_t*, RegisterContext*) {
    synthetic_boot::give_the_match_a_setup();
    zarn::register_function_at(game::cam_setup_view, cameras_then_record);
}

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(synthetic_boot::kGame, "");
    if (g_done || t > 150000) zarn::quit_game(); // a hang guard, far above the run's need
}

TEST(StatsOnTheSyntheticCartridge, AMatchsResultGoesIntoTheRecordsAndTheTallyCountsUp) {
    zarn_test::SyntheticCart cart;
    audio_cart::add_sound(cart);
    zarn_test::add_frontend_data(cart);
    const uint8_t group_ends[4] = {3, 7, 10, 0};
    cart.overlay_bytes(zarn_test::Overlay::Frontend, frontend::data::stats_group_ends, group_ends);
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("krv-stats-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        synthetic_boot::register_game_in(cart, root, on_init);
        zarn_test::set_render_dl_observer(observe_dl);
        synthetic_boot::g_stay_on_results = true; // the tally is watched counting
        synthetic_boot::run({}, update_gfx, synthetic_boot::menu_pad_script());
    });
    ASSERT_TRUE(run.exited && run.exit_code == 0)
        << "signal " << run.term_signal << " code " << run.exit_code << run.out;
    ASSERT_NE(run.err.find("[stats] result written: character 5"), std::string::npos) << run.err;
    // From power-on: the front end's intro first (phase 0), which hands over to the menus.
    EXPECT_NE(run.err.find("[stats] first start in phase 0\n"), std::string::npos) << run.err;
    // The menus come back on screen 25 (the statistics' view), and its frames reach the renderer.
    EXPECT_NE(run.err.find("[stats] screen 25\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("lists=some"), std::string::npos) << run.out;
    // Groups 1..3 and 4..7 of the counters: 6 and 22, counted up from -1 by 3 a frame (the sound
    // ticks between) and then the second line.
    EXPECT_NE(run.out.find("line0=-1 2 5 6 \n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("line1=-1 2 5 8 11 14 17 20 22 \n"), std::string::npos) << run.out << run.err;
    // One win: total 1, ratio 1000, and the packed entry in the save buffer.
    EXPECT_NE(run.out.find("record=1/1/0/0/1000 entry=0001000000000000"), std::string::npos) << run.out << run.err;

    // The program started again over the same folder: the front end's start reads the record back.
    const size_t at_record = run.err.find("[stats] result written: character 5, record ");
    const uint32_t number = uint32_t(std::stoul(run.err.substr(at_record + 44)));
    const zarn_test::ChildOutcome again = zarn_test::run_in_child([&] {
        g_second_number = number;
        synthetic_boot::register_game_in(cart, root, on_init_again);
        synthetic_boot::run({}, update_gfx);
    });
    ASSERT_TRUE(again.exited && again.exit_code == 0) << again.err;
    EXPECT_NE(again.out.find("again entry=0001000000000000 record=1/1"), std::string::npos) << again.out << again.err;
    fs::remove_all(root);
}

} // namespace
