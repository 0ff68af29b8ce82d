#pragma once
// A key held long enough for the game's frames to read it, then let go. The game reads its keys
// from SDL's keyboard state, which queued events do not change (only the window system's do), so
// the key is held in that state itself.
#include <SDL2/SDL.h>

#include <chrono>
#include <thread>

inline void hold_key(SDL_Scancode scancode) {
    Uint8* state = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    state[scancode] = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state[scancode] = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
