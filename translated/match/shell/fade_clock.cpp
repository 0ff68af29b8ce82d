// The screen cover that opens and closes a match (a full-screen rectangle of one colour whose
// opacity steps by 8 a frame) and the minutes/seconds/frames clock records of the match flow.
#include "../match.hpp"

namespace match {

namespace {

// The cover shows while bit 0x80 of its render item's first word is clear.
void cover_show(uint8_t* rdram, bool shown) {
    const uint32_t item = rdram_read_u32(rdram, data::screen_fade_node + game::scene_node::first_rec);
    if (item == 0) return; // the cover's list was never built (no heap room)
    const uint32_t w = rdram_read_u32(rdram, item);
    rdram_write_u32(rdram, item, shown ? (w & ~0x80u) : (w | 0x80u));
}

} // namespace

// (red, green, blue) -> 1 while rising, 0 once opaque
void screen_fade_in::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0), g = gpr_u32(ctx, reg::a1), b = gpr_u32(ctx, reg::a2);
    int32_t level = rdram_read_s16(rdram, data::screen_fade_level);
    if (level >= 255) {
        set_result_u32(ctx, 0);
        return;
    }
    level += 8;
    if (level >= 256) level = 255;
    rdram_write_u16(rdram, data::screen_fade_level, uint16_t(level));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, game::fade_rect_update, {data::screen_fade_node, r, g, b, uint32_t(level)});
    cover_show(rdram, true);
    set_result_u32(ctx, 1);
}

// (red, green, blue) -> 1 while falling, 0 once hidden
void screen_fade_out::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0), g = gpr_u32(ctx, reg::a1), b = gpr_u32(ctx, reg::a2);
    int32_t level = rdram_read_s16(rdram, data::screen_fade_level);
    if (level <= 16) {
        cover_show(rdram, false);
        set_result_u32(ctx, 0);
        return;
    }
    level -= 8;
    rdram_write_u16(rdram, data::screen_fade_level, uint16_t(level));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, game::fade_rect_update, {data::screen_fade_node, r, g, b, uint32_t(level)});
    set_result_u32(ctx, 1);
}

// (clock, frames per second)
void match_clock_tick::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t clock = gpr_u32(ctx, reg::a0);
    const int32_t rate = gpr_s32(ctx, reg::a1);
    const auto rd = [&](uint32_t off) { return int32_t(rdram_read_s16(rdram, clock + off)); };
    const auto wr = [&](uint32_t off, int32_t v) { rdram_write_u16(rdram, clock + off, uint16_t(v)); };
    wr(clock_rec::frames, int16_t(rd(clock_rec::frames) + 1));
    if (rd(clock_rec::frames) < rate) return;
    wr(clock_rec::frames, 0);
    wr(clock_rec::seconds, int16_t(rd(clock_rec::seconds) + 1));
    if (rd(clock_rec::seconds) < 60) return;
    wr(clock_rec::seconds, 0);
    wr(clock_rec::minutes, int16_t(rd(clock_rec::minutes) + 1));
}

// (clock, minutes, seconds)
void match_clock_set::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t clock = gpr_u32(ctx, reg::a0);
    rdram_write_u16(rdram, clock + clock_rec::minutes, uint16_t(gpr_u32(ctx, reg::a1)));
    rdram_write_u16(rdram, clock + clock_rec::seconds, uint16_t(gpr_u32(ctx, reg::a2)));
    rdram_write_u16(rdram, clock + clock_rec::frames, 0);
}

} // namespace match
