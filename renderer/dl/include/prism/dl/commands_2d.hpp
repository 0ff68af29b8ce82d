// Decoders of the two-dimensional microcodes: backgrounds, object texture loads, the object render
// mode, and their own forms of shared commands.
#pragma once

#include "prism/dl/gbi.hpp"

namespace Prism::GBI2D {

// Move-word of the 3-D generation each family comes from, without the fog index (8).
void moveWordS2DEX(State& state, const GBICommand*& dl);
void moveWordS2DEX2(State& state, const GBICommand*& dl);
// G_RDPHALF_0: a texture rectangle when the next command is the family's G_RDPHALF_1.
void rdpHalf0S2DEX(State& state, const GBICommand*& dl);
void rdpHalf0S2DEX2(State& state, const GBICommand*& dl);

void objRenderMode(State& state, const GBICommand*& dl);
// G_OBJ_LOADTXTR and the three combined load-and-draw commands: only the texture load runs.
void objLoadTexture(State& state, const GBICommand*& dl);
// The object texture load of a 24-byte record in RDRAM word layout.
void objectTextureLoad(State& state, const uint8_t* record);
// G_BG_COPY: the background copied one TMEM strip at a time.
void backgroundCopy(State& state, const GBICommand*& dl);
// G_BG_1CYC: the scaled background, in bands of rows that fit TMEM.
void background1Cycle(State& state, const GBICommand*& dl);

void resetS2DEX(State& state);
void resetS2DEX2(State& state);

} // namespace Prism::GBI2D
