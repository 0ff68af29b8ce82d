// The front end's 3-D scene (stage and blobs), its character model slots and model view, the
// intro's venue and the intro sequence: the words and records their routines share.
#pragma once

#include <cstdint>

#include "fe.hpp"
#include "layers.hpp" // layout_show_item
#include "save.hpp"   // sdk::os_bcopy

namespace frontend {

// ---- 3-D scene ----
constexpr uint32_t kBlobCount = 48, kBlobNodeBytes = 0x160, kBlobRecBytes = 16, kBlobBlockBytes = 0x80;
// Rim angle factors (degrees times the second over the first), heading spread, fade factor,
// group angle step: doubles of the overlay's data.
namespace blob_rec {
constexpr uint32_t progress = 0x00, speed = 0x04, x = 0x08, z = 0x0C;
}
inline uint32_t blob_node(uint32_t i) { return data::scene_blob_nodes + kBlobNodeBytes * i; }
inline uint32_t blob_rec_at(uint32_t i) { return data::scene_blob_recs + kBlobRecBytes * i; }
inline uint32_t stage_node(uint32_t k) { return data::fe_scene + game::scene_node::kBytes * k; }

// ---- model slots ----
constexpr uint32_t kModelSlotBytes = 1704, kModelBlockBytes = 0x1AA0;
constexpr uint32_t kGroupAssetTableCount = 15;
constexpr int32_t kMotionIdBase = 5493, kMotionIdsFrom = 4935;
namespace model_slot {
constexpr uint32_t character = 0x00, variant = 0x02, looks = 0x04, built = 0x0E, wanted = 0x10, variant_built = 0x12,
                   variant_wanted = 0x14, looks_wanted = 0x16, countdown = 0x20, motion_request = 0x22, motion = 0x24,
                   frame = 0x26, frame_given = 0x28, display = 0x2C, x = 0x30, y = 0x34, z = 0x38, facing = 0x3C,
                   first_asset = 0x40, motion_flags = 0x64, second_asset = 0x68;
constexpr uint32_t kFirstAssetRoom = second_asset - first_asset, kSecondAssetRoom = kModelSlotBytes - second_asset;
} // namespace model_slot
constexpr int32_t kShown = 4, kHidden = 0x80;
// Slot n's record, or 0 while the model block is missing (its allocation failed) or n lies
// outside 0..3 (logged, naming the routine).
uint32_t model_slot_at(const uint8_t* rdram, int32_t n, const char* routine);

// ---- intro venue ----
constexpr uint32_t kVenueNodeCount = 23, kCrowdMaxParts = 20, kVenueKinds = 9;
constexpr uint32_t kHungAsset = 880, kHungTexture = 882, kHungPalette = 881, kPostTopAsset = 874;
inline uint32_t venue_node(uint32_t m) { return data::venue_nodes + game::scene_node::kBytes * m; }
inline uint32_t venue_model(uint32_t m) { return data::venue_models + game::model_rec::kBytes * m; }
inline uint32_t crowd_section(uint32_t i) { return data::venue_crowd_sections + game::scene_node::kBytes * (i - 1); }

// ---- intro ----
constexpr uint32_t kIntroStepBytes = 40, kIntroCaptionBytes = 20, kIntroActorBytes = 32;
constexpr uint32_t kIntroDlBytes = 0x10000, kIntroDlHalf = 0x8000;
constexpr int32_t kFirstStageFrames = 227, kSkipFrom = 77, kSecondMusicFrom = 198;
constexpr uint16_t kSkipButtons = 0xF03F;
constexpr uint16_t kCaptionCommand = 0x8000;
namespace intro_actor {
constexpr uint32_t x = 0x00, y = 0x04, z = 0x08, facing = 0x0C, id = 0x10, next_id = 0x14, action = 0x18, start = 0x1C;
}
namespace intro_step_rec {
constexpr uint32_t id = 0x00, action = 0x02, start = 0x04, duration = 0x06, x = 0x08, z = 0x0A, facing = 0x0C,
                   movement = 0x0E, half1 = 0x10, fade = 0x20, view = 0x22;
constexpr uint32_t captions_first = 0x02, captions_count = 0x04;
} // namespace intro_step_rec
namespace intro_caption {
constexpr uint32_t item = 0x00, in_start = 0x02, in_end = 0x03, out_start = 0x04, out_end = 0x05, x0 = 0x06, y0 = 0x08,
                   p0 = 0x0A, x1 = 0x0C, y1 = 0x0E, p1 = 0x10, move_start = 0x12, move_end = 0x13;
}
inline uint32_t intro_actor_at(uint32_t k) { return data::intro_actors + kIntroActorBytes * k; }
inline uint32_t intro_step_at(uint32_t s) { return data::intro_steps + kIntroStepBytes * s; }
inline uint32_t intro_caption_at(uint32_t i) { return data::intro_captions + kIntroCaptionBytes * i; }

// SDK sine and cosine by address (f12 in, f0 out).
float sdk_sinf(uint8_t* rdram, RegisterContext* ctx, float radians);
float sdk_cosf(uint8_t* rdram, RegisterContext* ctx, float radians);

} // namespace frontend
