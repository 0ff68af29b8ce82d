// Program entry.
#include "program.hpp"

int main(int argc, char** argv) { return krv::run_program(argc, argv, {ZARN_ROM_DIGEST}); }
