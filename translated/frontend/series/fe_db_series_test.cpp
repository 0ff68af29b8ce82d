// The database series: screen 7's list, the start of a series, the unlock bits of groups 7 and 8.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../db_series.hpp"
#include "../menu_state.hpp"
#include "../save.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kTables = 0x80400000;
constexpr uint32_t kPerScreen = 24;

class DbSeries : public ::testing::Test {
protected:
    DbSeries() {
        uint32_t next = kElements;
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, next);
            next += element_rec::kBytes * kPerScreen;
        }
        // Handles are the ids themselves; id 0 is not found.
        rig.fake(game::db_find, "", 1, [](uint8_t*, RegisterContext* c) {
            const uint32_t id = gpr_u32(c, reg::a0);
            set_result_u32(c, id == 0 ? 0xFFFFFFFFu : id);
        });
        for (const uint32_t a : {league_setup_screen, tournament_refresh_bracket, tournament_setup_screen,
                                 menu_load_settings_preset, menu_refresh_entry_elements})
            rig.fake(a, "r" + fe_test::hex(a), 1);
        // Double steps of screen 7's list: 100 between places, 50 for the first of an odd count.
        h.write_u64(data::db_step, std::bit_cast<uint64_t>(100.0));
        h.write_u64(data::db_step_odd_first, std::bit_cast<uint64_t>(50.0));
    }
    // Group g's table of series entries: (id, counts, flags, code, layer) each.
    struct Entry {
        uint8_t id, counts;
        uint16_t flags, code, layer;
    };
    uint32_t table(uint32_t g, std::initializer_list<Entry> es) {
        const uint32_t t = kTables + 0x400 * g, hd = game::data::db_groups + 16 * g;
        uint32_t k = 0;
        for (const Entry& e : es) {
            const uint32_t r = t + db_series_rec::kBytes * k++;
            h.write_u8(r + db_series_rec::id, e.id);
            h.write_u8(r + db_series_rec::counts, e.counts);
            h.write_u16(r + db_series_rec::flags, e.flags);
            h.write_u16(r + db_series_rec::element_code, e.code);
            h.write_u16(r + db_series_rec::layer, e.layer);
        }
        h.write_u32(hd + db_group::series, t);
        h.write_u32(hd + db_group::series_count, k);
        return t;
    }
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    uint32_t el(uint32_t s, uint32_t e) {
        return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e;
    }
    bool hidden(uint32_t s, uint32_t e) { return (h.read_u16(el(s, e) + element_rec::flags) & kElHidden) != 0; }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(DbSeries, ListPlacesHidesUnusedAndMarksWonSeries) {
    table(3, {{0x30, 0x11, 4, 0x123, 7}, {0x31, 0x01, 5, 0x124, 8}});
    h.write_u32(game::data::db_won_mask, 1u << (4 * 3 + 1)); // series 0x31 won
    for (uint32_t k = 0; k < 3; ++k) h.write_u16(el(7, k) + element_rec::flags, 0);
    h.write_u16(screen_at(7) + screen_rec::current, 2);
    call(db_series_list_setup, {3});
    EXPECT_EQ(h.read_s16(game::data::roster_group), 3);
    EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 48);
    EXPECT_FALSE(hidden(7, 0));
    EXPECT_FALSE(hidden(7, 1));
    EXPECT_TRUE(hidden(7, 2));
    EXPECT_EQ(h.read_u16(el(7, 0) + element_rec::param2), 0x30);
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::param2), 0x131);
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::code), 0x124);
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::layer), 8);
    // -39 (n - 1), then the even step.
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 0) + element_rec::x), -39.0f);
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 1) + element_rec::x), 61.0f);
    EXPECT_EQ(h.read_u16(screen_at(7) + screen_rec::current), 0);

    // Three series: none hidden; an odd count takes the odd first step.
    table(4, {{0x40, 0, 4, 1, 0}, {0x41, 0, 4, 2, 0}, {0x42, 0, 4, 3, 0}});
    call(db_series_list_setup, {4});
    for (uint32_t k = 0; k < 3; ++k) EXPECT_FALSE(hidden(7, k)) << k;
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 1) + element_rec::x), -78.0f + 50.0f);
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 2) + element_rec::x), -28.0f + 100.0f);

    // A group beyond the ten headers is refused.
    call(db_series_list_setup, {10});
    EXPECT_EQ(h.read_s16(game::data::roster_group), 4);
}

TEST_F(DbSeries, StartSetsModeCountsSidesAndOpensTheScreen) {
    struct Case {
        uint8_t counts;
        uint16_t flags;
        int32_t next, entrants, rows, side;
        int16_t group;
    };
    const Case cases[] = {
        {0x21, 0x0004, 16, 4, 4, 255, 2}, // tournament, 2 + 1 opponents
        {0x21, 0x0024, 16, 4, 8, 255, 2}, // pairs: 8 rows
        {0x03, 0x0005, 15, 4, 4, -1, 2},  // league
        {0x10, 0x2004, 16, 2, 2, 255, 9}, // extra group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.counts) << " " << c.flags);
        const uint32_t t = table(2, {{0x20, 0, 4, 0, 0}, {0x21, c.counts, c.flags, 0, 0}});
        h.write_u16(game::data::menu_screen_id, 7);
        rig.calls().clear();
        EXPECT_EQ(call(comp_start_db_series, {0x121}), c.next); // higher bits ignored
        EXPECT_EQ(h.read_u32(game::data::menu_db_entry), t + 16);
        EXPECT_EQ(h.read_u16(game::data::menu_mode_word), c.flags | 0x8000);
        EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), c.entrants);
        EXPECT_EQ(h.read_s16(game::data::comp_pick_total), c.rows);
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides), c.side);
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), c.side);
        EXPECT_EQ(h.read_s16(game::data::roster_group), c.group);
        EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 16u * uint32_t(c.group));
        const auto preset = rig.calls_of("r" + fe_test::hex(menu_load_settings_preset));
        ASSERT_EQ(preset.size(), 1u);
        EXPECT_NE(preset[0].find("(4)"), std::string::npos) << preset[0]; // group nibble 2 + 2
    }
    // A position at or beyond the group's series count is refused: the screen stays.
    table(2, {{0x20, 0, 4, 0, 0}});
    h.write_u16(game::data::menu_mode_word, 0);
    EXPECT_EQ(call(comp_start_db_series, {0x21}), 7);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0);
}

TEST_F(DbSeries, UnlockBitsOfGroupsSevenAndEight) {
    h.write_u16(game::data::unlock_mask_7, 0x0004);
    h.write_u16(game::data::unlock_mask_8, 0);
    EXPECT_EQ(call(roster_is_unlocked, {0x702}), -1);
    EXPECT_EQ(call(roster_is_unlocked, {0x703}), 0);
    EXPECT_EQ(call(roster_is_unlocked, {0x802}), 0);
    EXPECT_EQ(call(roster_is_unlocked, {0x305}), -1); // other groups
    EXPECT_EQ(call(roster_is_unlocked, {0}), -1);     // not found
    call(roster_unlock, {0x80F});
    call(roster_unlock, {0x305});
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_8), 0x8000);
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_7), 0x0004);
    EXPECT_EQ(call(roster_is_unlocked, {0x80F}), -1);
    // Indexes 16..31 stay locked and cannot be unlocked.
    for (const uint32_t id : {0x710u, 0x71Fu, 0x810u, 0x81Fu}) {
        call(roster_unlock, {id});
        EXPECT_EQ(call(roster_is_unlocked, {id}), 0) << std::hex << id;
    }
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_7), 0x0004);
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_8), 0x8000);
}

// ---- the opponents' draw ----
// A database of our own: the id of group g's record k is (g << 8) | k, found as itself; record
// number n is id 0x100 + n - 1, ids of low byte 0 have none; partners differ in the lowest bit; ids 0x305 and 0x110 are listed.
class DbDraw : public DbSeries {
protected:
    DbDraw() {
        const auto arg = [](RegisterContext* c, int r) { return gpr_u32(c, r); };
        // Entrant swaps copy their rows with the SDK's copy.
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        rig.fake(game::db_id_at, "", 2,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, (arg(c, reg::a0) << 8) | arg(c, reg::a1)); });
        rig.fake(game::db_find_extra, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a0)); });
        rig.fake(game::db_id_of_number, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x100 + arg(c, reg::a0) - 1); });
        rig.fake(game::db_number_of, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a0) & 0xFF ? 1 : 0); });
        rig.fake(game::db_flags_low_of, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0); });
        rig.fake(game::db_list_position, "", 1, [arg](uint8_t*, RegisterContext* c) {
            const uint32_t id = arg(c, reg::a0);
            set_result_u32(c, id == 0x305 ? 1 : id == 0x110 ? 2 : 0);
        });
        rig.fake(game::db_resolve, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a0) + 0x1000); });
        rig.fake(game::db_partner_id, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a0) ^ 1); });
        rig.fake(sdk::gu_random, "", 0, [this](uint8_t*, RegisterContext* c) {
            seed = seed * 1103515245u + 12345u;
            set_result_u32(c, seed >> 1);
        });
        h.write_u32(game::data::db_groups + 16 * 3 + db_group::count, 6);
        h.write_u32(game::data::db_groups + 16 * 1 + db_group::count, 99);
    }
    // Series 0x30 with the given counts, fixed opponents numbers 3 and 5 (ids 0x102, 0x104).
    void start(uint8_t counts, uint16_t flags = 4) {
        const uint32_t t = table(3, {{0x30, counts, flags, 0, 0}});
        h.write_u8(t + db_series_rec::fixed_a, 3);
        h.write_u8(t + db_series_rec::fixed_b, 5);
        call(comp_start_db_series, {0x30});
    }
    void player(uint32_t row, int16_t character) {
        h.write_u16(entrant_at(row) + entrant::handle, 0x7777);
        h.write_u16(entrant_at(row) + entrant::character, uint16_t(character));
        h.write_u8(entrant_at(row) + entrant::variant, 2);
        h.write_u8(entrant_at(row) + entrant::player, 1);
        h.write_u8(entrant_at(row) + entrant::entry, 3);
    }
    int16_t ch(uint32_t r) { return h.read_s16(entrant_at(r) + entrant::character); }
    uint32_t seed = 1;
};

TEST_F(DbDraw, ManySeedsNeverTakeAFixedListedOrPresentIdAndKeepEntrantZero) {
    for (uint32_t s = 0; s < 1000; ++s) {
        seed = s;
        start(0x21);
        player(0, 0x301);
        for (uint32_t r = 1; r < 16; ++r) player(r, 0x203); // a leftover row is cleared first
        call(db_series_draw_entrants);
        ASSERT_EQ(h.read_s16(game::data::comp_entrant_count), 4) << s;
        ASSERT_EQ(ch(0), 0x301) << s;
        ASSERT_EQ(h.read_u8(entrant_at(0) + entrant::player), 1) << s;
        int from_group = 0;
        for (uint32_t r = 1; r < 4; ++r) {
            const int16_t c = ch(r);
            ASSERT_TRUE(c != 0x102 && c != 0x104 && c != 0x305 && c != 0x110 && c != 0x301 && c != 0x203)
                << "seed " << s << " row " << r << " " << std::hex << c;
            for (uint32_t q = 1; q < r; ++q) ASSERT_NE(ch(q), c) << s;
            ASSERT_EQ(h.read_u16(entrant_at(r) + entrant::handle), uint16_t(c + 0x1000));
            ASSERT_EQ(h.read_u8(entrant_at(r) + entrant::variant), 0);
            ASSERT_EQ(h.read_u8(entrant_at(r) + entrant::entry), 5);
            ASSERT_EQ(h.read_u8(entrant_at(r) + entrant::player), 0);
            from_group += (c >> 8) == 3;
        }
        ASSERT_EQ(from_group, 2) << s;
        for (uint32_t r = 4; r < 16; ++r) ASSERT_EQ(ch(r), -1) << s;
    }
}

TEST_F(DbDraw, SmallAndShortDrawsStoreTheRealCount) {
    struct Case {
        uint8_t counts;
        int16_t drawn; // entrants there afterwards
    };
    // Group 3 offers three candidates (0x302..0x304) besides the player's 0x301, the listed 0x305
    // and 0x300 without a record number; the numbers offer 96 more.
    const Case cases[] = {
        {0x00, 1}, {0x01, 2}, {0x10, 2}, {0x90, 4}, {0xFF, 8}}; // at most the 8 entrants the tables hold
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.counts));
        start(c.counts);
        player(0, 0x301);
        call(db_series_draw_entrants);
        EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), c.drawn);
        EXPECT_EQ(h.read_s16(game::data::comp_pick_total), c.drawn);
        EXPECT_EQ(ch(0), 0x301);
        for (uint32_t r = 1; r < 16; ++r) EXPECT_EQ(ch(r) != -1, int32_t(r) < c.drawn) << r;
    }
}

TEST_F(DbDraw, PairsDrawEvenRecordsWithPartnersAndReplaceAPairSharingThePlayers) {
    // Candidates beside the player's pair 0x300/0x301.
    start(0x10, 0x24);
    player(0, 0x300);
    player(1, 0x301);
    struct Case {
        uint32_t id;
        int32_t ok;
    } cases[] = {
        {0x303, 0},  // odd index
        {0x302, -1}, // a free even pair
        {0x304, -1}, // the list is tested on the id alone, not on its partner 0x305
        {0x300, 0},  // the player's own pair: P == e1
    };
    for (const Case& c : cases) EXPECT_EQ(call(db_candidate_ok, {c.id}), c.ok) << std::hex << c.id;
    // A group of odd count: its last record has no partner.
    h.write_u32(game::data::db_groups + 16 * 3 + db_group::count, 5);
    EXPECT_EQ(call(db_candidate_ok, {0x304}), 0);
    h.write_u32(game::data::db_groups + 16 * 3 + db_group::count, 6);
    // A pair already in rows 2..15 is not drawn again.
    player(4, 0x303);
    EXPECT_EQ(call(db_candidate_ok, {0x302}), 0);
    player(4, -1);

    // A team sharing a member with the player's pair is replaced by the partners of the two.
    player(0, 0x310);
    player(1, 0x312);
    call(db_series_add_team, {1, 0x313});
    EXPECT_EQ(ch(2), 0x311);
    EXPECT_EQ(ch(3), 0x313);
    call(db_series_add_team, {2, 0x302});
    EXPECT_EQ(ch(4), 0x302);
    EXPECT_EQ(ch(5), 0x303);

    // The whole draw keeps team 0 in rows 0 and 1.
    for (uint32_t s = 0; s < 50; ++s) {
        seed = s;
        start(0x20, 0x24);
        player(0, 0x300);
        player(1, 0x301);
        call(db_series_draw_entrants);
        ASSERT_EQ(ch(0), 0x300);
        ASSERT_EQ(ch(1), 0x301);
        ASSERT_EQ(h.read_s16(game::data::comp_entrant_count), 3);
        ASSERT_EQ(h.read_s16(game::data::comp_pick_total), 6);
        for (uint32_t t = 1; t < 3; ++t) {
            ASSERT_EQ(ch(2 * t) & 1, 0) << s;
            ASSERT_EQ(ch(2 * t + 1), ch(2 * t) ^ 1) << s;
        }
    }
}

// ---- the character grid and the unlocks ----
// Group 7 of 20 records (ids 0x700 + i); unlock_mask_7 says which are available. Variants: ids
// 0x7k0..: the first free variant is i & 3, ids in `used` have none left (-1). db_slot_map links
// 0x705 to 0x715 (an index beyond the mask: always locked) and 0x706 to 0x604.
class Grid : public DbSeries {
protected:
    Grid() {
        const auto arg = [](RegisterContext* c, int r) { return gpr_u32(c, r); };
        rig.fake(game::db_id_at, "", 2,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, (arg(c, reg::a0) << 8) | arg(c, reg::a1)); });
        rig.fake(comp_first_free_variant, "", 1, [this, arg](uint8_t*, RegisterContext* c) {
            const uint32_t id = arg(c, reg::a0);
            set_result_u32(c, used.count(id) ? uint32_t(-1) : id & 3);
        });
        rig.fake(game::db_slot_map, "", 1, [arg](uint8_t*, RegisterContext* c) {
            const uint32_t id = arg(c, reg::a0);
            set_result_u32(c, id == 0x705 ? 0x715 : id == 0x706 ? 0x604 : id);
        });
        rig.fake(game::db_flag8_of, "", 1,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a0) == 0x702 ? 8 : 0); });
        rig.fake(menu_nav_move, "nav_move", 2, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 2); });
        rig.fake(menu_nav_step, "nav_step", 3, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 3); });
        rig.fake(anim_jump_scroll, "jump", 1);
        rig.fake(elem_scale_value, "", 2,
                 [arg](uint8_t*, RegisterContext* c) { set_result_u32(c, arg(c, reg::a1) * 64); });
        h.write_u16(game::data::roster_group, 7);
        h.write_u32(game::data::roster_group_header, game::data::db_groups + 16 * 7);
        h.write_u32(game::data::db_groups + 16 * 7 + db_group::count, 20);
        for (uint32_t k = 0; k < 21; ++k) {
            h.write_u32(el(23, k) + element_rec::def, kDefs + 0x20 * k);
            h.write_u16(kDefs + 0x20 * k + 2, uint16_t(10 * k));
        }
        h.write_u16(game::data::menu_mode_word, 0x11);
    }
    uint16_t code(uint32_t e) { return h.read_u16(el(23, e) + element_rec::code); }
    uint16_t datum(uint32_t e) { return h.read_u16(el(23, e) + element_rec::param2); }
    bool greyed(uint32_t e) { return (h.read_u16(el(23, e) + element_rec::flags) & kElDimmed) != 0; }
    std::set<uint32_t> used;
};

TEST_F(Grid, LockedCharactersAreNeverListedAndTakenOnesAreGreyed) {
    h.write_u16(game::data::unlock_mask_7, 0x006E); // records 1, 2, 3, 5, 6
    used = {0x703, 0x705, 0x706};
    h.write_u16(entrant_at(9) + entrant::character, 0x703);
    h.write_u8(entrant_at(9) + entrant::variant, 2);
    h.write_u16(entrant_at(4) + entrant::character, 0x703);
    h.write_u8(entrant_at(4) + entrant::variant, 1);
    h.write_u16(game::data::roster_cursor_pos, 2); // the cursor on the third entry
    call(menu_setup_roster_grid, {23, 1});
    const uint16_t expect_datum[] = {0x701, 0x702, 0x703, 0x705, 0x604};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(hidden(23, 2 + k));
        EXPECT_EQ(datum(2 + k), expect_datum[k]);
    }
    EXPECT_EQ(code(2), 0x5011);
    EXPECT_EQ(code(3), 0x5022);
    EXPECT_EQ(code(4), 0x5032); // taken: the variant of the highest row holding it
    EXPECT_TRUE(greyed(4));
    EXPECT_EQ(code(5), 0x5050); // its counterpart 0x715 is locked: greyed, no row holds it
    EXPECT_TRUE(greyed(5));
    EXPECT_EQ(code(6), 0x5060); // the unlocked counterpart 0x604 has variant 0 free
    EXPECT_FALSE(greyed(6));
    for (uint32_t e = 7; e <= 17; ++e) EXPECT_TRUE(hidden(23, e)) << e;
    // Five placed: offset 7 x 6.
    EXPECT_FLOAT_EQ(h.read_f32(el(23, 2) + element_rec::y), 20.0f + 42.0f);
    EXPECT_EQ(code(0), 0x5307);
    // The cursor on a greyed entry steps on; the preview shows its datum.
    EXPECT_EQ(rig.calls_of("nav_step").size(), 1u);
    EXPECT_EQ(h.read_s16(screen_at(23) + screen_rec::current), 3);
    EXPECT_EQ(h.read_s16(game::data::roster_cursor_variant), 2);
    EXPECT_EQ(h.read_u16(el(23, 18) + element_rec::param2), 0x702);
    EXPECT_TRUE(h.read_u16(el(23, 18) + element_rec::flags) & kElFadeOut);
    EXPECT_EQ(h.read_s32(data::menu_header_offset), -144);
}

TEST_F(Grid, AnAllLockedGroupPlacesNothingAndABigGroupStopsAtSixteen) {
    h.write_u16(game::data::unlock_mask_7, 0);
    for (const int16_t p : {0, 3}) {
        h.write_u16(game::data::roster_cursor_pos, uint16_t(p));
        rig.calls().clear();
        call(menu_setup_roster_grid, {23, 1});
        for (uint32_t e = 2; e <= 17; ++e) EXPECT_TRUE(hidden(23, e)) << e;
        const auto moves = rig.calls_of("nav_move");
        ASSERT_EQ(moves.size(), 1u);
        const std::string rec = fe_test::hex(screen_at(23));
        EXPECT_EQ(moves[0], "nav_move(" + rec + (p == 0 ? ",100)" : ",200)"));
    }
    // A group of 20 listable characters: elements 2..17 only; the preview and the ends untouched.
    h.write_u32(game::data::roster_group_header, game::data::db_groups + 16 * 3);
    h.write_u16(game::data::roster_group, 3);
    h.write_u32(game::data::db_groups + 16 * 3 + db_group::count, 20);
    h.write_u16(el(23, 19) + element_rec::code, 0x1234);
    call(menu_setup_roster_grid, {23, 0});
    EXPECT_EQ(datum(17), 0x30F);
    EXPECT_EQ(h.read_u16(el(23, 19) + element_rec::code), 0x1234);
    EXPECT_FLOAT_EQ(h.read_f32(el(23, 2) + element_rec::y), 20.0f);
}

TEST_F(Grid, UnlocksAfterAMatchAndTheTwoExtras) {
    // The two extras found as records 10 and 11 of group 7.
    rig.fake(game::db_find, "", 1, [](uint8_t*, RegisterContext* c) {
        const uint32_t id = gpr_u32(c, reg::a0);
        set_result_u32(c, id == 0x60E ? 0x70A : id == 0x60D ? 0x70B : id);
    });
    struct Case {
        uint16_t mode;
        uint32_t won;
        std::vector<uint32_t> listed;
        uint16_t mask_a, mask_b;
    } cases[] = {
        // four sides: slots 0 and 1 by their linked characters, slots 2 and 3 themselves
        {0x81, 0x3313701, {0x715, 0x803, 0x60E, 0x60D}, 0x0C01, 0x0008},
        {0x81, 0x3313700, {0x715, 0x803}, 0x0001, 0x0008},
        // singles: slot 0 linked, slot 1 itself
        {0x11, 0, {0x715, 0x702}, 0x0005, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.won);
        h.write_u16(game::data::unlock_mask_7, 0x0001);
        h.write_u16(game::data::unlock_mask_8, 0);
        h.write_u32(game::data::slot_character + 0, 0x705); // linked to 0x715, an index beyond the mask
        h.write_u32(game::data::slot_character + 4, 0x702);
        h.write_u32(game::data::slot_character + 8, 0x700); // already unlocked: not listed
        h.write_u32(game::data::slot_character + 12, 0x803);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(game::data::db_won_mask, c.won);
        for (uint32_t k = 0; k < 6; ++k) h.write_u32(data::menu_scratch_words + 4 * k, 0xDEAD);
        EXPECT_EQ(call(menu_collect_unlocks), int32_t(c.listed.size()));
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(h.read_u32(data::menu_scratch_words + 4 * k), k < c.listed.size() ? c.listed[k] : 0u) << k;
        EXPECT_EQ(h.read_u16(game::data::unlock_mask_7), c.mask_a);
        EXPECT_EQ(h.read_u16(game::data::unlock_mask_8), c.mask_b);
    }
}

TEST_F(Grid, ModePictureTable) {
    struct Case {
        uint16_t mode;
        int32_t value;
        uint16_t code;
        uint8_t byte;
    } cases[] = {
        {0x8004, 3, 0x5800, 3}, {0x0002, 7, 0x5820, 2}, {0x0003, 2, 0x5804, 0}, {0x0014, 1, 0x5803, 0},
        {0x0025, 3, 0x580C, 1}, {0x0020, 1, 0x581A, 1}, {0x0020, 3, 0x5820, 1}, {0x0040, 2, 0x5820, 0},
        {0x0040, 1, 0x581A, 1}, {0x0010, 0, 0x5802, 0}, {0x0010, 4, 0x5803, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.value);
        h.write_u16(game::data::menu_mode_word, c.mode);
        call(menu_set_mode_picture, {9, uint32_t(c.value)});
        EXPECT_FALSE(hidden(9, 1));
        EXPECT_EQ(h.read_u16(el(9, 1) + element_rec::code), c.code);
        EXPECT_EQ(h.read_u8(el(9, 1) + element_rec::target), c.byte);
        EXPECT_EQ(h.read_u16(el(9, 1) + element_rec::value), 64 * c.byte);
    }
    h.write_u16(game::data::menu_mode_word, 0x0018);
    call(menu_set_mode_picture, {9, 1});
    EXPECT_TRUE(hidden(9, 1));
}

} // namespace
