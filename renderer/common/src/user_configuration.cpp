/*
 * Turns the settings into JSON text and back, and brings their values into range. Reading collects
 * the stream into a string, parses it, and fills a local record member by member, so that one bad
 * member costs no more than itself; the record replaces the caller's at the end. Enumerators
 * travel as strings through name tables that reading and writing share. Reading does not check
 * ranges: validate is a separate step for the caller to run before the values are used.
 */
#include "prism/user_configuration.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Prism {

namespace {

using json = nlohmann::json;
using UC = UserConfiguration;

// The position of a name is the numeric value of its enumerator, so a table must follow the order
// of its enum without gaps. N is written out by hand; a table with fewer names than N would end in
// null pointers.
template <typename E, size_t N>
struct EnumNames {
    const char* names[N];
};

// These strings are the file format. Renaming one makes files that hold the old spelling fall back
// to the default for that member.
constexpr EnumNames<UC::GraphicsAPI, 4> graphicsAPINames{{"D3D12", "Vulkan", "Metal", "Automatic"}};
constexpr EnumNames<UC::Resolution, 3> resolutionNames{{"Original", "WindowIntegerScale", "Manual"}};
constexpr EnumNames<UC::Antialiasing, 4> antialiasingNames{{"None", "MSAA2X", "MSAA4X", "MSAA8X"}};
constexpr EnumNames<UC::Filtering, 3> filteringNames{{"Nearest", "Linear", "AntiAliasedPixelScaling"}};
constexpr EnumNames<UC::AspectRatio, 3> aspectRatioNames{{"Original", "Expand", "Manual"}};
constexpr EnumNames<UC::Upscale2D, 3> upscale2DNames{{"Original", "ScaledOnly", "All"}};
constexpr EnumNames<UC::RefreshRate, 3> refreshRateNames{{"Original", "Display", "Manual"}};
constexpr EnumNames<UC::InternalColorFormat, 3> colorFormatNames{{"Standard", "High", "Automatic"}};
constexpr EnumNames<UC::HardwareResolve, 3> hardwareResolveNames{{"Disabled", "Enabled", "Automatic"}};

// A value outside the table gives the first name, so a GraphicsAPI of 7 is written as "D3D12". Run
// validate first if the clamped value is wanted instead.
template <typename E, size_t N>
const char* enumName(E value, const EnumNames<E, N>& names) {
    const auto i = static_cast<uint32_t>(value);
    return names.names[i < N ? i : 0];
}

// Only exactly one of the strings selects an enumerator; anything else (another spelling, a
// number, another type) keeps the member's default, with a line saying so.
template <typename E, size_t N>
E enumFromJson(const json& value, const EnumNames<E, N>& names, const char* key, E fallback) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        for (size_t i = 0; i < N; i++) {
            if (s == names.names[i]) {
                return static_cast<E>(i);
            }
        }
    }
    std::string accepted;
    for (size_t i = 0; i < N; i++) {
        accepted += (i == 0 ? "" : ", ") + std::string(names.names[i]);
    }
    // The offending value is cut to 64 bytes to keep the line short. Nothing is thrown, so
    // readMember adds no second message.
    std::fprintf(stderr, "Configuration: %s is %s, not one of %s; keeping %s\n", key,
                 value.dump().substr(0, 64).c_str(), accepted.c_str(), enumName(fallback, names));
    return fallback;
}

// Integers, unsigned integers and floating-point numbers (truncated toward zero); values past
// the 32-bit range saturate, so validation clamps them like any other out-of-range value.
int32_t intFromJson(const json& value) {
    // The library counts unsigned numbers as integers too, and its parser stores literals without
    // a minus sign as unsigned. Hence -5 comes through here, while 3000000000 takes the next
    // branch and becomes 2147483647.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return static_cast<int32_t>(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX));
    }
    if (value.is_number_unsigned()) {
        return static_cast<int32_t>(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX));
    }
    if (value.is_number_float()) {
        // 2.9 becomes 2 and -2.9 becomes -2. The clamp has to come before the cast, because
        // converting a double outside the 32-bit range is undefined; NaN would pass through the
        // clamp, so it is caught first.
        const double d = std::trunc(value.get<double>());
        if (std::isnan(d)) {
            return 0;
        }
        return static_cast<int32_t>(std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    }
    throw json::type_error::create(302, "type must be number, but is " + std::string(value.type_name()), &value);
}

// Integers are accepted as well, so 2 and 2.0 read the same. The exception for other types is
// caught in readMember.
double doubleFromJson(const json& value) {
    if (!value.is_number()) {
        throw json::type_error::create(302, "type must be number, but is " + std::string(value.type_name()), &value);
    }
    return value.get<double>();
}

// Strict: 0, 1 and "true" are type errors and leave the default in place.
bool boolFromJson(const json& value) {
    if (!value.is_boolean()) {
        throw json::type_error::create(302, "type must be boolean, but is " + std::string(value.type_name()), &value);
    }
    return value.get<bool>();
}

template <typename T>
void clampInto(T& v, T lo, T hi) {
    if (v < lo) {
        v = lo;
    } else if (v > hi) {
        v = hi;
    }
}

// Out-of-range values become the last enumerator, not the default: a Resolution of 5 becomes
// Manual. The comparison is unsigned, so a stored -1 counts as a huge value and ends there too.
template <typename E>
void clampEnum(E& v, uint32_t hi) {
    if (static_cast<uint32_t>(v) > hi) {
        v = static_cast<E>(hi);
    }
}

// Reads one member; a type error keeps the default and is reported, the other members still count.
template <typename F>
void readMember(const json& object, const char* key, F&& apply) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return;
    }
    try {
        apply(*it);
    } catch (const json::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
    }
}

// Whole files only; the settings file is a few hundred bytes.
constexpr size_t MaximumFileBytes = 1 << 20;

} // namespace

// The enum limits are the last enumerators' values and must grow with their enums, or a new last
// choice would be clamped away. Examples: a refreshRateTarget of 5 becomes 10, a displayBuffering
// of 3 becomes 1.
void UserConfiguration::validate() {
    clampEnum(graphicsAPI, 3);
    clampEnum(resolution, 2);
    clampInto(displayBuffering, 0, 1);
    clampEnum(antialiasing, 3);
    clampInto(resolutionMultiplier, 0.0, 32.0);
    clampInto(downsampleMultiplier, 1, 32);
    clampEnum(filtering, 2);
    clampEnum(aspectRatio, 2);
    clampInto(aspectTarget, AspectTargetMinimum, 100.0);
    clampEnum(extAspectRatio, 2);
    clampInto(extAspectTarget, AspectTargetMinimum, 100.0);
    clampEnum(upscale2D, 2);
    clampEnum(refreshRate, 2);
    clampInto(refreshRateTarget, 10, 1000);
    clampEnum(internalColorFormat, 2);
    clampEnum(hardwareResolve, 2);
    if (graphicsAPI == GraphicsAPI::Metal) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
}

uint32_t UserConfiguration::msaaSampleCountFor(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X: return 2;
    case Antialiasing::MSAA4X: return 4;
    case Antialiasing::MSAA8X: return 8;
    // None and any value outside the enum count as one sample per pixel.
    default: return 1;
    }
}

bool UserConfiguration::runningUnderWine() {
#ifdef _WIN32
    static const bool wine = [] {
        // Wine's own ntdll exports wine_get_version, which Windows does not. GetModuleHandleA adds
        // no reference to the module, so there is nothing to release.
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
#else
    return false;
#endif
}

// An explicit choice passes through even if it is Metal; validate is what replaces that one. The
// result is not Automatic, so resolving twice changes nothing.
UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    if (api != GraphicsAPI::Automatic) {
        return api;
    }
#ifdef _WIN32
    return runningUnderWine() ? GraphicsAPI::Vulkan : GraphicsAPI::D3D12;
#else
    // Outside Windows, as under Wine, Vulkan is the native API.
    return GraphicsAPI::Vulkan;
#endif
}

bool readUserConfiguration(UserConfiguration& configuration, std::istream& stream) {
    std::string text;
    char chunk[4096];
    // The test is on gcount, not on the stream state, because the last short read sets the fail
    // bit yet still delivers data: 5000 bytes arrive as 4096, then 904, then 0. Reading stops at
    // most one chunk past the size limit.
    while (text.size() <= MaximumFileBytes && stream.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, static_cast<size_t>(stream.gcount()));
    }
    // A read error does not discard what arrived: if that text parses, its settings are taken, but
    // the function still returns false.
    const bool bad = stream.bad();
    try {
        if (text.size() > MaximumFileBytes) {
            throw std::length_error("the file is larger than " + std::to_string(MaximumFileBytes) + " bytes");
        }
        // Errors are thrown and comments in the file are refused. Empty text is a parse error too,
        // so an empty file gives the defaults and false.
        const json root = json::parse(text, nullptr, true, false);
        if (!root.is_object()) {
            throw json::type_error::create(302, "type must be object, but is " + std::string(root.type_name()), &root);
        }
        // Starting from fresh defaults means that members absent from the file do not keep what
        // the caller's record held before.
        UserConfiguration c;
        const auto it = root.find("configuration");
        // An object without "configuration" is accepted: it gives the defaults and no message.
        if (it != root.end()) {
            const json& o = *it;
            if (!o.is_object()) {
                throw json::type_error::create(
                    302, "\"configuration\" must be an object, but is " + std::string(o.type_name()), &o);
            }
            // The fallback passed to enumFromJson is the member itself, which still holds its
            // default here.
            readMember(o, "graphicsAPI", [&](const json& v) {
                c.graphicsAPI = enumFromJson(v, graphicsAPINames, "graphicsAPI", c.graphicsAPI);
            });
            readMember(o, "resolution", [&](const json& v) {
                c.resolution = enumFromJson(v, resolutionNames, "resolution", c.resolution);
            });
            readMember(o, "displayBuffering", [&](const json& v) { c.displayBuffering = intFromJson(v); });
            readMember(o, "antialiasing", [&](const json& v) {
                c.antialiasing = enumFromJson(v, antialiasingNames, "antialiasing", c.antialiasing);
            });
            readMember(o, "resolutionMultiplier", [&](const json& v) { c.resolutionMultiplier = doubleFromJson(v); });
            readMember(o, "downsampleMultiplier", [&](const json& v) { c.downsampleMultiplier = intFromJson(v); });
            readMember(o, "filtering",
                       [&](const json& v) { c.filtering = enumFromJson(v, filteringNames, "filtering", c.filtering); });
            readMember(o, "aspectRatio", [&](const json& v) {
                c.aspectRatio = enumFromJson(v, aspectRatioNames, "aspectRatio", c.aspectRatio);
            });
            readMember(o, "aspectTarget", [&](const json& v) { c.aspectTarget = doubleFromJson(v); });
            readMember(o, "extAspectRatio", [&](const json& v) {
                c.extAspectRatio = enumFromJson(v, aspectRatioNames, "extAspectRatio", c.extAspectRatio);
            });
            readMember(o, "extAspectTarget", [&](const json& v) { c.extAspectTarget = doubleFromJson(v); });
            readMember(o, "upscale2D",
                       [&](const json& v) { c.upscale2D = enumFromJson(v, upscale2DNames, "upscale2D", c.upscale2D); });
            readMember(o, "threePointFiltering", [&](const json& v) { c.threePointFiltering = boolFromJson(v); });
            readMember(o, "refreshRate", [&](const json& v) {
                c.refreshRate = enumFromJson(v, refreshRateNames, "refreshRate", c.refreshRate);
            });
            // Stored as read: 5000 stays 5000 until validate brings it down to 1000.
            readMember(o, "refreshRateTarget", [&](const json& v) { c.refreshRateTarget = intFromJson(v); });
            readMember(o, "internalColorFormat", [&](const json& v) {
                c.internalColorFormat = enumFromJson(v, colorFormatNames, "internalColorFormat", c.internalColorFormat);
            });
            readMember(o, "hardwareResolve", [&](const json& v) {
                c.hardwareResolve = enumFromJson(v, hardwareResolveNames, "hardwareResolve", c.hardwareResolve);
            });
            readMember(o, "idleWorkActive", [&](const json& v) { c.idleWorkActive = boolFromJson(v); });
            readMember(o, "developerMode", [&](const json& v) { c.developerMode = boolFromJson(v); });
        }
        configuration = c;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        configuration = UserConfiguration();
        return false;
    }
    return !bad;
}

bool writeUserConfiguration(const UserConfiguration& c, std::ostream& stream) {
    // The keys must match those in readUserConfiguration, so a new setting needs a line in both
    // functions. The order of the lines does not matter, since the object sorts its keys.
    json o = json::object();
    o["graphicsAPI"] = enumName(c.graphicsAPI, graphicsAPINames);
    o["resolution"] = enumName(c.resolution, resolutionNames);
    o["displayBuffering"] = c.displayBuffering;
    o["antialiasing"] = enumName(c.antialiasing, antialiasingNames);
    o["resolutionMultiplier"] = c.resolutionMultiplier;
    o["downsampleMultiplier"] = c.downsampleMultiplier;
    o["filtering"] = enumName(c.filtering, filteringNames);
    o["aspectRatio"] = enumName(c.aspectRatio, aspectRatioNames);
    o["aspectTarget"] = c.aspectTarget;
    o["extAspectRatio"] = enumName(c.extAspectRatio, aspectRatioNames);
    o["extAspectTarget"] = c.extAspectTarget;
    o["upscale2D"] = enumName(c.upscale2D, upscale2DNames);
    o["threePointFiltering"] = c.threePointFiltering;
    o["refreshRate"] = enumName(c.refreshRate, refreshRateNames);
    o["refreshRateTarget"] = c.refreshRateTarget;
    o["internalColorFormat"] = enumName(c.internalColorFormat, colorFormatNames);
    o["hardwareResolve"] = enumName(c.hardwareResolve, hardwareResolveNames);
    o["idleWorkActive"] = c.idleWorkActive;
    o["developerMode"] = c.developerMode;
    json root = json::object();
    root["configuration"] = std::move(o);
    // Finite doubles are printed with enough digits to read back exactly, so the default
    // aspectTarget survives a round trip.
    stream << root.dump(4) << '\n';
    // Flushing first lets an error that buffering would hide show up in the state tested below.
    stream.flush();
    return !stream.bad() && !stream.fail();
}

} // namespace Prism
