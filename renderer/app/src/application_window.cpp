/*
 * Ties a renderer window to SDL, whether the host passes in a handle or the class creates the
 * window itself. Both setup paths end with a window handle and a listener, and the fullscreen,
 * refresh rate and movement code works on that handle. The event filter is a separate step:
 * installSdlEventFilter needs the listener and sdlWindow in place first, then chains to whatever
 * filter was there before. The destructor puts that earlier filter back.
 */
#include "prism/application_window.hpp"

#include <SDL.h>

#include <cstdio>

namespace Prism {

ApplicationWindow::~ApplicationWindow() {
    // SDL would otherwise call into a destroyed window with the next event.
    if (sdlFilterInstalled) {
        SDL_EventFilter current = nullptr;
        void* userdata = nullptr;
        // Restore only while SDL still holds this object's own callback; otherwise a filter set
        // later by other code would be overwritten.
        if (SDL_GetEventFilter(&current, &userdata) == SDL_TRUE &&
            current == &ApplicationWindow::sdlEventFilterCallback && userdata == this) {
            SDL_SetEventFilter(previousSdlFilter, previousSdlFilterUserdata);
        }
        sdlFilterInstalled = false;
    }
    // Neither the host's window nor the own one is destroyed here, as the swap chain may still
    // name it; an own window goes with SDL's video subsystem.
}

void ApplicationWindow::attachListener(Listener* listener_) {
    listener = listener_;
    // An sdlWindow that is already set is kept, so attaching another listener later changes only
    // the listener.
    if (listener == nullptr || !listener->usesWindowMessageFilter() || sdlWindow != nullptr) {
        return;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // With video running, the window with ID 1 is preferred; the cast of the host's handle
        // below is the fallback.
        sdlWindow = SDL_GetWindowFromID(1);
        if (sdlWindow != nullptr) {
            return;
        }
    }
    // No native message hook exists for SDL windows; the handle itself is the SDL window, so
    // the event filter serves instead.
    sdlWindow = static_cast<SDL_Window*>(windowHandle);
}

void ApplicationWindow::setup(void* handle, Listener* listener_, uint32_t) {
    windowHandle = handle;
    attachListener(listener_);
}

void ApplicationWindow::setup(const std::string& title, Listener* listener_) {
    SDL_Rect bounds{0, 0, 1280, 720};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        bounds = {0, 0, 1280, 720};
    }
    // Centres the window on display 0: at 1920x1080 with origin 0,0 this gives left 320 and top
    // 180. Adding bounds.x and bounds.y keeps it right when the display does not start at the
    // origin.
    const int left = bounds.x + (bounds.w - 1280) / 2;
    const int top = bounds.y + (bounds.h - 720) / 2;
    sdlWindow = SDL_CreateWindow(title.c_str(), left, top, 1280, 720, SDL_WINDOW_RESIZABLE);
    if (sdlWindow == nullptr) {
        std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    }
    windowHandle = sdlWindow;
    listener = listener_;
}

SDL_Window* ApplicationWindow::window() const { return static_cast<SDL_Window*>(windowHandle); }

void ApplicationWindow::installSdlEventFilter() {
    if (listener == nullptr || !listener->usesWindowMessageFilter() || sdlFilterInstalled || sdlWindow == nullptr) {
        return;
    }
    previousSdlFilter = nullptr;
    previousSdlFilterUserdata = nullptr;
    // SDL_FALSE means no filter was set, and the null left here makes the callback accept events
    // by itself.
    if (SDL_GetEventFilter(&previousSdlFilter, &previousSdlFilterUserdata) != SDL_TRUE) {
        previousSdlFilter = nullptr;
        previousSdlFilterUserdata = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilterCallback, this);
    sdlFilterInstalled = true;
}

// Returning 0 makes SDL drop the event. The listener goes first, and what it does not consume is
// decided by the previous filter, or kept with 1 if there was none.
int ApplicationWindow::sdlEventFilterCallback(void* userdata, SDL_Event* event) {
    auto* self = static_cast<ApplicationWindow*>(userdata);
    if (self->listener != nullptr && self->listener->sdlEventFilter(event)) {
        return 0;
    }
    return self->previousSdlFilter != nullptr ? self->previousSdlFilter(self->previousSdlFilterUserdata, event) : 1;
}

void ApplicationWindow::setFullScreen(bool wanted) {
    if (wanted == fullScreen) {
        return;
    }
    SDL_Window* w = window();
    if (w != nullptr) {
        if (wanted) {
            // Maximized state, position and size must be read before the switch, as afterwards
            // they would describe the fullscreen window.
            wasMaximized = (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0;
            SDL_GetWindowPosition(w, &savedWindowRect.x, &savedWindowRect.y);
            SDL_GetWindowSize(w, &savedWindowRect.width, &savedWindowRect.height);
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
            SDL_RaiseWindow(w);
        } else {
            SDL_SetWindowFullscreen(w, 0);
            if (wasMaximized) {
                SDL_MaximizeWindow(w);
            } else {
                SDL_SetWindowPosition(w, savedWindowRect.x, savedWindowRect.y);
                SDL_SetWindowSize(w, savedWindowRect.width, savedWindowRect.height);
                SDL_RestoreWindow(w);
            }
        }
    }
    fullScreen = wanted;
}

void ApplicationWindow::detectRefreshRate() {
    SDL_Window* w = window();
    const int display = w != nullptr ? SDL_GetWindowDisplayIndex(w) : -1;
    if (display < 0) {
        std::fprintf(stderr, "GetMonitorInfo failed.\n");
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) {
        std::fprintf(stderr, "EnumDisplaySettings failed.\n");
        return;
    }
    // SDL reports 0 for an unknown rate, which is passed on as 0. The failure returns above leave
    // refreshRate as it was.
    refreshRate = roundRefreshRate(static_cast<uint32_t>(mode.refresh_rate > 0 ? mode.refresh_rate : 0));
}

// Compares with the position stored by the last call, so a move is reported once. Without a window
// the position counts as 0,0.
bool ApplicationWindow::detectWindowMoved() {
    SDL_Window* w = window();
    int x = 0, y = 0;
    if (w != nullptr) {
        SDL_GetWindowPosition(w, &x, &y);
    }
    if (x != lastWindowX || y != lastWindowY) {
        lastWindowX = x;
        lastWindowY = y;
        return true;
    }
    return false;
}

} // namespace Prism
