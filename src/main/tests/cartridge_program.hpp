#pragma once
// The program run over the synthetic cartridge in a child process, under its Vulkan renderer and
// the validation layer, as the program tests of the overlays use it.
#include "held_keys.hpp"
#include "program.hpp"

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

// Hang guards only, far above a slow machine's need: the drives wait on the game's own progress
// (its reads, frames and phases) and tell how far it got when the guard ends them; the watchdog
// ends a program that does not end after that.
inline constexpr std::chrono::minutes kDriveGuard{9}, kWatchdog{10};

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
                                                std::function<void()> driver, std::chrono::seconds watchdog = kWatchdog,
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
        std::thread(driver).detach();
        std::thread([watchdog] {
            std::this_thread::sleep_for(watchdog);
            std::fprintf(stderr, "[program test] watchdog: the program did not end\n");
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

} // namespace cartridge_program
