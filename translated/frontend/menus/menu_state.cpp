// The persistent menu state: the set-up run on every front-end entry (first start, return to
// screen 1, return after a match), the resumption of a series after a match, the settings
// presets and option records, the mode table and the result's finishing-method index.
#include <cstdio>

#include "../../shared.hpp"
#include "../menu_state.hpp"
#include "../requests.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kTitleImage = 72;
// Starting values for menu_fade. The negative one is chosen when screen 0 is entered with
// menu_entry_holdoff non-zero; the other entries that load defaults use the positive one.
constexpr int32_t kFadeIn = 255, kFadeFromTitle = -255;
constexpr uint32_t kEntryReset = 5;
// Every series entry whose bits are all set here has been cleared: the last unlock message.
constexpr uint32_t kAllClearedMask = 0x3313701;

uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }

} // namespace

// Returns the RDRAM address of element e of screen s, or 0 when there is none. Callers pass 0 on
// to the flag helpers, which ignore it, or test for it before writing.
uint32_t screen_element(const uint8_t* rdram, uint32_t s, uint32_t e) {
    const uint32_t count = s < kScreenCount ? screen_def_element_count(rdram, screen_def_at(s)) : 0;
    const uint32_t first = s < kScreenCount ? rdram_read_u32(rdram, screen_at(s) + screen_rec::elements) : 0;
    // A bad screen number has already turned into count 0 and first 0, so it ends here too. The
    // count test comes first, so the address is worked out from an e the screen definition allows.
    if (e >= count || first == 0 || !zarn::rdram_range_valid(first + element_rec::kBytes * e, element_rec::kBytes)) {
        static bool told = false;
        told_once(told, "[krv][menu] screen %u has no element %u; left alone (told once)\n", s, e);
        return 0;
    }
    return first + element_rec::kBytes * e;
}

// Reads the number from the screen's definition, not from its live record. A refused index gives
// 0, which a caller cannot tell from a real header number of 0.
uint32_t screen_header_number(const uint8_t* rdram, int32_t s) {
    if (!index_ok("screen_header_number", "screen", s, kScreenCount)) return 0;
    return rdram_read_u8(rdram, screen_def_at(uint32_t(s)) + screen_def::header);
}

// Address 0 is accepted and does nothing, so a failed screen_element lookup can be passed straight
// in. Bits already set stay set.
void element_flags_set(uint8_t* rdram, uint32_t el, uint16_t bits) {
    if (el != 0)
        rdram_write_u16(rdram, el + element_rec::flags,
                        uint16_t(rdram_read_u16(rdram, el + element_rec::flags) | bits));
}
// The complement is computed as an int and cut back to 16 bits: flags 0x0013 with bits 0x0002
// become 0x0011.
void element_flags_clear(uint8_t* rdram, uint32_t el, uint16_t bits) {
    if (el != 0)
        rdram_write_u16(rdram, el + element_rec::flags,
                        uint16_t(rdram_read_u16(rdram, el + element_rec::flags) & ~bits));
}

int32_t entrant_count(const uint8_t* rdram) {
    // Read as signed, so a stored 0xFFFF is -1 and is refused. The upper bound itself is a legal
    // count.
    const int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
    if (n >= 0 && n <= int32_t(ms::kMaxEntrants)) return n;
    static bool told = false;
    told_once(told, "[krv][comp] entrant count %d refused (0..8); taken as 0\n", n);
    return 0;
}

// Gives the current match row, or -1 when the stored value names none. Callers must test for -1
// before using it as an index.
int32_t series_position(const uint8_t* rdram) {
    const int32_t p = rdram_read_s32(rdram, game::data::fe_series_row);
    if (p >= 0 && p < int32_t(ms::kMatchRows)) return p;
    static bool told = false;
    told_once(told, "[krv][comp] series position %d names no match row (0..31)\n", p);
    return -1;
}

void menu_state_nop::body(uint8_t*, RegisterContext*) {}

// -> -1 when side 0 (or its team) won the last match, else 0
void menu_side0_won::body(uint8_t* rdram, RegisterContext* ctx) {
    // Either bit 0 or bit 9 is enough: 0x200 gives -1, 0x400 gives 0.
    set_result_u32(ctx, (rdram_read_u32(rdram, game::data::result_word) & 0x201) != 0 ? uint32_t(-1) : 0);
}

// Remembers where the player was, for menu_state_enter to choose its route and for
// menu_resume_after_match to put the cursor back. An out-of-range screen number is still stored as
// it is, with element 0.
void menu_save_return_screen::body(uint8_t* rdram, RegisterContext*) {
    const int16_t s = rdram_read_s16(rdram, game::data::menu_screen_id);
    rdram_write_u16(rdram, game::data::fe_return_screen, uint16_t(s));
    const uint16_t current = index_ok("menu_save_return_screen", "screen", s, kScreenCount)
                                 ? rdram_read_u16(rdram, screen_at(uint32_t(s)) + screen_rec::current)
                                 : 0;
    rdram_write_u16(rdram, game::data::fe_return_element, current);
}

// -> the finishing method of the result word
void menu_result_flag_index::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = rdram_read_u32(rdram, game::data::result_word);
    const struct {
        uint32_t bit, index;
    } order[] = {{0x400, 0},   {0x1000, 2},  {0x2000, 3},  {0x4000, 4}, {0x8000, 5},
                 {0x10000, 6}, {0x20000, 7}, {0x40000, 8}, {0x80000, 9}};
    // Kept when none of the listed bits is set, so a result such as 0x201 yields 1.
    uint32_t index = 1;
    // The first match in table order wins: 0x3000 has the bits for 2 and 3 and yields 2.
    for (const auto& o : order)
        if (r & o.bit) {
            index = o.index;
            break;
        }
    set_result_u32(ctx, index);
}

// (preset number)
void menu_load_settings_preset::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const int32_t p = gpr_s32(ctx, reg::a0);
    auto copy_preset = [&](uint32_t n) {
        for (uint32_t k = 0; k < kSettingsCount; ++k)
            rdram_write_u8(rdram, game::data::match_settings + k,
                           rdram_read_u8(rdram, data::settings_presets + kPresetBytes * n + k));
    };
    // Numbers inside the built-in table are copied from it. Others, negative ones included, go to
    // the save reader, where a non-zero return means failure: a failed 9 falls back to set 1, a
    // failed 12 to set 0.
    if (p >= 0 && p < int32_t(kPresetCount)) {
        copy_preset(uint32_t(p));
    } else if (int32_t(call(rdram, ctx, save_read_settings_preset, {uint32_t(p)})) != 0) {
        // A stored set that cannot be read: the league's and tournament's built-in set, else the first.
        copy_preset(p == 9 || p == 10 ? 1 : 0);
    }
    // Runs after either route, so bytes that came from a save are held to the same limits as the
    // built-in ones.
    limit_settings(rdram);
}

void limit_settings(uint8_t* rdram) {
    for (uint32_t k = 0; k < kSettingsCount; ++k) {
        const uint8_t v = rdram_read_u8(rdram, game::data::match_settings + k);
        // The limit is exclusive, and a value at or above it goes back to 0 instead of to the
        // highest legal value. With a limit of 3, 2 stays and 3 becomes 0.
        if (v >= rdram_read_u16(rdram, data::setting_limits + kSettingLimitBytes * k + 2))
            rdram_write_u8(rdram, game::data::match_settings + k, 0);
    }
}

// (record address)
void menu_reset_option_record::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    // All 8 bytes are checked before the first write, so a refused record is left untouched, not
    // half reset.
    if (!zarn::rdram_range_valid(a, 8)) {
        std::fprintf(stderr, "[krv] menu_reset_option_record: record %08X outside RDRAM refused\n", a);
        return;
    }
    for (uint32_t i = 0; i < 7; ++i) rdram_write_u8(rdram, a + i, rdram_read_u8(rdram, data::option_defaults + i));
    // The eighth byte does not come from the defaults table; it is fixed here.
    rdram_write_u8(rdram, a + 7, 10);
}

// (k)
void menu_reset_option_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t k = gpr_s32(ctx, reg::a0);
    // Checked while still signed, so a negative k is refused before it becomes an offset. Records
    // are 8 bytes apart: k = 2 lies 16 bytes in.
    if (!index_ok("menu_reset_option_slot", "option record", k, 4)) return;
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, menu_reset_option_record, {game::data::slot_option_rec + 8 * uint32_t(k)});
}

// -> the mode-table row for the mode word
void menu_mode_table::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t mode = mode_word(rdram);
    uint32_t row;
    switch (mode & kModeCategory) {
    case kCatSingle: row = 0; break;
    case kCatPairs: row = 1; break;
    case kCatThird: row = 2; break;
    case kCatFour: row = 3; break;
    default: {
        StackFrame frame(ctx, 0x20);
        // The entrants are counted just for kind 6. Row 5 needs that kind and at least one
        // entrant; everything else outside the four named categories gets row 4.
        row = (mode & kModeKind) == 6 && int32_t(call(rdram, ctx, comp_count_entrants, {})) > 0 ? 5 : 4;
    }
    }
    set_result_u32(ctx, data::mode_tables + kModeTableBytes * row);
}

// -> the screen to show
void menu_resume_after_match::body(uint8_t* rdram, RegisterContext* ctx) {
    // Splits on the mode kind. A non-zero kind goes back to the saved screen and rebuilds it; kind
    // 0 picks a follow-up request from the match result and goes to the message screen. The caller
    // stores the returned number as the current screen.
    StackFrame frame(ctx, 0x20);
    const uint32_t kind = mode_word(rdram) & kModeKind;
    if (kind != 0) {
        int32_t s = rdram_read_s16(rdram, game::data::fe_return_screen);
        // A refused number merely skips the cursor restore. It matches none of the screens handled
        // below, so it ends in the last branch, which resets the entrants and returns screen 1.
        if (index_ok("menu_resume_after_match", "return screen", s, kScreenCount)) {
            const uint32_t rec = screen_at(uint32_t(s));
            rdram_write_u16(rdram, rec + screen_rec::current, rdram_read_u16(rdram, game::data::fe_return_element));
            rdram_write_u16(rdram, rec + screen_rec::header, uint16_t(screen_header_number(rdram, s)));
        }
        rdram_write_u32(rdram, data::menu_result_pending, rdram_read_u32(rdram, game::data::result_word));
        // The position is looked up just for the two screens that use it, so a stale value is not
        // reported for the others.
        const int32_t p = s == int32_t(kScreenTeam) || s == int32_t(kScreenLeague) ? series_position(rdram) : 0;
        if (s == int32_t(kScreenTeam)) {
            call(rdram, ctx, comp_export_slot_blocks, {});
            call(rdram, ctx, menu_setup_screen13_rows, {});
            // Shows the element belonging to the current match, after the row set-up has run:
            // position 3 clears the hidden flag on element 25.
            if (p >= 0) element_flags_clear(rdram, screen_element(rdram, kScreenTeam, 22 + uint32_t(p)), kElHidden);
        } else if (s == int32_t(kScreenLeague)) {
            call(rdram, ctx, league_setup_screen, {});
            // Without a valid position both sides become -1, and those values are stored and
            // passed to league_match_stakes as well.
            const int32_t one = p >= 0 ? row_entrant(rdram, uint32_t(p), match_row::first) : -1;
            const int32_t two = p >= 0 ? row_entrant(rdram, uint32_t(p), match_row::second) : -1;
            rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(one));
            rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(two));
            rdram_write_u32(rdram, data::menu_league_stakes + 4,
                            call(rdram, ctx, league_match_stakes, {uint32_t(one), uint32_t(two)}));
        } else if (s == int32_t(kScreenTournament)) {
            call(rdram, ctx, tournament_setup_screen, {0});
        } else {
            call(rdram, ctx, comp_reset_entrants, {});
            s = 1;
        }
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        call(rdram, ctx, menu_refresh_entry_elements, {0});
        set_result_u32(ctx, uint32_t(s));
        return;
    }
    int32_t request;
    if (int32_t(call(rdram, ctx, menu_side0_won, {})) != 0) {
        const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
        // The entry address comes from memory, so it is checked before the read. A bad one loses
        // just the cleared mark; the win is still announced.
        if (zarn::rdram_range_valid(entry, 1)) {
            const uint32_t e = rdram_read_u8(rdram, entry);
            // The bit number as the console shifts: its low 5 bits.
            const uint32_t bit = ((e >> 4) * 4 + (e & 0xF)) & 31;
            rdram_write_u32(rdram, game::data::db_won_mask,
                            rdram_read_u32(rdram, game::data::db_won_mask) | (1u << bit));
        } else {
            std::fprintf(stderr, "[krv][menu] the series entry %08X lies outside RDRAM; no entry marked cleared\n",
                         entry);
        }
        request = rq::kDbWonFlash;
        // Written before menu_collect_unlocks runs and read back afterwards, so a code changed by
        // that call is the one that gets used.
        rdram_write_u32(rdram, data::request_code, uint32_t(request));
        const int32_t unlocked = int32_t(call(rdram, ctx, menu_collect_unlocks, {1}));
        const uint32_t cleared = rdram_read_u32(rdram, game::data::db_won_mask);
        // Picks what follows the win message. A fresh unlock comes before the all-cleared check,
        // and the mask was read after this win was added, so the last missing entry counts at
        // once.
        rdram_write_u32(rdram, data::request_aux,
                        uint32_t(unlocked != 0                                    ? rq::kUnlockFadeIn
                                 : (cleared & kAllClearedMask) == kAllClearedMask ? rq::kStaffRollStart
                                                                                  : rq::kToTitle));
        request = rdram_read_s32(rdram, data::request_code);
    } else {
        request = rq::kDbLostFade;
        rdram_write_u32(rdram, data::request_code, uint32_t(request));
    }
    rdram_write_u32(rdram, data::request_counter, 0);
    const uint32_t el = screen_element(rdram, kScreenMessage, 0);
    // The request travels in the message screen's first element, and request_code is then zeroed.
    // The code must be copied before that clear.
    if (el != 0) rdram_write_u16(rdram, el + element_rec::param2, uint16_t(request));
    rdram_write_u32(rdram, data::request_code, 0);
    rdram_write_u16(rdram, screen_at(kScreenMessage) + screen_rec::scroll,
                    uint16_t(rdram_read_s16(rdram, screen_at(kScreenStats) + screen_rec::scroll) + 1));
    set_result_u32(ctx, kScreenMessage);
}

// Takes one of three routes by the saved return screen. 0 and 1 are fresh starts and load the
// defaults; any other value is a return from a match and keeps the series state. All three share
// the closing resets.
void menu_state_enter::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, game::data::fe_exit_word, 0);
    for (uint32_t a :
         {data::request_code, data::request_counter, data::request_arg, data::request_target, data::request_aux})
        rdram_write_u32(rdram, a, 0);
    const int32_t r = rdram_read_s16(rdram, game::data::fe_return_screen);
    int32_t fade = kFadeIn;
    bool defaults = true;
    if (r == 0) {
        rdram_write_u16(rdram, game::data::menu_screen_id, 0);
        call(rdram, ctx, anim_jump_scroll, {uint32_t(-1)});
        if (rdram_read_u32(rdram, game::data::menu_entry_holdoff) != 0) {
            call(rdram, ctx, img_cache_get, {kTitleImage, 0});
            call(rdram, ctx, img_cache_load_pending, {});
            fade = kFadeFromTitle;
        }
    } else if (r == 1) {
        rdram_write_u16(rdram, game::data::menu_screen_id, 1);
        call(rdram, ctx, menu_reset_mode, {});
    } else {
        // The defaults would wipe the mode word, entrants, match sides and result word, which the
        // steps below still read.
        defaults = false;
        rdram_write_u32(rdram, data::menu_result_pending, 0);
        call(rdram, ctx, menu_state_nop, {});
        // True for kinds 1 and 3 alone: OR with 2 turns both into 3, while 0 and 2 give 2. Records
        // are updated first, then stored.
        if (((mode_word(rdram) & kModeKind) | 2) == 3) {
            call(rdram, ctx, stats_record_match, {});
            call(rdram, ctx, save_store_char_records, {});
        }
        int32_t screen;
        if (rdram_read_u32(rdram, game::data::result_word) != 0) {
            screen = int32_t(kScreenResults);
            // The current screen stays the results screen. Further down just the local variable
            // moves to the stats screen, to select the header number for the transition.
            rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(screen));
            call(rdram, ctx, slot_records_update_bests, {});
            call(rdram, ctx, menu_fill_screen27, {});
            if (const uint32_t el = screen_element(rdram, kScreenStats, 8))
                rdram_write_u8(rdram, el + element_rec::shown, 16);
            if (const uint32_t el = screen_element(rdram, kScreenShare, 18))
                rdram_write_u16(rdram, el + element_rec::param2, 1);
            call(rdram, ctx, menu_fill_stats_screen, {0});
            rdram_write_u16(rdram, screen_at(kScreenStats) + screen_rec::current, 9);
            screen = int32_t(kScreenStats); // the view is screen 26's
        } else {
            // With no result to show, the resumption chooses the screen and prepares it before its
            // number is stored.
            screen = int32_t(call(rdram, ctx, menu_resume_after_match, {}));
            rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(screen));
        }
        const uint32_t view = screen_header_number(rdram, screen);
        call(rdram, ctx, anim_start_transition, {view, view});
    }
    if (defaults) {
        rdram_write_u32(rdram, data::menu_fade, uint32_t(fade));
        rdram_write_u16(rdram, game::data::roster_group, 1);
        // Must point at the same group as roster_group above; both stand for group 1 and have to
        // change together.
        rdram_write_u32(rdram, game::data::roster_group_header, game::data::db_groups + kDbGroupHeaderBytes * 1);
        rdram_write_u32(rdram, data::preview_variant, 0);
        rdram_write_u16(rdram, game::data::roster_cursor_pos, 0);
        rdram_write_u16(rdram, game::data::roster_cursor_variant, 0);
        rdram_write_u32(rdram, game::data::comp_match_sides, 0);
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, 0);
        rdram_write_u16(rdram, game::data::comp_entrant_count, 8);
        rdram_write_u16(rdram, game::data::menu_mode_word, 0);
        // 0xFFFF reads as -1 when signed, leaving each row without a handle or a character.
        for (uint32_t i = 0; i < ms::kEntrants; ++i) {
            const uint32_t row = entrant_at(i);
            rdram_write_u16(rdram, row + entrant::handle, 0xFFFF);
            rdram_write_u16(rdram, row + entrant::character, 0xFFFF);
            rdram_write_u8(rdram, row + entrant::entry, kEntryReset);
        }
        // Three parallel tables with one 16-bit value per entrant, hence the step of 2 bytes.
        for (uint32_t e = 0; e < ms::kMaxEntrants; ++e)
            for (uint32_t table : {game::data::league_points, game::data::tournament_shown_columns,
                                   game::data::tournament_target_columns})
                rdram_write_u16(rdram, table + 2 * e, 0);
        // With phase 0 the saved options, character records, settings preset and match rows are
        // left alone; the plain resets around this block still happen.
        if (rdram_read_s32(rdram, game::data::fe_phase) != 0) {
            call(rdram, ctx, save_load_options, {});
            call(rdram, ctx, save_load_char_records, {});
            call(rdram, ctx, menu_load_settings_preset, {0});
            call(rdram, ctx, comp_reset_entrants, {});
            call(rdram, ctx, comp_clear_match_rows, {});
            call(rdram, ctx, menu_refresh_entry_elements, {0});
        }
        rdram_write_u16(rdram, game::data::comp_pick_total, 8);
        rdram_write_u32(rdram, data::menu_result_pending, 0);
        // A result left over here would send a later return from a match to the stats screen,
        // because that route tests this word for non-zero.
        rdram_write_u32(rdram, game::data::result_word, 0);
    }
    // From here on the resets apply to every route, including a return from a match.
    rdram_write_u32(rdram, game::data::comp_pick_index, 0);
    rdram_write_u16(rdram, data::menu_history_depth, 0);
    rdram_write_u16(rdram, data::menu_forward_move, 1);
    rdram_write_u32(rdram, data::fe_input_pad, 0);
    rdram_write_u32(rdram, data::menu_title_idle, 0);
    call(rdram, ctx, fe_set_sfx_volume, {uint32_t(-1), 0});
    rdram_write_u32(rdram, data::menu_music_track, uint32_t(-1));
}

} // namespace frontend
