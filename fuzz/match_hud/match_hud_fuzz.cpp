// The input as the HUD's tables of the overlay's data (clock and count places, sound ids, the
// callout schedule and its lists, slide offsets, banner sequences and durations, panel places,
// blink thresholds, text palettes), its state words and 60 frames of requests with random
// arguments: each frame runs the requests the input picks, then the HUD's per-frame step. Every
// routine must keep to RDRAM; the pages past the console's memory are fenced.
#include <cstddef>
#include <cstdint>

#include "../game_fuzz.hpp"
#include "main/game/core.hpp"
#include "match/hud_anim.hpp"
#include "section_funcs.hpp"
#include "zarn/registry.hpp"

namespace {

using namespace match;
using Input = game_fuzz::InputReader;

// Four separate work areas inside the RDRAM. Render records grow up from kItems and must stop
// before kLists, which holds 64 list buffers of 0x100 bytes; the text list and the text request
// each have their own area behind them.
constexpr uint32_t kItems = 0x80600000, kLists = 0x80640000, kTextList = 0x80680000, kTextReq = 0x80690000;
// Where the next render record goes. It only moves forward during an input and starts again at
// kItems for the next one.
uint32_t g_next_item = kItems;
Input* g_in = nullptr;

void nothing(uint8_t*, RegisterContext*) {}
void give_item(uint8_t* rdram, uint32_t node) {
    if (rdram_read_u32(rdram, node + game::scene_node::first_rec) != 0 || g_next_item >= kLists) return;
    rdram_write_u32(rdram, node + game::scene_node::first_rec, g_next_item);
    rdram_write_u32(rdram, g_next_item, 0x80); // hidden
    g_next_item += game::render_rec::kBytes;
}
void image_node_update(uint8_t* rdram, RegisterContext* ctx) { give_item(rdram, gpr_u32(ctx, reg::a0)); }
void answers_input(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, g_in ? g_in->u32() : 0); }
// a1 and a2 are the addresses of two halfword results, filled from the input in that order; the
// returned value is kept to 0 or 1.
void gauge_for_hud(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a1), g_in ? g_in->u16() : 0);
    rdram_write_u16(rdram, gpr_u32(ctx, reg::a2), g_in ? g_in->u16() : 0);
    set_result_u32(ctx, g_in ? g_in->u8() & 1u : 0);
}
void gfx_draw_image(uint8_t*, RegisterContext*) {}

void set_up_once() {
    for (const FuncEntry& f : translated::match_section_funcs())
        zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
    zarn::register_function_at(game::image_node_update, image_node_update);
    zarn::register_function_at(game::sfx_play, nothing);
    zarn::register_function_at(game::texture_load, nothing);
    zarn::register_function_at(game::gfx_draw_image, gfx_draw_image);
    zarn::register_function_at(hud_quad_use_image, nothing);
    zarn::register_function_at(match_wrestler_state_bits, answers_input);
    zarn::register_function_at(wrestler_gauge_for_hud, gauge_for_hud);
    zarn::register_function_at(wrestler_action70_hud_value, answers_input); // the counter value
    uint8_t* rdram = game_fuzz::run_rdram();
    if (rdram != nullptr) game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80800000u + 0x100000u);
}

// A word of a table that names a list: one of our list buffers, or any address the input gives.
uint32_t list_word(Input& in) {
    // Picks 0 to 199 choose a buffer: 130 gives 130 % 64 = 2, so kLists + 0x200. Picks from 200 up
    // read four more bytes and use them as the address unchanged.
    const uint8_t pick = in.u8();
    return pick < 200 ? kLists + 0x100u * (pick % 64) : in.u32();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static makes the registrations and the fence happen once per process; the memory and the
    // context are renewed for each input.
    static const bool once = (set_up_once(), true);
    (void)once;
    uint8_t* rdram = game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    if (rdram == nullptr || size > 16384) return 0;
    Input in{data, size};
    g_in = &in;
    // Without this reset, record addresses would depend on the inputs run before, and the area
    // would in time run out.
    g_next_item = kItems;

    // The overlay's tables.
    for (uint32_t a = 0x800E89D0; a < 0x800E8B30; a += 2) rdram_write_u16(rdram, a, in.u16());
    for (uint32_t v = 0; v < 5; ++v)
        for (uint32_t t :
             {match::data::hud_schedule_index, match::data::hud_schedule_minutes, match::data::hud_schedule_seconds})
            rdram_write_u32(rdram, t + 4 * v, list_word(in));
    for (uint32_t s = 0; s < 12; ++s) {
        rdram_write_u32(rdram, 0x800E8BBC + 4 * s, list_word(in));
        rdram_write_u32(rdram, 0x800E8C28 + 4 * s, list_word(in));
    }
    for (uint32_t a = 0x800E8C50; a < 0x800E8C64; ++a) rdram_write_u8(rdram, a, in.u8());
    for (uint32_t i = 0; i < 0x40 * 64; i += 2) rdram_write_u16(rdram, kLists + i * 2, in.u16());
    // The HUD's state words and the set-up bytes it reads.
    for (uint32_t a : std::initializer_list<uint32_t>{
             match::data::hud_pin_shown, match::data::hud_pin_frame, match::data::hud_count_frame,
             match::data::hud_count_value, match::data::hud_count_pos, match::data::hud_count_pos + 2,
             match::data::hud_count_digit, match::data::hud_count_digit + 2, match::data::hud_callout_a_entry,
             match::data::hud_callout_a_delay, match::data::hud_callout_a_frame, match::data::hud_callout_b_entry,
             match::data::hud_callout_b_frame, match::data::hud_title_frame, match::data::hud_display_switch,
             0x800EF038, 0x800EF03C, 0x800F03C8, 0x800F03CA})
        rdram_write_u16(rdram, a, in.u16());
    // 0x800EF03C and 0x800EF03D are skipped because the list above has already written them as one
    // halfword.
    for (uint32_t a = 0x800EF03A; a <= 0x800EF041; ++a)
        if (a != 0x800EF03C && a != 0x800EF03D) rdram_write_u8(rdram, a, in.u8());
    rdram_write_u8(rdram, match::data::hud_participants, in.u8() % 6);
    rdram_write_u8(rdram, game::data::match_settings, in.u8());
    rdram_write_u8(rdram, game::data::match_settings + 6, in.u8() & 1u);
    for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, match::data::hud_panel_recs + 12 * i, in.u8());
    // Every view with a render record, as the set-up leaves them.
    for (uint32_t base : {match::data::hud_banner_node, match::data::hud_pin_view_front, match::data::hud_pin_view_back,
                          match::data::hud_caption_view_a, match::data::hud_caption_view_b,
                          match::data::hud_callout_a_view_front, match::data::hud_callout_a_view_back,
                          match::data::hud_callout_b_view_front, match::data::hud_callout_b_view_back})
        give_item(rdram, base);
    for (uint32_t i = 0; i < 5; ++i) give_item(rdram, view_at(match::data::hud_clock_nodes, i));
    // The plate, bar, end and panel views come in fours, the count and title views in twos, so for
    // i of 2 and 3 only the first four bases get a record.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t base :
             {match::data::hud_plate_views, match::data::hud_bar_views, match::data::hud_end_views,
              match::data::hud_panel_views, match::data::hud_count_views_front, match::data::hud_count_views_back,
              match::data::hud_title_views_front, match::data::hud_title_views_back})
            if (i < 2 || base == match::data::hud_plate_views || base == match::data::hud_bar_views ||
                base == match::data::hud_end_views || base == match::data::hud_panel_views)
                give_item(rdram, view_at(base, i));

    // State carries over from frame to frame, so a request can still be running when a later one
    // arrives. Each bit of the byte asks for one request, taken from the lowest bit up: 0x41 shows
    // the clock, then the banner, then draws.
    for (int frame = 0; frame < 60; ++frame) {
        const uint8_t asks = in.u8();
        // The braces make the two reads happen left to right, so the same input gives the same
        // arguments with every compiler.
        if (asks & 0x01) call(rdram, &ctx, hud_clock_show, {in.u16(), in.u16()});
        if (asks & 0x02) call(rdram, &ctx, hud_pin_count_show, {in.u16()});
        if (asks & 0x04) call(rdram, &ctx, hud_digit_count_show, {in.u16()});
        if (asks & 0x08) call(rdram, &ctx, (in.u8() & 1) ? hud_count_hide : hud_digit_count_clear, {});
        if (asks & 0x10) call(rdram, &ctx, hud_result_show, {in.u32()});
        if (asks & 0x20) call(rdram, &ctx, hud_caption_show, {in.u16()});
        if (asks & 0x40) call(rdram, &ctx, hud_banner_show, {in.u16()});
        if (asks & 0x80) {
            // The list's first word is set again for each request, so that it points at kTextList
            // + 0x10 whatever an earlier frame left there.
            rdram_write_u32(rdram, kTextList, kTextList + 0x10);
            for (uint32_t o = 0; o < 8; o += 2) rdram_write_u16(rdram, kTextReq + o, in.u16());
            // Only the four halfwords before this come from the input; the pointer at offset 8 is
            // fixed to a place inside the request's own area.
            rdram_write_u32(rdram, kTextReq + 8, kTextReq + 0x20);
            call(rdram, &ctx, hud_draw_text_image, {kTextList, kTextReq});
        }
        // Runs even when no request was made, so the animations advance on each of the 60 frames;
        // the argument is 0 or 1.
        call(rdram, &ctx, hud_draw_all, {uint32_t(in.u8() & 1u)});
    }
    // The reader is a local of this call, so the pointer must not outlive it.
    g_in = nullptr;
    return 0;
}
