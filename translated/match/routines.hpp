// The match overlay's routines, made once from routines.inc: each routine's declaration, its name
// for the host function and, in fn::, its game address.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

namespace match {

#define ROUTINE(addr, name, size)                                                                                  \
    void func_##addr(uint8_t* rdram, RegisterContext* ctx);                                                        \
    inline constexpr TranslatedFunc name = func_##addr;
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "routines.inc"
#undef FORWARD
#undef ROUTINE

namespace fn {
#define ROUTINE(addr, name, size) constexpr uint32_t name = 0x##addr;
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "routines.inc"
#undef FORWARD
#undef ROUTINE
} // namespace fn

} // namespace match
