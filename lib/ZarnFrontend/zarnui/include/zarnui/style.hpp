// A recorded look: toolkit style properties keyed by property id, filled by typed setters.
// Elements override set_property/remove_property to write through to their toolkit element;
// a stand-alone style (resource id -1) only records, to be copied onto an element later.
#pragma once

#include "zarnui/theme.hpp"

#include <Rml/Transform.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zarnui {

// Offers typed setters over a map of toolkit properties, so that the same calls can describe a
// look or change a live element. The setters are not virtual, while set_property and
// remove_property are, so a subclass redirects where properties go by overriding those two.
// Navigation has virtual methods of its own because its target can be another element. The enums
// and Color give the setters their argument types, and ThemeColor arguments name a theme entry
// instead of a fixed colour.
class Element;
using ResourceId = uint32_t;
// All 32 bits set, which is -1 in unsigned form; ResourceId is unsigned, so compare with this
// constant and not with a test for negative numbers.
constexpr ResourceId kNoResource = 0xFFFFFFFFu;

// Runs clockwise from up, so the opposite of a direction is two steps on, modulo 4: Left is 3, and
// (3 + 2) % 4 gives 1, Right.
enum class NavDirection : int { Up = 0, Right = 1, Down = 2, Left = 3 };
enum class Unit : int { Px = 0, Dp = 1, Percent = 2 };

// Opaque unless told otherwise: Color{255, 0, 0} is solid red, since a stays at 255.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// These numbers are not RmlUi's own, which count from static, so a value needs translating and not
// a plain cast.
enum class Position : int { Absolute = 0, Relative = 1 };
enum class Display : int {
    None,
    Block,
    Inline,
    InlineBlock,
    FlowRoot,
    Flex,
    InlineFlex,
    Table,
    InlineTable,
    TableRow,
    TableRowGroup,
    TableColumn,
    TableColumnGroup,
    TableCell
};
enum class JustifyContent : int { FlexStart, FlexEnd, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class FlexDirection : int { Row, Column, RowReverse, ColumnReverse };
enum class AlignItems : int { FlexStart, FlexEnd, Center, Baseline, Stretch };
enum class Overflow : int { Visible, Hidden, Auto, Scroll };
enum class FontStyle : int { Normal, Italic };
enum class TextAlign : int { Left, Right, Center, Justify };
enum class WhiteSpace : int { Normal, Pre, Nowrap, Prewrap, Preline };
enum class TextTransform : int { None, Capitalize, Uppercase, Lowercase };
enum class Drag : int { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : int { None, Auto };
enum class Focus : int { None, Auto };
enum class PointerEvents : int { None, Auto };
enum class Cursor : int { None, Pointer };

class Style {
public:
    // Explicit, so a bare number cannot turn into a Style by accident. The default id makes a
    // style that belongs to no element.
    explicit Style(ResourceId id = kNoResource);
    virtual void set_property(Rml::PropertyId id, const Rml::Property& property);
    virtual void remove_property(Rml::PropertyId id);
    // Virtual because elements derive from this class and may be deleted through a Style pointer.
    virtual ~Style();
    virtual void set_nav_auto(NavDirection direction);
    virtual void set_nav_none(NavDirection direction);
    virtual void set_nav(NavDirection direction, Element* target);
    virtual void set_nav_manual(NavDirection direction, const std::string& value);
    // Lets code that holds only a Style reference tell a mere record from an element; a subclass
    // backed by a toolkit element has to override it.
    virtual bool is_element() const { return false; }

    void set_position(Position position);
    void set_left(float value, Unit unit);
    void set_top(float value, Unit unit);
    void set_right(float value, Unit unit);
    void set_bottom(float value, Unit unit);
    void set_inset(float value, Unit unit);
    void set_width(float value, Unit unit);
    // Unit has no auto member, so auto gets separate setters here and for height, margins and flex
    // basis.
    void set_width_auto();
    void set_height(float value, Unit unit);
    void set_height_auto();
    void set_min_width(float value, Unit unit);
    void set_min_height(float value, Unit unit);
    void set_max_width(float value, Unit unit);
    void set_max_height(float value, Unit unit);
    void set_padding(float value, Unit unit);
    void set_padding_left(float value, Unit unit);
    void set_padding_top(float value, Unit unit);
    void set_padding_right(float value, Unit unit);
    void set_padding_bottom(float value, Unit unit);
    void set_margin(float value, Unit unit);
    void set_margin_left(float value, Unit unit);
    void set_margin_top(float value, Unit unit);
    void set_margin_right(float value, Unit unit);
    void set_margin_bottom(float value, Unit unit);
    void set_margin_auto();
    void set_margin_left_auto();
    void set_margin_right_auto();
    void set_border_width(float value, Unit unit);
    void set_border_left_width(float value, Unit unit);
    void set_border_top_width(float value, Unit unit);
    void set_border_bottom_width(float value, Unit unit);
    void set_border_radius(float value, Unit unit);
    void set_border_top_left_radius(float value, Unit unit);
    void set_border_top_right_radius(float value, Unit unit);
    void set_border_bottom_left_radius(float value, Unit unit);
    void set_border_bottom_right_radius(float value, Unit unit);
    void set_background_color(const Color& color);
    // The default alpha of -1 lies outside the byte range 0 to 255, which keeps it distinct from
    // an explicit 0, full transparency. The other theme colour setters use the same default.
    void set_background_color_from_theme(ThemeColor color, int alpha = -1);
    void set_border_color(const Color& color);
    void set_border_color_from_theme(ThemeColor color, int alpha = -1);
    void set_border_left_color_from_theme(ThemeColor color, int alpha = -1);
    void set_border_top_color_from_theme(ThemeColor color, int alpha = -1);
    void set_border_bottom_color_from_theme(ThemeColor color, int alpha = -1);
    void set_color(const Color& color);
    void set_color_from_theme(ThemeColor color, int alpha = -1);
    void set_image_color_from_theme(ThemeColor color, int alpha = -1);
    void set_cursor(Cursor cursor);
    void set_opacity(float opacity);
    void set_display(Display display);
    void set_justify_content(JustifyContent justify);
    void set_flex_grow(float value);
    void set_flex_shrink(float value);
    void set_flex_basis(float value, Unit unit);
    void set_flex_basis_auto();
    void set_flex(float grow, float shrink);
    void set_flex_direction(FlexDirection direction);
    void set_align_items(AlignItems align);
    void set_overflow(Overflow overflow);
    void set_overflow_y(Overflow overflow);
    void set_font_size(float value, Unit unit);
    void set_line_height(float value, Unit unit);
    void set_font_style(FontStyle style);
    void set_font_weight(uint16_t weight);
    void set_font_family(std::string_view family);
    void set_typography(TypographyPreset preset);
    void set_text_align(TextAlign align);
    void set_white_space(WhiteSpace white_space);
    void set_text_transform(TextTransform transform);
    void set_gap(float value, Unit unit);
    void set_row_gap(float value, Unit unit);
    void set_column_gap(float value, Unit unit);
    void set_drag(Drag drag);
    void set_tab_index(TabIndex index);
    void set_tab_index_auto();
    void set_tab_index_none();
    // In RmlUi, focus none also keeps the element's descendants from taking focus, so setting it
    // on a container affects all of its controls.
    void set_focus(Focus focus);
    void set_pointer_events(PointerEvents pointer_events);
    // Translation, scale and rotation all belong to RmlUi's single transform property, so these
    // three setters work on the same map entry, unlike setters with a property each.
    void set_translate_2d(float x, float y, Unit unit);
    void set_scale_2d(float x, float y);
    void set_rotation(float degrees);

    Display get_display() const;
    void hide();
    void show();
    // Ownership is shared with the caller. Copied RmlUi transform properties point to the same
    // Transform too, so build a new one instead of altering the object returned here.
    std::shared_ptr<Rml::Transform> get_transform() const;

    // A reference to the live map, not a snapshot. To copy a look, walk it and pass each pair to
    // the target's set_property; removing properties from the same style during the walk can
    // invalidate the iterator.
    const std::map<Rml::PropertyId, Rml::Property>& get_property_map() const { return property_map; }
    ResourceId get_resource_id() const { return resource_id; }

protected:
    // Holds at most one value per property id, in id order and not in the order the setters were
    // called.
    std::map<Rml::PropertyId, Rml::Property> property_map;
    // One slot, not a stack: storing None here, as after hiding twice, would lose the display to
    // return to.
    Display display_before_hide = Display::Block;
    // Has no initialiser here, so the constructor must set it.
    ResourceId resource_id;

private:
    void set_length(Rml::PropertyId id, float value, Unit unit);
    // Takes a plain int because the scoped enums share no type. Callers must cast, and the
    // compiler cannot check that the keyword belongs to the property.
    void set_keyword(Rml::PropertyId id, int keyword);
    void set_colour(Rml::PropertyId id, const Color& color);
    void set_transform_primitive(const Rml::TransformPrimitive& primitive);
};

Color theme_color(ThemeColor color, int alpha = -1);

} // namespace zarnui
