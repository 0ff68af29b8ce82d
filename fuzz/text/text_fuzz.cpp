// The input as a marked-up string placed so that its last byte is the last byte of RDRAM: a walk
// that reads past its data faults. Every copy must stay inside its buffer (guard bytes after each)
// and within the lengths the input allows. Short inputs are also drawn as text images (and as a
// number) with fonts made of the input: the image's sizes must agree and its buffer must go back
// to the heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "main/game/core.hpp"
#include "zarn/rdram.hpp"

namespace {

using namespace game;

constexpr uint32_t kEnd = 0x80000000u + zarn::kRdramAccessibleSize;
constexpr uint32_t kDst = 0x80200000, kWide = 0x80210000, kField = 0x80220000, kCat = 0x80230000;
// Below the game heap, which the images take their buffers from.
constexpr uint32_t kImages = 0x80180000, kSmallFont = 0x80190000, kLargeFont = 0x801A0000;
constexpr uint32_t kImageInputMax = 512;
using namespace game_fuzz;

// Draws the text word as an image and checks the record, then frees it.
void image_of(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t flags) {
    namespace ti = game::text_image;
    const uint32_t live = rdram_read_u32(rdram, game::data::heap_live_count);
    const uint32_t rec = run(rdram, ctx, text_image_get, {word, flags});
    if (rec == 0) {
        if (rdram_read_u32(rdram, game::data::heap_live_count) != live) std::abort();
        return;
    }
    const uint32_t pw = rdram_read_u16(rdram, rec + ti::padded_width), h = rdram_read_u16(rdram, rec + ti::height);
    const uint32_t size = rdram_read_u32(rdram, rec + ti::size), buffer = rdram_read_u32(rdram, rec + ti::buffer);
    if (pw % 16 != 0 || size != pw * h / 2 || heap_block_bytes(rdram, buffer) < size) std::abort();
    run(rdram, ctx, text_image_free, {rec});
    if (rdram_read_u32(rdram, game::data::heap_live_count) != live) std::abort();
}

void images(uint8_t* rdram, RegisterContext* ctx, const uint8_t* data, uint32_t n, uint32_t src) {
    for (uint32_t i = 0; i < 30 * 256; ++i) rdram_write_u8(rdram, kSmallFont + i, data[(i * 7) % n]);
    for (uint32_t i = 0; i < 72 * 256; ++i) rdram_write_u8(rdram, kLargeFont + i, data[(i * 5) % n]);
    rdram_write_u32(rdram, game::data::small_font_ptr, kSmallFont);
    rdram_write_u32(rdram, game::data::large_font_ptr, kLargeFont);
    for (uint32_t i = 0; i < 0x64; ++i) rdram_write_u8(rdram, 0x80040C38 + i, data[(i + 1) % n]);
    // Two-byte tables of 64 pairs from the input, each ended.
    for (const uint32_t table : {0x80040C9Cu, 0x800425E8u}) {
        for (uint32_t i = 0; i < 128; ++i) rdram_write_u8(rdram, table + i, data[(i + 3) % n]);
        rdram_write_u8(rdram, table + 128, 0);
    }
    for (uint32_t i = 0; i < 128 * text_image::kBytes; ++i) rdram_write_u8(rdram, kImages + i, 0);
    rdram_write_u32(rdram, game::data::text_image_table_ptr, kImages);
    rdram_write_u32(rdram, game::data::text_cache_ptr, 0);
    const uint32_t flags = n >= 3 ? uint32_t(data[1]) | uint32_t(data[2]) << 8 : 0;
    image_of(rdram, ctx, src, flags);
    // A number request; all flags but the font's and the number format's are the text's.
    const uint32_t value = n >= 6 ? uint32_t(data[3]) | uint32_t(data[4]) << 8 | uint32_t(data[5]) << 16 : 0;
    image_of(rdram, ctx, 0x40000000u | (value & 0x3FFFFF), flags);
    run(rdram, ctx, text_width_of_prefix, {src, flags, data[0]});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (game_fuzz::register_main_segment(), true);
    (void)registered;
    uint8_t* rdram = fresh_rdram();
    RegisterContext ctx = fresh_context();
    if (rdram == nullptr || size == 0 || size > 4096) return 0;
    const uint32_t n = uint32_t(size);
    const uint32_t src = kEnd - n;
    game_fuzz::clear(rdram, kEnd - 4096, src); // what a longer input left before this one
    for (uint32_t i = 0; i < n; ++i) rdram_write_u8(rdram, src + i, data[i]);
    // Character tables from the input's first bytes (possibly without their zero).
    for (uint32_t i = 0; i < 0x100; ++i) rdram_write_u8(rdram, 0x80040BD0 + i, data[i % n]);

    for (const Routine& f : {text_copy_markup_outer, text_copy_markup_inner}) {
        guard(rdram, kDst + n);
        if (run(rdram, &ctx, f, {kDst, src}) > kDst + n) std::abort();
        check_guard(rdram, kDst + n);
    }
    // The name fields of the name table: never more than their length.
    guard(rdram, kField + 16);
    if (text_copy_markup(rdram, kField, src, MarkupPart::Reading, 16) > 16) std::abort();
    check_guard(rdram, kField + 16);

    const uint32_t count = data[0];
    guard(rdram, kWide + 2 * count + 1);
    if (run(rdram, &ctx, text_to_wide, {kWide, src, count}) > kWide + 2 * count) std::abort();
    check_guard(rdram, kWide + 2 * count + 1);

    rdram_write_u8(rdram, kCat, 'a');
    rdram_write_u8(rdram, kCat + 1, 0);
    guard(rdram, kCat + n + 2);
    if (run(rdram, &ctx, text_strcat, {kCat, src}) != kCat + 1) std::abort();
    check_guard(rdram, kCat + n + 2);

    // Space codes for a count the input gives; each code must read back as its pixels.
    const int32_t pixels = int32_t(data[n - 1]) - 16;
    const uint32_t zero = run(rdram, &ctx, text_append_hash_count, {kDst, uint32_t(pixels)});
    int32_t total = 0;
    for (uint32_t p = kDst; p < zero; p += 2)
        total += int32_t(run(rdram, &ctx, text_digit_value, {rdram_read_u8(rdram, p + 1)}));
    if (total != (pixels > 0 ? pixels : 0)) std::abort();
    if (n <= kImageInputMax) images(rdram, &ctx, data, n, src);
    return 0;
}
