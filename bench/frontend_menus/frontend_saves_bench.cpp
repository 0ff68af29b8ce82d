// The front end's save work: a body part written to the battery memory with the check words of
// all six body parts refreshed first (the largest part, the roster edits), under 1 ms; and the
// Controller Pak directory built over a pak of sixteen files through the SDK's file system, under
// 2 ms. The battery memory is a host array behind a fake DMA, the pak the tests' small pak.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "frontend/save.hpp"
#include "main/game/core.hpp"
#include "main/sdk/sdk.hpp"
#include "tests/fake_pak.hpp"
#include "tests/fe_menu_setup.hpp"
#include "tests/save_services.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/save_data.hpp"

namespace {

using namespace frontend;
using namespace frontend::save;

sdk_test::FakePak g_pak;
uint32_t g_heap = 0x80300000;

void heap_bump(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, g_heap);
    g_heap += (gpr_u32(ctx, reg::a0) + 15) & ~15u;
}
void pif(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 1) g_pak.execute(rdram, gpr_u32(ctx, reg::a1));
    set_result_u32(ctx, 0);
}

struct SaveRig {
    zarn_test::RdramHarness h;
    SaveRig() {
        zarn::reset_function_registry();
        fe_setup::register_main();
        fe_setup::register_frontend();
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        for (const auto& b : zarn_test::save_overlay_data()) h.write_block(b.vram, b.bytes);
        save_services::register_all(heap_bump, pif);
        h.write_u32(game::data::db_entry_table_ptr, 0x80500000);
        h.call_at(save_init);
    }
    ~SaveRig() { sdk::set_si_raw_dma(nullptr); }
};

void BM_SaveRosterPartWriteWithChecks(benchmark::State& state) {
    SaveRig rig;
    for (auto _ : state) {
        rig.h.call_at(save_write_part, {5});
        benchmark::DoNotOptimize(save_services::g_sram[32 + 1472]);
    }
}
BENCHMARK(BM_SaveRosterPartWriteWithChecks)->Unit(benchmark::kMicrosecond);

void BM_PakDirectoryOfSixteenFiles(benchmark::State& state) {
    SaveRig rig;
    g_pak = sdk_test::FakePak{};
    g_pak.format();
    // Sixteen one-page files straight through the SDK, the pak opened by a probe first.
    rig.h.call_at(save_pak_probe);
    const uint32_t name = 0x80610000, ext = 0x80610020, out = 0x80610030;
    rig.h.fill(name, 16, 0);
    rig.h.fill(ext, 4, 0);
    for (uint32_t g = 0; g < 16; ++g) {
        rig.h.write_u8(name, uint8_t(0x1A + g));
        rig.h.call(sdk::pak_file_allocate,
                   {frontend::data::save_pfs.vram, 0x3031, 0x41414100 + g, name, ext, 256, out});
    }
    for (auto _ : state) {
        rig.h.call_at(pak_list_files);
        if (rig.h.read_s32(frontend::data::pak_files_used) != 16) state.SkipWithError("the directory lost files");
        rig.h.call_at(pak_list_free);
        g_heap = 0x80400000;
    }
}
BENCHMARK(BM_PakDirectoryOfSixteenFiles)->Unit(benchmark::kMicrosecond);

} // namespace
