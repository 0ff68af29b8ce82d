// The front-end overlay's routines, made once from routines.inc: each routine's handle (host
// function, game address, name) and the declaration of its body, `name::body` (ZARN_ROUTINE).
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace frontend {

#define ROUTINE(addr, name, size) ZARN_ROUTINE(addr, name)
#include "routines.inc"
#undef ROUTINE

} // namespace frontend
