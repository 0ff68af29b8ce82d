// Installing dropped files.
#include "zarnui/drop_files.hpp"

#include "zarnui/config.hpp"

#include "zarnui/mod_menu.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_state.hpp"

#include "platform/files.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarn/version.hpp"

#include <algorithm>
#include <cstdio>
#include <list>
#include <memory>

namespace zarnui {

namespace {

void append_line(std::string& text, const std::string& line) {
    if (!text.empty()) text += "\n";
    text += line;
}

void refresh_menu_after_install() {
    // The mods page is built when it is first shown, from the mods scanned by then: the installed
    // files are scanned here, so a page built after this drop lists them as well as one that exists.
    zarn::mods::scan_mods_folder();
    ContextId previous = try_close_current_context();
    refresh_mod_menu(false);
    if (previous.id != ContextId{}.id) previous.open();
}

namespace fs = std::filesystem;

// A folder with "prism.json" at its root, as the mods folder's scan lists it.
bool is_texture_pack_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && fs::is_regular_file(path / "prism.json", ec);
}

// Copies the folders and plain files of `from` into the new folder `to` (links and devices are
// left out: they could lead anywhere); false when anything could not be copied. `created`: `to`
// was made here.
bool copy_plain_tree(const fs::path& from, const fs::path& to, bool& created, std::string& why) {
    std::error_code ec;
    created = fs::create_directory(to, ec) && !ec;
    if (!created) {
        why = ec ? ec.message() : "its staged folder is already there";
        return false;
    }
    fs::recursive_directory_iterator it(from, fs::directory_options::none, ec), end;
    if (ec) {
        why = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            why = ec.message();
            return false;
        }
        const fs::path rel = it->path().lexically_relative(from);
        const fs::file_status st = it->symlink_status(ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        if (fs::is_directory(st)) {
            fs::create_directory(to / rel, ec);
        } else if (fs::is_regular_file(st)) {
            fs::copy_file(it->path(), to / rel, fs::copy_options::none, ec);
        } else {
            std::fprintf(stderr, "[mods] %s is not a plain file: left out of the pack\n", it->path().c_str());
            if (fs::is_symlink(st)) it.disable_recursion_pending();
        }
        if (ec) {
            why = ec.message();
            return false;
        }
    }
    return true;
}

// Stages each dropped texture-pack folder beside its place in the mods folder, as the installer
// stages files; the other paths are the installer's. The staged folders made are added to `made`.
void stage_texture_pack_folders(std::list<fs::path>& paths, zarn::mods::InstallResult& result,
                                std::vector<fs::path>& made) {
    if (std::none_of(paths.begin(), paths.end(), is_texture_pack_folder)) return;
    const fs::path mods = zarn::mods::get_mods_folder_path();
    if (!platform::make_folders(mods))
        std::fprintf(stderr, "[mods] the mods folder %s cannot be made: %s\n", mods.c_str(),
                     platform::last_write_error().c_str());
    zarn::mods::clear_stale_installs(mods);
    for (auto it = paths.begin(); it != paths.end();) {
        if (!is_texture_pack_folder(*it)) {
            ++it;
            continue;
        }
        fs::path folder = it->lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();
        const std::string name = folder.filename().string();
        const fs::path target = mods / name;
        const fs::path staged = zarn::mods::begin_staging(target);
        std::error_code ec;
        bool created = false;
        std::string why;
        if (fs::exists(fs::symlink_status(staged, ec))) {
            // This process's own name: an install of the same pack still waits for its answer.
            result.messages.push_back("Unable to install " + name +
                                      " to mod directory. Reason: an install of the same name is still waiting to "
                                      "be finished.");
        } else if (!copy_plain_tree(*it, staged, created, why)) {
            if (created) fs::remove_all(staged, ec);
            result.messages.push_back("Unable to install " + name + " to mod directory." +
                                      (why.empty() ? std::string() : " Reason: " + why + "."));
        } else {
            made.push_back(staged);
            zarn::mods::PendingInstall pending;
            pending.mod_id = pending.display_name = name;
            pending.version = zarn::Version(0, 0, 0);
            pending.target = target;
            pending.replaces_existing = fs::exists(fs::symlink_status(target, ec));
            result.pending.push_back(std::move(pending));
        }
        it = paths.erase(it);
    }
}

// The same file (or folder) dropped twice is installed once: its second copy would find the
// first one's staged file in its way and fail the whole drop.
std::list<fs::path> without_repeats(const std::vector<fs::path>& files) {
    std::list<fs::path> kept;
    for (const fs::path& file : files) {
        const bool repeat = std::any_of(kept.begin(), kept.end(), [&file](const fs::path& earlier) {
            std::error_code ec;
            return earlier == file || fs::equivalent(earlier, file, ec);
        });
        if (repeat)
            std::fprintf(stderr, "[mods] %s was dropped more than once; it is installed once\n", file.c_str());
        else
            kept.push_back(file);
    }
    return kept;
}

// Puts the staged files in place; what could not be is shown (the files named keep the version
// installed before). A notice, not a prompt: the overwrite question's answer runs this, and the
// question's prompt closes after it.
void commit(zarn::mods::InstallResult& result) {
    std::vector<std::string> errors;
    zarn::mods::commit_pending_installs(result, errors);
    if (errors.empty()) return;
    std::string text;
    for (const std::string& error : errors) append_line(text, error);
    std::fprintf(stderr, "[mods] the install did not finish: %s\n", text.c_str());
    queue_ui_notice({"Error Installing Mods", text});
}

// The installer's discard, and the staged folders of this drop, which it leaves alone.
void discard(zarn::mods::InstallResult& result, const std::vector<fs::path>& made) {
    std::vector<std::string> ignored;
    zarn::mods::discard_pending_installs(result, ignored);
    for (const fs::path& staged : made) {
        std::error_code ec;
        fs::remove_all(staged, ec);
    }
}

} // namespace

std::string overwrite_line(const zarn::mods::PendingInstall& install) {
    // Not a mod the installer put there: the question says what it is, and that it is kept.
    if (const std::string foreign = zarn::mods::foreign_entry_at(install.target); !foreign.empty())
        return install.target.filename().string() + " is " + foreign + ": it is kept aside, not removed (" +
               install.display_name + " " + zarn::version_to_string(install.version) + " is installed in its place)";
    std::string old_name = "?";
    zarn::Version old_version{0, 0, 0, ""};
    const std::string old_id = zarn::mods::get_mod_id_from_path(install.target.filename());
    if (!old_id.empty()) {
        if (std::optional<zarn::mods::ModDetails> details = zarn::mods::get_details_for_mod(old_id)) {
            old_name = details->display_name;
            old_version = details->version;
        }
    }
    const std::string from = zarn::version_to_string(old_version);
    const std::string to = zarn::version_to_string(install.version);
    if (old_name == install.display_name) return old_name + " (" + from + " -> " + to + ")";
    return old_name + " (" + from + ") -> " + install.display_name + " (" + to + ")";
}

void drop_files(const std::vector<std::filesystem::path>& files) {
    if (zarn::is_game_started()) return;
    config::select_config_tab("mods");
    hide_all_contexts();
    config::open_config_modal();
    open_notification_prompt("Installing Mods", "Please Wait");
    auto result = std::make_shared<zarn::mods::InstallResult>();
    std::list<fs::path> paths = without_repeats(files);
    zarn::mods::InstallResult folders;
    std::vector<fs::path> made;
    stage_texture_pack_folders(paths, folders, made);
    if (!paths.empty()) zarn::mods::install_mods(paths, {}, *result);
    // Folders first, in the order of the installer's own results after them.
    result->messages.insert(result->messages.begin(), folders.messages.begin(), folders.messages.end());
    result->pending.insert(result->pending.begin(), folders.pending.begin(), folders.pending.end());
    close_prompt();

    if (!result->messages.empty()) {
        std::string text;
        for (const std::string& message : result->messages) append_line(text, message);
        open_info_prompt("Error Installing Mods", text, "OK", {}, ButtonStyle::Tertiary);
        discard(*result, made);
        return;
    }
    std::string lines;
    for (const zarn::mods::PendingInstall& install : result->pending)
        if (install.replaces_existing) append_line(lines, overwrite_line(install));
    if (lines.empty()) {
        commit(*result);
        refresh_menu_after_install();
        return;
    }
    // Each answer works on its own copy of the result.
    auto for_overwrite = std::make_shared<zarn::mods::InstallResult>(*result);
    auto for_cancel = std::make_shared<zarn::mods::InstallResult>(*result);
    open_prompt(
        "Overwrite Mods?", lines, "Overwrite", "Cancel",
        [for_overwrite] {
            zarn::mods::close_mods();
            commit(*for_overwrite);
            refresh_menu_after_install();
        },
        [for_cancel, made] { discard(*for_cancel, made); }, ButtonStyle::Success, ButtonStyle::Danger, 1);
}

} // namespace zarnui
