// A synthetic arm (a body, an upper arm hanging from it and a forearm from that) posed by its
// motion on two frames in a row and drawn by the game's own frame routines: the pose update
// builds the slot's node matrices, the render list is sorted and collected and the frame's
// display list is written into RDRAM by the game. Each frame goes through the whole renderer and
// is read back; the two pictures are compared with motion_frame_0.png and motion_frame_1.png
// beside this file (ZARN_UPDATE_REFERENCE=1 rewrites them; look at them before committing), and
// with each other: they differ where the arm moved and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/motion_fixture.hpp"
#include "frame_renderer.hpp"
#include "game_frame.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/model_assets.hpp"

namespace {

using namespace motion_test;
using zarn_test::AssetVertex;
using zarn_test::ModelAsset;

constexpr uint32_t W = 128, H = 96;
constexpr uint32_t kMotion = kMotionFirst + 7;
// Above the motion fixture's records and clear of the game heap.
constexpr uint32_t kModels = 0x80610000, kPool = 0x80620000, kTaskBuffer = 0x80640000, kSetup = 0x80648000,
                   kRequest = 0x80649000, kWrapper = 0x8064A000, kColour = 0x80660000;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr uint16_t kBackground = 0x2109; // dark grey, RGBA 5-5-5-1
constexpr uint32_t kTolerance = 8;       // what the reference comparison allows a channel
constexpr game_frame::Layout kFrame{kTaskBuffer, kSetup, kRequest, kWrapper, kColour, W, H, kBackground};

uint32_t phys(uint32_t vram) { return vram & 0x1FFFFFFF; }

using Colour = std::array<uint8_t, 3>;

// A flat box from (x0, y0) to (x1, y1) in the model's plane, shaded from `left` to `right`; its two
// triangles come in both windings, so the back-face cull keeps it from either side.
ModelAsset box(int8_t x0, int8_t y0, int8_t x1, int8_t y1, Colour left, Colour right) {
    ModelAsset m;
    m.vertices = {AssetVertex{x0, y0, 0, 0, 0, left}, AssetVertex{x1, y0, 0, 0, 0, right},
                  AssetVertex{x1, y1, 0, 0, 0, right}, AssetVertex{x0, y1, 0, 0, 0, left}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};
    return m;
}

// The parts, each with its joint (the pivot in model units) and its model; part 2 hangs from
// part 1 and part 3 from part 2, as the motion fixture's parent table has it.
struct BodyPart {
    uint32_t part;
    int8_t bx, by;
    ModelAsset model;
};
const std::vector<BodyPart>& body() {
    static const std::vector<BodyPart> parts = {
        {1, 0, 0, box(-60, -50, 20, 50, {40, 70, 200}, {90, 140, 230})},
        {2, 40, 0, box(40, -12, 100, 12, {220, 60, 40}, {240, 170, 60})},
        {3, 100, 0, box(100, -10, 127, 10, {40, 200, 80}, {200, 240, 120})},
    };
    return parts;
}

// Keyframe 0 holds the upper arm level and the forearm at 22.5 degrees; keyframe 1 raises them to
// 90 and 45. Three frames: frame 1 lies half way between the two keyframes.
std::vector<uint8_t> arm_motion() {
    const Part root{0, 0, 0, Part::Absolute, {0, 0, 0}};
    return motion_file(3, {{root, Part{0, 0, 0}, Part{0, 0, 64}}, {root, Part{0, 0, 256}, Part{0, 0, 128}}});
}

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    void add(float x, float y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    bool contains(float x, float y, float margin) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
    bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

class MotionRender : public MotionTest {
protected:
    void SetUp() override {
        facet::test::VulkanContext& vk = facet::test::vulkanContext();
        ASSERT_NE(vk.device, nullptr) << vk.failure;
        renderer = std::make_unique<Prism::testing::FrameRenderer>(vk.device.get());
        for (const BodyPart& p : body()) {
            h.write_u8(game::data::joint_offsets + 2 * p.part, uint8_t(p.bx));
            h.write_u8(game::data::joint_offsets + 2 * p.part + 1, uint8_t(p.by));
        }
        std::map<uint32_t, zarn_test::CartFile> files = {{kMotion, zarn_test::CartFile::plain(arm_motion())}};
        for (const BodyPart& p : body()) files[p.part] = zarn_test::CartFile::plain(p.model.bytes());
        boot(files);
        fakes.at(os::osVirtualToPhysical, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, phys(gpr_u32(ctx, reg::a0))); });
        attach_models();
        h.call(cam_setup_view, {kRequest, 50.0f, 30.0f, 420.0f, 50.0f, 30.0f, 0.0f});
        plant_frame_setup();
    }
    void TearDown() override {
        for (const std::string& error : facet::test::takeValidationErrors())
            ADD_FAILURE() << "validation error: " << error;
    }

    // The parts' models on the slot's nodes, keeping the fixture's flat tree under node 0.
    void attach_models() {
        core_test::reset_render_pool(h, kPool);
        h.fill(kModels, model_rec::kBytes * body().size(), 0);
        for (size_t i = 0; i < body().size(); ++i) {
            const uint32_t k = body()[i].part, model = kModels + model_rec::kBytes * uint32_t(i);
            const uint32_t node = slot_node(kSlot, k);
            h.call(model_load, {model, k});
            ASSERT_EQ(h.read_u8(model + model_rec::loaded), 1) << "part " << k;
            h.call(node_attach_model, {node, model, h.read_u32(node + scene_node::parent),
                                       h.read_u32(node + scene_node::child), h.read_u32(node + scene_node::sibling)});
        }
        h.call(motion_pose_bind_parts, {kSlot});
    }

    void plant_frame_setup() { game_frame::plant_setup(h, kFrame); }

    // One frame: the pose update, then the frame's display list as the graphics thread builds
    // it, wrapped in a list that sets and clears the picture and ends in a full sync; rendered
    // and read back.
    std::vector<uint8_t> render_frame(int32_t frame) {
        update(kMotion, frame);
        EXPECT_EQ(game_frame::build(h, kFrame), int32_t(body().size()));
        return renderer->render(game_frame::request(h, kFrame, kRdramBytes));
    }

    // The screen box of a part as the game's camera sees it: its model's vertices through the
    // node's world matrix and the camera matrix, then the viewport (y grows downwards).
    Box screen_box(uint32_t part) const {
        const uint32_t node = slot_node(kSlot, part);
        const uint32_t verts = h.read_u32(node + scene_node::vertices);
        Box b;
        for (uint32_t v = 0; v < h.read_u8(node + scene_node::centre_count); ++v) {
            double p[4] = {double(h.read_s16(verts + 16 * v)), double(h.read_s16(verts + 16 * v + 2)),
                           double(h.read_s16(verts + 16 * v + 4)), 1.0};
            for (uint32_t m : {node + scene_node::world, uint32_t(game::data::camera_matrix)}) {
                double q[4] = {0, 0, 0, 0};
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        q[j] += p[i] * double(h.read_f32(m + 16 * uint32_t(i) + 4 * uint32_t(j)));
                std::copy(q, q + 4, p);
            }
            b.add(float((1.0 + p[0] / p[3]) * W / 2), float((1.0 - p[1] / p[3]) * H / 2));
        }
        return b;
    }

    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

bool differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a[4 * pixel + c]) - int(b[4 * pixel + c])) > int(kTolerance)) return true;
    return false;
}

TEST_F(MotionRender, TwoFramesDifferWhereTheArmMovesAndMatchTheirReferences) {
    const std::vector<uint8_t> first = render_frame(0);
    const Box body0 = screen_box(1), upper0 = screen_box(2), fore0 = screen_box(3);
    const std::vector<uint8_t> second = render_frame(1);
    const Box body1 = screen_box(1), upper1 = screen_box(2), fore1 = screen_box(3);
    ASSERT_EQ(first.size(), size_t(W) * H * 4);
    ASSERT_EQ(second.size(), first.size());
    const auto reference = [](const char* name) {
        return Prism::testing::sourcePath(std::string("translated/render_tests/") + name);
    };
    EXPECT_TRUE(Prism::testing::matchesReference(first, W, H, reference("motion_frame_0.png")));
    EXPECT_TRUE(Prism::testing::matchesReference(second, W, H, reference("motion_frame_1.png")));

    // The body does not move; the arm does, clear of the body.
    EXPECT_FLOAT_EQ(body0.x0, body1.x0);
    EXPECT_FLOAT_EQ(body0.y1, body1.y1);
    for (const Box* arm : {&upper0, &fore0, &upper1, &fore1}) EXPECT_FALSE(arm->overlaps(body0));

    size_t changed = 0, body_pixels = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            const bool in_arm = upper0.contains(cx, cy, 1.0f) || fore0.contains(cx, cy, 1.0f) ||
                                upper1.contains(cx, cy, 1.0f) || fore1.contains(cx, cy, 1.0f);
            if (body0.contains(cx, cy, -1.0f)) {
                ++body_pixels;
                EXPECT_GT(first[4 * i + 2], 100) << "body missing at " << x << "," << y;
            }
            if (!differs(first, second, i)) continue;
            ++changed;
            EXPECT_TRUE(in_arm) << "changed outside the arm at " << x << "," << y;
        }
    EXPECT_GT(body_pixels, 100u);
    // The arm turned by 45 degrees: a large part of what it covers changed.
    EXPECT_GT(changed, 150u);
}

} // namespace
