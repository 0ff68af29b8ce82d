// The projection light estimate.
#include "prism/dl/light_estimate.hpp"

#include <cmath>

namespace Prism {

namespace {

// N64 byte `index` of a 16-byte record kept in host-order words.
uint8_t recordByte(const uint32_t (&record)[4], uint32_t index) {
    // Byte 0 is the top byte of the first word. Index 9 picks word 2 and shifts by 16, its second
    // byte from the top.
    return uint8_t(record[index / 4] >> (8 * (3 - index % 4)));
}

} // namespace

void resetAccumulator(LightAccumulator& accumulator) {
    accumulator.entries.clear();
    for (float& c : accumulator.ambientSum) c = 0.0f;
    accumulator.ambientCount = 0;
}

void addDirectionalLights(LightAccumulator& accumulator, const uint32_t (*lights)[4], uint32_t lightCount,
                          bool skipMarked) {
    for (uint32_t i = 0; i < lightCount; ++i) {
        const uint32_t(&l)[4] = lights[i];
        if (skipMarked && recordByte(l, 3) != 0) continue;
        const float r = float(recordByte(l, 0)) / 255.0f, g = float(recordByte(l, 1)) / 255.0f,
                    b = float(recordByte(l, 2)) / 255.0f;
        // The squared length of the colour is its weight, so bright lights dominate the average.
        // White weighs 3 and a grey of 0.5 weighs 0.75; together they average to 3.375 / 3.75 =
        // 0.9.
        const float w = r * r + g * g + b * b;
        // Direction bytes are signed: 0x7F gives 1.0 and 0x81 gives -1.0.
        const float d[3] = {float(int8_t(recordByte(l, 8))) / 127.0f, float(int8_t(recordByte(l, 9))) / 127.0f,
                            float(int8_t(recordByte(l, 10))) / 127.0f};
        LightAccumulator::Entry* same = nullptr;
        for (LightAccumulator::Entry& e : accumulator.entries) {
            // Exact float comparison works here, since equal bytes go through the same division
            // and give equal results.
            if (e.direction[0] == d[0] && e.direction[1] == d[1] && e.direction[2] == d[2]) {
                same = &e;
                break;
            }
        }
        if (same == nullptr) {
            accumulator.entries.push_back({{d[0], d[1], d[2]}, {0.0f, 0.0f, 0.0f}, 0.0f});
            // Taken after push_back, which may move the entries in memory.
            same = &accumulator.entries.back();
        }
        same->colorSum[0] += r * w;
        same->colorSum[1] += g * w;
        same->colorSum[2] += b * w;
        same->weight += w;
    }
}

void addAmbientLight(LightAccumulator& accumulator, const uint32_t (*lights)[4], uint32_t lightCount) {
    // The ambient record follows the directional ones, so the array must hold lightCount + 1
    // records.
    const uint32_t(&l)[4] = lights[lightCount];
    for (uint32_t c = 0; c < 3; ++c) accumulator.ambientSum[c] += float(recordByte(l, c)) / 255.0f;
    ++accumulator.ambientCount;
}

EstimatedLight estimateLight(const LightAccumulator& accumulator, float intensity, float distance) {
    const LightAccumulator::Entry* chosen = nullptr;
    for (const LightAccumulator::Entry& e : accumulator.entries) {
        // Black lights have zero weight and are passed over, which also keeps the division by
        // weight below from dividing by zero. On a tie the earlier entry stays.
        if (e.weight > 0.0f && (chosen == nullptr || e.weight > chosen->weight)) chosen = &e;
    }
    // Fallback colour and direction for when no entry has any weight.
    float color[3] = {0.8f, 0.7f, 0.6f}, direction[3] = {0.5f, 1.0f, 0.0f};
    if (chosen != nullptr) {
        for (int c = 0; c < 3; ++c) {
            color[c] = chosen->colorSum[c] / chosen->weight;
            direction[c] = chosen->direction[c];
        }
    }
    // Normalizing puts the light at `distance` from the origin. The fallback direction has length
    // 1.118, so a distance of 1000 gives about (447, 894, 0). The direction field itself keeps its
    // original length.
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    EstimatedLight light{};
    for (int c = 0; c < 3; ++c) {
        // A zero direction stays at the origin rather than becoming NaN.
        light.position[c] = length > 0.0f ? direction[c] / length * distance : 0.0f;
        light.direction[c] = direction[c];
        light.diffuseColor[c] = color[c] * intensity;
        light.specularColor[c] = light.diffuseColor[c] * 0.5f;
    }
    light.attenuationRadius = 1e11f;
    // Grows with the distance, so the light's apparent size from the origin stays the same.
    light.pointRadius = distance * 0.01f;
    light.spotFalloffCosine = 1.0f;
    light.spotMaxCosine = 1.0f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

} // namespace Prism
