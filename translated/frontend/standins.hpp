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

// Menu frames after which the screen logic's stand-in leaves the menus.
constexpr uint32_t kStandInMenuFrames = 15;

} // namespace frontend
