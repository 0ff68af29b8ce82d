// The mod heap against a straight model: random allocations and releases keep every layout
// invariant, succeed exactly when a large enough free fragment exists, and never overlap.
#include "zarn/rdram_heap.hpp"

#include "zarn_test/rdram_heap_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <random>
#include <sys/mman.h>
#include <vector>

namespace {

using namespace zarn;
using namespace zarn::rdram_heap_layout;

// Reads a 32-bit heap field by its byte offset from the heap start. Free-list heads and fragment
// links are such offsets too, not pointers. memcpy avoids an aliasing problem on the byte array.
uint32_t word(const void* heap, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + at, 4);
    return v;
}
uint64_t failed_requests(const void* heap) {
    uint64_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(heap) + kFailedRequests, 8);
    return v;
}

// The alignment is required: initialisation refuses a base that is not 16-byte aligned, as the
// call with bytes + 8 shows.
struct alignas(16) Region {
    uint8_t bytes[1 << 16];
};

// 191 is one byte below the smallest accepted region. A fresh heap of 0x1F000000 bytes loses 0xA0
// to its header, which leaves an arena of 0x1EFFFF60. That single free fragment sits in class 23:
// its top bit is 28, and the smallest fragment, 32 bytes, has top bit 5.
TEST(RdramHeap, SetUpAndSizes) {
    static Region r;
    EXPECT_EQ(rdram_heap_init(r.bytes, 191), nullptr);
    EXPECT_EQ(rdram_heap_init(r.bytes + 8, 4096), nullptr);
    EXPECT_EQ(rdram_heap_init(nullptr, 4096), nullptr);

    // The size the heap has with no mods; only the header is touched.
    void* base = mmap(nullptr, 0x1F000000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    void* heap = rdram_heap_init(base, 0x1F000000);
    ASSERT_EQ(heap, base);
    EXPECT_EQ(word(heap, kArenaBytes), 0x1EFFFF60u);
    EXPECT_EQ(word(heap, kClassMask), 1u << 23);
    EXPECT_EQ(word(heap, 23 * 4), kHeaderSize);
    munmap(base, 0x1F000000);

    heap = rdram_heap_init(r.bytes, sizeof r.bytes);
    const uint32_t arena = word(heap, kArenaBytes);
    // The fragment header lies 16 bytes before the pointer handed out. Sizes include it and round
    // up to a power of two: 1 + 16 gives 32, and 17 + 16 gives 64.
    auto frag_size = [&](void* p) { return word(heap, uint32_t(static_cast<uint8_t*>(p) - r.bytes) - 16 + kFragSize); };
    void* one = rdram_heap_alloc(heap, 1);
    void* seventeen = rdram_heap_alloc(heap, 17);
    EXPECT_EQ(frag_size(one), 32u);
    EXPECT_EQ(frag_size(seventeen), 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(one) % 16, 0u);
    // A zero-byte request returns null without counting as a failure.
    EXPECT_EQ(rdram_heap_alloc(heap, 0), nullptr);
    EXPECT_EQ(failed_requests(heap), 0u);
    // With its 16-byte header this request is one byte larger than the whole arena.
    EXPECT_EQ(rdram_heap_alloc(heap, arena - 15), nullptr);
    EXPECT_EQ(failed_requests(heap), 1u);
    EXPECT_EQ(word(heap, kLargestRequest), arena - 15);
    // The two live fragments, 32 + 64, counted with headers and rounding.
    EXPECT_EQ(word(heap, kBytesInUse), 96u);
    EXPECT_EQ(zarn_test::walk_rdram_heap(heap).problem, "");
}

// The requests of 40, 100 and 10 bytes take fragments of 64, 128 and 32. Whatever the release
// order, they must end as one free fragment of 224 bytes whose next link points at the fence. The
// second free fragment is the rest of the arena.
TEST(RdramHeap, NeighboursMergeInEveryOrder) {
    static Region r;
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        void* heap = rdram_heap_init(r.bytes, sizeof r.bytes);
        void* blocks[3] = {rdram_heap_alloc(heap, 40), rdram_heap_alloc(heap, 100), rdram_heap_alloc(heap, 10)};
        void* fence = rdram_heap_alloc(heap, 8); // keeps the three apart from the rest of the arena
        for (int i : order) rdram_heap_free(heap, blocks[i]);
        const auto walk = zarn_test::walk_rdram_heap(heap);
        EXPECT_EQ(walk.problem, "");
        const uint32_t first = uint32_t(static_cast<uint8_t*>(blocks[0]) - r.bytes) - 16;
        EXPECT_EQ(word(heap, first + kFragSize), 64u + 128u + 32u);
        EXPECT_EQ(word(heap, first + kFragNext), uint32_t(static_cast<uint8_t*>(fence) - r.bytes) - 16);
        EXPECT_EQ(walk.free_fragments, 2u);
    }
}

TEST(RdramHeap, DoubleAndForeignReleasesAreRefused) {
    static Region r;
    void* heap = rdram_heap_init(r.bytes, sizeof r.bytes);
    void* a = rdram_heap_alloc(heap, 24);
    void* b = rdram_heap_alloc(heap, 24);
    // Keeps b apart from the free remainder of the arena.
    rdram_heap_alloc(heap, 24);
    rdram_heap_free(heap, a);
    // The first 0x400 bytes hold the heap header and the three fragments, so a refused release
    // that changed a link or a counter would show up.
    std::vector<uint8_t> before(r.bytes, r.bytes + 0x400);
    testing::internal::CaptureStderr();
    rdram_heap_free(heap, a);                             // twice
    rdram_heap_free(heap, static_cast<uint8_t*>(b) + 16); // inside a block
    rdram_heap_free(heap, r.bytes + 8);                   // in the header
    rdram_heap_free(heap, r.bytes + sizeof r.bytes + 64); // past the heap
    int outside = 0;
    rdram_heap_free(heap, &outside);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + 0x400), before);
    size_t lines = 0;
    // Counts one message for each of the five bad releases; the increment moves the search past
    // the last match.
    for (size_t at = 0; (at = log.find("Mod heap: ignored the release", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u);
    rdram_heap_free(heap, b);
    EXPECT_EQ(zarn_test::walk_rdram_heap(heap).problem, "");

    // A new heap over the same memory: blocks of the old one are stale, their headers still there.
    void* old_block = rdram_heap_alloc(heap, 24);
    rdram_heap_alloc(heap, 24);
    heap = rdram_heap_init(r.bytes, sizeof r.bytes);
    testing::internal::CaptureStderr();
    // The old fragment header is still in memory, so recognising a plausible header is not enough
    // to accept the pointer. The single fragment found afterwards proves that the new heap was
    // left alone.
    rdram_heap_free(heap, old_block);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ignored the release"), std::string::npos);
    const auto walk = zarn_test::walk_rdram_heap(heap);
    EXPECT_EQ(walk.problem, "");
    EXPECT_EQ(walk.fragments, 1u);
}

// The fixed seed makes a failure repeatable. Each step walks the heap first, since the largest
// free fragment before the request decides whether the request has to succeed.
TEST(RdramHeap, RandomSequencesKeepEveryInvariant) {
    static Region r;
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        // Gives 192 to 65535 bytes, so many regions are not a multiple of 16.
        const uint32_t region = 192 + rng() % (sizeof r.bytes - 192);
        void* heap = rdram_heap_init(r.bytes, region);
        ASSERT_NE(heap, nullptr);
        std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live; // block -> amount, fill byte
        uint64_t expected_failures = 0;
        uint32_t peak = 0;
        for (int step = 0; step < 400; ++step) {
            const auto before = zarn_test::walk_rdram_heap(heap);
            ASSERT_EQ(before.problem, "") << "round " << round << " step " << step;
            if (live.empty() || rng() % 3 != 0) {
                // One request in four may be as large as the region, which forces failures; the
                // others stay below 600 bytes.
                const uint32_t amount = rng() % 4 == 0 ? rng() % region : rng() % 600;
                auto* p = static_cast<uint8_t*>(rdram_heap_alloc(heap, amount));
                if (amount == 0) {
                    EXPECT_EQ(p, nullptr);
                    continue;
                }
                // The fragment a request needs, for example 100 + 16 = 116, rounded up to 128.
                const uint32_t need = std::bit_ceil(std::max<uint32_t>(amount + 16, 32));
                const bool fits = amount <= word(heap, kArenaBytes) - 16 && before.largest_free >= need;
                // Checked both ways: a refusal despite a large enough fragment is as wrong as a
                // success without one.
                ASSERT_EQ(p != nullptr, fits) << amount;
                if (!p) {
                    ++expected_failures;
                    continue;
                }
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
                ASSERT_LE(p + amount, r.bytes + region);
                const auto fill = uint8_t(rng());
                std::memset(p, fill, amount);
                live[p] = {amount, fill};
                // Usage grows only on a successful allocation, so this is the one place where the
                // peak can move.
                peak = std::max(peak, word(heap, kBytesInUse));
            } else {
                auto it = live.begin();
                std::advance(it, rng() % live.size());
                rdram_heap_free(heap, it->first);
                live.erase(it);
            }
            // No block was overwritten by the heap's bookkeeping or by another block.
            for (const auto& [p, info] : live)
                for (uint32_t i = 0; i < info.first; ++i) ASSERT_EQ(p[i], info.second);
        }
        EXPECT_EQ(failed_requests(heap), expected_failures);
        EXPECT_EQ(word(heap, kPeakInUse), peak);
        for (const auto& [p, info] : live) rdram_heap_free(heap, p);
        const auto empty = zarn_test::walk_rdram_heap(heap);
        EXPECT_EQ(empty.problem, "");
        // With everything released, merging must have restored the arena to a single fragment.
        EXPECT_EQ(empty.fragments, 1u);
        EXPECT_EQ(word(heap, kBytesInUse), 0u);
    }
}

} // namespace
