// The front-end overlay: the fixed words and records its routines share (its routines' handles
// are in routines.hpp, the main segment's in ../main/routines.hpp).
#pragma once

#include <cstdint>

#include "../main/game/core.hpp"
#include "data.hpp"
#include "routines.hpp"
#include "zarn/abi.hpp"

namespace frontend {

// ---- fe_globals (main-segment memory, kept over the match) ----
constexpr uint32_t kExitWord = 0x80040BA0;  // s32: the leave transition
constexpr uint32_t kScreenId = 0x80040BA4;  // s16
constexpr uint32_t kPhaseWord = 0x80040BB4; // s32: 0 intro, 1 menus, negative restart

// ---- match_setup words the front end touches ----
constexpr uint32_t kIntroCounter = 0x80072464;
constexpr uint32_t kMusicLevel = 0x80072C21, kSfxLevel = 0x80072C22;         // option bytes
constexpr uint32_t kMusicVolumeOut = 0x80072C4A, kSfxVolumeOut = 0x80072C4B; // converted, for the match

// ---- frame words ----
constexpr uint32_t kExitCode = 0x800DA1F0;
constexpr uint32_t kFrameStep = 0x800EF6B0, kHalfStep = 0x800EF6B4;
constexpr int32_t kStep = 3, kHalf = (kStep + 1) / 2;
constexpr uint32_t kRequestIndex = 0x800D9568;
constexpr uint32_t kFrameRequests = 0x800EF730; // 2 x frame_request
constexpr uint32_t kIdleFrames = 0x800D9570;
constexpr uint32_t kIntroStage = 0x800D9510;
constexpr uint32_t kSceneRoot = 0x800EF748, kScene = 0x800EF828;
inline uint32_t frame_request(uint32_t n) { return kFrameRequests + game::frame_req::kBytes * n; }

// ---- model-view words reset by the init ----
constexpr uint32_t kViewCharacter = 0x800EF670, kViewSlot = 0x800EF678, kViewZoom = 0x800EF67C, kViewTurn = 0x800EF680,
                   kViewVariant = 0x800EF688, kViewVariantMask = 0x800EF6A4, kViewMotion = 0x800EF6A8,
                   kViewMotionArg = 0x800EF6AC, kViewCycle = 0x800F6ECC;
constexpr uint32_t kViewLooks[5] = {0x800EF68C, 0x800EF690, 0x800EF698, 0x800EF69C, 0x800EF6A0};

// ---- merged input ----
// The main segment's controller records (game::pad_at), and the merged input laid out as one
// (fe_input names the same layout).
namespace pad_rec = game::pad_rec;
constexpr uint32_t kInput = 0x800EF6B8;
namespace fe_input = game::pad_rec;
constexpr uint32_t kRepeatMask = 0x800EF6D8;  // u16 per pad
constexpr uint32_t kRepeatCount = 0x800EF6F0; // 16 bytes per pad
constexpr uint32_t kRepeatCountBytes = 64;
constexpr uint32_t kMenuPadLast = 0x800EF6E4;
constexpr uint32_t kPadCount = 0x800EF6E8;
constexpr uint32_t kChosenPlayer = 0x800EF6E0; // kept by menu_pick_input_pad

// ---- screens and elements ----
constexpr uint32_t kScreenCount = 36;
constexpr uint32_t kScreenDefs = 0x800D41A8;
constexpr uint32_t kHeaderGraphics = 0x800D4110;
constexpr uint32_t kElementModels = 0x800D11C0;
constexpr uint32_t kValueFixups = 0x800D4150;
constexpr uint32_t kFixupEnd = 35; // the screen id that ends the fix-up table
constexpr uint32_t kDefaultVertices = 0x800D4458, kDefaultDl = 0x800D44B8;
constexpr uint32_t kScreenRecs = 0x800DF840;
constexpr uint32_t kMenuRoot = 0x800E2440, kMenuHeaderNode = 0x800E2520, kMenuFrameNode = 0x800E2600;
constexpr uint32_t kElementCount = 0x800E26DC; // u16
constexpr uint32_t kPoolCapacity = 599;
// Overlay constants the visual update reads.
constexpr uint32_t kYBias = 0x800D9658, kFixedHighlight = 0x800D9660, kSecondSideLevel = 0x800D9664,
                   kVanishScale = 0x800D9668;

namespace screen_def {
constexpr uint32_t elements = 0x00, header = 0x04, count = 0x05, layer = 0x06, current = 0x08, scroll = 0x09;
constexpr uint32_t kBytes = 12;
} // namespace screen_def
namespace element_def {
constexpr uint32_t x = 0x00, y = 0x02, scale = 0x04, code = 0x0A, layer = 0x0C, model = 0x0E, unit = 0x0F, link = 0x10,
                   action = 0x12, flags = 0x14;
constexpr uint32_t kBytes = 22;
} // namespace element_def
namespace header_graphic {
constexpr uint32_t x = 0x04, y = 0x06, z = 0x08, roll = 0x0A, pitch = 0x0C, heading = 0x0E;
constexpr uint32_t kBytes = 16;
} // namespace header_graphic
namespace element_model {
constexpr uint32_t vertices = 0x04, count = 0x08, x = 0x0A, y = 0x0C, z = 0x0E;
constexpr uint32_t kBytes = 16;
} // namespace element_model
namespace fixup {
constexpr uint32_t screen = 0x00, element = 0x02, value = 0x05;
constexpr uint32_t kBytes = 8;
} // namespace fixup
namespace screen_rec {
constexpr uint32_t def = 0x00, current = 0x04, header = 0x06, scroll = 0x08, x = 0x0C, y = 0x0E, depth = 0x10,
                   elements = 0x14, node = 0x58;
constexpr uint32_t kBytes = 312;
} // namespace screen_rec
namespace element_rec {
constexpr uint32_t x = 0x00, y = 0x04, motion = 0x08, flags = 0x0A, range = 0x0A, requested = 0x0C, shown = 0x0D,
                   target = 0x0E, motion_speed = 0x0F, value = 0x10, value_speed = 0x12, level = 0x14, alpha = 0x16,
                   grey = 0x17, level_speed = 0x18, alpha_speed = 0x19, layer = 0x1A, scale = 0x1C, code = 0x20,
                   param2 = 0x22, def = 0x24, node = 0x68, linked = 0x144;
constexpr uint32_t kBytes = 328;
} // namespace element_rec
// Element state flags (low byte of +0x0A).
constexpr uint16_t kElHidden = 0x0001, kElSwapFirst = 0x0002, kElSwapLast = 0x0004, kElBounce = 0x0008,
                   kElFadeOut = 0x0020, kElDimmed = 0x0040, kElLit = 0x0080;
inline uint32_t screen_at(uint32_t n) { return kScreenRecs + screen_rec::kBytes * n; }
inline uint32_t screen_def_at(uint32_t n) { return kScreenDefs + screen_def::kBytes * n; }

// ---- menu phase ----
constexpr uint32_t kElementPoolWord = 0x800E2420, kCurScreen = 0x800E2424, kCurElement = 0x800E2428,
                   kDlBufferWord = 0x800E242C, kDlCursor = 0x800E2430, kDlHalf = 0x800E2434,
                   kVertexPoolWord = 0x800E2438, kVertexPoolNext = 0x800E243C;
constexpr uint32_t kMenuScale = 0x800E26E0, kMenuFade = 0x800E26E4, kMenuPulse = 0x800E26E8,
                   kMenuPulseCount = 0x800E26EA;
constexpr uint32_t kDlBufferBytes = 0x10000, kDlHalfBytes = 0x8000;
constexpr uint32_t kVertexPoolBytes = 0x4000, kVertexHalfBytes = 0x2000, kVertexBytes = 16;
constexpr uint32_t kElementPoolBytes = 0x30000;
// Words of other modules the menu frame reads.
constexpr uint32_t kRequestWord = 0x800E2908, kRestartWord = 0x800E2CC8, kEntryCursor2 = 0x800E2902,
                   kSlotNamePanel = 0x800DEF20, kSwapA = 0x800E2C90, kSwapB = 0x800E2CA0, kNameEntryField = 0x800E2C78,
                   kSideOne = 0x8007117C, kSideTwo = 0x80071180, kPanelPosition = 0x800E3F14;
constexpr int32_t kLeaveHold = 1055, kLeaveNow = 2110;

// The elements a screen definition gives, or 0 when its element definitions do not lie in RDRAM
// (logged by the build).
uint32_t screen_def_element_count(const uint8_t* rdram, uint32_t def);
// Whether an element model's vertex array lies in RDRAM (a model without vertices has none).
bool element_model_vertices_valid(const uint8_t* rdram, uint32_t model);

// ---- texture emitters ----
constexpr uint32_t kQuadSetupDl = 0x800CE470; // overlay data: the quad emitter's vertices and modes

// ---- image cache ----
constexpr uint32_t kImageCache = 0x800E3640; // 128 slots of 16 bytes

// ---- keyframe tracks, camera and panel scroll ----
constexpr uint32_t kOverlayDataEnd = 0x800DA1F0;  // the overlay's data ends, its bss begins
constexpr uint32_t kTransitionTable = 0x800D7010; // 8-byte entries: track set, from-view, to-view
constexpr uint32_t kChannels = 9;
constexpr uint32_t kSplineTable = 0x800E2D40; // 9 x 32 f64
constexpr uint32_t kCameraWords = 0x800E3E40, kCameraEye = 0x800E3E58, kCameraTarget = 0x800E3E64;
constexpr uint32_t kCurrentEntry = 0x800E3E70;
constexpr uint32_t kChannelTimes = 0x800E3EA0, kChannelDirections = 0x800E3EC8, kChannelValues = 0x800E3EF0;
constexpr uint32_t kScrollOrigin = 0x800E3F18, kScrollSpeed = 0x800E3F1C, kScrollProgress = 0x800E3F20,
                   kScrollSoundPlayed = 0x800E3F24;
// Whether a spline can be laid along the track: 4 to 32 keys in RDRAM, times rising.
bool track_movable(const uint8_t* rdram, uint32_t track);

// ---- display-list and vertex appenders of the menu halves ----
// The end of the menu display-list half the cursor `at` lies in (0 when it lies in neither half).
uint32_t menu_dl_limit(const uint8_t* rdram, uint32_t at);
// Whether `commands` commands fit at `at` with one command kept free for the closing G_ENDDL.
// A miss is logged once.
bool menu_dl_fits(const uint8_t* rdram, uint32_t at, uint32_t commands);
// Takes n vertices from the pool's current half (advancing fe_vertex_pool_next), or returns 0 and
// takes none when they do not fit (logged once).
uint32_t menu_vertex_take(uint8_t* rdram, uint32_t n);

} // namespace frontend

// ---- text builders, the layout interpreter and its items ----
namespace frontend {

// ---- text builders ----
constexpr uint32_t kStringTable = 0x800C9900; // string id -> address
// The table's room ends where the layer records begin: ids from here on name no string.
constexpr uint32_t kStringIds = (0x800CB544 - kStringTable) / 4;
constexpr uint32_t kEmptyString = 0x800CE428;
constexpr uint32_t kJoinSeparator = 0x800CE538, kJoinSuffix = 0x800CE53E;
constexpr uint32_t kCodeTableLast = 0x800CE544, kCodeTableFirstWord = 0x800CE548, kCodeRowHead = 0x800CE54C,
                   kCodeStrings = 0x800CE554;
constexpr uint32_t kCodeList = 0x800CC17C, kCodeEnd = 0x800CC1D4, kCodeMarks = 0x800CC1D8, kCodeRecords = 0x800CC290;
constexpr uint32_t kCodeRecordBytes = 30;
constexpr uint32_t kCodeTableBuffer = 0x800DE900;
constexpr uint32_t kTextBlockWord = 0x800DEA10, kTextBlockBytesWord = 0x800DEA14;
// The cards' separators, outcome marks, outcome words and joiners.
constexpr uint32_t kBoutSep = 0x800D95B0, kBoutSep1 = 0x800D95B4, kBoutSep2 = 0x800D95B8;
constexpr uint32_t kMarkNone = 0x800D95BC, kMarkWon = 0x800D95C0, kMarkLost = 0x800D95C4;
constexpr uint32_t kWordFirstWon = 0x800D95C8, kWordFirstLost = 0x800D95D0, kWordFirstOther = 0x800D95D8;
constexpr uint32_t kJoin0 = 0x800D95E0, kJoin2 = 0x800D95E4, kDurationSep = 0x800D95E8;
constexpr uint32_t kWordSecondWon = 0x800D95EC, kWordSecondLost = 0x800D95F4, kWordSecondOther = 0x800D95FC;
constexpr uint32_t kJoin1 = 0x800D9604, kJoin3 = 0x800D9608, kCardSep1 = 0x800D960C, kCardSep2 = 0x800D9610,
                   kPairingSep = 0x800D9614;

// A match record (match_setup's, and the copy in a match row at +0x04).
namespace match_record {
constexpr uint32_t minutes = 0x00, seconds = 0x02, finish_line = 0x04, result = 0x08;
} // namespace match_record

// ---- layout lists and items ----
namespace layout_list {
constexpr uint32_t items = 0x00, count = 0x04;
}
namespace layout_entry {
constexpr uint32_t word = 0x00, x = 0x04, y = 0x06, flags = 0x08;
constexpr uint32_t kBytes = 12;
} // namespace layout_entry
constexpr uint32_t kLayoutImages = 0x800C5B58; // image_descriptor per item value
namespace image_descriptor {
constexpr uint32_t id = 0x00, width = 0x04, height = 0x06;
constexpr uint32_t kBytes = 8;
} // namespace image_descriptor
constexpr uint32_t kPaletteImageIds = 0x800C6300; // u16 per item value 32..41
constexpr uint32_t kMeshVertices = 0x800CE358, kStripVertices = 0x800CE318, kMeshListWord = 0x800D1250;
constexpr uint32_t kSpriteOpenDl = 0x800CE288, kSpriteCloseDl = 0x800CE2B8, kScaledOpenDl = 0x800CE4C8;
constexpr uint32_t kRevealImage = 63, kStripImage = 79, kMeshPalette = 81, kPictureZero = 82;

// Display-list commands appended through a cursor word (the word holds the next command's address).
class ListCursor {
public:
    ListCursor(uint8_t* rdram, uint32_t word) : rdram_(rdram), word_(word) {}
    void operator()(uint32_t w0, uint32_t w1) {
        uint32_t c = rdram_read_u32(rdram_, word_);
        game::emit(rdram_, c, w0, w1);
        rdram_write_u32(rdram_, word_, c);
    }
    void call_dl(uint32_t list) { (*this)(0x06000000u, game::phys(list)); }
    // A G_MODIFYVTX of a vertex's screen position.
    void position(uint32_t v, int32_t x, int32_t y) {
        (*this)(0xB2180000u | (2 * v), (uint32_t(x) * 4) << 16 | (uint32_t(y) * 4 & 0xFFFF));
    }
    uint32_t word() const { return word_; }

private:
    uint8_t* rdram_;
    uint32_t word_;
};

} // namespace frontend
