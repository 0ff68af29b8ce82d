// Opening one mod from a zip archive on disk or in memory, or from a folder: reads its
// manifest, checks it against the mods already opened and the registered games, finds its
// content types, prepares its option store and thumbnail, and hands it to the mod context.
#pragma once

#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mod_errors.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zarn::config {
class Config;
}

namespace zarn::mods {

ModOpenError open_mod_folder(ModContext& context, const std::filesystem::path& mod_path, std::string& error_param,
                             const std::vector<size_t>& supported_content_types, bool requires_manifest);

// `bytes` must outlive the opened mod (the context's embedded mods do).
ModOpenError open_mod_zip(ModContext& context, std::span<const uint8_t> bytes, std::string& error_param,
                          const std::vector<size_t>& supported_content_types, bool requires_manifest);

ModOpenError open_mod_contents(ModContext& context, ModManifest& manifest, std::string& error_param,
                               const std::vector<size_t>& supported_content_types, bool requires_manifest);

// Loads the stored option values; false when a stored file belongs to another mod or lacks
// an object "storage".
bool parse_mod_config_storage(const std::string& mod_id, zarn::config::Config& config);

} // namespace zarn::mods
