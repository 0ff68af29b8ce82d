// The save record across two runs of the program on the synthetic cartridge: a battery part and
// a Controller Pak part written in the first run read back in the second, from the battery file
// and the pak image the runtime keeps in the data folder; another game's battery file found by
// the first run is kept aside before it is replaced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "../frontend/save.hpp"
#include "../main/game/core.hpp"
#include "audio_cart.hpp"
#include "synthetic_boot.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/rom_builder.hpp"

namespace fs = std::filesystem;

namespace {

using namespace frontend::save;

constexpr uint32_t kRecordMark = 0xC0FFEE01, kSlotMark = 0x5107A5A5;
std::atomic<bool> g_done{false};
int g_run = 0;

int32_t call_fe(uint8_t* rdram, RegisterContext* ctx, const Routine& routine,
                std::initializer_list<uint32_t> args = {}) {
    call(rdram, ctx, routine, args);
    return gpr_s32(ctx, reg::v0);
}

// The front end's start has loaded the save when it sets up its cameras: the first run writes,
// the second reads.
void cameras_then_saves(uint8_t* rdram, RegisterContext* ctx) {
    game::cam_setup_view.func(rdram, ctx);
    if (g_done.load()) return;
    const uint32_t b = rdram_read_u32(rdram, frontend::data::save_buffer);
    const uint32_t slot = b + custom_slot_offset(3);
    if (g_run == 1) {
        rdram_write_u32(rdram, b + kCharRecords, kRecordMark);
        const int32_t sram = call_fe(rdram, ctx, frontend::save_write_part, {4});
        const int32_t probed = call_fe(rdram, ctx, frontend::save_pak_probe); // the pak opened, no file yet
        const int32_t created = call_fe(rdram, ctx, frontend::pak_create_save_file);
        rdram_write_u32(rdram, slot, kSlotMark);
        const int32_t pak = call_fe(rdram, ctx, frontend::save_write_part, {25});
        std::printf("run1 sram=%d probed=%d created=%d pak=%d\n", sram, probed, created, pak);
    } else {
        rdram_write_u32(rdram, slot, 0);
        const int32_t pak = call_fe(rdram, ctx, frontend::save_read_part, {25});
        std::printf("run2 record=%08X pak=%d slot=%08X\n", rdram_read_u32(rdram, b + kCharRecords), pak,
                    rdram_read_u32(rdram, slot));
    }
    std::fflush(stdout);
    g_done = true;
}

void on_init(uint8_t*, RegisterContext*) {
    zarn::register_function_at(game::cam_setup_view, cameras_then_saves);
    synthetic_boot::give_the_match_a_setup();
}

std::atomic<int> g_ticks{0};
void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(synthetic_boot::kGame, "");
    if (g_done.load() || t > 20000) zarn::quit_game();
}

TEST(SavesOnTheSyntheticCartridge, APartWrittenInOneRunReadsBackInTheNext) {
    zarn_test::SyntheticCart cart;
    audio_cart::add_sound(cart);
    zarn_test::add_frontend_data(cart);
    const fs::path root = fs::temp_directory_path() / ("krv-saves-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    auto run = [&](int n) {
        return zarn_test::run_in_child([&] {
            g_run = n;
            synthetic_boot::register_game_in(cart, root, on_init);
            synthetic_boot::run({}, update_gfx);
        });
    };
    // A battery file of another game's (no header of ours) is kept aside before the first run
    // writes its fresh record over it.
    const fs::path saves = root / "saves";
    fs::create_directories(saves);
    const std::vector<uint8_t> foreign(0x8000, 0x77);
    ASSERT_TRUE(zarn_test::write_file(saves / (std::string(synthetic_boot::kGame) + ".bin"), foreign));
    const zarn_test::ChildOutcome first = run(1);
    ASSERT_TRUE(first.exited && first.exit_code == 0) << first.err;
    EXPECT_NE(first.out.find("run1 sram=0 probed=5 created=0 pak=0"), std::string::npos) << first.out << first.err;
    int kept = 0;
    for (const auto& f : fs::directory_iterator(saves)) {
        if (f.path().filename().string().find(".kept") == std::string::npos) continue;
        ++kept;
        std::ifstream in(f.path(), std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), foreign) << f.path();
    }
    EXPECT_EQ(kept, 1) << first.err;
    const zarn_test::ChildOutcome second = run(2);
    ASSERT_TRUE(second.exited && second.exit_code == 0) << second.err;
    char want[96];
    std::snprintf(want, sizeof want, "run2 record=%08X pak=0 slot=%08X", kRecordMark, kSlotMark);
    EXPECT_NE(second.out.find(want), std::string::npos) << second.out << second.err;
    fs::remove_all(root);
}

} // namespace
