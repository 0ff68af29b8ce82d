// The match's four props: objects a wrestler picks up, holds, drops or hands over, and animated
// effect sprites; their models, effect pictures and scene nodes, their displayed state and the
// requests the match logic writes for them.
#pragma once

#include <cstdint>

#include "hud.hpp"

namespace match {

constexpr uint32_t kProps = 4;

// ---- graphics (overlay bss) ----
constexpr uint32_t kPropEffectBytes = 16;
namespace prop_effect {
constexpr uint32_t lists = 0x00, next = 0x0C, type = 0x0D, step = 0x0E, countdown = 0x0F;
constexpr uint32_t kLists = 3, kListBytes = 512;
} // namespace prop_effect
constexpr uint32_t kPropEffectQuadBytes = 64;
constexpr uint32_t kPropEffectImageCount = 26;
constexpr uint32_t kPropEffectTypes = 8;
// The four model groups: their display-list word, parts, part count and asset lists.
struct PropGroup {
    uint32_t list_word, parts, count, assets, textures, points;
};
inline constexpr PropGroup kPropGroups[4] = {
    {data::prop_group0_list, data::prop_group0_parts, 2, data::prop_assets_01, data::prop_textures_0, 2},
    {data::prop_group1_list, data::prop_group1_parts, 2, data::prop_assets_01, data::prop_textures_1, 2},
    {data::prop_group2_list, data::prop_group2_parts, 3, data::prop_assets_2, data::prop_textures_2, 4},
    {data::prop_group3_list, data::prop_group3_parts, 3, data::prop_assets_3, data::prop_textures_3, 4},
};

// ---- displayed state (overlay bss) ----
constexpr uint32_t kPropStateBytes = 92;
namespace prop_state {
constexpr uint32_t finished = 0x00, points = 0x01, holder = 0x02, kind = 0x03, position = 0x04, angles = 0x10,
                   turn = 0x1C, origin = 0x20, point0 = 0x2C;
constexpr uint32_t kMaxPoints = 4;
} // namespace prop_state

// ---- requests of the match logic ----
constexpr uint32_t kPropRequestBytes = 48;
namespace prop_request {
constexpr uint32_t kept = 0x00, kind = 0x01, holder = 0x02, flags = 0x03, position = 0x04, angles = 0x10,
                   heading = 0x1C, speed = 0x20, speed_change = 0x24, rise = 0x28, rise_change = 0x2C;
constexpr uint8_t kFalling = 0x01, kMoving = 0x06;
} // namespace prop_request
constexpr uint32_t kHoldsProp = 0x4000, kPropFlags = 0xC000; // wrestler_rec +0x18

constexpr uint32_t kAttachNode = 0xE9C, kAttachLayer = 0xEB4; // in a slot's model record

inline uint32_t prop_node(uint32_t p) { return data::prop_nodes + game::scene_node::kBytes * p; }
inline uint32_t prop_effect_rec(uint32_t p) { return data::prop_effects + kPropEffectBytes * p; }
inline uint32_t prop_state_rec(uint32_t p) { return data::prop_states + kPropStateBytes * p; }
inline uint32_t prop_request_rec(uint32_t p) { return data::prop_requests + kPropRequestBytes * p; }

} // namespace match
