// The front end's 3-D scene, model slots, intro venue and intro: the stage's shapes, the blobs'
// start points, scale and fade, the rim, the frozen stage; the slots' wish-then-rebuild frames,
// the close view's own looks, the stick, motion ids and the frame wrap; the venue without group
// A and the crowd flip; the intro's timing, skip, fade-out, step lengths and look-aheads,
// captions, actor heights, fades and the script's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../scene_intro.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;
namespace sn = game::scene_node;
namespace slot_rec = frontend::model_slot;

// The SDK and main-segment routines the scene routines call, for real.
void real_routines(fe_test::Rig& rig) {
    // The matrix, sine, copy and random routines run for real because the tests below compare
    // numbers that come out of them, such as matrix elements and blob speeds.
    const Routine real[] = {sdk::gu_rotate_rpy_f, sdk::gu_mtx_cat_f, sdk::gu_mtx_xfm_f, sdk::gu_sinf,
                            sdk::gu_cosf,         sdk::os_bcopy,     sdk::gu_random,    game::math_mtx_rotate_y,
                            game::node_init_empty};
    for (const Routine& r : real) rig.fake(r, "", 0, r.func);
}

// Fixture for the stage, blob and pose tests. It writes the constants the scene reads from data
// memory by hand, so the expected numbers below follow from values visible here.
class FrontScene : public ::testing::Test {
protected:
    FrontScene() {
        real_routines(rig);
        // The scene's doubles: degrees to radians, spread, fade, group step.
        h.write_f64(data::rim_divisor, 180.0);
        h.write_f64(data::rim_factor, std::numbers::pi);
        h.write_f64(data::blob_spread, 360.0);
        h.write_f64(data::blob_fade, 255.0);
        h.write_f64(data::group_angle_step, 90.0);
        h.write_u32(sdk::data::random_seed, 12345); // the generator's seed
    }
    // Counts a node and the siblings after it. The limit of 100 makes a chain that loops back fail
    // a count instead of hanging the test.
    uint32_t chain_length(uint32_t first) const {
        uint32_t n = 0;
        for (uint32_t node = first; node != 0 && n < 100; node = h.read_u32(node + sn::sibling)) ++n;
        return n;
    }
    // Copies the sixteen floats out, so a matrix can be kept and compared after a later call has
    // overwritten it.
    std::vector<float> matrix(uint32_t at) const {
        std::vector<float> m;
        for (uint32_t i = 0; i < 16; ++i) m.push_back(h.read_f32(at + 4 * i));
        return m;
    }
    fe_test::Rig rig;
    // Refers to a member of rig, so rig has to be declared, and thereby constructed, before it.
    zarn_test::RdramHarness& h = rig.h;
};

// Builds the same scene in both phases. The scene node comes first in memory and its children
// follow 0xDC bytes apart, all in one sibling chain.
TEST_F(FrontScene, TheStageHasOneChildInTheIntroAndThirteenInTheMenus) {
    for (const auto& [phase, children] : {std::pair{0u, 1u}, {1u, 13u}}) {
        SCOPED_TRACE(phase);
        // The build adds to the render list, so the count is reset to let the check below expect
        // exactly this pass's children.
        h.write_u16(game::data::render_list_count, 0);
        h.write_u32(game::data::fe_phase, phase);
        h.call(scene_stage_build, {data::fe_scene.vram, data::fe_scene_root.vram});
        // The result is the address of the last child and not the one past it: 13 children give
        // 0xDC * 13 = 0xB2C beyond the scene node.
        EXPECT_EQ(h.v0(), data::fe_scene + 0xDC * children);
        EXPECT_EQ(h.read_u32(data::fe_scene_root + sn::child), data::fe_scene);
        EXPECT_EQ(h.read_u32(data::fe_scene + sn::parent), data::fe_scene_root);
        EXPECT_EQ(h.read_u32(data::fe_scene + sn::child), data::fe_scene + 0xDC);
        EXPECT_EQ(chain_length(data::fe_scene + 0xDC), children);
        for (uint32_t k = 1; k <= children; ++k) EXPECT_EQ(h.read_u32(stage_node(k) + sn::parent), data::fe_scene);
        EXPECT_EQ(h.read_u16(game::data::render_list_count), children);
        const uint32_t last = stage_node(children);
        // The closing shape is on the last node in both phases, whether that is node 1 or node 13.
        EXPECT_EQ(h.read_u32(last + sn::display_list), data::scene_last_dl);
        EXPECT_EQ(h.read_u8(last + sn::centre_count), 8);
    }
    // Group 1's nodes (4..6) stand unturned, group 2's a quarter turn about y.
    EXPECT_NEAR(h.read_f32(stage_node(4) + sn::local), 1.0f, 1e-4);
    // The first element of a turn about y is the cosine of the angle, 1 at no turn and 0 at a
    // quarter turn.
    EXPECT_NEAR(h.read_f32(stage_node(7) + sn::local), 0.0f, 1e-4);
    // These nodes are still those of the second pass, the menu phase; the intro's single child
    // would leave no node 7 to look at.
    EXPECT_EQ(h.read_u32(stage_node(1) + sn::display_list), data::scene_group_first_dl_0);
    EXPECT_EQ(h.read_u32(stage_node(7) + sn::display_list), data::scene_group_first_dl_2);
}

// Walks the blobs round a square that reaches 250 from the centre on each axis, then checks their
// records, their links and one blob's display list.
TEST_F(FrontScene, BlobsStartAroundTheSquareWithTheirListsWritten) {
    h.call(scene_blobs_build, {data::fe_scene.vram, 0});
    // A record holds progress at +0, speed at +4, and the start point's x and z as floats at +8
    // and +12.
    const auto start = [&](uint32_t i) {
        return std::pair{h.read_f32(blob_rec_at(i) + 8), h.read_f32(blob_rec_at(i) + 12)};
    };
    // Numbering begins part way along the z = 250 side, so that side is shared by the first blobs
    // and by 42 to 47. From -250 at 42 to -45 at 47 is 41 a step, and one more step gives this -4.
    EXPECT_EQ(start(0), std::pair(-4.0f, 250.0f));
    for (uint32_t i = 6; i <= 17; ++i) EXPECT_EQ(start(i).first, 250.0f) << i;
    for (uint32_t i = 18; i <= 29; ++i) EXPECT_EQ(start(i).second, -250.0f) << i;
    for (uint32_t i = 30; i <= 41; ++i) EXPECT_EQ(start(i).first, -250.0f) << i;
    EXPECT_EQ(start(42), std::pair(-250.0f, 250.0f));
    EXPECT_EQ(start(47), std::pair(-45.0f, 250.0f));
    for (uint32_t i = 0; i < kBlobCount; ++i) {
        // Start progress goes 0, 100, 200, 300 and round again, so neighbouring blobs are out of
        // step with each other.
        EXPECT_EQ(h.read_s32(blob_rec_at(i)), int32_t(i % 4) * 100);
        const int32_t speed = h.read_s32(blob_rec_at(i) + 4);
        // The speed comes from the random generator, so the range is checked and not a particular
        // value.
        EXPECT_TRUE(speed >= 2 && speed <= 6) << speed;
        EXPECT_EQ(h.read_u32(blob_node(i) + sn::parent), data::fe_scene);
    }
    // All the blobs hang in one sibling chain that starts at blob 0.
    EXPECT_EQ(chain_length(blob_node(0)), 48u);
    // Each list lies at +0x120 from its node. The fourth word, still 0 here, is the colour that
    // scene_blobs_update rewrites at +12.
    EXPECT_EQ(h.read_words(blob_node(3) + 0x120, 10),
              (std::vector<uint32_t>{0xE7000000, 0, 0xFA000000, 0, 0x04001C6F, 0x000DE860, 0x06000000, 0x000C23F8,
                                     0xB8000000, 0}));
    EXPECT_EQ(h.read_u32(data::scene_blob_vtx + 0x0C), 0xFFFFFFFFu); // the centre: white, opaque
}

// Pins the scale and fade on both sides of the point where fading begins, then the shape of the
// rim written in the same call.
TEST_F(FrontScene, ABlobsScaleAndAlphaFollowItsProgressAndTheRimCloses) {
    h.call(scene_blobs_build, {data::fe_scene.vram, 0});
    // The update starts with buffer word 1. Afterwards the word reads 0, and the rim just written
    // is found in the second block, at +0x80.
    h.write_u32(data::scene_blob_buf, 1);
    h.write_u32(data::scene_blob_clock, 0);
    // Blobs that do not move, at the progress of the table; 400 stays there while leaving.
    const int32_t progress[4] = {0, 133, 134, 400};
    // Four blobs are enough for the table. Speed 0 keeps each at its given progress, so the
    // formula can be checked exactly.
    for (uint32_t i = 0; i < 4; ++i) {
        h.write_u32(blob_rec_at(i), uint32_t(progress[i]));
        h.write_u32(blob_rec_at(i) + 4, 0);
    }
    // Marks the front end as leaving, the condition under which the blob at 400 keeps its
    // progress.
    h.write_u32(game::data::fe_exit_word, 1);
    h.call(scene_blobs_update, {0});
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(progress[i]);
        // Scale runs from 0.5 at progress 0 to 2 at 400: 133 gives 0.99875 and 134 gives 1.0025.
        // The cast to float matches the single precision the scale is expected to have.
        const double s = float(0.5 + 1.5 * progress[i] / 400.0);
        // A blob is opaque up to scale 1 and fades to nothing at scale 2. Progress 134 gives 255 *
        // 0.9975 = 254.36, cut to 254.
        const uint32_t alpha = s <= 1.0 ? 255 : uint32_t(255.0 * (1.0 - (s - 1.0)));
        EXPECT_EQ(h.read_u32(blob_node(i) + 0x120 + 12), 0xFFFFFF00u | alpha);
        EXPECT_EQ(h.read_u32(blob_node(i) + sn::display_list), blob_node(i) + 0x120);
        EXPECT_NEAR(h.read_f32(blob_node(i) + sn::world), s * 0.5, 1e-4);
    }
    // These two alphas are written out as plain numbers, so they hold independently of the formula
    // used in the loop.
    EXPECT_EQ(h.read_u32(blob_node(2) + 0x120 + 12) & 0xFF, 254u);
    EXPECT_EQ(h.read_u32(blob_node(3) + 0x120 + 12) & 0xFF, 0u);
    EXPECT_EQ(h.read_s32(blob_rec_at(3)), 400);
    EXPECT_EQ(h.read_u32(data::scene_blob_buf), 0u);
    // The rim of block 1 at clock 1: vertex k at 72 k + 1 degrees on the 160 x 64 ellipse.
    const uint32_t block = data::scene_blob_vtx + 0x80;
    // The sixth rim vertex is a copy of the first, which closes the ring.
    EXPECT_EQ(h.read_block(block + 16 * 6, 16), h.read_block(block + 16, 16));
    for (uint32_t k = 1; k <= 5; ++k) {
        const float a = float((72.0 * k + 1) * std::numbers::pi / 180.0);
        // Coordinates are stored as whole numbers, hence the tolerance of 1. For k = 5 the angle
        // is 361 degrees, giving about -2.8 across and -64 up.
        EXPECT_NEAR(h.read_s16(block + 16 * k), -std::sin(a) * 160.0f, 1.0f) << k;
        EXPECT_NEAR(h.read_s16(block + 16 * k + 2), -std::cos(a) * 64.0f, 1.0f) << k;
        // Rim vertices are white with alpha 0 while the centre is opaque, so a blob fades out
        // towards its edge.
        EXPECT_EQ(h.read_u32(block + 16 * k + 12), 0xFFFFFF00u) << k;
    }
}

// Passes the flag as 1 and then as 0 to show that freezing can be undone and that the clock goes
// on from where it stopped.
TEST_F(FrontScene, TheStageFlagFreezesAndHidesTheBlobs) {
    h.call(scene_blobs_build, {data::fe_scene.vram, 0});
    h.write_u32(data::scene_blob_buf, 0);
    h.write_u32(data::scene_blob_clock, 7);
    // Keeps the 16-byte records of all blobs, so movement of a single one would show.
    const auto before = h.read_block(data::scene_blob_recs, 16 * kBlobCount);
    h.call(scene_blobs_update, {1});
    EXPECT_EQ(h.read_block(data::scene_blob_recs, 16 * kBlobCount), before);
    EXPECT_EQ(h.read_u32(data::scene_blob_clock), 7u);
    EXPECT_EQ(h.read_u32(data::scene_blob_buf), 0u);
    // Bit 0x80 in the first word of a node's first record is the hidden mark, reached through the
    // pointer in the node.
    for (uint32_t i = 0; i < kBlobCount; ++i)
        EXPECT_NE(h.read_u32(h.read_u32(blob_node(i) + sn::first_rec)) & 0x80, 0u) << i;
    h.call(scene_blobs_update, {0});
    EXPECT_EQ(h.read_u32(h.read_u32(blob_node(0) + sn::first_rec)) & 0x80, 0u);
    // The frozen call did not count: 7 goes to 8 with the one call that ran unfrozen.
    EXPECT_EQ(h.read_u32(data::scene_blob_clock), 8u);
}

// The last argument is the frame number. In the first stage 1024 frames make a full turn; in the
// second the pose no longer follows the frame.
TEST_F(FrontScene, PoseRepeatsEvery1024FramesAndStandsStillInTheSecondStage) {
    h.write_u32(data::fe_intro_stage, 0);
    h.call(scene_pose_update, {data::fe_scene.vram, data::fe_scene_root.vram, 0});
    const auto at0 = matrix(data::fe_scene + sn::local);
    h.call(scene_pose_update, {data::fe_scene.vram, data::fe_scene_root.vram, 1024});
    // Compared for exact equality, so the angle has to wrap and not merely come close after a
    // whole turn.
    EXPECT_EQ(matrix(data::fe_scene + sn::local), at0);
    EXPECT_NEAR(at0[0], 0.5f, 1e-4); // half size
    h.call(scene_pose_update, {data::fe_scene.vram, data::fe_scene_root.vram, 256});
    // 256 of 1024 frames is 90 degrees, whose cosine is 0 whatever the size.
    EXPECT_NEAR(h.read_f32(data::fe_scene + sn::local), 0.0f, 1e-4); // a quarter turn
    h.write_u32(data::fe_intro_stage, 1);
    h.call(scene_pose_update, {data::fe_scene.vram, data::fe_scene_root.vram, 300});
    // The cosine of 180 degrees at full size gives -1. Frame 300 is no multiple of a half turn, so
    // a pose that still turned would miss this value.
    EXPECT_NEAR(h.read_f32(data::fe_scene + sn::local), -1.0f, 1e-4); // turned about, full size
    EXPECT_NEAR(h.read_f32(data::fe_scene_root + sn::local), 1.0f, 1e-4);
}

// ---- model slots ----

class Slots : public ::testing::Test {
protected:
    static constexpr uint32_t kDbEntry = 0x80250000;
    Slots() {
        real_routines(rig);
        // Each entry gives a routine, the name its calls are logged under and how many arguments
        // are logged. Arguments appear in hexadecimal, as in rebuild(0,101,B,A,C,D,E).
        for (const auto& [vram, name, n] : {std::tuple{game::wrestler_rebuild, "rebuild", 7u},
                                            {game::wrestler_set_part_bytes, "part_bytes", 2u},
                                            {game::wrestler_load_texture_set, "texture_set", 1u},
                                            {game::wrestler_set_look, "set_look", 4u},
                                            {game::asset_load, "asset_load", 3u},
                                            {game::motion_update, "motion_update", 3u},
                                            {game::wrestler_update, "wrestler_update", 3u},
                                            {game::node_light_vertices, "light", 4u},
                                            {game::motion_slot_set_frame, "set_frame", 3u},
                                            {game::wrestler_init, "wrestler_init", 2u},
                                            {game::wrestler_term, "wrestler_term", 1u},
                                            {game::motion_init, "", 0u},
                                            {game::motion_term, "", 0u},
                                            {game::fx_init, "fx_init", 0u},
                                            {game::fx_term, "fx_term", 0u},
                                            {venue_build, "venue_build", 2u},
                                            {venue_release, "venue_release", 0u},
                                            {game::fx_project_corners, "corners", 0u}})
            rig.fake(vram, name, n);
        rig.answer(game::db_entry_of_alt, "db_entry", 1, kDbEntry);
        rig.answer(game::wrestler_available_mask, "", 1, 0xF);
        // A motion reports 3 here, the value the frame wrap test counts against.
        rig.answer(game::motion_frame_count, "", 1, 3);
        // The size is written at +8 of the caller's record and read from asset_bytes at the time
        // of the call, so a test can change it after set-up.
        rig.fake(game::asset_info, "", 2, [this](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + 8, asset_bytes);
        });
        // The five looks are 10 to 14, which show up as A to E in the logged rebuild call.
        for (uint32_t i = 0; i < 5; ++i) h.write_u8(kDbEntry + 0x32 + i, uint8_t(10 + i));
        h.write_u32(data::group_asset_tables + 4, data::picture_ids); // roster group 1
        // Entry 0 of the table names asset 40, logged as 28 in hexadecimal.
        h.write_u16(data::picture_ids, 40);
        h.write_u32(game::data::fe_phase, 1);
        // Set-up runs after the fakes and the data are in place, since it already calls some of
        // those routines. Slot 0 begins at the start of the block it allocates.
        h.call(fe_model_setup);
        slot = h.read_u32(data::fe_model_block);
    }
    // Runs slot 0 for one frame with an empty log, so the calls a test then sees belong to that
    // frame alone.
    void frame() {
        rig.calls().clear();
        h.call(fe_model_slot_sync, {0});
    }
    int16_t field(uint32_t off) const { return h.read_s16(slot + off); }
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    uint32_t slot = 0;
    // Size that the faked asset_info reports; 16 fits the slot's asset room, and a test raises it
    // to go past the room.
    uint32_t asset_bytes = 16;
};

TEST_F(Slots, SetUpOfTheMenuPhaseBuildsOneHiddenSlotInFront) {
    EXPECT_EQ(h.read_u32(data::fe_model_count), 1u);
    EXPECT_EQ(rig.calls_of("wrestler_init"), std::vector<std::string>{"wrestler_init(0,1)"});
    // A character of -1 stands for an empty slot, and bit 0x80 in the display word below keeps it
    // out of sight.
    EXPECT_EQ(field(slot_rec::character), -1);
    EXPECT_EQ(field(slot_rec::countdown), 0);
    EXPECT_EQ(h.read_u32(slot + slot_rec::display), 0x80u);
    // This height is the one the stick test computes for zoom 0.
    EXPECT_FLOAT_EQ(h.read_f32(slot + slot_rec::y), 112.0f);
    EXPECT_EQ(h.read_u32(slot + slot_rec::facing), 0x800u);
}

// Follows one change through six frames: the wish is taken, the model rebuilt, the slot assets
// loaded, the texture set loaded, the slot marked as built, and then nothing more happens.
TEST_F(Slots, AWishAppliesTheNextFrameAndTheRebuildTheOneAfter) {
    // The high byte picks the asset table, here group 1, and the low byte counts from 1, so 0x0101
    // means the first entry of group 1.
    h.write_u16(slot + slot_rec::wanted, 0x0101);
    h.write_u16(slot + slot_rec::variant_wanted, 0);
    frame();
    EXPECT_EQ(field(slot_rec::character), 0x0101);
    // Taking the wish and rebuilding are separate frames, so the first one must leave the model
    // alone.
    EXPECT_TRUE(rig.calls_of("rebuild").empty());
    frame();
    // The database's looks, second then first, then the rest.
    EXPECT_EQ(rig.calls_of("rebuild"), std::vector<std::string>{"rebuild(0,101,B,A,C,D,E)"});
    EXPECT_EQ(field(slot_rec::countdown), 3);
    // While the loading is under way the slot counts as not built and stays hidden, so a
    // half-loaded model is not shown.
    EXPECT_EQ(field(slot_rec::built), -1);
    EXPECT_EQ(h.read_u32(slot + slot_rec::display), 0x80u);
    frame(); // countdown 2: the slot assets, entry 0 of group 1's table and two files on
    // Two assets go into the slot: the table's 0x28 at +0x40 and the one two files on, 0x2A, at
    // +0x68.
    const auto loads = rig.calls_of("asset_load");
    ASSERT_EQ(loads.size(), 2u);
    // Compares just the asset and the destination at the end of the logged call; the first
    // argument is left out of the check.
    const auto ends_with = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(ends_with(loads[0], ",28," + fe_test::hex(slot + 0x40) + ")")) << loads[0];
    EXPECT_TRUE(ends_with(loads[1], ",2A," + fe_test::hex(slot + 0x68) + ")")) << loads[1];
    frame();
    EXPECT_EQ(rig.calls_of("texture_set"), std::vector<std::string>{"texture_set(0)"});
    frame();
    EXPECT_EQ(field(slot_rec::built), 0x0101);
    frame(); // in line: nothing more
    EXPECT_TRUE(rig.calls_of("rebuild").empty());
}

TEST_F(Slots, SlotAssetsThatNameNoEntryOrDoNotFitAreRefused) {
    // Low byte 0 names no entry, since entries count from 1, and group 15 has no table here. In
    // the last case one load remains: 41 bytes miss the 40 between +0x40 and +0x68, while the
    // second asset is still loaded.
    for (const auto& [character, bytes, loads] : {std::tuple{0x0100, 16u, 0u}, {0x0F01, 16u, 0u}, {0x0101, 41u, 1u}}) {
        SCOPED_TRACE(character);
        asset_bytes = bytes;
        h.write_u16(slot + slot_rec::character, uint16_t(character));
        // Setting the countdown by hand puts the slot just before the asset step, so one frame
        // reaches it without the rebuild.
        h.write_u16(slot + slot_rec::countdown, 3);
        frame();
        EXPECT_EQ(rig.calls_of("asset_load").size(), loads); // 41 bytes do not fit before +0x68
    }
}

TEST_F(Slots, TheCloseViewKeepsItsOwnLooks) {
    // View mode -3 is the close view, where the five looks come from the view's own words instead
    // of the database entry.
    h.write_u32(data::fe_view_mode, uint32_t(-3));
    h.write_u32(data::fe_view_character, 0x0101);
    const int32_t looks[5] = {1, 2, 3, 4, 5};
    for (uint32_t i = 0; i < 5; ++i) h.write_u32(view_look(i), uint32_t(looks[i]));
    // The first update takes the character over; the log is cleared after it, so the second shows
    // the rebuild by itself.
    h.call(fe_menu_models_update);
    rig.calls().clear();
    h.call(fe_menu_models_update);
    EXPECT_TRUE(rig.calls_of("db_entry").empty());
    // The first two looks are passed in swapped order, as with the database's looks: 1, 2 arrives
    // as 2, 1. The stored words below keep their order.
    EXPECT_EQ(rig.calls_of("rebuild"), std::vector<std::string>{"rebuild(0,101,2,1,3,4,5)"});
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(h.read_s32(view_look(i)), looks[i]);
}

// A deflection of 4 does nothing on either axis and 5 already counts. Sideways turns the model
// against the sign of x, and a positive y lowers the zoom.
TEST_F(Slots, TheStickZoomsAndTurnsOnlyBeyondFour) {
    h.write_u32(data::fe_view_character, 0x0101);
    h.write_u32(data::fe_view_mode, 0);
    struct Case {
        int8_t x, y;
        int32_t zoom_before, zoom, turn;
    };
    // The zoom stays within 0 and 128: a strong pull from 10 ends at 0 and a strong push from 120
    // at 128. The last case is a small push that moves it from 20 to 22.
    for (const Case& c : {Case{4, -4, 50, 50, 0}, Case{-4, 4, 50, 50, 0}, Case{5, 0, 50, 50, -5},
                          Case{0, 100, 10, 0, 0}, Case{0, -127, 120, 128, 0}, Case{0, -10, 20, 22, 0}}) {
        SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y));
        h.write_u8(data::fe_input + fe_input::stick_x, uint8_t(c.x));
        h.write_u8(data::fe_input + fe_input::stick_y, uint8_t(c.y));
        h.write_u32(data::fe_view_zoom, uint32_t(c.zoom_before));
        // The turn is added to the facing, so each case has to start again from 0x800.
        h.write_u32(slot + slot_rec::facing, 0x800);
        h.call(fe_model_view_stick, {0});
        EXPECT_EQ(h.read_s32(data::fe_view_zoom), c.zoom);
        EXPECT_EQ(h.read_s32(data::fe_view_turn), c.turn);
        EXPECT_EQ(h.read_s32(slot + slot_rec::facing), 0x800 + c.turn);
        // Whole-number division cuts towards zero before the conversion to float. Zoom 50 gives
        // -550 / 128 = -4 and so a height of 108.
        EXPECT_FLOAT_EQ(h.read_f32(slot + slot_rec::y), float(-11 * c.zoom / 128 + 112));
        // Zoom 50 gives -12950 / 128 = -101 and so a depth of -787; zoom 128 gives -945.
        EXPECT_FLOAT_EQ(h.read_f32(slot + slot_rec::z), float(-259 * c.zoom / 128 - 686));
    }
}

// A request takes one of three ways to a motion id: as it is, through the action table and the
// slot's second asset, or for a negative one through one of two fixed tables.
TEST_F(Slots, MotionIdsFromRequests) {
    h.write_u16(data::action_motions + 2 * 7, 3);
    // Action 7 maps to index 3, and halfword 3 of the second asset holds 100, so request 7 ends as
    // 100 + 5493 = 5593.
    h.write_u16(slot + slot_rec::second_asset + 2 * 3, 100);
    // Request -2 reads entry 1 of both tables. Distinct values, 777 and 555, show which table the
    // flag chose.
    h.write_u16(data::motion_table_bit4 + 2 * 1, 777);
    h.write_u16(data::motion_table_plain + 2 * 1, 555);
    struct Case {
        int16_t request;
        uint32_t flags;
        int32_t id;
    };
    // 4935 and 6000 are motion ids already and come back unchanged. Flags 0x10 and 0x30 both
    // choose the first table, so bit 0x20 makes no difference to the choice.
    for (const Case& c : {Case{4935, 0, 4935}, Case{6000, 0, 6000}, Case{7, 0, 100 + 5493}, Case{-2, 0x10, 777},
                          Case{-2, 0x30, 777}, Case{-2, 0, 555}}) {
        SCOPED_TRACE(c.request);
        h.write_u16(slot + slot_rec::motion_request, uint16_t(c.request));
        h.write_u32(slot + slot_rec::motion_flags, c.flags);
        // Takes the slot's address, unlike the neighbouring slot routines, which take its number.
        h.call(fe_model_motion_for, {slot});
        EXPECT_EQ(h.v0_s32(), c.id);
    }
}

TEST_F(Slots, TheMotionFrameWrapsPastTheCount) {
    h.write_u32(slot + slot_rec::display, 4);
    h.write_u16(slot + slot_rec::motion_request, 5000);
    std::vector<int16_t> frames;
    for (int i = 0; i < 5; ++i) {
        h.call(fe_model_slot_update, {0});
        frames.push_back(field(slot_rec::frame));
    }
    // With a count of 3 the frame still reaches 3 and returns to 0 on the step after, so the cycle
    // is four frames long.
    EXPECT_EQ(frames, (std::vector<int16_t>{1, 2, 3, 0, 1}));
    EXPECT_EQ(field(slot_rec::motion), 5000);
    // The frame handed to the motion is the last one reached, 1, and not the next.
    EXPECT_EQ(field(slot_rec::frame_given), 1);
}

TEST_F(Slots, WithoutTheModelBlockNothingIsBuiltOrTouched) {
    // Makes the next allocation fail. The fixture has already set the models up once, so this is a
    // second set-up that gets no block.
    rig.heap_fail_at = rig.heap_count;
    rig.calls().clear();
    h.call(fe_model_setup);
    EXPECT_EQ(h.read_u32(data::fe_model_block), 0u);
    EXPECT_EQ(h.read_u32(data::fe_model_count), 0u);
    EXPECT_TRUE(rig.calls_of("wrestler_init").empty());
    // Asks for a character, so the update has a wish to act on and its handling of the missing
    // block is really exercised.
    h.write_u32(data::fe_view_character, 1);
    h.call(fe_menu_models_update);
    h.call(fe_model_slot_update, {0});
    h.call(fe_model_view_stick, {0});
    h.call(fe_shutdown);
    EXPECT_TRUE(rig.calls_of("wrestler_term").empty());
    // A store through a block address of 0 could land at the start of memory, so that word is
    // checked as well.
    EXPECT_EQ(h.read_u32(0x80000000), 0u);
}

// ---- venue ----

class Venue : public ::testing::Test {
protected:
    Venue() {
        real_routines(rig);
        // Loaded groups get addresses 0x100 apart in load order, so a later free shows which load
        // it belongs to.
        uint32_t next = 0x80280000;
        rig.fake(game::model_group_load, "group_load", 4, [next](uint8_t*, RegisterContext* ctx) mutable {
            set_result_u32(ctx, next);
            next += 0x100;
        });
        for (const auto& [vram, name, n] : {std::tuple{game::model_group_free, "group_free", 3u},
                                            {game::node_create_from_asset, "create", 3u},
                                            {game::texture_load, "", 0u},
                                            {game::node_release_model, "release", 1u}})
            rig.fake(vram, name, n);
        // The fakes still write the display list into the node, since the tests read it back to
        // see what a node would draw.
        rig.fake(game::node_attach_model_group, "attach", 4, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + sn::display_list, gpr_u32(ctx, reg::a2));
        });
        rig.fake(game::node_set_display_list, "", 2, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + sn::display_list, gpr_u32(ctx, reg::a1));
        });
        // Gives each of the nine kinds group B, a crowd of two parts and its own crowd asset
        // address, 0x10 apart, so the address in a load names the kind.
        for (uint32_t k = 0; k < 9; ++k) {
            h.write_u32(data::group_b_textures + 4 * k, 0x80250000);
            h.write_u8(data::crowd_parts + k, 2);
            h.write_u32(data::crowd_assets + 4 * k, 0x80250010 + 0x10 * k);
        }
        h.write_u32(data::group_a_textures + 4 * 0, 0x80250100); // kind 0 has group A, kind 7 not
    }
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// Builds kind 7, which has no group A, and then releases it. Node 0 must remain as the root of the
// venue even though it has nothing to draw.
TEST_F(Venue, AKindWithoutGroupABuildsNodeZeroBareAndItsReleaseSkipsGroupA) {
    h.call(venue_build, {2, 7});
    EXPECT_EQ(h.read_u16(data::venue_kind), 7);
    EXPECT_EQ(h.read_u32(data::group_a_dl), 0u);
    const uint32_t base = venue_node(0);
    // No record and no display list: the node is bare, but the child and sibling links below it
    // still hold the rest together.
    EXPECT_EQ(h.read_u32(base + sn::first_rec), 0u);
    EXPECT_EQ(h.read_u32(base + sn::display_list), 0u);
    EXPECT_EQ(h.read_u32(base + sn::child), venue_node(1));
    EXPECT_EQ(h.read_u32(base + sn::sibling), venue_node(2));
    EXPECT_EQ(rig.calls_of("group_load").size(), 3u);       // group B and the two crowd sets
    // One hung model and four sides of four make 17 created nodes.
    EXPECT_EQ(rig.calls_of("create").size(), 1u + 4u * 4u); // the hung model, 3 ropes and a top a side
    EXPECT_EQ(h.read_u16(data::venue_pairs), 23);
    // The last post names the node slot after the venue as its sibling.
    EXPECT_EQ(h.read_u32(venue_node(20) + sn::sibling), venue_node(22));
    EXPECT_EQ(rig.calls_of("create").back(),
              "create(" + fe_test::hex(venue_node(21)) + "," + fe_test::hex(venue_model(21)) + ",36A)");
    rig.calls().clear();
    h.call(venue_release);
    // One release for each of the 23 pairs counted at the build.
    EXPECT_EQ(rig.calls_of("release").size(), 23u);
    // Groups are freed in the order they were loaded, as the rising addresses show, and no free
    // appears for group A.
    EXPECT_EQ(rig.calls_of("group_free"),
              (std::vector<std::string>{"group_free(800E8240,80280000,2)", "group_free(800E8298,80280100,2)",
                                        "group_free(800E85C0,80280200,2)"}));
}

// The tables have nine entries, 0 to 8, so a kind above or below that range must fall back to 0
// before it indexes one.
TEST_F(Venue, KindsFromNineBuildKindZero) {
    for (const int32_t kind : {9, 200, -1}) {
        SCOPED_TRACE(kind);
        rig.calls().clear();
        h.call(venue_build, {2, uint32_t(kind)});
        EXPECT_EQ(h.read_u16(data::venue_kind), 0);
        // Group A is loaded first, and its texture address is the one that the fixture gives to
        // kind 0 alone.
        EXPECT_EQ(rig.calls_of("group_load").front(), "group_load(800E8170,800D907C,80250100,5)");
        // The third load is the first crowd set, and its asset address is again entry 0, so the
        // crowd follows the corrected kind too.
        EXPECT_EQ(rig.calls_of("group_load")[2], "group_load(800E8298,80250010,0,2)");
    }
}

TEST_F(Venue, TwoCrowdFlipsRestoreTheFirstSetAndABadCrowdIsNotBuilt) {
    h.call(venue_build, {2, 7});
    // Keeps the list shown before flipping, so the second flip can be compared with the real start
    // state.
    const uint32_t first = h.read_u32(crowd_section(1) + sn::display_list);
    EXPECT_EQ(first, h.read_u32(data::crowd_a_dl));
    h.call(venue_crowd_flip);
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(h.read_u32(crowd_section(i) + sn::display_list), h.read_u32(data::crowd_b_dl));
    h.call(venue_crowd_flip);
    for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(h.read_u32(crowd_section(i) + sn::display_list), first);
    EXPECT_EQ(h.read_u8(data::crowd_phase), 0);
    // A crowd of more parts than the groups hold builds none, and its release frees none.
    h.write_u8(data::crowd_parts + 7, 21);
    rig.calls().clear();
    // Builds for kind 7, still stored from venue_build, whose part count has just been raised from
    // 2 to 21.
    h.call(venue_crowd_build);
    EXPECT_TRUE(rig.calls_of("group_load").empty());
    h.call(venue_crowd_release);
    EXPECT_TRUE(rig.calls_of("group_free").empty());
}

// ---- intro ----

class Intro : public ::testing::Test {
protected:
    Intro() {
        real_routines(rig);
        // rope_move is logged under the name fx, and anim_start_transition under camera; the tests
        // below use those names.
        for (const auto& [vram, name, n] : {std::tuple{game::music_request, "music", 3u},
                                            {layout_show_item, "item", 5u},
                                            {menu_screen_state_machine, "", 0u},
                                            {layout_draw_frame, "draw_frame", 3u},
                                            {layout_draw_screen_header, "", 0u},
                                            {img_cache_age, "", 0u},
                                            {layout_set_backdrop_targets, "", 0u},
                                            {anim_stop_all, "", 0u},
                                            {anim_start_transition, "camera", 2u},
                                            {game::rope_move, "fx", 3u},
                                            {fe_set_sfx_volume, "sfx", 2u}})
            rig.fake(vram, name, n);
        h.write_u32(game::data::fe_phase, 0);
        for (uint32_t k = 0; k < 4; ++k) h.write_f64(data::intro_move_factors + 8 * k, std::numbers::pi);
        // Points the model block at a fixed address without running the set-up, so the four slots
        // hold just what the test writes.
        h.write_u32(data::fe_model_block, block);
        for (uint32_t s = 0; s < 4; ++s) {
            // Fills the slot's leading halfwords with -1, so no slot holds a character or has one
            // built.
            for (uint32_t off = 0; off <= 0x1E; off += 2) h.write_u16(slot(s) + off, 0xFFFF);
            h.write_u32(slot(s) + slot_rec::display, 0x80);
        }
    }
    static uint32_t slot(uint32_t s) { return block + kModelSlotBytes * s; }
    // Writes the two actors' characters, the duration in half frames and the fade word of one
    // script step; the record's other fields are left as they were.
    void step(uint32_t s, int16_t id0, uint16_t duration, int16_t id1, uint16_t fade = 0) {
        const uint32_t e = intro_step_at(s);
        h.write_u16(e + 0x00, uint16_t(id0));
        h.write_u16(e + 0x06, duration);
        h.write_u16(e + 0x10, uint16_t(id1));
        h.write_u16(e + 0x20, fade);
    }
    static constexpr uint32_t block = 0x80260000;
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

// Calls the timing once per frame for 230 frames and notes where things first happen, with the
// script itself faked out.
TEST_F(Intro, TimingTable) {
    rig.fake(intro_script_frame, "", 0);
    // A value other than 0, so the clearing of the fade at frame 227 can be seen.
    h.write_u32(data::menu_fade, 99);
    int32_t stage_from = 0, music_switch = 0;
    for (int32_t n = 1; n <= 230; ++n) {
        rig.calls().clear();
        h.call(intro_timing, {7});
        if (stage_from == 0 && h.read_s32(data::fe_intro_stage) == 1) stage_from = n;
        if (music_switch == 0 && rig.calls_of("music") == std::vector<std::string>{"music(A,8,50)"}) music_switch = n;
        // The old music is stopped one frame before the new is asked for, 197 and 198, so the two
        // requests do not share a frame.
        if (n == 197) {
            EXPECT_EQ(rig.calls_of("music"), std::vector<std::string>{"music(0,1,50)"});
        }
        if (n == 227) {
            EXPECT_EQ(h.v0_s32(), 0);
            EXPECT_EQ(h.read_s32(data::menu_fade), 0);
        }
        if (n == 228) {
            // From this frame the argument comes back as the answer, where the frame before still
            // gave 0.
            EXPECT_EQ(h.v0_s32(), 7);
        }
    }
    // The first stage therefore lasts 227 frames, the number the test on the cartridge's data adds
    // up with.
    EXPECT_EQ(stage_from, 228);
    EXPECT_EQ(music_switch, 198);
    EXPECT_EQ(h.read_s32(data::fe_view_mode), -2);
}

TEST_F(Intro, AHeldButtonSkipsFromFrame77AndThePadAloneNever) {
    rig.fake(intro_script_frame, "", 0);
    // The second number is the first frame that skips, 0 meaning that it did not happen within the
    // 100 frames tried.
    for (const auto& [held, from] : {std::pair{kButtonDirs, 0}, {kButtonA, 77}, {kButtonCRight, 77}}) {
        SCOPED_TRACE(held);
        h.write_u32(game::data::intro_frames, 0);
        h.write_u32(game::data::fe_exit_word, 0);
        // The button is down from frame 1, so the result shows that earlier frames ignore it and
        // that no fresh press is needed.
        h.write_u16(game::pad_at(0) + pad_rec::held, held);
        int32_t skipped = 0;
        for (int32_t n = 1; n <= 100 && skipped == 0; ++n) {
            h.call(intro_timing, {0});
            if (h.read_s32(game::data::fe_exit_word) == 1) skipped = n;
        }
        EXPECT_EQ(skipped, from);
    }
    // The title picture refuses it.
    h.write_u32(game::data::intro_frames, 100);
    h.write_u32(game::data::fe_exit_word, 0);
    // The frame count is past 77 and the last case's button is still held, so the hold-off of 255
    // is what stops the skip.
    h.write_u32(game::data::menu_entry_holdoff, 255);
    h.call(intro_timing, {0});
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), 0);
}

TEST_F(Intro, ASkipFadesTo255InSixteenFramesAndHandsOver) {
    // Fixes where the next block is allocated, so the display list can be checked at a known
    // address below.
    rig.heap_next = 0x80300000;
    h.call(intro_init);
    EXPECT_EQ(h.read_s32(data::menu_fade), 255);
    // The set-up leaves the picture fully faded, so the fade is cleared to watch the skip's own
    // fade from the start.
    h.write_u32(data::menu_fade, 0);
    h.write_u32(game::data::fe_exit_word, 1);
    std::vector<int32_t> fades;
    int32_t result = 0;
    // Stops at the first non-zero answer; the limit of 20 keeps a fade that does not end from
    // hanging the test.
    for (int i = 0; i < 20 && result == 0; ++i) {
        h.call(intro_frame);
        result = h.v0_s32();
        fades.push_back(h.read_s32(data::menu_fade));
    }
    // The fade grows by 16 a frame: 15 frames reach 240, and the sixteenth would reach 256 but is
    // held at 255 and hands over.
    EXPECT_EQ(fades.size(), 16u);
    EXPECT_EQ(fades[0], 16);
    EXPECT_EQ(fades[14], 240);
    EXPECT_EQ(fades[15], 255);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(h.read_s32(game::data::fe_phase), 1);
    // Each frame ended its half of the list block and drew from past it.
    EXPECT_EQ(h.read_u32(0x80300000 + 0x8000), 0xB8000000u);
    EXPECT_EQ(rig.calls_of("draw_frame").front(), "draw_frame(800E61D4,800E63A0,10)");
}

TEST_F(Intro, WithoutItsListBlockTheIntroDrawsNothingAndStillHandsOver) {
    // The block for the display lists is refused, so the intro has nowhere to write its commands.
    rig.heap_fail_at = rig.heap_count;
    h.call(intro_init);
    EXPECT_EQ(h.read_u32(data::intro_dl_base), 0u);
    // -1 is the value the script's own end leaves in the exit word, as opposed to 1 for a skip.
    h.write_u32(game::data::fe_exit_word, uint32_t(-1));
    h.call(intro_frame);
    EXPECT_EQ(h.v0_s32(), -1);
    EXPECT_TRUE(rig.calls_of("draw_frame").empty());
    // Commands written through a list address of 0 could end up in these first words of memory.
    EXPECT_EQ(h.read_u32(0x80000000), 0u);
    EXPECT_EQ(h.read_u32(0x80000008), 0u);
}

// Counts the frames of a step and those in which the next step's characters are already asked for.
// Time runs in half frames, two to a frame.
TEST_F(Intro, AStepOf60LastsThirtyFramesWithLookAheadsInItsLastEightAndFive) {
    step(0, 3, 60, 4);
    step(1, 5, 40, 6);
    // A duration of 0 ends the script, so step 1 is the last and its look-ahead has to go round to
    // step 0.
    step(2, 0, 0, 0);
    h.call(intro_init);
    uint32_t frames = 0, ahead0 = 0, ahead1 = 0;
    while (h.read_u32(data::intro_step) == 0 && frames < 100) {
        h.call(intro_lookahead);
        // Word +0x14 of an actor is the character wanted. It counts as a look-ahead when it
        // already holds the next step's, 5 or 6.
        ahead0 += h.read_s32(intro_actor_at(0) + 0x14) == 5;
        ahead1 += h.read_s32(intro_actor_at(1) + 0x14) == 6;
        // Puts the present step's characters back, so each frame's look-ahead has to be made anew
        // to be counted.
        h.write_u32(intro_actor_at(0) + 0x14, 3);
        h.write_u32(intro_actor_at(1) + 0x14, 4);
        h.call(intro_script_advance);
        ++frames;
    }
    EXPECT_EQ(frames, 30u);
    // The two actors are asked for at different times, eight and five frames before the change,
    // which spreads the loading.
    EXPECT_EQ(ahead0, 8u);
    EXPECT_EQ(ahead1, 5u);
    // The last step's look-ahead wraps to step 0's actors, and the end hands over.
    for (int i = 0; i < 20; ++i) h.call(intro_script_advance);
    // Step 1 lasts 40 half frames, so 20 further calls reach the end exactly.
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), -1);
    EXPECT_EQ(h.read_u32(data::intro_step), 0u);
}

TEST_F(Intro, ACaptionMovingBy0x29JumpsHalfwayEveryOtherFrame) {
    const uint32_t c = intro_caption_at(0);
    h.write_u16(c + 0x00, 0x29);
    h.write_u16(c + 0x0C, 20); // x from 0 to 20
    h.write_u8(c + 0x13, 20);  // moving over 20 half frames
    h.write_u8(c + 0x03, 0);   // fade-in start = end: always visible
    h.write_u8(c + 0x05, 0);
    std::vector<std::string> shown;
    // Goes up by 2 because one frame is two half frames.
    for (int32_t t = 0; t <= 10; t += 2) {
        h.write_u32(data::intro_step_time, uint32_t(t));
        rig.calls().clear();
        h.call(intro_caption_draw, {c});
        shown.push_back(rig.calls_of("item").at(0));
    }
    // The plain position equals t here, 20 units over 20 half frames. Every other frame jumps half
    // of what is left to 20: at t = 2 that is 2 + 9 = 11 (B), at t = 6 it is 6 + 7 = 13 (D).
    const std::vector<std::string> want = {"item(29,0,0,FF,8001)", "item(29,B,0,FF,8001)", "item(29,4,0,FF,8001)",
                                           "item(29,D,0,FF,8001)", "item(29,8,0,FF,8001)", "item(29,F,0,FF,8001)"};
    EXPECT_EQ(shown, want);
}

TEST_F(Intro, CaptionAlphaOverItsFades) {
    const uint32_t c = intro_caption_at(1);
    h.write_u16(c, 0x12);
    h.write_u16(c + 0x0A, 3); // parameter 3 into the flags' high half
    // Fade-in starts at 10 and is complete at 20; fade-out starts at 30 and is complete at 40.
    const uint8_t fades[4] = {10, 20, 30, 40};
    for (uint32_t i = 0; i < 4; ++i) h.write_u8(c + 2 + i, fades[i]);
    // Halfway in is 127.5, cut to 127. Halfway out is 255 less that same 127, so 128, and the two
    // halves are not mirror images.
    for (const auto& [t, alpha] : {std::pair{9, 0}, {10, 0}, {15, 127}, {20, 255}, {29, 255}, {35, 128}, {40, 0}}) {
        h.write_u32(data::intro_step_time, uint32_t(t));
        rig.calls().clear();
        h.call(intro_caption_draw, {c});
        EXPECT_EQ(rig.calls_of("item").at(0), "item(12,0,0," + fe_test::hex(0x30000u | uint32_t(alpha)) + ",8001)")
            << t;
    }
}

TEST_F(Intro, ActorsOnTheRingStandAt90AndMoveAlongTheirFacing) {
    const uint32_t p = 0x80250000;
    // The ring reaches 300 on both axes with the edge included. An actor at 301 on either axis
    // stands on the floor at 0.
    for (const auto& [x, z, y] : {std::tuple{301, 0, 0.0f}, {300, -300, 90.0f}, {-300, 301, 0.0f}}) {
        h.write_u16(p, uint16_t(x));
        h.write_u16(p + 2, uint16_t(z));
        h.call(intro_place_actor, {intro_actor_at(0), p});
        EXPECT_FLOAT_EQ(h.read_f32(intro_actor_at(0) + 4), y) << x << "," << z;
    }
    // Forwards at 7 units a frame facing a quarter turn (+x), 10 frames in (t = 20).
    h.write_u16(p, 0), h.write_u16(p + 2, 0), h.write_u16(p + 4, 0x400), h.write_u16(p + 6, 1);
    h.write_u32(data::intro_step_time, 20);
    h.call(intro_place_actor, {intro_actor_at(0), p});
    // Ten frames at 7 units make 70, all of it along x.
    EXPECT_NEAR(h.read_f32(intro_actor_at(0)), 70.0f, 1e-3);
    EXPECT_NEAR(h.read_f32(intro_actor_at(0) + 8), 0.0f, 1e-3);
    EXPECT_EQ(h.read_s32(intro_actor_at(0) + 0x0C), 0x400);
}

TEST_F(Intro, FadesOfAStepAndAFadeWithNoTimeToRun) {
    struct Case {
        uint16_t q;
        uint16_t duration;
        int32_t t, level;
    };
    // High byte is the kind, low byte the length in frames. For 0x0114 in a step of 60, 20 frames
    // are 40 half frames, so the fade starts at 20 and t = 40 is halfway: 127, negative for kinds
    // 1 and 2 and positive for 3 and 4. Length 0 gives the full level without a division by zero.
    for (const Case& c :
         {Case{0x0114, 60, 10, 0}, Case{0x0114, 60, 40, -127}, Case{0x0200, 60, 0, -255}, Case{0x0314, 60, 40, 127},
          Case{0x0400, 60, 0, 255}, Case{0x0000, 60, 5, 0}, Case{0x0328, 40, 40, 255}, Case{0x0100, 0, 0, -255}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.q << " t=" << std::dec << c.t);
        step(0, 1, c.duration, 1, c.q);
        h.write_u32(data::intro_step_time, uint32_t(c.t));
        h.call(intro_fade_for_step, {intro_step_at(0)});
        EXPECT_EQ(h.v0_s32(), c.level);
    }
    step(0, 1, 60, 1, 0x0500);
    // Cleared first, so the 255 found afterwards was set by this call. That is the value with
    // which the timing refuses a skip.
    h.write_u32(game::data::menu_entry_holdoff, 0);
    h.call(intro_fade_for_step, {intro_step_at(0)});
    EXPECT_EQ(h.v0_s32(), -255);
    EXPECT_EQ(h.read_s32(game::data::menu_entry_holdoff), 255);
}

TEST_F(Intro, StepsStartTheirActorsMotionsAndAnActionZeroWithoutItsPartnerStartsNone) {
    // Actor 0 in slot 0 (pair 0), actor 1 wanted in pair 1 but not there.
    h.write_u16(slot(0) + slot_rec::character, 7);
    // Character and built agree, so slot 0 counts as ready to play a motion for actor 0.
    h.write_u16(slot(0) + slot_rec::built, 7);
    h.write_u16(data::action_motions + 2 * 2, 1);
    h.write_u16(slot(0) + slot_rec::second_asset + 2, 40);
    // A marker value: if it survives the first call, no motion was started.
    h.write_u16(slot(0) + slot_rec::motion_request, 0x1234);
    h.write_u32(intro_actor_at(0) + 0x10, 7);
    h.write_u32(intro_actor_at(1) + 0x10, 9);
    step(0, 7, 10, 9);
    h.write_u32(intro_actor_at(0) + 0x18, 0); // answers actor 1, who has no slot
    h.write_u32(intro_actor_at(1) + 0x18, 2);
    h.call(intro_script_advance);
    EXPECT_EQ(h.read_s16(slot(0) + slot_rec::motion_request), 0x1234);
    // Its own action: the slot's motion of action 2, shown, the pair's other slot hidden.
    h.write_u32(intro_actor_at(0) + 0x18, 2);
    h.write_u32(intro_actor_at(0) + 0x1C, 5);
    h.call(intro_script_advance);
    // Action 2 maps to index 1, and halfword 1 of the second asset holds 40, giving 5533.
    EXPECT_EQ(h.read_s16(slot(0) + slot_rec::motion_request), 40 + 5493);
    EXPECT_EQ(h.read_s16(slot(0) + slot_rec::frame), 5);
    EXPECT_EQ(h.read_u32(slot(0) + slot_rec::display), 4u);
    // Slots work in pairs, one on show while the other can be prepared, so showing slot 0 must
    // keep slot 1 hidden.
    EXPECT_EQ(h.read_u32(slot(1) + slot_rec::display), 0x80u);
    // A step without actors clears both actions and the four slots' frames; a camera view cuts.
    step(1, -1, 10, -1);
    h.write_u16(intro_step_at(1) + 0x22, 3);
    // Step 0 lasts 10 half frames, so the next call's advance of 2 reaches its end and enters step
    // 1.
    h.write_u32(data::intro_step_time, 8);
    rig.calls().clear();
    h.call(intro_script_advance);
    EXPECT_EQ(h.read_u32(data::intro_step), 1u);
    EXPECT_EQ(h.read_s32(intro_actor_at(0) + 0x18), -1);
    EXPECT_EQ(h.read_s16(slot(0) + slot_rec::frame), 0);
    EXPECT_EQ(rig.calls_of("camera"), std::vector<std::string>{"camera(0,3)"});
    // fx is the logged name of rope_move, which was called four times in this one frame.
    EXPECT_EQ(rig.calls_of("fx").size(), 4u);
}

TEST_F(Intro, AScriptThatDoesNotEndEndsWhereItsStepsRunOut) {
    // No step has duration 0, so nothing in the data ends the script. Each step lasts a single
    // frame, and 80 are written to go past the place where the script must stop.
    for (uint32_t s = 0; s < 80; ++s) step(s, 1, 2, 1);
    h.call(intro_init);
    int frames = 0;
    while (h.read_s32(game::data::fe_exit_word) == 0 && frames < 200) h.call(intro_script_advance), ++frames;
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), -1);
    // One frame per step makes 67 the number of steps the script will run before it ends by
    // itself.
    EXPECT_EQ(frames, 67);
    EXPECT_EQ(h.read_u32(data::intro_step), 0u);
}

} // namespace

// ---- the intro on the cartridge's data, headless ----

namespace headless {

// Runs the entry routine from the intro through the change of phase to one menu frame, on the real
// overlay data, and judges it by the frame count, the call log and the words left behind.
TEST(IntroOnTheCartridgeData, TheScriptEndsTheHandOverReleasesTheIntroAndTheNextPassStartsTheMenus) {
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    real_routines(rig);
    for (const zarn_test::OverlayBlock& b : zarn_test::frontend_overlay_data()) h.write_block(b.vram, b.bytes);
    // The main segment's services stand aside: the graphics hand-shakes, controllers, saves,
    // sound, text, the wrestlers, motions, effects and models answer nothing.
    int frames = 0;
    // One graphics request is made per frame, so counting them counts the frames of both passes.
    rig.fake(game::gfx_frame_request, "", 1, [&](uint8_t*, RegisterContext*) { ++frames; });
    for (const auto& [vram, name] : {std::pair{game::gfx_finish, "finish"},
                                     {menu_phase_init, "menu_phase_init"},
                                     {game::heap_free, "heap_free"},
                                     {game::gfx_request_init, ""},
                                     {game::game_init, ""},
                                     {game::controller_set_port_mask, ""},
                                     {game::controller_read, ""},
                                     {game::cam_setup_view, ""},
                                     {game::text_init, ""},
                                     {game::text_term, ""},
                                     {game::render_list_sort, ""},
                                     {game::gfx_wait_idle, ""},
                                     {menu_state_enter, ""},
                                     {game::sfx_set_volume, ""},
                                     {game::music_set_volume, ""},
                                     {game::music_request, ""},
                                     {game::fx_update, ""},
                                     {game::fx_init, ""},
                                     {game::fx_term, ""},
                                     {game::rope_move, ""},
                                     {game::fx_project_corners, ""},
                                     {game::motion_init, ""},
                                     {game::motion_term, ""},
                                     {game::motion_update, ""},
                                     {game::motion_slot_set_frame, ""},
                                     {game::wrestler_init, "wrestler_init"},
                                     {game::wrestler_term, ""},
                                     {game::wrestler_rebuild, "rebuild"},
                                     {game::wrestler_set_part_bytes, ""},
                                     {game::wrestler_load_texture_set, ""},
                                     {game::wrestler_set_look, ""},
                                     {game::wrestler_update, ""},
                                     {game::node_light_vertices, ""},
                                     {game::asset_load, ""},
                                     {game::node_create_from_asset, ""},
                                     {game::texture_load, ""},
                                     {game::node_attach_model_group, ""},
                                     {game::model_group_free, ""},
                                     {game::node_release_model, ""},
                                     {game::node_set_display_list, ""},
                                     {game::text_image_sweep, ""},
                                     {save_init, ""},
                                     {save_release, ""},
                                     {save_load_char_records, ""},
                                     {save_load_roster_edits, ""}})
        rig.fake(vram, name, std::string(name) == "finish" || std::string(name) == "menu_phase_init" ? 0 : 1);
    rig.answer(game::db_entries_init, "", 0, 0);
    // A read answering other than 0 has failed, so the pass runs as if there were no save to load.
    rig.answer(save_read_part, "", 1, uint32_t(-1));
    rig.fake(game::math_mtx_mul, "", 0, game::math_mtx_mul.func);
    rig.answer(game::text_image_get, "", 2, 0);
    rig.answer(game::motion_frame_count, "", 1, 10);
    rig.answer(game::model_group_load, "", 4, 0x80280000);
    rig.answer(game::db_entry_of_alt, "", 1, 0x80250000);
    // Reports 16 bytes for each asset, small enough for the 40-byte room in a slot.
    rig.fake(game::asset_info, "", 2,
             [](uint8_t* rdram, RegisterContext* ctx) { rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + 8, 16); });
    // The menus' first frame leaves.
    rig.answer(menu_phase_frame, "menu_frame", 0, 1);
    for (uint32_t n = 0; n < 4; ++n) h.write_u32(game::pad_at(n), 0x80250100); // controllers answering
    h.write_u32(game::data::fe_phase, 0);
    h.write_u32(game::data::intro_frames, 0);
    // Returns only after both passes, because the faked menu frame asks to leave at once; the
    // checks below therefore look at the log as a whole.
    h.call(fe_entry);

    // The intro's pass: 227 frames of the first stage, then the script's steps (60 and 40 half
    // frames: 30 and 20 frames), its end handing over in the frame after; then one menu frame.
    EXPECT_EQ(frames, 227 + 30 + 20 + 1 + 1);
    const auto calls = rig.calls();
    const auto menus = std::find(calls.begin(), calls.end(), "menu_phase_init()");
    ASSERT_NE(menus, calls.end());
    // The intro pass ended: its list block went back to the heap before the menus were set up,
    // and the wrestlers of its four slots were set up before it.
    const auto finish = std::find(calls.begin(), calls.end(), "finish()");
    ASSERT_NE(finish, calls.end());
    // The graphics work of the intro is finished before the menus are set up, so no frame still
    // uses a block that has been given back.
    EXPECT_LT(finish, menus);
    // Looks for the first and the last of the four slots, once each, ahead of the menu set-up.
    EXPECT_EQ(
        std::count(calls.begin(), menus, "wrestler_init(0)") + std::count(calls.begin(), menus, "wrestler_init(3)"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "menu_frame()"), 1);
    EXPECT_EQ(h.read_s32(game::data::fe_phase), 1);
    EXPECT_EQ(h.read_u32(data::intro_dl_base), 0u);
    // The menu phase has one model slot where the intro had four, so a 1 shows that the models
    // were set up again.
    EXPECT_EQ(h.read_u32(data::fe_model_count), 1u);
    // Both passes gave back every block they took.
    size_t taken = 0, given = 0;
    // Freeing address 0 gives nothing back, so those calls are left out of the balance.
    for (const std::string& c : calls)
        taken += c.rfind("heap_alloc(", 0) == 0, given += c.rfind("heap_free(", 0) == 0 && c != "heap_free(0)";
    EXPECT_EQ(taken, given);
    // The script asked for its actor (character 1) on the first actor's pair.
    EXPECT_FALSE(std::find(calls.begin(), menus, "rebuild(0)") == menus &&
                 std::find(calls.begin(), menus, "rebuild(1)") == menus);
}

} // namespace headless
