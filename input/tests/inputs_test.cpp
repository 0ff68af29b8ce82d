/*
 * Checks the fixed texts and tables for inputs. Bindings are turned into text, first against a
 * table of chosen cases and then in a sweep over scancodes; after that come the names, keys,
 * descriptions and flags of the game inputs. Expected glyphs are written as UTF-8 bytes, so the
 * result doesn't depend on the encoding of the source. Values outside the tables are tried
 * throughout, since the lookups differ there: text falls back to UNKNOWN, names throw and flags
 * return a default. No case sets up input state, so plain TEST is enough.
 */
#include "helpers.hpp"

#include <stdexcept>
#include <string>

namespace zarninput::test {
namespace {

struct TextCase {
    InputField field;
    const char* text;
};

// One table for the text of every kind of binding, edges included.
const TextCase kTextCases[] = {
    {{0, 0}, ""},
    {{0, 77}, ""},
    {key(4), "\xEF\xBC\xA1"},  // A: U+FF21
    {key(29), "\xEF\xBC\xBA"}, // Z: U+FF3A
    {key(30), "\xEF\xBC\x91"}, // 1: U+FF11
    {key(38), "\xEF\xBC\x99"}, // 9: U+FF19
    {key(39), "\xEF\xBC\x90"}, // 0: U+FF10
    {key(40), "\xE2\x90\xAE"}, // Return: U+242E
    {key(41), "\xE2\x90\xAF"}, // Escape: U+242F
    {key(44), "\xE2\x90\xBA"}, // Space: U+243A
    {key(57), "\xE2\x90\xAC"}, // Caps Lock: U+242C
    {key(58), "\xE2\x91\xA0"}, // F1: U+2460
    {key(69), "\xE2\x91\xAB"}, // F12: U+246B
    {key(73), "\xE2\x90\xB4"}, // Insert: U+2434
    {key(79), "\xE2\x8F\xB5"}, // Right: U+23F5
    {key(82), "\xE2\x8F\xB6"}, // Up: U+23F6
    {key(83), "\xE2\x90\xB3"}, // Num Lock: U+2433
    {key(100), "UNKNOWN"},
    {key(104), "F13"},
    {key(115), "F24"},
    {key(116), "UNKNOWN"},
    {key(225), "L\xE2\x90\xA9"}, // Left Shift: L + U+2429
    {key(229), "R\xE2\x90\xA9"},
    {key(-1), "UNKNOWN"},
    {button(0), "\xE2\x86\xA7"},  // U+21A7
    {button(6), "\xE2\x87\xBB"},  // U+21FB
    {button(16), "\xE2\x89\xB6"}, // U+2276
    {button(20), "\xE2\x87\xA7"}, // U+21E7
    {button(21), "UNKNOWN"},
    {button(-1), "UNKNOWN"},
    {axis(1), "\xE2\x87\x80"},  // U+21C0
    {axis(-1), "\xE2\x86\xBC"}, // U+21BC
    {axis(2), "\xE2\x87\x82"},  // U+21C2
    {axis(-2), "\xE2\x86\xBE"}, // U+21BE
    {axis(-4), "\xE2\x86\xBF"}, // U+21BF
    {axis(5), "\xE2\x86\x96"},  // U+2196
    {axis(-6), "\xE2\x87\x9D"}, // U+21DD
    {axis(0), "UNKNOWN"},
    {axis(7), "UNKNOWN"},
    {axis(-7), "UNKNOWN"},
    {axis(INT32_MIN), "UNKNOWN"},
    {{2, 0}, "UNKNOWN"},
    {{2, 4}, "UNKNOWN"},
    {{9, 1}, "UNKNOWN"},
};

TEST(BindingText, EveryKindFromOneTable) {
    for (const TextCase& c : kTextCases) {
        // All cases fail on this same line, so the message adds type and id to tell which row it
        // was.
        EXPECT_EQ(c.field.to_string(), c.text) << "type " << c.field.input_type << " id " << c.field.input_id;
    }
}

TEST(BindingText, EveryMappedKeyIsOneGlyphOrAnAsciiName) {
    int mapped = 0;
    // 512 covers the whole range of SDL scancodes.
    for (int sc = 0; sc < 512; ++sc) {
        std::string text = key(sc).to_string();
        if (text == "UNKNOWN") continue;
        ++mapped;
        // Scancodes 104 to 115 are F13 to F24, spelled in ASCII; F1 to F12 have a single glyph
        // each.
        bool function_key = sc >= 104 && sc <= 115;
        bool shift = sc == 225 || sc == 229;
        // Lengths are in bytes. A glyph takes 3, and a shift key takes 4 because L or R precedes
        // its glyph. For 104, 104 - 91 is 13, whose two digits plus the F make 3.
        EXPECT_EQ(text.size(), function_key ? std::to_string(sc - 91).size() + 1 : shift ? 4u : 3u) << sc;
    }
    // The loop skips unmapped keys, so the total is what catches a key dropped from the map or
    // added to it. Update it when the map changes.
    EXPECT_EQ(mapped, 82);
}

TEST(GameInputTables, NamesKeysAndDescriptions) {
    EXPECT_EQ(get_input_mapping_key(Y_AXIS_POS), "Y_AXIS_POS");
    EXPECT_EQ(get_input_name(Y_AXIS_POS), "Up");
    EXPECT_EQ(get_input_name(START), "Start");
    EXPECT_EQ(get_input_name(DPAD_RIGHT), "D-Pad Right");
    EXPECT_EQ(get_input_mapping_key(TAB_RIGHT_MENU), "TAB_RIGHT_MENU");
    EXPECT_EQ(get_input_name(ACCEPT_MENU), "Accept (Menu)");
    EXPECT_EQ(get_input_description(TOGGLE_MENU), "Open or close this configuration menu from in game.");
    // Values 0 to 17 have no description and 18 to 23 must have one. Adding a game input moves
    // these bounds.
    for (uint32_t i = 0; i < 18; ++i) EXPECT_TRUE(get_input_description(GameInput(i)).empty()) << i;
    for (uint32_t i = 18; i < 24; ++i) EXPECT_FALSE(get_input_description(GameInput(i)).empty()) << i;
}

TEST(GameInputTables, OutOfRangeThrows) {
    EXPECT_THROW(get_input_name(COUNT), std::out_of_range);
    EXPECT_THROW(get_input_description(GameInput(1000)), std::out_of_range);
    // 24 is the first value past the last input, so this tests the exact edge where 1000 above is
    // far outside.
    EXPECT_THROW(get_input_mapping_key(GameInput(24)), std::out_of_range);
}

TEST(GameInputTables, Flags) {
    EXPECT_FALSE(is_menu_input(DPAD_RIGHT));
    EXPECT_TRUE(is_menu_input(TOGGLE_MENU));
    EXPECT_TRUE(is_menu_input(TAB_RIGHT_MENU));
    // Unlike the name lookups, the flags don't throw for values out of range: such a value is no
    // menu input, counts as clearable and is not hidden.
    EXPECT_FALSE(is_menu_input(COUNT));
    EXPECT_FALSE(is_menu_input(GameInput(99)));
    EXPECT_FALSE(is_input_clearable(TOGGLE_MENU));
    EXPECT_FALSE(is_input_clearable(ACCEPT_MENU));
    // BACK_MENU is a menu input and can still be cleared, so clearable is not simply the opposite
    // of menu input.
    EXPECT_TRUE(is_input_clearable(BACK_MENU));
    EXPECT_TRUE(is_input_clearable(A));
    EXPECT_TRUE(is_input_clearable(GameInput(99)));
    // Running to 29 takes in six values past the end as well.
    for (uint32_t i = 0; i < 30; ++i) EXPECT_FALSE(is_input_hidden(GameInput(i)));
}

} // namespace
} // namespace zarninput::test
