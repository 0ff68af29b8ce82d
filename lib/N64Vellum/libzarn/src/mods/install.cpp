#include "zarn/mods/install.hpp"

#include "zarn/mods/manifest.hpp"
#include "zarn/mods/mod_code.hpp"
#include "zarn/mods/mod_file_handle.hpp"
#include "zarn/mods/mods.hpp"

#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/zip_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn::mods {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxEntryNameLength = 1023;

fs::path with_suffix(const fs::path& path, const char* suffix) { return fs::path(path.string() + suffix); }

// A process by its id and its start (in clock ticks since the boot): an id alone may be taken by a
// later process once its own has ended.
struct ProcessMark {
    long long pid = 0;
    unsigned long long start = 0;
};

// The start of a process as /proc gives it; nothing when it does not run (or /proc cannot say).
std::optional<unsigned long long> process_start(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (in parentheses) may hold anything: the fields are counted after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22 && fields >> field; ++n)
        if (n == 22) return std::strtoull(field.c_str(), nullptr, 10);
    return std::nullopt;
}

// Made again in a forked child: its staged files are its own, and go when it ends.
std::string own_mark() {
    static std::mutex lock;
    static pid_t marked = 0;
    static std::string mark;
    std::lock_guard guard(lock);
    if (marked != ::getpid()) {
        marked = ::getpid();
        const std::optional<unsigned long long> start = process_start("self");
        mark = std::to_string(marked) + "-" + std::to_string(start.value_or(0));
    }
    return mark;
}

// Whether the process a staged name belongs to has ended.
bool process_ended(const ProcessMark& mark) {
    if (mark.pid <= 0 || mark.pid > 0x7FFFFFFF) return false;
    if (::kill(pid_t(mark.pid), 0) != 0 && errno == ESRCH) return true;
    const std::optional<unsigned long long> start = process_start(std::to_string(mark.pid));
    return start && mark.start != 0 && *start != mark.start;
}

// A short name for a target whose own name with a suffix would be too long for its folder:
// ".zarn-<hash of the name>".
std::string short_name(const std::string& name) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(".zarn-") + hex;
}

size_t name_max(const fs::path& folder) {
    const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? size_t(n) : 255;
}

// target + suffix beside it, or the short name + suffix when that is too long a name.
fs::path sibling_name(const fs::path& target, const std::string& suffix) {
    const std::string name = target.filename().string();
    if (name.size() + suffix.size() <= name_max(target.parent_path())) return with_suffix(target, suffix.c_str());
    return target.parent_path() / (short_name(name) + suffix);
}

// The parts of a staged name: "<name>.<pid>-<start>.new"; false for any other name.
bool parse_staged_name(const std::string& name, std::string& prefix, ProcessMark& mark) {
    constexpr std::string_view kNew = ".new";
    if (name.size() <= kNew.size() || name.compare(name.size() - kNew.size(), kNew.size(), kNew) != 0) return false;
    const std::string stem = name.substr(0, name.size() - kNew.size());
    const size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string id = stem.substr(dot + 1);
    const size_t dash = id.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == id.size() ||
        id.find_first_not_of("0123456789-") != std::string::npos || id.find('-', dash + 1) != std::string::npos ||
        dash > 10 || id.size() - dash - 1 > 20)
        return false;
    prefix = stem.substr(0, dot);
    mark.pid = std::atoll(id.substr(0, dash).c_str());
    mark.start = std::strtoull(id.c_str() + dash + 1, nullptr, 10);
    return true;
}

fs::path staged_path(const fs::path& target) { return staged_install_path(target); }
// Where installs staged before a process had names of its own: "<name>.new".
fs::path shared_staged_path(const fs::path& target) { return with_suffix(target, ".new"); }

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

// A staged file or folder nothing will ever commit (a link is removed, never followed).
void remove_leftover(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec) return;
    if (fs::is_directory(st))
        fs::remove_all(path, ec);
    else if (fs::is_regular_file(st) || fs::is_symlink(st))
        fs::remove(path, ec);
    if (!ec) std::fprintf(stderr, "[mods] removed %s, left by an install that never finished\n", path.c_str());
}

// Before staging target: what an earlier install left under the shared name of older versions.
void clear_shared_leftover(const fs::path& target) {
    const fs::path shared = shared_staged_path(target);
    if (path_present(shared)) remove_leftover(shared);
}

// The system's words for the last failure, as the end of an installer message.
std::string reason(int error) {
    return error == 0 ? std::string() : std::string(" Reason: ") + std::strerror(error) + ".";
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

// True for an entry name that stays inside the folder it is extracted to.
bool stays_inside(const std::string& name) {
    return name.size() <= kMaxEntryNameLength && platform::zip_entry_name_is_safe(name);
}

// True for an entry name with a part that names a device.
bool names_device(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end > start && is_device_name(std::string_view(name).substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool is_installable_name(const std::string& name) { return stays_inside(name) && !names_device(name); }

// A native library this build or a Windows one loads.
bool is_native_library(const fs::path& path) {
    return has_dll_extension(path) || path.extension() == kNativeLibraryExtension;
}

// An extension the installer takes only in lower case.
bool has_extension_in_other_case(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return (ext == ".zmod" || ext == ".ptz" || ext == ".dll" || ext == kNativeLibraryExtension) &&
           ext != path.extension().string();
}

// Whether a mod or library already staged by this install goes to target.
bool staged_already(const InstallResult& result, const fs::path& target) {
    const fs::path t = target.lexically_normal();
    for (const PendingInstall& p : result.pending) {
        if (p.target.lexically_normal() == t) return true;
        for (const fs::path& extra : p.extra_files)
            if (extra.lexically_normal() == t) return true;
    }
    return false;
}

std::string given_twice(const std::string& name) {
    // Which one the user meant cannot be told, and a drop with a message installs nothing.
    return "Two of the files given are named " + name + "; which one is meant cannot be told, so neither is installed.";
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
// and never into a FIFO or device; -1 on failure, with errno saying why.
int open_staged(const fs::path& path, bool exclusive) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (exclusive) flags |= O_EXCL;
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool write_all(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The staged file an entry is streamed into; `bad` (with the error) once a write failed.
struct StagedStream {
    int fd = -1;
    bool bad = false;
    int error = 0;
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
        if (n <= 0) {
            stream.bad = true;
            stream.error = n < 0 ? errno : EIO;
        } else
            done += size_t(n);
    }
    return stream.bad ? 0 : count;
}

// Why the staged file `path` could not be created: the system's words, or the cause they hide.
std::string staging_failure(int error, const fs::path& path) {
    const std::optional<platform::PathEntry> there = platform::path_entry(path);
    if (error == ELOOP || error == EINVAL || (error == EEXIST && there && !there->regular))
        return " Reason: something that is no plain file (a link or a device) is in its place.";
    // The name is this process's own: it is there only while an install of it waits for its answer.
    if (error == EEXIST) return " Reason: an install of the same name is still waiting to be finished.";
    return reason(error);
}

std::function<void(const fs::path&)> swap_seam;

bool is_mod_archive_name(const fs::path& path) { return path.extension() == ".zmod" || path.extension() == ".ptz"; }

// A mod file at its place: an archive that opens and holds a manifest ("prism.json" for a pack).
bool is_mod_archive(const fs::path& path) {
    ModOpenError error = ModOpenError::Good;
    ZipModFileHandle archive(path, error);
    if (error != ModOpenError::Good) return false;
    return archive.file_exists("mod.json") || (path.extension() == ".ptz" && archive.file_exists("prism.json"));
}

bool is_pack_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec)) &&
           fs::is_regular_file(fs::symlink_status(path / "prism.json", ec));
}

// Whether `entry` (the staged copy or the old one of `target`) is what an install puts there:
// a pack folder for a folder, a mod archive for a mod's name, any plain file for a library.
bool is_installable_copy(const fs::path& entry, const fs::path& target) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec) return false;
    if (fs::is_directory(st)) return is_pack_folder(entry);
    if (!fs::is_regular_file(st)) return false;
    return is_mod_archive_name(target) ? is_mod_archive(entry) : is_native_library(target);
}

// The description, for the user, of what is at target when the installer would not replace it
// (it did not put it there); empty when nothing is there or it is an installed mod or library.
std::string foreign_entry(const fs::path& target) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (ec || !fs::exists(st)) return {};
    const bool staged_folder = fs::is_directory(fs::symlink_status(staged_path(target), ec));
    if (fs::is_symlink(st)) return "a link";
    if (fs::is_directory(st)) return staged_folder && is_pack_folder(target) ? std::string() : "a folder, not a mod";
    if (!fs::is_regular_file(st)) return "something that is no plain file";
    if (staged_folder || !is_installable_copy(target, target)) return "a file that is no mod";
    return {};
}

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

// Extracts one entry to the staged path of `target`; false (staged file removed) on failure,
// with the cause to append to the message in `why`.
bool extract_entry(const ZipModFileHandle& archive, const std::string& name, const fs::path& target, bool& opened,
                   std::string& why) {
    opened = false;
    why.clear();
    const fs::path staged = staged_path(target);
    if (!parents_inside(get_mods_folder_path(), target)) {
        why = " Reason: a folder on its way is missing, or is a link.";
        return false;
    }
    clear_shared_leftover(target);
    int fd = open_staged(staged, true);
    if (fd < 0) {
        why = staging_failure(errno, staged);
        return false;
    }
    opened = true;
    // Streamed: an entry of any size costs one piece of memory.
    StagedStream stream{fd};
    const bool extracted = archive.extract_file(name, write_to_stream, &stream);
    const bool closed = ::close(fd) == 0;
    const int close_error = closed ? 0 : errno;
    if (!extracted || stream.bad || !closed) {
        why = stream.bad ? reason(stream.error) : !closed ? reason(close_error) : std::string();
        remove_staged(staged);
        return false;
    }
    return true;
}

} // namespace

bool has_dll_extension(const fs::path& path) { return path.extension() == ".dll"; }

fs::path staged_install_path(const fs::path& target) { return sibling_name(target, "." + own_mark() + ".new"); }

fs::path begin_staging(const fs::path& target) {
    clear_shared_leftover(target);
    return staged_install_path(target);
}

bool is_staged_install_name(const std::string& file_name) {
    std::string prefix;
    ProcessMark mark;
    return parse_staged_name(file_name, prefix, mark);
}

void set_install_swap_seam(std::function<void(const fs::path& target)> seam) { swap_seam = std::move(seam); }

std::string foreign_entry_at(const fs::path& target) { return foreign_entry(target); }

void recover_interrupted_installs(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> lone_old;
    std::map<std::string, std::vector<std::pair<fs::path, ProcessMark>>> staged_of; // by target name
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::string prefix;
        ProcessMark mark;
        if (parse_staged_name(name, prefix, mark))
            staged_of[prefix].emplace_back(it->path(), mark);
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0 && name.rfind(".zarn-", 0) != 0)
            lone_old.push_back(it->path());
    }
    for (const fs::path& old : lone_old) {
        const std::string name = old.filename().string();
        const fs::path target = folder / name.substr(0, name.size() - 4);
        // Only what an install moves there: a mod, a library or a pack folder, never another ".old".
        if (path_present(target) || !(is_mod_archive_name(target) || is_native_library(target) || is_pack_folder(old)))
            continue;
        // An install of a process that still runs may be between its renames right now.
        const auto staged = staged_of.find(target.filename().string());
        const std::vector<std::pair<fs::path, ProcessMark>> none;
        const auto& copies = staged == staged_of.end() ? none : staged->second;
        if (std::any_of(copies.begin(), copies.end(), [](const auto& c) { return !process_ended(c.second); })) continue;
        const auto whole = std::find_if(copies.begin(), copies.end(),
                                        [&target](const auto& c) { return is_installable_copy(c.first, target); });
        std::error_code rc;
        if (whole != copies.end()) {
            fs::rename(whole->first, target, rc);
            if (rc) continue;
            std::printf("Finished the install of %s that was stopped between its two renames\n",
                        target.filename().c_str());
            // The old version would have gone with the swap; a folder is kept, not removed.
            if (fs::is_regular_file(fs::symlink_status(old, rc)))
                fs::remove(old, rc);
            else
                platform::keep_file_aside(old, "was left by an install that was stopped");
            continue;
        }
        fs::rename(old, target, rc);
        if (!rc)
            std::printf("Renamed %s back to %s: an install was stopped between its two renames\n", name.c_str(),
                        target.filename().c_str());
    }
}

void clear_stale_installs(const fs::path& folder) {
    // A lone ".old" first: its staged copy may be what is put in place.
    recover_interrupted_installs(folder);
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string prefix;
        ProcessMark mark;
        if (parse_staged_name(it->path().filename().string(), prefix, mark) && process_ended(mark))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale) remove_leftover(path);
}

void install_mods(const std::list<fs::path>& paths, InstallCallback callback, InstallResult& result) {
    result = InstallResult();
    if (std::any_of(paths.begin(), paths.end(), is_native_library)) {
        result.messages.push_back("The provided mod(s) must be installed without extracting the ZIP file(s). "
                                  "Please install the mod ZIP file(s) directly.");
        return;
    }
    // The folder may have gone with the data folder; what a killed install left in it goes.
    const fs::path mods = get_mods_folder_path();
    if (!platform::make_folders(mods))
        std::fprintf(stderr, "[mods] the mods folder %s cannot be made: %s\n", mods.c_str(),
                     platform::last_write_error().c_str());
    clear_stale_installs(mods);
    for (const auto& path : paths) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle archive(path, error);
        if (error != ModOpenError::Good) {
            result.messages.push_back(path.filename().string() + " is not a valid zip or mod.");
            continue;
        }
        const fs::path ext = path.extension();
        if (ext == ".ptz" || ext == ".zmod") {
            install_mod_file(path, archive, callback, result);
        } else {
            if (has_extension_in_other_case(path))
                std::fprintf(stderr,
                             "[mods] %s is read as an archive of mods: only a name ending in \".zmod\" or \".ptz\" "
                             "(in lower case) is one mod\n",
                             path.c_str());
            install_mods_from_zip(path, archive, callback, result);
        }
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
    if (!accepted) {
        result.messages.push_back(path.string() + " is not a mod.");
        // A leftover of an earlier run.
        clear_shared_leftover(target);
        return;
    }
    if (is_device_name(file_name)) {
        result.messages.push_back(file_name + " has a name that Windows keeps for a device, so it cannot be installed. "
                                              "Rename the file and install it again.");
        return;
    }
    if (staged_already(result, target)) {
        result.messages.push_back(given_twice(file_name));
        return;
    }

    // Copied without overwriting: an existing staged file (or link) makes the copy fail.
    clear_shared_leftover(target);
    bool ok = false;
    int error = 0;
    int fd = open_staged(staged, true);
    if (fd < 0) {
        error = errno;
    } else {
        // Opened again for the copy: only the same kind of file, never a FIFO swapped in since.
        const int in = platform::open_regular_file(path);
        ok = in >= 0;
        if (!ok) error = errno;
        char buffer[65536];
        while (ok) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                if (!ok) error = errno;
                break;
            }
            ok = write_all(fd, buffer, size_t(n));
            if (!ok) error = errno;
        }
        if (in >= 0) ::close(in);
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (!ok) remove_staged(staged);
    }
    if (!ok) {
        result.messages.push_back("Unable to install " + file_name + " to mod directory." +
                                  (fd < 0 ? staging_failure(error, staged) : reason(error)));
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
        if (has_extension_in_other_case(fs::path(name)))
            std::fprintf(stderr,
                         "[mods] %s in %s is passed over: only names ending in \".zmod\", \".dll\" or \"%s\" "
                         "(in lower case) are installed from an archive\n",
                         name.c_str(), archive_name.c_str(), kNativeLibraryExtension);
        if (ext != ".zmod" && !is_native_library(fs::path(name))) continue;
        // Read as libzip gives it, the name would have a space in the NUL's place: some other
        // file than the archive names would be installed.
        if (name.find('\0') != std::string::npos) {
            std::string shown;
            for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            result.messages.push_back(archive_name + " holds a file whose name has a NUL byte in it (" + shown +
                                      "); nothing of it is installed.");
            return;
        }
        if (!stays_inside(name)) {
            result.messages.push_back(archive_name + " holds a file whose name leads outside the mod directory (" +
                                      name + ").");
            return;
        }
        if (names_device(name)) {
            result.messages.push_back(archive_name + " holds a file whose name Windows keeps for a device (" + name +
                                      "); nothing of it is installed.");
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
        if ((ext == ".zmod" || is_native_library(target)) && staged_already(result, target)) {
            if (ext == ".zmod") seen_mod = true;
            result.messages.push_back(given_twice(entry_file));
            continue;
        }
        if (ext == ".zmod") {
            seen_mod = true;
            PendingInstall pending;
            bool opened = false;
            std::string why;
            if (!extract_entry(archive, name, target, opened, why)) {
                result.messages.push_back(opened ? "Failed to install " + archive_name + " to mod directory." + why
                                                 : "Unable to write to mod directory." + why);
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
        } else if (is_native_library(target)) {
            bool opened = false;
            std::string why;
            if (!extract_entry(archive, name, target, opened, why)) {
                result.messages.push_back("Failed to install " + archive_name + " to mod directory." + why);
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
    const fs::path backup = sibling_name(target, ".old");
    const fs::path staged = staged_path(target);
    const std::string failed = "Unable to rename " + target.filename().string() + ".";
    std::error_code ec;
    // What the installer did not put there (a folder, a link, a file that is no mod) is the
    // user's: moved (or copied) aside unchanged, never removed.
    if (const std::string foreign = foreign_entry(target); !foreign.empty()) {
        if (platform::keep_file_aside(target, "is " + foreign + ", where a mod was installed").empty()) {
            std::fprintf(stderr, "[mods] %s is %s and cannot be kept aside; nothing is installed there\n",
                         target.c_str(), foreign.c_str());
            remove_staged(staged);
            errors.push_back(failed);
            return;
        }
    }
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
    if (had_target && swap_seam) swap_seam(target);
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
        // The old file (or pack folder) is gone for good only now; a link goes, never its target.
        std::error_code rm;
        if (fs::is_directory(fs::symlink_status(backup, rm)))
            fs::remove_all(backup, rm);
        else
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
