// Default bindings: built-in tables that the program's entry may replace until the first read.
#include "state.hpp"

#include <array>
#include <mutex>
#include <stdexcept>

namespace zarninput {

namespace {

constexpr uint32_t kKey = uint32_t(InputType::Keyboard);
constexpr uint32_t kButton = uint32_t(InputType::ControllerButton);
constexpr uint32_t kAxis = uint32_t(InputType::ControllerAxis);

using DefaultTable = std::array<std::vector<InputField>, kGameInputCount>;

DefaultTable builtin_keyboard() {
    return {{
        {{kKey, 26}},  // Up: W
        {{kKey, 22}},  // Down: S
        {{kKey, 4}},   // Left: A
        {{kKey, 7}},   // Right: D
        {{kKey, 44}},  // A: Space
        {{kKey, 225}}, // B: Left Shift
        {{kKey, 20}},  // Z: Q
        {{kKey, 8}},   // L: E
        {{kKey, 21}},  // R: R
        {{kKey, 40}},  // Start: Return
        {{kKey, 82}},  // C Up: Up arrow
        {{kKey, 81}},  // C Down: Down arrow
        {{kKey, 80}},  // C Left: Left arrow
        {{kKey, 79}},  // C Right: Right arrow
        {{kKey, 12}},  // D-Pad Up: I
        {{kKey, 14}},  // D-Pad Down: K
        {{kKey, 13}},  // D-Pad Left: J
        {{kKey, 15}},  // D-Pad Right: L
        {{kKey, 41}},  // Toggle Menu: Escape
        {{kKey, 40}},  // Accept: Return
        // F15 to F17 are the keys the UI's own table gives these actions; no keyboard has them,
        // so a key a user can press comes second.
        {{kKey, 106}, {kKey, 42}}, // Back: F15, Backspace
        {{kKey, 9}},               // Apply: F
        {{kKey, 107}, {kKey, 75}}, // Tab Left: F16, Page Up
        {{kKey, 108}, {kKey, 78}}, // Tab Right: F17, Page Down
    }};
}

DefaultTable builtin_controller() {
    return {{
        {{kAxis, -2}},
        {{kAxis, 2}},
        {{kAxis, -1}},
        {{kAxis, 1}},
        {{kButton, 0}},
        {{kButton, 2}},
        {{kAxis, 5}},
        {{kButton, 9}},
        {{kAxis, 6}},
        {{kButton, 6}},
        {{kAxis, -4}, {kButton, 8}},
        {{kAxis, 4}, {kButton, 10}},
        {{kAxis, -3}, {kButton, 3}},
        {{kAxis, 3}, {kButton, 1}},
        {{kButton, 11}},
        {{kButton, 12}},
        {{kButton, 13}},
        {{kButton, 14}},
        {{kButton, 4}},
        {{kButton, 0}},
        {{kButton, 2}},
        {{kButton, 3}, {kButton, 6}},
        {{kButton, 9}},
        {{kButton, 10}},
    }};
}

struct Defaults {
    std::mutex mutex;
    DefaultTable keyboard = builtin_keyboard();
    DefaultTable controller = builtin_controller();
    bool used = false;
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

const std::vector<InputField> kEmpty;

void set_default(DefaultTable Defaults::*table, GameInput input, const std::vector<InputField>& fields) {
    Defaults& d = defaults();
    std::lock_guard lock(d.mutex);
    if (d.used) throw std::runtime_error("Cannot set default mapping after it has been used.");
    if (static_cast<uint32_t>(input) >= kGameInputCount) {
        throw std::out_of_range("game input " + std::to_string(static_cast<uint32_t>(input)) + " out of range");
    }
    (d.*table)[input] = fields;
}

} // namespace

const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input) {
    Defaults& d = defaults();
    std::lock_guard lock(d.mutex);
    d.used = true;
    // Frozen from here on, so the returned list never changes under its reader.
    if (static_cast<uint32_t>(input) >= kGameInputCount) return kEmpty;
    if (device == InputDevice::Keyboard) return d.keyboard[input];
    if (device == InputDevice::Controller) return d.controller[input];
    return kEmpty;
}

void set_default_controller_mapping(GameInput input, const std::vector<InputField>& fields) {
    set_default(&Defaults::controller, input, fields);
}

void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& fields) {
    set_default(&Defaults::keyboard, input, fields);
}

void detail::reset_defaults() {
    Defaults& d = defaults();
    std::lock_guard lock(d.mutex);
    d.keyboard = builtin_keyboard();
    d.controller = builtin_controller();
    d.used = false;
}

} // namespace zarninput
