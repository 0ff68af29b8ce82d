// Process-wide state of the input library, shared by its source files.
#pragma once

#include "zarninput/devices.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarninput::detail {

struct PlayerTable {
    std::array<PlayerSlot, kMaxPlayers> slots{};
    uint64_t count = 0;
};

// Keyboard, controllers, aim and mouse sums, players.
struct DeviceState {
    // Keyboard snapshot: SDL's own array, refreshed once per controller read.
    const uint8_t* keyboard_state = nullptr;
    int keyboard_key_count = 0;
    uint16_t keyboard_modifiers = 0;
    // The keys that were down as the game was started, which count for the game only once they
    // are let go (the UI's Return that starts the game is also the game's Start: held into its
    // first frame, the game opens its Controller Pak manager instead of its intro).
    static constexpr int kHeldAtStartKeys = 512;
    std::array<std::atomic<bool>, kHeldAtStartKeys> held_at_start{};

    // Order: controllers_mutex before motion_mutex.
    std::mutex controllers_mutex;
    std::mutex motion_mutex;
    // Node-based, so a record's address survives other records coming and going.
    std::unordered_map<int, ControllerState> controllers;
    std::vector<SDL_GameController*> controller_snapshot;

    float mouse_delta_accum[2] = {0.0f, 0.0f};
    float mouse_delta[2] = {0.0f, 0.0f};
    std::atomic<int32_t> mouse_wheel_total{0};

    PlayerTable committed;
    PlayerTable assignment;
    std::atomic<bool> single_player_mode{false};
    bool assigning = false;
    uint64_t min_players = 0;
    uint64_t max_players = 0;
    bool controls_refresh_pending = false;
};

DeviceState& devices();

struct InputProfile {
    std::string key;
    std::string name;
    InputDevice device = InputDevice::None;
    std::array<std::array<InputField, 2>, kGameInputCount> bindings{};
    bool custom = false;
};

struct KnownController {
    ControllerIdentity identity;
    int profile = -1;
};

struct PlayerProfiles {
    std::atomic<int> controller{0};
    std::atomic<int> keyboard{0};
};

// Profiles grow on the main thread while the game's controller read evaluates them, so the
// table is a deque (profiles never move) guarded by a shared mutex (its index never tears):
// readers hold it shared, every change holds it exclusively.
struct ProfileState {
    std::shared_mutex mutex;
    std::deque<InputProfile> profiles;
    std::unordered_map<std::string, int> by_key;
    std::vector<int> custom_controller;
    std::vector<int> custom_keyboard;
    std::atomic<int> sp_keyboard{-1};
    std::atomic<int> sp_controller{-1};

    std::array<PlayerProfiles, kMaxPlayers> players;

    std::vector<KnownController> known;
    std::unordered_map<uint64_t, int> known_by_hash;
    std::unordered_map<uint64_t, ControllerIdentity> pending;
};

ProfileState& profiles();

// Takes the lock for reading a profile's bindings with the two calls below.
std::shared_lock<std::shared_mutex> lock_profiles_shared();
// Profile lookup with the lock already held; null for an index that names no profile.
const InputProfile* profile_at_locked(int profile);

// Back to the state before the program's entry ran (defaults open again, no profiles,
// no controllers, no players). Test seam.
void reset_input_state();
void reset_defaults();
void reset_binding_scan();

void reset_events();
void reset_rumble();
float rumble_level(int controller_num); // the smoothed motor level, 0 to 1
// The motor amplitude for a motor level (0 to 1) at the user's rumble strength in percent; a
// strength outside 0 to 100 (a hand-edited setting) counts as the nearer end.
uint16_t rumble_amplitude(double strength, float level);

// The process's time base, the one the runtime counts from.
void time_since_start(std::chrono::nanoseconds* out);

} // namespace zarninput::detail
