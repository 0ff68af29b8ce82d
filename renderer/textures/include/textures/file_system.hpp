// Read-only file systems that texture packs are read through: a host folder or a zip archive.
// Paths are UTF-8, '/'-separated and relative to the file system's root;
// a path that would leave the root (parent steps, absolute or drive names, backslashes, links
// pointing out) is treated as a missing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace Prism {

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    virtual const std::string& value() = 0;
    virtual void increment() = 0;
    virtual bool equals(const FileSystemIteratorImplementation& other) = 0;
};

// Copies share one implementation: advancing one copy advances all of them.
class FileSystemIterator {
public:
    explicit FileSystemIterator(std::shared_ptr<FileSystemIteratorImplementation> impl) : impl_(std::move(impl)) {}
    const std::string& operator*() const { return impl_->value(); }
    FileSystemIterator& operator++() {
        impl_->increment();
        return *this;
    }
    bool operator==(const FileSystemIterator& other) const { return impl_->equals(*other.impl_); }
    bool operator!=(const FileSystemIterator& other) const { return !(*this == other); }

private:
    std::shared_ptr<FileSystemIteratorImplementation> impl_;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FileSystemIterator begin() = 0;
    virtual FileSystemIterator end() = 0;
    // Reads the whole file into dst; false when it is missing or its bytes cannot be read whole
    // (a zip member also when dstSize is smaller than the file, or its archive was cut short).
    virtual bool load(const std::string& path, uint8_t* dst, size_t dstSize) = 0;
    // 0 when there is no such file.
    virtual size_t getSize(const std::string& path) = 0;
    virtual bool exists(const std::string& path) = 0;
    // The path in this file system's normal form, or empty when there is none inside the root.
    virtual std::string makeCanonical(const std::string& path) = 0;
};

class FileSystemDirectoryIterator;

class FileSystemDirectory : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& root);
    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string& path, uint8_t* dst, size_t dstSize) override;
    size_t getSize(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::string makeCanonical(const std::string& path) override;

private:
    // The host path of a relative path that stays inside the root, or empty.
    std::filesystem::path inside(const std::string& path) const;

    std::filesystem::path root;
    std::shared_ptr<FileSystemDirectoryIterator> endIterator;
};

// The archive a zip file system reads from. It is not mapped: copying a new version of a pack
// over the one in use shrinks the file, and touching a mapping past the new end ends the process
// (SIGBUS). Reads go through pread instead, so a shrunk archive fails the read of a member.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::filesystem::path& path);
    void close();
    // `count` bytes at `offset`; false unless every one of them was read.
    bool read(uint64_t offset, void* dst, size_t count) const;
    // The size the file had when it was opened.
    uint64_t size() const { return uint64_t(size_); }

private:
    int file_ = -1;
    int64_t size_ = 0;
};

enum class ZipCompression : uint32_t { None = 0, Deflate = 1, Zstd = 2 };

struct ZipEntry {
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    ZipCompression compression = ZipCompression::None;
};

struct ZipContext;

class FileSystemZip : public FileSystem {
public:
    // Null when the archive cannot be opened or its central directory cannot be read whole.
    // basePath (empty: the archive's root) names the folder inside the archive that is the root.
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path& archivePath, const std::string& basePath);

    FileSystemZip(const std::filesystem::path& archivePath, const std::string& basePath);
    ~FileSystemZip() override;
    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string& path, uint8_t* dst, size_t dstSize) override;
    size_t getSize(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::string makeCanonical(const std::string& path) override;

private:
    std::unique_ptr<ZipContext> context;
};

} // namespace Prism
