// Stand-in for the mod context, as far as opening mods needs it: registered content and
// container types, the registered games, the ids opened in the current scan, embedded mods
// and the list of opened mods. The mod system's real context replaces this file.
#pragma once

#include "zarn/config/config.hpp"
#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_errors.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace zarn::mods {

class ModContext;
struct ModHandle;

struct ModContentType {
    std::string content_filename; // a mod carries the type when its container holds this file
    std::function<void(ModContext&, ModHandle&)> on_enabled;
};

struct ModContainerType {
    std::vector<size_t> supported_content_types; // empty: every registered type
    bool requires_manifest = true;
};

struct ModHandle {
    std::filesystem::path path;
    ModManifest manifest;
    std::unique_ptr<zarn::config::Config> config;
    std::vector<size_t> game_indices;
    std::vector<size_t> content_types;
    std::vector<char> thumbnail;
    bool runtime_toggleable = false;
};

struct EmbeddedMod {
    std::string name;
    std::vector<uint8_t> bytes;
};

class ModContext {
public:
    // Registers what the program offers: "mod_syms.bin" (code), "patch.bps" (ROM patch) and
    // the ".zmod" container with every content type and a required manifest.
    ModContext();

    std::vector<ModContentType> content_types;
    size_t code_content_type_index = 0;
    size_t rom_patch_content_type_index = 0;
    std::unordered_map<std::string, ModContainerType> container_types; // extension with its dot
    std::unordered_map<std::string, size_t> game_index_by_mod_game_id;
    std::set<std::string> opened_mod_ids;
    std::vector<EmbeddedMod> embedded_mods;

    std::vector<ModHandle> opened_mods;
    std::unordered_map<std::string, size_t> opened_mod_index_by_id;
    std::unordered_map<std::string, size_t> opened_mod_index_by_file_name;
    std::vector<size_t> mod_order; // indices into opened_mods
    std::mutex context_lock;
};

void add_opened_mod(ModContext& context, ModManifest&& manifest, std::unique_ptr<zarn::config::Config> config,
                    std::vector<size_t> game_indices, std::vector<size_t> content_types,
                    std::vector<char> thumbnail);

// Opens every mod in the folder and the embedded mods; one entry per failure.
std::vector<ModOpenErrorDetails> discover_mods(ModContext& context, const std::filesystem::path& mods_folder);

// Clears `out`; true with every element when `value` is an array of strings only.
bool json_to_string_vector(const nlohmann::json& value, std::vector<std::string>& out);

} // namespace zarn::mods
