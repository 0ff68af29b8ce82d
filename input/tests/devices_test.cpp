/*
 * Tests the device state the input library shares between its functions: controller records keyed
 * by SDL instance ID, mouse and gyro sums, the table of players and the queries used while players
 * are being assigned. Tests set this state through the public calls, or write to detail::devices()
 * directly to reach a state such as an assignment in progress. The last test turns to the profiles
 * and reads them from a second thread, under the shared lock, while the main thread adds more.
 */
#include "helpers.hpp"

#include "zarninput/devices.hpp"

#include <atomic>
#include <thread>

namespace zarninput::test {
namespace {

using ControllerRecords = InputTest;

TEST_F(ControllerRecords, FindCreatesNothingStateCreates) {
    EXPECT_EQ(find_controller(42), nullptr);
    EXPECT_TRUE(detail::devices().controllers.empty());
    ControllerState& state = get_controller_state(42);
    EXPECT_EQ(state.controller, nullptr);
    EXPECT_EQ(state.last_gyro_timestamp, 0u);
    EXPECT_FALSE(state.rumble_failed);
    // A second request returns the same record, so the map still holds one entry.
    EXPECT_EQ(&get_controller_state(42), &state);
    EXPECT_EQ(detail::devices().controllers.size(), 1u);
}

TEST_F(ControllerRecords, AddAndRemoveAVirtualController) {
    ensure_sdl();
    VirtualPad pad;
    ASSERT_NE(pad.get(), nullptr) << SDL_GetError();
    add_controller(pad.instance_id(), pad.get());
    EXPECT_EQ(find_controller(pad.instance_id()), pad.get());
    // The reference is kept across a hundred insertions and removals of other records. Storage
    // that moves its elements as it grows would leave it dangling.
    ControllerState& state = get_controller_state(pad.instance_id());
    // Other records coming and going leave this one where it is.
    for (int id = 1000; id < 1100; ++id) get_controller_state(id);
    for (int id = 1000; id < 1100; ++id) remove_controller(id);
    EXPECT_EQ(&get_controller_state(pad.instance_id()), &state);
    remove_controller(pad.instance_id());
    EXPECT_EQ(find_controller(pad.instance_id()), nullptr);
    remove_controller(pad.instance_id()); // absent: nothing happens
}

TEST_F(ControllerRecords, GyroDeltaCreatesARecordAndSums) {
    add_gyro_delta(7, 1.5f, -2.0f);
    add_gyro_delta(7, 0.5f, 1.0f);
    // at() throws if the first delta did not create the record, so this line checks that too.
    const ControllerState& state = detail::devices().controllers.at(7);
    EXPECT_FLOAT_EQ(state.aim_delta_accum[0], 2.0f);
    EXPECT_FLOAT_EQ(state.aim_delta_accum[1], -1.0f);
    // Adding touches only the accumulating pair; aim_delta stays as it was.
    EXPECT_EQ(state.aim_delta[0], 0.0f);
    add_mouse_delta(3.0f, -4.0f);
    add_mouse_delta(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(detail::devices().mouse_delta_accum[0], 4.0f);
    EXPECT_FLOAT_EQ(detail::devices().mouse_delta_accum[1], -3.0f);
    add_mouse_wheel(3);
    add_mouse_wheel(-5);
    EXPECT_EQ(detail::devices().mouse_wheel_total.load(), -2);
}

using PlayerTables = InputTest;

TEST_F(PlayerTables, LimitsAndSinglePlayerMode) {
    EXPECT_EQ(get_max_number_of_players(), 0u);
    set_player_count_limits(1, 4);
    EXPECT_EQ(get_max_number_of_players(), 4u);
    set_single_player_mode(true);
    EXPECT_EQ(get_max_number_of_players(), 1u);
    // Limits set during single-player mode are stored but do not show: the maximum stays 1 until
    // the mode ends, then reads 8.
    set_player_count_limits(2, 8);
    EXPECT_EQ(get_max_number_of_players(), 1u);
    set_single_player_mode(false);
    EXPECT_EQ(get_max_number_of_players(), 8u);
}

TEST_F(PlayerTables, DevicesOfCommittedPlayers) {
    ensure_sdl();
    VirtualPad pad;
    ASSERT_NE(pad.get(), nullptr);
    // The fields of a slot are the controller, the keyboard flag and the time of assignment. The
    // third player has neither device but still takes up a slot.
    commit_players({{pad.get(), false, 0}, {nullptr, true, 0}, {nullptr, false, 0}});
    EXPECT_EQ(get_player_count(), 3u);
    EXPECT_EQ(get_player_device(0, false), InputDevice::Controller);
    EXPECT_EQ(get_player_device(1, false), InputDevice::Keyboard);
    EXPECT_EQ(get_player_device(2, false), InputDevice::None); // controller unplugged
    EXPECT_EQ(get_player_device(5, false), InputDevice::None);
    EXPECT_EQ(get_player_device(-1, false), InputDevice::None);
    EXPECT_EQ(get_player_device(0, true), InputDevice::None);
    // Validity goes by the number of committed slots, not by a connected device: slot 2 is valid
    // without one, while slot 3 is past the count.
    EXPECT_TRUE(is_player_slot_valid(2, false));
    EXPECT_FALSE(is_player_slot_valid(3, false));
    EXPECT_FALSE(is_player_slot_valid(0, true));
    // get_player_slot is bounded by the table's 128 entries, not by the three players, so a
    // non-null result does not mean that a player is there.
    EXPECT_NE(get_player_slot(127, false), nullptr);
    EXPECT_EQ(get_player_slot(128, false), nullptr);
    EXPECT_EQ(get_player_slot(-1, true), nullptr);
}

TEST_F(PlayerTables, AssignmentQueries) {
    set_player_count_limits(2, 4);
    auto& d = detail::devices();
    EXPECT_FALSE(has_min_players_assigned());
    EXPECT_FALSE(is_assignment_accepting());
    EXPECT_FALSE(is_next_player_to_assign(0));
    // The flag is set by hand, so the slots and the count stay empty until the test fills them
    // below.
    d.assigning = true;
    EXPECT_TRUE(is_assigning_players());
    EXPECT_TRUE(is_next_player_to_assign(0));
    EXPECT_TRUE(is_assignment_accepting());
    EXPECT_FALSE(can_finish_player_assignment());
    EXPECT_FALSE(has_keyboard_player());

    std::chrono::nanoseconds now;
    // The stamps come from the library's own clock, which keeps the elapsed time checked below
    // from being negative.
    detail::time_since_start(&now);
    d.assignment.slots[0] = {nullptr, true, now.count()};
    d.assignment.slots[1] = {nullptr, true, now.count()};
    d.assignment.count = 2;
    EXPECT_TRUE(has_keyboard_player());
    // With two slots filled, which is the minimum, the assignment can finish. It no longer reports
    // accepting, though index 2 is still the next to assign.
    EXPECT_TRUE(is_next_player_to_assign(2));
    EXPECT_FALSE(is_assignment_accepting());
    EXPECT_TRUE(can_finish_player_assignment());
    EXPECT_GE(get_time_since_assigned(1).count(), 0);
    // An unfilled slot, an index past the table and a negative index give a zero duration.
    EXPECT_EQ(get_time_since_assigned(2).count(), 0);
    EXPECT_EQ(get_time_since_assigned(128).count(), 0);
    EXPECT_EQ(get_time_since_assigned(-3).count(), 0);

    commit_players({{nullptr, true, 0}, {nullptr, true, 0}});
    EXPECT_TRUE(has_min_players_assigned());
}

// The game thread reads bindings while the main thread keeps adding profiles.
TEST_F(PlayerTables, BindingsReadWhileProfilesGrow) {
    int first = add_input_profile("first", "First", InputDevice::Keyboard, false);
    // This has to be in place before the reader starts, because the reader counts any other value
    // as wrong.
    set_input_binding(first, A, 0, key(44));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The lock is taken anew on each pass, which gives the writer its turns, and the
            // profile pointer is used only while the lock is held.
            auto lock = detail::lock_profiles_shared();
            const detail::InputProfile* p = detail::profile_at_locked(first);
            if (!p || p->bindings[A][0] != key(44)) ++wrong;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        int p = add_input_profile("p" + std::to_string(i), "P", InputDevice::Keyboard, false);
        set_input_binding(p, B, 1, key(i % 200));
    }
    stop = true;
    // The reader uses these locals by reference, so it must have ended before they go out of scope
    // and before the count is final.
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(get_input_binding(first, A, 0), key(44));
    // The first profile has index 0 and p0 to p2999 follow it, so indices are handed out in order
    // without gaps.
    EXPECT_EQ(find_input_profile("p2999"), 3000);
}

} // namespace
} // namespace zarninput::test
