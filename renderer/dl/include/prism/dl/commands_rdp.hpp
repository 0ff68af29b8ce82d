// Decoders of the RDP commands, the same in display lists and raw RDP streams.
#pragma once

#include "prism/dl/gbi.hpp"

namespace Prism {
// Handlers with the GBIFunction signature, which setupRDPCommands can place in a GBI's table for
// either command form. The cursor is passed by reference because a command longer than 8 bytes
// must move it over the extra words it consumes.
class State;
namespace GBIRDP {
void setColorImage(State& state, const GBICommand*& dl);
void setDepthImage(State& state, const GBICommand*& dl);
void setTextureImage(State& state, const GBICommand*& dl);
void setCombine(State& state, const GBICommand*& dl);
void setTile(State& state, const GBICommand*& dl);
void setTileSize(State& state, const GBICommand*& dl);
void loadTile(State& state, const GBICommand*& dl);
// The last field is dxt, the per-word line step, not a lower t bound as in loadTile.
void loadBlock(State& state, const GBICommand*& dl);
void loadTLUT(State& state, const GBICommand*& dl);
void setEnvColor(State& state, const GBICommand*& dl);
void setPrimColor(State& state, const GBICommand*& dl);
void setBlendColor(State& state, const GBICommand*& dl);
void setFogColor(State& state, const GBICommand*& dl);
void setFillColor(State& state, const GBICommand*& dl);
void setOtherMode(State& state, const GBICommand*& dl);
void setPrimDepth(State& state, const GBICommand*& dl);
void setConvert(State& state, const GBICommand*& dl);
void setKeyR(State& state, const GBICommand*& dl);
// Carries green and blue only; red comes from setKeyR, so a full key change takes both commands.
void setKeyGB(State& state, const GBICommand*& dl);
void sync(State& state, const GBICommand*& dl); // load, pipe and tile sync: nothing to do
void fullSync(State& state, const GBICommand*& dl);
void setScissor(State& state, const GBICommand*& dl);
void fillRect(State& state, const GBICommand*& dl);
void texRect(State& state, const GBICommand*& dl);
void texRectFlip(State& state, const GBICommand*& dl);
// In a raw stream the rectangle is one 16-byte command, whereas display lists carry its texture
// words in following half commands.
void texRectStream(State& state, const GBICommand*& dl);
void texRectFlipStream(State& state, const GBICommand*& dl);
void edgeTriangle(State& state, const GBICommand*& dl); // stream form only
} // namespace GBIRDP
} // namespace Prism
