// The layer manager, the 2-D frame pass with its backdrop, the slot-name panel and the element-draw
// dispatcher: routines, records and words.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// Active-layout table: a heap block of 96 entries.
constexpr uint32_t kActiveEntries = 96;
namespace active {
constexpr uint32_t list = 0x00, ramp = 0x04, show = 0x06, asked = 0x08;
constexpr uint32_t kBytes = 12;
} // namespace active
// Show flags.
constexpr uint32_t kShowInstant = 0x0001, kShowSlow = 0x0002, kShowFast = 0x0004, kShowVanish = 0x0008,
                   kShowByWord = 0x8000;
// Instances: one-item layout lists.
constexpr uint32_t kInstanceCount = 64;
namespace instance {
constexpr uint32_t items = 0x00, count = 0x04, word = 0x08, x = 0x0C, y = 0x0E, flags = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace instance
// Layer records and groups.
constexpr uint32_t kLayers = 244, kLayerNumbers = 340, kRefusedLayer = 243;
inline uint32_t layer_record(uint32_t n) { return data::layout_layer_records + 8 * n; }
// The member list word of layer group n (kLayers..kLayerNumbers - 1).
inline uint32_t layer_group(uint32_t n) { return data::layout_layer_groups + 4 * (n - kLayers); }
constexpr uint32_t kTextFile = 4894;

// Frame-pass words.
// Backdrop panels (s16): offsets, targets, speeds.
// Backdrop images and the intro table.
namespace backdrop_image {
constexpr uint32_t first = 0x00, in_end = 0x02, out_start = 0x04, last = 0x06, image = 0x08, row_width = 0x0A,
                   width = 0x0C, height = 0x0E, red = 0x10, green = 0x11, blue = 0x12;
constexpr uint32_t kBytes = 20;
} // namespace backdrop_image
// The static lists the pass calls.
// Screen header state.
// Slot-name panel.

// The picture-id table (u16 image ids, data::picture_ids): the default pictures by element code,
// and within it the slot-name panel's image and the tables of kinds 0x55, 0x52 and 0x53.
namespace picture_id {
constexpr uint32_t slot_panel = 0x26, kind55 = 0x2C, kind52 = 0x32, kind53 = 0x40;
}
// The default-picture table ends where the kinds' descriptors begin.
constexpr uint32_t kDefaultPictureCount = data::picture_ids.size / 2;

} // namespace frontend
