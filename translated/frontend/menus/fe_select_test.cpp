// The character-select grids (screens 23 and 24) frame by frame through the screen state
// machine: the preview model handed over only after six resting frames and only for variants
// 0..3, the other form while Z is held, the page turn by L and R and by the page element, the
// variant step by the C buttons; the caption of the pick by mode.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../../tests/fe_fixture.hpp"
#include "../db_series.hpp"
#include "../layers.hpp"
#include "../menu_screens.hpp"
#include "../menu_state.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kDefs = 0x80480000, kEls = 0x80500000, kElements = 21;

class Select : public ::testing::Test {
protected:
    Select() {
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.answer(anim_start_transition, "", 2, 0);
        rig.fake(request_machine, "request_machine");
        rig.fake(layout_show_layer, "layer", 2);
        rig.fake(layout_show, "show", 3);
        rig.answer(text_count_label_cached, "caption", 2, 0x80001000);
        rig.fake(menu_screen_music, "");
        rig.fake(screen_indicators, "", 1);
        rig.fake(menu_place_header_graphics, "", 1);
        rig.fake(menu_setup_roster_grid, "grid", 2);
        rig.fake(menu_set_mode_picture, "picture", 2);
        // Handles are the ids: 0x8kk lies in group 8.
        rig.fake(game::db_find, "", 1, [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0)); });
        // 0x702's other form is 0x805.
        rig.fake(game::db_slot_map, "", 1, [](uint8_t*, RegisterContext* c) {
            const uint32_t id = gpr_u32(c, reg::a0);
            set_result_u32(c, id == 0x702 ? 0x805 : id == 0x805 ? 0x702 : id);
        });
        rig.fake(comp_first_free_variant, "", 1, [this](uint8_t*, RegisterContext* c) {
            const auto it = free_variant.find(gpr_u32(c, reg::a0));
            set_result_u32(c, uint32_t(it == free_variant.end() ? 1 : it->second));
        });
        rig.fake(comp_next_free_variant, "step", 3, [](uint8_t*, RegisterContext* c) {
            set_result_u32(c, (gpr_u32(c, reg::a1) + gpr_u32(c, reg::a2)) & 3);
        });
        rig.fake(menu_nav_move, "", 2, [this](uint8_t* r, RegisterContext* c) {
            const bool moved = (gpr_u32(c, reg::a1) & 0x0F00) != 0;
            set_result_u32(c, moved ? uint32_t(nav_to)
                                    : uint32_t(rdram_read_s16(r, gpr_u32(c, reg::a0) + screen_rec::current)));
        });
        for (uint32_t s : {kScreenRosterA, kScreenRosterB}) {
            h.write_u32(screen_def_at(s) + screen_def::elements, def(s, 0));
            h.write_u8(screen_def_at(s) + screen_def::header, uint8_t(s == kScreenRosterA ? 1 : 2));
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kElements));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, el(s, 0));
            for (uint32_t j = 0; j < kElements; ++j) {
                h.write_u16(def(s, j) + element_def::action, 0xFFFF);
                h.write_u32(el(s, j) + element_rec::def, def(s, j));
                h.write_u8(el(s, j) + element_rec::alpha, 255);
            }
            // Cells 2..5: characters 0x101, 0x102, 0x702 and 0x103 at places 0..3.
            const uint16_t ids[] = {0x101, 0x102, 0x702, 0x103};
            for (uint32_t k = 0; k < 4; ++k) {
                h.write_u16(el(s, 2 + k) + element_rec::code, uint16_t(0x5000 | k << 4));
                h.write_u16(el(s, 2 + k) + element_rec::param2, ids[k]);
            }
            h.write_u16(el(s, 0) + element_rec::code, 0x5501); // the page element, forward
            h.write_u16(el(s, 1) + element_rec::code, 0x5500); // backward
        }
        h.write_u32(game::data::fe_phase, 1);
        h.write_u32(game::data::menu_first_run_done, 1);
        h.write_u16(game::data::menu_mode_word, 0x11);
        h.write_u16(game::data::roster_group, 1);
        h.write_u16(game::data::unlock_mask_7, 0x0004); // 0x702
        h.write_u16(game::data::unlock_mask_8, 0x0020); // 0x805
        h.write_u16(game::data::menu_screen_id, uint16_t(kScreenRosterA));
        h.write_u16(screen_at(kScreenRosterA) + screen_rec::current, 2);
    }
    static uint32_t el(uint32_t s, uint32_t j) {
        return kEls + ((s - kScreenRosterA) * kElements + j) * element_rec::kBytes;
    }
    static uint32_t def(uint32_t s, uint32_t j) {
        return kDefs + ((s - kScreenRosterA) * kElements + j) * element_def::kBytes;
    }
    // One frame, then the preview element drawn as the element drawing does; the model id the scene
    // is left with.
    int32_t frame(uint16_t pressed = 0, uint16_t repeat = 0, uint16_t held = 0) {
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        h.write_u16(data::fe_input + fe_input::held, held);
        rig.calls().clear();
        h.call_at(menu_screen_state_machine, {});
        const uint32_t preview = el(uint32_t(screen()), 18);
        if (h.read_u16(preview + element_rec::param2) != 0)
            h.call_at(scene_request_model, {h.read_u16(preview + element_rec::param2)});
        return h.read_s32(data::fe_view_character);
    }
    int16_t screen() { return h.read_s16(game::data::menu_screen_id); }
    uint16_t param(uint32_t j) { return h.read_u16(el(kScreenRosterA, j) + element_rec::param2); }
    bool shown(const std::string& layer) { return !rig.calls_of("layer(" + layer + ",").empty(); }
    std::string sound() {
        const auto played = rig.calls_of("sfx_play(");
        return played.empty() ? "-" : std::to_string(std::stoul(played.back().substr(9), nullptr, 16));
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    std::map<uint32_t, int32_t> free_variant;
    int32_t nav_to = 2;
};

TEST_F(Select, TheModelWaitsForSixRestingFramesAndAFreeVariant) {
    // The cursor moving every frame never gets a model.
    for (int f = 0; f < 12; ++f) {
        nav_to = f % 2 ? 3 : 2;
        ASSERT_LT(frame(0, kButtonDown), 0) << f;
    }
    // Resting on 0x102: no model for five frames, then the model with the cell's variant.
    for (int f = 1; f <= 5; ++f) ASSERT_LT(frame(), 0) << f;
    EXPECT_EQ(frame(), 0x102);
    EXPECT_EQ(h.read_s32(data::fe_view_variant), 1);
    EXPECT_EQ(h.read_s32(data::fe_view_mode), -2);
    EXPECT_EQ(frame(), 0x102); // and in every frame it rests on
    EXPECT_EQ(h.read_u16(el(kScreenRosterA, 3) + element_rec::code), 0x5011);

    // Variants 4 and none (-1) never reach the scene; a cell without a free variant keeps its kind.
    for (const int32_t v : {4, -1}) {
        SCOPED_TRACE(v);
        free_variant[0x103] = v;
        nav_to = 5;
        frame(0, kButtonDown);
        for (int f = 0; f < 10; ++f) ASSERT_LT(frame(), 0) << f;
        EXPECT_EQ(h.read_s16(game::data::roster_cursor_variant), v);
        EXPECT_EQ(h.read_u16(el(kScreenRosterA, 5) + element_rec::code) >> 8, 0x50);
        nav_to = 2;
        frame(0, kButtonDown);
    }

    // A C button steps the variant and starts the rest again.
    nav_to = 3;
    frame(0, kButtonDown);
    for (int f = 0; f < 7; ++f) frame();
    EXPECT_LT(frame(kButtonCUp), 0);
    EXPECT_EQ(rig.calls_of("step").at(0), "step(102,1,1)");
    EXPECT_EQ(sound(), "1040");
    EXPECT_EQ(h.read_s16(game::data::roster_cursor_variant), 2);
    for (int f = 0; f < 4; ++f) ASSERT_LT(frame(), 0) << f;
    EXPECT_EQ(frame(), 0x102);
    EXPECT_EQ(h.read_s32(data::fe_view_variant), 2);
    EXPECT_EQ(h.read_u16(el(kScreenRosterA, 3) + element_rec::code), 0x5012);
}

TEST_F(Select, ZShowsTheOtherFormAndReleaseReturns) {
    nav_to = 4;
    frame(0, kButtonDown);
    frame();
    EXPECT_TRUE(shown("1D")); // the hint that Z shows the other form
    EXPECT_EQ(param(4), 0x702);
    frame(0, 0, kButtonZ);
    EXPECT_EQ(param(4), 0x805);
    EXPECT_EQ(sound(), "1040");
    EXPECT_EQ(h.read_s32(data::preview_step), 1); // reset by the switch, then counted
    frame(0, 0, kButtonZ);
    EXPECT_EQ(param(4), 0x805);
    frame();
    EXPECT_EQ(param(4), 0x702);
    // Left while showing the form of group 8, the cell returns to its other form.
    frame(0, 0, kButtonZ);
    nav_to = 2;
    frame(0, kButtonDown, kButtonZ);
    EXPECT_EQ(param(4), 0x702);

    // A locked other form, or one without a free variant, is not offered.
    for (const int which : {0, 1}) {
        SCOPED_TRACE(which);
        if (which == 0)
            h.write_u16(game::data::unlock_mask_8, 0);
        else
            h.write_u16(game::data::unlock_mask_8, 0x20), free_variant[0x805] = -1;
        nav_to = 4;
        frame(0, kButtonDown);
        frame(0, 0, kButtonZ);
        EXPECT_FALSE(shown("1D"));
        EXPECT_EQ(param(4), 0x702);
        nav_to = 2;
        frame(0, kButtonDown);
    }
}

TEST_F(Select, LAndRAndThePageElementTurnThePage) {
    struct Case {
        uint32_t cursor;
        uint16_t repeat;
        int16_t group, screen, pos;
    } cases[] = {
        {2, kButtonR, 2, 23, 9}, // forward: the cursor place is kept
        {2, kButtonL, 0, 24, 9}, // backward
        {0, 0, 2, 23, 0},        // the page element, forward: the first place
        {1, 0, 0, 24, 18},       // backward: the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor * 100 + c.repeat);
        h.write_u16(game::data::menu_screen_id, uint16_t(kScreenRosterA));
        h.write_u16(screen_at(kScreenRosterA) + screen_rec::current, uint16_t(c.cursor));
        h.write_u16(game::data::roster_group, 1);
        h.write_u16(game::data::roster_cursor_pos, 9);
        frame(0, c.repeat);
        EXPECT_EQ(h.read_s16(game::data::roster_group), c.group);
        EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 16u * uint32_t(c.group));
        EXPECT_EQ(screen(), c.screen);
        EXPECT_EQ(h.read_s16(game::data::roster_cursor_pos), c.pos);
        EXPECT_EQ(sound(), "1033");
        // The screen continued on was entered: its grid refilled.
        EXPECT_FALSE(rig.calls_of("grid(" + fe_test::hex(uint32_t(c.screen)) + ",0)").empty());
    }
    // With element 19 hidden there is no page turn on a cell, only its hint.
    h.write_u16(game::data::menu_screen_id, uint16_t(kScreenRosterA));
    h.write_u16(screen_at(kScreenRosterA) + screen_rec::current, 2);
    h.write_u16(el(kScreenRosterA, 19) + element_rec::flags, kElHidden);
    h.write_u16(game::data::roster_group, 1);
    frame(0, kButtonR);
    EXPECT_EQ(h.read_s16(game::data::roster_group), 1);
    EXPECT_TRUE(shown("1C"));
    EXPECT_FALSE(shown("1B"));
}

TEST_F(Select, EntryTitleAndCaptionByMode) {
    // Entered from another screen the header starts off screen.
    h.write_u16(game::data::menu_screen_id, 9);
    h.write_u16(game::data::roster_group, 3);
    h.write_u32(game::data::comp_pick_index, 1);
    screen_entry_work(h.rdram(), h.ctx(), int32_t(kScreenRosterB));
    EXPECT_EQ(h.read_s32(data::menu_header_offset), 144);
    EXPECT_EQ(h.read_u32(game::data::roster_group_header), game::data::db_groups + 48);
    EXPECT_EQ(rig.calls_of("grid").at(0), "grid(18,0)");
    EXPECT_EQ(rig.calls_of("picture").at(0), "picture(18,1)");

    struct Case {
        uint16_t mode;
        int32_t pick;
        uint32_t a, b, title;
    } cases[] = {
        {0x0018, 3, 0, 128, 322}, {0x0019, 0, 0, 0, 323},   {0x8021, 3, 0, 4, 324},    {0x8011, 3, 0, 0, 324},
        {0x0011, 1, 129, 0, 324}, {0x0021, 3, 129, 2, 324}, {0x0041, 2, 0x81, 0, 324}, {0x0041, 1, 0x80, 2, 324},
        {0x0002, 7, 129, 3, 324}, {0x0003, 2, 0, 3, 324},   {0x0024, 3, 2, 2, 324},    {0x0015, 3, 0, 4, 324},
        {0x0081, 2, 0, 0, 324},   {0x0006, 2, 0, 0, 324},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.pick);
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_u32(game::data::comp_pick_index, uint32_t(c.pick));
        rig.calls().clear();
        h.call_at(menu_show_mode_caption, {});
        h.call_at(menu_show_select_title, {});
        EXPECT_EQ(rig.calls_of("caption").at(0), "caption(" + fe_test::hex(c.a) + "," + fe_test::hex(c.b) + ")");
        EXPECT_EQ(rig.calls_of("show").at(0), "show(80001000,C0,18)");
        EXPECT_EQ(rig.calls_of("layer").at(0), "layer(" + fe_test::hex(c.title) + ",0)");
    }
}

} // namespace
