// The front end's stand-ins (standins.cpp), listed into the overlay's function table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zarn/abi.hpp"

namespace frontend {

struct StandIn {
    uint32_t vram;
    TranslatedFunc func;
    const char* name;
};
extern const StandIn kStandIns[];
extern const size_t kStandInCount;

} // namespace frontend
