// The whole boot on the synthetic cartridge: the runtime's start with fake host callbacks (in a
// child process), the cartridge's digest as the expected one, the translated entry through boot,
// idle and main threads to the overlay cycle, and the log the run leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../frontend/data.hpp"
#include "../main/game/core.hpp"
#include "../match/data.hpp"
#include "audio_cart.hpp"
#include "setup_golden.hpp"
#include "synthetic_boot.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace fs = std::filesystem;

namespace {

using synthetic_boot::kGame;

std::atomic<int> g_finishes{0};
std::atomic<int> g_ticks{0};
int g_wanted_finishes = 4;
std::string g_state; // what the game's memory held when the front end first left its menus, for the parent

// The display lists the renderer was sent, with the scheduler's retrace count at each.
struct SentDl {
    std::vector<uint32_t> words;
    uint32_t retraces, pool;
};
std::mutex g_dl_mutex;
std::vector<SentDl> g_dls;

void observe_dl(const uint8_t* rdram, const uint32_t* task) {
    SentDl d;
    const uint32_t data = task[0x30 / 4], size = task[0x34 / 4];
    for (uint32_t at = 0; at < size && at < 0x4000; at += 4) d.words.push_back(rdram_read_u32(rdram, data + at));
    d.retraces = rdram_read_u32(rdram, game::data::sched_rec + game::sched_rec::retrace_count);
    d.pool = rdram_read_u32(rdram, game::data::render_rec_pool_ptr);
    std::lock_guard lock(g_dl_mutex);
    if (g_dls.size() < 64) g_dls.push_back(std::move(d));
}

// Counts the overlays' graphics finish (one per overlay run) and notes the boot's traces.
void finish_fake(uint8_t* rdram, RegisterContext* ctx) {
    game::gfx_finish.func(rdram, ctx);
    char buf[256];
    std::snprintf(buf, sizeof buf, "idle_pri=%d main_pri=%d seed=%08X table=%08X live=%u size2=%u retraces=%u",
                  rdram_read_s32(rdram, game::data::idle_os_thread + 4),
                  rdram_read_s32(rdram, game::data::main_os_thread + 4), rdram_read_u32(rdram, sdk::data::random_seed),
                  rdram_read_u32(rdram, game::data::asset_offsets_ptr),
                  rdram_read_u32(rdram, game::data::heap_live_count),
                  rdram_read_u32(rdram, rdram_read_u32(rdram, game::data::asset_sizes_ptr) + 4),
                  rdram_read_u32(rdram, game::data::sched_rec + game::sched_rec::retrace_count));
    // The front end's first menu pass, before its shutdown.
    if (g_finishes == 0) g_state = buf;
    std::fprintf(stderr, "[boot] overlay run %d ends with %u heap blocks\n", g_finishes.load() + 1,
                 rdram_read_u32(rdram, game::data::heap_live_count));
    ++g_finishes;
}

// Both matches have two wrestlers, one on a pad and one on the CPU, under the one-on-one rule
// (with the CPU bit of slot 1, the cartridge's 1 << slot): the fight's end (the fixture's records)
// needs wrestlers whose files are loaded. Both are character 1 (selection 1), the one the game core's looks on this
// cartridge know; its files are the cartridge's first character's.
std::atomic<int> g_match_starts{0};
void rumble_reset_second_match_with_wrestlers(uint8_t* rdram, RegisterContext* ctx) {
    synthetic_boot::rumble_reset_with_match_setup(rdram, ctx);
    if (gpr_u32(ctx, reg::a0) != 0 || rdram_read_u32(rdram, game::kOverlayVram) != zarn_test::SyntheticCart::kMatchMark)
        return;
    ++g_match_starts;
    const int32_t selections[4] = {1, 1, -1, -1}, pads[4] = {1, 0, 0, 0};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        rdram_write_u32(rdram, game::data::slot_character + 4 * slot, uint32_t(selections[slot]));
        rdram_write_u32(rdram, game::data::slot_pad + 4 * slot, uint32_t(pads[slot]));
        for (uint32_t b = 0; b < 8; ++b)
            rdram_write_u8(rdram, game::data::slot_attr + 8 * slot + b, b == 0 ? 200 : b < 6 ? 100 : 0);
    }
    rdram_write_u16(rdram, game::data::rule_flags, 0x0100 | 0x0002);
}
// Each change of the match's phase (read as the match loop's frame starts) and the wrestlers'
// actions and loaded parameter blocks as the fight starts.
std::atomic<int> g_last_phase{-1}, g_phase_frames{0};
void controller_read_tracing_phases(uint8_t* rdram, RegisterContext* ctx) {
    synthetic_boot::controller_read_ending_the_fight(rdram, ctx);
    if (rdram_read_u32(rdram, game::kOverlayVram) != zarn_test::SyntheticCart::kMatchMark) {
        g_last_phase = -1;
        return;
    }
    const int phase = rdram_read_u8(rdram, match::data::match_phase);
    ++g_phase_frames;
    if (phase == g_last_phase) return;
    if (g_last_phase == 2)
        std::fprintf(stderr, "[boot] entrances of match %d: %d frames\n", g_match_starts.load(), g_phase_frames.load());
    g_last_phase = phase;
    g_phase_frames = 0;
    std::fprintf(stderr, "[boot] match %d phase %d\n", g_match_starts.load(), phase);
    constexpr uint32_t kW0 = match::data::wrestler_recs, kW1 = kW0 + 936, kParams = match::data::slot_params;
    if (phase == 5)
        std::fprintf(stderr, "[boot] fight: actions %d %d, low flags %02X %02X, style bytes %u %u\n",
                     rdram_read_s16(rdram, kW0 + 0x0A), rdram_read_s16(rdram, kW1 + 0x0A),
                     rdram_read_u32(rdram, kW0 + 0x1C) & 0xFF, rdram_read_u32(rdram, kW1 + 0x1C) & 0xFF,
                     rdram_read_u8(rdram, kParams + 4), rdram_read_u8(rdram, kParams + 40 + 4));
}

void on_init(uint8_t* rdram, RegisterContext*) {
    synthetic_boot::watch_menus(rdram);
    zarn::register_function_at(game::gfx_finish, finish_fake);
    // The end of each fight comes from the fixture's records (wrestler 1 pinned in the first,
    // beaten by defeat flag A in the second); the second match's wrestlers come from its set-up.
    synthetic_boot::give_the_match_a_setup();
    synthetic_boot::g_pinned_matches = 1;
    zarn::register_function_at(game::rumble_reset_all, rumble_reset_second_match_with_wrestlers);
    zarn::register_function_at(game::controller_read, controller_read_tracing_phases);
}

// The run's hang guard, in the main loop's ticks (about a millisecond each), far above its need:
// the five overlay runs, the matches' lead-ins, fights and results and the menus' way to them
// took up to 36 s on a loaded machine.
constexpr int kTickLimit = 150000;

void update_gfx(void*) {
    const int t = ++g_ticks;
    if (t == 2) zarn::start_game(kGame, "");
    if (g_finishes >= g_wanted_finishes || t > kTickLimit) zarn::quit_game();
}

// Boots the cartridge and runs until the overlays have run `finishes` times.
void boot_and_run(const zarn_test::SyntheticCart& cart, int finishes) {
    const fs::path root = synthetic_boot::register_game(cart, "boot", on_init);
    g_wanted_finishes = finishes;
    zarn_test::set_render_dl_observer(observe_dl);
    synthetic_boot::run({}, update_gfx, synthetic_boot::menu_pad_script());
    std::printf("finishes=%d ticks=%d %s\n", g_finishes.load(), g_ticks.load(), g_state.c_str());
    std::lock_guard lock(g_dl_mutex);
    // The first display list in full, then each one's retrace count, size and task flags.
    if (!g_dls.empty()) {
        std::printf("pool=%08X dl0=", g_dls[0].pool);
        for (uint32_t w : g_dls[0].words) std::printf("%08X ", w);
        std::printf("\n");
    }
    std::printf("dls=%zu", g_dls.size());
    for (const SentDl& d : g_dls) std::printf(" %u/%zu", d.retraces, d.words.size());
    std::printf("\n");
    // The front end's screen and the match set-up block as the first match found them.
    std::printf("screen=%d setup=", synthetic_boot::g_first_match_screen);
    for (uint8_t b : synthetic_boot::g_first_match_setup) std::printf("%02X", b);
    std::printf("\n");
    synthetic_boot::remove_data_folder(root);
}

// The lines of the log that start with one of the prefixes, in order.
std::vector<std::string> lines_with(const std::string& log, const std::vector<std::string>& needles) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const std::string& n : needles)
            if (line.find(n) != std::string::npos) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

TEST(BootOnTheSyntheticCartridge, RunsToTheMainThreadAndAlternatesTheOverlaysWhileTheIdleThreadIdles) {
    zarn_test::SyntheticCart cart;
    audio_cart::add_sound(cart);
    zarn_test::add_frontend_data(cart);
    // The front end powers on in its menu phase (the intro's two stages would take 4 s of
    // retraces; the intro runs headless in the front end's own tests).
    cart.main_word(game::data::fe_phase, 1);
    // Finishes: the front end's menu pass, the match (a fight of two wrestlers, one pinned), the
    // front end again, the match (the same two, one beaten by defeat flag A), the front end.
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] { boot_and_run(cart, 5); });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("finishes=5"), std::string::npos) << run.out << run.err;

    // The overlays in turn: the front end's menus are worked by the pad script from the title
    // (whose start finds no save file on the pak and asks by a request, answered by the script) through a single
    // match's screens to the match; the match's fight ends and its results finish it.
    const auto lines =
        lines_with(run.err, {"[krv] front end: request", "[boot] match finished", "[hsk][ovl] map overlay"});
    const std::string fe_map = "[hsk][ovl] map overlay rom=0xF1AF80 -> 0x80088000";
    const std::string ma_map = "[hsk][ovl] map overlay rom=0xF6D170 -> 0x80088000";
    const std::string ma_fight = "[boot] match finished";
    const std::vector<std::string> cycle = {fe_map, ma_map, ma_fight, fe_map, ma_map, ma_fight};
    ASSERT_GE(lines.size(), cycle.size()) << run.err;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + cycle.size()), cycle) << run.err;
    // Each front-end run ends holding as many heap blocks as the first: the matches and menus
    // between give back all they took (a model file refused once lost its part's palette).
    const auto ends = lines_with(run.err, {"[boot] overlay run "});
    ASSERT_GE(ends.size(), 5u) << run.err;
    const auto blocks = [&](size_t i) { return ends[i].substr(ends[i].find(" ends with ")); };
    EXPECT_EQ(blocks(2), blocks(0)) << run.err;
    EXPECT_EQ(blocks(4), blocks(0)) << run.err;
    // Both matches run their phases in order, present their two wrestlers (the pad script's A
    // skips each presentation), and start the fight in the fighting state with the files of their
    // characters loaded.
    for (const char* match : {"[boot] entrances of match 1: ", "[boot] entrances of match 2: "}) {
        const size_t entrances = run.err.find(match);
        ASSERT_NE(entrances, std::string::npos) << match;
        EXPECT_GE(std::stoi(run.err.substr(entrances + 29)), 4) << "two wrestlers presented, each skipped by A";
    }
    const auto phases = lines_with(run.err, {"[boot] match 1 ", "[boot] match 2 "});
    const std::vector<std::string> want_phases = {
        "[boot] match 1 phase 0", "[boot] match 1 phase 1", "[boot] match 1 phase 2", "[boot] match 1 phase 4",
        "[boot] match 1 phase 5", "[boot] match 1 phase 6", "[boot] match 1 phase 7", "[boot] match 2 phase 0",
        "[boot] match 2 phase 1", "[boot] match 2 phase 2", "[boot] match 2 phase 4", "[boot] match 2 phase 5",
        "[boot] match 2 phase 6", "[boot] match 2 phase 7"};
    ASSERT_GE(phases.size(), want_phases.size()) << run.err;
    EXPECT_EQ(std::vector<std::string>(phases.begin(), phases.begin() + want_phases.size()), want_phases);
    // (the low flags as the fixture leaves them: wrestler 1 pinned in the first, beaten by flag A in the second)
    EXPECT_NE(run.err.find("[boot] fight: actions 1 1, low flags 06 06, style bytes 1 1"), std::string::npos);
    EXPECT_NE(run.err.find("[boot] fight: actions 1 1, low flags 06 46, style bytes 1 1"), std::string::npos) << [&] {
        std::string told;
        for (const std::string& l : lines_with(run.err, {"[boot]", "[krv][match]"})) told += l + "\n";
        return told;
    }();
    // In the first fight wrestler 1 is pinned: the count runs to 3 and ends the match by pinfall
    // (wrestler 0 winning, 1 losing), the end and the results follow, and the finished bit sends
    // the overlay cycle back to the front end. The second ends by defeat flag A.
    const auto scene =
        lines_with(run.err, {"[boot] match phase", "[boot] match result", "[boot] match finished", "[boot] pin count"});
    const std::vector<std::string> two_matches = {
        "[boot] match phase 0", "[boot] match phase 1",         "[boot] match phase 2",         "[boot] match phase 4",
        "[boot] match phase 5", "[boot] pin count 1",           "[boot] pin count 2",           "[boot] pin count 3",
        "[boot] match phase 6", "[boot] match result 00102021", "[boot] match phase 7",         "[boot] match finished",
        "[boot] match phase 0", "[boot] match phase 1",         "[boot] match phase 2",         "[boot] match phase 4",
        "[boot] match phase 5", "[boot] match phase 6",         "[boot] match result 00108021", "[boot] match phase 7",
        "[boot] match finished"};
    ASSERT_GE(scene.size(), two_matches.size()) << run.err;
    EXPECT_EQ(std::vector<std::string>(scene.begin(), scene.begin() + two_matches.size()), two_matches);
    // The CPU wrestler's AI passes of both matches (lead-ins, fights and results) find every
    // state, table and routine they reach: none of its routines has anything to refuse.
    EXPECT_TRUE(lines_with(run.err, {"] ai_"}).empty()) << run.err;

    // The single match left the menus from screen 35 with its set-up block, which from the
    // boot's zeroed memory is the golden dump byte for byte.
    EXPECT_NE(run.out.find("screen=35 setup="), std::string::npos) << run.out;
    const size_t at_setup = run.out.find("setup=");
    ASSERT_NE(at_setup, std::string::npos) << run.out;
    std::vector<uint8_t> block;
    for (size_t i = at_setup + 6; i + 1 < run.out.size() && std::isxdigit(uint8_t(run.out[i])); i += 2)
        block.push_back(uint8_t(std::stoul(run.out.substr(i, 2), nullptr, 16)));
    EXPECT_TRUE(setup_golden::matches("synthetic cartridge, single match", block,
                                      std::vector<uint8_t>(setup_golden::kBytes, 0)));

    // The idle thread dropped to 0; the main thread kept 8; the asset tables come after the
    // graphics buffers (0x3829 units: stack, yield, output, four task buffers, the record pool)
    // at 0x80400000 - 16 x (0x3829 + 2340); the scheduler counted the retraces the overlays'
    // frames took.
    EXPECT_NE(run.out.find("idle_pri=0 main_pri=8 seed="), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" table=803BEB30 live="), std::string::npos) << run.out;
    char expected[64];
    std::snprintf(expected, sizeof expected, "size2=%zu", cart.files()[1].contents.size());
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
    const size_t r = run.out.find("retraces=");
    ASSERT_NE(r, std::string::npos);
    EXPECT_GE(std::stoul(run.out.substr(r + 9)), 15u * 2u); // the front end's menu frames

    // The renderer got one display list a frame. The first it got is the front end's first menu
    // frame: the perspective normalisation of the front end's camera (65536 / ((100 + 4000) / 2)
    // = 31), the first framebuffer cleared, then the nodes in their order of depth, each its
    // matrix (the render record's first, the frames alternating) and its list, then the next
    // framebuffer cleared. The nodes drawn are, by record: the stage's 13 (0..12, in the order
    // they were built), the fixed model (13), the 48 blobs (14..61, each its list of buffer 0),
    // screen 0's two elements (62 and 63, their lists one after the other in the menus' list
    // half, seven commands each: the set-up, the kind's picture not ready yet, the model's call,
    // the end), and the menus' header and frame nodes (after all elements of the cartridge's
    // screens): the 2-D frame list follows the elements (52 commands: the set-up call,
    // the open panels with their two edges, the white veil of the menus' first fade, the end) and
    // the header list follows it; the model slot's wrestler is hidden.
    const size_t p = run.out.find("pool=");
    ASSERT_NE(p, std::string::npos) << run.out;
    const uint32_t pool = uint32_t(std::stoul(run.out.substr(p + 5, 8), nullptr, 16));
    std::vector<uint32_t> got;
    {
        std::istringstream words(
            run.out.substr(run.out.find("dl0=", p) + 4, run.out.find('\n', p) - run.out.find("dl0=", p) - 4));
        std::string w;
        while (words >> w) got.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    }
    const auto phys = [](uint32_t a) { return a ^ 0x80000000u; };
    std::vector<uint32_t> want = {
        0xBC000006, 0,          0xBC000406, 0x001EBC00, 0xBC00000E,
        31,         0x06000000, 0x01000010, 0xFF1001DF, phys(zarn_test::SyntheticCart::kFramebuffers[0])};
    const auto clear = [&](std::vector<uint32_t>& into) {
        into.insert(into.end(), {0xBA001402, 0x00300000, 0xB900031D, 0, 0xF7000000, 0x00010001});
        for (uint32_t k = 0; k < 15; ++k)
            into.insert(into.end(), {0xF6000000u | (479u << 14) | ((16 * k + 15) << 2), (16 * k) << 2});
        into.insert(into.end(), {0xE7000000, 0});
    };
    clear(want);
    want.insert(want.end(), {0xBB000001, 0xFFFFFFFF, 0xB6000000, 0x001F3205, 0xB7000000, 0x00002204, 0xBA001402, 0,
                             0xFB000000, 0x000000FF, 0xBA000E02, 0x00008000});
    std::vector<uint32_t> tail = {0xE7000000, 0, 0xFF1001DF, phys(zarn_test::SyntheticCart::kFramebuffers[1])};
    clear(tail);
    tail.insert(tail.end(), {0xE9000000, 0, 0xB8000000, 0});
    ASSERT_GT(got.size(), want.size() + tail.size());
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + want.size()), want) << run.out;
    EXPECT_EQ(std::vector<uint32_t>(got.end() - tail.size(), got.end()), tail) << run.out;
    const size_t nodes_words = got.size() - want.size() - tail.size();
    ASSERT_EQ(nodes_words % 10, 0u) << run.out;
    namespace fd = frontend::data;
    const uint32_t stage_lists[13] = {fd::scene_group_first_dl_0, fd::scene_group_second_dl,
                                      fd::scene_group_third_dl,   fd::scene_group_first_dl_odd,
                                      fd::scene_group_second_dl,  fd::scene_group_third_dl,
                                      fd::scene_group_first_dl_2, fd::scene_group_second_dl,
                                      fd::scene_group_third_dl,   fd::scene_group_first_dl_odd,
                                      fd::scene_group_second_dl,  fd::scene_group_third_dl,
                                      fd::scene_last_dl};
    uint32_t list0 = 0;
    std::map<uint32_t, uint32_t> drawn; // record -> list
    for (size_t at = want.size(); at < want.size() + nodes_words; at += 10) {
        const uint32_t mtx = got[at + 1];
        const uint32_t rec = (mtx - phys(pool) - 0x38) / game::render_rec::kBytes;
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + at, got.begin() + at + 10),
                  (std::vector<uint32_t>{0x039E0010, mtx, 0x03980010, mtx + 16, 0x039A0010, mtx + 32, 0x039C0010,
                                         mtx + 48, 0x06000000, got[at + 9]}));
        EXPECT_EQ(mtx, phys(pool + game::render_rec::kBytes * rec + 0x38));
        EXPECT_TRUE(drawn.emplace(rec, got[at + 9]).second) << "record " << rec << " drawn twice";
        if (rec == 62) list0 = got[at + 9];
    }
    EXPECT_LT(list0, 0x00800000u) << "a physical address in the console's memory";
    std::map<uint32_t, uint32_t> nodes;
    for (uint32_t k = 0; k < 13; ++k) nodes[k] = phys(stage_lists[k]);
    nodes[13] = phys(zarn_test::kFrontendFixedDl);
    for (uint32_t i = 0; i < 48; ++i) nodes[14 + i] = phys(frontend::data::scene_blob_nodes + 0x160 * i + 0xE0);
    nodes[62] = list0, nodes[63] = list0 + 56;
    // (the default screens' 72 elements, less the 12 of the six screens the one-on-one's set-up
    // replaces with its 99)
    const uint32_t header = 62 + 72 - 12 + 99;
    nodes[header] = list0 + 2 * 56 + 52 * 8, nodes[header + 1] = list0 + 2 * 56;
    EXPECT_EQ(drawn, nodes) << run.out;
    want.insert(want.end(), got.begin() + want.size(), got.end() - tail.size());
    want.insert(want.end(), tail.begin(), tail.end());

    // Every front-end menu frame's list is as long (each ends by clearing the next framebuffer; the
    // first 15 frames are the menus', the match's frames of several tasks follow), and each frame
    // takes two retrace notices. Notices queue on the graphics thread's notice queue (16 at most) whenever
    // the thread is late, and a late thread catches up on them, so over any stretch of frames at
    // most 16 notices more than the retraces between them can have been spent.
    const size_t d = run.out.find("dls=");
    ASSERT_NE(d, std::string::npos);
    std::istringstream in(run.out.substr(d + 4));
    size_t count = 0;
    in >> count;
    ASSERT_GE(count, 4u * 15u) << run.out;
    std::vector<uint32_t> at;
    std::string item;
    // The first frame also clears its own framebuffer (the one-shot flag): 19 commands more.
    const size_t fe_words = want.size() - 2 * 19;
    while (in >> item && at.size() < count) {
        const size_t slash = item.find('/');
        at.push_back(uint32_t(std::stoul(item.substr(0, slash))));
        const size_t words = std::stoul(item.substr(slash + 1));
        if (at.size() == 1) {
            EXPECT_EQ(words, want.size()) << item;
        } else if (at.size() <= 15) {
            EXPECT_EQ(words, fe_words) << item;
        }
    }
    ASSERT_EQ(at.size(), std::min<size_t>(count, 64));
    // The menus' one task a frame; the match's frames are lists of several tasks.
    for (size_t i = 1; i < std::min<size_t>(at.size(), 15); ++i) {
        EXPECT_GE(at[i], at[i - 1] + 1) << run.out.substr(d);
        for (size_t j = 0; j < i; ++j)
            EXPECT_LE(2 * (i - j), at[i] - at[j] + 16) << "frames " << j << ".." << i << "\n" << run.out.substr(d);
    }
}

TEST(BootOnTheSyntheticCartridge, WithTheStartSwitchSetTheMainThreadNeverRuns) {
    zarn_test::SyntheticCart cart;
    cart.main_word(game::data::main_start_switch, 1);
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        // No overlay ever finishes: the run ends by its tick limit, lowered here to half a second.
        g_ticks = kTickLimit - 500;
        boot_and_run(cart, 1);
    });
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("finishes=0"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("[krv] audio_init"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("map overlay"), std::string::npos) << run.err;
}

// ---- Start held at power-on: the Controller Pak manager over the intro ----

// Watched as each front-end frame starts (its controller read, on the game's thread): each change
// of the request code or the front end's phase is told with the intro's frame count. The pad of
// controller 1 holds Start from power-on until the manager opens; on its page it takes the leave
// button with A (one frame held, one let go). The run ends once the intro has gone on for 8
// frames after the manager.
std::atomic<int> g_pak_dls{0};
std::atomic<uint16_t> g_pak_buttons{0x1000};
std::atomic<bool> g_pak_done{false};
bool g_manager_opened = false, g_manager_left = false, g_page_told = false;
int g_told_code = -1, g_told_fe_phase = -99, g_intro_at_return = 0, g_dls_at_open = 0, g_dls_at_return = 0;
void controller_read_watching_the_manager(uint8_t* rdram, RegisterContext* ctx) {
    game::controller_read.func(rdram, ctx);
    if (rdram_read_u32(rdram, game::kOverlayVram) == zarn_test::SyntheticCart::kMatchMark) return;
    constexpr uint32_t kCode = frontend::data::request_code, kArg = frontend::data::request_arg,
                       kPakStatus = frontend::data::request_pak_status, kPrompt = frontend::data::request_prompt,
                       kFilesUsed = frontend::data::pak_files_used;
    const int code = rdram_read_s32(rdram, kCode), phase = rdram_read_s32(rdram, game::data::fe_phase);
    const int intro = rdram_read_s32(rdram, game::data::intro_frames);
    // The page as step 85's first frame left it.
    if (code == 85 && g_told_code == 85 && !g_page_told) {
        g_page_told = true;
        std::fprintf(stderr, "[pak-boot] manager: pak status %d, files %d, cursor %d, prompt %d\n",
                     rdram_read_s32(rdram, kPakStatus), rdram_read_s32(rdram, kFilesUsed), rdram_read_s32(rdram, kArg),
                     rdram_read_s32(rdram, kPrompt));
    }
    if (code != g_told_code || phase != g_told_fe_phase) {
        g_told_code = code;
        g_told_fe_phase = phase;
        std::fprintf(stderr, "[pak-boot] request %d phase %d intro %d\n", code, phase, intro);
    }
    if (!g_manager_opened) {
        if (code >= 83 && code <= 87) g_manager_opened = true, g_pak_buttons = 0, g_dls_at_open = g_pak_dls;
        return;
    }
    g_pak_buttons = code != 85 || g_pak_buttons != 0 ? 0 : rdram_read_s32(rdram, kArg) == -1 ? 0x8000 : 0x4000;
    if (code == 0 && phase == 0 && !g_manager_left) {
        g_manager_left = true;
        g_intro_at_return = intro;
        g_dls_at_return = g_pak_dls;
        std::fprintf(stderr, "[pak-boot] display lists while the manager was open: %d\n",
                     g_dls_at_return - g_dls_at_open);
    } else if (g_manager_left && intro >= g_intro_at_return + 8 && !g_pak_done) {
        std::fprintf(stderr, "[pak-boot] the intro went on to %d; display lists since: %d\n", intro,
                     g_pak_dls - g_dls_at_return);
        g_pak_done = true;
    }
}
bool pak_boot_pad(int port, uint16_t* buttons, float* x, float* y) {
    if (port != 0) return false;
    *buttons = g_pak_buttons;
    *x = *y = 0.0f;
    return true;
}

TEST(BootOnTheSyntheticCartridge, StartHeldAtPowerOnOpensThePakManagerOverTheIntro) {
    zarn_test::SyntheticCart cart;
    audio_cart::add_sound(cart);
    zarn_test::add_frontend_data(cart);
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        const fs::path root = synthetic_boot::register_game(cart, "pak-boot", [](uint8_t*, RegisterContext*) {
            zarn::register_function_at(game::controller_read, controller_read_watching_the_manager);
        });
        zarn_test::set_render_dl_observer([](const uint8_t*, const uint32_t*) { ++g_pak_dls; });
        n64os::InputCallbacks input = synthetic_boot::menu_pad_script();
        input.get_input = pak_boot_pad;
        synthetic_boot::run(
            {},
            [](void*) {
                const int t = ++g_ticks;
                if (t == 2) zarn::start_game(kGame, "");
                // The guard only ends a hung run: about a minute of the main loop's ticks.
                if (g_pak_done || t > 60000) zarn::quit_game();
            },
            input);
        std::printf("done=%d\n", g_pak_done ? 1 : 0);
        synthetic_boot::remove_data_folder(root);
    });
    ASSERT_TRUE(run.exited) << run.err;
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("done=1"), std::string::npos) << run.err;
    // The intro's first frame sees Start held: the manager opens at once (83 runs in that frame;
    // phase 2, the intro's count stopped at 0) and lists the runtime's fresh pak (usable, no save
    // file, no files) with the cursor on the leave button and its prompt; A leaves (93), the fade
    // goes out and the intro goes on counting from that frame.
    const auto told = lines_with(run.err, {"[pak-boot] request", "[pak-boot] manager"});
    const std::vector<std::string> want = {
        "[pak-boot] request 0 phase 0 intro 0",  "[pak-boot] request 84 phase 2 intro 0",
        "[pak-boot] request 85 phase 2 intro 0", "[pak-boot] manager: pak status 5, files 0, cursor -1, prompt 1",
        "[pak-boot] request 93 phase 2 intro 0", "[pak-boot] request 0 phase 0 intro 1",
    };
    EXPECT_EQ(told, want) << run.err;
    // The manager's frames and, after it, the intro's reached the renderer, a display list a frame
    // (84, 85, the A frame and 93's sixteen frames of fade while it was open).
    const std::string while_open = "[pak-boot] display lists while the manager was open: ";
    const size_t open = run.err.find(while_open);
    ASSERT_NE(open, std::string::npos) << run.err;
    EXPECT_GE(std::stoi(run.err.substr(open + while_open.size())), 18) << run.err.substr(open, 80);
    const size_t went_on = run.err.find("[pak-boot] the intro went on to ");
    ASSERT_NE(went_on, std::string::npos) << run.err;
    const size_t since = run.err.find("display lists since: ", went_on);
    ASSERT_NE(since, std::string::npos);
    EXPECT_GE(std::stoi(run.err.substr(since + 21)), 8) << run.err.substr(went_on, 80);
}

} // namespace
