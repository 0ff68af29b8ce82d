// Keyed reads with defaults and vector forms shared by every preset kind. A key that is absent
// gives the default; a present key of the wrong type, a short vector or a target that is no
// object raises the JSON library's error.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace Prism::presetjson {

using nlohmann::json;

// The value under key, or null when the object has none.
inline const json* field(const json& j, const char* key) {
    const auto& object = j.get_ref<const json::object_t&>();
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

// An integer of type T from any JSON number; a fractional or out-of-range number is truncated
// and clamped instead of being converted with undefined behaviour.
template <class T>
T integer(const json& v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isnan(d)) return 0;
        if (d <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
        if (d >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        return T(d);
    }
    return v.get<T>();
}

template <class T>
T readInteger(const json& j, const char* key, T fallback) {
    const json* v = field(j, key);
    return v ? integer<T>(*v) : fallback;
}

inline float readFloat(const json& j, const char* key, float fallback) {
    const json* v = field(j, key);
    return v ? v->get<float>() : fallback;
}

inline bool readBool(const json& j, const char* key, bool fallback) {
    const json* v = field(j, key);
    return v ? v->get<bool>() : fallback;
}

inline std::string readString(const json& j, const char* key, const char* fallback) {
    const json* v = field(j, key);
    return v ? v->get<std::string>() : std::string(fallback);
}

// Elements by index; further elements are ignored.
template <size_t N>
std::array<float, N> readVector(const json& j, const char* key, const std::array<float, N>& fallback) {
    const json* v = field(j, key);
    if (v == nullptr) return fallback;
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = v->at(i).get<float>();
    return out;
}

template <size_t N>
json vector(const std::array<float, N>& v) {
    json out = json::array();
    for (float x : v) out.push_back(double(x));
    return out;
}

} // namespace Prism::presetjson
