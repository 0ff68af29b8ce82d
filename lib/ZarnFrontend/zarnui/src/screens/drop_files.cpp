// Installing dropped files.
#include "zarnui/drop_files.hpp"

#include "zarnui/config.hpp"

#include "zarnui/mod_menu.hpp"
#include "zarnui/prompt.hpp"
#include "zarnui/ui_state.hpp"

#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarn/version.hpp"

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

} // namespace

std::string overwrite_line(const zarn::mods::PendingInstall& install) {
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
    zarn::mods::install_mods(std::list<std::filesystem::path>(files.begin(), files.end()), {}, *result);
    close_prompt();

    std::vector<std::string> dropped;
    if (!result->messages.empty()) {
        std::string text;
        for (const std::string& message : result->messages) append_line(text, message);
        open_info_prompt("Error Installing Mods", text, "OK", {}, ButtonStyle::Tertiary);
        zarn::mods::discard_pending_installs(*result, dropped);
        return;
    }
    std::string lines;
    for (const zarn::mods::PendingInstall& install : result->pending)
        if (install.replaces_existing) append_line(lines, overwrite_line(install));
    if (lines.empty()) {
        zarn::mods::commit_pending_installs(*result, dropped);
        refresh_menu_after_install();
        return;
    }
    // Each answer works on its own copy of the result.
    auto for_overwrite = std::make_shared<zarn::mods::InstallResult>(*result);
    auto for_cancel = std::make_shared<zarn::mods::InstallResult>(*result);
    open_prompt(
        "Overwrite Mods?", lines, "Overwrite", "Cancel",
        [for_overwrite] {
            std::vector<std::string> ignored;
            zarn::mods::close_mods();
            zarn::mods::commit_pending_installs(*for_overwrite, ignored);
            refresh_menu_after_install();
        },
        [for_cancel] {
            std::vector<std::string> ignored;
            zarn::mods::discard_pending_installs(*for_cancel, ignored);
        },
        ButtonStyle::Success, ButtonStyle::Danger, 1);
}

} // namespace zarnui
