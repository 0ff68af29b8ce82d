// The main segment's function table: its routine list and the runtime's replaced OS functions,
// merged into one list in ascending offset order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "routines.hpp"
#include "section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/os_entries.hpp"

namespace translated {

namespace {
std::vector<FuncEntry> build_main_funcs() {
    std::vector<FuncEntry> funcs = {
#define GAME(addr, name, size) {game::name::body, 0x##addr - kMainVram, size},
#define SDK(addr, name, size) {sdk::name::body, 0x##addr - kMainVram, size},
#include "routines.inc"
#undef SDK
#undef GAME
    };
    for (const zarn::RuntimeFunc& f : zarn::replaced_os_functions()) funcs.push_back({f.func, f.vram - kMainVram, 0});
    std::stable_sort(funcs.begin(), funcs.end(),
                     [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < funcs.size(); ++i) {
        if (funcs[i].offset == funcs[i - 1].offset) {
            // Two owners for one address is a build mistake, not something to resolve at run time.
            std::fprintf(stderr, "main segment: two functions at 0x%08X\n", kMainVram + funcs[i].offset);
            std::abort();
        }
    }
    return funcs;
}
} // namespace

std::span<FuncEntry> main_section_funcs() {
    static std::vector<FuncEntry> funcs = build_main_funcs();
    return funcs;
}

} // namespace translated
