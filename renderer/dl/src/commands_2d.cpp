#include "prism/dl/commands_2d.hpp"

#include "prism/dl/commands_3d.hpp"
#include "prism/dl/commands_rdp.hpp"
#include "prism/dl/state.hpp"

namespace Prism::GBI2D {
namespace {

void rdpHalf0(State& s, const GBICommand*& dl, uint8_t half1) {
    if (!s.commandInRDRAM(dl, 2) || (dl[1].w0 >> 24) != half1) return;
    GBIRDP::texRect(s, dl);
}

} // namespace

void moveWordS2DEX(State& s, const GBICommand*& dl) {
    if ((dl->w0 & 0xFF) != 0x08) GBI3D::moveWordF3D(s, dl);
}

void moveWordS2DEX2(State& s, const GBICommand*& dl) {
    if (((dl->w0 >> 16) & 0xFF) != 0x08) GBI3D::moveWordF3DEX2(s, dl);
}

void rdpHalf0S2DEX(State& s, const GBICommand*& dl) { rdpHalf0(s, dl, 0xB4); }
void rdpHalf0S2DEX2(State& s, const GBICommand*& dl) { rdpHalf0(s, dl, 0xE1); }

} // namespace Prism::GBI2D
