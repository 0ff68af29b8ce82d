#include "textures/file_system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/zip_directory.hpp"
#include "platform/zip_reader.hpp"

#include <zlib.h>
#include <zstd.h>

namespace fs = std::filesystem;

namespace Prism {
namespace {

fs::path fromUtf8(const std::string& s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

std::string toUtf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

// Whether `p` lies inside `root` (both already canonical).
bool within(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (q == p.end() || *r != *q) {
            return false;
        }
    }
    return true;
}

// The relative path with "." steps dropped and ".." steps applied, or empty when the path is
// absolute, names a drive or stream (':'), uses backslashes, or steps above its root.
std::string normaliseRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
        return {};
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        const size_t slash = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, slash - i);
        if (part == "..") {
            if (parts.empty()) {
                return {};
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// Regular files (links followed) whose real place is inside the root.
bool listable(const fs::directory_entry& entry, const fs::path& canonicalRoot) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) {
        return false;
    }
    if (!entry.is_symlink(ec)) {
        return true;
    }
    const fs::path target = fs::weakly_canonical(entry.path(), ec);
    return !ec && within(canonicalRoot, target);
}

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    FileSystemDirectoryIterator() = default;
    explicit FileSystemDirectoryIterator(const fs::path& r) : root(r) {
        // A folder that cannot be read lists nothing (and one inside it is passed over) rather
        // than throwing at the pack thread.
        std::error_code ec;
        iterator = fs::recursive_directory_iterator(r, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            iterator = {};
        }
        canonicalRoot = fs::weakly_canonical(root, ec);
        while (iterator != fs::recursive_directory_iterator() && !listable(*iterator, canonicalRoot)) {
            iterator.increment(ec);
            if (ec) {
                iterator = {};
            }
        }
    }

    const std::string& value() override {
        if (!cachedValid) {
            std::error_code ec;
            cachedValue = toUtf8(fs::weakly_canonical(iterator->path(), ec).lexically_relative(canonicalRoot));
            cachedValid = true;
        }
        return cachedValue;
    }

    void increment() override {
        cachedValid = false;
        std::error_code ec;
        do {
            iterator.increment(ec);
            if (ec) {
                iterator = {};
            }
        } while (iterator != fs::recursive_directory_iterator() && !listable(*iterator, canonicalRoot));
    }

    bool equals(const FileSystemIteratorImplementation& other) override {
        const auto* o = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
        return o && iterator == o->iterator;
    }

private:
    fs::recursive_directory_iterator iterator;
    fs::path root;
    fs::path canonicalRoot;
    std::string cachedValue;
    bool cachedValid = false;
};

FileSystemDirectory::FileSystemDirectory(const fs::path& r)
    : root(r), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {}

FileSystemIterator FileSystemDirectory::begin() {
    return FileSystemIterator(std::make_shared<FileSystemDirectoryIterator>(root));
}

FileSystemIterator FileSystemDirectory::end() { return FileSystemIterator(endIterator); }

fs::path FileSystemDirectory::inside(const std::string& path) const {
    const std::string rel = normaliseRelative(path);
    if (rel.empty()) {
        return {};
    }
    std::error_code ec;
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    if (ec) {
        return {};
    }
    const fs::path full = fs::weakly_canonical(root / fromUtf8(rel), ec);
    if (ec || !within(canonicalRoot, full) || full == canonicalRoot) {
        return {};
    }
    return full;
}

bool FileSystemDirectory::load(const std::string& path, uint8_t* dst, size_t dstSize) {
    const fs::path full = inside(path);
    if (full.empty()) {
        return false;
    }
    // Only a regular file, opened without blocking: a FIFO in a pack folder must not hang a reader.
    const int fd = platform::open_regular_file(full);
    if (fd < 0) {
        return false;
    }
    // Up to the buffer's size or the file's end, whichever comes first; only a read error fails.
    size_t done = 0;
    bool ok = true;
    while (done < dstSize) {
        const ssize_t n = ::read(fd, dst + done, dstSize - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    return ok;
}

size_t FileSystemDirectory::getSize(const std::string& path) {
    const fs::path full = inside(path);
    if (full.empty()) {
        return 0;
    }
    std::error_code ec;
    const auto size = fs::file_size(full, ec);
    return ec ? 0 : size_t(size);
}

bool FileSystemDirectory::exists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const fs::path full = inside(path);
    std::error_code ec;
    return !full.empty() && fs::exists(full, ec);
}

std::string FileSystemDirectory::makeCanonical(const std::string& path) {
    const fs::path full = inside(path);
    if (full.empty()) {
        return {};
    }
    std::error_code ec;
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    return ec ? std::string() : toUtf8(full.lexically_relative(canonicalRoot));
}

// The archive file: POSIX calls behind the messages of the Windows calls they stand for.
bool MappedFile::open(const fs::path& path) {
    close();
    // O_NONBLOCK: a FIFO put in a pack's place must not hang the open; it is refused below.
    file_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file_ < 0) {
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", toUtf8(path).c_str(), (unsigned long)errno);
        file_ = -1;
        return false;
    }
    struct stat st {};
    if (::fstat(file_, &st) != 0) {
        std::fprintf(stderr, "GetFileSizeEx failed with error %lu.\n", (unsigned long)errno);
        close();
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", toUtf8(path).c_str(),
                     (unsigned long)EISDIR);
        close();
        return false;
    }
    size_ = int64_t(st.st_size);
    // An empty file is no archive (and could not be mapped, which the message names).
    if (size_ <= 0) {
        std::fprintf(stderr, "CreateFileMappingW failed with error %lu.\n", (unsigned long)EINVAL);
        close();
        return false;
    }
    return true;
}

void MappedFile::close() {
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    size_ = 0;
}

bool MappedFile::read(uint64_t offset, void* dst, size_t count) const {
    return file_ >= 0 && platform::read_file_at(file_, offset, dst, count);
}

class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    using Position = std::unordered_map<std::string, ZipEntry>::const_iterator;
    explicit FileSystemZipIterator(Position p) : position(p) {}
    const std::string& value() override { return position->first; }
    void increment() override { ++position; }
    bool equals(const FileSystemIteratorImplementation& other) override {
        const auto* o = dynamic_cast<const FileSystemZipIterator*>(&other);
        return o && position == o->position;
    }

private:
    Position position;
};

struct ZipContext {
    std::unordered_map<std::string, ZipEntry> entries;
    std::shared_ptr<FileSystemZipIterator> endIterator;
    fs::path archivePath;
    MappedFile mappedFile;
    std::string basePath;
    bool valid = false;

    bool index();
};

namespace {

constexpr uint32_t LocalHeaderSignature = 0x04034B50;
constexpr uint64_t LocalHeaderSize = 30;

// Deflate turns one compressed byte into at most 1032 bytes. Zstandard can go further (a block of
// one repeated byte), but a pack member beyond deflate's ratio is no picture: it is refused too.
// A member declaring more than that is left out before anyone allocates its declared size.
constexpr uint64_t MaxCompressionRatio = 1032;
constexpr uint64_t RatioSlack = 1024;

// Pictures barely compress (PNG is compressed already, block-compressed DDS by a few times): a
// member above this size that claims more than this ratio is a bomb, not a picture, and would
// make one small pack cost hundreds of megabytes when read.
constexpr uint64_t LargeMemberBytes = 16ull << 20;
constexpr uint64_t LargeMemberMaxRatio = 64;

enum class DeclaredSize { Possible, Impossible, OverTheLimit };

DeclaredSize checkDeclaredSize(ZipCompression compression, uint64_t compressed, uint64_t uncompressed) {
    if (compression == ZipCompression::None)
        return uncompressed == compressed ? DeclaredSize::Possible : DeclaredSize::Impossible;
    if (compressed > UINT64_MAX / MaxCompressionRatio) return DeclaredSize::Impossible;
    if (uncompressed > compressed * MaxCompressionRatio + RatioSlack) return DeclaredSize::Impossible;
    if (uncompressed > LargeMemberBytes && uncompressed > compressed * LargeMemberMaxRatio)
        return DeclaredSize::OverTheLimit;
    return DeclaredSize::Possible;
}

} // namespace

// Indexes the central directory, read from the archive in pieces; the members' offsets and
// sizes are checked against the archive's size here, and again when they are read.
bool ZipContext::index() {
    const uint64_t size = mappedFile.size();
    uint64_t impossibleSizes = 0;
    const auto read = [this](uint64_t offset, void* dst, size_t count) { return mappedFile.read(offset, dst, count); };
    const bool whole = platform::walk_zip_directory(size, read, [&](const platform::ZipDirectoryEntry& member) {
        std::string name(member.name);
        for (char& c : name) {
            if (c == '\\') {
                c = '/';
            }
        }
        if (!name.empty() && name.back() == '/') {
            return;
        }
        if (!basePath.empty()) {
            if (name.compare(0, basePath.size(), basePath) != 0) {
                return;
            }
            name.erase(0, basePath.size());
        }
        ZipCompression compression;
        if (member.method == 0) {
            compression = ZipCompression::None;
        } else if (member.method == 8) {
            compression = ZipCompression::Deflate;
        } else if (member.method == 93) {
            compression = ZipCompression::Zstd;
        } else {
            return;
        }
        // Names that could not be a file inside the pack are left out of the index.
        if (!platform::zip_entry_name_is_safe(name)) {
            return;
        }
        // The compressed bytes must lie in the archive, or the ratio above would rest on a lie too.
        const uint64_t compressed = member.compressed_size, uncompressed = member.uncompressed_size;
        const uint64_t localOffset = member.local_header_offset;
        const DeclaredSize declared = compressed > size || localOffset > size - compressed
                                          ? DeclaredSize::Impossible
                                          : checkDeclaredSize(compression, compressed, uncompressed);
        if (declared == DeclaredSize::OverTheLimit) {
            std::fprintf(stderr,
                         "[prism][pack] %s: %s would inflate %llu bytes from %llu (%llu:1), over the limit of %llu:1 "
                         "for a member above %llu MiB; left out\n",
                         archivePath.string().c_str(), name.c_str(), static_cast<unsigned long long>(uncompressed),
                         static_cast<unsigned long long>(compressed),
                         static_cast<unsigned long long>(uncompressed / (compressed == 0 ? 1 : compressed)),
                         static_cast<unsigned long long>(LargeMemberMaxRatio),
                         static_cast<unsigned long long>(LargeMemberBytes >> 20));
            return;
        }
        if (declared == DeclaredSize::Impossible) {
            ++impossibleSizes;
            return;
        }
        entries[name] = ZipEntry{localOffset, compressed, uncompressed, member.crc32, compression};
    });
    if (!whole) {
        return false;
    }
    if (impossibleSizes != 0) {
        std::fprintf(
            stderr,
            "[prism][pack] %s: %llu member(s) declare more bytes than their compressed data can hold; left out\n",
            archivePath.string().c_str(), static_cast<unsigned long long>(impossibleSizes));
    }
    return true;
}

FileSystemZip::FileSystemZip(const fs::path& archivePath, const std::string& basePath)
    : context(std::make_unique<ZipContext>()) {
    if (!context->mappedFile.open(archivePath)) {
        return;
    }
    context->basePath = basePath.empty() ? std::string() : basePath + "/";
    context->archivePath = archivePath;
    context->valid = context->index();
    context->endIterator = std::make_shared<FileSystemZipIterator>(context->entries.cend());
}

FileSystemZip::~FileSystemZip() = default;

std::unique_ptr<FileSystemZip> FileSystemZip::create(const fs::path& archivePath, const std::string& basePath) {
    auto zip = std::make_unique<FileSystemZip>(archivePath, basePath);
    if (!zip->context->valid) {
        return nullptr;
    }
    return zip;
}

FileSystemIterator FileSystemZip::begin() {
    return FileSystemIterator(std::make_shared<FileSystemZipIterator>(context->entries.cbegin()));
}

FileSystemIterator FileSystemZip::end() { return FileSystemIterator(context->endIterator); }

size_t FileSystemZip::getSize(const std::string& path) {
    const auto it = context->entries.find(path);
    return it == context->entries.end() ? 0 : size_t(it->second.uncompressedSize);
}

bool FileSystemZip::exists(const std::string& path) { return context->entries.count(path) != 0; }

std::string FileSystemZip::makeCanonical(const std::string& path) { return path; }

namespace {

// The CRC-32 the archive stores for the member, over what came out of it.
bool matchesChecksum(const uint8_t* bytes, const ZipEntry& entry) {
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64_t done = 0; done < entry.uncompressedSize;) {
        const uInt n = uInt(std::min<uint64_t>(entry.uncompressedSize - done, 1u << 30));
        crc = crc32(crc, bytes + done, n);
        done += n;
    }
    return uint32_t(crc) == entry.crc32;
}

} // namespace

// Every read goes to the file as it is now: an archive cut short since it was indexed fails the
// read of a member whose bytes are gone, and the members still whole keep reading.
bool FileSystemZip::load(const std::string& path, uint8_t* dst, size_t dstSize) {
    const auto it = context->entries.find(path);
    if (it == context->entries.end()) {
        return false;
    }
    const ZipEntry& entry = it->second;
    if (dstSize < entry.uncompressedSize) {
        return false;
    }
    const MappedFile& file = context->mappedFile;
    const uint64_t size = file.size();
    uint8_t header[LocalHeaderSize];
    if (entry.localHeaderOffset > size || size - entry.localHeaderOffset < LocalHeaderSize ||
        !file.read(entry.localHeaderOffset, header, LocalHeaderSize) || rd32(header) != LocalHeaderSignature) {
        return false;
    }
    const uint64_t start = entry.localHeaderOffset + LocalHeaderSize + rd16(header + 26) + rd16(header + 28);
    if (start > size || size - start < entry.compressedSize) {
        return false;
    }
    switch (entry.compression) {
    case ZipCompression::None:
        if (size - start < entry.uncompressedSize) {
            return false;
        }
        return file.read(start, dst, size_t(entry.uncompressedSize)) && matchesChecksum(dst, entry);
    case ZipCompression::Deflate: {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            return false;
        }
        // The compressed bytes come in pieces; zlib counts in 32 bits, so the output goes in slices.
        uint8_t piece[32 << 10];
        uint64_t at = start;
        uint64_t inLeft = entry.compressedSize;
        uint64_t outLeft = entry.uncompressedSize;
        z.next_out = dst;
        int status = Z_OK;
        while (status == Z_OK) {
            if (z.avail_in == 0 && inLeft > 0) {
                const size_t n = size_t(std::min<uint64_t>(inLeft, sizeof piece));
                if (!file.read(at, piece, n)) {
                    status = Z_DATA_ERROR;
                    break;
                }
                at += n;
                inLeft -= n;
                z.next_in = piece;
                z.avail_in = uInt(n);
            }
            if (z.avail_out == 0 && outLeft > 0) {
                z.avail_out = uInt(std::min<uint64_t>(outLeft, 1u << 30));
                outLeft -= z.avail_out;
            }
            status = inflate(&z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_BUF_ERROR && ((z.avail_in == 0 && inLeft > 0) || (z.avail_out == 0 && outLeft > 0))) {
                status = Z_OK;
            }
        }
        const uint64_t produced = z.total_out;
        inflateEnd(&z);
        // A stream that ends early would leave the rest of the buffer as it was: every declared
        // byte must come out of it, and they must be the archive's.
        return status == Z_STREAM_END && produced == entry.uncompressedSize && matchesChecksum(dst, entry);
    }
    case ZipCompression::Zstd: {
        // Decompressed in one call, straight into the caller's buffer, from a copy of the frames.
        // Stored blocks and frame headers add little to the content: a member claiming far more
        // compressed bytes than that would only cost a large copy for a small picture.
        if (entry.compressedSize > entry.uncompressedSize + (entry.uncompressedSize >> 6) + (64u << 10)) {
            return false;
        }
        std::vector<uint8_t> frame(size_t(entry.compressedSize));
        if (!file.read(start, frame.data(), frame.size())) {
            return false;
        }
        const size_t result = ZSTD_decompress(dst, size_t(entry.uncompressedSize), frame.data(), frame.size());
        return !ZSTD_isError(result) && result == entry.uncompressedSize && matchesChecksum(dst, entry);
    }
    }
    return false;
}

} // namespace Prism
