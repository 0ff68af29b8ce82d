// The input as a marked-up string placed so that its last byte is the last byte of RDRAM: a walk
// that reads past its data faults. Every copy must stay inside its buffer (guard bytes after each)
// and within the lengths the input allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "main/game/core.hpp"
#include "zarn/rdram.hpp"

namespace {

using namespace game;

constexpr uint32_t kEnd = 0x80000000u + zarn::kRdramAccessibleSize;
constexpr uint32_t kDst = 0x80200000, kWide = 0x80210000, kField = 0x80220000, kCat = 0x80230000;
using namespace game_fuzz;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* rdram = zarn::reserve_rdram();
    static RegisterContext ctx{};
    if (rdram == nullptr || size == 0 || size > 4096) return 0;
    const uint32_t n = uint32_t(size);
    const uint32_t src = kEnd - n;
    for (uint32_t i = 0; i < n; ++i) rdram_write_u8(rdram, src + i, data[i]);
    // Character tables from the input's first bytes (possibly without their zero).
    for (uint32_t i = 0; i < 0x100; ++i) rdram_write_u8(rdram, 0x80040BD0 + i, data[i % n]);

    for (const TranslatedFunc f : {text_copy_markup_outer, text_copy_markup_inner}) {
        guard(rdram, kDst + n);
        if (call(rdram, &ctx, f, {kDst, src}) > kDst + n) std::abort();
        check_guard(rdram, kDst + n);
    }
    // The name fields of the name table: never more than their length.
    guard(rdram, kField + 16);
    if (text_copy_markup(rdram, kField, src, MarkupPart::Reading, 16) > 16) std::abort();
    check_guard(rdram, kField + 16);

    const uint32_t count = data[0];
    guard(rdram, kWide + 2 * count + 1);
    if (call(rdram, &ctx, text_to_wide, {kWide, src, count}) > kWide + 2 * count) std::abort();
    check_guard(rdram, kWide + 2 * count + 1);

    rdram_write_u8(rdram, kCat, 'a');
    rdram_write_u8(rdram, kCat + 1, 0);
    guard(rdram, kCat + n + 2);
    if (call(rdram, &ctx, text_strcat, {kCat, src}) != kCat + 1) std::abort();
    check_guard(rdram, kCat + n + 2);

    // Space codes for a count the input gives; each code must read back as its pixels.
    const int32_t pixels = int32_t(data[n - 1]) - 16;
    const uint32_t zero = call(rdram, &ctx, text_append_hash_count, {kDst, uint32_t(pixels)});
    int32_t total = 0;
    for (uint32_t p = kDst; p < zero; p += 2) total += int32_t(call(rdram, &ctx, text_digit_value, {rdram_read_u8(rdram, p + 1)}));
    if (total != (pixels > 0 ? pixels : 0)) std::abort();
    return 0;
}
