// Pixels of a window on the test display, found by its title.
#pragma once

#include <optional>
#include <string>

struct WindowPixel {
    int r = 0, g = 0, b = 0;
    int width = 0, height = 0;
};

// The pixel at (fx, fy) of the window's size (0..1 each), or nothing when the window is not shown.
// With a pid, only that process's window counts (other tests' programs share the title), and it
// is raised above other tests' windows first; a later read sees it redrawn on top.
std::optional<WindowPixel> window_pixel(const std::string& title, double fx, double fy, long pid = 0);
