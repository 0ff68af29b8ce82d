// The pages the front end's requests draw over the menus, as a player meets them on the synthetic
// cartridge, under the program's renderer: on the title Z (Q) held with Start (Return) opens the
// Controller Pak manager of the runtime's fresh pak, A (Space) on its leave button goes back, and
// Start then asks for the missing save file; on the match rules' screen rules 1 to 3 off and rule
// 5 on its third value make the start ask about the rules first, whose second answer stays on the
// rules and whose first goes on to the slots. Each page's lines are drawn: the texts its layouts
// show have their text images, and the picture has light ink in the rows the page puts its lines
// in, none in a row between them.
#include "cartridge_program.hpp"
#include "window_capture.hpp"

#include "../../../translated/frontend/fe.hpp"
#include "../../../translated/frontend/requests.hpp"

#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/temp_folder.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace save_pages_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int32_t word(uint32_t at) { return rdram_read_s32(cartridge_program::g_game_rdram, at); }
int32_t request() { return word(frontend::data::request_code); }

// Waits for `condition`, pressing `again` meanwhile; the guard is a hang guard only.
bool wait_for(const std::function<bool()>& condition, const std::function<void()>& again = {}) {
    cartridge_program::DriveGuard guard;
    while (guard.holds()) {
        if (condition()) return true;
        if (again) again();
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The texts of the front end's image cache's text images, each between bars.
std::string cached_texts() {
    const uint8_t* rdram = cartridge_program::g_game_rdram;
    constexpr uint32_t kSlots = 128, kSlotBytes = 16, kData = 4, kFlags = 12, kText = 2;
    std::string texts = "|";
    for (uint32_t n = 0; n < kSlots; ++n) {
        const uint32_t slot = frontend::data::img_cache_slots + kSlotBytes * n;
        if (rdram_read_s32(rdram, slot) == -1 || (rdram_read_u32(rdram, slot + kFlags) & kText) == 0) continue;
        const uint32_t text = rdram_read_u32(rdram, rdram_read_u32(rdram, slot + kData) + game::text_image::text);
        for (uint32_t a = text; (a >> 28) == 8 && a < text + 64 && rdram_read_u8(rdram, a) != 0; ++a)
            texts += char(rdram_read_u8(rdram, a)) == '\n' ? '/' : char(rdram_read_u8(rdram, a));
        texts += "|";
    }
    return texts;
}

// The light pixels (all three channels above 180) of each band of rows [first, last] of the
// picture, sampled at the console's 320 x 240 (its rows are the front end's rows).
std::vector<int> light_pixels(const std::vector<std::pair<int, int>>& bands) {
    const char* title = "Korvalis 64: Zarnforged";
    window_image(title, long(::getpid())); // raises the window above other tests' ones
    held_keys::wait_reads(2, {});
    const std::optional<WindowImage> shown = window_image(title, long(::getpid()));
    std::vector<int> counts(bands.size(), -1);
    if (!shown) return counts;
    const std::vector<uint8_t> p = console_pixels(*shown, 320, 240);
    for (size_t b = 0; b < bands.size(); ++b) {
        counts[b] = 0;
        for (int y = bands[b].first; y <= bands[b].second; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t* px = &p[4 * (size_t(y) * 320 + size_t(x))];
                counts[b] += px[0] > 180 && px[1] > 180 && px[2] > 180 ? 1 : 0;
            }
    }
    return counts;
}

void tell(const char* page, const std::vector<int>& counts) {
    std::string line = std::string("[pages] ") + page + " texts: " + cached_texts() + "\n[pages] " + page + " light:";
    for (int c : counts) line += " " + std::to_string(c);
    std::fprintf(stderr, "%s\n", line.c_str());
}

bool step(const char* what, bool ok) {
    std::fprintf(stderr, "[pages] %s: %s\n", what, ok ? "yes" : "NO");
    if (!ok) std::raise(SIGTERM);
    return ok;
}

// From the intro, A (Space) into the menus' title.
bool on_the_title() {
    return step("the title", wait_for(
                                 [] {
                                     return cartridge_program::g_game_rdram != nullptr && held_keys::g_reads >= 60 &&
                                            word(game::data::fe_phase) == 1 && request() == 0;
                                 },
                                 [] {
                                     if (held_keys::g_reads >= 60 && word(game::data::fe_phase) == 0)
                                         hold_key(SDL_SCANCODE_SPACE);
                                 }));
}

void visit_the_pages() {
    if (!on_the_title()) return;
    held_keys::g_also = SDL_SCANCODE_Q;
    const bool manager =
        wait_for([] { return request() == frontend::rq::kPakManager; }, [] { hold_key(SDL_SCANCODE_RETURN); });
    held_keys::g_also = SDL_SCANCODE_UNKNOWN;
    if (!step("the Controller Pak manager", manager)) return;
    // Until the title's layouts have faded out under the page.
    held_keys::wait_reads(160, {});
    // The empty pak's line (838 at y 40), the leave button's (634 at y 184), a row of nothing.
    tell("manager", light_pixels({{42, 52}, {186, 196}, {100, 150}}));
    if (!step("back on the title", wait_for([] { return request() == 0; },
                                            [] {
                                                if (request() == frontend::rq::kPakManager)
                                                    hold_key(SDL_SCANCODE_SPACE);
                                            })))
        return;
    if (!step("the save file's question",
              wait_for([] { return request() == frontend::rq::kStatusFirst; }, [] { hold_key(SDL_SCANCODE_RETURN); })))
        return;
    held_keys::wait_reads(160, {});
    // Its lines centred on y 60, 80 and 120, the answers from 140; nothing around y 100.
    tell("question", light_pixels({{55, 65}, {75, 85}, {115, 125}, {140, 167}, {92, 108}}));
    std::raise(SIGTERM);
}

int screen() { return rdram_read_s16(cartridge_program::g_game_rdram, game::data::menu_screen_id); }
int cursor() {
    return rdram_read_s16(cartridge_program::g_game_rdram, frontend::screen_at(17) + frontend::screen_rec::current);
}
// The value the rules' screen keeps for its element e.
int value(uint32_t e) {
    const uint8_t* rdram = cartridge_program::g_game_rdram;
    const uint32_t elements = rdram_read_u32(rdram, frontend::screen_at(17) + frontend::screen_rec::elements);
    return int8_t(rdram_read_u8(rdram, elements + frontend::element_rec::kBytes * e + frontend::element_rec::target));
}

void ask_about_the_rules() {
    constexpr int kRules = 17, kSlots = 22, kStart = 20;
    if (!on_the_title()) return;
    if (!step("the rules",
              wait_for([] { return screen() == kRules && request() == 0; },
                       [] { cartridge_program::menu_keys_to_a_match([] { return screen() == kRules; }); })))
        return;
    // Settings byte k is element 2k: rules 1..3 (bytes 2..4) off, rule 5 (byte 6) on its third value.
    for (const auto& [e, v] : {std::pair{4u, 0}, {6u, 0}, {8u, 0}, {12u, 2}}) {
        const bool set =
            wait_for([e, v] { return cursor() == int(e) && value(e) == v; },
                     [e, v] {
                         hold_key(cursor() != int(e) ? (cursor() > int(e) ? SDL_SCANCODE_W : SDL_SCANCODE_S)
                                  : value(e) > v     ? SDL_SCANCODE_A
                                                     : SDL_SCANCODE_D);
                     });
        if (!step(("setting " + std::to_string(e / 2)).c_str(), set)) return;
    }
    const auto start = [] {
        if (cursor() != kStart) return hold_key(cursor() < kStart ? SDL_SCANCODE_S : SDL_SCANCODE_W);
        if (request() == 0) hold_key(SDL_SCANCODE_SPACE);
    };
    if (!step("the rules' question", wait_for([] { return request() == frontend::rq::kLeaveQuestion; }, start))) return;
    held_keys::wait_reads(160, {});
    // Its lines centred on y 80 and 120, the answers from 140; nothing around y 100.
    tell("rules", light_pixels({{75, 85}, {115, 125}, {140, 167}, {92, 108}}));
    // The cursor starts on the second answer, which stays on the rules.
    if (!step("back on the rules", wait_for([] { return request() == 0 && screen() == kRules; },
                                            [] {
                                                if (request() == frontend::rq::kLeaveQuestion)
                                                    hold_key(SDL_SCANCODE_SPACE);
                                            })))
        return;
    // Asked again, up to the first answer, which goes on.
    if (!step("the question again", wait_for([] { return request() == frontend::rq::kLeaveQuestion; }, start))) return;
    held_keys::wait_reads(40, {});
    hold_key(SDL_SCANCODE_W);
    step("on to the slots", wait_for([] { return request() == 0 && screen() == kSlots; },
                                     [] {
                                         if (request() == frontend::rq::kLeaveQuestion) hold_key(SDL_SCANCODE_SPACE);
                                     }));
    std::raise(SIGTERM);
}

std::string texts_of(const std::string& err, const std::string& page) {
    const std::string line = "[pages] " + page + " texts: ";
    const size_t at = err.find(line);
    return at == std::string::npos ? std::string()
                                   : err.substr(at + line.size(), err.find('\n', at) - at - line.size());
}

struct Page {
    const char* page;
    std::vector<uint32_t> ids; // the strings its layouts show
    size_t lines;              // bands with lines; the last band lies between them
};

// The cartridge's program driven by `drive`, which ends it; its lines of the way it went and of
// each page's texts and light.
std::string run_the_pages(void (*drive)()) {
    const zarn_test::TempFolder folder("krv-save-pages-");
    const fs::path& root = folder.path();
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    cartridge_program::add_microcodes(cart);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(root, rom, cart.digest(), nullptr, drive);
    for (size_t at = run.err.find("[pages] "); at != std::string::npos; at = run.err.find("[pages] ", at + 1))
        std::fprintf(stderr, "%s\n", run.err.substr(at, run.err.find('\n', at) - at).c_str());
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << cartridge_program::tail_of(run.err);
    return run.err;
}

void expect_pages(const std::string& err, std::initializer_list<const char*> steps, const std::vector<Page>& pages) {
    const std::string tail = cartridge_program::tail_of(err);
    for (const char* s : steps)
        ASSERT_NE(err.find("[pages] " + std::string(s) + ": yes"), std::string::npos) << s << "\n" << tail;
    for (const Page& page : pages) {
        const std::string texts = texts_of(err, page.page);
        for (uint32_t id : page.ids) {
            std::string words = zarn_test::frontend_string(id);
            for (char& c : words) c = c == '\n' ? '/' : c;
            EXPECT_NE(texts.find("|" + words + "|"), std::string::npos) << page.page << ": " << id << " " << texts;
        }
        const std::vector<int> light =
            cartridge_program::numbers_after(err, "[pages] " + std::string(page.page) + " light:");
        ASSERT_EQ(light.size(), page.lines + 1) << page.page << "\n" << tail;
        for (size_t b = 0; b < page.lines; ++b) EXPECT_GE(light[b], 10) << page.page << " band " << b;
        EXPECT_EQ(light[page.lines], 0) << page.page << ": light between the lines";
    }
}

TEST(SavePages, ThePakManagerAndTheSaveFilesQuestionDrawTheirLines) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    expect_pages(run_the_pages(visit_the_pages), {"the Controller Pak manager", "the save file's question"},
                 {{"manager", {838, 634, 810, 842, 843}, 2}, {"question", {773, 774, 775, 772}, 4}});
}

TEST(SavePages, TheRulesQuestionDrawsItsLinesAndBothAnswersLeadOn) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    expect_pages(run_the_pages(ask_about_the_rules), {"the rules' question", "back on the rules", "on to the slots"},
                 {{"rules", {360, 361, 772}, 3}});
}

} // namespace save_pages_test
