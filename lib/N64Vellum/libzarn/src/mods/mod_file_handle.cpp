/*
 * Gives a mod's files one reading interface over two kinds of source: a zip archive, from disk or
 * memory, and a plain folder. A constructor reports through its `error` argument whether the
 * source opened, and the methods then work on the archive or root folder it stored. Names are
 * screened by `zip_entry_name_is_safe` before any lookup, so a name that would be refused in a zip
 * is refused in a folder too. Reads are capped in size and give either the whole file or nothing.
 * When a read fails, `unreadable_reason` looks at the file again and words the cause for the user.
 */
#include "zarn/mods/mod_file_handle.hpp"

#include "platform/zip_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn::mods {

namespace fs = std::filesystem;

namespace {
// Only a file error keeps its own code; every other failed status is reported as an invalid zip.
ModOpenError to_open_error(platform::ZipReader::OpenStatus s) {
    switch (s) {
    case platform::ZipReader::OpenStatus::Ok: return ModOpenError::Good;
    case platform::ZipReader::OpenStatus::FileError: return ModOpenError::FileError;
    default: return ModOpenError::InvalidZip;
    }
}
} // namespace

ZipModFileHandle::ZipModFileHandle(const fs::path& file, ModOpenError& error) {
    platform::ZipReader::OpenStatus status;
    archive = platform::ZipReader::open_file(file, status);
    error = to_open_error(status);
}

ZipModFileHandle::ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error) {
    platform::ZipReader::OpenStatus status;
    archive = platform::ZipReader::open_memory(bytes, status);
    error = to_open_error(status);
}

ZipModFileHandle::~ZipModFileHandle() = default;

// `exists` means the whole entry was read, not just that it is in the archive: a damaged or
// oversized entry also gives false. A caller can lower the cap with `max_size` but cannot raise it
// above `kMaxModFileSize`.
std::vector<char> ZipModFileHandle::read_file(const std::string& name, bool& exists, uint64_t max_size) const {
    std::vector<char> out;
    exists = archive && platform::zip_entry_name_is_safe(name) &&
             archive->read(name, out, std::min(max_size, kMaxModFileSize)) == platform::ZipReader::ReadStatus::Ok;
    // A failed read may have left part of the data in `out`; the caller must not see it.
    if (!exists) out.clear();
    return out;
}

// Looks only for the entry, so `read_file` can still fail on a name that is found here.
bool ZipModFileHandle::file_exists(const std::string& name) const {
    return archive && platform::zip_entry_name_is_safe(name) && archive->contains(name);
}

bool ZipModFileHandle::extract_file(const std::string& name,
                                    size_t (*write)(void* opaque, uint64_t offset, const void* bytes, size_t count),
                                    void* opaque) const {
    return archive && platform::zip_entry_name_is_safe(name) && archive->extract(name, write, opaque);
}

// Leaves out the names that `read_file` and `file_exists` would refuse, so what is listed here can
// be passed on to them.
std::vector<std::string> ZipModFileHandle::safe_entry_names() const {
    std::vector<std::string> names;
    if (!archive) return names;
    for (auto& n : archive->entry_names())
        if (platform::zip_entry_name_is_safe(n)) names.push_back(std::move(n));
    return names;
}

// Unfiltered, unlike `safe_entry_names`: a name from this list may be refused by the other
// methods.
std::vector<std::string> ZipModFileHandle::all_entry_names() const {
    return archive ? archive->entry_names() : std::vector<std::string>{};
}

// `fs::status` follows links, so the mod folder itself may be a link to a folder, while links
// below it are refused by `plain_file_in`.
LooseModFileHandle::LooseModFileHandle(const fs::path& folder, ModOpenError& error) : root(folder) {
    std::error_code ec;
    fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::exists(st))
        error = ModOpenError::FileError;
    else if (!fs::is_directory(st))
        error = ModOpenError::NotAFileOrFolder;
    else
        error = ModOpenError::Good;
}

namespace {
// The file's path when `name` is a regular file inside `root` reached without following any
// symbolic link; empty otherwise.
fs::path plain_file_in(const fs::path& root, const std::string& name) {
    // A trailing slash names a folder, which is never a plain file.
    if (!platform::zip_entry_name_is_safe(name) || name.back() == '/') return {};
    fs::path path = root;
    fs::path rel = fs::path(name);
    std::error_code ec;
    // Walks down one component at a time, since a check of the full path alone would miss a linked
    // folder in the middle. For "a/b.txt", root/a must be a real folder and root/a/b.txt a regular
    // file.
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        path /= *it;
        fs::file_status st = fs::symlink_status(path, ec);
        if (ec || fs::is_symlink(st)) return {};
        bool last = std::next(it) == rel.end();
        if (last ? !fs::is_regular_file(st) : !fs::is_directory(st)) return {};
    }
    return path;
}
} // namespace

std::vector<char> LooseModFileHandle::read_file(const std::string& name, bool& exists, uint64_t max_size) const {
    exists = false;
    fs::path path = plain_file_in(root, name);
    if (path.empty()) return {};
    // O_NOFOLLOW: a link swapped in after the check above is still refused; O_NONBLOCK keeps
    // a FIFO from stalling the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<char> data;
    struct stat st;
    // Type and size are asked of the open descriptor, not the path, so they describe the very file
    // that is read below even if the path has changed since.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              uint64_t(st.st_size) <= std::min(max_size, kMaxModFileSize);
    if (ok) {
        data.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < data.size()) {
            // `read` may return fewer bytes than asked for, so the loop goes on from `done`; a
            // call interrupted by a signal is simply repeated.
            ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero here means the file ended before the size `fstat` gave, so it shrank meanwhile;
            // that counts as a failure rather than returning a short file.
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
    }
    ::close(fd);
    if (!ok) return {};
    exists = true;
    return data;
}

bool LooseModFileHandle::file_exists(const std::string& name) const { return !plain_file_in(root, name).empty(); }

std::string ModFileHandle::unreadable_reason(const std::string&, uint64_t) const { return {}; }

// Reads the entry again just to learn its status, so it costs as much as `read_file` and needs the
// same `max_size` to reach the same verdict. An empty result means there is nothing to explain.
// The texts start with a verb so that they can follow a file name.
std::string ZipModFileHandle::unreadable_reason(const std::string& name, uint64_t max_size) const {
    if (!archive || !platform::zip_entry_name_is_safe(name)) return {};
    std::vector<char> out;
    switch (archive->read(name, out, std::min(max_size, kMaxModFileSize))) {
    case platform::ZipReader::ReadStatus::TooLarge: {
        const std::optional<uint64_t> claimed = archive->recorded_size(name);
        return "is too large: it claims " + (claimed ? std::to_string(*claimed) : std::string("more")) +
               " bytes, the cap is " + std::to_string(std::min(max_size, kMaxModFileSize)) + " bytes";
    }
    case platform::ZipReader::ReadStatus::Corrupt:
        return "is damaged in its archive (its data does not match its recorded size or checksum)";
    default: return {};
    }
}

// Meant for after a failed `read_file`: a file that is there and passes every check still gets the
// general text at the end.
std::string LooseModFileHandle::unreadable_reason(const std::string& name, uint64_t max_size) const {
    if (!platform::zip_entry_name_is_safe(name)) return {};
    std::error_code ec;
    // Looks at the last component itself instead of following it, so a link is named as one.
    const fs::file_status st = fs::symlink_status(root / name, ec);
    if (ec || !fs::exists(st)) return {};
    if (fs::is_symlink(st)) return "is a symbolic link, which a mod's files may not be";
    if (fs::is_directory(st)) return "is a folder";
    if (!fs::is_regular_file(st)) return "is not a regular file";
    const uint64_t size = fs::file_size(root / name, ec);
    if (!ec && size > std::min(max_size, kMaxModFileSize))
        return "is too large: it is " + std::to_string(size) + " bytes, the cap is " +
               std::to_string(std::min(max_size, kMaxModFileSize)) + " bytes";
    // Also reached when a folder on the way is a link: `plain_file_in` refuses that, but the
    // checks above see only the end of the path.
    return "could not be read";
}

} // namespace zarn::mods
