// Stand-ins for the input callbacks the serial bus and the VI thread use, until input
// evaluation and rumble are built: the game sees centred sticks and no buttons.
#include "host_callbacks.hpp"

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
