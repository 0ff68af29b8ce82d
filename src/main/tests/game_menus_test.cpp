// The game's menus as a player uses them, under the program's Vulkan renderer and SDL's disk audio
// driver: the synthetic cartridge, with its sound banks, powers on in the front end's intro, which
// plays its music; A leads to the menus, where moving the cursor plays an effect; keys alone set up
// a one-on-one there (the mode, the second side on the CPU, a wrestler for each side, the
// settings' start, each slot's level) and the match starts with those slots (ZARN_GAME_MENUS_PNG_DIR=dir
// keeps the pictures of the screens on the way), each of them showing texts that are drawn and
// no element over another, the first grid its group's picture and the preview of the character
// under its cursor (left past its first cell, twice, keeps the cursor on the grid's cells and
// arrows), the screen before the match the match's name in words; its
// music plays too; there the settings menu
// opens over the game by Escape, and
// quitting from it (the quit question, answered Quit) ends the process:
// every thread of the runtime and the game has ended when the runtime's start returns, and none
// says it was left.
#include "cartridge_program.hpp"
#include "disk_audio.hpp"
#include "held_keys.hpp"
#include "window_capture.hpp"

#include "../../../translated/frontend/fe.hpp"
#include "../../../translated/frontend/scene_intro.hpp"

#include "n64os/runtime.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarnui/config.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_frame.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace game_menus_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::atomic<const uint8_t*> g_menus_rdram{nullptr};
void menus_on_init(uint8_t* rdram, RegisterContext*) { g_menus_rdram = rdram; }

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ui_key(SDL_Keycode code, SDL_Scancode scancode) { held_keys::push_ui_key(code, scancode); }

bool shown(zarnui::ContextId id) { return id.id != zarnui::ContextId{}.id && zarnui::is_context_shown(id); }

// Waits for `condition`, pressing `again` each time the UI has taken the last press without the
// condition coming true; the guard is a hang guard only.
bool wait_for(const std::function<bool()>& condition, const std::function<void()>& again = {}) {
    cartridge_program::DriveGuard guard;
    while (guard.holds()) {
        if (condition()) return true;
        if (again && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) again();
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The picture shown now as a PNG in ZARN_GAME_MENUS_PNG_DIR, when that is set.
void shot(const char* name) {
    const char* dir = std::getenv("ZARN_GAME_MENUS_PNG_DIR");
    const char* title = "Korvalis 64: Zarnforged";
    if (dir == nullptr || !window_image(title, long(::getpid()))) return;
    held_keys::wait_reads(2, {});
    const std::optional<WindowImage> shown = window_image(title, long(::getpid()));
    if (!shown) return;
    const std::vector<uint8_t> p = console_pixels(*shown, 320, 240);
    stbi_write_png((std::string(dir) + "/" + name + ".png").c_str(), 320, 240, 4, p.data(), 320 * 4);
}

constexpr uint32_t kRdramBytes = 0x800000;

// A list of an element and the lists it calls, command by command up to its end.
template <class F>
void walk_list(const uint8_t* rdram, uint32_t at, F command) {
    uint32_t stack[4], depth = 0;
    if (at == 0) return;
    at = (at & 0x1FFFFFFF) + 0x80000000u; // (a list may be named by its physical address)
    for (uint32_t n = 0; n < 4096 && (at & 0x1FFFFFFF) + 8 <= kRdramBytes; ++n, at += 8) {
        const uint32_t w0 = rdram_read_u32(rdram, at), w1 = rdram_read_u32(rdram, at + 4), op = w0 >> 24;
        if (!command(w0, w1)) return;
        if (op == 0x06 && depth < 4) stack[depth++] = at, at = (w1 & 0x1FFFFFFF) - 8 + 0x80000000u;
        if (op == 0xB8) {
            if (depth == 0) return;
            at = stack[--depth];
        }
    }
}

// Where an element's triangles lie on the screen's plane: the vertices they use, placed by the
// element's matrix; empty (x0 > x1) when it draws none.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool overlaps(const Box& o) const {
        constexpr float kSlack = 0.5f; // (edges that meet are no overlap)
        return x0 < x1 && o.x0 < o.x1 && std::min(x1, o.x1) - std::max(x0, o.x0) > kSlack &&
               std::min(y1, o.y1) - std::max(y0, o.y0) > kSlack;
    }
};
Box drawn_box(const uint8_t* rdram, uint32_t e) {
    const uint32_t node = e + frontend::element_rec::node, m = node + game::scene_node::local;
    const auto at = [&](uint32_t row, uint32_t col) { return rdram_read_f32(rdram, m + 16 * row + 4 * col); };
    float slot[32][2] = {};
    Box b;
    const auto use = [&](uint32_t v) {
        if (v >= 32) return;
        b.x0 = std::min(b.x0, slot[v][0]), b.x1 = std::max(b.x1, slot[v][0]);
        b.y0 = std::min(b.y0, slot[v][1]), b.y1 = std::max(b.y1, slot[v][1]);
    };
    walk_list(rdram, rdram_read_u32(rdram, node + game::scene_node::display_list), [&](uint32_t w0, uint32_t w1) {
        const uint32_t op = w0 >> 24;
        if (op == 0x04) { // F3DEX 1.x: count in bits 10..15, the first slot doubled in bits 16..23
            const uint32_t count = (w0 >> 10) & 0x3F, first = ((w0 >> 16) & 0xFF) / 2;
            if ((w1 & 0x1FFFFFFF) + 16 * count > kRdramBytes) return true; // (not a load from memory)
            for (uint32_t i = 0; i < count && first + i < 32; ++i) {
                const uint32_t v = (w1 & 0x1FFFFFFF) + 0x80000000u + 16 * i;
                const float x = rdram_read_s16(rdram, v), y = rdram_read_s16(rdram, v + 2),
                            z = rdram_read_s16(rdram, v + 4);
                slot[first + i][0] = x * at(0, 0) + y * at(1, 0) + z * at(2, 0) + at(3, 0);
                slot[first + i][1] = x * at(0, 1) + y * at(1, 1) + z * at(2, 1) + at(3, 1);
            }
        }
        if (op == 0xB1)
            for (uint32_t w : {w0, w1})
                for (uint32_t k : {16u, 8u, 0u}) use(((w >> k) & 0xFF) / 2);
        if (op == 0xBF)
            for (uint32_t k : {16u, 8u, 0u}) use(((w1 >> k) & 0xFF) / 2);
        return true;
    });
    return b;
}

// What the current screen's shown elements of the text kinds draw (framed digits 0x0D, names
// 0x41 and 0x50, value names 0x62, labels 0x72, values of a maximum 0x73) and of the pictures
// (the group's 0x53, the mode's 0x58): each loads its text or picture and draws triangles with
// it, following the model's list. A "[menus] <name>: N of M (P pictures of the group)" line (M
// those shown, N those that draw so, P the group pictures among them), and a "[menus] <name>
// overlaps:" line naming the shown elements (by index) whose triangles lie over another's.
void text_elements_drawn(const char* name) {
    const uint8_t* rdram = g_menus_rdram;
    const uint32_t s = uint32_t(rdram_read_s16(rdram, game::data::menu_screen_id));
    const uint32_t count = rdram_read_u8(rdram, frontend::screen_def_at(s) + frontend::screen_def::count);
    const uint32_t first = rdram_read_u32(rdram, frontend::screen_at(s) + frontend::screen_rec::elements);
    uint32_t shown = 0, drawn = 0, group_pictures = 0;
    std::vector<std::pair<uint32_t, Box>> boxes;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t e = first + frontend::element_rec::kBytes * j;
        const uint32_t kind = rdram_read_u16(rdram, e + frontend::element_rec::code) >> 8;
        if (rdram_read_u8(rdram, e + frontend::element_rec::alpha) != 255 ||
            (rdram_read_u16(rdram, e + frontend::element_rec::flags) & frontend::kElHidden) != 0)
            continue;
        boxes.push_back({j, drawn_box(rdram, e)});
        if (kind != 0x0D && kind != 0x41 && kind != 0x50 && kind != 0x62 && kind != 0x72 && kind != 0x73 &&
            kind != 0x53 && kind != 0x58)
            continue;
        ++shown;
        // A texture image set before a triangle.
        bool textured = false, draws = false;
        walk_list(rdram, rdram_read_u32(rdram, e + frontend::element_rec::node + game::scene_node::display_list),
                  [&](uint32_t w0, uint32_t) {
                      const uint32_t op = w0 >> 24;
                      if (op == 0xFD) textured = true;
                      if ((op == 0xB1 || op == 0xBF) && textured) draws = true;
                      return !draws;
                  });
        drawn += draws ? 1 : 0;
        group_pictures += draws && kind == 0x53 ? 1 : 0;
    }
    std::string over;
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b)
            if (boxes[a].second.overlaps(boxes[b].second))
                over += " " + std::to_string(boxes[a].first) + "/" + std::to_string(boxes[b].first);
    std::fprintf(stderr, "[menus] %s: %u of %u (%u pictures of the group)\n[menus] %s overlaps:%s\n", name, drawn,
                 shown, group_pictures, name, over.empty() ? " none" : over.c_str());
}

// The texts the layout's single items show now (those named by a string's address), each
// between bars.
std::string layout_texts() {
    const uint8_t* rdram = g_menus_rdram;
    std::string texts;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t w = rdram_read_u32(rdram, frontend::data::layout_instances + 20 * i + 8);
        if ((w >> 28) != 8 || (w & 0x1FFFFFFF) >= kRdramBytes) continue;
        texts += "|";
        for (uint32_t a = w; a < w + 64 && rdram_read_u8(rdram, a) != 0; ++a) texts += char(rdram_read_u8(rdram, a));
    }
    return texts + "|";
}

// A screen once it has settled (30 pad reads): its picture, when pictures are asked for, and
// what its text elements draw.
void look_at(const char* name) {
    held_keys::wait_reads(30, {});
    shot(name);
    text_elements_drawn(name);
}

// The grid's preview: the id model slot 0 is built as (-1 for none) and whether the scene shows it.
std::pair<int, bool> preview() {
    const uint8_t* rdram = g_menus_rdram;
    const uint32_t r = rdram_read_u32(rdram, frontend::data::fe_model_block);
    if (r == 0) return {-1, false};
    return {int(rdram_read_s16(rdram, r + frontend::model_slot::built)),
            rdram_read_s32(rdram, r + frontend::model_slot::display) == frontend::kShown};
}

// The player's steps; each is a "[menus]" line, and one that does not come ends the run.
void quit_from_the_menu() {
    auto step = [](const char* what, bool ok) {
        std::fprintf(stderr, "[menus] %s: %s (at %llu pad reads)\n", what, ok ? "yes" : "NO",
                     (unsigned long long)held_keys::g_reads.load());
        if (!ok) std::raise(SIGTERM);
        return ok;
    };
    const auto audio_bytes = [] {
        std::error_code error;
        const auto n = fs::file_size(disk_audio::g_file, error);
        return error ? 0ull : (unsigned long long)n;
    };
    if (!step("the music plays", wait_for([] {
                  const uint8_t* rdram = g_menus_rdram;
                  return held_keys::g_reads >= 60 && rdram != nullptr &&
                         rdram_read_s16(rdram, game::data::music_playing) > 0;
              })))
        return;
    // Two seconds of the game's frames with the music alone; A (Space) into the menus; there three
    // cursor moves (the D-pad, on S and W), each with the menu's effect, a second apart.
    held_keys::wait_reads(120, {});
    std::fprintf(stderr, "[menus] music alone up to %llu bytes\n", audio_bytes());
    if (!step("the menus", wait_for([] {
                  const uint8_t* rdram = g_menus_rdram;
                  if (rdram_read_s32(rdram, game::data::fe_phase) == 1) return true;
                  hold_key(SDL_SCANCODE_SPACE);
                  return false;
              })))
        return;
    for (SDL_Scancode key : {SDL_SCANCODE_S, SDL_SCANCODE_W, SDL_SCANCODE_S}) {
        hold_key(key);
        held_keys::wait_reads(60, {});
    }
    std::fprintf(stderr, "[menus] cursor moves up to %llu bytes\n", audio_bytes());
    // The title's start (the cursor back on it, then Return); then a one-on-one chosen by keys:
    // the mode (A, Space), the second side on the CPU (up to its count, left takes its human
    // away, down to the confirm, A), a wrestler for each side (A on the first grid's first, the
    // pad's right to the second grid's second, A), the settings' start (A) and each slot's level
    // (A) until the match runs; two seconds of its frames.
    const auto screen = [] { return int(rdram_read_s16(g_menus_rdram, game::data::menu_screen_id)); };
    const auto on = [&](int s, SDL_Scancode key) {
        return wait_for([&] {
            if (screen() != s) return true;
            hold_key(key);
            return false;
        });
    };
    const auto cursor = [] {
        const uint8_t* rdram = g_menus_rdram;
        const int s = int(rdram_read_s16(rdram, game::data::menu_screen_id));
        return int(rdram_read_s16(rdram, frontend::screen_at(uint32_t(s)) + frontend::screen_rec::current));
    };
    const auto move_to = [&](int element, SDL_Scancode key) {
        return wait_for([&] {
            if (cursor() == element) return true;
            hold_key(key);
            return false;
        });
    };
    if (!step("the cursor on the title's start", move_to(0, SDL_SCANCODE_W))) return;
    // (Start, then A for the request's page of a missing save file, as long as the title shows)
    if (!step("the first menu", wait_for([&] {
                                    if (screen() != 0) return true;
                                    hold_key(SDL_SCANCODE_RETURN);
                                    if (screen() == 0) hold_key(SDL_SCANCODE_SPACE);
                                    return false;
                                }) &&
                                    screen() == 1))
        return;
    look_at("menu");
    if (!step("the one-on-one", on(1, SDL_SCANCODE_SPACE) && screen() == 10)) return;
    look_at("sides");
    if (!step("the second side's count", move_to(1, SDL_SCANCODE_W))) return;
    for (int k = 0; k < 2; ++k) hold_key(SDL_SCANCODE_A);
    if (!step("the confirm", move_to(2, SDL_SCANCODE_S))) return;
    look_at("sides at the confirm"); // the cursor's marker has followed the cursor there
    if (!step("the first grid", on(10, SDL_SCANCODE_SPACE) && screen() == 23)) return;
    // The cursor rests on the first cell: the preview builds its character and shows it.
    held_keys::wait_reads(120, [] { return preview().second; });
    held_keys::wait_reads(30, {});
    std::fprintf(stderr, "[menus] preview: %d %s\n", preview().first, preview().second ? "shown" : "hidden");
    shot("grid");
    text_elements_drawn("grid");
    std::fprintf(stderr, "[menus] grid's texts: %s\n", layout_texts().c_str());
    // Left past the row's first cell, twice: the cursor stays on the cells and the arrows, and
    // comes back to the first cell.
    for (int k = 0; k < 2; ++k) hold_key(SDL_SCANCODE_A);
    const int left_on = cursor();
    if (!step("left twice from the first cell: on a cell or an arrow",
              (left_on >= 2 && left_on <= 17) || left_on == 19 || left_on == 20))
        return;
    if (!step("back on the first cell", move_to(2, SDL_SCANCODE_D))) return;
    if (!step("the second grid", on(23, SDL_SCANCODE_SPACE) && screen() == 24)) return;
    if (!step("the second character", move_to(3, SDL_SCANCODE_D))) return;
    if (!step("the settings", on(24, SDL_SCANCODE_SPACE) && screen() == 17)) return;
    look_at("settings");
    if (!step("the slots' levels", on(17, SDL_SCANCODE_SPACE) && screen() == 22)) return;
    look_at("slots");
    const auto in_match = [] {
        return rdram_read_u32(g_menus_rdram, zarn_test::SyntheticCart::kOverlayVram) ==
               zarn_test::SyntheticCart::kMatchMark;
    };
    // The caption of the screen before the match (35), as long as it shows.
    std::string before_match;
    const auto note_before_match = [&] {
        if (screen() != 35) return false;
        const uint32_t text = rdram_read_u32(g_menus_rdram, frontend::data::caption_text);
        std::string t = "|";
        for (uint32_t a = text; (a >> 28) == 8 && a < text + 64 && rdram_read_u8(g_menus_rdram, a) != 0; ++a)
            t += char(rdram_read_u8(g_menus_rdram, a));
        if (before_match.find(t + "|") == std::string::npos) before_match += t + "|";
        return false;
    };
    if (!step("the match", wait_for([&] {
                  if (in_match()) return true;
                  hold_key(SDL_SCANCODE_SPACE, [&] { return note_before_match() || in_match(); });
                  return false;
              })))
        return;
    std::fprintf(stderr, "[menus] before the match's captions: %s\n", before_match.c_str());
    {
        // One write: the program's threads write lines of their own meanwhile.
        const uint8_t* rdram = g_menus_rdram;
        std::string line = "[menus] slots:";
        for (uint32_t k = 0; k < 4; ++k)
            line += " " + std::to_string(rdram_read_s32(rdram, game::data::slot_character + 4 * k)) + "/" +
                    std::to_string(rdram_read_s32(rdram, game::data::slot_pad + 4 * k));
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fprintf(stderr, "[menus] match from %llu bytes\n", audio_bytes());
    held_keys::wait_reads(120, {});
    std::fprintf(stderr, "[menus] match up to %llu bytes\n", audio_bytes());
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

// The byte count a "[menus] ... up to N bytes" line gives.
size_t byte_mark(const std::string& err, const std::string& line) {
    const size_t at = err.find(line);
    return at == std::string::npos ? 0 : size_t(std::stoull(err.substr(at + line.size())));
}

using disk_audio::kMusicFloor, disk_audio::kSecond, disk_audio::loudness, disk_audio::Loudness;
// An effect shows as a 20 ms window at least this much louder than the music's loudest.
constexpr double kBurstFactor = 2.0;

TEST(GameMenus, MusicAndAMenuEffectSoundAndQuitFromTheMenuEndsEveryThread) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const fs::path root = fs::temp_directory_path() / ("krv-game-menus-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_sound_banks(cart);
    zarn_test::add_match_motions(cart);
    cartridge_program::add_microcodes(cart);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    // A cache of the run's own: the renderer's pipelines are compiled, and their warming is still
    // under way at the quit, as at a first start.
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    disk_audio::g_file = (root / "audio.raw").string();
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(
        root, rom, cart.digest(), menus_on_init, quit_from_the_menu, disk_audio::use_disk_driver,
        [] { std::fprintf(stderr, "[menus] threads left: %s\n", other_threads().c_str()); });
    const int64_t ended = steady_ns();
    unsetenv("XDG_CACHE_HOME");
    const std::vector<int16_t> audio = disk_audio::read_samples(disk_audio::g_file);
    fs::remove_all(root);
    const std::string tail = cartridge_program::tail_of(run.err);
    for (size_t at = run.err.find("[menus] "); at != std::string::npos; at = run.err.find("[menus] ", at + 1))
        if (run.err.compare(at, 20, "[menus] threads left") != 0)
            std::fprintf(stderr, "%s\n", run.err.substr(at, run.err.find('\n', at) - at).c_str());
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << tail;
    for (const char* line : {"[menus] the music plays: yes", "[menus] the menus: yes", "[menus] the match: yes",
                             "[menus] the menu opens by Escape: yes", "[menus] the quit question: yes",
                             "[menus] back on the first cell: yes"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << tail;
    // The match set up by the keys alone: slot 0 the first grid's first character on controller
    // 1, slot 1 the second grid's second on the computer, slots 2 and 3 not in use.
    char slots[128];
    std::snprintf(slots, sizeof slots, "[menus] slots: %d/1 %d/0 -1/-1 -1/-1\n", zarn_test::kFrontendRosterIds[0],
                  zarn_test::kFrontendRosterIds[1]);
    EXPECT_NE(run.err.find(slots), std::string::npos) << slots << tail;
    // Each selection screen on the way shows texts, every one it shows is drawn, and none is
    // drawn over another; the grid shows its group's picture.
    for (const char* name : {"menu", "sides", "sides at the confirm", "grid", "settings", "slots"}) {
        const std::string line = std::string("[menus] ") + name + ": ";
        const size_t at = run.err.find(line);
        unsigned drawn = 0, shown = 0, group_pictures = 0;
        ASSERT_NE(at, std::string::npos) << line << tail;
        ASSERT_EQ(std::sscanf(run.err.c_str() + at + line.size(), "%u of %u (%u", &drawn, &shown, &group_pictures), 3)
            << line;
        EXPECT_GE(shown, 2u) << line;
        EXPECT_EQ(drawn, shown) << line;
        EXPECT_EQ(group_pictures, std::string(name) == "grid" ? 1u : 0u) << line;
        const std::string over = std::string("[menus] ") + name + " overlaps: none\n";
        EXPECT_NE(run.err.find(over), std::string::npos) << over << tail;
    }
    // The grid's caption of who picks is the caption's words, and no text shows the ids of
    // strings without words ("[n]").
    {
        const std::string line = "[menus] grid's texts: ";
        const size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << tail;
        const std::string texts = run.err.substr(at + line.size(), run.err.find('\n', at) - at - line.size());
        EXPECT_NE(texts.find("|SIDE 1 PICKS |"), std::string::npos) << texts;
        EXPECT_EQ(texts.find('['), std::string::npos) << texts;
    }
    // The screen before the match names the match by its words.
    {
        const std::string line = "[menus] before the match's captions: ";
        const size_t at = run.err.find(line);
        ASSERT_NE(at, std::string::npos) << tail;
        const std::string texts = run.err.substr(at + line.size(), run.err.find('\n', at) - at - line.size());
        EXPECT_NE(texts.find("ONE ON ONE"), std::string::npos) << texts;
        EXPECT_EQ(texts.find('['), std::string::npos) << texts;
    }
    char preview[64];
    std::snprintf(preview, sizeof preview, "[menus] preview: %d shown\n", zarn_test::kFrontendRosterIds[0]);
    EXPECT_NE(run.err.find(preview), std::string::npos) << preview << tail;
    // Every list of the menus' screens on the way (and of the match) ends.
    EXPECT_EQ(run.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    // The music alone in the second before the moves; the moves' effects as bursts above it.
    const size_t alone = byte_mark(run.err, "[menus] music alone up to ") / 2,
                 moved = byte_mark(run.err, "[menus] cursor moves up to ") / 2;
    ASSERT_TRUE(alone > kSecond && moved > alone && moved <= audio.size()) << alone << " " << moved << "\n" << tail;
    const Loudness music = loudness(audio, alone - kSecond, alone), moves = loudness(audio, alone, moved);
    const size_t match_from = byte_mark(run.err, "[menus] match from ") / 2,
                 match_to = byte_mark(run.err, "[menus] match up to ") / 2;
    ASSERT_TRUE(match_from >= moved && match_to > match_from && match_to <= audio.size()) << tail;
    const Loudness match = loudness(audio, match_from, match_to);
    std::printf("[menus] music alone: RMS %.1f, loudest 20 ms %.1f; with the effects: loudest 20 ms %.1f; the "
                "match: RMS %.1f; the device's fill left out: %zu, %zu values\n",
                music.rms, music.loudest_window, moves.loudest_window, match.rms, music.underrun, match.underrun);
    EXPECT_GT(music.rms, kMusicFloor);
    EXPECT_GT(match.rms, kMusicFloor);
    EXPECT_GT(moves.loudest_window, kBurstFactor * music.loudest_window) << tail;
    const size_t at = run.err.find("[menus] exit requested at ");
    ASSERT_NE(at, std::string::npos) << tail;
    std::printf("[menus] from Quit to the process's end: %.3f s\n",
                double(ended - std::stoll(run.err.substr(at + 26))) / 1e9);
    if (const size_t waits = run.err.find("[zarn] after the quit: "); waits != std::string::npos)
        std::printf("%s\n", run.err.substr(waits, run.err.find('\n', waits) - waits).c_str());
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
