// Pixels of a window on the test display, found by its title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WindowPixel {
    int r = 0, g = 0, b = 0;
    int width = 0, height = 0;
};

// The pixel at (fx, fy) of the window's size (0..1 each), or nothing when the window is not shown.
// With a pid, only that process's window counts (other tests' programs share the title), and it
// is raised above other tests' windows first; a later read sees it redrawn on top.
std::optional<WindowPixel> window_pixel(const std::string& title, double fx, double fy, long pid = 0);

// The whole window as RGBA rows, read through the root window as the pixel above is.
struct WindowImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
std::optional<WindowImage> window_image(const std::string& title, long pid = 0);

// The window's 4:3 picture area sampled at the centre of each of width x height pixels (RGBA).
std::vector<uint8_t> console_pixels(const WindowImage& window, int width, int height);
