// Computed style of an element: cascade winners resolved to pixels (percentages kept).
#pragma once

#include "Rml/Property.h"

namespace Rml {

struct LengthValue {
    enum class Type : uint8_t { Length, Percent, Auto, None };
    Type type = Type::Length;
    float value = 0; // px for lengths, 0..100 for percentages
    bool operator==(const LengthValue&) const = default;
    bool IsAuto() const { return type == Type::Auto; }
    bool IsPercent() const { return type == Type::Percent; }
    bool IsDefinite() const { return type == Type::Length; }
};

struct ComputedValues {
    // Values that change boxes.
    struct Layout {
        Style::Display display = Style::Display::Inline;
        Style::Position position = Style::Position::Static;
        Style::Float float_ = Style::Float::None;
        Style::Clear clear = Style::Clear::None;
        Style::BoxSizing box_sizing = Style::BoxSizing::ContentBox;
        Style::Overflow overflow_x = Style::Overflow::Visible, overflow_y = Style::Overflow::Visible;
        Style::VerticalAlign vertical_align = Style::VerticalAlign::Baseline;
        LengthValue vertical_shift; // vertical-align as a length or percentage
        Style::FlexDirection flex_direction = Style::FlexDirection::Row;
        Style::FlexWrap flex_wrap = Style::FlexWrap::Nowrap;
        Style::JustifyContent justify_content = Style::JustifyContent::FlexStart;
        Style::AlignItems align_items = Style::AlignItems::Stretch;
        Style::AlignSelf align_self = Style::AlignSelf::Auto;
        Style::AlignContent align_content = Style::AlignContent::Stretch;
        LengthValue margin[4], padding[4]; // top, right, bottom, left
        float border[4] = {0, 0, 0, 0};
        LengthValue inset[4] = {
            {LengthValue::Type::Auto}, {LengthValue::Type::Auto}, {LengthValue::Type::Auto}, {LengthValue::Type::Auto}};
        LengthValue width{LengthValue::Type::Auto}, min_width, max_width{LengthValue::Type::None};
        LengthValue height{LengthValue::Type::Auto}, min_height, max_height{LengthValue::Type::None};
        LengthValue flex_basis{LengthValue::Type::Auto};
        LengthValue row_gap, column_gap;
        float flex_grow = 0, flex_shrink = 1;
        float scrollbar_margin = 0;
        bool min_width_auto = true, min_height_auto = true; // not given: a flex item's automatic minimum
        bool operator==(const Layout&) const = default;
    } layout;

    // Inherited text values; they change boxes too.
    struct Text {
        String font_family;
        Style::FontStyle font_style = Style::FontStyle::Normal;
        uint16_t font_weight = 400;
        float font_size = 12;
        float letter_spacing = 0;
        float line_height = 15;         // px
        float line_height_factor = 0;   // >0 when given as a number (inherited as the number)
        bool line_height_normal = true; // "normal": the font's ascent, descent and line gap
        Style::TextAlign text_align = Style::TextAlign::Left;
        Style::TextTransform text_transform = Style::TextTransform::None;
        Style::WhiteSpace white_space = Style::WhiteSpace::Normal;
        Style::WordBreak word_break = Style::WordBreak::Normal;
        bool operator==(const Text&) const = default;
    } text;

    // Values that only change how boxes are drawn or used.
    struct Paint {
        Colourb color{255, 255, 255, 255}; // inherited
        Colourb background_color{0, 0, 0, 0};
        Colourb border_color[4];
        Colourb image_color{255, 255, 255, 255};
        float opacity = 1;
        float border_radius[4] = {0, 0, 0, 0};                     // top-left, top-right, bottom-right, bottom-left
        float border_radius_percent[4] = {0, 0, 0, 0};             // of the border box's width and height (an ellipse)
        Style::Visibility visibility = Style::Visibility::Visible; // inherited
        Style::PointerEvents pointer_events = Style::PointerEvents::Auto;    // inherited
        Style::Focus focus = Style::Focus::Auto;                             // inherited
        Style::TextDecoration text_decoration = Style::TextDecoration::None; // inherited
        Style::TabIndex tab_index = Style::TabIndex::None;
        Style::Drag drag = Style::Drag::None;
        String cursor;   // inherited
        Property nav[4]; // up, right, down, left: keyword or "#id" string
        std::shared_ptr<Transform> transform;
        LengthValue transform_origin[2];
        bool z_index_auto = true;
        float z_index = 0;
        bool operator==(const Paint&) const = default;
    } paint;

    // Convenience readers with the names the UI code uses.
    Style::Display display() const { return layout.display; }
    Style::Position position() const { return layout.position; }
    Style::Visibility visibility() const { return paint.visibility; }
    Style::Focus focus() const { return paint.focus; }
    Style::TabIndex tab_index() const { return paint.tab_index; }
    Style::PointerEvents pointer_events() const { return paint.pointer_events; }
    Colourb color() const { return paint.color; }
    float opacity() const { return paint.opacity; }
    float font_size() const { return text.font_size; }
    float line_height() const { return text.line_height; }
    const String& font_family() const { return text.font_family; }
    uint16_t font_weight() const { return text.font_weight; }
    Style::FontStyle font_style() const { return text.font_style; }
};

} // namespace Rml
