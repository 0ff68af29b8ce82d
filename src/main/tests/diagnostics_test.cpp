// The diagnostic aids, each driven in a child process: how it ends and what it prints.
#include "diagnostics.hpp"

#include "zarn_test/child_process.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zarn_test::count_of;
using zarn_test::run_in_child;
namespace diag = krv::diagnostics;

namespace {

// Counts the calling process's threads: Linux lists one numeric entry per thread under
// /proc/self/task, and the dot entries are skipped, so a process with only its main thread gives
// 1.
int thread_count() {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

// Kept out of line, like the other helpers here, so that each has a frame of its own for the
// backtrace to show.
__attribute__((noinline)) void throw_from_deep_inside() { throw std::runtime_error("the ring collapsed"); }

// The exception cannot leave a noexcept function, so the runtime calls std::terminate while it is
// still in flight. That lets the handler report both its type and its message.
__attribute__((noinline)) void call_that_must_not_throw() noexcept { throw_from_deep_inside(); }

__attribute__((noinline)) int read_through_bad_pointer() {
    volatile uintptr_t address = 0x10; // hidden from the compiler's bounds checks
    // The address lies in the first page, which is normally unmapped, so the load raises SIGSEGV.
    // The same 0x10 has to appear in the report's access line.
    return *reinterpret_cast<volatile int*>(address);
}

// Uses a different address from the read helper, so the report of one case cannot satisfy the
// expectations of the other.
__attribute__((noinline)) void write_through_bad_pointer() {
    volatile uintptr_t address = 0x20;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Depth starts at 0 and counts up, so it does not meet -1 before the stack is used up. Being
// atomic, the value has to be loaded at run time.
std::atomic<int> g_never{-1};

// Recursion without end (the compiler cannot prove it): each level keeps a frame of its own.
__attribute__((noinline)) int recurse_without_end(int depth) {
    // At 512 bytes or more per level, an 8 MiB stack, for example, is gone after at most 16384
    // calls.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == g_never.load()) return 0;
    // Reading the frame after the call returns keeps this from becoming a tail call, which would
    // reuse one frame and never overflow.
    return recurse_without_end(depth + 1) + frame[0];
}

// Set by the parked thread once it is running; the sampler test waits for it so that the thread is
// there to be sampled.
std::atomic<bool> g_parked{false};

__attribute__((noinline)) void parked_for_sampling() {
    g_parked = true;
    for (;;) std::this_thread::sleep_for(10ms);
}

// A stderr stand-in whose writes never return: whoever writes to it keeps its locks.
std::atomic<bool> g_writer_stuck{false};
ssize_t stuck_write(void*, const char*, size_t) {
    // Raised before blocking: once it is seen, the writer is inside the stream call and stays
    // there.
    g_writer_stuck = true;
    // pause() returns after a handled signal, hence the loop.
    for (;;) pause();
}

} // namespace

TEST(CrashReport, UncaughtExceptionNamesItAndEndsWithStatus2) {
    auto r = run_in_child([] {
        diag::install_crash_handlers();
        call_that_must_not_throw();
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("\n==== [hsk] std::terminate called ====\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[hsk] in-flight exception: std::runtime_error: the ring collapsed\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("  # 0  main_tests"), std::string::npos) << r.err;
    // The frame that threw is named, with its offset and address.
    EXPECT_NE(r.err.find("call_that_must_not_throw()+0x"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("==== [hsk] end backtrace ====\n"), std::string::npos) << r.err;
}

TEST(CrashReport, TerminateWithoutExceptionSaysSo) {
    auto r = run_in_child([] {
        diag::install_crash_handlers();
        // Called directly, with nothing thrown, so the handler has no current exception to
        // describe but must still print the backtrace and exit with 2.
        std::terminate();
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("[hsk] no in-flight C++ exception (pure-virtual call / explicit abort?)\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("==== [hsk] end backtrace ====\n"), std::string::npos);
}

TEST(CrashReport, BadPointerReportsAccessKindAndAddress) {
    struct Case {
        void (*crash)();
        const char* access;
        const char* frame;
    } cases[] = {
        {[] { (void)read_through_bad_pointer(); }, "[hsk]   access READ address 0x10\n", "read_through_bad_pointer"},
        {[] { write_through_bad_pointer(); }, "[hsk]   access WRITE address 0x20\n", "write_through_bad_pointer"},
    };
    for (const Case& c : cases) {
        auto r = run_in_child([&] {
            diag::install_crash_handlers();
            c.crash();
        });
        // After reporting, the process must still die from the signal itself, so that its parent
        // sees a crash and not an ordinary exit.
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.term_signal, SIGSEGV) << r.err;
        EXPECT_NE(r.err.find("\n==== [hsk] unhandled exception 0xC0000005 at 0x"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.access), std::string::npos) << r.err;
        // Frame 0 is the faulting function (named as the linker spells it).
        size_t first = r.err.find("  # 0  ");
        ASSERT_NE(first, std::string::npos) << r.err;
        // Cuts out the line of frame 0 alone, from its marker up to the newline, so the function's
        // name further down the stack does not count.
        EXPECT_NE(r.err.substr(first, r.err.find('\n', first) - first).find(c.frame), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("==== [hsk] end backtrace ====\n"), std::string::npos);
    }
}

// Only the report's own stack is left when a thread runs out of its stack: a worker thread has one
// as well as the main thread.
TEST(CrashReport, StackOverflowOnAWorkerThreadIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers start threads through their own interceptors";
#endif
    auto r = run_in_child([] {
        diag::install_crash_handlers();
        // An alternate signal stack belongs to a single thread, so one set up for the main thread
        // does not serve this worker.
        std::thread([] { (void)recurse_without_end(0); }).join();
    });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.term_signal, SIGSEGV) << r.err;
    EXPECT_NE(r.err.find("\n==== [hsk] unhandled exception 0xC0000005 at 0x"), std::string::npos) << r.err;
    // Neither kind nor address is pinned here, because the faulting address depends on where the
    // worker's stack ends.
    EXPECT_NE(r.err.find("[hsk]   access "), std::string::npos) << r.err;
    size_t first = r.err.find("  # 0  ");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.substr(first, r.err.find('\n', first) - first).find("recurse_without_end"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("==== [hsk] end backtrace ====\n"), std::string::npos) << r.err;
}

// The report must come out while another thread holds both the allocator's main arena lock and
// the stdio lock of stderr: a handler that allocated or used stdio would hang here.
TEST(CrashReport, ReportsWhileAllocatorAndStdioLocksAreHeld) {
    auto r = run_in_child([] {
        diag::install_crash_handlers();
        alarm(20); // a hang ends the child with SIGALRM instead of the report
        // The members are read, write, seek and close, in that order; only writing is replaced.
        cookie_io_functions_t io{nullptr, stuck_write, nullptr, nullptr};
        FILE* stuck = fopencookie(nullptr, "w", io);
        // Without buffering, the first print goes straight to stuck_write. With a buffer the text
        // could just be stored and the locks released again.
        setvbuf(stuck, nullptr, _IONBF, 0);
        // Only the stdio stream is swapped. File descriptor 2 is untouched, so a report written
        // directly to it still reaches r.err.
        stderr = stuck;
        // malloc_stats locks stderr, then each arena, and prints while holding the arena's lock.
        std::thread([] { malloc_stats(); }).detach();
        while (!g_writer_stuck) std::this_thread::sleep_for(1ms);
        (void)read_through_bad_pointer();
    });
    EXPECT_EQ(r.term_signal, SIGSEGV) << "signal " << r.term_signal << "\n" << r.err;
    EXPECT_NE(r.err.find("[hsk]   access READ address 0x10\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("read_through_bad_pointer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("==== [hsk] end backtrace ====\n"), std::string::npos) << r.err;
}

// The table fixes the fallbacks: unset, non-numeric, zero or negative text gives 8 for the capture
// and 4 for the sampler. The sampler also refuses 1, so "1" yields 1 and 4, while "2" yields 2 for
// both.
TEST(Diagnostics, DelaysAndWatchTargetFromTheirVariables) {
    struct Delay {
        std::optional<std::string> text;
        int renderdoc;
        int sampler;
    } delays[] = {
        {std::nullopt, 8, 4}, {"0", 8, 4}, {"1", 1, 4}, {"2", 2, 2}, {"10", 10, 10}, {"soon", 8, 4}, {"-3", 8, 4},
    };
    for (const Delay& d : delays) {
        EXPECT_EQ(diag::renderdoc_delay_seconds(d.text), d.renderdoc) << d.text.value_or("(unset)");
        EXPECT_EQ(diag::sampler_delay_seconds(d.text), d.sampler) << d.text.value_or("(unset)");
    }
    // Targets are read as hexadecimal with or without the 0x prefix, and text that cannot be used
    // gives 0.
    EXPECT_EQ(diag::parse_watch_target("80000100"), 0x80000100u);
    EXPECT_EQ(diag::parse_watch_target("0x8001a2c0"), 0x8001A2C0u);
    EXPECT_EQ(diag::parse_watch_target("ring"), 0u);
    EXPECT_EQ(diag::parse_watch_target("180000000"), 0u); // wider than a game address
}

TEST(Diagnostics, SamplerPrintsEveryOtherThreadsStack) {
    auto r = run_in_child([] {
        diag::install_crash_handlers();
        std::thread(parked_for_sampling).detach();
        while (!g_parked) std::this_thread::sleep_for(1ms);
        // Runs on the child's main thread and must return by itself; the parked thread is
        // detached, so it does not hold up the child's exit.
        diag::sampler_thread(0);
    });
    ASSERT_TRUE(r.exited) << r.err;
    // The test's main thread runs the sampler; the parked thread is the other one.
    EXPECT_EQ(count_of(r.err, "[hsk][sample] thread "), 1u) << r.err;
    EXPECT_NE(r.err.find("parked_for_sampling"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[hsk][sample] done\n"), std::string::npos) << r.err;
}

TEST(Diagnostics, WriteWatchReportsEachWriteToTheWord) {
    auto r = run_in_child([] {
        std::vector<uint32_t> rdram(1024);
        // Target and base are both set before the watching thread starts.
        diag::set_write_watch_target(0x80000100u);
        diag::publish_rdram_base(reinterpret_cast<uint8_t*>(rdram.data()));
        std::thread(diag::write_watch_thread).detach();
        std::this_thread::sleep_for(900ms); // published and armed on the first scans
        // Address 0x80000100 is byte 0x100 of the buffer, and 0x100 / 4 = 0x40 is the word index.
        // Without volatile the compiler could merge the two stores, and the hit for 0x1234 would
        // be lost.
        volatile uint32_t* word = &rdram[0x40];
        *word = 0x1234;
        *word = 0xBEEF;
        rdram[0x41] = 7; // the neighbour is not watched
        // Leaves time for the hits to be printed before the child ends.
        std::this_thread::sleep_for(100ms);
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_NE(r.err.find("[krv64][ww] watching vram 0x80000100 at host 0x"), std::string::npos) << r.err;
    // Where the watch cannot be set up, the thread says so and the test is skipped; the line
    // naming the target is required even then.
    if (r.err.find("; not watching") != std::string::npos) GTEST_SKIP() << r.err;
    // Exactly two hits: the store to the neighbouring word must not add a third.
    EXPECT_EQ(count_of(r.err, "[krv64][ww] watch hit: rip=Krv64Zarnforged+0x"), 2u) << r.err;
    EXPECT_NE(r.err.find("value_now=00001234"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("value_now=0000BEEF"), std::string::npos) << r.err;
}

TEST(Diagnostics, NoVariableStartsNoThread) {
    auto r = run_in_child([] {
        // The child may inherit these variables from the environment of the test run, so they are
        // cleared before anything is counted.
        unsetenv("HSK_SAMPLE");
        unsetenv("RUXO_WRITEWATCH");
        unsetenv("HSK_RDC_T");
        int before = thread_count();
        diag::install_crash_handlers();
        bool capture = diag::arm_renderdoc_capture();
        diag::start_diagnostic_threads();
        int quiet = thread_count();
        // A delay of 30 seconds keeps the sampler waiting while the threads are counted, so it is
        // alive but has printed nothing, as the last check requires.
        setenv("HSK_SAMPLE", "30", 1);
        diag::start_diagnostic_threads();
        std::this_thread::sleep_for(50ms);
        // With one thread at the start, the counts must read 1, 1 and 2: nothing is added until a
        // variable is set.
        std::printf("capture=%d before=%d quiet=%d sampling=%d\n", int(capture), before, quiet, thread_count());
    });
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.out, "capture=0 before=1 quiet=1 sampling=2\n") << r.err;
    EXPECT_EQ(r.err.find("[hsk]"), std::string::npos) << r.err;
}

TEST(Diagnostics, RenderDocCaptureWhenItsLibraryIsLoaded) {
    auto r = run_in_child([] {
        setenv("HSK_RDC_T", "1", 1);
        // The library has to be in the process before arming, which looks for it there. The
        // separate exit codes tell a failed load (40) from a refused arming (41).
        if (!dlopen(ZARN_FAKE_RENDERDOC, RTLD_NOW | RTLD_GLOBAL)) _exit(40);
        if (!diag::arm_renderdoc_capture()) _exit(41);
        // Outlasts the one-second delay and leaves time for the capture count that is printed
        // after the trigger.
        std::this_thread::sleep_for(3500ms);
    });
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The four lines are searched for as one string, so they must come in this order with nothing
    // in between.
    EXPECT_NE(r.err.find("[hsk][renderdoc] in-app API active; capture will trigger at t+1s\n"
                         "[hsk][renderdoc] triggering capture NOW\n"
                         "[fake-renderdoc] multi-frame capture of 12 frames\n"
                         "[hsk][renderdoc] captures so far: 1\n"),
              std::string::npos)
        << r.err;
}
