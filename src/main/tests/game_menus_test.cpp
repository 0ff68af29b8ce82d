// The game's menus as a player uses them, under the program's Vulkan renderer: the synthetic
// cartridge powers on in the front end's menus, the settings menu opens over the game by Escape,
// and quitting from it (the quit question, answered Quit) ends the process: every thread of the
// runtime and the game has ended when the runtime's start returns, and none says it was left.
#include "cartridge_program.hpp"
#include "held_keys.hpp"

#include "n64os/runtime.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarnui/config.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_frame.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace game_menus_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::atomic<const uint8_t*> g_menus_rdram{nullptr};
void menus_on_init(uint8_t* rdram, RegisterContext*) { g_menus_rdram = rdram; }

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A key as the window system gives it to the UI (the UI takes queued events as it presents).
void ui_key(SDL_Keycode code, SDL_Scancode scancode) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
}

bool shown(zarnui::ContextId id) { return id.id != zarnui::ContextId{}.id && zarnui::is_context_shown(id); }

// Waits for `condition`, pressing `again` each time the UI has taken the last press without the
// condition coming true; the guard is a hang guard only.
bool wait_for(const std::function<bool()>& condition, const std::function<void()>& again = {}) {
    const auto until = std::chrono::steady_clock::now() + cartridge_program::kDriveGuard;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        if (again && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) again();
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The player's steps; each is a "[menus]" line, and one that does not come ends the run.
void quit_from_the_menu() {
    auto step = [](const char* what, bool ok) {
        std::fprintf(stderr, "[menus] %s: %s\n", what, ok ? "yes" : "NO");
        if (!ok) std::raise(SIGTERM);
        return ok;
    };
    if (!step("the game reads its keys", wait_for([] { return held_keys::g_reads >= 60; }))) return;
    if (!step("the menu opens by Escape", wait_for([] { return shown(zarnui::config::get_config_modal_context()); },
                                                   [] { ui_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE); })))
        return;
    // The menu's quit asks the question the window's close request asks.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    if (!step("the quit question", wait_for([] { return shown(zarnui::get_prompt_elements().context); }))) return;
    ui_key(SDLK_LEFT, SDL_SCANCODE_LEFT);
    ui_key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    while (!n64os::exit_requested()) std::this_thread::sleep_for(1ms);
    std::fprintf(stderr, "[menus] exit requested at %lld\n", (long long)steady_ns());
}

// The names of the process's threads but the calling one.
std::string other_threads() {
    std::string names;
    const std::string self = std::to_string(gettid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names += "<" + name + ">";
    }
    return names;
}

TEST(GameMenus, QuitFromTheMenuEndsEveryThreadOfTheRuntimeAndTheGame) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const fs::path root = fs::temp_directory_path() / ("krv-game-menus-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    cart.main_word(game::data::fe_phase, 1); // powers on in the menus
    cartridge_program::add_microcodes(cart);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    // A cache of the run's own: the renderer's pipelines are compiled, and their warming is still
    // under way at the quit, as at a first start.
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(
        root, rom, cart.digest(), menus_on_init, quit_from_the_menu, cartridge_program::kWatchdog, nullptr,
        [] { std::fprintf(stderr, "[menus] threads left: %s\n", other_threads().c_str()); });
    const int64_t ended = steady_ns();
    unsetenv("XDG_CACHE_HOME");
    fs::remove_all(root);
    const std::string tail = run.err.substr(run.err.size() > 6000 ? run.err.size() - 6000 : 0);
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << tail;
    for (const char* line : {"[menus] the game reads its keys: yes", "[menus] the menu opens by Escape: yes",
                             "[menus] the quit question: yes"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << tail;
    const size_t at = run.err.find("[menus] exit requested at ");
    ASSERT_NE(at, std::string::npos) << tail;
    std::printf("[menus] from Quit to the process's end: %.3f s\n",
                double(ended - std::stoll(run.err.substr(at + 26))) / 1e9);
    for (const char* left :
         {"leaving them", "leaving it", "RDRAM kept", "ending with a thread still running", "have not ended"})
        EXPECT_EQ(run.err.find(left), std::string::npos) << left << "\n" << tail;
    // The runtime's threads and the game's are joined; the renderer's driver threads go with the process.
    const size_t threads = run.err.find("[menus] threads left: ");
    ASSERT_NE(threads, std::string::npos) << tail;
    const std::string left = run.err.substr(threads, run.err.find('\n', threads) - threads);
    for (const char* name : {"<game>", "<Timer Thread>", "<VI Thread>", "<SP Task Thread>", "<Game Start Thre>"})
        EXPECT_EQ(left.find(name), std::string::npos) << name << " in " << left;
}

} // namespace game_menus_test
