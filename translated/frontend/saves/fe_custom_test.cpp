// Custom entries on their screens: the list (30) with its copy, delete and open choices, the name
// entry (31) set up, typed into and finished, a match recorded into the working entry, and the
// roster edit screen (32).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../custom_entries.hpp"
#include "../menu_state.hpp"
#include "../requests.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "../series_steps.hpp"
#include "../stats.hpp"

namespace {

using namespace frontend;
using namespace frontend::custom;

// Drives the custom entry screens through simulated memory and checks what each call leaves there:
// elements, cursors, scratch words, requests and the working entry. The Custom fixture lays out
// the screens and replaces the save, navigation and statistics routines with fakes; Keyboard,
// Recording and RosterEdit derive from it and add the fakes their own screens need. Within a test
// the steps build on each other, because scratch words, element data and the working entry carry
// over from one call to the next. Moving or removing a step therefore changes what the later ones
// start from.
constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kPerScreen = 21;

// Shared ground for the tests. The fakes read kinds, load_result and load_arg through the captured
// fixture at call time, so a test can change an answer between two calls without installing the
// fake again.
class Custom : public ::testing::Test {
protected:
    Custom() {
        // The screens share one set of element definitions, but each has its own block of 21
        // element records, so a flag written on screen 30 cannot show up on 31.
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kElements + element_rec::kBytes * kPerScreen * s);
            // A scroll value of its own per screen shows which screen a later value was taken
            // from: 301 can come from screen 30, 311 from 31 and 321 from 32, each plus 1.
            h.write_u16(screen_at(s) + screen_rec::scroll, uint16_t(10 * s));
            for (uint32_t j = 0; j < kPerScreen; ++j)
                h.write_u32(el(s, j) + element_rec::def, kDefs + element_def::kBytes * j);
        }
        // Clearing and copying are passed on to the routines' own code, because the tests compare
        // the memory they leave behind.
        rig.fake(sdk::os_bzero, "", 2, [](uint8_t* r, RegisterContext* c) { sdk::os_bzero.func(r, c); });
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        rig.fake(save_custom_entry_byte, "", 1, [this](uint8_t*, RegisterContext* c) {
            const uint32_t k = gpr_u32(c, reg::a0);
            // Numbers past the table answer 0, the same as an empty slot, so a stray entry number
            // does not read outside kinds.
            set_result_u32(c, k < 15 ? kinds[k] : 0);
        });
        rig.fake(custom_entry_load_quiet, "load", 1, [this](uint8_t* r, RegisterContext* c) {
            // Written on success as well as on failure, so request_arg after a load is exactly
            // what the test chose and nothing left over from an earlier request.
            rdram_write_u32(r, data::request_arg, uint32_t(load_arg));
            set_result_u32(c, uint32_t(load_result));
        });
        // The answer is fixed at 6 whatever the cursor was. A cursor of 6 in a test therefore
        // proves that the result of the move was stored, not that the move was worked out.
        rig.answer(menu_nav_move, "nav", 2, 6);
        rig.fake(menu_fill_stats_screen, "stats", 1);
        // Starting at 3 leaves room to count pops: the copy button brings the depth to 2 and a
        // refused entry after it to 1.
        h.write_u16(data::menu_history_depth, 3);
    }
    // Elements lie in one flat array, screen after screen: element 18 of screen 30 is record 21 *
    // 30 + 18 = 648.
    uint32_t el(uint32_t s, uint32_t j) const { return kElements + element_rec::kBytes * (kPerScreen * s + j); }
    uint16_t flags(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::flags); }
    bool greyed(uint32_t s, uint32_t j) { return (flags(s, j) & kElDimmed) != 0; }
    bool hidden(uint32_t s, uint32_t j) { return (flags(s, j) & kElHidden) != 0; }
    uint16_t datum(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::param2); }
    uint16_t code(uint32_t s, uint32_t j) { return h.read_u16(el(s, j) + element_rec::code); }
    int16_t cursor(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::current); }
    int32_t word(uint32_t a) { return h.read_s32(a); }
    // The sound request is zeroed before the call, so sound() afterwards belongs to this call
    // alone and 0 means that it asked for none. Values set up by the test in that word would be
    // lost.
    int32_t run(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.write_u32(data::menu_sound_request, 0);
        h.call_at(vram, args);
        return h.v0_s32();
    }
    int32_t choose(int32_t a) { return run(frontend::custom_list_choose, {uint32_t(a)}); }
    int32_t sound() { return word(data::menu_sound_request); }
    int16_t depth() { return h.read_s16(data::menu_history_depth); }
    void mode(uint16_t m) { h.write_u16(game::data::menu_mode_word, m); }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    // Indexed by entry: 4, 5 and 8 onwards are empty, 6 holds a value that is no kind, and 1 and 7
    // share kind 1. The tests pick their entry numbers by this table.
    uint32_t kinds[15] = {3, 1, 2, 3, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0, 0};
    int32_t load_result = 0, load_arg = 0;
};

// The low digit of the mode plays no part, since the barred masks cover just 0x10, 0x20 and 0x40.
// In mode 0x41, kind 3 is barred by 0x30 and fits, while kind 1 is barred by 0x60 and meets 0x40.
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
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(run(frontend::custom_entry_fits_mode, {entries[i]}), t.want[i]) << t.mode << " " << i;
    }
}

// Walks the state word through a whole copy and a whole delete, then the back presses. Each stage
// relies on the state left by the one before, so the refused presses also prove that a refusal
// does not end the choice.
TEST_F(Custom, CopyAndDeleteChooseThroughTheirStatesAndBStepsBack) {
    // The copy button: choose the source; an empty one is refused with 1038 and the state stays.
    EXPECT_EQ(choose(-1), 30);
    EXPECT_EQ(word(data::menu_scratch_words), kCopyFrom);
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(cursor(30), 0);
    for (uint32_t b : {15u, 16u, 17u}) EXPECT_TRUE(greyed(30, b)) << b;
    // Entry 4 is empty. The depth drops from 2 to 1, and the state stays kCopyFrom, which lets the
    // next press choose entry 2 without the copy button being pressed again.
    EXPECT_EQ(choose(4), 30);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(word(data::menu_scratch_words), kCopyFrom);
    EXPECT_EQ(choose(2), 30);
    EXPECT_EQ(sound(), 1026);
    EXPECT_EQ(word(data::menu_scratch_words), kCopyTo);
    EXPECT_EQ(word((data::menu_scratch_words + 0x4)), 2);
    EXPECT_TRUE(greyed(30, 2));
    EXPECT_EQ(cursor(30), 6) << "moved right from the source";
    // B steps back to the source choice, the source choosable again; then choose it once more.
    EXPECT_EQ(run(frontend::custom_list_back), 30);
    EXPECT_EQ(sound(), 1037);
    EXPECT_EQ(word(data::menu_scratch_words), kCopyFrom);
    EXPECT_FALSE(greyed(30, 2));
    choose(2);
    // The destination is not compared with the source: request 94 copies 2 to 2.
    EXPECT_EQ(choose(2), 30);
    EXPECT_EQ(word(data::request_code), 94);
    EXPECT_EQ(word(data::request_arg), 2);
    EXPECT_EQ(word(data::request_target), 2);
    EXPECT_EQ(word(data::request_aux), 1);
    EXPECT_EQ(word(data::request_counter), 0);
    EXPECT_EQ(word(data::menu_scratch_words), kBrowse);
    // The source is undimmed by the kCopyTo branch itself and the buttons by
    // custom_list_end_choice, so the two checks cover two separate pieces of code.
    EXPECT_FALSE(greyed(30, 2));
    for (uint32_t b : {15u, 16u, 17u}) EXPECT_FALSE(greyed(30, b)) << b;

    // Delete: an empty slot is refused, an entry posts request 94 with aux 0.
    h.write_u32(data::request_code, 0);
    EXPECT_EQ(choose(-2), 30);
    EXPECT_EQ(word(data::menu_scratch_words), kDelete);
    choose(8);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(word(data::request_code), 0);
    choose(3);
    EXPECT_EQ(word(data::request_code), 94);
    EXPECT_EQ(word(data::request_arg), 3);
    EXPECT_EQ(word(data::request_aux), 0);
    EXPECT_EQ(word(data::menu_scratch_words), kBrowse);
    // B in a choice ends it; in browsing it jumps to the leave button first, then leaves.
    choose(-2);
    EXPECT_EQ(run(frontend::custom_list_back), 30);
    EXPECT_EQ(word(data::menu_scratch_words), kBrowse);
    // The cursor is put on an entry, since from the leave button the first back press would
    // already return 512. The first press moves it to 17 and the second leaves.
    h.write_u16(screen_at(30) + screen_rec::current, 4);
    EXPECT_EQ(run(frontend::custom_list_back), 30);
    EXPECT_EQ(sound(), 1040);
    EXPECT_EQ(cursor(30), 17);
    EXPECT_EQ(run(frontend::custom_list_back), 512);
    // An entry number past the list is refused.
    EXPECT_EQ(choose(15), 30);
    EXPECT_EQ(sound(), 1038);
}

// Takes one list through edit mode and then view mode. The order matters, because the failed loads
// and the final viewing run on the element data, mode and scratch words left by the earlier
// openings.
TEST_F(Custom, EntriesOpenByTheModeAndFailedLoadsAreMarked) {
    // The list set up in edit mode.
    h.write_u16(el(30, 18) + element_rec::param2, 1);
    mode(0x11);
    // Setup reads the low byte, 2, from the element under the cursor, here 17. Entry 2 has kind 2,
    // barred by 0x10 | 0x40, and mode 0x11 has 0x10 set, so element 18 must come out dimmed.
    h.write_u16(el(30, 17) + element_rec::code, 0x0702);
    h.write_u16(screen_at(30) + screen_rec::current, 17);
    run(frontend::custom_list_setup, {7});
    EXPECT_EQ(datum(30, 0), 1);
    EXPECT_EQ(datum(30, 1), 7);
    EXPECT_EQ(datum(30, 14), 7);
    EXPECT_EQ(code(30, 18), 0x790F);
    EXPECT_TRUE(greyed(30, 18)) << "entry 2 (pairs) does not fit singles";
    EXPECT_EQ(cursor(30), 17);

    // An empty slot opens a new entry: the working entry cleared, the name entry at step 1.
    h.fill(game::data::custom_work_entry, custom_work::kBytes, 0x5A);
    EXPECT_EQ(choose(5), 31);
    // The slot number is kept here for the store that follows a recorded match.
    EXPECT_EQ(word(data::menu_side_choice), 5);
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 1);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry, custom_work::kBytes),
              std::vector<uint8_t>(custom_work::kBytes, 0));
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
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 11);
    EXPECT_EQ(word(data::menu_scratch_words), kOpened);
    EXPECT_EQ(cursor(31), 10);
    for (uint32_t i = 0; i <= 6; ++i) EXPECT_TRUE(hidden(31, i)) << i;
    // A failed quiet load marks the entry unreadable only when it posted no status request.
    load_result = -1;
    EXPECT_EQ(choose(7), 30);
    EXPECT_EQ(datum(30, 7), 2);
    EXPECT_EQ(sound(), 1038);
    // A nonzero argument stands for a load that posted its own status. Entry 3 must then keep its
    // datum 7, and the sound stays 0.
    load_arg = 0x101;
    h.write_u16(el(30, 3) + element_rec::param2, 7);
    // Entry 3 has kind 3, which mode 0x11 would refuse before the load. Mode 0x81 bars no kind, so
    // the press reaches the failing load.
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
    // Screen 30 starts with scroll 10 * 30 = 300, and the statistics screen takes that plus 1.
    EXPECT_EQ(h.read_s16(screen_at(26) + screen_rec::scroll), 301);
}

// Opens the first name and then the second from the same working entry. The second part works
// because the first changes the copy at the start of the entry and leaves the second name's field
// as it was.
TEST_F(Custom, TheRosterEditOpensTheNameEntryOnACopyOfOneName) {
    h.write_u16(game::data::menu_screen_id, 32);
    // The fields are filled to their last byte, with no closing zero, so the comparisons prove
    // that exactly 33 and 17 bytes reach the copy.
    std::vector<uint8_t> first(33, 'F'), second(17, 'S');
    h.write_block(game::data::custom_work_entry + custom_work::first_name, first);
    h.write_block(game::data::custom_work_entry + custom_work::second_name, second);
    // Nonzero statistics in both records, 912 bytes together, show that setting up a single name
    // clears them too.
    h.fill(game::data::custom_work_entry + custom_work::stats_a, 912, 0x77);
    // Stale values, 9 here and 5 in the word after menu_side_choice, prove that the opening resets
    // both to 0.
    h.write_u16(el(31, 18) + element_rec::param2, 9);
    h.write_u32((data::menu_side_choice + 0x4), 5);
    EXPECT_EQ(run(frontend::roster_name_edit_open, {1061}), 31);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry, 33), first);
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 4);
    EXPECT_EQ(word(data::menu_side_choice), 15);
    EXPECT_EQ(word((data::menu_side_choice + 0x4)), 0);
    EXPECT_EQ(datum(31, 18), 0);
    EXPECT_EQ(code(31, 5), 558);
    EXPECT_EQ(code(31, 7), 0x7D06);
    EXPECT_TRUE(hidden(31, 9));
    EXPECT_EQ(h.read_s16(screen_at(31) + screen_rec::scroll), 321);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::stats_a, 912), std::vector<uint8_t>(912, 0));
    EXPECT_EQ(run(frontend::roster_name_edit_open, {1062}), 31);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry, 17), second);
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 5);
    EXPECT_EQ(code(31, 8), 0x7D05);
}

// ---- the name entry keyboard ----

constexpr uint32_t kPageText = 0x80600000;

class Keyboard : public Custom {
protected:
    Keyboard() {
        // Page text byte i is i + page's low byte: every place's character tells where it came from.
        rig.fake(text_code_string, "", 2, [](uint8_t* r, RegisterContext* c) {
            for (uint32_t i = 0; i < 240; ++i)
                rdram_write_u8(r, kPageText + i, uint8_t(i + (gpr_u32(c, reg::a0) & 0xFF)));
            set_result_u32(c, kPageText);
        });
        rig.fake(game::text_image_release_later, "drop", 2);
        rig.answer(text_code_record_index, "first", 1, 3);
        rig.answer(text_code_table_first, "lines", 1, 10);
        rig.answer(text_count_listed_codes, "", 1, 38);
        rig.answer(frontend::custom_entry_record_match, "record", 1, 26);
        h.write_block(data::name_blank, std::vector<uint8_t>{0x81, 0x40});
    }
    // Both input words are written on each press, so nothing stays held from the press before. The
    // first argument serves the buttons, the second the repeating cursor moves.
    int32_t press(uint16_t pressed, uint16_t repeat = 0) {
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        return run(frontend::name_entry_screen_frame);
    }
    // Sets the column and then the row in scratch words 0 and 1. Under an opened entry word 0 has
    // another meaning, so use this after one of the other setups.
    void place(int32_t c, int32_t r) {
        h.write_u32(data::menu_scratch_words, uint32_t(c));
        h.write_u32((data::menu_scratch_words + 0x4), uint32_t(r));
    }
    uint16_t page() { return code(31, 0); }
    std::vector<uint8_t> text(uint32_t at, uint32_t n) { return h.read_block(at, n); }
};

// Follows one text through typing, deleting and inserting. The byte position in scratch word 3
// moves by 2, as a character takes two bytes, and the text always has to end in a zero at its new
// end.
TEST_F(Keyboard, TypingDeletingAndInsertingInsideTheFieldsLimit) {
    run(frontend::name_entry_setup, {0});
    ASSERT_EQ(word((data::menu_scratch_words + 0x8)), 1);
    // (3, 1) of a character page is byte 35 + 6; ten characters fill the 20 bytes of the first name.
    place(3, 1);
    // Nine characters bring the position from 0 to 18. The tenth fills bytes 18 and 19, and the
    // position stays at 18 because 20 is the end of the field.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(press(kButtonA), 31);
    EXPECT_EQ(sound(), 1026);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 18);
    // At the last place the next character overwrites the last one.
    place(12, 1); // 35 + 24 + 4
    press(kButtonA);
    std::vector<uint8_t> want;
    for (int i = 0; i < 9; ++i) want.insert(want.end(), {41, 42});
    // Nine characters of 41, 42 take 18 bytes, the overwritten last one is 63, 64, and the zero at
    // byte 20 closes the text: 21 bytes in all.
    want.insert(want.end(), {63, 64, 0});
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 21), want);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 18);
    EXPECT_EQ(rig.calls_of("drop").back(),
              "drop(" + fe_test::hex(game::data::custom_work_entry + custom_work::first_name) + ",8)");
    // Delete on a character removes it; at the end it removes the one before.
    press(kButtonCLeft);
    EXPECT_EQ(sound(), 1037);
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 18), 0);
    press(kButtonCLeft);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 16);
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 16), 0);
    // R stops at the end of the text; L walks back to 2; a blank goes in there.
    press(kButtonR);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 16);
    // Seven steps of two bytes lead from 16 to 2. The R and L that follow show that moving inside
    // the text works both ways.
    for (int i = 0; i < 7; ++i) press(kButtonL);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 2);
    press(kButtonR);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 4);
    press(kButtonL);
    // The blank goes in at bytes 2 and 3 and the position stays at 2. The text grows from 16 to 18
    // bytes, so its last character now starts at 16 and the closing zero lies at 18.
    press(kButtonCRight);
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 6),
              (std::vector<uint8_t>{41, 42, 0x81, 0x40, 41, 42}));
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 16), 41)
        << "moved back by one character";
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 18), 0);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 2);
    // A delete in the middle moves the rest forward, its end with it.
    press(kButtonCLeft);
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 4), (std::vector<uint8_t>{41, 42, 41, 42}));
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 14), 41);
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + custom_work::first_name + 16), 0);

    // Delete on an empty text does nothing.
    run(frontend::name_entry_setup, {0});
    press(kButtonCLeft);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 0);
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 23), std::vector<uint8_t>(23, 0));
    // The name buffer of a single first name takes 32 bytes.
    run(frontend::name_entry_setup, {2});
    place(0, 0);
    // Sixteen characters fill the 32 bytes and the seventeenth overwrites the last, so the
    // position stops at 30 and byte 32 keeps the closing zero.
    for (int i = 0; i < 17; ++i) press(kButtonA);
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 30);
    EXPECT_EQ(h.read_u8(game::data::custom_work_entry + 32), 0);
}

TEST_F(Keyboard, PagesTurnAndListPagesAreReachedFromTheGrid) {
    run(frontend::name_entry_setup, {0});
    const struct {
        // The pages form a ring of character pages from 0x7C00 to 0x7C02 and list pages from
        // 0x7C80. The two directions do not mirror each other: down goes from 0x7CA9 to 0x7C00,
        // while up from 0x7C00 enters at 0x7CAB.
        uint16_t from, button, to;
    } turns[] = {
        {0x7C00, kButtonCDown, 0x7C01}, {0x7C02, kButtonCDown, 0x7C80}, {0x7CA9, kButtonCDown, 0x7C00},
        {0x7C00, kButtonCUp, 0x7CAB},   {0x7C80, kButtonCUp, 0x7C02},   {0x7CAB, kButtonCUp, 0x7CAA},
    };
    for (const auto& t : turns) {
        h.write_u16(el(31, 0) + element_rec::code, t.from);
        place(2, 2);
        press(t.button);
        EXPECT_EQ(page(), t.to) << std::hex << t.from;
        EXPECT_EQ(sound(), 1033);
    }
    // A new list page takes its key's first line and its line count.
    h.write_u16(el(31, 0) + element_rec::code, 0x7C02);
    press(kButtonCDown);
    EXPECT_EQ(rig.calls_of("first").back(), "first(0)");
    EXPECT_EQ(word((data::menu_side_choice + 0x4)), 10);
    EXPECT_EQ(datum(31, 0), 3);
    // Start on the grid: k = 36 and 38 lead nowhere, k = 37 to list 36, k = 45 to list 43.
    const struct {
        int32_t c, r;
        // The list number is added to 0x7C80: list 36 gives 0x7CA4 and list 43 gives 0x7CAB. A
        // place that leads to no list has to keep the page at 0x7C00.
        uint16_t to;
    } starts[] = {{6, 1, 0x7C00}, {8, 1, 0x7C00}, {7, 1, 0x7CA4}, {5, 3, 0x7CAB}, {10, 3, 0x7C00}, {4, 5, 0x7C80 + 29}};
    for (const auto& t : starts) {
        h.write_u16(el(31, 0) + element_rec::code, 0x7C00);
        place(t.c, t.r);
        press(kButtonStart);
        EXPECT_EQ(page(), t.to) << t.c << "," << t.r;
    }
    // Start on a list page: the cursor to the key of the line (the 38th listed: k 39 at (9, 1)).
    h.write_u16(el(31, 0) + element_rec::code, 0x7C85);
    h.write_u16(el(31, 0) + element_rec::param2, 2);
    place(1, 1);
    press(kButtonStart);
    EXPECT_EQ(page(), 0x7C00);
    EXPECT_EQ(word(data::menu_scratch_words), 9);
    EXPECT_EQ(word((data::menu_scratch_words + 0x4)), 1);
    // The cursor wraps; the list scrolls at its top and bottom rows.
    place(0, 0);
    press(0, kButtonLeft);
    EXPECT_EQ(word(data::menu_scratch_words), 15);
    press(0, kButtonRight);
    EXPECT_EQ(word(data::menu_scratch_words), 0);
    h.write_u16(el(31, 0) + element_rec::code, 0x7C85);
    h.write_u16(el(31, 0) + element_rec::param2, 0);
    h.write_u32((data::menu_side_choice + 0x4), 10);
    place(3, 0);
    press(0, kButtonUp);
    EXPECT_EQ(datum(31, 0), 4) << "from the top to the last window";
    EXPECT_EQ(word((data::menu_scratch_words + 0x4)), 5);
    press(0, kButtonDown);
    EXPECT_EQ(datum(31, 0), 0) << "past the bottom back to the top";
    EXPECT_EQ(word((data::menu_scratch_words + 0x4)), 0);
    EXPECT_EQ(sound(), 1039);
}

// Row 4 of column 15 steps back through the names and row 5 finishes the current one. The steps
// are 1 for the first name, 2 for the second and 0 for the entry's own; the back presses leave the
// cursor on row 5 for the part that follows.
TEST_F(Keyboard, TheMenuColumnStepsTheNamesAndFinishesThem) {
    run(frontend::name_entry_setup, {0});
    place(15, 4);
    const int32_t steps[] = {0, 2, 1};
    for (int32_t want : steps) {
        EXPECT_EQ(press(kButtonA), 31);
        EXPECT_EQ(word((data::menu_scratch_words + 0x8)), want);
    }
    EXPECT_EQ(cursor(31), 5);
    // B in the menu column jumps to its last row, and leaves from there.
    press(kButtonB);
    EXPECT_EQ(word((data::menu_scratch_words + 0x4)), 5);
    EXPECT_EQ(sound(), 1040);
    EXPECT_EQ(press(kButtonB), 512);

    // Finish: a first name of blanks only is empty and is cleared.
    h.write_block(game::data::custom_work_entry + custom_work::first_name,
                  std::vector<uint8_t>{0x81, 0x40, 0x81, 0x40, 0});
    h.write_u32((data::menu_scratch_words + 0x8), 1);
    h.write_u32((data::menu_scratch_words + 0xC), 4);
    EXPECT_EQ(press(kButtonA), 31);
    EXPECT_EQ(sound(), 1038) << "already the first name";
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(word((data::menu_scratch_words + 0xC)), 0);
    // The blank after the letters is cut off, and since letters remain the finish goes on to the
    // second name. It also puts the column back to 0, which is why the later finishes call place
    // again.
    h.write_block(game::data::custom_work_entry + custom_work::first_name,
                  std::vector<uint8_t>{'A', 'B', 0x81, 0x40, 0});
    press(kButtonA);
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 2);
    EXPECT_EQ(sound(), 1026);
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::first_name, 3), (std::vector<uint8_t>{'A', 'B', 0}));
    EXPECT_EQ(word(data::menu_scratch_words), 0);
    h.write_block(game::data::custom_work_entry + custom_work::second_name, std::vector<uint8_t>{'C', 'D', 0});
    place(15, 5);
    press(kButtonA);
    EXPECT_EQ(word((data::menu_scratch_words + 0x8)), 0) << "the entry's own name last";
    h.write_block(game::data::custom_work_entry, std::vector<uint8_t>{'E', 'F', 0});
    place(15, 5);
    // With the three names filled, finishing the last one records the match, and the 26 comes from
    // the faked recording, not from a real one.
    EXPECT_EQ(press(kButtonA), 26);
    EXPECT_EQ(rig.calls_of("record"), (std::vector<std::string>{"record(0)"}));

    // A single name: blanks are refused; a name goes back into its field.
    run(frontend::name_entry_setup, {3});
    h.write_block(game::data::custom_work_entry, std::vector<uint8_t>{0x81, 0x40, 0});
    place(15, 5);
    EXPECT_EQ(press(kButtonA), 31);
    EXPECT_EQ(sound(), 1038);
    EXPECT_EQ(word(data::menu_scratch_words), 0);
    h.write_block(game::data::custom_work_entry, std::vector<uint8_t>{'G', 'H', 0});
    place(15, 5);
    EXPECT_EQ(press(kButtonA), 512);
    EXPECT_EQ(text(game::data::custom_work_entry + custom_work::second_name, 3), (std::vector<uint8_t>{'G', 'H', 0}));
    EXPECT_EQ(word(data::name_copied_back), 1);
    place(15, 4);
    EXPECT_EQ(press(kButtonA), 512) << "the previous-text item leaves a single name";

    // An opened entry: A records the match for the side chosen, B leaves.
    run(frontend::name_entry_setup, {1});
    // The word must be set after the setup, which would overwrite it with kOpened. The byte
    // written next to element 10 is what turns up as the side in record(1).
    h.write_u32(data::menu_scratch_words, 16);
    h.write_u8(el(31, 10) + 0x0E, 1);
    EXPECT_EQ(press(kButtonA), 26);
    EXPECT_EQ(rig.calls_of("record").back(), "record(1)");
    EXPECT_EQ(press(kButtonB), 512);
}

// ---- a match recorded into the working entry ----

class Recording : public Custom {
protected:
    Recording() {
        rig.fake(menu_side_outcome, "outcome", 1,
                 [this](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(outcome)); });
        rig.fake(frontend::save_store_custom_entry, "store", 1,
                 [this](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(store_result)); });
        rig.fake(menu_history_push, "push", 2);
        // Slot k's rows all count k + 1 (first) and 10 (k + 1) (second).
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t r = 0; r < kStatsRows; ++r) {
                // Different values per slot let a sum name its parts: 3 can be slots 0 and 1 or
                // slot 2 alone, and 7 is slots 2 and 3.
                h.write_u32(slot_stats_at(k) + 8 * r, k + 1);
                h.write_u32(slot_stats_at(k) + 8 * r + 4, 10 * (k + 1));
            }
        h.fill(game::data::custom_work_entry, custom_work::kBytes, 0);
        // The entry goes to slot 6, and screen 31 with cursor 10 is what a failed store pushes on
        // the history.
        h.write_u32(data::menu_side_choice, 6);
        h.write_u16(game::data::menu_screen_id, 31);
        h.write_u16(screen_at(31) + screen_rec::current, 10);
    }
    // A record row is 8 bytes with two counters: w = 0 reads the first and w = 1 the second. b
    // does the same in the other record.
    uint32_t a(uint32_t r, uint32_t w = 0) {
        return h.read_u32(game::data::custom_work_entry + custom_work::stats_a + 8 * r + 4 * w);
    }
    uint32_t b(uint32_t r, uint32_t w = 0) {
        return h.read_u32(game::data::custom_work_entry + custom_work::stats_b + 8 * r + 4 * w);
    }
    int32_t outcome = 1, store_result = 0;
};

// The expected sums follow from the fixture's slot values of k + 1. Row 56 tells whether a slot
// was added with its skip flag, since such a slot does not count there.
TEST_F(Recording, EachCategoryAddsItsSlotsToTheSidesRecordsAndCountsTheOutcome) {
    const struct {
        uint16_t mode;
        int32_t s;
        uint16_t kind;
        uint32_t a0, a56, b0, b56; // row 0 and row 56 of each record (first counters)
        const char* outcome;
    } table[] = {
        // four singles: slots 0 and 1 (row 56 of slot 1 left out) against slot 2; slot 3 not added
        {0x84, 0, 3, 1 + 2, 1, 3, 3, "outcome(0)"},
        {0x84, 1, 3, 3, 3, 1 + 2, 1, "outcome(2)"},
        {0x21, 0, 2, 1 + 2, 1, 3 + 4, 3, "outcome(0)"},
        {0x11, 1, 1, 2, 2, 1, 1, "outcome(1)"},
    };
    for (const auto& t : table) {
        // Recording adds to what the entry holds, so without this fill the sums of one case would
        // run into the next.
        h.fill(game::data::custom_work_entry, custom_work::kBytes, 0);
        rig.calls().clear();
        mode(t.mode);
        EXPECT_EQ(run(frontend::custom_entry_record_match, {uint32_t(t.s)}), 26);
        EXPECT_EQ(h.read_u16(game::data::custom_work_entry + custom_work::kind), t.kind) << t.mode;
        EXPECT_EQ(a(0), t.a0) << t.mode;
        EXPECT_EQ(a(56), t.a56) << t.mode;
        EXPECT_EQ(b(0), t.b0) << t.mode;
        EXPECT_EQ(b(56), t.b56) << t.mode;
        EXPECT_EQ(rig.calls_of("outcome"), std::vector<std::string>{t.outcome});
        EXPECT_EQ(rig.calls_of("store"), std::vector<std::string>{"store(6)"});
        EXPECT_EQ(rig.calls_of("stats"), std::vector<std::string>{"stats(" + std::to_string(4 + t.s) + ")"});
    }
    EXPECT_EQ(cursor(26), 9);
    EXPECT_EQ(h.read_s16(screen_at(26) + screen_rec::scroll), 311);
    EXPECT_EQ(word(data::request_arg), 0);

    // The outcome: 1 a win, 2 a loss, 3 a draw, anything else no count (the statistics still added).
    mode(0x11);
    h.fill(game::data::custom_work_entry, custom_work::kBytes, 0);
    // One win, one loss and two draws give a total of 4, as the outcome 0 is not counted. The
    // ratio is the wins in thousandths of the total: 1 * 1000 / 4 = 250.
    for (int32_t o : {1, 2, 3, 0, 3}) {
        outcome = o;
        run(frontend::custom_entry_record_match, {0});
    }
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::wins), 1u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::losses), 1u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::draws), 2u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::total), 4u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::ratio), 250u);
    EXPECT_EQ(a(0), 5u) << "five matches of slot 0";
    // Counters stop at 999,999.
    h.write_u32(game::data::custom_work_entry + custom_work::stats_a, 999990);
    h.write_u32(slot_stats_at(0), 20);
    h.write_u32(game::data::custom_work_entry + custom_work::stats_a + 4, 999999);
    run(frontend::custom_entry_record_match, {0});
    EXPECT_EQ(a(0), 999999u);
    EXPECT_EQ(a(0, 1), 999999u);
}

// By the time the store fails, the kind, the statistics and the counts have been changed, so an
// equal block afterwards proves that the saved copy was put back whole.
TEST_F(Recording, AFailedStorePutsTheWholeEntryBackAndPostsTheFailure) {
    mode(0x84);
    for (uint32_t i = 0; i < custom_work::kBytes; ++i)
        h.write_u8(game::data::custom_work_entry + i, uint8_t(i * 7 + 1));
    const auto before = h.read_block(game::data::custom_work_entry, custom_work::kBytes);
    store_result = 5;
    EXPECT_EQ(run(frontend::custom_entry_record_match, {1}), -1);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry, custom_work::kBytes), before);
    EXPECT_EQ(word(data::request_code), 73);
    // The store's result 5 is combined with 0x100. The aux word below holds the slot and the
    // failure number: 6 << 8 | 10 = 0x60A.
    EXPECT_EQ(word(data::request_arg), 0x105);
    EXPECT_EQ(word(data::request_aux), 0x60A);
    EXPECT_EQ(word(data::request_counter), 0);
    EXPECT_EQ(word(data::request_target), -1);
    // The fakes print their arguments in hexadecimal: 1F is screen 31 and A its cursor 10.
    EXPECT_EQ(rig.calls_of("push"), std::vector<std::string>{"push(1F,A)"});
    EXPECT_TRUE(rig.calls_of("stats").empty());
    EXPECT_EQ(run(frontend::custom_entry_record_match, {2}), -1) << "no such side";
}

// ---- the roster edit screen ----

constexpr uint32_t kStoredEntry = 0x80610000, kEntryCopy = 0x80610100;

// Fakes the database around a 56-byte entry: the first name in bytes 0 to 32, the second in 33 to
// 49 and five attributes from 50 on. options can be changed between two entries into the screen.
class RosterEdit : public Custom {
protected:
    RosterEdit() {
        // The edited entry: names of 'N' and 'R' filling their fields, attributes 3, 5, 7, 9, 11.
        std::vector<uint8_t> e(56, 0);
        for (int i = 0; i < 33; ++i) e[i] = 'N';
        for (int i = 33; i < 50; ++i) e[i] = 'R';
        for (int i = 0; i < 5; ++i) e[50 + i] = uint8_t(3 + 2 * i);
        stored = e;
        h.write_block(kStoredEntry, e);
        h.write_u16(game::data::comp_entrant_row + 2, 0x0203);
        h.write_u8(game::data::comp_entrant_row + 4, 2);
        rig.answer(game::db_entry_of_alt, "entry", 2, kStoredEntry);
        rig.fake(game::wrestler_variant_count, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 4); });
        rig.fake(game::wrestler_option_count, "", 1,
                 [this](uint8_t*, RegisterContext* c) { set_result_u32(c, options); });
        // The defaults: names "DEF" and "df", attributes 1..5.
        rig.fake(game::db_entry_build, "build", 3, [](uint8_t* r, RegisterContext* c) {
            const uint32_t to = gpr_u32(c, reg::a2);
            for (uint32_t i = 0; i < 56; ++i) rdram_write_u8(r, to + i, 0);
            for (uint32_t i = 0; i < 3; ++i) rdram_write_u8(r, to + i, uint8_t("DEF"[i]));
            for (uint32_t i = 0; i < 2; ++i) rdram_write_u8(r, to + 33 + i, uint8_t("df"[i]));
            for (uint32_t i = 0; i < 5; ++i) rdram_write_u8(r, to + 50 + i, uint8_t(1 + i));
        });
        // The stored bytes go to a separate place, so the entry that roster_edit_enter reads stays
        // as written and can be compared with its first contents.
        rig.fake(game::db_entry_store, "store", 3, [](uint8_t* r, RegisterContext* c) {
            for (uint32_t i = 0; i < 56; ++i)
                rdram_write_u8(r, kEntryCopy + i, rdram_read_u8(r, gpr_u32(c, reg::a2) + i));
        });
        rig.fake(save_store_roster_edits, "save", 2);
    }
    uint32_t options = 3;
    std::vector<uint8_t> stored;
};

// Enters the screen twice, restores the defaults and stores. The stored result mixes the steps:
// four attributes come from the defaults, the fifth and the names from the test's own writes.
TEST_F(RosterEdit, TheEntryIsShownItsDefaultsRestoredAndTheEditStored) {
    h.write_u32(data::name_copied_back, 1);
    h.write_u16(screen_at(32) + screen_rec::current, 5);
    h.write_u16(el(32, 7) + element_rec::flags, kElHidden);
    run(roster_edit_enter);
    EXPECT_EQ(rig.calls_of("entry"), std::vector<std::string>{"entry(203,2)"});
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::first_name, 32), std::vector<uint8_t>(32, 'N'));
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::second_name, 16),
              std::vector<uint8_t>(16, 'R'));
    // The five attributes do not lie in a row: the word at offset 8 is passed over between the
    // second and the third.
    const uint32_t attrs[] = {data::fe_view_look, data::fe_view_look + 4, data::fe_view_look + 0xC,
                              data::fe_view_look + 0x10, data::fe_view_look + 0x14};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.read_u32(attrs[i]), uint32_t(3 + 2 * i)) << i;
    // The datums are the highest choices, one less than the counts: 4 variants give 3 and 3
    // options give 2.
    EXPECT_EQ(datum(32, 4), 3);
    EXPECT_EQ(datum(32, 6), 2);
    EXPECT_FALSE(hidden(32, 7));
    // The low byte of each code carries an attribute: 5, the second, on element 4 and 3, the
    // first, on element 6. The later attributes go into the requested bytes of elements 8, 10 and
    // 12.
    EXPECT_EQ(code(32, 4), 0x5B05);
    EXPECT_EQ(code(32, 6), 0x5A03);
    EXPECT_EQ(h.read_u8(el(32, 8) + element_rec::requested), 7);
    EXPECT_EQ(h.read_u8(el(32, 12) + element_rec::requested), 11);
    EXPECT_EQ(word(data::name_copied_back), 0);
    EXPECT_EQ(cursor(32), 0);
    // A single option hides the option pair and leaves its datum.
    options = 1;
    run(roster_edit_enter);
    EXPECT_TRUE(hidden(32, 6));
    EXPECT_TRUE(hidden(32, 7));
    EXPECT_EQ(datum(32, 6), 2);

    // The defaults and leaving: the working values change, the entry table and the save do not.
    run(frontend::roster_edit_defaults);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::first_name, 4),
              (std::vector<uint8_t>{'D', 'E', 'F', 0}));
    EXPECT_EQ(h.read_u32(data::fe_view_look), 1u);
    EXPECT_EQ(code(32, 4), 0x5B02);
    EXPECT_EQ(h.read_u8(el(32, 10) + element_rec::requested), 4);
    EXPECT_EQ(datum(32, 6), 2);
    // The defaults reach the working values alone, so the entry in the table is still the one
    // written by the fixture, and neither store has been called.
    EXPECT_EQ(h.read_block(kStoredEntry, 56), stored);
    EXPECT_TRUE(rig.calls_of("store").empty());
    EXPECT_TRUE(rig.calls_of("save").empty());

    // Storing: full-length names end at bytes 32 and 49, the attributes' low bytes follow.
    h.fill(game::data::custom_work_entry + custom_work::first_name, 33, 'X');
    h.fill(game::data::custom_work_entry + custom_work::second_name, 17, 'Y');
    // Larger than a byte, so that 0xFF in byte 54 proves that just the low 8 bits are stored.
    h.write_u32(data::fe_view_look + 0x14, 0x1FF);
    run(frontend::roster_edit_store);
    std::vector<uint8_t> want(56, 0);
    for (int i = 0; i < 32; ++i) want[i] = 'X';
    for (int i = 33; i < 49; ++i) want[i] = 'Y';
    for (int i = 0; i < 4; ++i) want[50 + i] = uint8_t(1 + i);
    want[54] = 0xFF;
    EXPECT_EQ(h.read_block(kEntryCopy, 56), want);
    EXPECT_EQ(rig.calls_of("store").size(), 1u);
    EXPECT_EQ(rig.calls_of("save"), std::vector<std::string>{"save(203,2)"});
}

} // namespace
