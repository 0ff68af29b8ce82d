// Scene nodes and the render list: node set-up and records, world matrices down a tree, depth
// keys and both sorts, centres, point lighting into vertex alpha, the camera helpers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "../../tests/core_fixture.hpp"
#include "core.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace game;

// Nodes lie 0x100 bytes apart, so 256 of them fit before kVerts while scene_node::kBytes stays
// within 0x100.
constexpr uint32_t kPool = 0x80200000;
constexpr uint32_t kNodes = 0x80300000;
constexpr uint32_t kVerts = 0x80310000;

// GoogleTest builds a new fixture for each TEST_F, so each test starts from a reset pool at kPool
// and an identity camera. With that camera a node's view matrix equals its world matrix.
class Scene : public testing::Test {
protected:
    Scene() {
        core_test::reset_render_pool(h, kPool);
        set_identity(game::data::camera_matrix);
    }
    static uint32_t node(unsigned i) { return kNodes + 0x100 * i; }
    void set_identity(uint32_t m) {
        for (unsigned k = 0; k < 16; ++k) h.write_f32(m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    }
    // A node at (x, y, z) with one record whose node-space centre is c.
    uint32_t make(unsigned i, float x, float y, float z, std::array<float, 3> c = {0, 0, 0}) {
        // node_init clears the node's record link, so the attach that follows takes a new record.
        // On a node that still had one, the attach would keep it, and tests that reset the pool
        // count and reuse nodes would see old chains.
        h.call(node_init, {node(i), 0u, x, y, z});
        h.call(render_item_attach, {node(i), 0u});
        const uint32_t rec = h.read_u32(node(i) + scene_node::first_rec);
        h.write_floats(rec + render_rec::centre, c);
        return rec;
    }
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < h.read_u16(game::data::render_list_count); ++i)
            out.push_back(h.read_u32(game::data::render_list + 4 * i));
        return out;
    }
    zarn_test::RdramHarness h;
};

TEST_F(Scene, NodeInitAndRecords) {
    h.fill(node(0), scene_node::kBytes, 0xEE);
    h.call(node_init, {node(0), 0x1234u, 1.5f, -2.0f, 8.0f});
    EXPECT_EQ(h.read_words(node(0), 6), std::vector<uint32_t>(6, 0u));
    EXPECT_EQ(h.read_u8(node(0) + scene_node::kind), 0x34);
    EXPECT_EQ(h.read_u8(node(0) + scene_node::no_view_update), 0);
    EXPECT_EQ(h.read_u8(node(0) + scene_node::lit), 0);
    EXPECT_EQ(h.read_u8(node(0) + scene_node::centre_count), 0xEE); // not written
    // Translation is the fourth matrix row, floats 12 to 14, hence byte offsets 48, 52 and 56. The
    // position goes into the local matrix; the world translation stays 0 until node_update_world
    // runs.
    EXPECT_EQ(h.read_f32(node(0) + scene_node::local + 48), 1.5f);
    EXPECT_EQ(h.read_f32(node(0) + scene_node::local + 52), -2.0f);
    EXPECT_EQ(h.read_f32(node(0) + scene_node::local + 56), 8.0f);
    EXPECT_EQ(h.read_f32(node(0) + scene_node::world + 48), 0.0f);
    EXPECT_EQ(h.read_f32(node(0) + scene_node::view + 60), 1.0f);

    // Set before the attach, which copies the display list into the record. The 0xAA fill below
    // shows that next, ucode and bias are really cleared and not left over from a zeroed pool.
    h.write_u32(node(0) + scene_node::display_list, 0x80123400);
    h.fill(kPool, 3 * render_rec::kBytes, 0xAA);
    h.call(render_item_attach, {node(0), 0u});
    const uint32_t first = h.read_u32(node(0) + scene_node::first_rec);
    EXPECT_EQ(first, kPool);
    EXPECT_EQ(h.read_u32(first + render_rec::owner), node(0));
    EXPECT_EQ(h.read_u32(first + render_rec::next), 0u);
    EXPECT_EQ(h.read_u32(first + render_rec::display_list), 0x80123400u);
    EXPECT_EQ(h.read_u32(first + render_rec::ucode), 0u);
    EXPECT_EQ(h.read_f32(first + render_rec::bias), 0.0f);

    // The two appends take pool slots 1 and 2 and extend the tail. The prepend takes slot 3, so
    // the chain ends up as slots 3, 0, 1, 2.
    h.call(render_rec_append, {node(0)});
    const uint32_t second = h.v0();
    h.call(render_rec_append, {node(0)});
    const uint32_t third = h.v0();
    EXPECT_EQ(second, kPool + render_rec::kBytes);
    EXPECT_EQ(h.read_u32(first + render_rec::next), second);
    EXPECT_EQ(h.read_u32(second + render_rec::next), third);
    EXPECT_EQ(h.read_u32(third + render_rec::owner), node(0));
    h.call(render_rec_prepend, {node(0)});
    EXPECT_EQ(h.read_u32(node(0) + scene_node::first_rec), h.v0());
    EXPECT_EQ(h.read_u32(h.v0() + render_rec::next), first);
    EXPECT_EQ(h.read_u16(game::data::render_rec_pool_count), 4);

    // Appending to a node without records makes the new record its first.
    h.call(node_init, {node(1), 0u, 0.0f, 0.0f, 0.0f});
    h.call(render_rec_append, {node(1)});
    EXPECT_EQ(h.read_u32(node(1) + scene_node::first_rec), h.v0());
    EXPECT_EQ(h.read_u32(h.v0() + render_rec::next), 0u);
    h.write_u16(game::data::render_rec_pool_count, 4);

    // Attaching again cuts the chain back to the first record and takes no new one.
    h.call(render_item_attach, {node(0), 0u});
    EXPECT_EQ(h.read_u32(h.read_u32(node(0) + scene_node::first_rec) + render_rec::next), 0u);
    EXPECT_EQ(h.read_u16(game::data::render_rec_pool_count), 4);
}

TEST_F(Scene, PoolAndListNeverWritePastTheirEnd) {
    // A full pool must answer with its last slot again. The guard word lies where one more record
    // would begin, so setting up a record there would wipe the pattern.
    h.write_u16(game::data::render_rec_pool_count, kRecPoolCapacity);
    const uint32_t guard = kPool + kRecPoolCapacity * render_rec::kBytes;
    h.write_u32(guard, 0x5A5A5A5A);
    h.call(render_rec_alloc);
    EXPECT_EQ(h.v0(), guard - render_rec::kBytes);
    EXPECT_EQ(h.read_u32(guard), 0x5A5A5A5Au);

    // The list ends where the two counts begin.
    h.write_u16(game::data::render_list_count, kRenderListCapacity);
    // One entry too many would land on the counts behind the list, so 0x5A5A in the pool count
    // serves as the guard word here.
    h.write_u16(game::data::render_rec_pool_count, 0x5A5A);
    h.write_u32(node(0) + scene_node::first_rec, 0x80250000);
    h.call(render_list_add, {node(0)});
    EXPECT_EQ(h.read_u16(game::data::render_list_count), kRenderListCapacity);
    EXPECT_EQ(h.read_u16(game::data::render_rec_pool_count), 0x5A5A);
}

TEST_F(Scene, CentroidTruncatesTheMean) {
    struct Case {
        std::vector<std::array<int16_t, 3>> verts;
        int8_t count;
        std::array<float, 3> want;
    };
    // The second row gives 50/2 = 25, 29700/2 = 14850 and 15/2 = 7.5, cut to 7. In the third the
    // sums reach 65534 and -65536, so they need more than 16 bits. The last has count 0 and must
    // give a zero centre, not a division by zero.
    const Case cases[] = {
        {{{1, 0, -1}, {2, 0, -2}, {2, 0, -2}, {2, 0, -2}}, 4, {1.0f, 0.0f, -1.0f}}, // 7/4 and -7/4 toward zero
        {{{100, -300, 7}, {-50, 30000, 8}}, 2, {25.0f, 14850.0f, 7.0f}},
        {{{32767, 32767, -32768}, {32767, 32767, -32768}}, 2, {32767.0f, 32767.0f, -32768.0f}},
        {{{5, 5, 5}}, 0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        for (size_t v = 0; v < c.verts.size(); ++v)
            for (unsigned k = 0; k < 3; ++k) h.write_u16(kVerts + 16 * uint32_t(v) + 2 * k, uint16_t(c.verts[v][k]));
        // Each round needs a node without a record, and the vertex address must be in place before
        // the attach, which computes the centre.
        h.call(node_init, {node(0), 0u, 0.0f, 0.0f, 0.0f});
        h.write_u32(node(0) + scene_node::vertices, kVerts);
        h.call(render_item_attach, {node(0), uint32_t(uint8_t(c.count))});
        const uint32_t rec = h.read_u32(node(0) + scene_node::first_rec);
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_EQ(h.read_f32(rec + render_rec::centre + 4 * k), c.want[k]) << int(c.count) << " " << k;
    }
    // No vertex array: the centre stays as it was.
    h.write_u32(node(0) + scene_node::vertices, 0);
    const uint32_t rec = h.read_u32(node(0) + scene_node::first_rec);
    // No row above has 9 as its mean, so a centre left alone can be told from one computed or
    // zeroed.
    h.write_f32(rec + render_rec::centre, 9.0f);
    h.call(render_rec_centroid, {rec});
    EXPECT_EQ(h.read_f32(rec + render_rec::centre), 9.0f);
}

TEST_F(Scene, WorldMatricesFollowTheTree) {
    // root (1,2,3) -> child (10,0,0) -> grandchild (0,0,5); child's sibling (0,7,0).
    make(0, 1, 2, 3);
    make(1, 10, 0, 0);
    make(2, 0, 0, 5);
    make(3, 0, 7, 0);
    h.write_u32(node(0) + scene_node::child, node(1));
    h.write_u32(node(1) + scene_node::parent, node(0));
    h.write_u32(node(1) + scene_node::sibling, node(3));
    h.write_u32(node(3) + scene_node::parent, node(0));
    h.write_u32(node(1) + scene_node::child, node(2));
    h.write_u32(node(2) + scene_node::parent, node(1));
    // A scale in the root's local matrix carries into the children's translations.
    h.write_f32(node(0) + scene_node::local + 0, 2.0f);
    // One call on the root refreshes the whole tree, and each child's world matrix is its local
    // matrix times its parent's world matrix. Node 1 gets x = 10 x 2 + 1 = 21, node 2 gets z = 5 +
    // 3 = 8, and node 3 gets y = 7 + 2 = 9.
    h.call(node_update_world, {node(0)});
    auto translation = [&](unsigned i) {
        const uint32_t w = node(i) + scene_node::world + 48;
        return std::array<float, 3>{h.read_f32(w), h.read_f32(w + 4), h.read_f32(w + 8)};
    };
    EXPECT_EQ(translation(0), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(translation(1), (std::array<float, 3>{21, 2, 3}));
    EXPECT_EQ(translation(2), (std::array<float, 3>{21, 2, 8}));
    EXPECT_EQ(translation(3), (std::array<float, 3>{1, 9, 3}));
    EXPECT_EQ(h.read_f32(node(2) + scene_node::world + 0), 2.0f);
}

TEST_F(Scene, MatrixProductIsRowByColumn) {
    constexpr uint32_t A = 0x80320000, B = 0x80320040, R = 0x80320080;
    std::array<float, 16> a{}, b{};
    for (unsigned k = 0; k < 16; ++k) {
        // The values are small multiples of 0.5 and 0.25, so products and sums are exact in a
        // float. Swapped operands would show: element (0,0) is -2.125 for A x B and 8.875 for B x
        // A.
        a[k] = float(k) - 3.5f;
        b[k] = float(k * k % 7) * 0.25f;
    }
    h.write_floats(A, a);
    h.write_floats(B, b);
    h.call(math_mtx_mul, {A, B, R});
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            float want = 0.0f;
            for (unsigned k = 0; k < 4; ++k) want += a[4 * i + k] * b[4 * k + j];
            EXPECT_FLOAT_EQ(h.read_f32(R + 16 * i + 4 * j), want) << i << j;
        }
    // cam_matrix_set (unused, B, A) stores A x B.
    h.call(cam_matrix_set, {0u, B, A});
    EXPECT_EQ(h.read_words(game::data::camera_matrix, 16), h.read_words(R, 16));
}

TEST_F(Scene, DepthKeys) {
    const uint32_t rec = make(0, 0, 0, 0, {3, 4, 10});
    h.call(node_update_world, {node(0)});
    h.call(render_list_add, {node(0)});
    h.call(render_list_add, {node(0)});
    EXPECT_EQ(list(), std::vector<uint32_t>{rec});
    h.call(render_list_sort, {1u});
    // The expected keys fit 1024 x (bias + view z) plus the length of (x, y). Here that is 1024 x
    // 10 + 5 = 10245, 5 being the length of (3, 4).
    EXPECT_EQ(h.read_f32(rec + render_rec::key), 10245.0f);
    EXPECT_EQ(h.read_f32(rec + render_rec::view_centre + 8), 10.0f);

    // The camera moves the centre; the view matrix is world x camera.
    h.write_f32(game::data::camera_matrix + 56, 5.0f);
    h.write_f32(rec + render_rec::bias, 2.0f);
    // The sort call also rebuilds the view matrix, view centre and key, so it must follow the
    // camera and bias changes. View z is 10 + 5 = 15, and the key is 1024 x (2 + 15) + 5.
    h.call(render_list_sort, {1u});
    EXPECT_EQ(h.read_f32(node(0) + scene_node::view + 56), 5.0f);
    EXPECT_EQ(h.read_f32(rec + render_rec::key), 2048.0f + 15360.0f + 5.0f);

    // Suppressed view update: view data kept, key from the bias alone.
    h.write_u8(node(0) + scene_node::no_view_update, 1);
    // An update would now give view z 110. The 15 expected below is what the previous sort left,
    // while the key drops to 1024 x 2.
    h.write_f32(game::data::camera_matrix + 56, 100.0f);
    h.call(render_list_sort, {1u});
    EXPECT_EQ(h.read_f32(rec + render_rec::key), 2048.0f);
    EXPECT_EQ(h.read_f32(rec + render_rec::view_centre + 8), 15.0f);
    EXPECT_EQ(h.read_f32(node(0) + scene_node::view + 56), 5.0f);
}

TEST_F(Scene, ListInsertionAndOrdering) {
    // Records' depths (view z) in insertion order, then the list after one sort call.
    struct Case {
        std::vector<float> z;
        uint32_t full;
        std::vector<unsigned> want; // node numbers in list order
    };
    // Larger keys, the farther records, come first. A single pass over 1 5 3 9 swaps neighbours
    // when the front one is smaller: 5 1 3 9, then 5 3 1 9, then 5 3 9 1, which is nodes 1, 2, 3,
    // 0.
    const Case cases[] = {
        {{1, 5, 3, 9}, 1, {3, 1, 2, 0}},
        {{1, 5, 3, 9}, 0, {1, 2, 3, 0}}, // the smallest travels to the back, others one place forward
        {{4, 4, 7, 4}, 1, {2, 0, 1, 3}}, // equal keys keep their order
        {{9, 5, 3, 1}, 0, {0, 1, 2, 3}},
        {{2}, 1, {0}},
        {{1, 2}, 0, {1, 0}},
        {{1, 5, 3, 9}, 0x10000, {1, 2, 3, 0}}, // only the low 16 bits count: single pass
    };
    for (const Case& c : cases) {
        h.write_u16(game::data::render_rec_pool_count, 0);
        h.write_u16(game::data::render_list_count, 0);
        std::vector<uint32_t> recs;
        for (unsigned i = 0; i < c.z.size(); ++i) {
            recs.push_back(make(i, 0, 0, c.z[i]));
            h.call(node_update_world, {node(i)});
            h.call(render_list_add, {node(i)});
        }
        for (unsigned i = 0; i < c.z.size(); ++i) h.call(render_list_add, {node(i)}); // no duplicates
        h.call(render_list_sort, {c.full});
        std::vector<uint32_t> want;
        for (unsigned n : c.want) want.push_back(recs[n]);
        EXPECT_EQ(list(), want) << "full " << c.full << " first z " << c.z[0];
    }
    // The next overlay's set-up empties the list and pool; nodes are added afresh.
    h.write_u16(game::data::render_list_count, 0);
    h.write_u16(game::data::render_rec_pool_count, 0);
    // The record gets the pool's first slot again, an address that the last case put in the list
    // memory. The add must compare it with live entries alone, or it would drop the record as a
    // duplicate.
    const uint32_t rec = make(0, 0, 0, 1);
    h.call(render_list_add, {node(0)});
    EXPECT_EQ(list(), std::vector<uint32_t>{rec});
}

TEST_F(Scene, LightingWritesVertexAlpha) {
    // One lit node at the origin, light at (0, 0, 100); normals as signed bytes.
    const uint32_t rec = make(0, 0, 0, 0);
    h.write_u8(node(0) + scene_node::lit, 1);
    h.call(node_update_world, {node(0)});
    struct Vertex {
        int8_t nx, ny, nz;
        uint8_t want_alpha;
    };
    // Alpha is the dot product of the unit normal and the direction to the light, times gain, plus
    // base, held at 255. A negative dot adds nothing to the base.
    const Vertex verts[] = {
        {0, 0, 127, 255}, // facing the light: 255 + 10 clamped
        {0, 0, -127, 10}, // away: base
        {127, 0, 0, 10},  // edge-on: dot 0 -> base
        {0, 90, 90, 190}, // 45 degrees: 0.7071 x 255 + 10 = 190.3 -> 190
    };
    for (uint32_t v = 0; v < 4; ++v) {
        h.write_u8(kVerts + 16 * v + 0x0C, uint8_t(verts[v].nx));
        h.write_u8(kVerts + 16 * v + 0x0D, uint8_t(verts[v].ny));
        h.write_u8(kVerts + 16 * v + 0x0E, uint8_t(verts[v].nz));
        // 0x77 is 119, which is none of the expected alphas, so an untouched vertex cannot pass.
        h.write_u8(kVerts + 16 * v + 0x0F, 0x77);
    }
    h.write_u32(rec + render_rec::vertices, kVerts);
    h.write_u16(rec + render_rec::vertex_count, 4);
    constexpr uint32_t kLight = 0x80330000;
    h.write_floats(kLight, std::array<float, 3>{0, 0, 100});
    h.call(node_light_vertices, {node(0), kLight, 0x1FFu, 0x10Au}); // low bytes: 255, 10
    EXPECT_EQ(h.read_u8(game::data::light_gain), 255);
    EXPECT_EQ(h.read_u8(game::data::light_base), 10);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(h.read_u8(kVerts + 16 * v + 0x0F), verts[v].want_alpha) << v;

    // Without the lighting flag nothing changes; a lit child is still reached.
    h.write_u8(node(0) + scene_node::lit, 0);
    // Node 0's record still points at vertex 0, which faces the light and would become 100 + 20 =
    // 120 if the cleared flag were ignored.
    h.write_u8(kVerts + 0x0F, 0x33);
    const uint32_t child_rec = make(1, 0, 0, 0);
    h.write_u8(node(1) + scene_node::lit, 1);
    h.write_u32(node(0) + scene_node::child, node(1));
    h.write_u32(node(1) + scene_node::parent, node(0));
    h.call(node_update_world, {node(0)});
    // The child gets vertex 1, whose normal points away from the light, so the base of 20 is
    // expected.
    h.write_u32(child_rec + render_rec::vertices, kVerts + 16);
    h.write_u16(child_rec + render_rec::vertex_count, 1);
    h.write_u8(kVerts + 16 + 0x0F, 0x33);
    h.call(node_light_vertices, {node(0), kLight, 100u, 20u});
    EXPECT_EQ(h.read_u8(kVerts + 0x0F), 0x33);
    EXPECT_EQ(h.read_u8(kVerts + 16 + 0x0F), 20);
}

TEST_F(Scene, CameraHelpers) {
    constexpr uint32_t P = 0x80340000, Q = 0x80340010;
    struct Case {
        std::array<float, 3> p, q;
        uint32_t want;
    };
    // The rows fit a comparison of x / (z + 1000): in the third, 10 / 2000 = 0.005 is below 6 /
    // 1000 = 0.006 although 10 is greater than 6. Equal points give 0, so the comparison is
    // strict.
    const Case cases[] = {
        {{-1, 0, 0}, {1, 0, 0}, 1},
        {{1, 0, 0}, {-1, 0, 0}, 0},
        {{10, 0, 1000}, {6, 0, 0}, 1}, // 10 / 2000 < 6 / 1000
        {{3, 0, 0}, {3, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        h.write_floats(P, c.p);
        h.write_floats(Q, c.q);
        h.call(cam_screen_x_less, {P, Q});
        EXPECT_EQ(h.v0(), c.want) << c.p[0] << " " << c.q[0];
    }
    constexpr uint32_t kReq = 0x80340100;
    // The 0xFFFF fills the halfword beside persp_norm. A 32-bit store of 0x12345678 would
    // overwrite it, so the checks below demand a 16-bit store of the low half.
    h.write_u32(kReq + 8, 0x0000FFFF);
    h.call(frame_set_persp_norm, {kReq, 0x12345678u});
    EXPECT_EQ(h.read_u16(kReq + frame_req::persp_norm), 0x5678);
    EXPECT_EQ(h.read_u16(kReq + frame_req::clear), 0xFFFF);
    h.write_words(game::data::ring_edge_values, std::array<uint32_t, 4>{11, 22, 33, 44});
    // The index wraps over the four values: 6 mod 4 = 2, which selects 33.
    h.call(fx_corner_value, {6u});
    EXPECT_EQ(h.v0(), 33u);
}

} // namespace
