// The series start and the next match, the mode set-up screens, the series reset and the
// two-team set-up.
#include <cstdio>

#include "../../shared.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

// Sign-extended from 16 bits, so an id stored with its top bit set comes out negative; level_now
// tests for that before it uses the id as an index.
int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint32_t kind(const uint8_t* rdram) { return mode(rdram) & kModeKind; }
// The depth of the screen now open, read from its scroll field. An id outside 0..kScreenCount-1
// gives level 0 instead of a read outside the screen records.
int16_t level_now(const uint8_t* rdram) {
    const int32_t id = screen_now(rdram);
    return id >= 0 && id < int32_t(kScreenCount) ? rdram_read_s16(rdram, screen_at(uint32_t(id)) + screen_rec::scroll)
                                                 : 0;
}
// There is no range check on s here, unlike level_now, so callers must pass a valid screen id. The
// level is cut to 16 bits.
void set_level(uint8_t* rdram, uint32_t s, int32_t level) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::scroll, uint16_t(level));
}
void set_cursor(uint8_t* rdram, uint32_t s, int32_t i) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::current, uint16_t(i));
}
// An address of 0 stands for no element. The helpers below test for it, so their callers may pass
// the result straight on.
uint32_t el(const uint8_t* rdram, uint32_t s, int32_t i) { return screen_rec_element(rdram, screen_at(s), i); }
// Reads the target byte as signed, while raw_of below reads the requested byte. The two can
// differ, so a caller must pick the one it means. No element counts as 0.
int32_t value_of(const uint8_t* rdram, uint32_t e) {
    return e == 0 ? 0 : rdram_read_s8(rdram, e + element_rec::target);
}
int32_t raw_of(const uint8_t* rdram, uint32_t e) {
    return e == 0 ? 0 : rdram_read_s8(rdram, e + element_rec::requested);
}
void set_raw(uint8_t* rdram, uint32_t e, int32_t v) {
    if (e != 0) rdram_write_u8(rdram, e + element_rec::requested, uint8_t(v));
}
// Changes the hidden bit alone and keeps the other flags, so it can be mixed with set_range and
// add_range in either order on the remaining bits.
void show(uint8_t* rdram, uint32_t e, bool shown) {
    if (e == 0) return;
    const uint16_t f = rdram_read_u16(rdram, e + element_rec::flags);
    rdram_write_u16(rdram, e + element_rec::flags, uint16_t(shown ? (f & ~kElHidden) : (f | kElHidden)));
}
void set_code(uint8_t* rdram, uint32_t e, uint16_t code) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::code, code);
}
void set_help(uint8_t* rdram, uint32_t e, uint16_t layer) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::layer, layer);
}
void set_param(uint8_t* rdram, uint32_t e, int16_t v) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::param2, uint16_t(v));
}
// The element's flags: the low byte kept, the range byte given.
void set_range(uint8_t* rdram, uint32_t e, uint16_t range) {
    // The old high byte is dropped before the new range goes in, so an element that held 0x100 and
    // is given 0x200 ends with 0x200. With add_range it would end with 0x300.
    if (e != 0)
        rdram_write_u16(rdram, e + element_rec::flags,
                        uint16_t((rdram_read_u16(rdram, e + element_rec::flags) & 0xFF) | range));
}
// Adds range bits to whatever the element already holds; nothing is cleared first.
void add_range(uint8_t* rdram, uint32_t e, uint16_t range) {
    if (e != 0)
        rdram_write_u16(rdram, e + element_rec::flags, uint16_t(rdram_read_u16(rdram, e + element_rec::flags) | range));
}
int32_t pads(const uint8_t* rdram) { return rdram_read_s32(rdram, data::fe_pad_count); }
// The level a screen has in its definition, a signed byte there. A screen record without a
// definition gives 0.
int16_t default_level(const uint8_t* rdram, uint32_t s) {
    const uint32_t def = rdram_read_u32(rdram, screen_at(s) + screen_rec::def);
    return def == 0 ? 0 : int16_t(rdram_read_s8(rdram, def + screen_def::scroll));
}

// Sets up the first screen for the mode's kind and returns its id. The level of the screen being
// left is read once, and the new screen is put one level deeper.
int32_t series_start(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u16(rdram, screen_at(kScreenRosterA) + screen_rec::header, 5);
    // One past the total of picks: team sizes 3 and 2 give a total of 5, so the index becomes 6.
    rdram_write_u32(rdram, game::data::comp_pick_index,
                    uint32_t(rdram_read_s16(rdram, game::data::comp_pick_total) + 1));
    const int16_t level = level_now(rdram);
    switch (kind(rdram)) {
    case 1:
    case 3:
        call(rdram, ctx, match_build_rules, {});
        set_level(rdram, 22, level + 1);
        set_cursor(rdram, 22, 6);
        call(rdram, ctx, slot_level_screen_init, {});
        return 22;
    case kKindTeam: {
        set_level(rdram, kScreenTeam, level + 1);
        call(rdram, ctx, comp_set_match_row, {0, 0, 5});
        call(rdram, ctx, comp_record_match_result, {0, 0});
        // setup_screen13_rows hides elements 22 to 31 while no match has been played, so the first
        // of them must be shown before the cursor is put on it.
        show(rdram, el(rdram, kScreenTeam, 22), true);
        set_cursor(rdram, kScreenTeam, 22);
        // The history is emptied, so the screens used for setting up are no longer on it once the
        // series has begun.
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        return kScreenTeam;
    }
    case kKindTournament:
        set_cursor(rdram, kScreenTournament, 9);
        set_level(rdram, kScreenTournament, level + 1);
        call(rdram, ctx, tournament_setup_bracket, {});
        call(rdram, ctx, tournament_setup_screen, {0});
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        return kScreenTournament;
    case kKindLeague:
        set_cursor(rdram, kScreenLeague, 33);
        // The league opens with side 0 against side 1. prepare_next_match reads these two words
        // back as the pairing.
        rdram_write_u32(rdram, game::data::comp_match_sides, 0);
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, 1);
        set_level(rdram, kScreenLeague, level + 1);
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        return kScreenLeague;
    // Kinds without a series screen of their own go straight to the match screen; no level or
    // cursor is set for them here.
    default: return sl::kMatchScreen;
    }
}

// Returns 22 when a match is to be set up, with the cursor and the init call telling which part of
// that screen opens, or -1 when the chosen match already has a result.
int32_t prepare_next_match(uint8_t* rdram, RegisterContext* ctx, bool computers) {
    const uint32_t flags = rdram_read_u32(rdram, game::data::series_flags);
    // Bit 0 records that computers play the match out. It is stored before the calls below and
    // tested again further down; the other bits are kept.
    rdram_write_u32(rdram, game::data::series_flags, computers ? (flags | 1) : (flags & ~1u));
    bool played = false;
    const uint32_t k = kind(rdram);
    if (k == kKindTeam || k == kKindTournament) {
        // The row is already known for these two kinds, and a non-zero state counts as played. Any
        // kind not handled here leaves played false.
        played =
            int32_t(call(rdram, ctx, comp_match_row_state, {rdram_read_u32(rdram, game::data::fe_series_row)})) != 0;
    } else if (k == kKindLeague) {
        const uint32_t a = rdram_read_u32(rdram, game::data::comp_match_sides),
                       b = rdram_read_u32(rdram, game::data::comp_match_sides + 4);
        played = int32_t(call(rdram, ctx, league_match_result, {a, b})) != 0;
        // In a league the row is derived from the pairing and stored, the reverse of the team and
        // tournament kinds, where the stored row is the input. It is written for a played match
        // too.
        rdram_write_u32(rdram, game::data::fe_series_row, call(rdram, ctx, league_match_row_index, {a, b}));
    }
    call(rdram, ctx, menu_refresh_entry_elements, {0});
    set_level(rdram, 22, level_now(rdram) + 1);
    // A played match is not set up again: the history entry is taken off and -1 returned. Screen
    // 22 has already been given its new level by then.
    if (played) {
        history_pop(rdram);
        return -1;
    }
    const int32_t needed = int32_t(call(rdram, ctx, series_prepare_match, {0}));
    // With fewer controllers than the match needs, say 2 when 3 are needed, screen 22 opens on
    // element 19 through the side init instead of the level init.
    if (pads(rdram) < needed) {
        set_cursor(rdram, 22, 19);
        call(rdram, ctx, slot_side_screen_init, {});
        return 22;
    }
    // The level choice is offered unless this is a kModeDbSeries series, or bit 0 is set and the
    // human pad sum is 0. The sum is asked for only when bit 0 is set, because the tests stop
    // early.
    if (!(mode(rdram) & kModeDbSeries) && !((rdram_read_u32(rdram, game::data::series_flags) & 1) &&
                                            int32_t(call(rdram, ctx, slots_human_pad_sum, {})) == 0)) {
        set_cursor(rdram, 22, 6);
        call(rdram, ctx, slot_level_screen_init, {});
        return 22;
    }
    call(rdram, ctx, slot_level_screen_init, {});
    // Nobody chooses here, so the commit follows at once. The four words are set to -1 after the
    // init, so nothing it does can overwrite them. The fighting order screen keeps its two cursors
    // in the first two of these words.
    for (uint32_t i = 0; i < 4; ++i) rdram_write_u32(rdram, scratch_word(0) + 4 * i, uint32_t(-1));
    call(rdram, ctx, slot_level_screen_commit, {});
    return 22;
}

// Decides whether the player is first asked, on screen 2, about an existing save. The mode picks
// the probe, the screens that follow and the texts.
int32_t continue_choice(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t probe, first, alone;
    uint16_t code, help1, help0;
    if ((mode(rdram) & kModeDbSeries) || kind(rdram) == 0) {
        probe = save_db_series_present, first = 6, alone = 6, code = 15, help1 = 0xBE, help0 = 0xBB;
    } else if (kind(rdram) == kKindTournament) {
        probe = save_tournament_present, first = 3, alone = 3, code = 17, help1 = 0xC0, help0 = 0xBD;
    } else if (kind(rdram) == kKindLeague) {
        // The league uses the same screens 3 to 5 as the tournament; they differ in probe, code
        // and help.
        probe = save_league_present, first = 3, alone = 3, code = 16, help1 = 0xBF, help0 = 0xBC;
    } else {
        // Other kinds have no such choice: the current screen's id is returned and nothing is
        // changed.
        return screen_now(rdram);
    }
    // A result of 0 from the probe is what counts as present.
    const bool present = int32_t(call(rdram, ctx, probe, {})) == 0;
    // The three screens that follow get their default level, plus one when screen 2 comes in front
    // of them. A default of 1 becomes 2 with a save and stays 1 without. Starting from the default
    // keeps repeated visits from adding up.
    for (uint32_t s = first; s < first + 3; ++s) set_level(rdram, s, default_level(rdram, s) + (present ? 1 : 0));
    if (!present) return int32_t(alone);
    set_code(rdram, el(rdram, 2, 1), code);
    set_help(rdram, el(rdram, 2, 1), help1);
    set_help(rdram, el(rdram, 2, 0), help0);
    return 2;
}

// Forces the two sides' requested counts to a split that n controllers can fill: 1 and 1 for two,
// 2 and 1 for three, a single 1 for one. For any other n the requested counts stay as they are.
void fit_side_counts(uint8_t* rdram, uint32_t a, uint32_t b, int32_t n) {
    if (n == 2) {
        set_raw(rdram, a, 1);
        set_raw(rdram, b, 1);
    } else if (n == 1) {
        // Taken before either count is written. The lone controller stays on side a if that side
        // had any: counts 2 and 1 become 1 and 0, while 0 and 2 become 0 and 1.
        const bool a_zero = raw_of(rdram, a) == 0;
        if (!a_zero) set_raw(rdram, a, 1);
        set_raw(rdram, b, a_zero ? 1 : 0);
    } else if (n == 3) {
        set_raw(rdram, a, 2);
        set_raw(rdram, b, 1);
    }
    // The value field holds 128 for each unit, so a count of 2 is stored as 256. It is rewritten
    // for every n, which keeps it in step with the requested byte.
    for (uint32_t e : {a, b})
        if (e != 0) rdram_write_u16(rdram, e + element_rec::value, uint16_t(raw_of(rdram, e) * 128));
}

// Fills in the elements of a set-up screen from the mode and the number of controllers. Ids
// without a case change nothing.
void mode_setup(uint8_t* rdram, RegisterContext* ctx, int32_t s) {
    // These two test single category bits, while layout below holds the whole masked category for
    // the exact comparisons in case 10.
    const bool single = (mode(rdram) & kCatSingle) != 0, pairs = (mode(rdram) & kCatPairs) != 0;
    const uint32_t layout = mode(rdram) & kModeCategory;
    const int32_t p_all = pads(rdram);
    switch (s) {
    case 4: {
        set_help(rdram, el(rdram, 4, 0), single ? 0xF8 : 0xF9);
        set_code(rdram, el(rdram, 4, 1), single ? 0x11A : 0x118);
        int32_t p = p_all;
        // Screen 5's count elements are the odd ones, 1 to 15, filled here while screen 4 is set
        // up. Controllers are dealt out in order: three of them give 2, 1, 0 and so on in pairs,
        // and 1, 1, 1, 0 otherwise.
        for (int32_t i = 1; i <= 15; i += 2) {
            const uint32_t e = el(rdram, 5, i);
            if (p >= 2 && pairs)
                element_set_value(rdram, e, 2), p -= 2;
            else if (p == 0)
                element_set_value(rdram, e, 0);
            else
                element_set_value(rdram, e, 1), p -= 1;
        }
        break;
    }
    case 5: {
        int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
        // The count drives element indices on a screen with eight entrant rows, so a value outside
        // 0..8 must not reach the loops.
        if (n < 0 || n > 8) {
            std::fprintf(stderr, "[krv] mode set-up: entrant count %d (0..8) taken as 0\n", n);
            n = 0;
        }
        for (int32_t i = 0; i < n; ++i) {
            // Each entrant owns two neighbouring elements, the label at an even index and the
            // count at the next odd one: entrant 3 has elements 6 and 7.
            const uint32_t label = el(rdram, 5, 2 * i), count = el(rdram, 5, 2 * i + 1);
            // Label codes run on from the base, so the third entrant has 0xCA in a single mode and
            // 0xC2 otherwise.
            set_code(rdram, label, uint16_t((single ? 0xC8 : 0xC0) + i));
            set_code(rdram, count, single ? 0xD00 : 0xD01);
            set_help(rdram, count, single ? 0xFB : 0xFC);
            show(rdram, label, true);
            // set_range replaces the high byte, so coming back here after a change between single
            // and pairs does not leave both range bits set.
            set_range(rdram, count, pairs ? 0x200 : 0x100);
            show(rdram, count, true);
        }
        for (int32_t i = n; i < 8; ++i) {
            show(rdram, el(rdram, 5, 2 * i), false);
            show(rdram, el(rdram, 5, 2 * i + 1), false);
            element_set_value(rdram, el(rdram, 5, 2 * i + 2), 0);
        }
        set_cursor(rdram, 5, 1);
        int32_t total = 0;
        // Adds up the targets of the visible entrants' counts; the sum feeds element 18 and picks
        // the code of element 16.
        for (int32_t i = 0; i < n; ++i) total += value_of(rdram, el(rdram, 5, 2 * i + 1));
        const uint32_t e18 = el(rdram, 5, 18);
        if (e18 != 0) {
            // Requested, shown and target all receive the total, and the scaled value is computed
            // from it, so the element's fields agree with each other from the start.
            rdram_write_u8(rdram, e18 + element_rec::requested, uint8_t(total));
            rdram_write_u8(rdram, e18 + element_rec::shown, uint8_t(total));
            rdram_write_u8(rdram, e18 + element_rec::target, uint8_t(total));
            rdram_write_u16(rdram, e18 + element_rec::value,
                            uint16_t(call(rdram, ctx, elem_scale_value, {e18, uint32_t(total)})));
        }
        set_code(rdram, el(rdram, 5, 16), total < 2 ? 0x115 : 0x116);
        break;
    }
    case 8: element_set_value(rdram, el(rdram, 8, 0), p_all < 2 ? 1 : 2); break;
    case 10: {
        const uint32_t a = el(rdram, 10, 0), b = el(rdram, 10, 1);
        // Starting counts of 1 and 0, given before the layout decides the final ones. The
        // comparison with the number of controllers at the end reads these same requested bytes.
        set_raw(rdram, a, 1);
        set_raw(rdram, b, 0);
        // Both sides hold one player here, hence the same code and range for each; the second side
        // gets its player from two controllers up.
        if (layout == kCatSingle) {
            set_code(rdram, a, 0xD00), add_range(rdram, a, 0x100), element_set_value(rdram, a, 1);
            set_code(rdram, b, 0xD00), add_range(rdram, b, 0x100), element_set_value(rdram, b, p_all < 2 ? 0 : 1);
        } else {
            if (a != 0)
                rdram_write_u16(rdram, a + element_rec::flags,
                                uint16_t((rdram_read_u16(rdram, a + element_rec::flags) & 0xFF) | 0x200));
            set_code(rdram, a, 0xD01);
            element_set_value(rdram, a, p_all < 2 ? 1 : 2);
            // Both sides take up to two in pairs: three controllers give 2 and 1, four give 2 and
            // 2. The branch after this one is the uneven layout, two against one, where the second
            // side gets 1 from three controllers up.
            if (layout == kCatPairs) {
                set_code(rdram, b, 0xD01), add_range(rdram, b, 0x200);
                if (p_all == 4)
                    set_raw(rdram, b, 2);
                else
                    element_set_value(rdram, b, p_all == 3 ? 1 : 0);
            } else {
                set_code(rdram, b, 0xD00), add_range(rdram, b, 0x100);
                element_set_value(rdram, b, p_all < 3 ? 0 : 1);
            }
        }
        // Counts that ask for more players than there are controllers are cut back. The test uses
        // the requested bytes, the same ones fit_side_counts rewrites.
        if (raw_of(rdram, a) + raw_of(rdram, b) > p_all) fit_side_counts(rdram, a, b, p_all);
        break;
    }
    case 14: {
        const int32_t p = int8_t(uint8_t(p_all));
        element_set_value(rdram, el(rdram, 14, 0), p);
        // The two elements share four places: three controllers give 3 and 1.
        element_set_value(rdram, el(rdram, 14, 1), 4 - p);
        set_level(rdram, 14, level_now(rdram) + 1);
        // Read back from element 0, so it has to come after that element is set. The limit of 2
        // and the two codes are those used for the total on screen 5.
        set_code(rdram, el(rdram, 14, 2), value_of(rdram, el(rdram, 14, 0)) < 2 ? 0x115 : 0x116);
        break;
    }
    default: break;
    }
}

// Puts the mode, the match sides, the pick and row indices and the history back to zero, and the
// roster back to group 1.
void reset_mode(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, menu_reset_screen_fields, {});
    rdram_write_u16(rdram, game::data::roster_group, 1);
    rdram_write_u16(rdram, game::data::menu_mode_word, 0);
    rdram_write_u16(rdram, game::data::roster_cursor_pos, 0);
    // The header address must name the same group as roster_group above, here 1; change one and
    // the other has to follow.
    rdram_write_u32(rdram, game::data::roster_group_header, game::data::db_groups + kDbGroupHeaderBytes * 1);
    rdram_write_u32(rdram, game::data::comp_match_sides, 0);
    rdram_write_u32(rdram, game::data::comp_match_sides + 4, 0);
    rdram_write_u32(rdram, game::data::comp_pick_index, 0);
    rdram_write_u32(rdram, game::data::fe_series_row, 0);
    rdram_write_u16(rdram, data::menu_history_depth, 0);
    // Clears the bit that prepare_next_match sets for computer play and keeps the remaining series
    // flags.
    rdram_write_u32(rdram, game::data::series_flags, rdram_read_u32(rdram, game::data::series_flags) & ~1u);
}

// Copies the player counts chosen on screen 5 or 11 into the entrant rows. Any other value of from
// changes nothing.
void set_entrant_players(uint8_t* rdram, int32_t from) {
    if (from == 5) {
        // In pairs an entrant takes two rows and its count goes into the first: entrant 3 is
        // written to row 6, against row 3 otherwise.
        const uint32_t step = (mode(rdram) & kCatPairs) ? 2 : 1;
        int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
        if (n < 0 || n > 8) {
            std::fprintf(stderr, "[krv] comp_set_entrant_players: entrant count %d (0..8) taken as 0\n", n);
            n = 0;
        }
        int32_t i = 0;
        for (; i < n; ++i)
            rdram_write_u8(rdram, entrant_at(step * uint32_t(i)) + entrant::player,
                           uint8_t(value_of(rdram, el(rdram, 5, 2 * i + 1))));
        // Carries on from where i stopped, so the entrants not taking part, up to eight, get
        // player 0 and no old count stays behind.
        for (; i < 8; ++i) rdram_write_u8(rdram, entrant_at(step * uint32_t(i)) + entrant::player, 0);
    } else if (from == 11) {
        const int32_t a = value_of(rdram, el(rdram, 11, 0)), b = value_of(rdram, el(rdram, 11, 1));
        // Rows 0 to 4 belong to the first team and 5 to 9 to the second; each member gets the
        // team's value. team_size_screen later reads a row of each team to count the captains.
        for (uint32_t r = 0; r < 10; ++r)
            rdram_write_u8(rdram, entrant_at(r) + entrant::player, uint8_t(r < 5 ? a : b));
    }
}

// Lays out the team screen from the stored team sizes and the number of matches played, so those
// values must be written before it is called.
void setup_screen13_rows(uint8_t* rdram) {
    const int32_t a = rdram_read_s16(rdram, game::data::comp_entrant_count),
                  b = rdram_read_s16(rdram, game::data::comp_team_b_count);
    for (int32_t i = 0; i < 10; ++i) {
        const bool team_a = i < 5;
        // Each team has five rows. With sizes 3 and 2, rows 0, 1, 2, 5 and 6 are shown; row 6 is
        // elements 14 and 15.
        const bool shown = team_a ? i < a : i - 5 < b;
        show(rdram, el(rdram, kScreenTeam, 2 + 2 * i), shown);
        show(rdram, el(rdram, kScreenTeam, 3 + 2 * i), shown);
        // The odd element of a shown row carries its side, 0 or 1. These are the elements the
        // fighting order screen picks from, beginning at 3 and 13.
        if (shown) set_param(rdram, el(rdram, kScreenTeam, 3 + 2 * i), team_a ? 0 : 1);
    }
    const int32_t played = rdram_read_s32(rdram, game::data::fe_series_row);
    // One element for each match played: after two matches 22 and 23 are shown and 24 to 31
    // hidden.
    for (int32_t e = 22; e <= 31; ++e) show(rdram, el(rdram, kScreenTeam, e), e < 22 + played);
    for (int32_t e = 0; e < 2; ++e) {
        // Elements 0 and 1 are the two sides' markers on the fighting order screen, where
        // order_side reads their hidden flag as part of its state.
        show(rdram, el(rdram, kScreenTeam, e), false);
        set_param(rdram, el(rdram, kScreenTeam, e), 0);
    }
}

} // namespace

// series start screen: the first screen of the series the entry screens set up
void series_start_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(series_start(rdram, ctx)));
}

// (a0 non-zero: played out among computer entrants)
void comp_prepare_next_match::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(prepare_next_match(rdram, ctx, gpr_u32(ctx, reg::a0) != 0)));
}

void menu_series_continue_choice::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(continue_choice(rdram, ctx)));
}

// mode set-up of a screen (a0 screen id; returns it)
void mode_setup_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = gpr_s32(ctx, reg::a0);
    mode_setup(rdram, ctx, s);
    set_result_u32(ctx, uint32_t(s));
}

// (a0, a1 count elements, a2 connected controllers)
void menu_fit_side_counts::body(uint8_t* rdram, RegisterContext* ctx) {
    fit_side_counts(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_s32(ctx, reg::a2));
}

void menu_reset_mode::body(uint8_t* rdram, RegisterContext* ctx) { reset_mode(rdram, ctx); }

// (a0 5 or 11)
void comp_set_entrant_players::body(uint8_t* rdram, RegisterContext* ctx) {
    set_entrant_players(rdram, gpr_s32(ctx, reg::a0));
}

// Stores the sizes chosen on screen 12 and prepares the screens that follow. The stored sizes must
// come first, because the row layout below reads them back.
void elim_commit_team_sizes::body(uint8_t* rdram, RegisterContext* ctx) {
    // Kept to 1..5 members: screen 13 has rows and the entrant rows room for five a team.
    const auto size = [](const char* team, int32_t v) {
        if (v >= 1 && v <= 5) return v;
        const int32_t kept = v < 1 ? 1 : 5;
        std::fprintf(stderr, "[krv] elim_commit_team_sizes: team %s of %d members (1..5) taken as %d\n", team, v, kept);
        return kept;
    };
    const int32_t a = size("A", value_of(rdram, el(rdram, 12, 0))), b = size("B", value_of(rdram, el(rdram, 12, 1)));
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(a));
    rdram_write_u16(rdram, game::data::comp_team_b_count, uint16_t(b));
    // The total for both teams, 5 for sizes 3 and 2; series_start derives its pick index from it.
    rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t(a + b));
    call(rdram, ctx, comp_clear_match_rows, {});
    call(rdram, ctx, menu_refresh_entry_elements, {1});
    setup_screen13_rows(rdram);
    // The roster, the team screen and screen 22 are given rising levels, one, two and three below
    // the current screen, in the order they are stacked.
    const int16_t level = level_now(rdram);
    set_level(rdram, kScreenRosterA, level + 1);
    set_level(rdram, kScreenTeam, level + 2);
    set_level(rdram, 22, level + 3);
    set_result_u32(ctx, kScreenRosterA);
}

void elim_update_team_screen::body(uint8_t* rdram, RegisterContext*) {
    // A sum of 2 from screen 11 is the case where both sides choose for themselves: element 5, the
    // second side's mark, is then shown and the cursor starts on element 2. Otherwise the cursor
    // starts on element 0.
    const int32_t s = value_of(rdram, el(rdram, 11, 0)) + value_of(rdram, el(rdram, 11, 1));
    show(rdram, el(rdram, 12, 5), s == 2);
    set_cursor(rdram, 12, s == 2 ? 2 : 0);
    const uint32_t e4 = el(rdram, 12, 4);
    show(rdram, e4, true);
    if (e4 != 0) {
        // Puts element 4 back at the position in its definition. With a single chooser,
        // team_size_screen moves that element onto the one under the cursor, and without this it
        // would keep that place on the next visit.
        const uint32_t def = rdram_read_u32(rdram, e4 + element_rec::def);
        if (def != 0) {
            rdram_write_f32(rdram, e4 + element_rec::x, float(rdram_read_s16(rdram, def + element_def::x)));
            rdram_write_f32(rdram, e4 + element_rec::y, float(rdram_read_s16(rdram, def + element_def::y)));
        }
    }
}

void menu_setup_screen13_rows::body(uint8_t* rdram, RegisterContext*) { setup_screen13_rows(rdram); }

void league_screen_clear_rows::body(uint8_t* rdram, RegisterContext*) {
    int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
    // An entrant count outside 0..8 clears no rows, as the element index is computed from it.
    if (n < 0 || n > 8) n = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 2; k <= 5; ++k) set_param(rdram, el(rdram, kScreenLeague, k + 4 * i), 0);
}

} // namespace frontend
