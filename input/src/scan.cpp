// Binding capture: the controls page picks a slot, the next suitable device event fills it.
#include "state.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

namespace zarninput {

namespace {

struct ScanState {
    bool scanning = false;
    bool scan_ended = false;
    int player = -1;
    GameInput input = COUNT;
    int slot = -1;
    InputDevice device = InputDevice::None;
};

// Touched on the main thread only (event handling and the controls page).
ScanState g_scan;

void back_to_idle() {
    g_scan.scanning = false;
    g_scan.player = -1;
    g_scan.input = COUNT;
    g_scan.slot = -1;
    g_scan.device = InputDevice::None;
    g_scan.scan_ended = true;
}

} // namespace

void start_binding_scan(int player, GameInput input, int slot, InputDevice device) {
    g_scan.player = player;
    g_scan.input = input;
    g_scan.slot = slot;
    g_scan.device = device;
    g_scan.scanning = true;
    g_scan.scan_ended = false;
}

void cancel_binding_scan() { back_to_idle(); }

void finish_binding_scan(InputField field) {
    // A player without a profile for the scanned device has nowhere to store the binding.
    int profile = get_player_profile_index(g_scan.player, g_scan.device);
    if (g_scan.scanning && profile >= 0 && g_scan.slot >= 0 && uint32_t(g_scan.input) < kGameInputCount) {
        set_input_binding(profile, g_scan.input, size_t(g_scan.slot), field);
    }
    back_to_idle();
}

bool is_scanning_binding() { return g_scan.scanning; }
GameInput get_scanning_input() { return g_scan.input; }
InputDevice get_scanning_device() { return g_scan.device; }

bool is_scan_controller(int joystick_instance_id) {
    if (g_scan.device != InputDevice::Controller) return false;
    if (is_single_player_mode()) return true;
    if (!is_player_slot_valid(g_scan.player, false)) return false;
    SDL_GameController* controller = get_player_slot(g_scan.player, false)->controller;
    if (!controller) return false;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    return joystick && SDL_JoystickInstanceID(joystick) == joystick_instance_id;
}

bool has_scan_ended() { return g_scan.scan_ended; }
void clear_scan_ended() { g_scan.scan_ended = false; }

void detail::reset_binding_scan() { g_scan = ScanState{}; }

} // namespace zarninput
