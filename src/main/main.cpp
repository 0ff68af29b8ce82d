// Program entry.
#include "program.hpp"

#include <cstdio>
#include <cstdlib>

// The renderer's driver threads outlive the program's run: no static destructor may run under
// them.
int main(int argc, char** argv) {
    const int status = krv::run_program(argc, argv, {ZARN_ROM_DIGEST});
    std::fflush(nullptr);
    std::_Exit(status);
}
