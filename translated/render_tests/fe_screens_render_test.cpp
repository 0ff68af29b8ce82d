// Menu screens of the synthetic cartridge drawn the way the front end draws them: the overlay's
// image read from the cartridge with our element models, tables and screens, the menus built by
// menu_phase_init and run for 20 menu frames (the screen logic stands still on the screen under
// test) with the real element draw, dispatcher and element routines, the text library with our
// font, the image cache and sprite loads; then a list of ours draws the screen's element nodes,
// with the world matrices the menus' node update left, through an orthographic view. Every
// element's list must pass the display-list checker, and each picture must equal its reference beside this file: fe_options_screen.png,
// fe_league_screen.png, fe_tournament_screen.png.
// ZARN_UPDATE_REFERENCE=1 rewrites the references (look at them before committing).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../frontend/fe.hpp"
#include "../frontend/layers.hpp"
#include "../frontend/menu_state.hpp"
#include "../main/sdk/sdk.hpp"
#include "../section_funcs.hpp"
#include "../tests/core_fixture.hpp"
#include "frame_renderer.hpp"
#include "game_frame.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/dl_check.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/text_font.hpp"

namespace {

using namespace frontend;
using game_frame::phys;
using zarn_test::kFrontendOptionsScreen;

constexpr uint32_t W = 320, H = 240;
constexpr uint32_t kPool = 0x80620000, kMatrices = 0x80640000, kList = 0x80648000, kColour = 0x80660000;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr uint16_t kBackground = 0x18C7;
// The text library's character tables, set-up list and palette in the main segment's data.
constexpr uint32_t kChars0 = game::data::char_table0, kChars1 = game::data::char_table1,
                   kDigits = game::data::digit_chars, kTextPalette = game::data::text_tlut;
constexpr uint32_t kFrames = 20;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void virtual_to_physical(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, phys(gpr_u32(ctx, reg::a0))); }
// The database's entries by record: record 3 a character's wide name, any other a short one.
constexpr uint32_t kNames = 0x80470000;
void db_entry_of(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, kNames + (gpr_u32(ctx, reg::a0) == 3 ? 0x40 : 0));
}

class FrontendScreens : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure() || renderDevice == nullptr) return;
        game_frame::register_game(translated::frontend_section_funcs(), game::kOverlayVram, registered);
        fakes.at(os::osVirtualToPhysical, "", 1, virtual_to_physical);
        // The screen logic stands still, no camera track runs; the layouts and the header are left out.
        for (uint32_t vram : {menu_screen_state_machine, layout_draw_frame, layout_draw_screen_header,
                              layout_show_layer, layout_set_backdrop_targets, game::sfx_play})
            reg(vram, nothing);
        reg(anim_start_transition, answers_zero);
        reg(game::db_entry_of, db_entry_of);

        zarn_test::SyntheticCart cart;
        zarn_test::add_frontend_data(cart);
        zarn_test::add_frontend_element_data(cart);
        cart.file(0, zarn_test::CartFile::plain(zarn_test::small_font()));
        cart.file(1, zarn_test::CartFile::plain(zarn_test::large_font()));
        zarn::take_rom_image(cart.native());
        h.call(game::asset_table_init);
        const zarn_test::OverlayLayout& l = cart.layout(zarn_test::Overlay::Frontend);
        ASSERT_TRUE(zarn::rom_read(h.rdram(), game::kOverlayVram, zarn::kRomPhysicalBase + l.rom,
                                   l.data_end - game::kOverlayVram));

        put(kChars0, zarn_test::kFontTable);
        put(kChars1, zarn_test::kFontTable);
        put(kDigits, "0123456789");
        // The text set-up: one cycle, palette look-up in RGBA 16-bit, the texel tint the menus draw
        // texts with; index 0 clear, 1 the outline, a grey ramp up to the ink, 15.
        h.write_words(game::data::text_render_setup_dl,
                      std::vector<uint32_t>{0xE7000000, 0, 0xBA001402, 0, 0xBA000E02, 0x00008000, 0xFC5196A3,
                                            0x112CFE7F, 0xB8000000, 0});
        std::array<uint16_t, 16> palette{};
        for (uint32_t i = 1; i < 16; ++i) palette[i] = rgba5551(2 * i + 1, 2 * i + 1, 2 * i + 1);
        palette[1] = rgba5551(2, 2, 6);
        h.write_halfwords(kTextPalette, palette);
        h.call(game::text_init);
        h.call(img_cache_init);

        core_test::plant_shadow_rodata(h); // the SDK's sine and cosine constants among them
        h.write_u32(frontend::data::fe_frame_step, 3);
        h.write_u32(frontend::data::fe_half_step, 2);
        core_test::reset_render_pool(h, kPool);
        h.call(menu_phase_init);
        renderer = std::make_unique<Prism::testing::FrameRenderer>(renderDevice);
    }
    void TearDown() override {
        renderer.reset();
        for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
        VulkanTest::TearDown();
    }
    void reg(uint32_t vram, TranslatedFunc f) {
        zarn::register_function_at(vram, f);
        registered.push_back(vram);
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        h.write_u8(at + uint32_t(s.size()), 0);
    }
    uint32_t element(uint32_t screen, uint32_t j) const {
        return h.read_u32(screen_at(screen) + screen_rec::elements) + element_rec::kBytes * j;
    }

    // The screen's menu frames, each followed by the image loads of its end; then the faults the
    // checker finds in the lists of the screen's elements drawn in the last.
    std::vector<std::string> run(uint32_t screen) {
        h.write_u16(game::data::menu_screen_id, uint16_t(screen));
        for (uint32_t f = 0; f < kFrames; ++f) {
            h.call(menu_phase_frame);
            EXPECT_EQ(h.v0_s32(), 0);
            h.call(img_cache_load_pending);
        }
        std::vector<std::string> faults;
        zarn_test::DlCheckLimits limits;
        limits.end =
            h.read_u32(frontend::data::menu_dl_buffer) + kDlHalfBytes * (h.read_u32(frontend::data::menu_dl_half) + 1);
        const uint32_t count = h.read_u8(screen_def_at(screen) + screen_def::count);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t node = element(screen, j) + element_rec::node;
            for (const std::string& f :
                 zarn_test::check_display_list(h.rdram(), h.read_u32(node + game::scene_node::display_list), limits))
                faults.push_back("element " + std::to_string(j) + ": " + f);
        }
        return faults;
    }
    // The screen's elements put on the picture by a list of ours: the colour image cleared, the
    // modes of the game's frame header (texturing at full scale, palettes in RGBA 16-bit, smooth
    // shading) but culling off (the menus leave it to the lists they are drawn in), an orthographic view of
    // 240 x 180 model units (y down the screen, as the menus' texts lie), then for each element its
    // world matrix, as the menus' node update left it, and its node's list. Read back, colours only.
    std::vector<uint8_t> picture(uint32_t screen) {
        h.call(menu_update_node_tree);
        const uint32_t ortho_f = kMatrices, projection = kMatrices + 0x40, viewport = kMatrices + 0x80;
        h.call(sdk::gu_ortho_f, {ortho_f, -120.0f, 120.0f, 90.0f, -90.0f, -512.0f, 512.0f, 1.0f});
        h.call(sdk::gu_mtx_f2l, {ortho_f, projection});
        const uint16_t vp[8] = {2 * W, 2 * H, 0x1FF, 0, 2 * W, 2 * H, 0x1FF, 0};
        h.write_halfwords(viewport, vp);
        const uint32_t fill = uint32_t(kBackground) << 16 | kBackground;
        std::vector<uint32_t> list = {0xFF100000 | (W - 1),
                                      phys(kColour),
                                      0xED000000,
                                      (W * 4) << 12 | (H * 4),
                                      0xE7000000,
                                      0,
                                      0xBA001402,
                                      0x00300000,
                                      0xF7000000,
                                      fill,
                                      0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4,
                                      0,
                                      0xE7000000,
                                      0,
                                      0xBA001402,
                                      0,
                                      0xBB000001,
                                      0xFFFFFFFF,
                                      0xBA000E02,
                                      0x00008000,
                                      0xB6000000,
                                      0x00003000,
                                      0xB7000000,
                                      0x00000204,
                                      0x03800010,
                                      phys(viewport),
                                      0x01030040,
                                      phys(projection)};
        const uint32_t count = h.read_u8(screen_def_at(screen) + screen_def::count);
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t node = element(screen, j) + element_rec::node, mtx = kMatrices + 0x100 + 0x40 * j;
            h.call(sdk::gu_mtx_f2l, {node + game::scene_node::world, mtx});
            list.insert(list.end(),
                        {0x01020040, phys(mtx), 0x06000000, phys(h.read_u32(node + game::scene_node::display_list))});
        }
        list.insert(list.end(), {0xE9000000, 0, 0xB8000000, 0});
        h.write_words(kList, list);
        Prism::testing::RenderRequest request{h.rdram(), kRdramBytes, phys(kList),           phys(kColour),
                                              W,         H,           Prism::GBIUCode::F3DEX};
        std::vector<uint8_t> out = renderer->render(request);
        for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
        return out;
    }
    bool matches(const std::vector<uint8_t>& pixels, const char* name) {
        return Prism::testing::matchesReference(
            pixels, W, H, Prism::testing::sourcePath(std::string("translated/render_tests/") + name));
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes; // the cartridge DMA
    std::vector<uint32_t> registered;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

// One rig for the three screens, drawn in turn as the menus move from one to the next.
TEST_F(FrontendScreens, TheOptionsLeagueAndTournamentScreensMatchTheirReferencePictures) {
    if (renderDevice == nullptr) GTEST_SKIP();
    // Options: the working custom entry named, the label's custom name; the picture's badge
    // asked for (with other bits, which the picture clears); the weight panel at 250 (a middle
    // weight); the stored entry's button for a new entry.
    put(game::data::custom_work_entry + frontend::custom_work::name, "ZARN");
    put((game::data::custom_work_entry + 0x38), "ACE");
    // The database's names: record 7 for the label, slot 1's character 3 for the wide name.
    put(kNames, "TITAN");
    put(kNames + 0x40, "THE IRON GIANT");
    h.write_u16(element(kFrontendOptionsScreen, 14) + element_rec::param2, 7);
    h.write_u32(game::data::slot_character + 4, 3);
    h.write_u16(element(kFrontendOptionsScreen, 5) + element_rec::param2, 0x0101);
    h.write_u16(element(kFrontendOptionsScreen, 8) + element_rec::param2, 250);
    h.write_u16(element(kFrontendOptionsScreen, 13) + element_rec::param2, 1);
    // The level panel shows 7, the value of a maximum 3 (of its table's 9).
    h.write_u16(element(kFrontendOptionsScreen, 9) + element_rec::value, 7);
    h.write_u16(element(kFrontendOptionsScreen, 11) + element_rec::param2, 3);
    EXPECT_EQ(run(kFrontendOptionsScreen), std::vector<std::string>{});
    EXPECT_EQ(h.read_u16(element(kFrontendOptionsScreen, 5) + element_rec::param2), 0x0100)
        << "only the badge bit kept";
    EXPECT_TRUE(matches(picture(kFrontendOptionsScreen), "fe_options_screen.png"));

    // League: five entrants, the pairing of 1 and 3 being brought in (its single cells shown, so
    // the grid leaves its two cells out); six results.
    h.write_u16(game::data::comp_entrant_count, 5);
    h.write_u32(game::data::comp_match_sides, 1), h.write_u32((game::data::comp_match_sides + 4), 3);
    h.call(league_setup_rows);
    const int results[][3] = {{0, 1, kFirstWon}, {0, 2, kDraw},      {1, 2, kSecondWon},
                              {2, 4, kFirstWon}, {3, 4, kSecondWon}, {0, 4, kFirstWon}};
    for (const auto& r : results) h.call(league_record_result, {uint32_t(r[0]), uint32_t(r[1]), uint32_t(r[2])});
    h.call(league_tally_points);
    // The pairing's single cells: the result before (band 0) and after (band 2), and the other way.
    h.write_u16(element(kScreenLeague, 34) + element_rec::param2, 0x20);
    h.write_u16(element(kScreenLeague, 35) + element_rec::param2, 0x10);
    // Slot 1 on pad 2 with four squares; the pie of six sectors, the third category selected; the
    // grid cursor at column 5, row 1.
    h.write_u32(game::data::slot_pad + 4, 2);
    h.write_u16(element(kScreenLeague, 2) + element_rec::param2, 4);
    const int32_t bounds[7] = {0, 60, 150, 200, 290, 330, 360};
    for (uint32_t k = 0; k < 7; ++k) h.write_u32(frontend::data::stats_angles + 4 * k, uint32_t(bounds[k]));
    h.write_u16(frontend::screen_at(frontend::kScreenStats) + frontend::screen_rec::current,
                3);                                                                       // the selected category + 1
    h.write_u32(frontend::scratch_word(0), 5), h.write_u32(frontend::scratch_word(1), 1); // the grid cursor
    EXPECT_EQ(run(kScreenLeague), std::vector<std::string>{});
    EXPECT_EQ(h.read_s16(game::data::league_points), 7);
    EXPECT_TRUE(matches(picture(kScreenLeague), "fe_league_screen.png"));

    // Tournament: eight entrants; 0 has won the first match and stands in the second round, 2 is
    // half way along its leg of the current match (2 against 3), the rest wait.
    h.write_u16(game::data::comp_entrant_count, 8);
    h.call(tournament_setup_bracket);
    h.write_u32(game::data::comp_match_sides, 2), h.write_u32((game::data::comp_match_sides + 4), 3);
    h.write_u8(match_row_at(0) + match_row::state, uint8_t(kFirstWon));
    h.write_u8(match_row_at(4) + match_row::first, 0);
    const int16_t columns[8] = {32, 0, 16, 8, 0, 0, 0, 0};
    for (uint32_t e = 0; e < 8; ++e) h.write_u16(game::data::tournament_shown_columns + 2 * e, uint16_t(columns[e]));
    EXPECT_EQ(run(kScreenTournament), std::vector<std::string>{});
    EXPECT_TRUE(matches(picture(kScreenTournament), "fe_tournament_screen.png"));
}

} // namespace
