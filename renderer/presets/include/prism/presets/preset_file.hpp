// Preset files: one JSON object with a section per kind ("drawCalls", "lights", "materials",
// "scenes"), each an object from preset name to the preset's JSON form. Files come from outside:
// every preset that reads whole is kept, the rest is reported, and a preset that fails leaves
// any earlier one of that name in place. Written through the files-with-backup scheme.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "prism/presets/presets.hpp"

namespace Prism {

// The libraries a file fills or is written from; a null member skips that kind.
struct PresetLibraries {
    DrawCallPresets* drawCalls = nullptr;
    LightsLibrary* lights = nullptr;
    MaterialLibrary* materials = nullptr;
    SceneLibrary* scenes = nullptr;
};

struct PresetFileReport {
    bool parsed = false;
    size_t presetsRead = 0;
    std::vector<std::string> problems;
    bool ok() const { return parsed && problems.empty(); }
};

constexpr size_t kMaxPresetFileBytes = 16u << 20;
constexpr size_t kMaxPresetsPerKind = 4096;
constexpr size_t kMaxLightsPerPreset = 256;

PresetFileReport readPresetLibraries(std::string_view text, const PresetLibraries& libraries);
std::string writePresetLibraries(const PresetLibraries& libraries);

PresetFileReport loadPresetFile(const std::filesystem::path& path, const PresetLibraries& libraries);
bool savePresetFile(const std::filesystem::path& path, const PresetLibraries& libraries);

} // namespace Prism
