// The menu action dispatcher: what a confirmed element of action code 0x400 | n does.
#include <array>
#include <cstdio>

#include "../../shared.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
void set_mode(uint8_t* rdram, uint16_t m) { rdram_write_u16(rdram, game::data::menu_mode_word, m); }
int16_t cursor_of(const uint8_t* rdram, uint32_t screen) { return rdram_read_s16(rdram, screen + screen_rec::current); }
void set_cursor(uint8_t* rdram, uint32_t screen, int32_t i) {
    rdram_write_u16(rdram, screen + screen_rec::current, uint16_t(i));
}
// Element 0 stands for a missing element and reads as value 0, so callers can pass the result of
// an element lookup on without a check. The byte is signed, so 0xFF reads as -1.
int32_t value_of(const uint8_t* rdram, uint32_t el) {
    return el == 0 ? 0 : rdram_read_s8(rdram, el + element_rec::target);
}
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }
void set_player(uint8_t* rdram, uint32_t row, int32_t v) {
    rdram_write_u8(rdram, entrant_at(row) + entrant::player, uint8_t(v));
}
// Element 0 is ignored here and in flags_clear, so callers may pass a failed lookup straight in.
// Bits other than the given ones are kept.
void flags_set(uint8_t* rdram, uint32_t el, uint16_t bits) {
    if (el != 0)
        rdram_write_u16(rdram, el + element_rec::flags,
                        uint16_t(rdram_read_u16(rdram, el + element_rec::flags) | bits));
}
void flags_clear(uint8_t* rdram, uint32_t el, uint16_t bits) {
    if (el != 0)
        rdram_write_u16(rdram, el + element_rec::flags,
                        uint16_t(rdram_read_u16(rdram, el + element_rec::flags) & ~bits));
}
// Screens opened in front of the current one, one depth level further each.
void stack(uint8_t* rdram, uint32_t screen, std::initializer_list<int32_t> ids) {
    // The base level is read once, before the writes, so the ids are spaced from the same start
    // even if one of them is the current screen. With level 2, the list {23, s, 22} gives levels
    // 3, 4 and 5.
    const int16_t level = rdram_read_s16(rdram, screen + screen_rec::scroll);
    int16_t k = 1;
    for (int32_t s : ids) {
        if (index_ok("menu_dispatch_action", "stacked screen", s, kScreenCount))
            rdram_write_u16(rdram, screen_at(uint32_t(s)) + screen_rec::scroll, uint16_t(level + k));
        // Counted for a refused id too, so the screens after it keep the depth their place in the
        // list gives them.
        ++k;
    }
}
uint32_t cur_element(const uint8_t* rdram, uint32_t screen) {
    return screen_rec_element(rdram, screen, cursor_of(rdram, screen));
}
uint32_t code_low(const uint8_t* rdram, uint32_t el) {
    return el == 0 ? 0 : rdram_read_u16(rdram, el + element_rec::code) & 0xFF;
}

// Enters the character under the cursor as the current pick, then readies the cursor's element for
// the next one: another free variant, else the mapped character, else the element is dimmed and
// the cursor moves off it. A refused pick pops the history and stays on the screen.
int32_t pick_character(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    const uint32_t el = cur_element(rdram, screen);
    if (el == 0) return screen_now(rdram);
    const int32_t ch = rdram_read_s16(rdram, el + element_rec::param2);
    int32_t v = rdram_read_s16(rdram, game::data::roster_cursor_variant);
    if (int32_t(call(rdram, ctx, comp_variant_in_use, {uint32_t(ch), uint32_t(v)})) != 0) {
        history_pop(rdram);
        return screen_now(rdram);
    }
    const uint32_t e1 = screen_rec_element(rdram, screen, 1);
    // While element 1 is shown and its value_speed is not zero, no pick is taken. A hidden or
    // missing element 1 does not block.
    if (e1 != 0 && (rdram_read_u16(rdram, e1 + element_rec::flags) & kElHidden) == 0 &&
        rdram_read_s16(rdram, e1 + element_rec::value_speed) != 0) {
        history_pop(rdram);
        return screen_now(rdram);
    }
    {
        // The call has five arguments, one more than the registers a0 to a3 hold, so it needs
        // stack space for the fifth. The inner block limits the frame to this call.
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, comp_set_entrant,
             {uint32_t(rdram_read_s32(rdram, game::data::comp_pick_index)),
              uint32_t(int32_t(rdram_read_s16(rdram, game::data::roster_group))), uint32_t(ch), uint32_t(v), 5});
    }
    // Asked only after the entrant is stored, so that the answer can take the new pick into
    // account. A negative result means no variant is free.
    v = int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(ch)}));
    rdram_write_u16(rdram, game::data::roster_cursor_variant, uint16_t(v));
    const auto set_variant = [&](int32_t var) {
        const uint16_t code = rdram_read_u16(rdram, el + element_rec::code);
        // The low two bits of the element's action code carry the variant and the others stay:
        // code 0x415 with variant 2 becomes 0x416.
        rdram_write_u16(rdram, el + element_rec::code, uint16_t((code & ~3u) | (uint32_t(var) & 3)));
    };
    if (v >= 0)
        set_variant(v);
    else {
        // No variant of this character is left, so its mapped character m is tried, but only if it
        // is a different one and unlocked. The element switches to m only when m has a free
        // variant; otherwise v stays negative and the next step handles it.
        const int32_t m = int32_t(call(rdram, ctx, game::db_slot_map, {uint32_t(ch)}));
        if (m != ch && int32_t(call(rdram, ctx, roster_is_unlocked, {uint32_t(m)})) != 0) {
            v = int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(m)}));
            rdram_write_u16(rdram, game::data::roster_cursor_variant, uint16_t(v));
            if (v >= 0) {
                rdram_write_u16(rdram, el + element_rec::param2, uint16_t(m));
                set_variant(v);
            }
        }
        // Reached when neither character has a variant left. The step starts from the cursor's
        // present position, and c is the position it gives.
        if (v < 0) {
            flags_set(rdram, el, kElDimmed);
            const int32_t c =
                int32_t(call(rdram, ctx, menu_nav_step, {screen, 0, uint32_t(int32_t(cursor_of(rdram, screen)))}));
            set_cursor(rdram, screen, c);
            const uint32_t ce = screen_rec_element(rdram, screen, c);
            // Only elements 2 to 17 are read as characters, with the character number in param2.
            // If the cursor lands elsewhere, the stored variant keeps the negative value written
            // above.
            if (c >= 2 && c <= 17 && ce != 0)
                rdram_write_u16(rdram, game::data::roster_cursor_variant,
                                uint16_t(call(rdram, ctx, comp_first_free_variant,
                                              {uint32_t(int32_t(rdram_read_s16(rdram, ce + element_rec::param2)))})));
        }
    }
    // The next screen value is fixed here and kept in r, since the header graphics call that
    // follows must not replace it.
    const int32_t r = int32_t(call(rdram, ctx, menu_entrant_picked, {}));
    call(rdram, ctx, menu_place_header_graphics, {rdram_read_u32(rdram, data::menu_header_place)});
    return r;
}

// Takes two picks in turn on the same screen. A negative menu_side_choice means the first is still
// open, a negative menu_side_confirm the second; once both hold a cursor position, a further
// confirm only pops the history.
void pick_two(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    const int32_t cur = cursor_of(rdram, screen);
    // Element 3 is checked against the entrant count and element 13 against team B's count. A
    // count of 1 refuses the pick, as there is no other entrant to pair it with.
    if ((cur == 3 && rdram_read_s16(rdram, game::data::comp_entrant_count) == 1) ||
        (cur == 13 && rdram_read_s16(rdram, game::data::comp_team_b_count) == 1)) {
        history_pop(rdram);
        return;
    }
    const bool bracket = screen_now(rdram) == kScreenTournament;
    // The tournament screen has one marker, element 0. Elsewhere the cursor tells the side:
    // position 5 uses element 0, position 13 element 1.
    const uint32_t marker = screen_rec_element(rdram, screen, (bracket || cur < 12) ? 0 : 1);
    const auto mark_picked = [&](uint32_t el) {
        flags_set(rdram, el, kElSwapFirst);
        if (el == 0) return;
        rdram_write_u16(rdram, el + element_rec::motion, 0);
        rdram_write_u8(rdram, el + element_rec::motion_speed, 0);
    };
    if (rdram_read_s32(rdram, data::menu_side_choice) < 0) {
        flags_set(rdram, marker, kElHidden);
        rdram_write_u32(rdram, data::menu_side_choice, uint32_t(cur));
        // This moves the cursor on as a press of down would, so the lines after it must use the
        // saved cur to mark the picked element.
        set_cursor(rdram, screen, int32_t(call(rdram, ctx, menu_nav_move, {screen, kButtonDown})));
        mark_picked(screen_rec_element(rdram, screen, cur));
        set_sound(rdram, 0x407);
    } else if (rdram_read_s32(rdram, data::menu_side_confirm) < 0) {
        // The first pick popped nothing, so the second pops twice, once for each confirm.
        history_pop(rdram);
        history_pop(rdram);
        rdram_write_u32(rdram, data::menu_side_confirm, uint32_t(cur));
        mark_picked(screen_rec_element(rdram, screen, cur));
        flags_clear(rdram, marker, kElHidden);
        set_sound(rdram, 0x407);
    } else {
        history_pop(rdram);
    }
}

// ---- the actions: one function a code, each giving the next screen value ----
namespace action_steps {

// What an action function works on, filled once by dispatch for a single call. The functions keep
// no state of their own; whatever must last is written to rdram.
struct Action {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t screen;
    int32_t code;
    int32_t now; // the current screen id, the result of an action that stays
    // e0 and e1 are the screen's elements 0 and 1, or 0 when missing. kind is the low four bits of
    // the mode word as it was before the action ran, so it does not follow a later set_mode.
    uint32_t e0, e1, kind;

    // Reads the mode word afresh at each call, unlike kind, and is true if at least one of the
    // given bits is set.
    bool mode_has(uint16_t bits) const { return (mode(rdram) & bits) != 0; }
    uint32_t run(const Routine& r, std::initializer_list<uint32_t> args = {}) { return call(rdram, ctx, r, args); }
};
using ActionFn = int32_t (*)(Action&);

// Loads the options, character records and roster edits, then probes the pak. Only a zero status
// resets the mode, history and entrants and goes on to screen 1.
int32_t title_start(Action& a) {
    uint8_t* rdram = a.rdram;
    rdram_write_u32(rdram, data::menu_title_idle, 0);
    a.run(save_load_options);
    a.run(save_load_char_records);
    a.run(save_load_roster_edits);
    int32_t status = int32_t(a.run(save_pak_probe));
    rdram_write_u32(rdram, data::request_arg, uint32_t(status));
    // A failed probe is tried once more, and the second status replaces the first in request_arg.
    if (status != 0) {
        status = int32_t(a.run(save_pak_probe));
        rdram_write_u32(rdram, data::request_arg, uint32_t(status));
    }
    if (status != 0) {
        post_request(rdram, rq::kStatusFade);
        rdram_write_u32(rdram, data::request_aux, uint32_t(-1));
        rdram_write_u32(rdram, data::request_target, 1);
        // The status travels in the low bits with 0x100 added as a mark, so status 2 is stored as
        // 0x102. The screen stays while the request is up.
        rdram_write_u32(rdram, data::request_arg, uint32_t(status) | 0x100);
        return a.now;
    }
    a.run(menu_reset_mode);
    rdram_write_u16(rdram, data::menu_history_depth, 0);
    a.run(comp_reset_entrants);
    return 1;
}
// The choice is made with mode 0 already written, and its result is held while the match rows and
// entrants are cleared.
int32_t series_menu(Action& a) {
    set_mode(a.rdram, 0);
    const int32_t r = int32_t(a.run(menu_series_continue_choice));
    a.run(comp_clear_match_rows);
    a.run(comp_reset_entrants);
    return r;
}
// Mode 1 is the kind alone, with no category bits. single_match_layout adds those later, for
// example 0x21 for pairs.
int32_t single_match(Action& a) {
    set_mode(a.rdram, 1);
    a.run(menu_load_settings_preset, {11});
    a.run(comp_reset_entrants);
    return 9;
}
// 0x12 combines kKindTeam (2) with kCatSingle (0x10).
int32_t team_elimination(Action& a) {
    set_mode(a.rdram, 0x12);
    a.run(menu_load_settings_preset, {11});
    a.run(comp_clear_match_rows);
    a.run(comp_reset_entrants);
    return 11;
}
// 0x83 is kind 3 with kCatFour (0x80). The category index 3 has to agree with that bit, as it does
// in the other actions that set both: 0 for 0x10, 1 for 0x20, 2 for 0x40.
int32_t kind_three_match(Action& a) {
    set_mode(a.rdram, 0x83);
    rdram_write_u32(a.rdram, game::data::category_index, 3);
    a.run(menu_load_settings_preset, {11});
    a.run(mode_setup_screen, {14});
    a.run(comp_reset_entrants);
    return 14;
}
// League and tournament: their mode and settings preset.
int32_t league_or_tournament(Action& a) {
    // Both codes share this function, so the code decides: mode 5 with preset 9 for the league,
    // mode 4 with preset 10 for the tournament.
    const bool league = a.code == act::kLeague;
    set_mode(a.rdram, league ? 5 : 4);
    const int32_t r = int32_t(a.run(menu_series_continue_choice));
    a.run(menu_load_settings_preset, {league ? 9u : 10u});
    a.run(comp_clear_match_rows);
    a.run(comp_reset_entrants);
    return r;
}
// Sets up a single entrant and a single pick, so that the roster screen 23 yields one character.
// roster_store later reads it from entrant row 0.
int32_t roster_edit(Action& a) {
    rdram_write_u16(a.rdram, game::data::comp_entrant_count, 1);
    set_mode(a.rdram, 8);
    rdram_write_u16(a.rdram, game::data::comp_pick_total, 1);
    stack(a.rdram, a.screen, {23});
    return 23;
}
int32_t options(Action& a) {
    set_mode(a.rdram, 7);
    return 18;
}
int32_t single_match_layout(Action& a) {
    const int32_t cur = cursor_of(a.rdram, a.screen);
    // Cursor positions 0 to 2 select mode and category together. Any other position keeps both as
    // they were, yet still goes on to screen 10.
    if (cur >= 0 && cur <= 2) {
        constexpr uint16_t kModes[3] = {0x11, 0x21, 0x41};
        set_mode(a.rdram, kModes[cur]);
        rdram_write_u32(a.rdram, game::data::category_index, uint32_t(cur));
    }
    a.run(mode_setup_screen, {10});
    return 10;
}
int32_t single_match_players(Action& a) {
    set_player(a.rdram, 0, value_of(a.rdram, a.e0));
    // The second player value goes to entrant row 1 in the single category. In the others row 1 is
    // passed over and row 2 takes it.
    set_player(a.rdram, a.mode_has(kCatSingle) ? 1 : 2, value_of(a.rdram, a.e1));
    a.run(menu_refresh_entry_elements, {1});
    stack(a.rdram, a.screen, {23});
    return 23;
}
int32_t db_series_list(Action& a) {
    a.run(db_series_list_setup, {code_low(a.rdram, cur_element(a.rdram, a.screen))});
    return 7;
}
int32_t db_series_start(Action& a) {
    a.run(comp_reset_entrants);
    // The series number has the roster group in its high four bits and the cursor in its low four:
    // group 2 with cursor 5 gives 0x25. The cursor is not masked, so it must stay within 0 to 15
    // to leave the group bits alone.
    const uint32_t series = ((uint32_t(rdram_read_s16(a.rdram, game::data::roster_group)) & 15) << 4) |
                            uint32_t(int32_t(cursor_of(a.rdram, a.screen)));
    const int32_t s = int32_t(a.run(comp_start_db_series, {series}));
    // Tested after the series has started, because mode_has reads the live mode word. Pairs go
    // through screen 8 first; otherwise row 0 gets player 1 and the roster opens at once, with s
    // one level beyond it.
    if (a.mode_has(kCatPairs)) {
        a.run(mode_setup_screen, {8});
        return 8;
    }
    set_player(a.rdram, 0, 1);
    stack(a.rdram, a.screen, {23, s});
    return 23;
}
int32_t series_player(Action& a) {
    set_player(a.rdram, 0, value_of(a.rdram, a.e0));
    stack(a.rdram, a.screen, {23, a.kind == kKindLeague ? 15 : 16});
    return 23;
}
// Single entrants or pairs.
int32_t entrants_layout(Action& a) {
    const bool single = a.code == act::kEntrantsSingle;
    // Replaces only the category bits and keeps the kind and the kModeDbSeries bit: 0x0005 becomes
    // 0x0025 for pairs.
    set_mode(a.rdram, uint16_t((mode(a.rdram) & 0xFF0F) | (single ? 0x10 : 0x20)));
    rdram_write_u32(a.rdram, game::data::category_index, single ? 0 : 1);
    a.run(menu_refresh_entry_elements, {0});
    a.run(mode_setup_screen, {4});
    return 4;
}
int32_t entrant_count(Action& a) {
    const int32_t n = value_of(a.rdram, a.e0);
    rdram_write_u16(a.rdram, game::data::comp_entrant_count, uint16_t(n));
    // A pair needs two characters, so 3 pairs make 6 picks while the entrant count stays 3.
    rdram_write_u16(a.rdram, game::data::comp_pick_total, uint16_t(a.mode_has(kCatPairs) ? n * 2 : n));
    a.run(mode_setup_screen, {5});
    return 5;
}
int32_t team_players(Action& a) {
    a.run(comp_set_entrant_players, {11});
    a.run(elim_update_team_screen);
    return 12;
}
int32_t team_sizes(Action& a) { return int32_t(a.run(elim_commit_team_sizes)); }
int32_t kind_three_player(Action& a) {
    set_player(a.rdram, 0, value_of(a.rdram, a.e0));
    a.run(menu_refresh_entry_elements, {1});
    stack(a.rdram, a.screen, {23, 22});
    return 23;
}
int32_t character_pick(Action& a) { return pick_character(a.rdram, a.ctx, a.screen); }
// Steps the cursor to the following element and copies that element's value into its param2. The
// element is looked up before the cursor is written, so the cursor cannot run past the last one.
int32_t next_element(Action& a) {
    const int32_t c = cursor_of(a.rdram, a.screen) + 1;
    const uint32_t el = screen_rec_element(a.rdram, a.screen, c);
    if (el == 0) {
        std::fprintf(stderr, "[krv] menu_dispatch_action: 1050 past the last element; cursor kept\n");
        return a.now;
    }
    set_cursor(a.rdram, a.screen, c);
    // The value is a signed byte and is widened with its sign, so -1 is stored as 0xFFFF.
    rdram_write_u16(a.rdram, el + element_rec::param2, uint16_t(int16_t(value_of(a.rdram, el))));
    return a.now;
}
// Both pops happen even when the cursor is already on the first element and stays there.
int32_t previous_element(Action& a) {
    history_pop(a.rdram);
    history_pop(a.rdram);
    if (cursor_of(a.rdram, a.screen) < 1) {
        std::fprintf(stderr, "[krv] menu_dispatch_action: 1051 on the first element; cursor kept\n");
        return a.now;
    }
    set_cursor(a.rdram, a.screen, cursor_of(a.rdram, a.screen) - 1);
    // The step back is only the starting point. From cursor 4 it is set to 3, and the move for the
    // right button then decides the final position.
    set_cursor(a.rdram, a.screen, int32_t(a.run(menu_nav_move, {a.screen, kButtonRight})));
    return a.now;
}
int32_t series_entrants_done(Action& a) {
    uint8_t* rdram = a.rdram;
    a.run(comp_set_entrant_players, {5});
    // The present screen is the fallback when the kind is neither tournament nor league. It then
    // takes the middle place in the stack below.
    int32_t s = screen_now(rdram);
    if (a.kind == kKindTournament) {
        set_cursor(rdram, screen_at(kScreenTournament), 0);
        // Both side words are set to 255, the value of kNoEntrant, before the bracket is built.
        // The league branch writes the full word -1 instead and does so after its screen setup, so
        // the two forms are not interchangeable in a comparison.
        rdram_write_u32(rdram, game::data::comp_match_sides, 255);
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, 255);
        a.run(tournament_setup_bracket);
        a.run(tournament_setup_screen, {0});
        s = kScreenTournament;
    } else if (a.kind == kKindLeague) {
        a.run(league_setup_screen);
        set_cursor(rdram, screen_at(kScreenLeague), 0);
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(-1));
        s = kScreenLeague;
    }
    stack(rdram, a.screen, {23, s, 22});
    return 23;
}
int32_t two_element_pick(Action& a) {
    pick_two(a.rdram, a.ctx, a.screen);
    return a.now;
}
int32_t team_side_pick(Action& a) {
    uint8_t* rdram = a.rdram;
    // Once either pick of pick_two is stored, changing sides is refused until both words are
    // negative again.
    if (rdram_read_s32(rdram, data::menu_side_choice) >= 0 || rdram_read_s32(rdram, data::menu_side_confirm) >= 0) {
        history_pop(rdram);
        return a.now;
    }
    if (screen_now(rdram) != kScreenTeam) {
        flags_clear(rdram, a.e0, kElHidden);
        return 17;
    }
    // On the team screen the two sides are confirmed in turn. Confirming at element 0 hides it,
    // shows element 1 and moves the cursor there; the next confirm hides element 1 and goes to
    // screen 17.
    if (cursor_of(rdram, a.screen) == 0) {
        flags_set(rdram, a.e0, kElHidden);
        flags_clear(rdram, a.e1, kElHidden);
        set_cursor(rdram, screen_at(kScreenTeam), 1);
        return a.now;
    }
    flags_set(rdram, a.e1, kElHidden);
    return 17;
}
// Puts the cursor on a fixed element that depends on the screen: 20 on screen 17, 14 on screen 32
// and 6 on screen 19. In the remaining case it writes screen 18's record rather than the one
// passed in.
int32_t cursor_to_exit(Action& a) {
    const int32_t id = screen_now(a.rdram);
    if (id == 17)
        set_cursor(a.rdram, a.screen, 20);
    else if (id == 32)
        set_cursor(a.rdram, a.screen, 14);
    else if (id == 19)
        set_cursor(a.rdram, a.screen, 6);
    else
        set_cursor(a.rdram, screen_at(18), 14);
    set_sound(a.rdram, 0x410);
    history_pop(a.rdram);
    return a.now;
}
int32_t settings_done(Action& a) {
    uint8_t* rdram = a.rdram;
    set_sound(rdram, 0x402);
    rdram_write_u16(rdram, a.screen + screen_rec::header, 5);
    history_pop(rdram);
    // Screen 18 is where the options action leads, so settings opened from there just go back,
    // without the commit and check that follow.
    if (int32_t(a.run(menu_history_top)) == 18) return sl::kBack;
    // Play goes forward from here, so the depth is raised by one again after the pop that was
    // needed to look at the entry beneath.
    rdram_write_u16(rdram, data::menu_history_depth, uint16_t(rdram_read_s16(rdram, data::menu_history_depth) + 1));
    a.run(menu_commit_match_settings);
    // A nonzero check raises a question first. The screen that would have come next is stored as
    // the request's target, and the present one stays meanwhile.
    if (int32_t(a.run(menu_settings_check)) != 0) {
        post_request(rdram, rq::kLeaveQuestionFade);
        rdram_write_u32(rdram, data::request_target, a.run(series_start_screen));
        return a.now;
    }
    return int32_t(a.run(series_start_screen));
}
int32_t quit_series(Action& a) {
    post_request(a.rdram, rq::kQuitQuestionFade);
    return a.now;
}
int32_t back(Action& a) {
    history_pop(a.rdram);
    return sl::kBack;
}
int32_t back_with_sound(Action& a) {
    set_sound(a.rdram, 0x402);
    history_pop(a.rdram);
    return sl::kBack;
}
int32_t roster_name(Action& a) { return int32_t(a.run(roster_name_edit_open, {uint32_t(a.code)})); }
int32_t roster_store(Action& a) {
    uint8_t* rdram = a.rdram;
    a.run(roster_edit_store, {a.screen});
    // The question is asked only for variant 0 with name_copied_back set, and it carries the
    // character number as its argument.
    if (rdram_read_u8(rdram, entrant_at(0) + entrant::variant) == 0 &&
        rdram_read_s32(rdram, data::name_copied_back) != 0) {
        post_request(rdram, rq::kRosterQuestionFade);
        rdram_write_u32(rdram, data::request_arg,
                        uint32_t(int32_t(rdram_read_s16(rdram, entrant_at(0) + entrant::character))));
        history_pop(rdram);
        // Going back is worked out now, but its result becomes the request's target, so the screen
        // does not change until the question is dealt with.
        rdram_write_u32(rdram, data::request_target, a.run(menu_go_back, {a.screen}));
        return a.now;
    }
    history_pop(rdram);
    return sl::kBack;
}
int32_t roster_defaults(Action& a) {
    a.run(roster_edit_defaults);
    history_pop(a.rdram);
    return a.now;
}
int32_t next_match(Action& a) { return int32_t(a.run(comp_prepare_next_match, {0})); }
int32_t start_match(Action& a) {
    const uint32_t el = cur_element(a.rdram, a.screen);
    // Nothing starts while the chosen element's value_speed is not zero, or when the cursor names
    // no element.
    if (el == 0 || rdram_read_s16(a.rdram, el + element_rec::value_speed) != 0) return a.now;
    a.run(match_build_rules);
    a.run(slot_panels_rescale);
    return sl::kMatchScreen;
}
int32_t slot_levels(Action& a) {
    const int32_t n = int32_t(a.run(slot_pads_from_sides));
    // The sides need n pads. With n at 3 and a pad count of 2 the action stays on the screen and
    // builds no rules.
    if (rdram_read_s32(a.rdram, data::fe_pad_count) < n) {
        history_pop(a.rdram);
        return a.now;
    }
    a.run(match_build_rules);
    history_pop(a.rdram);
    set_cursor(a.rdram, screen_at(22), 6);
    a.run(slot_level_screen_init);
    return a.now;
}
int32_t resume_saved_series(Action& a) {
    // The result may be kNothingLoaded. It is passed on unchanged, and the sound is requested
    // either way.
    const int32_t r = int32_t(a.run(comp_resume_saved_series));
    set_sound(a.rdram, 0x402);
    return r;
}
int32_t series_menu_back(Action& a) {
    // The database bit is tested before the kind, so mode 0x8005 leads to screen 6 although its
    // kind is the league. Kinds outside both tests stay on the screen.
    if ((mode(a.rdram) & kModeDbSeries) || a.kind == 0) return 6;
    if (a.kind == kKindTournament || a.kind == kKindLeague) return 3;
    return a.now;
}
int32_t save_series(Action& a) {
    uint8_t* rdram = a.rdram;
    // The question is posted first as the default and stands when no saved series is present. If
    // there is one, progress is saved at once: success sets request_aux to 1, and failure posts
    // the status request with the error as its argument.
    post_request(rdram, rq::kSaveQuestionFade);
    rdram_write_u32(rdram, data::request_aux, 0);
    if (int32_t(a.run(comp_saved_series_present)) == 0) return a.now;
    const int32_t st = int32_t(a.run(comp_save_progress));
    if (st == 0) {
        rdram_write_u32(rdram, data::request_arg, 0);
        rdram_write_u32(rdram, data::request_aux, 1);
    } else {
        rdram_write_u32(rdram, data::request_arg, uint32_t(st));
        post_request(rdram, rq::kStatusFirst);
    }
    return a.now;
}
int32_t stats(Action& a) {
    rdram_write_u16(a.rdram, data::menu_history_depth, 0);
    return 26;
}
int32_t stats_next_page(Action& a) {
    history_pop(a.rdram);
    a.run(menu_stats_page_step, {1});
    return a.now;
}
int32_t after_match(Action& a) {
    // Bit 0x04 in element 0's param2 chooses the way: clear resumes after the match, set goes
    // back. A missing element 0 also goes back.
    if (a.e0 != 0 && (rdram_read_s16(a.rdram, a.e0 + element_rec::param2) & 0x04) == 0)
        return int32_t(a.run(menu_resume_after_match));
    history_pop(a.rdram);
    return sl::kBack;
}
int32_t series_pick_index(Action& a) {
    // The pick index starts at 2 for the single category and 3 for the third. Pairs and four both
    // get 4.
    rdram_write_u32(a.rdram, game::data::comp_pick_index, a.mode_has(kCatSingle) ? 2 : a.mode_has(kCatThird) ? 3 : 4);
    a.run(menu_refresh_entry_elements, {0});
    return int32_t(a.run(series_start_screen));
}
int32_t custom_list(Action& a) {
    uint8_t* rdram = a.rdram;
    a.run(custom_list_setup, {0});
    int32_t st = int32_t(a.run(save_read_part, {41}));
    rdram_write_u32(rdram, data::request_arg, uint32_t(st));
    // One retry, as with the pak probe in title_start. If it fails too, the request's target is
    // 30, the same kScreenShare that a good read returns directly.
    if (st != 0) {
        st = int32_t(a.run(save_read_part, {41}));
        rdram_write_u32(rdram, data::request_arg, uint32_t(st));
    }
    if (st != 0) {
        post_request(rdram, rq::kStatusFade);
        rdram_write_u32(rdram, data::request_aux, 40);
        rdram_write_u32(rdram, data::request_target, 30);
        rdram_write_u32(rdram, data::request_arg, uint32_t(st) | 0x100);
        return a.now;
    }
    rdram_write_u32(rdram, data::menu_save_scan_pos, 1);
    return kScreenShare;
}
int32_t custom_choose(Action& a) {
    return int32_t(a.run(custom_list_choose, {code_low(a.rdram, cur_element(a.rdram, a.screen))}));
}
// The list's two fixed choices, -1 and -2.
int32_t custom_choose_fixed(Action& a) {
    // The fixed choices are passed as whole negative words, so they cannot clash with the 0 to 255
    // that custom_choose takes from an element's code.
    const int32_t r =
        int32_t(a.run(custom_list_choose, {a.code == act::kCustomChooseFirst ? uint32_t(-1) : uint32_t(-2)}));
    set_sound(a.rdram, 0x402);
    return r;
}
int32_t ranking(Action& a) {
    history_pop(a.rdram);
    a.run(ranking_build, {code_low(a.rdram, cur_element(a.rdram, a.screen))});
    // The list has just been rebuilt, so its scroll goes back to the start.
    rdram_write_u32(a.rdram, data::menu_list_scroll, 0);
    set_sound(a.rdram, 0x409);
    return a.now;
}

// Built at compile time and indexed by code minus kFirst. Codes without an entry stay null, which
// dispatch treats as no action. A new action needs its function and an entry here, and its code
// must lie within kFirst to kLast, or this constant expression does not compile.
constexpr std::array<ActionFn, act::kLast - act::kFirst + 1> kActionSteps = [] {
    std::array<ActionFn, act::kLast - act::kFirst + 1> t{};
    const auto at = [&](int32_t code) -> ActionFn& { return t[size_t(code - act::kFirst)]; };
    at(act::kTitleStart) = title_start;
    at(act::kSeriesMenu) = series_menu;
    at(act::kSingleMatch) = single_match;
    at(act::kTeamElimination) = team_elimination;
    at(act::kKindThreeMatch) = kind_three_match;
    // Codes that share a function are told apart inside it by a.code; here it picks the league or
    // the tournament.
    at(act::kLeague) = at(act::kTournament) = league_or_tournament;
    at(act::kRosterEdit) = roster_edit;
    at(act::kOptions) = options;
    at(act::kSingleMatchLayout) = single_match_layout;
    at(act::kSingleMatchPlayers) = single_match_players;
    at(act::kDbSeriesList) = db_series_list;
    at(act::kDbSeriesStart) = db_series_start;
    at(act::kSeriesPlayer) = series_player;
    at(act::kEntrantsSingle) = at(act::kEntrantsPairs) = entrants_layout;
    at(act::kEntrantCount) = entrant_count;
    at(act::kTeamPlayers) = team_players;
    at(act::kTeamSizes) = team_sizes;
    at(act::kKindThreePlayer) = kind_three_player;
    at(act::kCharacterPick) = character_pick;
    at(act::kNextElement) = next_element;
    at(act::kPreviousElement) = previous_element;
    at(act::kSeriesEntrantsDone) = series_entrants_done;
    at(act::kTwoElementPick) = two_element_pick;
    at(act::kTeamSidePick) = team_side_pick;
    at(act::kCursorToExit) = cursor_to_exit;
    at(act::kSettingsDone) = settings_done;
    at(act::kQuitSeries) = quit_series;
    at(act::kBack) = at(act::kBackFromList) = back;
    at(act::kBackWithSound) = back_with_sound;
    at(act::kRosterNameFirst) = at(act::kRosterNameSecond) = roster_name;
    at(act::kRosterEditStore) = roster_store;
    at(act::kRosterEditDefaults) = roster_defaults;
    at(act::kNextMatch) = next_match;
    at(act::kStartMatch) = start_match;
    at(act::kSlotLevels) = slot_levels;
    at(act::kResumeSavedSeries) = resume_saved_series;
    at(act::kSeriesMenuBack) = series_menu_back;
    at(act::kSaveSeries) = save_series;
    at(act::kStats) = stats;
    at(act::kStatsNextPage) = stats_next_page;
    at(act::kAfterMatch) = after_match;
    at(act::kSeriesPickIndex) = series_pick_index;
    at(act::kCustomList) = custom_list;
    at(act::kCustomChoose) = custom_choose;
    at(act::kCustomChooseFirst) = at(act::kCustomChooseSecond) = custom_choose_fixed;
    at(act::kRanking) = ranking;
    return t;
}();

} // namespace action_steps

// Checks the screen record and the code, gathers the Action and runs its table entry. The result
// is the next screen value: a screen id, a special value such as sl::kBack, or the current id to
// stay.
int32_t dispatch(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t code) {
    const int32_t now = screen_now(rdram);
    if (screen_id_of(screen) < 0) {
        std::fprintf(stderr, "[krv] menu_dispatch_action: %08X is no screen record; action %d left out\n", screen,
                     code);
        return now;
    }
    using action_steps::kActionSteps, act::kFirst, act::kLast;
    // The range must be tested before the table is indexed; the null test then catches gaps inside
    // the range. Both leave the screen as it is.
    if (code < act::kFirst || code > act::kLast || kActionSteps[size_t(code - act::kFirst)] == nullptr) return now;
    // The elements and the kind are read before the action runs, so they show the state in which
    // the element was confirmed.
    action_steps::Action a{rdram,
                           ctx,
                           screen,
                           code,
                           now,
                           screen_rec_element(rdram, screen, 0),
                           screen_rec_element(rdram, screen, 1),
                           uint32_t(mode(rdram) & kModeKind)};
    return kActionSteps[size_t(code - act::kFirst)](a);
}

} // namespace

// (a0 screen record, a1 action code)
void menu_dispatch_action::body(uint8_t* rdram, RegisterContext* ctx) {
    // The code is read as signed, so a negative one fails the range test in dispatch. Negative
    // results keep their bit pattern in the unsigned result register.
    set_result_u32(ctx, uint32_t(dispatch(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1))));
}

} // namespace frontend
