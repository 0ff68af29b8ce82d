// The layer between the serial-bus emulation and the program's input callbacks.
#pragma once

#include <cstdint>

#include "n64os/callbacks.hpp"

namespace zarn {

// The PIF's controller channels.
constexpr int kControllerChannels = 4;

// A channel's pad as the PIF emulation reads it.
struct PadRecord {
    uint16_t buttons = 0;
    int8_t stick_x = 0;
    int8_t stick_y = 0;
    uint8_t error = 0;
};

void set_input_callbacks(const n64os::InputCallbacks& callbacks);
// The callbacks set last (a test's seam goes in front of the program's).
const n64os::InputCallbacks& input_callbacks();
// Fills the four os_cont_status records at status_records and the bit pattern; returns 0.
int32_t input_init_controllers(uint8_t* rdram, uint8_t* bit_pattern, int32_t status_records);
void input_poll();
void input_set_rumble(int port, bool on);
// Fills the channels below the channel count (none before the first input_init_controllers,
// then four); a port with nothing to report gets error 8 and keeps its other fields.
void input_read_pads(PadRecord* pads);

// The host stick (a point in the unit disc, further out is capped) as the signed bytes of
// the console's stick, whose reach is an octagon: 82 along an axis, 69 on a diagonal.
void map_stick_to_octagon(float x, float y, int8_t* stick_x, int8_t* stick_y);

} // namespace zarn
