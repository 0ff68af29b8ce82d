// The pak in controller 1: a Controller Pak whose 32 KiB live in an image file, or a Rumble
// Pak once the game selects it. Used by the PIF emulation on game threads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/files.hpp"

namespace zarn {

constexpr size_t kPakSize = 0x8000;
constexpr size_t kPakBlock = 32;

// Check byte the pak returns for 32 bytes of data.
uint8_t pak_data_crc(const uint8_t* data);

// The save file's path with ".pak.bin" in place of ".bin" (<data folder>/saves/<game id>.pak.bin
// for the game's own save); empty while no save file is set.
std::filesystem::path pak_image_path();

// The 768 bytes a fresh Controller Pak starts with (label, ID blocks, inode pages).
void pak_fresh_header(uint8_t* out768);

class ControllerPak {
public:
    using PathSource = std::function<std::filesystem::path()>;
    explicit ControllerPak(PathSource path = pak_image_path);

    // address: the 16-bit pak address of the command; data: 32 bytes.
    void read(uint16_t address, uint8_t* data);
    void write(uint16_t address, const uint8_t* data);

    bool is_rumble() const { return rumble_; }
    bool dirty() const { return dirty_; }
    const uint8_t* storage() const { return storage_; }

    // Writes the image when it changed; what took the file's place since it was read or written
    // (a link, another file) is kept aside first. A failed write keeps the change pending for the
    // next call and returns false.
    bool flush();

private:
    void ensure_loaded();
    void follow_path();
    void format_if_blank();
    void image_load();
    void log_access(char letter, uint16_t address, uint8_t data);

    PathSource path_;
    uint8_t storage_[kPakSize] = {};
    bool rumble_ = false;
    bool loaded_ = false;
    bool dirty_ = false;
    bool blank_checked_ = false;
    bool write_failing_ = false;
    std::optional<platform::PathEntry> known_; // the file last read or written
    std::filesystem::path image_path_;         // the file the image was read from (loaded_)

    uint32_t last_log_key_ = 0;
    int log_lines_ = 0;
    bool logged_first_read_ = false, logged_first_write_ = false;
    bool logged_motor_on_ = false, logged_motor_off_ = false;
};

// The process's pak, behind the serial bus.
ControllerPak& controller_pak();

} // namespace zarn
