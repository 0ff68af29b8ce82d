/*
 * Opens a mod from a path or from zip bytes in memory and adds it to the ModContext. Both entry
 * points only create the file handle and then meet in open_mod_contents, which reads the manifest
 * or builds a default one, rejects duplicate ids and unknown games, finds the content types
 * present, and loads the stored settings and the thumbnail. The mod is handed to the context as
 * the last step, so an error return adds no opened mod. error_param carries the offending id or
 * field for the errors that have one and is otherwise empty.
 */
#include "zarn/mods/mod_open.hpp"

#include "zarn/config/config.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace zarn::mods {

namespace fs = std::filesystem;

// Chooses the reader by what the path is on disk, not by its extension: a regular file is read as
// a zip, a folder as loose files.
ModOpenError open_mod_folder(ModContext& context, const fs::path& mod_path, std::string& error_param,
                             const std::vector<size_t>& supported_content_types, bool requires_manifest) {
    ModManifest manifest;
    manifest.mod_root_path = mod_path;
    error_param.clear();

    std::error_code ec;
    // The error_code overloads report a failure instead of throwing, and status follows symbolic
    // links, so a link to a mod is treated like its target. A path whose status cannot be read
    // counts as not existing.
    fs::file_status st = fs::status(mod_path, ec);
    if (ec || !fs::exists(st)) return ModOpenError::DoesNotExist;
    bool is_file = fs::is_regular_file(mod_path, ec);
    if (ec) return ModOpenError::FileError;
    bool is_folder = fs::is_directory(mod_path, ec);
    if (ec) return ModOpenError::FileError;

    ModOpenError error = ModOpenError::Good;
    // A constructor cannot return a result, so both handles report failure through the error
    // argument, which has to be checked before the handle is used.
    if (is_file)
        manifest.file_handle = std::make_unique<ZipModFileHandle>(mod_path, error);
    else if (is_folder)
        manifest.file_handle = std::make_unique<LooseModFileHandle>(mod_path, error);
    else
        return ModOpenError::NotAFileOrFolder;
    if (error != ModOpenError::Good) return error;

    return open_mod_contents(context, manifest, error_param, supported_content_types, requires_manifest);
}

// The manifest has no root path here, and any failure to open the bytes is reported as InvalidZip
// whatever the handle's own error was.
ModOpenError open_mod_zip(ModContext& context, std::span<const uint8_t> bytes, std::string& error_param,
                          const std::vector<size_t>& supported_content_types, bool requires_manifest) {
    ModManifest manifest;
    error_param.clear();
    ModOpenError error = ModOpenError::Good;
    manifest.file_handle = std::make_unique<ZipModFileHandle>(bytes, error);
    if (error != ModOpenError::Good) return ModOpenError::InvalidZip;
    return open_mod_contents(context, manifest, error_param, supported_content_types, requires_manifest);
}

// Needs manifest.file_handle to be set. The manifest is moved into the context on success, so the
// caller must not use it afterwards.
ModOpenError open_mod_contents(ModContext& context, ModManifest& manifest, std::string& error_param,
                               const std::vector<size_t>& supported_content_types, bool requires_manifest) {
    if (!manifest.file_handle) return ModOpenError::FileError;
    auto config = std::make_unique<zarn::config::Config>();

    bool has_manifest = false;
    std::vector<char> json_bytes = manifest.file_handle->read_file("mod.json", has_manifest, kMaxManifestSize + 1);
    if (!has_manifest && manifest.file_handle->file_exists("mod.json")) {
        // There, but too large (or damaged) to read: that is a manifest that failed, not a missing one.
        const std::string why = manifest.file_handle->unreadable_reason("mod.json", kMaxManifestSize);
        std::fprintf(stderr, "[hsk][mods] mod.json %s\n", why.empty() ? "could not be read" : why.c_str());
        return ModOpenError::FailedToParseManifest;
    }
    if (!has_manifest) {
        // Something else under the name (a link, a FIFO, a folder) is no manifest: said so.
        if (const std::string why = manifest.file_handle->unreadable_reason("mod.json", kMaxManifestSize); !why.empty())
            std::fprintf(stderr, "[hsk][mods] mod.json of %s %s; it is not read\n",
                         manifest.mod_root_path.filename().c_str(), why.c_str());
    }
    if (has_manifest) {
        ModOpenError r = parse_mod_manifest(manifest, json_bytes, error_param, config.get());
        if (r != ModOpenError::Good) return r;
    } else if (requires_manifest) {
        return ModOpenError::NoManifest;
    } else {
        // A container type that names its content (a texture pack's ".ptz") is a mod without a
        // manifest only when it holds that content; other manifest-less mods take the defaults.
        if (!supported_content_types.empty()) {
            bool has_content = false;
            // Indices beyond the registered content types are ignored, and one content file that
            // exists is enough.
            for (size_t i : supported_content_types)
                if (i < context.content_types.size() &&
                    manifest.file_handle->file_exists(context.content_types[i].file_name))
                    has_content = true;
            if (!has_content) return ModOpenError::NoManifest;
        }
        ModManifest defaults;
        // The path and the file handle are carried over first, because assigning the defaults back
        // to manifest replaces everything in it.
        defaults.mod_root_path = std::move(manifest.mod_root_path);
        defaults.file_handle = std::move(manifest.file_handle);
        // Without a manifest the mod names no game, so it is listed for every registered one; the
        // game check further down then finds them all.
        for (const auto& [game_id, index] : context.registered_games) defaults.mod_game_ids.push_back(game_id);
        // The stem drops only the last extension, so "forest.ptz" gets the id "forest".
        defaults.mod_id = defaults.mod_root_path.stem().string();
        // The stem becomes the id, which later names files: it must be a plain identifier.
        if (!is_valid_mod_id(defaults.mod_id)) {
            manifest = std::move(defaults);
            error_param = "id";
            return ModOpenError::InvalidManifestSchema;
        }
        defaults.display_name = defaults.mod_id;
        defaults.authors = {"Unknown"};
        defaults.enabled_by_default = true;
        defaults.custom_gamemode = false;
        manifest = std::move(defaults);
    }

    // opened_mod_ids covers the current scan, so of two mods with the same id the one opened first
    // stays and the later one is reported.
    if (context.opened_mod_ids.count(manifest.mod_id) != 0) {
        error_param = manifest.mod_id;
        return ModOpenError::DuplicateMod;
    }
    context.opened_mod_ids.insert(manifest.mod_id);

    std::vector<size_t> game_indices;
    for (const auto& game_id : manifest.mod_game_ids) {
        auto it = context.registered_games.find(game_id);
        if (it == context.registered_games.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        // Collects the registered index of each game, in manifest order. One unknown game id
        // rejects the whole mod.
        game_indices.push_back(it->second);
    }

    std::vector<size_t> content_types;
    auto test_type = [&](size_t index) {
        if (index < context.content_types.size() &&
            manifest.file_handle->file_exists(context.content_types[index].file_name))
            content_types.push_back(index);
    };
    // An empty list means no restriction, so every registered type is tested. Otherwise only the
    // listed types count, even if the mod holds files of others.
    if (supported_content_types.empty()) {
        for (size_t i = 0; i < context.content_types.size(); ++i) test_type(i);
    } else {
        for (size_t i : supported_content_types) test_type(i);
    }

    // The id and version are set before the stored settings are loaded. The result of the load is
    // not used, so settings that are absent or rejected do not keep the mod from opening.
    config->set_id(manifest.mod_id);
    config->set_mod_version(version_to_string(manifest.version));
    parse_mod_config_storage(manifest.mod_id, *config);

    // Every opened mod keeps its thumbnail for the mod menu: one larger than a big picture is
    // not read at all (the mod opens without it), so a scan of many mods stays small.
    bool has_thumb = false;
    std::vector<char> thumbnail;
    // The first image that can be read wins, with the dds tried before the png. A dds that exists
    // but is too large or damaged ends the search, so the png is then not tried.
    for (const char* name : {"thumb.dds", "thumb.png"}) {
        thumbnail = manifest.file_handle->read_file(name, has_thumb, kMaxThumbnailSize);
        if (has_thumb) break;
        if (manifest.file_handle->file_exists(name)) {
            std::fprintf(stderr, "[hsk][mods] %s of %s is larger than %llu bytes or cannot be read; not shown\n", name,
                         manifest.mod_id.c_str(), static_cast<unsigned long long>(kMaxThumbnailSize));
            break;
        }
    }

    context.add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(content_types),
                           std::move(thumbnail));
    return ModOpenError::Good;
}

// Accepts a stored file only if it is an object whose mod_id equals this mod's id and whose
// storage is an object, so settings saved under another id are not taken over.
bool parse_mod_config_storage(const std::string& mod_id, zarn::config::Config& config) {
    return config.load_config([&mod_id](const nlohmann::json& root) {
        if (!root.is_object()) return false;
        auto id = root.find("mod_id");
        auto storage = root.find("storage");
        // The order of the tests matters: find may return end, and get_ref throws on a value that
        // is not a string.
        return id != root.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != root.end() && storage->is_object();
    });
}

} // namespace zarn::mods
