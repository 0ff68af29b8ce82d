// The runtime's start and the game start thread, run in a child process with fake host
// callbacks; the main-thread pump drives each scenario.
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/rom_builder.hpp"
#include "zarn_test/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kGame = "test.game";

std::mutex g_mutex;
std::vector<std::string> g_boxes;
std::atomic<int> g_ticks{0};
std::atomic<bool> g_entry_ran{false};
std::function<bool(int)> g_scenario; // returns true when it wants to quit
std::string g_entry_report;

void record_box(const char* text) {
    std::lock_guard lock(g_mutex);
    g_boxes.emplace_back(text);
}

bool boxed(const std::string& text) {
    std::lock_guard lock(g_mutex);
    for (const auto& b : g_boxes)
        if (b == text) return true;
    return false;
}

void update_gfx(void*) {
    int t = ++g_ticks;
    if (g_scenario && g_scenario(t)) zarn::quit_game();
    if (t > 20000) zarn::quit_game(); // a stuck scenario still ends
}

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The entry never returns (code stuck in a loop, a mod's say) once this is set.
std::atomic<bool> g_entry_loops{false};

void test_entry(uint8_t* rdram, RegisterContext* ctx) {
    if (g_entry_loops) {
        g_entry_ran = true;
        for (;;) asm volatile("");
    }
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::string game = "(none)"; // a quit while the game was prepared leaves none
    try {
        game = zarn::running_game_id();
    } catch (const std::bad_optional_access&) {}
    char buf[256];
    std::snprintf(buf, sizeof buf, "game=%s thread=%s tv=%u rombase=%08X mem=%08X first=%08X fr_base_ok=%d",
                  game.c_str(), name, rdram_read_u32(rdram, 0x80000300), rdram_read_u32(rdram, 0x80000308),
                  rdram_read_u32(rdram, 0x80000318), rdram_read_u32(rdram, 0x80000400),
                  int(ctx->odd_fpr_base == reinterpret_cast<uint8_t*>(ctx) + 0x104));
    g_entry_report = buf;
    g_entry_ran = true;
}

FuncEntry g_entry_funcs[] = {{test_entry, 0, 0x50}};
SectionTableEntry g_sections[] = {
    {0x1000, 0x80000400, 0x50, g_entry_funcs, 1, nullptr, 0, 0},
};

void (*g_on_init)(uint8_t*, RegisterContext*) = nullptr;

// The tests' folder, removed with the data and the ROM they gave it when the test process ends.
// A death test's child runs this binary again and ends without its destructors: it takes the
// folder of the process that started it, which removes it.
fs::path runtime_folder() {
    if (const char* given = std::getenv("ZARN_RUNTIME_TEST_FOLDER")) return given;
    static const zarn_test::TempFolder folder("zarn-runtime-");
    setenv("ZARN_RUNTIME_TEST_FOLDER", folder.path().c_str(), 1);
    return folder.path();
}

fs::path prepare(bool store_rom) {
    fs::path root = runtime_folder();
    fs::remove_all(root);
    fs::create_directories(root);
    zarn_test::RomBuilder rom("ZARN RUNTIME TEST");
    rom.word(0x1000, 0x3C1D8005); // the entry's first word, copied to 0x80000400
    zarn::GameEntry e;
    e.rom_hash = rom.digest();
    e.internal_name = "ZARN RUNTIME TEST";
    e.display_name = "Runtime Test";
    e.game_id = kGame;
    e.save_type = 3;
    e.entrypoint_address = int64_t(int32_t(0x80000400u));
    e.entrypoint = test_entry;
    e.on_init = g_on_init;
    zarn::register_game(e);
    zarn::register_data_folder(root);
    zarn::register_overlays(g_sections, 1);
    if (store_rom) zarn_test::write_file(zarn::stored_rom_path(kGame), rom.native());
    return root;
}

// A render context that draws nothing; set-up fails with g_setup_result when that is not 0.
std::atomic<int32_t> g_setup_result{0};
class NullContext final : public n64os::renderer::RendererContext {
public:
    bool valid() override { return g_setup_result == 0; }
    int32_t get_setup_result() const override { return g_setup_result; }
    int32_t get_chosen_api() const override { return 2; }
    bool update_config(const n64os::renderer::GraphicsConfig&, const n64os::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const n64os::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};
std::unique_ptr<n64os::renderer::RendererContext> null_context(uint8_t*, n64os::WindowHandle, bool) {
    return std::make_unique<NullContext>();
}

void run_start() {
    n64os::WindowHandle window{nullptr, 0xFFFFFFFFu};
    zarn::start(zarn::Version{0, 1, 0, ""}, window, {}, {null_context, nullptr}, {}, {},
                n64os::GfxCallbacks{nullptr, nullptr, update_gfx}, {}, n64os::ErrorCallbacks{record_box}, {});
}

class RuntimeStart : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        runtime_folder();
    }
};

} // namespace

TEST_F(RuntimeStart, QuitWhileIdleEndsTheGameStartThreadAndLeavesNoThread) {
    EXPECT_EXIT(
        {
            prepare(false);
            size_t before = thread_count();
            g_scenario = [](int t) { return t == 5; };
            run_start();
            if (zarn::game_state() != zarn::GameQuit) std::exit(3);
            if (zarn::is_game_started() != true) std::exit(4);
            // Every thread the start made has ended, the "Timer Thread" too.
            if (thread_count() != before) std::exit(5);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RuntimeStart, StartWithoutAStoredRomReportsItAndWaitsAgain) {
    EXPECT_EXIT(
        {
            prepare(false);
            g_scenario = [](int t) {
                if (t == 2) zarn::start_game(kGame, "mode-a");
                return t > 2 && boxed("Error opening stored ROM! Please restart this program.") &&
                       zarn::game_state() == zarn::GameIdle;
            };
            run_start();
            if (g_entry_ran) std::exit(3); // it must never boot without a ROM
            if (g_ticks > 20000) std::exit(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// The game's code runs as the started game (its id, its save type); before the start and after the
// quit no game runs, and asking for one is an error, not an empty name a save file could take.
TEST_F(RuntimeStart, GameStartCopiesTheBootSegmentWritesTheBootWordsAndCallsTheEntry) {
    EXPECT_EXIT(
        {
            prepare(true);
            g_scenario = [](int t) {
                if (t == 1) {
                    try {
                        zarn::running_game_id();
                        std::exit(5);
                    } catch (const std::bad_optional_access&) {}
                }
                if (t == 2) zarn::start_game(kGame, "");
                return g_entry_ran.load();
            };
            run_start();
            if (!g_entry_ran) std::exit(3);
            std::fprintf(stderr, "%s\n", g_entry_report.c_str());
            if (zarn::running_save_type() != 3 || !zarn::save_type_has_sram()) std::exit(4);
            try {
                zarn::running_game_id();
                std::exit(6);
            } catch (const std::bad_optional_access&) {}
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "game=test.game thread=Game Start Thre tv=1 rombase=B0000000 mem=00800000 first=3C1D8005 fr_base_ok=1");
}

// The user quits while the game start thread prepares the game: the save still opens for the game
// being started, and the program ends normally rather than through a missing current game.
TEST_F(RuntimeStart, QuitWhileTheGameIsPreparedEndsNormally) {
    EXPECT_EXIT(
        {
            g_on_init = [](uint8_t*, RegisterContext*) { zarn::quit_game(); };
            prepare(true);
            g_scenario = [](int t) {
                if (t == 2) zarn::start_game(kGame, "");
                return false;
            };
            run_start();
            if (g_ticks > 20000) std::exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// The game thread caught in an endless loop: quitting still ends the runtime, which leaves that
// thread behind (and says so) instead of waiting for it.
TEST_F(RuntimeStart, QuitWithTheGameThreadInAnEndlessLoopStillEnds) {
    EXPECT_EXIT(
        {
            g_entry_loops = true;
            prepare(true);
            g_scenario = [](int t) {
                if (t == 2) zarn::start_game(kGame, "");
                return g_entry_ran.load();
            };
            run_start();
            if (g_ticks > 20000) std::exit(3);
            if (!zarn::game_code_left_running()) std::exit(4);
            std::fflush(nullptr);
            std::_Exit(0); // the loop still runs: no static destructors under it
        },
        testing::ExitedWithCode(0), "the Game Start Thread has not ended; leaving it");
}

TEST_F(RuntimeStart, ARendererThatCannotBeSetUpIsReportedAndEndsTheProgramWithStatusOne) {
    EXPECT_EXIT(
        {
            prepare(false);
            g_setup_result = 4;
            run_start();
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "An error has been encountered on startup: Unable to find compatible graphics device.\n"
        "Please make sure your GPU drivers and your OS are up to date.\n"
        "Failed to initialize the renderer\n"
        "Exiting with exit status '1'. Function game_start_thread");
}
