// The series screens: the hint layer and one-line card of the selected match on screens 13, 15
// and 16, the league's stakes text, the league table's grid cursor and layout with the cells of
// the pairing just played, the tournament bracket's layout and the play-off after a league.
//
// Sides of -1 (after a decided league, or a database series start) name no pairing: nothing is
// looked up or shown for them.
#include <cstdio>

#include "../layers.hpp"
#include "../screen_logic.hpp"
#include "../series_screens.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kCardY = 180;
// Row r of the league table owns elements 4r + 1 to 4r + 4; elements 34 and 35 are the two result
// cells. On the bracket, match row i stands at element 9 + i.
constexpr uint32_t kLeagueCellA = 34, kTableRowElements = 4, kBracketMatches = 9, kChampionElement = 16,
                   kStartElement = 17;
constexpr uint16_t kStartCode = 0x0014, kStartCodeDb = 0x0015;
// The stakes words of a pairing (data::menu_league_stakes), not button masks.
constexpr uint32_t kStakesLead = 0x9000, kStakesOut = 0x8000, kStakesIfWins = 0x5000, kStakesIfLoses = 0x1000;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
bool db_series(const uint8_t* rdram) {
    return (rdram_read_u16(rdram, game::data::menu_mode_word) & kModeDbSeries) != 0;
}
int32_t side(const uint8_t* rdram, uint32_t k) { return rdram_read_s32(rdram, game::data::comp_match_sides + 4 * k); }
// The low byte of the first stakes word holds one bit per entrant; non-zero means that there are
// leaders.
uint32_t leaders_byte(const uint8_t* rdram) { return rdram_read_u32(rdram, data::menu_league_stakes) & 0xFF; }
// Must hold before a row is turned into an address; it also turns away the -1 that stands for no
// match.
bool row_ok(int32_t r) { return r >= 0 && r < int32_t(ms::kMatchRows); }
// The definition pointer is checked before it is followed; a bad one gives -1.
int32_t target_code(const uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    return zarn::rdram_range_valid(def, element_def::kBytes) ? rdram_read_s16(rdram, def + element_def::action) : -1;
}
void show_hidden(uint8_t* rdram, uint32_t el, bool hidden) {
    if (hidden)
        element_flags_set(rdram, el, kElHidden);
    else
        element_flags_clear(rdram, el, kElHidden);
}
// element_of gives 0 for an element the screen lacks, and such a write is dropped here so that
// callers need no test of their own.
void set_param(uint8_t* rdram, uint32_t el, uint32_t v) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::param2, uint16_t(v));
}
uint32_t element_of(const uint8_t* rdram, uint32_t screen, uint32_t e) { return screen_element(rdram, screen, e); }

// The match row the card and hint stand for: the series position on screens 13 and 16, the
// cursor's pairing on the league table; -1 when it names none.
int32_t selected_row(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    if (id == int32_t(kScreenLeague))
        return int32_t(call(rdram, ctx, league_match_row_index, {uint32_t(side(rdram, 0)), uint32_t(side(rdram, 1))}));
    if (id == int32_t(kScreenTeam) || id == int32_t(kScreenTournament))
        return rdram_read_s32(rdram, game::data::fe_series_row);
    return -1;
}

} // namespace

// (element): the hint layer of the selected match
void menu_show_match_hint::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t el = gpr_u32(ctx, reg::a0);
    // An argument that is not a whole element record inside memory shows no layer.
    if (!zarn::rdram_range_valid(el, element_rec::kBytes)) return;
    StackFrame frame(ctx, 0x20);
    // The element's action decides first: a two-element pick has layer 13, and anything but the
    // next match has 17. Only the next match goes on to look at rows and sides.
    const int32_t t = target_code(rdram, el);
    if (t == act::kTwoElementPick) {
        show_layer(rdram, ctx, 13);
        return;
    }
    if (t != act::kNextMatch) {
        show_layer(rdram, ctx, 17);
        return;
    }
    const int32_t id = screen_now(rdram);
    const int32_t r = selected_row(rdram, ctx, id);
    if (!row_ok(r)) return;
    // Only on the league table, and only with leaders present, is the other layer of each pair
    // below chosen: 16 for 15, 20 for 18, 21 for 19.
    const bool league_lead = id == int32_t(kScreenLeague) && leaders_byte(rdram) != 0;
    if (int32_t(call(rdram, ctx, comp_match_row_state, {uint32_t(r)})) != 0) {
        show_layer(rdram, ctx, league_lead ? 16 : 15);
        return;
    }
    // The sum is tested against 0, so one side with a non-zero answer is enough for layers 18 and
    // 20.
    const int32_t humans = int32_t(call(rdram, ctx, comp_side_player, {uint32_t(side(rdram, 0))})) +
                           int32_t(call(rdram, ctx, comp_side_player, {uint32_t(side(rdram, 1))}));
    if (humans != 0)
        show_layer(rdram, ctx, league_lead ? 20 : 18);
    else
        show_layer(rdram, ctx, league_lead ? 21 : 19);
}

// The card of a played match, the preview of an open one; on the league
// table every other 32 frames the stakes text instead, when it has something to say
void menu_show_match_card::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t id = screen_now(rdram);
    // The text call stands last because it draws and counts its runs, so it must happen only when
    // the other tests pass. Bit 0x20 of the frame counter is clear for frames 0 to 31 and set for
    // 32 to 63. A return of 0 means nothing was drawn, and the card is shown after all.
    if (id == int32_t(kScreenLeague) &&
        (rdram_read_u32(rdram, data::menu_league_stakes) != 0 ||
         rdram_read_u32(rdram, data::menu_league_stakes + 4) != 0) &&
        (rdram_read_u16(rdram, game::data::menu_frame_counter) & 0x20) != 0 &&
        int32_t(call(rdram, ctx, league_show_stakes_text, {})) != 0)
        return;
    const int32_t r = selected_row(rdram, ctx, id);
    if (!row_ok(r)) return;
    // The row's state picks both the text and its x position: 140 for a played match, 176 for an
    // open one.
    const bool played = rdram_read_u8(rdram, match_row_at(uint32_t(r)) + match_row::state) != 0;
    const uint32_t text = call(rdram, ctx, played ? text_match_card_cached : text_pairing_cached, {uint32_t(r)});
    call_in_own_frame(rdram, ctx, layout_show, {text, played ? 140u : 176u, kCardY, 0, 0});
}

// -> the text code shown, 0 when none
void league_show_stakes_text::body(uint8_t* rdram, RegisterContext* ctx) {
    // Counts each run, including those that end up showing nothing.
    rdram_write_u32(rdram, data::stakes_text_runs, rdram_read_u32(rdram, data::stakes_text_runs) + 1);
    StackFrame frame(ctx, 0x20);
    const int32_t A = side(rdram, 0);
    // The shift is held to 0..31. A side of -1 gives bit 31, which lies outside the entrant bytes
    // and so matches none of them.
    const uint32_t a = 1u << (uint32_t(A) & 31);
    const uint32_t leaders = rdram_read_u32(rdram, data::menu_league_stakes),
                   stakes = rdram_read_u32(rdram, data::menu_league_stakes + 4);
    const uint32_t l0 = leaders & 0xFF, l1 = leaders >> 8 & 0xFF, s0 = stakes & 0xFF, s2 = stakes >> 16 & 0xFF;
    const auto bits = [&](uint32_t m) { return int32_t(call(rdram, ctx, count_bits8, {m})); };
    // Packs the row side and the entrant picked from the mask, each plus one so that 0 can mean
    // none. With A = 0, the column side 1 and mask 0x04, k is 2 and the low byte 0x31.
    const auto with = [&](uint32_t kind, uint32_t mask) {
        const int32_t k = int32_t(call(rdram, ctx, stakes_pick_entrant, {mask}));
        return kind | uint32_t(A + 1) | (uint32_t(k + 1) & 0xF) << 4;
    };
    uint32_t code = 0;
    // The row side's own standing comes first: a bit in the leaders' low byte gives the lead text,
    // one in the next byte the out text. The later steps run only while code is still 0.
    if (a & l0)
        code = kStakesLead | uint32_t(A + 1);
    else if (a & l1)
        code = kStakesOut | uint32_t(A + 1);
    // Next the row side's own stakes. A text needs it to be the single entrant in stakes byte 0 or
    // byte 2, and no leader yet.
    if (code == 0 && (a & (stakes | stakes >> 8 | stakes >> 16 | stakes >> 24) & 0xFF) != 0) {
        if (bits(s0) == 1 && (a & s0) && l0 == 0)
            code = with(kStakesIfWins, a);
        else if (bits(s2) == 1 && (a & s2) && l0 == 0)
            code = with(kStakesIfLoses, a);
    }
    // Last, a single entrant in byte 0 or byte 2 is named even if it is not the row side, byte 0
    // going first.
    if (code == 0 && stakes != 0) {
        if (bits(s0) == 1 && l0 == 0)
            code = with(kStakesIfWins, s0);
        else if (bits(s2) == 1 && l0 == 0)
            code = with(kStakesIfLoses, s2);
    }
    code &= 0xFFFF;
    if (code != 0) {
        const uint32_t text = call(rdram, ctx, text_bout_card_cached, {code});
        // Bit 0x8000 is set in the lead and out kinds but not in the two 'if' kinds, and moves the
        // text from x 136 to 168.
        call_in_own_frame(rdram, ctx, layout_show, {text, (code & 0x8000) ? 168u : 136u, kCardY, 0, 0});
    }
    // menu_show_match_card relies on 0 here to know that it still has to show the card.
    set_result_u32(ctx, code);
}

// (mask) -> the row side, else the column side, else the lowest entrant of
// the mask's bits 0..7; 0 when none is set
void stakes_pick_entrant::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t mask = gpr_u32(ctx, reg::a0) & 0xFF;
    // 0 is both entrant 0 and the answer for an empty mask, so a caller that must tell them apart
    // has to test the mask first.
    int32_t pick = 0;
    const int32_t s0 = side(rdram, 0), s1 = side(rdram, 1);
    // The range test comes before the shift, as a side of -1 is no valid shift count. In the
    // fallback the loop runs downwards so that the lowest bit is written last: mask 0x28 gives 3.
    if (s0 >= 0 && s0 < 8 && (mask >> s0 & 1))
        pick = s0;
    else if (s1 >= 0 && s1 < 8 && (mask >> s1 & 1))
        pick = s1;
    else
        for (int32_t b = 7; b >= 0; --b)
            if (mask >> b & 1) pick = b;
    set_result_u32(ctx, uint32_t(pick));
}

// (word) -> the set bits among bits 0..7
void count_bits8::body(uint8_t*, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0);
    uint32_t n = 0;
    // The loop's bound does the masking, so bits above 7 in the word are ignored: 0x10B counts as
    // 3.
    for (uint32_t b = 0; b < 8; ++b) n += v >> b & 1;
    set_result_u32(ctx, n);
}

// (direction bits): the grid cursor over the pairings, off the diagonal
void league_cursor_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bits = gpr_u32(ctx, reg::a0);
    const int32_t n = entrant_count(rdram);
    if (n <= 0) return; // no entrants: no grid to move over
    StackFrame frame(ctx, 0x20);
    const int32_t row = side(rdram, 0), column = side(rdram, 1);
    // Steps back are written as n - 1 forwards, which keeps the remainder from going negative for
    // a valid side: up from row 0 of 5 gives 4. One direction is taken per call, with up first,
    // then down, left and right.
    int32_t rs = 0, cs = 0;
    if (bits & kButtonUp)
        rs = n - 1;
    else if (bits & kButtonDown)
        rs = 1;
    else if (bits & kButtonLeft)
        cs = n - 1;
    else if (bits & kButtonRight)
        cs = 1;
    // C++'s remainder keeps the dividend's sign, as the console's does.
    int32_t c = (column + cs) % n, r = (row + rs) % n;
    // An entrant has no match against itself, so the same step is taken once more. With 4
    // entrants, right from row 1, column 0 lands on column 1 and goes on to 2.
    if (c == r) {
        c = (c + cs) % n;
        r = (r + rs) % n;
    }
    // The sound and the stakes are for a real move. With 2 entrants, right from row 1, column 0
    // skips the diagonal and wraps back to 0, so neither happens.
    if (r != row || c != column) {
        call(rdram, ctx, game::sfx_play, {uint32_t(sound::kStep)});
        rdram_write_u32(rdram, data::menu_league_stakes + 4,
                        call(rdram, ctx, league_match_stakes, {uint32_t(r), uint32_t(c)}));
    }
    rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(r));
    rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(c));
    // Negative sides are stored as they are but name no table rows, so no elements are marked.
    if (r < 0 || c < 0) return;
    // The lower of the two entrants gets parameter 0 on its four elements, the higher one 1,
    // whichever is row or column. For the pairing 3 and 1, elements 5 to 8 get 0 and 13 to 16 get
    // 1.
    const int32_t lo = r < c ? r : c, hi = r < c ? c : r;
    for (uint32_t k = 1; k <= kTableRowElements; ++k) {
        set_param(rdram, element_of(rdram, kScreenLeague, kTableRowElements * uint32_t(lo) + k), 0);
        set_param(rdram, element_of(rdram, kScreenLeague, kTableRowElements * uint32_t(hi) + k), 1);
    }
}

// The table laid out for the entrant count, the points, leaders and stakes
void league_setup_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    // Integer division makes s 1 for 1 to 8 entrants. d moves everything by 7, half a grid step,
    // for each entrant short of 8: 28 with 4 entrants.
    const int32_t s = 15 / (n + 7), d = 56 - 7 * n;
    const uint32_t screen = screen_at(kScreenLeague);
    const uint32_t count = rdram_read_u8(rdram, screen_def_at(kScreenLeague) + screen_def::count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t el = screen_rec_element(rdram, screen, int32_t(k));
        if (el == 0) break;
        const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
        if (!zarn::rdram_range_valid(def, element_def::kBytes)) continue;
        // Positions are worked out from the definition, not from the element's present place, so
        // laying the table out again does not add up the shifts.
        rdram_write_f32(rdram, el + element_rec::x, float((rdram_read_s16(rdram, def + element_def::x) + d) * s));
        rdram_write_f32(rdram, el + element_rec::y, float((rdram_read_s16(rdram, def + element_def::y) + d) * s));
        // The stored scale is fixed point, with 1024 standing for 1.0.
        rdram_write_f32(rdram, el + element_rec::scale,
                        float(rdram_read_u16(rdram, def + element_def::scale)) / 1024.0f * float(s));
    }
    // Rows past the entrant count are hidden. In the others the fourth element moves left by 14
    // for each missing column, 42 with 5 entrants. This relies on the loop above having just reset
    // x.
    for (uint32_t r = 0; r < ms::kMaxEntrants; ++r) {
        const bool shown = int32_t(r) < n;
        for (uint32_t k = 1; k <= kTableRowElements; ++k) {
            const uint32_t el = element_of(rdram, kScreenLeague, kTableRowElements * r + k);
            if (el == 0) continue;
            show_hidden(rdram, el, !shown);
            if (!shown) continue;
            if (k < kTableRowElements)
                set_param(rdram, el, k == 1 ? 1 : 0);
            else
                rdram_write_f32(rdram, el + element_rec::x,
                                rdram_read_f32(rdram, el + element_rec::x) - float(112 - 14 * n));
        }
    }
    // The cursor starts on row 1, column 0, since 0 and 0 would lie on the diagonal. The stakes at
    // the end are asked for the same pairing.
    rdram_write_u32(rdram, game::data::comp_match_sides, 1);
    rdram_write_u32(rdram, game::data::comp_match_sides + 4, 0);
    // The two result cells stay hidden until league_fill_result_cells fills and shows them.
    for (uint32_t e = kLeagueCellA; e <= kLeagueCellA + 1; ++e)
        element_flags_set(rdram, element_of(rdram, kScreenLeague, e), kElHidden);
    // The points are tallied before the leaders are asked for, and the leaders stored before the
    // stakes, so each call finds the results of the one before.
    call(rdram, ctx, league_tally_points, {});
    const uint32_t leaders = call(rdram, ctx, league_leaders, {});
    rdram_write_u32(rdram, data::menu_league_stakes, leaders);
    rdram_write_u32(rdram, data::menu_league_leaders_copy, leaders);
    rdram_write_u32(rdram, data::menu_league_stakes + 4, call(rdram, ctx, league_match_stakes, {1, 0}));
}

// (first of the two cell elements): the pairing just played, seen from
// both sides, at its two places in the grid
void league_fill_result_cells::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cells = gpr_u32(ctx, reg::a0);
    // Both cells are written as two adjoining records, so the whole span has to lie in memory, not
    // just the first.
    if (!zarn::rdram_range_valid(cells, 2 * element_rec::kBytes)) {
        std::fprintf(stderr, "[krv] league_fill_result_cells: cells %08X outside RDRAM refused\n", cells);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const int32_t A = side(rdram, 0), B = side(rdram, 1);
    // The grid is placed from element 1 where it now stands, so the cells follow the shift made by
    // league_setup_screen. A missing element gives 0, 0.
    const uint32_t origin = element_of(rdram, kScreenLeague, 1);
    const int32_t x0 = origin != 0 ? int32_t(rdram_read_f32(rdram, origin + element_rec::x)) : 0;
    const int32_t y0 = origin != 0 ? int32_t(rdram_read_f32(rdram, origin + element_rec::y)) : 0;
    // One match fills two cells mirrored across the diagonal. With A = 2 and B = 0 the first lies
    // at x0, y0 + 42 and the second at x0 + 28, y0 + 14.
    const struct { int32_t seen_by, against; } cell[2] = {{B, A}, {A, B}};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t el = cells + element_rec::kBytes * i;
        element_flags_clear(rdram, el, kElHidden);
        set_param(rdram, el,
                  call(rdram, ctx, league_match_result, {uint32_t(cell[i].seen_by), uint32_t(cell[i].against)}));
        // Cell i stands in column seen_by, row against.
        rdram_write_f32(rdram, el + element_rec::x, float(x0 + 14 * cell[i].seen_by));
        rdram_write_f32(rdram, el + element_rec::y, float(y0 + 14 + 14 * cell[i].against));
        // The element's state is reset as well as its place: requested but not yet shown, value
        // and speed 0, alpha full, so nothing of an earlier showing carries over.
        rdram_write_u8(rdram, el + element_rec::requested, 1);
        rdram_write_u8(rdram, el + element_rec::shown, 0);
        rdram_write_u8(rdram, el + element_rec::target, 0);
        rdram_write_u16(rdram, el + element_rec::value, 0);
        rdram_write_u16(rdram, el + element_rec::value_speed, 0);
        rdram_write_u8(rdram, el + element_rec::alpha, 255);
    }
}

// (bit 0: the marker; non-zero: no start control): the bracket laid out
// from its rows
void tournament_setup_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a0 = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    call(rdram, ctx, tournament_entrant_columns, {});
    // Shown columns are set equal to the targets, so entrants stand in place at once with no
    // distance left between the two.
    for (uint32_t e = 0; e < ms::kMaxEntrants; ++e)
        rdram_write_u16(rdram, game::data::tournament_shown_columns + 2 * e,
                        rdram_read_u16(rdram, game::data::tournament_target_columns + 2 * e));
    // Rows are 14 apart and shift with the count: 4 entrants stand at y -14, 0, 14 and 28.
    // Elements past the count are hidden.
    for (uint32_t i = 0; i < ms::kMaxEntrants; ++i) {
        const uint32_t el = element_of(rdram, kScreenTournament, 1 + i);
        if (el == 0) continue;
        show_hidden(rdram, el, int32_t(i) >= n);
        if (int32_t(i) >= n) continue;
        set_param(rdram, el, 0);
        rdram_write_f32(rdram, el + element_rec::y, float(14 - 7 * n + 14 * int32_t(i)));
    }
    // The marker's y is one step below the last entrant, whose y is 7n: with 4 entrants, 42
    // against 28.
    if (const uint32_t marker = element_of(rdram, kScreenTournament, 0)) {
        show_hidden(rdram, marker, (a0 & 1) == 0);
        if (a0 & 1) rdram_write_f32(rdram, marker + element_rec::y, float(7 * n + 14));
    }
    // A bracket of n entrants has n - 1 matches, so with 4 entrants the first three elements are
    // used and the rest hidden.
    for (uint32_t i = 0; i + 1 < ms::kMaxEntrants; ++i) {
        const uint32_t el = element_of(rdram, kScreenTournament, kBracketMatches + i);
        if (el == 0) continue;
        const bool used = int32_t(i) < n - 1;
        show_hidden(rdram, el, !used);
        if (!used) continue;
        const uint32_t row = match_row_at(i);
        // Ready means that both sides are known and the match is not yet played; a played match
        // therefore carries the pending flag too.
        const bool ready = rdram_read_u8(rdram, row + match_row::first) != kNoEntrant &&
                           rdram_read_u8(rdram, row + match_row::second) != kNoEntrant &&
                           rdram_read_u8(rdram, row + match_row::state) == 0;
        if (ready)
            element_flags_clear(rdram, el, kElPending);
        else
            element_flags_set(rdram, el, kElPending);
    }
    element_flags_set(rdram, element_of(rdram, kScreenTournament, kChampionElement), kElPending);
    const uint32_t start = element_of(rdram, kScreenTournament, kStartElement);
    // Any non-zero argument hides the start control and raises the screen by 7, while the marker
    // follows bit 0 alone; a 2 would hide both.
    if (a0 == 0) {
        if (start != 0) rdram_write_u16(rdram, start + element_rec::code, db_series(rdram) ? kStartCodeDb : kStartCode);
        show_hidden(rdram, start, false);
        rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::y, 0);
    } else {
        show_hidden(rdram, start, true);
        rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::y, uint16_t(-7));
    }
}

// The entrants named in request_arg move up, in league order, into a
// play-off bracket that takes the league table's place
void tournament_from_league::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    // One bit per entrant in the present order; a clear bit drops that entrant.
    const uint32_t keep = rdram_read_u32(rdram, data::request_arg);
    const uint16_t mode = rdram_read_u16(rdram, game::data::menu_mode_word);
    const bool pairs = (mode & kModePairs) != 0;
    // In pairs mode an entrant fills two neighbouring records, and both have to move together.
    const uint32_t rows = pairs ? 2 : 1;
    int32_t k = 0;
    // Closes the gaps in order. k is never above i, so a copy cannot overwrite an entrant still to
    // be read. With 4 entrants and keep 0b1010, entrant 1 moves to 0, 3 moves to 1, and k ends at
    // 2.
    for (int32_t i = 0; i < n; ++i) {
        if ((keep >> i & 1) == 0) continue;
        if (i != k)
            call(rdram, ctx, sdk::os_bcopy,
                 {entrant_at(rows * uint32_t(i)), entrant_at(rows * uint32_t(k)), entrant::kBytes * rows});
        ++k;
    }
    // The new count, the pick total and the mode word are stored before the two set-up calls,
    // which have to work on the play-off and not on the league.
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(k));
    rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t(pairs ? 2 * k : k));
    // The net effect is that bit 0 is cleared, bits 0x4 and 0x1000 are set and the other bits
    // stay, so 0x0001 becomes 0x1004.
    rdram_write_u16(rdram, game::data::menu_mode_word, uint16_t((mode & ~0x5u) | 0x1004u));
    call(rdram, ctx, tournament_setup_bracket, {});
    // The argument 1 shows the marker and hides the start control.
    call(rdram, ctx, tournament_setup_screen, {1});
    // Sides, confirmations and choices still refer to the league's entrant numbers, which the move
    // has changed, so all six words go to -1.
    for (uint32_t w = 0; w < 2; ++w) {
        rdram_write_u32(rdram, game::data::comp_match_sides + 4 * w, uint32_t(-1));
        rdram_write_u32(rdram, data::menu_side_confirm + 4 * w, uint32_t(-1));
        rdram_write_u32(rdram, data::menu_side_choice + 4 * w, uint32_t(-1));
    }
    rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::current, 0);
    // The bracket takes over the league table's scroll and so appears where the table stood.
    rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::scroll,
                    rdram_read_u16(rdram, screen_at(kScreenLeague) + screen_rec::scroll));
}

} // namespace frontend
