// The input as the data the match's results text is composed from: the result word, the rules,
// the time record, the set-up's characters and pads, the character records' two name fields, the
// front end's current name, the comment and finish texts of the overlay's data and the
// finish-name file, none of them bound to be ended. The text layer is set up, every finish line
// the input names is copied, the results are built and drawn: each heap block (the 64-byte line
// buffers among them) is followed by guard bytes that must hold, every line must end inside its
// 64 bytes, and the finish-line copy must stay inside its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "main/game/core.hpp"
#include "main/sdk/sdk.hpp"
#include "match/presentation.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"

namespace {

using namespace match;
using game_fuzz::kGuard;
using game_fuzz::kGuardBytes;

constexpr uint32_t kHeap = 0x80300000;    // blocks, each followed by guard bytes
constexpr uint32_t kStrings = 0x80500000; // the input's texts, 0x400 apart
constexpr uint32_t kImage = 0x80580000, kItems = 0x80590000, kLine = 0x805A0000, kList = 0x805B0000;
constexpr uint32_t kDigits = 0x80043FE8;
constexpr uint32_t kStringRoom = 0x400;

game_fuzz::GuardedHeap g_heap{kHeap, 0x40, {.most_bytes = 0x10000}};
uint32_t g_finish_bytes = 0, g_finish_text = 0, g_random = 0;

void heap_alloc_fake(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bytes = gpr_u32(ctx, reg::a0);
    const uint32_t at = g_heap.alloc(rdram, bytes);
    if (at != 0) game_fuzz::fill(rdram, at, at + bytes, 0xC3); // what the heap left there
    set_result_u32(ctx, at);
}
void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void virtual_to_physical(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0x1FFFFFFFu); }
void render_item_attach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    if (rdram_read_u32(rdram, node + game::scene_node::first_rec) == 0)
        rdram_write_u32(rdram, node + game::scene_node::first_rec, kItems + 0x100 * (node & 0xF));
}
// One image record for every text; its width is the text's length, which must be inside a line.
void text_image_get(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t text = gpr_u32(ctx, reg::a0);
    uint32_t n = 0;
    while (n < 0x1000 && rdram_read_u8(rdram, text + n) != 0) ++n;
    for (const game_fuzz::GuardedHeap::Block& b : g_heap.blocks())
        if (text >= b.at && text < b.at + b.bytes && text + n >= b.at + b.bytes)
            std::abort(); // not ended inside its block
    rdram_write_u16(rdram, kImage + game::text_image::width, uint16_t(6 * n));
    rdram_write_u16(rdram, kImage + game::text_image::height, 14);
    set_result_u32(ctx, kImage);
}
void db_entry_of(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, kStrings + kStringRoom * (gpr_u32(ctx, reg::a0) & 3));
}
void db_entry_name_of(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, kStrings + kStringRoom * (4 + (gpr_u32(ctx, reg::a0) & 3)));
}
void db_current_name(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kStrings + kStringRoom * 8); }
void asset_info(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size, g_finish_bytes);
}
void asset_load(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a2);
    for (uint32_t i = 0; i < g_finish_bytes; ++i)
        rdram_write_u8(rdram, dst + i, rdram_read_u8(rdram, g_finish_text + i));
}
void gu_random(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_random); }

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::match_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    zarn::register_function_at(game::heap_alloc, heap_alloc_fake);
    zarn::register_function_at(game::heap_free, nothing);
    zarn::register_function_at(game::node_init, game::node_init.func);
    zarn::register_function_at(game::render_item_attach, render_item_attach);
    zarn::register_function_at(game::render_list_add, nothing);
    zarn::register_function_at(sdk::gu_ortho_f, sdk::gu_ortho_f.func);
    zarn::register_function_at(sdk::gu_look_at_f, sdk::gu_look_at_f.func);
    zarn::register_function_at(game::math_mtx_mul, game::math_mtx_mul.func);
    zarn::register_function_at(game::model_clear, game::model_clear.func);
    zarn::register_function_at(game::gfx_vtx_set, game::gfx_vtx_set.func);
    zarn::register_function_at(game::text_format_int, game::text_format_int.func);
    zarn::register_function_at(os::osVirtualToPhysical, virtual_to_physical);
    zarn::register_function_at(game::texture_load, nothing);
    zarn::register_function_at(game::image_load_assets, nothing);
    zarn::register_function_at(game::text_image_get, text_image_get);
    zarn::register_function_at(game::text_image_free, nothing);
    zarn::register_function_at(game::db_entry_of, db_entry_of);
    zarn::register_function_at(game::db_entry_name_of, db_entry_name_of);
    zarn::register_function_at(game::db_current_name, db_current_name);
    zarn::register_function_at(game::asset_info, asset_info);
    zarn::register_function_at(game::asset_load, asset_load);
    zarn::register_function_at(sdk::gu_random, gu_random);
    zarn::register_function_at(game::sfx_play, nothing);
    zarn::register_function_at(hud_draw_text_image, nothing);
    zarn::register_function_at(game::db_entry_of_alt, answers_zero);
}

using Input = game_fuzz::InputReader;

// A text of the input: a length byte, then that many bytes; ended with a zero only when the
// input's flag says so (a text without one runs into the bytes the input put after it).
void put_text(uint8_t* rdram, Input& in, uint32_t at, bool ended) {
    const uint32_t n = in.u8() * 2u;
    for (uint32_t i = 0; i < n; ++i) rdram_write_u8(rdram, at + i, in.u8());
    if (ended)
        rdram_write_u8(rdram, at + n, 0);
    else
        game_fuzz::fill(rdram, at + n, at + kStringRoom, 0x88); // two-byte leads up to the next text
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    if (rdram == nullptr || size > 8192) return 0;
    g_heap.reset();
    Input in{data, size};

    const uint32_t ended = in.u16();
    rdram_write_u32(rdram, game::data::result_word, in.u32());
    rdram_write_u16(rdram, game::data::rule_flags, in.u16());
    for (uint32_t slot = 0; slot < 4; ++slot) {
        rdram_write_u32(rdram, game::data::slot_character + 4 * slot, uint32_t(int8_t(in.u8())));
        rdram_write_u32(rdram, game::data::slot_variant + 4 * slot, in.u8() & 3u);
        rdram_write_u32(rdram, game::data::slot_pad + 4 * slot, in.u8() & 7u);
    }
    rdram_write_u16(rdram, game::data::match_record_index, in.u8() % 6);
    for (uint32_t o = 0; o < 60; o += 2) rdram_write_u16(rdram, (game::data::slot_option_rec + 0x1C) + o, in.u16());
    const int16_t score = int16_t(in.u16());
    g_random = in.u32();
    for (uint32_t k = 0; k < 10; ++k) put_text(rdram, in, kStrings + kStringRoom * k, (ended >> k & 1u) != 0);
    // Comments and finish texts of the overlay's data: texts 9 and 10 and ours by turns.
    for (uint32_t e = 0; e < results::kComments; ++e)
        rdram_write_u32(rdram, match::data::results_comments + 4 * e, kStrings + kStringRoom * (e % 2 ? 9 : 3));
    for (uint32_t w = match::data::results_finish_8000; w <= match::data::results_finish_400; w += 4)
        rdram_write_u32(rdram, w, kStrings + kStringRoom * 9);
    for (uint32_t a = match::data::results_no_finish_line; a < match::data::results_bracket_scale; ++a)
        rdram_write_u8(rdram, a, in.u8() | 0x20);
    rdram_write_u8(rdram, match::data::results_third_end + 3, 0);
    const char digits[] = "0123456789";
    for (uint32_t i = 0; i < 10; ++i) rdram_write_u8(rdram, kDigits + i, uint8_t(digits[i]));
    // The finish-name file: the rest of the input.
    g_finish_text = kStrings + kStringRoom * 10;
    g_finish_bytes = uint32_t(in.n < 0x4000 ? in.n : 0x4000);
    for (uint32_t i = 0; i < g_finish_bytes; ++i) rdram_write_u8(rdram, g_finish_text + i, in.p[i]);

    call(rdram, &ctx, mtext_init, {}); // mtext_init
    // Every finish line the file's first bytes name, into a buffer of 64 with guards after it.
    for (uint32_t k = 0; k < 8 && k < g_finish_bytes; ++k) {
        game_fuzz::guard(rdram, kLine + results::kLineBytes);
        const uint32_t end = game_fuzz::run(rdram, &ctx, mtext_copy_line, {kLine, uint32_t(int8_t(in.p[k]))});
        if (end < kLine || end >= kLine + results::kLineBytes || rdram_read_u8(rdram, end) != 0) std::abort();
        game_fuzz::check_guard(rdram, kLine + results::kLineBytes);
    }
    game_fuzz::run(rdram, &ctx, mtext_results_build, {uint32_t(score)}); // mtext_results_build
    rdram_write_u32(rdram, kList, kList + 8);
    game_fuzz::run(rdram, &ctx, mtext_results_draw, {kList}); // mtext_results_draw
    g_heap.check(rdram);
    // Every line ends inside its 64 bytes.
    for (uint32_t word = match::data::results_headline_buffer; word <= match::data::results_line_buffers + 20;
         word += 4) {
        if (word != match::data::results_headline_buffer && word != match::data::results_line_b_buffer &&
            word < match::data::results_line_buffers)
            continue;
        const uint32_t line = rdram_read_u32(rdram, word);
        uint32_t n = 0;
        while (n < results::kLineBytes && rdram_read_u8(rdram, line + n) != 0) ++n;
        if (n == results::kLineBytes) std::abort();
    }
    return 0;
}
