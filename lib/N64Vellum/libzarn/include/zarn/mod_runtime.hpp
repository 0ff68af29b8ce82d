// What the runtime's start and the game start need of the mod system. Until the mod loader
// exists these are stand-ins (src/standins_mods.cpp) with the same names and effects that the
// runtime relies on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarn {
struct GameEntry;
}

namespace zarn::mods {

struct ModLoadErrorDetails {
    std::string mod_id;
    uint32_t error = 0;
    std::string detail;
};

// Guards the mod context; taken after the current-game mutex where both are held.
std::mutex& mod_context_mutex();

// Called without the mutex: creates "mods" and "mod_config" in the data folder.
void setup_mods_folder(const std::filesystem::path& data_folder);
// Called without the mutex: scans the mods folder, prints each failure, reads mods.json.
void scan_mods_folder();

// The calls below expect the mod-context mutex to be held.
void add_mod_game_id(const std::string& mod_game_id);
void store_game_mode(const std::string& game_mode);
std::vector<ModLoadErrorDetails> load_enabled_mods(const GameEntry& entry, const std::string& game_mode,
                                                   uint8_t* rdram, uint32_t code_base_vram, uint32_t& used_bytes);
std::optional<std::string> find_mod_display_name(const std::string& mod_id);
std::string mod_load_error_text(uint32_t error);

void register_heap_exports();
void register_config_exports();
void register_hook_return_exports();

// Prints the placement line and sets up the mod heap over RDRAM[offset, 0x20000000).
void init_mod_heap(uint8_t* rdram, uint32_t vram);

} // namespace zarn::mods
