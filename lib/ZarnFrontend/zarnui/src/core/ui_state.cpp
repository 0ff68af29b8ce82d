// The UI state record, the primary font, documents, the error box and the menu actions.
#include "zarnui/ui_state.hpp"

#include "zarnui/program_config.hpp"
#include "zarnui/render_interface.hpp"
#include "zarnui/ui_frame.hpp"

#include "platform/platform.hpp"

#include <cstdio>
#include <deque>

namespace zarnui {

// The UI frame's record of whether there is a UI to draw frames for.
void set_ui_alive(bool alive);

// Null until create_ui_state runs and again after destroy_ui_state, so functions that use it take
// ui_mutex first and then test the pointer.
std::unique_ptr<UiState> ui_state;
// Recursive, so a thread that already holds it can still call the functions here that lock it
// again.
std::recursive_mutex ui_mutex;
std::atomic<bool> mouse_active_flag{false};

namespace {
std::string g_primary_font_file;
std::string g_primary_font_family;
} // namespace

// Listeners are cached by the whole attribute text, so equal texts share one listener whatever the
// element. The instancer keeps ownership and hands out raw pointers. An unknown name returns null
// and is not cached, so a callback registered later is still found.
Rml::EventListener* UiEventListenerInstancer::InstanceEventListener(const Rml::String& value, Rml::Element*) {
    auto cached = listeners.find(value);
    if (cached != listeners.end()) return cached->second.get();
    const size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    auto callback = callback_table.find(name);
    if (callback == callback_table.end()) return nullptr;
    // The parameter keeps its leading colon: "open:2" looks up "open" and passes ":2". Without a
    // colon the whole text is the name and the parameter is empty.
    auto listener = std::make_unique<UiEventListener>(callback->second,
                                                      colon == std::string::npos ? std::string() : value.substr(colon));
    UiEventListener* raw = listener.get();
    listeners.emplace(value, std::move(listener));
    return raw;
}

UiState::UiState() = default;
UiState::~UiState() = default;

void create_ui_state(int width, int height) { create_ui_state(width, height, nullptr); }

// A null render interface leaves whatever interface RmlUi already has in place.
void create_ui_state(int width, int height, std::unique_ptr<RmlRenderInterface_Prism> render_interface) {
    std::lock_guard lock(ui_mutex);
    auto state = std::make_unique<UiState>();
    state->render_interface = std::move(render_interface);
    // Must come before CreateContext, which is given no interface of its own and so relies on the
    // one set here.
    if (state->render_interface) Rml::SetRenderInterface(state->render_interface->get_rml_interface());
    state->rml_context = Rml::CreateContext("main", Rml::Vector2i{width, height});
    Rml::Factory::RegisterEventListenerInstancer(&state->event_listener_instancer);
    ui_state = std::move(state);
    // Frames are allowed last, once ui_state holds a complete record.
    set_ui_alive(true);
}

// Teardown runs in reverse dependency order: frames stop, RmlUi drops its pointer to the instancer
// inside UiState, the context goes, and only then the renderer. A second call finds ui_state null
// and does nothing.
void destroy_ui_state() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    set_ui_alive(false);
    if (Rml::Factory::GetEventListenerInstancer() == &ui_state->event_listener_instancer)
        Rml::Factory::RegisterEventListenerInstancer(nullptr);
    Rml::RemoveContext("main");
    if (ui_state->render_interface) {
        // Needs the interface still alive, so it comes before the reset, which destroys it.
        Rml::ReleaseRenderResources(ui_state->render_interface->get_rml_interface());
        // Cleared only if it is still ours, so an interface set by someone else stays in use.
        if (Rml::GetRenderInterface() == ui_state->render_interface->get_rml_interface())
            Rml::SetRenderInterface(nullptr);
    }
    ui_state.reset();
}

void register_primary_font(const std::string& font_file, const std::string& family_name) {
    g_primary_font_file = font_file;
    g_primary_font_family = family_name;
}
const std::string& get_primary_font_file() { return g_primary_font_file; }
const std::string& get_primary_font_family() { return g_primary_font_family; }

// Returns null when there is no UI, so callers must check. The RmlUi context owns the document.
Rml::ElementDocument* create_rml_document() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state || ui_state->rml_context == nullptr) return nullptr;
    return ui_state->rml_context->CreateDocument("body");
}

void hide_all_contexts() {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    for (const auto& shown : ui_state->shown_contexts)
        if (shown.document != nullptr) shown.document->Hide();
    ui_state->shown_contexts.clear();
}

namespace {
// Falls back to the queue of UI notices when the platform cannot show its box, so the text still
// reaches the user. The window bookkeeping runs only if a box was really shown.
void show_error_box(const std::string& text) {
    const bool shown = platform::show_message_box(programconfig::get_program_name(), text);
    if (shown) {
        drop_keys_of_closed_window();
        note_window_closed();
    }
    if (!shown) queue_ui_notice({"Error", text});
}
} // namespace

void message_box(const char* text) {
    std::printf("[ERROR] %s\n", text);
    std::fflush(stdout);
    // Right after a file dialog the window still shows the dialog's picture: the box waits for
    // the frame that covers it.
    std::string kept(text);
    // The lambda holds its own copy of the text because it may run after this call has returned.
    // False means nothing was deferred, and the box is shown at once.
    if (show_after_redraw([kept] { show_error_box(kept); })) return;
    show_error_box(kept);
}

namespace {
std::mutex notices_mutex;
std::deque<UiNotice> notices;
} // namespace

void queue_ui_notice(UiNotice notice) {
    std::lock_guard lock(notices_mutex);
    notices.push_back(std::move(notice));
    request_next_ui_frame();
}

// Hands out the oldest notice first, one per call. When the queue is empty it returns false and
// leaves out untouched.
bool take_ui_notice(UiNotice& out) {
    std::lock_guard lock(notices_mutex);
    if (notices.empty()) return false;
    out = std::move(notices.front());
    notices.pop_front();
    return true;
}

const std::map<uint8_t, MenuActionMapping> menu_action_mappings = {
    {menu_keys::Return, {MenuAction::Accept, 19, 13, menu_keys::Return}},
    {menu_keys::F, {MenuAction::Apply, 21, 102, menu_keys::F}},
    {menu_keys::F15, {MenuAction::Back, 20, 0x4000006A, menu_keys::F15}},
    {menu_keys::Escape, {MenuAction::Toggle, 18, 27, menu_keys::Escape}},
    {menu_keys::F16, {MenuAction::TabLeft, 22, 0x4000006B, menu_keys::F16}},
    {menu_keys::F17, {MenuAction::TabRight, 23, 0x4000006C, menu_keys::F17}},
};

MenuAction menu_action_from_key(uint8_t key) {
    auto it = menu_action_mappings.find(key);
    return it == menu_action_mappings.end() ? MenuAction::None : it->second.action;
}

// Searches by action, since the table is keyed by key: Back gives 20. An action without a row,
// such as None, gives 24, which no row uses.
int32_t menu_action_to_game_input(MenuAction action) {
    for (const auto& [key, m] : menu_action_mappings)
        if (m.action == action) return m.game_input;
    return 24;
}

// These are the low bytes of the 0x400000xx values in the F15, F16 and F17 rows above: 0x6A is 106
// and 0x6C is 108. Keep both in step.
bool is_synthetic_menu_scancode(int scancode) { return scancode >= 106 && scancode <= 108; }

} // namespace zarnui
