/*
 * Drives the rumble code one update_rumble call, or tick, at a time and compares its levels with
 * the calls that virtual pads record. Calling set_rumble only switches a channel on or off; each
 * tick then moves the level and sends the pad an amplitude made from the level and the
 * "rumble_strength" option. The tests first register their pads with add_controller and tie them
 * to players with commit_players, so that a channel has a device to reach.
 */
#include "fake_ui.hpp"
#include "helpers.hpp"

namespace zarninput::test {
namespace {

class Rumble : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ensure_sdl();
        ui_ = &FakeUi::install();
        // Full strength, so a test that leaves the option alone sees amplitudes set by the level
        // only.
        ui_->options["rumble_strength"] = 100.0;
    }
    FakeUi* ui_ = nullptr;
};

TEST_F(Rumble, LevelsRiseAndDecayAndReachTheDevice) {
    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    add_controller(pad.instance_id(), pad.get());
    commit_players({{pad.get(), false, 0}});

    set_rumble(0, true);
    update_rumble();
    EXPECT_FLOAT_EQ(detail::rumble_level(0), 0.17f);
    ASSERT_EQ(pad.rumbles().size(), 1u);
    EXPECT_EQ(pad.rumbles()[0].low, 0);
    // The level is eased before scaling: 3 x 0.17^2 - 2 x 0.17^3 = 0.076874, and 65535 times that
    // is 5037.9, cut to 5037. The low motor stays at 0.
    EXPECT_EQ(pad.rumbles()[0].high, 5037);

    update_rumble();
    update_rumble();
    EXPECT_NEAR(detail::rumble_level(0), 0.51f, 1e-6);
    for (int tick = 4; tick <= 6; ++tick) update_rumble();
    // Six steps of 0.17 make 1.02, which is capped, so the exact comparison with 1.0f holds.
    EXPECT_EQ(detail::rumble_level(0), 1.0f) << "full on the 6th tick";
    EXPECT_EQ(pad.rumbles().back().high, 65535);

    set_rumble(0, false);
    update_rumble();
    // A falling tick multiplies the level by 0.92 and takes off 0.01: 1 gives 0.91, then 0.8372 -
    // 0.01 = 0.8272. The constant part lets the level reach 0, here on tick 27, instead of only
    // nearing it.
    EXPECT_FLOAT_EQ(detail::rumble_level(0), 0.91f);
    update_rumble();
    EXPECT_NEAR(detail::rumble_level(0), 0.8272f, 1e-6);
    int ticks = 2;
    while (detail::rumble_level(0) > 0.0f) {
        update_rumble();
        ++ticks;
    }
    EXPECT_EQ(ticks, 27);
    update_rumble();
    EXPECT_EQ(detail::rumble_level(0), 0.0f);
    EXPECT_EQ(pad.rumbles().back().high, 0);
}

TEST_F(Rumble, StrengthZeroAndMissingOption) {
    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    add_controller(pad.instance_id(), pad.get());
    commit_players({{pad.get(), false, 0}});
    set_rumble(0, true);

    // SDL passes only changes on to the device, so a motor kept at 0 shows no call.
    ui_->options["rumble_strength"] = 0.0;
    update_rumble();
    // The level climbs even while strength 0 keeps the motor still.
    EXPECT_FLOAT_EQ(detail::rumble_level(0), 0.17f);
    EXPECT_TRUE(pad.rumbles().empty());

    ui_->options.erase("rumble_strength");
    update_rumble();
    EXPECT_FLOAT_EQ(detail::rumble_level(0), 0.17f) << "no option: levels stand still";
    ui_->options["rumble_strength"] = 50.0;
    update_rumble();
    ASSERT_EQ(pad.rumbles().size(), 1u);
    EXPECT_FLOAT_EQ(detail::rumble_level(0), 0.34f);
}

// A hand-edited "rumble_strength" outside 0..100 counts as the nearer end: 150 is full strength,
// -10 none (the unclamped conversion gave 32766 and 58983 at full level).
TEST_F(Rumble, StrengthOutsideItsRangeCountsAsTheNearerEnd) {
    struct Case {
        double strength;
        uint16_t at_full, after_one_tick; // level 1, and level 0.17 (s = 0.076874)
    };
    for (const Case& c : {Case{-10.0, 0, 0}, Case{0.0, 0, 0}, Case{100.0, 65535, 5037}, Case{150.0, 65535, 5037}}) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(detail::rumble_amplitude(c.strength, 1.0f), c.at_full);
        EXPECT_EQ(detail::rumble_amplitude(c.strength, 0.17f), c.after_one_tick);
    }

    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    add_controller(pad.instance_id(), pad.get());
    commit_players({{pad.get(), false, 0}});
    ui_->options["rumble_strength"] = 150.0;
    set_rumble(0, true);
    for (int tick = 1; tick <= 6; ++tick) update_rumble();
    ASSERT_FALSE(pad.rumbles().empty());
    EXPECT_EQ(pad.rumbles().back().high, 65535);
    ui_->options["rumble_strength"] = -10.0;
    update_rumble();
    EXPECT_EQ(pad.rumbles().back().high, 0);
}

TEST_F(Rumble, ChannelsFollowPlayersAndARefusingPadIsLeftAlone) {
    VirtualPad a;
    VirtualPad b(0x054C, 0x09CC, "Second");
    ASSERT_TRUE(a.get() && b.get());
    add_controller(a.instance_id(), a.get());
    add_controller(b.instance_id(), b.get());
    commit_players({{a.get(), false, 0}, {b.get(), false, 0}});
    set_rumble(1, true);
    update_rumble();
    EXPECT_TRUE(a.rumbles().empty());
    ASSERT_EQ(b.rumbles().size(), 1u);
    EXPECT_EQ(b.rumbles().back().high, 5037);

    b.refuse_rumble();
    update_rumble();
    update_rumble();
    EXPECT_EQ(b.rumbles().size(), 2u) << "asked once more, refused, never again";

    // Single-player mode: channel 0 drives every open controller.
    detail::reset_rumble();
    set_single_player_mode(true);
    poll_input();
    set_rumble(0, true);
    update_rumble();
    ASSERT_EQ(a.rumbles().size(), 1u);
    EXPECT_EQ(a.rumbles().back().high, 5037);
    // The second pad still has its two calls: the refusal is remembered across reset_rumble and
    // the change of mode.
    EXPECT_EQ(b.rumbles().size(), 2u);
}

} // namespace
} // namespace zarninput::test
