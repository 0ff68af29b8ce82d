// The registry's address -> function table, kept apart so its probing can be tested directly.
#pragma once

#include <cstddef>
#include <cstdint>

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
        TranslatedFunc func;  // null: free slot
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

} // namespace zarn::detail
