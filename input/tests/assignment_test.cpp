/*
 * Drives player assignment through synthetic SDL events and direct calls, then checks the player
 * tables and the UI calls that result. Joins go into a working table, and finishing makes that
 * table the committed one. The last argument of the slot and device getters picks the table: true
 * reads the working one, false the committed one. The fake UI records its calls in order, so the
 * tests can tell which screens were closed or refreshed.
 */
#include "fake_ui.hpp"
#include "helpers.hpp"

#include "zarninput/devices.hpp"

namespace zarninput::test {
namespace {

SDL_Event key_down(SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    return e;
}

// The event carries the joystick instance id, the same id the pad was registered under with
// add_controller.
SDL_Event button_down(int instance_id) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = instance_id;
    return e;
}

class Assignment : public InputTest {
protected:
    // The base set-up runs first. The limits ask for at least one player, which is why finishing
    // is refused until somebody has joined.
    void SetUp() override {
        InputTest::SetUp();
        ensure_sdl();
        ui_ = &FakeUi::install();
        make_builtin_profiles();
        set_player_count_limits(1, 4);
    }
    FakeUi* ui_ = nullptr;
};

TEST_F(Assignment, PressesJoinInOrderAndFinishingCommitsWithProfiles) {
    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    add_controller(pad.instance_id(), pad.get());
    // Links the pad to a profile before it joins, so the commit has one to give to player 0.
    const int pad_profile =
        set_controller_profile(get_controller_identity(pad.get()), get_sp_controller_profile_index());
    (void)pad_profile;

    start_player_assignment();
    EXPECT_TRUE(is_assignment_accepting());
    EXPECT_TRUE(is_next_player_to_assign(0));
    EXPECT_FALSE(can_finish_player_assignment());

    handle_event(button_down(pad.instance_id()));
    EXPECT_TRUE(can_finish_player_assignment());
    EXPECT_FALSE(is_assignment_accepting());      // UI navigation goes back to the devices
    handle_event(button_down(pad.instance_id())); // pressing again only refreshes its time
    handle_event(key_down(SDL_SCANCODE_UP));      // arrows neither join nor end it
    handle_event(key_down(SDL_SCANCODE_SPACE));
    handle_event(key_down(SDL_SCANCODE_G)); // a second key: still one keyboard player
    EXPECT_EQ(get_player_device(0, true), InputDevice::Controller);
    EXPECT_EQ(get_player_device(1, true), InputDevice::Keyboard);
    EXPECT_EQ(get_player_device(2, true), InputDevice::None);

    finish_player_assignment();
    EXPECT_EQ(get_player_count(), 2u);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), get_sp_controller_profile_index());
    const int kb1 = get_player_profile_index(1, InputDevice::Keyboard);
    EXPECT_EQ(kb1, find_keyboard_player_profile(1));
    EXPECT_GE(kb1, 0);

    // The next event closes the modal and refreshes the controls page, and does nothing else.
    handle_event(key_down(SDL_SCANCODE_A));
    // Compares the whole list, so an extra call or another order fails too.
    EXPECT_EQ(ui_->calls, (std::vector<std::string>{"close_assign_players_modal", "refresh_controls_page"}));
}

TEST_F(Assignment, EscapeEndsWithoutCommittingOrRefreshing) {
    commit_players({{nullptr, true, 0}});
    start_player_assignment();
    handle_event(key_down(SDL_SCANCODE_SPACE));
    handle_event(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_assigning_players());
    EXPECT_EQ(get_player_count(), 1u);
    handle_event(key_down(SDL_SCANCODE_A));
    // The event after Escape makes no UI call, while after a cancel the same event closes the
    // modal and refreshes the page.
    EXPECT_TRUE(ui_->calls.empty());

    // Cancel keeps the players but refreshes.
    start_player_assignment();
    cancel_player_assignment();
    handle_event(key_down(SDL_SCANCODE_A));
    EXPECT_EQ(ui_->calls, (std::vector<std::string>{"close_assign_players_modal", "refresh_controls_page"}));
    EXPECT_EQ(get_player_count(), 1u);
}

TEST_F(Assignment, DevicesBeyondTheFourthStillJoinAndTheTableIsBounded) {
    start_player_assignment();
    // Calls the join directly, because repeated key presses would count as one keyboard player. Of
    // the 130 joins 128 are kept, so the table's size is the bound here and not the maximum of 4
    // from SetUp.
    for (int i = 0; i < 130; ++i) assign_keyboard_player();
    EXPECT_EQ(detail::devices().assignment.count, 128u);
    finish_player_assignment();
    EXPECT_EQ(get_player_count(), 128u);
}

TEST_F(Assignment, UnassignClearsBothTablesButKeepsTheCounts) {
    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    add_controller(pad.instance_id(), pad.get());
    // Player 0 holds the pad and player 1 the keyboard. The press below puts the pad into the
    // working table as well, so both tables have something to clear.
    commit_players({{pad.get(), false, 0}, {nullptr, true, 0}});
    start_player_assignment();
    handle_event(button_down(pad.instance_id()));
    unassign_controller(pad.get());
    // A null controller must be accepted and leave the counts alone.
    unassign_controller(nullptr);
    EXPECT_EQ(get_player_slot(0, false)->controller, nullptr);
    EXPECT_EQ(get_player_slot(0, true)->controller, nullptr);
    EXPECT_EQ(get_player_count(), 2u);
    // The slot is empty now but still counted, so later players do not move up.
    EXPECT_EQ(detail::devices().assignment.count, 1u);
    // Nothing is placed automatically while an assignment runs.
    auto_assign_controller(pad.get());
    EXPECT_EQ(get_player_slot(0, false)->controller, nullptr);
}

} // namespace
} // namespace zarninput::test
