// The outcome of the last match for one side, the grouping of entrants into sides, the codes of
// the side markers and their members, the picture of a database item, and the exchange of two
// entrants (or pairs) in the entrant rows.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../save.hpp"
#include "../series_steps.hpp"

namespace frontend {

namespace {

constexpr int32_t kWon = 1, kLost = 2, kNoWinner = 3;
constexpr uint32_t kSides = 4;
constexpr uint32_t kPairsWon = 0x200;
constexpr int32_t kPictureX = 268, kPictureY = 180;

uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
bool is_row(int32_t e) { return e >= 0 && e < int32_t(ms::kEntrants); }

int32_t side_outcome(const uint8_t* rdram, int32_t s) {
    if (s < 0 || s >= int32_t(kSides)) {
        std::fprintf(stderr, "[krv] menu_side_outcome: side %d (0..3) has no outcome\n", s);
        return kNoWinner;
    }
    const uint32_t r = rdram_read_u32(rdram, game::data::result_word);
    const uint16_t md = mode(rdram);
    if (md & (kCatPairs | kCatThird)) {
        // the first two sides against the other two: no draw to report
        const bool first_won = (r & kPairsWon) != 0;
        return (s < 2) == first_won ? kWon : kLost;
    }
    const uint32_t bits = (md & kCatFour) ? 4 : 2;
    for (uint32_t b = 0; b < bits; ++b)
        if (r & (1u << b)) return int32_t(b) == s ? kWon : kLost;
    return kNoWinner;
}

// Any index answers, by divisions truncating toward zero (-3 in pairs is -1); the marker code
// reads no row for one outside the rows.
int32_t entry_group(const uint8_t* rdram, int32_t e) {
    const uint16_t md = mode(rdram);
    if ((md & kModeKind) == kKindTeam) return e / steps::kTeamBFirst;
    if (md & (kCatSingle | kCatFour)) return e;
    return e / 2;
}

uint32_t character_of(uint8_t* rdram, RegisterContext* ctx, int32_t e) {
    if (!is_row(e)) return 0;
    return call(rdram, ctx, comp_entrant_query_a, {uint32_t(e)});
}

uint32_t marker_code(uint8_t* rdram, RegisterContext* ctx, int32_t a0, int32_t a1) {
    const int32_t g = a0 >= 0 ? a0 : entry_group(rdram, rdram_read_s32(rdram, data::menu_marker_entry));
    const int32_t k = g + 1;
    const uint16_t md = mode(rdram);
    const uint32_t kind = md & kModeKind;
    const bool single = (md & kCatSingle) != 0;
    if (md & kModeDbSeries) {
        if (a1 < 0) return a0 >= 0 ? 0xC0 : uint32_t(k);
        return (a1 == 0 || (a1 == 1 && !single)) ? character_of(rdram, ctx, a1) : 0;
    }
    if (kind == kKindTeam) {
        if (a1 < 0) return a0 >= 0 ? uint32_t(k | 0x80) : uint32_t(k);
        const int32_t size = rdram_read_s16(rdram, rdram_read_s32(rdram, data::menu_marker_entry) < steps::kTeamBFirst
                                                       ? game::data::comp_entrant_count
                                                       : game::data::comp_team_b_count);
        return a1 < size ? character_of(rdram, ctx, steps::kTeamBFirst * g + a1) : 0;
    }
    const bool series = kind == kKindTournament || kind == kKindLeague;
    if (series && !single) {
        if (a1 < 0) return uint32_t(k);
        return a1 < 2 ? character_of(rdram, ctx, 2 * g + a1) : 0;
    }
    if ((series && single) || (md & kCatFour)) {
        if (a1 < 0) return uint32_t(-k);
        return a1 == 0 ? character_of(rdram, ctx, g) : 0;
    }
    if (a1 < 0) return a0 >= 0 ? uint32_t(k | 0x40) : uint32_t(k);
    if (single) return a1 == 0 ? character_of(rdram, ctx, g) : 0;
    if ((md & kCatThird) && k == 2) return a1 == 0 ? character_of(rdram, ctx, 2) : 0;
    return a1 < 2 ? character_of(rdram, ctx, 2 * g + a1) : 0;
}

void show_db_item_picture(uint8_t* rdram, RegisterContext* ctx, uint32_t id) {
    const uint32_t word = call(rdram, ctx, game::db_picture_of, {id});
    call_in_own_frame(rdram, ctx, layout_show, {word, uint32_t(kPictureX), uint32_t(kPictureY), 0, 0});
}

void swap_rows(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b) {
    const StackFrame frame = StackFrame::with_records(ctx, entrant::kBytes);
    const uint32_t temp = frame.at();
    call(rdram, ctx, sdk::os_bcopy, {entrant_at(a), temp, entrant::kBytes});
    call(rdram, ctx, sdk::os_bcopy, {entrant_at(b), entrant_at(a), entrant::kBytes});
    call(rdram, ctx, sdk::os_bcopy, {temp, entrant_at(b), entrant::kBytes});
}

void swap_entrants(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    const bool pairs = (mode(rdram) & kCatPairs) != 0;
    const int32_t count = pairs ? int32_t(ms::kEntrants / 2) : int32_t(ms::kEntrants);
    if (a < 0 || a >= count || b < 0 || b >= count) {
        std::fprintf(stderr, "[krv] comp_swap_entrants: %s %d and %d (0..%d); rows kept\n",
                     pairs ? "pairs" : "entrants", a, b, count - 1);
        return;
    }
    if (!pairs) {
        swap_rows(rdram, ctx, uint32_t(a), uint32_t(b));
        return;
    }
    swap_rows(rdram, ctx, uint32_t(2 * a), uint32_t(2 * b));
    swap_rows(rdram, ctx, uint32_t(2 * a + 1), uint32_t(2 * b + 1));
}

} // namespace

// (a0 side 0..3): 1 won, 2 lost, 3 no winner
void menu_side_outcome::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(side_outcome(rdram, gpr_s32(ctx, reg::a0))));
}

// (a0 entrant): its side
void menu_entry_group::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(entry_group(rdram, gpr_s32(ctx, reg::a0))));
}

// (a0 side or negative for the marker's, a1 member or negative for the
// side's marker)
void menu_entry_marker_code::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, marker_code(rdram, ctx, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1)));
}

// (a0 database id)
void menu_show_db_item_picture::body(uint8_t* rdram, RegisterContext* ctx) {
    show_db_item_picture(rdram, ctx, gpr_u32(ctx, reg::a0));
}

// (a0, a1 entrants, or pairs in the pairs layout)
void comp_swap_entrants::body(uint8_t* rdram, RegisterContext* ctx) {
    swap_entrants(rdram, ctx, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1));
}

} // namespace frontend
