// The request machine: one frame of the running request over the menus, its music, and the
// small routines its steps share (marked entrants, names, a played match's record).
#include <array>
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

using rq::P1, rq::P2, rq::P3, rq::P4, rq::P5, rq::unlock_all_mask;

// Bits at or above the entrant count are ignored, and i stops at 32 because a shift by 32 would be
// undefined. With three entrants and mask 0b1011, bits 0 and 1 count and bit 3 does not, giving 2.
int32_t marked_count(const uint8_t* rdram) {
    const int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count),
                  mask = rdram_read_s32(rdram, data::request_arg);
    int32_t c = 0;
    for (int32_t i = 0; i < n && i < 32; ++i) c += (uint32_t(mask) >> i) & 1u;
    return c;
}
// A result of 0 can mean entrant 0 or no mark at all, so leaders_walk and league_decided call this
// after checking that exactly one entrant is marked.
int32_t first_marked(const uint8_t* rdram) {
    const int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count),
                  mask = rdram_read_s32(rdram, data::request_arg);
    for (int32_t i = 0; i < n && i < 32; ++i)
        if ((uint32_t(mask) >> i) & 1u) return i;
    return 0;
}

// One frame of a request: the step's view of the words it works with.
struct Step : RequestFrame {
    // Bit 0x8000 of the mode word, taken once when the frame begins. A step that rewrites the mode
    // word does not change it for the rest of that frame.
    bool db;

    // Read from memory at each call, so after a step has changed the request these return the new
    // values, not those the frame began with.
    int32_t code() const { return rdram_read_s32(rdram, data::request_code); }
    int32_t arg() const { return rdram_read_s32(rdram, data::request_arg); }
    int32_t aux() const { return rdram_read_s32(rdram, data::request_aux); }
    uint16_t mode() const { return rdram_read_u16(rdram, game::data::menu_mode_word); }
    void flash(int32_t v) { rdram_write_u32(rdram, data::screen_flash, uint32_t(v)); }
    // Code 0 has no step: run_step turns down codes below 1.
    void end() { rdram_write_u32(rdram, data::request_code, 0); }
    // Changes the stored counter but not t, which was loaded when the frame began. Steps write it
    // on each frame of a wait, so the time stays near the held value until a button ends the step.
    void hold_counter(int32_t v) { rdram_write_u32(rdram, data::request_counter, uint32_t(v)); }
    // Takes a layout item number, where name() below takes the address of a text.
    void line(uint32_t item, int32_t y, uint32_t param, uint32_t ramp, int32_t x = 240) {
        call(rdram, ctx, layout_show_item, {item, uint32_t(x), uint32_t(y), param, ramp});
    }
    void name(uint32_t text, int32_t x, int32_t y, uint32_t param, uint32_t ramp) {
        call(rdram, ctx, layout_show, {text, uint32_t(x), uint32_t(y), param, ramp});
    }
    // The database series' name item.
    uint32_t series_name() const {
        // The entry is an address from memory, so the word at +0x0C is read after a range check; a
        // bad entry gives 0 in place of a text.
        const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
        return zarn::rdram_range_valid(entry + 0x0C, 4) ? rdram_read_u32(rdram, entry + 0x0C) : 0;
    }
    // The ramp goes as the fifth argument, which show_name fetches from the stack rather than a
    // register.
    void entrant_name(uint32_t e, int32_t y, uint32_t param, uint32_t ramp) {
        call(rdram, ctx, request_show_entrant_name, {e, 240, uint32_t(y), param, ramp});
    }
    void slot_name(uint32_t s, int32_t y, uint32_t param, uint32_t ramp) {
        call(rdram, ctx, request_show_slot_name, {s, 240, uint32_t(y), param, ramp});
    }
    // A prompt this frame; whether A or Start is held.
    bool wait_held() {
        // The flag is drawn by request_machine::body after the step returns and is reset each
        // frame, so a waiting step has to call this on each frame. It tests held buttons, so one
        // already down when the wait starts ends it at once.
        rdram_write_u32(rdram, data::request_prompt, 1);
        return (held() & kButtonAOrStart) != 0;
    }
    // Fade lowered by 8; whether it fell below `floor`.
    bool fade_down(int32_t floor) {
        // Works from the present fade rather than from t, so it carries on smoothly from whatever
        // level the previous step left. From -255 with floor -510 it returns true on the 32nd
        // frame, at -511.
        fade(fade() - 8);
        return fade() < floor;
    }
    int32_t marked() const { return marked_count(rdram); }
    void clear_rows() { call(rdram, ctx, league_screen_clear_rows, {}); }
    uint32_t el_flags(uint32_t screen, int32_t i) const { return screen_element(rdram, screen, i); }
};

// Steps 7..14: the highlight over the leaders.
void leaders_walk(Step& s) {
    uint8_t* rdram = s.rdram;
    // A single leader needs no walk: the code is left alone here, and league_end, which
    // leaders_step runs next, handles the wait and the exit.
    if (s.marked() == 1) {
        if (s.t == 32 && !s.db) s.flash(1);
        const int32_t first = first_marked(rdram);
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(first));
        s.entrant_name(uint32_t(first), 80, P1, 2);
        return;
    }
    s.line(748, 80, P1, 2);
    s.line(749, 120, P1, 2);
    s.line(s.db ? 751 : 750, 160, P1, 2);
    // The step code itself holds the walk's position: its distance from kLeadersFirst is the
    // entrant index, 0 to 7.
    const int32_t e = s.code() - rq::kLeadersFirst;
    bool advance = true;
    // A marked entrant stays selected until t is a multiple of 16, while an unmarked one is passed
    // in a single frame. With entrants 0 and 2 marked, 0 gives way at t = 48, 1 is skipped on the
    // next frame, and 2 holds until 64.
    if ((uint32_t(s.arg()) >> e) & 1u) {
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(e));
        advance = (s.t & 15) == 0;
    }
    // The counter has to run on through these changes of code, as both the 16-frame rhythm and the
    // t >= 128 test below depend on it.
    if (advance) s.go_kept(s.code() == rq::kLeadersLast ? rq::kLeadersFirst : s.code() + 1);
    if (s.t >= 128) {
        // Jumping from 160 back to 128 is a step of 32, a multiple of 16, so the rhythm of the
        // walk is not disturbed while waiting.
        if (s.t > 159) s.hold_counter(128);
        // Tested after the walk's own change of code, so leaving wins when both fall in the same
        // frame.
        if (s.wait_held()) {
            rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
            s.go(rq::kLeagueDecided);
        }
    }
}

// Step 6's work: the league's end over the table.
void league_end(Step& s) {
    uint8_t* rdram = s.rdram;
    // With one leader this function shows the result and takes the button; with several,
    // leaders_walk does that and the part here is the fade and the flag.
    const bool one = s.marked() == 1;
    if (one && s.t == 96 && !s.db) s.flash(1);
    if (rdram_read_s32(rdram, data::screen_flash) == 255) element_flags_set(rdram, s.el_flags(15, 33), 0x01);
    // The fade runs from 0 to -124 over the first 32 frames, and the return keeps the code
    // unchanged until it is done; the -128 at the end then holds the level.
    if (s.t < 32) {
        s.fade(-4 * s.t);
        return;
    }
    // From t = 32 the leader steps take over with the counter kept, and each of them calls this
    // function again through leaders_step.
    if (s.code() == rq::kLeagueStandings) s.go_kept(rq::kLeadersFirst);
    if (one && s.t >= 48) {
        s.line(s.db ? 746 : 743, 140, P1, 2);
        if (s.t >= 128) {
            s.hold_counter(128);
            if (s.wait_held()) {
                rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
                s.go_kept(rq::kLeagueDecided);
            }
        }
    }
    s.fade(-128);
}

// The two-choice panel at Y: the chosen answer (0 first, 1 second), or -1 while none is given.
int32_t two_choice(Step& s, int32_t y, uint32_t list_item, bool a_from_held) {
    uint8_t* rdram = s.rdram;
    s.line(list_item, y, P3, 32);
    // The cursor lives in request_choice between frames, so whoever opens the panel must set it
    // first. league_end_step writes 1, which puts the cursor on the second answer.
    int32_t choice = rdram_read_s32(rdram, data::request_choice);
    // Rows are 14 apart: with y = 140 the marker is at 140 for choice 0 and 154 for choice 1.
    s.line(844, y + 14 * choice, P3, 288);
    rdram_write_u32(rdram, data::request_prompt, 1);
    // With two answers, up and down both just switch to the other one.
    if (s.pressed() & kButtonUpOrDown) {
        choice = choice == 0 ? 1 : 0;
        rdram_write_u32(rdram, data::request_choice, uint32_t(choice));
        s.sound(sound::kStep);
    }
    // Tested after the switch above, so a frame with both a direction and A returns the new
    // choice. Choice 0 is a real answer, which is why no answer is -1.
    if (((a_from_held ? s.held() : s.pressed()) & kButtonA) != 0) return choice;
    return -1;
}

// ---- the announcements, standings, database-series and ending steps: one function a code ----

// Screen 13's elements marked with the team series' result.
void team_series_marks(Step& s) {
    // The sign of request_arg is the result: above zero marks 2 to 11 and 32, below zero 12 to 21
    // and 33, and zero leaves just the common 22 to 31.
    const int32_t a = s.arg();
    auto mark = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i) element_flags_set(s.rdram, s.el_flags(13, i), 0x20);
    };
    mark(22, 31);
    if (a > 0) mark(2, 11), mark(32, 32);
    if (a < 0) mark(12, 21), mark(33, 33);
    s.go_kept(rq::kTeamSeriesResult);
}
void team_series_result(Step& s) {
    const int32_t t = s.t;
    if (t < 32) {
        s.fade(-2 * t);
        return;
    }
    s.line(s.arg() > 0 ? 474 : s.arg() < 0 ? 473 : 475, 120, P1, 2);
    // The equality makes the flash start once, and a drawn series (argument 0) gets none.
    if (t == 32 && s.arg() != 0) s.flash(1);
    // At t = 126 this gives -252, and from 127 the level is fixed at -255, where
    // team_series_fade_out picks it up.
    if (t < 127)
        s.fade(-2 * t);
    else
        s.fade(-255);
    if (t >= 128) {
        s.hold_counter(128);
        if (s.wait_held()) s.go(rq::kTeamSeriesFadeOut);
    }
}
void team_series_fade_out(Step& s) {
    // Runs from -255 to -511, reached at t = 64 in the same frame that the request moves on.
    s.fade(-4 * s.t - 255);
    if (s.t >= 64) s.go(rq::kTeamSeriesRestart);
}
void league_end_step(Step& s) {
    // In the database series bit 0 of the mask, entrant 0, decides. Mask 0b110 goes straight to
    // the lost step, but 0b100 has a single leader and is still shown in the standings first;
    // league_decided then turns it away.
    if (!s.db || (s.arg() & 1) || s.marked() == 1) {
        if (int32_t(call(s.rdram, s.ctx, league_has_unplayed, {})) != 0) {
            if (s.t < 16) {
                s.fade(-8 * s.t);
            } else {
                s.fade(-128);
                // Preselects the second answer for two_choice, which reads this word without
                // setting a start value.
                rdram_write_u32(s.rdram, data::request_choice, 1);
                s.go(rq::kLeagueUnplayedQuestion);
            }
        } else {
            // Rows are cleared when several leaders will be walked through; the unplayed question
            // repeats this test on its own way to the standings.
            if (s.marked() != 1) s.clear_rows();
            s.go(rq::kLeagueStandings);
        }
    } else {
        s.go(rq::kDbLeagueLost);
    }
}
void leaders_step(Step& s) {
    leaders_walk(s);
    league_end(s);
}
void league_decided(Step& s) {
    uint8_t* rdram = s.rdram;
    // Entrant 0 must be among the leaders for a database series to go on. If it is not, unplayed
    // matches lead to the lost step and a finished league back to the screen.
    if (!s.db || (s.arg() & 1)) {
        if (s.marked() == 1) {
            // From here request_arg is an entrant index and no longer a mask: mask 0b100 becomes
            // 2. Later steps pass it on as an index, so marked() has no meaning after this point.
            rdram_write_u32(rdram, data::request_arg, uint32_t(first_marked(rdram)));
            s.go(rq::kChampionFade);
        } else {
            s.go(rq::kLeagueToTournament);
        }
    } else if (int32_t(call(rdram, s.ctx, league_has_unplayed, {})) != 0) {
        rdram_write_u32(rdram, data::request_choice, 1);
        s.go(rq::kDbLeagueLost);
    } else {
        s.flash(-255);
        s.go(rq::kBackToScreen);
    }
}
void league_unplayed_question(Step& s) {
    uint8_t* rdram = s.rdram;
    s.fade(-128);
    // No input is read for the first 32 frames. The panel accepts a held A, so without this pause
    // a button still down from before would answer it immediately.
    if (s.t < 32) return;
    // Keeps t from falling back under 32, so the panel goes on being drawn and read until it is
    // answered.
    s.hold_counter(32);
    s.line(s.db ? 747 : 744, 80, P3, 1056);
    s.line(745, 120, P3, 1056);
    const int32_t answer = two_choice(s, 140, 742, true);
    if (answer == 0) {
        s.sound(sound::kBack);
        call(rdram, s.ctx, comp_match_row_entrants,
             {uint32_t(rdram_read_s32(rdram, game::data::fe_series_row)), game::data::comp_match_sides,
              game::data::comp_match_sides + 4});
        // Clears the same flag on the same element that league_end sets, since the answer returns
        // to the league screen.
        element_flags_clear(rdram, s.el_flags(15, 33), 0x01);
        s.go(rq::kBackToScreen);
    } else if (answer == 1) {
        s.sound(sound::kConfirm);
        if (s.marked() != 1) s.clear_rows();
        s.go(rq::kLeagueStandings);
    }
}
void champion_fade(Step& s) {
    // Continues from the -128 left by league_end and reaches -252 at t = 31. In the database
    // series request_arg, now the winner's index, goes on to db_match_prepare.
    if (s.t < 32)
        s.fade(-4 * s.t - 128);
    else
        s.go(s.db ? rq::kDbMatchPrepare : rq::kChampionFadeOut);
}
void champion_fade_out(Step& s) {
    // Ends at -507; the restart step then lowers it by 8 to -515, which is under its floor of
    // -510, and moves on in its first frame.
    if (s.t < 64)
        s.fade(-255 - 4 * s.t);
    else
        s.go(rq::kChampionToRestart);
}
void league_to_tournament(Step& s) {
    const int32_t t = s.t;
    if (t < 64) {
        s.fade(-4 * t);
    } else if (t == 64) {
        // The league is replaced and the screen number changed at exactly t = 64, between the fade
        // out and the fade in, so the change happens once and at the lowest level.
        call(s.rdram, s.ctx, tournament_from_league, {});
        s.fade(-255);
        rdram_write_u16(s.rdram, game::data::menu_screen_id, 16);
        rdram_write_u16(s.rdram, data::menu_history_depth, 0);
    } else {
        // The way back up: -252 at t = 65 and 0 at t = 128, where the request ends.
        s.fade(4 * t - 512);
        if (t >= 128) s.end();
    }
}
// Steps 20 and 25: the entrant that lost the database series.
void db_lost(Step& s) {
    if (s.t < 32) {
        s.fade(-4 * s.t);
        return;
    }
    // The two codes read request_arg differently. On the league path it is still a mask, so
    // entrant 0 is named directly; on the other it is the losing entrant's index.
    const bool league = s.code() == rq::kDbLeagueLost;
    s.hold_counter(32);
    s.entrant_name(league ? 0 : uint32_t(s.arg()), 120, P2, 1056);
    s.line(760, 160, P2, 1056);
    if (s.wait_held()) s.go(league ? rq::kChampionFadeOut : rq::kLostToRestart);
    s.fade(-128);
}
void fade_to_restart(Step& s) {
    // Three codes share this step and may enter at different levels, which is why it lowers the
    // fade relatively. From the -128 left by db_lost it takes 48 frames.
    if (s.fade_down(-510)) {
        s.fade(-511);
        s.go(rq::kRestartInMenus);
    }
}
void series_champion(Step& s) { s.go(rq::kSeriesChampionShown); }
void series_champion_shown(Step& s) {
    const int32_t t = s.t;
    if (t <= 32) s.fade(-2 * t);
    if (t == 32 && !s.db) s.flash(1);
    if (t >= 33) {
        s.entrant_name(uint32_t(s.arg()), 80, P1, 2);
        if (t >= 65) s.line(s.db ? 746 : (s.mode() & 0x1000) ? 743 : 761, 140, P1, 2);
        if (t < 128) s.fade(-2 * t);
    }
    if (t >= 128) {
        s.hold_counter(128);
        if (s.wait_held()) {
            // The side is looked up in the database series alone, thanks to the short circuit. A
            // winner for whom the call returns nonzero goes on to another match; otherwise the
            // series fades out.
            const bool player = s.db && int32_t(call(s.rdram, s.ctx, comp_side_player, {uint32_t(s.arg())})) != 0;
            s.go(player ? rq::kDbMatchPrepare : rq::kSeriesChampionFadeOut);
        }
    }
}
void series_champion_fade_out(Step& s) {
    if (s.t <= 32)
        s.fade(-8 * s.t - 255);
    else
        s.go(rq::kLostToRestart);
}
void fade_to_staff_roll(Step& s) {
    // At t = 32 the formula gives -512, so the level is set to -511, the value staff_roll_start
    // begins from.
    s.fade(-8 * s.t - 256);
    if (s.t >= 32) s.fade(-511), s.go(rq::kStaffRollStart);
}
void fade_in_db_series_lost(Step& s) {
    // Falls from 255 to -1 at t = 32, corrected to 0 so that db_lost starts its own fade from
    // there.
    s.fade(255 - 8 * s.t);
    if (s.t >= 32) s.fade(0), s.go(rq::kDbSeriesLost);
}
void fade_in_db_match(Step& s) {
    s.fade(8 * s.t - 511);
    if (s.t >= 32) s.fade(-255), s.go(rq::kDbMatchPrepare);
}
void fade_to_db_match(Step& s) {
    s.fade(-8 * s.t - 255);
    if (s.t >= 32) s.go(rq::kDbMatchPrepare);
}
void db_match_prepare(Step& s) {
    // Bit 0x800 is set before the call, so it is already in the mode word while the match is
    // prepared.
    rdram_write_u16(s.rdram, game::data::menu_mode_word, uint16_t(s.mode() | 0x800));
    call(s.rdram, s.ctx, db_series_prepare_match, {uint32_t(s.arg())});
    s.go(rq::kDbMatchTitle);
}
// Steps 32 and 52: the title of the match to come, then on to the caption.
void match_title(Step& s) {
    if (s.code() == rq::kDbMatchTitle)
        s.name(s.series_name(), 240, 80, P1, 2);
    else
        s.line(s.arg() < 0 ? 388 : 383, 80, P1, 2);
    if (s.t >= 33) s.line(752, 140, P1, 2);
    // Drops by 8 a frame from the current level and stops at -255, where match_fade_out begins.
    s.fade(s.fade() - 8 < -255 ? -255 : s.fade() - 8);
    // Adding 1 relies on title, caption, fade out and leave having consecutive codes in both
    // groups, 32 to 35 and 52 to 55. A code put between them would break the chain.
    if (s.t >= 129) s.go(s.code() + 1);
}
// Steps 33 and 53: the full-screen picture raised.
void match_caption(Step& s) {
    rdram_write_u32(s.rdram, data::overlay_alpha_a, uint32_t(4 * s.t));
    if (s.t >= 64) {
        // The formula gives 256 at t = 64, so the final value is written as 255.
        rdram_write_u32(s.rdram, data::overlay_alpha_a, 255);
        if (s.code() == rq::kDbMatchCaption) call(s.rdram, s.ctx, series_caption_update, {});
        s.go(s.code() + 1);
    }
}
// Steps 34 and 54.
void match_fade_out(Step& s) {
    if (s.t < 64) {
        s.fade(-4 * s.t - 255);
    } else {
        if (s.code() == rq::kDbMatchFadeOut) s.fade(-511);
        s.go(s.code() + 1);
    }
}
// Steps 35 and 55: the front end left for the match.
void match_leave(Step& s) {
    rdram_write_u32(s.rdram, game::data::fe_exit_word, uint32_t(kLeaveNow));
    // Clears the low four mode bits for the database match; the other group keeps the mode word
    // that db_bout_mode wrote.
    if (s.code() == rq::kDbMatchLeave)
        rdram_write_u16(s.rdram, game::data::menu_mode_word, uint16_t(s.mode() & 0xFFF0));
    s.fade(255);
    s.end();
}
void unlock_fade_in(Step& s) {
    s.fade(4 * s.t - 511);
    if (s.t >= 64) s.go(rq::kUnlockFanfare);
}
void unlock_fade_in_dark(Step& s) {
    s.fade(-4 * s.t);
    if (s.t >= 64) s.go(rq::kUnlockFanfare);
}
void unlock_fanfare(Step& s) {
    s.fade(-255);
    // Equality with one frame keeps the sound from being started again while the line stays up.
    if (s.t == 32) call(s.rdram, s.ctx, game::sfx_play, {1042});
    s.line(323, 120, P4, 538);
    if (s.t >= 97) s.go(rq::kUnlockLines);
}
void unlock_lines(Step& s) {
    const int32_t t = s.t;
    s.line(763, 60, P4, 10);
    if (t >= 33) s.line(764, 100, P4, 10);
    if (t >= 49) s.line(765, 130, P4, 10);
    if (t >= 81) s.line(766, 170, P4, 10);
    // Starts at -256, next to the -255 left by unlock_fanfare, and reaches -496 at t = 175 before
    // the characters begin.
    if (t >= 160 && t < 176) s.fade(2304 - 16 * t);
    if (t >= 176) s.go(rq::kUnlockCharacterFirst);
}
// Steps 41..46: entry code - 41 of the unlocked characters shown in the scene.
void unlock_character(Step& s) {
    uint8_t* rdram = s.rdram;
    RegisterContext* ctx = s.ctx;
    const int32_t t = s.t, code = s.code();
    // Each code has its own scratch word holding a character id: the first code reads word 0, the
    // last word 5.
    const int32_t id = rdram_read_s32(rdram, scratch_word(uint32_t(code - rq::kUnlockCharacterFirst)));
    rdram_write_u32(rdram, data::fe_view_mode, uint32_t(-4));
    rdram_write_u32(rdram, data::fe_view_character, uint32_t(id));
    rdram_write_u32(rdram, data::fe_view_variant, 0);
    rdram_write_u32(rdram, data::fe_view_motion, 149);
    if (t < 4) s.fade(255);
    if (t == 4) call(rdram, ctx, game::sfx_play, {39});
    if (t >= 4 && t < 32) {
        s.name(call(rdram, ctx, game::db_entry_of, {uint32_t(id), 0}), 240, 80, P1, 0);
        // Falls from 304 at t = 4 to 64 at t = 19, then stays at 0 while the name is shown.
        s.fade(t < 20 ? 368 - 16 * t : 0);
    }
    if (t >= 32 && t < 44) s.fade(0);
    if (t >= 44) {
        int32_t next = code + 1;
        // A zero word ends the characters early and jumps to the list. The bound is tested first,
        // so no word past the last code's is read; after the last character, code + 1 is used
        // unchanged.
        if (next <= rq::kUnlockCharacterLast &&
            rdram_read_s32(rdram, scratch_word(uint32_t(next - rq::kUnlockCharacterFirst))) == 0)
            next = rq::kUnlockList;
        s.go(next);
        s.fade(255);
    }
}
void unlock_list(Step& s) {
    RegisterContext* ctx = s.ctx;
    const int32_t t = s.t;
    call(s.rdram, ctx, request_show_unlock_list, {uint32_t(t)});
    if (t < 64) s.fade(4 * t - 511);
    if (t == 24) call(s.rdram, ctx, game::sfx_play, {38});
    if (t == 56) call(s.rdram, ctx, game::sfx_play, {42});
    if (t == 88) call(s.rdram, ctx, game::sfx_play, {43});
    if (t >= 128) s.go(rq::kUnlockListFadeOut);
}
void unlock_list_fade_out(Step& s) {
    // The list is drawn with a fixed time of 32 rather than t, so it does not start over from zero
    // while fading out.
    call(s.rdram, s.ctx, request_show_unlock_list, {32});
    if (s.fade_down(-510)) {
        s.fade(-511);
        // Comparing with the whole mask demands that all of its bits are won; one missing bit
        // leads to the title instead of the staff roll.
        const bool all = (rdram_read_u32(s.rdram, game::data::db_won_mask) & unlock_all_mask) == unlock_all_mask;
        s.go(all ? rq::kStaffRollStart : rq::kToTitle);
    }
}
void db_bout_fade_in(Step& s) {
    s.fade(8 * s.t - 511);
    if (s.t >= 32) s.go(rq::kDbBoutMode);
}
void db_bout_mode(Step& s) {
    // Replaces the whole mode word, so bit 0x8000 and the other old flags go. 38 is 0x26 and keeps
    // bit 0x20; 22 is 0x16 and has bit 0x10, the one show_name tests for single names.
    rdram_write_u16(s.rdram, game::data::menu_mode_word, (s.mode() & 0x20) ? 38 : 22);
    s.go(rq::kDbBoutTitle);
}
void db_won_flash(Step& s) {
    s.flash(256);
    s.go(rq::kDbWonShown);
}
void db_won_shown(Step& s) {
    const int32_t t = s.t;
    s.fade(t <= 31 ? -8 * t : -255);
    if (t >= 33) {
        s.name(s.series_name(), 240, 60, P5, 2);
        s.line(395, 90, P1, 2);
    }
    if (t >= 65) s.slot_name(0, 140, P1, 2);
    if (t >= 128) {
        s.hold_counter(128);
        if (s.wait_held()) s.go(rq::kDbWonFadeOut);
    }
}
void db_lost_fade(Step& s) {
    if (s.t < 32)
        s.fade(-4 * s.t);
    else
        s.fade(-128), s.go(rq::kDbLostShown);
}
void db_lost_shown(Step& s) {
    s.slot_name(0, 80, P2, 1056);
    s.name(s.series_name(), 240, 120, P1, 0);
    s.line(396, 160, P2, 1056);
    s.fade(-128);
    // The time is tested first, so before t = 32 wait_held is not called and no prompt is raised.
    if (s.t >= 32 && s.wait_held()) s.go(rq::kLostToRestart);
}
void db_won_fade_out(Step& s) {
    s.fade(-8 * s.t - 256);
    if (s.t >= 32) {
        s.fade(-511);
        s.flash(0);
        // The next code is whatever request_aux holds, so it must be set before this step and left
        // alone through the shown steps.
        s.go(s.aux());
    }
}
void staff_roll_start(Step& s) {
    s.fade(4 * s.t - 511);
    if (s.t >= 64) {
        s.fade(-255);
        // Prepares staff_roll, which uses request_arg as the page number and request_aux as that
        // page's time; both must be set before the code changes.
        rdram_write_u32(s.rdram, data::request_arg, 0);
        rdram_write_u32(s.rdram, data::request_aux, call(s.rdram, s.ctx, staff_roll_page_time, {0}));
        s.go(rq::kStaffRoll);
    }
}
void staff_roll(Step& s) {
    uint8_t* rdram = s.rdram;
    call(rdram, s.ctx, staff_roll_draw_page, {uint32_t(s.arg())});
    s.fade(-255);
    // A page lasts its own time plus 196 frames: with a page time of 100 it gives way at t = 296.
    if (s.t >= s.aux() + 196) {
        const int32_t page = s.arg() + 1;
        rdram_write_u32(rdram, data::request_arg, uint32_t(page));
        const uint32_t entry = data::staff_roll_pages + 8 * uint32_t(page);
        // Entries are 8 bytes and a negative first word ends the table. The range check comes
        // first, so the word is not read from an address outside memory.
        if (!zarn::rdram_range_valid(entry, 8) || rdram_read_s32(rdram, entry) < 0) {
            s.go(rq::kStaffRollEnd);
        } else {
            rdram_write_u32(rdram, data::request_aux, call(rdram, s.ctx, staff_roll_page_time, {uint32_t(page)}));
            // The code stays the same from page to page, so the counter has to be reset by hand
            // for the next page's timing.
            s.hold_counter(0);
        }
    }
    // Tested last, so a button overrides the move to the next page or to the end in the same
    // frame.
    if (s.held() & kButtonAOrStart) s.go(rq::kToTitle);
}
void staff_roll_end(Step& s) {
    if (s.t >= 32) {
        rdram_write_u32(s.rdram, data::overlay_alpha_b, 1);
        s.go(rq::kStaffRollHold);
    }
}
void staff_roll_hold(Step& s) {
    if (s.t >= 256) s.go(rq::kToTitle);
}
void to_title(Step& s) {
    // Nothing is stored or left until the fade has passed -510, so this step runs for several
    // frames and does its work in the last one.
    if (s.fade_down(-510)) {
        call(s.rdram, s.ctx, save_store_options, {});
        rdram_write_u32(s.rdram, game::data::fe_exit_word, uint32_t(-1));
        rdram_write_u16(s.rdram, game::data::fe_return_screen, 0);
        s.end();
        s.fade(255);
        rdram_write_u32(s.rdram, game::data::fe_phase, uint32_t(-1));
    }
}
void back_to_screen(Step& s) {
    // Raises whatever level it finds: from the league question's -128 it takes 16 frames to reach
    // 0 and end the request.
    s.fade(s.fade() + 8);
    if (s.fade() >= 0) {
        s.fade(0);
        s.end();
    }
}
void dim_to_restart(Step& s) {
    // From 0 this takes 32 frames, since -248 is not yet below -254 and -256 is.
    if (s.fade_down(-254)) s.go(rq::kRestartInMenus);
}

using StepFn = void (*)(Step&);
// The step of each code that has one here (the save steps have their own table).
constexpr std::array<StepFn, rq::kLastStep + 1> kSteps = [] {
    // Value initialisation leaves each code without an entry null, which run_step reports as not
    // handled. A new step therefore needs a line here as well as its function.
    std::array<StepFn, rq::kLastStep + 1> t{};
    t[rq::kTeamSeriesMarks] = team_series_marks;
    t[rq::kTeamSeriesResult] = team_series_result;
    t[rq::kTeamSeriesFadeOut] = team_series_fade_out;
    t[rq::kLeagueEnd] = league_end_step;
    t[rq::kLeagueStandings] = league_end;
    for (int32_t c = rq::kLeadersFirst; c <= rq::kLeadersLast; ++c) t[c] = leaders_step;
    t[rq::kLeagueDecided] = league_decided;
    t[rq::kLeagueUnplayedQuestion] = league_unplayed_question;
    t[rq::kChampionFade] = champion_fade;
    t[rq::kChampionFadeOut] = champion_fade_out;
    t[rq::kLeagueToTournament] = league_to_tournament;
    t[rq::kDbLeagueLost] = t[rq::kDbSeriesLost] = db_lost;
    t[rq::kChampionToRestart] = t[rq::kLostToRestart] = t[rq::kFadeToRestart] = fade_to_restart;
    t[rq::kSeriesChampion] = series_champion;
    t[rq::kSeriesChampionShown] = series_champion_shown;
    t[rq::kSeriesChampionFadeOut] = series_champion_fade_out;
    t[rq::kFadeToStaffRoll] = fade_to_staff_roll;
    t[rq::kFadeInDbSeriesLost] = fade_in_db_series_lost;
    t[rq::kFadeInDbMatch] = fade_in_db_match;
    t[rq::kFadeToDbMatch] = fade_to_db_match;
    t[rq::kDbMatchPrepare] = db_match_prepare;
    t[rq::kDbMatchTitle] = t[rq::kDbBoutTitle] = match_title;
    t[rq::kDbMatchCaption] = t[rq::kDbBoutCaption] = match_caption;
    t[rq::kDbMatchFadeOut] = t[rq::kDbBoutFadeOut] = match_fade_out;
    t[rq::kDbMatchLeave] = t[rq::kDbBoutLeave] = match_leave;
    t[rq::kUnlockFadeIn] = unlock_fade_in;
    t[rq::kUnlockFadeInDark] = unlock_fade_in_dark;
    t[rq::kUnlockFanfare] = unlock_fanfare;
    t[rq::kUnlockLines] = unlock_lines;
    for (int32_t c = rq::kUnlockCharacterFirst; c <= rq::kUnlockCharacterLast; ++c) t[c] = unlock_character;
    t[rq::kUnlockList] = unlock_list;
    t[rq::kUnlockListFadeOut] = unlock_list_fade_out;
    t[rq::kDbBoutFadeIn] = db_bout_fade_in;
    t[rq::kDbBoutMode] = db_bout_mode;
    t[rq::kDbWonFlash] = db_won_flash;
    t[rq::kDbWonShown] = db_won_shown;
    t[rq::kDbLostFade] = db_lost_fade;
    t[rq::kDbLostShown] = db_lost_shown;
    t[rq::kDbWonFadeOut] = db_won_fade_out;
    t[rq::kStaffRollStart] = staff_roll_start;
    t[rq::kStaffRoll] = staff_roll;
    t[rq::kStaffRollEnd] = staff_roll_end;
    t[rq::kStaffRollHold] = staff_roll_hold;
    t[rq::kToTitle] = to_title;
    t[rq::kBackToScreen] = back_to_screen;
    t[rq::kDimToRestart] = dim_to_restart;
    return t;
}();

// The announcements, standings, database-series and ending steps; false for codes without one.
bool run_step(Step& s) {
    const int32_t code = s.code();
    // The range is tested before the table is indexed, as the code comes straight from memory.
    if (code < 1 || code > rq::kLastStep || kSteps[size_t(code)] == nullptr) return false;
    kSteps[size_t(code)](s);
    return true;
}

// The default step: the options stored, the front end restarted in the menus.
void restart_in_menus(Step& s) {
    // Unlike to_title, which writes return screen 0 after its own fade, this does everything in
    // one frame and writes 1. It relies on the steps before it to have faded out.
    call(s.rdram, s.ctx, save_store_options, {});
    rdram_write_u32(s.rdram, game::data::fe_exit_word, uint32_t(-1));
    rdram_write_u16(s.rdram, game::data::fe_return_screen, 1);
    s.fade(255);
    s.end();
}

} // namespace

// One frame of the running request
void request_machine::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    // Both words are cleared before the step runs, so a sound or prompt lasts for the frame that
    // asked for it and a step that stays quiet gets neither.
    rdram_write_u32(rdram, data::request_sound, uint32_t(-1));
    rdram_write_u32(rdram, data::request_prompt, 0);
    Step s{{rdram, ctx, rdram_read_s32(rdram, data::request_counter)},
           (rdram_read_u16(rdram, game::data::menu_mode_word) & 0x8000) != 0};
    const int32_t code = s.code();
    // The order matters: the table here is tried first, then the save steps, and a code that
    // neither handles restarts the front end.
    if (!(run_step(s) || request_save_step(rdram, ctx, code))) restart_in_menus(s);
    const int32_t sound = rdram_read_s32(rdram, data::request_sound);
    if (sound >= 0) call(rdram, ctx, game::sfx_play, {uint32_t(int32_t(int16_t(sound)))});
    // Bit 0x10 of the frame counter makes the prompt blink, 16 frames shown and 16 hidden. The
    // item drawn is 319 plus the input pad value.
    if (rdram_read_s32(rdram, data::request_prompt) != 0 &&
        (rdram_read_u16(rdram, game::data::menu_frame_counter) & 0x10) == 0)
        call(rdram, ctx, layout_show_item, {uint32_t(319 + rdram_read_s32(rdram, data::fe_input_pad)), 424, 16, 0, 0});
}

// -> the track for the running request, -1 when it asks for none
void request_music_track::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t code = rdram_read_s32(rdram, data::request_code);
    const bool db = (rdram_read_u16(rdram, game::data::menu_mode_word) & 0x8000) != 0;
    // Codes matched by no branch below keep -1, which leads to the request at the end. Track 0 is
    // an ordinary result and does not.
    int32_t track = -1;
    uint32_t ramp = 1;
    auto in = [code](int32_t lo, int32_t hi) { return code >= lo && code <= hi; };
    if (in(rq::kTeamSeriesMarks, rq::kTeamSeriesFadeOut))
        track = rdram_read_s32(rdram, data::request_arg) != 0 ? 15 : 19;
    else if (in(rq::kLeagueEnd, rq::kLeagueDecided))
        track = marked_count(rdram) == 1 && !db ? 15 : 18;
    else if (code == rq::kLeagueUnplayedQuestion || code == rq::kLeagueToTournament)
        track = 18;
    else if (code == rq::kChampionFade || code == rq::kChampionFadeOut) {
        // Returns before the request at the end, so the music is left as it is during these two
        // fades although the result is also -1.
        set_result_u32(ctx, uint32_t(-1));
        return;
    } else if (code == rq::kDbLeagueLost || code == rq::kDbSeriesLost || code == rq::kDbLostFade ||
               code == rq::kDbLostShown)
        track = 19;
    else if (in(rq::kSeriesChampion, rq::kSeriesChampionFadeOut))
        track = db ? 18 : 15;
    else if (code == rq::kDbMatchPrepare || code == rq::kDbMatchTitle || in(rq::kUnlockFadeInDark, rq::kUnlockList) ||
             code == rq::kDbBoutFadeIn || code == rq::kDbBoutMode)
        track = 0;
    else if (in(rq::kDbMatchCaption, rq::kDbMatchLeave) || in(rq::kDbBoutTitle, rq::kDbBoutLeave))
        track = 12;
    else if (code == rq::kDbWonFlash || code == rq::kDbWonShown || code == rq::kDbWonFadeOut ||
             code == rq::kFadeToRestart)
        track = 15;
    else if (in(rq::kStaffRoll, rq::kStaffRollHold))
        track = 17;
    else if (code == rq::kToTitle)
        ramp = 16;
    // When no track is wanted this makes the music request itself, with ramp 16 for the way to the
    // title and 1 otherwise, and still returns -1.
    if (track < 0) {
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, game::music_request, {0, ramp, 80});
    }
    set_result_u32(ctx, uint32_t(track));
}

// -> entrants marked in request_arg
void request_marked_count::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(marked_count(rdram)));
}
// -> the lowest marked entrant, 0 for none
void request_first_marked::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(first_marked(rdram)));
}

namespace {
// A name, or the pair's second names joined, shown at (a1, a2) with a3 and the ramp flags.
void show_name(uint8_t* rdram, RegisterContext* ctx, uint32_t single, uint32_t second) {
    // All arguments are read before the frame is opened and before the calls: the fifth comes from
    // the caller's stack, and the calls reuse the argument registers.
    const uint32_t e = gpr_u32(ctx, reg::a0), x = gpr_u32(ctx, reg::a1), y = gpr_u32(ctx, reg::a2),
                   param = gpr_u32(ctx, reg::a3), ramp = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x20);
    uint32_t text;
    if (rdram_read_u16(rdram, game::data::menu_mode_word) & 0x10) {
        text = call(rdram, ctx, single, {e});
    } else {
        // In pair mode entry e owns members 2e and 2e + 1, so entry 3 joins the names of 6 and 7.
        const uint32_t a = call(rdram, ctx, second, {2 * e});
        const uint32_t b = call(rdram, ctx, second, {2 * e + 1});
        text = call(rdram, ctx, text_join_cached, {a, b});
    }
    call(rdram, ctx, layout_show, {text, x, y, param, ramp});
}
} // namespace

// (entrant, x, y, parameter; ramp)
void request_show_entrant_name::body(uint8_t* rdram, RegisterContext* ctx) {
    show_name(rdram, ctx, comp_entrant_name, comp_entrant_name2);
}
// (slot, x, y, parameter; ramp)
void request_show_slot_name::body(uint8_t* rdram, RegisterContext* ctx) {
    show_name(rdram, ctx, slot_character_name, slot_character_name2);
}

// The record of match row request_arg
void request_show_match_detail::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = rdram_read_s32(rdram, data::request_arg);
    // The row number comes from memory and is used to work out an address, so a value outside the
    // table is refused before anything is read or drawn.
    if (r < 0 || r >= int32_t(ms::kMatchRows)) {
        std::fprintf(stderr, "[krv] request_show_match_detail: match row %d refused\n", r);
        return;
    }
    StackFrame frame(ctx, 0x20);
    const uint32_t row = match_row_at(uint32_t(r));
    const uint8_t state = rdram_read_u8(rdram, row + match_row::state);
    // State 1 takes the winner from byte 2 and state 2 from byte 3. Any other state, or a negative
    // byte, leaves no winner, and just the duration and the last line are shown.
    const int32_t winner = state == 1 ? rdram_read_s8(rdram, row + 2) : state == 2 ? rdram_read_s8(rdram, row + 3) : -1;
    auto name = [&](uint32_t text, uint32_t y) { call(rdram, ctx, layout_show, {text, 240, y, P1, 34}); };
    if (winner >= 0) {
        call(rdram, ctx, layout_show_item, {717, 240, 50, P1, 34});
        const uint32_t w = uint32_t(winner);
        // A single winner's name sits at 95, midway between the 80 and 110 used for the two
        // members of a pair. Winner 3 in pair mode shows entrants 6 and 7.
        if (rdram_read_u16(rdram, game::data::menu_mode_word) & 0x10) {
            name(call(rdram, ctx, comp_entrant_name, {w}), 95);
        } else {
            name(call(rdram, ctx, comp_entrant_name, {2 * w}), 80);
            name(call(rdram, ctx, comp_entrant_name, {2 * w + 1}), 110);
        }
    }
    const int32_t minutes = rdram_read_s16(rdram, row + 4), seconds = rdram_read_s16(rdram, row + 6);
    name(call(rdram, ctx, text_duration_cached, {uint32_t(minutes), uint32_t(seconds)}), 150);
    // Byte 1 of the row picks one of a run of items starting at 827: a value of 2 shows item 829.
    call(rdram, ctx, layout_show_item, {827u + rdram_read_u8(rdram, row + 1), 240, 200, P1, 34});
}

} // namespace frontend
