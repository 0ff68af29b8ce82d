// The "Gfx Thread", the "SP Task Thread" and their start, each scenario in a child process with
// a recording render context.
#include "event_fakes.hpp"
#include "zarn_test/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace event_fakes;
namespace fs = std::filesystem;

namespace {

// The queue's ring starts 0x100 bytes after its record and takes 32 x 4 = 128 bytes, well inside
// TestRdram's 8 MB.
constexpr uint32_t kQueue = 0x80100000u;
constexpr uint32_t kQueueBuffer = 0x80100100u;
// The two values differ so that a drained queue shows which event posted each message.
constexpr uint32_t kSpMsg = 0x44, kDpMsg = 0x99;

// A space follows each value, the last one included, so the expected text has one before its line
// break.
std::string messages(const std::vector<uint32_t>& m) {
    std::string s;
    for (uint32_t v : m) s += hex(v) + " ";
    return s;
}

// Must run before init_events, so that the threads find the recording context and the scripted
// clock in place. It starts no thread itself, which leaves a test room to add hooks, gates or a
// script first.
void start_with_recorder(TestRdram& r) {
    r.make_queue(kQueue, kQueueBuffer, 32);
    n64os::osSetEventMesg(r.rdram(), n64os::OS_EVENT_SP, kQueue, kSpMsg);
    n64os::osSetEventMesg(r.rdram(), n64os::OS_EVENT_DP, kQueue, kDpMsg);
    n64os::renderer::store_renderer_callbacks({make_recording_context, nullptr});
    ScriptedClock::install();
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

} // namespace

// Steps 0 and 1 are each followed by a VI tick that queues a screen update. The "Gfx Thread" stays
// inside A0 until step 2 opens the gate, so both updates wait in the same batch and a single
// "screen" line comes out, after that batch's display lists and config changes.
TEST(GfxThread, RunsActionsInQueueOrderAndPresentsOnlyTheNewestScreenUpdateOfABatch) {
    auto outcome = zarn_test::run_in_child([] {
        TestRdram r;
        start_with_recorder(r);
        r.make_task(0x80200000, 1, 0xA0);
        r.make_task(0x80200040, 1, 0xB0);
        r.make_task(0x80200080, 1, 0xC0);
        // The line carries the thread's name, and its place in the expected text shows that the
        // hook runs after the context is created and before the first display list.
        n64os::set_rsp_task_hooks({[] { recorder().add("rsp init on " + thread_name()); }, nullptr});
        // Static because context_setup keeps a pointer to it, which the "Gfx Thread" follows from
        // outside this function.
        static Gate dl_gate;
        context_setup().first_dl_gate = &dl_gate;

        // Everything is queued from the VI thread (one producer) while the "Gfx Thread" is held
        // inside the first display list, so the rest arrives as one batch.
        ScriptedClock::get().script = [&r](int step) {
            n64os::renderer::GraphicsConfig config;
            config.res_option = 1;
            if (step == 0) {
                n64os::osSpTaskStartGo(r.rdram(), 0x80200000);
                // Without this wait the config and B0 could be queued before the "Gfx Thread" has
                // taken A0, and what falls into the held batch would depend on timing.
                recorder().wait_count("dl-wait", 1);
                n64os::renderer::set_graphics_config(config);
                n64os::osSpTaskStartGo(r.rdram(), 0x80200040);
            } else if (step == 1) {
                n64os::osSpTaskStartGo(r.rdram(), 0x80200080);
                // Equal settings still reach update_config, so "config 1->1" is expected in the
                // recording.
                n64os::renderer::set_graphics_config(config); // unchanged
            } else {
                dl_gate.release();
                recorder().wait_count("screen", 1);
                // Returning false parks the VI thread, so no third tick can add another "screen"
                // line before the shutdown.
                return false;
            }
            return true;
        };
        n64os::init_events(r.rdram(), {});
        recorder().wait_count("screen", 1);
        // The recording is printed after the threads have ended, so that it holds "shutdown" and
        // "destroyed" too.
        shut_down_events();
        std::printf("%s", recorder().joined().c_str());
        std::printf("messages %s\ncompleted %u\n", messages(r.drain(kQueue)).c_str(),
                    n64os::graphics_tasks_completed());
    });
    ASSERT_TRUE(outcome.exited) << outcome.err;
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    // The two dummy framebuffers lie 0x25800 = 153600 bytes apart, which is 320 x 240 pixels of 2
    // bytes. Each of the three tasks posts SP (44) and then DP (99).
    EXPECT_EQ(outcome.out, "created\n"
                           "rsp init on Gfx Thread\n"
                           "dl-wait\n"
                           "dl A0\n"
                           "config 0->1\n"
                           "dl B0\n"
                           "dummy 80700000\n"
                           "dl C0\n"
                           "config 1->1\n"
                           "dummy 80725800\n"
                           "screen 311E 700280 140 2 0 3E52239 20D C15 C150C15 6C02EC 2501FF E0204 200 400\n"
                           "shutdown\n"
                           "destroyed\n"
                           "messages 44 99 44 99 44 99 \n"
                           "completed 3\n");
}

// The game thread stores 1 or 0 only when its wait returns, so -1 means it is still blocked. The
// wait ends with true once ready_to_draw agrees, and with false when the exit is requested first.
TEST(GfxThread, TheGameWaitsUntilTheContextCanDrawOrTheEndIsAskedFor) {
    for (const bool drawing : {true, false}) {
        auto outcome = zarn_test::run_in_child([drawing] {
            TestRdram r;
            start_with_recorder(r);
            static std::atomic<bool> can_draw{false};
            context_setup().can_draw = &can_draw;
            n64os::init_events(r.rdram(), {});
            std::atomic<int> waited{-1};
            std::thread game([&] { waited = n64os::wait_until_renderer_ready() ? 1 : 0; });
            recorder().wait_count("created", 1);
            // Gives a wait that wrongly returns early the time to overwrite the -1.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::printf("waiting %d\n", waited.load());
            if (drawing) {
                can_draw = true;
                game.join();
                std::printf("ready %d, again %d\n", waited.load(), n64os::wait_until_renderer_ready() ? 1 : 0);
                shut_down_events();
            } else {
                // Here the shutdown has to come before the join: can_draw stays false, so the
                // request to exit is what lets the game thread go.
                shut_down_events();
                game.join();
                std::printf("ended %d\n", waited.load());
            }
        });
        ASSERT_TRUE(outcome.exited) << outcome.err;
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        EXPECT_EQ(outcome.out, drawing ? "waiting -1\nready 1, again 1\n" : "waiting -1\nended 0\n");
    }
}

// Types 2 and 7 go to the task runner on the "SP Task Thread", while type 1 goes to the render
// context as a display list.
TEST(SpTaskThread, RunsEveryNonGraphicsTaskInPlaceAndPostsSp) {
    auto outcome = zarn_test::run_in_child([] {
        // Static so that the runner hook below can use r without a capture; a lambda that captures
        // does not convert to a plain function pointer.
        static TestRdram r;
        start_with_recorder(r);
        r.make_task(0x80200000, 2, 0xD0);
        r.make_task(0x80200040, 1, 0xE0);
        r.make_task(0x80200080, 7, 0xF0);
        n64os::set_rsp_task_hooks({nullptr, [](uint8_t* rdram, const n64os::OSTask* task) {
                                       // The 64-byte record read as sixteen words: word 0 is the
                                       // type and word 12, at offset 0x30, is the data pointer
                                       // that tells the tasks apart.
                                       uint32_t words[16];
                                       std::memcpy(words, task, sizeof words);
                                       // The record in RDRAM itself, not a copy.
                                       const auto* at = reinterpret_cast<const uint8_t*>(task);
                                       recorder().add(
                                           "run type=" + std::to_string(words[0]) + " data=" + hex(words[0x30 / 4]) +
                                           " in_rdram=" + std::to_string(at >= rdram && at < rdram + r.mem.size()) +
                                           " on " + thread_name());
                                       return true;
                                   }});
        n64os::init_events(r.rdram(), {});
        for (uint32_t t : {0x80200000u, 0x80200040u, 0x80200080u}) n64os::osSpTaskStartGo(r.rdram(), t);
        // Two threads do the work, so each is waited for separately. Their lines may interleave in
        // either order, which is why the checks below search the output instead of comparing it
        // whole.
        recorder().wait_count("run", 2);
        recorder().wait_count("dl", 1);
        shut_down_events();
        std::vector<uint32_t> m = r.drain(kQueue);
        std::printf("%s", recorder().joined().c_str());
        std::printf("sp=%d dp=%d\n", int(std::count(m.begin(), m.end(), kSpMsg)),
                    int(std::count(m.begin(), m.end(), kDpMsg)));
    });
    ASSERT_TRUE(outcome.exited) << outcome.err;
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_NE(out.find("run type=2 data=D0 in_rdram=1 on SP Task Thread\n"), std::string::npos) << out;
    EXPECT_NE(out.find("run type=7 data=F0 in_rdram=1 on SP Task Thread\n"), std::string::npos) << out;
    EXPECT_NE(out.find("dl E0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("run type=1"), std::string::npos) << out;
    EXPECT_EQ(out.find("dl D0"), std::string::npos) << out;
    // All three tasks post SP, but only the graphics one posts DP.
    EXPECT_NE(out.find("sp=3 dp=1\n"), std::string::npos) << out;
}

// Covers a runner that returns false and no runner at all; both must end in the same fatal exit.
TEST(SpTaskThread, ATaskItsMicrocodeCannotRunEndsTheProcessWithStatusOne) {
    for (bool with_runner : {true, false}) {
        auto outcome = zarn_test::run_in_child([with_runner] {
            TestRdram r;
            start_with_recorder(r);
            r.make_task(0x80200000, 2, 0xD0);
            n64os::RspTaskHooks hooks;
            if (with_runner) hooks.run_task = [](uint8_t*, const n64os::OSTask*) { return false; };
            n64os::set_rsp_task_hooks(hooks);
            n64os::init_events(r.rdram(), {});
            n64os::osSpTaskStartGo(r.rdram(), 0x80200000);
            // The exit comes from the "SP Task Thread", so this thread has to stay alive until it
            // happens.
            sleep(10);
        });
        ASSERT_TRUE(outcome.exited) << with_runner;
        EXPECT_EQ(outcome.exit_code, 1) << with_runner;
        // The caller's name and source position are part of the expected text, so changing them at
        // the fatal exit means changing them here.
        EXPECT_NE(outcome.err.find("Failed to execute task type: 2\nExiting with exit status '1'. Function "
                                   "task_thread_func, at file lib/N64Vellum/n64os/src/events:412\n"),
                  std::string::npos)
            << outcome.err;
    }
}

// Whatever the cause, init_events must raise the same error. The message box depends on the set-up
// result: 1 to 4 have a text, while 9 shows none and still raises.
TEST(InitEvents, ARendererThatCannotBeSetUpIsReportedAndRaises) {
    constexpr const char* kDrivers = "\nPlease make sure your GPU drivers and your OS are up to date.";
    const std::string prefix = "An error has been encountered on startup: ";
    struct Case {
        bool throws;
        int32_t result, api;
        std::string box; // empty: no message
    } const cases[] = {
        {false, 1, 2, prefix + "Failed to load dynamic libraries. Make sure the DLLs are next to the zarn executable."},
        {false, 2, 2, prefix + "Vulkan is not supported on this platform. Please select a different graphics API."},
        {false, 3, 1, prefix + "Unable to initialize D3D12." + kDrivers},
        {false, 4, 2, prefix + "Unable to find compatible graphics device." + kDrivers},
        {false, 9, 2, ""},
        {true, 0, 2, ""}, // the factory raises: a failed set-up, not std::terminate
    };
    for (const Case& c : cases) {
        auto outcome = zarn_test::run_in_child([&c] {
            TestRdram r;
            start_with_recorder(r);
            context_setup().throws = c.throws;
            context_setup().setup_result = c.result;
            context_setup().chosen_api = c.api;
            // Prints at once instead of recording, so the output shows the box coming before the
            // exception. The closing bar marks where the text ends.
            n64os::store_error_callback({[](const char* text) { std::printf("[box] %s|\n", text); }});
            try {
                n64os::init_events(r.rdram(), {});
                std::printf("returned\n");
            } catch (const std::runtime_error& e) {
                std::printf("[raised] %s\n", e.what());
            }
            // The "Gfx Thread" signals before it destroys the context.
            if (!c.throws) recorder().wait_count("destroyed", 1);
            // Looks through the names of the process's threads, each ending in a line break in its
            // comm file. The expected output has no "VI Thread started", so a failed set-up must
            // not leave that thread running.
            bool vi_thread = false;
            for (const auto& e : fs::directory_iterator("/proc/self/task"))
                vi_thread |= read_file(e.path() / "comm") == "VI Thread\n";
            std::printf("%s%s", recorder().joined().c_str(), vi_thread ? "VI Thread started\n" : "");
            // Joining must also work after a start that failed.
            n64os::join_event_threads();
        });
        ASSERT_TRUE(outcome.exited) << c.result;
        EXPECT_EQ(outcome.exit_code, 0) << c.result << outcome.err;
        std::string expected = c.box.empty() ? "" : "[box] " + c.box + "|\n";
        expected += "[raised] Failed to initialize the renderer\n";
        // When the factory raises, no context is ever constructed, so neither line is recorded.
        if (!c.throws) expected += "created\ndestroyed\n";
        EXPECT_EQ(outcome.out, expected) << c.result;
    }
}

TEST(TimingLogs, WrittenToTheCurrentFolderOnlyWhenHskPresentLumIsSet) {
    for (bool enabled : {true, false}) {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        const fs::path dir = fs::temp_directory_path() / ("n64os-csv-" + std::to_string(getpid()));
        // A failed ASSERT_TRUE below returns before the clean-up at the end, so a folder may be
        // left from an earlier run.
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto outcome = zarn_test::run_in_child([&] {
            // An empty value is enough: being set is what counts. The variable and the current
            // folder change in the child alone, so the second round does not inherit them.
            if (enabled) setenv("HSK_PRESENT_LUM", "", 1);
            fs::current_path(dir);
            TestRdram r;
            start_with_recorder(r);
            r.make_task(0x80200000, 1, 0xA0);
            ScriptedClock::get().script = [&r](int step) {
                if (step == 0) {
                    n64os::osViSwapBuffer(r.rdram(), 0x80100000);
                    n64os::osSpTaskStartGo(r.rdram(), 0x80200000);
                    recorder().wait_count("dl", 1);
                }
                // Waits for the first update to be presented before the next tick queues another.
                // Two updates in one batch would give a single "screen" line, and the wait for two
                // below would run out.
                if (step == 1) recorder().wait_count("screen", 1);
                return step < 2;
            };
            n64os::init_events(r.rdram(), {});
            recorder().wait_count("screen", 2);
            shut_down_events();
        });
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        // regex_match must cover the whole file, so the swap and display list logs hold exactly
        // one row each, for the one swap and the one task of step 0. The other two may hold
        // several rows but not be empty.
        const std::pair<const char*, std::regex> files[] = {
            {"hsk_swap_log.csv", std::regex(R"(\d+\.\d,0x80100000\n)")},
            {"hsk_dl_log.csv", std::regex(R"(\d+\.\d,\d+\.\d\d\n)")},
            {"hsk_supd_log.csv", std::regex(R"((\d+\.\d,-?\d+\.\d\n)+)")},
            {"hsk_vistate_log.csv", std::regex(R"((\d+\.\d,[01],0x[0-9A-F]+,0x[0-9A-F]+,0x[0-9A-F]+\n)+)")},
        };
        for (const auto& [name, format] : files) {
            if (!enabled) {
                EXPECT_FALSE(fs::exists(dir / name)) << name;
                continue;
            }
            const std::string text = read_file(dir / name);
            EXPECT_TRUE(std::regex_match(text, format)) << name << ":\n" << text;
        }
        fs::remove_all(dir);
    }
}
