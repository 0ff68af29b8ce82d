#include "n64os/thread_end.hpp"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace n64os {

namespace {

using Clock = std::chrono::steady_clock;

struct TaskState {
    char state = 0;        // the kernel's letter; 0 when the thread has gone
    int64_t cpu_ticks = 0; // user and system time, in clock ticks
};

// From /proc/self/task/<tid>/stat: the state after the name (which may hold spaces and
// brackets, so the last ')' ends it), then the 14th and 15th fields.
TaskState task_state(int32_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    TaskState s;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return s;
    char line[512];
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    const char* p = std::strrchr(line, ')');
    if (p == nullptr || p[1] != ' ') return s;
    p += 2;
    const char state = *p;
    // Fields 4 to 13 skipped, then utime and stime.
    for (int field = 3; field < 14 && p != nullptr; ++field) {
        p = std::strchr(p, ' ');
        if (p != nullptr) ++p;
    }
    if (p == nullptr) return s;
    char* end = nullptr;
    const long long utime = std::strtoll(p, &end, 10);
    const long long stime = std::strtoll(end, nullptr, 10);
    s.state = state;
    s.cpu_ticks = utime + stime;
    return s;
}

// Running or ready to run, or in an uninterruptible wait (a disk write): on its way.
bool on_its_way(char state) { return state == 'R' || state == 'D'; }

// Whether any thread of the process but the caller is on its way.
bool process_busy(int32_t self) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return true; // no way to tell: only the guard ends the wait
    bool busy = false;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int32_t tid = int32_t(std::atoi(e->d_name));
        if (tid == self) continue;
        if (on_its_way(task_state(tid).state)) {
            busy = true;
            break;
        }
    }
    closedir(dir);
    return busy;
}

} // namespace

int32_t native_thread_id() { return int32_t(syscall(SYS_gettid)); }

bool wait_for_threads_to_end(const std::function<bool()>& ended, const std::function<std::vector<int32_t>()>& watched,
                             const EndWaitLimits& limits) {
    constexpr auto kPeriod = std::chrono::milliseconds(2);
    const int64_t ticks_per_second = std::max<long>(1, sysconf(_SC_CLK_TCK));
    const int32_t self = native_thread_id();
    const Clock::time_point start = Clock::now(), guard = start + std::chrono::milliseconds(limits.guard_ms);
    std::unordered_map<int32_t, int64_t> first_ticks; // each watched thread's time when first seen
    Clock::duration idle{};
    Clock::time_point last = start;
    while (!ended()) {
        const Clock::time_point now = Clock::now();
        if (now >= guard) return false;
        bool any_on_its_way = false;
        for (const int32_t tid : watched()) {
            const TaskState s = task_state(tid);
            if (s.state == 0) continue;
            any_on_its_way = any_on_its_way || on_its_way(s.state);
            const auto [it, fresh] = first_ticks.try_emplace(tid, s.cpu_ticks);
            if (!fresh && limits.cpu_ms >= 0 && (s.cpu_ticks - it->second) * 1000 >= limits.cpu_ms * ticks_per_second)
                return false;
        }
        // Only what passed since the last look counts, and at most two periods of it: a waiter
        // that did not get the processor for a while cannot tell what happened meanwhile.
        if (!any_on_its_way && !process_busy(self)) idle += std::min<Clock::duration>(now - last, 2 * kPeriod);
        last = now;
        if (idle >= std::chrono::milliseconds(limits.idle_ms)) return ended();
        std::this_thread::sleep_for(kPeriod);
    }
    return true;
}

} // namespace n64os
