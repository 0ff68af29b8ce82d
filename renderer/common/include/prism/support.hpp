// Small services the renderer's application and threads share: profiling rings, a stopwatch,
// the precise sleep that paces presents, loading of helper libraries, thread naming.
// All times are steady-clock nanoseconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Prism {

int64_t steadyNanoseconds();

// A ring of millisecond samples for the inspector's frame-time graphs. One thread writes it;
// readers may see it one sample behind.
class ProfilingTimer {
public:
    explicit ProfilingTimer(uint32_t sampleCount);

    void clear() { accumulated = 0.0; }
    void start();
    // Adds the time since start to the accumulated total and returns the total.
    double end();
    void addAccumulated() { addSample(accumulated); }
    void addSample(double milliseconds);
    // Records the time since the previous call (the first call records about 0).
    void log();

    uint32_t index() const { return nextIndex; }
    uint32_t count() const { return static_cast<uint32_t>(samples.size()); }
    const double* data() const { return samples.data(); }
    double average() const;
    double accumulatedTime() const { return accumulated; }
    bool running() const { return startTime != 0; }

private:
    std::vector<double> samples;
    uint32_t nextIndex = 0;
    double accumulated = 0.0;
    int64_t startTime = 0;
};

// A microsecond stopwatch started at construction.
class Timer {
public:
    Timer() : startTime(steadyNanoseconds()) {}
    int64_t elapsedMicroseconds() const { return (steadyNanoseconds() - startTime) / 1000; }

private:
    int64_t startTime;
};

// What one thread has learnt of how far its short sleeps overshoot (Welford's running mean and
// deviation, in seconds).
struct PreciseSleepStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double squaredDeviations = 0.0;
    int64_t count = 1;

    // Observations of 2 ms or more (a scheduler hiccup) are left out.
    void observe(double seconds);
};

// The clock and sleep a precise sleep uses; tests drive a fake one.
struct SleepClock {
    int64_t (*now)(void* context) = nullptr;
    void (*sleep)(void* context, int64_t nanoseconds) = nullptr;
    void* context = nullptr;
};

// Sleeps in short requests while more than the learnt overshoot remains, then spins to the target.
void preciseSleepUntil(int64_t targetTime);
void preciseSleepUntil(int64_t targetTime, PreciseSleepStatistics& statistics, const SleepClock& clock);
PreciseSleepStatistics& currentThreadSleepStatistics();

struct DynamicLibrary {
    std::string fileName;
    bool required = false;
};

// Libraries loaded from the program's own folder before the renderer starts. The shader
// compiler's libraries exist only where shaders are compiled at run time, so the list is empty here.
const std::vector<DynamicLibrary>& dynamicLibraryList();
bool loadDynamicLibraries();
// Loads the given list from the folder of the module holding this code; false (with a line on
// standard error) when a required one fails. Loaded libraries stay loaded.
bool loadDynamicLibraries(const std::vector<DynamicLibrary>& libraries);

} // namespace Prism

void setCurrentThreadName(std::string_view name);
// Levels 0..5: idle, lowest, below normal, normal, above normal, highest; others mean normal
// (the platform layer's levels).
void setCurrentThreadPriority(uint32_t level);
// The lowest priority there is (the platform layer's): for work that is only a head start.
void setCurrentThreadLowestPriority();
// The processors the process may run on (its affinity), at least 1: what its thread counts go by.
uint32_t usableProcessorCount();
void sleepMilliseconds(int32_t milliseconds);

namespace Prism {

struct FileFilter {
    std::u16string description;
    std::u16string extensions;
};

// The file dialogs of the inspector. While one is open, isOpen() is true, so the window filters
// leave input alone. Cancelled or failed dialogs give an empty path.
namespace FileDialog {

// What shows a dialog: tests and platforms set one; without one every dialog is cancelled.
struct Backend {
    std::u16string (*pickFolder)() = nullptr;
    std::u16string (*openFile)(const std::vector<FileFilter>& filters) = nullptr;
    std::u16string (*saveFile)(const std::vector<FileFilter>& filters) = nullptr;
};

void setBackend(const Backend& backend);
void initialize();
void uninitialize();
bool isOpen();
std::u16string pickFolder();
std::u16string openFile(const std::vector<FileFilter>& filters);
std::u16string saveFile(const std::vector<FileFilter>& filters);

} // namespace FileDialog

} // namespace Prism
