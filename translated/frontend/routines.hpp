// The front-end overlay's routines, made once from routines.inc: each routine's declaration, its
// name for the host function and, in at::, its game address.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace frontend {

#define ROUTINE(addr, name, size)                                                                                  \
    void func_##addr(uint8_t* rdram, RegisterContext* ctx);                                                        \
    inline constexpr TranslatedFunc name = func_##addr;
#include "routines.inc"
#undef ROUTINE

namespace at {
#define ROUTINE(addr, name, size) constexpr uint32_t name = 0x##addr;
#include "routines.inc"
#undef ROUTINE
} // namespace at

} // namespace frontend
