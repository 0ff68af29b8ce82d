// The controller state the game reads: device primitives and the evaluation of a player's
// controller and keyboard profiles.
#include "state.hpp"
#include "ui.hpp"

#include <SDL2/SDL_gamecontroller.h>

#include <algorithm>
#include <cmath>

namespace zarninput {

using detail::devices;

namespace {

// The highest button index accepted, inclusive.
constexpr int kMaxButton = 20;
// Signed axes run from 1 to 6 in either direction and stand for SDL axes 0 to 5; the sign selects
// the half of the axis.
constexpr int kMaxSignedAxis = 6;
constexpr int kScancodeReturn = 40;

// The controllers a player's bindings read, with controllers_mutex held.
template <typename F>
void for_player_controllers(int player, F&& f) {
    // In single-player mode every controller in the snapshot is visited, so any of them can drive
    // the game. Otherwise it is the one in the player's committed slot, and the player must
    // already be range-checked because the slot is indexed directly.
    auto& d = devices();
    if (d.single_player_mode.load()) {
        for (SDL_GameController* c : d.controller_snapshot) f(c);
    } else if (SDL_GameController* c = d.committed.slots[size_t(player)].controller) {
        f(c);
    }
}

// Returns how far the axis is pushed in the chosen direction. For signed axis -2, a raw -16384 on
// SDL axis 1 scales to -0.5 and is negated to 0.5; a raw 16384 becomes -0.5 and is clamped to 0.
float axis_of(SDL_GameController* c, int signed_axis) {
    const int axis = std::abs(signed_axis) - 1;
    float v = float(SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(axis))) * (1.0f / 32768.0f);
    if (signed_axis < 0) v = -v;
    return std::clamp(v, 0.0f, 1.0f);
}

bool is_key_down(int scancode) {
    const auto& d = devices();
    if (!d.keyboard_state || scancode < 0 || scancode >= d.keyboard_key_count) return false;
    // A key flagged as held at start reads as up for as long as its flag is set.
    if (scancode < detail::DeviceState::kHeldAtStartKeys && d.held_at_start[size_t(scancode)].load()) return false;
    return d.keyboard_state[scancode] != 0 && !is_alt_enter(scancode, d.keyboard_modifiers);
}

bool valid_player(int player) { return player >= 0 && player < kMaxPlayers; }

// Keyboard bindings ignore the player. The controller cases lock controllers_mutex inside the
// function they call, so this must not run with that mutex held. An unrecognised type, which the
// JSON reader lets through as a plain number, counts as 0.
float binding_value(int player, const InputField& field) {
    switch (InputType(field.input_type)) {
    case InputType::Keyboard: return is_key_down(field.input_id) ? 1.0f : 0.0f;
    case InputType::ControllerButton: return is_button_pressed(player, field.input_id) ? 1.0f : 0.0f;
    case InputType::ControllerAxis: return get_axis_value(player, field.input_id);
    default: return 0.0f;
    }
}

// The N64 button word's bit of each game input that has one.
struct ButtonBit {
    GameInput input;
    uint16_t bit;
};
// Inputs without an entry, such as the stick directions, never reach the button word; get_input
// reads the stick separately.
constexpr ButtonBit kButtonBits[] = {
    {A, 0x8000},         {B, 0x4000},         {Z, 0x2000},          {START, 0x1000},   {DPAD_UP, 0x0800},
    {DPAD_DOWN, 0x0400}, {DPAD_LEFT, 0x0200}, {DPAD_RIGHT, 0x0100}, {L, 0x0020},       {R, 0x0010},
    {C_UP, 0x0008},      {C_DOWN, 0x0004},    {C_LEFT, 0x0002},     {C_RIGHT, 0x0001},
};

// Value of a game input in a profile, read under the profile lock.
float input_value(int player, const detail::InputProfile& profile, GameInput input) {
    return get_bindings_value(player, profile.bindings[input]);
}

} // namespace

bool is_button_pressed(int player, int button) {
    if (!valid_player(player) || button < 0 || button > kMaxButton) return false;
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    bool pressed = false;
    for_player_controllers(player, [&](SDL_GameController* c) {
        if (SDL_GameControllerGetButton(c, SDL_GameControllerButton(button))) pressed = true;
    });
    return pressed;
}

float get_axis_value(int player, int signed_axis) {
    // Zero has to be refused because axis_of subtracts one from the magnitude and would ask SDL
    // for axis -1.
    if (!valid_player(player) || signed_axis == 0 || std::abs(signed_axis) > kMaxSignedAxis) return 0.0f;
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    float value = 0.0f;
    // The strongest push among the controllers wins; values are not added between controllers.
    for_player_controllers(player, [&](SDL_GameController* c) { value = std::max(value, axis_of(c, signed_axis)); });
    return std::min(value, 1.0f);
}

// Either bit of the 0x300 mask is enough, so each Alt key works alone. is_key_down uses this to
// keep the combination from counting as a Return press.
bool is_alt_enter(int scancode, uint16_t modifiers) { return scancode == kScancodeReturn && (modifiers & 0x300) != 0; }

// Adds the bindings and limits the sum: two axes at 0.3 and 0.4 give 0.7, and a held key with any
// axis gives 1.
float get_bindings_value(int player, std::span<const InputField> bindings) {
    float sum = 0.0f;
    for (const InputField& field : bindings) sum += binding_value(player, field);
    return std::clamp(sum, 0.0f, 1.0f);
}

bool is_bindings_pressed(int player, std::span<const InputField> bindings) {
    for (const InputField& field : bindings) {
        if (InputType(field.input_type) == InputType::ControllerAxis) {
            // An axis counts as pressed from half travel, so 0.49 does not press and 0.5 does.
            // Each binding is judged alone, so two weak axes do not add up to a press.
            if (get_axis_value(player, field.input_id) >= 0.5f) return true;
        } else if (binding_value(player, field) > 0.0f) {
            return true;
        }
    }
    return false;
}

float apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    // Without the general options (no settings yet) the stick has no dead zone.
    const float dz = float(detail::ui().general_option("joystick_deadzone").value_or(0.0) / 100.0);
    // Applied to each axis separately. What remains outside the zone is stretched so that output
    // starts at 0 on its edge and still reaches 1: with a setting of 10, dz is 0.1 and 0.55
    // becomes 0.45 / 0.9 = 0.5.
    auto apply = [dz](float v) {
        if (std::fabs(v) < dz) return 0.0f;
        return v > 0.0f ? (v - dz) / (1.0f - dz) : (v + dz) / (1.0f - dz);
    };
    *out_x = apply(x);
    *out_y = apply(y);
    return dz;
}

bool is_ui_capturing_input() { return detail::ui().is_context_capturing_input(); }

// Only sets bits, never clears them, so calls for several profiles combine in one word. A negative
// or unknown profile adds nothing.
void add_profile_buttons(uint16_t* buttons, int player, int profile) {
    if (profile < 0) return;
    // The profile lock is held while the bindings are evaluated, which takes controllers_mutex
    // inside it. Taking the two in the opposite order elsewhere risks a deadlock.
    auto lock = detail::lock_profiles_shared();
    const detail::InputProfile* p = detail::profile_at_locked(profile);
    if (!p) return;
    for (const ButtonBit& b : kButtonBits) {
        if (is_bindings_pressed(player, p->bindings[b.input])) *buttons |= b.bit;
    }
}

bool get_input(int player, uint16_t* buttons, float* x, float* y) {
    *buttons = 0;
    *x = 0.0f;
    *y = 0.0f;
    // The outputs were zeroed first, so while the UI has the input the game sees a neutral
    // controller, and the call still returns true.
    if (is_ui_capturing_input()) return true;

    int pad_profile = -1;
    int key_profile = -1;
    // Single-player mode uses its own pair of profiles, whatever player is asked for.
    if (is_single_player_mode()) {
        pad_profile = get_sp_controller_profile_index();
        key_profile = get_sp_keyboard_profile_index();
    } else {
        pad_profile = get_player_profile_index(player, InputDevice::Controller);
        key_profile = get_player_profile_index(player, InputDevice::Keyboard);
    }

    uint16_t word = 0;
    add_profile_buttons(&word, player, pad_profile);
    add_profile_buttons(&word, player, key_profile);

    float cx = 0.0f;
    float cy = 0.0f;
    float kx = 0.0f;
    float ky = 0.0f;
    {
        // Taken after add_profile_buttons has returned and released its own lock. Both profile
        // pointers are used only inside this block.
        auto lock = detail::lock_profiles_shared();
        if (const detail::InputProfile* p = pad_profile >= 0 ? detail::profile_at_locked(pad_profile) : nullptr) {
            // Each direction is a separate input between 0 and 1, so the difference lies between
            // -1 and 1, and opposite directions held together cancel.
            cx = input_value(player, *p, X_AXIS_POS) - input_value(player, *p, X_AXIS_NEG);
            cy = input_value(player, *p, Y_AXIS_POS) - input_value(player, *p, Y_AXIS_NEG);
        }
        if (const detail::InputProfile* p = key_profile >= 0 ? detail::profile_at_locked(key_profile) : nullptr) {
            kx = input_value(player, *p, X_AXIS_POS) - input_value(player, *p, X_AXIS_NEG);
            ky = input_value(player, *p, Y_AXIS_POS) - input_value(player, *p, Y_AXIS_NEG);
        }
    }
    float sx = 0.0f;
    float sy = 0.0f;
    // The dead zone applies to the controller profile alone; the keyboard profile's values are
    // added afterwards unfiltered. A stick at 0.5 plus a key at 1 gives 1.5, which the clamp
    // brings back to 1.
    apply_joystick_deadzone(cx, cy, &sx, &sy);
    *x = std::clamp(sx + kx, -1.0f, 1.0f);
    *y = std::clamp(sy + ky, -1.0f, 1.0f);
    *buttons = word;
    return true;
}

} // namespace zarninput
