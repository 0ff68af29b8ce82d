// The game core of the main segment: boot and its threads, the task scheduler, the ROM copy and
// overlay loading, the heap, the asset archive, scene nodes and the render list, the graphics
// thread and the frame display lists: the fixed words the routines share and the records they read
// by offset (the routines' handles are in ../routines.hpp).
#pragma once

#include <cstdint>

#include "../../shared.hpp"
#include "../data.hpp"
#include "../routines.hpp"
#include "translated/sections.hpp"

namespace game {

// ---- fixed words and records ----
constexpr uint32_t kBssStart = 0x8004A060;
constexpr uint32_t kBssEnd = 0x80072CB8;
constexpr uint32_t kTvTypeWord = 0x80000300;

constexpr uint32_t kIdleThread = 0x8004A060;
constexpr uint32_t kIdleStackTop = 0x8004E210;
constexpr uint32_t kMainThread = 0x80069480;
constexpr uint32_t kMainStackTop = 0x8006D630;
constexpr uint32_t kMainStartSwitch = 0x8002DE30;
constexpr uint32_t kOverlayDescFirst = 0x8003EEC0;
constexpr uint32_t kOverlayDescSecond = 0x8003EEE4;
constexpr uint32_t kOverlayVram = translated::kOverlayVram; // where the overlays load

constexpr uint32_t kPiCmdQueue = 0x8004E290;
constexpr uint32_t kPiCmdBuffer = 0x8004E210;
constexpr uint32_t kCartHandleWord = 0x8004E2C8;
constexpr uint32_t kDmaReplyQueue = 0x8004E2B0;
constexpr uint32_t kDmaReplyBuffer = 0x8004E2A8;
constexpr uint32_t kDmaRequest = 0x8004E2D0;
constexpr uint32_t kSramHandle = 0x8004E2E8;
constexpr uint32_t kPiHandleListHead = 0x8003EF4C;
constexpr uint32_t kSchedCmdQueueWord = 0x8004E5E8;

constexpr uint32_t kSched = 0x8004E360;
constexpr uint32_t kSchedStackTop = 0x800505F0;
constexpr int32_t kSchedPriority = 108;
constexpr uint32_t kViModeTable = 0x8003EF90;
constexpr uint32_t kViModeSize = 80;
constexpr uint32_t kFirstSwapFlag = 0x8002DE4C;

constexpr uint32_t kHeapRover = 0x8002DE34;
constexpr uint32_t kHeapLiveCount = 0x800505F0;
constexpr uint32_t kHeapStart = 0x801EC000;
constexpr uint32_t kHeapBytes = 0x214000;
constexpr uint32_t kHeapUnits = kHeapBytes / 16;
constexpr uint32_t kHeapTag = 0xCAFE4ABE;

// The four controller records the controller routines fill each frame (pad_rec, 12 bytes each).
constexpr uint32_t kPadRecs = 0x800592F0;
namespace pad_rec {
constexpr uint32_t status = 0x00, held = 0x04, pressed = 0x06, released = 0x08, stick_x = 0x0A, stick_y = 0x0B;
constexpr uint32_t kBytes = 12;
} // namespace pad_rec

constexpr uint32_t kAssetTableWord = 0x800590D0;
constexpr uint32_t kAssetSizesWord = 0x800590D4;

// overlay_desc: nine words.
namespace overlay_desc {
constexpr uint32_t rom_start = 0x00, rom_end = 0x04, ram = 0x08, text_start = 0x0C, text_end = 0x10, data_start = 0x14,
                   data_end = 0x18, bss_start = 0x1C, bss_end = 0x20;
constexpr unsigned kWords = 9;
} // namespace overlay_desc

// os_io_mesg as rom_copy fills it.
namespace io_mesg {
constexpr uint32_t priority = 0x02, reply_queue = 0x04, dram_addr = 0x08, dev_addr = 0x0C, size = 0x10;
}

// os_pi_handle fields the SRAM handle sets.
namespace pi_handle {
constexpr uint32_t next = 0x00, type = 0x04, latency = 0x05, page_size = 0x06, release = 0x07, pulse = 0x08,
                   domain = 0x09, base = 0x0C, transfer_info = 0x14;
constexpr uint32_t kTransferInfoBytes = 96;
} // namespace pi_handle

// sched_rec.
namespace sched_rec {
constexpr uint32_t retrace_msg = 0x000, prenmi_msg = 0x020, int_queue = 0x040, int_buffer = 0x058, cmd_queue = 0x078,
                   cmd_buffer = 0x090, thread = 0x0B0, clients = 0x260, audio_head = 0x264, gfx_head = 0x268,
                   audio_tail = 0x26C, gfx_tail = 0x270, rsp_task = 0x274, rdp_task = 0x278, retrace_count = 0x27C,
                   audio_pending = 0x280;
} // namespace sched_rec

namespace sc_client {
constexpr uint32_t next = 0x00, queue = 0x04;
}

// sc_task: the producer's wrapper around an OSTask.
namespace sc_task {
constexpr uint32_t next = 0x00, state = 0x04, flags = 0x08, framebuffer = 0x0C, task = 0x10, task_type = 0x10,
                   output_buff = 0x38, output_size_ptr = 0x3C, reply_queue = 0x50, reply_msg = 0x54;
} // namespace sc_task

// State and flag bits of sc_task.
constexpr uint32_t kNeedsRdp = 0x01, kNeedsRsp = 0x02, kYieldRequested = 0x10, kYielded = 0x20;
constexpr uint32_t kTypeMask = 0x07, kParallelFirst = 0x10, kLastOfFrame = 0x20, kSwapWhenDone = 0x40;
constexpr uint32_t kTaskGfx = 1, kTaskAudio = 2;
constexpr uint32_t kMsgRetrace = 666, kMsgRspDone = 667, kMsgRdpDone = 668, kMsgPreNmi = 669;
constexpr uint32_t kFreeRsp = 0x2, kFreeRdp = 0x1;

// asset_info_rec.
namespace asset_rec {
constexpr uint32_t start = 0x00, end = 0x04, size = 0x08, packed_len = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace asset_rec

// Scene nodes and the render list.
constexpr uint32_t kRecPoolWord = 0x800528C8;
constexpr uint32_t kRecPoolCount = 0x800530D0;
constexpr uint32_t kRecPoolCapacity = 512;
constexpr uint32_t kRenderList = 0x800528D0;
constexpr uint32_t kRenderListCount = 0x800530D2;
constexpr uint32_t kRenderListCapacity = 512;
constexpr uint32_t kLightPos = 0x800544E0;
constexpr uint32_t kLightGain = 0x800544EC;
constexpr uint32_t kLightBase = 0x800544ED;
constexpr uint32_t kCameraMatrix = 0x800544F0;
constexpr uint32_t kRingEdgeWords = 0x80069470;

namespace scene_node {
constexpr uint32_t parent = 0x00, child = 0x04, sibling = 0x08, vertices = 0x0C, display_list = 0x10, first_rec = 0x14,
                   kind = 0x18, no_view_update = 0x19, lit = 0x1A, centre_count = 0x1B, local = 0x1C, world = 0x5C,
                   view = 0x9C;
constexpr uint32_t kBytes = 220;
} // namespace scene_node

namespace render_rec {
constexpr uint32_t ucode = 0x00, owner = 0x04, next = 0x08, centre = 0x0C, view_centre = 0x18, bias = 0x24, key = 0x28,
                   vertex_count = 0x2C, vertex_index = 0x2E, vertices = 0x30, display_list = 0x34, fixed_mtx = 0x38;
constexpr uint32_t kBytes = 184;
} // namespace render_rec

// frame_request: the overlay's record of one frame.
namespace frame_req {
constexpr uint32_t framebuffer = 0x00, next_framebuffer = 0x04, persp_norm = 0x08, clear = 0x0A;
constexpr uint32_t kBytes = 12;
} // namespace frame_req

// model_rec: one loaded model and its texture.
namespace model_rec {
constexpr uint32_t loaded = 0x00, tri_count = 0x01, vtx_count = 0x02, first_slot = 0x03, lead_count = 0x04,
                   middle_count = 0x05, lit = 0x06, tex_width = 0x08, tex_height = 0x0A, vertices = 0x0C,
                   material = 0x10, triangles = 0x14, texture = 0x18, palette = 0x1C, lead_rec = 0x20,
                   middle_rec = 0x24;
constexpr uint32_t kBytes = 40;
constexpr uint32_t kMaterialBytes = 512;
} // namespace model_rec

// Game data the model, texture and image routines read.
constexpr uint32_t kGreyModeWord = 0x8002DF50;
constexpr uint32_t kDegToRad = 0x8002DF60;
constexpr uint32_t kPerspMatrix = 0x80059320;
constexpr uint32_t kViewMatrix = 0x80059360;
constexpr uint32_t kFadeBias = 0x800402B0;

// Wrestler slots: per-slot words, the body and look records, the shadow set, and the colour and
// mark data of the main segment.
constexpr uint32_t kWrestlerFirstCall = 0x8003EE8C;
constexpr uint32_t kSlotAltImages = 0x80062E00; // image_rec, 8 bytes apart
constexpr uint32_t kSlotParts = 23;
constexpr uint32_t kSlotIds = 0x80068C80, kSlotVariants = 0x80068CA0, kSlotOptions = 0x80068CA8;
constexpr uint32_t kSlotAltImageFlags = 0x80068CB0;
constexpr uint32_t kSlotColourChoices = 0x80068C88; // 3 x s16 per slot, 6 bytes apart
constexpr uint32_t kSlotBodyTypes = 0x80068CB4;
constexpr uint32_t kSlotTagLists = 0x80068CB8; // 23 words per slot, 92 bytes apart
constexpr uint32_t kMarkColours = 0x80068E28;
constexpr uint32_t kSlotBodyNodes = 0x8005D090; // 23 scene nodes per slot, 5060 bytes apart
constexpr uint32_t kSlotLookRecs = 0x80061FA0;  // 23 model records per slot, 920 bytes apart
constexpr uint32_t kShadowModels = 0x80062E20;  // 20 model records per slot, 920 bytes apart
constexpr uint32_t kShadowNodes = 0x80063C80;   // 20 scene nodes per slot, 5060 bytes apart
constexpr uint32_t kSlotNodeStride = 5060, kSlotModelStride = 920;
constexpr uint32_t kPoseStride = 2852, kBoneStride = 124;
constexpr uint32_t kGroupMasks = 0x8002E000;
constexpr uint32_t kGroupShifts = 0x8002E008;
constexpr uint32_t kShadowModes = 0x8002E00C;
constexpr uint32_t kShadowMinimums = 0x8002E020;
constexpr uint32_t kShadowFactors = 0x8002E034;
constexpr uint32_t kMarkMaskPart5 = 0x8002E614, kMarkMaskPart4 = 0x8002E714, kMarkMaskPart3 = 0x8002E814,
                   kMarkMaskPart3Alt = 0x8002E914;
constexpr uint32_t kNearZeroHalfSize = 0x80040320;
constexpr uint32_t kShadowAngleFactor = 0x80040328;
constexpr uint32_t kMarksOffSetting = 0x80072C1F;
constexpr uint32_t kColourTableFile = 3020;
constexpr uint32_t kShadowModelFile = 897, kShadowTextureFile = 898, kShadowPaletteFile = 899;
constexpr uint16_t kRedMark = 0xF801;
// A slot's look record, option record and texture-set record, from its id, variant and option.
uint32_t wrestler_look_record(const uint8_t* rdram, uint32_t slot);
uint32_t wrestler_option_record(const uint8_t* rdram, uint32_t slot);
uint32_t wrestler_texture_set_record(const uint8_t* rdram, uint32_t slot);

// One display-list command at the cursor.
inline void emit(uint8_t* rdram, uint32_t& cursor, uint32_t w0, uint32_t w1) {
    rdram_write_u32(rdram, cursor, w0);
    rdram_write_u32(rdram, cursor + 4, w1);
    cursor += 8;
}
// A KSEG0 address as display lists carry it.
inline uint32_t phys(uint32_t a) { return a ^ 0x80000000u; }
// The palette load of a colour-index picture: 16 or 256 RGBA 16-bit colours into the upper half
// of texture memory (tile 7 at texel 256), with the syncs around the load.
inline void emit_palette_load(uint8_t* rdram, uint32_t& cursor, uint32_t palette, bool colours256) {
    emit(rdram, cursor, 0xFD100000, phys(palette));
    emit(rdram, cursor, 0xE8000000, 0);
    emit(rdram, cursor, 0xF5000100, 0x07000000);
    emit(rdram, cursor, kLoadSync, 0);
    emit(rdram, cursor, 0xF0000000, colours256 ? 0x073FC000 : 0x0703C000);
    emit(rdram, cursor, kPipeSync, 0);
}

// The text library's cache of composed strings: 24 slots of a string buffer and two keys.
constexpr uint32_t kTextCacheWord = 0x80072CA8;
namespace text_slot {
constexpr uint32_t key1 = 0xF8, key2 = 0xFC;
constexpr uint32_t kBytes = 256, kSlots = 24, kStringBytes = 248;
} // namespace text_slot

// text_image record (buf_obj): one drawn text image of the text library's table.
namespace text_image {
constexpr uint32_t text = 0x00, buffer = 0x04, size = 0x08, padded_width = 0x0C, height = 0x0E, width = 0x10,
                   flags = 0x12, length = 0x14, hash = 0x16;
constexpr uint32_t kBytes = 24;
} // namespace text_image
constexpr uint32_t kTextImageTableWord = 0x80072CA0, kTextSmallFontWord = 0x80072CAC, kTextLargeFontWord = 0x80072CB0;
// The base-36 value of a '#' or '$' digit ('0'..'9', 'A'..'Z', 'a'..'z'), 0 for any other byte.
uint32_t text_digit(uint8_t c);

// Bytes of RDRAM from vram to the end of its accessible part (0 for an address outside it).
uint32_t rdram_room(uint32_t vram);
// Which part of a marked-up string a copy keeps: the shown text or its reading.
enum class MarkupPart { Shown, Reading };
// Copies that part of the string at src to dst, at most limit bytes (a two-byte character at the
// limit is cut); writes no zero. Returns the bytes written. The walk ends at the source's zero, at
// the end of RDRAM, or at a two-byte character whose second byte is the zero.
uint32_t text_copy_markup(uint8_t* rdram, uint32_t dst, uint32_t src, MarkupPart part, uint32_t limit = 0xFFFFFFFFu);

// Game data and words of the character record database.
constexpr uint32_t kDbGroups = 0x80048C9C;
constexpr uint32_t kDbGroupCount = 11;
constexpr uint32_t kDbSlots = 0x80048D4C;
constexpr uint32_t kDbSlotCount = 15;
constexpr uint32_t kDbIdList = 0x80048D70;
constexpr uint32_t kDbEntryTableWord = 0x80048D80;
constexpr uint32_t kDbDefaultRecord = 0x80048D88;
constexpr uint32_t kDbCurrentSeriesWord = 0x800711B8;
namespace db_group {
constexpr uint32_t records = 0x00, count = 0x04, series = 0x08;
constexpr uint32_t kBytes = 16;
} // namespace db_group
namespace db_rec {
constexpr uint32_t id = 0x02, number = 0x04, flags = 0x05, name = 0x08, picture = 0x0C, word10 = 0x10, word14 = 0x14;
} // namespace db_rec
namespace db_entry {
constexpr uint32_t name = 0, reading = 33, option = 50, variant = 51, colours = 52;
constexpr uint32_t kNameBytes = 32, kReadingBytes = 16, kBytes = 56;
constexpr uint32_t kNumbers = 100, kPresets = 4, kTableBytes = kNumbers * kPresets * kBytes;
} // namespace db_entry

// The bytes a live heap block at `address` holds, or 0 when no live block starts there.
uint32_t heap_block_bytes(const uint8_t* rdram, uint32_t address);
// Whether a live heap block starts at `address` (one of 0 bytes included).
bool heap_is_block(const uint8_t* rdram, uint32_t address);
// heap_alloc's block, or 0.
uint32_t heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes);
// Frees the block in the word at `word` when there is one and clears the word.
void heap_release_word(uint8_t* rdram, RegisterContext* ctx, uint32_t word);
void release_unloaded_textures(uint8_t* rdram, RegisterContext* ctx, uint32_t rec);
// Loads archive file `index` into a new heap block of its size and returns it, or 0 (log line
// under `what`) when the heap has no room. The block is cleared first, so a file the archive
// refuses reads as zeros.
struct LoadedAsset {
    uint32_t block = 0;
    uint32_t size = 0;
};
LoadedAsset asset_load_new(uint8_t* rdram, RegisterContext* ctx, uint32_t index, const char* what);
// The material and texture lists' shared commands: the cull test of a model of fewer than 9
// vertices, and the branch to the triangle list (or the end without one).
void emit_cull_test(uint8_t* rdram, uint32_t& cursor, uint32_t model);
void emit_triangles_or_end(uint8_t* rdram, uint32_t& cursor, uint32_t model);

// ---- motions and poses ----
constexpr uint32_t kMotionFirst = 0x1347; // archive file of table position 0
constexpr uint32_t kMotionCount = 4423;
constexpr uint32_t kMotionHeaderFile = 0x211;
constexpr uint32_t kMotionHeaderBytes = 32;
constexpr uint32_t kMotionWordsWord = 0x800595E8;   // header-word table
constexpr uint32_t kMotionHeadersWord = 0x800595EC; // header table
constexpr uint32_t kMotionCartHandle = 0x800593A0;
constexpr uint32_t kMotionBuffers = 0x800593A8; // 4 x u32
constexpr uint32_t kMotionBufferBytes = 0x6880;
constexpr uint32_t kMotionSlots = 0x800593B8;
constexpr uint32_t kMotionSlotBytes = 140;
constexpr uint32_t kMotionSoundsOn = 0x8005D06C;
constexpr uint32_t kLastAbsolutePos = 0x8005D070;
constexpr uint32_t kMotionAngleStep = 0x80040300;
constexpr uint32_t kMotionTurnStep = 0x800402E0;
constexpr uint32_t kPartRecords = 19;    // body parts 1..19 in every keyframe
constexpr uint32_t kKeyframeStride = 98; // the still-pose positioning's fixed step

namespace motion_slot {
constexpr uint32_t fresh = 0x00, reuse = 0x01, data = 0x02, read = 0x04, rom = 0x08, write = 0x0C, remaining = 0x10,
                   playing = 0x14, last_frame = 0x16, scale = 0x18, queue = 0x58, request = 0x70, queue_buffer = 0x88;
} // namespace motion_slot

constexpr uint32_t kPoseRecs = 0x800595F0;
constexpr uint32_t kPoseBytes = 2852;
constexpr uint32_t kBoneParts = 23;
namespace bone_rec {
constexpr uint32_t rot = 0x00, pos = 0x0C, prev_rot = 0x18, prev_pos = 0x24, max = 0x30, min = 0x3C, centre = 0x48,
                   world_centre = 0x54, top = 0x60, world_top = 0x6C, facing = 0x78;
constexpr uint32_t kBytes = 124;
} // namespace bone_rec
constexpr uint32_t kSlotModels = 0x8005D090; // the slots' 23 scene nodes
constexpr uint32_t kSlotModelBytes = 5060;
constexpr uint32_t kWrestlerIds = 0x80068C80;
// Motion-effect (rope contact) entries of the slots.
constexpr uint32_t kEffectRope = 0x8005C280, kEffectSide = 0x8005C2A0;

inline uint32_t motion_slot_at(int32_t s) { return kMotionSlots + kMotionSlotBytes * uint32_t(s); }
inline uint32_t pose_at(int32_t s, uint32_t part) {
    return kPoseRecs + kPoseBytes * uint32_t(s) + bone_rec::kBytes * part;
}
inline uint32_t slot_node(int32_t s, uint32_t k) {
    return kSlotModels + kSlotModelBytes * uint32_t(s) + scene_node::kBytes * k;
}
inline uint32_t motion_buffer(const uint8_t* rdram, int32_t s) {
    return rdram_read_u32(rdram, kMotionBuffers + 4 * uint32_t(s));
}
// Word 0 of motion m's file (frame count, turn, end posture), 0 for an index that names no motion.
uint32_t motion_header_word(const uint8_t* rdram, int32_t m);
// The end of the motion data a slot's stream holds (fetched or still to come), never past its buffer.
uint32_t motion_data_end(const uint8_t* rdram, int32_t s);
// Bytes of the part record at p (4, 7 or 8).
uint32_t part_record_bytes(const uint8_t* rdram, uint32_t p);
// Decodes the part record at p into rot and pos (3 f32 each); returns the address after it.
uint32_t decode_part_record(uint8_t* rdram, uint32_t p, uint32_t rot, uint32_t pos);
// The bytes of a whole keyframe at p when all its records end by `end`, else 0.
uint32_t keyframe_bytes(const uint8_t* rdram, uint32_t p, uint32_t end);

} // namespace game
