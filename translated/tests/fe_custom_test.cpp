// Custom entries on their screens: the list (30) with its copy, delete and open choices, the name
// entry (31) set up, typed into and finished, a match recorded into the working entry, and the
// roster edit screen (32).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../frontend/custom_entries.hpp"
#include "../frontend/menu_state.hpp"
#include "../frontend/requests.hpp"
#include "../frontend/screen_logic.hpp"
#include "../frontend/stats.hpp"
#include "../main/sdk/sdk.hpp"
#include "fe_fixture.hpp"

namespace {

using namespace frontend;
using namespace frontend::custom;

constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kPerScreen = 21;

class Custom : public ::testing::Test {
protected:
    Custom() {
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kElements + element_rec::kBytes * kPerScreen * s);
            h.write_u16(screen_at(s) + screen_rec::scroll, uint16_t(10 * s));
            for (uint32_t j = 0; j < kPerScreen; ++j) h.write_u32(el(s, j) + element_rec::def, kDefs + element_def::kBytes * j);
        }
        rig.fake(at::os_bzero, "", 2, [](uint8_t* r, RegisterContext* c) { sdk::os_bzero(r, c); });
        rig.fake(at::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy(r, c); });
        rig.fake(at::save_custom_entry_byte, "", 1, [this](uint8_t*, RegisterContext* c) {
            const uint32_t k = gpr_u32(c, reg::a0);
            set_result_u32(c, k < 15 ? kinds[k] : 0);
        });
        rig.fake(at::custom_entry_load_quiet, "load", 1, [this](uint8_t* r, RegisterContext* c) {
            rdram_write_u32(r, sl::request_arg, uint32_t(load_arg));
            set_result_u32(c, uint32_t(load_result));
        });
        rig.answer(at::menu_nav_move, "nav", 2, 6);
        rig.fake(at::menu_fill_stats_screen, "stats", 1);
        h.write_u16(sl::history_depth, 3);
    }
    uint32_t el(uint32_t s, uint32_t j) const { return kElements + element_rec::kBytes * (kPerScreen * s + j); }
    uint16_t flags(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::flags); }
    bool greyed(uint32_t s, uint32_t j) { return (flags(s, j) & kElDimmed) != 0; }
    bool hidden(uint32_t s, uint32_t j) { return (flags(s, j) & kElHidden) != 0; }
    uint16_t datum(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::param2); }
    uint16_t code(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::code); }
    int16_t cursor(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::current); }
    int32_t word(uint32_t a) { return h.read_s32(a); }
    int32_t run(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.write_u32(sl::sound_request, 0);
        h.call_at(vram, args);
        return h.v0_s32();
    }
    int32_t choose(int32_t a) { return run(frontend::at::custom_list_choose, {uint32_t(a)}); }
    int32_t sound() { return word(sl::sound_request); }
    int16_t depth() { return h.read_s16(sl::history_depth); }
    void mode(uint16_t m) { h.write_u16(save::kModeWord, m); }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    uint32_t kinds[15] = {3, 1, 2, 3, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0, 0};
    int32_t load_result = 0, load_arg = 0;
};

TEST_F(Custom, AKindFitsTheModesWithoutTheOtherCategories) {
    // kind 1 one against one, 2 pairs, 3 the rest; 0 and 7 have no kind.
    const struct {
        uint16_t mode;
        int32_t want[5]; // entries 4 (0), 1 (1), 2 (2), 3 (3), 6 (7)
    } table[] = {
        {0x11, {-1, 1, 0, 0, -1}}, {0x21, {-1, 0, 1, 0, -1}}, {0x41, {-1, 0, 0, 1, -1}},
        {0x81, {-1, 1, 1, 1, -1}}, {0x00, {-1, 1, 1, 1, -1}},
    };
    for (const auto& t : table) {
        mode(t.mode);
        const uint32_t entries[] = {4, 1, 2, 3, 6};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(run(frontend::at::custom_entry_fits_mode, {entries[i]}), t.want[i]) << t.mode << " " << i;
    }
}

TEST_F(Custom, CopyAndDeleteChooseThroughTheirStatesAndBStepsBack) {
    // The copy button: choose the source; an empty one is refused with 1038 and the state stays.
    EXPECT_EQ(choose(-1), 30);
    EXPECT_EQ(word(list_state), kCopyFrom);
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(cursor(30), 0);
    for (uint32_t b : {15u, 16u, 17u}) EXPECT_TRUE(greyed(30, b)) << b;
    EXPECT_EQ(choose(4), 30);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(word(list_state), kCopyFrom);
    EXPECT_EQ(choose(2), 30);
    EXPECT_EQ(sound(), 1026);
    EXPECT_EQ(word(list_state), kCopyTo);
    EXPECT_EQ(word(copy_source), 2);
    EXPECT_TRUE(greyed(30, 2));
    EXPECT_EQ(cursor(30), 6) << "moved right from the source";
    // B steps back to the source choice, the source choosable again; then choose it once more.
    EXPECT_EQ(run(frontend::at::custom_list_back), 30);
    EXPECT_EQ(sound(), 1037);
    EXPECT_EQ(word(list_state), kCopyFrom);
    EXPECT_FALSE(greyed(30, 2));
    choose(2);
    // The destination is not compared with the source: request 94 copies 2 to 2.
    EXPECT_EQ(choose(2), 30);
    EXPECT_EQ(word(sl::request_code), 94);
    EXPECT_EQ(word(sl::request_arg), 2);
    EXPECT_EQ(word(sl::request_target), 2);
    EXPECT_EQ(word(sl::request_aux), 1);
    EXPECT_EQ(word(sl::request_counter), 0);
    EXPECT_EQ(word(list_state), kBrowse);
    EXPECT_FALSE(greyed(30, 2));
    for (uint32_t b : {15u, 16u, 17u}) EXPECT_FALSE(greyed(30, b)) << b;

    // Delete: an empty slot is refused, an entry posts request 94 with aux 0.
    h.write_u32(sl::request_code, 0);
    EXPECT_EQ(choose(-2), 30);
    EXPECT_EQ(word(list_state), kDelete);
    choose(8);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(word(sl::request_code), 0);
    choose(3);
    EXPECT_EQ(word(sl::request_code), 94);
    EXPECT_EQ(word(sl::request_arg), 3);
    EXPECT_EQ(word(sl::request_aux), 0);
    EXPECT_EQ(word(list_state), kBrowse);
    // B in a choice ends it; in browsing it jumps to the leave button first, then leaves.
    choose(-2);
    EXPECT_EQ(run(frontend::at::custom_list_back), 30);
    EXPECT_EQ(word(list_state), kBrowse);
    h.write_u16(screen_at(30) + screen_rec::current, 4);
    EXPECT_EQ(run(frontend::at::custom_list_back), 30);
    EXPECT_EQ(sound(), 1040);
    EXPECT_EQ(cursor(30), 17);
    EXPECT_EQ(run(frontend::at::custom_list_back), 512);
    // An entry number past the list is refused.
    EXPECT_EQ(choose(15), 30);
    EXPECT_EQ(sound(), 1038);
}

TEST_F(Custom, EntriesOpenByTheModeAndFailedLoadsAreMarked) {
    // The list set up in edit mode.
    h.write_u16(el(30, 18) + element_rec::param2, 1);
    mode(0x11);
    h.write_u16(el(30, 17) + element_rec::code, 0x0702);
    h.write_u16(screen_at(30) + screen_rec::current, 17);
    run(frontend::at::custom_list_setup, {7});
    EXPECT_EQ(datum(30, 0), 1);
    EXPECT_EQ(datum(30, 1), 7);
    EXPECT_EQ(datum(30, 14), 7);
    EXPECT_EQ(code(30, 18), 0x790F);
    EXPECT_TRUE(greyed(30, 18)) << "entry 2 (pairs) does not fit singles";
    EXPECT_EQ(cursor(30), 17);

    // An empty slot opens a new entry: the working entry cleared, the name entry at step 1.
    h.fill(kWork, kWorkBytes, 0x5A);
    EXPECT_EQ(choose(5), 31);
    EXPECT_EQ(word(entry_target), 5);
    EXPECT_EQ(word(entry_step), 1);
    EXPECT_EQ(h.read_block(kWork, kWorkBytes), std::vector<uint8_t>(kWorkBytes, 0));
    EXPECT_EQ(code(31, 0), 0x7C00);
    EXPECT_EQ(code(31, 5), 559);
    EXPECT_EQ(code(31, 7), 0x7D01);
    EXPECT_TRUE(hidden(31, 10));
    EXPECT_EQ(cursor(31), 0);
    // A kind that does not fit is refused; one that fits is loaded and opened (step 11).
    EXPECT_EQ(choose(2), 30);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(choose(1), 31);
    EXPECT_EQ(rig.calls_of("load"), (std::vector<std::string>{"load(1)"}));
    EXPECT_EQ(word(entry_step), 11);
    EXPECT_EQ(word(list_state), kOpened);
    EXPECT_EQ(cursor(31), 10);
    for (uint32_t i = 0; i <= 6; ++i) EXPECT_TRUE(hidden(31, i)) << i;
    // A failed quiet load marks the entry unreadable only when it posted no status request.
    load_result = -1;
    EXPECT_EQ(choose(7), 30);
    EXPECT_EQ(datum(30, 7), 2);
    EXPECT_EQ(sound(), 1038);
    load_arg = 0x101;
    h.write_u16(el(30, 3) + element_rec::param2, 7);
    mode(0x81);
    EXPECT_EQ(choose(3), 30);
    EXPECT_EQ(datum(30, 3), 7);
    EXPECT_EQ(sound(), 0);

    // View mode: an entry shows its first statistics record on screen 26.
    h.write_u16(el(30, 18) + element_rec::param2, 0);
    load_result = 0;
    load_arg = 0;
    rig.calls().clear();
    EXPECT_EQ(choose(4), 30) << "empty";
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(choose(0), 26);
    EXPECT_EQ(rig.calls_of("stats"), (std::vector<std::string>{"stats(4)"}));
    EXPECT_EQ(cursor(26), 9);
    EXPECT_EQ(h.read_s16(screen_at(26) + screen_rec::scroll), 301);
}

TEST_F(Custom, TheRosterEditOpensTheNameEntryOnACopyOfOneName) {
    h.write_u16(kScreenId, 32);
    std::vector<uint8_t> first(33, 'F'), second(17, 'S');
    h.write_block(kWorkFirst, first);
    h.write_block(kWorkSecond, second);
    h.fill(kWorkStatsA, 912, 0x77);
    h.write_u16(el(31, 18) + element_rec::param2, 9);
    h.write_u32(list_lines, 5);
    EXPECT_EQ(run(frontend::at::roster_name_edit_open, {1061}), 31);
    EXPECT_EQ(h.read_block(kWorkName, 33), first);
    EXPECT_EQ(word(entry_step), 4);
    EXPECT_EQ(word(entry_target), 15);
    EXPECT_EQ(word(list_lines), 0);
    EXPECT_EQ(datum(31, 18), 0);
    EXPECT_EQ(code(31, 5), 558);
    EXPECT_EQ(code(31, 7), 0x7D06);
    EXPECT_TRUE(hidden(31, 9));
    EXPECT_EQ(h.read_s16(screen_at(31) + screen_rec::scroll), 321);
    EXPECT_EQ(h.read_block(kWorkStatsA, 912), std::vector<uint8_t>(912, 0));
    EXPECT_EQ(run(frontend::at::roster_name_edit_open, {1062}), 31);
    EXPECT_EQ(h.read_block(kWorkName, 17), second);
    EXPECT_EQ(word(entry_step), 5);
    EXPECT_EQ(code(31, 8), 0x7D05);
}

} // namespace
