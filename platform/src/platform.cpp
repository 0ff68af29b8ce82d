#include "platform/platform.hpp"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// An XDG base folder: the variable's folder when it is an absolute path (a relative one is invalid
// in the base-directory rules and is ignored, said once), else the one below $HOME, else below the
// account's home (started without a home in the environment: a service, "env -i"); empty when none
// can be found.
std::filesystem::path xdg_base_folder(const char* variable, const std::filesystem::path& below_home,
                                      std::once_flag& told) {
    if (auto xdg = env_string(variable); xdg && !xdg->empty()) {
        if (std::filesystem::path(*xdg).is_absolute()) return std::filesystem::path(*xdg);
        std::call_once(told, [&] {
            std::fprintf(stderr, "[hsk] %s (%s) is not an absolute path: it is ignored\n", variable, xdg->c_str());
        });
    }
    if (auto home = env_string("HOME"); home && !home->empty()) return std::filesystem::path(*home) / below_home;
    if (std::optional<std::filesystem::path> home = account_home_folder()) return *home / below_home;
    return {};
}

} // namespace

std::filesystem::path local_app_data_folder() {
    static std::once_flag told;
    return xdg_base_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share", told);
}

std::filesystem::path local_cache_folder() {
    static std::once_flag told;
    return xdg_base_folder("XDG_CACHE_HOME", ".cache", told);
}

std::optional<std::filesystem::path> account_home_folder() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

void set_current_thread_name(std::string_view name) {
    char buf[16];
    size_t n = name.size() < 15 ? name.size() : 15;
    name.copy(buf, n);
    buf[n] = '\0';
    pthread_setname_np(pthread_self(), buf);
}

int thread_priority_nice_value(uint32_t level) {
    // Windows' idle, lowest, below normal, normal, above normal and highest on the nice scale.
    static constexpr int nice[6] = {19, 10, 5, 0, -5, -10};
    return level < 6 ? nice[level] : 0;
}

void set_current_thread_priority(uint32_t level) {
    int nice = thread_priority_nice_value(level);
    // Levels up to normal never lift a thread above the process (its main thread): with the right
    // to raise (root), a program started under nice had its background workers outrun its game.
    if (nice >= 0) {
        errno = 0;
        const int process_nice = getpriority(PRIO_PROCESS, id_t(getpid()));
        if (errno == 0 && process_nice > nice) nice = process_nice;
    }
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

uint64_t current_thread_id() { return uint64_t(syscall(SYS_gettid)); }

void set_current_thread_lowest_priority() {
    // Not the idle scheduling class: a thread of it still busy when the process ends gets the
    // processor only where no other thread wants it, and until it has run its end the process
    // does not end (its window stays): 2-19 s beside five busy threads on its processor, 35-40 s
    // for the program's quit under load. At nice 19 it gets 1.5 % of a processor a busy thread
    // of the normal level wants, which ends it within a second or so.
    set_current_thread_priority(0);
}

uint32_t usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) return uint32_t(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1u;
}

bool stdio_absent() {
    // Only closed descriptors count: a pipe or a file the caller gave must keep its output.
    return fcntl(STDOUT_FILENO, F_GETFD) < 0 && fcntl(STDERR_FILENO, F_GETFD) < 0;
}

namespace {
std::mutex log_file_mutex;
std::filesystem::path log_file; // where the standard streams were sent, empty while they were not
} // namespace

bool reopen_missing_log_file(const std::filesystem::path& folder) {
    std::lock_guard lock(log_file_mutex);
    if (log_file.empty() || log_file.parent_path() != folder) return false;
    struct stat st {};
    if (::lstat(log_file.c_str(), &st) == 0) return false;
    const int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::dup2(fd, STDERR_FILENO) >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
    if (fd != STDOUT_FILENO && fd != STDERR_FILENO) ::close(fd);
    return ok;
}

bool redirect_stdio_to_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    {
        std::lock_guard lock(log_file_mutex);
        std::error_code ec;
        log_file = std::filesystem::absolute(path, ec).lexically_normal();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    bool ok = ::dup2(fd, STDERR_FILENO) >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0;
    // With the standard descriptors closed, the file itself may have become one of them.
    if (fd != STDOUT_FILENO && fd != STDERR_FILENO) ::close(fd);
    if (fd == STDIN_FILENO) ::open("/dev/null", O_RDONLY | O_CLOEXEC); // keep 0 taken
    return ok;
}

void make_stdio_unbuffered() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::optional<std::string> env_string(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool env_defined(const char* name) { return std::getenv(name) != nullptr; }

std::optional<long long> env_integer(const char* name, int base) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v, &end, base);
    if (errno != 0 || end == v) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return std::nullopt;
    return n;
}

bool show_message_box(const std::string& title, const std::string& text) {
    if (env_defined("ZARN_MESSAGE_BOX_LOG_ONLY")) return false;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0) return true;
    std::fprintf(stderr, "[platform] no message box: %s\n", SDL_GetError());
    return false;
}

bool open_folder_in_desktop(const std::filesystem::path& folder) {
    std::string arg = folder.string();
    char prog[] = "xdg-open";
    char* argv[] = {prog, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int open_regular_file(const std::filesystem::path& path, std::string* why) {
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        if (why) *why = folder ? "is a folder" : "is not a regular file";
        errno = folder ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool read_file_at(int fd, uint64_t offset, void* dst, size_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    while (count > 0) {
        if (offset > uint64_t(INT64_MAX) - count) return false;
        const ssize_t n = ::pread(fd, out, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // an error, or the end of a file shorter than it was
        out += n;
        offset += uint64_t(n);
        count -= size_t(n);
    }
    return true;
}

} // namespace platform
