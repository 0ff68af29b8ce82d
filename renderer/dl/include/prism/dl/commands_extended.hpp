// The renderer's own display-list commands, reached through an opcode the game picks: placement
// relative to the screen's edges, render-state stacks, transform groups and per-frame hints.
#pragma once

#include <cstdint>

#include "prism/dl/gbi.hpp"

namespace Prism {

constexpr uint32_t kExtendedCommandCount = 52;

// Fills the shared dispatch table once; later calls do nothing.
void setupExtendedCommandTable();
// Runs the command whose index is w0 bits 0-23; the cursor moves over the commands it consumes.
void extendedCommandDispatch(State& state, const GBICommand*& dl);

} // namespace Prism
