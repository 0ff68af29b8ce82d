/*
 * Drives the interpreter over hand-written command lists in emulated RDRAM and checks which
 * commands run, and in what order. InterpreterTest installs a recording handler in a microcode
 * table, so a run reduces to a list of ids that can be compared. The handlers reach the current
 * fixture through static pointers, which SetUp must set before anything is run. RdpStreamTest
 * builds on this for raw RDP streams, whose commands vary in length and may be split between
 * calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Commands the recorder saw: the RDRAM offset of each and its second word.
struct Seen {
    // Distance from the start of RDRAM, not a host pointer, so that results compare equal between
    // runs.
    uint32_t offset;
    uint32_t w1;
    bool operator==(const Seen&) const = default;
};
// Handlers receive just the state and the command pointer, so the fixture's list and rig are
// reached through these globals. SetUp points them at the current fixture for each test.
std::vector<Seen>* g_seen = nullptr;
Rig* g_rig = nullptr;

void record(State&, const GBICommand*& dl) { g_seen->push_back({g_rig->state->rdramOffset(dl), dl->w1}); }

constexpr uint8_t kMark = 0x10; // an opcode the F3DEX flow table leaves empty
// Call and branch share opcode 0x06 and differ in bit 16: when it is set, no return address is
// pushed.
constexpr uint32_t G_DL = 0x06000000, G_DL_JUMP = 0x06010000, G_ENDDL = 0xB8000000;

struct InterpreterTest : ::testing::Test {
    Rig rig;
    GBI table;
    std::vector<Seen> seen;

    void SetUp() override {
        g_seen = &seen;
        g_rig = &rig;
        // The family set-up comes first, so it cannot overwrite the recording slot added
        // afterwards. The table is then given to both interpreter and RSP, bypassing the hash
        // lookup.
        setupGBIFamily(table, GBIUCode::F3DEX);
        table.ucode = GBIUCode::F3DEX;
        table.map[kMark] = record;
        rig.interp->hleGBI = &table;
        rig.rsp().setGBI(&table);
    }
    void mark(uint32_t addr, uint32_t id) { rig.cmd(addr, uint32_t(kMark) << 24, id); }
    // Clears the earlier records, walks the list at start and returns the second words in order of
    // execution. Offsets remain available in seen.
    std::vector<uint32_t> run(uint32_t start) {
        seen.clear();
        rig.interp->processDisplayLists(start, rig.at(start));
        std::vector<uint32_t> ids;
        for (const Seen& s : seen) ids.push_back(s.w1);
        return ids;
    }
};

// Table of list shapes with the ids they must produce. In the nested case, 1 runs at 0x1000, the
// call to 0x2000 gives 3 and the call to 0x3000 gives 5. The ends then return to 0x2010 for 4 and
// to 0x1010 for 2. Id 9 sits behind an end command and must not appear.
TEST_F(InterpreterTest, ListsWalkCallsBranchesAndEnds) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> commands; // address -> (w0, w1)
        std::vector<uint32_t> expected;
    };
    // Marks carry their id in w1; 0 in w0 means a mark.
    const std::vector<Case> cases = {
        {"nested calls",
         {{0x1000, {0, 1}},
          {0x1008, {G_DL, 0x2000}},
          {0x1010, {0, 2}},
          {0x1018, {G_ENDDL, 0}},
          {0x2000, {0, 3}},
          {0x2008, {G_DL, 0x3000}},
          {0x2010, {0, 4}},
          {0x2018, {G_ENDDL, 0}},
          {0x3000, {0, 5}},
          {0x3008, {G_ENDDL, 0}}},
         {1, 3, 5, 4, 2}},
        {"branch then end with an empty stack ends the whole list",
         {{0x1000, {0, 1}},
          {0x1008, {G_DL_JUMP, 0x2000}},
          {0x1010, {0, 2}},
          {0x1018, {G_ENDDL, 0}},
          {0x2000, {0, 3}},
          {0x2008, {G_ENDDL, 0}},
          {0x2010, {0, 9}}},
         {1, 3}},
        {"end inside a call resumes behind the call",
         {{0x1000, {0, 1}},
          {0x1008, {G_DL, 0x2000}},
          {0x1010, {0, 2}},
          {0x1018, {G_ENDDL, 0}},
          {0x2000, {0, 3}},
          {0x2008, {G_ENDDL, 0}},
          {0x2010, {0, 9}}},
         {1, 3, 2}},
        {"segment-relative target",
         {{0x1000, {0xBC000006 /* unused */, 0}},
          {0x1008, {G_DL, 0x06000010}},
          {0x1010, {G_ENDDL, 0}},
          {0x4010, {0, 7}},
          {0x4018, {G_ENDDL, 0}}},
         {7}},
        {"a target outside RDRAM is skipped",
         {{0x1000, {0, 1}}, {0x1008, {G_DL, 0x0FFFF000}}, {0x1010, {0, 2}}, {0x1018, {G_ENDDL, 0}}},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the commands of the previous case, since they share addresses and a leftover mark
        // could hide a wrong jump.
        std::fill(rig.ram.begin(), rig.ram.end(), 0);
        // Makes 0x06000010 resolve to 0x4010: the top byte picks segment 6 and the rest is added
        // to its base.
        rig.rsp().setSegment(6, 0x4000);
        rig.rsp().setSegment(15, 0x0FF00000); // pushes the target past the 1 MiB image
        for (const auto& [addr, words] : c.commands) {
            if (words.first == 0)
                mark(addr, words.second);
            else
                rig.cmd(addr, words.first, words.second);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run(0x1000), c.expected);
        ::testing::internal::GetCapturedStderr();
        // A leftover return address would be popped by the next case's final end command and send
        // it into old code.
        EXPECT_TRUE(rig.state->displayListStack.empty());
    }
}

// The loop is two commands long, a mark and a jump back, so a budget of 1000 commands allows
// exactly 500 marks. Without the budget this list would never finish.
TEST_F(InterpreterTest, SelfJumpEndsWithinTheBudget) {
    rig.interp->commandBudget = 1000;
    mark(0x1000, 1);
    rig.cmd(0x1008, G_DL_JUMP, 0x1000);
    ::testing::internal::CaptureStderr();
    const auto ids = run(0x1000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_EQ(rig.interp->lastCommandCount, 1000u);
    EXPECT_NE(err.find("command budget"), std::string::npos) << err;
}

TEST_F(InterpreterTest, RecursiveCallStopsAtTheStackLimit) {
    mark(0x1000, 1);
    rig.cmd(0x1008, G_DL, 0x1000); // calls itself
    ::testing::internal::CaptureStderr();
    const auto ids = run(0x1000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The outermost pass records one mark and each permitted nested call one more, giving the
    // limit plus one. The call that would exceed the limit is refused, and the stack must still
    // end up empty.
    EXPECT_EQ(ids.size(), State::kDisplayListStackLimit + 1);
    EXPECT_TRUE(rig.state->displayListStack.empty());
    EXPECT_NE(err.find("nested deeper"), std::string::npos) << err;
}

TEST_F(InterpreterTest, WalkingOffTheEndOfRdramEnds) {
    // The last command slot in RDRAM. After it the pointer stands at the end of the image, and the
    // walk must stop there instead of reading on.
    const uint32_t last = dl_test::kRdramSize - 8;
    mark(last, 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(last), std::vector<uint32_t>({1}));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("left RDRAM"), std::string::npos) << err;
}

// A null list and a missing microcode both return without running a command, but each request is
// still counted and its address recorded.
TEST_F(InterpreterTest, NoListOrNoMicrocodeWalksNothing) {
    mark(0x1000, 1);
    rig.interp->processDisplayLists(0x1000, nullptr);
    rig.interp->hleGBI = nullptr;
    rig.interp->processDisplayLists(0x1000, rig.at(0x1000));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(rig.state->displayListCount, 2u);
    EXPECT_EQ(rig.state->displayListAddress, 0x1000u);
}

TEST_F(InterpreterTest, ControlFormOfTheNoOperation) {
    // Packs the control word: the mode in the top four bits, its argument in the lower 28.
    auto control = [](uint32_t mode, uint32_t arg) { return (mode << 28) | arg; };
    constexpr uint32_t kNoop = kExtendedControlMagic;
    rig.interp->extendedFunction = record;
    // Report support, enable with opcode 0xC7, an extended command, a table command, disable.
    rig.cmd(0x1000, kNoop, control(0, 0x0800));
    // From here opcode 0xC7 goes to extendedFunction, so id 11 is recorded, while kMark still goes
    // through the table and gives 12. After mode 2 the same opcode finds an empty slot, so 13 is
    // missing from the result.
    rig.cmd(0x1008, kNoop, control(1, 0xC7));
    rig.cmd(0x1010, 0xC7000000, 11);
    rig.cmd(0x1018, uint32_t(kMark) << 24, 12);
    rig.cmd(0x1020, kNoop, control(2, 0));
    rig.cmd(0x1028, 0xC7000000, 13);                       // empty slot now
    // Had this been accepted, extendedOpcode would end as 0x55, which the last check rules out.
    rig.cmd(0x1030, kNoop | 0x01000000, control(1, 0x55)); // wrong magic: nothing
    rig.cmd(0x1038, kNoop, control(3, 0x2000));            // call
    rig.cmd(0x1040, G_ENDDL, 0);
    mark(0x2000, 21);
    // A branch pushes nothing, so the end command at 0x3008 returns to 0x1040, behind the call
    // that led to 0x2000.
    rig.cmd(0x2008, kNoop, control(4, 0x3000)); // branch
    mark(0x3000, 31);
    rig.cmd(0x3008, G_ENDDL, 0);
    EXPECT_EQ(run(0x1000), std::vector<uint32_t>({11, 12, 21, 31}));
    // Mode 0 answers by writing 1 to the RDRAM address in its argument, 0x800, which lets a
    // program test for support.
    EXPECT_EQ(rig.word(0x800), 1u);
    EXPECT_EQ(rig.interp->extendedOpcode, 0);
}

// The extended opcode is set to one that also has a table handler. The marker offset 0xEEEE tells
// the two apart, and the count of one shows that the table handler did not run as well.
TEST_F(InterpreterTest, ExtendedOpcodeOverridesTheTable) {
    rig.interp->extendedOpcode = kMark;
    rig.interp->extendedFunction = [](State&, const GBICommand*& dl) { g_seen->push_back({0xEEEE, dl->w1}); };
    mark(0x1000, 5);
    rig.cmd(0x1008, G_ENDDL, 0);
    run(0x1000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, 0xEEEEu);
}

TEST_F(InterpreterTest, HalfWordsAndDepthBranch) {
    DrawData& d = rig.data();
    // One vertex with screen depth 0.5. Vertex slot 3 is mapped to it, so the branch command has
    // to go through the slot table to find the depth.
    d.posScreen.push_back({0, 0, 0.5f, 0});
    d.posTransformed.push_back({0, 0, 0, 1});
    d.worldIndices.push_back(0);
    rig.rsp().vertexIndices[3] = 0;
    struct Case {
        uint32_t value;
        bool force;
        bool taken;
    };
    // At depth 0.5 a value of 512 * 65536 does not branch, while one step of 65536 higher does.
    // With force set, even 0 branches, so the comparison is bypassed.
    for (const Case& c :
         {Case{512u * 65536u, false, false}, Case{512u * 65536u + 65536u, false, true}, Case{0, true, true}}) {
        rig.rsp().setForceBranch(c.force);
        // The depth branch has no room for its target, which is taken from the word stored by this
        // command, so this one must come first.
        rig.cmd(0x1000, 0xB4000000, 0x2000); // G_RDPHALF_1: target
        // The vertex slot is encoded doubled: slot 3 is written as 6.
        rig.cmd(0x1008, 0xB0000000 | (3 << 1), c.value);
        mark(0x1010, 1);
        rig.cmd(0x1018, G_ENDDL, 0);
        mark(0x2000, 2);
        rig.cmd(0x2008, G_ENDDL, 0);
        EXPECT_EQ(run(0x1000), std::vector<uint32_t>({c.taken ? 2u : 1u})) << c.value;
        EXPECT_EQ(rig.state->rdpHalf1, 0x2000u);
    }
    rig.cmd(0x1000, 0xB3000000, 0x1234);
    rig.cmd(0x1008, G_ENDDL, 0);
    run(0x1000);
    EXPECT_EQ(rig.state->rdpHalf2, 0x1234u);
}

// The RDP stream: a one-word command, a 22-word triangle and another one-word command.
struct RdpStreamTest : InterpreterTest {
    std::vector<std::vector<uint32_t>> calls;
    static RdpStreamTest* self;

    // Copies a whole command, reading all its words in a row from dl. A command split between two
    // calls must therefore be joined before its handler runs. Lengths are held in 64-bit units,
    // hence the doubling: 22 for the triangle becomes 44 words.
    static void recordRdp(State&, const GBICommand*& dl) {
        const uint8_t op = gbiOpcode(*dl) & 0x3F;
        const uint32_t words = self->rig.state->rdp->commandWordLengths[op] * 2;
        const uint32_t* w = reinterpret_cast<const uint32_t*>(dl);
        self->calls.emplace_back(w, w + words);
    }

    void SetUp() override {
        InterpreterTest::SetUp();
        self = this;
        GBI* rdp = rig.interp->gbiManager.rdpRecord();
        // The RDP table is indexed by the low six bits of the opcode: 0xEF becomes 0x2F, 0xCF
        // becomes 0x0F, 0xE9 becomes 0x29, and 0x24 stays as it is.
        for (uint8_t op : {0x2F, 0x0F, 0x29, 0x24}) rdp->map[op] = recordRdp;
    }
    // Writes four commands and returns their size in bytes: 8 + 176 + 8 + 16 = 208. The filler
    // words differ from each other, so a lost or swapped piece shows up in the comparison.
    uint32_t build(uint32_t at) {
        rig.cmd(at, 0xEF000000 | 0x00A0, 0x11111111);
        uint32_t p = at + 8;
        rig.cmd(p, 0xCF000000 | 0x1234, 0x22222222); // the triangle: 0x0F after masking
        for (uint32_t i = 1; i < 22; ++i) rig.cmd(p + 8 * i, 0x1000 + i, 0x2000 + i);
        p += 22 * 8;
        rig.cmd(p, 0xE9000000, 0x33333333);
        rig.cmd(p + 8, 0x24000000, 0x44444444); // texture rectangle: two words
        rig.cmd(p + 16, 0x55555555, 0x66666666);
        return p + 24 - at;
    }
};
RdpStreamTest* RdpStreamTest::self = nullptr;

TEST_F(RdpStreamTest, SplitAtEveryOffsetGivesTheSameCalls) {
    const uint32_t start = 0x8000;
    const uint32_t length = build(start);
    const uint8_t* b = rig.ram.data() + start;
    rig.interp->processRDPLists(start, b, b + length);
    const auto whole = calls;
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1].size(), 44u);
    // Tries each byte position from 0 to 208, including cuts within a word and an empty first or
    // second piece. The uncut run serves as the reference.
    for (uint32_t cut = 0; cut <= length; ++cut) {
        calls.clear();
        rig.interp->processRDPLists(start, b, b + cut);
        rig.interp->processRDPLists(start, b + cut, b + length);
        EXPECT_EQ(calls, whole) << "cut at " << cut;
        // Nothing may stay buffered after the second piece, or the next cut would begin with stale
        // bytes.
        EXPECT_EQ(rig.state->rdp->carryOverMissing, 0u);
    }
    // Three pieces inside the triangle: the middle one is too short and keeps waiting.
    calls.clear();
    // The triangle fills bytes 8 to 184. The first piece completes one command and holds 12 bytes
    // of the triangle, and the second brings that to 32 of 176, so no handler may run until the
    // third piece.
    rig.interp->processRDPLists(start, b, b + 20);
    rig.interp->processRDPLists(start, b + 20, b + 40);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_GT(rig.state->rdp->carryOverMissing, 0u);
    rig.interp->processRDPLists(start, b + 40, b + length);
    EXPECT_EQ(calls, whole);
}

TEST_F(RdpStreamTest, StreamsOutsideRdramAreSkippedAndExtendedOpcodesAreMasked) {
    const uint8_t* b = rig.ram.data() + dl_test::kRdramSize - 8;
    ::testing::internal::CaptureStderr();
    // The range starts 8 bytes before the end of RDRAM and runs 56 past it. The whole stream is
    // refused, including the part that lies inside.
    rig.interp->processRDPLists(0, b, b + 64);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside RDRAM"), std::string::npos);
    EXPECT_TRUE(calls.empty());

    // In RDP streams the extended opcode is compared after masking to six bits, so 0xE9 reaches
    // the extended handler, while 0x2F still goes to the table.
    rig.interp->extendedOpcode = 0x29;
    rig.interp->extendedFunction = [](State&, const GBICommand*& dl) { self->calls.push_back({0xEE, dl->w1}); };
    rig.cmd(0x8000, 0xE9000000, 7); // 0xE9 masks to 0x29
    rig.cmd(0x8008, 0x2F000000, 8);
    const uint8_t* s = rig.ram.data() + 0x8000;
    rig.interp->processRDPLists(0x8000, s, s + 16);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<uint32_t>{0xEE, 7}));
}

} // namespace
