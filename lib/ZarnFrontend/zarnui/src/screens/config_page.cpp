// The configuration modal's page frame.
#include "zarnui/config_page.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_context.hpp"

namespace zarnui {

namespace {

// Lays out a configuration page as a column of header strip, body and footer strip. Each strip has
// a left and a right group made by strip_group(), the body has two halves, and the page's user
// fills these. Header and footer are created hidden along with the page; showing or hiding them
// changes the display only, so their content stays. The elements are created in the current
// context, which therefore has to be open.
Container* strip_group(Element* strip, JustifyContent justify) {
    auto* group = get_current_context().create_element<Container>(strip, FlexDirection::Row, justify, 0u);
    group->set_align_items(AlignItems::Center);
    group->set_width_auto();
    group->set_height_auto();
    group->set_flex_basis_auto();
    group->set_gap(8, Unit::Dp);
    group->set_as_navigation_container(NavigationType::Horizontal);
    return group;
}

} // namespace

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId rid, Element* parent, bool is_header)
    : Element(rid, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height_auto();
    set_as_navigation_container(NavigationType::Horizontal);
    set_padding(20, Unit::Dp);
    set_background_color_from_theme(ThemeColor::BGShadow);
    // The flag picks the edge that faces the body: the header gets its line at the bottom, the
    // footer at the top. The footer also rounds its lower corners, because it is the lowest part
    // of the page when shown.
    if (is_header) {
        set_border_bottom_width(theme::border_width, Unit::Dp);
        set_border_bottom_color_from_theme(ThemeColor::BorderSoft);
    } else {
        set_border_top_width(theme::border_width, Unit::Dp);
        set_border_top_color_from_theme(ThemeColor::BorderSoft);
        set_border_bottom_left_radius(16, Unit::Dp);
        set_border_bottom_right_radius(16, Unit::Dp);
    }
    left = strip_group(this, JustifyContent::FlexStart);
    right = strip_group(this, JustifyContent::FlexEnd);
    // The buttons on the right keep their width: a long text on the left wraps, not their labels.
    right->set_flex_shrink(0);
}

ConfigBody::ConfigBody(ResourceId rid, Element* parent) : Element(rid, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex(1, 1);
    // Tall content scrolls in a half instead of pushing the footer out of the page.
    set_min_height(0, Unit::Dp);
    set_flex_direction(FlexDirection::Row);
    set_width(100, Unit::Percent);
    ContextId context = get_current_context();
    // Both halves ask for the full width and shrink at the same rate, so each ends up with half.
    // When one is hidden, the other takes the whole width without further changes.
    for (Element** half : {&left, &right}) {
        *half = context.create_element<Element>(this, 0u, "div", false);
        (*half)->set_flex_grow(1);
        (*half)->set_flex_shrink(1);
        (*half)->set_flex_basis(100, Unit::Percent);
        (*half)->set_width_auto();
        (*half)->set_height_auto();
        (*half)->set_padding(16, Unit::Dp);
    }
}

ConfigPage::ConfigPage(ResourceId rid, Element* parent, uint32_t events_enabled)
    : Element(rid, parent, events_enabled, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1);
    set_flex_shrink(1);
    set_flex_basis(100, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    ContextId context = get_current_context();
    // The column follows the order of creation, so header, body and footer have to be made in this
    // order, even though two of them start hidden.
    header = context.create_element<ConfigHeaderFooter>(this, true);
    header->set_display(Display::None);
    body = context.create_element<ConfigBody>(this);
    // Matches the hidden footer: the body reaches the bottom of the page, so the page itself
    // carries the rounded corners.
    set_bottom_radius(16);
    footer = context.create_element<ConfigHeaderFooter>(this, false);
    footer->set_display(Display::None);
}

void ConfigPage::set_bottom_radius(float radius) {
    set_border_bottom_left_radius(radius, Unit::Dp);
    set_border_bottom_right_radius(radius, Unit::Dp);
}

ConfigHeaderFooter* ConfigPage::show_header() {
    header->set_display(Display::Flex);
    return header;
}

void ConfigPage::hide_header() { header->set_display(Display::None); }

// The page's corners become square because the footer brings its own rounding of 16; hide_footer()
// gives the rounding back to the page. The strip is returned so the caller can fill it at once.
ConfigHeaderFooter* ConfigPage::show_footer() {
    footer->set_display(Display::Flex);
    set_bottom_radius(0);
    return footer;
}

void ConfigPage::hide_footer() {
    footer->set_display(Display::None);
    set_bottom_radius(16);
}

} // namespace zarnui
