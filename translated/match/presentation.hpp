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
constexpr uint32_t kItems = 13, kEntries = 5, kHints = 2, kPorts = 4, kSteps = 6;
constexpr uint32_t kListBytes = 2400;
constexpr uint16_t kSoundMove = 1040, kSoundChoose = 1026, kSoundOpen = 1041;
inline uint32_t item(uint32_t i) { return data::pause_items + text_req::kBytes * i; }
inline uint32_t hint(uint32_t h) { return data::pause_hint_items + text_req::kBytes * h; }
// The port texts follow the two hints: hint numbers 2..5 name them.
inline uint32_t port(uint32_t p) { return hint(kHints + p); }
} // namespace pause

// ---- the in-match text layer and the name banner ----
namespace mtext {
constexpr uint32_t kListBytes = 4096;
constexpr uint32_t kFinishNameFile = 4894;
constexpr int16_t kFullHalfWidth = 239, kBandStep = 24, kBannerFrames = 64;
constexpr uint16_t kSoundName = 1042;
// The name item: the band's top row is its y.
constexpr uint32_t kNameItem = 2;
inline uint32_t banner_item(uint32_t slot, uint32_t i) { return data::banner_items + 36 * slot + text_req::kBytes * i; }
} // namespace mtext

// ---- the results text ----
namespace results {
constexpr uint32_t kPaletteAsset = 892;
constexpr uint32_t kComments = 29;
constexpr uint32_t kLineBytes = 64;
// The result lines: L0..L3 the names, L4 the time and L5 the finish.
constexpr uint32_t kTimeLine = 4, kFinishLine = 5;
inline uint32_t name_line(uint32_t j) { return data::results_lines + text_req::kBytes * j; }
inline uint32_t name_buffer(uint32_t j) { return data::results_line_buffers + 4 * j; }
inline uint32_t badge_quad(uint32_t slot) { return data::results_badge_quads + 40 * slot; }
inline uint32_t image(uint32_t k) { return data::results_images + 8 * k; }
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
