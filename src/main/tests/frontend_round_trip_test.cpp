// The front end's round trip as the program runs it, under its Vulkan renderer and the validation
// layer: the synthetic cartridge from power-on through the intro and the menus (driven by keys)
// into a single match, whose fight is ended at once; back in the menus the front end takes the
// result (the one the translated stats test writes as the front end starts again: side 0 won,
// character 5 in slot 0, counters 1..10) into character 5's record and counts it up on the tally
// screen 25. A second run of the program over the same data folder reads the record back from the
// battery file the first run's front end wrote.
#include "cartridge_program.hpp"
#include "held_keys.hpp"

#include "../../../translated/frontend/data.hpp"
#include "../../../translated/frontend/stats.hpp"
#include "../../../translated/main/game/core.hpp"
#include "../../../translated/tests/stats_round_trip.hpp"
#include "../../../translated/tests/synthetic_boot.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace frontend;

constexpr uint32_t kPhaseWord = game::data::fe_phase, kRequestWord = frontend::data::request_code;

std::atomic<const uint8_t*> g_rdram{nullptr};
std::atomic<bool> g_written{false}, g_done{false};
uint32_t g_number = 0;
stats_round_trip::Tally g_tally;

bool in_match(const uint8_t* rdram) {
    return rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark;
}

// The front end's start after the match: the match's result as the test wants it.
void entries_then_result(uint8_t* rdram, RegisterContext* ctx) {
    game::db_entries_init.func(rdram, ctx);
    if (synthetic_boot::g_matches < 1 || g_written) return;
    g_number = stats_round_trip::write_result(rdram);
    std::fprintf(stderr, "[round-trip] result written: record %u\n", g_number);
    g_written = true;
}

// Each controller read: the fight's end in the match, and after it screen 25's two lines as they count.
void controller_read_watching_the_tally(uint8_t* rdram, RegisterContext* ctx) {
    synthetic_boot::controller_read_ending_the_fight(rdram, ctx);
    if (!g_written || g_done || in_match(rdram) ||
        rdram_read_s16(rdram, game::data::menu_screen_id) != int32_t(kScreenResults))
        return;
    if (!g_tally.step(rdram)) return;
    const std::string lines = stats_round_trip::tally_lines(rdram, g_tally, g_number);
    for (size_t from = 0, to; (to = lines.find('\n', from)) != std::string::npos; from = to + 1)
        std::fprintf(stderr, "[round-trip] %s\n", lines.substr(from, to - from).c_str());
    g_done = true;
}

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(game::rumble_reset_all, stats_round_trip::rumble_reset_with_wrestlers);
    zarn::register_function_at(game::db_entries_init, entries_then_result);
    zarn::register_function_at(game::controller_read, controller_read_watching_the_tally);
}

// The second run: once the front end's start has loaded the save (it sets up its cameras then),
// the packed record of the first run's character and the record unpacked from it.
uint32_t g_second_number = 0;
void cameras_then_record(uint8_t* rdram, RegisterContext* ctx) {
    game::cam_setup_view.func(rdram, ctx);
    if (g_done) return;
    std::fprintf(stderr, "[round-trip] %s", stats_round_trip::read_back(rdram, ctx, g_second_number).c_str());
    g_done = true;
}
void on_init_again(uint8_t*, RegisterContext*) {
    zarn::register_function_at(game::cam_setup_view, cameras_then_record);
}

// The first run's keys: A (Space) in the intro, which takes it as its skip and hands over to the
// menus sooner; there Start on the title (Return) and A (Space) until the match runs; in the match A alone (the presentation and the results take it as their
// skip); back in the menus A only for a request's page.
// The waits count the game's reads; the hang guard only ends a run that makes no progress.
void drive() {
    cartridge_program::DriveGuard guard;
    while (guard.holds() && (g_rdram == nullptr || rdram_read_u32(g_rdram, kPhaseWord) != 1)) {
        if (g_rdram == nullptr)
            std::this_thread::sleep_for(20ms);
        else
            hold_key(SDL_SCANCODE_SPACE);
    }
    while (g_rdram != nullptr && !g_done && guard.holds()) {
        const uint8_t* rdram = g_rdram;
        if (in_match(rdram))
            hold_key(SDL_SCANCODE_SPACE);
        else if (synthetic_boot::g_matches < 1) {
            cartridge_program::menu_keys_to_a_match([rdram] { return in_match(rdram); });
        } else if (rdram_read_s32(rdram, kRequestWord) != 0)
            hold_key(SDL_SCANCODE_SPACE);
        else
            std::this_thread::sleep_for(20ms);
    }
    const uint8_t* rdram = g_rdram;
    std::fprintf(stderr,
                 "[round-trip] done: %s (%llu controller reads, matches %d, result written: %s, %s, screen %d)\n",
                 g_done ? "yes" : "no", (unsigned long long)held_keys::g_reads.load(), int(synthetic_boot::g_matches),
                 g_written ? "yes" : "no", rdram != nullptr && in_match(rdram) ? "in the match" : "not in the match",
                 rdram != nullptr ? int(rdram_read_s16(rdram, game::data::menu_screen_id)) : -1);
    std::raise(SIGTERM);
}

// The second run only waits for the record read back.
void wait_for_the_record() {
    cartridge_program::DriveGuard guard;
    while (!g_done && guard.holds()) std::this_thread::sleep_for(20ms);
    if (!g_done)
        std::fprintf(stderr, "[round-trip] no record read back at the hang guard (%llu controller reads)\n",
                     (unsigned long long)held_keys::g_reads.load());
    std::raise(SIGTERM);
}

zarn_test::ChildOutcome run_program_over(const fs::path& root, const fs::path& rom, uint64_t digest,
                                         void (*init)(uint8_t*, RegisterContext*), void (*driver)()) {
    return cartridge_program::run_program_over(root, rom, digest, init, driver);
}

TEST(FrontEndRoundTrip, TheMatchsResultIsTalliedUnderTheRendererAndItsSaveReadAfterARestart) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const zarn_test::TempFolder folder("krv-round-trip-"); // removed also when the test fails
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    const uint8_t group_ends[4] = {3, 7, 10, 0};
    cart.overlay_bytes(zarn_test::Overlay::Frontend, frontend::data::stats_group_ends, group_ends);
    cartridge_program::add_microcodes(cart);
    ASSERT_NE(cartridge_program::microcodes(), nullptr);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    const zarn_test::ChildOutcome run = run_program_over(root, rom, cart.digest(), on_init, drive);
    const std::string tail = cartridge_program::tail_of(run.err);
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << tail;
    // The real match entry ran, its fight ended and the front end took the result.
    EXPECT_NE(run.err.find("[hsk][ovl] map overlay rom=0xF6D170 -> 0x80088000"), std::string::npos) << tail;
    EXPECT_NE(run.err.find("[boot] match finished"), std::string::npos) << tail;
    ASSERT_NE(run.err.find("[round-trip] done: yes"), std::string::npos) << tail;
    // Groups 1..3 and 4..7 of the counters count up to 6 and 22; one win: total 1, ratio 1000,
    // and the packed entry in the save buffer.
    EXPECT_NE(run.err.find("[round-trip] line0=-1 2 5 6 \n"), std::string::npos) << tail;
    EXPECT_NE(run.err.find("[round-trip] line1=-1 2 5 8 11 14 17 20 22 \n"), std::string::npos) << tail;
    EXPECT_NE(run.err.find("[round-trip] record=1/1/0/0/1000 entry=0001000000000000"), std::string::npos) << tail;
    EXPECT_EQ(run.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    // The validation layer writes its messages to standard output.
    EXPECT_EQ((run.out + run.err).find("Validation Error"), std::string::npos) << "a validation message";

    const size_t at = run.err.find("[round-trip] result written: record ");
    ASSERT_NE(at, std::string::npos) << tail;
    g_second_number = uint32_t(std::stoul(run.err.substr(at + 36)));
    const zarn_test::ChildOutcome again =
        run_program_over(root, rom, cart.digest(), on_init_again, wait_for_the_record);
    const std::string again_tail = cartridge_program::tail_of(again.err);
    EXPECT_TRUE(again.exited && again.exit_code == 0) << "signal " << again.term_signal << "\n" << again_tail;
    EXPECT_NE(again.err.find("[round-trip] again entry=0001000000000000 record=1/1"), std::string::npos) << again_tail;
    // The validation layer writes its messages to standard output.
    EXPECT_EQ((again.out + again.err).find("Validation Error"), std::string::npos) << "a validation message";
    fs::remove_all(root);
}

} // namespace
