// The match overlay's function table, from its routine list (in ascending address order). An
// entry holds its routine's offset from 0x80088000, where the overlay's code is loaded (code, not data).
#include "routines.hpp"
#include "section_funcs.hpp"

namespace translated {

std::span<FuncEntry> match_section_funcs() {
    using namespace match;
    static FuncEntry funcs[] = {
#define ROUTINE(addr, name, size) {name::body, 0x##addr - 0x80088000u, size},
#define FORWARD(addr, name, size, target) ROUTINE(addr, name, size)
#include "routines.inc"
#undef FORWARD
#undef ROUTINE
    };
    return funcs;
}

} // namespace translated
