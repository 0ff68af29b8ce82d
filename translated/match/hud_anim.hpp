// What the HUD's counts, callouts, title and requests share: a view's hidden bit and one call of
// the scaled-image drawer.
#pragma once

#include "hud.hpp"

namespace match {

namespace hud {
constexpr uint32_t kCountPositionBytes = 400, kCallouts = 7, kDigits = 10;
// The callout schedule's three tables have an entry per clock-schedule option.
constexpr uint32_t kScheduleOptions = 5;
constexpr uint32_t kTextPalettes = 6;
// The slide offsets are read on frames 8..12.
constexpr uint32_t kFirstSlideFrame = 8;
} // namespace hud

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
