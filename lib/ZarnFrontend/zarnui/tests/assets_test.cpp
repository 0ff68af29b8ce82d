// The assets folder beside the program: the icons the screens name, the fonts the UI loads and the
// glyphs the input prompts need.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Rml/RenderInterface.h"
#include "zarninput/zarninput.hpp"
#include "zarnui/binding_button.hpp"
#include "zarnui/theme.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kAssets = ZARN_BUILT_ASSETS_DIR;

// Every icon a screen creates.
const char* const kIcons[] = {
    "icons/Caret.svg", "icons/Question.svg", "icons/RecordBorder.svg", "icons/RecordSpinner.svg",
    "icons/Trash.svg", "icons/Reset.svg",    "icons/Cont.svg",         "icons/Keyboard.svg",
    "icons/Quit.svg",  "icons/X.svg",        "icons/PlusKeyboard.svg",
};

// Screens tint icons by multiplying with a colour, so the ink must be white to take any tint.
TEST(UiAssets, EveryIconLoadsAsWhiteInk) {
    for (const char* name : kIcons) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(Rml::ReadFileBytes((kAssets / name).string(), bytes));
        Rml::Image image;
        ASSERT_TRUE(Rml::RasteriseSvg(bytes.data(), bytes.size(), {48, 48}, image));
        size_t ink = 0;
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            if (image.rgba[i + 3] < 128) continue;
            ++ink;
            EXPECT_GE(std::min({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]}), 250) << "pixel " << i / 4;
        }
        EXPECT_GT(ink, 40u); // more than a speck: a drawing of lines at 2/24 of the size
    }
}

struct Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit Face(const fs::path& path) {
        if (FT_Init_FreeType(&lib) == 0) FT_New_Face(lib, path.c_str(), 0, &face);
    }
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

std::vector<char32_t> code_points(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = uint8_t(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// The binding buttons draw every binding's text in the prompt font alone, so each character of every
// text the input library produces must be in it, under the family name the buttons ask for.
TEST(UiAssets, PromptFontHasEveryBindingCharacter) {
    Face font(kAssets / "promptfont/promptfont.ttf");
    ASSERT_NE(font.face, nullptr);
    EXPECT_STREQ(font.face->family_name, "promptfont");
    EXPECT_TRUE(FT_IS_SCALABLE(font.face));
    using zarninput::InputType;
    std::vector<zarninput::InputField> fields;
    for (int32_t id = 0; id < 21; ++id) fields.push_back({uint32_t(InputType::ControllerButton), id});
    for (int32_t id = 1; id <= 6; ++id) {
        fields.push_back({uint32_t(InputType::ControllerAxis), id});
        fields.push_back({uint32_t(InputType::ControllerAxis), -id});
    }
    for (int32_t id = 0; id < 512; ++id) fields.push_back({uint32_t(InputType::Keyboard), id});
    fields.push_back({uint32_t(InputType::ControllerButton), 99}); // "UNKNOWN"
    size_t checked = 0;
    for (const zarninput::InputField& f : fields)
        for (char32_t cp : code_points(f.to_string())) {
            ++checked;
            EXPECT_NE(FT_Get_Char_Index(font.face, FT_ULong(cp)), 0u)
                << "U+" << std::hex << uint32_t(cp) << " for type " << std::dec << f.input_type << " id " << f.input_id;
        }
    EXPECT_GT(checked, 100u);
}

// Keys the input library has no name for, bound by a user (controls.json keeps their scancodes),
// show as keycaps of the prompt font: the fullwidth form of the key's character, not "?".
TEST(UiAssets, PunctuationKeysShowTheirKeycaps) {
    Face font(kAssets / "promptfont/promptfont.ttf");
    ASSERT_NE(font.face, nullptr);
    const struct {
        int32_t scancode;
        char key;
    } keys[] = {{54, ','}, {56, '/'}, {47, '['}, {51, ';'}, {52, '\''}, {45, '-'}};
    for (const auto& k : keys) {
        const zarninput::InputField field{uint32_t(zarninput::InputType::Keyboard), k.scancode};
        const std::vector<char32_t> text = code_points(zarnui::binding_text(field));
        const char32_t fullwidth = 0xFF01 + char32_t(k.key - '!'); // the Unicode block's rule
        EXPECT_EQ(text, std::vector<char32_t>{fullwidth}) << "scancode " << k.scancode;
        EXPECT_NE(FT_Get_Char_Index(font.face, FT_ULong(fullwidth)), 0u) << "scancode " << k.scancode;
    }
    // Everything else is the input library's text.
    const zarninput::InputField a{uint32_t(zarninput::InputType::Keyboard), 4},
        pad{uint32_t(zarninput::InputType::Keyboard), 100};
    EXPECT_EQ(zarnui::binding_text(a), a.to_string());
    EXPECT_EQ(zarnui::binding_text(pad), "UNKNOWN");
}

// The prompt bar sets its glyphs at the small label size, which at a window 960 px high is about
// 18 px to the em: the names on its keycaps (the keys the menus use first among them) must stand
// at least 7 px tall inside the cap's outline to be read there.
TEST(UiAssets, KeycapNamesReadAtThePromptBarsSize) {
    Face font(kAssets / "promptfont/promptfont.ttf");
    ASSERT_NE(font.face, nullptr);
    const float em = zarnui::get_typography_preset(zarnui::TypographyPreset::LabelSmall)->font_size * 960.0f / 1080.0f;
    ASSERT_EQ(FT_Set_Char_Size(font.face, 0, FT_F26Dot6(em * 64.0f), 72, 72), 0);
    const struct {
        char32_t cp;
        const char* name;
    } caps[] = {{0x242D, "BKSP"},  {0x242F, "ESC"},   {0x2436, "PGUP"}, {0x2439, "PGDN"},
                {0x242E, "ENTER"}, {0x243A, "SPACE"}, {0x2460, "F1"}};
    for (const auto& cap : caps) {
        SCOPED_TRACE(cap.name);
        ASSERT_EQ(FT_Load_Char(font.face, FT_ULong(cap.cp), FT_LOAD_RENDER), 0);
        const FT_Bitmap& b = font.face->glyph->bitmap;
        ASSERT_GT(b.rows, 8u);
        // Inside the outline: three pixels in from every side of the drawn cap.
        constexpr int kRim = 3;
        int top = -1, bottom = -1;
        for (int y = kRim; y < int(b.rows) - kRim; ++y)
            for (int x = kRim; x < int(b.width) - kRim; ++x)
                if (b.buffer[y * b.pitch + x] >= 128) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "no name inside the cap";
        EXPECT_GE(bottom - top + 1, 7) << "the name is " << bottom - top + 1 << " px tall in a cap of " << b.rows;
    }
}

// The fallback face is an outline font (the rasterizer draws grey coverage, not colour bitmaps).
TEST(UiAssets, EmojiFallbackIsAnOutlineFaceWithEmoji) {
    Face font(kAssets / "NotoEmoji-Regular.ttf");
    ASSERT_NE(font.face, nullptr);
    EXPECT_TRUE(FT_IS_SCALABLE(font.face));
    EXPECT_FALSE(FT_HAS_COLOR(font.face));
    for (char32_t cp : {U'\U0001F600', U'\U0001F3AE', U'\u2764'}) EXPECT_NE(FT_Get_Char_Index(font.face, cp), 0u);
}

} // namespace
