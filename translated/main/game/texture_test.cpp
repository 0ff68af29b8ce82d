// Textures and palettes: the texture lists and a model group's vertex loads word by word as one
// table, loading and replacing textures and palettes, greying by the formula, the two ramps,
// mirroring, and damaged textures refused.
#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace mr = game::model_rec;
using zarn_test::ModelAsset;
using zarn_test::palette_asset;
using zarn_test::rgba5551;
using zarn_test::texture_asset;

using W = std::vector<uint32_t>;

std::vector<uint8_t> model(size_t vertices) {
    ModelAsset m;
    m.vertices.resize(vertices);
    m.triangles = {{0, 1, 2}};
    return m.bytes();
}

class Textures : public core_test::ArchiveTest {
public:
    uint32_t word(uint32_t off) const { return h.read_u32(kRec + off); }
    uint32_t phys_of(uint32_t off, uint32_t plus = 0) const { return (word(off) + plus) ^ 0x80000000u; }

protected:
    void load_model(uint32_t index, uint32_t rec = kRec) {
        h.fill(rec, mr::kBytes, 0);
        h.call(model_load, {rec, index});
    }
};

// The palette load shared by every texture list: 256 or 16 colours.
W palette_load(uint32_t pal, bool ci8) {
    return {0xFD100000, pal,        0xE8000000, 0,          0xF5000100,
            0x07000000, 0xE6000000, 0,          0xF0000000, ci8 ? 0x073FC000u : 0x0703C000u,
            0xE7000000, 0};
}

W cat(std::initializer_list<W> parts) {
    W out;
    for (const W& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Textures, GoldenListsAsOneTable) {
    // Files: models of 3, 9 and 40 vertices, palettes of 256 and 16 colours, then the textures.
    boot({model(3), model(9), model(40), palette_asset(std::vector<uint16_t>(256, 0x1235)),
          palette_asset(std::vector<uint16_t>(16, 0x5679)), texture_asset(1, 0, 0, 5, 5), texture_asset(0, 1, 2, 3, 3),
          texture_asset(1, 0, 0, 6, 6), texture_asset(0, 0, 0, 5, 4)});
    fakes.at(os::osVirtualToPhysical, "", 1,
             [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0x1FFFFFFF); });
    struct Row {
        const char* name;
        uint32_t model, palette, texture;
        int mode; // 0, 1, or -1 for the translucent list
        std::function<W(Textures&)> want;
    };
    const Row rows[] = {
        {"CI8 32x32, mode 0", 1, 4, 6, 0,
         [](Textures& t) {
             return cat({{0xB900031D, 0x0F0A7008, 0xFC15FE2B, 0xFFFFF3F9},
                         palette_load(t.phys_of(mr::palette), true),
                         {0xFD500000, t.phys_of(mr::texture, 8), 0xF5500000, 0x07014050, 0xE6000000, 0, 0xF3000000,
                          0x071FF200, 0xE7000000, 0, 0xF5480800, 0x00014050, 0xF2000000, 0x0007C07C, 0x06010000,
                          t.phys_of(mr::triangles)}});
         }},
        {"CI4 8x8 mirrored in s, clamped in t, mode 1, 9 vertices: no cull test", 2, 5, 7, 1,
         [](Textures& t) {
             return cat({palette_load(t.phys_of(mr::palette), false),
                         {0xFD500000, t.phys_of(mr::texture, 8), 0xF5500000, 0x0708C130, 0xE6000000, 0, 0xF3000000,
                          0x0700F800, 0xE7000000, 0, 0xF5400200, 0x0008C130, 0xF2000000, 0x0001C01C, 0x06010000,
                          t.phys_of(mr::triangles)}});
         }},
        {"CI8 64x64, mode 1, 3 vertices: cull test, 2048 words load as 2047", 1, 4, 8, 1,
         [](Textures& t) {
             return cat({{0xBE000000, 0x00000006},
                         palette_load(t.phys_of(mr::palette), true),
                         {0xFD500000, t.phys_of(mr::texture, 8), 0xF5500000, 0x07018060, 0xE6000000, 0, 0xF3000000,
                          0x077FF100, 0xE7000000, 0, 0xF5481000, 0x00018060, 0xF2000000, 0x000FC0FC, 0x06010000,
                          t.phys_of(mr::triangles)}});
         }},
        {"CI4 32x16 translucent", 1, 5, 9, -1,
         [](Textures& t) {
             return cat(
                 {{0xBE000000, 0x00000006, 0xB900031D, 0x00504240, 0xFA000000, 0x000000D0, 0xFCFFB3FF, 0xFF64FE7F},
                  palette_load(t.phys_of(mr::palette), false),
                  {0xFD500000, t.phys_of(mr::texture, 8), 0xF5500000, 0x07010050, 0xE6000000, 0, 0xF3000000, 0x0707F400,
                   0xE7000000, 0, 0xF5400400, 0x00010050, 0xF2000000, 0x0007C03C, 0x06010000,
                   t.phys_of(mr::triangles)}});
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        load_model(r.model);
        h.call(texture_load_assets, {kRec, r.texture, r.palette});
        if (r.mode < 0)
            h.call(texture_build_list_translucent, {kRec});
        else
            h.call(texture_build_list, {kRec, uint32_t(r.mode)});
        const W want = r.want(*this);
        EXPECT_EQ(h.read_words(word(mr::material), want.size()), want);
        EXPECT_EQ(h.read_u16(kRec + mr::tex_width), 1u << (h.read_u8(word(mr::texture) + 6)));
        EXPECT_EQ(h.read_u16(kRec + mr::tex_height), 1u << (h.read_u8(word(mr::texture) + 7)));
        h.call(model_free_buffers, {kRec});
    }
    EXPECT_EQ(live(), base_live);

    // A group of a 40-vertex part from slot 5 and a textured part (palette 5, texture 6 after it):
    // each part's vertices in one load, then its list.
    constexpr uint32_t kParts = 0x80301000, kIndices = 0x80302000, kTextures = 0x80302100;
    h.fill(kParts, 2 * mr::kBytes, 0);
    h.write_u8(kParts + mr::first_slot, 5);
    h.write_u16(kIndices, 3);
    h.write_u16(kIndices + 2, 1);
    h.write_u16(kTextures, 0);
    h.write_u16(kTextures + 2, 5);
    h.call(model_group_load, {kParts, kIndices, kTextures, 2u});
    const uint32_t list = h.v0();
    const uint32_t p1 = kParts + mr::kBytes;
    const W want = {0xB900031D, 0x0F0A7008,
                    0xFCFFFFFF, 0xFFFCF279,
                    0x040AA27F, h.read_u32(kParts + mr::vertices) & 0x1FFFFFFF,
                    0x06000000, h.read_u32(kParts + mr::material) ^ 0x80000000u,
                    0x04000C2F, h.read_u32(p1 + mr::vertices) & 0x1FFFFFFF,
                    0x06000000, h.read_u32(p1 + mr::material) ^ 0x80000000u,
                    0xB8000000, 0};
    EXPECT_EQ(h.read_words(list, want.size()), want);
    // The textured part's list is the mode-1 texture list (its palette load comes first).
    EXPECT_EQ(h.read_u32(h.read_u32(p1 + mr::material)), 0xBE000000u);
    EXPECT_EQ(h.read_u32(h.read_u32(p1 + mr::material) + 8), 0xFD100000u);
    h.call(model_group_free, {kParts, list, 2u});
    EXPECT_EQ(live(), base_live);

    // No parts: the two modes and the end.
    h.call(model_group_load, {kParts, kIndices, kTextures, 0u});
    EXPECT_EQ(h.read_words(h.v0(), 6), (W{0xB900031D, 0x0F0A7008, 0xFCFFFFFF, 0xFFFCF279, 0xB8000000, 0}));
}

// The greying formula with the weights planted as doubles.
uint16_t grey_ref(uint16_t e, double ww, double wb, double wg) {
    const int r = e >> 11, g = (e >> 6) & 31, b = (e >> 1) & 31;
    const int G = int16_t(int(wg * g)), B = int16_t(int(wb * b));
    const unsigned v = unsigned(int(ww * double(r + G + B)));
    return uint16_t(v << 11 | v << 6 | v << 1 | (e & 1u));
}

TEST_F(Textures, LoadingReplacingAndGreying) {
    const std::vector<uint16_t> colours = {rgba5551(31, 0, 0, 1),   rgba5551(0, 31, 0, 0),   rgba5551(0, 0, 31, 1),
                                           rgba5551(10, 20, 30, 0), rgba5551(31, 31, 31, 1), rgba5551(1, 2, 3, 1)};
    std::vector<uint8_t> damaged = texture_asset(1, 0, 0, 5, 5);
    damaged.resize(8 + 100);
    boot({model(3), palette_asset(colours), texture_asset(0, 0, 0, 3, 3), texture_asset(1, 0, 0, 2, 2), damaged});
    h.plant_rodata({{game::data::grey_head_white, 0.5},
                    {game::data::grey_head_blue, 0.25},
                    {game::data::grey_head_green, 2.0},
                    {game::data::grey_green, 0.59},
                    {game::data::grey_blue, 0.11},
                    {game::data::grey_white, 0.3333}});
    load_model(1);

    h.write_u16(game::data::grey_mode, 2); // only 1 greys
    h.call(texture_load, {kRec, 3u, 2u});
    EXPECT_EQ(h.read_block(word(mr::texture), 40), texture_asset(0, 0, 0, 3, 3));
    EXPECT_EQ(h.read_block(word(mr::palette), 12), palette_asset(colours));
    EXPECT_EQ(h.read_u32(word(mr::material)), 0xB900031Du);
    EXPECT_EQ(live(), base_live + 5);

    // A new texture replaces the old block; index 0 keeps the palette.
    h.call(texture_load_assets, {kRec, 4u, 0u});
    EXPECT_EQ(h.read_block(word(mr::texture), 24), texture_asset(1, 0, 0, 2, 2));
    EXPECT_EQ(live(), base_live + 5);

    // A texture whose texels run past its file is refused; the record keeps the one it had.
    const uint32_t kept = word(mr::texture);
    EXPECT_NE(log_of([&] {
                  h.call(texture_load_assets, {kRec, 5u, 0u});
              }).find("[krv][texture] file 5 refused"),
              std::string::npos);
    EXPECT_EQ(word(mr::texture), kept);
    EXPECT_EQ(live(), base_live + 5);

    // Grey mode 1: palette index 0 greys nothing; a loaded palette is greyed, the first
    // (6 mod 4 = 2) entries with one set of weights and the rest with the other.
    h.write_u16(game::data::grey_mode, 1);
    h.call(texture_load_assets, {kRec, 0u, 0u});
    EXPECT_EQ(h.read_block(word(mr::palette), 12), palette_asset(colours));
    h.call(texture_load_assets, {kRec, 0u, 2u});
    for (size_t i = 0; i < colours.size(); ++i) {
        SCOPED_TRACE(i);
        const uint16_t want = i < 2 ? grey_ref(colours[i], 0.5, 0.25, 2.0) : grey_ref(colours[i], 0.3333, 0.11, 0.59);
        EXPECT_EQ(h.read_u16(word(mr::palette) + 2 * uint32_t(i)), want);
    }
    EXPECT_EQ(live(), base_live + 5);

    // A model without a texture keeps its material list; one without triangles has no buffer.
    load_model(1, kRec + 0x100);
    EXPECT_NE(log_of([&] {
                  h.call(texture_build_list, {kRec + 0x100, 0u});
              }).find("has no texture"),
              std::string::npos);
    EXPECT_EQ(h.read_u32(h.read_u32(kRec + 0x100 + mr::material) + 12), 0x0F0A4000u); // after the cull test
}

// A model file refused leaves its record unloaded; the texture and palette loaded onto it after
// are still freed with the record or its node (each load of such a part lost them before).
TEST_F(Textures, ARecordWhoseModelWasRefusedFreesItsTextureAndPalette) {
    const std::vector<uint16_t> colours = {0x1234, 0x5678};
    boot({{}, palette_asset(colours), texture_asset(0, 0, 0, 3, 3)});
    h.fill(kRec, mr::kBytes, 0);
    EXPECT_NE(log_of([&] { load_model(1); }).find("[krv][model] file 1 refused"), std::string::npos);
    h.call(texture_load_assets, {kRec, 3u, 2u});
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 0);
    EXPECT_EQ(live(), base_live + 2);
    h.call(model_free_buffers, {kRec});
    EXPECT_EQ(live(), base_live);
    EXPECT_EQ(word(mr::texture), 0u);
    EXPECT_EQ(word(mr::palette), 0u);
    // The same for a node's release of its model.
    h.call(texture_load_assets, {kRec, 3u, 2u});
    EXPECT_EQ(live(), base_live + 2);
    h.call(node_release_model, {kRec + 0x100, kRec});
    EXPECT_EQ(live(), base_live);
    // Words that hold no heap block are left alone (and nothing is freed twice).
    h.write_u32(kRec + mr::texture, 0x80300010);
    h.call(model_free_buffers, {kRec});
    EXPECT_EQ(word(mr::texture), 0x80300010u);
    EXPECT_EQ(live(), base_live);
}

TEST_F(Textures, RampsAndMirroring) {
    constexpr uint32_t kPal = 0x80304000;
    struct Row {
        uint16_t entry;
        uint8_t channel;
        uint16_t alpha_ramp, shade_ramp;
    };
    const Row rows[] = {
        {rgba5551(31, 0, 16, 1), 0, 0xFFFF, 0xFFFF}, // red 0xF8: alpha 0xFF; shade alpha 255 - (7*7 >> 8)
        {rgba5551(31, 0, 16, 1), 1, 0xFF00, 0x0000}, // green 0
        {rgba5551(31, 0, 16, 1), 2, 0xFF87, 0x87C0}, // blue 0x80: 255 - (127*127 >> 8) = 192
        {rgba5551(1, 0, 0, 0), 0, 0xFF0F, 0x0F11},   // red 8: 255 - (247*247 >> 8) = 17
        {rgba5551(0, 1, 0, 0), 7, 0xFF00, 0x0000},   // any other channel is blue
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        for (auto [func, want] :
             {std::pair{gfx_palette_alpha_ramp, r.alpha_ramp}, std::pair{gfx_palette_shade_ramp, r.shade_ramp}}) {
            for (uint32_t i = 0; i < 16; ++i) h.write_u16(kPal + 2 * i, r.entry);
            h.write_u16(kPal + 32, 0xABCD);
            h.call(func, {kPal, uint32_t(r.channel)});
            for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(h.read_u16(kPal + 2 * i), want);
            EXPECT_EQ(h.read_u16(kPal + 32), 0xABCD) << "only 16 entries";
        }
    }

    // A palette shorter than its 16 entries (a short or an empty file) is rewritten only as far as
    // its heap block reaches; the next block's header stays. Address 0 is never written.
    boot({model(3), palette_asset(std::vector<uint16_t>(4, rgba5551(31, 31, 31, 1))), {}});
    load_model(1);
    for (uint32_t file : {2u, 3u}) {
        SCOPED_TRACE(file);
        h.call(texture_load_assets, {kRec, 0u, file});
        const uint32_t pal = word(mr::palette), room = heap_block_bytes(h.rdram(), pal);
        EXPECT_EQ(room, file == 2 ? 16u : 0u);
        const std::vector<uint8_t> after = h.read_block(pal + room, 16);
        std::string log;
        for (auto func : {gfx_palette_alpha_ramp, gfx_palette_shade_ramp})
            log += log_of([&] { h.call(func, {pal, 0u}); });
        log += log_of([&] { h.call(gfx_palette_to_grey, {pal, 16u}); });
        EXPECT_EQ(h.read_block(pal + room, 16), after);
        EXPECT_NE(log.find("gfx_palette_alpha_ramp: the palette at"), std::string::npos) << log;
        EXPECT_NE(log.find("holds " + std::to_string(room / 2) + " of 16 entries"), std::string::npos) << log;
        if (room != 0) {
            EXPECT_NE(h.read_u16(pal + room - 2), rgba5551(31, 31, 31, 1));
        } // what it holds is rewritten
    }
    h.write_u32(0x80000000, 0x12345678);
    EXPECT_NE(log_of([&] { h.call(gfx_palette_alpha_ramp, {0u, 0u}); }).find("no palette"), std::string::npos);
    EXPECT_EQ(h.read_u32(0x80000000), 0x12345678u);

    // Mirroring: 8-bit rows reversed; 4-bit rows reversed with the nibbles of each byte swapped.
    boot({model(3), texture_asset(1, 0, 0, 2, 1, {0, 1, 2, 3, 4, 5, 6, 7}),
          texture_asset(0, 0, 0, 2, 1, {0x12, 0x34, 0x56, 0x78})});
    load_model(1);
    h.call(texture_load_assets, {kRec, 2u, 0u});
    h.call(model_mirror_texture, {kRec});
    EXPECT_EQ(h.read_block(word(mr::texture) + 8, 8), (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4}));
    h.call(texture_load_assets, {kRec, 3u, 0u});
    h.call(texture_mirror_x, {word(mr::texture)});
    EXPECT_EQ(h.read_block(word(mr::texture) + 8, 4), (std::vector<uint8_t>{0x43, 0x21, 0x87, 0x65}));
    EXPECT_EQ(live(), base_live + 4) << "the row buffer is freed";
}

} // namespace
