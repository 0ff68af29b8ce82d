// Files the program rewrites while it runs go through one scheme: the new contents are written
// to a temporary file of that write's own ("<path>.<process>-<n>.temp", never shared with another
// write or process) and flushed to disk, the current file becomes "<path>.bak", and the temporary
// file is renamed into place. Every step is a rename, so a crash at any moment leaves the file
// or its backup holding one complete earlier version. The program's files are replaced as paths:
// a path that is a symbolic link is never written through (the link itself is renamed or
// replaced), so no write lands in a file outside the folder or loses a linked file's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::filesystem::path backup_path_for(const std::filesystem::path& path);
// The temporary files of writes to path that exist now, of this process and of others (a
// process killed while writing leaves its own behind until a later write clears it).
std::vector<std::filesystem::path> temporary_files_of(const std::filesystem::path& path);

// Opens a new temporary file for path with the caller's mode; the caller checks it, writes,
// closes, and then calls replace_file_from_temp on the same thread.
std::ofstream open_temp_file_for_write(const std::filesystem::path& path,
                                       std::ios_base::openmode mode = std::ios_base::out);
// Flushes the temporary file this thread opened last for path to disk, keeps the current file
// as the backup and renames the temporary file over the path. False (with nothing lost) when a
// step fails.
bool replace_file_from_temp(const std::filesystem::path& path);
// The whole scheme for a block of bytes: false, with the file and its backup untouched, unless
// every byte reached the temporary file and it replaced the path.
bool write_file_with_backup(const std::filesystem::path& path, const void* data, size_t size);
// The same without a backup, for a large copy of something the user keeps elsewhere.
bool write_file_replacing(const std::filesystem::path& path, const void* data, size_t size);
// Why this thread's last failed write failed ("Read-only file system"), for the user.
std::string last_write_error();

// Makes a folder and the missing ones on the way to it, as std::filesystem::create_directories
// does; false with the reason (last_write_error) when they cannot be made. The writers above do
// the same for a missing folder inside the locked data folder. When the locked data folder itself
// was missing (removed while the program ran), that is told once (a line and a notice,
// take_folder_notices) and the lock is taken again in the new folder.
bool make_folders(const std::filesystem::path& folder);
// Texts for the user about folders made again since the last call, oldest first.
std::vector<std::string> take_folder_notices();
// How many times the locked data folder was made again since the start: whoever keeps files there
// only in memory (the settings) writes them again when this grows.
uint64_t data_folder_remakes();

// The path itself, or its backup when the path cannot be opened.
std::ifstream open_file_or_backup_for_read(const std::filesystem::path& path,
                                           std::ios_base::openmode mode = std::ios_base::in);
std::ifstream open_backup_file_for_read(const std::filesystem::path& path,
                                        std::ios_base::openmode mode = std::ios_base::in);

enum class ReadStatus {
    Read,
    Missing,    // nothing at the path (a dangling link, a file where a folder on the way should be)
    Unreadable, // something is there, but its bytes cannot be had
};

struct FileContents {
    ReadStatus status = ReadStatus::Missing;
    std::vector<uint8_t> bytes; // at most the bytes asked for
    uint64_t size = 0;          // of the whole file, which may exceed the bytes read
    std::string error;          // for Unreadable: why ("Permission denied", "it is a folder")
};

// At most max_bytes of a regular file, opened without blocking.
FileContents read_file_capped(const std::filesystem::path& path, uint64_t max_bytes);
// The same for a file the program reads and later rewrites. One that is there but cannot be read
// (permissions, an I/O error, a folder in its place) is the user's and no save may replace it:
// it is kept aside (keep_file_aside; as its bytes cannot be copied, it is moved) and the user
// told, and Unreadable is returned, so the caller goes on as for a missing file.
FileContents read_saved_file(const std::filesystem::path& path, uint64_t max_bytes);

// What read_file_or_backup took its bytes from, and that file's whole size (which may exceed
// the bytes read).
struct FileReadSource {
    std::filesystem::path path;
    uint64_t size = 0;
};

// Reads at most max_bytes of the path, or of its backup when the path is missing or unreadable,
// or when it is shorter than expected_size but the backup is not. Nothing when neither can be
// read. Both are read by read_saved_file's rule.
std::optional<std::vector<uint8_t>> read_file_or_backup(const std::filesystem::path& path, uint64_t expected_size,
                                                        uint64_t max_bytes, FileReadSource* source = nullptr);

// A file the program could not take in whole (too large, too long, unparsable, with parts it had
// to skip) stays the user's. keep_file_aside copies it beside itself as "<name>.kept" (or
// ".kept-2" ... when that name holds other bytes), a name no save ever writes; an identical kept
// copy is reused rather than copied again. What is no plain file (a link, whatever it leads to, a
// folder) is itself moved to the kept name, unchanged. While a kept copy holds exactly the current bytes of a
// file, replace_file_from_temp leaves the backup alone instead of rotating that file into it, so
// a good backup survives the save that follows a bad file. The user is told once per file and
// run: one log line, and a notice for the UI (take_file_notices). Returns the kept copy's path,
// or an empty path when no copy could be made (also reported).
std::filesystem::path keep_file_aside(const std::filesystem::path& path, const std::string& reason);
// Whether a file name is a kept name keep_file_aside gives ("<name>.kept", "<name>.kept-<n>").
bool is_kept_name(const std::string& file_name);
// The kept copy holding exactly the bytes of path, or an empty path.
std::filesystem::path kept_copy_of(const std::filesystem::path& path);

// What is at a path, its link (if it is one) not followed: which file it is, and its kind and size.
struct PathEntry {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false; // a plain file, not a link
    uint64_t size = 0;
    bool operator==(const PathEntry& o) const = default;
};
std::optional<PathEntry> path_entry(const std::filesystem::path& path);

// Before an image of `size` bytes (a save, a Controller Pak) is written over path: what is there
// is kept aside (keep_file_aside, the user told) unless it is `known` (the file the caller read
// or wrote there last, by path_entry) or a plain file of that size. A link, a folder or a file of
// another size that took its place since would otherwise be rotated into the backup by the write
// and pushed out of it by the next one.
void keep_aside_unless_image(const std::filesystem::path& path, uint64_t size, const std::optional<PathEntry>& known);
// Texts for the user about files kept aside since the last call, oldest first.
std::vector<std::string> take_file_notices();

// One program at a time on a data folder: two would write over each other's files.
enum class DataFolderAccess {
    Ours,     // locked by this process until it ends
    InUse,    // another process holds it
    ReadOnly, // this process may use it, but nothing can be written there
};

struct DataFolderLock {
    DataFolderAccess access = DataFolderAccess::Ours;
    std::string error; // for ReadOnly: why the folder cannot be written
};

// Locks the data folder through the file lock_file_name in it, for the rest of the process's
// life: the system drops the lock when the process ends, however it ends (a crash too), and
// the lock is not handed to programs it starts. A name for the folder is held too (one only one
// process can have at a time), made from what the folder is (the device and inode of the folder it
// is in, and its name), not from its spelling: a folder made again in its place after this one was
// removed is still this process's, by whatever path another program reaches it. A folder at the
// path that is not the one locked (made again by another) is locked again when the program next
// makes a folder in it. Something at the lock file's path that is no plain file (a link, a
// folder) is moved aside first. A folder that cannot be written is still locked where its lock
// file already exists; it alone makes the result ReadOnly.
DataFolderLock lock_data_folder(const std::filesystem::path& folder, const std::string& lock_file_name);
// Why the locked data folder cannot be written; empty while it can (or before it was locked).
std::string data_folder_read_only();

} // namespace platform
