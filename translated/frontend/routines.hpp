// The front-end overlay's routines, made once from routines.inc: each routine's declaration and
// its handle (host function, game address, name).
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace frontend {

#define ROUTINE(addr, name, size)                                                                                      \
    void func_##addr(uint8_t* rdram, RegisterContext* ctx);                                                            \
    inline constexpr Routine name{func_##addr, 0x##addr, #name};
#include "routines.inc"
#undef ROUTINE

} // namespace frontend
