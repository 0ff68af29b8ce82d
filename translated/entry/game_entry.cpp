// The ROM entry point: clears the main segment's bss, sets the boot stack and goes on to
// boot_main through the function lookup.
#include "translated/sections.hpp"

#include "../main/data.hpp"
#include "../main/routines.hpp"
#include "section_funcs.hpp"

namespace {
// The boot code runs on the lower half of what becomes the idle thread's stack.
constexpr uint32_t kBootStack = game::data::idle_stack + game::data::idle_stack.size / 2;
} // namespace

void func_80000400(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t a = translated::kMainBssStart; a < translated::kMainBssEnd; a += 4) rdram_write_u32(rdram, a, 0);
    set_gpr_u32(ctx, reg::sp, kBootStack);
    call(rdram, ctx, game::boot_main);
}

namespace translated {
std::span<FuncEntry> entry_section_funcs() {
    static FuncEntry funcs[] = {{func_80000400, 0x0, 0x50}};
    return funcs;
}
} // namespace translated
