// The central directory of a zip archive, read from its raw bytes: the members as the archive
// records them, names byte for byte (libzip turns a NUL in a name into a space, which would hide
// a hostile name). Every offset and length is checked against the archive's size before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

// One member: sizes and offset from the zip64 extra field where the 32-bit fields say so.
struct ZipDirectoryEntry {
    std::string_view name; // as stored, valid during the call it is handed to
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;
};

// Reads `count` bytes at `offset` of the archive into `dst`; false unless every one was read.
using ZipReadAt = std::function<bool(uint64_t offset, void* dst, size_t count)>;

// Hands each member of the central directory to `each`, in order; the end record is searched
// in the archive's last 64 KiB. False when the directory cannot be read whole (no end record,
// a header out of place or cut short, a read that fails); `each` may have been called by then.
bool walk_zip_directory(uint64_t size, const ZipReadAt& read,
                        const std::function<void(const ZipDirectoryEntry&)>& each);

} // namespace platform
