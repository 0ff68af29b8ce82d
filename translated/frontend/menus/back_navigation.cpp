// Back navigation: one step back through the screen history, tidying the screen left and
// repairing the set-up state the screen returned to expects; and the options screens' commit.
#include <cstdio>

#include "../../shared.hpp"
#include "../save.hpp"
#include "../series_steps.hpp"
#include "../slots.hpp"

namespace frontend {

namespace {

// The second code is written when the tested value is 2 or more, so 0 and 1 share the first.
constexpr uint16_t kCodeOne = 0x0115, kCodeMany = 0x0116;
constexpr int32_t kOnSlotsStart = 17;
constexpr uint32_t kGridCursorFirst = 2, kGridParam = 18, kPickCounter = 1;
constexpr uint32_t kStatsPageElement = 8, kStatsNextElement = 9;
constexpr uint32_t kCustomTitlesPart = 41;
constexpr uint32_t kOptionsScreen = 18, kSoundScreen = 19, kEntryKindScreen = 28;
constexpr int32_t kNoRecordGroup = 15;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint32_t el(const uint8_t* rdram, uint32_t s, int32_t i) { return screen_rec_element(rdram, screen_at(s), i); }
// Reads the target as a signed byte. A missing element counts as 0, so the sum taken over screen
// 5's elements needs no test of its own.
int32_t value_of(const uint8_t* rdram, uint32_t e) {
    return e == 0 ? 0 : rdram_read_s8(rdram, e + element_rec::target);
}
int16_t cursor_of(const uint8_t* rdram, uint32_t s) {
    return rdram_read_s16(rdram, screen_at(s) + screen_rec::current);
}
void set_cursor(uint8_t* rdram, uint32_t s, int32_t i) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::current, uint16_t(i));
}
void show(uint8_t* rdram, uint32_t e) { element_flags_clear(rdram, e, kElHidden); }
void hide(uint8_t* rdram, uint32_t e) { element_flags_set(rdram, e, kElHidden); }
void set_code(uint8_t* rdram, uint32_t e, uint16_t code) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::code, code);
}
// The action code sits in the element's definition, not in its record. An element or definition
// address of 0 gives -1.
int16_t action_of(const uint8_t* rdram, uint32_t e) {
    const uint32_t def = e == 0 ? 0 : rdram_read_u32(rdram, e + element_rec::def);
    return def == 0 ? int16_t(-1) : rdram_read_s16(rdram, def + element_def::action);
}
uint8_t def_byte(const uint8_t* rdram, uint32_t s, uint32_t off) {
    const uint32_t def = rdram_read_u32(rdram, screen_at(s) + screen_rec::def);
    return def == 0 ? 0 : rdram_read_u8(rdram, def + off);
}
// A count element's value set to v, all three copies and its scaled value.
void set_count(uint8_t* rdram, RegisterContext* ctx, uint32_t e, int32_t v) {
    // Requested, shown and target get the same number, so the menu frame finds no difference to
    // animate; the scaled value has to follow from the same v or the element would not be at rest.
    if (e == 0) return;
    for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
        rdram_write_u8(rdram, e + off, uint8_t(v));
    rdram_write_u16(rdram, e + element_rec::value, uint16_t(call(rdram, ctx, elem_scale_value, {e, uint32_t(v)})));
}
int32_t word(const uint8_t* rdram, uint32_t at, uint32_t i) { return rdram_read_s32(rdram, at + 4 * i); }
// Writes two neighbouring words, one for each side of the side choice and confirm pairs.
void set_words(uint8_t* rdram, uint32_t at, int32_t v) {
    rdram_write_u32(rdram, at, uint32_t(v));
    rdram_write_u32(rdram, at + 4, uint32_t(v));
}

// The value elements have even indices: 0, 2, 4 and 6 of screen 18 fill option bytes 0 to 3, and
// 0, 2 and 4 of screen 19 fill bytes 4 to 6. A missing element leaves its byte as it was. The
// store call comes last because it has to find all the bytes in place. Going back runs this when
// screen 18 is left, and it takes in the sound screen's values as well.
void commit_options(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < 4; ++i)
        if (const uint32_t e = el(rdram, kOptionsScreen, int32_t(2 * i)))
            rdram_write_u8(rdram, game::data::game_options + i, uint8_t(value_of(rdram, e)));
    for (uint32_t i = 0; i < 3; ++i)
        if (const uint32_t e = el(rdram, kSoundScreen, int32_t(2 * i)))
            rdram_write_u8(rdram, game::data::game_options + 4 + i, uint8_t(value_of(rdram, e)));
    call(rdram, ctx, save_store_options, {1});
}

// The match screens 13 and 16 returned to onto element P, its action code A.
void repair_match_screen(uint8_t* rdram, uint32_t t, uint32_t left_rec, uint32_t p) {
    const int16_t a = action_of(rdram, p);
    const int32_t c = cursor_of(rdram, t);
    const uint32_t e0 = el(rdram, t, 0), e1 = el(rdram, t, 1);
    const bool team = t == kScreenTeam;
    // This branch needs both the action and a first-side choice equal to the restored cursor. With
    // the action alone the code falls through to the tests below, where a cursor of 2 clears both
    // sides.
    if (a == act::kTwoElementPick && word(rdram, data::menu_side_choice, 0) == c) {
        element_flags_clear(rdram, p, kElSwapFirst);
        element_flags_set(rdram, p, kElSwapLast);
        rdram_write_u32(rdram, data::menu_side_confirm, uint32_t(word(rdram, data::menu_side_choice, 0)));
        // Outside the team screen this is element 0. On the team screen the cursor of the screen
        // just left decides: 11 shows element 0, 12 shows element 1.
        show(rdram, !team || rdram_read_s16(rdram, left_rec + screen_rec::current) < 12 ? e0 : e1);
    } else if (a == act::kTeamSidePick) {
        if (!team) {
            show(rdram, e0);
        } else if (c == 0) {
            show(rdram, e0);
            hide(rdram, e1);
        } else {
            show(rdram, e1);
        }
    } else if (c == 2) {
        // The restored cursor comes from a history byte and so is 0 to 255. A choice of -1
        // therefore cannot match it in the first test of this function until a side is chosen
        // again.
        set_words(rdram, data::menu_side_choice, -1);
        set_words(rdram, data::menu_side_confirm, -1);
        set_words(rdram, scratch_word(0), steps::kDone);
        show(rdram, e0);
        show(rdram, e1);
    }
}

// The character grids returned to: the pick before the last one is taken back. The grid screen
// to continue on.
int32_t repair_roster(uint8_t* rdram, RegisterContext* ctx, uint32_t t, uint32_t left_rec, int32_t left, uint32_t p) {
    // The restored element starts at full level with no motion left over from before.
    if (p != 0) {
        rdram_write_u16(rdram, p + element_rec::level, 255);
        rdram_write_u16(rdram, p + element_rec::motion, 0);
    }
    const bool team = (mode(rdram) & kModeKind) == kKindTeam;
    int32_t o = rdram_read_s32(rdram, game::data::comp_pick_index);
    const int32_t total = rdram_read_s16(rdram, game::data::comp_pick_total);
    // Outside team mode an index past the total is first pulled back, so the pick taken back is
    // the last one that counts. With a total of 4 and an index of 6, o becomes 4 and i becomes 3.
    if (!team && o > total) o = total;
    int32_t i = o - 1;
    rdram_write_u32(rdram, game::data::comp_pick_index, uint32_t(i));
    if (team) {
        const int32_t a = rdram_read_s16(rdram, game::data::comp_entrant_count),
                      b = rdram_read_s16(rdram, game::data::comp_team_b_count);
        // The first team's rows end at 4 and the second's at 9, whatever the team sizes. Stepping
        // back onto such an end row of a short team skips to its last used row: with a = 3, i = 4
        // becomes 2, and with b = 2, i = 9 becomes 6. An a of 0 gives -1, which the row test below
        // catches.
        if (i == 4 && a < steps::kTeamMax)
            i = a - 1;
        else if (i == 9 && b < steps::kTeamMax)
            i = b + 4;
        rdram_write_u32(rdram, game::data::comp_pick_index, uint32_t(i));
    }
    rdram_write_u32(rdram, data::menu_marker_entry, uint32_t(i));
    const bool row = i >= 0 && i < int32_t(ms::kEntrants);
    if (!row)
        std::fprintf(stderr, "[krv] menu_go_back: entrant %d to take back is none of the 16 rows; rows kept\n", i);
    // Outside the table the address stays 0, and the reads of the entrant's record below are all
    // guarded by row.
    const uint32_t entrant = row ? entrant_at(uint32_t(i)) : 0;
    const int32_t screen_rec_t = int32_t(screen_at(t));

    int32_t r = int32_t(t);
    if (left == int32_t(kScreenRosterA) || left == int32_t(kScreenRosterB)) {
        const int32_t gi = int32_t(call(rdram, ctx, menu_entry_group, {uint32_t(i)}));
        const int32_t go = int32_t(call(rdram, ctx, menu_entry_group, {uint32_t(o)}));
        if (gi == go) {
            // This compares the group still on display with the taken-back entrant's handle, so it
            // has to run before roster_group is overwritten further down. On a match the player
            // stays on the grid he is on.
            if (row &&
                rdram_read_s16(rdram, game::data::roster_group) == rdram_read_s16(rdram, entrant + entrant::handle)) {
                r = left;
            } else {
                rdram_write_u32(rdram, data::menu_header_place, 1);
                // When the history leads to the very screen being left, the other grid is used, so
                // that the screen continued on differs from the one left.
                if (screen_rec_t == int32_t(left_rec))
                    r = t == kScreenRosterA ? int32_t(kScreenRosterB) : int32_t(kScreenRosterA);
            }
        } else {
            rdram_write_u32(rdram, data::menu_header_place, 0);
            r = int32_t(kScreenRosterA);
            // Grid A is about to be reused for the earlier pick. If it is also the screen being
            // left, grid B takes over as the current screen and is built below for the old pick o.
            // The later comparison of r with the current screen then fails, and A gets its picture
            // for i.
            if (left == int32_t(kScreenRosterA)) {
                call(rdram, ctx, menu_setup_roster_grid, {kScreenRosterA, uint32_t(-1)});
                rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(kScreenRosterB));
            }
            call(rdram, ctx, menu_setup_roster_grid, {kScreenRosterB, 1});
            call(rdram, ctx, menu_set_mode_picture, {kScreenRosterB, uint32_t(o)});
        }
    } else {
        r = int32_t(kScreenRosterA);
        call(rdram, ctx, menu_setup_roster_grid, {kScreenRosterA, uint32_t(-1)});
        if (mode(rdram) & kModeDbSeries) call(rdram, ctx, comp_reset_entrants_from_two, {});
    }

    if (row) {
        const int32_t ch = rdram_read_s16(rdram, entrant + entrant::character);
        uint32_t id = uint32_t(ch) & 0xFFFF;
        const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
        // The series bit goes into the id for the record lookup and not into ch, which is passed
        // unchanged to the position lookup below.
        if ((mode(rdram) & kModeDbSeries) && entry != 0 && (rdram_read_u16(rdram, entry + 4) & 0x2000)) id |= 0x1000;
        const int32_t group = int32_t(call(rdram, ctx, game::db_resolve, {id}));
        if (group == kNoRecordGroup) {
            std::fprintf(stderr, "[krv] menu_go_back: entrant %d's character %d has no record; roster group kept\n", i,
                         ch);
        } else {
            // Group, cursor position and header pointer describe one selection and are replaced
            // together. When no record is found all three are kept.
            rdram_write_u16(rdram, game::data::roster_group, uint16_t(group));
            rdram_write_u16(rdram, game::data::roster_cursor_pos,
                            uint16_t(call(rdram, ctx, roster_visible_position, {uint32_t(group), uint32_t(ch)})));
            rdram_write_u32(rdram, game::data::roster_group_header,
                            game::data::db_groups + kDbGroupHeaderBytes * uint32_t(group));
        }
        // Taking back the first pick resets the entrants as a whole; a later one hides just its
        // own row. The character was read above, before either call can touch the row.
        if (i == 0)
            call(rdram, ctx, comp_reset_entrants, {});
        else
            call(rdram, ctx, comp_hide_entrant, {uint32_t(i)});
    }

    // The grid is set up after the group and cursor position have been changed, so that these are
    // already in place when it runs.
    call(rdram, ctx, menu_setup_roster_grid, {uint32_t(r), 0});
    call(rdram, ctx, menu_place_header_graphics, {rdram_read_u32(rdram, data::menu_header_place)});
    // Staying on the same screen lowers the requested pick count by one and leaves the other
    // copies alone. A change of screen sets the picture for entrant i instead.
    if (r == screen_now(rdram)) {
        if (const uint32_t counter = el(rdram, uint32_t(r), kPickCounter))
            rdram_write_u8(rdram, counter + element_rec::requested,
                           uint8_t(rdram_read_u8(rdram, counter + element_rec::requested) - 1));
    } else {
        call(rdram, ctx, menu_set_mode_picture, {uint32_t(r), uint32_t(i)});
    }
    // The grid's cells begin at element 2, so position 0 puts the cursor on element 2 and position
    // 5 on element 7.
    const int32_t cur = rdram_read_s16(rdram, game::data::roster_cursor_pos) + int32_t(kGridCursorFirst);
    set_cursor(rdram, uint32_t(r), cur);
    const uint32_t ce = el(rdram, uint32_t(r), cur), param = el(rdram, uint32_t(r), kGridParam);
    if (ce != 0 && param != 0)
        rdram_write_u16(rdram, param + element_rec::param2, rdram_read_u16(rdram, ce + element_rec::param2));
    // Restores the header from the screen's definition. When r is the screen just left, go_back
    // has already set its header to 5, and without this line it would stay out of view.
    rdram_write_u16(rdram, screen_at(uint32_t(r)) + screen_rec::header,
                    def_byte(rdram, uint32_t(r), screen_def::header));
    // Overrides the 0 that go_back stores before the repairs, so a return to a grid is marked as a
    // forward move.
    rdram_write_u16(rdram, data::menu_forward_move, 1);
    return r;
}

// Returns the id of the screen to continue on. The order matters: the history is popped and
// checked before any screen is touched, the work for leaving comes next, and the repairs run last
// because they read the cursor already put back.
int32_t go_back(uint8_t* rdram, RegisterContext* ctx, uint32_t left_rec) {
    const int32_t left = screen_now(rdram);
    // 1. pop
    int16_t d = rdram_read_s16(rdram, data::menu_history_depth);
    // The depth counts entries, so the newest is at depth - 1. At depth 0 nothing is subtracted
    // and entry 0 is used again.
    if (d > 0) rdram_write_u16(rdram, data::menu_history_depth, uint16_t(--d));
    if (d < 0 || d >= int16_t(sl::kHistoryEntries)) {
        std::fprintf(stderr, "[krv] menu_go_back: history depth %d (0..63); the screen stays\n", d);
        return left;
    }
    // The low byte is the screen and the high byte its cursor: 0x0312 means screen 18 with the
    // cursor on element 3.
    const uint16_t entry = rdram_read_u16(rdram, data::menu_history + 2 * uint32_t(d));
    const uint32_t t = entry & 0xFF;
    const int32_t e = entry >> 8;
    // Both the screen number and the record address lead to writes below, so neither may be used
    // before this test.
    if (t >= kScreenCount || screen_id_of(left_rec) < 0) {
        std::fprintf(stderr,
                     "[krv] menu_go_back: history entry %04X or screen record %08X names no screen; the screen stays\n",
                     entry, left_rec);
        return left;
    }
    // 2. the cursor put back, the screen left out of view
    set_cursor(rdram, t, e);
    rdram_write_u16(rdram, left_rec + screen_rec::header, 5);
    const uint32_t p = el(rdram, t, e);
    // 3. leaving
    if (left == int32_t(kOptionsScreen)) {
        commit_options(rdram, ctx);
    } else if (left == int32_t(kSoundScreen)) {
        const uint8_t sound_mode = rdram_read_u8(rdram, game::data::game_options + game_option::sound_mode);
        // The audio call is made just when the mode differs from the one last applied. Its
        // argument is inverted: mode 0 passes 1.
        if (int32_t(sound_mode) != rdram_read_s32(rdram, data::menu_last_stereo)) {
            rdram_write_u32(rdram, data::menu_last_stereo, sound_mode);
            call(rdram, ctx, game::audio_set_stereo, {sound_mode == 0 ? 1u : 0u});
        }
        call(rdram, ctx, fe_set_music_volume, {uint32_t(-1), 0});
        call(rdram, ctx, fe_set_sfx_volume, {uint32_t(-1), 0});
    } else if (left == int32_t(kEntryKindScreen)) {
        // The code of element 8 carries the stats cursor as an offset from 0x7105. A code of
        // 0x710D gives 8, which the stats case below turns into a refill and cursor 9, so this
        // must run before the switch.
        if (const uint32_t e8 = screen_rec_element(rdram, left_rec, int32_t(kStatsPageElement)))
            set_cursor(rdram, kScreenStats, rdram_read_u16(rdram, e8 + element_rec::code) - 0x7105);
    }
    // 4.
    rdram_write_u16(rdram, data::menu_forward_move, 0);
    // 5. repairs by the screen returned to
    int32_t r = int32_t(t);
    switch (t) {
    case 1:
        call(rdram, ctx, menu_reset_mode, {});
        // With the depth at 0 the history starts afresh from this screen.
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        call(rdram, ctx, comp_reset_entrants, {});
        break;
    case 5: {
        int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
        if (n < 0 || n > int32_t(ms::kMaxEntrants)) {
            std::fprintf(stderr, "[krv] menu_go_back: entrant count %d (0..8) taken as 0\n", n);
            n = 0;
        }
        int32_t sum = 0;
        // The values sit at odd indices: three entrants read elements 1, 3 and 5. The limit of 8
        // keeps the last one at 15, below elements 16 and 18, which receive the code and the sum.
        for (int32_t k = 0; k < n; ++k) sum += value_of(rdram, el(rdram, 5, 2 * k + 1));
        set_count(rdram, ctx, el(rdram, 5, 18), sum);
        set_code(rdram, el(rdram, 5, 16), sum >= 2 ? kCodeMany : kCodeOne);
        break;
    }
    case 7: {
        const uint32_t entry_at = rdram_read_u32(rdram, game::data::menu_db_entry);
        if (entry_at == 0) {
            std::fprintf(stderr, "[krv] menu_go_back: no database series entry; roster group kept\n");
            break;
        }
        // The group is the high half of the entry's first byte: 0x3A gives group 3. The header
        // pointer is derived from the same number so that the two agree.
        const uint32_t group = rdram_read_u8(rdram, entry_at) >> 4;
        rdram_write_u16(rdram, game::data::roster_group, uint16_t(group));
        rdram_write_u32(rdram, game::data::roster_group_header, game::data::db_groups + kDbGroupHeaderBytes * group);
        break;
    }
    case 12: call(rdram, ctx, elim_update_team_screen, {}); break;
    case kScreenTeam:
    case kScreenTournament: repair_match_screen(rdram, t, left_rec, p); break;
    case 14: {
        const int32_t v = value_of(rdram, el(rdram, 14, 0));
        // Element 1 shows what is left of 4, while the code for element 2 follows v itself: v = 3
        // shows 1 and takes the second code.
        set_count(rdram, ctx, el(rdram, 14, 1), 4 - v);
        set_code(rdram, el(rdram, 14, 2), v >= 2 ? kCodeMany : kCodeOne);
        break;
    }
    case kScreenSlots: {
        const int16_t a = action_of(rdram, p);
        if (a == kOnSlotsStart) {
            rdram_write_u32(rdram, game::data::comp_pick_index,
                            uint32_t(int32_t(rdram_read_s16(rdram, game::data::comp_pick_total))));
            call(rdram, ctx, menu_refresh_entry_elements, {0});
            show(rdram, el(rdram, kScreenSlots, 2));
        } else if (a == act::kSlotLevels) {
            call(rdram, ctx, slot_side_screen_init, {rdram_read_u32(rdram, data::fe_pad_count)});
            // A pick index of 0 calls for a refresh when another screen was left; a step within
            // the slots screen needs none.
            show(rdram, el(rdram, kScreenSlots, 2));
        } else if (left != int32_t(kScreenSlots) && rdram_read_s32(rdram, game::data::comp_pick_index) == 0) {
            call(rdram, ctx, menu_refresh_entry_elements, {1});
        }
        break;
    }
    case kScreenRosterA:
    case kScreenRosterB: r = repair_roster(rdram, ctx, t, left_rec, left, p); break;
    case kScreenStats:
        if (cursor_of(rdram, kScreenStats) == int32_t(kStatsPageElement)) {
            call(rdram, ctx, menu_fill_stats_screen, {0});
            set_cursor(rdram, kScreenStats, kStatsNextElement);
        }
        break;
    case kScreenShare: {
        if (left == int32_t(kScreenStats)) {
            // The stats scroll is set one past the share screen's own: a share scroll of 2 gives
            // 3. The jump then uses that same number.
            const int16_t level = int16_t(rdram_read_s16(rdram, screen_at(kScreenShare) + screen_rec::scroll) + 1);
            rdram_write_u16(rdram, screen_at(kScreenStats) + screen_rec::scroll, uint16_t(level));
            call(rdram, ctx, anim_jump_scroll, {uint32_t(int32_t(level))});
            call(rdram, ctx, custom_list_setup, {1});
        }
        // The probe has to come first, since the change flag is read only after it has answered 0.
        // The titles are then read again and the scan position is set to 1.
        if (int32_t(call(rdram, ctx, save_pak_probe, {})) == 0 && (rdram_read_s32(rdram, data::pak_changed) & 1)) {
            call(rdram, ctx, save_read_part, {kCustomTitlesPart});
            rdram_write_u32(rdram, data::menu_save_scan_pos, 1);
        }
        break;
    }
    default: break;
    }
    return r;
}

} // namespace

// (a0 the record of the screen being left)
void menu_go_back::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(go_back(rdram, ctx, gpr_u32(ctx, reg::a0))));
}

void menu_commit_options::body(uint8_t* rdram, RegisterContext* ctx) { commit_options(rdram, ctx); }

} // namespace frontend
