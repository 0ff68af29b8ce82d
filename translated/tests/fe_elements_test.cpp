// Element routines called directly, as the element dispatcher calls them, with element records
// built by hand: the words they append, the vertices they build and the services they ask.
// Service fakes append one tag command each, so their place in the list shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../frontend/elements.hpp"
#include "../frontend/menu_state.hpp"
#include "fe_fixture.hpp"

namespace {

using namespace frontend;
using fe_test::hex;
using Words = std::vector<uint32_t>;

// Checks the element drawing routines word for word: a test sets up image and element records in
// emulated memory, calls a routine with the address of a list cursor, and compares the display
// list and vertices it produced. Cursor and vertex pool position both live in emulated memory, so
// tests rewind them between draws to compare from the start again. The image and string fakes
// return the member record as their image, and the loader fakes append a tag through the same
// cursor.
constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kElement = 0x80420000, kRecord = 0x80430000,
                   kPixels = 0x80440000, kPool = 0x80480000, kText = 0x80450000;
constexpr uint32_t kTlutTag = 0xEE000001, kStringTag = 0xEE000002, kPrepareTag = 0xEE000003;

Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Vertex {
    int16_t x, y, z;
    int16_t s, t;
    uint32_t rgba;
    bool operator==(const Vertex&) const = default;
};
void PrintTo(const Vertex& v, std::ostream* os) {
    *os << "(" << v.x << "," << v.y << "," << v.z << " s" << v.s << " t" << v.t << " " << std::hex << v.rgba << ")";
}

class Elements : public ::testing::Test {
protected:
    Elements() {
        h.write_u32(kVertexPoolWord, kPool);
        h.write_u32(kDlHalf, 0);
        h.write_u32(kVertexPoolNext, kPool);
        tagger(at::gfx_load_tlut16, "tlut", 1, kTlutTag);
        // The lambda reads record when it is called, not when it is installed, so a test can
        // change the answer between draws; 0 stands for no image.
        rig.fake(at::img_cache_get, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            rig.calls().push_back("img(" + hex(gpr_u32(ctx, reg::a0)) + "," + hex(gpr_u32(ctx, reg::a1)) + ")");
            set_result_u32(ctx, record);
        });
        rig.fake(at::text_draw_string_id, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
            rig.calls().push_back("string(" + hex(gpr_u32(ctx, reg::a1)) + "," + hex(gpr_u32(ctx, reg::a2)) + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), kStringTag);
            set_result_u32(ctx, record);
        });
        rig.fake(0x800B3AB4, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
            rig.calls().push_back("prepare(" + hex(gpr_u32(ctx, reg::a1)) + "," + hex(gpr_u32(ctx, reg::a2)) + ")");
            tag(rdram, gpr_u32(ctx, reg::a0), kPrepareTag);
            set_result_u32(ctx, 1);
        });
        h.write_u32(kCursor, kList);
        // These two values show up in kPlate: grey 0x81 and alpha 0xC9 make the colour 0x818181C9,
        // and their halves 0x40 and 0x64 make the 0x40404064 before it.
        h.write_u8(kElement + element_rec::alpha, 0xC9);
        h.write_u8(kElement + element_rec::grey, 0x81);
    }
    // The word argument is the address of the cursor, not the cursor itself. The advanced position
    // is stored back, so a caller must reload it to append after the tag.
    static void tag(uint8_t* rdram, uint32_t word, uint32_t t) {
        uint32_t c = rdram_read_u32(rdram, word);
        game::emit(rdram, c, t, 0);
        rdram_write_u32(rdram, word, c);
    }
    void tagger(uint32_t vram, std::string name, unsigned nargs, uint32_t t) {
        rig.fake(vram, name, nargs, [t](uint8_t* rdram, RegisterContext* ctx) { tag(rdram, gpr_u32(ctx, reg::a0), t); });
    }
    // A text image of the shown width u, row width w and height hgt.
    void text(int16_t u, int16_t w, int16_t hgt) {
        h.write_u32(kRecord + game::text_image::buffer, kPixels);
        h.write_u16(kRecord + game::text_image::padded_width, uint16_t(w));
        h.write_u16(kRecord + game::text_image::height, uint16_t(hgt));
        h.write_u16(kRecord + game::text_image::width, uint16_t(u));
        record = kRecord;
    }
    Words list() const { return h.read_words(kList, (h.read_u32(kCursor) - kList) / 4); }
    Vertex vertex(uint32_t i) const {
        const uint32_t v = kPool + 16 * i;
        return {h.read_s16(v), h.read_s16(v + 2), h.read_s16(v + 4), h.read_s16(v + 8), h.read_s16(v + 10), h.read_u32(v + 12)};
    }
    uint32_t vertices_taken() const { return (h.read_u32(kVertexPoolNext) - kPool) / 16; }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    uint32_t record = 0;
};

constexpr uint32_t W = 0xFFFFFFFF, B = 0x000000FF;
const Words kPlate = {0xE7000000, 0, 0xFA000000, 0x40404064, 0xFC51FEA3, 0x44FE773B, 0xB1020604, 0x00020400,
                      0xE7000000, 0, 0xFA000000, 0x818181C9, 0xE7000000, 0, 0xFC5196A3, 0x112CFE7F};

TEST_F(Elements, LabelWidthFollowsItsTextAndStopsAt89Units) {
    // The box is centred on x = -3 and an odd unit goes to the left: 128 texels make 89 units,
    // from -48 to 41, and 400 texels get the same box. Narrow texts shrink to 2 units or none, yet
    // four vertices are still written.
    struct Case {
        int16_t u;
        int16_t left, right;
    } cases[] = {{127, -47, 41}, {128, -48, 41}, {400, -48, 41}, {0, -3, -3}, {1, -3, -3}, {3, -4, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        h.write_u32(kCursor, kList);
        h.write_u32(kVertexPoolNext, kPool);
        text(c.u, 128, 14);
        h.call(elem_draw_label, {kCursor, kElement, kText, 0x12340010});
        EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",18)"); // low 16 bits of the flags, or 8
        // The right edge addresses the full shown width in 1/32 texel even when the box is capped,
        // so a 400-texel text is squeezed, not cut: 400 x 32 = 12800.
        const int16_t s = int16_t(c.u * 32);
        EXPECT_EQ(vertex(0), (Vertex{c.left, -6, 0, 0, 32, W}));
        EXPECT_EQ(vertex(1), (Vertex{c.right, -6, 0, s, 32, W}));
        EXPECT_EQ(vertex(2), (Vertex{c.left, 6, 0, 0, 416, W}));
        EXPECT_EQ(vertex(3), (Vertex{c.right, 6, 0, s, 416, W}));
    }
    // The whole list of the last text: lrs = (128 x 14 + 3) / 4 - 1 = 447, dxt = 2055 / 8 = 256,
    // 8 words a line, tile size 127 x 13 in 10.2.
    EXPECT_EQ(list(), (kPlate + Words{0x0408103F, kPool & 0x1FFFFFFF, kTlutTag, 0, 0xFD500000, kPixels, 0xF5500000,
                                     0x07000000, 0xE6000000, 0, 0xF3000000, 0x071BF100, 0xE7000000, 0, 0xF5401000, 0,
                                     0xF2000000, 0x001FC034, 0xB10A0E0C, 0x000A0C08}));
}

TEST_F(Elements, LabelLoadOfAWideTallTextIsCappedAndNarrowRowsTakeOneWord) {
    text(100, 1024, 20); // 1024 x 20 / 4 = 5120 words: capped at 2047; 64 words a line
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    Words all = list();
    ASSERT_EQ(all.size(), 36u);
    EXPECT_EQ(all[27], 0x077FF020u); // lrs 2047, dxt 2111 / 64 = 32
    h.write_u32(kCursor, kList);
    text(2, 8, 4); // under 16 texels a row: one word a line
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    all = list();
    EXPECT_EQ(all[27], 0x07007800u); // lrs (32 + 3) / 4 - 1 = 7, dxt 2048
    // The tile size holds the last column and row in quarter texels, taken from the row width 8
    // and not the shown 2: 7 x 4 = 0x1C and 3 x 4 = 0xC.
    EXPECT_EQ(all[33], 0x0001C00Cu);
}

TEST_F(Elements, LabelWithoutAnImageRecordDrawsThePlateAlone) {
    record = 0;
    h.call(elem_draw_label, {kCursor, kElement, kText, 0});
    EXPECT_EQ(list(), kPlate);
    EXPECT_EQ(vertices_taken(), 0u);
}

TEST_F(Elements, SideNameAsksTheSidesNameAndLabelsItWithFlagsZero) {
    rig.answer(at::comp_side_name, "side", 1, kText);
    // Only the 3 of 0x2203 may reach the name lookup; the upper digits of the code are no part of
    // the side number.
    h.write_u16(kElement + element_rec::code, 0x2203);
    text(10, 16, 14);
    h.call(elem_draw_side_name, {kCursor, kElement});
    EXPECT_EQ(rig.calls_of("side"), std::vector<std::string>{"side(3)"});
    EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",8)");
    EXPECT_EQ(list().size(), 36u);
}

// One tile's words: the load of columns c0..c1 as 8-bit texels and the 4-bit render tile.
Words tile(uint32_t w, int c0, int c1, int hgt, int k) {
    // Four-bit texels are loaded as 8-bit ones, so columns halve to bytes and round up to 8-byte
    // words: columns 0..99 are 50 bytes, and (50 + 7) >> 3 = 7.
    const uint32_t line = uint32_t((((c1 - c0 + 1) >> 1) + 7) >> 3), bottom = uint32_t(4 * (hgt - 1));
    // Tile k uses edges k and k + 1 with two vertices each, starting at vertex 2k; the triangle
    // words hold doubled vertex indexes.
    const uint32_t a = uint32_t(2 * k);
    return {0xFD480000u | (w / 2 - 1), kPixels, 0xF5480000u | line << 9, 0x07000000, 0xE6000000, 0,
            0xF4000000u | uint32_t(2 * c0) << 12, 0x07000000u | uint32_t(2 * c1) << 12 | bottom, 0xE7000000, 0,
            0xF5400000u | line << 9, 0, 0xF2000000u | uint32_t(4 * c0) << 12, uint32_t(c1) << 14 | bottom,
            0xB1000000u | (2 * (a + 2)) << 16 | (2 * (a + 3)) << 8 | 2 * (a + 1), (2 * (a + 2)) << 16 | (2 * (a + 1)) << 8 | 2 * a};
}

TEST_F(Elements, WideNameTilesOf128Texels) {
    text(100, 104, 16);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(rig.calls_of("img").back(), "img(" + hex(kText) + ",8008)");
    EXPECT_EQ(list(), (Words{kTlutTag, 0, 0x0400103F, kPool & 0x1FFFFFFF} + tile(104, 0, 99, 16, 0)));
    // 100 texels fill 50 units, half a unit a texel, and the texture limits stop at the last
    // texel: 99 x 32 across and 15 x 32 = 480 down.
    EXPECT_EQ(vertex(0), (Vertex{-25, -6, 48, 0, 0, W}));
    EXPECT_EQ(vertex(1), (Vertex{-25, 6, 48, 0, 480, W}));
    EXPECT_EQ(vertex(2), (Vertex{25, -6, 48, 99 * 32, 0, W}));
    EXPECT_EQ(vertex(3), (Vertex{25, 6, 48, 99 * 32, 480, W}));

    // 300 texels: squeezed to 64 units, step 8192 / 300 = 27; one vertex load of 8.
    h.write_u32(kCursor, kList);
    h.write_u32(kVertexPoolNext, kPool);
    text(300, 304, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(list(), (Words{kTlutTag, 0, 0x0400207F, kPool & 0x1FFFFFFF} + tile(304, 0, 129, 14, 0) +
                          tile(304, 127, 257, 14, 1) + tile(304, 255, 299, 14, 2)));
    // Each full tile advances 27 units, from -32 to -5 to 22, and the last edge lands on 32. Tiles
    // share their inner edges, so three tiles need four edges, 8 vertices and not 12.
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
    EXPECT_EQ(h.read_u32(kCursor), kList);
    // 1919 texels: 14 tiles and 32 vertices, the most the microcode holds; 1920 would need 34.
    text(1919, 1920, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(h.read_u32(kList + 8), 0x040081FFu); // 32 vertices
    h.write_u32(kCursor, kList);
    h.write_u32(kVertexPoolNext, kPool);
    text(1920, 1920, 14);
    h.call(elem_draw_wide_name, {kCursor, kText});
    EXPECT_EQ(h.read_u32(kCursor), kList);
    EXPECT_EQ(vertices_taken(), 0u);
}

TEST_F(Elements, TextQuadEdgesByModeAndFraction) {
    // With m = 0 the quad is centred on 0; m = 1 puts it left of 0 and m = -1 right of 0, both
    // mirrored, with s running from 3200 down to 0. A zero width or fraction collapses the edges,
    // but the quad is still emitted.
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
        h.write_u32(kVertexPoolNext, kPool);
        text(c.u, 128, 14);
        h.call(elem_draw_text_quad, {kCursor, kRecord, uint32_t(c.f), uint32_t(c.m)});
        EXPECT_EQ(list(), (Words{0x0400103F, kPool & 0x1FFFFFFF, 0xB1020604, 0x00020400}));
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
    // The string load comes before the null record is seen, so its tag stays in the list. The pool
    // is not rewound here, and the 4 vertices counted below are those of the first draw.
    record = 0;
    h.call(elem_draw_string_quad, {kCursor, 7, 42, 0x10, 1});
    EXPECT_EQ(rig.calls_of("string").back(), "string(7,18)");
    EXPECT_EQ(list(), (Words{kStringTag, 0}));
    EXPECT_EQ(vertices_taken(), 4u);
}

TEST_F(Elements, FramePairShowsTheShownAndTargetFramesByParity) {
    const auto quad = [](uint32_t t0, uint32_t t1) {
        // A 64 x 64 image of 4-bit texels is 2048 bytes, loaded as 1024 16-bit texels: the last
        // index is 0x3FF, and 4 words a line give the step 2048 / 4 = 0x200.
        return Words{kPrepareTag, 0, 0xE6000000, 0, 0xF3000040, 0x073FF200, 0xE7000000, 0, 0xF5400800, 0,
                     0xF2000000, 0x000FC0FC, t0, t1};
    };
    const Words head = {0xE7000000, 0, 0xB6000000, 0x3000, 0xB7000000, 0x1000, 0xFC5196A3, 0x112CFE7F, 0xBA000E02, 0x8000};
    // The prepare argument is the frame times 64, so frame 3 asks for 0xC0. The even frame of a
    // pair goes to quad 0: frame 4 is there both as the target of 3 and as the shown value before
    // 5, so it keeps its quad when the shown value advances.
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
        // Stored as a byte but read back signed: -1 must reach the prepare call as -64, which is
        // 0xFFFFFFC0.
        h.write_u8(kElement + element_rec::shown, uint8_t(c.s));
        h.write_u8(kElement + element_rec::target, uint8_t(c.t));
        h.call(elem_draw_frame_pair, {kCursor, kElement, 23});
        EXPECT_EQ(rig.calls_of("prepare"), (std::vector<std::string>{c.first, c.second}));
        // The setup words appear once, and the second quad uses vertices 4 to 7. The routine
        // appends no vertex load of its own, so the eight vertices must come from elsewhere.
        EXPECT_EQ(list(), (head + quad(0xB1020604, 0x00020400) + Words{0xE7000000, 0} + quad(0xB1080C0E, 0x00080E0A)));
    }
}

} // namespace
