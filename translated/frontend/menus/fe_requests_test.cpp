// The request machine: per-frame traces of its chains against the step tables (codes, counter,
// fade, flash and the lines drawn), the leaders' walk, the unlock announcements, the staff
// roll's page layout and timetable, the music choice and the default step.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"

namespace {

using namespace frontend;

// All screens share the one definition table at kDefs, but the element records laid out from
// kElements on are separate for each screen. A flag set in an element of screen 13 therefore stays
// out of the records of the other screens.
constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000;
// The highest element index a test looks at is 33, on screen 13, so 40 records cover them. The
// count is written to a single byte of the screen definition and has to stay below 256.
constexpr uint32_t kPerScreen = 40;

// Fixture that runs the request machine on emulated memory with its drawing, sound, music and save
// routines replaced by fakes. Drawn lines are collected in `lines` and the named calls in the
// rig's log, so a test can compare the two separately. The usual order is post(), then frame() or
// run_to(), then the checks on the request's words; a routine called directly with h.call_at()
// goes past the clearing and the counter step that frame() does.
class Requests : public ::testing::Test {
protected:
    Requests() {
        // Makes a fake that records the text or item number in a0, the y in a2 and the fifth
        // argument, the flags. The x and a3 are left out here; RequestTraces records them as well.
        // `what` is kept as a bare pointer, which is fine for the string literals passed below.
        auto shown = [this](const char* what) {
            return [this, what](uint8_t* r, RegisterContext* c) {
                lines.push_back(std::string(what) + " " + std::to_string(gpr_u32(c, reg::a0)) + " " +
                                std::to_string(gpr_s32(c, reg::a2)) + " " + std::to_string(arg_u32(r, c, 4)));
                set_result_u32(c, uint32_t(-1));
            };
        };
        rig.fake(layout_show_item, "", 5, shown("item"));
        rig.fake(layout_show, "", 5, shown("show"));
        rig.fake(game::sfx_play, "sfx", 1);
        rig.fake(game::music_request, "music", 3);
        rig.fake(save_store_options, "store_options", 0);
        rig.fake(tournament_from_league, "tournament_from_league", 0);
        rig.fake(db_series_prepare_match, "prepare", 1);
        rig.fake(series_caption_update, "caption", 0);
        rig.fake(league_screen_clear_rows, "clear_rows", 0);
        // The fake entry address carries the index in its low part, so a drawn line tells which
        // entry was asked for: index 5 gives 0x80400005, which appears in `lines` as a decimal
        // number.
        rig.fake(game::db_entry_of, "", 2,
                 [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x80400000 + gpr_u32(c, reg::a0)); });
        // Reads the member at the time of the call, so a test can change `unplayed` after the
        // fixture is built.
        rig.fake(league_has_unplayed, "", 0, [this](uint8_t*, RegisterContext* c) { set_result_u32(c, unplayed); });
        for (uint32_t j = 0; j < kPerScreen; ++j)
            h.write_u16(kDefs + element_def::kBytes * j + element_def::scale, 1024);
        // Hands out consecutive blocks of 40 element records, one block for each screen. Every
        // record is linked to the definition of its own index, so code that goes from an element
        // to its definition finds valid memory on any screen.
        uint32_t next = kElements;
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, next);
            for (uint32_t j = 0; j < kPerScreen; ++j)
                h.write_u32(next + element_rec::kBytes * j + element_rec::def, kDefs + element_def::kBytes * j);
            next += element_rec::kBytes * kPerScreen;
        }
        h.write_u16(game::data::menu_frame_counter, 0x10); // no prompt drawn unless a test asks
    }
    // Posts a request as code, argument and a counter of 0, so the first frame() after it shows
    // the step a counter of 1. Target, aux, choice, fade and flash keep what the previous steps
    // left there; a test that depends on them writes them after the post.
    void post(int32_t code, int32_t arg = 0) {
        h.write_u32(data::request_code, uint32_t(code));
        h.write_u32(data::request_counter, 0);
        h.write_u32(data::request_arg, uint32_t(arg));
    }
    // One frame as the screen state machine runs it: the counter raised, then the step.
    void frame(uint16_t held = 0, uint16_t pressed = 0) {
        // Both logs are emptied first, so all_lines() and calls() describe the latest frame and
        // nothing older. The buttons are written on each call and default to 0, which makes a
        // press last exactly one frame. The `triggered` word is not touched here.
        lines.clear();
        rig.calls().clear();
        h.write_u16(data::fe_input + fe_input::held, held);
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u32(data::request_counter, h.read_u32(data::request_counter) + 1);
        h.call_at(request_machine, {});
    }
    // Frames until the counter reaches t (code unchanged meanwhile).
    void run_to(int32_t t) {
        while (counter() < t - 1) frame();
        // The last frame runs outside the loop because the step at t may change the code or put
        // the counter back to 0, and a loop waiting for t itself would then miss it. With the
        // counter already at t - 1 or above exactly one frame runs. Do not ask for a t beyond a
        // value at which the step holds its counter: with a hold at 32, run_to(64) would not end.
        frame();
    }
    int32_t code() { return h.read_s32(data::request_code); }
    int32_t counter() { return h.read_s32(data::request_counter); }
    // Read as signed, since the fade takes both signs: the chains lower it to -511, while the
    // restart leaves 255.
    int32_t fade() { return h.read_s32(data::menu_fade); }
    int32_t flash() { return h.read_s32(data::screen_flash); }
    std::string all_lines() {
        std::string out;
        for (const std::string& l : lines) out += (out.empty() ? "" : "; ") + l;
        return out;
    }
    // Goes through the screen record's element pointer, as set up in the constructor, and returns
    // the address of element e's record.
    uint32_t el(uint32_t s, uint32_t e) {
        return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e;
    }
    // Joins the named calls of the latest frame in the order they were made. The log prints
    // arguments in hexadecimal, so sound 1039 reads sfx(40F) and a 30 reads 1E.
    std::string calls() {
        std::string out;
        for (const std::string& c : rig.calls()) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    fe_test::Rig rig;
    // A reference into `rig`, so it has to be declared after it: members are initialised in
    // declaration order.
    zarn_test::RdramHarness& h = rig.h;
    std::vector<std::string> lines;
    uint32_t unplayed = 0;
};

// The default step's restart in the menus.
void expect_restart_in_menus(Requests& t, zarn_test::RdramHarness& h, const std::string& what) {
    EXPECT_EQ(h.read_s32(data::request_code), 0) << what;
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), -1) << what;
    // The return screen tells the two restarts apart: 1 here, against 0 when step 113 goes back to
    // the intro.
    EXPECT_EQ(h.read_s16(game::data::fe_return_screen), 1) << what;
    EXPECT_EQ(h.read_s32(data::menu_fade), 255) << what;
    (void)t;
}

// Follows one chain from post to restart: 1 marks the elements, 2 fades and shows the result, 3
// fades out, and 4, which has no step of its own, falls to the default step. The fade of code 2 is
// -2 times the counter, so -4 at 2, -62 at 31 and -252 at 126, and ends at -255 on 127.
TEST_F(Requests, SeriesEndAnnouncementToTheRestart) {
    post(1, 1);
    frame();
    // Step 1 marks the elements of the pairs, the winners' side and its header, and goes on
    // counting under code 2.
    EXPECT_EQ(code(), 2);
    EXPECT_EQ(counter(), 1) << "the first step after the post sees 1 and the counter is kept";
    // The second list checks direct neighbours of the marked elements: 1 beside 2, 12 beside 11,
    // 21 beside 22 and 33 beside 32. A range that is one too long on either end would be caught
    // there.
    for (uint32_t e : {22u, 31u, 2u, 11u, 32u}) EXPECT_NE(h.read_u16(el(13, e) + element_rec::flags) & 0x20, 0) << e;
    for (uint32_t e : {12u, 21u, 33u, 1u}) EXPECT_EQ(h.read_u16(el(13, e) + element_rec::flags) & 0x20, 0) << e;
    frame();
    EXPECT_EQ(fade(), -4);
    EXPECT_TRUE(lines.empty());
    run_to(31);
    EXPECT_EQ(fade(), -62);
    EXPECT_EQ(flash(), 0);
    frame();
    EXPECT_EQ(all_lines(), "item 474 120 2");
    EXPECT_EQ(flash(), 1);
    EXPECT_EQ(fade(), -64);
    run_to(126);
    EXPECT_EQ(fade(), -252);
    frame();
    EXPECT_EQ(fade(), -255);
    // From 128 the counter holds and the prompt waits for held A or Start.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(code(), 2);
    EXPECT_EQ(counter(), 128);
    EXPECT_EQ(h.read_s32(data::request_prompt), 1);
    frame(kButtonB);
    EXPECT_EQ(code(), 2);
    frame(kButtonStart);
    EXPECT_EQ(code(), 3);
    EXPECT_EQ(counter(), 0);
    frame();
    // Code 3 goes on from -255 by 4 a frame, so its first frame gives -259.
    EXPECT_EQ(fade(), -259);
    run_to(63);
    EXPECT_EQ(code(), 3);
    frame();
    EXPECT_EQ(code(), 4);
    // A step that changes the code does not run the new code's step in the same frame. Code 4 is
    // in place here, but the options are stored one frame later.
    EXPECT_TRUE(rig.calls_of("store_options").empty());
    frame();
    EXPECT_EQ(calls(), "store_options()");
    expect_restart_in_menus(*this, h, "code 4");
}

TEST_F(Requests, DrawnResultOfASeriesAndThePrompt) {
    post(2, 0);
    // frame() raises the counter before the step, so 31 here lets the step see 32, the first value
    // at which the line is drawn.
    h.write_u32(data::request_counter, 31);
    h.write_u32(data::fe_input_pad, 2);
    frame();
    EXPECT_EQ(all_lines(), "item 475 120 2") << "a drawn series shows 475";
    EXPECT_EQ(flash(), 0) << "and starts no flash";
    // The prompt: item 319 + the menu's pad at (424, 16), only while bit 0x10 of the frame
    // counter is clear.
    h.write_u32(data::request_counter, 200);
    // 0x20 has bit 0x10 clear and brings the prompt, 0x30 has it set and hides it. With pad 2 the
    // prompt is item 319 + 2 = 321.
    h.write_u16(game::data::menu_frame_counter, 0x20);
    frame();
    EXPECT_EQ(all_lines(), "item 475 120 2; item 321 16 0");
    h.write_u16(game::data::menu_frame_counter, 0x30);
    frame();
    EXPECT_EQ(all_lines(), "item 475 120 2");
}

// Codes 7 to 14 stand for entrants 0 to 7 of the walk: the code is 7 plus the entrant it looks at.
// The argument is a bit mask of the leaders, so 0b1010 makes the walk stop at codes 8 and 10 and
// pass the others in one frame.
TEST_F(Requests, LeadersWalkSixteenFramesOnEachMarkedEntrant) {
    h.write_u16(game::data::comp_entrant_count, 4);
    h.write_u16(game::data::menu_mode_word, 0x15);
    post(6, 0b1010); // entrants 1 and 3 share the lead
    run_to(31);
    EXPECT_EQ(fade(), -124);
    frame();
    EXPECT_EQ(code(), 7) << "at 32 step 6 hands over, the counter kept";
    EXPECT_EQ(fade(), -128);
    // Expected code after the frame of each t: unmarked entrants pass in one frame, a marked one
    // holds until t & 15 is 0; 15 turns into 7.
    struct {
        // Traced: at 33 entrant 0 is passed, at 34 entrant 1 becomes the side and stays to 48, at
        // 49 entrant 2 is passed, and entrant 3 is shown from 50 to 64. Codes 11 to 14 then take
        // one frame each, and at 68 the walk is back at 7. The hold ends on a multiple of 16 and
        // not after a fixed length: in the second round entrant 1 is shown from 70 to 80.
        int32_t t, code, side;
    } walk[] = {
        {33, 8, -2}, {34, 8, 1},  {47, 8, 1},  {48, 9, 1}, {49, 10, 1}, {50, 10, 3}, {63, 10, 3},
        {64, 11, 3}, {65, 12, 3}, {67, 14, 3}, {68, 7, 3}, {69, 8, 3},  {70, 8, 1},  {80, 9, 1},
    };
    // Seeded with a value the walk does not produce, so the first row can show that passing an
    // unmarked entrant at 33 leaves the side alone.
    h.write_u32(game::data::comp_match_sides, uint32_t(-2));
    for (const auto& w : walk) {
        run_to(w.t);
        EXPECT_EQ(code(), w.code) << w.t;
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides), w.side) << w.t;
    }
    EXPECT_EQ(all_lines(), "item 748 80 2; item 749 120 2; item 750 160 2");
    // After 159 the counter goes back to 128 and the walk goes on while the prompt waits.
    run_to(159);
    // The counter would reach 160 and is put back to 128. Both are multiples of 16, so the wrap
    // does not disturb the t & 15 test that times the walk.
    frame();
    EXPECT_EQ(counter(), 128);
    frame(kButtonA);
    EXPECT_EQ(code(), 15);
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), -1);
    // Several leaders outside a database series: the tournament of the leaders.
    frame();
    EXPECT_EQ(code(), 19);
    // The league is turned into the tournament and the screen switched at 64, while the fade is at
    // -255. From there the fade rises by 4 a frame: -252 at 65 and 0 at 128, where the request
    // ends.
    run_to(64);
    EXPECT_EQ(calls(), "tournament_from_league()");
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 16);
    EXPECT_EQ(fade(), -255);
    frame();
    EXPECT_EQ(fade(), 4 * 65 - 512);
    run_to(128);
    EXPECT_EQ(fade(), 0);
    EXPECT_EQ(code(), 0);
}

// A single leader with matches still open leads to a question instead of the announcement. Code 5
// lowers the fade by 8 a frame and hands over to 16 at counter 16; confirming the first answer
// goes to 128, which brings the fade back up.
TEST_F(Requests, LeagueWithOpenMatchesAsksAndGoesBack) {
    h.write_u16(game::data::comp_entrant_count, 4);
    h.write_u32(game::data::fe_series_row, 5);
    unplayed = 1;
    post(5, 0b0001);
    run_to(15);
    EXPECT_EQ(fade(), -120);
    frame();
    EXPECT_EQ(code(), 16);
    EXPECT_EQ(h.read_s32(data::request_choice), 1) << "the cursor starts on the second answer";
    run_to(32);
    // Item 844 is the cursor. It sits on the line of the answers for the first answer and 14 lower
    // for the second, so 140 + 14 = 154 here.
    EXPECT_EQ(all_lines(), "item 744 80 1056; item 745 120 1056; item 742 140 32; item 844 154 288");
    frame(0, kButtonUp);
    EXPECT_EQ(h.read_s32(data::request_choice), 0);
    EXPECT_EQ(calls(), "sfx(40F)") << "1039";
    EXPECT_EQ(counter(), 32) << "held at 32";
    // Pressed without held: the step reads the held word for A but the pressed word for the cursor
    // keys, as the Up above shows.
    frame(0, kButtonA);
    EXPECT_EQ(code(), 16) << "step 16 takes A from the held buttons";
    frame(kButtonA);
    EXPECT_EQ(code(), 128);
    EXPECT_EQ(calls(), "sfx(40D)");
    frame();
    EXPECT_EQ(fade(), -120);
    // Code 128 raises the fade by 8 a frame. From -128 the frame above gave -120, and 15 more
    // bring it to 0, where the code is cleared.
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(fade(), 0);
}

// The list of unlocked entries starts at scratch word 0 and ends at a 0. Code 41 shows entry 0, 42
// shows entry 1 and so on; after 44 frames a step looks at the next entry and goes either to the
// next code or, if that is 0, to the full list at 47.
TEST_F(Requests, UnlockAnnouncementsThenTheList) {
    h.write_u32(scratch_word(0), 5);
    h.write_u32(scratch_word(0) + 4, 9);
    h.write_u32(scratch_word(0) + 8, 0);
    post(41);
    run_to(3);
    EXPECT_EQ(fade(), 255);
    EXPECT_EQ(h.read_s32(data::fe_view_character), 5);
    EXPECT_EQ(h.read_s32(data::fe_view_mode), -4);
    EXPECT_EQ(h.read_s32(data::fe_view_motion), 149);
    frame();
    EXPECT_EQ(calls(), "sfx(27)");
    EXPECT_EQ(all_lines(), "show " + std::to_string(0x80400005) + " 80 0");
    EXPECT_EQ(fade(), 368 - 64);
    run_to(20);
    EXPECT_EQ(fade(), 0);
    run_to(32);
    EXPECT_TRUE(lines.empty());
    run_to(44);
    EXPECT_EQ(code(), 42);
    EXPECT_EQ(fade(), 255);
    // The handover at 44 put the counter back to 0, so this runs another 44 frames, now under code
    // 42.
    run_to(44);
    EXPECT_EQ(code(), 47) << "the next entry is 0";
    // Step 46 always goes on to 47.
    h.write_u32(scratch_word(0) + 8, 3);
    // With 41 on entry 0, code 46 is on entry 5, the last of six. It has no following announcement
    // to choose, so it goes to 47 without depending on the list's contents.
    post(46);
    run_to(44);
    EXPECT_EQ(code(), 47);
}

TEST_F(Requests, UnlockListSpacingAndClosingLine) {
    for (uint32_t k = 0; k < 6; ++k) h.write_u32(scratch_word(0) + 4 * k, 10 + k);
    // Called directly with the counter as its argument. The 78 is half the height of the block, 6
    // x 26 / 2, which centres the names on 115: they come at 37, 63, 89, 115, 141 and 167.
    h.call_at(request_show_unlock_list, {31});
    // Six names spaced 32 - 6 = 26 from 115 - 78 = 37; no closing line before 32.
    std::string want;
    for (int k = 0; k < 6; ++k)
        want += (k ? "; " : "") + std::string("show ") + std::to_string(0x80400000 + 10 + k) + " " +
                std::to_string(37 + 26 * k) + " 10";
    EXPECT_EQ(all_lines(), want);
    // A direct call does not pass through frame(), so the lines of the call before have to be
    // cleared by hand.
    lines.clear();
    h.call_at(request_show_unlock_list, {32});
    EXPECT_EQ(lines.back(), "item 768 200 10");
    lines.clear();
    h.write_u32(scratch_word(0), 0);
    h.call_at(request_show_unlock_list, {40});
    EXPECT_EQ(all_lines(), "item 768 140 10") << "no names: the closing line at 140";
}

// A line record takes 8 bytes: the text at 0, the kind at +4 and the block flag at +6. A page
// record also takes 8: the first line's index and the number of lines, with a first index of -1 as
// the end of the roll. The test checks the drawing by direct calls first and then the steps that
// time the pages.
TEST_F(Requests, StaffRollPageLayoutAndTimetable) {
    // Page 0: three list lines of kind 1 and one block line of kind 3; page 1 ends the roll.
    const uint32_t L = data::staff_roll_lines, P = data::staff_roll_pages;
    for (uint32_t i = 0; i < 4; ++i) {
        h.write_u32(L + 8 * i, 900 + i);
        h.write_u16(L + 8 * i + 4, i < 3 ? 1 : 3);
        h.write_u16(L + 8 * i + 6, i < 3 ? 0 : 1);
    }
    h.write_u32(P, 0);
    h.write_u32(P + 4, 4);
    h.write_u32(P + 8, uint32_t(-1));
    h.write_u32(P + 12, 0);
    h.call_at(staff_roll_page_time, {0});
    // This page time and the 16 of the page without list lines differ by 36, which is also the
    // frame at which the block line comes in below.
    EXPECT_EQ(h.v0_s32(), 52);
    // H = 3 x 20 + 25 = 85: y from (200 - 85) / 2 + 20 = 77, the first line at 87.
    auto draw = [&](int32_t t) {
        // Writes the counter itself instead of running frames, so the draws can ask for any t in
        // any order.
        lines.clear();
        h.write_u32(data::request_counter, uint32_t(t));
        h.call_at(staff_roll_draw_page, {0});
        return all_lines();
    };
    EXPECT_EQ(draw(0), "show 900 87 0");
    EXPECT_EQ(draw(16), "show 900 87 0; show 901 107 0; show 902 127 0");
    // T = 36: the block line (15 above: 137 + 15) from 36 to 195.
    EXPECT_EQ(draw(36), "show 900 87 0; show 901 107 0; show 902 127 0; show 903 152 1056");
    // List line b leaves at 4b + 196.
    EXPECT_EQ(draw(196), "show 901 107 0; show 902 127 0");
    EXPECT_EQ(draw(200), "show 902 127 0");
    EXPECT_EQ(draw(204), "");
    // A page of block lines only: page time 16, shown from 0 to 159.
    h.write_u16(L + 6, 1), h.write_u16(L + 14, 1), h.write_u16(L + 22, 1);
    h.call_at(staff_roll_page_time, {0});
    EXPECT_EQ(h.v0_s32(), 16);
    // `lines` was emptied by the draw at 204, so this shows that working out the page time draws
    // nothing.
    EXPECT_EQ(lines.size(), 0u);
    EXPECT_EQ(draw(159).substr(0, 8), "show 900");
    // Block lines are on screen for 160 frames on both pages: 0 to 159 here, 36 to 195 on the
    // mixed page.
    EXPECT_EQ(draw(160), "");

    // Step 108 holds the page for its time + 196 frames, then the roll ends; 107 sets it up.
    h.write_u16(L + 6, 0), h.write_u16(L + 14, 0), h.write_u16(L + 22, 0);
    post(107);
    run_to(64);
    EXPECT_EQ(code(), 108);
    // Step 107 leaves the page time in request_aux, where step 108 takes it from. That is why the
    // test further down, which posts 108 directly, has to write the 52 itself.
    EXPECT_EQ(h.read_s32(data::request_aux), 52);
    run_to(247);
    EXPECT_EQ(code(), 108);
    // The page time 52 plus 196 gives 248, so 247 is the last frame under code 108. The argument
    // is the page index and has moved on to 1, whose -1 ends the roll.
    frame();
    EXPECT_EQ(code(), 109);
    EXPECT_EQ(h.read_s32(data::request_arg), 1);
    // Held A or Start in any frame ends it, without a prompt.
    post(108, 0);
    h.write_u32(data::request_aux, 52);
    frame(kButtonStart);
    EXPECT_EQ(code(), 113);
    EXPECT_EQ(h.read_s32(data::request_prompt), 0);
    // 113 fades out and restarts the front end from the intro.
    h.write_u32(data::menu_fade, uint32_t(-500));
    frame();
    // Two frames, because the fade starts at -500 and first has to get to its end. The log holds
    // the second frame alone, which is the one that stores the options and restarts.
    frame();
    EXPECT_EQ(calls(), "store_options()");
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), -1);
    EXPECT_EQ(h.read_s16(game::data::fe_return_screen), 0);
    EXPECT_EQ(h.read_s32(game::data::fe_phase), -1);
    EXPECT_EQ(code(), 0);
}

// The argument is the match to prepare. The chain goes from 31 to 33 while the screen fades out,
// brings the picture in, sets the caption once it is fully there, fades again and leaves with exit
// word 2110.
TEST_F(Requests, DatabaseSeriesMatchLeavesForTheMatch) {
    h.write_u16(game::data::menu_mode_word, 0x8012);
    post(31, 3);
    frame();
    EXPECT_EQ(calls(), "prepare(3)");
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x8812);
    run_to(129);
    EXPECT_EQ(code(), 33);
    EXPECT_EQ(fade(), -255) << "lowered by 8 a frame, not below -255";
    run_to(63);
    // The picture's alpha is 4 times the counter: 252 at 63. At 64 that would be 256, and it is
    // held at 255.
    EXPECT_EQ(h.read_s32(data::overlay_alpha_a), 252);
    frame();
    EXPECT_EQ(calls(), "caption()");
    EXPECT_EQ(h.read_s32(data::overlay_alpha_a), 255);
    run_to(64);
    // From -255 the second fade goes down by 4 a frame: -255 - 4 x 64 = -511.
    EXPECT_EQ(fade(), -511);
    frame();
    EXPECT_EQ(h.read_s32(game::data::fe_exit_word), 2110);
    // The mode word went from 0x8012 to 0x8812 when the match was prepared. On leaving, the 0x2 is
    // cleared as well, while 0x800 and 0x8000 stay set.
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x8810);
    EXPECT_EQ(code(), 0);
}

TEST_F(Requests, FollowUpAfterADatabaseSeriesMatch) {
    post(61);
    // Step 61 takes the code that follows it from request_aux. It is written after the post, which
    // leaves that word alone.
    h.write_u32(data::request_aux, 37);
    h.write_u32(data::screen_flash, 256);
    run_to(32);
    EXPECT_EQ(code(), 37);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(flash(), 0);
    // Step 61 fades by 8 a frame from -256, as the traces show with -264 at 1 and -504 at 31. At
    // 32 this would be -512, and the fade stops at -511.
    EXPECT_EQ(fade(), -511);
}

TEST_F(Requests, CodesWithoutAStepRestartInTheMenus) {
    // The list mixes gaps between valid codes with values outside the range of the others: a
    // negative one and large ones. 130 is also the code that several chains go to on purpose in
    // order to restart.
    for (int32_t c : {4, 36, 70, 112, 124, 130, 0x200, -5, 1000}) {
        post(c);
        // Cleared before each code, so the -1 found afterwards was written by this very frame.
        h.write_u32(game::data::fe_exit_word, 0);
        frame();
        EXPECT_EQ(calls(), "store_options()") << c;
        expect_restart_in_menus(*this, h, std::to_string(c));
    }
}

TEST_F(Requests, MusicOfTheRunningRequest) {
    struct {
        // A row gives the request's code, argument and mode word, then the expected track and
        // music request. For code 6 the argument is the mask of leaders: a single one gives 15, or
        // 18 with 0x8000 set in the mode word, and two give 18. A track of -1 may come with a
        // request to the music player or, as for code 17, without one. The logged arguments are
        // hexadecimal, so music(0,10,50) is 0, 16, 80.
        int32_t code, arg;
        uint16_t mode;
        int32_t track;
        const char* asked;
    } rows[] = {
        {2, 1, 0, 15, ""},
        {3, 0, 0, 19, ""},
        {6, 0b100, 0x10, 15, ""},
        {6, 0b100, 0x8010, 18, ""},
        {6, 0b110, 0, 18, ""},
        {19, 0, 0, 18, ""},
        {17, 0, 0, -1, ""},
        {25, 0, 0, 19, ""},
        {23, 0, 0x8000, 18, ""},
        {23, 0, 0, 15, ""},
        {44, 0, 0, 0, ""},
        {53, 0, 0, 12, ""},
        {61, 0, 0, 15, ""},
        {109, 0, 0, 17, ""},
        {113, 0, 0, -1, "music(0,10,50)"},
        {64, 0, 0, -1, "music(0,1,50)"},
        {0, 0, 0, -1, "music(0,1,50)"},
        {130, 0, 0, -1, "music(0,1,50)"},
    };
    // Code 6 counts the marked entrants, and bits at or above this number are not counted. With 4
    // entrants both masks in the table count in full.
    h.write_u16(game::data::comp_entrant_count, 4);
    for (const auto& r : rows) {
        rig.calls().clear();
        h.write_u32(data::request_code, uint32_t(r.code));
        h.write_u32(data::request_arg, uint32_t(r.arg));
        h.write_u16(game::data::menu_mode_word, r.mode);
        h.call_at(request_music_track, {});
        EXPECT_EQ(h.v0_s32(), r.track) << r.code;
        EXPECT_EQ(calls(), r.asked) << r.code;
    }
}

// The marks are the bits of the request's argument, limited to the number of entrants. 0b10110 has
// bits 1, 2 and 4 set; with 4 entrants bits 0 to 3 count, which leaves two marks, the first being
// 1.
TEST_F(Requests, MarkedEntrantsAndMatchDetail) {
    h.write_u32(data::request_arg, 0b10110);
    h.write_u16(game::data::comp_entrant_count, 4);
    h.call_at(request_marked_count, {});
    EXPECT_EQ(h.v0_s32(), 2) << "bit 4 is beyond the entrants";
    h.call_at(request_first_marked, {});
    EXPECT_EQ(h.v0_s32(), 1);
    h.write_u16(game::data::comp_entrant_count, 0);
    h.call_at(request_marked_count, {});
    EXPECT_EQ(h.v0_s32(), 0);
    // With no mark the answer is 0, the same as for a mark on entrant 0. A caller that needs the
    // difference has to ask request_marked_count.
    h.call_at(request_first_marked, {});
    EXPECT_EQ(h.v0_s32(), 0);

    rig.fake(comp_entrant_name, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, 700 + gpr_u32(c, reg::a0)); });
    rig.answer(text_duration_cached, "time", 2, 650);
    const uint32_t row = match_row_at(3);
    h.write_u8(row + 0, 2);
    h.write_u8(row + 1, 4);
    h.write_u8(row + 2, 1);
    h.write_u8(row + 3, 2);
    h.write_u16(row + 4, 7);
    h.write_u16(row + 6, 30);
    h.write_u32(data::request_arg, 3);
    h.write_u16(game::data::menu_mode_word, 0x10);
    h.call_at(request_show_match_detail, {});
    EXPECT_EQ(all_lines(), "item 717 50 34; show 702 95 34; show 650 150 34; item 831 200 34");
    // The two halfwords at +4 and +6 of the row, 7 and 30, are passed on as they are; 1E is 30 in
    // the hexadecimal log.
    EXPECT_EQ(rig.calls_of("time"), std::vector<std::string>{"time(7,1E)"});
    lines.clear();
    // Mode 0x2 shows two names, at 80 and 110, where mode 0x10 had one at 95, halfway between
    // them. The duration and the line below stay where they were.
    h.write_u16(game::data::menu_mode_word, 0x2);
    h.call_at(request_show_match_detail, {});
    EXPECT_EQ(all_lines(), "item 717 50 34; show 704 80 34; show 705 110 34; show 650 150 34; item 831 200 34");
    lines.clear();
    h.write_u8(row + 0, 3);
    h.call_at(request_show_match_detail, {});
    EXPECT_EQ(all_lines(), "show 650 150 34; item 831 200 34") << "no winner lines for a draw";
}

// ---- saving, the save medium, the pak manager and confirmations ----

TEST_F(Requests, SeriesSaveAsksSavesAndReportsAFailure) {
    // Captured by reference in the fake below, so changing the variable changes the result of the
    // next save. The 5 in 0x205 is the status and the 0x200 marks it as coming from a series save.
    int32_t save_result = 0x205;
    rig.fake(comp_save_progress, "", 0,
             [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(save_result)); });
    rig.fake(request_status_panel, "", 0, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0); });
    h.write_u16(data::menu_history_depth, 3);
    h.write_u32(data::request_choice, 0);
    post(63);
    h.write_u32(data::request_aux, 0);
    run_to(15);
    EXPECT_EQ(fade(), -120);
    frame();
    EXPECT_EQ(code(), 64);
    frame();
    // Step 63 handed over at 16, and a single frame later the counter is at 32: step 64 moves it
    // there at once, so the question is drawn in full on its first frame.
    EXPECT_EQ(counter(), 32) << "held at 32";
    EXPECT_EQ(all_lines(), "item 806 80 1056; item 772 120 32; item 844 120 288") << "63 leaves the choice as it was";
    frame(0, kButtonA);
    EXPECT_EQ(code(), 74);
    EXPECT_EQ(h.read_s32(data::request_arg), 0x205);
    frame();
    EXPECT_EQ(code(), 74) << "the panel answers 0: stay";
    // A save that works: the acknowledgement, then back to screen 18 with two history pops.
    save_result = 0;
    // The choice is still 0 from before, so A takes the first answer again.
    post(64);
    frame(0, kButtonA);
    EXPECT_EQ(code(), 65);
    frame(0, kButtonStart);
    EXPECT_EQ(code(), 66);
    frame();
    EXPECT_EQ(code(), 128);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 1);
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 18);
    // The second answer goes on to 66 with the counter kept.
    post(64);
    h.write_u32(data::request_choice, 1);
    frame(0, kButtonA);
    EXPECT_EQ(code(), 66);
    EXPECT_EQ(counter(), 32);
    // 63 with its flag set skips the question.
    post(63);
    h.write_u32(data::request_aux, 1);
    // With the flag set, 63 saves by itself at 16 and goes straight to the acknowledgement, with
    // no button pressed.
    run_to(16);
    EXPECT_EQ(code(), 65);
}

TEST_F(Requests, PlayedMatchRecordAndStatusEnding) {
    rig.fake(request_show_match_detail, "detail", 0);
    post(67, 4);
    run_to(31);
    EXPECT_EQ(calls(), "detail()");
    frame();
    EXPECT_EQ(code(), 68);
    frame(kButtonA);
    EXPECT_EQ(code(), 69);
    run_to(32);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(fade(), 0);
    EXPECT_EQ(h.read_s32(data::request_arg), -1);

    // 73 -> 74 -> 82: an acknowledged status drops a screen target of 0x200, the fade comes back
    // and the screen stays.
    int32_t panel = 1;
    // The fake stands for the three answers of a status panel: 0 keeps the page up, 1 is an
    // acknowledged status and -1 one that is given up. `panel` is captured by reference and
    // changed below.
    rig.fake(request_status_panel, "", 0, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(panel)); });
    h.write_u16(game::data::menu_screen_id, 3);
    h.write_u16(data::menu_history_depth, 2);
    post(73, 0x205);
    h.write_u32(data::request_target, 0x200);
    run_to(16);
    EXPECT_EQ(code(), 74);
    EXPECT_EQ(h.read_s32(data::request_choice), 1);
    frame();
    EXPECT_EQ(code(), 82);
    EXPECT_EQ(h.read_s32(data::request_target), -1);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 1);
    // The way back adds 8 a frame to -128, which gives -8 at 15 and 0 at 16, where the request
    // ends. The 0x200 was dropped earlier, so screen 3 remains.
    run_to(15);
    EXPECT_EQ(fade(), -8);
    frame();
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 3);
    // A status of a series save that is given up returns to the acknowledgement (65).
    panel = -1;
    h.write_u32(data::request_status_origin, 1);
    post(74);
    frame();
    EXPECT_EQ(code(), 65);
    // Target -2 goes on to the pak manager.
    h.write_u32(data::request_status_origin, 0);
    post(74);
    h.write_u32(data::request_target, -2);
    frame();
    // One frame takes 74 to 82 on the panel's answer, the next takes 82 to 83 because of the
    // target -2.
    frame();
    EXPECT_EQ(code(), 83);
}

TEST_F(Requests, PakManagerStepsAndLeaving) {
    int32_t probe = 0;
    rig.fake(save_pak_probe, "", 0, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(probe)); });
    rig.fake(pak_list_free, "free", 0);
    rig.fake(pak_list_files, "files", 0);
    rig.answer(pak_list_count, "count", 0, 0);
    rig.fake(pak_manager_draw, "draw", 1);
    rig.fake(pak_manager_input, "input", 0);
    post(83);
    frame();
    // The old directory is freed before the new one is read, and the count is taken last, since it
    // depends on the new list.
    EXPECT_EQ(calls(), "free() files() count()");
    EXPECT_EQ(h.read_s32(data::request_arg), -1) << "no files: the cursor on the exit row";
    h.write_u32(game::data::fe_phase, 2);
    frame();
    EXPECT_EQ(calls(), "draw(0)");
    EXPECT_EQ(fade(), -256);
    frame();
    EXPECT_EQ(calls(), "input()");
    // A pak status 10 during the manager shows its status with the return to the check.
    probe = 10;
    post(83);
    frame();
    frame();
    frame();
    EXPECT_EQ(code(), 74);
    // The probe's 10 becomes 0x10A: the status in the low byte, with 0x100 for a status that does
    // not come from a series save.
    EXPECT_EQ(h.read_s32(data::request_arg), 0x10A);
    EXPECT_EQ(h.read_s32(data::request_target), -2);
    // 93 opened from the title: fades out and goes back to the intro.
    post(93);
    frame();
    EXPECT_EQ(fade(), -272);
    // Bounded at 15 further frames, so a step that never finishes fails the check below instead of
    // hanging the test. From -256 the fade goes down by 16 a frame: -272 after the first, -511
    // after the sixteenth.
    for (int i = 0; i < 15 && code() != 0; ++i) frame();
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(fade(), -511);
    EXPECT_EQ(h.read_s32(game::data::fe_phase), 0);
    // From the menus: fades back in over 24 frames.
    h.write_u32(game::data::fe_phase, 1);
    post(93);
    frame();
    // In the menus the step sets the fade itself and does not go on from the -511 left above: it
    // is -192 + 8 on the first frame and reaches 0 on the 24th.
    EXPECT_EQ(fade(), -184);
    run_to(24);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(fade(), 0);
}

TEST_F(Requests, ConfirmationsAndTheirScreenTargets) {
    // 114 -> 115 -> 116 -> the restart; line 770 only outside mode kind 2.
    h.write_u16(game::data::menu_mode_word, 0x12);
    post(114);
    run_to(32);
    EXPECT_EQ(code(), 115);
    EXPECT_EQ(fade(), -128);
    frame();
    EXPECT_EQ(all_lines(), "item 769 80 1056; item 771 120 1056; item 772 140 32; item 844 154 288");
    h.write_u16(game::data::menu_mode_word, 0x13);
    // The expected lines still have the cursor at 154: a frame draws its lines before it takes the
    // key, so a move becomes visible one frame later.
    frame(0, kButtonDown);
    EXPECT_EQ(all_lines(), "item 769 80 1056; item 770 100 1056; item 771 120 1056; item 772 140 32; item 844 154 288");
    frame(0, kButtonA);
    EXPECT_EQ(code(), 116);
    run_to(63);
    // Step 116 goes down by 6 a frame from the -128 of the question, so the last frame before the
    // handover has -506.
    EXPECT_EQ(fade(), -128 - 6 * 63);
    frame();
    EXPECT_EQ(code(), 130);
    // 106 and 123 go on to request_target, but never store 0x200 as the screen id.
    h.write_u16(game::data::menu_screen_id, 3);
    // For both steps 0x200 means that there is no screen to go to. Screen 3 is written back at the
    // end of each round, so a 7 left over from one code cannot pass for the result of the next.
    for (int32_t c : {106, 123}) {
        post(c);
        h.write_u32(data::request_target, 0x200);
        run_to(16);
        EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 3) << c;
        post(c);
        h.write_u32(data::request_target, 7);
        run_to(16);
        EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 7) << c;
        h.write_u16(game::data::menu_screen_id, 3);
    }
    // 94 -> 95 copy: a copy that answers -1 goes back to the history's top screen.
    rig.fake(custom_entry_copy_request, "copy", 2,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(-1)); });
    rig.answer(menu_history_top, "top", 0, 9);
    h.write_u16(data::menu_history_depth, 1);
    post(94, 5);
    // The target is the entry copied from and the argument the one copied to, hence copy(2,5). The
    // 1 in request_aux makes step 95 a copy.
    h.write_u32(data::request_target, 2);
    h.write_u32(data::request_aux, 1);
    run_to(32);
    EXPECT_EQ(code(), 95);
    h.write_u32(data::request_choice, 0);
    frame(0, kButtonA);
    EXPECT_EQ(rig.calls_of("copy"), std::vector<std::string>{"copy(2,5)"});
    EXPECT_EQ(code(), 128);
    EXPECT_EQ(h.read_s16(game::data::menu_screen_id), 9);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 0);
}

// ---- save-medium status panels ----

TEST_F(Requests, StatusPanelsByStatusWord) {
    // Results of the faked repair and reload, captured by reference, so each call of the panel
    // below can be given a different outcome.
    int32_t repair = 0, reload = 0;
    rig.fake(pak_repair, "", 0, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(repair)); });
    rig.fake(save_read_part, "", 1, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(reload)); });
    rig.fake(save_load_options, "load_options", 0);
    rig.fake(save_load_char_records, "load_records", 0);
    // Runs the status panel once without the request machine. The counter is neither raised nor
    // reset, and the panel's own answer is returned, so what the machine would do with that answer
    // does not blur the result.
    auto panel = [&](int32_t code, int32_t arg, uint16_t pressed = 0) {
        lines.clear();
        rig.calls().clear();
        h.write_u32(data::request_code, uint32_t(code));
        h.write_u32(data::request_arg, uint32_t(arg));
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.call_at(request_status_panel, {});
        return h.v0_s32();
    };
    struct {
        // The argument holds the status in its low byte; 0x200 marks a series save and is copied
        // to request_status_origin, 0x100 is the other origin. An answer of 1 ends the panel at
        // once with nothing drawn, 0 keeps the page up. The codes 74, 75 and 76 are pages of the
        // same panel.
        int32_t code, arg;
        const char* shown;
        int32_t answer;
    } rows[] = {
        {74, 0x106, "", 1}, // bad data: ends at once
        {74, 0x102, "", 1}, // new pak
        {74, 0x300, "", 1}, // names no page
        {74, 0x10C, "", 1},
        {75, 0x205, "item 773 60 1056; item 774 80 1056; item 791 100 1056; item 792 120 1056", 0},
        {75, 0x105, "item 773 60 1056; item 774 80 1056; item 791 100 1056; item 792 120 1056", 0},
        {76, 0x101, "item 788 40 1056", 0},
        {74, 0x108, "item 778 60 1056; item 780 100 1056; item 781 120 1056", 0},
        {74, 0x10B, "item 790 60 1056; item 779 100 1056; item 789 120 1056; item 772 140 32; item 844 154 288", 0},
    };
    h.write_u32(data::request_choice, 1);
    h.write_u32(data::request_target, -1);
    for (const auto& r : rows) {
        EXPECT_EQ(panel(r.code, r.arg), r.answer) << std::hex << r.arg;
        EXPECT_EQ(all_lines(), r.shown) << std::hex << r.arg;
        EXPECT_EQ(h.read_s32(data::request_status_origin), (r.arg & 0x200) ? 1 : 0) << std::hex << r.arg;
    }
    // A Rumble Pak: line 803 above the status-1 page.
    panel(76, 0x140);
    EXPECT_EQ(all_lines(), "item 803 80 1056; item 788 40 1056");

    // 0x10A from the pak manager: the repair question; its second answer with target -2 ends
    // the page and the machine goes back to the manager's check.
    post(74, 0x10A);
    // The post leaves the target alone, so -2 is written after it. The frame that follows goes
    // through the whole machine this time, because the way from 74 over 82 to 83 belongs to the
    // machine and not to the panel.
    h.write_u32(data::request_target, -2);
    h.write_u32(data::request_choice, 1);
    frame();
    EXPECT_EQ(all_lines(), "item 782 40 1056; item 783 60 1056; item 784 80 1056; item 785 100 1056; "
                           "item 787 160 1056; item 786 120 32; item 844 134 288");
    frame(0, kButtonA);
    EXPECT_EQ(calls(), "sfx(40D)");
    EXPECT_EQ(code(), 82);
    frame();
    EXPECT_EQ(code(), 83);
    // The first answer repairs: a failing repair stays on 74 with the new status; one that works
    // shows the notice 797 (75) without resetting the counter.
    h.write_u32(data::request_choice, 0);
    repair = 4;
    EXPECT_EQ(panel(74, 0x20A, kButtonA), 0);
    // The new status 4 replaces the 10 while the origin bit is kept: 0x20A turns into 0x204.
    EXPECT_EQ(h.read_s32(data::request_arg), 0x204);
    EXPECT_EQ(h.read_s32(data::request_choice), 1);
    // The failed repair put the cursor back on the second answer, so it has to be set again to
    // choose the repair.
    h.write_u32(data::request_choice, 0);
    repair = 0;
    EXPECT_EQ(panel(74, 0x103, kButtonA), 0);
    EXPECT_EQ(h.read_s32(data::request_code), 75);

    // The reload: a failing one posts 74 with its status and stays on it (answer 0) so that the
    // status is shown; one that works loads the options and records.
    h.write_u32(data::request_target, -1);
    reload = 6;
    EXPECT_EQ(panel(74, 0x201, kButtonStart), 0);
    EXPECT_EQ(h.read_s32(data::request_code), 74);
    // The origin bit survives a failed reload too: 0x201 with a result of 6 becomes 0x206.
    EXPECT_EQ(h.read_s32(data::request_arg), 0x206);
    reload = 0;
    // A reload that works answers -1, which ends the panel as given up, and it loads the options
    // before the character records.
    EXPECT_EQ(panel(74, 0x101, kButtonA), -1);
    EXPECT_EQ(calls(), "load_options() load_records()");
}

TEST_F(Requests, SaveFailureSwitchesSavingOffAndGoesToTheOptions) {
    // Status 5 of a series save, page 76: the first answer switches saving off and continues on
    // the options screen one level below the current one.
    rig.fake(options_screen_setup, "options_setup", 0);
    h.write_u32(game::data::save_writes_off, 0);
    h.write_u16(game::data::menu_screen_id, 13);
    // The halfword at +0x08 of a screen record is its level. Screen 13 is given 2, so the options
    // screen reached from it, 18, has to end up with 3.
    h.write_u16(screen_at(13) + 0x08, 2);
    h.write_u16(data::menu_history_depth, 1);
    h.write_u32(data::request_choice, 0);
    post(76, 0x205);
    frame(0, kButtonA);
    EXPECT_EQ(h.read_s32(game::data::save_writes_off), 1);
    EXPECT_EQ(h.read_s32(data::request_target), 18);
    EXPECT_EQ(h.read_u16(screen_at(18) + 0x08), 3);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 0) << "lowered only while at least 1";
    EXPECT_EQ(code(), 65) << "a series save's status goes back to the acknowledgement";
    // The second answer goes back to page 75.
    h.write_u32(data::request_choice, 1);
    post(76, 0x105);
    frame(0, kButtonA);
    EXPECT_EQ(code(), 75);
    EXPECT_EQ(h.read_s32(data::request_choice), 1);
}

// ---- the Controller Pak manager (over a directory of fakes) ----

class PakManager : public Requests {
protected:
    // Puts the manager on a pretended directory: `files` is the number of files and `probe` the
    // result of the pak check, both read when a fake is called, so tests can change them between
    // frames.
    PakManager() {
        rig.fake(pak_list_count, "", 0, [this](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(files)); });
        rig.fake(pak_list_row_text, "", 1,
                 [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x80410000 + gpr_u32(c, reg::a0)); });
        // 256 x 3 + 255 is one byte short of four pages of 256, so a display of 3 shows that the
        // size is rounded down. The free space below is exactly 40 pages.
        rig.fake(pak_list_row_size, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, 256 * 3 + 255); });
        rig.answer(pak_free_space, "", 0, 256 * 40);
        rig.fake(save_pak_probe, "", 0, [this](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(probe)); });
        rig.fake(pak_list_free, "free", 0);
        rig.fake(pak_list_files, "files", 0);
        // Lowers the count as a real deletion would, so the step sees the shorter directory when
        // it places the cursor afterwards.
        rig.fake(pak_delete_listed_file, "delete", 1, [this](uint8_t*, RegisterContext*) { --files; });
        rig.fake(save_erase_all, "erase_all", 0);
        rig.fake(layout_show_number, "", 5, [this](uint8_t* r, RegisterContext* c) {
            char b[64];
            std::snprintf(b, sizeof b, "number %X %d %d", gpr_u32(c, reg::a0), gpr_s32(c, reg::a1),
                          gpr_s32(c, reg::a2));
            lines.push_back(b);
            (void)r;
        });
    }
    // frame() does not clear this word, so the key stays triggered on every following frame until
    // repeat() is called again; repeat(0) releases it.
    void repeat(uint16_t keys) { h.write_u16(data::fe_input + fe_input::triggered, keys); }
    // The request's argument is the cursor: 0 and above is a row of the directory, -1 the leave
    // button and -2 the button that erases everything.
    int32_t cursor() { return h.read_s32(data::request_arg); }
    int32_t files = 0, probe = 0;
};

TEST_F(PakManager, NineFilesScrollToTheCursorOnTheLastLine) {
    files = 9;
    // Eight rows fit, 16 apart, from 56 to 56 + 7 x 16 = 168. With the cursor on row 8 the list
    // has to start at row 1 for it to be visible.
    h.write_u32(data::request_arg, 8);
    lines.clear();
    h.call_at(pak_manager_draw, {1});
    ASSERT_GE(lines.size(), 3u);
    // Scroll 1: rows 1..8 (numbered 2..9) at y 56..168, the cursor on the last line.
    EXPECT_EQ(lines[0], "item 844 168 257");
    EXPECT_EQ(lines[2], "item 837 24 1");
    EXPECT_EQ(lines[3], "number 4000002 88 56");
    EXPECT_EQ(lines[4], "show " + std::to_string(0x80410001) + " 56 1");
    EXPECT_EQ(lines[5], "number 400003 380 56") << "3 pages + 0x400000 x 1";
    // From index 3 on, each row adds three lines: its number, its name and its size. The eighth
    // visible row therefore starts at 3 + 3 x 7 = 24, and the line after the list is at 3 + 3 x 8
    // = 27.
    EXPECT_EQ(lines[3 + 3 * 7], "number 4000009 88 168");
    EXPECT_EQ(lines[3 + 3 * 8], "item 842 184 1");
    EXPECT_EQ(lines[4 + 3 * 8], "number 4400028 320 184") << "40 free pages";
}

TEST_F(PakManager, CursorCyclesRowsAndButtonsAndStaysInside) {
    files = 0;
    // Equal to the probe's result, so the manager takes the directory as current and does not
    // rebuild it on the first frame.
    h.write_u32(data::request_pak_status, 0);
    post(85, -1);
    struct {
        uint16_t key;
        int32_t want;
    } none[] = {{kButtonDown, -2}, {kButtonDown, -1}, {kButtonUp, -2}, {kButtonUp, -1}};
    for (const auto& k : none) {
        repeat(k.key);
        frame();
        EXPECT_EQ(cursor(), k.want) << "no files: only the two buttons";
    }
    EXPECT_EQ(all_lines().find("item 838 40 1") != std::string::npos, true);
    // Two files: down from the last row goes to -1, then -2, then row 0; up the reverse.
    files = 2;
    h.write_u32(data::request_arg, 0);
    struct {
        uint16_t key;
        int32_t want;
    } two[] = {{kButtonDown, 1}, {kButtonDown, -1}, {kButtonDown, -2}, {kButtonDown, 0},
               {kButtonUp, -2},  {kButtonUp, -1},   {kButtonUp, 1}};
    // The cursor is a ring of the rows followed by the two buttons. Down from row 1, the last of
    // two, gives -1, -2 and then 0; Up runs through the same ring backwards.
    for (const auto& k : two) {
        repeat(k.key);
        frame();
        EXPECT_EQ(cursor(), k.want);
    }
    repeat(0);
    // A cursor outside the directory goes to the leave button.
    h.write_u32(data::request_arg, 5);
    frame();
    EXPECT_EQ(cursor(), -1);
    // B goes to the leave button, with the jump sound.
    h.write_u32(data::request_arg, 1);
    frame(0, kButtonB);
    EXPECT_EQ(cursor(), -1);
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(410)"});
    // The pak taken out: the probe differs, the directory is rebuilt empty, the cursor on -1.
    h.write_u32(data::request_arg, 1);
    // The stored status is 0, so a probe of 1 counts as a change of pak. The new status is stored,
    // and the rebuild happens once per change.
    probe = 1;
    files = 0;
    frame();
    EXPECT_EQ(calls().find("free() files()") != std::string::npos, true);
    EXPECT_EQ(cursor(), -1);
    EXPECT_EQ(h.read_s32(data::request_pak_status), 1);
    // A on the leave button leaves (93).
    frame(0, kButtonA);
    EXPECT_EQ(code(), 93);
}

// Step 86 asks about deleting the row in the argument and 87 about erasing everything. Both return
// to 85, the manager's input step, whatever the answer.
TEST_F(PakManager, DeletingTheLastFileAndErasingAll) {
    files = 1;
    post(86, 0);
    h.write_u32(data::request_choice, 0);
    frame(0, kButtonA);
    EXPECT_EQ(rig.calls_of("delete"), std::vector<std::string>{"delete(0)"});
    EXPECT_EQ(code(), 85);
    // The deletion left no rows, so row 0 is no longer a valid cursor and the leave button takes
    // its place.
    EXPECT_EQ(cursor(), -1) << "no files left: the leave button";
    // A row that no longer exists is refused.
    post(86, 3);
    frame(0, kButtonA);
    EXPECT_TRUE(rig.calls_of("delete").empty());
    EXPECT_EQ(code(), 85);
    // Erase-all: the second answer keeps everything, the first erases.
    post(87, -2);
    h.write_u32(data::request_choice, 1);
    frame(0, kButtonA);
    EXPECT_TRUE(rig.calls_of("erase_all").empty());
    EXPECT_EQ(code(), 85);
    post(87, -2);
    h.write_u32(data::request_choice, 0);
    frame(0, kButtonA);
    EXPECT_EQ(rig.calls_of("erase_all").size(), 1u);
    EXPECT_EQ(code(), 85);
}

// A copy reads the source's part from the pak, loads that entry and stores it under the
// destination. A failing operation does not just return: it posts the status request 73 itself,
// with the status, the origin and a word in request_aux that identifies what was being done.
TEST_F(Requests, CustomEntryOperationsPostTheirFailures) {
    int32_t read = 0, load = 0, store = 0, erase = 0;
    rig.fake(save_read_part, "read", 1, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(read)); });
    rig.fake(save_load_custom_entry, "load", 1,
             [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(load)); });
    rig.fake(save_store_custom_entry, "store", 1,
             [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(store)); });
    rig.fake(custom_entry_erase, "erase", 1, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, uint32_t(erase)); });
    auto run = [&](uint32_t vram, std::initializer_list<zarn_test::Arg> args) {
        // The code is set to 95 before each run, so one that is still 95 afterwards shows that
        // nothing was posted.
        h.write_u32(data::request_code, 95);
        rig.calls().clear();
        h.call_at(vram, args);
        return h.v0_s32();
    };
    EXPECT_EQ(run(custom_entry_copy_request, {3, 5}), 0);
    // The log is hexadecimal: 19 is 25, the sum of 22 and entry 3.
    EXPECT_EQ(calls(), "read(19) load(3) store(5)") << "part 22 + 3";
    EXPECT_EQ(code(), 95);
    load = -1;
    EXPECT_EQ(run(custom_entry_copy_request, {3, 5}), -1) << "a source that does not load";
    load = 0;
    store = 7;
    h.write_u32(data::request_status_origin, 0);
    // Result 7 is combined with the origin: 0x107 while request_status_origin is 0, and the 0x200
    // form in the erase below, where it is 1.
    EXPECT_EQ(run(custom_entry_copy_request, {3, 5}), 0x107);
    EXPECT_EQ(code(), 73);
    EXPECT_EQ(counter(), 0);
    EXPECT_EQ(h.read_s32(data::request_target), -1);
    EXPECT_EQ(h.read_s32(data::request_aux), 0x3308);
    erase = 4;
    h.write_u32(data::request_status_origin, 1);
    EXPECT_EQ(run(custom_entry_erase_request, {12}), 0x204);
    // 0xC09 is 12 x 256 + 9, and 0x207 further down is 2 x 256 + 7: the entry number sits above a
    // low byte that differs between erasing and loading.
    EXPECT_EQ(h.read_s32(data::request_aux), 0xC09);
    read = 1;
    EXPECT_EQ(run(custom_entry_load_quiet, {2}), 0x201);
    EXPECT_EQ(h.read_s32(data::request_aux), 0x207);
    EXPECT_EQ(run(custom_entry_erase_request, {15}), 0) << "an entry outside 0..14 is refused";
    // The refusal comes before any access to the pak: not even the part is read.
    EXPECT_EQ(calls(), "");
}

// ---- frame-by-frame traces of the chains, against the step tables ----

constexpr int32_t kAny = INT32_MIN;

// After frame n since the post (with these buttons held and pressed): the request's words and
// the lines and calls of that frame; kAny and null are not looked at.
struct Check {
    // Counted from 1, over the whole chain and not from the last change of code. The checks of a
    // chain have to be in rising order, because run() can only go forward.
    int n;
    // These buttons apply to frame n alone; the frames run between two checks have none.
    uint16_t held = 0, pressed = 0;
    int32_t code = kAny, counter = kAny, fade = kAny, flash = kAny, screen = kAny, alpha = kAny, mode = kAny,
            exit = kAny, depth = kAny;
    // Null skips the comparison, while an empty string demands that nothing was drawn or called in
    // that frame.
    const char* lines = nullptr;
    const char* calls = nullptr;
};
// The words of a request with its mode word and starting choice, and the checks to make along the
// way. The tables below fill it by position, so a change in the order of the fields has to be
// carried over to them.
struct Chain {
    const char* name;
    int32_t code, arg = 0, target = -1, aux = 0;
    uint16_t mode = 0;
    int32_t choice = 1;
    std::vector<Check> checks;
};

// Requests with fuller recording: the fakes registered here take the place of the base fixture's,
// so a line also has its x and the layout parameter, and names of entrants and slots are recorded
// as well. run() plays a chain and compares the request's words after the chosen frames.
class RequestTraces : public Requests {
protected:
    RequestTraces() {
        // Every line with its place, layout parameter and ramp flags.
        auto shown = [this](const char* what) {
            return [this, what](uint8_t* r, RegisterContext* c) {
                char b[96];
                std::snprintf(b, sizeof b, "%s %u (%d,%d) %X %u", what, gpr_u32(c, reg::a0), gpr_s32(c, reg::a1),
                              gpr_s32(c, reg::a2), gpr_u32(c, reg::a3), arg_u32(r, c, 4));
                lines.push_back(b);
                set_result_u32(c, uint32_t(-1));
            };
        };
        rig.fake(layout_show_item, "", 5, shown("item"));
        rig.fake(layout_show, "", 5, shown("show"));
        rig.fake(request_show_entrant_name, "", 5, shown("entrant"));
        rig.fake(request_show_slot_name, "", 5, shown("slot"));
        // Side 1 alone is the player's, so step 23 in a database series can be sent both ways:
        // side 1 goes on to its match at 31, side 0 to 24.
        rig.fake(comp_side_player, "side_player", 1,
                 [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0) == 1 ? 1 : 0); });
        rig.fake(game::db_entry_copy_names, "copy_names", 1);
        rig.fake(save_store_roster_edits, "store_edits", 2);
        // The database series' entry: its name text at +0x0C.
        h.write_u32(game::data::menu_db_entry, 0x80420000);
        // This text number comes back as "show 555" in the lines of steps 58 and 60, which shows
        // that they take the series name from the entry.
        h.write_u32(0x8042000C, 555);
    }
    void run(const Chain& c) {
        // Everything a chain may have left behind is put back first, so the chains in a table do
        // not depend on their order.
        h.write_u32(data::menu_fade, 0);
        h.write_u32(data::screen_flash, 0);
        h.write_u32(data::overlay_alpha_a, 0);
        h.write_u32(game::data::fe_exit_word, 0);
        h.write_u16(game::data::menu_screen_id, 3);
        h.write_u16(data::menu_history_depth, 2);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(data::request_choice, uint32_t(c.choice));
        post(c.code, c.arg);
        // Target and aux come after post(), which writes the code, the counter and the argument
        // and nothing else.
        h.write_u32(data::request_target, uint32_t(c.target));
        h.write_u32(data::request_aux, uint32_t(c.aux));
        int n = 0;
        for (const Check& k : c.checks) {
            while (n < k.n - 1) frame(), ++n;
            // The checked frame is run here with its own buttons, after the loop has brought n to
            // one below it.
            frame(k.held, k.pressed);
            ++n;
            const std::string at = std::string(c.name) + ", frame " + std::to_string(n);
            auto expect = [&](int32_t want, int32_t got, const char* what) {
                if (want != kAny) {
                    EXPECT_EQ(got, want) << at << ": " << what;
                }
            };
            expect(k.code, code(), "code");
            expect(k.counter, counter(), "counter");
            expect(k.fade, fade(), "fade");
            expect(k.flash, flash(), "flash");
            expect(k.screen, h.read_s16(game::data::menu_screen_id), "screen");
            expect(k.alpha, h.read_s32(data::overlay_alpha_a), "picture");
            // Read as unsigned, so a mode word with 0x8000 set compares as a positive number.
            expect(k.mode, h.read_u16(game::data::menu_mode_word), "mode word");
            expect(k.exit, h.read_s32(game::data::fe_exit_word), "exit word");
            expect(k.depth, h.read_s16(data::menu_history_depth), "history depth");
            if (k.lines) {
                EXPECT_EQ(all_lines(), k.lines) << at;
            }
            if (k.calls) {
                EXPECT_EQ(calls(), k.calls) << at;
            }
        }
    }
};

TEST_F(RequestTraces, AnnouncementsAndMatchesFrameByFrame) {
    // Drawn from counter 32 on in steps 20 and 25, with the counter held at 32 until A or Start.
    // The two strings differ in the entrant, which is the request's argument: 0 in the first chain
    // and 3 in the second.
    const char* e0 = "entrant 0 (240,120) 8008 1056; item 760 (240,160) 8008 1056";
    const char* e3 = "entrant 3 (240,120) 8008 1056; item 760 (240,160) 8008 1056";
    // The name comes alone at counter 33 of step 23 and the line below it joins at 65. In the
    // chain from 22, step 23 starts counting on frame 2, so these are frames 34 and 66.
    const char* name2 = "entrant 2 (240,80) 18008 2";
    const char* name2_761 = "entrant 2 (240,80) 18008 2; item 761 (240,140) 18008 2";
    // Drawn by step 52 from its first frame, with the second line added at counter 33. The 388
    // belongs to a result of -1 with 0x20 in the mode word; the chain with result 0 and no 0x20
    // shows item 383 instead.
    const char* name388 = "item 388 (240,80) 18008 2";
    const char* name388_752 = "item 388 (240,80) 18008 2; item 752 (240,140) 18008 2";
    // Step 58 first fades for 32 frames without lines, shows these two from counter 33 and adds
    // the slot's name at 65.
    const char* s58 = "show 555 (240,60) 18048 2; item 395 (240,90) 18008 2";
    const char* s58_slot = "show 555 (240,60) 18048 2; item 395 (240,90) 18008 2; slot 0 (240,140) 18008 2";
    // Step 60 draws all three lines on its first frame, as the fade was done by 59. Held A is
    // still ignored at counter 31 and accepted at 32, which frames 63 and 64 check.
    const char* s60 = "slot 0 (240,80) 8008 1056; show 555 (240,120) 18008 0; item 396 (240,160) 8008 1056";
    // How the frame numbers come about, in the first chain: A on frame 34 starts step 18 at
    // counter 0, and 18 hands over when it reaches 64, so on frame 34 + 64 = 98. Step 21 then
    // takes one frame to reach 130, and the default step restarts on frame 100. The other chains
    // add up in the same way, with the frames before a button was held included.
    const Chain chains[] = {
        {"20 -> 18 -> 21 -> restart",
         20,
         0,
         -1,
         0,
         0x8000,
         1,
         {{.n = 1, .code = 20, .counter = 1, .fade = -4, .lines = ""},
          {.n = 31, .fade = -124, .lines = ""},
          {.n = 32, .code = 20, .counter = 32, .fade = -128, .lines = e0},
          {.n = 33, .counter = 32, .fade = -128, .lines = e0},
          {.n = 34, .held = kButtonA, .code = 18, .counter = 0, .fade = -128},
          {.n = 35, .code = 18, .counter = 1, .fade = -259, .lines = ""},
          {.n = 97, .counter = 63, .fade = -507},
          {.n = 98, .code = 21, .counter = 0, .fade = -507},
          {.n = 99, .code = 130, .counter = 0, .fade = -511},
          {.n = 100, .code = 0, .fade = 255, .exit = -1, .calls = "store_options()"}}},
        {"25 -> 27 -> restart",
         25,
         3,
         -1,
         0,
         0,
         1,
         {{.n = 1, .code = 25, .counter = 1, .fade = -4},
          {.n = 32, .counter = 32, .fade = -128, .lines = e3},
          {.n = 33, .held = kButtonStart, .code = 27, .counter = 0, .fade = -128},
          {.n = 34, .code = 27, .fade = -136, .lines = ""},
          {.n = 80, .code = 27, .fade = -504},
          {.n = 81, .code = 130, .fade = -511},
          {.n = 82, .code = 0, .fade = 255, .exit = -1}}},
        {"22 -> 23 -> 24 -> 27 outside a database series",
         22,
         2,
         -1,
         0,
         0x0002,
         1,
         {{.n = 1, .code = 23, .counter = 0, .fade = 0, .lines = ""},
          {.n = 2, .code = 23, .counter = 1, .fade = -2},
          {.n = 32, .counter = 31, .fade = -62, .flash = 0},
          {.n = 33, .counter = 32, .fade = -64, .flash = 1, .lines = ""},
          {.n = 34, .counter = 33, .fade = -66, .lines = name2},
          {.n = 65, .counter = 64, .fade = -128, .lines = name2},
          {.n = 66, .counter = 65, .fade = -130, .lines = name2_761},
          {.n = 128, .counter = 127, .fade = -254},
          {.n = 129, .counter = 128, .fade = -254, .lines = name2_761},
          {.n = 130, .code = 23, .counter = 128},
          {.n = 131, .held = kButtonA, .code = 24, .counter = 0, .fade = -254, .calls = ""},
          {.n = 132, .code = 24, .counter = 1, .fade = -263, .lines = ""},
          {.n = 163, .counter = 32, .fade = -511},
          {.n = 164, .code = 27, .counter = 0, .fade = -511},
          {.n = 165, .code = 130, .fade = -511}}},
        {"23 in a database series, the player's side: its match",
         23,
         1,
         -1,
         0,
         0x8000,
         1,
         {{.n = 32, .counter = 32, .fade = -64, .flash = 0},
          {.n = 65, .lines = "entrant 1 (240,80) 18008 2; item 746 (240,140) 18008 2"},
          {.n = 128, .counter = 128},
          {.n = 129, .held = kButtonA, .code = 31, .counter = 0, .calls = "side_player(1)"}}},
        {"23 in a database series, another side",
         23,
         0,
         -1,
         0,
         0x8000,
         1,
         {{.n = 129, .held = kButtonStart, .code = 24, .calls = "side_player(0)"}}},
        {"23 outside a database series with 0x1000",
         23,
         0,
         -1,
         0,
         0x1000,
         1,
         {{.n = 65, .lines = "entrant 0 (240,80) 18008 2; item 743 (240,140) 18008 2"}}},
        {"50 -> 51 -> 52 -> 53 -> 54 -> 55",
         50,
         -1,
         -1,
         0,
         0x8020,
         1,
         {{.n = 1, .code = 50, .counter = 1, .fade = -503, .lines = ""},
          {.n = 31, .fade = -263},
          {.n = 32, .code = 51, .counter = 0, .fade = -255},
          {.n = 33, .code = 52, .counter = 0, .fade = -255, .mode = 38},
          {.n = 34, .code = 52, .counter = 1, .fade = -255, .lines = name388},
          {.n = 65, .counter = 32, .lines = name388},
          {.n = 66, .counter = 33, .lines = name388_752},
          {.n = 161, .code = 52, .counter = 128},
          {.n = 162, .code = 53, .counter = 0, .alpha = 0},
          {.n = 163, .code = 53, .counter = 1, .alpha = 4, .lines = ""},
          {.n = 225, .code = 53, .alpha = 252},
          {.n = 226, .code = 54, .counter = 0, .alpha = 255},
          {.n = 227, .code = 54, .counter = 1, .fade = -259},
          {.n = 289, .fade = -507},
          {.n = 290, .code = 55, .counter = 0, .fade = -507},
          {.n = 291, .code = 0, .fade = 255, .mode = 38, .exit = 2110}}},
        {"51 with a result of 0 or more, no 0x20",
         51,
         0,
         -1,
         0,
         0x8002,
         1,
         {{.n = 1, .code = 52, .mode = 22}, {.n = 2, .fade = -8, .lines = "item 383 (240,80) 18008 2"}}},
        {"57 -> 58 -> 61 -> 113 -> the intro",
         57,
         0,
         -1,
         113,
         0x8000,
         1,
         {{.n = 1, .code = 58, .counter = 0, .fade = 0, .flash = 256},
          {.n = 2, .code = 58, .counter = 1, .fade = -8, .lines = ""},
          {.n = 32, .counter = 31, .fade = -248},
          {.n = 33, .counter = 32, .fade = -255, .lines = ""},
          {.n = 34, .counter = 33, .fade = -255, .lines = s58},
          {.n = 65, .lines = s58},
          {.n = 66, .counter = 65, .lines = s58_slot},
          {.n = 129, .counter = 128},
          {.n = 130, .code = 58, .counter = 128},
          {.n = 131, .held = kButtonA, .code = 61, .counter = 0, .fade = -255},
          {.n = 132, .code = 61, .counter = 1, .fade = -264, .flash = 256, .lines = ""},
          {.n = 162, .code = 61, .counter = 31, .fade = -504},
          {.n = 163, .code = 113, .counter = 0, .fade = -511, .flash = 0},
          {.n = 164, .code = 0, .fade = 255, .exit = -1, .calls = "store_options()"}}},
        {"59 -> 60 -> 27",
         59,
         0,
         -1,
         0,
         0x8000,
         1,
         {{.n = 1, .code = 59, .fade = -4},
          {.n = 31, .fade = -124},
          {.n = 32, .code = 60, .counter = 0, .fade = -128},
          {.n = 33, .code = 60, .counter = 1, .fade = -128, .lines = s60},
          {.n = 63, .held = kButtonA, .code = 60, .counter = 31},
          {.n = 64, .held = kButtonA, .code = 27, .counter = 0},
          {.n = 65, .code = 27, .fade = -136, .lines = ""}}},
    };
    for (const Chain& c : chains) run(c);
}

TEST_F(RequestTraces, ConfirmationsFrameByFrame) {
    // The cursor, item 844, is 14 below the answers at 160, so on the second answer; the string
    // after this one has it on 160, the first.
    const char* q100 =
        "item 740 (240,80) 8 1056; item 741 (240,120) 8 1056; item 772 (240,160) 8 32; item 844 (240,174) 8 288";
    const char* q100_first =
        "item 740 (240,80) 8 1056; item 741 (240,120) 8 1056; item 772 (240,160) 8 32; item 844 (240,160) 8 288";
    // Step 121 puts the cursor on the second answer even though the chain starts with a choice of
    // 0: it is at 140 + 14 = 154. Down then wraps round to the first answer, which the next A
    // confirms.
    const char* q122 =
        "item 360 (240,80) 8 1056; item 361 (240,120) 8 1056; item 772 (240,140) 8 32; item 844 (240,154) 8 288";
    // Steps 106 and 123 differ in time. 106 inherits the counter 32 from the question, is past its
    // end on its first frame and switches the screen at once, leaving the fade to the 16 frames of
    // 128. 123 starts at 0 and raises the fade itself, so the screen changes on frame 35 + 16 = 51
    // and is still 3 on frame 50.
    const Chain chains[] = {
        {"99 -> 100 -> 106 -> 128, the edits stored",
         99,
         12,
         7,
         0,
         0,
         0,
         {{.n = 1, .code = 99, .fade = -8},
          {.n = 23, .fade = -184},
          {.n = 24, .code = 100, .counter = 0, .fade = -184, .lines = ""},
          {.n = 25, .code = 100, .counter = 32, .fade = -128, .lines = q100},
          {.n = 26, .pressed = kButtonUp, .counter = 32, .lines = q100, .calls = "sfx(40F)"},
          {.n = 27,
           .pressed = kButtonA,
           .code = 106,
           .counter = 32,
           .lines = q100_first,
           .calls = "copy_names(C) store_edits(C,FFFFFFFF) sfx(402)"},
          {.n = 28, .code = 128, .counter = 33, .fade = -128, .screen = 7, .lines = ""},
          {.n = 29, .code = 128, .fade = -120},
          {.n = 43, .code = 128, .fade = -8},
          {.n = 44, .code = 0, .fade = 0, .screen = 7}}},
        {"100's second answer",
         100,
         12,
         4,
         0,
         0,
         1,
         {{.n = 1, .pressed = kButtonA, .code = 106, .counter = 32, .calls = "sfx(40D)"},
          {.n = 2, .code = 128, .screen = 4, .calls = ""}}},
        {"121 -> 122 -> 123",
         121,
         0,
         5,
         0,
         0,
         0,
         {{.n = 1, .code = 121, .fade = -4},
          {.n = 32, .code = 122, .counter = 0, .fade = -128},
          {.n = 33, .code = 122, .counter = 1, .fade = -128, .lines = q122},
          {.n = 34, .pressed = kButtonDown, .calls = "sfx(40F)"},
          {.n = 35, .pressed = kButtonA, .code = 123, .counter = 0, .calls = ""},
          {.n = 36, .code = 123, .counter = 1, .fade = -120, .lines = ""},
          {.n = 50, .fade = -8, .screen = 3},
          {.n = 51, .code = 0, .fade = 0, .screen = 5}}},
        {"122's second answer closes",
         122,
         0,
         5,
         0,
         0,
         1,
         {{.n = 1, .pressed = kButtonA, .code = 128, .counter = 0, .screen = 3, .depth = 1, .calls = ""}}},
    };
    for (const Chain& c : chains) run(c);
}

} // namespace
