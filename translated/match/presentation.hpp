// The match's presentation in screen space: the pause menu, the in-match text layer with its name
// banner, and the results text. Their globals and records by game address, the overlay-data
// tables they read, and the few host helpers the three share.
#pragma once

#include <cstdint>

#include "match.hpp"

namespace match {

// text_image_req: one line of rendered text the text-image drawer appends.
namespace text_req {
constexpr uint32_t colour = 0x00, align = 0x02, x = 0x04, y = 0x06, image = 0x08;
constexpr uint32_t kBytes = 12;
} // namespace text_req
constexpr int16_t kNotDrawn = -1;

// ---- the pause menu ----
namespace pause {
// Overlay data, initial values from the ROM image.
constexpr uint32_t step = 0x800E8DBC;        // s8, panel animation step 0..6
constexpr uint32_t list_index = 0x800E8DC0;  // s8, display-list buffer 0..2
constexpr uint32_t direction = 0x800E8DC4;   // s8, 0 opens while nobody holds the menu
constexpr uint32_t saved_music = 0x800E8DC8; // s8
// Overlay bss.
constexpr uint32_t view = 0x800F2700;
constexpr uint32_t lists = 0x800F27E0; // three words
constexpr uint32_t items = 0x800F27F0; // 13 text_image_req
constexpr uint32_t hints = 0x800F2890; // hints 0, 1, then ports 0..3
constexpr uint32_t ports = 0x800F28A8;
constexpr uint32_t confirm = 0x800F28DA;   // s16: 0 choosing, 1 yes marked, 2 no marked
constexpr uint32_t cursor = 0x800F28DC;    // s16 entry 0..4
constexpr uint32_t disabled = 0x800F28E0;  // 5 s8
constexpr uint32_t shown = 0x800F28E8;     // 5 s16
constexpr uint32_t hint_of = 0x800F28F8;   // 5 s16
constexpr uint32_t humans = 0x800F2902;    // s16
constexpr uint32_t wrestlers = 0x800F2904; // s16
// Content tables of the overlay's data.
constexpr uint32_t item_texts = 0x800E8D40, item_ys = 0x800E8D74, hint_texts = 0x800E8D90, entry_hints = 0x800E8D98,
                   hint_buttons = 0x800E8DA0, port_texts = 0x800E8DA4, panel_sizes = 0x800E8DB4, view_bias = 0x800E9584;
constexpr uint32_t kItems = 13, kEntries = 5, kHints = 2, kPorts = 4, kSteps = 6;
constexpr uint32_t kListBytes = 2400;
constexpr uint16_t kSoundMove = 1040, kSoundChoose = 1026, kSoundOpen = 1041;
inline uint32_t item(uint32_t i) { return items + text_req::kBytes * i; }
inline uint32_t hint(uint32_t h) { return hints + text_req::kBytes * h; }
inline uint32_t port(uint32_t p) { return ports + text_req::kBytes * p; }
} // namespace pause
// Options the menu changes in the set-up block, read by the HUD.
namespace setup {
constexpr uint32_t panels_hidden = 0x80072C1E, display_off = 0x80072C1D;
constexpr uint32_t time_records = 0x80072C44, time_choice = 0x80072C80;
} // namespace setup

// ---- the in-match text layer and the name banner ----
namespace mtext {
constexpr uint32_t view = 0x800F23D0;
constexpr uint32_t view_bias = 0x800E9094;
constexpr uint32_t lists = 0x800F24B0;        // three words
constexpr uint32_t list_index = 0x800E8D38;   // s8 of the overlay's data
constexpr uint32_t finish_names = 0x800F24C0; // word: the finish-name text's buffer
constexpr uint32_t kListBytes = 4096;
constexpr uint32_t kFinishNameFile = 4894;
// The banner.
constexpr uint32_t banner_items = 0x800F25D8; // 3 text_image_req per slot
constexpr uint32_t item_xs = 0x800E8D24, item_ys = 0x800E8D2C;
constexpr uint32_t banner_slot = 0x800F2668;   // s16, -1 none
constexpr uint32_t banner_frames = 0x800F266A; // s16
constexpr uint32_t band_top = 0x800E8D30;      // s16
constexpr uint32_t half_width = 0x800E8D34;    // s16
constexpr int16_t kFullHalfWidth = 239, kBandStep = 24, kBannerFrames = 64;
constexpr uint16_t kSoundName = 1042;
inline uint32_t banner_item(uint32_t slot, uint32_t i) { return banner_items + 36 * slot + text_req::kBytes * i; }
} // namespace mtext

// ---- the results text ----
namespace results {
constexpr uint32_t headline = 0x800F2670, line_b = 0x800F2680;
constexpr uint32_t names = 0x800F2690; // L0..L3, then L4 time and L5 finish
constexpr uint32_t time_line = 0x800F26C0, finish_line = 0x800F26CC;
constexpr uint32_t headline_buffer = 0x800F267C, line_b_buffer = 0x800F268C, line_buffers = 0x800F26D8;
constexpr uint32_t score = 0x800F26F2;  // s16, -1 while not built
constexpr uint32_t drawn = 0x800F26F0;  // u16
constexpr uint32_t images = 0x800F24C8; // 4 image_rec: winner badge, loser badge, left, right bracket
constexpr uint32_t badge_quads = 0x800F24E8, left_bracket = 0x800F2588, right_bracket = 0x800F25B0;
constexpr uint32_t xs = 0x800E8CFC, ys = 0x800E8D08, rows = 0x800E8D14, image_assets = 0x800E8D1C;
constexpr uint32_t kPaletteAsset = 892;
constexpr uint32_t comments = 0x800E8C70; // 29 string words
constexpr uint32_t kComments = 29;
constexpr uint32_t finish_8000 = 0x800E8CE4, finish_10000 = 0x800E8CE8, finish_e0000 = 0x800E8CEC,
                   finish_4000 = 0x800E8CF0, finish_800 = 0x800E8CF4, finish_400 = 0x800E8CF8;
constexpr uint32_t no_finish_line = 0x800E9358, team_joiner = 0x800E9360, team_end = 0x800E9364,
                   line_b_end = 0x800E9368, minutes_end = 0x800E9378, seconds_end = 0x800E9380, third_end = 0x800E9384;
constexpr uint32_t bracket_scale = 0x800E9388, badge_scale = 0x800E9390; // f64, f32
constexpr uint32_t kLineBytes = 64;
constexpr uint32_t hud_title_done = 0x800F23BA; // s16 of the HUD
inline uint32_t name_line(uint32_t j) { return names + text_req::kBytes * j; }
inline uint32_t name_buffer(uint32_t j) { return line_buffers + 4 * j; }
inline uint32_t badge_quad(uint32_t slot) { return badge_quads + 40 * slot; }
inline uint32_t image(uint32_t k) { return images + 8 * k; }
} // namespace results
constexpr uint32_t kResultFinishKinds = 0x400 | 0x4000 | 0xE0000 | 0x10000 | 0x8000 | 0x800;
constexpr uint16_t kRulePairs = 0x0200, kRuleReplayLocked = 0x1000, kRuleWinnerLine = 0x4000;

// The screen-space view of the menu and the text layer: node id 5 at the origin, one render item,
// listed, LookAt x Ortho for a 480 x 240 screen with y down, hidden, sort weight from `bias_at`.
void screen_view_init(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t bias_at);
// The render record's hidden bit of a view (a view without one counts as hidden).
bool view_hidden(const uint8_t* rdram, uint32_t node);
void view_set_hidden(uint8_t* rdram, uint32_t node, bool hidden);
// Whether the text-image drawer's commands for the request fit in what is left of the display
// list the cursor word points into (one of the three buffers of `bytes` at the words `lists`),
// with room kept for the list's closing commands. A text too large for it is left out, with one
// log line for the run, instead of writing past the buffer.
bool text_fits(uint8_t* rdram, uint32_t cursor_word, uint32_t lists, uint32_t bytes, uint32_t req);
// Width (+0x10) and height (+0x0E) of a text image, 0 for none.
int16_t text_image_width(const uint8_t* rdram, uint32_t image);
int16_t text_image_height(const uint8_t* rdram, uint32_t image);

} // namespace match
