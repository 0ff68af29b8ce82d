// Every SDK routine of the main segment registered at its game address for a scope, so chains of
// translated routines call each other through the registry as in the game.
#pragma once

#include "../main/routines.hpp"
#include "zarn/registry.hpp"

namespace sdk_test {

class AllSdkRoutines {
public:
    AllSdkRoutines() {
#define GAME(addr, name, size)
#define SDK(addr, name, size) zarn::register_function_at(0x##addr, sdk::name::body);
#include "../main/routines.inc"
#undef SDK
#undef GAME
    }
    ~AllSdkRoutines() {
#define GAME(addr, name, size)
#define SDK(addr, name, size) zarn::register_function_at(0x##addr, nullptr);
#include "../main/routines.inc"
#undef SDK
#undef GAME
    }
    AllSdkRoutines(const AllSdkRoutines&) = delete;
    AllSdkRoutines& operator=(const AllSdkRoutines&) = delete;
};

} // namespace sdk_test
