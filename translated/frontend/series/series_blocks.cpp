// The series blocks of the save: a database series (part 1), a league (part 2) and a tournament
// (part 3), each a flags word, one code per entrant row and six bytes per match row, the league
// and tournament with their match settings. Packing writes the part; unpacking rebuilds the
// live rows from the buffer.
//
// A league or tournament block whose entrant count (flags AND 15) lies outside 1..8 is taken as
// absent: the rows and tables of the series hold eight entrants at most.
#include <cstdio>

#include "../series_screens.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

using namespace save;

struct Block {
    uint32_t part, flags, settings, entrants, matches, rows;
    const char* name;
};
constexpr Block kDbBlock{1,
                         kDbSeries,
                         0,
                         kDbSeries + series::kEntrantsPlain,
                         kDbSeries + series::kEntrantsPlain + 2 * ms::kEntrants,
                         series::kLeagueRows,
                         "database series"};
constexpr Block kLeagueBlock{2,
                             kLeague,
                             kLeague + series::kSettingsAt,
                             kLeague + series::kEntrantsWithSettings,
                             kLeague + series::kEntrantsWithSettings + 2 * ms::kEntrants,
                             series::kLeagueRows,
                             "league"};
constexpr Block kTournamentBlock{3,
                                 kTournament,
                                 kTournament + series::kSettingsAt,
                                 kTournament + series::kEntrantsWithSettings,
                                 kTournament + series::kEntrantsWithSettings + 2 * ms::kEntrants,
                                 series::kTournamentRows,
                                 "tournament"};
constexpr uint32_t kNoEntrantField = 15, kDbFlag = 0x8000, kPairsFlag = 0x10;
constexpr int32_t kAbsent = -1;

// Whether the buffer holds the block's series; a league or tournament with an entrant count
// outside 1..8 is refused as absent (logged).
bool present(const uint8_t* rdram, const Block& blk) {
    const uint32_t b = buffer(rdram);
    if (b == 0) return false;
    const uint32_t flags = rdram_read_u32(rdram, b + blk.flags);
    if (flags == 0) return false;
    if (blk.settings == 0) return true;
    const uint32_t n = flags & 15;
    if (n >= 1 && n <= ms::kMaxEntrants) return true;
    std::fprintf(stderr, "[krv][save] stored %s with %u entrants refused (1..8); taken as absent\n", blk.name, n);
    return false;
}

uint16_t entrant_code(uint8_t* rdram, RegisterContext* ctx, uint32_t i) {
    const uint32_t row = entrant_at(i);
    const uint32_t number =
        call(rdram, ctx, game::db_number_of, {uint32_t(int32_t(rdram_read_s16(rdram, row + entrant::character)))});
    return uint16_t((number & 0xFF) | (rdram_read_u8(rdram, row + entrant::variant) & 3u) << 8 |
                    (rdram_read_u8(rdram, row + entrant::player) & 7u) << 10 |
                    (rdram_read_u8(rdram, row + entrant::entry) & 7u) << 13);
}
void unpack_entrant(uint8_t* rdram, RegisterContext* ctx, uint32_t i, uint16_t code) {
    const uint32_t row = entrant_at(i);
    const int32_t id = int32_t(call(rdram, ctx, game::db_id_of_number, {code & 0xFFu}));
    rdram_write_u16(rdram, row + entrant::handle, uint16_t(call(rdram, ctx, game::db_resolve, {uint32_t(id)})));
    rdram_write_u16(rdram, row + entrant::character, uint16_t(id));
    rdram_write_u8(rdram, row + entrant::variant, uint8_t(code >> 8 & 3));
    rdram_write_u8(rdram, row + entrant::player, uint8_t(code >> 10 & 7));
    rdram_write_u8(rdram, row + entrant::entry, uint8_t(code >> 13 & 7));
}

void pack_match(uint8_t* rdram, uint32_t r, uint32_t at) {
    const uint32_t row = match_row_at(r);
    const uint32_t word = (rdram_read_u8(rdram, row + match_row::state) & 3u) |
                          (rdram_read_u8(rdram, row + match_row::first) & 15u) << 2 |
                          (rdram_read_u8(rdram, row + match_row::second) & 15u) << 6 |
                          (rdram_read_u8(rdram, row + match_row::method) & 63u) << 10;
    const uint32_t rec = row + match_row::record;
    const uint32_t seconds = uint32_t(rdram_read_u16(rdram, rec + match_record::minutes)) * 60 +
                             rdram_read_u16(rdram, rec + match_record::seconds);
    rdram_write_u16(rdram, at, uint16_t(word));
    rdram_write_u16(rdram, at + 2, uint16_t(seconds));
    rdram_write_u16(rdram, at + 4, rdram_read_u16(rdram, rec + match_record::finish_line));
}
int8_t entrant_field(uint32_t v) { return v == kNoEntrantField ? int8_t(-1) : int8_t(v); }
void unpack_match(uint8_t* rdram, uint32_t r, uint32_t at) {
    const uint32_t row = match_row_at(r), rec = row + match_row::record;
    const uint16_t word = rdram_read_u16(rdram, at), seconds = rdram_read_u16(rdram, at + 2);
    rdram_write_u8(rdram, row + match_row::state, uint8_t(word & 3));
    rdram_write_u8(rdram, row + match_row::first, uint8_t(entrant_field(word >> 2 & 15)));
    rdram_write_u8(rdram, row + match_row::second, uint8_t(entrant_field(word >> 6 & 15)));
    rdram_write_u8(rdram, row + match_row::method, uint8_t(word >> 10 & 63));
    rdram_write_u16(rdram, rec + match_record::minutes, uint16_t(seconds / 60));
    rdram_write_u16(rdram, rec + match_record::seconds, uint16_t(seconds % 60));
    rdram_write_u16(rdram, rec + match_record::finish_line, rdram_read_u16(rdram, at + 4));
}

// The rows into the block, then the part written; the write's result.
int32_t pack(uint8_t* rdram, RegisterContext* ctx, const Block& blk, uint32_t flags) {
    const uint32_t b = buffer_or_log(rdram, "a series block's pack");
    if (b == 0) {
        set_status(rdram, kNoMemory);
        return kNoMemory;
    }
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, b + blk.flags, flags);
    for (uint32_t i = 0; i < ms::kEntrants; ++i)
        rdram_write_u16(rdram, b + blk.entrants + 2 * i, entrant_code(rdram, ctx, i));
    for (uint32_t r = 0; r < blk.rows; ++r) pack_match(rdram, r, b + blk.matches + series::kMatchCodeBytes * r);
    const int32_t result = int32_t(call(rdram, ctx, save_write_part, {blk.part}));
    set_status(rdram, result);
    return result;
}

// The live rows from the block (known present).
void unpack_rows(uint8_t* rdram, RegisterContext* ctx, const Block& blk) {
    const uint32_t b = buffer(rdram);
    StackFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < ms::kEntrants; ++i)
        unpack_entrant(rdram, ctx, i, rdram_read_u16(rdram, b + blk.entrants + 2 * i));
    for (uint32_t r = 0; r < blk.rows; ++r) unpack_match(rdram, r, b + blk.matches + series::kMatchCodeBytes * r);
}

// A league or tournament restored: its mode, entrant count, rows and settings.
void unpack_series(uint8_t* rdram, RegisterContext* ctx, const Block& blk, uint16_t kind) {
    const uint32_t b = buffer(rdram);
    const uint32_t flags = rdram_read_u32(rdram, b + blk.flags);
    rdram_write_u16(rdram, game::data::menu_mode_word, kind);
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(flags & 15));
    rdram_write_u16(rdram, game::data::menu_mode_word,
                    uint16_t(kind | ((flags & kPairsFlag) ? kCatPairs : kCatSingle)));
    unpack_rows(rdram, ctx, blk);
    unpack_settings(rdram, rdram_read_u16(rdram, b + blk.settings), game::data::match_settings);
}

// A block with a bad entrant count is not absent to the flags word: it is refused, not taken for
// "nothing stored" (whose league answer, save_status, may read as restored).
bool refused(const uint8_t* rdram, const Block& blk) {
    const uint32_t b = buffer(rdram);
    return b != 0 && rdram_read_u32(rdram, b + blk.flags) != 0;
}

} // namespace

// save_db_series_present, save_league_present, save_tournament_present -> 0 stored, else -1
void save_db_series_present::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, present(rdram, kDbBlock) ? 0 : uint32_t(kAbsent));
}
void save_league_present::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, present(rdram, kLeagueBlock) ? 0 : uint32_t(kAbsent));
}
void save_tournament_present::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, present(rdram, kTournamentBlock) ? 0 : uint32_t(kAbsent));
}

// -> the write's result: the entry's series code under 0x8000
void save_pack_db_series::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
    if (!zarn::rdram_range_valid(entry, 1)) {
        std::fprintf(stderr, "[krv][save] save_pack_db_series: database entry %08X outside RDRAM; nothing written\n",
                     entry);
        set_status(rdram, kRangeRefused);
        set_result_u32(ctx, uint32_t(kRangeRefused));
        return;
    }
    set_result_u32(ctx, uint32_t(pack(rdram, ctx, kDbBlock, kDbFlag | rdram_read_u8(rdram, entry))));
}

// save_pack_league, save_pack_tournament -> the write's result
void save_pack_league::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t flags = ((rdram_read_u16(rdram, game::data::menu_mode_word) & kModePairs) ? kPairsFlag : 0) |
                           uint16_t(rdram_read_s16(rdram, game::data::comp_entrant_count));
    set_result_u32(ctx, uint32_t(pack(rdram, ctx, kLeagueBlock, flags)));
}
void save_pack_tournament::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t flags = ((rdram_read_u16(rdram, game::data::menu_mode_word) & kModePairs) ? kPairsFlag : 0) |
                           uint16_t(rdram_read_s16(rdram, game::data::comp_entrant_count));
    set_result_u32(ctx, uint32_t(pack(rdram, ctx, kTournamentBlock, flags)));
}

// -> 0 restored (the series code in roster_group), -1 when none is stored
void save_unpack_db_series::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!present(rdram, kDbBlock)) {
        set_result_u32(ctx, uint32_t(kAbsent));
        return;
    }
    unpack_rows(rdram, ctx, kDbBlock);
    rdram_write_u16(rdram, game::data::roster_group,
                    uint16_t(rdram_read_u32(rdram, buffer(rdram) + kDbBlock.flags) & 0xFF));
    set_result_u32(ctx, 0);
}

// -> 0 restored; save_status when none is stored; -1 for a refused block
void save_unpack_league::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!present(rdram, kLeagueBlock)) {
        set_result_u32(ctx, refused(rdram, kLeagueBlock) ? uint32_t(kAbsent) : uint32_t(status(rdram)));
        return;
    }
    unpack_series(rdram, ctx, kLeagueBlock, uint16_t(kKindLeague));
    set_result_u32(ctx, 0);
}

// -> 0 restored, -1 when none is stored
void save_unpack_tournament::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!present(rdram, kTournamentBlock)) {
        set_result_u32(ctx, uint32_t(kAbsent));
        return;
    }
    unpack_series(rdram, ctx, kTournamentBlock, uint16_t(kKindTournament));
    set_result_u32(ctx, 0);
}

} // namespace frontend
