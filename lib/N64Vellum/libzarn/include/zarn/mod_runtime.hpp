// What the runtime's start and the game start need of the mod system (zarn/mods/mods.hpp has
// every front function, zarn/mods/mod_load.hpp the loader itself).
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

// Called without the mutex: sets the decoder up for mod code, creates "mods" and "mod_config"
// in the data folder (one that cannot be made is a log line: the program then runs without mods
// or their settings) and sets the paths.
void initialize_mod_folders();
// Called without the mutex: scans the mods folder, prints each failure, reads mods.json.
void scan_mods_folder();

// The calls below expect the mod-context mutex to be held.
// The game registration's part: the game accepts mods under this id.
void add_mod_game_id(const std::string& mod_game_id);
// The game start's part: the mode becomes the latest game mode kept in "mods.json".
void store_game_mode(const std::string& game_mode);
std::vector<ModLoadErrorDetails> load_enabled_mods(const GameEntry& entry, const std::string& game_mode, uint8_t* rdram,
                                                   uint32_t code_base_vram, uint32_t& used_bytes);
std::optional<std::string> find_mod_display_name(const std::string& mod_id);
std::string mod_load_error_text(uint32_t error);

void register_heap_exports();
void register_config_exports();
void register_hook_return_exports();

// Prints the placement line and sets up the mod heap over RDRAM[offset, 0x20000000).
void init_mod_heap(uint8_t* rdram, uint32_t vram);

} // namespace zarn::mods
