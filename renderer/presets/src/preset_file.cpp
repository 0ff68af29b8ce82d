// Preset files: sections per kind, each an object from preset name to preset.
#include "prism/presets/preset_file.hpp"

#include <nlohmann/json.hpp>

#include "platform/files.hpp"

namespace Prism {

namespace {

using nlohmann::json;

// Turns preset files into the four libraries and back, gathering problems in a report so that one
// bad preset does not stop the rest. loadPresetFile hands the bytes to readPresetLibraries, which
// checks size and syntax and sends each known section to readSection; that fills a temporary
// preset and stores it once it has read whole. Saving goes the other way through writeSection,
// with the text finished before the file is written. A null library pointer leaves its section out
// in both directions.
std::string quoted(const std::string& name) { return json(name).dump(); }

// A lights preset is written without "lights" when it has none; reading such an object back
// must still give the (empty) preset. A list over the cap is read up to the cap, the rest reported.
bool readLights(const json& j, PresetLights& preset, const std::string& where, PresetFileReport& report) {
    // The base reader is called directly because the PresetLights override returns false when the
    // list is missing.
    if (j.is_object() && !j.contains("lights")) return preset.PresetBase::readJson(j);
    const auto lights = j.is_object() ? j.find("lights") : j.end();
    // A "lights" value that is no array falls through to readJson, whose type error the caller
    // reports.
    if (lights != j.end() && lights->is_array() && lights->size() > kMaxLightsPerPreset) {
        report.problems.push_back(where + ": " + std::to_string(lights->size() - kMaxLightsPerPreset) +
                                  " lights beyond the first " + std::to_string(kMaxLightsPerPreset) + " left out");
        return preset.readJson(j, kMaxLightsPerPreset);
    }
    return preset.readJson(j);
}

// Entries already in the library stay unless the section has the same name, which replaces them,
// so reading several files in turn merges them.
template <class Preset>
void readSection(const json& section, const char* kind, std::map<std::string, Preset>* library,
                 PresetFileReport& report) {
    if (!section.is_object()) {
        report.problems.push_back(std::string(kind) + ": not an object, left out");
        return;
    }
    size_t seen = 0;
    for (const auto& [name, value] : section.items()) {
        const std::string where = std::string(kind) + " " + quoted(name);
        // Presets that fail to read use up the cap as well. The section iterates in byte order of
        // names, not file order, so the names that sort first are the ones read.
        if (seen++ == kMaxPresetsPerKind) {
            report.problems.push_back(std::string(kind) + ": " + std::to_string(section.size() - kMaxPresetsPerKind) +
                                      " presets beyond the first " + std::to_string(kMaxPresetsPerKind) + " left out");
            break;
        }
        // A preset that fails to read whole is not kept: a draw-call preset cut short could
        // match every draw call.
        Preset preset;
        bool read = false;
        // Catching inside the loop limits a wrong type or short vector to the preset that holds
        // it.
        try {
            if constexpr (std::is_same_v<Preset, PresetLights>) {
                read = readLights(value, preset, where, report);
            } else {
                read = preset.readJson(value);
            }
        } catch (const json::exception& e) {
            report.problems.push_back(where + ": " + e.what());
            continue;
        }
        // False means a required part is absent, such as a material's "description".
        if (!read) {
            report.problems.push_back(where + ": incomplete preset, left out");
            continue;
        }
        (*library)[name] = std::move(preset);
        ++report.presetsRead;
    }
}

template <class Preset>
void writeSection(json& out, const char* kind, const std::map<std::string, Preset>* library) {
    if (library == nullptr) return;
    json& section = out[kind];
    // Without this an empty library would be written as null, which readSection rejects as not an
    // object.
    section = json::object();
    // section[name] starts as null and becomes an object with the first key written.
    for (const auto& [name, preset] : *library) preset.writeJson(section[name]);
}

} // namespace

PresetFileReport readPresetLibraries(std::string_view text, const PresetLibraries& libraries) {
    PresetFileReport report;
    if (text.size() > kMaxPresetFileBytes) {
        report.problems.push_back("preset file larger than " + std::to_string(kMaxPresetFileBytes) + " bytes");
        return report;
    }
    // With exceptions turned off, bad syntax gives a discarded value instead of an error.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        report.problems.push_back(root.is_discarded() ? "not valid JSON" : "not a JSON object");
        return report;
    }
    // Set as soon as the root is an object; problems in sections or presets do not clear it.
    report.parsed = true;
    for (const auto& [kind, section] : root.items()) {
        if (kind == "drawCalls") {
            if (libraries.drawCalls) readSection(section, "drawCalls", libraries.drawCalls, report);
        } else if (kind == "lights") {
            if (libraries.lights) readSection(section, "lights", libraries.lights, report);
        } else if (kind == "materials") {
            if (libraries.materials) readSection(section, "materials", libraries.materials, report);
        } else if (kind == "scenes") {
            if (libraries.scenes) readSection(section, "scenes", libraries.scenes, report);
        } else {
            report.problems.push_back("unknown section " + quoted(kind) + " left out");
        }
    }
    return report;
}

std::string writePresetLibraries(const PresetLibraries& libraries) {
    json out = json::object();
    writeSection(out, "drawCalls", libraries.drawCalls);
    writeSection(out, "lights", libraries.lights);
    writeSection(out, "materials", libraries.materials);
    writeSection(out, "scenes", libraries.scenes);
    // Names must be valid UTF-8, as dump raises an error otherwise.
    return out.dump(2) + "\n";
}

PresetFileReport loadPresetFile(const std::filesystem::path& path, const PresetLibraries& libraries) {
    const std::optional<std::vector<uint8_t>> bytes = platform::read_file_or_backup(path, 0, kMaxPresetFileBytes + 1);
    if (!bytes) {
        PresetFileReport report;
        report.problems.push_back("cannot read " + path.string());
        return report;
    }
    return readPresetLibraries(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                               libraries);
}

bool savePresetFile(const std::filesystem::path& path, const PresetLibraries& libraries) {
    // An error raised while building the text leaves the file untouched.
    const std::string text = writePresetLibraries(libraries);
    return platform::write_file_with_backup(path, text.data(), text.size());
}

} // namespace Prism
