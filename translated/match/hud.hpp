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

// ---- the HUD's globals (their addresses are in data.inc, hud_*) ----
namespace hud {
constexpr uint32_t kQuadBytes = 40, kImageBytes = 8, kPanelBytes = 12;
constexpr uint32_t kBannerListBytes = 2560;
constexpr uint32_t kClockNodes = 5, kClockImages = 11, kBannerImages = 23, kPanelImages = 10, kPlatePalettes = 6;
} // namespace hud

// hud_panel_rec fields the set-up writes.
namespace hud_panel {
constexpr uint32_t code = 0x00, x = 0x08, y = 0x0A;
}

// Bytes of game::data::match_settings the HUD reads: setting 0 picks the callout schedule, setting
// 6 the two-digit count's limit.
constexpr uint32_t kSettingSchedule = 0, kSettingLongCount = 6;

inline uint32_t quad_at(uint32_t base, uint32_t i) { return base + hud::kQuadBytes * i; }
inline uint32_t view_at(uint32_t base, uint32_t i) { return base + game::scene_node::kBytes * i; }
inline uint32_t image_at(uint32_t base, uint32_t i) { return base + hud::kImageBytes * i; }

} // namespace match
