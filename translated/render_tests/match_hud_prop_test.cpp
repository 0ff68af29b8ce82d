// A match screen of our own: a HUD quad of a 32 x 16 picture shown through a HUD view, scaled and
// tinted by the HUD's own routines, and a prop (object kind 0, a textured square) set up by the
// props' set-up, requested free at a place and placed by their per-frame step. The game's frame
// builder writes the frame's display list into RDRAM; it goes through the whole renderer and the
// picture is compared with match_hud_prop.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "../match/props.hpp"
#include "../section_funcs.hpp"
#include "../tests/model_fixture.hpp"
#include "frame_renderer.hpp"
#include "game_frame.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace game;
using zarn_test::AssetVertex;
using zarn_test::ModelAsset;
using zarn_test::rgba5551;
namespace md = zarn_test::match_data;

constexpr uint32_t W = 128, H = 96;
constexpr uint32_t kPool = 0x80620000, kTaskBuffer = 0x80640000, kSetup = 0x80648000, kRequest = 0x80649000,
                   kWrapper = 0x8064A000, kColour = 0x80660000, kQuad = 0x80610000, kView = 0x80610100,
                   kPlace = 0x80610300;
constexpr uint32_t kRdramBytes = 0x800000;
constexpr uint16_t kBackground = 0x2109;
constexpr game_frame::Layout kFrame{kTaskBuffer, kSetup, kRequest, kWrapper, kColour, W, H, kBackground};
// Our archive files: the HUD picture and its palette, and the prop's part model, texture and palette.
constexpr uint32_t kHudTexture = 1, kHudPalette = 2;
constexpr uint32_t kPropModel = uint32_t(md::kPropModels01[0]), kPropPalette = uint32_t(md::kPropTextures0[0]);

using game_frame::phys;

// A box from (x0, y0) to (x1, y1) in the x-y plane, both windings, a 32 x 32 texture over it.
std::vector<uint8_t> box_model(int8_t x0, int8_t y0, int8_t x1, int8_t y1) {
    ModelAsset m;
    const auto v = [](int8_t x, int8_t y, uint8_t s, uint8_t t) {
        AssetVertex a;
        a.x = x, a.y = y, a.s = s, a.t = t;
        a.colour = {255, 255, 255};
        return a;
    };
    m.vertices = {v(x0, y0, 0, 32), v(x1, y0, 32, 32), v(x1, y1, 32, 0), v(x0, y1, 0, 0)};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};
    return m.bytes();
}

// 4-bit texels of w x h from a rule giving each texel's index.
template <class F>
std::vector<uint8_t> texels(uint32_t w, uint32_t h, F index) {
    std::vector<uint8_t> bytes(w * h / 2);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) bytes[(y * w + x) / 2] |= uint8_t(x % 2 ? index(x, y) : index(x, y) << 4);
    return bytes;
}

class MatchPicture : public core_test::ArchiveTest {
protected:
    void SetUp() override {
        facet::test::VulkanContext& vk = facet::test::vulkanContext();
        if (vk.device == nullptr) GTEST_SKIP() << vk.failure;
        renderer = std::make_unique<Prism::testing::FrameRenderer>(vk.device.get());
        game_frame::register_game(translated::match_section_funcs(), translated::kOverlayVram, registered);
        fakes.at(os::osVirtualToPhysical, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, phys(gpr_u32(ctx, reg::a0))); });

        // The HUD picture: a ring of index 1 in a 32 x 16 field of index 0; its palette's red
        // becomes the alpha. The prop: a 32 x 32 checker of green and blue with a white border.
        std::vector<std::vector<uint8_t>> files(kPropModel + 20, std::vector<uint8_t>{});
        files[kHudTexture - 1] = zarn_test::texture_asset(0, 0, 0, 5, 4, texels(32, 16, [](uint32_t x, uint32_t y) {
                                                              const int dx = int(x) * 2 - 31, dy = int(y) * 4 - 30,
                                                                        r = dx * dx + dy * dy;
                                                              return uint8_t(r > 250 && r < 800 ? 1 : 0);
                                                          }));
        std::vector<uint16_t> hud_palette(16, 0);
        hud_palette[1] = rgba5551(31, 31, 31, 1);
        files[kHudPalette - 1] = zarn_test::palette_asset(hud_palette);
        // The group draws both its parts: a textured square and, untextured, a bar below it.
        files[kPropModel - 1] = box_model(-30, -30, 30, 30);
        files[kPropModel] = box_model(-30, -44, 30, -36);
        files[kPropPalette] = zarn_test::texture_asset(0, 0, 0, 5, 5, texels(32, 32, [](uint32_t x, uint32_t y) {
                                                           if (x < 2 || y < 2 || x > 29 || y > 29) return uint8_t(3);
                                                           return uint8_t(((x / 8 + y / 8) % 2) + 1);
                                                       }));
        files[kPropPalette - 1] =
            zarn_test::palette_asset({0, rgba5551(4, 26, 8, 1), rgba5551(6, 8, 30, 1), rgba5551(31, 31, 31, 1)});
        boot(files);
        for (const auto& [at, w] : md::overlay_data().words()) h.write_u32(at, w);
        core_test::plant_shadow_rodata(h);
        core_test::reset_render_pool(h, kPool);
        h.call(cam_setup_view, {kRequest, 0.0f, 100.0f, 400.0f, 0.0f, 100.0f, 0.0f});
        game_frame::plant_setup(h, kFrame);
    }
    void TearDown() override {
        for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
        renderer.reset();
    }

    // The frame's display list as the graphics thread builds it, in a wrapper that clears the
    // picture; rendered and read back, colours only.
    std::vector<uint8_t> render_frame() {
        EXPECT_EQ(game_frame::build(h, kFrame), 2) << "the prop and the HUD view";
        std::vector<uint8_t> out = renderer->render(game_frame::request(h, kFrame, kRdramBytes));
        for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
        return out;
    }

    std::vector<uint32_t> registered;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

TEST_F(MatchPicture, AHudQuadAndAPropMatchTheReferencePicture) {
    // The HUD quad: mode 2, the ring picture ramped on red, scaled 3 x 3 and tinted orange at the
    // screen's upper right; its view shown.
    h.call(match::hud_quad_init, {kQuad, 2u});
    h.call(match::hud_quad_load_texture, {kQuad, kHudTexture, kHudPalette, 0u});
    h.call(match::hud_view_init, {kView});
    const uint32_t rec = h.read_u32(kView + scene_node::first_rec);
    h.write_u32(rec, h.read_u32(rec) & ~match::kHidden);
    h.call(match::hud_draw_scaled_image, {kView, kQuad, 360u, 60u, 0.5f, 0.5f, 3.0f, 3.0f, 255u, 160u, 40u, 255u});

    // The prop: set up, requested free as kind 0 at match x 60 (scene x -60), 100 up, then placed.
    h.call(match::props_init);
    const float place[3] = {60.0f, 100.0f, 0.0f};
    h.write_floats(kPlace, place);
    h.fill(kPlace + 12, 12, 0);
    h.call(match::prop_apply, {0u, uint32_t(-1), 0u, kPlace});
    h.call(match::props_update);
    EXPECT_EQ(h.read_f32(match::prop_state_rec(0) + match::prop_state::origin), -60.0f);

    const std::vector<uint8_t> pixels = render_frame();
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &pixels[(y * W + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // HUD (360, 60) is pixel (96, 24): the ring around it orange, its middle clear. The prop at
    // scene x -60 left of the middle: its texture's green and blue squares, the bar below white.
    const auto background = at(2, 2);
    for (const auto& [x, y] : {std::pair{96u, 18u}, std::pair{87u, 24u}}) {
        EXPECT_GT(at(x, y)[0], 200) << "orange ring at " << x << "," << y;
        EXPECT_LT(at(x, y)[2], 100) << "orange ring at " << x << "," << y;
    }
    EXPECT_EQ(at(96, 24), background) << "the ring's clear middle";
    EXPECT_GT(at(31, 39)[1], 150) << "green square";
    EXPECT_GT(at(37, 39)[2], 150) << "blue square";
    EXPECT_GT(at(40, 64)[0] + at(40, 64)[1] + at(40, 64)[2], 700) << "white bar";
    EXPECT_TRUE(Prism::testing::matchesReference(
        pixels, W, H, Prism::testing::sourcePath("translated/render_tests/match_hud_prop.png")));
}

} // namespace
