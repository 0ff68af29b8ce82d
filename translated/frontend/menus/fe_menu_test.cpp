// The menus: screens and elements built from their definitions (pool, links, initial values, the
// scene tree), and the menu frame: pulse, alternating halves, the leave transition and fade, the
// frame results, value wrap-around, screens fading out of the tree, and every element's list
// checked as the microcode would read it.
#include <gtest/gtest.h>

#include "../../tests/fe_fixture.hpp"

namespace {

using namespace frontend;
namespace sn = game::scene_node;

class Menus : public ::testing::Test {
protected:
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    // Tests that alter definitions or the fix-up table plant the data and call the set-up
    // themselves, since the build reads those while it runs; the rest use this shortcut.
    void start(uint32_t screens = 3, uint32_t per_screen = 4) {
        rig.plant_menu_data(screens, per_screen);
        rig.menu_setup();
    }
};

TEST_F(Menus, BuildLaysTheElementsOutInPoolOrderAndLinksTheTree) {
    rig.plant_menu_data(3, 4);
    // Screen 1: element 0 links element 2, element 1 links past the screen, element 3 has the
    // unit-1 value and a wrap range with initial value 3.
    const uint32_t d1 = h.read_u32(screen_def_at(1));
    h.write_u16(d1 + element_def::link, 2);
    h.write_u16(d1 + element_def::kBytes + element_def::link, 9);
    h.write_u8(d1 + 3 * element_def::kBytes + element_def::unit, 1);
    h.write_u16(d1 + 3 * element_def::kBytes + element_def::flags, 0x3A);
    h.write_u8(screen_def_at(1) + screen_def::current, 2);
    // 0xFE is stored to prove that the byte is read as signed: the record must hold -2, not 254.
    h.write_u8(screen_def_at(1) + screen_def::scroll, 0xFE);
    // Initial values: screen 1 element 3 = 4; an entry naming a missing element; then the end; an
    // entry after the end is never applied.
    const uint16_t fix[] = {1, 3, 0x0004, 0, 2, 7, 0x0005, 0, uint16_t(kFixupEnd), 0, 0, 0, 0, 0, 0x0009, 0};
    // Entries are four halfwords long: screen, element, value and one more. The last names element
    // 0 of screen 0 with value 9, which must not appear because the end entry stands before it.
    h.write_halfwords(data::element_value_fixups, fix);
    std::string log;
    testing::internal::CaptureStderr();
    rig.menu_setup();
    log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(h.read_u16(data::menu_element_count), 12u);
    const uint32_t pool = h.read_u32(data::menu_element_pool);
    // Screen 3 has no elements, so n = 3 checks that its pointer is the one just past the twelve
    // records in use.
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(h.read_u32(screen_at(n) + screen_rec::elements), pool + element_rec::kBytes * std::min(4 * n, 12u));
    const uint32_t e10 = rig.element(1, 0), e11 = rig.element(1, 1), e13 = rig.element(1, 3);
    EXPECT_EQ(h.read_u32(e10 + element_rec::linked), rig.element(1, 2));
    EXPECT_EQ(h.read_u32(e11 + element_rec::linked), 0u) << "a link past the screen's elements is refused";
    EXPECT_NE(log.find("links element 9 of 4"), std::string::npos) << log;
    EXPECT_EQ(h.read_u32(rig.element(0, 0) + element_rec::linked), 0u);
    // Initial values: unit 1 stores x 64, while elem_scale_value gives x 128.
    EXPECT_EQ(h.read_u8(e13 + element_rec::requested), 4);
    // The two scales differ on purpose in this check: the value 4 is stored as 256 by the build,
    // while the scaling function answers 512.
    EXPECT_EQ(h.read_s16(e13 + element_rec::value), 4 * 64);
    h.call(elem_scale_value, {e13, 4});
    EXPECT_EQ(h.v0_s32(), 4 * 128);
    EXPECT_NE(log.find("screen 2 element 7"), std::string::npos) << log;
    EXPECT_EQ(h.read_u8(rig.element(0, 0) + element_rec::requested), 15) << "the entry after the end is not applied";
    EXPECT_EQ(h.read_u16(e13 + element_rec::flags), 0x3A00);
    // Records as the build leaves them.
    EXPECT_EQ(h.read_f32(e11 + element_rec::x), 10.0f);
    EXPECT_EQ(h.read_f32(e11 + element_rec::y), 20.0f);
    EXPECT_EQ(h.read_f32(e11 + element_rec::scale), 1.0f);
    EXPECT_EQ(h.read_s16(e11 + element_rec::level), 255);
    EXPECT_EQ(h.read_u16(e11 + element_rec::layer), 201);
    EXPECT_EQ(h.read_s16(screen_at(1) + screen_rec::current), 2);
    EXPECT_EQ(h.read_s16(screen_at(1) + screen_rec::scroll), -2);
    EXPECT_EQ(h.read_s16(screen_at(0) + screen_rec::header), 0) << "screen 0 settled on its own header";
    EXPECT_EQ(h.read_s16(screen_at(1) + screen_rec::header), 5);
    // The tree: root -> header -> frame -> screen 0 -> ... -> screen 35; elements under screens.
    EXPECT_EQ(h.read_u32(data::menu_root_node + sn::child), data::menu_header_node);
    EXPECT_EQ(h.read_u32(data::menu_header_node + sn::sibling), data::menu_frame_node);
    EXPECT_EQ(h.read_u32(data::menu_frame_node + sn::sibling), screen_at(0) + screen_rec::node);
    EXPECT_EQ(h.read_u32(data::menu_frame_node + sn::display_list), data::default_dl);
    EXPECT_EQ(h.read_u32(data::menu_frame_node + sn::vertices), data::default_vtx);
    EXPECT_EQ(h.read_u8(data::menu_frame_node + sn::kind), 69);
    // All 36 screens are linked, although just three have elements here.
    EXPECT_EQ(h.read_u32(screen_at(34) + screen_rec::node + sn::sibling), screen_at(35) + screen_rec::node);
    EXPECT_EQ(h.read_u32(screen_at(35) + screen_rec::node + sn::sibling), 0u);
    EXPECT_EQ(h.read_u32(screen_at(35) + screen_rec::node + sn::parent), data::menu_root_node);
    EXPECT_EQ(h.read_u32(screen_at(1) + screen_rec::node + sn::child), e10 + element_rec::node);
    EXPECT_EQ(h.read_u32(e10 + element_rec::node + sn::sibling), e11 + element_rec::node);
    EXPECT_EQ(h.read_u32(e13 + element_rec::node + sn::sibling), 0u) << "the last element has no sibling";
    EXPECT_EQ(h.read_u32(e13 + element_rec::node + sn::parent), screen_at(1) + screen_rec::node);
    // A screen without elements points at the next pool record.
    EXPECT_EQ(h.read_u32(screen_at(5) + screen_rec::node + sn::child),
              pool + element_rec::kBytes * 12 + element_rec::node);
    // Elements are listed for rendering, hidden until drawn.
    const uint32_t rec = h.read_u32(e11 + element_rec::node + sn::first_rec);
    // Asserted rather than expected, because the address is read through on the next line.
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(h.read_u32(rec) & 0x80, 0x80u);
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 2u + 12u);
}

TEST_F(Menus, ThePoolHoldsAt599ElementsAndTheFixUpTableIsBoundedByTheScreenTable) {
    // Three screens of 200 ask for one element more than the pool has, so the last screen has to
    // lose exactly one.
    rig.plant_menu_data(3, 200);                                // 600 asked for
    // Overwriting the end entry forces the build to stop at a limit of its own instead of running
    // on through memory.
    h.write_u16(data::element_value_fixups + fixup::screen, 0); // no end entry at all
    testing::internal::CaptureStderr();
    rig.menu_setup();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.read_u16(data::menu_element_count), 599u);
    EXPECT_NE(log.find("holds 599 elements; screen 2"), std::string::npos) << log;
    EXPECT_NE(log.find("no end entry"), std::string::npos) << log;
    // The frame walks only what the pool holds.
    EXPECT_EQ(rig.menu_frame(), 0);
    EXPECT_TRUE(rig.check_element_lists().empty());
}

TEST_F(Menus, PulseStartsAt250AndTheHalvesAlternate) {
    start();
    const uint32_t buffer = h.read_u32(data::menu_dl_buffer), vertices = h.read_u32(data::fe_vertex_pool);
    std::vector<uint32_t> halves, counts, pulses;
    for (int f = 0; f < 4; ++f) {
        rig.menu_frame();
        const uint32_t half = h.read_u32(data::menu_dl_half);
        halves.push_back(half);
        counts.push_back(h.read_u8(data::menu_pulse_count));
        pulses.push_back(h.read_u8(data::menu_pulse));
        // The vertex half must follow the display list half, so both are checked against the same
        // index.
        EXPECT_EQ(h.read_u32(data::fe_vertex_pool_next), vertices + kVertexHalfBytes * half);
        EXPECT_EQ(h.read_u32(buffer + kDlHalfBytes * half), 0xB8000000u) << "each half starts with an end";
        EXPECT_TRUE(rig.check_element_lists().empty());
    }
    // The first frame switches before drawing, so it uses half 1.
    EXPECT_EQ(halves, (std::vector<uint32_t>{1, 0, 1, 0}));
    // The counter wraps from 0 to 250 and falls by 24 while its bit 7 is set: a rising pulse.
    EXPECT_EQ(counts, (std::vector<uint32_t>{250, 226, 202, 178}));
    // The pulse is twice the distance of the counter from 255: 250 gives 10, 226 gives 58, 202
    // gives 106 and 178 gives 154.
    EXPECT_EQ(pulses, (std::vector<uint32_t>{10, 58, 106, 154}));
}

TEST_F(Menus, ALeaveFromT1Takes44FramesToReach1055WithTheFadeAt255) {
    start();
    h.write_u32(game::data::fe_exit_word, 1);
    int frames = 0;
    int32_t result = 0;
    std::vector<int32_t> fades;
    // The limit of 100 frames ends the loop if the word never reaches the hold value; the count
    // below then fails instead of the test hanging.
    while (h.read_s32(game::data::fe_exit_word) != kLeaveHold && frames < 100) {
        result = rig.menu_frame();
        fades.push_back(h.read_s32(data::menu_fade));
        ++frames;
        if (h.read_s32(game::data::fe_exit_word) != kLeaveHold) {
            EXPECT_EQ(result, 0);
        }
    }
    // The word grows by 24 a frame. After 43 frames it is 1 + 43 * 24 = 1033, and the 44th would
    // give 1057, so it stops at 1055.
    EXPECT_EQ(frames, 44);
    // The fade is the part of the word above 800, so the hold value gives 1055 - 800 = 255.
    EXPECT_EQ(h.read_s32(data::menu_fade), 255);
    // Index 32 is the 33rd frame: 1 + 33 * 24 = 793, still below 800. One frame later the word is
    // 817 and the fade 17.
    EXPECT_EQ(fades[32], 0) << "T = 793: no fade yet";
    EXPECT_EQ(fades[33], 817 - 800);
    EXPECT_EQ(result, 1) << "screen 0 leaves at 1055";
    EXPECT_TRUE(rig.check_element_lists().empty());
}

TEST_F(Menus, FrameResultsOfTheLeaveWord) {
    start();
    struct Case {
        const char* what;
        int32_t t;
        int16_t screen;
        uint32_t camera; // anim_start_transition's answer: 0 idle
        int32_t restart;
        int32_t want;
        int32_t phase;
    };
    // Columns are the name, leave word, screen, camera answer, restart word, expected result and
    // expected phase. The two cases on screen 35 differ in the camera answer alone, which decides
    // between staying on 35 and leaving with 1.
    const Case cases[] = {
        {"idle", 0, 0, 0, 0, 0, 1},
        {"2110 leaves on any screen", kLeaveNow, 7, 0, 0, 1, 1},
        {"2110 with a restart asked for", kLeaveNow, 7, 0, -1, 1, -1},
        {"negative restarts", -5, 0, 0, 0, -1, 1},
        {"1055 on screen 35, camera idle", kLeaveHold, 35, 0, 0, 35, 1},
        {"1055 on screen 35, camera moving", kLeaveHold, 35, uint32_t(-1), 0, 1, 1},
        {"1055 elsewhere", kLeaveHold, 3, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every input, the phase included, is written again for each case, so that nothing a
        // previous frame left behind can decide the result.
        h.write_u32(game::data::fe_exit_word, uint32_t(c.t));
        h.write_u16(game::data::menu_screen_id, uint16_t(c.screen));
        h.write_u32(data::menu_title_idle, uint32_t(c.restart));
        h.write_u32(game::data::fe_phase, 1);
        // The transition call is faked so that the camera's state is an input of the case and
        // needs no real animation.
        rig.answer(anim_start_transition, "", 0, c.camera);
        EXPECT_EQ(rig.menu_frame(), c.want);
        EXPECT_EQ(h.read_s32(game::data::fe_exit_word), c.t) << "no change at these values";
        EXPECT_EQ(h.read_s32(game::data::fe_phase), c.phase);
    }
}

TEST_F(Menus, ValueRangesWrapAndInvisibleElementsSnapToTheTarget) {
    start(1, 3);
    const uint32_t e = rig.element(0, 1);
    // The two digits of 0x3A are the ends of the range, 3 and 10: one past 10 becomes 3 and one
    // before 3 becomes 10.
    h.write_u16(e + element_rec::flags, 0x3A00);
    h.write_u32(game::data::fe_exit_word, 0);
    for (int i = 0; i < 20; ++i) rig.menu_frame(); // fade in
    // The element has to be fully visible first. An invisible one would snap to its target, and
    // the movement tested below would not take place.
    ASSERT_EQ(h.read_u8(e + element_rec::alpha), 255);
    struct Case {
        int8_t from, ask, want;
    };
    for (const Case c : {Case{10, 11, 3}, Case{3, 2, 10}, Case{5, 6, 6}}) {
        SCOPED_TRACE(int(c.ask));
        // All three copies and the scaled value start out equal, so the element is at rest and the
        // request below is the sole cause of movement.
        for (uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
            h.write_u8(e + off, uint8_t(c.from));
        h.write_u16(e + element_rec::value, uint16_t(c.from * 64));
        h.write_u8(e + element_rec::requested, uint8_t(c.ask));
        // Waits for the shown value, up to 30 frames. The checks after it then require the request
        // to have been rewritten to the wrapped number, the scaled value to be exact and the speed
        // to be 0.
        for (int i = 0; i < 30 && int8_t(h.read_u8(e + element_rec::shown)) != c.want; ++i) rig.menu_frame();
        EXPECT_EQ(int8_t(h.read_u8(e + element_rec::shown)), c.want);
        EXPECT_EQ(int8_t(h.read_u8(e + element_rec::requested)), c.want);
        EXPECT_EQ(h.read_s16(e + element_rec::value), c.want * 64);
        EXPECT_EQ(h.read_s16(e + element_rec::value_speed), 0);
    }
    // With 0xF0 no wrap applies.
    h.write_u16(e + element_rec::flags, 0xF000);
    // 12 lies above the earlier upper end of 10, so reaching it shows that the old range no longer
    // applies.
    h.write_u8(e + element_rec::requested, 12);
    for (int i = 0; i < 30 && int8_t(h.read_u8(e + element_rec::shown)) != 12; ++i) rig.menu_frame();
    EXPECT_EQ(int8_t(h.read_u8(e + element_rec::shown)), 12);
    // An element on a screen not shown stays invisible and takes its target each frame.
    const uint32_t hidden = rig.element(1, 0);
    EXPECT_EQ(h.read_u8(hidden + element_rec::alpha), 0);
}

TEST_F(Menus, AScreenThatFadedOutLeavesTheTree) {
    start(2, 3);
    for (int i = 0; i < 20; ++i) rig.menu_frame();
    ASSERT_EQ(h.read_u8(rig.element(0, 0) + element_rec::alpha), 255);
    // Screen 1 becomes current and screen 0 leaves its header (the screen logic's doing).
    h.write_u16(game::data::menu_screen_id, 1);
    // Both writes are needed: the current screen changes, and the header of 5 takes screen 0 out
    // of view.
    h.write_u16(screen_at(0) + screen_rec::header, 5);
    const uint32_t child = screen_at(0) + screen_rec::node + sn::child;
    int frames = 0;
    while (h.read_u32(child) != 0 && frames < 40) {
        rig.menu_frame();
        ++frames;
        // Checked in each frame of the fade, since the lists have to stay valid while the screen
        // is on its way out as well as before and after.
        EXPECT_TRUE(rig.check_element_lists().empty());
    }
    EXPECT_EQ(h.read_u32(child), 0u);
    EXPECT_EQ(h.read_u8(rig.element(0, 0) + element_rec::alpha), 0);
    // It was cut the frame after its last element reached 0.
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t rec = h.read_u32(rig.element(0, j) + element_rec::node + sn::first_rec);
        // Having left the tree is not enough; the render records of its elements must also carry
        // the hidden bit.
        EXPECT_EQ(h.read_u32(rec) & 0x80, 0x80u);
    }
    // Cutting screen 0 must not disturb its neighbour, whose first element has to stay linked.
    EXPECT_EQ(h.read_u32(screen_at(1) + screen_rec::node + sn::child), rig.element(1, 0) + element_rec::node);
}

TEST_F(Menus, AnElementDrawsItsSetUpAndTheDispatcherBetween) {
    start(1, 2);
    for (int i = 0; i < 20; ++i) rig.menu_frame();
    const uint32_t e = rig.element(0, 1);
    const uint32_t dl = h.read_u32(e + element_rec::node + sn::display_list);
    // Twelve words are six commands of two words each, ending with the end command.
    const std::vector<uint32_t> words = h.read_words(dl, 12);
    // The expected grey comes from the level in the record, so the comparison holds for whatever
    // level the element has reached. The same byte is used for red, green and blue in the colour
    // word.
    const uint32_t grey = 255 - uint32_t(h.read_s16(e + element_rec::level));
    EXPECT_EQ(words, (std::vector<uint32_t>{0x0400103F, 0x000D1000, 0xE7000000, 0, 0xB900031D, 0x00552048, 0xFB000000,
                                            0x000000FF, 0xFA000000, grey << 24 | grey << 16 | grey << 8 | 0xFF,
                                            0xB8000000, 0}));
    EXPECT_EQ(h.read_u8(e + element_rec::grey), grey);
    // The element's matrix: its position (10, 0, 0) at scale 1.
    EXPECT_FLOAT_EQ(h.read_f32(e + element_rec::node + sn::local + 48), 10.0f);
    EXPECT_NEAR(h.read_f32(e + element_rec::node + sn::local + 0), 1.0f, 1e-4);
}

TEST_F(Menus, AFullHalfDropsTheRestOfAnElementAndStaysEnded) {
    start(1, 6);
    for (int i = 0; i < 20; ++i) rig.menu_frame();
    // The dispatcher of element 2 appends until the half has 6 commands of room left.
    const uint32_t filler = rig.element(0, 2);
    rig.fake(elem_dispatch, "", 0, [filler](uint8_t* rdram, RegisterContext* ctx) {
        if (gpr_u32(ctx, reg::a1) != filler) return;
        uint32_t c = rdram_read_u32(rdram, data::menu_dl_cursor);
        const uint32_t limit = menu_dl_limit(rdram, c);
        while (c + 8 * 6 < limit) game::emit(rdram, c, 0xE7000000, 0);
        // The cursor must be written back, or the commands added here would not count as used
        // room.
        rdram_write_u32(rdram, data::menu_dl_cursor, c);
    });
    testing::internal::CaptureStderr();
    // Two frames are run because the halves alternate, so both of them get filled.
    rig.menu_frame();
    rig.menu_frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rig.check_element_lists().empty()) << testing::PrintToString(rig.check_element_lists());
    const uint32_t last = rig.element(0, 5);
    const uint32_t rec = h.read_u32(last + element_rec::node + sn::first_rec);
    EXPECT_EQ(h.read_u32(rec) & 0x80, 0x80u) << "a dropped element is hidden";
    // A dropped element's list must start with the end command, so that nothing is drawn even if
    // the list is followed.
    EXPECT_EQ(h.read_u32(h.read_u32(last + element_rec::node + sn::display_list)), 0xB8000000u);
    size_t lines = 0;
    for (size_t at = log.find("half is full"); at != std::string::npos; at = log.find("half is full", at + 1)) ++lines;
    // Both frames fill their half, yet the message may appear once at most.
    EXPECT_LE(lines, 1u) << log;
}

TEST_F(Menus, AFailedAllocationBuildsNoMenusAndWritesNothingAtZero) {
    rig.plant_menu_data(2, 3);
    for (const int fail : {0, 1, 2}) {
        SCOPED_TRACE(fail);
        rig.calls().clear();
        // The start of RDRAM is filled with a marker, because an offset added to a null buffer
        // address would land there. The comparison at the end of the round finds any write.
        h.fill(0x80000000, 0x400, 0x6B);
        // The failing allocation is counted from the current total, so the three rounds fail the
        // first, second and third request of the set-up.
        rig.heap_fail_at = rig.heap_count + fail;
        testing::internal::CaptureStderr();
        rig.menu_setup();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("no heap for the menu buffers"), std::string::npos);
        // Three calls are expected whichever request failed. The call list was cleared at the
        // start of the round, so earlier rounds do not add to it.
        EXPECT_EQ(rig.calls_of("heap_free").size(), 3u) << "what was taken is given back";
        EXPECT_EQ(h.read_u32(data::menu_element_pool), 0u);
        h.write_u32(game::data::fe_exit_word, 0);
        EXPECT_EQ(rig.menu_frame(), 0);
        h.write_u32(game::data::fe_exit_word, kLeaveNow);
        EXPECT_EQ(rig.menu_frame(), 1) << "the menus can still be left";
        EXPECT_EQ(h.read_block(0x80000000, 0x400), std::vector<uint8_t>(0x400, 0x6B));
        // Releases the phase so that the next round starts its set-up from a clean state.
        h.call(menu_phase_release);
    }
}

} // namespace

namespace {

TEST_F(Menus, DefinitionsAndVerticesOutsideRdramAreRefused) {
    rig.plant_menu_data(3, 3);
    h.write_u32(screen_def_at(1) + screen_def::elements, 0x10000000); // not a KSEG0 address
    const uint32_t m2 = data::element_model_rec + 2 * element_model::kBytes;
    // Four vertices of 16 bytes starting at 0xBFFFFFF0 would end at 0xC0000030, so the whole range
    // has to be checked against RDRAM and refused.
    h.write_u32(m2 + element_model::vertices, 0xBFFFFFF0);
    h.write_u16(m2 + element_model::count, 4);
    const uint32_t d0 = h.read_u32(screen_def_at(0));
    // Gives element 1 of screen 0 the bad model, so the refusal is tested on a screen that is
    // built and drawn.
    h.write_u8(d0 + element_def::kBytes + element_def::model, 2);
    testing::internal::CaptureStderr();
    rig.menu_setup();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.menu_frame(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("screen 1's element definitions at 10000000 lie outside RDRAM"), std::string::npos) << log;
    EXPECT_EQ(h.read_u16(data::menu_element_count), 6u) << "screens 0 and 2 only";
    // The refused screen takes no records from the pool, so its pointer equals that of the screen
    // after it.
    EXPECT_EQ(rig.element(2, 0), rig.element(1, 0));
    const uint32_t e = rig.element(0, 1);
    EXPECT_EQ(h.read_u32(e + element_rec::node + sn::vertices), 0u);
    // Without vertices the element's list is just the end command, and the frames still run.
    EXPECT_EQ(h.read_u32(h.read_u32(e + element_rec::node + sn::display_list)), 0xB8000000u) << "never drawn";
    EXPECT_TRUE(rig.check_element_lists().empty());
}

} // namespace

namespace {

TEST_F(Menus, VerticesAreTakenFromThisFramesHalfUpToItsEnd) {
    start(1, 1);
    rig.menu_frame();
    const uint32_t start_at = h.read_u32(data::fe_vertex_pool_next);
    EXPECT_EQ(start_at, h.read_u32(data::fe_vertex_pool) + kVertexHalfBytes * h.read_u32(data::menu_dl_half));
    // Vertices are 16 bytes each and a half holds 512. Taking 500 and then 12 uses it up exactly,
    // so the boundary itself must still be granted.
    EXPECT_EQ(menu_vertex_take(h.rdram(), 500), start_at);
    EXPECT_EQ(menu_vertex_take(h.rdram(), 12), start_at + 500 * 16) << "the half's 512 exactly";
    testing::internal::CaptureStderr();
    // One vertex more is refused with address 0, and the check that follows makes sure the pointer
    // did not move into the other half.
    EXPECT_EQ(menu_vertex_take(h.rdram(), 1), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.read_u32(data::fe_vertex_pool_next), start_at + kVertexHalfBytes) << "nothing taken past the half";
}

// The brightness target and its approach, in the element's own units: the current element (and a
// lit one) is set to the highlight level H at once and then brightens toward 255, its speed
// growing by twice the frame step each frame; a dimmed one sits at 128.
TEST_F(Menus, TheCurrentElementRestartsAtTheHighlightAndBrightensTowardFull) {
    start(1, 2);
    for (int i = 0; i < 20; ++i) rig.menu_frame();
    const uint32_t e = rig.element(0, 1), placement = 0x80500000;
    ASSERT_EQ(h.read_u8(e + element_rec::alpha), 255);
    h.write_u16(e + element_rec::code, 0x0000);
    // A frame step of 3 makes the speed grow by 6 in each update, which gives the steps in the
    // expected numbers below.
    h.write_u32(data::fe_frame_step, 3);
    h.write_u8(data::menu_pulse, 100); // H = 100 / 2 + 127 = 177
    // Calls the update directly, with 1.0 passed as its float bits, and returns level and speed,
    // so each expectation covers exactly one update.
    const auto update = [&](uint32_t uflags) {
        h.call(elem_visual_update, {e, uflags, placement, 0x3F800000u, screen_at(0)});
        return std::pair{int(h.read_s16(e + element_rec::level)), int(int8_t(h.read_u8(e + element_rec::level_speed)))};
    };
    const struct {
        const char* what;
        uint16_t flags;
        uint32_t uflags;
    } lit_rules[] = {{"the current element (flag 2)", 0, 1 | 2},
                     {"a linked current (flag 8)", 0, 1 | 8},
                     {"a lit element (0x0080)", kElLit, 1}};
    for (const auto& r : lit_rules) {
        h.write_u16(e + element_rec::flags, r.flags);
        // Starting from 255 shows the restart: the first update must give 183, which is 177 + 6,
        // although the element was already at full level.
        h.write_u16(e + element_rec::level, 255);
        h.write_u8(e + element_rec::level_speed, 0);
        EXPECT_EQ(update(r.uflags), std::pair(177 + 6, 6)) << r.what;
        // The level is set back to 177 before each step and then the grown speed is added, so the
        // result is 177 plus the speed: 183, 189, 195. Without a restart the steps would add up.
        EXPECT_EQ(update(r.uflags), std::pair(177 + 12, 12)) << r.what;
        EXPECT_EQ(update(r.uflags), std::pair(177 + 18, 18)) << r.what;
        EXPECT_EQ(update(r.uflags), std::pair(177 + 24, 24)) << r.what;
        EXPECT_EQ(update(r.uflags), std::pair(177 + 30, 30)) << r.what;
        EXPECT_EQ(update(r.uflags), std::pair(177 + 36, 36)) << r.what;
        // The 13th frame reaches 177 + 78 = 255: full, speed 0.
        for (int k = 7; k < 13; ++k) update(r.uflags);
        // Six updates above and six in the loop bring the speed to 72 and the level to 249. The
        // next one adds 78 and lands on 255 exactly.
        EXPECT_EQ(update(r.uflags), std::pair(255, 0)) << r.what;
    }
    // Another element approaches 255 from below the same way, without restarting.
    h.write_u16(e + element_rec::flags, 0);
    h.write_u16(e + element_rec::level, 100);
    h.write_u8(e + element_rec::level_speed, 0);
    // Here the steps do add up: 100, 106, 118, 136, 160, 190, 226. The next step of 42 would pass
    // 255, so the level stops there and the speed returns to 0.
    EXPECT_EQ(update(1), std::pair(106, 6));
    EXPECT_EQ(update(1), std::pair(118, 12));
    EXPECT_EQ(update(1), std::pair(136, 18));
    EXPECT_EQ(update(1), std::pair(160, 24));
    EXPECT_EQ(update(1), std::pair(190, 30));
    EXPECT_EQ(update(1), std::pair(226, 36));
    EXPECT_EQ(update(1), std::pair(255, 0));
    // A dimmed one is 128 at once and stays there.
    h.write_u16(e + element_rec::flags, kElDimmed);
    // The current-element flag is passed as well, which shows that dimming wins over the
    // highlight.
    EXPECT_EQ(update(1 | 2), std::pair(128, 0));
    EXPECT_EQ(update(1 | 2), std::pair(128, 0));
}

} // namespace
