// The match HUD's memory and its pictures: the 40-byte quads (a model record used as a texture
// record) shown through screen-space views, the HUD's globals in the overlay's bss, and the
// layout tables of the overlay's data the set-up reads.
#pragma once

#include <cstdint>
#include <span>

#include "match.hpp"

namespace match {

// hud_quad: a model record used as a texture record.
namespace hud_quad {
using namespace game::model_rec;
constexpr uint32_t head = material, geometry = triangles; // the two display lists
constexpr uint32_t kVertexBytes = 64, kGeometryBytes = 96, kHeadBytes = 512;
} // namespace hud_quad

// A render record's first word: bit 0x80 hides the node.
constexpr uint32_t kHidden = 0x80;

// ---- the HUD's globals ----
namespace hud {
constexpr uint32_t banner_node = 0x800EEE90, banner_lists = 0x800EEF70, banner_images = 0x800EEF80;
constexpr uint32_t banner_state = 0x800EF038; // s16 x4, then two bytes
constexpr uint32_t clock_nodes = 0x800EF048, clock_images = 0x800EF498;
constexpr uint32_t pin_view_front = 0x800EF4F0, pin_view_back = 0x800EF5D0, pin_front = 0x800EF6B0,
                   pin_back = 0x800EF728, pin_shown = 0x800EF7A0;
constexpr uint32_t count_view_front = 0x800EF7A8, count_view_back = 0x800EF960, count_front = 0x800EFB18,
                   count_back = 0x800EFE38, count_value = 0x800F015A;
constexpr uint32_t caption_view_a = 0x800F0168, caption_view_b = 0x800F0248, caption_front = 0x800F0328,
                   caption_back = 0x800F0378;
constexpr uint32_t callout_a_view_front = 0x800F03D0, callout_a_view_back = 0x800F04B0, callout_a_front = 0x800F0590,
                   callout_a_back = 0x800F06A8, callout_a_entry = 0x800F07C0, callout_a_delay = 0x800F07C2;
constexpr uint32_t callout_b_view_front = 0x800F07C8, callout_b_view_back = 0x800F08A8, callout_b_front = 0x800F0988,
                   callout_b_back = 0x800F0AA0, callout_b_entry = 0x800F0BB8;
constexpr uint32_t title_view_front = 0x800F0BC0, title_view_back = 0x800F0D78, title_front = 0x800F0F30,
                   title_back = 0x800F0FA8, title_frame = 0x800F1020;
constexpr uint32_t panel_views = 0x800F1028, panel_images = 0x800F1398, panel_quads = 0x800F13E8,
                   panel_marks = 0x800F1488, panel_recs = 0x800F1490;
constexpr uint32_t plate_views = 0x800F14C0, plate_images = 0x800F1830, plate_palettes = 0x800F1850,
                   plate_quads = 0x800F1880;
constexpr uint32_t end_views = 0x800F1920, end_image_a = 0x800F1C90, end_image_b = 0x800F1C98, end_quads_a = 0x800F1CA0,
                   end_quads_b = 0x800F1D40, bar_views = 0x800F1DE0, bar_quads = 0x800F2150;
constexpr uint32_t participants = 0x800F23B0, panels_cleared = 0x800F23B2, title_done = 0x800F23BA;
constexpr uint32_t kQuadBytes = 40, kImageBytes = 8, kPanelBytes = 12;
constexpr uint32_t kBannerListBytes = 2560;
constexpr uint32_t kClockNodes = 5, kClockImages = 11, kBannerImages = 23, kPanelImages = 10, kPlatePalettes = 6;
} // namespace hud
constexpr uint32_t kHudTitleDone = hud::title_done;

// hud_panel_rec fields the set-up writes.
namespace hud_panel {
constexpr uint32_t code = 0x00, x = 0x08, y = 0x0A;
}

// Layout tables and constants of the overlay's data.
namespace hud_tab {
constexpr uint32_t caption_textures = 0x800E8ADC;                              // T, s16[2]
constexpr uint32_t callout_a_front = 0x800E8A0C;                               // A, s16[7]
constexpr uint32_t callout_a_back = 0x800E89FC;                                // B, s16[7]
constexpr uint32_t callout_b = 0x800E8A2C;                                     // L, s16[7]
constexpr uint32_t title = 0x800E8AE0;                                         // M, s16[3]
constexpr uint32_t plate_offsets_a = 0x800E8AF8, plate_offsets_b = 0x800E8B00; // s8, by pad word 0..4
constexpr uint32_t panel_x = 0x800E8B08, panel_y = 0x800E8B10;                 // s16[4]
constexpr uint32_t sprite_bias = 0x800E8E90, view_bias = 0x800E8E94;           // f32
} // namespace hud_tab

namespace setup {
constexpr uint32_t display_switch_off = 0x80072C1D, panels_off = 0x80072C1E;
}

inline uint32_t quad_at(uint32_t base, uint32_t i) { return base + hud::kQuadBytes * i; }
inline uint32_t view_at(uint32_t base, uint32_t i) { return base + game::scene_node::kBytes * i; }
inline uint32_t image_at(uint32_t base, uint32_t i) { return base + hud::kImageBytes * i; }

} // namespace match
