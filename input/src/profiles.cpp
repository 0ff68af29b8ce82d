// Input profiles, the players' profile choices, controller identity and the known controllers.
#include "state.hpp"
#include "ui.hpp"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_joystick.h>
#include <xxhash.h>

#include <algorithm>
#include <stdexcept>

namespace zarninput {

namespace detail {
ProfileState& profiles() {
    static ProfileState s;
    return s;
}

// The lock lasts as long as the returned object, so the caller has to keep it in a variable.
std::shared_lock<std::shared_mutex> lock_profiles_shared() { return std::shared_lock(profiles().mutex); }

// Needs the profile lock. An index of -1, which the find functions return for a missing key, gives
// null here, so callers can pass it on unchecked. The pointer is meant for use while the lock is
// held.
const InputProfile* profile_at_locked(int profile) {
    auto& p = profiles();
    if (profile < 0 || size_t(profile) >= p.profiles.size()) return nullptr;
    return &p.profiles[size_t(profile)];
}
} // namespace detail

using detail::InputProfile;
using detail::profiles;

namespace {

const InputField kUnbound{};
const std::string kNoName;

// Bindings are indexed directly by the input, so the public functions call this before touching
// them.
void check_input(GameInput input) {
    if (static_cast<uint32_t>(input) >= kGameInputCount) {
        throw std::out_of_range("game input " + std::to_string(static_cast<uint32_t>(input)) + " out of range");
    }
}

// Every helper below expects the profile lock to be held by its caller.
InputProfile* profile_at(int profile) { return const_cast<InputProfile*>(detail::profile_at_locked(profile)); }

int find_locked(const std::string& key) {
    auto& p = profiles();
    auto it = p.by_key.find(key);
    return it == p.by_key.end() ? -1 : it->second;
}

// An existing key returns its index, and the other arguments are then ignored. Profiles are not
// removed singly, just together in detail::reset_input_state(), so an index stays good until then.
// The bindings are left for the caller to fill.
int add_locked(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    auto& p = profiles();
    int existing = find_locked(key);
    if (existing >= 0) return existing;
    int index = int(p.profiles.size());
    InputProfile& profile = p.profiles.emplace_back();
    profile.key = key;
    profile.name = name;
    profile.device = device;
    profile.custom = custom;
    p.by_key.emplace(key, index);
    if (custom) {
        if (device == InputDevice::Controller) p.custom_controller.push_back(index);
        if (device == InputDevice::Keyboard) p.custom_keyboard.push_back(index);
    }
    return index;
}

// A profile has two slots per input: missing defaults leave a slot unbound, and defaults past the
// second are dropped.
void reset_input_locked(InputProfile& profile, InputDevice device, GameInput input) {
    const std::vector<InputField>& defaults = get_default_mapping(device, input);
    profile.bindings[input][0] = defaults.size() > 0 ? defaults[0] : kUnbound;
    profile.bindings[input][1] = defaults.size() > 1 ? defaults[1] : kUnbound;
}

void reset_profile_locked(int index, InputDevice device) {
    InputProfile* profile = profile_at(index);
    if (!profile) return;
    if (device == InputDevice::Keyboard) {
        // Keyboard players after the first share the one keyboard with it, so their defaults
        // are unbound; the first player's defaults are the keyboard's own, as for the built-in
        // profile, so a reset never leaves it without a single key.
        uint64_t count = std::min<uint64_t>(detail::devices().committed.count, kMaxPlayers);
        // Starts at 1 to leave out the first player. With two committed players, the profile under
        // keyboard_mp_player_1 is emptied, while the one under keyboard_mp_player_0 goes on to the
        // defaults below.
        for (uint64_t i = 1; i < count; ++i) {
            if (find_locked(get_keyboard_player_profile_key(int(i))) == index) {
                for (auto& slots : profile->bindings) slots = {};
                return;
            }
        }
    }
    for (uint32_t i = 0; i < kGameInputCount; ++i) reset_input_locked(*profile, device, GameInput(i));
}

// Returns the position in the known list, not the profile. For a hash already known, just the
// profile changes and the identity stored first remains.
int set_controller_profile_locked(const ControllerIdentity& identity, int profile) {
    auto& p = profiles();
    auto it = p.known_by_hash.find(identity.hash);
    if (it != p.known_by_hash.end()) {
        p.known[size_t(it->second)].profile = profile;
        return it->second;
    }
    int position = int(p.known.size());
    p.known.push_back({identity, profile});
    p.known_by_hash.emplace(identity.hash, position);
    return position;
}

// The _locked variants exist because the shared mutex is not recursive:
// process_pending_controllers() needs both steps under one lock, and calling the public functions
// there would deadlock.
int get_or_create_controller_profile_locked(const ControllerIdentity& identity) {
    std::string key = get_controller_identity_string(identity);
    int index = find_locked(key);
    if (index >= 0) return index;
    index = add_locked(key, "Controller", InputDevice::Controller, false);
    // add_locked() leaves a new profile without defaults, so they are filled in here; a profile
    // found above keeps its bindings.
    reset_profile_locked(index, InputDevice::Controller);
    return index;
}

} // namespace

int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom) {
    std::unique_lock lock(profiles().mutex);
    return add_locked(key, name, device, custom);
}

int find_input_profile(const std::string& key) {
    std::shared_lock lock(profiles().mutex);
    return find_locked(key);
}

const std::string& get_input_profile_name(int profile) {
    std::shared_lock lock(profiles().mutex);
    const InputProfile* p = detail::profile_at_locked(profile);
    return p ? p->name : kNoName;
}

// Returns a copy, so the caller can walk the list without holding the lock while profiles are
// being added.
std::vector<int> get_custom_profiles(InputDevice device) {
    auto& p = profiles();
    std::shared_lock lock(p.mutex);
    if (device == InputDevice::Controller) return p.custom_controller;
    if (device == InputDevice::Keyboard) return p.custom_keyboard;
    return {};
}

// These indices are atomic and read without the profile lock. After a reset they are -1, which
// lookups treat as no profile.
int get_sp_keyboard_profile_index() { return profiles().sp_keyboard.load(); }
int get_sp_controller_profile_index() { return profiles().sp_controller.load(); }

// An unknown profile or slot reads as unbound, but an input outside the enum throws.
const InputField& get_input_binding(int profile, GameInput input, size_t slot) {
    check_input(input);
    std::shared_lock lock(profiles().mutex);
    const InputProfile* p = detail::profile_at_locked(profile);
    if (!p || slot >= 2) return kUnbound;
    return p->bindings[input][slot];
}

// A write to an unknown profile or slot is silently dropped.
void set_input_binding(int profile, GameInput input, size_t slot, InputField field) {
    check_input(input);
    std::unique_lock lock(profiles().mutex);
    InputProfile* p = profile_at(profile);
    if (!p || slot >= 2) return;
    p->bindings[input][slot] = field;
}

void clear_input_bindings(int profile, GameInput input) {
    check_input(input);
    std::unique_lock lock(profiles().mutex);
    if (InputProfile* p = profile_at(profile)) p->bindings[input] = {};
}

// The device argument picks the set of defaults and is not compared with the profile's own device.
void reset_input_bindings(int profile, InputDevice device, GameInput input) {
    check_input(input);
    std::unique_lock lock(profiles().mutex);
    if (InputProfile* p = profile_at(profile)) reset_input_locked(*p, device, input);
}

void reset_profile_bindings(int profile, InputDevice device) {
    std::unique_lock lock(profiles().mutex);
    reset_profile_locked(profile, device);
}

// The key counts players from 0 and the display name from 1: player 0 has keyboard_mp_player_0 and
// Keyboard (Player 1). reset_profile_locked() builds the same key to recognise these profiles.
std::string get_keyboard_player_profile_key(int player) { return "keyboard_mp_player_" + std::to_string(player); }

std::string get_keyboard_player_profile_name(int player) {
    // Widened before adding, so the largest int does not overflow.
    return "Keyboard (Player " + std::to_string(int64_t(player) + 1) + ")";
}

int find_keyboard_player_profile(int player) { return find_input_profile(get_keyboard_player_profile_key(player)); }

// Holds the exclusive lock from the search to the creation, so two threads cannot both find the
// key missing. An existing profile is returned with its bindings untouched.
int get_keyboard_player_profile(int player) {
    std::unique_lock lock(profiles().mutex);
    std::string key = get_keyboard_player_profile_key(player);
    int index = find_locked(key);
    if (index >= 0) return index;
    index = add_locked(key, get_keyboard_player_profile_name(player), InputDevice::Keyboard, false);
    // New profiles start unbound; only the first player takes the single-player keys, the stick
    // keys included (without them that player could not move).
    const InputProfile* sp = detail::profile_at_locked(profiles().sp_keyboard.load());
    if (player == 0 && sp) profile_at(index)->bindings = sp->bindings;
    return index;
}

// The choices are atomic and need no lock. The profile index is stored unchecked, and later
// lookups turn an invalid one into no profile. A player outside the range is ignored.
void set_player_profile_index(int player, int profile, InputDevice device) {
    if (player < 0 || player >= kMaxPlayers) return;
    auto& entry = profiles().players[size_t(player)];
    if (device == InputDevice::Controller) entry.controller.store(profile);
    if (device == InputDevice::Keyboard) entry.keyboard.store(profile);
}

int get_player_profile_index(int player, InputDevice device) {
    if (player < 0 || player >= kMaxPlayers) return -1;
    auto& entry = profiles().players[size_t(player)];
    if (device == InputDevice::Controller) return entry.controller.load();
    if (device == InputDevice::Keyboard) return entry.keyboard.load();
    return -1;
}

// The values are laid out byte by byte, lowest first, so the hash does not depend on the machine's
// byte order: 0x1234 becomes 34 12 00 00. The serial does not enter the hash, although it is part
// of the identity string.
uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16) {
    uint8_t bytes[16];
    const uint32_t values[4] = {vendor, product, version, crc16};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(values[i] >> (8 * b));
    }
    return XXH3_64bits(bytes, sizeof(bytes));
}

// Without a controller or joystick the identity keeps its default members. The serial stays empty
// when SDL has none for the device.
ControllerIdentity get_controller_identity(SDL_GameController* controller) {
    ControllerIdentity identity;
    SDL_Joystick* joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
    if (!joystick) return identity;
    if (const char* serial = SDL_JoystickGetSerial(joystick)) identity.serial = serial;
    Uint16 vendor = 0, product = 0, version = 0, crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    identity.vendor = vendor;
    identity.product = product;
    identity.version = version;
    identity.crc16 = crc16;
    identity.hash = hash_controller_identity(vendor, product, version, crc16);
    return identity;
}

// Serves as the key of the controller's profile, so a change of format would stop lookups from
// matching keys made in the old form.
std::string get_controller_identity_string(const ControllerIdentity& identity) {
    return "SERIAL_" + identity.serial + "_VID_" + std::to_string(identity.vendor) + "_PID_" +
           std::to_string(identity.product) + "_VERSION_" + std::to_string(identity.version) + "_CRC16_" +
           std::to_string(identity.crc16);
}

int set_controller_profile(const ControllerIdentity& identity, int profile) {
    std::unique_lock lock(profiles().mutex);
    return set_controller_profile_locked(identity, profile);
}

// Returns a position in the known list, or -1; get_controller_profile_index() gives the profile
// itself.
int find_known_controller(const ControllerIdentity& identity) {
    auto& p = profiles();
    std::shared_lock lock(p.mutex);
    auto it = p.known_by_hash.find(identity.hash);
    return it == p.known_by_hash.end() ? -1 : it->second;
}

int get_controller_profile_index(SDL_GameController* controller) {
    if (!controller) return -1;
    // The identity is read before the lock is taken, so other threads do not wait on these SDL
    // calls.
    ControllerIdentity identity = get_controller_identity(controller);
    if (identity.hash == 0) return -1;
    auto& p = profiles();
    std::shared_lock lock(p.mutex);
    auto it = p.known_by_hash.find(identity.hash);
    return it == p.known_by_hash.end() ? -1 : p.known[size_t(it->second)].profile;
}

int get_or_create_controller_profile(const ControllerIdentity& identity) {
    std::unique_lock lock(profiles().mutex);
    return get_or_create_controller_profile_locked(identity);
}

// Keyed by hash, so plugging the same controller in again replaces its entry instead of adding a
// second one.
void add_pending_controller(const ControllerIdentity& identity) {
    std::unique_lock lock(profiles().mutex);
    profiles().pending.insert_or_assign(identity.hash, identity);
}

// Gives the waiting controllers their profiles, creating those that do not exist yet. One lock
// covers the whole pass, so no entry can be added between the loop and the clear and get lost.
void process_pending_controllers() {
    auto& p = profiles();
    std::unique_lock lock(p.mutex);
    for (const auto& [hash, identity] : p.pending) {
        set_controller_profile_locked(identity, get_or_create_controller_profile_locked(identity));
    }
    p.pending.clear();
}

// Returns the whole input state to its start. The profile lock is released before the device locks
// are taken, so this function does not hold them together.
void detail::reset_input_state() {
    {
        auto& p = profiles();
        std::unique_lock lock(p.mutex);
        p.profiles.clear();
        p.by_key.clear();
        p.custom_controller.clear();
        p.custom_keyboard.clear();
        p.sp_keyboard = -1;
        p.sp_controller = -1;
        // Player choices go back to index 0, not -1, and so refer to whichever profile is added
        // first afterwards.
        for (auto& entry : p.players) {
            entry.controller = 0;
            entry.keyboard = 0;
        }
        p.known.clear();
        p.known_by_hash.clear();
        p.pending.clear();
    }
    {
        auto& d = devices();
        // The same order as in poll_input(): controllers_mutex, then motion_mutex.
        std::lock_guard lock(d.controllers_mutex);
        std::lock_guard motion_lock(d.motion_mutex);
        d.keyboard_state = nullptr;
        d.keyboard_key_count = 0;
        d.keyboard_modifiers = 0;
        for (auto& held : d.held_at_start) held = false;
        d.controllers.clear();
        d.controller_snapshot.clear();
        d.mouse_delta_accum[0] = d.mouse_delta_accum[1] = 0.0f;
        d.mouse_delta[0] = d.mouse_delta[1] = 0.0f;
        d.mouse_wheel_total = 0;
        d.committed = {};
        d.assignment = {};
        d.single_player_mode = false;
        d.assigning = false;
        d.min_players = 0;
        d.max_players = 0;
        d.controls_refresh_pending = false;
    }
    // These run after the blocks above have released their locks, so they can take locks of their
    // own.
    reset_defaults();
    reset_binding_scan();
    reset_events();
    reset_rumble();
    reset_ui_services();
}

} // namespace zarninput
