// The participants' status panels: a gauge bar whose length and colour follow the gauge and that
// flashes when a hit moves it, an end picture that pulses at an empty or full gauge (and blinks
// while the special time runs out), a counter picture, and name plates recoloured (and panels
// dimmed) by who is active in matches of three or more.
#include <cmath>
#include <cstdio>

#include "../hud_anim.hpp"

namespace match {

namespace {

double f64(const uint8_t* rdram, uint32_t a) { return read_f64(rdram, a); }

constexpr uint32_t kSlots = 4, kCounterImages = 10;
// These share the flags byte with its low two bits, which select the panel's place, so they have
// to be set and cleared without disturbing the rest.
constexpr uint8_t kRise = 0x40, kFall = 0x80;
constexpr uint32_t kPaletteBytes = 32;

namespace hp {
// Byte offsets within a panel record. The first four fields are single bytes; gauge and special
// are signed 16-bit values.
constexpr uint32_t flags = 0, blink = 1, pulse = 2, flash = 3, gauge = 4, special = 6;
}

// Clamps the participant count to the four panels, so loops over it stay within the per-slot
// tables.
uint32_t slots(const uint8_t* rdram, const char* routine) {
    const uint32_t n = rdram_read_u8(rdram, data::hud_participants);
    if (n <= kSlots) return n;
    std::fprintf(stderr, "[krv][match] %s: %u participants; panels for the first %u\n", routine, n, kSlots);
    return kSlots;
}

// The square root keeps mixed colours bright: a fraction of 0.5 gives 180, where a straight line
// would give 127. The fraction must lie within 0 to 1.
int32_t channel_sqrt(double fraction) { return trunc_to_int(double(std::sqrt(float(fraction)) * 255.0f)); }

// The palette of source j copied over the name plate's palette: the plate's list refers to it.
void recolour_plate(uint8_t* rdram, uint32_t i, uint32_t j) {
    // The word at offset 4 of an image record is the address of its palette.
    const uint32_t from = rdram_read_u32(rdram, image_at(data::hud_plate_palettes, j) + 4);
    const uint32_t to = rdram_read_u32(rdram, image_at(data::hud_plate_images, i) + 4);
    // Both ends need a full 32 bytes of room before anything is copied, so a failed check leaves
    // the plate's palette whole.
    if (from == 0 || to == 0 || game::rdram_room(from) < kPaletteBytes || game::rdram_room(to) < kPaletteBytes) {
        std::fprintf(stderr, "[krv][match] HUD: name plate %u or palette source %u has no palette; left as it is\n", i,
                     j);
        return;
    }
    for (uint32_t w = 0; w < kPaletteBytes; w += 4) rdram_write_u32(rdram, to + w, rdram_read_u32(rdram, from + w));
}

} // namespace

void hud_panels_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = slots(rdram, "hud_panels_update");
    const auto rec = [](uint32_t i) { return data::hud_panel_recs + hud::kPanelBytes * i; };
    if (n >= 3) {
        call(rdram, ctx, match_wrestler_state_bits);
        const uint32_t now = result(ctx) & 0xFu, before = uint32_t(s16(rdram, data::hud_active_bits)) & 0xFFFFu;
        if (now != before) {
            // Only slots whose bit differs are recoloured: going from 0101 to 0110 changes slots 0
            // and 1.
            const uint32_t changed = before ^ now;
            const bool one_against_rest = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleOneAgainstRest) != 0;
            for (uint32_t i = 0; i < n; ++i) {
                if ((changed >> i & 1u) == 0) continue;
                const uint32_t bit = now >> i & 1u;
                // Sources 0 to 3 are inactive and active pairs chosen by bit 1 of the flags; one
                // against the rest uses the pair 4 and 5. An active slot with that bit set takes
                // source 3.
                const uint32_t j = one_against_rest ? 4 + bit : bit + (rdram_read_u8(rdram, rec(i) + hp::flags) & 2u);
                recolour_plate(rdram, i, j);
            }
            w16(rdram, data::hud_active_bits, int32_t(now));
        }
    }
    const uint32_t active = uint32_t(s16(rdram, data::hud_active_bits));
    for (uint32_t i = 0; i < n; ++i) {
        const RdramRecord p{rdram, rec(i)};
        // The place comes from the record's low flag bits and not from the slot number, so it can
        // differ from i.
        const uint32_t k = p.u8(hp::flags) & 3u;
        const int32_t gx = s16(rdram, data::hud_gauge_x + 2 * k), gy = s16(rdram, data::hud_gauge_y + 2 * k);
        // Gauge; a hit that moved it starts a flash.
        const int32_t before = p.s16(hp::gauge);
        // The call is handed the addresses of gauge and special, so the old gauge has to be read
        // before it and the new one after.
        call(rdram, ctx, wrestler_gauge_for_hud, {i, rec(i) + hp::gauge, rec(i) + hp::special});
        const bool hit = result(ctx) != 0;
        const int32_t u = p.s16(hp::gauge);
        if (hit && u != before) {
            p.set8(hp::flags, uint8_t(p.u8(hp::flags) | (u > before ? kRise : kFall)));
            p.set8(hp::flash, 6);
        }
        // Blue when empty, green at 40, red when full.
        int32_t c[3];
        // At 20 green and blue are both 180; at 70 red and green are. The fractions stay within 0
        // to 1 only for a gauge of 0 to 100.
        if (u < 40) {
            c[0] = 0;
            c[1] = channel_sqrt(double(u) / 40.0);
            c[2] = channel_sqrt(double(40 - u) / 40.0);
        } else {
            c[0] = channel_sqrt(double(u - 40) / 60.0);
            c[1] = channel_sqrt(double(100 - u) / 60.0);
            c[2] = 0;
        }
        uint8_t flags = p.u8(hp::flags);
        if (flags & (kRise | kFall)) {
            static constexpr int32_t kRiseColour[3] = {255, 223, 191}, kFallColour[3] = {64, 64, 127};
            // If a rise and a fall are both marked, the rise colour wins.
            const int32_t* target = (flags & kRise) ? kRiseColour : kFallColour;
            // The flash starts at 6, so the first frame shows the pure target colour and the next
            // five blend back by sixths. When it reaches 0 both marks are cleared together.
            const double t = double(p.u8(hp::flash)) / 6.0;
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = trunc_to_int((1.0 - t) * double(c[ch]) + double(float(t) * float(target[ch])));
            const uint8_t left = uint8_t(p.u8(hp::flash) - 1);
            p.set8(hp::flash, left);
            if (left == 0) flags = uint8_t(flags & ~(kRise | kFall));
            p.set8(hp::flags, flags);
        }
        // Dimming comes after the flash, so an inactive panel's flash is halved too.
        if (n >= 3 && (active >> i & 1u) == 0)
            for (int ch = 0; ch < 3; ++ch) c[ch] = trunc_to_int(double(c[ch]) / 2.0);
        // Pulse: up to 10 and back within one period, faster as the gauge fills.
        const int32_t period = u == 100 ? 5 : trunc_to_int(double(100 - u) * 0.5 + 3.0);
        const int32_t q = p.u8(hp::pulse);
        const double rise = f64(rdram, data::hud_pulse_rise) * double(period);
        // Climbs to 10 when q reaches the rise share of the period, then falls to 0 at its end.
        int32_t pulse =
            double(q) <= rise
                ? trunc_to_int(10.0 * double(q) / rise)
                : trunc_to_int(10.0 * double(period - q) / (f64(rdram, data::hud_pulse_fall) * double(period)));
        // The pulse position is held while a flash runs and moves on again in the frame that ends
        // it.
        if ((flags & (kRise | kFall)) == 0) p.set8(hp::pulse, uint8_t(q + 1 > period ? 0 : q + 1));
        // End picture.
        const uint32_t end_view = view_at(data::hud_end_views, i);
        // The same product is taken from the width and added to the height, so the picture narrows
        // as it stretches.
        if (u == 0) {
            view_set_hidden(rdram, end_view, false);
            const double pv = double(pulse);
            draw_scaled(rdram, ctx, end_view, quad_at(data::hud_end_quads_empty, i), gx, gy - 5,
                        rdram_read_f32(rdram, data::hud_empty_pivot), 0.0f,
                        float(f64(rdram, data::hud_empty_scale_x_base) - f64(rdram, data::hud_empty_scale) * pv),
                        float(f64(rdram, data::hud_empty_scale) * pv + f64(rdram, data::hud_empty_scale_y_base)),
                        {255, 255, 255, 255});
            // With the gauge at 0 this makes the bar's width 0; otherwise the pulse would still
            // show a bar.
            pulse = 0;
        } else if (u == 100) {
            view_set_hidden(rdram, end_view, false);
            const double pv = double(pulse);
            draw_scaled(rdram, ctx, end_view, quad_at(data::hud_end_quads_full, i), gx, gy + 2,
                        rdram_read_f32(rdram, data::hud_full_pivot), 0.5f,
                        float(f64(rdram, data::hud_full_scale_x) * pv + f64(rdram, data::hud_full_scale_x_base)),
                        float(f64(rdram, data::hud_full_scale_y) * pv + f64(rdram, data::hud_full_scale_y_base)),
                        {255, 255, 255, 255});
            // A fixed 10 keeps the full bar at a steady width of 100 * 0.5 + 10 = 60 while the
            // picture pulses.
            pulse = 10;
            const int32_t time = p.s16(hp::special);
            // Below 150 the quotient is at most 2, picking one of three thresholds: 149 uses the
            // third and 59 the first.
            if (time < 150 && index_ok("hud_panels_update", "special time / 60", time / 60, 3)) {
                const uint32_t blink = p.u8(hp::blink);
                // Hides the picture for one frame in threshold + 1; the unhide above brings it
                // back on the next.
                if (blink == 0) view_set_hidden(rdram, end_view, true);
                const uint32_t threshold = rdram_read_u8(rdram, data::hud_blink_thresholds + uint32_t(time / 60));
                p.set8(hp::blink, uint8_t(blink + 1 > threshold ? 0 : blink + 1));
            }
        } else {
            view_set_hidden(rdram, end_view, true);
        }
        // The bar grows from its centre.
        const uint32_t bar = view_at(data::hud_bar_views, i), plate = view_at(data::hud_plate_views, i);
        // Between empty and full the pulse widens the bar: gauge 50 at pulse 10 gives 35.
        draw_scaled(rdram, ctx, bar, quad_at(data::hud_bar_quads, i), gx, gy, 0.5f, 0.0f,
                    float(double(u) * 0.5 + double(pulse)), 4.0f, {c[0], c[1], c[2], 255});
        // The plate stands for the bar as well, since hud_panels_hide hides both. They are shown
        // only after the bar has been drawn for this frame.
        if (view_hidden(rdram, plate)) {
            view_set_hidden(rdram, plate, false);
            view_set_hidden(rdram, bar, false);
        }
        // Counter picture 1..10.
        call(rdram, ctx, wrestler_action70_hud_value, {i});
        const int32_t value = int32_t(result(ctx));
        const uint32_t cache = data::hud_panel_marks + i, counter = view_at(data::hud_panel_views, i);
        // The cached byte skips the image change while the value stays the same. It is updated
        // before the range check, so a value above 10 is checked once and not every frame.
        if (int8_t(value) == int8_t(rdram_read_u8(rdram, cache))) continue;
        rdram_write_u8(rdram, cache, uint8_t(value));
        if (value < 1) {
            view_set_hidden(rdram, counter, true);
            continue;
        }
        if (!index_ok("hud_panels_update", "counter value - 1", value - 1, kCounterImages)) continue;
        call(rdram, ctx, hud_quad_use_image,
             {quad_at(data::hud_panel_quads, i), image_at(data::hud_panel_images, uint32_t(value - 1))});
        // Placement is needed only when the counter comes back from hidden; a visible one just
        // changes its image.
        if (view_hidden(rdram, counter)) {
            draw_scaled(rdram, ctx, counter, quad_at(data::hud_panel_quads, i),
                        s16(rdram, data::hud_panel_x + 2 * k) - 2, s16(rdram, data::hud_counter_y + 2 * k), 0.0f, 0.0f,
                        1.0f, 1.0f, {255, 255, 255, 255});
            view_set_hidden(rdram, counter, false);
        }
    }
}

void hud_panels_hide::body(uint8_t* rdram, RegisterContext*) {
    const uint32_t n = slots(rdram, "hud_panels_hide");
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t base : {data::hud_end_views, data::hud_plate_views, data::hud_bar_views, data::hud_panel_views})
            view_set_hidden(rdram, view_at(base, i), true);
        // Without this reset an unchanged counter value would match its mark on the next update
        // and the picture would stay hidden.
        rdram_write_u8(rdram, data::hud_panel_marks + i, 0);
    }
}

} // namespace match
