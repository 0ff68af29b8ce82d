// Program identity, the application folder, the UI's assets and the native open-file dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <string>

namespace zarnui {

namespace programconfig {
void set_program_name(const std::string& name);
void set_program_id(const std::u8string& id);
// Throw std::runtime_error while not set.
const std::string& get_program_name();
const std::u8string& get_program_id();
} // namespace programconfig

// The current folder when it holds "portable.txt", else <local app data>/<program id>; empty
// when the local application-data folder is unknown. Does not create the folder.
std::filesystem::path get_app_folder_path();
// Where the program keeps what it can make again (the pipeline cache): "cache" in the current
// folder when it holds "portable.txt", else <local cache folder>/<program id>; empty when the
// local cache folder is unknown. Does not create the folder.
std::filesystem::path get_cache_folder_path();
// The empty path: paths built on it are relative to the current folder.
std::filesystem::path get_program_path();
// "assets"/name; with an empty name the assets folder itself (trailing separator).
std::filesystem::path get_asset_path(const char* name);

// Native open dialogs (GTK). They run on the calling thread and call back once before
// returning; cancel, failure or no display give success false with an empty result.
void open_file_dialog(std::function<void(bool success, const std::filesystem::path& path)> callback);
void open_file_dialog_multiple(
    std::function<void(bool success, const std::list<std::filesystem::path>& paths)> callback);

namespace file_dialog {
// Sets the dialog layer up (program start, before any dialog); false when GTK has no display.
bool init();
// What a dialog answered: the chosen paths, none when cancelled.
struct Answer {
    bool confirmed = false;
    std::list<std::filesystem::path> paths;
};
// Test seam: while set, dialogs ask this instead of opening a window.
using Backend = std::function<Answer(bool multiple)>;
void set_backend(Backend backend);
} // namespace file_dialog

} // namespace zarnui
