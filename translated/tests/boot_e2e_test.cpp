// The whole boot on the synthetic cartridge: the runtime's start with fake host callbacks (in a
// child process), the cartridge's digest as the expected one, the translated entry through boot,
// idle and main threads to the overlay cycle, and the log the run leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../main/game/core.hpp"
#include "translated/sections.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/null_render_context.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGame = "krv.synthetic";

std::atomic<int> g_finishes{0};
std::atomic<int> g_ticks{0};
int g_wanted_finishes = 4;
std::string g_state; // what the game's memory held at the last finish, for the parent

// Counts the overlays' graphics finish (one per overlay run) and notes the boot's traces.
void finish_fake(uint8_t* rdram, RegisterContext*) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "idle_pri=%d main_pri=%d seed=%08X table=%08X live=%u size2=%u retraces=%u",
                  rdram_read_s32(rdram, game::kIdleThread + 4), rdram_read_s32(rdram, game::kMainThread + 4),
                  rdram_read_u32(rdram, 0x8003EF60), rdram_read_u32(rdram, game::kAssetTableWord),
                  rdram_read_u32(rdram, game::kHeapLiveCount),
                  rdram_read_u32(rdram, rdram_read_u32(rdram, game::kAssetSizesWord) + 4),
                  rdram_read_u32(rdram, game::kSched + game::sched_rec::retrace_count));
    g_state = buf;
    ++g_finishes;
}

void on_init(uint8_t*, RegisterContext*) { zarn::register_function_at(game::kGfxFinish, finish_fake); }

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(kGame, "");
    if (g_finishes >= g_wanted_finishes || t > 20000) zarn::quit_game();
}

// Boots the cartridge and runs until the overlays have run `finishes` times.
void boot_and_run(const zarn_test::SyntheticCart& cart, int finishes) {
    const fs::path root = fs::temp_directory_path() / ("krv-boot-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    zarn::GameEntry e;
    e.rom_hash = cart.digest();
    e.internal_name = "KORVALIS 64 SYNTH";
    e.display_name = "Korvalis 64";
    e.game_id = kGame;
    e.save_type = 3;
    e.is_enabled = true;
    e.entrypoint_address = int64_t(int32_t(0x80000400u));
    e.entrypoint = func_80000400;
    e.on_init = on_init;
    zarn::register_game(e);
    zarn::register_data_folder(root);
    zarn::register_overlays(translated::section_table(), translated::kTotalSectionCount);
    if (!zarn_test::write_file(zarn::stored_rom_path(kGame), cart.native())) std::_Exit(3);
    g_wanted_finishes = finishes;
    n64os::WindowHandle window{nullptr, 0xFFFFFFFFu};
    zarn::start(zarn::Version{0, 1, 0, ""}, window, {}, {zarn_test::make_null_render_context, nullptr}, {}, {},
                n64os::GfxCallbacks{nullptr, nullptr, update_gfx}, {}, n64os::ErrorCallbacks{}, {});
    std::printf("finishes=%d ticks=%d %s\n", g_finishes.load(), g_ticks.load(), g_state.c_str());
    fs::remove_all(root);
}

// The lines of the log that start with one of the prefixes, in order.
std::vector<std::string> lines_with(const std::string& log, const std::vector<std::string>& needles) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const std::string& n : needles)
            if (line.find(n) != std::string::npos) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

TEST(BootOnTheSyntheticCartridge, RunsToTheMainThreadAndAlternatesTheOverlaysWhileTheIdleThreadIdles) {
    const zarn_test::SyntheticCart cart;
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] { boot_and_run(cart, 4); });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("finishes=4"), std::string::npos) << run.out << run.err;

    // Set-up in the main thread's order, then the overlays in turn: map, entry, return.
    const auto lines = lines_with(run.err, {"[krv] ", "[hsk][ovl] map overlay"});
    const std::vector<std::string> setup = {
        "[krv] audio_init: stand-in, nothing to set up yet",
        "[krv] controller_init: stand-in, nothing to set up yet",
        "[krv] sfx_rings_init: stand-in, nothing to set up yet",
    };
    ASSERT_GE(lines.size(), setup.size() + 4 * 3) << run.err;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + setup.size()), setup);
    for (size_t run_index = 0; run_index < 4; ++run_index) {
        const bool front = run_index % 2 == 0;
        const size_t at = setup.size() + 3 * run_index;
        SCOPED_TRACE(run_index);
        EXPECT_EQ(lines[at], front ? "[hsk][ovl] map overlay rom=0xF1AF80 -> 0x80088000"
                                   : "[hsk][ovl] map overlay rom=0xF6D170 -> 0x80088000");
        EXPECT_EQ(lines[at + 1], std::string("[krv] ") + (front ? "front end" : "match") +
                                     " overlay: entry stand-in runs for 30 retraces");
        EXPECT_EQ(lines[at + 2], std::string("[krv] ") + (front ? "front end" : "match") + " overlay: returns");
    }

    // The idle thread dropped to 0 and drew one random number; the main thread kept 8; the
    // asset tables are the first allocations (0x80400000 - 16 x 2340 for 37432 bytes) and stay the only
    // live blocks; the scheduler counted the retraces the overlays waited for.
    const uint32_t x = 0x0BADC0DEu * 4u;
    const uint32_t seed = ((x + 2u) * (x + 3u)) >> 2;
    char expected[128];
    std::snprintf(expected, sizeof expected, "idle_pri=0 main_pri=8 seed=%08X table=803F6DC0 live=2 size2=%zu", seed,
                  cart.files()[1].contents.size());
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    const size_t r = run.out.find("retraces=");
    ASSERT_NE(r, std::string::npos);
    EXPECT_GE(std::stoul(run.out.substr(r + 9)), 4u * 30u);
}

TEST(BootOnTheSyntheticCartridge, WithTheStartSwitchSetTheMainThreadNeverRuns) {
    zarn_test::SyntheticCart cart;
    cart.main_word(game::kMainStartSwitch, 1);
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        // No overlay ever finishes: the run ends by its tick limit, lowered here to half a second.
        g_ticks = 20000 - 500;
        boot_and_run(cart, 1);
    });
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("finishes=0"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("[krv] audio_init"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("map overlay"), std::string::npos) << run.err;
}

} // namespace
