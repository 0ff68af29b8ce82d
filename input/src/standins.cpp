// Stand-ins for what the input library needs before the rest of it and the runtime exist:
// the runtime's clock, the single-player switch of player assignment, and a plain event pump.
#include "state.hpp"

#include <SDL2/SDL_events.h>

#include <chrono>

namespace zarninput {

namespace {
// The runtime's start time; until the runtime provides it, the library's first use.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
} // namespace

void detail::time_since_start(std::chrono::nanoseconds* out) {
    *out = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start);
}

void set_single_player_mode(bool single_player) {
    auto& d = detail::devices();
    // Controllers that arrived while in single-player mode get their profiles when it ends.
    if (d.single_player_mode.load() && !single_player) process_pending_controllers();
    d.single_player_mode.store(single_player);
}

bool poll_events() {
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit = true;
    }
    return quit;
}

} // namespace zarninput
