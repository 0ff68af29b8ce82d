// The whole program, as main runs it.
#pragma once

#include <cstdint>

namespace krv {

struct ProgramOptions {
    // The digest a stored ROM must have (XXH3-64 of the byte-order-normalised image).
    uint64_t rom_digest = 0;
};

int run_program(int argc, char** argv, const ProgramOptions& options);

} // namespace krv
