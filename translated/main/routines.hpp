// The main segment's translated routines, made once from routines.inc: each routine's declaration
// and its handle (host function, game address, name), in game:: or sdk::.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

#define GAME(addr, name, size) void func_##addr(uint8_t* rdram, RegisterContext* ctx);
#define SDK(addr, name, size) void func_##addr(uint8_t* rdram, RegisterContext* ctx);
#include "routines.inc"
#undef SDK
#undef GAME

namespace game {
#define GAME(addr, name, size) inline constexpr Routine name{func_##addr, 0x##addr, #name};
#define SDK(addr, name, size)
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace game

namespace sdk {
#define GAME(addr, name, size)
#define SDK(addr, name, size) inline constexpr Routine name{func_##addr, 0x##addr, #name};
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace sdk
