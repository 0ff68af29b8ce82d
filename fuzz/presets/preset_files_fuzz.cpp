// Bytes read as a preset file; what was read is written back and must read again the same, and
// its draw-call presets resolve a few keys against its materials.
#include "prism/presets/draw_call_library.hpp"
#include "prism/presets/preset_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

struct Libraries {
    Prism::DrawCallPresets drawCalls;
    Prism::LightsLibrary lights;
    Prism::MaterialLibrary materials;
    Prism::SceneLibrary scenes;
    Prism::PresetLibraries view() { return {&drawCalls, &lights, &materials, &scenes}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Libraries libs;
    const Prism::PresetFileReport report = Prism::readPresetLibraries(text, libs.view());
    if (!report.parsed) return 0;
    if (libs.drawCalls.size() > Prism::kMaxPresetsPerKind || libs.scenes.size() > Prism::kMaxPresetsPerKind)
        __builtin_trap();
    for (const auto& [name, preset] : libs.lights)
        if (preset.lights.size() > Prism::kMaxLightsPerPreset) __builtin_trap();

    const std::string written = Prism::writePresetLibraries(libs.view());
    Libraries again;
    const Prism::PresetFileReport second = Prism::readPresetLibraries(written, again.view());
    // JSON has no infinities: a float that overflowed on reading is written as null and does not
    // read back, so only files without such values must survive unchanged.
    if (written.find("null") == std::string::npos &&
        (!second.ok() || Prism::writePresetLibraries(again.view()) != written))
        __builtin_trap();

    Prism::DrawCallLibrary library;
    library.drawCalls = libs.drawCalls;
    for (const auto& [name, preset] : libs.drawCalls) {
        for (const Prism::DrawCallKey& key : {preset.key, Prism::DrawCallKey{}}) {
            for (uint32_t index : library.resolveMaterials(key, libs.materials))
                if (index >= library.materials.size()) __builtin_trap();
        }
        if (library.resolvedKeyHashes.size() > 64) break;
    }
    return 0;
}
