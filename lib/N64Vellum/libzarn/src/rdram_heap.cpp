/*
 * Hands out power-of-two blocks from memory the caller supplies and keeps all its bookkeeping
 * inside that memory, as 32-bit offsets from the base where 0 means none. Set-up lays one free
 * fragment over the whole arena; allocation takes a fragment from the smallest size class sure to
 * fit and splits off the rest; release joins the block with free neighbours. Each fragment is
 * linked to its neighbours in address order, and free ones also to others of their size class. A
 * heap must be set up before use, and nothing here locks, so calls on one heap must not overlap.
 */
#include "zarn/rdram_heap.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace zarn {
namespace {

using namespace rdram_heap_layout;

// The header's padding word: a number that differs between set-ups of heaps.
constexpr uint32_t kSetupKey = 0x84;
// Raised at each set-up, so a heap made again at the same base gets a different key and the old
// tags no longer match.
uint32_t g_setups = 0;

// The heap's words, read and written by offset from its base.
struct Heap {
    uint8_t* base;

    uint32_t get(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    void set(uint32_t at, uint32_t v) { std::memcpy(base + at, &v, 4); }

    // The header begins with one word per size class, the offset of the first free fragment in it.
    uint32_t head(uint32_t cls) const { return get(cls * 4); }
    uint32_t arena() const { return get(kArenaBytes); }
    uint32_t size(uint32_t frag) const { return get(frag + kFragSize); }
    bool in_use(uint32_t frag) const { return base[frag + kFragInUse] != 0; }
    void set_in_use(uint32_t frag, bool used) { base[frag + kFragInUse] = used ? 1 : 0; }

    // Each fragment header carries a 24-bit tag of its offset and the heap's set-up number in its
    // padding, so a stale header left in RDRAM by an earlier heap never passes for a block.
    uint32_t tag_of(uint32_t frag) const { return ((get(kSetupKey) * 0x9E3779B1u) ^ (frag * 0x85EBCA6Bu)) >> 8; }
    // The tag fills the three bytes after the in-use byte. set_in_use writes that one byte only,
    // so the tag outlives allocation and release.
    void write_tag(uint32_t frag) {
        const uint32_t tag = tag_of(frag);
        for (int i = 0; i < 3; ++i) base[frag + kFragInUse + 1 + i] = uint8_t(tag >> (8 * i));
    }
    bool tag_matches(uint32_t frag) const {
        uint32_t tag = 0;
        for (int i = 0; i < 3; ++i) tag |= uint32_t(base[frag + kFragInUse + 1 + i]) << (8 * i);
        return tag == tag_of(frag);
    }

    // Class n holds sizes from 32 * 2^n up to just below twice that: 32 gives 0, 96 gives 1, 128
    // gives 2. A size below 32 has no class and must not be passed.
    static uint32_t class_of(uint32_t size) { return uint32_t(std::bit_width(size / 32)) - 1; }

    // Puts a free fragment at the front of its class list. Its size must be final by then, since
    // the class is worked out from it.
    void push(uint32_t frag) {
        const uint32_t cls = class_of(size(frag));
        const uint32_t old = head(cls);
        set(frag + kFragNextInClass, old);
        set(frag + kFragPrevInClass, 0);
        if (old != 0) set(old + kFragPrevInClass, frag);
        set(cls * 4, frag);
        set(kClassMask, get(kClassMask) | (1u << cls));
    }

    // Must run before the fragment's size changes; otherwise the class computed here is not the
    // list it is on.
    void unlink(uint32_t frag) {
        const uint32_t cls = class_of(size(frag));
        const uint32_t next = get(frag + kFragNextInClass), prev = get(frag + kFragPrevInClass);
        if (next != 0) set(next + kFragPrevInClass, prev);
        if (prev != 0)
            set(prev + kFragNextInClass, next);
        else
            set(cls * 4, next);
        // alloc trusts the mask to name only classes with a fragment in them, so the bit goes when
        // the list runs empty.
        if (head(cls) == 0) set(kClassMask, get(kClassMask) & ~(1u << cls));
    }

    // frag absorbs the fragment that follows it in address order.
    void absorb_next(uint32_t frag) {
        // The fragment must have a successor, and neither of the two may be on a class list, as
        // the sizes change here. The swallowed header is left with size 0, which is_live_block
        // rejects.
        const uint32_t next = get(frag + kFragNext);
        set(frag + kFragSize, size(frag) + size(next));
        set(next + kFragSize, 0);
        const uint32_t after = get(next + kFragNext);
        set(frag + kFragNext, after);
        if (after != 0) set(after + kFragPrev, frag);
    }

    // A block this heap handed out and has not taken back: inside the arena, on a fragment
    // boundary that its neighbours agree on, in use, with a power-of-two size.
    bool is_live_block(uint32_t frag) const {
        if (frag < kHeaderSize || (frag - kHeaderSize) % 32 != 0) return false;
        // The bounds come first because reading the tag touches memory at frag.
        if (uint64_t(frag) + 32 > uint64_t(kHeaderSize) + arena() || !tag_matches(frag)) return false;
        const uint32_t s = size(frag);
        if (!in_use(frag) || s < 32 || !std::has_single_bit(s) || uint64_t(frag) + s > uint64_t(kHeaderSize) + arena())
            return false;
        const uint32_t next = get(frag + kFragNext), prev = get(frag + kFragPrev);
        // next is compared with the offset it must have before anything is read through it; prev
        // below is likewise checked to lie before frag.
        if (next != 0 && (next != frag + s || get(next + kFragPrev) != frag)) return false;
        // Without a successor the block must reach exactly to the end of the arena, and without a
        // predecessor it must be the first one.
        if (next == 0 && frag + s != kHeaderSize + arena()) return false;
        if (prev != 0 && (prev >= frag || get(prev + kFragNext) != frag)) return false;
        if (prev == 0 && frag != kHeaderSize) return false;
        return true;
    }
};

} // namespace

void* rdram_heap_init(void* base, uint32_t size) {
    if (base == nullptr || reinterpret_cast<uintptr_t>(base) % 16 != 0 || size < 192) return nullptr;
    Heap h{static_cast<uint8_t*>(base)};
    uint32_t arena = size - kHeaderSize;
    // The cap keeps every rounded block size within 32 bits: the largest request then rounds up to
    // 0x80000000 at most.
    if (arena > 0x80000000u) arena = 0x80000000u;
    arena &= ~31u;
    // Only the header is cleared; the arena keeps its old contents, so leftover fragment headers
    // are told apart by their tags.
    std::memset(h.base, 0, kHeaderSize);
    // Has to be set before write_tag, which mixes it into the tag.
    h.set(kSetupKey, ++g_setups ^ uint32_t(reinterpret_cast<uintptr_t>(base) >> 4));
    h.set(kArenaBytes, arena);
    const uint32_t frag = kHeaderSize;
    h.set(frag + kFragNext, 0);
    h.set(frag + kFragPrev, 0);
    h.set(frag + kFragSize, arena);
    std::memset(h.base + frag + kFragInUse, 0, 4);
    h.write_tag(frag);
    h.push(frag);
    return base;
}

// Returns null for a request of 0 without counting it as a failure. The largest request is
// recorded even when it cannot be met.
void* rdram_heap_alloc(void* heap, uint32_t amount) {
    if (amount == 0) return nullptr;
    Heap h{static_cast<uint8_t*>(heap)};
    if (amount > h.get(kLargestRequest)) h.set(kLargestRequest, amount);
    auto fail = [&h]() -> void* {
        uint64_t failed;
        std::memcpy(&failed, h.base + kFailedRequests, 8);
        ++failed;
        std::memcpy(h.base + kFailedRequests, &failed, 8);
        return nullptr;
    };
    // Also keeps amount + 16 below from wrapping.
    if (amount > h.arena() - 16) return fail();
    // Room for the fragment header is added, then the sum is rounded up to a power of two: 100
    // becomes 128, 112 still 128, but 113 becomes 256.
    const uint32_t f = std::bit_ceil(std::max<uint32_t>(amount + 16, 32));
    const uint32_t first_class = Heap::class_of(f);
    // As f is a power of two, every fragment in its class or a higher one is large enough, so no
    // list has to be searched. For f = 128 the class is 2, and the mask drops classes 0 and 1.
    const uint32_t candidates = h.get(kClassMask) & ~((1u << first_class) - 1);
    if (candidates == 0) return fail();
    const uint32_t cls = uint32_t(std::countr_zero(candidates));
    const uint32_t frag = h.head(cls);
    h.unlink(frag);
    const uint32_t old_size = h.size(frag);
    h.set(frag + kFragSize, f);
    // Sizes are multiples of 32, so the remainder is either 0 or enough for a fragment of its own:
    // 256 split for 128 leaves a free 128.
    if (old_size - f >= 32) {
        const uint32_t rest = frag + f;
        const uint32_t after = h.get(frag + kFragNext);
        h.set(rest + kFragNext, after);
        h.set(rest + kFragPrev, frag);
        h.set(rest + kFragSize, old_size - f);
        std::memset(h.base + rest + kFragInUse, 0, 4);
        h.write_tag(rest);
        if (after != 0) h.set(after + kFragPrev, rest);
        h.set(frag + kFragNext, rest);
        h.push(rest);
    }
    const uint32_t in_use = h.get(kBytesInUse) + f;
    h.set(kBytesInUse, in_use);
    if (in_use > h.get(kPeakInUse)) h.set(kPeakInUse, in_use);
    h.set_in_use(frag, true);
    return h.base + frag + kFragHeader;
}

void rdram_heap_free(void* heap, void* pointer) {
    if (pointer == nullptr) return;
    Heap h{static_cast<uint8_t*>(heap)};
    // A signed difference, so a pointer below the heap becomes negative and is refused instead of
    // wrapping.
    const intptr_t at = static_cast<uint8_t*>(pointer) - h.base - intptr_t(kFragHeader);
    if (at < 0 || at > intptr_t(UINT32_MAX) || !h.is_live_block(uint32_t(at))) {
        std::fprintf(stderr, "Mod heap: ignored the release of %p, which is not a block in use\n", pointer);
        return;
    }
    const uint32_t frag = uint32_t(at);
    h.set_in_use(frag, false);
    // Subtracted before any merging, while the fragment still has its own size.
    h.set(kBytesInUse, h.get(kBytesInUse) - h.size(frag));
    const uint32_t prev = h.get(frag + kFragPrev), next = h.get(frag + kFragNext);
    const bool merge_prev = prev != 0 && !h.in_use(prev);
    const bool merge_next = next != 0 && !h.in_use(next);
    uint32_t result = frag;
    // The following fragment is merged first, so that the preceding one then absorbs both at once:
    // 64 free, 32 released and 128 free become one fragment of 224 at the first offset. Only the
    // neighbours need unlinking, as the released block is on no list.
    if (merge_next) {
        h.unlink(next);
        h.absorb_next(frag);
    }
    if (merge_prev) {
        h.unlink(prev);
        h.absorb_next(prev);
        result = prev;
    }
    // After the merges no free fragment has a free neighbour, which is why one look to each side
    // is enough.
    h.push(result);
}

} // namespace zarn
