/*
 * Assembles synthetic ROM images from a name, a minimum size and a set of sections. The setters
 * only record their input and return the builder for chaining; native() lays out the image each
 * time it is called. build() reorders that image for a chosen byte order, and digest() hashes it
 * in native order. Sections are kept sorted by offset and never overlap, so the order in which
 * they were added does not affect the image.
 */
#include "zarn_test/rom_builder.hpp"

#include "zarn/game.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarn_test {

const char* byte_order_name(RomByteOrder order) {
    switch (order) {
    case RomByteOrder::Native: return "native";
    case RomByteOrder::ByteSwapped: return "byte-swapped";
    case RomByteOrder::WordSwapped: return "word-swapped";
    }
    return "?";
}

std::vector<uint8_t> to_byte_order(std::span<const uint8_t> native, RomByteOrder order) {
    // The loop below reads four bytes at a time, so a partial last word would run past the end.
    if (native.size() % 4 != 0) throw std::invalid_argument("ROM image size is not a multiple of 4");
    std::vector<uint8_t> out(native.begin(), native.end());
    for (size_t i = 0; i < out.size(); i += 4) {
        const uint8_t b0 = native[i], b1 = native[i + 1], b2 = native[i + 2], b3 = native[i + 3];
        // For the word 80 37 12 40, ByteSwapped gives 37 80 40 12 and WordSwapped gives 40 12 37
        // 80. Applying the same order twice restores the input.
        switch (order) {
        case RomByteOrder::Native: break;
        case RomByteOrder::ByteSwapped: out[i] = b1, out[i + 1] = b0, out[i + 2] = b3, out[i + 3] = b2; break;
        case RomByteOrder::WordSwapped: out[i] = b3, out[i + 1] = b2, out[i + 2] = b1, out[i + 3] = b0; break;
        }
    }
    return out;
}

RomBuilder::RomBuilder(std::string internal_name) { name(std::move(internal_name)); }

RomBuilder& RomBuilder::name(std::string internal_name) {
    name_ = std::move(internal_name);
    return *this;
}

RomBuilder& RomBuilder::size(uint32_t bytes) {
    size_ = bytes;
    return *this;
}

RomBuilder& RomBuilder::section(uint32_t rom_offset, std::vector<uint8_t> bytes) {
    // An empty section is dropped without a trace, so it neither collides with others nor extends
    // the image.
    if (bytes.empty()) return *this;
    // Summed in 64 bits, so a section near the top of the 32-bit range cannot wrap round and slip
    // past the overlap check.
    const uint64_t end = uint64_t(rom_offset) + bytes.size();
    const auto describe = [](uint64_t at, uint64_t n) {
        char b[64];
        std::snprintf(b, sizeof b, "0x%llX..0x%llX", static_cast<unsigned long long>(at),
                      static_cast<unsigned long long>(at + n));
        return std::string(b);
    };
    // As stored sections are sorted and disjoint, only the nearest one on each side can collide.
    // Ends are exclusive: after 0x1000..0x1010, a section at 0x1010 is accepted and one at 0x100C
    // throws.
    auto after = sections_.lower_bound(rom_offset);
    if (after != sections_.end() && after->first < end)
        throw std::invalid_argument("ROM section " + describe(rom_offset, bytes.size()) + " overlaps " +
                                    describe(after->first, after->second.size()));
    if (after != sections_.begin()) {
        const auto before = std::prev(after);
        if (uint64_t(before->first) + before->second.size() > rom_offset)
            throw std::invalid_argument("ROM section " + describe(rom_offset, bytes.size()) + " overlaps " +
                                        describe(before->first, before->second.size()));
    }
    sections_.emplace(rom_offset, std::move(bytes));
    return *this;
}

// Stores each value high byte first, then relies on section() for the overlap check.
RomBuilder& RomBuilder::words(uint32_t rom_offset, std::span<const uint32_t> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 4);
    for (uint32_t v : values) {
        bytes.push_back(uint8_t(v >> 24));
        bytes.push_back(uint8_t(v >> 16));
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    return section(rom_offset, std::move(bytes));
}

RomBuilder& RomBuilder::word(uint32_t rom_offset, uint32_t value) {
    const uint32_t one[] = {value};
    return words(rom_offset, one);
}

std::vector<uint8_t> RomBuilder::native() const {
    uint64_t size = std::max<uint64_t>(size_, kNameOffset + kNameLength);
    // A section that reaches past the requested size enlarges the image instead of being cut off.
    for (const auto& [offset, bytes] : sections_) size = std::max<uint64_t>(size, uint64_t(offset) + bytes.size());
    // Rounded up to whole words, as to_byte_order refuses anything else: 0x1001 becomes 0x1004.
    size = (size + 3) & ~uint64_t(3);
    if (size > zarn::kMaxRomSize) throw std::length_error("synthetic ROM larger than a cartridge");

    std::vector<uint8_t> rom(size, 0);
    auto put_be32 = [&rom](uint32_t off, uint32_t v) {
        rom[off] = uint8_t(v >> 24), rom[off + 1] = uint8_t(v >> 16), rom[off + 2] = uint8_t(v >> 8),
        rom[off + 3] = uint8_t(v);
    };
    put_be32(0x00, 0x80371240); // PI settings: the native-order marker
    put_be32(0x04, 0x0000000F); // clock rate
    put_be32(kEntryPointOffset, 0x80000400);
    put_be32(0x0C, 0x00001449); // release
    // Blanks the whole field first, so a short name ends in spaces; a longer one is cut at
    // kNameLength.
    std::fill_n(rom.begin() + kNameOffset, kNameLength, uint8_t(' '));
    std::copy_n(name_.begin(), std::min<size_t>(name_.size(), kNameLength), rom.begin() + kNameOffset);
    rom[0x3B] = 'N';                  // cartridge
    rom[0x3C] = 'K', rom[0x3D] = 'Z'; // cartridge id
    rom[0x3E] = 'E';                  // North America

    // Copied last, so a section that covers the header replaces the default fields written above.
    for (const auto& [offset, bytes] : sections_) std::copy(bytes.begin(), bytes.end(), rom.begin() + offset);
    return rom;
}

std::vector<uint8_t> RomBuilder::build(RomByteOrder order) const { return to_byte_order(native(), order); }

// Taken from the native image, so it does not depend on the order passed to build().
uint64_t RomBuilder::digest() const { return zarn::rom_digest(native()); }

bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    // The error code is not examined here, because a directory that could not be made shows up as
    // a failed open below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffer, so a write error that appears only then still
    // gives false.
    out.close();
    return bool(out);
}

} // namespace zarn_test
