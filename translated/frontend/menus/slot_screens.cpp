// Screen 22, the set-up screen of the next match: its entrant panels and human-count widgets, the
// side selectors, the slot search by controller, and the level editing in which all four
// controllers act at once until each has confirmed its slots.
#include <cstdio>

#include "../../shared.hpp"
#include "../slots.hpp"

namespace frontend {

namespace {

// Element numbers on screen 22. Elements 3 to 18 are the four panels, so these numbers must stay
// clear of that range.
constexpr uint32_t kStart = 2, kHumansA = 19, kHumansB = 20, kHumansBeside = 21, kReopenHidden = 1;
constexpr uint32_t kPanels = 4;
// Each panel owns four consecutive elements: frame, part, marker, level. Panel 2, for example, has
// frame 11, part 12, marker 13 and level 14, and panel 3 ends at 18, just below kHumansA.
uint32_t frame_of(uint32_t i) { return 3 + 4 * i; }
uint32_t part_of(uint32_t i) { return 4 + 4 * i; }
uint32_t marker_of(uint32_t i) { return 5 + 4 * i; }
uint32_t level_of(uint32_t i) { return 6 + 4 * i; }

uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint32_t screen22() { return screen_at(kScreenSlots); }
// Element i of screen 22, 0 when the screen has none (then nothing is read or written).
uint32_t el(const uint8_t* rdram, uint32_t i) { return screen_rec_element(rdram, screen22(), int32_t(i)); }
// An element the screen lacks counts as not shown, so a caller that has passed this test also
// knows that e is not 0.
bool shown(const uint8_t* rdram, uint32_t e) {
    return e != 0 && (rdram_read_u16(rdram, e + element_rec::flags) & kElHidden) == 0;
}
void set_flags(uint8_t* rdram, uint32_t e, uint16_t bits) { element_flags_set(rdram, e, bits); }
void clear_flags(uint8_t* rdram, uint32_t e, uint16_t bits) { element_flags_clear(rdram, e, bits); }
void place(uint8_t* rdram, uint32_t e, float x, float y) {
    if (e == 0) return;
    rdram_write_f32(rdram, e + element_rec::x, x);
    rdram_write_f32(rdram, e + element_rec::y, y);
}
// The parameter is read as a signed halfword, and a missing element reads as 0, the same as a real
// zero.
int16_t value(const uint8_t* rdram, uint32_t e) { return e == 0 ? 0 : rdram_read_s16(rdram, e + element_rec::param2); }
void set_value(uint8_t* rdram, uint32_t e, int32_t v) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::param2, uint16_t(v));
}
// The element definition's scale, in 1/1024.
uint32_t def_scale(const uint8_t* rdram, uint32_t e) {
    // There is no test for e being 0 here, unlike in the neighbouring helpers. Callers must check
    // first, either directly or through shown().
    const uint32_t def = rdram_read_u32(rdram, e + element_rec::def);
    return def == 0 ? 0 : rdram_read_u16(rdram, def + element_def::scale);
}
// Fixed point to float: 1024 becomes 1.0, and 512 becomes 0.5.
void set_scale(uint8_t* rdram, uint32_t e, uint32_t scale) {
    if (e != 0) rdram_write_f32(rdram, e + element_rec::scale, float(int32_t(scale)) / 1024.0f);
}
// Shown again: the element visible and its animation settled.
void reshow(uint8_t* rdram, uint32_t e) {
    if (e == 0) return;
    clear_flags(rdram, e, kElHidden);
    rdram_write_u8(rdram, e + element_rec::alpha, 255);
}
// There is one request word for all controllers, so when two of them act in the same frame the
// later write replaces the earlier one.
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }
// The four slot cursors are signed words in scratch memory, one per port. 0 to 3 is the slot that
// port is editing, and a negative value means it has finished or drives no slot.
int32_t cursor(const uint8_t* rdram, uint32_t port) { return rdram_read_s32(rdram, scratch_word(0) + 4 * port); }
void set_cursor(uint8_t* rdram, uint32_t port, int32_t slot) {
    rdram_write_u32(rdram, scratch_word(0) + 4 * port, uint32_t(slot));
}
// The start control brought forward as the element to confirm.
void start_forward(uint8_t* rdram, uint32_t e2, int16_t scaled) {
    // Besides being placed in front, the control is made visible again here, which undoes the
    // hiding done by show_human_counts and both init routines. The callers differ only in the
    // value they pass: 0x40 on a refresh, 256 after the levels are committed.
    if (e2 == 0) return;
    rdram_write_u16(rdram, e2 + element_rec::motion, uint16_t(-20));
    clear_flags(rdram, e2, kElHidden);
    rdram_write_u8(rdram, e2 + element_rec::shown, 1);
    rdram_write_u16(rdram, e2 + element_rec::value, uint16_t(scaled));
    rdram_write_u16(rdram, e2 + element_rec::value_speed, 0);
}

// Resets the slots, then lays out the panels from the mode table. In kinds 1, 3 and 6 with no
// entrants it stops early, with everything but the first elements hidden, and leaves the number of
// picks to make in comp_pick_total.
void refresh_entry_elements(uint8_t* rdram, RegisterContext* ctx, bool all) {
    if (all) {
        call(rdram, ctx, slots_reset, {});
    } else {
        for (uint32_t s = 0; s < setup::kSlots; ++s) call(rdram, ctx, comp_reset_entrant_block, {slot_attr_at(s)});
    }
    const uint16_t m = mode(rdram);
    const uint32_t kind = m & kModeKind, layout = m & kModeCategory;
    // The entrant count must be taken after the reset above, as it decides between the early exit
    // and the full layout.
    if (kind == 1 || kind == 3 || kind == 6) {
        if (int32_t(call(rdram, ctx, comp_count_entrants, {})) == 0) {
            // The number of picks follows the layout: two for single, three for the third
            // category, four for pairs and four, and one for whatever remains.
            const int16_t total = layout == kCatSingle  ? 2
                                  : layout == kCatPairs ? 4
                                  : layout == kCatThird ? 3
                                  : layout == kCatFour  ? 4
                                                        : 1;
            rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t(total));
            rdram_write_u16(rdram, screen22() + screen_rec::current, 0);
            // The range 3 to 21 takes in the sixteen panel elements and the three human widgets.
            // The start control, element 2, is left as it was.
            for (uint32_t i = 3; i <= kHumansBeside; ++i) set_flags(rdram, el(rdram, i), kElHidden);
            return;
        }
    } else {
        // For the other kinds the start control becomes current at once. Kinds 1, 3 and 6 with
        // entrants present keep the current element they had.
        rdram_write_u16(rdram, screen22() + screen_rec::current, kStart);
    }
    // The table row holds six bytes per panel, with x in the first halfword and y in the second,
    // both signed.
    const uint32_t row = call(rdram, ctx, menu_mode_table, {});
    for (uint32_t i = 0; i < kPanels; ++i) {
        const int16_t x = rdram_read_s16(rdram, row + 6 * i), y = rdram_read_s16(rdram, row + 6 * i + 2);
        const uint32_t frame = el(rdram, frame_of(i)), part = el(rdram, part_of(i)), marker = el(rdram, marker_of(i)),
                       level = el(rdram, level_of(i));
        // A position of exactly (0, 0) marks a panel this mode does not use. All four of its
        // elements are hidden, and later routines skip it because its frame fails shown().
        if (x == 0 && y == 0) {
            for (uint32_t e : {frame, part, marker, level}) set_flags(rdram, e, kElHidden);
            continue;
        }
        clear_flags(rdram, frame, kElHidden);
        clear_flags(rdram, part, kElHidden);
        set_flags(rdram, marker, kElHidden);
        set_flags(rdram, level, kElHidden);
        // The frame sits 31 units less in y than the part. Its scale is taken afresh from the
        // definition, which undoes the four-fifths size the level editing may have left.
        place(rdram, frame, float(x), float(y - 31));
        if (frame != 0) set_scale(rdram, frame, def_scale(rdram, frame));
        place(rdram, part, float(x), float(y));
        // The marker is moved from the panel towards the middle: a panel at x = -100 gets its
        // marker at -58, and one at x = 100 gets it at 58.
        place(rdram, marker, float(x < 0 ? x + 42 : x - 42), float(y));
        set_flags(rdram, marker, kElFadeOut);
        place(rdram, level, float(x), float(y + 14));
        set_flags(rdram, level, kElFadeOut);
    }
    // Writes a widget's code if the widget exists. Layouts not named below write nothing, so their
    // widgets keep the codes they had.
    const auto set_code = [&](uint32_t i, uint16_t code) {
        const uint32_t e = el(rdram, i);
        if (e != 0) rdram_write_u16(rdram, e + element_rec::code, code);
    };
    if (layout == kCatSingle)
        set_code(kHumansA, 0x0D00), set_code(kHumansB, 0x0D00);
    else if (layout == kCatPairs)
        set_code(kHumansA, 0x0D01), set_code(kHumansB, 0x0D01);
    else if (layout == kCatThird)
        set_code(kHumansA, 0x0D01), set_code(kHumansB, 0x0D00);
    for (uint32_t i : {kHumansA, kHumansB, kHumansBeside}) set_flags(rdram, el(rdram, i), kElFadeOut);
    start_forward(rdram, el(rdram, kStart), 0x40);
}

// Copies the human counts held in the first slot word of each side into the two widgets. It is the
// reverse of pads_from_sides, which stores the widgets' targets in those same words.
void show_human_counts(uint8_t* rdram) {
    const bool sides_of_two = (mode(rdram) & (kCatPairs | kCatThird)) != 0;
    // Side B begins at slot 2 when side A takes two slots, otherwise at slot 1. pads_from_sides
    // must use the same choice, or the counts would land in another slot.
    const int32_t counts[2] = {rdram_read_s32(rdram, slot_word(game::data::slot_pad, 0)),
                               rdram_read_s32(rdram, slot_word(game::data::slot_pad, sides_of_two ? 2 : 1))};
    const uint32_t widgets[2] = {kHumansA, kHumansB};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t e = el(rdram, widgets[k]);
        if (e == 0) continue;
        const int32_t h = counts[k];
        rdram_write_u8(rdram, e + element_rec::requested, uint8_t(h));
        // One human is 128 units of the widget's value, so a count of 2 is stored as 256.
        rdram_write_u16(rdram, e + element_rec::value, uint16_t(h << 7));
        // The low byte of the flags is kept, the count goes into bits 8 to 11, and the top four
        // bits are cleared. With a count of 2, flags of 0x0012 become 0x0212.
        rdram_write_u16(rdram, e + element_rec::flags,
                        uint16_t((rdram_read_u16(rdram, e + element_rec::flags) & 0xFF) | ((uint32_t(h) & 0xF) << 8)));
    }
    set_flags(rdram, el(rdram, kStart), kElHidden);
}

// The next slot from s in the step's direction that controller p drives, wrapping over the four
// slots; s itself when none does. Controller 1 also answers for the computer's slots.
int32_t find_pad(const uint8_t* rdram, int32_t p, int32_t s, int32_t step) {
    // A refused port or step hands back s, the same answer as when no slot matches, so callers
    // need no separate error case.
    if (!index_ok("slot_find_pad", "port", p, 4)) return s;
    if (step != 1 && step != -1) {
        std::fprintf(stderr, "[krv] slot_find_pad: step %d refused (+1 or -1)\n", step);
        return s;
    }
    // Start values just outside the range give a full ordered scan. From -1 with step 1 the slots
    // are tried as 0, 1, 2, 3, and from 4 with step -1 as 3, 2, 1, 0. From a real slot, that slot
    // itself is tried last.
    const uint32_t last = uint32_t(s) & 3;
    int32_t computer = -1;
    uint32_t i = uint32_t(s);
    do {
        i = (i + uint32_t(step)) & 3;
        const int32_t w = rdram_read_s32(rdram, slot_word(game::data::slot_pad, i));
        // A slot word holds the port number plus one, or 0 for the computer; a negative word
        // matches no port. With words 1, 0, 2, 0, port 1 finds only slot 2, while port 0 goes from
        // slot 0 to 1, then 3, then back to 0.
        if (p != 0) {
            if (w == p + 1) return int32_t(i);
        } else if (s >= 0) {
            if (w == 1 || w == 0) return int32_t(i);
        } else {
            // When started from -1, port 0 prefers the first slot of its own and falls back on the
            // first computer slot only if it has none. With words 0, 1, -1, -1 it therefore begins
            // on slot 1, not slot 0.
            if (w == 1) return int32_t(i);
            if (w == 0 && computer < 0) computer = int32_t(i);
        }
    } while (i != last);
    return computer >= 0 ? computer : s;
}

// Stores each side's chosen human count in the side's first slot word and then has
// slots_number_humans work on the slots. That call is given no arguments, so the words must be
// written before it. A missing widget leaves its slot word alone.
int32_t pads_from_sides(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = el(rdram, kHumansA), b = el(rdram, kHumansB);
    const bool sides_of_two = (mode(rdram) & (kCatPairs | kCatThird)) != 0;
    if (a != 0)
        rdram_write_u32(rdram, slot_word(game::data::slot_pad, 0),
                        uint32_t(int32_t(rdram_read_s8(rdram, a + element_rec::target))));
    if (b != 0)
        rdram_write_u32(rdram, slot_word(game::data::slot_pad, sides_of_two ? 2 : 1),
                        uint32_t(int32_t(rdram_read_s8(rdram, b + element_rec::target))));
    return int32_t(call(rdram, ctx, slots_number_humans, {}));
}

// Brings the human widgets back and puts the visible panels at full size with their markers out.
// The result register is set here, not in the body that calls it.
void side_screen_init(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i : {kHumansA, kHumansB, kHumansBeside}) clear_flags(rdram, el(rdram, i), kElHidden | kElFadeOut);
    set_flags(rdram, el(rdram, kStart), kElHidden);
    const uint32_t row = call(rdram, ctx, menu_mode_table, {});
    for (uint32_t i = 0; i < kPanels; ++i) {
        const uint32_t frame = el(rdram, frame_of(i));
        if (!shown(rdram, frame)) continue;
        set_scale(rdram, frame, def_scale(rdram, frame));
        const int16_t x = rdram_read_s16(rdram, row + 6 * i), y = rdram_read_s16(rdram, row + 6 * i + 2);
        const uint32_t marker = el(rdram, marker_of(i));
        // The marker is again moved towards the middle, but by 63 units, further than the 42 used
        // in the refresh.
        place(rdram, marker, float(x >= 0 ? x - 63 : x + 63), float(y));
        clear_flags(rdram, marker, kElHidden | kElFadeOut);
        set_value(rdram, marker, 0);
        set_flags(rdram, el(rdram, level_of(i)), kElFadeOut);
    }
    set_result_u32(ctx, uint32_t(pads_from_sides(rdram, ctx)));
}

// Prepares the visible panels for editing, then gives each controller its first slot. Markers are
// all hidden in the first loop and only the cursors' own are revealed in the second, so the two
// loops cannot be swapped.
void level_screen_init(uint8_t* rdram) {
    set_flags(rdram, el(rdram, kStart), kElHidden);
    for (uint32_t i = 0; i < kPanels; ++i) {
        const uint32_t frame = el(rdram, frame_of(i));
        if (!shown(rdram, frame)) continue;
        // Frames shrink to four fifths. The multiplication comes first to keep precision: a
        // definition scale of 1024 gives 819, about 0.8.
        set_scale(rdram, frame, def_scale(rdram, frame) * 4 / 5);
        const uint32_t marker = el(rdram, marker_of(i)), level = el(rdram, level_of(i));
        if (marker != 0) {
            // Both bits change in one write: the fade-out is dropped and the marker stays hidden.
            // Clearing the hidden bit is then all it takes to make it appear.
            rdram_write_u16(rdram, marker + element_rec::flags,
                            uint16_t((rdram_read_u16(rdram, marker + element_rec::flags) & ~kElFadeOut) | kElHidden));
            set_value(rdram, marker, 1);
            if (level != 0) {
                const float lx = rdram_read_f32(rdram, level + element_rec::x);
                // The marker is placed from the level element's current position, 49 units towards
                // the middle, so it follows the level if that has been moved.
                place(rdram, marker, lx < 0.0f ? lx + 49.0f : lx - 49.0f,
                      rdram_read_f32(rdram, level + element_rec::y));
            }
        }
        clear_flags(rdram, level, kElHidden | kElFadeOut);
        set_value(rdram, level, rdram_read_s32(rdram, slot_word(game::data::slot_param, i)));
    }
    for (uint32_t i : {kHumansA, kHumansB, kHumansBeside}) set_flags(rdram, el(rdram, i), kElFadeOut);
    for (int32_t p = 0; p < 4; ++p) {
        // A port that drives no slot gets -1 back from the search and so counts as finished from
        // the start. Otherwise all_done could never become true with fewer than four controllers
        // in use.
        const int32_t s = find_pad(rdram, p, -1, 1);
        set_cursor(rdram, uint32_t(p), s);
        if (s >= 0) clear_flags(rdram, el(rdram, marker_of(uint32_t(s))), kElHidden);
    }
}

// Writes the edited levels from the screen back to the slots. Until this runs, the level elements
// hold the only copy of the changes, and slot_param keeps the old values.
void level_screen_commit(uint8_t* rdram) {
    start_forward(rdram, el(rdram, kStart), 256);
    rdram_write_u16(rdram, screen22() + screen_rec::current, kStart);
    for (uint32_t i = 0; i < kPanels; ++i) {
        const int32_t e = rdram_read_s32(rdram, slot_word(game::data::slot_entrant, i));
        // Slots without a visible panel or with a negative entrant are passed over, so their
        // stored level stays unchanged.
        if (!shown(rdram, el(rdram, frame_of(i))) || e < 0) continue;
        const uint32_t marker = el(rdram, marker_of(i)), level = el(rdram, level_of(i));
        set_flags(rdram, marker, kElFadeOut);
        set_flags(rdram, level, kElFadeOut);
        const int32_t v = value(rdram, level);
        rdram_write_u32(rdram, slot_word(game::data::slot_param, i), uint32_t(v));
        // The slot's entrant row gets the level too, when the slot names a row.
        if (index_ok("slot_level_screen_commit", "entrant", e, ms::kEntrants))
            rdram_write_u8(rdram, entrant_at(uint32_t(e)) + entrant::entry, uint8_t(v));
    }
}

// Returns the current screen id to stay, or sl::kBack to leave. Each level element doubles as
// state: visible means the slot is still to be confirmed, hidden means it has been.
int32_t level_screen_frame(uint8_t* rdram, RegisterContext* ctx) {
    int32_t result = rdram_read_s16(rdram, game::data::menu_screen_id);
    for (int32_t p = 0; p < 4; ++p) {
        const uint32_t port = uint32_t(p);
        const uint16_t repeat = rdram_read_u16(rdram, data::fe_repeat_mask + 2 * port);
        const uint16_t pressed = rdram_read_u16(rdram, game::pad_at(port) + pad_rec::pressed);
        int32_t c = cursor(rdram, port);
        if (c > 3) {
            std::fprintf(stderr, "[krv] slot_level_screen_frame: controller %d on slot %d (0..3); taken as finished\n",
                         p, c);
            c = -1;
            set_cursor(rdram, port, -1);
        }
        if (c >= 0) {
            const uint32_t slot = uint32_t(c);
            const uint32_t level = el(rdram, level_of(slot));
            const int32_t v = value(rdram, level);
            // The tests form one chain, so a controller does at most one thing per frame, with
            // right before left before A before B. At the highest level the right button fails its
            // test, and the later buttons still get their turn.
            if ((repeat & kButtonRight) && v < kLevelHighest) {
                set_value(rdram, level, v + 1);
                set_sound(rdram, sound::kValue);
            } else if ((repeat & kButtonLeft) && v > kLevelLowest) {
                set_value(rdram, level, v - 1);
                set_sound(rdram, sound::kValue);
            } else if (pressed & kButtonA) {
                set_flags(rdram, el(rdram, marker_of(slot)), kElHidden);
                set_flags(rdram, level, kElHidden);
                // n is the next slot and f is the port's first. When they are equal the search has
                // wrapped round and the port is done. With slots 0, 1 and 3, confirming 0 leads to
                // 1, and confirming 3 finds 0 and finishes. A port with a single slot finishes at
                // once.
                const int32_t n = find_pad(rdram, p, c, 1), f = find_pad(rdram, p, -1, 1);
                if (n == f) {
                    set_cursor(rdram, port, -1);
                } else {
                    // Only the marker needs bringing back, as the level of a slot not yet
                    // confirmed has stayed visible.
                    reshow(rdram, el(rdram, marker_of(uint32_t(n))));
                    set_cursor(rdram, port, n);
                }
                set_sound(rdram, sound::kConfirm);
            } else if (pressed & kButtonB) {
                const int32_t b = find_pad(rdram, p, c, -1);
                const uint32_t back_level = el(rdram, level_of(uint32_t(b)));
                // If the previous slot is still unconfirmed, the search has wrapped backwards from
                // the first slot, so there is nothing to reopen and B leaves the screen. For a
                // port with one slot, the previous slot is the current one, which gives the same
                // result.
                if (shown(rdram, back_level)) {
                    result = sl::kBack;
                } else {
                    // The slot being left loses its marker but keeps its level visible, since it
                    // has not been confirmed.
                    set_flags(rdram, el(rdram, marker_of(slot)), kElHidden);
                    reshow(rdram, el(rdram, marker_of(uint32_t(b))));
                    reshow(rdram, back_level);
                    set_cursor(rdram, port, b);
                }
                set_sound(rdram, sound::kBack);
            }
            continue;
        }
        // Reached only by ports with a negative cursor. One that never had a slot is ignored, so
        // its B button cannot take the others back.
        if (find_pad(rdram, p, -1, 1) < 0 || !(pressed & kButtonB)) continue;
        // Starting from 4 and stepping down finds the port's highest slot, which becomes the one
        // to reopen.
        const int32_t l = find_pad(rdram, p, 4, -1);
        if (l < 0 || l > 3) continue;
        const uint32_t last_level = el(rdram, level_of(uint32_t(l)));
        if (!shown(rdram, last_level)) {
            set_flags(rdram, el(rdram, kReopenHidden), kElHidden);
            reshow(rdram, el(rdram, marker_of(uint32_t(l))));
            reshow(rdram, last_level);
            set_cursor(rdram, port, l);
        } else {
            result = sl::kBack;
        }
        set_sound(rdram, sound::kBack);
    }
    bool all_done = true;
    // Evaluated after all four ports have acted, so a slot reopened by B in this frame prevents
    // the commit.
    for (uint32_t p = 0; p < 4; ++p) all_done = all_done && cursor(rdram, p) < 0;
    // The commit runs in each frame in which all cursors are negative, not only the first. The
    // returned screen id is not changed by it.
    if (all_done) call(rdram, ctx, slot_level_screen_commit, {});
    return result;
}

} // namespace

// (a0 non-zero: every slot array reset, else only the blocks)
void menu_refresh_entry_elements::body(uint8_t* rdram, RegisterContext* ctx) {
    refresh_entry_elements(rdram, ctx, gpr_u32(ctx, reg::a0) != 0);
}

void menu_show_human_counts::body(uint8_t* rdram, RegisterContext*) { show_human_counts(rdram); }

// (a0 port, a1 start slot, a2 step) -> a slot, or a1
void slot_find_pad::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(find_pad(rdram, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1), gpr_s32(ctx, reg::a2))));
}

// -> the controllers the match needs
void slot_pads_from_sides::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(pads_from_sides(rdram, ctx)));
}

// No result is set here because side_screen_init writes the register itself.
void slot_side_screen_init::body(uint8_t* rdram, RegisterContext* ctx) { side_screen_init(rdram, ctx); }

void slot_level_screen_init::body(uint8_t* rdram, RegisterContext*) { level_screen_init(rdram); }

// -> the screen to go on with (512 back)
void slot_level_screen_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(level_screen_frame(rdram, ctx)));
}

void slot_level_screen_commit::body(uint8_t* rdram, RegisterContext*) { level_screen_commit(rdram); }

// Returns the visible frames to their definition's size, undoing the four-fifths scale set for the
// level editing. Hidden panels are left alone.
void slot_panels_rescale::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t i = 0; i < kPanels; ++i) {
        const uint32_t frame = el(rdram, frame_of(i));
        if (shown(rdram, frame)) set_scale(rdram, frame, def_scale(rdram, frame));
    }
}

} // namespace frontend
