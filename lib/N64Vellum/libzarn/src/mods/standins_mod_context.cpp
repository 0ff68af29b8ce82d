// Stand-in mod context (see zarn/mods/standins_mod_context.hpp).
#include "zarn/mods/standins_mod_context.hpp"

#include "zarn/mods/mod_open.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace zarn::mods {

// Each index is taken just before its push_back, so it equals the position of the entry that
// follows. A ".zmod" container has an empty list, which open_mod_contents treats as all content
// types, and must have a manifest.
ModContext::ModContext() {
    code_content_type_index = content_types.size();
    content_types.push_back({"mod_syms.bin", {}});
    rom_patch_content_type_index = content_types.size();
    content_types.push_back({"patch.bps", {}});
    container_types[".zmod"] = ModContainerType{{}, true};
}

// Adds the mod at the end of opened_mods and of mod_order, and files its index under both its id
// and its file name. The context lock is held throughout, so the lists and maps change together.
void add_opened_mod(ModContext& context, ModManifest&& manifest, std::unique_ptr<zarn::config::Config> config,
                    std::vector<size_t> game_indices, std::vector<size_t> content_types,
                    std::vector<char> thumbnail) {
    std::lock_guard lock(context.context_lock);
    // Taken before the push_back, when the size is still the index the new mod will get.
    size_t index = context.opened_mods.size();
    context.opened_mod_index_by_id[manifest.mod_id] = index;
    context.opened_mod_index_by_file_name[manifest.mod_root_path.filename().string()] = index;
    ModHandle handle;
    // The path has to be copied before the next line moves the manifest away.
    handle.path = manifest.mod_root_path;
    handle.manifest = std::move(manifest);
    handle.config = std::move(config);
    handle.game_indices = std::move(game_indices);
    handle.content_types = std::move(content_types);
    handle.thumbnail = std::move(thumbnail);
    context.opened_mods.push_back(std::move(handle));
    context.mod_order.push_back(index);
}

// Opens the mods in the folder and then the embedded ones, and returns one entry for each that
// failed; a failure does not stop the rest.
std::vector<ModOpenErrorDetails> discover_mods(ModContext& context, const std::filesystem::path& mods_folder) {
    std::vector<ModOpenErrorDetails> errors;
    // Without this, a second scan would reject every mod as a duplicate of itself from the first.
    context.opened_mod_ids.clear();
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    // A missing or unreadable folder sets ec, which ends the loop with the entries found so far
    // instead of throwing.
    for (std::filesystem::directory_iterator it(mods_folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // Directory order is arbitrary; a fixed order makes "first one wins" repeatable.
    std::sort(entries.begin(), entries.end());

    for (const auto& path : entries) {
        std::string error_param;
        ModOpenError r;
        std::error_code fec;
        auto container = context.container_types.find(path.extension().string());
        // Files are chosen by extension and follow the rules of their container type. A folder may
        // have any name but must hold a manifest, and everything else is skipped without an error.
        if (std::filesystem::is_regular_file(path, fec) && container != context.container_types.end()) {
            std::printf("Opening mod %s\n", path.stem().c_str());
            r = open_mod_folder(context, path, error_param, container->second.supported_content_types,
                                container->second.requires_manifest);
        } else if (std::filesystem::is_directory(path, fec)) {
            std::printf("Opening mod %s\n", path.stem().c_str());
            r = open_mod_folder(context, path, error_param, {}, true);
        } else {
            std::printf("Skipping non-mod %s%s\n", path.stem().c_str(), path.extension().c_str());
            continue;
        }
        if (r != ModOpenError::Good) errors.emplace_back(path, r, error_param);
    }

    for (const auto& mod : context.embedded_mods) {
        // Embedded mods come last, so one in the folder whose id equals the embedded name takes
        // its place without being reported as a duplicate.
        if (context.opened_mod_index_by_id.count(mod.name) != 0) continue;
        std::string error_param;
        ModOpenError r = open_mod_zip(context, mod.bytes, error_param, {}, true);
        if (r != ModOpenError::Good) errors.emplace_back(mod.name, r, error_param);
    }
    return errors;
}

// All or nothing: one element that is not a string empties out and returns false. An empty array
// is valid and gives true with an empty list.
bool json_to_string_vector(const nlohmann::json& value, std::vector<std::string>& out) {
    out.clear();
    if (!value.is_array()) return false;
    out.reserve(value.size());
    for (const auto& e : value) {
        if (!e.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(e.get<std::string>());
    }
    return true;
}

} // namespace zarn::mods
