// Sprite and text loads into texture memory: the command words of the palette and texel loads
// by depth and size, rows, the text loads with and without their set-up, images not ready, and
// image headers that reach past their file.
#include <gtest/gtest.h>

#include <map>

#include "../../tests/core_fixture.hpp"
#include "../../tests/fe_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace frontend;

// Runs the sprite and text loaders against a display list in emulated RDRAM and compares the
// 32-bit words they append. The fixture serves image files from a map through faked archive calls,
// while the word at kCursor holds the address the next command goes to, starting at kList. An
// image takes two calls with img_cache_load_pending between them: the first only reserves it, the
// second appends the load. The cursor word has to be back at kList before the words of another
// load are counted. The cartridge test at the end uses the real archive routines instead of the
// fakes.
constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000;

class Sprites : public ::testing::Test {
protected:
    Sprites() {
        // The real heap, so a block's size is known.
        zarn_test::register_routine(game::heap_alloc);
        zarn_test::register_routine(game::heap_free);
        zarn_test::register_routine(game::gfx_load_tlut16);
        zarn_test::register_routine(game::text_font_cell_address);
        // Both fakes look into `files` when they are called, so a test can add images after
        // construction. An id without an entry gets an empty one from operator[] and reports size
        // 0.
        rig.fake(game::asset_info, "", 2, [this](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size,
                            uint32_t(files[gpr_u32(ctx, reg::a1)].size()));
        });
        rig.fake(game::asset_load, "", 3, [this](uint8_t* rdram, RegisterContext* ctx) {
            const auto& f = files[gpr_u32(ctx, reg::a1)];
            for (size_t i = 0; i < f.size(); ++i) rdram_write_u8(rdram, gpr_u32(ctx, reg::a2) + uint32_t(i), f[i]);
        });
        h.call(img_cache_init);
        h.write_u32(kCursor, kList);
    }
    ~Sprites() override {
        for (uint32_t a : {game::gfx_load_tlut16, game::text_font_cell_address}) zarn::register_function_at(a, nullptr);
    }
    // An asset image file: header, palette, texels (zeros).
    void image(uint32_t id, uint16_t w, uint16_t h, uint8_t bits, uint16_t entries, size_t cut = 0) {
        // For 32 x 32 at 4 bits with 16 entries this is 16 + 32 + 512 = 560 bytes. The + 7 rounds
        // an odd count of 4-bit texels up to a whole byte.
        std::vector<uint8_t> f(0x10 + 2 * entries + (size_t(w) * h * (bits == 8 ? 8 : 4) + 7) / 8);
        f[4] = uint8_t(w >> 8), f[5] = uint8_t(w), f[6] = uint8_t(h >> 8), f[7] = uint8_t(h), f[8] = bits;
        f[10] = uint8_t(entries >> 8), f[11] = uint8_t(entries);
        // The header is already written, so a cut file still claims its full size.
        if (cut) f.resize(f.size() - cut);
        files[id] = f;
    }
    // Calls a loader twice around the load pass (the first call only reserves the image).
    uint32_t load_call(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        // Needs an image not loaded yet and the cursor at kList, or the two checks after the first
        // call fail.
        h.call(f, args);
        EXPECT_EQ(h.v0(), 0u) << "not ready in its first frame";
        EXPECT_EQ(h.read_u32(kCursor), kList) << "nothing appended";
        h.call(img_cache_load_pending);
        h.call(f, args);
        return h.v0();
    }
    // A command is two words, so command n stands at [2n] and [2n + 1]: [19] is the second word of
    // command 9, the texel block load.
    std::vector<uint32_t> words() {
        std::vector<uint32_t> out;
        for (uint32_t a = kList; a < h.read_u32(kCursor); a += 4) out.push_back(h.read_u32(a));
        return out;
    }
    fe_test::Rig rig;
    // A reference into `rig`, which must therefore be declared before it.
    zarn_test::RdramHarness& h = rig.h;
    std::map<uint32_t, std::vector<uint8_t>> files;
};

TEST_F(Sprites, LoadBlocksByDepthAndSize) {
    image(40, 32, 32, 4, 16);
    const uint32_t contents = load_call(sprite_load_ci, {kCursor, 40u});
    ASSERT_NE(contents, 0u);
    // Commands carry addresses without the 0x80000000 base. The texels follow 16 palette entries
    // of two bytes, hence + 32.
    const uint32_t pal = contents + 0x10 - 0x80000000u, tex = pal + 32;
    // In 0x070FF400 the 512 texel bytes are 256 16-bit units, less one: 255 << 12. A row of 16
    // bytes is two 64-bit words, and 2048 / 2 = 1024 fills the low bits.
    EXPECT_EQ(words(),
              (std::vector<uint32_t>{0xFD100000, pal,        0xE8000000, 0,          0xF5000100, 0x07000000, 0xE6000000,
                                     0,          0xF0000000, 0x0703C000, 0xE7000000, 0,          0xFD500000, tex,
                                     0xF5500000, 0x07000000, 0xE6000000, 0,          0xF3000000, 0x070FF400, 0xE7000000,
                                     0,          0xF5400400, 0,          0xF2000000, 0x0007C07C}));
    struct Case {
        uint16_t w, h;
        uint8_t bits;
        uint32_t block_word;
    };
    // 8-bit 64 x 64: 2048 units, the field capped at 2047; narrow ones take D = 2048.
    for (const Case c : {Case{64, 64, 8, 0x077FF100}, Case{8, 4, 4, 0x07007800}, Case{4, 4, 8, 0x07007800}}) {
        SCOPED_TRACE(c.w);
        // The widths differ, so each case gets an id that is not loaded yet, as load_call needs.
        const uint32_t id = 100 + c.w;
        image(id, c.w, c.h, c.bits, c.bits == 8 ? 256 : 16);
        h.write_u32(kCursor, kList);
        ASSERT_NE(load_call(sprite_load_ci, {kCursor, id}), 0u);
        EXPECT_EQ(words()[19], c.block_word);
        // The palette load holds the entry count less one, shifted by 14: 255 << 14 is 0x3FC000
        // and 15 << 14 is 0x3C000.
        EXPECT_EQ(words()[9], c.bits == 8 ? 0x073FC000u : 0x0703C000u);
    }
}

TEST_F(Sprites, RowsPalettesAndPreparations) {
    image(41, 40, 30, 8, 256);
    h.call(sprite_load_ci_rows, {kCursor, 10, 5, 41u});
    h.call(img_cache_load_pending);
    h.call(sprite_load_ci_rows, {kCursor, 10, 5, 41u});
    const uint32_t contents = h.v0();
    ASSERT_NE(contents, 0u);
    const uint32_t texels = contents + 0x10 + 512;
    EXPECT_EQ(words()[13], texels + 400 - 0x80000000u) << "row 10 of 40 8-bit texels";
    EXPECT_EQ(words()[25], ((39u * 4) << 12) | (4u * 4)) << "5 rows";
    // The palette alone answers the texel address.
    h.write_u32(kCursor, kList);
    h.call(sprite_load_palette, {kCursor, 41u});
    EXPECT_EQ(h.v0(), texels);
    EXPECT_EQ(words().size(), 12u);
    // Preparations leave the load to the caller.
    h.write_u32(kCursor, kList);
    h.call(sprite_prepare_ci, {kCursor, 44, 41u});
    EXPECT_EQ(words().size(), 18u);
    // 0x27 is 39, the image's own width less one, while the line length below follows the 44
    // passed in: 44 one-byte texels need six 8-byte words, where 40 would need five.
    EXPECT_EQ(words()[12], 0xFD480027u);
    EXPECT_EQ(words()[14], 0xF5480000u | (6u << 9));
}

TEST_F(Sprites, TextLoadsWithAndWithoutTheirSetUp) {
    constexpr uint32_t kRecord = 0x80500000;
    h.write_u32(kRecord + game::text_image::buffer, 0x80510000);
    h.write_u16(kRecord + game::text_image::padded_width, 48);
    h.write_u16(kRecord + game::text_image::height, 16);
    rig.fake(game::text_image_get, "", 2, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kRecord); });
    h.call(text_load_string, {kCursor, 0x80480000u, 0u});
    EXPECT_EQ(h.v0(), kRecord);
    EXPECT_EQ(words().size(), 2u * 14);
    EXPECT_EQ(words()[0], 0x06000000u) << "the text set-up first";
    h.write_u32(kCursor, kList);
    h.call(text_load_string, {kCursor, 0x80480000u, 0x80000000u});
    const auto w = words();
    ASSERT_EQ(w.size(), 2u * 7);
    EXPECT_EQ(w[0], 0xFD500000u);
    EXPECT_EQ(w[1], 0x00510000u);
    EXPECT_EQ(w[7], 0x07000000u | (191u << 12) | ((3u + 2047) / 3)) << "192 units, k = 3";
    // A word that is no text appends nothing.
    h.write_u32(kCursor, kList);
    h.call(text_load_string, {kCursor, 0x00480000u, 0u});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_TRUE(words().empty());
    // The font cell: set-up and the 32 x 16 cell.
    h.call(text_load_font_cell, {kCursor, 3u});
    // A 32 x 16 cell at 4 bits takes 256 bytes, the step between cells.
    EXPECT_EQ(h.v0(), game::data::text_font_cells + 3 * 256);
    EXPECT_EQ(words().back(), 0x0007C03Cu);
    EXPECT_EQ(words().size(), 2u * 14);
}

TEST_F(Sprites, ImagesNotReadyOrWithBadHeadersLeaveTheListAsItWas) {
    // The pattern shows a write into the list even where the cursor word was left alone.
    h.fill(kList, 64, 0x5C);
    const std::vector<uint8_t> before = h.read_block(kList, 64);
    h.call(sprite_load_ci, {kCursor, 0u});
    EXPECT_EQ(h.v0(), 0u);
    h.call(sprite_load_ci, {kCursor, 9999u});
    EXPECT_EQ(h.v0(), 0u);
    // Texels reaching 100 bytes past the file (its block holds at most 15 more).
    image(42, 32, 32, 4, 16, 100);
    testing::internal::CaptureStderr();
    h.call(sprite_load_ci, {kCursor, 42u});
    h.call(img_cache_load_pending);
    h.call(sprite_load_ci, {kCursor, 42u});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_NE(log.find("reaches past its"), std::string::npos) << log;
    EXPECT_EQ(h.read_u32(kCursor), kList);
    EXPECT_EQ(h.read_block(kList, 64), before);
}

// The cartridge's images through the real archive: plain and packed ones load alike.
TEST(FrontendCartImages, PlainAndPackedImagesLoadAlikeThroughTheArchive) {
    fe_test::Rig rig;
    core_test::Fakes fakes; // the cartridge DMA
    zarn_test::RdramHarness& h = rig.h;
    zarn_test::register_routine(game::heap_alloc);
    zarn_test::register_routine(game::heap_free);
    zarn_test::register_routine(game::asset_info);
    zarn_test::register_routine(game::asset_load);
    zarn_test::SyntheticCart cart;
    // Taken before the front end's files are added, so it is the id of the first one added; ids
    // count from 1.
    const uint32_t first = uint32_t(cart.files().size()) + 1;
    zarn_test::add_frontend_data(cart);
    zarn::take_rom_image(cart.native());
    h.call(game::asset_table_init);
    h.call(img_cache_init);
    for (uint32_t i = 0; i < 4; ++i) h.call(img_cache_get, {first + i, 0u});
    h.call(img_cache_load_pending);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        h.call(img_cache_get, {first + i, 0u});
        ASSERT_NE(h.v0(), 0u);
        const std::vector<uint8_t> want = zarn_test::frontend_image_file(zarn_test::kFrontendImages[i]);
        EXPECT_EQ(h.read_block(h.v0(), want.size()), want);
    }
    h.write_u32(kCursor, kList);
    // One call is enough here, since the cache loaded this image above.
    h.call(sprite_load_ci, {kCursor, first + 1});
    EXPECT_EQ(h.read_u32(kList + 8 * 9 + 4), 0x070FF400u) << "the packed 4-bit 32 x 32 image's block load";
    h.call(img_cache_release_all);
}

} // namespace
