// The SDK group of the main segment's function table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../section_funcs.hpp"

namespace {

// Checks the table entry by entry, then for overlaps. Addresses and host functions each go through
// a set, whose insert reports false on a repeat, so two addresses sharing one host function fail
// as well.
TEST(SdkTable, EntriesAreDistinctAlignedAndInsideTheSegment) {
    const auto funcs = translated::main_sdk_funcs();
    ASSERT_FALSE(funcs.empty());
    std::set<uint32_t> seen;
    std::set<TranslatedFunc> hosts;
    for (const translated::GameFunc& f : funcs) {
        EXPECT_TRUE(seen.insert(f.vram).second) << std::hex << f.vram;
        EXPECT_TRUE(hosts.insert(f.func).second) << std::hex << f.vram;
        EXPECT_NE(f.func, nullptr);
        EXPECT_EQ(f.vram % 4, 0u);
        EXPECT_GE(f.vram, 0x80000450u);
        // The end of a routine must lie strictly below 0x8002A740, the segment's end.
        EXPECT_LT(f.vram + f.size, 0x80000450u + 0x2A2F0u);
        EXPECT_GT(f.size, 0u) << std::hex << f.vram; // 0 would mean a runtime entry
        EXPECT_EQ(f.size % 4, 0u);
    }
    // No two routines overlap.
    std::vector<translated::GameFunc> sorted(funcs.begin(), funcs.end());
    // Once sorted by address, comparing neighbours is enough to find an overlap; a routine may
    // start exactly where the previous one ends.
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.vram < b.vram; });
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1].vram + sorted[i - 1].size, sorted[i].vram) << std::hex << sorted[i].vram;
}

TEST(SdkTable, MergesIntoTheMainSegment) {
    // Building the merged table aborts on a shared address.
    const auto main = translated::main_section_funcs();
    for (const translated::GameFunc& f : translated::main_sdk_funcs()) {
        // Merged entries hold offsets from the segment's start, so an address of 0x80000460 has to
        // appear as offset 0x10, with the same function and size.
        const bool found = std::any_of(main.begin(), main.end(), [&](const FuncEntry& e) {
            return e.func == f.func && e.offset == f.vram - 0x80000450u && e.size == f.size;
        });
        EXPECT_TRUE(found) << std::hex << f.vram;
    }
}

} // namespace
