/*
 * Compresses bytes into an LZSS stream of literals and back references, up to eight to a flag
 * byte. Earlier positions are found through hash chains: head holds the newest position for a
 * three-byte hash and prev links each to the one before. The longest match among the candidates
 * tried is taken at once.
 */
#include "zarn_test/lzss_encoder.hpp"

#include <algorithm>

namespace zarn_test {

namespace {
constexpr size_t kWindow = 4096;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kFirstPosition = 4078;
constexpr size_t kHashBits = 14;
constexpr int kChainLimit = 48;

uint32_t hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}
} // namespace

std::vector<uint8_t> lzss_encode_stream(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    std::vector<int64_t> head(size_t(1) << kHashBits, -1);
    std::vector<int64_t> prev(data.size(), -1);
    const size_t n = data.size();
    auto insert = [&](size_t i) {
        // The last two positions have no three bytes to hash, so they stay out of the chains.
        if (i + kMinMatch > n) return;
        const uint32_t h = hash3(&data[i]);
        prev[i] = head[h];
        head[h] = int64_t(i);
    };

    size_t flag_at = 0;
    int bit = 8;
    size_t i = 0;
    while (i < n) {
        if (bit == 8) {
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t best_len = 0, best_back = 0;
        if (i + kMinMatch <= n) {
            const size_t limit = std::min(kMaxMatch, n - i);
            int64_t cand = head[hash3(&data[i])];
            for (int steps = 0; cand >= 0 && steps < kChainLimit; ++steps, cand = prev[size_t(cand)]) {
                const size_t back = i - size_t(cand);
                // Chains run from newest to oldest, so every later candidate is farther away
                // still.
                if (back > kWindow) break;
                size_t len = 0;
                // A match may overlap the bytes it produces: compare as the decoder copies.
                while (len < limit && data[size_t(cand) + len] == data[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_back = back;
                    if (len == limit) break;
                }
            }
        }
        if (best_len >= kMinMatch) {
            // Window positions count from 4078: for five equal bytes, the match at i = 1 has back
            // 1 and length 4, so w is 4078 (0xFEE) and the pair is EE F1.
            const uint32_t w = uint32_t((i - best_back + kWindow * 2 - (kWindow - kFirstPosition)) % kWindow);
            out.push_back(uint8_t(w & 0xFF));
            out.push_back(uint8_t(((w >> 4) & 0xF0) | (best_len - kMinMatch)));
            for (size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            // A set bit marks a literal, lowest bit first; a match leaves its bit clear.
            out[flag_at] |= uint8_t(1u << bit);
            out.push_back(data[i]);
            insert(i);
            ++i;
        }
        ++bit;
    }
    return out;
}

std::vector<uint8_t> lzss_pack(std::span<const uint8_t> data) {
    const uint32_t size = uint32_t(data.size());
    // The size goes first, big-endian: 300 bytes give 00 00 01 2C, and empty input gives four zero
    // bytes and no stream.
    std::vector<uint8_t> out{uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    const std::vector<uint8_t> stream = lzss_encode_stream(data);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

} // namespace zarn_test
