// The registry's address -> function tables, kept apart so they can be tested directly.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <sys/mman.h>

#include "zarn/abi.hpp"

namespace zarn::detail {

// Open addressing with linear probing: a lookup is one hash and, nearly always, one cache line.
// Constant-initialisable and trivially destructible, so the registry's map stays valid during
// static destruction.
class FunctionMap {
public:
    TranslatedFunc find(uint32_t key) const {
        size_t i = home(key);
        for (;;) {
            // A free slot may keep a stale key; its null function is then the right answer, as
            // the key cannot sit further along the run.
            const Slot& s = slots_[i];
            if (s.key == key || s.func == nullptr) return s.func;
            i = (i + 1) & mask_;
        }
    }

    void set(uint32_t key, TranslatedFunc func) {
        if ((count_ + 1) * 2 > mask_ + 1) grow();
        size_t i = home(key);
        while (slots_[i].func != nullptr && slots_[i].key != key) i = (i + 1) & mask_;
        if (slots_[i].func == nullptr) ++count_;
        slots_[i] = {key, func};
    }

    void erase(uint32_t key) {
        size_t i = home(key);
        for (;;) {
            if (slots_[i].func == nullptr) return;
            if (slots_[i].key == key) break;
            i = (i + 1) & mask_;
        }
        // Backward shift: pull later members of the probe run into the hole so no lookup stops short.
        size_t j = i;
        for (;;) {
            j = (j + 1) & mask_;
            if (slots_[j].func == nullptr) break;
            size_t h = home(slots_[j].key);
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].func = nullptr;
        --count_;
    }

    void clear() {
        if (slots_ == &empty_slot_) return;
        for (size_t i = 0; i <= mask_; ++i) slots_[i].func = nullptr;
        count_ = 0;
    }

    size_t size() const { return count_; }

    // Frees the storage (there is no destructor, so that the registry's map outlives exit).
    void release() {
        if (slots_ != &empty_slot_) delete[] slots_;
        slots_ = &empty_slot_;
        mask_ = 0;
        shift_ = 63;
        count_ = 0;
    }

private:
    struct Slot {
        uint32_t key;
        TranslatedFunc func; // null: free slot
    };

    size_t home(uint32_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_; }

    void grow() {
        Slot* old = slots_;
        size_t old_cap = mask_ + 1;
        size_t cap = old == &empty_slot_ ? 4096 : old_cap * 2;
        unsigned bits = 0;
        while ((size_t(1) << bits) < cap) ++bits;
        slots_ = new Slot[cap]();
        mask_ = cap - 1;
        shift_ = 64 - bits;
        count_ = 0;
        if (old != &empty_slot_) {
            for (size_t i = 0; i < old_cap; ++i)
                if (old[i].func != nullptr) set(old[i].key, old[i].func);
            delete[] old;
        }
    }

    static inline Slot empty_slot_{0, nullptr};
    Slot* slots_ = &empty_slot_;
    size_t mask_ = 0;
    unsigned shift_ = 63;
    size_t count_ = 0;
};

// The registry's table: word-aligned addresses of the console's cached RDRAM window (where all
// game code runs) index a flat array, so the lookup on every call is one compare and one load;
// any other address (mod or pseudo-section functions) goes to the hash map. The array is either
// given (the registry's, at a fixed place) or reserved whole on first use; only the pages that
// hold functions are ever touched.
class FunctionTable {
public:
    static constexpr uint32_t kDirectBase = 0x80000000u;
    static constexpr uint32_t kDirectEntries = kDirectFunctionSlots; // 8 MiB of RDRAM, one per word
    static constexpr size_t kDirectBytes = size_t(kDirectEntries) * sizeof(TranslatedFunc);

    constexpr FunctionTable() = default;
    // A table over `direct`: kDirectEntries zero-filled slots that outlive it.
    explicit constexpr FunctionTable(TranslatedFunc* direct)
        : direct_(direct), direct_limit_(kDirectEntries), given_(true) {}

    TranslatedFunc find(uint32_t key) const {
        // The rotation moves the two alignment bits to the top, so an unaligned address or one
        // below the base fails the same bound check as one past the window.
        const uint32_t index = std::rotr(key - kDirectBase, 2);
        if (index < direct_limit_) return direct_[index];
        return hashed_.find(key);
    }

    void set(uint32_t key, TranslatedFunc func) {
        const uint32_t index = std::rotr(key - kDirectBase, 2);
        if (index >= kDirectEntries) {
            hashed_.set(key, func);
            return;
        }
        if (direct_ == nullptr) {
            void* p = ::mmap(nullptr, kDirectBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            direct_ = static_cast<TranslatedFunc*>(p);
            direct_limit_ = kDirectEntries;
        }
        if (!hinted_) {
            // Huge pages keep the few touched ones in a handful of TLB entries.
            const uintptr_t from = (reinterpret_cast<uintptr_t>(direct_) + 4095u) & ~uintptr_t(4095),
                            to = (reinterpret_cast<uintptr_t>(direct_) + kDirectBytes) & ~uintptr_t(4095);
            if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
            hinted_ = true;
        }
        if (direct_[index] == nullptr) ++direct_count_;
        direct_[index] = func;
        touched_low_ = std::min(touched_low_, index);
        touched_high_ = std::max(touched_high_, index + 1);
    }

    void erase(uint32_t key) {
        const uint32_t index = std::rotr(key - kDirectBase, 2);
        if (index >= kDirectEntries) {
            hashed_.erase(key);
            return;
        }
        if (index < direct_limit_ && direct_[index] != nullptr) {
            direct_[index] = nullptr;
            --direct_count_;
        }
    }

    void clear() {
        hashed_.clear();
        if (touched_low_ < touched_high_)
            std::fill(direct_ + touched_low_, direct_ + touched_high_, TranslatedFunc(nullptr));
        touched_low_ = kDirectEntries;
        touched_high_ = 0;
        direct_count_ = 0;
    }

    size_t size() const { return direct_count_ + hashed_.size(); }
    // Only the hash map's part, for a key the flat array does not hold.
    TranslatedFunc find_hashed(uint32_t key) const { return hashed_.find(key); }

    // Frees the storage (no destructor, for the same reason as the map's); a given array is
    // emptied and kept.
    void release() {
        hashed_.release();
        if (given_) {
            clear();
            return;
        }
        if (direct_ != nullptr) ::munmap(direct_, kDirectBytes);
        direct_ = nullptr;
        direct_limit_ = 0;
        direct_count_ = 0;
        touched_low_ = kDirectEntries;
        touched_high_ = 0;
        hinted_ = false;
    }

private:
    TranslatedFunc* direct_ = nullptr;
    uint32_t direct_limit_ = 0; // kDirectEntries once the array exists
    uint32_t touched_low_ = kDirectEntries, touched_high_ = 0;
    size_t direct_count_ = 0;
    bool given_ = false, hinted_ = false;
    FunctionMap hashed_;
};

} // namespace zarn::detail
