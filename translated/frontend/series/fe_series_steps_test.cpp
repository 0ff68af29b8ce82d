// Stepping through a series' set-up on screens of our own: picks and steps back on the character
// grids as one table, the other screens' repairs on the way back, the outcome, side and marker
// table with the entrant swaps, the team size screen under two pads (and a fuzzed start), and the
// team order screen's cursor, picks, confirmations and swaps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../db_series.hpp"
#include "../layers.hpp"
#include "../menu_screens.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "../series_steps.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kElements = 32, kDbEntry = 0x80470000;
constexpr uint32_t kMusicSetVolume = game::music_set_volume, kSfxSetVolume = game::sfx_set_volume,
                   kIdPassthrough = game::db_const_zero;

class SeriesSteps : public ::testing::Test {
protected:
    SeriesSteps() {
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        rig.fake(kIdPassthrough, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
        rig.fake(menu_setup_roster_grid, "grid", 2);
        rig.fake(menu_set_mode_picture, "picture", 2);
        rig.fake(menu_place_header_graphics, "header", 1);
        rig.fake(layout_show_layer, "layer", 2);
        rig.fake(menu_refresh_entry_elements, "refresh", 1);
        rig.fake(game::audio_set_stereo, "stereo", 1);
        rig.fake(kMusicSetVolume, "music_volume", 1);
        rig.fake(kSfxSetVolume, "sfx_volume", 1);
        // Every record of roster group 2.
        rig.fake(game::db_resolve, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 2); });
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            const uint32_t defs = kDefs + s * kElements * element_def::kBytes;
            h.write_u32(screen_def_at(s) + screen_def::elements, defs);
            h.write_u8(screen_def_at(s) + screen_def::header, uint8_t(s % 4));
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kElements));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kEls + s * kElements * element_rec::kBytes);
            for (uint32_t j = 0; j < kElements; ++j) {
                h.write_u16(def(s, j) + element_def::action, 0xFFFF);
                h.write_u32(el(s, j) + element_rec::def, def(s, j));
            }
        }
        h.call_at(comp_reset_entrants, {});
    }
    uint32_t el(uint32_t s, uint32_t j) const { return kEls + (s * kElements + j) * element_rec::kBytes; }
    uint32_t def(uint32_t s, uint32_t j) const { return kDefs + (s * kElements + j) * element_def::kBytes; }
    uint16_t flags(uint32_t s, uint32_t j) const { return h.read_u16(el(s, j) + element_rec::flags); }
    bool hidden(uint32_t s, uint32_t j) const { return (flags(s, j) & kElHidden) != 0; }
    void set_flags(uint32_t s, uint32_t j, uint16_t f) { h.write_u16(el(s, j) + element_rec::flags, f); }
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    void history(std::initializer_list<uint16_t> entries) {
        uint32_t i = 0;
        for (uint16_t e : entries) h.write_u16(data::menu_history + 2 * i++, e);
        h.write_u16(data::menu_history_depth, uint16_t(i));
    }
    // Rows 0..n-1 picked: character 0x40 + i from roster group 2.
    void picked(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            h.write_u16(entrant_at(i) + entrant::handle, 2);
            h.write_u16(entrant_at(i) + entrant::character, uint16_t(0x40 + i));
        }
    }
    int16_t character(uint32_t i) const { return h.read_s16(entrant_at(i) + entrant::character); }
    void pads(uint16_t p0, uint16_t r0, uint16_t p1, uint16_t r1) {
        h.write_u16(game::pad_at(0) + pad_rec::pressed, p0);
        h.write_u16(data::fe_repeat_mask, r0);
        h.write_u16(game::pad_at(1) + pad_rec::pressed, p1);
        h.write_u16(data::fe_repeat_mask + 2, r1);
        rig.calls().clear();
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// ---- picks and steps back on the grids ----

TEST_F(SeriesSteps, PicksAndStepsBackOnTheGridsAsOneTable) {
    enum Op { Pick, Back };
    struct Case {
        const char* what;
        Op op;
        uint16_t mode;
        int16_t team_a, team_b, total;
        int16_t screen;  // shown
        int32_t pick;    // comp_pick_index before
        int32_t marker;  // menu_marker_entry before
        uint32_t filled; // rows picked (after the pick for Pick)
        // expected
        int32_t result, screen_after, pick_after, marker_after, counter_delta;
        std::vector<std::string> grids;
    };
    const Case cases[] = {
        {"kind 1 with pairs: the first of a pair keeps the grid",
         Pick,
         0x21,
         4,
         0,
         4,
         23,
         0,
         0,
         1,
         23,
         23,
         1,
         0,
         1,
         {}},
        {"kind 1 with pairs: the second flips it", Pick, 0x21, 4, 0, 4, 23, 1, 0, 2, 24, 23, 2, 2, 0, {}},
        {"the flip from 24 refills 23 under the id 23",
         Pick,
         0x21,
         4,
         0,
         4,
         24,
         1,
         0,
         2,
         24,
         23,
         2,
         2,
         0,
         {"grid(18,FFFFFFFF)", "grid(17,1)"}},
        {"kind 2, team A of 3: the third pick jumps to 5 and flips",
         Pick,
         0x12,
         3,
         2,
         5,
         23,
         2,
         0,
         3,
         24,
         23,
         5,
         5,
         0,
         {}},
        {"kind 2: within team B the grid stays", Pick, 0x12, 3, 2, 5, 24, 5, 5, 4, 24, 24, 6, 5, 1, {}},
        {"back from team B's first member lands on 2, across to 24, returning 23",
         Back,
         0x12,
         3,
         2,
         5,
         23,
         5,
         5,
         3,
         23,
         24,
         2,
         2,
         0,
         {"grid(17,FFFFFFFF)", "grid(18,1)", "grid(17,0)"}},
        {"back within a pair on the same group: the grid stays",
         Back,
         0x21,
         0,
         0,
         4,
         24,
         3,
         2,
         3,
         24,
         24,
         2,
         2,
         -1,
         {"grid(18,0)"}},
        {"back to entrant 0 from 24: all rows reset, 24 refilled",
         Back,
         0x11,
         0,
         0,
         4,
         24,
         1,
         0,
         1,
         23,
         24,
         0,
         0,
         0,
         {"grid(18,1)", "grid(17,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.call_at(comp_reset_entrants, {});
        picked(c.filled);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u16(game::data::comp_entrant_count, uint16_t(c.team_a));
        h.write_u16(game::data::comp_team_b_count, uint16_t(c.team_b));
        h.write_u16(game::data::comp_pick_total, uint16_t(c.total));
        h.write_u16(game::data::roster_group, 2);
        h.write_u16(game::data::menu_screen_id, uint16_t(c.screen));
        h.write_u32(game::data::comp_pick_index, uint32_t(c.pick));
        h.write_u32(data::menu_marker_entry, uint32_t(c.marker));
        const uint32_t counter = el(uint32_t(c.screen_after), 1);
        h.write_u8(counter + element_rec::requested, 4);
        rig.calls().clear();
        int32_t r;
        if (c.op == Pick) {
            r = call(menu_entrant_picked);
        } else {
            history({uint16_t(c.screen | 5 << 8)});
            r = call(menu_go_back, {screen_at(uint32_t(c.screen))});
            EXPECT_EQ(h.read_s16(screen_at(uint32_t(r)) + screen_rec::current), 2); // the group's first position
            EXPECT_EQ(h.read_u16(data::menu_forward_move), 1);
        }
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(h.read_s16(game::data::menu_screen_id), c.screen_after);
        EXPECT_EQ(h.read_s32(game::data::comp_pick_index), c.pick_after);
        EXPECT_EQ(h.read_s32(data::menu_marker_entry), c.marker_after);
        EXPECT_EQ(h.read_u8(counter + element_rec::requested), uint8_t(4 + c.counter_delta));
        EXPECT_EQ(rig.calls_of("grid"), c.grids);
        if (c.op == Back) {
            const uint32_t undone = uint32_t(c.pick_after);
            EXPECT_LT(character(undone), 0) << "the entrant taken back is no longer picked";
            if (undone == 0) {
                for (uint32_t i = 0; i < ms::kEntrants; ++i) EXPECT_EQ(character(i), -1) << i;
            } else {
                EXPECT_GT(character(undone - 1), 0);
            }
        }
    }
}

TEST_F(SeriesSteps, PicksThatCompleteASeriesStartIt) {
    struct Case {
        uint16_t mode;
        int16_t total;
        int32_t result;
        std::vector<std::string> calls;
    };
    rig.fake(series_prepare_match, "prepare", 1);
    rig.fake(tournament_setup_screen, "tournament", 1);
    rig.fake(league_setup_rows, "league");
    rig.fake(roster_edit_enter, "roster_edit");
    rig.fake(elim_match_screen_setup, "team_screen");
    const Case cases[] = {
        {0x11, 2, 17, {"refresh(1)", "prepare(0)"}},
        {0x13, 2, 17, {"refresh(1)", "prepare(0)"}},
        {0x12, 2, 13, {"team_screen()"}},
        {0x14, 2, 16, {"tournament(1)"}},
        {0x15, 2, 15, {"league()"}},
        {0x18, 9, 32, {"roster_edit()"}},
        {0x16, 2, 23, {}}, // kinds 6 and 7 stay on the grids
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        h.call_at(comp_reset_entrants, {});
        picked(2);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u16(game::data::comp_pick_total, uint16_t(c.total));
        h.write_u16(game::data::menu_screen_id, 23);
        h.write_u32(game::data::comp_pick_index, 1);
        h.write_u32(data::menu_marker_entry, 1);
        h.write_u16(screen_at(23) + screen_rec::scroll, 3);
        rig.calls().clear();
        const int32_t r = call(menu_entrant_picked);
        std::vector<std::string> calls;
        for (const std::string& s : rig.calls())
            if (s.rfind("sfx", 0) != 0 && s.rfind("grid", 0) != 0 && s.rfind("picture", 0) != 0) calls.push_back(s);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(calls, c.calls);
        if (c.result == 13 || c.result == 15 || c.result == 16) {
            EXPECT_EQ(h.read_s16(screen_at(uint32_t(c.result)) + screen_rec::scroll), 4);
        }
    }
    // A database series in pairs needs both of the player's rows before the rest is drawn.
    rig.fake(db_series_draw_entrants, "draw");
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    h.write_u8(screen_def_at(kScreenTournament) + screen_def::scroll, 1);
    for (uint32_t filled : {1u, 2u}) {
        h.call_at(comp_reset_entrants, {});
        picked(filled);
        h.write_u16(game::data::menu_mode_word, 0x8024);
        h.write_u16(game::data::menu_screen_id, 23);
        rig.calls().clear();
        const int32_t r = call(menu_entrant_picked);
        EXPECT_EQ(r, filled == 1 ? 23 : 17) << filled;
        EXPECT_EQ(rig.calls_of("draw").size(), filled == 1 ? 0u : 1u);
    }
    EXPECT_EQ(h.read_s16(screen_at(kScreenTournament) + screen_rec::current), 1);
    EXPECT_EQ(h.read_s16(screen_at(kScreenTournament) + screen_rec::scroll), 3);
    EXPECT_EQ(h.read_s32(data::menu_side_choice), -1);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), -1);
}

// ---- the other screens returned to ----

TEST_F(SeriesSteps, BackToTheTitleMenuAndFromTheSoundScreen) {
    // To screen 1: no history and no series left.
    h.write_u16(game::data::menu_mode_word, 0x12);
    picked(3);
    h.write_u16(game::data::menu_screen_id, 9);
    history({0x0301});
    EXPECT_EQ(call(menu_go_back, {screen_at(9)}), 1);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 0);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0);
    EXPECT_EQ(character(0), -1);
    EXPECT_EQ(h.read_s16(screen_at(1) + screen_rec::current), 3);
    EXPECT_EQ(h.read_u16(screen_at(9) + screen_rec::header), 5);
    EXPECT_EQ(h.read_u16(data::menu_forward_move), 0);
    // With an empty history the bottom entry is used again.
    h.write_u16(game::data::menu_screen_id, 3);
    EXPECT_EQ(call(menu_go_back, {screen_at(3)}), 1);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 0);

    // Leaving the sound screen: the stereo call only for a changed sound mode, both volumes 80.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        h.write_u8(game::data::game_options + game_option::sound_mode, 1);
        h.write_u32(data::menu_last_stereo, changed ? 0 : 1);
        h.write_u16(game::data::menu_screen_id, 19);
        history({0x0010});
        rig.calls().clear();
        EXPECT_EQ(call(menu_go_back, {screen_at(19)}), 16);
        EXPECT_EQ(rig.calls_of("stereo"), changed ? std::vector<std::string>{"stereo(0)"} : std::vector<std::string>{});
        EXPECT_EQ(h.read_s32(data::menu_last_stereo), 1);
        EXPECT_EQ(rig.calls_of("music_volume"), std::vector<std::string>{"music_volume(50)"});
        EXPECT_EQ(rig.calls_of("sfx_volume"), std::vector<std::string>{"sfx_volume(50)"});
    }
}

TEST_F(SeriesSteps, BackRepairsTheScreenReturnedTo) {
    // Options screen left: its values and the sound screen's committed and stored.
    rig.answer(save_store_options, "store_options", 1, 0);
    for (uint32_t i = 0; i < 4; ++i) h.write_u8(el(18, 2 * i) + element_rec::target, uint8_t(1 + i));
    for (uint32_t i = 0; i < 3; ++i) h.write_u8(el(19, 2 * i) + element_rec::target, uint8_t(5 + i));
    h.write_u16(game::data::menu_screen_id, 18);
    history({0x0002});
    call(menu_go_back, {screen_at(18)});
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(h.read_u8(game::data::game_options + i), 1 + i) << i;
    EXPECT_EQ(rig.calls_of("store_options"), std::vector<std::string>{"store_options(1)"});

    // Screen 5: the entrants' counts summed into element 18, the start code by the sum.
    h.write_u16(game::data::comp_entrant_count, 3);
    const int8_t counts[3] = {1, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) h.write_u8(el(5, 2 * i + 1) + element_rec::target, uint8_t(counts[i]));
    h.write_u8(el(5, 7) + element_rec::target, 9); // past the count: not summed
    h.write_u16(game::data::menu_screen_id, 10);
    history({0x0305});
    call(menu_go_back, {screen_at(10)});
    EXPECT_EQ(int8_t(h.read_u8(el(5, 18) + element_rec::target)), 2);
    EXPECT_EQ(int8_t(h.read_u8(el(5, 18) + element_rec::requested)), 2);
    EXPECT_EQ(h.read_u16(el(5, 16) + element_rec::code), 0x116);

    // Screen 13 back onto its first picked row: the pick confirmed, the marker by the cursor left.
    h.write_u16(def(13, 5) + element_def::action, 1053);
    h.write_u32(data::menu_side_choice, 5);
    h.write_u32(data::menu_side_confirm, uint32_t(-1));
    set_flags(13, 5, 0x0002);
    set_flags(13, 0, kElHidden);
    h.write_u16(game::data::menu_screen_id, 13);
    h.write_u16(screen_at(13) + screen_rec::current, 7);
    history({0x050D});
    EXPECT_EQ(call(menu_go_back, {screen_at(13)}), 13);
    EXPECT_EQ(flags(13, 5), 0x0004);
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 5);
    EXPECT_FALSE(hidden(13, 0));
    // Onto element 2 of screen 13 otherwise: the picks and cursors reset.
    history({0x020D});
    call(menu_go_back, {screen_at(13)});
    EXPECT_EQ(h.read_s32(data::menu_side_choice + 4), -1);
    EXPECT_EQ(h.read_s32(scratch_word(0)), 6);
    EXPECT_EQ(h.read_s32(scratch_word(0) + 4), 6);

    // Screen 22 onto its start element (action 17): every entrant picked, the start shown.
    h.write_u16(def(22, 6) + element_def::action, 17);
    h.write_u16(game::data::comp_pick_total, 4);
    set_flags(22, 2, kElHidden);
    h.write_u16(game::data::menu_screen_id, 23);
    history({0x0616});
    rig.calls().clear();
    EXPECT_EQ(call(menu_go_back, {screen_at(23)}), 22);
    EXPECT_EQ(h.read_s32(game::data::comp_pick_index), 4);
    EXPECT_EQ(rig.calls_of("refresh"), std::vector<std::string>{"refresh(0)"});
    EXPECT_FALSE(hidden(22, 2));

    // Back onto a grid with nothing picked: entrant -1 is none of the rows, the rows are kept.
    h.write_u16(game::data::menu_mode_word, 0x11);
    picked(2);
    h.write_u32(game::data::comp_pick_index, 0);
    h.write_u16(game::data::menu_screen_id, 23);
    history({0x0517});
    EXPECT_EQ(call(menu_go_back, {screen_at(23)}), 23);
    EXPECT_EQ(character(0), 0x40);
    EXPECT_EQ(character(1), 0x41);

    // A character without a record (group 15) leaves the roster group as it was.
    rig.fake(game::db_resolve, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 15); });
    h.write_u16(game::data::roster_group, 4);
    h.write_u32(game::data::comp_pick_index, 2);
    history({0x0517});
    call(menu_go_back, {screen_at(23)});
    EXPECT_EQ(h.read_s16(game::data::roster_group), 4);
    EXPECT_LT(character(1), 0);

    // A history entry naming no screen leaves everything as it was.
    history({0x0040});
    h.write_u16(game::data::menu_screen_id, 7);
    EXPECT_EQ(call(menu_go_back, {screen_at(7)}), 7);
}

// ---- outcomes, sides, markers and swaps ----

TEST_F(SeriesSteps, OutcomesSidesAndMarkersAsOneTable) {
    struct Outcome {
        uint16_t mode;
        uint32_t result;
        int32_t side, expect;
    };
    const Outcome outcomes[] = {
        {0x21, 0x000, 0, 2}, {0x21, 0x000, 2, 1}, // pairs: no 0x200, the second team won, never a draw
        {0x41, 0x200, 1, 1}, {0x41, 0x200, 3, 2}, {0x11, 0x004, 2, 3},
        {0x11, 0x008, 0, 3}, // outside four sides 0x4 and 0x8 name nobody
        {0x81, 0x004, 2, 1}, {0x81, 0x004, 0, 2}, {0x81, 0x008, 3, 1},
        {0x11, 0x003, 0, 1}, {0x11, 0x003, 1, 2}, // the first bit wins
        {0x11, 0x000, 1, 3}, {0x11, 0x001, 4, 3}, // no winner; a fifth side refused
    };
    for (const Outcome& o : outcomes) {
        h.write_u16(game::data::menu_mode_word, o.mode);
        h.write_u32(game::data::result_word, o.result);
        EXPECT_EQ(call(menu_side_outcome, {uint32_t(o.side)}), o.expect) << o.mode << " " << o.result << " " << o.side;
    }

    struct Group {
        uint16_t mode;
        int32_t entrant, expect;
    };
    const Group groups[] = {
        {0x21, -3, -1},
        {0x21, 5, 2},
        {0x12, 7, 1},
        {0x12, 4, 0},
        {0x11, 3, 3},
        {0x81, 3, 3},
        // outside the rows too, the divisions truncating toward zero
        {0x21, 16, 8},
        {0x21, -5, -2},
        {0x12, -1, 0},
        {0x12, -6, -1},
        {0x11, 20, 20},
    };
    for (const Group& g : groups) {
        h.write_u16(game::data::menu_mode_word, g.mode);
        EXPECT_EQ(call(menu_entry_group, {uint32_t(g.entrant)}), g.expect) << g.mode << " " << g.entrant;
    }

    // Marker codes and members: characters 0x40 + row.
    picked(10);
    h.write_u16(game::data::comp_entrant_count, 3);
    h.write_u16(game::data::comp_team_b_count, 2);
    struct Marker {
        uint16_t mode;
        int32_t marker, a0, a1;
        int32_t expect;
    };
    const Marker markers[] = {
        {0x8011, 0, 1, -1, 0xC0}, {0x8011, 0, -1, -1, 1},
        {0x8011, 0, 0, 1, 0},     {0x8021, 0, 0, 1, 0x41},
        {0x12, 6, 1, -1, 0x82},   {0x12, 6, -1, -1, 2},
        {0x12, 6, 1, 1, 0x46},    {0x12, 6, 1, 2, 0},
        {0x12, 1, 1, 2, 0x47}, // team A's size decides for the marker in team A
        {0x24, 0, 2, -1, 3},      {0x24, 0, 2, 1, 0x45},
        {0x15, 0, 3, -1, -4},     {0x15, 0, 3, 0, 0x43},
        {0x81, 0, 2, 1, 0},       {0x11, 0, 1, -1, 0x42},
        {0x11, 0, 1, 0, 0x41},    {0x41, 0, 1, 0, 0x42},
        {0x41, 0, 1, 1, 0},       {0x41, 0, 0, 1, 0x41},
        {0x21, 0, 1, 1, 0x43},    {0x11, 0, 20, 0, 0}, // a side past the rows has no member
    };
    for (const Marker& m : markers) {
        h.write_u16(game::data::menu_mode_word, m.mode);
        h.write_u32(data::menu_marker_entry, uint32_t(m.marker));
        EXPECT_EQ(call(menu_entry_marker_code, {uint32_t(m.a0), uint32_t(m.a1)}), m.expect)
            << std::hex << m.mode << " " << m.a0 << " " << m.a1;
    }

    // The database item's picture.
    rig.answer(game::db_picture_of, "item_word", 1, 0x1234);
    rig.fake(layout_show, "show", 5);
    call(menu_show_db_item_picture, {0x55});
    EXPECT_EQ(rig.calls_of("item_word").back(), "item_word(55)");
    EXPECT_EQ(rig.calls_of("show").back(), "show(1234,10C,B4,0,0)");
}

TEST_F(SeriesSteps, EntrantSwapsExchangeRowsOrPairs) {
    for (uint32_t i = 0; i < ms::kEntrants; ++i)
        for (uint32_t k = 0; k < entrant::kBytes; ++k) h.write_u8(entrant_at(i) + k, uint8_t(16 * i + k));
    const auto rows = [&] { return h.read_block(game::data::comp_entrant_row, ms::kEntrants * entrant::kBytes); };
    const std::vector<uint8_t> before = rows();
    const auto row_of = [&](const std::vector<uint8_t>& b, uint32_t i) {
        return std::vector<uint8_t>(b.begin() + 16 * i, b.begin() + 16 * (i + 1));
    };
    h.write_u16(game::data::menu_mode_word, 0x12);
    call(comp_swap_entrants, {2, 2});
    EXPECT_EQ(rows(), before) << "a self-swap changes nothing";
    call(comp_swap_entrants, {1, 6});
    std::vector<uint8_t> after = rows();
    EXPECT_EQ(row_of(after, 1), row_of(before, 6));
    EXPECT_EQ(row_of(after, 6), row_of(before, 1));
    call(comp_swap_entrants, {1, 16});
    EXPECT_EQ(rows(), after) << "a row past the 16 writes nothing";
    call(comp_swap_entrants, {1, 6});
    h.write_u16(game::data::menu_mode_word, 0x22);
    call(comp_swap_entrants, {0, 3});
    after = rows();
    EXPECT_EQ(row_of(after, 0), row_of(before, 6));
    EXPECT_EQ(row_of(after, 1), row_of(before, 7));
    EXPECT_EQ(row_of(after, 7), row_of(before, 1));
    call(comp_swap_entrants, {uint32_t(-1), 3});
    call(comp_swap_entrants, {0, 8});
    EXPECT_EQ(rows(), after) << "pairs past the eight write nothing";
}

// ---- screen 12 ----

TEST_F(SeriesSteps, TeamSizesWithTwoPads) {
    h.write_u8(entrant_at(0) + entrant::player, 1);
    h.write_u8(entrant_at(5) + entrant::player, 2);
    const auto size = [&](uint32_t s) { return int32_t(int8_t(h.read_u8(el(12, s) + element_rec::requested))); };
    const auto decided = [&](uint32_t s) { return hidden(12, 4 + s); }; // the mark's bit 0
    const auto reset = [&] {
        for (uint32_t s = 0; s < 2; ++s) {
            for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
                h.write_u8(el(12, s) + off, 3);
            set_flags(12, 4 + s, 0);
        }
        h.write_u16(data::menu_history_depth, 0);
    };
    reset();
    h.write_u16(game::data::menu_screen_id, 12);
    struct Frame {
        uint16_t p0, r0, p1, r1;
        int32_t result;
        int32_t size_a, size_b;
        bool decided_a, decided_b;
        std::vector<std::string> sounds;
    };
    const Frame frames[] = {
        {0, kButtonUp, kButtonA, 0, -1, 4, 3, false, true, {"sfx_play(40F)", "sfx_play(402)"}},
        {0, kButtonUp, 0, kButtonDown, -1, 5, 3, false, true, {"sfx_play(40F)"}}, // a decided side's size stays
        {0, kButtonUp, 0, 0, -1, 5, 3, false, true, {"sfx_play(40F)"}},           // kept at 5
        {kButtonA, 0, kButtonB, 0, -1, 5, 3, true, false, {"sfx_play(402)", "sfx_play(40D)"}},
        {0, 0, 0, kButtonDown, -1, 5, 2, true, false, {"sfx_play(40F)"}},
        {0, 0, kButtonA, 0, 23, 5, 2, true, true, {"sfx_play(402)"}},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        const Frame& f = frames[i];
        pads(f.p0, f.r0, f.p1, f.r1);
        // the element update commits a moved size before the next frame
        EXPECT_EQ(call(team_size_screen_process), f.result);
        for (uint32_t s = 0; s < 2; ++s) h.write_u8(el(12, s) + element_rec::target, uint8_t(size(s)));
        EXPECT_EQ(size(0), f.size_a);
        EXPECT_EQ(size(1), f.size_b);
        EXPECT_EQ(decided(0), f.decided_a);
        EXPECT_EQ(decided(1), f.decided_b);
        EXPECT_EQ(rig.calls_of("sfx_play"), f.sounds);
        EXPECT_EQ(rig.calls_of("layer"), std::vector<std::string>{"layer(A,0)"});
    }
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 5);
    EXPECT_EQ(h.read_s16(game::data::comp_team_b_count), 2);
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 7);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 1);
    EXPECT_EQ(h.read_u16(data::menu_history), 0x000C);

    // B on an undecided side goes back although the other has decided.
    reset();
    set_flags(12, 5, kElHidden);
    pads(kButtonB, 0, 0, 0);
    EXPECT_EQ(call(team_size_screen_process), sl::kBack);
    EXPECT_TRUE(decided(1));

    // One chooser: the menu input's B goes back, the highlight follows the cursor.
    h.write_u8(entrant_at(5) + entrant::player, 0);
    h.write_u16(screen_at(12) + screen_rec::current, 1);
    h.write_f32(el(12, 1) + element_rec::x, 40.0f);
    h.write_u16(data::fe_input + fe_input::pressed, kButtonB);
    rig.calls().clear();
    EXPECT_EQ(call(team_size_screen_process), sl::kBack);
    EXPECT_EQ(h.read_f32(el(12, 4) + element_rec::x), 40.0f);
    EXPECT_TRUE(flags(12, 3) & 0x80);
    EXPECT_FALSE(flags(12, 2) & 0x80);
    EXPECT_EQ(rig.calls_of("layer"), std::vector<std::string>{"layer(B,0)"});
    h.write_u16(data::fe_input + fe_input::pressed, 0);
}

TEST_F(SeriesSteps, TeamSizesFromAFuzzedStartStayOneToFive) {
    h.write_u8(entrant_at(0) + entrant::player, 1);
    h.write_u8(entrant_at(5) + entrant::player, 1);
    h.write_u16(game::data::menu_screen_id, 12);
    std::mt19937 rng(88);
    const uint16_t buttons[] = {0, kButtonA, kButtonB, kButtonUp, kButtonDown};
    for (int round = 0; round < 40; ++round) {
        for (uint32_t s = 0; s < 2; ++s) {
            const uint8_t v = uint8_t(rng());
            for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
                h.write_u8(el(12, s) + off, v);
            set_flags(12, 4 + s, 0);
        }
        for (int f = 0; f < 12; ++f) {
            const uint16_t b0 = buttons[rng() % 5], b1 = buttons[rng() % 5];
            pads(b0 & 0xC000, b0 & 0x0C00, b1 & 0xC000, b1 & 0x0C00);
            int32_t before[2];
            for (uint32_t s = 0; s < 2; ++s) before[s] = int8_t(h.read_u8(el(12, s) + element_rec::requested));
            call(team_size_screen_process);
            for (uint32_t s = 0; s < 2; ++s) {
                // a size moved lands in 1..5; the element update then commits it
                const int32_t v = int8_t(h.read_u8(el(12, s) + element_rec::requested));
                if (v != before[s]) {
                    EXPECT_TRUE(v >= 1 && v <= 5) << before[s] << " -> " << v;
                }
                h.write_u8(el(12, s) + element_rec::target, uint8_t(v));
            }
        }
        // However the sizes were left, the committed teams have 1..5 members.
        call(elim_commit_team_sizes);
        EXPECT_GE(h.read_s16(game::data::comp_entrant_count), 1);
        EXPECT_LE(h.read_s16(game::data::comp_entrant_count), 5);
        EXPECT_GE(h.read_s16(game::data::comp_team_b_count), 1);
        EXPECT_LE(h.read_s16(game::data::comp_team_b_count), 5);
    }
}

// ---- screen 13 ----

TEST_F(SeriesSteps, TeamOrderCursorPicksConfirmationsAndSwaps) {
    h.write_u16(game::data::comp_entrant_count, 3);
    h.write_u16(game::data::comp_team_b_count, 1);
    h.write_u8(entrant_at(0) + entrant::player, 1);
    h.write_u8(entrant_at(5) + entrant::player, 1);
    call(elim_match_screen_setup);
    EXPECT_EQ(h.read_s16(screen_at(13) + screen_rec::current), 2);
    EXPECT_FALSE(hidden(13, 1));
    EXPECT_FALSE(flags(13, 3) & 0x2000);
    EXPECT_TRUE(flags(13, 13) & 0x2000) << "team B has one member";
    EXPECT_EQ(h.read_s32(scratch_word(0)), 6);
    EXPECT_EQ(h.read_s32(data::menu_side_choice + 4), -1);
    for (uint32_t r = 0; r < 5; ++r) {
        h.write_u16(el(13, 3 + 2 * r) + element_rec::code, uint16_t(0x3300 | r));
        h.write_u16(el(13, 13 + 2 * r) + element_rec::code, uint16_t(0x3300 | (5 + r)));
    }
    for (uint32_t i = 0; i < ms::kEntrants; ++i) h.write_u16(entrant_at(i) + entrant::character, uint16_t(0x40 + i));
    h.write_u16(game::data::menu_mode_word, 0x12);
    const auto cursor = [&](uint32_t s) { return h.read_s32(scratch_word(0) + 4 * s); };
    const auto frame = [&](uint16_t p0, uint16_t r0, uint16_t p1 = 0, uint16_t r1 = 0) {
        pads(p0, r0, p1, r1);
        return call(team_order_frame);
    };
    // n = 3: up from the done position to row 2, down to done and on to row 0, up from 0 to done.
    // A cursor outside 0..6 is put on the done position.
    h.write_u32(scratch_word(0) + 4, 9);
    EXPECT_EQ(frame(0, kButtonUp), -1);
    EXPECT_EQ(cursor(0), 2);
    EXPECT_EQ(cursor(1), 6);
    EXPECT_EQ(h.read_u16(el(13, 7) + element_rec::level), 383);
    EXPECT_EQ(h.read_u16(el(13, 7) + element_rec::param2), 0);
    frame(0, kButtonDown);
    EXPECT_EQ(cursor(0), 6);
    frame(0, kButtonDown);
    EXPECT_EQ(cursor(0), 0);
    frame(0, kButtonUp);
    EXPECT_EQ(cursor(0), 6);
    EXPECT_EQ(rig.calls_of("sfx_play"), std::vector<std::string>{"sfx_play(40F)"});
    // A one-member team cannot pick, its A on the row does nothing.
    frame(0, 0, 0, kButtonDown);
    EXPECT_EQ(cursor(1), 0);
    frame(0, 0, kButtonA, 0);
    EXPECT_EQ(h.read_s32(data::menu_side_choice + 4), -1);
    EXPECT_TRUE(rig.calls_of("sfx_play").empty());
    frame(0, 0, 0, kButtonDown);
    EXPECT_EQ(cursor(1), 6);
    // Side 0 picks row 0; the cursor steps on to row 1, the done position left out while it is open.
    frame(0, kButtonDown);
    frame(kButtonA, 0);
    EXPECT_EQ(h.read_s32(data::menu_side_choice), 3);
    EXPECT_EQ(cursor(0), 1);
    EXPECT_TRUE(hidden(13, 0)) << "the marker shows the open pick";
    EXPECT_TRUE(flags(13, 3) & 0x0002);
    frame(0, kButtonDown);
    frame(0, kButtonDown);
    EXPECT_EQ(cursor(0), 1) << "from row 2 down past the done position and the picked row";
    // Side 1 cannot confirm while side 0 has a pick open.
    EXPECT_EQ(frame(0, 0, kButtonA, 0), -1);
    EXPECT_FALSE(hidden(13, 1));
    // B with the pick open cancels it through a self-swap.
    frame(kButtonB, 0);
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 3);
    EXPECT_TRUE(flags(13, 3) & 0x0004);
    call(team_order_apply_swaps, {screen_at(13)});
    EXPECT_EQ(h.read_s32(data::menu_side_choice), 3) << "the row still slides";
    set_flags(13, 3, 0);
    const std::vector<uint8_t> rows = h.read_block(game::data::comp_entrant_row, 16 * 16);
    call(team_order_apply_swaps, {screen_at(13)});
    EXPECT_EQ(h.read_s32(data::menu_side_choice), -1);
    EXPECT_EQ(h.read_block(game::data::comp_entrant_row, 16 * 16), rows) << "a self-swap keeps the order";
    // Rows 0 and 2 picked and swapped once both have slid out and back.
    frame(0, kButtonUp); // row 1 -> 0
    frame(kButtonA, 0);  // first pick row 0, cursor to 1
    frame(0, kButtonDown);
    frame(kButtonA, 0); // second pick row 2
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 7);
    EXPECT_EQ(frame(0, kButtonDown), -1);
    EXPECT_EQ(cursor(0), 2) << "a waiting swap takes no input";
    for (uint32_t j : {3u, 7u}) h.write_u16(el(13, j) + element_rec::motion, 32);
    call(team_order_apply_swaps, {screen_at(13)});
    EXPECT_FALSE(flags(13, 3) & 0x0002);
    EXPECT_FALSE(flags(13, 7) & 0x0002);
    call(team_order_apply_swaps, {screen_at(13)});
    EXPECT_EQ(character(0), 0x42);
    EXPECT_EQ(character(2), 0x40);
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), -1);
    // Both confirm: side 0 from its done position; B without a pick returns 512 even so.
    frame(0, kButtonDown);
    frame(kButtonA, 0, kButtonA, 0);
    EXPECT_EQ(cursor(0), 6);
    EXPECT_TRUE(hidden(13, 0));
    EXPECT_TRUE(hidden(13, 1));
    h.write_u16(data::menu_history_depth, 0);
    h.write_u16(screen_at(13) + screen_rec::current, 2);
    EXPECT_EQ(frame(0, 0), 17);
    EXPECT_EQ(h.read_u16(data::menu_history), 0x020D);
    EXPECT_EQ(frame(0, 0, kButtonB, 0), -1) << "side 1 leaves its done state";
    EXPECT_FALSE(hidden(13, 1));
    frame(0, 0, 0, kButtonDown);
    EXPECT_EQ(frame(0, 0, kButtonB, 0), sl::kBack);
    EXPECT_EQ(rig.calls_of("sfx_play"), std::vector<std::string>{"sfx_play(40D)"});
}

} // namespace

namespace {

// ---- the cartridge's screens through the menu frame ----

// The cartridge's menu data with room for every element the way needs (24 a screen), worked by
// the menu input and the two captains' pads from the title through the team sizes, the picks on
// both grids and the team order to the first match's set-up screen.
TEST(CartridgeSeries, ATwoTeamSeriesSetUpByTwoPadsReachesTheNextMatchsScreen) {
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    zarn_test::FrontendDataShape shape;
    shape.elements = kPoolCapacity;
    shape.per_screen = 24;
    shape.defs_at = kDefs;
    for (const auto& b : zarn_test::frontend_overlay_data(shape)) h.write_block(b.vram, b.bytes);
    rig.menu_setup();
    zarn_test::register_routine(menu_screen_state_machine);
    zarn::register_function_at(layout_show_layer, [](uint8_t*, RegisterContext*) {});
    rig.fake(game::sfx_play, "sfx_play", 1);
    rig.answer(save_pak_probe, "", 0, 0);
    rig.fake(save_load_options, "");
    rig.fake(save_load_char_records, "");
    rig.fake(save_load_roster_edits, "");
    // The main segment's music and copies.
    rig.fake(game::music_request, "", 3);
    rig.answer(game::music_get_state, "", 0, 1);
    rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
    // The match hint and card draw texts this rig keeps no cache for; the way only passes them.
    rig.fake(menu_show_match_hint, "hint", 1);
    rig.fake(menu_show_match_card, "card", 1);
    rig.fake(menu_show_mode_caption, "caption");
    // The database of the test's cells: no record and no other form.
    rig.answer(game::db_find, "", 1, uint32_t(-1));
    rig.fake(game::db_slot_map, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
    // The grid's cells are the test's own (set below), not the roster grid's.
    rig.fake(menu_setup_roster_grid, "grid", 2);
    rig.fake(menu_set_mode_picture, "picture", 2);
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(game::data::menu_first_run_done, 1);
    h.write_u32(data::fe_pad_count, 2);

    const auto id = [&] { return h.read_s16(game::data::menu_screen_id); };
    const auto cursor = [&] { return h.read_s16(screen_at(uint32_t(id())) + screen_rec::current); };
    // Frames until the current element has settled, then one with the buttons: the menu input's,
    // and the pads' own for the screens the captains work together.
    struct Pads {
        uint16_t p0 = 0, r0 = 0, p1 = 0, r1 = 0;
    };
    const auto press = [&](uint16_t pressed, uint16_t repeat, Pads pads = {}) {
        const auto set = [&](uint16_t p, uint16_t r, Pads q) {
            h.write_u16(data::fe_input + fe_input::pressed, p);
            h.write_u16(data::fe_input + fe_input::triggered, r);
            h.write_u16(game::pad_at(0) + pad_rec::pressed, q.p0);
            h.write_u16(data::fe_repeat_mask, q.r0);
            h.write_u16(game::pad_at(1) + pad_rec::pressed, q.p1);
            h.write_u16(data::fe_repeat_mask + 2, q.r1);
        };
        set(0, 0, {});
        // (values of the first two elements, the sizes and the pick counter, done moving)
        const auto settled = [&] {
            const uint32_t s = uint32_t(id());
            return h.read_u8(rig.element(s, uint32_t(cursor())) + element_rec::alpha) == 255 &&
                   h.read_s16(rig.element(s, 0) + element_rec::value_speed) == 0 &&
                   h.read_s16(rig.element(s, 1) + element_rec::value_speed) == 0;
        };
        for (int f = 0; f < 90 && !settled(); ++f) rig.menu_frame();
        set(pressed, repeat, pads);
        rig.menu_frame();
        set(0, 0, {});
        return id();
    };

    EXPECT_EQ(press(kButtonStart, 0), 1);
    press(0, kButtonDown);
    press(0, kButtonDown);
    EXPECT_EQ(press(kButtonA, 0), 11);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x12);
    // Two human teams (the cartridge's screen 11 has no editor for them: set as the pads would).
    for (uint32_t j : {0u, 1u})
        for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
            h.write_u8(rig.element(11, j) + off, 1);
    press(0, kButtonDown);
    press(0, kButtonDown);
    EXPECT_EQ(press(kButtonA, 0), 12);
    // Team sizes: each captain with his own pad (team A's size starts at the data's 15: the first
    // step keeps it to 5), both confirm in the same frame.
    EXPECT_EQ(cursor(), 2);
    const auto size = [&](uint32_t j) {
        return int32_t(int8_t(h.read_u8(rig.element(12, j) + element_rec::requested)));
    };
    press(0, 0, {0, kButtonUp, 0, kButtonUp});
    EXPECT_EQ(size(0), 5);
    EXPECT_EQ(size(1), 1);
    press(0, 0, {0, kButtonDown, 0, kButtonUp});
    press(0, 0, {0, kButtonDown, 0, 0});
    EXPECT_EQ(size(0), 3);
    EXPECT_EQ(size(1), 2);
    press(0, 0, {kButtonA, 0, 0, 0});
    EXPECT_EQ(press(0, 0, {0, 0, kButtonA, 0}), 23);
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 3);
    EXPECT_EQ(h.read_s16(game::data::comp_team_b_count), 2);
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 5);

    // The grids: their character cells filled as the grid set-up (not built yet) would.
    for (uint32_t s : {23u, 24u})
        for (uint32_t j = 2; j <= 17; ++j) h.write_u16(rig.element(s, j) + element_rec::param2, uint16_t(0x40 + j));
    const auto pick = [&](uint32_t cell) {
        while (cursor() < int16_t(cell)) press(0, kButtonDown);
        return press(kButtonA, 0);
    };
    EXPECT_EQ(pick(2), 23);
    EXPECT_EQ(pick(3), 23);
    EXPECT_EQ(pick(4), 24) << "team A complete: team B picks on the other grid";
    EXPECT_EQ(h.read_s32(game::data::comp_pick_index), 5);
    EXPECT_EQ(pick(5), 24);
    EXPECT_EQ(pick(6), 13);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(h.read_s16(entrant_at(i) + entrant::character), 0x42 + int32_t(i)) << i;
    for (uint32_t i = 5; i < 7; ++i) EXPECT_EQ(h.read_s16(entrant_at(i) + entrant::character), 0x40 + int32_t(i)) << i;

    // The order: captain A swaps his first two members; each side goes to its done position and
    // confirms. Row elements name their entrants as the screen's data would.
    EXPECT_EQ(cursor(), 2);
    for (uint32_t r = 0; r < 5; ++r) {
        h.write_u16(rig.element(13, 3 + 2 * r) + element_rec::code, uint16_t(r));
        h.write_u16(rig.element(13, 13 + 2 * r) + element_rec::code, uint16_t(5 + r));
    }
    const auto side_cursor = [&](uint32_t s) { return h.read_s32(scratch_word(0) + 4 * s); };
    press(0, 0, {0, kButtonDown, 0, 0});
    EXPECT_EQ(side_cursor(0), 0);
    press(0, 0, {kButtonA, 0, 0, 0});
    EXPECT_EQ(side_cursor(0), 1);
    press(0, 0, {kButtonA, 0, 0, 0});
    for (int f = 0; f < 120 && h.read_s32(data::menu_side_choice) >= 0; ++f) rig.menu_frame();
    EXPECT_EQ(h.read_s32(data::menu_side_choice), -1) << "the rows slid out, over and back, and swapped";
    EXPECT_EQ(h.read_s16(entrant_at(0) + entrant::character), 0x43);
    EXPECT_EQ(h.read_s16(entrant_at(1) + entrant::character), 0x42);
    press(0, 0, {0, kButtonDown, 0, 0});
    press(0, 0, {0, kButtonDown, 0, 0});
    EXPECT_EQ(side_cursor(0), 6);
    EXPECT_EQ(press(0, 0, {kButtonA, 0, kButtonA, 0}), 13);
    EXPECT_EQ(press(0, 0, {}), 17);

    // The settings screen opens with the cursor on its start; Start there opens the series on its
    // match list; A on the next match sets it up on screen 22.
    EXPECT_EQ(cursor(), 20);
    EXPECT_EQ(press(kButtonStart, 0), 13);
    EXPECT_EQ(cursor(), 22);
    EXPECT_EQ(press(kButtonA, 0), 22);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x12);
    // the first match of team A's and team B's leaders, both played by their captains' controllers
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(h.read_s32(game::data::slot_pad + 4 * k), k < 2 ? int32_t(k + 1) : -1) << k;
}

} // namespace

namespace {

// The stand-ins a single match's way through the menus meets: sounds, music, saves (no stored
// settings set, a Controller Pak), the draw of a random arena (3), and the texts this rig keeps
// no cache for.
void fake_single_match_callees(fe_test::Rig& rig) {
    zarn::register_function_at(layout_show_layer, [](uint8_t*, RegisterContext*) {});
    rig.fake(game::sfx_play, "sfx_play", 1);
    for (const uint32_t a : {save_load_options, save_load_char_records, save_load_roster_edits}) rig.fake(a, "");
    rig.answer(save_read_settings_preset, "", 1, uint32_t(-1));
    rig.answer(save_pak_probe, "", 0, 0);
    rig.fake(save_store_settings_set, "store_settings");
    rig.fake(game::music_request, "", 3);
    rig.answer(game::music_get_state, "", 0, 1);
    rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
    rig.answer(sdk::gu_random, "", 0, 3);
    rig.fake(menu_show_match_hint, "hint", 1);
    rig.fake(menu_show_match_card, "card", 1);
    rig.fake(menu_show_mode_caption, "caption");
    rig.fake(series_caption_update, "series_caption");
}

// Frames until the current element has settled, then one with the buttons (the menu input's,
// and controller 1's own as well); the screen then.
int16_t settled_press(fe_test::Rig& rig, uint16_t pressed, uint16_t repeat) {
    zarn_test::RdramHarness& h = rig.h;
    const auto id = [&] { return h.read_s16(game::data::menu_screen_id); };
    const auto cursor = [&] { return h.read_s16(screen_at(uint32_t(id())) + screen_rec::current); };
    const auto set = [&](uint16_t p, uint16_t r) {
        h.write_u16(data::fe_input + fe_input::pressed, p);
        h.write_u16(data::fe_input + fe_input::triggered, r);
        h.write_u16(game::pad_at(0) + pad_rec::pressed, p);
        h.write_u16(data::fe_repeat_mask, r);
    };
    set(0, 0);
    const auto settled = [&] {
        const uint32_t s = uint32_t(id());
        return h.read_u8(rig.element(s, uint32_t(cursor())) + element_rec::alpha) == 255 &&
               h.read_s16(rig.element(s, uint32_t(cursor())) + element_rec::value_speed) == 0;
    };
    for (int f = 0; f < 90 && !settled(); ++f) rig.menu_frame();
    set(pressed, repeat);
    rig.menu_frame();
    set(0, 0);
    return id();
}

// The cartridge's menu data (24 elements a screen) from the title through a single match's mode
// menu, both character grids (filled by the grid set-up from a roster group of our own), the
// match settings and the set-up screen to the match start, screen 35.
TEST(CartridgeSingleMatch, FromTheModeMenuThroughBothGridsAndTheSettingsToTheMatch) {
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    zarn_test::FrontendDataShape shape;
    shape.elements = kPoolCapacity;
    shape.per_screen = 24;
    shape.defs_at = kDefs;
    for (const auto& b : zarn_test::frontend_overlay_data(shape)) h.write_block(b.vram, b.bytes);
    for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
    rig.menu_setup();
    zarn_test::register_routine(menu_screen_state_machine);
    fake_single_match_callees(rig);
    // Roster groups of our own: four records each, record i of group g with the id (g << 8) + i + 1,
    // found as itself, without another form.
    rig.fake(game::db_find, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
    rig.fake(game::db_slot_map, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
    rig.fake(game::db_id_at, "", 2, [](uint8_t*, RegisterContext* c) {
        set_result_u32(c, gpr_u32(c, reg::a0) << 8 | (gpr_u32(c, reg::a1) + 1));
    });
    rig.answer(game::db_flags_low_of, "", 1, 0);
    rig.answer(game::db_flag8_of, "", 1, 0);
    for (uint32_t g = 0; g < 10; ++g) h.write_u32(game::data::db_groups + kDbGroupHeaderBytes * g + db_group::count, 4);
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(game::data::menu_first_run_done, 1);
    h.write_u32(data::fe_pad_count, 1);

    const auto id = [&] { return h.read_s16(game::data::menu_screen_id); };
    const auto cursor = [&] { return h.read_s16(screen_at(uint32_t(id())) + screen_rec::current); };
    const auto press = [&](uint16_t pressed, uint16_t repeat) { return settled_press(rig, pressed, repeat); };

    EXPECT_EQ(press(kButtonStart, 0), 1);
    EXPECT_EQ(press(kButtonA, 0), 9) << "the mode menu's single match";
    // One against one, two to pick (the cartridge's screen 9 has no rows for them: set as they would).
    h.write_u16(game::data::menu_mode_word, 0x11);
    h.write_u16(game::data::comp_pick_total, 2);
    EXPECT_EQ(press(kButtonA, 0), 23);
    // The grid lists the group's four characters in cells 2..5 and hides the rest.
    const auto cell = [&](uint32_t s, uint32_t j) { return h.read_u16(rig.element(s, j) + element_rec::param2); };
    const uint32_t g = uint32_t(h.read_s16(game::data::roster_group)) << 8;
    for (uint32_t j = 2; j <= 5; ++j) EXPECT_EQ(cell(23, j), g + j - 1) << j;
    EXPECT_TRUE(h.read_u16(rig.element(23, 6) + element_rec::flags) & kElHidden);
    // (the cartridge's neighbour lists run down the elements in order, from the preview and the
    // page elements on to the cells)
    const auto to = [&](int16_t j) {
        for (int k = 0; k < 24 && cursor() != j; ++k)
            press(0, cursor() < j || cursor() >= 18 ? kButtonDown : kButtonUp);
        ASSERT_EQ(cursor(), j);
    };
    to(3);
    EXPECT_EQ(press(kButtonA, 0), 24) << "the first side picked: the second picks on the other grid";
    EXPECT_EQ(h.read_s16(entrant_at(0) + entrant::character), int16_t(g + 2));
    for (uint32_t j = 2; j <= 5; ++j) EXPECT_EQ(cell(24, j), g + j - 1) << j;
    to(4);
    EXPECT_EQ(press(kButtonA, 0), 17) << "both picked: the match settings";
    EXPECT_EQ(h.read_s16(entrant_at(1) + entrant::character), int16_t(g + 3));
    EXPECT_EQ(cursor(), 20);
    // The settings' start commits them (the arena left to chance drawn: 3 mod 7 + 1) and opens the
    // controller and level screen before the match.
    const uint32_t arena = rig.element(17, 2);
    for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target}) h.write_u8(arena + off, 0);
    int16_t s = press(kButtonStart, 0);
    EXPECT_EQ(s, 22);
    EXPECT_EQ(h.read_u8(game::data::match_settings + 1), 4);
    EXPECT_EQ(rig.calls_of("store_settings").size(), 1u);
    // Controller 1 confirms its slot's level; with every slot set the match starts.
    EXPECT_EQ(cursor(), 6);
    for (int k = 0; k < 4 && s == 22; ++k) s = press(kButtonA, 0);
    EXPECT_EQ(s, 35);
    EXPECT_GT(h.read_s32(game::data::fe_exit_word), 0) << "the front end is left for the match (the fade counting on)";
    EXPECT_EQ(h.read_u32(game::data::slot_character), g + 2);
    EXPECT_EQ(h.read_u32(game::data::slot_character + 4), g + 3);
}

} // namespace

namespace {

// The cartridge's own screens (the default ones with the one-on-one's over them) and its roster
// group, worked by keys alone from the title: the one-on-one on screen 1, the second side's
// human taken away on screen 10 (two controllers would make it human), a wrestler for each side
// on the grids, the settings' start and the level screen to the match: slot 0 on controller 1,
// slot 1 on the computer, each with the character picked for it.
TEST(CartridgeOneOnOne, ChosenByKeysFromTheTitleToTheMatch) {
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    for (const auto& b : zarn_test::frontend_overlay_data()) h.write_block(b.vram, b.bytes);
    for (const auto& b : zarn_test::frontend_match_setup_screens()) h.write_block(b.vram, b.bytes);
    for (const auto& b : zarn_test::frontend_roster_group()) h.write_block(b.vram, b.bytes);
    rig.menu_setup();
    zarn_test::register_routine(menu_screen_state_machine);
    for (const auto& r : {game::db_find, game::db_slot_map, game::db_id_at, game::db_flags_low_of, game::db_flag8_of,
                          game::db_record_of_id, game::db_number_of, game::db_resolve})
        zarn_test::register_routine(r);
    fake_single_match_callees(rig);
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(game::data::menu_first_run_done, 1);
    h.write_u32(data::fe_pad_count, 2);

    const auto id = [&] { return h.read_s16(game::data::menu_screen_id); };
    const auto cursor = [&] { return h.read_s16(screen_at(uint32_t(id())) + screen_rec::current); };
    const auto value = [&](uint32_t s, uint32_t j) {
        return int32_t(int8_t(h.read_u8(rig.element(s, j) + element_rec::target)));
    };
    // (each screen's element lists end)
    const auto press = [&](uint16_t pressed, uint16_t repeat) {
        const int16_t to = settled_press(rig, pressed, repeat);
        EXPECT_EQ(rig.check_element_lists(), std::vector<std::string>{}) << "screen " << to;
        return to;
    };

    EXPECT_EQ(press(kButtonStart, 0), 1);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(press(kButtonA, 0), 10) << "the one-on-one";
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x11);
    // One human a side with two controllers; the confirm is current.
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(value(10, 0), 1);
    EXPECT_EQ(value(10, 1), 1);
    press(0, kButtonUp);
    EXPECT_EQ(cursor(), 1);
    press(0, kButtonLeft);
    EXPECT_EQ(cursor(), 1) << "left changes the value, not the cursor";
    EXPECT_EQ(value(10, 1), 0) << "the second side on the computer";
    press(0, kButtonLeft);
    EXPECT_EQ(value(10, 1), 0) << "no fewer than none";
    press(0, kButtonDown);
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(press(kButtonA, 0), 23);
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 2);
    EXPECT_EQ(h.read_u8(entrant_at(0) + entrant::player), 1);
    EXPECT_EQ(h.read_u8(entrant_at(1) + entrant::player), 0);

    // The grid lists roster group 1's two characters in the top row and hides the other cells;
    // the cursor is on the first.
    const auto cell = [&](uint32_t s, uint32_t j) { return h.read_u16(rig.element(s, j) + element_rec::param2); };
    EXPECT_EQ(h.read_s16(game::data::roster_group), 1);
    for (uint32_t k = 0; k < 2; ++k) EXPECT_EQ(cell(23, 2 + k), uint16_t(zarn_test::kFrontendRosterIds[k])) << k;
    for (uint32_t j = 4; j <= 17; ++j)
        EXPECT_TRUE(h.read_u16(rig.element(23, j) + element_rec::flags) & kElHidden) << j;
    EXPECT_EQ(cursor(), 2);
    EXPECT_EQ(press(kButtonA, 0), 24) << "the first side picked: the second picks on the other grid";
    EXPECT_EQ(h.read_s16(entrant_at(0) + entrant::character), zarn_test::kFrontendRosterIds[0]);
    press(0, kButtonRight);
    EXPECT_EQ(cursor(), 3);
    EXPECT_EQ(press(kButtonA, 0), 17) << "both picked: the match settings";
    EXPECT_EQ(h.read_s16(entrant_at(1) + entrant::character), zarn_test::kFrontendRosterIds[1]);
    EXPECT_EQ(cursor(), 20);
    // The settings each within their counts of values, and so is the highest value the screen
    // offers (the range's low nibble; the set-up gives the arena's), which a load would clear.
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_LT(value(17, 2 * k), int32_t(zarn_test::kFrontendSettingLimits[k])) << k;
        EXPECT_LT(uint32_t(h.read_u8(rig.element(17, 2 * k) + element_rec::range) & 15),
                  zarn_test::kFrontendSettingLimits[k])
            << k;
    }
    // The heading's layers (presets 0 and 1 read as halfwords at bytes 8..9, one for each button)
    // draw nothing of the cartridge's lists.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t n = h.read_u16(title_layer_at(k));
        if (n < kLayers) {
            EXPECT_EQ(h.read_u32(layer_record(n) + 4), 0u) << k;
        }
    }
    EXPECT_EQ(press(kButtonA, 0), 22) << "the settings' start";
    EXPECT_EQ(cursor(), 6);
    // Controller 1 confirms its slot's level and the computer's; then the match starts.
    int16_t s = 22;
    for (int k = 0; k < 4 && s == 22; ++k) s = press(kButtonA, 0);
    EXPECT_EQ(s, 35);
    EXPECT_GT(h.read_s32(game::data::fe_exit_word), 0);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(h.read_s32(game::data::slot_character + 4 * k), k < 2 ? zarn_test::kFrontendRosterIds[k] : -1) << k;
        EXPECT_EQ(h.read_s32(game::data::slot_pad + 4 * k), k == 0 ? 1 : k == 1 ? 0 : -1) << k;
    }
}

} // namespace
