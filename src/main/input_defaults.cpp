// The program's input set-up: player limits and the default bindings that replace the input
// library's built-in ones, set before the configuration is loaded.
#include "host_callbacks.hpp"

#include "zarninput/zarninput.hpp"

#include <SDL2/SDL_scancode.h>

#include <utility>
#include <vector>

namespace krv {

// Hands the input library its player limits and then its default bindings, walking two local
// tables with one library call per row. Inputs without a row, such as A, B and START, get no call
// here.
void set_input_defaults() {
    using zarninput::GameInput;
    using F = zarninput::InputField;
    zarninput::set_single_player_mode(false);
    zarninput::set_player_count_limits(1, 4);

    // Each field is an input type and a signed id. In type 4 rows opposite directions share a
    // number and differ in sign: DPAD_LEFT is -1, DPAD_RIGHT 1. The Y axis runs the other way, so
    // Y_AXIS_POS takes -4.
    const std::pair<GameInput, std::vector<F>> controller[] = {
        {GameInput::DPAD_LEFT, {{3, 13}, {4, -1}}},
        {GameInput::DPAD_RIGHT, {{3, 14}, {4, 1}}},
        {GameInput::DPAD_UP, {{3, 11}, {4, -2}}},
        {GameInput::DPAD_DOWN, {{3, 12}, {4, 2}}},
        {GameInput::X_AXIS_NEG, {{4, -3}}},
        {GameInput::X_AXIS_POS, {{4, 3}}},
        {GameInput::Y_AXIS_POS, {{4, -4}}},
        {GameInput::Y_AXIS_NEG, {{4, 4}}},
        {GameInput::L, {{4, 5}}},
        {GameInput::R, {{4, 6}}},
        {GameInput::Z, {{3, 7}}},
        {GameInput::C_UP, {{3, 3}}},
        {GameInput::C_DOWN, {{3, 1}}},
        {GameInput::C_LEFT, {{3, 9}}},
        {GameInput::C_RIGHT, {{3, 10}}},
    };
    // A row's fields go over together, so both D-pad bindings must stay in one row.
    for (const auto& [input, fields] : controller) zarninput::set_default_controller_mapping(input, fields);

    // Scancodes name key positions, not letters, so the layout keeps its shape on non-QWERTY
    // keyboards.
    const std::pair<GameInput, std::vector<F>> keyboard[] = {
        {GameInput::DPAD_LEFT, {{1, SDL_SCANCODE_A}}},  {GameInput::DPAD_RIGHT, {{1, SDL_SCANCODE_D}}},
        {GameInput::DPAD_UP, {{1, SDL_SCANCODE_W}}},    {GameInput::DPAD_DOWN, {{1, SDL_SCANCODE_S}}},
        {GameInput::X_AXIS_NEG, {{1, SDL_SCANCODE_J}}}, {GameInput::X_AXIS_POS, {{1, SDL_SCANCODE_L}}},
        {GameInput::Y_AXIS_POS, {{1, SDL_SCANCODE_I}}}, {GameInput::Y_AXIS_NEG, {{1, SDL_SCANCODE_K}}},
    };
    for (const auto& [input, fields] : keyboard) zarninput::set_default_keyboard_mapping(input, fields);
}

} // namespace krv
