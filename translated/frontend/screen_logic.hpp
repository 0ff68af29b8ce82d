// The front end's screen logic: the screen state machine with its start button, the cursor
// navigation and screen history, the menu action dispatcher, the series start and next match, the
// mode set-up screens and the series reset and team set-up; the words they share and the game
// addresses of the routines they call.
#pragma once

#include <cstdint>
#include <span>

#include "menu_state.hpp"
#include "save.hpp"

namespace frontend {

// ---- words of the screen logic ----
namespace sl {
constexpr uint32_t kHistoryEntries = 64;
constexpr int32_t kBack = 0x200, kAction = 0x400, kMatchScreen = 35;
} // namespace sl
// Title layer k of the screens' titles: a u16 every 12 bytes from +8 of the settings presets
// (the table lies over the presets' bytes).
inline uint32_t title_layer_at(uint32_t k) { return data::settings_presets + 8 + 12 * k; }

// Menu sounds.
namespace sound {
constexpr int32_t kConfirm = 1026, kTitleStart = 1027, kValue = 1031, kBack = 1037, kStep = 1039, kJump = 1040;
}

// Element selectability: none of hidden, picked, 0x10 and greyed.
constexpr uint16_t kElUnselectable = 0x0053;

// The id of a screen record's screen (-1 when the address names none).
int32_t screen_id_of(uint32_t screen);
// The element count of a screen record's definition (0 when it has none in RDRAM).
uint32_t screen_element_count(const uint8_t* rdram, uint32_t screen);
// Element i of a screen record, or 0 when the screen has no such element.
uint32_t screen_rec_element(const uint8_t* rdram, uint32_t screen, int32_t i);
// An element's value set to v: committed, raw and previous, the counter v x 128.
void element_set_value(uint8_t* rdram, uint32_t el, int32_t v);
// One history pop (the depth lowered by one while above 0).
void history_pop(uint8_t* rdram);
// A request posted: its code, the counter 0.
void post_request(uint8_t* rdram, int32_t code);

// The state machine's per-screen switches (the pre-work, the input work, the B table, the entry
// work and the after-work). Screens without their work do nothing in them.
void screen_pre_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen);
// The input work's next-screen value (-1 none); `ended` when a case raised a request and the
// frame ends.
int32_t screen_input_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, bool& ended);
// What B does on an element without its own B code: the next-screen value (-1 ignored or the
// cursor jumped, 512 back, or a screen to go forward to).
int32_t screen_b_table(uint8_t* rdram, RegisterContext* ctx, uint32_t screen);
void screen_entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id);
// `el` is the current element as the frame took it, before the cursor moved.
void screen_after_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t el);

// Layer n shown for this frame, as the screens show their layers.
inline void show_layer(uint8_t* rdram, RegisterContext* ctx, uint32_t n) {
    call(rdram, ctx, layout_show_layer, {n, 0});
}
// An element's committed, raw and previous values.
inline int32_t el_value(const uint8_t* rdram, uint32_t el) { return rdram_read_s8(rdram, el + element_rec::target); }
inline int32_t el_raw(const uint8_t* rdram, uint32_t el) { return rdram_read_s8(rdram, el + element_rec::requested); }
inline int32_t el_previous(const uint8_t* rdram, uint32_t el) { return rdram_read_s8(rdram, el + element_rec::shown); }
// Element i of screen id, or 0 when the screen has no such element (logged, at most once per
// screen and index).
uint32_t screen_element(const uint8_t* rdram, uint32_t id, int32_t i);

// Character-select screens 23 and 24 in the per-screen switches (the character-select work).
void select_pre_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen);
int32_t select_input_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, bool& ended);
void select_entry_work(uint8_t* rdram, RegisterContext* ctx, int32_t id);
void select_after_work(uint8_t* rdram, RegisterContext* ctx, uint32_t screen, uint32_t frame_el);

} // namespace frontend
