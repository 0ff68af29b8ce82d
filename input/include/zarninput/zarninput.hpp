// The input library: the game's inputs and their bindings, default bindings, input profiles,
// controller identity, binding capture and the player tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

typedef struct _SDL_GameController SDL_GameController;
typedef union SDL_Event SDL_Event;

namespace zarninput {

// The N64 controller's inputs followed by the six inputs of the system's own menus.
// COUNT (24) stands for "no game input".
enum GameInput : uint32_t {
    Y_AXIS_POS,
    Y_AXIS_NEG,
    X_AXIS_NEG,
    X_AXIS_POS,
    A,
    B,
    Z,
    L,
    R,
    START,
    C_UP,
    C_DOWN,
    C_LEFT,
    C_RIGHT,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    TOGGLE_MENU,
    ACCEPT_MENU,
    BACK_MENU,
    APPLY_MENU,
    TAB_LEFT_MENU,
    TAB_RIGHT_MENU,
    COUNT
};

constexpr size_t kGameInputCount = 24;

// Device-kind code of a binding. Code 2 has no name: nothing produces it and it never counts.
enum class InputType : uint32_t {
    None = 0,
    Keyboard = 1,         // id: SDL scancode
    ControllerButton = 3, // id: SDL game-controller button
    ControllerAxis = 4,   // id: +/-(SDL game-controller axis + 1), the sign is the direction
};

// One binding. All zero means unbound.
struct InputField {
    uint32_t input_type;
    int32_t input_id;

    // The text the settings screens show for the binding ("UNKNOWN" for anything unmapped).
    std::string to_string() const;

    friend bool operator==(const InputField&, const InputField&) = default;
};
static_assert(sizeof(InputField) == 8);

// Device kind of a profile or a player.
enum class InputDevice : uint32_t {
    Controller = 0,
    Keyboard = 1,
    None = 2,
};

// ---- Game-input tables (throw std::out_of_range for inputs of 24 or more) ----
const std::string& get_input_name(GameInput input);
const std::string& get_input_description(GameInput input);
const std::string& get_input_mapping_key(GameInput input);
bool is_menu_input(GameInput input);
bool is_input_clearable(GameInput input);
bool is_input_hidden(GameInput input);

// ---- Default bindings ----
// The first read freezes the defaults; setting one afterwards throws std::runtime_error
// "Cannot set default mapping after it has been used.".
const std::vector<InputField>& get_default_mapping(InputDevice device, GameInput input);
void set_default_controller_mapping(GameInput input, const std::vector<InputField>& fields);
void set_default_keyboard_mapping(GameInput input, const std::vector<InputField>& fields);

// ---- Input profiles (indices stay valid for the whole run; -1 means none) ----
int add_input_profile(const std::string& key, const std::string& name, InputDevice device, bool custom);
int find_input_profile(const std::string& key);
const std::string& get_input_profile_name(int profile);
std::vector<int> get_custom_profiles(InputDevice device);
int get_sp_keyboard_profile_index();
int get_sp_controller_profile_index();

// Slot 0 or 1 of a game input. Any other slot, or a profile index that names no profile,
// gives one shared unbound field, handed out read-only.
const InputField& get_input_binding(int profile, GameInput input, size_t slot);
void set_input_binding(int profile, GameInput input, size_t slot, InputField field);
void clear_input_bindings(int profile, GameInput input);
void reset_input_bindings(int profile, InputDevice device, GameInput input);
void reset_profile_bindings(int profile, InputDevice device);

std::string get_keyboard_player_profile_key(int player);
std::string get_keyboard_player_profile_name(int player);
int find_keyboard_player_profile(int player);
int get_keyboard_player_profile(int player);

void set_player_profile_index(int player, int profile, InputDevice device);
int get_player_profile_index(int player, InputDevice device);

// ---- Controller identity ----
struct ControllerIdentity {
    uint64_t hash = 0; // 0: no controller
    std::string serial;
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t version = 0;
    uint32_t crc16 = 0;
};

// XXH3-64 (seed 0) of the four numbers as 32-bit little-endian values; the serial is not hashed.
uint64_t hash_controller_identity(uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc16);
ControllerIdentity get_controller_identity(SDL_GameController* controller);
std::string get_controller_identity_string(const ControllerIdentity& identity);
int set_controller_profile(const ControllerIdentity& identity, int profile);
int find_known_controller(const ControllerIdentity& identity);
int get_controller_profile_index(SDL_GameController* controller);
int get_or_create_controller_profile(const ControllerIdentity& identity);
void add_pending_controller(const ControllerIdentity& identity);
void process_pending_controllers();

// ---- Binding capture for the controls page ----
void start_binding_scan(int player, GameInput input, int slot, InputDevice device);
void cancel_binding_scan();
void finish_binding_scan(InputField field);
bool is_scanning_binding();
GameInput get_scanning_input();
InputDevice get_scanning_device();
bool is_scan_controller(int joystick_instance_id);
bool has_scan_ended();
void clear_scan_ended();

// ---- Players ----
void set_single_player_mode(bool single_player);
bool is_single_player_mode();
void set_player_count_limits(size_t min_players, size_t max_players); // both 0 until set
size_t get_max_number_of_players();
size_t get_player_count();

// ---- Player assignment (main thread) ----
void start_player_assignment();
void cancel_player_assignment();
void finish_player_assignment();
void assign_keyboard_player();
void auto_assign_controller(SDL_GameController* controller);
void unassign_controller(SDL_GameController* controller);
void process_assignment_event(const SDL_Event& event);

// ---- Devices and events ----
// Drains SDL's event queue on the main thread; true once a quit was requested with the game
// not started (the caller ends the program).
bool poll_events();
bool handle_event(const SDL_Event& event);
// Freezes the keyboard, controller, aim and mouse state for one controller read of the game.
void poll_input();
// The keys down now count for the game only once they have been let go: the UI calls it as it
// starts the game, whose Start is also the UI's Return.
void ignore_keys_down_now();
bool is_assigning_or_scanning();

// ---- Evaluation (the game side's controller read) ----
bool is_button_pressed(int player, int button);
float get_axis_value(int player, int signed_axis);
bool is_alt_enter(int scancode, uint16_t modifiers);
float get_bindings_value(int player, std::span<const InputField> bindings);
bool is_bindings_pressed(int player, std::span<const InputField> bindings);
// Returns the dead zone used, as a fraction.
float apply_joystick_deadzone(float x, float y, float* out_x, float* out_y);
bool is_ui_capturing_input();
void add_profile_buttons(uint16_t* buttons, int player, int profile);
// Always true: every polled port reports a controller.
bool get_input(int player, uint16_t* buttons, float* x, float* y);

// ---- Rumble ----
void set_rumble(int controller_num, bool on); // game side
void update_rumble();                         // VI thread, once per tick

// ---- controls.json ----
bool load_controls(const std::filesystem::path& path);
bool save_controls(const std::filesystem::path& path);

} // namespace zarninput
