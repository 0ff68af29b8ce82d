// A mod's manifest ("mod.json"): identity, texts, versions, dependencies, native libraries,
// and (through the schema reader) its configuration options.
#pragma once

#include "zarn/mods/mod_errors.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/version.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarn::config {
class Config;
}

namespace zarn::mods {

struct Dependency {
    std::string mod_id;
    Version version; // lowest acceptable; 0.0.0 when the string names none
    bool optional = false;
};

struct NativeLibraryManifest {
    std::string name;
    std::vector<std::string> exports;
};

struct ModManifest {
    std::filesystem::path mod_root_path; // empty for a mod held in memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;                       // required first, then optional, as listed
    std::unordered_map<std::string, size_t> dependencies_by_id; // first occurrence wins
    Version minimum_zarn_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;
};

// Fills `manifest` (constructed fresh by the caller, path and handle already set). With a
// store the options land in it and their dependencies are resolved; without one they are
// only checked.
// Deepest nesting of arrays and objects a manifest may have.
inline constexpr size_t kMaxManifestDepth = 64;
// Whether no array or object in the JSON text lies deeper than max_depth (strings are skipped).
bool json_nesting_within(const std::vector<char>& bytes, size_t max_depth);

// Manifests over kMaxManifestSize bytes or kMaxManifestDepth levels fail to parse (with a line on
// stderr) before the parser runs.
ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<char>& json_bytes, std::string& error_param,
                                zarn::config::Config* config);

// "id" or "id:version"; ids are "*", "." or [A-Za-z_][A-Za-z0-9_]*.
bool parse_dependency_string(const std::string& text, Dependency& out);

// A mod's own id. It later names files and folders, so like a library name it must be one
// plain path component (no "/", "\", ":", NUL, "." or ".."); anything else is allowed.
bool is_valid_mod_id(std::string_view id);
// A native library's name: one plain path component (no "/", "\", ":", NUL, "." or "..").
bool is_valid_library_name(std::string_view name);

// Reads one JSON value from the stream, which is closed in every case. False when the
// stream is unreadable or the value does not parse.
bool parse_json_stream(std::ifstream stream, nlohmann::json& out);

} // namespace zarn::mods
