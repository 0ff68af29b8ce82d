// The HUD's short announcements: the pin count, the two-digit count, callouts A and B and the
// start title, each a front quad drawn untinted over a tinted back quad, stepped through fixed
// rows of place, pivot, scale and colour a frame at a time. The drawers never move the frame;
// the per-frame driver does, so a paused match freezes every one of them.
#include <cstdio>

#include "../hud_anim.hpp"

namespace match {

namespace {

float k(const uint8_t* rdram, uint32_t a) { return rdram_read_f32(rdram, a); }
// The pivot or scale constant of phase and layer n of the pop, slide and long callouts.
uint32_t pop_k(uint32_t n) { return data::hud_pop_pivots + 4 * n; }
// As in the pop, n comes in pairs, one pair to a phase: even for the front layer, odd for the
// back.
uint32_t slide_k(uint32_t n) { return data::hud_slide_pivots + 4 * n; }
// Both layers of the long callout share one scale per phase, so n is the phase itself, 0 to 8.
uint32_t long_k(uint32_t n) { return data::hud_long_scales + 4 * n; }

constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kDarkRed{111, 0, 31, 255};
// Green and blue follow the ramp while red stays at 255, so a falling ramp turns white into red.
// The mask wraps and does not clamp: a ramp of 256 would give 0, so callers must keep it within 0
// to 255.
Rgba flash(int32_t ramp) { return {255, ramp & 0xFF, ramp & 0xFF, 255}; }
Rgba with_alpha(Rgba c, int32_t a) { return {c.r, c.g, c.b, a}; }

// One row of a pair: the front, then the back unless it sits this row out.
struct Layer {
    int32_t x, y;
    // The one scale serves both axes. The horizontal pivot is not kept here because draw_pair
    // takes a single one for both layers.
    float pivot_y, scale;
    Rgba colour;
};

// The array holds front view, front quad, back view, back quad, in the order pair_args fills it.
void draw_pair(uint8_t* rdram, RegisterContext* ctx, const uint32_t (&a)[4], const Layer& front, const Layer* back,
               float pivot_x = 0.5f) {
    draw_scaled(rdram, ctx, a[0], a[1], front.x, front.y, pivot_x, front.pivot_y, front.scale, front.scale,
                front.colour);
    // A null back leaves the back view untouched for this frame; the pop's zoom relies on that to
    // show the front alone.
    if (back)
        draw_scaled(rdram, ctx, a[2], a[3], back->x, back->y, pivot_x, back->pivot_y, back->scale, back->scale,
                    back->colour);
}

// The last row: both layers with alpha 0, both views hidden.
void finish(uint8_t* rdram, RegisterContext* ctx, const uint32_t (&a)[4], Layer front, Layer back) {
    // Both layers are taken by value, so callers can pass the phase's opaque colours and only
    // these copies lose their alpha.
    front.colour.a = 0;
    back.colour.a = 0;
    draw_pair(rdram, ctx, a, front, &back);
    // A hidden front view is also the mark of a finished callout: pair_args tests it on the next
    // call and reports 1 without drawing.
    view_set_hidden(rdram, a[0], true);
    view_set_hidden(rdram, a[2], true);
}

// Reads the four leading arguments that the drawers share. On false the result is already set to 1
// and the drawer must return at once. Only the front view is tested, so a caller has to unhide it
// before the first frame or the callout ends before it starts.
bool pair_args(uint8_t* rdram, RegisterContext* ctx, uint32_t (&a)[4]) {
    for (unsigned i = 0; i < 4; ++i) a[i] = arg_u32(rdram, ctx, i);
    if (!view_hidden(rdram, a[0])) return true;
    set_result_u32(ctx, 1);
    return false;
}

// The arguments must follow the order listed above the drawer being called, since drawers fetch
// them by index. The value returned is the drawer's own result, 1 once it is over.
uint32_t draw_result(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    call_in_own_frame(rdram, ctx, vram, args);
    return result(ctx);
}

} // namespace

// (front view, front quad, back view, back quad, y f32, frame s16, hold s16) -> 1 when over
void hud_callout_pop::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a[4];
    if (!pair_args(rdram, ctx, a)) return;
    const int32_t y = trunc_to_int(double(arg_f32(rdram, ctx, 4)));
    // A hold of 0 gives the short ending, red to frame 23 and over at 27. Any other value keeps
    // the red to frame 53 and is over at 57.
    const int32_t f = int16_t(arg_u32(rdram, ctx, 5)), hold = int16_t(arg_u32(rdram, ctx, 6));
    const auto row = [&](uint32_t kf, uint32_t kb, Rgba front, Rgba back) {
        const Layer fl{240, y, k(rdram, kf), 1.5f, front}, bl{240, y, k(rdram, kb), 1.5f, back};
        draw_pair(rdram, ctx, a, fl, &bl);
    };
    bool over = false;
    if (f <= 5) {
        // Zooms in from scale 3.0 at frame 0, shrinking by one step from the data each frame,
        // while alpha climbs from 95 at frame 0 to 255 at frame 5.
        const float s = float(3.0 - double(f) * read_f64(rdram, data::hud_pop_zoom_step));
        const Layer fl{240, y, k(rdram, data::hud_pop_zoom_pivot), s, with_alpha(kWhite, 32 * f + 95)};
        draw_pair(rdram, ctx, a, fl, nullptr);
    } else if (f <= 8) {
        // Frames 6 to 8 bring in the back layer, both layers white at the resting scale of 1.5.
        row(pop_k(0), pop_k(1), kWhite, kWhite);
    } else if (f <= 17) {
        // The ramp is 255 at frame 9 and 15 at frame 17, so the back runs from white nearly to red
        // before the next phase sets pure red.
        row(pop_k(2), pop_k(3), kWhite, flash(525 - 30 * f));
    } else if (hold == 0) {
        // The fade of this ending has alpha 255, 165 and 75 at frames 24, 25 and 26; finish
        // supplies the 0.
        if (f <= 23)
            row(pop_k(4), pop_k(5), kWhite, kRed);
        else if (f <= 26)
            row(pop_k(6), pop_k(7), with_alpha(kWhite, 2415 - 90 * f), with_alpha(kRed, 2415 - 90 * f));
        else
            over = true;
        if (over)
            finish(rdram, ctx, a, {240, y, k(rdram, pop_k(8)), 1.5f, kWhite}, {240, y, k(rdram, pop_k(9)), 1.5f, kRed});
    } else {
        // The same three fade steps, 30 frames later: 5115 - 90 * 54 is 255 and 5115 - 90 * 56 is
        // 75.
        if (f <= 53)
            row(pop_k(10), pop_k(11), kWhite, kRed);
        else if (f <= 56)
            row(pop_k(12), pop_k(13), with_alpha(kWhite, 5115 - 90 * f), with_alpha(kRed, 5115 - 90 * f));
        else
            over = true;
        if (over)
            finish(rdram, ctx, a, {240, y, k(rdram, pop_k(14)), 1.5f, kWhite},
                   {240, y, k(rdram, pop_k(15)), 1.5f, kRed});
    }
    // With two wrestlers the camera turns to the pin while it is counted.
    if (rdram_read_u8(rdram, data::hud_participants) == 2 && hold == 0)
        w16(rdram, data::cam_cue, over ? 0 : f == 0 ? 0x15A : 0x11A);
    // The camera cue is written only for a hold of 0, so callout A, which passes 1, leaves it
    // alone. It is cleared on the frame that ends the callout; later calls return in pair_args and
    // do not write it again.
    set_result_u32(ctx, over ? 1 : 0);
}

// (front view, front quad, back view, back quad, x f32, frame s16, value s16) -> 1 when over
void hud_count_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a[4];
    if (!pair_args(rdram, ctx, a)) return;
    float xf = arg_f32(rdram, ctx, 4);
    const int32_t f = int16_t(arg_u32(rdram, ctx, 5)), v = int16_t(arg_u32(rdram, ctx, 6));
    float yf = 52.0f;
    // With the switch at 0 the count sits higher, at y 16 instead of 52, and 160 further left.
    if (s16(rdram, data::hud_display_switch) == 0) {
        yf = 16.0f;
        xf -= 160.0f;
    }
    const int32_t x = trunc_to_int(double(xf)), y = trunc_to_int(double(yf));
    // The count's colour and fade by how near it is to its limit.
    const int32_t u = v - (rdram_read_u8(rdram, game::data::match_settings + kSettingLongCount) == 1 ? 10 : 0);
    Rgba target{0, 255, 175, 255};
    int32_t d = 28;
    if (u == 5)
        d = 58;
    else if (u == 6 || u == 7)
        target = {255, 255, 0, 255}, d = 58;
    else if (u == 8)
        target = {255, 255, 0, 255}, d = 88;
    else if (u == 9 || u > 10)
        target = {255, 0, 0, 255}, d = 88;
    else if (u == 10)
        target = {255, 0, 0, 255}, d = 28;
    const auto both = [&](Rgba front, Rgba back) {
        const Layer fl{x, y, 0.0f, 1.5f, front}, bl{x, y, 0.0f, 1.5f, back};
        draw_pair(rdram, ctx, a, fl, &bl);
    };
    bool over = false;
    if (f <= 5) {
        both(kWhite, kWhite);
    } else if (f <= 29) {
        // The division comes first and drops the remainder, so the fade stops short of its target.
        // For a target of 0 the step is 255 / 24 = 10, which leaves 25 at frame 29; frame 30 then
        // uses the exact colour.
        const auto fade = [&](int32_t t) { return 255 - ((255 - t) / 24) * (f - 6); };
        both(kWhite, {fade(target.r), fade(target.g), fade(target.b), 255});
    } else if (f <= 30 + d - 1) {
        // The whole step keeps alpha above 0 through the last fading frame. With d at 28 the step
        // is 9 and alpha ends at 255 - 27 * 9 = 12; with d at 88 the step is 2 and it ends at 81.
        // The drop to 0 is left to finish.
        const int32_t step = 255 / d;
        const int32_t alpha = int32_t(uint32_t(trunc_to_int(double(255.0f - float(f - 30) * float(step)))));
        both(with_alpha(kWhite, alpha), with_alpha(target, alpha));
    } else {
        over = true;
        finish(rdram, ctx, a, {x, y, 0.0f, 1.5f, kWhite}, {x, y, 0.0f, 1.5f, target});
    }
    set_result_u32(ctx, over ? 1 : 0);
}

// (front view, front quad, back view, back quad, frame s16) -> 1 when over
void hud_callout_slide::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a[4];
    if (!pair_args(rdram, ctx, a)) return;
    const int32_t f = int16_t(arg_u32(rdram, ctx, 4));
    // Unlike the other drawers' helpers, this one places the layers separately, since they enter
    // from opposite sides and come to rest apart.
    const auto row = [&](int32_t fx, int32_t fy, uint32_t kf, int32_t bx, int32_t by, uint32_t kb, Rgba front,
                         Rgba back) {
        const Layer fl{fx, fy, k(rdram, kf), 1.5f, front}, bl{bx, by, k(rdram, kb), 1.5f, back};
        draw_pair(rdram, ctx, a, fl, &bl);
    };
    bool over = false;
    if (f <= 7) {
        // The layers mirror each other about x 240: the front goes from -36 to 209 while the back
        // goes from 516 to 271.
        row(35 * f - 36, 90, slide_k(0), 516 - 35 * f, 90, slide_k(1), kWhite, kDarkRed);
    } else if (f <= 12) {
        // One byte per frame gives the distance from the centre, applied to the two layers in
        // opposite directions.
        const int32_t o = rdram_read_u8(rdram, data::hud_slide_offsets + uint32_t(f) - hud::kFirstSlideFrame);
        row(240 - o, 90, slide_k(2), 240 + o, 90, slide_k(3), kWhite, kDarkRed);
    } else if (f <= 14) {
        row(240, 90, slide_k(4), 240, 90, slide_k(5), kWhite, kDarkRed);
    } else if (f <= 16) {
        // The layers cross the centre and overshoot: the front is at (234, 84) and the back at
        // (244, 96) on frame 16, before both settle back to their resting places on frame 17.
        row(282 - 3 * f, 132 - 3 * f, slide_k(6), 212 + 2 * f, 48 + 3 * f, slide_k(7), kWhite, kDarkRed);
    } else if (f <= 20) {
        row(237, 88, slide_k(8), 243, 92, slide_k(9), kWhite, kWhite);
    } else if (f <= 29) {
        // The back goes from white at frame 21 to (127, 15, 55) at frame 29. One more step would
        // take green below 0, so the next phase switches to the fixed dark red instead.
        row(237, 88, slide_k(10), 243, 92, slide_k(11), kWhite, {591 - 16 * f, 885 - 30 * f, 780 - 25 * f, 255});
    } else if (f <= 53) {
        row(237, 88, slide_k(12), 243, 92, slide_k(13), kWhite, kDarkRed);
    } else if (f <= 56) {
        // Alpha is 255, 165 and 75 over frames 54 to 56.
        row(237, 88, slide_k(14), 243, 92, slide_k(15), with_alpha(kWhite, 5115 - 90 * f),
            with_alpha(kDarkRed, 5115 - 90 * f));
    } else {
        over = true;
        finish(rdram, ctx, a, {237, 88, k(rdram, slide_k(16)), 1.5f, kWhite},
               {243, 92, k(rdram, slide_k(17)), 1.5f, kDarkRed});
    }
    set_result_u32(ctx, over ? 1 : 0);
}

// (front view, front quad, back view, back quad, frame s16) -> 1 when over
void hud_callout_long::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t a[4];
    if (!pair_args(rdram, ctx, a)) return;
    const int32_t f = int16_t(arg_u32(rdram, ctx, 4));
    const auto row = [&](uint32_t ks, Rgba front, Rgba back) {
        // Place and pivot stay fixed here, so the scale is the only geometry that changes between
        // phases.
        const float s = k(rdram, ks);
        const Layer fl{240, 194, 0.5f, s, front}, bl{240, 194, 0.5f, s, back};
        draw_pair(rdram, ctx, a, fl, &bl);
    };
    bool over = false;
    // The white burst and the flash to red come twice, from frame 6 and again from frame 78; the
    // driver plays its two sounds on those frames. The second ramp repeats the first, 2685 - 30 *
    // 81 being 255. The fade covers frames 120 to 122 and the callout is over at 123.
    if (f <= 5)
        row(long_k(0), with_alpha(kWhite, 32 * f + 95), with_alpha(kWhite, 32 * f + 95));
    else if (f <= 8)
        row(long_k(1), kWhite, kWhite);
    else if (f <= 17)
        row(long_k(2), kWhite, flash(525 - 30 * f));
    else if (f <= 77)
        row(long_k(3), kWhite, kRed);
    else if (f <= 80)
        row(long_k(4), kWhite, kWhite);
    else if (f <= 89)
        row(long_k(5), kWhite, flash(2685 - 30 * f));
    else if (f <= 119)
        row(long_k(6), kWhite, kRed);
    else if (f <= 122)
        row(long_k(7), with_alpha(kWhite, 11055 - 90 * f), with_alpha(kRed, 11055 - 90 * f));
    else {
        over = true;
        const float s = k(rdram, long_k(8));
        finish(rdram, ctx, a, {240, 194, 0.5f, s, kWhite}, {240, 194, 0.5f, s, kRed});
    }
    set_result_u32(ctx, over ? 1 : 0);
}

namespace {
// The title's four views: front-left, front-right, back-left, back-right.
uint32_t title_view(bool back, bool right) {
    return view_at(back ? data::hud_title_views_back : data::hud_title_views_front, right ? 1 : 0);
}
} // namespace

// Readies the four views and starts the title by setting its frame to 0, which hud_title_update
// takes as the signal to run.
void hud_title_arm::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t front = title_view(false, side != 0), back = title_view(true, side != 0);
        view_set_hidden(rdram, front, false);
        view_set_hidden(rdram, back, false);
        // Alpha 0 keeps the unhidden views from showing yet. This matters most for the right-hand
        // pair, which the update does not draw until frame 33.
        draw_scaled(rdram, ctx, front, quad_at(data::hud_title_front, side), 240, 100, 0.5f, 0.5f, 0.5f, 0.5f,
                    {255, 255, 255, 0});
        draw_scaled(rdram, ctx, back, quad_at(data::hud_title_back, side), 240, 100, 0.5f, 0.5f, 0.5f, 0.5f,
                    {255, 0, 0, 0});
    }
    w16(rdram, data::hud_title_frame, 0);
}

void hud_title_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t f = s16(rdram, data::hud_title_frame);
    // A negative frame means no title is running.
    if (f < 0) return;
    // Draws the left-hand pair alone; it carries the whole title until the halves part.
    const auto left = [&](uint32_t q, int32_t x, float front_scale, float back_scale, Rgba front, Rgba back) {
        draw_scaled(rdram, ctx, title_view(false, false), quad_at(data::hud_title_front, q), x, 100, 0.5f, 0.5f,
                    front_scale, front_scale, front);
        draw_scaled(rdram, ctx, title_view(true, false), quad_at(data::hud_title_back, q), x, 100, 0.5f, 0.5f,
                    back_scale, back_scale, back);
    };
    // Frames 0 to 44 are drawn. The next call hides the four views, lifts the pause block and
    // raises the done mark; the frame of -1 makes later calls return early until the title is
    // armed again.
    if (f >= 45) {
        for (uint32_t v = 0; v < 4; ++v) view_set_hidden(rdram, title_view(v >= 2, v & 1u), true);
        w16(rdram, data::hud_title_frame, -1);
        w16(rdram, data::hud_pause_blocked, 0);
        w16(rdram, data::hud_title_done, 1);
        return;
    }
    if (f == 0) {
        call(rdram, ctx, game::sfx_play, {0});
        call(rdram, ctx, game::sfx_play, {69});
    }
    if (f <= 5) {
        // The split is an accumulator kept in memory between frames, so it has to be 0 before the
        // parting starts at frame 33.
        rdram_write_f32(rdram, data::hud_title_split, 0.0f);
        // Front and back both start at scale 3.0 but shrink by their own steps.
        const float sf = float(3.0 - double(f) * read_f64(rdram, data::hud_title_zoom_front));
        const float sb = float(3.0 - double(f) * read_f64(rdram, data::hud_title_zoom_back));
        left(0, 240, sf, sb, with_alpha(kWhite, 32 * f + 95), with_alpha(kRed, 32 * f + 95));
    } else if (f <= 8) {
        left(1, 240, 1.5f, 1.5f, kWhite, kWhite);
    } else if (f <= 17) {
        left(1, 240, 1.5f, 1.5f, kWhite, flash(525 - 30 * f));
    } else if (f <= 32) {
        left(1, 240, 1.5f, 1.5f, kWhite, kRed);
    } else {
        // The halves part, faster every frame.
        const int32_t d = f - 33;
        // The split grows by d each frame and is then multiplied by d. At d = 1, 2 and 3 it is 1,
        // 3 and 6, which moves the halves 1, 6 and 18 from the centre; at the last frame, d = 11,
        // it is 66 and they are 726 away.
        const float v = rdram_read_f32(rdram, data::hud_title_split) + float(d);
        rdram_write_f32(rdram, data::hud_title_split, v);
        const int32_t xl = trunc_to_int(240.0 - double(v) * double(d)),
                      xr = trunc_to_int(240.0 + double(v) * double(d));
        left(1, xl, 1.5f, 1.5f, {255, 255, 255, 127}, {255, 0, 0, 127});
        draw_scaled(rdram, ctx, title_view(false, true), quad_at(data::hud_title_front, 2), xr, 100, 0.5f, 0.5f, 1.5f,
                    1.5f, {255, 255, 255, 127});
        draw_scaled(rdram, ctx, title_view(true, true), quad_at(data::hud_title_back, 2), xr, 100, 0.5f, 0.5f, 1.5f,
                    1.5f, {255, 0, 0, 127});
    }
    w16(rdram, data::hud_title_frame, f + 1);
}

void hud_callouts_update::body(uint8_t* rdram, RegisterContext* ctx) {
    // Called only after a drawer returns 0, so a finished callout's frame stops where it ended.
    const auto advance = [&](uint32_t at) { w16(rdram, at, s16(rdram, at) + 1); };
    // Pin count 1..3.
    const int32_t n = s16(rdram, data::hud_pin_shown);
    // A count of 0 or less shows nothing, and one above 3 fails the check and is skipped.
    if (n > 0 && index_ok("hud_callouts_update", "pin count - 1", n - 1, 3)) {
        const uint32_t r = draw_result(rdram, ctx, hud_callout_pop,
                                       {data::hud_pin_view_front, quad_at(data::hud_pin_front, uint32_t(n - 1)),
                                        data::hud_pin_view_back, quad_at(data::hud_pin_back, uint32_t(n - 1)),
                                        fbits(10.0f), uint32_t(s16(rdram, data::hud_pin_frame)), 0});
        if (r == 0) advance(data::hud_pin_frame);
    }
    // The two-digit count: position 0 the tens, position 1 the ones.
    const int32_t value = s16(rdram, data::hud_count_value);
    const auto digit_draw = [&](uint32_t p) -> uint32_t {
        // A digit or position out of range returns 1, the same as a finished draw, so the shared
        // frame does not advance on it.
        const int32_t digit = s16(rdram, data::hud_count_digit + 2 * p), pos = s16(rdram, data::hud_count_pos + 2 * p);
        if (!index_ok("hud_callouts_update", "count digit", digit, hud::kDigits) ||
            !index_ok("hud_callouts_update", "count position", pos, 3))
            return 1;
        const uint32_t q = hud::kCountPositionBytes * p + hud::kQuadBytes * uint32_t(digit);
        const float x = float(rdram_read_u16(rdram, data::hud_count_x + 2 * uint32_t(pos)));
        // The drawer gets the whole value and not the digit, so tens and ones share one colour and
        // one fade length.
        return draw_result(rdram, ctx, hud_count_draw,
                           {view_at(data::hud_count_views_front, p), data::hud_count_front + q,
                            view_at(data::hud_count_views_back, p), data::hud_count_back + q, fbits(x),
                            uint32_t(s16(rdram, data::hud_count_frame)), uint32_t(value)});
    };
    // The tens' result is dropped on purpose: both digits read the same frame, and advancing it
    // here too would run the count at double speed. The ones digit alone moves it.
    if (value > 9) digit_draw(0);
    if (s16(rdram, data::hud_count_digit + 2) >= 0 && digit_draw(1) == 0) advance(data::hud_count_frame);
    // Callout A, after its delay.
    if (s16(rdram, data::hud_callout_a_delay) >= 1) {
        // Nothing of callout A is drawn while the delay runs: a delay of 3 uses up three calls and
        // the fourth draws.
        w16(rdram, data::hud_callout_a_delay, s16(rdram, data::hud_callout_a_delay) - 1);
    } else {
        const int32_t e = s16(rdram, data::hud_callout_a_entry), f = s16(rdram, data::hud_callout_a_frame);
        uint32_t r = 0;
        // The unsigned compare rejects an idle entry of -1 together with entries past the end.
        if (uint32_t(e) < hud::kCallouts) {
            const uint32_t ue = uint32_t(e);
            // Unhidden before every draw, because the drawer takes a hidden front view to mean it
            // is over.
            view_set_hidden(rdram, data::hud_callout_a_view_front, false);
            view_set_hidden(rdram, data::hud_callout_a_view_back, false);
            const uint32_t sound = uint32_t(s16(rdram, data::hud_callout_a_sounds + 2 * ue));
            // Entries 0 to 3 pop with the long hold; the rest slide. Each style plays its sound as
            // its layers come together at full size.
            if (e < 4) {
                r = draw_result(rdram, ctx, hud_callout_pop,
                                {data::hud_callout_a_view_front, quad_at(data::hud_callout_a_front, ue),
                                 data::hud_callout_a_view_back, quad_at(data::hud_callout_a_back, ue), fbits(42.0f),
                                 uint32_t(f), 1});
                if (f == 6) call(rdram, ctx, game::sfx_play, {sound});
            } else {
                r = draw_result(rdram, ctx, hud_callout_slide,
                                {data::hud_callout_a_view_front, quad_at(data::hud_callout_a_front, ue),
                                 data::hud_callout_a_view_back, quad_at(data::hud_callout_a_back, ue), uint32_t(f)});
                if (f == 13) call(rdram, ctx, game::sfx_play, {sound});
            }
        }
        // This counts even while no entry is active, so whatever starts callout A must also set
        // its frame to 0.
        w16(rdram, data::hud_callout_a_frame, f + 1);
        if (r == 1) {
            view_set_hidden(rdram, data::hud_callout_a_view_front, true);
            view_set_hidden(rdram, data::hud_callout_a_view_back, true);
            w16(rdram, data::hud_callout_a_entry, -1);
        }
    }
    // Callout B.
    const int32_t e = s16(rdram, data::hud_callout_b_entry);
    // Returning early is fine only because callout B comes last; a step added below would be
    // skipped while B is idle.
    if (e < 0) return;
    if (!index_ok("hud_callouts_update", "callout B entry", e, hud::kCallouts)) {
        // Clearing a bad entry makes the next call take the idle path instead of failing the check
        // every frame.
        w16(rdram, data::hud_callout_b_entry, -1);
        return;
    }
    const uint32_t ue = uint32_t(e);
    const int32_t f = s16(rdram, data::hud_callout_b_frame);
    view_set_hidden(rdram, data::hud_callout_b_view_front, false);
    view_set_hidden(rdram, data::hud_callout_b_view_back, false);
    const uint32_t r = draw_result(rdram, ctx, hud_callout_long,
                                   {data::hud_callout_b_view_front, quad_at(data::hud_callout_b_front, ue),
                                    data::hud_callout_b_view_back, quad_at(data::hud_callout_b_back, ue), uint32_t(f)});
    if (r == 1) {
        view_set_hidden(rdram, data::hud_callout_b_view_front, true);
        view_set_hidden(rdram, data::hud_callout_b_view_back, true);
        w16(rdram, data::hud_callout_b_entry, -1);
        return;
    }
    const int32_t sound = s16(rdram, data::hud_callout_b_sounds + 2 * ue);
    if (f == 6) call(rdram, ctx, game::sfx_play, {uint32_t(sound)});
    // The second burst plays the following sound for entries 0 to 2 and repeats the first one for
    // later entries.
    if (f == 78) call(rdram, ctx, game::sfx_play, {uint32_t(e > 2 ? sound : sound + 1)});
    w16(rdram, data::hud_callout_b_frame, f + 1);
}

} // namespace match
