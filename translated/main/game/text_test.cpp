// The text library's string layer: markup copies, space codes, digits, character conversion and
// the cache of composed strings, with strings that end badly.
#include <gtest/gtest.h>

#include <string>

#include "core.hpp"
#include "zarn/rdram.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace game;

constexpr uint32_t kSrc = 0x80200000, kDst = 0x80201000;

class Text : public testing::Test {
protected:
    void put(uint32_t at, const std::string& s, bool terminate = true) {
        for (size_t i = 0; i < s.size(); ++i) h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        if (terminate) h.write_u8(at + uint32_t(s.size()), 0);
    }
    std::string bytes(uint32_t at, uint32_t n) const {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) s += char(h.read_u8(at + i));
        return s;
    }
    std::string str(uint32_t at) const {
        std::string s;
        for (uint8_t c; (c = h.read_u8(at + uint32_t(s.size()))) != 0 && s.size() < 4096;) s += char(c);
        return s;
    }
    zarn_test::RdramHarness h;
};

TEST_F(Text, MarkupCopiesKeepTheShownTextOrTheReading) {
    struct Case {
        std::string src, shown, reading;
    };
    const Case cases[] = {
        {"X{y}<z>", "Xz", "yz"},
        {"<a{b}c>", "ac", "ab"},
        {"plain", "plain", ""},
        // A two-byte character whose second byte is a bracket is a character, not markup.
        {"\x82{a", "\x82{a", ""},
        {"\x82<{b}", "\x82<", "b"},
        {"{\x81}}z", "z", "\x81}"},
        // A lead byte just before the zero is half a character: the walk ends there.
        {"ab\x82", "ab", ""},
        {"{q\x93", "", "q"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        for (const bool reading : {false, true}) {
            SCOPED_TRACE(c.src + (reading ? " reading" : " shown"));
            const std::string& want = reading ? c.reading : c.shown;
            put(kSrc, c.src);
            h.fill(kDst, 32, 0xEE);
            h.call(reading ? text_copy_markup_inner : text_copy_markup_outer, {kDst, kSrc});
            EXPECT_EQ(h.v0(), kDst + want.size());
            EXPECT_EQ(bytes(kDst, uint32_t(want.size())), want);
            EXPECT_EQ(h.read_u8(kDst + uint32_t(want.size())), 0xEE); // no zero written
        }
    }
}

TEST_F(Text, StringsWithoutTheirZeroStopAtTheEndOfRdram) {
    const uint32_t last = 0x80000000u + zarn::kRdramAccessibleSize - 4;
    put(last, "ab<c", false);
    h.call(text_copy_markup_outer, {kDst, last});
    EXPECT_EQ(h.v0(), kDst + 3);
    EXPECT_EQ(bytes(kDst, 3), "abc");
    put(last, "a\x82\x82\x82", false); // the last character is cut by the end itself
    h.call(text_copy_markup_inner, {kDst, last});
    EXPECT_EQ(h.v0(), kDst);
    h.call(text_strcpy, {kDst, last});
    EXPECT_EQ(h.v0(), kDst + 3);
    h.call(text_copy_markup_outer, {kDst, 0x00001000u}); // not an RDRAM address at all
    EXPECT_EQ(h.v0(), kDst);
}

TEST_F(Text, SpaceCodesAndDigits) {
    const std::pair<int32_t, std::string> spaces[] = {
        {0, ""}, {-5, ""}, {9, "#9"}, {10, "#A"}, {35, "#Z"}, {36, "#Z#1"}, {40, "#Z#5"}, {70, "#Z#Z"}, {71, "#Z#Z#1"},
    };
    for (const auto& [count, want] : spaces) {
        SCOPED_TRACE(count);
        h.fill(kDst, 16, 0xEE);
        h.call(text_append_hash_count, {kDst, uint32_t(count)});
        EXPECT_EQ(h.v0(), kDst + want.size());
        EXPECT_EQ(str(kDst), want);
        // Each code reads back as the pixels it was written for.
        int32_t total = 0;
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
            h.call(text_digit_value, {uint32_t(uint8_t(want[i + 1]))});
            total += int32_t(h.v0());
        }
        EXPECT_EQ(total, count < 0 ? 0 : count);
    }
    const std::pair<char, uint32_t> digits[] = {{'0', 0},  {'9', 9}, {'A', 10}, {'Z', 35}, {'a', 10},
                                                {'z', 35}, {'#', 0}, {'{', 0},  {'@', 0},  {'\xFF', 0}};
    for (const auto& [c, want] : digits) {
        h.call(text_digit_value, {0xFFFFFF00u | uint8_t(c)}); // only the low byte counts
        EXPECT_EQ(h.v0(), want) << c;
    }
    h.call(text_hex_digit_address, {0x1234B});
    EXPECT_EQ(h.v0(), game::data::digit_chars + 0xB);
}

TEST_F(Text, CharacterTablesAndWideCodes) {
    put(game::data::char_table0, "ABC");
    put(game::data::char_table1, "xyz");
    const uint8_t codes[] = {0x82, 0x60, 0x82, 0x61, 0x82, 0x62, 0, 0};
    h.write_block(game::data::wide_table0, codes);
    const std::tuple<char, uint32_t, uint32_t> index[] = {
        {'A', 0, 0}, {'B', 0, 1}, {'C', 0, 2}, {'Q', 0, 0}, {'z', 0x8000, 2}, {'A', 0x8000, 0}, {'y', 0x18000, 1},
    };
    for (const auto& [c, flags, want] : index) {
        h.call(text_char_index, {uint32_t(uint8_t(c)), flags});
        EXPECT_EQ(h.v0(), want) << c << " " << flags;
    }
    struct Wide {
        std::string src;
        uint32_t count;
        std::string want;
    };
    const Wide wide[] = {
        {"CAB", 3, "\x82\x62\x82\x60\x82\x61"},
        {"CAB", 2, "\x82\x62\x82\x60"},
        {"CAB", 0x102, "\x82\x62\x82\x60"}, // the low byte of the count
        {"CAB", 0, ""},
        {"Q", 9, "\x82\x60"}, // missing: the first code pair
        {"", 9, "\x82\x60"},  // empty: one pair, and nothing past the source's zero
    };
    for (const Wide& w : wide) {
        SCOPED_TRACE(w.src + " " + std::to_string(w.count));
        put(kSrc, w.src);
        put(kSrc + uint32_t(w.src.size()) + 1, "BBBB");
        h.fill(kDst, 16, 0xEE);
        h.call(text_to_wide, {kDst, kSrc, w.count});
        EXPECT_EQ(h.v0(), kDst + w.want.size());
        EXPECT_EQ(bytes(kDst, uint32_t(w.want.size()) + 1), w.want + std::string(1, '\0'));
    }
}

TEST_F(Text, CopyAndAppend) {
    put(kDst, "Zarn");
    put(kSrc, "forged");
    h.call(text_strcat, {kDst, kSrc});
    EXPECT_EQ(h.v0(), kDst + 4);
    EXPECT_EQ(str(kDst), "Zarnforged");
    h.call(text_strcpy, {kDst + 0x100, kDst});
    EXPECT_EQ(h.v0(), kDst + 0x100 + 10);
    EXPECT_EQ(str(kDst + 0x100), "Zarnforged");
}

TEST_F(Text, CacheSlots) {
    constexpr uint32_t cache = 0x80300000;
    auto get = [&](uint32_t k1, uint32_t k2) {
        h.call(text_cache_get, {k1, k2});
        return h.v0();
    };
    auto slot = [](uint32_t i) { return cache + i * text_slot::kBytes; };
    // Not set up yet: nothing is served.
    EXPECT_EQ(get(1, 2), 0u);
    h.write_u32(game::data::text_cache_ptr, cache);
    h.fill(cache, text_slot::kSlots * text_slot::kBytes, 0);
    EXPECT_EQ(get(0, 5), 0u);
    EXPECT_EQ(get(5, 0), 0u);
    EXPECT_EQ(h.read_u32(slot(0) + text_slot::key1), 0u); // nothing claimed
    h.write_u8(slot(0), 'x');                             // a stale string in a free slot is emptied when claimed
    EXPECT_EQ(get(1, 2), slot(0));
    EXPECT_EQ(h.read_u8(slot(0)), 0);
    put(slot(0), "built once");
    EXPECT_EQ(get(1, 2), slot(0));
    EXPECT_EQ(str(slot(0)), "built once");
    for (uint32_t i = 1; i < text_slot::kSlots; ++i) EXPECT_EQ(get(0x100 + i, 7), slot(i));
    EXPECT_EQ(get(0x999, 7), 0u); // the 25th key pair
    EXPECT_EQ(get(0x105, 7), slot(5));
    h.call(text_cache_release, {slot(3)});
    EXPECT_EQ(h.read_u32(slot(3) + text_slot::key1), 0u);
    EXPECT_EQ(h.read_u32(slot(3) + text_slot::key2), 0u);
    // A match wins over an earlier free slot.
    h.call(text_cache_find_slot, {0x105, 7});
    EXPECT_EQ(h.v0(), slot(5));
    EXPECT_EQ(get(0x999, 7), slot(3));
    h.call(text_cache_release, {0}); // a failed get's answer
    h.call(text_nop);
}

} // namespace
