// The theme: 93 named colours, 8 typography presets and the shared border metrics.
#pragma once

#include <cstdint>

namespace zarnui {

enum class ThemeColor : int {
    Background1,
    Background2,
    Background3,
    BGOverlay,
    ModalOverlay,
    BGShadow,
    BGShadow2,
    Text,
    TextActive,
    TextDim,
    TextInactive,
    TextA5,
    TextA20,
    TextA30,
    TextA50,
    TextA80,
    Primary,
    PrimaryL,
    PrimaryD,
    PrimaryA5,
    PrimaryA20,
    PrimaryA30,
    PrimaryA50,
    PrimaryA80,
    Secondary,
    SecondaryL,
    SecondaryD,
    SecondaryA5,
    SecondaryA20,
    SecondaryA30,
    SecondaryA50,
    SecondaryA80,
    Warning,
    WarningL,
    WarningD,
    WarningA5,
    WarningA20,
    WarningA30,
    WarningA50,
    WarningA80,
    Danger,
    DangerL,
    DangerD,
    DangerA5,
    DangerA20,
    DangerA30,
    DangerA50,
    DangerA80,
    Success,
    SuccessL,
    SuccessD,
    SuccessA5,
    SuccessA20,
    SuccessA30,
    SuccessA50,
    SuccessA80,
    Border,
    BorderSoft,
    BorderHard,
    BorderSolid,
    Elevated,
    ElevatedSoft,
    ElevatedBorder,
    ElevatedBorderHard,
    Transparent,
    A,
    AL,
    AD,
    AA5,
    AA20,
    AA30,
    AA50,
    AA80,
    White,
    WhiteA5,
    WhiteA20,
    WhiteA30,
    WhiteA50,
    WhiteA80,
    BW05,
    BW10,
    BW25,
    BW50,
    BW75,
    BW90,
    Player1,
    Player2,
    Player3,
    Player4,
    Player5,
    Player6,
    Player7,
    Player8,
    Count
};

enum class TypographyPreset : int {
    Header1,
    Header2,
    Header3,
    LabelLarge,
    LabelMedium,
    LabelSmall,
    LabelXSmall,
    Body,
    Count
};

struct Typography {
    float font_size = 0;      // dp
    float line_height = 0;    // dp
    float letter_spacing = 0; // dp
    uint16_t weight = 400;
    int style = 0; // 0 normal, else italic
};

// Four bytes r, g, b, a. The index must be inside the table.
const uint8_t* get_theme_color(ThemeColor color);
const char* get_theme_color_name(ThemeColor color);
const Typography* get_typography_preset(TypographyPreset preset);

namespace theme {
constexpr float border_width = 1.1f; // dp
constexpr float border_radius_small = 8.0f;
constexpr float border_radius_button = 12.0f;
constexpr float border_radius_large = 16.0f;
} // namespace theme

// Makes the toolkit's "color" parser accept the theme names (and the usual keywords, #hex
// and rgb()/rgba()) for every colour property. Called once at UI start-up.
void install_color_parser_hack();

} // namespace zarnui
