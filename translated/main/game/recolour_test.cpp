// Wrestler colours and marks: palettes rebuilt from tag lists (group precedence, the shade
// columns, entries 0 and 1 left alone, grey mode), the groups a slot offers, and marks painted
// byte for byte in every texture layout, with the marks-off setting and the per-slot colours.
#include <random>

#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace mr = game::model_rec;

constexpr uint32_t kSlot = 1;
// SetLookRecoloursEveryPartWithATagList spaces part palettes 0x40 apart from kPal, so part 22 ends
// at 0x5A0, past kList. That test therefore keeps its lists from kList + 0x1000 on.
constexpr uint32_t kPal = 0x80310000, kList = 0x80310100;

// Colour table cell (row, column): unique and recognisable.
uint16_t cell(uint32_t row, uint32_t col) { return uint16_t(0x8000 | row << 4 | col); }

// Fixture for the palette rebuild. A test sets the masks with groups(), loads the table with
// boot_table(), picks rows with choices() and points a part at its tag list with tag() before it
// calls the code.
class Recolour : public core_test::ArchiveTest {
protected:
    // Group masks: 0 = bits 1..5, 1 = bits 6..10 and bit 0, 2 = bits 1..3 (inside group 0).
    void groups() {
        // Group 2's bits all lie inside group 0's, so a tag such as 0x0006 matches both. The
        // rebuild runs through groups 0, 1, 2 in that order, so the later group's colour is the
        // one that stays.
        const uint16_t masks[] = {0x003E, 0x07C1, 0x000E};
        // A shift brings the masked tag down to a shade: 0x003E >> 1 and 0x07C0 >> 6 both give 31.
        // Group 1's bit 0 is shifted out, so it admits a tag without changing its shade.
        const uint8_t shifts[] = {1, 6, 1};
        for (unsigned g = 0; g < 3; ++g) {
            h.write_u16(game::data::colour_group_masks + 2 * g, masks[g]);
            h.write_u8(game::data::colour_group_shifts + g, shifts[g]);
        }
    }
    // The archive with the colour table (100 rows) as file 3020.
    void boot_table() {
        std::vector<uint16_t> table;
        for (uint32_t r = 0; r < 100; ++r)
            for (uint32_t c = 0; c < 16; ++c) table.push_back(cell(r, c));
        // Files are numbered from 1, so kColourTableFile - 1 two-byte fillers put the table at its
        // number. Adding or dropping a filler would make the code load another file.
        std::vector<std::vector<uint8_t>> files(kColourTableFile - 1, std::vector<uint8_t>{0, 0});
        files.push_back(zarn_test::palette_asset(table));
        boot(files);
    }
    // The values are rows of the colour table, one signed halfword per group and 6 bytes per slot,
    // in the layout the rebuild reads back.
    void choices(int16_t c0, int16_t c1, int16_t c2) {
        const int16_t c[] = {c0, c1, c2};
        for (unsigned i = 0; i < 3; ++i) h.write_u16(game::data::wrestler_colours + 6 * kSlot + 2 * i, uint16_t(c[i]));
    }
    // The 92 bytes of a slot are 23 list pointers, so k runs from 0 to 22; a zero pointer means
    // the part has no tags.
    void tag(uint32_t k, uint32_t list) { h.write_u32(game::data::wrestler_tag_lists + 92 * kSlot + 4 * k, list); }
};

// One palette of 16 entries carries all the cases, one tag per entry. Table cells have bit 15 set
// and the starting colours 0x1000 + i do not, so a kept entry cannot pass for a recoloured one.
TEST_F(Recolour, GroupPrecedenceAndShadeColumnsAsOneTable) {
    groups();
    boot_table();
    // Three different rows, so the row found in an entry tells which group wrote it.
    choices(2, 18, 84);
    struct Row {
        uint16_t tag;
        int row, col; // -1: the entry keeps its value
        const char* why;
    };
    // Worked through for 0x0030: masked with 0x003E and shifted by 1 it is shade 24, two shades
    // share a column, so the column is 15 - 24 / 2 = 3 and the cell is 16 * 2 + 3 = 35.
    const Row rows[] = {
        {0x0000, -1, -1, "entry 0 is never tagged"},
        {0x0001, -1, -1, "entry 1 lies inside group 1's mask but is never tagged"},
        {0x0030, 2, 3, "group 0, shade 24: column 15 - 12"},
        {0x003E, 2, 0, "group 0, shade 31: column 0"},
        {0x003C, 2, 0, "group 0, shade 30: the same column as 31"},
        {0x0020, 2, 7, "group 0, shade 16"},
        {0x0006, 84, 14, "groups 0 and 2: group 2 wins, shade 3"},
        {0x0002, 84, 15, "groups 0 and 2: group 2, shade 1"},
        {0x07C0, 18, 0, "group 1, shade 31"},
        {0x0040, 18, 15, "group 1, shade 1"},
        {0x0041, 18, 15, "group 1 with its bit 0"},
        {0x8000, -1, -1, "outside every mask"},
        {0x0050, -1, -1, "straddles groups 0 and 1"},
        {0x0010, 2, 11, "group 0, shade 8: column 15 - 4"},
        {0x0004, 84, 14, "groups 0 and 2: group 2, shade 2"},
        {0x07FE, -1, -1, "inside no single mask"},
    };
    for (uint32_t i = 0; i < 16; ++i) {
        h.write_u16(kList + 2 * i, rows[i].tag);
        h.write_u16(kPal + 2 * i, uint16_t(0x1000 + i));
    }
    tag(7, kList);
    h.call(wrestler_recolour_part, {kPal, kSlot, 7});
    for (uint32_t i = 0; i < 16; ++i) {
        const uint16_t want =
            rows[i].row < 0 ? uint16_t(0x1000 + i) : cell(uint32_t(rows[i].row), uint32_t(rows[i].col));
        EXPECT_EQ(h.read_u16(kPal + 2 * i), want) << rows[i].why;
    }
    EXPECT_EQ(live(), base_live) << "the colour table is freed";
}

// The whole table is greyed before any entry is copied, so the expected colours can be read from a
// separately greyed copy of the table at the same cell.
TEST_F(Recolour, GreyModeGreysTheTableFirst) {
    groups();
    boot_table();
    choices(3, 0, 0);
    h.write_u16(kList + 4, 0x003E);
    // Group 0 first writes row 3, column 15 here, then group 2 replaces it with row 0, column 15,
    // which is the cell compared below.
    h.write_u16(kList + 6, 0x0002); // groups 0 and 2; group 2's row is 0
    tag(2, kList);
    // The reference: the whole table greyed the way the game greys palettes.
    const uint32_t ref = 0x80320000;
    for (uint32_t r = 0; r < 100; ++r)
        for (uint32_t c = 0; c < 16; ++c) h.write_u16(ref + 2 * (16 * r + c), cell(r, c));
    // The count is in colours, not bytes: 100 rows of 16.
    h.call(gfx_palette_to_grey, {ref, 1600});
    h.write_u16(game::data::grey_mode, 1);
    h.call(wrestler_recolour_part, {kPal, kSlot, 2});
    EXPECT_EQ(h.read_u16(kPal + 4), h.read_u16(ref + 2 * (16 * 3 + 0)));
    EXPECT_EQ(h.read_u16(kPal + 6), h.read_u16(ref + 2 * 15));
    // Without this check the two comparisons above would also pass if greying changed nothing.
    EXPECT_NE(h.read_u16(kPal + 4), cell(3, 0));
}

// Runs the whole chain: the choices go to the colour store, which is faked here, then the parts
// with a tag list are rebuilt from what the store left in memory.
TEST_F(Recolour, SetLookRecoloursEveryPartWithATagList) {
    groups();
    boot_table();
    // The choices as the colour store leaves them (sign-extended bytes in, halfwords out).
    fakes.at(game::wrestler_set_colours, "set_colours", 4, [](uint8_t* rdram, RegisterContext* ctx) {
        // Adding 16 * i makes the stored rows differ from the arguments: 2, 1 and 0x7F become 2,
        // 17 and 159. The rebuild has to read the store's result; only row 2 matters to the 0x003E
        // tags.
        for (unsigned i = 0; i < 3; ++i)
            rdram_write_u16(rdram, game::data::wrestler_colours + 6 * kSlot + 2 * i,
                            uint16_t(gpr_u32(ctx, reg::a1 + i) + 16 * i));
    });
    // 0 and 22 are the two ends of the 23 list pointers, so a loop that starts late or stops early
    // fails here.
    const uint32_t parts[] = {0, 5, 22};
    for (uint32_t k : parts) {
        const uint32_t list = kList + 0x1000 + 0x40 * k, pal = kPal + 0x40 * k;
        h.write_u16(list + 2 * 4, 0x003E);
        tag(k, list);
        h.write_u32(game::data::slot_look_rec + 920 * kSlot + mr::kBytes * k + mr::palette, pal);
    }
    // Part 9 has a palette in its look record but no list, so the missing list alone must keep it
    // from being recoloured.
    const uint32_t untouched = kPal + 0x40 * 9;
    h.write_u32(game::data::slot_look_rec + 920 * kSlot + mr::kBytes * 9 + mr::palette, untouched);
    h.write_u16(untouched + 8, 0x1234);
    // The upper bits are noise: the choices are cut to their low byte and sign-extended, so
    // 0xFFFFFF02 arrives as 2 and 0x101 as 1.
    h.call(wrestler_set_look, {kSlot, 0xFFFFFF02u, 0x100u | 1u, 0x7Fu});
    EXPECT_EQ(fakes.calls_of("set_colours"), (std::vector<std::string>{"set_colours(1,2,1,7F)"}));
    for (uint32_t k : parts) EXPECT_EQ(h.read_u16(kPal + 0x40 * k + 8), cell(2, 0)) << "part " << k;
    EXPECT_EQ(h.read_u16(untouched + 8), 0x1234) << "a part without a tag list";
}

// Two ways to keep a colour: a missing list ends the call before the table is loaded, while a row
// outside the table skips just that entry and the loop goes on.
TEST_F(Recolour, MissingListOrRowKeepsThePalette) {
    groups();
    boot_table();
    h.write_u16(kPal + 4, 0x1111);
    // No tag list at index 4: nothing is loaded or written.
    const std::string log = log_of([&] { h.call(wrestler_recolour_part, {kPal, kSlot, 4}); });
    EXPECT_NE(log.find("no tag list"), std::string::npos);
    EXPECT_EQ(h.read_u16(kPal + 4), 0x1111);
    EXPECT_EQ(live(), base_live);
    // A row past the table's 100 keeps the entry; the rows that exist still apply.
    choices(200, 0, 0);
    h.write_u16(kList + 4, 0x003E);
    h.write_u16(kList + 6, 0x07C0);
    tag(4, kList);
    h.call(wrestler_recolour_part, {kPal, kSlot, 4});
    // Row 200 with shade 31 gives cell 16 * 200 + 15 - 15 = 3200, beyond the table's 1600 colours.
    EXPECT_EQ(h.read_u16(kPal + 4), 0x1111);
    EXPECT_EQ(h.read_u16(kPal + 6), cell(0, 0));
    // The skipped entry does not leave the function early, so the table block is still freed.
    EXPECT_EQ(live(), base_live);
}

TEST_F(Recolour, AvailableGroupsAsOneTable) {
    groups();
    struct Row {
        // Pairs of a part index and the first halfwords of its tag list.
        std::vector<std::pair<uint32_t, std::vector<uint16_t>>> lists;
        uint32_t want;
    };
    // Bit g of the result stands for group g, gathered over all the parts. 0x0006 fits groups 0
    // and 2 and so gives 1 + 4 = 5 by itself; 0x8000 adds nothing.
    const Row rows[] = {
        {{}, 0},
        {{{3, {0x0030}}, {20, {0x0006, 0x8000}}}, 5}, // groups 0 and 2 only
        {{{0, {0x0000, 0x0001}}}, 0},                 // entries 0 and 1 count for nothing
        {{{22, {0x07C0}}}, 2},
        {{{1, {0x0030, 0x0040}}, {2, {0x0006}}}, 7},
    };
    for (const Row& r : rows) {
        // Pointers and lists from the row before must go, since a leftover tag would add its group
        // to this result. 0x800 bytes cover the lists up to part 22.
        h.fill(game::data::wrestler_tag_lists + 92 * kSlot, 92, 0);
        h.fill(kList, 0x800, 0);
        for (const auto& [k, entries] : r.lists) {
            h.write_halfwords(kList + 0x40 * k, entries);
            tag(k, kList + 0x40 * k);
        }
        h.call(wrestler_available_mask, {kSlot});
        EXPECT_EQ(h.v0(), r.want);
    }
}

// ---- marks ----

constexpr uint32_t kMask = 0x80330000, kTex = 0x80340000, kTexPal = 0x80348000, kRec = 0x80350000;

// A fixed seed gives the same mask on each run. The 64 words hold 64 x 32 = 2048 bits, the size of
// a mask in all the layouts.
std::vector<uint32_t> random_mask(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> m(64);
    for (auto& w : m) w = rng();
    return m;
}

// Fixture for the mark tests, which write a mask, build a model record with texture() and then
// read back the texels and the palette.
class Marks : public core_test::ArchiveTest {
protected:
    // A texture of w x h texels of `n` colours, texels `fill`, in a model record at `rec`.
    void texture(uint32_t rec, uint32_t tex, uint32_t pal, uint32_t w, uint32_t h_, uint32_t n, uint8_t fill) {
        // Header as the painter reads it: width and height in a byte each, the colour count in a
        // halfword, texels from byte 8.
        h.write_u8(tex, uint8_t(w));
        h.write_u8(tex + 1, uint8_t(h_));
        h.write_u16(tex + 2, uint16_t(n));
        // 0x2000 bytes is more than the largest layout here takes (2048), so a write past the
        // texels shows up as a changed fill byte.
        h.fill(tex + 8, 0x2000, fill);
        h.fill(pal, 512, 0x11);
        h.write_u32(rec + mr::texture, tex);
        h.write_u32(rec + mr::palette, pal);
    }
};

// Whether mask bit (word, column) is clear.
bool clear(const std::vector<uint32_t>& m, uint32_t word, uint32_t col) { return ((m[word] >> (31 - col)) & 1u) == 0; }

// The expected image is worked out texel by texel from the mask, the reverse of the painter, which
// goes from mask bits to texels. A set bit leaves its texel alone and a clear one paints it.
TEST_F(Marks, EveryLayoutByteForByte) {
    struct Row {
        const char* name;
        uint32_t w, h, n;
        // Whether texel (row, column) is painted, from the mask's layout.
        std::function<bool(const std::vector<uint32_t>&, uint32_t, uint32_t)> painted;
    };
    const Row rows[] = {
        {"32x64, 8-bit", 32, 64, 256, [](auto& m, uint32_t r, uint32_t c) { return clear(m, r, c); }},
        {"32x64, 4-bit", 32, 64, 16, [](auto& m, uint32_t r, uint32_t c) { return clear(m, r, c); }},
        {"128x32, 4-bit, mirrored left to right", 128, 32, 16,
         [](auto& m, uint32_t r, uint32_t c) {
             // Folds the right half back: column 64 reads mask column 63 and column 127 reads
             // column 0.
             const uint32_t cc = c < 64 ? c : 127 - c;
             // A row of this layout takes two mask words, so row 1, column 40 is word 3, column 8.
             return clear(m, 2 * r + cc / 32, cc % 32);
         }},
        {"32x128, 4-bit, row pairs mirrored top to bottom", 32, 128, 16,
         [](auto& m, uint32_t r, uint32_t c) {
             // Rows 64..127 repeat rows 62, 63, 60, 61, ... 0, 1.
             const uint32_t rr = r < 64 ? r : 126 - 2 * ((r - 64) / 2) + (r % 2) - 64;
             // The order inside a pair is kept while the pairs run backwards: r = 64 gives 62, r =
             // 65 gives 63 and r = 127 gives 1.
             return clear(m, rr, c);
         }},
    };
    const auto mask = random_mask(57);
    h.write_words(kMask, mask);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The two nibbles of 0x12 differ from each other and from 0 and 15, so a swapped or
        // doubled nibble is noticed.
        const uint8_t fill = row.n == 256 ? 0x07 : 0x12;
        texture(kRec, kTex, kTexPal, row.w, row.h, row.n, fill);
        h.call(texture_paint_mask, {kRec, kMask, 0xABCD});
        const uint32_t bytes = row.n == 256 ? row.w * row.h : row.w * row.h / 2;
        const auto got = h.read_block(kTex + 8, 0x2000);
        uint32_t painted = 0;
        for (uint32_t r = 0; r < row.h; ++r)
            for (uint32_t c = 0; c < row.w; ++c) {
                const bool p = row.painted(mask, r, c);
                painted += p;
                uint8_t want;
                uint32_t at;
                if (row.n == 256) {
                    at = r * row.w + c;
                    want = p ? 0xFF : fill;
                } else {
                    at = (r * row.w + c) / 2;
                    const uint8_t nib = c % 2 == 0 ? 0xF0 : 0x0F;
                    want = uint8_t(p ? (fill | nib) : fill) & nib;
                    // Two texels share a byte, so each is compared through its own nibble; its
                    // neighbour is checked on its own turn.
                    ASSERT_EQ(got[at] & nib, want) << "texel " << r << "," << c;
                    continue;
                }
                ASSERT_EQ(got[at], want) << "texel " << r << "," << c;
            }
        // Keeps the row from passing with a mask or layout that paints next to nothing.
        EXPECT_GT(painted, 100u);
        for (uint32_t i = bytes; i < 0x2000; ++i) ASSERT_EQ(got[i], fill) << "past the texels, byte " << i;
        const uint32_t last = row.n - 1;
        EXPECT_EQ(h.read_u16(kTexPal + 2 * last), 0xABCD);
        EXPECT_EQ(h.read_u16(kTexPal + 2 * (last - 1)), 0x1111);
        if (row.n == 16) {
            // Entry 16 lies just past a 16-colour palette and must keep its fill.
            EXPECT_EQ(h.read_u16(kTexPal + 2 * 16), 0x1111);
        }
    }
}

TEST_F(Marks, SingleBitsLandOnBothMirrors) {
    // Word 0 bit 31 (column 0 of row 0) and word 3 bit 0 (column 63 of row 1) of a 128x32 texture.
    std::vector<uint32_t> mask(64, 0xFFFFFFFF);
    mask[0] = 0x7FFFFFFF;
    mask[3] = 0xFFFFFFFE;
    h.write_words(kMask, mask);
    texture(kRec, kTex, kTexPal, 128, 32, 16, 0);
    h.call(texture_paint_mask, {kRec, kMask, 0xF801});
    const auto got = h.read_block(kTex + 8, 2048);
    std::vector<uint8_t> want(2048, 0);
    // Column c goes to byte c / 2 and its mirror to byte 63 - c / 2 with the nibbles swapped.
    // Column 0 thus lands in bytes 0 and 63, column 63 in bytes 31 and 32 of row 1.
    want[0] = 0xF0;       // texel (0, 0)
    want[63] = 0x0F;      // texel (0, 127)
    want[64 + 31] = 0x0F; // texel (1, 63)
    want[64 + 32] = 0xF0; // texel (1, 64)
    EXPECT_EQ(got, want);
}

// The record has a palette but a null texture, and the painter must return before it writes the
// mark colour into entry 15.
TEST_F(Marks, ARecordWithoutTextureIsLeftAlone) {
    h.fill(kRec, mr::kBytes, 0);
    h.write_u32(kRec + mr::palette, kTexPal);
    h.write_u16(kTexPal + 30, 0x1111);
    const std::string log = log_of([&] { h.call(texture_paint_mask, {kRec, kMask, 0xF801}); });
    EXPECT_NE(log.find("no texture or palette"), std::string::npos);
    EXPECT_EQ(h.read_u16(kTexPal + 30), 0x1111);
}

TEST_F(Marks, SmallBlocksAreNotOverrunAndThePaintedColourIsGreyed) {
    // An all-clear mask paints 32 x 64 texels whatever the texture's size.
    h.write_words(kMask, std::vector<uint32_t>(64, 0));
    const auto block = [&](uint32_t bytes, uint8_t fill) {
        h.call(heap_alloc, {bytes});
        const uint32_t at = h.v0();
        h.fill(at, bytes, fill);
        return at;
    };
    struct Row {
        const char* why;
        uint32_t n;         // the header's colour count
        uint32_t tex_bytes; // header and texels
        bool palette_fits;
    };
    // Both sizes are far below what the painter walks: 1024 bytes of 4-bit texels against 128, and
    // 2048 bytes of 8-bit texels against 256. In the second row entry 255 sits at byte 510 of a
    // 32-byte palette, so the colour is neither written nor greyed.
    const Row rows[] = {
        {"16 x 16 4-bit, no colour count in its header (as our archive's textures)", 0, 8 + 128, true},
        {"16 x 16 8-bit with a 16-colour palette", 256, 8 + 256, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The guard blocks are allocated straight after the texture and the palette. An all-clear
        // mask would turn their 0x5A into 0xFF, so an overrun cannot go unseen.
        const uint32_t tex = block(r.tex_bytes, 0), guard1 = block(64, 0x5A), pal = block(32, 0x11),
                       guard2 = block(64, 0x5A);
        h.write_u8(tex, 16);
        h.write_u8(tex + 1, 16);
        h.write_u16(tex + 2, uint16_t(r.n));
        h.write_u32(kRec + mr::texture, tex);
        h.write_u32(kRec + mr::palette, pal);
        // The reference grey of the mark colour, greyed on its own.
        const uint32_t ref = block(16, 0);
        h.write_u16(ref, 0xF801);
        h.call(gfx_palette_to_grey, {ref, 1});
        h.write_u16(game::data::grey_mode, 1);
        const std::string log = log_of([&] { h.call(texture_paint_mask, {kRec, kMask, 0xF801}); });
        h.write_u16(game::data::grey_mode, 0);
        EXPECT_NE(log.find("smaller than the marks"), std::string::npos);
        for (uint32_t at : {guard1, guard2})
            EXPECT_EQ(h.read_block(at, 64), std::vector<uint8_t>(64, 0x5A)) << "the next block";
        // Every texel inside the block is painted: index 255, or index 15 in both nibbles.
        EXPECT_EQ(h.read_block(tex + 8, r.tex_bytes - 8), std::vector<uint8_t>(r.tex_bytes - 8, 0xFF));
        // Greying covers one colour from the painted entry on; started at the palette's beginning
        // it would change this one.
        EXPECT_EQ(h.read_u16(pal), 0x1111) << "entry 0 is neither painted nor greyed";
        EXPECT_EQ(h.read_u16(pal + 30), r.palette_fits ? h.read_u16(ref) : 0x1111) << "entry 15";
        for (uint32_t at : {tex, guard1, pal, guard2, ref}) h.call(heap_free, {at});
    }
    EXPECT_EQ(live(), base_live);
}

TEST_F(Marks, MarksOffAndSlotColours) {
    const uint32_t look = game::data::slot_look_rec + 920 * kSlot;
    // Ascending order matters: texture() fills 0x2000 bytes but the textures are 0x1000 apart, so
    // part 3's fill runs over the headers of parts 4 and 5, which are then written afterwards.
    for (uint32_t p : {3u, 4u, 5u})
        texture(look + mr::kBytes * p, kTex + 0x1000 * p, kTexPal + 0x400 * p, 32, 64, 16, 0);
    // Every mask paints texel (0, 0), except part 3's mask for bodies with bit 7 clear.
    std::vector<uint32_t> paint(64, 0x7FFFFFFF), none(64, 0xFFFFFFFF);
    h.write_words(game::data::mark_mask_part5, paint);
    h.write_words(game::data::mark_mask_part4, paint);
    h.write_words(game::data::mark_mask_part3, none);
    h.write_words(game::data::mark_mask_part3_alt, paint);
    const auto first = [&](uint32_t p) { return h.read_u8(kTex + 0x1000 * p + 8); };
    const auto last_colour = [&](uint32_t p) { return h.read_u16(kTexPal + 0x400 * p + 30); };

    h.write_u8((game::data::game_options + game::game_option::marks_off), 1);
    h.call(wrestler_apply_colour_tables, {kSlot});
    for (uint32_t p : {3u, 4u, 5u}) EXPECT_EQ(first(p), 0) << "marks off, part " << p;

    h.write_u8((game::data::game_options + game::game_option::marks_off), 0);
    h.call(wrestler_apply_colour_tables, {kSlot});
    EXPECT_EQ(first(5), 0xF0);
    EXPECT_EQ(first(4), 0xF0);
    EXPECT_EQ(first(3), 0x00) << "body type bit 7 clear: the first part-3 mask";
    // Part 3 gets the colour too, although its mask painted no texel: the palette entry is written
    // whatever the mask holds.
    for (uint32_t p : {3u, 4u, 5u}) EXPECT_EQ(last_colour(p), kRedMark);

    // Marks are switched off again because wrestler_paint_marks, unlike the call above, does not
    // look at that setting.
    h.write_u8((game::data::game_options + game::game_option::marks_off), 1);
    h.write_u8(game::data::wrestler_body_type + kSlot, 0x81);
    // Two bytes per colour, so offset 4 is index 2, the one passed below.
    h.write_u16(game::data::prop_tint + 4, 0x07C1);
    h.call(wrestler_paint_marks, {kSlot, 2});
    EXPECT_EQ(first(3), 0xF0) << "body type bit 7 set: the second part-3 mask, marks off or not";
    for (uint32_t p : {3u, 4u, 5u}) EXPECT_EQ(last_colour(p), 0x07C1);
}

} // namespace
