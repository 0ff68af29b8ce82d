// Pictures on the screen: a sprite's list word by word, strips at the screen's edges and borders,
// 16-bit pictures replaced and refused, the fade rectangle, and a picture too large for its node's
// buffer cut at the buffer's end.
#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace sn = game::scene_node;
using zarn_test::image16_asset;
using zarn_test::image_asset;
using zarn_test::palette_asset;

using W = std::vector<uint32_t>;

constexpr uint32_t kPool = 0x80200000, kNode = 0x80310000, kImage = 0x80311000, kPicWord = 0x80311100;
constexpr uint32_t kDl = 0x80320000, kCursor = 0x80311200;

class Images : public core_test::ArchiveTest {
protected:
    Images() {
        core_test::reset_render_pool(h, kPool);
        h.fill(kNode, scene_node::kBytes, 0);
        std::vector<uint8_t> damaged = image_asset(1, 32, 32);
        damaged.resize(8 + 500);
        boot({image_asset(0, 64, 32), palette_asset(std::vector<uint16_t>(16, 0x1111)), image16_asset(10, 5),
              image16_asset(3, 3), damaged, image_asset(1, 256, 256),
              palette_asset(std::vector<uint16_t>(256, 0x2223))});
    }
    uint32_t buffer() const { return h.read_u32(kNode + sn::display_list); }
    // The node's list up to and including its end command.
    W list() const {
        W out;
        for (uint32_t p = buffer();; p += 8) {
            out.push_back(h.read_u32(p));
            out.push_back(h.read_u32(p + 4));
            if (out[out.size() - 2] == 0xB8000000u || out.size() > 4096) return out;
        }
    }
    // gfx_draw_image into kDl; the words it appended.
    W draw(uint32_t siz, uint32_t width, uint32_t sw, uint32_t sh, uint32_t c0, uint32_t r0, uint32_t ce, uint32_t re,
           float x, float y) {
        h.write_u32(kCursor, kDl);
        h.call(gfx_draw_image, {kCursor, 0x80400000u, 2u, siz, width, 0u, sw, sh, c0, r0, ce, re, x, y});
        return h.read_words(kDl, (h.read_u32(kCursor) - kDl) / 4);
    }
};

TEST_F(Images, SpriteListWordByWord) {
    h.call(image_load_assets, {kImage, 1u, 2u});
    h.call(image_node_update, {kNode, kImage, 10.0f, 20.0f});
    const uint32_t pic = h.read_u32(kImage), pal = h.read_u32(kImage + 4);
    // A 64 x 32 4-bit picture: column end 63, so one strip of 63 drawn columns (lrs 62).
    const W want = {0xB900031D, 0x0F0A7008, 0xFCFFFFFF, 0xFFFCF279, 0xBA000C02, 0, 0xBA001301, 0, 0xFD100000,
                    pal ^ 0x80000000u, 0xE8000000, 0, 0xF5000100, 0x07000000, 0xE6000000, 0, 0xF0000000, 0x0703C000,
                    0xE7000000, 0,
                    // the strip
                    0xFD48001F, (pic + 8) ^ 0x80000000u, 0xF5480800, 0x07080200, 0xE6000000, 0, 0xF4000000, 0x0707C07C,
                    0xE7000000, 0, 0xF5400800, 0x00080200, 0xF2000000, 0x000F807C, 0xE41240D0, 0x00028050, 0xB4000000,
                    0xFFF0FFF0, 0xB3000000, 0x04000400,
                    // modes back, end
                    0xE7000000, 0, 0xBA001301, 0x00080000, 0xBA000C02, 0x00002000, 0xB8000000, 0};
    EXPECT_EQ(list(), want);
    // Set up on the first call only: buffer, render record with it as its list, listed once,
    // view update suppressed.
    const uint32_t rec = h.read_u32(kNode + sn::first_rec);
    EXPECT_EQ(h.read_u32(rec + render_rec::display_list), buffer());
    EXPECT_EQ(h.read_u32(rec + render_rec::ucode), 0u);
    EXPECT_EQ(h.read_u8(kNode + sn::no_view_update), 1);
    const uint32_t n = live();
    h.call(image_node_update, {kNode, 0u, 0.0f, 0.0f});
    EXPECT_EQ(list(), (W{0xB8000000, 0}));
    EXPECT_EQ(live(), n);
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 1);

    h.call(image_free, {kImage});
    EXPECT_EQ(h.read_words(kImage, 2), (W{0, 0}));
    EXPECT_EQ(live(), n - 2);

    // A node's first update with no picture still sets it up.
    h.fill(kNode + 0x400, scene_node::kBytes, 0);
    h.call(image_node_update, {kNode + 0x400, 0u, 0.0f, 0.0f});
    EXPECT_NE(h.read_u32(kNode + 0x400 + sn::display_list), 0u);
    EXPECT_EQ(h.read_u8(kNode + 0x400 + sn::no_view_update), 1);
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 2);
}

TEST_F(Images, StripsBordersAndScreenEdges) {
    // (All with format 2, in bits 21..23.) A 16-bit strip from column 3, row 5: a one-texel border left and above, the rectangle half
    // a texel before the strip's first texel.
    EXPECT_EQ(draw(2, 100, 64, 24, 3, 5, 10, 8, 0.0f, 0.0f),
              (W{0xFD500063, 0x00400000, 0xF5500400, 0x07080200, 0xE6000000, 0,          0xF4008010,
                 0x0702401C, 0xE7000000, 0,          0xF5500400, 0x00080200, 0xF2008010, 0x0002401C,
                 0xE401C00C, 0,          0xB4000000, 0x00500090, 0xB3000000, 0x04000400}));

    // 8-bit, two strips across x = 480 and down past 240: both cut at the edge, the second one
    // starting beyond the screen still emitted.
    const W two = draw(1, 64, 32, 32, 0, 0, 64, 32, 460.9f, 220.0f);
    ASSERT_EQ(two.size(), 2u * 20);
    EXPECT_EQ(two[0], 0xFD48003Fu);
    EXPECT_EQ(two[14], 0xE4000000u | 480u << 14 | 240u << 2);
    EXPECT_EQ(two[15], uint32_t(4 * 460 & 0xFFC) << 12 | (4 * 220));
    EXPECT_EQ(two[20 + 14], 0xE4000000u | 480u << 14 | 240u << 2);
    EXPECT_EQ(two[20 + 15], uint32_t(4 * 492 & 0xFFC) << 12 | (4 * 220));
    EXPECT_EQ(two[20 + 17], uint32_t(32 * 32 - 16) << 16 | 0xFFF0u);
    // Two row bands: the second starts a strip height lower, back at the first column.
    const W bands = draw(1, 8, 8, 4, 0, 0, 8, 8, 0.0f, 100.0f);
    ASSERT_EQ(bands.size(), 2u * 20);
    EXPECT_EQ(bands[20 + 15], 4u * 104);
    EXPECT_EQ(bands[20 + 6], 0xF4000000u | 3u << 2) << "ult is the row above the band";

    // First row at or past the row end: nothing, the pointer unchanged; an unknown texel size
    // draws rectangles only.
    EXPECT_TRUE(draw(1, 8, 8, 8, 0, 8, 8, 8, 0.0f, 0.0f).empty());
    EXPECT_EQ(h.read_u32(kCursor), kDl);
    const W bare = draw(3, 8, 8, 8, 0, 0, 8, 8, 0.0f, 0.0f);
    ASSERT_EQ(bare.size(), 6u);
    EXPECT_EQ(bare[0], 0xE4000000u | 8u << 14 | 8u << 2);
}

TEST_F(Images, SixteenBitPictures) {
    h.call(image16_node_update, {kNode, kPicWord, 3u, 4.0f, 8.0f});
    const uint32_t first = h.read_u32(kPicWord);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(h.read_block(first, 8 + 100), image16_asset(10, 5));
    W got = list();
    // Head, one strip (10 x 5: column end 9, row end 4), tail.
    ASSERT_EQ(got.size(), 2u * (4 + 10 + 3));
    EXPECT_EQ(W(got.begin(), got.begin() + 8),
              (W{0xB900031D, 0x0F0A4000, 0xFCFFFFFF, 0xFFFCF279, 0xBA000E02, 0, 0xBA001301, 0}));
    EXPECT_EQ(got[8], 0xFD100009u);
    EXPECT_EQ(got[9], (first + 8) ^ 0x80000000u);
    EXPECT_EQ(got[8 + 13], uint32_t(8) << 14 | 3u << 2) << "the last column and row are not drawn";
    EXPECT_EQ(W(got.end() - 6, got.end()), (W{0xE7000000, 0, 0xBA001301, 0x00080000, 0xB8000000, 0}));

    // A new index replaces the picture; index 0 keeps it; a damaged one is refused and the
    // previous stays.
    const uint32_t n = live();
    h.call(image16_node_update, {kNode, kPicWord, 4u, 0.0f, 0.0f});
    EXPECT_EQ(h.read_block(h.read_u32(kPicWord), 8 + 18), image16_asset(3, 3));
    EXPECT_EQ(live(), n);
    const uint32_t kept = h.read_u32(kPicWord);
    h.call(image16_node_update, {kNode, kPicWord, 0u, 0.0f, 0.0f});
    EXPECT_EQ(h.read_u32(kPicWord), kept);
    h.write_u8(kPicWord + 4, 0);
    // File 5 read as a 16-bit picture claims 32 x 32 texels it does not have.
    EXPECT_NE(log_of([&] {
                  h.call(image16_node_update, {kNode, kPicWord, 5u, 0.0f, 0.0f});
              }).find("[krv][image] file 5 refused"),
              std::string::npos);
    EXPECT_EQ(h.read_u32(kPicWord), kept);
    EXPECT_EQ(live(), n);
}

TEST_F(Images, FadeRectangle) {
    h.plant_rodata({{game::data::fade_depth_bias, 9999.5f}});
    h.call(fade_rect_update, {kNode, 0x110u, 0x22u, 0x33u, 0x1C0u});
    W want = {0xE7000000, 0, 0xFA000000, 0x102233C0, 0xB900031D, 0x00504240, 0xFCFFFFFF, 0xFFFDF6FB};
    for (uint32_t y0 = 0; y0 < 240; y0 += 30) {
        want.push_back(0xF677C000 | 4 * (y0 + 30));
        want.push_back(4 * y0);
    }
    for (uint32_t w : {0xE7000000u, 0u, 0xB8000000u, 0u}) want.push_back(w);
    EXPECT_EQ(list(), want);
    EXPECT_EQ(want.size(), 28u);
    const uint32_t rec = h.read_u32(kNode + sn::first_rec);
    EXPECT_EQ(h.read_f32(rec + render_rec::bias), 9999.5f);
    EXPECT_EQ(h.read_u8(kNode + sn::no_view_update), 1);
    const uint32_t n = live();
    h.call(fade_rect_update, {kNode, 0u, 0u, 0u, 0xFFu});
    EXPECT_EQ(live(), n);
    EXPECT_EQ(h.read_u32(buffer() + 12), 0x000000FFu);
}

TEST_F(Images, LoadingAndPicturesTooLargeForTheirNode) {
    // A damaged picture is refused and the record keeps what it had.
    h.write_words(kImage, W{0, 0});
    EXPECT_NE(log_of([&] {
                  h.call(image_load_assets, {kImage, 5u, 0u});
              }).find("[krv][image] file 5 refused"),
              std::string::npos);
    EXPECT_EQ(h.read_words(kImage, 2), (W{0, 0}));
    EXPECT_EQ(live(), base_live);

    // 256 x 256 at 8 bits in 32 x 32 strips needs 64 strips; the 2560-byte buffer holds 30 with
    // the other commands. The list is cut there and still ends inside the buffer.
    h.call(image_load_assets, {kImage, 6u, 7u});
    std::string log = log_of([&] { h.call(image_node_update, {kNode, kImage, 0.0f, 0.0f}); });
    EXPECT_NE(log.find("picture cut"), std::string::npos) << log;
    const W got = list();
    EXPECT_EQ(got.size(), 2u * (10 + 30 * 10 + 4));
    EXPECT_LE(got.size() * 4, 2560u);
    EXPECT_EQ(W(got.end() - 2, got.end()), (W{0xB8000000, 0}));
}

} // namespace
