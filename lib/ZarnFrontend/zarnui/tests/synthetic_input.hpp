// SDL events as the main thread hands them to the UI, and a fixture that runs them through the
// frame's input routing into one shown context.
#pragma once

#include "ui_fixture.hpp"

#include "zarnui/ui_frame.hpp"

#include <SDL2/SDL.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace zarnui::test {

inline SDL_Event key_down(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, uint16_t mods = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mods;
    return e;
}
inline SDL_Event mouse_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
inline SDL_Event mouse_button(bool down, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}
inline SDL_Event pad_button(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = uint8_t(button);
    return e;
}
inline SDL_Event stick(int axis, float v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = uint8_t(axis);
    e.caxis.value = int16_t(v * 32767);
    return e;
}
// One SDL text event; longer text is sent as several, as SDL does.
inline SDL_Event text_input(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
    return e;
}

class SyntheticInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = create_context();
        context.open();
        root = context.get_root_element();
    }
    // Lays the page out and shows it; from here on the context is open only inside frames.
    void show() {
        context.process_updates();
        context.close();
        rml()->Update();
        show_context(context);
        rml()->Update();
    }
    void frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) queue_event(e);
        process_ui_input(++clock);
        rml()->Update();
    }
    // A press and release at a point, after moving there.
    void click_at(float x, float y) {
        frame({mouse_motion(int(x), int(y))});
        frame({mouse_button(true, int(x), int(y))});
        frame({mouse_button(false, int(x), int(y))});
    }
    void click(Element* e, float fx = 0.5f, float fy = 0.5f) {
        Rml::Element* b = e->get_base();
        const Rml::Vector2f p = b->GetAbsoluteOffset(Rml::BoxArea::Border);
        const Rml::Vector2f s = b->GetBox().GetSize(Rml::BoxArea::Border);
        click_at(p.x + s.x * fx, p.y + s.y * fy);
    }
    ContextId context;
    Element* root = nullptr;
    uint64_t clock = 1;
};

} // namespace zarnui::test
