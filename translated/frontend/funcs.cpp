// The front-end overlay's function table, from its routine list (in ascending address order).
#include "routines.hpp"
#include "section_funcs.hpp"

namespace translated {

std::span<FuncEntry> frontend_section_funcs() {
    using namespace frontend;
    static FuncEntry funcs[] = {
#define ROUTINE(addr, name, size) {name::body, 0x##addr - 0x80088000u, size},
#include "routines.inc"
#undef ROUTINE
    };
    return funcs;
}

} // namespace translated
