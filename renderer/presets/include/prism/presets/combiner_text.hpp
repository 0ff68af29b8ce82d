// The RDP colour combiner's formulas as readable text, per cycle, from the two set-combine words
// as a draw call records them (the command's first word first).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Prism {

// Cycle 0 when cycle is 0, cycle 1 otherwise.
std::string colorCombinerText(std::span<const uint32_t, 2> words, uint32_t cycle);
std::string alphaCombinerText(std::span<const uint32_t, 2> words, uint32_t cycle);
const char* colorCombinerInputName(uint32_t index);

} // namespace Prism
