// An intro frame of the front end's 3-D scene: the stage (its floor of two squares), the fixed
// model and the 48 blobs of our cartridge data, built and posed by the scene's routines at frame
// 100 of the first stage, with an actor (the synthetic wrestler of the body test) standing on
// it, drawn by the game's frame builder through the whole renderer and compared with
// fe_intro_frame.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../frontend/scene_intro.hpp"
#include "../section_funcs.hpp"
#include "body_scene.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace body_render;

class FrontendIntroFrame : public facet::test::VulkanTest {};

TEST_F(FrontendIntroFrame, StageBlobsAndAnActorMatchTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    WrestlerScene scene;
    zarn_test::RdramHarness& h = scene.h;
    std::vector<uint32_t> registered;
    for (const FuncEntry& f : translated::frontend_section_funcs()) {
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
        registered.push_back(game::kOverlayVram + f.offset);
    }
    // The routines the scene calls by address, for real (the fixture's fakes stay).
    for (const uint32_t vram :
         {game::node_init, game::render_list_add, game::render_item_attach, game::node_update_world, sdk::gu_position_f,
          sdk::gu_rotate_rpy_f, sdk::gu_mtx_xfm_f, sdk::os_bcopy, sdk::gu_random, sdk::gu_sinf, sdk::gu_cosf})
        for (const FuncEntry& g : translated::main_section_funcs())
            if (translated::kMainVram + g.offset == vram)
                zarn::register_function_at(vram, g.func), registered.push_back(vram);
    for (const zarn_test::OverlayBlock& b : zarn_test::frontend_scene_data()) h.write_block(b.vram, b.bytes);
    h.write_u32(game::data::fe_phase, 0);
    h.write_u32(frontend::data::fe_intro_stage, 0);
    h.write_u32(sdk::data::random_seed, 4321); // the generator's seed: the blobs' speeds
    h.call(frontend::scene_stage_build, {frontend::data::fe_scene.vram, frontend::data::fe_scene_root.vram});
    h.call(frontend::scene_blobs_build, {frontend::data::fe_scene.vram, h.v0()});
    // The first stage's pose at frame 100, the blobs a few frames on.
    h.call(frontend::scene_pose_update, {frontend::data::fe_scene.vram, frontend::data::fe_scene_root.vram, 100u});
    h.call(game::node_update_world, {frontend::data::fe_scene_root.vram});
    for (int f = 0; f < 20; ++f) h.call(frontend::scene_blobs_update, {0u});
    const uint32_t list = scene.frame();
    EXPECT_EQ(scene.drawn(), 21u + 3u + 1u + 1u + 48u)
        << "the wrestler, its shadows, the stage, the fixed model, the blobs";

    Prism::testing::FrameRenderer frames(renderDevice);
    Prism::testing::RenderRequest request;
    request.rdram = h.rdram();
    request.rdramSize = kRdramBytes;
    request.listAddress = list;
    request.colorAddress = kColourImage;
    request.width = kWidth;
    request.height = kHeight;
    request.ucode = Prism::GBIUCode::F3DEX;
    std::vector<uint8_t> pixels = frames.render(request);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(Prism::testing::matchesReference(
        pixels, kWidth, kHeight, Prism::testing::sourcePath("translated/render_tests/fe_intro_frame.png")));
    for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
}

} // namespace
