// The Controller Pak manager: the pak's files with their numbers, names and sizes and the free
// space, with a cursor over the rows, the leave button (-1) and the erase-all button (-2); the
// questions before deleting a file or erasing all save data.
#include <cstdio>

#include "../../shared.hpp"
#include "../layers.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"

namespace frontend {

namespace {

// Rows and buttons share the one word request_arg: 0 and up is a directory row, the two negative
// values are buttons, so a test for x < 0 separates them. kRows is how many rows are drawn at
// once.
constexpr int32_t kLeave = -1, kEraseAll = -2, kRows = 8;

struct Pak {
    uint8_t* rdram;
    RegisterContext* ctx;

    int32_t word(uint32_t at) const { return rdram_read_s32(rdram, at); }
    void set(uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
    int32_t ask(const Routine& routine, std::initializer_list<uint32_t> args = {}) {
        return int32_t(call(rdram, ctx, routine, args));
    }
    void item(uint32_t item, int32_t x, int32_t y, uint32_t ramp) {
        call(rdram, ctx, layout_show_item, {item, uint32_t(x), uint32_t(y), 8, ramp});
    }
    // Callers add a page count or row number to a constant or shifted index, so the low part must
    // stay small enough not to carry into the upper part.
    void number(uint32_t word, int32_t x, int32_t y) {
        call(rdram, ctx, layout_show_number, {word, uint32_t(x), uint32_t(y), 8, 257});
    }
    int32_t count() { return ask(pak_list_count); }
    // Whole 256-byte pages, rounded down: 1000 bytes give 3.
    uint32_t pages(int32_t bytes) const { return uint32_t(bytes / 256); }
    // The old list is released before the new one is built, and the cursor restarts because former
    // row indexes need not match the new list. An empty list has no row 0, so the leave button
    // takes its place.
    void rebuild() {
        ask(pak_list_free);
        ask(pak_list_files);
        set(data::request_arg, count() != 0 ? 0 : kLeave);
    }
    // The cursor kept inside the directory: a row beyond it (the pak changed under it) or a
    // value below -2 becomes the leave button.
    int32_t cursor(int32_t n) {
        // Accepted values run from -2 to n - 1: with n = 3, row 2 stays and 3 is replaced. The
        // replacement is written back too, so later readers of request_arg see what the caller
        // got.
        const int32_t x = word(data::request_arg);
        if (x >= n || x < kEraseAll) {
            std::fprintf(stderr, "[krv] pak manager: cursor %d outside %d rows put on the leave button\n", x, n);
            set(data::request_arg, kLeave);
            return kLeave;
        }
        return x;
    }
    // Returns the marked answer only on a frame where A is pressed. Both panels using it take 0 as
    // going ahead and 1 as backing out.
    int32_t two_choice(int32_t y) {
        item(772, 240, y, 32);
        int32_t choice = word(data::request_choice);
        // The mark is placed before input is read, so a step made now shows on the next draw. With
        // y = 120 it sits at 120 or 134.
        item(844, 240, y + 14 * choice, 289);
        set(data::request_prompt, 1);
        const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed);
        // The step comes before the test of A, so when both arrive on one frame the newly chosen
        // answer is returned.
        if (pressed & kButtonUpOrDown) {
            choice = choice == 0 ? 1 : 0;
            set(data::request_choice, choice);
            set(data::request_sound, sound::kStep);
        }
        return (pressed & kButtonA) ? choice : -1;
    }
};

} // namespace

// (cursor shown)
void pak_manager_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    const bool show = gpr_u32(ctx, reg::a0) != 0;
    StackFrame frame(ctx, 0x20);
    Pak p{rdram, ctx};
    const int32_t n = p.count(), x = p.cursor(n);
    int32_t s;
    // With the cursor on a button the list shows its end: 12 files give s = 4, rows 4 to 11.
    if (x < 0) {
        s = n > 7 ? n - kRows : 0;
        if (show && x == kLeave) p.item(844, 120, 184, 257), p.item(845, 164, 184, 1);
        if (show && x == kEraseAll) p.item(844, 120, 200, 257), p.item(845, 328, 200, 1);
    } else {
        // Up to row 7 the mark moves and the list stands still; beyond that the list scrolls under
        // a mark held on the bottom line. Row 10 gives s = 3 and a mark at 56 + 16 * 7 = 168.
        s = x > 7 ? x - 7 : 0;
        if (show) p.item(844, 64, 56 + 16 * (x - s), 257), p.item(845, 388, 56 + 16 * (x - s), 1);
    }
    if (n > 0) {
        p.item(837, 128, 24, 1);
        // Both ways of choosing s keep s + k below n, so no row past the end of the list is asked
        // for.
        for (int32_t k = 0; k < n && k < kRows; ++k) {
            const int32_t r = s + k, y = 56 + 16 * k;
            // Rows are indexed from 0 but numbered from 1, hence the 1 that ends the constant.
            p.number(0x04000001u + uint32_t(r), 88, y);
            call(rdram, ctx, layout_show, {uint32_t(p.ask(pak_list_row_text, {uint32_t(r)})), 96, uint32_t(y), 8, 1});
            // The upper part follows the screen line k, not the file row r, so scrolling does not
            // change it.
            p.number(p.pages(p.ask(pak_list_row_size, {uint32_t(r)})) + 0x400000u * uint32_t(k + 1), 380, y);
        }
    } else {
        const int32_t status = p.word(data::request_pak_status);
        p.item(status == 0 || status == 5 ? 838 : 788, 96, 40, 1);
    }
    p.item(842, 232, 184, 1);
    p.number(p.pages(p.ask(pak_free_space)) + 0x4400000u, 320, 184);
    p.item(843, 320, 184, 1);
    p.item(634, 128, 184, 1);
    p.item(810, 128, 200, 1);
}

// One frame of step 85
void pak_manager_input::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Pak p{rdram, ctx};
    // The list is rebuilt only when the probe's answer differs from the stored status; otherwise
    // the cursor keeps its place from frame to frame.
    const int32_t probe = p.ask(save_pak_probe);
    if (probe != p.word(data::request_pak_status)) {
        p.set(data::request_pak_status, probe);
        // Status 10 goes to the status panel: 0x10A is 10 with 0x100 set, and target -2 makes
        // status_close go on to pak_check, which probes and lists again. The return skips input
        // and drawing for this frame.
        if (probe == 10) {
            p.set(data::request_code, rq::kStatusFirst);
            p.set(data::request_aux, 40);
            p.set(data::request_target, -2);
            p.set(data::request_arg, 0x10A);
            return;
        }
        p.rebuild();
    }
    p.set(data::request_prompt, 1);
    // Counted after the possible rebuild, so the cursor is checked against the current list.
    const int32_t n = p.count();
    int32_t x = p.cursor(n);
    const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed),
                   repeat = rdram_read_u16(rdram, data::fe_input + fe_input::triggered);
    if (pressed & kButtonA) {
        p.set(data::request_sound, sound::kConfirm);
        if (x == kLeave) {
            p.set(data::request_code, rq::kPakManagerClose);
            // pak_manager_close works out its fade from the counter, so it has to start from 0.
            p.set(data::request_counter, 0);
        } else {
            // request_arg is left alone, which is how the delete panel learns the row.
            p.set(data::request_code, x == kEraseAll ? rq::kPakEraseAll : rq::kPakDeleteFile);
            // The question opens on the answer that backs out, so pressing A again at once erases
            // nothing.
            p.set(data::request_choice, 1);
        }
    } else if (pressed & kButtonBOrStart) {
        // B and Start only move the cursor to the leave button; closing takes an A press there.
        if (x != kLeave) p.set(data::request_sound, sound::kJump);
        p.set(data::request_arg, kLeave);
    } else if (repeat & (kButtonUp | kButtonDown)) {
        const int32_t was = x;
        // The positions form a ring. With three files Down runs 0, 1, 2, -1, -2, 0 and Up runs the
        // other way; with no files the two buttons alternate. Up wins if both directions are set.
        if (repeat & kButtonUp) {
            if (x < 0) {
                ++x;
                if (x == 0) x = n > 0 ? n - 1 : kEraseAll;
            } else {
                --x;
                if (x < 0)
                    x = kEraseAll;
                else if (x >= n)
                    x = n - 1;
            }
        } else if (x < 0) {
            --x;
            // -3 is only a passing value one step below erase-all and is replaced before x is
            // stored.
            if (x == -3) x = n > 0 ? 0 : kLeave;
        } else {
            ++x;
            if (x >= n) x = kLeave;
        }
        p.set(data::request_arg, x);
        if (x != was) p.set(data::request_sound, sound::kStep);
    }
    // The cursor shows while bit 3 of the counter is set: hidden at 0 to 7, shown at 8 to 15.
    // Drawing comes last, so it uses the cursor position just written.
    call(rdram, ctx, pak_manager_draw, {uint32_t(p.word(data::request_counter) & 8)});
}

// Step 86
void pak_delete_file_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Pak p{rdram, ctx};
    const int32_t n = p.count(), row = p.word(data::request_arg);
    // The row is checked before its text is asked for or anything is deleted, since request_arg
    // can also hold a button value.
    if (row < 0 || row >= n) {
        std::fprintf(stderr, "[krv] pak manager: delete of row %d outside %d rows refused\n", row, n);
        p.set(data::request_arg, n > 0 ? 0 : kLeave);
        p.set(data::request_code, rq::kPakManager);
        return;
    }
    call(rdram, ctx, layout_show, {uint32_t(p.ask(pak_list_row_text, {uint32_t(row)})), 96, 56, 8, 1});
    p.number(p.pages(p.ask(pak_list_row_size, {uint32_t(row)})) + (uint32_t(row) << 24), 380, 56);
    p.item(839, 240, 100, 1056);
    const int32_t choice = p.two_choice(120);
    // Deleting makes the listed rows stale, so the list is rebuilt before the manager resumes.
    // Backing out leaves request_arg alone, and the cursor returns to the same file.
    if (choice == 0) {
        p.set(data::request_sound, sound::kConfirm);
        p.ask(pak_delete_listed_file, {uint32_t(row)});
        p.rebuild();
        p.set(data::request_code, rq::kPakManager);
    } else if (choice == 1) {
        p.set(data::request_sound, sound::kBack);
        p.set(data::request_code, rq::kPakManager);
    }
}

// Step 87
void save_erase_all_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    Pak p{rdram, ctx};
    p.item(811, 240, 100, 1056);
    p.item(812, 240, 120, 1056);
    const int32_t choice = p.two_choice(140);
    if (choice == 0) {
        p.set(data::request_sound, sound::kConfirm);
        p.ask(save_erase_all);
        p.set(data::request_code, rq::kPakManager);
    } else if (choice == 1) {
        p.set(data::request_sound, sound::kBack);
        p.set(data::request_code, rq::kPakManager);
    }
}

// ---- custom entries kept on the pak ----
namespace {

// The status request posted for a failed operation (descriptor in request_aux); the posted word.
int32_t post_failure(uint8_t* rdram, int32_t status, int32_t descriptor) {
    // Status 5 becomes 0x105 when the origin is zero and 0x205 otherwise. The added bit keeps the
    // word nonzero, so callers can tell a posted failure from success.
    const int32_t word = status | (rdram_read_s32(rdram, data::request_status_origin) != 0 ? 0x200 : 0x100);
    rdram_write_u32(rdram, data::request_code, rq::kStatusFade);
    rdram_write_u32(rdram, data::request_counter, 0);
    // A target of -1 names no screen, so status_close ends the request without changing screens.
    rdram_write_u32(rdram, data::request_target, uint32_t(-1));
    rdram_write_u32(rdram, data::request_aux, uint32_t(descriptor));
    rdram_write_u32(rdram, data::request_arg, uint32_t(word));
    return word;
}
} // namespace

// (entry) -> 0, or the status word posted
void custom_entry_erase_request::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t k = gpr_s32(ctx, reg::a0);
    if (!index_ok("custom_entry_erase_request", "entry", k, 15)) return set_result_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const int32_t r = int32_t(call(rdram, ctx, custom_entry_erase, {uint32_t(k)}));
    rdram_write_u32(rdram, data::request_arg, uint32_t(r));
    // The descriptor holds the entry from bit 8 up and 9 below it: entry 3 gives 0x309.
    set_result_u32(ctx, uint32_t(r == 0 ? 0 : post_failure(rdram, r, ((k & 0xF) << 8) + 9)));
}

// (source, destination) -> 0 copied, -1 the source failed to load, or
// the status word posted
void custom_entry_copy_request::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t src = gpr_s32(ctx, reg::a0), dst = gpr_s32(ctx, reg::a1);
    if (!index_ok("custom_entry_copy_request", "entry", src, 15) ||
        !index_ok("custom_entry_copy_request", "entry", dst, 15))
        return set_result_u32(ctx, uint32_t(-1));
    StackFrame frame(ctx, 0x20);
    // Part 22 + src is read first (25 for entry 3), then the source is loaded and stored as dst. A
    // failed load returns at once and posts nothing, while a failed read or store reaches
    // post_failure through r.
    int32_t r = int32_t(call(rdram, ctx, save_read_part, {uint32_t(22 + src)}));
    rdram_write_u32(rdram, data::request_arg, uint32_t(r));
    if (r == 0) {
        if (int32_t(call(rdram, ctx, save_load_custom_entry, {uint32_t(src)})) != 0)
            return set_result_u32(ctx, uint32_t(-1));
        r = int32_t(call(rdram, ctx, save_store_custom_entry, {uint32_t(dst)}));
        rdram_write_u32(rdram, data::request_arg, uint32_t(r));
        if (r == 0) return set_result_u32(ctx, 0);
    }
    set_result_u32(ctx, uint32_t(post_failure(rdram, r, ((src & 0xF) << 8) | 8 | ((src & 0xF) << 12))));
}

// (entry) -> 0 loaded, -1 damaged, or the status word posted
void custom_entry_load_quiet::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t k = gpr_s32(ctx, reg::a0);
    if (!index_ok("custom_entry_load_quiet", "entry", k, 15)) return set_result_u32(ctx, uint32_t(-1));
    StackFrame frame(ctx, 0x20);
    const int32_t r = int32_t(call(rdram, ctx, save_read_part, {uint32_t(22 + k)}));
    // Only a failed read posts a request; a bad index or a failed load just returns -1 and leaves
    // the reaction to the caller.
    if (r != 0) {
        rdram_write_u32(rdram, data::request_arg, uint32_t(r));
        return set_result_u32(ctx, uint32_t(post_failure(rdram, r, ((k & 0xF) << 8) + 7)));
    }
    rdram_write_u32(rdram, data::request_arg, 0);
    set_result_u32(ctx, int32_t(call(rdram, ctx, save_load_custom_entry, {uint32_t(k)})) != 0 ? uint32_t(-1) : 0);
}

} // namespace frontend
