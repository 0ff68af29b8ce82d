/*
 * Makes file operations fail for as long as an object lives: opens of marked files are refused,
 * one file is made immutable, or the process gets no new descriptors. Each constructor sets the
 * condition up and the matching destructor takes it back. The refusals come from a thread that
 * answers the kernel's fanotify permission events, with a pipe to stop it.
 */
#include "zarn_test/hostile_files.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zarn_test {

DeniedOpens::DeniedOpens() {
    // Permission events need the content class; a plain notification group could only watch opens,
    // not refuse them.
    fan_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fan_ < 0) return;
    if (pipe2(stop_, O_CLOEXEC) != 0) {
        close(fan_);
        fan_ = -1;
        return;
    }
    answers_ = std::thread([this] {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{fan_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            // The stop pipe is looked at before the events, so the destructor's single byte ends
            // the thread even with opens still queued.
            if (fds[1].revents != 0) return;
            ssize_t n = read(fan_, buffer, sizeof buffer);
            if (n <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
                if (event->fd < 0) continue;
                fanotify_response answer{event->fd, FAN_DENY};
                [[maybe_unused]] ssize_t written = write(fan_, &answer, sizeof answer);
                close(event->fd);
            }
        }
    });
}

DeniedOpens::~DeniedOpens() {
    if (fan_ < 0) return;
    [[maybe_unused]] ssize_t written = write(stop_[1], "x", 1);
    answers_.join();
    // Closing the group removes its marks and lets any open still waiting through.
    close(fan_);
    close(stop_[0]);
    close(stop_[1]);
}

bool DeniedOpens::deny(const std::filesystem::path& file) {
    return fan_ >= 0 && fanotify_mark(fan_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) == 0;
}

namespace {
bool set_immutable(const std::filesystem::path& file, bool on) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first so that only the immutable bit changes.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}
} // namespace

ImmutableFile::ImmutableFile(std::filesystem::path file) : file_(std::move(file)) { set_ = set_immutable(file_, true); }

ImmutableFile::~ImmutableFile() {
    if (set_) set_immutable(file_, false);
}

NoNewFiles::NoNewFiles() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    old_limit_ = limit.rlim_cur;
    // The lowest free descriptor: every descriptor below it is taken, so the limit leaves none.
    const int lowest = dup(0);
    if (lowest >= 0) close(lowest);
    // With 0, 1 and 2 open, dup gives 3, and a soft limit of 3 refuses the next descriptor. The
    // hard limit stays, so the destructor can raise the soft one again.
    limit.rlim_cur = rlim_t(lowest >= 0 ? lowest : 0);
    setrlimit(RLIMIT_NOFILE, &limit);
}

NoNewFiles::~NoNewFiles() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(old_limit_);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace zarn_test
