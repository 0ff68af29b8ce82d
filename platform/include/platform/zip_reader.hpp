// Read-only access to zip archives on disk or in memory, over libzip. Entry data is read
// whole, with the size recorded in the archive checked against a cap before anything is
// allocated, or streamed in pieces to a write function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;

namespace platform {

class ZipReader {
public:
    enum class OpenStatus { Ok, FileError, InvalidZip };
    enum class ReadStatus { Ok, Missing, TooLarge, Corrupt };

    // Opens an archive file; the file stays open until the reader is destroyed.
    static std::unique_ptr<ZipReader> open_file(const std::filesystem::path& path, OpenStatus& status);
    // Reads an archive held in memory; the bytes must outlive the reader.
    static std::unique_ptr<ZipReader> open_memory(std::span<const uint8_t> bytes, OpenStatus& status);

    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Exact, case-sensitive match of the entry's full name.
    bool contains(const std::string& name) const;
    // Reads the whole entry into `out` (cleared on any failure). An entry whose recorded size
    // exceeds `max_size` is refused unread; one whose data disagrees with its recorded size
    // or checksum is Corrupt.
    ReadStatus read(const std::string& name, std::vector<char>& out, uint64_t max_size) const;
    // The size the archive records for the entry (what a refused read was told), if it has one.
    std::optional<uint64_t> recorded_size(const std::string& name) const;
    // The write function an entry is streamed to: `count` bytes that belong at `offset` from the
    // entry's start; it returns the number of bytes it took, and anything short of `count` stops
    // the extraction.
    using WriteFunction = size_t (*)(void* opaque, uint64_t offset, const void* bytes, size_t count);
    // Streams the whole entry to `write` in pieces of bounded size, in order; false when it is
    // missing, when its data disagrees with its recorded size or checksum, or when a write fell
    // short (what was written by then stays the caller's to remove).
    bool extract(const std::string& name, WriteFunction write, void* opaque) const;
    // Every entry's name as stored, in archive order (unsafe names included, a NUL byte too).
    std::vector<std::string> entry_names() const;

private:
    explicit ZipReader(::zip* archive) : archive_(archive) {}
    // libzip hands out a name with a NUL byte as one with a space in its place: the raw central
    // directory tells which entries those are, so they can be seen as they are and never be
    // found under the masked name.
    void find_masked_names(uint64_t size, const std::function<bool(uint64_t, void*, size_t)>& read);
    // The entry of that name, -1 when there is none (or only a masked one).
    int64_t locate(const std::string& name) const;

    ::zip* archive_;
    std::map<uint64_t, std::string> masked_names_; // index -> the name as stored
    mutable std::mutex mutex_;
};

// True for a relative entry name that stays inside the folder it is extracted to: not empty,
// no leading "/", no "\", ":" or NUL, and no "." or ".." component.
bool zip_entry_name_is_safe(std::string_view name);

} // namespace platform
