// The program's host callbacks handed to the runtime, and the stand-ins behind some of them.
#pragma once

#include <cstdint>
#include <string>

#include "n64os/callbacks.hpp"

namespace krv {

// Audio output (SDL queue, or a clock-driven imitation of one without a device).
void reset_audio(uint32_t rate);
n64os::AudioCallbacks audio_callbacks();
struct AudioOutputStatus {
    uint32_t device_id;
    uint32_t device_rate;
    uint32_t reset_count;
};
AudioOutputStatus audio_output_status();
// The millisecond clock the imitation and the statistics run on (SDL's tick by default);
// tests drive it by hand.
void set_audio_clock(uint64_t (*now_ms)());

// The RSP microcode selector and the program's host microcodes.
n64os::RspMicrocode get_rsp_microcode(const n64os::OSTask* task);
n64os::RspExitReason noop_ucode(uint8_t* rdram, uint32_t ucode);
n64os::RspExitReason logged_audio_ucode(uint8_t* rdram, uint32_t ucode);

// Controller input for the serial bus, and the per-tick rumble drive.
n64os::InputCallbacks input_callbacks();
void vi_callback();

// Single-player mode off, one to four players, and the program's default bindings.
void set_input_defaults();

// Diagnostic aids.
void install_crash_handlers();
void arm_renderdoc_capture();
void start_diagnostic_threads();

} // namespace krv
