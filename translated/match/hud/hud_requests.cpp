// What the match logic asks the HUD to show: the clock and the callouts scheduled on it, the pin
// count, the two-digit count, the result callout, and the drawer of one rendered text image. A
// request stores the new state and draws the first frame; the per-frame steps animate it.
#include <cstdio>

#include "../hud_anim.hpp"

namespace match {

namespace {

namespace ti = game::text_image;
using game::emit;

// A nonzero word turns away the clock, pin-count and digit-count requests at their first line.
// hud_result_show sets it and does not test it itself, so a result is still taken afterwards.
bool blocked(const uint8_t* rdram) { return s16(rdram, data::hud_requests_blocked) != 0; }

void sfx(uint8_t* rdram, RegisterContext* ctx, int32_t id) { call(rdram, ctx, game::sfx_play, {uint32_t(id)}); }
void banner_show(uint8_t* rdram, RegisterContext* ctx, uint32_t sequence) {
    call(rdram, ctx, hud_banner_show, {sequence});
}
// The hide and clear requests use this to stop only the banner their own count started, 1 for the
// pin count and 6 for the digit count; a banner started by a result is left running.
bool banner_running(const uint8_t* rdram, int32_t sequence) {
    return int8_t(rdram_read_u8(rdram, data::hud_banner_sequence)) == sequence;
}
void pair_hidden(uint8_t* rdram, uint32_t front, uint32_t back, bool hidden) {
    view_set_hidden(rdram, front, hidden);
    view_set_hidden(rdram, back, hidden);
}

// Images 0 to 9 are the digits and 10 is the separator, so 11 is the bound every clock image index
// is checked against.
constexpr uint32_t kClockSeparator = 10, kClockImages = 11;
// A count that has reached the limit in force is not taken off the screen by
// hud_digit_count_clear.
constexpr int32_t kCountLimit = 10, kLongCountLimit = 20;
// Tested in the result word in memory, not in the bits handed to hud_result_show.
constexpr uint32_t kResultEnd = 0x100000;

uint32_t clock_node(uint32_t i) { return view_at(data::hud_clock_nodes, i); }
// The clock's first node carries its state: shown once it has a render record without the hidden bit.
bool clock_shown(const uint8_t* rdram) { return !view_hidden(rdram, clock_node(0)); }

// The scheduled callouts: entry n of the three lists of the set-up's option byte fires callout B
// once, at its exact minute and second.
void schedule_step(uint8_t* rdram, int32_t seconds, int32_t minutes) {
    // The option byte indexes three tables of four-byte list addresses, so it has to pass the
    // range check before 4 * v is used.
    const uint32_t v = rdram_read_u8(rdram, game::data::match_settings + kSettingSchedule);
    if (!index_ok("hud_clock_show", "callout schedule", int32_t(v), hud::kScheduleOptions)) return;
    const int32_t n = s16(rdram, data::hud_schedule_cursor);
    if (n < 0) return;
    // Entry n is the last byte read from each list, so n + 1 bytes must be readable: a cursor of 2
    // needs 3.
    const uint32_t bytes = uint32_t(n) + 1;
    const uint32_t index = bounded_list(rdram, data::hud_schedule_index + 4 * v, bytes, "callout schedule");
    if (index == 0) return;
    // Read as signed: a negative entry ends the schedule. The cursor is not moved past it, so
    // later calls stop here too.
    const int32_t k = int8_t(rdram_read_u8(rdram, index + uint32_t(n)));
    if (k < 0) return;
    const uint32_t mins = bounded_list(rdram, data::hud_schedule_minutes + 4 * v, bytes, "callout schedule minutes");
    const uint32_t secs = bounded_list(rdram, data::hud_schedule_seconds + 4 * v, bytes, "callout schedule seconds");
    if (mins == 0 || secs == 0) return;
    // Only entry n is compared, and for equality, so it fires when the clock is shown at that very
    // second; until then the entries after it wait.
    if (minutes != int8_t(rdram_read_u8(rdram, mins + uint32_t(n))) ||
        seconds != int8_t(rdram_read_u8(rdram, secs + uint32_t(n))))
        return;
    // The cursor moves before the callout is checked or stored, so a second call within the same
    // second cannot fire the entry again.
    w16(rdram, data::hud_schedule_cursor, n + 1);
    // An entry past the seven callouts is passed over, so the ones after it still come.
    if (!index_ok("hud_clock_show", "scheduled callout", k, hud::kCallouts)) return;
    // The entry and its frame are set together so that the callout plays from its start. A
    // negative sound id then withdraws the entry, while the cursor stays advanced.
    w16(rdram, data::hud_callout_b_entry, k);
    w16(rdram, data::hud_callout_b_frame, 0);
    if (s16(rdram, data::hud_callout_b_sounds + 2 * uint32_t(k)) < 0) w16(rdram, data::hud_callout_b_entry, -1);
}

// The front and back views of a count position drawn with digit d's quads at x.
void count_digit_draw(uint8_t* rdram, RegisterContext* ctx, uint32_t p, uint32_t d, uint32_t pos) {
    // Each position has its own block of digit quads. With 400 bytes a position and 40 a quad,
    // digit 9 of position 1 lies at 400 + 40 * 9 = 760.
    const uint32_t q = hud::kCountPositionBytes * p + hud::kQuadBytes * d;
    // pos picks the place on screen and is separate from p: a lone digit uses the views of
    // position 1 but place 2.
    const int32_t x = rdram_read_u16(rdram, data::hud_count_x + 2 * pos);
    // The pivot 0.5, 0 makes x the middle of the digit and 12 its top edge. Both layers start with
    // alpha 0; the per-frame steps bring them in.
    draw_scaled(rdram, ctx, view_at(data::hud_count_views_front, p), data::hud_count_front + q, x, 12, 0.5f, 0.0f, 1.0f,
                1.0f, {255, 255, 255, 0});
    draw_scaled(rdram, ctx, view_at(data::hud_count_views_back, p), data::hud_count_back + q, x, 12, 0.5f, 0.0f, 1.0f,
                1.0f, {255, 0, 0, 0});
}
void count_position_hidden(uint8_t* rdram, uint32_t p, bool hidden) {
    pair_hidden(rdram, view_at(data::hud_count_views_front, p), view_at(data::hud_count_views_back, p), hidden);
}

} // namespace

// (seconds s16, minutes s16)
void hud_clock_show::body(uint8_t* rdram, RegisterContext* ctx) {
    if (blocked(rdram)) return;
    int32_t seconds = arg_s16(ctx, reg::a0), minutes = arg_s16(ctx, reg::a1);
    // This runs before the clamp below, so the schedule is compared with the time as given. It
    // also runs after the blocked test, so a blocked clock does not advance the schedule.
    schedule_step(rdram, seconds, minutes);
    // Anything from 61 minutes up is shown as 60:00, so 61:05 loses its seconds as well.
    if (minutes > 60) minutes = 60, seconds = 0;
    // The record test matters because a node without a record also counts as not shown; without it
    // each call would reset the cache and arm the title again.
    if (view_rec(rdram, clock_node(0)) != 0 && !clock_shown(rdram)) {
        for (uint32_t i = 0; i < hud::kClockNodes; ++i) {
            // 0xFF reads back as -1, which equals no image index, so all five positions are drawn
            // on this first show.
            rdram_write_u8(rdram, data::hud_clock_cache + i, 0xFF);
            view_set_hidden(rdram, clock_node(i), false);
        }
        call(rdram, ctx, hud_title_arm);
    }
    // A time of 3:09 gives 0, 3, 10, 0, 9. With -5 seconds the tens come out as 0 and the ones as
    // -5, which the range check below refuses.
    const int32_t images[hud::kClockNodes] = {minutes % 100 / 10, minutes % 10, int32_t(kClockSeparator),
                                              seconds % 100 / 10, seconds % 10};
    for (uint32_t i = 0; i < hud::kClockNodes; ++i) {
        // A negative time has no digit pictures.
        if (!index_ok("hud_clock_show", "clock image", images[i], kClockImages)) continue;
        // Only positions whose image changed are updated: going from 3:09 to 3:10 touches just the
        // last two.
        if (int8_t(rdram_read_u8(rdram, data::hud_clock_cache + i)) == images[i]) continue;
        rdram_write_u8(rdram, data::hud_clock_cache + i, uint8_t(images[i]));
        const float x = float(rdram_read_u16(rdram, data::hud_clock_x + 2 * i));
        call(rdram, ctx, game::image_node_update,
             {clock_node(i), image_at(data::hud_clock_images, uint32_t(images[i])), fbits(x), fbits(208.0f)});
    }
}

void hud_count_hide::body(uint8_t* rdram, RegisterContext* ctx) {
    // A shown count of 3 stays up; only 1 and 2 are hidden here. The banner is stopped in either
    // case.
    if (!view_hidden(rdram, data::hud_pin_view_front) && s16(rdram, data::hud_pin_shown) <= 2)
        pair_hidden(rdram, data::hud_pin_view_front, data::hud_pin_view_back, true);
    if (banner_running(rdram, 1)) call(rdram, ctx, hud_banner_stop);
}

// (count s16)
void hud_pin_count_show::body(uint8_t* rdram, RegisterContext* ctx) {
    if (blocked(rdram)) return;
    const int32_t n = arg_s16(ctx, reg::a0);
    // A count outside 1 to 3 draws nothing and plays nothing, yet still starts the banner at the
    // end.
    if (n >= 1 && n <= 3) {
        // Hidden views mean the previous count is over. Zeroing the stored number lets the same
        // count be announced again with its sound.
        if (view_hidden(rdram, data::hud_pin_view_front)) w16(rdram, data::hud_pin_shown, 0);
        // Repeating the number already on screen neither plays the sound again nor restarts the
        // animation.
        if (n != s16(rdram, data::hud_pin_shown)) {
            sfx(rdram, ctx, n + 72);
            w16(rdram, data::hud_pin_shown, n);
            w16(rdram, data::hud_pin_frame, 0);
            const uint32_t q = uint32_t(n - 1);
            draw_scaled(rdram, ctx, data::hud_pin_view_front, quad_at(data::hud_pin_front, q), 240, 10, 0.5f, 0.0f,
                        1.0f, 1.0f, {255, 255, 255, 15});
            draw_scaled(rdram, ctx, data::hud_pin_view_back, quad_at(data::hud_pin_back, q), 240, 10, 0.5f, 0.0f, 1.0f,
                        1.0f, {255, 0, 0, 0});
            // The views are revealed after both quads have been rewritten, so they never appear
            // with the previous count's picture.
            pair_hidden(rdram, data::hud_pin_view_front, data::hud_pin_view_back, false);
        }
    }
    banner_show(rdram, ctx, 1);
}

void hud_digit_count_clear::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t limit =
        rdram_read_u8(rdram, game::data::match_settings + kSettingLongCount) == 1 ? kLongCountLimit : kCountLimit;
    // A count at or above the limit keeps its digits on screen, but the stored value is zeroed
    // below either way, so the next show counts as new and plays its sound.
    if (s16(rdram, data::hud_count_value) < limit) {
        for (uint32_t p = 0; p < 2; ++p) {
            // -1 equals no digit, which forces the next show to draw this position again.
            w16(rdram, data::hud_count_digit + 2 * p, -1);
            if (!view_hidden(rdram, view_at(data::hud_count_views_front, p))) count_position_hidden(rdram, p, true);
        }
    }
    w16(rdram, data::hud_count_value, 0);
    if (banner_running(rdram, 6)) call(rdram, ctx, hud_banner_stop);
}

// (count s16)
void hud_digit_count_show::body(uint8_t* rdram, RegisterContext* ctx) {
    if (blocked(rdram)) return;
    const int32_t n = arg_s16(ctx, reg::a0);
    // Values up to 20 are accepted whatever the long-count setting says; the setting matters only
    // when clearing.
    if (n >= 1 && n <= kLongCountLimit) {
        if (n != s16(rdram, data::hud_count_value)) sfx(rdram, ctx, n + 48);
        w16(rdram, data::hud_count_value, n);
        const int32_t tens = n / 10, ones = n % 10;
        // Read again at each use. In the loop below, position 0 writes only the tens word, so
        // position 1 still sees the same difference and is drawn too.
        const auto ones_shown = [&] { return s16(rdram, data::hud_count_digit + 2); };
        if (n < 10) {
            // A single digit is shown through position 1 alone, at place 2 of the x table, so the
            // tens position has to go.
            count_position_hidden(rdram, 0, true);
            w16(rdram, data::hud_count_frame, 0);
            if (ones_shown() != ones) {
                w16(rdram, data::hud_count_digit + 2, ones);
                w16(rdram, data::hud_count_pos + 2, 2);
                count_digit_draw(rdram, ctx, 1, uint32_t(ones), 2);
                count_position_hidden(rdram, 1, false);
            }
        } else {
            for (uint32_t p = 0; p < 2; ++p) {
                w16(rdram, data::hud_count_frame, 0);
                // Both positions look at the ones digit: a new tens digit alone is not redrawn.
                if (ones_shown() != ones) {
                    const int32_t digit = p == 0 ? tens : ones;
                    w16(rdram, data::hud_count_digit + 2 * p, digit);
                    // For 10, position 0 gets digit 1 at place 0 and position 1 gets digit 0 at
                    // place 1.
                    w16(rdram, data::hud_count_pos + 2 * p, int32_t(p));
                    count_digit_draw(rdram, ctx, p, uint32_t(digit), p);
                }
                count_position_hidden(rdram, p, false);
            }
        }
    }
    banner_show(rdram, ctx, 6);
}

// (result bits)
void hud_result_show::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bits = gpr_u32(ctx, reg::a0);
    // A callout that is still set is not replaced by a later result, and no second banner starts.
    if (s16(rdram, data::hud_callout_a_entry) < 0) {
        w16(rdram, data::hud_callout_a_delay, 30);
        w16(rdram, data::hud_callout_a_frame, 0);
        struct Row {
            uint32_t mask;
            int16_t callout;
            uint8_t banner;
        };
        // The first matching row wins, so the order is the priority: bits 0x102000 match the
        // 0x2000 row and give callout 0 with banner 3. 0xE0000 matches any one of three bits.
        static constexpr Row kRows[] = {{0x2000, 0, 3},  {0x1000, 1, 5},  {0x10000, 2, 7}, {0x8000, 3, 11},
                                        {0x4000, 4, 11}, {0xE0000, 5, 7}, {0x800, 6, 11}};
        for (const Row& row : kRows) {
            if ((bits & row.mask) == 0) continue;
            // This callout starts at once instead of waiting out the 30 frames set above.
            if (row.mask == 0x800) w16(rdram, data::hud_callout_a_delay, 0);
            w16(rdram, data::hud_callout_a_entry, row.callout);
            banner_show(rdram, ctx, row.banner);
            break;
        }
    }
    // Checked even when the callout was already taken, so the end of the match blocks the requests
    // in every case. The clock hidden here stays hidden, because hud_clock_show now returns early.
    if (rdram_read_u32(rdram, game::data::result_word) & kResultEnd) {
        w16(rdram, data::hud_requests_blocked, 1);
        w16(rdram, data::hud_pause_blocked, 1);
        if (clock_shown(rdram))
            for (uint32_t i = 0; i < hud::kClockNodes; ++i) view_set_hidden(rdram, clock_node(i), true);
    }
}

// (slot, new target slot): the HUD shows nothing of it.
void hud_target_changed::body(uint8_t*, RegisterContext*) {}

// (address of the display-list pointer, text_image_req)
void hud_draw_text_image::body(uint8_t* rdram, RegisterContext* ctx) {
    // The first argument is the address of the list pointer, not the list. The request holds
    // halfwords for colour, alignment, x and y at 0, 2, 4 and 6, and the image address at 8.
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), req = gpr_u32(ctx, reg::a1);
    const int16_t colour = s16(rdram, req);
    const uint32_t image = rdram_read_u32(rdram, req + 8);
    if (colour == -1) return;
    // A request without a picture has nothing to draw.
    if (image == 0) return;
    if (!index_ok("hud_draw_text_image", "colour", colour, hud::kTextPalettes)) return;
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    const auto put = [&](uint32_t w0, uint32_t w1) { emit(rdram, at, w0, w1); };
    put(0xFC5196A3, 0x112CFE7F);
    put(0xB900031D, 0x0F0A7008);
    // The flipped top bit turns the cached address into a physical one: 0x80320000 becomes
    // 0x00320000.
    put(0xFD100000, rdram_read_u32(rdram, data::text_palettes + 4 * uint32_t(colour)) ^ 0x80000000u);
    put(0xE8000000, 0);
    put(0xF5000100, 0x07000000);
    put(kLoadSync, 0);
    put(0xF0000000, 0x0703C000);
    put(kPipeSync, 0);
    put(kSetPrim, 0x000000FF);
    put(kSetEnv, 0xFFFFFFFF);
    // Point sampling for the image. This mode and the next one are given other values after it, so
    // what is drawn later does not inherit these.
    put(0xBA000C02, 0);
    put(0xBA001301, 0);
    // gfx_draw_image appends through this word, so the pointer must be stored before the call and
    // read again after it; otherwise the two sets of commands would overwrite each other.
    rdram_write_u32(rdram, cursor_word, at);
    const int32_t width = s16(rdram, image + ti::width), height = s16(rdram, image + ti::height);
    // The alignment value scales half the width: 0 starts at x, 1 centres on it and 2 ends there.
    // A width of 100 centred on 240 starts at 190.
    const float x = float(s16(rdram, req + 4)) - float(width) * float(s16(rdram, req + 2)) * 0.5f;
    {
        // The call takes fourteen argument words, 14 * 4 = 0x38 bytes. The inner block gives the
        // frame back before the list is continued.
        StackFrame frame(ctx, 0x38);
        call(rdram, ctx, game::gfx_draw_image,
             {cursor_word, rdram_read_u32(rdram, image + ti::buffer) + 0x80000000u, 2, 0,
              uint32_t(s16(rdram, image + ti::padded_width)), uint32_t(height), 64, 32, 0, 0, uint32_t(width),
              uint32_t(height), fbits(x), fbits(float(s16(rdram, req + 6)))});
    }
    at = rdram_read_u32(rdram, cursor_word);
    put(kPipeSync, 0);
    put(0xBA001301, 0x00080000);
    put(0xBA000C02, 0x00002000);
    rdram_write_u32(rdram, cursor_word, at);
}

} // namespace match
