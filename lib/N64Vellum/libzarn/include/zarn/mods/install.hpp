// Installing mods and texture packs the user hands over: staging writes each beside its final
// place as "<name>.new" and describes it; a commit then swaps the staged files in (the old one
// kept as "<name>.old" only while the swap runs), or a discard deletes them. Nothing outside
// the mods folder is ever written, and staging never touches an installed file.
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
    std::filesystem::path target;                   // staged as target + ".new"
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
// ".zmod" mods and ".dll" libraries. Every problem is a message in `result`.
void install_mods(const std::list<std::filesystem::path>& paths, InstallCallback callback, InstallResult& result);
void install_mod_file(const std::filesystem::path& path, const ZipModFileHandle& archive,
                      const InstallCallback& callback, InstallResult& result);
void install_mods_from_zip(const std::filesystem::path& path, const ZipModFileHandle& archive,
                           const InstallCallback& callback, InstallResult& result);
bool has_dll_extension(const std::filesystem::path& path);

// Swaps target + ".new" in for target; appends "Unable to rename <name>." on failure.
void replace_file_with_new(std::vector<std::string>& errors, const std::filesystem::path& target);
void commit_pending_installs(InstallResult& result, std::vector<std::string>& errors);
void discard_pending_installs(InstallResult& result, std::vector<std::string>& errors);

} // namespace zarn::mods
