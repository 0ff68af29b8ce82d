/*
 * Calls the setters of a bare Style and reads back what they recorded, without a context or a
 * page. The setters turn zarnui's own enums, units and theme colours into RmlUi properties, kept
 * in a map keyed by PropertyId; transforms are read through get_transform. The tests compare these
 * entries with the toolkit's values, so a mismatch between the two sets of enums shows up here. A
 * later call on the same Style replaces the earlier entry for that property, which several tests
 * rely on.
 */
#include "zarnui/zarnui.hpp"

#include <gtest/gtest.h>

namespace {

using Rml::PropertyId;
using zarnui::Style;
using zarnui::Unit;

// Uses at(), which throws when the property was never recorded, so a missing entry fails the test
// instead of passing as keyword 0.
int keyword(const Style& s, PropertyId id) { return s.get_property_map().at(id).GetKeyword(); }

TEST(Style, OutOfRangeValuesRecordNothingOrTheFirstKeyword) {
    Style s;
    s.set_position(zarnui::Position(2));
    s.set_flex_direction(zarnui::FlexDirection(4));
    s.set_font_style(zarnui::FontStyle(2));
    s.set_pointer_events(zarnui::PointerEvents(2));
    s.set_cursor(zarnui::Cursor(2));
    s.set_nav_auto(zarnui::NavDirection(4)); // no navigation property
    EXPECT_EQ(s.get_property_map().count(PropertyId::NavUp) + s.get_property_map().count(PropertyId::NavLeft), 0u);
    // Either nothing was recorded or a single entry under Invalid: count gives 0 or 1, and must
    // equal the map's size.
    ASSERT_LE(s.get_property_map().size(), 1u);
    EXPECT_EQ(s.get_property_map().count(PropertyId::Invalid), s.get_property_map().size());

    // These setters do record a keyword for a value outside the enum. For Focus, 1 is the low byte
    // of 0x101.
    s.set_display(zarnui::Display(20));
    s.set_justify_content(zarnui::JustifyContent(9));
    s.set_tab_index(zarnui::TabIndex(5));
    s.set_focus(zarnui::Focus(0x101));
    EXPECT_EQ(keyword(s, PropertyId::Display), int(Rml::Style::Display::Block));
    EXPECT_EQ(keyword(s, PropertyId::JustifyContent), int(Rml::Style::JustifyContent::FlexStart));
    EXPECT_EQ(keyword(s, PropertyId::TabIndex), int(Rml::Style::TabIndex::None));
    EXPECT_EQ(keyword(s, PropertyId::Focus), 1);
}

TEST(Style, KeywordsFollowTheToolkitsOrder) {
    Style s;
    s.set_position(zarnui::Position::Absolute);
    EXPECT_EQ(keyword(s, PropertyId::Position), int(Rml::Style::Position::Absolute));
    const std::pair<zarnui::FlexDirection, Rml::Style::FlexDirection> dirs[] = {
        {zarnui::FlexDirection::Row, Rml::Style::FlexDirection::Row},
        {zarnui::FlexDirection::Column, Rml::Style::FlexDirection::Column},
        {zarnui::FlexDirection::RowReverse, Rml::Style::FlexDirection::RowReverse},
        {zarnui::FlexDirection::ColumnReverse, Rml::Style::FlexDirection::ColumnReverse},
    };
    for (auto [ours, theirs] : dirs) {
        s.set_flex_direction(ours);
        EXPECT_EQ(keyword(s, PropertyId::FlexDirection), int(theirs));
    }
    s.set_cursor(zarnui::Cursor::Pointer);
    // The cursor is stored as a string, unlike the keyword properties around it.
    EXPECT_EQ(s.get_property_map().at(PropertyId::Cursor).GetString(), "pointer");
    s.set_font_weight(700);
    EXPECT_EQ(keyword(s, PropertyId::FontWeight), 700);
}

TEST(Style, DisplayHideAndShow) {
    Style s;
    EXPECT_EQ(s.get_display(), zarnui::Display::Block);
    s.set_display(zarnui::Display::Flex);
    s.hide();
    // The second hide must not save None as the display to return to, or show would leave the
    // element hidden.
    s.hide();
    EXPECT_EQ(s.get_display(), zarnui::Display::None);
    s.show();
    EXPECT_EQ(s.get_display(), zarnui::Display::Flex);

    // With no visible display to go back to, show falls back to Block.
    Style fresh;
    fresh.set_display(zarnui::Display::None);
    fresh.show();
    EXPECT_EQ(fresh.get_display(), zarnui::Display::Block);
}

TEST(Style, ThemeColoursLengthsAndRemoval) {
    Style s;
    s.set_background_color_from_theme(zarnui::ThemeColor::Primary, 13);
    EXPECT_EQ(s.get_property_map().at(PropertyId::BackgroundColor).GetColour(), Rml::Colourb(29, 93, 226, 13));
    // Without an alpha argument the theme colour's own alpha, 26, is used.
    s.set_background_color_from_theme(zarnui::ThemeColor::Elevated);
    EXPECT_EQ(s.get_property_map().at(PropertyId::BackgroundColor).GetColour(), Rml::Colourb(182, 194, 221, 26));
    s.set_border_color_from_theme(zarnui::ThemeColor::Danger, 0x1FF); // the low byte
    for (PropertyId id : {PropertyId::BorderTopColor, PropertyId::BorderRightColor, PropertyId::BorderBottomColor,
                          PropertyId::BorderLeftColor})
        EXPECT_EQ(s.get_property_map().at(id).GetColour(), Rml::Colourb(255, 53, 31, 255));

    // Recorded as four separate sides, so one can be removed while the other three stay.
    s.set_padding(16, Unit::Dp);
    s.remove_property(PropertyId::PaddingTop);
    EXPECT_EQ(s.get_property_map().count(PropertyId::PaddingTop), 0u);
    for (PropertyId id : {PropertyId::PaddingLeft, PropertyId::PaddingRight, PropertyId::PaddingBottom})
        EXPECT_EQ(s.get_property_map().at(id), Rml::Property(16.0f, Rml::Unit::DP)) << int(id);
    s.set_width(50, zarnui::Unit(7));
    EXPECT_EQ(s.get_property_map().at(PropertyId::Width).unit, Rml::Unit::UNKNOWN);

    s.set_typography(zarnui::TypographyPreset::Header3);
    EXPECT_EQ(s.get_property_map().at(PropertyId::FontSize), Rml::Property(36.0f, Rml::Unit::DP));
    EXPECT_EQ(s.get_property_map().at(PropertyId::LetterSpacing), Rml::Property(2.52f, Rml::Unit::DP));
    EXPECT_EQ(keyword(s, PropertyId::FontWeight), 700);
    EXPECT_EQ(keyword(s, PropertyId::FontStyle), 0);
}

TEST(Style, TransformsReplaceTheirOwnKindInPlace) {
    Style s;
    EXPECT_EQ(s.get_transform(), nullptr);
    s.set_translate_2d(-50, -50, Unit::Percent);
    s.set_rotation(45);
    // Takes the slot of the first translation instead of adding a fourth primitive. The slot
    // matters because the order of transforms affects the result.
    s.set_translate_2d(0, 0, Unit::Px);
    s.set_scale_2d(2, 3);
    auto t = s.get_transform();
    ASSERT_NE(t, nullptr);
    const std::vector<Rml::TransformPrimitive> expected = {
        Rml::Transforms::Translate2D{{0, Rml::Unit::PX}, {0, Rml::Unit::PX}},
        Rml::Transforms::Rotate2D{{45, Rml::Unit::DEG}},
        Rml::Transforms::Scale2D{2, 3},
    };
    EXPECT_EQ(t->GetPrimitives(), expected);
}

TEST(Style, NavigationTargets) {
    Style s;
    Rml::Element raw("div");
    zarnui::Element target(0, &raw);
    // The id has to be set first, since set_nav records it as the string "#start".
    target.set_id("start");
    s.set_nav(zarnui::NavDirection::Down, &target);
    s.set_nav_none(zarnui::NavDirection::Up);
    s.set_nav_manual(zarnui::NavDirection::Left, "#back");
    EXPECT_EQ(s.get_property_map().at(PropertyId::NavDown), Rml::Property("#start", Rml::Unit::STRING));
    EXPECT_EQ(s.get_property_map().at(PropertyId::NavLeft), Rml::Property("#back", Rml::Unit::STRING));
    EXPECT_EQ(keyword(s, PropertyId::NavUp), int(Rml::Style::Nav::None));
}

} // namespace
