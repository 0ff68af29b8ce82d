#include "platform/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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

// Whether two regular files hold the same bytes.
bool same_contents(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const uint64_t sa = fs::file_size(a, ec1), sb = fs::file_size(b, ec2);
    if (ec1 || ec2 || sa != sb) return false;
    std::ifstream ia(a, std::ios_base::binary), ib(b, std::ios_base::binary);
    if (!ia || !ib) return false;
    const size_t chunk = size_t(sa < (1u << 16) ? sa : (1u << 16));
    std::vector<char> ba(chunk), bb(chunk);
    for (uint64_t left = sa; left > 0;) {
        const size_t n = size_t(left < ba.size() ? left : ba.size());
        if (!ia.read(ba.data(), std::streamsize(n)) || !ib.read(bb.data(), std::streamsize(n))) return false;
        if (std::memcmp(ba.data(), bb.data(), n) != 0) return false;
        left -= n;
    }
    return true;
}

// Kept copies of one file: "<name>.kept", then "<name>.kept-2" up to this many.
constexpr int kMaxKeptCopies = 16;

fs::path kept_name(const fs::path& path, int n) {
    fs::path p = path;
    p += n == 1 ? std::string(".kept") : ".kept-" + std::to_string(n);
    return p;
}

// A file larger than this is moved to its kept name instead of copied: a copy would double the
// space it takes and hold up the start (a sparse file of gigabytes, say).
constexpr uint64_t kMaxKeptCopyBytes = 64ull << 20;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::optional<FileIdentity> identity_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

struct Notices {
    std::mutex lock;
    std::set<fs::path> told; // files already reported this run
    // Not read whole, and no copy of them could be kept: the file as it was then (a file put in
    // its place since is another one).
    std::map<fs::path, FileIdentity> unkept;
    std::vector<std::string> pending;
};

Notices& notices() {
    static auto* n = new Notices;
    return *n;
}

// Whether the file is still the one of which no copy could be kept.
bool is_unkept(const fs::path& path) {
    Notices& n = notices();
    std::lock_guard lock(n.lock);
    const auto it = n.unkept.find(path);
    if (it == n.unkept.end()) return false;
    const std::optional<FileIdentity> now = identity_of(path);
    if (now && *now == it->second) return true;
    n.unkept.erase(it);
    return false;
}

void tell_once(const fs::path& path, const std::string& text) {
    Notices& n = notices();
    std::lock_guard lock(n.lock);
    if (!n.told.insert(path).second) return;
    std::fprintf(stderr, "[hsk][files] %s\n", text.c_str());
    n.pending.push_back(text);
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
    // A file not read whole of which no copy could be kept is the only one of its bytes: it is
    // neither replaced nor rotated into the backup (two more saves would lose it).
    if (is_unkept(path)) {
        std::fprintf(stderr, "[hsk][files] %s is not replaced: it holds what this program could not read and no copy "
                     "of it could be kept\n", path.c_str());
        fs::remove(temp, ec);
        return false;
    }
    bool backed_up = false;
    // A current file the program could not read whole is kept aside: rotating it into the
    // backup would push the last good version out, so the new file simply takes its place.
    if (fs::exists(path, ec) && kept_copy_of(path).empty()) {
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
                                                        uint64_t max_bytes, FileReadSource* source) {
    const fs::path backup_path = backup_path_for(resolve_file_target(path));
    auto taken = [source](const fs::path& from, FileBytes& f) {
        if (source != nullptr) *source = FileReadSource{from, f.size};
        return std::move(f.bytes);
    };
    std::optional<FileBytes> file = read_capped(path, max_bytes);
    // A longer file (one written by another program) is still the user's: its first bytes count.
    if (file && file->size >= expected_size) return taken(path, *file);
    std::optional<FileBytes> backup = read_capped(backup_path, max_bytes);
    // A complete backup beats a file that was cut short.
    if (backup && (backup->size >= expected_size || !file)) {
        std::fprintf(stderr, "[hsk][files] %s is %s, reading its backup\n", path.c_str(),
                     file ? "short" : "missing or unreadable");
        return taken(backup_path, *backup);
    }
    if (file) return taken(path, *file);
    return std::nullopt;
}

fs::path kept_copy_of(const fs::path& link) {
    const fs::path path = resolve_file_target(link);
    std::error_code ec;
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const fs::path kept = kept_name(path, n);
        if (!fs::exists(kept, ec)) break;
        if (same_contents(path, kept)) return kept;
    }
    return {};
}

fs::path keep_file_aside(const fs::path& link, const std::string& reason) {
    const fs::path path = resolve_file_target(link);
    const std::string name = link.filename().string();
    fs::path kept = kept_copy_of(path);
    bool moved = false;
    std::error_code ec;
    fs::path free_name;
    for (int n = 1; kept.empty() && free_name.empty() && n <= kMaxKeptCopies; ++n)
        if (!fs::exists(kept_name(path, n), ec)) free_name = kept_name(path, n);
    if (kept.empty() && !free_name.empty()) {
        const uint64_t size = fs::file_size(path, ec);
        if (!ec && size <= kMaxKeptCopyBytes) {
            // Copied under a temporary name first, so a kept name only ever holds a whole copy.
            const fs::path temp = temp_path_for(free_name);
            fs::remove(temp, ec);
            if (fs::copy_file(path, temp, ec) && fsync_path(temp, O_RDONLY)) fs::rename(temp, free_name, ec);
            else if (!ec) ec = std::make_error_code(std::errc::io_error);
            if (ec) fs::remove(temp, ec);
            else kept = free_name;
        }
        // Too large to copy, or the copy failed: the file itself goes to the kept name, whole.
        if (kept.empty()) {
            ec.clear();
            fs::rename(path, free_name, ec);
            if (!ec) {
                kept = free_name;
                moved = true;
            }
        }
    }
    if (kept.empty()) {
        {
            Notices& n = notices();
            std::lock_guard lock(n.lock);
            if (const std::optional<FileIdentity> id = identity_of(path)) n.unkept[path] = *id;
        }
        tell_once(path, "\"" + name + "\" " + reason + ", and no copy of it could be kept. It is not replaced: "
                        "settings are not saved to it until it is moved away.");
        return {};
    }
    tell_once(path, "\"" + name + "\" " + reason + (moved ? ". It was moved, unchanged, to \"" : ". It is kept unchanged as \"") +
                        kept.filename().string() + "\".");
    return kept;
}

std::vector<std::string> take_file_notices() {
    Notices& n = notices();
    std::lock_guard lock(n.lock);
    std::vector<std::string> out;
    out.swap(n.pending);
    return out;
}

} // namespace platform
