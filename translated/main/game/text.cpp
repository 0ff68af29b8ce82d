// The text library's string layer: character conversion through the character tables, copying
// and appending, the shown text and the reading of a marked-up name, space codes and the cache
// of composed strings. Strings come from game data and saves, so every walk stops at the end of
// RDRAM and a two-byte character cut off by the terminating zero ends the walk there.
#include <algorithm>

#include "core.hpp"
#include "zarn/rdram.hpp"

using namespace game;

namespace game {

uint32_t rdram_room(uint32_t vram) {
    if (!zarn::rdram_range_valid(vram, 1)) return 0;
    return zarn::kRdramAccessibleSize - (vram - 0x80000000u);
}

uint32_t text_copy_markup(uint8_t* rdram, uint32_t dst, uint32_t src, MarkupPart part, uint32_t limit) {
    const uint32_t room = rdram_room(src);
    limit = std::min(limit, rdram_room(dst));
    bool copying = part == MarkupPart::Shown;
    uint32_t written = 0;
    for (uint32_t i = 0; i < room;) {
        const uint8_t c = rdram_read_u8(rdram, src + i);
        if (c == 0) break;
        if (c >= 0x80) {
            if (i + 1 >= room) break;
            const uint8_t second = rdram_read_u8(rdram, src + i + 1);
            if (second == 0) break; // half a character: the string ends here
            if (copying) {
                if (written >= limit) break;
                rdram_write_u8(rdram, dst + written, c);
                if (++written >= limit) break; // the field ends inside the character
                rdram_write_u8(rdram, dst + written, second);
                ++written;
            }
            i += 2;
            continue;
        }
        ++i;
        if (part == MarkupPart::Reading) {
            if (c == '<' || c == '{') {
                copying = true;
                continue;
            }
            if (c == '>' || c == '}') {
                copying = false;
                continue;
            }
        } else {
            if (c == '{') {
                copying = false;
                continue;
            }
            if (c == '}') {
                copying = true;
                continue;
            }
            if (c == '<' || c == '>') continue;
        }
        if (copying) {
            if (written + 1 > limit) break;
            rdram_write_u8(rdram, dst + written, c);
            ++written;
        }
    }
    return written;
}

} // namespace game

namespace {

// The tables are game data; a table without its zero is walked no further than this.
constexpr uint32_t kCharTableMax = 256;

uint32_t char_index(uint8_t* rdram, uint8_t c, uint32_t flags) {
    const uint32_t table = (flags & 0x8000) ? data::char_table1 : data::char_table0;
    for (uint32_t i = 0; i < kCharTableMax; ++i) {
        const uint8_t t = rdram_read_u8(rdram, table + i);
        if (t == 0) return 0;
        if (t == c) return i;
    }
    return 0;
}

// Copies the string at src with its zero to dst; returns the address of the copied zero. A source
// without a zero before the end of RDRAM is copied up to there and terminated in the last byte.
uint32_t copy_string(uint8_t* rdram, uint32_t dst, uint32_t src) {
    const uint32_t room = std::min(rdram_room(src), rdram_room(dst));
    if (room == 0) return dst;
    uint32_t i = 0;
    for (; i + 1 < room; ++i) {
        const uint8_t c = rdram_read_u8(rdram, src + i);
        if (c == 0) break;
        rdram_write_u8(rdram, dst + i, c);
    }
    rdram_write_u8(rdram, dst + i, 0);
    return dst + i;
}

uint32_t string_end(uint8_t* rdram, uint32_t s) {
    const uint32_t room = rdram_room(s);
    uint32_t i = 0;
    while (i + 1 < room && rdram_read_u8(rdram, s + i) != 0) ++i;
    return s + i;
}

} // namespace

void game::text_char_index::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, char_index(rdram, uint8_t(gpr_u32(ctx, reg::a0)), gpr_u32(ctx, reg::a1)));
}

void game::text_to_wide::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t dst = gpr_u32(ctx, reg::a0);
    const uint32_t src = gpr_u32(ctx, reg::a1);
    const uint32_t count = gpr_u32(ctx, reg::a2) & 0xFF;
    const uint32_t room = rdram_room(src);
    if (count != 0 && room != 0) {
        // The first byte is converted before any test: an empty source gives code pair 0. The walk
        // then stops at the source's zero instead of going on past it.
        for (uint32_t i = 0; i < count && i < room; ++i) {
            const uint8_t c = rdram_read_u8(rdram, src + i);
            if (i > 0 && c == 0) break;
            const uint32_t code = data::wide_table0 + 2 * char_index(rdram, c, 0);
            rdram_write_u8(rdram, dst, rdram_read_u8(rdram, code));
            rdram_write_u8(rdram, dst + 1, rdram_read_u8(rdram, code + 1));
            dst += 2;
            if (c == 0) break;
        }
    }
    rdram_write_u8(rdram, dst, 0);
    set_result_u32(ctx, dst);
}

void game::text_hex_digit_address::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, data::digit_chars + (gpr_u32(ctx, reg::a0) & 0xF));
}

void game::text_strcpy::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, copy_string(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

void game::text_strcat::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t end = string_end(rdram, gpr_u32(ctx, reg::a0));
    copy_string(rdram, end, gpr_u32(ctx, reg::a1));
    set_result_u32(ctx, end);
}

void game::text_copy_markup_inner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, dst + text_copy_markup(rdram, dst, gpr_u32(ctx, reg::a1), MarkupPart::Reading));
}

void game::text_copy_markup_outer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, dst + text_copy_markup(rdram, dst, gpr_u32(ctx, reg::a1), MarkupPart::Shown));
}

void game::text_append_hash_count::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t dst = gpr_u32(ctx, reg::a0);
    int32_t count = gpr_s32(ctx, reg::a1);
    while (count > 0) {
        const int32_t k = std::min(count, 35);
        rdram_write_u8(rdram, dst, '#');
        rdram_write_u8(rdram, dst + 1, uint8_t(k < 10 ? '0' + k : 'A' + k - 10));
        dst += 2;
        count -= k;
    }
    rdram_write_u8(rdram, dst, 0);
    set_result_u32(ctx, dst);
}

namespace {

uint32_t cache_find_slot(uint8_t* rdram, uint32_t key1, uint32_t key2) {
    const uint32_t cache = rdram_read_u32(rdram, data::text_cache_ptr);
    if (cache == 0) return 0; // the text library is not set up yet
    for (uint32_t s = 0; s < text_slot::kSlots; ++s) {
        const uint32_t slot = cache + s * text_slot::kBytes;
        if (rdram_read_u32(rdram, slot + text_slot::key1) == key1 &&
            rdram_read_u32(rdram, slot + text_slot::key2) == key2)
            return slot;
    }
    for (uint32_t s = 0; s < text_slot::kSlots; ++s) {
        const uint32_t slot = cache + s * text_slot::kBytes;
        if (rdram_read_u32(rdram, slot + text_slot::key1) == 0) return slot;
    }
    return 0;
}

} // namespace

void game::text_cache_find_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, cache_find_slot(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

void game::text_cache_get::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t key1 = gpr_u32(ctx, reg::a0), key2 = gpr_u32(ctx, reg::a1);
    uint32_t slot = 0;
    if (key1 != 0 && key2 != 0) {
        slot = cache_find_slot(rdram, key1, key2);
        if (slot != 0 && rdram_read_u32(rdram, slot + text_slot::key1) == 0) {
            rdram_write_u32(rdram, slot + text_slot::key1, key1);
            rdram_write_u32(rdram, slot + text_slot::key2, key2);
            rdram_write_u8(rdram, slot, 0);
        }
    }
    set_result_u32(ctx, slot);
}

void game::text_cache_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = gpr_u32(ctx, reg::a0);
    if (!zarn::rdram_range_valid(slot, text_slot::kBytes)) return; // no slot (a failed get)
    rdram_write_u32(rdram, slot + text_slot::key1, 0);
    rdram_write_u32(rdram, slot + text_slot::key2, 0);
    rdram_write_u8(rdram, slot, 0);
}

void game::text_nop::body(uint8_t*, RegisterContext*) {}

uint32_t game::text_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10u;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10u;
    return 0;
}

void game::text_digit_value::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, text_digit(uint8_t(gpr_u32(ctx, reg::a0))));
}
