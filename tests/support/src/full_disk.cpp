// A full disk for a test's child process: a small tmpfs, filled, in a mount namespace of its own.
// Apart from hostile_files.cpp: <sys/mount.h> and <linux/fs.h> cannot be included together.
#include "zarn_test/hostile_files.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zarn_test {

bool mount_full_disk(const std::filesystem::path& folder) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return false;
    const int fd = open((folder / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    static const char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {}
    // What is left of the last page too: the next byte written anywhere finds no room.
    while (write(fd, block, 1) > 0) {}
    close(fd);
    return true;
}

} // namespace zarn_test
