// Synthetic N64 ROM images for tests: a header with the internal name, sections at their ROM
// offsets, output in any of the three byte orders found in ROM files, and the digest the
// runtime computes over the native image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zarn_test {

enum class RomByteOrder {
    Native,      // big-endian, first word 80 37 12 40 (.z64)
    ByteSwapped, // halfwords swapped, 37 80 40 12 (.v64)
    WordSwapped, // words reversed, 40 12 37 80 (.n64)
};

const char* byte_order_name(RomByteOrder order);

// Converts a native image (size a multiple of 4) into the given byte order.
std::vector<uint8_t> to_byte_order(std::span<const uint8_t> native, RomByteOrder order);

class RomBuilder {
public:
    static constexpr uint32_t kNameOffset = 0x20;
    static constexpr uint32_t kNameLength = 20;
    static constexpr uint32_t kEntryPointOffset = 0x08;
    // Room for the header, the boot code and the 1 MiB boot segment copied from ROM offset 0x1000.
    static constexpr uint32_t kDefaultSize = 0x101000;

    explicit RomBuilder(std::string internal_name = "KORVALIS TEST ROM");

    // The internal name at offset 0x20, padded with spaces (cut at 20 bytes).
    RomBuilder& name(std::string internal_name);
    // Total size; rounded up to a multiple of 4 and grown to cover every section.
    RomBuilder& size(uint32_t bytes);
    // Bytes as they appear in the native image, placed at the ROM offset. A section that would
    // overlap one placed before is refused (std::invalid_argument): nothing overwrites another part
    // unnoticed. Empty sections place nothing.
    RomBuilder& section(uint32_t rom_offset, std::vector<uint8_t> bytes);
    // Big-endian words at the ROM offset (code and tables as the game reads them).
    RomBuilder& words(uint32_t rom_offset, std::span<const uint32_t> values);
    RomBuilder& word(uint32_t rom_offset, uint32_t value);

    std::vector<uint8_t> native() const;
    std::vector<uint8_t> build(RomByteOrder order = RomByteOrder::Native) const;
    // XXH3-64 of the native image, what a registered game expects.
    uint64_t digest() const;

private:
    std::string name_;
    uint32_t size_ = kDefaultSize;
    std::map<uint32_t, std::vector<uint8_t>> sections_; // by ROM offset
};

// Writes the bytes to the file (creating parent folders); false on any failure.
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace zarn_test
