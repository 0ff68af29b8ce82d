#pragma once
// Keys held for the game's controller reads. The game reads its keys from SDL's keyboard state,
// which queued events do not change and the window system's focus and keymap events reset (any
// window shown beside the program's may take the focus). So a seam in front of the program's
// input callbacks writes the held key into that state at each read, just before the program's
// own code reads it, and a hold lasts a number of the game's reads, not a time: a slow machine
// reads the same key as a fast one.
#include "zarn/input.hpp"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace held_keys {

// A key pressed and let go as the window system gives it to the UI, which takes queued events
// as it presents (not held for the game's reads).
inline void push_ui_key(SDL_Keycode code, SDL_Scancode scancode) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = scancode;
        SDL_PushEvent(&e);
    }
}

inline n64os::InputCallbacks g_program;
inline std::atomic<int> g_held{SDL_SCANCODE_UNKNOWN};
// A second key kept down beside the held one (a button held while another is pressed).
inline std::atomic<int> g_also{SDL_SCANCODE_UNKNOWN};
inline std::atomic<uint64_t> g_reads{0};
inline std::atomic<bool> g_installed{false};
// Reads a key stays held, then stays up (the game takes a press on its edge).
inline constexpr uint64_t kHeldReads = 4, kUpReads = 4;

// On the game's thread only: the state follows the held key, and a key let go is cleared here too,
// so no write of the test's thread can land after the release.
inline void assert_held() {
    static int last[2] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN};
    const int held[2] = {g_held, g_also};
    int count = 0;
    Uint8* state = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
    for (int k = 0; k < 2; ++k)
        if (last[k] != held[0] && last[k] != held[1] && last[k] > SDL_SCANCODE_UNKNOWN && last[k] < count)
            state[last[k]] = 0;
    for (int k = 0; k < 2; ++k) {
        if (held[k] > SDL_SCANCODE_UNKNOWN && held[k] < count) state[held[k]] = 1;
        last[k] = held[k];
    }
}
inline void poll_input() {
    assert_held();
    if (g_program.poll_input) g_program.poll_input();
    ++g_reads;
}
inline bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    assert_held();
    return g_program.get_input != nullptr && g_program.get_input(port, buttons, x, y);
}

// From the game's start (the program has set its callbacks by then, and no read has run yet).
inline void install() {
    g_program = zarn::input_callbacks();
    n64os::InputCallbacks seam = g_program;
    seam.poll_input = poll_input;
    seam.get_input = get_input;
    zarn::set_input_callbacks(seam);
    g_installed = true;
}

// Waits for n more reads, or until `stop` holds; a game that stops reading for a minute (a test
// holding its thread) hands the choice back to the caller's loop.
inline void wait_reads(uint64_t n, const std::function<bool()>& stop) {
    const uint64_t until = g_reads + n;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (g_reads < until && !(stop && stop()) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace held_keys

// A key held for the game's next reads, then let go for as many.
inline void hold_key(SDL_Scancode scancode, const std::function<bool()>& stop = {}) {
    held_keys::g_held = scancode;
    held_keys::wait_reads(held_keys::kHeldReads, stop);
    held_keys::g_held = SDL_SCANCODE_UNKNOWN;
    held_keys::wait_reads(held_keys::kUpReads, stop);
}
