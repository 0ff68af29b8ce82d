// Wrestler bodies: the part tree with its models and joints, the two texture sets with their
// tag lists and list indexes, the kind-43 record choice, and the alternate part-5 image.
#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace sn = game::scene_node;
namespace mr = game::model_rec;
namespace rr = game::render_rec;

constexpr uint32_t kKinds = 0x80320000, kOptions = 0x80320100, kOptionRecs = 0x80320200;
constexpr uint32_t kLookRec = 0x80320400, kSetRec = 0x80320500, kArray = 0x80320600, kModels = 0x80320700;
constexpr uint32_t kLookList = 0x80320800;

// Archive files: models 1..30 (model f has f + 2 vertices at z = f), textures 101..160 (4-bit
// 16 x 16, first texel byte f - 100, the rest 0, so a mirrored row ends in that byte swapped), palettes 201..260 (entry 0 = f, entry 2
// tagged by group 0 with shade (f - 200) mod 32), the alternate image 300/301, the colour table 3020.
constexpr uint32_t kTex = 100, kPal = 200;
constexpr uint16_t kTagMask = 0x003E;

uint32_t node(uint32_t slot, uint32_t i) {
    return game::data::slot_model_rec + kSlotNodeStride * slot + sn::kBytes * i;
}
uint32_t model(uint32_t slot, uint32_t i) {
    return game::data::slot_look_rec + kSlotModelStride * slot + mr::kBytes * i;
}
uint32_t tag_word(uint32_t slot, uint32_t k) { return game::data::wrestler_tag_lists + 92 * slot + 4 * k; }

class Body : public core_test::ArchiveTest {
protected:
    void SetUp() override {
        std::vector<std::vector<uint8_t>> files(kColourTableFile, std::vector<uint8_t>{0, 0});
        for (uint32_t f = 1; f <= 30; ++f) {
            zarn_test::ModelAsset m;
            m.skin = 0x11;
            m.vertices.resize(f + 2);
            for (auto& v : m.vertices) v.z = int8_t(f);
            m.triangles = {{0, 1, 2}};
            files[f - 1] = m.bytes();
        }
        for (uint32_t f = kTex + 1; f <= kTex + 60; ++f) {
            std::vector<uint8_t> texels(128, 0);
            texels[0] = uint8_t(f - kTex);
            files[f - 1] = zarn_test::texture_asset(0, 0, 0, 4, 4, texels);
        }
        // Texture 161: 8-bit 32 x 64, the size the alternate image replaces.
        files[kTex + 61 - 1] = zarn_test::texture_asset(1, 0, 0, 5, 6, std::vector<uint8_t>(2048, 7));
        for (uint32_t f = kPal + 1; f <= kPal + 60; ++f) {
            std::vector<uint16_t> e(16, 0);
            e[0] = uint16_t(f);
            e[2] = uint16_t(((f - kPal) & 31) << 1);
            files[f - 1] = zarn_test::palette_asset(e);
        }
        files[kPal + 61 - 1] = zarn_test::palette_asset(std::vector<uint16_t>(256, 0x1234));
        auto alt = zarn_test::image_asset(1, 32, 64);
        files[300 - 1] = alt;
        std::vector<uint16_t> alt_pal(256);
        for (uint32_t i = 0; i < 256; ++i) alt_pal[i] = uint16_t(0xF800 + 2 * i);
        files[301 - 1] = zarn_test::palette_asset(alt_pal);
        // Colour table: 4 rows, colour = 0xC000 | row << 8 | column.
        std::vector<uint16_t> table;
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 16; ++c) table.push_back(uint16_t(0xC000 | r << 8 | c));
        files[kColourTableFile - 1] = zarn_test::palette_asset(table);
        boot(files);
        core_test::reset_render_pool(h, 0x80380000);

        h.write_u16(game::data::colour_group_masks, kTagMask);
        h.write_u8(game::data::colour_group_shifts, 1);
        h.write_u16(game::data::colour_group_masks + 2, 0x4000);
        h.write_u16(game::data::colour_group_masks + 4, 0x4000);

        // Id 0x101: kind 3 (pool A), variant 0, option 0.
        h.write_u32(game::data::wrestler_kind_table + 4, kKinds);
        h.write_u16(kKinds, 3);
        h.write_u32(game::data::option_lists + 4, kOptions);
        h.write_u32(kOptions, kOptions + 0x40); // the option list of member 0
        h.write_u32(kOptions + 0x40, kOptionRecs);
        h.write_u32(kOptions + 0x44, 0);
        h.write_u32(game::data::look_pool_a, kArray);
        h.write_u32(kArray, kLookRec);
        h.write_u32(kArray + 4 * 3, kSetRec); // the option's texture-set index is 3
        h.write_u16(kLookRec, 0x0085);        // type 0, body type 0x85: model table 5, marks bit set
        h.write_u32(game::data::body_models + 4 * 5, kModels);
        for (uint32_t n = 0; n < 19; ++n) h.write_u16(kModels + 2 * n, uint16_t(n + 1));
        // Part sources: part p uses element p - 1, parts 4 and 5 the option, part 9 nothing,
        // part 12 the model of part 10, parts 18 and 19 the one of part 15.
        for (uint32_t p = 1; p <= 19; ++p) h.write_u8(game::data::part_sources + p, uint8_t(p - 1));
        h.write_u8(game::data::part_sources + 4, 0x80);
        h.write_u8(game::data::part_sources + 5, 0x80);
        h.write_u8(game::data::part_sources + 9, 0xFF);
        h.write_u8(game::data::part_sources + 12, 9);
        h.write_u8(game::data::part_sources + 18, 14);
        h.write_u8(game::data::part_sources + 19, 14);
        // Texture-set pairs n: texture 101 + n, palette 201 + n; pair 17 for parts 21 and 22.
        for (uint32_t n = 0; n < 18; ++n) {
            h.write_u16(kSetRec + 2 + 4 * n, uint16_t(kPal + 1 + n));
            h.write_u16(kSetRec + 4 + 4 * n, uint16_t(kTex + 1 + n));
        }
        option(0, 0, 0);
        h.write_u16(game::data::wrestler_id + 2, 0x101);
        h.write_u16(game::data::wrestler_variant + 2, 0);
        h.write_u16(game::data::wrestler_option + 2, 0);
        for (uint32_t i = 0; i < 3; ++i) h.write_u16(game::data::wrestler_colours + 6 + 2 * i, uint16_t(i + 1));
        init_nodes();
    }
    // The option record: part-20 model, alternate image palette (picture 300 with it).
    void option(uint16_t part20, uint16_t alt_palette, uint16_t part5_texture) {
        const uint16_t rec[12] = {21,
                                  22,
                                  part20,
                                  kPal + 41,
                                  kTex + 41,
                                  kPal + 42,
                                  uint16_t(part5_texture ? part5_texture : kTex + 42),
                                  kPal + 43,
                                  kTex + 43,
                                  alt_palette,
                                  uint16_t(alt_palette ? 300 : 0),
                                  3};
        h.write_halfwords(kOptionRecs, rec);
    }
    // The set-up wrestler_init gives the nodes before the body is built.
    void init_nodes() {
        for (uint32_t i = 0; i < kSlotParts; ++i) h.call(node_init_empty, {node(1, i), model(1, i), 4, 0, 0, 0});
    }
    uint32_t rec_of(uint32_t i) { return h.read_u32(node(1, i) + sn::first_rec); }
    int vertices_of(uint32_t i) { return int8_t(h.read_u8(model(1, i) + mr::vtx_count)); }
    // The first texel byte of the part's texture, or the last of its first row when mirrored.
    uint8_t texel_of(uint32_t i, bool mirrored = false) {
        return h.read_u8(h.read_u32(model(1, i) + mr::texture) + 8 + (mirrored ? 7 : 0));
    }
    static uint8_t swapped(uint32_t v) { return uint8_t((v & 15) << 4 | (v >> 4 & 15)); }
    uint16_t pal_entry(uint32_t i, uint32_t e) { return h.read_u16(h.read_u32(model(1, i) + mr::palette) + 2 * e); }
    // The colour of group 0 at shade s for slot 1 (choice 1): column 15 - s / 2 of row 1.
    static uint16_t shade_colour(uint32_t s) { return uint16_t(0xC000 | 1 << 8 | (15 - s / 2)); }
};

TEST_F(Body, TreeModelsAndJoints) {
    h.call(wrestler_build_body, {1});
    EXPECT_EQ(h.read_u8(game::data::wrestler_body_type + 1), 0x85)
        << "the whole byte is kept, the table takes bits 0..6";
    EXPECT_EQ(h.read_u32(node(1, 0) + sn::child), node(1, 1));
    struct Row {
        uint32_t part;
        int vertices; // model file + 2, 0 = no model
        uint32_t parent, sibling;
    };
    const Row rows[] = {{1, 3, 0, 2},    {3, 5, 0, 4},     {4, 23, 0, 5},    {5, 24, 0, 6},
                        {8, 10, 0, 9},   {9, 0, 0, 0},     {10, 12, 0, 11},  {12, 12, 0, 13},
                        {18, 17, 0, 19}, {19, 17, 0, ~0u}, {21, 20, 8, ~0u}, {22, 21, 15, ~0u}};
    for (const Row& r : rows) {
        EXPECT_EQ(vertices_of(r.part), r.vertices) << "part " << r.part;
        if (r.vertices == 0) continue;
        EXPECT_EQ(h.read_u32(node(1, r.part) + sn::parent), node(1, r.parent)) << "part " << r.part;
        EXPECT_EQ(h.read_u32(node(1, r.part) + sn::sibling), r.sibling == ~0u ? 0 : node(1, r.sibling))
            << "part " << r.part;
    }
    EXPECT_EQ(h.read_u32(node(1, 8) + sn::child), node(1, 21));
    EXPECT_EQ(h.read_u32(node(1, 15) + sn::child), node(1, 22));
    EXPECT_EQ(vertices_of(20), 0) << "no part-20 model";
    EXPECT_EQ(h.read_u8(node(1, 20) + sn::kind), 128);
    EXPECT_EQ(h.read_u32(node(1, 20) + sn::parent), 0u);
    EXPECT_EQ(h.read_u32(node(1, 5) + sn::child), 0u);

    // Each skinned part: its middle skin record follows joint A, its lead record joint B.
    const uint32_t joints[7][3] = {{2, 1, 3}, {4, 3, 5}, {7, 6, 1}, {14, 13, 1}, {11, 9, 12}, {16, 17, 19}, {1, 7, 14}};
    for (const auto& j : joints) {
        const uint32_t middle = h.read_u32(model(1, j[0]) + mr::middle_rec),
                       lead = h.read_u32(model(1, j[0]) + mr::lead_rec);
        ASSERT_NE(middle, 0u) << "part " << j[0];
        EXPECT_EQ(h.read_u32(middle + rr::owner), node(1, j[1])) << "part " << j[0];
        EXPECT_EQ(h.read_u32(lead + rr::owner), node(1, j[2])) << "part " << j[0];
    }
    EXPECT_EQ(h.read_u32(model(1, 10) + mr::middle_rec), 0u) << "part 10 is not skinned";

    // Parts 12 and 19 sit 5 lower than parts with the same model; part 3 takes part 4's depth.
    const auto centre = [&](uint32_t i, uint32_t axis) { return h.read_f32(rec_of(i) + rr::centre + 4 * axis); };
    EXPECT_FLOAT_EQ(centre(12, 1), centre(10, 1) - 5.0f);
    EXPECT_FLOAT_EQ(centre(19, 1), centre(18, 1) - 5.0f);
    EXPECT_EQ(h.read_u32(rec_of(3) + rr::centre + 8), h.read_u32(rec_of(4) + rr::centre + 8));
    EXPECT_NE(h.read_u32(rec_of(3) + rr::centre + 8), h.read_u32(rec_of(2) + rr::centre + 8));

    // With a part-20 model the node hangs under part 5 with part 5's kind.
    h.call(wrestler_release_parts, {1});
    init_nodes();
    option(25, 0, 0);
    h.write_u8(node(1, 5) + sn::kind, 6);
    h.call(wrestler_build_body, {1});
    EXPECT_EQ(vertices_of(20), 27);
    EXPECT_EQ(h.read_u32(node(1, 20) + sn::parent), node(1, 5));
    EXPECT_EQ(h.read_u32(node(1, 5) + sn::child), node(1, 20));
    EXPECT_EQ(h.read_u8(node(1, 20) + sn::kind), 6);
}

TEST_F(Body, TextureSetsTagListsAndListIndexes) {
    h.call(wrestler_build_body, {1});
    h.call(wrestler_load_texture_set, {1, 0});
    // Set 0: parts 1..12 from their pairs, with a tag list each and recoloured; parts 4 and 5 from
    // the option, not recoloured; part 9 has no pair.
    for (uint32_t p : {1u, 2u, 3u, 6u, 10u, 11u, 12u}) {
        const uint32_t n = p == 12 ? 9 : p - 1;
        EXPECT_EQ(texel_of(p), n + 1) << "part " << p;
        EXPECT_EQ(pal_entry(p, 0), kPal + 1 + n) << "part " << p;
        EXPECT_EQ(pal_entry(p, 2), shade_colour(n + 1)) << "part " << p << " recoloured";
        const uint32_t list = h.read_u32(tag_word(1, p));
        ASSERT_NE(list, 0u) << "part " << p;
        EXPECT_EQ(h.read_u16(list + 4), uint16_t((n + 1) << 1)) << "the list keeps the tags";
    }
    for (uint32_t k : {0u, 4u, 5u, 9u, 13u, 20u}) EXPECT_EQ(h.read_u32(tag_word(1, k)), 0u) << "list " << k;
    EXPECT_EQ(texel_of(4), 41);
    EXPECT_EQ(pal_entry(4, 2), uint16_t(9 << 1)) << "option textures keep their palette";
    EXPECT_EQ(texel_of(5), 42);
    EXPECT_EQ(pal_entry(5, 0), kPal + 42);
    EXPECT_EQ(h.read_u8(game::data::wrestler_alt_image_flag + 1), 0);
    EXPECT_EQ(h.read_u32(model(1, 13) + mr::texture), 0u) << "set 1 not loaded yet";

    // Loading set 0 again reuses every tag list.
    const uint32_t list3 = h.read_u32(tag_word(1, 3)), before = live();
    h.call(wrestler_load_texture_set, {1, 0});
    EXPECT_EQ(h.read_u32(tag_word(1, 3)), list3);
    EXPECT_EQ(live(), before);

    // Set 1 without a part 20: parts 13..19 mirrored, parts 21 and 22 on pair 17 with list 2.
    h.call(wrestler_load_texture_set, {1, 1});
    for (uint32_t p = 13; p <= 19; ++p) {
        const uint32_t n = p >= 18 ? 14 : p - 1;
        EXPECT_EQ(texel_of(p), 0) << "part " << p << " mirrored";
        EXPECT_EQ(texel_of(p, true), swapped(n + 1)) << "part " << p << " mirrored";
        EXPECT_EQ(pal_entry(p, 2), shade_colour(n + 1)) << "part " << p;
    }
    EXPECT_EQ(texel_of(21), 18) << "part 21 is not mirrored";
    EXPECT_EQ(texel_of(22, true), swapped(18)) << "part 22 is";
    EXPECT_EQ(pal_entry(21, 0), kPal + 18);
    EXPECT_EQ(pal_entry(22, 0), kPal + 18);
    EXPECT_EQ(h.read_u16(h.read_u32(tag_word(1, 2)) + 4), uint16_t(18 << 1)) << "pair 17's tags in list 2";
    EXPECT_EQ(h.read_u16(h.read_u32(tag_word(1, 1)) + 4), uint16_t(1 << 1)) << "list 1 keeps part 1's tags";
    EXPECT_EQ(h.read_u32(model(1, 20) + mr::texture), 0u);

    // With a part 20 it gets the option's texture and parts 21 and 22 use list 1.
    option(25, 0, 0);
    h.call(wrestler_load_texture_set, {1, 1});
    EXPECT_EQ(texel_of(20), 43);
    EXPECT_EQ(h.read_u16(h.read_u32(tag_word(1, 1)) + 4), uint16_t(18 << 1)) << "pair 17's tags in list 1";
}

TEST_F(Body, KindFortyThreeTakesTexturesFromVariantPlusTwiceOption) {
    h.write_u16(kKinds, 43);
    h.write_u32(game::data::look_lists + 4 * 43, kLookList);
    for (uint32_t e = 0; e < 8; ++e) {
        const uint32_t rec = 0x80321000 + 0x60 * e;
        h.write_u32(kLookList + 4 * e, rec);
        h.write_u16(rec, uint16_t(e << 8 | (0x10 + e)));
        h.write_u16(rec + 0x46, uint16_t(kPal + 1 + e));
        h.write_u16(rec + 0x48, uint16_t(kTex + 1 + e));
    }
    h.write_u32(kOptions + 0x44, kOptionRecs);
    h.write_u32(kOptions + 0x48, kOptionRecs);
    h.write_u32(kOptions + 0x4C, 0);
    h.write_u16(game::data::wrestler_variant + 2, 1);
    h.write_u16(game::data::wrestler_option + 2, 2);
    h.write_u32(game::data::body_models + 4 * 0x11, kModels);
    h.call(wrestler_build_body, {1});
    EXPECT_EQ(h.read_u8(game::data::wrestler_body_type + 1), 0x11) << "the look record is entry 1";
    h.call(wrestler_load_texture_set, {1, 1});
    EXPECT_EQ(texel_of(21), 6) << "the texture set is entry 1 + 2 * 2";
}

TEST_F(Body, AlternateImageOnPartFive) {
    option(0, 301, kTex + 61);
    h.write_halfwords(kOptionRecs + 0x0A, std::vector<uint16_t>{kPal + 61});
    h.call(wrestler_build_body, {1});
    h.call(wrestler_load_texture_set, {1, 0});
    ASSERT_EQ(h.read_u8(game::data::wrestler_alt_image_flag + 1), 1);
    const uint32_t image = game::data::wrestler_alt_image + 8;
    const uint32_t tex = h.read_u32(model(1, 5) + mr::texture), pal = h.read_u32(model(1, 5) + mr::palette);
    const auto alt_tex = h.read_block(h.read_u32(image), 2056), alt_pal = h.read_block(h.read_u32(image + 4), 512);
    const auto part_tex = h.read_block(tex, 2056);
    ASSERT_NE(part_tex, alt_tex);

    // Grey mode: the copied palette is greyed like the rest (reference: the same palette greyed
    // by the palette routine in a block of its own).
    h.write_u16(game::data::grey_mode, 1);
    const uint32_t ref = 0x80340000;
    h.write_block(ref, alt_pal);
    h.call(gfx_palette_to_grey, {ref, 256});
    h.call(wrestler_grey_palette, {1});
    EXPECT_EQ(h.read_block(tex, 2056), alt_tex);
    EXPECT_EQ(h.read_block(pal, 512), h.read_block(ref, 512));
    EXPECT_EQ(h.read_u32(model(1, 5) + mr::texture), tex) << "the buffers stay";

    // Set 0 of an option without an image clears the flag; the grey palette then does nothing.
    h.call(wrestler_release_parts, {1});
    init_nodes();
    option(0, 0, 0);
    h.call(wrestler_build_body, {1});
    h.call(wrestler_load_texture_set, {1, 0});
    EXPECT_EQ(h.read_u8(game::data::wrestler_alt_image_flag + 1), 0);
    const uint32_t tex5 = h.read_u32(model(1, 5) + mr::texture);
    const auto kept = h.read_block(tex5, 136);
    h.call(wrestler_grey_palette, {1});
    EXPECT_EQ(h.read_block(tex5, 136), kept);
}

// Mends: an alternate image over a part-5 texture too small for it is not copied, a tag list
// kept from a smaller palette is replaced instead of overrun, and a list index past the parts
// keeps no tag list.
TEST_F(Body, SmallBuffersAreNotOverrun) {
    option(0, 301, 0);
    h.call(wrestler_build_body, {1});
    h.call(wrestler_load_texture_set, {1, 0});
    ASSERT_EQ(h.read_u8(game::data::wrestler_alt_image_flag + 1), 1);
    const uint32_t tex = h.read_u32(model(1, 5) + mr::texture);
    const auto kept = h.read_block(tex, 136);
    const std::string log = log_of([&] { h.call(wrestler_grey_palette, {1}); });
    EXPECT_NE(log.find("too small"), std::string::npos) << log;
    EXPECT_EQ(h.read_block(tex, 136), kept);

    h.call(heap_free, {h.read_u32(tag_word(1, 3))});
    h.call(heap_alloc, {8});
    const uint32_t small = h.v0();
    h.write_u32(tag_word(1, 3), small);
    const uint32_t before = live();
    h.write_u32(h.sp() + 0x10, 3);
    h.call(wrestler_load_part_texture, {model(1, 3), kTex + 3, kPal + 3, 1, 3});
    const uint32_t list = h.read_u32(tag_word(1, 3));
    EXPECT_NE(list, small);
    EXPECT_EQ(live(), before) << "the small block was freed";
    EXPECT_EQ(h.read_u16(list), kPal + 3);
    EXPECT_EQ(h.read_u16(list + 30), 0) << "all 16 entries loaded";

    // A list index past the 23 parts would name the next slot's first tag list: the texture
    // loads, no tag list is kept or used.
    ASSERT_EQ(h.read_u32(tag_word(2, 0)), 0u);
    const uint32_t tex3 = h.read_u32(model(1, 3) + mr::texture);
    h.write_u32(h.sp() + 0x10, 23);
    const std::string past = log_of([&] {
        h.call(wrestler_load_part_texture, {model(1, 3), kTex + 7, kPal + 7, 1, 23});
    });
    EXPECT_NE(past.find("list index 23"), std::string::npos) << past;
    EXPECT_EQ(h.read_u32(tag_word(1, 23)), 0u) << "slot 2's list 0";
    EXPECT_NE(h.read_u32(model(1, 3) + mr::texture), tex3);
    EXPECT_EQ(texel_of(3), 7);
    EXPECT_EQ(pal_entry(3, 2), uint16_t(7 << 1)) << "not recoloured";
}

} // namespace
