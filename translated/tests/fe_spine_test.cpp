// The front end's spine and controller merge: the init's and the frame end's steps in order, the
// frame results of the driver, the outer loop's passes, the key repeat, the pad merge and the
// volume levels.
#include <gtest/gtest.h>

#include "fe_fixture.hpp"

namespace {

using namespace frontend;
using fe_test::hex;

class Spine : public ::testing::Test {
protected:
    Spine() { rig.fake_spine_callees(); }
    fe_test::Rig rig;
    // A reference into rig, so it has to stay declared after it: members are initialized in
    // declaration order.
    zarn_test::RdramHarness& h = rig.h;
};

// The tail of the arguments that both cam_setup_view calls must log: the two cameras differ in
// their address only.
const std::string kEye = "0,43C80000,43FA0000,0,43160000,0";

TEST_F(Spine, InitRunsItsThirteenStepsInOrderAndTheMenuPhaseSkipsTheIntroSetUp) {
    for (const int32_t phase : {0, 1}) {
        SCOPED_TRACE(phase);
        rig.calls().clear();
        h.write_u32(game::data::fe_phase, uint32_t(phase));
        // The answer 1 makes fe_init go on to the save steps; the loop at the end of this test
        // answers 0 and expects no save read.
        rig.answer(game::db_entries_init, "db_entries_init", 0, 1); // the first entry after power-on
        // These words get values that differ from what fe_init must leave, so a reset that is
        // skipped shows up as a leftover 7, 9, 3 or 0x55.
        h.write_u32(frontend::data::fe_intro_stage, 7);
        h.write_u32(game::data::intro_frames, 9);
        h.write_u32(frontend::data::fe_menu_pad_last, 3);
        h.fill(frontend::data::fe_repeat_count, kRepeatCountBytes, 0x55);
        h.write_u32(frontend::data::fe_view_character, 5);
        h.write_u32(frontend::data::fe_view_cycle, 1);
        h.call(fe_init);
        // The comparison covers order and count as well as names, so an extra, missing or swapped
        // call fails.
        std::vector<std::string> want = {
            "gfx_request_init(800EF730,800EF73C)",
            "gfx_init(1E0)",
            "controller_set_port_mask(F)",
            "db_entries_init()",
            "save_init()",
            "save_read_part(27)",
            "save_load_char_records()",
            "save_load_roster_edits()",
            "cam_setup_view(800EF730," + kEye + ")",
            "cam_setup_view(800EF73C," + kEye + ")",
            "scene_stage_build(800EF828,800EF748)",
            "node_update_world(800EF748)",
            "scene_blobs_build(800EF828,5700)",
            "img_cache_init()",
            "text_init()",
            "layout_init()",
            "anim_init()",
        };
        // Only this stretch depends on the phase: phase 1 makes one call where phase 0 makes two,
        // and the four calls after it are common to both.
        if (phase != 0) {
            want.push_back("menu_phase_init()");
        } else {
            want.push_back("anim_start_transition(5,5)");
            want.push_back("intro_init()");
        }
        for (const char* c :
             {"menu_state_enter()", "layout_reset_backdrop()", "menu_update_node_tree()", "render_list_sort(1)"})
            want.push_back(c);
        EXPECT_EQ(rig.calls(), want);
        EXPECT_EQ(h.read_u32(frontend::data::fe_intro_stage), 0u);
        EXPECT_EQ(h.read_u32(game::data::intro_frames), 0u);
        EXPECT_EQ(h.read_s32(frontend::data::fe_menu_pad_last), -1);
        EXPECT_EQ(h.read_block(frontend::data::fe_repeat_count, kRepeatCountBytes),
                  std::vector<uint8_t>(kRepeatCountBytes, 0));
        EXPECT_EQ(h.read_s32(frontend::data::fe_view_character), -1);
        EXPECT_EQ(h.read_s32(frontend::data::fe_view_motion), -1);
        EXPECT_EQ(h.read_u32(frontend::data::fe_view_cycle), 8u);
    }
    // Later entries read no save; a failed read loads nothing.
    for (const uint32_t built : {0u, 1u}) {
        rig.calls().clear();
        // With built 0 no save_read_part call may appear. With built 1 there is exactly one, and
        // since it answers -1 neither save_load_char_records nor save_load_roster_edits may
        // follow; the shortened name in the check stands for both.
        rig.answer(game::db_entries_init, "db_entries_init", 0, built);
        rig.answer(save_read_part, "save_read_part", 1, 0xFFFFFFFF);
        h.call(fe_init);
        EXPECT_EQ(rig.calls_of("save_read_part").size(), built);
        EXPECT_TRUE(rig.calls_of("save_load").empty());
    }
}

TEST_F(Spine, FrameEndRunsItsElevenStepsInOrderForEitherPhase) {
    struct Case {
        int32_t phase, result;
        // The index selects the address the frame works with: 0 expects 800EF730 and 1 expects
        // 800EF73C, in the camera step as well as in the closing gfx_frame_request.
        uint32_t intro_stage, request_index;
        std::vector<std::string> want;
    };
    // The menu phase updates the model of the viewed slot alone, while the intro updates slots 0
    // to 3. The models update comes after gfx_wait_idle in both phases, and the request is the
    // last call.
    const std::vector<Case> cases = {
        {1,
         0,
         0,
         0,
         {"anim_panel_scroll_step()", "anim_camera_step(800EF730)", "node_update_world(800EF748)",
          "menu_update_node_tree()", "scene_blobs_update(0)", "fe_model_view_stick(2)", "fe_model_slot_update(2)",
          "render_list_sort(1)", "menu_frame_end_nop()", "gfx_wait_idle()", "fe_menu_models_update()",
          "img_cache_load_pending()", "gfx_frame_request(800EF730)"}},
        {0,
         0,
         1,
         1,
         {"anim_camera_step(800EF73C)", "node_update_world(800EF748)", "scene_blobs_update(1)",
          "fe_model_slot_update(0)", "fe_model_slot_update(1)", "fe_model_slot_update(2)", "fe_model_slot_update(3)",
          "fx_update()", "render_list_sort(1)", "menu_frame_end_nop()", "gfx_wait_idle()", "fe_intro_models_update()",
          "img_cache_load_pending()", "gfx_frame_request(800EF73C)"}},
        // In the intro's second stage a frame that ends the loop updates no models.
        {0,
         1,
         1,
         0,
         {"anim_camera_step(800EF730)", "node_update_world(800EF748)", "scene_blobs_update(1)",
          "fe_model_slot_update(0)", "fe_model_slot_update(1)", "fe_model_slot_update(2)", "fe_model_slot_update(3)",
          "fx_update()", "render_list_sort(1)", "menu_frame_end_nop()", "gfx_wait_idle()", "img_cache_load_pending()",
          "gfx_frame_request(800EF730)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        rig.calls().clear();
        h.write_u32(frontend::data::fe_intro_stage, c.intro_stage);
        h.write_u32(frontend::data::fe_request_index, c.request_index);
        // Slot 2 should reach the menu case's fe_model_view_stick and fe_model_slot_update calls;
        // the intro cases must come out the same whatever is viewed.
        h.write_u32(frontend::data::fe_view_slot, 2);
        h.call(fe_frame_end, {c.phase, c.result});
        EXPECT_EQ(rig.calls(), c.want);
        // The index flips after the request has gone out, so a frame that starts with 0 requests
        // 800EF730 and leaves 1 for the next frame.
        EXPECT_EQ(h.read_u32(frontend::data::fe_request_index), c.request_index ^ 1) << "the frame requests alternate";
    }
}

// The driver over a phase frame that answers `result` and may change the phase word.
struct FrameCase {
    const char* what;
    int32_t phase;
    int32_t result;
    int32_t phase_after_frame; // what the phase frame leaves in the phase word
    // What fe_frame must return: 0 to go on, -1 to start another pass, any other value to leave
    // the front end.
    int32_t want;
    // Whether the option levels must have been turned into the two volume bytes, which is expected
    // only when the menus leave with a positive result.
    bool volumes;
};

TEST_F(Spine, FrameResultsTable) {
    // A negative phase word outranks the phase frame's own answer: in the fourth row the frame
    // answers 1 but leaves -1 in the word, so the driver returns -1 and stores no volumes.
    const FrameCase cases[] = {
        {"menus go on", 1, 0, 1, 0, false},
        {"menus leave", 1, 1, 1, 1, true},
        {"menus leave to screen 35's result", 1, 35, 1, 35, true},
        {"menus restart instead of leaving", 1, 1, -1, -1, false},
        {"intro goes on", 0, 0, 0, 0, false},
        {"intro hands over", 0, -1, 1, -1, false},
        {"intro leaves", 0, 1, 0, 1, false},
    };
    // Option bytes 5 and 6 hold the music and effects levels. They differ so that a mix-up shows:
    // 7 must become 112 and 8 must become 127.
    h.write_u8((game::data::game_options + 0x5), 7);
    h.write_u8((game::data::game_options + 0x6), 8);
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        rig.calls().clear();
        h.write_u32(game::data::fe_phase, uint32_t(c.phase));
        // 0xEE is 238, above the highest converted volume of 127, so finding it afterwards proves
        // that the byte was not written.
        h.write_u8(game::data::music_volume, 0xEE);
        h.write_u8(game::data::sfx_volume, 0xEE);
        h.write_u32(frontend::data::fe_idle_frames, 41);
        h.write_u32(game::data::intro_frames, 5);
        // Stands in for either phase's frame. It writes the phase word before it answers, so the
        // driver has to read the word again after the call to see a restart.
        const auto frame = [&](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, game::data::fe_phase, uint32_t(c.phase_after_frame));
            set_result_u32(ctx, uint32_t(c.result));
        };
        rig.fake(menu_phase_frame, "menu_phase_frame", 0, frame);
        rig.fake(intro_frame, "intro_frame", 0, frame);
        // Returns its argument unchanged, so a value passed through it reaches the checks below
        // unaltered.
        rig.fake(intro_timing, "intro_timing", 1,
                 [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0)); });
        h.call(fe_frame);
        EXPECT_EQ(h.v0_s32(), c.want);
        EXPECT_EQ(h.read_s32(frontend::data::fe_frame_step), 3);
        EXPECT_EQ(h.read_s32(frontend::data::fe_half_step), 2);
        const auto& calls = rig.calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "fe_input_update()");
        EXPECT_EQ(calls[1], "anim_frame_update(0)");
        EXPECT_EQ(calls[2], c.phase == 1 ? "menu_phase_frame()" : "intro_frame()");
        // A restart counts as a release too: -1 ends the pass just as a positive result does.
        const bool released = c.want != 0;
        // The release belongs to the phase the frame started in, not the one it left behind. The
        // row that hands over from the intro goes from 0 to 1 and still expects intro_release.
        EXPECT_EQ(rig.calls_of(c.phase == 1 ? "menu_phase_release" : "intro_release").size(), released ? 1u : 0u);
        EXPECT_EQ(rig.calls_of("scene_pose_update"),
                  released ? std::vector<std::string>{}
                           : std::vector<std::string>{"scene_pose_update(800EF828,800EF748,29)"});
        // Only a frame that goes on adds to the idle count, so 41 becomes 42; a released frame
        // leaves it alone and poses no scene.
        EXPECT_EQ(h.read_u32(frontend::data::fe_idle_frames), released ? 41u : 42u);
        EXPECT_EQ(h.read_u8(game::data::music_volume), c.volumes ? 112 : 0xEE);
        EXPECT_EQ(h.read_u8(game::data::sfx_volume), c.volumes ? 127 : 0xEE);
        EXPECT_TRUE(rig.calls_of("music_set_volume").empty()) << "levels for the match are stored, not applied";
        if (c.phase_after_frame < 0) {
            EXPECT_EQ(h.read_u32(game::data::fe_phase), 0u) << "the next pass starts with the intro";
            EXPECT_EQ(h.read_u32(game::data::intro_frames), 0u);
        }
        // The index has already flipped by now, so the XOR with 1 gives back the one this frame
        // requested with. The word is not seeded per row and keeps alternating from row to row.
        EXPECT_EQ(calls.back(),
                  "gfx_frame_request(" + hex(frame_request(h.read_u32(frontend::data::fe_request_index) ^ 1)) + ")");
    }
}

TEST_F(Spine, OuterLoopRunsPassesUntilAFrameLeavesAndIdleFramesCountOverARestart) {
    // The real driver over menu frames answering 0, 0, -1 (restart), 0, 1.
    const int32_t results[] = {0, 0, -1, 0, 1};
    size_t frame = 0;
    std::vector<int32_t> exit_codes;
    // Reads the exit code before answering, so it sees what the loop left there for this frame.
    // The phase word is not touched, so the pass after the -1 runs menu frames again.
    rig.fake(menu_phase_frame, "", 0, [&](uint8_t* rdram, RegisterContext* ctx) {
        exit_codes.push_back(rdram_read_s32(rdram, frontend::data::fe_exit_code));
        set_result_u32(ctx, uint32_t(results[frame++]));
    });
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(frontend::data::fe_idle_frames, 100);
    h.call(fe_entry);
    EXPECT_EQ(frame, 5u);
    EXPECT_EQ(exit_codes, std::vector<int32_t>(5, 0)) << "cleared before every frame";
    EXPECT_EQ(h.read_s32(frontend::data::fe_exit_code), 1);
    // Two passes: the first covers frames 1 to 3 and ends on the -1, the second covers frames 4
    // and 5 and ends on the 1.
    EXPECT_EQ(rig.calls_of("gfx_init").size(), 2u);
    EXPECT_EQ(rig.calls_of("fe_model_setup").size(), 2u);
    EXPECT_EQ(rig.calls_of("gfx_finish").size(), 2u);
    EXPECT_EQ(rig.calls_of("fe_shutdown").size(), 2u);
    // The answers 0, 0 and 0 add one each to the starting 100; the -1 and the 1 add nothing.
    EXPECT_EQ(h.read_u32(frontend::data::fe_idle_frames), 103u)
        << "three frames went on; the restart did not reset the count";
    // Each pass: gfx_finish comes before the shutdown, after the last frame.
    std::vector<std::string> tail;
    for (const std::string& c : rig.calls())
        if (c == "gfx_finish()" || c == "fe_shutdown()" || c == "gfx_init(1E0)") tail.push_back(c);
    EXPECT_EQ(tail, (std::vector<std::string>{"gfx_init(1E0)", "gfx_finish()", "fe_shutdown()", "gfx_init(1E0)",
                                              "gfx_finish()", "fe_shutdown()"}));
}

TEST_F(Spine, AFrameResultOfZeroKeepsTheFrontEndInItsLoop) {
    size_t frames = 0;
    rig.fake(menu_phase_frame, "", 0, [&](uint8_t* rdram, RegisterContext* ctx) {
        EXPECT_EQ(rdram_read_s32(rdram, frontend::data::fe_exit_code), 0);
        // The count goes up before the comparison, so the 200th frame is the one that answers 1
        // and ends the loop.
        set_result_u32(ctx, ++frames == 200 ? 1u : 0u);
    });
    h.write_u32(game::data::fe_phase, 1);
    h.call(fe_outer_loop);
    EXPECT_EQ(frames, 200u);
    // A single gfx_init shows that all 200 frames ran in one pass, with no restart in between.
    EXPECT_EQ(rig.calls_of("gfx_init").size(), 1u);
}

// ---- controller merge ----

class Input : public Spine {
protected:
    // Points each pad record at its port's four-byte status entry and clears byte 3 there, which
    // marks the port as answering. The pad pick returns the code member as it stands at the time
    // of the call, so a test can change it between updates.
    Input() {
        for (uint32_t n = 0; n < 4; ++n) {
            h.write_u32(game::pad_at(n) + game::pad_rec::status, game::data::cont_status + 4 * n);
            h.write_u8(game::data::cont_status + 4 * n + 3, 0); // connected
        }
        rig.fake(game::controller_read, "controller_read", 1);
        rig.fake(menu_pick_input_pad, "", 0,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(code)); });
    }
    // Writes one pad's buttons and stick as a controller read would leave them. The values stay
    // until the next call for that pad, so later updates see the same buttons again.
    void pad(uint32_t n, uint16_t held, uint16_t pressed, int8_t x = 0, int8_t y = 0) {
        const uint32_t p = game::pad_at(n);
        h.write_u16(p + 4, held);
        h.write_u16(p + 6, pressed);
        h.write_u8(p + 10, uint8_t(x));
        h.write_u8(p + 11, uint8_t(y));
    }
    // The buttons that act in this frame: new presses together with the repeats of held ones.
    uint16_t triggered() { return h.read_u16(frontend::data::fe_input + fe_input::triggered); }
    int32_t code = 0;
};

TEST_F(Input, AHeldButtonRepeatsOnFrames0_6_10_14AndACodeChangeRestartsTheCounters) {
    std::vector<int> fired;
    for (int f = 0; f < 16; ++f) {
        // The press is reported in frame 0 only, so the later hits can come from nothing but the
        // repeat: the first after six frames, then one every four.
        pad(0, kButtonA, f == 0 ? kButtonA : 0);
        h.call(fe_input_update);
        if (triggered() & kButtonA) fired.push_back(f);
        EXPECT_EQ(h.read_u16(frontend::data::fe_input + fe_input::held), kButtonA);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 6, 10, 14}));
    EXPECT_EQ(rig.calls_of("controller_read(1)").size(), 16u);
    // Held across a change of the menu pad code: the counters read 0, then 255: two frames later.
    code = 1;
    fired.clear();
    for (int f = 0; f < 8; ++f) {
        // Pad 0 still holds A, with no new press since frame 0. Code 1 lets pad 1 drive, but pad
        // 0's buttons are added, so A stays held and the repeat goes on four frames after its
        // first hit.
        h.call(fe_input_update);
        if (triggered() & kButtonA) fired.push_back(f);
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 5}));
}

TEST_F(Input, OnePadDrivesWithPadZeroAddedAndMergedSticksShowTheFarthestPush) {
    // Code 2: pad 2's record and triggers, plus pad 0's buttons; pad 0's stick is not used.
    code = 2;
    pad(0, kButtonR, kButtonR, 90, 90);
    pad(2, kButtonB, kButtonB, -7, 12);
    h.call(fe_input_update);
    EXPECT_EQ(h.read_u32(frontend::data::fe_input), game::data::cont_status + 4 * 2) << "port 2's status";
    EXPECT_EQ(h.read_u16(frontend::data::fe_input + fe_input::held), (kButtonB | kButtonR));
    EXPECT_EQ(h.read_u16(frontend::data::fe_input + fe_input::pressed), (kButtonB | kButtonR));
    // B and R together, both new this frame and so both triggered at once.
    EXPECT_EQ(triggered(), 0x4010);
    // Pad 0's 90 would win if the sticks were merged here, so -7 and 12 prove that a single
    // driving pad supplies its own stick.
    EXPECT_EQ(int8_t(h.read_u8(frontend::data::fe_input + fe_input::stick_x)), -7);
    EXPECT_EQ(int8_t(h.read_u8(frontend::data::fe_input + fe_input::stick_y)), 12);
    EXPECT_EQ(h.read_s32(frontend::data::fe_pad_count), 4);

    struct Sticks {
        int8_t x0, x1, want;
    };
    // The larger magnitude wins and keeps its sign: 30 against -50 gives -50. On a tie of 50 and
    // -50 the negative one is expected, whichever pad holds it.
    for (const Sticks s : {Sticks{30, -50, -50}, Sticks{50, -50, -50}, Sticks{0, 0, 0}, Sticks{-20, 60, 60}}) {
        SCOPED_TRACE(int(s.x0));
        code = 4;
        // The two pads carry the pair in swapped order on x and y, so each case checks both orders
        // in one update.
        pad(0, 0, 0, s.x0, s.x1);
        pad(1, 0, 0, s.x1, s.x0);
        pad(2, 0, 0, 127, 127); // beyond the two pads code 4 merges
        h.call(fe_input_update);
        EXPECT_EQ(int8_t(h.read_u8(frontend::data::fe_input + fe_input::stick_x)), s.want);
        EXPECT_EQ(int8_t(h.read_u8(frontend::data::fe_input + fe_input::stick_y)), s.want);
    }
    // Code 5 merges up to four.
    code = 5;
    // Each pad holds a different button, so the combined mask is complete only if all four were
    // merged.
    pad(0, kButtonCRight, 0);
    pad(1, kButtonCLeft, 0);
    pad(2, kButtonCDown, 0);
    pad(3, kButtonCUp, 0);
    h.call(fe_input_update);
    EXPECT_EQ(h.read_u16(frontend::data::fe_input + fe_input::held),
              (kButtonCUp | kButtonCDown | kButtonCLeft | kButtonCRight));
}

TEST_F(Input, WithPortZeroEmptyNoPadIsCountedAndMergingTakesNone) {
    // Ports 1 to 3 still read as connected, yet the count must be 0: a missing port 0 hides the
    // ones after it.
    h.write_u8(game::data::cont_status + 3, 8); // port 0 does not answer
    pad(0, 0, 0);
    // Pad 1 offers buttons and a stick push, so a merge that took it in would show in all three
    // checks.
    pad(1, kButtonZ, kButtonZ, 40, 40);
    for (const int32_t c : {4, 5}) {
        code = c;
        h.call(fe_input_update);
        EXPECT_EQ(h.read_s32(frontend::data::fe_pad_count), 0);
        EXPECT_EQ(h.read_u16(frontend::data::fe_input + fe_input::held), 0);
        EXPECT_EQ(triggered(), 0);
        EXPECT_EQ(h.read_u8(frontend::data::fe_input + fe_input::stick_x), 0);
    }
}

TEST_F(Input, VolumeLevelsConvertAndAreAppliedOrStored) {
    struct Level {
        int32_t level;
        uint32_t volume;
    };
    // The levels used here go up by 16 a step, so 7 gives 112; 8 would give 128, which does not
    // fit a signed byte, and 127 is expected. Level -1 gives 80, the same as 5 x 16.
    for (const Level l : {Level{-1, 80}, Level{0, 0}, Level{7, 112}, Level{8, 127}}) {
        SCOPED_TRACE(l.level);
        rig.calls().clear();
        // A second argument of 0 applies the volume through the sound call and 1 only stores it in
        // the volume byte; the converted volume is checked as the return value when it is applied.
        h.call(fe_set_music_volume, {l.level, 0});
        EXPECT_EQ(h.v0(), l.volume);
        h.call(fe_set_sfx_volume, {l.level, 0});
        EXPECT_EQ(h.v0(), l.volume);
        // The volume is passed on as a sign-extended byte. None of these exceeds 127, so the
        // logged text is the plain value, such as 7F for level 8.
        const std::string v = hex(uint32_t(int32_t(int8_t(l.volume))));
        EXPECT_EQ(rig.calls(), (std::vector<std::string>{"music_set_volume(" + v + ")", "sfx_set_volume(" + v + ")"}));
        // Emptied so that the last check sees only the storing calls, which must not reach the
        // sound routines.
        rig.calls().clear();
        h.call(fe_set_music_volume, {l.level, 1});
        h.call(fe_set_sfx_volume, {l.level, 1});
        EXPECT_EQ(h.read_u8(game::data::music_volume), l.volume);
        EXPECT_EQ(h.read_u8(game::data::sfx_volume), l.volume);
        EXPECT_TRUE(rig.calls().empty());
    }
}

} // namespace
