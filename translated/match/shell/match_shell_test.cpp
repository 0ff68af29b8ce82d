// The match overlay's spine: the calls of set-up, one frame and clean-up in their order, and
// whole matches run through the entry with a scripted fight and a scripted pause menu, read
// back frame by frame (exit countdown, leave flag, pause holder, music); the screen cover's
// steps and the clock.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "../presentation.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;

// Words of the scripted fight, past the overlay's own memory: its length in frames and its count.

std::vector<std::string> v(std::initializer_list<std::string> l) { return l; }

// ---- call orders ----

TEST(MatchShell, SetUpAFrameAndCleanUpCallTheirServicesInOrder) {
    MatchRig rig;
    match_test::plant_setup_two(rig.h);
    match_test::plant_match_data(rig.h);
    rig.h.write_u16(game::data::grey_mode, 7);
    for (uint32_t a : {camera_set_eye_target, match_slot_place_root}) rig.spy(a);
    for (uint32_t a : {match_scene_init, props_init, hud_init, mtext_init}) rig.fake(a);
    rig.h.call(match_init_all);
    EXPECT_EQ(rig.h.read_u16(game::data::grey_mode), 0); // music 5: no grey look
    EXPECT_EQ(rig.h.read_s16(data::match_participant_count), 2);
    EXPECT_EQ(rig.calls(), v({
                               "gfx_init(1E0)",
                               "gfx_request_init(800F2910,800F291C)",
                               "motion_init()",
                               "camera_set_eye_target()",
                               // Eye (0, 400, 500) and target (0, 150, 0) stored with z negated.
                               "cam_setup_view(800F2910,0,43C80000,C3FA0000,0,43160000,80000000)",
                               "cam_setup_view(800F291C,0,43C80000,C3FA0000,0,43160000,80000000)",
                               "math_vec3_set(800F2A80,0,43C80000,0)",
                               "fx_init()",
                               "match_scene_init(2,1)",
                               "props_init()",
                               "fx_project_corners()",
                               "db_entry_of_alt(3,0)",
                               "wrestler_init(0,3,33,32,34,35,36)",
                               "match_slot_place_root(8005D090,800F2928)",
                               "math_near_zero_2d()",
                               "math_mtx_rotate_y(8005D0AC,0)",
                               "math_mtx_set_translation(8005D0AC,0,0,0)",
                               "node_update_world(8005D090)",
                               "wrestler_update(0,42B40000,0)",
                               "db_entry_of_alt(7,1)",
                               "wrestler_init(1,7,33,32,34,35,36)",
                               "match_slot_place_root(8005E454,800F293C)",
                               "math_near_zero_2d()",
                               "math_mtx_rotate_y(8005E470,0)",
                               "math_mtx_set_translation(8005E470,0,0,0)",
                               "node_update_world(8005E454)",
                               "wrestler_update(1,42B40000,0)",
                               "node_init(800F2980,5,0,0,0)",
                               "fade_rect_update(800F2980,FF,FF,FF,FF)",
                               "node_update_world(800F2980)",
                               "rumble_requests_init()",
                               "hud_init(2)",
                               "mtext_init()",
                           }));
    // The camera's start: size 16, current and wanted eye (0, 400, 400) at target (0, 0, 0), no cue.
    EXPECT_EQ(rig.h.read_f32(data::cam_framing_size), 16.0f);
    for (uint32_t base : {data::cam_current, data::cam_wanted}) {
        EXPECT_EQ(rig.h.read_f32(base + 4), 400.0f);
        EXPECT_EQ(rig.h.read_f32(base + 8), 400.0f);
        EXPECT_EQ(rig.h.read_f32(base + 16), 0.0f);
    }

    // One frame: a held voice on frame 0 animates the sides; one wrestler's lighting is refreshed.
    rig.clear();
    for (uint32_t a : {camera_track_slot, camera_update, match_scene_animate, match_scene_place_parts, props_update,
                       hud_draw_all, mtext_draw})
        rig.fake(a);
    rig.fake(game::sfx_voice_busy_tick, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    rig.h.write_u32(data::match_frame_parity, 0);
    rig.h.write_u32(data::match_frame_counter, 0);
    rig.h.write_u16(data::hud_requests_blocked, 2);
    rig.h.call(match_draw_all, {0});
    EXPECT_EQ(rig.calls(), v({
                               "camera_track_slot(800F2928,0)",
                               "motion_slot_kind(0)",
                               "camera_track_slot(800F293C,1)",
                               "motion_slot_kind(1)",
                               "camera_update(0)",
                               "cam_setup_view(800F2910,0,43C80000,C3FA0000,0,43160000,80000000)",
                               "fx_project_corners()",
                               "sfx_voice_busy_tick()",
                               "match_scene_animate()",
                               "match_scene_place_parts(8005D090,0)",
                               "wrestler_update(0,42B40000,0)",
                               "node_light_vertices(8005D090,800F2A80,60,40)",
                               "match_scene_place_parts(8005E454,1)",
                               "wrestler_update(1,42B40000,0)",
                               "fx_update()",
                               "props_update()",
                               "rumble_requests_update(2)",
                               "render_list_sort(1)",
                               "hud_draw_all(0)",
                               "mtext_draw()",
                               "gfx_frame_request(800F2910)",
                           }));
    EXPECT_EQ(rig.h.read_u32(data::match_frame_parity), 1u);
    EXPECT_EQ(rig.h.read_u32(data::match_frame_counter), 1u);

    // Paused, on the next frame: no animation, effects or props; slot 1's lighting; the other record.
    rig.clear();
    rig.h.call(match_draw_all, {1});
    EXPECT_EQ(rig.calls_of({"match_scene_animate", "fx_update", "props_update"}), v({}));
    EXPECT_EQ(rig.calls_of({"node_light_vertices"}), v({"node_light_vertices(8005E454,800F2A80,60,40)"}));
    EXPECT_EQ(rig.calls_of({"gfx_frame_request", "rumble_requests_update"}),
              v({"rumble_requests_update(3)", "gfx_frame_request(800F291C)"}));

    rig.clear();
    for (uint32_t a : {props_term, match_scene_term, hud_term, mtext_term}) rig.fake(a);
    rig.h.write_u16(game::data::grey_mode, 1);
    rig.h.call(match_cleanup_all);
    EXPECT_EQ(rig.calls(), v({
                               "gfx_finish()",
                               "wrestler_term(0)",
                               "wrestler_term(1)",
                               "props_term()",
                               "node_free_buffers(800F2980)",
                               "rumble_requests_stop_all()",
                               "match_scene_term()",
                               "fx_term()",
                               "motion_term()",
                               "hud_term()",
                               "mtext_term()",
                           }));
    EXPECT_EQ(rig.h.read_u16(game::data::grey_mode), 0);
}

TEST(MatchShell, ACharacterWithoutADatabaseEntryStartsWithItsFirstChoicesAndALogLine) {
    MatchRig rig;
    match_test::plant_setup_two(rig.h);
    match_test::plant_match_data(rig.h);
    rig.fake(game::db_entry_of_alt); // answers 0
    testing::internal::CaptureStderr();
    rig.h.call(match_init_all);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[krv][match] character 3 has no database entry (00000000)"), std::string::npos) << log;
    EXPECT_EQ(rig.calls_of({"wrestler_init"}), v({"wrestler_init(0,3,0,0,0,0,0)", "wrestler_init(1,7,0,0,0,0,0)"}));
}

TEST(MatchShell, MotionCuesArePostedOnlyIntoAnEmptyCueAndNotForKindsEightToEleven) {
    MatchRig rig;
    match_test::plant_setup_four(rig.h);
    match_test::plant_match_data(rig.h);
    for (uint32_t a : {camera_update, match_scene_place_parts, props_update, hud_draw_all, mtext_draw}) rig.fake(a);
    struct Case {
        int32_t kinds[4];
        uint16_t cue_before, cue_after;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0},           {{0, 2, 5, 0}, 0, 0x0215},   // slot 1 first: kind 2 + 19, slot + 1 = 2
        {{8, 9, 10, 11}, 0, 0},         {{11, 0, 0, 12}, 0, 0x041F}, // 12 + 19 = 31, slot 3
        {{1, 1, 1, 1}, 0x0033, 0x0033},                              // a posted cue stays
    };
    for (const Case& c : cases) {
        rig.fake(game::motion_slot_kind, [&c](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, uint32_t(c.kinds[gpr_u32(ctx, reg::a0) & 3]));
        });
        rig.h.write_u16(data::cam_cue, c.cue_before);
        rig.h.call(match_draw_all, {0});
        EXPECT_EQ(rig.h.read_u16(data::cam_cue), c.cue_after) << c.kinds[0] << c.kinds[1] << c.kinds[2] << c.kinds[3];
    }
    // Four wrestlers: lighting walks the slots frame by frame.
    rig.clear();
    rig.h.write_u32(data::match_frame_counter, 4);
    rig.h.write_u16(data::match_participant_count, 4);
    std::vector<std::string> lit;
    for (int f = 0; f < 4; ++f) rig.h.call(match_draw_all, {0});
    EXPECT_EQ(rig.calls_of({"node_light_vertices"}),
              v({"node_light_vertices(8005D090,800F2A80,60,40)", "node_light_vertices(8005E454,800F2A80,60,40)",
                 "node_light_vertices(8005F818,800F2A80,60,40)", "node_light_vertices(80060BDC,800F2A80,60,40)"}));
}

// ---- whole matches through the entry ----

struct FrameState {
    int16_t countdown, holder, pause, track, ramp;
    uint8_t end_flags;
    int16_t fade;
};

// Runs the entry with every service faked; frames are numbered from 1 by controller_read.
class MatchRun {
public:
    explicit MatchRun(bool four = false, uint32_t fight_frames = 10000) {
        if (four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h);
        match_test::plant_match_data(rig.h);
        rig.h.write_u32(data::shared_move_file + 0x42f8, fight_frames);
        rig.h.write_u32(data::match_frame_counter, 1000);
        rig.h.write_u32(game::data::result_word, 0x12345);
        rig.fake(game::controller_read, [this](uint8_t* rdram, RegisterContext*) {
            if (++frame > 3000) throw std::runtime_error("the match does not end");
            for (uint32_t port = 0; port < 4; ++port) rdram_write_u16(rdram, pad_rec(port) + game::pad_rec::pressed, 0);
            for (const auto& [port, buttons] : presses[frame])
                rdram_write_u16(rdram, pad_rec(port) + game::pad_rec::pressed, buttons);
            if (auto it = actions.find(frame); it != actions.end()) it->second(rdram);
        });
        rig.quiet(game::controller_read);
        rig.fake(match_load_wrestler_data, [this](uint8_t* rdram, RegisterContext* ctx) {
            st = gpr_u32(ctx, reg::sp);
            ++runs;
            match_load_wrestler_data.func(rdram, ctx);
            rdram_write_u32(rdram, data::shared_move_file + 0x42fc, 0);
        });
        // The loop is told here, not the phases: its match logic is a fight that ticks the clock
        // and after the set number of frames has slot 0 beating slot 1 and leaves.
        rig.fake(match_phase_update, [this](uint8_t* rdram, RegisterContext* ctx) {
            call(rdram, ctx, match_clock_tick, {data::match_clock, kClockRate});
            call(rdram, ctx, hud_clock_show,
                 {uint32_t(rdram_read_s16(rdram, data::match_clock + clock_rec::seconds)),
                  uint32_t(rdram_read_s16(rdram, data::match_clock + clock_rec::minutes))});
            const uint32_t n = rdram_read_u32(rdram, data::shared_move_file + 0x42fc) + 1;
            rdram_write_u32(rdram, data::shared_move_file + 0x42fc, n);
            if (n == rdram_read_u32(rdram, data::shared_move_file + 0x42f8)) {
                rdram_write_u32(rdram, game::data::result_word, 0x21);
                rdram_write_u8(rdram, data::match_state_flags,
                               rdram_read_u8(rdram, data::match_state_flags) | kEndLeave);
            }
        });
        rig.quiet(match_phase_update);
        rig.fake(game::music_request, [this](uint8_t* rdram, RegisterContext* ctx) {
            const auto s = [&](uint32_t o) { return rdram_read_s16(rdram, st + o); };
            trace.push_back({s(loop::countdown), s(loop::holder), s(loop::pause), int16_t(gpr_u32(ctx, reg::a0)),
                             int16_t(gpr_u32(ctx, reg::a1)), rdram_read_u8(rdram, data::match_state_flags),
                             rdram_read_s16(rdram, data::screen_fade_level)});
        });
        for (uint32_t a :
             {game::music_request, game::cam_setup_view, game::wrestler_update, game::fade_rect_update,
              game::math_near_zero_2d, game::math_mtx_rotate_y, game::math_mtx_set_translation, game::node_update_world,
              game::node_init_empty, game::node_create_from_asset, game::texture_load, sdk::gu_mtx_cat_f,
              game::node_attach_model_group, game::render_list_add, sdk::os_bcopy, game::model_group_load,
              game::node_init, game::motion_slot_kind, game::math_atan2, sdk::gu_sinf, sdk::gu_cosf,
              game::fx_corner_value, game::node_light_vertices, game::db_entry_of_alt, game::wrestler_init,
              game::node_release_model, game::model_group_free, game::heap_alloc, game::heap_free,
              game::render_item_attach, os::osVirtualToPhysical, game::model_clear, game::image_load_assets,
              game::image_free, game::image_node_update, game::gfx_palette_alpha_ramp, game::gfx_palette_shade_ramp,
              sdk::gu_look_at_f, sdk::gu_ortho_f, game::math_mtx_mul, game::text_init, game::node_attach_model_part,
              game::gfx_vtx_set,
              // the pause menu's and the text layer's
              game::text_image_get, game::text_image_free, game::sfx_play, game::music_get_volume,
              game::music_set_volume, game::asset_info, game::asset_load, game::db_entry_of, game::db_entry_name_of,
              game::model_free_buffers})
            rig.quiet(a);
        // The clock's sprite nodes get their render items, so that its first show starts the title.
        rig.fake(game::image_node_update, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            if (rdram_read_u32(rdram, node + game::scene_node::first_rec) == 0) rig.attach_item(node);
        });
        rig.quiet(game::image_node_update);
        // The HUD's clean-up is told elsewhere; here the exit's own calls end the log.
        rig.fake(hud_term);
        rig.quiet(hud_term);
    }
    void run() { rig.h.call(match_overlay_entry); }
    // State at the end of frame f (1-based).
    const FrameState& at(int f) const { return trace.at(size_t(f - 1)); }
    // The first frame on which bit 0x80 of the end flags is set, 0 for none.
    int first_leave() const {
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i].end_flags & kEndLeave) return int(i + 1);
        return 0;
    }
    void press(int f, uint32_t port, uint16_t buttons) { presses[f].push_back({port, buttons}); }
    // The holder on `port` picks a menu entry from frame f on, once the panel is open: down to
    // the entry, A, and for an entry behind the question up to yes and A.
    int choose(int f, uint32_t port, int entry) {
        for (int k = 0; k < entry; ++k) press(f++, port, kButtonDown);
        press(f, port, kButtonA);
        if (entry == 1 || entry == 2) {
            press(++f, port, kButtonUp);
            press(++f, port, kButtonA);
        }
        return f;
    }

    MatchRig rig;
    std::vector<FrameState> trace;
    std::map<int, std::vector<std::pair<uint32_t, uint16_t>>> presses;
    std::map<int, std::function<void(uint8_t*)>> actions;
    int frame = 0, runs = 0;
    uint32_t st = 0;
};

// Start fade: 31 frames; the start title, armed by the clock's first show on frame 1, is over on
// frame 46. START on port 0 on frame 50 gives the menu to
// port 0; the panel opens on frames 51..56 and takes input from frame 57. Down, down, A, up, A:
// the quit is confirmed on frame k = 61. The panel then closes on frames 62..67 and is hidden on 68.
constexpr int kStart = 50, kOpen = 57, kChoice = 61, kClosed = 68;

TEST(MatchLoop, AQuitThroughThePauseMenuCountsDownFadesOutAndLeavesWithNoResult) {
    MatchRun m;
    m.press(kStart, 0, kButtonStart);
    ASSERT_EQ(m.choose(kOpen, 0, 2), kChoice);
    m.rig.clear();
    m.run();
    EXPECT_EQ(m.runs, 1);
    ASSERT_EQ(m.trace.size(), size_t(kChoice + 90));
    EXPECT_EQ(m.at(kStart).holder, 1);
    EXPECT_EQ(m.at(kChoice - 1).pause, 1);
    EXPECT_EQ(m.at(kChoice).pause, 4);
    EXPECT_EQ(m.at(kChoice).holder, 0);
    EXPECT_EQ(m.at(kChoice).countdown, 59);
    EXPECT_EQ(m.at(kChoice + 58).countdown, 1);
    EXPECT_EQ(m.first_leave(), kChoice + 59);
    // The cover stood at 15 after the start fade and rises by 8 to 255 in 30 frames.
    EXPECT_EQ(m.at(31).fade, 15);
    EXPECT_EQ(m.at(kChoice + 60).fade, 23);
    EXPECT_EQ(m.at(kChoice + 89).fade, 255);
    EXPECT_EQ(m.rig.h.read_u32(game::data::result_word), 0u);
    EXPECT_EQ(m.rig.h.read_s16(data::replay_flag), 0);
    // Music: nothing until the title has ended, then track 5 (two wrestlers); 14 with ramp 8 from the choice.
    EXPECT_EQ(m.at(45).track, 0);
    EXPECT_EQ(m.at(45).ramp, 30);
    EXPECT_EQ(m.at(46).track, 5);
    EXPECT_EQ(m.at(kChoice - 1).track, 5);
    EXPECT_EQ(m.at(kChoice).track, 14);
    EXPECT_EQ(m.at(kChoice).ramp, 8);

    // Set-up and exit around the frames, in their order.
    const auto& c = m.rig.calls();
    const std::vector<std::string> head(c.begin(), c.begin() + 6);
    EXPECT_EQ(head, v({"rumble_reset_all(0)", "controller_set_port_mask(F)", "match_load_wrestler_data()",
                       "gfx_init(1E0)", "gfx_request_init(800F2910,800F291C)", "motion_init()"}));
    EXPECT_EQ(m.rig.calls_of({"sfx_set_volume"}), v({"sfx_set_volume(7)"}));
    const std::vector<std::string> tail(c.end() - 11, c.end());
    EXPECT_EQ(tail, v({"rumble_reset_all(1)", "sfx_stop_voice(0)", "sfx_stop_voice(0)", "sfx_stop_voice(0)",
                       "gfx_finish()", "wrestler_term(0)", "wrestler_term(1)", "node_free_buffers(800F2980)",
                       "rumble_requests_stop_all()", "fx_term()", "motion_term()"}));
    EXPECT_EQ(m.at(kClosed - 1).pause, 1);
    EXPECT_EQ(m.at(kClosed).pause, 0);
    // The match logic stood still while the menu was open or closing (frames 52..68) and on the last frame.
    EXPECT_EQ(m.rig.h.read_u32(data::shared_move_file + 0x42fc), uint32_t(kChoice + 90 - (kClosed - 51) - 1));
}

TEST(MatchLoop, AReplayTakesTheSameNinetyFramesThenRunsTheMatchAgainWithTheFrameCounterGoingOn) {
    MatchRun m(false, 200);
    m.press(kStart, 0, kButtonStart);
    const int choice = m.choose(kOpen, 0, 1); // down, A, up, A
    m.run();
    EXPECT_EQ(m.runs, 2);
    EXPECT_EQ(m.at(choice).pause, 3);
    EXPECT_EQ(m.at(choice).countdown, 59);
    EXPECT_EQ(m.first_leave(), choice + 59);
    // The second run: set-up again, 200 frames of the scripted fight, the end fade, the result kept.
    const int first = choice + 90;
    ASSERT_EQ(m.trace.size(), size_t(first + 200 + 31));
    EXPECT_EQ(m.at(first + 1).fade, 247); // a fresh cover
    EXPECT_EQ(m.at(first + 1).track, 0);  // and a fresh loop state
    EXPECT_EQ(m.at(first + 199).end_flags & kEndLeave, 0);
    EXPECT_EQ(m.at(first + 200).end_flags & kEndLeave, kEndLeave);
    EXPECT_EQ(m.rig.h.read_s16(data::replay_flag), 0);
    EXPECT_EQ(m.rig.h.read_u32(game::data::result_word), 0x21u);
    EXPECT_EQ(m.rig.h.read_u32(data::match_frame_counter), uint32_t(1000 + first + 231));
}

TEST(MatchLoop, WhoHoldsThePauseMenu) {
    // Two wrestlers on ports 0 and 1 ... four on ports 0..3 (pad words 1..4).
    struct Case {
        const char* what;
        bool four;
        std::vector<std::pair<int, std::vector<std::pair<uint32_t, uint16_t>>>> presses;
        int check_frame;
        int16_t holder;
        std::function<void(MatchRun&)> prepare = {};
    };
    const Case cases[] = {
        {"slots 1 and 2 together: the lower slot", true, {{50, {{1, kButtonStart}, {2, kButtonStart}}}}, 50, 2},
        {"and port 0 as well: port 0", true, {{50, {{1, kButtonStart}, {2, kButtonStart}, {0, kButtonStart}}}}, 50, 1},
        {"port 3 alone", true, {{50, {{3, kButtonStart}}}}, 50, 4},
        {"a port no slot plays on", false, {{50, {{2, kButtonStart}}}}, 50, 0},
        {"a pad word beyond the ports is not read",
         true,
         {{50, {{1, kButtonStart}}}},
         50,
         0,
         [](MatchRun& m) { m.rig.h.write_u32(game::data::slot_pad + 4, 9); }},
        {"port 0 without a slot on it",
         true,
         {{50, {{0, kButtonStart}}}},
         50,
         1,
         [](MatchRun& m) { m.rig.h.write_u32(game::data::slot_pad, 0); }},
        {"while the start title blocks", false, {{35, {{0, kButtonStart}}}}, 35, 0},
        {"while the start fade runs",
         false,
         {{20, {{0, kButtonStart}}}},
         20,
         0,
         [](MatchRun& m) {
             m.actions[20] = [](uint8_t* rdram) {
                 rdram_write_u16(rdram, data::hud_pause_blocked, 0);
                 rdram_write_u16(rdram, data::hud_title_done, 1);
             };
         }},
        {"after the match flow's leave",
         false,
         {{45, {{0, kButtonStart}}}},
         45,
         0,
         [](MatchRun& m) { m.rig.h.write_u32(data::shared_move_file + 0x42f8, 45); }},
        {"B on another pad keeps it",
         true,
         {{50, {{1, kButtonStart}}}, {53, {{0, kButtonB}, {2, kButtonStart}}}},
         53,
         2},
        {"B on the holder's pad closes it", true, {{50, {{1, kButtonStart}}}, {53, {{1, kButtonB}}}}, 53, 0},
        {"START on the holder's pad closes it", true, {{50, {{1, kButtonStart}}}, {53, {{1, kButtonStart}}}}, 53, 0},
        {"a resume releases it and the same frame takes a new START",
         true,
         {{50, {{1, kButtonStart}}}, {kOpen, {{1, kButtonA}, {2, kButtonStart}}}},
         kOpen,
         3},
    };
    for (const Case& c : cases) {
        MatchRun m(c.four, 300);
        for (const auto& [f, ps] : c.presses)
            for (const auto& [port, buttons] : ps) m.press(f, port, buttons);
        if (c.prepare) c.prepare(m);
        // Whoever holds the menu then lets it go (B), so that every case comes to its end.
        m.actions[c.check_frame + 1] = [&m](uint8_t* rdram) {
            if (const int16_t holder = rdram_read_s16(rdram, m.st + loop::holder); holder >= 1 && holder <= 4)
                rdram_write_u16(rdram, pad_rec(uint32_t(holder - 1)) + game::pad_rec::pressed, kButtonB);
        };
        m.run();
        ASSERT_GE(m.trace.size(), size_t(c.check_frame)) << c.what;
        EXPECT_EQ(m.at(c.check_frame).holder, c.holder) << c.what;
    }
}

TEST(MatchLoop, AMatchThatEndsDuringTheStartFadeClosesFromWhereTheCoverStands) {
    MatchRun m(false, 10);
    m.run();
    // Frame 10: the cover falls to 175 and the fight ends; from frame 11 it rises by 8 to 255
    // (frame 20) and the loop ends on frame 21, rather than the two fades cancelling for ever.
    ASSERT_EQ(m.trace.size(), 21u);
    EXPECT_EQ(m.at(10).fade, 175);
    EXPECT_EQ(m.at(11).fade, 183);
    EXPECT_EQ(m.at(20).fade, 255);
    EXPECT_EQ(m.rig.h.read_u32(game::data::result_word), 0x21u);
}

TEST(MatchLoop, TheMatchTrackIsTheMusicIndexPlus19WithFourWrestlers) {
    const auto trace_of = [](bool four) {
        MatchRun m(four, 60);
        m.run();
        return m.trace;
    };
    const std::vector<FrameState> two = trace_of(false), four = trace_of(true);
    EXPECT_EQ(two.at(46).track, 5);
    EXPECT_EQ(four.at(46).track, 24);
    // Without a pause the music never turns to track 14.
    EXPECT_EQ(four.back().track, 24);
    EXPECT_EQ(four.back().ramp, 30);
}

// ---- the screen cover and the clock ----

TEST(MatchFade, TheCoverRisesAndFallsByEightAndReportsTheEndOnTheNextCall) {
    MatchRig rig;
    constexpr uint32_t kItem = 0x80300000;
    rig.h.write_u32(data::screen_fade_node + game::scene_node::first_rec, kItem);
    rig.h.write_u32(kItem, 0x81);

    rig.h.write_u16(data::screen_fade_level, 250);
    rig.h.call(screen_fade_in, {10, 20, 30});
    EXPECT_EQ(rig.h.v0(), 1u);
    EXPECT_EQ(rig.h.read_s16(data::screen_fade_level), 255);
    EXPECT_EQ(rig.h.read_u32(kItem), 0x01u); // shown
    rig.h.call(screen_fade_in, {10, 20, 30});
    EXPECT_EQ(rig.h.v0(), 0u);
    EXPECT_EQ(rig.calls(), v({"fade_rect_update(800F2980,A,14,1E,FF)"}));

    rig.clear();
    rig.h.write_u16(data::screen_fade_level, 20);
    rig.h.call(screen_fade_out, {255, 255, 255});
    EXPECT_EQ(rig.h.v0(), 1u);
    EXPECT_EQ(rig.h.read_s16(data::screen_fade_level), 12);
    EXPECT_EQ(rig.h.read_u32(kItem), 0x01u);
    rig.h.call(screen_fade_out, {255, 255, 255});
    EXPECT_EQ(rig.h.v0(), 0u);
    EXPECT_EQ(rig.h.read_s16(data::screen_fade_level), 12);
    EXPECT_EQ(rig.h.read_u32(kItem), 0x81u); // hidden
    EXPECT_EQ(rig.calls(), v({"fade_rect_update(800F2980,FF,FF,FF,C)"}));

    // From the set-up level the fall takes 30 steps and hides on the 31st call.
    rig.h.write_u16(data::screen_fade_level, 255);
    int steps = 0;
    for (rig.h.call(screen_fade_out, {255, 255, 255}); rig.h.v0() == 1; rig.h.call(screen_fade_out, {255, 255, 255}))
        ++steps;
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(rig.h.read_s16(data::screen_fade_level), 15);
    // A cover without a render item changes its level and nothing else.
    rig.h.write_u32(data::screen_fade_node + game::scene_node::first_rec, 0);
    rig.h.call(screen_fade_in, {0, 0, 0});
    EXPECT_EQ(rig.h.read_s16(data::screen_fade_level), 23);
}

TEST(MatchClock, TicksAtItsRateAndCarriesIntoSecondsAndMinutes) {
    MatchRig rig;
    struct Case {
        int16_t m, s, f;
        uint32_t rate;
        int16_t em, es, ef;
    };
    const Case cases[] = {
        {0, 59, 29, 30, 1, 0, 0},      {0, 10, 5, 30, 0, 10, 6}, {0, 10, 28, 30, 0, 10, 29},
        {999, 59, 29, 30, 1000, 0, 0}, {3, 59, 0, 1, 4, 0, 0},
    };
    for (const Case& c : cases) {
        rig.h.write_u16(data::match_clock, uint16_t(c.m));
        rig.h.write_u16(data::match_clock + 2, uint16_t(c.s));
        rig.h.write_u16(data::match_clock + 4, uint16_t(c.f));
        rig.h.call(match_clock_tick, {data::match_clock.vram, c.rate});
        EXPECT_EQ(rig.h.read_s16(data::match_clock), c.em) << c.m << ":" << c.s << "+" << c.f;
        EXPECT_EQ(rig.h.read_s16(data::match_clock + 2), c.es) << c.m << ":" << c.s << "+" << c.f;
        EXPECT_EQ(rig.h.read_s16(data::match_clock + 4), c.ef) << c.m << ":" << c.s << "+" << c.f;
    }
    rig.h.write_u16(data::match_clock + 4, 17);
    rig.h.call(match_clock_set, {data::match_clock.vram, 1000, 0});
    EXPECT_EQ(rig.h.read_s16(data::match_clock), 1000);
    EXPECT_EQ(rig.h.read_s16(data::match_clock + 2), 0);
    EXPECT_EQ(rig.h.read_s16(data::match_clock + 4), 0);
}

} // namespace
