// Starts the real program under the test display, as a user would, and checks its start-up and
// shutdown from the outside: log lines, threads, exit status.
#include "window_capture.hpp"

#include "zarn_test/child_process.hpp"
#include "zarn_test/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct ProgramRun {
    fs::path root;
    pid_t pid = -1;
    int out_fd = -1; // read end of the program's stdout/stderr pipe
};

// Each run's folder lies in the test process's own, which goes when the process ends, after a
// failure too.
fs::path make_root() {
    static const zarn_test::TempFolder folder("krv-startup-");
    static int n = 0;
    fs::path root = folder.path() / std::to_string(n++);
    fs::remove_all(root);
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "data");
    return root;
}

// How the program's output streams are handed to it.
enum class Streams {
    Pipe,   // both on a pipe, as "Krv64Zarnforged | less" does: the output stays there
    Closed, // neither exists, as for a program started without any console: the log file
};

// The child's exit status when the program may not be started (no right to run it there).
constexpr int kCannotExec = 123;

// Called in the child before the program starts (environment, credentials).
using ChildSetup = std::function<void()>;

// `program`, given the run's root folder, names the program to start instead of the built one; a
// relative name is taken from the working folder (root/cwd).
ProgramRun launch(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                  Streams streams = Streams::Pipe, const ChildSetup& setup = {},
                  const std::function<std::string(const fs::path& root)>& program = {}) {
    ProgramRun r;
    r.root = make_root();
    const std::string prog_path = program ? program(r.root) : std::string(ZARN_PROGRAM_PATH);
    int fds[2];
    if (pipe(fds) != 0) return r;
    r.pid = fork();
    if (r.pid == 0) {
        if (streams == Streams::Pipe) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
        } else {
            close(1);
            close(2);
        }
        close(fds[0]);
        close(fds[1]);
        if (chdir((r.root / "cwd").c_str()) != 0) _exit(120);
        setenv("XDG_DATA_HOME", (r.root / "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
        unsetenv("HSK_AUTOBOOT");
        unsetenv("HSK_VPADS");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (setup) setup();
        std::vector<char*> argv;
        std::string prog = prog_path;
        argv.push_back(prog.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(errno == EACCES ? kCannotExec : 121);
    }
    close(fds[1]);
    r.out_fd = fds[0];
    fcntl(r.out_fd, F_SETFL, O_NONBLOCK);
    return r;
}

std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

std::vector<std::string> thread_names(pid_t pid) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::ifstream f(t.path() / "comm");
        std::string name;
        std::getline(f, name);
        names.push_back(name);
    }
    return names;
}

// The "Game Start Thread" exists and sleeps, waiting for a game start.
bool game_start_thread_waiting(pid_t pid) {
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Game Start Thre") continue;
        std::ifstream stat(t.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close_paren = line.rfind(')');
        return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'S';
    }
    return false;
}

// The waits below are for the program's own steps; their limit is a hang guard only, far above
// what a slow machine needs.
constexpr std::chrono::minutes kHangGuard{5};

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

bool wait_until(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Every needle appears, in this order.
void expect_in_order(const std::string& text, const std::vector<std::string>& needles) {
    size_t pos = 0;
    for (const auto& n : needles) {
        size_t at = text.find(n, pos);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: \"" << n << "\"\n--- log ---\n" << text;
        pos = at + n.size();
    }
}

fs::path log_path(const ProgramRun& r) { return r.root / "data" / "Krv64Zarnforged" / "Krv64Zarnforged.log"; }

} // namespace

TEST(Startup, RunsToTheWaitingGameStartThreadAndQuitsCleanlyOnSigterm) {
    ProgramRun r = launch({}, {}, Streams::Closed);
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(wait_until([&] { return game_start_thread_waiting(r.pid); }, kHangGuard))
        << "no waiting Game Start Thread; threads: " << thread_names(r.pid).size();
    kill(r.pid, SIGTERM);
    auto status = wait_exit(r.pid, kHangGuard);
    ASSERT_TRUE(status.has_value()) << "the program did not end after SIGTERM";
    EXPECT_EQ(*status, 0);

    // Without output streams everything went to the log in the application folder.
    std::string log = read_file(log_path(r));
    expect_in_order(log,
                    {
                        "[hsk] main start\n",
                        "[hsk] priming DXGI + D3D12 on main thread...\n",
                        "[hsk] priming done\n",
                        "[audio] reset_audio #0 freq=32000 driver=dummy (had_device=0)\n",
                        "[hsk] no controller mapping file at " + (r.root / "cwd" / "zarncontrollerdb.txt").string() +
                            ": SDL's own controller mappings are used\n",
                        "[hsk] calling zarn::start...\n",
                        "SDL Video Driver: ",
                        "[hsk] create_window\n",
                        "[hsk] zarn::start returned\n",
                    });
    EXPECT_TRUE(fs::exists(r.root / "data" / "Krv64Zarnforged" / "mods"));
    EXPECT_TRUE(fs::exists(r.root / "data" / "Krv64Zarnforged" / "mod_config"));
    // A build made without a ROM digest says so, once, and how to set it; one with a digest does not.
    const std::string unset = "[hsk] this build was made without a ROM digest, so it accepts no ROM image: run "
                              "tools/rom-digest on your ROM and build with the line it prints "
                              "(ZARN_ROM_DIGEST=0x... tools/run)\n";
    EXPECT_EQ(zarn_test::count_of(log, unset), ZARN_BUILD_ROM_DIGEST == 0 ? 1u : 0u) << log;
    close(r.out_fd);
    fs::remove_all(r.root);
}

TEST(Startup, CommandLineAndEnvironmentVariants) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        Streams streams;                     // the log file exists only without streams
        int expect_status;                   // when the program ends by itself
        std::vector<std::string> expect_out; // in order, in the log or (without one) on the pipe
        int expect_vpads;                    // -1: don't check
    };
    const Case cases[] = {
        {"show-console keeps the streams",
         {"--x", "--show-console"},
         {},
         Streams::Pipe,
         -1,
         {"[hsk] main start\n"},
         -1},
        {"a pipe keeps its output",
         {},
         {},
         Streams::Pipe,
         -1,
         {"[hsk] main start\n", "[hsk] calling zarn::start...\n", "SDL Video Driver: "},
         -1},
        {"seven virtual pads become four",
         {},
         {{"HSK_VPADS", "7"}},
         Streams::Closed,
         -1,
         {"[hsk] virtual pad 4 attached"},
         4},
        {"negative pad count attaches none", {}, {{"HSK_VPADS", "-2"}}, Streams::Pipe, -1, {}, 0},
        {"non-numeric pad count attaches none", {}, {{"HSK_VPADS", "two"}}, Streams::Pipe, -1, {}, 0},
        {"autoboot of a missing file fails validation",
         {},
         {{"HSK_AUTOBOOT", "0"}},
         Streams::Closed,
         1,
         {"HSK_AUTOBOOT ROM validation failed (err=1) for 0.\n", "Exiting with exit status '1'. Function exit_error"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun r = launch(c.args, c.env, c.streams);
        ASSERT_GT(r.pid, 0);
        const bool log_file = c.streams == Streams::Closed;
        std::string piped;
        if (c.expect_status < 0) {
            ASSERT_TRUE(wait_until([&] { return game_start_thread_waiting(r.pid); }, kHangGuard));
            // Pads attach on the first frame, which may come after the thread waits: let the
            // expected lines appear before the signal ends the run.
            wait_until(
                [&] {
                    piped += drain(r.out_fd);
                    const std::string text = log_file ? read_file(log_path(r)) : piped;
                    size_t pos = 0;
                    for (const auto& n : c.expect_out) {
                        pos = text.find(n, pos);
                        if (pos == std::string::npos) return false;
                        pos += n.size();
                    }
                    return true;
                },
                kHangGuard);
            kill(r.pid, SIGINT);
            auto status = wait_exit(r.pid, kHangGuard);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(*status, 0);
        } else {
            auto status = wait_exit(r.pid, kHangGuard);
            ASSERT_TRUE(status.has_value());
            EXPECT_EQ(*status, c.expect_status);
        }
        piped += drain(r.out_fd);
        close(r.out_fd);
        EXPECT_EQ(fs::exists(log_path(r)), log_file);
        if (log_file) {
            EXPECT_EQ(piped, "");
        }
        std::string out = log_file ? read_file(log_path(r)) : piped;
        expect_in_order(out, c.expect_out);
        if (c.expect_vpads >= 0) {
            size_t count = 0, pos = 0;
            while ((pos = out.find("[hsk] virtual pad ", pos)) != std::string::npos) {
                ++count;
                ++pos;
            }
            EXPECT_EQ(count, size_t(c.expect_vpads)) << out;
        }
        fs::remove_all(r.root);
    }
}

TEST(Startup, WithoutAnyHomeFolderItEndsWithAClearMessage) {
    // No XDG_DATA_HOME, no HOME, and an account without an entry in the user database: nothing
    // names a data folder. Only root can take on such an account.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as an account without a home";
    constexpr uid_t kNoSuchAccount = 54321;
    if (getpwuid(kNoSuchAccount)) GTEST_SKIP() << "account " << kNoSuchAccount << " exists here";
    // The build folder may lie under one that only root may enter (a clone in root's home): the
    // account starts a copy of the program in the run's own folder, which it may enter.
    ProgramRun r = launch(
        {}, {}, Streams::Pipe,
        [] {
            unsetenv("XDG_DATA_HOME");
            unsetenv("HOME");
            if (setgroups(0, nullptr) != 0 || setgid(kNoSuchAccount) != 0 || setuid(kNoSuchAccount) != 0) _exit(122);
        },
        [](const fs::path& root) {
            // Named from the working folder (root/cwd): the folders above the root are not looked at.
            std::error_code ec;
            fs::copy_file(ZARN_PROGRAM_PATH, root / "Krv64Zarnforged", ec);
            const auto reachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
            for (const fs::path& p : {root, root / "cwd", root / "Krv64Zarnforged"}) fs::permissions(p, reachable, ec);
            return std::string("../Krv64Zarnforged");
        });
    ASSERT_GT(r.pid, 0);
    auto status = wait_exit(r.pid, kHangGuard);
    ASSERT_TRUE(status.has_value());
    std::string out = drain(r.out_fd);
    close(r.out_fd);
    if (*status == kCannotExec) {
        fs::remove_all(r.root);
        GTEST_SKIP() << "the account may not start a program in " << r.root.string() << " (a noexec mount?)";
    }
    EXPECT_EQ(*status, 1) << out;
    expect_in_order(out, {"Cannot find a folder for the program's data: neither XDG_DATA_HOME nor HOME is set",
                          "Exiting with exit status '1'. Function exit_error"});
    fs::remove_all(r.root);
}

TEST(Startup, TheWindowShowsTheLauncherBeforeAGameRuns) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ProgramRun r = launch({}, {});
    ASSERT_GT(r.pid, 0);
    // Before a game starts the launcher covers the placeholder frame with its opaque background,
    // the theme's Background1 (2, 7, 18), over the whole window.
    auto near = [](const std::optional<WindowPixel>& p) {
        return p && std::abs(p->r - 2) <= 3 && std::abs(p->g - 7) <= 3 && std::abs(p->b - 18) <= 3;
    };
    std::string out;
    std::optional<WindowPixel> centre, corner;
    const bool shown = wait_until(
        [&] {
            out += drain(r.out_fd);
            if (out.find("[hsk][viblit#1]") == std::string::npos) return false;
            centre = window_pixel("Korvalis 64: Zarnforged", 0.5, 0.5, r.pid);
            corner = window_pixel("Korvalis 64: Zarnforged", 0.0, 0.0, r.pid);
            return near(centre) && near(corner);
        },
        kHangGuard);
    kill(r.pid, SIGTERM);
    auto status = wait_exit(r.pid, kHangGuard);
    out += drain(r.out_fd);
    close(r.out_fd);
    auto text = [](const std::optional<WindowPixel>& p) {
        return p ? std::to_string(p->r) + "," + std::to_string(p->g) + "," + std::to_string(p->b) : std::string("none");
    };
    ASSERT_TRUE(shown) << "centre " << text(centre) << ", corner " << text(corner) << "\n--- output ---\n"
                       << out.substr(0, 4000);
    // Without the program's assets folder the UI falls back to Debian's copy of its face.
    EXPECT_EQ(out.find("Inter.var.ttf' could not be loaded"), std::string::npos);
    EXPECT_EQ(out.find("InterVariable.ttf' could not be loaded"), std::string::npos);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    fs::remove_all(r.root);
}

// Started in its own folder, the program finds the UI's whole assets folder beside it: the base sheet
// file and every font face load.
TEST(Startup, InItsFolderTheUiLoadsItsSheetAndFonts) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const fs::path folder = fs::path(ZARN_PROGRAM_PATH).parent_path();
    ASSERT_TRUE(fs::exists(folder / "assets" / "zarn.rcss"));
    ProgramRun r = launch({}, {}, Streams::Pipe, [folder] {
        if (chdir(folder.c_str()) != 0) _exit(123);
    });
    ASSERT_GT(r.pid, 0);
    std::string out;
    const bool drawn = wait_until(
        [&] {
            out += drain(r.out_fd);
            return out.find("[hsk][viblit#1]") != std::string::npos;
        },
        kHangGuard);
    kill(r.pid, SIGTERM);
    auto status = wait_exit(r.pid, kHangGuard);
    out += drain(r.out_fd);
    close(r.out_fd);
    ASSERT_TRUE(drawn) << out.substr(0, 4000);
    EXPECT_EQ(out.find("could not be loaded"), std::string::npos) << out.substr(0, 4000);
    EXPECT_EQ(out.find("could not be read"), std::string::npos) << out.substr(0, 4000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    fs::remove_all(r.root);
}

// A data folder on a read-only mount: the program starts all the same, tells the user in the
// window that nothing of this run is kept, and quits with status 0.
TEST(Startup, OnAReadOnlyDataFolderItRunsTellsTheUserAndQuitsCleanly) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    constexpr int kNoReadOnlyMount = 124;
    ProgramRun r = launch({}, {}, Streams::Pipe, [] {
        const fs::path folder = fs::path(getenv("XDG_DATA_HOME")) / "Krv64Zarnforged";
        fs::create_directories(folder);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            _exit(kNoReadOnlyMount);
    });
    ASSERT_GT(r.pid, 0);
    std::string out;
    std::optional<int> early;
    const bool told = wait_until(
        [&] {
            out += drain(r.out_fd);
            int status = 0;
            if (waitpid(r.pid, &status, WNOHANG) == r.pid) {
                early = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            return out.find("[ui] notice shown: Settings and saves cannot be kept") != std::string::npos;
        },
        kHangGuard);
    if (early == kNoReadOnlyMount) GTEST_SKIP() << "no read-only mount can be made here";
    ASSERT_FALSE(early.has_value()) << "ended with status " << *early << "\n" << out.substr(0, 6000);
    kill(r.pid, SIGTERM);
    auto status = wait_exit(r.pid, kHangGuard);
    out += drain(r.out_fd);
    close(r.out_fd);
    ASSERT_TRUE(told) << out.substr(0, 6000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << out.substr(0, 6000);
    const fs::path folder = r.root / "data" / "Krv64Zarnforged";
    expect_in_order(out,
                    {"[hsk] The data folder " + folder.string() +
                         " cannot be written (Read-only file system). "
                         "The program runs, but the settings, controls, mods and game saves of this run are not kept "
                         "after it ends.\n",
                     "[hsk] main start\n", "[ui] notice shown: Settings and saves cannot be kept\n",
                     "[hsk] zarn::start returned\n"});
    EXPECT_EQ(out.find("std::terminate"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing was written to the folder";
    fs::remove_all(r.root);
}

// A second program on the data folder of one that runs is told so and ends before it touches a
// file there; the first runs on, its files as they were, and quits cleanly.
TEST(Startup, ASecondProgramOnTheSameDataFolderEndsAndLeavesTheFirstsFiles) {
    ProgramRun first = launch({}, {});
    ASSERT_GT(first.pid, 0);
    std::string first_out;
    // Drained while it runs: a full pipe would stop it.
    ASSERT_TRUE(wait_until(
        [&] {
            first_out += drain(first.out_fd);
            return game_start_thread_waiting(first.pid);
        },
        kHangGuard));
    const fs::path folder = first.root / "data" / "Krv64Zarnforged";
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(folder).string()] = read_file(entry.path());
        return files;
    };
    const std::map<std::string, std::string> before = snapshot();
    ASSERT_TRUE(before.count("general.json")) << "the first wrote its settings";

    ProgramRun second = launch({}, {{"XDG_DATA_HOME", (first.root / "data").string()}});
    ASSERT_GT(second.pid, 0);
    std::optional<int> status;
    wait_until(
        [&] {
            first_out += drain(first.out_fd);
            int code = 0;
            if (waitpid(second.pid, &code, WNOHANG) != second.pid) return false;
            status = WIFEXITED(code) ? WEXITSTATUS(code) : 128 + WTERMSIG(code);
            return true;
        },
        kHangGuard);
    const std::string out = drain(second.out_fd);
    close(second.out_fd);
    if (!status) kill(second.pid, SIGKILL);
    ASSERT_TRUE(status.has_value()) << "the second did not end";
    EXPECT_EQ(*status, 1) << out;
    EXPECT_EQ(out, "[hsk] Korvalis 64: Zarnforged is already running with the data folder " + folder.string() +
                       ". Only one can use it at a time, so this one ends.\n");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(game_start_thread_waiting(first.pid)) << "the first runs on";

    kill(first.pid, SIGTERM);
    status = wait_exit(first.pid, kHangGuard);
    close(first.out_fd);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    fs::remove_all(first.root);
    fs::remove_all(second.root);
}

namespace {

// Whether the signal waits to be taken by the process (for it alone or for the whole group).
bool signal_pending(pid_t pid, int signal_number) {
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0)
            return true;
    return false;
}

// Removes a run's folders when the test ends, also when it fails.
struct RemovedAtEnd {
    std::vector<fs::path> folders;
    ~RemovedAtEnd() {
        for (const fs::path& folder : folders) fs::remove_all(folder);
    }
};

} // namespace

// A FIFO where a file read at start should be (no writer ever comes): each settings file of the
// data folder and the controller database in the working folder. Each is refused at once with its
// line, and the program reaches its launcher.
TEST(Startup, FifosAtTheFilesReadAtStartAreRefusedAndTheLauncherIsReached) {
    const char* const groups[] = {"general", "graphics", "sound"};
    ProgramRun r = launch({}, {}, Streams::Pipe, [&groups] {
        const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Krv64Zarnforged";
        fs::create_directories(data);
        for (const char* group : groups)
            if (mkfifo((data / (std::string(group) + ".json")).c_str(), 0644) != 0) _exit(122);
        if (mkfifo("zarncontrollerdb.txt", 0644) != 0) _exit(122);
    });
    RemovedAtEnd removed{{r.root}};
    ASSERT_GT(r.pid, 0);
    std::string out;
    const bool reached = wait_until(
        [&] {
            out += drain(r.out_fd);
            return game_start_thread_waiting(r.pid);
        },
        kHangGuard);
    kill(r.pid, SIGTERM);
    const std::optional<int> status = wait_exit(r.pid, kHangGuard);
    out += drain(r.out_fd);
    close(r.out_fd);
    ASSERT_TRUE(reached) << out;
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const fs::path data = r.root / "data" / "Krv64Zarnforged";
    for (const char* group : groups) {
        const fs::path file = data / (std::string(group) + ".json");
        EXPECT_NE(out.find("[config] " + file.string() + " could not be read: it is not a regular file\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file.string() + ".damaged"))) << group;
        EXPECT_TRUE(fs::is_regular_file(file)) << group << ": the defaults are written";
    }
    EXPECT_NE(out.find("[hsk] \"zarncontrollerdb.txt\" could not be read (it is not a regular file); SDL's own "
                       "controller mappings are used. (" +
                       (r.root / "cwd" / "zarncontrollerdb.txt").string() + ")\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(r.root / "cwd" / "zarncontrollerdb.txt"))) << "not ours to move";
}

// The data folder removed while the program runs, then SIGTERM twice back to back (as timeout(1)
// or a session's end signals the program and then its process group): the second is the same
// request, so the program still quits after its final save. The settings held in memory are
// written to the folder made again, and the log goes on in it.
TEST(Startup, TwoSigtermsAfterTheDataFolderWasRemovedKeepTheFinalSave) {
    ProgramRun r = launch({}, {}, Streams::Closed, [] {
        const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Krv64Zarnforged";
        fs::create_directories(data);
        std::ofstream(data / "general.json") << R"({"joystick_deadzone": 9, "rumble_strength": 77})";
    });
    RemovedAtEnd removed{{r.root}};
    ASSERT_GT(r.pid, 0);
    close(r.out_fd);
    const bool reached = wait_until([&] { return game_start_thread_waiting(r.pid); }, kHangGuard);
    const fs::path data = r.root / "data" / "Krv64Zarnforged";
    fs::remove_all(data);
    // The second comes once the first was taken by the handler (no longer pending, or the two would
    // be one), before the program's loop acts on it.
    kill(r.pid, SIGTERM);
    wait_until([&] { return !signal_pending(r.pid, SIGTERM); }, kHangGuard);
    kill(r.pid, SIGTERM);
    const std::optional<int> status = wait_exit(r.pid, kHangGuard);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << "143: the second signal ended it before the final save";
    const std::string general = read_file(data / "general.json");
    EXPECT_NE(general.find("\"joystick_deadzone\": 9,"), std::string::npos) << general;
    EXPECT_NE(general.find("\"rumble_strength\": 77"), std::string::npos) << general;
    for (const char* file : {"graphics.json", "sound.json", "controls.json"}) EXPECT_TRUE(fs::exists(data / file));
    const std::string log = read_file(log_path(r));
    expect_in_order(
        log, {"[hsk][files] the log goes on here, in the data folder made again\n",
              "[config] " + (data / "general.json").string() + " was missing: written again from the settings in use\n",
              "[hsk] zarn::start returned\n"});
}
