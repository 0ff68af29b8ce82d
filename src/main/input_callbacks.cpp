// The input library behind the serial bus's controller reads and the VI thread's rumble tick.
#include "host_callbacks.hpp"

#include "zarninput/zarninput.hpp"

namespace krv {

namespace {
// The runtime's table takes a result the input library does not give.
int set_rumble(int port, bool on) {
    zarninput::set_rumble(port, on);
    return 0;
}
} // namespace

n64os::InputCallbacks input_callbacks() { return {zarninput::poll_input, zarninput::get_input, set_rumble, nullptr}; }
void vi_callback() { zarninput::update_rumble(); }

} // namespace krv
