// The state machine's per-screen switches: the pre-work before the current element settles, the
// input work after the value editing, what B does on each screen, the entry work of a screen
// entered forward and the after-work of every frame that stays on the screen. Screens 23 and 24
// are the character-select work's.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kPictureA = 106, kPictureB = 107;
constexpr int32_t kSoundTally = 1028, kSoundPage = 1033;
constexpr int32_t kTitleIdleEnd = 900;
// A scan position k from 1 to 16 stands for save part k + 6, so the scan runs over parts 7 to 22.
// Position 0 is kept for the state in which no part is being read.
constexpr int32_t kScanParts = 16, kScanFirstPart = 7;

int32_t screen_now(const uint8_t* rdram) { return rdram_read_s16(rdram, game::data::menu_screen_id); }
int32_t cursor_of(const uint8_t* rdram, uint32_t screen) { return rdram_read_s16(rdram, screen + screen_rec::current); }
void set_cursor(uint8_t* rdram, uint32_t screen, int32_t i) {
    rdram_write_u16(rdram, screen + screen_rec::current, uint16_t(i));
}
// Gives 0 when the cursor names no element of the screen, so each caller tests the result before
// reading fields through it.
uint32_t current_element(const uint8_t* rdram, uint32_t screen) {
    return screen_rec_element(rdram, screen, cursor_of(rdram, screen));
}
// An element without a definition record gives -1, which matches none of the action numbers
// compared against here (1053, 1054, 1066), so callers need no separate check.
int32_t target_of(const uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    return def == 0 ? -1 : rdram_read_s16(rdram, def + element_def::action);
}
uint16_t code_of(const uint8_t* rdram, uint32_t el) { return rdram_read_u16(rdram, el + element_rec::code); }
void set_code(uint8_t* rdram, uint32_t el, uint32_t code) {
    rdram_write_u16(rdram, el + element_rec::code, uint16_t(code));
}
uint16_t param_of(const uint8_t* rdram, uint32_t el) { return rdram_read_u16(rdram, el + element_rec::param2); }
void set_param(uint8_t* rdram, uint32_t el, uint32_t v) {
    rdram_write_u16(rdram, el + element_rec::param2, uint16_t(v));
}
// Stores the low 8 bits in the requested byte alone. menu_clamp_player_counts, by contrast, writes
// the target byte as well.
void set_raw(uint8_t* rdram, uint32_t el, int32_t v) { rdram_write_u8(rdram, el + element_rec::requested, uint8_t(v)); }
// The elements that follow a total are stepped only while this holds, so no further step is
// requested while the previous and current values still differ.
bool settled(const uint8_t* rdram, uint32_t el) { return el_previous(rdram, el) == el_value(rdram, el); }
// Changes one bit and writes the rest back as read. The same halfword holds an element's lower and
// upper limits in bits 8 to 15, so a plain overwrite would lose them.
void set_flag(uint8_t* rdram, uint32_t el, uint16_t bit, bool on) {
    const uint16_t f = rdram_read_u16(rdram, el + element_rec::flags);
    rdram_write_u16(rdram, el + element_rec::flags, uint16_t(on ? f | bit : f & ~bit));
}
// The raw value one step towards v.
void step_towards(uint8_t* rdram, uint32_t el, int32_t v) {
    // Moves by one per call and writes nothing once it has arrived: with raw 1 and v 3 the calls
    // store 2, then 3, then nothing.
    const int32_t raw = el_raw(rdram, el);
    if (raw != v) set_raw(rdram, el, raw < v ? raw + 1 : raw - 1);
}
// Only the destination may be 0. The source is read unchecked, so callers must pass an element
// they have already tested.
void copy_position(uint8_t* rdram, uint32_t to, uint32_t from) {
    if (to == 0) return;
    rdram_write_u32(rdram, to + element_rec::x, rdram_read_u32(rdram, from + element_rec::x));
    rdram_write_u32(rdram, to + element_rec::y, rdram_read_u32(rdram, from + element_rec::y));
}
// There is a single request word, so when two sounds are set before it is consumed, the later one
// replaces the earlier.
void set_sound(uint8_t* rdram, int32_t id) { rdram_write_u32(rdram, data::menu_sound_request, uint32_t(id)); }
uint16_t mode_word(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
bool db_series(const uint8_t* rdram) { return (mode_word(rdram) & kModeDbSeries) != 0; }
uint16_t pressed(const uint8_t* rdram) { return rdram_read_u16(rdram, data::fe_input + fe_input::pressed); }
uint16_t repeat(const uint8_t* rdram) { return rdram_read_u16(rdram, data::fe_input + fe_input::triggered); }
void keep_pictures(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, img_cache_get, {kPictureA, 0});
    call(rdram, ctx, img_cache_get, {kPictureB, 0});
}

// A byte or halfword of the database entry the series runs on, or -1 while the word names none.
int32_t db_entry_field(const uint8_t* rdram, uint32_t off, uint32_t bytes) {
    // The entry address comes from a word in memory, so the range is checked before the read. Both
    // widths are read unsigned, which keeps -1 distinct from every real field value.
    const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
    if (entry == 0 || !zarn::rdram_range_valid(entry + off, bytes)) return -1;
    return bytes == 1 ? rdram_read_u8(rdram, entry + off) : rdram_read_u16(rdram, entry + off);
}
// The halfword at offset 10 of the entry is used as a layer number. Without a readable entry
// nothing is shown.
void show_db_layer(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t layer = db_entry_field(rdram, 10, 2);
    if (layer >= 0) show_layer(rdram, ctx, uint32_t(layer));
}

// ---- pre-work ----

// Screen 17's heading: the database series' or the match settings', and the line under it.
void settings_heading(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    // Takes an index into the title table, not a layer number; the layer to show is read from that
    // table.
    const auto title = [&](uint32_t k) { show_layer(rdram, ctx, rdram_read_u16(rdram, title_layer_at(k))); };
    if (db_series(rdram)) {
        show_layer(rdram, ctx, 67);
        const int32_t first = db_entry_field(rdram, 0, 1);
        // The high four bits of the entry's first byte choose the title: 0x23 gives 2 + 2 = 4. The
        // offset of 2 skips table rows 0 and 1, which the match settings branch uses.
        if (first >= 0) title(uint32_t(first >> 4) + 2);
    } else {
        show_layer(rdram, ctx, 66);
        title(cursor_of(rdram, screen) == 21 ? 1 : 0);
    }
}

// Chooses the work by screen number. The current element may be 0 here, so the cases that need it
// test for it, while title layers that don't depend on it are still shown.
void pre_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    const uint32_t id = uint32_t(screen_now(rdram));
    const uint32_t el = current_element(rdram, screen);
    switch (id) {
    case 0:
        if (const uint32_t e1 = screen_element(rdram, 0, 1)) rdram_write_u8(rdram, e1 + element_rec::alpha, 255);
        break;
    case 2:
    case 3:
    case 4:
    case 15:
    case 16: call(rdram, ctx, menu_show_mode_title_layer, {}); break;
    case 5:
        if (el != 0) call(rdram, ctx, menu_show_value_hint, {el});
        call(rdram, ctx, menu_show_mode_title_layer, {});
        break;
    case 8:
    case 10:
    case 11:
        if (el == 0) break;
        call(rdram, ctx, menu_show_value_hint, {el});
        // These limits are written before the value editing; menu_clamp_player_counts then holds
        // the edited values to them in input_work. Without this step the clamp would work with the
        // limits of an earlier frame.
        call(rdram, ctx, menu_set_player_limits, {el});
        break;
    case 14:
        // The clamp skips screen 14, so here the limits are all this step provides;
        // player_count_screen lowers the count itself when controllers are missing.
        if (el != 0) call(rdram, ctx, menu_set_player_limits, {el});
        break;
    case 17: settings_heading(rdram, ctx, screen); break;
    case 18: show_layer(rdram, ctx, (mode_word(rdram) & kModeKind) == 7 ? 68 : 69); break;
    case 23:
    case 24: select_pre_work(rdram, ctx, screen); break;
    case 25:
    case 26:
    case 27:
    case 28: call(rdram, ctx, menu_show_stats_title, {}); break;
    case 31: call(rdram, ctx, menu_show_screen31_title, {}); break;
    default: break;
    }
}

// ---- input work ----

// The title: the blinking prompt, and after 900 idle frames (once the music has stopped) the
// front end starts again.
bool title_idle(uint8_t* rdram, RegisterContext* ctx) {
    // A negative counter means the idle count is switched off. The restart below stores -1, so it
    // can't fire a second time until the counter is set to zero or more again.
    int32_t idle = rdram_read_s32(rdram, data::menu_title_idle);
    if (idle < 0) return false;
    rdram_write_u32(rdram, data::menu_title_idle, uint32_t(++idle));
    // Bit 4 of the counter makes the prompt blink in blocks of 16 frames: shown for counts 1 to
    // 15, hidden for 16 to 31, shown again for 32 to 47.
    if ((idle & 0x10) == 0) call(rdram, ctx, layout_show_layer, {0, 1});
    // The music state is asked for only from frame 900 on. While it is nonzero the counter keeps
    // growing, and the test is repeated every frame until the state reads 0.
    if (idle >= kTitleIdleEnd && int32_t(call(rdram, ctx, game::music_get_state, {})) == 0) {
        rdram_write_u32(rdram, game::data::fe_exit_word, 1);
        rdram_write_u32(rdram, data::menu_title_idle, uint32_t(-1));
        return true;
    }
    return false;
}

// The selected series match of screens 13 and 16: its row, its two entrants, and the side
// markers of the elements that show them (element first + stride x entrant).
void select_series_match(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint32_t el, uint32_t first,
                         uint32_t stride, bool low_bytes) {
    const uint32_t row = code_of(rdram, el) & 0xFF;
    // The row is the low byte of the element's code. The call below is given the addresses of two
    // adjacent words for the entrants, and the loop then reads them back as side 0 and side 1.
    rdram_write_u32(rdram, game::data::fe_series_row, row);
    call(rdram, ctx, comp_match_row_entrants, {row, game::data::comp_match_sides, game::data::comp_match_sides + 4});
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t e = rdram_read_s32(rdram, game::data::comp_match_sides + 4 * side);
        // Masking turns a negative entrant into a value of 0 to 255, -1 becoming 255, so the test
        // for negatives below no longer catches it; the element lookup has to reject it instead.
        // The masked value is also written back for later readers.
        if (low_bytes) {
            e &= 0xFF;
            rdram_write_u32(rdram, game::data::comp_match_sides + 4 * side, uint32_t(e));
        }
        // An entrant past the screen's elements (no entrant, or a bad row) marks nothing.
        if (e < 0) continue;
        // Screen 13 passes first 3 and stride 2, so entrant 4 is marked on element 11; screen 16
        // passes 1 and 1, giving element 5. The product is taken in 64 bits and capped at 0x7FFF,
        // because a bad entrant word could overflow 32 bits and land on a real element.
        const int64_t index = int64_t(first) + int64_t(stride) * e;
        if (const uint32_t marker = screen_element(rdram, id, index > 0x7FFF ? 0x7FFF : int32_t(index)))
            set_param(rdram, marker, side);
    }
}

void show_match(uint8_t* rdram, RegisterContext* ctx, uint32_t el) {
    call(rdram, ctx, menu_show_match_hint, {el});
    call(rdram, ctx, menu_show_match_card, {});
}

// Screen 14: the player count follows the controllers, element 1 the rest of four.
void player_count_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t el) {
    keep_pictures(rdram, ctx);
    const int32_t pads = rdram_read_s32(rdram, data::fe_pad_count);
    // This only ever lowers the count: with two controllers and a count of 3, 2 is requested.
    // Additional controllers leave the player's choice alone.
    if (pads < el_value(rdram, el)) set_raw(rdram, el, pads);
    const int32_t v = el_value(rdram, el);
    // Element 1 heads for 4 - v, one step at a time and only when its last step has settled: with
    // v = 3 it moves towards 1.
    if (const uint32_t e1 = screen_element(rdram, 14, 1); e1 != 0 && settled(rdram, e1)) step_towards(rdram, e1, 4 - v);
    if (const uint32_t e2 = screen_element(rdram, 14, 2)) set_code(rdram, e2, v < 2 ? 277 : 278);
}

// Screen 22, the controllers and levels before a match.
int32_t match_start_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t el, int32_t cur) {
    // The result is the screen to go to, sl::kBack to return, or -1 to stay. What happens depends
    // on which element the cursor is on.
    switch (cur) {
    case 1:
        // A negative request argument sends the player back. Otherwise the fade request is stored
        // and the screen stays as it is.
        if (rdram_read_s32(rdram, data::request_arg) < 0) return sl::kBack;
        rdram_write_u32(rdram, data::request_code, rq::kMatchDetailFade);
        return -1;
    case 2:
        // Nothing is decided while the element's speed halfword is nonzero, so the start waits for
        // a later frame.
        if (rdram_read_s16(rdram, el + element_rec::value_speed) != 0) return -1;
        // Both conditions must hold: bit 0 of the series flags, and a pad sum of 0 over the slots
        // the mode seats. The sum is only computed when the flag is set.
        if ((rdram_read_u32(rdram, game::data::series_flags) & 1) != 0 &&
            int32_t(call(rdram, ctx, slots_human_pad_sum, {})) == 0) {
            // Only computer entrants: the match is decided here.
            call(rdram, ctx, match_build_rules, {});
            call(rdram, ctx, comp_simulate_match, {});
            call(rdram, ctx, slot_panels_rescale, {});
            return sl::kBack;
        }
        // The move is marked as forward, and entry_work is what a forward move runs: its
        // kMatchScreen case sets the exit word that leaves the front end.
        rdram_write_u16(rdram, data::menu_forward_move, 1);
        return sl::kMatchScreen;
    case 6:
    case 10:
    case 14:
    case 18: show_layer(rdram, ctx, 318); return int32_t(call(rdram, ctx, slot_level_screen_frame, {}));
    case 19:
    case 20: show_layer(rdram, ctx, 319); return -1;
    default: return -1;
    }
}

// Screen 25: each line counts up to its target, one line after the other.
void tally(uint8_t* rdram, uint32_t screen, uint32_t el, int32_t cur) {
    // Element 4 is the end of the tally; once the cursor is there, nothing more is counted.
    if (cur == 4) return;
    const int32_t counter = rdram_read_s16(rdram, el + element_rec::value);
    // The parameter is read unsigned, while the counter is read signed. Without the cast a
    // negative target would never equal its counter, and the cursor would stay on that line.
    const int32_t target = int16_t(param_of(rdram, el));
    if (counter == target) {
        // Moving the cursor is what starts the next line, on a later frame. The lookup here is the
        // quiet one; the other branch repeats it through screen_element just to have the missing
        // element reported.
        if (screen_rec_element(rdram, screen, cur + 1) != 0)
            set_cursor(rdram, screen, cur + 1);
        else
            screen_element(rdram, 25, cur + 1); // told
        return;
    }
    int32_t grown = counter + (cur == 3 ? 9 : 3);
    const bool hurried = (rdram_read_u16(rdram, data::fe_input + fe_input::held) & (kButtonA | kButtonB)) != 0;
    if (grown < target && !hurried) {
        // The step sound is requested on odd frames only, so it is heard at half the counting
        // rate; the landing has its own sound.
        if (rdram_read_u16(rdram, game::data::menu_frame_counter) & 1) set_sound(rdram, sound::kStep);
    } else {
        grown = target;
        set_sound(rdram, kSoundTally);
    }
    rdram_write_u16(rdram, el + element_rec::value, uint16_t(grown));
}

// Screen 30 reads the custom entries' save parts 7..22, one a frame; true when the frame ends.
bool save_scan(uint8_t* rdram, RegisterContext* ctx, int32_t& ns) {
    // The position lives in memory between frames, as each call reads at most one part. At 0 the
    // function shows the title and probes the pak but does not advance, so a scan begins only when
    // the position is set to 1.
    const int32_t k = rdram_read_s32(rdram, data::menu_save_scan_pos);
    if (k == 0) {
        call(rdram, ctx, menu_show_save_scan_title, {});
        if (int32_t(call(rdram, ctx, save_pak_probe, {})) != 0) ns = sl::kBack;
        return false;
    }
    // A position outside 1 to 16 would address a save part outside the custom entries: 17 would
    // read part 23. It is refused and reset rather than clamped, so a bad value can't resume in
    // the middle of a scan.
    if (k < 0 || k > kScanParts) {
        std::fprintf(stderr, "[krv] menu: save scan at part %d refused (1..%d); the scan starts again\n", k,
                     kScanParts);
        rdram_write_u32(rdram, data::menu_save_scan_pos, 0);
        return true;
    }
    const int32_t status = int32_t(call(rdram, ctx, save_read_part, {uint32_t(k + kScanFirstPart - 1)}));
    if (status != 0) {
        rdram_write_u32(rdram, data::request_arg, uint32_t(status));
        // On failure the screen number is written directly to the top of the history and ns stays
        // -1, so the caller isn't asked to make a move as well. The range test matters because the
        // number is later used to find a screen record.
        const int32_t top = int32_t(call(rdram, ctx, menu_history_top, {}));
        if (top >= 0 && top < int32_t(kScreenCount))
            rdram_write_u16(rdram, game::data::menu_screen_id, uint16_t(top));
        else
            std::fprintf(stderr, "[krv] menu: save scan failed with no screen to return to; screen 30 stays\n");
        post_request(rdram, rq::kStatusFade);
        rdram_write_u32(rdram, data::request_aux, 40);
        rdram_write_u32(rdram, data::request_target, 30);
        // This replaces the plain status stored above and is written after post_request, so it is
        // the value that remains: status 3 leaves 0x103. The position is then cleared, so the
        // failed scan does not go on.
        rdram_write_u32(rdram, data::request_arg, uint32_t(status) | 0x100);
        rdram_write_u32(rdram, data::menu_save_scan_pos, 0);
        return true;
    }
    rdram_write_u32(rdram, data::request_arg, 0);
    // The position moves on by one, and after part 22 (position 16) it returns to 0, which ends
    // the scan. Returning true ends the frame, so the next part waits for the next one.
    rdram_write_u32(rdram, data::menu_save_scan_pos, k + 1 > kScanParts ? 0 : uint32_t(k + 1));
    return true;
}

// Returns the screen to go to, sl::kBack, or -1 to stay; ended reports separately that the frame
// is finished. It is cleared first, since only some cases set it. With no current element no work
// is done at all.
int32_t input_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, bool& ended) {
    ended = false;
    const uint32_t id = uint32_t(screen_now(rdram));
    const uint32_t el = current_element(rdram, screen);
    const int32_t cur = cursor_of(rdram, screen);
    if (el == 0) return -1;
    switch (id) {
    case 0: ended = title_idle(rdram, ctx); return -1;
    case 8:
    case 10:
    case 11: call(rdram, ctx, menu_clamp_player_counts, {}); return -1;
    case 12: return int32_t(call(rdram, ctx, team_size_screen_process, {}));
    case 13:
        // On screens 13 and 16, action 1066 is what marks an element as a series match. Its code
        // is read as a row number, so elements with another action must not get this far.
        if (target_of(rdram, el) == 1066) {
            select_series_match(rdram, ctx, 13, el, 3, 2, false);
            show_match(rdram, ctx, el);
        }
        return cur == 2 ? int32_t(call(rdram, ctx, team_order_frame, {})) : -1;
    case 14: player_count_screen(rdram, ctx, el); return -1;
    case 15:
        if (cur != 33) return -1;
        // In a database series the call is made with no buttons, so the pad has no say in the
        // cursor there.
        call(rdram, ctx, league_cursor_move, {db_series(rdram) ? 0u : repeat(rdram)});
        show_match(rdram, ctx, el);
        return -1;
    case 16:
        if (target_of(rdram, el) != 1066) return -1;
        select_series_match(rdram, ctx, 16, el, 1, 1, true);
        if (db_series(rdram)) show_db_layer(rdram, ctx);
        show_match(rdram, ctx, el);
        return -1;
    case 21: return int32_t(call(rdram, ctx, buttonmap_screen_process, {}));
    case 22: return match_start_screen(rdram, ctx, el, cur);
    case 23:
    case 24: return select_input_work(rdram, ctx, screen, ended);
    case 25: tally(rdram, screen, el, cur); return -1;
    case 26:
        if (pressed(rdram) & (kButtonL | kButtonR)) {
            // With L and R pressed together L wins, and the page goes back by one.
            call(rdram, ctx, menu_stats_page_step, {(pressed(rdram) & kButtonL) ? uint32_t(-1) : 1u});
            set_sound(rdram, kSoundPage);
        }
        return -1;
    case 27: {
        const uint32_t text = int32_t(call(rdram, ctx, text_match_card_cached, {uint32_t(-1)}));
        call_in_own_frame(rdram, ctx, layout_show, {text, 136, 180, 0, 0});
        return -1;
    }
    case 30: {
        int32_t ns = -1;
        ended = save_scan(rdram, ctx, ns);
        return ns;
    }
    case 31: return int32_t(call(rdram, ctx, name_entry_screen_frame, {}));
    case 34:
        // Screen 34 has no work of its own: the request code is carried in the current element's
        // parameter, and the frame ends as soon as it is posted.
        post_request(rdram, param_of(rdram, el));
        ended = true;
        return -1;
    default: return -1;
    }
}

// ---- B ----

// B away from a screen's exit element puts the cursor on it; on it, B goes back.
int32_t back_or_to(uint8_t* rdram, uint32_t screen, int32_t exit, int32_t alt = -1) {
    // On screen 17 with the cursor on element 5, the first B jumps to element 20 and the second
    // goes back; from 20 or 21 a single B is enough. If the exit element doesn't exist, B goes
    // back at once, so the player can't get stuck.
    const int32_t cur = cursor_of(rdram, screen);
    if (cur == exit || cur == alt) return sl::kBack;
    if (screen_element(rdram, uint32_t(screen_now(rdram)), exit) == 0) return sl::kBack;
    set_cursor(rdram, screen, exit);
    set_sound(rdram, sound::kJump);
    return -1;
}

// Gives sl::kBack, or -1 when B is to do nothing further. Screens 12, 21 and 31 answer -1 because
// input_work hands them to their own per-frame functions, and 34 because it only posts a request.
int32_t b_table(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) {
    switch (screen_now(rdram)) {
    case 12:
    case 21:
    case 31:
    case 34: return -1;
    case 13: {
        const uint32_t el = current_element(rdram, screen);
        return el != 0 && target_of(rdram, el) == 1054 ? sl::kBack : -1;
    }
    case 17: return back_or_to(rdram, screen, 20, 21);
    case 18: return back_or_to(rdram, screen, 14);
    case 19: return back_or_to(rdram, screen, 6);
    case 26: return back_or_to(rdram, screen, 9);
    case 30: return int32_t(call(rdram, ctx, custom_list_back, {}));
    case 32: return back_or_to(rdram, screen, 14);
    default: return sl::kBack;
    }
}

// ---- entry work ----

void set_stereo(uint8_t* rdram, RegisterContext* ctx, int32_t mode) {
    // The option and the call run opposite ways: mode 0 passes 1, and any other mode passes 0.
    call(rdram, ctx, game::audio_set_stereo, {mode == 0 ? 1u : 0u});
}

void entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    switch (id) {
    case 1:
        call(rdram, ctx, menu_reset_mode, {});
        rdram_write_u16(rdram, data::menu_history_depth, 0);
        break;
    case 6: rdram_write_u16(rdram, game::data::menu_mode_word, 0); break;
    case 11:
        element_set_value(rdram, screen_element(rdram, 11, 0), 1);
        // Starts with one player on each element when there are at least two controllers; with one
        // controller the values are 1 and 0, which keeps the total within the pads available.
        element_set_value(rdram, screen_element(rdram, 11, 1), rdram_read_s32(rdram, data::fe_pad_count) > 1 ? 1 : 0);
        break;
    case 17: call(rdram, ctx, match_settings_screen_setup, {}); break;
    case 18: {
        call(rdram, ctx, options_screen_setup, {});
        const int32_t mode = rdram_read_u8(rdram, game::data::game_options + game_option::sound_mode);
        // Remembers the mode just applied, because sound_screen compares against this word and
        // calls the audio again only when the setting differs.
        rdram_write_u32(rdram, data::menu_last_stereo, uint32_t(mode));
        set_stereo(rdram, ctx, mode);
        break;
    }
    case 19: {
        const uint32_t music = screen_element(rdram, 19, 2), effects = screen_element(rdram, 19, 4);
        // Both volumes are sent once on entry, because afterwards sound_screen sends a volume only
        // while its element is changing.
        if (music != 0) call(rdram, ctx, fe_set_music_volume, {uint32_t(el_value(rdram, music)), 0});
        if (effects != 0) call(rdram, ctx, fe_set_sfx_volume, {uint32_t(el_value(rdram, effects)), 0});
        break;
    }
    case 20:
        if (screen_element(rdram, 20, 1) != 0) set_cursor(rdram, screen_at(20), 1);
        break;
    case 21: call(rdram, ctx, buttonmap_screen_init, {}); break;
    case 23:
    case 24: select_entry_work(rdram, ctx, id); break;
    case 27: call(rdram, ctx, menu_fill_screen27, {}); break;
    case 28: {
        // This relies on the screen number still naming the screen being left, so the entry work
        // must run before that number changes. The cursor there picks the category: element 3
        // gives 2. A screen number out of range gives -1, as does element 0.
        const int32_t left = screen_now(rdram);
        const int32_t k =
            left >= 0 && left < int32_t(kScreenCount) ? cursor_of(rdram, screen_at(uint32_t(left))) - 1 : -1;
        call(rdram, ctx, stats_fill_category_screen, {uint32_t(k)});
        break;
    }
    case 29:
        call(rdram, ctx, ranking_screen_enter, {});
        rdram_write_u32(rdram, data::menu_list_scroll, 0);
        break;
    case sl::kMatchScreen:
        // An exit word that is already nonzero is kept, so a reason to leave chosen earlier isn't
        // overwritten by the ordinary 1.
        if (rdram_read_s32(rdram, game::data::fe_exit_word) == 0) rdram_write_u32(rdram, game::data::fe_exit_word, 1);
        rdram_write_u32(rdram, data::overlay_alpha_a, 255);
        call(rdram, ctx, series_caption_update, {});
        break;
    default: break;
    }
}

// ---- after-work ----

// Screen 5: the entrants' players, their total following one step a frame.
void players_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t el) {
    keep_pictures(rdram, ctx);
    int32_t sum = 0;
    const int32_t n = entrant_count(rdram);
    // The entrants' counts sit on the odd elements: three entrants are read from 1, 3 and 5. The
    // prompt code below is chosen from this sum directly, so it doesn't wait for the total on
    // element 18 to catch up.
    for (int32_t i = 0; i < n; ++i)
        if (const uint32_t e = screen_element(rdram, 5, 2 * i + 1)) sum += el_value(rdram, e);
    if (const uint32_t total = screen_element(rdram, 5, 18); total != 0 && settled(rdram, total))
        step_towards(rdram, total, sum);
    copy_position(rdram, screen_element(rdram, 5, 19), el);
    if (const uint32_t e16 = screen_element(rdram, 5, 16)) set_code(rdram, e16, sum < 2 ? 277 : 278);
}

void sound_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t el, int32_t cur) {
    if (cur == 2 || cur == 4) {
        // The volume call is made only while the requested value differs from the previous one, so
        // an untouched slider costs no call per frame.
        if (el_raw(rdram, el) != el_previous(rdram, el))
            call(rdram, ctx, cur == 2 ? fe_set_music_volume : fe_set_sfx_volume, {uint32_t(el_raw(rdram, el)), 0});
    } else if (cur == 0) {
        const int32_t v = el_value(rdram, el);
        if (rdram_read_s32(rdram, data::menu_last_stereo) != v) {
            rdram_write_u32(rdram, data::menu_last_stereo, uint32_t(v));
            set_stereo(rdram, ctx, v);
        }
    }
}

// Screen 28: L and R turn the categories (and the pages past either end), up and down scroll.
void stats_list(uint8_t* rdram, RegisterContext* ctx, int32_t cur) {
    const uint16_t rep = repeat(rdram);
    if (rep & (kButtonL | kButtonR)) {
        const uint32_t category = screen_element(rdram, 28, cur + 8);
        if (category == 0) return;
        const int32_t p = code_of(rdram, category) & 0xFF;
        // The low byte p is the current category plus 6, so R asks for the next and L for the one
        // before. At p = 11, R gives 6, which turns the page and wraps to category 0; at p = 6, L
        // gives -1 and wraps to 5.
        int32_t q = (rep & kButtonR) ? p - 5 : p - 7;
        if (q < 0) {
            call(rdram, ctx, menu_stats_page_step, {uint32_t(-1)});
            q = 5;
        } else if (q > 5) {
            call(rdram, ctx, menu_stats_page_step, {1});
            q = 0;
        }
        set_sound(rdram, kSoundPage);
        call(rdram, ctx, stats_fill_category_screen, {uint32_t(q)});
        return;
    }
    const int32_t before = rdram_read_s32(rdram, data::menu_list_scroll),
                  extent = rdram_read_s32(rdram, data::menu_list_extent);
    int32_t scroll = before;
    if (rep & kButtonDown)
        ++scroll;
    else if (rep & kButtonUp)
        --scroll;
    // The lower bound is applied last, so an extent of zero or less leaves the scroll at 0. Here
    // the extent itself is the highest scroll position, unlike on screen 29.
    if (scroll >= extent) scroll = extent;
    if (scroll < 0) scroll = 0;
    rdram_write_u32(rdram, data::menu_list_scroll, uint32_t(scroll));
    if (const uint32_t arrows = screen_element(rdram, 28, 9))
        set_code(rdram, arrows, 0x7700u | (scroll != 0 ? 1u : 0u) | (scroll < extent ? 2u : 0u));
    if (scroll != before) set_sound(rdram, sound::kJump);
}

// Screen 29: the ranking list, eight lines shown.
void ranking_list(uint8_t* rdram) {
    const uint32_t arrows = screen_element(rdram, 29, 14);
    // The code is reset to its base each frame, because the bits below are only ever added;
    // otherwise an arrow would stay lit after the end of the list was reached.
    if (arrows != 0) set_code(rdram, arrows, 0x7708);
    const uint16_t rep = repeat(rdram);
    const int32_t before = rdram_read_s32(rdram, data::menu_list_scroll);
    int32_t scroll = before;
    if (rep & kButtonDown)
        scroll += 1;
    else if (rep & kButtonUp)
        scroll -= 1;
    else if (rep & kButtonR)
        scroll += 8;
    else if (rep & kButtonL)
        scroll -= 8;
    // The extent counts all the lines, so the last position is eight less: 30 lines allow 22. A
    // list of 5 gives -3, which the second bound turns into 0, and with 0 not below -3 the lower
    // arrow stays off.
    const int32_t max = rdram_read_s32(rdram, data::menu_list_extent) - 8;
    if (scroll >= max) scroll = max;
    if (scroll < 0) scroll = 0;
    rdram_write_u32(rdram, data::menu_list_scroll, uint32_t(scroll));
    if (arrows != 0)
        set_code(rdram, arrows, code_of(rdram, arrows) | (scroll > 0 ? 1u : 0u) | (scroll < max ? 4u : 0u));
    if (scroll != before) set_sound(rdram, sound::kJump);
}

// Screen 30: element 18 previews the custom entry under the cursor, greyed when it does not fit
// the mode.
void custom_preview(uint8_t* rdram, RegisterContext* ctx, uint32_t el) {
    const uint32_t preview = screen_element(rdram, 30, 18);
    if (preview == 0) return;
    const uint16_t code = code_of(rdram, el);
    // Only codes with high byte 0x78 name a custom entry, with its number in the low byte. On any
    // other element the preview gets the fixed code 0x790F.
    if ((code >> 8) != 0x78) {
        set_code(rdram, preview, 0x790F);
        return;
    }
    // The OR turns the high byte 0x78 into 0x79 and keeps the entry number: 0x7805 becomes 0x7905.
    // The code is written only when the entry number changes.
    if ((code_of(rdram, preview) & 0xFF) != (code & 0xFF)) set_code(rdram, preview, code | 0x7900u);
    const bool fits =
        param_of(rdram, preview) == 0 || int32_t(call(rdram, ctx, custom_entry_fits_mode, {code & 0xFFu})) != 0;
    set_flag(rdram, preview, kElDimmed, !fits);
}

// Leaves the word unwritten when it already holds the value.
void write_if_differs(uint8_t* rdram, uint32_t word, int32_t v) {
    if (rdram_read_s32(rdram, word) != v) rdram_write_u32(rdram, word, uint32_t(v));
}

// Screen 32: the wrestler of entrant row 0 in the scene's viewer, with the looks the elements pick.
void model_viewer(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::preview_step, 6);
    rdram_write_u32(rdram, data::fe_view_mode, uint32_t(-3));
    rdram_write_u32(rdram, data::fe_view_character, uint32_t(-3));
    rdram_write_u32(rdram, data::preview_variant, rdram_read_u8(rdram, entrant_at(0) + entrant::variant));
    call(rdram, ctx, scene_request_model,
         {uint32_t(int32_t(rdram_read_s16(rdram, entrant_at(0) + entrant::character)))});
    // The look words run opposite to the elements: element 4 feeds the second word and element 6
    // the first.
    if (const uint32_t e4 = screen_element(rdram, 32, 4))
        write_if_differs(rdram, data::fe_view_look + 4, code_of(rdram, e4) & 0xFF);
    if (const uint32_t e6 = screen_element(rdram, 32, 6))
        write_if_differs(rdram, data::fe_view_look, code_of(rdram, e6) & 0xFF);
    // Bits 0 to 2 govern the element pairs 8 and 9, 10 and 11, 12 and 13. A clear bit greys both
    // and leaves the look word as it was; a set bit copies the first element's raw value to offset
    // 0xC, 0x10 or 0x14.
    const uint32_t mask = rdram_read_u32(rdram, data::fe_view_variant_mask);
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t a = screen_element(rdram, 32, 8 + 2 * i), b = screen_element(rdram, 32, 9 + 2 * i);
        const bool on = (mask >> i) & 1;
        if (a != 0) set_flag(rdram, a, kElDimmed, !on);
        if (b != 0) set_flag(rdram, b, kElDimmed, !on);
        if (on && a != 0) write_if_differs(rdram, data::fe_view_look + 0xC + 4 * uint32_t(i), el_raw(rdram, a));
    }
}

void after_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t frame_el) {
    const int32_t id = screen_now(rdram);
    // The element is looked up again because the input work may have moved the cursor since the
    // frame began. frame_el, the one handed in, is passed on to the character select only.
    const uint32_t el = current_element(rdram, screen);
    const int32_t cur = cursor_of(rdram, screen);
    if (el == 0) return;
    switch (id) {
    case 5: players_screen(rdram, ctx, el); break;
    case 10:
    case 11: copy_position(rdram, screen_element(rdram, uint32_t(id), 4), el); break;
    case 13: {
        const int32_t t = target_of(rdram, el);
        if (t == 1053 || t == 1054 || cur == 2) {
            call(rdram, ctx, team_order_apply_swaps, {screen});
            show_layer(rdram, ctx, 160);
        } else {
            show_layer(rdram, ctx, 163);
        }
        break;
    }
    case 15:
        if (db_series(rdram))
            show_db_layer(rdram, ctx);
        else
            show_layer(rdram, ctx, 165);
        break;
    case 16: {
        const int32_t t = target_of(rdram, el);
        if (t == 1053 || t == 1054) {
            call(rdram, ctx, team_order_apply_swaps, {screen});
            show_layer(rdram, ctx, 160);
        } else if (db_series(rdram)) {
            show_db_layer(rdram, ctx);
        } else {
            show_layer(rdram, ctx, 164);
        }
        break;
    }
    case 17: {
        // Settings 6 and 14 stay consistent.
        const uint32_t e6 = screen_element(rdram, 17, 6), e14 = screen_element(rdram, 17, 14);
        if (e6 == 0 || e14 == 0) break;
        // The element under the cursor wins: setting 14 to 1 forces 6 to 1, and setting 6 to 0
        // forces 14 to 0. So 14 can't stay on while 6 is off, whichever of them was edited.
        if (cur == 14 && el_value(rdram, e14) == 1) set_raw(rdram, e6, 1);
        if (cur == 6 && el_value(rdram, e6) == 0) set_raw(rdram, e14, 0);
        break;
    }
    case 19: sound_screen(rdram, ctx, el, cur); break;
    case 22:
        // Slot pads are derived again from the sides only while the cursor is on an element whose
        // code has high byte 0x0D. Element 21 follows the cursor in either case.
        if ((code_of(rdram, el) >> 8) == 0x0D) call(rdram, ctx, slot_pads_from_sides, {});
        copy_position(rdram, screen_element(rdram, 22, 21), el);
        break;
    case 23:
    case 24: select_after_work(rdram, ctx, screen, frame_el); break;
    case 28: stats_list(rdram, ctx, cur); break;
    case 29: ranking_list(rdram); break;
    case 30: custom_preview(rdram, ctx, el); break;
    case 32: model_viewer(rdram, ctx); break;
    default: break;
    }
}

} // namespace

// The five functions from here on are the only ones visible outside; the rest sits in the unnamed
// namespace, so its signatures can change without touching other sources.
void screen_pre_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) { pre_work(rdram, ctx, screen); }

int32_t screen_input_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, bool& ended) {
    return input_work(rdram, ctx, screen, ended);
}

int32_t screen_b_table(uint8_t* rdram, RegisterContext* ctx, uint32_t screen) { return b_table(rdram, ctx, screen); }

void screen_entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id) { entry_work(rdram, ctx, id); }

void screen_after_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t el) {
    after_work(rdram, ctx, screen, el);
}

} // namespace frontend
