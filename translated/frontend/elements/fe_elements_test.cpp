// Element routines called directly, as the element dispatcher calls them, with element records
// built by hand: the words they append, the vertices they build and the services they ask.
// Service fakes append one tag command each, so their place in the list shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../elements.hpp"
#include "../menu_state.hpp"

namespace {

using namespace frontend;
using fe_test::hex;
using Words = std::vector<uint32_t>;

// The regions are at least 0x10000 bytes apart, so a list or vertex run that grows longer than
// expected does not spill into a neighbouring record within the sizes used here.
constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kElement = 0x80420000, kRecord = 0x80430000,
                   kPixels = 0x80440000, kPool = 0x80480000, kText = 0x80450000;
constexpr uint32_t kTlutTag = 0xEE000001, kStringTag = 0xEE000002, kPrepareTag = 0xEE000003, kNumberTag = 0xEE000004,
                   kSpriteTag = 0xEE000005, kLoadTag = 0xEE000006;
constexpr uint32_t kModel = 0x80460000, kCells = 0x80470000, kEntry = 0x80490000;

// The left operand is taken by value and returned, so long expected lists can be written as a
// chain of pieces without changing the shared constants they are built from.
Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fields of a 16-byte vertex that the tests compare. The two bytes at offset 6 are not part of
// it, so a difference there goes unnoticed.
struct Vertex {
    int16_t x, y, z;
    int16_t s, t;
    uint32_t rgba;
    bool operator==(const Vertex&) const = default;
};
// GoogleTest finds this by argument lookup and uses it when a comparison fails, so a wrong vertex
// shows as coordinates and colour instead of raw bytes.
void PrintTo(const Vertex& v, std::ostream* os) {
    *os << "(" << v.x << "," << v.y << "," << v.z << " s" << v.s << " t" << v.t << " " << std::hex << v.rgba << ")";
}

class Elements : public ::testing::Test {
protected:
    // Starts with an empty list and an untouched vertex pool, then replaces the services the
    // elements call. The fakes capture the fixture and read record and entry at the time of the
    // call, so a test can change an answer between two draws.
    Elements() {
        h.write_u32(data::fe_vertex_pool, kPool);
        h.write_u32(data::menu_dl_half, 0);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        tagger(game::gfx_load_tlut16, "tlut", 1, kTlutTag);
        rig.fake(img_cache_get, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            rig.calls().push_back("img(" + hex(gpr_u32(ctx, reg::a0)) + "," + hex(gpr_u32(ctx, reg::a1)) + ")");
            set_result_u32(ctx, record);
        });
        rig.fake(text_draw_string_id, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
            rig.calls().push_back("string(" + hex(gpr_u32(ctx, reg::a1)) + "," + hex(gpr_u32(ctx, reg::a2)) + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), kStringTag);
            set_result_u32(ctx, record);
        });
        // Answers 1 instead of the image record, and logs its two arguments after the cursor.
        rig.fake(sprite_prepare16_ci_from_row, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
            rig.calls().push_back("prepare(" + hex(gpr_u32(ctx, reg::a1)) + "," + hex(gpr_u32(ctx, reg::a2)) + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), kPrepareTag);
            set_result_u32(ctx, 1);
        });
        recording_tagger(text_load_number, "number", kNumberTag);
        recording_tagger(sprite_load_ci, "sprite", kSpriteTag);
        recording_tagger(text_load_string, "load", kLoadTag);
        // Appends nothing to the list. The rig logs the call as "entry(...)", and the answer is
        // whatever address the test has put in entry, with 0 standing for no entry.
        rig.fake(save_custom_entry, "entry", 1, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, entry); });
        h.write_u32(kCursor, kList);
        // Both values are odd so that halving them shows the rounding: alpha 0xC9 becomes 0x64 and
        // grey 0x81 becomes 0x40, which is the 0x40404064 in the expected plates.
        h.write_u8(kElement + element_rec::alpha, 0xC9);
        h.write_u8(kElement + element_rec::grey, 0x81);
    }
    // Does what a real service does to the list: reads the cursor, appends one command of two
    // words and stores the advanced cursor. Without the final store the element's next command
    // would overwrite the tag.
    static void tag(uint8_t* rdram, uint32_t word, uint32_t t) {
        uint32_t c = rdram_read_u32(rdram, word);
        game::emit(rdram, c, t, 0);
        rdram_write_u32(rdram, word, c);
    }
    void tagger(uint32_t vram, std::string name, unsigned nargs, uint32_t t) {
        rig.fake(vram, name, nargs,
                 [t](uint8_t* rdram, RegisterContext* ctx) { tag(rdram, gpr_u32(ctx, reg::a0), t); });
    }
    // A fake appending its tag and recording its arguments after the cursor; answers the record.
    void recording_tagger(uint32_t vram, std::string name, uint32_t t) {
        rig.fake(vram, "", 3, [this, name, t](uint8_t* rdram, RegisterContext* ctx) {
            std::string c = name + "(" + hex(gpr_u32(ctx, reg::a1));
            // The sprite loader receives just an image id after the cursor, so its third register
            // holds nothing worth logging.
            if (name != "sprite") c += "," + hex(gpr_u32(ctx, reg::a2));
            rig.calls().push_back(c + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), t);
            set_result_u32(ctx, record);
        });
    }
    // Rewinds the list and the vertex pool, sets the element's code and empties the call log. The
    // element's other fields and the current image record keep their values, and some tests rely
    // on that to see what an earlier draw left behind.
    void reset(uint16_t code) {
        h.write_u32(kCursor, kList);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        h.write_u16(kElement + element_rec::code, code);
        rig.calls().clear();
    }
    // A text image of the shown width u, row width w and height hgt.
    void text(int16_t u, int16_t w, int16_t hgt) {
        // The parameter names differ from the fields: u goes to width, the columns the text really
        // fills, and w to padded_width, the length of a stored row. Setting record at the end
        // makes the fakes answer with this image until a test changes it.
        h.write_u32(kRecord + game::text_image::buffer, kPixels);
        h.write_u16(kRecord + game::text_image::padded_width, uint16_t(w));
        h.write_u16(kRecord + game::text_image::height, uint16_t(hgt));
        h.write_u16(kRecord + game::text_image::width, uint16_t(u));
        record = kRecord;
    }
    // The length comes from the cursor, so words left in memory by an earlier and longer list are
    // not read.
    Words list() const { return h.read_words(kList, (h.read_u32(kCursor) - kList) / 4); }
    // Reads pool memory whether or not vertex i was taken in the last call. Old vertices stay
    // there after a rewind, so a test for "nothing drawn" has to check the list or the taken count
    // as well.
    Vertex vertex(uint32_t i) const {
        const uint32_t v = kPool + 16 * i;
        return {h.read_s16(v),     h.read_s16(v + 2),  h.read_s16(v + 4),
                h.read_s16(v + 8), h.read_s16(v + 10), h.read_u32(v + 12)};
    }
    uint32_t vertices_taken() const { return (h.read_u32(data::fe_vertex_pool_next) - kPool) / 16; }

    // The rig must be declared before h, because h is a reference to a member of it and members
    // are initialised in the order of declaration.
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    uint32_t record = 0, entry = 0;
};

// Opaque white and opaque black, with alpha in the lowest byte.
constexpr uint32_t W = 0xFFFFFFFF, B = 0x000000FF;
// Sixteen words: the shaded quad at half colour, then the full colour and the texture combine for
// the text that follows. The label's own commands therefore start at index 16 of a list.
const Words kPlate = {0xE7000000, 0, 0xFA000000, 0x40404064, 0xFC51FEA3, 0x44FE773B, 0xB1020604, 0x00020400,
                      0xE7000000, 0, 0xFA000000, 0x818181C9, 0xE7000000, 0,          0xFC5196A3, 0x112CFE7F};

// The quad's width grows with the text until 128 texels, where it stays at 89 units from -48 to
// 41. The texture coordinate is not capped: 400 texels still give s = 12800, so a longer text is
// squeezed and not cut. Widths 0 and 1 collapse to a quad of no width at -3.
TEST_F(Elements, LabelWidthFollowsItsTextAndStopsAt89Units) {
    struct Case {
        int16_t u;
        int16_t left, right;
    } cases[] = {{127, -47, 41}, {128, -48, 41}, {400, -48, 41}, {0, -3, -3}, {1, -3, -3}, {3, -4, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        h.write_u32(kCursor, kList);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        text(c.u, 128, 14);
        h.call(elem_draw_label, {kCursor, kElement, kText, 0x12340010});
        // The upper half of 0x12340010 is dropped and bit 8 is added: 0x0010 | 8 = 0x18.
        EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",18)"); // low 16 bits of the flags, or 8
        const int16_t s = int16_t(c.u * 32);
        EXPECT_EQ(vertex(0), (Vertex{c.left, -6, 0, 0, 32, W}));
        EXPECT_EQ(vertex(1), (Vertex{c.right, -6, 0, s, 32, W}));
        EXPECT_EQ(vertex(2), (Vertex{c.left, 6, 0, 0, 416, W}));
        EXPECT_EQ(vertex(3), (Vertex{c.right, 6, 0, s, 416, W}));
    }
    // The whole list of the last text: lrs = (128 x 14 + 3) / 4 - 1 = 447, dxt = 2055 / 8 = 256,
    // 8 words a line, tile size 127 x 13 in 10.2.
    EXPECT_EQ(list(), (kPlate + Words{0x0408103F, kPool & 0x1FFFFFFF, kTlutTag,   0,          0xFD500000,
                                      kPixels,    0xF5500000,         0x07000000, 0xE6000000, 0,
                                      0xF3000000, 0x071BF100,         0xE7000000, 0,          0xF5401000,
                                      0,          0xF2000000,         0x001FC034, 0xB10A0E0C, 0x000A0C08}));
}

TEST_F(Elements, LabelLoadOfAWideTallTextIsCappedAndNarrowRowsTakeOneWord) {
    text(100, 1024, 20); // 1024 x 20 / 4 = 5120 words: capped at 2047; 64 words a line
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    Words all = list();
    // 16 words of plate and 20 of label. Index 27 is the second word of the texel load, with the
    // last texel and the step per line; index 33 is the second word of the tile size.
    ASSERT_EQ(all.size(), 36u);
    EXPECT_EQ(all[27], 0x077FF020u); // lrs 2047, dxt 2111 / 64 = 32
    h.write_u32(kCursor, kList);
    text(2, 8, 4); // under 16 texels a row: one word a line
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    all = list();
    EXPECT_EQ(all[27], 0x07007800u); // lrs (32 + 3) / 4 - 1 = 7, dxt 2048
    // The tile size in 10.2 for 8 x 4 texels: (8 - 1) x 4 = 0x1C and (4 - 1) x 4 = 0x0C.
    EXPECT_EQ(all[33], 0x0001C00Cu);
}

// The plate's full colour and texture combine are still expected, since they come before the
// text's quad, but no palette load, no texel load and no vertex may follow them.
TEST_F(Elements, LabelWithoutAnImageRecordDrawsThePlateAlone) {
    record = 0;
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    EXPECT_EQ(list(), (kPlate));
    EXPECT_EQ(vertices_taken(), 0u);
}

TEST_F(Elements, SideNameAsksTheSidesNameAndLabelsItWithFlagsZero) {
    rig.answer(comp_side_name, "side", 1, kText);
    // Only the low byte of the code names the side, so 0x2203 asks for side 3. The address the
    // fake answers must then reach the image cache unchanged.
    h.write_u16(kElement + element_rec::code, 0x2203);
    text(10, 16, 14);
    h.call(elem_draw_side_name, {kCursor, kElement});
    EXPECT_EQ(rig.calls_of("side"), std::vector<std::string>{"side(3)"});
    EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",8)");
    EXPECT_EQ(list().size(), 36u);
}

// One tile's words: the load of columns c0..c1 as 8-bit texels and the 4-bit render tile.
Words tile(uint32_t w, int c0, int c1, int hgt, int k) {
    // A line is counted in 8-byte words of 4-bit texels, rounded up: columns 0 to 99 take 50
    // bytes, so 7 words. The bottom row is in 10.2, so 16 rows end at 60.
    const uint32_t line = uint32_t((((c1 - c0 + 1) >> 1) + 7) >> 3), bottom = uint32_t(4 * (hgt - 1));
    // Tile k is drawn on vertices 2k to 2k + 3. Its right edge is the left edge of tile k + 1, so
    // n tiles need 2n + 2 vertices.
    const uint32_t a = uint32_t(2 * k);
    // The load treats two 4-bit texels as one byte, which is why the row width is halved and the
    // load's column fields are 2 x column where the render tile has 4 x column.
    return {0xFD480000u | (w / 2 - 1),
            kPixels,
            0xF5480000u | line << 9,
            0x07000000,
            0xE6000000,
            0,
            0xF4000000u | uint32_t(2 * c0) << 12,
            0x07000000u | uint32_t(2 * c1) << 12 | bottom,
            0xE7000000,
            0,
            0xF5400000u | line << 9,
            0,
            0xF2000000u | uint32_t(4 * c0) << 12,
            uint32_t(c1) << 14 | bottom,
            0xB1000000u | (2 * (a + 2)) << 16 | (2 * (a + 3)) << 8 | 2 * (a + 1),
            (2 * (a + 2)) << 16 | (2 * (a + 1)) << 8 | 2 * a};
}

TEST_F(Elements, WideNameTilesOf128Texels) {
    // A text of 100 texels is drawn 50 units wide, from -25 to 25. The coordinates end at the last
    // texel, 99 and 15, and not at the image's size.
    text(100, 104, 16);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",8008)");
    EXPECT_EQ(list(), (Words{kTlutTag, 0, 0x0400103F, kPool & 0x1FFFFFFF} + tile(104, 0, 99, 16, 0)));
    EXPECT_EQ(vertex(0), (Vertex{-25, -6, 48, 0, 0, W}));
    EXPECT_EQ(vertex(1), (Vertex{-25, 6, 48, 0, 480, W}));
    EXPECT_EQ(vertex(2), (Vertex{25, -6, 48, 99 * 32, 0, W}));
    EXPECT_EQ(vertex(3), (Vertex{25, 6, 48, 99 * 32, 480, W}));

    // 300 texels: squeezed to 64 units, step 8192 / 300 = 27; one vertex load of 8.
    h.write_u32(kCursor, kList);
    h.write_u32(data::fe_vertex_pool_next, kPool);
    text(300, 304, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    // Tiles cover 128 columns each but load a margin: the second one shows 128 to 255 and loads
    // 127 to 257. The vertex command 0x0400207F stands for 8 vertices: 8 << 10 | 8 x 16 - 1.
    EXPECT_EQ(list(), (Words{kTlutTag, 0, 0x0400207F, kPool & 0x1FFFFFFF} + tile(304, 0, 129, 14, 0) +
                       tile(304, 127, 257, 14, 1) + tile(304, 255, 299, 14, 2)));
    // The inner edges advance by the step of 27 from -32 to -5 and 22. The last edge is held at
    // 32, because a third full step would reach 49 while just 44 of the 128 columns are left.
    const int16_t edges[4] = {-32, -5, 22, 32}, s[4] = {0, 128 * 32, 256 * 32, 299 * 32};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(vertex(2 * k), (Vertex{edges[k], -6, 48, s[k], 0, W})) << k;
        EXPECT_EQ(vertex(2 * k + 1), (Vertex{edges[k], 6, 48, s[k], 13 * 32, W})) << k;
    }
    EXPECT_EQ(vertices_taken(), 8u);
}

TEST_F(Elements, WideNameWithoutImageOrTooWideDrawsNothing) {
    record = 0;
    h.call(elem_draw_wide_name, {kCursor, kText});
    // The cursor has not moved, so not even the palette load that opens a drawn name may be
    // appended.
    EXPECT_EQ(h.read_u32(kCursor), kList);
    // 1919 texels: 14 tiles and 32 vertices, the most the microcode holds; 1920 would need 34.
    text(1919, 1920, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    // 32 << 10 | 32 x 16 - 1 = 0x81FF. It is read 8 bytes into the list, after the palette tag.
    EXPECT_EQ(h.read_u32(kList + 8), 0x040081FFu); // 32 vertices
    h.write_u32(kCursor, kList);
    // The name before this one took 32 vertices. The pool is rewound so that the count of 0 below
    // speaks for the refused name alone.
    h.write_u32(data::fe_vertex_pool_next, kPool);
    text(1920, 1920, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(h.read_u32(kCursor), kList);
    EXPECT_EQ(vertices_taken(), 0u);
}

// The third argument scales the width over 127: 100 x 42 / 127 = 33 to either side of 0 in mode 0.
// For other modes the sign decides the side, with 1 ending at x = 0 and -1 starting there, and s
// runs backwards from 3200 to 0. A fraction of 0 gives no width but keeps the s values.
TEST_F(Elements, TextQuadEdgesByModeAndFraction) {
    struct Case {
        int16_t u;
        int32_t f, m;
        int16_t x0, x1, s0, s1;
    } cases[] = {
        {127, 127, 0, -127, 127, 0, 4064}, {100, 42, 0, -33, 33, 0, 3200}, {100, 42, 1, -65, 0, 3200, 0},
        {100, 42, -1, 0, 65, 3200, 0},     {3, 42, 1, -1, 0, 96, 0},       {0, 42, 0, 0, 0, 0, 0},
        {100, 0, -5, 0, 0, 3200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + "/" + std::to_string(c.f) + "/" + std::to_string(c.m));
        h.write_u32(kCursor, kList);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        text(c.u, 128, 14);
        h.call(elem_draw_text_quad, {kCursor, kRecord, uint32_t(c.f), uint32_t(c.m)});
        EXPECT_EQ(list(), (Words{0x0400103F, kPool & 0x1FFFFFFF, 0xB1020604, 0x00020400}));
        // The corners alternate between black and white along the diagonals, so swapping two
        // vertices is caught even where their positions coincide.
        EXPECT_EQ(vertex(0), (Vertex{c.x0, -6, 0, c.s0, 0, B}));
        EXPECT_EQ(vertex(1), (Vertex{c.x1, -6, 0, c.s1, 0, W}));
        EXPECT_EQ(vertex(2), (Vertex{c.x0, 6, 0, c.s0, 448, W}));
        EXPECT_EQ(vertex(3), (Vertex{c.x1, 6, 0, c.s1, 448, B}));
    }
}

TEST_F(Elements, StringQuadLoadsItsStringThenTheQuadAndANullRecordDrawsNoQuad) {
    text(100, 128, 14);
    h.call(elem_draw_string_quad, {kCursor, 0x2D1, 42, 0, 0});
    EXPECT_EQ(rig.calls_of("string"), std::vector<std::string>{"string(2D1,8)"});
    EXPECT_EQ(list(), (Words{kStringTag, 0, 0x0400103F, kPool & 0x1FFFFFFF, 0xB1020604, 0x00020400}));
    EXPECT_EQ(vertex(1).x, 33);
    h.write_u32(kCursor, kList);
    // With no record the string service is still asked and its tag is in the list, so the check on
    // the record has to come after the load. The flags 0x10 gain bit 8 on the way.
    record = 0;
    h.call(elem_draw_string_quad, {kCursor, 7, 42, 0x10, 1});
    EXPECT_EQ(rig.calls_of("string").back(), "string(7,18)");
    EXPECT_EQ(list(), (Words{kStringTag, 0}));
    // The pool is not rewound between the two calls, so 4 is the first quad's share and shows that
    // the second call took none.
    EXPECT_EQ(vertices_taken(), 4u);
}

TEST_F(Elements, FramePairShowsTheShownAndTargetFramesByParity) {
    // The commands for one frame of the pair: prepare, load, a tile of 64 x 64 (63 x 4 = 0xFC in
    // both directions), then the two triangles passed in.
    const auto quad = [](uint32_t t0, uint32_t t1) {
        return Words{kPrepareTag, 0,          0xE6000000, 0,          0xF3000040, 0x073FF200, 0xE7000000,
                     0,           0xF5400800, 0,          0xF2000000, 0x000FC0FC, t0,         t1};
    };
    // Both bits of 0x3000 are cleared before 0x1000 is set. In the other order the clear would
    // remove the bit again.
    const Words head = {0xE7000000, 0,          0xB6000000, 0x3000,     0xB7000000,
                        0x1000,     0xFC5196A3, 0x112CFE7F, 0xBA000E02, 0x8000};
    // The row passed on is 64 x frame: frame 3 asks for 0xC0, frame 4 for 0x100, and -1 for
    // 0xFFFFFFC0. For 3 and 4, and again for 4 and 5, frame 4 comes first, so a frame stays on the
    // same quad while the shown value moves on to the target.
    struct Case {
        int8_t s, t;
        const char* first;
        const char* second;
    } cases[] = {{2, 2, "prepare(80,17)", "prepare(80,17)"},   // frame 2: rows 192..255 loaded
                 {3, 4, "prepare(100,17)", "prepare(C0,17)"},  // odd: quad 0 shows the target
                 {4, 5, "prepare(100,17)", "prepare(140,17)"}, // even: quad 0 shows the shown value
                 {-1, 0, "prepare(0,17)", "prepare(FFFFFFC0,17)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.s));
        h.write_u32(kCursor, kList);
        rig.calls().clear();
        h.write_u8(kElement + element_rec::shown, uint8_t(c.s));
        h.write_u8(kElement + element_rec::target, uint8_t(c.t));
        h.call(elem_draw_frame_pair, {kCursor, kElement, 23});
        EXPECT_EQ(rig.calls_of("prepare"), (std::vector<std::string>{c.first, c.second}));
        // The second quad uses vertices 4 to 7 and needs a sync before its load, since the first
        // one has just been drawn.
        EXPECT_EQ(list(), (head + quad(0xB1020604, 0x00020400) + Words{0xE7000000, 0} + quad(0xB1080C0E, 0x00080E0A)));
    }
}

// The panel colours of the fixture's element (grey 0x81, alpha 0xC9), the combines and quads.
const Words kHalf = {0xFA000000, 0x40404064}, kFull = {0xFA000000, 0x818181C9}, kSync = {0xE7000000, 0},
            kFill = {0xFC51FEA3, 0x44FE773B}, kTexel = {0xFC5196A3, 0x112CFE7F};
// Triangle commands hold twice the vertex number, so quad k starts at 8k. Its triangles are 4k +
// (1, 3, 2) and 4k + (1, 2, 0); quad 1 gives 0xB10A0E0C, 0x000A0C08.
Words quad_words(uint32_t k) {
    const uint32_t b = 8 * k;
    return {0xB1000000u | (b + 2) << 16 | (b + 6) << 8 | (b + 4), (b + 2) << 16 | (b + 4) << 8 | b};
}
Words tag_of(uint32_t t) { return {t, 0}; }

TEST_F(Elements, StringLabelSqueezesTextsOf128PixelsOrMoreByMode) {
    // Entry 5 of a table of 16-bit ids. The codes 0x6005 and 0x6305 both select it, since the
    // upper byte plays no part.
    h.write_u16(data::elem_label_strings + 2 * 5, 0x123);
    const Words head = kSync + kHalf + kFill + quad_words(0) + kSync + kFull + kTexel;
    // 127 and 128 sit on either side of the limit. The sign of the mode changes the string style,
    // 0x18 or 8, and also the edge that is refitted: vertices 0 and 2 for -1, vertices 1 and 3 for
    // 1.
    struct Case {
        int32_t mode;
        int16_t w; // 0: no record
        const char* call;
        Words fit;
    } cases[] = {
        {-1, 127, "string(123,18)", {}},
        {-1, 128, "string(123,18)", {0xB2140000, 128u << 21, 0xB2140004, 128u << 21 | 0x1C0}},
        {1, 127, "string(123,8)", {}},
        {1, 300, "string(123,8)", {0xB2140002, 300u << 21, 0xB2140006, 300u << 21 | 0x1C0}},
        {1, 0, "string(123,8)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.w));
        reset(0x6005);
        if (c.w)
            text(c.w, 320, 14);
        else
            record = 0;
        h.call(elem_draw_string_label, {kCursor, kElement, uint32_t(c.mode)});
        EXPECT_EQ(rig.calls_of("string"), std::vector<std::string>{c.call});
        EXPECT_EQ(list(), (head + tag_of(kStringTag) + c.fit + quad_words(0)));
    }
    // Mode 0: the string on a quad sized to it, width fraction 42.
    reset(0x6305);
    text(100, 128, 14);
    h.call(elem_draw_string_label, {kCursor, kElement, 0});
    EXPECT_EQ(rig.calls_of("string"), std::vector<std::string>{"string(123,8)"});
    EXPECT_EQ(list(), (head + tag_of(kStringTag) + Words{0x0400103F, kPool & 0x1FFFFFFF} + quad_words(0)));
    EXPECT_EQ(vertex(1).x, 33);
}

TEST_F(Elements, IndexedStringFitsOnlyVariantsOneAndFourAndRefusesPastTheVertexCache) {
    // The image is 50 texels wide, yet variants 1 and 4 must get s = 0x0800, or 64 texels. The fit
    // is a fixed one and must not follow the record.
    text(50, 64, 14);
    struct Case {
        uint32_t vv;
        const char* call;
        Words fit;
    } cases[] = {
        {0, "string(27D,8)", {}},  {1, "string(27E,18)", {0xB2140008, 0x08000000, 0xB214000C, 0x080001C0}},
        {2, "string(27F,18)", {}}, {4, "string(281,18)", {0xB2140020, 0x08000000, 0xB2140024, 0x080001C0}},
        {7, "string(284,18)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vv);
        reset(uint16_t(0x7600 | c.vv));
        h.call(elem_draw_indexed_string, {kCursor, kElement});
        EXPECT_EQ(rig.calls_of("string"), std::vector<std::string>{c.call});
        EXPECT_EQ(list(), (tag_of(kStringTag) + c.fit + kHalf + kSync + kFill + quad_words(c.vv) + kSync + kFull +
                           kTexel + quad_words(c.vv)));
    }
    // Checks the helper itself against written-out words. The highest index, 0x3E, is vertex 31,
    // the last that fits.
    EXPECT_EQ(quad_words(7), (Words{0xB13A3E3C, 0x003A3C38}));
    reset(0x7608);
    h.call(elem_draw_indexed_string, {kCursor, kElement});
    EXPECT_EQ(h.read_u32(kCursor), kList);
    // The refusal comes before the string service is asked, so a variant past 7 loads no texture
    // either.
    EXPECT_TRUE(rig.calls_of("string").empty());
}

TEST_F(Elements, PairFramedTextNumberAndNothing) {
    text(50, 64, 14);
    reset(0x6201);
    h.call(elem_draw_string_pair, {kCursor, kElement, 0x11, 0x22});
    // The main id is passed first but loaded last. The list below has a quad between the two loads
    // and none after the second, which leaves the main string's texture current.
    EXPECT_EQ(rig.calls_of("string"), (std::vector<std::string>{"string(22,8)", "string(11,8)"}));
    const Words back = {0xB10E0A08, 0x000E080C};
    EXPECT_EQ(list(), (kHalf + kSync + kFill + quad_words(0) + back + kSync + kFull + kTexel + tag_of(kStringTag) +
                       back + tag_of(kStringTag)));

    reset(0x0144);
    h.call(elem_draw_framed_text, {kCursor, kElement});
    // The list ends after the full colour: there is no texture combine and no second quad, because
    // this routine adds the plate alone.
    EXPECT_EQ(list(), (kHalf + kSync + kFill + quad_words(0) + kSync + kFull));

    reset(0x1302);
    h.call(elem_draw_number, {kCursor, kElement, uint32_t(-7), 0x7000});
    // The value travels as a plain 32-bit word, so -7 arrives as FFFFFFF9, and the style 0x7000
    // gains 0x18.
    EXPECT_EQ(rig.calls_of("number"), std::vector<std::string>{"number(FFFFFFF9,7018)"});
    EXPECT_EQ(list(),
              (kHalf + kSync + kFill + quad_words(1) + kSync + kFull + kTexel + tag_of(kNumberTag) + quad_words(1)));

    reset(0);
    h.call(elem_draw_nothing, {kCursor, kElement});
    EXPECT_EQ(h.read_u32(kCursor), kList);
}

TEST_F(Elements, PictureKeepsOnlyItsBadgeBitAndDrawsTheBadgeWhileItIsSet) {
    h.write_u16(data::elem_picture_ids + 2 * 3, 77);
    reset(0x5403);
    // The low byte is filled on purpose, to show that it is cleared in the element while bit 0x100
    // stays.
    h.write_u16(kElement + element_rec::param2, 0x1FF);
    h.call(elem_draw_picture_badge, {kCursor, kElement});
    EXPECT_EQ(h.read_u16(kElement + element_rec::param2), 0x100);
    EXPECT_EQ(rig.calls_of("sprite"), (std::vector<std::string>{"sprite(7C)", "sprite(4D)"}));
    // The badge is loaded and drawn on quad 2 first. The picture's load comes last with no quad
    // behind it, as it does when there is no badge.
    EXPECT_EQ(list(), (kSync + kTexel + tag_of(kSpriteTag) + quad_words(2) + kSync + tag_of(kSpriteTag)));
    // The badge stays until the screen logic clears the bit.
    reset(0x5403);
    // param2 is not written again after the reset, so this draw depends on the value the first
    // draw stored in the element.
    h.call(elem_draw_picture_badge, {kCursor, kElement});
    EXPECT_EQ(rig.calls_of("sprite").size(), 2u);
    reset(0x5403);
    h.write_u16(kElement + element_rec::param2, 0xFE);
    h.call(elem_draw_picture_badge, {kCursor, kElement});
    EXPECT_EQ(h.read_u16(kElement + element_rec::param2), 0);
    EXPECT_EQ(list(), (tag_of(kSpriteTag)));
}

TEST_F(Elements, StripHighlightsItsCellAndShowsItsNumberWhileLive) {
    h.write_u32(kModel + element_model::vertices, kCells);
    // The loop part of the strip: for each cell a load of its four vertices and quad 0. A skip of
    // -1 matches none and gives all 16.
    const auto cells = [](int skip) {
        Words w;
        for (int i = 0; i < 16; ++i)
            if (i != skip) w = w + Words{0x0400103F, (kCells + 64 * uint32_t(i)) & 0x1FFFFFFF} + quad_words(0);
        return w;
    };
    // 20 and -3 lie outside the strip and are taken as cells 15 and 0. The highlight starts at 7 x
    // cell - 56, so cell 7 starts at -7.
    struct Case {
        int8_t sel;
        int shown; // the cell taken
        int16_t x0;
    } cases[] = {{0, 0, -56}, {15, 15, 49}, {7, 7, -7}, {20, 15, 49}, {-3, 0, -56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.sel));
        reset(0x5C00);
        h.write_u16(kElement + element_rec::flags, 0x0C); // bits outside 0x53 leave it live
        h.write_u8(kElement + element_rec::requested, uint8_t(c.sel));
        h.call(elem_draw_number_strip, {kCursor, kElement, kModel});
        EXPECT_EQ(rig.calls_of("number"), std::vector<std::string>{"number(" + hex(uint32_t(c.shown + 1)) + ",18)"});
        // The order carries the meaning: number, highlight, selected cell, and only then the full
        // colour for the remaining cells. Setting the colour earlier would tint the selection as
        // well.
        EXPECT_EQ(list(), (kSync + kTexel + Words{0x0400103F, (kCells + 0x400) & 0x1FFFFFFF} + tag_of(kNumberTag) +
                           quad_words(0) + kSync + kFill + Words{0x0400103F, kPool & 0x1FFFFFFF} + quad_words(0) +
                           Words{0x0400103F, (kCells + 64 * uint32_t(c.shown)) & 0x1FFFFFFF} + quad_words(0) + kFull +
                           cells(c.shown)));
        const int16_t x0 = c.x0, x1 = int16_t(c.x0 + 7);
        EXPECT_EQ(vertex(0), (Vertex{x0, -7, 0, 0, 0, W}));
        EXPECT_EQ(vertex(3), (Vertex{x1, 7, 0, 0, 0, W}));
    }
    // The four bits of the idle mask 0x53, one at a time, so dropping a bit from the mask fails
    // here. The selection left from the last case is -3 and must have no effect on an idle strip.
    for (uint16_t flags : {0x01, 0x02, 0x10, 0x40}) {
        SCOPED_TRACE(flags);
        reset(0x5C00);
        h.write_u16(kElement + element_rec::flags, flags);
        h.call(elem_draw_number_strip, {kCursor, kElement, kModel});
        EXPECT_TRUE(rig.calls_of("number").empty());
        // Grey stays at 0x81 and the alpha alone is halved to 0x64. No cell is left out and no
        // vertices are built.
        EXPECT_EQ(list(), (kSync + kFill + Words{0xFA000000, 0x81818164} + cells(-1)));
    }
}

TEST_F(Elements, ValuePanelWeightClassesUnitsAndEmptyValues) {
    // Byte offsets into tables of 16-bit values: 8 is the label of variant 4, the weight, and 4
    // that of variant 2. Arena 1 likewise reads its unit factor at offset 2.
    h.write_u16(data::value_labels + 8, 0x44);
    h.write_u16(data::value_labels + 4, 0x22);
    h.write_u8(game::data::arena, 1);
    h.write_u16(data::unit_factors + 2, 30);
    text(20, 32, 14);
    struct Case {
        uint16_t v;
        uint32_t label;
    } cases[] = {{239, 596}, {240, 597}, {272, 597}, {273, 598}, {293, 598}, {294, 599}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        reset(0x6704);
        h.write_u16(kElement + element_rec::param2, c.v);
        h.call(elem_draw_value_panel, {kCursor, kElement});
        // A unit factor of 30 shows the value unchanged: V x 300 / 300.
        EXPECT_EQ(rig.calls(), (std::vector<std::string>{"string(44,8)", "number(" + hex(c.v) + ",80000018)",
                                                         "string(" + hex(c.label) + ",80000008)"}));
        EXPECT_EQ(list(), (tag_of(kStringTag) + quad_words(0) + tag_of(kNumberTag) + quad_words(1) +
                           tag_of(kStringTag) + quad_words(2)));
    }
    // The factor changes the number shown, 375 or 0x177, while the class label is chosen from the
    // stored value of 250.
    h.write_u16(data::unit_factors + 2, 45); // 250 x 450 / 300 = 375
    reset(0x6704);
    h.write_u16(kElement + element_rec::param2, 250);
    h.call(elem_draw_value_panel, {kCursor, kElement});
    EXPECT_EQ(rig.calls_of("number"), std::vector<std::string>{"number(177,80000018)"});

    reset(0x6702);
    // Variants other than the weight read the value field and not param2, which still holds 250
    // from the case above, and they use a different pair of text styles.
    h.write_u16(kElement + element_rec::value, 12);
    h.call(elem_draw_value_panel, {kCursor, kElement});
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"string(22,8008)", "number(C,80008098)"}));
    EXPECT_EQ(list(), (tag_of(kStringTag) + quad_words(0) + tag_of(kNumberTag) + quad_words(1)));

    // Nothing at all: the weight with no value, any other variant with a negative one.
    reset(0x6704);
    h.write_u16(kElement + element_rec::param2, 0x8000);
    h.call(elem_draw_value_panel, {kCursor, kElement});
    EXPECT_EQ(h.read_u32(kCursor), kList);
    reset(0x6702);
    // Read as a signed 16-bit value this is -1. The weight has a marker of its own, 0x8000 in
    // param2, so the two checks are not interchangeable.
    h.write_u16(kElement + element_rec::value, 0xFFFF);
    h.call(elem_draw_value_panel, {kCursor, kElement});
    EXPECT_EQ(h.read_u32(kCursor), kList);
}

TEST_F(Elements, ButtonLabelFitsTheLabelsCoordinatesAndValueOfMax) {
    h.write_u16(data::button_labels + 2 * 3, 0x55);
    text(40, 64, 14);
    reset(0x7203);
    h.call(elem_draw_button_label, {kCursor, kElement});
    EXPECT_EQ(rig.calls_of("string"), std::vector<std::string>{"string(55,8)"});
    // This backing has no sync between the half colour and the fill combine, unlike the entry
    // button's. The texture combine also comes before the full colour, the reverse of the panels'
    // order.
    const Words backing = kHalf + kFill + quad_words(0) + kSync + kTexel + kFull;
    // All four corners are rewritten from the image: 40 texels wide and 14 rows high, with 14 x 32
    // = 0x1C0. The padded row of 64 must not be used.
    EXPECT_EQ(list(), (backing + tag_of(kStringTag) +
                       Words{0xB2140000, 0, 0xB2140002, 40u << 21, 0xB2140004, 0x1C0, 0xB2140006, 40u << 21 | 0x1C0} +
                       quad_words(0)));
    record = 0; // no image: the quad keeps its coordinates
    reset(0x7203);
    h.call(elem_draw_button_label, {kCursor, kElement});
    EXPECT_EQ(list(), (backing + tag_of(kStringTag) + quad_words(0)));

    text(40, 64, 14);
    // Variant 2 reads its label from a table of 16-bit ids but its maximum from a table of bytes,
    // so the offsets are 4 and 2.
    h.write_u16(data::of_max_labels + 2 * 2, 0x66);
    h.write_u8(data::of_max_maxima + 2, 9);
    reset(0x7302);
    h.write_u16(kElement + element_rec::param2, 4);
    h.call(elem_draw_value_of_max, {kCursor, kElement});
    // The order is label, value, separator, maximum. Each text has to be drawn on its quad before
    // the next load replaces it, which the tags and quads of the list below confirm.
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"string(66,8)", "number(4,80000018)", "load(800D9670,80000008)",
                                                     "number(9,80000018)"}));
    EXPECT_EQ(list(), (tag_of(kStringTag) + Words{0x06000000, 0x000CE650} + tag_of(kNumberTag) + quad_words(1) +
                       tag_of(kLoadTag) + quad_words(2) + tag_of(kNumberTag) + quad_words(3)));
}

TEST_F(Elements, EntryButtonShowsTheEntrysNameOrAnEmptySlotLabel) {
    const Words backing = kHalf + kSync + kFill + quad_words(0) + kSync + kTexel + kFull;
    const Words text_quad = {0x0400103F, kPool & 0x1FFFFFFF, 0xB1020604, 0x00020400};
    text(100, 128, 14);
    entry = kEntry;
    // The entry exists but its first byte is 0, so it counts as empty and param2 chooses the
    // label.
    h.write_u8(kEntry, 0);
    // 0x7810 has selector 16, past the 15 saved entries, but its bit 0x10 still lets the save be
    // asked. Its param2 of 3 has no label of its own and falls back to 0x2D0.
    struct Case {
        uint16_t code, param;
        const char* label;
    } cases[] = {{0x7803, 1, "string(2D1,8)"},
                 {0x7803, 2, "string(2D5,8)"},
                 {0x7803, 0, "string(2D0,8)"},
                 {0x7810, 3, "string(2D0,8)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset(c.code);
        h.write_u16(kElement + element_rec::param2, c.param);
        h.call(elem_draw_entry_button, {kCursor, kElement});
        EXPECT_EQ(rig.calls(), (std::vector<std::string>{"entry(" + hex(c.code & 0xFF) + ")", c.label}));
        EXPECT_EQ(list(), (backing + tag_of(kStringTag) + text_quad));
        EXPECT_EQ(vertex(1).x, 33); // 100 x 42 / 127
    }
    // A first byte other than 0 makes the entry a used one. Its address is then passed on as the
    // string to load, and the name is drawn with fraction 36 where the empty labels have 42.
    h.write_u8(kEntry, 'K');
    reset(0x7802);
    h.call(elem_draw_entry_button, {kCursor, kElement});
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"entry(2)", "load(" + hex(kEntry) + ",8)"}));
    EXPECT_EQ(list(), (backing + tag_of(kLoadTag) + text_quad));
    EXPECT_EQ(vertex(1).x, 28); // 100 x 36 / 127
    // Selectors past the save's 15 entries without the working entry's bit read no entry.
    for (uint16_t code : {0x780F, 0x7820}) {
        reset(code);
        h.write_u16(kElement + element_rec::param2, 2);
        h.call(elem_draw_entry_button, {kCursor, kElement});
        // 0x0F and 0x20 are neither below 15 nor carry bit 0x10. The entry still holds a name at
        // this point, so the empty label and the absence of an "entry" call show that the save is
        // not asked.
        EXPECT_EQ(rig.calls(), std::vector<std::string>{"string(2D5,8)"});
    }
}

} // namespace
