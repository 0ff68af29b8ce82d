// The replaced OS functions: the table the main segment merges, register handling of the
// entries, and their routing into the OS layer (queues, event table, VI, audio).
#include "zarn/os_entries.hpp"

#include "n64os/mesg.hpp"
#include "n64os/runtime.hpp"
#include "n64os/time.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/rdram_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using zarn_test::RdramHarness;

// A linear search by address that gives null for an address the table lacks. `call` turns that
// null into a test failure, while a test that uses the result directly relies on the address being
// listed.
TranslatedFunc entry_at(uint32_t vram) {
    for (const zarn::RuntimeFunc& f : zarn::replaced_os_functions())
        if (f.vram == vram) return f.func;
    return nullptr;
}

// Fixture around one simulated machine per test. `call` runs an entry the way translated code
// would, with arguments in a0 to a3 and the result left in the registers, which the tests then
// read raw.
class OsEntries : public testing::Test {
protected:
    // Every register poisoned and a word of sign-extension garbage in the upper halves, so a
    // result that is not written, or written without the right extension, shows.
    void poison() {
        // Each register gets its own number in the low bits, so an untouched v0 (register 2) reads
        // 0x1234567800000002. Register 0 is skipped because it is hardwired to zero on MIPS, and
        // sp because entries may need a usable stack.
        for (unsigned i = 1; i < 32; ++i)
            if (i != reg::sp) h.ctx()->r[i] = 0x1234567800000000ull | i;
        for (unsigned i = 0; i < 32; ++i) h.ctx()->f[i] = 0x7777000000000000ull | i;
    }
    // Poisoning has to come before the arguments are set, or it would overwrite them. The ASSERT
    // inside leaves only this helper, so after an unknown address the calling test carries on with
    // the registers it had.
    void call(uint32_t vram, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        TranslatedFunc f = entry_at(vram);
        ASSERT_NE(f, nullptr) << std::hex << vram;
        poison();
        set_gpr_u32(h.ctx(), reg::sp, RdramHarness::kDefaultStackTop - 0x20);
        set_gpr_u32(h.ctx(), reg::a0, a0);
        set_gpr_u32(h.ctx(), reg::a1, a1);
        set_gpr_u32(h.ctx(), reg::a2, a2);
        set_gpr_u32(h.ctx(), reg::a3, a3);
        f(h.rdram(), h.ctx());
    }
    // All 64 bits are returned, because the tests tell sign extension from zero extension by the
    // upper half.
    uint64_t v0_raw() { return h.ctx()->r[reg::v0]; }

    RdramHarness h;
};

TEST_F(OsEntries, TableListsFortyOneAddressesInOrderEachWithAHostFunction) {
    auto table = zarn::replaced_os_functions();
    ASSERT_EQ(table.size(), 41u);
    EXPECT_EQ(table.front().vram, 0x80011960u);
    EXPECT_EQ(table.back().vram, 0x80024030u);
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_NE(table[i].func, nullptr) << i;
        // The strict comparison rules out duplicate addresses as well as wrong order.
        if (i > 0) {
            EXPECT_LT(table[i - 1].vram, table[i].vram) << std::hex << table[i].vram;
        }
    }
}

TEST_F(OsEntries, EntriesThatDoNothingLeaveEveryRegisterAsItWas) {
    const uint32_t idle[] = {0x80011960, 0x80011E90, 0x80012400, 0x800126D0, 0x800127F0, 0x80012810, 0x80012830,
                             0x80012D50, 0x80012F40, 0x8001308C, 0x80013260, 0x80013310, 0x80014310};
    // These entries are run without `call`, since the snapshot has to be taken after poisoning and
    // right before the entry runs.
    for (uint32_t vram : idle) {
        poison();
        const RegisterContext before = *h.ctx();
        entry_at(vram)(h.rdram(), h.ctx());
        EXPECT_EQ(std::memcmp(&before, h.ctx(), sizeof before), 0) << std::hex << vram;
    }
}

TEST_F(OsEntries, MessagesTravelThroughTheQueueWithSignExtendedResults) {
    constexpr uint32_t q = 0x80200000, buf = 0x80200100, slot = 0x80200200;
    n64os::mark_game_thread();   // sends from a game thread go straight into the queue
    // The queue holds two messages, which is why the third send below finds it full.
    call(0x80012170, q, buf, 2); // osCreateMesgQueue
    struct Row {
        uint32_t entry, a1;
        uint64_t v0;
    } rows[] = {
        {0x800122B0, 0x11, 0},                     // send
        {0x800122B0, 0x22, 0},                     // send
        {0x800122B0, 0x33, 0xFFFFFFFFFFFFFFFFull}, // full, not blocking: -1
        {0x80012590, slot, 0},                     // receive 0x11
        {0x80012590, 0, 0},                        // receive 0x22, discarded
        {0x80012590, slot, 0xFFFFFFFFFFFFFFFFull}, // empty: -1
    };
    // The rows share one queue and depend on their order: two sends fill it, the third fails, two
    // receives empty it and the last one fails.
    for (const Row& r : rows) {
        call(r.entry, q, r.a1, n64os::OS_MESG_NOBLOCK);
        EXPECT_EQ(v0_raw(), r.v0) << std::hex << r.entry << " " << r.a1;
    }
    // Still the first message: the second receive was given a null slot, and the failed one must
    // not write to its slot.
    EXPECT_EQ(h.read_u32(slot), 0x11u);

    // A DMA completion queued from outside arrives at the next receive.
    n64os::enqueue_external_message(q, 0x44, false, true);
    call(0x80012590, q, slot, n64os::OS_MESG_NOBLOCK);
    EXPECT_EQ(v0_raw(), 0u);
    EXPECT_EQ(h.read_u32(slot), 0x44u);
}

TEST_F(OsEntries, EventAndViEntriesReachTheOsLayer) {
    call(0x80012C70, n64os::OS_EVENT_SI, 0x80200000, 0x55); // osSetEventMesg
    // This is the poison pattern for register 2, so the entry left v0 alone.
    EXPECT_EQ(v0_raw(), 0x1234567800000002ull) << "no result";
    n64os::EventMesg e = n64os::event_mesg(n64os::OS_EVENT_SI);
    EXPECT_EQ(e.queue, 0x80200000u);
    EXPECT_EQ(e.message, 0x55u);

    call(0x80012EF0, 0x80300000); // osViSwapBuffer
    call(0x80012EB0);             // osViGetNextFramebuffer
    // The address has bit 31 set, so sign extension fills the upper half with ones.
    EXPECT_EQ(v0_raw(), 0xFFFFFFFF80300000ull);
}

TEST_F(OsEntries, VirtualToPhysicalIsZeroExtended) {
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0x80040BD0, 0x00040BD0}, {0xA4000000, 0x04000000}, {0x00400000, 0x00400000}, {0xC0000000, 0xC0000000}};
    // Addresses in the two directly mapped segments lose their segment bits, as 0xA4000000 becomes
    // 0x04000000, and the others pass unchanged. Only 0xC0000000 has bit 31 set in its result, so
    // it is the row that would expose a sign-extended return.
    for (const auto& c : cases) {
        call(0x80014290, c.in);
        EXPECT_EQ(v0_raw(), uint64_t(c.out)) << std::hex << c.in;
    }
}

TEST_F(OsEntries, SixtyFourBitConversionsWriteOnlyF0) {
    const struct {
        uint32_t hi, lo;
        double as_double;   // ull_to_d
        float as_float;     // ull_to_f
        float signed_float; // ll_to_f
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 18446744073709551615.0, 18446744073709551615.0f, -1.0f},
        {0x00000000, 0x00000003, 3.0, 3.0f, 3.0f},
        {0x80000000, 0x00000000, 9223372036854775808.0, 9223372036854775808.0f, -9223372036854775808.0f},
        {0x00000001, 0x00000000, 4294967296.0, 4294967296.0f, 4294967296.0f},
    };
    // The high word travels in a0 and the low word in a1. All ones is 2^64 - 1 unsigned, which
    // rounds to 2^64 in both float and double, but -1 signed; 0x80000000:0 likewise gives 2^63 or
    // -2^63.
    for (const auto& c : cases) {
        call(0x80013F74, c.hi, c.lo);
        EXPECT_EQ(fpr_f64(h.ctx(), 0), c.as_double) << std::hex << c.hi << ":" << c.lo;
        EXPECT_EQ(v0_raw(), 0x1234567800000002ull);
        call(0x80013FA8, c.hi, c.lo);
        EXPECT_EQ(h.f0(), c.as_float);
        EXPECT_EQ(h.ctx()->f[1], 0x7777000000000001ull) << "single results leave f1";
        // `ll_to_f` is called by name instead of through the table, so the poisoning and argument
        // setup of `call` are repeated here.
        poison();
        set_gpr_u32(h.ctx(), reg::a0, c.hi);
        set_gpr_u32(h.ctx(), reg::a1, c.lo);
        zarn::ll_to_f(h.rdram(), h.ctx());
        EXPECT_EQ(h.f0(), c.signed_float);
    }
}

TEST_F(OsEntries, AiFrequencyKeepsTheRateTheDividerGives) {
    const struct {
        uint32_t asked, got, divider;
    } cases[] = {{22050, 22047, 2208}, {32000, 32006, 1521}, {48000, 48009, 1014}};
    // The rate returned is the one a whole-number divider can reach, not the one asked for: 48009
    // * 1014 and 32006 * 1521 both come to 48681126. The divider is checked through the log line,
    // as v0 carries only the rate.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        call(0x80014430, c.asked);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v0_raw(), uint64_t(c.got));
        EXPECT_NE(err.find("[hsk][ai] osAiSetFrequency(" + std::to_string(c.asked) + ") -> " + std::to_string(c.got) +
                           " (dacRate " + std::to_string(c.divider) + ")"),
                  std::string::npos)
            << err;
    }
}

TEST_F(OsEntries, CountingEntriesLogOncePerPeriod) {
    // Any run of 64 (256) consecutive calls contains exactly one multiple of the period.
    testing::internal::CaptureStderr();
    // 128 calls span two periods of 64, and the 256 below span one period of 256, so the counts
    // hold wherever earlier tests left the counters.
    for (int i = 0; i < 128; ++i) call(0x800171D0, 0x80300000, 0x5C0); // osAiSetNextBuffer
    for (int i = 0; i < 256; ++i) call(0x80017280);                    // osAiGetLength
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zarn_test::count_of(err, "[hsk][ai] osAiSetNextBuffer #"), 2u);
    EXPECT_EQ(zarn_test::count_of(err, "len=0x5C0"), 2u);
    EXPECT_EQ(zarn_test::count_of(err, "[hsk][ai] osAiGetLength #"), 1u);
    EXPECT_EQ(v0_raw() >> 32, 0u) << "the length is zero-extended";
}

TEST_F(OsEntries, TaskStartCountsGraphicsAndAudioTasks) {
    constexpr uint32_t task = 0x80210000;
    // The totals may already include tasks from other tests, so only differences are compared.
    const zarn::SpTaskTotals start = zarn::sp_task_totals();
    testing::internal::CaptureStderr();
    for (uint32_t type : {1u, 2u, 1u, 7u}) {
        h.write_u32(task, type);
        call(0x8001321C, task);
    }
    // The task word still holds 7 from the last round, so these calls raise only the call total: 4
    // + 60 = 64, while graphics stays at 2 and audio at 1.
    for (int i = 0; i < 60; ++i) call(0x8001321C, task);
    std::string err = testing::internal::GetCapturedStderr();
    const zarn::SpTaskTotals end = zarn::sp_task_totals();
    EXPECT_EQ(end.gfx - start.gfx, 2);
    EXPECT_EQ(end.audio - start.audio, 1);
    EXPECT_EQ(end.calls - start.calls, 64);
    EXPECT_EQ(zarn_test::count_of(err, "[hsk][sp] task totals: gfx="), 1u);
}

TEST_F(OsEntries, TimeAndCountResults) {
    call(0x8001F360); // osGetCount
    EXPECT_EQ(v0_raw() >> 32, 0u);
    // Read first as a lower bound, since the clock moves on between the two readings.
    const uint64_t before = n64os::osGetTime();
    call(0x80024030); // osGetTime
    const uint64_t got = result_u64(h.ctx());
    EXPECT_GE(got, before);
    // A 64-bit result is split with the high word in v0 and the low word in v1, each sign-extended
    // by itself. A low word of 0x80000001 must appear as 0xFFFFFFFF80000001.
    EXPECT_EQ(h.ctx()->r[reg::v1], uint64_t(int64_t(int32_t(uint32_t(got)))));
    EXPECT_EQ(h.ctx()->r[reg::v0], uint64_t(int64_t(int32_t(uint32_t(got >> 32)))));
}

TEST_F(OsEntries, CartRomInitWritesTheHandle) {
    // Filling the handle with 0xEE first makes the zeros written at offsets 4 and 9 visible, and
    // shows that offset 5 between them is left alone.
    h.fill(zarn::kCartHandleVram, 0x18, 0xEE);
    call(0x80012020);
    EXPECT_EQ(v0_raw(), 0xFFFFFFFF80800000ull);
    EXPECT_EQ(h.read_u8(zarn::kCartHandleVram + 0x04), 0u);
    EXPECT_EQ(h.read_u8(zarn::kCartHandleVram + 0x09), 0u);
    EXPECT_EQ(h.read_u32(zarn::kCartHandleVram + 0x0C), 0xB0000000u);
    EXPECT_EQ(h.read_u8(zarn::kCartHandleVram + 0x05), 0xEEu) << "nothing else is written";
}

} // namespace
