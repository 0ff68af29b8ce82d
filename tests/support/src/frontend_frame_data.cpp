// The 2-D frame pass's overlay data of our own making: its static lists (the 2-D set-up, the
// backdrop panels' vertices and corners, the screen header), the slot-name panel's vertices,
// picture id and constants, and a layer group.
#include "zarn_test/frontend_data.hpp"

namespace zarn_test {

namespace {

struct Bytes {
    std::vector<OverlayBlock> blocks;
    void u8(uint32_t at, uint8_t v) {
        if (blocks.empty() || blocks.back().vram + blocks.back().bytes.size() != at) blocks.push_back({at, {}});
        blocks.back().bytes.push_back(v);
    }
    void u16(uint32_t at, uint16_t v) { u8(at, uint8_t(v >> 8)), u8(at + 1, uint8_t(v)); }
    void u32(uint32_t at, uint32_t v) { u16(at, uint16_t(v >> 16)), u16(at + 2, uint16_t(v)); }
    void words(uint32_t at, std::initializer_list<uint32_t> w) {
        for (uint32_t v : w) u32(at, v), at += 4;
    }
    void f64(uint32_t at, double d) {
        uint64_t b;
        static_assert(sizeof b == sizeof d);
        __builtin_memcpy(&b, &d, 8);
        u32(at, uint32_t(b >> 32)), u32(at + 4, uint32_t(b));
    }
    // n vertices at the origin of one colour.
    void vertices(uint32_t at, uint32_t n, uint32_t rgba) {
        for (uint32_t v = 0; v < n; ++v)
            u32(at + 16 * v, 0), u32(at + 16 * v + 4, 0), u32(at + 16 * v + 8, 0), u32(at + 16 * v + 12, rgba);
    }
};

uint32_t position(uint32_t x, uint32_t y) { return (x * 4) << 16 | (y * 4); }

} // namespace

std::vector<OverlayBlock> frontend_frame_data() {
    Bytes b;
    // The 2-D set-up: one cycle, blended surfaces, no depth test, shaded, point sampling.
    b.words(0x800CE1B8, {0xE7000000, 0, 0xBA001402, 0, 0xB900031D, 0x00504240, 0xB6000000, 0x00000001, 0xB7000000,
                         0x00000204, 0xBA000C02, 0, 0xB8000000, 0});
    // The panels: eight vertices, their outer corners on the screen's edges (the pass places the
    // inner ones), drawn in their shade colour.
    b.vertices(kFrontendPanelVertices, 8, 0x303070FF);
    b.words(0x800CE430, {0x0400207F, kFrontendPanelVertices & 0x1FFFFFFF, 0xB2180000, position(0, 0), 0xB2180002,
                         position(480, 0), 0xB218000C, position(0, 240), 0xB218000E, position(480, 240), 0xE7000000, 0,
                         0xFCFFFFFF, 0xFFFE793C, 0xB8000000, 0});
    // The header list: nothing of its own.
    b.words(0x800CE5F0, {0xB8000000, 0});
    // The slot-name panel's first four vertices (the last four are the strip vertices after them).
    b.vertices(0x800CE2D8, 4, 0xFFFFFFFF);
    b.u16(0x800C6326, uint16_t(kFrontendCiImage));
    b.f64(0x800D9620, 154.0 * 128.0);
    b.f64(0x800D9628, 100.0);
    // Layer group 244: layers 1 and 0, ended.
    b.u32(0x800CBC2C + 4 * 244, kFrontendLayerGroup);
    b.words(kFrontendLayerGroup, {0x00010000, 0xFFFF0000});
    return b.blocks;
}

} // namespace zarn_test
