// A team match booted on the synthetic cartridge (in a child process): four wrestlers under the
// team rule, slots 0 and 2 active. In the partners' phase the waiting partners (slots 1 and 3),
// started near their corners, walk there and out onto the apron, which starts the fight; then
// slot 0, placed at its corner with its partner on the apron beside it, tags it and the partner
// takes over. The level and active bits of all four are written down frame by frame.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "../main/game/core.hpp"
#include "../match/routines.hpp"
#include "audio_cart.hpp"
#include "synthetic_boot.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = match::data::wrestler_recs, kRecordBytes = 936, kPhase = match::data::match_phase;
constexpr uint32_t kLowActive = 0x2, kLevels = 0x1C;
// kTickLimit: the run's hang guard in the main loop's ticks (about a millisecond each), far above its
// need (8 s here; 50 s once at the end of a whole run on a loaded machine).
constexpr int kTagFrames = 14, kTickLimit = 150000;

uint32_t rec(uint32_t s) { return kRecords + kRecordBytes * s; }
bool in_match(const uint8_t* rdram) {
    return rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark;
}
void place(uint8_t* rdram, uint32_t s, float x, float z) {
    for (uint32_t at : {0x40u, 0x60u}) {
        rdram_write_f32(rdram, rec(s) + at, x);
        rdram_write_f32(rdram, rec(s) + at + 8, z);
    }
}
void start(uint8_t* rdram, uint32_t s, int16_t action) {
    rdram_write_u16(rdram, rec(s) + 0x0A, uint16_t(action));
    rdram_write_u16(rdram, rec(s) + 0x12, 0);
}

std::atomic<bool> g_done{false};
std::atomic<int> g_ticks{0};
// Written on the game's thread, printed by it at the end.
std::string g_trace;
bool g_walks_started = false, g_tag_started = false;
int g_tag_result = -1, g_frames_after_tag = 0, g_frames_in_match = 0;

// The match's set-up (its first call of rumble_reset_all): four wrestlers of character 1, slot 0
// on pad 1 and the others on the CPU, the team rule with slots 0 and 1 on side A (the
// cartridge's CPU bits 1 << s and side bits 0x10 << s), the four-in-ring option off.
void rumble_reset_with_team_setup(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 0 && in_match(rdram)) {
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u32(rdram, game::data::slot_character + 4 * s, 1);
            rdram_write_u32(rdram, game::data::slot_pad + 4 * s, s == 0 ? 1 : 0);
            for (uint32_t b = 0; b < 8; ++b)
                rdram_write_u8(rdram, game::data::slot_attr + 8 * s + b, b == 0 ? 200 : b < 6 ? 100 : 0);
        }
        rdram_write_u16(rdram, game::data::rule_flags, 0x0200 | 0x000E | 0x0030);
        rdram_write_u16(rdram, game::data::option_flags,
                        uint16_t(rdram_read_u16(rdram, game::data::option_flags) & ~0x0040u));
    }
    game::rumble_reset_all.func(rdram, ctx);
}

// One line a frame from the partners' phase on: the phase, then each wrestler's level (r ring,
// a apron, f floor, ? not exactly one), active mark (* active) and action.
void trace_frame(const uint8_t* rdram, int phase) {
    g_trace += "p" + std::to_string(phase);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t low = rdram_read_u32(rdram, rec(s) + 0x1C);
        const uint32_t l = low & kLevels;
        g_trace += ' ';
        g_trace += l == 0x4 ? 'r' : l == 0x8 ? 'a' : l == 0x10 ? 'f' : '?';
        g_trace += (low & kLowActive) ? '*' : '-';
        g_trace += std::to_string(rdram_read_s16(rdram, rec(s) + 0x0A));
    }
    g_trace += '\n';
}

// At each controller read of the match (before its frame's phase update).
void controller_read_scripting_the_team(uint8_t* rdram, RegisterContext* ctx) {
    game::controller_read.func(rdram, ctx);
    if (!in_match(rdram) || g_done) return;
    ++g_frames_in_match;
    const int phase = rdram_read_u8(rdram, kPhase);
    // The opening's pause and the entrances are not this scene's: they are cut short.
    if (phase == 1) rdram_write_u16(rdram, match::data::phase_counter, 30);
    if (phase == 2)
        rdram_write_u16(rdram, match::data::intro_flags,
                        uint16_t(rdram_read_u16(rdram, match::data::intro_flags) | 0x3C));
    if (phase == 1 || phase == 2) {
        // The waiting partners stand 50 along both axes from their corners' posts, a few steps
        // out of the corners' reach, facing them, from before the partners' phase (the body
        // centre follows the pose a frame late).
        place(rdram, 1, 150.0f, 150.0f);
        place(rdram, 3, -150.0f, -150.0f);
        rdram_write_u32(rdram, rec(1) + 0x4C, 1536);
        rdram_write_u32(rdram, rec(3) + 0x4C, uint32_t(-512));
    }
    if (phase == 3 && !g_walks_started) {
        g_walks_started = true;
        start(rdram, 1, 92);
        start(rdram, 3, 92);
        start(rdram, 0, 41);
        start(rdram, 2, 41);
    }
    if (phase == 5 && !g_tag_started) {
        // Slot 0 at its corner side, its partner standing on the apron at the corner.
        g_tag_started = true;
        start(rdram, 1, 1);
        place(rdram, 1, 150.0f, 173.0f);
        rdram_write_u16(rdram, rec(1) + 0x32, 0);
        place(rdram, 0, 140.0f, 130.0f);
        rdram_write_u16(rdram, rec(0) + 0x34, 0);
        call(rdram, ctx, match::team_partner_corner, {rec(0)});
        g_tag_result = gpr_s32(ctx, reg::v0);
    }
    if (phase >= 3) trace_frame(rdram, phase);
    if (g_tag_started && ++g_frames_after_tag >= kTagFrames) g_done = true;
    if (g_frames_in_match > 400) g_done = true; // the scene never got there: the trace tells where
}

// The pad script of the synthetic boot, with no buttons once the partners' phase has begun.
bool team_script_input(int port, uint16_t* buttons, float* x, float* y) {
    const bool answered = synthetic_boot::menu_script_input(port, buttons, x, y);
    const uint8_t* rdram = synthetic_boot::g_menu_rdram;
    if (answered && rdram != nullptr && in_match(rdram) && rdram_read_u8(rdram, kPhase) >= 3) *buttons = 0;
    return answered;
}

void on_init(uint8_t* rdram, RegisterContext*) {
    synthetic_boot::watch_menus(rdram);
    zarn::register_function_at(game::rumble_reset_all, rumble_reset_with_team_setup);
    zarn::register_function_at(game::controller_read, controller_read_scripting_the_team);
}

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(synthetic_boot::kGame, "");
    if (g_done || t > kTickLimit) zarn::quit_game();
}

std::vector<std::string> split_lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// Field k (0..3) of a trace line: "r*41".
std::string field(const std::string& line, int k) {
    size_t at = line.find(' ');
    for (int i = 0; i < k; ++i) at = line.find(' ', at + 1);
    const size_t end = line.find(' ', at + 1);
    return line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

TEST(MatchTeamBoot, WaitingPartnersWalkOutInThePartnersPhaseAndTheActiveWrestlerTags) {
    zarn_test::SyntheticCart cart;
    audio_cart::add_sound(cart);
    zarn_test::add_frontend_data(cart);
    cart.main_word(game::data::fe_phase, 1); // the front end powers on in its menus
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        const fs::path root = synthetic_boot::register_game(cart, "team-boot", on_init);
        n64os::InputCallbacks input = synthetic_boot::menu_pad_script();
        input.get_input = team_script_input;
        synthetic_boot::run({}, update_gfx, input);
        std::printf("tag=%d\n%s", g_tag_result, g_trace.c_str());
        synthetic_boot::remove_data_folder(root);
    });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> p3 = split_lines(run.out, "p3 "), p5 = split_lines(run.out, "p5 ");
    ASSERT_FALSE(p3.empty()) << run.out << run.err;
    ASSERT_EQ(p5.size(), size_t(kTagFrames)) << run.out;
    // In the partners' phase the active wrestlers stand in the ring; each waiting partner walks
    // in the ring (92), leaves it (89) and stands on the apron, with one level bit on every frame.
    for (const std::string& line : p3) {
        EXPECT_EQ(field(line, 0).substr(0, 2), "r*") << line;
        EXPECT_EQ(field(line, 2).substr(0, 2), "r*") << line;
        for (int k = 0; k < 4; ++k) EXPECT_NE(field(line, k)[0], '?') << line;
    }
    for (int k : {1, 3}) {
        std::string levels;
        for (const std::string& line : p3) levels += field(line, k)[0];
        levels += field(p5.front(), k)[0];
        SCOPED_TRACE(levels);
        const size_t apron = levels.find('a');
        ASSERT_NE(apron, std::string::npos);
        EXPECT_EQ(levels.substr(0, apron), std::string(apron, 'r'));
        EXPECT_EQ(levels.substr(apron), std::string(levels.size() - apron, 'a'));
        EXPECT_EQ(field(p3.front(), k), "r-92");
    }
    // On its first frame the fight finds both partners on the apron (slot 3 still leaving, 89).
    EXPECT_EQ(field(p5.front(), 3), "a-89");
    // The fight starts once both are out: the tag at the corner starts the exchange, slot 0 stays
    // active until its partner has come in, then slot 1 alone is; one level bit on every frame.
    EXPECT_NE(run.out.find("tag=1\n"), std::string::npos) << run.out;
    std::string active;
    for (const std::string& line : p5) {
        for (int k = 0; k < 4; ++k) EXPECT_NE(field(line, k)[0], '?') << line;
        active += char('0' + (field(line, 0)[1] == '*' ? 1 : 0) + (field(line, 1)[1] == '*' ? 2 : 0));
    }
    const size_t swap = active.find('2');
    ASSERT_NE(swap, std::string::npos) << active << "\n" << run.out;
    EXPECT_EQ(active.substr(0, swap), std::string(swap, '1')) << run.out;
    EXPECT_EQ(active.substr(swap), std::string(active.size() - swap, '2')) << run.out;
}

} // namespace
