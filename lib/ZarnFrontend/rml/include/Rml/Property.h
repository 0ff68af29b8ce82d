// Style properties: ids, units, values and keyword enumerations.
#pragma once

#include "Rml/Types.h"

namespace Rml {

// Units are bits so that a parser can accept a set of them.
enum class Unit : uint32_t {
    // No bits set, so Any() is false for this unit whatever the mask.
    UNKNOWN = 0,
    KEYWORD = 1u << 0,
    STRING = 1u << 1,
    NUMBER = 1u << 2,
    PX = 1u << 3,
    DEG = 1u << 4,
    RAD = 1u << 5,
    COLOUR = 1u << 6,
    DP = 1u << 7,
    PERCENT = 1u << 8,
    TRANSFORM = 1u << 9,
    EM = 1u << 10,
    REM = 1u << 11,
    // Inside the braces the enumerators still have the plain underlying type, so this | is integer
    // arithmetic and does not need the operator defined below. PX | DP | EM | REM is 8 + 128 +
    // 1024 + 2048 = 3208. Percent is left out on purpose; use LENGTH_PERCENT where it is accepted
    // too.
    LENGTH = PX | DP | EM | REM,
    LENGTH_PERCENT = LENGTH | PERCENT,
    ANGLE = DEG | RAD,
};
constexpr Unit operator|(Unit a, Unit b) { return Unit(uint32_t(a) | uint32_t(b)); }
// True when the two share at least one bit, not when they are equal: Any(Unit::EM, Unit::LENGTH)
// holds, Any(Unit::PERCENT, Unit::LENGTH) does not.
constexpr bool Any(Unit a, Unit mask) { return (uint32_t(a) & uint32_t(mask)) != 0; }

// The values run without gaps from 0, and PropertyMap iterates in this order. Add new ids before
// NumDefinedIds, which has to stay last because the count is taken from it.
enum class PropertyId : uint8_t {
    Invalid = 0,
    // Box model and positioning.
    MarginTop,
    MarginRight,
    MarginBottom,
    MarginLeft,
    PaddingTop,
    PaddingRight,
    PaddingBottom,
    PaddingLeft,
    BorderTopWidth,
    BorderRightWidth,
    BorderBottomWidth,
    BorderLeftWidth,
    BorderTopColor,
    BorderRightColor,
    BorderBottomColor,
    BorderLeftColor,
    BorderTopLeftRadius,
    BorderTopRightRadius,
    BorderBottomRightRadius,
    BorderBottomLeftRadius,
    Display,
    Position,
    Top,
    Right,
    Bottom,
    Left,
    Float,
    Clear,
    BoxSizing,
    ZIndex,
    Width,
    MinWidth,
    MaxWidth,
    Height,
    MinHeight,
    MaxHeight,
    LineHeight,
    VerticalAlign,
    OverflowX,
    OverflowY,
    Clip,
    Visibility,
    BackgroundColor,
    Color,
    ImageColor,
    Opacity,
    FontFamily,
    FontStyle,
    FontWeight,
    FontSize,
    LetterSpacing,
    TextAlign,
    TextDecoration,
    TextTransform,
    WhiteSpace,
    WordBreak,
    Cursor,
    Drag,
    TabIndex,
    Focus,
    NavUp,
    NavRight,
    NavDown,
    NavLeft,
    ScrollbarMargin,
    PointerEvents,
    Transform,
    TransformOriginX,
    TransformOriginY,
    RowGap,
    ColumnGap,
    AlignContent,
    AlignItems,
    AlignSelf,
    FlexBasis,
    FlexDirection,
    FlexGrow,
    FlexShrink,
    FlexWrap,
    JustifyContent,
    NumDefinedIds
};
// Counts the Invalid slot as well: JustifyContent is 80, so this is 81, and an array of this size
// can be indexed directly by any id.
constexpr size_t NumPropertyIds = size_t(PropertyId::NumDefinedIds);

// Keyword values, in the order of each property's keyword list.
namespace Style {
// A keyword property stores the position in its list as a number, so inserting or reordering an
// entry here without the same change in the keyword list gives every later keyword a wrong
// meaning.
enum class Display : uint8_t {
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
enum class Position : uint8_t { Static, Relative, Absolute, Fixed };
enum class Float : uint8_t { None, Left, Right };
enum class Clear : uint8_t { None, Left, Right, Both };
enum class BoxSizing : uint8_t { ContentBox, BorderBox };
enum class Overflow : uint8_t { Visible, Hidden, Auto, Scroll };
enum class Visibility : uint8_t { Visible, Hidden };
enum class FontStyle : uint8_t { Normal, Italic };
// The exception among these enums: the value is the weight itself and not a list position, which
// is also why it needs 16 bits, as 400 and 700 do not fit in a byte.
enum class FontWeight : uint16_t { Auto = 0, Normal = 400, Bold = 700 };
enum class TextAlign : uint8_t { Left, Right, Center, Justify };
enum class TextDecoration : uint8_t { None, Underline, Overline, LineThrough };
enum class TextTransform : uint8_t { None, Capitalize, Uppercase, Lowercase };
enum class WhiteSpace : uint8_t { Normal, Pre, Nowrap, Prewrap, Preline };
enum class WordBreak : uint8_t { Normal, BreakAll, BreakWord };
// Length: raised by ComputedValues::Layout::vertical_shift (not a keyword).
enum class VerticalAlign : uint8_t { Baseline, Middle, Sub, Super, TextTop, TextBottom, Top, Center, Bottom, Length };
enum class Drag : uint8_t { None, Drag, DragDrop, Block, Clone };
enum class TabIndex : uint8_t { None, Auto };
enum class Focus : uint8_t { None, Auto };
enum class Nav : uint8_t { None, Auto, Horizontal, Vertical };
enum class PointerEvents : uint8_t { None, Auto };
// Matches JustifyContent only for the first five values. Stretch takes 5 here, so SpaceEvenly is 6
// here but 5 there, and a number from one must not be cast to the other.
enum class AlignContent : uint8_t {
    FlexStart,
    FlexEnd,
    Center,
    SpaceBetween,
    SpaceAround,
    Stretch,
    SpaceEvenly,
    Start,
    End
};
// AlignSelf repeats these one higher, since its Auto takes 0: Center is 2 here and 3 there. Change
// both lists together.
enum class AlignItems : uint8_t { FlexStart, FlexEnd, Center, Baseline, Stretch, Start, End, SelfStart, SelfEnd };
// Same order as AlignItems after Auto.
enum class AlignSelf : uint8_t { Auto, FlexStart, FlexEnd, Center, Baseline, Stretch, Start, End, SelfStart, SelfEnd };
enum class FlexDirection : uint8_t { Row, RowReverse, Column, ColumnReverse };
enum class FlexWrap : uint8_t { Nowrap, Wrap, WrapReverse };
enum class JustifyContent : uint8_t {
    FlexStart,
    FlexEnd,
    Center,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly,
    Start,
    End,
    Left,
    Right
};
} // namespace Style

// Where a property came from, for messages.
struct PropertySource {
    String url;
    int line = 0;
    String rule;
};

// A property value: one of a number, a colour, a text or a transform, tagged by its unit.
class Property {
public:
    Property() = default;
    Property(float value, Unit unit, int specificity = -1);
    Property(int value, Unit unit, int specificity = -1);
    Property(Colourb colour, Unit unit = Unit::COLOUR, int specificity = -1);
    Property(const String& text, Unit unit, int specificity = -1);
    // The text must not be null, since a String cannot be built from a null pointer.
    Property(const char* text, Unit unit, int specificity = -1) : Property(String(text), unit, specificity) {}
    Property(std::shared_ptr<Transform> transform, Unit unit = Unit::TRANSFORM, int specificity = -1);

    // The getters do not look at the unit; check it first, because each one simply returns its own
    // field whatever kind of value is held.
    float GetFloat() const { return number; }
    // Numbers live in a float, so whole values are exact only up to 16777216, and a fraction is
    // cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    int GetInt() const { return int(number); }
    Colourb GetColour() const { return colour; }
    const String& GetString() const { return text; }
    // Null unless a transform was given. Copies of a property share the same object, so a change
    // made through this pointer shows in all of them.
    const std::shared_ptr<Transform>& GetTransform() const { return transform; }
    // Keyword properties hold the keyword's index (or, for font-weight, the weight).
    int GetKeyword() const { return int(number); }

    // The value as text, as a style sheet would write it.
    String ToString() const;

    // Value and unit equal (specificity, definition and source are not compared).
    bool operator==(const Property& other) const;
    bool operator!=(const Property& other) const { return !(*this == other); }

    Unit unit = Unit::UNKNOWN;
    int specificity = -1;
    // Not owned: copying or destroying a property leaves the definition alone, so it has to
    // outlive the properties that point to it.
    const PropertyDefinition* definition = nullptr;
    int parser_index = -1;
    // Shared and read-only, so many properties can refer to one record without copying its
    // strings.
    std::shared_ptr<const PropertySource> source;

private:
    float number = 0;
    Colourb colour;
    String text;
    std::shared_ptr<Transform> transform;
};

using PropertyMap = std::map<PropertyId, Property>;

} // namespace Rml
