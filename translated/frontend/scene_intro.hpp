// The front end's 3-D scene (stage and blobs), its character model slots and model view, the
// intro's venue and the intro sequence: the words and records their routines share.
#pragma once

#include <cstdint>

#include "fe.hpp"
#include "layers.hpp" // layout_show_item
#include "save.hpp"   // sdk::os_bcopy

namespace frontend {

// ---- 3-D scene ----
constexpr uint32_t kSceneFixedNode = 0x800DE700;
constexpr uint32_t kBlobVertices = 0x800DE7E0; // 2 blocks of 8 vertices
constexpr uint32_t kBlobRecs = 0x800DE400, kBlobNodes = 0x800DA200;
constexpr uint32_t kBlobCount = 48, kBlobNodeBytes = 0x160, kBlobRecBytes = 16, kBlobBlockBytes = 0x80;
constexpr uint32_t kBlobBuffer = 0x800C2430, kBlobClock = 0x800C2434;
constexpr uint32_t kBlobTriangles = 0x800C23F8;
constexpr uint32_t kFixedVertices = 0x800C22C0, kFixedDl = 0x800C23B0;
// Rim angle factors (degrees times the second over the first), heading spread, fade factor,
// group angle step: doubles of the overlay's data.
constexpr uint32_t kRimDivisor = 0x800D9580, kRimFactor = 0x800D9588, kBlobSpread = 0x800D9590, kBlobFade = 0x800D9598,
                   kStageGroupStep = 0x800D95A0;
namespace blob_rec {
constexpr uint32_t progress = 0x00, speed = 0x04, x = 0x08, z = 0x0C;
}
inline uint32_t blob_node(uint32_t i) { return kBlobNodes + kBlobNodeBytes * i; }
inline uint32_t blob_rec_at(uint32_t i) { return kBlobRecs + kBlobRecBytes * i; }
inline uint32_t stage_node(uint32_t k) { return kScene + game::scene_node::kBytes * k; }

// ---- model slots ----
constexpr uint32_t kModelBlockWord = 0x800EF674, kViewMode = 0x800EF684, kModelCount = 0x800F6ED0,
                   kLightCount = 0x800D9564, kLightPosition = 0x800F6EC0;
constexpr uint32_t kModelSlotBytes = 1704, kModelBlockBytes = 0x1AA0;
constexpr uint32_t kGroupAssetTables = 0x800D94D4, kGroupAssetTableCount = 15;
constexpr uint32_t kActionMotions = 0x800D923E;
constexpr uint32_t kMotionTableBit3 = 0x800D9538, kMotionTableBit4 = 0x800D9544, kMotionTableBit5 = 0x800D9550,
                   kMotionTablePlain = 0x800D952C;
constexpr uint32_t kMenuModelZ = 0x800DA1C0, kLightD1 = 0x800DA1C8, kLightF1 = 0x800DA1D0, kLightD2 = 0x800DA1D8,
                   kLightF2 = 0x800DA1E0;
constexpr uint32_t kLightGainByte = 0x800D9524, kLightBaseByte = 0x800D9528, kStickLockWord = 0x800D9520;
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
constexpr uint32_t kVenueKind = 0x800E88E4, kVenueStyle = 0x800E88E2, kVenuePairs = 0x800E88E0,
                   kCrowdPhase = 0x800D9234;
constexpr uint32_t kGroupADl = 0x800E8168, kGroupARecs = 0x800E8170, kGroupBDl = 0x800E8238, kGroupBRecs = 0x800E8240,
                   kCrowdADl = 0x800E8290, kCrowdARecs = 0x800E8298, kCrowdBDl = 0x800E85B8, kCrowdBRecs = 0x800E85C0;
constexpr uint32_t kVenueNodes = 0x800E6A08, kVenueModels = 0x800E7DD0, kCrowdRoot = 0x800E64E0,
                   kCrowdSections = 0x800E65BC;
constexpr uint32_t kVenueNodeCount = 23, kCrowdMaxParts = 20, kVenueKinds = 9;
constexpr uint32_t kGroupAAssets = 0x800D907C, kGroupATextures = 0x800D9100, kGroupBAssets = 0x800D9124,
                   kGroupBTextures = 0x800D912C, kRopeHeights = 0x800D9034, kRopeSetOfKind = 0x800D9038,
                   kRopeAssets = 0x800D9044, kRopeAssets2 = 0x800D904C, kRopeTextures = 0x800D9054,
                   kRopeTextures2 = 0x800D905C, kRopePalettes = 0x800D9064, kCrowdParts = 0x800D9150,
                   kCrowdAssets = 0x800D915C, kCrowdATextures = 0x800D9180, kCrowdBTextures = 0x800D91A4;
constexpr uint32_t kHungBias = 0x800DA1A0, kSideStep = 0x800DA1A8, kCrowdBias = 0x800DA1B0, kCrowdStep = 0x800DA1B8;
constexpr uint32_t kHungAsset = 880, kHungTexture = 882, kHungPalette = 881, kPostTopAsset = 874;
inline uint32_t venue_node(uint32_t m) { return kVenueNodes + game::scene_node::kBytes * m; }
inline uint32_t venue_model(uint32_t m) { return kVenueModels + game::model_rec::kBytes * m; }
inline uint32_t crowd_section(uint32_t i) { return kCrowdSections + game::scene_node::kBytes * (i - 1); }

// ---- intro ----
constexpr uint32_t kIntroDlBase = 0x800E61D0, kIntroDlCursor = 0x800E61D4, kIntroDlIndex = 0x800E61D8;
constexpr uint32_t kIntroRoot = 0x800E61E0, kIntroHeaderNode = 0x800E62C0, kIntroFrameNode = 0x800E63A0;
constexpr uint32_t kIntroActors = 0x800E6480, kIntroStep = 0x800E64C8, kIntroStepTime = 0x800E64CC;
constexpr uint32_t kIntroSteps = 0x800D8150, kIntroCaptions = 0x800D8BC8;
constexpr uint32_t kIntroStepBytes = 40, kIntroCaptionBytes = 20, kIntroActorBytes = 32;
constexpr uint32_t kIntroDlBytes = 0x10000, kIntroDlHalf = 0x8000;
constexpr uint32_t kMoveFactors = 0x800DA180; // 4 doubles, movement kinds 1..4
constexpr uint32_t kTitlePicture = 0x80040BC0;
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
inline uint32_t intro_actor_at(uint32_t k) { return kIntroActors + kIntroActorBytes * k; }
inline uint32_t intro_step_at(uint32_t s) { return kIntroSteps + kIntroStepBytes * s; }
inline uint32_t intro_caption_at(uint32_t i) { return kIntroCaptions + kIntroCaptionBytes * i; }

// SDK sine and cosine by address (f12 in, f0 out).
float sdk_sinf(uint8_t* rdram, RegisterContext* ctx, float radians);
float sdk_cosf(uint8_t* rdram, RegisterContext* ctx, float radians);

} // namespace frontend
