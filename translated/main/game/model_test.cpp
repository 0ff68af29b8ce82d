// Models: vertices expanded by the format's formula, triangle and material lists word by word,
// the record's fields and buffers, and damaged files refused.
#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace mr = game::model_rec;
using zarn_test::AssetVertex;
using zarn_test::ModelAsset;

using W = std::vector<uint32_t>;

// The vertices are default ones, there to satisfy the file's counts. Indices are free to exceed
// them: the triangle rows below use 0x81 with three vertices, because the list builder encodes an
// index without looking the vertex up.
ModelAsset with_triangles(std::vector<std::array<uint8_t, 3>> tris, size_t vertices = 3) {
    ModelAsset m;
    m.vertices.resize(vertices);
    m.triangles = std::move(tris);
    return m;
}

// Files handed to boot are loaded by position starting at 1. Block counts are compared with
// base_live, so a test that checks them has to account for the buffers its loads leave behind.
class Models : public core_test::ArchiveTest {
protected:
    void load(uint32_t index) { h.call(model_load, {kRec, index}); }
    // The loader writes just the fields a file provides, so a stale pointer from an earlier load
    // would survive without this.
    void clear_record() { h.fill(kRec, mr::kBytes, 0); }
};

TEST_F(Models, VerticesExpandByTheFormula) {
    // Scale is 1 + 1 = 2 and the offsets count in sixteens. The first vertex gives x = (1 + 16) *
    // 2 = 34, y = (2 - 32) * 2 = -60 and z = 3 * 2 = 6.
    ModelAsset a;
    a.scale_minus_one = 1;
    a.ox = 1, a.oy = -2, a.oz = 0, a.st_offsets = 0x21;
    a.lit = true;
    a.vertices = {{1, 2, 3, 4, 5, {10, 20, 30}}, {-128, 127, -1, 255, 0, {0x81, 0x7F, 0}}};
    ModelAsset b; // scale 256: products wrap to 16 bits
    b.scale_minus_one = 0xFF;
    b.ox = 7, b.oy = -8, b.st_offsets = 0xF0;
    b.vertices = {{127, -128, 100, 255, 255, {1, 2, 3}}};
    boot({a.bytes(), b.bytes()});

    clear_record();
    load(1);
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 1);
    EXPECT_EQ(h.read_u8(kRec + mr::vtx_count), 2);
    // The lit flag is the top bit of the vertex count byte and is stored in place as 0x80, while
    // the count above reads 2 without it.
    EXPECT_EQ(h.read_u8(kRec + mr::lit), 0x80);
    const uint32_t v = h.read_u32(kRec + mr::vertices);
    ASSERT_NE(v, 0u);
    // x, y, z, flag, s, t as halfwords; then the colour and alpha 255.
    EXPECT_EQ(h.read_s16(v + 0), 34);
    EXPECT_EQ(h.read_s16(v + 2), -60);
    EXPECT_EQ(h.read_s16(v + 4), 6);
    EXPECT_EQ(h.read_u16(v + 6), 0);
    // The high digit of 0x21 offsets s by 0x20 and the low digit offsets t by 0x10. So s = (4 +
    // 32) << 5 | 8 = 0x488 and t = (5 + 16) << 5 | 8 = 0x2A8.
    EXPECT_EQ(h.read_u16(v + 8), 0x488);
    EXPECT_EQ(h.read_u16(v + 10), 0x2A8);
    EXPECT_EQ(h.read_u32(v + 12), 0x0A141EFFu);
    EXPECT_EQ(h.read_s16(v + 16), -224);
    EXPECT_EQ(h.read_s16(v + 18), 190);
    EXPECT_EQ(h.read_s16(v + 20), -2);
    // Texture bytes are read unsigned: (255 + 32) << 5 | 8 = 0x23E8.
    EXPECT_EQ(h.read_u16(v + 24), 0x23E8);
    EXPECT_EQ(h.read_u16(v + 26), 520);
    EXPECT_EQ(h.read_u32(v + 28), 0x817F00FFu);
    // No triangles: no lists, and only the vertex buffer stays.
    EXPECT_EQ(h.read_u32(kRec + mr::material), 0u);
    EXPECT_EQ(h.read_u32(kRec + mr::triangles), 0u);
    EXPECT_EQ(live(), base_live + 1);

    clear_record();
    load(2);
    const uint32_t w = h.read_u32(kRec + mr::vertices);
    EXPECT_EQ(h.read_s16(w + 0), -4352); // (127 + 112) * 256 = 61184
    EXPECT_EQ(h.read_s16(w + 2), 0);     // -65536
    EXPECT_EQ(h.read_s16(w + 4), 25600);
    // Here (255 + 240) << 5 | 8 = 0x3DE8, and t has no offset: 255 << 5 | 8 = 8168.
    EXPECT_EQ(h.read_u16(w + 8), 0x3DE8);
    EXPECT_EQ(h.read_u16(w + 10), 8168);
    EXPECT_EQ(h.read_u8(kRec + mr::lit), 0);
}

TEST_F(Models, TriangleListsWordByWord) {
    const W head = {0xB6000000, 0x00003000, 0xB7000000, 0x00002000};
    const W tail = {0xE7000000, 0, 0xB8000000, 0};
    struct Row {
        const char* name;
        std::vector<std::array<uint8_t, 3>> tris;
        W body;
    };
    // An index is doubled and cut to a byte: 0x81 becomes 0x102 and then 0x02, 0x7F becomes 0xFE
    // and 0x80 becomes 0. An odd last triangle gets a command of its own.
    const Row rows[] = {
        {"one triangle: G_TRI1", {{0, 1, 2}}, {0xBF000000, 0x00000204}},
        {"two: one G_TRI2, an index of 0x81 wraps", {{0, 1, 2}, {2, 1, 0x81}}, {0xB1000204, 0x00040202}},
        {"three: G_TRI2 then G_TRI1",
         {{0, 1, 2}, {3, 4, 5}, {0x80, 0x7F, 6}},
         {0xB1000204, 0x0006080A, 0xBF000000, 0x0000FE0C}},
    };
    std::vector<std::vector<uint8_t>> files;
    for (const Row& r : rows) files.push_back(with_triangles(r.tris).bytes());
    boot(files);
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        clear_record();
        load(i + 1);
        W want = head;
        want.insert(want.end(), rows[i].body.begin(), rows[i].body.end());
        want.insert(want.end(), tail.begin(), tail.end());
        // Comparing head, body and tail as one run also proves their order. Three triangles come
        // to 4 + 4 + 4 words, or 48 bytes, which is exactly what the loader allocates: (3 & 0xFE)
        // * 4 + 40.
        EXPECT_EQ(h.read_words(h.read_u32(kRec + mr::triangles), want.size()), want);
        EXPECT_EQ(int8_t(h.read_u8(kRec + mr::tri_count)), int8_t(rows[i].tris.size()));
        // Freeing after each row is what lets the block count return to its base at the end.
        h.call(model_free_buffers, {kRec});
    }
    EXPECT_EQ(live(), base_live);
}

TEST_F(Models, MaterialListsAndTheCullTest) {
    boot({with_triangles({{0, 1, 2}}, 8).bytes(), with_triangles({{0, 1, 2}}, 9).bytes(),
          with_triangles({{0, 1, 2}}, 0).bytes()});
    const W modes = {0xB900031D, 0x0F0A4000, 0xFC45FE8B, 0xFFFFF9FC};
    // The branch holds the physical address, so the top bit of the list pointer is flipped off.
    // The lambda reads the record when called and must run after the load it checks.
    auto branch = [&] { return W{0x06010000, h.read_u32(kRec + mr::triangles) ^ 0x80000000u}; };
    auto material = [&](size_t n) { return h.read_words(h.read_u32(kRec + mr::material), n); };

    // 8 vertices from slot 2: slots 2..10 are tested (one past the last).
    clear_record();
    // The slot has to be set between the clear and the load, because the load itself builds the
    // material list from it.
    h.write_u8(kRec + mr::first_slot, 2);
    load(1);
    // Slots are doubled in the command: 2 * 2 = 4 for the start and 2 * (2 + 8) = 0x14 for the
    // end. The list is then 2 + 4 + 2 = 8 words, and 6 without the test.
    W want = {0xBE000004, 0x00000014};
    want.insert(want.end(), modes.begin(), modes.end());
    for (uint32_t w : branch()) want.push_back(w);
    EXPECT_EQ(material(8), want);
    EXPECT_EQ(h.read_u8(kRec + mr::first_slot), 2) << "the loader never writes the first slot";

    // 9 vertices, and none at all: no cull test.
    for (uint32_t file : {2u, 3u}) {
        SCOPED_TRACE(file);
        clear_record();
        load(file);
        want = modes;
        for (uint32_t w : branch()) want.push_back(w);
        EXPECT_EQ(material(6), want);
    }
    // The loop ends on file 3, whose zero vertices get no buffer; this null pointer is what
    // suppresses its cull test.
    EXPECT_EQ(h.read_u32(kRec + mr::vertices), 0u);

    // Without a triangle list the material list ends.
    h.write_u32(kRec + mr::triangles, 0);
    h.call(model_build_material_list, {kRec});
    EXPECT_EQ(material(6), (W{0xB900031D, 0x0F0A4000, 0xFC45FE8B, 0xFFFFF9FC, 0xB8000000, 0}));
}

TEST_F(Models, RecordFieldsBuffersAndFreeing) {
    ModelAsset neg = with_triangles({{0, 1, 2}});
    // As a signed byte 0x80 is -128, which fails the loader's test for more than zero triangles.
    // The count is still stored as it came.
    neg.triangle_byte = 0x80; // negative when read signed: no lists
    ModelAsset skin = with_triangles({{0, 1, 2}, {1, 2, 3}}, 5);
    skin.skin = 0x21;
    boot({neg.bytes(), skin.bytes()});

    // The filler makes an untouched field recognisable: whatever still reads 0xEE was not written.
    h.fill(kRec, mr::kBytes, 0xEE);
    load(1);
    EXPECT_EQ(int8_t(h.read_u8(kRec + mr::tri_count)), -128);
    EXPECT_EQ(h.read_u32(kRec + mr::material), 0xEEEEEEEEu) << "fields not set keep their values";
    EXPECT_EQ(h.read_u32(kRec + mr::triangles), 0xEEEEEEEEu);

    h.call(model_clear, {kRec});
    EXPECT_EQ(h.read_block(kRec, 6), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(h.read_block(kRec + 7, 5), std::vector<uint8_t>(5, 0xEE)) << "nor the texture size";
    EXPECT_EQ(h.read_words(kRec + mr::vertices, 7), W(7, 0));
    h.call(model_free_buffers, {kRec}); // loaded flag clear: nothing freed
    EXPECT_EQ(live(), base_live + 1);   // file 1's vertex buffer, lost by the clear as in the game

    // The baseline is taken anew here, since the block orphaned by the clear stays allocated for
    // the rest of the test.
    const uint32_t before = live();
    load(2);
    // The skin byte 0x21 splits into its high digit, 2 leading, and its low digit, 1 in the
    // middle.
    EXPECT_EQ(h.read_u8(kRec + mr::lead_count), 2);
    EXPECT_EQ(h.read_u8(kRec + mr::middle_count), 1);
    EXPECT_EQ(int8_t(h.read_u8(kRec + mr::tri_count)), 2);
    EXPECT_EQ(live(), before + 3) << "vertices, triangle list and material list; the copy is freed";
    h.call(model_free_buffers, {kRec});
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 0);
    // The free zeroes each pointer it releases, so a repeated call finds nothing to release twice.
    EXPECT_EQ(h.read_words(kRec + mr::vertices, 5), W(5, 0));
    EXPECT_EQ(live(), before);
}

TEST_F(Models, FilesWhoseCountsRunPastTheirEndAreRefused) {
    // Three ways to fall short: ten vertices promised with bytes for five, five triangles (15
    // bytes) promised with two (6 bytes) present, and a file of four bytes that cannot hold the
    // 8-byte header.
    ModelAsset short_vertices = with_triangles({}, 10);
    ModelAsset short_triangles = with_triangles({{0, 1, 2}, {0, 1, 2}}, 3);
    short_triangles.triangle_byte = 5;
    std::vector<uint8_t> vertices_cut = short_vertices.bytes();
    vertices_cut.resize(8 + 8 * 5);
    boot({vertices_cut, short_triangles.bytes(), {1, 2, 3, 4}, with_triangles({{0, 1, 2}}).bytes()});
    for (uint32_t file : {1u, 2u, 3u}) {
        SCOPED_TRACE(file);
        h.fill(kRec, mr::kBytes, 0xEE);
        const std::string log = log_of([&] { load(file); });
        EXPECT_NE(log.find("[krv][model] file " + std::to_string(file) + " refused"), std::string::npos) << log;
        // The whole record is compared, so even a single field written before the refusal would
        // show. The block count then confirms that the loaded copy was released.
        EXPECT_EQ(h.read_block(kRec, mr::kBytes), std::vector<uint8_t>(mr::kBytes, 0xEE));
        EXPECT_EQ(live(), base_live);
    }
    // A sound file loads without a word.
    clear_record();
    EXPECT_EQ(log_of([&] { load(4); }), "");
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 1);
}

} // namespace
