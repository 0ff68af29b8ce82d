// Floor shadows: the height rule at its edges, the square test, the piece's length byte and its
// scale-then-turn matrix, the far point of every mode, and the shadow set's build and release.
#include <cmath>
#include <numbers>

#include "../../tests/model_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace game;
namespace sn = game::scene_node;
namespace mr = game::model_rec;

constexpr uint32_t kSlot = 2;
constexpr uint32_t kN0 = game::data::shadow_nodes + kSlotNodeStride * kSlot;
constexpr uint32_t kR0 = game::data::shadow_models + kSlotModelStride * kSlot;
constexpr float kRing = 90.0f, kFloor = 0.0f;

uint32_t piece(uint32_t p) { return kN0 + sn::kBytes * p; }
uint32_t bone(uint32_t p) { return game::data::pose_rec + kPoseStride * kSlot + kBoneStride * p; }
uint32_t body(uint32_t p) { return game::data::slot_model_rec + kSlotNodeStride * kSlot + sn::kBytes * p; }

class Shadows : public core_test::ArchiveTest {
protected:
    Shadows() {
        core_test::plant_shadow_rodata(h);
        for (uint32_t p = 0; p < 20; ++p) h.write_u8(game::data::shadow_modes + p, 0);
    }
    // Part p with mode 2: the far point is the bone's own (+0x6C, +0x74).
    void part(uint32_t p, uint8_t mode, uint8_t minimum, float factor) {
        h.write_u8(game::data::shadow_modes + p, mode);
        h.write_u8(game::data::shadow_minimums + p, minimum);
        h.write_f32(game::data::shadow_factors + 4 * p, factor);
    }
    void at(uint32_t p, float x, float y, float z) {
        h.write_f32(bone(p) + 0x54, x);
        h.write_f32(bone(p) + 0x58, y);
        h.write_f32(bone(p) + 0x5C, z);
    }
    void far(uint32_t b, float fx, float fz) {
        h.write_f32(b + 0x6C, fx);
        h.write_f32(b + 0x74, fz);
    }
    void place() { h.call(wrestler_shadow_place, {kN0, kSlot, kRing, kFloor}); }
    float local(uint32_t p, unsigned r, unsigned c) { return h.read_f32(piece(p) + sn::local + 16 * r + 4 * c); }
};

TEST_F(Shadows, HeightAsOneTable) {
    struct Row {
        float x, y, z, want;
        const char* why;
    };
    const Row rows[] = {
        {0, kRing - 20.0f, 0, kRing, "at Hr - 20 over the ring: the ring"},
        {0, kRing - 20.5f, 0, kFloor, "at Hr - 20.5: the floor"},
        {0, 500, 0, kRing, "high over the ring"},
        {199.5f, 90, -199.5f, kRing, "just inside the square"},
        {200, 90, 0, kFloor, "|x| = the half-size: outside"},
        {0, 90, -200, kFloor, "|z| = the half-size: outside"},
        {-250, 1000, 0, kFloor, "outside the square, however high"},
        {50, 90, 10, kRing, "x = 50 is placed at -50"},
    };
    part(1, 2, 0, 1.0f);
    h.write_u8(body(1) + sn::kind, 4);
    for (const Row& r : rows) {
        at(1, r.x, r.y, r.z);
        far(bone(1), r.x + 10, r.z);
        place();
        EXPECT_EQ(local(1, 3, 0), -r.x) << r.why;
        EXPECT_EQ(local(1, 3, 1), r.want) << r.why;
        EXPECT_EQ(local(1, 3, 2), r.z) << r.why;
        EXPECT_EQ(h.read_u8(piece(1) + sn::kind), 4);
    }
}

TEST_F(Shadows, NearZeroSquare) {
    const struct {
        float a, b;
        uint32_t want;
    } rows[] = {{0, 0, 1}, {-199.9f, 199.9f, 1}, {200, 0, 0}, {0, -200, 0}, {-1e9f, 0, 0}};
    for (const auto& r : rows) {
        h.call(math_near_zero_2d, {r.a, r.b});
        EXPECT_EQ(h.v0(), r.want) << r.a << "," << r.b;
    }
}

TEST_F(Shadows, LengthByteAndScaleBeforeTurn) {
    struct Row {
        float dx, dz, factor;
        uint8_t minimum;
        float want_length; // wb / 64
        bool quarter_turn;
    };
    const Row rows[] = {
        {300.7f, 0, 1.0f, 30, 44 / 64.0f, false}, // w = 300, 300 & 0xFF = 44
        {300.7f, 0, 1.0f, 50, 50 / 64.0f, false}, // raised to the minimum
        {10, 0, 12.99f, 0, 129 / 64.0f, false},   // truncated toward zero
        {0, 10, 10.0f, 40, 100 / 64.0f, true},    // along z: a quarter turn
    };
    // The game's cosine of 0 is 1 within 4e-6.
    for (const Row& r : rows) {
        part(1, 2, r.minimum, r.factor);
        at(1, 5, 0, 7);
        far(bone(1), 5 + r.dx, 7 + r.dz);
        place();
        const float wide = r.minimum / 64.0f;
        if (!r.quarter_turn) {
            EXPECT_NEAR(local(1, 0, 0), r.want_length, 1e-4);
            EXPECT_NEAR(local(1, 2, 2), wide, 1e-4);
            EXPECT_NEAR(local(1, 0, 2), 0, 1e-6);
        } else {
            // Scale first, then the turn: the length ends up along -z and the width along x.
            EXPECT_NEAR(local(1, 0, 0), 0, 1e-6);
            EXPECT_NEAR(local(1, 0, 2), -r.want_length, 1e-4);
            EXPECT_NEAR(local(1, 2, 0), wide, 1e-4);
        }
        EXPECT_NEAR(local(1, 1, 1), 1.0f, 1e-4);
    }
}

TEST_F(Shadows, FarPointOfEveryMode) {
    // Pieces 1..5 with modes 2, 1, 3, 4, 5; each far point lies on the bone's z line, so each
    // piece's length is |dx| and its angle 0.
    const uint8_t modes[] = {2, 1, 3, 4, 5};
    for (uint32_t p = 1; p <= 5; ++p) part(p, modes[p - 1], 0, 1.0f);
    // Body world matrices: the identity moved by (3, 0, 4).
    for (uint32_t p = 1; p <= 5; ++p) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 4, 1};
        h.write_floats(body(p) + sn::world, m);
    }
    at(1, 1, 0, 0);
    far(bone(1), 21, 0); // dx 20
    at(2, -50, 0, 6);
    h.write_f32(bone(2) + 0x30, 7); // far x = -(7 + 3) = -10: dx 40
    h.write_f32(bone(2) + 0x50, 2); // far z = 2 + 4
    at(3, -70, 0, 9);
    h.write_f32(bone(3) + 0x48, 7); // far x = -10: dx 60
    h.write_f32(bone(3) + 0x38, 5); // far z = 5 + 4
    far(bone(3), 0, 99);            // mode 4 of piece 4 reads bone 3's point
    at(4, -80, 0, 99);              // dx 80
    at(5, -10, 0, 0);               // mode 5: fx = the previous dx 80, dz 0: dx 90
    place();
    const float want[] = {20, 40, 60, 80, 90};
    for (uint32_t p = 1; p <= 5; ++p) EXPECT_NEAR(local(p, 0, 0) * 64, want[p - 1], 1e-3) << "piece " << p;
}

TEST_F(Shadows, BuildUpdateAndRelease) {
    std::vector<std::vector<uint8_t>> files(kShadowModelFile - 1, std::vector<uint8_t>{0, 0});
    zarn_test::ModelAsset m;
    m.vertices.resize(4);
    m.triangles = {{0, 1, 2}, {0, 2, 3}};
    files.push_back(m.bytes());
    files.push_back(zarn_test::texture_asset(0, 0, 0, 4, 4));
    files.push_back(zarn_test::palette_asset(std::vector<uint16_t>(16, 0x4321)));
    boot(files);
    core_test::reset_render_pool(h, 0x80380000);
    for (uint32_t p = 1; p <= 19; ++p) h.write_u8(game::data::shadow_modes + p, p % 4 == 0 ? 0 : 2);
    h.call(wrestler_shadow_init, {kN0, kR0});
    EXPECT_EQ(h.read_u32(kN0 + sn::child), piece(1));
    for (uint32_t p = 1; p <= 19; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(h.read_u32(piece(p) + sn::parent), kN0);
        EXPECT_EQ(h.read_u32(piece(p) + sn::sibling), p == 19 ? 0 : piece(p + 1));
        EXPECT_EQ(h.read_u8(piece(p) + sn::kind), p % 4 == 0 ? 128 : 4);
        const uint32_t rec = h.read_u32(piece(p) + sn::first_rec);
        ASSERT_NE(rec, 0u);
        EXPECT_EQ(h.read_f32(rec + render_rec::bias), 100.0f);
        EXPECT_NE(h.read_u32(kR0 + mr::kBytes * p + mr::texture), 0u);
    }
    // A frame: the pieces follow the body's kinds, mode-0 pieces stay out, the world matrices follow.
    for (uint32_t p = 1; p <= 19; ++p) {
        h.write_u8(body(p) + sn::kind, 4);
        at(p, 50, 80, -30);
        far(bone(p), 60, -30);
    }
    h.call(wrestler_update, {kSlot, kRing, kFloor});
    EXPECT_EQ(h.read_u8(piece(4) + sn::kind), 128);
    EXPECT_EQ(h.read_f32(piece(1) + sn::world + 48), -50.0f);
    EXPECT_EQ(h.read_f32(piece(1) + sn::world + 52), kRing);
    EXPECT_EQ(h.read_f32(piece(1) + sn::world + 56), -30.0f);

    h.call(wrestler_shadow_release, {kN0, kR0});
    for (uint32_t p = 0; p <= 19; ++p) EXPECT_EQ(h.read_u8(kR0 + mr::kBytes * p + mr::loaded), 0) << p;
    EXPECT_EQ(live(), base_live) << "every piece's buffers are freed";
}

} // namespace
