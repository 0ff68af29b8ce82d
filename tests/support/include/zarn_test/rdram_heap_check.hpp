// Walks a mod heap and checks every invariant of its layout: the fragments tile the arena, no two
// free fragments touch, each free fragment is in exactly its size class's list, the class mask
// matches the lists, used fragments have power-of-two sizes, and the in-use count adds up.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "zarn/rdram_heap.hpp"

namespace zarn_test {

// Checks a heap image in two passes that meet in a set of free offsets. The first pass follows the
// fragments in address order, adding up used bytes and noting the free ones; the second follows
// the class lists and must find the same set. The first broken rule ends the walk, so the counts
// then cover only the fragments passed until that point.
struct HeapWalk {
    std::string problem; // empty when every invariant holds
    uint32_t largest_free = 0;
    uint32_t fragments = 0;
    uint32_t free_fragments = 0;
};

inline HeapWalk walk_rdram_heap(const void* heap) {
    using namespace zarn::rdram_heap_layout;
    const auto* base = static_cast<const uint8_t*>(heap);
    // Links are byte offsets from the heap's base, not pointers, and 0 ends a chain.
    auto get = [base](uint64_t at) {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    };
    HeapWalk w;
    const uint32_t arena = get(kArenaBytes);
    const uint64_t end = uint64_t(kHeaderSize) + arena;
    std::set<uint32_t> free_by_walk;
    uint64_t in_use = 0;
    uint32_t prev = 0;
    bool prev_free = false;
    uint64_t at = kHeaderSize;
    while (true) {
        // Tested before the fragment's fields are read, as 32 bytes is the smallest fragment.
        if (at + 32 > end) return w.problem = "fragment past the arena", w;
        const uint32_t frag = uint32_t(at), size = get(frag + kFragSize);
        if (get(frag + kFragPrev) != prev) return w.problem = "bad prev link", w;
        // The minimum size also makes each step move forward, so the walk ends; the sum is 64-bit
        // and cannot wrap.
        if (size < 32 || size % 32 != 0 || at + size > end) return w.problem = "bad fragment size", w;
        const bool used = base[frag + kFragInUse] != 0;
        if (used && !std::has_single_bit(size)) return w.problem = "used fragment not a power of two", w;
        if (!used && prev_free) return w.problem = "two free neighbours", w;
        ++w.fragments;
        if (used) {
            in_use += size;
        } else {
            free_by_walk.insert(frag);
            ++w.free_fragments;
            if (size > w.largest_free) w.largest_free = size;
        }
        prev = frag;
        prev_free = !used;
        const uint32_t next = get(frag + kFragNext);
        if (next == 0) {
            if (at + size != end) return w.problem = "fragments do not reach the arena's end", w;
            break;
        }
        if (next != at + size) return w.problem = "gap or overlap between fragments", w;
        at = next;
    }
    if (in_use != get(kBytesInUse)) return w.problem = "bytes_in_use does not add up", w;
    std::set<uint32_t> free_by_class;
    uint32_t mask = 0;
    for (uint32_t cls = 0; cls < kClassCount; ++cls) {
        uint32_t prev_in_class = 0;
        for (uint32_t frag = get(cls * 4); frag != 0; frag = get(frag + kFragNextInClass)) {
            // Membership is checked before the fragment's fields are read, so a stray link is not
            // followed; the failed second insert stops a looped list.
            if (!free_by_walk.contains(frag) || !free_by_class.insert(frag).second)
                return w.problem = "class list holds a fragment that is not free, or twice", w;
            // Class n holds sizes from 32 << n to just under twice that: 96 / 32 = 3 has bit width
            // 2, so class 1.
            if (uint32_t(std::bit_width(get(frag + kFragSize) / 32)) - 1 != cls)
                return w.problem = "fragment in the wrong class", w;
            if (get(frag + kFragPrevInClass) != prev_in_class) return w.problem = "bad class back link", w;
            prev_in_class = frag;
            mask |= 1u << cls;
        }
    }
    // The list pass admits only offsets from the first set, so a difference here means a free
    // fragment in no list.
    if (free_by_class != free_by_walk) return w.problem = "free fragment missing from its class", w;
    if (mask != get(kClassMask)) return w.problem = "class mask does not match the lists", w;
    return w;
}

} // namespace zarn_test
