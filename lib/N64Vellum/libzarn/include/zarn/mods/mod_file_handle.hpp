// Uniform read access to the files of one mod, whatever holds them: a zip archive on disk or
// in memory, or a plain folder. Names are relative to the container's root with "/" between
// folders; a name that would leave the container ("..", absolute, "\", ":") is never found.
#pragma once

#include "zarn/mods/mod_errors.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {
class ZipReader;
}

namespace zarn::mods {

// Largest mod file read into memory (a whole ROM patch or code binary fits easily).
inline constexpr uint64_t kMaxModFileSize = 256ull << 20;
// Largest thumbnail read (a 1024 x 1024 RGBA picture with a DDS header).
inline constexpr uint64_t kMaxThumbnailSize = (4ull << 20) + 4096;
// Largest "mod.json" read: a manifest is a few kilobytes of text.
inline constexpr uint64_t kMaxManifestSize = 1ull << 20;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file; `exists` false and an empty vector when absent, unreadable or larger than
    // max_size (refused before it is read).
    virtual std::vector<char> read_file(const std::string& name, bool& exists,
                                        uint64_t max_size = kMaxModFileSize) const = 0;
    virtual bool file_exists(const std::string& name) const = 0;
    // After read_file failed: why the file is there but could not be read within max_size, in
    // words for a log line ("is damaged ..."); empty when it is simply absent or the reason is
    // not known.
    virtual std::string unreadable_reason(const std::string& name, uint64_t max_size) const;
};

class ZipModFileHandle final : public ModFileHandle {
public:
    // An archive on disk: FileError when it cannot be opened, InvalidZip when it is no zip.
    ZipModFileHandle(const std::filesystem::path& file, ModOpenError& error);
    // An archive in memory; the bytes must stay valid as long as the handle lives.
    ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error);
    ~ZipModFileHandle() override;

    std::vector<char> read_file(const std::string& name, bool& exists,
                                uint64_t max_size = kMaxModFileSize) const override;
    bool file_exists(const std::string& name) const override;
    // Streams an entry to `write` in pieces (see platform::ZipReader::extract), however large it
    // is; false when it is absent, damaged or a write fell short.
    bool extract_file(const std::string& name,
                      size_t (*write)(void* opaque, uint64_t offset, const void* bytes, size_t count),
                      void* opaque) const;
    std::string unreadable_reason(const std::string& name, uint64_t max_size) const override;
    // Names of the entries that stay inside the archive's folder, in archive order.
    std::vector<std::string> safe_entry_names() const;
    // Every entry's name as stored, unsafe ones included.
    std::vector<std::string> all_entry_names() const;

private:
    std::unique_ptr<platform::ZipReader> archive;
};

class LooseModFileHandle final : public ModFileHandle {
public:
    // FileError when the folder cannot be examined, NotAFileOrFolder when it is no folder.
    LooseModFileHandle(const std::filesystem::path& folder, ModOpenError& error);

    // Symbolic links count as absent, so a mod cannot reach outside its folder through one.
    std::vector<char> read_file(const std::string& name, bool& exists,
                                uint64_t max_size = kMaxModFileSize) const override;
    bool file_exists(const std::string& name) const override;
    std::string unreadable_reason(const std::string& name, uint64_t max_size) const override;

private:
    std::filesystem::path root;
};

} // namespace zarn::mods
