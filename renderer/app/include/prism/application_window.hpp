// The window the renderer presents into: adopts the host's SDL window (or creates one), routes
// its input to a listener first (the inspector and the debug keys), switches full screen and
// measures the display's refresh rate.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace Prism {

class ApplicationWindow {
public:
    class Listener {
    public:
        // Whether the window routes events to the listener at all.
        virtual bool usesWindowMessageFilter() = 0;
        // True when the listener consumed the event.
        virtual bool sdlEventFilter(SDL_Event* event) = 0;
        // Native window messages; SDL windows deliver none here, so only SDL events arrive.
        virtual bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
        virtual ~Listener() = default;
    };

    // The native window is an SDL window on this platform.
    void* windowHandle = nullptr;
    Listener* listener = nullptr;
    uint32_t refreshRate = 0;
    bool fullScreen = false;
    bool wasMaximized = false;
    int32_t lastWindowX = 0x7FFFFFFF;
    int32_t lastWindowY = 0x7FFFFFFF;
    SDL_Window* sdlWindow = nullptr;
    int (*previousSdlFilter)(void*, SDL_Event*) = nullptr;
    void* previousSdlFilterUserdata = nullptr;
    bool sdlFilterInstalled = false;
    struct {
        int32_t x = 0, y = 0, width = 0, height = 0;
    } savedWindowRect;

    ApplicationWindow() = default;
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    // Adopts the host's window.
    void setup(void* handle, Listener* listener, uint32_t threadId);
    // Creates an own 1280 x 720 window centred on the primary display.
    void setup(const std::string& title, Listener* listener);
    // Installs the event filter once, when the listener wants events and the SDL window is known.
    void installSdlEventFilter();
    void setFullScreen(bool fullScreen);
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate; }
    // True when the window's corner moved since the last call (always on the first call).
    bool detectWindowMoved();

    // Displays that report one below a multiple of ten run at the multiple (59 -> 60).
    static uint32_t roundRefreshRate(uint32_t hz) { return hz % 10 == 9 ? hz + 1 : hz; }
    static int sdlEventFilterCallback(void* userdata, SDL_Event* event);

private:
    void attachListener(Listener* listener);
    SDL_Window* window() const;
};

} // namespace Prism
