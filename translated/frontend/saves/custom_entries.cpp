// Custom entries in the save buffer's pak area: loaded into the working entry with their 20-bit
// counters unpacked, stored back packed, and the names and kind bytes the list widgets read.
#include <cstdio>

#include "../../shared.hpp"
#include "../custom_entries.hpp"
#include "../stats.hpp"

namespace frontend {

using namespace save;
using namespace custom;

namespace {

uint32_t record_at(uint32_t buffer, uint32_t k) { return buffer + custom_entry_offset(k); }

// The area's byte that counter i starts in.
uint32_t counter_byte(uint32_t area, uint32_t i) { return area + ((20 * i) >> 3); }

uint32_t read_bits20(const uint8_t* rdram, uint32_t at, uint32_t i) {
    const uint32_t b0 = rdram_read_u8(rdram, at), b1 = rdram_read_u8(rdram, at + 1), b2 = rdram_read_u8(rdram, at + 2);
    return (i & 1) == 0 ? (b0 | b1 << 8 | (b2 & 0xF) << 16) : (b0 >> 4 | b1 << 4 | b2 << 12);
}

void or_u8(uint8_t* rdram, uint32_t at, uint32_t v) {
    rdram_write_u8(rdram, at, uint8_t(rdram_read_u8(rdram, at) | v));
}

void put_bits20(uint8_t* rdram, uint32_t at, uint32_t i, uint32_t v) {
    if (((20 * i) & 7) == 0) {
        or_u8(rdram, at, v & 0xFF);
        or_u8(rdram, at + 1, (v >> 8) & 0xFF);
        or_u8(rdram, at + 2, (v >> 16) & 0xF);
    } else {
        or_u8(rdram, at, (v << 4) & 0xFF);
        or_u8(rdram, at + 1, (v >> 4) & 0xFF);
        or_u8(rdram, at + 2, (v >> 12) & 0xFF);
    }
}

void copy(uint8_t* rdram, RegisterContext* ctx, uint32_t from, uint32_t to, uint32_t n) {
    call(rdram, ctx, sdk::os_bcopy, {from, to, n});
}

// The entry's part rebuilt from its default and written; the write's result, or -1 when it worked.
int32_t reset_entry(uint8_t* rdram, RegisterContext* ctx, uint32_t k) {
    call(rdram, ctx, save_part_defaults, {kFirstCustomPart + k});
    call(rdram, ctx, save_update_checks, {kFirstCustomPart + k});
    const int32_t r = int32_t(call(rdram, ctx, save_write_part, {kFirstCustomPart + k}));
    set_status(rdram, r);
    return r != 0 ? r : -1;
}

// The entry number argument (0..14) with the save buffer, or one line and false.
bool entry_and_buffer(const uint8_t* rdram, RegisterContext* ctx, const char* routine, uint32_t& k, uint32_t& b) {
    if (!index_arg(ctx, reg::a0, routine, "custom entry", kCustomSlots, k)) return false;
    b = buffer_or_log(rdram, routine);
    return b != 0;
}

} // namespace

// (byte of counter a1, a1) -> the counter
void save_read_bits20::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, read_bits20(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

// (byte of counter a1, a1, value): the value's 20 bits ORed into the cleared field
void save_put_bits20::body(uint8_t* rdram, RegisterContext* ctx) {
    put_bits20(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2));
}

// (k) -> 0 loaded, -1 empty, or a damaged entry's reset (-1 or the
// failed write's result)
void save_load_custom_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t k, b;
    if (!entry_and_buffer(rdram, ctx, "save_load_custom_entry", k, b)) return set_result_u32(ctx, uint32_t(-1));
    const uint32_t r = record_at(b, k);
    const uint8_t kind = rdram_read_u8(rdram, r + custom::kind);
    rdram_write_u16(rdram, game::data::custom_work_entry + custom_work::kind, kind);
    if (kind == 0) return set_result_u32(ctx, uint32_t(-1));
    if (kind > kKinds || int32_t(call(rdram, ctx, save_verify_parts, {kFirstCustomPart + k})) != 0)
        return set_result_u32(ctx, uint32_t(reset_entry(rdram, ctx, k)));
    call(rdram, ctx, save_unpack_char_record,
         {game::data::custom_work_entry + custom_work::record, r + custom::record});
    for (uint32_t i = 0; i < kCounters; ++i) {
        rdram_write_u32(rdram, game::data::custom_work_entry + custom_work::stats_a + 4 * i,
                        read_bits20(rdram, counter_byte(r + stats_a, i), i));
        rdram_write_u32(rdram, game::data::custom_work_entry + custom_work::stats_b + 4 * i,
                        read_bits20(rdram, counter_byte(r + stats_b, i), i));
    }
    copy(rdram, ctx, r + custom::name, game::data::custom_work_entry, kNameBytes);
    copy(rdram, ctx, r + custom::first, game::data::custom_work_entry + custom_work::first_name, kNameBytes);
    copy(rdram, ctx, r + custom::second, game::data::custom_work_entry + custom_work::second_name, kNameBytes);
    // A name from the pak is read as a text: its last byte ends it even when the file's does not.
    for (const uint32_t name :
         {game::data::custom_work_entry + custom_work::name, game::data::custom_work_entry + custom_work::first_name,
          game::data::custom_work_entry + custom_work::second_name})
        rdram_write_u8(rdram, name + kNameBytes - 1, 0);
    set_result_u32(ctx, 0);
}

// (k) -> the write's result (0 stored), kept in save_status
void save_store_custom_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t k, b;
    if (!entry_and_buffer(rdram, ctx, "save_store_custom_entry", k, b)) {
        const int32_t refused = buffer(rdram) == 0 ? kNoMemory : kRangeRefused;
        set_status(rdram, refused);
        return set_result_u32(ctx, uint32_t(refused));
    }
    const uint32_t r = record_at(b, k);
    rdram_write_u8(rdram, r + custom::kind,
                   uint8_t(rdram_read_u16(rdram, game::data::custom_work_entry + custom_work::kind)));
    call(rdram, ctx, save_pack_char_record, {game::data::custom_work_entry + custom_work::record, r + custom::record});
    for (const auto& [area, from] : {std::pair{r + stats_a, game::data::custom_work_entry + custom_work::stats_a},
                                     std::pair{r + stats_b, game::data::custom_work_entry + custom_work::stats_b}}) {
        call(rdram, ctx, sdk::os_bzero, {area, kPackedBytes});
        for (uint32_t i = 0; i < kCounters; ++i)
            call(rdram, ctx, save_put_bits20, {counter_byte(area, i), i, rdram_read_u32(rdram, from + 4 * i)});
    }
    copy(rdram, ctx, game::data::custom_work_entry, r + custom::name, kNameBytes);
    copy(rdram, ctx, game::data::custom_work_entry + custom_work::first_name, r + custom::first, kNameBytes);
    copy(rdram, ctx, game::data::custom_work_entry + custom_work::second_name, r + custom::second, kNameBytes);
    call(rdram, ctx, save_update_checks, {kFirstCustomPart + k});
    const int32_t result = int32_t(call(rdram, ctx, save_write_part, {kFirstCustomPart + k}));
    set_status(rdram, result);
    set_result_u32(ctx, uint32_t(result));
}

// (a0) -> the working entry for any a0 with bit 4 (-1 too), entry a0's record
// for 0..14; 0 for any other number (its record would lie past the buffer) and while no buffer is
// held
void save_custom_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t e = gpr_s32(ctx, reg::a0);
    const uint32_t b = buffer(rdram);
    if ((e & 0x10) != 0) return set_result_u32(ctx, game::data::custom_work_entry);
    if (e < 0 || e >= int32_t(kCustomSlots)) {
        std::fprintf(stderr, "[krv] save_custom_entry: entry %d refused (0..14, or 16..31 the working entry)\n", e);
        return set_result_u32(ctx, 0);
    }
    set_result_u32(ctx, b == 0 ? 0 : record_at(b, uint32_t(e)));
}

namespace {
// A name of entry e: 16 and 17 the working entry's (swapped for the second name), 0..14 the
// stored entry's field; the empty text for any other number and while no buffer is held.
uint32_t entry_name(const uint8_t* rdram, int32_t e, bool second) {
    if (e == 16 || e == 17)
        return (e == 16) != second ? game::data::custom_work_entry + custom_work::first_name
                                   : game::data::custom_work_entry + custom_work::second_name;
    const uint32_t b = buffer(rdram);
    if (e < 0 || e >= int32_t(kCustomSlots) || b == 0) return data::pak_empty_text;
    return record_at(b, uint32_t(e)) + (second ? custom::second : custom::first);
}
} // namespace

// (a0) -> a first name
void save_custom_entry_name::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_name(rdram, gpr_s32(ctx, reg::a0), false));
}

// (a0) -> a second name
void save_custom_entry_name2::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_name(rdram, gpr_s32(ctx, reg::a0), true));
}

// (a0) -> the working kind for any a0 with bit 4 (-1 too), 0 for 15 and
// above, entry a0's kind byte for 0..14; a negative number without bit 4 would read before the
// buffer and is refused (0)
void save_custom_entry_byte::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t e = gpr_s32(ctx, reg::a0);
    const uint32_t b = buffer(rdram);
    uint32_t v = 0;
    if ((e & 0x10) != 0)
        v = rdram_read_u16(rdram, game::data::custom_work_entry + custom_work::kind);
    else if (e < 0)
        std::fprintf(stderr, "[krv] save_custom_entry_byte: entry %d refused (0..14, or bit 4 the working entry)\n", e);
    else if (e < int32_t(kCustomSlots) && b != 0)
        v = rdram_read_u8(rdram, record_at(b, uint32_t(e)) + custom::kind);
    set_result_u32(ctx, v);
}

} // namespace frontend
