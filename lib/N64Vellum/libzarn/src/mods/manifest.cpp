/*
 * Turns the bytes of a mod.json into a ModManifest, refusing text that is too large, too deeply
 * nested or malformed before a field is read. parse_mod_manifest drives the work: FieldReader
 * fetches fields by key, the mod id and library names go through path checks, and dependency
 * strings are split into id and version. The first failure ends the parse with a code, and from
 * the field checks on error_param tells what was at fault. The manifest is filled as the parse
 * goes, so after a failure it holds the fields read so far.
 */
#include "zarn/mods/manifest.hpp"

#include "zarn/config/config.hpp"
#include "zarn/mods/config_schema.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/save.hpp"

#include "platform/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <istream>

namespace zarn::mods {

namespace {

using nlohmann::json;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts an underscore or ASCII letter followed by underscores, letters and digits: "mod_2"
// passes, "2mod" and "my-mod" do not. The empty check comes first because id[0] would otherwise
// read past the view.
bool is_identifier(std::string_view id) {
    if (id.empty() || !(id[0] == '_' || is_ascii_letter(id[0]))) return false;
    for (char c : id.substr(1))
        if (!(c == '_' || is_ascii_letter(c) || is_digit(c))) return false;
    return true;
}

bool is_dependency_id(std::string_view id) { return id == "*" || id == "." || is_identifier(id); }

// Reads typed fields from the manifest's root object and records what went wrong in error_param.
// It keeps references to both, so neither may go away while the reader is in use.
class FieldReader {
public:
    FieldReader(const json& root, std::string& error_param) : root_(root), error_param_(error_param) {}

    // A key that is present with the value null is found, so it counts as a wrong type and not as
    // missing: "description": null fails with IncorrectManifestFieldType even though the field is
    // optional.
    const json* find(const char* key) const {
        auto it = root_.find(key);
        return it == root_.end() ? nullptr : &*it;
    }

    // The fallback is used only when an optional key is absent; a required one fails first. On
    // failure out keeps its earlier value.
    ModOpenError get_manifest_string(const char* key, bool required, const char* fallback, std::string& out) {
        const json* v = find(key);
        if (v == nullptr) {
            if (required) return fail(ModOpenError::MissingManifestField, key);
            out = fallback;
            return ModOpenError::Good;
        }
        if (!v->is_string()) return fail(ModOpenError::IncorrectManifestFieldType, key);
        out = v->get<std::string>();
        return ModOpenError::Good;
    }

    ModOpenError get_manifest_bool(const char* key, bool required, bool fallback, bool& out) {
        const json* v = find(key);
        if (v == nullptr) {
            if (required) return fail(ModOpenError::MissingManifestField, key);
            out = fallback;
            return ModOpenError::Good;
        }
        if (!v->is_boolean()) return fail(ModOpenError::IncorrectManifestFieldType, key);
        out = v->get<bool>();
        return ModOpenError::Good;
    }

    ModOpenError get_manifest_string_array(const char* key, bool required, std::vector<std::string>& out) {
        out.clear();
        const json* v = find(key);
        if (v == nullptr) return required ? fail(ModOpenError::MissingManifestField, key) : ModOpenError::Good;
        if (!json_to_string_vector(*v, out)) return fail(ModOpenError::IncorrectManifestFieldType, key);
        return ModOpenError::Good;
    }

    // A missing or non-string field reports the key, but text that is no version reports the text
    // itself, under the code the caller picked for this field.
    ModOpenError get_manifest_version(const char* key, ModOpenError code, Version& out) {
        std::string text;
        ModOpenError r = get_manifest_string(key, true, "", text);
        if (r != ModOpenError::Good) return r;
        if (!version_from_string(text, out)) {
            error_param_ = text;
            return code;
        }
        return ModOpenError::Good;
    }

    ModOpenError fail(ModOpenError code, const char* key) {
        error_param_ = key;
        return code;
    }

private:
    const json& root_;
    std::string& error_param_;
};

// Stops at the first malformed string and puts it in error_param; the dependencies before it stay
// in the manifest.
ModOpenError add_dependencies(ModManifest& manifest, const std::vector<std::string>& strings, bool optional,
                              std::string& error_param) {
    for (const auto& s : strings) {
        Dependency d;
        if (!parse_dependency_string(s, d)) {
            error_param = s;
            return ModOpenError::InvalidDependencyString;
        }
        d.optional = optional;
        // The size before push_back is the index the new entry will have, and d.mod_id has to be
        // read before d is moved from, so this line must stay ahead of the next.
        manifest.dependencies_by_id.emplace(d.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(d));
    }
    return ModOpenError::Good;
}

} // namespace

bool is_valid_mod_id(std::string_view id) { return is_plain_path_component(std::string(id)); }

bool is_valid_library_name(std::string_view name) { return is_plain_path_component(std::string(name)); }

// Splits at the first colon: "core:1.2.0" gives the id "core" and parses "1.2.0", while plain
// "core" is taken whole with a default Version. out is written only on success, and its optional
// flag is left to the caller.
bool parse_dependency_string(const std::string& text, Dependency& out) {
    std::string_view t(text);
    size_t colon = t.find(':');
    std::string_view id = t.substr(0, colon);
    Version version;
    if (colon != std::string_view::npos && !version_from_string(t.substr(colon + 1), version)) return false;
    if (!is_dependency_id(id)) return false;
    out.mod_id = std::string(id);
    out.version = std::move(version);
    return true;
}

// The size limit passed is the text's own length, which leaves the depth as the bound that
// matters. The reason is dropped, since the caller prints its own message.
bool json_nesting_within(const std::vector<char>& bytes, size_t max_depth) {
    std::string why;
    return platform::json_text_within_bounds(std::string_view(bytes.data(), bytes.size()),
                                             {bytes.size(), max_depth, SIZE_MAX}, why);
}

ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<char>& json_bytes, std::string& error_param,
                                zarn::config::Config* config) {
    // Both limits hold before the parser runs: nested arrays cost it far more memory than their text.
    if (json_bytes.size() > kMaxManifestSize) {
        std::fprintf(stderr, "[hsk][mods] mod.json is %zu bytes, over the %llu-byte limit; not parsed\n",
                     json_bytes.size(), static_cast<unsigned long long>(kMaxManifestSize));
        return ModOpenError::FailedToParseManifest;
    }
    if (!json_nesting_within(json_bytes, kMaxManifestDepth)) {
        std::fprintf(stderr, "[hsk][mods] mod.json nests deeper than %zu levels; not parsed\n", kMaxManifestDepth);
        return ModOpenError::FailedToParseManifest;
    }
    // Exceptions are switched off, so a syntax error comes back as a discarded value; comments in
    // the JSON count as syntax errors.
    json root = json::parse(json_bytes.begin(), json_bytes.end(), nullptr, false, false);
    if (root.is_discarded()) return ModOpenError::FailedToParseManifest;
    if (!root.is_object()) return ModOpenError::InvalidManifestSchema;

    FieldReader f(root, error_param);
    ModOpenError r;
    std::string game_id;
    if ((r = f.get_manifest_string("game_id", true, "", game_id)) != ModOpenError::Good) return r;
    manifest.mod_game_ids.push_back(game_id);
    if ((r = f.get_manifest_string("id", true, "", manifest.mod_id)) != ModOpenError::Good) return r;
    // The id names the mod's stored options file and is matched against dependency strings.
    if (!is_valid_mod_id(manifest.mod_id)) return f.fail(ModOpenError::InvalidManifestSchema, "id");
    if ((r = f.get_manifest_string("display_name", true, "", manifest.display_name)) != ModOpenError::Good) return r;
    if ((r = f.get_manifest_string("description", false, "", manifest.description)) != ModOpenError::Good) return r;
    if ((r = f.get_manifest_string("short_description", false, "", manifest.short_description)) != ModOpenError::Good)
        return r;
    if ((r = f.get_manifest_version("version", ModOpenError::InvalidVersionString, manifest.version)) !=
        ModOpenError::Good)
        return r;
    if ((r = f.get_manifest_string_array("authors", true, manifest.authors)) != ModOpenError::Good) return r;
    if ((r = f.get_manifest_version("minimum_zarn_version", ModOpenError::InvalidMinimumZarnVersionString,
                                    manifest.minimum_zarn_version)) != ModOpenError::Good)
        return r;
    if ((r = f.get_manifest_bool("enabled_by_default", false, true, manifest.enabled_by_default)) != ModOpenError::Good)
        return r;
    if ((r = f.get_manifest_bool("custom_gamemode", false, false, manifest.custom_gamemode)) != ModOpenError::Good)
        return r;
    std::vector<std::string> required, optional;
    if ((r = f.get_manifest_string_array("dependencies", false, required)) != ModOpenError::Good) return r;
    if ((r = f.get_manifest_string_array("optional_dependencies", false, optional)) != ModOpenError::Good) return r;

    if ((r = add_dependencies(manifest, required, false, error_param)) != ModOpenError::Good) return r;
    if ((r = add_dependencies(manifest, optional, true, error_param)) != ModOpenError::Good) return r;

    // Each member maps a library name to its array of export names: {"helper": ["run"]} becomes
    // one entry named "helper" with the export "run". load_native_library later adds the file
    // extension to the name.
    if (const json* libs = f.find("native_libraries")) {
        if (!libs->is_object()) return f.fail(ModOpenError::IncorrectManifestFieldType, "native_libraries");
        for (const auto& [name, exports] : libs->items()) {
            NativeLibraryManifest lib;
            lib.name = name;
            // The name is joined to the mod's folder to find the library file.
            if (!is_valid_library_name(lib.name) || !json_to_string_vector(exports, lib.exports))
                return f.fail(ModOpenError::IncorrectManifestFieldType, "native_libraries");
            manifest.native_libraries.push_back(std::move(lib));
        }
    }

    if (const json* schema = f.find("config_schema")) {
        if (!schema->is_object()) return f.fail(ModOpenError::IncorrectManifestFieldType, "config_schema");
        auto options = schema->find("options");
        if (options == schema->end()) return f.fail(ModOpenError::MissingConfigSchemaField, "options");
        if (!options->is_array()) return f.fail(ModOpenError::IncorrectManifestFieldType, "options");
        // All options are parsed before references between them are resolved, so an option can
        // refer to one that stands later in the array. With a null config the options still go
        // through parse_config_schema, but the second pass is skipped.
        for (const auto& option : *options)
            if ((r = parse_config_schema(option, config, error_param)) != ModOpenError::Good) return r;
        if (config != nullptr) {
            for (const auto& option : *options) {
                r = resolve_option_dependencies(option, *config);
                if (r == ModOpenError::InvalidDisableOptionDependency) return f.fail(r, "disabled_from");
                if (r == ModOpenError::InvalidHiddenOptionDependency) return f.fail(r, "hidden_from");
            }
        }
    }
    return ModOpenError::Good;
}

// Takes the stream by value, so the caller gives up the file and it is closed here. Returns false
// for a stream that did not open or text that does not parse, and out is changed only on success.
bool parse_json_stream(std::ifstream stream, json& out) {
    if (!stream.good()) return false;
    // Reads one value; what follows it is not looked at.
    json value;
    bool ok = true;
    try {
        stream >> value;
    } catch (const json::exception&) {
        ok = false;
    }
    stream.close();
    if (!ok) return false;
    out = std::move(value);
    return true;
}

} // namespace zarn::mods
