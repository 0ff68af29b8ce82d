#include "textures/tmem_hash.hpp"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// g++ 12 warns about the headers' own undefined-vector idiom once a wide routine inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#if defined(__x86_64__)
// The library's entry points that pick its widest code for the CPU at run time (the plain ones
// are built for baseline x86-64, half the speed on an AVX2 CPU); the digests are the same.
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#define PRISM_XXH3(data, n) XXH3_64bits_dispatch(data, n)
#define PRISM_XXH3_UPDATE(state, data, n) XXH3_64bits_update_dispatch(state, data, n)
#else
#define PRISM_XXH3(data, n) XXH3_64bits(data, n)
#define PRISM_XXH3_UPDATE(state, data, n) XXH3_64bits_update(state, data, n)
#endif

namespace Prism {
namespace {

constexpr uint32_t TMEMSize = 4096;
constexpr uint32_t HalfTMEM = 2048;

// Copies a short piece. Rows and palette runs are short, and with its length known to be small
// the compiler inlines a copy as a string instruction whose start-up costs more than the row's
// hash; the library's copy, called with a length it cannot bound, is quick at every length.
inline void copyShort(uint8_t* dst, const uint8_t* src, size_t n) {
    asm("" : "+r"(n));
    std::memcpy(dst, src, n);
}

// The table's entries 64 * word .. 64 * word + 63 as bits (entries are 0 or 1): a bit a
// table entry cost as much as noting the texels.
inline uint64_t tableBits(const uint8_t* seen, uint32_t word) {
    const uint8_t* t = seen + 64 * word;
    uint64_t bits = 0;
#if defined(__SSE2__)
    for (uint32_t k = 0; k < 4; k++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 16 * k));
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_slli_epi64(v, 7)))) << (16 * k);
    }
#else
    for (uint32_t k = 0; k < 64; k++) {
        bits |= uint64_t(t[k]) << k;
    }
#endif
    return bits;
}

// Notes which palette indices the texels use, in a byte table (cheaper per texel than setting
// bits; the set is built when asked).
__attribute__((noinline)) void noteIndices(uint8_t (&seen)[256], const uint8_t* p, uint32_t n, bool fourBit) {
    if (fourBit) {
        for (uint32_t i = 0; i < n; i++) {
            seen[p[i] & 0xF] = 1;
            seen[p[i] >> 4] = 1;
        }
        return;
    }
    // Eight texels per load: byte stores into the table would otherwise force a reload of every
    // texel (a byte store may alias TMEM as far as the compiler knows).
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        seen[v & 0xFF] = 1;
        seen[(v >> 8) & 0xFF] = 1;
        seen[(v >> 16) & 0xFF] = 1;
        seen[(v >> 24) & 0xFF] = 1;
        seen[(v >> 32) & 0xFF] = 1;
        seen[(v >> 40) & 0xFF] = 1;
        seen[(v >> 48) & 0xFF] = 1;
        seen[v >> 56] = 1;
    }
    for (; i < n; i++) {
        seen[p[i]] = 1;
    }
}

#if defined(__x86_64__)
#define PRISM_WIDE_INDICES 1

#define PRISM_WIDE_TARGET __attribute__((noinline, target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))

// Sixteen texels, eight in each of t and u (one a 64-bit lane), into the lanes of the four words.
// Written out: a loop over the words keeps them in memory.
__attribute__((always_inline, target("avx512f"))) inline void addSixteen(__m512i (&word)[4], __m512i t, __m512i u) {
    const __m512i one = _mm512_set1_epi64(1);
    const __m512i w1 = _mm512_set1_epi64(64);
    const __m512i w2 = _mm512_set1_epi64(128);
    const __m512i w3 = _mm512_set1_epi64(192);
    word[0] = _mm512_ternarylogic_epi64(word[0], _mm512_sllv_epi64(one, t), _mm512_sllv_epi64(one, u), 0xFE);
    word[1] = _mm512_ternarylogic_epi64(word[1], _mm512_sllv_epi64(one, _mm512_sub_epi64(t, w1)),
                                        _mm512_sllv_epi64(one, _mm512_sub_epi64(u, w1)), 0xFE);
    word[2] = _mm512_ternarylogic_epi64(word[2], _mm512_sllv_epi64(one, _mm512_sub_epi64(t, w2)),
                                        _mm512_sllv_epi64(one, _mm512_sub_epi64(u, w2)), 0xFE);
    word[3] = _mm512_ternarylogic_epi64(word[3], _mm512_sllv_epi64(one, _mm512_sub_epi64(t, w3)),
                                        _mm512_sllv_epi64(one, _mm512_sub_epi64(u, w3)), 0xFE);
}

// Adds the texels of p[0..n) to the 256-bit set, eight at a time: each texel in a 64-bit lane,
// shifted into each of the four words (1 << (index - 64 * word): out of range counts shift to 0).
// Each word gathers in eight lanes merged at the end, so no step waits on the one before; this
// costs about half of a byte store per texel.
PRISM_WIDE_TARGET void addIndicesWide(uint64_t (&set)[4], const uint8_t* p, uint32_t n) {
    __m512i word[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        addSixteen(word, _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i))),
                   _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i + 8))));
    }
    if (i < n) {
        // The last texels, read no further than n; empty lanes hold 319, which is out of every word.
        const uint32_t left = n - i;
        const __m128i x = _mm_maskz_loadu_epi8(__mmask16((1u << left) - 1), p + i);
        const __m512i none = _mm512_set1_epi64(319);
        const __mmask8 low = __mmask8(left >= 8 ? 0xFF : (1u << left) - 1);
        const __mmask8 high = __mmask8(left <= 8 ? 0 : (1u << (left - 8)) - 1);
        addSixteen(word, _mm512_mask_cvtepu8_epi64(none, low, x),
                   _mm512_mask_cvtepu8_epi64(none, high, _mm_srli_si128(x, 8)));
    }
    // Each word's eight lanes folded, the four side by side: 128-bit lanes of [word 0, word 1] and
    // of [word 2, word 3], then their four lanes to one. One 256-bit store, which the next test's
    // load of the set takes straight from the store.
    const __m512i w01 =
        _mm512_or_si512(_mm512_unpacklo_epi64(word[0], word[1]), _mm512_unpackhi_epi64(word[0], word[1]));
    const __m512i w23 =
        _mm512_or_si512(_mm512_unpacklo_epi64(word[2], word[3]), _mm512_unpackhi_epi64(word[2], word[3]));
    // [w01 lanes 0|2, 1|3, w23 lanes 0|2, 1|3], then the neighbouring lanes together.
    const __m512i z = _mm512_or_si512(_mm512_shuffle_i64x2(w01, w23, 0x44), _mm512_shuffle_i64x2(w01, w23, 0xEE));
    const __m512i v = _mm512_or_si512(z, _mm512_shuffle_i64x2(z, z, 0xB1));
    const __m256i words = _mm512_castsi512_si256(_mm512_shuffle_i64x2(v, v, 0x08));
    __m256i* const at = reinterpret_cast<__m256i*>(set);
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), words));
}

// Packs the texels of p[0..n) that are not in the 256-bit set into out, returning how many there
// are. Testing 64 texels costs a few instructions (a byte permute by index / 8 and one by
// index % 8), far less than adding them, and nothing here waits on the texels before. out may be
// p itself or below it: each 64-byte store ends at or before the end of the texels already loaded.
// out needs 64 bytes of room past the texels kept.
PRISM_WIDE_TARGET uint32_t keepUnlisted(const uint64_t (&set)[4], const uint8_t* p, uint32_t n, uint8_t* out) {
    const __m512i bits = _mm512_broadcast_i64x4(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(set)));
    const __m512i bitOf = _mm512_set1_epi64(int64_t(0x8040201008040201ull));
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i += 64) {
        const uint32_t left = n - i;
        const __mmask64 in = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
        const __m512i x = _mm512_maskz_loadu_epi8(in, p + i);
        // The set in both 256-bit halves: the permute's index has a stray bit 5 (from the 16-bit shift).
        const __m512i byte = _mm512_permutexvar_epi8(_mm512_srli_epi16(x, 3), bits);
        const __m512i bit = _mm512_permutexvar_epi8(x, bitOf);
        const __mmask64 fresh = _mm512_mask_testn_epi8_mask(in, byte, bit);
        _mm512_storeu_si512(out + kept, _mm512_maskz_compress_epi8(fresh, x));
        kept += uint32_t(_mm_popcnt_u64(fresh));
    }
    return kept;
}

// The 256-bit set with only entry x, for each x (8 KiB, read-only).
struct OneEntrySets {
    alignas(32) uint8_t sets[256][32];
};
constexpr OneEntrySets makeOneEntrySets() {
    OneEntrySets t{};
    for (uint32_t x = 0; x < 256; x++) {
        t.sets[x][x / 8] = uint8_t(1u << (x % 8));
    }
    return t;
}
constexpr OneEntrySets oneEntry = makeOneEntrySets();

#define PRISM_AVX2_TARGET __attribute__((noinline, target("avx2,popcnt")))
#define PRISM_ONE_ENTRY(x) _mm256_load_si256(reinterpret_cast<const __m256i*>(oneEntry.sets[x]))

// The same set for CPUs without AVX-512 (AVX2): 32 texels at a time are looked up in the set (a
// byte shuffle by index / 8 and one by index % 8); only blocks with texels not in it add anything.
// A block with several new ones is added whole (branch-free, four independent ORs: cheaper than a
// loop whose end cannot be predicted), one with few adds just those. Once every entry is in the
// set nothing can change it, and the rest is skipped.
PRISM_AVX2_TARGET void addIndicesAvx2(uint64_t (&set)[4], const uint8_t* p, uint32_t n) {
    const __m256i all = _mm256_set1_epi8(-1);
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(set));
    if (_mm256_testc_si256(s, all)) {
        return;
    }
    const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                           32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i low5 = _mm256_set1_epi8(0x1F);
    const __m256i low3 = _mm256_set1_epi8(0x07);
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // The shuffles look up within 128-bit lanes: set bytes 0-15 or 16-31 in both, chosen by
        // bit 4 of index / 8, which is the texel's bit 7.
        const __m256i low = _mm256_permute2x128_si256(s, s, 0x00);
        const __m256i high = _mm256_permute2x128_si256(s, s, 0x11);
        const __m256i byteIndex = _mm256_and_si256(_mm256_srli_epi16(x, 3), low5);
        const __m256i byte =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(low, byteIndex), _mm256_shuffle_epi8(high, byteIndex), x);
        const __m256i bit = _mm256_shuffle_epi8(bitOf, _mm256_and_si256(x, low3));
        uint32_t fresh = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(byte, bit), bit)));
        if (fresh == 0) {
            continue;
        }
        if (_mm_popcnt_u32(fresh) >= 3) {
            __m256i a0 = s, a1 = _mm256_setzero_si256(), a2 = a1, a3 = a1;
            for (uint32_t k = 0; k < 32; k += 8) {
                uint64_t v;
                std::memcpy(&v, p + i + k, 8);
                a0 = _mm256_or_si256(a0, PRISM_ONE_ENTRY(v & 0xFF));
                a1 = _mm256_or_si256(a1, PRISM_ONE_ENTRY((v >> 8) & 0xFF));
                a2 = _mm256_or_si256(a2, PRISM_ONE_ENTRY((v >> 16) & 0xFF));
                a3 = _mm256_or_si256(a3, PRISM_ONE_ENTRY((v >> 24) & 0xFF));
                a0 = _mm256_or_si256(a0, PRISM_ONE_ENTRY((v >> 32) & 0xFF));
                a1 = _mm256_or_si256(a1, PRISM_ONE_ENTRY((v >> 40) & 0xFF));
                a2 = _mm256_or_si256(a2, PRISM_ONE_ENTRY((v >> 48) & 0xFF));
                a3 = _mm256_or_si256(a3, PRISM_ONE_ENTRY(v >> 56));
            }
            s = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3));
        } else {
            do {
                s = _mm256_or_si256(s, PRISM_ONE_ENTRY(p[i + uint32_t(__builtin_ctz(fresh))]));
                fresh &= fresh - 1;
            } while (fresh != 0);
        }
        if (_mm256_testc_si256(s, all)) {
            i = n;
            break;
        }
    }
    for (; i < n; i++) {
        s = _mm256_or_si256(s, PRISM_ONE_ENTRY(p[i]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(set), s);
}

bool wideIndicesAllowed = true;

bool wideIndicesAvailable() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
    return has;
}

bool avx2IndicesAvailable() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
}
#endif

// Which palette indices the texels use, in a byte table (a store a texel; the bits are made when
// asked). The wide path keeps 8-bit texels' set as bits: the first few hundred texels are added,
// the rest tested against the set they made (most are in it already), and only the ones not in it
// are kept in a list, added in rounds that shorten the list the same way. The AVX2 path keeps the
// same bits, adding only blocks that hold texels not in them.
class UsedIndices {
public:
    UsedIndices() {
#if defined(PRISM_WIDE_INDICES)
        wide_ = wideIndicesAllowed && wideIndicesAvailable();
        avx2_ = wideIndicesAllowed && !wide_ && avx2IndicesAvailable();
#endif
    }

    void note(const uint8_t* p, uint32_t n, bool fourBit) {
#if defined(PRISM_WIDE_INDICES)
        if (avx2_ && !fourBit) {
            addIndicesAvx2(set_, p, n);
            return;
        }
#endif
        if (fourBit || !wide_) {
            if (!inTable_) {
                // Cleared only here: most hashes never use the table, and clearing it costs a
                // good part of a short hash.
                std::memset(seen_, 0, sizeof seen_);
                inTable_ = true;
            }
            noteIndices(seen_, p, n, fourBit);
            return;
        }
#if defined(PRISM_WIDE_INDICES)
        if (added_ < FirstTexels) {
            const uint32_t take = std::min(n, FirstTexels - added_);
            addIndicesWide(set_, p, take);
            added_ += take;
            p += take;
            n -= take;
        }
        while (n != 0) {
            if (listed_ == ListSize) {
                // The list is full: its texels join the set, which then tests more.
                addIndicesWide(set_, list_, listed_);
                listed_ = 0;
            }
            const uint32_t take = std::min(n, ListSize - listed_);
            listed_ += keepUnlisted(set_, p, take, list_ + listed_);
            p += take;
            n -= take;
        }
#endif
    }

    // Entries 64 * w .. 64 * w + 63 as bits.
    uint64_t word(uint32_t w) {
#if defined(PRISM_WIDE_INDICES)
        if (listed_ != 0) {
            const uint8_t* p = list_;
            uint32_t n = listed_;
            while (n > RoundTexels) {
                addIndicesWide(set_, p, RoundTexels);
                n = keepUnlisted(set_, p + RoundTexels, n - RoundTexels, list_);
                p = list_;
            }
            addIndicesWide(set_, p, n);
            listed_ = 0;
        }
        return (inTable_ ? tableBits(seen_, w) : 0) | set_[w];
#else
        return inTable_ ? tableBits(seen_, w) : 0;
#endif
    }

private:
    // Tuned on random texels (every index used, the slowest case): fewer added texels leave more
    // in the list, more cost more to add than to test.
    static constexpr uint32_t FirstTexels = 384;
    static constexpr uint32_t RoundTexels = 128;
    static constexpr uint32_t ListSize = 2048;

    uint8_t seen_[256];
    bool wide_ = false;
    bool avx2_ = false;
    bool inTable_ = false;
#if defined(PRISM_WIDE_INDICES)
    uint32_t added_ = 0;
    uint32_t listed_ = 0;
    uint64_t set_[4] = {};
    uint8_t list_[ListSize + 64];
#endif
};

// One digest over pieces of TMEM, optionally noting which palette indices the texels use.
//
// The digest of a stream does not depend on how it is cut, so the pieces need not go in as they
// come: short ones (rows, palette runs, the trailer) are gathered and long ones go straight from
// TMEM into a streaming state. A texture of short rows alone is then one call over contiguous
// bytes, which costs far less than an update per row.
class TMEMStream {
public:
    TMEMStream(const uint8_t* tmem, bool collect, bool fourBit) : tmem_(tmem), collect_(collect), fourBit_(fourBit) {}

    // Feeds n bytes at (base | offset); offsets are kept inside TMEM by the callers' wrap.
    __attribute__((always_inline)) void feed(uint32_t base, uint32_t offset, uint32_t n) {
        if (n == 0) {
            return;
        }
        const uint32_t at = (base | offset) & (TMEMSize - 1);
        n = std::min(n, TMEMSize - at);
        const uint8_t* p = tmem_ + at;
        put(p, n);
        if (collect_) {
            indices_.note(p, n, fourBit_);
        }
    }

    // The used set describes the texels only; palette bytes must not add to it.
    void stopCollecting() { collect_ = false; }
    void feedRaw(const void* data, size_t n) { put(static_cast<const uint8_t*>(data), n); }
    uint64_t used(uint32_t word) { return indices_.word(word); }
    uint64_t digest() {
        if (!streaming_) {
            return PRISM_XXH3(gathered_, used_);
        }
        flush();
        return XXH3_64bits_digest(&state_);
    }

private:
    static constexpr size_t LongPiece = 1024;

    // A long piece is held back: the next one may continue it in TMEM (texels followed by their
    // whole palette), and one update over both costs less than two.
    __attribute__((always_inline)) void put(const uint8_t* p, size_t n) {
        if (n < LongPiece && used_ + n <= sizeof gathered_) {
            copyShort(gathered_ + used_, p, n);
            used_ += n;
            return;
        }
        if (!streaming_) {
            XXH3_64bits_reset(&state_);
            streaming_ = true;
        }
        if (used_ == 0 && held_ + heldBytes_ == p && heldBytes_ != 0) {
            heldBytes_ += n;
            return;
        }
        flush();
        held_ = p;
        heldBytes_ = n;
    }
    void flush() {
        if (heldBytes_ != 0) {
            PRISM_XXH3_UPDATE(&state_, held_, heldBytes_);
            heldBytes_ = 0;
        }
        if (used_ != 0) {
            PRISM_XXH3_UPDATE(&state_, gathered_, used_);
        }
        used_ = 0;
    }

    const uint8_t* tmem_;
    bool collect_;
    bool fourBit_;
    bool streaming_ = false;
    UsedIndices indices_;
    uint8_t gathered_[TMEMSize];
    size_t used_ = 0;
    const uint8_t* held_ = nullptr;
    size_t heldBytes_ = 0;
    XXH3_state_t state_;
};

// Inlined into the row loop: a call per row costs as much as the row's copy.
__attribute__((always_inline)) inline void hashSpan(TMEMStream& s, uint32_t a, uint32_t base, uint32_t n, bool odd,
                                                    uint32_t size, uint32_t version) {
    if (a + n > size) {
        const uint32_t first = size - a;
        s.feed(base, a, first);
        n = std::min(a, n - first);
        a = 0;
    }
    if (odd && version >= 4) {
        if (n >= 8) {
            const uint32_t whole = n & ~7u;
            s.feed(base, a, whole);
            a += whole;
            n &= 7;
        }
        if (n >= 5) {
            s.feed(base, a, n - 4);
            s.feed(base, a + 4, 4);
        } else if (n >= 1) {
            s.feed(base, a + 4, n);
        }
    } else {
        s.feed(base, a, n);
    }
}

// The first entry from `from` on whose bit in the set is `value`, or `end`.
uint32_t findEntry(const uint64_t (&set)[4], uint32_t from, uint32_t end, bool value) {
    while (from < end) {
        const uint32_t w = from / 64;
        const uint64_t bits = (value ? set[w] : ~set[w]) & (~uint64_t(0) << (from % 64));
        if (bits != 0) {
            return std::min(end, w * 64 + uint32_t(__builtin_ctzll(bits)));
        }
        from = (w + 1) * 64;
    }
    return end;
}

} // namespace

bool setTMEMHashWidePaths(bool on) {
#if defined(PRISM_WIDE_INDICES)
    wideIndicesAllowed = on;
    return wideIndicesAvailable() || avx2IndicesAvailable();
#else
    (void)on;
    return false;
#endif
}

uint64_t hashTMEM(const uint8_t* tmemBytes, const TileDescriptor& tile, uint16_t width, uint16_t height, uint32_t tlut,
                  uint32_t version) {
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    const uint32_t rowBytes = std::max<uint32_t>((uint32_t(width) << (rgba32 ? 2 : (tile.siz & 3))) >> 1, 1);
    const bool half = rgba32 || (tlut != 0 && version >= 3);
    const uint32_t size = half ? HalfTMEM : TMEMSize;
    const uint32_t mask = size - 1;
    const uint32_t stride = uint32_t(tile.line) * 8;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & mask;
    const bool collect = version >= 5 && tlut != 0;
    TMEMStream s(tmemBytes, collect, tile.siz == 0);

    if (version < 2 || stride <= rowBytes) {
        // 32-bit arithmetic as stored hashes were made; the wrap keeps any length inside TMEM.
        const uint32_t n = rowBytes + stride * (uint32_t(height) - 1);
        hashSpan(s, start, 0, n, false, size, version);
        if (rgba32) {
            hashSpan(s, start, HalfTMEM, n, false, size, version);
        }
    } else if (height > 0) {
        const uint32_t halves = rgba32 ? 2 : 1;
        for (uint32_t h = 0; h < halves; h++) {
            for (uint32_t i = 0; i < height; i++) {
                hashSpan(s, (start + i * stride) & mask, h * HalfTMEM, rowBytes, (i & 1) != 0, size, version);
            }
        }
    }

    if (tlut != 0) {
        s.stopCollecting();
        const uint32_t paletteBase = tile.siz == 0 ? HalfTMEM + (uint32_t(tile.palette) & 0xF) * 128 : HalfTMEM;
        if (version < 5) {
            s.feed(0, paletteBase, tile.siz == 0 ? 128 : 2048);
        } else {
            // Runs of used entries go in as one piece, across words too (a whole palette is one
            // piece streamed from TMEM): the digest of a stream does not depend on how it is cut,
            // and each piece has a cost of its own.
            const uint32_t entries = tile.siz == 0 ? 16 : 256;
            uint64_t used[4] = {};
            for (uint32_t w = 0; w * 64 < entries; w++) {
                used[w] = s.used(w);
            }
            uint32_t e = 0;
            while ((e = findEntry(used, e, entries, true)) < entries) {
                const uint32_t end = findEntry(used, e, entries, false);
                s.feed(0, paletteBase + e * 8, (end - e) * 8);
                e = end;
            }
        }
    }

    uint8_t trailer[12];
    trailer[0] = uint8_t(width);
    trailer[1] = uint8_t(width >> 8);
    trailer[2] = uint8_t(height);
    trailer[3] = uint8_t(height >> 8);
    trailer[4] = uint8_t(tlut);
    trailer[5] = uint8_t(tlut >> 8);
    trailer[6] = uint8_t(tlut >> 16);
    trailer[7] = uint8_t(tlut >> 24);
    trailer[8] = uint8_t(tile.line);
    trailer[9] = uint8_t(tile.line >> 8);
    trailer[10] = tile.siz;
    trailer[11] = tile.fmt;
    s.feedRaw(trailer, sizeof(trailer));
    return s.digest();
}

} // namespace Prism
