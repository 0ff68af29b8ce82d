// The booted match as the program shows it: the synthetic cartridge started by the program's
// autoboot runs through the front end's intro, which hands over by itself, and its menus, driven
// by keys, under the validation layer, into the real match entry; the match starts with two
// wrestlers of the cartridge's boxes (one on the keyboard's pad, one on the CPU) in the ring of
// arena 0, its presentation is skipped with A, and a frame of the fight is held while the
// program's own renderer (the one a user's run has) goes on presenting; the window read back from
// the test display, at the console's 320 x 240, shows the mat and its square, the posts, the
// ropes and both wrestlers in their colours. ZARN_MATCH_FRAME_PNG=path writes the picture.
#include "cartridge_program.hpp"
#include "held_keys.hpp"
#include "window_capture.hpp"

#include "../../../translated/main/game/core.hpp"
#include "../../../translated/match/data.hpp"
#include "n64os/events.hpp"
#include "n64os/mesg.hpp"
#include "n64os/vi.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/match_model_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;
// The match's frame counter (its overlay data) and phase (5: the fight), and the fight's frame
// held (the wrestlers still at their start points).
constexpr uint32_t kMatchFrameCounter = match::data::match_frame_counter, kMatchPhase = match::data::match_phase;
constexpr uint32_t kFightFramesHeld = 2;

// A message queue of the test's own, in RDRAM the game leaves alone (past its 4 MiB).
constexpr uint32_t kHoldQueue = 0x807FFF00, kHoldBuffer = 0x807FFF20;

std::atomic<bool> g_held{false};
std::atomic<int64_t> g_fight_start{-1};
// The scheduler's completions of tasks begun and ended: one under way may still swap a frame.
std::atomic<uint32_t> g_completions_begun{0}, g_completions_ended{0};

void sched_task_complete_counted(uint8_t* rdram, RegisterContext* ctx) {
    g_completions_begun.fetch_add(1);
    game::sched_task_complete.func(rdram, ctx);
    g_completions_ended.fetch_add(1);
}

// The game's frame request. At the request of the frame after the held one the match's thread
// first waits, through the game's own idle request, until every graphics task sent so far has
// completed (the graphics thread reads their notices meanwhile: a task completed once it waits
// for a request no more would block the scheduler for good on its notice queue, which the
// retraces fill, before the frame's swap); then it waits on a queue of its own. The held frame is
// the last one swapped, and the screen keeps it.
void frame_request_then_hold(uint8_t* rdram, RegisterContext* ctx) {
    const bool fight = rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark &&
                       rdram_read_u8(rdram, kMatchPhase) == 5 && !g_held;
    const uint32_t counter = rdram_read_u32(rdram, kMatchFrameCounter);
    if (fight && g_fight_start < 0) g_fight_start = counter;
    if (fight && counter - uint32_t(g_fight_start) > kFightFramesHeld) {
        const uint32_t request = gpr_u32(ctx, reg::a0);
        call(rdram, ctx, game::gfx_wait_idle);
        call(rdram, ctx, os::osCreateMesgQueue, {kHoldQueue, kHoldBuffer, 1});
        g_held = true;
        call(rdram, ctx, os::osRecvMesg, {kHoldQueue, 0, uint32_t(os::kBlock)});
        set_gpr_u32(ctx, reg::a0, request);
    }
    game::gfx_frame_request.func(rdram, ctx);
}

// The match's first call (rumble_reset_all with 0): the front end's single match (its slots
// reset) set up with the two wrestlers and their attribute bytes (slot 0 on controller 1, slot 1
// on the CPU: the rule flags' one-on-one rule and CPU bit of slot 1) in the ring's arena.
void rumble_reset_with_two_wrestlers(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 0 &&
        rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark) {
        const int32_t selections[4] = {zarn_test::match_models::kRedSelection, zarn_test::match_models::kGreenSelection,
                                       -1, -1};
        for (uint32_t slot = 0; slot < 4; ++slot) {
            rdram_write_u32(rdram, game::data::slot_character + 4 * slot, uint32_t(selections[slot]));
            rdram_write_u32(rdram, game::data::slot_pad + 4 * slot, slot == 0 ? 1 : 0);
            for (uint32_t b = 0; b < 8; ++b)
                rdram_write_u8(rdram, game::data::slot_attr + 8 * slot + b, b == 0 ? 200 : b < 6 ? 100 : 0);
        }
        rdram_write_u8(rdram, game::data::arena, zarn_test::match_models::kRingArena);
        rdram_write_u16(rdram, game::data::rule_flags, 0x0100 | 0x0002);
    }
    game::rumble_reset_all.func(rdram, ctx);
}

// The game's memory, for the drive to see the front end's phase word (0 intro, 1 menus).
std::atomic<const uint8_t*> g_rdram{nullptr};
constexpr uint32_t kPhaseWord = game::data::fe_phase;

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(game::gfx_frame_request, frame_request_then_hold);
    zarn::register_function_at(game::rumble_reset_all, rumble_reset_with_two_wrestlers);
    zarn::register_function_at(game::sched_task_complete, sched_task_complete_counted);
}

// Once the match's thread is held every task of the held frame has completed; it is shown once no
// completion (which swaps after its notice) is under way and the VI shows the last swap.
bool held_frame_done() {
    return g_held && g_completions_ended.load() == g_completions_begun.load() &&
           n64os::osViGetNextFramebuffer() == n64os::osViGetCurrentFramebuffer();
}

// Waits until the "Gfx Thread" has run `n` more screen updates (or the guard ends the wait).
void wait_screen_updates(uint32_t n, cartridge_program::DriveGuard& guard) {
    const uint32_t from = n64os::screen_updates_shown();
    while (n64os::screen_updates_shown() - from < n && guard.holds()) std::this_thread::sleep_for(5ms);
}

// The pixels of the picture within 24 of a colour in every channel, by region (the whole
// picture when none is given).
struct Region {
    int x0 = 0, y0 = 0, x1 = kWidth, y1 = kHeight;
};
int pixels_of(const std::vector<uint8_t>& p, zarn_test::match_models::Rgb c, Region r = {}) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const uint8_t* q = &p[(size_t(y) * kWidth + size_t(x)) * 4];
            bool near = true;
            for (int k = 0; k < 3; ++k) near = near && std::abs(int(q[k]) - int(c[size_t(k)])) <= 24;
            n += near ? 1 : 0;
        }
    return n;
}

// The fight's first frames from the camera's starting shot (above the ring's near side, looking
// across it): the mat fills the lower picture with the orange square on it, a post stands at each
// far corner, the ropes run between them, and the wrestlers stand at their start points facing each
// other (side-on to the camera), the red one (slot 0) left of the middle and the green one right of
// it; little is left of the clear colour.
void check_fight_frame(const std::vector<uint8_t>& p) {
    namespace mm = zarn_test::match_models;
    constexpr mm::Rgb kRope = {mm::kRopeGrey, mm::kRopeGrey, mm::kRopeGrey}, kClear = {0, 0, 0};
    constexpr Region kLeft = {0, 0, kWidth / 2, kHeight}, kRight = {kWidth / 2, 0, kWidth, kHeight};
    constexpr Region kLower = {0, kHeight / 2, kWidth, kHeight}, kUpper = {0, 0, kWidth, kHeight / 2};
    const int all = kWidth * kHeight;
    EXPECT_GT(pixels_of(p, mm::kMat, kLower), all / 5) << "the mat";
    EXPECT_GT(pixels_of(p, mm::kMatSquare, {kWidth / 4, kHeight / 2, 3 * kWidth / 4, kHeight}), all / 50)
        << "the square on the mat";
    for (const Region& side : {kLeft, kRight}) {
        EXPECT_GT(pixels_of(p, mm::kPost, {side.x0, 0, side.x1, kHeight / 2 + kHeight / 8}), 200)
            << "a post at x " << side.x0;
        EXPECT_GT(pixels_of(p, kRope, {side.x0, kHeight / 4, side.x1, kHeight / 2 + kHeight / 8}), 500)
            << "ropes at x " << side.x0;
    }
    EXPECT_GT(pixels_of(p, mm::kRed, kLeft), all / 100) << "the red wrestler";
    EXPECT_LT(pixels_of(p, mm::kRed, kRight), all / 500) << "the red wrestler on the right";
    EXPECT_GT(pixels_of(p, mm::kGreen, kRight), all / 100) << "the green wrestler";
    EXPECT_LT(pixels_of(p, mm::kGreen, kLeft), all / 500) << "the green wrestler on the left";
    EXPECT_GT(pixels_of(p, mm::kSkin, kUpper), all / 100) << "the wrestlers' heads and arms";
    EXPECT_LT(pixels_of(p, kClear), all / 2) << "the clear colour";
}

bool in_match() {
    return g_rdram != nullptr && rdram_read_u32(g_rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark;
}

void drive(const fs::path& picture) {
    // The intro runs by itself and hands over to the menus; there the player starts on the title
    // (Return, the pad's Start) and confirms a single match and its start (Space, the pad's A);
    // in the match A alone skips the wrestlers' presentation, and once the fight runs no key is
    // held (Start would pause it).
    // The waits count the game's progress; the hang guard only ends a run that makes none, and the
    // lines tell how far it got.
    const auto start = std::chrono::steady_clock::now();
    cartridge_program::DriveGuard guard;
    const auto seconds = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    while (guard.holds() && (g_rdram == nullptr || rdram_read_u32(g_rdram, kPhaseWord) != 1))
        std::this_thread::sleep_for(20ms);
    std::fprintf(stderr, "[match-frame] intro handed over: %s (%.1f s)\n",
                 g_rdram != nullptr && rdram_read_u32(g_rdram, kPhaseWord) == 1 ? "yes" : "no", seconds());
    bool told_match = false;
    const auto held = [] { return g_held.load(); };
    while (!g_held && guard.holds()) {
        if (in_match() && !told_match) {
            told_match = true;
            std::fprintf(stderr, "[match-frame] match: %.1f s\n", seconds());
        }
        if (!in_match()) {
            cartridge_program::menu_keys_to_a_match(held);
        } else if (rdram_read_u8(g_rdram, kMatchPhase) >= 5) {
            std::this_thread::sleep_for(20ms);
        } else {
            hold_key(SDL_SCANCODE_SPACE, held);
        }
    }
    std::fprintf(stderr, "[match-frame] held: %s (%.1f s, %llu controller reads, %s, match phase %d)\n",
                 g_held ? "yes" : "no", seconds(), (unsigned long long)held_keys::g_reads.load(),
                 in_match() ? "in the match" : "not in the match",
                 in_match() ? int(rdram_read_u8(g_rdram, kMatchPhase)) : -1);
    // Once the held frame is swapped and shown the screen updates keep it. A read raises the
    // window above other programs' on the display, which uncovers it: the picture has settled
    // once two reads, each after a few screen updates, agree.
    bool done = false;
    while (g_held && !(done = held_frame_done()) && guard.holds()) std::this_thread::sleep_for(5ms);
    std::fprintf(stderr, "[match-frame] held frame done: %s (%.1f s)\n", done ? "yes" : "no", seconds());
    std::vector<uint8_t> last, now;
    bool same = false;
    while (done && !same && guard.holds()) {
        wait_screen_updates(4, guard);
        const std::optional<WindowImage> shown = window_image("Korvalis 64: Zarnforged", long(::getpid()));
        if (!shown) continue;
        now = console_pixels(*shown, kWidth, kHeight);
        same = now == last;
        last = now;
    }
    std::fprintf(stderr, "[match-frame] settled: %s\n", same ? "yes" : "no");
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(now.data()), std::streamsize(now.size()));
    n64os::enqueue_external_message(kHoldQueue, 1, false, false);
    std::this_thread::sleep_for(100ms);
    std::raise(SIGTERM);
}

TEST(MatchFrame, TheBootedMatchAsTheProgramPresentsItShowsTheRingAndBothWrestlers) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const zarn_test::TempFolder folder("krv-match-frame-"); // removed also when the test fails
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_match_models(cart);
    zarn_test::add_match_motions(cart); // the pose that stands the wrestlers' parts at their joints
    cartridge_program::add_microcodes(cart);
    ASSERT_NE(cartridge_program::microcodes(), nullptr);
    const fs::path rom = cartridge_program::write_rom(cart, root), picture = root / "frame.rgba";
    const zarn_test::ChildOutcome outcome =
        cartridge_program::run_program_over(root, rom, cart.digest(), on_init, [picture] { drive(picture); });
    const std::string tail = cartridge_program::tail_of(outcome.err);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal << "\n" << tail;
    EXPECT_EQ(outcome.exit_code, 0) << tail;
    EXPECT_NE(outcome.err.find("[match-frame] intro handed over: yes"), std::string::npos) << tail;
    ASSERT_NE(outcome.err.find("[match-frame] held: yes"), std::string::npos) << tail;
    EXPECT_NE(outcome.err.find("[match-frame] held frame done: yes"), std::string::npos) << tail;
    const size_t settled = outcome.err.find("[match-frame] settled: ");
    ASSERT_NE(settled, std::string::npos) << tail;
    EXPECT_EQ(outcome.err.compare(settled, 26, "[match-frame] settled: yes"), 0)
        << outcome.err.substr(settled, outcome.err.find('\n', settled) - settled);
    // Every list of the intro's, the menus' and the match's frames ends, and the renderer met no
    // fault of its use of the device.
    EXPECT_EQ(outcome.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    // The validation layer writes its messages to standard output.
    EXPECT_EQ((outcome.out + outcome.err).find("Validation Error"), std::string::npos) << "a validation message";
    // The way there: the front end leaves its menus and the real match entry runs.
    EXPECT_NE(outcome.err.find("[hsk][ovl] map overlay rom=0xF6D170 -> 0x80088000"), std::string::npos) << tail;

    std::ifstream in(picture, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(got.size(), size_t(kWidth) * kHeight * 4);
    if (const char* shot = std::getenv("ZARN_MATCH_FRAME_PNG")) {
        EXPECT_NE(stbi_write_png(shot, kWidth, kHeight, 4, got.data(), kWidth * 4), 0) << shot;
    }
    check_fight_frame(got);
    fs::remove_all(root);
}

} // namespace
