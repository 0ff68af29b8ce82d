// The renderer's persistent settings and their JSON file.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace Prism {

struct UserConfiguration {
    enum class GraphicsAPI : uint32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : uint32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class Antialiasing : uint32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : uint32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : uint32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : uint32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : uint32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : uint32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : uint32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    // Single-precision 0.1 and 16/9 widened to double: the stored bounds and default.
    static constexpr double AspectTargetMinimum = 0.10000000149011612;
    static constexpr double AspectTargetDefault = 1.7777777910232544;

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    int32_t displayBuffering = 0;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = AspectTargetDefault;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = AspectTargetDefault;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    UserConfiguration() = default;
    bool operator==(const UserConfiguration&) const = default;

    // Clamps every ranged member into its range, then Metal becomes Automatic.
    void validate();
    uint32_t msaaSampleCount() const { return msaaSampleCountFor(antialiasing); }
    static uint32_t msaaSampleCountFor(Antialiasing antialiasing);
    static bool isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }
    // Automatic becomes Vulkan under Wine, D3D12 otherwise; other values are returned unchanged.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);
    // Whether this process runs under Wine (looked up once).
    static bool runningUnderWine();
};

// Reads the "configuration" object of a "prism.json" stream over the defaults. A stream that is
// not a JSON object (or whose "configuration" is not one) prints "JSON parsing error: ..." and
// gives the defaults and false. A member of the wrong type prints the same line and keeps its
// default, the other members are still read, and the result stays true.
bool readUserConfiguration(UserConfiguration& configuration, std::istream& stream);
// Writes {"configuration": {...}} indented by four spaces, keys sorted, and a line feed.
bool writeUserConfiguration(const UserConfiguration& configuration, std::ostream& stream);

} // namespace Prism
