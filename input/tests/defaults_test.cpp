/*
 * Checks the default bindings of game inputs: the built-in tables, the replacements a program
 * makes, and the point after which replacements are refused. The first call to get_default_mapping
 * ends the time in which the set_default_* calls are accepted, so a test has to make its
 * replacements before it reads. The replacement test then follows the tables into new profiles,
 * which take the defaults over when they are reset.
 */
#include "helpers.hpp"

#include <stdexcept>
#include <vector>

namespace zarninput::test {
namespace {

using Fields = std::vector<InputField>;

// A few replacements in the form a program makes them (the program's own list is tested with
// the program).
void apply_replacements() {
    // An axis field is the SDL axis index plus one, signed by direction, so that axis 0 can have a
    // sign too. Here -2 is axis 1 (left stick Y) pushed negative, which is up.
    set_default_controller_mapping(DPAD_UP, {button(11), axis(-2)});
    set_default_controller_mapping(Y_AXIS_POS, {axis(-4)});
    set_default_controller_mapping(C_UP, {button(3)});
    set_default_controller_mapping(DPAD_LEFT, {button(13), axis(-1)});
    set_default_keyboard_mapping(DPAD_UP, {key(26)});
    set_default_keyboard_mapping(Y_AXIS_POS, {key(12)});
}

using DefaultBindings = InputTest;

TEST_F(DefaultBindings, BuiltInTables) {
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, Y_AXIS_POS), Fields{key(26)});
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, B), Fields{key(225)});
    // F15 to F17 first, then a key a keyboard has (Backspace, Page Up, Page Down).
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, BACK_MENU), (Fields{key(106), key(42)}));
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, TAB_LEFT_MENU), (Fields{key(107), key(75)}));
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, TAB_RIGHT_MENU), (Fields{key(108), key(78)}));
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, Y_AXIS_POS), Fields{axis(-2)});
    // The order in a list is the slot order: the axis goes to slot 0 and the button to slot 1.
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, C_UP), (Fields{axis(-4), button(8)}));
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, APPLY_MENU), (Fields{button(3), button(6)}));
    for (uint32_t i = 0; i < kGameInputCount; ++i) {
        EXPECT_FALSE(get_default_mapping(InputDevice::Keyboard, GameInput(i)).empty()) << i;
        EXPECT_FALSE(get_default_mapping(InputDevice::Controller, GameInput(i)).empty()) << i;
    }
}

TEST_F(DefaultBindings, ReplacementsTakeEffectAndLeaveTheRest) {
    apply_replacements();
    // A replacement takes the place of the whole list. The built-in C_UP had an axis and a button,
    // and neither is kept beside button 3.
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, C_UP), Fields{button(3)});
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, DPAD_UP), (Fields{button(11), axis(-2)}));
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, Y_AXIS_POS), Fields{axis(-4)});
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, Y_AXIS_POS), Fields{key(12)});
    // Not replaced.
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, A), Fields{button(0)});
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, L), Fields{key(8)});

    int kb = add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    reset_profile_bindings(kb, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(kb, DPAD_UP, 0), key(26));    // W
    EXPECT_EQ(get_input_binding(kb, Y_AXIS_POS, 0), key(12)); // I
    // The replacement list has one key, so slot 1 reads as an empty field rather than keeping
    // anything from the built-in table.
    EXPECT_EQ(get_input_binding(kb, Y_AXIS_POS, 1), InputField{});

    int pad = add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    reset_profile_bindings(pad, InputDevice::Controller);
    EXPECT_EQ(get_input_binding(pad, C_UP, 0), button(3));
    EXPECT_EQ(get_input_binding(pad, C_UP, 1), InputField{});
    EXPECT_EQ(get_input_binding(pad, DPAD_LEFT, 1), axis(-1));
}

TEST_F(DefaultBindings, FirstReadFreezesEvenForDeviceNone) {
    set_default_keyboard_mapping(A, {key(5)});
    // Device None has no table and reads as empty, yet this read freezes the defaults like any
    // other.
    EXPECT_TRUE(get_default_mapping(InputDevice::None, A).empty());
    try {
        set_default_keyboard_mapping(A, {key(6)});
        FAIL() << "no error after the freeze";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot set default mapping after it has been used.");
    }
    // The freeze covers both devices, although the read before it named neither, and an empty list
    // is refused as well.
    EXPECT_THROW(set_default_controller_mapping(B, {}), std::runtime_error);
    // The change made before the freeze stays, and the refused one left no trace.
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, A), Fields{key(5)});
}

TEST_F(DefaultBindings, ReplacingWithAnEmptyListUnbinds) {
    // An empty list is a replacement in its own right: the built-in START binding does not come
    // back.
    set_default_controller_mapping(START, {});
    EXPECT_TRUE(get_default_mapping(InputDevice::Controller, START).empty());
}

TEST_F(DefaultBindings, BadGameInputIsRefusedAndReadsEmpty) {
    // The setter runs first, while changes are still accepted, so the exception can only be about
    // the input. Reading the same value gives an empty list instead of throwing.
    EXPECT_THROW(set_default_keyboard_mapping(COUNT, {key(4)}), std::out_of_range);
    EXPECT_TRUE(get_default_mapping(InputDevice::Keyboard, COUNT).empty());
}

} // namespace
} // namespace zarninput::test
