// The host RSP: DMEM addressing, DMA, the divide tables and the task runner.
#include <gtest/gtest.h>

#include "audio_fixture.hpp"

namespace {

using namespace rsp_test;

// Copies into DMEM through rsp_dma_read and checks both ends of the copy: the bytes that must
// arrive and the one after them that must not. The source bytes run from 0xA0 to 0xBF, so none can
// be mistaken for the zero fill.
TEST(RspDma, ByteExactWithWrapAndRounding) {
    Rig rig;
    for (uint32_t i = 0; i < 32; ++i) rig.put8(kDataAddr + i, uint8_t(0xA0 + i));
    struct Case {
        uint32_t dmem, rdram;
        // One less than the number of bytes copied, so 15 moves 16 bytes and -1 moves none.
        int32_t length;
        uint32_t first_byte; // RDRAM offset of the byte landing at dmem
    };
    const Case cases[] = {
        {0x100, kDataAddr, 15, kDataAddr},              // aligned
        {0x103, kDataAddr, 8, kDataAddr},               // unaligned DMEM
        {0x100, kDataAddr + 5, 7, kDataAddr},           // RDRAM bits 0-2 dropped
        {0xFFD, kDataAddr, 11, kDataAddr},              // wraps to 0x000
        {0x200, 0x80000000u | kDataAddr, 3, kDataAddr}, // KSEG0 address: 24-bit physical
    };
    for (const Case& c : cases) {
        // Without clearing, bytes left by the previous case could pass for copied ones or trip the
        // check past the end.
        std::memset(Rig::dm(), 0, zarn::kDmemSize);
        zarn::rsp_dma_read(rig.rdram, c.dmem, c.rdram, c.length);
        for (int32_t k = 0; k <= c.length; ++k)
            EXPECT_EQ(zarn::dmem_u8(Rig::dm(), c.dmem + k), rig.get8(c.first_byte + k)) << c.dmem << " " << k;
        EXPECT_EQ(zarn::dmem_u8(Rig::dm(), c.dmem + c.length + 1), 0) << "one byte too many at " << c.dmem;
    }
    // -1 copies nothing.
    std::memset(Rig::dm(), 0, zarn::kDmemSize);
    zarn::rsp_dma_read(rig.rdram, 0x100, kDataAddr, -1);
    EXPECT_EQ(zarn::dmem_u8(Rig::dm(), 0x100), 0);
}

TEST(RspDma, WriteMirrorsReadAndLongTransfersStayInTheWindow) {
    Rig rig;
    // Sixteen bytes from 0xFF8 cross the end of DMEM: values 1 to 8 land at 0xFF8-0xFFF, 9 to 16
    // at 0x000-0x007.
    for (uint32_t i = 0; i < 16; ++i) zarn::set_dmem_u8(Rig::dm(), 0xFF8 + i, uint8_t(i + 1));
    // The + 3 is dropped as in a read, so the first byte is expected at kDataAddr itself.
    zarn::rsp_dma_write(rig.rdram, 0xFF8, kDataAddr + 3, 15);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rig.get8(kDataAddr + i), i + 1);
    // The highest address and the longest length stay inside the window.
    std::memset(rig.rdram + zarn::kRspRdramReach, 0x5A, 16);
    // With this length, length + 1 exceeds the int32_t maximum, so a plain 32-bit byte count would
    // overflow.
    zarn::rsp_dma_write(rig.rdram, 0, 0xFFFFFFFF, 0x7FFFFFFF);
    zarn::rsp_dma_write(rig.rdram, 1, 0xFFFFFFFF, 0xFFFF);
    zarn::rsp_dma_read(rig.rdram, 1, 0xFFFFFFFF, 0xFFFF);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rig.rdram[zarn::kRspRdramReach + i], 0x5A);
}

TEST(RspDmem, HalfwordsAndWordsAtAnyAddress) {
    uint8_t* dm = Rig::dm();
    zarn::set_dmem_u32(dm, 0x100, 0x11223344);
    EXPECT_EQ(zarn::dmem_u8(dm, 0x100), 0x11);
    EXPECT_EQ(zarn::dmem_u16(dm, 0x101), 0x2233);
    // The upper half is 0x3344 from the word just stored; the bytes at 0x104 are whatever DMEM
    // held, so they are read back instead of assumed.
    EXPECT_EQ(zarn::dmem_u32(dm, 0x102), 0x3344u << 16 | zarn::dmem_u16(dm, 0x104));
    zarn::set_dmem_u16(dm, 0xFFF, 0xABCD); // wraps
    EXPECT_EQ(zarn::dmem_u8(dm, 0xFFF), 0xAB);
    EXPECT_EQ(zarn::dmem_u8(dm, 0x000), 0xCD);
    // Address bits above the low 12 are ignored: 0x1FFF reads the same pair as 0xFFF.
    EXPECT_EQ(zarn::dmem_u16(dm, 0x1FFF), 0xABCD);
}

TEST(RspTables, ReciprocalAndInverseSqrt) {
    zarn::build_rsp_tables();
    // A repeated build must leave the same tables.
    zarn::build_rsp_tables();
    const uint16_t* rcp = zarn::rsp_reciprocal_table();
    const uint16_t* rsq = zarn::rsp_inverse_sqrt_table();
    // Entry i is the low 16 bits of 2^26 / (512 + i): for i = 1, 67108864 / 513 = 130816 =
    // 0x1FF00, stored as 0xFF00. Entry 0 would be 0x20000 and is held at 0xFFFF.
    const std::pair<int, uint16_t> rcp_cases[] = {{0, 0xFFFF}, {1, 0xFF00}, {2, 0xFE01}, {255, 0x55C7}, {511, 0x0040}};
    for (auto [i, v] : rcp_cases) EXPECT_EQ(rcp[i], v) << i;
    // Even and odd entries form two interleaved curves, starting near sqrt(2) and 2 with the
    // leading 1 dropped: sqrt(2) * 65536 = 92681 = 0x16A09, stored as 0x6A09.
    const std::pair<int, uint16_t> rsq_cases[] = {{0, 0x6A09}, {1, 0xFFFF}, {2, 0x6955}, {255, 0xA297}, {511, 0x6A64}};
    for (auto [i, v] : rsq_cases) EXPECT_EQ(rsq[i], v) << i;
}

// Picks its result from the ucode address, so a test chooses success or failure by what it writes
// at offset 0x10 of the task.
zarn::RspExitReason record_ucode(uint8_t*, uint32_t ucode) {
    return ucode == 0xDEAD ? zarn::RspExitReason::unhandled_jump : zarn::RspExitReason::completed;
}
zarn::RspMicrocode pick_record(const n64os::OSTask*) { return record_ucode; }
zarn::RspMicrocode pick_none(const n64os::OSTask*) { return nullptr; }

TEST(RspTask, SetsUpDmemFromTheTaskAndReportsTheResult) {
    Rig rig;
    rig.write_task(0x80000000u | kListAddr, 8);
    // ucode_data not 8-aligned: the image comes from the rounded-down address.
    rig.put32(kTaskAddr + 0x18, kDataAddr + 6);
    for (uint32_t i = 0; i < zarn::kDmemImageSize; i += 4) rig.put32(kDataAddr + i, 0xC0DE0000 | i);
    // The fill shows where the image stops: the word at 0xF7C is replaced, the one at 0xF80 keeps
    // 0xEE.
    std::memset(Rig::dm(), 0xEE, zarn::kDmemSize);
    zarn::set_rsp_ucode_selector({pick_record});
    EXPECT_TRUE(zarn::run_rsp_task(rig.rdram, rig.task()));
    EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0x000), 0xC0DE0000u);
    EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0xF7C), 0xC0DE0F7Cu);
    EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0xF80), 0xEEEEEEEEu); // left from before
    EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0xFF0), 0x80000000u | kListAddr);
    EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0xFF4), 8u);

    rig.put32(kTaskAddr + 0x10, 0xDEAD);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zarn::run_rsp_task(rig.rdram, rig.task()));
    // The 3 is the numeric value of unhandled_jump, so reordering RspExitReason changes this text.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");

    zarn::set_rsp_ucode_selector({pick_none});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zarn::run_rsp_task(rig.rdram, rig.task()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 2 (returned `nullptr`)\n");

    // An empty selector must also fail the task; the message is captured but its wording is left
    // open. This selector stays set when the test ends.
    zarn::set_rsp_ucode_selector({});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zarn::run_rsp_task(rig.rdram, rig.task()));
    testing::internal::GetCapturedStderr();

    n64os::RspTaskHooks hooks = zarn::rsp_task_hooks();
    EXPECT_EQ(hooks.init, &zarn::build_rsp_tables);
    EXPECT_EQ(hooks.run_task, &zarn::run_rsp_task);
}

} // namespace
