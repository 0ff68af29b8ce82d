// The screen state machine, its start button, the cursor navigation and the screen history.
#include <cstdio>

#include "../../shared.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

// Runs one frame of the menus over records kept in emulated memory: state_machine passes a row of
// gates, edits the current element's value, turns buttons into a next-screen value and then
// changes screen or stays. That value, ns, ties the helpers together: a negative one stays,
// sl::kBack consults the history, and another screen's number enters that screen. Cursor, history
// stack, pending request and sound request are shared words that the helpers read and write by
// address. The gates come before the input work because each of them can end the frame.
int32_t screen_id_of(uint32_t screen) {
    if (screen < data::screen_rec) return -1;
    const uint32_t off = screen - data::screen_rec;
    if (off % screen_rec::kBytes != 0 || off / screen_rec::kBytes >= kScreenCount) return -1;
    return int32_t(off / screen_rec::kBytes);
}

// A null or out-of-range definition counts as zero elements, so index checks built on this count
// turn down each index for such a screen.
uint32_t screen_element_count(const uint8_t* rdram, uint32_t screen) {
    const uint32_t def = rdram_read_u32(rdram, screen + screen_rec::def);
    if (def == 0 || !zarn::rdram_range_valid(def, screen_def::kBytes)) return 0;
    return screen_def_element_count(rdram, def);
}

// Records lie back to back, so element i is at first + i * element_rec::kBytes. The result 0 means
// no element: a negative index, one at or past the count, no array, or a record outside memory.
// Callers test for 0 before they touch a field.
uint32_t screen_rec_element(const uint8_t* rdram, uint32_t screen, int32_t i) {
    const uint32_t first = rdram_read_u32(rdram, screen + screen_rec::elements);
    if (i < 0 || uint32_t(i) >= screen_element_count(rdram, screen) || first == 0 ||
        !zarn::rdram_range_valid(first + element_rec::kBytes * uint32_t(i), element_rec::kBytes))
        return 0;
    return first + element_rec::kBytes * uint32_t(i);
}

// Brings the three byte copies and the 16-bit value into agreement at once; the latter holds v
// times 128, so 3 is stored as 384. edit_value, by contrast, writes only requested and target.
void element_set_value(uint8_t* rdram, uint32_t el, int32_t v) {
    if (el == 0) return;
    rdram_write_u8(rdram, el + element_rec::target, uint8_t(v));
    rdram_write_u8(rdram, el + element_rec::requested, uint8_t(v));
    rdram_write_u8(rdram, el + element_rec::shown, uint8_t(v));
    rdram_write_u16(rdram, el + element_rec::value, uint16_t(v * 128));
}

// Only the depth goes down; the word stays in the array until a later push overwrites it. A depth
// of zero or less is left alone.
void history_pop(uint8_t* rdram) {
    const int16_t d = rdram_read_s16(rdram, data::menu_history_depth);
    if (d > 0) rdram_write_u16(rdram, data::menu_history_depth, uint16_t(d - 1));
}

// One request can wait at a time, and a second post replaces the first. Step 4 of state_machine
// raises the counter before it calls request_machine, so the zero written here becomes 1 on that
// first call.
void post_request(uint8_t* rdram, int32_t code) {
    rdram_write_u32(rdram, data::request_code, uint32_t(code));
    rdram_write_u32(rdram, data::request_counter, 0);
}

namespace {

// A table row is 22 bytes per element, with the four direction slots at bytes 6 to 9. The right
// neighbour (slot 3) of element 2 is at table + 22 * 2 + 6 + 3 = table + 53.
constexpr uint32_t kNeighbourBytes = 22, kNeighbourUp = 6;
// Element numbers of the two arrows of the roster grids. The cells are elements 2..17, two to a
// row, with even numbers in the left column and odd ones in the right.
constexpr uint32_t kGridLeft = 19, kGridRight = 20;
constexpr int32_t kSlideStart = 8, kSlideEnd = -20, kSlideSpeed = -8;
// Rounds of the dispatcher in one confirm: actions that chain further actions end well before.
constexpr int32_t kDispatchRounds = 16;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
int16_t cursor_of(const uint8_t* rdram, uint32_t screen) { return rdram_read_s16(rdram, screen + screen_rec::current); }
void set_cursor(uint8_t* rdram, uint32_t screen, int32_t i) {
    rdram_write_u16(rdram, screen + screen_rec::current, uint16_t(i));
}
// An element without a definition gives -1, which the A and Start branch turns down because it
// asks for t >= 0.
int16_t target_of(const uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    return def == 0 ? int16_t(-1) : rdram_read_s16(rdram, def + element_def::action);
}
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }

// An index without an element counts as not selectable, so the searches below may probe numbers
// the screen does not have.
bool selectable(const uint8_t* rdram, uint32_t screen, int32_t i) {
    const uint32_t el = screen_rec_element(rdram, screen, i);
    return el != 0 && (rdram_read_u16(rdram, el + element_rec::flags) & kElUnselectable) == 0;
}

// The neighbour of element i in the direction's slot (0 up, 1 down, 2 left, 3 right).
int32_t neighbour(const uint8_t* rdram, uint32_t screen, int32_t i, uint32_t slot) {
    // The definition's first word points to the neighbour table. nav_walk comes here only after
    // finding a nonzero element count, and that already proves the definition address valid.
    const uint32_t table = rdram_read_u32(rdram, rdram_read_u32(rdram, screen + screen_rec::def));
    const uint32_t at = table + kNeighbourBytes * uint32_t(i) + kNeighbourUp + slot;
    // Answering with i itself means no way on: on the first step nav_walk then sees its own cursor
    // and stays.
    if (table == 0 || !zarn::rdram_range_valid(at, 1)) return i;
    return rdram_read_u8(rdram, at);
}

// For left and right, start is a grid cell (element number minus 2) or an arrow's element number,
// and the result is an element number. The column the direction points to is searched in full
// before the other one. If nothing is selectable, start comes back unchanged.
int32_t nav_step(const uint8_t* rdram, uint32_t screen, uint32_t dir, int32_t start) {
    if (dir == kButtonRight || dir == kButtonLeft) {
        // Clearing the low bit gives the left cell of the row, so cells 6 and 7 both give 6. From
        // an arrow the search begins at the top row.
        const int32_t b = (start == int32_t(kGridLeft) || start == int32_t(kGridRight)) ? 0 : (start & ~1);
        const int32_t first_col = dir == kButtonRight ? 1 : 0;
        for (int32_t pass = 0; pass < 2; ++pass) {
            const int32_t k = b + (pass == 0 ? first_col : 1 - first_col);
            // Rows are tried by distance, the one below before the one above. For k = 4 the first
            // round tries elements 6, 6 again, 8 and 4, and the second 10, 2 and 12. The bounds
            // keep the probes within elements 2..17.
            for (int32_t j = 0; j <= 12; j += 4) {
                if (k + j < 16 && selectable(rdram, screen, k + j + 2)) return k + j + 2;
                if (k - j >= 0 && selectable(rdram, screen, k - j + 2)) return k - j + 2;
                if (k + j < 14 && selectable(rdram, screen, k + j + 4)) return k + j + 4;
                if (k - j >= 2 && selectable(rdram, screen, k - j)) return k - j;
            }
        }
        return start;
    }
    // Without a direction, start is an element number. The nearest selectable element from it up
    // to 17 wins, and only if there is none does the search run back down to 2.
    if (start < 18)
        for (int32_t e = start < 0 ? 0 : start; e <= 17; ++e)
            if (selectable(rdram, screen, e)) return e;
    if (start >= 2)
        for (int32_t e = start; e >= 2; --e)
            if (selectable(rdram, screen, e)) return e;
    return start;
}

// The walk along the neighbour chain: it stops at a neighbour past the element count, and after
// as many steps as there are elements (a chain that circles without coming back).
int32_t nav_walk(const uint8_t* rdram, uint32_t screen, uint32_t dirs) {
    const int32_t cur = cursor_of(rdram, screen);
    // Slot 4 means no direction. With several bits set, up beats down, then left, then right, so a
    // diagonal moves along one axis only.
    uint32_t slot = 4;
    if (dirs & kButtonUp)
        slot = 0;
    else if (dirs & kButtonDown)
        slot = 1;
    else if (dirs & kButtonLeft)
        slot = 2;
    else if (dirs & kButtonRight)
        slot = 3;
    const int32_t count = int32_t(screen_element_count(rdram, screen));
    if (slot == 4 || cur < 0 || cur >= count) return cur;
    int32_t cand = neighbour(rdram, screen, cur, slot);
    // Unselectable neighbours are passed over by following their own link in the same direction:
    // with 3 -> 4 -> 5 and 4 unselectable, the cursor goes from 3 to 5. Coming back to cur means
    // there is nowhere to go.
    for (int32_t steps = 0; cand != cur && steps < count; ++steps) {
        if (cand >= count) return cur;
        if (selectable(rdram, screen, cand)) return cand;
        cand = neighbour(rdram, screen, cand, slot);
    }
    return cur;
}

int32_t nav_move(const uint8_t* rdram, uint32_t screen, uint32_t dirs) {
    const int32_t old = cursor_of(rdram, screen);
    const int32_t r = nav_walk(rdram, screen, dirs);
    const int32_t id = screen_id_of(screen);
    // The grids' rules are for a move onto an arrow: a cursor resting on one (no direction, or
    // one that leads nowhere) stays there.
    if ((id != kScreenRosterA && id != kScreenRosterB) || r == old) return r;
    if (r == int32_t(kGridLeft)) {
        // Going from one arrow to the other would skip the grid, so the cells get the first
        // chance, from element 2 downwards here and from element 3 in the mirrored case below.
        if (old == int32_t(kGridRight)) return nav_step(rdram, screen, kButtonLeft, kGridRight);
        // An even element is already in the left column, so moving on to the left arrow is right.
        // From an odd one, the left column is searched first.
        if (((old - 2) & 1) == 0) return r;
        const int32_t s = nav_step(rdram, screen, kButtonLeft, old - 2);
        // nav_step may also answer from the right column or hand back its start, which has the
        // same parity as old. Either way the result is odd and the arrow is taken. From element 5
        // the search starts at cell 3 and tries element 4 first.
        return ((s - 2) & 1) == 0 ? s : r;
    }
    if (r == int32_t(kGridRight)) {
        if (old == int32_t(kGridLeft)) return nav_step(rdram, screen, kButtonRight, kGridLeft);
        if (((old - 2) & 1) != 0) return r;
        const int32_t s = nav_step(rdram, screen, kButtonRight, old - 2);
        return ((s - 2) & 1) != 0 ? s : r;
    }
    return r;
}

// An entry packs the screen into the low byte and the element into the high byte: screen 18 with
// element 14 is stored as 0x0E12. menu_history_top relies on this layout when it masks with 0xFF.
void history_push(uint8_t* rdram, int32_t id, int32_t element) {
    int32_t d = rdram_read_s16(rdram, data::menu_history_depth);
    if (d < 0) d = 0;
    rdram_write_u16(rdram, data::menu_history + 2 * uint32_t(d), uint16_t(uint32_t(id) | (uint32_t(element) << 8)));
    ++d;
    // The depth is also the index of the next write, so it has to stay below kHistoryEntries. The
    // push into the last entry sets it back to 0, and the history then reads as empty.
    if (d > int32_t(sl::kHistoryEntries) - 1) d = 0;
    rdram_write_u16(rdram, data::menu_history_depth, uint16_t(d));
}

// menu_start_button's work on the screens with a fixed confirm element: on it, the push and the
// action; elsewhere the cursor jumps to it.
int32_t start_on(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t id, int32_t element, int32_t action,
                 int32_t alt = -1) {
    const int32_t cur = cursor_of(rdram, screen);
    if (cur == element || (alt >= 0 && cur == alt)) {
        // Pushes the element the cursor is really on, which may be alt instead of element.
        call(rdram, ctx, menu_history_push, {uint32_t(id), uint32_t(cur)});
        return action;
    }
    if (screen_rec_element(rdram, screen, element) == 0) {
        std::fprintf(stderr, "[krv] menu_start_button: screen %d has no element %d; cursor kept\n", id, element);
        return -1;
    }
    // Returning -1 confirms nothing yet: the first Start only moves the cursor, and the action
    // needs another press.
    set_cursor(rdram, screen, element);
    set_sound(rdram, sound::kJump);
    return -1;
}

int32_t start_button(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, int32_t t) {
    const int32_t id = screen_now(rdram);
    switch (id) {
    // Elements 20 and 21 both confirm on this screen. From anywhere else Start jumps to 20.
    case 17: return start_on(rdram, ctx, screen, id, 20, 1057, 21);
    case 18: return start_on(rdram, ctx, screen, id, 14, 1059);
    case 19: return start_on(rdram, ctx, screen, id, 6, 1060);
    case 32: return start_on(rdram, ctx, screen, id, 14, 1064);
    default: break;
    }
    // Start on the title also clears the idle word. With Z held it posts the pak check and returns
    // -1, so the request takes over at step 4 of the next frame instead of a screen change.
    if (t == 1024) {
        rdram_write_u32(rdram, data::menu_title_idle, 0);
        if (rdram_read_u16(rdram, data::fe_input + fe_input::held) & kButtonZ) {
            post_request(rdram, rq::kPakCheck);
            return -1;
        }
        set_sound(rdram, sound::kTitleStart);
        return 1024;
    }
    if (t == 1066) {
        call(rdram, ctx, menu_history_push, {uint32_t(id), uint32_t(int32_t(cursor_of(rdram, screen)))});
        return 18;
    }
    // On the remaining targets Start confirms nothing, unlike A, which follows the element's own
    // target code.
    return -1;
}

// The next-screen value of a confirmed target code.
int32_t next_of_target(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t el, int32_t t) {
    if (t < 0) return -1;
    // Codes 0..35 are screen numbers as they stand. Above them the high byte picks the kind of
    // code.
    if (t <= 35) return t;
    const int32_t high = t & 0x7F00;
    if (high == 0x100) {
        // The low byte names the element to jump to, so 0x105 moves the cursor to element 5. The
        // screen itself stays, hence the -1.
        const int32_t to = target_of(rdram, el) & 0xFF;
        if (screen_rec_element(rdram, screen, to) == 0)
            std::fprintf(stderr, "[krv] menu: cursor jump to element %d of a screen of %u; cursor kept\n", to,
                         screen_element_count(rdram, screen));
        else
            set_cursor(rdram, screen, to);
        return -1;
    }
    if (high == sl::kAction) {
        int32_t r = t;
        for (int32_t round = 0; round < kDispatchRounds; ++round) {
            // An action may answer with another action code, which is fed back in until the result
            // is negative or has the action bit clear. The round limit keeps two actions that name
            // each other from hanging the frame.
            r = int32_t(call_in_own_frame(rdram, ctx, menu_dispatch_action, {screen, uint32_t(r)}));
            if (r < 0 || (r & sl::kAction) == 0) return r;
        }
        std::fprintf(stderr, "[krv] menu: action %d still chains after %d rounds; the screen stays\n", t,
                     kDispatchRounds);
        return -1;
    }
    if (high == sl::kBack) {
        const int16_t d = rdram_read_s16(rdram, data::menu_history_depth);
        if (d < 1) return -1;
        // An A press has already pushed the current screen, so that entry is taken off first and
        // step 20 goes back to the one beneath. With depth 1 before the press, the push makes it 2
        // and this makes it 1 again.
        rdram_write_u16(rdram, data::menu_history_depth, uint16_t(d - 1));
        set_sound(rdram, sound::kBack);
        return sl::kBack;
    }
    // Only codes 36..255 still have a zero high byte here, and they lead nowhere.
    return high != 0 ? sl::kMatchScreen : -1;
}

// Value editing of the current element (its edit lock clear).
void edit_value(uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    if (def == 0) return;
    const uint32_t kind = rdram_read_u8(rdram, def + element_def::unit) & 0x0F;
    const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed);
    const uint16_t repeat = rdram_read_u16(rdram, data::fe_input + fe_input::triggered);
    const uint16_t flags = rdram_read_u16(rdram, el + element_rec::flags);
    // The element's flags carry its value range: bits 8..11 are the upper bound and bits 12..15
    // the lower one.
    const int32_t upper = (flags >> 8) & 0x0F, lower = (flags >> 12) & 0x0F;
    const int32_t before = rdram_read_s8(rdram, el + element_rec::requested);
    int32_t raw = before;
    switch (kind) {
    case 3:
    // These two kinds step once per new press; the kinds below read the triggered word instead.
    case 4:
        if (pressed & kButtonRight)
            raw += 1;
        else if (pressed & kButtonLeft)
            raw -= 1;
        break;
    case 5:
        if (repeat & kButtonDown)
            raw -= 1;
        else if (repeat & kButtonUp)
            raw += 1;
        break;
    case 6:
        // This kind stops at its bounds, while kind 7 runs round 0..15, so one step up from 15
        // gives 0.
        if ((repeat & kButtonLeft) && lower < raw)
            raw -= 1;
        else if ((repeat & kButtonRight) && raw < upper)
            raw += 1;
        break;
    case 7:
        if (repeat & kButtonLeft)
            raw = raw - 1 < 0 ? 15 : raw - 1;
        else if (repeat & kButtonRight)
            raw = raw + 1 > 15 ? 0 : raw + 1;
        break;
    case 8: {
        // The number edited here is the low byte of code, and its high byte is kept. Steps are 1
        // or 10. Passing the limit gives 0 and falling below 0 gives the limit: with a limit of
        // 30, 25 + 10 becomes 0.
        const uint16_t code = rdram_read_u16(rdram, el + element_rec::code);
        const int32_t limit = rdram_read_s16(rdram, el + element_rec::param2);
        int32_t step = 0;
        if (repeat & kButtonLeft)
            step = -1;
        else if (repeat & kButtonRight)
            step = 1;
        else if (repeat & kButtonL)
            step = -10;
        else if (repeat & kButtonR)
            step = 10;
        if (step == 0) return;
        int32_t low = (code & 0xFF) + step;
        if (low > limit) low = 0;
        if (low < 0) low = limit;
        rdram_write_u16(rdram, el + element_rec::code, uint16_t((code & 0xFF00) | (uint32_t(low) & 0xFF)));
        // The requested value only serves as a change mark for this kind. Flipping its low bit
        // gets it past the comparison with before, so the edit is committed and heard.
        raw ^= 1;
        break;
    }
    default: return;
    }
    rdram_write_u8(rdram, el + element_rec::requested, uint8_t(raw));
    // Reading the byte back gives the signed 8-bit value that was really stored, so the
    // comparisons below see the same number as the next frame.
    raw = rdram_read_s8(rdram, el + element_rec::requested);
    if (raw == before) return;
    int32_t committed = raw;
    // requested keeps the raw step while target gets the wrapped one: with a range of 3 to 5, a
    // step up from 5 leaves 6 in requested and 3 in target. A flag byte of 0xF0 (lower 15, upper
    // 0) switches the wrapping off.
    if ((flags >> 8) != 0xF0) {
        if (raw > upper)
            committed = lower;
        else if (raw < lower)
            committed = upper;
    }
    rdram_write_u8(rdram, el + element_rec::target, uint8_t(committed));
    set_sound(rdram, sound::kValue);
}

// B on the current element: the next-screen value.
int32_t b_press(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t el) {
    const int32_t t = target_of(rdram, el);
    bool back = true;
    int32_t ns = -1;
    if (t == 1046) {
        // B is ignored while element 1 is visible and its value speed is nonzero.
        const uint32_t e1 = screen_rec_element(rdram, screen, 1);
        if (e1 != 0 && (rdram_read_u16(rdram, e1 + element_rec::flags) & kElHidden) == 0 &&
            rdram_read_s16(rdram, e1 + element_rec::value_speed) != 0)
            back = false;
    } else if (t == 1051) {
        // Puts the value kept in param2 back into requested before leaving the screen.
        rdram_write_u8(rdram, el + element_rec::requested, uint8_t(rdram_read_s16(rdram, el + element_rec::param2)));
    } else if (t == 1053) {
        if (rdram_read_u16(rdram, el + element_rec::flags) & 0x0006) back = false;
    } else if (t == 1075) {
        const uint32_t e0 = screen_rec_element(rdram, screen, 0);
        if (e0 != 0 && (rdram_read_s16(rdram, e0 + element_rec::param2) & 0x04) == 0) {
            ns = int32_t(call_in_own_frame(rdram, ctx, menu_resume_after_match, {}));
            if (ns != sl::kBack) {
                // A screen reached this way is entered, not returned to, so the flag makes step 21
                // run its entry work.
                if (ns != screen_now(rdram)) rdram_write_u16(rdram, data::menu_forward_move, 1);
                return ns;
            }
        }
    } else {
        const int32_t id = screen_now(rdram);
        if (id >= 12 && id <= 34) {
            ns = screen_b_table(rdram, ctx, screen);
            if (ns != sl::kBack) {
                if (ns >= 0 && ns != id) rdram_write_u16(rdram, data::menu_forward_move, 1);
                return ns;
            }
        }
    }
    if (!back) return -1;
    if (rdram_read_s16(rdram, data::menu_history_depth) >= 1) set_sound(rdram, sound::kBack);
    return sl::kBack;
}

void state_machine(uint8_t* rdram, RegisterContext* ctx) {
    // 1. frame start
    rdram_write_u32(rdram, data::fe_view_mode, uint32_t(-1));
    rdram_write_u32(rdram, data::fe_view_character, uint32_t(-1));
    // -1 means no sound. Helpers overwrite the word during the frame, so the last request wins and
    // one sound is played at the end.
    set_sound(rdram, -1);
    rdram_write_u16(rdram, game::data::menu_frame_counter,
                    uint16_t(rdram_read_u16(rdram, game::data::menu_frame_counter) + 1));
    if (rdram_read_s32(rdram, game::data::fe_phase) != 0) call(rdram, ctx, menu_screen_music, {});
    // 3. the first run since power-on
    if (rdram_read_s32(rdram, game::data::menu_first_run_done) == 0 &&
        (rdram_read_u16(rdram, data::fe_input + fe_input::held) & kButtonStart)) {
        // Step 4 finds this request in the same frame, so the rest of the menu does not run on it.
        post_request(rdram, rq::kPakCheck);
        if (rdram_read_s32(rdram, game::data::fe_phase) == 0) rdram_write_u32(rdram, game::data::fe_phase, 2);
    }
    rdram_write_u32(rdram, game::data::menu_first_run_done, 1);
    // 4. a request owns the frame
    if (rdram_read_s32(rdram, data::request_code) != 0) {
        rdram_write_u32(rdram, data::request_counter, rdram_read_u32(rdram, data::request_counter) + 1);
        call(rdram, ctx, request_machine, {});
        return;
    }
    // 5. gate
    if (int32_t(call(rdram, ctx, anim_start_transition, {uint32_t(-1), uint32_t(-1)})) != 0) return;
    if (rdram_read_s32(rdram, game::data::fe_phase) != 1 || rdram_read_s32(rdram, game::data::fe_exit_word) != 0 ||
        rdram_read_s32(rdram, data::menu_title_idle) < 0)
        return;
    int32_t id = screen_now(rdram);
    if (!index_ok("menu_screen_state_machine", "screen", id, kScreenCount)) return;
    uint32_t screen = screen_at(uint32_t(id));
    // 6. pre-work
    screen_pre_work(rdram, ctx, screen);
    // 7. settle check (a screen without its current element has nothing to settle)
    uint32_t el = screen_rec_element(rdram, screen, cursor_of(rdram, screen));
    if (el == 0) return;
    // Input waits until a visible current element has reached full alpha; a hidden one is not
    // waited for.
    if ((rdram_read_u16(rdram, el + element_rec::flags) & kElHidden) == 0 &&
        rdram_read_u8(rdram, el + element_rec::alpha) != 255)
        return;
    // 8. hold-off
    const int32_t holdoff = rdram_read_s32(rdram, game::data::menu_entry_holdoff);
    if (holdoff != 0) {
        // The frame that reaches zero returns as well: a hold-off of 64 costs two frames, and
        // input resumes on the third.
        rdram_write_u32(rdram, game::data::menu_entry_holdoff, uint32_t(holdoff - 32 < 0 ? 0 : holdoff - 32));
        return;
    }
    // 9. a finished match's result
    if (rdram_read_s32(rdram, data::menu_result_pending) != 0) {
        call(rdram, ctx, comp_series_step, {});
        return;
    }
    // 10. slide of the current element
    const uint16_t flags = rdram_read_u16(rdram, el + element_rec::flags);
    if ((flags & 0x0006) == 0) {
        // Once at or past the end the motion is pinned to exactly kSlideEnd and its speed cleared;
        // before that it is kept moving. Elements with either of flag bits 1 and 2 set are left
        // out.
        if (rdram_read_s16(rdram, el + element_rec::motion) <= kSlideEnd) {
            rdram_write_u8(rdram, el + element_rec::motion_speed, 0);
            rdram_write_u16(rdram, el + element_rec::motion, uint16_t(kSlideEnd));
        } else {
            rdram_write_u16(rdram, el + element_rec::flags, uint16_t(flags | kElBounce));
            rdram_write_u8(rdram, el + element_rec::motion_speed, uint8_t(kSlideSpeed));
        }
    }
    // 11. indicators, 16 frames on and 16 off
    if ((rdram_read_u16(rdram, game::data::menu_frame_counter) & 0x10) == 0)
        call(rdram, ctx, screen_indicators, {screen});
    // 12. value editing
    if (rdram_read_s16(rdram, el + element_rec::value_speed) == 0) edit_value(rdram, el);
    // 13. input work
    bool ended = false;
    int32_t ns = screen_input_work(rdram, ctx, screen, ended);
    if (ended) return;
    if (id == int32_t(kScreenRosterA) || id == int32_t(kScreenRosterB)) {
        // A page turn flips the grids: the screen and its element are taken anew.
        id = screen_now(rdram);
        screen = screen_at(uint32_t(id));
        // If the flipped screen has no element under its cursor, the earlier one is kept, so el
        // stays nonzero for the steps below.
        if (const uint32_t now = screen_rec_element(rdram, screen, cursor_of(rdram, screen))) el = now;
    }
    const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed);
    // 14. the selected series match
    if (ns < 0 && target_of(rdram, el) == 1066) {
        const int32_t a = rdram_read_s32(rdram, game::data::comp_match_sides),
                      b = rdram_read_s32(rdram, game::data::comp_match_sides + 4);
        // A sum of zero means that neither side has a human player, and only then does C-down
        // prepare the match from here.
        const int32_t humans = int32_t(call(rdram, ctx, comp_side_player, {uint32_t(a)})) +
                               int32_t(call(rdram, ctx, comp_side_player, {uint32_t(b)}));
        if (humans == 0 && (pressed & kButtonCDown)) {
            call(rdram, ctx, menu_history_push, {uint32_t(id), uint32_t(int32_t(cursor_of(rdram, screen)))});
            ns = int32_t(call_in_own_frame(rdram, ctx, comp_prepare_next_match, {1}));
        } else if (id == kScreenLeague && (rdram_read_u32(rdram, data::menu_league_stakes) & 0xFF) != 0 &&
                   (pressed & kButtonCUp)) {
            // The argument is the low byte of the stakes word. Both sides are then set to -1,
            // which leaves no match selected.
            rdram_write_u32(rdram, data::request_arg, rdram_read_u32(rdram, data::menu_league_stakes) & 0xFF);
            post_request(rdram, rq::kLeagueEnd);
            rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
            rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(-1));
        }
    }
    // 15..19. buttons
    if (ns < 0) {
        const int32_t t = target_of(rdram, el);
        if ((pressed & (kButtonA | kButtonStart)) && t >= 0) {
            // Start wins when both buttons are pressed. Its push depends on the target and is left
            // to menu_start_button, while A pushes at once.
            if (pressed & kButtonStart) {
                const int32_t code = int32_t(call(rdram, ctx, menu_start_button, {screen, uint32_t(t)}));
                ns = next_of_target(rdram, ctx, screen, el, code);
            } else {
                const int16_t depth = rdram_read_s16(rdram, data::menu_history_depth);
                call(rdram, ctx, menu_history_push, {uint32_t(id), uint32_t(int32_t(cursor_of(rdram, screen)))});
                ns = next_of_target(rdram, ctx, screen, el, target_of(rdram, el));
                // If the action took its own push off again the depth is unchanged and no confirm
                // sound is asked for; a sound the action chose itself is kept too.
                if (rdram_read_s16(rdram, data::menu_history_depth) != depth &&
                    rdram_read_s32(rdram, data::menu_sound_request) < 0)
                    set_sound(rdram, sound::kConfirm);
            }
            rdram_write_u16(rdram, data::menu_forward_move, 1);
        } else if (pressed & kButtonB) {
            ns = b_press(rdram, ctx, screen, el);
        } else if (!((rdram_read_u16(rdram, game::data::menu_mode_word) & kModeDbSeries) && t == 1066)) {
            const int32_t cur = cursor_of(rdram, screen);
            const int32_t next =
                int32_t(call(rdram, ctx, menu_nav_move,
                             {screen, uint32_t(rdram_read_u16(rdram, data::fe_input + fe_input::triggered))}));
            const uint32_t nel = screen_rec_element(rdram, screen, next);
            // The step sound is played at once and not through the request word, so it does not
            // displace another request. The slide starts at kSlideStart with speed 0, and step 10
            // sets it moving on a later frame.
            if (next != cur && nel != 0) {
                call(rdram, ctx, game::sfx_play, {uint32_t(sound::kStep)});
                set_cursor(rdram, screen, next);
                rdram_write_u16(rdram, nel + element_rec::flags,
                                uint16_t(rdram_read_u16(rdram, nel + element_rec::flags) | kElBounce));
                rdram_write_u8(rdram, nel + element_rec::motion_speed, 0);
                rdram_write_u16(rdram, nel + element_rec::motion, uint16_t(kSlideStart));
            }
        }
    }
    // 20. back
    if (ns == sl::kBack) {
        ns = rdram_read_s16(rdram, data::menu_history_depth) < 1
                 ? -1
                 : int32_t(call_in_own_frame(rdram, ctx, menu_go_back, {screen}));
        // Going back can change the current screen, so id and screen are read again before ns is
        // compared with them.
        id = screen_now(rdram);
        screen = screen_at(uint32_t(id));
    }
    // 21. screen change
    if (ns >= 0 && ns != id) {
        if (ns >= int32_t(kScreenCount)) {
            std::fprintf(stderr, "[krv] menu: next screen %d (0..35) ignored; screen %d stays\n", ns, id);
        } else {
            const uint32_t next = screen_at(uint32_t(ns));
            // Both header numbers are taken before the entry work and the header writes below, so
            // the transition gets the values from before the change.
            const int32_t old_view = int32_t(screen_header_number(rdram, id));
            const int32_t new_view = int32_t(screen_header_number(rdram, ns));
            if (rdram_read_s16(rdram, data::menu_forward_move) != 0) {
                if (ns >= 1) screen_entry_work(rdram, ctx, ns);
                rdram_write_u16(rdram, next + screen_rec::header, uint16_t(new_view));
                rdram_write_u16(rdram, screen + screen_rec::header, 5);
            }
            if (old_view != new_view) call(rdram, ctx, anim_start_transition, {uint32_t(old_view), uint32_t(new_view)});
            // The id changes last, so the entry work and the transition still run with the old
            // screen current. The return skips the after-work on this frame.
            rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(ns));
            const int32_t s = rdram_read_s32(rdram, data::menu_sound_request);
            if (s >= 0) call(rdram, ctx, game::sfx_play, {uint32_t(int16_t(s))});
            return;
        }
    }
    // 22. after-work
    screen_after_work(rdram, ctx, screen, el);
    // 23. sound
    const int32_t s = rdram_read_s32(rdram, data::menu_sound_request);
    if (s >= 0) call(rdram, ctx, game::sfx_play, {uint32_t(int16_t(s))});
}

} // namespace

void menu_screen_state_machine::body(uint8_t* rdram, RegisterContext* ctx) { state_machine(rdram, ctx); }

// (a0 screen record, a1 target code)
void menu_start_button::body(uint8_t* rdram, RegisterContext* ctx) {
    // The target is taken as a signed 16-bit value, so 0xFFFF arrives as -1.
    set_result_u32(ctx, uint32_t(start_button(rdram, ctx, gpr_u32(ctx, reg::a0), arg_s16(ctx, reg::a1))));
}

// (a0 screen record, a1 direction bits)
void menu_nav_move::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(nav_move(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1))));
}

// (a0 screen record, a1 0x100 / 0x200 / 0, a2 start)
void menu_nav_step::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(nav_step(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_s32(ctx, reg::a2))));
}

// (a0 screen id, a1 element index)
void menu_history_push::body(uint8_t* rdram, RegisterContext* ctx) {
    history_push(rdram, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1));
}

// Peeks without popping. Only the screen number is returned, as the mask drops the element byte;
// an empty history gives -1.
void menu_history_top::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t d = rdram_read_s16(rdram, data::menu_history_depth);
    set_result_u32(ctx, d > 0 ? rdram_read_u16(rdram, data::menu_history + 2 * uint32_t(d - 1)) & 0xFF : uint32_t(-1));
}

} // namespace frontend
