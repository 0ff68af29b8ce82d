// Model instances: a model attached to a node through its render record, skinned over two joints,
// released, attached as a group or a part; the camera set-up and the small setters.
#include <cmath>

#include "../../tests/model_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace game;
namespace mr = game::model_rec;
namespace sn = game::scene_node;
namespace rr = game::render_rec;
using zarn_test::ModelAsset;

// Runs the instance routines in emulated memory and checks the words they leave in the node, the
// model record and the render records. The fixture resets the record pool at kPool before a test
// body starts; boot() then supplies an archive of assets built by model(), fresh() prepares kNode
// and loads one of them into kRec, and range() takes a snapshot of a render record for comparison.
// Later checks in a test build on the state its earlier calls left, so the steps can't be
// reordered freely. The two joints are bare addresses, used as owner values and not set up as
// nodes.
constexpr uint32_t kPool = 0x80200000, kNode = 0x80310000, kJoint2 = 0x80310100, kJoint3 = 0x80310200;

// All triangles name corners 0, 1 and 2, so the tests depend on the counts and not on the shape.
// The skin byte packs two counts: 0x23 means 2 lead vertices and 3 middle ones.
std::vector<uint8_t> model(size_t vertices, size_t triangles, uint8_t skin = 0, bool lit = false) {
    ModelAsset m;
    m.vertices.resize(vertices);
    m.triangles.resize(triangles, {0, 1, 2});
    m.skin = skin;
    m.lit = lit;
    return m.bytes();
}

class Instances : public core_test::ArchiveTest {
protected:
    // Resetting the pool makes record addresses predictable, which lets the skinning test expect
    // its records at fixed offsets from kPool.
    Instances() { core_test::reset_render_pool(h, kPool); }
    // Looked up from the node at each use, so it stays right after a test initialises the node
    // again.
    uint32_t first() const { return h.read_u32(kNode + sn::first_rec); }
    // Loading must come second, because node_init_empty also clears the model record. Asset
    // indices count from 1: fresh(1) loads the first model passed to boot().
    void fresh(uint32_t index) {
        h.call(node_init_empty, {kNode, kRec, 4u, 0.0f, 0.0f, 0.0f});
        h.call(model_load, {kRec, index});
    }

public:
    // Public because PrintTo, outside the class, has to name it. The defaulted equality lets one
    // EXPECT_EQ cover all five fields.
    struct Range {
        uint32_t ucode, owner;
        int16_t count, slot;
        uint32_t vertices;
        bool operator==(const Range&) const = default;
    };

protected:
    Range range(uint32_t rec) const {
        return {h.read_u32(rec + rr::ucode), h.read_u32(rec + rr::owner), h.read_s16(rec + rr::vertex_count),
                h.read_s16(rec + rr::vertex_index), h.read_u32(rec + rr::vertices)};
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace that
// holds Instances.
void PrintTo(const Instances::Range& r, std::ostream* os) {
    *os << "{ucode " << r.ucode << ", owner " << std::hex << r.owner << std::dec << ", count " << r.count << ", slot "
        << r.slot << ", vertices " << std::hex << r.vertices << "}";
}

TEST_F(Instances, AttachingAModel) {
    boot({model(5, 2, 0, true), model(0, 0)});
    fresh(1);
    // A slot other than 0 shows that attaching copies the slot number but doesn't move the vertex
    // address: the record below has slot 4 and still points at v.
    h.write_u8(kRec + mr::first_slot, 4);
    h.call(node_attach_model, {kNode, kRec, 0x80400000u, 0x80400100u, 0x80400200u});
    const uint32_t v = h.read_u32(kRec + mr::vertices);
    EXPECT_EQ(h.read_u8(kNode + sn::lit), 0x80);
    EXPECT_EQ(h.read_u32(kNode + sn::vertices), v);
    EXPECT_EQ(h.read_u8(kNode + sn::centre_count), 5);
    EXPECT_EQ(range(first()), (Range{1, kNode, 5, 4, v}));
    EXPECT_EQ(h.read_u32(first() + rr::display_list), h.read_u32(kRec + mr::material));
    // The parent, first child and next sibling are the node's first three words, in that order.
    EXPECT_EQ(h.read_words(kNode, 3), (std::vector<uint32_t>{0x80400000u, 0x80400100u, 0x80400200u}));
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 1);
    EXPECT_EQ(h.read_u32(game::data::render_list), first());

    // Neither vertices nor triangles: the record keeps the node's own list and loads nothing.
    h.call(node_init_empty, {kNode, kRec, 4u, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 0) << "the model is cleared";
    h.write_u32(kNode + sn::display_list, 0x80123400);
    h.call(node_create_from_asset, {kNode, kRec, 2u, 0u, 0u, 0u});
    EXPECT_EQ(range(first()), (Range{1, kNode, 0, 0, 0}));
    EXPECT_EQ(h.read_u32(first() + rr::display_list), 0x80123400u);
    // Initialising the node again doesn't empty the render list, so the second attachment adds to
    // the first.
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 2);
}

TEST_F(Instances, SkinnedOverTwoJoints) {
    boot({model(10, 4, 0x23)}); // lead 2, middle 3
    fresh(1);
    h.call(node_attach_model, {kNode, kRec, 0u, 0u, 0u});
    const uint32_t v = h.read_u32(kRec + mr::vertices);
    // The first pass takes the skin records from the pool and the second finds them in the model's
    // words and links them again. The pool count stays at 3, the node's own record plus two.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        h.call(node_attach_model_skinned, {kNode, kRec, kJoint2, kJoint3});
        const uint32_t r1 = h.read_u32(kRec + mr::middle_rec), r2 = h.read_u32(kRec + mr::lead_rec);
        EXPECT_EQ(r1, kPool + rr::kBytes) << "taken once, reused on the second call";
        EXPECT_EQ(r2, kPool + 2 * rr::kBytes);
        EXPECT_EQ(h.read_u16(game::data::render_rec_pool_count), 3);
        EXPECT_EQ(h.read_u32(first() + rr::next), r1);
        EXPECT_EQ(h.read_u32(r1 + rr::next), r2);
        // Of 10 vertices, 2 lead and 3 middle come first, leaving 5 from slot 5 on. At 16 bytes a
        // vertex that is v + 80; the middle ones start at slot 2, v + 32.
        EXPECT_EQ(range(first()), (Range{1, kNode, 5, 5, v + 80}));
        EXPECT_EQ(range(r1), (Range{1, kJoint2, 3, 2, v + 32}));
        EXPECT_EQ(range(r2), (Range{1, kJoint3, 2, 0, v}));
        EXPECT_EQ(h.read_u32(r1 + rr::display_list), 0u);
    }
    // A lead count of 0 empties both skin records and leaves the node's own.
    h.write_u8(kRec + mr::lead_count, 0);
    const Range own = range(first());
    h.call(node_attach_model_skinned, {kNode, kRec, kJoint2, kJoint3});
    EXPECT_EQ(range(first()), own);
    // The owner is still the joint from the earlier passes, since the emptying path only rewrites
    // the range. A count of 0 also turns the vertex address into 0.
    EXPECT_EQ(range(h.read_u32(kRec + mr::middle_rec)), (Range{1, kJoint2, 0, 0, 0}));
    EXPECT_EQ(range(h.read_u32(kRec + mr::lead_rec)), (Range{1, kJoint3, 0, 0, 0}));
}

TEST_F(Instances, ReleasingAndFreeing) {
    boot({model(4, 2)});
    fresh(1);
    h.call(node_attach_model, {kNode, kRec, 0u, 0u, 0u});
    h.call(heap_alloc, {64u});
    // Gives the node a heap block of its own, so the release has a display list to free besides
    // the model's buffers.
    h.write_u32(kNode + sn::display_list, h.v0());
    EXPECT_EQ(live(), base_live + 4);
    h.call(node_release_model, {kNode, kRec});
    EXPECT_EQ(live(), base_live);
    EXPECT_EQ(h.read_u8(kRec + mr::loaded), 0);
    EXPECT_EQ(h.read_u32(kNode + sn::display_list), 0u);
    EXPECT_EQ(h.read_words(kRec + mr::vertices, 5), std::vector<uint32_t>(5, 0));
    EXPECT_EQ(h.read_u8(kNode + sn::centre_count), 0);
    // The record takes its list from the node when it is attached. The release clears the node's
    // list before attaching with 0 vertices; the other way round, the record would keep the
    // address of a freed block.
    EXPECT_EQ(h.read_u32(first() + rr::display_list), 0u);
    h.call(node_release_model, {kNode, kRec}); // not loaded: nothing happens
    EXPECT_EQ(live(), base_live);

    for (uint32_t off : {sn::vertices, sn::display_list}) {
        h.call(heap_alloc, {32u});
        h.write_u32(kNode + off, h.v0());
    }
    h.call(node_free_buffers, {kNode});
    EXPECT_EQ(live(), base_live);
    EXPECT_EQ(h.read_words(kNode + sn::vertices, 2), std::vector<uint32_t>(2, 0));
}

TEST_F(Instances, GroupsAndParts) {
    boot({model(6, 1), model(3, 1, 0, true)});
    constexpr uint32_t kParts = 0x80301000, kList = 0x80123000;
    // No node_init_empty runs on these two records, so they are zeroed by hand.
    h.fill(kParts, 2 * mr::kBytes, 0);
    h.call(model_load, {kParts, 1u});
    h.call(model_load, {kParts + mr::kBytes, 2u});
    // Places the second part's 3 vertices after the 6 of the first, in slots 6 to 8.
    h.write_u8(kParts + mr::kBytes + mr::first_slot, 6);

    h.call(node_init, {kNode, 0u, 0.0f, 0.0f, 0.0f});
    h.call(node_attach_model_group, {kNode, kParts, kList, 1u});
    const uint32_t v1 = h.read_u32(kParts + mr::kBytes + mr::vertices);
    EXPECT_EQ(h.read_u32(kNode + sn::display_list), kList);
    EXPECT_EQ(h.read_u32(kNode + sn::vertices), v1);
    EXPECT_EQ(h.read_u8(kNode + sn::centre_count), 3);
    // With 0 here the record itself loads no vertices, as a group list does its own loading.
    EXPECT_EQ(h.read_u32(first() + rr::ucode), 0u);
    EXPECT_EQ(h.read_u32(first() + rr::display_list), kList);

    h.call(node_init, {kNode, 0u, 0.0f, 0.0f, 0.0f});
    h.call(node_attach_model_part, {kNode, kParts, kList + 8, 1u});
    EXPECT_EQ(h.read_u8(kNode + sn::lit), 0x80);
    // Slot 6 leaves the address at v1, unlike render_item_set_range, which would add 16 * 6.
    EXPECT_EQ(range(first()), (Range{1, kNode, 3, 6, v1}));
    EXPECT_EQ(h.read_u32(first() + rr::display_list), kList + 8);
}

TEST_F(Instances, CameraAndSetters) {
    sdk_test::plant_trig_rodata(h);
    constexpr uint32_t kRequest = 0x80305000;
    // The eye is at (0, 200, 1000) and looks at (0, 100, 0), which puts the view's z translation
    // near -1014.94.
    h.call(cam_setup_view, {kRequest, 0.0f, 200.0f, 1000.0f, 0.0f, 100.0f, 0.0f});
    // 131072 / (100 + 4000), truncated.
    EXPECT_EQ(h.read_u16(kRequest + frame_req::persp_norm), 31);
    // Byte 20 is row 1, column 1 of a float matrix. It holds the cotangent of half the 33 degree
    // field of view.
    const float cot = h.read_f32(game::data::perspective_matrix + 20);
    EXPECT_NEAR(cot, 1.0 / std::tan(16.5 * M_PI / 180.0), 1e-5);
    // The camera is viewing x perspective.
    const auto view = sdk_test::read_mtx(h, game::data::view_matrix),
               persp = sdk_test::read_mtx(h, game::data::perspective_matrix);
    const auto cam = sdk_test::read_mtx(h, game::data::camera_matrix);
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            double sum = 0;
            for (unsigned k = 0; k < 4; ++k) sum += double(view[i][k]) * persp[k][j];
            // The tolerance grows with the element, so that large entries aren't held to an
            // absolute 0.001.
            EXPECT_NEAR(cam[i][j], sum, 1e-3 * (1 + std::fabs(sum))) << i << "," << j;
        }
    // The eye's distance along the unit vector from the target to the eye.
    EXPECT_NEAR(view[3][2], -(200.0 * 100.0 + 1000.0 * 1000.0) / std::hypot(100.0, 1000.0), 1e-2);

    constexpr uint32_t kVtx = 0x80306000;
    h.fill(kVtx, 16, 0xEE);
    // Oversized arguments show the truncation: 0x12345 becomes 0x2345, 0x10020 becomes 0x0020,
    // 0x1FF becomes 0xFF and 0x180 becomes 0x80. The second word must be written as 0, or the 0xEE
    // fill would show.
    h.call(gfx_vtx_set, {kVtx, 0x12345u, uint32_t(-3), 0x40u, 0x10020u, 0x1FFu, 2u, 3u, 0x180u});
    EXPECT_EQ(h.read_words(kVtx, 4), (std::vector<uint32_t>{0x2345FFFDu, 0, 0x00400020u, 0xFF020380u}));

    // The whole local matrix is replaced by a translation, so y goes to 0 and any earlier rotation
    // or scale is lost.
    h.call(node_set_position_xz, {kNode, 5.0f, -7.5f});
    EXPECT_EQ(h.read_f32(kNode + sn::local + 48), 5.0f);
    EXPECT_EQ(h.read_f32(kNode + sn::local + 52), 0.0f);
    EXPECT_EQ(h.read_f32(kNode + sn::local + 56), -7.5f);
    EXPECT_EQ(h.read_f32(kNode + sn::local), 1.0f);

    constexpr uint32_t kR = 0x80307000;
    // Slot 3 moves the address by 3 * 16 = 0x30 bytes.
    h.call(render_item_set_range, {kR, 0x80400000u, 4u, 3u});
    EXPECT_EQ(h.read_u32(kR + rr::vertices), 0x80400030u);
    h.call(render_item_set_range, {kR, 0x80400000u, 0x10000u, 3u}); // count 0 in 16 bits: no load
    EXPECT_EQ(h.read_u32(kR + rr::vertices), 0u);
    EXPECT_EQ(h.read_u32(kR + rr::ucode), 1u);

    // Only the node's word changes; a record that is already attached keeps the list it has.
    h.call(node_set_display_list, {kNode, 0x80555550u});
    EXPECT_EQ(h.read_u32(kNode + sn::display_list), 0x80555550u);
}

} // namespace
