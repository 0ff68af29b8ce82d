#include "zarn/files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zarn {

namespace fs = std::filesystem;

namespace {
fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path p = path;
    p += suffix;
    return p;
}

struct FileBytes {
    std::vector<uint8_t> bytes;
    uint64_t size = 0; // of the file, which may exceed what was read
};

std::optional<FileBytes> read_capped(const fs::path& path, uint64_t max_bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const uint64_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios_base::binary);
    if (!in) return std::nullopt;
    FileBytes f;
    f.size = size;
    f.bytes.resize(size_t(size < max_bytes ? size : max_bytes));
    if (!f.bytes.empty() && !in.read(reinterpret_cast<char*>(f.bytes.data()), std::streamsize(f.bytes.size())))
        return std::nullopt;
    return f;
}

bool fsync_path(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}
} // namespace

fs::path temp_path_for(const fs::path& path) { return with_suffix(path, ".temp"); }
fs::path backup_path_for(const fs::path& path) { return with_suffix(path, ".bak"); }

fs::path resolve_file_target(const fs::path& path) {
    // As many hops as the system itself follows; a longer chain (or a loop) stays where it is,
    // and the write then replaces the last link rather than following it for ever.
    constexpr int kMaxHops = 40;
    fs::path p = path;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) return p;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) return p;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p;
}

std::ofstream open_temp_file_for_write(const fs::path& path, std::ios_base::openmode mode) {
    return std::ofstream(temp_path_for(resolve_file_target(path)), mode | std::ios_base::out);
}

bool replace_file_from_temp(const fs::path& link) {
    // Every step happens beside the final target, so a linked file is written through and its
    // link stays a link.
    const fs::path path = resolve_file_target(link);
    const fs::path temp = temp_path_for(path);
    if (!fsync_path(temp, O_RDONLY)) return false;
    std::error_code ec;
    bool backed_up = false;
    if (fs::exists(path, ec)) {
        // A rename, not a copy: the backup is always a whole earlier file, and while the real
        // file is briefly missing, readers find the backup.
        fs::rename(path, backup_path_for(path), ec);
        if (ec) return false;
        backed_up = true;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        if (backed_up) fs::rename(backup_path_for(path), path, ignored);
        return false;
    }
    fs::path dir = path.parent_path();
    fsync_path(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY);
    return true;
}

bool write_file_with_backup(const fs::path& path, const void* data, size_t size) {
    std::ofstream out = open_temp_file_for_write(path, std::ios_base::binary);
    if (!out) return false;
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    // A temporary file that did not take every byte must never replace the file.
    return !out.fail() && replace_file_from_temp(path);
}

std::ifstream open_file_or_backup_for_read(const fs::path& path, std::ios_base::openmode mode) {
    std::ifstream in(path, mode | std::ios_base::in);
    if (in.good()) return in;
    return open_backup_file_for_read(path, mode);
}

std::ifstream open_backup_file_for_read(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(backup_path_for(resolve_file_target(path)), mode | std::ios_base::in);
}

std::optional<std::vector<uint8_t>> read_file_or_backup(const fs::path& path, uint64_t expected_size,
                                                        uint64_t max_bytes) {
    std::optional<FileBytes> file = read_capped(path, max_bytes);
    // A longer file (one written by another program) is still the user's: its first bytes count.
    if (file && file->size >= expected_size) return std::move(file->bytes);
    std::optional<FileBytes> backup = read_capped(backup_path_for(resolve_file_target(path)), max_bytes);
    // A complete backup beats a file that was cut short.
    if (backup && (backup->size >= expected_size || !file)) {
        std::fprintf(stderr, "[hsk][files] %s is %s, reading its backup\n", path.c_str(),
                     file ? "short" : "missing or unreadable");
        return std::move(backup->bytes);
    }
    if (file) return std::move(file->bytes);
    return std::nullopt;
}

} // namespace zarn
