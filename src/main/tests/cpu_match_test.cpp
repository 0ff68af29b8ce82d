// A whole match of two CPU wrestlers as the program runs it, under its Vulkan renderer and the
// validation layer: the synthetic cartridge with its motions powers on in the menus, keys lead
// into a match, and from the match's start the retrace clock runs 32 times as fast (the game
// counts retraces, not time), so match time passes in seconds while every frame is still drawn;
// the fight's clock starts half a minute into the one-minute limit. The wrestlers fight until
// the time limit's judgement (or a fall), the results show, and the overlay cycle goes back to
// the front end.
#include "cartridge_program.hpp"
#include "held_keys.hpp"

#include "../../../translated/tests/cpu_match.hpp"
#include "n64os/vi.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/match_motion_data.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kMatchSpeed = 32;

std::atomic<const uint8_t*> g_rdram{nullptr};

void controller_read_fast_in_the_match(uint8_t* rdram, RegisterContext* ctx) {
    cpu_match::controller_read_watching_the_match(rdram, ctx);
    static bool fast = false;
    if (!fast && cpu_match::in_match(rdram)) {
        fast = true;
        cpu_match::set_clock_speed(kMatchSpeed);
    }
}

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(game::rumble_reset_all, cpu_match::rumble_reset_with_cpu_setup);
    zarn::register_function_at(game::controller_read, controller_read_fast_in_the_match);
}

// How far the game got: the pad reads, where the front end or the match stands.
std::string progress() {
    const uint8_t* rdram = g_rdram;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%llu pad reads, %s (front end phase %d, screen %d), match phase %d, match frames %d, fight frames %d",
        (unsigned long long)held_keys::g_reads.load(),
        rdram != nullptr && cpu_match::in_match(rdram) ? "in the match" : "not in the match",
        rdram != nullptr ? int(rdram_read_s32(rdram, 0x80040BB4)) : -1,
        rdram != nullptr ? int(rdram_read_s16(rdram, 0x80040BA4)) : -1, cpu_match::g_phase, cpu_match::g_match_frames,
        cpu_match::g_fight_frames);
    return line;
}

// Start (Return) and A (Space) in the menus until the match runs; there A alone, which the
// presentation and the results take as their skip. The trace goes out once the front end is back.
// The loop ends with the trace, or at the hang guard with how far the game got (told each minute
// on the way).
void drive() {
    const auto until = std::chrono::steady_clock::now() + cartridge_program::kDriveGuard;
    auto tell = std::chrono::steady_clock::now() + 1min;
    while (!cpu_match::g_done && std::chrono::steady_clock::now() < until) {
        if (std::chrono::steady_clock::now() >= tell) {
            tell += 1min;
            std::fprintf(stderr, "[cpu match] on the way: %s\n", progress().c_str());
        }
        const uint8_t* rdram = g_rdram;
        if (rdram == nullptr) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (cpu_match::in_match(rdram) || cpu_match::g_was_in_match) {
            hold_key(SDL_SCANCODE_SPACE);
        } else {
            hold_key(SDL_SCANCODE_RETURN);
            if (!cpu_match::in_match(rdram)) hold_key(SDL_SCANCODE_SPACE);
        }
    }
    // Inside the trace's markers, so that the checks' message shows it.
    const std::string how_far = cpu_match::g_done ? "" : "not done at the hang guard: " + progress() + "\n";
    std::fprintf(stderr, "[cpu match]\n%s%s[cpu match end]\n", how_far.c_str(),
                 cpu_match::g_done ? cpu_match::summary().c_str() : "");
    std::raise(SIGTERM);
}

TEST(CpuMatch, TwoCpuWrestlersPlayToTheJudgementUnderTheRendererAndTheCycleReturns) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const fs::path root = fs::temp_directory_path() / ("krv-cpu-match-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_match_motions(cart);
    cart.main_word(0x80040BB4, 1); // the front end powers on in its menus
    cartridge_program::add_microcodes(cart);
    ASSERT_NE(cartridge_program::microcodes(), nullptr);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    n64os::set_vi_clock({cpu_match::clock_now, cpu_match::clock_sleep_until});
    cpu_match::g_clock_start_seconds = 30; // the limit's last half minute of fight, each frame drawn
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(root, rom, cart.digest(), on_init, drive);
    n64os::set_vi_clock({});
    const std::string tail = run.err.substr(run.err.size() > 6000 ? run.err.size() - 6000 : 0);
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << tail;
    const size_t from = run.err.find("[cpu match]\n"), to = run.err.find("[cpu match end]");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << tail;
    cpu_match::expect_whole_match(run.err.substr(from, to - from));
    if (std::getenv("ZARN_PRINT_TRACE") != nullptr) std::fprintf(stderr, "%s", run.err.substr(from, to - from).c_str());
    EXPECT_EQ(run.err.find("[krv][motion]"), std::string::npos) << "a motion refused";
    EXPECT_EQ(run.err.find("] ai_"), std::string::npos) << "an AI routine refused its input";
    EXPECT_EQ(run.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    // The validation layer writes its messages to standard output.
    EXPECT_EQ((run.out + run.err).find("Validation Error"), std::string::npos) << "a validation message";
    fs::remove_all(root);
}

} // namespace
