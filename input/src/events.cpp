// SDL's events on the main thread: hot-plugging, motion samples, binding capture, player
// assignment, dropped files, and forwarding to the UI. Also the per-read snapshot of the game side.
#include "state.hpp"
#include "ui.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarninput {

using detail::devices;
using detail::ui;

namespace {

// SDL scancodes, numbered as in the key texts of inputs.cpp: F1 is 58, so F11 is 58 + 10 = 68.
constexpr int kScancodeF11 = 68;
constexpr int kScancodeEscape = 41;

// quit_requested stays set until detail::reset_events(); while it is set, poll_events() takes
// nothing more off the SDL queue.
struct EventState {
    std::vector<std::filesystem::path> dropped_files;
    bool quit_requested = false;
    bool game_seen_started = false;
};

EventState& events() {
    static EventState s;
    return s;
}

// Keeps events from the UI while an assignment or a binding scan listens, so a press meant as a
// binding does not also operate a menu. The scan-ended mark holds events back in the same way
// until poll_events() clears it.
void forward(const SDL_Event& event) {
    if (!is_assigning_or_scanning() && !has_scan_ended()) ui().queue_event(event);
}

bool is_menu_scan(GameInput input) { return input == TOGGLE_MENU || input == ACCEPT_MENU || input == APPLY_MENU; }

// Capture needs a non-zero sensitivity, a started game and a UI that is not capturing input. The
// cursor is hidden during capture and otherwise follows whether the UI's mouse is active.
void update_mouse_capture() {
    const auto sensitivity = ui().general_option("mouse_sensitivity");
    const bool wanted = sensitivity && *sensitivity != 0.0 && !is_ui_capturing_input() && ui().is_game_started();
    SDL_ShowCursor(!wanted && ui().is_mouse_active() ? 1 : 0);
    SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
}

// SDL's added event carries a device index, while its removed and input events carry an instance
// id, so the controller is registered under the instance id.
void controller_added(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (!controller) return;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    const int instance_id = SDL_JoystickInstanceID(joystick);
    const char* path = SDL_JoystickPath(joystick);
    std::printf("  Instance ID: %d\n", instance_id);
    std::printf("  Path: %s\n", path ? path : "(null)");
    std::fflush(stdout);
    add_controller(instance_id, controller);
    // SDL delivers sensor events once a sensor is enabled. Both sensors are required because the
    // motion update combines them.
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
    }
    const ControllerIdentity identity = get_controller_identity(controller);
    // In multiplayer an unknown controller gets a profile at once; in single player it waits in
    // the pending list until process_pending_controllers() runs.
    if (find_known_controller(identity) < 0) {
        if (is_single_player_mode()) {
            add_pending_controller(identity);
        } else {
            set_controller_profile(identity, get_or_create_controller_profile(identity));
        }
    }
    auto_assign_controller(controller);
}

void controller_removed(int instance_id) {
    std::printf("Controller removed: %d\n", instance_id);
    std::fflush(stdout);
    unassign_controller(find_controller(instance_id));
    remove_controller(instance_id);
}

// The sensors arrive as separate events. An acceleration sample is just stored, with 9.80665 m/s²
// becoming 1; a gyro sample drives the motion update, using the acceleration stored last.
void sensor_sample(const SDL_ControllerSensorEvent& e) {
    auto& d = devices();
    ControllerState& state = get_controller_state(e.which);
    if (e.sensor == SDL_SENSOR_ACCEL) {
        std::lock_guard lock(d.controllers_mutex);
        for (int i = 0; i < 3; ++i) state.accel[size_t(i)] = e.data[i] / 9.80665f;
        return;
    }
    if (e.sensor != SDL_SENSOR_GYRO) return;
    float pitch = 0.0f;
    float yaw = 0.0f;
    {
        std::lock_guard lock(d.controllers_mutex);
        const float rate = 57.29578f;
        // Timestamps are in milliseconds, and the unsigned difference survives a wrap of the
        // counter: from 0xFFFFFFFE to 3 is 5, so dt is 0.005 s.
        const float dt = float(uint32_t(e.timestamp - state.last_gyro_timestamp)) * 0.001f;
        state.motion.update(e.data[0] * rate, e.data[1] * rate, e.data[2] * rate, state.accel[0], state.accel[1],
                            state.accel[2], dt);
        state.last_gyro_timestamp = e.timestamp;

        const Vec3& g = state.motion.calibrated_gyro;
        Vec3 down = state.motion.pose.gravity;
        const float length = std::sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
        if (length != 0.0f) {
            for (float& c : down) c /= length;
        }
        // Yaw is measured about gravity, so it still works with a tilted controller. Its size is
        // the whole y-z rate, capped at 1.41 times the part about gravity. With down (0, -1, 0)
        // and rates y 3 and z 4, world_yaw is -3, the length 5 is capped to 4.23, and yaw is 4.23.
        const float world_yaw = down[1] * g[1] + down[2] * g[2];
        const float magnitude = std::min(std::sqrt(g[1] * g[1] + g[2] * g[2]), 1.41f * std::fabs(world_yaw));
        pitch = g[0];
        yaw = world_yaw > 0.0f ? -magnitude : magnitude;
    }
    add_gyro_delta(e.which, pitch, yaw);
}

void controller_button_down(const SDL_Event& event) {
    const int button = event.cbutton.button;
    if (!is_scanning_binding() || !is_scan_controller(event.cbutton.which)) {
        forward(event);
        return;
    }
    const int profile = is_single_player_mode() ? get_sp_controller_profile_index()
                                                : get_controller_profile_index(find_controller(event.cbutton.which));
    if (profile >= 0) {
        // A button bound to TOGGLE_MENU in the profile in use cancels the scan instead of being
        // bound. The test precedes the device check, so it ends a keyboard scan as well.
        for (size_t slot = 0; slot < 2; ++slot) {
            const InputField& f = get_input_binding(profile, TOGGLE_MENU, slot);
            if (f.input_type != 0 && f.input_id == button) {
                cancel_binding_scan();
                return;
            }
        }
    }
    if (get_scanning_device() != InputDevice::Controller) return;
    const bool dpad = button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    if (dpad && is_menu_scan(get_scanning_input())) return;
    finish_binding_scan({uint32_t(InputType::ControllerButton), button});
}

void controller_axis(const SDL_Event& event) {
    if (!is_scan_controller(event.caxis.which)) {
        forward(event);
        return;
    }
    if (is_menu_scan(get_scanning_input())) return;
    const int axis = event.caxis.axis;
    const float value = float(event.caxis.value) / 32768.0f;
    // More than half travel is needed, so a stick near rest is not bound: 16384 gives exactly 0.5
    // and is ignored.
    if (value <= 0.5f && value >= -0.5f) return;
    SDL_Event pushed{};
    pushed.type = SDL_USEREVENT;
    pushed.user.code = axis;
    ui().queue_event(pushed);
    // Axes are stored one-based with the direction as the sign, because 0 cannot carry one: axis 0
    // pushed negative becomes -1. InputField::to_string() decodes the same form.
    finish_binding_scan({uint32_t(InputType::ControllerAxis), value > 0.5f ? axis + 1 : -(axis + 1)});
}

void key_down(const SDL_Event& event) {
    const int scancode = event.key.keysym.scancode;
    const bool alt_enter = is_alt_enter(scancode, event.key.keysym.mod);
    if (scancode == kScancodeF11 || alt_enter) ui().toggle_window_mode();
    // A running scan swallows keys. Escape cancels it for either device, and other keys are bound
    // just when the keyboard is being scanned.
    if (is_scanning_binding()) {
        if (scancode == kScancodeEscape) {
            cancel_binding_scan();
        } else if (get_scanning_device() == InputDevice::Keyboard) {
            finish_binding_scan({uint32_t(InputType::Keyboard), scancode});
        }
        return;
    }
    if (!alt_enter) forward(event);
}

} // namespace

bool is_assigning_or_scanning() { return is_assignment_accepting() || is_scanning_binding(); }

// Returns true when the program should quit, which happens for a quit request before the game has
// started; later requests open the prompt instead. Held-key repeats outside menus return early and
// so miss process_assignment_event() too.
bool handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        if (!ui().is_game_started()) {
            ui().quit_game();
            return true;
        }
        ui().open_quit_game_prompt();
        ui().activate_mouse_mode();
        break;
    case SDL_KEYDOWN:
        // Held keys repeat into menus only.
        if (event.key.repeat && !is_ui_capturing_input()) return false;
        key_down(event);
        break;
    case SDL_MOUSEMOTION:
        if (!is_ui_capturing_input()) add_mouse_delta(float(event.motion.xrel), float(event.motion.yrel));
        forward(event);
        break;
    case SDL_MOUSEWHEEL:
        add_mouse_wheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
        forward(event);
        break;
    case SDL_CONTROLLERAXISMOTION: controller_axis(event); break;
    case SDL_CONTROLLERBUTTONDOWN: controller_button_down(event); break;
    case SDL_CONTROLLERBUTTONUP: ui().queue_event(event); break;
    case SDL_CONTROLLERDEVICEADDED: controller_added(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: controller_removed(event.cdevice.which); break;
    case SDL_CONTROLLERSENSORUPDATE: sensor_sample(event.csensor); break;
    case SDL_DROPBEGIN: events().dropped_files.clear(); break;
    case SDL_DROPFILE:
        if (event.drop.file) {
            // SDL passes the name as UTF-8, and char8_t makes the path read it that way whatever
            // the platform's narrow encoding. SDL2 leaves freeing the string to the receiver.
            events().dropped_files.emplace_back(std::u8string(reinterpret_cast<const char8_t*>(event.drop.file)));
            SDL_free(event.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE: ui().drop_files(events().dropped_files); break;
    default: forward(event); break;
    }
    process_assignment_event(event);
    return false;
}

bool poll_events() {
    EventState& s = events();
    SDL_Event event;
    while (!s.quit_requested && SDL_PollEvent(&event)) {
        s.quit_requested = handle_event(event);
        if (!s.quit_requested) update_mouse_capture();
    }
    // Cleared after the queue is drained, so while the mark is set, forward() withholds the rest
    // of this poll's events.
    clear_scan_ended();
    if (!s.game_seen_started && ui().is_game_started()) {
        s.game_seen_started = true;
        ui().refresh_mod_menu();
    }
    return s.quit_requested;
}

// Motion gathered since the previous call becomes the delta for this read, and the accumulators
// restart at zero so no movement is counted twice.
void poll_input() {
    auto& d = devices();
    d.keyboard_state = SDL_GetKeyboardState(&d.keyboard_key_count);
    d.keyboard_modifiers = uint16_t(SDL_GetModState());
    const int keys = std::min(d.keyboard_key_count, detail::DeviceState::kHeldAtStartKeys);
    for (int k = 0; k < keys; ++k)
        if (d.keyboard_state[k] == 0) d.held_at_start[size_t(k)] = false;
    // controllers_mutex is taken before motion_mutex, the order detail::reset_input_state() also
    // uses; reversing it in one place could deadlock.
    std::lock_guard lock(d.controllers_mutex);
    d.controller_snapshot.clear();
    for (auto& [id, record] : d.controllers) {
        if (record.controller) d.controller_snapshot.push_back(record.controller);
    }
    std::lock_guard motion_lock(d.motion_mutex);
    for (auto& [id, record] : d.controllers) {
        record.aim_delta[0] = record.aim_delta_accum[0];
        record.aim_delta[1] = record.aim_delta_accum[1];
        record.aim_delta_accum[0] = record.aim_delta_accum[1] = 0.0f;
    }
    d.mouse_delta[0] = d.mouse_delta_accum[0];
    d.mouse_delta[1] = d.mouse_delta_accum[1];
    d.mouse_delta_accum[0] = d.mouse_delta_accum[1] = 0.0f;
}

// Marks the keys that are down at this moment. poll_input() lifts a key's mark once it sees that
// key released, so a key held across the call has to be let go first.
void ignore_keys_down_now() {
    auto& d = devices();
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    for (int k = 0; k < std::min(count, detail::DeviceState::kHeldAtStartKeys); ++k)
        d.held_at_start[size_t(k)] = state[k] != 0;
}

void detail::reset_events() { events() = EventState{}; }

} // namespace zarninput
