// One extra light that stands in for a scene's sun: the directional and ambient lights a
// perspective projection's draw calls had in force are gathered, and the strongest direction
// becomes a distant point light.
#pragma once

#include <cstdint>
#include <vector>

namespace Prism {

struct LightAccumulator {
    struct Entry {
        float direction[3];
        float colorSum[3];
        float weight;
    };
    std::vector<Entry> entries;
    float ambientSum[3] = {};
    uint32_t ambientCount = 0;
};

// The light record of the light presets (80 bytes).
struct EstimatedLight {
    float position[3];
    float direction[3];
    float diffuseColor[3];
    float attenuationRadius;
    float pointRadius;
    float spotFalloffCosine;
    float spotMaxCosine;
    float specularColor[3];
    float shadowOffset;
    float attenuationExponent;
    float flickerIntensity;
    uint32_t groupBits;
};
static_assert(sizeof(EstimatedLight) == 80);

// `lights` are the RSP's 16-byte light records as copied from RDRAM (host-order words).
void resetAccumulator(LightAccumulator& accumulator);
void addDirectionalLights(LightAccumulator& accumulator, const uint32_t (*lights)[4], uint32_t lightCount,
                          bool skipMarked);
// The ambient record is the one after the last directional light.
void addAmbientLight(LightAccumulator& accumulator, const uint32_t (*lights)[4], uint32_t lightCount);
EstimatedLight estimateLight(const LightAccumulator& accumulator, float intensity, float distance);

} // namespace Prism
