// The runtime's own functions that serve game addresses in place of the SDK's OS routines.
#pragma once

#include <cstdint>
#include <span>

#include "zarn/abi.hpp"

namespace zarn {

struct RuntimeFunc {
    TranslatedFunc func;
    uint32_t vram; // game address served
};

// Every replaced address of the main segment, for its function table.
std::span<const RuntimeFunc> replaced_os_functions();

} // namespace zarn
