// The booted match as the program shows it: the synthetic cartridge started by the program's
// autoboot runs through the front end's intro, which hands over by itself, and its menus, driven
// by keys, under the validation layer, into the real match entry, which is held at one
// frame of its stand-in fight while the program's own renderer (the one a user's run has) goes on
// presenting; the window read back from the test display, at the console's 320 x 240, equals
// match_frame.png beside this file. ZARN_UPDATE_REFERENCE=1 rewrites the picture (look at it
// before committing).
#include "held_keys.hpp"
#include "program.hpp"
#include "window_capture.hpp"

#include "n64os/mesg.hpp"
#include "../../../translated/main/game/core.hpp"
#include "prism/dl/gbi.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

#include <Rml/RenderInterface.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <xxhash.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;
// The match's frame counter (its overlay data), and the frame held. On this cartridge the arena
// has no models and nobody is in the ring, so the frame is the start fade alone: a white rectangle
// over the whole screen whose alpha starts at 0xF7 and drops by 8 a frame, blended over black.
constexpr uint32_t kMatchFrameCounter = 0x800E8E1C;
constexpr uint32_t kHeldFrame = 10;
constexpr int kFadeAlpha = 0xF7 - 8 * int(kHeldFrame);
// White x alpha / 255 over black.
constexpr int kFadeGrey = 255 * kFadeAlpha / 255;

// The game's two graphics microcodes (text, data), both of the F3DEX 1.x family its lists use.
// The cartridge carries text segments of our own there, and the renderer is told their digests;
// the data segments stay as the cartridge has them (zero: the first lies past the audio
// microcode's data image, inside the 0x800 bytes its tasks name).
constexpr uint32_t kUcodeText[2] = {0x8002B630, 0x8002CA60};
constexpr uint32_t kSegmentWords = 16;

uint32_t segment_word(uint32_t segment, uint32_t i) { return 0x4B525600u + (segment << 8) + i; }

// The digest the renderer takes of a segment: RDRAM holds the cartridge's words in host order.
uint64_t segment_digest(int segment) {
    uint32_t words[kSegmentWords];
    for (uint32_t i = 0; i < kSegmentWords; ++i) words[i] = segment < 0 ? 0 : segment_word(uint32_t(segment), i);
    return XXH3_64bits(words, sizeof words);
}

// A message queue of the test's own, in RDRAM the game leaves alone (past its 4 MiB).
constexpr uint32_t kHoldQueue = 0x807FFF00, kHoldBuffer = 0x807FFF20;

std::atomic<bool> g_held{false};

// The game's frame request. Once the graphics thread has taken the held frame, the match's
// thread waits on a queue of its own before it changes anything for the next frame (its fade's
// list is read when the frame's tasks run); the other game threads run on, the held frame is
// finished and shown, and the screen keeps it.
void frame_request_then_hold(uint8_t* rdram, RegisterContext* ctx) {
    game::gfx_frame_request(rdram, ctx);
    if (rdram_read_u32(rdram, game::kOverlayVram) != zarn_test::SyntheticCart::kMatchMark ||
        rdram_read_u32(rdram, kMatchFrameCounter) != kHeldFrame || g_held)
        return;
    call_game_at(rdram, ctx, os::osCreateMesgQueue, {kHoldQueue, kHoldBuffer, 1});
    g_held = true;
    call_game_at(rdram, ctx, os::osRecvMesg, {kHoldQueue, 0, uint32_t(os::kBlock)});
}

// The game's memory, for the drive to see the front end's phase word (0 intro, 1 menus).
std::atomic<const uint8_t*> g_rdram{nullptr};
constexpr uint32_t kPhaseWord = 0x80040BB4;

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(0x8000345C, frame_request_then_hold);
}

// The window's 4:3 picture area sampled at the centre of each console pixel.
std::vector<uint8_t> console_pixels(const WindowImage& window) {
    int aw = window.width, ah = window.height;
    if (aw * 3 > ah * 4) aw = ah * 4 / 3;
    else ah = aw * 3 / 4;
    const int ax = (window.width - aw) / 2, ay = (window.height - ah) / 2;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int wx = ax + (2 * x + 1) * aw / (2 * kWidth), wy = ay + (2 * y + 1) * ah / (2 * kHeight);
            std::memcpy(&out[(size_t(y) * kWidth + size_t(x)) * 4], &window.rgba[(size_t(wy) * size_t(window.width) + size_t(wx)) * 4], 4);
        }
    return out;
}

void drive(const fs::path& picture) {
    // The intro runs by itself and hands over to the menus; there the player starts on the title
    // (Return, the pad's Start) and confirms a single match and its start (Space, the pad's A)
    // until the match reaches the held frame.
    const auto until = std::chrono::steady_clock::now() + 90s; // the intro, the menus and the match, under the validation layer
    while (std::chrono::steady_clock::now() < until && (g_rdram == nullptr || rdram_read_u32(g_rdram, kPhaseWord) != 1))
        std::this_thread::sleep_for(20ms);
    std::fprintf(stderr, "[match-frame] intro handed over: %s\n", g_rdram != nullptr && rdram_read_u32(g_rdram, kPhaseWord) == 1 ? "yes" : "no");
    while (!g_held && std::chrono::steady_clock::now() < until) {
        hold_key(SDL_SCANCODE_RETURN);
        if (!g_held) hold_key(SDL_SCANCODE_SPACE);
    }
    std::fprintf(stderr, "[match-frame] held: %s\n", g_held ? "yes" : "no");
    // The graphics thread goes on drawing the held frame after its request: the picture has
    // settled once it shows that frame's fade (the frame before it is 8 lighter) twice in a row.
    std::vector<uint8_t> last, now;
    const auto held_frame_shown = [](const std::vector<uint8_t>& p) {
        const size_t centre = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
        return p.size() > centre && std::abs(int(p[centre]) - kFadeGrey) <= 3;
    };
    for (int i = 0; i < 100 && g_held; ++i) {
        std::this_thread::sleep_for(100ms);
        const std::optional<WindowImage> shown = window_image("Korvalis 64: Zarnforged", long(::getpid()));
        if (!shown) continue;
        now = console_pixels(*shown);
        if (now == last && held_frame_shown(now)) break;
        last = now;
    }
    std::fprintf(stderr, "[match-frame] settled: %s (centre %d)\n", now == last && held_frame_shown(now) ? "yes" : "no", now.empty() ? -1 : int(now[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 4]));
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(now.data()), std::streamsize(now.size()));
    n64os::enqueue_external_message(kHoldQueue, 1, false, false);
    std::this_thread::sleep_for(100ms);
    std::raise(SIGTERM);
}

TEST(MatchFrame, TheBootedMatchAsTheProgramPresentsItMatchesTheReferencePicture) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    const fs::path root = fs::temp_directory_path() / ("krv-match-frame-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kSegmentWords; ++i) cart.main_word(kUcodeText[c] + 4 * i, segment_word(c, i));
    const Prism::GBIInfo* f3dex = Prism::findBuiltinGBIInfo("F3DEX 1.23");
    ASSERT_NE(f3dex, nullptr);
    const std::vector<Prism::GBIHashGroup> text = {{4 * kSegmentWords, segment_digest(0), {f3dex}},
                                                   {4 * kSegmentWords, segment_digest(1), {f3dex}}};
    const std::vector<Prism::GBIHashGroup> data = {{4 * kSegmentWords, segment_digest(-1), {f3dex}}};
    const Prism::GBIDatabase microcodes{text, data};
    const fs::path rom = root / "synthetic.z64", picture = root / "frame.rgba";
    {
        const std::vector<uint8_t> image = cart.native();
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    const uint64_t digest = cart.digest();
    const std::string source = std::getenv("ZARN_SOURCE_DIR") != nullptr ? std::getenv("ZARN_SOURCE_DIR") : ".";
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([&] {
        if (chdir(source.c_str()) != 0) _exit(91);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
        setenv("HSK_AUTOBOOT", rom.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        std::thread(drive, picture).detach();
        std::thread([] {
            std::this_thread::sleep_for(150s);
            std::fprintf(stderr, "[match-frame] watchdog: the program did not end\n");
            std::fflush(stderr);
            _exit(93);
        }).detach();
        char name[] = "Krv64Zarnforged";
        char console[] = "--show-console";
        char* argv[] = {name, console, nullptr};
        const int status = krv::run_program(2, argv, {digest, on_init, &microcodes});
        std::fflush(nullptr);
        _exit(status);
    });
    const std::string tail = outcome.err.substr(outcome.err.size() > 6000 ? outcome.err.size() - 6000 : 0);
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal << "\n" << tail;
    EXPECT_EQ(outcome.exit_code, 0) << tail;
    EXPECT_NE(outcome.err.find("[match-frame] intro handed over: yes"), std::string::npos) << tail;
    ASSERT_NE(outcome.err.find("[match-frame] held: yes"), std::string::npos) << tail;
    const size_t settled = outcome.err.find("[match-frame] settled: ");
    ASSERT_NE(settled, std::string::npos) << tail;
    EXPECT_EQ(outcome.err.compare(settled, 26, "[match-frame] settled: yes"), 0)
        << outcome.err.substr(settled, outcome.err.find('\n', settled) - settled);
    // Every list of the intro's, the menus' and the match's frames ends, and the renderer met no
    // fault of its use of the device.
    EXPECT_EQ(outcome.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    EXPECT_EQ(outcome.err.find("Validation Error"), std::string::npos) << "a validation message";
    // The way there: the front end leaves its menus and the real match entry runs.
    EXPECT_NE(outcome.err.find("[hsk][ovl] map overlay rom=0xF6D170 -> 0x80088000"), std::string::npos) << tail;

    std::ifstream in(picture, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(got.size(), size_t(kWidth) * kHeight * 4);
    // The fade's blend in every channel, from the formula.
    const size_t centre = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(int(got[centre + k]), kFadeGrey, 3) << "channel " << k;
    const std::string reference = source + "/src/main/tests/match_frame.png";
    if (std::getenv("ZARN_UPDATE_REFERENCE") != nullptr) {
        ASSERT_NE(stbi_write_png(reference.c_str(), kWidth, kHeight, 4, got.data(), kWidth * 4), 0) << reference;
        std::printf("reference written: %s\n", reference.c_str());
    } else {
        std::ifstream file(reference, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        Rml::Image want;
        ASSERT_TRUE(!bytes.empty() && Rml::DecodeImage(bytes.data(), bytes.size(), want)) << "no reference " << reference;
        ASSERT_EQ(want.size, Rml::Vector2i(kWidth, kHeight));
        size_t off = 0;
        for (size_t i = 0; i < got.size(); i += 4) {
            int d = 0;
            for (size_t k = 0; k < 3; ++k) d = std::max(d, std::abs(int(want.rgba[i + k]) - int(got[i + k])));
            if (d > 8) ++off;
        }
        EXPECT_LE(off, got.size() / 4 / 100) << off << " pixels differ; ZARN_UPDATE_REFERENCE=1 rewrites the reference";
    }
    fs::remove_all(root);
}

} // namespace
