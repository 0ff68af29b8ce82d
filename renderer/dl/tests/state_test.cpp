/*
 * Checks the State object around the display list interpreter: interrupts, start values, the
 * return stack, RDRAM bounds, the sample count and the extended settings. The interrupt test
 * builds its own State to supply a counting callback, while the others take the one a Rig sets up.
 */
#include <gtest/gtest.h>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// The callback captures nothing, so it counts through this global, which the test resets first.
int g_checks = 0;

TEST(State, InterruptsAreOredAndChecked) {
    std::vector<uint8_t> ram(0x1000);
    uint32_t mi = 0;
    g_checks = 0;
    State state(
        ram.data(), &mi, [](State*) { ++g_checks; }, 0x1000);
    state.raiseSPInterrupt();
    state.raiseDPInterrupt();
    // 0x01 from the SP and 0x20 from the DP: the second raise must keep the first bit.
    EXPECT_EQ(mi, 0x21u);
    EXPECT_EQ(g_checks, 2);
}

TEST(State, StartsWithEverythingChangedAndTheRspReset) {
    Rig rig;
    EXPECT_EQ(rig.state->drawAttributes.bits, 0x0FFFFFFFu);
    EXPECT_TRUE(rig.state->ramCheckPending);
    EXPECT_EQ(rig.rsp().projectionIndex, -1);
    EXPECT_EQ(rig.rsp().geometryModeStack[0], 0x00800000u);
    EXPECT_EQ(rig.rsp().otherModeStack[0].H, 0x00080CFFu);
    EXPECT_EQ(rig.state->deviceContext.interpreter, rig.interp.get());
}

TEST(State, ReturnStackAndRdramSpans) {
    Rig rig;
    EXPECT_EQ(rig.state->popDisplayList(), nullptr);
    EXPECT_TRUE(rig.state->displayListStack.empty());
    for (size_t i = 0; i < State::kDisplayListStackLimit; ++i) EXPECT_TRUE(rig.state->pushDisplayList(rig.at(8 * i)));
    // A push on a full stack is refused and leaves the top entry as it was.
    EXPECT_FALSE(rig.state->pushDisplayList(rig.at(0)));
    EXPECT_EQ(rig.state->popDisplayList(), rig.at(8 * (State::kDisplayListStackLimit - 1)));

    EXPECT_NE(rig.state->rdramSpan(dl_test::kRdramSize - 16, 16), nullptr);
    EXPECT_EQ(rig.state->rdramSpan(dl_test::kRdramSize - 15, 16), nullptr);
    // In 32 bits this start plus 64 wraps round to 0x30, which must not pass as in range.
    EXPECT_EQ(rig.state->rdramSpan(0xFFFFFFF0u, 64), nullptr);
    // A command takes eight bytes, so the last one starts at size - 8.
    EXPECT_TRUE(rig.state->commandInRDRAM(rig.at(dl_test::kRdramSize - 8)));
    EXPECT_FALSE(rig.state->commandInRDRAM(rig.at(dl_test::kRdramSize - 4)));
    EXPECT_FALSE(rig.state->commandInRDRAM(rig.at(2))); // misaligned
}

TEST(State, SampleCountLog2TakesPowersOfTwoUpToEight) {
    Rig rig;
    struct Case {
        uint32_t count, expected;
    };
    rig.state->sampleCountLog2 = 2;
    // Order matters, because a rejected count keeps the previous value: 16 and 6 leave the initial
    // 2, and 0 leaves the 3 set by 8.
    for (Case c : {Case{16, 2}, Case{6, 2}, Case{1, 0}, Case{8, 3}, Case{0, 3}, Case{4, 2}}) {
        rig.state->updateSampleCountLog2(c.count);
        EXPECT_EQ(rig.state->sampleCountLog2, c.expected) << c.count;
    }
}

TEST(State, ExtendedValuesResetAfterAFrame) {
    Rig rig;
    State& s = *rig.state;
    s.setExtendedRefreshRate(30);
    s.setExtendedRenderToRAM(3);
    // Scale is in 1/1024 units, so 2048 means 2.0.
    s.setExtendedScale(2048);
    s.setExtendedAddressing(1);
    s.setExtendedRectOffset(0xFFFC0008); // -4, 8 quarter pixels
    EXPECT_EQ(s.extRenderToRAM, 1);
    EXPECT_FLOAT_EQ(s.extScale, 2.0f);
    EXPECT_FLOAT_EQ(s.extRectOffset[0], -1.0f);
    EXPECT_FLOAT_EQ(s.extRectOffset[1], 2.0f);
    // Only the low byte is kept.
    s.setExtendedOpcode(0x1C7);
    EXPECT_EQ(rig.interp->extendedOpcode, 0xC7);
    s.resetExtendedValues();
    EXPECT_EQ(s.extRefreshRate, 0xFFFF);
    EXPECT_EQ(s.extRenderToRAM, 0xFF);
    EXPECT_FLOAT_EQ(s.extScale, 1.0f);
    EXPECT_FALSE(s.extendedAddressing);
    // The rectangle offset resets to 8092, not to zero.
    EXPECT_FLOAT_EQ(s.extRectOffset[0], 8092.0f);
}

} // namespace
