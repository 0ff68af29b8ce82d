// The front-end overlay: the fixed words and records its routines share (its routines' handles
// are in routines.hpp, the main segment's in ../main/routines.hpp).
#pragma once

#include <cstdint>

#include "../main/game/core.hpp"
#include "data.hpp"
#include "routines.hpp"
#include "zarn/abi.hpp"

namespace frontend {

// ---- records of main-segment memory the front end reads (kept over the match) ----
// The seven option bytes of game::data::game_options.
namespace game_option {
constexpr uint32_t cpu_level = 0, sound_mode = 4, music_level = 5, sfx_level = 6; // sound mode: 0 stereo
}
// The working custom entry, game::data::custom_work_entry.
namespace custom_work {
constexpr uint32_t name = 0x00, kind = 0x22, record = 0x24, first_name = 0x38, second_name = 0x5A, stats_a = 0x7C,
                   stats_b = 0x244;
constexpr uint32_t kBytes = 1036;
} // namespace custom_work

// ---- frame words ----
constexpr int32_t kStep = 3, kHalf = (kStep + 1) / 2;
// Word k of the six scratch words the screens share (each screen reads them in its own meaning).
inline uint32_t scratch_word(uint32_t k) { return data::menu_scratch_words + 4 * k; }
inline uint32_t frame_request(uint32_t n) { return data::fe_frame_requests + game::frame_req::kBytes * n; }

// ---- model-view words reset by the init ----
// The five look words of data::fe_view_look (the word at +0x08 is not one of them).
constexpr uint32_t kViewLookOffsets[5] = {0x00, 0x04, 0x0C, 0x10, 0x14};
inline uint32_t view_look(uint32_t i) { return data::fe_view_look + kViewLookOffsets[i]; }

// ---- merged input ----
// The main segment's controller records (game::pad_at), and the merged input laid out as one
// (fe_input names the same layout).
namespace pad_rec = game::pad_rec;
namespace fe_input = game::pad_rec;
constexpr uint32_t kRepeatCountBytes = 64;

// ---- screens and elements ----
constexpr uint32_t kScreenCount = 36;
constexpr uint32_t kFixupEnd = 35; // the screen id that ends the fix-up table
constexpr uint32_t kPoolCapacity = 599;

// The action codes of confirmed elements (0x400 | n), each one row of the action dispatcher.
// Codes without a row (1031, 1045, 1047..1049, 1056, 1063, 1068) leave the screen as it is.
namespace act {
enum Code : int32_t {
    kTitleStart = 1024,
    kSeriesMenu = 1025,
    kSingleMatch = 1026,
    kTeamElimination = 1027,
    kKindThreeMatch = 1028,
    kLeague = 1029,
    kTournament = 1030,
    kRosterEdit = 1032,
    kOptions = 1033,
    kSingleMatchLayout = 1034,
    kSingleMatchPlayers = 1035,
    kDbSeriesList = 1036,
    kDbSeriesStart = 1037,
    kSeriesPlayer = 1038,
    kEntrantsSingle = 1039,
    kEntrantsPairs = 1040,
    kEntrantCount = 1041,
    kTeamPlayers = 1042,
    kTeamSizes = 1043,
    kKindThreePlayer = 1044,
    kCharacterPick = 1046,
    kNextElement = 1050,
    kPreviousElement = 1051,
    kSeriesEntrantsDone = 1052,
    kTwoElementPick = 1053,
    kTeamSidePick = 1054,
    kCursorToExit = 1055,
    kSettingsDone = 1057,
    kQuitSeries = 1058,
    kBack = 1059,
    kBackWithSound = 1060,
    kRosterNameFirst = 1061,
    kRosterNameSecond = 1062,
    kRosterEditStore = 1064,
    kRosterEditDefaults = 1065,
    kNextMatch = 1066,
    kStartMatch = 1067,
    kSlotLevels = 1069,
    kResumeSavedSeries = 1070,
    kSeriesMenuBack = 1071,
    kSaveSeries = 1072,
    kStats = 1073,
    kStatsNextPage = 1074,
    kAfterMatch = 1075,
    kSeriesPickIndex = 1076,
    kCustomList = 1077,
    kCustomChoose = 1078,
    kCustomChooseFirst = 1079,
    kCustomChooseSecond = 1080,
    kBackFromList = 1081,
    kRanking = 1082,
};
constexpr int32_t kFirst = kTitleStart, kLast = kRanking;
} // namespace act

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
// The element models' table is indexed by an 8-bit model number; its records run up to the
// bracket lists, so numbers 251..255 read those words as the console does. The layout list's
// mesh draws model 9's display list.
constexpr uint32_t kMeshModel = 9;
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
// Element state flags (low byte of +0x0A): 0x2 alone and with 0x4 the swap's two phases, 0x4 alone
// its last; 0x10 a bracket element still waiting for its entrants.
constexpr uint16_t kElHidden = 0x0001, kElSwapFirst = 0x0002, kElSwapLast = 0x0004, kElBounce = 0x0008,
                   kElPending = 0x0010, kElFadeOut = 0x0020, kElDimmed = 0x0040, kElLit = 0x0080;
inline uint32_t screen_at(uint32_t n) { return data::screen_rec + screen_rec::kBytes * n; }
inline uint32_t screen_def_at(uint32_t n) { return data::screen_def + screen_def::kBytes * n; }

// ---- menu phase ----
constexpr uint32_t kDlBufferBytes = 0x10000, kDlHalfBytes = 0x8000;
constexpr uint32_t kVertexPoolBytes = 0x4000, kVertexHalfBytes = 0x2000, kVertexBytes = 16;
constexpr uint32_t kElementPoolBytes = 0x30000;
// Words of other modules the menu frame reads.
constexpr int32_t kLeaveHold = 1055, kLeaveNow = 2110;

// The elements a screen definition gives, or 0 when its element definitions do not lie in RDRAM
// (logged by the build).
uint32_t screen_def_element_count(const uint8_t* rdram, uint32_t def);
// Whether an element model's vertex array lies in RDRAM (a model without vertices has none).
bool element_model_vertices_valid(const uint8_t* rdram, uint32_t model);

// ---- keyframe tracks, camera and panel scroll ----
// The overlay's initialised data ends where its zero-filled words begin, with fe_exit_code: a
// table read from the data never reaches past it.
constexpr uint32_t kOverlayDataEnd = data::fe_exit_code.vram;
constexpr uint32_t kChannels = 9;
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
// The string table's room ends where the layer records begin: ids from here on name no string.
constexpr uint32_t kStringIds = data::string_table.size / 4;
constexpr uint32_t kCodeRecordBytes = 30;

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
namespace image_descriptor {
constexpr uint32_t id = 0x00, width = 0x04, height = 0x06;
constexpr uint32_t kBytes = 8;
} // namespace image_descriptor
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
