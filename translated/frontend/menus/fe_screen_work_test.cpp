// The screen state machine's per-screen work on screens of our own, frame by frame: the title's
// prompt and idle time-out, the tally, the lists, entering screens, B on the screens with an exit
// element, the save scan; the player-count limits and title layers, the controller indicators,
// the menu pad choice and the screen music as case tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../layers.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"
#include "../slots.hpp"

namespace {

using namespace frontend;

// Each screen owns a run of kElements records in both tables, with no gap between runs. Element 40
// of one screen is therefore element 0 of the next in memory, which the case of an entrant past
// the elements relies on.
constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kElements = 40;
constexpr uint32_t kPanelY = 200;

class ScreenWork : public ::testing::Test {
protected:
    ScreenWork() {
        // The text names the call in the log and the number says how many arguments are logged, in
        // upper-case hex. With "layer" and 2, showing layer 100 with 0 is logged as layer(64,0).
        // The expected strings below depend on this format.
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.answer(anim_start_transition, "", 2, 0);
        rig.fake(request_machine, "request_machine");
        rig.fake(layout_show_layer, "layer", 2);
        rig.fake(layout_show_item, "item", 3);
        rig.fake(layout_show, "show", 3);
        rig.answer(layout_get_backdrop_offset, "", 1, kPanelY);
        rig.fake(game::music_request, "music", 3);
        rig.fake(game::music_get_state, "", 0,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, music_state()); });
        rig.fake(img_cache_get, "", 2);
        rig.fake(game::audio_set_stereo, "stereo", 1);
        // Leaving the sound screen sets both volumes.
        rig.fake(game::music_set_volume, "", 1);
        rig.fake(game::sfx_set_volume, "", 1);
        // Every screen gets real definition and element records, including those a test does not
        // name, because a press of A or B can carry the machine to another screen within the same
        // frame.
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            const uint32_t defs = kDefs + s * kElements * element_def::kBytes;
            h.write_u32(screen_def_at(s) + screen_def::elements, defs);
            h.write_u8(screen_def_at(s) + screen_def::header, uint8_t(s % 4));
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kElements));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, kEls + s * kElements * element_rec::kBytes);
            for (uint32_t j = 0; j < kElements; ++j) {
                const uint32_t d = def(s, j), e = el(s, j);
                // Every neighbour is the element itself: the cursor stays unless a test moves it.
                for (uint32_t n = 6; n <= 9; ++n) h.write_u8(d + n, uint8_t(j));
                // This is -1 when read as the signed value that target() writes. A test that needs
                // an element to lead somewhere overwrites it through target().
                h.write_u16(d + element_def::action, 0xFFFF);
                h.write_u32(e + element_rec::def, d);
                // Full alpha makes the elements count as settled from the first frame, so a test
                // need not run a fade first. The unsettled case of screen 2 clears it on purpose.
                h.write_u8(e + element_rec::alpha, 255);
                // The high byte holds the value limits, here 0xF0, and the low byte the state
                // flags, here none. PlayerLimitsFollowTheControllersAndTheMode expects this 0xF0
                // again on an element that the routine leaves alone.
                h.write_u16(e + element_rec::flags, 0xF000);
            }
        }
        h.write_u32(game::data::fe_phase, 1);
        h.write_u32(game::data::menu_first_run_done, 1);
        // One controller is the default. The screen 14 case in InputWorkCases depends on it
        // without setting it, so changing it here changes that expected count.
        h.write_u32(data::fe_pad_count, 1);
    }
    // There is no bounds check: an element number of 40 or more gives the address of an element in
    // a following screen.
    uint32_t el(uint32_t s, uint32_t j) const { return kEls + (s * kElements + j) * element_rec::kBytes; }
    uint32_t def(uint32_t s, uint32_t j) const { return kDefs + (s * kElements + j) * element_def::kBytes; }
    // Takes a signed number so that the act:: codes and plain screen numbers can both be passed.
    // It is stored as the 16-bit pattern.
    void target(uint32_t s, uint32_t j, int16_t t) { h.write_u16(def(s, j) + element_def::action, uint16_t(t)); }
    // Puts the machine on a screen by writing its number and cursor, so the entry work of that
    // screen does not run. Tests of entry work press A on another screen instead. Element values
    // and flags left by earlier cases stay as they are.
    void on_screen(uint32_t s, int32_t cur = 0) {
        h.write_u16(game::data::menu_screen_id, uint16_t(s));
        h.write_u16(screen_at(s) + screen_rec::current, uint16_t(cur));
    }
    // Runs one frame of the state machine. The three button words are rewritten at each call, so a
    // button lasts for one frame unless it is passed again. The parameter repeat goes to the
    // triggered word, which the list screens and the league cursor read.
    void frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t held = 0) {
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        h.write_u16(data::fe_input + fe_input::held, held);
        // The log is cleared before the frame and not after it, so that a test can read the calls
        // of the latest frame once frame() has returned. When a case runs several frames, the
        // calls of the earlier ones are gone.
        rig.calls().clear();
        h.call_at(menu_screen_state_machine, {});
    }
    // Calls one routine by its address, outside the frame loop, and returns its result register as
    // a signed number. Unlike frame() it leaves the log alone, so callers that check the log clear
    // it themselves.
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    int16_t screen() { return h.read_s16(game::data::menu_screen_id); }
    int16_t cursor(uint32_t s) { return h.read_s16(screen_at(s) + screen_rec::current); }
    // Reads the target byte, the value the element is heading for. It is signed, so a stored 0xFF
    // comes back as -1.
    int32_t value(uint32_t s, uint32_t j) { return int8_t(h.read_u8(el(s, j) + element_rec::target)); }
    // Writes the requested, shown and target bytes alike, so the element is at rest on v. Cases
    // that need a pending edit or a running animation then change one of the three by hand.
    void set_value(uint32_t s, uint32_t j, int8_t v) {
        for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
            h.write_u8(el(s, j) + off, uint8_t(v));
    }
    // The flags' high byte, with the lower limit in its upper four bits and the upper limit in its
    // lower four: 0x12 stands for 1 to 2.
    uint8_t limits(uint32_t s, uint32_t j) { return uint8_t(h.read_u16(el(s, j) + element_rec::flags) >> 8); }
    // The one sound played in the frame, "-" for none.
    std::string sound() {
        // The log holds the sound number in hex after the nine characters of "sfx_play(". It is
        // turned into decimal, so sfx_play(410) gives "1040". If several sounds were logged, the
        // last one is returned.
        const auto played = rig.calls_of("sfx_play(");
        return played.empty() ? "-" : std::to_string(std::stoul(played.back().substr(9), nullptr, 16));
    }
    // An empty list gives an empty string, which is how the tables below express that no call is
    // expected.
    std::string joined(const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
        return s;
    }
    // Plays back music_states one entry per call and then keeps repeating the last one: {1, 1, 0}
    // gives 1, 1, 0, 0 and so on. With no list set the answer is 0.
    uint32_t music_state() {
        return music_states.empty()
                   ? 0
                   : music_states[music_reads < music_states.size() ? music_reads++ : music_states.size() - 1];
    }

    // Must be declared before h, which is bound to a part of it: members are initialised in the
    // order of their declaration.
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    std::vector<uint32_t> music_states;
    size_t music_reads = 0;
};

// Builds the long runs in the title trace: "on" with 3 gives "on on on". A count of 0 gives an
// empty string.
std::string repeat_token(const std::string& t, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (s.empty() ? "" : " ") + t;
    return s;
}

// ---- per-frame traces ----

TEST_F(ScreenWork, PerScreenFramesTraced) {
    // One scripted run. The set-up is called once, then step is called for each frame with the
    // frame's index, runs that frame and returns one token. The tokens joined by spaces must equal
    // want.
    struct Trace {
        const char* name;
        std::function<void()> setup;
        int frames;
        std::function<std::string(int)> step;
        std::string want;
    };
    const auto title_step = [&](int) {
        frame();
        // The layer call with these two arguments stands for the prompt being shown. It is looked
        // up in the log of this frame alone, since frame() has just cleared the rest.
        const bool prompt = !rig.calls_of("layer(0,1)").empty();
        return std::string(prompt ? "on" : "-");
    };
    // Builds the trace for a screen where B first jumps to its exit element and then leaves. For
    // 17 and 20 the first press gives 17:20:1040, the cursor moved but the screen kept. The second
    // gives 4:0:1037, back on the history's screen 4 with its cursor on 0.
    const auto back_twice = [&](uint32_t s, int32_t exit_el) {
        // The set-up copies s because it runs after back_twice has returned. The step can capture
        // by reference, since it uses nothing but members of the fixture, which outlive the table.
        return Trace{"B on an exit-element screen",
                     [=, this] {
                         on_screen(s, 0);
                         h.write_u16(data::menu_history, 4);
                         h.write_u16(data::menu_history_depth, 1);
                     },
                     2,
                     [&](int) {
                         frame(kButtonB);
                         return std::to_string(screen()) + ":" + std::to_string(cursor(uint32_t(screen()))) + ":" +
                                sound();
                     },
                     std::to_string(s) + ":" + std::to_string(exit_el) + ":1040 4:0:1037"};
    };
    const std::vector<Trace> traces = {
        // The prompt shows for idle counts 1..15, hides for 16..31 and shows again from 32.
        {"title prompt",
         [&] {
             on_screen(0);
             music_states = {1};
         },
         32, title_step, repeat_token("on", 15) + " " + repeat_token("-", 16) + " on"},
        // 900 idle frames end the front end only in the frame the music player reports 0.
        {"title idle end",
         [&] {
             on_screen(0);
             // Starting three short of 900 keeps the run short. The player answers 1 at counts 900
             // and 901, so the title goes on waiting. In the next frame it answers 0, the exit
             // word becomes 1 and the idle count -1, where both stay.
             h.write_u32(data::menu_title_idle, 897);
             music_states = {1, 1, 0};
         },
         6,
         [&](int) {
             frame();
             return std::to_string(h.read_s32(data::menu_title_idle)) + "/" +
                    std::to_string(h.read_s32(game::data::fe_exit_word)) + "/" + sound();
         },
         "898/0/- 899/0/- 900/0/- 901/0/- -1/1/- -1/1/-"},
        // Line 0 with target 10: 3, 6, 9, then 12 cut to 10 with 1028; the ticks on odd frames; the
        // next frame moves to line 1, whose target 0 is reached already.
        {"tally",
         [&] {
             on_screen(25, 0);
             h.write_u16(el(25, 0) + element_rec::param2, 10);
             // Zeroing the counter fixes which frames tick. Frames 1 and 3 sound 1039 and frame 2
             // is silent. Frame 4 is even as well, but it reaches the target and sounds 1028.
             h.write_u16(game::data::menu_frame_counter, 0);
         },
         6,
         [&](int) {
             frame();
             return std::to_string(cursor(25)) + ":" + std::to_string(h.read_s16(el(25, 0) + element_rec::value)) +
                    ":" + sound();
         },
         "0:3:1039 0:6:- 0:9:1039 0:10:1028 1:10:- 2:10:-"},
        // A held A ends the line at once.
        {"tally hurried",
         [&] {
             on_screen(25, 3);
             h.write_u16(el(25, 3) + element_rec::param2, 500);
         },
         1,
         [&](int) {
             frame(0, 0, kButtonA);
             return std::to_string(h.read_s16(el(25, 3) + element_rec::value)) + ":" + sound();
         },
         "500:1028"},
        // Extent 3: the scroll runs 0..3; the down arrow (2) goes at 3, the up arrow (1) comes at 1.
        {"statistics list",
         [&] {
             on_screen(28);
             h.write_u32(data::menu_list_extent, 3);
             h.write_u32(data::menu_list_scroll, 0);
         },
         5,
         [&](int f) {
             // Down is sent four times against an extent of 3, so the fourth must leave the scroll
             // at 3 and make no sound. Up then gives 2, where both arrow bits are set again: 1 + 2
             // in 7703.
             frame(0, f < 4 ? kButtonDown : kButtonUp);
             return std::to_string(h.read_s32(data::menu_list_scroll)) + ":" +
                    fe_test::hex(h.read_u16(el(28, 9) + element_rec::code)) + ":" + sound();
         },
         "1:7703:1040 2:7703:1040 3:7701:1040 3:7701:- 2:7703:1040"},
        // Five lines never scroll, and show no arrow.
        {"ranking list",
         [&] {
             on_screen(29);
             h.write_u32(data::menu_list_extent, 5);
             h.write_u32(data::menu_list_scroll, 0);
         },
         4,
         [&](int f) {
             // The step keys and the L and R keys get one frame each, because both pairs could
             // move a list that is long enough.
             const uint16_t keys[4] = {kButtonDown, kButtonR, kButtonUp, kButtonL};
             frame(0, keys[f]);
             return std::to_string(h.read_s32(data::menu_list_scroll)) + ":" +
                    fe_test::hex(h.read_u16(el(29, 14) + element_rec::code)) + ":" + sound();
         },
         "0:7708:- 0:7708:- 0:7708:- 0:7708:-"},
        // Entering screen 11: element 0 is 1; element 1 is 0 with one controller, 1 with two.
        {"enter 11", [&] { target(10, 0, 11); }, 2,
         [&](int f) {
             // The first press left the machine on 11, so it is put back on 10 before the second.
             // The frame index gives the controllers: one in the first frame, two in the second.
             on_screen(10);
             h.write_u32(data::fe_pad_count, uint32_t(f + 1));
             frame(kButtonA);
             return std::to_string(screen()) + ":" + std::to_string(value(11, 0)) + "," + std::to_string(value(11, 1)) +
                    "," + std::to_string(h.read_s16(el(11, 1) + element_rec::value));
         },
         "11:1,0,0 11:1,1,128"},
        // Entering 35 raises the exit word once; a second entry leaves it, but sets the alpha and
        // the caption again.
        {"enter 35 twice", [&] { rig.fake(series_caption_update, "caption"); }, 2,
         [&](int f) {
             // Zero lets the first entry raise the word to 1. The 500 of the second entry stands
             // for a word already raised, which must survive.
             h.write_u32(game::data::fe_exit_word, f == 0 ? 0 : 500);
             // Cleared before both entries, so a 255 in the second token must have been written by
             // that entry and is not left over from the first.
             h.write_u32(data::overlay_alpha_a, 0);
             // frame() is not used here, so the log has to be cleared by hand. Otherwise the
             // second token would count two caption calls.
             rig.calls().clear();
             h.call([](uint8_t* rdram, RegisterContext* ctx) { screen_entry_work(rdram, ctx, 35); });
             return std::to_string(h.read_s32(game::data::fe_exit_word)) + ":" +
                    std::to_string(h.read_s32(data::overlay_alpha_a)) + ":" +
                    std::to_string(rig.calls_of("caption").size());
         },
         "1:255:1 500:255:1"},
        back_twice(17, 20),
        back_twice(18, 14),
        back_twice(19, 6),
        back_twice(26, 9),
        back_twice(32, 14),
    };
    for (const Trace& t : traces) {
        SCOPED_TRACE(t.name);
        // The idle end trace leaves the exit word at 1 and the idle count at -1, which would
        // disturb the traces after it. Both are cleared before the set-up, since that same trace
        // writes its own starting count there.
        h.write_u32(game::data::fe_exit_word, 0);
        h.write_u32(data::menu_title_idle, 0);
        t.setup();
        std::vector<std::string> got;
        for (int f = 0; f < t.frames; ++f) got.push_back(t.step(f));
        EXPECT_EQ(joined(got), t.want);
        // Rewinds the script so that the next trace reads its music_states from the first entry.
        // The list itself stays until a set-up replaces it.
        music_reads = 0;
    }
}

TEST_F(ScreenWork, SaveScanReadsPartsSevenToTwentyTwoAndStopsAtTheFirstError) {
    std::vector<std::string> reads;
    // No part has the number -1, so in the first scan the reads all succeed.
    int32_t fail_at = -1;
    rig.fake(save_read_part, "", 1, [&](uint8_t*, RegisterContext* ctx) {
        const int32_t part = gpr_s32(ctx, reg::a0);
        reads.push_back(std::to_string(part));
        set_result_u32(ctx, part == fail_at ? 5 : 0);
    });
    rig.answer(save_pak_probe, "probe", 0, 0);
    rig.fake(menu_show_save_scan_title, "scan_title");
    on_screen(30);
    // Position 1 is the first part to read, part 7, while position 0 is the probing state.
    // Starting at 1 skips the probe and goes straight to the reads.
    h.write_u32(data::menu_save_scan_pos, 1);
    // Two frames more than there are parts: a scan that ran on past part 22 would show up in the
    // list of reads.
    for (int f = 0; f < 18; ++f) frame();
    EXPECT_EQ(joined(reads), "7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22");
    EXPECT_EQ(h.read_s32(data::menu_save_scan_pos), 0);
    // Back to probing: the title and the probe each frame.
    EXPECT_EQ(rig.calls_of("probe").size(), 1u);
    // The counts of 1 cover the last of the eighteen frames, as frame() clears the log each time.
    EXPECT_EQ(rig.calls_of("scan_title").size(), 1u);

    // A failing read: back to the history's top screen with request 73, nothing read after it.
    reads.clear();
    fail_at = 9;
    h.write_u32(data::menu_save_scan_pos, 1);
    // The low byte of a history entry is the screen. The 3 in the high byte must not reach the
    // screen number, which has to come out as 12 and not as 0x030C.
    h.write_u16(data::menu_history, 12 | (3 << 8));
    h.write_u16(data::menu_history_depth, 1);
    for (int f = 0; f < 3; ++f) frame();
    EXPECT_EQ(joined(reads), "7 8 9");
    EXPECT_EQ(screen(), 12);
    // The failure is reported through the request words: beside the code, the counter, argument,
    // auxiliary value and target must all be filled in the same frame that changes the screen.
    EXPECT_EQ(h.read_s32(data::request_code), 73);
    EXPECT_EQ(h.read_s32(data::request_counter), 0);
    EXPECT_EQ(h.read_s32(data::request_arg), 0x105);
    EXPECT_EQ(h.read_s32(data::request_aux), 40);
    EXPECT_EQ(h.read_s32(data::request_target), 30);
    EXPECT_EQ(h.read_s32(data::menu_save_scan_pos), 0);
    EXPECT_EQ(h.read_s16(data::menu_history_depth), 1); // the top screen taken, not popped

    // A scan position past the sixteen parts reads nothing and starts the scan again.
    h.write_u32(data::request_code, 0);
    // The failed read moved the machine to 12, so it is put back on the scan screen before the
    // next check.
    on_screen(30);
    reads.clear();
    h.write_u32(data::menu_save_scan_pos, 17);
    frame();
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(h.read_s32(data::menu_save_scan_pos), 0);
    // A probe that fails goes back.
    rig.answer(save_pak_probe, "probe", 0, 2);
    // The history is written again with one entry, so that the way back leads to 7, a screen not
    // used before in this test. A stale 12 could not pass for it.
    h.write_u16(data::menu_history, 7);
    h.write_u16(data::menu_history_depth, 1);
    frame();
    EXPECT_EQ(screen(), 7);
}

// ---- player-count limits and title layers ----

TEST_F(ScreenWork, PlayerLimitsFollowTheControllersAndTheMode) {
    // A row gives the screen, the mode word, the controllers, the element under test, the value of
    // its partner and the limits expected for both. With a capacity of 4 and the partner at 3, 4 -
    // 3 = 1 is left, so the upper limit is 1. With the partner at 5 nothing is left and the limit
    // is 0, not -1.
    const struct {
        uint32_t screen;
        uint16_t mode;
        int32_t pads, cur;
        int8_t other;
        uint8_t limits, other_limits; // high bytes of the flags: lower << 4 | upper
    } cases[] = {
        {8, 0, 1, 0, 0, 0x11, 0xF0},                                   // one controller: 1..1
        {8, 0, 2, 0, 0, 0x12, 0xF0},     {14, 0, 1, 0, 0, 0x01, 0xF0}, // one controller: upper 1
        {14, 0x10, 3, 0, 0, 0x02, 0xF0},                               // one against one seats 2
        {10, 0, 4, 1, 3, 0x01, 0xF0},                                  // capacity 4, the other at 3: upper 1
        {10, 0, 4, 1, 5, 0x00, 0x04},    // the other past the capacity: it gets 0..4, this one 0
        {10, 0x40, 4, 1, 0, 0x01, 0xF0}, // a pair against one: element 1 at most 1
        {10, 0x40, 4, 0, 0, 0x02, 0xF0}, // element 0 at most 2
        {10, 0x10, 4, 0, 0, 0x01, 0xF0}, {11, 0, 4, 0, 0, 0x01, 0xF0},
        {11, 0, 4, 0, 4, 0x00, 0xF0},    {11, 0, 4, 0, 6, 0x00, 0xF0}, // past the capacity: nothing left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " mode " << c.mode << " pads " << c.pads << " other "
                                        << int(c.other));
        on_screen(c.screen, c.cur);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(data::fe_pad_count, uint32_t(c.pads));
        // The two count elements are 0 and 1, so 1 - cur is the partner of the one under the
        // cursor.
        const uint32_t e = c.cur, o = 1 - c.cur;
        // The limits are seeded again for each row, since an earlier row may have changed them:
        // the row with the partner at 5 writes 0x04 into the partner's. The 0x40 in the low byte
        // is there to prove that the routine replaces the high byte alone.
        h.write_u16(el(c.screen, e) + element_rec::flags, 0xF040);
        h.write_u16(el(c.screen, o) + element_rec::flags, 0xF000);
        set_value(c.screen, o, c.other);
        // The routine is given the address of the element and not its number. It finds the partner
        // by itself and may change its limits too.
        call(menu_set_player_limits, {el(c.screen, e)});
        EXPECT_EQ(limits(c.screen, e), c.limits);
        EXPECT_EQ(h.read_u16(el(c.screen, e) + element_rec::flags) & 0xFF, 0x40); // the low byte stays
        EXPECT_EQ(limits(c.screen, o), c.other_limits);
    }

    // The clamp: values above the upper limit, and negative ones, become the limit; screen 8 only
    // its element 0.
    for (uint32_t s : {8u, 10u}) {
        on_screen(s);
        for (uint32_t j = 0; j < 2; ++j) {
            // Gives element 0 an upper limit of 1 and element 1 an upper limit of 2, both with a
            // lower limit of 0. The values 3 and -1 then become 1 and 2 on screen 10, while on
            // screen 8 the -1 stays.
            h.write_u16(el(s, j) + element_rec::flags, 0x0100 * (j + 1));
            set_value(s, j, j == 0 ? 3 : -1);
        }
        call(menu_clamp_player_counts);
        EXPECT_EQ(value(s, 0), 1) << s;
        EXPECT_EQ(int8_t(h.read_u8(el(s, 0) + element_rec::requested)), 1) << s;
        EXPECT_EQ(value(s, 1), s == 8 ? -1 : 2) << s;
    }

    // The slots' controllers: 2, 3 or 4 slots by the layout.
    for (uint32_t i = 0; i < 4; ++i) h.write_u32(game::data::slot_pad + 4 * i, 1u << i);
    // The four slots hold 1, 2, 4 and 8, so a sum tells exactly which slots were added: 3 is the
    // first two, 7 the first three and 15 all four.
    const std::pair<uint16_t, int32_t> sums[] = {{0x11, 3}, {0x41, 7}, {0x21, 15}, {0x81, 15}};
    for (const auto& [mode, sum] : sums) {
        h.write_u16(game::data::menu_mode_word, mode);
        EXPECT_EQ(call(slots_human_pad_sum), sum) << mode;
    }
}

TEST_F(ScreenWork, TitleAndHintLayers) {
    // Reduces the log to the layer numbers in decimal and drops the second argument: layer(64,0)
    // becomes "100". The order of the calls is kept.
    const auto layers = [&]() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls_of("layer("))
            out.push_back(std::to_string(std::stoul(c.substr(6), nullptr, 16)));
        return joined(out);
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        uint32_t routine;
        std::string want;
    };
    // This and the three helpers after it return a set-up that runs later, in the loop, so their
    // parameters are captured by copy.
    const auto mode = [&](uint16_t m) { return [=, this] { h.write_u16(game::data::menu_mode_word, m); }; };
    const auto hint = [&](int8_t v, uint16_t code) {
        return [=, this] {
            set_value(5, 0, v);
            h.write_u16(el(5, 0) + element_rec::code, code);
        };
    };
    // The step goes into a scratch word as an unsigned number, so -1 becomes the largest value
    // there is. That is why it gives the same layers as step 6.
    const auto step = [&](uint16_t m, int32_t w) {
        return [=, this] {
            h.write_u16(game::data::menu_mode_word, m);
            h.write_u32(scratch_word(2), uint32_t(w));
        };
    };
    // Sets the scan state in a scratch word and the parameter of the preview element, 18. The
    // parameter matters while the state is 0, where it chooses between layers 228 and 229.
    const auto scan = [&](int32_t w, uint16_t param) {
        return [=, this] {
            h.write_u32(scratch_word(0), uint32_t(w));
            h.write_u16(el(30, 18) + element_rec::param2, param);
        };
    };
    // In the plain mode rows the layer is 100 plus the low hex digit: 0x0023 gives 103. The top
    // bits come first, though: 0x8005 gives 100, not 105, and 0x1004 gives 105, not 104.
    const std::vector<Case> cases = {
        {"database series", mode(0x8005), menu_show_mode_title_layer, "100"},
        {"league after", mode(0x1004), menu_show_mode_title_layer, "105"},
        {"kind 0", mode(0x0010), menu_show_mode_title_layer, "100"},
        {"kind 3", mode(0x0023), menu_show_mode_title_layer, "103"},
        {"kind 6", mode(0x0006), menu_show_mode_title_layer, "106"},
        {"kind 7: none", mode(0x0007), menu_show_mode_title_layer, ""},
        {"value 1, code odd", hint(1, 0x0101), menu_show_value_hint, "133"},
        {"value 1, code even", hint(1, 0x0100), menu_show_value_hint, "132"},
        {"value 0", hint(0, 0), menu_show_value_hint, "137"},
        {"value 3", hint(3, 0), menu_show_value_hint, "136"},
        {"value -1", hint(-1, 0), menu_show_value_hint, "136"},
        {"stats bit 2", [&] { h.write_u16(el(26, 0) + element_rec::param2, 4); }, menu_show_stats_title, "73"},
        {"stats", [&] { h.write_u16(el(26, 0) + element_rec::param2, 3); }, menu_show_stats_title, "328"},
        {"name entry, roster edit, step 3", step(8, 3), menu_show_screen31_title, "56 81"},
        {"name entry step 0", step(1, 0), menu_show_screen31_title, "73 78"},
        {"name entry step 5", step(1, 5), menu_show_screen31_title, "73 80"},
        {"name entry step 6", step(1, 6), menu_show_screen31_title, "73 81"},
        {"name entry step -1 (unsigned)", step(1, -1), menu_show_screen31_title, "73 81"},
        {"scan state 1", scan(1, 0), menu_show_save_scan_title, "230 35"},
        {"scan state 3", scan(3, 0), menu_show_save_scan_title, "232 35"},
        {"scan idle, no preview", scan(0, 0), menu_show_save_scan_title, "228 34"},
        {"scan idle", scan(0, 1), menu_show_save_scan_title, "229 34"},
        {"scan state 7", scan(7, 0), menu_show_save_scan_title, "228 35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        rig.calls().clear();
        // The same argument goes to every routine. It is the element that the value hint cases
        // fill in, while the other cases put their input elsewhere in memory.
        call(c.routine, {el(5, 0)});
        EXPECT_EQ(layers(), c.want);
    }
}

// ---- controller indicators ----

TEST_F(ScreenWork, IndicatorsByScreen) {
    // Rewrites the logged indicators as number@x,y in decimal, in the order drawn:
    // item(13F,1A8,B8) becomes 319@424,184. The order is part of what the cases check.
    const auto items = [&]() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls_of("item(")) {
            const size_t a = c.find(','), b = c.find(',', a + 1);
            out.push_back(std::to_string(std::stoul(c.substr(5, a - 5), nullptr, 16)) + "@" +
                          std::to_string(std::stoul(c.substr(a + 1, b - a - 1), nullptr, 16)) + "," +
                          std::to_string(std::stoul(c.substr(b + 1), nullptr, 16)));
        }
        return joined(out);
    };
    // Fills the player kinds of the entrants from row 0 on. Rows past the end of the list keep
    // what an earlier case wrote.
    const auto players = [&](std::initializer_list<uint8_t> p) {
        uint32_t r = 0;
        for (uint8_t v : p) h.write_u8(entrant_at(r++) + entrant::player, v);
    };
    struct Case {
        const char* what;
        uint32_t screen;
        int32_t cur, pads;
        std::function<void()> setup;
        std::string want;
    };
    const auto nothing = [] {};
    // Item 319 + n belongs to pad n, so pad 4 gives 323. In the first case the highest controller
    // stands at x 424 and the others follow to its left, 20 apart.
    const std::vector<Case> cases = {
        {"four controllers on 21", 21, 0, 4, nothing, "322@424,184 321@404,184 320@384,184 319@364,184"},
        {"one on 21", 21, 0, 1, nothing, "319@424,184"},
        // Controller 3 has finished choosing its levels: the others close up.
        {"22 levels", 22, 6, 4,
         [&] {
             // The word of pad 2 is -1, so item 321 is missing. Item 320 therefore stands at 404,
             // where 321 would have been, and not at 384.
             for (uint32_t p = 0; p < 4; ++p) h.write_u32(scratch_word(0) + 4 * p, p == 2 ? uint32_t(-1) : p);
         },
         "322@424,182 320@404,182 319@384,182"},
        {"22 start", 22, 19, 4, nothing, "319@424,184"},
        {"22 other", 22, 2, 4, nothing, ""},
        {"title", 0, 0, 4, nothing, ""},
        {"12, two humans", 12, 0, 2,
         [&] {
             players({1, 0, 0, 0, 0, 1});
         },
         "319@404,184 320@424,184"},
        {"13 on the order, one human", 13, 2, 2,
         [&] {
             players({1, 0, 0, 0, 0, 0});
         },
         "319@424,184"},
        {"13 elsewhere: the picked controller", 13, 3, 2, [&] { h.write_u32(data::fe_input_pad, 4); }, "323@424,184"},
        // Screens 23 and 24 in a league: entrants of both human kinds, pairs with three controllers.
        {"league picks", 23, 0, 3,
         [&] {
             h.write_u16(game::data::menu_mode_word, 0x25);
             h.write_u16(game::data::comp_entrant_count, 3);
             players({1, 2, 2});
         },
         "321@424,184 320@404,184 319@384,184"},
        {"league, no human", 24, 0, 3,
         [&] {
             h.write_u16(game::data::menu_mode_word, 0x15);
             players({0, 0, 0});
         },
         "319@424,184"},
        {"league, no controller", 24, 0, 0,
         [&] {
             // The mode word 0x15 and the entrant count of 3 are still those of the cases above,
             // as the loop does not reset them. Moving this case elsewhere would change what it
             // tests.
             players({1, 0, 0});
         },
         ""},
        {"a single match's picks", 23, 0, 2,
         [&] {
             h.write_u16(game::data::menu_mode_word, 0x11);
             h.write_u32(data::fe_input_pad, 1);
         },
         "320@424,184"},
        // A menu pad word outside 0..5 names no indicator: none is shown.
        {"a pad word out of range", 5, 0, 1, [&] { h.write_u32(data::fe_input_pad, 9); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        on_screen(c.screen, c.cur);
        h.write_u32(data::fe_pad_count, uint32_t(c.pads));
        // Reset ahead of the set-up, because some cases choose a pad there. After the set-up it
        // would wipe out their choice.
        h.write_u32(data::fe_input_pad, 0);
        c.setup();
        rig.calls().clear();
        call(screen_indicators, {screen_at(c.screen)});
        EXPECT_EQ(items(), c.want);
    }
}

// ---- the menu pad and the music ----

TEST_F(ScreenWork, PadChoiceCases) {
    struct Case {
        uint32_t screen;
        uint16_t mode;
        // Player kinds of entrant rows 0, 1, 2 and 5. Rows 3 and 4 are written as 0 in each case.
        uint8_t p0, p1, p2, p5;
        int32_t cur13;
        std::vector<int32_t> picks, want; // pad for each pick index
    };
    // An example in mode 0x21 with p0 = 1 and p2 = 2: picks 0 and 1 both give pad 0, picks 2 and 3
    // give pads 1 and 2. Row 0 uses up one controller and the two of row 2 follow on. With p0 = 2
    // the pads of row 2 start at 2 instead.
    const std::vector<Case> cases = {
        {2, 0x21, 2, 0, 2, 0, 0, {1, 2}, {0, 0}}, // no other screen listens elsewhere
        {22, 0x25, 2, 0, 2, 0, 0, {1}, {0}},
        {13, 0x02, 1, 0, 0, 1, 1, {0}, {1}}, // two humans, the order elements
        {13, 0x02, 1, 0, 0, 1, 12, {0}, {1}},
        {13, 0x02, 1, 0, 0, 1, 22, {0}, {0}},
        {13, 0x02, 1, 0, 0, 0, 1, {0}, {0}},
        {23, 0x8001, 2, 0, 0, 0, 0, {0, 1, 2}, {0, 1, 1}}, // database series
        {23, 0x11, 1, 1, 0, 0, 0, {0, 1}, {0, 1}},
        {23, 0x11, 1, 0, 0, 0, 0, {1}, {0}},
        {24, 0x21, 2, 0, 2, 0, 0, {0, 1, 2, 3}, {0, 1, 2, 3}}, // picks 0..3 to controllers 1..4
        {24, 0x21, 2, 0, 1, 0, 0, {0, 1, 2, 3}, {0, 1, 2, 2}},
        {24, 0x21, 2, 0, 0, 0, 0, {0, 1, 2, 3}, {0, 1, 0, 0}},
        {24, 0x21, 1, 0, 2, 0, 0, {0, 1, 2, 3}, {0, 0, 1, 2}},
        {24, 0x21, 1, 0, 1, 0, 0, {0, 1, 2, 3}, {0, 0, 1, 1}},
        {24, 0x21, 0, 0, 2, 0, 0, {0, 1, 2, 3}, {0, 0, 0, 1}},
        {24, 0x21, 0, 0, 1, 0, 0, {3}, {0}},
        {23, 0x41, 2, 0, 1, 0, 0, {0, 1, 2}, {0, 1, 2}},
        {23, 0x41, 2, 0, 2, 0, 0, {0, 1, 2}, {0, 1, 0}},
        {23, 0x41, 1, 0, 1, 0, 0, {0, 1, 2}, {0, 0, 1}},
        {23, 0x81, 2, 2, 2, 2, 0, {1}, {0}},
        {23, 0x02, 0, 0, 0, 1, 0, {4, 5}, {0, 1}},
        {23, 0x03, 2, 0, 0, 0, 0, {0, 1, 2}, {0, 1, 0}},
        {23, 0x14, 0, 0, 0, 0, 0, {0}, {4}},
        {23, 0x25, 0, 0, 0, 0, 0, {0}, {5}},
        {23, 0x06, 2, 2, 2, 2, 0, {1}, {0}},
        {24, 0x21, 2, 0, 2, 0, 0, {7}, {0}}, // a pick past the entrants: controller 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " mode " << std::hex << c.mode << " p " << int(c.p0) << int(c.p1)
                                        << int(c.p2) << int(c.p5));
        on_screen(c.screen, c.screen == 13 ? c.cur13 : 0);
        // The cursor of screen 13 is written even while another screen is up, so a row does not
        // inherit the one a former row left there.
        if (c.screen != 13) h.write_u16(screen_at(13) + screen_rec::current, uint16_t(c.cur13));
        h.write_u16(game::data::menu_mode_word, c.mode);
        const uint8_t p[6] = {c.p0, c.p1, c.p2, 0, 0, c.p5};
        for (uint32_t r = 0; r < 6; ++r) h.write_u8(entrant_at(r) + entrant::player, p[r]);
        std::vector<int32_t> got;
        // Only the pick index changes between these calls, so a row also shows that an earlier
        // pick does not influence a later one.
        for (int32_t i : c.picks) {
            h.write_u32(game::data::comp_pick_index, uint32_t(i));
            got.push_back(call(menu_pick_input_pad));
            // The test does not write this word itself, so the check proves that the routine
            // stores its choice as well as returning it.
            EXPECT_EQ(h.read_s32(data::fe_input_pad), got.back());
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(ScreenWork, MusicCases) {
    rig.answer(request_music_track, "", 0, 14);
    // A top below 0 means an empty history. The track is the number in want written in decimal, B
    // for 11, and -1 where no music is asked for.
    struct Case {
        uint32_t screen;
        uint16_t mode;
        int32_t cur, request, request_track, top;
        std::string want; // the request, or "-" for none
        int32_t track;
    };
    // Screen 17 depends on where it was entered from: with 18 on top of the history it plays track
    // 11, with 4 it plays 13. A request's track overrides the screen's own in both directions: 14
    // plays on the otherwise silent screen 25, and -1 silences screen 0.
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0, -1, "music(0,8,50)", 0},
        {2, 0, 0, 0, 0, -1, "music(10,8,50)", 16},
        {20, 0, 0, 0, 0, -1, "music(10,8,50)", 16},
        {17, 0, 0, 0, 0, 18, "music(B,8,50)", 11},
        {17, 0, 0, 0, 0, 4, "music(D,8,50)", 13},
        {19, 0, 0, 0, 0, -1, "music(B,8,50)", 11},
        {32, 0, 0, 0, 0, -1, "music(B,8,50)", 11},
        {22, 0, 2, 0, 0, -1, "music(C,1,50)", 12}, // the start element: almost at once
        {22, 0, 6, 0, 0, -1, "music(D,8,50)", 13},
        {23, 8, 0, 0, 0, -1, "music(B,8,50)", 11},
        {24, 1, 0, 0, 0, -1, "music(D,8,50)", 13},
        {25, 0, 0, 0, 0, -1, "-", -1},
        {34, 0, 0, 0, 0, -1, "-", -1},
        {26, 3, 0, 0, 0, -1, "music(B,8,50)", 11},
        {28, 4, 0, 0, 0, -1, "music(0,8,50)", 0},
        {35, 0, 0, 0, 0, -1, "music(C,8,50)", 12},
        {33, 0, 0, 0, 0, -1, "music(D,8,50)", 13},
        {40, 0, 0, 0, 0, -1, "music(D,8,50)", 13},   // past the screens
        {25, 0, 0, 67, 14, -1, "music(E,8,50)", 14}, // a request's own track, also on 25
        {0, 0, 0, 67, -1, -1, "-", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " request " << c.request);
        h.write_u16(game::data::menu_screen_id, uint16_t(c.screen));
        // Screen 40 has no record, so writing its cursor would touch memory beyond the table.
        if (c.screen < kScreenCount) h.write_u16(screen_at(c.screen) + screen_rec::current, uint16_t(c.cur));
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(data::request_code, uint32_t(c.request));
        rig.answer(request_music_track, "", 0, uint32_t(c.request_track));
        // With a depth of 0 the entry written here must not be looked at. The 0 is a filler.
        h.write_u16(data::menu_history, uint16_t(c.top < 0 ? 0 : c.top));
        h.write_u16(data::menu_history_depth, c.top < 0 ? 0 : 1);
        // 99 is not a track that a row expects, so the check at the end fails if the routine
        // leaves the word unwritten. This matters most for the rows that expect -1.
        h.write_u32(data::menu_music_track, 99);
        rig.calls().clear();
        call(menu_screen_music);
        const auto asked = rig.calls_of("music(");
        EXPECT_EQ(asked.empty() ? "-" : asked.front(), c.want);
        // The comparison above looks at the first request alone. This one rules out a second
        // request after it.
        EXPECT_LE(asked.size(), 1u);
        EXPECT_EQ(h.read_s32(data::menu_music_track), c.track);
    }
}

// ---- the other cases of the switches ----

// One case: the set-up, the frame (or the routine) it runs, and what it left, as text.
struct WorkCase {
    const char* what;
    // Does the set-up and runs the frame. The text is taken by seen right afterwards, when the log
    // still holds the calls of the last frame that run made.
    std::function<void()> run;
    std::function<std::string()> seen;
    std::string want;
};

// Screens' input work and what B does, with the routines they call as stand-ins.
class ScreenInput : public ScreenWork {
protected:
    ScreenInput() {
        rig.fake(menu_show_match_hint, "hint", 1);
        rig.fake(menu_show_match_card, "card");
        rig.fake(league_cursor_move, "league_cursor", 1);
        rig.fake(menu_stats_page_step, "page", 1);
        // The address is a marker and nothing is stored there. The screen 27 case checks that it
        // is handed on to layout_show.
        rig.answer(text_match_card_cached, "card_text", 1, 0x80123450);
        // This is the screen that B on 30 must lead to, as checked in WhatBDoes.
        rig.answer(custom_list_back, "", 0, 12);
        rig.fake(match_build_rules, "rules");
        rig.fake(comp_simulate_match, "simulate");
        rig.fake(slot_panels_rescale, "rescale");
        rig.fake(series_caption_update, "");
    }
    std::string param(uint32_t s, uint32_t j) { return std::to_string(h.read_u16(el(s, j) + element_rec::param2)); }
    std::string calls(const std::string& prefix) { return joined(rig.calls_of(prefix)); }
    // The entrants are stored as signed bytes, so an empty side of -1 is 0xFF in memory.
    void row(uint32_t r, int8_t a, int8_t b) {
        h.write_u8(match_row_at(r) + match_row::first, uint8_t(a));
        h.write_u8(match_row_at(r) + match_row::second, uint8_t(b));
    }
    // Puts the cursor on a match element for row r: the row number sits in the low byte of the
    // code, so row 3 gives 0x0503. The element must also carry the kNextMatch action.
    void select(uint32_t s, uint32_t j, uint32_t r) {
        on_screen(s, int32_t(j));
        target(s, j, act::kNextMatch);
        h.write_u16(el(s, j) + element_rec::code, uint16_t(0x0500 | r));
        // 9 is a filler, different from the 0 and 1 that mark the two sides, so an untouched
        // element can be told from a marked one.
        for (uint32_t k = 0; k < kElements; ++k) h.write_u16(el(s, k) + element_rec::param2, 9);
        // Element 3 of screen 14 is the same memory as element 43 of screen 13: 13 * 40 + 43 = 14
        // * 40 + 3. It gets the filler as well so that a write past the end would be seen.
        h.write_u16(el(14, 3) + element_rec::param2, 9);
    }
    static void run(const std::vector<WorkCase>& cases) {
        for (const WorkCase& c : cases) {
            SCOPED_TRACE(c.what);
            c.run();
            EXPECT_EQ(c.seen(), c.want);
        }
    }
};

TEST_F(ScreenInput, InputWorkCases) {
    const std::vector<WorkCase> cases = {
        // Entrants 2 and 5 of row 3 mark elements 7 and 13; entrant 20 would be element 43, past
        // the screen's 40 (the next screen's element 3 in memory): nothing is written there.
        {"13, a match",
         [&] {
             select(13, 1, 3);
             // Entrant e belongs to element 2e + 3 on this screen, so 2 gives 7 and 5 gives 13.
             // The first side is marked 0 and the second 1, which makes the "01" of the expected
             // text.
             row(3, 2, 5);
             frame();
         },
         [&] {
             return std::to_string(h.read_s32(game::data::fe_series_row)) + " " + param(13, 7) + param(13, 13) + " " +
                    calls("hint") + " " + calls("card");
         },
         "3 01 hint(" + fe_test::hex(el(13, 1)) + ") card()"},
        {"13, an entrant past the elements",
         [&] {
             select(13, 1, 4);
             // Entrant 20 would give 2 * 20 + 3 = 43, which is out of range. Entrant 0 gives
             // element 3 and is still marked 1 as the second side, so the text is "19": one mark
             // and one untouched filler.
             row(4, 20, 0);
             frame();
         },
         [&] { return param(13, 3) + param(14, 3); }, "19"},
        // Screen 16 cuts the entrants to their low byte: none (-1) is 255, which marks nothing.
        {"16, a match",
         [&] {
             select(16, 20, 2);
             // On screen 16 entrant e belongs to element e + 1, so 3 and 4 mark elements 4 and 5.
             // The second side's entrant is also stored in the second word of comp_match_sides.
             row(2, 3, 4);
             frame();
         },
         [&] {
             return param(16, 4) + param(16, 5) + " " + std::to_string(h.read_s32(game::data::comp_match_sides + 4));
         },
         "01 4"},
        {"16, an empty side",
         [&] {
             select(16, 20, 2);
             // The empty side must not stop the other one: 255 is stored as the first side, and
             // entrant 1 still gets its mark on element 2.
             row(2, -1, 1);
             frame();
         },
         [&] { return std::to_string(h.read_s32(game::data::comp_match_sides)) + " " + param(16, 2); }, "255 1"},
        {"16, a database series' layer",
         [&] {
             select(16, 20, 2);
             h.write_u16(game::data::menu_mode_word, 0x8004);
             h.write_u32(game::data::menu_db_entry, 0x80400000);
             // The layer number is read from the entry at offset 10. 222 is DE in the log.
             h.write_u16(0x80400000 + 10, 222);
             frame();
             // Cleared after the frame so that the later cases do not run as a database series.
             // The log is not affected, so the layer calls can still be read.
             h.write_u16(game::data::menu_mode_word, 0);
         },
         [&] { return calls("layer(DE"); }, "layer(DE,0) layer(DE,0)"}, // the input work's and the after-work's
        {"15, the league cursor",
         [&] {
             on_screen(15, 33);
             // The direction goes in as a repeat and not as a press. The league cursor receives
             // that word unchanged, which is the 200 in the log.
             frame(0, kButtonLeft);
         },
         [&] { return calls("league_cursor"); }, "league_cursor(200)"},
        {"15, database series: the cursor still",
         [&] {
             on_screen(15, 33);
             h.write_u16(game::data::menu_mode_word, 0x8005);
             frame(0, kButtonLeft);
             h.write_u16(game::data::menu_mode_word, 0);
         },
         [&] { return calls("league_cursor"); }, "league_cursor(0)"},
        // Screen 14: the count follows one controller; element 1 steps towards 4 - 3.
        {"14",
         [&] {
             on_screen(14);
             set_value(14, 0, 3);
             set_value(14, 1, 0);
             frame();
         },
         [&] {
             return std::to_string(int8_t(h.read_u8(el(14, 0) + element_rec::requested))) + " " +
                    std::to_string(int8_t(h.read_u8(el(14, 1) + element_rec::requested))) + " " +
                    std::to_string(h.read_u16(el(14, 2) + element_rec::code));
         },
         "1 1 278"},
        {"22, the played match",
         [&] {
             on_screen(22, 1);
             // Set to 5 to show that this request leaves the counter alone. The request of screen
             // 34, in a later case, sets it back to 0.
             h.write_u32(data::request_counter, 5);
             frame();
         },
         [&] {
             return std::to_string(h.read_s32(data::request_code)) + " " +
                    std::to_string(h.read_s32(data::request_counter));
         },
         "67 5"},
        {"22, start",
         [&] {
             // The case before left request 67 standing, so it is cleared for the start to be
             // tested by itself.
             h.write_u32(data::request_code, 0);
             on_screen(22, 2);
             frame();
         },
         [&] { return std::to_string(screen()) + " " + std::to_string(h.read_s32(game::data::fe_exit_word)); }, "35 1"},
        // A match among computer entrants is decided at once, and the screen goes back.
        {"22, start among computers",
         [&] {
             h.write_u32(game::data::fe_exit_word, 0);
             on_screen(22, 2);
             h.write_u32(game::data::series_flags, 1);
             // No slot has a controller now, which makes this a match among computer entrants.
             // Together with the history entry below it sends the machine back to 16 instead of on
             // to 35.
             for (uint32_t i = 0; i < 4; ++i) h.write_u32(game::data::slot_pad + 4 * i, 0);
             h.write_u16(data::menu_history, 16);
             h.write_u16(data::menu_history_depth, 1);
             // The expected text groups the calls by name. It proves one call to each of the three
             // routines, but says nothing about their order.
             frame();
         },
         [&] { return std::to_string(screen()) + " " + calls("rules") + calls("simulate") + calls("rescale"); },
         "16 rules()simulate()rescale()"},
        {"22, start while locked",
         [&] {
             on_screen(22, 2);
             // A nonzero speed on the start element holds the screen where it is, although the
             // cursor is on it as in the two cases above.
             h.write_u16(el(22, 2) + element_rec::value_speed, 1);
             frame();
         },
         [&] { return std::to_string(screen()); }, "22"},
        {"34 raises its parameter",
         [&] {
             on_screen(34, 3);
             // The request code comes straight from the parameter of the element under the cursor.
             // B is pressed in the same frame and must do nothing: no sound, and the screen stays
             // 34.
             h.write_u16(el(34, 3) + element_rec::param2, 77);
             h.write_u32(data::request_counter, 9);
             frame(kButtonB);
         },
         [&] {
             return std::to_string(h.read_s32(data::request_code)) + " " +
                    std::to_string(h.read_s32(data::request_counter)) + " " + sound() + " " + std::to_string(screen());
         },
         "77 0 - 34"},
        {"26, L",
         [&] {
             h.write_u32(data::request_code, 0);
             on_screen(26);
             // The page step gets a direction: L passes -1, logged as FFFFFFFF, and R passes 1.
             frame(kButtonL);
         },
         [&] { return calls("page") + " " + sound(); }, "page(FFFFFFFF) 1033"},
        {"26, R",
         [&] {
             on_screen(26);
             frame(kButtonR);
         },
         [&] { return calls("page") + " " + sound(); }, "page(1) 1033"},
        {"27",
         [&] {
             on_screen(27);
             frame();
         },
         [&] { return calls("card_text") + " " + calls("show"); }, "card_text(FFFFFFFF) show(80123450,88,B4)"},
        // B: on 13 only on the element that leaves; on 30 the custom list says where to.
    };
    run(cases);
}

TEST_F(ScreenInput, WhatBDoes) {
    const std::vector<WorkCase> cases = {
        {"B on 13",
         [&] {
             on_screen(13, 4);
             // An ordinary action number. B must not leave screen 13 from such an element, while
             // in the next case the kTeamSidePick action on the same element lets it.
             target(13, 4, 1000);
             frame(kButtonB);
         },
         [&] { return std::to_string(screen()); }, "13"},
        {"B on 13's exit",
         [&] {
             on_screen(13, 4);
             target(13, 4, act::kTeamSidePick);
             h.write_u16(data::menu_history, 9);
             h.write_u16(data::menu_history_depth, 1);
             frame(kButtonB);
         },
         [&] { return std::to_string(screen()) + " " + sound(); }, "9 1037"},
        {"B on 30",
         [&] {
             on_screen(30);
             h.write_u32(data::menu_save_scan_pos, 0);
             // The probe has to succeed here, because a failing probe sends screen 30 back by
             // itself and would hide what B does.
             rig.answer(save_pak_probe, "", 0, 0);
             frame(kButtonB);
         },
         [&] { return std::to_string(screen()) + " " + std::to_string(h.read_s16(data::menu_forward_move)); }, "12 1"},
        {"B on 12 and 21: ignored",
         [&] {
             on_screen(12);
             frame(kButtonB);
             on_screen(21);
             frame(kButtonB);
         },
         [&] { return std::to_string(screen()); }, "21"},
    };
    run(cases);
}

// The screens' entry work and after-work, with the routines they call as stand-ins.
class ScreenEntry : public ScreenWork {
protected:
    ScreenEntry() {
        rig.fake(fe_set_music_volume, "music_volume", 2);
        rig.fake(fe_set_sfx_volume, "sfx_volume", 2);
        rig.fake(stats_fill_category_screen, "category", 1);
        rig.fake(menu_stats_page_step, "page", 1);
        rig.fake(ranking_screen_enter, "ranking");
        rig.fake(options_screen_setup, "options");
        rig.fake(team_order_apply_swaps, "swaps", 1);
        rig.fake(slot_pads_from_sides, "pads_from_sides");
        rig.fake(scene_request_model, "model", 1);
        // The answer 0 means that an entry does not fit the mode, so the preview on screen 30 is
        // expected to be greyed.
        rig.answer(custom_entry_fits_mode, "fits", 1, 0);
    }
    std::string calls(const std::string& prefix) { return joined(rig.calls_of(prefix)); }
    // Reaches a screen the way a player does, by pressing A on an element that leads there. The
    // change of screen and the entry work both happen in this one frame, so results can be read at
    // once.
    void enter(uint32_t from, int32_t cur, uint32_t to) {
        on_screen(from, cur);
        target(from, uint32_t(cur), int16_t(to));
        frame(kButtonA);
    }
    // Reads the requested byte, where the after-work writes a new value first. value() reads the
    // target byte instead, which may lag behind.
    std::string raw(uint32_t s, uint32_t j) {
        return std::to_string(int8_t(h.read_u8(el(s, j) + element_rec::requested)));
    }
    // The coordinates are compared as raw 32-bit words, so it does not matter how they are
    // encoded. place() writes 0x11 and 0x22, which a copied position shows as 11,22.
    std::string position(uint32_t s, uint32_t j) {
        return fe_test::hex(h.read_u32(el(s, j) + element_rec::x)) + "," +
               fe_test::hex(h.read_u32(el(s, j) + element_rec::y));
    }
    void place(uint32_t s, uint32_t j) {
        h.write_u32(el(s, j) + element_rec::x, 0x11);
        h.write_u32(el(s, j) + element_rec::y, 0x22);
    }
    static void run(const std::vector<WorkCase>& cases) {
        for (const WorkCase& c : cases) {
            SCOPED_TRACE(c.what);
            c.run();
            EXPECT_EQ(c.seen(), c.want);
        }
    }
};

TEST_F(ScreenEntry, EntryWorkCases) {
    const std::vector<WorkCase> cases = {
        {"enter 18, stereo",
         [&] {
             // The option's sense is turned round on the way to the audio call: 0 asks for
             // stereo(1), and the 1 of the next case asks for stereo(0).
             h.write_u8(game::data::game_options + 4, 0);
             enter(4, 0, 18);
         },
         [&] { return calls("options") + calls("stereo") + std::to_string(h.read_s32(data::menu_last_stereo)); },
         "options()stereo(1)0"},
        {"enter 18, mono",
         [&] {
             h.write_u8(game::data::game_options + 4, 1);
             enter(4, 0, 18);
         },
         [&] { return calls("stereo"); }, "stereo(0)"},
        {"enter 19",
         [&] {
             // Entry passes the settings on from their elements, the music volume from element 2
             // and the effects volume from element 4. They must be set before the screen is
             // entered.
             set_value(19, 2, 3);
             set_value(19, 4, 5);
             enter(4, 0, 19);
         },
         [&] { return calls("music_volume") + calls("sfx_volume"); }, "music_volume(3,0)sfx_volume(5,0)"},
        {"enter 20", [&] { enter(4, 0, 20); }, [&] { return std::to_string(cursor(20)); }, "1"},
        {"enter 28 from 26's element 3", [&] { enter(26, 3, 28); }, [&] { return calls("category"); }, "category(2)"},
        {"enter 29",
         [&] {
             // A scroll left over from another list. Entry must bring it back to 0, or the ranking
             // would open in the middle.
             h.write_u32(data::menu_list_scroll, 7);
             enter(4, 0, 29);
         },
         [&] { return calls("ranking") + std::to_string(h.read_s32(data::menu_list_scroll)); }, "ranking()0"},
        // Screen 5: the total follows the entrants' sum (1 + 2 + 0) one step a frame.
    };
    run(cases);
}

TEST_F(ScreenEntry, AfterWorkCases) {
    const std::vector<WorkCase> cases = {
        {"after 5",
         [&] {
             on_screen(5, 3);
             // With three entrants the sum is taken over elements 1, 3 and 5.
             h.write_u16(game::data::comp_entrant_count, 3);
             set_value(5, 1, 1);
             set_value(5, 3, 2);
             set_value(5, 5, 0);
             // The sum is 1 + 2 + 0 = 3 while the total stands at 1, so one frame may raise the
             // requested total to 2 and no further.
             set_value(5, 18, 1);
             // Element 3 is under the cursor, and element 19 is expected to take over its
             // position.
             place(5, 3);
             frame();
         },
         [&] {
             return raw(5, 18) + " " + position(5, 19) + " " +
                    std::to_string(h.read_u16(el(5, 16) + element_rec::code));
         },
         "2 11,22 278"},
        {"after 5, the total animating",
         [&] {
             // The requested total is still 2 from the case before. With shown behind it the
             // element counts as moving, so the total must wait at 2 although the sum is 3.
             h.write_u8(el(5, 18) + element_rec::shown, 0);
             frame();
         },
         [&] { return raw(5, 18); }, "2"},
        {"after 11",
         [&] {
             on_screen(11, 1);
             place(11, 1);
             frame();
         },
         [&] { return position(11, 4); }, "11,22"},
        {"after 13, the order",
         [&] {
             on_screen(13, 2);
             // The swap routine receives the whole screen record, as the expected address shows,
             // and not the element under the cursor.
             frame();
         },
         [&] { return calls("swaps") + calls("layer(A0"); }, "swaps(" + fe_test::hex(screen_at(13)) + ")layer(A0,0)"},
        {"after 13",
         [&] {
             on_screen(13, 5);
             frame();
         },
         [&] { return calls("layer(A3"); }, "layer(A3,0)"},
        {"after 15",
         [&] {
             on_screen(15, 5);
             frame();
         },
         [&] { return calls("layer(A5"); }, "layer(A5,0)"},
        {"after 16",
         [&] {
             on_screen(16, 5);
             frame();
         },
         [&] { return calls("layer(A4"); }, "layer(A4,0)"},
        {"after 17, setting 14 on",
         [&] {
             on_screen(17, 14);
             // Settings 6 and 14 are tied: 14 cannot be on while 6 is off. The one under the
             // cursor wins and the other follows, so here 6 is raised to 1, and in the next case
             // turning 6 off clears 14.
             set_value(17, 14, 1);
             set_value(17, 6, 0);
             frame();
         },
         [&] { return raw(17, 6); }, "1"},
        {"after 17, setting 6 off",
         [&] {
             on_screen(17, 6);
             set_value(17, 6, 0);
             set_value(17, 14, 1);
             frame();
         },
         [&] { return raw(17, 14); }, "0"},
        {"after 19, music edited",
         [&] {
             on_screen(19, 2);
             set_value(19, 2, 4);
             // Only the requested byte moves on, which is how an edit made in this frame looks.
             // The volume must take this new 5 and not the 4 still shown.
             h.write_u8(el(19, 2) + element_rec::requested, 5);
             frame();
         },
         [&] { return calls("music_volume"); }, "music_volume(5,0)"},
        {"after 19, the output mode",
         [&] {
             on_screen(19, 0);
             // Differs from the element's new value 1, which makes the after-work call the audio
             // routine. It then stores the 1 here, so that the next frame sees no change.
             h.write_u32(data::menu_last_stereo, 0);
             set_value(19, 0, 1);
             frame();
         },
         [&] { return calls("stereo") + std::to_string(h.read_s32(data::menu_last_stereo)); }, "stereo(0)1"},
        {"after 22",
         [&] {
             on_screen(22, 4);
             h.write_u16(el(22, 4) + element_rec::code, 0x0D02);
             // Element 21 is expected to follow the cursor, so it must end up with the position
             // given to element 4.
             place(22, 4);
             frame();
         },
         [&] { return calls("pads_from_sides") + position(22, 21); }, "pads_from_sides()11,22"},
        // Screen 30's preview takes the entry under the cursor, greyed when it does not fit.
        {"after 30",
         [&] {
             h.write_u32(data::menu_save_scan_pos, 0);
             rig.answer(save_pak_probe, "", 0, 0);
             on_screen(30, 2);
             // The low byte is the entry number. The preview keeps its own high byte and takes
             // over the 03, so 7900 becomes 7903, and the same 3 is passed to the fit check.
             h.write_u16(el(30, 2) + element_rec::code, 0x7803);
             h.write_u16(el(30, 18) + element_rec::code, 0x7900);
             h.write_u16(el(30, 18) + element_rec::param2, 1);
             frame();
         },
         [&] {
             return fe_test::hex(h.read_u16(el(30, 18) + element_rec::code)) + " " + calls("fits") + " " +
                    std::to_string(h.read_u16(el(30, 18) + element_rec::flags) & kElDimmed);
         },
         "7903 fits(3) 64"},
        {"after 30, no entry",
         [&] {
             h.write_u16(el(30, 2) + element_rec::code, 0x0100);
             frame();
         },
         [&] { return fe_test::hex(h.read_u16(el(30, 18) + element_rec::code)); }, "790F"},
        // Screen 32: entrant row 0's wrestler in the viewer, options 0 and 2 offered.
        {"after 32",
         [&] {
             on_screen(32, 0);
             // 42 is logged as 2A when the model is requested.
             h.write_u16(entrant_at(0) + entrant::character, 42);
             h.write_u8(entrant_at(0) + entrant::variant, 2);
             // Bit i offers option i, which has the two elements 8 + 2i and 9 + 2i. Bit 1 is
             // clear, so elements 10 and 11 are greyed, and elements 8 to 13 read "ssggss".
             h.write_u32(data::fe_view_variant_mask, 0b101);
             // The low bytes of the codes of elements 4 and 6 become the look's first two words in
             // swapped order: the 7 goes to offset 4 and the 9 to offset 0.
             h.write_u16(el(32, 4) + element_rec::code, 0x0507);
             h.write_u16(el(32, 6) + element_rec::code, 0x0609);
             // The three option values are taken from elements 8, 10 and 12. Element 10 is left
             // alone, which gives -3, 0 and 4, and the sign has to survive the widening from a
             // byte.
             h.write_u8(el(32, 8) + element_rec::requested, uint8_t(-3));
             h.write_u8(el(32, 12) + element_rec::requested, 4);
             frame();
         },
         [&] {
             std::string s = calls("model") + " " + std::to_string(h.read_s32(data::fe_view_mode)) + " " +
                             std::to_string(h.read_s32(data::preview_variant)) + " " +
                             std::to_string(h.read_s32(data::fe_view_look + 4)) + "," +
                             std::to_string(h.read_s32(data::fe_view_look)) + " ";
             for (uint32_t i = 0; i < 3; ++i) s += std::to_string(h.read_s32(data::fe_view_look + 0xC + 4 * i)) + ",";
             for (uint32_t j = 8; j <= 13; ++j)
                 s += (h.read_u16(el(32, j) + element_rec::flags) & kElDimmed) ? "g" : "s";
             return s;
         },
         "model(2A) -3 2 7,9 -3,0,4,ssggss"},
    };
    run(cases);
}

TEST_F(ScreenWork, PreWorkCases) {
    const auto layers = [&]() { return joined(rig.calls_of("layer(")); };
    // Entry k gets layer 0x20 + k, so the last digit in the log tells which entry of the title
    // table was used.
    for (uint32_t k = 0; k < 8; ++k) h.write_u16(title_layer_at(k), uint16_t(0x20 + k));
    const std::vector<WorkCase> cases = {
        {"title",
         [&] {
             on_screen(0);
             // An odd leftover alpha. The frame has to bring it to 255 in one go, without a fade.
             h.write_u8(el(0, 1) + element_rec::alpha, 3);
             h.write_u32(data::menu_title_idle, 100);
             frame();
         },
         [&] { return std::to_string(h.read_u8(el(0, 1) + element_rec::alpha)); }, "255"},
        {"17, settings",
         [&] {
             on_screen(17, 3);
             frame();
         },
         [&] { return layers(); }, "layer(42,0) layer(20,0)"},
        {"17, on element 21",
         [&] {
             on_screen(17, 21);
             frame();
         },
         [&] { return layers(); }, "layer(42,0) layer(21,0)"},
        // A database series: its title by the entry's first byte (0x35: 3 + 2).
        {"17, database series",
         [&] {
             on_screen(17, 3);
             h.write_u16(game::data::menu_mode_word, 0x8001);
             h.write_u32(game::data::menu_db_entry, 0x80400000);
             // The sum of 5 picks entry 5 of the title table, which is layer 25 in the log.
             h.write_u8(0x80400000, 0x35);
             frame();
         },
         [&] { return layers(); }, "layer(43,0) layer(25,0)"},
        {"17, database series without its entry",
         [&] {
             // The screen and the mode are still those of the case above. Without an entry the
             // title cannot be looked up, so just the layer 43 remains.
             h.write_u32(game::data::menu_db_entry, 0);
             frame();
             h.write_u16(game::data::menu_mode_word, 0);
         },
         [&] { return layers(); }, "layer(43,0)"},
        {"18, kind 7",
         [&] {
             on_screen(18);
             h.write_u16(game::data::menu_mode_word, 7);
             frame();
             // Put back to 0 so that the next case sees screen 18 in an ordinary mode, where layer
             // 45 takes the place of 44.
             h.write_u16(game::data::menu_mode_word, 0);
         },
         [&] { return layers(); }, "layer(44,0)"},
        {"18",
         [&] {
             on_screen(18);
             frame();
         },
         [&] { return layers(); }, "layer(45,0)"},
        // Pre-work runs before the element has settled.
        {"2, unsettled",
         [&] {
             on_screen(2);
             h.write_u8(el(2, 0) + element_rec::alpha, 0);
             frame();
         },
         [&] { return layers(); }, "layer(64,0)"},
    };
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        EXPECT_EQ(c.seen(), c.want);
    }
}

} // namespace
