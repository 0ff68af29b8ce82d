// The match overlay's routines, made once from routines.inc: each routine's handle (host function,
// game address, name) and the declaration of its body, `name::body` (ZARN_ROUTINE).
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace match {

#define ROUTINE(addr, name, size) ZARN_ROUTINE(addr, name)
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "routines.inc"
#undef FORWARD
#undef ROUTINE

} // namespace match
