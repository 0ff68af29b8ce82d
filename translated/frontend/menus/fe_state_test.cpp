// The front end's persistent menu state and competitions: the entry set-up's roads, presets and
// the unlock message; leagues, tournaments and team series driven with result words through the
// series step; free variants; the roster group steps and the header slide; the simulated match;
// the series saves' retry and their round trip through the series blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../menu_state.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kScratchElements = 0x80500000, kScratchDefs = 0x80480000, kDbEntry = 0x80470000;
constexpr uint32_t kResultSound = 1039;

class State : public ::testing::Test {
protected:
    State() {
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.fake(game::sfx_set_volume, "sfx_set_volume", 1);
        rig.answer(game::db_entry_of, "db_entry_of", 2, 0x80460000);
        rig.answer(game::db_entry_name_of, "db_entry_name_of", 2, 0x80460021);
        // Every screen gets 40 elements of its own, none hidden.
        uint32_t next = kScratchElements;
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kScratchDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, 40);
            h.write_u8(screen_def_at(s) + screen_def::header, uint8_t(s % 4));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, next);
            next += element_rec::kBytes * 40;
        }
    }
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    uint32_t el(uint32_t s, uint32_t e) {
        return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e;
    }
    int32_t state(uint32_t r) { return int8_t(h.read_u8(match_row_at(r) + match_row::state)); }
    int32_t first(uint32_t r) { return int8_t(h.read_u8(match_row_at(r) + match_row::first)); }
    int32_t second(uint32_t r) { return int8_t(h.read_u8(match_row_at(r) + match_row::second)); }
    int16_t points(uint32_t e) { return h.read_s16(game::data::league_points + 2 * e); }
    void series(uint16_t mode, int16_t n) {
        h.write_u16(game::data::menu_mode_word, mode);
        h.write_u16(game::data::comp_entrant_count, uint16_t(n));
        call(comp_clear_match_rows);
    }
    // One match's result through the series step, then steps with no result until the step has
    // nothing pending (the result copy cleared) or a request is made; the frames taken.
    int play(uint32_t result) {
        h.write_u32(game::data::result_word, result);
        h.write_u32(data::menu_result_pending, result);
        call(comp_series_step);
        int frames = 1;
        while (h.read_u32(data::menu_result_pending) != 0 && frames < 200) {
            call(comp_series_step);
            ++frames;
        }
        return frames;
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// ---- menu state ----

TEST_F(State, FirstStartAndReturnToScreenOneSetTheDefaults) {
    rig.fake(anim_jump_scroll, "anim_jump_scroll", 1);
    rig.fake(img_cache_get, "img_cache_get", 2);
    rig.fake(img_cache_load_pending, "img_cache_load_pending");
    rig.fake(menu_reset_mode, "menu_reset_mode");
    const struct {
        int16_t return_screen;
        uint32_t preload;
        int32_t phase;
        int16_t screen;
        int32_t fade;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 0, 0, 0, 255, {"anim_jump_scroll(FFFFFFFF)"}},
        {0, 1, 0, 0, -255, {"anim_jump_scroll(FFFFFFFF)", "img_cache_get(48,0)", "img_cache_load_pending()"}},
        {1, 1, 1, 1, 255, {"menu_reset_mode()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.return_screen * 10 + int(c.preload));
        rig.calls().clear();
        h.write_u16(game::data::fe_return_screen, uint16_t(c.return_screen));
        h.write_u32(game::data::menu_entry_holdoff, c.preload);
        h.write_u32(game::data::fe_phase, uint32_t(c.phase));
        // A running series with filled rows and a result left over.
        h.write_u16(game::data::menu_mode_word, 0x15);
        h.write_u16(game::data::comp_entrant_count, 5);
        h.write_u16(game::data::roster_group, 4);
        h.write_u32(game::data::result_word, 0x201);
        for (uint32_t i = 0; i < ms::kEntrants; ++i) {
            h.write_u16(entrant_at(i) + entrant::character, 7);
            h.write_u8(entrant_at(i) + entrant::variant, 2);
            h.write_u8(entrant_at(i) + entrant::block, 3);
        }
        h.write_u8(match_row_at(3) + match_row::state, 1);
        h.write_u16(game::data::league_points + 2, 9);
        h.write_u32(data::request_code, 5);
        call(menu_state_enter);
        std::vector<std::string> seen;
        for (const std::string& s : rig.calls())
            if (s.rfind("anim_", 0) == 0 || s.rfind("img_", 0) == 0 || s.rfind("menu_reset", 0) == 0) seen.push_back(s);
        EXPECT_EQ(seen, c.calls);
        EXPECT_EQ(h.read_s16(game::data::menu_screen_id), c.screen);
        EXPECT_EQ(h.read_s32(data::menu_fade), c.fade);
        EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0);
        EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 8);
        EXPECT_EQ(h.read_s16(game::data::roster_group), 1);
        EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 16);
        EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 8);
        EXPECT_EQ(h.read_u32(game::data::result_word), 0u);
        EXPECT_EQ(h.read_u32(data::request_code), 0u);
        EXPECT_EQ(h.read_s16(entrant_at(9) + entrant::character), -1);
        EXPECT_EQ(h.read_u8(entrant_at(9) + entrant::entry), 5);
        EXPECT_EQ(points(1), 0);
        EXPECT_EQ(h.read_s16(data::menu_forward_move), 1);
        EXPECT_EQ(h.read_s32(data::menu_music_track), -1);
        // Only in the menus: the settings, the entrant blocks and the match rows start again too.
        const bool menus = c.phase != 0;
        EXPECT_EQ(h.read_u8(entrant_at(9) + entrant::variant), menus ? 0 : 2);
        EXPECT_EQ(h.read_u8(entrant_at(9) + entrant::block), menus ? 0xFF : 3);
        EXPECT_EQ(state(3), menus ? 0 : 1);
        if (menus) {
            for (uint32_t k = 0; k < kSettingsCount; ++k)
                EXPECT_EQ(h.read_u8(game::data::match_settings + k), k % zarn_test::kFrontendSettingLimits[k]);
        }
    }
}

TEST_F(State, ReturnAfterAMatchShowsTheResultsOrResumesTheSeries) {
    rig.fake(anim_start_transition, "anim_start_transition", 2);
    rig.answer(league_match_stakes, "league_match_stakes", 2, 0x77);
    rig.fake(stats_record_match, "stats_record_match");
    h.write_u32(game::data::fe_phase, 1);
    // A result: the result screens, the view of screen 26 (header 26 % 4 = 2).
    h.write_u16(game::data::fe_return_screen, 15);
    h.write_u16(game::data::menu_mode_word, 0x13);
    h.write_u16(game::data::comp_entrant_count, 6);
    h.write_u32(game::data::result_word, 0x201);
    call(menu_state_enter);
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 25);
    EXPECT_EQ(h.read_u8(el(kScreenStats, 8) + element_rec::shown), 16);
    EXPECT_EQ(h.read_u16(el(kScreenShare, 18) + element_rec::param2), 1);
    EXPECT_EQ(h.read_s16(screen_at(kScreenStats) + screen_rec::current), 9);
    EXPECT_EQ(rig.calls_of("anim_start_transition"), std::vector<std::string>{"anim_start_transition(2,2)"});
    EXPECT_EQ(rig.calls_of("stats_record_match").size(), 1u); // kind 3 records statistics
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 6); // the series stays

    // No result: the league resumes at its screen with the current row's sides.
    rig.calls().clear();
    h.write_u16(game::data::menu_mode_word, 0x15);
    h.write_u32(game::data::result_word, 0);
    h.write_u16(game::data::fe_return_element, 12);
    h.write_u32(game::data::fe_series_row, 2);
    call(comp_set_match_row, {2, 1, 4});
    call(menu_state_enter);
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 15);
    EXPECT_EQ(h.read_s16(screen_at(15) + screen_rec::current), 12);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), 1);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), 4);
    EXPECT_EQ(h.read_u32(data::menu_league_stakes + 4), 0x77u);
    EXPECT_EQ(rig.calls_of("anim_start_transition"), std::vector<std::string>{"anim_start_transition(3,3)"});
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x15);
}

TEST_F(State, SettingsPresetsFallBackAndLimitTheirBytes) {
    auto preset_byte = [](uint32_t p, uint32_t k) { return uint8_t((p + k) % zarn_test::kFrontendSettingLimits[k]); };
    // Each case's bytes differ in every byte from the case's before it.
    const struct {
        int32_t preset;
        uint32_t from; // the built-in preset whose bytes load
    } cases[] = {{0, 0}, {5, 5}, {11, 0}, {9, 1}, {-3, 0}, {10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        call(menu_load_settings_preset, {c.preset});
        for (uint32_t k = 0; k < kSettingsCount; ++k)
            EXPECT_EQ(h.read_u8(game::data::match_settings + k), preset_byte(c.from, k));
    }
    // Preset 2's byte 3 equals its limit: it loads as 0.
    call(menu_load_settings_preset, {2});
    EXPECT_EQ(h.read_u8(game::data::match_settings + 3), 0);
    EXPECT_EQ(h.read_u8(game::data::match_settings + 4), preset_byte(2, 4));
    // Option records: the seven defaults and 10.
    call(menu_reset_option_slot, {2});
    EXPECT_EQ(h.read_block(game::data::slot_option_rec + 16, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 10}));
    h.write_u8(game::data::slot_option_rec + 32, 0x55);
    call(menu_reset_option_slot, {4}); // refused: no fifth record
    EXPECT_EQ(h.read_u8(game::data::slot_option_rec + 32), 0x55);
}

TEST_F(State, ASingleMatchWonMarksTheEntryClearedAndPicksTheMessage) {
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    const struct {
        uint8_t entry;
        uint32_t cleared_before;
        uint32_t unlocked;
        uint32_t result;
        uint32_t bit;
        int32_t request;
        uint32_t message;
    } cases[] = {
        {0x23, 0x3313701, 0, 0x1, 11, 57, 107},
        {0x23, 0x3313701, 2, 0x200, 11, 57, 37},
        {0x23, 0x0313701, 0, 0x1, 11, 57, 113},
        {0xFF, 0, 0, 0x1, 11, 57, 113}, // bit 75 shifts as the console does: bit 11
        {0x12, 0, 0, 0x2, 32, 59, 0},   // side 0 lost: nothing marked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.entry));
        h.write_u8(kDbEntry, c.entry);
        h.write_u32(game::data::db_won_mask, c.cleared_before);
        h.write_u32(game::data::result_word, c.result);
        h.write_u32(data::request_aux, 0);
        h.write_u16(game::data::menu_mode_word, 0);
        h.write_u16(screen_at(kScreenStats) + screen_rec::scroll, 6);
        rig.answer(menu_collect_unlocks, "menu_collect_unlocks", 1, c.unlocked);
        EXPECT_EQ(call(menu_resume_after_match), 34);
        EXPECT_EQ(h.read_u32(game::data::db_won_mask), c.cleared_before | (c.bit < 32 ? 1u << c.bit : 0));
        EXPECT_EQ(h.read_u32(data::request_aux), c.message);
        EXPECT_EQ(h.read_u16(el(kScreenMessage, 0) + element_rec::param2), c.request);
        EXPECT_EQ(h.read_u32(data::request_code), 0u);
        EXPECT_EQ(h.read_s16(screen_at(kScreenMessage) + screen_rec::scroll), 7);
    }
}

TEST_F(State, ModeTableAndFinishingMethodIndex) {
    const struct {
        uint16_t mode;
        int16_t filled;
        uint32_t row;
    } modes[] = {{0x12, 0, data::mode_tables},        {0x24, 0, data::mode_tables + 0x18},
                 {0x41, 0, data::mode_tables + 0x30}, {0x85, 0, data::mode_tables + 0x48},
                 {0x06, 0, data::mode_tables + 0x60}, {0x06, 3, data::mode_tables + 0x78},
                 {0x07, 3, data::mode_tables + 0x60}};
    for (const auto& m : modes) {
        h.write_u16(game::data::menu_mode_word, m.mode);
        h.write_u16(entrant_at(5) + entrant::character, uint16_t(m.filled));
        EXPECT_EQ(uint32_t(call(menu_mode_table)), m.row) << std::hex << m.mode;
    }
    const struct {
        uint32_t result, index;
    } methods[] = {{0, 1},      {0x201, 1},   {0x400 | 0x80000, 0}, {0x1000, 2},  {0x2000 | 0x4000, 3}, {0x4000, 4},
                   {0x8000, 5}, {0x10000, 6}, {0x20000, 7},         {0x40000, 8}, {0x80000, 9}};
    for (const auto& m : methods) {
        h.write_u32(game::data::result_word, m.result);
        EXPECT_EQ(uint32_t(call(menu_result_flag_index)), m.index) << std::hex << m.result;
    }
}

// ---- competitions ----

TEST_F(State, ALeagueOfFourIsScoredAndEndsWithItsLeader) {
    series(0x15, 4);
    call(league_setup_rows);
    // Six pairings, the smaller entrant first; nothing else laid out.
    std::set<uint32_t> rows;
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = a + 1; b < 4; ++b) {
            const int32_t r = call(league_match_row_index, {a, b});
            ASSERT_GE(r, 0);
            EXPECT_EQ(call(league_match_row_index, {b, a}), r);
            EXPECT_EQ(first(uint32_t(r)), a);
            EXPECT_EQ(second(uint32_t(r)), b);
            rows.insert(uint32_t(r));
        }
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(call(league_match_row_index, {2, 2}), -1);

    // Results as the match gives them, seen from the row's first entrant.
    h.write_u32(game::data::fe_series_row, uint32_t(call(comp_next_match, {0})));
    const struct {
        int32_t a, b;
        uint32_t result;
    } matches[] = {{0, 1, 0x1}, {0, 2, 0x2}, {0, 3, 0x800}, {1, 2, 0x2}, {1, 3, 0x1}, {2, 3, 0x1}};
    // The next match is the least-played entrant's: 0-1, 2-3, 0-2, 1-3, 0-3, 1-2.
    const int32_t order[6][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {0, 3}, {1, 2}};
    for (const auto& o : order) {
        const uint32_t p = h.read_u32(game::data::fe_series_row);
        ASSERT_EQ(first(p), o[0]);
        ASSERT_EQ(second(p), o[1]);
        const auto m = *std::find_if(std::begin(matches), std::end(matches),
                                     [&](const auto& x) { return x.a == o[0] && x.b == o[1]; });
        h.write_u32(game::data::comp_match_sides, uint32_t(m.a));
        h.write_u32(game::data::comp_match_sides + 4, uint32_t(m.b));
        EXPECT_EQ(h.read_u32(data::request_code), 0u);
        play(m.result);
    }
    // Entrant 2 beat 0 (stored state 2) and 1 and 3; 0 won once and drew with 3.
    EXPECT_EQ(state(uint32_t(call(league_match_row_index, {0, 2}))), 2);
    EXPECT_EQ(call(league_match_result, {2, 0}), 1);
    EXPECT_EQ(call(league_match_result, {0, 2}), 2);
    EXPECT_EQ(call(league_match_result, {3, 0}), 3);
    EXPECT_EQ(call(league_match_result, {3, 3}), 4);
    EXPECT_EQ(call(league_match_result, {0, 4}), 0); // beyond the entrants
    EXPECT_EQ(points(0), 4);
    EXPECT_EQ(points(1), 3);
    EXPECT_EQ(points(2), 9);
    EXPECT_EQ(points(3), 1);
    // Every pairing played: the standings name entrant 2, and the league ends.
    EXPECT_EQ(h.read_u32(data::request_code), 5u);
    EXPECT_EQ(h.read_u32(data::request_arg), 0x4u);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), -1);
    EXPECT_EQ(h.read_s16(game::data::menu_frame_counter), 0);
    EXPECT_EQ(rig.calls_of("sfx_play"), std::vector<std::string>(6, "sfx_play(40F)"));
    // The result cells carry the outcome seen from each side and are hidden once settled.
    EXPECT_NE(h.read_u16(el(kScreenLeague, 34) + element_rec::flags) & kElHidden, 0);
}

TEST_F(State, LeagueResultsOutsideTheEntrantsAreIgnored) {
    series(0x15, 4);
    call(league_setup_rows);
    const std::vector<uint8_t> before = h.read_block(game::data::comp_match_row, 16 * ms::kMatchRows);
    for (auto [a, b] : {std::pair{0, 4}, {-1, 2}, {2, 2}, {7, 1}}) call(league_record_result, {a, b, 1});
    EXPECT_EQ(h.read_block(game::data::comp_match_row, 16 * ms::kMatchRows), before);
    // A stored count from a bad save is refused as a count, not used as an index.
    h.write_u16(game::data::comp_entrant_count, 40);
    call(league_tally_points);
    call(league_setup_rows);
    EXPECT_EQ(h.read_block(game::data::comp_match_row, 16 * ms::kMatchRows), before);
}

TEST_F(State, ATournamentOfEightRunsToItsChampionAndReplaysADraw) {
    series(0x14, 8);
    call(tournament_setup_bracket);
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(first(r), int32_t(2 * r));
        EXPECT_EQ(second(r), int32_t(2 * r + 1));
    }
    for (uint32_t r = 4; r < 7; ++r) EXPECT_EQ(first(r), -1) << r;
    EXPECT_EQ(state(7), kNoMatch);
    h.write_u32(game::data::fe_series_row, uint32_t(call(comp_next_match, {0})));
    h.write_u16(el(kScreenTournament, 16) + element_rec::flags, 0x10);
    h.write_u16(el(kScreenTournament, 9 + 4) + element_rec::flags, 0x10);

    // The first match is drawn: nothing recorded, the same row comes again.
    play(0x800);
    EXPECT_EQ(h.read_u32(game::data::fe_series_row), 0u);
    EXPECT_EQ(state(0), 0);
    // Then the first side wins every match but the final, which the second side wins.
    int matches = 0;
    while (h.read_u32(data::request_code) == 0 && matches < 10) {
        const uint32_t p = h.read_u32(game::data::fe_series_row);
        ASSERT_LT(p, 7u);
        ASSERT_NE(first(p), -1);
        ASSERT_NE(second(p), -1);
        play(p == 6 ? 0x2 : 0x1);
        ++matches;
    }
    EXPECT_EQ(matches, 7);
    // 0 beat 1, 2 beat 3, ...; then 0 beat 2 and 4 beat 6; 4 won the final.
    EXPECT_EQ(h.read_u32(data::request_code), 22u);
    EXPECT_EQ(state(7), 0);
    EXPECT_EQ(first(7), 4);
    EXPECT_EQ(h.read_s32(data::request_arg), 4);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), 4);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), 4);
    EXPECT_EQ(h.read_u32(game::data::fe_series_row), 7u);
    EXPECT_EQ(h.read_s16(screen_at(kScreenTournament) + screen_rec::current), 16);
    EXPECT_EQ(h.read_s16(game::data::tournament_shown_columns + 2 * 4), 224); // the champion's column
    EXPECT_EQ(h.read_s16(game::data::tournament_shown_columns + 2 * 0), 64);  // lost in round 3
    EXPECT_EQ(h.read_s16(game::data::tournament_shown_columns + 2 * 1), 0);
    EXPECT_EQ(state(6), 2);
    // The final's element and the champion's lose their waiting flag once both sides are known.
    EXPECT_EQ(h.read_u16(el(kScreenTournament, 16) + element_rec::flags) & 0x10, 0);
    EXPECT_EQ(h.read_u16(el(kScreenTournament, 9 + 4) + element_rec::flags) & 0x10, 0);
}

TEST_F(State, ATournamentOfFiveLeavesItsLastRowsEmpty) {
    series(0x14, 5);
    for (uint32_t r = 0; r < 8; ++r) h.write_u8(match_row_at(r) + match_row::first, 3);
    call(tournament_setup_bracket);
    EXPECT_EQ(first(0), 0);
    EXPECT_EQ(second(0), 1);
    EXPECT_EQ(first(1), 2);
    EXPECT_EQ(second(1), 3);
    EXPECT_EQ(first(2), 4); // against the winner of row 0, not known yet
    EXPECT_EQ(second(2), -1);
    for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(state(r), 0);
    for (uint32_t r = 4; r < 8; ++r) {
        EXPECT_EQ(state(r), kNoMatch) << r;
        EXPECT_EQ(first(r), -1) << r;
        EXPECT_EQ(second(r), -1) << r;
    }
    // No entrants: no row before the first is written (unlock mask A lies just before it).
    h.write_u32(game::data::unlock_mask_7 - 4, 0x12345678);
    series(0x14, 0);
    call(tournament_setup_bracket);
    call(tournament_refresh_bracket);
    EXPECT_EQ(h.read_u32(game::data::unlock_mask_7 - 4), 0x12345678u);
    EXPECT_EQ(state(0), kNoMatch);
}

TEST_F(State, ATeamSeriesEndsWhenATeamRunsOut) {
    // n = 3, m = 2: team one 0..2, team two 5..6.
    const struct {
        int32_t start_first;
        std::vector<uint32_t> results;
        int32_t winner_arg, last_first, last_second;
    } cases[] = {
        {0, {0x200, 0x200}, -1, 0, 7},       // team one's first beats both of team two
        {0, {0x100, 0x100, 0x100}, 1, 3, 5}, // team two's first beats all three
        {1, {0x800, 0x800}, 0, 3, 7},        // two draws: both teams run out together
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.winner_arg);
        series(0x22, 3);
        h.write_u16(game::data::comp_team_b_count, 2);
        h.write_u32(data::request_code, 0);
        call(comp_set_match_row, {0, c.start_first, 5});
        for (uint32_t r : c.results) {
            EXPECT_EQ(h.read_u32(data::request_code), 0u);
            play(r);
        }
        const uint32_t p = h.read_u32(game::data::fe_series_row);
        EXPECT_EQ(p, c.results.size());
        EXPECT_EQ(first(p), c.last_first);
        EXPECT_EQ(second(p), c.last_second);
        EXPECT_EQ(h.read_u32(data::request_code), 1u);
        EXPECT_EQ(h.read_s32(data::request_arg), c.winner_arg);
        // Each played row keeps its result; screen 13 shows the last row that had both sides.
        EXPECT_NE(state(0), 0);
        EXPECT_EQ(h.read_s16(screen_at(kScreenTeam) + screen_rec::current), int16_t(22 + p - 1));
    }
}

TEST_F(State, FreeVariantsAndTheMatchSlots) {
    series(0x11, 4);
    for (uint32_t v = 0; v < 4; ++v) call(comp_set_entrant, {v, 0x105, 30, v, 5});
    // All four variants of 30 taken: the search comes back to the current one.
    EXPECT_EQ(call(comp_first_free_variant, {30}), -1);
    EXPECT_EQ(call(comp_next_free_variant, {30, 3, 1}), 3);
    call(comp_set_entrant, {2, 0x106, 31, 0, 5});
    EXPECT_EQ(call(comp_variant_in_use, {30, 2}), 0);
    EXPECT_EQ(call(comp_variant_in_use, {30, 4}), 0);
    EXPECT_EQ(call(comp_next_free_variant, {30, 3, 1}), 2);
    EXPECT_EQ(call(comp_next_free_variant, {30, 1, -1}), 2);
    EXPECT_EQ(call(comp_next_free_variant, {30, 3, 5}), 3); // a wide step that cycles still ends
    // Kind 8: a character once, whatever its variant.
    h.write_u16(game::data::menu_mode_word, 0x18);
    EXPECT_EQ(call(comp_first_free_variant, {30}), -1);
    // A database series: row 0's character keeps its variant.
    h.write_u16(game::data::menu_mode_word, 0x8011);
    EXPECT_EQ(call(comp_next_free_variant, {30, 0, 1}), 0);
    EXPECT_EQ(call(comp_count_entrants), 4);
    call(comp_hide_entrant, {1});
    EXPECT_EQ(h.read_s16(entrant_at(1) + entrant::character), -30);
    EXPECT_EQ(call(comp_count_entrants), 3);
    // Sides and slots.
    call(comp_set_entrant_full, {4, 0x105, 33, 1, 5, 2});
    EXPECT_EQ(call(comp_side_player, {4}), 2); // 0x10: side 4 is row 4
    h.write_u16(game::data::menu_mode_word, 0x21);
    EXPECT_EQ(call(comp_side_player, {2}), 2); // pairs: side 2 is rows 4 and 5
    EXPECT_EQ(call(comp_side_player, {9}), 0); // refused
    h.write_u32(game::data::slot_pad + 8, 3);
    EXPECT_EQ(call(slot_pad_port, {2}), 3);
    EXPECT_EQ(call(slot_pad_port, {4}), 0);
    h.write_u32(game::data::slot_character + 4, 12);
    h.write_u32(game::data::slot_variant + 4, 3);
    call(slot_character_name, {1});
    EXPECT_EQ(rig.calls_of("db_entry_of").back(), "db_entry_of(C,3)");
}

TEST_F(State, ValuesReadBackFromASaveAreCheckedBeforeTheyIndexAnything) {
    // A bracket row naming entrant 9: its column target would land on the series entry's address.
    series(0x14, 8);
    call(tournament_setup_bracket);
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    h.write_u32(game::data::roster_group_header, game::data::db_groups + 16);
    h.write_u8(match_row_at(0) + match_row::first, 9);
    h.write_u8(match_row_at(ms::kChampionRow) + match_row::first, 0x7F);
    call(tournament_entrant_columns);
    EXPECT_EQ(h.read_u32(game::data::menu_db_entry), kDbEntry);
    EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 16);
    EXPECT_EQ(h.read_s16(game::data::tournament_target_columns + 2), 0); // entrant 1, round 1

    // A series position past the match rows: the step writes no row and ends the pending step.
    const std::vector<uint8_t> rows = h.read_block(game::data::comp_match_row, 512);
    h.write_u32(game::data::fe_series_row, 40);
    h.write_u16(game::data::menu_frame_counter, 1);
    h.write_u32(data::menu_result_pending, 0x201);
    h.write_u32(game::data::result_word, 0x201);
    call(comp_series_step);
    call(comp_record_current_result, {1});
    EXPECT_EQ(h.read_block(game::data::comp_match_row, 512), rows);
    EXPECT_EQ(h.read_s16(game::data::menu_frame_counter), 0);
    EXPECT_EQ(h.read_u32(game::data::result_word), 0u);

    // A record index naming no match record: the row keeps an empty record, not another word's bytes.
    h.write_u16(game::data::match_record_index, 9);
    h.write_u32(game::data::result_word, 0x400);
    call(comp_record_match_result, {3, 1});
    EXPECT_EQ(state(3), 1);
    EXPECT_EQ(h.read_u8(match_row_at(3) + match_row::method), 0);
    EXPECT_EQ(h.read_block(match_row_at(3) + match_row::record, 12), std::vector<uint8_t>(12, 0));
    h.write_u16(game::data::match_record_index, 1);
    h.write_u16(game::data::match_record, 7);
    call(comp_record_match_result, {3, 2});
    EXPECT_EQ(h.read_s16(match_row_at(3) + match_row::record), 7);

    // A league screen without its result cells: the step writes none of the next screen's elements.
    series(0x15, 4);
    call(league_setup_rows);
    h.write_u8(screen_def_at(kScreenLeague) + screen_def::count, 20);
    h.write_u32(screen_at(kScreenLeague) + screen_rec::elements, el(kScreenTournament, 0) - 20 * element_rec::kBytes);
    const std::vector<uint8_t> next_screen = h.read_block(el(kScreenTournament, 0), 40 * element_rec::kBytes);
    h.write_u32(game::data::fe_series_row, 0);
    h.write_u32(game::data::comp_match_sides, 0);
    h.write_u32(game::data::comp_match_sides + 4, 1);
    play(0x1);
    EXPECT_EQ(h.read_block(el(kScreenTournament, 0), 40 * element_rec::kBytes), next_screen);
    EXPECT_EQ(points(0), 3);
}

// ---- roster screens ----

TEST_F(State, RosterGroupsStepAndSkip) {
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    rig.fake(menu_setup_roster_grid, "menu_setup_roster_grid", 2);
    rig.fake(menu_set_mode_picture, "menu_set_mode_picture", 2);
    const struct {
        uint16_t mode, mask_a, mask_b, entry_flags;
        int16_t from;
        int32_t direction;
        int16_t to;
    } cases[] = {
        {0x11, 0, 0, 0, 7, 1, 0},     {0x11, 1, 0, 0, 7, 1, 0},        {0x11, 0, 0, 0, 6, 1, 0},
        {0x11, 1, 0, 0, 6, 1, 7},     {0x11, 1, 0, 0, 0, -1, 7},       {0x11, 0, 0, 0, 0, -1, 6},
        {0x8011, 0, 0, 0, 9, 1, 10},  {0x8011, 0, 0, 0, 9, -1, 10},    {0x8011, 0, 0, 0, 10, 1, 9},
        {0x11, 0, 0, 0, 9, 1, 0},     {0x11, 0x100, 0, 0, 9, 1, 10},   {0x11, 0, 0x10, 0, 9, 1, 10},
        {0x19, 0x100, 0, 0, 9, 1, 0}, {0x11, 0x100, 0, 0, 11, -1, 10}, {0x11, 0x100, 0, 0, 11, 1, 0},
        {0x11, 1, 0, 0, 40, 1, 0},    {0x11, 1, 0, 0, -9, -1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " " << c.from << " " << c.direction);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u16(game::data::unlock_mask_7, c.mask_a);
        h.write_u16(game::data::unlock_mask_8, c.mask_b);
        h.write_u16(kDbEntry + 4, c.entry_flags);
        h.write_u16(game::data::roster_group, uint16_t(c.from));
        h.write_u16(game::data::menu_screen_id, 23);
        EXPECT_EQ(call(menu_step_roster_group, {c.direction}), c.direction < 0 ? 24 : 23);
        EXPECT_EQ(h.read_s16(game::data::roster_group), c.to);
    }
    // Forward from screen 23: screen 24 is filled and made current, its header starts moving.
    rig.calls().clear();
    h.write_u16(game::data::menu_mode_word, 0x11);
    h.write_u16(game::data::menu_screen_id, 23);
    h.write_u32(game::data::comp_pick_index, 2);
    call(menu_step_roster_group, {1});
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 24);
    EXPECT_EQ(h.read_s16(screen_at(24) + screen_rec::header), 5);
    EXPECT_EQ(h.read_s32(data::menu_header_offset), 144);
    EXPECT_EQ(rig.calls_of("menu_set"),
              (std::vector<std::string>{"menu_setup_roster_grid(17,FFFFFFFF)", "menu_setup_roster_grid(18,1)",
                                        "menu_set_mode_picture(18,2)"}));
}

TEST_F(State, TheHeaderSlidesToItsPageAndStopsThere) {
    for (uint32_t g = 0; g < 4; ++g)
        h.write_u16(data::header_graphic_rec + 16 * g + header_graphic::x, uint16_t(10 * g));
    h.write_u16(game::data::menu_screen_id, 23);
    h.write_u32(data::menu_header_offset, 144);
    h.write_u32(data::menu_header_speed, 0);
    h.write_u32(data::menu_header_place, 1);
    std::vector<int32_t> speeds, positions;
    for (int f = 0; f < 20 && h.read_s32(data::menu_header_offset) != -144; ++f) {
        call(menu_scroll_header);
        speeds.push_back(h.read_s32(data::menu_header_speed));
        positions.push_back(h.read_s32(data::menu_header_offset));
    }
    EXPECT_EQ(speeds, (std::vector<int32_t>{-6, -12, -18, -24, -30, -36, -42, -48, -54, 0}));
    EXPECT_EQ(positions, (std::vector<int32_t>{138, 126, 108, 84, 54, 18, -24, -72, -126, -144}));
    // The matrices' translation: x = header x - scroll -/+ 144 (screens 23, 24: headers 3 and 0).
    EXPECT_FLOAT_EQ(h.read_f32(screen_at(23) + 0x74 + 48), 30.0f + 144.0f - 144.0f);
    EXPECT_FLOAT_EQ(h.read_f32(screen_at(24) + 0x74 + 48), 0.0f + 144.0f + 144.0f);
    // Another screen: nothing moves.
    h.write_u16(game::data::menu_screen_id, 22);
    h.write_u32(data::menu_header_offset, 5);
    call(menu_scroll_header);
    EXPECT_EQ(h.read_s32(data::menu_header_offset), 5);
}

// ---- simulated matches ----

TEST_F(State, SimulatedMatchesFollowTheRules) {
    zarn_test::register_routine(sdk::gu_random);
    auto simulate = [&](uint8_t t, uint8_t r, uint16_t options, uint16_t mode) {
        h.write_u8(game::data::time_limit_code, t);
        h.write_u8(game::data::countout_rule, r);
        h.write_u16(game::data::option_flags, options);
        h.write_u16(game::data::menu_mode_word, mode);
        call(comp_simulate_match);
        const uint32_t rec = game::data::match_record;
        return std::pair{h.read_u32(game::data::result_word), 60 * h.read_s16(rec) + h.read_s16(rec + 2)};
    };
    // No rule at all: a side wins the draws, no method is allowed, no winner is left.
    for (uint32_t seed = 1; seed < 200; ++seed) {
        h.write_u32(sdk::data::random_seed, seed * 7919);
        const auto [result, length] = simulate(0, 0, 0, 0x15);
        ASSERT_EQ(result, 0x800u);
        ASSERT_GE(length, 60);
        ASSERT_LE(length, 3599);
        EXPECT_EQ(h.read_s16(game::data::match_record_index), 1);
        EXPECT_EQ(h.read_s16(game::data::match_record + 4), -1);
        EXPECT_EQ(h.read_u32(game::data::match_record + 8), result);
        EXPECT_EQ(h.read_u32(data::menu_result_pending), result);
    }
    // Seeded runs repeat.
    std::vector<std::pair<uint32_t, int32_t>> a, b;
    for (auto* runs : {&a, &b}) {
        h.write_u32(sdk::data::random_seed, 12345);
        for (int i = 0; i < 20; ++i) runs->push_back(simulate(2, 1, 0x31, 0x15));
    }
    EXPECT_EQ(a, b);
    // Scripted draws.
    std::vector<uint32_t> script;
    size_t next = 0;
    rig.fake(sdk::gu_random, "", 0, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, script.at(next++)); });
    const struct {
        std::vector<uint32_t> draws;
        uint8_t t, r;
        uint16_t options, mode;
        uint32_t result;
        int32_t length;
    } cases[] = {
        // 3, 3 and 1 (mod 11): side 0 is not below either; the time rule's method.
        {{0, 1, 2, 4, 5, 6, 8, 5, 100}, 1, 0, 0, 0x15, 0x201 | 0x400, 300},
        // No winner with the time rule: 0x4000 and the full limit.
        {{8, 9, 10, 8, 9, 0, 4, 3, 100}, 1, 0, 0, 0x15, 0x800 | 0x4000, 300},
        // No winner, r mod 8 >= 4: the other rule first.
        {{8, 9, 10, 8, 9, 0, 4, 4, 100}, 1, 1, 0, 0x15, 0x800 | 0x20000, 60 + 100 % 240},
        // Side 1 wins; from method 2 on, only option 0x01 allows one.
        {{4, 5, 6, 0, 1, 2, 7, 7, 1000}, 0, 0, 0x01, 0x15, 0x102 | 0x8000, 60 + 1000 % 3540},
        // A tournament draws mod 8 even with a rule.
        {{8, 9, 10, 11, 12, 13, 14, 0, 10}, 0, 1, 0, 0x14, 0x201 | 0x10000, 60 + 10 % 3540},
        // The 30-minute rule's method lasts the whole limit.
        {{0, 0, 0, 0, 4, 4, 4, 0, 5000}, 3, 0, 0, 0x14, 0x201 | 0x400, 1800},
        // A winner whose every method is off: no winner, 3600 as the limit.
        {{0, 0, 0, 0, 0, 0, 0, 0, 7000}, 0, 0, 0, 0x15, 0x800, 60 + 7000 % 3540},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        script = c.draws;
        next = 0;
        const auto [result, length] = simulate(c.t, c.r, c.options, c.mode);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(length, c.length);
    }
    zarn::register_function_at(sdk::gu_random, nullptr);
}

// ---- series saves ----

TEST_F(State, AFailedSaveIsRetriedOnceThenReported) {
    const struct {
        std::vector<int32_t> statuses;
        int32_t result, arg1, arg2, arg3;
    } cases[] = {
        {{0}, 0, 0, 0, 0},
        {{0x105, 0}, 0, 0, 0, 0},
        {{0x105, 0x106}, 0x306, 0x306, 512, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        size_t i = 0;
        rig.fake(save_pack_league, "save_pack_league", 0,
                 [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(c.statuses.at(i++))); });
        for (uint32_t a : {data::request_arg, data::request_target, data::request_aux}) h.write_u32(a, 0);
        h.write_u16(game::data::menu_mode_word, 0x15);
        EXPECT_EQ(call(comp_save_progress), c.result);
        EXPECT_EQ(i, c.statuses.size());
        EXPECT_EQ(h.read_s32(data::request_arg), c.arg1);
        EXPECT_EQ(h.read_s32(data::request_target), c.arg2);
        EXPECT_EQ(h.read_s32(data::request_aux), c.arg3);
    }
}

TEST_F(State, ASavedLeagueComesBackWhereItWas) {
    h.write_u32(data::save_buffer, 0x80600000); // the save buffer
    // The medium takes every write; roster number n is character n, of group 0x100 + n - 20.
    rig.answer(save_write_part, "write_part", 1, 0);
    rig.fake(game::db_number_of, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0) & 0xFF); });
    rig.fake(game::db_id_of_number, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
    rig.fake(game::db_resolve, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x100 + gpr_u32(c, reg::a0) - 20); });
    series(0x25, 3);
    call(league_setup_rows);
    for (uint32_t e = 0; e < 6; ++e) call(comp_set_entrant_full, {e, 0x100 + e, 20 + e, e % 4, 5, e == 0 ? 1 : 0});
    h.write_u32(game::data::fe_series_row, 0);
    h.write_u32(game::data::comp_match_sides, 0);
    h.write_u32(game::data::comp_match_sides + 4, 1);
    play(0x200);
    for (uint32_t k = 0; k < kSettingsCount; ++k) h.write_u8(game::data::match_settings + k, uint8_t(k + 1));
    call(save_store_settings_set); // the league's settings committed into the save buffer
    const std::vector<uint8_t> entrants = h.read_block(game::data::comp_entrant_row, 6 * 16),
                               rows = h.read_block(game::data::comp_match_row, 512);
    ASSERT_EQ(call(comp_save_progress), 0);
    EXPECT_EQ(rig.calls_of("write_part"), std::vector<std::string>{"write_part(2)"});

    // Another series in between, then the league again.
    call(menu_load_settings_preset, {0});
    series(0x14, 8);
    call(comp_reset_entrants);
    EXPECT_EQ(call(comp_saved_series_present), -1); // no tournament saved
    h.write_u16(game::data::menu_mode_word, 0x05);
    EXPECT_EQ(call(comp_saved_series_present), 0);
    h.write_u16(game::data::menu_screen_id, 12);
    h.write_u16(screen_at(12) + screen_rec::scroll, 3);
    h.write_u16(data::menu_history_depth, 2);
    EXPECT_EQ(call(comp_resume_saved_series, {1}), 15);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x25);
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 3);
    // The saved fields of the six entrant rows (+0..+6) and of the 28 pairing rows (+0..+9).
    const std::vector<uint8_t> entrants_back = h.read_block(game::data::comp_entrant_row, 6 * 16),
                               rows_back = h.read_block(game::data::comp_match_row, 512);
    for (uint32_t i = 0; i < 6 * 16; ++i)
        if (i % 16 < 7) {
            EXPECT_EQ(entrants_back[i], entrants[i]) << "entrant byte " << i;
        }
    for (uint32_t i = 0; i < 28 * 16; ++i)
        if (i % 16 < 10) {
            EXPECT_EQ(rows_back[i], rows[i]) << "match row byte " << i;
        }
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 6); // pairs: doubled
    EXPECT_EQ(h.read_s16(screen_at(15) + screen_rec::scroll), 4);
    EXPECT_EQ(h.read_s16(screen_at(15) + screen_rec::current), 33);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 0);
    // The next match is the least-played side's: 2 has played nobody and meets 1.
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), 1);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), 2);
    // The league's own settings come back with it as the save record's settings set keeps them:
    // each byte's field (3, 4, 1, 1, 1, 1, 2, 1, 1, 1 bits), then the limits; so does set 9.
    const uint32_t bits[kSettingsCount] = {3, 4, 1, 1, 1, 1, 2, 1, 1, 1};
    for (uint32_t k = 0; k < kSettingsCount; ++k) {
        const uint32_t v = (k + 1) & ((1u << bits[k]) - 1);
        EXPECT_EQ(h.read_u8(game::data::match_settings + k), v < zarn_test::kFrontendSettingLimits[k] ? v : 0) << k;
    }
    call(menu_load_settings_preset, {0});
    call(menu_load_settings_preset, {9});
    for (uint32_t k = 0; k < kSettingsCount; ++k) {
        const uint32_t v = (k + 1) & ((1u << bits[k]) - 1);
        EXPECT_EQ(h.read_u8(game::data::match_settings + k), v < zarn_test::kFrontendSettingLimits[k] ? v : 0) << k;
    }

    // Nothing saved for a tournament: 512, the cursor lowered, the selector's next-match step.
    h.write_u16(game::data::menu_mode_word, 0x14);
    h.write_u16(data::menu_history_depth, 2);
    h.write_u32(game::data::fe_series_row, 5);
    EXPECT_EQ(call(comp_resume_saved_series, {2}), 512);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 1);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x14);
    // Kind 3 has no saved series: the screen stays.
    h.write_u16(game::data::menu_mode_word, 0x13);
    EXPECT_EQ(call(comp_resume_saved_series, {0}), 12);
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 3);
}

} // namespace
