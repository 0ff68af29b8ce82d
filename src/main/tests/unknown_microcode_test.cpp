// A ROM whose graphics microcode the renderer does not know: the window says so once, in a banner
// that leaves the game its keys, and the banner's button ends the game for the launcher. The
// synthetic cartridge's microcode segments are words of our own, which the renderer's built-in
// list does not hold.
#include "cartridge_program.hpp"
#include "held_keys.hpp"
#include "program.hpp"

#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"
#include "zarnui/banner.hpp"
#include "zarnui/elements.hpp"
#include "zarnui/ui_state.hpp"

#include <Rml/Element.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits on the program's own progress; the limit is a hang guard only.
bool wait_for(const std::function<bool()>& condition) {
    cartridge_program::DriveGuard guard;
    while (guard.holds()) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void step(const char* what, bool ok) {
    std::fprintf(stderr, "[umc] %s: %s\n", what, ok ? "yes" : "NO");
    if (!ok) {
        std::fflush(stderr);
        _exit(90);
    }
}

// The banner's button centre in window pixels; false while it has no box yet.
bool button_centre(int& x, int& y) {
    std::lock_guard lock(zarnui::ui_mutex);
    zarnui::Button* button = zarnui::get_banner_elements().button;
    if (button == nullptr) return false;
    const Rml::Element* e = button->get_base();
    const Rml::Vector2f o = e->GetAbsoluteOffset(Rml::BoxArea::Border);
    const Rml::Vector2f z = e->GetBox().GetSize(Rml::BoxArea::Border);
    if (z.x <= 0 || z.y <= 0) return false;
    x = int(o.x + z.x / 2);
    y = int(o.y + z.y / 2);
    return true;
}

void push_mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
    std::this_thread::sleep_for(200ms);
}

void drive() {
    step("told in the window", wait_for(zarnui::is_banner_shown));
    // The game keeps its keys under the banner: the player gets from the title into a match.
    step("overlays alternate under the banner", wait_for([] {
             if (zarn::overlay_switch_count() >= 2) return true;
             cartridge_program::menu_keys_to_a_match();
             return zarn::overlay_switch_count() >= 2;
         }));
    int x = 0, y = 0;
    step("button laid out", wait_for([&] { return button_centre(x, y); }));
    push_mouse(SDL_MOUSEMOTION, 1, 1);
    push_mouse(SDL_MOUSEMOTION, x, y);
    push_mouse(SDL_MOUSEBUTTONDOWN, x, y);
    push_mouse(SDL_MOUSEBUTTONUP, x, y);
    // The program ends from here on: what it did is told by the program's end below.
}

void back_to_launcher() { std::fprintf(stderr, "[umc] back to the launcher asked\n"); }

TEST(UnknownMicrocode, ToldOnceInTheWindowAndTheButtonLeadsBackToTheLauncher) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const zarn_test::TempFolder folder("krv-umc-");
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    cart.main_word(game::data::fe_phase, 1); // powers on in the menus: the intro would take seconds of retraces
    const fs::path rom = cartridge_program::write_rom(cart, root);
    const uint64_t digest = cart.digest();
    // For trying the banner by hand: the cartridge and the digest to build it with
    // (ZARN_ROM_DIGEST=0x... tools/run shows the banner; to play the cartridge, see ByHand).
    if (const char* keep = std::getenv("ZARN_KEEP_SYNTHETIC_ROM")) {
        fs::copy_file(rom, keep, fs::copy_options::overwrite_existing);
        std::fprintf(stderr, "[umc] cartridge kept as %s, digest 0x%016llX\n", keep, (unsigned long long)digest);
    }
    // The renderer's built-in microcode list, and the test's own end for the way back.
    const zarn_test::ChildOutcome outcome =
        cartridge_program::run_program_over(root, rom, digest, nullptr, drive, [](krv::ProgramOptions& o) {
            o.microcode_database = nullptr;
            o.back_to_launcher = back_to_launcher;
        });
    const std::string tail = cartridge_program::tail_of(outcome.err);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal << "\n" << tail;
    EXPECT_EQ(outcome.exit_code, 0) << tail;
    for (const char* line : {"[umc] told in the window: yes", "[umc] overlays alternate under the banner: yes",
                             "[umc] back to the launcher asked"})
        EXPECT_NE(outcome.err.find(line), std::string::npos) << line << "\n" << tail;
    // Said once in the window, and the renderer's own report once per microcode (the game has
    // two), not at every display list.
    EXPECT_EQ(zarn_test::count_of(outcome.err, "not in the renderer's list: told in the window"), 1u) << tail;
    EXPECT_LE(zarn_test::count_of(outcome.err, "Unable to find a matching GBI"), 2u) << tail;
    fs::remove_all(root);
}

} // namespace
