// Open controllers with their per-controller state, the aim and mouse sums, and the player tables.
#pragma once

#include "zarninput/motion.hpp"
#include "zarninput/zarninput.hpp"

#include <chrono>
#include <cstdint>

namespace zarninput {

struct ControllerState {
    SDL_GameController* controller = nullptr;
    Vec3 accel{}; // latest accelerometer sample in g
    MotionSensor motion;
    uint32_t last_gyro_timestamp = 0;        // SDL event time (ms) of the last gyro sample
    float aim_delta[2] = {0.0f, 0.0f};       // pitch, yaw: per-poll snapshot
    float aim_delta_accum[2] = {0.0f, 0.0f}; // pitch, yaw: running sum
    bool rumble_failed = false;
};

struct PlayerSlot {
    SDL_GameController* controller = nullptr;
    bool keyboard = false;
    int64_t assigned_at = 0; // nanoseconds since the runtime's start
};

constexpr int kMaxPlayers = 128;

// ---- Controller records, keyed by SDL joystick instance id ----
SDL_GameController* find_controller(int instance_id); // creates no record
// Finds or creates the record; the reference stays valid until the device is removed.
ControllerState& get_controller_state(int instance_id);
void add_controller(int instance_id, SDL_GameController* controller);
void remove_controller(int instance_id);

// ---- Aim and mouse sums ----
void add_gyro_delta(int instance_id, float pitch, float yaw);
void add_mouse_delta(float dx, float dy);
void add_mouse_wheel(int steps);

// ---- Player tables (in_assignment selects the table of a running assignment) ----
// Null for an index outside 0..127.
PlayerSlot* get_player_slot(int player, bool in_assignment);
bool is_player_slot_valid(int player, bool in_assignment);
InputDevice get_player_device(int player, bool in_assignment);
bool has_min_players_assigned();
bool is_assigning_players();
bool is_next_player_to_assign(int player);
bool is_assignment_accepting();
bool can_finish_player_assignment();
bool has_keyboard_player();
std::chrono::nanoseconds get_time_since_assigned(int player);

} // namespace zarninput
