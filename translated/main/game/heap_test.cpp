// The game heap: where blocks come from, the free list after frees in any order, and its
// failure answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace game;

class Heap : public testing::Test {
protected:
    uint32_t alloc(uint32_t size) {
        h.call(heap_alloc, {size});
        return h.v0();
    }
    void release(uint32_t addr) { h.call(heap_free, {addr}); }
    uint32_t live() const { return h.read_u32(game::data::heap_live_count); }
    // The free list from the rover, as {header, units} in list order (at most 64 blocks).
    std::vector<std::pair<uint32_t, uint32_t>> free_list() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const uint32_t rover = h.read_u32(game::data::heap_rover);
        if (rover == 0 || rover == 1) return out;
        uint32_t b = rover;
        do {
            out.emplace_back(b, h.read_u32(b + 4));
            b = h.read_u32(b);
        } while (b != rover && out.size() < 64);
        return out;
    }
    void expect_whole_arena_free() {
        const auto list = free_list();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].first, game::data::heap_arena);
        EXPECT_EQ(list[0].second, kHeapUnits);
        EXPECT_EQ(live(), 0u);
    }
    zarn_test::RdramHarness h;
};

TEST_F(Heap, FirstAllocationsComeFromTheTopOfTheArena) {
    h.fill(game::data::heap_arena, 64, 0x99); // the first allocation clears the arena
    const uint32_t first = alloc(0x400);
    EXPECT_EQ(first, 0x803FFC00u);
    EXPECT_EQ(h.read_u32(first - 16 + 0x0C), kHeapTag);
    EXPECT_EQ(h.read_u32(first - 16 + 0x04), 0x41u);
    EXPECT_EQ(h.read_u32(game::data::heap_arena + 16), 0u);
    const uint32_t second = alloc(100); // 7 units + header = 8
    EXPECT_EQ(second, first - 16 - 8 * 16 + 16);
    EXPECT_EQ(live(), 2u);
    // heap_alloc(0) is one header unit; its address is where the next block's memory would be.
    const uint32_t empty = alloc(0);
    EXPECT_EQ(empty, second - 16);
    EXPECT_EQ(live(), 3u);
}

TEST_F(Heap, FreeingInAnyOrderRestoresOneBlock) {
    std::mt19937 rng(3);
    for (int round = 0; round < 6; ++round) {
        std::vector<uint32_t> blocks;
        for (int i = 0; i < 40; ++i) blocks.push_back(alloc(rng() % 3000));
        for (uint32_t b : blocks) ASSERT_NE(b, 0u);
        std::shuffle(blocks.begin(), blocks.end(), rng);
        for (size_t i = 0; i < blocks.size(); ++i) {
            release(blocks[i]);
            const auto list = free_list();
            // Ascending addresses except at the wrap point, neighbours merged.
            size_t wraps = 0;
            for (size_t k = 0; k < list.size(); ++k) {
                const auto& [b, units] = list[k];
                const uint32_t next = list[(k + 1) % list.size()].first;
                if (next <= b)
                    ++wraps;
                else
                    EXPECT_LT(b + 16 * units, next) << "adjacent free blocks left unmerged";
            }
            EXPECT_EQ(wraps, 1u);
        }
        expect_whole_arena_free();
    }
    release(0); // ignored
    expect_whole_arena_free();
}

TEST_F(Heap, ExactFitsUnlinkTheirBlock) {
    const uint32_t a = alloc(0x100), b = alloc(0x100), c = alloc(0x100);
    release(b); // a free block of 0x11 units between two live ones
    const size_t before = free_list().size();
    EXPECT_EQ(alloc(0x100), b);
    EXPECT_EQ(free_list().size(), before - 1);
    release(a);
    release(b);
    release(c);
    expect_whole_arena_free();
}

TEST_F(Heap, TheLastFreeBlockTakenWholeIsNeverHandedOutAgain) {
    const uint32_t all = alloc(game::data::heap_arena.size - 16);
    EXPECT_EQ(all, game::data::heap_arena + 16);
    EXPECT_EQ(alloc(0), 0u) << "the only block went out twice";
    release(all);
    expect_whole_arena_free();
}

TEST_F(Heap, FreeingJustBelowTheOnlyFreeBlockMergesIntoOne) {
    // Leave one free block at the top with a live block right below it, then free that one.
    const uint32_t top = alloc(0x1000);
    const uint32_t below = alloc(0x1000);
    const uint32_t rest = alloc(game::data::heap_arena.size - 2 * (0x1000 + 16) - 16);
    ASSERT_NE(rest, 0u);
    release(top); // the only free block
    release(below);
    auto list = free_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, below - 16);
    EXPECT_EQ(list[0].second, 2u * 0x101);
    EXPECT_EQ(alloc(0x1000), top) << "from the top of the merged block";
    EXPECT_EQ(alloc(0x1000), below);
    EXPECT_EQ(alloc(0), 0u);
}

TEST_F(Heap, RequestsThatDoNotFitGetZeroAndChangeNothing) {
    const uint32_t a = alloc(0x10000);
    const auto list = free_list();
    EXPECT_EQ(alloc(game::data::heap_arena.size), 0u);
    EXPECT_EQ(alloc(0xFFFFFFF8u), 0u) << "a size near 4 GiB must not wrap to a small block";
    EXPECT_EQ(free_list(), list);
    EXPECT_EQ(live(), 1u);
    release(a);
    expect_whole_arena_free();
}

} // namespace
