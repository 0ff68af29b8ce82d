#pragma once
// What every match bench starts from: the console's memory, a register context, every routine of
// the main segment and of the match overlay at its address, and the given data images in memory.
#include <cstdlib>
#include <initializer_list>

#include "section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

struct MatchRig {
    uint8_t* rdram = zarn::reserve_rdram();
    RegisterContext ctx{};
    explicit MatchRig(std::initializer_list<zarn_test::GameImage> images) {
        if (rdram == nullptr) std::abort();
        init_register_context(&ctx);
        for (const FuncEntry& e : translated::main_section_funcs())
            if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
        for (const FuncEntry& e : translated::match_section_funcs())
            zarn::register_function_at(translated::kOverlayVram + e.offset, e.func);
        for (const zarn_test::GameImage& g : images)
            for (const auto& [at, w] : g.words()) rdram_write_u32(rdram, at, w);
    }
    // A routine called as from the top of the game's stack.
    void call(const Routine& routine, std::initializer_list<uint32_t> args = {}) {
        set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
        ::call(rdram, &ctx, routine, args);
    }
};
