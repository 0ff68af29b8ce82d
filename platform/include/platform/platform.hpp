// Host-platform services the rest of the program uses instead of calling the OS directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else .local/share in the
// account's home folder; empty when none can be found.
std::filesystem::path local_app_data_folder();
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache, else .cache in the account's
// home folder; empty when none can be found.
std::filesystem::path local_cache_folder();
// The home folder of the account the process runs as (the user database, not $HOME).
std::optional<std::filesystem::path> account_home_folder();

// Names the calling thread; Linux allows 15 bytes, so longer names are cut.
void set_current_thread_name(std::string_view name);
// Thread priority levels 0..5: idle, lowest, below normal, normal, above normal, highest;
// any other level means normal. On Linux a level is a nice value of the calling thread.
int thread_priority_nice_value(uint32_t level);
// Gives the calling thread a priority level, never above the process for levels up to normal;
// refusal (raising it without the right) is ignored.
void set_current_thread_priority(uint32_t level);
uint64_t current_thread_id();
// The calling thread at the lowest priority that still lets it end with the process (the idle
// level's nice value, 19: a sixty-eighth of a normal thread's share); work that is only a head
// start is done so. Refusal is ignored.
void set_current_thread_lowest_priority();
// The processors this process may run on: its affinity, fewer than the machine's when it is pinned
// (taskset, a container's share); at least 1.
uint32_t usable_processor_count();

// True when both standard output and standard error are absent (closed descriptors), as for a
// program started without any console; a terminal, a pipe or a file counts as present.
bool stdio_absent();
// Points fds 1 and 2 at the file; false (streams unchanged) when it cannot be opened.
bool redirect_stdio_to_file(const std::filesystem::path& path);
// That file, when it is directly in `folder` and is missing (the folder was removed and made
// again): made again there and the streams sent to it. False when nothing was done.
bool reopen_missing_log_file(const std::filesystem::path& folder);
void make_stdio_unbuffered();

// Environment variables, parsed without exceptions; bad values mean absent.
std::optional<std::string> env_string(const char* name);
// Set at all, whatever its value (diagnostic switches).
bool env_defined(const char* name);
std::optional<long long> env_integer(const char* name, int base = 10);

// A blocking error box. With ZARN_MESSAGE_BOX_LOG_ONLY set no box is shown (tests, headless).
// True only when a box was shown: callers with another way to tell the user use it otherwise.
bool show_message_box(const std::string& title, const std::string& text);

// Opens a folder in the desktop's file manager (xdg-open, no shell).
bool open_folder_in_desktop(const std::filesystem::path& folder);

// Opens an outside file for reading: without blocking (a FIFO or device would hang open() or the
// reads), and only when it is a regular file; the descriptor then reads in blocking mode as usual
// and closes on exec. -1 otherwise, with `why` (when given) naming the cause: "is a folder", "is
// not a regular file" or the system's text.
int open_regular_file(const std::filesystem::path& path, std::string* why = nullptr);

// `count` bytes at `offset` of an open file, with pread; false unless every one was read. Outside
// files are read this way rather than mapped: a file that shrinks under the reader gives a failed
// read, where touching a mapping of it past its new end raises SIGBUS.
bool read_file_at(int fd, uint64_t offset, void* dst, size_t count);

} // namespace platform
