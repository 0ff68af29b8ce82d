// A synthetic wrestler set up by the game's wrestler_init (body assembly, part textures recoloured
// from their tag lists, marks), its floor shadows placed by wrestler_update, and the frame built by
// the game's frame builder, drawn through the whole renderer against a stored picture; a second
// colour choice and hidden shadows change exactly the pixels they must.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "body_scene.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"

namespace {

using namespace body_render;
using Pixels = std::vector<uint8_t>;

class BodyRenderTest : public facet::test::VulkanTest {
protected:
    Pixels render(WrestlerScene& scene, uint32_t list) {
        Prism::testing::RenderRequest request;
        request.rdram = scene.h.rdram();
        request.rdramSize = kRdramBytes;
        request.listAddress = list;
        request.colorAddress = kColourImage;
        request.width = kWidth;
        request.height = kHeight;
        request.ucode = Prism::GBIUCode::F3DEX;
        Pixels out = frames->render(request);
        // The screen shows no alpha (the colour image keeps coverage there): compare colours only.
        for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
        return out;
    }
    void SetUp() override {
        VulkanTest::SetUp();
        if (renderDevice != nullptr) frames = std::make_unique<Prism::testing::FrameRenderer>(renderDevice);
    }
    void TearDown() override {
        frames.reset();
        VulkanTest::TearDown();
    }
    std::unique_ptr<Prism::testing::FrameRenderer> frames;
};

// The pixel a point of the body frame lands on: the game's camera matrix, then the 128 x 96
// viewport of the set-up table (y down).
std::array<uint32_t, 2> pixel_of(const WrestlerScene& s, float x, float y, float z) {
    float clip[4];
    for (uint32_t j = 0; j < 4; ++j) {
        const auto m = [&](uint32_t i) { return s.h.read_f32(game::data::camera_matrix + 16 * i + 4 * j); };
        clip[j] = x * m(0) + y * m(1) + z * m(2) + m(3);
    }
    return {uint32_t(kWidth / 2.0f * (1 + clip[0] / clip[3])), uint32_t(kHeight / 2.0f * (1 - clip[1] / clip[3]))};
}

std::array<int, 3> rgb_at(const Pixels& p, std::array<uint32_t, 2> at) {
    const uint8_t* q = &p[(at[1] * kWidth + at[0]) * 4];
    return {q[0], q[1], q[2]};
}

// An RGBA 5-5-5-1 colour as the colour image's 8-bit read-back shows it.
std::array<int, 3> rgb_of(uint16_t c) {
    const auto ch = [](uint32_t v) { return int(v << 3 | v >> 2); };
    return {ch(c >> 11 & 31), ch(c >> 6 & 31), ch(c >> 1 & 31)};
}

::testing::AssertionResult near(std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 8)
            return ::testing::AssertionFailure() << "got " << got[0] << "," << got[1] << "," << got[2] << " want "
                                                 << want[0] << "," << want[1] << "," << want[2];
    return ::testing::AssertionSuccess();
}

int brightness(const Pixels& p, size_t i) { return p[4 * i] + p[4 * i + 1] + p[4 * i + 2]; }

TEST_F(BodyRenderTest, AssembledRecolouredWrestlerWithItsShadowMatchesItsPicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    WrestlerScene scene;
    const uint32_t list = scene.frame();
    EXPECT_EQ(scene.drawn(), 21u + 3u) << "21 body parts and 3 shadow pieces";
    const Pixels full = render(scene, list);
    ASSERT_EQ(full.size(), size_t(kWidth) * kHeight * 4);
    EXPECT_TRUE(Prism::testing::matchesReference(
        full, kWidth, kHeight, Prism::testing::sourcePath("translated/render_tests/body_wrestler.png")));

    // The chest's upper half is group 0 at shade 6: column 15 - 3 of the chosen row; the shins
    // are group 2 at shade 6 too.
    const auto chest = pixel_of(scene, 0, 226, 0), shin = pixel_of(scene, -10, 120, 0);
    const auto floor = pixel_of(scene, 0, float(kRing), 14); // under the waist, in front of the boots
    EXPECT_TRUE(near(rgb_at(full, chest), rgb_of(table_colour(kChoices[0], 15 - kUpperShade / 2))));
    EXPECT_TRUE(near(rgb_at(full, shin), rgb_of(table_colour(kChoices[2], 15 - kUpperShade / 2))));

    // Another row for group 0: the shirt changes colour, the tights and the shadow stay.
    scene.h.call(wrestler_set_look, {kSlot, 4u, uint32_t(kChoices[1]), uint32_t(kChoices[2])});
    const Pixels green = render(scene, scene.frame());
    ASSERT_EQ(green.size(), full.size());
    EXPECT_TRUE(near(rgb_at(green, chest), rgb_of(table_colour(4, 15 - kUpperShade / 2))));
    EXPECT_EQ(rgb_at(green, shin), rgb_at(full, shin));
    EXPECT_EQ(rgb_at(green, floor), rgb_at(full, floor));
    size_t recoloured = 0;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        recoloured += green[4 * i] != full[4 * i] || green[4 * i + 1] != full[4 * i + 1];
    EXPECT_GT(recoloured, 200u);

    // The front end's hidden shadows (both heights -1000): only the shadowed floor changes, and
    // every changed pixel was darker with its shadow.
    scene.h.call(wrestler_set_look, {kSlot, uint32_t(kChoices[0]), uint32_t(kChoices[1]), uint32_t(kChoices[2])});
    const Pixels bare = render(scene, scene.frame(-1000.0f, -1000.0f));
    EXPECT_EQ(scene.drawn(), 21u) << "the pieces lie out of view";
    ASSERT_EQ(bare.size(), full.size());
    size_t shaded = 0;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        if (bare[4 * i] == full[4 * i] && bare[4 * i + 1] == full[4 * i + 1] && bare[4 * i + 2] == full[4 * i + 2])
            continue;
        ++shaded;
        EXPECT_LT(brightness(full, i), brightness(bare, i)) << "pixel " << i % kWidth << "," << i / kWidth;
    }
    EXPECT_GT(shaded, 50u);
    EXPECT_EQ(rgb_at(bare, floor), rgb_of(0x318D));
    EXPECT_LT(rgb_at(full, floor)[2], rgb_at(bare, floor)[2]);
}

} // namespace
