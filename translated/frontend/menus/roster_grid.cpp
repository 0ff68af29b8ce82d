// The character screens' grid: the listed characters of a roster group with the variant each
// shows, the taken ones greyed, their places, the cursor and the preview; the unlocks after a
// won match; the mode picture of a set-up screen; two roster lookups for stepping back.
#include <cstdio>

#include "../../shared.hpp"
#include "../db_series.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Builds the character grid of a roster screen and answers questions about the same list.
// setup_grid walks the current group, keeps what listable accepts, lets place_entry write each
// element's picture code and character, and then derives the cursor, the preview and the header
// position from the places just filled. visible_position counts with the same filter, so its
// result matches the grid's order while no more than 16 characters are listed. The unlock
// collector and the mode picture work apart from the grid, sharing only the mode word and the
// database calls. The bodies at the end unpack registers and pass results back.
constexpr uint32_t kElPicture = 0, kElFirst = 2, kElLast = 17, kElPreview = 18, kElBefore = 19, kElAfter = 20,
                   kGridElements = 21, kGridPlaces = 16;
// Length of the unlock list in scratch memory. It fits the largest case exactly: four characters
// from the slots plus the two extras.
constexpr uint32_t kAnnounceWords = 6;
// Aliases of general element flags: greying a place sets the dimmed bit, and the preview's mark is
// the fade-out bit.
constexpr uint16_t kElGreyed = kElDimmed, kElMark = kElFadeOut;
constexpr uint32_t kWonForExtras = 0x3313701;

bool unlocked(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int32_t(call(rdram, ctx, roster_is_unlocked, {uint32_t(id)})) != 0;
}
// The lock test comes first, so db_series_kind_ok is asked only about unlocked characters. Both
// the grid and visible_position must use this one filter, or positions and places drift apart.
bool listable(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return unlocked(rdram, ctx, id) && int32_t(call(rdram, ctx, db_series_kind_ok, {uint32_t(id)})) != 0;
}
// A header pointer outside RDRAM counts as an empty group, which leaves the grid without
// characters instead of reading through it.
int32_t group_count(const uint8_t* rdram) {
    const uint32_t header = rdram_read_u32(rdram, game::data::roster_group_header);
    return zarn::rdram_range_valid(header, 16) ? rdram_read_s32(rdram, header + 4) : 0;
}

// Rows are searched from the last to the first, so with two rows holding the same character the
// later one decides. The id is compared as 16 bits, and 0 also stands for "no row holds it".
int32_t variant_of_character(const uint8_t* rdram, int32_t id) {
    for (int32_t r = int32_t(ms::kEntrants) - 1; r >= 0; --r)
        if (rdram_read_s16(rdram, entrant_at(uint32_t(r)) + entrant::character) == int16_t(id))
            return rdram_read_u8(rdram, entrant_at(uint32_t(r)) + entrant::variant);
    return 0;
}

// Fills one grid element. The code is 0x5000, the list index's low four bits in bits 4 to 7, and
// the variant in the low bits: index 3 with variant 2 gives 0x5032. The index counts the whole
// group, including characters left out, so it can differ from the place on screen.
void place_entry(uint8_t* rdram, RegisterContext* ctx, uint32_t el, int32_t id, uint32_t i, bool at_other_cursor) {
    uint16_t code = uint16_t(0x5000 | (i & 15) << 4);
    const bool kind8 = (rdram_read_u16(rdram, game::data::menu_mode_word) & kModeKind) == 8;
    // In kind 8 the place under the other screen's cursor keeps the variant recorded for the
    // cursor; elsewhere the first free one is taken. A negative value means that none is free.
    const int32_t v = kind8 && at_other_cursor ? rdram_read_s16(rdram, game::data::roster_cursor_variant)
                                               : int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(id)}));
    int32_t datum = id;
    if (v >= 0) {
        element_flags_clear(rdram, el, kElGreyed);
        code |= uint16_t(v);
    } else {
        // With no variant free, the place passes to the linked character if that is a different,
        // unlocked one. The datum then names the linked character while the code keeps the
        // original's index. Only if that one has no free variant either is the place greyed,
        // showing the variant of the row that holds it.
        const int32_t linked = int32_t(call(rdram, ctx, game::db_slot_map, {uint32_t(id)}));
        if (linked != id && unlocked(rdram, ctx, linked)) {
            datum = linked;
            const int32_t lv = int32_t(call(rdram, ctx, comp_first_free_variant, {uint32_t(linked)}));
            if (lv >= 0) {
                element_flags_clear(rdram, el, kElGreyed);
                code |= uint16_t(lv);
            } else {
                element_flags_set(rdram, el, kElGreyed);
                code |= uint16_t(variant_of_character(rdram, linked));
            }
        } else {
            element_flags_set(rdram, el, kElGreyed);
            code |= uint16_t(variant_of_character(rdram, id));
        }
    }
    rdram_write_u16(rdram, el + element_rec::code, code);
    rdram_write_u16(rdram, el + element_rec::param2, uint16_t(datum));
    element_flags_clear(rdram, el, kElHidden);
}

// A positive mode rebuilds the grid fully visible, 0 refills it without touching levels or alpha,
// and a negative mode makes it transparent and lists nothing. The cursor and preview part runs in
// all three, with n = 0 after a clear.
void setup_grid(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t mode) {
    if (screen != kScreenRosterA && screen != kScreenRosterB) {
        std::fprintf(stderr, "[krv] menu_setup_roster_grid: screen %d is no character screen; nothing set\n",
                     int32_t(screen));
        return;
    }
    // Every element is looked up before anything is written, so a missing one leaves the screen as
    // it was.
    uint32_t els[kGridElements];
    for (uint32_t k = 0; k < kGridElements; ++k) {
        els[k] = screen_element(rdram, screen, k);
        if (els[k] == 0) return;
    }
    if (mode != 0) {
        for (const uint32_t el : els) {
            rdram_write_u16(rdram, el + element_rec::level, 255);
            rdram_write_u8(rdram, el + element_rec::alpha, mode > 0 ? 255 : 0);
            rdram_write_u8(rdram, el + element_rec::level_speed, 0);
        }
    } else {
        rdram_write_u16(rdram, game::data::roster_cursor_variant, 0);
    }
    uint32_t n = 0;
    if (mode >= 0) {
        // The element under the other roster screen's cursor. A refill uses 1, which matches no
        // place because places start at element 2.
        const int32_t other =
            mode > 0 ? rdram_read_s16(rdram, screen_at(screen == kScreenRosterA ? kScreenRosterB : kScreenRosterA) +
                                                 screen_rec::current)
                     : 1;
        // Ids are looked up by roster_group but the count comes from roster_group_header, so both
        // must describe the same group when this runs.
        const uint32_t group = uint32_t(rdram_read_s16(rdram, game::data::roster_group));
        const int32_t count = group_count(rdram);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = int32_t(call(rdram, ctx, game::db_id_at, {group, uint32_t(i)}));
            if (!listable(rdram, ctx, id)) continue;
            // A seventeenth character would land on element 18, the preview, so the walk stops
            // here.
            if (n == kGridPlaces) {
                std::fprintf(
                    stderr, "[krv] menu_setup_roster_grid: group %u lists more than 16 characters; the rest left out\n",
                    group);
                break;
            }
            const uint32_t e = kElFirst + n;
            place_entry(rdram, ctx, els[e], id, uint32_t(i), int32_t(e) == other);
            ++n;
        }
        if (n > 0) {
            // Centres a short list by moving it down 7 units for every two empty places: 16
            // characters give 0, 10 give 7 * 3 = 21, and 1 gives 56. The y is taken from the
            // element's definition, so repeated set-ups do not add up.
            const float offset = float(7 * ((17 - int32_t(n)) / 2));
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t el = els[kElFirst + k], def = rdram_read_u32(rdram, el + element_rec::def);
                rdram_write_f32(rdram, el + element_rec::y, float(rdram_read_s16(rdram, def + 2)) + offset);
            }
        }
        // Places without a character are hidden; a full set-up also undoes the alpha of 255 given
        // to all elements above.
        for (uint32_t e = kElFirst + n; e <= kElLast; ++e) {
            element_flags_set(rdram, els[e], kElHidden);
            if (mode > 0) rdram_write_u8(rdram, els[e] + element_rec::alpha, 0);
        }
    }
    rdram_write_u16(rdram, els[kElPicture] + element_rec::code,
                    uint16_t(0x5300 + rdram_read_s16(rdram, game::data::roster_group)));
    const uint32_t cur = screen_at(screen) + screen_rec::current;
    const int32_t p = rdram_read_s16(rdram, game::data::roster_cursor_pos);
    // Position 0 starts from the element before the grid and a position outside the list from the
    // one after it, and menu_nav_move picks the final element. The start is stored first because
    // the call receives the screen record, not an element number.
    if (p == 0) {
        rdram_write_u16(rdram, cur, uint16_t(kElBefore));
        rdram_write_u16(rdram, cur, uint16_t(call(rdram, ctx, menu_nav_move, {screen_at(screen), 0x100})));
    } else if (p >= int32_t(n) || p < 0) {
        rdram_write_u16(rdram, cur, uint16_t(kElAfter));
        rdram_write_u16(rdram, cur, uint16_t(call(rdram, ctx, menu_nav_move, {screen_at(screen), 0x200})));
    } else {
        // Position p is element p + 2, so position 5 is element 7. A greyed place is not kept as
        // it is: menu_nav_step chooses from there.
        rdram_write_u16(rdram, cur, uint16_t(p + 2));
        if (rdram_read_u16(rdram, els[p + 2] + element_rec::flags) & kElGreyed)
            rdram_write_u16(rdram, cur,
                            uint16_t(call(rdram, ctx, menu_nav_step, {screen_at(screen), 0, uint32_t(p + 2)})));
    }
    const uint32_t current = screen_element(rdram, screen, rdram_read_u16(rdram, cur));
    const uint16_t code = current ? rdram_read_u16(rdram, current + element_rec::code) : 0;
    // Only character places carry 0x50 in the high byte, so the cursor's variant stays unchanged
    // on other elements. Code 0x5032 stores 2.
    if ((code >> 8) == 0x50) rdram_write_u16(rdram, game::data::roster_cursor_variant, code & 3);
    const uint32_t preview = els[kElPreview];
    rdram_write_u8(rdram, preview + element_rec::shown, 1);
    rdram_write_u16(rdram, preview + element_rec::value, 128);
    element_flags_set(rdram, preview, kElHidden);
    // The preview takes the character from the element finally chosen, so this must follow the
    // cursor moves. The id is sign-extended from 16 bits for the flag lookup.
    const uint16_t datum = current ? rdram_read_u16(rdram, current + element_rec::param2) : 0;
    rdram_write_u16(rdram, preview + element_rec::param2, datum);
    if (int32_t(call(rdram, ctx, game::db_flag8_of, {uint32_t(int32_t(int16_t(datum)))})) != 0)
        element_flags_set(rdram, preview, kElMark);
    else
        element_flags_clear(rdram, preview, kElMark);
    // Screen B's scroll follows A's: one more while menu_header_place is 0, equal otherwise.
    rdram_write_u16(rdram, screen_at(kScreenRosterB) + screen_rec::scroll,
                    uint16_t(rdram_read_u16(rdram, screen_at(kScreenRosterA) + screen_rec::scroll) +
                             (rdram_read_s32(rdram, data::menu_header_place) == 0 ? 1 : 0)));
    // A full set-up puts the header straight at the resting offset that menu_scroll_header aims
    // for on this screen.
    if (mode > 0) {
        call(rdram, ctx, anim_jump_scroll, {uint32_t(rdram_read_s16(rdram, screen_at(screen) + screen_rec::scroll))});
        rdram_write_u32(rdram, data::menu_header_offset, uint32_t(screen == kScreenRosterA ? -144 : 144));
    }
}

// The id is compared before the filter, so a locked character still gets the count of listable
// ones ahead of it. An absent id or a group of 10 and above gives 0, the same as the first
// position.
int32_t visible_position(uint8_t* rdram, RegisterContext* ctx, uint32_t group, int32_t id) {
    if (group >= 10) return 0;
    const int32_t count = rdram_read_s32(rdram, game::data::db_groups + kDbGroupHeaderBytes * group + 4);
    int32_t before = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = int32_t(call(rdram, ctx, game::db_id_at, {group, uint32_t(i)}));
        if (c == id) return before;
        if (listable(rdram, ctx, c)) ++before;
    }
    return 0;
}

int32_t collect_unlocks(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t k = 0; k < kAnnounceWords; ++k) rdram_write_u32(rdram, scratch_word(0) + 4 * k, 0);
    uint32_t count = 0;
    // Skips characters already unlocked, so the list and the count hold new ones only. Once the
    // list is full, nothing further is unlocked either.
    const auto unlock = [&](int32_t id) {
        if (unlocked(rdram, ctx, id) || count == kAnnounceWords) return;
        call(rdram, ctx, roster_unlock, {uint32_t(id)});
        rdram_write_u32(rdram, scratch_word(0) + 4 * count++, uint32_t(id));
    };
    const auto slot = [&](uint32_t s) { return rdram_read_s32(rdram, game::data::slot_character + 4 * s); };
    // Unlocks the character linked to the slot's own, and does nothing when the mapping returns
    // that same character.
    const auto unlock_linked = [&](uint32_t s) {
        const int32_t m = int32_t(call(rdram, ctx, game::db_slot_map, {uint32_t(slot(s))}));
        if (m != slot(s)) unlock(m);
    };
    if (rdram_read_u16(rdram, game::data::menu_mode_word) & kCatSingle) {
        unlock_linked(0);
        unlock(slot(1));
    } else {
        unlock_linked(0);
        unlock_linked(1);
        unlock(slot(2));
        unlock(slot(3));
    }
    // All bits of the mask must be set; a partial match unlocks neither extra.
    if ((rdram_read_u32(rdram, game::data::db_won_mask) & kWonForExtras) == kWonForExtras) {
        unlock(0x60E);
        unlock(0x60D);
    }
    return int32_t(count);
}

// Turns a value into a picture code and a byte within it. Kind 8 has no picture, and the database
// series test precedes the other kinds, so it wins over them.
void set_mode_picture(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t value) {
    const uint32_t el = screen_element(rdram, screen, 1);
    if (el == 0) return;
    const uint16_t mode = rdram_read_u16(rdram, game::data::menu_mode_word);
    const uint32_t kind = mode & kModeKind, cat = mode & kModeCategory;
    if (kind == 8) {
        element_flags_set(rdram, el, kElHidden);
        return;
    }
    element_flags_clear(rdram, el, kElHidden);
    int32_t code, byte;
    if (mode & kModeDbSeries)
        code = 0x5800, byte = value;
    else if (kind == 2)
        code = 0x581A + 6 * (value / 5), byte = value % 5;
    else if (kind == 3)
        code = 0x5802 + value, byte = 0;
    else if ((kind == 4 || kind == 5) && (cat & kCatSingle))
        code = 0x5802 + value, byte = 0;
    else if (kind == 4 || kind == 5)
        code = 0x580A + (value & ~1), byte = value & 1;
    else if (cat == kCatPairs)
        code = value < 2 ? 0x581A : 0x5820, byte = value < 2 ? value : value - 2;
    else if (cat == kCatThird)
        code = value == 2 ? 0x5820 : 0x581A, byte = value == 2 ? 0 : value;
    else
        code = value != 0 ? 0x5803 : 0x5802, byte = 0;
    rdram_write_u16(rdram, el + element_rec::code, uint16_t(code));
    // All three fields get the same byte, so the element has no pending change, and the scaled
    // value is then computed from it.
    for (const uint32_t off : {element_rec::requested, element_rec::shown, element_rec::target})
        rdram_write_u8(rdram, el + off, uint8_t(int8_t(byte)));
    rdram_write_u16(rdram, el + element_rec::value,
                    uint16_t(call(rdram, ctx, elem_scale_value, {el, uint32_t(int32_t(int8_t(byte)))})));
}

} // namespace

// (a0 screen, a1 mode: > 0 full, 0 refill, < 0 clear)
void menu_setup_roster_grid::body(uint8_t* rdram, RegisterContext* ctx) {
    setup_grid(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1));
}

// (a0 character) -> the variant of the last row holding it, else 0
void comp_variant_of_character::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(variant_of_character(rdram, gpr_s32(ctx, reg::a0))));
}

// (a0 group, a1 character) -> listable characters before it
void roster_visible_position::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(visible_position(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1))));
}

// (a0 screen, a1 value)
void menu_set_mode_picture::body(uint8_t* rdram, RegisterContext* ctx) {
    set_mode_picture(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1));
}

// -> the number of characters unlocked
void menu_collect_unlocks::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(collect_unlocks(rdram, ctx)));
}

} // namespace frontend
