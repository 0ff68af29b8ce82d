// The match's presentation: the pause menu driven through its update as the main loop drives it
// (opening, moving over enabled entries, choosing, confirming, closing, the music at half level),
// the text layer's name banner frame by frame, and the results text composed from the character
// records and the test data's tables, with the finish-name file of the synthetic archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "../presentation.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace sn = game::scene_node;
namespace ti = game::text_image;

std::vector<std::string> v(std::initializer_list<std::string> l) { return l; }

// Fakes for what the presentation asks of the game core: render items from an area of our own,
// text images whose size follows their text (6 pixels a byte, 14 rows), names by character
// ("FIRST<c>" and "SECOND<c>"), and a text-image drawer that appends one marker command naming the
// request it drew (a request of colour -1 draws nothing, as with the real drawer).
class Presentation : public ::testing::Test {
protected:
    static constexpr uint32_t kItems = 0x80600000, kImages = 0x80610000, kNames = 0x80620000, kMarker = 0x01000000;

    Presentation() {
        match_test::plant_match_data(rig.h);
        match_test::plant_setup_two(rig.h);
        // The real game heap: model_free_buffers gives its blocks back to it directly.
        rig.use(game::heap_alloc);
        rig.use(game::heap_free);
        rig.use(game::node_init);
        rig.use(sdk::gu_ortho_f);
        rig.use(sdk::gu_look_at_f);
        rig.use(game::math_mtx_mul);
        rig.use(game::model_clear);
        rig.use(game::model_free_buffers);
        rig.use(game::gfx_vtx_set);
        rig.use(game::text_format_int);
        put(game::data::digit_chars, "0123456789"); // the main segment's digits, as the ROM holds them
        rig.quiet(os::osVirtualToPhysical);
        rig.fake(game::render_item_attach, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            if (rdram_read_u32(rdram, node + sn::first_rec) == 0)
                rdram_write_u32(rdram, node + sn::first_rec, kItems + 0x100 * ++items);
        });
        rig.quiet(game::render_item_attach);
        rig.fake(game::text_image_get, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t text = gpr_u32(ctx, reg::a0);
            const std::string s = str(text);
            const uint32_t rec = kImages + 0x20 * uint32_t(images.size());
            images[rec] = s;
            rdram_write_u32(rdram, rec + ti::buffer, 0x80640000);
            rdram_write_u16(rdram, rec + ti::padded_width, uint16_t(6 * s.size() + 8));
            rdram_write_u16(rdram, rec + ti::height, 14);
            rdram_write_u16(rdram, rec + ti::width, uint16_t(6 * s.size()));
            set_result_u32(ctx, rec);
        });
        rig.quiet(game::text_image_get);
        rig.fake(game::db_entry_of, [this](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, name_at(gpr_s32(ctx, reg::a0), "FIRST", 0));
        });
        rig.fake(game::db_entry_name_of, [this](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, name_at(gpr_s32(ctx, reg::a0), "SECOND", 0x40));
        });
        rig.quiet(game::db_entry_of);
        rig.quiet(game::db_entry_name_of);
        rig.fake(hud_draw_text_image, [](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t word = gpr_u32(ctx, reg::a0);
            if (rdram_read_s16(rdram, gpr_u32(ctx, reg::a1) + text_req::colour) == kNotDrawn) return;
            uint32_t at = rdram_read_u32(rdram, word);
            game::emit(rdram, at, kMarker, gpr_u32(ctx, reg::a1));
            rdram_write_u32(rdram, word, at);
        });
        rig.quiet(hud_draw_text_image);
        // The texture load of a badge or bracket: a 16 x 16 texture.
        rig.fake(game::texture_load, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + game::model_rec::tex_width, 16);
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + game::model_rec::tex_height, 16);
        });
        rig.quiet(game::texture_load);
        rig.fake(game::music_get_volume,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(music)); });
    }

    std::string str(uint32_t at) const {
        std::string s;
        for (uint8_t c; at != 0 && (c = rig.h.read_u8(at)) != 0; ++at) s += char(c);
        return s;
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) rig.h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        rig.h.write_u8(at + uint32_t(s.size()), 0);
    }
    uint32_t name_at(int32_t character, const char* kind, uint32_t off) {
        const uint32_t at = kNames + 0x100 * uint32_t(character & 0x3F) + off;
        if (rig.h.read_u8(at) == 0) put(at, kind + std::to_string(character));
        return at;
    }
    // The commands a display list holds up to its end (at most n).
    std::vector<std::pair<uint32_t, uint32_t>> list(uint32_t at, size_t n = 200) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t i = 0; i < n; ++i, at += 8) {
            const uint32_t w0 = rig.h.read_u32(at), w1 = rig.h.read_u32(at + 4);
            if (w0 == 0xB8000000u) break;
            out.push_back({w0, w1});
        }
        return out;
    }
    // The requests the marker commands of a list name, in order.
    std::vector<uint32_t> drawn(uint32_t at) const {
        std::vector<uint32_t> out;
        for (const auto& [w0, w1] : list(at))
            if (w0 == kMarker) out.push_back(w1);
        return out;
    }
    bool hidden(uint32_t view) { return view_hidden(rig.h.rdram(), view); }

    MatchRig rig;
    std::map<uint32_t, std::string> images;
    uint32_t items = 0;
    int32_t music = 5;
};

// ---- the pause menu ----

class PauseMenu : public Presentation {
protected:
    int16_t update(int16_t holder, uint16_t pressed = 0) {
        rig.h.write_u16(pad_rec(0) + game::pad_rec::pressed, pressed);
        rig.h.call(pause_menu_update, {int32_t(holder)});
        return int16_t(rig.h.v0());
    }
    // Menu set up, START taken by port 0: the panel opens in six frames and takes input on the seventh.
    void open() {
        rig.h.call(pause_menu_init);
        for (int f = 0; f < 6; ++f) ASSERT_EQ(update(1), 1);
        ASSERT_EQ(int8_t(rig.h.read_u8(data::pause_step)), 6);
    }
    int16_t cursor() const { return rig.h.read_s16(data::pause_cursor); }
    int16_t colour(uint32_t req) const { return rig.h.read_s16(req + text_req::colour); }
};

TEST_F(PauseMenu, SetUpLaysOutTheTextsAndDisablesEntriesByTheWrestlersAndRules) {
    struct Case {
        const char* what;
        bool four;
        uint16_t rules;
        int32_t pad1;
        bool replay_off, display_off;
    };
    const Case cases[] = {
        {"two wrestlers, one human", false, 0, 0, false, false},
        {"replay locked with a human", false, kRuleReplayLocked, 0, true, false},
        {"replay locked, CPU against CPU", false, kRuleReplayLocked, -1, false, false},
        {"four wrestlers", true, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        if (c.four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h);
        rig.h.write_u16(game::data::rule_flags, c.rules);
        if (c.pad1 < 0) rig.h.write_u32(game::data::slot_pad, 0);
        rig.h.call(pause_menu_init);
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pause_disabled + 1)) < 0, c.replay_off) << c.what;
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pause_disabled + 4)) < 0, c.display_off) << c.what;
        EXPECT_EQ(rig.h.read_s16(data::pause_wrestlers), c.four ? 4 : 2) << c.what;
        rig.h.call(pause_menu_term);
    }
    // Texts, rows and places: items centred on 240; both hints start where "A: CHANGE" (54
    // pixels) centred on 240 starts; the port texts in the top band.
    for (uint32_t i = 0; i < pause::kItems; ++i) {
        EXPECT_EQ(images.at(rig.h.read_u32(pause::item(i) + text_req::image)), md::kMenuTexts[i]);
        EXPECT_EQ(rig.h.read_s16(pause::item(i) + text_req::y), md::kMenuRows[i]);
        EXPECT_EQ(rig.h.read_s16(pause::item(i) + text_req::x), 240);
        EXPECT_EQ(colour(pause::item(i)), kNotDrawn);
    }
    for (uint32_t h = 0; h < 2; ++h) {
        EXPECT_EQ(rig.h.read_s16(pause::hint(h) + text_req::x), 240 - 54 / 2);
        EXPECT_EQ(rig.h.read_s16(pause::hint(h) + text_req::y), 184);
        EXPECT_EQ(rig.h.read_s16(pause::hint(h) + text_req::align), 0);
    }
    EXPECT_EQ(rig.h.read_s16(pause::port(3) + text_req::y), 42);
    EXPECT_EQ(images.at(rig.h.read_u32(pause::port(3) + text_req::image)), "PLAYER 4");
    // The view: hidden, screen space, its sort weight from the data; three lists, each ended.
    EXPECT_TRUE(hidden(data::pause_view));
    EXPECT_EQ(rig.h.read_u8(data::pause_view + sn::no_view_update), 1);
    const uint32_t item = rig.h.read_u32(data::pause_view + sn::first_rec);
    EXPECT_EQ(rig.h.read_f32(item + game::render_rec::bias), md::kPauseViewBias);
    EXPECT_EQ(rig.h.read_f32(item + 0x20), 100.0f);
    // (0, 0) lands on the screen's top-left corner and (480, 240) on its bottom-right.
    const auto clip = [&](float x, float y, uint32_t j) {
        const auto m = [&](uint32_t r, uint32_t col) {
            return rig.h.read_f32(data::pause_view + sn::view + 16 * r + 4 * col);
        };
        return x * m(0, j) + y * m(1, j) + m(3, j);
    };
    EXPECT_NEAR(clip(0, 0, 0), -1.0f, 1e-5);
    EXPECT_NEAR(clip(0, 0, 1), 1.0f, 1e-5);
    EXPECT_NEAR(clip(480, 240, 0), 1.0f, 1e-5);
    EXPECT_NEAR(clip(480, 240, 1), -1.0f, 1e-5);
}

TEST_F(PauseMenu, TheCursorSkipsDisabledEntriesBothWaysAndWraps) {
    struct Case {
        const char* what;
        bool four;
        uint16_t rules;
        std::vector<uint16_t> presses;
        std::vector<int16_t> cursors; // after each press
    };
    const Case cases[] = {
        {"up from 0 lands on 4", false, 0, {kButtonUp, kButtonUp, kButtonDown, kButtonDown}, {4, 3, 4, 0}},
        {"entry 4 disabled: up from 0 lands on 3, down from 3 on 0",
         true,
         0,
         {kButtonUp, kButtonDown, kButtonDown},
         {3, 0, 1}},
        {"entry 1 disabled with a human", false, kRuleReplayLocked, {kButtonDown, kButtonUp, kButtonUp}, {2, 0, 4}},
    };
    for (const Case& c : cases) {
        if (c.four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h);
        rig.h.write_u16(game::data::rule_flags, c.rules);
        open();
        rig.clear();
        for (size_t i = 0; i < c.presses.size(); ++i) {
            EXPECT_EQ(update(1, c.presses[i]), 1);
            EXPECT_EQ(cursor(), c.cursors[i]) << c.what << " press " << i;
        }
        EXPECT_EQ(rig.calls_of({"sfx_play"}).size(), c.presses.size()) << c.what;
        // The cursor's item is highlighted, a disabled entry's item greyed, the others normal.
        const int16_t at = cursor();
        for (int16_t e = 0; e < 5; ++e) {
            const uint32_t item = pause::item(uint32_t(rig.h.read_s16(data::pause_shown + 2 * uint32_t(e))));
            const int16_t want = e == at ? 1 : int8_t(rig.h.read_u8(data::pause_disabled + uint32_t(e))) < 0 ? 5 : 0;
            EXPECT_EQ(colour(item), want) << c.what << " entry " << e;
        }
        EXPECT_EQ(colour(pause::hint(md::kEntryHints[at])), 0) << c.what;
        EXPECT_EQ(colour(pause::hint(1 - md::kEntryHints[at])), kNotDrawn) << c.what;
        // Leave it: nobody holds it; seven frames later it is closed.
        for (int f = 0; f < 7; ++f) update(0);
        EXPECT_EQ(update(0), 0) << c.what;
        rig.h.call(pause_menu_term);
    }
}

TEST_F(PauseMenu, OpeningAndClosingStepThePanelAndHalveTheMusicWhileItShows) {
    struct Case {
        int32_t level, halved;
    };
    for (const Case c : {Case{5, 2}, Case{-5, -2}}) {
        music = c.level;
        rig.h.call(pause_menu_init);
        rig.clear();
        EXPECT_EQ(update(0), 0);
        EXPECT_TRUE(hidden(data::pause_view));
        EXPECT_EQ(update(1), 1);
        EXPECT_FALSE(hidden(data::pause_view));
        EXPECT_EQ(rig.calls_of({"music_get_volume", "music_set_volume", "sfx_play"}),
                  v({"music_get_volume()", "music_set_volume(" + match_test::hex(uint32_t(c.halved)) + ")",
                     "sfx_play(411)"}));
        // While opening only the holder's port text is set, and nothing is drawn.
        EXPECT_EQ(colour(pause::port(0)), 0);
        EXPECT_EQ(colour(pause::port(1)), kNotDrawn);
        update(1);
        update(1);
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pause_step)), 3);
        EXPECT_TRUE(drawn(rig.h.read_u32(data::pause_view + sn::display_list)).empty());
        // Let go in mid-opening: the panel closes from step 3 and the view hides when it passes 0.
        rig.clear();
        std::vector<int> steps;
        int16_t r;
        while ((r = update(0)) == 1) steps.push_back(int8_t(rig.h.read_u8(data::pause_step)));
        EXPECT_EQ(steps, (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(hidden(data::pause_view));
        EXPECT_EQ(rig.calls_of({"music_set_volume"}),
                  v({"music_set_volume(" + match_test::hex(uint32_t(c.level)) + ")"}));
        rig.h.call(pause_menu_term);
    }
    // The three lists take turns, open or not.
    std::vector<uint32_t> lists;
    rig.h.call(pause_menu_init);
    for (int f = 0; f < 4; ++f) {
        update(0);
        lists.push_back(rig.h.read_u32(data::pause_view + sn::display_list));
    }
    const std::set<uint32_t> three = {rig.h.read_u32(data::pause_lists), rig.h.read_u32(data::pause_lists + 4),
                                      rig.h.read_u32(data::pause_lists + 8)};
    EXPECT_EQ(std::set<uint32_t>(lists.begin(), lists.begin() + 3), three);
    EXPECT_EQ(lists[3], lists[0]);
}

TEST_F(PauseMenu, ThePanelStepDrawsItsThreeRectanglesAtTheStepsSize) {
    rig.h.call(pause_menu_init);
    constexpr uint32_t kWord = 0x80300000, kList = 0x80300100;
    const auto rect = [](int x0, int y0, int x1, int y1) {
        return std::pair<uint32_t, uint32_t>{0xF6000000u | uint32_t(x1) << 14 | uint32_t(y1) << 2,
                                             uint32_t(x0) << 14 | uint32_t(y0) << 2};
    };
    rig.h.write_u8(data::pause_step, 3);
    rig.h.write_u32(kWord, kList);
    rig.h.call(pause_panel_step, {kWord, 1});
    EXPECT_EQ(rig.h.v0(), 0u);
    EXPECT_EQ(rig.h.read_u32(kWord), kList + 64);
    rig.h.write_u32(kList + 64, 0xB8000000u);
    const int s = md::kPanelSizes[3];
    EXPECT_EQ(list(kList), (std::vector<std::pair<uint32_t, uint32_t>>{{0xFA000000u, 0x00008080u},
                                                                       {0xB900031Du, 0x00504240u},
                                                                       {0xFCFFFFFFu, 0xFFFDF6FBu},
                                                                       rect(140, 120 - s, 340, 120 + s),
                                                                       rect(220 - 2 * s, 182, 260 + 2 * s, 200),
                                                                       rect(240 - 2 * s, 40, 240 + 2 * s, 58),
                                                                       {0xE7000000u, 0},
                                                                       {0xB900031Du, 0x0F0A7008u}}));
    EXPECT_EQ(int8_t(rig.h.read_u8(data::pause_step)), 4);
    // Its ends: open at 6 stays 6 and reports 1, closed at 0 stays 0 and reports 1; a step from
    // the data outside 0..6 starts closed.
    for (const auto& [from, open, to] : {std::tuple{6, 1, 6}, std::tuple{0, 0, 0}, std::tuple{40, 0, 0}}) {
        rig.h.write_u8(data::pause_step, uint8_t(from));
        rig.h.write_u32(kWord, kList);
        rig.h.call(pause_panel_step, {kWord, uint32_t(open)});
        EXPECT_EQ(rig.h.v0(), 1u) << from;
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pause_step)), to) << from;
    }
}

TEST_F(PauseMenu, ChoosingResumesTogglesTheOptionsOrAsksAndYesEndsTheMatch) {
    rig.fake(match_end_from_pause);
    open();
    // Resume.
    EXPECT_EQ(update(1, kButtonA), 2);
    // The HUD options: entry 3 with A, entry 4 with left (hint 1 takes A, left and right).
    update(1, kButtonDown);
    update(1, kButtonDown);
    update(1, kButtonDown);
    EXPECT_EQ(update(1, kButtonA), 1);
    EXPECT_EQ(rig.h.read_u8(game::data::game_options + kOptionPanelsHidden), 1);
    EXPECT_EQ(colour(pause::item(5)), 1) << "the option shows its other text";
    update(1, kButtonDown);
    EXPECT_EQ(update(1, 0x0200), 1);
    EXPECT_EQ(rig.h.read_u8(game::data::game_options + kOptionDisplayOff), 1);
    EXPECT_EQ(rig.h.read_s16(data::hud_display_switch), 1);
    EXPECT_EQ(colour(pause::item(6)), 1);
    EXPECT_EQ(update(1, kButtonB), 1) << "B is the main loop's: the menu ignores it";

    // Quit: the question with no marked; up marks yes; A with no returns to the entries.
    update(1, kButtonDown);
    update(1, kButtonDown);
    update(1, kButtonDown);
    EXPECT_EQ(cursor(), 2);
    update(1, kButtonA);
    EXPECT_EQ(rig.h.read_s16(data::pause_confirm), 2);
    EXPECT_EQ(colour(pause::item(9)), 0);
    EXPECT_EQ(colour(pause::item(12)), 1);
    EXPECT_EQ(colour(pause::item(11)), 0);
    EXPECT_EQ(colour(pause::hint(0)), 0);
    EXPECT_EQ(colour(pause::item(2)), kNotDrawn);
    update(1, kButtonUp);
    EXPECT_EQ(rig.h.read_s16(data::pause_confirm), 1);
    update(1, kButtonDown);
    EXPECT_EQ(update(1, kButtonA), 1);
    EXPECT_EQ(rig.h.read_s16(data::pause_confirm), 0);

    // Yes: the match ends with no result, the music comes back at once and again once closed.
    rig.h.write_u32(game::data::result_word, 0x21);
    update(1, kButtonA);
    update(1, kButtonDown);
    rig.clear();
    EXPECT_EQ(update(1, kButtonA), 4);
    EXPECT_EQ(rig.calls_of({"match_end_from_pause", "music_set_volume"}),
              v({"match_end_from_pause()", "music_set_volume(5)"}));
    EXPECT_EQ(rig.h.read_u32(game::data::result_word), 0u);
    rig.clear();
    while (update(0) != 0) {}
    EXPECT_EQ(rig.calls_of({"music_set_volume"}), v({"music_set_volume(5)"}));
    // The drawn frame of an open menu: the entries' items, then the hint, in address order.
    rig.h.call(pause_menu_term);
    open();
    update(1);
    EXPECT_EQ(drawn(rig.h.read_u32(data::pause_view + sn::display_list)),
              (std::vector<uint32_t>{pause::item(0), pause::item(1), pause::item(2), pause::item(5), pause::item(6),
                                     pause::hint(0), pause::port(0)}))
        << "the options show their other texts now";
}

TEST_F(PauseMenu, ATextTooLargeForTheMenusListIsLeftOutAndTheListEndsInsideItsBuffer) {
    open();
    // "RESUME" as the data might render it: 4000 pixels wide, 63 strips of the image drawer.
    rig.h.write_u16(rig.h.read_u32(pause::item(0) + text_req::image) + ti::width, 4000);
    testing::internal::CaptureStderr();
    update(1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a text image of 4000 x 14 does not fit its display list"),
              std::string::npos);
    const uint32_t l = rig.h.read_u32(data::pause_view + sn::display_list);
    EXPECT_EQ(drawn(l), (std::vector<uint32_t>{pause::item(1), pause::item(2), pause::item(4), pause::item(7),
                                               pause::hint(0), pause::port(0)}));
    EXPECT_LT(list(l).size() * 8, pause::kListBytes);
}

TEST_F(PauseMenu, AHeapWithoutRoomEndsTheProgramNamingTheSize) {
    rig.fake(game::heap_alloc); // answers 0
    EXPECT_EXIT(rig.h.call(pause_menu_init), testing::ExitedWithCode(1),
                "a pause-menu display list: the game heap has no block of 2400 bytes");
}

// ---- the text layer and the name banner ----

class TextLayer : public Presentation {
protected:
    void SetUp() override {
        rig.fake(game::asset_info, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size,
                            uint32_t(md::finish_names_file().size()));
        });
        rig.fake(game::asset_load, [](uint8_t* rdram, RegisterContext* ctx) {
            const std::vector<uint8_t> f = md::finish_names_file();
            for (size_t i = 0; i < f.size(); ++i) rdram_write_u8(rdram, gpr_u32(ctx, reg::a2) + uint32_t(i), f[i]);
        });
    }
    // One frame of the layer: the list it built, or an empty list when nothing was appended.
    uint32_t frame() {
        rig.h.call(mtext_draw);
        return rig.h.read_u32(data::mtext_view + sn::display_list);
    }
    int16_t half_width() const { return rig.h.read_s16(data::banner_half_width); }
    // The band's rectangle in the list: x0, x1.
    std::pair<int, int> band(uint32_t list_at) const {
        for (const auto& [w0, w1] : list(list_at))
            if ((w0 >> 24) == 0xF6) return {int(w1 >> 14 & 0x3FF), int(w0 >> 14 & 0x3FF)};
        return {-1, -1};
    }
};

TEST_F(TextLayer, TheBannerOpensShowsTheNameAndClosesByTwentyFourPixelsAFrame) {
    rig.h.call(mtext_init);
    // Nothing requested and no band: nothing appended, the view hidden.
    EXPECT_TRUE(list(frame()).empty());
    EXPECT_TRUE(hidden(data::mtext_view));
    EXPECT_EQ(images.at(rig.h.read_u32(mtext::banner_item(0, 2) + text_req::image)), "FIRST3");
    EXPECT_EQ(rig.h.read_u32(mtext::banner_item(0, 1) + text_req::image), 0u);

    rig.clear();
    rig.h.call(mtext_banner_show, {0});
    std::vector<int> widths;
    for (int f = 0; f < 12; ++f) {
        const uint32_t l = frame();
        widths.push_back(half_width());
        EXPECT_FALSE(hidden(data::mtext_view));
        const auto [x0, x1] = band(l);
        EXPECT_EQ(x0, 239 - half_width());
        EXPECT_EQ(x1, 240 + half_width());
        EXPECT_EQ(drawn(l).size(), half_width() == 239 ? 1u : 0u) << "the name shows once the band is full";
        if (f == 3) rig.h.call(mtext_banner_show, {0}); // the same slot again: no restart
    }
    EXPECT_EQ(widths, (std::vector<int>{24, 48, 72, 96, 120, 144, 168, 192, 216, 239, 239, 239}));
    EXPECT_EQ(rig.calls_of({"sfx_play"}), v({"sfx_play(412)"}));
    EXPECT_EQ(rig.h.read_s16(data::banner_frames), 12);

    // Withdrawn (twice: harmless): the band closes from 239 with no text.
    rig.h.call(mtext_banner_show, {uint32_t(-1)});
    rig.h.call(mtext_banner_show, {uint32_t(-1)});
    EXPECT_EQ(rig.h.read_s16(mtext::banner_item(0, 2) + text_req::colour), kNotDrawn);
    widths.clear();
    for (uint32_t l = frame(); !list(l).empty(); l = frame()) {
        EXPECT_TRUE(drawn(l).empty());
        widths.push_back(band(l).second - 240);
    }
    EXPECT_EQ(widths, (std::vector<int>{239, 215, 191, 167, 143, 119, 95, 71, 47, 23}));
    EXPECT_EQ(half_width(), 0);
    EXPECT_TRUE(hidden(data::mtext_view));
}

TEST_F(TextLayer, AnEmptySlotsBandHasNoTextAndTheBandStaysOnTheScreen) {
    rig.h.call(mtext_init);
    rig.h.call(mtext_banner_show, {2}); // slot 2 has no wrestler
    for (int f = 0; f < 12; ++f) EXPECT_TRUE(drawn(frame()).empty());
    EXPECT_EQ(half_width(), 239);
    // A slot past 3 is refused and changes nothing.
    testing::internal::CaptureStderr();
    rig.h.call(mtext_banner_show, {7});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mtext_banner_show: slot 7 refused"), std::string::npos);
    EXPECT_EQ(rig.h.read_s16(data::banner_slot), 2);
    // A half-width from the data past 239 is taken as 239: the band never leaves x 0..479.
    rig.h.call(mtext_banner_show, {uint32_t(-1)});
    rig.h.write_u16(data::banner_half_width, 400);
    const auto [x0, x1] = band(frame());
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 479);
    rig.h.call(mtext_term);
    EXPECT_EQ(rig.h.read_u32(game::data::heap_live_count), 0u) << "every block of the layer and the results went back";
}

TEST_F(TextLayer, TheFinishNamesComeFromTheSyntheticArchive) {
    core_test::Fakes os; // the OS entries the archive's reads go through
    zarn::take_rom_image(zarn_test::SyntheticCart().native());
    rig.h.call(game::asset_table_init);
    rig.use(game::asset_info);
    rig.use(game::asset_load);
    rig.h.call(mtext_init);
    const std::vector<uint8_t> file = md::finish_names_file();
    const uint32_t text = rig.h.read_u32(data::mtext_finish_names);
    EXPECT_EQ(rig.h.read_block(text, file.size()), file);
    EXPECT_EQ(rig.h.read_u8(text + uint32_t(file.size())), 0);
    constexpr uint32_t kDst = 0x80300000;
    rig.h.call(mtext_copy_line, {kDst, 5});
    EXPECT_EQ(str(kDst), "THE END") << "the last line, without a line end, ends at the file's end";
    rig.h.call(mtext_term);
}

// ---- the results text ----

class Results : public TextLayer {
protected:
    void SetUp() override {
        TextLayer::SetUp();
        rig.fake(sdk::gu_random, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, random); });
    }
    // The results of a match: set-up, result word and rules, the time record, then the build.
    void build(uint32_t result, uint16_t rules, int16_t seconds = 59, int16_t finish = 0, int16_t score = 30) {
        rig.h.write_u32(game::data::result_word, result);
        rig.h.write_u16(game::data::rule_flags, rules);
        rig.h.write_u16(game::data::match_record_index, 2);
        rig.h.write_u16(game::data::match_record + 12, uint16_t(seconds));
        rig.h.write_u16(game::data::match_record + 14, 12);
        rig.h.write_u16(game::data::match_record + 16, uint16_t(finish));
        rig.h.call(mtext_init);
        rig.h.call(mtext_results_build, {int32_t(score)});
    }
    std::string text(uint32_t req) const {
        if (rig.h.read_s16(req + text_req::colour) == kNotDrawn) return "(none)";
        return images.at(rig.h.read_u32(req + text_req::image));
    }
    std::string buffer(uint32_t word) const { return str(rig.h.read_u32(word)); }
    // The time line of a record's two figures: past 60 of the first, its sixtieths first.
    static std::string time_line(int first, int second) {
        std::string t = first >= 60 ? std::to_string(first / 60) + md::kMinutesEnd : "";
        return t + std::to_string(first % 60) + md::kSecondsEnd + std::to_string(second) + md::kThirdEnd;
    }
    uint32_t random = 7;
};

TEST_F(Results, TheHeadlineNamesWhoTheResultAndTheRulesSay) {
    struct Case {
        const char* what;
        bool four;
        uint32_t result;
        uint16_t rules;
        int32_t empty_slot;
        std::string headline;
    };
    const Case cases[] = {
        // Slot 0 (human) beats slot 1 (CPU): the winner, a winner comment for score 30 (3..4).
        {"human winner", false, 0x21, 0, -1, std::string("FIRST3") + md::kComments[4]},
        // The CPU (slot 1) beats the one human: the loser is named, with an other-column comment (15..16).
        {"CPU winner against one human", false, 0x12, 0, -1, std::string("FIRST3") + md::kComments[16]},
        // Pairs: slot 2 wins with partner 3: both second names, the joiners, a winner comment.
        {"pairs", true, 0x04 | 0x10 | 0x20, kRulePairs, -1,
         std::string("SECOND11") + md::kTeamJoiner + "SECOND15" + md::kTeamEnd + md::kComments[4]},
        // A team without a partner: the winner's first name.
        {"team without partner", false, 0x01 | 0x40, kRulePairs, 1, std::string("FIRST3") + md::kComments[4]},
        // A finish kind picks the comment: count-out, winner column.
        {"count-out", false, 0x10000 | 0x21, 0, -1, std::string("FIRST3") + md::kComments[11]},
        {"no winner, no pairs", false, 0x30, 0, -1, md::kComments[4]},
    };
    for (const Case& c : cases) {
        if (c.four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h);
        if (c.empty_slot >= 0) rig.h.write_u32(game::data::slot_character + 4 * uint32_t(c.empty_slot), uint32_t(-1));
        build(c.result, c.rules);
        EXPECT_EQ(text(data::results_headline), c.headline) << c.what;
        EXPECT_EQ(rig.h.read_s16(data::results_headline + text_req::x), 240) << c.what;
        rig.h.call(mtext_term);
        EXPECT_EQ(rig.h.read_u32(game::data::heap_live_count), 0u) << c.what;
    }
}

TEST_F(Results, TheNamesTimeAndFinishLinesAndTheirPlaces) {
    // Four wrestlers, one against the rest, slot 2 the winner; second-name lines; 59 seconds.
    match_test::plant_setup_four(rig.h);
    build(0x04 | 0x10 | 0x20 | 0x80 | 0x8000, kRuleOneAgainstRest | kRuleWinnerLine, 59);
    EXPECT_EQ(text(results::name_line(0)), "SECOND3");
    EXPECT_EQ(text(results::name_line(2)), "SECOND11");
    EXPECT_EQ(text(results::name_line(results::kTimeLine)), time_line(59, 12));
    EXPECT_EQ(text(results::name_line(results::kFinishLine)), md::kFinish8000);
    EXPECT_EQ(text(data::results_line_b), md::kLineBEnd) << "the front end's record names nobody: the ending alone";
    // The winner's line at (X0, Y0), the others below in slot order at X2 and the listed rows;
    // then laid out either side of the centre gap with their badges (d = W / 2 + 5 with W the wider
    // of the time and finish lines, 6 pixels a character; e = d + 6).
    const int wide = 6 * int(std::max(time_line(59, 12).size(), std::strlen(md::kFinish8000)));
    const int d = wide / 2 + 5, e = d + 6;
    const auto at = [&](uint32_t j) {
        return std::pair<int, int>{rig.h.read_s16(results::name_line(j) + text_req::x),
                                   rig.h.read_s16(results::name_line(j) + text_req::y)};
    };
    EXPECT_EQ(at(2), (std::pair<int, int>{240 - e - 6 * 8, md::kResultYs[0]}));
    EXPECT_EQ(at(0), (std::pair<int, int>{240 + e, md::kLoserRows[0]}));
    EXPECT_EQ(at(1), (std::pair<int, int>{240 + e, md::kLoserRows[1]}));
    EXPECT_EQ(at(3), (std::pair<int, int>{240 + e, md::kLoserRows[2]}));
    EXPECT_EQ(rig.h.read_s16(results::name_line(0) + text_req::align), 0);
    // Badge 2 (the winner's, left of its line) centred at x - 6, y + 14 / 2 + 2, 16 x 16 at half size.
    const uint32_t vtx = rig.h.read_u32(results::badge_quad(2) + game::model_rec::vertices);
    const int bx = 240 - e - 6 * 8 - 6, by = md::kResultYs[0] + 7 + 2;
    EXPECT_EQ(rig.h.read_s16(vtx), bx - 4);
    EXPECT_EQ(rig.h.read_s16(vtx + 2), by - 4);
    EXPECT_EQ(rig.h.read_s16(vtx + 48), bx + 3);
    EXPECT_EQ(rig.h.read_s16(vtx + 48 + 2), by + 3);
    EXPECT_EQ(rig.h.read_s16(vtx + 48 + 8), 32 * 16 - 16);
    // The brackets around the time and finish lines: 240 -+ d, from the time line's row down to
    // the finish line's bottom (196 + 14 - 180 rows, 16 texels at 1/16 per row).
    const uint32_t left = rig.h.read_u32(data::results_left_bracket + game::model_rec::vertices);
    EXPECT_EQ(rig.h.read_s16(left), 240 - d - 8);
    EXPECT_EQ(rig.h.read_s16(left + 2), 180);
    EXPECT_EQ(rig.h.read_s16(left + 16 + 2), 180 + 30 - 1);
    // Drawn once: the lines with text, then the six quads' lists; the layer then stays as it is.
    const uint32_t l = frame();
    EXPECT_EQ(drawn(l), (std::vector<uint32_t>{data::results_headline, data::results_line_b, results::name_line(0),
                                               results::name_line(1), results::name_line(2), results::name_line(3),
                                               results::name_line(results::kTimeLine),
                                               results::name_line(results::kFinishLine)}));
    EXPECT_EQ(rig.h.read_u16(data::results_drawn), 1);
    EXPECT_EQ(list(l).back(),
              (std::pair<uint32_t, uint32_t>{
                  0x06000000u, game::phys(rig.h.read_u32(data::results_right_bracket + game::model_rec::material))}));
    EXPECT_EQ(frame(), l);
    const auto before = rig.h.read_block(l, 512);
    rig.h.call(mtext_draw);
    EXPECT_EQ(rig.h.read_block(l, 512), before);

    // A second build changes nothing.
    const auto lines = rig.h.read_block(data::results_headline, data::results_score.end() - data::results_headline);
    rig.h.write_u32(game::data::result_word, 0x12);
    rig.h.call(mtext_results_build, {0});
    EXPECT_EQ(rig.h.read_block(data::results_headline, data::results_score.end() - data::results_headline), lines);
}

TEST_F(Results, TimesFinishesAndTheSecondLine) {
    struct Case {
        const char* what;
        uint32_t result;
        uint16_t rules;
        int16_t seconds, finish;
        std::string time, finish_line, line_b;
        bool three_names = false;
    };
    const Case cases[] = {
        {"under a minute, no finish kind, line 0", 0x21, 0, 59, 0, time_line(59, 12), "BY PINFALL", "(none)"},
        {"a minute: 1 and 0", 0x21, 0, 60, 1, time_line(60, 12), "TWO\nLINES", "(none)"},
        {"an empty finish line shows its index", 0x21, 0, 5, 3, time_line(5, 12), "3", "(none)"},
        {"an index past the text", 0x21, 0, 5, 3000, time_line(5, 12), "3000", "(none)"},
        {"a negative index", 0x21, 0, 5, -1, time_line(5, 12), md::kNoFinishLine, "(none)"},
        {"the first finish kind in order", 0x400 | 0x8000 | 0x21, 0, 5, 0, time_line(5, 12), md::kFinish400, "(none)"},
        {"count-out kinds", 0x40000 | 0x21, 0, 5, 0, time_line(5, 12), md::kFinishE0000, "(none)"},
        {"the human winner's line", 0x21, kRuleWinnerLine, 5, 0, time_line(5, 12), "BY PINFALL",
         "CHAMPNAME WINS IT ALL"},
    };
    constexpr uint32_t kName = 0x80630100;
    for (const Case& c : cases) {
        match_test::plant_setup_two(rig.h);
        rig.fake(game::db_current_name, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kName); });
        put(kName, "{CHAMP}<NAME>(X)");
        build(c.result, c.rules, c.seconds, c.finish);
        EXPECT_EQ(text(results::name_line(results::kTimeLine)), c.time) << c.what;
        EXPECT_EQ(text(results::name_line(results::kFinishLine)), c.finish_line) << c.what;
        EXPECT_EQ(text(data::results_line_b), c.line_b) << c.what;
        // Slot 1 named in the right-hand column; no line and no placed badge for slots 2, 3.
        EXPECT_LT(rig.h.read_s16(results::name_line(0) + text_req::x), 240) << c.what;
        EXPECT_GT(rig.h.read_s16(results::name_line(1) + text_req::x), 240) << c.what;
        EXPECT_EQ(text(results::name_line(2)), "(none)") << c.what;
        const uint32_t vtx = rig.h.read_u32(results::badge_quad(2) + game::model_rec::vertices);
        EXPECT_EQ(rig.h.read_block(vtx, 64), std::vector<uint8_t>(64, 0)) << c.what;
        rig.h.call(mtext_term);
    }
}

TEST_F(Results, FinishLinesAndNamesAreCopiedBoundedWithoutSplittingACharacter) {
    rig.h.call(mtext_init);
    constexpr uint32_t kDst = 0x80300000;
    struct Case {
        int16_t index;
        std::string line;
    };
    const Case cases[] = {
        {0, "BY PINFALL"}, {1, "TWO\nLINES"}, {2, "\x82\x0A\x82\xA0WIDE"}, {3, ""}, {4, "AB"}, {5, "THE END"},
        {6, ""},           {30000, ""},       {-1, md::kNoFinishLine},
    };
    for (const Case& c : cases) {
        rig.h.fill(kDst, 80, 0xEE);
        rig.h.call(mtext_copy_line, {kDst, int32_t(c.index)});
        EXPECT_EQ(str(kDst), c.line) << c.index;
        EXPECT_EQ(rig.h.v0(), kDst + c.line.size()) << c.index;
    }
    // A line longer than a buffer: 63 bytes and the zero; a two-byte character that would end at
    // byte 64 is left out whole.
    const uint32_t block = rig.h.read_u32(data::mtext_finish_names), text = 0x80310000;
    rig.h.write_u32(data::mtext_finish_names, text);
    for (const auto& [lead, want] : {std::pair{std::string(1, 'X'), 63u}, std::pair{std::string(2, 'X'), 62u}}) {
        std::string line = lead;
        for (int i = 0; i < 40; ++i) line += "\x88\x9F";
        put(text, line + "\nNEXT");
        rig.h.fill(kDst, 80, 0xEE);
        rig.h.call(mtext_copy_line, {kDst, 0});
        EXPECT_EQ(str(kDst).size(), want);
        EXPECT_EQ(rig.h.read_u8(kDst + want), 0);
        EXPECT_EQ(rig.h.read_u8(kDst + 64), 0xEE) << "nothing past the buffer";
    }
    rig.h.write_u32(data::mtext_finish_names, block);
    // A name of 100 bytes is cut at 63.
    put(name_at(3, "SECOND", 0x40), std::string(100, 'N'));
    rig.h.fill(kDst, 80, 0xEE);
    rig.h.call(mtext_copy_slot_name, {kDst, 0});
    EXPECT_EQ(str(kDst), std::string(63, 'N'));
    EXPECT_EQ(rig.h.read_u8(kDst + 64), 0xEE);
    rig.h.call(mtext_term);
}

} // namespace
