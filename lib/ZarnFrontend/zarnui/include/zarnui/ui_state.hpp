// The UI state that ties the toolkit to the renderer: the toolkit context, the stack of shown
// contexts and the input-mode flags under one recursive mutex; menu actions, the primary
// font, the error box and the generated base style sheet.
#pragma once

#include <Rml/Core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarnui {

struct ShownContext {
    uint32_t id = 0xFFFFFFFFu; // the UI context's handle
    Rml::ElementDocument* document = nullptr;
};

class UiEventListener final : public Rml::EventListener {
public:
    using Callback = std::function<void(const std::string& argument, Rml::Event& event)>;
    UiEventListener(Callback callback, std::string argument)
        : callback_(std::move(callback)), argument(std::move(argument)) {}
    void ProcessEvent(Rml::Event& event) override { callback_(argument, event); }

private:
    Callback callback_;

public:
    std::string argument;
};

// Listeners for event attributes of documents: "name:argument" finds the callback "name".
class UiEventListenerInstancer final : public Rml::EventListenerInstancer {
public:
    Rml::EventListener* InstanceEventListener(const Rml::String& value, Rml::Element* element) override;

    std::unordered_map<std::string, UiEventListener::Callback> callback_table;
    std::unordered_map<std::string, std::unique_ptr<UiEventListener>> listeners;
};

class RmlRenderInterface_Prism;

struct UiState {
    UiState();
    ~UiState();

    // Shown-context stack and input modes; all under ui_mutex.
    void show(uint32_t context_id);
    void hide(uint32_t context_id);
    void update_mouse_mode(bool mouse_input, bool non_mouse_input);
    void ensure_focus(bool mouse_input, bool non_mouse_input);

    bool mode_changed = false;
    std::vector<ShownContext> shown_contexts; // bottom to top
    bool mouse_mode_known = false;
    bool mouse_active = false;
    bool controller_active = false;
    bool stick_x_held = false;
    bool stick_y_held = false;
    int32_t last_mouse_x = 0;
    int32_t last_mouse_y = 0;
    // The toolkit has no system interface of its own: time and clipboard are not asked for.
    std::unique_ptr<RmlRenderInterface_Prism> render_interface;
    Rml::Context* rml_context = nullptr;
    UiEventListenerInstancer event_listener_instancer;
};

// Null outside the UI's lifetime; guarded by ui_mutex.
extern std::unique_ptr<UiState> ui_state;
extern std::recursive_mutex ui_mutex;
extern std::atomic<bool> mouse_active_flag;

// Creates the UI state with its toolkit context "main" of the given size (the renderer's init
// hook does this, after the render interface) and destroys it again (the deinit hook).
void create_ui_state(int width, int height);
void create_ui_state(int width, int height, std::unique_ptr<RmlRenderInterface_Prism> render_interface);
void destroy_ui_state();

void register_primary_font(const std::string& font_file, const std::string& family_name);
const std::string& get_primary_font_file();
const std::string& get_primary_font_family();

// A new document in the UI's toolkit context; null while there is no UI state.
Rml::ElementDocument* create_rml_document();
void hide_all_contexts();

// An SDL error box titled with the program name, echoed as "[ERROR] text" on stdout. Where no
// box can be shown (no window system, log-only mode) the text waits as a UI notice.
void message_box(const char* text);

// Texts for the user that the UI shows in its own prompt, one after the other, when it next draws
// and no other prompt is open. Any thread may queue one.
struct UiNotice {
    std::string header;
    std::string text;
};
void queue_ui_notice(UiNotice notice);
bool take_ui_notice(UiNotice& out);

enum class MenuAction : int32_t { None = 0, Accept = 1, Apply = 2, Back = 3, Toggle = 4, TabLeft = 5, TabRight = 6 };

// The toolkit's key identifiers of the menu keys.
namespace menu_keys {
constexpr uint8_t Return = 72, F = 17, F15 = 121, Escape = 81, F16 = 122, F17 = 123;
}

struct MenuActionMapping {
    MenuAction action;
    int32_t game_input; // zarninput::GameInput
    int32_t sdl_keycode;
    int32_t key;
};
extern const std::map<uint8_t, MenuActionMapping> menu_action_mappings;

MenuAction menu_action_from_key(uint8_t key);
// 24 (the number of game inputs) when no entry has the action.
int32_t menu_action_to_game_input(MenuAction action);
// F15, F16 and F17: keys that controller buttons are turned into.
bool is_synthetic_menu_scancode(int scancode);

// The base style sheet every document starts from; built on first use, then kept.
const std::string& get_base_rcss();

} // namespace zarnui
