// The match's four props: objects a wrestler picks up, holds, drops or hands over, and animated
// effect sprites; their models, effect pictures and scene nodes, their displayed state and the
// requests the match logic writes for them.
#pragma once

#include <cstdint>

#include "hud.hpp"

namespace match {

constexpr uint32_t kProps = 4;

// ---- graphics (overlay bss) ----
constexpr uint32_t kPropNodes = 0x800EE6E0;
constexpr uint32_t kPropEffects = 0x800EEA50, kPropEffectBytes = 16;
namespace prop_effect {
constexpr uint32_t lists = 0x00, next = 0x0C, type = 0x0D, step = 0x0E, countdown = 0x0F;
constexpr uint32_t kLists = 3, kListBytes = 512;
} // namespace prop_effect
constexpr uint32_t kPropEffectQuadWord = 0x800EEC40, kPropEffectQuadBytes = 64;
constexpr uint32_t kPropEffectImages = 0x800EEC48, kPropEffectImageCount = 26;
constexpr uint32_t kPropEffectTypes = 8;
// The four model groups: their display-list word, parts, part count and asset lists.
struct PropGroup {
    uint32_t list_word, parts, count, assets, textures, points;
};
inline constexpr PropGroup kPropGroups[4] = {
    {0x800EEA90, 0x800EEA98, 2, 0x800E88A0, 0x800E88A4, 2},
    {0x800EEAE8, 0x800EEAF0, 2, 0x800E88A0, 0x800E88A8, 2},
    {0x800EEB40, 0x800EEB48, 3, 0x800E88AC, 0x800E88B4, 4},
    {0x800EEBC0, 0x800EEBC8, 3, 0x800E88BC, 0x800E88C4, 4},
};

// ---- displayed state (overlay bss) ----
constexpr uint32_t kPropStates = 0x800EED18, kPropStateBytes = 92;
namespace prop_state {
constexpr uint32_t finished = 0x00, points = 0x01, holder = 0x02, kind = 0x03, position = 0x04, angles = 0x10,
                   turn = 0x1C, origin = 0x20, point0 = 0x2C;
constexpr uint32_t kMaxPoints = 4;
} // namespace prop_state

// ---- requests of the match logic ----
constexpr uint32_t kPropRequests = 0x800F42C0, kPropRequestBytes = 48;
namespace prop_request {
constexpr uint32_t kept = 0x00, kind = 0x01, holder = 0x02, flags = 0x03, position = 0x04, angles = 0x10,
                   heading = 0x1C, speed = 0x20, speed_change = 0x24, rise = 0x28, rise_change = 0x2C;
constexpr uint8_t kFalling = 0x01, kMoving = 0x06;
} // namespace prop_request
constexpr uint32_t kPropOfSlot = 0x800F4380;                 // s8 per wrestler slot
constexpr uint32_t kHoldsProp = 0x4000, kPropFlags = 0xC000; // wrestler_rec +0x18

// ---- the overlay's data ----
namespace prop_tab {
constexpr uint32_t point_x = 0x800E8880, point_z = 0x800E8890; // s8, 4 per kind
constexpr uint32_t steps = 0x800E88CC, first_image = 0x800E88D4, red = 0x800E88DC, green = 0x800E88E4,
                   blue = 0x800E88EC, alpha = 0x800E88F4; // u8 per effect type
constexpr uint32_t random_types = 0x800E88FC;             // u8[8]
constexpr uint32_t pose_to_angle = 0x800E8E78, layer_height = 0x800E8E80, angle_to_degrees = 0x800E8E88; // f64
} // namespace prop_tab

constexpr uint32_t kPropTint = 0x80068E28;                    // u16 per prop, main segment
constexpr uint32_t kAttachNode = 0xE9C, kAttachLayer = 0xEB4; // in a slot's model record

inline uint32_t prop_node(uint32_t p) { return kPropNodes + game::scene_node::kBytes * p; }
inline uint32_t prop_effect_rec(uint32_t p) { return kPropEffects + kPropEffectBytes * p; }
inline uint32_t prop_state_rec(uint32_t p) { return kPropStates + kPropStateBytes * p; }
inline uint32_t prop_request_rec(uint32_t p) { return kPropRequests + kPropRequestBytes * p; }

} // namespace match
