// Front-end overlay data of our own making, at the game addresses the overlay's code reads it
// from: 36 screen definitions with their elements, element models (quads of 4 vertices), header
// graphics, a table of initial values, the menus' default vertices and display list, the
// constants the menu frame reads, and the camera's transition table with two track sets. The synthetic cartridge carries it in the front end's image;
// tests and benchmarks plant it in RDRAM.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn_test {

struct OverlayBlock {
    uint32_t vram;
    std::vector<uint8_t> bytes; // in game order
};

struct FrontendDataShape {
    // Elements in all, spread over the screens in order (screen n gets per_screen[n] of them
    // until the total is used up; the rest get none).
    uint32_t elements = 72;
    uint32_t per_screen = 2;
    // Where the element definitions go (the cartridge's place holds 72 at most).
    uint32_t defs_at = 0x800D2400;
};

std::vector<OverlayBlock> frontend_overlay_data(const FrontendDataShape& shape = {});
// The target code of an element (definition +0x12): the title's first element starts (1024),
// screen 1's first sets up a single match (1026, to screen 9) and its second goes to the title
// (0), screen 9's first sets up its entrants (1044, to screen 23), screen 23's first starts the
// match (1067); every other element goes to the title (0). A shape of more elements a screen
// also finds the two-team series' way: screen 1's third element (1027, to screen 11), screen 11's
// third (1042, to screen 12), the character cells 2..17 of screens 23 and 24 (1046) and screen
// 13's element 22 (1066, the next match).
int16_t frontend_target_code(uint32_t screen, uint32_t element);

class SyntheticCart;
// Puts the default blocks into the cartridge's front-end image (its data, which its layout gives
// up to 0x800DA1F0) and appends the front end's archive images after the cartridge's files.
void add_frontend_data(SyntheticCart& cart);

// Archive images of our own making (the front end's asset image format: header, palette,
// texels): 4-bit 32 x 32 and 8-bit 64 x 16, each stored plain and LZSS-packed.
struct FrontendImage {
    uint16_t width, height;
    uint8_t bits;
    bool packed;
};
constexpr FrontendImage kFrontendImages[4] = {
    {32, 32, 4, false}, {32, 32, 4, true}, {64, 16, 8, false}, {64, 16, 8, true}};
std::vector<uint8_t> frontend_image_file(const FrontendImage& image);

// Where the blocks put the model vertices and the camera's track sets and keys (the tables the
// code names by address are fixed).
constexpr uint32_t kFrontendModelVertices = 0x800D3C00, kFrontendModelList = 0x800D3C80;
constexpr uint32_t kFrontendTrackSets = 0x800D2A40, kFrontendTrackKeys = 0x800D2B00;
// The camera at set-up (its height and distance out on the z axis, looking back along it, above
// the stage and its blobs) and the
// depth of header graphic 1's plane, which the one-on-one's screens share: 360 units before the
// camera, where the 33-degree view is about 214 units high.
constexpr int16_t kFrontendCameraY = 400, kFrontendCameraZ = 1260, kFrontendMenuPlane = 900;

// The competitions' tables (part of the default blocks): settings presets and their limits,
// option defaults, mode tables, the league's pairing index, the tournament's bracket lists and
// the arena table.
std::vector<OverlayBlock> frontend_competition_data();
constexpr uint32_t kFrontendPresets = 0x800D4360, kFrontendSettingLimitRows = 0x800D43D0,
                   kFrontendOptionDefaults = 0x800D444C, kFrontendModeTables = 0x800D4BB4,
                   kFrontendPairingIndex = 0x800D4C44, kFrontendBracketLists = 0x800D2170,
                   kFrontendArenaTable = 0x800D4C60;
// The number of values each settings byte may take: no more than its field in the saved settings
// set keeps (bytes 2..5 and 7..9 one bit, byte 6 two, byte 0 three, byte 1 four), so that a choice
// comes back unchanged from the save. Byte 1, the arena, has all the settings screen offers: at
// random, the seven arenas and the extra one once it is unlocked. Byte 6 has the game's three:
// with bytes 2..4 at 0, its third value makes the settings' start ask first.
constexpr uint16_t kFrontendSettingLimits[10] = {3, 9, 2, 2, 2, 2, 3, 2, 2, 2};
// The screens that set up a one-on-one match by keys, over the default ones (add_frontend_data
// puts them on the cartridge): screen 1's one-on-one (1034) and way back to the title, screen
// 10's humans of each side and its confirm (1035), the character grids 23 and 24 (group and mode
// pictures, sixteen cells picking with 1046, the preview, the elements beside the grid), the
// settings screen 17 (ten settings, its start 1057 and twin), the slot screen 22 (its start, four
// slot panels, the sides' counts); and the one-on-one's row of the mode tables (two panels).
std::vector<OverlayBlock> frontend_match_setup_screens();
constexpr uint32_t kFrontendSetupDefs = 0x800D2E00, kFrontendSetupDefsEnd = 0x800D3800;
// Roster group 1 in the main segment (what the grids list at first): two characters the match's
// data loads (character 1 and 2 of file list 1), with roster numbers and names of their own (the
// name shown, then in braces the one the match's results list).
std::vector<OverlayBlock> frontend_roster_group();
constexpr uint32_t kFrontendRosterGroupHeader = 0x80048C9C + 16, kFrontendRosterRecords = 0x80034810;
constexpr int32_t kFrontendRosterIds[2] = {0x101, 0x102};
constexpr uint32_t kFrontendRosterNumbers[2] = {3, 4};
constexpr const char* kFrontendRosterNames[2] = {"IRON BOAR{THE BOAR}", "RED HERON{THE HERON}"};
// The text builders' and the layout lists' data: a string table of our own (string n reads "[n]",
// the layout string "ZARN", the parts of the grids' caption of who picks and the lines of the
// menus' questions and notices, the save pages and the Controller Pak manager their words), the fixed
// short texts of the cards and joins, code records with their list and marks, the layout image
// table and the palette-image ids, the vertex sets and
// static display lists the items call, and three layout lists (layer 0: the title's prompt;
// kFrontendRenderLayer: the list the renderer test draws; kFrontendItemFormsLayer: every item form).
std::vector<OverlayBlock> frontend_layout_data();
std::string frontend_string(uint32_t id);
struct FrontendLayoutItem {
    uint32_t word;
    int16_t x, y;
    uint32_t flags;
};
std::vector<FrontendLayoutItem> frontend_every_item_form();
std::vector<FrontendLayoutItem> frontend_render_items();
// The renderer test's list lies on a layer no screen shows: the settings screen shows the halfword
// of presets 0 and 1 at bytes 8..9 as its heading's layer, which with those bytes' two values is 0,
// 1, 256 or 257.
constexpr uint32_t kLayoutStringId = 900, kFrontendRenderLayer = 238, kFrontendItemFormsLayer = 239;
// The words of the questions, notices, save and Controller Pak pages lie in a room of their own.
constexpr uint32_t kFrontendPageStrings = 0x800D0000, kFrontendPageStringsEnd = 0x800D0800;
constexpr uint32_t kFrontendStrings = 0x800CF000, kFrontendLayoutItems = 0x800CF800, kFrontendQuadVertices = 0x800CFA00,
                   kFrontendMeshList = 0x800CFA40;
// Archive images of the layout items (asset ids): the image table's raw 16 x 8 4-bit texels, the
// palette images (4-bit 32 x 16), and the fixed ones the items name: the revealed picture (63),
// the strip image (79), the mesh palette (81) and picture 0 (82).
constexpr uint32_t kFrontendRawImage = 100, kFrontendCiImage = 101;
std::vector<uint8_t> frontend_raw_image();
// Archive file 4894, the front end's text block: lines ended by byte 10.
constexpr uint32_t kFrontendTextBlockFile = 4894;
std::vector<uint8_t> frontend_text_block();
// The images of the layout items by asset id, as the archive holds them.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_layout_files();

// The 2-D frame pass's data (part of the default blocks): its static lists, the panels' and the
// slot-name panel's vertices, the panel picture's id and the constants of the name strips, and
// layer group 244 (layers 1 and 0).
std::vector<OverlayBlock> frontend_frame_data();
constexpr uint32_t kFrontendPanelVertices = 0x800CFB00, kFrontendLayerGroup = 0x800CFB80;

// The 3-D scene, model slot, venue and intro data (part of the default blocks): the stage's
// models and lists, the fixed model, the blobs' list, the slot asset table of roster group 0,
// motion tables, the light, an intro script of an actors' step, a caption step and the end, two
// captions, and the venue's tables (kind 7 without group A).
std::vector<OverlayBlock> frontend_scene_data();
constexpr uint32_t kFrontendFixedDl = 0x800C23B0, kFrontendBlobList = 0x800C23F8, kFrontendGroupAssetTable = 0x800C6380,
                   kFrontendVenueAssetList = 0x800C6390, kFrontendVenueTextureList = 0x800C63A0;
// Archive files of the scene: the character's first slot asset (its second two files on), the
// venue's model and the figure roster group 1's characters are built of.
constexpr uint32_t kFrontendSlotAssetFile = 30, kFrontendVenueModelFile = 20, kFrontendFigureFile = 21;
// Character 1 in the main segment's tables (a look without models) and its slot assets, and the
// venue's model file (added by add_frontend_data).
void add_frontend_character(SyntheticCart& cart);
// The text library's palette set-up list and its palette in the main segment (added by
// add_frontend_data): the text loads call the list.
constexpr uint32_t kTextPaletteList = 0x80043F30, kTextPalette = 0x80043F60;

} // namespace zarn_test

namespace zarn_test {

// The element kinds' data: element models 3.. of our own (labels, captions, value rows, buttons,
// frame pairs, pictures, strips, meters, the slot badge's model 19, the pie, the grid text,
// league cells and grid, numbers, bracket matches, the champion line, match lines) with their
// lists, the strings the kinds name, the label, maximum, unit-factor, picture and colour tables,
// the pie's categories, angle scale and overlay list, the value-of-max list and separator.
std::vector<OverlayBlock> frontend_element_data();
// The text of a string id the kinds name ("" for others).
std::string frontend_element_string(uint32_t id);
// Screens of our own making over the default ones: an options screen of the label, name, number,
// picture, strip and value kinds, the league screen (15: grid, meter, badge, pie, grid text,
// points and the pairing's single cells 34 and 35) and the tournament screen (16: the matches of
// eight entrants, the champion line, two match lines).
std::vector<OverlayBlock> frontend_showcase_screens();
constexpr uint32_t kFrontendOptionsScreen = 5;
// Archive images the kinds name, by asset id: the frame strip (86), the league icons (88), the
// picture badge (124), a picture (kFrontendPictureImage) and the pie's overlay (128).
constexpr uint32_t kFrontendPictureImage = 125;
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_element_files();
// All three into the cartridge (after add_frontend_data).
void add_frontend_element_data(SyntheticCart& cart);

// The looks of the one-on-one's screens (frontend_match_setup_screens brings them, and the element
// data's models and tables beside them): labels fitted to buttons and captions by width (kind
// 0x72, its label table from entry 2), digits on a frame pair (images 23 and 24: frame v + 1 shows
// v), the cursor's marker, the settings' values by name (kind 0x62, setting k's row at
// 0x800D43CC + 8k), the group picture (kind 0x53: a mesh of eight strips over its 18 vertices
// after the first, drawing the 64 x 64 picture of groups 1..8, images kFrontendGroupPictures +
// group - 1, each the group's number on a field of its own colour), a quad that draws nothing,
// the mode picture (two bands of image 13, 16 rows each), and the slots' level as "LEVEL n OF 8"
// (kind 0x73, variant 1).
constexpr uint32_t kFrontendGroupPictures = 140;
struct FrontendLabel {
    uint16_t code;
    uint8_t model;
};
// The code and model of a label of the screens (a button, or a caption); the text must be one
// of theirs.
FrontendLabel frontend_choice_label(const std::string& text, bool button);
struct FrontendChoiceModels {
    uint8_t digits, arrow, value, group_picture, quiet, mode_picture;
};
FrontendChoiceModels frontend_choice_models();
std::vector<OverlayBlock> frontend_choice_looks();
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_choice_files();

} // namespace zarn_test
