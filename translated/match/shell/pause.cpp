// The in-match pause menu: a translucent panel that opens over the frozen match, five entries
// driven by the holder's pad alone (resume, replay and leave behind a yes/no question, two HUD
// options), drawn in screen space from three rotating display lists, with the music at half
// volume while it shows.
#include <cstdio>

#include "../presentation.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;
using game::emit;

constexpr uint32_t kHintRecords = 6; // hints 0, 1 and the four port records

// A hint number from the overlay's data names one of the six hint records; any other names none.
bool hint_known(int32_t h) { return h >= 0 && uint32_t(h) < kHintRecords; }

// The colour halfword doubles as the visible flag: kNotDrawn makes draw_text pass the record by
// while its text image stays loaded.
void set_colour(uint8_t* rdram, uint32_t req, int32_t colour) { w16(rdram, req + text_req::colour, colour); }

// The lower right corner goes into the first word and the upper left into the second, each a whole
// pixel shifted above two fraction bits. The masks keep ten bits, so -1 would turn into 1023;
// callers must stay within 0..1023.
void fill_rect(uint8_t* rdram, uint32_t& at, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    emit(rdram, at, 0xF6000000u | (uint32_t(x1) & 0x3FFu) << 14 | (uint32_t(y1) & 0x3FFu) << 2,
         (uint32_t(x0) & 0x3FFu) << 14 | (uint32_t(y0) & 0x3FFu) << 2);
}

// The buffer of the list index byte; an index from the data outside 0..2 starts again at 0.
uint32_t list_slot(uint8_t* rdram, uint32_t index_at, const char* what) {
    const int32_t k = rdram_read_s8(rdram, index_at);
    if (k >= 0 && k <= 2) return uint32_t(k);
    std::fprintf(stderr, "[krv][match] %s: display-list index %d is not 0..2; list 0 used\n", what, k);
    rdram_write_u8(rdram, index_at, 0);
    return 0;
}

int32_t entry_hint(const uint8_t* rdram, int32_t entry) {
    return s16(rdram, data::pause_hint_of + 2 * uint32_t(entry));
}
// Only the sign counts: pause_menu_init stores 0xFF, which reads back as -1 and disables the
// entry, while 0 leaves it open.
bool entry_disabled(const uint8_t* rdram, int32_t entry) {
    return rdram_read_s8(rdram, data::pause_disabled + uint32_t(entry)) < 0;
}

// The next enabled entry from `from` in steps of +1 or -1, wrapping; from itself when none is.
int32_t next_entry(const uint8_t* rdram, int32_t from, int32_t step) {
    int32_t e = from;
    for (uint32_t n = 0; n < pause::kEntries; ++n) {
        // Adding kEntries first keeps the remainder from going negative: from entry 0 with step
        // -1, (0 - 1 + 5) % 5 gives 4. If 4 is disabled, the next round tries 3.
        e = (e + step + int32_t(pause::kEntries)) % int32_t(pause::kEntries);
        if (!entry_disabled(rdram, e)) return e;
    }
    return from;
}

void draw_text(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor_word, uint32_t req) {
    // A record whose text the library could not render has nothing to draw.
    if (rdram_read_u32(rdram, req + text_req::image) == 0) return;
    if (rdram_read_s16(rdram, req + text_req::colour) == kNotDrawn) return;
    if (!text_fits(rdram, cursor_word, data::pause_lists, pause::kListBytes, req)) return;
    call(rdram, ctx, hud_draw_text_image, {cursor_word, req});
}

void text_record(uint8_t* rdram, RegisterContext* ctx, uint32_t req, int32_t align, int32_t x, int32_t y,
                 uint32_t text) {
    set_colour(rdram, req, kNotDrawn);
    w16(rdram, req + text_req::align, align);
    w16(rdram, req + text_req::x, x);
    w16(rdram, req + text_req::y, y);
    call(rdram, ctx, game::text_image_get, {text, 8});
    // A zero image is stored as it comes; draw_text and pause_menu_term both test for it.
    rdram_write_u32(rdram, req + text_req::image, result(ctx));
}

} // namespace

// (display-list cursor word, direction: non-zero opens) -> 1 at its end
void pause_panel_step::body(uint8_t* rdram, RegisterContext* ctx) {
    // The argument is the address of a word holding the write position, not the position itself,
    // so the advanced position can be handed back to the caller through it.
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0);
    const bool open = gpr_u32(ctx, reg::a1) != 0;
    int32_t step = rdram_read_s8(rdram, data::pause_step);
    if (step < 0 || step > int32_t(pause::kSteps)) {
        std::fprintf(stderr, "[krv][match] pause panel: step %d is not 0..6; closed\n", step);
        step = 0;
    }
    // The size is read before the step moves, so this call draws the current step and the next
    // call draws the new one.
    const int32_t v = rdram_read_s8(rdram, data::pause_panel_sizes + uint32_t(step));
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    emit(rdram, at, kSetPrim, 0x00008080u);
    emit(rdram, at, 0xB900031Du, 0x00504240u);
    emit(rdram, at, 0xFCFFFFFFu, 0xFFFDF6FBu);
    // The main panel keeps its width and grows up and down from y 120, while the two bands grow
    // sideways around x 240. A size of 10 gives y 110..130 for the panel, x 200..280 for the lower
    // band and x 220..260 for the upper. The hints at y 184 and the port texts at y 42 start
    // inside these bands.
    fill_rect(rdram, at, 140, 120 - v, 340, 120 + v);
    fill_rect(rdram, at, 220 - 2 * v, 182, 260 + 2 * v, 200);
    fill_rect(rdram, at, 240 - 2 * v, 40, 240 + 2 * v, 58);
    // The sync must come before the mode word changes again, or rectangles still being drawn could
    // pick up the new mode.
    emit(rdram, at, kPipeSync, 0);
    emit(rdram, at, 0xB900031Du, 0x0F0A7008u);
    rdram_write_u32(rdram, cursor_word, at);

    uint32_t done = 0;
    if (open) {
        // The end is reported only by a call that finds the step already there. With six steps,
        // opening from 0 returns 0 six times and 1 from the seventh call on; closing from 6 counts
        // down the same way.
        if (++step > int32_t(pause::kSteps)) step = int32_t(pause::kSteps), done = 1;
    } else {
        if (--step < 0) step = 0, done = 1;
    }
    rdram_write_u8(rdram, data::pause_step, uint8_t(step));
    set_result_u32(ctx, done);
}

// (display-list cursor word, draw flag) -> 1
void pause_menu_draw_items::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0);
    const bool draw = gpr_u32(ctx, reg::a1) == 1;
    // Everything is hidden first and only the texts of the present state get a colour below, so no
    // change of state has to hide its old texts.
    for (uint32_t i = 0; i < pause::kItems; ++i) set_colour(rdram, pause::item(i), kNotDrawn);
    // The port records are left out of this loop, so the holder's port text keeps the colour that
    // pause_menu_update gave it during the opening.
    for (uint32_t h = 0; h < pause::kHints; ++h) set_colour(rdram, pause::hint(h), kNotDrawn);

    const int32_t cursor = s16(rdram, data::pause_cursor);
    const int16_t confirm = s16(rdram, data::pause_confirm);
    if (confirm == 0) {
        // Each of the two option entries has a pair of items, and the current setting picks which
        // one shows.
        const int32_t option_item = rdram_read_u8(rdram, game::data::game_options + kOptionPanelsHidden) == 0 ? 4 : 5;
        // Item 6 needs both a non-zero switch and fewer than three wrestlers. With three or more
        // the entry stays on item 7, matching pause_menu_init, which disables it then.
        const int32_t display_item =
            s16(rdram, data::hud_display_switch) == 0 ? 7 : (s16(rdram, data::pause_wrestlers) < 3 ? 6 : 7);
        const int32_t shown[pause::kEntries] = {0, 1, 2, option_item, display_item};
        for (uint32_t e = 0; e < pause::kEntries; ++e) {
            w16(rdram, data::pause_shown + 2 * e, shown[e]);
            set_colour(rdram, pause::item(uint32_t(shown[e])), entry_disabled(rdram, int32_t(e)) ? 5 : 0);
        }
        if (cursor >= 0 && cursor < int32_t(pause::kEntries)) {
            // Set after the loop, so the cursor's colour replaces the normal or disabled one.
            set_colour(rdram, pause::item(uint32_t(shown[cursor])), 1);
            if (const int32_t h = entry_hint(rdram, cursor); hint_known(h))
                set_colour(rdram, pause::hint(uint32_t(h)), 0);
        }
    } else {
        // The question is open only for entries 1 and 2, so the cursor alone tells which of the
        // two texts to ask. Item 11 is the answer that acts and item 12 the one that goes back;
        // colour 1 marks the selected one.
        set_colour(rdram, pause::item(cursor == 1 ? 8 : 9), 0);
        set_colour(rdram, pause::item(11), confirm == 1 ? 1 : 0);
        set_colour(rdram, pause::item(12), confirm == 1 ? 0 : 1);
        // While the question shows, the hint of entry 0 is used, whichever entry asked.
        if (const int32_t h = entry_hint(rdram, 0); hint_known(h)) set_colour(rdram, pause::hint(uint32_t(h)), 0);
    }

    if (draw) {
        StackFrame frame(ctx, 0x18);
        for (uint32_t i = 0; i < pause::kItems; ++i) draw_text(rdram, ctx, cursor_word, pause::item(i));
        // Counts to kHintRecords rather than kHints, so the port records that follow the hints are
        // drawn by the same loop.
        for (uint32_t h = 0; h < kHintRecords; ++h) draw_text(rdram, ctx, cursor_word, pause::hint(h));
    }
    set_result_u32(ctx, 1);
}

void pause_menu_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    screen_view_init(rdram, ctx, data::pause_view, data::pause_view_bias);
    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t at = heap_take_or_stop(rdram, ctx, pause::kListBytes, "a pause-menu display list");
        // Stored before emit moves the position on, because pause_menu_term must free the start of
        // the block.
        rdram_write_u32(rdram, data::pause_lists + 4 * k, at);
        emit(rdram, at, kEndDl, 0);
    }
    for (uint32_t i = 0; i < pause::kItems; ++i)
        text_record(rdram, ctx, pause::item(i), 1, 240, s16(rdram, data::pause_item_ys + 2 * i),
                    rdram_read_u32(rdram, data::pause_item_texts + 4 * i));
    for (uint32_t e = 0; e < pause::kEntries; ++e) {
        w16(rdram, data::pause_shown + 2 * e, -1);
        rdram_write_u8(rdram, data::pause_disabled + e, 0);
    }
    for (uint32_t h = 0; h < pause::kHints; ++h)
        text_record(rdram, ctx, pause::hint(h), 0, 0, 184, rdram_read_u32(rdram, data::pause_hint_texts + 4 * h));
    // Both hint lines start where hint 1, centred on x 240, starts.
    const int32_t x = 240 - text_image_width(rdram, rdram_read_u32(rdram, pause::hint(1) + text_req::image)) / 2;
    // With an image 100 wide, both lines start at 240 - 50 = 190, so the text does not jump
    // sideways when the hint changes.
    for (uint32_t h = 0; h < pause::kHints; ++h) w16(rdram, pause::hint(h) + text_req::x, x);
    for (uint32_t e = 0; e < pause::kEntries; ++e) {
        const int32_t h = rdram_read_u8(rdram, data::pause_entry_hints + e);
        if (!hint_known(h))
            std::fprintf(stderr, "[krv][match] pause menu: entry %u names hint %d, which is not 0..5\n", e, h);
        // An unknown number is stored all the same. Every reader asks hint_known first, so such an
        // entry shows no hint and has no button that chooses it.
        w16(rdram, data::pause_hint_of + 2 * e, h);
    }
    for (uint32_t p = 0; p < pause::kPorts; ++p)
        text_record(rdram, ctx, pause::port(p), 1, 240, 42, rdram_read_u32(rdram, data::pause_port_texts + 4 * p));

    int32_t wrestlers = 0, humans = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        // A slot without a positive character number is empty and counts neither as a wrestler nor
        // as a human, whatever its pad word holds.
        if (rdram_read_s32(rdram, game::data::slot_character + 4 * slot) <= 0) continue;
        ++wrestlers;
        if (rdram_read_s32(rdram, game::data::slot_pad + 4 * slot) != 0) ++humans;
    }
    w16(rdram, data::pause_wrestlers, wrestlers);
    w16(rdram, data::pause_humans, humans);
    // Must follow the loop above that enables every entry. The replay entry is closed only if the
    // rule flag is set and at least one slot has a pad.
    if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleReplayLocked) != 0 && humans > 0)
        rdram_write_u8(rdram, data::pause_disabled + 1, 0xFF);
    if (wrestlers > 2) rdram_write_u8(rdram, data::pause_disabled + 4, 0xFF);
}

// (holder: port + 1, 0 nobody) -> 0 closed, 1 shown, 2 resume, 3 replay, 4 leave
void pause_menu_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t holder = arg_s16(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    // The write position lives in the stack frame, because the drawing calls take the RDRAM
    // address of a word and advance the position there.
    const uint32_t cursor_word = frame.at(0x18);
    const uint32_t k = list_slot(rdram, data::pause_list_index, "pause menu");
    const uint32_t list = rdram_read_u32(rdram, data::pause_lists + 4 * k);
    rdram_write_u32(rdram, cursor_word, list);
    int32_t state = 0;
    bool closed = false;

    if (holder == 0) {
        // Without a holder, the stored direction decides: zero makes this call one more opening
        // step, anything else a closing step.
        const bool closing = rdram_read_s8(rdram, data::pause_direction) != 0;
        call(rdram, ctx, pause_panel_step, {cursor_word, closing ? 0u : 1u});
        if (closing) closed = result(ctx) == 1;
        call(rdram, ctx, pause_menu_draw_items, {cursor_word, 0});
        // pause_menu_draw_items returns 1 in every case, so the direction is now set and the next
        // call without a holder closes the panel. The draw flag is 0 here, so no text is laid over
        // the moving panel.
        rdram_write_u8(rdram, data::pause_direction, uint8_t(result(ctx)));
    } else {
        call(rdram, ctx, pause_panel_step, {cursor_word, 1});
        if (result(ctx) == 0) {
            // Still opening: only the holder's port text shows, in the top band.
            w16(rdram, data::pause_confirm, 0);
            // Reset on each opening step, so a fully opened menu starts on resume with no question
            // pending. The port colours set below take effect once the panel is open and
            // pause_menu_draw_items runs.
            w16(rdram, data::pause_cursor, 0);
            for (uint32_t p = 0; p < pause::kPorts; ++p)
                set_colour(rdram, pause::port(p), int32_t(p) == holder - 1 ? 0 : kNotDrawn);
        } else {
            // A holder outside the four ports has no pad to read.
            const uint16_t pressed = holder >= 1 && holder <= 4
                                         ? rdram_read_u16(rdram, pad_rec(uint32_t(holder - 1)) + game::pad_rec::pressed)
                                         : 0;
            const int32_t cursor = s16(rdram, data::pause_cursor);
            if (s16(rdram, data::pause_confirm) == 0) {
                int32_t c = cursor;
                // Up and down are tested separately; pressed together, both moves run, up first,
                // and the sound plays twice.
                if (pressed & kButtonUp) {
                    c = next_entry(rdram, c, -1);
                    call(rdram, ctx, game::sfx_play, {pause::kSoundMove});
                }
                if (pressed & kButtonDown) {
                    c = next_entry(rdram, c, 1);
                    call(rdram, ctx, game::sfx_play, {pause::kSoundMove});
                }
                w16(rdram, data::pause_cursor, c);
                // Looked up after the move, so the buttons that choose are those of the entry now
                // under the cursor.
                const int32_t h = entry_hint(rdram, c);
                const uint16_t choose =
                    hint_known(h) ? rdram_read_u16(rdram, data::pause_hint_buttons + 2 * uint32_t(h)) : 0;
                if ((pressed & choose) != 0) {
                    call(rdram, ctx, game::sfx_play, {pause::kSoundChoose});
                    switch (c) {
                    case 0: state = 2; break;
                    case 1:
                    // The question opens on answer 2, the one that goes back, so a second quick
                    // press does not end the match.
                    case 2: w16(rdram, data::pause_confirm, 2); break;
                    case 3:
                        rdram_write_u8(rdram, game::data::game_options + kOptionPanelsHidden,
                                       rdram_read_u8(rdram, game::data::game_options + kOptionPanelsHidden) ^ 1);
                        break;
                    case 4:
                        rdram_write_u8(rdram, game::data::game_options + kOptionDisplayOff,
                                       rdram_read_u8(rdram, game::data::game_options + kOptionDisplayOff) ^ 1);
                        // The option byte and the live switch flip together, so the change takes
                        // hold at once and is also kept in the options.
                        w16(rdram, data::hud_display_switch, s16(rdram, data::hud_display_switch) ^ 1);
                        break;
                    default: break;
                    }
                }
            } else {
                // With two answers, up and down do the same thing: 1 becomes 2, and anything else
                // becomes 1.
                if (pressed & (kButtonUp | kButtonDown)) {
                    w16(rdram, data::pause_confirm, s16(rdram, data::pause_confirm) == 1 ? 2 : 1);
                    call(rdram, ctx, game::sfx_play, {pause::kSoundMove});
                }
                if (pressed & kButtonA) {
                    // Read again from memory, since up or down in the same frame may just have
                    // changed the answer.
                    if (s16(rdram, data::pause_confirm) == 1) {
                        // Entry 1 gives 3 for replay and entry 2 gives 4 for leave. The volume is
                        // restored right here, without waiting for the panel to close.
                        state = cursor + 2;
                        call(rdram, ctx, match_end_from_pause);
                        rdram_write_u32(rdram, game::data::result_word, 0);
                        call(rdram, ctx, game::music_set_volume,
                             {uint32_t(int32_t(rdram_read_s8(rdram, data::pause_saved_music)))});
                    } else {
                        w16(rdram, data::pause_confirm, 0);
                    }
                    call(rdram, ctx, game::sfx_play, {pause::kSoundChoose});
                }
            }
            // Drawn after the input is handled, so a move or a changed option shows in the same
            // frame.
            call(rdram, ctx, pause_menu_draw_items, {cursor_word, 1});
        }
    }

    uint32_t at = rdram_read_u32(rdram, cursor_word);
    emit(rdram, at, kEndDl, 0);
    // The view gets the list only after its end command is in place, and it gets the start saved
    // above, not the advanced position.
    rdram_write_u32(rdram, data::pause_view + sn::display_list, list);
    // Turning through three buffers leaves the lists handed over by the last two updates untouched
    // while the next is written.
    rdram_write_u8(rdram, data::pause_list_index, uint8_t((k + 1) % 3));

    if (holder == 0 && closed) {
        // The hidden flag makes this happen once: later calls without a holder also report closed,
        // but find the view already hidden.
        if (!view_hidden(rdram, data::pause_view))
            call(rdram, ctx, game::music_set_volume,
                 {uint32_t(int32_t(rdram_read_s8(rdram, data::pause_saved_music)))});
        view_set_hidden(rdram, data::pause_view, true);
    } else {
        // A hidden view marks the first update of an opening. The level must be saved before it is
        // halved, 100 to 50 for example, and the flag is cleared only afterwards, or each frame
        // would halve the volume again.
        if (view_hidden(rdram, data::pause_view)) {
            call(rdram, ctx, game::music_get_volume);
            const int32_t level = int8_t(result(ctx));
            rdram_write_u8(rdram, data::pause_saved_music, uint8_t(level));
            call(rdram, ctx, game::music_set_volume, {uint32_t(level / 2)});
            call(rdram, ctx, game::sfx_play, {pause::kSoundOpen});
        }
        view_set_hidden(rdram, data::pause_view, false);
        // Any update that has not finished closing returns at least 1, even without a holder; 0
        // means the panel is gone.
        if (state == 0) state = 1;
    }
    set_result_u32(ctx, uint32_t(state));
}

void pause_menu_term::body(uint8_t* rdram, RegisterContext* ctx) {
    // The view lets go of its list before the buffers are freed, so it never points into released
    // memory.
    rdram_write_u32(rdram, data::pause_view + sn::display_list, 0);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t word = data::pause_lists + 4 * k;
        if (const uint32_t b = rdram_read_u32(rdram, word); b != 0) call(rdram, ctx, game::heap_free, {b});
        rdram_write_u32(rdram, word, 0);
    }
    const auto release = [&](uint32_t req) {
        if (const uint32_t image = rdram_read_u32(rdram, req + text_req::image); image != 0)
            call(rdram, ctx, game::text_image_free, {image});
    };
    for (uint32_t i = 0; i < pause::kItems; ++i) release(pause::item(i));
    for (uint32_t p = 0; p < pause::kPorts; ++p) release(pause::port(p));
}

} // namespace match
