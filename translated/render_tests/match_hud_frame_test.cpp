// A match HUD frame: hud_init loads every picture, texture and palette of the HUD from an archive
// of our own making (zarn_test::hud_archive_files) and builds its quads, views and sprite nodes;
// the match logic's part stands still (the gauges, special times and counters of the two
// wrestlers come from fakes); the clock is asked to show 2:30, which starts the title, the
// title runs to its end, then the banner shows its first sequence for a few frames. The game's frame builder writes the frame's display
// list, which goes through the whole renderer; the picture is compared with match_hud_frame.png
// beside this file. ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../match/hud.hpp"
#include "../match/hud_anim.hpp"
#include "../section_funcs.hpp"
#include "../tests/model_fixture.hpp"
#include "frame_renderer.hpp"
#include "game_frame.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/text_font.hpp"

namespace {

using namespace game;
namespace md = zarn_test::match_data;
using game_frame::phys;

constexpr uint32_t W = 480, H = 240;
constexpr uint32_t kPool = 0x80620000, kTaskBuffer = 0x80640000, kSetup = 0x80648000, kRequest = 0x80649000,
                   kWrapper = 0x8064A000, kColour = 0x80660000;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr game_frame::Layout kFrame{kTaskBuffer, kSetup, kRequest, kWrapper, kColour, W, H, 0x2109};
// The match logic's answers the panels ask for: the gauge and special time of each wrestler, the
// counter of its action.
constexpr int16_t kGauge[2] = {60, 100}, kSpecial[2] = {0, 400};
constexpr uint32_t kCounter[2] = {3, 7};
constexpr uint32_t kFrames = 8;

void gauge_for_hud(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = gpr_u32(ctx, reg::a0) & 1;
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a1), uint16_t(kGauge[slot]));
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a2), uint16_t(kSpecial[slot]));
    set_result_u32(ctx, 0);
}
void counter_for_hud(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kCounter[gpr_u32(ctx, reg::a0) & 1]); }

class MatchHudFrame : public core_test::ArchiveTest {
protected:
    void SetUp() override {
        facet::test::VulkanContext& vk = facet::test::vulkanContext();
        if (vk.device == nullptr) GTEST_SKIP() << vk.failure;
        renderer = std::make_unique<Prism::testing::FrameRenderer>(vk.device.get());
        game_frame::register_game(translated::match_section_funcs(), translated::kOverlayVram, registered);
        fakes.at(os::osVirtualToPhysical, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, phys(gpr_u32(ctx, reg::a0))); });
        for (const auto& [vram, f] :
             {std::pair<uint32_t, TranslatedFunc>{match::wrestler_gauge_for_hud, gauge_for_hud},
              std::pair<uint32_t, TranslatedFunc>{match::wrestler_action70_hud_value, counter_for_hud}}) {
            zarn::register_function_at(vram, f);
            registered.push_back(vram);
        }

        // The archive: the text library's fonts (asset ids 1 and 2), then the HUD's files.
        std::vector<std::vector<uint8_t>> files(4898);
        files[0] = zarn_test::small_font();
        files[1] = zarn_test::large_font();
        for (auto& [id, bytes] : zarn_test::hud_archive_files()) files[id - 1] = std::move(bytes);
        boot(files);
        for (const auto& [at, w] : md::overlay_data().words()) h.write_u32(at, w);
        for (const auto& [at, w] : zarn_test::match_setup_two().words()) h.write_u32(at, w);
        core_test::plant_shadow_rodata(h);
        core_test::reset_render_pool(h, kPool);
        h.call(cam_setup_view, {kRequest, 0.0f, 100.0f, 400.0f, 0.0f, 100.0f, 0.0f});
        game_frame::plant_setup(h, kFrame);
    }
    void TearDown() override {
        for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
        renderer.reset();
    }

    std::vector<uint32_t> registered;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

TEST_F(MatchHudFrame, TheClockPanelsAndBannerMatchTheReferencePicture) {
    const std::string log = core_test::game_lines_of([&] { h.call(match::hud_init, {2u}); });
    EXPECT_EQ(log, "") << "every HUD file loads";
    // The clock's first show (2:30) starts the title; once it has run to its end the panels are
    // drawn. Then the banner's first sequence, for a few frames.
    h.call(match::hud_clock_show, {30u, 2u});
    for (uint32_t f = 0; f < 100 && h.read_u16(match::data::hud_title_done) == 0; ++f)
        h.call(match::hud_draw_all, {0u});
    ASSERT_NE(h.read_u16(match::data::hud_title_done), 0) << "the title ends";
    h.call(match::hud_banner_show, {1u});
    for (uint32_t f = 0; f < kFrames; ++f) h.call(match::hud_draw_all, {0u});

    // The clock's five nodes, each wrestler's plate, bar and counter, the full gauge's end picture
    // and the banner.
    EXPECT_EQ(game_frame::build(h, kFrame), 5 + 3 * 2 + 1 + 1);
    std::vector<uint8_t> pixels = renderer->render(game_frame::request(h, kFrame, kRdramBytes));
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    EXPECT_TRUE(Prism::testing::matchesReference(
        pixels, W, H, Prism::testing::sourcePath("translated/render_tests/match_hud_frame.png")));
}

} // namespace
