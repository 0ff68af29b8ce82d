// JSON forms of the RDP's tile descriptors and texture image, and the colour and depth
// conversions of RDP values shared by the framebuffer renderer and the inspector.
#pragma once

#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

struct TileDescriptor;
struct TextureImage;

void to_json(nlohmann::json& j, const TileDescriptor& tile);
void to_json(nlohmann::json& j, const TextureImage& image);

std::array<float, 4> rgba5551ToFloat4(uint16_t w);
// Channels are clamped to [0, 1] (NaN gives 255) and rounded half down.
uint32_t float4ToRGBA8(const std::array<float, 4>& c);
std::array<float, 4> rgba8ToFloat4(uint32_t w);
// The N64 16-bit depth format: 3-bit exponent, 11-bit mantissa, two ignored low bits.
float depth16ToFloat(uint16_t z);

} // namespace Prism
