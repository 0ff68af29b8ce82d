// Text images: sizes and padding (the empty text among them), pixels of both fonts with colours,
// mirroring, line breaks and picture cells, the record table (found again, full, released now or
// at the sweep, cache slots), numbers, cursor positions, the palette load, and the four effects.
#include <map>
#include <string>

#include "../../tests/model_fixture.hpp"
#include "zarn/rdram.hpp"

namespace {

using namespace game;
namespace ti = game::text_image;

constexpr uint32_t kText = 0x80330000, kBuf = 0x80340000, kRec = 0x80350000;
// Small glyphs by table index: 'A' 6 wide with ink along row 0 (columns 0..4); 'B' 5 wide, first
// column 2, one ink pixel at row 3 column 2; 'C' end below first (8 wide, nothing drawn); '-' 3
// wide and '1' 4 wide, one ink pixel each at row 7.
const std::string kTable = "ABC-1";
struct Glyph {
    uint8_t first, end;
    std::map<uint32_t, uint16_t> rows; // row -> ink columns as set bits (0x8000 >> c)
};
const Glyph kSmall[5] = {
    {0, 5, {{0, 0xF800}}}, {2, 6, {{3, 0x2000}}}, {5, 2, {{0, 0xFFFF}}}, {0, 2, {{7, 0x8000}}}, {0, 3, {{7, 0x4000}}}};

using Pixels = std::map<std::pair<int, int>, uint8_t>; // (x, y) -> index

class TextImages : public core_test::ArchiveTest {
protected:
    void SetUp() override {
        std::vector<uint8_t> small(30 * kTable.size(), 0xFF), big(72 * kTable.size(), 0xFF);
        for (size_t i = 0; i < kTable.size(); ++i) {
            small[30 * i] = 0;
            small[30 * i + 1] = uint8_t(kSmall[i].first << 4 | kSmall[i].end);
            for (const auto& [r, ink] : kSmall[i].rows) {
                const uint16_t bits = uint16_t(~ink);
                small[30 * i + 2 + 2 * r] = uint8_t(bits >> 8);
                small[30 * i + 3 + 2 * r] = uint8_t(bits);
            }
            // Large glyphs: first 1, end 4 + i; one ink pixel at row 1 + i, column 1.
            big[72 * i] = 1;
            big[72 * i + 1] = uint8_t(4 + i);
            big[72 * i + 3 * (1 + i)] = 0xBF;
        }
        boot({small, big});
        put(game::data::char_table0, kTable);
        put(game::data::char_table1, kTable); // the large font's table
        put(game::data::digit_chars, "0123456789ABCDEF.");
        // Unit strings: "u1" for 0x1000, "u2" for 0x2000, ...
        for (uint32_t u = 0; u < 7; ++u) put(game::data::unit_strings + 4 * u, "u" + std::to_string(u + 1));
        // Picture cell 1 (for '$0'): index 9 at its column 0 and index 5 at column 19, row 2.
        h.write_u8(game::data::text_font_cells + 256 + 16 * 2, 0x90);
        h.write_u8(game::data::text_font_cells + 256 + 16 * 2 + 9, 0x05);
        h.call(text_init);
        base_live = live();
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        h.write_u8(at + uint32_t(s.size()), 0);
    }
    uint32_t get(const std::string& s, uint32_t flags, uint32_t at = kText) {
        put(at, s);
        h.call(text_image_get, {at, flags});
        return h.v0();
    }
    struct Size {
        int height, width, padded;
        uint32_t bytes;
        bool operator==(const Size&) const = default;
    };
    Size size_of(uint32_t rec) const {
        return {h.read_u16(rec + ti::height), h.read_u16(rec + ti::width), h.read_u16(rec + ti::padded_width),
                h.read_u32(rec + ti::size)};
    }
    // The image's pixels that are not 0.
    Pixels pixels(uint32_t rec) const {
        Pixels out;
        const uint32_t pw = h.read_u16(rec + ti::padded_width), rows = h.read_u16(rec + ti::height);
        const uint32_t buf = h.read_u32(rec + ti::buffer);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < pw; ++x) {
                const uint8_t b = h.read_u8(buf + (y * pw + x) / 2);
                const uint8_t v = x % 2 == 0 ? b >> 4 : b & 15;
                if (v != 0) out[{int(x), int(y)}] = v;
            }
        return out;
    }
    // A planted image record over a buffer of rows of bytes.
    uint32_t image(const std::vector<std::vector<uint8_t>>& rows) {
        const uint32_t row_bytes = uint32_t(rows[0].size());
        for (uint32_t i = 0; i < rows.size(); ++i) h.write_block(kBuf + row_bytes * i, rows[i]);
        h.fill(kRec, ti::kBytes, 0);
        h.write_u32(kRec + ti::text, kText);
        h.write_u32(kRec + ti::buffer, kBuf);
        h.write_u32(kRec + ti::size, row_bytes * uint32_t(rows.size()));
        h.write_u16(kRec + ti::padded_width, uint16_t(2 * row_bytes));
        h.write_u16(kRec + ti::height, uint16_t(rows.size()));
        return kRec;
    }
    std::vector<std::vector<uint8_t>> rows_of(uint32_t rec) const {
        const uint32_t rb = h.read_u16(rec + ti::padded_width) / 2u, n = h.read_u16(rec + ti::height);
        std::vector<std::vector<uint8_t>> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(h.read_block(h.read_u32(rec + ti::buffer) + rb * i, rb));
        return out;
    }
};

TEST_F(TextImages, SizesAndPadding) {
    const struct {
        std::string text;
        uint32_t flags;
        Size want;
    } rows[] = {
        {"", 0, {15, 1, 16, 120}},
        {"", 0x8000, {25, 1, 16, 200}},
        {"AAAAA", 0, {15, 31, 48, 360}},
        {"A\nAB", 0, {29, 12, 16, 232}},
        {"#Z", 0, {15, 36, 48, 360}},
        {"$1", 0, {15, 21, 32, 240}},
        {"@RA", 0, {15, 7, 16, 120}},
        {"A{BB}<C>", 0, {15, 15, 32, 240}},
        {"A{BB}<C>", 0x40, {15, 19, 32, 240}},
        {"{\n}A", 0, {15, 7, 16, 120}},
        {"A", 0x1 | 0x4 | 0x8, {15, 17, 32, 240}},
        {"", 0x8000 | 0x1, {25, 17, 32, 400}},
        {"AB", 0x80, {15, 29, 32, 240}},
        {"AB", 0x8080, {25, 49, 64, 800}},
        {"xA", 0, {15, 13, 16, 120}}, // 'x' is not in the table: glyph 0
        {"A#", 0, {15, 7, 16, 120}},  // a code cut off by the zero ends the text
        {"AC", 0, {15, 15, 32, 240}}, // 'C' has end below first: 8 pixels
    };
    uint32_t at = kText;
    for (const auto& r : rows) {
        const uint32_t rec = get(r.text, r.flags, at);
        ASSERT_NE(rec, 0u) << r.text;
        EXPECT_EQ(size_of(rec), r.want) << "\"" << r.text << "\" flags 0x" << std::hex << r.flags;
        at += 0x40;
    }
}

TEST_F(TextImages, PixelsOfBothFontsColoursAndLines) {
    const auto row0 = [](int x0, int dir, uint8_t v) {
        Pixels p;
        for (int c = 0; c < 5; ++c) p[{x0 + dir * c, 0}] = v;
        return p;
    };
    const auto with = [](Pixels p, std::initializer_list<std::pair<std::pair<int, int>, uint8_t>> more) {
        for (const auto& [xy, v] : more) p[xy] = v;
        return p;
    };
    const struct {
        std::string text;
        uint32_t flags;
        Pixels want;
    } rows[] = {
        {"AB", 0, with(row0(0, 1, 15), {{{6, 3}, 15}})},
        {"AB", 0x100, with(row0(0, 1, 7), {{{6, 3}, 7}})},
        {"A@GB", 0x400, with(row0(0, 1, 8), {{{6, 3}, 11}})},
        {"AB", 0x10, with(row0(12, -1, 15), {{{6, 3}, 15}})}, // mirrored from the width, 12
        {"A\n#3B", 0, with(row0(0, 1, 15), {{{3, 17}, 15}})},
        {"{A}B", 0, {{{0, 3}, 15}}},
        {"{#3}B", 0, {{{3, 3}, 15}}}, // a space code moves the pen even while hidden
        {"$0", 0, {{{0, 2}, 9}, {{19, 2}, 5}}},
        {"AC-", 0, with(row0(0, 1, 15), {{{14, 7}, 15}})}, // 'A' 6, 'C' 8 and nothing drawn, then '-' at 14
        {"AB", 0x8000, {{{0, 1}, 15}, {{4, 2}, 15}}},
    };
    uint32_t at = kText;
    for (const auto& r : rows) {
        const uint32_t rec = get(r.text, r.flags, at);
        ASSERT_NE(rec, 0u);
        EXPECT_EQ(pixels(rec), r.want) << "\"" << r.text << "\" flags 0x" << std::hex << r.flags;
        at += 0x40;
    }
}

TEST_F(TextImages, TwoByteCharactersAndTheDefaultGlyph) {
    // Two-byte table: pairs 82 A0, 82 A2; the small default glyph 4 wide with ink at row 5.
    h.write_block(game::data::wide_table0, std::vector<uint8_t>{0x82, 0xA0, 0x82, 0xA2, 0, 0});
    h.write_block(game::data::default_glyph_small, std::vector<uint8_t>(30, 0xFF));
    h.write_u8(game::data::default_glyph_small + 1, 0x03);
    h.write_u16(game::data::default_glyph_small + 2 + 2 * 5, 0x7FFF);
    const struct {
        std::vector<uint8_t> ch;
        int32_t offset;
        uint32_t address;
    } rows[] = {{{0x82, 0xA0}, 0, game::data::wide_table0},
                {{0x82, 0xA2}, 2, (game::data::wide_table0 + 0x2)},
                {{0x83, 0x40}, -1, 0}};
    for (const auto& r : rows) {
        h.write_block(kBuf, r.ch);
        h.call(text_wide_char_index, {kBuf, 0});
        EXPECT_EQ(h.v0_s32(), r.offset);
        h.call(text_wide_char_address, {kBuf});
        EXPECT_EQ(h.v0(), r.address);
    }
    // "\x82\xA2" draws glyph 1 ('B'), the missing pair the default glyph, each as one character.
    put(kText, "\x82\xA2\x83\x40"
               "A");
    h.call(text_image_get, {kText, 0});
    const uint32_t rec = h.v0();
    EXPECT_EQ(size_of(rec).width, 5 + 4 + 6 + 1);
    Pixels want{{{0, 3}, 15}, {{5, 5}, 15}};
    for (int c = 0; c < 5; ++c) want[{9 + c, 0}] = 15;
    EXPECT_EQ(pixels(rec), want);

    // A large default glyph whose end lies below its first column advances 0, drawn as measured.
    std::vector<uint8_t> reversed(72, 0);
    reversed[0] = 5;
    reversed[1] = 2;
    h.write_block(game::data::default_glyph_large, reversed);
    put(kText, "\x83\x40");
    h.call(text_glyph_width, {kText, 0x8000});
    EXPECT_EQ(h.v0(), 0u);
    h.fill(kBuf, 64, 0);
    h.call(text_draw_glyph, {kText, kBuf, 4, 0, 32, 0x8000});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_block(kBuf, 64), std::vector<uint8_t>(64, 0));
}

// Texts are untrusted: one without its zero at the very end of RDRAM is read up to there, and
// bottom-up lines stay inside the image.
TEST_F(TextImages, UntrustedTextsStayInside) {
    const uint32_t end = 0x80000000u + zarn::kRdramAccessibleSize;
    h.write_block(end - 3, std::vector<uint8_t>{'A', 'A', '#'});
    h.call(text_image_get, {end - 3, 0});
    ASSERT_NE(h.v0(), 0u);
    EXPECT_EQ(size_of(h.v0()).width, 13) << "a code cut off by the end of RDRAM ends the text";
    h.call(text_image_get, {end - 1, 0});
    EXPECT_EQ(size_of(h.v0()).width, 1);
    h.call(text_width_of_prefix, {end - 3, 0, 10});
    EXPECT_EQ(h.v0(), 12u);
    h.call(text_image_get, {0, 0});
    EXPECT_EQ(h.v0(), 0u) << "no text address, no image";

    // Bottom-up: the first line takes the bottom band, the next one lies 14 rows higher.
    const uint32_t rec = get("A\nB", 0x20);
    EXPECT_EQ(size_of(rec).height, 29);
    EXPECT_EQ(pixels(rec),
              (Pixels{{{0, 14}, 15}, {{1, 14}, 15}, {{2, 14}, 15}, {{3, 14}, 15}, {{4, 14}, 15}, {{0, 3}, 15}}));
    // Drawn directly, a glyph is clipped to its buffer's heap block.
    h.call(heap_alloc, {16});
    const uint32_t small = h.v0();
    const uint32_t next = small + 16;
    const auto after = h.read_block(next, 512);
    h.call(text_draw_glyph, {kText, small, 0, 5, 32, 0}); // rows 5.. lie past 16 bytes
    EXPECT_EQ(h.read_block(next, 512), after);
}

TEST_F(TextImages, RecordsAreFoundAgainAndReleased) {
    const uint32_t a = get("AB", 0);
    const uint32_t buffer = h.read_u32(a + ti::buffer), after_one = live();
    EXPECT_EQ(h.read_u16(a + ti::length), 2);
    EXPECT_EQ(h.read_u16(a + ti::hash), uint16_t('A' + ('B' << 1)));
    EXPECT_EQ(h.read_u16(a + ti::flags), 0);
    h.write_u8(buffer, 0x5A); // a redraw would clear this
    EXPECT_EQ(get("AB", 0), a);
    EXPECT_EQ(h.read_u8(buffer), 0x5A) << "found, not drawn again";
    EXPECT_EQ(live(), after_one);
    const uint32_t b = get("AB", 0x100);
    EXPECT_NE(b, a) << "another flag, another record";
    const uint32_t c = get("AA", 0);
    EXPECT_NE(c, a) << "new contents at the same address";

    // Released later: the next request draws a new record, the old buffer lives until the sweep.
    put(kText, "AB");
    h.call(text_image_release_later, {kText, 0});
    EXPECT_EQ(h.read_u32(a + ti::text), 0xFFFFFFFFu);
    const uint32_t d = get("AB", 0);
    EXPECT_NE(d, a);
    const uint32_t before_sweep = live();
    h.call(text_image_sweep);
    EXPECT_EQ(live(), before_sweep - 1);
    EXPECT_EQ(h.read_u32(a + ti::text), 0u);
    h.call(text_image_release, {kText, 0});
    EXPECT_EQ(h.read_u32(d + ti::text), 0u);

    // An image of a text built in the text cache gives its slot back when freed.
    h.call(text_cache_get, {0x1234, 0x5678});
    const uint32_t slot = h.v0();
    ASSERT_NE(slot, 0u);
    put(slot, "B");
    h.call(text_image_get, {slot + 0, 0});
    const uint32_t e = h.v0();
    h.call(text_image_free, {e});
    EXPECT_EQ(h.read_u32(slot + text_slot::key1), 0u);

    // The table holds 128 images: the 129th different text gets 0.
    h.call(text_term);
    h.call(text_init);
    const uint32_t fresh = live();
    for (uint32_t i = 0; i < 128; ++i) ASSERT_NE(get("A", 0, kText + 4 * i), 0u) << i;
    EXPECT_EQ(get("A", 0, kText + 4 * 128), 0u);
    EXPECT_EQ(live(), fresh + 128);
    h.call(text_term);
    EXPECT_EQ(live(), base_live - 4) << "fonts, table and cache freed with every image";
    for (uint32_t w : {game::data::text_image_table_ptr, game::data::text_cache_ptr, game::data::small_font_ptr,
                       game::data::large_font_ptr})
        EXPECT_EQ(h.read_u32(w), 0u);
    h.call(text_image_get, {kText, 0});
    EXPECT_EQ(h.v0(), 0u) << "no table, no image";
}

TEST_F(TextImages, Numbers) {
    const struct {
        uint32_t value, flags;
        std::string want;
    } rows[] = {{5, 0x2000, "0.5u2"}, {123, 0x2000, "12.3u2"}, {0x3FFFFF, 0, "-1"}, {0, 0, "0"},
                {1000, 0, "1000"},    {42, 0x7000, "42u7"},    {9, 0x1000, "9u1"}};
    for (const auto& r : rows) {
        h.call(text_format_int, {kBuf, r.value, r.flags});
        std::string got;
        for (uint32_t i = 0; h.read_u8(kBuf + i) != 0; ++i) got += char(h.read_u8(kBuf + i));
        EXPECT_EQ(got, r.want) << r.value;
        EXPECT_EQ(h.v0(), kBuf + got.size());
    }
    // The number word -1 (22 bits) draws '-' and '1'; the record keeps the request word.
    const uint32_t word = 0xC0000000u | 0x3FFFFF;
    h.call(text_image_get, {word, 0});
    const uint32_t rec = h.v0();
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(h.read_u32(rec + ti::text), word);
    EXPECT_EQ(h.read_u16(rec + ti::length), 0);
    EXPECT_EQ(size_of(rec).width, 3 + 4 + 1);
    EXPECT_EQ(pixels(rec), (Pixels{{{0, 7}, 15}, {{4, 7}, 15}}));
    h.call(text_image_get, {word, 0});
    EXPECT_EQ(h.v0(), rec);
}

TEST_F(TextImages, CursorPositions) {
    put(kText, "AB{C}\nA");
    const struct {
        uint32_t n, advance, pos;
    } rows[] = {{0, 6, 0}, {1, 5, 6}, {2, 8, 11}, {3, 8, 19}, {4, 8, 27}, {5, 0, 35}, {6, 6, 0}, {7, 0, 6}, {99, 0, 6}};
    for (const auto& r : rows) {
        h.call(text_width_of_prefix, {kText, 0, r.n});
        EXPECT_EQ(h.v0(), r.advance << 16 | r.pos) << "n " << r.n;
    }
}

TEST_F(TextImages, PaletteLoad) {
    const uint32_t word = 0x80360000, list = 0x80361000;
    h.write_u32(word, list);
    h.call(gfx_load_tlut16, {word});
    EXPECT_EQ(h.read_u32(word), list + 56);
    EXPECT_EQ(h.read_words(list, 14),
              (std::vector<uint32_t>{0x06000000, 0x00043F30, 0xFD100000, 0x00043F60, 0xE8000000, 0, 0xF5000100,
                                     0x07000000, 0xE6000000, 0, 0xF0000000, 0x0703C000, 0xE7000000, 0}));
}

TEST_F(TextImages, OutlineAndCornerFill) {
    // A single white pixel at (4, 2) of a 5-row image, 4 bytes a row.
    std::vector<std::vector<uint8_t>> one(5, std::vector<uint8_t>(4, 0));
    one[2][2] = 0xF0;
    image(one);
    h.call(text_fx_corner_fill, {kRec});
    EXPECT_EQ(rows_of(kRec), one) << "corner fill changes nothing";
    h.call(text_fx_outline, {kRec});
    auto want = one;
    want[1][2] = 0x10;
    want[3][2] = 0x10;
    want[2][1] = 0x01;
    want[2][2] = 0xF1;
    EXPECT_EQ(rows_of(kRec), want) << "four direct neighbours, no diagonals";

    // White above, below and left of the empty pixel (3, 2) (left in byte 1's high nibble).
    std::vector<std::vector<uint8_t>> three(5, std::vector<uint8_t>(4, 0));
    three[1][1] = 0x0F;
    three[3][1] = 0x0F;
    three[2][1] = 0xF0;
    image(three);
    h.call(text_fx_corner_fill, {kRec});
    auto filled = three;
    filled[2][1] = 0xF3;
    EXPECT_EQ(rows_of(kRec), filled);

    // Neighbour counts as a table: byte, row, threshold -> left count << 4 | right count.
    image(three);
    const struct {
        int j, i;
        uint8_t t;
        uint32_t want;
    } counts[] = {{1, 2, 0xFF, 0x03}, {1, 1, 0xFF, 0x20}, {0, 2, 0xFF, 0x01}, {1, 2, 0x22, 0x03},
                  {2, 2, 0x22, 0x00}, {1, 0, 0x22, 0x01}, {1, 4, 0x22, 0x01}, {0, 1, 0x22, 0x00}};
    for (const auto& c : counts) {
        h.call(text_neighbour_count, {kRec, uint32_t(c.j), uint32_t(c.i), c.t});
        EXPECT_EQ(h.v0(), c.want) << c.j << "," << c.i << " t " << int(c.t);
    }
}

TEST_F(TextImages, Bold) {
    const struct {
        std::vector<uint8_t> row, want;
    } rows[] = {{{0x0A, 0x00, 0xF0, 0x00}, {0x0A, 0xFF, 0xF0, 0x00}},
                {{0x00, 0xF0, 0x00, 0x00}, {0x0F, 0xF0, 0x00, 0x00}},
                {{0x00, 0x0F, 0x00, 0x00}, {0x00, 0xFF, 0x00, 0x00}},
                {{0x00, 0x00, 0x00, 0xF7}, {0x00, 0x00, 0xFF, 0xF7}},
                {{0x00, 0x00, 0x00, 0x0F}, {0x00, 0x00, 0x00, 0xFF}}};
    for (const auto& r : rows) {
        image({r.row});
        h.call(text_fx_bold, {kRec});
        EXPECT_EQ(rows_of(kRec)[0], r.want);
    }
}

TEST_F(TextImages, SlantMovesEachRowByItsLine) {
    // Every row: one pixel at x = 10 (byte 5, high nibble), and bytes 0..1 with ink that goes.
    const auto slanted = [&](uint32_t rows, uint32_t flags) {
        std::vector<std::vector<uint8_t>> img(rows, std::vector<uint8_t>{0x12, 0x34, 0, 0, 0, 0xA0, 0, 0, 0, 0});
        image(img);
        h.call(text_fx_slant, {kRec, flags});
        std::vector<int> shifts;
        for (const auto& row : rows_of(kRec)) {
            EXPECT_EQ(row[0], 0) << "the first byte ends up empty";
            int x = -1;
            for (int p = 4; p < 20; ++p)
                if (((p % 2 == 0 ? row[p / 2] >> 4 : row[p / 2] & 15)) == 0xA) x = p;
            shifts.push_back(x - 10);
        }
        return shifts;
    };
    EXPECT_EQ(slanted(15, 0), (std::vector<int>{3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 3}));
    const auto big = slanted(25, 0x8000);
    EXPECT_EQ(big[0], 5);
    EXPECT_EQ(big[3], 5);
    EXPECT_EQ(big[4], 4);
    EXPECT_EQ(big[23], 0);
    EXPECT_EQ(big[24], 5);
    // A slanted text gets 8 more pixels and is moved on drawing.
    const uint32_t rec = get("#4B", 0x1);
    EXPECT_EQ(size_of(rec).width, 4 + 5 + 1 + 8);
    EXPECT_EQ(pixels(rec), (Pixels{{{4 + 2, 3}, 15}})) << "row 3 of a small line moves 2";
}

} // namespace
