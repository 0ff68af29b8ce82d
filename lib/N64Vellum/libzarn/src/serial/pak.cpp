// The Controller Pak / Rumble Pak behind channel 0 of the serial bus.
#include "pak.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "zarn/input.hpp"
#include "zarn/save.hpp"

namespace zarn {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kStorageMask = 0x7FE0;
constexpr uint16_t kAccessoryStart = 0x8000;
constexpr uint16_t kRumbleProbeEnd = 0x9000;
constexpr uint16_t kMotorStart = 0xC000;
constexpr uint8_t kRumbleId = 0x80;

// ID block and its copies; each carries a sum and its complement.
constexpr uint32_t kIdBlocks[] = {0x20, 0x60, 0x80, 0xC0};
constexpr uint32_t kIdSumOffset = 0x1C;
constexpr uint16_t kIdComplementBase = 0xFFF2;
constexpr uint32_t kInodePage = 0x100;
constexpr uint32_t kInodeCopy = 0x200;
constexpr size_t kFreshHeaderSize = 0x300;

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
void put_be16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

uint16_t id_block_sum(const uint8_t* block) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kIdSumOffset; i += 2) sum += be16(block + i);
    return uint16_t(sum);
}

} // namespace

uint8_t pak_data_crc(const uint8_t* data) {
    uint32_t r = 0;
    auto step = [&r](uint32_t bit) {
        const bool out = (r & 0x80u) != 0;
        r = ((r << 1) | bit) & 0xFFu;
        if (out) r ^= 0x85u;
    };
    for (size_t i = 0; i < kPakBlock; ++i)
        for (int b = 7; b >= 0; --b) step((data[i] >> b) & 1u);
    for (int i = 0; i < 8; ++i) step(0);
    return uint8_t(r);
}

fs::path pak_image_path() {
    // Beside the save file, so a mod's switch of save file takes the pak along.
    fs::path path = save_file_path();
    if (!path.empty()) path.replace_extension(".pak.bin");
    return path;
}

void pak_fresh_header(uint8_t* out) {
    std::memset(out, 0, kFreshHeaderSize);
    uint8_t id[32] = {};
    std::memcpy(id, "RUZIREZIDAZUDARA", 16);
    for (int i = 0; i < 8; ++i) id[0x10 + i] = uint8_t(i);
    put_be16(id + 0x18, 0x0001); // device id
    id[0x1A] = 0x01;             // banks
    id[0x1B] = 0x00;             // version
    const uint16_t sum = id_block_sum(id);
    put_be16(id + 0x1C, sum);
    put_be16(id + 0x1E, uint16_t(kIdComplementBase - sum));
    for (uint32_t at : kIdBlocks) std::memcpy(out + at, id, sizeof id);

    uint8_t* inode = out + kInodePage;
    for (int entry = 5; entry < 128; ++entry) inode[2 * entry + 1] = 0x03; // page not used
    uint32_t check = 0;
    for (uint32_t i = 0x0A; i < 0x100; ++i) check += inode[i];
    inode[1] = uint8_t(check);
    std::memcpy(out + kInodeCopy, inode, 0x100);
}

ControllerPak::ControllerPak(PathSource path) : path_(std::move(path)) {}

ControllerPak& controller_pak() {
    static ControllerPak pak;
    return pak;
}

void ControllerPak::image_load() {
    if (loaded_) return;
    loaded_ = true;
    const fs::path path = path_ ? path_() : fs::path();
    image_path_ = path;
    if (path.empty()) {
        std::fprintf(stderr, "[ruxo][pak] no pak image yet - starting blank\n");
        return;
    }
    // The stored bytes are the user's data whatever they hold: only a missing, unreadable or
    // short file gives way to its backup, and only an all-zero storage is formatted later.
    platform::FileReadSource source;
    std::optional<std::vector<uint8_t>> bytes = platform::read_file_or_backup(path, kPakSize, kPakSize, &source);
    known_ = platform::path_entry(path);
    if (!bytes) {
        std::fprintf(stderr, "[ruxo][pak] no pak image yet - starting blank\n");
        return;
    }
    if (source.size > kPakSize) {
        platform::keep_file_aside(source.path, "is longer than a Controller Pak (" + std::to_string(source.size) +
                                                   " bytes, not " + std::to_string(kPakSize) + "); its first " +
                                                   std::to_string(kPakSize) + " bytes are used");
        known_ = platform::path_entry(path);
    }
    // An empty file has no bytes to copy (and an empty vector may have no storage at all).
    if (!bytes->empty()) std::memcpy(storage_, bytes->data(), bytes->size());
    std::fprintf(stderr, "[ruxo][pak] loaded pak image (%lld bytes)\n", static_cast<long long>(bytes->size()));
    if (bytes->size() < kPakSize)
        std::fprintf(stderr, "[hsk][pak] %s holds %zu of %zu bytes; the rest reads as zero\n", source.path.c_str(),
                     bytes->size(), size_t(kPakSize));
}

void ControllerPak::format_if_blank() {
    if (blank_checked_) return;
    blank_checked_ = true;
    image_load();
    for (uint8_t b : storage_)
        if (b != 0) return;
    pak_fresh_header(storage_);
    dirty_ = true;
    std::fprintf(stderr, "[hsk][pak] fresh save image - formatted empty Controller Pak filesystem\n");
}

void ControllerPak::ensure_loaded() {
    follow_path();
    format_if_blank();
    image_load();
}

// The image belongs to one save file: once the save file is another (a mod's own, another data
// folder), what is pending goes to the old file and the new one's image is read, never the old
// image written over it.
void ControllerPak::follow_path() {
    if (!loaded_) return;
    const fs::path path = path_ ? path_() : fs::path();
    if (path == image_path_) return;
    flush();
    std::fprintf(stderr, "[hsk][pak] the save file changed: the pak image of %s is read\n",
                 path.empty() ? "(none)" : path.c_str());
    std::memset(storage_, 0, sizeof storage_);
    loaded_ = blank_checked_ = dirty_ = write_failing_ = false;
    known_.reset();
}

void ControllerPak::log_access(char letter, uint16_t address, uint8_t data) {
    const uint32_t key = (uint32_t(uint8_t(letter)) << 24) | ((uint32_t(address) << 8) & 0xFFFFFFu) | data;
    if (log_lines_ >= 64 || key == last_log_key_) return;
    last_log_key_ = key;
    ++log_lines_;
    std::fprintf(stderr, "[hsk][pak] %s addr=0x%04X data=0x%02X identity=%s\n", letter == 'W' ? "write" : "read ",
                 unsigned(address), unsigned(data), rumble_ ? "rumble" : "mempak");
}

void ControllerPak::read(uint16_t address, uint8_t* data) {
    if (!logged_first_read_) {
        logged_first_read_ = true;
        std::fprintf(stderr, "[hsk] first Controller Pak read (addr=0x%04X)\n", unsigned(address));
    }
    if (address >= kAccessoryStart) {
        const uint8_t fill = (rumble_ && address < kRumbleProbeEnd) ? kRumbleId : 0x00;
        std::memset(data, fill, kPakBlock);
        log_access('R', address, fill);
        return;
    }
    ensure_loaded();
    std::memcpy(data, storage_ + (address & kStorageMask), kPakBlock);
}

void ControllerPak::write(uint16_t address, const uint8_t* data) {
    if (!logged_first_write_) {
        logged_first_write_ = true;
        std::fprintf(stderr, "[hsk] first Controller Pak write (addr=0x%04X)\n", unsigned(address));
    }
    const uint8_t d0 = data[0];
    if (address >= kMotorStart) {
        const bool on = (d0 & 1u) != 0;
        input_set_rumble(0, on);
        bool& logged = on ? logged_motor_on_ : logged_motor_off_;
        if (!logged) {
            logged = true;
            std::fprintf(stderr, "[hsk][pak] first motor %s (addr=0x%04X data=0x%02X)\n", on ? "ON" : "OFF",
                         unsigned(address), unsigned(d0));
        }
        return;
    }
    if (address >= kAccessoryStart) {
        bool uniform = true;
        for (size_t i = 1; i < kPakBlock; ++i) uniform = uniform && data[i] == d0;
        const bool to_rumble = uniform && d0 == kRumbleId;
        if (to_rumble && !rumble_) {
            rumble_ = true;
            std::fprintf(stderr, "[hsk][pak] identity -> %s (bank write addr=0x%04X data=0x%02X)\n", "RUMBLE PAK",
                         unsigned(address), unsigned(kRumbleId));
        } else if (!to_rumble && rumble_) {
            input_set_rumble(0, false);
            rumble_ = false;
            std::fprintf(stderr, "[hsk][pak] identity -> %s (bank write addr=0x%04X data=0x%02X)\n", "CONTROLLER PAK",
                         unsigned(address), unsigned(d0));
        }
        log_access('W', address, d0);
        return;
    }
    ensure_loaded();
    // The SDK's pak open writes back the blocks it has just read: a write that changes nothing
    // would rewrite the whole file (and wait on the disk) on the game's thread for every block.
    uint8_t* block = storage_ + (address & kStorageMask);
    if (std::memcmp(block, data, kPakBlock) == 0) return;
    std::memcpy(block, data, kPakBlock);
    dirty_ = true;
}

bool ControllerPak::flush() {
    if (!dirty_) return true;
    // To the file the image was read from, whatever the save file is now.
    const fs::path path = loaded_ ? image_path_ : path_ ? path_() : fs::path();
    bool ok = false;
    if (!path.empty()) {
        platform::keep_aside_unless_image(path, kPakSize, known_);
        ok = platform::make_folders(path.parent_path()) && platform::write_file_with_backup(path, storage_, kPakSize);
    }
    if (ok) {
        dirty_ = false;
        write_failing_ = false;
        known_ = platform::path_entry(path);
        return true;
    }
    // The change stays pending and is retried with the next block; one line per run of failures.
    if (!write_failing_)
        std::fprintf(stderr, "[ruxo][pak] FAILED to write pak image %s: %s\n", path.string().c_str(),
                     path.empty() ? "no save file is set" : platform::last_write_error().c_str());
    write_failing_ = true;
    return false;
}

} // namespace zarn
