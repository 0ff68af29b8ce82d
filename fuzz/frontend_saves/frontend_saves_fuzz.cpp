// The input as the battery memory's record (its header and body, the body parts' check words
// recomputed when the first byte says so, so damaged data gets past the checks) and as the
// Controller Pak's directory and inode pages behind a good identity. The front end's start
// loads the record, the character records and roster edits are unpacked, the pak is probed,
// listed and read, and parts are written back. Nothing may be written outside the save buffer,
// its blocks and the working words, no transfer may leave the battery memory, and every call
// must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "frontend/save.hpp"
#include "main/game/core.hpp"
#include "main/sdk/sdk.hpp"
#include "section_funcs.hpp"
#include "tests/fake_pak.hpp"
#include "tests/save_services.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/save_data.hpp"

namespace {

using namespace frontend;
using namespace frontend::save;
using save_services::g_sram;

constexpr uint32_t kHeap = 0x80300000; // blocks, each followed by guard bytes
constexpr uint32_t kEntryTable = 0x80500000, kEntryTableBytes = 400 * 56;

sdk_test::FakePak g_pak;
game_fuzz::GuardedHeap g_heap{kHeap, 0x100, {.most_bytes = 0x10000, .most_blocks = 16}};

void heap_alloc_fake(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, g_heap.alloc(rdram, gpr_u32(ctx, reg::a0)));
}
void number_of(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0xFF); }

void pif(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 1) g_pak.execute(rdram, gpr_u32(ctx, reg::a1));
    set_result_u32(ctx, 0);
}

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    save_services::register_all(heap_alloc_fake, pif);
    zarn::register_function_at(game::db_number_of, number_of);
    set_keep_aside([](const char*) { return true; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up_once(), true);
    (void)ready;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    game_fuzz::InputReader in{data, size};
    const uint8_t flags = in.u8();
    for (const auto& blocks : {zarn_test::frontend_competition_data(), zarn_test::save_overlay_data()})
        for (const auto& b : blocks)
            for (size_t i = 0; i < b.bytes.size(); ++i) rdram_write_u8(rdram, b.vram + uint32_t(i), b.bytes[i]);

    // The battery record: a header (the game's when asked), the body from the input.
    g_sram.fill(0);
    for (uint32_t i = 0; i < 32; ++i) g_sram[i] = (flags & 1) ? kHeaderPattern[i & 3] : in.u8();
    for (uint32_t i = 0; i < kBodyBytes && in.n; ++i) g_sram[32 + i] = in.u8();
    if (flags & 2) {
        const auto table = zarn_test::save_part_table();
        for (uint32_t part = 0; part < kBodyParts; ++part) {
            const zarn_test::SavePart& p = table[part];
            uint32_t sum = 0;
            for (uint32_t i = 0; i < p.check_length; ++i) sum += uint32_t(g_sram[32 + p.offset + i]) << (i % 16);
            for (uint32_t i = 0; i < 4; ++i) g_sram[32 + p.offset + p.check_length + i] = uint8_t(sum >> (24 - 8 * i));
        }
    }
    // The pak: a good identity, then its inode pages and directory from the input's bytes.
    g_pak.format();
    for (uint32_t i = 256; i < 1024 && size != 0; ++i) g_pak.mem[i] = data[(i * 7) % size];

    g_heap.reset();
    rdram_write_u32(rdram, game::data::db_entry_table_ptr, kEntryTable);
    game_fuzz::guard(rdram, kEntryTable + kEntryTableBytes);
    RegisterContext ctx = game_fuzz::fresh_context();
    auto run = [&](uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        set_gpr_u32(&ctx, reg::sp, game_fuzz::kStackTop);
        call(rdram, &ctx, get_function(vram), args);
        return gpr_s32(&ctx, reg::v0);
    };
    run(save_init);
    if (run(save_read_part, {39}) == 0) run(save_load_roster_edits);
    run(save_load_options);
    if (run(pak_list_files) == 0) {
        const int32_t rows = run(pak_list_count);
        for (int32_t r = -1; r <= rows; ++r) run(pak_list_row_text, {uint32_t(r)});
    }
    run(save_read_part, {40});
    run(save_read_part, {22});
    run(save_read_part, {6});
    run(save_write_part, {0});
    run(save_store_roster_edits, {flags, uint32_t(int32_t(int8_t(flags)) >> 6)});
    run(pak_list_free);
    run(save_release);

    g_heap.check(rdram);
    game_fuzz::check_guard(rdram, kEntryTable + kEntryTableBytes);
    return 0;
}
