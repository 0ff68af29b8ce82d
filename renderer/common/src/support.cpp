/*
 * Times work on one steady clock, loads helper libraries, and passes thread settings and file
 * dialogs on to the platform layer or a pluggable backend. A precise sleep feeds the measured
 * length of its short sleeps into per-thread statistics, whose estimate decides when waiting turns
 * from sleeping to spinning. The dialog functions share one backend behind a mutex and one atomic
 * flag that other threads can poll meanwhile.
 */
#include "prism/support.hpp"

#include "platform/platform.hpp"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace Prism {

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A count of 0 becomes one slot, so the modulo in addSample and the division in average have a
// nonzero divisor.
ProfilingTimer::ProfilingTimer(uint32_t sampleCount) : samples(sampleCount > 0 ? sampleCount : 1, 0.0) {}

void ProfilingTimer::start() { startTime = steadyNanoseconds(); }

// Needs a start before it. Time is cut to whole microseconds first: 1,234,567 ns adds 1.234 ms.
// Zeroing startTime makes running() false, while the total stays.
double ProfilingTimer::end() {
    const int64_t elapsedMicroseconds = (steadyNanoseconds() - startTime) / 1000;
    accumulated += static_cast<double>(elapsedMicroseconds) / 1000.0;
    startTime = 0;
    return accumulated;
}

void ProfilingTimer::addSample(double milliseconds) {
    samples[nextIndex] = milliseconds;
    nextIndex = (nextIndex + 1) % static_cast<uint32_t>(samples.size());
}

void ProfilingTimer::log() {
    const int64_t now = steadyNanoseconds();
    if (startTime == 0) {
        accumulated = 0.0;
        startTime = now;
    }
    addSample(static_cast<double>((now - startTime) / 1000) / 1000.0 + accumulated);
    accumulated = 0.0;
    startTime = now;
}

// Slots not yet written count as 0: one 8 ms sample in a ring of four averages 2 ms.
double ProfilingTimer::average() const {
    double sum = 0.0;
    for (double s : samples) {
        sum += s;
    }
    return sum / static_cast<double>(samples.size());
}

void PreciseSleepStatistics::observe(double seconds) {
    if (seconds >= 0.002) {
        return;
    }
    // The count starts at 1 for the preset mean, so the divisor below is at least 1. A first
    // observation of 0.0003 s gives mean 0.0002, squaredDeviations 2e-8 and estimate about
    // 0.00048.
    count++;
    const double delta = seconds - mean;
    mean += delta / static_cast<double>(count);
    squaredDeviations += delta * (seconds - mean);
    estimate = mean + 2.0 * std::sqrt(squaredDeviations / static_cast<double>(count - 1));
}

PreciseSleepStatistics& currentThreadSleepStatistics() {
    thread_local PreciseSleepStatistics statistics;
    return statistics;
}

void preciseSleepUntil(int64_t targetTime, PreciseSleepStatistics& statistics, const SleepClock& clock) {
    int64_t previous = clock.now(clock.context);
    const int64_t remaining = targetTime - previous;
    if (remaining < 0) {
        return;
    }
    double seconds = static_cast<double>(remaining) / 1e9;
    // The estimate covers a whole 0.1 ms request as measured, overshoot included, so another sleep
    // starts only if it should end before the target. A hiccup left out of the statistics is still
    // subtracted here.
    while (seconds > statistics.estimate) {
        clock.sleep(clock.context, 100000);
        const int64_t current = clock.now(clock.context);
        const double observed = static_cast<double>(current - previous) / 1e9;
        seconds -= observed;
        previous = current;
        statistics.observe(observed);
    }
    while (clock.now(clock.context) < targetTime) {}
}

void preciseSleepUntil(int64_t targetTime) {
    static const SleepClock realClock{
        [](void*) { return steadyNanoseconds(); },
        [](void*, int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); },
        nullptr,
    };
    preciseSleepUntil(targetTime, currentThreadSleepStatistics(), realClock);
}

const std::vector<DynamicLibrary>& dynamicLibraryList() {
#ifdef _WIN32
    static const std::vector<DynamicLibrary> list = {{"dxil.dll", true}, {"dxcompiler.dll", true}};
#else
    static const std::vector<DynamicLibrary> list;
#endif
    return list;
}

bool loadDynamicLibraries() { return loadDynamicLibraries(dynamicLibraryList()); }

bool loadDynamicLibraries(const std::vector<DynamicLibrary>& libraries) {
    Dl_info info{};
    static const int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        std::fprintf(stderr, "dladdr failed: %s\n", dlerror() != nullptr ? dlerror() : "no module");
        return false;
    }
    std::string folder = info.dli_fname;
    const size_t slash = folder.find_last_of('/');
    // The slash is kept: /opt/app/libx.so gives /opt/app/. Without one, ./ makes dlopen take a
    // path instead of searching its directories.
    folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);

    for (const DynamicLibrary& library : libraries) {
        const std::string path = folder + library.fileName;
        // The handle is dropped without dlclose, which keeps the library loaded. RTLD_NOW makes
        // unresolved symbols fail here, not at first use.
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            const char* error = dlerror();
            if (library.required) {
                std::fprintf(stderr, "dlopen with path %s failed: %s\n", path.c_str(),
                             error != nullptr ? error : "unknown error");
                return false;
            }
        }
    }
    return true;
}

} // namespace Prism

void setCurrentThreadName(std::string_view name) { platform::set_current_thread_name(name); }

void setCurrentThreadPriority(uint32_t level) { platform::set_current_thread_priority(level); }

void setCurrentThreadLowestPriority() { platform::set_current_thread_lowest_priority(); }

uint32_t usableProcessorCount() { return platform::usable_processor_count(); }

void sleepMilliseconds(int32_t milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

namespace Prism::FileDialog {

namespace {

std::atomic<bool> dialogOpen{false};
std::mutex backendMutex;
Backend backend;

// The mutex is held while the dialog is up, so setBackend and a second dialog wait, and a callback
// must not call either on this thread. The flag is set before the lock and read without it, so
// isOpen can answer meanwhile.
template <typename F>
std::u16string show(F&& call) {
    dialogOpen.exchange(true);
    std::u16string result;
    {
        std::lock_guard lock(backendMutex);
        result = call(backend);
    }
    dialogOpen.exchange(false);
    return result;
}

} // namespace

void setBackend(const Backend& b) {
    std::lock_guard lock(backendMutex);
    backend = b;
}

void initialize() {}
void uninitialize() {}
bool isOpen() { return dialogOpen.load(); }

std::u16string pickFolder() {
    return show([](const Backend& b) { return b.pickFolder != nullptr ? b.pickFolder() : std::u16string(); });
}

std::u16string openFile(const std::vector<FileFilter>& filters) {
    return show([&](const Backend& b) { return b.openFile != nullptr ? b.openFile(filters) : std::u16string(); });
}

std::u16string saveFile(const std::vector<FileFilter>& filters) {
    return show([&](const Backend& b) { return b.saveFile != nullptr ? b.saveFile(filters) : std::u16string(); });
}

} // namespace Prism::FileDialog
