// Game registration, the user's ROM image (checking, byte order, the stored copy) and the
// program's data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "zarn/abi.hpp"
#include "zarn/rom_image.hpp"

namespace zarn {

struct GameEntry {
    uint64_t rom_hash = 0;
    std::string internal_name;
    std::string display_name;
    std::string game_id;
    std::string mod_game_id;
    uint32_t save_type = 0;
    std::span<const uint8_t> thumbnail;
    bool is_enabled = false;
    std::function<void(std::vector<uint8_t>& out, std::span<const uint8_t> rom, const GameEntry& entry,
                       const std::string& game_mode)>
        rom_transform;
    bool use_rom_transform = false;
    int64_t entrypoint_address = 0;
    TranslatedFunc entrypoint = nullptr;
    void (*thread_hook)(uint8_t* rdram, RegisterContext* ctx) = nullptr;
    void (*on_init)(uint8_t* rdram, RegisterContext* ctx) = nullptr;
};

enum class RomValidationError : int {
    Good = 0,
    FailedToOpen = 1,
    NotARom = 2,
    IncorrectRom = 3,
    NotYet = 4,
    IncorrectVersion = 5,
    OtherError = 6,
    EmptyFile = 7,     // opened and read: 0 bytes
    FailedToStore = 8, // read and accepted, but its copy in the data folder could not be written
};

void register_game(const GameEntry& entry);
void register_data_folder(const std::filesystem::path& path);
std::filesystem::path get_data_folder();

RomValidationError select_rom(const std::filesystem::path& path, const std::string& game_id);
bool has_valid_stored_rom(const std::string& game_id);
bool verify_stored_rom(const GameEntry& entry);
bool load_rom_for_game(const std::string& game_id);
// Called once by the runtime's start: checks every registered game's stored copy.
void check_stored_roms();

std::filesystem::path stored_rom_path(const std::string& game_id);

// Empty when the file cannot be opened (or is larger than max_size).
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t max_size = UINT64_MAX);
bool write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Registry access for the runtime.
const GameEntry* find_game(const std::string& game_id);
std::vector<std::string> registered_game_ids();

} // namespace zarn
