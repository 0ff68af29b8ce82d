// The SDL video subsystem for window tests on the test display's X server.
#pragma once

#include <SDL.h>

#include <cstdlib>

namespace zarn_test {

// A burst of test processes can have the X server refuse a connection; SDL would then quietly
// take another video driver, whose windows have no X11 handle and get no Vulkan surface. So X11
// is asked for by name and tried again a few times.
inline int initTestVideo() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    for (int attempt = 0; attempt < 10 && result != 0; attempt++) {
        SDL_Delay(200);
        result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    return result;
}

} // namespace zarn_test
