// The translated-code contract: register context, FR modes, COP0 status, traps, RDRAM layout
// and the calling convention.
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <functional>
#include <string>

#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using zarn_test::Arg;
using zarn_test::RdramHarness;
using zarn_test::run_in_child;

// Gives byte arithmetic on the context, so odd_fpr_base can be compared with the context's start
// plus a byte offset.
uint8_t* ctx_bytes(RegisterContext* ctx) { return reinterpret_cast<uint8_t*>(ctx); }

TEST(RegisterContext, NewContextIsZeroWithFrZeroView) {
    RegisterContext ctx;
    // Fills the context with 0xA5 first, so a field that the initializer leaves alone shows up as
    // nonzero.
    std::memset(&ctx, 0xA5, sizeof ctx);
    init_register_context(&ctx);
    for (unsigned i = 0; i < 32; ++i) {
        EXPECT_EQ(ctx.r[i], 0u) << "r" << i;
        EXPECT_EQ(ctx.f[i], 0u) << "f" << i;
    }
    EXPECT_EQ(ctx.status, 0u);
    EXPECT_EQ(ctx.fr_mode, 0);
    // With FR clear, odd registers are addressed from 0x104, the upper half of the 64-bit slot
    // f[0]. With FR set the base becomes 0x108, the start of f[1].
    EXPECT_EQ(ctx.odd_fpr_base, ctx_bytes(&ctx) + 0x104);
}

TEST(RegisterContext, StatusWriteOfOnlyTheFrBitSwitchesTheOddViewSilently) {
    RegisterContext ctx;
    init_register_context(&ctx);
    struct Step {
        uint32_t value;
        uintptr_t odd_base_offset;
        uint8_t fr_mode;
    };
    // On, on again (nothing changes), off, off again.
    const Step steps[] = {{kStatusFR, 0x108, 1}, {kStatusFR, 0x108, 1}, {0, 0x104, 0}, {0, 0x104, 0}};
    // Both streams are captured because a rejected status write prints a line; a write that
    // changes only FR, or changes nothing, must leave them empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Step& s : steps) {
        cop0_status_write(&ctx, s.value);
        EXPECT_EQ(ctx.odd_fpr_base, ctx_bytes(&ctx) + s.odd_base_offset) << std::hex << s.value;
        EXPECT_EQ(ctx.fr_mode, s.fr_mode);
        EXPECT_EQ(cop0_status_read(&ctx), s.value);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RegisterContext, StatusWriteKeepsOtherBitsAlreadySet) {
    RegisterContext ctx;
    init_register_context(&ctx);
    // The check is on changed bits, not on set bits. Going from 0x20000001 to 0x24000001 flips
    // only 0x04000000, which is kStatusFR, so the write is accepted although other bits are set in
    // both values.
    ctx.status = 0x20000001u; // set by whoever made the context
    cop0_status_write(&ctx, 0x20000001u | kStatusFR);
    EXPECT_EQ(cop0_status_read(&ctx), 0x24000001u);
    EXPECT_EQ(ctx.fr_mode, 1);
}

TEST(RegisterContext, FrZeroPairsOddRegisterWithUpperHalfOfEven) {
    RegisterContext ctx;
    init_register_context(&ctx);
    // 0x3FF80000 is the high word of the double 1.5. Written to register 13 it lands in the upper
    // half of f[12], so the pair reads as 1.5 once register 12 supplies a zero low word.
    set_fpr_u32(&ctx, 13, 0x3FF80000u);
    set_fpr_u32(&ctx, 12, 0);
    EXPECT_EQ(fpr_f64(&ctx, 12), 1.5);
    // The slot f[13] stays untouched, because with FR clear the odd register is only a view into
    // its even neighbour.
    EXPECT_EQ(ctx.f[13], 0u);

    // The other way round: a double written to 12 shows its high word in 13.
    set_fpr_f64(&ctx, 12, -2.0);
    EXPECT_EQ(fpr_u32(&ctx, 13), 0xC0000000u);
    EXPECT_EQ(fpr_u32(&ctx, 12), 0u);
}

TEST(RegisterContext, FrOneGivesEveryOddRegisterItsOwnSlot) {
    RegisterContext ctx;
    init_register_context(&ctx);
    cop0_status_write(&ctx, kStatusFR);
    set_fpr_f64(&ctx, 12, 1.5);
    // With FR set this write must not disturb the double just stored in 12. Under the paired view
    // it would have replaced that double's high word.
    set_fpr_f32(&ctx, 13, 2.25f);
    EXPECT_EQ(fpr_f64(&ctx, 12), 1.5);
    EXPECT_EQ(fpr_f32(&ctx, 13), 2.25f);
    EXPECT_EQ(uint32_t(ctx.f[13]), f32_bits(2.25f));
}

// One way of ending the process: the body that triggers it and the exact line it must print. The
// body is stored as a callable because it has to run in a child process.
struct TrapCase {
    const char* name;
    std::function<void()> body;
    std::string expected_stdout;
};
// GoogleTest finds this overload by argument lookup and prints the case name on a failure, instead
// of a dump of the object's bytes.
void PrintTo(const TrapCase& c, std::ostream* os) { *os << c.name; }

class Traps : public testing::TestWithParam<TrapCase> {};

TEST_P(Traps, PrintOneLineToStdoutAndExitWithStatusOne) {
    zarn_test::ChildOutcome outcome = run_in_child(GetParam().body);
    // A normal exit is required first, since exit_code says nothing useful if the child died from
    // a signal; the signal number is added to the message for that case.
    EXPECT_TRUE(outcome.exited) << "signal " << outcome.term_signal;
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, GetParam().expected_stdout);
    EXPECT_EQ(outcome.err, "");
}

// Starts from a zero status, so the changed bits are exactly the bits of the value passed in.
void write_status_from_zero(uint32_t value) {
    RegisterContext ctx;
    init_register_context(&ctx);
    cop0_status_write(&ctx, value);
}

// The status cases show that FR is masked out of the report: writing 0x04000001 over zero still
// names only 0x00000001. The final lambda turns the case name into the test's name, so names must
// be unique and hold only characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Abi, Traps,
    testing::Values(TrapCase{"StatusBitZero", [] { write_status_from_zero(0x00000001u); },
                             "Unhandled status register bits changed: 0x00000001\n"},
                    TrapCase{"StatusBitZeroWithFr", [] { write_status_from_zero(0x00000001u | kStatusFR); },
                             "Unhandled status register bits changed: 0x00000001\n"},
                    TrapCase{"StatusHighBits", [] { write_status_from_zero(0xF0000000u); },
                             "Unhandled status register bits changed: 0xF0000000\n"},
                    TrapCase{"SwitchError", [] { switch_error("func_80010A30", 0x80010A5Cu, 0x80040358u); },
                             "Switch-case out of bounds in func_80010A30 at 0x80010A5C for jump table at 0x80040358\n"},
                    TrapCase{"Break", [] { do_break(0x800012A4u); },
                             "Encountered break at original vram 0x800012A4\n"}),
    [](const testing::TestParamInfo<TrapCase>& info) { return std::string(info.param.name); });

TEST(TrapsDeathTest, StatusWriteChangingOtherBitsExits) {
    // The pattern is empty because EXPECT_EXIT matches only stderr, while the trap's message goes
    // to stdout. The text itself is covered by the parameterized cases.
    EXPECT_EXIT(write_status_from_zero(0x00000002u), testing::ExitedWithCode(1), "");
}

// ---- RDRAM ----

class Rdram : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so memory and registers written by one test
    // do not reach the next through this harness.
    RdramHarness h;
};

TEST_F(Rdram, WordsAreHostOrderSoBytesAndHalvesUseXor) {
    h.write_u32(0x80000100u, 0x11223344u);
    const uint8_t* host = h.rdram() + 0x100;
    // The word 0x11223344 is stored low byte first, so game byte 0 sits at host index 3. A byte
    // access therefore flips the offset with 3 and a halfword access with 2: the halfword at
    // offset 2 is found at host offset 0.
    EXPECT_EQ(host[0], 0x44); // host little-endian word
    EXPECT_EQ(host[3], 0x11);
    EXPECT_EQ(h.read_block(0x80000100u, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(h.read_u16(0x80000100u), 0x1122);
    EXPECT_EQ(h.read_u16(0x80000102u), 0x3344);

    // Bytes written in game order read back as one big-endian word.
    const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    // The block starts at an odd address and crosses a word boundary. DE AD BE fill offsets 1 to 3
    // of the first word and EF 01 open the second; the zeros around them are memory that was not
    // written.
    h.write_block(0x80000201u, bytes);
    EXPECT_EQ(h.read_u32(0x80000204u), 0xEF010000u);
    EXPECT_EQ(h.read_u32(0x80000200u), 0x00DEADBEu);
    h.write_u16(0x80000302u, 0xABCD);
    EXPECT_EQ(h.read_u32(0x80000300u), 0x0000ABCDu);
}

TEST_F(Rdram, SignedReadsAndWideValues) {
    h.write_u32(0x80000400u, 0xFF80FFFEu);
    EXPECT_EQ(h.read_s32(0x80000400u), int32_t(0xFF80FFFEu));
    // The word holds FF 80 FF FE in game order. The halfword at offset 2 is 0xFFFE, which is -2,
    // and the byte at offset 1 is 0x80, which is -128; an unsigned read would give 65534 and 128.
    EXPECT_EQ(h.read_s16(0x80000402u), -2);
    EXPECT_EQ(rdram_read_s8(h.rdram(), 0x80000401u), -128);

    // A 64-bit value is two separate host-order words with the high one at the lower address, so
    // it can't be read with a single host 64-bit load.
    h.write_u64(0x80000408u, 0x0123456789ABCDEFull);
    EXPECT_EQ(h.read_u32(0x80000408u), 0x01234567u); // high word first
    EXPECT_EQ(h.read_u32(0x8000040Cu), 0x89ABCDEFu);
    EXPECT_EQ(h.read_u64(0x80000408u), 0x0123456789ABCDEFull);

    h.write_f32(0x80000410u, 1.5f);
    EXPECT_EQ(h.read_u32(0x80000410u), 0x3FC00000u);
    EXPECT_EQ(h.read_f32(0x80000410u), 1.5f);
}

TEST_F(Rdram, FirstHalfGigabyteIsReadWrite) {
    // Bottom and top of the accessible range.
    h.write_u32(0x80000000u, 1);
    // The last word starts four bytes below the end. The literal 0x9FFFFFFC further down pins the
    // accessible size to 0x20000000, and reading 1 back from the bottom shows that the two ends
    // are not the same memory.
    h.write_u32(0x80000000u + zarn::kRdramAccessibleSize - 4, 2);
    EXPECT_EQ(h.read_u32(0x80000000u), 1u);
    EXPECT_EQ(h.read_u32(0x9FFFFFFCu), 2u);
}

using RdramDeathTest = Rdram;

TEST_F(RdramDeathTest, BeyondTheAccessiblePartFaults) {
    // The first address past the range, the last word of the address space, and two addresses
    // below the 0x80000000 base.
    const uint32_t addresses[] = {0xA0000000u, 0xFFFFFFFCu, 0x00000000u, 0x7FFFFFFFu};
    for (uint32_t a : addresses) {
        // The write runs in a child process, so the loop goes on after each fault. The empty
        // pattern accepts whatever the dying process prints.
        EXPECT_DEATH(h.write_u32(a, 1), "") << std::hex << a;
    }
}

TEST(RdramReservation, ReleaseSucceedsOnceAndRefusesNull) {
    uint8_t* rdram = zarn::reserve_rdram();
    // An assertion and not an expectation, because the write below would dereference a null base.
    ASSERT_NE(rdram, nullptr);
    rdram_write_u32(rdram, 0x80001000u, 7);
    EXPECT_TRUE(zarn::release_rdram(rdram));
    EXPECT_FALSE(zarn::release_rdram(nullptr));
}

// ---- calling convention ----

void sum_six(uint8_t* rdram, RegisterContext* ctx) {
    // Each argument is weighted by its position, so a swap changes the total: 1 to 6 in order give
    // 91, while exchanging the last two gives 90.
    uint32_t total = 0;
    for (unsigned i = 0; i < 6; ++i) total += arg_u32(rdram, ctx, i) * (i + 1);
    set_result_u32(ctx, total);
}

TEST_F(Rdram, CallGamePutsArgumentsInRegistersThenStackWords) {
    RegisterContext* ctx = h.ctx();
    set_gpr_u32(ctx, reg::sp, 0x80100000u);
    // 0x18 bytes are six words, just enough for this call. The first four words belong to the
    // register arguments, so the fifth argument goes to sp + 0x10 and the sixth to sp + 0x14.
    const zarn::OpenFrame outer = zarn::open_frame(ctx, 0x80100000u, 0x18); // the caller's frame
    call(h.rdram(), ctx, sum_six, {1, 2, 3, 4, 5, 6});
    zarn::close_frame(outer);
    EXPECT_EQ(gpr_u32(ctx, reg::v0), 1u + 4 + 9 + 16 + 25 + 36);
    EXPECT_EQ(h.read_u32(0x80100010u), 5u);
    EXPECT_EQ(h.read_u32(0x80100014u), 6u);
}

// With the frame checks on, stack arguments need the caller's own innermost frame, large enough;
// the callee starts without one, so its own calls with stack arguments are refused until it opens one.
void five_from_callee(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, sum_six, {1, 2, 3, 4, 5}); }

TEST_F(Rdram, FrameChecksRefuseStackArgumentsOutsideTheCallersOwnFrame) {
    // The refusals below depend on this switch; with the checks off there would be nothing to make
    // those calls die.
    ASSERT_TRUE(zarn::frame_checks()) << "the harness turns them on";
    RegisterContext* ctx = h.ctx();
    set_gpr_u32(ctx, reg::sp, 0x80100000u);
    call(h.rdram(), ctx, sum_six, {1, 2, 3, 4}); // no stack words: no frame needed
    // Runs in a child like the other death checks here, so the refused call leaves this process's
    // registers and open frames as they were.
    EXPECT_DEATH(call(h.rdram(), ctx, sum_six, {1, 2, 3, 4, 5, 6}), "with 6 arguments outside an open stack frame");
    {
        const zarn::OpenFrame outer = zarn::open_frame(ctx, 0x80100000u, 0x18);
        call(h.rdram(), ctx, sum_six, {1, 2, 3, 4, 5, 6});
        EXPECT_EQ(gpr_u32(ctx, reg::v0), 1u + 4 + 9 + 16 + 25 + 36);
        // Seven arguments need 7 * 4 = 28 bytes, and the open frame has 24.
        EXPECT_DEATH(call(h.rdram(), ctx, sum_six, {1, 2, 3, 4, 5, 6, 7}), "frame of 28 bytes");
        // The frame opened above belongs to this test, not to five_from_callee, so the nested call
        // is refused although a large enough frame exists further out.
        EXPECT_DEATH(call(h.rdram(), ctx, five_from_callee, {}), "with 5 arguments");
        set_gpr_u32(ctx, reg::sp, 0x800FFFF0u); // sp moved past the frame: no longer the innermost
        EXPECT_DEATH(call(h.rdram(), ctx, sum_six, {1, 2, 3, 4, 5}), "at sp 0x800FFFF0");
        zarn::close_frame(outer);
    }
}

TEST_F(Rdram, RegistersHoldThirtyTwoBitValuesSignExtended) {
    RegisterContext* ctx = h.ctx();
    // The callee is empty, so a0 and a1 still hold what the call itself placed there. Bit 31
    // decides the upper half: 0x80000000 gains 32 one bits, 0x7FFFFFFF gains zeros.
    call(h.rdram(), ctx, [](uint8_t*, RegisterContext*) {}, {0x80000000u, 0x7FFFFFFFu});
    EXPECT_EQ(ctx->r[reg::a0], 0xFFFFFFFF80000000ull);
    EXPECT_EQ(ctx->r[reg::a1], 0x000000007FFFFFFFull);
    // The high word goes to v0 and the low word to v1, each sign-extended on its own. Reading the
    // result back must drop those extension bits, or the ones above v0 would spoil the joined
    // value.
    set_result_u64(ctx, 0x8000000000000001ull);
    EXPECT_EQ(ctx->r[reg::v0], 0xFFFFFFFF80000000ull);
    EXPECT_EQ(ctx->r[reg::v1], 1u);
    EXPECT_EQ(result_u64(ctx), 0x8000000000000001ull);
}

// Adding one to the argument makes the result depend on the input, so it can be told apart from
// the constant 7 of the other function.
void record_id(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) + 1); }

// A call by handle goes through the registry: what is registered at the address answers, and a
// refused call names the routine.
TEST_F(Rdram, CallByHandleGoesThroughTheRegistry) {
    constexpr Routine kRecordId{record_id, 0x80123450u, "record_id"};
    zarn::register_function_at(kRecordId.vram, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 7); });
    EXPECT_EQ(call(h.rdram(), h.ctx(), kRecordId, {41}), 7u); // the stand-in, not the handle's own host function
    zarn::register_function_at(kRecordId.vram, record_id);
    EXPECT_EQ(call(h.rdram(), h.ctx(), kRecordId, {41}), 42u);
    EXPECT_EQ(call(h.rdram(), h.ctx(), get_function(kRecordId), {9}), 10u); // an address held in RDRAM
    // No frame is open here, so the fifth argument has no place on the stack and the call is
    // refused.
    set_gpr_u32(h.ctx(), reg::sp, 0x80100000u);
    EXPECT_DEATH(call(h.rdram(), h.ctx(), kRecordId, {1, 2, 3, 4, 5}),
                 "call of record_id \\(0x80123450\\) with 5 arguments");
    // The registry is shared by the whole process, so the entry is taken out again before other
    // tests run.
    zarn::register_function_at(kRecordId.vram, nullptr);
}

// ---- the harness itself ----

// Reads (int, float-as-bits, int, int, int, float-on-stack) and returns their float sum in f0.
void mixed_args(uint8_t* rdram, RegisterContext* ctx) {
    // Expected for the call below: 1 + 0.5 + 2 + 3 - 4 + 0.25 = 2.75. The float in second place
    // follows an integer, so it is read as raw bits from the integer argument sequence and not
    // from a float register.
    float sum = float(arg_s32(rdram, ctx, 0)) + arg_f32_bits(rdram, ctx, 1) + float(arg_s32(rdram, ctx, 2)) +
                float(arg_s32(rdram, ctx, 3)) + float(arg_s32(rdram, ctx, 4)) + arg_f32_bits(rdram, ctx, 5);
    set_result_f32(ctx, sum);
}

void leading_floats(uint8_t* rdram, RegisterContext* ctx) {
    // (float x, float y, int n): x in f12, y in f14, n in a2.
    set_result_f32(ctx, (fpr_f32(ctx, 12) - fpr_f32(ctx, 14)) * float(arg_s32(rdram, ctx, 2)));
}

// Leaves the result registers as they were before the call.
void no_result(uint8_t*, RegisterContext*) {}

TEST_F(Rdram, HarnessPassesFloatsTheWayTheGameDoes) {
    h.call(mixed_args, {1, 0.5f, 2, 3, -4, 0.25f});
    EXPECT_EQ(h.f0(), 2.75f);
    // The sixth argument lies at 5 * 4 = 0x14 above the stack pointer of the call, even though it
    // is a float.
    EXPECT_EQ(h.read_u32(h.call_sp() + 0x14), f32_bits(0.25f));
    EXPECT_EQ(h.call_sp() % 8, 0u);
    // Six argument words take 0x18 bytes, and they must fit below the top of the harness stack.
    EXPECT_LE(h.call_sp() + 0x18, RdramHarness::kDefaultStackTop);

    h.call(leading_floats, {3.0f, 1.0f, 4});
    // (3 - 1) * 4 = 8; taking x and y in the wrong order would give -8.
    EXPECT_EQ(h.f0(), 8.0f);
    EXPECT_EQ(h.sp(), h.call_sp());
}

TEST_F(Rdram, HarnessPoisonsResultsSoMissingOnesShow) {
    // The harness puts a known pattern in v0, v1 and f0 before the call, so a routine that forgets
    // its result can't pass on a value left from an earlier one.
    h.call(no_result);
    EXPECT_EQ(h.v0(), RdramHarness::kPoison);
    EXPECT_EQ(h.v1(), RdramHarness::kPoison);
    EXPECT_EQ(f32_bits(h.f0()), RdramHarness::kPoison);
}

TEST_F(Rdram, HarnessBlocksRoundTripAtUnalignedAddresses) {
    const uint16_t halves[] = {0x1234, 0xABCD};
    // Starting at offset 2, the first halfword is the low half of one word and the second is the
    // high half of the next.
    h.write_halfwords(0x80002002u, halves);
    EXPECT_EQ(h.read_u32(0x80002000u), 0x00001234u);
    EXPECT_EQ(h.read_u32(0x80002004u), 0xABCD0000u);
    const float floats[] = {1.0f, -1.0f};
    h.write_floats(0x80002010u, floats);
    EXPECT_EQ(h.read_words(0x80002010u, 2), (std::vector<uint32_t>{0x3F800000u, 0xBF800000u}));
    // Two bytes from offset 1 fill only the middle of the word; both outer bytes must stay zero.
    h.fill(0x80002021u, 2, 0x7F);
    EXPECT_EQ(h.read_u32(0x80002020u), 0x007F7F00u);
}

} // namespace
