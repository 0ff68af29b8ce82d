// Advancing after an entrant pick on the character grids: the next entrant, the series started
// once every entrant is picked, and the grid screen that comes next; and screen 13 prepared for
// a two-team elimination.
#include "../../shared.hpp"
#include "../series_steps.hpp"

namespace frontend {

namespace {

// Decides where the menu goes after each pick on the two character grids. entrant_picked compares
// the filled rows with the total, moves the pick index on and branches on the mode word, either
// leaving the next screen at grid A, meaning that picks go on, or preparing the match, league or
// bracket screen. Whether the marker entry changed during the call then tells a continuing side
// from a new one, and a new side gets the other grid. The picked character has to be in its row
// before the call, since the count of filled rows drives the choice.
constexpr uint32_t kPickCounter = 1;
constexpr uint32_t kBracketStartElement = 1;
constexpr uint16_t kSingleMember = 0x2000;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint32_t el(const uint8_t* rdram, uint32_t s, int32_t i) { return screen_rec_element(rdram, screen_at(s), i); }
void set_cursor(uint8_t* rdram, uint32_t s, int32_t i) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::current, uint16_t(i));
}
// The scroll field serves as the screen's depth level; a following screen gets its level from the
// grid's through this and set_level.
int16_t level_of(const uint8_t* rdram, uint32_t s) { return rdram_read_s16(rdram, screen_at(s) + screen_rec::scroll); }
void set_level(uint8_t* rdram, uint32_t s, int32_t v) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::scroll, uint16_t(v));
}
// The screen's own depth level offset (its definition's byte 9).
int32_t def_level(const uint8_t* rdram, uint32_t s) {
    // A screen without a definition has offset 0. The byte is signed, so a definition can also
    // lower the level.
    const uint32_t def = rdram_read_u32(rdram, screen_at(s) + screen_rec::def);
    return def == 0 ? 0 : rdram_read_s8(rdram, def + screen_def::scroll);
}
// Writes one value to two neighbouring words, one for each side.
void set_words(uint8_t* rdram, uint32_t at, int32_t v) {
    rdram_write_u32(rdram, at, uint32_t(v));
    rdram_write_u32(rdram, at + 4, uint32_t(v));
}
// The match screens' pick words and the sides of the next match: none.
void clear_side_words(uint8_t* rdram) {
    set_words(rdram, game::data::comp_match_sides, -1);
    set_words(rdram, data::menu_side_choice, -1);
    set_words(rdram, data::menu_side_confirm, -1);
}

void match_screen_setup(uint8_t* rdram) {
    element_flags_clear(rdram, el(rdram, kScreenTeam, 0), kElHidden);
    // Adds the player bytes of each team's first row. Only a sum of exactly 2 shows element 1 and
    // puts the cursor on 2; any other sum hides that element and starts at 0.
    const int32_t humans = rdram_read_u8(rdram, entrant_at(0) + entrant::player) +
                           rdram_read_u8(rdram, entrant_at(uint32_t(steps::kTeamBFirst)) + entrant::player);
    const uint32_t e1 = el(rdram, kScreenTeam, 1);
    if (humans == 2) {
        set_cursor(rdram, kScreenTeam, 2);
        element_flags_clear(rdram, e1, kElHidden);
    } else {
        set_cursor(rdram, kScreenTeam, 0);
        element_flags_set(rdram, e1, kElHidden);
    }
    // The bit is cleared as well as set, so a team of several does not keep the mark of an earlier
    // team of one.
    const auto single = [&](int32_t row, uint32_t count) {
        const uint32_t e = el(rdram, kScreenTeam, row);
        if (rdram_read_s16(rdram, count) == 1)
            element_flags_set(rdram, e, kSingleMember);
        else
            element_flags_clear(rdram, e, kSingleMember);
    };
    single(3, game::data::comp_entrant_count);
    single(13, game::data::comp_team_b_count);
    clear_side_words(rdram);
    set_words(rdram, scratch_word(0), steps::kDone);
}

// The series match prepared once every entrant of a single match is picked.
int32_t single_complete(uint8_t* rdram, RegisterContext* ctx) {
    // Shared by kinds 1 and 3. The returned number becomes the next screen of entrant_picked.
    call(rdram, ctx, menu_refresh_entry_elements, {1});
    call(rdram, ctx, series_prepare_match, {0});
    return 17;
}

// Returns the next screen, and also updates the pick index, the marker and sometimes the current
// screen id on the way.
int32_t entrant_picked(uint8_t* rdram, RegisterContext* ctx) {
    // 1.
    const int32_t filled = int32_t(call(rdram, ctx, comp_count_entrants, {}));
    // Both values are saved before they change: m is compared with the marker at the end, and o
    // still names the entrant just picked.
    const int32_t o = rdram_read_s32(rdram, game::data::comp_pick_index);
    const int32_t m = rdram_read_s32(rdram, data::menu_marker_entry);
    // Stored before the branches, because they read the advanced index back from memory.
    rdram_write_u32(rdram, game::data::comp_pick_index, uint32_t(o + 1));
    const int32_t c = screen_now(rdram);
    // The id is signed and used to index the screens, so it is checked before an address is built
    // from it.
    if (c >= 0 && c < int32_t(kScreenCount)) {
        if (const uint32_t cur =
                el(rdram, uint32_t(c), rdram_read_s16(rdram, screen_at(uint32_t(c)) + screen_rec::current))) {
            rdram_write_u16(rdram, cur + element_rec::level, 255);
            rdram_write_u16(rdram, cur + element_rec::motion, 0);
        }
    }
    // Grid A stands for "more picks to come"; only a branch that ends the picking changes it.
    int32_t n = int32_t(kScreenRosterA);
    const uint16_t md = mode(rdram);
    const uint32_t kind = md & kModeKind;
    const int32_t total = rdram_read_s16(rdram, game::data::comp_pick_total);
    const bool complete = filled >= total;
    // In pair modes an odd number of filled rows means that a pair lacks its second member. The
    // marker then waits: after the first pick it stays at 0, after the second it moves to 2.
    const bool half_pair = !(md & kCatSingle) && (filled & 1);
    const auto marker_follows = [&] {
        if (!half_pair)
            rdram_write_u32(rdram, data::menu_marker_entry, rdram_read_u32(rdram, game::data::comp_pick_index));
    };
    if (md & kModeDbSeries) {
        // 2. the rest of a database series' entrants drawn once the player's are in
        if (filled > ((md & kCatPairs) ? 1 : 0)) {
            // Has to come before the league rows or the bracket are set up, since it fills the
            // opponents' rows and stores the real entrant count.
            call(rdram, ctx, db_series_draw_entrants, {});
            if (kind == kKindLeague) {
                set_cursor(rdram, kScreenLeague, 0);
                call(rdram, ctx, league_setup_rows, {});
                // The level is based on the screen's own definition plus 2, whereas series picked
                // entirely on the grids take grid A's level plus 1.
                set_level(rdram, kScreenLeague, def_level(rdram, kScreenLeague) + 2);
            } else {
                set_cursor(rdram, kScreenTournament, kBracketStartElement);
                call(rdram, ctx, tournament_setup_bracket, {});
                call(rdram, ctx, tournament_setup_screen, {1});
                clear_side_words(rdram);
                set_level(rdram, kScreenTournament, def_level(rdram, kScreenTournament) + 2);
            }
            n = 17;
        }
    } else {
        // 3. by kind
        switch (kind) {
        case 1:
            if (!complete)
                marker_follows();
            else
                n = single_complete(rdram, ctx);
            break;
        case kKindTeam: {
            // Once the first team is full the index jumps to the second team's first row: with 3
            // members it runs 0, 1, 2 and then kTeamBFirst. The second condition keeps it from
            // being reset while the second team picks.
            const int32_t p = rdram_read_s32(rdram, game::data::comp_pick_index);
            if (p >= rdram_read_s16(rdram, game::data::comp_entrant_count) && p < steps::kTeamBFirst)
                rdram_write_u32(rdram, game::data::comp_pick_index, uint32_t(steps::kTeamBFirst));
            if (!complete) {
                // The marker moves only at the jump, so the grid changes once between the teams
                // and not after each member.
                if (rdram_read_s32(rdram, game::data::comp_pick_index) == steps::kTeamBFirst)
                    rdram_write_u32(rdram, data::menu_marker_entry, uint32_t(steps::kTeamBFirst));
            } else {
                call(rdram, ctx, elim_match_screen_setup, {});
                set_level(rdram, kScreenTeam, level_of(rdram, kScreenRosterA) + 1);
                n = int32_t(kScreenTeam);
            }
            break;
        }
        // Unlike kind 1, the marker follows each pick here, without waiting for a pair to be
        // filled.
        case 3:
            if (!complete)
                rdram_write_u32(rdram, data::menu_marker_entry, rdram_read_u32(rdram, game::data::comp_pick_index));
            else
                n = single_complete(rdram, ctx);
            break;
        case kKindTournament:
            if (!complete) {
                marker_follows();
            } else {
                set_cursor(rdram, kScreenTournament, 0);
                call(rdram, ctx, tournament_setup_screen, {1});
                clear_side_words(rdram);
                set_level(rdram, kScreenTournament, level_of(rdram, kScreenRosterA) + 1);
                n = int32_t(kScreenTournament);
            }
            break;
        case kKindLeague:
            if (!complete) {
                marker_follows();
            } else {
                set_cursor(rdram, kScreenLeague, 0);
                call(rdram, ctx, league_setup_rows, {});
                set_level(rdram, kScreenLeague, level_of(rdram, kScreenRosterA) + 1);
                n = int32_t(kScreenLeague);
            }
            break;
        // Goes on after a single pick, whatever the number of filled rows.
        case 8:
            call(rdram, ctx, roster_edit_enter, {});
            n = 32;
            break;
        default: break; // no series of this kind picks on the grids
        }
    }
    // 4. the grid screen: the same one while the side goes on, the other one for a new side
    if (rdram_read_s32(rdram, data::menu_marker_entry) == m && n == int32_t(kScreenRosterA)) {
        // The side goes on, so only the counter element's requested value rises by one. A screen
        // outside the table has no such element and is skipped.
        if (c >= 0 && c < int32_t(kScreenCount))
            if (const uint32_t counter = el(rdram, uint32_t(c), kPickCounter))
                rdram_write_u8(rdram, counter + element_rec::requested,
                               uint8_t(rdram_read_u8(rdram, counter + element_rec::requested) + 1));
        return c == int32_t(kScreenRosterB) ? int32_t(kScreenRosterB) : int32_t(kScreenRosterA);
    }
    rdram_write_u32(rdram, data::menu_header_place, 0);
    // Coming from grid B, both grids are set up again and the current screen is put back to A. The
    // next side can then enter B from A once more. The mode picture on A takes o, the entrant just
    // picked.
    if (c == int32_t(kScreenRosterB)) {
        call(rdram, ctx, menu_setup_roster_grid, {kScreenRosterB, uint32_t(-1)});
        call(rdram, ctx, menu_setup_roster_grid, {kScreenRosterA, 1});
        call(rdram, ctx, menu_set_mode_picture, {kScreenRosterA, uint32_t(o)});
        rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(kScreenRosterA));
    }
    // If picks go on, the new side uses grid B; otherwise n is the screen prepared above.
    return n == int32_t(kScreenRosterA) ? int32_t(kScreenRosterB) : n;
}

} // namespace

void menu_entrant_picked::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(entrant_picked(rdram, ctx)));
}

// Also reached from entrant_picked, which calls this entry when both teams are complete.
void elim_match_screen_setup::body(uint8_t* rdram, RegisterContext*) { match_screen_setup(rdram); }

} // namespace frontend
