// A user's ROM file as the program takes it in: read with a size cap, padded and brought into
// native byte order, and its digest. The ROM intake (zarn/game.hpp) and tools/rom-digest both
// use these, so the digest a player computes is the one the program compares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zarn {

// The largest cartridge; larger files are refused before they are read.
constexpr uint64_t kMaxRomSize = 64ull * 1024 * 1024;

// The byte order of an N64 image, told by its first word.
enum class RomByteOrder {
    Native,      // 80 37 12 40 (.z64)
    ByteSwapped, // 37 80 40 12, the bytes of each halfword swapped (.v64)
    WordSwapped, // 40 12 37 80, each word reversed (.n64)
    Unknown,
};

RomByteOrder rom_byte_order(std::span<const uint8_t> image);
// Byte-order normalisation of an N64 image (padded to a multiple of 4); false when the first
// word is in none of the three byte orders.
bool normalize_rom_byte_order(std::vector<uint8_t>& image);
// XXH3-64 (seed 0) of the normalised image.
uint64_t rom_digest(std::span<const uint8_t> image);

enum class FileRead { Whole, Missing, TooLarge, Failed };

// The whole regular file up to max_size bytes, opened without blocking; `why` says what went
// wrong otherwise, as a phrase that follows a colon ("Permission denied", "it is a folder"), and
// the bytes are then empty.
FileRead read_file_capped(const std::filesystem::path& path, uint64_t max_size, std::vector<uint8_t>& bytes,
                          std::string& why);

enum class RomImageRead { Normalised, Unreadable, Empty, NotARom };

// Reads a ROM file (capped at kMaxRomSize) and brings it into native byte order, as the ROM
// intake does before it compares the digest; `order` is the order the file was in, `file_size`
// (when given) the size of the file as read, before the image is padded to whole words.
RomImageRead read_rom_image(const std::filesystem::path& path, std::vector<uint8_t>& image, RomByteOrder& order,
                            std::string& why, uint64_t* file_size = nullptr);

} // namespace zarn
