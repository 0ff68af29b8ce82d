// The results text: once a match is decided, a headline naming the wrestler or team with a
// comment, an optional second line, every participant's name with a winner or loser badge, the
// match time between two brackets and how the match was finished. Composed once into 64-byte
// lines and drawn once in the text layer, which then keeps that picture.
//
// Names, comments and the finish-name text are data (the character records, the overlay's
// tables, an archive file): every line is composed through a bounded writer that never passes its
// 64 bytes and never splits a two-byte character.
#include <algorithm>
#include <cstdio>

#include "../presentation.hpp"

namespace match {

namespace {

namespace mr = game::model_rec;
using game::emit;

constexpr uint32_t kSlots = 4, kImages = 4;
constexpr uint32_t kTimeRecords = 5, kTimeRecordBytes = 12;
// One byte less than a line buffer, so the terminating zero fits behind the longest text.
constexpr uint32_t kMaxChars = results::kLineBytes - 1;

// These three readers index word tables by slot without a range check, so the caller must pass 0
// to 3. A character value above zero is what the code below takes as an occupied slot.
int32_t character(const uint8_t* rdram, int32_t slot) {
    return rdram_read_s32(rdram, game::data::slot_character + 4 * uint32_t(slot));
}
uint32_t variant(const uint8_t* rdram, int32_t slot) {
    return rdram_read_u32(rdram, game::data::slot_variant + 4 * uint32_t(slot));
}
int32_t pad(const uint8_t* rdram, int32_t slot) {
    return rdram_read_s32(rdram, game::data::slot_pad + 4 * uint32_t(slot));
}

// One line being composed in a buffer of `limit` + 1 bytes, kept terminated. A part that does
// not fit ends the line there: nothing after it is appended.
class LineWriter {
public:
    // The zero goes in at once, so a line to which nothing is appended reads as an empty string
    // and not as whatever the buffer held before.
    LineWriter(uint8_t* rdram, uint32_t buffer, uint32_t limit = kMaxChars)
        : rdram_(rdram), buf_(buffer), limit_(limit) {
        rdram_write_u8(rdram_, buf_, 0);
    }
    // Address of the terminating zero, which the copy routines hand back as their result.
    uint32_t end() const { return buf_ + len_; }
    uint32_t length() const { return len_; }

    // A zero-ended string of game memory; the walk stops at the end of RDRAM and at a two-byte
    // character cut off by the zero.
    void put(uint32_t src) {
        const uint32_t room = game::rdram_room(src);
        for (uint32_t i = 0; !full_ && i < room;) {
            const uint8_t c = rdram_read_u8(rdram_, src + i);
            if (c == 0) break;
            if (c >= 0x80) {
                if (i + 1 >= room) break;
                const uint8_t second = rdram_read_u8(rdram_, src + i + 1);
                if (second == 0) break;
                // take() has already raised len_ when the bytes are written, which is why they go
                // to len_ - 2 and len_ - 1. A refused pair leaves both the length and the buffer
                // as they were.
                if (!take(2)) break;
                rdram_write_u8(rdram_, buf_ + len_ - 2, c);
                rdram_write_u8(rdram_, buf_ + len_ - 1, second);
                i += 2;
                continue;
            }
            if (!take(1)) break;
            rdram_write_u8(rdram_, buf_ + len_ - 1, c);
            ++i;
        }
        // The zero is written only after the loop, so the buffer is unterminated while characters
        // are going in. len_ never exceeds limit_, so this lands at worst on the last of the
        // limit_ + 1 bytes.
        rdram_write_u8(rdram_, buf_ + len_, 0);
    }
    // One byte of the line's own (a line break of the finish-name text).
    void put_byte(uint8_t c) {
        if (take(1)) rdram_write_u8(rdram_, buf_ + len_ - 1, c);
        rdram_write_u8(rdram_, buf_ + len_, 0);
    }
    // Both bytes of a two-byte character, or none.
    void put_pair(uint8_t a, uint8_t b) {
        if (take(2)) {
            rdram_write_u8(rdram_, buf_ + len_ - 2, a);
            rdram_write_u8(rdram_, buf_ + len_ - 1, b);
        }
        rdram_write_u8(rdram_, buf_ + len_, 0);
    }
    bool full() const { return full_; }

private:
    // Reserves n bytes or closes the line for good. With a limit of 63 and 62 bytes used, a
    // two-byte character is refused, and a one-byte part after it is refused as well although it
    // would fit; otherwise later text would show up behind a gap.
    bool take(uint32_t n) {
        if (full_ || len_ + n > limit_) return !(full_ = true);
        len_ += n;
        return true;
    }
    uint8_t* rdram_;
    uint32_t buf_, limit_, len_ = 0;
    bool full_ = false;
};

// Scratch for parts composed by a game routine before they are appended: room for a whole line.
constexpr uint32_t kScratch = 0x18, kFrameBytes = kScratch + results::kLineBytes + 8;

// The number is formatted into scratch first and then appended through the writer, so the line's
// limit also holds for digits. Whatever scratch held before is lost.
void put_int(uint8_t* rdram, RegisterContext* ctx, LineWriter& line, uint32_t scratch, int32_t v) {
    call(rdram, ctx, game::text_format_int, {scratch, uint32_t(v), 0});
    line.put(scratch);
}

// mtext_copy_slot_name composes a bounded line of its own in scratch, up to 63 bytes and a zero,
// so scratch must have room for a full line.
void put_slot_name(uint8_t* rdram, RegisterContext* ctx, LineWriter& line, uint32_t scratch, int32_t slot) {
    call(rdram, ctx, mtext_copy_slot_name, {scratch, uint32_t(slot)});
    line.put(scratch);
}

// Needs no scratch: the address that db_entry_of returns is read directly as a string. The slot
// names go through db_entry_name_of instead.
void put_first_name(uint8_t* rdram, RegisterContext* ctx, LineWriter& line, int32_t slot) {
    call(rdram, ctx, game::db_entry_of, {uint32_t(character(rdram, slot)), variant(rdram, slot)});
    line.put(result(ctx));
}

uint32_t line_image(uint8_t* rdram, uint32_t req) { return rdram_read_u32(rdram, req + text_req::image); }

// Turns the finished text of a buffer into an image and makes the request visible: colour 0
// replaces the kNotDrawn set at init. The image word is overwritten without freeing what it held,
// so call this once per request; the score check in mtext_results_build ensures that.
void show_line(uint8_t* rdram, RegisterContext* ctx, uint32_t req, uint32_t buffer, uint32_t flags) {
    call(rdram, ctx, game::text_image_get, {buffer, flags});
    rdram_write_u32(rdram, req + text_req::image, result(ctx));
    w16(rdram, req + text_req::colour, 0);
}

void quad_place(uint8_t* rdram, RegisterContext* ctx, uint32_t quad, int32_t x, int32_t y, float px, float py, float sx,
                float sy) {
    // Eleven argument words take 44 bytes, and the frame has 48, so the stacked ones do not run
    // into the caller's data.
    StackFrame frame(ctx, 0x30);
    call(rdram, ctx, mtext_quad_place,
         {quad, uint32_t(x), uint32_t(y), fbits(px), fbits(py), fbits(sx), fbits(sy), 255, 255, 255, 255});
}

// The comment entry for the first finish kind of the result word, or for the score.
struct Pick {
    // Both ends are inclusive indexes into data::results_comments; equal ends mean a fixed
    // comment.
    int32_t low, high;
};
// The first matching test wins, so the order decides when several bits are set.
// mtext_results_build tests the same bits in the same order for the finish text; keep the two in
// step or the comment and the finish line may disagree. Without such a bit the score decides: n =
// 30 gives entries 3 to 4 for the winner and 15 to 16 otherwise, and anything below 10, negatives
// included, takes the last pair.
Pick pick_for(uint32_t result_word, int32_t n, bool winner) {
    if (result_word & 0x400) return winner ? Pick{27, 27} : Pick{28, 28};
    if (result_word & 0x4000) return {25, 25};
    // Any one of three bits, 0x20000, 0x40000 or 0x80000, is enough.
    if (result_word & 0xE0000) return {24, 24};
    if (result_word & 0x10000) return winner ? Pick{11, 11} : Pick{23, 23};
    if (result_word & 0x8000) return winner ? Pick{9, 10} : Pick{21, 22};
    if (result_word & 0x800) return {26, 26};
    if (n >= 60) return winner ? Pick{0, 2} : Pick{12, 14};
    if (n >= 25) return winner ? Pick{3, 4} : Pick{15, 16};
    if (n >= 10) return winner ? Pick{5, 6} : Pick{17, 18};
    return winner ? Pick{7, 8} : Pick{19, 20};
}

void pick_comment(uint8_t* rdram, RegisterContext* ctx, bool winner) {
    const Pick p = pick_for(rdram_read_u32(rdram, game::data::result_word), arg_s16(ctx, reg::a0), winner);
    uint32_t e = uint32_t(p.low);
    // A random number is drawn only when there is a choice, so a fixed comment does not advance
    // the generator. For entries 12 to 14 a draw of 7 gives 7 % 3 = 1, hence entry 13.
    if (p.high > p.low) {
        call(rdram, ctx, sdk::gu_random);
        e += result(ctx) % uint32_t(p.high - p.low + 1);
    }
    set_result_u32(ctx, rdram_read_u32(rdram, data::results_comments + 4 * e));
}

// The eight lines: request, buffer word, x and y at set-up.
struct LineSpot {
    // Two addresses in game memory: the text request, and the word that holds the buffer's
    // pointer, not the buffer itself.
    uint32_t req, buffer;
};
LineSpot line_spot(uint32_t n) {
    if (n == 0) return {data::results_headline, data::results_headline_buffer};
    if (n == 1) return {data::results_line_b, data::results_line_b_buffer};
    return {results::name_line(n - 2), results::name_buffer(n - 2)};
}
constexpr uint32_t kLines = 8;

uint32_t quad_head(const uint8_t* rdram, uint32_t quad) { return rdram_read_u32(rdram, quad + mr::material); }

} // namespace

// (quad)
void mtext_quad_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, game::model_clear, {q});
    rdram_write_u8(rdram, q + 0, 1);
    rdram_write_u8(rdram, q + 1, 2);
    rdram_write_u8(rdram, q + 2, 4);
    // Four vertices of 16 bytes each. mtext_quad_place later rewrites them in place, and the
    // geometry list built below keeps pointing at this block, so it must not be moved or replaced
    // on its own.
    const uint32_t vertices = heap_take_or_stop(rdram, ctx, 64, "a results quad's vertices");
    rdram_write_u32(rdram, q + mr::vertices, vertices);
    const uint32_t geometry = heap_take_or_stop(rdram, ctx, 64, "a results quad's geometry list");
    rdram_write_u32(rdram, q + mr::triangles, geometry);
    const uint32_t head = heap_take_or_stop(rdram, ctx, 512, "a results quad's head list");
    rdram_write_u32(rdram, q + mr::material, head);
    // A quad that is never placed keeps four vertices at the origin: it draws nothing.
    for (uint32_t o = 0; o < 64; o += 4) rdram_write_u32(rdram, vertices + o, 0);
    // The display list needs the physical address of the vertices, not the pointer the CPU uses.
    call(rdram, ctx, os::osVirtualToPhysical, {vertices});
    uint32_t at = geometry;
    emit(rdram, at, 0x0400103Fu, result(ctx));
    emit(rdram, at, 0xB1000204u, 0x00040206u);
    emit(rdram, at, kPipeSync, 0);
    emit(rdram, at, kEndDl, 0);
    at = head;
    // The head list starts as a lone end command. mtext_results_draw links every badge and bracket
    // without asking whether it has an image, so a quad that never got one must still lead to a
    // valid list.
    emit(rdram, at, kEndDl, 0);
    // A size of 1 by 1 keeps the arithmetic of mtext_quad_place in range for a quad without an
    // image: both texture ends come out as 32 * 1 - 16 = 16.
    w16(rdram, q + mr::tex_width, 1);
    w16(rdram, q + mr::tex_height, 1);
}

// (quad, image record): the image's blocks are borrowed while the list is built
void mtext_quad_use_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = gpr_u32(ctx, reg::a0), image = gpr_u32(ctx, reg::a1);
    rdram_write_u32(rdram, q + mr::texture, rdram_read_u32(rdram, image));
    rdram_write_u32(rdram, q + mr::palette, rdram_read_u32(rdram, image + 4));
    call(rdram, ctx, game::texture_load, {q, 0, 0});
    // The blocks stay the property of the image record, which several quads can share, as when two
    // winners use the same badge. The quad must not keep pointers to them.
    rdram_write_u32(rdram, q + mr::texture, 0);
    rdram_write_u32(rdram, q + mr::palette, 0);
}

// (quad, x, y, pivot x, pivot y, scale x, scale y, red, green, blue, alpha)
void mtext_quad_place::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    // Positions arrive as full words but only their low 16 bits count, taken as signed, so
    // negative coordinates work.
    const int32_t x = int16_t(arg_u32(rdram, ctx, 1)), y = int16_t(arg_u32(rdram, ctx, 2));
    const float px = arg_f32(rdram, ctx, 3), py = arg_f32(rdram, ctx, 4), sx = arg_f32(rdram, ctx, 5),
                sy = arg_f32(rdram, ctx, 6);
    const uint32_t r = arg_u32(rdram, ctx, 7), g = arg_u32(rdram, ctx, 8), b = arg_u32(rdram, ctx, 9),
                   a = arg_u32(rdram, ctx, 10);
    const int32_t W = s16(rdram, q + mr::tex_width), H = s16(rdram, q + mr::tex_height);
    const float sw = float(W) * sx, sh = float(H) * sy;
    // The pivot is the fraction of the scaled size that lies left of or above the given point. The
    // far edges are inclusive, hence the - 1: width 16, scale 1, pivot 0.5 and x = 100 give x0 =
    // 92 and x1 = 107, which is 16 pixels.
    const int32_t x0 = trunc_to_int(float(x) - sw * px), y0 = trunc_to_int(float(y) - sh * py);
    const int32_t x1 = trunc_to_int(double(x) + (1.0 - double(px)) * double(sw) - 1.0);
    const int32_t y1 = trunc_to_int(double(y) + (1.0 - double(py)) * double(sh) - 1.0);
    const uint32_t v = rdram_read_u32(rdram, q + mr::vertices);
    // Texture coordinates count 32 steps to a texel, so 16 is the middle of the first texel and 32
    // * W - 16 the middle of the last; for W = 16 that is 496.
    const int32_t s_end = 32 * W - 16, t_end = 32 * H - 16;
    // Top left, bottom left, top right, bottom right. The triangles in the list from
    // mtext_quad_init refer to the vertices by number, so this order must stay.
    const int32_t corners[4][4] = {{x0, y0, 16, 16}, {x0, y1, 16, t_end}, {x1, y0, s_end, 16}, {x1, y1, s_end, t_end}};
    StackFrame frame(ctx, 0x28);
    for (uint32_t i = 0; i < 4; ++i)
        call(rdram, ctx, game::gfx_vtx_set,
             {v + 16 * i, uint32_t(corners[i][0]), uint32_t(corners[i][1]), uint32_t(corners[i][2]),
              uint32_t(corners[i][3]), r, g, b, a});
}

// (destination, finish index) -> the written zero: one line of the finish-name
// text, at most 63 bytes.
void mtext_copy_line::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    const int32_t k = arg_s16(ctx, reg::a1);
    LineWriter line(rdram, dst);
    // A negative index means there is no finish name to look up, so a fixed line is copied and the
    // text is not touched.
    if (k < 0) {
        line.put(data::results_no_finish_line);
        set_result_u32(ctx, line.end());
        return;
    }
    const uint32_t text = rdram_read_u32(rdram, data::mtext_finish_names);
    // The text ends at its zero, at the end of its block and at the end of RDRAM.
    uint32_t room = game::rdram_room(text);
    // A block size of zero gives no tighter bound, and then only the end of RDRAM limits the walk.
    if (const uint32_t block = game::heap_block_bytes(rdram, text); block != 0) room = std::min(room, block);
    // Reads past the bound yield zero, so both loops below see the end of the block as the end of
    // the text, and looking one byte ahead needs no check of its own.
    const auto at = [&](uint32_t i) -> uint8_t { return i < room ? rdram_read_u8(rdram, text + i) : 0; };
    uint32_t i = 0;
    // Passes k line breaks to reach line k. If the text has fewer lines, i stops on the zero, the
    // copy loop ends at once and the result is an empty line, which mtext_results_build
    // recognises.
    for (int32_t skipped = 0; skipped < k && at(i) != 0;) {
        const uint8_t c = at(i);
        // A two-byte character is stepped over as a unit, so a second byte that happens to be 10
        // is not counted as a line break. If the zero follows the first byte, a single step lands
        // on that zero and ends the loop.
        if (c >= 0x80) {
            i += at(i + 1) != 0 ? 2 : 1;
        } else {
            ++i;
            if (c == 10) ++skipped;
        }
    }
    // The line ends at a real line break, at the zero or when the writer is full.
    while (!line.full()) {
        const uint8_t c = at(i);
        if (c == 0 || c == 10) break;
        if (c >= 0x80) {
            const uint8_t second = at(i + 1);
            if (second == 0) break;
            line.put_pair(c, second);
            i += 2;
        } else if (c == '\\') {
            // A backslash followed by n in the text becomes a line break inside the composed line.
            // Any other character after a backslash is dropped together with it, and a backslash
            // right before the end closes the line.
            const uint8_t next = at(i + 1);
            if (next == 0) break;
            if (next == 'n') line.put_byte(10);
            i += 2;
        } else {
            line.put_byte(c);
            ++i;
        }
    }
    set_result_u32(ctx, line.end());
}

// (destination, slot) -> the written zero: the slot's second name field, at
// most 63 bytes.
void mtext_copy_slot_name::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    const int32_t slot = arg_s16(ctx, reg::a1);
    LineWriter line(rdram, dst);
    // A slot outside 0 to 3 leaves the destination as an empty string, and the result is then the
    // destination itself.
    if (index_ok("mtext_copy_slot_name", "slot", slot, kSlots)) {
        call(rdram, ctx, game::db_entry_name_of, {uint32_t(character(rdram, slot)), variant(rdram, slot)});
        line.put(result(ctx));
    }
    set_result_u32(ctx, line.end());
}

// (score value) -> comment string
void mtext_pick_comment_winner::body(uint8_t* rdram, RegisterContext* ctx) { pick_comment(rdram, ctx, true); }
// (score value) -> comment string
void mtext_pick_comment_other::body(uint8_t* rdram, RegisterContext* ctx) { pick_comment(rdram, ctx, false); }

// Must run before the other results routines: it gives them their buffers, hidden requests, quads
// and images. mtext_results_build then fills and shows the lines and finishes with
// mtext_results_layout, mtext_results_draw does nothing until that has happened, and
// mtext_results_term gives everything back.
void mtext_results_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    for (uint32_t n = 0; n < kLines; ++n) {
        const LineSpot l = line_spot(n);
        // The headline and line B are set at x = 240, at heights 80 and 45. The six name lines
        // take their places from the tables, and the build and layout steps may move them.
        int32_t x = 240, y = n == 0 ? 80 : 45;
        if (n >= 2) x = s16(rdram, data::results_xs + 2 * (n - 2)), y = s16(rdram, data::results_ys + 2 * (n - 2));
        w16(rdram, l.req + text_req::colour, kNotDrawn);
        w16(rdram, l.req + text_req::align, 1);
        w16(rdram, l.req + text_req::x, x);
        w16(rdram, l.req + text_req::y, y);
        // Zero marks a line without an image, so draw skips it and term has nothing to free.
        rdram_write_u32(rdram, l.req + text_req::image, 0);
        const uint32_t buffer = heap_take_or_stop(rdram, ctx, results::kLineBytes, "a results line");
        rdram_write_u32(rdram, l.buffer, buffer);
        // An empty buffer is also a signal: build shows only name lines whose first byte is not
        // zero, so unoccupied slots stay hidden.
        rdram_write_u8(rdram, buffer, 0);
    }
    // A negative score means not built yet. Both mtext_results_build and mtext_results_draw test
    // it.
    w16(rdram, data::results_score, -1);
    w16(rdram, data::results_drawn, 0);
    for (uint32_t slot = 0; slot < kSlots; ++slot) call(rdram, ctx, mtext_quad_init, {results::badge_quad(slot)});
    // Images 0 and 1 become the winner and loser badges, 2 and 3 the left and right bracket. All
    // four are loaded with the same palette asset.
    for (uint32_t k = 0; k < kImages; ++k)
        call(rdram, ctx, game::image_load_assets,
             {results::image(k), uint32_t(int32_t(s16(rdram, data::results_image_assets + 2 * k))),
              results::kPaletteAsset});
    call(rdram, ctx, mtext_quad_init, {data::results_left_bracket});
    call(rdram, ctx, mtext_quad_init, {data::results_right_bracket});
}

void mtext_results_term::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t n = 0; n < kLines; ++n) {
        const LineSpot l = line_spot(n);
        if (const uint32_t image = line_image(rdram, l.req); image != 0)
            call(rdram, ctx, game::text_image_free, {image});
        if (const uint32_t b = rdram_read_u32(rdram, l.buffer); b != 0) call(rdram, ctx, game::heap_free, {b});
        // Clearing the word makes the buffer count as released, so the check above skips it if
        // this runs again.
        rdram_write_u32(rdram, l.buffer, 0);
    }
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        call(rdram, ctx, game::model_free_buffers, {results::badge_quad(slot)});
    call(rdram, ctx, game::model_free_buffers, {data::results_left_bracket});
    call(rdram, ctx, game::model_free_buffers, {data::results_right_bracket});
    // The images are freed by their own routine because the quads only borrowed their blocks.
    for (uint32_t k = 0; k < kImages; ++k) call(rdram, ctx, game::image_free, {results::image(k)});
}

// (display-list cursor word)
void mtext_results_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0);
    if (s16(rdram, data::results_score) < 0) return;
    w16(rdram, data::results_drawn, 1);
    for (uint32_t n = 0; n < kLines; ++n) {
        const uint32_t req = line_spot(n).req;
        if (s16(rdram, req + text_req::colour) == kNotDrawn || line_image(rdram, req) == 0) continue;
        // A line whose commands would not fit in the rest of the list is left out whole, and the
        // following lines still get their chance.
        if (!text_fits(rdram, cursor_word, data::mtext_lists, mtext::kListBytes, req)) continue;
        call(rdram, ctx, hud_draw_text_image, {cursor_word, req});
    }
    // Read only after the text lines, since drawing them moves the cursor word. From here a local
    // copy advances, and it must be stored back at the end or the links would be overwritten by
    // the next writer.
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        emit(rdram, at, 0x06000000u, game::phys(quad_head(rdram, results::badge_quad(slot))));
    emit(rdram, at, 0x06000000u, game::phys(quad_head(rdram, data::results_left_bracket)));
    emit(rdram, at, 0x06000000u, game::phys(quad_head(rdram, data::results_right_bracket)));
    rdram_write_u32(rdram, cursor_word, at);
}

// The brackets around the time and finish lines, the names right and left
// of the centre gap with their badges.
void mtext_results_layout::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, mtext_quad_use_image, {data::results_left_bracket, results::image(2)});
    call(rdram, ctx, mtext_quad_use_image, {data::results_right_bracket, results::image(3)});
    const uint32_t time_image = line_image(rdram, results::name_line(results::kTimeLine)),
                   finish_image = line_image(rdram, results::name_line(results::kFinishLine));
    // The brackets enclose the wider of the two lines.
    const int32_t W = std::max(text_image_width(rdram, time_image), text_image_width(rdram, finish_image));
    const int32_t top = s16(rdram, results::name_line(results::kTimeLine) + text_req::y);
    const int32_t bottom =
        s16(rdram, results::name_line(results::kFinishLine) + text_req::y) + text_image_height(rdram, finish_image);
    // Distance of each bracket from the centre: half the width plus 5. A width of 100 gives d =
    // 55, so the brackets stand at 185 and 295.
    const int32_t d = trunc_to_int(double(W) * 0.5) + 5;
    // The vertical pivot is 0, so a bracket hangs from the top of the time line and this scale
    // stretches it towards the lower edge of the finish line.
    const float stretch = float(double(bottom - top) * read_f64(rdram, data::results_bracket_scale));
    quad_place(rdram, ctx, data::results_left_bracket, 240 - d, top, 0.5f, 0.0f, 1.0f, stretch);
    quad_place(rdram, ctx, data::results_right_bracket, 240 + d, top, 0.5f, 0.0f, 1.0f, stretch);

    const int32_t e = d + 6;
    const float badge = rd_f(rdram, data::results_badge_scale);
    for (uint32_t j = 0; j < kSlots; ++j) {
        const uint32_t req = results::name_line(j);
        // Only lines that show_line has made visible have colour 0, so empty slots get neither a
        // place nor a badge.
        if (s16(rdram, req + text_req::colour) != 0) continue;
        const uint32_t image = line_image(rdram, req);
        const int32_t width = text_image_width(rdram, image), height = text_image_height(rdram, image);
        w16(rdram, req + text_req::align, 0);
        // The old x serves only to choose the side. With e = 61 and a name 40 wide, the left side
        // gives x = 139 and a badge at 133, the right side x = 301 and a badge at 354. The
        // alignment is set to 0 because x is now the left edge of the name.
        int32_t x = s16(rdram, req + text_req::x), bx;
        if (x < 240) {
            x = 240 - e - width;
            bx = x - 6;
        } else {
            x = 240 + e;
            bx = x + width + 13;
        }
        w16(rdram, req + text_req::x, x);
        // The badge is centred 2 below the middle of the name, using a pivot of 0.5 in both
        // directions.
        const int32_t by = s16(rdram, req + text_req::y) + height / 2 + 2;
        quad_place(rdram, ctx, results::badge_quad(j), bx, by, 0.5f, 0.5f, badge, badge);
    }
}

// (score value): once, on frame 90 of the results phase
void mtext_results_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t n = arg_s16(ctx, reg::a0);
    // A second call must stop here: show_line would replace images still in use, and the moves of
    // the name lines are relative and would add up.
    if (s16(rdram, data::results_score) >= 0) return;
    w16(rdram, data::results_score, n);
    w16(rdram, data::hud_title_done, 0);
    StackFrame frame(ctx, kFrameBytes);
    const uint32_t scratch = frame.at(kScratch);
    const uint32_t result_word = rdram_read_u32(rdram, game::data::result_word);
    const uint16_t rules = rdram_read_u16(rdram, game::data::rule_flags);

    // Bits 0 to 3 of the result word mark winning slots and bits 4 to 7 losing ones: 0x21 means
    // slot 0 won and slot 1 lost. The loop does not stop at a hit, so with several winners or
    // losers the highest slot is kept, while each of them gets its badge. -1 stands for none.
    int32_t winner = -1, loser = -1, human_losers = 0;
    for (int32_t l = 0; l < int32_t(kSlots); ++l) {
        if (result_word & (1u << l)) {
            winner = l;
            call(rdram, ctx, mtext_quad_use_image, {results::badge_quad(uint32_t(l)), results::image(0)});
        } else if (result_word & (16u << l)) {
            loser = l;
            if (pad(rdram, l) != 0) ++human_losers;
            call(rdram, ctx, mtext_quad_use_image, {results::badge_quad(uint32_t(l)), results::image(1)});
        }
    }
    const auto comment = [&](uint32_t picker) {
        call(rdram, ctx, picker, {uint32_t(n)});
        return result(ctx);
    };

    // Headline A.
    {
        const uint32_t buffer = rdram_read_u32(rdram, data::results_headline_buffer);
        LineWriter a(rdram, buffer);
        if (rules & kRulePairs) {
            // Slots 0 and 1 form one pair, 2 and 3 the other, so clearing or setting the lowest
            // bit finds both partners from either one: winner 3 gives slots 2 and 3. If the odd
            // slot is empty, only the winner is named.
            if (winner >= 0 && character(rdram, winner | 1) > 0) {
                put_slot_name(rdram, ctx, a, scratch, winner & ~1);
                a.put(data::results_team_joiner);
                put_slot_name(rdram, ctx, a, scratch, winner | 1);
                a.put(data::results_team_end);
            } else if (winner >= 0) {
                put_first_name(rdram, ctx, a, winner);
            }
            a.put(comment(mtext_pick_comment_winner));
        } else if (winner >= 0) {
            // A CPU winner against exactly one human: the human is named, with its own comment.
            const int32_t named = pad(rdram, winner) == 0 && human_losers == 1 ? loser : winner;
            put_first_name(rdram, ctx, a, named);
            // The comment set must follow the person named, since the two sets hold different
            // entries for the same result.
            a.put(comment(named == winner ? mtext_pick_comment_winner : mtext_pick_comment_other));
        } else {
            // Without a winner the headline is the comment alone, drawn from the winner's set.
            a.put(comment(mtext_pick_comment_winner));
        }
        show_line(rdram, ctx, data::results_headline, buffer, 0x8008);
    }

    // Line B: the winner's name from the front end's record.
    if (winner >= 0 && (rules & kRuleWinnerLine) && pad(rdram, winner) != 0) {
        const uint32_t buffer = rdram_read_u32(rdram, data::results_line_b_buffer);
        LineWriter b(rdram, buffer);
        call(rdram, ctx, game::db_current_name);
        const uint32_t name = result(ctx);
        // At most kMaxChars bytes are copied, so the zero written behind them still falls inside
        // scratch. Without a name nothing is copied, and the line consists of its fixed ending.
        const uint32_t copied =
            name != 0 ? game::text_copy_markup(rdram, scratch, name, game::MarkupPart::Reading, kMaxChars) : 0;
        rdram_write_u8(rdram, scratch + copied, 0);
        b.put(scratch);
        b.put(data::results_line_b_end);
        show_line(rdram, ctx, data::results_line_b, buffer, 0x8008);
    }

    // The names.
    for (int32_t l = 0; l < int32_t(kSlots); ++l)
        if (character(rdram, l) > 0)
            call(rdram, ctx, mtext_copy_slot_name,
                 {rdram_read_u32(rdram, results::name_buffer(uint32_t(l))), uint32_t(l)});
    const auto move = [&](uint32_t j, uint32_t field, int32_t by) {
        const uint32_t at = results::name_line(j) + field;
        w16(rdram, at, s16(rdram, at) + by);
    };
    if (rules & kRulePairs) {
        // Partners are spread 7 up and 8 down, 15 further apart than at set-up. The second pair is
        // spread only if slot 3 is occupied; otherwise slot 2 keeps its height.
        move(0, text_req::y, -7);
        move(1, text_req::y, 8);
        if (character(rdram, 3) > 0) {
            move(2, text_req::y, -7);
            move(3, text_req::y, 8);
        }
    } else if ((rules & kRuleOneAgainstRest) && winner < 0) {
        move(0, text_req::y, -7);
        move(1, text_req::y, 8);
        move(2, text_req::y, -7);
        move(3, text_req::y, 8);
    } else if (rules & kRuleOneAgainstRest) {
        // The winner takes the first place of the tables, whatever its slot, and the others share
        // the third x entry and fill the rows in slot order. With winner 2, slots 0, 1 and 3 get
        // rows 0, 1 and 2.
        const uint32_t w = uint32_t(winner);
        w16(rdram, results::name_line(w) + text_req::x, s16(rdram, data::results_xs));
        w16(rdram, results::name_line(w) + text_req::y, s16(rdram, data::results_ys));
        uint32_t k = 0;
        for (uint32_t j = 0; j < kSlots; ++j) {
            if (j == w) continue;
            w16(rdram, results::name_line(j) + text_req::x, s16(rdram, data::results_xs + 4));
            w16(rdram, results::name_line(j) + text_req::y, s16(rdram, data::results_rows + 2 * k++));
        }
    } else {
        // Slot 1 takes the x of slot 2 but keeps its own height; layout later picks its side of
        // the brackets from that x.
        w16(rdram, results::name_line(1) + text_req::x, s16(rdram, results::name_line(2) + text_req::x));
    }

    // The time, from the chosen time record.
    const int32_t choice = s16(rdram, game::data::match_record_index);
    const bool time_known = index_ok("mtext_results_build", "time record", choice, kTimeRecords);
    // Record n lies 12 (n - 1) bytes into match_record: record 0, never written, overlaps what precedes.
    const uint32_t record = game::data::match_record + kTimeRecordBytes * (uint32_t(time_known ? choice : 0) - 1);
    if (time_known) {
        LineWriter t(rdram, rdram_read_u32(rdram, results::name_buffer(4)));
        const int32_t seconds = s16(rdram, record);
        // Minutes appear only from 60 seconds on: 125 gives 2 and 5, while 42 gives just 42. The
        // third number comes from the record's next halfword.
        if (seconds >= 60) {
            put_int(rdram, ctx, t, scratch, seconds / 60);
            t.put(data::results_minutes_end);
        }
        put_int(rdram, ctx, t, scratch, seconds % 60);
        t.put(data::results_seconds_end);
        put_int(rdram, ctx, t, scratch, s16(rdram, record + 2));
        t.put(data::results_third_end);
    }

    // How the match was finished.
    {
        const uint32_t buffer = rdram_read_u32(rdram, results::name_buffer(5));
        // Holds the address of a word that points to the text, so it is read once more before use.
        // Zero means that none of these bits is set.
        uint32_t text = 0;
        if (result_word & 0x400)
            text = data::results_finish_400;
        else if (result_word & 0x4000)
            text = data::results_finish_4000;
        else if (result_word & 0xE0000)
            text = data::results_finish_e0000;
        else if (result_word & 0x10000)
            text = data::results_finish_10000;
        else if (result_word & 0x8000)
            text = data::results_finish_8000;
        else if (result_word & 0x800)
            text = data::results_finish_800;
        if (text != 0) {
            LineWriter f(rdram, buffer);
            f.put(rdram_read_u32(rdram, text));
        } else if (time_known) {
            // Without a finish bit, the record names the finish by its line in the finish-name
            // text. If that line is missing or empty, the bare index is shown, so the finish line
            // does not stay blank.
            const int32_t index = s16(rdram, record + 4);
            call(rdram, ctx, mtext_copy_line, {buffer, uint32_t(index)});
            if (rdram_read_u8(rdram, buffer) == 0) {
                LineWriter f(rdram, buffer);
                put_int(rdram, ctx, f, scratch, index);
            }
        }
    }

    // Images are made only now that all texts are complete. Layout has to come after this loop,
    // because it measures the images and uses the colour set here to tell which names are shown.
    for (uint32_t j = 0; j < 6; ++j) {
        const uint32_t buffer = rdram_read_u32(rdram, results::name_buffer(j));
        if (rdram_read_u8(rdram, buffer) != 0) show_line(rdram, ctx, results::name_line(j), buffer, 8);
    }
    call(rdram, ctx, mtext_results_layout);
}

} // namespace match
