// Controller status and pad reads for the serial-bus emulation, answered from the program's
// input callbacks. Runs on game threads only (one at a time), so it holds no lock.
#include "zarn/input.hpp"

#include "zarn/abi.hpp"

#include <cmath>

namespace zarn {

namespace {

n64os::InputCallbacks g_callbacks;
int32_t g_channel_count = 0;

// Error byte of a channel that does not answer.
constexpr uint8_t kContNoResponse = 8;

namespace cont_status {
constexpr uint32_t size = 4;
constexpr uint32_t type = 0x00;   // u16
constexpr uint32_t status = 0x02; // u8
constexpr uint32_t error = 0x03;  // u8
} // namespace cont_status

constexpr uint16_t kTypeStandardController = 5;

} // namespace

void set_input_callbacks(const n64os::InputCallbacks& callbacks) { g_callbacks = callbacks; }
const n64os::InputCallbacks& input_callbacks() { return g_callbacks; }

int32_t input_init_controllers(uint8_t* rdram, uint8_t* bit_pattern, int32_t status_records) {
    g_channel_count = kControllerChannels;
    *bit_pattern = 0;
    const uint32_t base = uint32_t(status_records);
    for (int i = 0; i < kControllerChannels; ++i) {
        const uint32_t rec = base + cont_status::size * uint32_t(i);
        if (!g_callbacks.get_connected_device_info) {
            rdram_write_u8(rdram, rec + cont_status::error, kContNoResponse);
            continue;
        }
        const n64os::ConnectedDeviceInfo info = g_callbacks.get_connected_device_info(i);
        if (info.connected_device == 0) {
            rdram_write_u8(rdram, rec + cont_status::error, kContNoResponse);
            continue;
        }
        rdram_write_u16(rdram, rec + cont_status::type, info.connected_device == 1 ? kTypeStandardController : 0);
        rdram_write_u8(rdram, rec + cont_status::status, info.connected_pak != 0 ? 1 : 0);
        rdram_write_u8(rdram, rec + cont_status::error, 0);
        *bit_pattern = uint8_t(*bit_pattern | (1u << i));
    }
    return 0;
}

void input_poll() {
    if (g_callbacks.poll_input) g_callbacks.poll_input();
}

void input_set_rumble(int port, bool on) {
    if (g_callbacks.set_rumble) g_callbacks.set_rumble(port, on);
}

void map_stick_to_octagon(float x, float y, int8_t* stick_x, int8_t* stick_y) {
    // A broken host value reads as a centred stick rather than an undefined conversion.
    if (std::isnan(x)) x = 0.0f;
    if (std::isnan(y)) y = 0.0f;
    const float m = std::fmin(1.0f, std::sqrt(x * x + y * y));
    const float a = std::atan2(y, x);
    float r = std::fmod(a + 6.2831855f, 1.5707964f);
    if (r > 0.7853982f) r = 1.5707964f - r;
    const float d = 80.7239f / std::sin(3.1415927f - r - 1.3941457f) * m;
    *stick_x = int8_t(std::trunc(std::cos(a) * d));
    *stick_y = int8_t(std::trunc(std::sin(a) * d));
}

void input_read_pads(PadRecord* pads) {
    for (int i = 0; i < g_channel_count; ++i) {
        uint16_t buttons = 0;
        float x = 0.0f, y = 0.0f;
        if (g_callbacks.get_input && g_callbacks.get_input(i, &buttons, &x, &y)) {
            pads[i].buttons = buttons;
            map_stick_to_octagon(x, y, &pads[i].stick_x, &pads[i].stick_y);
            pads[i].error = 0;
        } else {
            pads[i].error = kContNoResponse;
        }
    }
}

} // namespace zarn
