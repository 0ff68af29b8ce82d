// Style setters: each builds one toolkit property and records it under its property id(s).
#include "zarnui/style.hpp"

#include "zarnui/element.hpp"

namespace zarnui {

namespace {

using Rml::PropertyId;

// A value outside the enumerators falls through to UNKNOWN.
Rml::Unit rml_unit(Unit unit) {
    switch (unit) {
    case Unit::Px: return Rml::Unit::PX;
    case Unit::Dp: return Rml::Unit::DP;
    case Unit::Percent: return Rml::Unit::PERCENT;
    }
    return Rml::Unit::UNKNOWN;
}

// Turns a direction into the property that holds its navigation target, so that the nav setters
// below can share one path.
PropertyId nav_property(NavDirection direction) {
    switch (direction) {
    case NavDirection::Up: return PropertyId::NavUp;
    case NavDirection::Right: return PropertyId::NavRight;
    case NavDirection::Down: return PropertyId::NavDown;
    case NavDirection::Left: return PropertyId::NavLeft;
    }
    return PropertyId::Invalid;
}

// A recorded display keyword read back: anything past the last one reads as block.
Display display_from_keyword(int keyword) {
    // The keyword is cast straight to Display, which works only while Display is numbered like the
    // toolkit's display keywords. The range test keeps a stray number from becoming an invalid
    // enumerator.
    return (keyword >= 0 && keyword <= int(Display::TableCell)) ? Display(keyword) : Display::Block;
}

// Keyword enumerations whose values past the end store their first value.
template <typename E>
int clamped(E value, E last) {
    // The number is stored as the toolkit's keyword unchanged, so an enumeration passed here must
    // keep the toolkit's order and start at 0. The caller names the last valid value: with
    // AlignItems::Stretch as the last, anything beyond it or negative stores 0.
    return (int(value) >= 0 && int(value) <= int(last)) ? int(value) : 0;
}

} // namespace

// An alpha of -1 keeps the theme's own. Any other value replaces it with its low eight bits, so
// 128 stays 128 and 256 becomes 0.
Color theme_color(ThemeColor color, int alpha) {
    const uint8_t* c = get_theme_color(color);
    Color out{c[0], c[1], c[2], c[3]};
    if (alpha != -1) out.a = uint8_t(alpha & 0xFF);
    return out;
}

Style::Style(ResourceId id) : resource_id(id) {}
Style::~Style() = default;

// One entry per id, so the last setter to run wins. The shorthand setters below write the same ids
// as the single-side ones, which makes their order matter.
void Style::set_property(PropertyId id, const Rml::Property& property) { property_map[id] = property; }
void Style::remove_property(PropertyId id) { property_map.erase(id); }

void Style::set_nav_auto(NavDirection direction) {
    set_property(nav_property(direction), Rml::Property(int(Rml::Style::Nav::Auto), Rml::Unit::KEYWORD));
}
void Style::set_nav_none(NavDirection direction) {
    set_property(nav_property(direction), Rml::Property(int(Rml::Style::Nav::None), Rml::Unit::KEYWORD));
}
// Records the target's id as text, in the form "#id". The target must already have its final id,
// as a later change is not followed.
void Style::set_nav(NavDirection direction, Element* target) {
    set_nav_manual(direction, "#" + (target != nullptr ? target->get_id() : std::string()));
}
// The text is stored as given, so the caller supplies the leading "#" when it names an element.
void Style::set_nav_manual(NavDirection direction, const std::string& value) {
    set_property(nav_property(direction), Rml::Property(value, Rml::Unit::STRING));
}

void Style::set_length(PropertyId id, float value, Unit unit) {
    set_property(id, Rml::Property(value, rml_unit(unit)));
}
// Takes the toolkit's keyword number; no range check is made here, so callers limit their value
// first.
void Style::set_keyword(PropertyId id, int keyword) { set_property(id, Rml::Property(keyword, Rml::Unit::KEYWORD)); }
void Style::set_colour(PropertyId id, const Color& c) {
    set_property(id, Rml::Property(Rml::Colourb(c.r, c.g, c.b, c.a), Rml::Unit::COLOUR));
}

// Any position other than these two is ignored and leaves the recorded one in place.
void Style::set_position(Position position) {
    if (position == Position::Absolute)
        set_keyword(PropertyId::Position, int(Rml::Style::Position::Absolute));
    else if (position == Position::Relative)
        set_keyword(PropertyId::Position, int(Rml::Style::Position::Relative));
}
void Style::set_left(float v, Unit u) { set_length(PropertyId::Left, v, u); }
void Style::set_top(float v, Unit u) { set_length(PropertyId::Top, v, u); }
void Style::set_right(float v, Unit u) { set_length(PropertyId::Right, v, u); }
void Style::set_bottom(float v, Unit u) { set_length(PropertyId::Bottom, v, u); }
// Pins all four edges by the same distance, which with an absolute position stretches the element
// over its container.
void Style::set_inset(float v, Unit u) {
    set_top(v, u);
    set_left(v, u);
    set_right(v, u);
    set_bottom(v, u);
}
void Style::set_width(float v, Unit u) { set_length(PropertyId::Width, v, u); }
// Keyword 0 is auto for this property, as it is for the height, margin and flex basis setters
// below. It replaces a recorded length, since both share one id.
void Style::set_width_auto() { set_keyword(PropertyId::Width, 0); }
void Style::set_height(float v, Unit u) { set_length(PropertyId::Height, v, u); }
void Style::set_height_auto() { set_keyword(PropertyId::Height, 0); }
void Style::set_min_width(float v, Unit u) { set_length(PropertyId::MinWidth, v, u); }
void Style::set_min_height(float v, Unit u) { set_length(PropertyId::MinHeight, v, u); }
void Style::set_max_width(float v, Unit u) { set_length(PropertyId::MaxWidth, v, u); }
void Style::set_max_height(float v, Unit u) { set_length(PropertyId::MaxHeight, v, u); }
// Written as four separate sides, so a single side can be changed afterwards: set_padding(8) and
// then set_padding_left(0) leaves 8 on the other three. In the opposite order the left side ends
// up at 8 too.
void Style::set_padding(float v, Unit u) {
    for (PropertyId id :
         {PropertyId::PaddingLeft, PropertyId::PaddingTop, PropertyId::PaddingRight, PropertyId::PaddingBottom})
        set_length(id, v, u);
}
void Style::set_padding_left(float v, Unit u) { set_length(PropertyId::PaddingLeft, v, u); }
void Style::set_padding_top(float v, Unit u) { set_length(PropertyId::PaddingTop, v, u); }
void Style::set_padding_right(float v, Unit u) { set_length(PropertyId::PaddingRight, v, u); }
void Style::set_padding_bottom(float v, Unit u) { set_length(PropertyId::PaddingBottom, v, u); }
void Style::set_margin(float v, Unit u) {
    for (PropertyId id :
         {PropertyId::MarginLeft, PropertyId::MarginTop, PropertyId::MarginRight, PropertyId::MarginBottom})
        set_length(id, v, u);
}
void Style::set_margin_left(float v, Unit u) { set_length(PropertyId::MarginLeft, v, u); }
void Style::set_margin_top(float v, Unit u) { set_length(PropertyId::MarginTop, v, u); }
void Style::set_margin_right(float v, Unit u) { set_length(PropertyId::MarginRight, v, u); }
void Style::set_margin_bottom(float v, Unit u) { set_length(PropertyId::MarginBottom, v, u); }
// Replaces lengths recorded for any of the four margins, as auto and a length share the same
// entries.
void Style::set_margin_auto() {
    for (PropertyId id :
         {PropertyId::MarginLeft, PropertyId::MarginTop, PropertyId::MarginRight, PropertyId::MarginBottom})
        set_keyword(id, 0);
}
void Style::set_margin_left_auto() { set_keyword(PropertyId::MarginLeft, 0); }
void Style::set_margin_right_auto() { set_keyword(PropertyId::MarginRight, 0); }
// Sets only the widths; the colours are separate entries, set by set_border_color() and its
// variants.
void Style::set_border_width(float v, Unit u) {
    for (PropertyId id : {PropertyId::BorderTopWidth, PropertyId::BorderBottomWidth, PropertyId::BorderLeftWidth,
                          PropertyId::BorderRightWidth})
        set_length(id, v, u);
}
void Style::set_border_left_width(float v, Unit u) { set_length(PropertyId::BorderLeftWidth, v, u); }
void Style::set_border_top_width(float v, Unit u) { set_length(PropertyId::BorderTopWidth, v, u); }
void Style::set_border_bottom_width(float v, Unit u) { set_length(PropertyId::BorderBottomWidth, v, u); }
void Style::set_border_radius(float v, Unit u) {
    for (PropertyId id : {PropertyId::BorderTopLeftRadius, PropertyId::BorderTopRightRadius,
                          PropertyId::BorderBottomLeftRadius, PropertyId::BorderBottomRightRadius})
        set_length(id, v, u);
}
void Style::set_border_top_left_radius(float v, Unit u) { set_length(PropertyId::BorderTopLeftRadius, v, u); }
void Style::set_border_top_right_radius(float v, Unit u) { set_length(PropertyId::BorderTopRightRadius, v, u); }
void Style::set_border_bottom_left_radius(float v, Unit u) { set_length(PropertyId::BorderBottomLeftRadius, v, u); }
void Style::set_border_bottom_right_radius(float v, Unit u) { set_length(PropertyId::BorderBottomRightRadius, v, u); }

void Style::set_background_color(const Color& c) { set_colour(PropertyId::BackgroundColor, c); }
// The theme colour is looked up now and stored as plain colour bytes. If the theme changes later,
// the setter has to run again for the new colour to show.
void Style::set_background_color_from_theme(ThemeColor color, int alpha) {
    set_background_color(theme_color(color, alpha));
}
void Style::set_border_color(const Color& c) {
    for (PropertyId id : {PropertyId::BorderTopColor, PropertyId::BorderBottomColor, PropertyId::BorderLeftColor,
                          PropertyId::BorderRightColor})
        set_colour(id, c);
}
void Style::set_border_color_from_theme(ThemeColor color, int alpha) { set_border_color(theme_color(color, alpha)); }
void Style::set_border_left_color_from_theme(ThemeColor color, int alpha) {
    set_colour(PropertyId::BorderLeftColor, theme_color(color, alpha));
}
void Style::set_border_top_color_from_theme(ThemeColor color, int alpha) {
    set_colour(PropertyId::BorderTopColor, theme_color(color, alpha));
}
void Style::set_border_bottom_color_from_theme(ThemeColor color, int alpha) {
    set_colour(PropertyId::BorderBottomColor, theme_color(color, alpha));
}
void Style::set_color(const Color& c) { set_colour(PropertyId::Color, c); }
void Style::set_color_from_theme(ThemeColor color, int alpha) { set_color(theme_color(color, alpha)); }
void Style::set_image_color_from_theme(ThemeColor color, int alpha) {
    set_colour(PropertyId::ImageColor, theme_color(color, alpha));
}

// None is recorded as an entry of its own and does not remove the property. Cursor values other
// than these two change nothing.
void Style::set_cursor(Cursor cursor) {
    if (cursor == Cursor::None)
        set_property(PropertyId::Cursor, Rml::Property(std::string(), Rml::Unit::STRING));
    else if (cursor == Cursor::Pointer)
        set_property(PropertyId::Cursor, Rml::Property(std::string("pointer"), Rml::Unit::STRING));
}
void Style::set_opacity(float opacity) { set_property(PropertyId::Opacity, Rml::Property(opacity, Rml::Unit::NUMBER)); }

void Style::set_display(Display display) {
    // An out-of-range value becomes block before it is stored, so the property and the remembered
    // display agree.
    const Display d = display_from_keyword(int(display));
    set_keyword(PropertyId::Display, int(d));
    // Remembers the last visible display for show(). None is left out, so flex followed by none
    // and then show() gives flex again.
    if (d != Display::None) display_before_hide = d;
}
void Style::set_justify_content(JustifyContent j) {
    set_keyword(PropertyId::JustifyContent, clamped(j, JustifyContent::SpaceEvenly));
}
void Style::set_flex_grow(float v) { set_property(PropertyId::FlexGrow, Rml::Property(v, Rml::Unit::NUMBER)); }
void Style::set_flex_shrink(float v) { set_property(PropertyId::FlexShrink, Rml::Property(v, Rml::Unit::NUMBER)); }
void Style::set_flex_basis(float v, Unit u) { set_length(PropertyId::FlexBasis, v, u); }
void Style::set_flex_basis_auto() { set_keyword(PropertyId::FlexBasis, 0); }
// Always resets the basis to auto, so a basis of its own has to be set after this call.
void Style::set_flex(float grow, float shrink) {
    set_flex_grow(grow);
    set_flex_shrink(shrink);
    set_flex_basis_auto();
}
void Style::set_flex_direction(FlexDirection direction) {
    using R = Rml::Style::FlexDirection;
    // Mapped case by case, so this enumeration need not be numbered like the toolkit's, unlike
    // those that go through clamped(). An unknown value changes nothing.
    switch (direction) {
    case FlexDirection::Row: set_keyword(PropertyId::FlexDirection, int(R::Row)); break;
    case FlexDirection::Column: set_keyword(PropertyId::FlexDirection, int(R::Column)); break;
    case FlexDirection::RowReverse: set_keyword(PropertyId::FlexDirection, int(R::RowReverse)); break;
    case FlexDirection::ColumnReverse: set_keyword(PropertyId::FlexDirection, int(R::ColumnReverse)); break;
    }
}
void Style::set_align_items(AlignItems a) { set_keyword(PropertyId::AlignItems, clamped(a, AlignItems::Stretch)); }
// Writes both axes; to treat the vertical one differently, call set_overflow_y() after this.
void Style::set_overflow(Overflow o) {
    set_keyword(PropertyId::OverflowX, clamped(o, Overflow::Scroll));
    set_keyword(PropertyId::OverflowY, clamped(o, Overflow::Scroll));
}
void Style::set_overflow_y(Overflow o) { set_keyword(PropertyId::OverflowY, clamped(o, Overflow::Scroll)); }
void Style::set_font_size(float v, Unit u) { set_length(PropertyId::FontSize, v, u); }
void Style::set_line_height(float v, Unit u) { set_length(PropertyId::LineHeight, v, u); }
// Other values are ignored and do not fall back to the first keyword, as they would with
// clamped().
void Style::set_font_style(FontStyle style) {
    if (style == FontStyle::Normal || style == FontStyle::Italic) set_keyword(PropertyId::FontStyle, int(style));
}
// The weight itself is the keyword number: 700 is stored as 700.
void Style::set_font_weight(uint16_t weight) { set_keyword(PropertyId::FontWeight, int(weight)); }
void Style::set_font_family(std::string_view family) {
    set_property(PropertyId::FontFamily, Rml::Property(std::string(family), Rml::Unit::UNKNOWN));
}
// Overwrites size, letter spacing, line height, weight and style together, so single font setters
// meant to differ from the preset must run after it. The lengths are in dp and so scale with the
// display density.
void Style::set_typography(TypographyPreset preset) {
    const Typography* t = get_typography_preset(preset);
    set_length(PropertyId::FontSize, t->font_size, Unit::Dp);
    set_length(PropertyId::LetterSpacing, t->letter_spacing, Unit::Dp);
    set_length(PropertyId::LineHeight, t->line_height, Unit::Dp);
    set_keyword(PropertyId::FontWeight, int(t->weight));
    // The preset keeps its style as a number; 0 is normal and everything else counts as italic.
    set_font_style(t->style == 0 ? FontStyle::Normal : FontStyle::Italic);
}
void Style::set_text_align(TextAlign a) { set_keyword(PropertyId::TextAlign, clamped(a, TextAlign::Justify)); }
void Style::set_white_space(WhiteSpace w) { set_keyword(PropertyId::WhiteSpace, clamped(w, WhiteSpace::Preline)); }
void Style::set_text_transform(TextTransform t) {
    set_keyword(PropertyId::TextTransform, clamped(t, TextTransform::Lowercase));
}
// Row and column gap are separate entries, so either can be changed on its own afterwards.
void Style::set_gap(float v, Unit u) {
    set_length(PropertyId::RowGap, v, u);
    set_length(PropertyId::ColumnGap, v, u);
}
void Style::set_row_gap(float v, Unit u) { set_length(PropertyId::RowGap, v, u); }
void Style::set_column_gap(float v, Unit u) { set_length(PropertyId::ColumnGap, v, u); }
void Style::set_drag(Drag d) { set_keyword(PropertyId::Drag, clamped(d, Drag::Clone)); }
// Everything except Auto is recorded as None.
void Style::set_tab_index(TabIndex index) {
    set_keyword(PropertyId::TabIndex,
                int(index == TabIndex::Auto ? Rml::Style::TabIndex::Auto : Rml::Style::TabIndex::None));
}
void Style::set_tab_index_auto() { set_tab_index(TabIndex::Auto); }
void Style::set_tab_index_none() { set_tab_index(TabIndex::None); }
// Only the low eight bits of the value are kept.
void Style::set_focus(Focus focus) { set_keyword(PropertyId::Focus, int(uint8_t(int(focus)))); }
void Style::set_pointer_events(PointerEvents p) {
    if (p == PointerEvents::None || p == PointerEvents::Auto) set_keyword(PropertyId::PointerEvents, int(p));
}

// Null when no transform has been recorded. The result shares the recorded object, so changing it
// in place would alter what the property holds.
std::shared_ptr<Rml::Transform> Style::get_transform() const {
    auto it = property_map.find(PropertyId::Transform);
    if (it == property_map.end()) return nullptr;
    return it->second.GetTransform();
}

// Keeps one primitive of each kind. A kind already present is replaced where it stands and a new
// kind goes to the end: translate, scale and then another translate gives the new translate
// followed by the old scale. Keeping the place matters because transforms applied in another order
// give another result.
void Style::set_transform_primitive(const Rml::TransformPrimitive& primitive) {
    // A new transform is built instead of editing the old one, which others may still hold through
    // get_transform().
    auto transform = std::make_shared<Rml::Transform>();
    bool replaced = false;
    if (auto old = get_transform()) {
        for (const auto& p : old->GetPrimitives()) {
            if (p.index() == primitive.index()) {
                transform->AddPrimitive(primitive);
                replaced = true;
            } else {
                transform->AddPrimitive(p);
            }
        }
    }
    // Reached with nothing replaced when there was no transform yet or none of this kind.
    if (!replaced) transform->AddPrimitive(primitive);
    set_property(PropertyId::Transform, Rml::Property(transform, Rml::Unit::TRANSFORM));
}
// One unit serves both axes. Calling it again replaces the earlier translation and does not add to
// it.
void Style::set_translate_2d(float x, float y, Unit u) {
    set_transform_primitive(Rml::Transforms::Translate2D{{x, rml_unit(u)}, {y, rml_unit(u)}});
}
void Style::set_scale_2d(float x, float y) { set_transform_primitive(Rml::Transforms::Scale2D{x, y}); }
// Like the other transform setters this is absolute: 30 followed by 45 gives 45 degrees, not 75.
void Style::set_rotation(float degrees) {
    set_transform_primitive(Rml::Transforms::Rotate2D{{degrees, Rml::Unit::DEG}});
}

// With nothing recorded the answer is block, whatever a style sheet may say, since only this
// object's own entries are read.
Display Style::get_display() const {
    auto it = property_map.find(PropertyId::Display);
    return it == property_map.end() ? Display::Block : display_from_keyword(it->second.GetKeyword());
}
void Style::hide() {
    auto it = property_map.find(PropertyId::Display);
    // A second hide() must stop here. Going on would remember none as the display to restore, and
    // show() would then leave the element hidden.
    if (it != property_map.end() && display_from_keyword(it->second.GetKeyword()) == Display::None) return;
    // Saved before the keyword below overwrites it; show() reads it back.
    display_before_hide = get_display();
    set_keyword(PropertyId::Display, int(Display::None));
}
// Restores what hide() saved, or the last visible display given to set_display().
void Style::show() { set_display(display_before_hide); }

} // namespace zarnui
