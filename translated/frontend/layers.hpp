// The layer manager, the 2-D frame pass with its backdrop, the slot-name panel and the element-draw
// dispatcher: routines, records and words.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// Active-layout table: a heap block of 96 entries.
constexpr uint32_t kActiveTableWord = 0x800DEA18;
constexpr uint32_t kActiveEntries = 96;
namespace active {
constexpr uint32_t list = 0x00, ramp = 0x04, show = 0x06, asked = 0x08;
constexpr uint32_t kBytes = 12;
} // namespace active
// Show flags.
constexpr uint32_t kShowInstant = 0x0001, kShowSlow = 0x0002, kShowFast = 0x0004, kShowVanish = 0x0008,
                   kShowByWord = 0x8000;
// Instances: one-item layout lists.
constexpr uint32_t kInstances = 0x800DEA20, kInstanceCount = 64;
namespace instance {
constexpr uint32_t items = 0x00, count = 0x04, word = 0x08, x = 0x0C, y = 0x0E, flags = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace instance
// Layer records and groups.
constexpr uint32_t kLayerRecords = 0x800CB544, kLayerGroupWords = 0x800CBC2C;
constexpr uint32_t kLayers = 244, kLayerNumbers = 340, kRefusedLayer = 243;
inline uint32_t layer_record(uint32_t n) { return kLayerRecords + 8 * n; }
constexpr uint32_t kTextFile = 4894;

// Frame-pass words.
constexpr uint32_t kCaptionWord = 0x800DEF24, kCaptionAlpha = 0x800DEF28, kBackdropFadeV = 0x800DEF38,
                   kBackdropFadeU = 0x800DEF3C;
// Backdrop panels (s16): offsets, targets, speeds.
constexpr uint32_t kPanelP0 = 0x800DEF2C, kPanelP1 = 0x800DEF2E, kPanelT0 = 0x800DEF30, kPanelT1 = 0x800DEF32,
                   kPanelS0 = 0x800DEF34, kPanelS1 = 0x800DEF36;
// Backdrop images and the intro table.
constexpr uint32_t kIntroTable = 0x800CE114, kIntroLastImage = 0x800CE164, kBackdropI1 = 0x800CE178,
                   kBackdropI2 = 0x800CE18C, kBackdropI3 = 0x800CE1A0;
namespace backdrop_image {
constexpr uint32_t first = 0x00, in_end = 0x02, out_start = 0x04, last = 0x06, image = 0x08, row_width = 0x0A,
                   width = 0x0C, height = 0x0E, red = 0x10, green = 0x11, blue = 0x12;
constexpr uint32_t kBytes = 20;
} // namespace backdrop_image
// The static lists the pass calls.
constexpr uint32_t kFrameSetupDl = 0x800CE1B8, kFrameSecondDl = 0x800CE2B8, kPanelVerticesDl = 0x800CE430,
                   kHeaderDl = 0x800CE5F0;
// Screen header state.
constexpr uint32_t kHeaderShown = 0x800CE5D8, kHeaderAlpha = 0x800CE5DC, kHeaderScrollCopy = 0x800CE5E0;
constexpr uint32_t kIntroWord = 0x80040BC0, kFeStateWord = 0x800EF684;
// Slot-name panel.
constexpr uint32_t kPanelImageId = 0x800C6326, kPanelVertices = 0x800CE2D8, kSlotXDivisor = 0x800D9628,
                   kStripStepNumerator = 0x800D9620;

// Dispatcher tables.
constexpr uint32_t kDefaultPictures = 0x800C6300, kPictures55 = 0x800C632C, kPictures52 = 0x800C6332,
                   kPictures53 = 0x800C6340, kKindDescriptors = 0x800C6358, kFrameDescriptors0C = 0x800C6410,
                   kFrameDescriptors0CHigh = 0x800C6420, kSymbolDescriptors = 0x800C6458,
                   kElemLabelStrings = 0x800C64F8, kStringPairRows = 0x800D43CC;
// The default-picture table ends where the kinds' descriptors begin.
constexpr uint32_t kDefaultPictureCount = (kKindDescriptors - kDefaultPictures) / 2;
constexpr uint32_t kMatchTypeHalf = 0x80071168, kLeaguePoints = 0x80071184;
constexpr uint32_t kCustomName1 = 0x80071CE8, kCustomName2 = 0x80071D0A;

} // namespace frontend
