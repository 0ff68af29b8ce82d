// Controller records, aim and mouse sums, and the queries of the player tables.
#include "state.hpp"

#include "platform/clock.hpp"

namespace zarninput {

namespace detail {
// A function-local static is built on first use, so other static initialisers can call this
// whatever order they run in.
DeviceState& devices() {
    static DeviceState s;
    return s;
}
} // namespace detail

using detail::devices;

void detail::time_since_start(std::chrono::nanoseconds* out) {
    *out = std::chrono::nanoseconds(platform::nanoseconds_since_start());
}

// Uses find rather than [], so asking about an unknown id does not create a record.
SDL_GameController* find_controller(int instance_id) {
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    auto it = d.controllers.find(instance_id);
    return it == d.controllers.end() ? nullptr : it->second.controller;
}

// Creates an empty record when the id is unknown, unlike find_controller.
ControllerState& get_controller_state(int instance_id) {
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    return d.controllers[instance_id];
}

void add_controller(int instance_id, SDL_GameController* controller) {
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    // Sets just the handle, so a record already created by gyro data keeps its sums.
    d.controllers[instance_id].controller = controller;
}

// Drops the whole record, including the aim sums. The SDL handle is not closed here.
void remove_controller(int instance_id) {
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    d.controllers.erase(instance_id);
}

void add_gyro_delta(int instance_id, float pitch, float yaw) {
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    ControllerState& state = d.controllers[instance_id];
    // The sums have their own mutex, taken here after controllers_mutex. Code that needs both must
    // keep this order, or two threads could each wait for the other.
    std::lock_guard motion_lock(d.motion_mutex);
    state.aim_delta_accum[0] += pitch;
    state.aim_delta_accum[1] += yaw;
}

void add_mouse_delta(float dx, float dy) {
    auto& d = devices();
    std::lock_guard lock(d.motion_mutex);
    d.mouse_delta_accum[0] += dx;
    d.mouse_delta_accum[1] += dy;
}

// Relaxed ordering is enough for a running total that publishes no other data.
void add_mouse_wheel(int steps) { devices().mouse_wheel_total.fetch_add(steps, std::memory_order_relaxed); }

bool is_single_player_mode() { return devices().single_player_mode.load(); }

void set_player_count_limits(size_t min_players, size_t max_players) {
    auto& d = devices();
    d.min_players = min_players;
    d.max_players = max_players;
}

size_t get_max_number_of_players() {
    auto& d = devices();
    return is_single_player_mode() ? 1 : size_t(d.max_players);
}

size_t get_player_count() { return size_t(devices().committed.count); }

namespace {
// Picks the table being filled during assignment, or the committed one that get_input's
// controllers come from.
detail::PlayerTable& table(bool in_assignment) { return in_assignment ? devices().assignment : devices().committed; }
} // namespace

// Checks against the fixed number of slots, not the number of players. With a count of 2, slot 2
// can be fetched here if kMaxPlayers allows it, while is_player_slot_valid(2) is false.
PlayerSlot* get_player_slot(int player, bool in_assignment) {
    if (player < 0 || player >= kMaxPlayers) return nullptr;
    return &table(in_assignment).slots[size_t(player)];
}

bool is_player_slot_valid(int player, bool in_assignment) {
    return player >= 0 && player < kMaxPlayers && uint64_t(player) < table(in_assignment).count;
}

InputDevice get_player_device(int player, bool in_assignment) {
    if (!is_player_slot_valid(player, in_assignment)) return InputDevice::None;
    const PlayerSlot& slot = table(in_assignment).slots[size_t(player)];
    // The controller is tested first, so a slot that has both reports Controller.
    if (slot.controller) return InputDevice::Controller;
    if (slot.keyboard) return InputDevice::Keyboard;
    return InputDevice::None;
}

bool has_min_players_assigned() { return devices().committed.count >= devices().min_players; }

bool is_assigning_players() { return devices().assigning; }

bool is_next_player_to_assign(int player) {
    auto& d = devices();
    // Slots fill in order, so the count is also the next index: with two players assigned, player
    // 2 is next.
    return d.assigning && player >= 0 && uint64_t(player) == d.assignment.count;
}

bool is_assignment_accepting() {
    auto& d = devices();
    return d.assigning && d.assignment.count < d.min_players;
}

bool can_finish_player_assignment() {
    auto& d = devices();
    return d.assignment.count >= d.min_players;
}

bool has_keyboard_player() {
    // Looks through every slot of the assignment table, without regard to its count.
    for (const PlayerSlot& slot : devices().assignment.slots) {
        if (slot.keyboard) return true;
    }
    return false;
}

// Gives zero for a player not yet in the assignment table. The subtraction requires assigned_at to
// be nanoseconds on the same clock as time_since_start.
std::chrono::nanoseconds get_time_since_assigned(int player) {
    auto& d = devices();
    if (player < 0 || player >= kMaxPlayers || uint64_t(player) >= d.assignment.count) {
        return std::chrono::nanoseconds(0);
    }
    std::chrono::nanoseconds now;
    detail::time_since_start(&now);
    return now - std::chrono::nanoseconds(d.assignment.slots[size_t(player)].assigned_at);
}

} // namespace zarninput
