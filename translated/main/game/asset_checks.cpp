// The size checks of model, texture and picture files (see translated/game_assets.hpp).
#include "translated/game_assets.hpp"

namespace translated::assets {

namespace {
// Texel bytes of a colour-index picture of w x h texels; 4-bit rows hold two texels a byte.
uint64_t ci_bytes(uint64_t w, uint64_t h, bool eight_bit) { return eight_bit ? w * h : (w * h + 1) / 2; }
} // namespace

const char* check_model(Header f, uint64_t size) {
    if (size < kHeaderBytes) return "shorter than its header";
    const uint64_t vertices = f[1] & 0x7Fu;
    const int8_t triangles = int8_t(f[2]);
    const uint64_t end = kHeaderBytes + 8 * vertices;
    if (end > size) return "its vertices run past its end";
    if (triangles > 0 && end + 3 * uint64_t(triangles) > size) return "its triangles run past its end";
    return nullptr;
}

const char* check_texture(Header f, uint64_t size) {
    if (size < kHeaderBytes) return "shorter than its header";
    const unsigned lw = f[6] & 31u, lh = f[7] & 31u;
    if (kHeaderBytes + ci_bytes(uint64_t(1) << lw, uint64_t(1) << lh, f[2] == 1) > size)
        return "its texels run past its end";
    return nullptr;
}

const char* check_image(Header f, uint64_t size) {
    if (size < kHeaderBytes) return "shorter than its header";
    if (kHeaderBytes + ci_bytes(f[0] + 1u, f[1] + 1u, f[2] == 1) > size) return "its texels run past its end";
    return nullptr;
}

const char* check_image16(Header f, uint64_t size) {
    if (size < kHeaderBytes) return "shorter than its header";
    const uint64_t w = (uint32_t(f[0]) << 8 | f[1]) + 1u, h = (uint32_t(f[2]) << 8 | f[3]) + 1u;
    if (kHeaderBytes + 2 * w * h > size) return "its texels run past its end";
    return nullptr;
}

} // namespace translated::assets
