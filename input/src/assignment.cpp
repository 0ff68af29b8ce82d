// Which device plays as which player: automatic placement of new controllers and the explicit
// assignment the controls page runs.
#include "state.hpp"
#include "ui.hpp"

#include <SDL2/SDL_events.h>

#include <cstdio>

namespace zarninput {

using detail::devices;

namespace {

constexpr int kScancodeEscape = 41;

int64_t now_ns() {
    std::chrono::nanoseconds now;
    detail::time_since_start(&now);
    return now.count();
}

// The new slot's index is the player number. With 127 players the last slot, 127, is filled; with
// 128 the call changes nothing and tells the caller nothing.
void append(detail::PlayerTable& table, SDL_GameController* controller, bool keyboard) {
    if (table.count > kMaxPlayers - 1) return;
    table.slots[size_t(table.count)] = PlayerSlot{controller, keyboard, now_ns()};
    table.count++;
}

} // namespace

// Pending controllers are processed while the flag still reads true; the new mode is stored
// afterwards.
void set_single_player_mode(bool single_player) {
    auto& d = devices();
    // Controllers that arrived while in single-player mode get their profiles when it ends.
    if (d.single_player_mode.load() && !single_player) process_pending_controllers();
    d.single_player_mode.store(single_player);
}

// Players gather in a separate table that starts empty. The committed one stays in force until
// finish_player_assignment replaces it, so cancelling needs no undo.
void start_player_assignment() {
    auto& d = devices();
    d.assigning = true;
    d.assignment = {};
}

void cancel_player_assignment() {
    auto& d = devices();
    d.assigning = false;
    // Picked up by the next process_assignment_event call, which closes the modal and refreshes
    // the controls page.
    d.controls_refresh_pending = true;
}

void finish_player_assignment() {
    auto& d = devices();
    d.assigning = false;
    d.controls_refresh_pending = true;
    detail::PlayerTable committed;
    {
        std::lock_guard lock(d.controllers_mutex);
        d.committed = d.assignment;
        // A local copy lets the loop below run without the lock while the shared table may change.
        committed = d.committed;
    }
    // Profile lookups take the profile lock; they run outside controllers_mutex.
    for (uint64_t i = 0; i < committed.count; ++i) {
        const int player = int(i);
        if (SDL_GameController* controller = committed.slots[i].controller) {
            const int profile = get_controller_profile_index(controller);
            // A negative index means no profile was found; the player's earlier link then stays.
            if (profile >= 0) set_player_profile_index(player, profile, InputDevice::Controller);
        } else {
            set_player_profile_index(player, get_keyboard_player_profile(player), InputDevice::Keyboard);
        }
    }
}

// Does not look for a keyboard player already in the table; process_assignment_event checks that
// before calling.
void assign_keyboard_player() { append(devices().assignment, nullptr, true); }

// Reuses the lowest vacated slot, else adds a player. With slots {pad, empty, keyboard} a new pad
// becomes index 1; with no gap and a maximum of 4 it becomes index 3. While the maximum is still
// 0, nobody is added.
void auto_assign_controller(SDL_GameController* controller) {
    auto& d = devices();
    if (!controller || d.single_player_mode.load() || d.assigning) return;
    int player = -1;
    {
        std::lock_guard lock(d.controllers_mutex);
        detail::PlayerTable& t = d.committed;
        int free_slot = -1;
        for (uint64_t i = 0; i < t.count; ++i) {
            // The loop runs on after finding a gap, because the same controller may sit in a later
            // slot and must not be placed twice.
            if (t.slots[i].controller == controller) return;
            if (free_slot < 0 && !t.slots[i].controller && !t.slots[i].keyboard) free_slot = int(i);
        }
        if (free_slot >= 0) {
            t.slots[size_t(free_slot)].controller = controller;
            t.slots[size_t(free_slot)].assigned_at = now_ns();
            player = free_slot;
        } else {
            // Tested before append, which drops a player silently when full; otherwise `player`
            // would name a slot that was never filled.
            if (t.count >= d.max_players || t.count >= kMaxPlayers) return;
            player = int(t.count);
            append(t, controller, false);
        }
    }
    // Runs after the lock's scope has ended, since the lookup takes the profile lock.
    const int profile = get_controller_profile_index(controller);
    if (profile >= 0) set_player_profile_index(player, profile, InputDevice::Controller);
    std::printf("Auto-assigned controller to player %d\n", player + 1);
    std::fflush(stdout);
}

// Empties the slot but keeps it and the count, so the other players keep their numbers and
// auto_assign_controller can fill the gap. Both tables are searched, as a controller can be in
// each.
void unassign_controller(SDL_GameController* controller) {
    if (!controller) return;
    auto& d = devices();
    std::lock_guard lock(d.controllers_mutex);
    for (detail::PlayerTable* t : {&d.committed, &d.assignment}) {
        for (uint64_t i = 0; i < t->count; ++i) {
            if (t->slots[i].controller == controller) t->slots[i].controller = nullptr;
        }
    }
}

void process_assignment_event(const SDL_Event& event) {
    auto& d = devices();
    // Comes before the `assigning` test because finishing or cancelling has already cleared that
    // flag. The event that triggers the refresh is used up by it and assigns nobody.
    if (d.controls_refresh_pending) {
        detail::ui().close_assign_players_modal();
        d.controls_refresh_pending = false;
        detail::ui().refresh_controls_page();
        return;
    }
    if (!d.assigning) return;
    detail::PlayerTable& t = d.assignment;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        SDL_GameController* controller = find_controller(event.cbutton.which);
        if (!controller) return;
        // Walking past `count` is harmless to the result: unused slots hold a null controller,
        // which never equals the one found. A repeated press only renews the time stamp.
        for (PlayerSlot& slot : t.slots) {
            if (slot.controller == controller) {
                slot.assigned_at = now_ns();
                return;
            }
        }
        append(t, controller, false);
    } else if (event.type == SDL_KEYDOWN) {
        const int scancode = event.key.keysym.scancode;
        // SDL numbers the arrow keys in a row, Right, Left, Down, Up (79 to 82), so this range
        // keeps them from joining the keyboard as a player.
        if (scancode >= SDL_SCANCODE_RIGHT && scancode <= SDL_SCANCODE_UP) return;
        if (scancode == kScancodeEscape) {
            d.assigning = false;
            return;
        }
        bool has_keyboard = false;
        for (const PlayerSlot& slot : t.slots) has_keyboard = has_keyboard || slot.keyboard;
        // The first other key adds the keyboard player; later ones, key repeats included, only
        // renew its time stamp, so the table gains at most one keyboard slot here.
        if (!has_keyboard) {
            assign_keyboard_player();
        } else {
            for (PlayerSlot& slot : t.slots) {
                if (slot.keyboard && !slot.controller) slot.assigned_at = now_ns();
            }
        }
    }
}

} // namespace zarninput
