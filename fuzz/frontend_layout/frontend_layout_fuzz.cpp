// The input as a layout list and the front end's text block. Our own overlay data (strings, image
// table, static lists) is in place; a list of up to 63 items whose words, positions and flags
// come from the input is drawn twice around the image cache's load pass, with the ramp, the show
// flags, the entry markers' codes and the text images' sizes from the input, and every image file
// the input's tail. Then the tail is the text block: lines, finishing labels, match cards and
// pairings of match rows from the input are built, cached and raw. The display list must end in
// its buffer with its addresses inside RDRAM, and no text may pass its 248 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "frontend/fe.hpp"
#include "frontend/menu_state.hpp"
#include "main/game/core.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/dl_check.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kCursor = 0x80500000, kList = 0x80500100, kListBytes = 0x100000;
constexpr uint32_t kHeader = 0x80480000, kItems = 0x80480100;
constexpr uint32_t kTextRecord = 0x80490000, kPixels = 0x804A0000; // a text image of at most 512 x 128
constexpr uint32_t kOut = 0x80470000, kBlock = 0x80460000, kCache = 0x80440000;

std::vector<uint8_t> g_file;
std::vector<zarn_test::OverlayBlock> g_data;
std::vector<int32_t> g_markers;
size_t g_marker_at = 0;

void asset_info_fake(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size, uint32_t(g_file.size()));
}
void asset_load_fake(uint8_t* rdram, RegisterContext* ctx) {
    for (size_t i = 0; i < g_file.size(); ++i) rdram_write_u8(rdram, gpr_u32(ctx, reg::a2) + uint32_t(i), g_file[i]);
}
void text_image_fake(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kTextRecord); }
void marker_fake(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, g_markers.empty() ? 0 : uint32_t(g_markers[g_marker_at++ % g_markers.size()]));
}
void virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
}
std::string read_string(const uint8_t* rdram, uint32_t at) {
    std::string s;
    for (uint32_t i = 0; i < 300 && zarn::rdram_range_valid(at + i, 1); ++i) {
        const uint8_t c = rdram_read_u8(rdram, at + i);
        if (c == 0) break;
        s += char(c);
    }
    return s;
}
void format_int_fake(uint8_t* rdram, RegisterContext* ctx) {
    const std::string s = std::to_string(int32_t(gpr_u32(ctx, reg::a1) << 10) >> 10);
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    for (size_t i = 0; i <= s.size(); ++i) rdram_write_u8(rdram, dst + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    set_result_u32(ctx, dst + uint32_t(s.size()));
}
void measure_fake(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    rdram_write_u16(rdram, rec + game::text_image::width,
                    uint16_t(4 * read_string(rdram, rdram_read_u32(rdram, rec)).size() + 1));
}
void name_fake(uint8_t*, RegisterContext* ctx) {
    // Names of 30 bytes, so that joined and spaced cards reach the slot's end.
    set_result_u32(ctx, kBlock - 0x40 + (gpr_u32(ctx, reg::a0) & 1));
}

void set_up_once() {
    game_fuzz::register_main_segment();
    for (const FuncEntry& f : translated::frontend_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    const std::pair<uint32_t, TranslatedFunc> main[] = {
        {game::heap_alloc, game::heap_alloc.func},
        {game::heap_free, game::heap_free.func},
        {game::asset_info, asset_info_fake},
        {game::asset_load, asset_load_fake},
        {game::text_image_get, text_image_fake},
        {game::text_image_free, [](uint8_t*, RegisterContext*) {}},
        {game::text_image_sweep, [](uint8_t*, RegisterContext*) {}},
        {game::text_image_release, [](uint8_t*, RegisterContext*) {}},
        {menu_entry_marker_code, marker_fake},
        {os::osVirtualToPhysical, virtual_to_physical},
        {game::db_const_zero, game::db_const_zero.func},
        {game::gfx_load_tlut16, game::gfx_load_tlut16.func},
        {game::text_cache_get, game::text_cache_get.func},
        {game::text_append_hash_count, game::text_append_hash_count.func},
        {game::text_format_int, format_int_fake},
        {game::text_measure, measure_fake},
        {comp_entrant_name, name_fake},
        {comp_entrant_name2, name_fake},
        {comp_side_name, name_fake},
        {slot_character_name, name_fake},
        {slot_character_name2, name_fake},
        {game::db_current_name, name_fake},
    };
    for (const auto& [vram, f] : main) zarn::register_function_at(vram, f);
    g_data = zarn_test::frontend_layout_data();
}

using Input = game_fuzz::InputReader;

void check_list(uint8_t* rdram) {
    const uint32_t end = rdram_read_u32(rdram, kCursor);
    if (end < kList || end + 8 > kList + kListBytes) std::abort();
    uint32_t c = end;
    game::emit(rdram, c, 0xB8000000u, 0);
    zarn_test::DlCheckLimits limits;
    limits.end = kList + kListBytes;
    const auto faults = zarn_test::check_display_list(rdram, kList, limits);
    for (const std::string& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
    if (!faults.empty()) std::abort();
}

// A text built at kOut (guarded past its 256 bytes) or in a cache slot: at most 247 bytes.
void check_text(uint8_t* rdram, uint32_t at) {
    if (at == 0) return;
    if (read_string(rdram, at).size() > 247) std::abort();
    game_fuzz::check_guard(rdram, kOut + 256);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    Input in{data, size};
    for (const zarn_test::OverlayBlock& b : g_data)
        for (size_t i = 0; i < b.bytes.size(); ++i) rdram_write_u8(rdram, b.vram + uint32_t(i), b.bytes[i]);
    rdram_write_u32(rdram, 0x80043F30, 0xB8000000u); // the text set-up list the palette load calls (ROM data)

    // The list: counts up to 63 (each item's work is bounded; a count in the millions would only
    // make the input slow), words mostly of the item forms.
    const uint32_t count = in.u8() % 64;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = kItems + 12 * i;
        const uint8_t form = in.u8();
        uint32_t word = in.u32();
        switch (form % 8) {
        case 0: word = zarn_test::kFrontendStrings; break;                        // a string
        case 1: word = 0xC0000000u | (word & 0x3FFFFF); break;                    // a number
        case 2: word = (word & 0x10000000u) | 0x01000000u | (word & 0x30); break; // bars and backdrop
        case 3: word = 0x08000000u | (word & 0xFFF); break;                       // a picture
        case 4: word %= 326; break;                                               // the value ranges
        default: break;                                                           // anything
        }
        rdram_write_u32(rdram, a, word);
        rdram_write_u32(rdram, a + 4, in.u32());
        rdram_write_u32(rdram, a + 8, in.u32());
    }
    rdram_write_u32(rdram, kHeader, kItems);
    rdram_write_u32(rdram, kHeader + 4, count);
    const uint32_t ramp = in.u8(), show = in.u16();
    g_markers.clear();
    g_marker_at = 0;
    for (uint32_t i = 0; i < 6; ++i) g_markers.push_back(int32_t(in.u32()));
    const int16_t row = int16_t(in.u16() % 513), height = int16_t(in.u8() % 129), width = int16_t(in.u16() % 600);
    rdram_write_u32(rdram, kTextRecord + game::text_image::buffer, kPixels);
    rdram_write_u16(rdram, kTextRecord + game::text_image::padded_width, uint16_t(row));
    rdram_write_u16(rdram, kTextRecord + game::text_image::height, uint16_t(height));
    rdram_write_u16(rdram, kTextRecord + game::text_image::width, uint16_t(width));

    // Every image the input's tail.
    g_file.assign(in.p, in.p + std::min<size_t>(in.n, 0x10000));
    game_fuzz::run(rdram, &ctx, img_cache_init, {});
    game_fuzz::guard(rdram, kList + kListBytes);
    for (int pass = 0; pass < 2; ++pass) {
        rdram_write_u32(rdram, kCursor, kList);
        game_fuzz::run(rdram, &ctx, layout_draw_list, {kCursor, kHeader, ramp, show});
        check_list(rdram);
        game_fuzz::check_guard(rdram, kList + kListBytes);
        game_fuzz::run(rdram, &ctx, img_cache_load_pending, {});
    }
    game_fuzz::run(rdram, &ctx, img_cache_release_all, {});

    // The text block: the tail again, its lines built raw and cached.
    for (size_t i = 0; i < g_file.size(); ++i) rdram_write_u8(rdram, kBlock + uint32_t(i), g_file[i]);
    for (uint32_t i = 0; i < 30; ++i) rdram_write_u8(rdram, kBlock - 0x40 + i, uint8_t('a' + i % 26));
    rdram_write_u8(rdram, kBlock - 0x40 + 30, 0);
    rdram_write_u32(rdram, frontend::data::text_file, kBlock);
    rdram_write_u32(rdram, frontend::data::text_file_bytes, g_file.empty() ? in.u32() : uint32_t(g_file.size()));
    rdram_write_u32(rdram, game::data::text_cache_ptr, kCache);
    game_fuzz::guard(rdram, kOut + 256);
    for (uint32_t n = 0; n < 8; ++n) {
        const uint32_t line = n < 4 ? n : (g_file.size() > n ? g_file[n] | g_file[n - 1] << 8 : n);
        game_fuzz::run(rdram, &ctx, text_block_line, {kOut, line});
        check_text(rdram, kOut);
        check_text(rdram, game_fuzz::run(rdram, &ctx, text_block_line_cached, {line}));
        game_fuzz::run(rdram, &ctx, text_finish_label, {kOut, n % 4, line});
        check_text(rdram, kOut);
    }
    // Match cards and pairings of rows and a mode from the block's first bytes.
    for (uint32_t i = 0; i < ms::kMatchRows * match_row::kBytes && i < g_file.size(); ++i)
        rdram_write_u8(rdram, game::data::comp_match_row + i, g_file[i]);
    rdram_write_u16(rdram, game::data::menu_mode_word, g_file.empty() ? 0 : uint16_t(g_file[0] << 4));
    for (const int32_t k : {-1, 0, 1, 31, 32}) {
        game_fuzz::run(rdram, &ctx, text_match_card, {kOut, uint32_t(k)});
        check_text(rdram, kOut);
        game_fuzz::run(rdram, &ctx, text_pairing, {kOut, uint32_t(k)});
        check_text(rdram, kOut);
        game_fuzz::run(rdram, &ctx, text_bout_card,
                       {kOut, g_file.size() > 2 ? uint32_t(g_file[1] << 8 | g_file[2]) : 0u});
        check_text(rdram, kOut);
    }
    return 0;
}
