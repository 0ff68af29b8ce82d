// The shared prompt.
#include "zarnui/prompt.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include "platform/files.hpp"
#include "zarn/config/config.hpp"
#include "zarn/runtime.hpp"

#include <cstdio>
#include <mutex>

namespace zarnui {

namespace {

// Guards the shared elements and both callback slots while a prompt is filled, closed or answered.
// It is not recursive, so code holding it must not lock it again.
std::mutex prompt_mutex;
PromptElements prompt;
std::function<void()> prompt_confirm_callback;
std::function<void()> prompt_cancel_callback;

// Answers the prompt with one button's callback. The callback is moved out under the lock and
// called after its release, since a callback that comes back into this code would need the same
// lock. Emptying the slot makes a second press run nothing, and an empty slot just closes the
// prompt.
void run_button(std::function<void()>& slot) {
    std::function<void()> callback;
    {
        std::lock_guard lock(prompt_mutex);
        callback = std::move(slot);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        slot = nullptr;
    }
    if (callback) callback();
    // The callback may already have hidden the prompt itself.
    if (is_context_shown(prompt.context)) hide_context(prompt.context);
}

// Question shows both buttons, Info shows only the cancel button, and Notification hides the whole
// button row.
enum class Kind { Question, Info, Notification };

// The steps the three kinds share; `fill` runs with the prompt context open.
void open_kind(const std::string& header, const std::string& content, Kind kind, Button* focus,
               const std::function<void()>& fill) {
    std::lock_guard lock(prompt_mutex);
    // Taken before fill() overwrites the slot. If the prompt is still on screen, its earlier
    // question is being replaced and counts as cancelled, so this runs at the end. If it is not
    // shown, the callback is a leftover of a closed prompt and is dropped.
    std::function<void()> replaced = std::move(prompt_cancel_callback);
    prompt_cancel_callback = nullptr;
    // The caller may be in the middle of building its own context. That one is closed while the
    // prompt's is open and reopened afterwards; a default ContextId means there was none.
    ContextId previous = try_close_current_context();
    prompt.context.open();
    prompt.header->set_text(header);
    prompt.content->set_text(content);
    const Display row = kind == Kind::Notification ? Display::None : Display::Flex;
    prompt.button_row->set_display(row);
    prompt.confirm->set_display(kind == Kind::Question ? Display::Flex : Display::None);
    prompt.cancel->set_display(row);
    fill();
    prompt.context.close();
    if (previous.id != ContextId{}.id) previous.open();
    prompt.context.set_autofocus_element(focus);
    if (is_context_shown(prompt.context)) {
        // Refilled in place: focus moves to the new prompt's button, which may not have been
        // shown before (a focused hidden button would swallow the first key).
        ContextId caller = try_close_current_context();
        prompt.context.open();
        focus->focus();
        prompt.context.close();
        if (caller.id != ContextId{}.id) caller.open();
        if (replaced) replaced();
    } else {
        show_context(prompt.context);
    }
}

} // namespace

// Builds the one prompt that all kinds reuse, with empty texts, and leaves it closed and not
// shown. It has to run before a prompt is opened, because the open functions dereference these
// elements.
void init_prompt_elements() {
    std::lock_guard lock(prompt_mutex);
    prompt.context = create_context();
    ContextId c = prompt.context;
    c.open();
    auto* root = c.create_element<Element>(c.get_root_element(), 0u, "div", false);
    root->set_display(Display::Flex);
    root->set_flex_direction(FlexDirection::Column);
    root->set_background_color_from_theme(ThemeColor::Transparent);
    // Created before the centring layer, so it is drawn behind the box.
    auto* backdrop = c.create_element<Element>(root, 0u, "div", false);
    backdrop->set_background_color_from_theme(ThemeColor::BGOverlay);
    backdrop->set_position(Position::Absolute);
    backdrop->set_inset(0, Unit::Dp);
    auto* centre = c.create_element<Element>(root, 0u, "div", false);
    centre->set_display(Display::Flex);
    centre->set_position(Position::Absolute);
    centre->set_inset(0, Unit::Dp);
    centre->set_align_items(AlignItems::Center);
    centre->set_justify_content(JustifyContent::Center);
    auto* box = c.create_element<Element>(centre, 0u, "div", false);
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex_grow(1);
    box->set_flex_shrink(1);
    box->set_flex_basis(100, Unit::Percent);
    box->set_flex_direction(FlexDirection::Column);
    box->set_width(100, Unit::Percent);
    // Together with the full width this lets the box fill a narrow window and stop growing at 700
    // Dp.
    box->set_max_width(700, Unit::Dp);
    box->set_height_auto();
    box->set_margin_auto();
    box->set_border_width(theme::border_width, Unit::Dp);
    box->set_border_radius(16, Unit::Dp);
    box->set_border_color_from_theme(ThemeColor::WhiteA20);
    // Opaque: what lies behind (the launcher's options, the game) must not show through the text.
    box->set_background_color_from_theme(ThemeColor::ModalOverlay, 255);
    prompt.header = c.create_element<Label>(box, "", TypographyPreset::Header3);
    prompt.header->set_margin(24, Unit::Dp);
    prompt.content = c.create_element<Label>(box, "", TypographyPreset::Body);
    prompt.content->set_margin(24, Unit::Dp);
    prompt.content->set_margin_top(0, Unit::Dp);
    prompt.button_row = c.create_element<Element>(box, 0u, "div", false);
    prompt.button_row->set_display(Display::Flex);
    prompt.button_row->set_flex_direction(FlexDirection::Row);
    prompt.button_row->set_as_navigation_container(NavigationType::Horizontal);
    prompt.button_row->set_justify_content(JustifyContent::SpaceBetween);
    prompt.button_row->set_align_items(AlignItems::Center);
    prompt.button_row->set_padding(24, Unit::Dp);
    prompt.button_row->set_border_top_width(theme::border_width, Unit::Dp);
    prompt.button_row->set_border_top_color_from_theme(ThemeColor::BorderSoft);
    prompt.confirm = c.create_element<Button>(prompt.button_row, "", ButtonStyle::Success, 72u);
    prompt.confirm->set_min_width(185, Unit::Dp);
    // The button handlers are added once and read the callback slot at press time, so opening a
    // prompt only has to replace the slots, not the handlers.
    prompt.confirm->add_pressed_callback([] { run_button(prompt_confirm_callback); });
    prompt.cancel = c.create_element<Button>(prompt.button_row, "", ButtonStyle::Danger, 72u);
    prompt.cancel->set_min_width(185, Unit::Dp);
    prompt.cancel->add_pressed_callback([] { run_button(prompt_cancel_callback); });
    c.close();
}

// Returns a copy: changing its fields leaves the shared prompt alone, but the pointers in it still
// reach the same live elements.
PromptElements get_prompt_elements() { return prompt; }

void open_prompt(const std::string& header, const std::string& content, const std::string& confirm_text,
                 const std::string& cancel_text, std::function<void()> on_confirm, std::function<void()> on_cancel,
                 ButtonStyle confirm_style, ButtonStyle cancel_style, int focus) {
    // A focus of 0 starts on the confirm button and any other value on cancel. The lambda may
    // capture the arguments by reference because open_kind() runs it before returning.
    open_kind(header, content, Kind::Question, focus == 0 ? prompt.confirm : prompt.cancel, [&] {
        prompt.confirm->set_text(confirm_text);
        prompt.cancel->set_text(cancel_text);
        prompt_confirm_callback = on_confirm;
        prompt_cancel_callback = on_cancel;
        prompt.confirm->set_style(confirm_style);
        prompt.cancel->set_style(cancel_style);
    });
}

void open_info_prompt(const std::string& header, const std::string& content, const std::string& button_text,
                      std::function<void()> on_button, ButtonStyle button_style) {
    // The single button is the cancel button, so on_button sits in the cancel slot. It therefore
    // runs on a press, and also when close_prompt() or a newer prompt ends this one.
    open_kind(header, content, Kind::Info, prompt.cancel, [&] {
        prompt.cancel->set_text(button_text);
        prompt_confirm_callback = nullptr;
        prompt_cancel_callback = on_button;
        prompt.cancel->set_style(button_style);
    });
}

void open_notification_prompt(const std::string& header, const std::string& content) {
    // With no buttons to press, this prompt stays until close_prompt() takes it down or another
    // prompt replaces it; both slots are emptied, so neither runs a callback left from an earlier
    // one.
    open_kind(header, content, Kind::Notification, prompt.confirm, [] {
        prompt_confirm_callback = nullptr;
        prompt_cancel_callback = nullptr;
    });
}

// Closing from code counts as cancelling: the cancel callback runs, the confirm callback does not.
// Nothing happens when the prompt is not shown.
void close_prompt() {
    std::lock_guard lock(prompt_mutex);
    if (!is_context_shown(prompt.context)) return;
    if (prompt_cancel_callback) prompt_cancel_callback();
    hide_context(prompt.context);
}

// Moves notices from all four sources into the UI queue on every call, but shows at most one. The
// rest wait for later calls, each shown once the prompt is free again.
void show_pending_notices() {
    for (std::string& text : zarn::config::take_load_notices())
        queue_ui_notice({"Settings could not be read", std::move(text)});
    // Controls, saves and paks the program could not take in whole: kept aside, and the user told.
    for (std::string& text : platform::take_file_notices()) queue_ui_notice({"A file was kept aside", std::move(text)});
    for (std::string& text : zarn::config::take_save_notices())
        queue_ui_notice({"Settings could not be saved", std::move(text)});
    for (std::string& text : platform::take_folder_notices())
        queue_ui_notice({"The data folder was made again", std::move(text)});
    // A default context id means init_prompt_elements() has not run yet. This test comes before
    // take_ui_notice() because a notice taken but not shown would be lost.
    if (prompt.context.id == ContextId{}.id || is_context_shown(prompt.context)) return;
    UiNotice notice;
    if (!take_ui_notice(notice)) return;
    std::fprintf(stderr, "[ui] notice shown: %s\n", notice.header.c_str());
    open_info_prompt(notice.header, notice.text, "OK", nullptr, ButtonStyle::Basic);
}

void open_quit_game_prompt() {
    // The final 1 puts the focus on Cancel, so a stray confirm press does not quit the game.
    open_prompt(
        "Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit", "Cancel",
        [] { zarn::quit_game(); }, [] {}, ButtonStyle::Danger, ButtonStyle::Tertiary, 1);
}

} // namespace zarnui
