// The name entry keyboard (screen 31): a cursor over a grid of 15 x 6 characters of one page and a
// menu column beside it; A types the character under the cursor at the edit position, further
// buttons delete, insert a blank, move the position and turn the pages; the menu column finishes
// the names, which then go into the custom entry or back to the roster edit.
#include <cstdio>

#include "../../shared.hpp"
#include "../custom_entries.hpp"
#include "../screen_logic.hpp"

namespace frontend {

using namespace custom;

namespace {

// Each call of the frame routine works on state kept in RDRAM: scratch words 0 to 3 hold the
// cursor column, the cursor row, the step that selects the text being edited, and the edit
// position in bytes, while element 0 of the screen holds the page and its first line. Directions
// move the cursor; other buttons call the editing routines, which fetch buffer, limit and position
// through field. A character takes two bytes, so the position moves in twos. Finishing trims the
// texts before choosing the next screen, and a change to another list page ends the frame by
// choosing the line it opens on.
constexpr uint32_t kCols = 15, kRows = 6, kMenuCol = 15, kConfirmCol = 16;
// Forward paging returns to the first page after 0x7CA9, while backward paging from the first page
// enters the list at 0x7CAB. The grid keys also reach list codes up to 0x7CAB, so the two list
// limits are not interchangeable.
constexpr uint16_t kPage0 = 0x7C00, kPageLast = 0x7C02, kList0 = 0x7C80, kListLast = 0x7CAB, kListWrap = 0x7CA9;
constexpr int32_t kSoundPage = 1033, kSoundType = 1026, kSoundRefuse = 1038;
// Element 0's own fields serve as storage: its code is the page, and its second parameter is the
// list line shown in the top row.
constexpr uint32_t kPage = element_rec::code, kFirstLine = element_rec::param2;
constexpr uint32_t kSideChoice = 0x0E; // element 10's byte: the side of an opened entry

int32_t word(const uint8_t* rdram, uint32_t at) { return rdram_read_s32(rdram, at); }
void set_word(uint8_t* rdram, uint32_t at, int32_t v) { rdram_write_u32(rdram, at, uint32_t(v)); }
void set_sound(uint8_t* rdram, int32_t s) { set_word(rdram, data::menu_sound_request, s); }
uint32_t page_el(const uint8_t* rdram) { return screen_element(rdram, kNameScreen, 0); }
uint16_t page(const uint8_t* rdram) {
    const uint32_t e = page_el(rdram);
    return e == 0 ? kPage0 : rdram_read_u16(rdram, e + kPage);
}
int32_t first_line(const uint8_t* rdram) {
    const uint32_t e = page_el(rdram);
    return e == 0 ? 0 : rdram_read_s16(rdram, e + kFirstLine);
}
void set_page(uint8_t* rdram, uint32_t code) {
    if (const uint32_t e = page_el(rdram)) rdram_write_u16(rdram, e + kPage, uint16_t(code));
}
void set_first_line(uint8_t* rdram, int32_t line) {
    if (const uint32_t e = page_el(rdram)) rdram_write_u16(rdram, e + kFirstLine, uint16_t(line));
}
// Bit 0x80 parts the list pages (0x7C80 up) from the plain pages 0x7C00 to 0x7C02;
// text_code_string branches on the same bit, so both must agree on it.
bool list_page(uint32_t code) { return (code & 0x80) != 0; }
void set_current(uint8_t* rdram, int32_t i) {
    rdram_write_u16(rdram, screen_at(kNameScreen) + screen_rec::current, uint16_t(i));
}

// Steps 1 and 2 edit the two name fields directly. The other steps edit the start of the work
// entry; for steps 4 and 5 that is only a work buffer, which name_entry_finish copies into a name
// field.
uint32_t field_buffer(int32_t step) {
    return step == 1   ? game::data::custom_work_entry + custom_work::first_name
           : step == 2 ? game::data::custom_work_entry + custom_work::second_name
                       : game::data::custom_work_entry;
}
// Bytes without the terminator, two per character: 20 holds ten characters. The limits 32 and 16
// of steps 4 and 5 go with the 33 and 17 bytes that name_entry_copy_to_field copies, one more each
// for the terminator.
uint32_t field_limit(int32_t step) { return step == 4 ? 32 : step == 5 ? 16 : 20; }

// The buffer's address, its limit in bytes and the edit position as a byte offset. After field has
// checked it, pos is even and at most limit - 2, so a whole character fits there.
struct Field {
    uint32_t t, limit;
    int32_t pos;
};
// The text being edited, with its image dropped so that the change is drawn.
Field field(uint8_t* rdram, RegisterContext* ctx) {
    Field f{call(rdram, ctx, name_entry_field_buffer, {}), call(rdram, ctx, name_entry_field_limit, {}),
            word(rdram, scratch_word(3))};
    call(rdram, ctx, name_entry_drop_text_image, {f.t});
    // A position outside the field (only a damaged work word gives one) starts at its beginning.
    if (f.pos < 0 || f.pos > int32_t(f.limit) - 2 || (f.pos & 1) != 0) {
        std::fprintf(stderr, "[krv] name entry: edit position %d outside 0..%u, taken as 0\n", f.pos, f.limit - 2);
        f.pos = 0;
        set_word(rdram, scratch_word(3), 0);
    }
    return f;
}
uint8_t at_u8(const uint8_t* rdram, uint32_t t, int32_t i) { return rdram_read_u8(rdram, t + uint32_t(i)); }
void put_u8(uint8_t* rdram, uint32_t t, int32_t i, uint8_t v) { rdram_write_u8(rdram, t + uint32_t(i), v); }

// Removes blank characters from the end only, so blanks inside a name stay. A blank is the
// two-byte pair at name_blank; each removed pair is overwritten with zeros, which moves the
// terminator forward.
int32_t trim_blanks(uint8_t* rdram, uint32_t t) {
    if (rdram_read_u8(rdram, t) == 0) return 0;
    const uint8_t b0 = rdram_read_u8(rdram, data::name_blank), b1 = rdram_read_u8(rdram, data::name_blank + 1);
    // The texts trimmed here are names of at most 33 bytes; a longer run is no name of ours.
    uint32_t n = 0;
    while (n < 64 && rdram_read_u8(rdram, t + n) != 0) ++n;
    while (n >= 2 && rdram_read_u8(rdram, t + n - 2) == b0 && rdram_read_u8(rdram, t + n - 1) == b1) {
        rdram_write_u8(rdram, t + n - 2, 0);
        rdram_write_u8(rdram, t + n - 1, 0);
        n -= 2;
    }
    return n == 0 ? 0 : -1;
}

} // namespace

// -> the character under the cursor in the page's text
void name_entry_char_at_cursor::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t code = page(rdram);
    // On a list page this call also builds the table for the current first line if another one was
    // built last, so the offset below is counted from the rows on display.
    const uint32_t text = call(rdram, ctx, text_code_string, {code, uint32_t(first_line(rdram))});
    int32_t c = word(rdram, scratch_word(0)), r = word(rdram, scratch_word(1));
    // The menu and confirm columns, 15 and 16, count as off the grid too; the frame routine asks
    // for a character only when the cursor is in columns 0 to 14.
    if (c < 0 || c >= int32_t(kCols) || r < 0 || r >= int32_t(kRows)) {
        std::fprintf(stderr, "[krv] name_entry_char_at_cursor: place (%d, %d) off the grid, taken as (0, 0)\n", c, r);
        c = r = 0;
    }
    // A list row is 37 bytes: a 6-byte head, 15 characters and a line end. A plain row is 35: 15
    // characters, a 2-byte gap after the fifth and the tenth, and a line end. Row 1, column 7 is
    // therefore 37 + 14 + 6 = 57 on a list page and 35 + 14 + 2 = 51 on a plain one.
    const int32_t off = list_page(code) ? 37 * r + 2 * c + 6 : 35 * r + 2 * c + (c >= 10 ? 4 : c >= 5 ? 2 : 0);
    set_result_u32(ctx, text + uint32_t(off));
}

// -> the text edited at this step
void name_entry_field_buffer::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, field_buffer(word(rdram, scratch_word(2))));
}

// -> its length limit in bytes
void name_entry_field_limit::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, field_limit(word(rdram, scratch_word(2))));
}

// (text)
void name_entry_drop_text_image::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::text_image_release_later, {gpr_u32(ctx, reg::a0), 8});
}

// The character under the cursor at the position, which moves on unless it is
// the last place
void name_entry_type::body(uint8_t* rdram, RegisterContext* ctx) {
    Field f = field(rdram, ctx);
    const uint32_t ch = call(rdram, ctx, name_entry_char_at_cursor, {});
    // No terminator is written here, so a character typed at the end of the text relies on a zero
    // already standing two bytes further on.
    put_u8(rdram, f.t, f.pos, rdram_read_u8(rdram, ch));
    put_u8(rdram, f.t, f.pos + 1, rdram_read_u8(rdram, ch + 1));
    // With a limit of 20 the position stops at 18, and further typing replaces the tenth
    // character.
    if (f.pos < int32_t(f.limit) - 2) set_word(rdram, scratch_word(3), f.pos + 2);
}

// At the end the character before the position, else the one at it
void name_entry_delete::body(uint8_t* rdram, RegisterContext* ctx) {
    Field f = field(rdram, ctx);
    if (at_u8(rdram, f.t, 0) == 0) return;
    // A zero here means the position stands just behind the last character, so the call works as a
    // backspace and the position moves back with it. Inside the text the position stays, and the
    // following character slides under it.
    if (at_u8(rdram, f.t, f.pos) == 0) {
        if (f.pos == 0) return;
        f.pos -= 2;
        set_word(rdram, scratch_word(3), f.pos);
        // Both bytes are cleared, so the freed place reads as the end of the text and leaves no
        // half character behind.
        put_u8(rdram, f.t, f.pos, 0);
        put_u8(rdram, f.t, f.pos + 1, 0);
        return;
    }
    // The rest moved two bytes forward, the terminator with it (the field's length bounds it).
    for (int32_t i = f.pos; i + 2 <= int32_t(f.limit); ++i) {
        const uint8_t b = at_u8(rdram, f.t, i + 2);
        put_u8(rdram, f.t, i, b);
        if (b == 0) break;
    }
}

// A blank at the position, the rest moved back inside the field
void name_entry_insert_blank::body(uint8_t* rdram, RegisterContext* ctx) {
    Field f = field(rdram, ctx);
    // Runs from the end downwards so that each byte is read before it is overwritten. With limit
    // 20 and position 4, byte 19 takes byte 17 and so on down to byte 6 taking byte 4; a character
    // in the last place is pushed out. The position does not move, so the blank lies under it.
    for (int32_t i = int32_t(f.limit) - 1; i >= f.pos + 2; --i) put_u8(rdram, f.t, i, at_u8(rdram, f.t, i - 2));
    put_u8(rdram, f.t, f.pos, rdram_read_u8(rdram, data::name_blank));
    put_u8(rdram, f.t, f.pos + 1, rdram_read_u8(rdram, data::name_blank + 1));
}

// -> -1 when a character follows inside the field, else 0
void name_entry_can_step_right::body(uint8_t* rdram, RegisterContext* ctx) {
    // Reads the step directly instead of going through field, because a mere question should
    // neither drop the text's image nor correct the position.
    const uint32_t t = field_buffer(word(rdram, scratch_word(2))), limit = field_limit(word(rdram, scratch_word(2)));
    const int32_t p = word(rdram, scratch_word(3));
    // The position may step onto the terminator, where the next character is appended, but not
    // past it, and not past the last place of a full text.
    const bool can = p >= 0 && p < int32_t(limit) - 2 && rdram_read_u8(rdram, t + uint32_t(p)) != 0;
    set_result_u32(ctx, can ? uint32_t(-1) : 0);
}

// (0 the first name, 1 the second): the name buffer copied there
void name_entry_copy_to_field::body(uint8_t* rdram, RegisterContext* ctx) {
    const bool second = gpr_u32(ctx, reg::a0) != 0;
    const uint32_t to = second ? game::data::custom_work_entry + custom_work::second_name
                               : game::data::custom_work_entry + custom_work::first_name;
    // The image belongs to the target's old text, so it is dropped before the bytes change.
    call(rdram, ctx, name_entry_drop_text_image, {to});
    call(rdram, ctx, sdk::os_bcopy, {game::data::custom_work_entry, to, second ? 17u : 33u});
    set_word(rdram, data::name_copied_back, 1);
}

// (page) -> the list page of the key under the cursor, or the page itself
void name_entry_list_page::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t c = word(rdram, scratch_word(0)), r = word(rdram, scratch_word(1));
    const uint32_t a0 = gpr_u32(ctx, reg::a0);
    if (c < 0 || c >= int32_t(kCols) || r < 0 || r >= int32_t(kRows)) return set_result_u32(ctx, a0);
    // Numbers the grid as three blocks, each five columns wide and six rows high, counted row by
    // row within a block. Column 7, row 1 gives 2 + 30 + 5 = 37.
    const int32_t k = c % 5 + 30 * (c / 5) + 5 * r;
    // Keys 36, 38 and those from 46 on have no list page. Closing up the gaps turns key 37 into 36
    // and keys 39 to 45 into 37 to 43, so column 7, row 1 leads to 0x7CA4. A caller sees that
    // there was no match by the result lacking the list bit.
    int32_t m = -1;
    if (k <= 35)
        m = k;
    else if (k == 37)
        m = 36;
    else if (k >= 39 && k <= 45)
        m = k - 2;
    set_result_u32(ctx, m < 0 ? a0 : kList0 + uint32_t(m));
}

// (line): the cursor on the grid place of that line's key
void name_entry_cursor_from_line::body(uint8_t* rdram, RegisterContext* ctx) {
    // The count covers the records up to and including this line, so less one it is the number of
    // the last list code at or before the line.
    int32_t n = int32_t(call(rdram, ctx, text_count_listed_codes, {gpr_u32(ctx, reg::a0)})) - 1;
    // A line before the first key names no place: the first key's.
    if (n < 0) n = 0;
    // Undoes the numbering of name_entry_list_page, and the two must change together. Code 36
    // becomes key 37, which the next lines place at column 2 + 5 = 7 and row 7 % 6 = 1.
    const int32_t k = n < 36 ? n : n == 36 ? 37 : n + 2;
    set_word(rdram, scratch_word(0), k % 5 + 5 * (k / 30));
    set_word(rdram, scratch_word(1), (k / 5) % 6);
}

// (text) -> 0 empty or blanks only (then cleared), else -1
void name_trim_blanks::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(trim_blanks(rdram, gpr_u32(ctx, reg::a0))));
}

namespace {

bool empty_after_trim(uint8_t* rdram, RegisterContext* ctx, uint32_t t) {
    return int32_t(call(rdram, ctx, name_trim_blanks, {t})) == 0;
}

void go_to_step(uint8_t* rdram, int32_t step, bool home) {
    // Must compare before the step is overwritten: being sent to the step already being edited
    // sounds as a refusal, a real change as an accepted key.
    set_sound(rdram, word(rdram, scratch_word(2)) == step ? kSoundRefuse : kSoundType);
    set_word(rdram, scratch_word(2), step);
    set_word(rdram, scratch_word(3), 0);
    if (home) {
        set_word(rdram, scratch_word(0), 0);
        set_word(rdram, scratch_word(1), 0);
    }
}

// Below step 4 the three texts are checked in a fixed order, and the first empty one becomes the
// step to edit, with normal returned to stay on the screen. Only when all three hold something
// does the record match decide the next screen. Steps 4 and 5 edit a single name and go back once
// it is copied.
int32_t finish(uint8_t* rdram, RegisterContext* ctx, int32_t normal) {
    const int32_t step = word(rdram, scratch_word(2));
    if (step < 4) {
        // The check also trims the text. It stops at the first empty one, so texts later in the
        // order are left untrimmed until a later attempt.
        if (empty_after_trim(rdram, ctx, game::data::custom_work_entry + custom_work::first_name))
            go_to_step(rdram, 1, false);
        else if (empty_after_trim(rdram, ctx, game::data::custom_work_entry + custom_work::second_name))
            go_to_step(rdram, 2, true);
        else if (!empty_after_trim(rdram, ctx, game::data::custom_work_entry)) {
            set_sound(rdram, kSoundType);
            return int32_t(call(rdram, ctx, custom_entry_record_match, {0}));
        } else
            go_to_step(rdram, 0, true);
        return normal;
    }
    if (empty_after_trim(rdram, ctx, game::data::custom_work_entry)) {
        set_word(rdram, scratch_word(0), 0);
        set_word(rdram, scratch_word(1), 0);
        set_word(rdram, scratch_word(3), 0);
        set_sound(rdram, kSoundRefuse);
        return normal;
    }
    // Step 4 gives 0 and step 5 gives 1, the field numbers the copy expects.
    call(rdram, ctx, name_entry_copy_to_field, {uint32_t(step - 4)});
    set_sound(rdram, kSoundType);
    return sl::kBack;
}

int32_t frame(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t pressed = rdram_read_u16(rdram, data::fe_input + fe_input::pressed);
    const uint16_t repeat = rdram_read_u16(rdram, data::fe_input + fe_input::triggered);
    int32_t result = int32_t(kNameScreen);
    // Taken before any button is handled, so the end of the frame can tell whether this frame
    // changed the page.
    const uint32_t remembered = page(rdram) & 0xFF;
    int32_t col = word(rdram, scratch_word(0)), row = word(rdram, scratch_word(1));
    const auto save_cursor = [&] {
        set_word(rdram, scratch_word(0), col);
        set_word(rdram, scratch_word(1), row);
    };

    // Directions are not read in this column, so the cursor stays put until A or B is pressed.
    if (col == int32_t(kConfirmCol)) {
        if (pressed & kButtonA) {
            const uint32_t side = screen_element(rdram, kNameScreen, 10);
            const bool other = side != 0 && rdram_read_u8(rdram, side + kSideChoice) != 0;
            set_sound(rdram, kSoundType);
            result = int32_t(call(rdram, ctx, custom_entry_record_match, {other ? 1u : 0u}));
        } else if (pressed & kButtonB) {
            result = sl::kBack;
            set_sound(rdram, sound::kBack);
        }
    } else if (repeat & (kButtonUp | kButtonDown | kButtonLeft | kButtonRight)) {
        // Only the grid of a list page scrolls; in the menu column and on plain pages the rows
        // simply wrap. A frame that handles a direction handles no other button, and only one
        // direction, with up tried first.
        const bool on_list = col != int32_t(kMenuCol) && list_page(page(rdram));
        const int32_t lines = word(rdram, data::menu_side_choice + 4);
        if (repeat & kButtonUp) {
            if (--row < 0) {
                row = int32_t(kRows) - 1;
                if (on_list) {
                    const int32_t first = first_line(rdram);
                    if (first == 0)
                        set_first_line(rdram, lines - 6 < 0 ? 0 : lines - 6);
                    else {
                        set_first_line(rdram, first - 1);
                        row = 0;
                    }
                }
            }
        } else if (repeat & kButtonDown) {
            if (++row > int32_t(kRows) - 1) {
                row = 0;
                if (on_list) {
                    const int32_t first = first_line(rdram);
                    // The mirror case: while lines remain below, the list scrolls under a cursor
                    // held in row 5, and after the last line both return to the top.
                    if (first < lines - 6) {
                        set_first_line(rdram, first + 1);
                        row = int32_t(kRows) - 1;
                    } else
                        set_first_line(rdram, 0);
                }
            }
        } else if (repeat & kButtonLeft) {
            // The columns wrap through the menu column, so left from column 0 enters the menu and
            // right from the menu returns to column 0.
            if (--col < 0) col = int32_t(kMenuCol);
        } else if (++col > int32_t(kMenuCol))
            col = 0;
        save_cursor();
        set_sound(rdram, sound::kStep);
    } else if (col == int32_t(kMenuCol)) {
        // The six menu rows correspond to current values 1 to 6; 0 stands for the grid.
        set_current(rdram, row + 1);
        if (pressed & kButtonA) {
            switch (row) {
            case 0:
            case 1:
            case 2:
            case 3:
                set_page(rdram, row == 3 ? kList0 : kPage0 + uint32_t(row));
                set_sound(rdram, kSoundPage);
                break;
            case 4: {
                const int32_t step = word(rdram, scratch_word(2));
                // Steps above 2 edit one name only and have no other text to turn to, so this row
                // leaves the screen. Otherwise it walks backwards through the texts, from step 0
                // to 2, then 1, then 0, each time with the position at the start.
                if (step > 2)
                    result = sl::kBack;
                else {
                    set_word(rdram, scratch_word(2), step - 1 < 0 ? 2 : step - 1);
                    set_word(rdram, scratch_word(3), 0);
                }
                break;
            }
            // The screen's own number is passed as the result to use when the names are not yet
            // complete.
            case 5: result = int32_t(call(rdram, ctx, name_entry_finish, {kNameScreen})); break;
            default: break;
            }
        } else if (pressed & kButtonB) {
            // Leaving takes two presses from elsewhere: the first B moves the cursor to row 5, and
            // B there goes back.
            if (row == 5)
                result = sl::kBack;
            else {
                set_word(rdram, scratch_word(1), 5);
                set_sound(rdram, sound::kJump);
            }
        }
    } else {
        set_current(rdram, 0);
        const uint32_t code = page(rdram);
        if (pressed & kButtonA) {
            call(rdram, ctx, name_entry_type, {});
            set_sound(rdram, kSoundType);
        } else if (pressed & kButtonCLeft) {
            call(rdram, ctx, name_entry_delete, {});
            set_sound(rdram, sound::kBack);
        } else if (pressed & kButtonR) {
            // The check keeps the position within the text; the step is two bytes, one character.
            if (int32_t(call(rdram, ctx, name_entry_can_step_right, {})) != 0)
                set_word(rdram, scratch_word(3), word(rdram, scratch_word(3)) + 2);
            set_sound(rdram, sound::kStep);
        } else if (pressed & kButtonL) {
            if (word(rdram, scratch_word(3)) != 0) set_word(rdram, scratch_word(3), word(rdram, scratch_word(3)) - 2);
            set_sound(rdram, sound::kStep);
        } else if (pressed & kButtonCDown) {
            uint32_t next = code + 1;
            // The codes between 0x7C02 and 0x7C80 are no pages, so both directions jump the gap:
            // 0x7C03 becomes 0x7C80 here, and 0x7C7F becomes 0x7C02 when paging up.
            if (!list_page(code) && next > kPageLast)
                next = kList0;
            else if (list_page(code) && next > kListWrap)
                next = kPage0;
            set_page(rdram, next);
            set_first_line(rdram, 0);
            set_sound(rdram, kSoundPage);
        } else if (pressed & kButtonCUp) {
            uint32_t prev = code - 1;
            if (prev < kPage0)
                prev = kListLast;
            else if (prev == kList0 - 1)
                prev = kPageLast;
            set_page(rdram, prev);
            set_first_line(rdram, 0);
            set_sound(rdram, kSoundPage);
        } else if (pressed & kButtonStart) {
            if (list_page(code)) {
                // Has to run before the first line is reset, because the line under the cursor is
                // the first line plus the row. Start thus goes from a list line to its key on the
                // first page, and from a key to its list.
                call(rdram, ctx, name_entry_cursor_from_line, {uint32_t(first_line(rdram) + row)});
                set_page(rdram, kPage0);
                set_first_line(rdram, 0);
                set_sound(rdram, kSoundPage);
            } else if (code != kPageLast) {
                const uint32_t p = call(rdram, ctx, name_entry_list_page, {code});
                // On a grid place without a list the page itself comes back, and the press has no
                // effect.
                if (list_page(p)) {
                    set_page(rdram, p);
                    set_word(rdram, scratch_word(0), 0);
                    set_word(rdram, scratch_word(1), 0);
                    set_sound(rdram, kSoundPage);
                }
            }
        } else if (pressed & kButtonCRight) {
            call(rdram, ctx, name_entry_insert_blank, {});
        } else if (pressed & kButtonB) {
            set_word(rdram, scratch_word(0), int32_t(kMenuCol));
            set_word(rdram, scratch_word(1), 5);
            set_sound(rdram, sound::kJump);
        }
    }

    const uint32_t now = page(rdram);
    // Runs only when a list page was newly entered or exchanged for another; otherwise the scroll
    // position the player reached would be reset in each frame.
    if (list_page(now) && (now & 0xFF) != remembered) {
        int32_t first = int32_t(call(rdram, ctx, text_code_record_index, {now & 0x7F}));
        const int32_t lines = int32_t(call(rdram, ctx, text_code_table_first, {uint32_t(first)}));
        // Kept for later frames, where the direction buttons use it as the number of lines to
        // scroll through.
        set_word(rdram, data::menu_side_choice + 4, lines);
        if (first >= lines - 6) {
            set_word(rdram, scratch_word(1), first - lines + 6);
            first = lines - 6;
        }
        set_first_line(rdram, first);
    }
    return result;
}

} // namespace

// (the screen to stay on) -> the next screen
void name_entry_finish::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(finish(rdram, ctx, gpr_s32(ctx, reg::a0))));
}

// -> 31 to stay, 512 back, or the screen the names lead to
void name_entry_screen_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(frame(rdram, ctx)));
}

} // namespace frontend
