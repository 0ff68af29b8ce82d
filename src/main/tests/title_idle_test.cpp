// The title screen left alone, as the program runs it under its own renderer: the synthetic
// cartridge started by the program's autoboot powers on in the front end's menus, nobody presses
// anything, and once the title has been idle for 900 frames (and the music player is still) the
// front end starts again, once, with its intro. The idle count is moved on to 890 when the title
// first shows it (the game's own count would take 15 seconds of frames); the last 10 frames are
// the game's.
#include "program.hpp"

#include "../../../translated/frontend/data.hpp"
#include "../../../translated/main/game/core.hpp"
#include "../../../translated/main/game/sound.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kPhaseWord = game::data::fe_phase, kScreenId = game::data::menu_screen_id,
                   kTitleIdle = frontend::data::menu_title_idle;
constexpr int32_t kIdleFrom = 890;
constexpr int kIntroFrames = 5;

std::atomic<int> g_restarts{0}, g_intro_frames{0};
std::atomic<bool> g_in_menus{false};

// The music request, asked every front-end frame: by the screen logic in the menus, by the intro
// in its own phase 0. It notes the front end's passes and moves the title's idle count on.
void music_request_watched(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t phase = rdram_read_s32(rdram, kPhaseWord);
    if (phase == 1) {
        g_in_menus = true;
        const int32_t idle = rdram_read_s32(rdram, kTitleIdle);
        if (rdram_read_s16(rdram, kScreenId) == 0 && idle > 0 && idle < kIdleFrom)
            rdram_write_u32(rdram, kTitleIdle, kIdleFrom);
    } else if (phase == 0 && g_in_menus.exchange(false)) {
        std::fprintf(stderr, "[title-idle] the front end starts again with its intro\n");
        ++g_restarts;
    }
    if (phase == 0 && g_restarts > 0) ++g_intro_frames;
    game::music_request.func(rdram, ctx);
}

void on_init(uint8_t*, RegisterContext*) { zarn::register_function_at(game::music_request, music_request_watched); }

TEST(TitleIdle, TheIdleTitleRestartsTheFrontEndOnceAndTheIntroRunsAgain) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const zarn_test::TempFolder folder("krv-title-idle-"); // removed also when the test fails
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    cart.main_word(kPhaseWord, 1); // powers on in the menus
    const fs::path rom = root / "synthetic.z64";
    {
        const std::vector<uint8_t> image = cart.native();
        std::ofstream(rom, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    const uint64_t digest = cart.digest();
    const std::string source = std::getenv("ZARN_SOURCE_DIR") != nullptr ? std::getenv("ZARN_SOURCE_DIR") : ".";
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([&] {
        if (chdir(source.c_str()) != 0) _exit(91);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
        setenv("HSK_AUTOBOOT", rom.c_str(), 1);
        // The wait counts the intro's frames; its limit and the watchdog's are hang guards only.
        std::thread([] {
            const auto until = std::chrono::steady_clock::now() + 9min;
            while (g_intro_frames < kIntroFrames && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(50ms);
            std::fprintf(stderr, "[title-idle] restarts %d, intro %s (%d intro frames, %s)\n", g_restarts.load(),
                         g_intro_frames >= kIntroFrames ? "ran" : "did not run", g_intro_frames.load(),
                         g_in_menus ? "in the menus" : "not in the menus");
            std::fflush(stderr);
            std::raise(SIGTERM);
        }).detach();
        std::thread([] {
            std::this_thread::sleep_for(10min);
            std::fprintf(stderr, "[title-idle] watchdog: the program did not end\n");
            std::fflush(stderr);
            _exit(93);
        }).detach();
        char name[] = "Krv64Zarnforged";
        char console[] = "--show-console";
        char* argv[] = {name, console, nullptr};
        const int status = krv::run_program(2, argv, {digest, on_init, nullptr});
        std::fflush(nullptr);
        _exit(status);
    });
    fs::remove_all(root);
    const std::string tail = outcome.err.substr(outcome.err.size() > 6000 ? outcome.err.size() - 6000 : 0);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal << "\n" << tail;
    EXPECT_EQ(outcome.exit_code, 0) << tail;
    // Once, and the intro's frames follow; the match never ran.
    EXPECT_NE(outcome.err.find("[title-idle] restarts 1, intro ran"), std::string::npos) << tail;
    EXPECT_EQ(outcome.err.find("[hsk][ovl] map overlay rom=0xF6D170"), std::string::npos) << tail;
}

} // namespace
