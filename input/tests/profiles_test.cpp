/*
 * Exercises the table of input profiles, where a profile holds two binding slots for each game
 * input, and the scan that rebinds one slot. Profiles are addressed by the index add_input_profile
 * returns, and -1 stands for none. Tests that need default bindings call make_builtin_profiles
 * first; the others rely on starting without profiles. A scan runs from start to finish or cancel,
 * and its ended flag stays up until it is cleared.
 */
#include "helpers.hpp"

#include <stdexcept>

namespace zarninput::test {
namespace {

using Profiles = InputTest;

// The key alone decides identity: a second add with the same key returns the first index and
// discards the new name and device, so the profile stays in the keyboard list.
TEST_F(Profiles, AddingAnExistingKeyKeepsTheProfile) {
    int first = add_input_profile("mine", "Mine", InputDevice::Keyboard, true);
    int again = add_input_profile("mine", "Other", InputDevice::Controller, true);
    EXPECT_EQ(again, first);
    EXPECT_EQ(get_input_profile_name(first), "Mine");
    EXPECT_EQ(get_custom_profiles(InputDevice::Keyboard), std::vector<int>{first});
    EXPECT_TRUE(get_custom_profiles(InputDevice::Controller).empty());
    EXPECT_EQ(find_input_profile("mine"), first);
    EXPECT_EQ(find_input_profile("nothing"), -1);
}

TEST_F(Profiles, CustomListsPerDevice) {
    int pad = add_input_profile("pad", "Pad", InputDevice::Controller, true);
    add_input_profile("plain", "Plain", InputDevice::Controller, false);
    // A custom profile for no device is accepted, yet no list shows it, not even the one asked for
    // with InputDevice::None.
    add_input_profile("none", "None", InputDevice::None, true);
    int kb = add_input_profile("kb", "Kb", InputDevice::Keyboard, true);
    EXPECT_EQ(get_custom_profiles(InputDevice::Controller), std::vector<int>{pad});
    EXPECT_EQ(get_custom_profiles(InputDevice::Keyboard), std::vector<int>{kb});
    EXPECT_TRUE(get_custom_profiles(InputDevice::None).empty());
}

TEST_F(Profiles, NewProfilesAreUnbound) {
    int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        EXPECT_EQ(get_input_binding(p, GameInput(i), 0), InputField{});
        EXPECT_EQ(get_input_binding(p, GameInput(i), 1), InputField{});
    }
}

TEST_F(Profiles, SlotsBeyondTwoAreSharedAndReadOnly) {
    int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    // Slot 5 does not exist, so the write is dropped: it reaches neither slots 0 and 1 nor the
    // shared empty field that reads of slot 5 return.
    set_input_binding(p, A, 5, key(4));
    EXPECT_EQ(get_input_binding(p, A, 5), InputField{});
    EXPECT_EQ(get_input_binding(p, A, 0), InputField{});
    EXPECT_EQ(get_input_binding(p, A, 1), InputField{});
    // Out-of-range slots and profiles give the same shared field, which cannot be written through.
    EXPECT_EQ(&get_input_binding(p, A, 2), &get_input_binding(-1, B, 0));
    // The getter returns a reference to const, checked at compile time; a writable one would let a
    // caller fill the shared field and make missing bindings look bound.
    static_assert(std::is_const_v<std::remove_reference_t<decltype(get_input_binding(0, A, 0))>>);
}

TEST_F(Profiles, BindingsOfMissingProfilesChangeNothing) {
    set_input_binding(-1, A, 0, key(4));
    // No profile has been added here, so index 3 is as missing as -1: writes are ignored and reads
    // give an empty field.
    set_input_binding(3, A, 0, key(4));
    clear_input_bindings(-1, A);
    reset_input_bindings(7, InputDevice::Keyboard, A);
    reset_profile_bindings(-1, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(3, A, 0), InputField{});
    EXPECT_EQ(get_input_profile_name(-1), "");
}

TEST_F(Profiles, GameInputsOutOfRangeThrow) {
    int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    // An input out of range throws, unlike a bad slot or profile index, which is tolerated in
    // silence. The profile is valid, so the input is the only thing wrong.
    EXPECT_THROW(get_input_binding(p, COUNT, 0), std::out_of_range);
    EXPECT_THROW(set_input_binding(p, COUNT, 0, key(4)), std::out_of_range);
    EXPECT_THROW(clear_input_bindings(p, GameInput(30)), std::out_of_range);
    EXPECT_THROW(reset_input_bindings(p, InputDevice::Keyboard, COUNT), std::out_of_range);
}

TEST_F(Profiles, ClearAndResetOneInput) {
    int p = add_input_profile("c", "C", InputDevice::Controller, false);
    reset_profile_bindings(p, InputDevice::Controller);
    EXPECT_EQ(get_input_binding(p, C_UP, 0), axis(-4));
    EXPECT_EQ(get_input_binding(p, C_UP, 1), button(8));
    clear_input_bindings(p, C_UP);
    EXPECT_EQ(get_input_binding(p, C_UP, 0), InputField{});
    EXPECT_EQ(get_input_binding(p, C_UP, 1), InputField{});
    // A's defaults leave slot 1 empty, so the reset must both restore button(0) in slot 0 and
    // remove this binding.
    set_input_binding(p, A, 1, button(5));
    reset_input_bindings(p, InputDevice::Controller, A);
    EXPECT_EQ(get_input_binding(p, A, 0), button(0));
    EXPECT_EQ(get_input_binding(p, A, 1), InputField{});
    EXPECT_EQ(get_input_binding(p, C_UP, 0), InputField{}); // only A was reset
    // There are no defaults for InputDevice::None, so this reset unbinds: A loses the button(0) it
    // had just regained.
    reset_profile_bindings(p, InputDevice::None);
    EXPECT_EQ(get_input_binding(p, A, 0), InputField{});
}

TEST_F(Profiles, KeyboardPlayerProfiles) {
    make_builtin_profiles();
    int kb = get_sp_keyboard_profile_index();
    // This binding is not a default, so finding it in the first player's profile below proves that
    // the live bindings were copied, not the defaults.
    set_input_binding(kb, START, 1, key(88));

    // The find call only looks, giving -1 while the profile does not exist; the get call creates
    // it on first use and returns the same index afterwards.
    EXPECT_EQ(find_keyboard_player_profile(0), -1);
    int p0 = get_keyboard_player_profile(0);
    EXPECT_EQ(find_keyboard_player_profile(0), p0);
    EXPECT_EQ(get_keyboard_player_profile(0), p0);
    EXPECT_EQ(get_input_profile_name(p0), "Keyboard (Player 1)");
    // Every input, the stick keys included, as the single-player keyboard has them.
    EXPECT_EQ(get_input_binding(p0, Y_AXIS_POS, 0), key(SDL_SCANCODE_W));
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        for (size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(get_input_binding(p0, GameInput(i), s), get_input_binding(kb, GameInput(i), s)) << i;
        }
    }
    EXPECT_EQ(get_input_binding(p0, START, 1), key(88));

    // Only the first player's profile is copied from the single-player keyboard; this one starts
    // unbound. The key counts players from 0 and the display name from 1.
    int p1 = get_keyboard_player_profile(1);
    EXPECT_EQ(find_input_profile("keyboard_mp_player_1"), p1);
    EXPECT_EQ(get_input_profile_name(p1), "Keyboard (Player 2)");
    for (uint32_t i = 0; i < kGameInputCount; ++i) EXPECT_EQ(get_input_binding(p1, GameInput(i), 0), InputField{});
    EXPECT_TRUE(get_custom_profiles(InputDevice::Keyboard).empty());
}

TEST_F(Profiles, ResettingKeyboardPlayersOfTheCommittedGame) {
    make_builtin_profiles();
    // Two keyboard players, indices 0 and 1, are committed. What a reset restores below depends on
    // the player's place in this list.
    commit_players({{nullptr, true, 0}, {nullptr, true, 0}});
    // The first player keeps the keyboard's defaults after a reset, stick keys included.
    int p0 = get_keyboard_player_profile(0);
    for (uint32_t i = 0; i < kGameInputCount; ++i) clear_input_bindings(p0, GameInput(i));
    reset_profile_bindings(p0, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(p0, A, 0), key(SDL_SCANCODE_SPACE));
    EXPECT_EQ(get_input_binding(p0, START, 0), key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(get_input_binding(p0, Y_AXIS_POS, 0), key(SDL_SCANCODE_W));
    EXPECT_EQ(get_input_binding(p0, X_AXIS_NEG, 0), key(SDL_SCANCODE_A));
    // Later players share that keyboard: their defaults are unbound.
    int p1 = get_keyboard_player_profile(1);
    int p2 = get_keyboard_player_profile(2);
    set_input_binding(p1, A, 0, key(5));
    reset_profile_bindings(p1, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(p1, A, 0), InputField{});
    reset_profile_bindings(p2, InputDevice::Keyboard);
    // Player index 2 is not in the committed game of two, so its reset gives the ordinary keyboard
    // default: 44 is SDL_SCANCODE_SPACE, the key player 0 got back for A.
    EXPECT_EQ(get_input_binding(p2, A, 0), key(44));
    int sp = get_sp_keyboard_profile_index();
    set_input_binding(sp, A, 0, key(5));
    reset_profile_bindings(sp, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(sp, A, 0), key(44));
}

TEST_F(Profiles, PlayerProfileTable) {
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), 0); // before loading
    set_player_profile_index(3, 7, InputDevice::Keyboard);
    // A write for InputDevice::None is dropped, so the 7 stored for the keyboard survives.
    set_player_profile_index(3, 9, InputDevice::None);
    EXPECT_EQ(get_player_profile_index(3, InputDevice::Keyboard), 7);
    EXPECT_EQ(get_player_profile_index(3, InputDevice::None), -1);
    // Indices 128 and -1 lie outside the table: writes are ignored and reads return -1.
    set_player_profile_index(128, 1, InputDevice::Keyboard);
    set_player_profile_index(-1, 1, InputDevice::Keyboard);
    EXPECT_EQ(get_player_profile_index(128, InputDevice::Keyboard), -1);
    EXPECT_EQ(get_player_profile_index(-1, InputDevice::Controller), -1);
}

using BindingScan = InputTest;

TEST_F(BindingScan, IdleStateAndCancel) {
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_scanning_input(), COUNT);
    EXPECT_EQ(get_scanning_device(), InputDevice::None);
    EXPECT_FALSE(has_scan_ended());
    start_binding_scan(0, B, 1, InputDevice::Keyboard);
    EXPECT_TRUE(is_scanning_binding());
    EXPECT_EQ(get_scanning_input(), B);
    EXPECT_EQ(get_scanning_device(), InputDevice::Keyboard);
    cancel_binding_scan();
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_scanning_input(), COUNT);
    EXPECT_EQ(get_scanning_device(), InputDevice::None);
    // Cancelling raises the ended flag just as finishing does, so the flag alone does not tell
    // whether a binding was written.
    EXPECT_TRUE(has_scan_ended());
    clear_scan_ended();
    EXPECT_FALSE(has_scan_ended());
}

TEST_F(BindingScan, FinishWritesThePlayersProfile) {
    make_builtin_profiles();
    int kb = get_sp_keyboard_profile_index();
    start_binding_scan(0, B, 0, InputDevice::Keyboard);
    start_binding_scan(0, Z, 1, InputDevice::Keyboard); // a new start retargets
    finish_binding_scan(key(5));
    EXPECT_EQ(get_input_binding(kb, Z, 1), key(5));
    // B keeps its default, because the second start replaced the target before any key was
    // accepted.
    EXPECT_EQ(get_input_binding(kb, B, 0), key(225));
    EXPECT_TRUE(has_scan_ended());
    EXPECT_FALSE(is_scanning_binding());
}

TEST_F(BindingScan, FinishOnAPlayerWithoutProfileWritesNothing) {
    make_builtin_profiles();
    // With -1, player 0 has no controller profile and the finished scan has nowhere to write. It
    // must still end, or it would stay active.
    set_player_profile_index(0, -1, InputDevice::Controller);
    int pad = get_sp_controller_profile_index();
    start_binding_scan(0, A, 0, InputDevice::Controller);
    finish_binding_scan(button(7));
    for (int p = 0; p < 2; ++p) {
        for (uint32_t i = 0; i < kGameInputCount; ++i) EXPECT_NE(get_input_binding(p, GameInput(i), 0), button(7));
    }
    EXPECT_EQ(get_input_binding(pad, A, 0), button(0));
    EXPECT_TRUE(has_scan_ended());
    EXPECT_FALSE(is_scanning_binding());
}

TEST_F(BindingScan, FinishWithoutAScanWritesNothing) {
    make_builtin_profiles();
    finish_binding_scan(key(5));
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), A, 0), key(44));
    // The flag rises even with no scan running, so it is no proof that one was started.
    EXPECT_TRUE(has_scan_ended());
}

TEST_F(BindingScan, WhichControllerMayEndIt) {
    ensure_sdl();
    VirtualPad first, second;
    ASSERT_NE(first.get(), nullptr) << SDL_GetError();
    ASSERT_NE(second.get(), nullptr) << SDL_GetError();
    commit_players({{first.get(), false, 0}, {second.get(), false, 0}});

    // A keyboard scan for player 1 refuses even that player's own controller.
    start_binding_scan(1, A, 0, InputDevice::Keyboard);
    EXPECT_FALSE(is_scan_controller(second.instance_id()));

    start_binding_scan(1, A, 0, InputDevice::Controller);
    EXPECT_TRUE(is_scan_controller(second.instance_id()));
    EXPECT_FALSE(is_scan_controller(first.instance_id()));

    start_binding_scan(2, A, 0, InputDevice::Controller); // no such player
    EXPECT_FALSE(is_scan_controller(second.instance_id()));

    // The scan still aims at the missing player 2, but single-player mode does not look at the
    // player: an arbitrary id such as 12345 passes too.
    set_single_player_mode(true);
    EXPECT_TRUE(is_scan_controller(first.instance_id()));
    EXPECT_TRUE(is_scan_controller(12345));
}

} // namespace
} // namespace zarninput::test
