#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(Env, IntegersParseWithoutExceptionsAndBadValuesAreAbsent) {
    struct Case {
        const char* value;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {"7", 7},
        {"-2", -2},
        {"  12", 12},
        {"0", 0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"3x", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        setenv("ZARN_TEST_INT", c.value, 1);
        EXPECT_EQ(platform::env_integer("ZARN_TEST_INT"), c.expected) << "value '" << c.value << "'";
    }
    unsetenv("ZARN_TEST_INT");
    EXPECT_FALSE(platform::env_integer("ZARN_TEST_INT").has_value());
}

TEST(Folders, LocalAppDataAndCacheFollowXdg) {
    struct Case {
        const char* variable;
        std::filesystem::path (*folder)();
        std::filesystem::path below_home;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", platform::local_app_data_folder, std::filesystem::path(".local") / "share"},
        {"XDG_CACHE_HOME", platform::local_cache_folder, ".cache"},
    };
    const passwd* account = getpwuid(getuid());
    ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        setenv(c.variable, "/tmp/zarn-xdg", 1);
        EXPECT_EQ(c.folder(), std::filesystem::path("/tmp/zarn-xdg"));
        unsetenv(c.variable);
        setenv("HOME", "/tmp/zarn-home", 1);
        EXPECT_EQ(c.folder(), std::filesystem::path("/tmp/zarn-home") / c.below_home);
        // A relative path is not valid in the base-directory rules: it is ignored.
        setenv(c.variable, "relative/folder", 1);
        EXPECT_EQ(c.folder(), std::filesystem::path("/tmp/zarn-home") / c.below_home);
        unsetenv(c.variable);

        // Without either variable the account's home from the user database serves.
        unsetenv("HOME");
        EXPECT_EQ(c.folder(), std::filesystem::path(account->pw_dir) / c.below_home);
    }
}

// Runs body in a child with fds 1 and 2 as given (-1: closed); the child's exit status.
int in_child_with_stdio(int out_fd, int err_fd, int (*body)()) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (out_fd < 0)
            close(1);
        else
            dup2(out_fd, 1);
        if (err_fd < 0)
            close(2);
        else
            dup2(err_fd, 2);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Stdio, OnlyMissingStreamsCountAsAbsentAndTheLogFileTakesBoth) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const auto absent = [] { return platform::stdio_absent() ? 1 : 0; };
    EXPECT_EQ(in_child_with_stdio(pipe_fds[1], pipe_fds[1], absent), 0) << "a pipe is output";
    EXPECT_EQ(in_child_with_stdio(pipe_fds[1], -1, absent), 0) << "one stream is enough";
    EXPECT_EQ(in_child_with_stdio(-1, pipe_fds[1], absent), 0);
    EXPECT_EQ(in_child_with_stdio(-1, -1, absent), 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);

    // With both closed the log file lands on one of them; both streams must still reach it.
    static const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("zarn_stdio_" + std::to_string(getpid()) + ".log");
    EXPECT_EQ(in_child_with_stdio(-1, -1,
                                  [] {
                                      if (!platform::redirect_stdio_to_file(log)) return 2;
                                      platform::make_stdio_unbuffered();
                                      std::fputs("out\n", stdout);
                                      std::fputs("err\n", stderr);
                                      std::fputs("out again\n", stdout);
                                      return 0;
                                  }),
              0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "out\nerr\nout again\n");
    std::filesystem::remove(log);
}

TEST(Threads, LongNamesAreCutToFifteenBytes) {
    platform::set_current_thread_name("A very long thread name");
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    EXPECT_STREQ(buf, "A very long thr");
}

TEST(Threads, PriorityLevelsAreNiceValuesOfTheCallingThreadOnly) {
    // Each level runs below the next; normal (3) and anything out of range leave the nice value 0.
    for (uint32_t level = 0; level < 5; ++level)
        EXPECT_GT(platform::thread_priority_nice_value(level), platform::thread_priority_nice_value(level + 1));
    EXPECT_EQ(platform::thread_priority_nice_value(0), 19); // the scale's idle end
    EXPECT_EQ(platform::thread_priority_nice_value(3), 0);
    EXPECT_EQ(platform::thread_priority_nice_value(6), 0);
    EXPECT_EQ(platform::thread_priority_nice_value(~0u), 0);

    auto nice_of = [](pid_t tid) { return getpriority(PRIO_PROCESS, id_t(tid)); };
    const pid_t main_tid = pid_t(platform::current_thread_id());
    const int main_nice = nice_of(main_tid);
    if (main_nice > platform::thread_priority_nice_value(2))
        GTEST_SKIP() << "the tests already run at nice " << main_nice;
    int worker_nice = -100;
    std::thread([&] {
        platform::set_current_thread_priority(2);
        worker_nice = nice_of(pid_t(platform::current_thread_id()));
    }).join();
    EXPECT_EQ(worker_nice, platform::thread_priority_nice_value(2));
    EXPECT_EQ(nice_of(main_tid), main_nice);
}

TEST(Threads, TheLowestPriorityIsTheIdleLevelsNiceForTheCallerAndTheThreadsItStarts) {
    // A driver's own threads (a device's queue thread) are started by the thread that makes them
    // and must run at its priority.
    int policy = -1, nice = -100, started_policy = -1, started_nice = -100;
    std::thread([&] {
        platform::set_current_thread_lowest_priority();
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, id_t(platform::current_thread_id()));
        std::thread([&] {
            started_policy = sched_getscheduler(0);
            started_nice = getpriority(PRIO_PROCESS, id_t(platform::current_thread_id()));
        }).join();
    }).join();
    // Not the idle class, whose threads may hold the process's end back for as long as other
    // processes keep its processors busy.
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(nice, 19);
    EXPECT_EQ(started_policy, SCHED_OTHER);
    EXPECT_EQ(started_nice, 19);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
}

TEST(Threads, UsableProcessorsAreThoseOfTheAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(platform::usable_processor_count(), uint32_t(CPU_COUNT(&all)));
    // Pinned to one of them, as taskset would, in a thread of its own so the test's mask stays.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    uint32_t pinned = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0) pinned = platform::usable_processor_count();
    }).join();
    EXPECT_EQ(pinned, 1u);
}

TEST(Threads, LowLevelsNeverLiftAThreadAboveAProcessStartedUnderNice) {
    // In a child, so the test's own nice stays: the child runs at 15 and its workers ask for below
    // normal (5), normal (0) and highest (-10). Only the last may go above the process, where allowed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setpriority(PRIO_PROCESS, id_t(getpid()), 15) != 0) _exit(3);
        int got[3] = {};
        const uint32_t levels[3] = {2, 3, 5};
        for (int i = 0; i < 3; ++i) {
            std::thread([&] {
                platform::set_current_thread_priority(levels[i]);
                got[i] = getpriority(PRIO_PROCESS, id_t(platform::current_thread_id()));
            }).join();
        }
        bool may_raise = false; // a raise needs the right to it, which a container's root may lack
        std::thread([&] {
            may_raise = setpriority(PRIO_PROCESS, id_t(platform::current_thread_id()), 14) == 0;
        }).join();
        _exit(got[0] == 15 && got[1] == 15 && got[2] == (may_raise ? -10 : 15) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
