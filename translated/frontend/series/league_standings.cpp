// League standings: points from a result array, an open pairing assumed decided, the masks of
// the entrants sure of first place and of those out of it, the leaders word, what an open match
// decides; and the next match of a tournament or a league.
//
// The evaluations work on copies of the 32 result states; they run four times in a frame of
// the league cursor, so their inner loops work on the copies directly rather than through the
// routines' game addresses (which serve outside callers with arrays in RDRAM).
#include <array>
#include <cstdio>

#include "../series_screens.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

using Results = std::array<int16_t, ms::kMatchRows>;
constexpr uint32_t kResultBytes = 2 * ms::kMatchRows;
constexpr uint32_t kStandingBytes = 16, kStandingPoints = 8;

// The pairing rows of the first n entrants (n at most 8), -1 on the diagonal and where the
// table names no match row.
struct Pairings {
    int8_t row[ms::kMaxEntrants][ms::kMaxEntrants];
    int32_t n;
};
Pairings pairings_of(const uint8_t* rdram) {
    Pairings p{};
    p.n = entrant_count(rdram);
    for (int32_t a = 0; a < p.n; ++a)
        for (int32_t b = 0; b < p.n; ++b) {
            const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
            const int32_t r = a == b ? -1 : rdram_read_s8(rdram, data::league_pairing_index + uint32_t(lo)) + hi;
            p.row[a][b] = int8_t(r >= 0 && r < int32_t(ms::kMatchRows) ? r : -1);
        }
    return p;
}

bool assume(Results& res, const Pairings& p, int32_t x, int32_t y, bool y_wins) {
    const int32_t r = p.row[x][y];
    if (r < 0 || res[uint32_t(r)] != 0) return false;
    const int32_t winner = y_wins ? y : x;
    res[uint32_t(r)] = int16_t(winner == (x < y ? x : y) ? kFirstWon : kSecondWon);
    return true;
}

int32_t points_of(const Results& res, const Pairings& p, int32_t e) {
    int32_t points = 0;
    for (int32_t j = 0; j < p.n; ++j) {
        if (j == e || p.row[e][j] < 0) continue;
        const int32_t s = res[uint32_t(p.row[e][j])];
        if ((e < j && s == kFirstWon) || (e > j && s == kSecondWon))
            points += 3;
        else if (s == kDraw)
            points += 1;
    }
    return points;
}

// Mode 0: the entrants sure of first place; mode 1: those that can no longer reach it.
uint32_t evaluate(const Results& results, const Pairings& p, bool eliminated) {
    uint32_t mask = 0;
    for (int32_t i = 0; i < p.n; ++i) {
        Results mine = results;
        int32_t open_i = 0;
        for (int32_t j = 0; j < p.n; ++j) open_i += assume(mine, p, i, j, !eliminated) ? 1 : 0;
        if (!eliminated) mask |= 1u << i;
        for (int32_t k = 0; k < p.n; ++k) {
            if (k == i) continue;
            Results theirs = mine;
            int32_t open_k = 0;
            for (int32_t m = 0; m < p.n; ++m) open_k += assume(theirs, p, k, m, eliminated) ? 1 : 0;
            const int32_t pi = points_of(theirs, p, i), pk = points_of(theirs, p, k);
            if (eliminated) {
                if (pi < pk) mask |= 1u << i;
            } else if (open_i != 0 || open_k != 0) {
                if (pk >= pi) mask &= ~(1u << i);
            } else if (pi < pk) {
                mask &= ~(1u << i);
            }
        }
    }
    return mask & 0xFF;
}

Results live_results(const uint8_t* rdram) {
    Results res{};
    for (uint32_t r = 0; r < ms::kMatchRows; ++r) res[r] = rdram_read_u8(rdram, match_row_at(r) + match_row::state);
    return res;
}

bool array_arg(const RegisterContext* ctx, unsigned r, uint32_t bytes, const char* routine, uint32_t& out) {
    out = gpr_u32(ctx, r);
    if (zarn::rdram_range_valid(out, bytes)) return true;
    std::fprintf(stderr, "[krv] %s: array %08X outside RDRAM refused\n", routine, out);
    return false;
}
Results read_results(const uint8_t* rdram, uint32_t at) {
    Results res{};
    for (uint32_t r = 0; r < ms::kMatchRows; ++r) res[r] = rdram_read_s16(rdram, at + 2 * r);
    return res;
}
void write_results(uint8_t* rdram, uint32_t at, const Results& res) {
    for (uint32_t r = 0; r < ms::kMatchRows; ++r) rdram_write_u16(rdram, at + 2 * r, uint16_t(res[r]));
}
bool entrant_arg(const RegisterContext* ctx, unsigned r, int32_t n, int32_t& out) {
    out = gpr_s32(ctx, r);
    return out >= 0 && out < n;
}

} // namespace

// (result array, standings table): +8 of the first n entries
void league_points_from_results::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t res_at, table;
    const Pairings p = pairings_of(rdram);
    if (!array_arg(ctx, reg::a0, kResultBytes, "league_points_from_results", res_at) ||
        !array_arg(ctx, reg::a1, kStandingBytes * ms::kMaxEntrants, "league_points_from_results", table))
        return;
    const Results res = read_results(rdram, res_at);
    for (int32_t k = 0; k < p.n; ++k) {
        const uint32_t entry = table + kStandingBytes * uint32_t(k);
        const int32_t e = rdram_read_s32(rdram, entry);
        // An entry naming no entrant of the league scores nothing.
        const int32_t points = e >= 0 && e < p.n ? points_of(res, p, e) : 0;
        rdram_write_u32(rdram, entry + kStandingPoints, uint32_t(points));
    }
}

// (result array, x, y, y wins) -> 1 when the open pairing was filled
void league_assume_result::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t res_at;
    int32_t x, y;
    const Pairings p = pairings_of(rdram);
    set_result_u32(ctx, 0);
    if (!array_arg(ctx, reg::a0, kResultBytes, "league_assume_result", res_at) || !entrant_arg(ctx, reg::a1, p.n, x) ||
        !entrant_arg(ctx, reg::a2, p.n, y))
        return;
    Results res = read_results(rdram, res_at);
    if (!assume(res, p, x, y, gpr_u32(ctx, reg::a3) != 0)) return;
    write_results(rdram, res_at, res);
    set_result_u32(ctx, 1);
}

// (result array, mode 0 sure of first place / 1 out of it) -> entrant mask
void league_evaluate::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t res_at;
    set_result_u32(ctx, 0);
    if (!array_arg(ctx, reg::a0, kResultBytes, "league_evaluate", res_at)) return;
    set_result_u32(ctx, evaluate(read_results(rdram, res_at), pairings_of(rdram), gpr_u32(ctx, reg::a1) != 0));
}

// -> 1 when some pairing is still open
void league_has_unplayed::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    for (int32_t i = 0; i + 1 < n; ++i)
        for (int32_t j = i; j < n; ++j)
            if (int32_t(call(rdram, ctx, league_match_result, {uint32_t(i), uint32_t(j)})) == 0) {
                set_result_u32(ctx, 1);
                return;
            }
    set_result_u32(ctx, 0);
}

// -> byte 0 the entrants sure of first place (or first on points once all is
// played), byte 1 those that can no longer lead
void league_leaders::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const Pairings p = pairings_of(rdram);
    const int32_t n = p.n;
    uint32_t word = 0;
    if (int32_t(call(rdram, ctx, league_has_unplayed, {})) != 0) {
        const Results res = live_results(rdram);
        const uint32_t lead = evaluate(res, p, false);
        // The second byte takes n + 1 bits: a clinched league also marks bit n, which names no one.
        if (lead != 0)
            word = lead | (((~lead) & ((1u << (n + 1)) - 1)) & 0xFF) << 8;
        else
            word = (evaluate(res, p, true) & 0xFF) << 8;
    } else {
        int32_t best = 0;
        for (int32_t e = 0; e < n; ++e) {
            const int32_t pts = rdram_read_s16(rdram, game::data::league_points + 2 * uint32_t(e));
            if (e == 0 || pts > best) best = pts;
        }
        for (int32_t e = 0; e < n; ++e)
            if (rdram_read_s16(rdram, game::data::league_points + 2 * uint32_t(e)) == best) word |= 1u << e;
    }
    set_result_u32(ctx, word);
}

// (x, y) -> S0 | S1 << 8 when x wins, S2 | S3 << 8 above, when y wins; 0 for
// a played pairing, and for sides that name no pairing (after a league is decided both are -1)
void league_match_stakes::body(uint8_t* rdram, RegisterContext* ctx) {
    const Pairings p = pairings_of(rdram);
    int32_t x, y;
    set_result_u32(ctx, 0);
    if (!entrant_arg(ctx, reg::a0, p.n, x) || !entrant_arg(ctx, reg::a1, p.n, y) || x == y) return;
    const int32_t r = p.row[x][y];
    if (r < 0 || rdram_read_u8(rdram, match_row_at(uint32_t(r)) + match_row::state) != 0) return;
    Results res = live_results(rdram);
    assume(res, p, x, y, false);
    const uint32_t b0 = evaluate(res, p, false), b1 = evaluate(res, p, true);
    res[uint32_t(r)] = 0;
    assume(res, p, x, y, true);
    const uint32_t b2 = evaluate(res, p, false), b3 = evaluate(res, p, true);
    set_result_u32(ctx, b0 | b1 << 8 | b2 << 16 | b3 << 24);
}

// -> the row of the pairing to play next, -1 when all are played
void league_pick_next_pairing::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t n = entrant_count(rdram);
    const auto result = [&](int32_t a, int32_t b) {
        return int32_t(call(rdram, ctx, league_match_result, {uint32_t(a), uint32_t(b)}));
    };
    const auto row = [&](int32_t a, int32_t b) {
        return int32_t(call(rdram, ctx, league_match_row_index, {uint32_t(a), uint32_t(b)}));
    };
    int32_t order[ms::kMaxEntrants], played[ms::kMaxEntrants];
    for (int32_t e = 0; e < n; ++e) {
        order[e] = e;
        played[e] = 0;
        for (int32_t f = 0; f < n; ++f) played[e] += result(e, f) != 0 ? 1 : 0;
    }
    for (int32_t i = 0; i + 1 < n; ++i)
        for (int32_t j = i; j < n; ++j)
            if (played[j] < played[i]) {
                std::swap(played[i], played[j]);
                std::swap(order[i], order[j]);
            }
    int32_t pick = -1;
    for (int32_t i = 1; i < n && pick < 0; ++i)
        if (result(order[0], order[i]) == 0) pick = row(order[0], order[i]);
    for (int32_t a = 0; a < n && pick < 0; ++a)
        for (int32_t b = 0; b < n && pick < 0; ++b)
            if (result(a, b) == 0) pick = row(a, b);
    set_result_u32(ctx, uint32_t(pick));
}

// (the answer when nothing is left) -> the match row to play next
void comp_next_match::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t fallback = gpr_u32(ctx, reg::a0);
    const uint32_t kind = rdram_read_u16(rdram, game::data::menu_mode_word) & kModeKind;
    if (kind == kKindTournament) {
        for (uint32_t r = 0; r <= ms::kChampionRow; ++r)
            if (rdram_read_u8(rdram, match_row_at(r) + match_row::state) == 0) {
                set_result_u32(ctx, r);
                return;
            }
        set_result_u32(ctx, fallback);
    } else if (kind == kKindLeague) {
        StackFrame frame(ctx, 0x20);
        const int32_t pick = int32_t(call(rdram, ctx, league_pick_next_pairing, {}));
        set_result_u32(ctx, pick >= 0 ? uint32_t(pick) : fallback);
    } else {
        set_result_u32(ctx, kind);
    }
}

} // namespace frontend
