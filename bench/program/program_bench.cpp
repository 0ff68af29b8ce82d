// The whole program as a player meets it, on the test display (DISPLAY), over the synthetic
// cartridge with its microcodes, models and motions, each run in a child process at the game's
// own speed, with the program's caches (the driver's shader cache and the program's pipeline
// cache) in a folder of the run's own:
// - the match: autoboot, the front end driven into a match of two CPU wrestlers with the
//   one-minute limit, the fight and the results, back to the front end. Counters: the first
//   game picture after the program's start, the game's second frame, and the longest gap
//   between two of the game's frames (its frame requests) and between two presents, from the
//   first picture to the end of the results; "cold" with empty caches, "warm" after a whole run
//   that filled them. Every gap over 100 ms is listed, with its phase.
// - Start Game: Load ROM and "Start Game" in the launcher, as a player does; the time from the
//   press to the first present of a game picture (after the game's first display list) and to
//   the first picture that is not black (the intro's second stage), beside the same from the
//   program's start when the ROM is given at start.
// - the first start: the launcher left alone for 90 s from empty caches, and again once a run
//   filled them: the processor time over its first 60 s and the threads that took it, the memory
//   at its peak and at the end, and how long the start-up work kept it busy.
// - the idle launcher: the processor time of the whole process over 60 s of the launcher left
//   alone (after 30 s of settling), in percent of one core, and the threads that took the most.
// Pin it as a player's machine would be (taskset -c 2,3 bench_program ...). Times here are what
// the figures are; the counts they come with (frames, presents) say whether the run went
// the whole way. Aids: BENCH_PROGRAM_LOGS=<folder> keeps each run's standard error there;
// BENCH_PROGRAM_GAPS=1 adds to each long gap of the match the threads that ran in it.
#include <benchmark/benchmark.h>

#include "cartridge_program.hpp"
#include "held_keys.hpp"
#include "program.hpp"

#include "../../../translated/tests/cpu_match.hpp"
#include "n64os/events.hpp"
#include "platform/platform.hpp"
#include "prism/render_hooks.hpp"
#include "zarn/game.hpp"
#include "zarn/registry.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/match_model_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- in the child ----

// The child's start (set first thing in it).
Clock::time_point g_start = Clock::now();
double ms_since_start() { return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count(); }

struct ThreadTime {
    std::string name;
    long long ticks = 0;  // utime + stime, in clock ticks
    long long run_ns = 0; // the scheduler's own count of the time on a processor
};
// The process's threads, by thread id.
std::map<int, ThreadTime> thread_times() {
    std::map<int, ThreadTime> out;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) stime = std::stoll(field);
        }
        long long run_ns = 0;
        std::ifstream(entry.path() / "schedstat") >> run_ns;
        out[std::stoi(entry.path().filename().string())] = {text.substr(open + 1, close - open - 1), utime + stime,
                                                            run_ns};
    }
    return out;
}

// Stamps of the game's frames (its frame requests) and of the presents, with the phase of the
// run each was in. Written by the game thread and the present thread, read at the end.
enum Phase : int { kFrontEnd, kMatch, kFight, kResults, kBack, kPhases };
const char* const kPhaseNames[kPhases] = {"front end", "match set-up", "fight", "results", "front end again"};
struct Stamps {
    std::mutex lock;
    std::vector<std::pair<double, int>> frames, presents;
    double first_picture = -1; // the first present after the game's first display list
};
Stamps g_stamps;
std::atomic<int> g_phase{kFrontEnd};
std::atomic<bool> g_stamping{true};

void stamp(std::vector<std::pair<double, int>>& into) {
    if (!g_stamping) return;
    std::lock_guard hold(g_stamps.lock);
    into.emplace_back(ms_since_start(), g_phase.load());
}

void draw_hook_stamped(facet::RenderCommandList* list, facet::RenderFramebuffer* framebuffer) {
    if (n64os::graphics_tasks_completed() > 0) {
        {
            std::lock_guard hold(g_stamps.lock);
            if (g_stamps.first_picture < 0) g_stamps.first_picture = ms_since_start();
        }
        stamp(g_stamps.presents);
    }
    zarnui::ui_draw_hook(list, framebuffer);
}

void frame_request_stamped(uint8_t* rdram, RegisterContext* ctx) {
    stamp(g_stamps.frames);
    game::gfx_frame_request.func(rdram, ctx);
}

// The match's set-up as the CPU match has it, with the cartridge's two model wrestlers.
void rumble_reset_with_model_wrestlers(uint8_t* rdram, RegisterContext* ctx) {
    const bool setup = gpr_u32(ctx, reg::a0) == 0 && cpu_match::in_match(rdram);
    cpu_match::rumble_reset_with_cpu_setup(rdram, ctx);
    if (!setup) return;
    rdram_write_u32(rdram, game::data::slot_character, uint32_t(zarn_test::match_models::kRedSelection));
    rdram_write_u32(rdram, game::data::slot_character + 4, uint32_t(zarn_test::match_models::kGreenSelection));
}

// BENCH_PROGRAM_GAPS=1: the threads' times every 25 ms, to tell for each long gap which threads
// ran in it and how long they waited for a processor. Only the scheduler's counts are read each
// time (a small read a thread), so that the sampling itself takes little of the processors.
struct Sample {
    double ms;
    std::map<int, std::pair<long long, long long>> threads; // run, wait (ns)
};
std::mutex g_samples_lock;
std::vector<Sample> g_samples;
std::map<int, std::string> g_thread_names;

std::string thread_name(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

void sample_threads() {
    platform::set_current_thread_name("bench sampler");
    char path[64], text[128];
    while (g_stamping) {
        Sample s{ms_since_start(), {}};
        for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
            const int tid = std::atoi(entry.path().filename().c_str());
            std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
            const int fd = open(path, O_RDONLY);
            if (fd < 0) continue;
            const ssize_t n = read(fd, text, sizeof text - 1);
            close(fd);
            if (n <= 0) continue;
            text[n] = '\0';
            long long run = 0, wait = 0;
            if (std::sscanf(text, "%lld %lld", &run, &wait) == 2) s.threads[tid] = {run, wait};
        }
        {
            std::lock_guard hold(g_samples_lock);
            for (const auto& [tid, times] : s.threads)
                if (g_thread_names.count(tid) == 0) g_thread_names[tid] = thread_name(tid);
            g_samples.push_back(std::move(s));
        }
        std::this_thread::sleep_for(25ms);
    }
}

// What the sampled threads did between two times: the five that ran longest, and the wait of all.
std::string threads_between(double from, double to) {
    std::lock_guard hold(g_samples_lock);
    const Sample* a = nullptr;
    const Sample* b = nullptr;
    for (const Sample& s : g_samples) {
        if (s.ms <= from) a = &s;
        if (s.ms >= to && b == nullptr) b = &s;
    }
    if (a == nullptr || b == nullptr) return {};
    std::vector<std::pair<long long, std::string>> ran;
    long long waited = 0, total = 0;
    for (const auto& [tid, t] : b->threads) {
        const auto it = a->threads.find(tid);
        const long long run = t.first - (it != a->threads.end() ? it->second.first : 0);
        waited += t.second - (it != a->threads.end() ? it->second.second : 0);
        total += run;
        if (run > 0) {
            const std::string now = thread_name(tid);
            ran.emplace_back(run, (now.empty() ? g_thread_names[tid] : now) + "/" + std::to_string(tid));
        }
    }
    std::sort(ran.rbegin(), ran.rend());
    std::string out = "#   " + std::to_string(int(b->ms - a->ms)) + " ms sampled: ran " +
                      std::to_string(total / 1000000) + " ms, waited for a processor " +
                      std::to_string(waited / 1000000) + " ms;";
    for (size_t i = 0; i < ran.size() && i < 5; ++i)
        out += " " + ran[i].second + " " + std::to_string(ran[i].first / 1000000) + " ms";
    return out + "\n";
}

// The process's threads as the fight starts and as it ends, and when.
std::map<int, ThreadTime> g_fight_threads[2];
double g_fight_ms[2] = {-1, -1};

void controller_read_phased(uint8_t* rdram, RegisterContext* ctx) {
    cpu_match::controller_read_watching_the_match(rdram, ctx);
    const int before = g_phase;
    if (cpu_match::g_done)
        g_phase = kBack;
    else if (cpu_match::in_match(rdram))
        g_phase = cpu_match::g_phase >= 6 ? kResults : cpu_match::g_phase == 5 ? kFight : kMatch;
    for (int k = 0; k < 2; ++k)
        if (before != g_phase && g_phase == (k == 0 ? kFight : kResults) && g_fight_ms[k] < 0) {
            g_fight_threads[k] = thread_times();
            g_fight_ms[k] = ms_since_start();
        }
}

// At the game's start: the renderer and the UI's hooks exist by now.
void on_init_stamped(uint8_t*, RegisterContext*) {
    held_keys::install();
    Prism::set_render_hooks(zarnui::ui_init_hook, draw_hook_stamped, zarnui::ui_deinit_hook);
    zarn::register_function_at(game::gfx_frame_request, frame_request_stamped);
    zarn::register_function_at(game::rumble_reset_all, rumble_reset_with_model_wrestlers);
    zarn::register_function_at(game::controller_read, controller_read_phased);
}

// The longest gap between two stamps from `from` on, up to the end of the results, and where it
// ended.
struct Gap {
    double ms = 0;
    int phase = 0;
    size_t at = 0;
};
Gap longest_gap(const std::vector<std::pair<double, int>>& stamps, double from) {
    Gap g;
    for (size_t i = 1; i < stamps.size(); ++i) {
        if (stamps[i - 1].first < from || stamps[i].second == kBack) continue;
        const double d = stamps[i].first - stamps[i - 1].first;
        if (d > g.ms) g = {d, stamps[i].second, i};
    }
    return g;
}

// The figures a run reports, one "name=value" a line between the markers, read by the parent.
void report(const std::map<std::string, double>& figures, const std::string& notes) {
    std::string out = "[program bench]\n";
    for (const auto& [name, value] : figures) out += name + "=" + std::to_string(value) + "\n";
    out += notes + "[program bench end]\n";
    std::fprintf(stderr, "%s", out.c_str());
    std::fflush(stderr);
}

void report_match() {
    g_stamping = false;
    std::lock_guard hold(g_stamps.lock);
    std::map<std::string, double> f;
    const auto& frames = g_stamps.frames;
    const auto& presents = g_stamps.presents;
    f["first_picture_ms"] = g_stamps.first_picture;
    f["frames"] = double(frames.size());
    f["presents"] = double(presents.size());
    f["second_frame_ms"] = frames.size() >= 2 ? frames[1].first - frames[0].first : -1;
    const Gap frame = longest_gap(frames, 0), present = longest_gap(presents, g_stamps.first_picture);
    f["worst_frame_ms"] = frame.ms;
    f["worst_present_ms"] = present.ms;
    std::string notes;
    // The fight: its frame rate, and the processor time of the whole process and of the game's
    // own threads, in cores.
    if (g_fight_ms[0] >= 0 && g_fight_ms[1] > g_fight_ms[0]) {
        const double seconds = (g_fight_ms[1] - g_fight_ms[0]) / 1000;
        f["fight_fps"] =
            double(std::count_if(frames.begin(), frames.end(), [](const auto& s) { return s.second == kFight; })) /
            seconds;
        double all = 0, game = 0;
        for (const auto& [tid, t] : g_fight_threads[1]) {
            const auto it = g_fight_threads[0].find(tid);
            const double ns = double(t.run_ns - (it != g_fight_threads[0].end() ? it->second.run_ns : 0));
            all += ns;
            if (t.name == "game") game += ns;
        }
        f["fight_cores"] = all * 1e-9 / seconds;
        f["fight_game_thread_cores"] = game * 1e-9 / seconds;
    }
    auto tell = [&](const char* what, const Gap& g) {
        notes += std::string("# ") + what + " " + std::to_string(g.ms) + " ms, ending at number " +
                 std::to_string(g.at) + " in the " + kPhaseNames[g.phase] + "\n";
    };
    tell("worst frame gap", frame);
    tell("worst present gap", present);
    // Every gap over 100 ms, for finding what the frame waited for.
    for (const auto* list : {&frames, &presents})
        for (size_t i = 1; i < list->size(); ++i)
            if (const double d = (*list)[i].first - (*list)[i - 1].first; d > 100) {
                notes += std::string("# ") + (list == &frames ? "frame " : "present ") + std::to_string(i) + " at " +
                         std::to_string((*list)[i].first) + " ms after " + std::to_string(d) + " ms (" +
                         kPhaseNames[(*list)[i].second] + ")\n";
                if (list == &frames) notes += threads_between((*list)[i - 1].first, (*list)[i].first);
            }
    report(f, notes);
}

// Start (Return) and A (Space) into the match, A alone in it; ends the program once the front
// end is back (or at the hang guard).
void drive_match() {
    const auto until = Clock::now() + cartridge_program::kDriveGuard;
    while (!cpu_match::g_done && Clock::now() < until) {
        if (!held_keys::g_installed) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (g_phase != kFrontEnd) {
            hold_key(SDL_SCANCODE_SPACE);
        } else {
            hold_key(SDL_SCANCODE_RETURN);
            if (g_phase == kFrontEnd) hold_key(SDL_SCANCODE_SPACE);
        }
    }
    report_match();
    std::raise(SIGTERM);
}

zarn_test::SyntheticCart make_cart() {
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_match_models(cart);
    zarn_test::add_match_motions(cart);
    cartridge_program::add_microcodes(cart);
    return cart;
}

// The program in a child with its folders under root; `body` sets up what the run needs.
std::string run_program(const fs::path& root, const std::function<void()>& body) {
    const std::string source = std::getenv("ZARN_SOURCE_DIR") != nullptr ? std::getenv("ZARN_SOURCE_DIR") : ZARN_SOURCE;
    const zarn_test::ChildOutcome run = zarn_test::run_in_child([&] {
        g_start = Clock::now();
        if (chdir(source.c_str()) != 0) _exit(91);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
        unsetenv("HSK_AUTOBOOT");
        unsetenv("MESA_SHADER_CACHE_DIR");
        body();
    });
    // BENCH_PROGRAM_LOGS=<folder>: each run's standard error there, for reading what it did.
    if (const char* logs = std::getenv("BENCH_PROGRAM_LOGS"); logs != nullptr && *logs != '\0') {
        static int runs = 0;
        std::ofstream(fs::path(logs) / ("run-" + std::to_string(getpid()) + "-" + std::to_string(++runs) + ".log"))
            << run.err;
    }
    return run.err;
}

std::map<std::string, double> figures_of(const std::string& err, std::string& notes) {
    std::map<std::string, double> f;
    const size_t from = err.find("[program bench]\n"), to = err.find("[program bench end]");
    if (from == std::string::npos || to == std::string::npos) return f;
    std::istringstream lines(err.substr(from + 16, to - from - 16));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            notes += line + "\n";
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) f[line.substr(0, eq)] = std::stod(line.substr(eq + 1));
    }
    return f;
}

bool have_display(benchmark::State& state) {
    if (std::getenv("DISPLAY") != nullptr) return true;
    state.SkipWithError("no display (DISPLAY): run it under Xvfb");
    return false;
}

fs::path fresh_root(const char* name) {
    const fs::path root =
        fs::temp_directory_path() / ("krv-bench-" + std::string(name) + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    return root;
}

std::string match_run(const fs::path& root, const fs::path& rom, uint64_t digest) {
    return run_program(root, [&] {
        setenv("HSK_AUTOBOOT", rom.c_str(), 1);
        std::thread(drive_match).detach();
        if (std::getenv("BENCH_PROGRAM_GAPS") != nullptr) std::thread(sample_threads).detach();
        char name[] = "Krv64Zarnforged";
        char* argv[] = {name, nullptr};
        std::_Exit(krv::run_program(1, argv, {digest, on_init_stamped, cartridge_program::microcodes()}));
    });
}

// The run's figures as the benchmark's counters, its notes on standard error; false (the
// benchmark skipped, with the end of what the run said) when it reported none.
bool take_figures(benchmark::State& state, const std::string& err) {
    std::string notes;
    const auto f = figures_of(err, notes);
    if (f.empty()) {
        state.SkipWithError(
            ("the run did not report: " + err.substr(err.size() > 3000 ? err.size() - 3000 : 0)).c_str());
        return false;
    }
    for (const auto& [name, value] : f) state.counters[name] = value;
    if (!notes.empty()) std::fprintf(stderr, "%s", notes.c_str());
    return true;
}

// Arg 1: cold (empty caches); 0: warm (a whole run before filled them).
void BM_MatchFrames(benchmark::State& state) {
    if (!have_display(state)) return;
    const bool cold = state.range(0) != 0;
    const fs::path root = fresh_root("match");
    const zarn_test::SyntheticCart cart = make_cart();
    const fs::path rom = cartridge_program::write_rom(cart, root);
    for (auto _ : state) {
        state.PauseTiming();
        if (!cold) match_run(root, rom, cart.digest());
        state.ResumeTiming();
        const std::string err = match_run(root, rom, cart.digest());
        if (!take_figures(state, err)) break;
        state.PauseTiming();
        fs::remove_all(root / "cache");
        state.ResumeTiming();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_MatchFrames)->ArgName("cold")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Start Game ----

std::atomic<double> g_pressed_ms{-1};
std::atomic<double> g_last_return_ms{-1};

std::string launcher_start_text() {
    std::lock_guard lock(zarnui::ui_mutex);
    zarnui::LauncherMenu* launcher = zarnui::get_launcher_menu();
    if (launcher == nullptr || launcher->game_options_menu == nullptr ||
        launcher->game_options_menu->start_option == nullptr)
        return std::string();
    return launcher->game_options_menu->start_option->text;
}

// Shift (the first key turns the keyboard mode on, which focuses the start option), then Return.
void press_start_option() {
    for (SDL_Keycode code : {SDLK_LSHIFT, SDLK_RETURN}) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = code;
            e.key.keysym.scancode = code == SDLK_RETURN ? SDL_SCANCODE_RETURN : SDL_SCANCODE_LSHIFT;
            if (code == SDLK_RETURN && type == SDL_KEYDOWN) {
                g_last_return_ms = ms_since_start();
                if (g_pressed_ms < 0) g_pressed_ms = g_last_return_ms.load();
            }
            SDL_PushEvent(&e);
        }
        std::this_thread::sleep_for(300ms);
    }
}

// The intro's frame counter, and the frame that begins its second stage: on this cartridge the
// first stage draws black (it has none of the intro's still images), the second one the venue.
constexpr uint32_t kIntroFrameCounter = game::data::intro_frames;
constexpr int32_t kIntroSecondStage = 228;
std::atomic<double> g_intro_ms{-1};
std::atomic<double> g_launcher_ms{-1}; // the launcher offers Load ROM
std::atomic<int> g_black_frames{0};

void frame_request_intro(uint8_t* rdram, RegisterContext* ctx) {
    if (g_intro_ms < 0) {
        if (rdram_read_s32(rdram, kIntroFrameCounter) >= kIntroSecondStage)
            g_intro_ms = ms_since_start();
        else
            ++g_black_frames;
    }
    game::gfx_frame_request.func(rdram, ctx);
}

// Waits for the intro's second stage and reports; `from` is the moment the wait is counted from
// (the press, or the program's start).
void report_start(double from) {
    const auto until = Clock::now() + cartridge_program::kDriveGuard;
    while (g_intro_ms < 0 && Clock::now() < until) std::this_thread::sleep_for(5ms);
    std::map<std::string, double> f;
    {
        std::lock_guard hold(g_stamps.lock);
        f["first_picture_ms"] = g_stamps.first_picture;
        f["to_picture_ms"] = g_stamps.first_picture - from;
    }
    f["intro_ms"] = g_intro_ms;
    f["to_intro_ms"] = g_intro_ms - from;
    // What the game itself draws black: from its first picture to the intro's second stage.
    f["black_ms"] = g_intro_ms - f["first_picture_ms"];
    f["black_frames"] = g_black_frames;
    if (from > 0) {
        f["launcher_ms"] = g_launcher_ms;
        f["pressed_ms"] = from;
    }
    report(f, "");
    std::raise(SIGTERM);
}

// Load ROM (the dialog answers with the cartridge), then Start Game as soon as the launcher
// offers it, as a player does.
void drive_start_game() {
    const auto until = Clock::now() + cartridge_program::kDriveGuard;
    while (launcher_start_text() != "Load ROM" && Clock::now() < until) std::this_thread::sleep_for(20ms);
    g_launcher_ms = ms_since_start();
    while (launcher_start_text() != "Start Game" && Clock::now() < until) press_start_option();
    g_pressed_ms = -1;
    while (!zarn::is_game_started() && Clock::now() < until) press_start_option();
    // The Return that loaded the ROM may have been followed by one that started the game already.
    report_start(g_pressed_ms >= 0 ? g_pressed_ms.load() : g_last_return_ms.load());
}

void drive_autoboot() { report_start(0); }

void on_init_intro(uint8_t*, RegisterContext*) {
    Prism::set_render_hooks(zarnui::ui_init_hook, draw_hook_stamped, zarnui::ui_deinit_hook);
    zarn::register_function_at(game::gfx_frame_request, frame_request_intro);
}

std::string start_game_run(const fs::path& root, const fs::path& rom, uint64_t digest, bool launcher) {
    // Each run chooses the cartridge afresh: only the caches stay.
    fs::remove_all(root / "data");
    fs::create_directories(root / "data");
    return run_program(root, [&] {
        zarnui::file_dialog::set_backend([rom](bool) { return zarnui::file_dialog::Answer{true, {rom}}; });
        if (!launcher) setenv("HSK_AUTOBOOT", rom.c_str(), 1);
        std::thread(launcher ? drive_start_game : drive_autoboot).detach();
        char name[] = "Krv64Zarnforged";
        char* argv[] = {name, nullptr};
        std::_Exit(krv::run_program(1, argv, {digest, on_init_intro, cartridge_program::microcodes()}));
    });
}

// launcher 1: Load ROM and Start Game in the launcher, counted from the press; 0: the ROM given
// at start (autoboot), counted from the program's start. cold 1: with empty caches; 0: after a
// run of the same kind filled them. to_picture is the first game picture, to_intro the first that
// is not black, black what the game itself drew black in between.
void BM_StartGameToFirstPicture(benchmark::State& state) {
    if (!have_display(state)) return;
    const bool launcher = state.range(0) != 0, cold = state.range(1) != 0;
    const fs::path root = fresh_root("start");
    zarn_test::SyntheticCart cart = make_cart();
    const fs::path rom = cartridge_program::write_rom(cart, root);
    const uint64_t digest = cart.digest();
    for (auto _ : state) {
        state.PauseTiming();
        if (cold)
            fs::remove_all(root / "cache");
        else
            start_game_run(root, rom, digest, launcher);
        state.ResumeTiming();
        const std::string err = start_game_run(root, rom, digest, launcher);
        if (!take_figures(state, err)) break;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_StartGameToFirstPicture)
    ->ArgNames({"launcher", "cold"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// ---- the idle launcher ----

constexpr int kIdleSeconds = 60;

void drive_idle() {
    const auto until = Clock::now() + cartridge_program::kDriveGuard;
    while (Clock::now() < until) {
        {
            std::lock_guard lock(zarnui::ui_mutex);
            if (zarnui::get_launcher_menu() != nullptr) break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The launcher settles (its first frames, the fade of its images, and the renderer's start-up
    // work: with empty caches the pipelines are compiled in the background) before the count.
    std::this_thread::sleep_for(30s);
    const auto before = thread_times();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto after = thread_times();
    const double hz = double(sysconf(_SC_CLK_TCK));
    long long ticks = 0, run_ns = 0;
    std::vector<std::pair<long long, std::string>> by_thread;
    for (const auto& [tid, t] : after) {
        const auto it = before.find(tid);
        const bool old = it != before.end();
        ticks += t.ticks - (old ? it->second.ticks : 0);
        const long long ns = t.run_ns - (old ? it->second.run_ns : 0);
        run_ns += ns;
        if (ns > 0) by_thread.emplace_back(ns, t.name);
    }
    std::sort(by_thread.rbegin(), by_thread.rend());
    std::string notes;
    for (size_t i = 0; i < by_thread.size() && i < 6; ++i)
        notes += "# " + by_thread[i].second + ": " +
                 std::to_string(100.0 * double(by_thread[i].first) * 1e-9 / seconds) + " % of a core\n";
    // The ticks (what /proc/<pid>/stat tells) charge a whole tick to the thread that runs when it
    // comes; threads woken by 1 ms timers run at the ticks more often than their share, so the
    // scheduler's nanoseconds are the figure.
    report({{"cpu_percent_of_a_core", 100.0 * double(run_ns) * 1e-9 / seconds},
            {"cpu_percent_by_ticks", 100.0 * double(ticks) / hz / seconds},
            {"seconds", seconds}},
           notes);
    std::raise(SIGTERM);
}

void BM_IdleLauncherCpu(benchmark::State& state) {
    if (!have_display(state)) return;
    const fs::path root = fresh_root("idle");
    for (auto _ : state) {
        const std::string err = run_program(root, [] {
            std::thread(drive_idle).detach();
            char name[] = "Krv64Zarnforged";
            char* argv[] = {name, nullptr};
            std::_Exit(krv::run_program(1, argv, {0, nullptr, nullptr}));
        });
        if (!take_figures(state, err)) break;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_IdleLauncherCpu)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the first start ----

// The process's resident memory now, in MB (VmRSS), and its processor time so far in seconds, that
// of threads that have ended included.
double resident_mb(const char* field = "VmRSS:") {
    std::ifstream in("/proc/self/status");
    const std::string name = field;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size())) / 1024.0;
    return -1;
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kFirstStartSeconds = 90;
constexpr int kBusyWindow = 5;     // seconds
constexpr double kBusyShare = 0.2; // of a core: above it the process still works
constexpr int kFirstStartCpuSeconds = 60;

// The launcher left alone from its start, one sample a second: the processor time over the first
// 60 s, the memory at its peak and once the start-up work is over (the last sample), and the
// second after which no 5-s window used more than a fifth of a core.
void drive_first_start() {
    std::vector<std::pair<double, double>> samples; // (cpu s, rss MB) at each second
    double peak = 0;
    std::map<int, ThreadTime> threads_at_60s;
    for (int s = 0; s <= kFirstStartSeconds; ++s) {
        if (s > 0) std::this_thread::sleep_until(g_start + std::chrono::seconds(s));
        samples.emplace_back(process_cpu_seconds(), resident_mb());
        peak = std::max(peak, samples.back().second);
        if (s == kFirstStartCpuSeconds) threads_at_60s = thread_times();
    }
    int settled = 0;
    for (int s = kBusyWindow; s <= kFirstStartSeconds; ++s)
        if (samples[size_t(s)].first - samples[size_t(s - kBusyWindow)].first > kBusyShare * kBusyWindow) settled = s;
    std::string notes = "# memory (MB) every 10 s:";
    for (int s = 0; s <= kFirstStartSeconds; s += 10) notes += " " + std::to_string(int(samples[size_t(s)].second));
    // Memory of the process's own (the allocator's, the driver's) and of mapped files (the driver's
    // shader cache, which the system can drop), at the end.
    notes += "\n# at the end: " + std::to_string(int(resident_mb("RssAnon:"))) + " MB own, " +
             std::to_string(int(resident_mb("RssFile:"))) + " MB of files";
    // Where the first 60 s went, by the threads still there then (a compiler device's queue thread
    // is named after the thread that made it; threads that ended are in the total only).
    std::vector<std::pair<long long, std::string>> by_thread;
    for (const auto& [tid, t] : threads_at_60s)
        if (t.run_ns > 0) by_thread.emplace_back(t.run_ns, t.name + "/" + std::to_string(tid));
    std::sort(by_thread.rbegin(), by_thread.rend());
    notes += "\n# CPU-s by thread over the first 60 s:";
    for (size_t i = 0; i < by_thread.size() && i < 6; ++i)
        notes += " " + by_thread[i].second + " " + std::to_string(double(by_thread[i].first) * 1e-9).substr(0, 5);
    report({{"cpu_s_first_60s", samples[kFirstStartCpuSeconds].first},
            {"busy_until_s", double(settled)},
            {"peak_rss_mb", peak},
            {"settled_rss_mb", samples.back().second}},
           notes + "\n");
    std::raise(SIGTERM);
}

std::string first_start_run(const fs::path& root) {
    return run_program(root, [] {
        std::thread(drive_first_start).detach();
        char name[] = "Krv64Zarnforged";
        char* argv[] = {name, nullptr};
        std::_Exit(krv::run_program(1, argv, {0, nullptr, nullptr}));
    });
}

// cold 1: from empty caches; 0: after a run of the same kind filled them. What the first start
// costs beside a warm one; the first picture and the black stage with the ROM given at start are
// BM_StartGameToFirstPicture/launcher:0.
void BM_FirstStartMemoryAndCpu(benchmark::State& state) {
    if (!have_display(state)) return;
    const bool cold = state.range(0) != 0;
    const fs::path root = fresh_root("first-start");
    for (auto _ : state) {
        state.PauseTiming();
        if (!cold) first_start_run(root);
        state.ResumeTiming();
        if (!take_figures(state, first_start_run(root))) break;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_FirstStartMemoryAndCpu)->ArgName("cold")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
