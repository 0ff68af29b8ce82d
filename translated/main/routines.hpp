// The main segment's translated routines, made once from routines.inc: each routine's declaration,
// its name for the host function (game:: or sdk::) and, in game::at or sdk::at, its game address.
#pragma once

#include <cstdint>

#include "zarn/abi.hpp"

#define GAME(addr, name, size) void func_##addr(uint8_t* rdram, RegisterContext* ctx);
#define SDK(addr, name, size) void func_##addr(uint8_t* rdram, RegisterContext* ctx);
#include "routines.inc"
#undef SDK
#undef GAME

namespace game {
#define GAME(addr, name, size) inline constexpr TranslatedFunc name = func_##addr;
#define SDK(addr, name, size)
#include "routines.inc"
#undef SDK
#undef GAME
namespace at {
#define GAME(addr, name, size) constexpr uint32_t name = 0x##addr;
#define SDK(addr, name, size)
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace at
} // namespace game

namespace sdk {
#define GAME(addr, name, size)
#define SDK(addr, name, size) inline constexpr TranslatedFunc name = func_##addr;
#include "routines.inc"
#undef SDK
#undef GAME
namespace at {
#define GAME(addr, name, size)
#define SDK(addr, name, size) constexpr uint32_t name = 0x##addr;
#include "routines.inc"
#undef SDK
#undef GAME
} // namespace at
} // namespace sdk
