// The HUD's announcements and the match logic's requests: per-frame tables of the pin count, the
// callouts, the two-digit count and the start title driven frame by frame; the clock, the
// scheduled callouts, the count and result requests; the text-image drawer's list. The scaled-image
// drawer is replaced by a recorder, so each table reads what was asked to be drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../tests/core_fixture.hpp"
#include "../../tests/match_dl_decoder.hpp"
#include "../../tests/match_fixture.hpp"
#include "../hud_anim.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace sn = game::scene_node;
using Lines = std::vector<std::string>;

// One recorded request to the scaled-image drawer. The fields must stay in the drawer's argument
// order, because the recorder fills them by position.
struct Draw {
    uint32_t view, quad;
    int16_t x, y;
    float px, py, sx, sy;
    uint32_t r, g, b, a;
};

// Base of all the tests here. It plants the match data, records drawings in place of the real
// drawer, and leaves the displays idle and hidden, so that each test starts only what it wants to
// watch.
class HudShow : public ::testing::Test {
protected:
    HudShow() {
        match_test::plant_match_data(rig.h);
        // Coordinates are cut to 16 bits and colours to 8, as the real drawer does, so expected
        // values can be written the way the screen would get them. No vertices or view lists are
        // written.
        rig.fake(hud_draw_scaled_image, [this](uint8_t* rdram, RegisterContext* ctx) {
            const auto u = [&](unsigned i) { return arg_u32(rdram, ctx, i); };
            const auto f = [&](unsigned i) { return arg_f32(rdram, ctx, i); };
            draws.push_back({u(0), u(1), int16_t(u(2)), int16_t(u(3)), f(4), f(5), f(6), f(7), u(8) & 0xFFu,
                             u(9) & 0xFFu, u(10) & 0xFFu, u(11) & 0xFFu});
        });
        rig.quiet(hud_draw_scaled_image);
        // Spied functions still do their work, which the title, banner and caption tests rely on;
        // their calls can also be counted through calls_of.
        for (uint32_t a : {hud_banner_show, hud_banner_stop, hud_title_arm, hud_caption_show}) rig.spy(a);
        // Every view and node of these displays with its render item, hidden, as the set-up leaves them.
        std::vector<uint32_t> views = {
            data::hud_pin_view_front,      data::hud_pin_view_back,        data::hud_callout_a_view_front,
            data::hud_callout_a_view_back, data::hud_callout_b_view_front, data::hud_callout_b_view_back,
            data::hud_banner_node,         data::hud_caption_view_a,       data::hud_caption_view_b};
        for (uint32_t i = 0; i < 2; ++i)
            for (uint32_t base : {data::hud_count_views_front, data::hud_count_views_back, data::hud_title_views_front,
                                  data::hud_title_views_back})
                views.push_back(view_at(base, i));
        for (uint32_t i = 0; i < hud::kClockNodes; ++i) views.push_back(view_at(data::hud_clock_nodes, i));
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t base :
                 {data::hud_plate_views, data::hud_bar_views, data::hud_end_views, data::hud_panel_views})
                views.push_back(view_at(base, i));
        // The item has to be attached first, since the hidden bit is kept in the render record.
        for (uint32_t v : views) {
            rig.attach_item(v);
            set_hidden(v, true);
        }
        // 0xFFFF is -1, the idle value of these words. A 0 would stand for callout 0, or for a
        // title at its first frame.
        for (uint32_t a : {data::hud_callout_a_entry, data::hud_callout_b_entry, data::hud_title_frame})
            rig.h.write_u16(a, 0xFFFF);
        // The places expected by most tests hold with the switch on; the tests that need it off
        // clear it themselves.
        rig.h.write_u16(data::hud_display_switch, 1);
    }
    bool hidden(uint32_t view) { return view_hidden(rig.h.rdram(), view); }
    void set_hidden(uint32_t view, bool h) { view_set_hidden(rig.h.rdram(), view, h); }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    Lines sounds() { return rig.calls_of({"sfx_play"}); }
    // Empties both the recorded drawings and the call log, so that later checks see only what
    // follows.
    void clear() {
        draws.clear();
        rig.clear();
    }
    MatchRig rig;
    std::vector<Draw> draws;
};

// Builds the log line of one sound. The log writes arguments in hexadecimal, so sound 73 is looked
// for as 49.
std::string sound(int id) { return "sfx_play(" + match_test::hex(uint32_t(id)) + ")"; }

// Runs count 1 from request to end and records, for every frame, the camera cue and the number of
// drawings. The first loop outlasts the animation by two frames, to show that nothing goes on
// after it.
TEST_F(HudShow, PinCountWithTwoWrestlersCuesTheCameraWhileItRuns) {
    rig.h.write_u8(data::hud_participants, 2);
    rig.h.call(hud_pin_count_show, {1u});
    EXPECT_EQ(sounds(), Lines{sound(73)});
    // The request draws its own first picture; dropping it makes draws[0] belong to frame 0 of the
    // update.
    clear();
    std::vector<int16_t> cues;
    std::vector<size_t> per_frame;
    for (int i = 0; i < 30; ++i) {
        const size_t before = draws.size();
        rig.h.call(hud_callouts_update);
        cues.push_back(s16(data::cam_cue));
        per_frame.push_back(draws.size() - before);
    }
    // The first frame has a cue of its own, the next 26 share another, and the frame that ends the
    // count clears it.
    EXPECT_EQ(cues[0], 0x15A);
    for (int i = 1; i <= 26; ++i) EXPECT_EQ(cues[size_t(i)], 0x11A) << i;
    EXPECT_EQ(cues[27], 0);
    EXPECT_EQ(cues[29], 0);
    // Frames 0..5 draw the front only, then both layers; nothing once it has ended.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(per_frame[size_t(i)], i < 6 ? 1u : i <= 27 ? 2u : 0u) << i;
    // The frame word stays at 27 once the count is over instead of running on.
    EXPECT_EQ(s16(data::hud_pin_frame), 27);
    // The shown number also survives the end; it is the hidden view that lets hud_pin_count_show
    // accept the same number again.
    EXPECT_EQ(s16(data::hud_pin_shown), 1);
    EXPECT_TRUE(hidden(data::hud_pin_view_front));
    EXPECT_TRUE(hidden(data::hud_pin_view_back));
    const Draw& d0 = draws.front();
    EXPECT_EQ(d0.view, data::hud_pin_view_front);
    EXPECT_EQ(d0.quad, data::hud_pin_front);
    EXPECT_EQ(d0.x, 240);
    EXPECT_EQ(d0.y, 10);
    EXPECT_EQ(d0.py, md::hud_k(data::hud_pop_zoom_pivot));
    // The picture starts at three times its size and shrinks by a fixed step each frame, so frame
    // 5 below has lost five steps.
    EXPECT_EQ(d0.sx, float(3.0 - 0 * md::kZoomPop));
    EXPECT_EQ(d0.a, 95u);
    EXPECT_EQ(draws[5].sx, float(3.0 - 5 * md::kZoomPop));
    EXPECT_EQ(draws[5].a, 255u);
    // Frame 9 flashes the back: (255, k, k) with k the low byte of 525 - 270.
    const Draw& flash = draws[6 + 2 * 3 + 1];
    // Index 13 is the sum of six single drawings for frames 0 to 5, two each for frames 6 to 8,
    // and the front of frame 9, which comes before its back.
    EXPECT_EQ(flash.view, data::hud_pin_view_back);
    // 525 - 270 is 255, which just fits the byte, so the flash is full white at this frame.
    EXPECT_EQ(flash.g, uint32_t(525 - 270) & 0xFFu);
    // The ending frame still draws both layers, front then back, at alpha 0, before the views are
    // hidden.
    EXPECT_EQ(draws[draws.size() - 2].a, 0u);
    EXPECT_EQ(draws.back().a, 0u);
    EXPECT_EQ(draws.back().py, md::hud_k(data::hud_pop_pivots + 0x24));

    // With three wrestlers the camera is left alone.
    rig.h.write_u8(data::hud_participants, 3);
    // The 7 is a marker: any write to the cue during the next update would replace it.
    rig.h.write_u16(data::cam_cue, 7);
    rig.h.call(hud_pin_count_show, {2u});
    rig.h.call(hud_callouts_update);
    EXPECT_EQ(s16(data::cam_cue), 7);
}

// Follows one result through its wait, its single sound and its fade, and checks that a second
// result cannot break in.
TEST_F(HudShow, ResultCalloutWaitsItsDelayPlaysItsSoundOnceAndEnds) {
    // Bit 0x10000 selects the table row with callout 2 and banner 7.
    rig.h.call(hud_result_show, {0x10000u});
    EXPECT_EQ(s16(data::hud_callout_a_entry), 2);
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), Lines{"hud_banner_show(7)"});
    // A second result while it is set starts no callout and no banner.
    clear();
    // 0x2000 stands higher in the table than the running result, so this shows that a set callout
    // wins over priority.
    rig.h.call(hud_result_show, {0x2000u});
    EXPECT_EQ(s16(data::hud_callout_a_entry), 2);
    EXPECT_TRUE(rig.calls_of({"hud_banner_show"}).empty());
    // Exactly the 30 frames of delay: the wait is used up, while the callout's own frame is still
    // 0 and nothing has been drawn.
    for (int i = 0; i < 30; ++i) rig.h.call(hud_callouts_update);
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(s16(data::hud_callout_a_frame), 0);
    EXPECT_EQ(s16(data::hud_callout_a_delay), 0);
    // The frame is read before each update, so both numbers name the frame that the update played.
    // The limit of 70 ends the loop if the callout never does.
    int sound_frame = -1, last = -1;
    for (int i = 0; i < 70 && last < 0; ++i) {
        const int16_t f = s16(data::hud_callout_a_frame);
        const size_t heard = sounds().size();
        rig.h.call(hud_callouts_update);
        if (sounds().size() > heard) sound_frame = f;
        if (s16(data::hud_callout_a_entry) == -1) last = f;
    }
    // One line for the whole run shows that the sound is not repeated.
    EXPECT_EQ(sounds(), Lines{sound(md::kSoundsA[2])});
    EXPECT_EQ(sound_frame, 6);
    EXPECT_EQ(last, 57);
    EXPECT_EQ(draws.back().a, 0u);
    EXPECT_EQ(draws.back().y, 42);
    // With two drawings a frame, the third from the end is the back layer of frame 56: 5115 - 90 *
    // 56 = 75.
    EXPECT_EQ(draws[draws.size() - 3].a, uint32_t(5115 - 90 * 56));
    EXPECT_TRUE(hidden(data::hud_callout_a_view_front));
    // Idle: nothing drawn, only the frame moves.
    clear();
    rig.h.call(hud_callouts_update);
    EXPECT_TRUE(draws.empty());
    // The ending update and the idle one took the word from 57 to 59, so callout A's frame counts
    // on even with no callout set.
    EXPECT_EQ(s16(data::hud_callout_a_frame), 59);
}

// Calls the count drawer directly with chosen frames, so that colour, fade length and ending can
// be checked without playing every frame between.
TEST_F(HudShow, CountColoursAndFadesByValue) {
    struct Case {
        int16_t value;
        uint8_t long_count;
        uint32_t r, g, b;
        int d;
    };
    // The columns are count, long-count setting, colour and fade length in frames. The same
    // colours come at higher counts when the long count is on: 8 is yellow without it, 16 with it.
    const Case cases[] = {{10, 0, 255, 0, 0, 28},  {8, 0, 255, 255, 0, 88},  {3, 0, 0, 255, 175, 28},
                          {5, 0, 0, 255, 175, 58}, {16, 1, 255, 255, 0, 58}, {21, 1, 255, 0, 0, 88}};
    const uint32_t fv = data::hud_count_views_front, bv = data::hud_count_views_back, fq = data::hud_count_front,
                   bq = data::hud_count_back;
    for (const Case& c : cases) {
        rig.h.write_u8(game::data::match_settings + kSettingLongCount, c.long_count);
        // The case before ends with this view hidden, and a hidden view makes the drawer finish at
        // once, so it has to be shown again.
        set_hidden(fv, false);
        // Draws one frame from an empty record and returns the drawer's result: 0 while the count
        // goes on, 1 when it is over. draws[0] is then the front and draws[1] the back.
        const auto at = [&](int f) {
            draws.clear();
            rig.h.call(hud_count_draw, {fv, fq, bv, bq, 220.0f, uint32_t(f), uint32_t(c.value)});
            return rig.h.v0();
        };
        EXPECT_EQ(at(29), 0u);
        // Each channel falls from 255 toward its target in whole steps of a 24th, and 23 of them
        // are done at frame 29. For a target of 0 the step is 10, giving 25; for 175 it is 3,
        // giving 186.
        const auto fade = [](uint32_t t) { return 255 - ((255 - int(t)) / 24) * 23; };
        EXPECT_EQ(draws[1].r, uint32_t(fade(c.r))) << c.value;
        EXPECT_EQ(draws[1].g, uint32_t(fade(c.g))) << c.value;
        EXPECT_EQ(draws[1].b, uint32_t(fade(c.b))) << c.value;
        EXPECT_EQ(at(31), 0u);
        // The integer division comes first: a length of 28 takes off 9 and leaves 246, a length of
        // 88 takes off 2 and leaves 253.
        EXPECT_EQ(draws[1].a, uint32_t(255.0f - float(255 / c.d)));
        EXPECT_EQ(draws[1].r, c.r);
        // The fade runs from frame 30 for d frames, so with d = 28 frame 57 still goes on and
        // frame 58 is the end.
        EXPECT_EQ(at(30 + c.d - 1), 0u) << c.value;
        EXPECT_EQ(at(30 + c.d), 1u) << c.value;
        EXPECT_EQ(draws[0].a, 0u);
        EXPECT_EQ(draws[1].b, c.b);
        // Finishing also hides the view, which is what the next call meets on entry.
        EXPECT_TRUE(hidden(fv));
        // Hidden on entry: nothing drawn, over.
        EXPECT_EQ(at(0), 1u);
        EXPECT_TRUE(draws.empty());
    }
    // The display switch off: 160 further left, at y 16.
    set_hidden(fv, false);
    rig.h.call(hud_count_draw, {fv, fq, bv, bq, 220.0f, 0u, 3u});
    EXPECT_EQ(draws[0].x, 220);
    EXPECT_EQ(draws[0].y, 52);
    rig.h.write_u16(data::hud_display_switch, 0);
    draws.clear();
    rig.h.call(hud_count_draw, {fv, fq, bv, bq, 220.0f, 0u, 3u});
    EXPECT_EQ(draws[0].x, 60);
    EXPECT_EQ(draws[0].y, 16);
}

// Plays the title from arming to its end and looks at chosen frames: the sounds and zoom at the
// start, the two halves far apart at frame 44, and the words left behind.
TEST_F(HudShow, TitleZoomsSplitsAndReleasesThePause) {
    // Set beforehand so that the title's last frame can be seen to clear it.
    rig.h.write_u16(data::hud_pause_blocked, 1);
    rig.h.call(hud_title_arm);
    EXPECT_EQ(s16(data::hud_title_frame), 0);
    EXPECT_FALSE(hidden(view_at(data::hud_title_views_front, 1)));
    // Two view pairs with a front and a back each. Index 2 is therefore the front of the second
    // pair.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[2].quad, quad_at(data::hud_title_front, 1));
    EXPECT_EQ(draws[2].a, 0u);
    std::vector<Draw> at44;
    // Arming leaves the word at frame 0, so these 46 updates play frames 0 to 45, and the last one
    // ends the title.
    for (int f = 0; f <= 45; ++f) {
        draws.clear();
        rig.h.call(hud_title_update);
        if (f == 0) {
            EXPECT_EQ(sounds(), (Lines{sound(0), sound(69)}));
            EXPECT_EQ(draws[1].sx, float(3.0 - 0 * md::kZoomTitleBack));
        }
        if (f == 3) {
            EXPECT_EQ(draws[1].sx, float(3.0 - 3 * md::kZoomTitleBack));
        }
        // Copied because the next pass empties the record.
        if (f == 44) at44 = draws;
    }
    ASSERT_EQ(at44.size(), 4u);
    EXPECT_EQ(at44[0].x, -486); // speed 66 after frames 33..44, times 11
    // Both halves move by 66 * 11 = 726 from 240, one to -486 and the other to 966.
    EXPECT_EQ(at44[2].x, 240 + 66 * 11);
    // The second view was armed with quad 1; after the split it carries quad 2.
    EXPECT_EQ(at44[2].quad, quad_at(data::hud_title_front, 2));
    EXPECT_EQ(at44[3].a, 127u);
    // -1 is the idle value again, so the extra update further down draws nothing.
    EXPECT_EQ(s16(data::hud_title_frame), -1);
    EXPECT_EQ(s16(data::hud_pause_blocked), 0);
    EXPECT_EQ(s16(data::hud_title_done), 1);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_TRUE(hidden(view_at(data::hud_title_views_back, i)));
    draws.clear();
    rig.h.call(hud_title_update);
    EXPECT_TRUE(draws.empty());
}

TEST_F(HudShow, CalloutBPlaysItsTwoSoundsAndASlideMovesIn) {
    // Callout B entry 1: sound B[1] at frame 6, B[1] + 1 at 78, over at 123.
    rig.h.write_u16(data::hud_callout_b_entry, 1);
    rig.h.write_u16(data::hud_callout_b_frame, 0);
    int calls = 0;
    // The limit only stops the test from hanging should the callout not end.
    while (s16(data::hud_callout_b_entry) == 1 && calls < 200) {
        rig.h.call(hud_callouts_update);
        ++calls;
    }
    // Frames 0 to 123 make 124 updates; the frame word is left at the last frame played.
    EXPECT_EQ(calls, 124);
    EXPECT_EQ(s16(data::hud_callout_b_frame), 123);
    EXPECT_EQ(sounds(), (Lines{sound(md::kSoundsB[1]), sound(md::kSoundsB[1] + 1)}));
    EXPECT_EQ(draws.front().y, 194);
    EXPECT_EQ(draws.back().sx, md::hud_k(data::hud_long_scales + 0x20));
    // The slide: from off the left and right edges, then the offsets of the data.
    set_hidden(data::hud_callout_a_view_front, false);
    // Draws a single frame of the slide and returns the places of the front and back layers as x,
    // y, x, y.
    const auto slide = [&](int f) {
        draws.clear();
        rig.h.call(hud_callout_slide, {data::hud_callout_a_view_front.vram, data::hud_callout_a_front.vram,
                                       data::hud_callout_a_view_back.vram, data::hud_callout_a_back.vram, uint32_t(f)});
        return std::vector<int>{draws[0].x, draws[0].y, draws[1].x, draws[1].y};
    };
    // Both layers start 276 from the middle: 240 - 276 = -36 and 240 + 276 = 516.
    EXPECT_EQ(slide(0), (std::vector<int>{-36, 90, 516, 90}));
    // The layers stay mirror images about 240 while they close in; the distance now comes from the
    // offset table.
    EXPECT_EQ(slide(9), (std::vector<int>{240 - md::kSlideOffsets[1], 90, 240 + md::kSlideOffsets[1], 90}));
    EXPECT_EQ(slide(16), (std::vector<int>{234, 84, 244, 96}));
    slide(25);
    // At frame 25 the formulas give 191 and 135, both within a byte, so the masks change nothing
    // here.
    EXPECT_EQ(draws[1].r, uint32_t(591 - 16 * 25) & 0xFFu);
    EXPECT_EQ(draws[1].g, uint32_t(885 - 30 * 25) & 0xFFu);
    slide(57);
    // A result of 1 tells the caller that the slide is over, at the same frame 57 on which callout
    // A ended in the test above.
    EXPECT_EQ(rig.h.v0(), 1u);
    EXPECT_EQ(draws[1].r, 111u);
    EXPECT_EQ(draws[1].a, 0u);
}

TEST_F(HudShow, ClockImagesRedrawOnlyWhatChanged) {
    // Shows one time and returns the image index of every node updated, in order. The image
    // address is the second argument in the log line, eight hexadecimal digits after the first
    // comma; records are 8 bytes apart, which gives the index.
    const auto images = [&](int16_t seconds, int16_t minutes) {
        rig.clear();
        rig.h.call(hud_clock_show, {uint32_t(seconds), uint32_t(minutes)});
        std::vector<int> out;
        for (const std::string& c : rig.calls_of({"image_node_update"})) {
            const size_t comma = c.find(',');
            const uint32_t image = uint32_t(std::stoul(c.substr(comma + 1, 8), nullptr, 16));
            out.push_back(int((image - data::hud_clock_images) / 8));
        }
        return out;
    };
    // 61:05 is clamped to 60:00. All five positions appear because the first show empties the
    // cache.
    EXPECT_EQ(images(5, 61), (std::vector<int>{6, 0, 10, 0, 0}));
    EXPECT_EQ(rig.calls_of({"hud_title_arm"}).size(), 1u); // the first show starts the title
    EXPECT_FALSE(hidden(view_at(data::hud_clock_nodes, 4)));
    EXPECT_EQ(images(9, 3), (std::vector<int>{0, 3, 9})); // the seconds' tens was 0 already
    // The separator's byte stays 10 without a further update, since that image never changes.
    EXPECT_EQ(rig.h.read_block(data::hud_clock_cache, 5), (std::vector<uint8_t>{0, 3, 10, 0, 9}));
    // The same time again matches the cache in every position, so no node is touched.
    EXPECT_EQ(images(9, 3), std::vector<int>{});
    EXPECT_EQ(images(10, 3), (std::vector<int>{1, 0}));
    // The helper clears the log at each call, so this looks only at the latest show: a clock
    // already visible does not arm the title.
    EXPECT_EQ(rig.calls_of({"hud_title_arm"}).size(), 0u);
    // The positions' places: entry i of the x table, y 208.
    images(11, 3);
    // From 3:10 to 3:11 only the last position changes, so a single line with node 4 and image 1
    // is expected.
    EXPECT_EQ(rig.calls_of({"image_node_update"}),
              Lines{"image_node_update(" + match_test::hex(view_at(data::hud_clock_nodes, 4)) + "," +
                    match_test::hex(image_at(data::hud_clock_images, 1)) + "," +
                    match_test::hex(f32_bits(float(md::kClockX[4]))) + "," + match_test::hex(f32_bits(208.0f)) + ")"});
    // A negative time has no pictures: -5 seconds draws the tens (0) and leaves the ones as they were.
    const std::string log = core_test::game_lines_of([&] { EXPECT_EQ(images(-5, 3), std::vector<int>{0}); });
    // The refusal is reported by name and value; the tens went from 1 to 0 in the same call, so
    // one bad image does not stop the others.
    EXPECT_NE(log.find("clock image -5 refused"), std::string::npos) << log;
}

TEST_F(HudShow, ScheduledCalloutsFireOnceInOrder) {
    // Shows a time and returns the callout it set, then puts the entry back to -1 so that the next
    // call reports only its own. The helper takes minutes first, the request takes seconds first.
    const auto at = [&](int16_t minutes, int16_t seconds) {
        rig.h.call(hud_clock_show, {uint32_t(seconds), uint32_t(minutes)});
        const int16_t e = s16(data::hud_callout_b_entry);
        rig.h.write_u16(data::hud_callout_b_entry, 0xFFFF);
        return e;
    };
    // Nothing is due yet: the first entry of this schedule is at 2:00.
    EXPECT_EQ(at(1, 59), -1);
    EXPECT_EQ(at(2, 30), -1); // not yet: the entries fire in list order
    EXPECT_EQ(at(2, 0), md::kScheduleCallouts[0]);
    EXPECT_EQ(s16(data::hud_callout_b_frame), 0);
    // The clock is shown many times within a second; the cursor has moved on, so the entry does
    // not fire again.
    EXPECT_EQ(at(2, 0), -1);
    // Callout 3 has no sound: cancelled, but the schedule moves on.
    EXPECT_EQ(at(2, 30), -1);
    // The cursor counts the cancelled entry too, which is what lets the one at 3:00 fire next.
    EXPECT_EQ(s16(data::hud_schedule_cursor), 2);
    EXPECT_EQ(at(3, 0), md::kScheduleCallouts[2]);
    EXPECT_EQ(at(3, 0), -1);
    EXPECT_EQ(s16(data::hud_schedule_cursor), 3);
    // An option byte past the five schedules: none, with one line.
    rig.h.write_u8(game::data::match_settings + kSettingSchedule, 9);
    // With the cursor back at the first entry and its time shown, only the refused option byte can
    // keep the callout from firing.
    rig.h.write_u16(data::hud_schedule_cursor, 0);
    const std::string log = core_test::game_lines_of([&] { EXPECT_EQ(at(2, 0), -1); });
    EXPECT_NE(log.find("callout schedule 9 refused"), std::string::npos) << log;
}

// Checks both counts through their requests: what a repeat does, what lies outside the range,
// which numbers survive a hide or clear, and how one digit gives way to two.
TEST_F(HudShow, PinAndDigitCountRequests) {
    // Pin count 2 twice: one sound 74, one drawing, the banner started on both.
    rig.h.call(hud_pin_count_show, {2u});
    // The repeat finds the same number on visible views, so only the banner is asked for again.
    rig.h.call(hud_pin_count_show, {2u});
    EXPECT_EQ(sounds(), Lines{sound(74)});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].quad, quad_at(data::hud_pin_front, 1));
    EXPECT_EQ(draws[0].a, 15u);
    EXPECT_EQ(draws[1].quad, quad_at(data::hud_pin_back, 1));
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), (Lines{"hud_banner_show(1)", "hud_banner_show(1)"}));
    rig.h.call(hud_count_hide);
    EXPECT_TRUE(hidden(data::hud_pin_view_front));
    // The stop is asked for because banner 1, the pin count's own, is the one running.
    EXPECT_EQ(rig.calls_of({"hud_banner_stop"}).size(), 1u);
    rig.h.call(hud_pin_count_show, {3u});
    rig.h.call(hud_count_hide);
    EXPECT_FALSE(hidden(data::hud_pin_view_front)); // a count of 3 stays
    // The values just outside the accepted range of 1 to 3. Each still starts the banner, but
    // neither sounds nor draws.
    for (uint32_t n : {0u, 4u}) {
        clear();
        rig.h.call(hud_pin_count_show, {n});
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(rig.calls_of({"sfx_play", "hud_banner_show"}), Lines{"hud_banner_show(1)"});
    }

    // Digit count 9 then 10: sounds 57 and 58; the single digit at x-table index 2 gives way to
    // the 1 at index 0 and the 0 at index 1.
    clear();
    rig.h.call(hud_digit_count_show, {9u});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].view, view_at(data::hud_count_views_front, 1));
    // Position 1 starts 400 bytes in and a quad takes 40, so digit 9 is at offset 760.
    EXPECT_EQ(draws[0].quad, data::hud_count_front + 400 + 40 * 9);
    EXPECT_EQ(draws[0].x, int16_t(md::kCountX[2]));
    EXPECT_EQ(draws[0].y, 12);
    EXPECT_EQ(s16(data::hud_count_pos + 2), 2);
    rig.h.call(hud_digit_count_show, {10u});
    EXPECT_EQ(sounds(), (Lines{sound(57), sound(58)}));
    // The record was not cleared, so the two drawings of 9 come first, then the front and back of
    // position 0 and those of position 1.
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[2].quad, data::hud_count_front + 40 * 1);
    EXPECT_EQ(draws[2].x, int16_t(md::kCountX[0]));
    // Digit 0 of position 1 is the first quad of the second block, hence 400 with nothing added.
    EXPECT_EQ(draws[4].quad, data::hud_count_front + 400);
    EXPECT_EQ(draws[4].x, int16_t(md::kCountX[1]));
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), (Lines{"hud_banner_show(6)", "hud_banner_show(6)"}));
    // At the limit of 10 the count stays; 7 is cleared.
    rig.h.call(hud_digit_count_clear);
    EXPECT_FALSE(hidden(view_at(data::hud_count_views_front, 1)));
    // The value is reset even though the digits stay visible.
    EXPECT_EQ(s16(data::hud_count_value), 0);
    // 7 differs from the ones digit 0 left by the 10, so position 1 is drawn again before it is
    // cleared.
    rig.h.call(hud_digit_count_show, {7u});
    rig.h.call(hud_digit_count_clear);
    EXPECT_TRUE(hidden(view_at(data::hud_count_views_front, 1)));
    // The digit word goes back to -1, so that a later count with the same digit is drawn anew.
    EXPECT_EQ(s16(data::hud_count_digit + 2), -1);
    // With the long count the limit is 20.
    rig.h.write_u8(game::data::match_settings + kSettingLongCount, 1);
    // The same 10 that stayed up before is now below the limit and is taken away.
    rig.h.call(hud_digit_count_show, {10u});
    rig.h.call(hud_digit_count_clear);
    EXPECT_TRUE(hidden(view_at(data::hud_count_views_front, 0)));
}

TEST_F(HudShow, TheEndOfTheMatchBlocksTheClockAndCountRequests) {
    // The clock has to be visible first, or hiding it at the end would prove nothing.
    rig.h.call(hud_clock_show, {0u, 1u});
    // The end bit is read from this word and the callout from the argument, so the test supplies
    // both. 0x102000 holds the end bit and the bit of callout 0.
    rig.h.write_u32(game::data::result_word, 0x102000);
    rig.h.call(hud_result_show, {0x102000u});
    EXPECT_EQ(s16(data::hud_callout_a_entry), 0);
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), Lines{"hud_banner_show(3)"});
    EXPECT_EQ(s16(data::hud_requests_blocked), 1);
    EXPECT_EQ(s16(data::hud_pause_blocked), 1);
    for (uint32_t i = 0; i < hud::kClockNodes; ++i) EXPECT_TRUE(hidden(view_at(data::hud_clock_nodes, i)));
    clear();
    rig.h.call(hud_clock_show, {1u, 1u});
    rig.h.call(hud_pin_count_show, {1u});
    rig.h.call(hud_digit_count_show, {1u});
    // An empty log means that the blocked requests did not even reach a sound, a banner or a node
    // update.
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_TRUE(draws.empty());
    // The 0x800 result takes no delay.
    rig.h.write_u16(data::hud_callout_a_entry, 0xFFFF);
    // The block is still in force here, and the result is accepted all the same; only the callout
    // entry had to be freed first.
    rig.h.call(hud_result_show, {0x800u});
    EXPECT_EQ(s16(data::hud_callout_a_entry), 6);
    EXPECT_EQ(s16(data::hud_callout_a_delay), 0);
}

// Puts one out-of-range number at a time into a state word and expects the update to log a refusal
// and draw nothing.
TEST_F(HudShow, BadStateWordsAreRefusedNotReadPastTheirTables) {
    struct Case {
        uint32_t word;
        int16_t value;
        const char* line;
    };
    // The log names the index that was checked: a pin count of 5 is looked up as 5 - 1 = 4, past
    // its three pictures.
    const Case cases[] = {{data::hud_pin_shown, 5, "pin count - 1 4 refused"},
                          {data::hud_count_digit + 2, 12, "count digit 12 refused"},
                          {data::hud_callout_b_entry, 9, "callout B entry 9 refused"}};
    // -1 marks the position as empty, so the other cases do not bring in a count digit of their
    // own.
    rig.h.write_u16(data::hud_count_digit + 2, 0xFFFF);
    for (const Case& c : cases) {
        rig.h.write_u16(c.word, uint16_t(c.value));
        // Both displays are made visible so that the update gets as far as checking their numbers.
        set_hidden(data::hud_pin_view_front, false);
        set_hidden(view_at(data::hud_count_views_front, 1), false);
        clear();
        const std::string log = core_test::game_lines_of([&] { rig.h.call(hud_callouts_update); });
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_TRUE(draws.empty()) << c.line;
        // Each word returns to its idle value, 0 for the pin count and -1 for the other two, so
        // the next case logs only its own refusal.
        rig.h.write_u16(c.word, c.word == data::hud_pin_shown ? 0 : 0xFFFF);
    }
    // Callout A past its seven entries is idle (compared unsigned); a bad callout B entry is ended.
    rig.h.write_u16(data::hud_callout_b_entry, 9);
    rig.h.call(hud_callouts_update);
    // The bad entry is replaced by -1, so it is refused once and not on every later frame.
    EXPECT_EQ(s16(data::hud_callout_b_entry), -1);
    rig.h.write_u16(data::hud_callout_a_entry, 7);
    clear();
    rig.h.call(hud_callouts_update);
    EXPECT_TRUE(draws.empty());
}

TEST_F(HudShow, TextImageCommandsAndPlace) {
    namespace ti = game::text_image;
    // Separate places in game memory for the list, the word that points at its end, the request
    // and the image record.
    constexpr uint32_t kList = 0x80310000, kWord = 0x80311000, kReq = 0x80311010, kImage = 0x80311100;
    rig.h.write_u32(kWord, kList);
    // The request reads: palette 2, centred, at x 240 and y 30.
    rig.h.write_u16(kReq, 2);
    rig.h.write_u16(kReq + 2, 1);
    rig.h.write_u16(kReq + 4, 240);
    rig.h.write_u16(kReq + 6, 30);
    rig.h.write_u32(kReq + 8, kImage);
    rig.h.write_u32(kImage + ti::buffer, 0x00320000);
    // The padded width differs from the visible one so that a mix-up would show: the log has 68
    // for the 104 and 64 for the 100, both in hexadecimal.
    rig.h.write_u16(kImage + ti::padded_width, 104);
    rig.h.write_u16(kImage + ti::height, 16);
    rig.h.write_u16(kImage + ti::width, 100);
    // Appends one marker command the way the real function would, through the pointer word. It
    // lands between the opening and closing commands only if the drawer stores the pointer before
    // the call and reads it again after.
    rig.fake(game::gfx_draw_image, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t word = gpr_u32(ctx, reg::a0);
        uint32_t at = rdram_read_u32(rdram, word);
        game::emit(rdram, at, 0xE4000000, 0x11111111); // stands for the image's own commands
        rdram_write_u32(rdram, word, at);
    });
    rig.h.call(hud_draw_text_image, {kWord, kReq});
    // Palette addresses are four bytes each, so entry 2 is at offset 8; the list carries it in
    // physical form.
    const uint32_t palette = rig.h.read_u32(data::text_palettes + 8) ^ 0x80000000u;
    // Twelve commands before the image, the marker, and three after it: 16 commands of two words,
    // 32 words in all.
    const std::vector<uint32_t> golden = {
        0xFC5196A3, 0x112CFE7F, 0xB900031D, 0x0F0A7008, 0xFD100000, palette,    0xE8000000, 0,
        0xF5000100, 0x07000000, 0xE6000000, 0,          0xF0000000, 0x0703C000, 0xE7000000, 0,
        0xFA000000, 0x000000FF, 0xFB000000, 0xFFFFFFFF, 0xBA000C02, 0,          0xBA001301, 0,
        0xE4000000, 0x11111111, 0xE7000000, 0,          0xBA001301, 0x00080000, 0xBA000C02, 0x00002000};
    EXPECT_EQ(rig.h.read_words(kList, golden.size()), golden);
    // The pointer ends just past the list, 32 * 4 = 128 bytes on, ready for the next drawer.
    EXPECT_EQ(rig.h.read_u32(kWord), kList + 4 * uint32_t(golden.size()));
    // Centred on 240, 100 wide: from 190.
    EXPECT_EQ(rig.calls_of({"gfx_draw_image"}),
              Lines{"gfx_draw_image(" + match_test::hex(kWord) + ",80320000,2,0,68,10,40,20,0,0,64,10," +
                    match_test::hex(f32_bits(190.0f)) + "," + match_test::hex(f32_bits(30.0f)) + ")"});
    // Colour -1 appends nothing; a colour past the six palettes is refused with a line.
    rig.h.write_u16(kReq, 0xFFFF);
    rig.h.call(hud_draw_text_image, {kWord, kReq});
    rig.h.write_u16(kReq, 6);
    const std::string log = core_test::game_lines_of([&] { rig.h.call(hud_draw_text_image, {kWord, kReq}); });
    EXPECT_NE(log.find("colour 6 refused"), std::string::npos) << log;
    // Neither the skipped request nor the refused one moved the pointer, so no half-written
    // commands remain.
    EXPECT_EQ(rig.h.read_u32(kWord), kList + 4 * uint32_t(golden.size()));
}

// Drives the banner from show to stop, then a restart in mid-slide, a step that holds, and a show
// with the display switch off.
TEST_F(HudShow, BannerStepsThroughItsSequenceSlidesAndHolds) {
    // Three made-up list addresses, spaced so that each row can tell which one the banner node was
    // given. The update goes round them, one a frame.
    for (uint32_t k = 0; k < 3; ++k) rig.h.write_u32(data::hud_banner_lists + 4 * k, 0x80500000 + 0x1000 * k);
    rig.h.call(hud_banner_show, {1u});
    EXPECT_FALSE(hidden(data::hud_banner_node));
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_image), 0);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_timer), md::kBannerDurations[0]);
    EXPECT_EQ(s16(data::hud_banner_top), 80);
    struct Row {
        int16_t offset;
        uint8_t image, step;
        int16_t top;
        uint32_t list;
    };
    // The distance left to 128 halves each frame: 64, 96, 112 and so on to 127, then 128.
    // Meanwhile the two steps alternate between image 0 at height 80 and image 7 at height 111.
    const Row rows[] = {{64, 0, 0, 80, 0x80500000},   {96, 7, 1, 111, 0x80501000},  {112, 7, 1, 111, 0x80502000},
                        {120, 7, 1, 111, 0x80500000}, {124, 0, 0, 80, 0x80501000},  {126, 0, 0, 80, 0x80502000},
                        {127, 7, 1, 111, 0x80500000}, {128, 7, 1, 111, 0x80501000}, {128, 7, 1, 111, 0x80502000}};
    for (const Row& r : rows) {
        rig.clear();
        rig.h.call(hud_banner_update);
        const int n = int(&r - rows);
        EXPECT_EQ(s16(data::hud_banner_offset), r.offset) << n;
        EXPECT_EQ(rig.h.read_u8(data::hud_banner_image), r.image) << n;
        EXPECT_EQ(rig.h.read_u8(data::hud_banner_step), r.step) << n;
        EXPECT_EQ(s16(data::hud_banner_top), r.top) << n;
        EXPECT_EQ(rig.h.read_u32(data::hud_banner_node + sn::display_list), r.list) << n;
        // The slide comes in from the right edge: x is 480 less the offset, so 416 on the first
        // frame and 352 at rest.
        EXPECT_EQ(rig.calls_of({"image_node_update"}),
                  Lines{"image_node_update(" + match_test::hex(data::hud_banner_node) + "," +
                        match_test::hex(image_at(data::hud_banner_images, r.image)) + "," +
                        match_test::hex(f32_bits(float(480 - r.offset))) + "," +
                        match_test::hex(f32_bits(float(r.top))) + ")"})
            << n;
    }
    // Stopped: out by 20 a frame, hidden on the seventh.
    rig.h.call(hud_banner_stop);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_timer), 120);
    for (int k = 1; k <= 7; ++k) {
        rig.h.call(hud_banner_update);
        // Six frames bring the offset from 128 down to 8; the seventh would pass zero, so it is
        // set to 0 and the node is hidden.
        EXPECT_EQ(s16(data::hud_banner_offset), k < 7 ? 128 - 20 * k : 0) << k;
        EXPECT_EQ(hidden(data::hud_banner_node), k == 7) << k;
    }
    // A duration byte of 0 holds its step until the banner is stopped; a second show restarts
    // at step 0 of its own sequence while the slide goes on from where it is.
    rig.h.call(hud_banner_show, {1u});
    for (int k = 0; k < 3; ++k) rig.h.call(hud_banner_update);
    // A fresh slide again takes 64, 96, 112, so the next show arrives while the banner is still
    // moving.
    EXPECT_EQ(s16(data::hud_banner_offset), 112);
    rig.h.call(hud_banner_show, {6u});
    // The table holds picture numbers, and the stored image is counted from 583, the first banner
    // picture.
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_image), md::kBannerHold[0] - 583);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_step), 0);
    // Fifty frames are far more than the slide needs, so an unchanged step shows that the picture
    // is held and not just slow to change.
    for (int k = 0; k < 50; ++k) rig.h.call(hud_banner_update);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_step), 0);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_image), md::kBannerHold[0] - 583);
    EXPECT_EQ(s16(data::hud_banner_offset), 128);
    // With the display switch off a show only stops the banner.
    rig.h.write_u16(data::hud_display_switch, 0);
    rig.h.call(hud_banner_show, {1u});
    // Sequence 0 means stopped. The image is left as it was, so the banner can slide out with its
    // last picture.
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_sequence), 0);
    EXPECT_EQ(rig.h.read_u8(data::hud_banner_image), md::kBannerHold[0] - 583);
}

TEST_F(HudShow, BannerSequencesThatNameNoPictureAreStopped) {
    struct Case {
        uint32_t sequence;
        const char* line;
    };
    // Two sequences whose first step names a picture outside 583 to 605, one below and one above,
    // and a sequence number just past the last.
    const Case cases[] = {{2, "sequence 2 step 0 names picture 0 (583..605); stopped"},
                          {4, "sequence 4 step 0 names picture 700 (583..605); stopped"},
                          {12, "sequence 12 refused (0..11)"}};
    for (const Case& c : cases) {
        const std::string log = core_test::game_lines_of([&] { rig.h.call(hud_banner_show, {c.sequence}); });
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(rig.h.read_u8(data::hud_banner_sequence), 0) << c.sequence;
        // 583 to 605 are 23 pictures, so any stored index has to stay below 23.
        EXPECT_LT(rig.h.read_u8(data::hud_banner_image), 23) << c.sequence;
    }
    // A stopped banner slides out and hides.
    rig.h.call(hud_banner_update);
    EXPECT_TRUE(hidden(data::hud_banner_node));
}

// Collects the drawings of every frame first and then checks them, so that frames can be compared
// with each other. A second caption is asked for halfway through.
TEST_F(HudShow, CaptionStripFadesInChangesColourAndFadesOut) {
    rig.h.call(hud_caption_show, {0u});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].y, 10);
    // The request itself draws the first picture: the strip at alpha 15 and the overlay fully
    // transparent.
    EXPECT_EQ(draws[0].a, 15u);
    EXPECT_EQ(draws[1].b, 255u);
    EXPECT_EQ(draws[1].a, 0u);
    EXPECT_FALSE(hidden(data::hud_caption_view_b));
    std::vector<std::vector<Draw>> frames;
    // Frames 0 to 62 draw, 63 hides both views, and 64 shows that nothing starts again.
    for (int f = 0; f <= 64; ++f) {
        draws.clear();
        if (f == 30) rig.h.call(hud_caption_show, {1u}); // joins without restarting the 63 frames
        rig.h.call(hud_banner_update);
        frames.push_back(draws);
    }
    // Looks the overlay up by its view, because its place in the frame changes. A frame without
    // one gives an all-zero record.
    const auto overlay = [&](int f) {
        for (const Draw& d : frames[size_t(f)])
            if (d.view == data::hud_caption_view_b) return d;
        return Draw{};
    };
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].x, 540);
    // The strip moves left by 25 a frame: 540 - 275 = 265 at frame 11.
    EXPECT_EQ(frames[11][0].x, 540 - 25 * 11);
    EXPECT_EQ(frames[11][0].py, md::caption_pivot(data::hud_caption_pivots));
    // The overlay's alpha rises by 60 a frame here: 95, 155, 215.
    EXPECT_EQ(overlay(12).a, 95u);
    EXPECT_EQ(overlay(13).a, 155u);
    EXPECT_EQ(overlay(14).a, 215u);
    EXPECT_EQ(overlay(23).r, 15u);
    EXPECT_EQ(overlay(23).g, 95u);
    EXPECT_EQ(overlay(23).b, 255u);
    EXPECT_EQ(overlay(29).quad, quad_at(data::hud_caption_back, 0));
    // The new strip is taken up in the very frame it is asked for, by overlay and strip alike,
    // while the frame count runs on.
    EXPECT_EQ(overlay(30).quad, quad_at(data::hud_caption_back, 1));
    EXPECT_EQ(frames[30][0].quad, quad_at(data::hud_caption_front, 1));
    // From 42 the overlay is drawn first.
    ASSERT_EQ(frames[42].size(), 2u);
    EXPECT_EQ(frames[42][0].view, data::hud_caption_view_b);
    EXPECT_EQ(frames[42][0].a, 255u);
    EXPECT_EQ(frames[42][1].a, 255u);
    EXPECT_EQ(frames[42][1].py, md::caption_pivot(data::hud_caption_pivots + 0x24));
    EXPECT_EQ(overlay(50).a, 15u);
    // Index 1 is the strip itself, since the overlay is still drawn before it.
    EXPECT_EQ(frames[62][1].a, 15u);
    EXPECT_TRUE(frames[63].empty());
    EXPECT_TRUE(hidden(data::hud_caption_view_a));
    EXPECT_TRUE(hidden(data::hud_caption_view_b));
    EXPECT_TRUE(frames[64].empty());
    // Strips past the two are ignored.
    rig.h.call(hud_caption_show, {2u});
    rig.h.call(hud_caption_show, {0xFFFFu});
    // 2 is past the last strip and 0xFFFF reads as -1; neither replaces the stored index nor shows
    // the view.
    EXPECT_EQ(s16(data::hud_caption_index), 1);
    EXPECT_TRUE(hidden(data::hud_caption_view_a));
}

// The panels with the gauge, hit flag, special time, counter value and active bits the test sets.
class HudPanels : public HudShow {
protected:
    HudPanels() {
        // The gauge and special time go back through the addresses in the second and third
        // arguments, and the hit flag is the result.
        rig.fake(wrestler_gauge_for_hud, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t slot = gpr_u32(ctx, reg::a0);
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a1), uint16_t(gauge[slot]));
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a2), uint16_t(special[slot]));
            set_result_u32(ctx, hit[slot] ? 1 : 0);
        });
        rig.fake(wrestler_action70_hud_value, [this](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, uint32_t(counter[gpr_u32(ctx, reg::a0)]));
        });
        rig.fake(match_wrestler_state_bits, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, bits); });
        // Faked without a body, so a picture swap is only logged and no texture is loaded.
        rig.fake(hud_quad_use_image);
        rig.h.write_u8(data::hud_participants, 2);
        // Panel records are 12 bytes a slot and begin with a flag byte. The values 1 and 3 given
        // here place slot 0 at entry 1 of the position tables.
        rig.h.write_u8(data::hud_panel_recs, 1);
        rig.h.write_u8(data::hud_panel_recs + 12, 3);
        for (uint32_t i = 0; i < 4; ++i) rig.h.write_u8(data::hud_panel_marks + i, 0xFF);
    }
    // The bar's drawing of slot i in the last frame.
    Draw bar(uint32_t i) {
        // Searched by view because the end picture, when shown, is drawn ahead of the bar. A
        // missing bar fails the test but still returns a record, so the other checks run.
        for (const Draw& d : draws)
            if (d.view == view_at(data::hud_bar_views, i)) return d;
        ADD_FAILURE() << "no bar drawn for slot " << i;
        return {};
    }
    void frame() {
        draws.clear();
        rig.h.call(hud_panels_update);
    }
    // The fakes read these arrays when they are called, so a test can change a value between two
    // frames. A counter of -1 means none.
    int gauge[4] = {0, 0, 0, 0}, special[4] = {0, 0, 0, 0}, counter[4] = {-1, -1, -1, -1};
    bool hit[4] = {false, false, false, false};
    uint32_t bits = 0;
};

// The bar's colour from the gauge, worked out channel by channel.
std::array<uint32_t, 3> ramp(int u) {
    // The square root lifts the middle of the ramp: half way gives 180, not 127. The result is
    // truncated.
    const auto root = [](double f) { return uint32_t(std::sqrt(float(f)) * 255.0f); };
    // Below 40 the bar goes from blue to green, from 40 on from green to red. Both formulas meet
    // at 40 in pure green, and 70 gives 180 for red and green.
    if (u < 40) return {0, root(u / 40.0), root((40 - u) / 40.0)};
    return {root((u - 40) / 60.0), root((100 - u) / 60.0), 0};
}

TEST_F(HudPanels, AHitThatMovesTheGaugeFlashesTheBarForSixFrames) {
    gauge[0] = 37;
    frame();
    EXPECT_EQ(bar(0).r, 0u); // no hit: no flash
    EXPECT_EQ(bar(0).g, ramp(37)[1]);
    EXPECT_EQ(bar(0).x, md::kGaugeX[1]);
    EXPECT_EQ(bar(0).y, md::kGaugeY[1]);
    // The bar is half the gauge long, here 18.5, plus a pulse that is 0 in this state.
    EXPECT_EQ(bar(0).sx, float(37 * 0.5 + 0));
    EXPECT_FALSE(hidden(view_at(data::hud_plate_views, 0))); // the first frame shows plate and bar
    gauge[0] = 42;
    hit[0] = true;
    // Byte 2 of the panel record is the pulse counter.
    const uint8_t pulse = rig.h.read_u8(data::hud_panel_recs + 2);
    // k is the flash countdown. The share of the flash colour is k / 6, so the first frame shows
    // it alone and the last has one sixth of it.
    for (int k = 6; k >= 1; --k) {
        frame();
        // The hit is reported for one frame only; the flash has to run on by itself.
        hit[0] = false;
        const double t = k / 6.0;
        const std::array<uint32_t, 3> c = ramp(42), target = {255, 223, 191};
        for (int ch = 0; ch < 3; ++ch) {
            // One product is worked out in double and the other in float. The mix must be kept,
            // since the truncation can otherwise land one off.
            const uint32_t want = uint32_t((1.0 - t) * c[size_t(ch)] + double(float(t) * float(target[size_t(ch)])));
            const Draw b = bar(0);
            EXPECT_EQ(ch == 0 ? b.r : ch == 1 ? b.g : b.b, want) << "countdown " << k << " channel " << ch;
        }
        // The pulse waits while the flash runs; its last frame ends the flash before the pulse step.
        EXPECT_EQ(rig.h.read_u8(data::hud_panel_recs + 2), k > 1 ? pulse : pulse + 1) << k;
    }
    // The two top bits of the flag byte hold the flash, and both are clear once it has run out.
    EXPECT_EQ(rig.h.read_u8(data::hud_panel_recs) & 0xC0, 0);
    frame();
    EXPECT_EQ(bar(0).r, ramp(42)[0]);
    EXPECT_EQ(bar(0).g, ramp(42)[1]);
    // A fall flashes toward (64, 64, 127) on its first frame.
    gauge[0] = 30;
    hit[0] = true;
    frame();
    EXPECT_EQ(bar(0).r, 64u);
    EXPECT_EQ(bar(0).b, 127u);
    // Without the hit flag a change only changes colour and length.
    hit[0] = false;
    // Six frames let the falling flash finish before the plain change is tested.
    for (int k = 0; k < 6; ++k) frame();
    gauge[0] = 45;
    frame();
    EXPECT_EQ(bar(0).r, ramp(45)[0]);
    EXPECT_EQ(rig.h.read_u8(data::hud_panel_recs) & 0xC0, 0);
}

// Runs each gauge state through a whole pulse and checks the counter, the bar length and the
// picture at the bar's end, then one pulse value in full.
TEST_F(HudPanels, PulsesAtEmptyNearlyFullAndFull) {
    struct Case {
        int gauge;
        int period;
        uint32_t end_quad;
    };
    // The columns are gauge, pulse period and end picture; a 0 in the last means that no picture
    // is expected, as at 99.
    const Case cases[] = {
        {0, 53, quad_at(data::hud_end_quads_empty, 0)}, {99, 3, 0}, {100, 5, quad_at(data::hud_end_quads_full, 0)}};
    for (const Case& c : cases) {
        gauge[0] = c.gauge;
        // Enough special time that the full picture does not blink and disturb the checks.
        special[0] = 600;
        rig.h.write_u8(data::hud_panel_recs + 2, 0);
        std::vector<int> counters;
        // Two frames more than the period, so that the counter is seen both to reach its top and
        // to start over.
        for (int f = 0; f <= c.period + 1; ++f) {
            frame();
            counters.push_back(rig.h.read_u8(data::hud_panel_recs + 2));
            // The bar: half the gauge plus the pulse, 0 at empty, 10 at full.
            const Draw b = bar(0);
            if (c.gauge == 0) {
                EXPECT_EQ(b.sx, 0.0f);
            }
            if (c.gauge == 100) {
                // 100 * 0.5 plus the 10 added at full makes 60.
                EXPECT_EQ(b.sx, 60.0f);
            }
        }
        // Entry f is the counter after frame f. It reaches the period and then returns to 0, so
        // with a period of 5 the cycle takes six frames.
        EXPECT_EQ(counters[size_t(c.period - 1)], c.period) << c.gauge;
        EXPECT_EQ(counters[size_t(c.period)], 0) << c.gauge;
        EXPECT_EQ(hidden(view_at(data::hud_end_views, 0)), c.end_quad == 0) << c.gauge;
        if (c.end_quad != 0) {
            EXPECT_EQ(draws[0].quad, c.end_quad);
            // The end picture sits 5 above the bar's height when empty and 2 below it when full.
            EXPECT_EQ(draws[0].y, md::kGaugeY[1] + (c.gauge == 0 ? -5 : 2));
        }
    }
    // Pulse value at counter q of period 5 (full): 10 q / (K1 5) rising, 10 (5 - q) / (K2 5) falling.
    gauge[0] = 100;
    // The counter is put at 1 by hand, and the frame draws from that value.
    rig.h.write_u8(data::hud_panel_recs + 2, 1);
    frame();
    // The pulse is cut to a whole number before it scales the picture, so the cast belongs to the
    // expected value.
    const int pv = int(10.0 * 1 / (md::kPulseRise * 5));
    EXPECT_EQ(draws[0].sx, float(md::kFullScaleX * pv + md::kFullBaseX));
    EXPECT_EQ(draws[0].sy, float(md::kFullScaleY * pv + md::kFullBaseY));
    EXPECT_EQ(draws[0].px, md::kFullPivot);
}

TEST_F(HudPanels, TheFullPictureBlinksAsTheSpecialTimeRunsOut) {
    gauge[0] = 100;
    // Pairs of special time and the blink threshold it should select. 255 marks the case that does
    // not blink at all.
    for (const auto& [time, threshold] :
         {std::pair{130, md::kBlinkThresholds[2]}, std::pair{100, md::kBlinkThresholds[1]},
          std::pair{30, md::kBlinkThresholds[0]}, std::pair{150, uint8_t(255)}}) {
        special[0] = time;
        // Byte 1 of the record is the blink counter; starting at 0 makes the number of cycles
        // exact.
        rig.h.write_u8(data::hud_panel_recs + 1, 0);
        int hidden_frames = 0;
        // One blink cycle lasts the threshold plus one frame, and the picture is hidden for one of
        // them. Twelve cycles should therefore give twelve hidden frames.
        const int frames = 12 * (threshold == 255 ? 1 : threshold + 1);
        for (int f = 0; f < frames; ++f) {
            frame();
            hidden_frames += hidden(view_at(data::hud_end_views, 0)) ? 1 : 0;
        }
        EXPECT_EQ(hidden_frames, threshold == 255 ? 0 : 12) << time;
    }
}

TEST_F(HudPanels, ACounterSwapsItsPictureHidesAndComesBack) {
    // Plays one frame with the given counter and returns the picture swaps together with the
    // number of drawings.
    const auto step = [&](int v) {
        counter[0] = v;
        rig.clear();
        frame();
        return std::pair{rig.calls_of({"hud_quad_use_image"}), draws.size()};
    };
    const std::string quad = match_test::hex(quad_at(data::hud_panel_quads, 0));
    // Counter values start at 1 and images at 0, so value 3 uses image 2.
    const auto use = [&](int v) {
        return Lines{"hud_quad_use_image(" + quad + "," +
                     match_test::hex(image_at(data::hud_panel_images, uint32_t(v - 1))) + ")"};
    };
    // The number of drawings without a counter, against which the steps below are compared.
    const size_t plain = step(-1).second;
    auto [uses, n] = step(3);
    EXPECT_EQ(uses, use(3));
    // A counter that appears adds one drawing of its own, besides the swap.
    EXPECT_EQ(n, plain + 1);
    const Draw counter_draw = *std::find_if(draws.begin(), draws.end(),
                                            [](const Draw& d) { return d.view == view_at(data::hud_panel_views, 0); });
    EXPECT_EQ(counter_draw.x, md::kPanelX[1] - 2);
    EXPECT_EQ(counter_draw.y, md::kCounterY[1]);
    EXPECT_FALSE(hidden(view_at(data::hud_panel_views, 0)));
    std::tie(uses, n) = step(4);
    EXPECT_EQ(uses, use(4));
    EXPECT_EQ(n, plain); // visible: only the texture changes
    std::tie(uses, n) = step(-1);
    EXPECT_TRUE(uses.empty());
    EXPECT_TRUE(hidden(view_at(data::hud_panel_views, 0)));
    std::tie(uses, n) = step(4);
    // The value is the same as before it was hidden, yet the picture is set again: hiding forgets
    // what was loaded.
    EXPECT_EQ(uses, use(4));
    EXPECT_EQ(n, plain + 1);
    // Past the ten pictures: refused, nothing read past them.
    const std::string log = core_test::game_lines_of([&] { std::tie(uses, n) = step(11); });
    // Value 11 becomes index 10, one past the ten pictures, and is refused before any image record
    // is read.
    EXPECT_NE(log.find("counter value - 1 10 refused"), std::string::npos) << log;
    EXPECT_TRUE(uses.empty());
    // Hiding clears the cache: the next update shows plate, bar and counter again.
    rig.h.call(hud_panels_hide);
    EXPECT_TRUE(hidden(view_at(data::hud_plate_views, 0)));
    EXPECT_TRUE(hidden(view_at(data::hud_panel_views, 1)));
    std::tie(uses, n) = step(4);
    EXPECT_EQ(uses, use(4));
    EXPECT_FALSE(hidden(view_at(data::hud_plate_views, 0)));
    EXPECT_FALSE(hidden(view_at(data::hud_bar_views, 0)));
    EXPECT_FALSE(hidden(view_at(data::hud_panel_views, 0)));
}

// Gives every plate and every palette source its own memory, so that the words found in a plate
// show which source was copied into it.
TEST_F(HudPanels, WithThreeWrestlersTheInactiveAreDimmedAndPlatesRecoloured) {
    rig.h.write_u8(data::hud_participants, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        rig.h.write_u8(data::hud_panel_recs + 12 * i, uint8_t(i));
        // The second word of an image record is its palette address, the part the recolouring
        // writes through.
        rig.h.write_u32(image_at(data::hud_plate_images, i) + 4, 0x80320000 + 0x100 * i);
    }
    for (uint32_t j = 0; j < 6; ++j) {
        rig.h.write_u32(image_at(data::hud_plate_palettes, j) + 4, 0x80330000 + 0x100 * j);
        // Source j is filled with the digit j + 1 throughout: source 1 reads 0x22222222 and source
        // 3 reads 0x44444444.
        for (uint32_t w = 0; w < 32; w += 4) rig.h.write_u32(0x80330000 + 0x100 * j + w, 0x11111111u * (j + 1));
    }
    // Reads the last of the eight palette words, so a copy that stopped short would be noticed.
    const auto plate_word = [&](uint32_t i) { return rig.h.read_u32(0x80320000 + 0x100 * i + 28); };
    gauge[0] = gauge[1] = gauge[2] = 70;
    bits = 0x3; // slot 2 inactive
    frame();
    EXPECT_EQ(plate_word(0), 0x22222222u); // source 1 + (flags & 2) = 1
    EXPECT_EQ(plate_word(1), 0x22222222u);
    // Not even source 0 was copied, as that would read 0x11111111: the inactive slot's plate is
    // untouched.
    EXPECT_EQ(plate_word(2), 0u);
    // The dimmed bar has half of each channel, rounded down: 180 becomes 90.
    EXPECT_EQ(bar(2).r, ramp(70)[0] / 2);
    EXPECT_EQ(bar(1).r, ramp(70)[0]);
    bits = 0x7;
    frame();
    // Slot 2 has flag value 2, so its source is 1 + 2 = 3.
    EXPECT_EQ(plate_word(2), 0x44444444u); // source 1 + 2
    EXPECT_EQ(bar(2).r, ramp(70)[0]);
    // One against the rest takes sources 4 and 5.
    rig.h.write_u16(game::data::rule_flags, uint16_t(kRuleOneAgainstRest));
    bits = 0x6;
    frame();
    EXPECT_EQ(plate_word(0), 0x55555555u); // source 4: slot 0 went inactive
    EXPECT_EQ(plate_word(1), 0x22222222u); // unchanged slots keep their plates
}

} // namespace
