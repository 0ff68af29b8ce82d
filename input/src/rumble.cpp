// The game's Rumble Pak motor switches become a smoothly rising and decaying rumble, sent to the
// physical controllers once per VI tick.
#include "state.hpp"
#include "ui.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace zarninput {

using detail::devices;

namespace {

// Each flag stands alone and publishes no other data, so relaxed order is enough between
// set_rumble and update_rumble.
std::array<std::atomic<uint8_t>, kMaxPlayers> g_requested{};
std::array<float, kMaxPlayers> g_level{}; // VI thread only

// Sends the amplitude to the high-frequency motor only. The duration is 1,000,000 ms, so an effect
// outlasts the tick and the next call replaces it. One failure sets rumble_failed, and this record
// is skipped from then on.
void drive(ControllerState* record, uint16_t amplitude) {
    if (!record || record->rumble_failed || !record->controller) return;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(record->controller);
    if (!joystick || SDL_JoystickRumble(joystick, 0, amplitude, 1000000) != 0) record->rumble_failed = true;
}

// The pointer leads into the controllers map, so hold controllers_mutex for as long as it is used.
ControllerState* record_of(SDL_GameController* controller) {
    for (auto& [id, record] : devices().controllers) {
        if (record.controller == controller) return &record;
    }
    return nullptr;
}

} // namespace

void set_rumble(int controller_num, bool on) {
    if (controller_num < 0 || controller_num >= kMaxPlayers) return;
    g_requested[size_t(controller_num)].store(on ? 1 : 0, std::memory_order_relaxed);
}

void update_rumble() {
    const auto strength = detail::ui().general_option("rumble_strength");
    if (!strength) return;
    auto& d = devices();
    const bool single = d.single_player_mode.load();
    const size_t channels = single ? 1 : std::min<size_t>(get_player_count(), kMaxPlayers);
    for (size_t i = 0; i < channels; ++i) {
        float& level = g_level[i];
        if (g_requested[i].load(std::memory_order_relaxed) == 1) {
            // Six ticks take the level from 0 to 1. The constant subtracted in the decay brings it
            // to exactly 0, which the factor alone would only approach.
            level = std::min(level + 0.17f, 1.0f);
        } else {
            level = std::max(level * 0.92f - 0.01f, 0.0f);
        }
        const uint16_t amplitude = detail::rumble_amplitude(*strength, level);

        std::lock_guard lock(d.controllers_mutex);
        if (single) {
            // In single-player mode every controller follows channel 0.
            for (SDL_GameController* c : d.controller_snapshot) drive(record_of(c), amplitude);
        } else if (SDL_GameController* c = d.committed.slots[i].controller) {
            drive(record_of(c), amplitude);
        }
    }
}

float detail::rumble_level(int controller_num) { return g_level[size_t(controller_num)]; }

uint16_t detail::rumble_amplitude(double strength, float level) {
    // The settings are read as stored; out of range, the conversion below would be undefined.
    if (!(strength > 0.0)) strength = 0.0; // NaN too
    if (strength > 100.0) strength = 100.0;
    // Smoothstep curve: level 0.5 gives 0.25 * 2 = 0.5, which at strength 50 makes an amplitude of
    // 16383.
    const float s = level * level * (3.0f - 2.0f * level);
    return uint16_t(strength * 65535.0 / 100.0 * double(s));
}

void detail::reset_rumble() {
    for (auto& r : g_requested) r = 0;
    g_level.fill(0.0f);
}

} // namespace zarninput
