// Stand-ins for the input library's services until it is linked: defaults are recorded,
// events are pumped, and the game sees centred sticks and no buttons.
#include "host_callbacks.hpp"
#include "input_standins.hpp"

#include <SDL2/SDL.h>

#include <map>

namespace zarninput {

namespace {
std::map<GameInput, std::vector<InputField>> g_controller_defaults;
std::map<GameInput, std::vector<InputField>> g_keyboard_defaults;
} // namespace

void set_default_controller_mapping(GameInput input, const std::vector<InputField>& fields) {
    g_controller_defaults[input] = fields;
}
void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& fields) {
    g_keyboard_defaults[input] = fields;
}
void set_single_player_mode(bool) {}
void set_player_count_limits(int, int) {}

bool poll_events() {
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) quit = true;
    return quit;
}

} // namespace zarninput

namespace krv {

namespace {
void poll_input() {}
bool get_input(int, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0.0f;
    *y = 0.0f;
    return true;
}
int set_rumble(int port, bool) { return port; }
} // namespace

n64os::InputCallbacks input_callbacks() { return {poll_input, get_input, set_rumble, nullptr}; }
void vi_callback() {}

} // namespace krv
