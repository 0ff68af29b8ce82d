// Competitions: the 16 entrant rows and 32 match rows of the menu state, their accessors, the
// free-variant search, entrant and side names, the match slots' words, the league's pairings and
// points, the tournament bracket with its winners and columns, and the step that turns the last
// match's result into the series' next state.
//
// Entrant numbers and states read back from rows (which a restored save fills) are checked
// before they index a table: 0xFF is "none", never an index.
#include <cstdio>

#include "../../shared.hpp"
#include "../menu_state.hpp"
#include "../requests.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Keeps the state of team, tournament and league series in entrant rows and match rows. Entrants
// are set up first, then league_setup_rows or tournament_setup_bracket fills the match rows. After
// a match comp_series_step works in two stages. While result_word is non-zero it records the
// outcome and clears the word; calls after that wait for the screen to settle, choose the next row
// and post a request when the series is over. The rows hold entrant numbers, not characters, so
// names and players are looked up through the entrant rows.
constexpr uint32_t kVariants = 4; // the variant count the roster database gives every character
constexpr uint32_t kSlots = 4;
constexpr uint32_t kFinalCode = 15;
constexpr uint32_t kRecordSlots = 5; // match records 0..4 (match_record_at) the record index may name
constexpr int32_t kSoundResult = 1039;
// An entrant's column moves 4 units per call, and rounds are 32 apart, so one round takes eight
// calls of tournament_step_columns.
constexpr int32_t kColumnStep = 4, kColumnRound = 32, kChampionColumn = 224;
constexpr uint32_t kTeamTwoFirst = 5;
constexpr uint32_t kTeamElements = 22, kBracketElements = 9, kChampionElement = 16, kLeagueCellA = 34,
                   kLeagueCellB = 35;

uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
bool db_series(const uint8_t* rdram) { return (mode_word(rdram) & kModeDbSeries) != 0; }
uint32_t kind_of(const uint8_t* rdram) { return mode_word(rdram) & kModeKind; }
// The sign carries meaning: a positive number is an entrant in play, while a hidden one is stored
// negated and an empty row holds -1.
int16_t character_of(const uint8_t* rdram, uint32_t row) {
    return rdram_read_s16(rdram, entrant_at(row) + entrant::character);
}

bool row_arg(const RegisterContext* ctx, unsigned r, const char* routine, uint32_t& out) {
    return index_arg(ctx, r, routine, "entrant row", ms::kEntrants, out);
}
bool match_arg(const RegisterContext* ctx, unsigned r, const char* routine, uint32_t& out) {
    const int32_t v = gpr_s32(ctx, r);
    if (!index_ok(routine, "match row", v, ms::kMatchRows)) return false;
    out = uint32_t(v);
    return true;
}
bool slot_arg(const RegisterContext* ctx, const char* routine, uint32_t& out) {
    const int32_t v = gpr_s32(ctx, reg::a0);
    if (!index_ok(routine, "slot", v, kSlots)) return false;
    out = uint32_t(v);
    return true;
}

// Sets up a row as not played. An entrant of -1 is stored as 0xFF, and the method and match record
// bytes keep their old contents.
void set_row(uint8_t* rdram, uint32_t r, int32_t first, int32_t second) {
    const uint32_t row = match_row_at(r);
    rdram_write_u8(rdram, row + match_row::state, 0);
    rdram_write_u8(rdram, row + match_row::first, uint8_t(first));
    rdram_write_u8(rdram, row + match_row::second, uint8_t(second));
}

// The pairing row of entrants a and b (a != b, both 0..7), or -1 (logged) when the table names a
// row beyond the 32.
int32_t pairing_row(const uint8_t* rdram, int32_t a, int32_t b) {
    // Both orders of a pair lead to the same row. Equal entrants are not caught here; the callers
    // sort them out before.
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    if (lo < 0 || hi >= int32_t(ms::kMaxEntrants)) return -1;
    // The table gives a signed base for the lower entrant, and the higher entrant is added to it.
    // If the base for entrant 0 were -1, the pair (0, 1) would land on row 0 and (0, 2) on row 1.
    const int32_t row = rdram_read_s8(rdram, data::league_pairing_index + uint32_t(lo)) + hi;
    if (row >= 0 && row < int32_t(ms::kMatchRows)) return row;
    std::fprintf(stderr, "[krv][comp] pairing (%d, %d) names match row %d (0..31); left out\n", lo, hi, row);
    return -1;
}

// Turns a result to the other side's view; 0 (not played) and 3 (draw) look the same from both.
int32_t swap_won_lost(int32_t s) { return s == 1 ? 2 : s == 2 ? 1 : s; }

// The bracket list for n entrants, when its n - 1 words lie in RDRAM.
uint32_t bracket_list(const uint8_t* rdram, int32_t n) {
    // Fewer than two entrants have no match. The table is indexed by the entrant count itself, and
    // n entrants need n - 1 words: eight read the pointer at +32 and use seven words.
    if (n < 2) return 0;
    const uint32_t list = rdram_read_u32(rdram, data::bracket_lists + 4 * uint32_t(n));
    if (zarn::rdram_range_valid(list, 4u * uint32_t(n - 1))) return list;
    std::fprintf(stderr, "[krv][comp] bracket list %08X for %d entrants lies outside RDRAM; no bracket rows\n", list,
                 n);
    return 0;
}
// A word holds the round in bits 12 to 14, the first side in bits 8 to 11, the second in bits 4 to
// 7 and the winner's code in bits 0 to 3. For example, 0x1018 is round 1, entrant 0 against
// entrant 1, with the winner known to later rows as code 8.
uint32_t bracket_word(const uint8_t* rdram, uint32_t list, uint32_t r) { return rdram_read_u32(rdram, list + 4 * r); }

void set_column_target(uint8_t* rdram, int32_t e, int32_t target) {
    // The number comes from a match row, which may hold a restored value, so it is checked before
    // it becomes an index.
    if (e >= 0 && e < int32_t(ms::kMaxEntrants))
        rdram_write_u16(rdram, game::data::tournament_target_columns + 2 * uint32_t(e), uint16_t(target));
    else
        std::fprintf(stderr, "[krv][comp] bracket entrant %d has no column (0..7)\n", e);
}

} // namespace

// ---- entrant rows ----

// (block address)
void comp_reset_entrant_block::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = gpr_u32(ctx, reg::a0);
    if (!zarn::rdram_range_valid(b, 8)) {
        std::fprintf(stderr, "[krv] comp_reset_entrant_block: block %08X outside RDRAM refused\n", b);
        return;
    }
    const uint8_t reset[8] = {0xFF, 50, 50, 50, 50, 50, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) rdram_write_u8(rdram, b + i, reset[i]);
}

namespace {
void reset_rows(uint8_t* rdram, RegisterContext* ctx, uint32_t from) {
    StackFrame frame(ctx, 0x20);
    for (uint32_t i = from; i < ms::kEntrants; ++i) {
        // An empty row has handle and character -1, variant 0 and entry byte 5. The player byte
        // survives the reset, because comp_set_entrant does not write it.
        call(rdram, ctx, comp_set_entrant, {i, uint32_t(-1), uint32_t(-1), 0, 5});
        call(rdram, ctx, comp_reset_entrant_block, {entrant_at(i) + entrant::block});
    }
}
} // namespace

void comp_reset_entrants::body(uint8_t* rdram, RegisterContext* ctx) {
    reset_rows(rdram, ctx, 0);
    rdram_write_u32(rdram, game::data::comp_pick_index, 0);
    rdram_write_u32(rdram, data::menu_marker_entry, 0);
}

// Rows 0 and 1 keep their entrants, and the pick index and marker entry are left alone.
void comp_reset_entrants_from_two::body(uint8_t* rdram, RegisterContext* ctx) { reset_rows(rdram, ctx, 2); }

namespace {
void set_entrant(uint8_t* rdram, RegisterContext* ctx, const char* routine, bool with_player) {
    uint32_t i;
    if (!row_arg(ctx, reg::a0, routine, i)) return;
    const uint32_t row = entrant_at(i);
    rdram_write_u16(rdram, row + entrant::handle, uint16_t(gpr_u32(ctx, reg::a1)));
    rdram_write_u16(rdram, row + entrant::character, uint16_t(gpr_u32(ctx, reg::a2)));
    rdram_write_u8(rdram, row + entrant::variant, uint8_t(gpr_u32(ctx, reg::a3)));
    // Only four arguments travel in a0 to a3; the fifth and sixth are fetched with arg_u32.
    rdram_write_u8(rdram, row + entrant::entry, uint8_t(arg_u32(rdram, ctx, 4)));
    if (with_player) rdram_write_u8(rdram, row + entrant::player, uint8_t(arg_u32(rdram, ctx, 5)));
}
} // namespace

// (row, handle, character, variant, entry byte)
void comp_set_entrant::body(uint8_t* rdram, RegisterContext* ctx) {
    set_entrant(rdram, ctx, "comp_set_entrant", false);
}
// (row, handle, character, variant, entry byte, player)
void comp_set_entrant_full::body(uint8_t* rdram, RegisterContext* ctx) {
    set_entrant(rdram, ctx, "comp_set_entrant_full", true);
}

// (row)
void comp_hide_entrant::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    if (!row_arg(ctx, reg::a0, "comp_hide_entrant", i)) return;
    const int16_t c = character_of(rdram, i);
    // Only a positive number is negated, so hiding a row twice does not bring it back. The hidden
    // character no longer counts as an entrant and no longer blocks its variants.
    if (c > 0) rdram_write_u16(rdram, entrant_at(i) + entrant::character, uint16_t(-c));
}

// -> rows holding a character
void comp_count_entrants::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < ms::kEntrants; ++i) n += character_of(rdram, i) > 0 ? 1 : 0;
    set_result_u32(ctx, n);
}

// (row) -> player byte
void comp_entrant_player::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    set_result_u32(ctx, row_arg(ctx, reg::a0, "comp_entrant_player", i)
                            ? rdram_read_u8(rdram, entrant_at(i) + entrant::player)
                            : 0);
}

// (side) -> the player byte of the side's (first) row
void comp_side_player::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t side = gpr_s32(ctx, reg::a0);
    const bool one_per_side = (mode_word(rdram) & (kCatSingle | kCatFour)) != 0;
    // With one entrant per side the side is the row. Otherwise a side has two rows, and side 1
    // starts at row 2.
    const int32_t row = one_per_side ? side : 2 * side;
    set_result_u32(ctx, index_ok("comp_side_player", "side row", row, ms::kEntrants)
                            ? rdram_read_u8(rdram, entrant_at(uint32_t(row)) + entrant::player)
                            : 0);
}

namespace {
// A database text of the row's character in its variant (the database's first entry for a bad row).
uint32_t entrant_text(uint8_t* rdram, RegisterContext* ctx, uint32_t row, uint32_t routine_at) {
    StackFrame frame(ctx, 0x20);
    const uint32_t r = entrant_at(row);
    return call(
        rdram, ctx, routine_at,
        {uint32_t(int32_t(rdram_read_s16(rdram, r + entrant::character))), rdram_read_u8(rdram, r + entrant::variant)});
}
uint32_t entrant_query(uint8_t* rdram, RegisterContext* ctx, uint32_t row, uint32_t routine_at) {
    StackFrame frame(ctx, 0x20);
    return call(rdram, ctx, routine_at, {uint32_t(int32_t(character_of(rdram, row)))});
}
} // namespace

// (row) -> the character's name in its variant
void comp_entrant_name::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    // A refused row falls back to row 0, so the lookup still has an entry to name.
    if (!row_arg(ctx, reg::a0, "comp_entrant_name", i)) i = 0;
    set_result_u32(ctx, entrant_text(rdram, ctx, i, game::db_entry_of));
}
// (row) -> its short name
void comp_entrant_name2::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    if (!row_arg(ctx, reg::a0, "comp_entrant_name2", i)) i = 0;
    set_result_u32(ctx, entrant_text(rdram, ctx, i, game::db_entry_name_of));
}

// (side) -> the side's name: a pair's short names joined, else the entrant's name
void comp_side_name::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t side = gpr_s32(ctx, reg::a0);
    if ((mode_word(rdram) & kModeCategory) == kCatPairs) {
        // Side s of a pair is made of rows 2s and 2s + 1, so side 1 joins the short names of rows
        // 2 and 3.
        const uint32_t a = call(rdram, ctx, comp_entrant_name2, {uint32_t(2 * side)});
        const uint32_t b = call(rdram, ctx, comp_entrant_name2, {uint32_t(2 * side + 1)});
        set_result_u32(ctx, call(rdram, ctx, text_join_cached, {a, b}));
        return;
    }
    set_result_u32(ctx, call(rdram, ctx, comp_entrant_name, {uint32_t(side)}));
}

// (row)
void comp_entrant_query_a::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    if (!row_arg(ctx, reg::a0, "comp_entrant_query_a", i)) i = 0;
    set_result_u32(ctx, entrant_query(rdram, ctx, i, game::db_const_zero));
}
// (row)
void comp_entrant_query_b::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t i;
    if (!row_arg(ctx, reg::a0, "comp_entrant_query_b", i)) i = 0;
    set_result_u32(ctx, entrant_query(rdram, ctx, i, game::db_const_one));
}

namespace {
bool variant_in_use(const uint8_t* rdram, int32_t c, int32_t v) {
    if (v < 0 || v >= int32_t(kVariants)) return false;
    // In a database series, or for kind 8, one row holding the character blocks all of its
    // variants, so the same character cannot be entered twice there.
    const bool any_variant = db_series(rdram) || kind_of(rdram) == 8;
    for (uint32_t i = 0; i < ms::kEntrants; ++i) {
        // Hidden rows hold the negated number and do not match a positive character, so their
        // variants count as free.
        if (character_of(rdram, i) != c) continue;
        if (any_variant || rdram_read_u8(rdram, entrant_at(i) + entrant::variant) == uint32_t(v)) return true;
    }
    return false;
}
int32_t first_free_variant(const uint8_t* rdram, int32_t c) {
    // A shortcut: the loop would also end in -1, since in a database series row 0 already blocks
    // the character's variants.
    if (db_series(rdram) && c == character_of(rdram, 0)) return -1;
    for (int32_t v = 0; v < int32_t(kVariants); ++v)
        if (!variant_in_use(rdram, c, v)) return v;
    return -1;
}
} // namespace

// (character, variant) -> -1 when a row holds it, else 0
void comp_variant_in_use::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, variant_in_use(rdram, arg_s16(ctx, reg::a0), gpr_s32(ctx, reg::a1)) ? uint32_t(-1) : 0);
}

// (character) -> variant or -1
void comp_first_free_variant::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(first_free_variant(rdram, arg_s16(ctx, reg::a0))));
}

// (character, current, step) -> the next free variant that way, or current
void comp_next_free_variant::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t c = arg_s16(ctx, reg::a0), cur = gpr_s32(ctx, reg::a1), step = gpr_s32(ctx, reg::a2);
    int32_t result = cur;
    // The search runs only when some variant is free; otherwise the current one is returned, even
    // if a row holds it.
    if (first_free_variant(rdram, c) >= 0) {
        // A step other than +1 or -1 could cycle without meeting the current variant again: the
        // search ends after one round of every variant.
        int32_t v = cur + step;
        // From 3 with step 1 the search tests 0, 1 and 2 and stops on meeting 3 again. From 1 with
        // step 2 it tests 3, then 0 and 2 in turn without reaching 1, and the limit of eight tries
        // ends it.
        for (uint32_t tries = 0; tries < 2 * kVariants; ++tries) {
            // Running over an end restarts at the opposite end and does not carry the excess: 5
            // becomes 0, not 1.
            if (v >= int32_t(kVariants))
                v = 0;
            else if (v < 0)
                v = int32_t(kVariants) - 1;
            if (v == cur) break;
            if (!variant_in_use(rdram, c, v)) {
                result = v;
                break;
            }
            v += step;
        }
    }
    set_result_u32(ctx, uint32_t(result));
}

// ---- the match slots ----

// (slot) -> selected character, -1 for a slot not in use
void slot_character::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    // A refused slot answers -1 as well, the same as one that is not in use.
    set_result_u32(ctx, slot_arg(ctx, "slot_character", s) ? rdram_read_u32(rdram, game::data::slot_character + 4 * s)
                                                           : uint32_t(-1));
}

namespace {
void slot_text(uint8_t* rdram, RegisterContext* ctx, const char* routine, uint32_t routine_at) {
    uint32_t s;
    // A bad slot number is replaced by slot 0, so the text lookup below still has a character and
    // variant to work with.
    if (!slot_arg(ctx, routine, s)) s = 0;
    StackFrame frame(ctx, 0x20);
    set_result_u32(ctx, call(rdram, ctx, routine_at,
                             {rdram_read_u32(rdram, game::data::slot_character + 4 * s),
                              rdram_read_u32(rdram, game::data::slot_variant + 4 * s)}));
}
} // namespace

// (slot)
void slot_character_name::body(uint8_t* rdram, RegisterContext* ctx) {
    slot_text(rdram, ctx, "slot_character_name", game::db_entry_of);
}
// (slot)
void slot_character_name2::body(uint8_t* rdram, RegisterContext* ctx) {
    slot_text(rdram, ctx, "slot_character_name2", game::db_entry_name_of);
}

// (slot) -> the database's answer for the slot's character, 82 for 0
void slot_character_query::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    if (!slot_arg(ctx, "slot_character_query", s)) s = 0;
    StackFrame frame(ctx, 0x20);
    const int32_t v =
        int32_t(call(rdram, ctx, game::db_const_zero, {rdram_read_u32(rdram, game::data::slot_character + 4 * s)}));
    set_result_u32(ctx, v == 0 ? 82 : uint32_t(v));
}

// (slot) -> pad port + 1
void slot_pad_port::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    // Ports are stored plus one, so the 0 returned for a refused slot names no port.
    set_result_u32(ctx, slot_arg(ctx, "slot_pad_port", s) ? rdram_read_u32(rdram, game::data::slot_pad + 4 * s) : 0);
}
// (slot)
void slot_extra_word::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t s;
    set_result_u32(ctx,
                   slot_arg(ctx, "slot_extra_word", s) ? rdram_read_u32(rdram, game::data::slot_param + 4 * s) : 0);
}

// ---- match rows ----

void comp_clear_match_rows::body(uint8_t* rdram, RegisterContext*) {
    // The rows are left in state 0 without entrants, and the series position goes back to row 0.
    for (uint32_t r = 0; r < ms::kMatchRows; ++r) set_row(rdram, r, -1, -1);
    rdram_write_u32(rdram, game::data::fe_series_row, 0);
}

// (row, first, second)
void comp_set_match_row::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    if (match_arg(ctx, reg::a0, "comp_set_match_row", r))
        set_row(rdram, r, gpr_s32(ctx, reg::a1), gpr_s32(ctx, reg::a2));
}

// (row) -> state, signed
void comp_match_row_state::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    // A refused row reports kNoMatch, the state that also marks rows outside the bracket, and not
    // 0, which would mean a match still to play.
    set_result_u32(ctx, match_arg(ctx, reg::a0, "comp_match_row_state", r)
                            ? uint32_t(int32_t(rdram_read_s8(rdram, match_row_at(r) + match_row::state)))
                            : uint32_t(kNoMatch));
}

// (row, first word address, second word address)
void comp_match_row_entrants::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    if (!match_arg(ctx, reg::a0, "comp_match_row_entrants", r)) return;
    const uint32_t a = gpr_u32(ctx, reg::a1), b = gpr_u32(ctx, reg::a2);
    // Both addresses are checked before either is written, so a refusal leaves the two words
    // unchanged.
    if (!zarn::rdram_range_valid(a, 4) || !zarn::rdram_range_valid(b, 4)) {
        std::fprintf(stderr, "[krv] comp_match_row_entrants: words %08X, %08X outside RDRAM refused\n", a, b);
        return;
    }
    rdram_write_u32(rdram, a, uint32_t(row_entrant(rdram, r, match_row::first)));
    rdram_write_u32(rdram, b, uint32_t(row_entrant(rdram, r, match_row::second)));
}

// (row), comp_match_row_second (row) -> the entrant, -1 for none
void comp_match_row_first::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    set_result_u32(ctx, match_arg(ctx, reg::a0, "comp_match_row_first", r)
                            ? uint32_t(row_entrant(rdram, r, match_row::first))
                            : uint32_t(-1));
}
void comp_match_row_second::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    set_result_u32(ctx, match_arg(ctx, reg::a0, "comp_match_row_second", r)
                            ? uint32_t(row_entrant(rdram, r, match_row::second))
                            : uint32_t(-1));
}

// (row address, state): the state, the finishing method and the match record
void comp_store_match_result::body(uint8_t* rdram, RegisterContext* ctx) {
    // Takes the address of a row and not its number, so the callers bound the row before they
    // compute it. The row's entrants are not touched.
    const uint32_t row = gpr_u32(ctx, reg::a0);
    const uint8_t state = uint8_t(gpr_u32(ctx, reg::a1));
    if (!zarn::rdram_range_valid(row, match_row::kBytes)) {
        std::fprintf(stderr, "[krv] comp_store_match_result: row %08X outside RDRAM refused\n", row);
        return;
    }
    StackFrame frame(ctx, 0x20);
    rdram_write_u8(rdram, row + match_row::state, state);
    rdram_write_u8(rdram, row + match_row::method, uint8_t(call(rdram, ctx, menu_result_flag_index, {})));
    // The record index comes from the match: one naming no record copies an empty one.
    const int32_t k = rdram_read_s16(rdram, game::data::match_record_index);
    const bool known = index_ok("comp_store_match_result", "match record", k, kRecordSlots);
    // The whole record is written either way, so a row does not keep bytes of an earlier match
    // when the index is bad.
    for (uint32_t i = 0; i < kMatchRecordBytes; ++i)
        rdram_write_u8(rdram, row + match_row::record + i,
                       known ? rdram_read_u8(rdram, match_record_at(uint32_t(k)) + i) : 0);
}

// (row, state)
void comp_record_match_result::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t r;
    if (!match_arg(ctx, reg::a0, "comp_record_match_result", r)) return;
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, comp_store_match_result, {match_row_at(r), gpr_u32(ctx, reg::a1)});
}

// (state): on the row at the series position
void comp_record_current_result::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t p = series_position(rdram);
    // Without a valid series position there is no row to write, and the result is dropped.
    if (p < 0) return;
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, comp_store_match_result, {match_row_at(uint32_t(p)), gpr_u32(ctx, reg::a0)});
}

// ---- league ----

// (a, b) -> the pairing's row, -1 when a = b
void league_match_row_index::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0), b = gpr_s32(ctx, reg::a1);
    set_result_u32(ctx, uint32_t(a == b ? -1 : pairing_row(rdram, a, b)));
}

// Every pairing i < j, the smaller entrant first
void league_setup_rows::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    // n entrants give n(n - 1)/2 pairings, so eight need 28 of the 32 rows. Setting a row puts its
    // state back to 0, which makes this a step for the start of a league and not for one under
    // way.
    for (int32_t i = 0; i < entrant_count(rdram) - 1; ++i)
        for (int32_t j = i + 1; j < entrant_count(rdram); ++j) {
            const int32_t row = int32_t(call(rdram, ctx, league_match_row_index, {uint32_t(i), uint32_t(j)}));
            if (row >= 0) call(rdram, ctx, comp_set_match_row, {uint32_t(row), uint32_t(i), uint32_t(j)});
        }
}

// (a, b, result seen from a)
void league_record_result::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0), b = gpr_s32(ctx, reg::a1), r = gpr_s32(ctx, reg::a2);
    const int32_t n = entrant_count(rdram);
    if (a == b || a < 0 || a >= n || b < 0 || b >= n) return;
    const int32_t row = pairing_row(rdram, a, b);
    if (row < 0) return;
    // A row keeps the result as the lower entrant sees it. If entrant 5 beats entrant 2, the call
    // (5, 2, 1) stores 2; league_match_result then gives 1 for (5, 2) and 2 for (2, 5).
    const int32_t stored = (a < b ? r : swap_won_lost(r)) & 3;
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, comp_store_match_result, {match_row_at(uint32_t(row)), uint32_t(stored)});
}

// (a, b) -> seen from a: 0 not played, 1 won, 2 lost, 3 draw, 4 for a = b
void league_match_result::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0), b = gpr_s32(ctx, reg::a1);
    const int32_t n = entrant_count(rdram);
    int32_t result = 0;
    if (a == b) {
        result = 4;
    } else if (a >= 0 && a < n && b >= 0 && b < n) {
        const int32_t row = pairing_row(rdram, a, b);
        // A pairing without a row counts as not played.
        const int32_t s = row < 0 ? 0 : rdram_read_s8(rdram, match_row_at(uint32_t(row)) + match_row::state);
        result = a < b ? s : swap_won_lost(s);
    }
    set_result_u32(ctx, uint32_t(result));
}

// 3 a win, 1 a draw
void league_tally_points::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    for (int32_t i = 0; i < n; ++i) {
        // Points are added up from the rows on each call and not carried over, so tallying twice
        // changes nothing. Two wins, a draw and a loss give 3 + 3 + 1 + 0 = 7; the entrant's
        // result against itself is 4 and adds nothing.
        int32_t points = 0;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t r = int32_t(call(rdram, ctx, league_match_result, {uint32_t(i), uint32_t(j)}));
            points += r == 1 ? 3 : r == 3 ? 1 : 0;
        }
        rdram_write_u16(rdram, game::data::league_points + 2 * uint32_t(i), uint16_t(points));
    }
}

// ---- tournament ----

// Rows 0..n-2 from the bracket list, the rest no match
void tournament_setup_bracket::body(uint8_t* rdram, RegisterContext*) {
    const int32_t n = entrant_count(rdram);
    const uint32_t list = bracket_list(rdram, n);
    // Without a list no bracket row is filled, and the second loop marks everything from row 0 to
    // the champion row as no match.
    const int32_t rows = list != 0 ? n - 1 : 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t w = bracket_word(rdram, list, uint32_t(r));
        const int32_t first = int32_t(w >> 8 & 0xF), second = int32_t(w >> 4 & 0xF);
        // Codes below n are entrants. A code of n or more stands for the winner of another row, so
        // that side stays empty until tournament_advance_winner fills it.
        set_row(rdram, uint32_t(r), first < n ? first : -1, second < n ? second : -1);
    }
    // From row n - 1 (row 0 for fewer than two entrants) to the champion row.
    for (int32_t r = rows; r <= int32_t(ms::kChampionRow); ++r) {
        set_row(rdram, uint32_t(r), -1, -1);
        // This has to follow set_row, which has just put the state to 0.
        rdram_write_u8(rdram, match_row_at(uint32_t(r)) + match_row::state, uint8_t(kNoMatch));
    }
}

// After a restore, the rows past the bracket and the champion row empty
void tournament_refresh_bracket::body(uint8_t* rdram, RegisterContext*) {
    const int32_t n = entrant_count(rdram);
    // The bracket rows themselves keep their restored entrants. With eight entrants the clearing
    // starts at row 7, and the state bytes are not changed.
    for (int32_t r = n > 0 ? n - 1 : 0; r <= int32_t(ms::kChampionRow); ++r) {
        rdram_write_u8(rdram, match_row_at(uint32_t(r)) + match_row::first, kNoEntrant);
        rdram_write_u8(rdram, match_row_at(uint32_t(r)) + match_row::second, kNoEntrant);
    }
}

// (winner code, winner entrant)
void tournament_advance_winner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = gpr_u32(ctx, reg::a0);
    const int32_t e = gpr_s32(ctx, reg::a1);
    if (code == kFinalCode) {
        // The final has no later row to feed, so its winner is stored as both sides of the
        // champion row.
        set_row(rdram, ms::kChampionRow, e, e);
        element_flags_clear(rdram, screen_element(rdram, kScreenTournament, kChampionElement), kElPending);
        return;
    }
    const int32_t n = entrant_count(rdram);
    const uint32_t list = bracket_list(rdram, n);
    if (list == 0) return;
    // Looks for the row that waits for this winner code. With code 8 and a later word 0x289C, the
    // first side matches and the entrant goes there; the search ends at the first match.
    for (uint32_t r = 0; r + 1 < uint32_t(n); ++r) {
        const uint32_t w = bracket_word(rdram, list, r);
        uint32_t field;
        if ((w >> 8 & 0xF) == code)
            field = match_row::first;
        else if ((w >> 4 & 0xF) == code)
            field = match_row::second;
        else
            continue;
        rdram_write_u8(rdram, match_row_at(r) + field, uint8_t(e));
        // The row's screen element loses its pending flag once both sides are known.
        if (row_entrant(rdram, r, match_row::first) != -1 && row_entrant(rdram, r, match_row::second) != -1)
            element_flags_clear(rdram, screen_element(rdram, kScreenTournament, kBracketElements + r), kElPending);
        return;
    }
}

// Each known entrant's column target from its latest round
void tournament_entrant_columns::body(uint8_t* rdram, RegisterContext*) {
    const int32_t n = entrant_count(rdram);
    const uint32_t list = bracket_list(rdram, n);
    for (uint32_t r = 0; list != 0 && r + 1 < uint32_t(n); ++r) {
        // Round 1 maps to column 0, round 2 to 32 and round 3 to 64.
        const int32_t target = int32_t(bracket_word(rdram, list, r) >> 12 & 7) * kColumnRound - kColumnRound;
        for (uint32_t field : {match_row::first, match_row::second}) {
            const int32_t e = row_entrant(rdram, r, field);
            // Rows are taken in list order and later ones overwrite earlier ones, so the last row
            // that names an entrant decides its column.
            if (e != -1) set_column_target(rdram, e, target);
        }
    }
    // The champion is handled after the bracket rows, so column 224 replaces the target its last
    // row gave.
    const int32_t champion = row_entrant(rdram, ms::kChampionRow, match_row::first);
    if (champion != -1) set_column_target(rdram, champion, kChampionColumn);
}

// -> -1 when every shown column is at its target
void tournament_step_columns::body(uint8_t* rdram, RegisterContext* ctx) {
    bool settled = true;
    for (uint32_t e = 0; e < ms::kMaxEntrants; ++e) {
        int32_t shown = rdram_read_s16(rdram, game::data::tournament_shown_columns + 2 * e);
        const int32_t target = rdram_read_s16(rdram, game::data::tournament_target_columns + 2 * e);
        // The last step is cut short so that a column lands on its target: from 30 towards 32 it
        // stops at 32, not 34. Without this a column could swing around its target and the series
        // would not go on.
        if (shown < target)
            shown = shown + kColumnStep > target ? target : shown + kColumnStep;
        else if (shown > target)
            shown = shown - kColumnStep < target ? target : shown - kColumnStep;
        rdram_write_u16(rdram, game::data::tournament_shown_columns + 2 * e, uint16_t(shown));
        // The test uses the column after the move, so the call that brings the last one home
        // already reports -1.
        settled = settled && shown == target;
    }
    set_result_u32(ctx, settled ? uint32_t(-1) : 0);
}

// ---- series step ----

namespace {

void request(uint8_t* rdram, int32_t code) {
    rdram_write_u32(rdram, data::request_code, uint32_t(code));
    rdram_write_u32(rdram, data::request_counter, 0);
}

// Team series: the winner stays on; team one is entrants 0..n-1, team two 5..5+m-1.
int32_t team_step(uint8_t* rdram, RegisterContext* ctx, uint32_t p, int32_t e1, int32_t e2, int32_t o,
                  uint32_t result) {
    const int32_t n = entrant_count(rdram), m = rdram_read_s16(rdram, game::data::comp_team_b_count);
    // Team two's entrants start at 5, so with three of them the end is 8 and the valid numbers are
    // 5, 6 and 7.
    const int32_t team_two_end = int32_t(kTeamTwoFirst) + m;
    if (result != 0) {
        call(rdram, ctx, comp_record_current_result, {uint32_t(o)});
        // The match rows are a fixed table; after the last one the position stays where it is.
        if (p + 1 >= ms::kMatchRows) {
            std::fprintf(stderr, "[krv][comp] team series has no match row after %u\n", p);
        } else {
            rdram_write_u32(rdram, game::data::fe_series_row, p + 1);
            // The winner stays and the loser's team sends its next entrant; a draw replaces both.
            // After 0 against 5 the next pair is (0, 6) if team one won, (1, 5) if team two won
            // and (1, 6) after a draw.
            const int32_t a = o == 1 ? e1 : e1 + 1, b = o == 2 ? e2 : e2 + 1;
            // The row is written even when a number lies past the end of its team. The later stage
            // recognises a beaten team by that number, while the test below keeps such a row off
            // the screen.
            call(rdram, ctx, comp_set_match_row, {p + 1, uint32_t(a), uint32_t(b)});
            call(rdram, ctx, comp_record_match_result, {p + 1, 0});
            if (b < team_two_end && a < n) {
                rdram_write_u16(rdram, screen_at(kScreenTeam) + screen_rec::current, uint16_t(p + 1 + kTeamElements));
                element_flags_clear(rdram, screen_element(rdram, kScreenTeam, kTeamElements + p + 1), kElHidden);
            }
        }
        rdram_write_u32(rdram, game::data::result_word, 0);
        return kSoundResult;
    }
    const int32_t first = row_entrant(rdram, p, match_row::first), second = row_entrant(rdram, p, match_row::second);
    if (second >= team_two_end || first >= n) {
        // -1 says team one still has entrants, 1 says team two has, and 0 says both ran out
        // together, as when a draw removes the last of each.
        rdram_write_u32(rdram, data::request_arg, uint32_t(first < n ? -1 : second < team_two_end ? 1 : 0));
        request(rdram, rq::kTeamSeriesMarks);
    }
    rdram_write_u32(rdram, data::menu_result_pending, 0);
    return 0;
}

int32_t tournament_step(uint8_t* rdram, RegisterContext* ctx, uint32_t p, int32_t e1, int32_t e2, int32_t o,
                        uint32_t result) {
    const int32_t n = entrant_count(rdram);
    if (result != 0) {
        // A draw records nothing: the match is played again.
        if (o != 3) {
            const uint32_t list = bracket_list(rdram, n);
            if (list != 0 && p + 1 < uint32_t(n))
                call(rdram, ctx, tournament_advance_winner,
                     {bracket_word(rdram, list, p) & 0xF, uint32_t(o == 1 ? e1 : e2)});
            else
                std::fprintf(stderr, "[krv][comp] tournament row %u is no bracket row; no winner placed\n", p);
            call(rdram, ctx, comp_record_current_result, {uint32_t(o)});
            // The targets are worked out after the winner has been placed, so they already include
            // its new row.
            call(rdram, ctx, tournament_entrant_columns, {});
        }
        // Clearing the word sends the following calls past this block, to the column movement and
        // the choice of the next match.
        rdram_write_u32(rdram, game::data::result_word, 0);
        return kSoundResult;
    }
    // While columns are still moving the step ends here with menu_result_pending left as it was,
    // and nothing about the next match is decided.
    if (int32_t(call(rdram, ctx, tournament_step_columns, {})) == 0) return 0;
    const int32_t state = rdram_read_s8(rdram, match_row_at(p) + match_row::state);
    // State 1 means the first side won and 2 that it lost, so the loser is e2 or e1. The request
    // is posted when the loser's player byte is not 0, with the loser as its argument.
    if (db_series(rdram) && ((state == 2 && int32_t(call(rdram, ctx, comp_side_player, {uint32_t(e1)})) != 0) ||
                             (state == 1 && int32_t(call(rdram, ctx, comp_side_player, {uint32_t(e2)})) != 0))) {
        rdram_write_u32(rdram, data::request_arg, uint32_t(state == 1 ? e2 : e1));
        request(rdram, rq::kDbSeriesLost);
    }
    const int32_t next = int32_t(call(rdram, ctx, comp_next_match, {p}));
    rdram_write_u32(rdram, game::data::fe_series_row, uint32_t(next));
    // A request already posted, such as the loss above, takes precedence over the champion. Eight
    // entrants use rows 0 to 6, so a next row of 7 or more means the bracket is finished.
    if (rdram_read_s32(rdram, data::request_code) == 0 && next >= n - 1) {
        const int32_t champion = row_entrant(rdram, ms::kChampionRow, match_row::first);
        rdram_write_u32(rdram, data::request_arg, uint32_t(champion));
        request(rdram, rq::kSeriesChampion);
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(champion));
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(champion));
    }
    rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::current,
                    uint16_t(next + int32_t(kBracketElements)));
    rdram_write_u32(rdram, data::menu_result_pending, 0);
    return 0;
}

int32_t league_step(uint8_t* rdram, RegisterContext* ctx, uint32_t p, int32_t o, uint32_t result) {
    const uint32_t e34 = screen_element(rdram, kScreenLeague, kLeagueCellA);
    const uint32_t e35 = screen_element(rdram, kScreenLeague, kLeagueCellB);
    const uint32_t one = rdram_read_u32(rdram, game::data::comp_match_sides),
                   two = rdram_read_u32(rdram, game::data::comp_match_sides + 4);
    if (result != 0) {
        // The leaders are saved before the result is recorded. The end test further down compares
        // them with the leaders after it.
        rdram_write_u32(rdram, data::menu_league_leaders_copy, call(rdram, ctx, league_leaders, {}));
        if (e34 != 0) call(rdram, ctx, league_fill_result_cells, {e34});
        call(rdram, ctx, league_record_result, {one, two, uint32_t(o)});
        // Each of the two cells receives the result from one side's view, shifted up four bits and
        // merged with what the cell already holds. If side one won, cell A gains 0x20 and cell B
        // 0x10.
        const uint32_t seen_by_two = call(rdram, ctx, league_match_result, {two, one}) & 0xF;
        const uint32_t seen_by_one = call(rdram, ctx, league_match_result, {one, two}) & 0xF;
        if (e34 != 0)
            rdram_write_u16(rdram, e34 + element_rec::param2,
                            uint16_t(rdram_read_u16(rdram, e34 + element_rec::param2) | seen_by_two * 16));
        if (e35 != 0)
            rdram_write_u16(rdram, e35 + element_rec::param2,
                            uint16_t(rdram_read_u16(rdram, e35 + element_rec::param2) | seen_by_one * 16));
        rdram_write_u32(rdram, game::data::result_word, 0);
        return kSoundResult;
    }
    // The result cell is still moving: wait for it (a screen without the cell waits for nothing).
    if (e34 != 0 && rdram_read_s16(rdram, e34 + element_rec::value_speed) != 0) return 0;
    element_flags_set(rdram, e34, kElHidden);
    element_flags_set(rdram, e35, kElHidden);
    rdram_write_u32(rdram, data::menu_result_pending, 0);
    call(rdram, ctx, league_tally_points, {});
    const int32_t next = int32_t(call(rdram, ctx, comp_next_match, {p}));
    rdram_write_u32(rdram, game::data::fe_series_row, uint32_t(next));
    // The next row can lie outside the table; both sides then become -1 and no row is read.
    const bool row_ok = next >= 0 && next < int32_t(ms::kMatchRows);
    const int32_t a = row_ok ? row_entrant(rdram, uint32_t(next), match_row::first) : -1;
    const int32_t b = row_ok ? row_entrant(rdram, uint32_t(next), match_row::second) : -1;
    rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(a));
    rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(b));
    // The leaders are asked for again after the points have been tallied with the new result. The
    // low byte and bit 0x100 of the answer steer the requests below.
    const uint32_t leaders = call(rdram, ctx, league_leaders, {});
    rdram_write_u32(rdram, data::menu_league_stakes, leaders);
    rdram_write_u32(rdram, data::menu_league_stakes + 4,
                    call(rdram, ctx, league_match_stakes, {uint32_t(a), uint32_t(b)}));
    bool requested = false;
    if (db_series(rdram) && (leaders & 0x100) != 0) {
        rdram_write_u32(rdram, data::request_code, uint32_t(rq::kDbLeagueLost));
        requested = true;
    } else if ((leaders & 0xFF) != 0 && !((rdram_read_u32(rdram, data::menu_league_leaders_copy) & 0xFF) != 0 &&
                                          int32_t(call(rdram, ctx, league_has_unplayed, {})) != 0)) {
        rdram_write_u32(rdram, data::request_arg, leaders & 0xFF);
        rdram_write_u32(rdram, data::request_code, uint32_t(rq::kLeagueEnd));
        requested = true;
    }
    // The sides written above are withdrawn, since a request takes the place of the next match.
    if (requested) {
        rdram_write_u32(rdram, data::request_counter, 0);
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(-1));
    }
    return 0;
}

} // namespace

// The last match's result into the series' next state
void comp_series_step::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t kind = kind_of(rdram);
    const int32_t p = series_position(rdram);
    // Other kinds of series, or one without a valid position, have nothing to record: the pending
    // result is dropped and the frame counter restarted.
    if ((kind != kKindTeam && kind != kKindTournament && kind != kKindLeague) || p < 0) {
        rdram_write_u32(rdram, data::menu_result_pending, 0);
        rdram_write_u32(rdram, game::data::result_word, 0);
        rdram_write_u16(rdram, game::data::menu_frame_counter, 0);
        return;
    }
    const int32_t e1 = row_entrant(rdram, uint32_t(p), match_row::first);
    const int32_t e2 = row_entrant(rdram, uint32_t(p), match_row::second);
    const uint32_t result = rdram_read_u32(rdram, game::data::result_word);
    int32_t o;
    // The winner's bits differ by category: bits 0 and 1 for singles, 0x200 and 0x100 otherwise.
    // Side one is tested first, and a result with neither bit counts as a draw (3).
    if ((mode_word(rdram) & kModeCategory) == kCatSingle)
        o = result & 1 ? 1 : result & 2 ? 2 : 3;
    else
        o = result & 0x200 ? 1 : result & 0x100 ? 2 : 3;
    int32_t sound = 0;
    if (kind == kKindTeam)
        sound = team_step(rdram, ctx, uint32_t(p), e1, e2, o, result);
    else if (kind == kKindTournament)
        sound = tournament_step(rdram, ctx, uint32_t(p), e1, e2, o, result);
    else
        sound = league_step(rdram, ctx, uint32_t(p), o, result);
    // The counter restarts only when the step has finished with the result, so waiting calls leave
    // it running.
    if (rdram_read_u32(rdram, data::menu_result_pending) == 0)
        rdram_write_u16(rdram, game::data::menu_frame_counter, 0);
    // The sound code is non-zero only in the call that records a result, so the sound plays once
    // per match and not during the waiting calls.
    if (sound != 0) call(rdram, ctx, game::sfx_play, {uint32_t(sound)});
}

} // namespace frontend
