// SDL events as toolkit input: keys to key identifiers, mouse buttons, wheel and text.
#include <Rml/Context.h>
#include <Rml/Input.h>

#include <SDL2/SDL.h>

namespace zarnui::rml_sdl {

using namespace Rml::Input;

// Turns an SDL keycode into the toolkit identifier that input_event_handler passes on for key
// presses and releases. Runs that are contiguous in both enumerations are mapped by offset, so
// SDLK_c lies 2 past SDLK_a and becomes KI_A + 2. Everything else goes through the switch, and a
// key with no case yields KI_UNKNOWN.
KeyIdentifier convert_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return KeyIdentifier(KI_A + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return KeyIdentifier(KI_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return KeyIdentifier(KI_F1 + (key - SDLK_F1));
    // F13 needs its own range because SDL's keycodes jump between F12 and F13, so an offset from
    // SDLK_F1 would go wrong here.
    if (key >= SDLK_F13 && key <= SDLK_F14) return KeyIdentifier(KI_F13 + (key - SDLK_F13));
    // Keypad 0 is left to the switch: SDL places it after keypad 9, while the toolkit places it
    // before keypad 1.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return KeyIdentifier(KI_NUMPAD1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_SPACE: return KI_SPACE;
    case SDLK_KP_0: return KI_NUMPAD0;
    case SDLK_KP_ENTER: return KI_NUMPADENTER;
    case SDLK_BACKSPACE: return KI_BACK;
    case SDLK_TAB: return KI_TAB;
    case SDLK_RETURN: return KI_RETURN;
    case SDLK_PAUSE: return KI_PAUSE;
    case SDLK_CAPSLOCK: return KI_CAPITAL;
    case SDLK_ESCAPE: return KI_ESCAPE;
    case SDLK_PAGEUP: return KI_PRIOR;
    case SDLK_PAGEDOWN: return KI_NEXT;
    case SDLK_END: return KI_END;
    case SDLK_HOME: return KI_HOME;
    case SDLK_LEFT: return KI_LEFT;
    case SDLK_UP: return KI_UP;
    case SDLK_RIGHT: return KI_RIGHT;
    case SDLK_DOWN: return KI_DOWN;
    case SDLK_INSERT: return KI_INSERT;
    case SDLK_DELETE: return KI_DELETE;
    case SDLK_SEMICOLON: return KI_OEM_1;
    case SDLK_EQUALS: return KI_OEM_PLUS;
    case SDLK_COMMA: return KI_OEM_COMMA;
    case SDLK_MINUS: return KI_OEM_MINUS;
    case SDLK_PERIOD: return KI_OEM_PERIOD;
    case SDLK_SLASH: return KI_OEM_2;
    case SDLK_BACKQUOTE: return KI_OEM_3;
    case SDLK_LEFTBRACKET: return KI_OEM_4;
    case SDLK_BACKSLASH: return KI_OEM_5;
    case SDLK_RIGHTBRACKET: return KI_OEM_6;
    case SDLK_QUOTE: return KI_OEM_7;
    case SDLK_KP_MULTIPLY: return KI_MULTIPLY;
    case SDLK_KP_PLUS: return KI_ADD;
    case SDLK_KP_MINUS: return KI_SUBTRACT;
    case SDLK_KP_PERIOD: return KI_DECIMAL;
    case SDLK_KP_DIVIDE: return KI_DIVIDE;
    case SDLK_LSHIFT: return KI_LSHIFT;
    case SDLK_RSHIFT: return KI_RSHIFT;
    case SDLK_LCTRL: return KI_LCONTROL;
    case SDLK_RCTRL: return KI_RCONTROL;
    case SDLK_LALT: return KI_LMENU;
    case SDLK_RALT: return KI_RMENU;
    default: return KI_UNKNOWN;
    }
}

namespace {

// Rebuilds SDL's modifier mask bit by bit, since the two libraries use different values.
// KMOD_CTRL, KMOD_SHIFT, KMOD_ALT and KMOD_GUI each cover the left and right key, so either side
// sets the flag.
int modifiers(Uint16 mod) {
    int out = 0;
    if (mod & KMOD_CTRL) out |= KM_CTRL;
    if (mod & KMOD_SHIFT) out |= KM_SHIFT;
    if (mod & KMOD_ALT) out |= KM_ALT;
    if (mod & KMOD_GUI) out |= KM_META;
    if (mod & KMOD_CAPS) out |= KM_CAPSLOCK;
    if (mod & KMOD_NUM) out |= KM_NUMLOCK;
    return out;
}

// SDL counts left, middle, right as 1, 2, 3, but the toolkit wants left 0, right 1, middle 2. Side
// buttons follow on: X1 gives 3 and X2 gives 4.
int button_index(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return 3 + (button - SDL_BUTTON_X1);
    }
}

} // namespace

// Returns the context's own answer, where true means the event was not consumed, so events without
// a handler here also return true. The context must not be null.
bool input_event_handler(Rml::Context* context, const SDL_Event& event) {
    const int mods = modifiers(Uint16(SDL_GetModState()));
    switch (event.type) {
    case SDL_MOUSEMOTION: return context->ProcessMouseMove(event.motion.x, event.motion.y, mods);
    case SDL_MOUSEBUTTONDOWN: return context->ProcessMouseButtonDown(button_index(event.button.button), mods);
    case SDL_MOUSEBUTTONUP: return context->ProcessMouseButtonUp(button_index(event.button.button), mods);
    case SDL_MOUSEWHEEL:
        // SDL reports scrolling up as positive y and the toolkit expects down as positive, so one
        // notch up, y = 1, is passed as -1.
        return context->ProcessMouseWheel(Rml::Vector2f{float(-event.wheel.x), float(-event.wheel.y)}, mods);
    case SDL_KEYDOWN:
        // Key events carry the modifiers held when they were generated, so these are used rather
        // than the current state in mods.
        return context->ProcessKeyDown(convert_key(event.key.keysym.sym), modifiers(event.key.keysym.mod));
    case SDL_KEYUP: return context->ProcessKeyUp(convert_key(event.key.keysym.sym), modifiers(event.key.keysym.mod));
    case SDL_TEXTINPUT: return context->ProcessTextInput(Rml::String(event.text.text));
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_LEAVE) return context->ProcessMouseLeave();
        return true;
    default: return true;
    }
}

} // namespace zarnui::rml_sdl
