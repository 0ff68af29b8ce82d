#include "textures/file_system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"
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
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t rd64(const uint8_t* p) { return uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32); }

} // namespace

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    FileSystemDirectoryIterator() = default;
    explicit FileSystemDirectoryIterator(const fs::path& r) : iterator(r), root(r) {
        std::error_code ec;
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
    return !full.empty() && fs::exists(full);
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

// Mapped file: POSIX calls behind the messages of the Windows calls they stand for.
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
        std::fprintf(stderr, "CreateFileW for %s failed with error %lu.\n", toUtf8(path).c_str(), (unsigned long)EISDIR);
        close();
        return false;
    }
    size_ = int64_t(st.st_size);
    if (size_ <= 0) {
        std::fprintf(stderr, "CreateFileMappingW failed with error %lu.\n", (unsigned long)EINVAL);
        close();
        return false;
    }
    void* view = ::mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, file_, 0);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "MapViewOfFile failed with error %lu.\n", (unsigned long)errno);
        close();
        return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    return true;
}

void MappedFile::close() {
    if (data_ != nullptr) {
        ::munmap(const_cast<uint8_t*>(data_), size_t(size_));
        data_ = nullptr;
    }
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
    size_ = 0;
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
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t End64Signature = 0x06064B50;
constexpr uint32_t End64LocatorSignature = 0x07064B50;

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

bool declaredSizeIsPossible(ZipCompression compression, uint64_t compressed, uint64_t uncompressed) {
    if (compression == ZipCompression::None) return uncompressed == compressed;
    if (compressed > UINT64_MAX / MaxCompressionRatio) return false;
    if (uncompressed > LargeMemberBytes && uncompressed > compressed * LargeMemberMaxRatio) return false;
    return uncompressed <= compressed * MaxCompressionRatio + RatioSlack;
}

} // namespace

// Reads the central directory straight from the mapping; every offset is checked against the
// archive's size before it is used.
bool ZipContext::index() {
    const uint8_t* data = mappedFile.data();
    const uint64_t size = mappedFile.size();
    if (size < 22) {
        return false;
    }
    uint64_t eocd = UINT64_MAX;
    const uint64_t lowest = size - 22 > 0xFFFF ? size - 22 - 0xFFFF : 0;
    for (uint64_t p = size - 22 + 1; p-- > lowest;) {
        if (rd32(data + p) == EndSignature && p + 22 + rd16(data + p + 20) <= size) {
            eocd = p;
            break;
        }
    }
    if (eocd == UINT64_MAX) {
        return false;
    }
    uint64_t count = rd16(data + eocd + 10);
    uint64_t dirSize = rd32(data + eocd + 12);
    uint64_t dirOffset = rd32(data + eocd + 16);
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        if (eocd < 20 || rd32(data + eocd - 20) != End64LocatorSignature) {
            return false;
        }
        const uint64_t end64 = rd64(data + eocd - 20 + 8);
        if (end64 > size || size - end64 < 56 || rd32(data + end64) != End64Signature) {
            return false;
        }
        count = rd64(data + end64 + 32);
        dirSize = rd64(data + end64 + 40);
        dirOffset = rd64(data + end64 + 48);
    }
    if (dirOffset > size || dirSize > size - dirOffset || count > dirSize / 46) {
        return false;
    }
    const uint64_t dirEnd = dirOffset + dirSize;
    uint64_t p = dirOffset;
    uint64_t impossibleSizes = 0;
    for (uint64_t i = 0; i < count; i++) {
        if (dirEnd - p < 46 || rd32(data + p) != CentralHeaderSignature) {
            return false;
        }
        const uint8_t* h = data + p;
        const uint16_t method = rd16(h + 10);
        const uint32_t crc = rd32(h + 16);
        uint64_t compressed = rd32(h + 20);
        uint64_t uncompressed = rd32(h + 24);
        const uint16_t nameLength = rd16(h + 28);
        const uint16_t extraLength = rd16(h + 30);
        const uint16_t commentLength = rd16(h + 32);
        uint64_t localOffset = rd32(h + 42);
        const uint64_t headerLength = 46 + uint64_t(nameLength) + extraLength + commentLength;
        if (dirEnd - p < headerLength) {
            return false;
        }
        // Sizes and offset that did not fit in 32 bits are in the zip64 extra field, in this order.
        const uint8_t* extra = h + 46 + nameLength;
        for (uint32_t e = 0; e + 4 <= extraLength;) {
            const uint16_t id = rd16(extra + e);
            const uint16_t length = rd16(extra + e + 2);
            if (e + 4 + length > extraLength) {
                return false;
            }
            if (id == 0x0001) {
                const uint8_t* f = extra + e + 4;
                uint32_t left = length;
                for (uint64_t* field : {&uncompressed, &compressed, &localOffset}) {
                    if (*field == 0xFFFFFFFF) {
                        if (left < 8) {
                            return false;
                        }
                        *field = rd64(f);
                        f += 8;
                        left -= 8;
                    }
                }
            }
            e += 4 + length;
        }
        std::string name(reinterpret_cast<const char*>(h + 46), nameLength);
        p += headerLength;

        for (char& c : name) {
            if (c == '\\') {
                c = '/';
            }
        }
        if (!name.empty() && name.back() == '/') {
            continue;
        }
        if (!basePath.empty()) {
            if (name.compare(0, basePath.size(), basePath) != 0) {
                continue;
            }
            name.erase(0, basePath.size());
        }
        ZipCompression compression;
        if (method == 0) {
            compression = ZipCompression::None;
        } else if (method == 8) {
            compression = ZipCompression::Deflate;
        } else if (method == 93) {
            compression = ZipCompression::Zstd;
        } else {
            continue;
        }
        // Names that could not be a file inside the pack are left out of the index.
        if (!platform::zip_entry_name_is_safe(name)) {
            continue;
        }
        // The compressed bytes must lie in the archive, or the ratio above would rest on a lie too.
        if (compressed > size || localOffset > size - compressed ||
            !declaredSizeIsPossible(compression, compressed, uncompressed)) {
            ++impossibleSizes;
            continue;
        }
        entries[name] = ZipEntry{localOffset, compressed, uncompressed, crc, compression};
    }
    if (impossibleSizes != 0) {
        std::fprintf(stderr, "[prism][pack] %s: %llu member(s) declare more bytes than their compressed data can hold; left out\n",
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

bool FileSystemZip::load(const std::string& path, uint8_t* dst, size_t dstSize) {
    const auto it = context->entries.find(path);
    if (it == context->entries.end()) {
        return false;
    }
    const ZipEntry& entry = it->second;
    if (dstSize < entry.uncompressedSize) {
        return false;
    }
    const uint8_t* data = context->mappedFile.data();
    const uint64_t size = context->mappedFile.size();
    if (entry.localHeaderOffset > size || size - entry.localHeaderOffset < 30) {
        return false;
    }
    const uint8_t* header = data + entry.localHeaderOffset;
    if (rd32(header) != LocalHeaderSignature) {
        return false;
    }
    const uint64_t start = entry.localHeaderOffset + 30 + rd16(header + 26) + rd16(header + 28);
    if (start > size || size - start < entry.compressedSize) {
        return false;
    }
    const uint8_t* src = data + start;
    switch (entry.compression) {
    case ZipCompression::None:
        if (size - start < entry.uncompressedSize) {
            return false;
        }
        if (entry.uncompressedSize > 0) {
            std::memcpy(dst, src, size_t(entry.uncompressedSize));
        }
        return matchesChecksum(dst, entry);
    case ZipCompression::Deflate: {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            return false;
        }
        // zlib counts in 32 bits: feed and drain in slices.
        uint64_t inLeft = entry.compressedSize;
        uint64_t outLeft = entry.uncompressedSize;
        z.next_in = const_cast<uint8_t*>(src);
        z.next_out = dst;
        int status = Z_OK;
        while (status == Z_OK) {
            if (z.avail_in == 0 && inLeft > 0) {
                z.avail_in = uInt(std::min<uint64_t>(inLeft, 1u << 30));
                inLeft -= z.avail_in;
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
        const size_t result = ZSTD_decompress(dst, size_t(entry.uncompressedSize), src, size_t(entry.compressedSize));
        return !ZSTD_isError(result) && result == entry.uncompressedSize && matchesChecksum(dst, entry);
    }
    }
    return false;
}

} // namespace Prism
