// Boot, idle and main threads against recording fakes: what each creates and starts, in order,
// and the main thread's overlay cycle.
#include <gtest/gtest.h>

#include "core_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace game;
using core_test::hex;

// googletest builds a new fixture for each test, so recorded calls, scripts and planted memory do
// not carry over from one test to the next.
class Boot : public testing::Test {
protected:
    // idle_thread up to its priority drop (the fake stops it there, before the idle loop).
    std::vector<std::string> run_idle_thread() {
        // dispatch records a call before it runs the action, so osSetThreadPri(0,0) is still the
        // last entry of the returned list although its fake throws. The argument 0x1234 is a
        // marker that the tests find again in the main thread's osCreateThread line.
        fakes.at(os::osSetThreadPri, "osSetThreadPri", 2, [](uint8_t*, RegisterContext*) { throw core_test::Stop{}; });
        fakes.clear();
        EXPECT_THROW(h.call(idle_thread, {0x1234u}), core_test::Stop);
        return fakes.calls();
    }
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
};

TEST_F(Boot, BootMainCreatesAndStartsTheIdleThread) {
    h.call(boot_main, {0x55u});
    // The 55 is boot_main's own argument, handed on to the idle thread. The stack and priority
    // that follow it are the fifth and sixth arguments, which the fake reads from stack words.
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"osInitialize()",
                                                       "osCreateThread(8004A060,1,800004AC,55,8004E210,8)",
                                                       "osStartThread(8004A060)"}));
    EXPECT_EQ(h.sp(), h.call_sp());
}

TEST_F(Boot, IdleThreadBringsUpThePeripheralsTheSchedulerAndTheMainThread) {
    h.write_u32(kTvTypeWord, 1);
    // The word starts nonzero so that the zero expected at the end proves that idle_thread cleared
    // it.
    h.write_u32(kSramHandle + 0x0C, 0xA8000000);
    const auto calls = run_idle_thread();
    std::vector<std::string> expected = {"osCreatePiManager(96,8004E290,8004E210,20)", "osCartRomInit()"};
    // TV type 1 leads to mode index 2. The lists are compared whole, so the scheduler's calls must
    // fall between the cartridge set-up and the main thread's creation.
    for (const std::string& c : core_test::sched_create_calls(2)) expected.push_back(c);
    for (const char* c : {"osCreateMesgQueue(8004E2B0,8004E2A8,1)", "osCreateThread(80069480,6,800117C4,1234,8006D630,8)",
                          "osStartThread(80069480)", "osSetThreadPri(0,0)"})
        expected.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(h.read_u32(kCartHandleWord), zarn::kCartHandleVram);
    // This is the second of the two queues in sched_create_calls, not the one that receives the
    // events.
    EXPECT_EQ(h.read_u32(kSchedCmdQueueWord), 0x8004E3D8u);
    EXPECT_EQ(h.read_u32(kSramHandle + 0x0C), 0u);
}

TEST_F(Boot, OtherTvTypesTakeVideoMode30AndTheStartSwitchKeepsTheMainThreadStopped) {
    h.write_u32(kTvTypeWord, 2);
    h.write_u32(kMainStartSwitch, 1);
    const auto calls = run_idle_thread();
    // Mode 30 lies 30 * 80 = 2400 (0x960) bytes into the table.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "osViSetMode(" + hex(kViModeTable + 30 * 80) + ")"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "osCreateThread(80069480,6,800117C4,1234,8006D630,8)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "osStartThread(80069480)"), calls.end());
}

TEST_F(Boot, MainThreadSetsUpAndThenRunsTheTwoOverlaysInTurn) {
    const zarn_test::SyntheticCart cart;
    zarn::take_rom_image(cart.native());
    // Descriptors as the main segment's data brings them.
    auto plant_desc = [&](uint32_t at, uint32_t rom, uint32_t bytes) {
        const uint32_t ram = 0x80088000;
        // ROM start and end, the load address, then three start and end pairs that meet: two
        // halves of the image and 0x1000 bytes of bss behind it.
        const uint32_t w[9] = {rom, rom + bytes, ram, ram, ram + bytes / 2, ram + bytes / 2, ram + bytes, ram + bytes,
                               ram + bytes + 0x1000};
        h.write_words(at, w);
    };
    plant_desc(kOverlayDescFirst, zarn_test::SyntheticCart::kFrontendRom, zarn_test::SyntheticCart::kFrontendBytes);
    plant_desc(kOverlayDescSecond, zarn_test::SyntheticCart::kMatchRom, zarn_test::SyntheticCart::kMatchBytes);
    // The first overlay's bss starts at 0x80088000 + 0x3A2C0 = 0x800C22C0. The fill makes the
    // clearing visible.
    h.fill(0x800C22C0, 0x10, 0x77); // the first overlay's bss

    // This replaces the constructor's fake, which records no arguments, so that the 1E0 shows up.
    fakes.at(kGameInit, "game_init", 1);
    int entries = 0;
    fakes.at(kOverlayVram, "entry", 4, [&](uint8_t* rdram, RegisterContext*) {
        entries++;
        // What the overlay sees: its own image, its bss cleared.
        fakes.calls().push_back("image " + hex(rdram_read_u32(rdram, kOverlayVram)));
        // The third entry is the first overlay again, so the run covers one full turn and the step
        // back to its start.
        if (entries == 3) throw core_test::Stop{};
    });
    EXPECT_THROW(h.call(main_thread, {0u}), core_test::Stop);

    std::vector<std::string> seen;
    for (const std::string& c : fakes.calls()) {
        // The trailing comma matches the exact start address, so only the first request of each
        // overlay load is kept.
        const bool overlay_dma = c.rfind("dma(F1AF80,", 0) == 0 || c.rfind("dma(F6D170,", 0) == 0;
        if (c.rfind("game_", 0) == 0 || c.rfind("entry", 0) == 0 || c.rfind("image", 0) == 0 || overlay_dma)
            seen.push_back(c);
    }
    // The range is 0x3A2C0 bytes, which takes 30 requests of 0x2000; the other overlay's 0x60360
    // bytes take 49.
    const std::string fe = "entry(F1AF80,F55240,80088000,80088000)";
    const std::string ma = "entry(F6D170,FCD4D0,80088000,80088000)";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "game_init(1E0)", "game_80003800()", "game_80005400()", "game_8000EF74()",
                        "dma(F1AF80,80088000,2000)", fe, "image " + hex(zarn_test::SyntheticCart::kFrontendMark),
                        "dma(F6D170,80088000,2000)", ma, "image " + hex(zarn_test::SyntheticCart::kMatchMark),
                        "dma(F1AF80,80088000,2000)", fe, "image " + hex(zarn_test::SyntheticCart::kFrontendMark)}));
    // The offset table in 5 requests, the 3 packed files' size headers, then whole overlays.
    EXPECT_EQ(fakes.calls_of("dma(").size(), 5u + 3 + 30 + 49 + 30);
    EXPECT_EQ(h.read_u8(0x800C22C0), 0) << "the first overlay's bss is cleared";
}

} // namespace
