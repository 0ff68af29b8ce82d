// The request steps of saving a series, a played match's record, the save medium's status, the
// Controller Pak manager and the confirmations before copying, erasing or storing.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

using rq::P3;

struct Frame : RequestFrame {

    int32_t word(uint32_t at) const { return rdram_read_s32(rdram, at); }
    void set(uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
    void line(uint32_t item, int32_t y) { call(rdram, ctx, layout_show_item, {item, 240, uint32_t(y), P3, 1056}); }
    void pop() { history_pop(rdram); }
    // Continue on screen id, when it names one; anything else (a back marker such as 0x200) is
    // refused with a log line and the screen stays.
    void screen(int32_t id) {
        if (id < 0 || id >= int32_t(kScreenCount)) {
            std::fprintf(stderr, "[krv] front end: request %d: screen %d to go on with refused\n",
                         word(data::request_code), id);
            return;
        }
        rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(id));
    }
    // The two-choice panel at Y with the answers list 772: 0 or 1 once answered, else -1.
    int32_t two_choice(int32_t y) {
        call(rdram, ctx, layout_show_item, {772, 240, uint32_t(y), P3, 32});
        int32_t choice = word(data::request_choice);
        call(rdram, ctx, layout_show_item, {844, 240, uint32_t(y + 14 * choice), P3, 288});
        set(data::request_prompt, 1);
        if (pressed() & kButtonUpOrDown) {
            choice = choice == 0 ? 1 : 0;
            set(data::request_choice, choice);
            sound(sound::kStep);
        }
        return (pressed() & kButtonA) ? choice : -1;
    }
    // Fade -8t (or -4t) until `until`, then the choice put on the second answer and on to next.
    void fade_in_question(int32_t per, int32_t until, int32_t next, bool dim) {
        if (t < until) {
            fade(-per * t);
            return;
        }
        if (dim) fade(-128);
        set(data::request_choice, 1);
        go(next);
    }
};

} // namespace

bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code) {
    Frame f{{rdram, ctx, rdram_read_s32(rdram, data::request_counter)}};
    const int32_t t = f.t;
    switch (code) {
    case 63:
        if (t < 16)
            f.fade(-8 * t);
        else
            f.go(f.word(data::request_aux) != 0 ? 65 : 64);
        return true;
    case 64: {
        f.set(data::request_counter, 32);
        f.fade(-128);
        f.line(806, 80);
        const int32_t answer = f.two_choice(120);
        if (answer == 1) {
            f.sound(sound::kBack);
            f.go_kept(66);
        } else if (answer == 0) {
            const int32_t r = int32_t(call(rdram, ctx, comp_save_progress, {}));
            f.set(data::request_arg, r);
            f.go(r != 0 ? 74 : 65);
        }
        return true;
    }
    case 65:
        f.line(801, 80);
        f.set(data::request_prompt, 1);
        if (f.pressed() & kButtonAOrStart) f.go(66);
        return true;
    case 66:
        f.set(data::request_code, 128);
        f.pop();
        f.pop();
        f.screen(18);
        return true;
    case 67:
    case 68:
        call(rdram, ctx, request_show_match_detail, {});
        if (code == 67) {
            if (t < 32)
                f.fade(-4 * t);
            else
                f.go(68);
        } else {
            f.set(data::request_prompt, 1);
            if (f.held() & kButtonAOrStart) f.go(69);
        }
        return true;
    case 69:
        if (t < 32) {
            f.fade(4 * t - 128);
        } else {
            f.fade(0);
            f.go(0);
            f.set(data::request_arg, -1);
        }
        return true;
    case 73:
        if (t < 16) {
            f.fade(-8 * t);
        } else {
            f.go(74);
            f.set(data::request_choice, 1);
        }
        return true;
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81: {
        const int32_t r = int32_t(call(rdram, ctx, request_status_panel, {}));
        const int32_t target = f.word(data::request_target);
        if (r == 1) {
            if (target != -2 && target != 1) f.set(data::request_target, -1);
            f.set(data::request_arg, 0);
            f.pop();
            f.go(82);
        } else if (r == -1) {
            if (f.word(data::request_status_origin) != 0) {
                f.set(data::request_aux, 0);
                f.go(65);
            } else {
                f.set(data::request_arg, 0);
                if (target == 1) f.pop();
                f.go(82);
            }
        }
        return true;
    }
    case 82: {
        const int32_t target = f.word(data::request_target);
        if (target == -2) {
            f.go(83);
        } else if (t <= 15) {
            f.fade(8 * t - 128);
        } else {
            f.fade(0);
            f.go(0);
            if (target >= 0) f.screen(target);
        }
        return true;
    }
    case 83:
        f.set(data::request_pak_status, int32_t(call(rdram, ctx, save_pak_probe, {})));
        call(rdram, ctx, pak_list_free, {});
        call(rdram, ctx, pak_list_files, {});
        f.set(data::request_arg, int32_t(call(rdram, ctx, pak_list_count, {})) != 0 ? 0 : -1);
        f.go(84);
        return true;
    case 84:
        call(rdram, ctx, pak_manager_draw, {0});
        f.fade(f.word(game::data::fe_phase) == 2 ? -256 : -128);
        f.go(85);
        return true;
    case 85:
        if (f.word(data::request_pak_status) == 10) {
            f.set(data::request_aux, 0);
            f.set(data::request_target, -2);
            f.set(data::request_arg, 10 | 0x100);
            f.go(74);
        } else {
            call(rdram, ctx, pak_manager_input, {});
        }
        return true;
    case 86: call(rdram, ctx, pak_delete_file_panel, {}); return true;
    case 87: call(rdram, ctx, save_erase_all_panel, {}); return true;
    case 93:
        if (f.word(game::data::fe_phase) == 2) {
            f.fade(-16 * t - 256);
            if (f.fade() < -510) {
                f.fade(-511);
                f.go(0);
                f.set(game::data::fe_phase, 0);
            }
        } else if (t < 24) {
            f.fade(8 * t - 192);
        } else {
            f.fade(0);
            f.set(data::request_code, 0);
        }
        return true;
    case 94:
    case 114:
    case 121: f.fade_in_question(4, 32, code + 1, true); return true;
    case 99: f.fade_in_question(8, 24, 100, false); return true;
    case 95: {
        f.fade(-128);
        f.line(f.word(data::request_aux) != 0 ? 735 : 734, 80);
        f.line(771, 120);
        const int32_t answer = f.two_choice(140);
        if (answer == 1) {
            f.sound(sound::kBack);
            f.go(128);
            f.pop();
        } else if (answer == 0 && f.word(data::request_aux) != 0) {
            const int32_t r =
                int32_t(call(rdram, ctx, custom_entry_copy_request,
                             {uint32_t(f.word(data::request_target)), uint32_t(f.word(data::request_arg))}));
            if (r <= 0) {
                f.sound(sound::kConfirm);
                f.go(128);
                if (r < 0) f.screen(int32_t(call(rdram, ctx, menu_history_top, {})));
                f.pop();
            }
        } else if (answer == 0) {
            if (int32_t(call(rdram, ctx, custom_entry_erase_request, {uint32_t(f.word(data::request_arg))})) == 0) {
                f.sound(sound::kConfirm);
                f.go(128);
                f.pop();
            }
        }
        return true;
    }
    case 100: {
        f.set(data::request_counter, 32);
        f.fade(-128);
        f.line(740, 80);
        f.line(741, 120);
        const int32_t answer = f.two_choice(160);
        if (answer == 0) {
            f.sound(sound::kConfirm);
            const uint32_t id = uint32_t(f.word(data::request_arg));
            call(rdram, ctx, game::db_entry_copy_names, {id});
            call(rdram, ctx, save_store_roster_edits, {id, uint32_t(-1)});
            f.go_kept(106);
        } else if (answer == 1) {
            f.sound(sound::kBack);
            f.go_kept(106);
        }
        return true;
    }
    case 106:
        f.set(data::request_code, 128);
        f.screen(f.word(data::request_target));
        return true;
    case 115:
    case 122: {
        f.fade(-128);
        f.line(code == 115 ? 769 : 360, 80);
        if (code == 115 && (rdram_read_u16(rdram, game::data::menu_mode_word) & 0xF) != 2) f.line(770, 100);
        f.line(code == 115 ? 771 : 361, 120);
        const int32_t answer = f.two_choice(140);
        if (answer == 0) {
            f.go(code + 1);
        } else if (answer == 1) {
            f.go(128);
            f.pop();
        }
        return true;
    }
    case 116:
        if (t < 64) {
            f.fade(-128 - 6 * t);
        } else {
            f.fade(-511);
            f.go(130);
        }
        return true;
    case 123:
        if (t < 16) {
            f.fade(8 * t - 128);
        } else {
            f.fade(0);
            f.go(0);
            f.screen(f.word(data::request_target));
        }
        return true;
    default: return false;
    }
}

} // namespace frontend
