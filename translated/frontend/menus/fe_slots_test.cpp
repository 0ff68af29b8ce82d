// The match set-up block and the slots of the next match: the block after a series match's
// preparation for every kind and category against its golden dump, the rules as one table, the
// controllers numbered, database series and the blocks handed back, the series caption, screen
// 22's panels and side selectors, and a four-port script of the level editing.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../../tests/setup_golden.hpp"
#include "../slots.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kElements = 24, kDbEntry = 0x80470000;
// The arena table of the fixture: entry j is arena j for 1..7, entry 0 is arena 8, entry 8 arena 0.
constexpr uint8_t kArenas[9] = {8, 1, 2, 3, 4, 5, 6, 7, 0};
// The fixture's entrant rows: row i holds character 0x10 + i in variant i AND 3 at level 1 + i AND
// 7, with these player bytes and the block 0x80 + 8i + k.
constexpr uint8_t kPlayers[16] = {1, 0, 1, 1, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
// The settings of the golden cases: a time limit, arena 3, and switches on and off.
constexpr uint8_t kSettingsFixture[10] = {1, 3, 1, 0, 1, 1, 2, 0, 1, 1};

class MatchSlots : public ::testing::Test {
protected:
    MatchSlots() {
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        for (uint32_t j = 0; j < 9; ++j) h.write_u8(data::arena_table + j, kArenas[j]);
        rig.fake(sdk::gu_random, "", 0, [](uint8_t* r, RegisterContext* c) { sdk::gu_random.func(r, c); });
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        // Screen 22 of 24 elements, each definition its own scale.
        h.write_u32(screen_def_at(22) + screen_def::elements, kDefs);
        h.write_u8(screen_def_at(22) + screen_def::count, uint8_t(kElements));
        h.write_u32(screen_at(22) + screen_rec::def, screen_def_at(22));
        h.write_u32(screen_at(22) + screen_rec::elements, kEls);
        for (uint32_t j = 0; j < kElements; ++j) {
            h.write_u16(kDefs + element_def::kBytes * j + element_def::scale, uint16_t(1000 + 8 * j));
            h.write_u32(el(j) + element_rec::def, kDefs + element_def::kBytes * j);
        }
        h.write_u16(game::data::menu_screen_id, 15);
    }
    uint32_t el(uint32_t j) const { return kEls + element_rec::kBytes * j; }
    bool hidden(uint32_t j) const { return (h.read_u16(el(j) + element_rec::flags) & kElHidden) != 0; }
    uint16_t flags(uint32_t j) const { return h.read_u16(el(j) + element_rec::flags); }
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    int32_t slot(uint32_t array, uint32_t s) const { return h.read_s32(slot_word(array, s)); }
    void set_pads(std::array<int32_t, 4> w) {
        for (uint32_t s = 0; s < 4; ++s) h.write_u32(slot_word(game::data::slot_pad, s), uint32_t(w[s]));
    }
    std::array<int32_t, 4> pads() const {
        return {slot(game::data::slot_pad, 0), slot(game::data::slot_pad, 1), slot(game::data::slot_pad, 2),
                slot(game::data::slot_pad, 3)};
    }
    // The block filled with a pattern no writer produces by chance in a run.
    std::vector<uint8_t> prefill() {
        std::vector<uint8_t> b(setup_golden::kBytes);
        for (uint32_t o = 0; o < b.size(); ++o) b[o] = uint8_t(0x5A ^ (o * 13));
        for (uint32_t k = 0; k < 10; ++k)
            b[game::data::match_settings - game::data::intro_frames + k] = kSettingsFixture[k];
        b[game::data::game_options - game::data::intro_frames] = 1;
        h.write_block(game::data::intro_frames, b);
        return b;
    }
    void plant_entrants() {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t r = entrant_at(i);
            h.write_u16(r + entrant::handle, uint16_t(i));
            h.write_u16(r + entrant::character, uint16_t(0x10 + i));
            h.write_u8(r + entrant::variant, uint8_t(i & 3));
            h.write_u8(r + entrant::player, kPlayers[i]);
            h.write_u8(r + entrant::entry, uint8_t(1 + (i & 7)));
            for (uint32_t k = 0; k < 8; ++k) h.write_u8(r + entrant::block + k, uint8_t(0x80 + 8 * i + k));
        }
    }
    void press(uint32_t port, uint16_t pressed, uint16_t repeat = 0) {
        h.write_u16(game::pad_at(port) + pad_rec::pressed, pressed);
        h.write_u16(data::fe_repeat_mask + 2 * port, repeat);
    }
    void release_all() {
        for (uint32_t p = 0; p < 4; ++p) press(p, 0, 0);
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// ---- the block after a series match's preparation ----

TEST_F(MatchSlots, PreparedMatchesLeaveTheGoldenBlockForEveryKindAndCategory) {
    const struct {
        const char* name;
        uint16_t mode;
        std::array<int32_t, 4> entrants;
        int32_t needed;
        uint32_t computers = 0;
    } cases[] = {
        {"single match, one against one", 0x11, {0, 1, -1, -1}, 1},
        {"single match, two pairs", 0x21, {0, 1, 2, 3}, 2},
        {"single match, a pair against one", 0x41, {0, 1, 2, -1}, 2},
        {"single match, four sides", 0x81, {0, 1, 2, 3}, 1},
        {"kind 3 without a category", 0x03, {-1, -1, -1, -1}, 0},
        {"two-team elimination", 0x12, {5, 2, -1, -1}, 2},
        {"tournament", 0x14, {5, 2, -1, -1}, 2},
        {"tournament of pairs", 0x24, {10, 11, 4, 5}, 1},
        {"league", 0x15, {2, 5, -1, -1}, 2},
        {"league of pairs", 0x25, {4, 5, 10, 11}, 1},
        {"kind 6", 0x16, {0, 2, -1, -1}, 2},
        {"database series league", 0x8015, {2, 5, -1, -1}, 2},
        {"league among computers", 0x15, {2, 5, -1, -1}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant_entrants();
        const std::vector<uint8_t> start = prefill();
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(game::data::comp_match_sides, 5);
        h.write_u32(game::data::comp_match_sides + 4, 2);
        EXPECT_EQ(call(series_prepare_match, {c.computers}), c.needed);
        for (uint32_t s = 0; s < 4; ++s) {
            EXPECT_EQ(slot(game::data::slot_entrant, s), c.entrants[s]) << s;
            EXPECT_EQ(slot(game::data::slot_character, s), c.entrants[s] < 0 ? -1 : 0x10 + c.entrants[s]) << s;
            // Only the two-team series keeps the entrants' blocks; the others start reset.
            const uint32_t b0 = h.read_u8(slot_attr_at(s)), b1 = h.read_u8(slot_attr_at(s) + 1);
            if ((c.mode & 0xF) == 2 && c.entrants[s] >= 0) {
                EXPECT_EQ(b0, 0x80u + 8 * uint32_t(c.entrants[s])) << s;
            } else {
                EXPECT_EQ(b0, 255u) << s;
                EXPECT_EQ(b1, 50u) << s;
            }
        }
        if (c.computers) {
            EXPECT_EQ(pads(), (std::array<int32_t, 4>{-1, -1, -1, -1}));
        }
        EXPECT_TRUE(setup_golden::matches(c.name, h.read_block(game::data::intro_frames, setup_golden::kBytes), start));
    }
    // The return screen was kept for the match's end.
    EXPECT_EQ(h.read_s16(game::data::fe_return_screen), 15);
}

// ---- the rules ----

TEST_F(MatchSlots, TheRulesAsOneTable) {
    const struct {
        const char* what;
        uint16_t mode;
        std::array<int32_t, 4> pads;
        std::vector<std::pair<uint32_t, uint8_t>> settings; // over all zero and arena 1
        uint8_t level_option;
        uint16_t rules, options;
        uint8_t time, code6, arena, arena_mode; // arena_mode 0x33: left as it was
        int16_t level;
    } cases[] = {
        {"four computer slots", 0x01, {0, 0, -1, 0}, {}, 0, 0x000F, 0, 1, 1, 1, 2, 0},
        {"humans on 0, 1 and 3, one against one", 0x11, {1, 2, 0, 3}, {}, 1, 0x0124, 0, 1, 1, 1, 2, 1},
        {"two pairs", 0x21, {1, 1, 2, 2}, {}, 3, 0x02C0, 0, 1, 1, 1, 2, 2},
        {"a pair against one: the bits of two pairs", 0x41, {1, 1, 2, 2}, {}, 2, 0x02C0, 0, 1, 1, 1, 2, 2},
        {"four sides", 0x81, {1, 2, 3, 4}, {}, 0, 0x0400, 0, 1, 1, 1, 2, 0},
        {"flag 0x0800 in a tournament: no 0x0800, arena mode 7", 0x0804, {1, 1, 1, 1}, {}, 0, 0x5000, 0, 1, 1, 1, 7, 0},
        {"a tournament after a league", 0x1001, {1, 1, 1, 1}, {}, 0, 0x0800, 0, 1, 1, 1, 2, 0},
        {"a tournament", 0x14, {1, 1, 1, 1}, {}, 0, 0x0920, 0, 1, 1, 1, 2, 0},
        {"a database series", 0x8005, {1, 1, 1, 1}, {}, 0, 0x1000, 0, 1, 1, 1, 2, 0},
        {"every switch on",
         0x01,
         {1, 1, 1, 1},
         {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         0,
         0,
         0xFB,
         1,
         2,
         1,
         2,
         0},
        {"switches at 2 are off",
         0x01,
         {1, 1, 1, 1},
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {7, 2}, {8, 2}, {9, 2}},
         0,
         0,
         0,
         1,
         1,
         1,
         2,
         0},
        {"setting 6 = 2: code 0 with 0x0004", 0x01, {1, 1, 1, 1}, {{6, 2}}, 0, 0, 0x0004, 1, 0, 1, 2, 0},
        {"setting 6 = 3: code 0", 0x01, {1, 1, 1, 1}, {{6, 3}}, 0, 0, 0, 1, 0, 1, 2, 0},
        {"time limit 3 is code 4", 0x01, {1, 1, 1, 1}, {{0, 3}}, 0, 0, 0, 4, 1, 1, 2, 0},
        {"time limit 4 is none", 0x01, {1, 1, 1, 1}, {{0, 4}}, 0, 0, 0, 0, 1, 1, 2, 0},
        {"setting 1 = 9 is entry 0", 0x01, {1, 1, 1, 1}, {{1, 9}}, 0, 0, 0, 1, 1, 8, 9, 0},
        {"setting 1 = 10 is entry 1", 0x01, {1, 1, 1, 1}, {{1, 10}}, 0, 0, 0, 1, 1, 1, 2, 0},
        {"arena 7 keeps the arena mode", 0x01, {1, 1, 1, 1}, {{1, 7}}, 0, 0, 0, 1, 1, 7, 0x33, 0},
        {"entry 8 is arena 0", 0x01, {1, 1, 1, 1}, {{1, 8}}, 0, 0, 0, 1, 1, 0, 1, 0},
        {"setting 1 = 20 is entry 2, not past the table", 0x01, {1, 1, 1, 1}, {{1, 20}}, 0, 0, 0, 1, 1, 2, 3, 0},
        {"arenas 3, 4, 5, 6", 0x01, {1, 1, 1, 1}, {{1, 3}}, 0, 0, 0, 1, 1, 3, 5, 0},
        {"arena 4", 0x01, {1, 1, 1, 1}, {{1, 4}}, 0, 0, 0, 1, 1, 4, 4, 0},
        {"arena 6", 0x01, {1, 1, 1, 1}, {{1, 6}}, 0, 0, 0, 1, 1, 6, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.write_u16(game::data::menu_mode_word, c.mode);
        set_pads(c.pads);
        for (uint32_t k = 0; k < 10; ++k) h.write_u8(game::data::match_settings + k, k == 1 ? 1 : 0);
        for (const auto& [k, v] : c.settings) h.write_u8(game::data::match_settings + k, v);
        h.write_u8(game::data::game_options, c.level_option);
        h.write_u8(game::data::arena_mode, 0x33);
        h.write_u16(game::data::rule_flags, 0xFFFF);
        h.write_u16(game::data::option_flags, 0xFFFF);
        call(match_build_rules);
        EXPECT_EQ(h.read_u16(game::data::rule_flags), c.rules);
        EXPECT_EQ(h.read_u16(game::data::option_flags), c.options);
        EXPECT_EQ(h.read_u8(game::data::time_limit_code), c.time);
        EXPECT_EQ(h.read_u8(game::data::countout_rule), c.code6);
        EXPECT_EQ(h.read_u8(game::data::arena), c.arena);
        EXPECT_EQ(h.read_u8(game::data::arena_mode), c.arena_mode);
        for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(h.read_s16(game::data::cpu_level + 2 * s), c.level) << s;
    }
    // Setting 1 = 0: one of entries 1..7 at random, each of them over the seeds, never 0 or 8.
    h.write_u16(game::data::menu_mode_word, 0x01);
    for (uint32_t k = 0; k < 10; ++k) h.write_u8(game::data::match_settings + k, 0);
    std::set<uint8_t> drawn;
    for (uint32_t seed = 0; seed < 400; ++seed) {
        h.write_u32(sdk::data::random_seed, seed * 2654435761u);
        call(match_build_rules);
        drawn.insert(h.read_u8(game::data::arena));
    }
    EXPECT_EQ(drawn, (std::set<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

// ---- controller numbering ----

TEST_F(MatchSlots, HumansAreNumberedInSlotOrder) {
    const struct {
        uint16_t mode;
        std::array<int32_t, 4> in, out;
        int32_t humans;
    } cases[] = {
        {0x11, {0, 1, -1, -1}, {0, 1, -1, -1}, 1}, // only slot 1 human: the first controller
        {0x11, {2, 1, 7, 7}, {1, 2, 7, 7}, 2},
        {0x02, {0, 3, 7, 7}, {0, 1, 7, 7}, 1}, // kind 2 without a category
        {0x21, {2, 9, 1, 9}, {1, 2, 3, 3}, 3}, // a pair of two players, a pair of one
        {0x21, {0, 9, 0, 9}, {0, 0, 0, 0}, 0},
        {0x21, {3, 9, 1, 9}, {0, 0, 1, 1}, 1}, // a count of 3 plays no pair
        {0x41, {1, 9, 1, 7}, {1, 1, 2, 7}, 2},
        {0x41, {2, 9, 0, 7}, {1, 2, 0, 7}, 2},
        {0x81, {0, 9, 9, 9}, {0, 0, 0, 0}, 0},
        {0x81, {3, 9, 9, 9}, {1, 2, 3, 0}, 3},
        {0x81, {7, 9, 9, 9}, {1, 2, 3, 4}, 4}, // more than four: four, nothing past the slots
        {0x81, {-2, 9, 9, 9}, {0, 0, 0, 0}, 0},
        {0x01, {5, 6, 7, 8}, {5, 6, 7, 8}, 0}, // no category: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.in[0]);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(slot_word(game::data::slot_param, 0), 0x1234); // the word after slot_pad stays
        set_pads(c.in);
        EXPECT_EQ(call(slots_number_humans), c.humans);
        EXPECT_EQ(pads(), c.out);
        EXPECT_EQ(h.read_u32(slot_word(game::data::slot_param, 0)), 0x1234u);
    }
}

TEST_F(MatchSlots, SlotRecordsFromEntrantsAndCharacters) {
    plant_entrants();
    prefill();
    call(slots_reset);
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t a :
             {game::data::slot_entrant, game::data::slot_character, game::data::slot_variant, game::data::slot_pad})
            EXPECT_EQ(slot(a, s), -1);
        EXPECT_EQ(slot(game::data::slot_param, s), 5);
        EXPECT_EQ(h.read_block(slot_attr_at(s), 8), (std::vector<uint8_t>{255, 50, 50, 50, 50, 50, 0, 0}));
    }
    h.write_u16(entrant_at(9) + entrant::character, 0xFFF0); // sign-extended
    call(slot_from_entrant, {2, 9, 1});
    EXPECT_EQ(slot(game::data::slot_character, 2), -16);
    EXPECT_EQ(slot(game::data::slot_variant, 2), 1);
    EXPECT_EQ(slot(game::data::slot_param, 2), 2);
    EXPECT_EQ(slot(game::data::slot_entrant, 2), 9);
    EXPECT_EQ(h.read_u8(slot_attr_at(2)), 0x80u + 72);
    // An entrant past the sixteen rows or a slot past the four is refused: nothing written.
    const std::vector<uint8_t> before = h.read_block(game::data::intro_frames, setup_golden::kBytes);
    call(slot_from_entrant, {1, 16, 1});
    call(slot_from_entrant, {4, 3, 1});
    call(slot_set_character, {-1, 3});
    EXPECT_EQ(h.read_block(game::data::intro_frames, setup_golden::kBytes), before);
    call(slot_set_character, {3, 0x123});
    EXPECT_EQ(slot(game::data::slot_character, 3), 0x123);
    EXPECT_EQ(slot(game::data::slot_variant, 3), 0);
    EXPECT_EQ(slot(game::data::slot_pad, 3), 0);
    EXPECT_EQ(slot(game::data::slot_param, 3), 5);
    EXPECT_EQ(slot(game::data::slot_entrant, 3), 0);
}

// ---- database series, the blocks handed back, the caption ----

TEST_F(MatchSlots, DatabaseSeriesMatchesAgainstTheFixedOpponents) {
    plant_entrants();
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    h.write_u8(kDbEntry + 2, 7);
    h.write_u8(kDbEntry + 3, 9);
    rig.fake(game::db_id_of_number, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x100 + gpr_u32(c, reg::a0)); });
    rig.fake(game::db_partner_id, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0) ^ 1); });
    constexpr int32_t X = 0x107, Y = 0x109, PX = 0x106, PY = 0x108;
    // No player entrant: the player's slot unused, the opponent X, every slot the computer's.
    h.write_u16(game::data::menu_mode_word, 0x8811);
    call(db_series_prepare_match, {-1});
    EXPECT_EQ(slot(game::data::slot_character, 0), -1);
    EXPECT_EQ(slot(game::data::slot_character, 1), X);
    EXPECT_EQ(h.read_u16(game::data::rule_flags) & 0xF, 0xF);
    // The player's entrant is X itself: the opponent is Y; controller 1 plays slot 0.
    h.write_u16(entrant_at(3) + entrant::character, uint16_t(X));
    call(db_series_prepare_match, {3});
    EXPECT_EQ(slot(game::data::slot_character, 1), Y);
    EXPECT_EQ(pads(), (std::array<int32_t, 4>{1, 0, -1, -1}));
    EXPECT_EQ(h.read_u16(game::data::rule_flags) & 0xF, 0xE);
    // Pairs: the player's pair from rows 2e and 2e + 1, the opponents by the pair's characters.
    h.write_u16(game::data::menu_mode_word, 0x8821);
    const int32_t other = 0x40;
    const struct {
        int32_t c0, c1, s2, s3;
    } pairs[] = {
        {X, PX, Y, PY},    {X, other, Y, PX},  {PX, X, Y, PY},        {PX, other, X, PY},
        {other, X, PX, Y}, {other, PX, X, PY}, {other, other, X, PX},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << p.c0 << " " << p.c1);
        h.write_u16(entrant_at(4) + entrant::character, uint16_t(p.c0));
        h.write_u16(entrant_at(5) + entrant::character, uint16_t(p.c1));
        call(db_series_prepare_match, {2});
        EXPECT_EQ(slot(game::data::slot_character, 2), p.s2);
        EXPECT_EQ(slot(game::data::slot_character, 3), p.s3);
        EXPECT_EQ(slot(game::data::slot_entrant, 1), 5);
    }
    // Without a series entry nothing is prepared.
    h.write_u32(game::data::menu_db_entry, 0);
    const std::vector<uint8_t> before = h.read_block(game::data::intro_frames, setup_golden::kBytes);
    call(db_series_prepare_match, {2});
    EXPECT_EQ(h.read_block(game::data::intro_frames, setup_golden::kBytes), before);
    h.write_u32(game::data::menu_db_entry, kDbEntry);
    // With pairs and no player entrant, slots 0 and 1 stay unused.
    call(db_series_prepare_match, {-1});
    EXPECT_EQ(slot(game::data::slot_character, 0), -1);
    EXPECT_EQ(slot(game::data::slot_character, 1), -1);
    EXPECT_EQ(slot(game::data::slot_character, 2), X);
    EXPECT_EQ(h.read_u16(game::data::rule_flags) & 0xF, 0xF);
}

TEST_F(MatchSlots, BlocksGoBackToTheEntrantRowsRoundedUp) {
    plant_entrants();
    const struct {
        uint8_t standing, kept;
    } rounding[] = {{0, 50}, {50, 50}, {51, 100}, {100, 100}, {101, 101}, {255, 255}};
    for (const auto& r : rounding) {
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t k = 0; k < 8; ++k) h.write_u8(slot_attr_at(s) + k, uint8_t(0x10 * s + k));
        h.write_u8(slot_attr_at(0), r.standing);
        const std::array<int32_t, 4> rows = {3, -1, 16, 0};
        for (uint32_t s = 0; s < 4; ++s) h.write_u32(slot_word(game::data::slot_entrant, s), uint32_t(rows[s]));
        const std::vector<uint8_t> row1 = h.read_block(entrant_at(1) + entrant::block, 8);
        const std::vector<uint8_t> past = h.read_block(entrant_at(15) + entrant::kBytes, 16);
        call(comp_export_slot_blocks);
        EXPECT_EQ(h.read_u8(entrant_at(3) + entrant::block), r.kept);
        EXPECT_EQ(h.read_block(entrant_at(3) + entrant::block + 1, 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(h.read_block(entrant_at(0) + entrant::block, 8),
                  (std::vector<uint8_t>{50, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
        EXPECT_EQ(h.read_block(entrant_at(1) + entrant::block, 8), row1);
        EXPECT_EQ(h.read_block(entrant_at(15) + entrant::kBytes, 16), past); // row 16 does not exist
    }
}

TEST_F(MatchSlots, TheSeriesCaptionByModeAndTheRoundsPlayed) {
    rig.fake(text_series_label_cached, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x80400000u | gpr_u32(c, reg::a0)); });
    h.write_u8(game::data::match_settings, 2);
    h.write_u32(game::data::fe_series_row, 6);
    // Eight entrants: matches 0..3 of round 1, 4 and 5 of round 2, 6 of round 3; 0, 4 and 6
    // played, and league rows 0, 4, 27 (row 28 lies past the league's).
    h.write_u16(game::data::comp_entrant_count, 8);
    for (uint32_t r : {0u, 4u, 6u, 27u, 28u}) h.write_u8(match_row_at(r) + match_row::state, 1);
    const struct {
        uint16_t mode;
        uint32_t caption;
    } cases[] = {
        {0x8804, 0x12345678}, {0x8005, 0x80400204}, {0x8004, 0x80400141}, {0x1004, 0x80400606}, {0x0012, 0x80400706},
        {0x0014, 0x80400441}, {0x0003, 0x80400902}, {0x0015, 0x80400504}, {0x0011, 0x80400802},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(data::caption_text, 0x12345678);
        call(series_caption_update);
        EXPECT_EQ(h.read_u32(data::caption_text), c.caption);
    }
    // The round code by the current match: round 3 the later counter, round 2 the first, round 1 0x80.
    const struct {
        int16_t n;
        int32_t row;
        int32_t code;
    } rounds[] = {{8, 6, 0x41}, {8, 5, 1}, {8, 1, 0x80}, {8, 7, 0}, {8, -1, 0}, {1, 0, 0}, {9, 0, 0}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(testing::Message() << r.n << " " << r.row);
        h.write_u16(game::data::comp_entrant_count, uint16_t(r.n));
        h.write_u32(game::data::fe_series_row, uint32_t(r.row));
        EXPECT_EQ(call(tournament_round_code), r.code);
    }
    EXPECT_EQ(call(league_played_count), 4);
}

// ---- screen 22 ----

TEST_F(MatchSlots, EntrantPanelsAndHumanWidgets) {
    // Kind 1 with a pair against one and nobody picked: three to pick, every panel hidden.
    call(comp_reset_entrants);
    h.write_u16(game::data::menu_mode_word, 0x41);
    h.write_u16(screen_at(22) + screen_rec::current, 9);
    call(menu_refresh_entry_elements, {1});
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 3);
    EXPECT_EQ(h.read_s16(screen_at(22) + screen_rec::current), 0);
    for (uint32_t j = 3; j <= 21; ++j) EXPECT_TRUE(hidden(j)) << j;
    EXPECT_EQ(slot(game::data::slot_pad, 0), -1); // the slots were reset

    // A tournament: panels from the mode row, one left of the centre, one on it, one absent.
    h.write_u16(game::data::menu_mode_word, 0x14);
    const uint32_t row = data::mode_tables; // the one-against-one row
    const int16_t xy[4][2] = {{-100, 50}, {0, 20}, {100, 40}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        h.write_u16(row + 6 * i, uint16_t(xy[i][0]));
        h.write_u16(row + 6 * i + 2, uint16_t(xy[i][1]));
    }
    for (uint32_t j = 0; j < kElements; ++j) h.write_u16(el(j) + element_rec::flags, 0x0001);
    h.write_u16(el(19) + element_rec::code, 0x1234);
    call(menu_refresh_entry_elements, {0});
    EXPECT_EQ(h.read_s16(screen_at(22) + screen_rec::current), 2);
    EXPECT_FALSE(hidden(3));
    EXPECT_FALSE(hidden(4));
    EXPECT_EQ(flags(5), kElHidden | 0x20);
    EXPECT_EQ(flags(6), kElHidden | 0x20);
    EXPECT_EQ(h.read_f32(el(3) + element_rec::x), -100.0f);
    EXPECT_EQ(h.read_f32(el(3) + element_rec::y), 19.0f);
    EXPECT_EQ(h.read_f32(el(3) + element_rec::scale), 1.0f); // its definition's 1024 / 1024
    EXPECT_EQ(h.read_f32(el(5) + element_rec::x), -58.0f);
    EXPECT_EQ(h.read_f32(el(9) + element_rec::x), -42.0f); // x = 0 moves left
    EXPECT_EQ(h.read_f32(el(13) + element_rec::x), 58.0f);
    EXPECT_EQ(h.read_f32(el(10) + element_rec::y), 34.0f);
    for (uint32_t j = 15; j <= 18; ++j) EXPECT_TRUE(hidden(j)) << j;
    EXPECT_EQ(h.read_u16(el(19) + element_rec::code), 0x0D00);
    EXPECT_EQ(h.read_u16(el(20) + element_rec::code), 0x0D00);
    for (uint32_t j : {19u, 20u, 21u}) EXPECT_EQ(flags(j) & 0x20, 0x20) << j;
    EXPECT_FALSE(hidden(2));
    EXPECT_EQ(h.read_s16(el(2) + element_rec::motion), -20);
    EXPECT_EQ(h.read_u8(el(2) + element_rec::shown), 1);
    EXPECT_EQ(h.read_s16(el(2) + element_rec::value), 0x40);
    // Four sides keep the widgets' codes; a pair against one gives 0x0D01 and 0x0D00.
    h.write_u16(game::data::menu_mode_word, 0x84);
    call(menu_refresh_entry_elements, {0});
    EXPECT_EQ(h.read_u16(el(19) + element_rec::code), 0x0D00);
    h.write_u16(el(20) + element_rec::code, 0x4321);
    call(menu_refresh_entry_elements, {0});
    EXPECT_EQ(h.read_u16(el(20) + element_rec::code), 0x4321);
    h.write_u16(game::data::menu_mode_word, 0x44);
    call(menu_refresh_entry_elements, {0});
    EXPECT_EQ(h.read_u16(el(19) + element_rec::code), 0x0D01);
    EXPECT_EQ(h.read_u16(el(20) + element_rec::code), 0x0D00);

    // The human counts: side 1 from slot 2 in the pair layouts.
    set_pads({2, 7, 1, 7});
    h.write_u16(el(19) + element_rec::flags, 0x0F20);
    call(menu_show_human_counts);
    EXPECT_EQ(h.read_u8(el(19) + element_rec::requested), 2);
    EXPECT_EQ(h.read_s16(el(19) + element_rec::value), 256);
    EXPECT_EQ(flags(19), 0x0220);
    EXPECT_EQ(h.read_u8(el(20) + element_rec::requested), 1);
    EXPECT_TRUE(hidden(2));
    h.write_u16(game::data::menu_mode_word, 0x14);
    call(menu_show_human_counts);
    EXPECT_EQ(h.read_u8(el(20) + element_rec::requested), 7);
}

TEST_F(MatchSlots, SideSelectorsLevelPanelsAndTheirScales) {
    h.write_u16(game::data::menu_mode_word, 0x14);
    const uint32_t row = data::mode_tables;
    const int16_t xy[4][2] = {{-100, 50}, {0, 20}, {100, 40}, {0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        h.write_u16(row + 6 * i, uint16_t(xy[i][0]));
        h.write_u16(row + 6 * i + 2, uint16_t(xy[i][1]));
    }
    call(menu_refresh_entry_elements, {1});
    h.write_u8(el(19) + element_rec::target, 1);
    h.write_u8(el(20) + element_rec::target, 1);
    EXPECT_EQ(call(slot_side_screen_init), 2);
    EXPECT_EQ(pads(), (std::array<int32_t, 4>{1, 2, -1, -1}));
    for (uint32_t j : {19u, 20u, 21u}) EXPECT_EQ(flags(j) & 0x21, 0) << j;
    EXPECT_TRUE(hidden(2));
    EXPECT_EQ(h.read_f32(el(5) + element_rec::x), -37.0f);
    EXPECT_EQ(h.read_f32(el(9) + element_rec::x), -63.0f);
    EXPECT_EQ(flags(5) & 0x21, 0);
    EXPECT_EQ(flags(6) & 0x20, 0x20);
    EXPECT_EQ(h.read_f32(el(3) + element_rec::scale), 1024.0f / 1024.0f);
    // The level panels: frames at four fifths, markers beside the level displays, the levels.
    for (uint32_t s = 0; s < 4; ++s) h.write_u32(slot_word(game::data::slot_param, s), 3 + s);
    call(slot_level_screen_init);
    EXPECT_EQ(h.read_f32(el(3) + element_rec::scale), float(1024 * 4 / 5) / 1024.0f);
    EXPECT_EQ(h.read_f32(el(7) + element_rec::scale), float(1056 * 4 / 5) / 1024.0f);
    EXPECT_EQ(h.read_f32(el(5) + element_rec::x), -51.0f);
    EXPECT_EQ(h.read_f32(el(5) + element_rec::y), 64.0f);
    EXPECT_EQ(h.read_f32(el(9) + element_rec::x), -49.0f);
    EXPECT_EQ(h.read_s16(el(6) + element_rec::param2), 3);
    EXPECT_EQ(h.read_s16(el(10) + element_rec::param2), 4);
    EXPECT_FALSE(hidden(5)); // controller 1's first slot
    EXPECT_FALSE(hidden(9)); // controller 2's
    EXPECT_EQ(h.read_s32(scratch_word(0)), 0);
    EXPECT_EQ(h.read_s32(scratch_word(0) + 4), 1);
    EXPECT_EQ(h.read_s32(scratch_word(0) + 8), -1);
    // The rescale: shown frames back at their definitions' scale, a hidden one left.
    h.write_f32(el(15) + element_rec::scale, 9.0f);
    call(slot_panels_rescale);
    EXPECT_EQ(h.read_f32(el(7) + element_rec::scale), 1056.0f / 1024.0f);
    EXPECT_EQ(h.read_f32(el(15) + element_rec::scale), 9.0f);
}

TEST_F(MatchSlots, TheSlotSearchWrapsAndControllerOneTakesTheComputersSlots) {
    const struct {
        std::array<int32_t, 4> pads;
        int32_t port, from, step, found;
    } cases[] = {
        {{3, 9, 9, 3}, 2, 0, -1, 3},                               // from slot 0 down: slot 3
        {{3, 9, 9, 3}, 2, 3, 1, 0},                                // from slot 3 up: slot 0
        {{3, 9, 9, 9}, 2, 0, 1, 0},                                // round to itself
        {{9, 9, 9, 9}, 2, 1, 1, 1},                                // none: the start
        {{9, 9, 9, 9}, 2, -1, 1, -1}, {{0, 1, 9, 9}, 0, -1, 1, 1}, // its own slot before a computer slot
        {{2, 0, 2, 0}, 0, -1, 1, 1},                               // it drives none: the first computer slot
        {{2, 2, 2, 2}, 0, -1, 1, -1}, {{1, 2, 2, 0}, 0, 0, 1, 3},  // after its own, the computer's
        {{1, 2, 0, 2}, 0, 4, -1, 2},                               // its last
        {{1, 2, 0, 2}, 5, 0, 1, 0},                                // no port 5: the start, refused
        {{1, 2, 0, 2}, 0, 0, 2, 0},                                // no step 2: the start, refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.from << " " << c.step);
        set_pads(c.pads);
        EXPECT_EQ(call(slot_find_pad, {c.port, c.from, c.step}), c.found);
    }
}

TEST_F(MatchSlots, AFourPortScriptEditsTheLevelsAndCommits) {
    plant_entrants();
    h.write_u16(game::data::menu_mode_word, 0x81);
    call(menu_refresh_entry_elements, {0});
    for (uint32_t i = 0; i < 4; ++i) h.write_u16(el(3 + 4 * i) + element_rec::flags, 0);
    // Controller 1 on slot 0 and the computer's slot 1, controller 2 on slots 2 and 3; slot 1
    // was filled with no entrant.
    set_pads({1, 0, 2, 2});
    const std::array<int32_t, 4> entrants = {4, -1, 6, 7}, levels = {5, 3, 8, 1};
    for (uint32_t s = 0; s < 4; ++s) {
        h.write_u32(slot_word(game::data::slot_entrant, s), uint32_t(entrants[s]));
        h.write_u32(slot_word(game::data::slot_param, s), uint32_t(levels[s]));
    }
    h.write_u16(game::data::menu_screen_id, 22);
    call(slot_level_screen_init);
    const auto cursors = [&] {
        return std::array<int32_t, 4>{h.read_s32(scratch_word(0)), h.read_s32(scratch_word(0) + 4),
                                      h.read_s32(scratch_word(0) + 8), h.read_s32(scratch_word(0) + 12)};
    };
    const auto level = [&](uint32_t s) { return h.read_s16(el(6 + 4 * s) + element_rec::param2); };
    EXPECT_EQ(cursors(), (std::array<int32_t, 4>{0, 2, -1, -1}));
    const struct {
        const char* what;
        uint16_t pressed0, repeat0, pressed1, repeat1;
        std::array<int32_t, 4> cursors;
        std::array<int16_t, 4> levels;
        int32_t result, sound;
    } steps[] = {
        {"right on both: 5 to 6, 8 stays", 0, kButtonRight, 0, kButtonRight, {0, 2, -1, -1}, {6, 3, 8, 1}, 22, 1031},
        {"A on both: on to the next slot", kButtonA, 0, kButtonA, 0, {1, 3, -1, -1}, {6, 3, 8, 1}, 22, 1026},
        {"left at 1 falls through to B: slot 2 reopened",
         0,
         0,
         kButtonB,
         kButtonLeft,
         {1, 2, -1, -1},
         {6, 3, 8, 1},
         22,
         1037},
        {"A on controller 1's last: it finishes, 2 goes on",
         kButtonA,
         0,
         kButtonA,
         0,
         {-1, 3, -1, -1},
         {6, 3, 8, 1},
         22,
         1026},
        {"B after finishing reopens the last slot", kButtonB, 0, 0, 0, {1, 3, -1, -1}, {6, 3, 8, 1}, 22, 1037},
        {"left on the computer's slot", 0, kButtonLeft, 0, 0, {1, 3, -1, -1}, {6, 2, 8, 1}, 22, 1031},
        {"both finish: the commit", kButtonA, 0, kButtonA, 0, {-1, -1, -1, -1}, {6, 2, 8, 1}, 22, 1026},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        release_all();
        press(0, s.pressed0, s.repeat0);
        press(1, s.pressed1, s.repeat1);
        press(2, kButtonA | kButtonB, kButtonRight); // controllers without a slot are ignored
        h.write_u32(data::menu_sound_request, uint32_t(-1));
        EXPECT_EQ(call(slot_level_screen_frame), s.result);
        EXPECT_EQ(cursors(), s.cursors);
        EXPECT_EQ((std::array<int16_t, 4>{level(0), level(1), level(2), level(3)}), s.levels);
        EXPECT_EQ(h.read_s32(data::menu_sound_request), s.sound);
        // The prompt only once every controller has finished.
        EXPECT_EQ(hidden(2), s.cursors[0] >= 0 || s.cursors[1] >= 0);
    }
    EXPECT_TRUE(hidden(1)); // hidden when controller 1 reopened its slot
    EXPECT_EQ(h.read_s16(screen_at(22) + screen_rec::current), 2);
    EXPECT_EQ(h.read_s16(el(2) + element_rec::value), 256);
    // The levels reach the slots and the entrant rows, except slot 1 without an entrant.
    EXPECT_EQ((std::array<int32_t, 4>{slot(game::data::slot_param, 0), slot(game::data::slot_param, 1),
                                      slot(game::data::slot_param, 2), slot(game::data::slot_param, 3)}),
              (std::array<int32_t, 4>{6, 3, 8, 1}));
    EXPECT_EQ(h.read_u8(entrant_at(4) + entrant::entry), 6);
    EXPECT_EQ(h.read_u8(entrant_at(6) + entrant::entry), 8);
    EXPECT_EQ(h.read_u8(entrant_at(7) + entrant::entry), 1);
    for (uint32_t s : {0u, 2u, 3u}) EXPECT_EQ(flags(6 + 4 * s) & 0x20, 0x20) << s;
    EXPECT_EQ(flags(10) & 0x20, 0);

    // B on a controller's first slot leaves the screen.
    call(slot_level_screen_init);
    release_all();
    press(0, kButtonB);
    EXPECT_EQ(call(slot_level_screen_frame), 512);
    EXPECT_EQ(h.read_s32(scratch_word(0)), 0);
    // A cursor word past slot 3 (the words are other screens' too) is taken as finished, so no
    // element past the panels is touched.
    release_all();
    h.write_u32(scratch_word(0) + 12, 9);
    press(3, kButtonA, kButtonRight);
    EXPECT_EQ(call(slot_level_screen_frame), 22);
    EXPECT_EQ(h.read_s32(scratch_word(0) + 12), -1);
}

} // namespace
