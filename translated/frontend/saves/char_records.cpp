// Every character's match record: the outcome of a match added for the characters of its four
// slots, the total and the win ratio derived, and the records packed into the save, three 20-bit
// counts in 8 bytes per character.
#include <cstdio>

#include "../../shared.hpp"
#include "../series_steps.hpp"
#include "../stats.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace save;

namespace {

constexpr int32_t kWon = 1, kLost = 2, kNoWinner = 3;

bool record_ok(uint32_t at, uint32_t bytes, const char* routine) {
    if (zarn::rdram_range_valid(at, bytes)) return true;
    std::fprintf(stderr, "[krv] %s: record %08X outside RDRAM refused\n", routine, at);
    return false;
}

void update_totals(uint8_t* rdram, uint32_t rec) {
    const uint32_t w = rdram_read_u32(rdram, rec + char_record::wins);
    const uint32_t total =
        w + rdram_read_u32(rdram, rec + char_record::losses) + rdram_read_u32(rdram, rec + char_record::draws);
    rdram_write_u32(rdram, rec + char_record::total, total);
    rdram_write_u32(rdram, rec + char_record::ratio, per_mille(w, total));
}

uint32_t ceiling(uint32_t v) { return v >= kCountCeiling + 1 ? kCountCeiling : v; }

} // namespace

// (record): the total and the ratio from the three counts
void stats_update_totals::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    if (record_ok(rec, char_record::kBytes, "stats_update_totals")) update_totals(rdram, rec);
}

// The last match's outcome for the characters of the four slots
void stats_record_match::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const int32_t id = rdram_read_s32(rdram, game::data::slot_character + 4 * slot);
        if (id < 0) continue;
        // The number byte can name no record: such a slot adds nothing.
        const int32_t n = int32_t(call(rdram, ctx, game::db_number_of, {uint32_t(id)}));
        if (!index_ok("stats_record_match", "roster number", n, kCharRecordCount)) continue;
        const uint32_t rec = char_record_at(uint32_t(n));
        const int32_t outcome = int32_t(call(rdram, ctx, menu_side_outcome, {slot}));
        const uint32_t field = outcome == kWon        ? char_record::wins
                               : outcome == kLost     ? char_record::losses
                               : outcome == kNoWinner ? char_record::draws
                                                      : 0;
        if (field != 0) rdram_write_u32(rdram, rec + field, rdram_read_u32(rdram, rec + field) + 1);
        call(rdram, ctx, stats_update_totals, {rec});
    }
}

// (record, entry): counts at the ceiling first, in the record too
void save_pack_char_record::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), entry = gpr_u32(ctx, reg::a1);
    if (!record_ok(rec, char_record::kBytes, "save_pack_char_record") ||
        !record_ok(entry, kCharEntryBytes, "save_pack_char_record"))
        return;
    uint32_t c[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = rec + char_record::wins + 4 * i;
        c[i] = ceiling(rdram_read_u32(rdram, at));
        rdram_write_u32(rdram, at, c[i]);
    }
    const uint32_t w = c[0], l = c[1], d = c[2];
    rdram_write_u16(rdram, entry + 0, uint16_t(w));
    rdram_write_u16(rdram, entry + 2, uint16_t((w >> 16 & 0xF) | (l & 0xFFF) << 4));
    rdram_write_u16(rdram, entry + 4, uint16_t((l >> 12 & 0xFF) | (d & 0xFF) << 8));
    rdram_write_u16(rdram, entry + 6, uint16_t(d >> 8 & 0xFFF));
}

// (record, entry): the counts, then the total and the ratio
void save_unpack_char_record::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), entry = gpr_u32(ctx, reg::a1);
    if (!record_ok(rec, char_record::kBytes, "save_unpack_char_record") ||
        !record_ok(entry, kCharEntryBytes, "save_unpack_char_record"))
        return;
    const uint32_t h0 = rdram_read_u16(rdram, entry), h1 = rdram_read_u16(rdram, entry + 2),
                   h2 = rdram_read_u16(rdram, entry + 4), h3 = rdram_read_u16(rdram, entry + 6);
    rdram_write_u32(rdram, rec + char_record::wins, ceiling((h1 & 0xF) << 16 | h0));
    rdram_write_u32(rdram, rec + char_record::losses, ceiling((h2 & 0xFF) << 12 | h1 >> 4));
    rdram_write_u32(rdram, rec + char_record::draws, ceiling((h3 & 0xFFF) << 8 | h2 >> 8));
    update_totals(rdram, rec);
}

// -> the write's result, kept in save_status
void save_store_char_records::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_store_char_records");
    if (b == 0) {
        set_status(rdram, kNoMemory);
        set_result_u32(ctx, uint32_t(kNoMemory));
        return;
    }
    for (uint32_t n = 0; n < kCharRecordCount; ++n)
        call(rdram, ctx, save_pack_char_record, {char_record_at(n), b + kCharRecords + kCharEntryBytes * n});
    const int32_t r = int32_t(call(rdram, ctx, save_write_part, {kCharRecordsPart}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// -> 0 (the buffer only)
void save_load_char_records::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_load_char_records");
    if (b != 0)
        for (uint32_t n = 0; n < kCharRecordCount; ++n)
            call(rdram, ctx, save_unpack_char_record, {char_record_at(n), b + kCharRecords + kCharEntryBytes * n});
    set_result_u32(ctx, 0);
}

} // namespace frontend
