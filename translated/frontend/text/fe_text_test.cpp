// The front end's composed texts: builders against texts written out from their composition
// rules with our own strings ("[n]" for string n), the cache keys of each wrapper and that a cached
// text is built once, the cards of bouts, matches and pairings with their spacing codes, lines of
// the text block, the code-record table, and the bounds: ids outside the string table, the 248
// bytes of a slot, entrants not known yet.
#include <gtest/gtest.h>

#include <string>

#include "../../tests/fe_fixture.hpp"
#include "../menu_state.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kOut = 0x80400000, kCache = 0x80410000, kBlock = 0x80420000, kNames = 0x80430000;

// The spacing code of n pixels as the text markup writes it: '#' and one base-36 digit per 35.
std::string spacing(int n) {
    std::string s;
    while (n > 0) {
        const int k = n < 35 ? n : 35;
        s += '#';
        s += char(k < 10 ? '0' + k : 'A' + k - 10);
        n -= k;
    }
    return s;
}
// Our measure: 4 pixels a byte and one more (outline flag 8 passes through untouched here).
int width(const std::string& s) { return 4 * int(s.size()) + 1; }
std::string centred(const std::string& s, int w) { return spacing((w - width(s)) / 2) + s; }
std::string right(const std::string& s, int w) { return spacing(w - width(s)) + s; }
std::string S(uint32_t id) { return zarn_test::frontend_string(id); }

class TextBuilders : public ::testing::Test {
protected:
    TextBuilders() {
        for (const zarn_test::OverlayBlock& b : zarn_test::frontend_layout_data()) h.write_block(b.vram, b.bytes);
        zarn_test::register_routine(game::text_append_hash_count);
        zarn_test::register_routine(game::text_cache_get);
        h.write_u32(game::data::text_cache_ptr, kCache);
        h.fill(kCache, game::text_slot::kBytes * game::text_slot::kSlots, 0);
        rig.fake(game::text_format_int, "", 3, [](uint8_t* rdram, RegisterContext* ctx) {
            const std::string s = std::to_string(int32_t(gpr_u32(ctx, reg::a1) << 10) >> 10);
            const uint32_t dst = gpr_u32(ctx, reg::a0);
            for (size_t i = 0; i <= s.size(); ++i)
                rdram_write_u8(rdram, dst + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
            set_result_u32(ctx, dst + uint32_t(s.size()));
        });
        rig.fake(game::text_measure, "", 2, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t rec = gpr_u32(ctx, reg::a0);
            rdram_write_u16(rdram, rec + game::text_image::width, uint16_t(width(str(rdram_read_u32(rdram, rec)))));
        });
        rig.fake(game::text_image_release, "text_image_release", 2);
        name(game::db_current_name, "DB");
        // Entrant n's display name "En", short name "en"; side n's name "Sn"; slot n's "Pn", "pn".
        const struct {
            uint32_t routine;
            char letter;
        } routines[] = {{comp_entrant_name, 'E'},
                        {comp_entrant_name2, 'e'},
                        {comp_side_name, 'S'},
                        {slot_character_name, 'P'},
                        {slot_character_name2, 'p'}};
        for (uint32_t r = 0; r < 5; ++r) {
            for (uint32_t n = 0; n < 16; ++n)
                put(kNames + 0x100 * r + 8 * n, std::string(1, routines[r].letter) + std::to_string(n));
            const uint32_t base = kNames + 0x100 * r;
            rig.fake(routines[r].routine, "", 1, [this, base](uint8_t*, RegisterContext* ctx) {
                const int32_t n = gpr_s32(ctx, reg::a0);
                if (n < 0 || n > 15) ADD_FAILURE() << "a name asked for " << n;
                set_result_u32(ctx, base + 8 * uint32_t(n & 15));
            });
        }
        rig.answer(menu_result_flag_index, "", 0, 4);
        h.write_u32(data::text_file, kBlock);
        const std::vector<uint8_t> block = zarn_test::frontend_text_block();
        h.write_block(kBlock, block);
        h.write_u32(data::text_file_bytes, uint32_t(block.size()));
    }
    ~TextBuilders() override {
        for (uint32_t a : {game::text_append_hash_count, game::text_cache_get}) zarn::register_function_at(a, nullptr);
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) h.write_u8(at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    }
    void name(uint32_t routine, const std::string& s) {
        const uint32_t at = kNames + 0x800 + 0x40 * uint32_t(names_++);
        put(at, s);
        rig.answer(routine, "", 0, at);
    }
    std::string str(uint32_t at) const {
        std::string s;
        for (uint8_t c; (c = h.read_u8(at + uint32_t(s.size()))) != 0;) s += char(c);
        return s;
    }
    // A builder into kOut; its text (and the end it answered must be the text's zero).
    std::string build(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        h.fill(kOut, 256, 0x5A);
        h.call(f, args);
        const std::string s = str(kOut);
        EXPECT_EQ(h.v0(), kOut + s.size()) << s;
        return s;
    }
    // A cached wrapper: its text, and the slot's two keys.
    struct Cached {
        std::string text;
        uint32_t key1, key2;
    };
    Cached cached(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        h.call(f, args);
        const uint32_t slot = h.v0();
        if (slot == data::empty_string) return {"", 0, 0};
        return {str(slot), h.read_u32(slot + game::text_slot::key1), h.read_u32(slot + game::text_slot::key2)};
    }
    void mode(uint16_t word) { h.write_u16(game::data::menu_mode_word, word); }
    void row(uint32_t r, int8_t state, uint8_t finish, int8_t first, int8_t second, int16_t min, int16_t sec,
             int16_t line) {
        const uint32_t a = match_row_at(r), rec = a + match_row::record;
        h.write_u8(a + match_row::state, uint8_t(state));
        h.write_u8(a + match_row::method, finish);
        h.write_u8(a + match_row::first, uint8_t(first));
        h.write_u8(a + match_row::second, uint8_t(second));
        h.write_u16(rec + match_record::minutes, uint16_t(min));
        h.write_u16(rec + match_record::seconds, uint16_t(sec));
        h.write_u16(rec + match_record::finish_line, uint16_t(line));
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    int names_ = 0;
};

TEST_F(TextBuilders, EachBuilderComposesItsParts) {
    put(0x80440000, "Red"), put(0x80440010, "Blue");
    const struct {
        const char* what;
        Routine f;
        std::initializer_list<zarn_test::Arg> args;
        std::string want;
    } cases[] = {
        {"number groups", text_number_groups, {kOut, 123456u}, "12" + S(864) + "34" + S(865) + "56" + S(866)},
        {"number groups of a big value",
         text_number_groups,
         {kOut, 4000000000u},
         "0" + S(864) + "0" + S(865) + "0" + S(866)},
        {"seconds only", text_duration, {kOut, 59}, "59" + S(869)},
        {"an hour", text_duration, {kOut, 3600}, "1" + S(867) + "0" + S(869)},
        {"all three parts", text_duration, {kOut, 3725}, "1" + S(867) + "2" + S(868) + "5" + S(869)},
        {"series label 0x0281", text_series_label, {kOut, 0x0281u}, "DB" + S(813) + S(826)},
        {"series label 0x0180", text_series_label, {kOut, 0x0180u}, "DB" + S(814) + S(825)},
        {"series label 0x0445", text_series_label, {kOut, 0x0445u}, S(817) + S(824) + S(822) + "6" + S(823)},
        {"series label of another category", text_series_label, {kOut, 0x0305u}, S(822) + "6" + S(823)},
        {"series label 0x0803", text_series_label, {kOut, 0x0803u}, S(818) + S(565) + S(819)},
        {"series label 0x0907", text_series_label, {kOut, 0x0907u}, S(820) + S(569) + S(819)},
        {"count label of two marks", text_count_label, {kOut, 0x81u, 0x80u}, S(333) + S(335) + S(328) + S(334)},
        {"count label of two numbers", text_count_label, {kOut, 3u, 5u}, S(329) + "3" + S(328) + "5" + S(334)},
        {"count label of none", text_count_label, {kOut, 0u, 0u}, S(328) + S(334)},
        {"join", text_join, {kOut, 0x80440000u, 0x80440010u}, "Red++Blue==;"},
        {"outcome mark of no winner", text_outcome_mark, {kOut, -1, 2}, "-"},
        {"outcome mark of this side", text_outcome_mark, {kOut, 2, 2}, "W"},
        {"outcome mark of another side", text_outcome_mark, {kOut, 1, 2}, "L"},
        {"finish 2 with line -1", text_finish_label, {kOut, 2, -1}, S(829)},
        {"finish 2 with a line of the block", text_finish_label, {kOut, 2, 2}, "submission here"},
        {"finish 3 with an empty line", text_finish_label, {kOut, 3, 1}, S(830)},
        {"finish 5 takes no line", text_finish_label, {kOut, 5, 0}, S(832)},
        {"block line 0", text_block_line, {kOut, 0}, "first line"},
        {"the last line, without its byte 10", text_block_line, {kOut, 3}, "last line"},
    };
    for (const auto& c : cases) EXPECT_EQ(build(c.f, c.args), c.want) << c.what;
    // No line: nothing written, result 0.
    for (const uint32_t n : {1u, 4u, 0x8000u, 0xFFFFu, 0xFFFFFFFFu}) {
        h.call(text_block_line, {kOut, n});
        EXPECT_EQ(h.v0(), 0u) << n;
    }
}

TEST_F(TextBuilders, WrappersKeyTheirSlotsAndBuildOnce) {
    put(0x80440000, "Red"), put(0x80440010, "Blue");
    row(3, 1, 0, 0, 1, 0, 30, 0);
    mode(0x10);
    const struct {
        const char* what;
        Routine f;
        std::initializer_list<zarn_test::Arg> args;
        uint32_t key1, key2;
    } cases[] = {
        {"join", text_join_cached, {0x80440000u, 0x80440010u}, 0x80440000u, 0x80440010u},
        {"number groups", text_number_groups_cached, {123456u}, 123456u, 1},
        {"series label", text_series_label_cached, {0x0281u}, 0x0281u, 2},
        {"duration", text_duration_cached, {2u, 5u}, 125u | 0x10000000u, 3},
        {"count label", text_count_label_cached, {3u, 5u}, 3u | 5u << 16, 4},
        {"bout card", text_bout_card_cached, {0x12345u}, 0x2345u, 5},
        {"match card", text_match_card_cached, {-1}, 0x1FFu, 6},
        {"match card of a row", text_match_card_cached, {3}, 0x103u, 6},
        {"pairing", text_pairing_cached, {3u}, 0x103u, 7},
        {"block line", text_block_line_cached, {2u}, 3u, 8},
    };
    for (const auto& c : cases) {
        const Cached got = cached(c.f, c.args);
        EXPECT_FALSE(got.text.empty()) << c.what;
        EXPECT_EQ(got.key1, c.key1) << c.what;
        EXPECT_EQ(got.key2, c.key2) << c.what;
    }
    // Built once: the slot keeps the text whatever its parts do later.
    const std::string before = cached(text_duration_cached, {2u, 5u}).text;
    put(h.read_u32(data::string_table + 4 * 869), "[changed]");
    EXPECT_EQ(cached(text_duration_cached, {2u, 5u}).text, before);
    EXPECT_NE(cached(text_duration_cached, {2u, 6u}).text.find("[changed]"), std::string::npos);
    // Empty at once: an empty string to join, the value 0; lines that are not there are empty.
    put(0x80440020, "");
    EXPECT_EQ(cached(text_join_cached, {0x80440000u, 0x80440020u}).text, "");
    EXPECT_EQ(h.v0(), data::empty_string);
    h.call(text_number_groups_cached, {0u});
    EXPECT_EQ(h.v0(), data::empty_string);
    h.call(text_series_label_cached, {0u});
    EXPECT_EQ(h.v0(), data::empty_string);
    for (const uint32_t n : {0x8000u, 0x9000u, 4u, 1u}) EXPECT_EQ(cached(text_block_line_cached, {n}).text, "") << n;
    h.call(text_block_line_cached, {0xFFFFFFFFu}); // key 0: no slot
    EXPECT_EQ(h.v0(), data::empty_string);
    // A full cache gives the empty string.
    for (uint32_t i = 0; i < 30; ++i) h.call(text_count_label_cached, {i + 1, 0u});
    EXPECT_EQ(h.v0(), data::empty_string);
}

TEST_F(TextBuilders, BoutCardsCentreTheirLines) {
    // Code 0x8021: the first side's name over string 760.
    EXPECT_EQ(build(text_bout_card, {kOut, 0x8021u}), centred("S0", 300) + "a\n" + centred(S(760), 300));
    EXPECT_EQ(build(text_bout_card, {kOut, 0x9021u}), centred("S0", 300) + "a\n" + centred(S(758), 300));
    // Code 0x5032: three lines, both sides named.
    EXPECT_EQ(build(text_bout_card, {kOut, 0x5032u}),
              centred("S1" + S(755), 300) + "b\n" + centred(S(753) + "S2", 300) + "c\n" + centred(S(757), 300));
    // A side of number 0 (nibble 0) is no side: its name is empty.
    EXPECT_EQ(build(text_bout_card, {kOut, 0x0003u}),
              centred("S2" + S(756), 300) + "b\n" + centred(S(753), 300) + "c\n" + centred(S(759), 300));
}

TEST_F(TextBuilders, MatchCardsByCategory) {
    const auto line2 = [](int seconds, const std::string& finish) {
        std::string d = (seconds / 60 % 60 ? std::to_string(seconds / 60 % 60) + S(868) : "") +
                        std::to_string(seconds % 60) + S(869);
        return centred(d + " @ " + finish, 300);
    };
    // Row 2 of a one-a-side series: entrant 0 beat entrant 1 in 1:05, finishing index 2 without a line.
    mode(0x0015);
    row(2, 1, 2, 0, 1, 1, 5, -1);
    EXPECT_EQ(build(text_match_card, {kOut, 2}),
              "WON:E0" + std::string("d\n") + line2(65, S(829)) + "e\n" + right("E1:WON", 300));
    // Two a side: the pairs' short names joined; a draw.
    mode(0x0024);
    row(2, 3, 0, 1, 2, 0, 40, 0);
    EXPECT_EQ(build(text_match_card, {kOut, 2}),
              "DRAW:e2++e3==;" + std::string("d\n") + line2(40, S(827)) + "e\n" + right("e4++e5==;:DRAW", 300));
    // Another category has no second name on the first side, and an entrant not known yet no name.
    mode(0x0004);
    row(5, 2, 1, 3, -1, 0, 9, 0);
    EXPECT_EQ(build(text_match_card, {kOut, 5}),
              "LOST:E3++==;" + std::string("d\n") + line2(9, S(828)) + "e\n" + right(":LOST", 300));
    // The match just played, four sides: side 1 won (bit 0x2); the record selected by the index.
    mode(0x0080);
    h.write_u32(game::data::result_word, 0x2);
    h.write_u16(game::data::match_record_index, 1);
    h.write_u16(game::data::match_record + match_record::minutes, 2);
    h.write_u16(game::data::match_record + match_record::seconds, 0);
    const std::string l1 = "L>0p0", r1 = "p22<L", l3 = "W>1p1", r3 = "p33<L";
    EXPECT_EQ(build(text_match_card, {kOut, -1}), l1 + spacing(300 - width(l1) - width(r1)) + r1 + "d\n" +
                                                      line2(120, S(831)) + "e\n" + l3 +
                                                      spacing(300 - width(l3) - width(r3)) + r3);
    // The match just played, one a side: the slots' display names; no winner bit gives a draw.
    mode(0x0010);
    h.write_u32(game::data::result_word, 0x400);
    EXPECT_EQ(build(text_match_card, {kOut, -7}),
              "DRAW:P0" + std::string("d\n") + line2(120, S(831)) + "e\n" + right("P1:DRAW", 300));
    // A row past the 32 is refused with a line: the empty text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(text_match_card, {kOut, 32}), "");
    EXPECT_EQ(build(text_pairing, {kOut, 40}), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("match row 32 refused"), std::string::npos);
}

TEST_F(TextBuilders, PairingsCentreTheirNames) {
    row(7, 0, 0, 2, 5, 0, 0, 0);
    mode(0x0015);
    EXPECT_EQ(build(text_pairing, {kOut, 7}), centred("E2", 224) + "f\n" + centred("E5", 224));
    mode(0x0025);
    row(7, 0, 0, 1, -1, 0, 0, 0);
    EXPECT_EQ(build(text_pairing, {kOut, 7}), centred("e2++e3==;", 224) + "f\n" + centred("", 224));
}

TEST_F(TextBuilders, BuildersNeverWritePastTheSlot) {
    // Two strings of 200 bytes joined: cut at 247 bytes and ended with a zero; the byte after the
    // slot's room is never touched.
    put(0x80440000, std::string(200, 'a'));
    put(0x80440100, std::string(200, 'b'));
    h.fill(kOut, 512, 0x5A);
    h.call(text_join, {kOut, 0x80440000u, 0x80440100u});
    EXPECT_EQ(h.v0(), kOut + 247);
    EXPECT_EQ(str(kOut), std::string(200, 'a') + "++" + std::string(45, 'b'));
    EXPECT_EQ(h.read_u8(kOut + 248), 0x5A);
    // A block line longer than a slot.
    const std::string long_line(400, 'x');
    h.write_block(kBlock, std::vector<uint8_t>(long_line.begin(), long_line.end()));
    h.write_u32(data::text_file_bytes, 400);
    h.fill(kOut, 512, 0x5A);
    h.call(text_block_line, {kOut, 0u});
    EXPECT_EQ(str(kOut), std::string(247, 'x'));
    EXPECT_EQ(h.read_u8(kOut + 248), 0x5A);
    // A card of long names stays inside too.
    for (uint32_t n = 0; n < 4; ++n) put(kNames + 0x100 * 2 + 8 * n, "S"); // short side names
    put(h.read_u32(data::string_table + 4 * 753), std::string(240, 'y'));
    h.fill(kOut, 512, 0x5A);
    h.call(text_bout_card, {kOut, 0x0021u});
    EXPECT_LE(h.v0(), kOut + 247);
    EXPECT_EQ(h.read_u8(kOut + 248), 0x5A);
}

TEST_F(TextBuilders, StringIdsOutsideTheTableGiveTheEmptyString) {
    h.call(text_string_of_id, {869u});
    EXPECT_EQ(str(h.v0()), S(869));
    testing::internal::CaptureStderr();
    for (const uint32_t id : {kStringIds, 0x00100384u, 0xFFFFFFFFu}) {
        h.call(text_string_of_id, {id});
        EXPECT_EQ(h.v0(), data::empty_string) << id;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(TextBuilders, CodeRecordsAndTheirTable) {
    put(0x80440000, "AC");
    h.call(text_find_code_record, {0x80440000u});
    EXPECT_EQ(h.v0(), data::text_code_records + 60);
    put(0x80440000, "ZZ");
    h.call(text_find_code_record, {0x80440000u});
    EXPECT_EQ(h.v0(), data::text_code_records) << "a code no record has";
    h.call(text_code_record_index, {1u});
    EXPECT_EQ(h.v0(), 3u) << "list code AD";
    for (const auto& [k, n] : {std::pair{-1, 0u}, {0, 0u}, {1, 1u}, {2, 1u}, {3, 2u}, {100000000, 2u}}) {
        h.call(text_count_listed_codes, {k});
        EXPECT_EQ(h.v0(), n) << k;
    }
    // From record 1 (entry bits 0 and 1... 1: "()" at the end): record 1 is listed (mark M1), 2 is
    // not, 3 is (M2), 4 is the end record, where every character is the head's first.
    h.call(text_code_table, {0u, 1u});
    EXPECT_EQ(h.v0(), data::text_code_table);
    const auto record = [](uint32_t r) {
        const char* names[5] = {"AAalpha.........rec0.......", "ABbravo.........rec1.......",
                                "ACcharlie.......rec2.......", "ADdelta.........rec3.......",
                                "AEecho..........rec4......."};
        std::string rec = names[r];
        rec.resize(30, '.');
        return rec;
    };
    std::string filler;
    for (int i = 0; i < 15; ++i) filler += "*1";
    const std::string want = "*1M1*3" + record(1) + "\n" + "*1*2*3" + record(2) + "\n" + "*1M2*3" + record(3) + "\n" +
                             "*1*2*3" + filler + "\n" + "*1*2*3" + filler + "\n" + "*1*2*3" + filler + "\n" + "()";
    EXPECT_EQ(str(data::text_code_table), want);
    EXPECT_EQ(rig.calls_of("text_image_release").size(), 1u);
    EXPECT_EQ(rig.calls_of("text_image_release")[0], "text_image_release(800DE900,8)");
    // The same entry again builds nothing.
    h.fill(data::text_code_table, 4, 0);
    h.call(text_code_table, {0u, 1u});
    EXPECT_EQ(rig.calls_of("text_image_release").size(), 1u);
    EXPECT_EQ(h.read_u8(data::text_code_table), 0u);
    // Entry 2 (bit 1: "<>"): the list position starts past record 1's code.
    h.call(text_code_string, {0x80u, 2u});
    EXPECT_EQ(h.v0(), data::text_code_table);
    const std::string two = str(data::text_code_table);
    EXPECT_EQ(two.substr(0, 6 + 30), "*1*2*3" + record(2));
    EXPECT_EQ(two.substr(two.size() - 2), "<>");
    // Plain codes name their strings.
    h.call(text_code_string, {2u, 0u});
    EXPECT_EQ(str(h.v0()), "c2");
    h.call(text_code_table_first, {0u});
    EXPECT_EQ(h.v0(), data::text_code_table);
    EXPECT_EQ(str(data::text_code_table).substr(0, 6), "*1*2*3") << "record 0 is not listed";
}

} // namespace

namespace {

TEST_F(TextBuilders, StringIdsDrawAndMeasureTheirStrings) {
    const uint32_t s = h.read_u32(data::string_table + 4 * zarn_test::kLayoutStringId);
    // The load goes through a copy of the cursor's word and the advanced address comes back.
    constexpr uint32_t kCursor = 0x80480000, kList = 0x80490000;
    rig.fake(text_load_string, "text_load_string", 0, [s, cursor = kCursor](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t word = gpr_u32(ctx, reg::a0);
        EXPECT_NE(word, cursor) << "a local copy";
        EXPECT_EQ(gpr_u32(ctx, reg::a1), s);
        EXPECT_EQ(gpr_u32(ctx, reg::a2), 0x8008u);
        rdram_write_u32(rdram, word, rdram_read_u32(rdram, word) + 56);
        set_result_u32(ctx, 0x80500000);
    });
    h.write_u32(kCursor, kList);
    h.call(text_draw_string_id, {kCursor, zarn_test::kLayoutStringId, 0x8008u});
    EXPECT_EQ(h.v0(), 0x80500000u);
    EXPECT_EQ(h.read_u32(kCursor), kList + 56);
    rig.fake(img_cache_get, "img", 2, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80510000); });
    h.call(text_string_image, {zarn_test::kLayoutStringId, 0x18u});
    EXPECT_EQ(h.v0(), 0x80510000u);
    EXPECT_EQ(rig.calls_of("img").back(), "img(" + fe_test::hex(s) + ",18)");
    h.call(text_width, {s});
    EXPECT_EQ(h.v0(), uint32_t(width("ZARN")));
}

} // namespace
