// The ending's drawing: the list of characters the last match unlocked, and the staff roll's
// pages of centred lines that come and go on a timetable of the request counter.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

constexpr uint32_t kLineBytes = 8, kPageBytes = 8;
// Pages are bounded by the sentinel in the overlay's data; a count beyond the line table is
// refused rather than read past it.
constexpr int32_t kMaxLines = int32_t((data::staff_roll_pages - data::staff_roll_lines) / kLineBytes);

struct Page {
    int32_t first = 0, count = 0;
};
// The page's lines, clipped to the line table (logged when clipped).
Page page_of(const uint8_t* rdram, int32_t p) {
    Page pg;
    if (p < 0 || p > 255) {
        std::fprintf(stderr, "[krv] staff roll: page %d refused\n", p);
        return pg;
    }
    const uint32_t e = data::staff_roll_pages + kPageBytes * uint32_t(p);
    pg.first = rdram_read_s32(rdram, e);
    pg.count = rdram_read_s32(rdram, e + 4);
    if (pg.count <= 0 || pg.first < 0) return Page{pg.first, 0};
    if (pg.first >= kMaxLines || pg.count > kMaxLines - pg.first) {
        std::fprintf(stderr, "[krv] staff roll: page %d lines %d+%d outside the table\n", p, pg.first, pg.count);
        pg.count = pg.first >= kMaxLines ? 0 : kMaxLines - pg.first;
    }
    return pg;
}
uint32_t line_at(int32_t i) { return data::staff_roll_lines + kLineBytes * uint32_t(i); }
int32_t list_lines(const uint8_t* rdram, const Page& pg) {
    int32_t z = 0;
    for (int32_t i = pg.first; i < pg.first + pg.count; ++i) z += rdram_read_s16(rdram, line_at(i) + 6) == 0 ? 1 : 0;
    return z;
}
// Space above and below a line of a kind.
int32_t above(int32_t kind) { return kind == 1 || kind == 2 ? 10 : 15; }
int32_t below(int32_t kind) { return kind == 1 || kind == 2 || kind == 3 ? 10 : 15; }

} // namespace

// (frames): the unlocked characters' names, the closing line from 32
void request_show_unlock_list::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t t = gpr_s32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    int32_t n = 0;
    while (n < 6 && rdram_read_s32(rdram, scratch_word(0) + 4 * uint32_t(n)) != 0) ++n;
    if (n > 0) {
        const int32_t d = 32 - n, first = 115 - ((d * n) >> 1);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t id = rdram_read_s32(rdram, scratch_word(0) + 4 * uint32_t(k));
            const uint32_t text = call(rdram, ctx, game::db_entry_of, {uint32_t(id), 0});
            call(rdram, ctx, layout_show, {text, 240, uint32_t(first + k * d), rq::P1, 10});
        }
    }
    if (t >= 32) call(rdram, ctx, layout_show_item, {768, 240, uint32_t(140 + 10 * n), rq::P1, 10});
}

// (page) -> 16 + 12 per list line
void staff_roll_page_time::body(uint8_t* rdram, RegisterContext* ctx) {
    const Page pg = page_of(rdram, gpr_s32(ctx, reg::a0));
    set_result_u32(ctx, uint32_t(16 + 12 * list_lines(rdram, pg)));
}

// (page): its lines in this frame of the request counter
void staff_roll_draw_page::body(uint8_t* rdram, RegisterContext* ctx) {
    const Page pg = page_of(rdram, gpr_s32(ctx, reg::a0));
    const int32_t t = rdram_read_s32(rdram, data::request_counter), T = 12 * list_lines(rdram, pg);
    int32_t h = 0;
    for (int32_t i = pg.first; i < pg.first + pg.count; ++i) {
        const int32_t kind = rdram_read_s16(rdram, line_at(i) + 4);
        h += above(kind) + below(kind);
    }
    StackFrame frame(ctx, 0x20);
    int32_t y = (200 - h) / 2 + 20, b = 0;
    for (int32_t i = pg.first; i < pg.first + pg.count; ++i) {
        const uint32_t line = line_at(i);
        const int32_t kind = rdram_read_s16(rdram, line + 4);
        const int32_t at_y = y + above(kind);
        y = at_y + below(kind);
        const uint32_t item = rdram_read_u32(rdram, line);
        if (rdram_read_s16(rdram, line + 6) != 0) {
            if (t >= T && t < T + 160) call(rdram, ctx, layout_show, {item, 240, uint32_t(at_y), 0x100008, 1056});
        } else {
            if (t >= 8 * b && t < 4 * b + T + 160)
                call(rdram, ctx, layout_show, {item, 240, uint32_t(at_y), 0x108008, 0});
            ++b;
        }
    }
}

} // namespace frontend
