// The preparation of a series match: the slots filled from the series' entrant rows by kind and
// category, a database series' match against its fixed opponents, the slots' blocks handed back
// to the entrant rows after a match, and the header caption of the series' progress.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Sets up the next match of a series, hands its results back to the entrant rows and shows the
// series' progress. Preparing a match resets the slots, fills them from entrant rows or with fixed
// opponents, numbers the human players when there are some to number, and builds the rules from
// the outcome. After the match the slot blocks are copied back through the row number kept in each
// slot. The caption is derived from the mode word and, depending on the kind, from the played
// match rows, the current row or a setting.
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
int32_t slot_character_of(const uint8_t* rdram, uint32_t s) {
    return rdram_read_s32(rdram, slot_word(game::data::slot_character, s));
}

void fill(uint8_t* rdram, RegisterContext* ctx, int32_t slot, int32_t e, bool copy = false) {
    call(rdram, ctx, slot_from_entrant, {uint32_t(slot), uint32_t(e), copy ? 1u : 0u});
}
void reset_blocks(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t s = 0; s < setup::kSlots; ++s) call(rdram, ctx, comp_reset_entrant_block, {slot_attr_at(s)});
}

// The reset must come before the fills, and the rules after the pads are final, because
// match_build_rules marks the slots without a human from them. Returns the number of controllers
// needed, 0 when computers play.
int32_t prepare_match(uint8_t* rdram, RegisterContext* ctx, bool computers) {
    const uint16_t m = mode(rdram);
    const uint32_t kind = m & kModeKind;
    int32_t b = rdram_read_s32(rdram, game::data::comp_match_sides),
            a = rdram_read_s32(rdram, game::data::comp_match_sides + 4);
    // A league puts the lower entrant number into slot 0.
    if (kind == kKindLeague && a < b) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    call(rdram, ctx, slots_reset, {});
    if (kind == kKindTeam) {
        fill(rdram, ctx, 0, b, true);
        fill(rdram, ctx, 1, a, true);
    } else if (kind == kKindTournament || kind == kKindLeague) {
        // With pairs, a side's number counts pairs, and each pair takes two neighbouring entrant
        // rows: side 3 fills its slots from rows 6 and 7.
        if (m & kModePairs) {
            fill(rdram, ctx, 0, 2 * b);
            fill(rdram, ctx, 1, 2 * b + 1);
            fill(rdram, ctx, 2, 2 * a);
            fill(rdram, ctx, 3, 2 * a + 1);
        } else {
            fill(rdram, ctx, 0, b);
            fill(rdram, ctx, 1, a);
        }
    } else if (kind == 6) {
        fill(rdram, ctx, 0, 0);
        fill(rdram, ctx, 1, a);
    } else {
        switch (m & kModeCategory) {
        case kCatSingle: fill(rdram, ctx, 0, 0), fill(rdram, ctx, 1, 1); break;
        case kCatPairs:
            for (int32_t s = 3; s >= 0; --s) fill(rdram, ctx, s, s);
            break;
        case kCatThird:
            for (int32_t s = 2; s >= 0; --s) fill(rdram, ctx, s, s);
            break;
        case kCatFour:
            for (int32_t s : {3, 2, 0, 1}) fill(rdram, ctx, s, s);
            break;
        default: break;
        }
    }
    if (kind != 6) call(rdram, ctx, menu_save_return_screen, {});
    // Only the two-team series carries its entrants' blocks into the match.
    if (kind != kKindTeam) reset_blocks(rdram, ctx);
    // Called while slot_pad still holds the values from the entrant rows; the numbering below
    // overwrites them with controller numbers.
    call(rdram, ctx, menu_show_human_counts, {});
    int32_t needed = 0;
    if (!computers) {
        needed = int32_t(call(rdram, ctx, slots_number_humans, {}));
    } else {
        // With -1 in the pads the rules treat these slots as having no human. The numbering is
        // skipped, as it could take -1 for a player.
        for (uint32_t s = 0; s < setup::kSlots; ++s)
            rdram_write_u32(rdram, slot_word(game::data::slot_pad, s), uint32_t(-1));
    }
    call(rdram, ctx, match_build_rules, {});
    return needed;
}

// The entry's bytes 2 and 3 name two characters, x and y, with partners px and py. The opponents
// are x, or x with px; where the player's side already uses one of them, y or py takes its place.
// This reads the characters back from the slots, so the fill must come first.
void db_prepare_match(uint8_t* rdram, RegisterContext* ctx, int32_t e) {
    const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
    if (entry == 0 || !zarn::rdram_range_valid(entry, 4)) {
        std::fprintf(stderr, "[krv] db_series_prepare_match: no database series entry (%08X); no match prepared\n",
                     entry);
        return;
    }
    const uint32_t x = call(rdram, ctx, game::db_id_of_number, {rdram_read_u8(rdram, entry + 2)});
    const uint32_t y = call(rdram, ctx, game::db_id_of_number, {rdram_read_u8(rdram, entry + 3)});
    const uint32_t px = call(rdram, ctx, game::db_partner_id, {x});
    const uint32_t py = call(rdram, ctx, game::db_partner_id, {y});
    const auto set_character = [&](uint32_t slot, uint32_t ch) { call(rdram, ctx, slot_set_character, {slot, ch}); };
    call(rdram, ctx, slots_reset, {});
    if (!(mode(rdram) & kModePairs)) {
        if (e >= 0) fill(rdram, ctx, 0, e);
        set_character(1, uint32_t(slot_character_of(rdram, 0)) == x ? y : x);
    } else {
        if (e >= 0) {
            fill(rdram, ctx, 0, 2 * e);
            fill(rdram, ctx, 1, 2 * e + 1);
        }
        // With x and px on the player's side, in either order, the opponents are y and py. With
        // just x taken they are y and px, with just px taken x and py, and with neither x and px.
        const uint32_t c0 = uint32_t(slot_character_of(rdram, 0)), c1 = uint32_t(slot_character_of(rdram, 1));
        if (c0 == x) {
            set_character(2, y);
            set_character(3, c1 == px ? py : px);
        } else if (c0 == px) {
            set_character(2, c1 == x ? y : x);
            set_character(3, py);
        } else if (c1 == x) {
            set_character(2, px);
            set_character(3, y);
        } else {
            set_character(2, x);
            set_character(3, c1 == px ? py : px);
        }
    }
    // Without an entrant, slot 0 still has the reset's pad of -1, which the numbering of a single
    // match would count as a human.
    if (e >= 0) call(rdram, ctx, slots_number_humans, {});
    call(rdram, ctx, match_build_rules, {});
    call(rdram, ctx, menu_save_return_screen, {});
}

void export_slot_blocks(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t s = 0; s < setup::kSlots; ++s) {
        // The reset's -1 marks a slot without an entrant row, and such a slot has nothing to hand
        // back.
        const int32_t r = rdram_read_s32(rdram, slot_word(game::data::slot_entrant, s));
        if (r < 0 || !index_ok("comp_export_slot_blocks", "entrant", r, ms::kEntrants)) continue;
        const uint32_t block = entrant_at(uint32_t(r)) + entrant::block;
        call(rdram, ctx, sdk::os_bcopy, {slot_attr_at(s), block, setup::kAttrBytes});
        // The first byte of the row's copy is raised to the next step, 50 or 100: 37 becomes 50,
        // 73 becomes 100, and 120 stays. The slot's own block is not changed.
        const uint8_t standing = rdram_read_u8(rdram, block);
        if (standing <= 50)
            rdram_write_u8(rdram, block, 50);
        else if (standing <= 100)
            rdram_write_u8(rdram, block, 100);
    }
}

// The match rows' result bytes of 0..count-1 that are non-zero.
bool played(const uint8_t* rdram, uint32_t row) {
    return rdram_read_u8(rdram, match_row_at(row) + match_row::state) != 0;
}

uint32_t league_played(const uint8_t* rdram) {
    uint32_t n = 0;
    // The range is fixed and does not follow the number of entrants, so rows the league does not
    // use must keep state 0 or they would be counted as played.
    for (uint32_t i = 0; i < 28; ++i) n += played(rdram, i) ? 1 : 0;
    return n;
}

// Tells how far the tournament has come, seen from the current match. Bits 12..15 of a bracket
// word hold the match's round, and n entrants have n - 1 words. In round 2 the result is the
// number of round 2 matches played; in rounds 3 and 4 it is 0x40 plus those played in both, so one
// gives 0x41. Other rounds give 0x80.
uint32_t round_code(const uint8_t* rdram) {
    const int32_t n = entrant_count(rdram);
    if (n - 1 < 1) return 0;
    const uint32_t words = rdram_read_u32(rdram, data::bracket_lists + 4 * uint32_t(n));
    if (!zarn::rdram_range_valid(words, 4 * uint32_t(n - 1))) {
        std::fprintf(stderr, "[krv] tournament_round_code: bracket words of %d entrants at %08X outside RDRAM\n", n,
                     words);
        return 0;
    }
    const auto round_of = [&](uint32_t i) { return (rdram_read_u32(rdram, words + 4 * i) >> 12) & 0xF; };
    uint32_t second = 0, late = 0x40;
    for (uint32_t i = 0; i + 1 < uint32_t(n); ++i) {
        if (!played(rdram, i)) continue;
        const uint32_t r = round_of(i);
        if (r == 2)
            ++second;
        else if (r == 3 || r == 4)
            ++late;
    }
    // The current row must be one of the n - 1 matches, since it indexes the bracket words next. A
    // row outside them gives 0, the same code as round 2 with no match played.
    const int32_t p = rdram_read_s32(rdram, game::data::fe_series_row);
    if (p < 0 || p > n - 2) return 0;
    const uint32_t r = round_of(uint32_t(p));
    if (r == 3 || r == 4) return late;
    if (r == 2) return second;
    return 0x80;
}

// The high byte of the code tells the kind of series and the low byte its progress: a league with
// 5 matches played gives 0x505. The order of the tests matters, because the database series and
// 0x1000 bits take precedence over the kind.
void caption_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t m = mode(rdram);
    const uint32_t kind = m & kModeKind;
    const uint32_t row = rdram_read_u32(rdram, game::data::fe_series_row),
                   setting0 = rdram_read_u8(rdram, game::data::match_settings);
    uint32_t code;
    // In this combination the caption already in place is kept.
    if ((m & kModeDbSeries) && (m & 0x0800)) return;
    if (m & kModeDbSeries)
        code = kind == kKindLeague ? league_played(rdram) | 0x200 : round_code(rdram) | 0x100;
    else if (m & 0x1000)
        code = row | 0x600;
    else if (kind == kKindTeam)
        code = row | 0x700;
    else if (kind == kKindTournament)
        code = round_code(rdram) | 0x400;
    else if (kind == 3)
        code = setting0 | 0x900;
    else if (kind == kKindLeague)
        code = league_played(rdram) | 0x500;
    else
        code = setting0 | 0x800;
    // The mask cuts the code to 16 bits, which matters for a row of -1: its code would otherwise
    // be 0xFFFFFFFF.
    rdram_write_u32(rdram, data::caption_text, call(rdram, ctx, text_series_label_cached, {code & 0xFFFF}));
}

} // namespace

// (a0 non-zero: every slot computer-driven) -> the controllers the match needs
void series_prepare_match::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(prepare_match(rdram, ctx, gpr_u32(ctx, reg::a0) != 0)));
}

// (a0 the player's entrant, negative for none)
void db_series_prepare_match::body(uint8_t* rdram, RegisterContext* ctx) {
    db_prepare_match(rdram, ctx, gpr_s32(ctx, reg::a0));
}

void comp_export_slot_blocks::body(uint8_t* rdram, RegisterContext* ctx) { export_slot_blocks(rdram, ctx); }

void series_caption_update::body(uint8_t* rdram, RegisterContext* ctx) { caption_update(rdram, ctx); }

void tournament_round_code::body(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, round_code(rdram)); }

void league_played_count::body(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, league_played(rdram)); }

} // namespace frontend
