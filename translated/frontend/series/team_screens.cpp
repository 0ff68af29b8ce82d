// The two-team elimination's own screens: the team sizes chosen on screen 12 (both captains at
// once with their own controllers when both are human) and the fighting order set on screen 13,
// each side with its own controller, swaps carried out once the two rows have slid out and back.
#include <cstdio>

#include "../../shared.hpp"
#include "../series_steps.hpp"

namespace frontend {

namespace {

constexpr uint32_t kSizeScreen = 12;
constexpr uint32_t kTwoChoosersLayer = 10, kOneChooserLayer = 11;
// Motion of -19 or more is still sliding; anything below is taken as arrived and set to exactly
// -20.
constexpr int16_t kSlideOut = -19, kSlideRest = -20;
constexpr int8_t kSlideSpeed = -8;
constexpr int32_t kSoundConfirm = 0x402, kSoundBack = 0x40D, kSoundStep = 0x40F;
constexpr uint32_t kOrderRowsA = 3, kOrderRowsB = 13;
constexpr int16_t kOrderHighlight = 383, kSwapOffset = 32;
constexpr int32_t kOrderNext = 17;

uint32_t el(const uint8_t* rdram, uint32_t s, int32_t i) { return screen_rec_element(rdram, screen_at(s), i); }
// No element reads as no flags set, so a missing mark counts as not hidden and its side as
// undecided.
uint16_t flags_of(const uint8_t* rdram, uint32_t e) {
    return e == 0 ? 0 : rdram_read_u16(rdram, e + element_rec::flags);
}
// On the two-sided screens side s is read from port s, so each captain's presses act on his own
// side.
uint16_t pad_pressed(const uint8_t* rdram, uint32_t port) {
    return rdram_read_u16(rdram, game::pad_at(port) + pad_rec::pressed);
}
uint16_t pad_repeat(const uint8_t* rdram, uint32_t port) {
    return rdram_read_u16(rdram, data::fe_repeat_mask + 2 * port);
}
void sfx(uint8_t* rdram, RegisterContext* ctx, int32_t id) { call(rdram, ctx, game::sfx_play, {uint32_t(id)}); }
// The side words lie next to each other, four bytes apart, with side 0 first.
int32_t word(const uint8_t* rdram, uint32_t at, uint32_t s) { return rdram_read_s32(rdram, at + 4 * s); }
void set_word(uint8_t* rdram, uint32_t at, uint32_t s, int32_t v) { rdram_write_u32(rdram, at + 4 * s, uint32_t(v)); }

// A team size inside 1..5 (logged once when it was not: the screen asks every frame).
int32_t team_size(int32_t n) {
    if (n >= steps::kTeamMin && n <= steps::kTeamMax) return n;
    const int32_t kept = n < steps::kTeamMin ? steps::kTeamMin : steps::kTeamMax;
    static bool told = false; // host-side only: the log kept short
    told_once(told, "[krv] team_order_frame: team size %d (1..5) taken as %d\n", n, kept);
    return kept;
}

// ---- screen 12 ----

void size_side(uint8_t* rdram, RegisterContext* ctx, uint32_t s, int32_t& result) {
    // Side 0 uses elements 0, 2 and 4 and side 1 uses 1, 3 and 5: the size, its highlight and its
    // decided mark.
    const uint32_t size = el(rdram, kSizeScreen, int32_t(s)), lit = el(rdram, kSizeScreen, int32_t(2 + s));
    const uint32_t mark = el(rdram, kSizeScreen, int32_t(4 + s));
    const uint16_t p = pad_pressed(rdram, s);
    // the decided mark: flag bit 0 set
    if (!(flags_of(rdram, mark) & kElHidden)) {
        element_flags_set(rdram, size, kElLit);
        element_flags_set(rdram, lit, kElLit);
        if (size != 0) {
            // Runs each frame while the side is undecided: the element slides at speed -8 until it
            // passes -19, then stops at -20. Motion of -25 would be pulled back to -20.
            if (rdram_read_s16(rdram, size + element_rec::motion) >= kSlideOut) {
                element_flags_set(rdram, size, kElBounce);
                rdram_write_u8(rdram, size + element_rec::motion_speed, uint8_t(kSlideSpeed));
            } else {
                rdram_write_u8(rdram, size + element_rec::motion_speed, 0);
                rdram_write_u16(rdram, size + element_rec::motion, uint16_t(kSlideRest));
            }
        }
        if (p & kButtonA) {
            // Hiding the mark is what records the decision; team_size_screen looks at both marks
            // after the two sides have run.
            element_flags_set(rdram, mark, kElHidden);
            sfx(rdram, ctx, kSoundConfirm);
        } else if (p & kButtonB) {
            // result is shared by both sides, so either undecided captain can leave the screen.
            result = sl::kBack;
            sfx(rdram, ctx, kSoundBack);
        } else if (size != 0 && rdram_read_s16(rdram, size + element_rec::value_speed) == 0) {
            // Reached only when the size's value has stopped moving, so one step finishes before
            // the next is taken. Down wins when both directions are held.
            const uint16_t r = pad_repeat(rdram, s);
            const int32_t step = (r & kButtonDown) ? -1 : (r & kButtonUp) ? 1 : 0;
            if (step != 0) {
                // kept to 1..5: screen 13 has rows and the entrant rows room for five a team
                int32_t v = rdram_read_s8(rdram, size + element_rec::requested) + step;
                // At a limit the size stays put, 5 plus 1 being cut back to 5, but the step sound
                // is still played.
                v = v < steps::kTeamMin ? steps::kTeamMin : v > steps::kTeamMax ? steps::kTeamMax : v;
                rdram_write_u8(rdram, size + element_rec::requested, uint8_t(v));
                sfx(rdram, ctx, kSoundStep);
            }
        }
    } else {
        element_flags_clear(rdram, size, kElLit);
        element_flags_clear(rdram, lit, kElLit);
        // On a decided side this button takes the decision back instead of leaving the screen;
        // leaving takes a second press.
        if (p & kButtonB) {
            element_flags_clear(rdram, mark, kElHidden);
            sfx(rdram, ctx, kSoundBack);
        }
    }
}

// Returns -1 to stay, kBack, or the screen given by the commit. With two captains each side runs
// by its own controller; otherwise one chooser moves a cursor over the sizes.
int32_t team_size_screen(uint8_t* rdram, RegisterContext* ctx) {
    int32_t result = -1;
    // The two teams' first rows are read, as filled by comp_set_entrant_players from the counts on
    // screen 11.
    const int32_t captains = rdram_read_u8(rdram, entrant_at(0) + entrant::player) +
                             rdram_read_u8(rdram, entrant_at(uint32_t(steps::kTeamBFirst)) + entrant::player);
    const int32_t cur = rdram_read_s16(rdram, screen_at(kSizeScreen) + screen_rec::current);
    if (captains >= 2) {
        call(rdram, ctx, layout_show_layer, {kTwoChoosersLayer, 0});
        for (uint32_t s = 0; s < 2; ++s) size_side(rdram, ctx, s, result);
        const uint32_t m4 = el(rdram, kSizeScreen, 4), m5 = el(rdram, kSizeScreen, 5);
        // Both marks hidden means both sizes are decided. A back press cannot fall in the same
        // frame, since it comes from a side whose mark is still visible.
        if ((flags_of(rdram, m4) & kElHidden) && (flags_of(rdram, m5) & kElHidden)) {
            result = int32_t(call(rdram, ctx, elim_commit_team_sizes, {}));
            // The screen and its cursor are pushed so that going back from the next screen returns
            // here.
            call(rdram, ctx, menu_history_push,
                 {uint32_t(int32_t(rdram_read_s16(rdram, game::data::menu_screen_id))), uint32_t(cur)});
        }
        return result;
    }
    const uint32_t lit = el(rdram, kSizeScreen, 4), ce = el(rdram, kSizeScreen, cur);
    if (lit != 0 && ce != 0) {
        // The positions are copied as raw words, which moves the floats unchanged.
        // elim_update_team_screen puts element 4 back in its own place.
        rdram_write_u32(rdram, lit + element_rec::x, rdram_read_u32(rdram, ce + element_rec::x));
        rdram_write_u32(rdram, lit + element_rec::y, rdram_read_u32(rdram, ce + element_rec::y));
    }
    // The single chooser is read from the common input, not from one port. This path gives no
    // result besides back or stay.
    if (rdram_read_u16(rdram, data::fe_input + fe_input::pressed) & kButtonB) result = sl::kBack;
    element_flags_clear(rdram, el(rdram, kSizeScreen, 0), kElLit);
    element_flags_clear(rdram, el(rdram, kSizeScreen, 1), kElLit);
    const uint32_t e2 = el(rdram, kSizeScreen, 2), e3 = el(rdram, kSizeScreen, 3);
    if (cur == 0) {
        element_flags_set(rdram, e2, kElLit);
        element_flags_clear(rdram, e3, kElLit);
    } else {
        element_flags_clear(rdram, e2, kElLit);
        element_flags_set(rdram, e3, kElLit);
    }
    call(rdram, ctx, layout_show_layer, {kOneChooserLayer, 0});
    return result;
}

// ---- screen 13 ----

// The cursor stepped down or up over n rows and the done position; a pending pick's row skipped,
// the done position then left out.
int32_t order_step(int32_t c, int32_t n, bool down, int32_t pending_row) {
    const bool pending = pending_row >= 0;
    // a row past the others comes round within two passes over the six positions
    for (int32_t guard = 0; guard < 2 * (steps::kDone + 1); ++guard) {
        if (down) {
            // Stepping on from the done position comes round to row 0. With three rows, a step
            // down from row 2 gives 3, which is past the rows and becomes the done position.
            if (++c >= steps::kDone) c = 0;
            if (c >= n) c = steps::kDone;
            if (pending && c == steps::kDone) c = 0;
        } else {
            // Going up from the done position lands on the last row in use, and from row 0 on the
            // done position, or on the last row while a pick is pending.
            if (--c >= n) c = n - 1;
            if (c < 0) c = steps::kDone;
            if (pending && c == steps::kDone) c = n - 1;
        }
        // Landing on the picked row takes another step: with three rows and row 1 picked, down
        // from row 0 goes on to row 2. The guard ends the loop when no other row exists.
        if (!pending || c != pending_row) break;
    }
    return c;
}

void order_side(uint8_t* rdram, RegisterContext* ctx, uint32_t s, int32_t& result, int32_t& done) {
    const int32_t n =
        team_size(rdram_read_s16(rdram, s == 0 ? game::data::comp_entrant_count : game::data::comp_team_b_count));
    const int32_t base = int32_t(s == 0 ? kOrderRowsA : kOrderRowsB);
    const uint32_t marker = el(rdram, kScreenTeam, int32_t(s));
    int32_t sound = -1;
    const int32_t choice = word(rdram, data::menu_side_choice, s), confirm = word(rdram, data::menu_side_confirm, s);
    const uint16_t p = pad_pressed(rdram, s);
    if (choice >= 0 && confirm >= 0) return; // a swap waits for its rows
    // No picks and a hidden marker mean this side is done. The marker is hidden during a pending
    // pick as well, so the choice word must be tested too.
    if (choice < 0 && confirm < 0 && (flags_of(rdram, marker) & kElHidden)) {
        if (p & kButtonB) {
            element_flags_clear(rdram, marker, kElHidden);
            sfx(rdram, ctx, sound::kBack);
        } else {
            // Counted anew each frame; the screen is left in a frame where both sides add to it.
            ++done;
        }
        return;
    }
    int32_t cursor = word(rdram, scratch_word(0), s);
    // The cursor sits in scratch memory that prepare_next_match fills with -1, so it is checked
    // before it is used as a row.
    if (cursor < 0 || cursor > steps::kDone) {
        std::fprintf(stderr, "[krv] team_order_frame: side %u's cursor %d (0..6) put on its done position\n", s,
                     cursor);
        cursor = steps::kDone;
    }
    // Turns an element index back into a row number: for the second side, element 17 gives (17 -
    // 13) / 2 = 2.
    const auto row_of = [&](int32_t pick) { return pick >= 0 ? (pick - base) / 2 : -1; };
    int32_t move = 0; // 1 down, -1 up
    if (p & kButtonA) {
        // With a single member there is nothing to swap, so a press on the row is ignored.
        if (cursor < steps::kDone && n >= 2) {
            const int32_t idx = base + 2 * cursor;
            if (const uint32_t row = el(rdram, kScreenTeam, idx)) {
                rdram_write_u16(rdram, row + element_rec::motion, 0);
                rdram_write_u8(rdram, row + element_rec::motion_speed, 0);
                element_flags_set(rdram, row, kElSwapFirst);
            }
            // The first pick is remembered and the cursor moves off its row; order_step then
            // passes over that row, so the second pick is a different one.
            if (choice < 0) {
                set_word(rdram, data::menu_side_choice, s, idx);
                element_flags_set(rdram, marker, kElHidden);
                move = 1;
            } else {
                // With both words set, this side takes no input until apply_swaps has cleared
                // them.
                set_word(rdram, data::menu_side_confirm, s, idx);
                element_flags_clear(rdram, marker, kElHidden);
            }
            sound = sound::kValue;
        } else if (cursor == steps::kDone && word(rdram, data::menu_side_choice, 0) == -1 &&
                   word(rdram, data::menu_side_confirm, 0) == -1) {
            // Hiding the marker with no pick open puts the side in the done state, which the test
            // near the top sees from the next frame on.
            element_flags_set(rdram, marker, kElHidden);
            sound = sound::kConfirm;
        }
    } else if (p & kButtonB) {
        if (cursor == steps::kDone || choice < 0) {
            result = sl::kBack;
            sound = sound::kBack;
        } else {
            // the first pick swapped with itself: cancelled, the order kept
            set_word(rdram, data::menu_side_confirm, s, choice);
            const uint32_t row = el(rdram, kScreenTeam, choice);
            element_flags_clear(rdram, row, kElSwapFirst);
            // The row goes straight to the second flag. apply_swaps waits for it to clear, then
            // swaps the entrant with itself and frees both words.
            element_flags_set(rdram, row, kElSwapLast);
            element_flags_clear(rdram, marker, kElHidden);
            sound = sound::kBack;
        }
    } else {
        const uint16_t r = pad_repeat(rdram, s);
        if (r & kButtonDown)
            move = 1, sound = sound::kStep;
        else if (r & kButtonUp)
            move = -1, sound = sound::kStep;
    }
    if (move != 0) {
        // The words are read again because the branch above may just have stored a first pick, and
        // that row must already be skipped in this step.
        const int32_t pending =
            word(rdram, data::menu_side_confirm, s) < 0 ? row_of(word(rdram, data::menu_side_choice, s)) : -1;
        cursor = order_step(cursor, n, move > 0, pending);
    }
    set_word(rdram, scratch_word(0), s, cursor);
    // The highlight is written again each frame with speed 0, so it holds at full level under the
    // cursor. param2 tells which side it belongs to.
    const uint32_t lit = cursor == steps::kDone ? marker : el(rdram, kScreenTeam, base + 2 * cursor);
    if (lit != 0) {
        rdram_write_u16(rdram, lit + element_rec::level, uint16_t(kOrderHighlight));
        rdram_write_u8(rdram, lit + element_rec::level_speed, 0);
        rdram_write_u16(rdram, lit + element_rec::param2, uint16_t(s));
    }
    if (sound >= 0) sfx(rdram, ctx, sound);
}

int32_t team_order(uint8_t* rdram, RegisterContext* ctx) {
    int32_t result = -1, done = 0;
    for (uint32_t s = 0; s < 2; ++s) order_side(rdram, ctx, s, result, done);
    // Replaces result without losing a back press, because a side that asks to go back is not
    // counted as done in that frame.
    if (done == 2) {
        call(rdram, ctx, menu_history_push,
             {kScreenTeam, uint32_t(int32_t(rdram_read_s16(rdram, screen_at(kScreenTeam) + screen_rec::current)))});
        return kOrderNext;
    }
    return result;
}

// Carries out a swap in stages over several frames, guided by the rows' flags and motion; a side
// without both picks is passed over.
void apply_swaps(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    for (uint32_t s = 0; s < 2; ++s) {
        const int32_t choice = word(rdram, data::menu_side_choice, s),
                      confirm = word(rdram, data::menu_side_confirm, s);
        if (choice < 0 || confirm < 0) continue;
        const uint32_t a = screen_rec_element(rdram, screen, choice), b = screen_rec_element(rdram, screen, confirm);
        if (a == 0 || b == 0) {
            std::fprintf(stderr,
                         "[krv] team_order_apply_swaps: side %u's picks %d and %d name no rows; picks dropped\n", s,
                         choice, confirm);
            // Both words must be freed even though nothing is swapped, or order_side would ignore
            // this side's controller from then on.
            set_word(rdram, data::menu_side_choice, s, -1);
            set_word(rdram, data::menu_side_confirm, s, -1);
            continue;
        }
        const uint16_t busy = kElSwapFirst | kElSwapLast;
        // Neither flag left on either row means the movement is over, and the entrants change
        // places then.
        if (!(flags_of(rdram, a) & busy) && !(flags_of(rdram, b) & busy)) {
            // The low byte of each row's code names its entrant, so the swap goes by the entrants
            // shown and not by row position.
            call(rdram, ctx, comp_swap_entrants,
                 {rdram_read_u16(rdram, a + element_rec::code) & 0xFFu,
                  rdram_read_u16(rdram, b + element_rec::code) & 0xFFu});
            set_word(rdram, data::menu_side_choice, s, -1);
            set_word(rdram, data::menu_side_confirm, s, -1);
        } else if (rdram_read_s16(rdram, a + element_rec::motion) == kSwapOffset &&
                   rdram_read_s16(rdram, b + element_rec::motion) == kSwapOffset) {
            // The first flag is dropped for both rows together, once each has reached the offset
            // of 32, so that they begin the second half in the same frame.
            element_flags_clear(rdram, a, kElSwapFirst);
            element_flags_clear(rdram, b, kElSwapFirst);
        }
    }
}

} // namespace

// -1 stay, 512 back, or the screen after the sizes are committed
void team_size_screen_process::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(team_size_screen(rdram, ctx)));
}

// -1 stay, 512 back, 17 when both sides are done
void team_order_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(team_order(rdram, ctx)));
}

// (a0 screen 13's record)
void team_order_apply_swaps::body(uint8_t* rdram, RegisterContext* ctx) {
    // The argument is the address of the screen's record, not its id, so it goes to
    // screen_rec_element without screen_at.
    apply_swaps(rdram, ctx, gpr_u32(ctx, reg::a0));
}

} // namespace frontend
