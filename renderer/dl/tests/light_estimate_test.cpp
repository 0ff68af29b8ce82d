#include "prism/dl/light_estimate.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Prism;

namespace {

// A 16-byte light record in host-order words from its N64 bytes: colour, marker, direction.
void setLight(uint32_t (&record)[4], uint8_t r, uint8_t g, uint8_t b, uint8_t marker, int8_t x, int8_t y, int8_t z) {
    record[0] = record[1] = (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | marker;
    record[2] = (uint32_t(uint8_t(x)) << 24) | (uint32_t(uint8_t(y)) << 16) | (uint32_t(uint8_t(z)) << 8);
    record[3] = 0;
}

} // namespace

TEST(LightEstimate, TheHeaviestDirectionBecomesTheSun) {
    uint32_t lights[4][4] = {};
    setLight(lights[0], 255, 0, 0, 0, 127, 0, 0);     // red from +x, weight 1
    setLight(lights[1], 0, 255, 255, 0, 0, 127, 0);   // cyan from +y, weight 2
    setLight(lights[2], 255, 255, 255, 1, 0, 0, 127); // marked: skipped with skipMarked
    setLight(lights[3], 51, 102, 153, 0, 0, 0, 0);    // ambient
    LightAccumulator acc;
    addDirectionalLights(acc, lights, 3, true);
    addDirectionalLights(acc, lights, 2, true); // the same directions again: summed, not appended
    addAmbientLight(acc, lights, 3);
    ASSERT_EQ(acc.entries.size(), 2u);
    EXPECT_FLOAT_EQ(acc.entries[1].weight, 4.0f);
    EXPECT_FLOAT_EQ(acc.ambientSum[2], 0.6f);
    EXPECT_EQ(acc.ambientCount, 1u);

    const EstimatedLight l = estimateLight(acc, 1.5f, 25000.0f);
    EXPECT_FLOAT_EQ(l.diffuseColor[0], 0.0f);
    EXPECT_FLOAT_EQ(l.diffuseColor[1], 1.5f);
    EXPECT_FLOAT_EQ(l.specularColor[2], 0.75f);
    EXPECT_FLOAT_EQ(l.position[1], 25000.0f);
    EXPECT_FLOAT_EQ(l.direction[1], 1.0f);
    EXPECT_FLOAT_EQ(l.pointRadius, 250.0f);
    EXPECT_FLOAT_EQ(l.attenuationRadius, 1e11f);
    EXPECT_EQ(l.groupBits, 1u);

    // Nothing gathered (or only black lights): the default warm light from (0.5, 1, 0).
    resetAccumulator(acc);
    uint32_t black[1][4] = {};
    addDirectionalLights(acc, black, 1, false);
    const EstimatedLight d = estimateLight(acc, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(d.diffuseColor[0], 0.8f);
    EXPECT_NEAR(d.position[0], 100.0f * 0.5f / std::sqrt(1.25f), 1e-3f);
    EXPECT_FLOAT_EQ(d.position[2], 0.0f);
}
