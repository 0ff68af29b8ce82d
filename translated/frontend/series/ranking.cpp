// The character ranking (screen 29): the available characters of the record database by their
// roster numbers, in database order or sorted by one of their match record's values.
#include <cstdio>

#include "../../shared.hpp"
#include "../db_series.hpp"
#include "../stats.hpp"

namespace frontend {

namespace {

// Builds the list behind the ranking screen as 32-bit roster numbers in stats_row_copy, with its
// length in menu_list_extent. Collecting walks the database groups and keeps the unlocked
// characters; building stores the length and then, for a non-zero key, sorts the numbers by a
// value looked up in the character records. Entering the screen builds the list with key 0, which
// keeps database order.
constexpr uint32_t kScreenRanking = 29, kRankingGroups = 9, kKeys = 6;
constexpr uint32_t kRankingRoom = 100;
constexpr uint32_t kRecordId = 2, kRecordNumber = 4;

uint32_t collect(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t n = 0;
    for (uint32_t g = 0; g < kRankingGroups; ++g) {
        const uint32_t header = game::data::db_groups + kDbGroupHeaderBytes * g;
        const uint32_t records = rdram_read_u32(rdram, header + db_group::records);
        // The count is read as signed, so a zero or negative count skips the group.
        const int32_t count = rdram_read_s32(rdram, header + db_group::count);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t rec = rdram_read_u32(rdram, records + 4 * uint32_t(i));
            const uint32_t id = rdram_read_u16(rdram, rec + kRecordId);
            if (int32_t(call(rdram, ctx, roster_is_unlocked, {id})) == 0) continue;
            const uint32_t number = rdram_read_u8(rdram, rec + kRecordNumber);
            // A number past the records has no record to show or sort by.
            if (number >= kCharRecordCount) {
                std::fprintf(
                    stderr,
                    "[krv] ranking_collect: character %04X has roster number %u past the %u records; left out\n", id,
                    number, kCharRecordCount);
                continue;
            }
            // The list's room ends where the list length is kept.
            if (n == kRankingRoom) {
                std::fprintf(stderr, "[krv] ranking_collect: more than %u characters available; the list stops at %u\n",
                             kRankingRoom, kRankingRoom);
                return n;
            }
            rdram_write_u32(rdram, data::stats_row_copy + 4 * n++, number);
        }
    }
    return n;
}

// The length is stored before the key is looked at, so a refused key still leaves a usable list in
// database order. Keys 1..5 select consecutive 32-bit values of the record: key 3 reads at byte 8.
void build(uint8_t* rdram, RegisterContext* ctx, int32_t key) {
    const uint32_t n = call(rdram, ctx, ranking_collect, {});
    rdram_write_u32(rdram, data::menu_list_extent, n);
    if (key == 0) return;
    if (!index_ok("ranking_build", "sort key", key, kKeys)) return;
    const uint32_t field = 4 * uint32_t(key - 1);
    // Reads through the list on each call, so after a swap value(i) already belongs to the new
    // entry. The lookup relies on ranking_collect having dropped numbers past the records.
    auto value = [&](uint32_t pos) {
        return rdram_read_s32(rdram, char_record_at(rdram_read_u32(rdram, data::stats_row_copy + 4 * pos)) + field);
    };
    // Sorts from highest to lowest by exchange. Equal values can change their order: A 3, B 3, C 5
    // becomes C, B, A. Writing i + 1 < n keeps an empty list out, where n - 1 would wrap around.
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (value(i) < value(j)) {
                const uint32_t a = rdram_read_u32(rdram, data::stats_row_copy + 4 * i);
                rdram_write_u32(rdram, data::stats_row_copy + 4 * i,
                                rdram_read_u32(rdram, data::stats_row_copy + 4 * j));
                rdram_write_u32(rdram, data::stats_row_copy + 4 * j, a);
            }
}

} // namespace

// -> the number of characters listed
void ranking_collect::body(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, collect(rdram, ctx)); }

// (sort key 0..5)
void ranking_build::body(uint8_t* rdram, RegisterContext* ctx) { build(rdram, ctx, gpr_s32(ctx, reg::a0)); }

void ranking_screen_enter::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, ranking_build, {0});
    const uint32_t el = screen_element(rdram, kScreenRanking, 14u);
    // An element address of 0 means there is nothing to write to; the screen's current entry is
    // set regardless.
    if (el != 0) rdram_write_u16(rdram, el + element_rec::param2, 0x770C);
    rdram_write_u16(rdram, screen_at(kScreenRanking) + screen_rec::current, 8);
}

} // namespace frontend
