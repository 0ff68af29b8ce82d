// JSON forms of RDP records and the conversions of RDP colour and depth words.
#include "prism/presets/rdp_json.hpp"

#include <nlohmann/json.hpp>

#include "prism/dl/rdp.hpp"

namespace Prism {

void to_json(nlohmann::json& j, const TileDescriptor& tile) {
    j["fmt"] = tile.fmt;
    j["siz"] = tile.siz;
    j["line"] = tile.line;
    j["tmem"] = tile.tmem;
    j["palette"] = tile.palette;
    j["cms"] = tile.cms;
    j["cmt"] = tile.cmt;
    j["masks"] = tile.masks;
    j["maskt"] = tile.maskt;
    j["shifts"] = tile.shifts;
    j["shiftt"] = tile.shiftt;
    j["uls"] = tile.uls;
    j["ult"] = tile.ult;
    j["lrs"] = tile.lrs;
    j["lrt"] = tile.lrt;
}

void to_json(nlohmann::json& j, const TextureImage& image) {
    j["address"] = image.address;
    j["fmt"] = image.fmt;
    j["siz"] = image.siz;
    j["width"] = image.width;
}

// Red sits in bits 15 to 11, green in 10 to 6, blue in 5 to 1 and alpha in bit 0. Repeating the
// top three bits of a channel below it makes 31 give 248 + 7 = 255, so full intensity is exactly
// 1.0.
std::array<float, 4> rgba5551ToFloat4(uint16_t w) {
    const auto widen = [](uint32_t x5) { return float((x5 << 3) | (x5 >> 2)) / 255.0f; };
    return {widen(uint32_t(w) >> 11), widen((uint32_t(w) >> 6) & 31u), widen((uint32_t(w) >> 1) & 31u),
            (w & 1u) != 0 ? 1.0f : 0.0f};
}

uint32_t float4ToRGBA8(const std::array<float, 4>& c) {
    uint32_t out = 0;
    for (float x : c) {
        float s = x * 255.0f;
        // Written as comparisons so that a NaN channel fails the first and becomes 255.
        s = s < 255.0f ? s : 255.0f;
        s = s > 0.0f ? s : 0.0f;
        const uint32_t t = uint32_t(s);
        // The factor just below 2 rounds an exact half down: 0.5 scales to 127.5, the product is
        // 0.99999994, q is 0 and the byte is 127. At 255 the fraction is 0, so nothing carries
        // into the next channel.
        const uint32_t q = uint32_t((s - float(t)) * 1.99999988f);
        out = (out << 8) | (t + q);
    }
    return out;
}

std::array<float, 4> rgba8ToFloat4(uint32_t w) {
    return {float(w >> 24) / 255.0f, float((w >> 16) & 255u) / 255.0f, float((w >> 8) & 255u) / 255.0f,
            float(w & 255u) / 255.0f};
}

float depth16ToFloat(uint16_t z) {
    const int32_t e = z >> 13;
    const int32_t m = (z >> 2) & 0x7FF;
    const int32_t shift = e <= 6 ? 6 - e : 0;
    // Adjacent exponents join without a gap: e = 0 ends at 2047 * 64 = 131008 and e = 1 starts at
    // 131072. For 0xFFFF, 2047 - 2048 + 262144 = 262143, which gives 1.0.
    const int32_t v = (m << shift) - (0x40000 >> e) + 0x40000;
    return float(v) / 262143.0f;
}

} // namespace Prism
