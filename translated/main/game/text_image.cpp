// Text images: marked-up strings and numbers measured and drawn with one of two bitmap fonts into
// 4-bit colour-index buffers, kept in a table of 128 records where later requests for the same
// text and flags find them, and the palette load the overlays put before drawing them. Texts are
// walked no further than their zero or the end of RDRAM, and every pixel is drawn inside its
// image's buffer.
#include <algorithm>
#include <cstdio>

#include "core.hpp"
#include "zarn/rdram.hpp"

using namespace game;
namespace ti = game::text_image;

namespace {

constexpr uint32_t kSmallFontFile = 1, kLargeFontFile = 2;
constexpr uint32_t kRecords = 128, kTableBytes = kRecords * ti::kBytes, kCacheBytes = 6144;
// The two-byte tables are game data; one without its end is walked no further than this.
constexpr uint32_t kWidePairsMax = 4096;
constexpr uint32_t kNumberBytes = 44;

bool large(uint32_t flags) { return (flags & 0x8000) != 0; }
bool mirrored(uint32_t flags) { return (flags & 0x10) != 0; }

// The bytes of the text at `at` that may be read: up to its zero (not counted) or RDRAM's end.
struct Text {
    const uint8_t* rdram;
    uint32_t at, room;
    Text(const uint8_t* r, uint32_t a) : rdram(r), at(a), room(rdram_room(a)) {}
    uint8_t operator[](uint32_t i) const { return i < room ? rdram_read_u8(rdram, at + i) : 0; }
};

// One step of a text walk: the character or code at i and how many bytes it takes.
enum class Step { End, Newline, Space, Cell, Colour, Open, Close, OpenBoth, CloseBoth, Glyph };
struct Token {
    Step step;
    uint32_t bytes;
    uint8_t arg; // the byte after a code
};
Token token_at(const Text& t, uint32_t i) {
    const uint8_t c = t[i];
    if (c == 0) return {Step::End, 0, 0};
    // A code or two-byte character cut off by the zero ends the text there.
    const auto pair = [&](Step s) { return t[i + 1] == 0 ? Token{Step::End, 0, 0} : Token{s, 2, t[i + 1]}; };
    switch (c) {
    case '\n': return {Step::Newline, 1, 0};
    case '#': return pair(Step::Space);
    case '$': return pair(Step::Cell);
    case '@': return pair(Step::Colour);
    case '{': return {Step::Open, 1, 0};
    case '}': return {Step::Close, 1, 0};
    case '<': return {Step::OpenBoth, 1, 0};
    case '>': return {Step::CloseBoth, 1, 0};
    default: return c >= 0x80 ? pair(Step::Glyph) : Token{Step::Glyph, 1, 0};
    }
}
// The visibility rules shared by measuring, drawing and cursor positions: false for a bracket.
bool bracket(Step s, uint32_t flags, bool& visible) {
    const bool reading = (flags & 0x40) != 0;
    switch (s) {
    case Step::Open: visible = reading; return true;
    case Step::Close: visible = !reading; return true;
    case Step::OpenBoth:
        if (reading) visible = true;
        return true;
    case Step::CloseBoth:
        if (reading) visible = false;
        return true;
    default: return false;
    }
}

int32_t wide_offset(const uint8_t* rdram, uint32_t ch, uint32_t flags) {
    if (!zarn::rdram_range_valid(ch, 2)) return -1;
    const uint32_t table = large(flags) ? data::wide_table1 : data::wide_table0;
    const uint8_t a = rdram_read_u8(rdram, ch), b = rdram_read_u8(rdram, ch + 1);
    for (uint32_t i = 0; i < kWidePairsMax; ++i) {
        const uint8_t x = rdram_read_u8(rdram, table + 2 * i);
        if (x == 0) return -1;
        if (x == a && rdram_read_u8(rdram, table + 2 * i + 1) == b) return int32_t(2 * i);
    }
    return -1;
}

uint32_t glyph_address(uint8_t* rdram, RegisterContext* ctx, uint32_t ch, uint32_t flags) {
    const bool big = large(flags);
    const uint32_t base = rdram_read_u32(rdram, big ? data::large_font_ptr : data::small_font_ptr),
                   size = big ? 72 : 30;
    const uint32_t fallback = big ? data::default_glyph_large : data::default_glyph_small;
    // Without a font (text_init not run, or its load failed) every character draws the default.
    if (base == 0 || !zarn::rdram_range_valid(ch, 1)) return fallback;
    const uint8_t c = rdram_read_u8(rdram, ch);
    if (c >= 0x80) {
        const int32_t off = wide_offset(rdram, ch, flags);
        return off < 0 ? fallback : base + size * uint32_t(off / 2);
    }
    call(rdram, ctx, text_char_index, {c, flags});
    return base + size * result(ctx);
}

// The first and end columns of a glyph (columns first..end - 1 are drawn).
struct Columns {
    int32_t first, end;
};
Columns glyph_columns(const uint8_t* rdram, uint32_t glyph, uint32_t flags) {
    const bool fixed = (flags & 0x80) != 0;
    if (large(flags))
        return fixed ? Columns{0, 23} : Columns{rdram_read_u8(rdram, glyph), rdram_read_u8(rdram, glyph + 1)};
    if (fixed) return {1, 15};
    const uint8_t b = rdram_read_u8(rdram, glyph + 1);
    return {b >> 4, b & 15};
}

uint32_t glyph_width(uint8_t* rdram, RegisterContext* ctx, uint32_t ch, uint32_t flags) {
    if (flags & 0x80) return large(flags) ? 24 : 14;
    const Columns c = glyph_columns(rdram, glyph_address(rdram, ctx, ch, flags), flags);
    if (c.end < c.first) return large(flags) ? 0 : 8;
    return uint32_t(c.end - c.first + 1);
}

uint8_t colour_index(uint8_t letter) {
    switch (letter) {
    case 'R': return 7;
    case 'G': return 11;
    case 'B': return 14;
    case 'Y': return 8;
    default: return 15;
    }
}

// A pixel buffer: `bytes` long, rows of pw pixels.
struct Canvas {
    uint8_t* rdram;
    uint32_t buffer, pw, bytes;
    // ORs a colour index into pixel (x, y); pixels outside the buffer are not drawn.
    void put(int32_t x, int32_t y, uint8_t index) const {
        if (x < 0 || y < 0 || uint32_t(x) >= pw) return;
        const uint64_t at = (uint64_t(uint32_t(y)) * pw) / 2 + uint32_t(x) / 2;
        if (at >= bytes) return;
        const uint32_t a = buffer + uint32_t(at);
        rdram_write_u8(rdram, a, uint8_t(rdram_read_u8(rdram, a) | (x % 2 == 0 ? index << 4 : index)));
    }
};
// The canvas a routine called with a bare buffer address may draw into: its heap block, or what
// RDRAM holds past it.
Canvas canvas_of(uint8_t* rdram, uint32_t buffer, uint32_t pw) {
    const uint32_t block = heap_block_bytes(rdram, buffer);
    return {rdram, buffer, pw, block != 0 ? block : rdram_room(buffer)};
}

uint32_t draw_glyph(uint8_t* rdram, RegisterContext* ctx, uint32_t ch, const Canvas& cv, int32_t x, int32_t y,
                    uint32_t flags) {
    const uint32_t glyph = glyph_address(rdram, ctx, ch, flags);
    const Columns col = glyph_columns(rdram, glyph, flags);
    const bool big = large(flags);
    // End below first: a small glyph advances 8, a large one nothing, as they are measured.
    if (col.end < col.first) return big ? 0 : 8;
    const uint8_t index = colour_index(rdram_read_u8(rdram, data::colour_letter));
    const int32_t dir = mirrored(flags) ? -1 : 1;
    for (uint32_t r = big ? 1 : 0; r < (big ? 24u : 14u); ++r) {
        const uint32_t bits = big ? uint32_t(rdram_read_u8(rdram, glyph + 3 * r)) << 16 |
                                        uint32_t(rdram_read_u8(rdram, glyph + 3 * r + 1)) << 8 |
                                        rdram_read_u8(rdram, glyph + 3 * r + 2)
                                  : uint32_t(rdram_read_u16(rdram, glyph + 2 + 2 * r));
        const uint32_t top = big ? 0x800000u : 0x8000u;
        for (int32_t c = col.first; c < col.end && c < int32_t(big ? 24 : 16); ++c)
            if ((bits & (top >> c)) == 0) cv.put(x + dir * (c - col.first), y + int32_t(r), index);
    }
    // A fixed-width small glyph advances as far as it is measured.
    if (!big && (flags & 0x80)) return 14;
    return uint32_t(col.end - col.first + 1);
}

uint32_t draw_cell(uint8_t* rdram, uint8_t digit, const Canvas& cv, int32_t x, int32_t y, uint32_t flags) {
    const uint32_t src = data::text_font_cells + 256 * (text_digit(digit) + 1);
    const int32_t dir = mirrored(flags) ? -1 : 1;
    for (uint32_t r = 0; r < 14; ++r)
        for (uint32_t c = 0; c < 20; ++c) {
            const uint8_t b = rdram_read_u8(rdram, src + 16 * r + c / 2);
            const uint8_t v = c % 2 == 0 ? b >> 4 : b & 15;
            if (v != 0) cv.put(x + dir * int32_t(c), y + int32_t(r), v);
        }
    return 20;
}

uint32_t table(const uint8_t* rdram) { return rdram_read_u32(rdram, data::text_image_table_ptr); }

// Length and hash of a text word (0, 0 for a number).
std::pair<uint16_t, uint16_t> length_and_hash(const uint8_t* rdram, uint32_t word) {
    if (word & 0x40000000u) return {0, 0};
    const Text t(rdram, word);
    uint32_t hash = 0, i = 0;
    while (t[i] != 0) {
        hash += uint32_t(t[i]) << (i & 7);
        ++i;
    }
    return {uint16_t(i), uint16_t(hash)};
}

void measure(uint8_t* rdram, RegisterContext* ctx, uint32_t rec, uint32_t flags) {
    const uint32_t line = large(flags) ? 24 : 14;
    const Text t(rdram, rdram_read_u32(rdram, rec + ti::text));
    uint32_t height = line, x = 0, widest = 0;
    bool visible = (flags & 0x40) == 0;
    for (uint32_t i = 0;;) {
        const Token k = token_at(t, i);
        if (k.step == Step::End) break;
        if (!bracket(k.step, flags, visible) && visible) {
            switch (k.step) {
            case Step::Newline: x = 0, height += line; break;
            case Step::Space: x += text_digit(k.arg); break;
            case Step::Cell: x += 20; break;
            case Step::Colour: break;
            default: x += glyph_width(rdram, ctx, t.at + i, flags); break;
            }
        }
        widest = std::max(widest, x);
        i += k.bytes;
    }
    uint32_t width = widest + 1;
    if (flags & 0x4) ++width;
    if (flags & 0x8) ++width;
    if (flags & 0x1) width += large(flags) ? 16 : 8;
    const uint16_t h = uint16_t(height + 1), w = uint16_t(width), pw = uint16_t((width + 17) & 0xFFF0);
    rdram_write_u16(rdram, rec + ti::height, h);
    rdram_write_u16(rdram, rec + ti::width, w);
    rdram_write_u16(rdram, rec + ti::padded_width, pw);
    rdram_write_u32(rdram, rec + ti::size, uint32_t(pw) * h / 2);
}

void render(uint8_t* rdram, RegisterContext* ctx, uint32_t rec, uint32_t flags) {
    static constexpr uint8_t kLetters[8] = {'W', 'R', 'G', 'B', 'Y', 'W', 'W', 'W'};
    rdram_write_u8(rdram, data::colour_letter, kLetters[(flags >> 8) & 7]);
    const Canvas cv{rdram, rdram_read_u32(rdram, rec + ti::buffer), rdram_read_u16(rdram, rec + ti::padded_width),
                    rdram_read_u32(rdram, rec + ti::size)};
    const int32_t h = rdram_read_u16(rdram, rec + ti::height);
    const int32_t x0 = mirrored(flags) ? rdram_read_u16(rdram, rec + ti::width) : 0;
    // Bottom-up lines: the first line takes the bottom band of the image and each break moves up.
    const bool up = (flags & 0x20) != 0;
    const int32_t band = large(flags) ? 24 : 14;
    int32_t x = x0, y = up ? h - 1 - band : 0;
    const Text t(rdram, rdram_read_u32(rdram, rec + ti::text));
    bool visible = (flags & 0x40) == 0;
    for (uint32_t i = 0;;) {
        const Token k = token_at(t, i);
        if (k.step == Step::End) break;
        uint32_t advance = 0;
        // A space code moves the pen even inside a hidden part, as the game draws it (the image is
        // measured without it, so what it pushes past the edge is clipped).
        if (k.step == Step::Space) {
            advance = text_digit(k.arg);
        } else if (!bracket(k.step, flags, visible) && visible) {
            switch (k.step) {
            case Step::Newline:
                x = x0;
                y += up ? -14 : 14;
                break;
            case Step::Cell: advance = draw_cell(rdram, k.arg, cv, x, y, flags); break;
            case Step::Colour: rdram_write_u8(rdram, data::colour_letter, k.arg); break;
            default: advance = draw_glyph(rdram, ctx, t.at + i, cv, x, y, flags); break;
            }
        }
        x += mirrored(flags) ? -int32_t(advance) : int32_t(advance);
        i += k.bytes;
    }
}

// ---- effects ----

struct Image {
    uint8_t* rdram;
    uint32_t buffer, row_bytes, rows;
    Image(uint8_t* r, uint32_t rec)
        : rdram(r), buffer(rdram_read_u32(r, rec + ti::buffer)),
          row_bytes(rdram_read_u16(r, rec + ti::padded_width) / 2u), rows(rdram_read_u16(r, rec + ti::height)) {
        // A record without a buffer, or one whose buffer is smaller than its sizes say, is left alone.
        if (buffer == 0 || uint64_t(row_bytes) * rows > rdram_read_u32(r, rec + ti::size)) rows = 0;
    }
    uint8_t at(int64_t j, int64_t i) const {
        if (j < 0 || i < 0 || j >= int64_t(row_bytes) || i >= int64_t(rows)) return 0;
        return rdram_read_u8(rdram, buffer + uint32_t(i) * row_bytes + uint32_t(j));
    }
    void set(uint32_t j, uint32_t i, uint8_t v) const { rdram_write_u8(rdram, buffer + i * row_bytes + j, v); }
};

uint32_t neighbour_count(const Image& im, int64_t j, int64_t i, uint8_t t) {
    const uint8_t cur = im.at(j, i), up = im.at(j, i - 1), down = im.at(j, i + 1), left = im.at(j - 1, i),
                  right = im.at(j + 1, i);
    const uint8_t hi = t & 0xF0, lo = t & 0x0F;
    uint32_t l = 0, r = 0;
    if ((cur & 0xF0) == 0)
        l = uint32_t((up & 0xF0) >= hi) + ((down & 0xF0) >= hi) + ((left & 0x0F) >= lo) + ((cur & 0x0F) >= lo);
    if ((cur & 0x0F) == 0)
        r = uint32_t((up & 0x0F) >= lo) + ((down & 0x0F) >= lo) + ((cur & 0xF0) >= hi) + ((right & 0xF0) >= hi);
    return 16 * l + r;
}

// Every empty pixel with at least `least` neighbours reaching the threshold takes `index`.
void fill_empty(const Image& im, uint8_t threshold, uint32_t least, uint8_t index) {
    for (uint32_t i = 0; i < im.rows; ++i)
        for (uint32_t j = 0; j < im.row_bytes; ++j) {
            const uint32_t c = neighbour_count(im, j, i, threshold);
            uint8_t b = im.at(j, i);
            if ((c >> 4) >= least) b |= uint8_t(index << 4);
            if ((c & 15) >= least) b |= index;
            im.set(j, i, b);
        }
}

} // namespace

// (character address, flags) -> byte offset of its pair, or -1
void game::text_wide_char_index::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(wide_offset(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1))));
}

// (character address) -> its pair in the first two-byte table, or 0
void game::text_wide_char_address::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t off = wide_offset(rdram, gpr_u32(ctx, reg::a0), 0);
    set_result_u32(ctx, off < 0 ? 0 : data::wide_table0 + uint32_t(off));
}

// (character address, flags)
void game::text_glyph_address::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, glyph_address(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

// (character address, flags)
void game::text_glyph_width::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, glyph_width(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)));
}

// (record)
void game::text_image_hash::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const auto [length, hash] = length_and_hash(rdram, rdram_read_u32(rdram, rec + ti::text));
    rdram_write_u16(rdram, rec + ti::length, length);
    rdram_write_u16(rdram, rec + ti::hash, hash);
}

// (record, flags)
void game::text_measure::body(uint8_t* rdram, RegisterContext* ctx) {
    measure(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1) & 0xFFFFu);
}

// (pixel x)
void game::text_colour_nibble::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint8_t index = colour_index(rdram_read_u8(rdram, data::colour_letter));
    set_result_u32(ctx, gpr_s32(ctx, reg::a0) % 2 == 0 ? uint32_t(index) << 4 : index);
}

// (character address, buffer, x, top row, padded width, flags) -> advance
void game::text_draw_glyph::body(uint8_t* rdram, RegisterContext* ctx) {
    const Canvas cv = canvas_of(rdram, gpr_u32(ctx, reg::a1), arg_u32(rdram, ctx, 4) & 0xFFFFu);
    set_result_u32(ctx, draw_glyph(rdram, ctx, gpr_u32(ctx, reg::a0), cv, gpr_s32(ctx, reg::a2), gpr_s32(ctx, reg::a3),
                                   arg_u32(rdram, ctx, 5) & 0xFFFFu));
}

// (n)
void game::text_font_cell_address::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, data::text_font_cells + 256 * gpr_u32(ctx, reg::a0));
}

// (digit, buffer, x, top row, padded width, flags) -> 20
void game::text_draw_cell::body(uint8_t* rdram, RegisterContext* ctx) {
    const Canvas cv = canvas_of(rdram, gpr_u32(ctx, reg::a1), arg_u32(rdram, ctx, 4) & 0xFFFFu);
    set_result_u32(ctx, draw_cell(rdram, uint8_t(gpr_u32(ctx, reg::a0)), cv, gpr_s32(ctx, reg::a2),
                                  gpr_s32(ctx, reg::a3), arg_u32(rdram, ctx, 5) & 0xFFFFu));
}

// (record, flags)
void game::text_render::body(uint8_t* rdram, RegisterContext* ctx) {
    render(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1) & 0xFFFFu);
}

// (record, byte column, row, threshold)
void game::text_neighbour_count::body(uint8_t* rdram, RegisterContext* ctx) {
    const Image im(rdram, gpr_u32(ctx, reg::a0));
    set_result_u32(ctx,
                   neighbour_count(im, gpr_s32(ctx, reg::a1), gpr_s32(ctx, reg::a2), uint8_t(gpr_u32(ctx, reg::a3))));
}

// (flags) -> unit string
void game::text_number_suffix::body(uint8_t*, RegisterContext* ctx) {
    const uint32_t unit = (gpr_u32(ctx, reg::a0) >> 12) & 7;
    set_result_u32(ctx, data::unit_strings + 4 * (unit == 0 ? 0 : unit - 1));
}

// (value, flags)
void game::text_number_magnitude::body(uint8_t*, RegisterContext* ctx) {
    const int32_t v = gpr_s32(ctx, reg::a0);
    int32_t p = 1;
    while (p <= v / 10) p *= 10;
    if (p == 1 && (gpr_u32(ctx, reg::a1) & 0x7000) == 0x2000) p = 10;
    set_result_u32(ctx, uint32_t(p));
}

// (destination, value, flags) -> the written zero
void game::text_format_int::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t dst = gpr_u32(ctx, reg::a0);
    int32_t v = gpr_s32(ctx, reg::a1);
    const uint32_t flags = gpr_u32(ctx, reg::a2);
    if (v & 0x200000) {
        rdram_write_u8(rdram, dst++, '-');
        v = int32_t(uint32_t(-v) & 0x3FFFFF);
    }
    call(rdram, ctx, text_number_magnitude, {uint32_t(v), flags});
    const bool tenths = (flags & 0x7000) == 0x2000;
    for (int32_t p = result_s32(ctx); p >= 1; p /= 10) {
        if (p < 10 && tenths) rdram_write_u8(rdram, dst++, rdram_read_u8(rdram, data::decimal_separator));
        rdram_write_u8(rdram, dst++, rdram_read_u8(rdram, data::digit_chars + uint32_t((v / p) % 10)));
    }
    rdram_write_u8(rdram, dst, 0);
    if (flags & 0x7000) {
        call(rdram, ctx, text_number_suffix, {flags});
        call(rdram, ctx, text_strcpy, {dst, result(ctx)});
        dst = result(ctx);
    }
    set_result_u32(ctx, dst);
}

// (text, flags, byte count) -> advance at the stop << 16 | pixels to it
void game::text_width_of_prefix::body(uint8_t* rdram, RegisterContext* ctx) {
    const Text t(rdram, gpr_u32(ctx, reg::a0));
    const uint32_t flags = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    const uint32_t n = gpr_u32(ctx, reg::a2);
    bool visible = (flags & 0x40) == 0;
    uint32_t pos = 0, advance = 0;
    for (uint32_t i = 0;;) {
        const Token k = token_at(t, i);
        advance = 0;
        if (k.step == Step::End) break;
        bool reset = false;
        if (bracket(k.step, flags, visible) || !visible) {
            advance = 8;
        } else {
            switch (k.step) {
            case Step::Newline: reset = true; break;
            case Step::Space: advance = text_digit(k.arg); break;
            case Step::Cell: advance = 20; break;
            case Step::Colour: break;
            default: advance = glyph_width(rdram, ctx, t.at + i, flags); break;
            }
        }
        if (i >= n) break;
        pos = reset ? 0 : pos + advance;
        i += k.bytes;
    }
    set_result_u32(ctx, (advance & 0xFFFF) << 16 | (pos & 0xFFFF));
}

// (record): an empty pixel with three white neighbours becomes index 3
void game::text_fx_corner_fill::body(uint8_t* rdram, RegisterContext* ctx) {
    fill_empty(Image(rdram, gpr_u32(ctx, reg::a0)), 0xFF, 3, 3);
}

// (record, flags): each row moved right, the top rows of a line most
void game::text_fx_slant::body(uint8_t* rdram, RegisterContext* ctx) {
    const Image im(rdram, gpr_u32(ctx, reg::a0));
    const bool big = large(gpr_u32(ctx, reg::a1));
    for (uint32_t r = 0; r < im.rows; ++r) {
        const uint32_t s = big ? (23 - r % 24) / 4 : (13 - r % 14) / 4, half = s / 2;
        for (uint32_t k = im.row_bytes; k-- > half + 1;) {
            const uint8_t b = s % 2 == 0 ? im.at(k - half, r)
                                         : uint8_t((im.at(k - half - 1, r) & 0x0F) << 4 | im.at(k - half, r) >> 4);
            im.set(k, r, b);
        }
        for (uint32_t k = 0; k <= half && k < im.row_bytes; ++k) im.set(k, r, 0);
    }
}

// (record): white runs grow to the left
void game::text_fx_bold::body(uint8_t* rdram, RegisterContext* ctx) {
    const Image im(rdram, gpr_u32(ctx, reg::a0));
    for (uint32_t i = 0; i < im.rows; ++i)
        for (uint32_t n = 0; n < im.row_bytes; ++n) {
            uint8_t b = im.at(n, i);
            if (n + 1 < im.row_bytes && (b & 0x0F) == 0 && (im.at(n + 1, i) & 0xF0) == 0xF0) b |= 0x0F;
            if (n != 0 && b == 0x0F) b = 0xFF;
            im.set(n, i, b);
        }
}

// (record): an empty pixel next to one of index 2 or more becomes index 1; pixels
// set in the pass never count, so it acts as if made from an unchanged copy
void game::text_fx_outline::body(uint8_t* rdram, RegisterContext* ctx) {
    fill_empty(Image(rdram, gpr_u32(ctx, reg::a0)), 0x22, 1, 1);
}

// (text word, flags) -> the record drawn for them, else a free one, else 0
void game::text_image_lookup::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), flags = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    const uint32_t t = table(rdram);
    if (t == 0 || word == 0) { // no table yet, or no text
        set_result_u32(ctx, 0);
        return;
    }
    const auto [length, hash] = length_and_hash(rdram, word);
    for (uint32_t r = 0; r < kRecords; ++r) {
        const uint32_t rec = t + ti::kBytes * r;
        if (rdram_read_u32(rdram, rec + ti::text) == word && rdram_read_u16(rdram, rec + ti::flags) == flags &&
            rdram_read_u16(rdram, rec + ti::hash) == hash && rdram_read_u16(rdram, rec + ti::length) == length) {
            set_result_u32(ctx, rec);
            return;
        }
    }
    for (uint32_t r = 0; r < kRecords; ++r) {
        const uint32_t rec = t + ti::kBytes * r;
        if (rdram_read_u32(rdram, rec + ti::text) != 0) continue;
        rdram_write_u16(rdram, rec + ti::length, length);
        rdram_write_u16(rdram, rec + ti::hash, hash);
        set_result_u32(ctx, rec);
        return;
    }
    set_result_u32(ctx, 0);
}

// (text address or number word, flags) -> the drawn image's record, or 0
void game::text_image_get::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), flags = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    call(rdram, ctx, text_image_lookup, {word, flags});
    const uint32_t rec = result(ctx);
    if (rec == 0 || rdram_read_u32(rdram, rec + ti::text) != 0) return;
    StackFrame frame(ctx, 0x10 + ((kNumberBytes + 7) & ~7u));
    const bool number = (word & 0x40000000u) != 0;
    if (number) {
        const uint32_t digits = frame.at(0x10);
        call(rdram, ctx, text_format_int, {digits, word & 0x3FFFFF, flags});
        rdram_write_u32(rdram, rec + ti::text, digits);
    } else {
        rdram_write_u32(rdram, rec + ti::text, word);
    }
    rdram_write_u16(rdram, rec + ti::flags, uint16_t(flags));
    call(rdram, ctx, text_measure, {rec, flags});
    const uint32_t size = rdram_read_u32(rdram, rec + ti::size), buffer = heap_take(rdram, ctx, size);
    if (buffer == 0) {
        rdram_write_u32(rdram, rec + ti::buffer, 0);
        rdram_write_u32(rdram, rec + ti::text, 0);
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_u32(rdram, rec + ti::buffer, buffer);
    for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, buffer + i, 0);
    call(rdram, ctx, text_render, {rec, flags});
    if (number) rdram_write_u32(rdram, rec + ti::text, word);
    if (flags & 0x1) call(rdram, ctx, text_fx_slant, {rec, flags});
    if (flags & 0x4) call(rdram, ctx, text_fx_bold, {rec});
    if (flags & 0x2) call(rdram, ctx, text_fx_corner_fill, {rec});
    if (flags & 0x8) call(rdram, ctx, text_fx_outline, {rec});
    set_result_u32(ctx, rec);
}

namespace {

// Releases the cache slot holding the text, when the text lies in the text cache.
void release_cache_slot(uint8_t* rdram, RegisterContext* ctx, uint32_t text) {
    const uint32_t cache = rdram_read_u32(rdram, data::text_cache_ptr);
    if (cache == 0 || text < cache || text >= cache + kCacheBytes) return;
    call(rdram, ctx, text_cache_release, {cache + (text - cache) / text_slot::kBytes * text_slot::kBytes});
}

constexpr uint32_t kMarked = 0xFFFFFFFFu;

} // namespace

// (record)
void game::text_image_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    if (rec == 0) return;
    const uint32_t text = rdram_read_u32(rdram, rec + ti::text);
    if (text == 0) return;
    release_cache_slot(rdram, ctx, text);
    heap_release_word(rdram, ctx, rec + ti::buffer);
    rdram_write_u32(rdram, rec + ti::text, 0);
}

// (record): freed by the next sweep
void game::text_image_mark_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    if (rec == 0) return;
    const uint32_t text = rdram_read_u32(rdram, rec + ti::text);
    // A free record has no buffer to sweep; one marked already keeps its mark.
    if (text == 0 || text == kMarked) return;
    release_cache_slot(rdram, ctx, text);
    rdram_write_u32(rdram, rec + ti::text, kMarked);
}

// The buffers of marked records freed
void game::text_image_sweep::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = table(rdram);
    if (t == 0) return;
    for (uint32_t r = 0; r < kRecords; ++r) {
        const uint32_t rec = t + ti::kBytes * r;
        if (rdram_read_u32(rdram, rec + ti::text) != kMarked) continue;
        heap_release_word(rdram, ctx, rec + ti::buffer);
        rdram_write_u32(rdram, rec + ti::text, 0);
    }
}

// (text word, flags)
void game::text_image_release::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, text_image_lookup, {gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)});
    call(rdram, ctx, text_image_free, {result(ctx)});
}

// (text word, flags)
void game::text_image_release_later::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, text_image_lookup, {gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)});
    call(rdram, ctx, text_image_mark_free, {result(ctx)});
}

// (address of the list pointer): the text set-up and the 16-colour palette load
void game::gfx_load_tlut16::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    uint32_t p = rdram_read_u32(rdram, word);
    emit(rdram, p, 0x06000000, phys(data::text_render_setup_dl));
    emit_palette_load(rdram, p, data::text_tlut, false);
    rdram_write_u32(rdram, word, p);
}

// Fonts loaded, image table and text cache allocated and emptied
void game::text_init::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::small_font_ptr, asset_load_new(rdram, ctx, kSmallFontFile, "text").block);
    rdram_write_u32(rdram, data::large_font_ptr, asset_load_new(rdram, ctx, kLargeFontFile, "text").block);
    const uint32_t t = heap_take(rdram, ctx, kTableBytes);
    for (uint32_t i = 0; t != 0 && i < kTableBytes; ++i) rdram_write_u8(rdram, t + i, 0);
    rdram_write_u32(rdram, data::text_image_table_ptr, t);
    const uint32_t cache = heap_take(rdram, ctx, kCacheBytes);
    for (uint32_t s = 0; cache != 0 && s < text_slot::kSlots; ++s) {
        const uint32_t slot = cache + s * text_slot::kBytes;
        rdram_write_u32(rdram, slot + text_slot::key1, 0);
        rdram_write_u32(rdram, slot + text_slot::key2, 0);
        rdram_write_u8(rdram, slot, 0);
    }
    rdram_write_u32(rdram, data::text_cache_ptr, cache);
    rdram_write_u32(rdram, data::text_spare_word, 0);
    if (t == 0 || cache == 0) std::fprintf(stderr, "[krv][text] no heap room for the text images: none are drawn\n");
}

// Every image freed, then the fonts, the cache and the table
void game::text_term::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, text_image_sweep);
    if (const uint32_t t = table(rdram); t != 0)
        for (uint32_t r = 0; r < kRecords; ++r) call(rdram, ctx, text_image_free, {t + ti::kBytes * r});
    // The words are cleared with their blocks, so nothing uses a freed block afterwards.
    for (uint32_t word : {data::small_font_ptr, data::large_font_ptr, data::text_cache_ptr, data::text_image_table_ptr})
        heap_release_word(rdram, ctx, word);
}
