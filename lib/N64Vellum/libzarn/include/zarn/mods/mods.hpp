// The mod system's front functions: the runtime, the screens and the functions mods call reach
// the process's one mod context only through these. Each takes mod_context_mutex() for its
// whole call (not recursive: never call one while holding it). References and pointers stay
// valid until the next scan, close_mods() or exit. Unknown ids give neutral answers.
#pragma once

#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_context.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarn::mods {

// The process's context, built before main; its writer thread is joined at exit.
ModContext& mod_context();

void close_mods();
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
bool is_mod_incompatible(const std::string& mod_id, const Version& version);
ModIncompatibilityReason get_mod_incompatibility_reason(const std::string& mod_id);
const zarn::config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
zarn::config::Config* get_mod_config(const std::string& mod_id);
const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
zarn::config::ConfigValue get_mod_config_value(uint64_t mod_index, const std::string& option_id);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, uint64_t index);
std::string get_latest_game_mode();
// `file_name` is the last component only; a full path finds nothing.
std::string get_mod_id_from_path(const std::filesystem::path& file_name);
std::filesystem::path get_mod_path(const std::string& mod_id);
void set_texture_pack_switch(std::function<void(const std::string& mod_id, bool enabled)> on_switch);
int64_t get_mod_order_index(const std::string& mod_id);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_mod_details(const std::string& mod_game_id);
size_t count_custom_gamemode_mods(const std::string& mod_game_id, bool include_inactive);
std::string get_mod_display_name(size_t mod_index);
std::string get_mod_id(size_t mod_index);
std::filesystem::path get_mod_file_path(size_t mod_index);
Version get_mod_version(size_t mod_index);
std::pair<std::string, std::string> get_mod_import_names(size_t mod_index, size_t import_index);
int get_dependency_status(size_t mod_index, const std::string& dependency_id);

// Without a lock.
std::filesystem::path get_mods_folder_path();
std::string mod_incompatibility_text(ModIncompatibilityReason reason);

} // namespace zarn::mods
