// Series saves: the test for a saved series of the mode's kind, its restoring into the series
// screens, the writing of the running series (retried once, then reported through the request
// words), and the random result of a match between two computer entrants.
#include <cstdio>

#include "../../shared.hpp"
#include "../menu_state.hpp"

namespace frontend {

namespace {

// ORed into the packer's status once the second attempt has failed too, so a status of 1 is handed
// back as 0x201.
constexpr int32_t kWriteFailed = 0x200;
// Stored in request_aux after a failed write to tell which of the four kinds of save it was.
constexpr uint32_t kCodeDbSeries = 2, kCodeLeague = 3, kCodeTournament = 4, kCodeOptions = 5;
// Values for a screen's current element. The bracket match in row p stands at element p + 9, so
// row 2 gives element 11; tournament_setup_screen numbers its match elements the same way.
constexpr uint32_t kLeagueFirstElement = 33, kBracketElements = 9;
constexpr uint32_t kSimulatedRecord = 1;

// Read afresh on each use, because comp_resume_saved_series needs the word as it stands after a
// database series has been unpacked and started.
uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
bool db_series(const uint8_t* rdram) { return (mode_word(rdram) & kModeDbSeries) != 0; }
uint32_t kind_of(const uint8_t* rdram) { return mode_word(rdram) & kModeKind; }

// The id is checked before it is turned into a record address; one outside the screen table counts
// as scroll 0.
int32_t current_scroll(const uint8_t* rdram) {
    const int32_t s = rdram_read_s16(rdram, game::data::menu_screen_id);
    return index_ok("comp_resume_saved_series", "screen", s, kScreenCount)
               ? rdram_read_s16(rdram, screen_at(uint32_t(s)) + screen_rec::scroll)
               : 0;
}
// The screen gets a scroll one above the value passed in, and the history depth goes to 0, so no
// earlier screen is left to step back to.
void open_series_screen(uint8_t* rdram, uint32_t screen, int32_t scroll) {
    rdram_write_u16(rdram, screen_at(screen) + screen_rec::scroll, uint16_t(scroll + 1));
    rdram_write_u16(rdram, data::menu_history_depth, 0);
}

// The next match of a restored league or tournament, with the league's sides and stakes.
void place_next_match(uint8_t* rdram, RegisterContext* ctx, bool league) {
    if (league) {
        rdram_write_u16(rdram, screen_at(kScreenLeague) + screen_rec::current, uint16_t(kLeagueFirstElement));
        // The row is stored even when it names no match. With p = -1 the series row and both sides
        // all become -1, which the series screens take as no pairing.
        const int32_t p = int32_t(call(rdram, ctx, comp_next_match, {0}));
        rdram_write_u32(rdram, game::data::fe_series_row, uint32_t(p));
        const bool row_ok = p >= 0 && p < int32_t(ms::kMatchRows);
        if (!row_ok) std::fprintf(stderr, "[krv][comp] the league's next match %d names no match row\n", p);
        const int32_t a = row_ok ? row_entrant(rdram, uint32_t(p), match_row::first) : -1;
        const int32_t b = row_ok ? row_entrant(rdram, uint32_t(p), match_row::second) : -1;
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(a));
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(b));
        // Only the second stakes word is renewed here; the first holds the leaders, which
        // league_setup_screen stores.
        rdram_write_u32(rdram, data::menu_league_stakes + 4,
                        call(rdram, ctx, league_match_stakes, {uint32_t(a), uint32_t(b)}));
    } else {
        // Unlike the league, which passes 0, the bracket hands over the present series row and
        // then replaces it with the answer.
        const int32_t p =
            int32_t(call(rdram, ctx, comp_next_match, {rdram_read_u32(rdram, game::data::fe_series_row)}));
        rdram_write_u32(rdram, game::data::fe_series_row, uint32_t(p));
        rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::current,
                        uint16_t(p + int32_t(kBracketElements)));
    }
}

} // namespace

// -> 0 when the save holds a series of the mode's kind, else -1
void comp_saved_series_present::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const uint32_t kind = kind_of(rdram);
    // The database flag is tested before the kind, so a database series gets its own test whatever
    // kind bits stand beside it.
    const uint32_t test = db_series(rdram)          ? save_db_series_present
                          : kind == kKindLeague     ? save_league_present
                          : kind == kKindTournament ? save_tournament_present
                                                    : 0;
    // With no test for the mode nothing is called and the answer is -1, the same as for a save
    // without a series.
    set_result_u32(ctx, test != 0 ? call(rdram, ctx, test, {}) : uint32_t(-1));
}

// (argument for the unpacker; the selector after a failure)
//   -> the screen to show, 512 when nothing could be loaded
void comp_resume_saved_series::body(uint8_t* rdram, RegisterContext* ctx) {
    // Taken into a local first, since the calls below pass their own arguments through the same
    // register.
    const uint32_t a0 = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    const uint32_t kind = kind_of(rdram);
    // The present screen is the answer when none of the three branches applies to the mode.
    int32_t result = rdram_read_s16(rdram, game::data::menu_screen_id);
    int32_t run = -1; // the next-match step: 1 league, 0 tournament, -1 none
    bool unpacked = true, restored = false;
    if (!db_series(rdram) && kind == kKindTournament) {
        // The unpackers return 0 for success; any other value leads to the failure path below.
        if (int32_t(call(rdram, ctx, save_unpack_tournament, {a0})) == 0) {
            result = int32_t(kScreenTournament);
            // The rows must be unpacked before this point, as tournament_setup_screen reads sides
            // and state from them. Its argument 0 shows the start control and hides the marker.
            call(rdram, ctx, tournament_refresh_bracket, {});
            call(rdram, ctx, tournament_setup_screen, {0});
            open_series_screen(rdram, kScreenTournament, current_scroll(rdram));
            run = 0;
            restored = true;
        } else {
            unpacked = false;
        }
    } else if (!db_series(rdram) && kind == kKindLeague) {
        if (int32_t(call(rdram, ctx, save_unpack_league, {a0})) == 0) {
            result = int32_t(kScreenLeague);
            call(rdram, ctx, league_setup_screen, {});
            open_series_screen(rdram, kScreenLeague, current_scroll(rdram));
            run = 1;
            restored = true;
        } else {
            unpacked = false;
        }
    } else if (db_series(rdram) || kind == 0) {
        if (int32_t(call(rdram, ctx, save_unpack_db_series, {a0})) == 0) {
            result = int32_t(call(rdram, ctx, comp_start_db_series,
                                  {uint32_t(int32_t(rdram_read_s16(rdram, game::data::roster_group)))}));
            // The kind is read again because the local one may be 0 in this branch; the mode word
            // after comp_start_db_series decides between table and bracket.
            const bool league = kind_of(rdram) == kKindLeague;
            open_series_screen(rdram, league ? kScreenLeague : kScreenTournament, current_scroll(rdram));
            run = league ? 1 : 0;
            restored = true;
        } else {
            unpacked = false;
        }
    }
    // After a failure the history steps back by one, but not below 0. The caller's selector can
    // still ask for the next match: 1 places the league's, 2 the tournament's, anything else none.
    if (!unpacked) {
        result = kNothingLoaded;
        const int16_t cursor = rdram_read_s16(rdram, data::menu_history_depth);
        if (cursor > 0) rdram_write_u16(rdram, data::menu_history_depth, uint16_t(cursor - 1));
        run = a0 == 1 ? 1 : a0 == 2 ? 0 : -1;
    }
    // Settings restored from a save are held to their limits as the presets are.
    if (restored) limit_settings(rdram);
    if (run >= 0) place_next_match(rdram, ctx, run == 1);
    const int32_t n = entrant_count(rdram);
    // In pairs mode an entrant takes two picks, so 4 entrants give a total of 8 instead of 4.
    rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t((mode_word(rdram) & kModePairs) ? 2 * n : n));
    call(rdram, ctx, menu_refresh_entry_elements, {0});
    set_result_u32(ctx, uint32_t(result));
}

// -> 0 when written, else the failure word (status OR 0x200)
void comp_save_progress::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, data::request_arg, 0);
    const uint32_t kind = kind_of(rdram);
    uint32_t packer, code;
    // A mode that is neither a database series, a league nor a tournament stores the options,
    // which are committed first so that the store comes after the menu's changes.
    if (db_series(rdram)) {
        packer = save_pack_db_series, code = kCodeDbSeries;
    } else if (kind == kKindLeague) {
        packer = save_pack_league, code = kCodeLeague;
    } else if (kind == kKindTournament) {
        packer = save_pack_tournament, code = kCodeTournament;
    } else {
        call(rdram, ctx, menu_commit_options, {});
        packer = save_store_options, code = kCodeOptions;
    }
    // At most two attempts. request_arg holds the latest status, so success on the second leaves 0
    // there and returns with request_aux and request_target untouched.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int32_t status = int32_t(call(rdram, ctx, packer, {0}));
        rdram_write_u32(rdram, data::request_arg, uint32_t(status));
        if (status == 0) {
            set_result_u32(ctx, 0);
            return;
        }
    }
    rdram_write_u32(rdram, data::request_aux, code);
    call(rdram, ctx, save_nop, {});
    // Read back from request_arg instead of reusing the loop's status, so the word counts as it
    // stands after the save_nop call.
    const uint32_t failure = rdram_read_u32(rdram, data::request_arg) | uint32_t(kWriteFailed);
    rdram_write_u32(rdram, data::request_arg, failure);
    rdram_write_u32(rdram, data::request_target, uint32_t(kNothingLoaded));
    set_result_u32(ctx, failure);
}

// A random result and match record for a match between computer entrants
void comp_simulate_match::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const auto draw = [&] { return call(rdram, ctx, sdk::gu_random, {}); };
    const uint32_t time_rule = rdram_read_u8(rdram, game::data::time_limit_code),
                   rule = rdram_read_u8(rdram, game::data::countout_rule);
    const uint16_t options = rdram_read_u16(rdram, game::data::option_flags);
    // Draws run over 11 values when a time or countout rule is on outside a tournament, giving the
    // three outcomes 4, 4 and 3 chances. Otherwise they run over 8, and the third outcome cannot
    // be drawn.
    const uint32_t m = kind_of(rdram) != kKindTournament && (time_rule != 0 || rule != 0) ? 11 : 8;
    uint32_t counts[3] = {0, 0, 0};
    // Seven draws vote and the highest count wins, with ties going to the earlier outcome: counts
    // of 3, 3 and 1 give 0x201. Over 8 values the first two cannot tie, because seven is odd.
    for (int i = 0; i < 7; ++i) {
        const uint32_t r = draw() % m;
        ++counts[r < 4 ? 0 : r < 8 ? 1 : 2];
    }
    uint32_t result = counts[0] >= counts[1] && counts[0] >= counts[2]   ? 0x201u
                      : counts[1] >= counts[0] && counts[1] >= counts[2] ? 0x102u
                                                                         : 0x800u;
    const uint32_t r = draw();
    bool method = false;
    // This outcome needs the 11-value draw, so at least one of the two rules is on. The draw picks
    // which bit to try first, and the other takes over if that rule is off: r % 8 = 2 with
    // time_rule 0 ends at 0x20000.
    if (result == 0x800) {
        const uint32_t first = r % 8 < 4 ? 0x4000 : 0x20000;
        const bool first_allowed = first == 0x4000 ? time_rule != 0 : rule != 0;
        const bool second_allowed = first == 0x4000 ? rule != 0 : time_rule != 0;
        if (first_allowed)
            result |= first, method = true;
        else if (second_allowed)
            result |= first == 0x4000 ? 0x20000u : 0x4000u, method = true;
    } else {
        const struct {
            bool allowed;
            uint32_t bit;
        } methods[5] = {{time_rule != 0, 0x400},
                        {(options & 0x10) != 0, 0x1000},
                        {(options & 0x20) != 0, 0x2000},
                        {(options & 0x01) != 0, 0x8000},
                        {rule != 0, 0x10000}};
        // Starts at a random method and goes round until one is allowed. With r % 5 = 3 and only
        // the first two allowed it tries 3, 4, 0 and sets 0x400. When none is allowed the winner
        // is dropped and the result becomes a bare 0x800.
        for (uint32_t i = 0, t = r % 5; i < 5; ++i, t = (t + 1) % 5)
            if (methods[t].allowed) {
                result |= methods[t].bit;
                method = true;
                break;
            }
        if (!method) result = 0x800;
    }
    uint32_t limit = time_rule == 1 ? 300 : time_rule == 2 ? 600 : time_rule == 3 ? 1800 : 3600;
    if (result == 0x800 && !method) limit = 3600;
    // A match ended by 0x400 or 0x4000 lasts the full limit in seconds. Any other lasts from 60 up
    // to one second less than the limit: a limit of 300 gives 60 to 299, and 299 is recorded as 4
    // and 59.
    const uint32_t length = (result & (0x400 | 0x4000)) != 0 ? limit : 60 + draw() % (limit - 60);
    // The same word goes to three places: here, into the record, and into menu_result_pending at
    // the end.
    rdram_write_u32(rdram, game::data::result_word, result);
    rdram_write_u16(rdram, game::data::match_record_index, uint16_t(kSimulatedRecord));
    const uint32_t rec = match_record_at(kSimulatedRecord);
    rdram_write_u16(rdram, rec + 0, uint16_t(length / 60));
    rdram_write_u16(rdram, rec + 2, uint16_t(length % 60));
    rdram_write_u16(rdram, rec + 4, 0xFFFF);
    rdram_write_u32(rdram, rec + 8, result);
    rdram_write_u32(rdram, data::menu_result_pending, result);
}

} // namespace frontend
