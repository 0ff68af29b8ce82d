// The whole program as a newcomer uses it, in a child process on the test display: the launcher
// asks for the ROM (the file dialog answers with the synthetic cartridge), the settings open and
// close, the game starts and runs, and quitting through the window's close and the quit question
// ends the program with status 0 and no validation message; the quit question takes its keys while
// the game presents nothing new.
#include "cartridge_program.hpp"
#include "held_keys.hpp"
#include "program.hpp"
#include "window_capture.hpp"

#include "../../../translated/main/data.hpp"

#include "n64os/runtime.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"
#include "zarnui/config.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <Rml/Context.h>
#include <Rml/Element.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace zarnui::config {}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each step waits for what the program does next; the limit is a hang guard only, far above what
// a slow machine needs, and a step that does not come names itself.
constexpr std::chrono::minutes kStepGuard{4};

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit = kStepGuard) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void key(SDL_Keycode code, SDL_Scancode scancode) {
    held_keys::push_ui_key(code, scancode);
    std::this_thread::sleep_for(150ms);
}

bool shown(zarnui::ContextId id) { return id.id != zarnui::ContextId{}.id && zarnui::is_context_shown(id); }

std::string start_text() {
    std::lock_guard lock(zarnui::ui_mutex);
    zarnui::LauncherMenu* launcher = zarnui::get_launcher_menu();
    if (launcher == nullptr || launcher->game_options_menu == nullptr ||
        launcher->game_options_menu->start_option == nullptr)
        return "";
    return launcher->game_options_menu->start_option->text;
}

// The launcher option that has the focus: its place in the menu, or -1 for none of them.
int focused_option() {
    std::lock_guard lock(zarnui::ui_mutex);
    zarnui::LauncherMenu* launcher = zarnui::get_launcher_menu();
    if (!zarnui::ui_state || launcher == nullptr || launcher->game_options_menu == nullptr) return -1;
    const Rml::Element* focus = zarnui::ui_state->rml_context->GetFocusElement();
    const std::vector<zarnui::GameOption*>& options = launcher->game_options_menu->options;
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i] != nullptr && focus == options[i]->get_base()) return int(i);
    return -1;
}

bool sdl_queue_empty() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0; }

// Moves the focus to the launcher's option at `index` (0 is the start option), a key at a time,
// each press seen to land before the next. The UI takes queued keys only as it presents, which a
// loaded machine slows: a press is repeated only once the program has taken the last one from
// SDL's queue and seconds have passed without the focus moving. With no option focused, `first`
// is pressed: a first key only switches the UI to keyboard mode, which focuses the start option.
bool focus_option(int index, SDL_Keycode first, SDL_Scancode first_scancode) {
    for (int i = 0; i < 12; ++i) {
        const int now = focused_option();
        if (now == index) return true;
        if (now < 0)
            key(first, first_scancode);
        else if (now < index)
            key(SDLK_DOWN, SDL_SCANCODE_DOWN);
        else
            key(SDLK_UP, SDL_SCANCODE_UP);
        if (!wait_for(sdl_queue_empty)) return false;
        wait_for([now] { return focused_option() != now; }, 15s);
    }
    return focused_option() == index;
}

// The settings modal's backdrop where the modal's box leaves it uncovered (the window's edges, above
// the prompt bar, which has a backdrop of its own):
// the theme's BGOverlay, (182, 194, 221) at alpha 26, blended over the black placeholder picture
// that the hidden launcher no longer covers, c x 26 / 255 in each channel.
bool backdrop_is_dim(std::string& seen) {
    const int want[3] = {int(std::lround(182 * 26 / 255.0)), int(std::lround(194 * 26 / 255.0)),
                         int(std::lround(221 * 26 / 255.0))};
    seen.clear();
    bool all = true;
    for (const auto& [fx, fy] :
         {std::pair{0.02, 0.5}, std::pair{0.5, 0.02}, std::pair{0.98, 0.5}, std::pair{0.02, 0.9}}) {
        const std::optional<WindowPixel> p = window_pixel("Korvalis 64: Zarnforged", fx, fy, long(getpid()));
        if (!p) return false;
        seen += " (" + std::to_string(p->r) + "," + std::to_string(p->g) + "," + std::to_string(p->b) + ")";
        all = all && std::abs(p->r - want[0]) <= 2 && std::abs(p->g - want[1]) <= 2 && std::abs(p->b - want[2]) <= 2;
    }
    return all;
}

// Set once the user's last step is told, so the program's end does not cut it off.
std::atomic<bool> g_drive_done{false};

// Plays the user; each step it saw is a "[flow]" line, and a step that does not come fails it.
void drive() {
    auto step = [](const char* what, bool ok) {
        std::fprintf(stderr, "[flow] %s: %s\n", what, ok ? "yes" : "NO");
        if (!ok) {
            std::fflush(stderr);
            _exit(90);
        }
    };
    step("launcher shown", wait_for([] { return shown(zarnui::get_launcher_context_id()); }));
    step("load rom offered", start_text() == "Load ROM");
    // A first key only switches the UI to keyboard mode, which focuses the start option.
    step("start option focused", focus_option(0, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    step("rom accepted", wait_for([] { return start_text() == "Start Game"; }));
    // Settings, two below the start option.
    step("settings option focused", focus_option(2, SDLK_DOWN, SDL_SCANCODE_DOWN));
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    step("settings opened", wait_for([] { return shown(zarnui::config::get_config_modal_context()); }));
    step("launcher hidden", !shown(zarnui::get_launcher_context_id()));
    std::string backdrop;
    const bool dim = wait_for([&] { return backdrop_is_dim(backdrop); });
    std::fprintf(stderr, "[flow] settings backdrop read%s\n", backdrop.c_str());
    step("settings backdrop is the theme's faint dim over black", dim);
    key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    step("settings closed, launcher back", wait_for([] {
             return !shown(zarnui::config::get_config_modal_context()) && shown(zarnui::get_launcher_context_id());
         }));
    step("start option focused again", focus_option(0, SDLK_UP, SDL_SCANCODE_UP));
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    step("game started", wait_for([] { return zarn::is_game_started(); }));
    step("launcher gone", wait_for([] { return !shown(zarnui::get_launcher_context_id()); }));
    // The game boots through its audio start and its main thread loads the front end; the player
    // starts on the title (Return, the pad's Start) and confirms a single match and its start
    // (Space, the pad's A) until the front end hands over to the match. (A fight ends by the
    // wrestlers' own doing, which nobody here does: the return is the boot test's.)
    step("overlays alternate", wait_for([] {
             if (zarn::overlay_switch_count() >= 2) return true;
             cartridge_program::menu_keys_to_a_match();
             return zarn::overlay_switch_count() >= 2;
         }));
    step("game still running", zarn::game_state() == zarn::GameStart);
    // The window's close request asks first. The cartridge's overlay stand-ins present nothing
    // new by now: the UI still draws and takes its keys (Cancel is focused).
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    step("quit question", wait_for([] { return shown(zarnui::get_prompt_elements().context); }));
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    step("quit question cancelled by its key", wait_for([] { return !shown(zarnui::get_prompt_elements().context); }));
    step("game still running after cancel", zarn::game_state() == zarn::GameStart);
    SDL_PushEvent(&quit);
    step("quit question again", wait_for([] { return shown(zarnui::get_prompt_elements().context); }));
    key(SDLK_LEFT, SDL_SCANCODE_LEFT);
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    // The program ends soon after its exit request: the step is looked for at once, not every 20 ms.
    bool requested = false;
    for (auto end = std::chrono::steady_clock::now() + kStepGuard; !requested && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms))
        requested = n64os::exit_requested();
    step("quit confirmed", requested);
    g_drive_done = true;
    // The program ends from here on; the parent sees its exit status.
    wait_for([] { return zarn::game_state() == zarn::GameQuit; });
}

TEST(Flow, PickTheCartridgeOpenAndCloseSettingsStartTheGameAndQuit) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const zarn_test::TempFolder folder("krv-flow-"); // removed also when the test fails
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    cart.main_word(game::data::fe_phase, 1); // powers on in the menus: the intro would take seconds of retraces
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
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        unsetenv("HSK_AUTOBOOT");
        zarnui::file_dialog::set_backend([rom](bool) { return zarnui::file_dialog::Answer{true, {rom}}; });
        std::thread(drive).detach();
        // A program that never ends fails the test instead of holding it.
        std::thread([] {
            std::this_thread::sleep_for(10min);
            std::fprintf(stderr, "[flow] watchdog: the program did not end\n");
            std::fflush(stderr);
            _exit(93);
        }).detach();
        char name[] = "Krv64Zarnforged";
        char console[] = "--show-console";
        char* argv[] = {name, console, nullptr};
        const int status = krv::run_program(2, argv, {digest, cartridge_program::init_with_held_keys, nullptr});
        for (int i = 0; i < 250 && !g_drive_done; ++i) std::this_thread::sleep_for(20ms);
        std::fflush(nullptr);
        _exit(status);
    });
    const std::string all = outcome.out + outcome.err;
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal << "\n" << outcome.err.substr(0, 6000);
    EXPECT_EQ(outcome.exit_code, 0) << cartridge_program::tail_of(outcome.err);
    {
        std::string steps;
        for (size_t at = all.find("[flow]"); at != std::string::npos; at = all.find("[flow]", at + 1))
            steps += all.substr(at, all.find('\n', at) - at + 1);
        std::fprintf(stderr, "%s", steps.c_str());
    }
    for (const char* line : {"[flow] launcher shown: yes", "[flow] rom accepted: yes", "[flow] settings opened: yes",
                             "[flow] settings backdrop is the theme's faint dim over black: yes",
                             "[flow] settings closed, launcher back: yes", "[flow] game started: yes",
                             "[flow] overlays alternate: yes", "[flow] game still running: yes",
                             "[flow] quit question: yes", "[flow] quit question cancelled by its key: yes",
                             "[flow] quit question again: yes", "[flow] quit confirmed: yes"})
        EXPECT_NE(all.find(line), std::string::npos) << line;
    EXPECT_EQ(all.find("Validation Error"), std::string::npos) << "a validation message";
    EXPECT_EQ(all.find("[ERROR]"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "data" / "Krv64Zarnforged")) << "the program's folder";
    fs::remove_all(root);
}

} // namespace
