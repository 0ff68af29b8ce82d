// The mod menu, its entries and the mod details panel.
#include "zarnui/mod_menu.hpp"

#include "zarnui/config.hpp"

#include "zarnui/drop_files.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/options_page.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/texture_packs.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include "n64os/time.hpp"
#include "platform/platform.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarn/version.hpp"

#include <Rml/Element.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace zarnui {

namespace {

// The live menu, set by the ModMenu constructor and cleared by its destructor. The refresh
// functions do nothing while it is null.
ModMenu* mod_menu_instance = nullptr;
// Created on first use by get_mod_options_modal and then kept; mod_configure_requested replaces
// its contents for each mod.
Modal* mod_options_modal = nullptr;
std::string current_mod_game_id;

// Only differences between two readings are used, to time the spacer animation.
int64_t now_ns() {
    int64_t ns = 0;
    n64os::time_since_start(ns);
    return ns;
}

// An auto-enabled mod counts as active, so it shows as checked and at full opacity even if the
// user never enabled it.
bool is_active(const std::string& mod_id) {
    return zarn::mods::is_mod_enabled(mod_id) || zarn::mods::is_mod_auto_enabled(mod_id);
}

// The words beside the details panel's toggle: the toggle enables or disables the mod.
const char* toggle_text(bool checked) { return checked ? "Enabled" : "Disabled"; }

// Shared by the list entries and the copy that follows the pointer during a drag, so both look
// alike. Inactive mods are drawn at half opacity, the same rule mod_toggled applies.
void fill_view(ModEntryView* view, const zarn::mods::ModDetails& details) {
    view->name_label->set_text(details.display_name);
    view->description_label->set_text(details.short_description);
    view->thumbnail->set_src(get_mod_thumbnail_src(details));
    view->set_opacity(is_active(details.mod_id) ? 1.0f : 0.5f);
}

} // namespace

void set_current_mod_game_id(const std::string& mod_game_id) { current_mod_game_id = mod_game_id; }
const std::string& get_current_mod_game_id() { return current_mod_game_id; }
// The string is the key under which create_mod_list queues the image bytes and refresh_mods
// releases them, so all users must build it here. A mod id "abc" gives "?/mods/abc/thumb".
std::string get_mod_thumbnail_src(const zarn::mods::ModDetails& details) {
    return "?/mods/" + details.mod_id + "/thumb";
}
ModMenu* get_mod_menu() { return mod_menu_instance; }

Modal* get_mod_options_modal() {
    if (mod_options_modal == nullptr) {
        // The modal lives in a context of its own, so the caller's context is closed while it is
        // built and reopened afterwards. An id equal to a default ContextId means none was open.
        ContextId previous = try_close_current_context();
        ContextId c = create_context();
        c.open();
        mod_options_modal = c.create_element<Modal>(static_cast<Document*>(c.get_root_element()), c, ModalType::Normal);
        c.close();
        if (previous.id != ContextId{}.id) previous.open();
    }
    return mod_options_modal;
}

// The authors "A" and "B" give "Authors: A, B"; an empty list gives just "Authors:".
std::string mod_authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (size_t i = 0; i < authors.size(); ++i) text += (i == 0 ? " " : ", ") + authors[i];
    return text;
}

// ---- details panel ----

ModDetailsPanel::ModDetailsPanel(ResourceId rid, Element* parent) : Element(rid, parent, 0u, "div", false) {
    ContextId c = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    set_padding(16, Unit::Dp);
    set_gap(8, Unit::Dp);
    set_background_color_from_theme(ThemeColor::BGOverlay);
    set_border_radius(theme::border_radius_small, Unit::Dp);
    auto* header = c.create_element<Element>(this, 0u, "div", false);
    header->set_display(Display::Flex);
    header->set_flex_direction(FlexDirection::Row);
    header->set_gap(16, Unit::Dp);
    thumbnail = c.create_element<Image>(header, "");
    thumbnail->set_width(160, Unit::Dp);
    thumbnail->set_height(160, Unit::Dp);
    // Without a minimum width a long title could make the flex row squeeze the image.
    thumbnail->set_min_width(160, Unit::Dp);
    thumbnail->set_background_color_from_theme(ThemeColor::BGOverlay);
    auto* titles = c.create_element<Element>(header, 0u, "div", false);
    titles->set_display(Display::Flex);
    titles->set_flex_direction(FlexDirection::Column);
    titles->set_gap(4, Unit::Dp);
    title_label = c.create_element<Label>(titles, "", TypographyPreset::Header3);
    version_label = c.create_element<Label>(titles, "", TypographyPreset::Body);
    version_label->set_color_from_theme(ThemeColor::TextDim);
    authors_label = c.create_element<Label>(titles, "", TypographyPreset::Body);
    authors_label->set_color_from_theme(ThemeColor::TextDim);
    description_label = c.create_element<Label>(this, "", TypographyPreset::Body);
    // A long description scrolls in its place: it kept pushing the toggle out of the panel.
    description_label->set_flex(1, 1);
    // A flex item does not normally shrink below its content; a minimum of 0 allows it, and only
    // then does the overflow setting have something to scroll.
    description_label->set_min_height(0, Unit::Dp);
    description_label->set_overflow_y(Overflow::Auto);
    auto* controls = c.create_element<Element>(this, 0u, "div", false);
    controls->set_display(Display::Flex);
    controls->set_flex_direction(FlexDirection::Row);
    controls->set_align_items(AlignItems::Center);
    controls->set_gap(16, Unit::Dp);
    controls->set_as_navigation_container(NavigationType::Horizontal);
    enable_toggle = c.create_element<Toggle>(controls, ToggleSize::Large);
    toggle_label = c.create_element<Label>(controls, toggle_text(false), TypographyPreset::LabelMedium);
    configure_button = c.create_element<Button>(controls, "Configure", ButtonStyle::Secondary, 48u);
    reason_label = c.create_element<Label>(this, "", TypographyPreset::Body);
    reason_label->set_color_from_theme(ThemeColor::Warning);
    // Hidden until set_mod_details is given a locked mod.
    reason_label->set_display(Display::None);
    enable_toggle->add_checked_callback([this](bool checked) {
        // A toggle set by code runs this outside a frame, with the panel's context closed.
        const ContextId context = get_context_from_document(get_base()->GetOwnerDocument());
        const bool opened = context.open_if_not_already();
        toggle_label->set_text(toggle_text(checked));
        if (opened) context.close();
        // Called after the context is closed again, so the owner's callback runs in the same
        // context state as the toggle's caller had. It is what leads to ModMenu::mod_toggled.
        if (mod_toggled_callback) mod_toggled_callback(checked);
    });
    configure_button->add_pressed_callback([this] {
        if (configure_pressed_callback) configure_pressed_callback();
    });
}

void ModDetailsPanel::set_mod_details(const zarn::mods::ModDetails& mod, const std::string& thumbnail_source,
                                      bool checked, bool toggle_enabled, bool locked, bool configure_enabled,
                                      zarn::mods::ModIncompatibilityReason reason) {
    // The panel keeps its own copy, so its texts do not depend on the menu's list, which is
    // replaced on refresh and after a drag.
    details = mod;
    thumbnail->set_src(thumbnail_source);
    title_label->set_text(details.display_name);
    version_label->set_text(zarn::version_to_string(details.version));
    authors_label->set_text(mod_authors_text(details.authors));
    description_label->set_text(details.description);
    // Set silently because merely showing a mod must not run the checked callback, which would
    // enable or disable it. For the same reason the label beside the toggle has to be set by hand.
    enable_toggle->set_checked_silent(checked);
    toggle_label->set_text(toggle_text(checked));
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    reason_label->set_display(locked ? Display::Block : Display::None);
    if (locked) {
        // A locked mod with reason 0 is reported as needed by another enabled mod; a nonzero
        // reason has a text of its own.
        if (uint32_t(reason) != 0)
            reason_label->set_text(zarn::mods::mod_incompatibility_text(reason));
        else
            reason_label->set_text("A currently enabled mod requires this mod");
    }
}

// ---- entries ----

ModEntryView::ModEntryView(ResourceId rid, Element* parent) : Element(rid, parent, Events::Update, "div", false) {
    ContextId c = get_current_context();
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100, Unit::Percent);
    set_height_auto();
    set_padding(4, Unit::Dp);
    set_border_left_width(2, Unit::Dp);
    set_border_color_from_theme(ThemeColor::WhiteA5);
    set_background_color_from_theme(ThemeColor::WhiteA5);
    set_cursor(Cursor::Pointer);
    set_color_from_theme(ThemeColor::Text);
    thumbnail = c.create_element<Image>(this, "");
    thumbnail->set_width(120, Unit::Dp);
    thumbnail->set_height(120, Unit::Dp);
    thumbnail->set_min_width(120, Unit::Dp);
    thumbnail->set_min_height(120, Unit::Dp);
    thumbnail->set_background_color_from_theme(ThemeColor::BGOverlay);
    body = c.create_element<Element>(this, 0u, "div", false);
    body->set_width_auto();
    body->set_margin_left(16, Unit::Dp);
    body->set_padding_top(8, Unit::Dp);
    body->set_padding_bottom(8, Unit::Dp);
    body->set_max_height(120, Unit::Dp);
    body->set_overflow_y(Overflow::Hidden);
    name_label = c.create_element<Label>(body, LabelStyle::Large);
    description_label = c.create_element<Label>(body, LabelStyle::Normal);
    description_label->set_margin_top(4, Unit::Dp);
    description_label->set_color_from_theme(ThemeColor::TextDim);
    // The styles are members handed over by address and switched on by name with
    // set_style_enabled; they must live as long as the view.
    checked_style.set_border_color_from_theme(ThemeColor::BorderSolid);
    checked_style.set_color_from_theme(ThemeColor::White);
    checked_style.set_background_color_from_theme(ThemeColor::WhiteA20);
    hover_style.set_border_color_from_theme(ThemeColor::BorderHard);
    checked_hover_style.set_border_color_from_theme(ThemeColor::Text);
    focus_style.set_border_color_from_theme(ThemeColor::SecondaryA80);
    add_style(&checked_style, "checked");
    add_style(&hover_style, "hover");
    // Applies only while both names are enabled, so a selected entry still reacts to the pointer
    // with a border of its own.
    add_style_all_of(&checked_hover_style, {"checked", "hover"});
    add_style(&focus_style, "focus");
}

// The first Update comes from outside: ModEntryButton queues it when the focus changes, and the
// start of a drag queues it after clearing the focus style.
void ModEntryView::process_event(const Event& event) {
    if (event.type == EventType::Update) pulse_while_focused(*this, focus_style);
}

ModEntryButton::ModEntryButton(ResourceId rid, Element* parent, uint32_t index)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Drag, "div", false),
      mod_index(index) {
    // Drag events are what let the menu reorder mods; they arrive here and are passed on with the
    // index.
    set_drag(Drag::Drag);
    enable_focus();
    view = get_current_context().create_element<ModEntryView>(this);
}

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
    // Selection follows the focus, but losing the focus does not clear it: the same index is
    // reported again, so the details panel keeps this mod while its own toggle or button is
    // focused.
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.payload).active;
        mod_selected_callback(mod_index);
        view->set_style_enabled("focus", active);
        view->queue_update();
        if (active) scroll_into_view(false);
        break;
    }
    case EventType::Hover: view->set_style_enabled("hover", std::get<EventHover>(event.payload).active); break;
    // Both callbacks are called without a test, so they must be set before the first event;
    // create_mod_list does so right after creating the button.
    case EventType::Drag: mod_drag_callback(mod_index, std::get<EventDrag>(event.payload)); break;
    default: break;
    }
}

ModEntrySpacer::ModEntrySpacer(ResourceId rid, Element* parent) : Element(rid, parent, Events::Update, "div", false) {
    set_border_width(theme::border_width, Unit::Dp);
    // The border is there from the start and merely transparent, so highlighting changes colours
    // without moving the entries around it.
    set_border_color_from_theme(ThemeColor::Transparent);
    set_height(0, Unit::Dp);
}

// Starts the animation towards h. The clock is reset here, since otherwise the first step would
// count the idle time since the last animation and jump. A difference under 0.01 is applied at
// once without an Update.
void ModEntrySpacer::set_target_height(float h) {
    target_height = h;
    last_update_time = now_ns();
    if (std::fabs(target_height - height) < 0.01f) {
        height = target_height;
        set_height(height, Unit::Dp);
    } else {
        queue_update();
    }
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    const int64_t now = now_ns();
    // A clock reading that goes backwards counts as no time passed, so the height cannot move away
    // from its target.
    const float dt = std::max(0.0f, float(now - last_update_time) / 1e9f);
    last_update_time = now;
    // The speed is 1000 dp per second: an update after 16 ms moves 16 dp, so a gap of 128 dp opens
    // in about eight updates.
    const float step = 1000.0f * dt;
    const float remaining = target_height - height;
    // The last step takes exactly what remains, so the height never overshoots in either
    // direction.
    height += std::fabs(remaining) <= step ? remaining : (remaining > 0 ? step : -step);
    set_height(height, Unit::Dp);
    if (std::fabs(target_height - height) < 0.01f) {
        height = target_height;
        set_height(height, Unit::Dp);
    } else {
        // Each step queues the next one, and the chain ends once the target is reached.
        queue_update();
    }
}

void ModEntrySpacer::set_highlighted(bool on) {
    highlighted = on;
    if (on) {
        set_border_color_from_theme(ThemeColor::PrimaryL);
        set_background_color_from_theme(ThemeColor::PrimaryL, 63);
    } else {
        set_border_color_from_theme(ThemeColor::Transparent);
        set_background_color_from_theme(ThemeColor::Transparent);
    }
}

// ---- the menu ----

ModMenu::ModMenu(ResourceId rid, Element* parent) : Element(rid, parent, Events::Update, "div", false) {
    ContextId c = get_current_context();
    // The newest menu becomes the one the refresh functions address.
    mod_menu_instance = this;
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    // Makes the menu the reference for drag_view's absolute position, which is why mod_dragged
    // subtracts the menu's top from it.
    set_position(Position::Relative);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);

    body = c.create_element<Element>(this, 0u, "div", false);
    body->set_display(Display::Flex);
    body->set_flex_direction(FlexDirection::Row);
    // Many mods scroll in the list: the body takes the room above the actions, no more.
    body->set_flex(1, 1);
    body->set_min_height(0, Unit::Dp);
    body->set_gap(16, Unit::Dp);
    body->set_padding(16, Unit::Dp);
    list = c.create_element<Element>(body, 0u, "div", false);
    list->set_width(50, Unit::Percent);
    list->set_height(100, Unit::Percent);
    list->set_overflow_y(Overflow::Auto);
    list->set_as_navigation_container(NavigationType::Vertical);
    auto* details_column = c.create_element<Element>(body, 0u, "div", false);
    details_column->set_width(50, Unit::Percent);
    details_column->set_height(100, Unit::Percent);
    details_panel = c.create_element<ModDetailsPanel>(details_column);
    // The panel knows nothing of the mod list; it reports through these callbacks, and the menu
    // applies them to the active index.
    details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    details_panel->set_mod_configure_pressed_callback([this] { mod_configure_requested(); });

    empty_state = c.create_element<Element>(this, 0u, "div", false);
    empty_state->set_display(Display::None);
    empty_state->set_flex_direction(FlexDirection::Column);
    empty_state->set_align_items(AlignItems::Center);
    empty_state->set_justify_content(JustifyContent::Center);
    empty_state->set_flex_grow(1);
    empty_state->set_gap(8, Unit::Dp);
    c.create_element<Label>(empty_state, "No mods installed", TypographyPreset::Header3);
    c.create_element<Label>(empty_state, "Drop mod files on the window, or install them below.",
                            TypographyPreset::Body);

    auto* actions = c.create_element<Element>(this, 0u, "div", false);
    actions->set_display(Display::Flex);
    actions->set_flex_direction(FlexDirection::Row);
    actions->set_align_items(AlignItems::Center);
    actions->set_gap(16, Unit::Dp);
    actions->set_padding(16, Unit::Dp);
    actions->set_as_navigation_container(NavigationType::Horizontal);
    auto* install = c.create_element<Button>(actions, "Install Mods", ButtonStyle::Primary, 48u);
    install->add_pressed_callback([this] { open_install_dialog(); });
    auto* refresh = c.create_element<Button>(actions, "Refresh", ButtonStyle::Secondary, 48u);
    // The button asks for a scan of the folder, while the constructor only lists the mods already
    // known.
    refresh->add_pressed_callback([this] { refresh_mods(true); });
    auto* folder = c.create_element<Button>(actions, "Open Mods Folder", ButtonStyle::Secondary, 48u);
    folder->add_pressed_callback([] { open_mods_folder(); });
    // The folder's path stays beside the button: an opener may start and still show nothing.
    folder_label = c.create_element<Label>(actions, mods_folder_text(), TypographyPreset::Body);
    folder_label->set_color_from_theme(ThemeColor::TextDim);

    // A single spare entry view, hidden except during a drag, when it stands in for the dragged
    // entry and follows the pointer.
    drag_view = c.create_element<ModEntryView>(this);
    drag_view->set_display(Display::None);
    drag_view->set_position(Position::Absolute);

    // The game id is copied once, so a later set_current_mod_game_id does not affect this menu.
    // The refresh comes last because it fills the list, the details panel and the empty state
    // created above.
    game_mod_id = get_current_mod_game_id();
    refresh_mods(false);
}

ModMenu::~ModMenu() {
    // A newer menu may already have replaced this one; its pointer must then be left alone.
    if (mod_menu_instance == this) mod_menu_instance = nullptr;
}

void ModMenu::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    // The list is rebuilt here, on the queued Update, not inside refresh_mod_menu. The flag is
    // cleared first so that one request gives one rebuild.
    if (refresh_requested) {
        refresh_requested = false;
        refresh_mods(refresh_scan);
    } else if (active_mod_index >= 0) {
        // The game may have started: the toggle of a mod that cannot change while it runs locks.
        mod_selected(uint32_t(active_mod_index));
    }
}

// Images are released before create_mod_list queues their bytes again under the same names. Once a
// game has started the folder is not scanned, but the list is still read anew and rebuilt.
void ModMenu::refresh_mods(bool scan) {
    for (const std::string& source : loaded_thumbnails) release_image(source);
    if (scan && !zarn::is_game_started()) zarn::mods::scan_mods_folder();
    mod_details = zarn::mods::get_mod_details(game_mod_id);
    create_mod_list();
}

void ModMenu::create_mod_list() {
    ContextId c = get_current_context();
    list->clear_children();
    mod_entry_buttons.clear();
    mod_entry_spacers.clear();
    // The old buttons are gone at this point; a stale index would make mod_selected reach for an
    // entry of the previous list.
    active_mod_index = -1;
    for (uint32_t i = 0; i < mod_details.size(); ++i) {
        const zarn::mods::ModDetails& mod = mod_details[i];
        const std::string source = get_mod_thumbnail_src(mod);
        const std::vector<char>& bytes = zarn::mods::get_mod_thumbnail(mod.mod_id);
        // A mod without a thumbnail queues no image; its entry still uses the same source string.
        if (!bytes.empty()) {
            queue_image_from_bytes(source, bytes);
            loaded_thumbnails.insert(source);
        }
        mod_entry_spacers.push_back(c.create_element<ModEntrySpacer>(list));
        auto* button = c.create_element<ModEntryButton>(list, i);
        button->set_mod_selected_callback([this](uint32_t index) { mod_selected(index); });
        button->set_mod_drag_callback([this](uint32_t index, const EventDrag& drag) { mod_dragged(index, drag); });
        fill_view(button->view, mod);
        mod_entry_buttons.push_back(button);
    }
    // Each entry has a spacer before it, and two more follow the last. Three mods give S0 B0 S1 B1
    // S2 B2 S3 S4: S3 is the drop gap after the last entry, and S4 only lengthens the list during
    // a drag.
    for (int i = 0; i < 2; ++i) mod_entry_spacers.push_back(c.create_element<ModEntrySpacer>(list));
    // Only sized here; the start of a drag fills in the positions.
    mod_entry_offsets.resize(mod_entry_buttons.size());
    const bool any = !mod_details.empty();
    body->set_display(any ? Display::Flex : Display::None);
    empty_state->set_display(any ? Display::None : Display::Flex);
    // The first mod is selected after a rebuild, so the details panel is never shown without one.
    if (any) mod_selected(0);
}

// Moves the mark and the primary focus from the old entry to the new one and fills the details
// panel. Calling it with the index already active is useful too: process_event does this to bring
// the toggle's state up to date.
void ModMenu::mod_selected(uint32_t index) {
    if (active_mod_index >= 0 && size_t(active_mod_index) < mod_entry_buttons.size()) {
        ModEntryButton* old = mod_entry_buttons[size_t(active_mod_index)];
        old->view->set_style_enabled("checked", false);
        old->set_as_primary_focus(false);
    }
    active_mod_index = int32_t(index);
    // The cast turns an index above the int32 range negative, and such an index, like one past the
    // end, leaves the panel as it was.
    if (active_mod_index < 0 || index >= mod_details.size()) return;
    const zarn::mods::ModDetails& mod = mod_details[index];
    const bool checked = is_active(mod.mod_id);
    const bool automatic = zarn::mods::is_mod_auto_enabled(mod.mod_id);
    const auto reason = zarn::mods::get_mod_incompatibility_reason(mod.mod_id);
    const bool incompatible = zarn::mods::is_mod_incompatible(mod.mod_id, mod.version);
    // The user cannot change the mod in two cases: it is auto-enabled, or it is incompatible. The
    // panel then explains why below the toggle.
    const bool locked = automatic || incompatible;
    // Before the game starts, each mod that is not locked can be toggled; afterwards only those
    // marked as runtime toggleable can.
    const bool toggle_enabled = !locked && (mod.runtime_toggleable || !zarn::is_game_started());
    const bool has_options = !zarn::mods::get_mod_config_schema(mod.mod_id).options.empty();
    details_panel->set_mod_details(mod, get_mod_thumbnail_src(mod), checked, toggle_enabled, locked, has_options,
                                   reason);
    if (index < mod_entry_buttons.size()) {
        mod_entry_buttons[index]->view->set_style_enabled("checked", true);
        mod_entry_buttons[index]->set_as_primary_focus(true);
    }
}

// Toggling one mod can change whether others are auto-enabled, so the opacity is worked out again
// for each entry, not just the active one.
void ModMenu::mod_toggled(bool enabled) {
    if (active_mod_index < 0 || size_t(active_mod_index) >= mod_details.size()) return;
    zarn::mods::enable_mod(mod_details[size_t(active_mod_index)].mod_id, enabled);
    for (size_t i = 0; i < mod_entry_buttons.size() && i < mod_details.size(); ++i)
        mod_entry_buttons[i]->view->set_opacity(is_active(mod_details[i].mod_id) ? 1.0f : 0.5f);
}

// Gives an existing button the mod now at its index; used after a reorder, when the buttons stay
// in place and only their contents move. The index must be valid for both lists.
void ModMenu::refill_entry(uint32_t index) { fill_view(mod_entry_buttons[index]->view, mod_details[index]); }

void ModMenu::mod_dragged(uint32_t index, const EventDrag& drag) {
    if (index >= mod_entry_buttons.size() || index >= mod_details.size()) return;
    ModEntryButton* button = mod_entry_buttons[index];
    const float menu_top = get_base()->GetAbsoluteTop();
    // Maps a slot, counted with the dragged entry taken out, to the spacer that opens there.
    // Dragging entry 1 of 3, slots 0, 1 and 2 map to spacers 0, 1 and 3: spacer 2 is skipped
    // because, with entry 1 hidden, it adjoins spacer 1.
    auto spacer_of = [&](uint32_t slot) { return mod_entry_spacers[slot <= index ? slot : slot + 1]; };
    switch (drag.phase) {
    case DragPhase::Start: {
        // Taken before the entry is hidden and kept for the whole drag, so the gaps that open and
        // close do not shift the positions the pointer is compared with.
        for (size_t i = 0; i < mod_entry_buttons.size(); ++i)
            mod_entry_offsets[i] = mod_entry_buttons[i]->get_base()->GetOffsetTop();
        // Size and position have to be measured while the button is still displayed.
        const float width = button->get_base()->GetClientWidth();
        const float height = button->get_base()->GetClientHeight();
        const float top = button->get_base()->GetAbsoluteTop();
        // Hidden, not removed: the end of the drag shows the same button again.
        button->set_display(Display::None);
        button->view->set_style_enabled("focus", false);
        button->view->queue_update();
        drag_view->set_display(Display::Flex);
        fill_view(drag_view, mod_details[index]);
        drag_view->set_left(0, Unit::Px);
        // Measured layout values are in pixels, so the copy is placed in Px, unlike the Dp used
        // for the fixed sizes.
        drag_view->set_top(top - menu_top, Unit::Px);
        drag_view->set_width(width, Unit::Px);
        drag_view->set_height(height, Unit::Px);
        drag_start_y = drag.y;
        drag_start_top = top;
        drag_target_index = index;
        // Set directly, without animation, so the gap replaces the hidden entry at once. Its 128
        // dp are the entry's 120 dp thumbnail plus 4 dp of padding above and below. The last
        // spacer gets the same height, as extra room at the end of the list.
        for (ModEntrySpacer* s : {mod_entry_spacers[index], mod_entry_spacers.back()}) {
            s->height = s->target_height = 128;
            s->set_height(128, Unit::Dp);
        }
        mod_entry_spacers[index]->set_highlighted(true);
        break;
    }
    case DragPhase::Move: {
        const float dy = drag.y - drag_start_y;
        drag_view->set_left(0, Unit::Px);
        drag_view->set_top(drag_start_top + dy - menu_top, Unit::Px);
        // The top of the dragged copy, with the list's scroll added so that it compares with the
        // stored offsets. With scroll 200, start top 300, a move of 50 and menu top 100, this is
        // 450.
        const float m = list->get_base()->GetScrollTop() + drag_start_top + dy - menu_top;
        uint32_t target = 0;
        // A NaN or infinite distance fails this test and leaves the target at slot 0.
        if (!mod_entry_offsets.empty() && std::fabs(mod_entry_offsets[0] - m) < std::numeric_limits<float>::max()) {
            float best = std::fabs(mod_entry_offsets[0] - m);
            // Offsets grow down the list, so the walk can stop at the first entry that is not
            // nearer. With offsets 0, 130, 260 and 390 and a position of 450, the distances are
            // 450, 320, 190 and 60, giving slot 3. A tie stays with the earlier slot.
            while (target + 1 < mod_entry_offsets.size() && std::fabs(mod_entry_offsets[target + 1] - m) < best) {
                ++target;
                best = std::fabs(mod_entry_offsets[target] - m);
            }
        }
        // Moves within the same slot leave the running animation alone.
        if (target == drag_target_index) break;
        // The old gap is closed before drag_target_index changes, since the index is what finds
        // its spacer. Both spacers animate at the same speed, one shrinking while the other grows.
        spacer_of(drag_target_index)->set_target_height(0);
        spacer_of(drag_target_index)->set_highlighted(false);
        drag_target_index = target;
        ModEntrySpacer* next = spacer_of(target);
        next->set_target_height(128);
        next->scroll_into_view(true);
        next->set_highlighted(true);
        break;
    }
    case DragPhase::End: {
        button->set_display(Display::Block);
        // Clears the mark at the old slot; mod_selected below sets it at the slot where the mod
        // landed.
        button->view->set_style_enabled("checked", false);
        button->set_as_primary_focus(false);
        // The gap closes without animation because a real entry takes up the space again in the
        // same step.
        ModEntrySpacer* landing = spacer_of(drag_target_index);
        landing->height = landing->target_height = 0;
        landing->set_height(0, Unit::Dp);
        landing->set_highlighted(false);
        drag_view->set_display(Display::None);
        // The target already counts without the dragged entry, so it is the mod's final position:
        // dragging entry 0 of 3 to the end gives 2, with no correction for the direction.
        zarn::mods::set_mod_index(game_mod_id, mod_details[index].mod_id, drag_target_index);
        // The order is read back from the mod library, and the buttons are refilled in place
        // instead of rebuilding the list.
        mod_details = zarn::mods::get_mod_details(game_mod_id);
        for (uint32_t i = 0; i < mod_entry_buttons.size() && i < mod_details.size(); ++i) refill_entry(i);
        mod_selected(drag_target_index);
        // For the last position the end of the list is scrolled into view, while the trailing
        // spacer still has its drag height; it is collapsed only after this.
        if (drag_target_index + 1 >= mod_entry_buttons.size())
            mod_entry_spacers.back()->scroll_into_view(true);
        else
            mod_entry_buttons[drag_target_index]->scroll_into_view(true);
        ModEntrySpacer* last = mod_entry_spacers.back();
        last->height = last->target_height = 0;
        last->set_height(0, Unit::Dp);
        break;
    }
    default: break;
    }
}

void ModMenu::mod_configure_requested() {
    if (active_mod_index < 0 || size_t(active_mod_index) >= mod_details.size()) return;
    // A copy, so the name and id used below do not depend on the list staying unchanged.
    const zarn::mods::ModDetails mod = mod_details[size_t(active_mod_index)];
    Modal* modal = get_mod_options_modal();
    // The modal's contents belong to its own context, so the current one is closed while they are
    // built and reopened before the modal is shown.
    ContextId previous = try_close_current_context();
    modal->context.open();
    modal->set_on_close_callback([this] { on_mod_options_closed(); });
    Element* left = modal->header->left;
    left->set_padding(16, Unit::Dp);
    left->set_padding_left(20, Unit::Dp);
    left->set_gap(24, Unit::Dp);
    left->set_flex_grow(1);
    left->set_flex_shrink(1);
    left->set_flex_basis(100, Unit::Percent);
    // The modal is shared by all mods, so the previous mod's header and, below, its options page
    // are removed first.
    left->clear_children();
    auto* back = modal->context.create_element<Button>(left, "Back", ButtonStyle::Secondary, 48u);
    back->add_pressed_callback([modal] { modal->close(); });
    // The Back action takes two steps: it first moves the focus to the Back button, and closes the
    // modal only if the focus is already there.
    modal->set_menu_action(
        MenuAction::Back,
        [modal, back] {
            if (modal->context.get_focused_element() == back)
                modal->close();
            else
                back->focus();
        },
        "");
    modal->context.create_element<Label>(left, mod.display_name, TypographyPreset::Header3);
    modal->body->clear_children();
    modal->context.create_element<ConfigPageOptionsMenu>(modal->body, zarn::mods::get_mod_config(mod.mod_id), false);
    modal->context.close();
    if (previous.id != ContextId{}.id) previous.open();
    modal->open();
    // The focus is given only after the modal has been opened, which again needs its context
    // current for a moment; whatever context was open is then restored.
    ContextId reopen = try_close_current_context();
    modal->context.open();
    back->focus();
    modal->context.close();
    if (reopen.id != ContextId{}.id) reopen.open();
}

// Runs when the options modal closes: saves the mod's settings, returns the focus to the Configure
// button, and then applies a texture pack option to the renderer.
void ModMenu::on_mod_options_closed() {
    if (active_mod_index < 0 || size_t(active_mod_index) >= mod_details.size()) return;
    const std::string mod_id = mod_details[size_t(active_mod_index)].mod_id;
    zarn::config::Config* store = zarn::mods::get_mod_config(mod_id);
    if (store != nullptr) config::save_config(*store);
    {
        ContextId previous = try_close_current_context();
        // The details panel lives in the config modal's context, not in that of the modal just
        // closed, so that one must be open for the focus change.
        const ContextId menu_context = config::get_config_modal_context();
        menu_context.open();
        details_panel->configure_button->focus();
        menu_context.close();
        if (previous.id != ContextId{}.id) previous.open();
    }
    if (store == nullptr) return;
    // Stops at the first texture pack option, so at most one option per mod controls its pack.
    for (const zarn::config::ConfigOption& option : zarn::mods::get_mod_config_schema(mod_id).options)
        if (apply_texture_pack_option(option, store->get_option_value(option.id))) break;
}

// The result tells whether the option is a texture pack option, not whether a pack was switched:
// it is also true when no mod is active or the value has an unexpected type.
bool ModMenu::apply_texture_pack_option(const zarn::config::ConfigOption& option,
                                        const zarn::config::ConfigValue& value) {
    if (!renderer::is_texture_pack_option(option, true)) return false;
    if (active_mod_index < 0 || size_t(active_mod_index) >= mod_details.size()) return true;
    const std::string& mod_id = mod_details[size_t(active_mod_index)].mod_id;
    // Stays empty if the stored value does not match the option's type, and the pack is then left
    // as it is. A Bool is taken directly; for other types an index of 0 means off and any other,
    // such as 2, means on.
    std::optional<bool> on;
    if (option.type == zarn::config::ConfigOptionType::Bool) {
        if (const bool* b = std::get_if<bool>(&value)) on = *b;
    } else if (const uint32_t* index = std::get_if<uint32_t>(&value)) {
        on = *index != 0;
    }
    if (on) {
        if (*on)
            renderer::secondary_enable_texture_pack(mod_id);
        else
            renderer::secondary_disable_texture_pack(mod_id);
    }
    return true;
}

void ModMenu::open_install_dialog() {
    open_file_dialog_multiple([](bool confirmed, const std::list<std::filesystem::path>& paths) {
        if (!confirmed) return;
        // Installing runs with the current context closed, and that context is reopened when
        // drop_files returns.
        ContextId previous = try_close_current_context();
        drop_files(std::vector<std::filesystem::path>(paths.begin(), paths.end()));
        if (previous.id != ContextId{}.id) previous.open();
    });
}

std::string mods_folder_text() { return "Mods folder: " + zarn::mods::get_mods_folder_path().string(); }

// The thread is detached, so it owns a copy of the path and touches no UI element; a failure goes
// to the log and is queued as a notice.
void open_mods_folder() {
    // The opener may take its time (or never come back); the UI does not wait for it.
    std::thread([folder = zarn::mods::get_mods_folder_path()] {
        if (platform::open_folder_in_desktop(folder)) return;
        std::fprintf(stderr, "[mods] no program opened the mods folder %s\n", folder.c_str());
        queue_ui_notice(
            {"Could not open the mods folder", "No file browser opened it. Put mod files here:\n" + folder.string()});
    }).detach();
}

void create_mods_tab(const std::string& name) {
    config::register_tab(
        name, "mods", [](ContextId c, Element* parent) { c.create_element<ModMenu>(parent); }, nullptr, nullptr);
}

// Only records the request and queues an Update; process_event does the rebuild. If several
// requests come before that Update, the scan value of the last one counts.
void refresh_mod_menu(bool scan) {
    if (mod_menu_instance == nullptr) return;
    const ContextId c = config::get_config_modal_context();
    const bool opened = c.open_if_not_already();
    mod_menu_instance->refresh_requested = true;
    mod_menu_instance->refresh_scan = scan;
    mod_menu_instance->queue_update();
    if (opened) c.close();
}

// Unlike refresh_mod_menu it sets no flag, so unless a refresh is already pending, the Update only
// selects the active mod again and brings its toggle up to date.
void request_mod_menu_update() {
    if (mod_menu_instance == nullptr) return;
    const ContextId c = config::get_config_modal_context();
    const bool opened = c.open_if_not_already();
    mod_menu_instance->queue_update();
    if (opened) c.close();
}

} // namespace zarnui
