// The VI states and the "VI Thread": retrace and AI messages per tick, tick timing, the
// registers the renderer sees, and the framebuffer getters during swaps. Time is the scripted
// clock's, never the real one; each scenario runs in a child process.
#include "event_fakes.hpp"
#include "zarn_test/child_process.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

using namespace event_fakes;

namespace {

constexpr uint32_t kViQueue = 0x80100000u;
constexpr uint32_t kAiQueue = 0x80100200u;
constexpr uint32_t kMode = 0x80300000u;

bool started_yes() { return true; }
bool started_no() { return false; }

// A mode record whose every word differs, field 1 included, so a wrong offset shows.
void plant_mode(TestRdram& r, uint32_t control) {
    const uint32_t words[20] = {0x02000000u, control, 0x280, 0x11111111u, 0x222, 0x333,       0x44444444u,
                                0x00550066u, 0x777,   0x999, 0x500,       0x888, 0x00AA00BBu, 0x00CC00DDu,
                                0xEE,        0xF00,   0xF01, 0xF02,       0xF03, 0xF04};
    for (uint32_t i = 0; i < 20; ++i) r.w32(kMode + 4 * i, words[i]);
}

std::string getters() {
    return "cur=" + hex(n64os::osViGetCurrentFramebuffer()) + " next=" + hex(n64os::osViGetNextFramebuffer());
}

// Runs the steps on the VI thread, one per tick, with a game started; returns what the
// recorder saw. A step's edits are computed on the next tick and presented on the one after.
std::string run_vi_steps(const std::vector<std::function<void(TestRdram&)>>& steps) {
    auto outcome = zarn_test::run_in_child([&steps] {
        static TestRdram r;
        n64os::renderer::store_renderer_callbacks({make_recording_context, nullptr});
        n64os::set_game_started_query(started_yes);
        ScriptedClock::install();
        const int n = int(steps.size());
        ScriptedClock::get().script = [&steps, n](int step) {
            if (step > 0) recorder().wait_count("screen", size_t(step));
            if (step < n) steps[size_t(step)](r);
            return step <= n;
        };
        n64os::init_events(r.rdram(), {});
        recorder().wait_count("screen", size_t(n) + 1);
        shut_down_events();
        std::printf("%s", recorder().joined().c_str());
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.err;
    // Configuration updates queued before the threads started are not part of these scenarios.
    std::istringstream lines(outcome.out);
    std::string out;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("config ", 0) != 0) out += l + "\n";
    return out;
}

} // namespace

TEST(ViThread, RetraceAndAiMessagesPerTick) {
    struct Case {
        bool started;
        uint32_t retrace_count;
        int ticks, vi_messages, ai_messages;
    } const cases[] = {
        {true, 1, 6, 6, 6}, {true, 0, 6, 6, 6},  {true, 2, 6, 3, 6},
        {true, 3, 7, 3, 7}, {false, 1, 4, 0, 0}, // before the game: placeholder frames only
    };
    for (const Case& c : cases) {
        auto outcome = zarn_test::run_in_child([&c] {
            static TestRdram r;
            r.make_queue(kViQueue, kViQueue + 0x40, 16);
            r.make_queue(kAiQueue, kAiQueue + 0x40, 16);
            n64os::set_game_started_query(c.started ? started_yes : started_no);
            n64os::osViSetEvent(r.rdram(), kViQueue, 0x77, c.retrace_count);
            n64os::osSetEventMesg(r.rdram(), n64os::OS_EVENT_AI, kAiQueue, 0x66);
            n64os::set_events_callbacks({[] { recorder().add(getters()); }, nullptr});
            ScriptedClock::install();
            ScriptedClock::get().script = [&c](int step) {
                if (step == c.ticks - 1) n64os::request_exit();
                return true;
            };
            n64os::vi_thread_func(r.rdram());
            std::vector<uint32_t> vi = r.drain(kViQueue), ai = r.drain(kAiQueue);
            std::printf("vi=%zu ai=%zu ok=%d\n%s", vi.size(), ai.size(),
                        int(std::count(vi.begin(), vi.end(), 0x77u) == long(vi.size()) &&
                            std::count(ai.begin(), ai.end(), 0x66u) == long(ai.size())),
                        recorder().joined().c_str());
        });
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.err;
        std::string expected =
            "vi=" + std::to_string(c.vi_messages) + " ai=" + std::to_string(c.ai_messages) + " ok=1\n";
        for (int t = 0; t < c.ticks; ++t)
            expected += c.started ? "cur=0 next=0\n"
                                  : (t % 2 ? "cur=80725800 next=80725800\n" : "cur=80700000 next=80700000\n");
        EXPECT_EQ(outcome.out, expected) << "retrace count " << c.retrace_count;
        // A mode that was never set is reported once, however many ticks skip it.
        const std::string skip =
            "[hsk][vi] update_vi: next_state->mode is NULL (cur_state=0 field=0 game_started=1) - skipping\n";
        const size_t at = outcome.err.find(skip);
        EXPECT_EQ(at != std::string::npos, c.started) << outcome.err;
        if (at != std::string::npos) {
            EXPECT_EQ(outcome.err.find(skip, at + 1), std::string::npos);
        }
    }
}

TEST(ViThread, TicksFollowTheStartTimeAndSkipFramesMissedWhileLate) {
    auto outcome = zarn_test::run_in_child([] {
        static TestRdram r;
        r.make_queue(kViQueue, kViQueue + 0x40, 16);
        n64os::set_game_started_query(started_yes);
        n64os::osViSetEvent(r.rdram(), kViQueue, 0x77, 1);
        ScriptedClock::install();
        ScriptedClock::get().script = [](int step) {
            if (step == 3) ScriptedClock::get().now = 125000000; // 7.5 frames: the thread fell behind
            if (step == 5) n64os::request_exit();
            return true;
        };
        n64os::vi_thread_func(r.rdram());
        for (int64_t d : ScriptedClock::get().deadlines) std::printf("%lld ", (long long)d);
        std::printf("| vi=%zu\n", r.drain(kViQueue).size());
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.err;
    // Steps of 1/60 s from the start; after the stall the next tick is the next step after the
    // current time, with one retrace message per tick and none made up.
    EXPECT_EQ(outcome.out, "0 16667000 33334000 50000000 133334000 150000000 | vi=6\n");
}

TEST(ViRegisters, ComputedFromTheNextStateAndPresentedATickLater) {
    const std::string common_tail = " 11111111 222 333 44444444 ";
    auto line = [&](const char* origin, const char* h_start) {
        return std::string("screen 3202 ") + origin + " 280 EE 0" + common_tail + h_start + " AA00BB CC00DD 777 888\n";
    };
    const std::string out = run_vi_steps({
        [](TestRdram& r) {
            plant_mode(r, 0x3202);
            n64os::osViSetMode(r.rdram(), kMode);
            n64os::osViSwapBuffer(r.rdram(), 0x80400000);
        },
        [](TestRdram& r) {
            recorder().add(getters());
            n64os::osViBlack(true);
            n64os::osViSwapBuffer(r.rdram(), 0x80500000);
            n64os::osViSwapBuffer(r.rdram(), 0x80600000); // only the last one is shown
            recorder().add(getters());
        },
        [](TestRdram&) { n64os::osViBlack(false); },
        [](TestRdram& r) { n64os::osViSwapBuffer(r.rdram(), 0x00123000); }, // already physical
    });
    EXPECT_EQ(out, "created\n"
                   "screen 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                   "cur=80400000 next=80400000\n"
                   "cur=80400000 next=80600000\n" +
                       line("400500", "550066") + line("600500", "0") + line("600500", "550066") +
                       line("123500", "550066") + "shutdown\ndestroyed\n");
}

TEST(ViRegisters, SpecialFeaturesEditTheControlWordInOrder) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x01, "320A"}, {0x03, "3202"}, {0x04, "3206"},  {0x0C, "3202"},
        {0x10, "3212"}, {0x30, "3202"}, {0x40, "13002"}, {0xC0, "3202"},
    };
    std::vector<std::function<void(TestRdram&)>> steps;
    for (const auto& c : cases) {
        const uint32_t features = c.first;
        steps.push_back([features](TestRdram& r) {
            plant_mode(r, 0x3202);
            n64os::osViSetMode(r.rdram(), kMode);
            n64os::osViSetSpecialFeatures(features);
        });
    }
    std::istringstream lines(run_vi_steps(steps));
    std::vector<std::string> status;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("screen ", 0) == 0) status.push_back(l.substr(7, l.find(' ', 7) - 7));
    ASSERT_EQ(status.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(status[i + 1], cases[i].second) << "features 0x" << hex(cases[i].first);
}

TEST(ViGetters, NeverSeeAFramebufferThatWasNotSetWhileTheThreadSwaps) {
    auto outcome = zarn_test::run_in_child([] {
        static TestRdram r;
        n64os::set_game_started_query(started_no);
        ScriptedClock::install();
        // The swaps wait for the reader from their tenth step on: a busy machine may start it late.
        static std::atomic<long> reads{0};
        ScriptedClock::get().script = [](int step) {
            if (step == 10)
                while (reads.load() == 0) std::this_thread::yield();
            if (step == 3000) n64os::request_exit();
            return true;
        };
        std::atomic<bool> done{false};
        std::thread vi([&] {
            n64os::vi_thread_func(r.rdram());
            done = true;
        });
        long bad = 0;
        while (!done) {
            for (uint32_t fb : {n64os::osViGetCurrentFramebuffer(), n64os::osViGetNextFramebuffer()})
                bad += fb != 0 && fb != 0x80700000u && fb != 0x80725800u;
            ++reads;
        }
        vi.join();
        std::printf("bad=%ld read=%d\n", bad, int(reads > 0));
    });
    ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.err;
    EXPECT_EQ(outcome.out, "bad=0 read=1\n");
}
