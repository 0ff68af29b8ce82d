// The pose update: frames 0, 1 and 2 of a synthetic motion (keyframe, a step towards the next,
// the next keyframe), the last keyframe of an even frame count, repeated frames, a restart from
// the buffer, the blend in, the root held across a motion change, the node matrices and world
// points the motion moves, and the motion events on frame + 1.
#include <array>
#include <set>
#include <string>

#include "../../tests/motion_fixture.hpp"

namespace {

using namespace motion_test;
using zarn_test::CartFile;

constexpr uint32_t kA = kMotionFirst, kB = kMotionFirst + 1;

// Part 1 turns about x, part 4 moves in x, part 5 turns about x; parts 2 and 3 hang from part 1.
std::vector<Keyframe> walking() {
    auto key = [](uint32_t a1, int x4, uint32_t a5) {
        Keyframe k(5);
        k[0] = {a1, 0, 0, Part::Absolute, {0, 0, 0}};
        k[3] = {0, 0, 0, Part::Absolute, {x4, 20, 30}};
        k[4] = {a5, 0, 0};
        return k;
    };
    return {key(10, 10, 20), key(30, 14, 40), key(50, 20, 60)};
}

std::array<float, 16> world_of(const zarn_test::RdramHarness& h, uint32_t k) {
    std::array<float, 16> m;
    for (uint32_t i = 0; i < 16; ++i) m[i] = h.read_f32(slot_node(1, k) + scene_node::world + 4 * i);
    return m;
}

class Pose : public MotionTest {};

TEST_F(Pose, FramesZeroOneTwoAndTheLastKeyframe) {
    boot({{kA, CartFile::plain(motion_file(4, walking()))}});
    struct Expect {
        int frame;
        float part1_ax, part4_x, part5_ax;
        uint32_t read; // read pointer after the frame, from the buffer
    };
    const uint32_t kf = 19 * 4 + 2 * 4; // two absolute records in each keyframe
    const Expect steps[] = {
        {0, angle(10), 10, angle(20), kf},     // keyframe 0
        {1, angle(20), 12, angle(30), kf},     // half way to keyframe 1, which stays unread
        {2, angle(30), 14, angle(40), 2 * kf}, // keyframe 1
        {2, angle(30), 14, angle(40), 2 * kf}, // the same frame again decodes nothing
        {3, angle(50), 20, angle(60), 3 * kf}, // frame 3 of 4: the last keyframe, not a step
    };
    std::map<int, std::vector<std::array<float, 16>>> worlds;
    // The sine and cosine planted for the tests are close to, not exactly, the true ones.
    for (const Expect& e : steps) {
        SCOPED_TRACE(e.frame);
        update(kA, e.frame);
        EXPECT_EQ(rot(1, 0), e.part1_ax);
        EXPECT_EQ(pos(4, 0), e.part4_x);
        EXPECT_EQ(rot(5, 0), e.part5_ax);
        EXPECT_EQ(slot_word(motion_slot::read), buffer() + e.read);
        // Part 2's joint (1, -1, 0) from part 1 turned about x; part 3's from part 2.
        const double a = double(rot(1, 0)) * std::numbers::pi / 180;
        EXPECT_NEAR(pos(2, 0), 1.0, 1e-4);
        EXPECT_NEAR(pos(2, 1), -std::cos(a), 1e-4);
        EXPECT_NEAR(pos(2, 2), -std::sin(a), 1e-4);
        // Part 4 is not turned: its world centre is its centre (4, 2, 0) less its joint (4, -4)
        // plus its position, x negated.
        EXPECT_NEAR(world_centre(4, 0), -e.part4_x, 1e-3);
        EXPECT_NEAR(world_centre(4, 1), 26.0, 1e-3);
        EXPECT_NEAR(world_centre(4, 2), 30.0, 1e-3);
        std::vector<std::array<float, 16>> w;
        for (uint32_t k = 0; k < kBoneParts; ++k) w.push_back(world_of(h, k));
        worlds[e.frame] = w;
    }
    // Between frames 0 and 2 only the nodes of the parts the motion moves have other world
    // matrices.
    std::set<uint32_t> moved;
    for (uint32_t k = 0; k < kBoneParts; ++k)
        if (worlds[0][k] != worlds[2][k]) moved.insert(k);
    EXPECT_EQ(moved, (std::set<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_NE(world_centre(5, 1), 0.0f);

    // Frame 0 again: the motion restarts from its buffer without reading the cartridge, and
    // skips the blend.
    fakes.clear();
    update(kA, 0, 2);
    EXPECT_TRUE(dmas().empty());
    EXPECT_EQ(h.read_u8(motion_slot_at(kSlot) + motion_slot::reuse), 1) << "reuse flag";
    EXPECT_EQ(rot(1, 0), angle(10));
    EXPECT_EQ(rot(5, 0), angle(20));
}

TEST_F(Pose, BlendingInANewMotion) {
    boot({{kA, CartFile::plain(motion_file(4, walking()))}, {kB, CartFile::plain(motion_file(2, {{}, {}}))}});
    update(kA, 0);
    update(kA, 1);
    // Frame 0 of B: its keyframe (all zero) moved towards the previous pose by weight 0.75, then
    // frame 1 by 0.625 towards frame 0's pose.
    update(kB, 0, 2);
    const float f0 = 0.75f * angle(20);
    EXPECT_EQ(rot(1, 0), 0.75f * angle(20));
    EXPECT_EQ(rot(5, 0), 0.75f * angle(30));
    update(kB, 1, 2);
    EXPECT_EQ(rot(1, 0), 0.625f * f0);
    // Without the flag the keyframe stands as it is.
    update(kA, 0);
    update(kA, 1);
    update(kB, 0);
    EXPECT_EQ(rot(1, 0), 0.0f);
}

TEST_F(Pose, TheRootStaysWhereTheOldMotionLeftIt) {
    const Keyframe still = {{0, 0, 0, Part::Absolute, {0, 0, 0}}};
    const Keyframe shifted = {{0, 0, 0, Part::Absolute, {10, 0, 20}}};
    boot({{kA, CartFile::plain(motion_file(2, {still, still}))},
          {kB, CartFile::plain(motion_file(2, {shifted, shifted}))}});
    struct Row {
        const char* what;
        uint32_t flags;
        float place_x, place_z;   // the wrestler's place afterwards
        float centre_x, centre_z; // part 1's world centre afterwards
    };
    const Row rows[] = {
        {"held", 1, 10, -20, 0, 0},
        {"not held", 0, 0, 0, -10, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        h.write_f32(kPlace, 0.0f);
        h.write_f32(kPlace + 8, 0.0f);
        update(kA, 0, r.flags);
        update(kA, 1, r.flags);
        EXPECT_EQ(world_centre(1, 0), 0.0f);
        update(kB, 0, r.flags);
        EXPECT_NEAR(h.read_f32(kPlace), r.place_x, 1e-4);
        EXPECT_NEAR(h.read_f32(kPlace + 8), r.place_z, 1e-4);
        EXPECT_NEAR(world_centre(1, 0), r.centre_x, 1e-4);
        EXPECT_NEAR(world_centre(1, 2), r.centre_z, 1e-4);
        EXPECT_EQ(h.read_f32(pose_at(kSlot, 0) + bone_rec::pos), -h.read_f32(kPlace));
    }
}

// A slot whose body was never built has node 1 in no tree: the hold has no root node to move by,
// so the place stays and nothing is written through the empty parent link.
TEST_F(Pose, ARootWithoutABodyTreeIsNotHeld) {
    const Keyframe still = {{0, 0, 0, Part::Absolute, {0, 0, 0}}};
    const Keyframe shifted = {{0, 0, 0, Part::Absolute, {10, 0, 20}}};
    boot({{kA, CartFile::plain(motion_file(2, {still, still}))},
          {kB, CartFile::plain(motion_file(2, {shifted, shifted}))}});
    h.write_u32(slot_node(kSlot, 1) + scene_node::parent, 0);
    update(kA, 0, 1);
    update(kA, 1, 1);
    testing::internal::CaptureStderr();
    update(kB, 0, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[krv][pose] slot 1: body node 1 has no parent node (00000000); its root is not held"),
              std::string::npos)
        << err;
    EXPECT_EQ(h.read_f32(kPlace), 0.0f);
    EXPECT_EQ(h.read_f32(kPlace + 8), 0.0f);
}

TEST_F(Pose, TheFirstUpdateAfterStartHoldsNothing) {
    const Keyframe shifted = {{0, 0, 0, Part::Absolute, {10, 0, 20}}};
    boot({{kB, CartFile::plain(motion_file(2, {shifted, shifted}))}});
    update(kB, 0, 1 | 2);
    EXPECT_EQ(h.read_f32(kPlace), 0.0f);
    EXPECT_EQ(pos(1, 0), 10.0f) << "no blend from the empty pose";
}

TEST_F(Pose, ScaleAndFacing) {
    boot({{kA, CartFile::plain(motion_file(2, {{}, {}}))}});
    // Wrestler 0x0305: group 3, member 4; entry 0x5000 picks scale factor 5.
    h.write_u16(game::data::wrestler_id + 2 * kSlot, 0x0305);
    h.write_u32(game::data::wrestler_kind_table + 4 * 3, 0x80602000);
    h.write_u16(0x80602000 + 2 * 4, 0x5000);
    h.write_f32(game::data::wrestler_scales + 4 * 5, 1.25f);
    h.call(motion_slot_set_scale, {kSlot});
    EXPECT_EQ(h.read_f32(motion_slot_at(kSlot) + motion_slot::scale), 1.25f);
    EXPECT_EQ(h.read_f32(motion_slot_at(kSlot) + motion_slot::scale + 20), 1.25f);
    h.call(slot_wrestler_id, {kSlot});
    EXPECT_EQ(h.v0(), 0x305u);
    for (const auto& [facing, degrees] :
         {std::pair{0, float(-2048 * kFacingStep)}, std::pair{2048, float(-4096 * kFacingStep)}}) {
        h.write_u32(kPlace + 12, uint32_t(facing));
        update(kA, 0);
        EXPECT_EQ(h.read_f32(pose_at(kSlot, 0) + bone_rec::facing), degrees);
    }
}

TEST_F(Pose, EventsFireOnTheFrameAfterTheOneApplied) {
    Header hd;
    hd.events = {{3, 10}, {0, 11}, {1, 12}};
    boot({{kA, CartFile::plain(motion_file(6, std::vector<Keyframe>(4)))}}, {{kA, hd}});
    std::vector<std::vector<std::string>> per_frame;
    for (int f : {0, 1, 2, 2, 3}) {
        fakes.clear();
        update(kA, f);
        per_frame.push_back(fakes.calls_of("sfx"));
        if (f == 0) {
            EXPECT_EQ(fakes.calls_of("contact"), (std::vector<std::string>{"contact(1,0,0,0)"}));
        }
    }
    EXPECT_EQ(per_frame, (std::vector<std::vector<std::string>>{{"sfx(1,10C)"}, {}, {"sfx(1,10A)"}, {}, {}}));
    // The front end's silence: the same frames play no sound.
    h.write_u16(game::data::motion_sounds_on, 0);
    fakes.clear();
    for (int f : {0, 1, 2}) update(kA, f);
    EXPECT_TRUE(fakes.calls_of("sfx").empty());
}

TEST_F(Pose, EventCodes) {
    boot({{kA, CartFile::plain(motion_file(2, {{}, {}}))}});
    const uint32_t list = h.read_u32(game::data::motion_headers_ptr) + 16;
    h.write_u16(motion_slot_at(kSlot) + motion_slot::data, uint16_t(kA));
    h.write_u8(game::data::rope_kinds + 5, 3);    // code 205: movement kind 3
    h.write_u8(game::data::rope_kinds + 9, 9);    // code 209: kind 9
    h.write_u8(game::data::rope_kinds + 0, 0);    // code 200: nothing
    h.write_u8(game::data::contact_parts + 2, 4); // entries 2 and 6 follow part 4
    h.write_u8(game::data::contact_parts + 6, 4);
    h.write_u8(game::data::rope_kinds + 21, 6);                    // code 241 ends entry 6
    h.write_f32(pose_at(kSlot, 1) + bone_rec::world_centre, 5.0f); // ring side 1
    h.write_f32(pose_at(kSlot, 1) + bone_rec::world_centre + 8, -2.0f);
    h.write_f32(pose_at(kSlot, 4) + bone_rec::world_centre, -3.0f); // ring side 3
    h.write_f32(pose_at(kSlot, 4) + bone_rec::world_centre + 8, 1.0f);
    struct Row {
        const char* what;
        std::vector<uint8_t> codes; // all on frame 7
        bool sounds;
        float facing;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"sound", {10}, true, 0, {"sfx(1,10A)"}},
        {"sound, silenced", {10}, false, 0, {}},
        {"voice", {191}, true, 0, {"voice(1,1)", "sfx(1,321)"}},
        {"voice, silenced", {191}, false, 0, {}},
        {"movement, side of other parity", {205}, false, -4, {"rope(3,2,40A00000)"}},
        {"movement, side kept", {205}, false, -6, {"rope(3,1,C0000000)"}},
        {"movement kind 9", {209}, false, -4, {"rope(9,1,C0000000)"}},
        {"movement kind 9, negative", {209}, false, 16, {"rope(9,FFFFFFFF,C0000000)"}},
        {"movement kind 0", {200}, true, 0, {}},
        {"contact, then 220 ends it", {224, 220}, false, 0, {"contact(1,2,3,2)", "contact(1,0,3,2)"}},
        {"contact started twice", {224, 224}, false, 0, {"contact(1,2,3,2)", "contact(1,2,3,2)", "contact(1,0,3,2)"}},
        {"contact of 231..239, ended by 241", {234, 241}, false, 0, {"contact(1,6,3,2)", "contact(1,0,3,2)"}},
        {"230 ends only entries 5..7", {224, 230}, false, 0, {"contact(1,2,3,2)"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        h.fill(game::data::effect_rope + 8 * kSlot, 8, 0xFF);
        h.fill(list, 16, 0);
        for (size_t i = 0; i < r.codes.size(); ++i) {
            h.write_u8(list + 2 * uint32_t(i), 7);
            h.write_u8(list + 2 * uint32_t(i) + 1, r.codes[i]);
        }
        h.write_u8(list + 14, 8); // another frame's event
        h.write_u8(list + 15, 10);
        h.write_u16(game::data::motion_sounds_on, r.sounds ? 1 : 0);
        h.write_f32(pose_at(kSlot, 0) + bone_rec::facing, r.facing);
        fakes.clear();
        h.call(motion_events, {kSlot, 7});
        EXPECT_EQ(fakes.calls(), r.calls);
    }
    // A contact stays in its entry until it is ended.
    h.fill(list, 16, 0);
    h.write_u8(list, 7);
    h.write_u8(list + 1, 224);
    h.fill(game::data::effect_rope + 8 * kSlot, 8, 0xFF);
    h.call(motion_events, {kSlot, 7});
    EXPECT_EQ(s8(game::data::effect_rope + 8 * kSlot + 2), 2);
    EXPECT_EQ(s8(game::data::effect_side + 8 * kSlot + 2), 3);
    fakes.clear();
    h.call(motion_effects_stop_all, {kSlot});
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"contact(1,0,3,2)"}));
    EXPECT_EQ(s8(game::data::effect_rope + 8 * kSlot + 2), -1);
}

} // namespace
