// Decoders of the RDP commands, shared by display lists (0xC0-0xFF) and raw RDP streams (0x00-0x3F).
#include "prism/dl/commands_rdp.hpp"

#include "prism/dl/interpreter.hpp"
#include "prism/dl/rdp.hpp"
#include "prism/dl/state.hpp"

namespace Prism {
namespace GBIRDP {
namespace {

constexpr uint32_t bits(uint32_t w, uint32_t lo, uint32_t count) { return (w >> lo) & ((1u << count) - 1u); }

} // namespace

void setColorImage(State& s, const GBICommand*& dl) {
    s.rdp->setColorImage(uint8_t(bits(dl->w0, 21, 3)), uint8_t(bits(dl->w0, 19, 2)),
                         uint16_t(bits(dl->w0, 0, 12) + 1), dl->w1);
}

void setDepthImage(State& s, const GBICommand*& dl) { s.rdp->setDepthImage(dl->w1); }

void setTextureImage(State& s, const GBICommand*& dl) {
    s.rdp->setTextureImage(uint8_t(bits(dl->w0, 21, 3)), uint8_t(bits(dl->w0, 19, 2)),
                           uint16_t(bits(dl->w0, 0, 12) + 1), dl->w1);
}

void setCombine(State& s, const GBICommand*& dl) { s.rdp->setCombine(uint64_t(dl->w0) | (uint64_t(dl->w1) << 32)); }

void setTile(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->setTile(uint8_t(bits(w1, 24, 3)), uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)),
                   uint16_t(bits(w0, 9, 9)), uint16_t(bits(w0, 0, 9)), uint8_t(bits(w1, 20, 4)),
                   uint8_t(bits(w1, 18, 2)), uint8_t(bits(w1, 8, 2)), uint8_t(bits(w1, 14, 4)),
                   uint8_t(bits(w1, 4, 4)), uint8_t(bits(w1, 10, 4)), uint8_t(bits(w1, 0, 4)));
}

// Tile number and the four 12-bit corners shared by set tile size and the loads.
#define TILE_FIELDS(dl)                                                                                           \
    uint8_t(bits(dl->w1, 24, 3)), uint16_t(bits(dl->w0, 12, 12)), uint16_t(bits(dl->w0, 0, 12)),                \
        uint16_t(bits(dl->w1, 12, 12)), uint16_t(bits(dl->w1, 0, 12))

void setTileSize(State& s, const GBICommand*& dl) { s.rdp->setTileSize(TILE_FIELDS(dl)); }
void loadTile(State& s, const GBICommand*& dl) { s.rdp->loadTile(TILE_FIELDS(dl)); }
void loadBlock(State& s, const GBICommand*& dl) { s.rdp->loadBlock(TILE_FIELDS(dl)); }
void loadTLUT(State& s, const GBICommand*& dl) { s.rdp->loadTLUT(TILE_FIELDS(dl)); }
#undef TILE_FIELDS

void setEnvColor(State& s, const GBICommand*& dl) { s.rdp->setEnvColor(dl->w1); }
void setPrimColor(State& s, const GBICommand*& dl) {
    s.rdp->setPrimColor(uint8_t(bits(dl->w0, 0, 8)), uint8_t(bits(dl->w0, 8, 5)), dl->w1);
}
void setBlendColor(State& s, const GBICommand*& dl) { s.rdp->setBlendColor(dl->w1); }
void setFogColor(State& s, const GBICommand*& dl) { s.rdp->setFogColor(dl->w1); }
void setFillColor(State& s, const GBICommand*& dl) { s.rdp->setFillColor(dl->w1); }
void setOtherMode(State& s, const GBICommand*& dl) { s.rdp->setOtherMode(bits(dl->w0, 0, 24), dl->w1); }
void setPrimDepth(State& s, const GBICommand*& dl) {
    s.rdp->setPrimDepth(uint16_t(dl->w1 >> 16), uint16_t(dl->w1 & 0xFFFF));
}

void setConvert(State& s, const GBICommand*& dl) {
    const uint32_t w0 = dl->w0, w1 = dl->w1;
    s.rdp->setConvert(int32_t(bits(w0, 13, 9)), int32_t(bits(w0, 4, 9)),
                      int32_t((bits(w0, 0, 4) << 5) | bits(w1, 27, 5)), int32_t(bits(w1, 18, 9)),
                      int32_t(bits(w1, 9, 9)), int32_t(bits(w1, 0, 9)));
}

void setKeyR(State& s, const GBICommand*& dl) {
    s.rdp->setKeyR(bits(dl->w1, 8, 8), bits(dl->w1, 0, 8), bits(dl->w1, 16, 12));
}

void setKeyGB(State& s, const GBICommand*& dl) {
    s.rdp->setKeyGB(bits(dl->w1, 24, 8), bits(dl->w1, 16, 8), bits(dl->w0, 12, 12), bits(dl->w1, 8, 8),
                    bits(dl->w1, 0, 8));
}

void sync(State&, const GBICommand*&) {}

} // namespace GBIRDP

void setupRDPCommands(GBI& gbi, bool streamForm) {
    const uint32_t base = streamForm ? 0x00 : 0xC0;
    auto put = [&](uint32_t op, GBIFunction f) { gbi.map[base + op] = f; };
    if (streamForm) put(0x00, GBIFlow::noOp);
    put(0x26, GBIRDP::sync);
    put(0x27, GBIRDP::sync);
    put(0x28, GBIRDP::sync);
    put(0x2A, GBIRDP::setKeyGB);
    put(0x2B, GBIRDP::setKeyR);
    put(0x2C, GBIRDP::setConvert);
    put(0x2E, GBIRDP::setPrimDepth);
    put(0x2F, GBIRDP::setOtherMode);
    put(0x30, GBIRDP::loadTLUT);
    put(0x32, GBIRDP::setTileSize);
    put(0x33, GBIRDP::loadBlock);
    put(0x34, GBIRDP::loadTile);
    put(0x35, GBIRDP::setTile);
    put(0x37, GBIRDP::setFillColor);
    put(0x38, GBIRDP::setFogColor);
    put(0x39, GBIRDP::setBlendColor);
    put(0x3A, GBIRDP::setPrimColor);
    put(0x3B, GBIRDP::setEnvColor);
    put(0x3C, GBIRDP::setCombine);
    put(0x3D, GBIRDP::setTextureImage);
    put(0x3E, GBIRDP::setDepthImage);
    put(0x3F, GBIRDP::setColorImage);
}

} // namespace Prism
