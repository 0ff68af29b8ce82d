// The match overlay's routines, made once from routines.inc: each routine's declaration and its
// handle (host function, game address, name).
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace match {

#define ROUTINE(addr, name, size)                                                                                      \
    void func_##addr(uint8_t* rdram, RegisterContext* ctx);                                                            \
    inline constexpr Routine name{func_##addr, 0x##addr, #name};
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "routines.inc"
#undef FORWARD
#undef ROUTINE

} // namespace match
