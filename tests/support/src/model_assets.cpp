/*
 * Builds test assets as raw byte vectors. Models, textures and images start with an eight-byte
 * header followed by their payload, while a palette is just its entries. Sixteen-bit values are
 * written high byte first, whatever the host's order. Pixel data that the caller does not supply
 * comes from fixed index formulas, so the same arguments give the same bytes.
 */
#include "zarn_test/model_assets.hpp"

namespace zarn_test {

std::vector<uint8_t> ModelAsset::bytes() const {
    // The second byte packs the lit flag above a seven-bit vertex count: five lit vertices give
    // 0x85. A triangle_byte of zero or more replaces the real triangle count in the header, while
    // the triangles appended below stay the same.
    std::vector<uint8_t> out = {scale_minus_one,
                                uint8_t((lit ? 0x80 : 0) | (vertices.size() & 0x7F)),
                                uint8_t(triangle_byte >= 0 ? triangle_byte : int(triangles.size())),
                                skin,
                                uint8_t(ox),
                                uint8_t(oy),
                                uint8_t(oz),
                                st_offsets};
    for (const AssetVertex& v : vertices) {
        out.insert(out.end(), {uint8_t(v.x), uint8_t(v.y), uint8_t(v.z), v.s, v.t});
        out.insert(out.end(), v.colour.begin(), v.colour.end());
    }
    for (const auto& t : triangles) out.insert(out.end(), t.begin(), t.end());
    return out;
}

std::vector<uint8_t> texture_asset(uint8_t format, uint8_t s_mode, uint8_t t_mode, uint8_t log2_w, uint8_t log2_h,
                                   std::vector<uint8_t> texels) {
    std::vector<uint8_t> out = {0, 0, format, 0, s_mode, t_mode, log2_w, log2_h};
    if (texels.empty()) {
        // Format 1 takes one byte a texel and the others half a byte, rounded up: a 1x1 texture
        // still gets one byte. As 7 is odd, the fill pattern repeats only after 256 bytes.
        const size_t n = (size_t(1) << log2_w) * (size_t(1) << log2_h);
        texels.resize(format == 1 ? n : (n + 1) / 2);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + 3);
    }
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

std::vector<uint8_t> image_asset(uint8_t format, uint32_t w, uint32_t h) {
    // Sizes are stored less one, so a width of 256 fits its byte as 255.
    std::vector<uint8_t> out = {uint8_t(w - 1), uint8_t(h - 1), format, 0, 0, 0, 0, 0};
    const size_t n = format == 1 ? size_t(w) * h : (size_t(w) * h + 1) / 2;
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(i * 5 + 1));
    return out;
}

std::vector<uint8_t> image16_asset(uint32_t w, uint32_t h) {
    // Sizes less one again, now in two bytes each: a width of 320 is stored as 0x01, 0x3F.
    std::vector<uint8_t> out = {
        uint8_t((w - 1) >> 8), uint8_t(w - 1), uint8_t((h - 1) >> 8), uint8_t(h - 1), 0, 0, 0, 0};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // The three shifts make the first argument change at every texel, the second every 32 and
        // the third every 1024.
        const uint16_t e = rgba5551(uint32_t(i), uint32_t(i >> 5), uint32_t(i >> 10), 1);
        out.push_back(uint8_t(e >> 8));
        out.push_back(uint8_t(e));
    }
    return out;
}

std::vector<uint8_t> palette_asset(const std::vector<uint16_t>& entries) {
    std::vector<uint8_t> out;
    for (uint16_t e : entries) {
        out.push_back(uint8_t(e >> 8));
        out.push_back(uint8_t(e));
    }
    return out;
}

} // namespace zarn_test
