// Installing mods and texture packs the user hands over: staging writes each beside its final
// place under a name of this process's own (staged_install_path) and describes it; a commit then
// swaps the staged files in (the old one kept as "<name>.old" only while the swap runs), or a
// discard deletes them. Nothing outside the mods folder is ever written, staging never touches an
// installed file, and what an install of an ended process left behind is cleared.
#pragma once

#include "zarn/version.hpp"

#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace zarn::mods {

class ZipModFileHandle;

struct PendingInstall {
    std::string mod_id;
    std::string display_name;
    Version version{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::filesystem::path target;                   // staged at staged_install_path(target)
    std::vector<std::filesystem::path> extra_files; // native libraries, staged the same way
    bool replaces_existing = false;
};

struct InstallResult {
    std::vector<std::string> messages;
    std::vector<PendingInstall> pending;
};

// Handed on to the per-file steps; none calls it.
using InstallCallback = std::function<void()>;

// ".zmod" and ".ptz" files are mods (or a texture pack); any other zip is an archive of
// ".zmod" mods and native libraries (".so", and ".dll" for Windows). Every problem is a message in
// `result`, with its cause where the system gave one.
void install_mods(const std::list<std::filesystem::path>& paths, InstallCallback callback, InstallResult& result);
void install_mod_file(const std::filesystem::path& path, const ZipModFileHandle& archive,
                      const InstallCallback& callback, InstallResult& result);
void install_mods_from_zip(const std::filesystem::path& path, const ZipModFileHandle& archive,
                           const InstallCallback& callback, InstallResult& result);
bool has_dll_extension(const std::filesystem::path& path);

// Where this process stages a target: "<name>.<process>.new" beside it, the process named by its
// id and its start, so that no other install's leftover is ever in the way; a short name of its
// own (".zarn-<hash>.<process>.new") where that would be too long for the file system.
std::filesystem::path staged_install_path(const std::filesystem::path& target);
// The same, once what an install of an earlier version left under the shared name "<name>.new"
// is gone (nothing would ever finish it): for a caller about to stage there.
std::filesystem::path begin_staging(const std::filesystem::path& target);
// Whether a file name is one staged_install_path gives (of any process).
bool is_staged_install_name(const std::string& file_name);
// An install stopped between its two renames (killed) leaves "<name>.old" and no "<name>": the
// staged copy of that ended process is put in place when it is whole, else the old one is renamed
// back; one line either way. Nothing is done while an install of a running process may be there.
void recover_interrupted_installs(const std::filesystem::path& folder);
// Removes what installs of processes that no longer run left staged in the folder (nothing would
// ever finish them), after recover_interrupted_installs.
void clear_stale_installs(const std::filesystem::path& folder);
// What is at target when the commit keeps it aside instead of replacing it (the installer did not
// put it there): "a folder, not a mod", "a link", "a file that is no mod" ...; empty otherwise.
std::string foreign_entry_at(const std::filesystem::path& target);
// Test seam: called by a commit between its two renames (the old file moved away, the staged one
// not yet in place).
void set_install_swap_seam(std::function<void(const std::filesystem::path& target)> seam);

// Swaps the staged file in for target (what foreign_entry_at names is kept aside first); appends
// "Unable to rename <name>." on failure.
void replace_file_with_new(std::vector<std::string>& errors, const std::filesystem::path& target);
void commit_pending_installs(InstallResult& result, std::vector<std::string>& errors);
void discard_pending_installs(InstallResult& result, std::vector<std::string>& errors);

} // namespace zarn::mods
