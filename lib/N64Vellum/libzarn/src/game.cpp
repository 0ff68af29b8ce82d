// Game registration, ROM intake (checking, byte order, the stored copy) and the data folder.
#include "zarn/game.hpp"

#include "n64os/error.hpp"
#include "platform/files.hpp"
#include "zarn/cart.hpp"
#include "zarn/mod_runtime.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace zarn {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, GameEntry> games;
    std::set<std::string> valid_stored_roms;
    std::filesystem::path data_folder;
};

Registry& registry() {
    // Never destroyed: detached threads may still ask for the data folder at exit.
    static Registry* r = new Registry;
    return *r;
}

// Serialises writers of the stored copies: the last to select a ROM is the one kept.
std::mutex& store_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

constexpr size_t kInternalNameOffset = 0x20;

int open_retry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The stored copy goes through a temporary file of its own and replaces the old one by rename,
// so a crash or a full disk leaves either the old copy or the new one, never a torn file. No
// backup: the user has the ROM the copy was made from. A link in the copy's place is replaced,
// never written through: the file it leads to keeps its bytes.
bool replace_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    if (platform::write_file_replacing(path, bytes.data(), bytes.size())) return true;
    std::fprintf(stderr, "[hsk] cannot write %s: %s\n", path.c_str(), platform::last_write_error().c_str());
    return false;
}

// A missing file counts as deleted; other failures raise the filesystem error naming "remove".
void delete_stored_rom(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("remove", path, ec);
}

// The stored copy when it was read whole; a copy that is only missing or does not match is
// deleted (the ROM is then selected again). One that cannot be read, or is no file at all, is
// left where it is with a line saying why: it may be the user's, and deleting a folder would fail.
bool stored_rom_usable(const GameEntry& entry, std::vector<uint8_t>& rom) {
    const std::filesystem::path path = stored_rom_path(entry.game_id);
    std::string why;
    const FileRead r = read_file_capped(path, kMaxRomSize, rom, why);
    if (r == FileRead::Missing) return false;
    if (r == FileRead::Whole && !rom.empty() && rom_digest(rom) == entry.rom_hash) return true;
    if (r == FileRead::Whole) {
        // Read whole and not this game's: a copy this program made of another image (or one cut
        // short), never the user's only one, so it goes and the ROM is asked for again.
        try {
            delete_stored_rom(path);
            std::fprintf(stderr,
                         "[hsk] the stored ROM %s is not this game's (%s); it was deleted, and the ROM must "
                         "be selected again\n",
                         path.c_str(), rom.empty() ? "it is empty" : "its digest differs");
        } catch (const std::filesystem::filesystem_error& e) {
            std::fprintf(stderr, "[hsk] the stored ROM %s does not match and could not be removed: %s\n", path.c_str(),
                         e.code().message().c_str());
        }
    } else {
        std::fprintf(stderr,
                     "[hsk] the stored ROM %s cannot be used: %s; it is left as it is, and the ROM must be "
                     "selected again\n",
                     path.c_str(), why.c_str());
    }
    rom.clear();
    return false;
}

} // namespace

void register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        n64os::show_error_message("Game display name was not set.");
        ZARN_FATAL_EXIT("register_game", 1);
    }
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.games.try_emplace(entry.game_id, entry);
    }
    if (!entry.mod_game_id.empty()) {
        std::lock_guard lock(mods::mod_context_mutex());
        mods::add_mod_game_id(entry.mod_game_id);
    }
}

void register_data_folder(const std::filesystem::path& path) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.data_folder = path;
}

std::filesystem::path get_data_folder() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.data_folder;
}

const GameEntry* find_game(const std::string& game_id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.games.find(game_id);
    // Entries are never removed and map nodes do not move, so the pointer stays valid.
    return it == r.games.end() ? nullptr : &it->second;
}

std::vector<std::string> registered_game_ids() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> ids;
    ids.reserve(r.games.size());
    for (const auto& [id, entry] : r.games) ids.push_back(id);
    return ids;
}

std::filesystem::path stored_rom_path(const std::string& game_id) { return get_data_folder() / (game_id + ".z64"); }

std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, uint64_t max_size) {
    std::vector<uint8_t> bytes;
    std::string why;
    read_file_capped(path, max_size, bytes, why);
    return bytes;
}

bool write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    int fd = open_retry(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0) ok = false;
    return ok;
}

RomValidationError select_rom(const std::filesystem::path& path, const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (!entry) return RomValidationError::OtherError;

    // Capped read: a file larger than any cartridge is refused without being read. The result
    // code is the launcher's; the line names the cause.
    std::vector<uint8_t> image;
    std::string why;
    RomByteOrder order;
    uint64_t file_size = 0;
    switch (read_rom_image(path, image, order, why, &file_size)) {
    case RomImageRead::Unreadable:
        std::fprintf(stderr, "[hsk] ROM file %s: %s\n", path.c_str(), why.c_str());
        return RomValidationError::FailedToOpen;
    case RomImageRead::Empty:
        std::fprintf(stderr, "[hsk] ROM file %s is empty\n", path.c_str());
        return RomValidationError::EmptyFile;
    case RomImageRead::NotARom: return RomValidationError::NotARom;
    case RomImageRead::Normalised: break;
    }

    if (rom_digest(image) == entry->rom_hash) {
        // A copy that could not be stored is a failure: the game could not start from it.
        std::lock_guard lock(store_mutex());
        if (!replace_file(stored_rom_path(game_id), image)) return RomValidationError::FailedToStore;
        return RomValidationError::Good;
    }

    const std::string& name = entry->internal_name;
    bool same_name = name.empty() || (image.size() >= kInternalNameOffset + name.size() &&
                                      std::equal(name.begin(), name.end(), image.begin() + kInternalNameOffset,
                                                 [](char c, uint8_t b) { return uint8_t(c) == b; }));
    // Cartridges hold whole mebibytes: another size with this game's name is most likely a copy
    // cut short, which the result code (another version) does not say.
    // The size is the user's file's, not that of the image padded to whole words.
    if (same_name && (file_size & ((1u << 20) - 1)) != 0)
        std::fprintf(stderr, "[hsk] ROM file %s is %llu bytes, not a whole cartridge size: it may be cut short\n",
                     path.c_str(), static_cast<unsigned long long>(file_size));
    return same_name ? RomValidationError::IncorrectVersion : RomValidationError::IncorrectRom;
}

bool has_valid_stored_rom(const std::string& game_id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.valid_stored_roms.count(game_id) != 0;
}

bool verify_stored_rom(const GameEntry& entry) {
    std::vector<uint8_t> rom;
    return stored_rom_usable(entry, rom);
}

bool load_rom_for_game(const std::string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (!entry) return false;
    std::vector<uint8_t> rom;
    if (!stored_rom_usable(*entry, rom)) return false;
    take_rom_image(std::move(rom));
    return true;
}

void check_stored_roms() {
    std::set<std::string> valid;
    for (const std::string& id : registered_game_ids()) {
        const GameEntry* entry = find_game(id);
        if (entry && verify_stored_rom(*entry)) valid.insert(id);
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.valid_stored_roms = std::move(valid);
}

} // namespace zarn
