// Layout lists through the interpreter: each item form as the words it appends and the calls it
// makes (the texture emitters, loaders and palette load stand in as recorders that append one
// tag command each), the bars' edges, the backdrop commands, centring, the image and picture
// sizes by ramp and scale, the markers' advances, the strips' rows and the four text styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../../tests/core_fixture.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../menu_state.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace frontend;
using fe_test::hex;

// Scratch memory for a draw: kCursor holds the address where the next command goes, kList is where
// the commands start, and kHeader holds the item pointer and count that point at the 12-byte
// records at kItems.
constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kHeader = 0x80420000, kItems = 0x80420100;
constexpr uint32_t kText = 0x80430000;       // the text word our items draw
constexpr uint32_t kTextRecord = 0x80440000; // its text image
constexpr uint32_t kPixels = 0x80450000;
constexpr uint32_t kImage = 0x80460000;    // raw texels of image-table images
constexpr uint32_t kContents = 0x80470000; // asset images with headers, 0x1000 apart
// Offsets inside an asset image: the palette sits at 0x10 and the texels at 0x30, so the expected
// addresses are the image's base plus these.
constexpr uint32_t kPal = 0x10, kTexels = 0x30;
// First words of the recorders' tag commands. A tag found between real commands shows where in the
// list the replaced routine was called, which the call log alone cannot tell.
constexpr uint32_t kTexrect = 0xEE000001, kQuad = 0xEE000002, kTlut = 0xEE000003, kPair = 0xEE000004,
                   kLoadCi = 0xEE000005, kRows = 0xEE000006;

// An item as draw() stores it: word at offset 0, x at 4, y at 6 and flags at 8. The flags field is
// not always a set of bits: for a bar it is the length.
struct Item {
    uint32_t word;
    int16_t x, y;
    uint32_t flags;
};
using Words = std::vector<uint32_t>;
using Calls = std::vector<std::string>;

// The 16 words of a filled bar, corners in quarter pixels. For (478, 10)-(480, 29) the lower right
// corner gives 480 x 4 = 0x780 and 29 x 4 = 0x74, so 0xE4780074, and the upper left gives 0x778
// and 0x28, so 0x00778028.
Words texrect_bar(int x0, int y0, int x1, int y1, uint32_t ramp) {
    return {0xFA000000,
            0xFFFFFF00 | ramp,
            0xE7000000,
            0,
            0xFCFFFFFF,
            0xFFFDF6FB,
            0xE4000000u | ((uint32_t(x1) * 4 & 0xFFF) << 12) | (uint32_t(y1) * 4 & 0xFFC),
            ((uint32_t(x0) & 0x3FF) * 4) << 12 | (uint32_t(y0) * 4 & 0xFFF),
            0xB4000000,
            0,
            0xB3000000,
            0x04000400,
            0xE7000000,
            0,
            0xFC5196A3,
            0x112CFE7F};
}
// Packs a screen position in quarter pixels, x in the high half and y in the low: (30, 40) becomes
// 0x007800A0. The mask keeps a negative y from spilling into the x half.
uint32_t position(uint32_t /*vertex*/, int x, int y) { return (uint32_t(x) * 4) << 16 | (uint32_t(y) * 4 & 0xFFFF); }
// A palette load written out in the list. The palette image forms expect these words and not the
// kTlut tag, so a change that sent them through gfx_load_tlut16 would fail the cases. The address
// is cut to its low 29 bits.
Words palette(uint32_t pal) {
    return {0xFD100000, pal & 0x1FFFFFFF, 0xE8000000, 0,          0xF5000100, 0x07000000, 0xE6000000,
            0,          0xF0000000,       0x0703C000, 0xE7000000, 0};
}
// Joins arguments the way the recorders log them. The cast to 32 bits makes a negative value print
// as its two's complement, so -20 reads FFFFFFEC.
std::string args(std::initializer_list<int64_t> a) {
    std::string s;
    for (int64_t v : a) s += (s.empty() ? "" : ",") + hex(uint32_t(v));
    return s;
}
// Lets the cases join runs of words. The left side is taken by value, so the shared pieces such as
// image_open stay unchanged.
Words operator+(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs layout_draw_list against replaced neighbours. The fakes look up `ready` and `marker` at the
// moment of the call, so a test may change either map between draws without registering anything
// again.
class Layout : public ::testing::Test {
protected:
    Layout() {
        // The tables go into memory before a test body runs, so a later descriptor() call
        // overrides an entry instead of being overwritten.
        for (const zarn_test::OverlayBlock& b : zarn_test::frontend_layout_data()) h.write_block(b.vram, b.bytes);
        zarn_test::register_routine(game::db_const_zero);
        // The argument count includes the cursor, so 9 logs eight values. The last number is the
        // returned result: 0 for the emitters, 1 for the sprite loaders, whose result decides
        // whether the caller goes on to draw.
        recorder(layout_emit_texrect_image, "texrect", 9, kTexrect, 0);
        recorder(layout_emit_quad_image, "quad", 9, kQuad, 0);
        // Unnamed, so it leaves no entry in the call log and shows up only as its tag in the list.
        recorder(game::gfx_load_tlut16, "", 1, kTlut, 0);
        recorder(sprite_prepare_ci_pair, "pair", 6, kPair, 1);
        recorder(sprite_load_ci, "load_ci", 2, kLoadCi, 1);
        recorder(sprite_load_ci_rows, "rows", 4, kRows, 1);
        // This fake logs its two arguments and emits nothing, which is why the backdrop cases
        // expect an empty list of words.
        rig.fake(layout_set_backdrop_targets, "backdrop", 2);
        // Logs the id and flags itself, then answers with the address held in `ready`, or 0 for an
        // id that is absent, which the drawing code treats as not ready.
        rig.fake(img_cache_get, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            const uint32_t id = gpr_u32(ctx, reg::a0);
            rig.calls().push_back("img(" + args({id, gpr_u32(ctx, reg::a1)}) + ")");
            const auto it = ready.find(id);
            set_result_u32(ctx, it == ready.end() ? 0 : it->second);
        });
        // Answers by the pair of arguments, read as signed because the second may be -1. A pair
        // that is absent gives 0. Nothing is logged.
        rig.fake(menu_entry_marker_code, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            const auto it = marker.find({gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1)});
            set_result_u32(ctx, it == marker.end() ? 0 : uint32_t(it->second));
        });
        // Ready: the image table's raw image, the palette image (64 x 32), the revealed picture
        // (64 x 16), and the text (60 x 16 in rows of 64).
        ready[zarn_test::kFrontendRawImage] = kImage;
        asset(zarn_test::kFrontendCiImage, 0, 64, 32);
        asset(63, 1, 64, 16);
        text(60, 64, 16);
    }
    // The routine was registered outside the rig, so it is taken out by hand; otherwise it would
    // stay registered for the tests that follow.
    ~Layout() override { zarn::register_function_at(game::db_const_zero, nullptr); }

    // A recorder at a routine taking a cursor and nargs - 1 further arguments: the call with its
    // arguments after the cursor (unless unnamed), and a tag command through the cursor.
    void recorder(uint32_t vram, std::string name, unsigned nargs, uint32_t tag, uint32_t v0) {
        // The name and numbers are captured by value because the fake runs long after this
        // function has returned.
        rig.fake(vram, "", nargs, [this, name, nargs, tag, v0](uint8_t* rdram, RegisterContext* ctx) {
            if (!name.empty()) {
                std::string s = name + "(";
                for (unsigned i = 1; i < nargs; ++i) s += (i > 1 ? "," : "") + hex(arg_u32(rdram, ctx, i));
                rig.calls().push_back(s + ")");
            }
            // The first argument is the address of the cursor word, not of the list. The advanced
            // position has to be written back, or the next command would overwrite the tag.
            const uint32_t word = gpr_u32(ctx, reg::a0);
            uint32_t c = rdram_read_u32(rdram, word);
            game::emit(rdram, c, tag, 0);
            rdram_write_u32(rdram, word, c);
            set_result_u32(ctx, v0 ? v0 : 0);
        });
    }
    // Places an image header in slot n, 0x1000 bytes apart, and marks the id ready. No palette or
    // texels are written: the recorders and the expected words deal only in their addresses.
    void asset(uint32_t id, uint32_t n, uint16_t w, uint16_t hgt) {
        const uint32_t c = kContents + 0x1000 * n;
        h.write_u16(c + 4, w), h.write_u16(c + 6, hgt), h.write_u8(c + 8, 4), h.write_u16(c + 10, 16);
        ready[id] = c;
    }
    // Fills the one text record. The visible width and the padded row differ on purpose: alignment
    // goes by the 60, while the texture rectangle is given the 64. Calling it again replaces the
    // earlier text.
    void text(int16_t w, int16_t row, int16_t hgt) {
        h.write_u32(kTextRecord + game::text_image::buffer, kPixels);
        h.write_u16(kTextRecord + game::text_image::padded_width, uint16_t(row));
        h.write_u16(kTextRecord + game::text_image::height, uint16_t(hgt));
        h.write_u16(kTextRecord + game::text_image::width, uint16_t(w));
        ready[kText] = kTextRecord;
    }
    // Overrides entry v of the image table, 8 bytes an entry: image id, then width at 4 and height
    // at 6. The halfword at offset 2 keeps what it had.
    void descriptor(uint32_t v, uint16_t id, uint16_t w, uint16_t hgt) {
        const uint32_t d = data::layout_image_table + 8 * v;
        h.write_u16(d, id), h.write_u16(d + 4, w), h.write_u16(d + 6, hgt);
    }
    // Draws the list; the words after the colour pair (which is checked).
    Words draw(const std::vector<Item>& items, uint32_t ramp, uint32_t show = 0) {
        h.write_u32(kHeader, kItems);
        h.write_u32(kHeader + 4, uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            const uint32_t a = kItems + 12 * uint32_t(i);
            h.write_u32(a, items[i].word), h.write_u16(a + 4, uint16_t(items[i].x)),
                h.write_u16(a + 6, uint16_t(items[i].y));
            h.write_u32(a + 8, items[i].flags);
        }
        // The cursor goes back to the start and the log is emptied on each draw, so a case sees
        // nothing of the one before it. Read rig.calls() after draw(), not before.
        h.write_u32(kCursor, kList);
        rig.calls().clear();
        h.call(layout_draw_list, {kCursor, kHeader, ramp, show});
        // The length comes from how far the cursor moved, at four bytes a word.
        const Words all = h.read_words(kList, (h.read_u32(kCursor) - kList) / 4);
        EXPECT_GE(all.size(), 4u);
        // The expectation above does not stop the test, so this return keeps the slices below from
        // running past the end of a short list.
        if (all.size() < 4) return {};
        EXPECT_EQ(Words(all.begin(), all.begin() + 4), (Words{0xFA000000, ramp & 0xFF, 0xFB000000, 0xFFFFFF00}));
        return Words(all.begin() + 4, all.end());
    }

    fe_test::Rig rig;
    // A reference into rig, so it must stay declared after it: members are initialised in the
    // order of declaration.
    zarn_test::RdramHarness& h = rig.h;
    std::map<uint32_t, uint32_t> ready;
    std::map<std::pair<int32_t, int32_t>, int32_t> marker;
};

TEST_F(Layout, ItemFormsAsTheirWords) {
    const uint32_t raw = zarn_test::kFrontendRawImage;
    // These entries share one raw image and differ in size alone, so that the centring and the
    // drawn height can be told apart. Images 0 and 42 keep the sizes of the loaded tables.
    descriptor(299, uint16_t(raw), 16, 40);
    descriptor(308, uint16_t(raw), 16, 8);
    descriptor(309, uint16_t(raw), 16, 8);
    descriptor(324, uint16_t(raw), 17, 9);
    descriptor(301, uint16_t(raw), 50, 20);
    const Words image_open = {0x06000000, 0x000D71B0};
    // Expected words and calls of a plain image. The last logged argument is the drawn height, h x
    // (512 - ramp) / 255 rounded down: a height of 8 gives 8 at ramp 255, 12 at ramp 128 (3072 /
    // 255) and 16 at ramp 1.
    const auto image = [&](int x, int y, int w, int hgt, int drawn_h) -> std::pair<Words, Calls> {
        return {image_open + Words{kTexrect, 0, 0xBA000E02, 0x00008000},
                {"img(" + args({raw, 0}) + ")", "texrect(" + args({kImage, 0, x, y, w, hgt, w, drawn_h}) + ")"}};
    };
    // Positions of a 3 x 3 grid of vertices, row by row, with twice the vertex number in the low
    // bits of the command. For 120 x 80 at (180, 80) the columns are 180, 240, 300 and the rows
    // 80, 120, 160, so vertex 4 lands on the item's own point (240, 120).
    const auto mesh9 = [](int x, int y, int w, int hgt) {
        Words out;
        const int xs[3] = {x, x + w / 2, x + w}, ys[3] = {y, y + hgt / 2, y + hgt};
        for (uint32_t v = 0; v < 9; ++v) out = out + Words{0xB2180000u | 2 * v, position(v, xs[v % 3], ys[v / 3])};
        return out;
    };
    const uint32_t ci = kContents, pic63 = kContents + 0x1000;
    struct Case {
        const char* what;
        std::vector<Item> items;
        uint32_t ramp, show;
        Words words;
        Calls calls;
    };
    // How the numbers come about: the bar at x 479 spans 478 to 480 and ends at 10 + 20 - 1 = 29.
    // Image 324 is 17 x 9, and its halves 8 and 4 move (100, 100) to (92, 96). The scaled images
    // are half as wide again, 64 to 96 and 50 to 75, about the item's point. Band 4 of the strip
    // starts at 4 x 24 = 96. The revealed picture shows 64 x 128 / 255 = 32 columns while its left
    // edge stays at 100 - 32.
    const std::vector<Case> cases = {
        {"an empty list: the colour pair only", {}, 200, 0, {}, {}},
        {"a vertical bar at x 479", {{0x01000001, 479, 10, 20}}, 255, 0, texrect_bar(478, 10, 480, 29, 255), {}},
        {"a horizontal bar of 500 at y 239", {{0x01000000, 0, 239, 500}}, 7, 0, texrect_bar(0, 239, 480, 240, 7), {}},
        {"upper panel target, marker bit set", {{0x11000010, 3, 77, 0}}, 255, 0, {}, {"backdrop(4D,FFFFFFFF)"}},
        {"lower panel target", {{0x01000020, 3, -20, 0}}, 255, 0, {}, {"backdrop(FFFFFFFF,FFFFFFEC)"}},
        {"image 0 centred both ways",
         {{0, 100, 100, 0x60000}},
         255,
         0,
         image(92, 96, 16, 8, 8).first,
         image(92, 96, 16, 8, 8).second},
        {"image 324 centred by halves shifted down",
         {{324, 100, 100, 0x60000}},
         255,
         0,
         image(92, 96, 17, 9, 9).first,
         image(92, 96, 17, 9, 9).second},
        {"image 42 at ramp 128, taller",
         {{42, 5, 6, 0}},
         128,
         0,
         image(5, 6, 16, 8, 12).first,
         image(5, 6, 16, 8, 12).second},
        {"image 299 at ramp 255: 40 x 257 / 255",
         {{299, 5, 6, 0}},
         255,
         0,
         image(5, 6, 16, 40, 40).first,
         image(5, 6, 16, 40, 40).second},
        {"image 308", {{308, 1, 2, 0}}, 1, 0, image(1, 2, 16, 8, 16).first, image(1, 2, 16, 8, 16).second},
        {"image 309", {{309, 1, 2, 0}}, 1, 0, image(1, 2, 16, 8, 16).first, image(1, 2, 16, 8, 16).second},
        {"an image at ramp 0 draws nothing", {{42, 5, 6, 0}}, 0, 0, {}, {}},
        {"scaled palette image 64 x 32",
         {{32, 200, 100, 0x010000FF}},
         255,
         0,
         Words{0xFA000000, 0xFF, 0x06000000, 0x000CE288} + palette(ci + kPal) + Words{kQuad, 0, 0x06000000, 0x000CE2B8},
         {"img(" + args({zarn_test::kFrontendCiImage, 0}) + ")",
          "quad(" + args({ci + kTexels, 152, 84, 64, 32, 96, 32, 64}) + ")"}},
        {"scaled image-table image of width 50",
         {{301, 200, 100, 0x010000FF}},
         255,
         0,
         Words{0x06000000, 0x000CE4C8, 0xFA000000, 191, kQuad, 0, 0x06000000, 0x000CE2B8},
         {"img(" + args({raw, 0}) + ")", "quad(" + args({kImage, 200 - 37, 90, 50, 20, 75, 20, 64}) + ")"}},
        {"picture 0 draws 82 at 120 x 80",
         {{0x08000000, 240, 120, 0}},
         255,
         0,
         Words{0x06000000, 0x000CE288, 0x040034CF, 0x000CE358, kPair, 0} + mesh9(180, 80, 120, 80) +
             Words{0x06000000, zarn_test::kFrontendMeshList & 0x1FFFFFFF, 0x06000000, 0x000CE2B8},
         {"pair(" + args({1, 80, 41, 82, 81}) + ")"}},
        {"picture 5 at ramp 0 draws 82 at 150 x 100",
         {{0x18000005, 240, 120, 0}},
         0,
         0,
         Words{0x06000000, 0x000CE288, 0x040034CF, 0x000CE358, kPair, 0} + mesh9(165, 70, 150, 100) +
             Words{0x06000000, zarn_test::kFrontendMeshList & 0x1FFFFFFF, 0x06000000, 0x000CE2B8},
         {"pair(" + args({1, 80, 41, 82, 81}) + ")"}},
        {"strip band 4",
         {{322, 30, 40, 0}},
         255,
         0,
         Words{0x06000000, 0x000CE288, 0x0400103F, 0x000CE318, kRows, 0, 0xB2180000, position(0, 30, 40), 0xB2180002,
               position(1, 54, 40), 0xB2180004, position(2, 30, 56), 0xB2180006, position(3, 54, 56), 0xB1020604,
               0x00020400, 0x06000000, 0x000CE2B8},
         {"rows(" + args({96, 24, 79}) + ")"}},
        {"the revealed picture at ramp 128",
         {{323, 100, 50, 0}},
         128,
         0,
         Words{0x06000000, 0x000CE288} + palette(pic63 + kPal) + Words{kQuad, 0, 0x06000000, 0x000CE2B8},
         {"img(" + args({63, 0}) + ")", "quad(" + args({pic63 + kTexels, 100 - 32, 50 - 8, 32, 16, 32, 16, 64}) + ")"}},
        {"a string id draws its string",
         {{zarn_test::kLayoutStringId, 8, 9, 0x3}},
         255,
         0,
         {},
         {"img(" + args({h.read_u32(data::string_table + 4 * zarn_test::kLayoutStringId), 0xB}) + ")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The draw has to come first, since it is what fills the log compared on the next line.
        EXPECT_EQ(draw(c.items, c.ramp, c.show), c.words);
        EXPECT_EQ(rig.calls(), c.calls);
    }
}

TEST_F(Layout, MarkersAdvanceByTheirHeads) {
    // The entries get an image id equal to their own index, so the id that the fake below reads
    // from a descriptor tells which entry was chosen.
    descriptor(286, 286, 16, 8);
    descriptor(279, 279, 16, 8);
    descriptor(287 + 3, 290, 16, 8);
    descriptor(281, 281, 16, 8);
    descriptor(277, 277, 16, 8);
    descriptor(284, 284, 16, 8);
    // The same growth by ramp as for plain images: 257 x 20 / 255 = 20 at ramp 255.
    const int quad_h = (512 - 255) * 20 / 255;
    // A marker code, the head images it should ask for, and the x at which the pictures then
    // start. Code 3 draws head 279 at 10, its number (287 + 3) at 10 + 52, and starts the pictures
    // 20 further on, at 82; -3 takes head 281 and a step of 72 before the number.
    struct Case {
        int32_t code;
        Calls heads; // the head images asked for, with their place
        int picture_x;
    };
    const auto head = [](uint32_t id, int x, int y) {
        return "img(" + args({id, 0}) + ")@" + std::to_string(x) + "," + std::to_string(y);
    };
    const Case cases[] = {
        {0x85, {head(286, 10, 50)}, 10 + 72},
        {0x84, {head(287, 14, 46)}, 10 + 58},
        {0, {head(279, 10, 50)}, 10 + 60},
        {3, {head(279, 10, 50), head(290, 62, 50)}, 10 + 52 + 20},
        {-3, {head(281, 10, 50), head(290, 82, 50)}, 10 + 72 + 20},
        {0xC1, {head(277, 10, 50)}, 10 + 72},
        {0x41, {head(284, 10, 50)}, 10 + 104},
    };
    descriptor(287, 287, 16, 8);
    // Logs the head's id and place and emits nothing, so the heads add no words and the fixed
    // offsets into the list below hold whether a case has one head or two.
    rig.fake(layout_draw_image_item, "", 5, [this](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t d = arg_u32(rdram, ctx, 1);
        rig.calls().push_back("img(" + args({rdram_read_u16(rdram, d), 0}) + ")@" +
                              std::to_string(arg_s32(rdram, ctx, 2)) + "," + std::to_string(arg_s32(rdram, ctx, 3)));
        EXPECT_EQ(arg_u32(rdram, ctx, 4), 255u);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Item 312 asks for entry 2, as 310 asks for entry 0. The second key -1 gives the code for
        // the head, and the others are picture places: 7 and 9 are loaded as 8 and A, one higher,
        // while the places left at 0 load nothing.
        marker = {{{2, -1}, c.code}, {{2, 0}, 7}, {{2, 3}, 9}};
        const Words w = draw({{312, 10, 50, 0}}, 255);
        Calls want = c.heads;
        want.push_back("load_ci(8)");
        want.push_back("load_ci(A)");
        EXPECT_EQ(rig.calls(), want);
        // The pictures' quads: the first at the advanced x, the next 32 further, y + 2.
        const Words first_quad = {0xB2180012, position(9, c.picture_x, 52),
                                  0xB2180014, position(10, c.picture_x + 30, 52),
                                  0xB2180016, position(11, c.picture_x, 52 + quad_h),
                                  0xB2180018, position(12, c.picture_x + 30, 52 + quad_h),
                                  0xB1141816, 0x00141612};
        ASSERT_GE(w.size(), 6u + first_quad.size());
        EXPECT_EQ(Words(w.begin(), w.begin() + 4), (Words{0x06000000, 0x000CE288, 0x040034CF, 0x000CE358}));
        // Skips the four opening words and the two of the first load's tag.
        EXPECT_EQ(Words(w.begin() + 6, w.begin() + 6 + first_quad.size()), first_quad);
        // Past the first quad come the second load's tag (2 words) and the first vertex command,
        // whose position is its second word. The next picture writes vertex 9 again, 32 to the
        // right.
        EXPECT_EQ(w[6 + first_quad.size() + 2 + 1], position(9, c.picture_x + 32, 52));
        EXPECT_EQ(Words(w.end() - 2, w.end()), (Words{0x06000000, 0x000CE2B8}));
    }
}

// The styles differ in how the ramp shapes the text: plain grows downwards, zoom and big zoom
// scale about the item's point, and reveal uncovers part of it. The cases pin the size, place and
// source area handed to the emitters.
TEST_F(Layout, TextStyles) {
    const uint32_t t = kText;
    struct Case {
        const char* what;
        Item item;
        uint32_t ramp, show;
        Calls calls;
        bool framed; // between the opening and closing lists
    };
    // The requested flags are the item's with 0x8 added. The style bits and the low bits pass
    // through, but the centring bit 0x40000 does not.
    const auto img = [&](uint32_t flags) { return "img(" + args({t, flags}) + ")"; };
    // The source width is the padded row of 64, not the 60 visible columns that the alignment
    // uses.
    const auto texrect = [](int x, int y, int drawn_h) {
        return "texrect(" + args({kPixels, 0, x, y, 64, 16, 64, drawn_h}) + ")";
    };
    const auto quad = [](int x, int y, int sw, int sh, int dw, int dh, int row) {
        return "quad(" + args({kPixels, x, y, sw, sh, dw, dh, row}) + ")";
    };
    // The text is 60 x 16. Centred on 100 it starts at 70, right-aligned at 40. Bottom alignment
    // at ramp 0 subtracts the plain height, 50 - 16 = 34, though 32 rows are drawn. Zoom at ramp 0
    // gives 75 x 20. Reveal at ramp 128 reads 64 x 128 / 255 = 32 columns and draws them 60 x 128
    // / 255 = 30 wide. From the bottom, 8 rows start at 100, so the lower edge stays at 108 as it
    // does at full size.
    const Case cases[] = {
        {"plain, centred across", {t, 100, 50, 0x40000}, 255, 0, {img(0x8), texrect(70, 50, 16)}, false},
        {"plain, centred both ways by the show flags",
         {t, 100, 50, 0},
         255,
         0x400,
         {img(0x8), texrect(70, 42, 16)},
         false},
        {"plain, right-aligned", {t, 100, 50, 0}, 255, 0x100, {img(0x8), texrect(40, 50, 16)}, false},
        {"plain, bottom-aligned at ramp 0", {t, 100, 50, 0x3}, 0, 0x200, {img(0xB), texrect(100, 34, 32)}, false},
        {"zoom at ramp 0",
         {t, 200, 100, 0x10000},
         0,
         0,
         {img(0x10008), quad(200 - 37, 100 - 10, 60, 16, 75, 20, 64)},
         true},
        {"zoom at ramp 255, widened",
         {t, 200, 100, 0x18000},
         255,
         0,
         {img(0x18008), quad(200 - 45, 100 - 8, 60, 16, 90, 16, 64)},
         true},
        {"zoom doubled, not zoomed",
         {t, 200, 100, 0x10000},
         0,
         0x30,
         {img(0x10008), quad(200 - 60, 100 - 16, 60, 16, 120, 32, 64)},
         true},
        {"big zoom at ramp 0: three times",
         {t, 200, 100, 0x100000},
         0,
         0,
         {img(0x100008), quad(200 - 90, 100 - 24, 60, 16, 180, 48, 64)},
         true},
        {"big zoom at ramp 255",
         {t, 200, 100, 0x100000},
         255,
         0,
         {img(0x100008), quad(200 - 30, 100 - 8, 60, 16, 60, 16, 64)},
         true},
        {"reveal of 32 columns at ramp 128",
         {t, 200, 100, 0x80000},
         128,
         0,
         {img(0x80008), quad(200 - 30, 100 - 8, 32, 16, 30, 16, 64)},
         true},
        {"reveal at ramp 0 draws nothing", {t, 200, 100, 0x80000}, 0, 0, {img(0x80008)}, true},
        {"reveal from the bottom at ramp 255",
         {t, 200, 100, 0x80000},
         255,
         0x200,
         {img(0x80008), quad(200 - 30, 100 - 8, 64, 16, 60, 16, 64)},
         true},
        {"reveal from the bottom at ramp 128",
         {t, 200, 100, 0x80000},
         128,
         0x200,
         {img(0x80008), quad(200 - 30, 100, 64, 8, 60, 8, 64)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Words w = draw({c.item}, c.ramp, c.show);
        EXPECT_EQ(rig.calls(), c.calls);
        // A second logged call means something was drawn. The palette load comes before it and
        // stays in the list even when the reveal has nothing to show.
        const Words body = c.calls.size() > 1 ? Words{kTlut, 0, c.framed ? kQuad : kTexrect, 0} : Words{kTlut, 0};
        const Words want = c.framed ? Words{0x06000000, 0x000CE288} + body + Words{0x06000000, 0x000CE2B8} : body;
        EXPECT_EQ(w, want);
    }
    // Zoom widths of a 400-pixel text at ramp 0: the limit of 405 before the zoom.
    text(400, 400, 16);
    draw({{t, 240, 120, 0x10000}}, 0);
    // The last call is the draw, after the image request. The left edge is 240 - 250 = -10, so a
    // wide text may start off the screen and its x is logged as a 32-bit negative.
    EXPECT_EQ(rig.calls().back(), quad(240 - 250, 120 - 10, 400, 16, 501, 20, 400));
    draw({{t, 240, 120, 0x18000}}, 0);
    EXPECT_EQ(rig.calls().back(), quad(240 - 254, 120 - 6, 400, 16, 508, 12, 400));
    // A text image without rows or row width reveals nothing.
    text(0, 0, 16);
    draw({{t, 240, 120, 0x80000}}, 255);
    EXPECT_EQ(rig.calls(), (Calls{img(0x80008)}));
    // Not ready: nothing at all.
    ready.erase(t);
    // One flag for each style. The opening and closing lists must be absent too, unlike the reveal
    // at ramp 0, which keeps them.
    for (uint32_t f : {0u, 0x10000u, 0x100000u, 0x80000u}) {
        EXPECT_EQ(draw({{t, 240, 120, f}}, 255), Words{}) << f;
    }
}

TEST_F(Layout, ImagesNotReadyAndListsOutsideRdram) {
    // With the map empty, the image cache fake answers 0 for whatever id is asked.
    ready.clear();
    // Palette image, scaled image and revealed picture: nothing; the strip drops its opening; the
    // picture keeps its opening, vertices and closing.
    EXPECT_EQ(draw({{32, 1, 2, 0x010000FF}, {300, 1, 2, 0x010000FF}, {323, 1, 2, 0}, {0, 1, 2, 0}}, 255), Words{});
    // Replaces the recorder with one that fails and emits no tag, so words left in the list come
    // from the layout code itself.
    rig.fake(sprite_load_ci_rows, "", 4, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    EXPECT_EQ(draw({{318, 1, 2, 0}}, 255), Words{});
    rig.fake(sprite_prepare_ci_pair, "", 6, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    EXPECT_EQ(draw({{0x08000001, 100, 100, 0}}, 255),
              (Words{0x06000000, 0x000CE288, 0x040034CF, 0x000CE358, 0x06000000, 0x000CE2B8}));
    // A marker whose number names a descriptor outside RDRAM draws no head for it.
    rig.fake(img_cache_get, "", 2, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kImage); });
    // The code is negative, so its head is 281 and its number is the code negated. The pictures'
    // places have no entry and stay empty.
    marker = {{{0, -1}, int32_t(0xF0000000u)}}; // number 0x10000000: 8 bytes each wraps below RDRAM
    testing::internal::CaptureStderr();
    const Words heads = draw({{310, 10, 50, 0}}, 255);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("lies outside RDRAM"), std::string::npos);
    EXPECT_EQ(Words(heads.begin(), heads.begin() + 2), (Words{0x06000000, 0x000D71B0})) << "descriptor 281 drawn";
    EXPECT_EQ(std::count(heads.begin(), heads.end(), 0x000D71B0u), 1) << "the number's descriptor not";
    // A list whose items run past the end of RDRAM draws those that are there.
    h.write_u32(0x9FFFFFF4u, 0x01000000u), h.write_u32(0x9FFFFFF8u, 0), h.write_u32(0x9FFFFFFCu, 10);
    // The header is written by hand because draw() would point it back at kItems. The count is the
    // largest possible, so the loop must stop at the end of memory and not at the count.
    h.write_u32(kHeader, 0x9FFFFFF4u);
    h.write_u32(kHeader + 4, 0xFFFFFFFFu);
    h.write_u32(kCursor, kList);
    testing::internal::CaptureStderr();
    h.call(layout_draw_list, {kCursor, kHeader, 255u, 0u});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    // 16 bytes for the colour pair, then the bar's eight commands of 8 bytes.
    EXPECT_EQ(h.read_u32(kCursor), kList + 16 + 8 * 8) << "the one item there: a bar";
}

} // namespace

namespace {

// The synthetic cartridge's layer of every item form, through the real image cache, archive,
// sprite loads and texture emitters: once the images are loaded at the frames' ends, a frame draws
// a sound list that calls each item's static lists and draws its images.
TEST(FrontendCartLayout, EveryItemFormOfTheCartridgeDrawsASoundList) {
    fe_test::Rig rig;
    core_test::Fakes fakes; // the cartridge DMA
    zarn_test::RdramHarness& h = rig.h;
    // Registered for real rather than faked, so images travel from the cartridge into the heap.
    // They are taken out again at the end of the test.
    const Routine real[] = {game::heap_alloc, game::heap_free,     game::asset_info,
                            game::asset_load, game::db_const_zero, game::gfx_load_tlut16};
    for (const Routine& r : real) zarn_test::register_routine(r);
    // A single end command, so that a walk of the list that follows the call into it returns at
    // once.
    h.write_u32(game::data::text_render_setup_dl, 0xB8000000u); // the text set-up list the palette load calls
    constexpr uint32_t kRecord = 0x80440000;
    h.write_u32(kRecord + game::text_image::buffer, 0x80450000);
    h.write_u16(kRecord + game::text_image::padded_width, 48);
    h.write_u16(kRecord + game::text_image::height, 16);
    h.write_u16(kRecord + game::text_image::width, 40);
    // Text rendering is not run here: whatever string is asked for, the answer is this one record,
    // 40 wide in rows of 48.
    rig.answer(game::text_image_get, "text_image_get", 2, kRecord);
    // The record sits at a fixed address and was never allocated, so sweeping and freeing are made
    // to do nothing.
    rig.fake(game::text_image_sweep, "", 0);
    rig.fake(game::text_image_free, "", 1);
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    // The cartridge must be in place before the asset table is set up and the overlay is read from
    // it.
    zarn::take_rom_image(cart.native());
    h.call(game::asset_table_init);
    const zarn_test::OverlayLayout& l = cart.layout(zarn_test::Overlay::Frontend);
    // Loads the overlay with its tables from the cartridge. The layer records read below lie in
    // it, so the test cannot go on if this fails.
    ASSERT_TRUE(
        zarn::rom_read(h.rdram(), game::kOverlayVram, zarn::kRomPhysicalBase + l.rom, l.data_end - game::kOverlayVram));
    // A layer record is 8 bytes, item pointer then count, the same shape as a list header, so its
    // address can be passed straight to layout_draw_list.
    const uint32_t forms = data::layout_layer_records + 8 * zarn_test::kFrontendItemFormsLayer;
    ASSERT_EQ(h.read_u32(forms + 4), uint32_t(zarn_test::frontend_every_item_form().size()));
    h.call(img_cache_init);
    constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000;
    // Each frame starts again at kList and overwrites the one before; only the last one is
    // examined.
    const auto frame = [&] {
        h.write_u32(kCursor, kList);
        h.call(layout_draw_list, {kCursor, forms, 255u, 0u});
        return h.read_words(kList, (h.read_u32(kCursor) - kList) / 4);
    };
    // Frames until every image is in: a picture's palette is asked for once its texels are ready.
    for (int f = 0; f < 2; ++f) {
        frame();
        h.call(img_cache_load_pending);
    }
    // Drops the requests of the loading frames, so the count of text requests further down covers
    // one frame.
    rig.calls().clear();
    Words w = frame();
    uint32_t end = h.read_u32(kCursor);
    // The drawn list does not end itself, so an end command is added where the cursor stopped
    // before the checker walks it. The words in w were read earlier and do not include it.
    h.write_u32(end, 0xB8000000u), h.write_u32(end + 4, 0);
    EXPECT_EQ(zarn_test::check_display_list(h.rdram(), kList), std::vector<std::string>{});
    // Steps by two words, a whole command at a time, so an operand that happens to equal an opcode
    // is not counted.
    const auto count = [&](uint32_t w0, uint32_t w1) {
        size_t n = 0;
        for (size_t i = 0; i + 1 < w.size(); i += 2) n += w[i] == w0 && w[i + 1] == w1;
        return n;
    };
    EXPECT_EQ(count(0x06000000, 0x000D71B0), 3u) << "the plain images: 0, 42 and the marker's head";
    EXPECT_EQ(count(0x06000000, 0x000CE4C8), 1u) << "the scaled image-table image";
    EXPECT_EQ(count(0x06000000, zarn_test::kFrontendMeshList & 0x1FFFFFFF), 1u) << "picture 5 as picture 82";
    EXPECT_EQ(count(0x0400103F, 0x000CE318), 1u) << "the strip";
    // One fewer than the closings: the scaled image-table image opens with a list of its own,
    // counted above, but shares the closing one.
    EXPECT_EQ(count(0x06000000, 0x000CE288), 7u)
        << "opening lists: zoom, palette image, picture, marker, strip, both reveals";
    EXPECT_EQ(count(0x06000000, 0x000CE2B8), 8u) << "closing lists: those and the scaled image";
    EXPECT_EQ(rig.calls_of("text_image_get").size(), 4u)
        << "the string, the number, the string by id and the revealed id";
    // The cache is emptied while the heap routines are still registered; the next line removes
    // them.
    h.call(img_cache_release_all);
    for (const Routine& r : real) zarn::register_function_at(r, nullptr);
}

} // namespace
