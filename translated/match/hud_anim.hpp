// What the HUD's counts, callouts, title and requests share: a view's hidden bit and one call of
// the scaled-image drawer.
#pragma once

#include "hud.hpp"

namespace match {

namespace hud {
constexpr uint32_t pin_frame = 0x800EF7A2;
constexpr uint32_t count_frame = 0x800F0158, count_pos = 0x800F015C, count_digit = 0x800F0160; // s16 per position
constexpr uint32_t callout_a_frame = 0x800F07C4, callout_b_frame = 0x800F0BBA, title_split = 0x800F23BC;
constexpr uint32_t clock_cache = 0x800F23C0;
constexpr uint32_t banner_sequence = 0x800EF040; // s8, 0 = none running
constexpr uint32_t kCountPositionBytes = 400, kCallouts = 7, kDigits = 10;
} // namespace hud

namespace hud_tab {
constexpr uint32_t clock_x = 0x800E89E8, count_x = 0x800E89F4;   // u16[5], u16[3]
constexpr uint32_t sounds_a = 0x800E8A1C, sounds_b = 0x800E8A3C; // s16[7]
constexpr uint32_t schedule_index = 0x800E8A68, schedule_minutes = 0x800E8A98, schedule_seconds = 0x800E8AC8;
constexpr uint32_t kScheduleOptions = 5;         // the seconds table ends where the caption textures begin
constexpr uint32_t schedule_cursor = 0x800E8C60; // s16, initialised data
constexpr uint32_t slide_offsets = 0x800E8C50;   // u8 by frame 8..12
constexpr uint32_t zoom_pop = 0x800E8EA0, zoom_title_front = 0x800E8F58, zoom_title_back = 0x800E8F60; // f64
constexpr uint32_t text_palettes = 0x800E89D0, kTextPalettes = 6;
} // namespace hud_tab

namespace setup {
constexpr uint32_t schedule_option = 0x80072C10, long_count = 0x80072C16;
}

inline uint32_t view_rec(const uint8_t* rdram, uint32_t view) {
    return rdram_read_u32(rdram, view + game::scene_node::first_rec);
}
// A view without a render record can show nothing: it counts as hidden.
inline bool view_hidden(const uint8_t* rdram, uint32_t view) {
    const uint32_t rec = view_rec(rdram, view);
    return rec == 0 || (rdram_read_u32(rdram, rec) & kHidden) != 0;
}
inline void view_set_hidden(uint8_t* rdram, uint32_t view, bool hidden) {
    const uint32_t rec = view_rec(rdram, view);
    if (rec == 0) return;
    const uint32_t w = rdram_read_u32(rdram, rec);
    rdram_write_u32(rdram, rec, hidden ? (w | kHidden) : (w & ~kHidden));
}

struct Rgba {
    int32_t r, g, b, a;
};
// hud_draw_scaled_image with a colour whose channels keep their low bytes.
inline void draw_scaled(uint8_t* rdram, RegisterContext* ctx, uint32_t view, uint32_t quad, int32_t x, int32_t y,
                        float px, float py, float sx, float sy, Rgba c) {
    call_in_own_frame(rdram, ctx, hud_draw_scaled_image,
                      {view, quad, uint32_t(x), uint32_t(y), fbits(px), fbits(py), fbits(sx), fbits(sy),
                       uint32_t(c.r) & 0xFFu, uint32_t(c.g) & 0xFFu, uint32_t(c.b) & 0xFFu, uint32_t(c.a) & 0xFFu});
}

} // namespace match
