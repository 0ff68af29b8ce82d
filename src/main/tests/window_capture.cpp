// Reads pixels of another program's window on the test display (Xvfb keeps every window's
// contents, so a mapped window can be read back as it is shown).
#include "window_capture.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace {

// Other tests' programs share the display and close their windows at any time: a request on a
// window that went away between the tree walk and the next call must not end this process
// (Xlib's own handler exits). Errors of this connection are logged and its calls answer "none".
int log_x_error(Display*, XErrorEvent* error) {
    std::fprintf(stderr, "[window capture] X error %d of request %d on 0x%lX ignored\n", int(error->error_code),
                 int(error->request_code), error->resourceid);
    return 0;
}
struct TolerantErrors {
    Display* display;
    int (*previous)(Display*, XErrorEvent*);
    explicit TolerantErrors(Display* d) : display(d), previous(XSetErrorHandler(log_x_error)) {}
    ~TolerantErrors() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
};

// The process that made the window, from its _NET_WM_PID property (0 when it has none).
long window_pid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

Window find_named(Display* display, Window root, const std::string& title, long pid) {
    char* name = nullptr;
    if (XFetchName(display, root, &name) != 0 && name != nullptr) {
        const bool match = title == name && (pid == 0 || window_pid(display, root) == pid);
        XFree(name);
        if (match) return root;
    }
    Window parent = 0, top = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &top, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count && found == 0; i++) found = find_named(display, children[i], title, pid);
        if (children != nullptr) XFree(children);
    }
    return found;
}

int channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) shift++;
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// The window found by title (and process), when it is shown: raised above other tests' windows
// when a process is named, and read by `read` through the root window from its origin there
// (what the screen shows, whatever the window's own buffer holds after the UI's passes).
template <class Result, class Read>
std::optional<Result> read_shown_window(const std::string& title, long pid, Read read) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<Result> result;
    {
        const TolerantErrors tolerant(display);
        const Window window = find_named(display, DefaultRootWindow(display), title, pid);
        XWindowAttributes attributes;
        if (window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            if (pid != 0) {
                XRaiseWindow(display, window);
                XSync(display, False);
            }
            int rx = 0, ry = 0;
            Window child = 0;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
            result = read(display, attributes, rx, ry);
        }
    }
    XCloseDisplay(display);
    return result;
}

} // namespace

std::optional<WindowPixel> window_pixel(const std::string& title, double fx, double fy, long pid) {
    return read_shown_window<WindowPixel>(
        title, pid,
        [&](Display* display, const XWindowAttributes& attributes, int rx, int ry) -> std::optional<WindowPixel> {
            const int x = static_cast<int>(fx * (attributes.width - 1));
            const int y = static_cast<int>(fy * (attributes.height - 1));
            XImage* image = XGetImage(display, DefaultRootWindow(display), rx + x, ry + y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr) return std::nullopt;
            const unsigned long p = XGetPixel(image, 0, 0);
            const WindowPixel pixel{channel(p, image->red_mask), channel(p, image->green_mask),
                                    channel(p, image->blue_mask), attributes.width, attributes.height};
            XDestroyImage(image);
            return pixel;
        });
}

std::optional<WindowImage> window_image(const std::string& title, long pid) {
    return read_shown_window<WindowImage>(
        title, pid,
        [](Display* display, const XWindowAttributes& attributes, int rx, int ry) -> std::optional<WindowImage> {
            XImage* image = XGetImage(display, DefaultRootWindow(display), rx, ry, unsigned(attributes.width),
                                      unsigned(attributes.height), AllPlanes, ZPixmap);
            if (image == nullptr) return std::nullopt;
            WindowImage out;
            out.width = attributes.width;
            out.height = attributes.height;
            out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
            for (int y = 0; y < out.height; y++) {
                for (int x = 0; x < out.width; x++) {
                    const unsigned long p = XGetPixel(image, x, y);
                    uint8_t* to = &out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4];
                    to[0] = uint8_t(channel(p, image->red_mask));
                    to[1] = uint8_t(channel(p, image->green_mask));
                    to[2] = uint8_t(channel(p, image->blue_mask));
                    to[3] = 255;
                }
            }
            XDestroyImage(image);
            return out;
        });
}

std::vector<uint8_t> console_pixels(const WindowImage& window, int width, int height) {
    int aw = window.width, ah = window.height;
    if (aw * 3 > ah * 4)
        aw = ah * 4 / 3;
    else
        ah = aw * 3 / 4;
    const int ax = (window.width - aw) / 2, ay = (window.height - ah) / 2;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int wx = ax + (2 * x + 1) * aw / (2 * width), wy = ay + (2 * y + 1) * ah / (2 * height);
            std::memcpy(&out[(size_t(y) * size_t(width) + size_t(x)) * 4],
                        &window.rgba[(size_t(wy) * size_t(window.width) + size_t(wx)) * 4], 4);
        }
    return out;
}
