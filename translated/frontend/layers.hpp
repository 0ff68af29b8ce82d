// The layer manager, the 2-D frame pass with its backdrop, the slot-name panel and the element-draw
// dispatcher: routines, records and words.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// ---- layer manager ----
void func_8008C398(uint8_t* rdram, RegisterContext* ctx); // layout_init
void func_8008C4DC(uint8_t* rdram, RegisterContext* ctx); // layout_shutdown
void func_8008C514(uint8_t* rdram, RegisterContext* ctx); // layout_activate
void func_8008C6FC(uint8_t* rdram, RegisterContext* ctx); // layout_release
void func_8008C75C(uint8_t* rdram, RegisterContext* ctx); // layout_show_marker_member
void func_8008C7BC(uint8_t* rdram, RegisterContext* ctx); // layout_show_layer
void func_8008C8A0(uint8_t* rdram, RegisterContext* ctx); // layout_instance_by_item_param
void func_8008C9A8(uint8_t* rdram, RegisterContext* ctx); // layout_instance_by_item
void func_8008CAA8(uint8_t* rdram, RegisterContext* ctx); // layout_show_item
void func_8008CB1C(uint8_t* rdram, RegisterContext* ctx); // layout_show
void func_8008CB40(uint8_t* rdram, RegisterContext* ctx); // layout_show_picture
void func_8008CB74(uint8_t* rdram, RegisterContext* ctx); // layout_show_number
void func_8008CBB0(uint8_t* rdram, RegisterContext* ctx); // layout_stub

// ---- backdrop and 2-D frame pass ----
void func_8008F0EC(uint8_t* rdram, RegisterContext* ctx); // layout_draw_frame
void func_8008F6F0(uint8_t* rdram, RegisterContext* ctx); // layout_draw_screen_header
void func_8008F660(uint8_t* rdram, RegisterContext* ctx); // layout_reset_backdrop
void func_8008F6B0(uint8_t* rdram, RegisterContext* ctx); // layout_set_backdrop_targets
void func_8008F6D0(uint8_t* rdram, RegisterContext* ctx); // layout_get_backdrop_offset
void func_8008904C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_backdrop_panels
void func_8008E93C(uint8_t* rdram, RegisterContext* ctx); // layout_fill_screen
void func_8008EB60(uint8_t* rdram, RegisterContext* ctx); // layout_fade_screen
void func_8008EC0C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_backdrop_image
void func_8008ED70(uint8_t* rdram, RegisterContext* ctx); // layout_draw_intro_images
void func_8008EE90(uint8_t* rdram, RegisterContext* ctx); // layout_fill_intro_colour
void func_8008F07C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_intro_last_image
void func_8008BC5C(uint8_t* rdram, RegisterContext* ctx); // layout_draw_caption
void func_8008BF64(uint8_t* rdram, RegisterContext* ctx); // layout_draw_title_picture

// ---- slot-name panel ----
void func_8008BD98(uint8_t* rdram, RegisterContext* ctx); // layout_draw_slot_names
void func_8008BADC(uint8_t* rdram, RegisterContext* ctx); // layout_emit_panel_quad
void func_8008B634(uint8_t* rdram, RegisterContext* ctx); // layout_emit_name_strip

// ---- element-draw dispatcher ----
void func_8008FD90(uint8_t* rdram, RegisterContext* ctx); // elem_dispatch

namespace at {
constexpr uint32_t layout_activate = 0x8008C514, layout_release = 0x8008C6FC, layout_show_marker_member = 0x8008C75C,
                   layout_instance_by_item_param = 0x8008C8A0, layout_instance_by_item = 0x8008C9A8,
                   layout_show_item = 0x8008CAA8, layout_show = 0x8008CB1C, layout_show_picture = 0x8008CB40,
                   layout_show_number = 0x8008CB74, layout_stub = 0x8008CBB0;
constexpr uint32_t layout_get_backdrop_offset = 0x8008F6D0, layout_draw_backdrop_panels = 0x8008904C,
                   layout_fill_screen = 0x8008E93C, layout_fade_screen = 0x8008EB60,
                   layout_draw_backdrop_image = 0x8008EC0C, layout_draw_intro_images = 0x8008ED70,
                   layout_fill_intro_colour = 0x8008EE90, layout_draw_intro_last_image = 0x8008F07C,
                   layout_draw_caption = 0x8008BC5C, layout_draw_title_picture = 0x8008BF64;
constexpr uint32_t layout_draw_slot_names = 0x8008BD98, layout_emit_panel_quad = 0x8008BADC,
                   layout_emit_name_strip = 0x8008B634;
constexpr uint32_t sprite_load_palette = 0x800B3B84, sprite_prepare_ci = 0x800B3944,
                   sprite_prepare16_ci_from_row = 0x800B3AB4, sprite_load_fixed_palette = 0x800B3D30;
constexpr uint32_t math_mtx_mul = 0x8000209C;
// element routines of later work, called by the dispatcher by kind
constexpr uint32_t elem_draw_frame_pair = 0x800929D0, elem_draw_match_line = 0x80092F14,
                   elem_draw_bracket_legs = 0x80093388, elem_draw_label = 0x80094678, elem_draw_side_name = 0x80094B8C,
                   elem_draw_segment_meter = 0x80094C18, elem_draw_slot_badge = 0x80095038,
                   elem_draw_wide_name = 0x800958E0, elem_draw_value_panel = 0x80095DBC,
                   elem_draw_pie_chart = 0x8009609C, elem_draw_button_label = 0x80096610,
                   elem_draw_scroll_bar = 0x80096790, elem_draw_result_row = 0x8009714C,
                   elem_draw_value_of_max = 0x800976CC, elem_draw_stats_row = 0x80097920,
                   elem_draw_char_stats_row = 0x800980D4, elem_draw_entry_stats_row = 0x800982D0,
                   elem_draw_entry_button = 0x800984C4, elem_draw_grid_text = 0x800986E8,
                   elem_draw_name_entry = 0x80099520, elem_draw_entry_names = 0x80099A98,
                   elem_draw_custom_entry_card = 0x80099D60, elem_draw_player_card = 0x8009A014,
                   elem_draw_pad_panel = 0x8009A838, elem_draw_string_pair = 0x8009AB44,
                   elem_draw_string_label = 0x8009AD20, elem_draw_framed_text = 0x8009B02C,
                   elem_draw_indexed_string = 0x8009B114, elem_draw_league_grid = 0x8009B42C,
                   elem_draw_number = 0x8009BE60, elem_draw_number_strip = 0x8009C020,
                   elem_draw_picture_badge = 0x8009C42C;
// screen logic the dispatcher calls (stand-ins until that work lands)
constexpr uint32_t menu_show_db_item_picture = 0x8009FDA4, scene_request_model = 0x8009FDDC;
} // namespace at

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
