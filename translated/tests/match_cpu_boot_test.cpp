// A whole match booted on the synthetic cartridge with its motions (in a child process): two CPU
// wrestlers under the one-on-one and decision rules with a one-minute time limit, nothing
// scripted once the fight starts. The match runs its phases, the wrestlers fight until the
// time limit's judgement (or a fall) ends it, the result record and the ratings are written, and
// the overlay cycle goes back to the front end. The retrace clock runs 32 times as fast as real
// time (the game counts retraces, not time), so the minute of match time passes in seconds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../main/game/core.hpp"
#include "cpu_match.hpp"
#include "n64os/vi.hpp"
#include "synthetic_boot.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace fs = std::filesystem;

namespace {

// kTickLimit: the run's hang guard in the main loop's ticks (about a millisecond each), far above its
// need (8-22 s on a loaded machine).
constexpr int kSpeed = 32, kTickLimit = 150000;

std::atomic<int> g_ticks{0};

void on_init(uint8_t* rdram, RegisterContext*) {
    synthetic_boot::watch_menus(rdram);
    zarn::register_function_at(game::rumble_reset_all, cpu_match::rumble_reset_with_cpu_setup);
    zarn::register_function_at(game::controller_read, cpu_match::controller_read_watching_the_match);
}

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(synthetic_boot::kGame, "");
    if (cpu_match::g_done || t > kTickLimit) zarn::quit_game();
}

TEST(MatchCpuBoot, TwoCpuWrestlersFightUntilTheJudgementAndTheCycleReturnsToTheFrontEnd) {
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_match_motions(cart);
    cart.main_word(game::data::fe_phase, 1); // the front end powers on in its menus
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        cpu_match::set_clock_speed(kSpeed);
        n64os::set_vi_clock({cpu_match::clock_now, cpu_match::clock_sleep_until});
        const fs::path root = synthetic_boot::register_game(cart, "cpu-boot", on_init);
        synthetic_boot::run({}, update_gfx, synthetic_boot::menu_pad_script());
        std::printf("ticks=%d\n%s", g_ticks.load(), cpu_match::summary().c_str());
        synthetic_boot::remove_data_folder(root);
    });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    cpu_match::expect_whole_match(run.out);
    if (std::getenv("ZARN_PRINT_TRACE") != nullptr) std::fprintf(stderr, "%s", run.out.c_str());
    // Every motion the match started was the cartridge's; no AI routine had anything to refuse.
    EXPECT_EQ(run.err.find("[krv][motion]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("] ai_"), std::string::npos) << run.err;
}

} // namespace
