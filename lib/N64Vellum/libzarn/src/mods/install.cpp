#include "zarn/mods/install.hpp"

#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/mods/mods.hpp"

#include "platform/platform.hpp"
#include "platform/zip_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn::mods {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntryNameLength = 1023;

fs::path with_suffix(const fs::path& path, const char* suffix) { return fs::path(path.string() + suffix); }
fs::path staged_path(const fs::path& target) { return with_suffix(target, ".new"); }

bool path_present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Removes a staged file we made; anything that is not a plain file (or a link) is left alone.
void remove_staged(const fs::path& path) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (!ec && (fs::is_regular_file(st) || fs::is_symlink(st))) fs::remove(path, ec);
}

// Windows device names (CON, NUL, COM1 ...) cannot be files there, whatever their extension.
bool is_device_name(std::string_view component) {
    std::string stem(component.substr(0, component.find('.')));
    for (auto& ch : stem) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* n : kNames)
        if (stem == n) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

// True for an entry name that stays inside the folder it is extracted to and names no device.
bool is_installable_name(const std::string& name) {
    if (name.size() > kMaxEntryNameLength || !platform::zip_entry_name_is_safe(name)) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start && is_device_name(std::string_view(name).substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// The folders between `root` and `path` are real folders, not links (which could lead out).
bool parents_inside(const fs::path& root, const fs::path& path) {
    fs::path rel = path.parent_path().lexically_relative(root);
    if (rel.empty() || rel == ".") return true;
    fs::path at = root;
    for (const auto& part : rel) {
        if (part == "..") return false;
        at /= part;
        std::error_code ec;
        fs::file_status st = fs::symlink_status(at, ec);
        if (ec || !fs::is_directory(st)) return false;
    }
    return true;
}

// Creates (or, unless `exclusive`, empties) a plain file at `path`, never through a link
// and never into a FIFO or device; -1 on failure.
int open_staged(const fs::path& path, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (exclusive) flags |= O_EXCL;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// The staged file an entry is streamed into; `bad` once a write failed.
struct StagedStream {
    int fd = -1;
    bool bad = false;
};

// The zip reader's write function: the bytes go to `offset` from the file's start. Returns the
// count, or 0 once the stream has gone bad.
size_t write_to_stream(void* opaque, uint64_t offset, const void* bytes, size_t count) {
    auto& stream = *static_cast<StagedStream*>(opaque);
    const char* data = static_cast<const char*>(bytes);
    size_t done = 0;
    while (!stream.bad && done < count) {
        ssize_t n = ::pwrite(stream.fd, data + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            stream.bad = true;
        else
            done += size_t(n);
    }
    return stream.bad ? 0 : count;
}

bool close_ok(int fd, bool ok) { return ::close(fd) == 0 && ok; }

// Reads the manifest of an archive; false when it is missing or does not parse.
bool read_manifest(const ZipModFileHandle& archive, bool& has_manifest, PendingInstall& out) {
    std::vector<char> bytes = archive.read_file("mod.json", has_manifest, kMaxManifestSize + 1);
    if (!has_manifest) return false;
    ModManifest manifest;
    std::string detail;
    if (parse_mod_manifest(manifest, bytes, detail, nullptr) != ModOpenError::Good) return false;
    out.mod_id = manifest.mod_id;
    out.display_name = manifest.display_name;
    out.version = manifest.version;
    return true;
}

// True (with the message added) when the id and version are on the incompatible list.
bool report_incompatible(const PendingInstall& p, const std::string& file_name, InstallResult& result) {
    if (!is_mod_incompatible(p.mod_id, p.version)) return false;
    result.messages.push_back("Ignoring " + file_name + " for installation. " +
                              mod_incompatibility_text(get_mod_incompatibility_reason(p.mod_id)));
    return true;
}

// Extracts one entry to the staged path of `target`; false (staged file removed) on failure.
bool extract_entry(const ZipModFileHandle& archive, const std::string& name, const fs::path& target, bool& opened) {
    opened = false;
    const fs::path staged = staged_path(target);
    if (!parents_inside(get_mods_folder_path(), target)) return false;
    int fd = open_staged(staged, false);
    if (fd < 0) return false;
    opened = true;
    // Streamed: an entry of any size costs one piece of memory.
    StagedStream stream{fd};
    const bool extracted = archive.extract_file(name, write_to_stream, &stream);
    if (!close_ok(fd, extracted && !stream.bad)) {
        remove_staged(staged);
        return false;
    }
    return true;
}

} // namespace

bool has_dll_extension(const fs::path& path) { return path.extension() == ".dll"; }

void install_mods(const std::list<fs::path>& paths, InstallCallback callback, InstallResult& result) {
    result = InstallResult();
    if (std::any_of(paths.begin(), paths.end(), has_dll_extension)) {
        result.messages.push_back("The provided mod(s) must be installed without extracting the ZIP file(s). "
                                  "Please install the mod ZIP file(s) directly.");
        return;
    }
    for (const auto& path : paths) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle archive(path, error);
        if (error != ModOpenError::Good) {
            result.messages.push_back(path.filename().string() + " is not a valid zip or mod.");
            continue;
        }
        const fs::path ext = path.extension();
        if (ext == ".ptz" || ext == ".zmod")
            install_mod_file(path, archive, callback, result);
        else
            install_mods_from_zip(path, archive, callback, result);
    }
}

void install_mod_file(const fs::path& path, const ZipModFileHandle& archive, const InstallCallback&,
                      InstallResult& result) {
    const std::string file_name = path.filename().string();
    const fs::path target = get_mods_folder_path() / path.filename();
    const fs::path staged = staged_path(target);

    PendingInstall pending;
    bool has_manifest = false;
    bool accepted = read_manifest(archive, has_manifest, pending);
    if (!has_manifest && path.extension() == ".ptz" && archive.file_exists("prism.json")) {
        pending.mod_id = pending.display_name = target.stem().string();
        pending.version = Version(0, 0, 0);
        accepted = true;
    }
    if (!accepted) pending = PendingInstall();
    if (report_incompatible(pending, file_name, result)) return;
    if (!accepted || is_device_name(file_name)) {
        result.messages.push_back(path.string() + " is not a mod.");
        // A leftover of an earlier run.
        remove_staged(staged);
        return;
    }

    // Copied without overwriting: an existing staged file (or link) makes the copy fail.
    bool ok = false;
    int fd = open_staged(staged, true);
    if (fd >= 0) {
        // Opened again for the copy: only the same kind of file, never a FIFO swapped in since.
        const int in = platform::open_regular_file(path);
        ok = in >= 0;
        char buffer[65536];
        while (ok) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            ok = write_all(fd, buffer, size_t(n));
        }
        if (in >= 0) ::close(in);
        ok = close_ok(fd, ok);
        if (!ok) remove_staged(staged);
    }
    if (!ok) {
        result.messages.push_back("Unable to install " + file_name + " to mod directory.");
        return;
    }
    pending.target = target;
    pending.replaces_existing = path_present(target);
    result.pending.push_back(std::move(pending));
}

void install_mods_from_zip(const fs::path& path, const ZipModFileHandle& archive, const InstallCallback&,
                           InstallResult& result) {
    const std::string archive_name = path.filename().string();
    const fs::path mods = get_mods_folder_path();

    // An archive that names anything outside the folder it is unpacked into is hostile as a
    // whole: none of it is installed.
    const std::vector<std::string> names = archive.all_entry_names();
    std::set<fs::path> targets;
    for (const auto& name : names) {
        const fs::path ext = fs::path(name).extension();
        if (ext != ".zmod" && ext != ".dll") continue;
        // Read as libzip gives it, the name would have a space in the NUL's place: some other
        // file than the archive names would be installed.
        if (name.find('\0') != std::string::npos) {
            std::string shown;
            for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            result.messages.push_back(archive_name + " holds a file whose name has a NUL byte in it (" + shown +
                                      "); nothing of it is installed.");
            return;
        }
        if (!is_installable_name(name)) {
            result.messages.push_back(archive_name + " holds a file whose name leads outside the mod directory (" +
                                      name + ").");
            return;
        }
        // Two files for one place: which one the user meant cannot be told, and the second would
        // overwrite the first's staged copy.
        if (!targets.insert((mods / fs::path(name)).lexically_normal()).second) {
            result.messages.push_back(archive_name + " holds more than one file named " + name + ".");
            return;
        }
    }

    std::vector<fs::path> libraries;
    long first_pending = -1;
    bool seen_mod = false;
    for (const auto& name : names) {
        if (!is_installable_name(name)) continue;
        const fs::path target = mods / fs::path(name);
        const fs::path staged = staged_path(target);
        const fs::path ext = target.extension();
        const std::string entry_file = target.filename().string();
        if (ext == ".zmod") {
            seen_mod = true;
            PendingInstall pending;
            bool opened = false;
            if (!extract_entry(archive, name, target, opened)) {
                result.messages.push_back(opened ? "Failed to install " + archive_name + " to mod directory."
                                                 : std::string("Unable to write to mod directory."));
                continue;
            }
            const std::string invalid = "Invalid mod (" + entry_file + ") in " + archive_name + ".";
            bool accepted = false;
            {
                ModOpenError error = ModOpenError::Good;
                ZipModFileHandle inner(staged, error);
                if (error != ModOpenError::Good) {
                    result.messages.push_back(invalid);
                } else {
                    bool has_manifest = false;
                    accepted = read_manifest(inner, has_manifest, pending);
                    if (!accepted) pending = PendingInstall();
                    if (report_incompatible(pending, entry_file, result)) {
                        if (!accepted) result.messages.push_back(invalid);
                        accepted = false;
                    } else if (!accepted) {
                        result.messages.push_back(invalid);
                    }
                }
            } // the inner archive is closed before its file goes
            if (!accepted) {
                remove_staged(staged);
                continue;
            }
            pending.target = target;
            pending.replaces_existing = path_present(target);
            result.pending.push_back(std::move(pending));
            if (first_pending < 0) first_pending = long(result.pending.size() - 1);
        } else if (ext == ".dll") {
            bool opened = false;
            if (!extract_entry(archive, name, target, opened)) {
                result.messages.push_back("Failed to install " + archive_name + " to mod directory.");
                continue;
            }
            libraries.push_back(target);
        }
    }

    if (!libraries.empty()) {
        if (first_pending < 0) {
            for (const auto& lib : libraries) remove_staged(staged_path(lib));
        } else {
            PendingInstall& owner = result.pending[size_t(first_pending)];
            for (const auto& lib : libraries) {
                owner.extra_files.push_back(lib);
                if (path_present(lib)) owner.replaces_existing = true;
            }
        }
    }
    if (!seen_mod) result.messages.push_back("No mods found in " + archive_name + ".");
}

void replace_file_with_new(std::vector<std::string>& errors, const fs::path& target) {
    const fs::path backup = with_suffix(target, ".old");
    const fs::path staged = staged_path(target);
    const std::string failed = "Unable to rename " + target.filename().string() + ".";
    std::error_code ec;
    const bool had_target = path_present(target);
    if (had_target) {
        remove_staged(backup);
        fs::rename(target, backup, ec);
        if (ec) {
            std::fprintf(stderr, "[mods] %s cannot be renamed to %s: %s; the installed one stays\n", target.c_str(),
                         backup.filename().c_str(), ec.message().c_str());
            remove_staged(staged);
            errors.push_back(failed);
            return;
        }
    }
    fs::rename(staged, target, ec);
    if (ec) {
        std::fprintf(stderr, "[mods] %s cannot be renamed to %s: %s\n", staged.c_str(), target.filename().c_str(),
                     ec.message().c_str());
        remove_staged(staged);
        std::error_code back;
        if (had_target) fs::rename(backup, target, back);
        errors.push_back(failed);
        return;
    }
    if (had_target) {
        // The old file is gone for good only now; a folder that was replaced stays as ".old".
        std::error_code rm;
        fs::remove(backup, rm);
    }
}

void commit_pending_installs(InstallResult& result, std::vector<std::string>& errors) {
    errors.clear();
    for (const auto& p : result.pending) {
        replace_file_with_new(errors, p.target);
        for (const auto& extra : p.extra_files) replace_file_with_new(errors, extra);
    }
}

void discard_pending_installs(InstallResult& result, std::vector<std::string>& errors) {
    errors.clear();
    for (const auto& p : result.pending) {
        remove_staged(staged_path(p.target));
        for (const auto& extra : p.extra_files) remove_staged(staged_path(extra));
    }
}

} // namespace zarn::mods
