// Keyed reads with defaults and vector forms shared by every preset kind. A key that is absent
// gives the default; a present key of the wrong type, a short vector or a target that is no
// object raises the JSON library's error.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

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

inline bool readBool(const json& j, const char* key, bool fallback) {
    const json* v = field(j, key);
    return v ? v->get<bool>() : fallback;
}

inline std::string readString(const json& j, const char* key, const char* fallback) {
    const json* v = field(j, key);
    return v ? v->get<std::string>() : std::string(fallback);
}

template <size_t N>
json vector(const std::array<float, N>& v) {
    json out = json::array();
    for (float x : v) out.push_back(double(x));
    return out;
}

template <class T>
struct IsFloatArray : std::false_type {};
template <size_t N>
struct IsFloatArray<std::array<float, N>> : std::true_type {};

template <class T>
T fromJson(const json& v) {
    if constexpr (IsFloatArray<T>::value) {
        // Elements by index; further elements are ignored.
        T out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = v.at(i).get<float>();
        return out;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        return integer<T>(v);
    } else {
        return v.get<T>();
    }
}

template <class T>
json toJson(const T& value) {
    if constexpr (IsFloatArray<T>::value) {
        return vector(value);
    } else {
        return json(value);
    }
}

// A record lists its fields once, as io(key, member, read default), for both directions.
struct FieldReader {
    const json& j;
    template <class T>
    void operator()(const char* key, T& value, const std::type_identity_t<T>& fallback) const {
        const json* v = field(j, key);
        value = v ? fromJson<T>(*v) : fallback;
    }
};

struct FieldWriter {
    json& j;
    template <class T>
    void operator()(const char* key, const T& value, const std::type_identity_t<T>&) const {
        j[key] = toJson(value);
    }
};

} // namespace Prism::presetjson
