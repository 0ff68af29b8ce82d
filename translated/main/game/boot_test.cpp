// Boot, idle and main threads against recording fakes: what each creates and starts, in order,
// and the main thread's overlay cycle.
#include <gtest/gtest.h>

#include "../../tests/core_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace game;
using core_test::hex;

class Boot : public testing::Test {
protected:
    // idle_thread up to its priority drop (the fake stops it there, before the idle loop).
    std::vector<std::string> run_idle_thread() {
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
    EXPECT_EQ(fakes.calls(),
              (std::vector<std::string>{"osInitialize()", "osCreateThread(8004A060,1,800004AC,55,8004E210,8)",
                                        "osStartThread(8004A060)"}));
    EXPECT_EQ(h.sp(), h.call_sp());
}

TEST_F(Boot, IdleThreadBringsUpThePeripheralsTheSchedulerAndTheMainThread) {
    h.write_u32(game::data::tv_type, 1);
    h.write_u32(game::data::sram_handle + 0x0C, 0xA8000000);
    const auto calls = run_idle_thread();
    std::vector<std::string> expected = {"osCreatePiManager(96,8004E290,8004E210,20)", "osCartRomInit()"};
    for (const std::string& c : core_test::sched_create_calls(2)) expected.push_back(c);
    for (const char* c :
         {"osCreateMesgQueue(8004E2B0,8004E2A8,1)", "osCreateThread(80069480,6,800117C4,1234,8006D630,8)",
          "osStartThread(80069480)", "osSetThreadPri(0,0)"})
        expected.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(h.read_u32(game::data::cart_handle_ptr), zarn::kCartHandleVram);
    EXPECT_EQ(h.read_u32(game::data::sched_cmd_queue_ptr), (game::data::sched_rec + 0x78));
    EXPECT_EQ(h.read_u32(game::data::sram_handle + 0x0C), 0u);
}

TEST_F(Boot, OtherTvTypesTakeVideoMode30AndTheStartSwitchKeepsTheMainThreadStopped) {
    h.write_u32(game::data::tv_type, 2);
    h.write_u32(game::data::main_start_switch, 1);
    const auto calls = run_idle_thread();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "osViSetMode(" + hex(sdk::data::vi_mode_table + 30 * 80) + ")"),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "osCreateThread(80069480,6,800117C4,1234,8006D630,8)"),
              calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "osStartThread(80069480)"), calls.end());
}

// Each overlay starts on its own image with its whole bss zero, even after the other overlay ran
// and left every byte of the overlay area dirty.
TEST_F(Boot, MainThreadSetsUpAndThenRunsTheTwoOverlaysInTurn) {
    const zarn_test::SyntheticCart cart;
    zarn::take_rom_image(cart.native());
    // Descriptors as the main segment's data brings them.
    const auto front = cart.descriptor(zarn_test::Overlay::Frontend),
               match = cart.descriptor(zarn_test::Overlay::Match);
    h.write_words(game::data::overlay_desc_first, front);
    h.write_words(game::data::overlay_desc_second, match);
    EXPECT_EQ(match[8], zarn_test::SyntheticCart::kAudioHeap);
    h.write_u32(match[8], 0x12345678); // the audio heap's first word

    fakes.at(game::game_init, "game_init", 1);
    int entries = 0;
    fakes.at(kOverlayVram, "entry", 4, [&](uint8_t* rdram, RegisterContext*) {
        const auto& desc = entries % 2 == 0 ? front : match;
        entries++;
        uint32_t dirty = 0;
        for (uint32_t a = desc[7]; a < desc[8]; ++a) dirty += rdram_read_u8(rdram, a) != 0;
        // What the overlay sees: its own image, its bss cleared.
        fakes.calls().push_back("image " + hex(rdram_read_u32(rdram, kOverlayVram)) + " bss " +
                                (dirty == 0 ? "zero" : std::to_string(dirty) + " bytes dirty"));
        // The overlay's leftovers: every byte of its area, bss and the other's bss included.
        for (uint32_t a = kOverlayVram; a < zarn_test::SyntheticCart::kAudioHeap; a += 4)
            rdram_write_u32(rdram, a, 0x5A5A5A5A);
        if (entries == 3) throw core_test::Stop{};
    });
    EXPECT_THROW(h.call(main_thread, {0u}), core_test::Stop);

    std::vector<std::string> seen;
    for (const std::string& c : fakes.calls()) {
        const bool overlay_dma = c.rfind("dma(F1AF80,", 0) == 0 || c.rfind("dma(F6D170,", 0) == 0;
        if (c.rfind("game_", 0) == 0 || c.rfind("entry", 0) == 0 || c.rfind("image", 0) == 0 || overlay_dma)
            seen.push_back(c);
    }
    const std::string fe = "entry(F1AF80,F6D170,80088000,80088000)";
    const std::string ma = "entry(F6D170,FD1430,80088000,80088000)";
    const std::string fe_image = "image " + hex(zarn_test::SyntheticCart::kFrontendMark) + " bss zero";
    const std::string ma_image = "image " + hex(zarn_test::SyntheticCart::kMatchMark) + " bss zero";
    EXPECT_EQ(seen, (std::vector<std::string>{"game_init(1E0)", "game_80003800()", "game_80005400()", "game_8000EF74()",
                                              "dma(F1AF80,80088000,2000)", fe, fe_image, "dma(F6D170,80088000,2000)",
                                              ma, ma_image, "dma(F1AF80,80088000,2000)", fe, fe_image}));
    // The offset table in 5 requests, the 3 packed files' size headers, then whole overlays (text
    // and data: 0x521F0 and 0x642C0 bytes).
    EXPECT_EQ(fakes.calls_of("dma(").size(), 5u + 3 + 42 + 51 + 42);
    EXPECT_EQ(h.read_u32(match[8]), 0x12345678u) << "the clear stops below the audio heap";
}

} // namespace
