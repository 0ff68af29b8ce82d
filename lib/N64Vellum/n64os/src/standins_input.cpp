// Stand-ins for the controller input layer until it is built: no controller answers.
#include "n64os/input.hpp"

namespace n64os {

void set_input_callbacks(const InputCallbacks&) {}
int32_t input_init_controllers(uint8_t*, uint8_t* bit_pattern, int32_t) {
    *bit_pattern = 0;
    return 0;
}
void input_poll() {}
void input_set_rumble(int, bool) {}
void input_read_pads(PadRecord* pads) {
    for (int i = 0; i < 4; ++i) pads[i].error = 8;
}

} // namespace n64os
