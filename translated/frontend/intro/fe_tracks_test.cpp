// The front end's keyframe tracks: spline values against an independent natural cubic spline in
// double precision, moves forwards and backwards between views, cuts, the camera step and the
// panel scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "zarn/registry.hpp"

namespace {

using namespace frontend;

// One key as track() copies it into emulated memory: the value goes to offset 0 and the time to
// offset 4 of an 8-byte cell, and the last two bytes of the cell are not written.
struct Key {
    float value;
    int16_t time;
};

// Keys and track headers grow upwards from separate bases 0x10000 bytes apart, so one test's keys
// have to stay below that size or they run into the headers.
constexpr uint32_t kKeys = 0x80400000, kSets = 0x80410000;

class Tracks : public ::testing::Test {
protected:
    // The number given to each fake is how many arguments it records, which is why calls_of later
    // yields "sfx_play(406)". The matrix routine goes into a registry that outlives the fixture
    // object, so the destructor has to take it out again.
    Tracks() {
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.fake(game::cam_setup_view, "cam_setup_view", 7);
        zarn_test::register_routine(sdk::gu_mtx_xfm_f);
        // The frame counts expected of the moves below rest on this step: with it a move covers 15
        // time units a frame.
        h.write_u32(data::fe_frame_step, 3);
    }
    ~Tracks() override { zarn::register_function_at(sdk::gu_mtx_xfm_f, nullptr); }

    // A track of the given keys; returns its address.
    uint32_t track(const std::vector<Key>& keys) {
        const uint32_t at = next_keys_;
        for (size_t i = 0; i < keys.size(); ++i) {
            h.write_f32(at + 8 * uint32_t(i), keys[i].value);
            h.write_u16(at + 8 * uint32_t(i) + 4, uint16_t(keys[i].time));
        }
        // The cursor skips one spare cell after the keys: six keys advance it by 56 bytes, 48 for
        // the keys and 8 more.
        next_keys_ += 8 * uint32_t(keys.size()) + 8;
        const uint32_t t = next_track_;
        h.write_u32(t, at);
        h.write_u32(t + 4, uint32_t(keys.size()));
        // Headers follow each other without a gap, so successive calls build an array; set()
        // relies on this when it returns just the first header's address.
        next_track_ += 8;
        return t;
    }
    // A set of nine tracks: channel k's keys are `keys` with every value plus 100 k.
    uint32_t set(const std::vector<Key>& keys, int bad_channel = -1, const std::vector<Key>& bad = {}) {
        const uint32_t first = next_track_;
        for (uint32_t k = 0; k < kChannels; ++k) {
            std::vector<Key> ks = keys;
            for (Key& key : ks) key.value += 100.0f * float(k);
            // The bad channel gets its keys as they are, without the 100 k offset, so a test can
            // expect the literal last value there, such as 32 on channel 2.
            track(int(k) == bad_channel ? bad : ks);
        }
        return first;
    }
    // Writes one 8-byte table record: the set's address, then the view moved from and the view
    // moved to, as halfwords.
    void entry(uint32_t i, uint32_t set_at, uint16_t from, uint16_t to) {
        h.write_u32(data::anim_transition_table + 8 * i, set_at);
        h.write_u16(data::anim_transition_table + 8 * i + 4, from);
        h.write_u16(data::anim_transition_table + 8 * i + 6, to);
    }
    float value(uint32_t k) { return h.read_f32(data::anim_channel_values + 4 * k); }
    int32_t dir(uint32_t k) { return h.read_s32(data::anim_channel_directions + 4 * k); }
    // Returns the routine's own answer: 0 for a move that started, -1 for a refusal. The pair (-1,
    // -1) starts nothing and just asks whether the camera is idle.
    int32_t start(int32_t a, int32_t b) {
        h.call(anim_start_transition, {a, b});
        return h.v0_s32();
    }
    // The spline must have been built for the same channel k first. The result comes back as raw
    // float bits in v0.
    float eval(uint32_t track_at, int32_t t, uint32_t k) {
        h.call(anim_spline_eval, {t, track_at, k});
        return bits_f32(h.v0());
    }

    // The order of these members matters: h is a reference into rig, and members are initialised
    // in the order they are declared.
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    uint32_t next_keys_ = kKeys, next_track_ = kSets;
};

// The natural cubic spline through (t_i, y_i), i = 0..m, in double precision: second derivatives
// from the tridiagonal system with M_0 = M_m = 0, then the usual segment formula.
double natural_spline(const std::vector<Key>& keys, size_t m, double t) {
    // Here m is the index of the last point, not the number of points. It must be at least 1,
    // since m - 1 below is unsigned, and the times must rise strictly because their differences
    // are divisors.
    std::vector<double> x(m + 1), y(m + 1), mm(m + 1, 0.0);
    for (size_t i = 0; i <= m; ++i) x[i] = keys[i].time, y[i] = keys[i].value;
    std::vector<double> a(m + 1), b(m + 1), c(m + 1), d(m + 1);
    // Only inner points get a row. For the keys (0, 0), (10, 30), (-5, 75) row 1 has a = 30, b =
    // 150, c = 45 and d = 6 * (-15/45 - 10/30) = -4.
    for (size_t i = 1; i < m; ++i) {
        a[i] = x[i] - x[i - 1];
        b[i] = 2 * (x[i + 1] - x[i - 1]);
        c[i] = x[i + 1] - x[i];
        d[i] = 6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]));
    }
    // Elimination starts at row 2 because the a of row 1 multiplies M_0, which is zero.
    for (size_t i = 2; i < m; ++i) { // Thomas algorithm
        const double w = a[i] / b[i - 1];
        b[i] -= w * c[i - 1];
        d[i] -= w * d[i - 1];
    }
    // The row at m - 1 drops its c term since M_m is zero. With m = 1 the loop does not run and
    // the curve is a straight line.
    for (size_t i = m - 1; i >= 1; --i) mm[i] = (d[i] - (i + 1 < m ? c[i] * mm[i + 1] : 0.0)) / b[i];
    // A time equal to an inner knot stays in the segment before it, and a time past the last knot
    // is evaluated on the last segment.
    size_t s = 0;
    while (s + 1 < m && t > x[s + 1]) ++s;
    const double hh = x[s + 1] - x[s], u = x[s + 1] - t, v = t - x[s];
    return mm[s] * u * u * u / (6 * hh) + mm[s + 1] * v * v * v / (6 * hh) + (y[s] / hh - mm[s] * hh / 6) * u +
           (y[s + 1] / hh - mm[s + 1] * hh / 6) * v;
}

TEST_F(Tracks, SplineValuesMatchANaturalCubicSplineAndTheLastSegmentIsStraight) {
    const std::vector<std::vector<Key>> cases = {
        {{0, 0}, {10, 30}, {-5, 75}, {20, 120}, {8, 150}, {30, 210}},
        {{2, 0}, {6, 40}, {-3, 90}, {12, 100}}, // 4 keys: segments 0 and 1 cubic, 2 straight
    };
    for (const auto& keys : cases) {
        SCOPED_TRACE(keys.size());
        const uint32_t t = track(keys);
        h.call(anim_spline_build, {t, 4u});
        // The reference runs through all keys but the last. Six keys give m = 4: segments 0 to 3
        // are compared with the cubic and segment 4 with a straight line.
        const size_t m = keys.size() - 2;
        for (size_t i = 0; i + 1 < keys.size(); ++i) {
            // The midpoint is cut to a whole number, 97 for 75 and 120, and the reference is taken
            // at that same time, so the rounding does not enter the comparison.
            const int32_t t0 = keys[i].time, t1 = keys[i + 1].time, mid = (t0 + t1) / 2;
            EXPECT_EQ(eval(t, t0, 4), keys[i].value) << "at key " << i;
            EXPECT_NEAR(eval(t, t1, 4), keys[i + 1].value, 1e-4) << "at key " << i + 1;
            const double want =
                i < m ? natural_spline(keys, m, mid)
                      : keys[i].value + (keys[i + 1].value - keys[i].value) * double(mid - t0) / (t1 - t0);
            EXPECT_NEAR(eval(t, mid, 4), want, 1e-3) << "midpoint of segment " << i;
        }
        // Sampling: up to the last key's time the spline, past it the last key and 0.
        h.call(anim_track_sample, {t, uint32_t(keys.back().time), 0x80500000u, 4u});
        EXPECT_EQ(h.v0_s32(), -1);
        h.call(anim_track_sample, {t, uint32_t(keys.back().time + 1), 0x80500000u, 4u});
        EXPECT_EQ(h.v0_s32(), 0);
        EXPECT_EQ(h.read_f32(0x80500000), keys.back().value);
    }
}

TEST_F(Tracks, MovesRunForwardsAndBackwardsAndABusyCameraRefuses) {
    const std::vector<Key> keys = {{0, 0}, {4, 30}, {9, 60}, {12, 90}};
    // anim_init shows entry 0 at time 0, so the table is filled before the call. Its pair 5, 5
    // keeps it apart from the pairs asked for below.
    entry(0, set(keys), 5, 5);
    entry(1, set(keys), 1, 2);
    h.call(anim_init);
    EXPECT_EQ(value(3), 300.0f) << "entry 0 at time 0";
    EXPECT_EQ(h.read_f32(data::anim_panel_position), -768.0f);

    EXPECT_EQ(start(1, 2), 0);
    EXPECT_EQ(dir(0), 1);
    EXPECT_EQ(start(1, 2), -1) << "busy";
    EXPECT_EQ(start(-1, -1), -1) << "asked while moving";
    int frames = 0;
    // The limit of 20 turns a move that does not end into a failed frame count instead of a hang.
    while (dir(0) != 0 && frames < 20) {
        h.call(anim_frame_update, {0});
        ++frames;
    }
    EXPECT_EQ(frames, 7) << "15 units a frame: time 105 passes the last key (90)";
    for (uint32_t k = 0; k < kChannels; ++k) {
        EXPECT_EQ(value(k), 12.0f + 100.0f * float(k));
        EXPECT_EQ(h.read_s32(data::anim_channel_times + 4 * k), 0);
    }
    EXPECT_EQ(h.read_f32(data::anim_camera_words + 4 * 5), 512.0f) << "camera words follow channels 0..5";
    EXPECT_EQ(start(-1, -1), 0) << "idle";

    // Only the reverse entry exists: backwards from each track's last key time to 0.
    EXPECT_EQ(start(2, 1), 0);
    EXPECT_EQ(dir(0), -1);
    EXPECT_EQ(h.read_s32(data::anim_channel_times), 90);
    frames = 0;
    while (dir(0) != 0 && frames < 20) {
        h.call(anim_frame_update, {0});
        ++frames;
    }
    // From 90 down to 0 in steps of 15 there are seven samples.
    EXPECT_EQ(frames, 7) << "time 0 is sampled, the next step goes below it";
    EXPECT_EQ(value(0), 0.0f);
    EXPECT_EQ(value(8), 800.0f);
    EXPECT_EQ(start(3, 9), -1) << "no entry for the pair";
}

// Each entry has one channel whose keys cannot carry a spline. The call then answers -1 and no
// channel moves, yet the channels stand at their last keys: the odd one at its own last value, and
// channel 1 at 12 + 100 = 112, so the sound channels are cut along with it.
TEST_F(Tracks, SetsThatCannotBeMovedAlongAreCuts) {
    const std::vector<Key> keys = {{0, 0}, {4, 30}, {9, 60}, {12, 90}};
    entry(0, set(keys), 5, 5);
    entry(1, set(keys, 0, {{1, 0}, {2, 30}, {3, 60}}), 3, 4);          // 3 keys on channel 0
    entry(2, set(keys, 6, {{1, 0}, {2, 30}, {5, 30}, {6, 60}}), 6, 7); // equal times on channel 6
    std::vector<Key> many;
    for (int i = 0; i < 33; ++i) many.push_back({float(i), int16_t(10 * i)});
    entry(3, set(keys, 2, many), 8, 9); // more keys than the spline table holds
    h.call(anim_init);
    // Whatever is printed while the cases run is captured and dropped; the capture has to be
    // closed again at the end of the loop.
    testing::internal::CaptureStderr();
    struct Case {
        int32_t from, to;
        uint32_t channel;
        float last;
    };
    for (const Case c : {Case{3, 4, 0, 3.0f}, Case{6, 7, 6, 6.0f}, Case{8, 9, 2, 32.0f}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(start(c.from, c.to), -1) << "anim_set_view's answer";
        for (uint32_t k = 0; k < kChannels; ++k) EXPECT_EQ(dir(k), 0);
        EXPECT_EQ(value(c.channel), c.last);
        EXPECT_EQ(value(1), 112.0f);
    }
    testing::internal::GetCapturedStderr();
    // A view no entry ends at changes nothing.
    h.call(anim_set_view, {12});
    EXPECT_EQ(h.v0_s32(), 0);
}

TEST_F(Tracks, CameraStepHandsTheEyeAndTargetToTheViewSetUp) {
    std::vector<float> args;
    uint32_t record = 0;
    // Replaces the fixture's recording fake with one that keeps the record's address and the six
    // floats after it as numbers, so they can be compared with a tolerance.
    rig.fake(game::cam_setup_view, "", 0, [&](uint8_t* rdram, RegisterContext* ctx) {
        record = gpr_u32(ctx, reg::a0);
        for (unsigned i = 1; i < 7; ++i) args.push_back(bits_f32(arg_u32(rdram, ctx, i)));
    });
    // Camera at (10, 20, 30), not turned: the target 500 ahead along z.
    for (uint32_t k = 0; k < 6; ++k) h.write_f32(data::anim_camera_words + 4 * k, k < 3 ? 10.0f * float(k + 1) : 0.0f);
    h.call(anim_camera_step, {data::fe_frame_requests.vram});
    EXPECT_EQ(record, data::fe_frame_requests);
    const std::vector<float> want = {10, 20, 30, 10, 20, 530};
    // This has to stop the test on a mismatch, because the loop below indexes args by the size of
    // want.
    ASSERT_EQ(args.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(args[i], want[i], 0.01) << i;
}

TEST_F(Tracks, PanelScrollGlidesToTheScreensPanelWithItsSound) {
    rig.plant_menu_data(2, 1);
    rig.menu_setup();
    h.call(anim_init);
    h.call(anim_jump_scroll, {0});
    h.write_u16(screen_at(1) + screen_rec::scroll, 1);
    h.write_u16(game::data::menu_screen_id, 1);
    std::vector<int32_t> progress;
    int settled = 0, sound = 0;
    // The loop ends on the frame that brings the panel to 384, and sound keeps only the first
    // frame on which a call was recorded.
    for (int f = 1; f <= 14 && !settled; ++f) {
        h.call(anim_panel_scroll_step);
        progress.push_back(h.read_s32(data::anim_scroll_progress));
        if (!rig.calls_of("sfx_play").empty() && !sound) sound = f;
        if (h.read_f32(data::anim_panel_position) == 384.0f) settled = f;
    }
    // The scroll speeds up: the steps between these values are 6, 12, 18 and 24.
    EXPECT_EQ(std::vector<int32_t>(progress.begin(), progress.begin() + 4), (std::vector<int32_t>{-6, -18, -36, -60}));
    EXPECT_EQ(settled, 12);
    EXPECT_EQ(sound, 6);
    EXPECT_EQ(rig.calls_of("sfx_play"), std::vector<std::string>{"sfx_play(406)"});
    EXPECT_EQ(h.read_f32(data::anim_scroll_origin), 384.0f);
    // A jump: the panels stand at -384 at once, without a scroll or a sound.
    rig.calls().clear();
    // 0xFFFF is -1 as a halfword, the same panel the jump names, so the step that follows finds
    // nothing left to scroll.
    h.write_u16(screen_at(1) + screen_rec::scroll, 0xFFFF);
    h.call(anim_jump_scroll, {-1});
    h.call(anim_panel_scroll_step);
    EXPECT_EQ(h.read_f32(data::anim_panel_position), -384.0f);
    EXPECT_TRUE(rig.calls_of("sfx_play").empty());
}

} // namespace
