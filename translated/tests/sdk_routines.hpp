// Every SDK routine of the main segment registered at its game address for a scope, so chains of
// translated routines call each other through the registry as in the game.
#pragma once

#include "../section_funcs.hpp"
#include "zarn/registry.hpp"

namespace sdk_test {

class AllSdkRoutines {
public:
    AllSdkRoutines() {
        for (const translated::GameFunc& f : translated::main_sdk_funcs()) zarn::register_function_at(f.vram, f.func);
    }
    ~AllSdkRoutines() {
        for (const translated::GameFunc& f : translated::main_sdk_funcs()) zarn::register_function_at(f.vram, nullptr);
    }
    AllSdkRoutines(const AllSdkRoutines&) = delete;
    AllSdkRoutines& operator=(const AllSdkRoutines&) = delete;
};

} // namespace sdk_test
