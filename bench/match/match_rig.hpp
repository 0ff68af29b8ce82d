#pragma once
// What every match bench starts from: the console's memory, a register context, every routine of
// the main segment and of the match overlay at its address, and the given data images in memory.
// The registry is the process's own, shared by every bench of the binary: each bench calls
// install() before it measures, so that it runs on its own routines and stand-ins whatever ran
// before it (the benches run in any order, interleaved).
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "section_funcs.hpp"
#include "translated/sections.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

struct MatchRig {
    uint8_t* rdram = zarn::reserve_rdram();
    RegisterContext ctx{};
    // The stand-ins registered over the routines, in order.
    std::vector<std::pair<uint32_t, TranslatedFunc>> stand_ins;
    explicit MatchRig(std::initializer_list<zarn_test::GameImage> images) {
        if (rdram == nullptr) std::abort();
        init_register_context(&ctx);
        install();
        for (const zarn_test::GameImage& g : images)
            for (const auto& [at, w] : g.words()) rdram_write_u32(rdram, at, w);
    }
    // The registry as this rig uses it: nothing but the two sections' routines and its stand-ins.
    void install() const {
        zarn::reset_function_registry();
        for (const FuncEntry& e : translated::main_section_funcs())
            if (e.size != 0) zarn::register_function_at(translated::kMainVram + e.offset, e.func);
        for (const FuncEntry& e : translated::match_section_funcs())
            zarn::register_function_at(translated::kOverlayVram + e.offset, e.func);
        for (const auto& [at, func] : stand_ins) zarn::register_function_at(at, func);
    }
    void stand_in(uint32_t vram, TranslatedFunc func) {
        stand_ins.emplace_back(vram, func);
        zarn::register_function_at(vram, func);
    }
    // A routine called as from the top of the game's stack.
    void call(const Routine& routine, std::initializer_list<uint32_t> args = {}) {
        set_gpr_u32(&ctx, reg::sp, 0x807FFF00u);
        ::call(rdram, &ctx, routine, args);
    }
};
