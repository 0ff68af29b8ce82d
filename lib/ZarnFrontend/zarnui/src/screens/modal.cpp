// Modals and the tabbed modal.
#include "zarnui/modal.hpp"

#include "zarnui/binding_button.hpp"

#include "zarnui/theme.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

namespace zarnui {

namespace {

// Every modal made; they live until the UI is torn down.
std::vector<Modal*> all_modals;

// Another open modal is shown above this context: its bar stands where this one's would.
bool covered_by_modal(const Modal* self) {
    // ui_state and its list of shown contexts are read under ui_mutex, and the lock is held until
    // the function returns. With no UI state there is nothing to be covered by.
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return false;
    const auto& shown = ui_state->shown_contexts;
    // Gives a context's index in the shown list, or -1 if it is not shown. With A and B shown in
    // that order, A's modal has mine = 0 and B's open modal sits at 1, so A is covered; from B's
    // side 0 > 1 fails and B keeps its bar.
    auto position = [&](ContextId c) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].id == c.id) return int(i);
        return -1;
    };
    // If this context is not shown, mine is -1, so another open modal in a different, shown
    // context counts as covering it. Modals that share one context do not cover each other.
    const int mine = position(self->context);
    for (const Modal* m : all_modals)
        if (m != self && m->is_open && m->context != self->context && position(m->context) > mine) return true;
    return false;
}

} // namespace

// Searches the mappings by action instead of by key, so the first mapping that carries the action
// wins. When none does, the result is 24; build_prompt_bar compares the result with
// kGameInputCount before using it as a GameInput.
int get_menu_action_input(MenuAction action) {
    for (const auto& [key, mapping] : menu_action_mappings)
        if (mapping.action == action) return mapping.game_input;
    return 24;
}

// Absolute position with a zero inset stretches the overlay over its parent. Modal passes itself
// as the parent, so owner is the modal, and both the box and the prompt bar are built beneath this
// element.
ModalOverlay::ModalOverlay(ResourceId rid, Element* parent)
    : Element(rid, parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "div", false),
      owner(parent) {
    set_display(Display::Block);
    set_position(Position::Absolute);
    set_inset(0, Unit::Dp);
    set_background_color_from_theme(ThemeColor::BGOverlay);
}

// Builds the whole element tree hidden; open() is what displays it. The children come from
// get_current_context(), so a context has to be open while the constructor runs, as
// TabbedModal::create arranges.
Modal::Modal(ResourceId rid, Document* parent, ContextId modal_context, ModalType modal_type)
    : Element(rid, parent, Events::MenuAction, "div", false), type(modal_type), context(modal_context) {
    set_display(Display::None);
    set_position(Position::Absolute);
    set_inset(0, Unit::Dp);
    // Registration lets the other modals find this one in covered_by_modal; the destructor takes
    // it out again.
    all_modals.push_back(this);
    ContextId c = get_current_context();
    overlay = c.create_element<ModalOverlay>(this);
    auto* wrapper = c.create_element<Element>(overlay, 0u, "div", false);
    wrapper->set_display(Display::Flex);
    wrapper->set_position(Position::Absolute);
    wrapper->set_inset(0, Unit::Dp);
    // The 64 dp of padding keeps the box clear of the prompt bar, which is 64 dp high and pinned
    // to the bottom of the same overlay.
    wrapper->set_padding(64, Unit::Dp);
    wrapper->set_align_items(AlignItems::Center);
    wrapper->set_justify_content(JustifyContent::Center);
    box = c.create_element<Element>(wrapper, 0u, "div", false);
    box->set_display(Display::Flex);
    box->set_position(Position::Relative);
    box->set_flex_grow(1);
    box->set_flex_shrink(1);
    // A full basis with grow and shrink of 1 lets the box fill the wrapper; the maximum width of
    // 1920 dp and the auto margins centre it on wider screens.
    box->set_flex_basis(100, Unit::Percent);
    box->set_flex_direction(FlexDirection::Column);
    box->set_width(100, Unit::Percent);
    box->set_max_width(1920, Unit::Dp);
    box->set_height(100, Unit::Percent);
    box->set_margin_auto();
    box->set_border_width(theme::border_width, Unit::Dp);
    box->set_border_color_from_theme(ThemeColor::Border);
    box->set_border_radius(16, Unit::Dp);
    // Opaque, so a page never shows the screen or the modal beneath it through its own content.
    box->set_background_color_from_theme(ThemeColor::ModalOverlay, 255);
    box->set_as_navigation_container(NavigationType::Vertical);
    box->set_nav_wrapping(true);
    header = c.create_element<ConfigHeaderFooter>(box, true);
    header->set_padding_top(0, Unit::Dp);
    header->set_padding_bottom(0, Unit::Dp);
    header->set_padding_left(8, Unit::Dp);
    header->set_padding_right(8, Unit::Dp);
    // Same radius as the box, so the header's top corners follow the box's rounded outline.
    header->set_border_top_left_radius(16, Unit::Dp);
    header->set_border_top_right_radius(16, Unit::Dp);
    body = c.create_element<Element>(box, 0u, "div", false);
    body->set_display(Display::Flex);
    body->set_position(Position::Relative);
    body->set_flex(1, 1);
    // No content-based minimum: a tall page scrolls inside the box instead of pushing it open.
    body->set_min_height(0, Unit::Dp);
    body->set_flex_direction(FlexDirection::Row);
    body->set_width(100, Unit::Percent);
    // Default action for each modal. It has to be in menu_actions before the bar is built below,
    // because the bar draws its prompts from that map.
    menu_actions[MenuAction::Toggle] = {[this] { close(); }, "Close"};
    build_prompt_bar();
    // The prompt check runs on every update pass from the first on.
    queue_update();
}

// covered_by_modal follows each pointer in the list, so a destroyed modal must not stay in it.
Modal::~Modal() { std::erase(all_modals, this); }

// The device and profile whose bindings the prompts show. Before player 0 has a device (multi-player
// mode, players not assigned yet) the menus are still worked by keyboard or controller, so the
// prompts follow the last UI input with player 0's profiles, as the UI's own input handling does.
void prompt_source(int& device, int& profile) {
    if (zarninput::is_single_player_mode()) {
        if (is_controller_active()) {
            // The device number is kept just to notice a change of input source; the glyphs
            // themselves are looked up through the profile.
            device = 0;
            profile = zarninput::get_sp_controller_profile_index();
        } else {
            device = 1;
            profile = zarninput::get_sp_keyboard_profile_index();
        }
        return;
    }
    zarninput::InputDevice d = zarninput::get_player_device(0, false);
    if (d == zarninput::InputDevice::None)
        d = is_controller_active() ? zarninput::InputDevice::Controller : zarninput::InputDevice::Keyboard;
    device = int(d);
    profile = zarninput::get_player_profile_index(0, d);
}

namespace {

// Takes a snapshot of both binding slots of every menu mapping, in map order, so that two
// snapshots can be compared with a plain vector comparison. It includes actions that have no
// prompt, so rebinding one of those rebuilds the bar as well.
std::vector<uint64_t> menu_bindings(int profile) {
    std::vector<uint64_t> keys;
    for (const auto& [key, mapping] : menu_action_mappings)
        for (size_t slot = 0; slot < 2; ++slot) {
            const zarninput::InputField& f =
                zarninput::get_input_binding(profile, zarninput::GameInput(mapping.game_input), slot);
            // Packs the type into the upper 32 bits and the id into the lower 32: type 1 with id 5
            // becomes 0x100000005. The cast to uint32_t stops a negative id from spreading its
            // sign bits over the type.
            keys.push_back(uint64_t(f.input_type) << 32 | uint32_t(f.input_id));
        }
    return keys;
}

} // namespace

// The first call creates the bar and later calls empty and refill it, so it can be called whenever
// actions, device, profile or bindings change. It needs overlay to exist already.
void Modal::build_prompt_bar() {
    ContextId c = get_current_context();
    if (prompt_bar == nullptr) {
        prompt_bar = c.create_element<Element>(overlay, 0u, "div", false);
        prompt_bar->set_position(Position::Absolute);
        prompt_bar->set_bottom(0, Unit::Dp);
        prompt_bar->set_margin_left_auto();
        prompt_bar->set_margin_right_auto();
        prompt_bar->set_padding_left(64, Unit::Dp);
        prompt_bar->set_padding_right(64, Unit::Dp);
        prompt_bar->set_width(100, Unit::Percent);
        // 2048 less two paddings of 64 is 1920, the maximum width of the box.
        prompt_bar->set_max_width(2048, Unit::Dp);
        prompt_bar->set_height(64, Unit::Dp);
        prompt_bar->set_display(Display::Flex);
        prompt_bar->set_justify_content(JustifyContent::FlexStart);
        prompt_bar->set_align_items(AlignItems::Center);
        prompt_bar->set_gap(32, Unit::Dp);
        // Its own backdrop: the overlay beneath it barely dims the game, and the prompts would stand
        // on whatever the game shows there (a bright floor).
        prompt_bar->set_background_color_from_theme(ThemeColor::ModalOverlay);
    } else {
        prompt_bar->clear_children();
    }
    // Placeholders: each path through prompt_source sets both values.
    int device = 2, profile = -1;
    prompt_source(device, profile);
    // What the bar is drawn from is remembered here; the Update handler compares against these
    // three values to decide whether a rebuild is due.
    prompt_device = device;
    prompt_profile = profile;
    prompt_bindings = menu_bindings(profile);
    // This list fixes the order of the prompts from left to right, whatever order menu_actions
    // holds them in.
    for (MenuAction action : {MenuAction::Accept, MenuAction::Back, MenuAction::Toggle, MenuAction::TabLeft,
                              MenuAction::TabRight, MenuAction::Apply}) {
        auto it = menu_actions.find(action);
        const int input = get_menu_action_input(action);
        // An action gets no prompt if it is not registered, has an empty label, or has no usable
        // game input. Its callback still works without a prompt.
        if (it == menu_actions.end() || it->second.label.empty() || input >= int(zarninput::kGameInputCount)) continue;
        std::vector<zarninput::InputField> bindings;
        for (size_t slot = 0; slot < 2; ++slot) {
            const zarninput::InputField& f = zarninput::get_input_binding(profile, zarninput::GameInput(input), slot);
            if (f.input_type == 0) continue;
            // Type 1 bindings with ids 106 to 108 are left out of the prompt: 107 is dropped, 109
            // is kept.
            if (f.input_type == 1 && f.input_id >= 106 && f.input_id <= 108) continue;
            bindings.push_back(f);
        }
        // Checked before the span is created, so an action with no displayable binding leaves no
        // label without a glyph.
        if (bindings.empty()) continue;
        auto* span = c.create_element<Element>(prompt_bar, 0u, "span", false);
        span->set_display(Display::Flex);
        span->set_flex_direction(FlexDirection::Row);
        span->set_align_items(AlignItems::Center);
        span->set_gap(4, Unit::Dp);
        span->set_color_from_theme(ThemeColor::TextA80);
        c.create_element<Label>(span, it->second.label + ":", TypographyPreset::LabelSmall);
        for (const zarninput::InputField& f : bindings) {
            auto* glyph = c.create_element<Label>(span, binding_text(f), TypographyPreset::LabelSmall);
            // Family, style and weight are set after the label is created with its preset, so
            // these values are the ones that apply to the glyph.
            glyph->set_font_family("promptfont");
            glyph->set_font_style(FontStyle::Normal);
            glyph->set_font_weight(400);
        }
    }
}

void Modal::open() {
    // Shown before the context, so the context's first focus pass sees the modal displayed.
    is_open = true;
    set_display(Display::Block);
    // The context may already be on screen, in which case it is not shown a second time.
    if (!is_context_shown(context)) show_context(context);
}

// Hides the modal and its context if shown, then clears is_open before calling on_close, so the
// callback already sees a closed modal. on_close runs on each call, even if the context was not
// shown. This version cannot refuse and returns true; TabbedModal::close can return false.
bool Modal::close() {
    if (is_context_shown(context)) {
        set_display(Display::None);
        hide_context(context);
    }
    is_open = false;
    if (on_close) on_close();
    return true;
}

// Replaces any earlier entry for the same action, including the default Toggle, and redraws the
// bar. An empty label keeps the callback but hides the prompt.
void Modal::set_menu_action(MenuAction action, std::function<void()> callback, const std::string& label) {
    menu_actions[action] = {std::move(callback), label};
    build_prompt_bar();
}

void Modal::process_event(const Event& event) {
    switch (event.type) {
    case EventType::MenuAction: {
        auto it = menu_actions.find(std::get<EventMenuAction>(event.payload).action);
        // Actions without an entry, or with an empty callback, are ignored.
        if (it != menu_actions.end() && it->second.callback) it->second.callback();
        break;
    }
    case EventType::Update:
        if (is_open) {
            int device = 2, profile = -1;
            prompt_source(device, profile);
            // Polling catches a switch between controller and keyboard, a profile change and a
            // rebind, with no notification from the input side. The bar is rebuilt only if one of
            // them differs from what was last drawn.
            if (device != prompt_device || profile != prompt_profile || menu_bindings(profile) != prompt_bindings)
                build_prompt_bar();
            // One bar on screen: the topmost modal's.
            const Display bar = covered_by_modal(this) ? Display::None : Display::Flex;
            if (prompt_bar->get_display() != bar) prompt_bar->set_display(bar);
        }
        // Queued again on every update, also while the modal is closed. Without it the checks
        // above would stop after one pass and not resume on reopening.
        queue_update();
        break;
    default: break;
    }
}

// The base constructor has already drawn a bar with just the Close prompt. The tab actions go
// straight into the map, so one rebuild at the end covers all three instead of one for each
// set_menu_action call.
TabbedModal::TabbedModal(ResourceId rid, Document* parent, ContextId modal_context, ModalType modal_type)
    : Modal(rid, parent, modal_context, modal_type) {
    menu_actions[MenuAction::Back] = {[this] {
                                          // The tab set does not exist until the first add_tab, so
                                          // Back does nothing before that.
                                          if (tab_set != nullptr) tab_set->focus_active_tab();
                                      },
                                      "Back"};
    menu_actions[MenuAction::TabLeft] = {[this] { step_tab(-1); }, "Previous Tab"};
    menu_actions[MenuAction::TabRight] = {[this] { step_tab(1); }, "Next Tab"};
    build_prompt_bar();
}

// Gives each tabbed modal a context of its own. That context is opened around the construction
// because the constructors create their children in the current context. The modal comes back
// hidden and without tabs; add_tab and open() follow.
TabbedModal* TabbedModal::create(ModalType modal_type) {
    ContextId c = create_context();
    c.open();
    auto* modal = c.create_element<TabbedModal>(static_cast<Document*>(c.get_root_element()), c, modal_type);
    c.close();
    return modal;
}

void TabbedModal::add_tab(const std::string& name, const std::string& id,
                          std::function<void(ContextId, Element*)> builder,
                          std::function<bool(TabCloseContext)> can_close,
                          std::function<void(TabCloseContext)> on_close_tab) {
    TabContext tab;
    tab.name = name;
    tab.id = id;
    tab.builder = std::move(builder);
    tab.can_close = std::move(can_close);
    tab.on_close = std::move(on_close_tab);
    // Tabs are appended here and to tab_set in the same order, so one index serves both. The
    // reference passed on below is good for this call only, since a later push_back may move the
    // elements.
    tabs.push_back(std::move(tab));
    initialize_tab(tabs.back());
}

void TabbedModal::initialize_tab(TabContext& tab) {
    if (tab_set == nullptr) {
        header->set_padding_left(0, Unit::Dp);
        tab_set = get_current_context().create_element<TabSet>(header->left);
        // Runs when the tab strip changes tab. It asks the current page first and then just
        // records the new index; the page itself is built on the next update. Going from tab 0 to
        // 2 sets current_tab to 2, and the update sees rendered_tab still at 0 and rebuilds.
        tab_set->set_tab_changed_callback([this](int index) {
            if (valid(current_tab) && !leave_current(TabCloseContext::SwitchTab)) return;
            current_tab = index;
        });
    }
    tab_set->add_tab(tab.name);
}

// Asks the current tab whether it may be left and, if so, tells it that it is being left. It
// indexes tabs without a check, so callers test valid(current_tab) first. A tab without can_close
// agrees by default.
bool TabbedModal::leave_current(TabCloseContext why) {
    TabContext& tab = tabs[size_t(current_tab)];
    if (tab.can_close && !tab.can_close(why)) {
        // The strip has already moved to the new tab by now, so it is put back on the refusing
        // one. When closing the modal the strip has not moved and needs no correction.
        if (why == TabCloseContext::SwitchTab) tab_set->set_active_tab(current_tab, false);
        return false;
    }
    if (tab.on_close) tab.on_close(why);
    return true;
}

// Returns the first match, so with duplicate ids the later tabs cannot be reached by id; -1 means
// no such tab.
int TabbedModal::find_tab(const std::string& id) const {
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].id == id) return int(i);
    return -1;
}

// Goes through the tab strip instead of setting current_tab, so the current page gets its say in
// the strip's callback.
void TabbedModal::set_active_tab(int index) {
    if (tab_set != nullptr) tab_set->set_active_tab(index, true);
}

void TabbedModal::set_active_tab_by_id(const std::string& id) {
    const int index = find_tab(id);
    if (index >= 0) set_active_tab(index);
}

void TabbedModal::set_tab_enabled(const std::string& id, bool enabled) {
    const int index = find_tab(id);
    if (index >= 0 && tab_set != nullptr) tab_set->set_tab_enabled(index, enabled);
}

void TabbedModal::step_tab(int step) {
    if (tabs.empty() || tab_set == nullptr) return;
    const int next = tab_set->find_enabled_tab(tab_set->get_active_tab(), step);
    tab_set->set_active_tab(next, true);
    // Whether the page agreed (current_tab is now the new index) or refused (the strip was put
    // back), the strip and current_tab match again, and focus goes to the tab that is active in
    // the end.
    if (tab_set->get_active_tab() == current_tab) tab_set->focus_active_tab();
}

void TabbedModal::open() {
    Modal::open();
    if (tab_set == nullptr) return;
    tab_set->focus_active_tab();
    const int next = tab_set->get_active_tab();
    if (valid(current_tab) && !leave_current(TabCloseContext::SwitchTab)) return;
    current_tab = next;
}

bool TabbedModal::close() {
    // The veto comes before any base work, so a refusal leaves the modal displayed, is_open set
    // and on_close uncalled.
    if (valid(current_tab) && !leave_current(TabCloseContext::CloseModal)) return false;
    return Modal::close();
}

void TabbedModal::process_event(const Event& event) {
    if (event.type == EventType::Update) {
        // Building waits for the update pass, so several tab changes between two passes build just
        // the last page. The old page's elements are removed before the builder fills the body.
        if (rendered_tab != current_tab) {
            body->clear_children();
            if (valid(current_tab)) tabs[size_t(current_tab)].builder(context, body);
            rendered_tab = current_tab;
        }
        // The next update is queued once, by the modal's own handling below.
    }
    Modal::process_event(event);
}

} // namespace zarnui
