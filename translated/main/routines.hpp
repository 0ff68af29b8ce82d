// The main segment's translated routines, made once from routines.inc: each routine's handle (host
// function, game address, name) and the declaration of its body, `name::body` (ZARN_ROUTINE), in
// game:: or sdk::.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace game {
#define GAME(addr, name, size) ZARN_ROUTINE(addr, name)
#define SDK(addr, name, size)
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace game

namespace sdk {
#define GAME(addr, name, size)
#define SDK(addr, name, size) ZARN_ROUTINE(addr, name)
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace sdk
