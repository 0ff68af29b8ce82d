#pragma once
// The program run over the synthetic cartridge in a child process, under its Vulkan renderer and
// the validation layer, as the program tests of the overlays use it.
#include "held_keys.hpp"
#include "program.hpp"

#include "n64os/events.hpp"

#include "../../../translated/main/data.hpp"

#include "prism/dl/gbi.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/synthetic_cart.hpp"

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cartridge_program {

// The game's two graphics microcodes' text segments: words of our own on the cartridge, whose
// digests the renderer is told (the data segments stay as the cartridge has them: zero, the
// first past the audio microcode's data image, inside the 0x800 bytes its tasks name). Both are
// of the F3DEX 1.x family the game's lists use. RDRAM holds the words in host order.
inline constexpr uint32_t kUcodeText[2] = {game::data::gfx_ucode0_text, game::data::gfx_ucode1_text};
inline constexpr uint32_t kSegmentWords = 16;
inline uint32_t segment_word(uint32_t segment, uint32_t i) { return 0x4B525600u + (segment << 8) + i; }
inline uint64_t segment_digest(int segment) {
    uint32_t words[kSegmentWords];
    for (uint32_t i = 0; i < kSegmentWords; ++i) words[i] = segment < 0 ? 0 : segment_word(uint32_t(segment), i);
    return XXH3_64bits(words, sizeof words);
}

inline void add_microcodes(zarn_test::SyntheticCart& cart) {
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kSegmentWords; ++i) cart.main_word(kUcodeText[c] + 4 * i, segment_word(c, i));
}

// The renderer's database for those segments (F3DEX for both). The database only points at its
// groups, so they live as long as the process.
inline const Prism::GBIDatabase* microcodes() {
    static const Prism::GBIInfo* const f3dex = Prism::findBuiltinGBIInfo("F3DEX 1.23");
    if (f3dex == nullptr) return nullptr;
    static const std::vector<Prism::GBIHashGroup> text = {{4 * kSegmentWords, segment_digest(0), {f3dex}},
                                                          {4 * kSegmentWords, segment_digest(1), {f3dex}}};
    static const std::vector<Prism::GBIHashGroup> data = {{4 * kSegmentWords, segment_digest(-1), {f3dex}}};
    static const Prism::GBIDatabase database{text, data};
    return &database;
}

// Hang guards only: the drives wait on the game's own progress (its reads, frames and phases) and
// tell how far it got when the guard ends them; the watchdog ends a program that does not end
// after that. A game that stopped reads its controllers and completes graphics tasks no more: the
// guard ends the drive after kStallGuard of that, the watchdog the program after kWatchdogStall.
// A game that goes on without reaching what a drive waits for is ended at kDriveGuard in all: the
// runs take what frame rate the machine gives them (the one-on-one 76-405 s at load 20-60), so
// that bound stays far above them, and below the test's own time-out (30 min).
inline constexpr std::chrono::minutes kStallGuard{3}, kDriveGuard{24}, kWatchdogStall{4}, kWatchdog{26};

// The game's progress: its controller reads and the graphics tasks the renderer completed.
inline uint64_t game_progress() { return held_keys::g_reads.load() + n64os::graphics_tasks_completed(); }

// True while a drive may go on: the game made progress within `stall`, and `total` has not passed.
class DriveGuard {
public:
    explicit DriveGuard(std::chrono::steady_clock::duration stall = kStallGuard,
                        std::chrono::steady_clock::duration total = kDriveGuard)
        : stall_(stall), until_(std::chrono::steady_clock::now() + total) {}
    bool holds() {
        const auto now = std::chrono::steady_clock::now();
        if (const uint64_t p = game_progress(); p != progress_) {
            progress_ = p;
            last_progress_ = now;
        }
        return now < until_ && now - last_progress_ < stall_;
    }

private:
    std::chrono::steady_clock::duration stall_;
    std::chrono::steady_clock::time_point until_, last_progress_ = std::chrono::steady_clock::now();
    uint64_t progress_ = game_progress();
};

// The test's start routine, behind the held keys' seam.
inline void (*g_test_init)(uint8_t*, RegisterContext*) = nullptr;
inline std::atomic<const uint8_t*> g_game_rdram{nullptr};
inline void init_with_held_keys(uint8_t* rdram, RegisterContext* ctx) {
    g_game_rdram = rdram;
    held_keys::install();
    if (g_test_init != nullptr) g_test_init(rdram, ctx);
}

// One round of a player's keys through the cartridge's menus to a one-on-one against the CPU:
// on the sides' screen (10) the second side's human taken away first (up to its count, the
// pad's left until none, down to the confirm); everywhere else Start (Return), then A (Space)
// unless `stop` holds: the title's start, the mode, the first character on each grid, the
// settings' start, each slot's level.
inline void menu_keys_to_a_match(const std::function<bool()>& stop = {}) {
    const uint8_t* rdram = g_game_rdram;
    constexpr uint32_t kScreens = 0x800DF840, kScreenBytes = 312, kElements = 0x14, kCurrent = 0x04;
    constexpr uint32_t kElementBytes = 328, kValue = 0x0E;
    if (rdram != nullptr && rdram_read_s16(rdram, game::data::menu_screen_id) == 10) {
        const uint32_t screen = kScreens + kScreenBytes * 10;
        const int cursor = rdram_read_s16(rdram, screen + kCurrent);
        const uint32_t second = rdram_read_u32(rdram, screen + kElements) + kElementBytes;
        const bool human = int8_t(rdram_read_u8(rdram, second + kValue)) != 0;
        hold_key(human ? (cursor == 1 ? SDL_SCANCODE_A : SDL_SCANCODE_W)
                       : (cursor == 2 ? SDL_SCANCODE_SPACE : SDL_SCANCODE_S),
                 stop);
        return;
    }
    hold_key(SDL_SCANCODE_RETURN, stop);
    if (!(stop && stop())) hold_key(SDL_SCANCODE_SPACE, stop);
}

inline std::filesystem::path write_rom(const zarn_test::SyntheticCart& cart, const std::filesystem::path& root) {
    const std::filesystem::path rom = root / "synthetic.z64";
    const std::vector<uint8_t> image = cart.native();
    std::ofstream(rom, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return rom;
}

// For a run whose checks read the game, not the picture: the renderer draws at the console's own
// 320 x 240 without multisampling (a user's choice in the graphics options), a sixteenth of the
// pixels the window's size asks for by default, which the software rasteriser pays for each frame.
inline void choose_console_resolution(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "data" / "Krv64Zarnforged");
    std::ofstream(root / "data" / "Krv64Zarnforged" / "graphics.json")
        << R"({"res_option": "Original", "msaa_option": "None"})";
}

// The program over `rom` with its data under root/data; `init` runs at the game's start (after
// the held keys' seam is in place), `driver` on a thread of its own (it ends the program with
// SIGTERM); a watchdog ends a program that does not end. `adjust` may change the program's
// options before it starts (another microcode list, the way back to the launcher); `after` runs
// in the child once the program's run has returned.
inline zarn_test::ChildOutcome run_program_over(const std::filesystem::path& root, const std::filesystem::path& rom,
                                                uint64_t digest, void (*init)(uint8_t*, RegisterContext*),
                                                std::function<void()> driver,
                                                void (*adjust)(krv::ProgramOptions&) = nullptr,
                                                const std::function<void()>& after = {}) {
    const std::string source = std::getenv("ZARN_SOURCE_DIR") != nullptr ? std::getenv("ZARN_SOURCE_DIR") : ".";
    return zarn_test::run_in_child([&] {
        if (chdir(source.c_str()) != 0) _exit(91);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
        setenv("HSK_AUTOBOOT", rom.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        // A line a second of the OS's message deliveries (dropped ones too), so that the tail of a
        // run the watchdog ended tells whether an event was lost.
        setenv("HSK_HEALTH_LOG", "1", 1);
        std::thread(driver).detach();
        std::thread([] {
            DriveGuard watchdog(kWatchdogStall, kWatchdog);
            while (watchdog.holds()) std::this_thread::sleep_for(std::chrono::seconds(1));
            std::fprintf(stderr,
                         "[program test] watchdog: the program did not end (%llu controller reads, %u graphics tasks "
                         "completed, %u screen updates)\n",
                         (unsigned long long)held_keys::g_reads.load(), n64os::graphics_tasks_completed(),
                         n64os::screen_updates_shown());
            std::fflush(stderr);
            _exit(93);
        }).detach();
        char name[] = "Krv64Zarnforged";
        char console[] = "--show-console";
        char* argv[] = {name, console, nullptr};
        g_test_init = init;
        krv::ProgramOptions options{digest, init_with_held_keys, microcodes()};
        if (adjust != nullptr) adjust(options);
        const int status = krv::run_program(2, argv, options);
        if (after) after();
        std::fflush(nullptr);
        _exit(status);
    });
}

// The last 6000 characters of a run's output, which a failing check shows.
inline std::string tail_of(const std::string& out) { return out.substr(out.size() > 6000 ? out.size() - 6000 : 0); }

// The whole numbers on the line of a run's output that `key` starts, after it (none without the
// line): what a drive told of its run.
inline std::vector<int> numbers_after(const std::string& out, const std::string& key) {
    std::vector<int> v;
    const size_t at = out.find(key);
    if (at == std::string::npos) return v;
    std::istringstream in(out.substr(at + key.size(), out.find('\n', at) - at - key.size()));
    for (int n; in >> n;) v.push_back(n);
    return v;
}

} // namespace cartridge_program
