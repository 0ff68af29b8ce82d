// The registry's lookup table against std::unordered_map under random inserts, replaces and
// erases, with dense keys so probe runs grow long and erasures have to shift entries back.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "../src/function_map.hpp"

namespace {

// Each Id instantiates a separate function, so comparing pointers shows which value a lookup
// returned.
template <uint32_t Id>
void fn(uint8_t*, RegisterContext*) {}

// No entry is null, which leaves nullptr free to mean "not found". The which distributions draw 0
// to 7 to index this array.
const TranslatedFunc kFuncs[] = {fn<0>, fn<1>, fn<2>, fn<3>, fn<4>, fn<5>, fn<6>, fn<7>};

// Releases the map in the destructor, so it also happens when a failed ASSERT returns from the
// test early.
struct Map {
    zarn::detail::FunctionMap map;
    ~Map() { map.release(); }
};

TEST(FunctionMap, EmptyMapFindsNothing) {
    Map m;
    EXPECT_EQ(m.map.find(0), nullptr);
    EXPECT_EQ(m.map.find(0x80000400), nullptr);
    m.map.erase(0x80000400);
    m.map.clear();
    EXPECT_EQ(m.map.size(), 0u);
}

TEST(FunctionMap, MatchesAReferenceMapUnderRandomEdits) {
    std::mt19937 rng(12345);
    // 64 keys are set and erased again thousands of times, while 20000 keys make the table hold
    // many entries at once.
    for (uint32_t key_space : {64u, 3000u, 20000u}) {
        Map m;
        std::unordered_map<uint32_t, TranslatedFunc> ref;
        std::uniform_int_distribution<uint32_t> key(0, key_space - 1), op(0, 9), which(0, 7);
        for (int step = 0; step < 200000; ++step) {
            // Game addresses, word-aligned, plus key 0 to check that no key value is reserved.
            uint32_t k = key(rng) == 0 ? 0 : 0x80000400u + 4u * key(rng);
            // Six draws in ten set and four erase, so a key that has been drawn is present about
            // 60 percent of the time: near 38 entries for 64 keys and 12000 for 20000.
            if (op(rng) < 6) {
                TranslatedFunc f = kFuncs[which(rng)];
                m.map.set(k, f);
                ref[k] = f;
            } else {
                m.map.erase(k);
                ref.erase(k);
            }
            if (step % 1000 == 999) {
                ASSERT_EQ(m.map.size(), ref.size());
                // Walks the whole key range, so absent keys are checked as well as present ones.
                for (uint32_t i = 0; i < key_space; ++i) {
                    uint32_t probe = 0x80000400u + 4u * i;
                    auto it = ref.find(probe);
                    ASSERT_EQ(m.map.find(probe), it == ref.end() ? nullptr : it->second) << std::hex << probe;
                }
                // Key 0 lies outside the range probed above and needs its own check.
                auto zero = ref.find(0);
                ASSERT_EQ(m.map.find(0), zero == ref.end() ? nullptr : zero->second);
            }
        }
        m.map.clear();
        EXPECT_EQ(m.map.size(), 0u);
        EXPECT_EQ(m.map.find(0x80000400u), nullptr);
    }
}

TEST(FunctionTable, MatchesAReferenceMapInsideAndOutsideTheDirectWindow) {
    // Keys in the flat window, at its edges, unaligned inside it, and outside it on both sides.
    std::vector<uint32_t> keys = {0x80000000u, 0x80000004u, 0x807FFFFCu, 0x80800000u, 0x7FFFFFFCu, 0u,
                                  0xFFFFFFFCu, 0x80000402u, 0x80000401u, 0x8F000000u, 0x8F000010u};
    // Consecutive word addresses from 0x80000400 to 0x8000233C.
    for (uint32_t i = 0; i < 2000; ++i) keys.push_back(0x80000400u + 4u * i);
    // The added 2 puts these 200 keys off word alignment, from 0x80088002 to 0x8008831E.
    for (uint32_t i = 0; i < 200; ++i) keys.push_back(0x80088000u + 4u * i + 2u);
    std::mt19937 rng(777);
    zarn::detail::FunctionTable table;
    std::unordered_map<uint32_t, TranslatedFunc> ref;
    std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
    std::uniform_int_distribution<uint32_t> op(0, 19), which(0, 7);
    for (int step = 0; step < 60000; ++step) {
        const uint32_t k = keys[pick(rng)];
        const uint32_t o = op(rng);
        if (o < 12) {
            TranslatedFunc f = kFuncs[which(rng)];
            table.set(k, f);
            ref[k] = f;
        } else if (o < 19) {
            table.erase(k);
            // Of the 20 op values, 12 set and 7 erase. The last one clears only when step is a
            // multiple of 7, about once in 140 steps, so entries can build up between clears.
            ref.erase(k);
        } else if (step % 7 == 0) {
            table.clear();
            ref.clear();
        }
        if (step % 500 == 499) {
            ASSERT_EQ(table.size(), ref.size());
            for (uint32_t probe : keys) {
                auto it = ref.find(probe);
                ASSERT_EQ(table.find(probe), it == ref.end() ? nullptr : it->second) << std::hex << probe;
            }
        }
    }
    // After release the table must still answer lookups, as an empty one.
    table.release();
    EXPECT_EQ(table.find(0x80000400u), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

} // namespace
