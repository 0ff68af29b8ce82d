/*
 * Checks how a graphics microcode is recognised by hashing its text and data segments and matching
 * the digests against a database. The first test inspects the built-in tables; the others build
 * small private databases over pseudo-random bytes in emulated RDRAM, so that every expected
 * digest can be computed on the spot. Each LookupTest case fills the text and data group lists,
 * runs a search, then inspects the returned GBI record and the captured log. Records live in the
 * rig's gbiManager, so later lookups in one test see the state left by earlier ones.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <set>
#include <string>

#include "dl_fixture.hpp"

using namespace Prism;
using dl_test::Rig;

namespace {

// Groups must be in ascending length order, and equal lengths are allowed because several segments
// can share a size. Each group needs at least one entry and no null pointers.
TEST(GBIDatabase, BuiltinTablesAreSortedAndNameKnownVersions) {
    const GBIDatabase& db = builtinGBIDatabase();
    for (auto groups : {db.textGroups, db.dataGroups}) {
        ASSERT_FALSE(groups.empty());
        for (size_t i = 1; i < groups.size(); ++i) EXPECT_LE(groups[i - 1].length, groups[i].length);
        for (const GBIHashGroup& g : groups) {
            EXPECT_FALSE(g.gbis.empty());
            for (const GBIInfo* info : g.gbis) EXPECT_NE(info, nullptr);
        }
    }
    std::set<std::string> names;
    // insert returns false in second for a name already present, so a duplicate fails here and is
    // printed. Unique names matter because findBuiltinGBIInfo looks entries up by name.
    for (const GBIInfo& info : builtinGBIInfos()) EXPECT_TRUE(names.insert(info.name).second) << info.name;
    const GBIInfo* poslight = findBuiltinGBIInfo("F3DEX2.fifo 2.08 (POSLIGHT)");
    ASSERT_NE(poslight, nullptr);
    EXPECT_EQ(poslight->pointLighting, 1);
    EXPECT_EQ(findBuiltinGBIInfo("F3DEX2.NoN.fifo 2.08H")->flags.hVariant, 1);
    EXPECT_EQ(findBuiltinGBIInfo("F3DEX2.NoN.fifo 2.08H")->flags.noNearClipping, 1);
    EXPECT_EQ(findBuiltinGBIInfo("F3DLX 1.23.Rej")->flags.rejection, 1);
    EXPECT_EQ(findBuiltinGBIInfo("F3DEX 1.23")->ucode, GBIUCode::F3DEX);
}

// A private database over segments of pseudo-random bytes planted in RDRAM.
struct LookupTest : ::testing::Test {
    Rig rig;
    static constexpr uint32_t kText = 0x10000, kData = 0x20000, kOther = 0x30000;
    // A and B belong to one family but differ in flags and point lighting, which shows whether
    // per-entry settings follow the match. C brings a second family, and U the unsupported case.
    GBIInfo a{"A", GBIUCode::F3DEX, {0, 1, 0, 0}, 0};
    GBIInfo b{"B", GBIUCode::F3DEX, {}, 1};
    GBIInfo c{"C", GBIUCode::F3DEX2, {}, 0};
    GBIInfo u{"U", GBIUCode::Unsupported, {}, 0};
    std::vector<GBIHashGroup> text, data;
    GBIDatabase db;

    void SetUp() override {
        uint32_t x = 12345;
        // A linear congruential generator fills 0x10000 to 0x4FFFF, covering all three segment
        // addresses. The byte is taken from bits 16 to 23 because the low bits of such a generator
        // repeat after short periods. The fixed seed makes each run identical.
        for (uint32_t i = 0; i < 0x40000; ++i) {
            x = x * 1103515245u + 12345u;
            rig.ram[0x10000 + i] = uint8_t(x >> 16);
        }
    }
    // Hashes the image bytes as they are stored, without a range check, so at + len must stay
    // inside RDRAM.
    uint64_t digest(uint32_t at, uint32_t len) { return XXH3_64bits(rig.ram.data() + at, len); }
    GBI* lookup(uint32_t t, uint32_t d) {
        // Rebuilt for each call, so a test can edit text or data between lookups and have the
        // change take effect.
        db = {text, data};
        ::testing::internal::CaptureStderr();
        GBI* g = findGbiByHashes(rig.interp->gbiManager, db, rig.ram.data(), dl_test::kRdramSize, t, d);
        err = ::testing::internal::GetCapturedStderr();
        return g;
    }
    // Log text of the latest lookup; each call replaces it.
    std::string err;
};

// The first text group has the right segment but a digest with one bit flipped, so it must not
// match and C must not be chosen. The 0x200 group matches and offers A and B, leaving the data
// segment to decide.
TEST_F(LookupTest, SharedEntriesDecide) {
    // A and B share a text segment and differ in their data.
    text = {{0x100, digest(kText, 0x100) ^ 1, {&c}}, {0x200, digest(kText, 0x200), {&a, &b}}};
    data = {{0x80, digest(kData, 0x80), {&a}}, {0x80, digest(kOther, 0x80), {&b}}};
    GBI* g = lookup(kText, kData);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ucode, GBIUCode::F3DEX);
    EXPECT_EQ(g->flags.noNearClipping, 1);
    EXPECT_NE(err.find("name='A' enum=6"), std::string::npos) << err;
    // Only the data address changes, and B is now the shared entry. Its settings must replace A's:
    // noNearClipping drops back to 0 and pointLighting becomes 1.
    g = lookup(kText, kOther);
    EXPECT_NE(err.find("name='B'"), std::string::npos) << err;
    EXPECT_EQ(g->flags.noNearClipping, 0);
    EXPECT_EQ(g->pointLighting, 1);

    // Both text entries in the data group: the later one in the text group wins.
    data = {{0x80, digest(kData, 0x80), {&b, &a}}};
    // The text group lists A then B, the data group B then A. Expecting B shows that the order of
    // the text group counts, since going by the last data entry would give A.
    lookup(kText, kData);
    EXPECT_NE(err.find("name='B'"), std::string::npos) << err;

    // Matched groups with no shared entry.
    data = {{0x80, digest(kData, 0x80), {&c}}};
    // Both segments match a group here, yet the result is null, and the log must name this cause
    // rather than an unknown digest.
    EXPECT_EQ(lookup(kText, kData), nullptr);
    EXPECT_NE(err.find("shared between the text and data"), std::string::npos);
}

TEST_F(LookupTest, FamiliesAreSetUpOnceAndUnsupportedSharesRecordZero) {
    text = {{0x100, digest(kText, 0x100), {&a, &c, &u}}};
    data = {{0x100, digest(kData, 0x100), {&a}}, {0x200, digest(kOther, 0x200), {&c}}};
    GBI* f3dex = lookup(kText, kData);
    ASSERT_NE(f3dex, nullptr);
    EXPECT_EQ(f3dex->map[0x06], GBIFlow::displayList);
    EXPECT_EQ(f3dex->constant(G_MTX_PROJECTION_KEY), 1u);
    // Clearing a slot by hand leaves a trace: if a later lookup of the same family ran the set-up
    // again, the handler would reappear and the null check below would fail.
    f3dex->map[0x06] = nullptr; // a second set-up would put it back
    GBI* f3dex2 = lookup(kText, kOther);
    ASSERT_NE(f3dex2, nullptr);
    EXPECT_NE(f3dex2, f3dex);
    EXPECT_EQ(f3dex2->map[0xDE], GBIFlow::displayList);
    EXPECT_EQ(f3dex2->constant(G_MTX_PROJECTION_KEY), 4u);
    // Going back to the first pair must return the same record, so pointers held by callers stay
    // valid across lookups of other families.
    EXPECT_EQ(lookup(kText, kData), f3dex);
    EXPECT_EQ(f3dex->map[0x06], nullptr);
    EXPECT_EQ(f3dex->flags.noNearClipping, 1);

    // The text group still offers A, C and U, so U is the one shared entry. The lookup yields a
    // record with an empty table instead of null, which separates a recognised but unsupported
    // microcode from an unknown one.
    data = {{0x100, digest(kData, 0x100), {&u}}};
    GBI* unsupported = lookup(kText, kData);
    ASSERT_NE(unsupported, nullptr);
    EXPECT_EQ(unsupported->ucode, GBIUCode::Unsupported);
    EXPECT_EQ(unsupported->map[0x06], nullptr);
    EXPECT_NE(err.find("name='U' enum=0"), std::string::npos);
}

TEST_F(LookupTest, FailureReportsDigestsAndTheNameInData) {
    // The stored digests 1 and 2 do not match the planted bytes, so both searches fail and the
    // report is printed.
    text = {{0x100, 1, {&a}}};
    data = {{0x100, 2, {&a}}};
    EXPECT_EQ(lookup(kText, kData), nullptr);
    EXPECT_NE(err.find("Unable to find a matching GBI"), std::string::npos);
    EXPECT_EQ(err.find("Detected name"), std::string::npos);
    char line[128];
    // The report hashes fixed lengths, 0x13A0 for text and 0x800 for data, whatever the group
    // lengths are. The digests are recomputed here to compare the exact printed form.
    std::snprintf(line, sizeof line, "texthash(len=0x13A0)=0x%016llXULL text=0x%X",
                  (unsigned long long)digest(kText, 0x13A0), kText);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    std::snprintf(line, sizeof line, "datahash(len=0x800)=0x%016llXULL", (unsigned long long)digest(kData, 0x800));
    EXPECT_NE(err.find(line), std::string::npos) << err;

    // A name in the data segment, in the console's byte order, ends at a control byte.
    const char* name = "RSP SW Version: 2.0D F3DEX 2.08\n";
    for (uint32_t i = 0; name[i]; ++i) rig.byte(kData + 0x100 + i, uint8_t(name[i]));
    // The size hints are read at fixed places in the data segment. 0x1000 plus 0x0F is 0x100F, and
    // the reported text size is one more, 0x1010. The half-word at 0x380 is reported unchanged as
    // the data size.
    rig.word(kData + 0x410, 0x1000);
    rig.half(kData + 0x414, 0x0F);
    rig.half(kData + 0x380, 0x420);
    lookup(kText, kData);
    EXPECT_NE(err.find("Detected name in data: RSP SW Version: 2.0D F3DEX 2.08\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Detected text size is 0x1010"), std::string::npos) << err;
    EXPECT_NE(err.find("Estimated data size is 0x420"), std::string::npos) << err;
}

// With 0x80 bytes left before the end of RDRAM, a 0x80 group still fits exactly and matches. A
// 0x100 group would run past the end, so it must be passed over without reading there.
TEST_F(LookupTest, SegmentsCutByTheEndOfRdramMatchNothingLonger) {
    const uint32_t tail = dl_test::kRdramSize - 0x80;
    text = {{0x80, digest(tail, 0x80), {&a}}, {0x100, 7, {&a}}};
    data = {{0x100, digest(kData, 0x100), {&a}}};
    EXPECT_NE(lookup(tail, kData), nullptr);
    text = {{0x100, 7, {&a}}};
    EXPECT_EQ(lookup(tail, kData), nullptr);
}

TEST_F(LookupTest, ProbeGroupsPrintTheirDigest) {
    // A group holding kGBIProbeHash asks for the digest of its length to be printed, which gives
    // the value to enter in a table. The line goes to stdout, apart from the log on stderr.
    text = {{0x100, kGBIProbeHash, {&a}}};
    data = {{0x100, 3, {&a}}};
    db = {text, data};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    findGbiByHashes(rig.interp->gbiManager, db, rig.ram.data(), dl_test::kRdramSize, kText, kData);
    ::testing::internal::GetCapturedStderr();
    char line[64];
    std::snprintf(line, sizeof line, "HASH: 0x%016llXULL SIZE: 0x100\n", (unsigned long long)digest(kText, 0x100));
    // Comparing the whole output also proves that the ordinary data group prints nothing to
    // stdout.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
}

TEST_F(LookupTest, LoadUCodeSearchesOncePerAddressPairAndRunsTheHookEachTask) {
    text = {{0x100, digest(kText, 0x100), {&c}}};
    data = {{0x100, digest(kData, 0x100), {&c}}};
    db = {text, data};
    rig.interp->gbiManager.database = &db;
    ::testing::internal::CaptureStderr();
    rig.interp->loadUCodeGBI(kText, kData, true);
    ASSERT_NE(rig.interp->hleGBI, nullptr);
    // 9 differs from the reset value 2, so finding 2 again after the second load shows that the
    // reset hook ran even though the search was skipped.
    rig.rsp().clipRatios[0] = 9;
    // Low three bits and bits above 23 do not name another microcode.
    rig.interp->loadUCodeGBI(kText | 0x3000007, kData | 0x1000005, true);
    std::string out = ::testing::internal::GetCapturedStderr();
    // The first and last positions agree when the message is not repeated. With the ignored bits
    // dropped, 0x3010007 becomes 0x10000 and 0x1020005 becomes 0x20000, the pair already loaded.
    EXPECT_EQ(out.find("matched ucode"), out.rfind("matched ucode")) << out;
    EXPECT_EQ(rig.rsp().clipRatios[0], 2); // the F3DEX2 reset ran again
    EXPECT_EQ(rig.rsp().projectionFlag, 4u);
    EXPECT_EQ(rig.rsp().pushFlag, 1u);
    EXPECT_EQ(rig.rsp().cullBothMask, 0x600u);

    // A failed search is not repeated either, and leaves nothing to interpret.
    ::testing::internal::CaptureStderr();
    // No text group holds the digest of kOther, so this pair fails. The second call must remember
    // the failure, or an unknown microcode would be hashed and logged on every task.
    rig.interp->loadUCodeGBI(kOther, kData, true);
    rig.interp->loadUCodeGBI(kOther, kData, true);
    out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("Unable to find a matching"), out.rfind("Unable to find a matching"));
    EXPECT_EQ(rig.interp->hleGBI, nullptr);

    // A load from inside a list closes the open draw call first.
    rig.state->drawCall->triangleCount = 1;
    ::testing::internal::CaptureStderr();
    // Passing false marks a load in the middle of a list. The pending triangle must be counted as
    // a finished draw call, taking drawCallCounter to 1, before the new microcode applies.
    rig.interp->loadUCodeGBI(kText, kData, false);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.state->drawCall->triangleCount, 0u);
    EXPECT_EQ(rig.state->workload().drawCallCounter, 1u);
    EXPECT_NE(rig.interp->hleGBI, nullptr);
}

} // namespace
