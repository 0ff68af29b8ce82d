// The program's own input set-up, run as the entry runs it: every default binding the program
// replaces, and the built-in ones it leaves alone.
#include "host_callbacks.hpp"

#include "zarninput/zarninput.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zarninput {
inline void PrintTo(const InputField& f, std::ostream* os) { *os << "{" << f.input_type << ", " << f.input_id << "}"; }
} // namespace zarninput

namespace {

using namespace zarninput;
using Fields = std::vector<InputField>;

// Binding types: 1 keyboard scancode, 3 controller button, 4 controller axis (+/- SDL axis + 1).
InputField key(int scancode) { return {1, scancode}; }
InputField button(int b) { return {3, b}; }
InputField axis(int a) { return {4, a}; }

TEST(ProgramInputDefaults, ReplaceTheStickDpadTriggerAndCButtons) {
    krv::set_input_defaults();

    EXPECT_FALSE(is_single_player_mode());
    EXPECT_EQ(get_max_number_of_players(), 4u);

    const struct {
        GameInput input;
        Fields fields;
    } pad[] = {
        {Y_AXIS_POS, {axis(-4)}},
        {Y_AXIS_NEG, {axis(4)}},
        {X_AXIS_NEG, {axis(-3)}},
        {X_AXIS_POS, {axis(3)}},
        {Z, {button(7)}},
        {L, {axis(5)}},
        {R, {axis(6)}},
        {C_UP, {button(3)}},
        {C_DOWN, {button(1)}},
        {C_LEFT, {button(9)}},
        {C_RIGHT, {button(10)}},
        {DPAD_UP, {button(11), axis(-2)}},
        {DPAD_DOWN, {button(12), axis(2)}},
        {DPAD_LEFT, {button(13), axis(-1)}},
        {DPAD_RIGHT, {button(14), axis(1)}},
    };
    for (const auto& row : pad)
        EXPECT_EQ(get_default_mapping(InputDevice::Controller, row.input), row.fields) << row.input;

    const struct {
        GameInput input;
        int scancode;
    } keys[] = {{Y_AXIS_POS, 12}, {Y_AXIS_NEG, 14}, {X_AXIS_NEG, 13}, {X_AXIS_POS, 15},
                {DPAD_UP, 26},    {DPAD_DOWN, 22},  {DPAD_LEFT, 4},   {DPAD_RIGHT, 7}};
    for (const auto& row : keys)
        EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, row.input), Fields{key(row.scancode)}) << row.input;

    // A, B and START get nothing from the program, nor do keyboard inputs beyond its eight: the
    // library's own bindings stay (any read freezes the defaults, so they are checked after).
    EXPECT_EQ(get_default_mapping(InputDevice::Controller, A), Fields{button(0)});
    EXPECT_EQ(get_default_mapping(InputDevice::Keyboard, L), Fields{key(8)});

    // A profile reset to defaults takes the program's bindings, with nothing left over.
    const int profile = add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    reset_profile_bindings(profile, InputDevice::Controller);
    EXPECT_EQ(get_input_binding(profile, C_UP, 0), button(3));
    EXPECT_EQ(get_input_binding(profile, C_UP, 1), InputField{});
    EXPECT_EQ(get_input_binding(profile, DPAD_LEFT, 1), axis(-1));
}

} // namespace
