// The database series: screen 7's list, the start of a series, the unlock bits of groups 7 and 8.
#include <gtest/gtest.h>

#include "../frontend/db_series.hpp"
#include "../frontend/menu_state.hpp"
#include "../frontend/slots.hpp"
#include "fe_fixture.hpp"

namespace {

using namespace frontend;

// Exercises the series routines by laying out menu state in emulated memory, calling each routine
// by its address and reading back what it wrote. The fixture gives every screen its own run of
// eight element records and puts fakes in place of the lookup and screen routines. The list and
// start tests first write a group's entries and header, because a series is found through them.
// The unlock test needs no table and works on the two unlock words alone.
constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kTables = 0x80400000;
constexpr uint32_t kPerScreen = 8;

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
        rig.fake(at::db_find, "", 1, [](uint8_t*, RegisterContext* c) {
            // Returning the id as its own handle lets the unlock test pass ids straight in;
            // 0xFFFFFFFF stands for a failed lookup, which id 0 gets.
            const uint32_t id = gpr_u32(c, reg::a0);
            set_result_u32(c, id == 0 ? 0xFFFFFFFFu : id);
        });
        // Each fake logs under r and its own hex address, which is how the start test later picks
        // out the preset call.
        for (const uint32_t a : {at::league_setup_screen, at::tournament_refresh_bracket, at::tournament_setup_screen,
                                 at::menu_load_settings_preset, at::menu_refresh_entry_elements})
            rig.fake(a, "r" + fe_test::hex(a), 1);
        // Double steps of screen 7's list: 100 between places, 50 for the first of an odd count.
        h.write_u64(0x800D9D08, std::bit_cast<uint64_t>(100.0));
        h.write_u64(0x800D9D00, std::bit_cast<uint64_t>(50.0));
    }
    // Group g's table of series entries: (id, counts, flags, code, layer) each.
    struct Entry {
        // Two nibbles: in the start cases the entrants are both nibbles plus one, so 0x21 gives 2
        // + 1 + 1 = 4 and 0x10 gives 2.
        uint8_t id, counts;
        uint16_t flags, code, layer;
    };
    uint32_t table(uint32_t g, std::initializer_list<Entry> es) {
        const uint32_t t = kTables + 0x400 * g, hd = kDbGroupHeaders + 16 * g;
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
    uint32_t el(uint32_t s, uint32_t e) { return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e; }
    bool hidden(uint32_t s, uint32_t e) { return (h.read_u16(el(s, e) + element_rec::flags) & kElHidden) != 0; }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(DbSeries, ListPlacesHidesUnusedAndMarksWonSeries) {
    table(3, {{0x30, 0x11, 4, 0x123, 7}, {0x31, 0x01, 5, 0x124, 8}});
    // The bits step by four a group, so place 1 of group 3 is bit 13.
    h.write_u32(ms::cleared, 1u << (4 * 3 + 1)); // series 0x31 won
    for (uint32_t k = 0; k < 3; ++k) h.write_u16(el(7, k) + element_rec::flags, 0);
    // A nonzero cursor beforehand makes the reset to 0 checked below visible.
    h.write_u16(screen_at(7) + screen_rec::current, 2);
    call(at::db_series_list_setup, {3});
    EXPECT_EQ(h.read_s16(ms::roster_group), 3);
    EXPECT_EQ(h.read_u32(ms::group_header), kDbGroupHeaders + 48);
    EXPECT_FALSE(hidden(7, 0));
    EXPECT_FALSE(hidden(7, 1));
    EXPECT_TRUE(hidden(7, 2));
    EXPECT_EQ(h.read_u16(el(7, 0) + element_rec::param2), 0x30);
    // A won series keeps its id in the low byte and gains 0x100, so 0x31 becomes 0x131 while the
    // unwon 0x30 is unchanged.
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::param2), 0x131);
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::code), 0x124);
    EXPECT_EQ(h.read_u16(el(7, 1) + element_rec::layer), 8);
    // -39 (n - 1), then the even step.
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 0) + element_rec::x), -39.0f);
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 1) + element_rec::x), 61.0f);
    EXPECT_EQ(h.read_u16(screen_at(7) + screen_rec::current), 0);

    // Three series: none hidden; an odd count takes the odd first step.
    table(4, {{0x40, 0, 4, 1, 0}, {0x41, 0, 4, 2, 0}, {0x42, 0, 4, 3, 0}});
    // Element 2 was hidden by the two-series setup above, so this call must also clear the hidden
    // flag. The places are -78, then -78 + 50 = -28, then -28 + 100 = 72.
    call(at::db_series_list_setup, {4});
    for (uint32_t k = 0; k < 3; ++k) EXPECT_FALSE(hidden(7, k)) << k;
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 1) + element_rec::x), -78.0f + 50.0f);
    EXPECT_FLOAT_EQ(h.read_f32(el(7, 2) + element_rec::x), -28.0f + 100.0f);

    // A group beyond the ten headers is refused.
    call(at::db_series_list_setup, {10});
    EXPECT_EQ(h.read_s16(ms::roster_group), 4);
}

TEST_F(DbSeries, StartSetsModeCountsSidesAndOpensTheScreen) {
    struct Case {
        uint8_t counts;
        uint16_t flags;
        int32_t next, entrants, rows, side;
        int16_t group;
    };
    const Case cases[] = {
        {0x21, 0x0004, 16, 4, 4, 255, 2},        // tournament, 2 + 1 opponents
        {0x21, 0x0024, 16, 4, 8, 255, 2},        // pairs: 8 rows
        {0x03, 0x0005, 15, 4, 4, -1, 2},         // league
        {0x10, 0x2004, 16, 2, 2, 255, 9},        // extra group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.counts) << " " << c.flags);
        // The tested series sits at place 1 behind a filler, so its record is expected 16 bytes
        // into the table.
        const uint32_t t = table(2, {{0x20, 0, 4, 0, 0}, {0x21, c.counts, c.flags, 0, 0}});
        h.write_u16(kScreenId, 7);
        rig.calls().clear();
        EXPECT_EQ(call(at::comp_start_db_series, {0x121}), c.next); // higher bits ignored
        EXPECT_EQ(h.read_u32(ms::db_entry), t + 16);
        EXPECT_EQ(h.read_u16(ms::mode), c.flags | 0x8000);
        EXPECT_EQ(h.read_s16(ms::count), c.entrants);
        EXPECT_EQ(h.read_s16(ms::rows_in_use), c.rows);
        EXPECT_EQ(h.read_s32(ms::side_one), c.side);
        EXPECT_EQ(h.read_s32(ms::side_two), c.side);
        // Flag 0x2000 moves the roster to group 9 although the id names group 2, and the header
        // must follow it; the preset below still comes from the id.
        EXPECT_EQ(h.read_s16(ms::roster_group), c.group);
        EXPECT_EQ(h.read_u32(ms::group_header), kDbGroupHeaders + 16u * uint32_t(c.group));
        const auto preset = rig.calls_of("r" + fe_test::hex(at::menu_load_settings_preset));
        ASSERT_EQ(preset.size(), 1u);
        EXPECT_NE(preset[0].find("(4)"), std::string::npos) << preset[0]; // group nibble 2 + 2
    }
    // A position at or beyond the group's series count is refused: the screen stays.
    table(2, {{0x20, 0, 4, 0, 0}});
    // Clearing the mode word first shows that a refused start writes nothing there; the 7 returned
    // is the screen id left by the cases above.
    h.write_u16(ms::mode, 0);
    EXPECT_EQ(call(at::comp_start_db_series, {0x21}), 7);
    EXPECT_EQ(h.read_u16(ms::mode), 0);
}

TEST_F(DbSeries, UnlockBitsOfGroupsSevenAndEight) {
    // Bit n of unlock_a stands for id 0x700 + n, and unlock_b does the same for 0x800 + n, so
    // 0x0004 unlocks 0x702.
    h.write_u16(ms::unlock_a, 0x0004);
    h.write_u16(ms::unlock_b, 0);
    EXPECT_EQ(call(at::roster_is_unlocked, {0x702}), -1);
    EXPECT_EQ(call(at::roster_is_unlocked, {0x703}), 0);
    EXPECT_EQ(call(at::roster_is_unlocked, {0x802}), 0);
    EXPECT_EQ(call(at::roster_is_unlocked, {0x305}), -1); // other groups
    EXPECT_EQ(call(at::roster_is_unlocked, {0}), -1);     // not found
    call(at::roster_unlock, {0x80F});
    call(at::roster_unlock, {0x305});
    EXPECT_EQ(h.read_u16(ms::unlock_b), 0x8000);
    EXPECT_EQ(h.read_u16(ms::unlock_a), 0x0004);
    EXPECT_EQ(call(at::roster_is_unlocked, {0x80F}), -1);
    // Indexes 16..31 stay locked and cannot be unlocked.
    for (const uint32_t id : {0x710u, 0x71Fu, 0x810u, 0x81Fu}) {
        // Bit 15 of unlock_b is already set here, so an index wrapped modulo 16 would wrongly
        // report 0x81F as unlocked.
        call(at::roster_unlock, {id});
        EXPECT_EQ(call(at::roster_is_unlocked, {id}), 0) << std::hex << id;
    }
    EXPECT_EQ(h.read_u16(ms::unlock_a), 0x0004);
    EXPECT_EQ(h.read_u16(ms::unlock_b), 0x8000);
}

} // namespace
