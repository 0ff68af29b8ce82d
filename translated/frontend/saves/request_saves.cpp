// The request steps of saving a series, a played match's record, the save medium's status, the
// Controller Pak manager and the confirmations before copying, erasing or storing.
#include <array>
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

using rq::P3;

// What a step function works with: memory, context and t, the request counter as it stood when the
// step began. Writing request_counter during a step therefore does not change t until the next
// one.
struct Frame : RequestFrame {

    int32_t word(uint32_t at) const { return rdram_read_s32(rdram, at); }
    void set(uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
    void line(uint32_t item, int32_t y) { call(rdram, ctx, layout_show_item, {item, 240, uint32_t(y), P3, 1056}); }
    void pop() { history_pop(rdram); }
    // Continue on screen id, when it names one; anything else (a back marker such as 0x200) is
    // refused with a log line and the screen stays.
    void screen(int32_t id) {
        // The range is checked before the id is narrowed to 16 bits, where a negative value would
        // turn into a large screen number.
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
        // Stepping is handled before A, so both on one frame return the new answer. The mark drawn
        // above still shows the old one until the next frame.
        if (pressed() & kButtonUpOrDown) {
            choice = choice == 0 ? 1 : 0;
            set(data::request_choice, choice);
            sound(sound::kStep);
        }
        return (pressed() & kButtonA) ? choice : -1;
    }
    // Fade -8t (or -4t) until `until`, then the choice put on the second answer and on to next.
    void fade_in_question(int32_t per, int32_t until, int32_t next, bool dim) {
        // With per 4 and until 32 the fade runs from 0 to -124, and dim then sets -128 on the
        // frame that moves on. With per 8 and until 24 it reaches -184, and the question sets its
        // own level.
        if (t < until) {
            fade(-per * t);
            return;
        }
        if (dim) fade(-128);
        set(data::request_choice, 1);
        go(next);
    }
};

// A nonzero request_aux skips the question and goes straight to the closing message.
void save_question_fade(Frame& f) {
    if (f.t < 16)
        f.fade(-8 * f.t);
    else
        f.go(f.word(data::request_aux) != 0 ? rq::kSaveDone : rq::kSaveQuestion);
}
void save_question(Frame& f) {
    f.set(data::request_counter, 32);
    f.fade(-128);
    f.line(806, 80);
    const int32_t answer = f.two_choice(120);
    if (answer == 1) {
        f.sound(sound::kBack);
        f.go_kept(rq::kSaveClose);
    } else if (answer == 0) {
        // The result is put in request_arg before the step changes. Nonzero leads to the status
        // panel, zero to the message that waits for A or Start.
        const int32_t r = int32_t(call(f.rdram, f.ctx, comp_save_progress, {}));
        f.set(data::request_arg, r);
        f.go(r != 0 ? rq::kStatusFirst : rq::kSaveDone);
    }
}
void save_done(Frame& f) {
    f.line(801, 80);
    f.set(data::request_prompt, 1);
    if (f.pressed() & kButtonAOrStart) f.go(rq::kSaveClose);
}
// Two history entries are dropped before screen 18 is set as the one to go on with.
void save_close(Frame& f) {
    f.set(data::request_code, rq::kBackToScreen);
    f.pop();
    f.pop();
    f.screen(18);
}
// The detail is drawn again on each frame of the fade, which runs from 0 to -124 over t = 0 to 31.
void match_detail_fade(Frame& f) {
    call(f.rdram, f.ctx, request_show_match_detail, {});
    if (f.t < 32)
        f.fade(-4 * f.t);
    else
        f.go(rq::kMatchDetail);
}
void match_detail(Frame& f) {
    call(f.rdram, f.ctx, request_show_match_detail, {});
    f.set(data::request_prompt, 1);
    if (f.held() & kButtonAOrStart) f.go(rq::kMatchDetailClose);
}
// The mirror of the opening fade, from -128 up to -4 and then 0. The detail is no longer drawn
// here, and request_arg is left at -1 at the end.
void match_detail_close(Frame& f) {
    if (f.t < 32) {
        f.fade(4 * f.t - 128);
    } else {
        f.fade(0);
        f.go(rq::kNone);
        f.set(data::request_arg, -1);
    }
}
// Choice 1 is set once here, before the panel steps, so the panel does not start from an answer
// left by an earlier question.
void status_fade(Frame& f) {
    if (f.t < 16) {
        f.fade(-8 * f.t);
    } else {
        f.go(rq::kStatusFirst);
        f.set(data::request_choice, 1);
    }
}
// Steps 74..81: the status panel until it is answered.
void status_panel(Frame& f) {
    // Results other than 1 and -1 leave the step unchanged, so the panel runs again on the next
    // frame.
    const int32_t r = int32_t(call(f.rdram, f.ctx, request_status_panel, {}));
    const int32_t target = f.word(data::request_target);
    if (r == 1) {
        // Any other target is replaced by -1 so that status_close will not change screens. -2 must
        // survive because it leads back to the pak manager, and 1 because it is still used as a
        // screen id.
        if (target != -2 && target != 1) f.set(data::request_target, -1);
        f.set(data::request_arg, 0);
        f.pop();
        f.go(rq::kStatusClose);
    } else if (r == -1) {
        // With a nonzero origin, -1 leads to the save's closing message; aux is cleared first.
        // Otherwise the target is kept, and status_close goes on to that screen if it is 0 or
        // more.
        if (f.word(data::request_status_origin) != 0) {
            f.set(data::request_aux, 0);
            f.go(rq::kSaveDone);
        } else {
            f.set(data::request_arg, 0);
            if (target == 1) f.pop();
            f.go(rq::kStatusClose);
        }
    }
}
void status_close(Frame& f) {
    const int32_t target = f.word(data::request_target);
    // Tested ahead of the fade, so a return to the pak manager happens at once and the picture is
    // not brightened in between. Other targets fade from -128 to -8 and then 0.
    if (target == -2) {
        f.go(rq::kPakCheck);
    } else if (f.t <= 15) {
        f.fade(8 * f.t - 128);
    } else {
        f.fade(0);
        f.go(rq::kNone);
        if (target >= 0) f.screen(target);
    }
}
void pak_check(Frame& f) {
    RegisterContext* ctx = f.ctx;
    // The status is stored along with a fresh list, so pak_manager_input finds no change on its
    // first frame unless the pak's answer differs by then. The old list is freed before the new
    // one is made.
    f.set(data::request_pak_status, int32_t(call(f.rdram, ctx, save_pak_probe, {})));
    call(f.rdram, ctx, pak_list_free, {});
    call(f.rdram, ctx, pak_list_files, {});
    f.set(data::request_arg, int32_t(call(f.rdram, ctx, pak_list_count, {})) != 0 ? 0 : -1);
    f.go(rq::kPakManagerOpen);
}
void pak_manager_open(Frame& f) {
    call(f.rdram, f.ctx, pak_manager_draw, {0});
    // Phase 2 starts at -256, the level from which pak_manager_close continues downward in that
    // phase.
    f.fade(f.word(game::data::fe_phase) == 2 ? -256 : -128);
    f.go(rq::kPakManager);
}
void pak_manager(Frame& f) {
    // Checked before input on each frame, so the list is not operated in this state. Target -2
    // brings the panel back through pak_check, which probes the pak again.
    if (f.word(data::request_pak_status) == save::kPakIdDamaged) {
        f.set(data::request_aux, 0);
        f.set(data::request_target, -2);
        f.set(data::request_arg, save::kPakIdDamaged | 0x100);
        f.go(rq::kStatusFirst);
    } else {
        call(f.rdram, f.ctx, pak_manager_input, {});
    }
}
void pak_delete_file(Frame& f) { call(f.rdram, f.ctx, pak_delete_file_panel, {}); }
void pak_erase_all(Frame& f) { call(f.rdram, f.ctx, save_erase_all_panel, {}); }
void pak_manager_close(Frame& f) {
    if (f.word(game::data::fe_phase) == 2) {
        // From -256 this goes down by 16 a count: t = 15 gives -496, and t = 16 gives -512, which
        // passes -510 and ends the fade at -511 with the phase cleared.
        f.fade(-16 * f.t - 256);
        if (f.fade() < -510) {
            f.fade(-511);
            f.go(rq::kNone);
            f.set(game::data::fe_phase, 0);
        }
    } else if (f.t < 24) {
        // Brightens from -192 at t = 0 to -8 at t = 23, then ends at 0.
        f.fade(8 * f.t - 192);
    } else {
        f.fade(0);
        f.set(data::request_code, rq::kNone);
    }
}
// Steps 94, 114 and 121: the fade before their question.
void question_fade(Frame& f) { f.fade_in_question(4, 32, f.word(data::request_code) + 1, true); }
void roster_question_fade(Frame& f) { f.fade_in_question(8, 24, rq::kRosterQuestion, false); }
// request_aux chooses the action: nonzero copies the entry in request_target to the one in
// request_arg, zero erases the entry in request_arg.
void custom_question(Frame& f) {
    uint8_t* rdram = f.rdram;
    f.fade(-128);
    f.line(f.word(data::request_aux) != 0 ? 735 : 734, 80);
    f.line(771, 120);
    const int32_t answer = f.two_choice(140);
    if (answer == 1) {
        f.sound(sound::kBack);
        f.go(rq::kBackToScreen);
        f.pop();
    } else if (answer == 0 && f.word(data::request_aux) != 0) {
        const int32_t r = int32_t(call(rdram, f.ctx, custom_entry_copy_request,
                                       {uint32_t(f.word(data::request_target)), uint32_t(f.word(data::request_arg))}));
        // A positive result means the copy has already posted a status request, so the step and
        // history are left as they are; going back here would overwrite it.
        if (r <= 0) {
            f.sound(sound::kConfirm);
            f.go(rq::kBackToScreen);
            // The top of the history is read before the pop, which would otherwise remove the
            // entry wanted here.
            if (r < 0) f.screen(int32_t(call(rdram, f.ctx, menu_history_top, {})));
            f.pop();
        }
    } else if (answer == 0) {
        // As with copying, nonzero means a status request is already posted and must not be
        // overwritten.
        if (int32_t(call(rdram, f.ctx, custom_entry_erase_request, {uint32_t(f.word(data::request_arg))})) == 0) {
            f.sound(sound::kConfirm);
            f.go(rq::kBackToScreen);
            f.pop();
        }
    }
}
void roster_question(Frame& f) {
    f.set(data::request_counter, 32);
    f.fade(-128);
    f.line(740, 80);
    f.line(741, 120);
    const int32_t answer = f.two_choice(160);
    if (answer == 0) {
        f.sound(sound::kConfirm);
        // The id is taken once, before either call, so both work on the same entry. Answer 1 skips
        // both and closes the same way.
        const uint32_t id = uint32_t(f.word(data::request_arg));
        call(f.rdram, f.ctx, game::db_entry_copy_names, {id});
        call(f.rdram, f.ctx, save_store_roster_edits, {id, uint32_t(-1)});
        f.go_kept(rq::kRosterClose);
    } else if (answer == 1) {
        f.sound(sound::kBack);
        f.go_kept(rq::kRosterClose);
    }
}
void roster_close(Frame& f) {
    f.set(data::request_code, rq::kBackToScreen);
    // An id outside the screen range is refused by screen(), leaving the current screen id in
    // place.
    f.screen(f.word(data::request_target));
}
// Steps 115 and 122: quit the series, or leave the screen.
void quit_or_leave_question(Frame& f) {
    const bool quit = f.word(data::request_code) == rq::kQuitQuestion;
    f.fade(-128);
    f.line(quit ? 769 : 360, 80);
    // The extra line belongs to quitting only and is left out when the low four bits of the mode
    // word are 2.
    if (quit && (rdram_read_u16(f.rdram, game::data::menu_mode_word) & 0xF) != 2) f.line(770, 100);
    f.line(quit ? 771 : 361, 120);
    const int32_t answer = f.two_choice(140);
    if (answer == 0) {
        // Going ahead means the step numbered right after the question, so quitting and leaving
        // each need their own follow-up step in that place.
        f.go(f.word(data::request_code) + 1);
    } else if (answer == 1) {
        f.go(rq::kBackToScreen);
        f.pop();
    }
}
void quit_fade_out(Frame& f) {
    if (f.t < 64) {
        // Continues from the question's -128 down to -506 at t = 63, then settles on -511 before
        // the restart step.
        f.fade(-128 - 6 * f.t);
    } else {
        f.fade(-511);
        f.go(rq::kRestartInMenus);
    }
}
void leave_fade_in(Frame& f) {
    if (f.t < 16) {
        f.fade(8 * f.t - 128);
    } else {
        f.fade(0);
        f.go(rq::kNone);
        // The target screen is set only once the picture is back at 0.
        f.screen(f.word(data::request_target));
    }
}

using StepFn = void (*)(Frame&);
// Step numbers index the table directly, and it is built at compile time, where an index beyond
// kLastStep would not compile. Entries not assigned stay null, which request_save_step reads as a
// step handled elsewhere.
constexpr std::array<StepFn, rq::kLastStep + 1> kSaveSteps = [] {
    std::array<StepFn, rq::kLastStep + 1> t{};
    t[rq::kSaveQuestionFade] = save_question_fade;
    t[rq::kSaveQuestion] = save_question;
    t[rq::kSaveDone] = save_done;
    t[rq::kSaveClose] = save_close;
    t[rq::kMatchDetailFade] = match_detail_fade;
    t[rq::kMatchDetail] = match_detail;
    t[rq::kMatchDetailClose] = match_detail_close;
    t[rq::kStatusFade] = status_fade;
    // The whole status range shares one handler, so the particular number does not change what
    // status_panel does.
    for (int32_t c = rq::kStatusFirst; c <= rq::kStatusLast; ++c) t[c] = status_panel;
    t[rq::kStatusClose] = status_close;
    t[rq::kPakCheck] = pak_check;
    t[rq::kPakManagerOpen] = pak_manager_open;
    t[rq::kPakManager] = pak_manager;
    t[rq::kPakDeleteFile] = pak_delete_file;
    t[rq::kPakEraseAll] = pak_erase_all;
    t[rq::kPakManagerClose] = pak_manager_close;
    t[rq::kCustomQuestionFade] = t[rq::kQuitQuestionFade] = t[rq::kLeaveQuestionFade] = question_fade;
    t[rq::kCustomQuestion] = custom_question;
    t[rq::kRosterQuestionFade] = roster_question_fade;
    t[rq::kRosterQuestion] = roster_question;
    t[rq::kRosterClose] = roster_close;
    t[rq::kQuitQuestion] = t[rq::kLeaveQuestion] = quit_or_leave_question;
    t[rq::kQuitFadeOut] = quit_fade_out;
    t[rq::kLeaveFadeIn] = leave_fade_in;
    return t;
}();

} // namespace

bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code) {
    // The range test must come before the table lookup. False means that no step was run, so the
    // caller can tell an unclaimed code from a handled one.
    if (code < 1 || code > rq::kLastStep || kSaveSteps[size_t(code)] == nullptr) return false;
    Frame f{{rdram, ctx, rdram_read_s32(rdram, data::request_counter)}};
    kSaveSteps[size_t(code)](f);
    return true;
}

} // namespace frontend
