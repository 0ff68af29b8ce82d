// The input services the program's start and callbacks use, until the input library is linked.
#pragma once

#include <cstdint>
#include <vector>

namespace zarninput {

enum class GameInput : uint32_t {
    Y_AXIS_POS, Y_AXIS_NEG, X_AXIS_NEG, X_AXIS_POS, A, B, Z, L, R, START,
    C_UP, C_DOWN, C_LEFT, C_RIGHT, DPAD_UP, DPAD_DOWN, DPAD_LEFT, DPAD_RIGHT,
    TOGGLE_MENU, ACCEPT_MENU, BACK_MENU, APPLY_MENU, TAB_LEFT_MENU, TAB_RIGHT_MENU,
};

struct InputField {
    uint32_t input_type;
    int32_t input_id;
};

void set_default_controller_mapping(GameInput input, const std::vector<InputField>& fields);
void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& fields);
void set_single_player_mode(bool single_player);
void set_player_count_limits(int min_players, int max_players);
bool poll_events();

} // namespace zarninput
