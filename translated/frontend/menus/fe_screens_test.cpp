// The front end's screen logic on screens of our own: the state machine frame by frame under
// scripted buttons, the cursor navigation and history, the action dispatcher's codes, the series
// start and the next match, a random-button run; and the cartridge's screens worked by a pad
// script through the real menu frame.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kElements = 32;

class Screens : public ::testing::Test {
protected:
    Screens() {
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.answer(anim_start_transition, "", 2, 0);
        rig.fake(screen_indicators, "");
        rig.fake(menu_screen_music, "");
        rig.fake(request_machine, "request_machine");
        // The series caption that entering the match screen sets: its text not built here.
        rig.answer(text_series_label_cached, "", 1, data::empty_string);
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            const uint32_t defs = kDefs + s * kElements * element_def::kBytes;
            h.write_u32(screen_def_at(s) + screen_def::elements, defs);
            h.write_u8(screen_def_at(s) + screen_def::header, uint8_t(s % 4));
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kElements));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kEls + s * kElements * element_rec::kBytes);
            for (uint32_t j = 0; j < kElements; ++j) {
                const uint32_t d = defs + element_def::kBytes * j, e = el(s, j);
                h.write_u8(d + 6, uint8_t(j > 0 ? j - 1 : j));
                h.write_u8(d + 7, uint8_t(j + 1 < kElements ? j + 1 : j));
                h.write_u8(d + 8, uint8_t(j));
                h.write_u8(d + 9, uint8_t(j));
                h.write_u16(d + element_def::action, 0xFFFF);
                h.write_u32(e + element_rec::def, d);
                h.write_u8(e + element_rec::alpha, 255);
                h.write_u16(e + element_rec::flags, 0xF000);
            }
        }
        h.write_u32(game::data::fe_phase, 1);
        h.write_u32(game::data::menu_first_run_done, 1);
    }
    uint32_t el(uint32_t s, uint32_t j) const { return kEls + (s * kElements + j) * element_rec::kBytes; }
    uint32_t def(uint32_t s, uint32_t j) const { return kDefs + (s * kElements + j) * element_def::kBytes; }
    void target(uint32_t s, uint32_t j, int16_t t) { h.write_u16(def(s, j) + element_def::action, uint16_t(t)); }
    void edit_kind(uint32_t s, uint32_t j, uint8_t k) { h.write_u8(def(s, j) + element_def::unit, k); }
    void frame(uint16_t pressed, uint16_t repeat = 0, uint16_t held = 0) {
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        h.write_u16(data::fe_input + fe_input::held, held);
        rig.calls().clear();
        h.call_at(menu_screen_state_machine, {});
    }
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    int16_t screen() { return h.read_s16(game::data::menu_screen_id); }
    int16_t cursor(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::current); }
    int16_t depth() { return h.read_s16(data::menu_history_depth); }
    std::vector<std::string> sounds() { return rig.calls_of("sfx_play"); }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// ---- the state machine ----

TEST_F(Screens, ScriptedFramesConfirmGoBackEditAndMove) {
    rig.answer(save_pak_probe, "save_pak_probe", 0, 0);
    rig.fake(save_load_options, "");
    rig.fake(save_load_char_records, "");
    rig.fake(save_load_roster_edits, "");
    target(0, 0, act::kTitleStart);
    target(1, 0, 0x200);
    target(1, 1, 0x103);
    target(1, 3, 200);
    struct Step {
        uint16_t pressed, repeat;
        int16_t screen, cursor, depth;
        std::vector<std::string> sounds;
    };
    const Step steps[] = {
        // A with Start on the title's start: the Start path, its sound 1027 and no 1026, screen 1.
        {kButtonA | kButtonStart, 0, 1, 0, 0, {"sfx_play(403)"}},
        // A on a back code with an empty history: the push is dropped again, 1037, the screen stays.
        {kButtonA, 0, 1, 0, 0, {"sfx_play(40D)"}},
        // Down moves at once with 1039.
        {0, kButtonDown, 1, 1, 0, {"sfx_play(40F)"}},
        // A on a cursor jump to element 3: the push stays, confirm 1026.
        {kButtonA, 0, 1, 3, 1, {"sfx_play(402)"}},
        // A on 36..255: nothing but the push and the confirm.
        {kButtonA, 0, 1, 3, 2, {"sfx_play(402)"}},
        // B goes back through the history onto screen 1: the cursor restored, the history emptied.
        {kButtonB, 0, 1, 3, 0, {"sfx_play(40D)"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        frame(steps[i].pressed, steps[i].repeat);
        EXPECT_EQ(screen(), steps[i].screen);
        EXPECT_EQ(cursor(uint32_t(screen())), steps[i].cursor);
        EXPECT_EQ(depth(), steps[i].depth);
        EXPECT_EQ(sounds(), steps[i].sounds);
    }
}

TEST_F(Screens, ValueKindsWrapAndTheRangeCommitsTheOtherLimit) {
    const uint32_t e = el(0, 0);
    const struct {
        uint8_t kind;
        uint16_t flags;
        int8_t raw;
        uint16_t code, param;
        uint16_t repeat, pressed;
        int8_t raw_after, committed;
        uint16_t code_after;
    } cases[] = {
        {7, 0xF000, 15, 0, 0, kButtonRight, 0, 0, 0, 0},              // kind 7: 15 + 1 is 0
        {7, 0xF000, 0, 0, 0, kButtonLeft, 0, 15, 15, 0},              // and 0 - 1 is 15
        {6, 0x0300, 0, 0, 0, kButtonLeft | kButtonRight, 0, 1, 1, 0}, // at the lower limit: right
        {6, 0x0300, 3, 0, 0, kButtonRight, 0, 3, 3, 0},               // no step past the upper limit
        {3, 0x0300, 3, 0, 0, 0, kButtonRight, 4, 0, 0},               // limits 0..3: 3 + 1 commits 0
        {3, 0x1300, 1, 0, 0, 0, kButtonLeft, 0, 3, 0},                // below the lower commits the upper
        {8, 0xF000, 0, 0x0505, 5, kButtonRight, 0, 1, 1, 0x0500},     // kind 8: at the parameter +1 is 0
        {8, 0xF000, 1, 0x0503, 5, kButtonR, 0, 0, 0, 0x0500},         // +10 past the parameter is 0
        {8, 0xF000, 0, 0x0500, 5, kButtonLeft, 0, 1, 1, 0x0505},      // below 0 is the parameter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind) * 100 + c.raw);
        edit_kind(0, 0, c.kind);
        h.write_u16(e + element_rec::flags, c.flags);
        h.write_u8(e + element_rec::requested, uint8_t(c.raw));
        h.write_u8(e + element_rec::target, uint8_t(c.raw));
        h.write_u16(e + element_rec::code, c.code);
        h.write_u16(e + element_rec::param2, c.param);
        frame(c.pressed, c.repeat);
        EXPECT_EQ(int8_t(h.read_u8(e + element_rec::requested)), c.raw_after);
        EXPECT_EQ(int8_t(h.read_u8(e + element_rec::target)), c.committed);
        if (c.kind == 8) {
            EXPECT_EQ(h.read_u16(e + element_rec::code), c.code_after);
        }
        EXPECT_EQ(h.read_s32(data::menu_sound_request), c.raw_after == c.raw ? -1 : 1031);
    }
}

TEST_F(Screens, ANewlySelectedElementSlidesFromEightToMinusTwenty) {
    frame(0, kButtonDown);
    const uint32_t e = el(0, 1);
    std::vector<int16_t> seen = {h.read_s16(e + element_rec::motion)};
    for (int f = 0; f < 5; ++f) {
        frame(0);
        seen.push_back(h.read_s16(e + element_rec::motion));
        // The menu frame's element update moves the offset by the speed.
        h.write_u16(e + element_rec::motion,
                    uint16_t(h.read_s16(e + element_rec::motion) + int8_t(h.read_u8(e + element_rec::motion_speed))));
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{8, 8, 0, -8, -16, -20}));
}

TEST_F(Screens, StartHeldOnTheFirstRunAsksForThePakManagerOnce) {
    h.write_u32(game::data::menu_first_run_done, 0);
    h.write_u32(game::data::fe_phase, 0);
    frame(0, 0, kButtonStart);
    EXPECT_EQ(h.read_s32(data::request_code), 83);
    EXPECT_EQ(h.read_s32(game::data::fe_phase), 2);
    EXPECT_EQ(rig.calls_of("request_machine").size(), 1u);
    h.write_u32(data::request_code, 0);
    frame(0, 0, kButtonStart);
    EXPECT_EQ(h.read_s32(data::request_code), 0);
}

TEST_F(Screens, ANextScreenOutsideTheScreensIsIgnored) {
    target(0, 0, 0x400 | 58); // 1082 pops and stays; a made-up action answer instead:
    rig.answer(menu_dispatch_action, "menu_dispatch_action", 2, 36);
    frame(kButtonA);
    EXPECT_EQ(screen(), 0);
    // An answer that keeps asking for actions ends after a fixed number of rounds.
    rig.answer(menu_dispatch_action, "menu_dispatch_action", 2, 0x401);
    frame(kButtonA);
    EXPECT_EQ(rig.calls_of("menu_dispatch_action").size(), 16u);
    EXPECT_EQ(screen(), 0);
    // A negative answer ends the chain at once.
    rig.answer(menu_dispatch_action, "menu_dispatch_action", 2, uint32_t(-1));
    frame(kButtonA);
    EXPECT_EQ(rig.calls_of("menu_dispatch_action").size(), 1u);
}

// ---- navigation and history ----

TEST_F(Screens, GridStepSearchesRowsOutwardsThenTheOtherColumn) {
    const uint32_t s = screen_at(23);
    const std::vector<int32_t> order = {6, 8, 4, 10, 2, 12, 14, 16, 7, 9, 5, 11, 3, 13, 15, 17};
    for (uint32_t j = 2; j < 18; ++j) h.write_u16(el(23, j) + element_rec::flags, 0x0001);
    for (size_t i = order.size(); i-- > 0;) {
        h.write_u16(el(23, uint32_t(order[i])) + element_rec::flags, 0);
        EXPECT_EQ(call(menu_nav_step, {s, 0x200, 5}), order[i]) << i;
    }
    for (uint32_t j = 2; j < 18; ++j) h.write_u16(el(23, j) + element_rec::flags, 0x0040);
    EXPECT_EQ(call(menu_nav_step, {s, 0x200, 20}), 20);

    // Left onto element 19: from a right-column cell to the nearest left-column cell, from a
    // left-column cell to 19 itself.
    for (uint32_t j = 2; j < 18; ++j) h.write_u16(el(23, j) + element_rec::flags, 0);
    h.write_u8(def(23, 7) + 8, 19); // cell 5 (right column, row 2)
    h.write_u8(def(23, 6) + 8, 19); // cell 4 (left column, row 2)
    h.write_u16(el(23, 6) + element_rec::flags, 0x0001);
    h.write_u16(s + screen_rec::current, 7);
    EXPECT_EQ(call(menu_nav_move, {s, 0x200}), 8); // row 3 of the left column
    h.write_u16(el(23, 6) + element_rec::flags, 0);
    h.write_u16(s + screen_rec::current, 6);
    EXPECT_EQ(call(menu_nav_move, {s, 0x200}), 19);

    // Resting on an arrow, with no direction or one that leads nowhere (the arrows' left and
    // right neighbours are themselves here), the cursor stays: taken for a move onto the arrow
    // it went to the preview (18) or past the grid (21), elements that lead nowhere.
    for (const int32_t arrow : {19, 20}) {
        h.write_u16(s + screen_rec::current, uint16_t(arrow));
        for (const uint32_t dirs : {0u, 0x200u, 0x100u})
            EXPECT_EQ(call(menu_nav_move, {s, dirs}), arrow) << arrow << " " << dirs;
    }
}

TEST_F(Screens, NeighbourWalksEndOnCyclesAndOutOfRangeNeighbours) {
    const uint32_t s = screen_at(2);
    // 0 -> 1 -> 2 -> 1 -> ...: a cycle that never comes back, nothing selectable.
    h.write_u8(def(2, 0) + 7, 1);
    h.write_u8(def(2, 1) + 7, 2);
    h.write_u8(def(2, 2) + 7, 1);
    h.write_u16(el(2, 1) + element_rec::flags, 0x0010);
    h.write_u16(el(2, 2) + element_rec::flags, 0x0002);
    EXPECT_EQ(call(menu_nav_move, {s, 0x400}), 0);
    // A neighbour at or past the element count is no neighbour.
    h.write_u8(def(2, 0) + 6, uint8_t(kElements));
    EXPECT_EQ(call(menu_nav_move, {s, 0x800}), 0);
    h.write_u16(el(2, 2) + element_rec::flags, 0);
    EXPECT_EQ(call(menu_nav_move, {s, 0x400 | 0x800}), 0); // up counts first
    EXPECT_EQ(call(menu_nav_move, {s, 0x400}), 2);
}

TEST_F(Screens, SixtyFourPushesStartTheHistoryAgain) {
    for (uint32_t i = 0; i < 64; ++i) call(menu_history_push, {i % 36, i % 7});
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(h.read_u16(data::menu_history + 2 * 63), (63u % 36) | ((63u % 7) << 8));
    EXPECT_EQ(call(menu_history_top), -1);
    h.write_u16(data::menu_history_depth, uint16_t(-3));
    EXPECT_EQ(call(menu_history_top), -1);
    call(menu_history_push, {5, 2});
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(call(menu_history_top), 5);
}

// ---- the dispatcher ----

TEST_F(Screens, ActionCodesAndWhatTheyChange) {
    h.write_u16(game::data::menu_screen_id, 4);
    const uint32_t s = screen_at(4);
    rig.fake(save_load_options, "");
    rig.fake(save_load_char_records, "");
    rig.fake(save_load_roster_edits, "");
    // 1023 and 1083 change nothing of the menus' words.
    std::vector<uint8_t> before(0x500), after(0x500);
    for (uint32_t i = 0; i < 0x500; ++i) before[i] = h.read_u8(data::menu_history + i);
    EXPECT_EQ(call(menu_dispatch_action, {s, 1023}), 4);
    EXPECT_EQ(call(menu_dispatch_action, {s, 1083}), 4);
    for (uint32_t i = 0; i < 0x500; ++i) after[i] = h.read_u8(data::menu_history + i);
    EXPECT_EQ(before, after);

    // 1024: the probe failing once goes to screen 1 with the history emptied; twice posts 73.
    for (int fails : {1, 2}) {
        SCOPED_TRACE(fails);
        int n = 0;
        rig.fake(save_pak_probe, "", 0,
                 [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, n++ < fails ? 2 : 0); });
        h.write_u16(data::menu_history_depth, 3);
        h.write_u32(data::request_code, 0);
        const int32_t r = call(menu_dispatch_action, {s, act::kTitleStart});
        if (fails == 1) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(depth(), 0);
            EXPECT_EQ(h.read_s32(data::request_code), 0);
        } else {
            EXPECT_EQ(r, 4);
            EXPECT_EQ(h.read_s32(data::request_code), 73);
            EXPECT_EQ(h.read_s32(data::request_arg), 0x102);
            EXPECT_EQ(h.read_s32(data::request_target), 1);
            EXPECT_EQ(h.read_s32(data::request_aux), -1);
        }
    }

    // 1052: a tournament's sides 255, a league's -1; entrants 23, the series and 22 stacked.
    rig.fake(tournament_setup_screen, "", 1);
    rig.fake(league_setup_screen, "");
    for (uint16_t kind : {4, 5}) {
        h.write_u16(game::data::menu_mode_word, kind);
        h.write_u16(game::data::comp_entrant_count, 2);
        EXPECT_EQ(call(menu_dispatch_action, {s, act::kSeriesEntrantsDone}), 23);
        const int32_t side = kind == 4 ? 255 : -1;
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides), side);
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), side);
        EXPECT_EQ(h.read_s16(screen_at(kind == 4 ? 16 : 15) + screen_rec::scroll), 2);
        EXPECT_EQ(h.read_s16(screen_at(22) + screen_rec::scroll), 3);
    }

    // 1053 three times: the first pick, the second, then only a pop.
    h.write_u32(data::menu_side_choice, uint32_t(-1));
    h.write_u32(data::menu_side_confirm, uint32_t(-1));
    h.write_u16(game::data::comp_entrant_count, 3);
    h.write_u16(s + screen_rec::current, 4);
    h.write_u16(data::menu_history_depth, 5);
    call(menu_dispatch_action, {s, act::kTwoElementPick});
    EXPECT_EQ(h.read_s32(data::menu_side_choice), 4);
    EXPECT_EQ(cursor(4), 5);
    EXPECT_EQ(h.read_u16(el(4, 4) + element_rec::flags) & 2, 2);
    EXPECT_EQ(h.read_u16(el(4, 0) + element_rec::flags) & 1, 1);
    EXPECT_EQ(depth(), 5);
    call(menu_dispatch_action, {s, act::kTwoElementPick});
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 5);
    EXPECT_EQ(h.read_u16(el(4, 0) + element_rec::flags) & 1, 0);
    EXPECT_EQ(depth(), 3);
    call(menu_dispatch_action, {s, act::kTwoElementPick});
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(h.read_s32(data::menu_side_choice), 4);

    // 1057 over screen 18 goes back without committing the settings.
    rig.fake(menu_commit_match_settings, "menu_commit_match_settings");
    h.write_u16(data::menu_history, 18);
    h.write_u16(data::menu_history + 2, 17);
    h.write_u16(data::menu_history_depth, 2);
    rig.calls().clear();
    EXPECT_EQ(call(menu_dispatch_action, {s, act::kSettingsDone}), 0x200);
    EXPECT_EQ(depth(), 1);
    EXPECT_TRUE(rig.calls_of("menu_commit_match_settings").empty());
    EXPECT_EQ(h.read_s16(s + screen_rec::header), 5);

    // 1072: saved at once when no series of the mode is stored; 63 stays on success, 74 replaces it.
    for (int32_t status : {0, 3}) {
        rig.answer(comp_saved_series_present, "", 0, uint32_t(-1));
        rig.answer(comp_save_progress, "", 0, status == 0 ? 0u : uint32_t(status | 0x200));
        h.write_u32(data::request_arg, 77);
        call(menu_dispatch_action, {s, act::kSaveSeries});
        EXPECT_EQ(h.read_s32(data::request_code), status == 0 ? 63 : 74);
        EXPECT_EQ(h.read_s32(data::request_arg), status == 0 ? 0 : 0x203);
        EXPECT_EQ(h.read_s32(data::request_aux), status == 0 ? 1 : 0);
    }
}

// ---- series ----

TEST_F(Screens, SeriesStartAndTheNextMatch) {
    h.write_u16(game::data::menu_screen_id, 5);
    h.write_u16(game::data::menu_mode_word, 0);
    h.write_u16(game::data::comp_pick_total, 3);
    EXPECT_EQ(call(series_start_screen), 35);
    EXPECT_EQ(h.read_s32(game::data::comp_pick_index), 4);
    EXPECT_EQ(h.read_s16(screen_at(23) + screen_rec::header), 5);

    rig.fake(menu_refresh_entry_elements, "", 1);
    rig.fake(slot_side_screen_init, "slot_side_screen_init");
    rig.fake(slot_level_screen_init, "slot_level_screen_init");
    // A league pairing that has its result: -1 and one pop.
    h.write_u16(game::data::menu_mode_word, 5);
    h.write_u16(game::data::comp_entrant_count, 4);
    h.write_u32(game::data::comp_match_sides, 1);
    h.write_u32(game::data::comp_match_sides + 4, 2);
    const int32_t row = call(league_match_row_index, {1, 2});
    h.write_u8(match_row_at(uint32_t(row)) + match_row::state, 1);
    h.write_u16(data::menu_history_depth, 2);
    EXPECT_EQ(call(comp_prepare_next_match, {0}), -1);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(h.read_s32(game::data::fe_series_row), row);
    EXPECT_EQ(h.read_s16(screen_at(22) + screen_rec::scroll), 1);
    // Too few controllers for the match: 22 with the cursor on 19.
    h.write_u8(match_row_at(uint32_t(row)) + match_row::state, 0);
    rig.answer(series_prepare_match, "", 1, 2);
    h.write_u32(data::fe_pad_count, 1);
    rig.calls().clear();
    EXPECT_EQ(call(comp_prepare_next_match, {0}), 22);
    EXPECT_EQ(cursor(22), 19);
    EXPECT_EQ(rig.calls_of("slot_side_screen_init").size(), 1u);
    // Enough: the level screen with the cursor on 6.
    h.write_u32(data::fe_pad_count, 2);
    EXPECT_EQ(call(comp_prepare_next_match, {0}), 22);
    EXPECT_EQ(cursor(22), 6);
}

// ---- a random-button run ----

TEST_F(Screens, RandomButtonsKeepTheScreenAndTheHistoryInRange) {
    // Every element a target of its own: screens, cursor jumps, backs, actions, the match.
    std::mt19937 rng(85);
    const int16_t kinds[] = {0, 1, 5, 12, 35, 40, 0x103, 0x200, 0x300, 1023, 1024, 1026, 1034, 1051, 1055, 1071, 1073};
    for (uint32_t s = 0; s < kScreenCount; ++s)
        for (uint32_t j = 0; j < kElements; ++j) {
            target(s, j, kinds[rng() % std::size(kinds)]);
            edit_kind(s, j, uint8_t(rng() % 9));
        }
    rig.answer(save_pak_probe, "", 0, 0);
    rig.fake(save_load_options, "");
    rig.fake(save_load_char_records, "");
    rig.fake(save_load_roster_edits, "");
    rig.fake(request_machine, "", 0,
             [](uint8_t* rdram, RegisterContext*) { rdram_write_u32(rdram, data::request_code, 0); });
    rig.fake(game::sfx_play, "");
    const int frames = 1000000;
    std::set<int16_t> visited;
    for (int f = 0; f < frames; ++f) {
        h.write_u32(game::data::fe_exit_word, 0); // the menu frame would leave for the match; the run goes on
        h.write_u32(game::data::fe_phase, 1);
        const uint16_t b = uint16_t(rng());
        h.write_u16(data::fe_input + fe_input::pressed, b);
        h.write_u16(data::fe_input + fe_input::triggered, uint16_t(rng()));
        h.write_u16(data::fe_input + fe_input::held, b);
        h.call_at(menu_screen_state_machine, {});
        const int16_t id = screen(), d = depth();
        ASSERT_TRUE(id >= 0 && id <= 35) << f;
        ASSERT_TRUE(d >= 0 && d <= 63) << f;
        visited.insert(id);
        rig.calls().clear();
    }
    // The screens the targets and the actions reach: 0, 1, 3, 5, 6, 9, 10, 12, 26 (35 is left at once).
    EXPECT_GE(visited.size(), 8u);
}

// ---- the cartridge's screens through the menu frame ----

TEST(CartridgeScreens, FromTheTitleToScreenOneAndBackByAPadScript) {
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    for (const auto& b : zarn_test::frontend_overlay_data()) h.write_block(b.vram, b.bytes);
    for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
    rig.menu_setup();
    zarn_test::register_routine(menu_screen_state_machine);
    rig.fake(game::sfx_play, "sfx_play", 1);
    rig.fake(game::music_request, "", 3);
    rig.answer(save_pak_probe, "", 0, 0);
    rig.fake(save_load_options, "");
    rig.fake(save_load_char_records, "");
    rig.fake(save_load_roster_edits, "");
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(game::data::menu_first_run_done, 1);
    // Frames until the screen's current element has settled, then one with the buttons.
    const auto press = [&](uint16_t pressed, uint16_t repeat) {
        h.write_u16(data::fe_input + fe_input::pressed, 0);
        h.write_u16(data::fe_input + fe_input::triggered, 0);
        for (int f = 0; f < 60; ++f) {
            const int16_t id = h.read_s16(game::data::menu_screen_id);
            const uint32_t e =
                rig.element(uint32_t(id), uint32_t(h.read_s16(screen_at(uint32_t(id)) + screen_rec::current)));
            if (h.read_u8(e + element_rec::alpha) == 255) break;
            rig.menu_frame();
        }
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        rig.menu_frame();
        h.write_u16(data::fe_input + fe_input::pressed, 0);
        h.write_u16(data::fe_input + fe_input::triggered, 0);
        return h.read_s16(game::data::menu_screen_id);
    };
    EXPECT_EQ(press(kButtonStart, 0), 1);
    EXPECT_EQ(h.read_u16(screen_at(1) + screen_rec::header), 1); // shown in its view
    EXPECT_EQ(h.read_u16(screen_at(0) + screen_rec::header), 5);
    EXPECT_EQ(press(kButtonA, 0), 9);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 1);
    EXPECT_EQ(press(kButtonB, 0), 1);
    EXPECT_EQ(press(0, kButtonDown), 1);
    EXPECT_EQ(h.read_s16(screen_at(1) + screen_rec::current), 1);
    EXPECT_EQ(press(kButtonA, 0), 0);
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), 0);
}

} // namespace

namespace {

// ---- series reset, teams and the mode set-up screens ----

TEST_F(Screens, SeriesResetTeamPlayersAndTheTeamRows) {
    h.write_u16(game::data::roster_group, 4);
    h.write_u16(game::data::menu_mode_word, 0x15);
    h.write_u32(game::data::comp_match_sides, 3);
    h.write_u32(game::data::comp_pick_index, 2);
    h.write_u32(game::data::fe_series_row, 5);
    h.write_u16(data::menu_history_depth, 7);
    h.write_u32(game::data::series_flags, 3);
    h.write_u16(screen_at(3) + screen_rec::header, 3);
    call(menu_reset_mode);
    EXPECT_EQ(h.read_s16(game::data::roster_group), 1);
    EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 16);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), 0);
    EXPECT_EQ(h.read_s32(game::data::comp_pick_index), 0);
    EXPECT_EQ(h.read_s32(game::data::fe_series_row), 0);
    EXPECT_EQ(depth(), 0);
    EXPECT_EQ(h.read_u32(game::data::series_flags), 2u);
    EXPECT_EQ(h.read_s16(screen_at(3) + screen_rec::header), 5);

    // Players from screen 5 with three pairs: rows 0, 2, 4 from elements 1, 3, 5; the rows that
    // follow in the same spacing cleared; the rows between kept.
    for (uint32_t r = 0; r < 16; ++r) h.write_u8(entrant_at(r) + entrant::player, 9);
    h.write_u16(game::data::menu_mode_word, 0x24);
    h.write_u16(game::data::comp_entrant_count, 3);
    const int8_t values[3] = {1, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) h.write_u8(el(5, 2 * i + 1) + element_rec::target, uint8_t(values[i]));
    call(comp_set_entrant_players, {7});
    EXPECT_EQ(h.read_u8(entrant_at(0) + entrant::player), 9); // 7 reads no screen
    call(comp_set_entrant_players, {5});
    for (uint32_t r = 0; r < 16; ++r)
        EXPECT_EQ(h.read_u8(entrant_at(r) + entrant::player), r % 2 ? 9 : r < 6 ? values[r / 2] : 0) << r;

    // Team rows 3 and 2 with one match played.
    h.write_u16(game::data::comp_entrant_count, 3);
    h.write_u16(game::data::comp_team_b_count, 2);
    h.write_u32(game::data::fe_series_row, 1);
    call(menu_setup_screen13_rows);
    const auto hidden = [&](uint32_t j) { return (h.read_u16(el(13, j) + element_rec::flags) & 1) != 0; };
    for (uint32_t i = 0; i < 10; ++i) {
        const bool shown = i < 3 || (i >= 5 && i < 7);
        EXPECT_EQ(hidden(2 + 2 * i), !shown) << i;
        EXPECT_EQ(hidden(3 + 2 * i), !shown) << i;
        if (shown) {
            EXPECT_EQ(h.read_s16(el(13, 3 + 2 * i) + element_rec::param2), i < 5 ? 0 : 1);
        }
    }
    EXPECT_FALSE(hidden(22));
    for (uint32_t j = 23; j <= 31; ++j) EXPECT_TRUE(hidden(j)) << j;
    EXPECT_TRUE(hidden(0));
    EXPECT_TRUE(hidden(1));
}

TEST_F(Screens, ModeSetUpHandsOutTheControllers) {
    const auto value = [&](uint32_t s, uint32_t j) { return int8_t(h.read_u8(el(s, j) + element_rec::target)); };
    const auto raw = [&](uint32_t s, uint32_t j) { return int8_t(h.read_u8(el(s, j) + element_rec::requested)); };
    EXPECT_EQ(call(mode_setup_screen, {6}), 6);
    // Screen 4 with three controllers in pairs: screen 5's element 1 gets 2, element 3 gets 1.
    h.write_u16(game::data::menu_mode_word, 0x24);
    h.write_u32(data::fe_pad_count, 3);
    call(mode_setup_screen, {4});
    EXPECT_EQ(value(5, 1), 2);
    EXPECT_EQ(value(5, 3), 1);
    for (uint32_t j = 5; j <= 15; j += 2) EXPECT_EQ(value(5, j), 0) << j;
    EXPECT_EQ(h.read_s16(el(5, 1) + element_rec::value), 256);
    // Screen 5 with no entrants hides every row; the total 0 gives 0x115.
    h.write_u16(game::data::comp_entrant_count, 0);
    call(mode_setup_screen, {5});
    for (uint32_t j = 0; j < 16; ++j) EXPECT_EQ(h.read_u16(el(5, j) + element_rec::flags) & 1, 1) << j;
    EXPECT_EQ(h.read_u16(el(5, 16) + element_rec::code), 0x115);
    EXPECT_EQ(value(5, 18), 0);
    EXPECT_EQ(cursor(5), 1);
    // Screen 10: pairs with one controller 1 and 0; three sides with two controllers 2 and 0.
    for (const auto& [layout, pads, a, b] : {std::tuple{0x20, 1, 1, 0}, std::tuple{0x40, 2, 2, 0}}) {
        h.write_u16(game::data::menu_mode_word, uint16_t(layout | 1));
        h.write_u32(data::fe_pad_count, uint32_t(pads));
        call(mode_setup_screen, {10});
        EXPECT_EQ(raw(10, 0), a) << layout;
        EXPECT_EQ(raw(10, 1), b) << layout;
    }
    // Fitting two counts of 1 and 1 to one controller leaves 1 and 0.
    h.write_u8(el(10, 0) + element_rec::requested, 1);
    h.write_u8(el(10, 1) + element_rec::requested, 1);
    call(menu_fit_side_counts, {el(10, 0), el(10, 1), 1});
    EXPECT_EQ(raw(10, 0), 1);
    EXPECT_EQ(raw(10, 1), 0);
    EXPECT_EQ(h.read_s16(el(10, 0) + element_rec::value), 128);
}

TEST_F(Screens, TheContinueChoiceOffersAStoredSeries) {
    h.write_u16(game::data::menu_screen_id, 1);
    for (uint32_t s = 3; s <= 5; ++s) h.write_u8(screen_def_at(s) + screen_def::scroll, 2);
    h.write_u16(game::data::menu_mode_word, 4);
    rig.answer(save_tournament_present, "", 0, 0);
    EXPECT_EQ(call(menu_series_continue_choice), 2);
    EXPECT_EQ(h.read_s16(screen_at(4) + screen_rec::scroll), 3);
    EXPECT_EQ(h.read_u16(el(2, 1) + element_rec::code), 17);
    EXPECT_EQ(h.read_u16(el(2, 0) + element_rec::layer), 0xBD);
    rig.answer(save_tournament_present, "", 0, uint32_t(-1));
    EXPECT_EQ(call(menu_series_continue_choice), 3);
    EXPECT_EQ(h.read_s16(screen_at(4) + screen_rec::scroll), 2);
    h.write_u16(game::data::menu_mode_word, 1);
    EXPECT_EQ(call(menu_series_continue_choice), 1);
}

} // namespace
