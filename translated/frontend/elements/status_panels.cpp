// The save medium's status pages: shown while a failed save or Controller Pak operation is
// reported, each ending in a retry (repair, create, reload, probe), saving switched off, or an
// acknowledgement. Answers: 0 stay, 1 finished, -1 finished with the data in place or saving off.
#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

// Runs the status pages by drawing a page afresh and reading the buttons once on a call.
// request_status_panel turns request_arg into a status number, uses request_code as the stage
// within that status, and passes a nested panel's answer on, apart from the last stage of status
// 5, which acts on it first. Nothing is kept in the panels themselves: the stage, the marked row,
// the target and the origin live in the shared request words. A page therefore moves on by writing
// those words and answering 0, and the next call draws the new page.
constexpr uint32_t kScreenLevel = 0x08; // screen_rec halfword: the screen's depth level
constexpr int32_t kOptionsScreen = 18;

struct Panel {
    uint8_t* rdram;
    RegisterContext* ctx;

    int32_t word(uint32_t at) const { return rdram_read_s32(rdram, at); }
    void set(uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
    // Valid once request_status_panel has derived the origin word from bit 0x200 of request_arg;
    // nested pages depend on that having happened first.
    bool series() const { return word(data::request_status_origin) != 0; }
    void line(uint32_t item, int32_t y) { call(rdram, ctx, layout_show_item, {item, 240, uint32_t(y), 8, 1056}); }
    bool pressed_go() {
        set(data::request_prompt, 1);
        return (rdram_read_u16(rdram, data::fe_input + fe_input::pressed) & kButtonAOrStart) != 0;
    }
    // Returns the marked row when A is pressed, otherwise -1; Start does not answer here. The
    // marker is drawn before the buttons are read, so a move shows on the next call. Rows are 14
    // apart: with y = 140 the marker stands at 140 or 154.
    int32_t two_choice(int32_t y, uint32_t list_item = 772) {
        call(rdram, ctx, layout_show_item, {list_item, 240, uint32_t(y), 8, 32});
        int32_t choice = word(data::request_choice);
        call(rdram, ctx, layout_show_item, {844, 240, uint32_t(y + 14 * choice), 8, 288});
        set(data::request_prompt, 1);
        const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed);
        // With two rows, up and down both just swap them, so the marker wraps in either direction.
        if (pressed & kButtonUpOrDown) {
            choice = choice == 0 ? 1 : 0;
            set(data::request_choice, choice);
            set(data::request_sound, sound::kStep);
        }
        return (pressed & kButtonA) ? choice : -1;
    }
    // Routine results carry no origin, so these bits are put back before a result is posted as a
    // status: 5 becomes 0x205 in a series and 0x105 elsewhere.
    int32_t origin_bits() const { return series() ? 0x200 : 0x100; }
    int32_t run(uint32_t vram) { return int32_t(call(rdram, ctx, vram, {})); }
};

} // namespace

// -> 0, 1 or -1
void pak_create_file_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Panel p{rdram, ctx};
    p.line(775, 120);
    int32_t answer = 0;
    const int32_t choice = p.two_choice(140);
    if (choice == 0) {
        p.set(data::request_sound, sound::kConfirm);
        // The clearing comes before the file is created, so it has already happened if creation
        // then fails.
        p.run(custom_entries_clear_all);
        const int32_t r = p.run(pak_create_save_file);
        p.set(data::request_arg, r);
        // A failure is posted as a new status at its first stage and the answer stays 0, so the
        // next call shows that status's own page.
        if (r != 0) {
            p.set(data::request_code, rq::kStatusFirst);
            p.set(data::request_arg, r | p.origin_bits());
        } else {
            p.set(data::request_sound, sound::kBack);
            call(rdram, ctx, save_write_part, {37});
            answer = -1;
        }
    } else if (choice == 1) {
        answer = 1;
    }
    set_result_u32(ctx, uint32_t(answer));
}

// -> 0, 1 or -1. A failed reload stays (0) on its new status, so that the
// status it posted is shown rather than cleared by the step that follows a finished page.
void save_reload_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Panel p{rdram, ctx};
    p.set(data::request_prompt, 1);
    int32_t answer = 0;
    // With target 1 nothing is read from the save here; the press merely acknowledges the page.
    if (p.word(data::request_target) == 1) {
        p.line(773, 120);
        p.line(774, 140);
        answer = p.pressed_go() ? 1 : 0;
    } else {
        p.line(791, 100);
        p.line(792, 120);
        if (p.pressed_go()) {
            const int32_t r = int32_t(call(rdram, ctx, save_read_part, {40}));
            p.set(data::request_arg, r);
            if (r != 0) {
                p.set(data::request_code, rq::kStatusFirst);
                p.set(data::request_arg, r | p.origin_bits());
                answer = 0;
            } else {
                // Options and character records are taken over only once the read has succeeded.
                p.run(save_load_options);
                p.run(save_load_char_records);
                answer = -1;
            }
        }
    }
    set_result_u32(ctx, uint32_t(answer));
}

// -> 0 or 1
void save_notice_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Panel p{rdram, ctx};
    p.line(791, 100);
    p.line(792, 120);
    // Shows the same two lines as the reload page, but a press reads nothing and leaves the
    // request's status as it is.
    set_result_u32(ctx, p.pressed_go() ? 1 : 0);
}

// -> 0, 1 or -1
void save_write_off_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Panel p{rdram, ctx};
    p.line(779, 100);
    p.line(789, 120);
    int32_t answer = 0;
    const int32_t choice = p.two_choice(140);
    if (choice == 0) {
        p.set(data::request_sound, sound::kConfirm);
        p.set(game::data::save_writes_off, 1);
        answer = -1;
    } else if (choice == 1) {
        p.set(data::request_sound, sound::kBack);
        answer = 1;
    }
    set_result_u32(ctx, uint32_t(answer));
}

// -> 0 stay, 1 finished, -1 finished with the data kept or saving off
void request_status_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Panel p{rdram, ctx};
    // Both words are read before a page runs, so a status or stage posted during this call takes
    // effect on the next one.
    const int32_t arg = p.word(data::request_arg), code = p.word(data::request_code);
    p.set(data::request_status_origin, (arg & 0x200) ? 1 : 0);
    int32_t status = 0;
    // Low byte 0x40 lies outside the range below, so it is mapped to status 1 with one extra line.
    if (arg == 0x140 || arg == 0x240) {
        p.line(803, 80);
        status = 1;
    } else if ((arg >= 0x101 && arg <= 0x10B) || (arg >= 0x201 && arg <= 0x20B)) {
        // Dropping the origin lets both origins share the cases: 0x10A and 0x20A both give 10.
        status = arg & 0xFF;
    }
    int32_t answer = 0;
    switch (status) {
    case 1:
        p.line(788, 40);
        if (code == rq::kStatusFirst) answer = p.run(save_reload_panel);
        break;
    case 3:
    case 4:
    case 10:
        if (code == rq::kStatusFirst) {
            p.line(782, 40);
            p.line(783, 60);
            p.line(784, 80);
            p.line(785, 100);
            p.line(787, 160);
            const int32_t choice = p.two_choice(120, 786);
            if (choice == 0) {
                p.set(data::request_sound, sound::kConfirm);
                const int32_t r = p.run(pak_repair);
                if (r != 0) {
                    // The origin bits of the old status are kept: 0x203 with a result of 4 becomes
                    // 0x204. The stage is still the first, so the repair page for the new status
                    // follows, with the marker on the second row.
                    p.set(data::request_arg, r | (arg & 0xF00));
                    p.set(data::request_choice, 1);
                } else {
                    p.set(data::request_code, rq::kStatusSecond);
                }
            } else if (choice == 1) {
                p.set(data::request_sound, sound::kBack);
                // Declining the repair also drops target 1, which would otherwise still ask for a
                // probe.
                if (p.word(data::request_target) == 1) p.set(data::request_target, 0);
                answer = 1;
            }
        } else if (code == rq::kStatusSecond) {
            p.line(797, 80);
            if (p.pressed_go()) {
                if (p.word(data::request_target) == 1) {
                    const int32_t r = p.run(save_pak_probe);
                    if (r != 0) {
                        // A failed probe is posted with 0x100 whatever origin the old status had,
                        // so the next call clears the series origin.
                        p.set(data::request_arg, r | 0x100);
                        p.set(data::request_code, rq::kStatusFade);
                        p.set(data::request_aux, -1);
                        p.set(data::request_target, 1);
                    } else {
                        p.set(data::request_arg, 0);
                        answer = 1;
                    }
                } else {
                    answer = 1;
                }
            }
        }
        break;
    case 5:
        p.line(773, 60);
        p.line(774, 80);
        if (code == rq::kStatusFirst) {
            answer = p.run(pak_create_file_panel);
        } else if (code == rq::kStatusSecond) {
            // A series gets a plain acknowledgement here, while elsewhere the press reloads from
            // the save.
            answer = p.run(p.series() ? save_notice_panel : save_reload_panel);
        } else if (code == rq::kStatusThird) {
            const int32_t r = p.run(save_write_off_panel);
            if (r == -1) {
                if (p.series()) {
                    p.set(game::data::save_writes_off, 1);
                    p.set(data::request_target, kOptionsScreen);
                    call(rdram, ctx, options_screen_setup, {});
                    const int32_t now = rdram_read_s16(rdram, game::data::menu_screen_id);
                    // Only ids 0 to 35 have a screen record to read. The options screen then gets
                    // a level one above the present screen's, 2 giving 3; with another id its
                    // level is left alone.
                    if (now >= 0 && now < int32_t(kScreenCount))
                        rdram_write_u16(rdram, screen_at(kOptionsScreen) + kScreenLevel,
                                        uint16_t(rdram_read_s16(rdram, screen_at(uint32_t(now)) + kScreenLevel) + 1));
                    history_pop(rdram);
                    history_pop(rdram);
                }
                answer = -1;
            } else if (r == 1) {
                // Refusing to switch saving off goes back to the second stage instead of
                // finishing, so this call still answers 0.
                p.set(data::request_code, rq::kStatusSecond);
                p.set(data::request_choice, 1);
            }
        }
        break;
    case 7:
    case 8:
        p.line(status == 8 ? 778 : 777, 60);
        p.line(780, 100);
        p.line(781, 120);
        answer = p.pressed_go() ? 1 : 0;
        break;
    case 11:
        p.line(790, 60);
        answer = p.run(p.series() ? save_notice_panel : save_write_off_panel);
        break;
    // Finishing at once keeps an argument of 0, which names no status, from holding an empty page
    // open.
    default: answer = 1; break; // 2, 6, 9 and words that name no page
    }
    set_result_u32(ctx, uint32_t(answer));
}

} // namespace frontend
