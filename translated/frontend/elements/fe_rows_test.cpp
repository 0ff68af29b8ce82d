// Result rows, statistics rows and the scroll bar, player cards and pad panels, and the name-entry
// fields and custom-entry cards, called directly as the element dispatcher calls them, with
// element records and tables planted by hand. Service fakes append one tag command each, so their
// place in the list shows, and answer one text-image record whose width a test sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../elem_rows.hpp"

namespace {

using namespace frontend;
using fe_test::hex;
using Words = std::vector<uint32_t>;

// Each planted block starts at least 64 KB from the next, so a list or table written by one call
// cannot run into another block. A new block needs its own gap; the card test at the end takes
// 0x804A0000 for its saved names.
constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kElement = 0x80420000, kRecord = 0x80430000,
                   kPool = 0x80480000, kDef = 0x80460000, kModelVerts = 0x80470000, kName = 0x80490000;
// Each tag is the first word of a two-word command whose second word is 0. The values differ from
// each other and from the real commands expected here, so a tag's position in the list gives the
// moment its service was called.
constexpr uint32_t kStringTag = 0xEE000002, kNumberTag = 0xEE000004, kLoadTag = 0xEE000006, kRowsTag = 0xEE000007,
                   kFixedTag = 0xEE000008, kCellTag = 0xEE000009;
// kFill0 with kFill1 and kTexel0 with kTexel1 are the two words of one combine command and must
// stay adjacent. kPrim is only the first word of a primitive-colour command; an RGBA word has to
// follow it.
constexpr uint32_t kSync = 0xE7000000, kFill0 = 0xFC51FEA3, kFill1 = 0x44FE773B, kTexel0 = 0xFC5196A3,
                   kTexel1 = 0x112CFE7F, kPrim = 0xFA000000;
// Both values are odd, so the direction of rounding shows in the expected words: 0x81 >> 1 is
// 0x40, 0xC9 >> 1 is 0x64 and 0xC9 >> 2 is 0x32. An even value would pass with either rounding.
constexpr uint8_t kAlpha = 0xC9, kGrey = 0x81;
// Template quads 0..6 as the microcode's triangle pairs.
const Words kQuad[7] = {{0xB1020604, 0x00020400}, {0xB10A0E0C, 0x000A0C08}, {0xB1121614, 0x00121410},
                        {0xB11A1E1C, 0x001A1C18}, {0xB1222624, 0x00222420}, {0xB12A2E2C, 0x002A2C28},
                        {0xB1323634, 0x00323430}};

// Joins command lists from left to right. The left operand is taken by value, so a chain of +
// keeps extending one temporary and leaves named lists such as kQuad unchanged.
Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Packs one level into red, green and blue with the alpha in the low byte: grey(0x40, 0x64) is
// 0x40404064. Nothing is masked, so both arguments must stay within 0..255 or they spill into the
// neighbouring component.
uint32_t grey(uint32_t l, uint32_t a) { return l << 24 | l << 16 | l << 8 | a; }
// Drops the top three address bits, since the vertex loads in the list carry physical addresses:
// 0x80470140 becomes 0x00470140.
uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }

// The fixture plants one element with its definition, model and text image. A test changes what it
// needs, calls run() and then compares three results: the returned command words, the log of
// service calls and the vertices left in the pool. Planted memory persists between runs of the
// same test; only the state that run() resets starts afresh.
class Rows : public ::testing::Test {
protected:
    // An element reaches its vertices through a chain: its definition names model 5, and entry 5
    // of the 16-byte model table holds kModelVerts. Expected loads are therefore kModelVerts plus
    // 16 bytes per vertex, so 0x80 is vertex 8, 0x100 vertex 16 and 0x140 vertex 20.
    Rows() {
        h.write_u32(data::fe_vertex_pool, kPool);
        h.write_u32(data::menu_dl_half, 0);
        tagger(text_draw_string_id, "string", 2, kStringTag);
        tagger(text_load_number, "number", 2, kNumberTag);
        tagger(text_load_string, "load", 2, kLoadTag);
        tagger(sprite_load_ci_rows, "rows", 3, kRowsTag);
        tagger(sprite_load_fixed_palette, "fixed", 1, kFixedTag);
        tagger(text_load_font_cell, "cell", 1, kCellTag);
        rig.answer(slot_pad_port, "pad", 1, 2);
        rig.answer(menu_side_outcome, "outcome", 1, 1);
        rig.answer(slot_character_name, "char_name", 1, kName);
        h.write_u32(kElement + element_rec::def, kDef);
        h.write_u8(kDef + element_def::model, 5);
        h.write_u32(data::element_model_rec + 16 * 5 + element_model::vertices, kModelVerts);
        h.write_u8(kElement + element_rec::alpha, kAlpha);
        h.write_u8(kElement + element_rec::grey, kGrey);
        text(100, 14);
    }
    // `word` is the address of the list cursor, not the cursor itself. The advanced cursor has to
    // be stored back, or the caller's next command would overwrite the tag.
    static void tag(uint8_t* rdram, uint32_t word, uint32_t t) {
        uint32_t c = rdram_read_u32(rdram, word);
        game::emit(rdram, c, t, 0);
        rdram_write_u32(rdram, word, c);
    }
    // A fake that records its arguments after the cursor, appends its tag and answers the record.
    void tagger(uint32_t vram, std::string name, unsigned nargs, uint32_t t) {
        // The lambda captures `this` and reads `record` when it is called, so a test can change
        // the answer between runs without registering the fake again. A call is logged in hex
        // without the cursor argument: number 42 with flags 0x2018 reads "number(2A,2018)".
        rig.fake(vram, "", 0, [this, name, nargs, t](uint8_t* rdram, RegisterContext* ctx) {
            std::string c = name + "(";
            for (unsigned i = 0; i < nargs; ++i) c += (i ? "," : "") + hex(gpr_u32(ctx, reg::a1 + i));
            rig.calls().push_back(c + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), t);
            set_result_u32(ctx, record);
        });
    }
    // Sets the size of the single text image that the tagging fakes answer. It also points
    // `record` back at it, which undoes an earlier `record = 0`.
    void text(int16_t width, int16_t height) {
        h.write_u16(kRecord + game::text_image::width, uint16_t(width));
        h.write_u16(kRecord + game::text_image::height, uint16_t(height));
        record = kRecord;
    }
    // Calls one draw routine with a fresh cursor, vertex pool position and call log, and returns
    // the words it appended. The length comes from the cursor, because words of an earlier, longer
    // run stay in memory behind the new list. Since the pool restarts too, vx(0) is the first
    // vertex of this run. Only the first value of `more` is passed on, as the third argument.
    Words run(const Routine& f, uint16_t code, std::initializer_list<uint32_t> more = {}) {
        h.write_u32(kCursor, kList);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        h.write_u16(kElement + element_rec::code, code);
        rig.calls().clear();
        if (more.size() == 0)
            h.call(f, {kCursor, kElement});
        else
            h.call(f, {kCursor, kElement, *more.begin()});
        return h.read_words(kList, (h.read_u32(kCursor) - kList) / 4);
    }
    // Looks at every second word, because each command is two words long. An operand that happens
    // to equal w0 does not count as a match.
    static bool has(const Words& w, uint32_t w0) {
        for (size_t i = 0; i < w.size(); i += 2)
            if (w[i] == w0) return true;
        return false;
    }
    static size_t count(const Words& w, uint32_t w0) {
        size_t n = 0;
        for (size_t i = 0; i < w.size(); i += 2) n += w[i] == w0;
        return n;
    }
    // Gives the operand of the first command that matches. Without a match it records a failure
    // and returns 0, so the test goes on and reports its remaining checks too.
    static uint32_t after(const Words& w, uint32_t w0) {
        for (size_t i = 0; i < w.size(); i += 2)
            if (w[i] == w0) return w[i + 1];
        ADD_FAILURE() << "no " << hex(w0);
        return 0;
    }
    const std::vector<std::string>& calls() { return rig.calls(); }
    // These four read the pool's 16-byte vertices: x and y at bytes 0 and 2, texture s and t at
    // bytes 8 and 10. Texture coordinates count 1/32 texel, so 100 texels read as 3200. The index
    // counts from the start of the pool, not from the slot a vertex is loaded into.
    int16_t vx(uint32_t i) const { return h.read_s16(kPool + 16 * i); }
    int16_t vy(uint32_t i) const { return h.read_s16(kPool + 16 * i + 2); }
    int16_t vs(uint32_t i) const { return h.read_s16(kPool + 16 * i + 8); }
    int16_t vt(uint32_t i) const { return h.read_s16(kPool + 16 * i + 10); }
    // Runs one step past the last character to write the terminating zero, which the length checks
    // in the drawing code look for.
    void string_at(uint32_t at, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) h.write_u8(at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    }

    fe_test::Rig rig;
    // Refers into `rig`, so it has to stay declared after it: members are initialised in order of
    // declaration.
    zarn_test::RdramHarness& h = rig.h;
    // The address the tagging fakes return; 0 stands for a service that has no text image to give.
    uint32_t record = 0;
};

// ---- result rows ----

TEST_F(Rows, ResultRowTintsVariantsBySixColoursAndKeepsTheModelsFrom12) {
    // Plants six 3-byte colours whose components run differently: red rises by 0x10, green falls
    // by 1 and blue by 2. A wrong entry, a wrong stride or swapped components therefore changes
    // the expected tint.
    for (uint32_t i = 0; i < 6; ++i)
        h.write_u8(data::elem_colour_table + 3 * i, uint8_t(0x10 * i)),
            h.write_u8(data::elem_colour_table + 1 + 3 * i, uint8_t(0x80 - i)),
            h.write_u8(data::elem_colour_table + 2 + 3 * i, uint8_t(0xFF - 2 * i));
    h.write_u16(kElement + element_rec::param2, 42);
    // The first and last variant of each group of six: 0..5 and 6..11 are tinted, 12..17 keep the
    // model's own colours.
    for (uint32_t v : {0u, 5u, 6u, 11u, 12u, 17u}) {
        SCOPED_TRACE(v);
        const Words w = run(elem_draw_result_row, uint16_t(0x7100 | v));
        // The bar is one wide quad over two template quads. Indices in triangle commands are
        // doubled, so these words name vertices 5, 7, 2 and 5, 2, 0: one side from quad 0, the
        // other from quad 1.
        const Words bar = {kPrim, grey(kGrey >> 1, kAlpha >> 1), kFill0, kFill1, 0xB10A0E04, 0x000A0400};
        if (v < 12) {
            // Variants 6..11 reuse the six colours. Variant 11 takes colour 5, which is (0x50,
            // 0x7B, 0xF5); half-way to white that gives (0xA7, 0xBD, 0xFA) and the word
            // 0xA7BDFAFF.
            const uint32_t c = v % 6;
            // Half-way to white: (X + 255) / 2 of each component.
            const uint32_t tint =
                ((0x10 * c + 255) / 2) << 24 | ((0x80 - c + 255) / 2) << 16 | ((0xFF - 2 * c + 255) / 2) << 8 | 0xFF;
            // Stops the test when the list is too short, since the next line forms an iterator
            // twelve words in.
            ASSERT_GE(w.size(), 12u);
            // Commands 0xB210 recolour a vertex that is already loaded. Vertices 2 and 5 (indices
            // 4 and 0xA) are the corners both triangles of the bar share, and they must be tinted
            // before the bar is drawn.
            EXPECT_EQ(Words(w.begin(), w.begin() + 12), (Words{kSync, 0, 0xB2100004, tint, 0xB210000A, tint} + bar));
            EXPECT_EQ(calls()[0], "number(2A,2018)");
        } else {
            EXPECT_EQ(Words(w.begin(), w.begin() + 6), bar);
            EXPECT_FALSE(has(w, 0xB2100004));
            EXPECT_EQ(calls()[0], "number(2A,1018)");
        }
        EXPECT_EQ(calls().back(),
                  "string(" + hex(h.read_u16(data::result_row_labels + 2 * v)) + ",8)"); // the label, by elem_label_fit
        // 0x0400207F loads eight vertices into slots 0..7. Only variants 6..11 need them, for the
        // names they draw besides the number and the label.
        EXPECT_EQ(has(w, 0x0400207F), v >= 6 && v < 12);
    }
}

TEST_F(Rows, ResultRowNamesSqueezeFrom128TexelsAndTheWorkingEntrysNamesComeFromItsService) {
    rig.answer(save_custom_entry_name, "entry_name", 1, kName + 0x100);
    string_at(kName + 0x100, "ENTRY");
    // 127 is the widest text left alone and 128 the first that is squeezed.
    for (int16_t width : {127, 128}) {
        SCOPED_TRACE(width);
        text(width, 14);
        h.write_u8(kElement + element_rec::requested, 3);
        const Words w = run(elem_draw_result_row, 0x7107);
        EXPECT_EQ(has(w, 0xB214000A), width >= 128);
        if (width >= 128) {
            // 0xB214 rewrites the texture coordinates of a loaded vertex, s in the high half and t
            // in the low half. Width << 21 is width x 32 in the high half. The two commands hit
            // vertices 5 and 7, one edge of quad 1; 0x1C0 is the text height, 14 x 32.
            EXPECT_EQ(after(w, 0xB214000A), uint32_t(width) << 21);
            EXPECT_EQ(after(w, 0xB214000E), uint32_t(width) << 21 | 0x1C0);
        }
        // The names use their own part of the model, which starts at vertex 20.
        EXPECT_EQ(after(w, 0x0400207F), phys(kModelVerts + 0x140));
        EXPECT_NE(std::find(calls().begin(), calls().end(), "char_name(3)"), calls().end());
    }
    // Bit 2 of the selector: the working entry's name (bit 0 chooses which).
    h.write_u8(kElement + element_rec::requested, 5);
    // Selector 5 is binary 101: bit 2 turns from the character-name service to the custom-entry
    // one, and with bit 0 set that service is asked for 0x11.
    run(elem_draw_result_row, 0x7107);
    EXPECT_NE(std::find(calls().begin(), calls().end(), "entry_name(11)"), calls().end());
    EXPECT_NE(std::find(calls().begin(), calls().end(), "load(" + hex(kName + 0x100) + ",8)"), calls().end());
    // A name that does not end within the working entry's 34 bytes is not read.
    h.fill(kName + 0x100, 40, 'A');
    run(elem_draw_result_row, 0x7107);
    // rfind with position 0 matches only at the start of the string, so this counts the calls to
    // the load service, whatever their arguments.
    EXPECT_EQ(
        std::count_if(calls().begin(), calls().end(), [](const std::string& c) { return c.rfind("load(", 0) == 0; }),
        0);
}

TEST_F(Rows, SlotLinesColourThePadLabelBySideAndMatchType10PutsOnlySlot0First) {
    // 0x108 and 0x308 are the label flags of the two sides, 0x8 those of the plain line. Slot 1
    // tells the match types apart: with type 0x10 it gets 0x308, with type 0x20 it still gets
    // 0x108. Slots 4 and 5 have bit 2 set and stay plain under either type, and type 0x80 gives
    // slot 0 the plain flags as well.
    struct Case {
        uint16_t type;
        uint16_t slot;
        uint32_t flags;
    };
    // Bit 2 of the slot word draws the plain line.
    const Case cases[] = {{0x80, 0, 0x8},   {0x10, 0, 0x108}, {0x10, 1, 0x308}, {0x20, 1, 0x108},
                          {0x20, 2, 0x308}, {0x1F, 3, 0x308}, {0x20, 5, 0x8},   {0x10, 4, 0x8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        h.write_u16(game::data::menu_mode_word, c.type);
        h.write_u16(kElement + element_rec::param2, c.slot);
        run(elem_draw_result_row, 0x7110);
        const std::string s = hex(c.slot);
        // The comparison covers the order as well as the arguments: pad label, outcome, then name.
        // Only the first of the three text calls lacks bit 31 in its flags.
        EXPECT_EQ(calls(), (std::vector<std::string>{"pad(" + s + ")", "string(2CA," + hex(c.flags) + ")",
                                                     "outcome(" + s + ")", "string(2CD,80000018)",
                                                     "char_name(" + s + ")", "load(" + hex(kName) + ",80000008)"}));
    }
    // The whole list: bar, the slot line's vertices, then pad label, outcome and name on quads 0..2;
    // a name of 128 texels squeezed on slots 9 and 11.
    text(128, 14);
    // The slot word is still 4 from the last case, so this is the plain line. 0x0410103F loads
    // four vertices into slots 8..11, which quad 2 then uses for the name.
    const Words w = run(elem_draw_result_row, 0x7110);
    EXPECT_EQ(w, (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), kFill0, kFill1, 0xB10A0E04, 0x000A0400, kSync, 0, kTexel0,
                        kTexel1, kPrim, grey(kGrey, kAlpha), 0x0410103F, phys(kModelVerts + 0x100), kStringTag, 0} +
                  kQuad[0] + Words{kStringTag, 0, 0xB2140008, 0x08000000, 0xB214000C, 0x080001C0} + kQuad[1] +
                  Words{kLoadTag, 0, 0xB2140012, 128u << 21, 0xB2140016, 128u << 21 | 0x1C0} + kQuad[2]));
    // Codes 0x710D..0x710F: the bar and a plain quad on vertices 8..11.
    for (uint16_t code : {0x710D, 0x710F}) {
        EXPECT_EQ(run(elem_draw_result_row, code),
                  (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), kFill0, kFill1, 0xB10A0E04, 0x000A0400, 0x0410103F,
                         phys(kModelVerts + 0x80)} +
                   kQuad[2]));
        EXPECT_TRUE(calls().empty());
    }
}

// ---- statistics ----

TEST_F(Rows, ScrollBarThumbSpansTheVisibleShareOfTheList) {
    // The extent word means different things to the two bars. The six-row bar (0x7700) reads it as
    // the rows beyond the first six, so 6 means a list of 12. The eight-row bar (0x7708) reads it
    // as the whole length, so 16 means 16. That is why the divisor reaches zero at -6 for one and
    // at 0 for the other.
    struct Case {
        uint16_t code;
        int32_t first, count;
        int16_t top, bottom, end; // the thumb's vertices lie at top + 2 and bottom - 1
    };
    const Case cases[] = {
        {0x7700, 0, 0, 8, 53, 54},   // six rows of six: the whole track
        {0x7700, 2, 6, 16, 37, 54},  // 48 x 2 / 12 + 6 = 14, (96 + 288) / 12 + 6 = 38
        {0x7708, 3, 16, 21, 54, 78}, // eight rows: 72 x 3 / 16 + 6 = 19, 72 x 8 / 16 = 36 long
        {0x7708, 2, 8, 26, 77, 78},  // (144 + 576) / 8 + 6 = 96, clipped at 78
        {0x7708, 0, 0, 8, 77, 78},   // a count of 0: the whole track instead of a division by zero
        {0x7700, 0, -6, 8, 53, 54},  // and -6 for the six-row bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        h.write_u32(data::menu_list_scroll, uint32_t(c.first));
        h.write_u32(data::menu_list_extent, uint32_t(c.count));
        const Words w = run(elem_draw_scroll_bar, c.code);
        // Loads eight pool vertices into slots 12..19: the thumb becomes quad 3 and the track quad
        // 4.
        EXPECT_EQ(after(w, 0x0418207F), phys(kPool));
        EXPECT_EQ(vx(0), 208);
        EXPECT_EQ(vy(0), c.top);
        EXPECT_EQ(vx(1), 218);
        EXPECT_EQ(vy(1), c.top);
        EXPECT_EQ(vx(2), 208);
        EXPECT_EQ(vy(2), c.bottom);
        EXPECT_EQ(vx(3), 218);
        EXPECT_EQ(vy(3), c.bottom);
        // Pool vertices 4..7 are the track. It reaches 2 units past the thumb on either side and
        // runs from y 6 to 54 or 78, whatever the scroll position.
        EXPECT_EQ(vx(4), 206);
        EXPECT_EQ(vy(4), 6);
        EXPECT_EQ(vx(7), 220);
        EXPECT_EQ(vy(7), c.end);
        EXPECT_EQ(h.read_u32(kPool + 12), 0xFFFFFFFFu);
    }
    // Arrows: bit 0 the first, bit 1 (six rows) or bit 2 (eight rows) the second; inactive at a
    // quarter of the alpha. Thumb in full alpha, the track over it at a quarter.
    const uint32_t a = kAlpha, q = kAlpha / 4;
    const Words tail =
        Words{kSync, 0, kFill0, kFill1, 0x0418207F, phys(kPool), kPrim, a} + kQuad[3] + Words{kPrim, q} + kQuad[4];
    const Words head = {kSync, 0, kTexel0, kTexel1, kRowsTag, 0};
    // These comparisons do not depend on the scroll values left by the last case: the thumb's
    // position is written to the vertex pool, and the list only names the pool's address.
    EXPECT_EQ(run(elem_draw_scroll_bar, 0x7701),
              (head + Words{kPrim, a} + kQuad[0] + Words{kPrim, q} + kQuad[1] + tail));
    EXPECT_EQ(calls(), std::vector<std::string>{"rows(0,10,7B)"});
    // 0x770E has bit 3 set for eight rows, bit 2 for an active second arrow and bit 0 clear. The
    // second arrow then sits on quad 2 instead of quad 1, because the longer bar ends lower.
    EXPECT_EQ(run(elem_draw_scroll_bar, 0x770E),
              (head + Words{kPrim, q} + kQuad[0] + Words{kPrim, a} + kQuad[2] + tail));
    EXPECT_EQ(run(elem_draw_scroll_bar, 0x7708),
              (head + Words{kPrim, q} + kQuad[0] + Words{kPrim, q} + kQuad[2] + tail));
}

TEST_F(Rows, RowShadesAlternateWithParityAndGrowLessThan64OverTheList) {
    // With K = 10, row 5 gets 64 + 640 / 32 = 84 and row 15 gets 64 + 1920 / 32 = 124. For kind
    // 0x75 with K = 100, row 99 gets 64 + 6336 / 100 = 127. K = -6 in the first kind and K = 0 in
    // the second make the divisor zero; the gradient is then dropped and parity alone leaves 0 or
    // 64.
    struct Case {
        bool chars;
        int32_t count, row;
        uint32_t shade;
    };
    // Kind 0x74: 64 (r AND 1) + 128 r / (2 K + 12); kind 0x75: 64 (r AND 1) + 64 r / K.
    const Case cases[] = {
        {false, 10, 4, 16}, {false, 10, 5, 84}, {false, 10, 15, 124}, {false, -6, 5, 64}, {false, -6, 4, 0},
        {true, 100, 2, 1},  {true, 100, 3, 65}, {true, 100, 99, 127}, {true, 0, 3, 64},   {true, 0, 2, 0},
    };
    // With the list at its start, the row number a case passes is also the row whose shade is
    // computed.
    h.write_u32(data::menu_list_scroll, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        h.write_u32(data::menu_list_extent, uint32_t(c.count));
        for (uint32_t r = 0; r < 100; ++r)
            h.write_u32(data::stats_row_copy + 4 * r, 1000); // no record: the shade alone
        // The two routines take their row from different places: the character row as a third
        // argument, the statistics row from the element's param2. The comma expression stores
        // param2 before the call.
        const Words w =
            c.chars ? run(elem_draw_char_stats_row, 0x7501, {uint32_t(c.row)})
                    : (h.write_u16(kElement + element_rec::param2, uint16_t(c.row)), run(elem_draw_stats_row, 0x7401));
        ASSERT_GE(w.size(), 6u);
        // The row's background is drawn by a called display list (0x06000000 with its address) in
        // the shade at half alpha. The second primitive colour sets the element's own grey and
        // alpha again for the text that follows.
        EXPECT_EQ(Words(w.begin(), w.begin() + 6),
                  (Words{kPrim, grey(c.shade, kAlpha >> 1), 0x06000000, c.chars ? 0x000D4848u : 0x000D4810u, kPrim,
                         grey(kGrey, kAlpha)}));
    }
}

TEST_F(Rows, NumbersFitTheirQuadFromTheirLimitOnWithTheEdgeAtWidthPlus7) {
    // One texel below the limit of 38, exactly on it, and well above it.
    for (int16_t width : {37, 38, 60}) {
        SCOPED_TRACE(width);
        text(width, 14);
        // elem_number_fit takes no element, so run() does not suit it, and the cursor and the call
        // log are reset here by hand.
        h.write_u32(kCursor, kList);
        rig.calls().clear();
        // The arguments after the cursor are the first vertex slot (8, hence quad 2), the limit in
        // texels, the number and the text flags.
        h.call(elem_number_fit, {kCursor, 8, 38, 1234, 0x80000018});
        const Words w = h.read_words(kList, (h.read_u32(kCursor) - kList) / 4);
        EXPECT_EQ(calls(), std::vector<std::string>{"number(4D2,80000018)"});
        // For width 38 this is 45 x 32 = 1440, or 0x05A00000. It goes to vertices 8 and 10, the
        // first and third corner of the quad, whereas a squeezed name changes the second and
        // fourth.
        const uint32_t s = uint32_t(width + 7) * 32 << 16;
        EXPECT_EQ(w, (width < 38 ? Words{kNumberTag, 0} + kQuad[2]
                                 : Words{kNumberTag, 0, 0xB2140010, s, 0xB2140014, s | 0x1C0} + kQuad[2]));
    }
}

TEST_F(Rows, StatsRowsHeaderDataAndPastTheEnd) {
    // The extent counts the rows beyond six, as it does for the six-row scroll bar, so 4 means ten
    // rows. The first visible row is 2.
    h.write_u32(data::menu_list_scroll, 2);
    h.write_u32(data::menu_list_extent, 4); // ten rows
    // Header: its list and four titles, the first loading the text palette.
    const Words head = run(elem_draw_stats_row, 0x7400);
    EXPECT_EQ(Words(head.begin(), head.begin() + 6),
              (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), 0x06000000, 0x000D47C8, kPrim, grey(kGrey, kAlpha)}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"string(283,18)", "string(284,80000018)", "string(285,80000018)",
                                                 "string(286,80000018)"}));
    EXPECT_EQ(Words(head.end() - 8, head.end()),
              (Words{kStringTag, 0, 0xB2140020, 0x09000000, 0xB2140024, 0x090001C0} + kQuad[4]));
    // Data row 2 + 3 = 5: label of entry first + v, two fitted numbers, two plain ones.
    h.write_u16(data::stats_row_labels + 2 * (2 + 1), 0x321);
    // Each row holds two words, so row 5 starts 5 x 8 = 40 bytes in. The shares below use the same
    // layout, and the four different values show which word ends up in which column.
    h.write_u32(data::stats_row_copy + 40, 11), h.write_u32(data::stats_row_copy + 4 + 40, 12);
    h.write_u32(data::stats_share + 40, 13), h.write_u32(data::stats_share + 4 + 40, 14);
    h.write_u16(kElement + element_rec::param2, 3);
    text(128, 14);
    const Words w = run(elem_draw_stats_row, 0x7401);
    EXPECT_EQ(calls(), (std::vector<std::string>{"string(321,8)", "number(B,80000018)", "number(C,80000018)",
                                                 "number(D,80002018)", "number(E,80002018)"}));
    // The label is squeezed from 128 texels on, at vertices 1 and 3 of quad 0.
    EXPECT_EQ(after(w, 0xB2140002), 128u << 21);
    EXPECT_EQ(after(w, 0xB2140006), 128u << 21 | 0x1C0);
    // The last share's quad follows its number directly, without texture commands between them,
    // although 128 texels would exceed the limit of a fitted number.
    EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{kNumberTag, 0} + kQuad[4]));
    // Row 2 + 8 = 10 is past the ten: its background, then the end of the element's list.
    h.write_u16(kElement + element_rec::param2, 8);
    // K is 4, so the divisor is 2 x 4 + 12 = 20 and the shade 64; row 10 is even and adds nothing
    // for parity.
    const uint32_t s = 128 * 10 / 20;
    // 0xB8000000 ends a display list. A row past the end writes it itself right after the
    // background, and no text service is called.
    EXPECT_EQ(run(elem_draw_stats_row, 0x7401),
              (Words{kPrim, grey(s, kAlpha >> 1), 0x06000000, 0x000D4810, kPrim, grey(kGrey, kAlpha), 0xB8000000, 0}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Rows, CharacterRowsShowTheRecordAndNumbersOutsideTheRosterAnEmptyRow) {
    // The row is found through a copied table: first row 1 plus argument 2 gives entry 3, which
    // holds character number 7. That number selects a 20-byte record of five words, planted as
    // 100..104 (0x64..0x68 in the log).
    h.write_u32(data::menu_list_scroll, 1);
    h.write_u32(data::menu_list_extent, 20);
    // The name takes two steps: number 7 gives id 0x1234, and the id gives the entry whose address
    // is loaded as the text.
    rig.answer(game::db_id_of_number, "db_id", 1, 0x1234);
    rig.answer(game::db_entry_of, "db_entry", 2, kName);
    for (uint32_t i = 0; i < 5; ++i) h.write_u32(game::data::char_records + 20 * 7 + 4 * i, 100 + i);
    h.write_u32(data::stats_row_copy + 4 * 3, 7); // row 1 + 2
    text(96, 14);
    const Words w = run(elem_draw_char_stats_row, 0x7503, {2});
    EXPECT_EQ(calls(), (std::vector<std::string>{"db_id(7)", "db_entry(1234,0)", "load(" + hex(kName) + ",8)",
                                                 "number(64,80000018)", "number(65,80000018)", "number(66,80000018)",
                                                 "number(67,80000018)", "number(68,80002018)"}));
    // At 96 texels this row's name is already squeezed, while the labels of the other rows start
    // at 128.
    EXPECT_EQ(after(w, 0xB2140002), 96u << 21);
    EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{kNumberTag, 0} + kQuad[5]));
    // 100 lies just above the roster and -1 just below it, so the check has to hold at both ends.
    // Each leaves six words: the background and the text colour.
    for (int32_t n : {100, -1, 1000}) {
        SCOPED_TRACE(n);
        h.write_u32(data::stats_row_copy + 4 * 3, uint32_t(n));
        EXPECT_EQ(run(elem_draw_char_stats_row, 0x7503, {2}).size(), 6u);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(Rows, TheWorkingEntrysSummaryRatesWinsPerThousandAndZeroWithoutMatches) {
    // `order` is the element's param2. With 1 the wins and losses trade places, and the rate
    // follows the figure now shown second: 1 of 4 gives 250 instead of 750. The rate is cut, not
    // rounded, so 5000 / 7 shows 714. With no matches it is 0 and no division takes place.
    struct Case {
        uint32_t matches, wins, losses, draws;
        uint16_t order;
        std::vector<uint32_t> shown;
    };
    const Case cases[] = {{4, 3, 1, 0, 0, {4, 3, 1, 0, 750}},
                          {4, 3, 1, 0, 1, {4, 1, 3, 0, 250}},
                          {0, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
                          {7, 5, 1, 1, 0, {7, 5, 1, 1, 714}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matches);
        h.write_u32(game::data::custom_work_entry + 0x24, c.matches),
            h.write_u32(game::data::custom_work_entry + 0x28, c.wins);
        h.write_u32(game::data::custom_work_entry + 0x2C, c.losses),
            h.write_u32(game::data::custom_work_entry + 0x30, c.draws);
        h.write_u16(kElement + element_rec::param2, c.order);
        const Words w = run(elem_draw_entry_stats_row, 0x7500);
        std::vector<std::string> want = {"string(25F,8)"};
        // The four counts share one text style, and the flags step by 0x1000 from 0x3018 to
        // 0x6018, column by column. The rate has its own flags and comes after them.
        for (uint32_t i = 0; i < 4; ++i)
            want.push_back("number(" + hex(c.shown[i]) + "," + hex(0x80003018 + 0x1000 * i) + ")");
        want.push_back("number(" + hex(c.shown[4]) + ",80002018)");
        want.push_back("string(265,80000008)");
        EXPECT_EQ(calls(), want);
        EXPECT_EQ(Words(w.begin(), w.begin() + 6),
                  (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), 0x06000000, 0x000D4880, kPrim, grey(kGrey, kAlpha)}));
        EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{kStringTag, 0} + kQuad[6]));
    }
}

// ---- player cards and pad panels ----

TEST_F(Rows, APlayerWithoutAControllerGetsExactlyItsShadow) {
    // Code 0x6410 is player 1 counting from 0, so with one controller connected this player is the
    // first without one.
    h.write_u32(data::fe_pad_count, 1);
    // Every player gets a list of drawable rows. The empty call log below therefore comes from the
    // missing controller and not from an empty list.
    for (uint32_t k = 0; k < 32; ++k) h.write_u32(data::stats_share + 4 * k, 0x15);
    // The shadow is drawn at a quarter of the alpha, on vertices 6..9. A player with a controller
    // gets it at half, as the next test shows.
    EXPECT_EQ(run(elem_draw_player_card, 0x6410),
              (Words{kSync, 0, kFill0, kFill1, kSync, 0, kPrim, kAlpha >> 2, 0xB10E1210, 0x000E100C}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Rows, PlayerCardHeaderAndItsRowKinds) {
    h.write_u32(data::fe_pad_count, 4);
    h.write_u16(kElement + element_rec::param2, 0xC03);
    // Strings are found in two steps: the row's kind gives a label index, and the label table
    // gives the string id. Kind 1 leads to index 7 and so to string 0x107.
    for (uint32_t i = 0; i < 64; ++i) h.write_u16(data::elem_label_strings + 2 * i, uint16_t(0x100 + i));
    h.write_u16(data::player_card_strings + 2 * 1, 7); // kind 1 -> label 7
    h.write_u16(data::player_card_strings + 2 * 0, 2); // kind 11 -> label 2
    // Each player has eight words, 32 bytes; code 0x6420 is player 2.
    const uint32_t list = data::stats_share + 32 * 2;
    // A word holds the row's kind above its low four bits. 0xB2 is kind 11 with value 2, and a
    // numbered row shows the value plus one, so 3. The negative words and the huge kind in
    // 0x7FFFFFF0 must be turned away before they index the string table.
    const uint32_t words[8] = {0x10, 0x53, 0xB2, 0xFFFFFFF3, 0x7FFFFFF0, 0xB1, 0xFFFFFFFF, 0x12};
    for (uint32_t k = 0; k < 8; ++k) h.write_u32(list + 4 * k, words[k]);
    text(100, 14);
    const Words w = run(elem_draw_player_card, 0x6420);
    // 0x0400185F loads six vertices into slots 0..5. The two recolouring commands change vertices
    // 2 and 3 after that load; placed before it they would be overwritten.
    const Words header = {kSync,      0,
                          kFill0,     kFill1,
                          kSync,      0,
                          kPrim,      kAlpha >> 1,
                          0xB10E1210, 0x000E100C,
                          kPrim,      grey(kGrey, kAlpha),
                          0x0400185F, phys(data::player_card_vtx + 48 * 3),
                          0xB2100004, 0xFFFF0000,
                          0xB2100006, 0xFFFF0000,
                          0xB1040A06, 0x00040600,
                          kSync,      0,
                          kPrim,      kAlpha,
                          kSync,      0,
                          kTexel0,    kTexel1};
    // Guards the iterator range below against a shorter list.
    ASSERT_GE(w.size(), header.size());
    EXPECT_EQ(Words(w.begin(), w.begin() + Words::difference_type(header.size())), header);
    // Row 0: a name on four pool vertices; row 1 an icon and its caption; rows 2 and 5 numbered
    // with both indicators; rows 3 and 6 (negative kinds) and 4 (no string for its kind) empty;
    // row 7 a second name at y 84.
    EXPECT_EQ(calls(), (std::vector<std::string>{"string(107,8)", "cell(3)", "string(11F,18)", "rows(30,10,7B)",
                                                 "rows(20,10,7B)", "number(3,8)", "string(102,18)", "rows(30,10,7B)",
                                                 "rows(20,10,7B)", "number(2,8)", "string(102,18)", "string(107,8)"}));
    EXPECT_EQ(count(w, 0x0400103F), 2u);
    EXPECT_EQ(count(w, 0x040038DF), 2u);
    // Only the two name rows take pool space, four vertices of 16 bytes each; icon, numbered and
    // empty rows take none.
    EXPECT_EQ(h.read_u32(data::fe_vertex_pool_next), kPool + 8 * 16);
    EXPECT_EQ(vx(0), -33);
    EXPECT_EQ(vy(0), -6); // 100 x 42 / 127 = 33
    EXPECT_EQ(vx(3), 33);
    EXPECT_EQ(vy(3), 6);
    EXPECT_EQ(vs(3), 3200);
    EXPECT_EQ(vt(3), 14 * 32);
    // Rows are 12 units apart, so row 7 is centred on 7 x 12 = 84 and its name reaches 6 units to
    // either side.
    EXPECT_EQ(vy(4), 84 - 6);
    EXPECT_EQ(vy(7), 84 + 6);
    EXPECT_EQ(after(w, 0x0400185F + 0), phys(data::player_card_vtx + 48 * 3)); // the header's row
    EXPECT_EQ(after(w, 0xB2140000), 100u << 21);
    EXPECT_EQ(after(w, 0x040038DF), phys(data::player_card_row_vtx));
}

TEST_F(Rows, NameRowsAre42Of127OfTheTextWideAndCaptionsAtLeast64) {
    h.write_u32(data::fe_pad_count, 1);
    h.write_u16(kElement + element_rec::param2, 0);
    // All eight rows start out as -1, which draws nothing, so the row written in each round is the
    // only source of pool vertices.
    for (uint32_t k = 0; k < 8; ++k) h.write_u32(data::stats_share + 4 * k, 0xFFFFFFFF);
    struct Case {
        int16_t width;
        int16_t half;
    };
    // Half the drawn width is width x 42 / 127, cut to a whole number: 3 gives 126 / 127 = 0, 4
    // gives 168 / 127 = 1 and 300 gives 12600 / 127 = 99. The texture still spans the full text
    // width, whatever the quad's size.
    for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{4, 1}, Case{127, 42}, Case{300, 99}}) {
        SCOPED_TRACE(c.width);
        text(c.width, 14);
        h.write_u32(data::stats_share, 0x20);
        run(elem_draw_player_card, 0x6400);
        EXPECT_EQ(vx(0), -c.half);
        EXPECT_EQ(vx(1), c.half);
        EXPECT_EQ(vs(1), c.width * 32);
    }
    // Without a text image the four vertices are still written, with zero size and zero texture
    // extent.
    record = 0; // no text image: an empty quad
    run(elem_draw_player_card, 0x6400);
    EXPECT_EQ(vx(1), 0);
    EXPECT_EQ(vs(1), 0);
    EXPECT_EQ(vt(3), 0);
    // An icon caption: narrower than 65 texels stretched over 64.
    for (const auto& [width, s] : {std::pair{30, 64}, {64, 64}, {65, 65}}) {
        text(int16_t(width), 14);
        h.write_u32(data::stats_share, 0x40);
        const Words w = run(elem_draw_player_card, 0x6400);
        // The texture edge is the larger of the text width and 64: a 30-texel caption uses 64 <<
        // 21, a 65-texel one 65 << 21.
        EXPECT_EQ(after(w, 0xB2140000), uint32_t(s) << 21) << width;
        EXPECT_EQ(after(w, 0xB2140006), uint32_t(s) << 21 | 0x1C0) << width;
    }
}

TEST_F(Rows, PadPanelTintIndicatorsAndThePictureIndexWrap) {
    struct Case {
        uint16_t code, param;
        int32_t pads;
        uint32_t descriptor;
    };
    // The picture index is the low byte of the code plus 0x28, kept to eight bits: 0x05 gives
    // 0x2D, 0xD7 gives 0xFF and 0xD8 wraps to 0. The low four bits of the code are the pad number,
    // plugged in while below the count; pad 2 of 2 is the first that is not.
    const Case cases[] = {
        {0x6505, 0xC01, 4, 0x2D}, {0x65D7, 0xC03, 8, 0xFF}, {0x65D8, 0x400, 16, 0}, {0x6502, 0xC02, 2, 0x2A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        h.write_u32(data::fe_pad_count, uint32_t(c.pads));
        h.write_u16(kElement + element_rec::param2, c.param);
        const Words w = run(elem_draw_pad_panel, c.code);
        const bool plugged = int32_t(c.code & 0xF) < c.pads;
        // The low two bits of param2 choose a tint: 0 grey, 1 blue, 2 red. Value 3 has no tint,
        // and the environment-colour command is then left out altogether.
        const uint32_t tints[3] = {0x808080FF, 0x0000FFFF, 0xFF0000FF};
        Words want = {kSync, 0, kFill0, kFill1};
        if ((c.param & 3) != 3) want = want + Words{0xFB000000, tints[c.param & 3]};
        want =
            want + Words{kPrim, 0xFFFFFF00 | (kAlpha >> 2)} + kQuad[1] + kQuad[2] + Words{kSync, 0, kTexel0, kTexel1};
        // A plugged pad sets the full alpha and draws an indicator for each of the bits 0x400 and
        // 0x800, on quads 3 and 4.
        if (plugged) {
            want = want + Words{kPrim, kAlpha};
            if (c.param & 0x400) want = want + Words{kRowsTag, 0} + kQuad[3];
            if (c.param & 0x800) want = want + Words{kRowsTag, 0} + kQuad[4];
        } else {
            // Here one image is loaded without a quad, and the alpha drops to half before the
            // picture is drawn.
            want = want + Words{kRowsTag, 0, kPrim, kAlpha >> 1};
        }
        EXPECT_EQ(w, (want + Words{kFixedTag, 0} + kQuad[0]));
        EXPECT_EQ(calls().back(), "fixed(" + hex(data::elem_image_descriptors + 8 * c.descriptor) + ")");
        // An unplugged pad never shows its indicators.
        if (!plugged) {
            // Both unplugged cases have the two indicator bits set, so the count of two calls, one
            // image and the picture, shows that the bits are ignored.
            EXPECT_EQ(calls().size(), 2u);
        }
    }
}

// ---- name entry and custom-entry cards ----

class NameEntry : public Rows {
protected:
    // The three strings lie at offsets 0, 0x38 and 0x5A of the working entry; the last two are 34
    // bytes apart. Scratch word 0 is the grid column, word 2 the field being edited and word 3 the
    // cursor position, here 5 and so at the end of "FIRST". The width service answers two numbers
    // in one word: 8 in the high half and 80 in the low half.
    NameEntry() {
        string_at(game::data::custom_work_entry, "ENTRY");
        string_at(game::data::custom_work_entry + 0x38, "FIRST");
        string_at(game::data::custom_work_entry + 0x5A, "SECOND");
        rig.answer(game::text_width_of_prefix, "width", 3, 8u << 16 | 80);
        h.write_u32(data::menu_scratch_words, 3);
        h.write_u32(data::menu_scratch_words + 8, 1);
        h.write_u32(data::menu_scratch_words + 0xC, 5);
        h.write_u8(data::menu_pulse, 0x40);
    }
};

TEST_F(NameEntry, TheBlockShowsWhileThePulseIs40OrMoreAndTheGridColumnAtMost14) {
    struct Case {
        uint8_t pulse;
        int32_t column, edited;
        bool block;
    };
    // Each hidden case fails on one condition alone: pulse, column or edited field. Pulse 0xC0
    // must show, so the byte is compared as unsigned; column -1 must show too, so the column is
    // compared as signed.
    const Case cases[] = {{0x3F, 3, 1, false}, {0x40, 3, 1, true},  {0x80, 14, 1, true}, {0xFF, 15, 1, false},
                          {0x00, 3, 1, false}, {0xC0, -1, 1, true}, {0x40, 3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pulse));
        h.write_u8(data::menu_pulse, c.pulse);
        h.write_u32(data::menu_scratch_words, uint32_t(c.column));
        h.write_u32(data::menu_scratch_words + 8, uint32_t(c.edited));
        const Words w = run(elem_draw_name_entry, 0x7D01);
        EXPECT_EQ(has(w, 0x0420103F), c.block);
        // The width is measured only when the block is drawn; otherwise the caption is the first
        // call.
        EXPECT_EQ(calls().front() == "width(80071CE8,8,5)", c.block);
    }
}

TEST_F(NameEntry, TheBlockAtTheEndStartsAfterTheLastCharacterWithTheWidthTheLibraryGives) {
    // 80 pixels to the cursor and 8 for the terminating position: 80 x 210 / 240 = 70 and
    // 88 x 210 / 240 + 1 = 78 model units.
    const Words w = run(elem_draw_name_entry, 0x7D01);
    const Words plate = {kPrim, grey(kGrey >> 1, kAlpha >> 1), kSync, 0, kFill0, kFill1};
    // The same four corners as quad 1, vertices 4..7, but listed in another order, so kQuad[1]
    // would not match.
    const Words box6 = {0xB10C0E0A, 0x000C0A08};
    // The plain shapes come first, caption plate, box and cursor block, and the combine mode
    // switches once to texture for the caption and the string. The block's vertices go to slots
    // 16..19 and so are drawn as quad 4.
    EXPECT_EQ(w, (plate + kQuad[0] + box6 + Words{0x0420103F, phys(kPool)} + kQuad[4] +
                  Words{kSync, 0, kTexel0, kTexel1, kPrim, grey(kGrey, kAlpha), kStringTag, 0} + kQuad[0] +
                  Words{kLoadTag, 0} + box6));
    EXPECT_EQ(calls(), (std::vector<std::string>{"width(80071CE8,8,5)", "string(2C6,8)", "load(80071CE8,80000008)"}));
    EXPECT_EQ(vx(0), 70);
    EXPECT_EQ(vy(0), -6);
    EXPECT_EQ(vx(1), 78);
    EXPECT_EQ(vy(1), -6);
    EXPECT_EQ(vx(2), 70);
    EXPECT_EQ(vy(2), 8);
    EXPECT_EQ(vx(3), 78);
    EXPECT_EQ(vy(3), 8);
    EXPECT_EQ(h.read_u32(kPool + 12), 0xFFFFFFFFu);
    // Without the string's text image the box stays untextured.
    record = 0;
    // The load is still called and leaves its tag, but no box follows it. The caption's quad
    // before it is drawn even without an image.
    const Words bare = run(elem_draw_name_entry, 0x7D01);
    EXPECT_EQ(Words(bare.end() - 4, bare.end()), (kQuad[0] + Words{kLoadTag, 0}));
}

TEST_F(NameEntry, FieldsTheirCaptionsStringsAndBoxes) {
    struct Case {
        uint16_t field;
        uint32_t caption, string, box;
    };
    h.write_u32(data::menu_scratch_words + 8, 99); // no field is being edited
    const Case cases[] = {
        {0, 0x2D4, game::data::custom_work_entry, 6},        {2, 0x2C7, game::data::custom_work_entry + 0x5A, 6},
        {4, 0x357, game::data::custom_work_entry, 8},        {5, 0x357, game::data::custom_work_entry, 10},
        {6, 0x356, game::data::custom_work_entry + 0x38, 8}, {7, 0x356, game::data::custom_work_entry + 0x5A, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const Words w = run(elem_draw_name_entry, uint16_t(0x7D00 | c.field));
        // A box joins vertices 4 and 5 to the pair that starts at `box`. For box 8 the words are
        // 0xB110120A and 0x00100A08: triangles 8, 9, 5 and 8, 5, 4. Boxes 8 and 10 therefore reach
        // further than box 6 from the same starting edge.
        const Words box = {0xB1000000 | (2 * c.box) << 16 | (2 * c.box + 2) << 8 | 0x0A, (2 * c.box) << 16 | 0x0A08};
        EXPECT_EQ(Words(w.end() - 4, w.end()), (Words{kLoadTag, 0} + box));
        EXPECT_EQ(calls(), (std::vector<std::string>{"string(" + hex(c.caption) + ",8)",
                                                     "load(" + hex(c.string) + ",80000008)"}));
    }
    // Fields 9 and 10: the caption plate and caption only, never a cursor.
    h.write_u32(data::menu_scratch_words + 8, 9);
    for (uint16_t f : {9, 10}) {
        EXPECT_EQ(run(elem_draw_name_entry, uint16_t(0x7D00 | f)),
                  (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), kSync, 0, kFill0, kFill1} + kQuad[0] +
                   Words{kSync, 0, kTexel0, kTexel1, kPrim, grey(kGrey, kAlpha), kStringTag, 0} + kQuad[0]));
        EXPECT_EQ(calls(), std::vector<std::string>{f == 9 ? "string(2C6,8)" : "string(2C7,8)"});
    }
    // Fields 3, 8 and above 10 name nothing: nothing is drawn.
    for (uint16_t f : {3, 8, 11, 0xFF}) {
        EXPECT_TRUE(run(elem_draw_name_entry, uint16_t(0x7D00 | f)).empty()) << f;
        EXPECT_TRUE(calls().empty());
    }
    // A string that does not end within its field is neither measured nor loaded.
    h.fill(game::data::custom_work_entry + 0x38, 34, 'A');
    // Field 1 is the edited one again and pulse and column still allow the block, so its absence
    // is due to the unterminated string alone. The caption is drawn as usual.
    h.write_u32(data::menu_scratch_words + 8, 1);
    const Words w = run(elem_draw_name_entry, 0x7D01);
    EXPECT_FALSE(has(w, 0x0420103F));
    EXPECT_EQ(calls(), std::vector<std::string>{"string(2C6,8)"});
}

TEST_F(NameEntry, TheTwoNamesPanelDrawsItsQuadsWhateverTheLoadsGive) {
    // The second round answers 0 for each text image, and the list must come out the same.
    for (uint32_t r : {kRecord, 0u}) {
        record = r;
        const Words w = run(elem_draw_entry_names, 0x7E00);
        // Each name covers two quads: 0 and 1 for the first, 2 and 3 for the second. All four are
        // drawn as plain plates first and then again as text, with one load for each pair.
        EXPECT_EQ(w, (Words{kPrim, grey(kGrey >> 1, kAlpha >> 1), kSync, 0, kFill0, kFill1} + kQuad[0] + kQuad[1] +
                      kQuad[2] + kQuad[3] + Words{kSync, 0, kTexel0, kTexel1, kPrim, grey(kGrey, kAlpha), kLoadTag, 0} +
                      kQuad[0] + kQuad[1] + Words{kSync, 0, kLoadTag, 0} + kQuad[2] + kQuad[3] + Words{kSync, 0}));
        EXPECT_EQ(calls(), (std::vector<std::string>{"load(80071CE8,80000008)", "load(80071D0A,80000008)"}));
    }
}

TEST_F(NameEntry, CustomEntryCardsSqueezeNamesFrom99PixelsAndAnEmptySlotShowsItsFrame) {
    constexpr uint32_t kSaved = 0x804A0000;
    rig.answer(save_custom_entry_name, "name", 1, kSaved);
    // The second name starts 23 bytes after the first, directly behind its field.
    rig.answer(save_custom_entry_name2, "name2", 1, kSaved + 23);
    string_at(kSaved, "SAVED");
    string_at(kSaved + 23, "NAME");
    // Type 0 marks an empty slot. The type is asked for first, and neither name is requested.
    rig.answer(save_custom_entry_byte, "type", 1, 0);
    const Words frame = {kPrim, grey(kGrey >> 1, kAlpha >> 1), 0x06000000, 0x000D48B8, kPrim, grey(kGrey, kAlpha)};
    EXPECT_EQ(run(elem_draw_custom_entry_card, 0x7903), frame);
    EXPECT_EQ(calls(), std::vector<std::string>{"type(3)"});
    rig.answer(save_custom_entry_byte, "type", 1, 2);
    // 98 is the widest name left alone, 99 the first squeezed: 99 << 21 is 0x0C600000.
    for (int16_t width : {98, 99}) {
        SCOPED_TRACE(width);
        text(width, 14);
        const Words w = run(elem_draw_custom_entry_card, 0x7903);
        EXPECT_EQ(calls(), (std::vector<std::string>{"type(3)", "string(2D7,8)", "name(3)", "load(804A0000,80000008)",
                                                     "string(1D8,80000008)", "name2(3)", "load(804A0017,80000008)"}));
        const uint32_t s = uint32_t(width) << 21;
        // Only the two loaded names are squeezed, at vertices 5 and 7 of quad 1 and 13 and 15 of
        // quad 3. The two fixed strings keep their texture coordinates at either width.
        Words want = frame + Words{kStringTag, 0} + kQuad[0] + Words{kLoadTag, 0};
        if (width >= 99) want = want + Words{0xB214000A, s, 0xB214000E, s | 0x1C0};
        want = want + kQuad[1] + Words{kStringTag, 0} + kQuad[2] + Words{kLoadTag, 0};
        if (width >= 99) want = want + Words{0xB214001A, s, 0xB214001E, s | 0x1C0};
        EXPECT_EQ(w, (want + kQuad[3]));
    }
    // A saved name without its end within its 23 bytes is not read; its quad still draws.
    h.fill(kSaved, 23, 'Z');
    const Words w = run(elem_draw_custom_entry_card, 0x7903);
    EXPECT_EQ(calls(), (std::vector<std::string>{"type(3)", "string(2D7,8)", "name(3)", "string(1D8,80000008)",
                                                 "name2(3)", "load(804A0017,80000008)"}));
    EXPECT_EQ(count(w, 0xB1121614), 1u);
}

} // namespace
