#include "platform/zip_reader.hpp"

#include "platform/platform.hpp"
#include "platform/zip_directory.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Names are compared byte for byte, as stored.
constexpr zip_flags_t kNameFlags = ZIP_FL_ENC_RAW;

// Opens the archive read-only; on failure the source is freed (and with it a file it owns).
::zip* open_archive(zip_source_t* source) {
    zip_error_t error;
    zip_error_init(&error);
    ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) zip_source_free(source);
    return archive;
}
} // namespace

std::unique_ptr<ZipReader> ZipReader::open_file(const std::filesystem::path& path, OpenStatus& status) {
    // A FIFO or device would block the open or the reads: only a regular file is an archive.
    const int fd = open_regular_file(path);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        status = OpenStatus::FileError;
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    zip_error_fini(&error);
    if (source == nullptr) {
        std::fclose(file);
        status = OpenStatus::FileError;
        return nullptr;
    }
    // From here the source owns the file and closes it.
    ::zip* archive = open_archive(source);
    if (archive == nullptr) {
        status = OpenStatus::InvalidZip;
        return nullptr;
    }
    status = OpenStatus::Ok;
    std::unique_ptr<ZipReader> reader(new ZipReader(archive));
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        reader->find_masked_names(uint64_t(st.st_size), [fd](uint64_t offset, void* dst, size_t count) {
            return read_file_at(fd, offset, dst, count);
        });
    return reader;
}

std::unique_ptr<ZipReader> ZipReader::open_memory(std::span<const uint8_t> bytes, OpenStatus& status) {
    // libzip would take zero bytes for an empty archive; nothing is not a zip.
    if (bytes.empty()) {
        status = OpenStatus::InvalidZip;
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        status = OpenStatus::InvalidZip;
        return nullptr;
    }
    zip_error_fini(&error);
    ::zip* archive = open_archive(source);
    if (archive == nullptr) {
        status = OpenStatus::InvalidZip;
        return nullptr;
    }
    status = OpenStatus::Ok;
    std::unique_ptr<ZipReader> reader(new ZipReader(archive));
    reader->find_masked_names(bytes.size(), [bytes](uint64_t offset, void* dst, size_t count) {
        if (offset > bytes.size() || count > bytes.size() - offset) return false;
        std::memcpy(dst, bytes.data() + offset, count);
        return true;
    });
    return reader;
}

void ZipReader::find_masked_names(uint64_t size, const std::function<bool(uint64_t, void*, size_t)>& read) {
    const zip_uint64_t count = zip_uint64_t(std::max<zip_int64_t>(zip_get_num_entries(archive_, 0), 0));
    zip_uint64_t index = 0;
    // Only where both readings agree on the entry (its name the same but for the NUL bytes) is
    // the stored name taken: a crafted archive read two ways masks nothing else.
    walk_zip_directory(size, read, [&](const ZipDirectoryEntry& entry) {
        const zip_uint64_t i = index++;
        if (i >= count || entry.name.find('\0') == std::string_view::npos) return;
        std::string masked(entry.name);
        std::replace(masked.begin(), masked.end(), '\0', ' ');
        const char* name = zip_get_name(archive_, i, kNameFlags);
        if (name != nullptr && masked == name) masked_names_[i] = std::string(entry.name);
    });
}

int64_t ZipReader::locate(const std::string& name) const {
    // A name with an embedded NUL would match a shorter entry.
    if (name.find('\0') != std::string::npos) return -1;
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), kNameFlags);
    return index < 0 || masked_names_.count(zip_uint64_t(index)) != 0 ? -1 : index;
}

ZipReader::~ZipReader() { zip_discard(archive_); }

bool ZipReader::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return locate(name) >= 0;
}

ZipReader::ReadStatus ZipReader::read(const std::string& name, std::vector<char>& out, uint64_t max_size) const {
    out.clear();
    std::lock_guard lock(mutex_);
    const int64_t index = locate(name);
    if (index < 0) return ReadStatus::Missing;

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        return ReadStatus::Corrupt;
    if (st.size > max_size) return ReadStatus::TooLarge;

    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (file == nullptr) return ReadStatus::Corrupt;
    // Grow with the data actually inflated rather than trusting the recorded size up front,
    // so a small entry that claims to be huge costs little memory.
    std::vector<char> data;
    uint64_t done = 0;
    bool ok = true;
    while (done < st.size) {
        if (data.size() == done)
            data.resize(size_t(std::min<uint64_t>(st.size, std::max<uint64_t>(done * 2, 1u << 20))));
        zip_int64_t n = zip_fread(file, data.data() + done, data.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += uint64_t(n);
    }
    // The data must end exactly at the recorded size; reading on to the end also makes
    // libzip check the entry's CRC.
    if (ok) {
        char extra;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    zip_fclose(file);
    if (!ok) return ReadStatus::Corrupt;
    out = std::move(data);
    return ReadStatus::Ok;
}

std::optional<uint64_t> ZipReader::recorded_size(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const int64_t index = locate(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        return std::nullopt;
    return uint64_t(st.size);
}

bool ZipReader::extract(const std::string& name, WriteFunction write, void* opaque) const {
    std::lock_guard lock(mutex_);
    const int64_t index = locate(name);
    if (index < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return false;
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (file == nullptr) return false;
    std::vector<char> piece(size_t(1) << 16);
    uint64_t done = 0;
    bool ok = true;
    for (;;) {
        // One byte past the recorded size is asked for too: data running on is corrupt, and
        // reading to the end makes libzip check the CRC.
        const uint64_t want = std::min<uint64_t>(piece.size(), st.size - done + 1);
        zip_int64_t n = zip_fread(file, piece.data(), want);
        if (n < 0 || done + uint64_t(n) > st.size) {
            ok = false;
            break;
        }
        if (n == 0) {
            ok = done == st.size;
            break;
        }
        if (write(opaque, done, piece.data(), size_t(n)) != size_t(n)) {
            ok = false;
            break;
        }
        done += uint64_t(n);
    }
    zip_fclose(file);
    return ok;
}

std::vector<std::string> ZipReader::entry_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto masked = masked_names_.find(zip_uint64_t(i));
        const char* n = zip_get_name(archive_, zip_uint64_t(i), kNameFlags);
        if (masked != masked_names_.end())
            names.push_back(masked->second);
        else if (n != nullptr)
            names.emplace_back(n);
    }
    return names;
}

bool zip_entry_name_is_safe(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (char c : name)
        if (c == '\\' || c == ':' || c == '\0') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "." || part == "..") return false;
        // Empty parts ("a//b", a trailing "/") are harmless but not plain names.
        if (part.empty() && end != name.size()) return false;
        start = end + 1;
    }
    return true;
}

} // namespace platform
