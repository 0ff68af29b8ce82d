// The notice banner.
#include "zarnui/banner.hpp"

#include "zarnui/elements.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <mutex>

namespace zarnui {

namespace {

// Shows one notice box with a header, a text and a button; it is built on the first open and
// reused after that. Opening fills in the texts, stores the button's action and shows the context,
// while closing hides it and keeps the elements. The mutex guards the context, the element
// pointers and the stored action: the public functions take it, and build() relies on its caller
// holding it.
std::mutex banner_mutex;
ContextId banner_context;
BannerElements banner;
std::function<void()> banner_callback;

void build() {
    banner_context = create_context();
    banner_context.set_captures_input(false);
    ContextId c = banner_context;
    c.open();
    auto* layer = c.create_element<Element>(c.get_root_element(), 0u, "div", false);
    layer->set_display(Display::Flex);
    layer->set_position(Position::Absolute);
    layer->set_top(24, Unit::Dp);
    layer->set_left(0, Unit::Dp);
    layer->set_right(0, Unit::Dp);
    layer->set_justify_content(JustifyContent::Center);
    banner.box = c.create_element<Element>(layer, 0u, "div", false);
    Element* box = banner.box;
    box->set_display(Display::Flex);
    box->set_flex_direction(FlexDirection::Column);
    box->set_align_items(AlignItems::FlexStart);
    box->set_width(100, Unit::Percent);
    box->set_max_width(900, Unit::Dp);
    box->set_padding(24, Unit::Dp);
    box->set_gap(16, Unit::Dp);
    box->set_border_width(theme::border_width, Unit::Dp);
    box->set_border_radius(16, Unit::Dp);
    box->set_border_color_from_theme(ThemeColor::WhiteA20);
    box->set_background_color_from_theme(ThemeColor::ModalOverlay, 255);
    banner.header = c.create_element<Label>(box, "", TypographyPreset::Header3);
    banner.content = c.create_element<Label>(box, "", TypographyPreset::Body);
    banner.button = c.create_element<Button>(box, "", ButtonStyle::Primary, 56u);
    banner.button->add_pressed_callback([] {
        std::function<void()> callback;
        {
            // The action is copied under the lock and run after its release. The mutex is not
            // recursive, so an action that calls close_banner() or open_banner() would otherwise
            // lock itself out.
            std::lock_guard lock(banner_mutex);
            callback = banner_callback;
        }
        if (callback) callback();
    });
    c.close();
}

} // namespace

void open_banner(const std::string& header, const std::string& content, const std::string& button_text,
                 std::function<void()> on_button) {
    std::lock_guard lock(banner_mutex);
    // The banner's own context has to be open for the element calls below, so the caller's context
    // is put aside here and opened again at the end. A default ContextId means that none was open.
    ContextId previous = try_close_current_context();
    if (banner_context.id == ContextId{}.id) build();
    banner_context.open();
    banner.header->set_text(header);
    banner.content->set_text(content);
    banner.button->set_text(button_text);
    // The button is wired once in build() and reads this variable at each press, so a new notice
    // replaces the action of the one before.
    banner_callback = std::move(on_button);
    banner_context.close();
    if (previous.id != ContextId{}.id) previous.open();
    if (!is_context_shown(banner_context)) show_context(banner_context);
}

void close_banner() {
    std::lock_guard lock(banner_mutex);
    if (banner_context.id != ContextId{}.id && is_context_shown(banner_context)) hide_context(banner_context);
}

bool is_banner_shown() {
    std::lock_guard lock(banner_mutex);
    return banner_context.id != ContextId{}.id && is_context_shown(banner_context);
}

BannerElements get_banner_elements() {
    std::lock_guard lock(banner_mutex);
    return banner;
}

} // namespace zarnui
