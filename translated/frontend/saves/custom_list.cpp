// The custom entry list (screen 30): an entry's statistics viewed, an entry or an empty slot
// opened for naming, an entry copied to another slot or deleted (the copy and the delete run as
// request 94); and the name entry screen (31) set up for a custom entry or a database character.
#include <cstdio>

#include "../../shared.hpp"
#include "../custom_entries.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"
#include "../stats.hpp"

namespace frontend {

using namespace custom;

namespace {

// Runs the entry list's presses and prepares the name entry screen. custom_list_choose and
// custom_list_back share a state machine held in scratch word 0, with the copy source in word 1,
// and both return the screen to show next. The datum of element 18 decides whether a pressed entry
// is opened for naming or has its statistics shown. name_entry_setup reuses the same scratch words
// for its own state, so a choice under way does not survive the switch to screen 31.
constexpr int32_t kRefuse = 1038;
constexpr uint32_t kCopyButton = 15, kDeleteButton = 16, kLeaveButton = 17, kEditFlag = 18, kEntries = 15;
constexpr uint16_t kEditCode = 0x790F;

uint32_t el(const uint8_t* rdram, uint32_t screen, uint32_t i) { return screen_element(rdram, screen, int32_t(i)); }
// Changes just the bits in f and keeps the element's other flags. Address 0, a missing element, is
// ignored, so callers can pass the result of el unchecked.
void set_flag(uint8_t* rdram, uint32_t e, uint16_t f, bool on) {
    if (e == 0) return;
    const uint16_t v = rdram_read_u16(rdram, e + element_rec::flags);
    rdram_write_u16(rdram, e + element_rec::flags, on ? uint16_t(v | f) : uint16_t(v & ~f));
}
void set_datum(uint8_t* rdram, uint32_t e, uint32_t v) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::param2, uint16_t(v));
}
void set_code(uint8_t* rdram, uint32_t e, uint32_t v) {
    if (e != 0) rdram_write_u16(rdram, e + element_rec::code, uint16_t(v));
}
uint32_t datum(const uint8_t* rdram, uint32_t e) { return e == 0 ? 0 : rdram_read_u16(rdram, e + element_rec::param2); }
int32_t word(const uint8_t* rdram, uint32_t at) { return rdram_read_s32(rdram, at); }
void set_word(uint8_t* rdram, uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
void set_sound(uint8_t* rdram, int32_t s) { set_word(rdram, data::menu_sound_request, s); }
void set_current(uint8_t* rdram, uint32_t screen, int32_t i) {
    rdram_write_u16(rdram, screen_at(screen) + screen_rec::current, uint16_t(i));
}
int32_t current(const uint8_t* rdram, uint32_t screen) {
    return rdram_read_s16(rdram, screen_at(screen) + screen_rec::current);
}
bool edit_mode(const uint8_t* rdram) { return datum(rdram, el(rdram, kListScreen, kEditFlag)) != 0; }

// Drops one history level along with the sound, because the list stays shown. Calling it twice for
// one press would drop two levels.
void refuse(uint8_t* rdram) {
    set_sound(rdram, kRefuse);
    history_pop(rdram);
}

void grey_buttons(uint8_t* rdram, bool on) {
    for (uint32_t i : {kCopyButton, kDeleteButton, kLeaveButton})
        set_flag(rdram, el(rdram, kListScreen, i), kElDimmed, on);
}

// A failed quiet load: an entry that could not be read is marked unreadable (datum 2) and refused
// unless the load posted a status request of its own.
void load_failed(uint8_t* rdram, uint32_t a) {
    // A nonzero request_arg means the load has already posted a status request, so the mark, the
    // sound and the history pop are all skipped. Call this straight after the load, before another
    // request changes that word.
    if (word(rdram, data::request_arg) != 0) return;
    set_datum(rdram, el(rdram, kListScreen, a), 2);
    refuse(rdram);
}

// aux tells a copy (1) from a delete (0). The words are written after post_request, so whatever it
// leaves in them is replaced; for a copy the caller adds the source in request_target.
void post_custom(uint8_t* rdram, uint32_t dest, int32_t aux) {
    post_request(rdram, rq::kCustomQuestionFade);
    set_word(rdram, data::request_arg, int32_t(dest));
    set_word(rdram, data::request_aux, aux);
}

} // namespace

// (entry) -> 1 fits the mode, 0 does not, -1 the entry has no kind
void custom_entry_fits_mode::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t k = int32_t(call(rdram, ctx, save_custom_entry_byte, {gpr_u32(ctx, reg::a0)}));
    const uint16_t mode = rdram_read_u16(rdram, game::data::menu_mode_word);
    // Kind k is barred by the mode bits of the other two categories. Mode 0x21 with kind 2 gives
    // 0x21 & 0x50 = 0 and fits; with kind 1 it gives 0x21 & 0x60 = 0x20 and does not.
    static constexpr uint16_t kBarred[] = {0x20 | 0x40, 0x10 | 0x40, 0x10 | 0x20};
    // Must stay ahead of the lookup to keep k - 1 inside kBarred. Kind 0, an empty slot, gets the
    // same -1 as an unknown kind.
    if (k < 1 || k > int32_t(kKinds)) return set_result_u32(ctx, uint32_t(-1));
    set_result_u32(ctx, (mode & kBarred[k - 1]) == 0 ? 1 : 0);
}

// Every choice ended, the buttons choosable again
void custom_list_end_choice::body(uint8_t* rdram, RegisterContext*) {
    // A dimmed copy source is not restored here; whoever ends kCopyTo has to clear it from scratch
    // word 1.
    grey_buttons(rdram, false);
    set_word(rdram, scratch_word(0), kBrowse);
}

// (datum of the entry elements in edit mode)
void custom_list_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t d = gpr_u32(ctx, reg::a0);
    const bool edit = edit_mode(rdram);
    for (uint32_t i = 0; i < kEntries; ++i) set_datum(rdram, el(rdram, kListScreen, i), !edit ? 0 : i == 0 ? 1 : d);
    bool fit = true;
    if (edit) {
        // The entry number is the low byte of the code under the cursor, for example 0x0702 gives
        // entry 2, so this must run before the cursor moves to the leave button. The result -1, no
        // kind, counts as fitting.
        const uint32_t cur = el(rdram, kListScreen, uint32_t(current(rdram, kListScreen)));
        const uint32_t low = cur == 0 ? 0 : rdram_read_u16(rdram, cur + element_rec::code) & 0xFF;
        fit = int32_t(call(rdram, ctx, custom_entry_fits_mode, {low})) != 0;
    }
    const uint32_t flag_el = el(rdram, kListScreen, kEditFlag);
    set_flag(rdram, flag_el, kElDimmed, !fit);
    set_code(rdram, flag_el, kEditCode);
    set_current(rdram, kListScreen, int32_t(kLeaveButton));
    call(rdram, ctx, custom_list_end_choice, {});
}

namespace {

// The two button codes start a choice; an entry press is then read by the state in scratch word 0,
// and outside a choice it opens the entry. Returning the list screen itself means staying.
int32_t choose(uint8_t* rdram, RegisterContext* ctx, int32_t a) {
    constexpr int32_t kStay = int32_t(kListScreen);
    if (a == -1 || a == -2) {
        set_word(rdram, scratch_word(0), a == -1 ? kCopyFrom : kDelete);
        history_pop(rdram);
        set_current(rdram, kListScreen, 0);
        grey_buttons(rdram, true);
        return kStay;
    }
    if (!index_ok("custom_list_choose", "custom entry", a, kEntries)) {
        refuse(rdram);
        return kStay;
    }
    const uint32_t e = uint32_t(a);
    const auto empty = [&] { return int32_t(call(rdram, ctx, save_custom_entry_byte, {e})) == 0; };
    switch (word(rdram, scratch_word(0))) {
    case kCopyFrom:
        if (empty()) {
            refuse(rdram);
            return kStay;
        }
        set_word(rdram, scratch_word(1), a);
        set_word(rdram, scratch_word(0), kCopyTo);
        set_flag(rdram, el(rdram, kListScreen, e), kElDimmed, true);
        set_current(rdram, kListScreen,
                    int32_t(call(rdram, ctx, menu_nav_move, {screen_at(kListScreen), kButtonRight})));
        set_sound(rdram, sound::kConfirm);
        history_pop(rdram);
        return kStay;
    case kCopyTo: {
        const int32_t src = word(rdram, scratch_word(1));
        post_custom(rdram, e, 1);
        set_word(rdram, data::request_target, src);
        // The source comes from a scratch word that other screens also write, so it is
        // range-checked before it serves as an element number.
        if (src >= 0 && src < int32_t(kEntries))
            set_flag(rdram, el(rdram, kListScreen, uint32_t(src)), kElDimmed, false);
        call(rdram, ctx, custom_list_end_choice, {});
        set_sound(rdram, sound::kConfirm);
        return kStay;
    }
    case kDelete:
        if (empty()) {
            refuse(rdram);
            return kStay;
        }
        post_custom(rdram, e, 0);
        call(rdram, ctx, custom_list_end_choice, {});
        set_sound(rdram, sound::kConfirm);
        return kStay;
    default: break;
    }
    if (edit_mode(rdram)) {
        const int32_t fit = int32_t(call(rdram, ctx, custom_entry_fits_mode, {e}));
        if (fit == 0) {
            refuse(rdram);
            return kStay;
        }
        // No kind, as in an empty slot, starts a new entry. The whole working entry is zeroed,
        // since name_entry_setup clears just the names and the two statistics records.
        if (fit < 0) {
            call(rdram, ctx, sdk::os_bzero, {game::data::custom_work_entry, custom_work::kBytes});
            call(rdram, ctx, name_entry_setup, {0});
        } else {
            if (int32_t(call(rdram, ctx, custom_entry_load_quiet, {e})) != 0) {
                load_failed(rdram, e);
                return kStay;
            }
            call(rdram, ctx, name_entry_setup, {1});
        }
        // custom_entry_record_match later stores the entry into this slot. Setting it after the
        // refusals keeps the former target when a press is refused.
        set_word(rdram, data::menu_side_choice, a);
        return int32_t(kNameScreen);
    }
    if (empty()) {
        refuse(rdram);
        return kStay;
    }
    if (int32_t(call(rdram, ctx, custom_entry_load_quiet, {e})) != 0) {
        load_failed(rdram, e);
        return kStay;
    }
    const uint32_t scroll = screen_at(kListScreen) + screen_rec::scroll;
    rdram_write_u16(rdram, screen_at(kStatsScreen) + screen_rec::scroll, uint16_t(rdram_read_s16(rdram, scroll) + 1));
    call(rdram, ctx, menu_fill_stats_screen, {4});
    set_current(rdram, kStatsScreen, 9);
    return int32_t(kStatsScreen);
}

// Undoes one step per press: from the destination back to the source choice, from a source or
// delete choice to browsing, from browsing to the leave button, and out once the cursor is there.
int32_t back(uint8_t* rdram, RegisterContext* ctx) {
    switch (word(rdram, scratch_word(0))) {
    case kCopyFrom:
    case kDelete:
        call(rdram, ctx, custom_list_end_choice, {});
        set_sound(rdram, sound::kBack);
        return int32_t(kListScreen);
    case kCopyTo: {
        const int32_t src = word(rdram, scratch_word(1));
        if (src >= 0 && src < int32_t(kEntries))
            set_flag(rdram, el(rdram, kListScreen, uint32_t(src)), kElDimmed, false);
        set_word(rdram, scratch_word(0), kCopyFrom);
        set_sound(rdram, sound::kBack);
        return int32_t(kListScreen);
    }
    default:
        if (current(rdram, kListScreen) == int32_t(kLeaveButton)) return sl::kBack;
        set_current(rdram, kListScreen, int32_t(kLeaveButton));
        set_sound(rdram, sound::kJump);
        return int32_t(kListScreen);
    }
}

} // namespace

// (entry, or -1 the copy button, -2 the delete button) -> 30, 26 or 31
void custom_list_choose::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(choose(rdram, ctx, gpr_s32(ctx, reg::a0))));
}

// -> 30 to stay, 512 to leave
void custom_list_back::body(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(back(rdram, ctx))); }

// (0 a new entry, 1 an entry opened from the list, 2 the first name, 3 the
// second name)
void name_entry_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    // For the keyboard, scratch words 0 and 1 are the column and row, 2 the step and 3 the byte
    // position in the text. An opened entry keeps kOpened in word 0 instead of a column.
    const int32_t m = gpr_s32(ctx, reg::a0);
    const auto e = [&](uint32_t i) { return el(rdram, kNameScreen, i); };
    const auto clear = [&](uint32_t at, uint32_t n) { call(rdram, ctx, sdk::os_bzero, {at, n}); };
    // Returns early so that the loaded names and statistics survive; the shared tail below zeroes
    // both statistics records.
    if (m == 1) {
        set_code(rdram, e(9), 0x7D00);
        set_code(rdram, e(7), 0x7D09);
        set_code(rdram, e(8), 0x7D0A);
        set_flag(rdram, e(9), kElHidden, false);
        set_flag(rdram, e(10), kElHidden, false);
        for (uint32_t i = 0; i <= 6; ++i) set_flag(rdram, e(i), kElHidden, true);
        set_current(rdram, kNameScreen, 10);
        set_word(rdram, scratch_word(0), kOpened);
        set_word(rdram, scratch_word(2), 11);
        return;
    }
    if (m == 0) {
        set_code(rdram, e(9), 0x7D00);
        set_code(rdram, e(7), 0x7D01);
        set_code(rdram, e(8), 0x7D02);
        for (uint32_t i : {7u, 8u, 9u}) set_flag(rdram, e(i), kElHidden, false);
        set_word(rdram, scratch_word(2), 1);
        for (const uint32_t at : {game::data::custom_work_entry + custom_work::first_name,
                                  game::data::custom_work_entry + custom_work::second_name,
                                  game::data::custom_work_entry + custom_work::name})
            clear(at, kNameBytes);
    } else {
        const bool first = m == 2;
        set_flag(rdram, e(9), kElHidden, true);
        set_flag(rdram, e(7), kElHidden, false);
        set_flag(rdram, e(8), kElHidden, false);
        set_code(rdram, e(7), first ? 0x7D06 : 0x7D07);
        set_code(rdram, e(8), first ? 0x7D04 : 0x7D05);
        // The single name is edited in a copy at the start of the working entry, so its own field
        // stays unchanged meanwhile. The sizes are 32 and 16 bytes of text plus a closing zero.
        const uint32_t n = first ? 33 : 17;
        clear(game::data::custom_work_entry, n);
        call(rdram, ctx, sdk::os_bcopy,
             {first ? game::data::custom_work_entry + custom_work::first_name
                    : game::data::custom_work_entry + custom_work::second_name,
              game::data::custom_work_entry, n});
        set_word(rdram, scratch_word(2), first ? 4 : 5);
    }
    set_flag(rdram, e(10), kElHidden, true);
    for (uint32_t i = 0; i <= 6; ++i) set_flag(rdram, e(i), kElHidden, false);
    set_word(rdram, scratch_word(0), 0);
    set_word(rdram, scratch_word(1), 0);
    set_word(rdram, scratch_word(3), 0);
    set_code(rdram, e(0), 0x7C00);
    // Needs the step that the branches above have just stored: steps 4 and 5 give 558, step 1
    // gives 559.
    set_code(rdram, e(5), word(rdram, scratch_word(2)) > 2 ? 558 : 559);
    clear(game::data::custom_work_entry + custom_work::stats_a, 2 * kStatsRecordBytes);
    set_current(rdram, kNameScreen, 0);
}

// (1061 the first name, 1062 the second) -> 31
void roster_name_edit_open::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, name_entry_setup, {gpr_u32(ctx, reg::a0) == 1061 ? 2u : 3u});
    set_datum(rdram, el(rdram, kNameScreen, 18), 0);
    // Takes the place of a slot number, so that the edited name is not tied to one of the list's
    // entries. It is set after name_entry_setup, which leaves this word alone.
    set_word(rdram, data::menu_side_choice, kRosterTarget);
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    const uint32_t from = screen_at(uint32_t(id)) + screen_rec::scroll;
    rdram_write_u16(rdram, screen_at(kNameScreen) + screen_rec::scroll, uint16_t(rdram_read_s16(rdram, from) + 1));
    set_word(rdram, data::menu_side_choice + 4, 0);
    set_result_u32(ctx, kNameScreen);
}

} // namespace frontend
