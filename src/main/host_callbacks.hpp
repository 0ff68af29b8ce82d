// The program's host callbacks handed to the runtime, and the stand-ins behind some of them.
#pragma once

#include <cstdint>
#include <string>

#include "n64os/callbacks.hpp"

namespace krv {

// Audio output (SDL queue).
void reset_audio(uint32_t rate);
n64os::AudioCallbacks audio_callbacks();

// Controller input for the serial bus, and the per-tick rumble drive.
n64os::InputCallbacks input_callbacks();
void vi_callback();

// Diagnostic aids.
void install_crash_handlers();
void arm_renderdoc_capture();
void start_diagnostic_threads();

} // namespace krv
