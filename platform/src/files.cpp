#include "platform/files.hpp"

#include "platform/platform.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace fs = std::filesystem;

namespace {
fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path p = path;
    p += suffix;
    return p;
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

thread_local std::string write_error;

bool failed(std::string why) {
    write_error = std::move(why);
    return false;
}

bool failed_errno() { return failed(std::strerror(errno)); }

// A temporary file's name: the target's, this process's id and a count, then ".temp". The id
// tells a later write whether the process that made a leftover still runs.
std::atomic<uint64_t> temp_count{0};

fs::path temp_name(const fs::path& target, pid_t pid, uint64_t n) {
    return with_suffix(target, ("." + std::to_string(pid) + "-" + std::to_string(n) + ".temp").c_str());
}

// The process id in a temporary file's name of target, or 0 when the name is no such name.
pid_t temp_owner(const fs::path& target, const std::string& name) {
    const std::string prefix = target.filename().string() + ".";
    const std::string suffix = ".temp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
    if (middle.find_first_not_of("0123456789-") != std::string::npos || middle.find('-', dash + 1) != std::string::npos)
        return 0;
    const long long pid = std::atoll(middle.substr(0, dash).c_str());
    return pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

// Makes the missing folders on the way to a file of the locked data folder; false (nothing made)
// for a folder outside it or one that cannot be made.
bool remake_data_folders(const fs::path& dir);

// Creates a temporary file of its own for target (never one another write uses or left behind);
// -1 with the reason on failure.
int create_temp(const fs::path& target, fs::path& temp) {
    bool remade = false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        temp = temp_name(target, ::getpid(), temp_count.fetch_add(1) + 1);
        int fd;
        do fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) return fd;
        // Its folder removed while the program runs: the data folder's folders are made again.
        if (errno == ENOENT && !remade) {
            const int error = errno;
            remade = true;
            if (remake_data_folders(temp.parent_path())) continue;
            errno = error;
        }
        if (errno != EEXIST) break;
    }
    failed_errno();
    return -1;
}

// Leftovers of writers that no longer run (killed while writing): nothing will ever finish them.
void remove_stale_temporaries(const fs::path& target) {
    for (const fs::path& temp : temporary_files_of(target)) {
        const pid_t owner = temp_owner(target, temp.filename().string());
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        std::error_code ec;
        fs::remove(temp, ec);
    }
}

bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? failed_errno() : failed("nothing could be written");
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the bytes to a new temporary file of target and flushes them to disk; its name, or an
// empty path (nothing left behind) on failure.
fs::path write_temp(const fs::path& target, const void* data, size_t size) {
    fs::path temp;
    const int fd = create_temp(target, temp);
    if (fd < 0) return {};
    bool ok = write_all(fd, data, size);
    int rc;
    if (ok) {
        do rc = ::fsync(fd);
        while (rc != 0 && errno == EINTR);
        ok = rc == 0 || failed_errno();
    }
    if (::close(fd) != 0 && ok) ok = failed_errno();
    if (!ok) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

// Renames the temporary file over target, keeping the current file as the backup when
// `backup`; the temporary file is gone either way.
bool finish_replace(const fs::path& path, const fs::path& temp, bool backup);

// The temporary files this thread opened with open_temp_file_for_write, by target.
thread_local std::map<fs::path, fs::path> open_temps;
} // namespace

fs::path backup_path_for(const fs::path& path) { return with_suffix(path, ".bak"); }

std::vector<fs::path> temporary_files_of(const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (temp_owner(target, it->path().filename().string()) != 0) found.push_back(it->path());
    return found;
}

std::ofstream open_temp_file_for_write(const fs::path& target, std::ios_base::openmode mode) {
    fs::path temp;
    const int fd = create_temp(target, temp);
    if (fd < 0) return std::ofstream();
    ::close(fd);
    // A temporary file opened earlier and never finished is of no use to anyone.
    if (auto it = open_temps.find(target); it != open_temps.end()) {
        ::unlink(it->second.c_str());
        open_temps.erase(it);
    }
    open_temps[target] = temp;
    return std::ofstream(temp, mode | std::ios_base::out);
}

bool replace_file_from_temp(const fs::path& path) {
    const auto it = open_temps.find(path);
    if (it == open_temps.end()) return failed("no new contents were written");
    const fs::path temp = it->second;
    open_temps.erase(it);
    if (!fsync_path(temp, O_RDONLY)) {
        failed_errno();
        ::unlink(temp.c_str());
        return false;
    }
    return finish_replace(path, temp, true);
}

bool write_file_with_backup(const fs::path& path, const void* data, size_t size) {
    // Every step renames or replaces the path itself: a link there is never written through.
    const fs::path temp = write_temp(path, data, size);
    return !temp.empty() && finish_replace(path, temp, true);
}

bool write_file_replacing(const fs::path& path, const void* data, size_t size) {
    const fs::path temp = write_temp(path, data, size);
    return !temp.empty() && finish_replace(path, temp, false);
}

std::string last_write_error() { return write_error; }

namespace {
bool finish_replace(const fs::path& path, const fs::path& temp, bool backup) {
    std::error_code ec;
    // A file not read whole of which no copy could be kept is the only one of its bytes: it is
    // neither replaced nor rotated into the backup (two more saves would lose it).
    if (is_unkept(path)) {
        std::fprintf(stderr,
                     "[hsk][files] %s is not replaced: it holds what this program could not read and no copy "
                     "of it could be kept\n",
                     path.c_str());
        fs::remove(temp, ec);
        return failed("it holds what this program could not read, and no copy of it could be kept");
    }
    bool backed_up = false;
    // A current file the program could not read whole is kept aside: rotating it into the
    // backup would push the last good version out, so the new file simply takes its place.
    if (backup && fs::exists(path, ec) && kept_copy_of(path).empty()) {
        // A rename, not a copy: the backup is always a whole earlier file, and while the real
        // file is briefly missing, readers find the backup.
        fs::rename(path, backup_path_for(path), ec);
        // Gone since it was seen (another writer moved it): there is nothing to keep.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            failed(ec.message());
            fs::remove(temp, ec);
            return false;
        }
        backed_up = !ec;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        failed(ec.message());
        std::error_code ignored;
        if (backed_up) fs::rename(backup_path_for(path), path, ignored);
        fs::remove(temp, ignored);
        return false;
    }
    fs::path dir = path.parent_path();
    fsync_path(dir.empty() ? fs::path(".") : dir, O_RDONLY | O_DIRECTORY);
    remove_stale_temporaries(path);
    return true;
}

FileContents read_from(int fd, uint64_t max_bytes) {
    FileContents f;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        f.status = ReadStatus::Unreadable;
        f.error = std::strerror(errno);
        return f;
    }
    f.size = uint64_t(st.st_size);
    f.bytes.resize(size_t(f.size < max_bytes ? f.size : max_bytes));
    size_t done = 0;
    while (done < f.bytes.size()) {
        const ssize_t n = ::read(fd, f.bytes.data() + done, f.bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            f.status = ReadStatus::Unreadable;
            f.error = std::strerror(errno);
            f.bytes.clear();
            return f;
        }
        if (n == 0) break; // cut short since it was measured: what is there is the file
        done += size_t(n);
    }
    f.bytes.resize(done);
    if (done < f.size && done < max_bytes) f.size = done;
    f.status = ReadStatus::Read;
    return f;
}
} // namespace

FileContents read_file_capped(const fs::path& path, uint64_t max_bytes) {
    std::string why;
    const int fd = open_regular_file(path, &why);
    if (fd < 0) {
        const int error = errno;
        FileContents f;
        // A folder on the way that is a file is no file at the path either.
        f.status = error == ENOENT || error == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
        // "is a folder" reads as a sentence only with a subject.
        f.error = why.rfind("is ", 0) == 0 ? "it " + why : why;
        return f;
    }
    FileContents f = read_from(fd, max_bytes);
    ::close(fd);
    return f;
}

FileContents read_saved_file(const fs::path& path, uint64_t max_bytes) {
    FileContents f = read_file_capped(path, max_bytes);
    if (f.status == ReadStatus::Unreadable) keep_file_aside(path, "could not be read (" + f.error + ")");
    return f;
}

std::ifstream open_file_or_backup_for_read(const fs::path& path, std::ios_base::openmode mode) {
    std::ifstream in(path, mode | std::ios_base::in);
    if (in.good()) return in;
    return open_backup_file_for_read(path, mode);
}

std::ifstream open_backup_file_for_read(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(backup_path_for(path), mode | std::ios_base::in);
}

std::optional<std::vector<uint8_t>> read_file_or_backup(const fs::path& path, uint64_t expected_size,
                                                        uint64_t max_bytes, FileReadSource* source) {
    const fs::path backup_path = backup_path_for(path);
    auto taken = [source](const fs::path& from, FileContents& f) {
        if (source != nullptr) *source = FileReadSource{from, f.size};
        return std::move(f.bytes);
    };
    FileContents file = read_saved_file(path, max_bytes);
    const bool have_file = file.status == ReadStatus::Read;
    // A longer file (one written by another program) is still the user's: its first bytes count.
    if (have_file && file.size >= expected_size) return taken(path, file);
    FileContents backup = read_saved_file(backup_path, max_bytes);
    // A complete backup beats a file that was cut short.
    if (backup.status == ReadStatus::Read && (backup.size >= expected_size || !have_file)) {
        std::fprintf(stderr, "[hsk][files] %s is %s, reading its backup\n", path.c_str(),
                     have_file ? "short" : "missing or unreadable");
        return taken(backup_path, backup);
    }
    if (have_file) return taken(path, file);
    return std::nullopt;
}

bool is_kept_name(const std::string& name) {
    const size_t at = name.rfind(".kept");
    if (at == std::string::npos || at == 0) return false;
    const std::string rest = name.substr(at + 5);
    if (rest.empty()) return true;
    if (rest.size() < 2 || rest[0] != '-' || rest.find_first_not_of("0123456789", 1) != std::string::npos) return false;
    const int n = std::atoi(rest.c_str() + 1);
    return n >= 2 && n <= kMaxKeptCopies;
}

fs::path kept_copy_of(const fs::path& path) {
    std::error_code ec;
    for (int n = 1; n <= kMaxKeptCopies; ++n) {
        const fs::path kept = kept_name(path, n);
        const fs::file_status st = fs::symlink_status(kept, ec);
        if (!fs::exists(st)) break;
        // A link or folder moved there is no copy of anything.
        if (fs::is_regular_file(st) && same_contents(path, kept)) return kept;
    }
    return {};
}

fs::path keep_file_aside(const fs::path& path, const std::string& reason) {
    const std::string name = path.filename().string();
    // A link (whatever it leads to) or a folder is moved as it is, never copied through.
    std::error_code ec;
    const bool plain = fs::is_regular_file(fs::symlink_status(path, ec));
    fs::path kept = plain ? kept_copy_of(path) : fs::path();
    bool moved = false;
    fs::path free_name;
    for (int n = 1; kept.empty() && free_name.empty() && n <= kMaxKeptCopies; ++n)
        if (!fs::exists(fs::symlink_status(kept_name(path, n), ec))) free_name = kept_name(path, n);
    if (kept.empty() && !free_name.empty()) {
        const uint64_t size = plain ? fs::file_size(path, ec) : 0;
        if (plain && !ec && size <= kMaxKeptCopyBytes) {
            // Copied under a temporary name first, so a kept name only ever holds a whole copy.
            fs::path temp;
            const int fd = create_temp(free_name, temp);
            if (fd >= 0) {
                ::close(fd);
                if (fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec) && fsync_path(temp, O_RDONLY))
                    fs::rename(temp, free_name, ec);
                else if (!ec)
                    ec = std::make_error_code(std::errc::io_error);
                if (ec)
                    fs::remove(temp, ec);
                else
                    kept = free_name;
            }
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
        tell_once(path, "\"" + name + "\" " + reason +
                            ", and no copy of it could be kept. It is not replaced: "
                            "nothing is saved to it until it is moved away.");
        return {};
    }
    tell_once(path, "\"" + name + "\" " + reason +
                        (moved ? ". It was moved, unchanged, to \"" : ". It is kept unchanged as \"") +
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

std::optional<PathEntry> path_entry(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return PathEntry{uint64_t(st.st_dev), uint64_t(st.st_ino), S_ISREG(st.st_mode), uint64_t(st.st_size)};
}

void keep_aside_unless_image(const fs::path& path, uint64_t size, const std::optional<PathEntry>& known) {
    const std::optional<PathEntry> now = path_entry(path);
    if (!now || (known && *now == *known) || (now->regular && now->size == size)) return;
    std::string what;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (fs::is_symlink(st)) {
        const fs::path to = fs::read_symlink(path, ec);
        what = "a link to " + (ec ? std::string("another file") : "\"" + to.string() + "\"");
    } else if (fs::is_directory(st)) {
        what = "a folder";
    } else if (!now->regular) {
        what = "something that is no plain file";
    } else {
        what = "a file of " + std::to_string(now->size) + " bytes (not " + std::to_string(size) + ")";
    }
    keep_file_aside(path, "was replaced by " + what + " while the program ran, so the next save does not go over it");
}

namespace {
struct FolderLockState {
    std::mutex lock;
    fs::path folder; // locked, absolute
    std::string lock_file_name;
    int fd = -1;      // the lock file, flock()ed
    int name_fd = -1; // the socket bound to the folder's path
    std::string name; // that socket's name
    std::string read_only;
    std::optional<PathEntry> identity; // of the folder locked (or made again) by this process
    bool remade_told = false;
    std::vector<std::string> notices;
    std::atomic<uint64_t> remakes{0};
};

FolderLockState& folder_lock() {
    static auto* state = new FolderLockState;
    return *state;
}

// Opens (creating it when the folder can be written) the lock file, never on a standard
// descriptor; -1 when it cannot be opened. `unwritable` says why it could not be created.
int open_lock_file(const fs::path& path, std::string& unwritable) {
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    unwritable = fd < 0 ? std::strerror(errno) : std::string();
    // A read-only folder can still hold the lock file of an earlier run: read-only, it locks as well.
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Never one of the standard descriptors, which a program started without them reopens.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = high;
    }
    return fd;
}

// 0 when locked, EWOULDBLOCK when another process holds it, another error when the file system
// has no locks.
int lock_file(int fd) {
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// The name held for a data folder: an abstract socket address (no file, gone with the process)
// made from what the folder is, not from its spelling: the device and inode of the folder it is
// in (links on the way resolved) and its own name. Any spelling of the folder (a link to it or
// on its way, a bind mount) gives the same name, and a folder made again in its place after it was
// removed takes the same name, which its first program still holds.
std::string folder_name_key(const std::string& lock_file_name, const fs::path& folder) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    std::error_code ec;
    // The folder itself may be a link: the name is that of the folder it leads to.
    fs::path real = fs::canonical(folder, ec);
    if (ec) real = folder;
    struct stat parent {};
    std::string what = real.filename().string();
    if (::stat((real.has_parent_path() ? real.parent_path() : fs::path("/")).c_str(), &parent) == 0) {
        what += "@" + std::to_string(uint64_t(parent.st_dev)) + ":" + std::to_string(uint64_t(parent.st_ino));
    } else {
        what = real.string(); // nothing to ask the system about: the spelling is all there is
    }
    for (unsigned char c : what) h = (h ^ c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return lock_file_name.substr(0, 64) + "/" + hex;
}

std::optional<PathEntry> folder_identity(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return PathEntry{uint64_t(st.st_dev), uint64_t(st.st_ino), false, 0};
}

// The socket holding the name, or -1: EADDRINUSE in `error` when another process holds it.
int bind_folder_name(const std::string& name, int& error) {
    error = 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: the first byte of the path is 0.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
    const std::string p = path.lexically_normal().string(), f = folder.string();
    return !f.empty() && p.compare(0, f.size(), f) == 0 && (p.size() == f.size() || p[f.size()] == '/');
}

// Under state.lock: the data folder, made again, is locked again.
void relock_remade_folder(FolderLockState& state) {
    std::string unwritable;
    const int fd = open_lock_file(state.folder / state.lock_file_name, unwritable);
    if (fd < 0) {
        std::fprintf(stderr, "[hsk][files] the data folder made again cannot be locked: %s\n", unwritable.c_str());
        return;
    }
    if (const int error = lock_file(fd); error == EWOULDBLOCK) {
        // Reached through another path by another program: its name is not this one's.
        std::fprintf(stderr, "[hsk][files] another program holds the lock of the data folder made again\n");
        ::close(fd);
        return;
    }
    if (state.fd >= 0) ::close(state.fd);
    state.fd = fd;
}

// Makes `dir` and the missing folders on the way to it; when the locked data folder was among
// them, tells so once and locks the new one.
bool make_folders_locked(FolderLockState& state, const fs::path& dir) {
    std::error_code ec;
    const bool inside = !state.folder.empty() && is_inside(dir, state.folder);
    const bool data_folder_missing = inside && !fs::exists(fs::symlink_status(state.folder, ec));
    fs::create_directories(dir, ec);
    if (ec) return failed(ec.message());
    // Made again by someone else since (not the folder this process locked): locked again too.
    const bool replaced =
        inside && !data_folder_missing && state.identity && folder_identity(state.folder) != state.identity;
    if (replaced) {
        std::fprintf(stderr, "[hsk][files] the data folder %s is not the one this program locked: it was made again\n",
                     state.folder.c_str());
        relock_remade_folder(state);
        state.identity = folder_identity(state.folder); // told once
        return true;
    }
    if (!data_folder_missing) return true;
    relock_remade_folder(state);
    state.identity = folder_identity(state.folder);
    state.remakes.fetch_add(1);
    if (reopen_missing_log_file(state.folder))
        std::fprintf(stderr, "[hsk][files] the log goes on here, in the data folder made again\n");
    if (!state.remade_told) {
        state.remade_told = true;
        const std::string text = "The data folder " + state.folder.string() +
                                 " was removed while the program was running. It was made again, and what is "
                                 "saved from now on is kept there; the files it held before are not in it.";
        std::fprintf(stderr, "[hsk][files] %s\n", text.c_str());
        state.notices.push_back(text);
    }
    return true;
}

bool remake_data_folders(const fs::path& dir) {
    FolderLockState& state = folder_lock();
    std::lock_guard guard(state.lock);
    std::error_code ec;
    const fs::path folder = fs::absolute(dir.empty() ? fs::path(".") : dir, ec).lexically_normal();
    if (ec || state.folder.empty() || !is_inside(folder, state.folder)) return false;
    return make_folders_locked(state, folder);
}
} // namespace

bool make_folders(const fs::path& folder) {
    FolderLockState& state = folder_lock();
    std::lock_guard guard(state.lock);
    std::error_code ec;
    return make_folders_locked(state, fs::absolute(folder, ec).lexically_normal());
}

uint64_t data_folder_remakes() { return folder_lock().remakes.load(); }

std::vector<std::string> take_folder_notices() {
    FolderLockState& state = folder_lock();
    std::lock_guard guard(state.lock);
    return std::exchange(state.notices, {});
}

DataFolderLock lock_data_folder(const fs::path& given, const std::string& lock_file_name) {
    std::error_code ec;
    fs::path folder = fs::absolute(given, ec).lexically_normal();
    if (folder.has_parent_path() && folder.filename().empty()) folder = folder.parent_path();
    const fs::path path = folder / lock_file_name;
    // A link or a folder in the lock file's place is no lock: it is moved aside for a plain file.
    if (const std::optional<PathEntry> entry = path_entry(path); entry && !entry->regular) {
        const fs::file_status st = fs::symlink_status(path, ec);
        keep_file_aside(path, fs::is_symlink(st)     ? "is a link where the program keeps its lock file"
                              : fs::is_directory(st) ? "is a folder where the program keeps its lock file"
                                                     : "is no plain file where the program keeps its lock file");
    }

    FolderLockState& state = folder_lock();
    std::lock_guard guard(state.lock);
    DataFolderLock result;
    const std::string name = folder_name_key(lock_file_name, folder);
    int name_fd = -1;
    if (state.name_fd < 0 || state.name != name) {
        int error = 0;
        name_fd = bind_folder_name(name, error);
        if (error == EADDRINUSE) {
            result.access = DataFolderAccess::InUse;
            return result;
        }
        if (name_fd < 0)
            std::fprintf(stderr, "[hsk][files] the data folder's name cannot be held: %s\n", std::strerror(error));
    }
    std::string unwritable;
    const int fd = open_lock_file(path, unwritable);
    if (fd >= 0) {
        const int error = lock_file(fd);
        if (error == EWOULDBLOCK) {
            ::close(fd);
            if (name_fd >= 0) ::close(name_fd);
            result.access = DataFolderAccess::InUse;
            return result;
        }
        // A file system without locks still serves one program.
        if (error != 0)
            std::fprintf(stderr, "[hsk][files] the data folder cannot be locked: %s\n", std::strerror(error));
        if (state.fd >= 0) ::close(state.fd);
        state.fd = fd; // held, and never closed, until the process ends
    } else {
        std::fprintf(stderr, "[hsk][files] the lock file %s cannot be opened: %s\n", path.c_str(), unwritable.c_str());
    }
    if (name_fd >= 0) {
        if (state.name_fd >= 0) ::close(state.name_fd);
        state.name_fd = name_fd;
        state.name = name;
    }
    state.folder = folder;
    state.lock_file_name = lock_file_name;
    state.identity = folder_identity(folder);
    // Read-only is the folder's state: a lock file that cannot be made for another reason is not.
    std::string read_only;
    if (::access(folder.c_str(), W_OK) != 0) read_only = std::strerror(errno);
    state.read_only = read_only;
    if (!read_only.empty()) {
        result.access = DataFolderAccess::ReadOnly;
        result.error = read_only;
    }
    return result;
}

std::string data_folder_read_only() {
    FolderLockState& state = folder_lock();
    std::lock_guard guard(state.lock);
    return state.read_only;
}

} // namespace platform
