// The menus' composed texts: strings by id, joined names, numbers in digit groups, durations,
// series and count labels, the cards of a bout, of a match and of a pairing, lines of the loaded
// text block and the six-row table of code records, each with a wrapper that builds it once into
// a slot of the text library's cache. Every builder writes at most a cache slot's 248 bytes
// (the text cut there and ended with its zero), and reads game data no further than RDRAM goes.
#include <cstdio>

#include "../fe.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr uint32_t kSlotText = text_slot::kStringBytes; // a builder's room, its zero included
constexpr int32_t kCardWidth = 300, kPairingWidth = 224;
constexpr uint32_t kCodeListLength = (data::text_code_end - data::text_code_list) / 2;

uint8_t byte_at(const uint8_t* rdram, uint32_t a) {
    return zarn::rdram_range_valid(a, 1) ? rdram_read_u8(rdram, a) : 0;
}
uint16_t half_at(const uint8_t* rdram, uint32_t a) { return uint16_t(byte_at(rdram, a) << 8 | byte_at(rdram, a + 1)); }
bool empty(const uint8_t* rdram, uint32_t s) { return byte_at(rdram, s) == 0; }

// A text written from `start` on: never more than a slot's room, always ended by its zero.
class Out {
public:
    Out(uint8_t* rdram, uint32_t start) : rdram_(rdram), start_(start), at_(start) {}
    void byte(uint8_t b) {
        if (at_ - start_ + 1 >= kSlotText || !zarn::rdram_range_valid(at_, 1)) return;
        rdram_write_u8(rdram_, at_++, b);
    }
    void str(uint32_t src) {
        for (uint32_t i = 0; i < kSlotText; ++i) {
            const uint8_t c = byte_at(rdram_, src + i);
            if (c == 0) break;
            byte(c);
        }
    }
    // Ends the text; the address of its zero.
    uint32_t end() {
        if (zarn::rdram_range_valid(at_, 1)) rdram_write_u8(rdram_, at_, 0);
        return at_;
    }

private:
    uint8_t* rdram_;
    uint32_t start_, at_;
};

// Local buffers of a builder: `n` texts of a slot's room and a small one for numbers and spacing.
class Buffers {
public:
    Buffers(RegisterContext* ctx, uint32_t n) : frame_(ctx, 0x20 + kSlotText * n + 0x40), n_(n) {}
    uint32_t text(uint32_t i) const { return frame_.at(0x20 + kSlotText * i); }
    // Room for a number or a spacing code (a spacing of up to 560 pixels).
    uint32_t small() const { return frame_.at(0x20 + kSlotText * n_); }

private:
    StackFrame frame_;
    uint32_t n_;
};

uint32_t string_of(uint8_t* rdram, RegisterContext* ctx, uint32_t id) {
    return call(rdram, ctx, text_string_of_id, {id});
}
void number(uint8_t* rdram, RegisterContext* ctx, Out& out, uint32_t scratch, int32_t v) {
    call(rdram, ctx, game::text_format_int, {scratch, uint32_t(v), 0});
    out.str(scratch);
}
void spacing(uint8_t* rdram, RegisterContext* ctx, Out& out, uint32_t scratch, int32_t pixels) {
    if (pixels > 560) pixels = 560; // wider than any card: the small buffer's room
    call(rdram, ctx, game::text_append_hash_count, {scratch, uint32_t(pixels)});
    out.str(scratch);
}
int32_t width_of(uint8_t* rdram, RegisterContext* ctx, uint32_t s) {
    return int32_t(call(rdram, ctx, text_width, {s}));
}

enum class Align { Left, Centre, Right };
// A line put in a width: the spacing code in front of it, then the line.
void placed(uint8_t* rdram, RegisterContext* ctx, Out& out, uint32_t scratch, uint32_t line, int32_t width, Align a) {
    const int32_t room = a == Align::Left ? 0 : width - width_of(rdram, ctx, line);
    if (a == Align::Centre)
        spacing(rdram, ctx, out, scratch, int32_t(mips_div(room, 2).quot));
    else if (a == Align::Right)
        spacing(rdram, ctx, out, scratch, room);
    out.str(line);
}

uint32_t category(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word) & kModeCategory; }

// A name routine of an entrant, side or slot; a negative number (an entrant not known yet) has
// no name.
uint32_t name_of(uint8_t* rdram, RegisterContext* ctx, uint32_t routine, int32_t n) {
    if (n < 0) return data::empty_string;
    const uint32_t s = call(rdram, ctx, routine, {uint32_t(n)});
    return s == 0 ? data::empty_string : s;
}

// Two names joined into `buffer`.
uint32_t joined(uint8_t* rdram, RegisterContext* ctx, uint32_t buffer, uint32_t a, uint32_t b) {
    call(rdram, ctx, text_join, {buffer, a, b});
    return buffer;
}

// A match row's index when it names a row, else a line and false.
bool match_row_ok(const char* routine, int32_t r) { return index_ok(routine, "match row", r, ms::kMatchRows); }

// The cached form of a builder: the slot of the key pair, filled by `build` while it is empty.
template <typename Build>
void cached(uint8_t* rdram, RegisterContext* ctx, uint32_t key1, uint32_t key2, Build build) {
    const uint32_t slot = call(rdram, ctx, game::text_cache_get, {key1, key2});
    if (slot == 0) {
        set_result_u32(ctx, data::empty_string);
        return;
    }
    if (rdram_read_u8(rdram, slot) == 0) build(slot);
    set_result_u32(ctx, slot);
}

} // namespace

// string of an id (string id) -> its address; ids outside the table give the empty string
void text_string_of_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0);
    if (id >= kStringIds) {
        static bool told = false;
        told_once(told, "[krv][text] string id %d lies outside the string table: empty text\n", int32_t(id));
        set_result_u32(ctx, data::empty_string);
        return;
    }
    set_result_u32(ctx, rdram_read_u32(rdram, data::string_table + 4 * id));
}

// (cursor, string id, text flags) -> the text-image record or 0
void text_draw_string_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1), flags = gpr_u32(ctx, reg::a2);
    StackFrame frame(ctx, 0x20);
    const uint32_t local = frame.at(0x18);
    rdram_write_u32(rdram, local, rdram_read_u32(rdram, cursor_word));
    const uint32_t s = string_of(rdram, ctx, id);
    const uint32_t record = call(rdram, ctx, text_load_string, {local, s, flags});
    rdram_write_u32(rdram, cursor_word, rdram_read_u32(rdram, local));
    set_result_u32(ctx, record);
}

// (string id, flags) -> the image cache's image of the string, or 0
void text_string_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t flags = gpr_u32(ctx, reg::a1);
    const uint32_t s = string_of(rdram, ctx, gpr_u32(ctx, reg::a0));
    set_result_u32(ctx, call(rdram, ctx, img_cache_get, {s, flags}));
}

// (string) -> its width in pixels, measured with flags 8
void text_width::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18 + text_image::kBytes);
    const uint32_t record = frame.at(0x18);
    for (uint32_t i = 0; i < text_image::kBytes; i += 4) rdram_write_u32(rdram, record + i, 0);
    rdram_write_u32(rdram, record + text_image::text, s);
    call(rdram, ctx, game::text_measure, {record, 8});
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, record + text_image::width))));
}

// (out, first, second) -> the end
void text_join::body(uint8_t* rdram, RegisterContext* ctx) {
    Out out(rdram, gpr_u32(ctx, reg::a0));
    out.str(gpr_u32(ctx, reg::a1));
    out.str(data::join_separator);
    out.str(gpr_u32(ctx, reg::a2));
    out.str(data::join_suffix);
    set_result_u32(ctx, out.end());
}

// (first, second) -> the cached text
void text_join_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    if (empty(rdram, a) || empty(rdram, b)) {
        set_result_u32(ctx, data::empty_string);
        return;
    }
    cached(rdram, ctx, a, b, [&](uint32_t slot) { call(rdram, ctx, text_join, {slot, a, b}); });
}

// (out, value) -> the end
void text_number_groups::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    Buffers b(ctx, 0);
    const uint32_t scratch = b.small();
    number(rdram, ctx, out, scratch, int32_t((v / 10000) % 10000));
    out.str(string_of(rdram, ctx, 864));
    number(rdram, ctx, out, scratch, int32_t((v / 100) % 100));
    out.str(string_of(rdram, ctx, 865));
    number(rdram, ctx, out, scratch, int32_t(v % 100));
    out.str(string_of(rdram, ctx, 866));
    set_result_u32(ctx, out.end());
}

// (value) -> the cached text
void text_number_groups_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0);
    if (v == 0) {
        set_result_u32(ctx, data::empty_string);
        return;
    }
    cached(rdram, ctx, v, 1, [&](uint32_t slot) { call(rdram, ctx, text_number_groups, {slot, v}); });
}

// (out, code) -> the end
void text_series_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    Buffers b(ctx, 0);
    const uint32_t cat = w & 0xF00;
    if (cat == 0x800 || cat == 0x900) {
        out.str(string_of(rdram, ctx, cat == 0x800 ? 818 : 820));
        out.str(string_of(rdram, ctx, 562 + (w & 0xFF)));
        out.str(string_of(rdram, ctx, 819));
        set_result_u32(ctx, out.end());
        return;
    }
    const auto db_name = [&] {
        const uint32_t s = call(rdram, ctx, game::db_current_name, {});
        out.str(s == 0 ? data::empty_string : s);
    };
    switch (cat) {
    case 0x100:
        db_name();
        out.str(string_of(rdram, ctx, 814));
        break;
    case 0x200:
        db_name();
        out.str(string_of(rdram, ctx, 813));
        break;
    case 0x400: out.str(string_of(rdram, ctx, 817)); break;
    case 0x500: out.str(string_of(rdram, ctx, 816)); break;
    case 0x600: out.str(string_of(rdram, ctx, 815)); break;
    case 0x700: out.str(string_of(rdram, ctx, 821)); break;
    default: break;
    }
    if (w & 0x80) {
        out.str(string_of(rdram, ctx, (w & 1) ? 826 : 825));
    } else {
        if (w & 0x40) out.str(string_of(rdram, ctx, 824));
        out.str(string_of(rdram, ctx, 822));
        number(rdram, ctx, out, b.small(), int32_t((w & 0x1F) + 1));
        out.str(string_of(rdram, ctx, 823));
    }
    set_result_u32(ctx, out.end());
}

// (code) -> the cached text
void text_series_label_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (w == 0) {
        set_result_u32(ctx, data::empty_string);
        return;
    }
    cached(rdram, ctx, w, 2, [&](uint32_t slot) { call(rdram, ctx, text_series_label, {slot, w}); });
}

// (out, seconds) -> the end
void text_duration::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = gpr_s32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    Buffers b(ctx, 0);
    const uint32_t scratch = b.small();
    if (s / 3600 != 0) {
        number(rdram, ctx, out, scratch, s / 3600);
        out.str(string_of(rdram, ctx, 867));
    }
    if ((s / 60) % 60 != 0) {
        number(rdram, ctx, out, scratch, (s / 60) % 60);
        out.str(string_of(rdram, ctx, 868));
    }
    number(rdram, ctx, out, scratch, s % 60);
    out.str(string_of(rdram, ctx, 869));
    set_result_u32(ctx, out.end());
}

// (minutes, seconds) -> the cached text
void text_duration_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t total = gpr_u32(ctx, reg::a0) * 60u + gpr_u32(ctx, reg::a1);
    cached(rdram, ctx, total | 0x10000000u, 3, [&](uint32_t slot) { call(rdram, ctx, text_duration, {slot, total}); });
}

// (out, first, second) -> the end
void text_count_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a1), b = gpr_u32(ctx, reg::a2);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    Buffers bufs(ctx, 0);
    const uint32_t scratch = bufs.small();
    if (a & 0x80) {
        out.str(string_of(rdram, ctx, (a & 1) ? 333 : 332));
    } else if (a != 0) {
        out.str(string_of(rdram, ctx, 329));
        number(rdram, ctx, out, scratch, int32_t(a));
    }
    if (b & 0x80) out.str(string_of(rdram, ctx, 335));
    out.str(string_of(rdram, ctx, 328));
    if (!(b & 0x80) && b != 0) number(rdram, ctx, out, scratch, int32_t(b));
    out.str(string_of(rdram, ctx, 334));
    set_result_u32(ctx, out.end());
}

// (first, second) -> the cached text
void text_count_label_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    cached(rdram, ctx, a | b << 16, 4, [&](uint32_t slot) { call(rdram, ctx, text_count_label, {slot, a, b}); });
}

// (out, code) -> the end
void text_bout_card::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = gpr_u32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    Buffers b(ctx, 3);
    const uint32_t scratch = b.small();
    const uint32_t first = name_of(rdram, ctx, comp_side_name, int32_t(code & 0xF) - 1);
    const uint32_t second = name_of(rdram, ctx, comp_side_name, int32_t((code >> 4) & 0xF) - 1);
    Out l1(rdram, b.text(0)), l2(rdram, b.text(1)), l3(rdram, b.text(2));
    l1.str(first);
    if (code & 0x8000) {
        l2.str(string_of(rdram, ctx, (code & 0x1000) ? 758 : 760));
        l1.end(), l2.end();
        placed(rdram, ctx, out, scratch, b.text(0), kCardWidth, Align::Centre);
        out.str(data::bout_sep);
        placed(rdram, ctx, out, scratch, b.text(1), kCardWidth, Align::Centre);
        set_result_u32(ctx, out.end());
        return;
    }
    l1.str(string_of(rdram, ctx, (code & 0x4000) ? 755 : 756));
    l2.str(string_of(rdram, ctx, 753));
    l2.str(second);
    l3.str(string_of(rdram, ctx, (code & 0x1000) ? 757 : 759));
    l1.end(), l2.end(), l3.end();
    placed(rdram, ctx, out, scratch, b.text(0), kCardWidth, Align::Centre);
    out.str(data::bout_sep1);
    placed(rdram, ctx, out, scratch, b.text(1), kCardWidth, Align::Centre);
    out.str(data::bout_sep2);
    placed(rdram, ctx, out, scratch, b.text(2), kCardWidth, Align::Centre);
    set_result_u32(ctx, out.end());
}

// (code) -> the cached text
void text_bout_card_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = gpr_u32(ctx, reg::a0);
    cached(rdram, ctx, code & 0xFFFF, 5, [&](uint32_t slot) { call(rdram, ctx, text_bout_card, {slot, code}); });
}

// (out, winning side, this side) -> the end
void text_outcome_mark::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t o = gpr_s32(ctx, reg::a1), s = gpr_s32(ctx, reg::a2);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    out.str(o < 0 ? data::mark_none : o == s ? data::mark_won : data::mark_lost);
    set_result_u32(ctx, out.end());
}

// (out, finishing index, finish line) -> the end
void text_finish_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0);
    const int32_t f = gpr_s32(ctx, reg::a1), line = gpr_s32(ctx, reg::a2);
    if (f == 2 || f == 3) {
        const uint32_t end = call(rdram, ctx, text_block_line, {dst, uint32_t(line)});
        if (end != 0 && end != dst) {
            set_result_u32(ctx, end);
            return;
        }
    }
    Out out(rdram, dst);
    out.str(string_of(rdram, ctx, uint32_t(827 + f)));
    set_result_u32(ctx, out.end());
}

// (out, match row or negative for the match just played) -> the end
void text_match_card::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t k = gpr_s32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    if (k >= 0 && !match_row_ok("text_match_card", k)) {
        set_result_u32(ctx, out.end());
        return;
    }
    const uint32_t cat = category(rdram);
    int32_t outcome, length, finish, line;
    uint32_t names[4] = {data::empty_string, data::empty_string, data::empty_string, data::empty_string};
    if (k < 0) {
        const uint32_t r = rdram_read_u32(rdram, game::data::result_word);
        if (cat == 0x80)
            outcome = (r & 1) ? 0 : (r & 2) ? 1 : (r & 4) ? 2 : (r & 8) ? 3 : -1;
        else if (cat == 0x10)
            outcome = (r & 1) ? 1 : (r & 2) ? 2 : 3;
        else
            outcome = (r & 0x200) ? 1 : (r & 0x100) ? 2 : 3;
        const uint32_t rec = match_record_at(uint32_t(int32_t(rdram_read_s16(rdram, game::data::match_record_index))));
        length = int16_t(half_at(rdram, rec + match_record::minutes)) * 60 +
                 int16_t(half_at(rdram, rec + match_record::seconds));
        line = int16_t(half_at(rdram, rec + match_record::finish_line));
        finish = int32_t(call(rdram, ctx, menu_result_flag_index, {}));
        if (cat == 0x10) {
            names[0] = name_of(rdram, ctx, slot_character_name, 0);
            names[2] = name_of(rdram, ctx, slot_character_name, 1);
        } else {
            for (int32_t s = 0; s < 4; ++s) names[s] = name_of(rdram, ctx, slot_character_name2, s);
        }
    } else {
        const RdramRecord row{rdram, match_row_at(uint32_t(k))};
        outcome = int8_t(row.u8(match_row::state));
        length = row.s16(match_row::record + match_record::minutes) * 60 +
                 row.s16(match_row::record + match_record::seconds);
        finish = row.u8(match_row::method);
        line = row.s16(match_row::record + match_record::finish_line);
        const int32_t e1 = int8_t(row.u8(match_row::first)), e2 = int8_t(row.u8(match_row::second));
        if (cat == 0x20) {
            const auto pair = [](int32_t e, int32_t m) { return e < 0 ? -1 : 2 * e + m; };
            names[0] = name_of(rdram, ctx, comp_entrant_name2, pair(e1, 0));
            names[1] = name_of(rdram, ctx, comp_entrant_name2, pair(e1, 1));
            names[2] = name_of(rdram, ctx, comp_entrant_name2, pair(e2, 0));
            names[3] = name_of(rdram, ctx, comp_entrant_name2, pair(e2, 1));
        } else {
            names[0] = name_of(rdram, ctx, comp_entrant_name, e1);
            names[2] = name_of(rdram, ctx, comp_entrant_name, e2);
        }
    }
    // Lines 1..3 in buffers 0..2; buffers 3 and 4 for the parts of a line put apart, 5 for a mark.
    Buffers b(ctx, 6);
    const uint32_t scratch = b.small();
    const auto mark = [&](Out& o, int32_t side) {
        call(rdram, ctx, text_outcome_mark, {b.text(5), uint32_t(outcome), uint32_t(side)});
        o.str(b.text(5));
    };
    // Category 0x80: a side's names on the left and the right, with the room between them.
    const auto four_sides = [&](Out& line_out, int32_t left_side, uint32_t left_join, uint32_t left_name,
                                uint32_t right_name, uint32_t right_join, int32_t right_side) {
        Out left(rdram, b.text(3)), right(rdram, b.text(4));
        mark(left, left_side);
        left.str(left_join);
        left.str(left_name);
        left.end();
        right.str(right_name);
        right.str(right_join);
        mark(right, right_side);
        right.end();
        line_out.str(b.text(3));
        spacing(rdram, ctx, line_out, scratch,
                kCardWidth - width_of(rdram, ctx, b.text(3)) - width_of(rdram, ctx, b.text(4)));
        line_out.str(b.text(4));
        line_out.end();
    };
    Out l1(rdram, b.text(0)), l2(rdram, b.text(1)), l3(rdram, b.text(2));
    if (cat == 0x80) {
        four_sides(l1, 0, data::join0, names[0], names[2], data::join2, 2);
    } else {
        l1.str(outcome == 1 ? data::word_first_won : outcome == 2 ? data::word_first_lost : data::word_first_other);
        l1.str(cat == 0x10 ? names[0] : joined(rdram, ctx, b.text(3), names[0], names[1]));
        l1.end();
    }
    call(rdram, ctx, text_duration, {b.text(3), uint32_t(length)});
    l2.str(b.text(3));
    l2.str(data::duration_sep);
    call(rdram, ctx, text_finish_label, {b.text(3), uint32_t(finish), uint32_t(line)});
    l2.str(b.text(3));
    l2.end();
    if (cat == 0x80) {
        four_sides(l3, 1, data::join1, names[1], names[3], data::join3, 3);
    } else {
        l3.str(cat == 0x20 ? joined(rdram, ctx, b.text(3), names[2], names[3]) : names[2]);
        l3.str(outcome == 1 ? data::word_second_won : outcome == 2 ? data::word_second_lost : data::word_second_other);
        l3.end();
    }
    placed(rdram, ctx, out, scratch, b.text(0), kCardWidth, Align::Left);
    out.str(data::card_sep1);
    placed(rdram, ctx, out, scratch, b.text(1), kCardWidth, Align::Centre);
    out.str(data::card_sep2);
    placed(rdram, ctx, out, scratch, b.text(2), kCardWidth, cat == 0x80 ? Align::Left : Align::Right);
    set_result_u32(ctx, out.end());
}

// (match row or negative) -> the cached text
void text_match_card_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t k = gpr_u32(ctx, reg::a0);
    cached(rdram, ctx, (k & 0xFF) | 0x100, 6, [&](uint32_t slot) { call(rdram, ctx, text_match_card, {slot, k}); });
}

// (out, match row) -> the end
void text_pairing::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = gpr_s32(ctx, reg::a1);
    Out out(rdram, gpr_u32(ctx, reg::a0));
    if (!match_row_ok("text_pairing", r)) {
        set_result_u32(ctx, out.end());
        return;
    }
    const RdramRecord row{rdram, match_row_at(uint32_t(r))};
    const int32_t e[2] = {int8_t(row.u8(match_row::first)), int8_t(row.u8(match_row::second))};
    Buffers b(ctx, 2);
    const uint32_t scratch = b.small();
    uint32_t names[2];
    for (uint32_t i = 0; i < 2; ++i) {
        if (category(rdram) == 0x20 && e[i] >= 0) {
            const uint32_t a = name_of(rdram, ctx, comp_entrant_name2, 2 * e[i]);
            const uint32_t c = name_of(rdram, ctx, comp_entrant_name2, 2 * e[i] + 1);
            names[i] = joined(rdram, ctx, b.text(i), a, c);
        } else {
            names[i] = name_of(rdram, ctx, comp_entrant_name, e[i]);
        }
    }
    placed(rdram, ctx, out, scratch, names[0], kPairingWidth, Align::Centre);
    out.str(data::pairing_sep);
    placed(rdram, ctx, out, scratch, names[1], kPairingWidth, Align::Centre);
    set_result_u32(ctx, out.end());
}

// (match row) -> the cached text
void text_pairing_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0);
    cached(rdram, ctx, r | 0x100, 7, [&](uint32_t slot) { call(rdram, ctx, text_pairing, {slot, r}); });
}

// (out, line) -> the end of the copied line, or 0 for none
void text_block_line::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a0), n = gpr_u32(ctx, reg::a1);
    if (n & 0x8000) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t block = rdram_read_u32(rdram, data::text_file);
    uint32_t bytes = rdram_read_u32(rdram, data::text_file_bytes);
    // A block that is not there (or reaches past RDRAM) holds no lines beyond what RDRAM holds.
    if (!zarn::rdram_range_valid(block, 1))
        bytes = 0;
    else if (!zarn::rdram_range_valid(block, bytes))
        bytes = rdram_room(block);
    uint32_t i = 0;
    for (uint32_t skipped = 0; skipped < n; ++skipped) {
        while (i < bytes && rdram_read_u8(rdram, block + i) != 10) ++i;
        ++i; // past its byte 10
        if (i >= bytes) {
            set_result_u32(ctx, 0);
            return;
        }
    }
    if (i >= bytes || rdram_read_u8(rdram, block + i) == 10) {
        set_result_u32(ctx, 0);
        return;
    }
    Out out(rdram, dst);
    while (i < bytes) {
        const uint8_t c = rdram_read_u8(rdram, block + i);
        if (c == 10) break;
        if (c == '\\' && i + 1 < bytes && rdram_read_u8(rdram, block + i + 1) == 'n') {
            i += 2;
            continue;
        }
        out.byte(c);
        ++i;
    }
    set_result_u32(ctx, out.end());
}

// (line) -> the cached text
void text_block_line_cached::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t n = gpr_u32(ctx, reg::a0);
    cached(rdram, ctx, n + 1, 8, [&](uint32_t slot) { call(rdram, ctx, text_block_line, {slot, n}); });
}

namespace {

uint32_t code_record(int32_t e) { return data::text_code_records + kCodeRecordBytes * uint32_t(e); }
uint16_t list_code(const uint8_t* rdram, uint32_t t) { return half_at(rdram, data::text_code_list + 2 * t); }

// The record with the code at p, else the first record. The walk ends at the table's end record
// (first byte 0) or where RDRAM ends.
uint32_t find_code(const uint8_t* rdram, uint16_t code) {
    for (uint32_t r = data::text_code_records; zarn::rdram_range_valid(r, kCodeRecordBytes); r += kCodeRecordBytes) {
        if (byte_at(rdram, r + 1) == (code & 0xFF) && byte_at(rdram, r) == (code >> 8)) return r;
        if (byte_at(rdram, r + kCodeRecordBytes) == 0) break;
    }
    return data::text_code_records;
}

// How many list codes, in list order, records 0..k carry. The walk stops at the table's end
// record, and the list position at the list's end.
uint32_t count_listed(const uint8_t* rdram, int32_t k) {
    uint32_t t = 0;
    for (int32_t e = 0; e <= k; ++e) {
        const uint32_t r = code_record(e);
        if (!zarn::rdram_range_valid(r, kCodeRecordBytes) || byte_at(rdram, r) == 0) break;
        if (t < kCodeListLength && half_at(rdram, r) == list_code(rdram, t)) ++t;
    }
    return t;
}

} // namespace

// (address of a 2-byte code) -> the record
void text_find_code_record::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, find_code(rdram, half_at(rdram, gpr_u32(ctx, reg::a0))));
}

// (list position) -> the index of the record of that list code
void text_code_record_index::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, (find_code(rdram, list_code(rdram, t)) - data::text_code_records) / kCodeRecordBytes);
}

// (last record index) -> the count
void text_count_listed_codes::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, count_listed(rdram, gpr_s32(ctx, reg::a0)));
}

// (-, first entry) -> the table text
void text_code_table::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t e = gpr_s32(ctx, reg::a1);
    if (rdram_read_s32(rdram, data::code_table_last) == e) {
        set_result_u32(ctx, data::text_code_table);
        return;
    }
    rdram_write_u32(rdram, data::code_table_last, uint32_t(e));
    const uint32_t end_record = find_code(rdram, half_at(rdram, data::text_code_end));
    const uint32_t c = count_listed(rdram, e);
    uint32_t t = (c > 0 && list_code(rdram, c - 1) == half_at(rdram, code_record(e))) ? c - 1 : c;
    call(rdram, ctx, game::text_image_release, {data::text_code_table, 8});
    Out out(rdram, data::text_code_table);
    uint32_t src = code_record(e);
    const auto head = [&](uint32_t i) { out.byte(byte_at(rdram, data::code_row_head + i)); };
    for (uint32_t row = 0; row < 6; ++row) {
        if (src != end_record && list_code(rdram, t) == half_at(rdram, src)) {
            head(0), head(1);
            out.byte(byte_at(rdram, data::text_code_marks + 4 * t));
            out.byte(byte_at(rdram, data::text_code_marks + 4 * t + 1));
            head(4), head(5);
            ++t;
        } else {
            for (uint32_t i = 0; i < 6; ++i) head(i);
        }
        for (uint32_t ch = 0; ch < 15; ++ch) {
            if (src != end_record) {
                out.byte(byte_at(rdram, src));
                out.byte(byte_at(rdram, src + 1));
                src += 2;
            } else {
                head(0), head(1);
            }
        }
        out.byte(10);
    }
    if (e & 1) out.byte('('), out.byte(')');
    if (e & 2) out.byte('<'), out.byte('>');
    out.end();
    set_result_u32(ctx, data::text_code_table);
}

// (code byte, entry) -> the text of the code
void text_code_string::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = gpr_u32(ctx, reg::a0), entry = gpr_u32(ctx, reg::a1);
    if (code & 0x80) {
        set_result_u32(ctx, call(rdram, ctx, text_code_table, {code & 0x7F, entry}));
        return;
    }
    set_result_u32(ctx, rdram_read_u32(rdram, data::code_strings + 4 * (code & 0xFF)));
}

// (entry) -> the word the table's first row is kept under
void text_code_table_first::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, text_code_table, {0, gpr_u32(ctx, reg::a0)});
    set_result_u32(ctx, rdram_read_u32(rdram, data::code_table_first));
}

} // namespace frontend
