// What the front end's save code calls outside itself, for the benchmark and the fuzz target:
// the OS entries quiet, the battery memory a host image behind its DMA, the heap given by the caller, the serial
// reservation answering at once, the database's entry addresses and the copy for real, and the
// SDK's Controller Pak file system for real over the serial transfer the caller gives.
#pragma once

#include <array>
#include <cstdlib>
#include <utility>

#include "../frontend/save.hpp"
#include "../main/game/core.hpp"
#include "../main/sdk/sdk.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace save_services {

inline void quiet(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// The battery memory: a host image behind the DMA; a transfer leaving it or the console's 8 MiB
// ends the process.
inline std::array<uint8_t, 0x8000> g_sram{};
inline void sram_dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t msg = gpr_u32(ctx, reg::a1);
    const uint32_t ram = rdram_read_u32(rdram, msg + 8), dev = rdram_read_u32(rdram, msg + 12),
                   n = rdram_read_u32(rdram, msg + 16);
    if (uint64_t(dev) + n > g_sram.size() || ram < 0x80000000u || uint64_t(ram) + n > 0x80800000u) std::abort();
    for (uint32_t i = 0; i < n; ++i) {
        if (gpr_u32(ctx, reg::a2) == 0)
            rdram_write_u8(rdram, ram + i, g_sram[dev + i]);
        else
            g_sram[dev + i] = rdram_read_u8(rdram, ram + i);
    }
    set_result_u32(ctx, 0);
}
inline void si_queue(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, game::data::si_queue); }

inline void register_all(TranslatedFunc heap_alloc, TranslatedFunc si_transfer) {
    using namespace frontend;
    zarn::register_function_at(game::heap_alloc, heap_alloc);
    zarn::register_function_at(game::heap_free, quiet);
    zarn::register_function_at(os::osEPiStartDma, sram_dma);
    for (uint32_t a : {os::osCreateMesgQueue, os::osRecvMesg, os::osSendMesg, os::osInvalDCache, os::osWritebackDCache,
                       os::osGetCount})
        zarn::register_function_at(a, quiet);
    zarn::register_function_at(game::sram_handle_init, quiet);
    zarn::register_function_at(game::controller_lock_si, si_queue);
    zarn::register_function_at(game::controller_unlock_si, quiet);
    zarn_test::register_routine(sdk::os_bcopy);
    zarn_test::register_routine(game::db_entry_address);
    zarn::register_function_at(game::db_entries_build, quiet);
    const Routine pak[] = {sdk::pak_init,          sdk::os_motor_init, sdk::pak_file_state,  sdk::pak_repair_id,
                           sdk::pak_file_allocate, sdk::pak_file_find, sdk::pak_file_delete, sdk::pak_file_read_write,
                           sdk::pak_free_blocks,   sdk::pak_file_count};
    for (const Routine& r : pak) zarn_test::register_routine(r);
    sdk::set_si_raw_dma(si_transfer);
}

} // namespace save_services
