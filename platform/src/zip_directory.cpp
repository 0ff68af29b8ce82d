/*
 * Lists a zip archive's entries from its central directory, fetching bytes through the caller's
 * read function, so a file and a memory buffer work alike. The end record near the archive's tail
 * gives the directory's place, size and entry count, or leads to the zip64 record that does. The
 * headers are then walked in stored order through one sliding window, and each is handed to the
 * callback as an entry.
 */
#include "platform/zip_directory.hpp"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t End64Signature = 0x06064B50;
constexpr uint32_t End64LocatorSignature = 0x07064B50;
constexpr uint64_t EndSize = 22;
constexpr uint64_t CentralHeaderSize = 46;
// The directory is read in pieces of this size, so a large one costs no buffer of its size.
constexpr size_t Window = 1u << 20;

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Widened before shifting: a top byte of 0x80 or more shifted by 24 would overflow a signed int.
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32); }

} // namespace

// False can come after some entries were already delivered, when a later header is bad or
// unreadable.
bool walk_zip_directory(uint64_t size, const ZipReadAt& read,
                        const std::function<void(const ZipDirectoryEntry&)>& each) {
    if (size < EndSize) return false;
    // The end record: the last signature whose comment ends inside the archive.
    const uint64_t tailStart = size - EndSize > 0xFFFF ? size - EndSize - 0xFFFF : 0;
    // At most 65557 bytes: the 22 of the record and the longest comment, 65535.
    std::vector<uint8_t> tail(size_t(size - tailStart));
    if (!read(tailStart, tail.data(), tail.size())) return false;
    uint64_t eocd = UINT64_MAX;
    for (uint64_t p = tail.size() - EndSize + 1; p-- > 0;) {
        // A signature that happens to lie in the comment is passed over if the length read after
        // it runs past the tail.
        if (rd32(&tail[p]) == EndSignature && p + EndSize + rd16(&tail[p + 20]) <= tail.size()) {
            eocd = p;
            break;
        }
    }
    if (eocd == UINT64_MAX) return false;
    const uint8_t* end = &tail[eocd];
    eocd += tailStart;
    uint64_t count = rd16(end + 10);
    uint64_t dirSize = rd32(end + 12);
    uint64_t dirOffset = rd32(end + 16);
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        uint8_t locator[20];
        // The locator's 20 bytes sit right before the end record; the first test keeps the
        // subtraction from wrapping.
        if (eocd < 20 || !read(eocd - 20, locator, sizeof locator) || rd32(locator) != End64LocatorSignature)
            return false;
        const uint64_t end64 = rd64(locator + 8);
        uint8_t record[56];
        if (end64 > size || size - end64 < sizeof record || !read(end64, record, sizeof record) ||
            rd32(record) != End64Signature) {
            return false;
        }
        count = rd64(record + 32);
        dirSize = rd64(record + 40);
        dirOffset = rd64(record + 48);
    }
    // Subtracting only after the first test avoids wraparound. A 460-byte directory can hold at
    // most 10 headers, so a larger count is refused.
    if (dirOffset > size || dirSize > size - dirOffset || count > dirSize / CentralHeaderSize) return false;
    // The pointer end looks into the tail and must not be used from here on.
    tail = {};

    const uint64_t dirEnd = dirOffset + dirSize;
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    // The bytes [p, p + n) of the directory (n fits before its end), read anew when the window
    // does not hold them.
    const auto bytes = [&](uint64_t p, uint64_t n) -> const uint8_t* {
        if (p >= windowStart && p + n <= windowStart + window.size()) return window.data() + (p - windowStart);
        window.resize(size_t(std::min<uint64_t>(std::max<uint64_t>(n, Window), dirEnd - p)));
        windowStart = p;
        if (!read(p, window.data(), window.size())) {
            window.clear();
            return nullptr;
        }
        return window.data();
    };
    uint64_t p = dirOffset;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* h = dirEnd - p < CentralHeaderSize ? nullptr : bytes(p, CentralHeaderSize);
        if (h == nullptr || rd32(h) != CentralHeaderSignature) return false;
        const uint16_t nameLength = rd16(h + 28);
        const uint16_t extraLength = rd16(h + 30);
        const uint16_t commentLength = rd16(h + 32);
        const uint64_t headerLength = CentralHeaderSize + uint64_t(nameLength) + extraLength + commentLength;
        // This fetch may refill the window and invalidate the old h, so h is taken anew.
        if (dirEnd - p < headerLength || (h = bytes(p, headerLength)) == nullptr) return false;
        ZipDirectoryEntry entry;
        entry.method = rd16(h + 10);
        entry.crc32 = rd32(h + 16);
        entry.compressed_size = rd32(h + 20);
        entry.uncompressed_size = rd32(h + 24);
        entry.local_header_offset = rd32(h + 42);
        // Sizes and offset that did not fit in 32 bits are in the zip64 extra field, in this order.
        const uint8_t* extra = h + CentralHeaderSize + nameLength;
        for (uint32_t e = 0; e + 4 <= extraLength;) {
            const uint16_t id = rd16(extra + e);
            const uint16_t length = rd16(extra + e + 2);
            if (e + 4 + length > extraLength) return false;
            if (id == 0x0001) {
                const uint8_t* f = extra + e + 4;
                uint32_t left = length;
                for (uint64_t* field : {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset}) {
                    // Only fields at the marker take 8 bytes: with the compressed size at 100 and
                    // the other two marked, 16 bytes fill the uncompressed size, then the offset.
                    if (*field == 0xFFFFFFFF) {
                        if (left < 8) return false;
                        *field = rd64(f);
                        f += 8;
                        left -= 8;
                    }
                }
            }
            e += 4 + length;
        }
        // The name points into the window without a terminator, so the callback must copy it to
        // keep it.
        entry.name = std::string_view(reinterpret_cast<const char*>(h + CentralHeaderSize), nameLength);
        p += headerLength;
        each(entry);
    }
    return true;
}

} // namespace platform
