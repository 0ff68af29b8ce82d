// The options screen (18) and the match settings screen (17): the rows and help layers by mode and
// stored series, the depth levels, the values in and out, the arena drawn on commit and the rule
// check.
#include <gtest/gtest.h>

#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../db_series.hpp"
#include "../menu_screens.hpp"
#include "../menu_state.hpp"
#include "../save.hpp"
#include "../slots.hpp"

namespace {

using namespace frontend;

// Live element records start at kElements, 24 per screen, so element j of screen s sits at index
// 24 * s + j. The definitions at kDefs are a single block of 24 that the constructor gives to all
// screens alike.
constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kPerScreen = 24;

// Builds synthetic screens in emulated memory and replaces the database, save and random calls
// with fakes, so a setup routine can be run alone and judged by the element records it leaves.
// GoogleTest constructs the fixture anew for each test, but the case loops inside a test share one
// instance and must restore what an earlier case changed. The button configuration tests derive
// from it.
class Settings : public ::testing::Test {
protected:
    Settings() {
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kElements + element_rec::kBytes * kPerScreen * s);
            // The scroll field carries the depth level that level() reads. Giving screen s the
            // level 10 * s makes the source of a result recognisable: 41 is screen 4's level plus
            // one, while 200 on screen 20 means it was left alone.
            h.write_u16(screen_at(s) + screen_rec::scroll, uint16_t(10 * s));
            for (uint32_t j = 0; j < kPerScreen; ++j)
                h.write_u32(el(s, j) + element_rec::def, kDefs + element_def::kBytes * j);
        }
        // Row j gets the defined height 100 + j, so a moved row shows up as a difference from a
        // known number: row 5 is expected at 105 in place and at 91 when shifted up by 14.
        for (uint32_t j = 0; j < kPerScreen; ++j)
            h.write_u16(kDefs + element_def::kBytes * j + element_def::y, uint16_t(100 + j));
        // The extra arena 0x60D is record 11 of group 7.
        rig.fake(game::db_find, "", 1, [](uint8_t*, RegisterContext* c) {
            const uint32_t id = gpr_u32(c, reg::a0);
            // Other ids serve as their own handles. Record 11 of group 7 corresponds to bit 11 of
            // unlock_mask_7, which is why the match settings cases unlock the arena with 0x0800.
            set_result_u32(c, id == 0x60D ? 0x70B : id);
        });
        // One flag answers for all three kinds of series: 0 means a stored one is present, -1
        // means none. The routine under test has to pick its help layers by mode, not by which of
        // the three answered.
        for (const uint32_t a : {save_db_series_present, save_league_present, save_tournament_present})
            rig.fake(a, "", 0,
                     [this](uint8_t*, RegisterContext* c) { set_result_u32(c, series_stored ? 0 : uint32_t(-1)); });
        rig.fake(menu_load_settings_preset, "preset", 1);
        // Records the arena byte at the moment of the store, not after the commit has returned.
        // That is how the test can tell an arena drawn before saving from one drawn afterwards.
        rig.fake(save_store_settings_set, "store", 0, [this](uint8_t* r, RegisterContext*) {
            stored_arena.push_back(rdram_read_u8(r, game::data::match_settings + 1));
        });
        rig.fake(sdk::gu_random, "", 0, [this](uint8_t*, RegisterContext* c) { set_result_u32(c, random); });
    }
    uint32_t el(uint32_t s, uint32_t j) const { return kElements + element_rec::kBytes * (kPerScreen * s + j); }
    bool hidden(uint32_t s, uint32_t j) { return (h.read_u16(el(s, j) + element_rec::flags) & kElHidden) != 0; }
    uint16_t help(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::layer); }
    int16_t level(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::scroll); }
    int16_t cursor(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::current); }
    float y(uint32_t s, uint32_t j) { return h.read_f32(el(s, j) + element_rec::y); }
    // Read as signed because the element bytes are compared with int8_t expectations.
    int8_t byte(uint32_t s, uint32_t j, uint32_t off) { return int8_t(h.read_u8(el(s, j) + off)); }
    int32_t call(uint32_t vram) {
        h.call_at(vram, {});
        return h.v0_s32();
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    bool series_stored = false;
    std::vector<uint8_t> stored_arena;
    uint32_t random = 0;
};

// Runs the setup once per mode and compares the rows, help layers and levels. The cases separate
// the exact mode word 7 from 0x0017, which shares its low digit, and pair modes with and without a
// stored series where the panel's help depends on it.
TEST_F(Settings, OptionsRowsHelpAndLevelsByMode) {
    struct Case {
        uint16_t mode;
        bool stored;
        bool first;     // the branch of mode word 7
        int save_row;   // E[11]'s help, 0 when hidden
        uint16_t panel; // screen 20's element 0 help (0: untouched)
    } cases[] =
        {
            {0x0007, false, true, 0, 0},
            {0x0017, false, false, 0x129, 0xEC}, // only the exact 7 takes the first branch
            {0x0012, false, false, 0, 0},        // two-team elimination: no save row
            {0x1015, true, false, 0, 0},         // a tournament after a league
            {0x0015, true, false, 0x127, 0xEE},
            {0x0015, false, false, 0x127, 0xEA},
            {0x0014, true, false, 0x128, 0xEF},
            {0x0014, false, false, 0x128, 0xEB},
            {0x8011, true, false, 0x126, 0xED},
            {0x8011, false, false, 0x126, 0xE9},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.stored);
        // Setup changes just some of these fields, so leftovers of the previous case would be
        // mistaken for its work. With the layers zeroed, a 0 on screen 20 proves that the panel
        // was not written.
        for (uint32_t j = 0; j < kPerScreen; ++j) {
            h.write_u16(el(18, j) + element_rec::flags, 0);
            h.write_u16(el(20, j) + element_rec::layer, 0);
        }
        // The first case raises screens 29 to 31 to 42, and later cases expect them at 290, 300
        // and 310, so the levels have to be put back before each run.
        for (uint32_t s = 0; s < kScreenCount; ++s) h.write_u16(screen_at(s) + screen_rec::scroll, uint16_t(10 * s));
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u16(game::data::menu_screen_id, 4); // entered from screen 4 (level 40)
        series_stored = c.stored;
        // Seven different non-zero bytes, 1 to 7, so that an option landing in the wrong row
        // cannot pass unnoticed.
        for (uint32_t k = 0; k < 7; ++k) h.write_u8(game::data::game_options + k, uint8_t(k + 1));
        call(options_screen_setup);
        for (uint32_t j : {0u, 1u, 12u, 13u}) EXPECT_EQ(hidden(18, j), !c.first) << j;
        for (uint32_t j : {10u, 15u}) EXPECT_EQ(hidden(18, j), c.first) << j;
        EXPECT_EQ(hidden(18, 11), c.save_row == 0);
        if (c.save_row) {
            EXPECT_EQ(help(18, 11), c.save_row);
        }
        EXPECT_EQ(help(20, 0), c.panel);
        EXPECT_EQ(help(18, 14), c.first ? 0x12D : 300);
        // Entered from level 40, the screen goes one level deeper (41) in the branch of mode word
        // 7 and one level back (39) otherwise. The screens behind it follow in the same direction,
        // to 42 or 38.
        EXPECT_EQ(level(18), c.first ? 41 : 39);
        for (uint32_t s : {19u, 21u}) EXPECT_EQ(level(s), c.first ? 42 : 38) << s;
        for (uint32_t s : {29u, 30u, 31u}) EXPECT_EQ(level(s), c.first ? 42 : int16_t(10 * s)) << s;
        // Screen 20 is given a level together with the save row: 38 when the row is shown, and its
        // starting 200 when it is hidden.
        EXPECT_EQ(level(20), c.save_row ? 38 : 200);
        EXPECT_FLOAT_EQ(y(18, 5), c.first ? 105.0f : 91.0f);
        EXPECT_EQ(h.read_u16(el(18, 10) + element_rec::code), 0x6345);
        EXPECT_EQ(help(18, 10), 0x123);
        // The option bytes in the rows: screen 18's 0, 2, 4, 6 and screen 19's 0, 2, 4.
        const std::pair<uint32_t, uint32_t> rows[] = {{18, 0}, {18, 2}, {18, 4}, {18, 6}, {19, 0}, {19, 2}, {19, 4}};
        for (uint32_t k = 0; k < 7; ++k) {
            const auto [s, j] = rows[k];
            // Requested, shown and target must agree straight after setup, so the row starts at
            // rest. The value field is the same option times 64: option 3 gives 192.
            for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
                EXPECT_EQ(byte(s, j, off), int8_t(k + 1)) << k;
            EXPECT_EQ(h.read_s16(el(s, j) + element_rec::value), int16_t(64 * (k + 1))) << k;
        }
        EXPECT_EQ(cursor(18), 14);
    }
}

// Covers the three stages of the match settings: setup fills the elements from the stored bytes,
// commit copies the targets back and resolves a random arena, and the check rejects one
// combination of rules.
TEST_F(Settings, MatchSettingsSetupCommitAndCheck) {
    struct Case {
        uint16_t mode;
        int16_t from;
        uint16_t unlocked; // unlock_mask_7
        uint16_t range;    // E[2]'s value range
        bool teams, start_shown;
        int16_t level, cursor;
        const char* preset; // "" for none
    } cases[] = {
        {0x0011, 4, 0x0000, 0x700, false, true, 41, 20, "preset(B)"},
        {0x0011, 4, 0x0800, 0x800, false, true, 41, 20, "preset(B)"}, // the extra arena unlocked
        {0x0025, 4, 0x0000, 0x700, true, true, 41, 20, "preset(9)"},
        {0x0044, 4, 0x0000, 0x700, true, true, 41, 20, "preset(A)"},
        {0x8011, 4, 0x0000, 0x700, false, false, 41, 21, ""},
        {0x1014, 4, 0x0000, 0x700, false, false, 41, 21, ""},
        {0x0011, 18, 0x0000, 0x700, false, false, 179, 21, ""}, // from the options: one level behind
    };
    // The expected levels follow from the screen entered from: 4 has level 40 and leads to 41,
    // while 18 has level 180 and leads to 179. The cursor starts on element 20 when that is shown
    // and on 21 when it is hidden.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << std::dec << c.from);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u16(game::data::unlock_mask_7, c.unlocked);
        h.write_u16(game::data::menu_screen_id, uint16_t(c.from));
        // The range occupies the high byte of the flags. Starting from 0x3412 shows that the old
        // 0x34 is replaced and the low 0x12 kept, giving 0x0712, or 0x0812 with the extra arena
        // unlocked.
        h.write_u16(el(17, 2) + element_rec::flags, 0x3412);
        for (uint32_t k = 0; k < kSettingsCount; ++k) h.write_u8(game::data::match_settings + k, uint8_t(k % 3));
        rig.calls().clear();
        call(match_settings_screen_setup);
        EXPECT_EQ(h.read_u16(el(17, 2) + element_rec::flags), 0x0012 | c.range);
        for (uint32_t j = 16; j <= 19; ++j) EXPECT_EQ(hidden(17, j), !c.teams) << j;
        EXPECT_EQ(hidden(17, 20), !c.start_shown);
        EXPECT_EQ(level(17), c.level);
        EXPECT_EQ(cursor(17), c.cursor);
        const auto presets = rig.calls_of("preset");
        EXPECT_EQ(presets.empty() ? std::string() : presets[0], c.preset);
        // Setting k lives in element 2 * k, so the arena, setting 1, is element 2. The odd
        // elements are not looked at here.
        for (uint32_t k = 0; k < kSettingsCount; ++k) {
            for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
                EXPECT_EQ(byte(17, 2 * k, off), int8_t(k % 3)) << k;
            EXPECT_EQ(h.read_s16(el(17, 2 * k) + element_rec::value), int16_t(64 * (k % 3))) << k;
        }
    }

    // Committing with the arena left to chance: a league stores the drawn arena, a single match's
    // last-used set keeps 0 and only the match gets it.
    struct Commit {
        uint16_t mode;
        uint32_t random;
        uint8_t arena, stored, kept;
    } commits[] = {
        {0x0015, 0, 0, 1, 1}, {0x0015, 6, 0, 7, 7},          {0x0014, 13, 0, 7, 7}, {0x0015, 7, 0, 1, 1},
        {0x0011, 6, 0, 0, 7}, {0x0011, 0x3FFFFFFF, 0, 0, 1}, {0x0015, 6, 3, 3, 3},  {0x0011, 6, 8, 8, 8},
    };
    // Arena 0 asks for a draw of random % 7 + 1: 6 gives 7, 7 wraps to 1 and 13 gives 7 again.
    // Modes 0x0015 and 0x0014 draw before the store, so stored and kept agree; mode 0x0011 stores
    // the 0 first and draws afterwards. A non-zero arena such as 3 or 8 passes through unchanged.
    for (const Commit& c : commits) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.random << " " << int(c.arena));
        h.write_u16(game::data::menu_mode_word, c.mode);
        for (uint32_t k = 0; k < kSettingsCount; ++k) h.write_u8(el(17, 2 * k) + element_rec::target, uint8_t(k));
        h.write_u8(el(17, 2) + element_rec::target, c.arena);
        random = c.random;
        stored_arena.clear();
        call(menu_commit_match_settings);
        ASSERT_EQ(stored_arena.size(), 1u);
        EXPECT_EQ(stored_arena[0], c.stored);
        EXPECT_EQ(h.read_u8(game::data::match_settings + 1), c.kept);
        // Setting 9 comes from element 18's target, which shows that the commit copies the other
        // settings too and not just the arena.
        EXPECT_EQ(h.read_u8(game::data::match_settings + 9), 9);
    }

    // The rule check: no strikes, holds and throws with setting 6 at 2 or 3 cannot be played.
    struct Check {
        uint8_t b2, b3, b4, b6;
        int32_t want;
    } checks[] = {{0, 0, 0, 1, 0}, {0, 0, 0, 3, -1}, {0, 0, 0, 2, -1},
                  {0, 0, 0, 0, 0}, {1, 0, 0, 3, 0},  {0, 0, 1, 2, 0}};
    // The result is -1 when bytes 2, 3 and 4 are all 0 and byte 6 is 2 or 3. A 1 in byte 2 or in
    // byte 4 is enough to make the same settings playable.
    for (const Check& c : checks) {
        h.write_u8(game::data::match_settings + 2, c.b2);
        h.write_u8(game::data::match_settings + 3, c.b3);
        h.write_u8(game::data::match_settings + 4, c.b4);
        h.write_u8(game::data::match_settings + 6, c.b6);
        EXPECT_EQ(call(menu_settings_check), c.want) << int(c.b2) << int(c.b4) << int(c.b6);
    }
}

} // namespace

namespace {

// ---- the button configuration screen (21) ----

class ButtonMap : public Settings {
protected:
    // The fakes, the pad count and the maps must be in place before the init call at the end,
    // because init builds the displayed lines from the maps. The map values are button indexes as
    // pad_button_index returns them, so the 5 at action 4 is Z.
    ButtonMap() {
        rig.fake(game::sfx_play, "sfx", 1);
        rig.fake(save_load_buttonmap, "load", 2, [](uint8_t* r, RegisterContext* c) {
            // Preset k holds k + 1 in every byte.
            for (uint32_t i = 0; i < 7; ++i)
                rdram_write_u8(r, gpr_u32(c, reg::a0) + i, uint8_t(gpr_u32(c, reg::a1) + 1));
        });
        rig.fake(save_store_buttonmap, "store", 2);
        rig.fake(save_store_options, "options", 1);
        rig.fake(menu_reset_option_slot, "reset", 1);
        h.write_u16(game::data::menu_screen_id, 21);
        h.write_u32(data::fe_pad_count, 4);
        for (uint32_t p = 0; p < 4; ++p) h.write_block(map(p), std::vector<uint8_t>{1, 2, 3, 4, 5, 7, 8, 10});
        call(buttonmap_screen_init);
    }
    static uint32_t map(uint32_t p) { return game::data::slot_option_rec + 8 * p; }
    // Reads the seven bytes that belong to actions 0 to 6; the eighth byte of the record is left
    // out.
    std::vector<uint8_t> actions(uint32_t p) { return h.read_block(map(p), 7); }
    int32_t word(uint32_t base, uint32_t p) { return h.read_s32(base + 4 * p); }
    void put(uint32_t base, uint32_t p, int32_t v) { h.write_u32(base + 4 * p, uint32_t(v)); }
    // One frame of the screen with each player's pressed and repeated buttons.
    int32_t frame(std::vector<std::pair<uint16_t, uint16_t>> pads) {
        // Players missing from the list get no buttons, so a test names just the pads that matter.
        // Pressed buttons assign and confirm, repeated ones move the cursor. The result is 21
        // while the screen stays and 0x200 when it is left.
        pads.resize(4);
        for (uint32_t p = 0; p < 4; ++p) {
            h.write_u16(game::pad_at(p) + pad_rec::pressed, pads[p].first);
            h.write_u16(data::fe_repeat_mask + 2 * p, pads[p].second);
        }
        rig.calls().clear();
        return call(buttonmap_screen_process);
    }
    uint32_t line(uint32_t p, uint32_t i) { return h.read_u32(data::stats_share + 32 * p + 4 * i); }
};

// The lines are numbered 0 load, 1 save, 2 reset, 3 exit and 4 to 10 for actions 0 to 6. The
// highlighted line is kept in scratch_word(0) and the first of the eight visible lines in
// menu_side_choice, one word per player.
TEST_F(ButtonMap, StartViewAssignSwapAndTheDPad) {
    // Lines 3..10 shown, the exit line highlighted, the down arrow only.
    EXPECT_EQ(h.read_s16(screen_at(21) + 0x0A), 10);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(word(scratch_word(0), p), 3);
        EXPECT_EQ(word(data::menu_side_choice, p), 3);
        EXPECT_EQ(line(p, 0), 0x30u);
        const uint8_t m[] = {1, 2, 3, 4, 5, 7, 8};
        for (uint32_t i = 1; i < 8; ++i) EXPECT_EQ(line(p, i), (3 + i) << 4 | m[i - 1]) << p << " " << i;
        EXPECT_EQ(h.read_u16(el(21, 2 * p) + element_rec::param2), 0);
        EXPECT_EQ(h.read_u16(el(21, 2 * p + 1) + element_rec::param2), 0x400);
    }
    // Player 1 goes down to action 0 and gives it Z, which action 4 had: the two swap.
    EXPECT_EQ(frame({{}, {0, kButtonDown}}), 21);
    EXPECT_EQ(word(scratch_word(0), 1), 4);
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(40F)"});
    EXPECT_EQ(h.read_u16(el(21, 2) + element_rec::param2), 1);
    frame({{}, {kButtonZ, 0}});
    // Action 0 held index 1 and action 4 held 5. After the swap no button is lost or doubled, and
    // the two lines read 0x45 and 0x81.
    EXPECT_EQ(actions(1), (std::vector<uint8_t>{5, 2, 3, 4, 1, 7, 8}));
    EXPECT_EQ(line(1, 1), 0x45u);
    EXPECT_EQ(line(1, 5), 0x81u);
    EXPECT_EQ(actions(0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 7, 8})) << "the other players' maps stay";
    frame({{}, {kButtonZ, 0}});
    EXPECT_EQ(actions(1), (std::vector<uint8_t>{5, 2, 3, 4, 1, 7, 8})) << "the button it already has";
    // The D-pad has no index: left and right change nothing; C-left and C-right do.
    for (uint16_t d : {kButtonLeft, kButtonRight}) {
        frame({{}, {d, 0}});
        EXPECT_EQ(actions(1), (std::vector<uint8_t>{5, 2, 3, 4, 1, 7, 8}));
        EXPECT_TRUE(rig.calls_of("sfx").empty());
    }
    frame({{}, {0x0001, 0}});
    // Index 10 belonged to none of the seven actions, so there is nothing to swap with and action
    // 0's former 5 simply drops out.
    EXPECT_EQ(actions(1), (std::vector<uint8_t>{10, 2, 3, 4, 1, 7, 8}));
    struct Index {
        uint16_t pressed;
        int32_t index;
    } indexes[] = {{0x8000, 1}, {0x4000, 2},  {0x0020, 3},  {0x0010, 4},  {0x2000, 5}, {0x0008, 7}, {0x0004, 8},
                   {0x0002, 9}, {0x0001, 10}, {0x0F00, -1}, {0x1000, -1}, {0x0006, 9}, {0xC000, 1}};
    // Start and the D-pad have no index and give -1. With two buttons down one of them wins by a
    // fixed order that is not simply the lowest or highest index: 0x0006 gives 9 rather than 8,
    // and 0xC000 gives 1 rather than 2.
    for (const Index& x : indexes) {
        h.call_at(pad_button_index, {x.pressed});
        EXPECT_EQ(h.v0_s32(), x.index) << std::hex << x.pressed;
    }
    // Scrolling past the eighth line moves the first line shown.
    for (int i = 0; i < 8; ++i) frame({{}, {0, kButtonDown}});
    EXPECT_EQ(word(scratch_word(0), 1), 10);
    EXPECT_EQ(word(data::menu_side_choice, 1), 3);
    for (int i = 0; i < 10; ++i) frame({{}, {0, kButtonUp}});
    EXPECT_EQ(word(scratch_word(0), 1), 0);
    EXPECT_EQ(word(data::menu_side_choice, 1), 0);
    // The arrow mask is 0x800 with the window at the top of the list, against 0x400 at its end.
    EXPECT_EQ(h.read_u16(el(21, 3) + element_rec::param2), 0x800);
    EXPECT_EQ(line(1, 0), 0x00u);
}

TEST_F(ButtonMap, OnePlayerLeavesAtOnceTwoWaitForEachOther) {
    // One controller: its player on the exit line leaves with A; the maps are kept in the save.
    h.write_u32(data::fe_pad_count, 1);
    EXPECT_EQ(frame({}), 21) << "on the exit line without a press";
    EXPECT_EQ(frame({{kButtonA, 0}}), 0x200);
    // Each player's map goes to save slot 8 + player, behind the presets 0 to 7, and the map
    // addresses are 8 bytes apart.
    EXPECT_EQ(rig.calls_of("store"), (std::vector<std::string>{"store(80072C28,8)", "store(80072C30,9)",
                                                               "store(80072C38,A)", "store(80072C40,B)"}));
    EXPECT_EQ(rig.calls_of("options"), std::vector<std::string>{"options(1)"});
    EXPECT_EQ(rig.calls_of("sfx").back(), "sfx(402)");

    // Two: one on an action line keeps the other from leaving.
    call(buttonmap_screen_init);
    h.write_u32(data::fe_pad_count, 2);
    frame({{}, {0, kButtonDown}});
    EXPECT_EQ(frame({{kButtonA, 0}}), 21);
    EXPECT_TRUE(rig.calls_of("store").empty());
    // Start on the second's action line brings him to the exit line; then either confirms.
    EXPECT_EQ(frame({{}, {kButtonStart, 0}}), 21);
    EXPECT_EQ(word(scratch_word(0), 1), 3);
    // B confirms on the exit line just as A does, and either player may press it once both are
    // there.
    EXPECT_EQ(frame({{}, {kButtonB, 0}}), 0x200);
}

// Follows player 0 through the two preset views. menu_side_confirm is 0 for the normal list, 1 for
// load and 2 for save; while a view is open scratch_word(0) holds the preset number instead of the
// line, and closing it restores the line it was opened from.
TEST_F(ButtonMap, PresetsLoadAndStoreAndTheResetLine) {
    h.write_u32(data::fe_pad_count, 1);
    // Up three lines to "load", A opens the view on preset 0; right twice, A loads preset 2.
    for (int i = 0; i < 3; ++i) frame({{0, kButtonUp}});
    EXPECT_EQ(word(scratch_word(0), 0), 0);
    frame({{kButtonA, 0}});
    EXPECT_EQ(word(data::menu_side_confirm, 0), 1);
    EXPECT_EQ(line(0, 0), 0xB0u);
    EXPECT_EQ(line(0, 1), 0x41u) << "preset 0's bytes";
    frame({{0, kButtonRight}});
    frame({{0, kButtonRight}});
    EXPECT_EQ(word(scratch_word(0), 0), 2);
    // The heading line of the load view is 0xB0 plus the preset number; the save view uses 0xC0 in
    // the same way.
    EXPECT_EQ(line(0, 0), 0xB2u);
    // In a view the two elements trade roles: the first carries the arrow mask, 0xC00 with presets
    // on both sides, and the second holds 1.
    EXPECT_EQ(h.read_u16(el(21, 0) + element_rec::param2), 0xC00);
    EXPECT_EQ(h.read_u16(el(21, 1) + element_rec::param2), 1);
    EXPECT_EQ(frame({{kButtonA, 0}}), 21);
    // The load fake fills preset k with k + 1, so seven 3s prove that preset 2 was the one loaded.
    EXPECT_EQ(actions(0), std::vector<uint8_t>(7, 3));
    EXPECT_EQ(word(data::menu_side_confirm, 0), 0);
    EXPECT_EQ(word(scratch_word(0), 0), 0);
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(402)"});
    // B leaves the view without loading; the preset number stays within 0..7.
    frame({{kButtonA, 0}});
    for (int i = 0; i < 9; ++i) frame({{0, kButtonRight}});
    EXPECT_EQ(word(scratch_word(0), 0), 7);
    EXPECT_EQ(h.read_u16(el(21, 0) + element_rec::param2), 0x400);
    // The map is made different from any preset of the fake, so a load caused by B would be
    // visible in the next check.
    h.write_block(map(0), std::vector<uint8_t>{1, 2, 3, 4, 5, 7, 8});
    frame({{kButtonB, 0}});
    EXPECT_EQ(actions(0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(40D)"});
    // Down to "save": the map stored into preset 1, back on line 1.
    frame({{0, kButtonDown}});
    frame({{kButtonA, 0}});
    EXPECT_EQ(word(data::menu_side_confirm, 0), 2);
    frame({{0, kButtonRight}});
    EXPECT_EQ(line(0, 0), 0xC1u);
    // Preset 1 would have shown 0x42 here, so 0x41 confirms that the save view displays what is
    // about to be stored.
    EXPECT_EQ(line(0, 1), 0x41u) << "the player's own map";
    frame({{kButtonStart, 0}});
    EXPECT_EQ(rig.calls_of("store"), std::vector<std::string>{"store(80072C28,1)"});
    EXPECT_EQ(word(scratch_word(0), 0), 1);
    // Line 2 resets to the default map; B on lines 0..2 goes to the exit line.
    frame({{0, kButtonDown}});
    frame({{kButtonA, 0}});
    EXPECT_EQ(rig.calls_of("reset"), std::vector<std::string>{"reset(0)"});
    frame({{kButtonB, 0}});
    EXPECT_EQ(word(scratch_word(0), 0), 3);
    EXPECT_EQ(word(data::menu_side_choice, 0), 3);
}

} // namespace
