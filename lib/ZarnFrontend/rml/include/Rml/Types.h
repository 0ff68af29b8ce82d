// Basic value types shared by the whole toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Rml {

using String = std::string;
using StringList = std::vector<String>;

struct Vector2f {
    float x = 0, y = 0;
    constexpr Vector2f() = default;
    constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2f operator+(Vector2f o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2f operator-(Vector2f o) const { return {x - o.x, y - o.y}; }
    // Compares the floats exactly, with no tolerance.
    constexpr bool operator==(const Vector2f&) const = default;
};

struct Rectanglef {
    Vector2f position, size;
    float Left() const { return position.x; }
    float Top() const { return position.y; }
    // Edges are derived from position and size: x = 10 with width 30 gives 40, the first
    // coordinate past the rectangle when counting whole pixels.
    float Right() const { return position.x + size.x; }
    float Bottom() const { return position.y + size.y; }
    bool operator==(const Rectanglef&) const = default;
};

// Byte colour, straight (not premultiplied) alpha.
struct Colourb {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    // Opaque black, so a transparent colour has to give alpha 0 explicitly.
    constexpr Colourb() = default;
    constexpr Colourb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
    constexpr bool operator==(const Colourb&) const = default;
};

class Element;
class ElementDocument;
class Context;
class Event;
class EventListener;
// Declared here so that a Property can hold a shared pointer to it; Transform.h itself includes
// Property.h, so including it from there would be circular.
class Transform;
class StyleSheet;
class StyleSheetContainer;
class PropertyDefinition;

// Element attributes: name -> text. Boolean attributes hold an empty text or "true".
using ElementAttributes = std::map<String, String>;

} // namespace Rml
