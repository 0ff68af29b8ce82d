// Files and folders that refuse what the program asks of them, made with what stops even root
// (the tests run as root, where permission bits stop nothing). Each guard undoes its change when
// it ends; `available()` is false (and the test should skip) where this system refuses the means.
#pragma once

#include <filesystem>
#include <thread>

namespace zarn_test {

// Files no process can open, root included, as after a failing disk or a denied permission: the
// kernel asks this guard about every open of them (fanotify permission events) and it says no,
// so open() fails with EPERM. Stat, rename and unlink still work, and the refusal follows the
// file wherever it is renamed.
class DeniedOpens {
public:
    DeniedOpens();
    ~DeniedOpens();
    DeniedOpens(const DeniedOpens&) = delete;
    DeniedOpens& operator=(const DeniedOpens&) = delete;

    bool available() const { return fan_ >= 0; }
    bool deny(const std::filesystem::path& file);

private:
    int fan_ = -1;
    int stop_[2] = {-1, -1};
    std::thread answers_;
};

// A file made immutable (chattr +i): it cannot be written, renamed over, renamed or deleted.
class ImmutableFile {
public:
    explicit ImmutableFile(std::filesystem::path file);
    ~ImmutableFile();
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool available() const { return set_; }

private:
    std::filesystem::path file_;
    bool set_ = false;
};

// While it lives, the process can open no new file descriptor (its limit is the lowest free one),
// so every write through a new file fails with EMFILE; works for any user.
class NoNewFiles {
public:
    NoNewFiles();
    ~NoNewFiles();
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

private:
    unsigned long long old_limit_ = 0;
};

// A full disk at `folder`, for a process of its own (a test's child): a small tmpfs is mounted
// over the folder in a mount namespace of this process alone (it ends with the process; what the
// folder held is hidden meanwhile) and filled, so that every later write there fails with
// ENOSPC. New files and folders can still be made, as on a real full disk with inodes left.
// False (nothing changed) where this system refuses the namespace or the mount.
bool mount_full_disk(const std::filesystem::path& folder);

} // namespace zarn_test
