// Stand-ins for the main segment until the game's boot code is translated.
#include <cstdio>

#include "section_funcs.hpp"

// boot_main (0x80000450): the boot thread's work is not translated yet, so the boot ends here.
void func_80000450(uint8_t*, RegisterContext*) {
    std::fprintf(stderr, "[hsk] boot_main: the game's boot code is not available in this build\n");
}

namespace translated {
std::span<const GameFunc> main_boot_funcs() {
    static const GameFunc funcs[] = {{func_80000450, 0x80000450, 0x5C}};
    return funcs;
}
} // namespace translated
