// Decoders of the two-dimensional microcodes' own forms of shared commands.
#pragma once

#include "prism/dl/gbi.hpp"

namespace Prism::GBI2D {

// Move-word of the 3-D generation each family comes from, without the fog index (8).
void moveWordS2DEX(State& state, const GBICommand*& dl);
void moveWordS2DEX2(State& state, const GBICommand*& dl);
// G_RDPHALF_0: a texture rectangle when the next command is the family's G_RDPHALF_1.
void rdpHalf0S2DEX(State& state, const GBICommand*& dl);
void rdpHalf0S2DEX2(State& state, const GBICommand*& dl);

} // namespace Prism::GBI2D
