// Decoders of the 3-D families' vertex, matrix, light, mode, texture, image and move commands.
#pragma once

#include "prism/dl/gbi.hpp"

namespace Prism::GBI3D {

// The decoders share one signature. The command pointer is passed by reference, so a decoder can
// move the caller's position in the list, while the commands it points to stay read-only.
void matrixF3D(State& state, const GBICommand*& dl);
void matrixF3DEX2(State& state, const GBICommand*& dl);
void popMatrixF3D(State& state, const GBICommand*& dl);
void popMatrixF3DEX2(State& state, const GBICommand*& dl);
void special1(State& state, const GBICommand*& dl);

void vertexF3D(State& state, const GBICommand*& dl);
void vertexF3DEX(State& state, const GBICommand*& dl);
void vertexF3DEX2(State& state, const GBICommand*& dl);
void vertexIndex5(State& state, const GBICommand*& dl);
void vertexColorIndexed(State& state, const GBICommand*& dl);
void colorTable(State& state, const GBICommand*& dl);
void modifyVertex(State& state, const GBICommand*& dl);

// F3D stores a vertex index multiplied by 10 and F3DEX by 2, so index 3 arrives as 30 or as 6. The
// decoders of the two families are therefore not interchangeable.
void tri1F3D(State& state, const GBICommand*& dl);
void quadF3D(State& state, const GBICommand*& dl);
void tri1F3DEX(State& state, const GBICommand*& dl);
void tri2F3DEX(State& state, const GBICommand*& dl); // also G_TRI2 and G_QUAD of F3DEX2
void quadF3DEX(State& state, const GBICommand*& dl);
void tri1F3DEX2(State& state, const GBICommand*& dl);
void tri1Index5(State& state, const GBICommand*& dl);
void tri2Index5(State& state, const GBICommand*& dl);
void quadIndex5(State& state, const GBICommand*& dl);
void packedTriangles(State& state, const GBICommand*& dl);

void setGeometryMode(State& state, const GBICommand*& dl);
void clearGeometryMode(State& state, const GBICommand*& dl);
// F3DEX2 carries the bits to keep and the bits to set in one command, where the older families use
// the separate set and clear commands above.
void geometryModeF3DEX2(State& state, const GBICommand*& dl);
void otherModeLF3D(State& state, const GBICommand*& dl);
void otherModeHF3D(State& state, const GBICommand*& dl);
// F3DEX2 encodes the field differently from F3D: it stores 32 - shift - length and length - 1. A
// shift of 3 with a length of 29 arrives as 0 and 28.
void otherModeLF3DEX2(State& state, const GBICommand*& dl);
void otherModeHF3DEX2(State& state, const GBICommand*& dl);
void rdpSetOtherMode(State& state, const GBICommand*& dl);

void textureF3D(State& state, const GBICommand*& dl);
void textureF3DEX2(State& state, const GBICommand*& dl);
void textureImage(State& state, const GBICommand*& dl);
void depthImage(State& state, const GBICommand*& dl);
void colorImage(State& state, const GBICommand*& dl);

void moveMemF3D(State& state, const GBICommand*& dl);
void moveMemF3DEX2(State& state, const GBICommand*& dl);
void moveWordF3D(State& state, const GBICommand*& dl);
void moveWordF3DEX2(State& state, const GBICommand*& dl);

void branchW(State& state, const GBICommand*& dl);

} // namespace Prism::GBI3D
