// The game inputs' fixed tables and the texts shown for bindings.
#include "zarninput/zarninput.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace zarninput {

namespace {

struct GameInputInfo {
    std::string key;
    std::string name;
    std::string description;
};

// info() indexes this table with the enum value, so the rows must stay in the enum's order. A
// missing row would not fail to compile but leave empty strings at the end.
const std::array<GameInputInfo, kGameInputCount> kInputs = {{
    {"Y_AXIS_POS", "Up", ""},
    {"Y_AXIS_NEG", "Down", ""},
    {"X_AXIS_NEG", "Left", ""},
    {"X_AXIS_POS", "Right", ""},
    {"A", "A", ""},
    {"B", "B", ""},
    {"Z", "Z", ""},
    {"L", "L", ""},
    {"R", "R", ""},
    {"START", "Start", ""},
    {"C_UP", "C Up", ""},
    {"C_DOWN", "C Down", ""},
    {"C_LEFT", "C Left", ""},
    {"C_RIGHT", "C Right", ""},
    {"DPAD_UP", "D-Pad Up", ""},
    {"DPAD_DOWN", "D-Pad Down", ""},
    {"DPAD_LEFT", "D-Pad Left", ""},
    {"DPAD_RIGHT", "D-Pad Right", ""},
    {"TOGGLE_MENU", "Toggle Menu", "Open or close this configuration menu from in game."},
    {"ACCEPT_MENU", "Accept (Menu)",
     "In the zarn interface, performs the action for the currently highlighted item. Like pressing a button, or "
     "toggling a switch."},
    {"BACK_MENU", "Back (Menu)", "In the zarn interface, returns to the header or backs out to a previous menu."},
    {"APPLY_MENU", "Apply (Menu)",
     "In the zarn interface, if changes are made to a configuration that requires applying your settings, this will "
     "apply the current changes."},
    {"TAB_LEFT_MENU", "Tab Left (Menu)",
     "In the zarn interface, switches the active tab to the one on the left of the current tab."},
    {"TAB_RIGHT_MENU", "Tab Right (Menu)",
     "In the zarn interface, switches the active tab to the one on the right of the current tab."},
}};

// The unsigned cast makes a negative value large, so one comparison rejects both ends of the
// range.
const GameInputInfo& info(GameInput input) {
    if (static_cast<uint32_t>(input) >= kGameInputCount) {
        throw std::out_of_range("game input " + std::to_string(static_cast<uint32_t>(input)) + " out of range");
    }
    return kInputs[input];
}

// Code points below 0x10000 only: every glyph of the prompt font is in that plane.
std::string utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else {
        // Three bytes, for example 0x242E becomes E2 90 AE.
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// Maps SDL scancodes to the text shown for a key. A scancode without an entry is shown as UNKNOWN
// by to_string().
std::unordered_map<int, std::string> build_key_texts() {
    std::unordered_map<int, std::string> m;
    for (int i = 0; i < 26; ++i) m[4 + i] = utf8(0xFF21 + i); // A..Z
    for (int i = 0; i < 9; ++i) m[30 + i] = utf8(0xFF11 + i); // 1..9
    // Scancode order puts 0 after 9, but its glyph comes before that of 1, so it cannot join the
    // loop above.
    m[39] = utf8(0xFF10);                                     // 0
    m[40] = utf8(0x242E);
    m[41] = utf8(0x242F);
    m[42] = utf8(0x242D);
    m[43] = utf8(0x242B);
    m[44] = utf8(0x243A);
    m[57] = utf8(0x242C);
    for (int i = 0; i < 12; ++i) m[58 + i] = utf8(0x2460 + i); // F1..F12
    m[70] = utf8(0x2430);
    m[71] = utf8(0x2431);
    m[72] = utf8(0x2432);
    m[73] = utf8(0x2434);
    m[74] = utf8(0x2435);
    m[75] = utf8(0x2436);
    m[76] = utf8(0x2437);
    m[77] = utf8(0x2438);
    m[78] = utf8(0x2439);
    m[79] = utf8(0x23F5);
    m[80] = utf8(0x23F4);
    m[81] = utf8(0x23F7);
    m[82] = utf8(0x23F6);
    m[83] = utf8(0x2433);
    // These are spelled out as plain text: 104 gives F13 and 115 gives F24.
    for (int i = 0; i < 12; ++i) m[104 + i] = "F" + std::to_string(13 + i); // F13..F24
    // The two keys share one glyph, and the letter in front tells them apart.
    m[225] = "L" + utf8(0x2429);
    m[229] = "R" + utf8(0x2429);
    return m;
}

// Built during static initialisation and constant afterwards, so lookups need no lock. Another
// file's static initialisers must not rely on it being ready.
const std::unordered_map<int, std::string> kKeyTexts = build_key_texts();

// Indexed by the SDL controller button number that the binding scan stores, so the order must
// follow SDL's enum.
constexpr std::array<char32_t, 21> kButtonGlyphs = {
    0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199,
    0x219F, 0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7,
};

// Per axis magnitude 1..6: {positive, negative}.
constexpr std::array<std::array<char32_t, 2>, 6> kAxisGlyphs = {{
    {0x21C0, 0x21BC},
    {0x21C2, 0x21BE},
    {0x21C1, 0x21BD},
    {0x21C3, 0x21BF},
    {0x2196, 0x21DC},
    {0x2197, 0x21DD},
}};

const std::string kUnknown = "UNKNOWN";

} // namespace

// An unbound field gives an empty text, while an id or type without a known text gives UNKNOWN, so
// the two can be told apart.
std::string InputField::to_string() const {
    switch (static_cast<InputType>(input_type)) {
    case InputType::None: return {};
    case InputType::Keyboard: {
        auto it = kKeyTexts.find(input_id);
        return it == kKeyTexts.end() ? kUnknown : it->second;
    }
    case InputType::ControllerButton:
        if (input_id < 0 || input_id >= int32_t(kButtonGlyphs.size())) return kUnknown;
        return utf8(kButtonGlyphs[size_t(input_id)]);
    case InputType::ControllerAxis: {
        // Widened before negating so the most negative id cannot overflow.
        int64_t magnitude = input_id < 0 ? -int64_t(input_id) : int64_t(input_id);
        if (magnitude < 1 || magnitude > 6) return kUnknown;
        // The magnitude picks the row and the sign the column: -1 is row 0, column 1, glyph
        // 0x21BC, and 6 is row 5, column 0, glyph 0x2197.
        return utf8(kAxisGlyphs[size_t(magnitude - 1)][input_id > 0 ? 0 : 1]);
    }
    }
    return kUnknown;
}

// These return references into the constant table, which stay valid while the program runs, and
// throw std::out_of_range for a value outside the enum.
const std::string& get_input_name(GameInput input) { return info(input).name; }
const std::string& get_input_description(GameInput input) { return info(input).description; }
const std::string& get_input_mapping_key(GameInput input) { return info(input).key; }

// Relies on the menu inputs forming the end of the enum, starting at TOGGLE_MENU; an ordinary
// input added after it would count as a menu input.
bool is_menu_input(GameInput input) { return input >= TOGGLE_MENU && static_cast<uint32_t>(input) < kGameInputCount; }

// clear_input_bindings() does not consult this, so a caller that offers clearing has to ask first.
bool is_input_clearable(GameInput input) { return input != TOGGLE_MENU && input != ACCEPT_MENU; }

bool is_input_hidden(GameInput) { return false; }

} // namespace zarninput
