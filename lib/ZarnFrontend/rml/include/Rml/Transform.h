// Transforms: an ordered list of 2-D primitives (they do not affect layout).
#pragma once

#include <variant>

#include "Rml/Property.h"

namespace Rml {

// Describes a 2-D transform as an ordered list of primitives, each a small value type held in a
// variant. Lengths and angles keep their unit beside the number instead of being converted here.
// Default values leave the picture unchanged. Equality is member by member, so a TranslateX of 5
// differs from a Translate2D of 5 and 0, and the order of primitives counts.
struct NumericValue {
    float number = 0;
    Unit unit = Unit::PX;
    bool operator==(const NumericValue&) const = default;
};

namespace Transforms {
struct TranslateX {
    NumericValue x;
    bool operator==(const TranslateX&) const = default;
};
struct TranslateY {
    NumericValue y;
    bool operator==(const TranslateY&) const = default;
};
struct Translate2D {
    NumericValue x, y;
    bool operator==(const Translate2D&) const = default;
};
// Starts at 1 because a factor of 0 would flatten the picture to nothing.
struct ScaleX {
    float x = 1;
    bool operator==(const ScaleX&) const = default;
};
struct ScaleY {
    float y = 1;
    bool operator==(const ScaleY&) const = default;
};
struct Scale2D {
    float x = 1, y = 1;
    bool operator==(const Scale2D&) const = default;
};
struct Rotate2D {
    // Names the unit because a NumericValue is otherwise in pixels.
    NumericValue angle{0, Unit::DEG};
    bool operator==(const Rotate2D&) const = default;
};
} // namespace Transforms

using TransformPrimitive =
    std::variant<Transforms::TranslateX, Transforms::TranslateY, Transforms::Translate2D, Transforms::ScaleX,
                 Transforms::ScaleY, Transforms::Scale2D, Transforms::Rotate2D>;

class Transform {
public:
    Transform() = default;
    explicit Transform(std::vector<TransformPrimitive> primitives) : primitives_(std::move(primitives)) {}

    void AddPrimitive(const TransformPrimitive& p) { primitives_.push_back(p); }
    void ClearPrimitives() { primitives_.clear(); }
    const std::vector<TransformPrimitive>& GetPrimitives() const { return primitives_; }
    size_t GetNumPrimitives() const { return primitives_.size(); }
    // The index is not checked; it must be below GetNumPrimitives().
    const TransformPrimitive& GetPrimitive(size_t i) const { return primitives_[i]; }

    // Parses "translate(..) rotate(..) scale(..)"; false on any error.
    static bool Parse(const String& text, Transform& out);
    String ToString() const;

    bool operator==(const Transform&) const = default;

private:
    std::vector<TransformPrimitive> primitives_;
};

} // namespace Rml
