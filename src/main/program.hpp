// The whole program, as main runs it.
#pragma once

#include <cstdint>

#include "zarn/version.hpp"

struct RegisterContext;
namespace Prism {
struct GBIDatabase;
}

namespace krv {

struct ProgramOptions {
    // The digest a stored ROM must have (XXH3-64 of the byte-order-normalised image).
    uint64_t rom_digest = 0;
    // Run once the game's memory is set up, before its entry (tests put their own routines here).
    void (*on_init)(uint8_t* rdram, RegisterContext* ctx) = nullptr;
    // The graphics microcodes the renderer recognises, instead of its built-in list (a cartridge
    // of our own carries microcode segments of our own).
    const Prism::GBIDatabase* microcode_database = nullptr;
    // Run when the user asked to go back to the launcher, once the game has ended, instead of
    // starting the program again (a test ends there).
    void (*back_to_launcher)() = nullptr;
};

int run_program(int argc, char** argv, const ProgramOptions& options);

// The program's version: mods name the oldest one they work with.
zarn::Version program_version();

} // namespace krv
