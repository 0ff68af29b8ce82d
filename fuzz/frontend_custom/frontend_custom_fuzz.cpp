// The input as the save buffer's fifteen custom entries (kind bytes 0..255, names that may have
// no zero byte, counters up to 0xFFFFF, the check words made good when the first byte says so)
// and as the working entry and the name entry's words. Every entry is loaded and stored back,
// the accessors are asked for every number from -2 to 260 and their texts read to their end, the
// name entry types, deletes and inserts at the input's positions, and a match is recorded into
// the entry. Nothing may be written outside the save buffer, the working entry, the screens'
// words and the stack, no address outside RDRAM may be answered, and every call must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "frontend/custom_entries.hpp"
#include "frontend/requests.hpp"
#include "frontend/save.hpp"
#include "frontend/screen_logic.hpp"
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

constexpr uint32_t kHeap = 0x80300000;
constexpr uint32_t kEntryTable = 0x80500000, kEntryTableBytes = 400 * 56;
constexpr uint32_t kPageText = 0x80600000;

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
void quiet(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void page_text(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kPageText); }
uint32_t g_outcome = 0;
void outcome(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_outcome); }

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    save_services::register_all(heap_alloc_fake, pif);
    zarn::register_function_at(game::db_number_of, number_of);
    zarn::register_function_at(sdk::os_bzero, sdk::os_bzero.func);
    zarn::register_function_at(game::text_image_release_later, quiet);
    zarn::register_function_at(text_code_string, page_text);
    zarn::register_function_at(menu_fill_stats_screen, quiet);
    zarn::register_function_at(menu_history_push, quiet);
    zarn::register_function_at(menu_side_outcome, outcome); // menu_side_outcome
    set_keep_aside([](const char*) { return true; });
}

// A text the accessors answered: inside RDRAM, read to its end (bounded by RDRAM's end).
void read_text(const uint8_t* rdram, uint32_t t) {
    if (t < 0x80000000u || t >= game_fuzz::kConsoleEnd) std::abort();
    for (uint32_t a = t; a < game_fuzz::kConsoleEnd && rdram_read_u8(rdram, a) != 0; ++a) {}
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
    save_services::g_sram.fill(0);
    g_pak.format();
    g_heap.reset();
    rdram_write_u32(rdram, game::data::db_entry_table_ptr, kEntryTable);
    game_fuzz::guard(rdram, kEntryTable + kEntryTableBytes);
    for (uint32_t i = 0; i < 240; ++i) rdram_write_u8(rdram, kPageText + i, uint8_t(0x41 + i % 26));

    RegisterContext ctx = game_fuzz::fresh_context();
    auto run = [&](uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        set_gpr_u32(&ctx, reg::sp, game_fuzz::kStackTop);
        call(rdram, &ctx, get_function(vram), args);
        return gpr_s32(&ctx, reg::v0);
    };
    run(save_init);
    const uint32_t b = buffer(rdram);
    if (b == 0) return 0;
    run(pak_create_save_file);

    // The entries: kind bytes and names from the input, counters at 0xFFFFF when asked.
    for (uint32_t k = 0; k < kCustomSlots; ++k) {
        const uint32_t r = b + custom_entry_offset(k);
        for (uint32_t i = 0; i < 69; ++i) rdram_write_u8(rdram, r + i, (flags & 4) ? uint8_t(in.u8() | 1) : in.u8());
        rdram_write_u8(rdram, r + 69, in.u8());
        for (uint32_t i = 72; i < 650; ++i) rdram_write_u8(rdram, r + i, (flags & 8) ? 0xFF : in.u8());
        if (flags & 2) run(save_update_checks, {kFirstCustomPart + k});
    }
    for (uint32_t i = 0; i < game::data::custom_work_entry.size; ++i)
        rdram_write_u8(rdram, game::data::custom_work_entry + i, in.u8());

    for (uint32_t k = 0; k < kCustomSlots; ++k) {
        if (run(save_load_custom_entry, {k}) == 0) run(save_store_custom_entry, {(k + flags) % 16});
    }
    for (int32_t e = -2; e <= 260; ++e) {
        read_text(rdram, uint32_t(run(save_custom_entry_name, {uint32_t(e)})));
        read_text(rdram, uint32_t(run(save_custom_entry_name2, {uint32_t(e)})));
        const uint32_t rec = uint32_t(run(save_custom_entry, {uint32_t(e)}));
        if (rec != 0 && (rec < 0x80000000u || uint64_t(rec) + 650 > game_fuzz::kConsoleEnd)) std::abort();
        run(save_custom_entry_byte, {uint32_t(e)});
        run(custom_entry_fits_mode, {uint32_t(e)});
    }

    // The name entry at the input's step, position and cursor.
    for (int round = 0; round < 8; ++round) {
        rdram_write_u32(rdram, (frontend::data::menu_scratch_words + 0x8), in.u8() % 13);
        rdram_write_u32(rdram, (frontend::data::menu_scratch_words + 0xC), uint32_t(int32_t(int8_t(in.u8()))));
        rdram_write_u32(rdram, frontend::data::menu_scratch_words, uint32_t(int32_t(int8_t(in.u8())) % 20));
        rdram_write_u32(rdram, (frontend::data::menu_scratch_words + 0x4), uint32_t(int32_t(int8_t(in.u8())) % 8));
        const uint8_t op = in.u8();
        const uint32_t ops[] = {name_entry_type,   name_entry_delete,         name_entry_insert_blank,
                                name_entry_finish, name_entry_can_step_right, name_entry_char_at_cursor};
        run(ops[op % 6], {31});
        run(name_trim_blanks, {game::data::custom_work_entry});
    }
    rdram_write_u32(rdram, frontend::data::menu_side_choice, in.u8() % 17);
    rdram_write_u16(rdram, game::data::menu_mode_word, in.u16());
    g_outcome = in.u8() % 5;
    run(custom_entry_record_match, {in.u8() % 3u});

    g_heap.check(rdram);
    game_fuzz::check_guard(rdram, kEntryTable + kEntryTableBytes);
    return 0;
}
