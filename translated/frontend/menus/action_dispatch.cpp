// The menu action dispatcher: what a confirmed element of action code 0x400 | n does.
#include <cstdio>

#include "../../shared.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

constexpr uint32_t kElPicked = 0x0002;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
void set_mode(uint8_t* rdram, uint16_t m) { rdram_write_u16(rdram, game::data::menu_mode_word, m); }
int16_t cursor_of(const uint8_t* rdram, uint32_t screen) { return rdram_read_s16(rdram, screen + screen_rec::current); }
void set_cursor(uint8_t* rdram, uint32_t screen, int32_t i) {
    rdram_write_u16(rdram, screen + screen_rec::current, uint16_t(i));
}
int32_t value_of(const uint8_t* rdram, uint32_t el) {
    return el == 0 ? 0 : rdram_read_s8(rdram, el + element_rec::target);
}
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }
void set_player(uint8_t* rdram, uint32_t row, int32_t v) {
    rdram_write_u8(rdram, entrant_at(row) + entrant::player, uint8_t(v));
}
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
    const int16_t level = rdram_read_s16(rdram, screen + screen_rec::scroll);
    int16_t k = 1;
    for (int32_t s : ids) {
        if (index_ok("menu_dispatch_action", "stacked screen", s, kScreenCount))
            rdram_write_u16(rdram, screen_at(uint32_t(s)) + screen_rec::scroll, uint16_t(level + k));
        ++k;
    }
}
uint32_t cur_element(const uint8_t* rdram, uint32_t screen) {
    return screen_rec_element(rdram, screen, cursor_of(rdram, screen));
}
uint32_t code_low(const uint8_t* rdram, uint32_t el) {
    return el == 0 ? 0 : rdram_read_u16(rdram, el + element_rec::code) & 0xFF;
}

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
    if (e1 != 0 && (rdram_read_u16(rdram, e1 + element_rec::flags) & kElHidden) == 0 &&
        rdram_read_s16(rdram, e1 + element_rec::value_speed) != 0) {
        history_pop(rdram);
        return screen_now(rdram);
    }
    {
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, comp_set_entrant,
             {uint32_t(rdram_read_s32(rdram, game::data::comp_pick_index)),
              uint32_t(int32_t(rdram_read_s16(rdram, game::data::roster_group))), uint32_t(ch), uint32_t(v), 5});
    }
    v = int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(ch)}));
    rdram_write_u16(rdram, game::data::roster_cursor_variant, uint16_t(v));
    const auto set_variant = [&](int32_t var) {
        const uint16_t code = rdram_read_u16(rdram, el + element_rec::code);
        rdram_write_u16(rdram, el + element_rec::code, uint16_t((code & ~3u) | (uint32_t(var) & 3)));
    };
    if (v >= 0)
        set_variant(v);
    else {
        const int32_t m = int32_t(call(rdram, ctx, game::db_slot_map, {uint32_t(ch)}));
        if (m != ch && int32_t(call(rdram, ctx, roster_is_unlocked, {uint32_t(m)})) != 0) {
            v = int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(m)}));
            rdram_write_u16(rdram, game::data::roster_cursor_variant, uint16_t(v));
            if (v >= 0) {
                rdram_write_u16(rdram, el + element_rec::param2, uint16_t(m));
                set_variant(v);
            }
        }
        if (v < 0) {
            flags_set(rdram, el, kElDimmed);
            const int32_t c =
                int32_t(call(rdram, ctx, menu_nav_step, {screen, 0, uint32_t(int32_t(cursor_of(rdram, screen)))}));
            set_cursor(rdram, screen, c);
            const uint32_t ce = screen_rec_element(rdram, screen, c);
            if (c >= 2 && c <= 17 && ce != 0)
                rdram_write_u16(rdram, game::data::roster_cursor_variant,
                                uint16_t(call(rdram, ctx, comp_first_free_variant,
                                              {uint32_t(int32_t(rdram_read_s16(rdram, ce + element_rec::param2)))})));
        }
    }
    const int32_t r = int32_t(call(rdram, ctx, menu_entrant_picked, {}));
    call(rdram, ctx, menu_place_header_graphics, {rdram_read_u32(rdram, data::menu_header_place)});
    return r;
}

void pick_two(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    const int32_t cur = cursor_of(rdram, screen);
    if ((cur == 3 && rdram_read_s16(rdram, game::data::comp_entrant_count) == 1) ||
        (cur == 13 && rdram_read_s16(rdram, game::data::comp_team_b_count) == 1)) {
        history_pop(rdram);
        return;
    }
    const bool bracket = screen_now(rdram) == kScreenTournament;
    const uint32_t marker = screen_rec_element(rdram, screen, (bracket || cur < 12) ? 0 : 1);
    const auto mark_picked = [&](uint32_t el) {
        flags_set(rdram, el, kElPicked);
        if (el == 0) return;
        rdram_write_u16(rdram, el + element_rec::motion, 0);
        rdram_write_u8(rdram, el + element_rec::motion_speed, 0);
    };
    if (rdram_read_s32(rdram, data::menu_side_choice) < 0) {
        flags_set(rdram, marker, kElHidden);
        rdram_write_u32(rdram, data::menu_side_choice, uint32_t(cur));
        set_cursor(rdram, screen, int32_t(call(rdram, ctx, menu_nav_move, {screen, kButtonDown})));
        mark_picked(screen_rec_element(rdram, screen, cur));
        set_sound(rdram, 0x407);
    } else if (rdram_read_s32(rdram, data::menu_side_confirm) < 0) {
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

int32_t dispatch(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t code) {
    int32_t r = screen_now(rdram);
    if (screen_id_of(screen) < 0) {
        std::fprintf(stderr, "[krv] menu_dispatch_action: %08X is no screen record; action %d left out\n", screen,
                     code);
        return r;
    }
    const uint32_t e0 = screen_rec_element(rdram, screen, 0), e1 = screen_rec_element(rdram, screen, 1);
    const uint32_t kind = mode(rdram) & kModeKind;
    const auto elim_or = [&](uint16_t bits) { return (mode(rdram) & bits) != 0; };
    switch (code) {
    case 1024: {
        rdram_write_u32(rdram, data::menu_title_idle, 0);
        call(rdram, ctx, save_load_options, {});
        call(rdram, ctx, save_load_char_records, {});
        call(rdram, ctx, save_load_roster_edits, {});
        int32_t status = int32_t(call(rdram, ctx, save_pak_probe, {}));
        rdram_write_u32(rdram, data::request_arg, uint32_t(status));
        if (status != 0) {
            status = int32_t(call(rdram, ctx, save_pak_probe, {}));
            rdram_write_u32(rdram, data::request_arg, uint32_t(status));
        }
        if (status != 0) {
            post_request(rdram, rq::kStatusFade);
            rdram_write_u32(rdram, data::request_aux, uint32_t(-1));
            rdram_write_u32(rdram, data::request_target, 1);
            rdram_write_u32(rdram, data::request_arg, uint32_t(status) | 0x100);
            return r;
        }
        call(rdram, ctx, menu_reset_mode, {});
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        call(rdram, ctx, comp_reset_entrants, {});
        return 1;
    }
    case 1025:
        set_mode(rdram, 0);
        r = int32_t(call(rdram, ctx, menu_series_continue_choice, {}));
        call(rdram, ctx, comp_clear_match_rows, {});
        call(rdram, ctx, comp_reset_entrants, {});
        return r;
    case 1026:
        set_mode(rdram, 1);
        call(rdram, ctx, menu_load_settings_preset, {11});
        call(rdram, ctx, comp_reset_entrants, {});
        return 9;
    case 1027:
        set_mode(rdram, 0x12);
        call(rdram, ctx, menu_load_settings_preset, {11});
        call(rdram, ctx, comp_clear_match_rows, {});
        call(rdram, ctx, comp_reset_entrants, {});
        return 11;
    case 1028:
        set_mode(rdram, 0x83);
        rdram_write_u32(rdram, game::data::category_index, 3);
        call(rdram, ctx, menu_load_settings_preset, {11});
        call(rdram, ctx, mode_setup_screen, {14});
        call(rdram, ctx, comp_reset_entrants, {});
        return 14;
    case 1029:
    case 1030:
        set_mode(rdram, code == 1029 ? 5 : 4);
        r = int32_t(call(rdram, ctx, menu_series_continue_choice, {}));
        call(rdram, ctx, menu_load_settings_preset, {code == 1029 ? 9u : 10u});
        call(rdram, ctx, comp_clear_match_rows, {});
        call(rdram, ctx, comp_reset_entrants, {});
        return r;
    case 1032:
        rdram_write_u16(rdram, game::data::comp_entrant_count, 1);
        set_mode(rdram, 8);
        rdram_write_u16(rdram, game::data::comp_pick_total, 1);
        stack(rdram, screen, {23});
        return 23;
    case 1033: set_mode(rdram, 7); return 18;
    case 1034: {
        const int32_t cur = cursor_of(rdram, screen);
        if (cur >= 0 && cur <= 2) {
            constexpr uint16_t kModes[3] = {0x11, 0x21, 0x41};
            set_mode(rdram, kModes[cur]);
            rdram_write_u32(rdram, game::data::category_index, uint32_t(cur));
        }
        call(rdram, ctx, mode_setup_screen, {10});
        return 10;
    }
    case 1035:
        set_player(rdram, 0, value_of(rdram, e0));
        set_player(rdram, elim_or(kCatSingle) ? 1 : 2, value_of(rdram, e1));
        call(rdram, ctx, menu_refresh_entry_elements, {1});
        stack(rdram, screen, {23});
        return 23;
    case 1036: call(rdram, ctx, db_series_list_setup, {code_low(rdram, cur_element(rdram, screen))}); return 7;
    case 1037: {
        call(rdram, ctx, comp_reset_entrants, {});
        const uint32_t series = ((uint32_t(rdram_read_s16(rdram, game::data::roster_group)) & 15) << 4) |
                                uint32_t(int32_t(cursor_of(rdram, screen)));
        const int32_t s = int32_t(call(rdram, ctx, comp_start_db_series, {series}));
        if (elim_or(kCatPairs)) {
            call(rdram, ctx, mode_setup_screen, {8});
            return 8;
        }
        set_player(rdram, 0, 1);
        stack(rdram, screen, {23, s});
        return 23;
    }
    case 1038: {
        set_player(rdram, 0, value_of(rdram, e0));
        const int32_t s = kind == kKindLeague ? 15 : 16;
        stack(rdram, screen, {23, s});
        return 23;
    }
    case 1039:
    case 1040:
        set_mode(rdram, uint16_t((mode(rdram) & 0xFF0F) | (code == 1039 ? 0x10 : 0x20)));
        rdram_write_u32(rdram, game::data::category_index, code == 1039 ? 0 : 1);
        call(rdram, ctx, menu_refresh_entry_elements, {0});
        call(rdram, ctx, mode_setup_screen, {4});
        return 4;
    case 1041: {
        const int32_t n = value_of(rdram, e0);
        rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(n));
        rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t(elim_or(kCatPairs) ? n * 2 : n));
        call(rdram, ctx, mode_setup_screen, {5});
        return 5;
    }
    case 1042:
        call(rdram, ctx, comp_set_entrant_players, {11});
        call(rdram, ctx, elim_update_team_screen, {});
        return 12;
    case 1043: return int32_t(call(rdram, ctx, elim_commit_team_sizes, {}));
    case 1044:
        set_player(rdram, 0, value_of(rdram, e0));
        call(rdram, ctx, menu_refresh_entry_elements, {1});
        stack(rdram, screen, {23, 22});
        return 23;
    case 1046: return pick_character(rdram, ctx, screen);
    case 1050: {
        const int32_t c = cursor_of(rdram, screen) + 1;
        const uint32_t el = screen_rec_element(rdram, screen, c);
        if (el == 0) {
            std::fprintf(stderr, "[krv] menu_dispatch_action: 1050 past the last element; cursor kept\n");
            return r;
        }
        set_cursor(rdram, screen, c);
        rdram_write_u16(rdram, el + element_rec::param2, uint16_t(int16_t(value_of(rdram, el))));
        return r;
    }
    case 1051:
        history_pop(rdram);
        history_pop(rdram);
        if (cursor_of(rdram, screen) < 1) {
            std::fprintf(stderr, "[krv] menu_dispatch_action: 1051 on the first element; cursor kept\n");
            return r;
        }
        set_cursor(rdram, screen, cursor_of(rdram, screen) - 1);
        set_cursor(rdram, screen, int32_t(call(rdram, ctx, menu_nav_move, {screen, kButtonRight})));
        return r;
    case 1052: {
        call(rdram, ctx, comp_set_entrant_players, {5});
        int32_t s = screen_now(rdram);
        if (kind == kKindTournament) {
            set_cursor(rdram, screen_at(kScreenTournament), 0);
            rdram_write_u32(rdram, game::data::comp_match_sides, 255);
            rdram_write_u32(rdram, game::data::comp_match_sides + 4, 255);
            call(rdram, ctx, tournament_setup_bracket, {});
            call(rdram, ctx, tournament_setup_screen, {0});
            s = kScreenTournament;
        } else if (kind == kKindLeague) {
            call(rdram, ctx, league_setup_screen, {});
            set_cursor(rdram, screen_at(kScreenLeague), 0);
            rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
            rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(-1));
            s = kScreenLeague;
        }
        stack(rdram, screen, {23, s, 22});
        return 23;
    }
    case 1053: pick_two(rdram, ctx, screen); return r;
    case 1054: {
        if (rdram_read_s32(rdram, data::menu_side_choice) >= 0 || rdram_read_s32(rdram, data::menu_side_confirm) >= 0) {
            history_pop(rdram);
            return r;
        }
        if (screen_now(rdram) != kScreenTeam) {
            flags_clear(rdram, e0, kElHidden);
            return 17;
        }
        if (cursor_of(rdram, screen) == 0) {
            flags_set(rdram, e0, kElHidden);
            flags_clear(rdram, e1, kElHidden);
            set_cursor(rdram, screen_at(kScreenTeam), 1);
            return r;
        }
        flags_set(rdram, e1, kElHidden);
        return 17;
    }
    case 1055: {
        const int32_t id = screen_now(rdram);
        if (id == 17)
            set_cursor(rdram, screen, 20);
        else if (id == 32)
            set_cursor(rdram, screen, 14);
        else if (id == 19)
            set_cursor(rdram, screen, 6);
        else
            set_cursor(rdram, screen_at(18), 14);
        set_sound(rdram, 0x410);
        history_pop(rdram);
        return r;
    }
    case 1057: {
        set_sound(rdram, 0x402);
        rdram_write_u16(rdram, screen + screen_rec::header, 5);
        history_pop(rdram);
        if (int32_t(call(rdram, ctx, menu_history_top, {})) == 18) return sl::kBack;
        rdram_write_u16(rdram, data::menu_history_depth, uint16_t(rdram_read_s16(rdram, data::menu_history_depth) + 1));
        call(rdram, ctx, menu_commit_match_settings, {});
        if (int32_t(call(rdram, ctx, menu_settings_check, {})) != 0) {
            post_request(rdram, rq::kLeaveQuestionFade);
            rdram_write_u32(rdram, data::request_target, call(rdram, ctx, series_start_screen, {}));
            return r;
        }
        return int32_t(call(rdram, ctx, series_start_screen, {}));
    }
    case 1058: post_request(rdram, rq::kQuitQuestionFade); return r;
    case 1059: history_pop(rdram); return sl::kBack;
    case 1060:
        set_sound(rdram, 0x402);
        history_pop(rdram);
        return sl::kBack;
    case 1061:
    case 1062: return int32_t(call(rdram, ctx, roster_name_edit_open, {uint32_t(code)}));
    case 1064:
        call(rdram, ctx, roster_edit_store, {screen});
        if (rdram_read_u8(rdram, entrant_at(0) + entrant::variant) == 0 &&
            rdram_read_s32(rdram, data::name_copied_back) != 0) {
            post_request(rdram, rq::kRosterQuestionFade);
            rdram_write_u32(rdram, data::request_arg,
                            uint32_t(int32_t(rdram_read_s16(rdram, entrant_at(0) + entrant::character))));
            history_pop(rdram);
            rdram_write_u32(rdram, data::request_target, call(rdram, ctx, menu_go_back, {screen}));
            return r;
        }
        history_pop(rdram);
        return sl::kBack;
    case 1065:
        call(rdram, ctx, roster_edit_defaults, {});
        history_pop(rdram);
        return r;
    case 1066: return int32_t(call(rdram, ctx, comp_prepare_next_match, {0}));
    case 1067: {
        const uint32_t el = cur_element(rdram, screen);
        if (el == 0 || rdram_read_s16(rdram, el + element_rec::value_speed) != 0) return r;
        call(rdram, ctx, match_build_rules, {});
        call(rdram, ctx, slot_panels_rescale, {});
        return sl::kMatchScreen;
    }
    case 1069: {
        const int32_t n = int32_t(call(rdram, ctx, slot_pads_from_sides, {}));
        if (rdram_read_s32(rdram, data::fe_pad_count) < n) {
            history_pop(rdram);
            return r;
        }
        call(rdram, ctx, match_build_rules, {});
        history_pop(rdram);
        set_cursor(rdram, screen_at(22), 6);
        call(rdram, ctx, slot_level_screen_init, {});
        return r;
    }
    case 1070:
        r = int32_t(call(rdram, ctx, comp_resume_saved_series, {}));
        set_sound(rdram, 0x402);
        return r;
    case 1071:
        if ((mode(rdram) & kModeDbSeries) || kind == 0) return 6;
        if (kind == kKindTournament || kind == kKindLeague) return 3;
        return r;
    case 1072: {
        post_request(rdram, rq::kSaveQuestionFade);
        rdram_write_u32(rdram, data::request_aux, 0);
        if (int32_t(call(rdram, ctx, comp_saved_series_present, {})) == 0) return r;
        const int32_t st = int32_t(call(rdram, ctx, comp_save_progress, {}));
        if (st == 0) {
            rdram_write_u32(rdram, data::request_arg, 0);
            rdram_write_u32(rdram, data::request_aux, 1);
        } else {
            rdram_write_u32(rdram, data::request_arg, uint32_t(st));
            post_request(rdram, rq::kStatusFirst);
        }
        return r;
    }
    case 1073: rdram_write_u16(rdram, data::menu_history_depth, 0); return 26;
    case 1074:
        history_pop(rdram);
        call(rdram, ctx, menu_stats_page_step, {1});
        return r;
    case 1075:
        if (e0 != 0 && (rdram_read_s16(rdram, e0 + element_rec::param2) & 0x04) == 0)
            return int32_t(call(rdram, ctx, menu_resume_after_match, {}));
        history_pop(rdram);
        return sl::kBack;
    case 1076:
        rdram_write_u32(rdram, game::data::comp_pick_index, elim_or(kCatSingle) ? 2 : elim_or(kCatThird) ? 3 : 4);
        call(rdram, ctx, menu_refresh_entry_elements, {0});
        return int32_t(call(rdram, ctx, series_start_screen, {}));
    case 1077: {
        call(rdram, ctx, custom_list_setup, {0});
        int32_t st = int32_t(call(rdram, ctx, save_read_part, {41}));
        rdram_write_u32(rdram, data::request_arg, uint32_t(st));
        if (st != 0) {
            st = int32_t(call(rdram, ctx, save_read_part, {41}));
            rdram_write_u32(rdram, data::request_arg, uint32_t(st));
        }
        if (st != 0) {
            post_request(rdram, rq::kStatusFade);
            rdram_write_u32(rdram, data::request_aux, 40);
            rdram_write_u32(rdram, data::request_target, 30);
            rdram_write_u32(rdram, data::request_arg, uint32_t(st) | 0x100);
            return r;
        }
        rdram_write_u32(rdram, data::menu_save_scan_pos, 1);
        return kScreenShare;
    }
    case 1078: return int32_t(call(rdram, ctx, custom_list_choose, {code_low(rdram, cur_element(rdram, screen))}));
    case 1079:
    case 1080:
        r = int32_t(call(rdram, ctx, custom_list_choose, {code == 1079 ? uint32_t(-1) : uint32_t(-2)}));
        set_sound(rdram, 0x402);
        return r;
    case 1081: history_pop(rdram); return sl::kBack;
    case 1082:
        history_pop(rdram);
        call(rdram, ctx, ranking_build, {code_low(rdram, cur_element(rdram, screen))});
        rdram_write_u32(rdram, data::menu_list_scroll, 0);
        set_sound(rdram, 0x409);
        return r;
    default: return r; // 1031, 1045, 1047..1049, 1056, 1063, 1068 and codes outside 1024..1082
    }
}

} // namespace

// (a0 screen record, a1 action code)
void menu_dispatch_action::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(dispatch(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1))));
}

} // namespace frontend
