// The UI's renderer hooks and the frame it draws over the game: events from the main thread are
// routed to the toolkit, controller buttons and sticks become navigation keys with repeat, the
// input mode follows the last input, and every shown context is updated and drawn.
#include "zarnui/ui_frame.hpp"

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/element.hpp"
#include "zarnui/element_color.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/render_interface.hpp"
#include "zarnui/ui_state.hpp"
#include "zarnui/zarnui.hpp"

#include "prism/render_hooks.hpp"
#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

#include <Rml/Debugger.h>
#include <Rml/ElementDocument.h>

#include <SDL2/SDL.h>

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace zarnui {

// The screens this frame shows (in the screens folder).
ContextId get_launcher_context_id();
void init_launcher_menu();
void init_prompt_elements();
void show_pending_notices();

// Toolkit input from SDL events (rml_sdl.cpp).
namespace rml_sdl {
Rml::Input::KeyIdentifier convert_key(SDL_Keycode key);
bool input_event_handler(Rml::Context* context, const SDL_Event& event);
} // namespace rml_sdl

namespace {

constexpr uint64_t kRepeatDelay = 5000000;   // 0.5 s in 100-ns ticks
constexpr uint64_t kRepeatInterval = 500000; // 50 ms

moodycamel::ConcurrentQueue<SDL_Event> ui_event_queue(1024);
std::atomic<bool (*)()> game_started_query{nullptr};
std::atomic<SDL_Window*> ui_window{nullptr};

bool background_hint_applied = false;
bool background_hint_value = false;
SDL_Keycode held_key = 0;
// When the UI needs a frame of its own (see ui_wants_frame).
std::atomic<bool> ui_frame_wanted{true};
std::atomic<int> ui_frames_after_input{0};
std::atomic<bool> ui_animating{false};
std::atomic<int64_t> ui_animation_due_ms{0};
std::atomic<int64_t> ui_last_frame_ms{0};
std::atomic<bool> ui_alive{false};
thread_local bool drawing_ui_frame = false;
// Input leaves state that settles over the next frames (hover, focus, scrolling).
constexpr int kFramesAfterInput = 10;
// An element that animates (a focused entry's pulse) is drawn at this pace, not at every tick.
constexpr int64_t kAnimationFrameMs = 50;
// A frame now and then in any case, so nothing the flags missed stays on screen for long.
constexpr int64_t kKeepAliveMs = 5000;

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
std::atomic<uint32_t> keys_dropped_before{0};
// See note_window_closed: set when such a window closed, cleared when a frame began after the
// next present; what waits for that frame runs then.
std::atomic<bool> window_picture_stale{false};
std::mutex after_redraw_mutex;
std::deque<std::function<void()>> after_redraw;
uint64_t held_key_next_repeat = 0;
bool config_menu_logged = false;
int32_t last_width = 0, last_height = 0;

bool game_started() {
    bool (*query)() = game_started_query.load();
    return query != nullptr && query();
}

bool is_shown(const UiState& state, ContextId id) {
    for (const ShownContext& s : state.shown_contexts)
        if (s.id == id.id) return true;
    return false;
}

// The key a controller button stands for: the first menu action bound to it, else the D-pad.
SDL_Keycode button_key(int button) {
    const int profile = zarninput::get_player_profile_index(0, zarninput::InputDevice::Controller);
    for (const auto& [key, mapping] : menu_action_mappings) {
        for (size_t slot = 0; slot < 2; ++slot) {
            const zarninput::InputField& field =
                zarninput::get_input_binding(profile, zarninput::GameInput(mapping.game_input), slot);
            if (field.input_type != 0 && int(field.input_id) == button) return mapping.sdl_keycode;
        }
    }
    if (button >= 11 && button <= 14) return SDL_Keycode(0x40000052 - (button - 11));
    return 0;
}

// A key the keyboard profile binds to Back, Previous Tab or Next Tab stands for that action's UI
// key (F15 to F17, which no keyboard has); 0 for any other key. Text fields and key scans keep
// every key.
SDL_Keycode bound_menu_key(Rml::Context* context, SDL_Scancode scancode) {
    if (context == nullptr || zarninput::is_scanning_binding()) return 0;
    if (Rml::Element* focus = context->GetFocusElement();
        focus != nullptr && (focus->GetTagName() == "input" || focus->GetTagName() == "textarea"))
        return 0;
    if (scancode >= 106 && scancode <= 108) return 0;
    const int profile = zarninput::is_single_player_mode()
                            ? zarninput::get_sp_keyboard_profile_index()
                            : zarninput::get_player_profile_index(0, zarninput::InputDevice::Keyboard);
    for (const auto& [key, mapping] : menu_action_mappings) {
        if (mapping.action != MenuAction::Back && mapping.action != MenuAction::TabLeft &&
            mapping.action != MenuAction::TabRight)
            continue;
        for (size_t slot = 0; slot < 2; ++slot) {
            const zarninput::InputField& field =
                zarninput::get_input_binding(profile, zarninput::GameInput(mapping.game_input), slot);
            if (field.input_type == 1 && field.input_id == int32_t(scancode)) return mapping.sdl_keycode;
        }
    }
    return 0;
}

bool bound_to_toggle_menu(int profile, int button) {
    for (size_t slot = 0; slot < 2; ++slot) {
        const zarninput::InputField& field = zarninput::get_input_binding(profile, zarninput::GameInput(18), slot);
        if (field.input_type != 0 && int(field.input_id) == button) return true;
    }
    return false;
}

void press_key(Rml::Context* context, SDL_Keycode keycode, uint64_t now) {
    Rml::Input::KeyIdentifier key = rml_sdl::convert_key(keycode);
    if (key == Rml::Input::KI_UNKNOWN) {
        if (keycode >= 0x4000006A && keycode <= 0x40000073)
            key = Rml::Input::KeyIdentifier(121 + (keycode - 0x4000006A));
    }
    if (context != nullptr) context->ProcessKeyDown(key, 0);
    held_key = keycode;
    held_key_next_repeat = now + kRepeatDelay;
}

struct FrameFlags {
    bool keyboard = false, controller = false, mouse = false, non_mouse = false;
};

void route_events(UiState& state, uint64_t now, bool config_shown, bool suspended, FrameFlags& flags) {
    Rml::Context* context = state.rml_context;
    SDL_Event event;
    while (ui_event_queue.try_dequeue(event)) {
        ui_frames_after_input.store(kFramesAfterInput);
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            // An event without a time stamp (made by the program itself) is never stale.
            const uint32_t before = keys_dropped_before.load();
            if (before != 0 && event.key.timestamp != 0 && int32_t(event.key.timestamp - before) < 0) continue;
        }
        const bool capturing_input = is_context_capturing_input();
        const bool capturing_mouse = is_context_capturing_mouse();
        auto forward = [&](bool when) {
            if (when && context != nullptr) rml_sdl::input_event_handler(context, event);
        };
        if (event.type == SDL_CONTROLLERBUTTONUP) {
            const SDL_Keycode key = button_key(event.cbutton.button);
            if (key != 0 && key == held_key) held_key = 0;
        }
        if (!suspended) {
            switch (event.type) {
            case SDL_KEYDOWN:
                // A key reaches only the focused element and its parents: a context shown this
                // frame must hold the focus before its first key arrives.
                if (capturing_input) state.ensure_focus(false, true);
                if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
                    forward(capturing_input);
                    break;
                }
                flags.keyboard = flags.non_mouse = true;
                if (event.key.keysym.scancode == SDL_SCANCODE_F8 && config::get_debug_mode_enabled())
                    Rml::Debugger::SetVisible(!Rml::Debugger::IsVisible());
                if (capturing_input) {
                    if (const SDL_Keycode menu_key = bound_menu_key(context, event.key.keysym.scancode)) {
                        context->ProcessKeyDown(Rml::Input::KeyIdentifier(121 + (menu_key - 0x4000006A)), 0);
                        break;
                    }
                }
                forward(capturing_input);
                break;
            case SDL_MOUSEMOTION: {
                const float dx = float(event.motion.x - state.last_mouse_x);
                const float dy = float(event.motion.y - state.last_mouse_y);
                if (!state.mouse_active && std::sqrt(dx * dx + dy * dy) < 100.0f) {
                    forward(capturing_input);
                    break;
                }
                state.last_mouse_x = event.motion.x;
                state.last_mouse_y = event.motion.y;
                if (!state.controller_active) {
                    flags.mouse = true;
                    forward(capturing_mouse);
                } else {
                    forward(capturing_input);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                flags.mouse = true;
                forward(capturing_mouse);
                break;
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEWHEEL: forward(capturing_mouse); break;
            case SDL_CONTROLLERAXISMOTION: {
                const int axis = event.caxis.axis;
                if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY) {
                    forward(capturing_input);
                    break;
                }
                const float v = float(event.caxis.value) / 32768.0f;
                bool& held = axis == SDL_CONTROLLER_AXIS_LEFTX ? state.stick_x_held : state.stick_y_held;
                const SDL_Keycode negative = axis == SDL_CONTROLLER_AXIS_LEFTX ? SDLK_LEFT : SDLK_UP;
                const SDL_Keycode positive = axis == SDL_CONTROLLER_AXIS_LEFTX ? SDLK_RIGHT : SDLK_DOWN;
                if (std::fabs(v) > 0.5f) {
                    if (!held) {
                        held = true;
                        if (capturing_input) {
                            state.ensure_focus(false, true);
                            press_key(context, v < 0 ? negative : positive, now);
                        }
                    }
                    flags.controller = flags.non_mouse = true;
                    forward(capturing_input);
                } else if (std::fabs(v) < 0.15f && held) {
                    held = false;
                    if (held_key == negative || held_key == positive) held_key = 0;
                    forward(capturing_input);
                } else {
                    forward(capturing_input);
                }
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN: {
                const SDL_Keycode key = button_key(event.cbutton.button);
                if (key != 0 && capturing_input) {
                    state.ensure_focus(false, true);
                    press_key(context, key, now);
                }
                flags.controller = flags.non_mouse = true;
                forward(capturing_input);
                break;
            }
            case SDL_USEREVENT:
                if (event.user.code == 0 || event.user.code == 1) {
                    (event.user.code == 0 ? state.stick_x_held : state.stick_y_held) = true;
                }
                forward(capturing_input);
                break;
            default: forward(capturing_input); break;
            }
        }
        // The configuration shortcut is looked at even while the controls page scans.
        if (!config_shown && game_started()) {
            bool open = event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE;
            if (event.type == SDL_CONTROLLERBUTTONDOWN) {
                int profile = zarninput::get_sp_controller_profile_index();
                if (!zarninput::is_single_player_mode()) {
                    if (SDL_GameController* controller = zarninput::find_controller(event.cbutton.which))
                        profile = zarninput::get_controller_profile_index(controller);
                }
                open = bound_to_toggle_menu(profile, event.cbutton.button);
            }
            if (open) {
                config::open_config_modal();
                if (!config_menu_logged) {
                    std::fprintf(stderr, "[hsk][ui] config menu opened (esc/menu button)\n");
                    config_menu_logged = true;
                }
            }
        }
    }
}

} // namespace

uint64_t ui_ticks_now() {
    using namespace std::chrono;
    return uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100);
}

void set_ui_window(SDL_Window* window) { ui_window.store(window); }

void set_game_started_query(bool (*is_game_started)()) { game_started_query.store(is_game_started); }

void queue_event(const SDL_Event& event) { ui_event_queue.enqueue(event); }

void request_ui_frame() {
    if (!drawing_ui_frame) ui_frame_wanted.store(true);
}

void request_next_ui_frame() { ui_frame_wanted.store(true); }

void set_ui_alive(bool alive) {
    ui_alive.store(alive);
    ui_frame_wanted.store(true);
}

bool ui_wants_frame() {
    if (!ui_alive.load()) return false;
    if (ui_frame_wanted.load() || ui_event_queue.size_approx() > 0) return true;
    if (ui_frames_after_input.load() > 0) return true;
    const int64_t now = steady_ms();
    if (ui_animating.load() && now >= ui_animation_due_ms.load()) return true;
    return now - ui_last_frame_ms.load() >= kKeepAliveMs;
}

void drop_key_events_before(uint32_t sdl_ticks) { keys_dropped_before.store(sdl_ticks == 0 ? 1 : sdl_ticks); }

void drop_keys_of_closed_window() {
    // The answering key's release and repeats arrive a little after the window is gone.
    constexpr uint32_t kStaleKeyMs = 250;
    drop_key_events_before(SDL_GetTicks() + kStaleKeyMs);
}

void note_window_closed() { window_picture_stale.store(true); }

bool show_after_redraw(std::function<void()> show) {
    if (!drawing_ui_frame || !window_picture_stale.load()) return false;
    {
        std::lock_guard lock(after_redraw_mutex);
        after_redraw.push_back(std::move(show));
    }
    request_next_ui_frame();
    return true;
}

namespace {

// At the start of a frame: the one before it has been presented over the closed window's picture.
// One window at a time: each that closes leaves its own picture for the next frame to cover.
void show_what_waited_for_a_redraw() {
    window_picture_stale.store(false);
    while (!window_picture_stale.load()) {
        std::function<void()> show;
        {
            std::lock_guard lock(after_redraw_mutex);
            if (after_redraw.empty()) return;
            show = std::move(after_redraw.front());
            after_redraw.pop_front();
        }
        show();
    }
    std::lock_guard lock(after_redraw_mutex);
    if (!after_redraw.empty()) request_next_ui_frame();
}

} // namespace

void queue_image_from_bytes(const std::string& src, std::vector<char> bytes) {
    std::lock_guard lock(ui_mutex);
    if (ui_state && ui_state->render_interface && ui_state->render_interface->get_impl())
        ui_state->render_interface->get_impl()->queue_image_from_bytes(src, bytes);
    else
        std::fprintf(stderr, "[hsk][ui] The image \"%s\" arrived before the UI renderer; it is not shown.\n",
                     src.c_str());
}

bool release_image(const std::string& src) { return Rml::ReleaseTexture(src); }

namespace {
std::string sdl_clipboard_text() {
    std::string text;
    if (char* c = SDL_GetClipboardText()) {
        text = c;
        SDL_free(c);
    }
    return text;
}
void set_sdl_clipboard_text(const std::string& text) { SDL_SetClipboardText(text.c_str()); }
} // namespace

void install_render_hooks() { Prism::set_render_hooks(ui_init_hook, ui_draw_hook, ui_deinit_hook); }

void ui_init_hook(facet::RenderInterface* render_interface, facet::RenderDevice* device) {
    auto renderer = std::make_unique<RmlRenderInterface_Prism>();
    renderer->init(render_interface, device);
    int width = 1280, height = 720;
    if (SDL_Window* window = ui_window.load()) SDL_GetWindowSizeInPixels(window, &width, &height);
    create_ui_state(width, height, std::move(renderer));
    install_color_parser_hack();
    register_element_color();
    Rml::SetClipboardHandlers(sdl_clipboard_text, set_sdl_clipboard_text);
    Rml::Debugger::Initialise(ui_state->rml_context);
    Rml::LoadFontFace(get_asset_path("NotoEmoji-Regular.ttf").string(), true);
    Rml::LoadFontFace(get_asset_path("promptfont/promptfont.ttf").string(), false);
    if (get_primary_font_file().empty())
        throw std::runtime_error("No primary font was registered with zarnui::register_primary_font");
    Rml::LoadFontFace(get_asset_path(get_primary_font_file().c_str()).string(), false, get_primary_font_family());

    load_base_style_sheet(get_asset_path("zarn.rcss"));
    init_launcher_menu();
    init_prompt_elements();
    init_assign_players_modal();
    config::init_modal();
}

void process_ui_input(uint64_t now) {
    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    // Changes made while this frame runs are drawn by it; what it leaves queued asks for the next.
    struct FrameScope {
        FrameScope() {
            drawing_ui_frame = true;
            ui_frame_wanted.store(false);
            ui_last_frame_ms.store(steady_ms());
            if (ui_frames_after_input.load() > 0) ui_frames_after_input.fetch_sub(1);
        }
        ~FrameScope() { drawing_ui_frame = false; }
    } frame_scope;
    UiState& state = *ui_state;
    bool config_shown = false;
    try {
        config_shown = is_shown(state, config::get_config_modal_context());
    } catch (const std::runtime_error&) {}
    const bool suspended = zarninput::is_assigning_or_scanning();
    FrameFlags flags;
    route_events(state, now, config_shown, suspended, flags);
    if (held_key != 0 && now >= held_key_next_repeat) {
        const uint64_t next = held_key_next_repeat + kRepeatInterval;
        press_key(state.rml_context, held_key, now);
        held_key_next_repeat = next;
    }
    if (flags.keyboard || flags.controller || flags.mouse) state.controller_active = flags.controller;
    state.update_mouse_mode(flags.mouse, flags.non_mouse);
    state.ensure_focus(flags.mouse, flags.non_mouse);
    ui_animating.store(false);
    if (state.shown_contexts.empty()) return;
    const std::vector<ShownContext> shown = state.shown_contexts;
    bool again = false;
    for (const ShownContext& s : shown) {
        ContextId id{s.id};
        id.open();
        again |= id.process_updates();
        id.close();
    }
    ui_animating.store(again);
    if (again) ui_animation_due_ms.store(steady_ms() + kAnimationFrameMs);
}

void ui_draw_hook(facet::RenderCommandList* command_list, facet::RenderFramebuffer* framebuffer) {
    bool background = false;
    try {
        background = config::get_background_input_enabled();
    } catch (const std::runtime_error&) {}
    if (!background_hint_applied || background != background_hint_value) {
        SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", background ? "1" : "0");
        background_hint_applied = true;
        background_hint_value = background;
    }
    if (!ui_state) return;

    bool none_shown = false, launcher_shown = false;
    {
        std::lock_guard lock(ui_mutex);
        if (!ui_state) return;
        none_shown = ui_state->shown_contexts.empty();
        launcher_shown = is_shown(*ui_state, get_launcher_context_id());
    }
    if (none_shown && !game_started()) {
        show_context(get_launcher_context_id());
    } else if (game_started() && launcher_shown) {
        std::fprintf(stderr, "[hsk][ui] game started - hiding leftover launcher context\n");
        hide_context(get_launcher_context_id());
    }
    show_what_waited_for_a_redraw();
    config::write_settings_after_folder_remade();
    show_pending_notices();

    std::lock_guard lock(ui_mutex);
    if (!ui_state) return;
    process_ui_input(ui_ticks_now());
    UiState& state = *ui_state;
    if (state.shown_contexts.empty() || framebuffer == nullptr) return;
    const int width = int(framebuffer->getWidth()), height = int(framebuffer->getHeight());
    state.rml_context->SetDensityIndependentPixelRatio(float(height) / 1080.0f);
    if (state.render_interface) state.render_interface->start(command_list, width, height, framebuffer);
    if (width != last_width || height != last_height) {
        state.rml_context->SetDimensions({width, height});
        last_width = width;
        last_height = height;
    }
    state.rml_context->Update();
    state.rml_context->Render();
    if (state.render_interface) state.render_interface->end(command_list, framebuffer);
}

void ui_deinit_hook() {
    {
        std::lock_guard lock(after_redraw_mutex);
        after_redraw.clear();
    }
    // A settings tab writes its file when it is left: quitting with the settings open leaves it
    // too, or the last changes made there would be lost.
    config::close_config_modal_if_open();
    // The settings in memory outlive a removed data folder: what is missing is written now.
    config::write_missing_settings_files();
    destroy_all_contexts();
    std::lock_guard lock(ui_mutex);
    Rml::Debugger::Shutdown();
    // Fonts, textures and documents go while the render interface that made them still exists.
    Rml::Shutdown();
    destroy_ui_state();
    last_width = last_height = 0;
}

} // namespace zarnui
