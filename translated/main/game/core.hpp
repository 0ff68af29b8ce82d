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
// The game's data stand in data.inc (game::data::NAME, sdk::data::NAME); here are the records
// laid over them, read by offset.
constexpr uint32_t kOverlayVram = translated::kOverlayVram; // where the overlays load

constexpr int32_t kSchedPriority = 108;
constexpr uint32_t kViModeSize = 80;

constexpr uint32_t kHeapUnits = data::heap_arena.size / 16;
constexpr uint32_t kHeapTag = 0xCAFE4ABE;

// pad_rec: the per-port input record the controller routines fill each frame (data::pad_rec,
// four of them; status points at the port's os_cont_status). The front end's merged copy has this
// layout too, with the presses that key repeat adds (triggered) in place of the released buttons.
namespace pad_rec {
constexpr uint32_t status = 0x00, held = 0x04, pressed = 0x06, released = 0x08, triggered = released, stick_x = 0x0A,
                   stick_y = 0x0B;
constexpr uint32_t kBytes = 12;
} // namespace pad_rec
inline uint32_t pad_at(uint32_t port) { return data::pad_rec + pad_rec::kBytes * port; }

// The match set-up block the front end and the match hand each other: its fields are listed one a
// line, from intro_frames to cpu_level; a copy of the whole block takes this span.
namespace setup_block {
constexpr uint32_t start = data::intro_frames, bytes = data::cpu_level.end() - data::intro_frames;
} // namespace setup_block

// The option bytes of the match set-up block (data::game_options).
namespace game_option {
constexpr uint32_t cpu_level = 0, hud_setup = 1, hud_draw = 2, marks_off = 3, sound_mode = 4, music_level = 5,
                   sfx_level = 6;
} // namespace game_option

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
constexpr uint32_t kRecPoolCapacity = 512;
constexpr uint32_t kRenderListCapacity = 512;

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

// Wrestler slots: their strides, parts and the assets their set-up loads.
constexpr uint32_t kSlotParts = 23;
constexpr uint32_t kSlotNodeStride = 5060, kSlotModelStride = 920;
constexpr uint32_t kPoseStride = 2852, kBoneStride = 124;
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
// A KSEG0 address as display lists carry it (0x80000000 is the KSEG0 bit, not an address).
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

// The character record database's records.
constexpr uint32_t kDbGroupCount = 11;
constexpr uint32_t kDbSlotCount = 15;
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
constexpr uint32_t kMotionBufferBytes = 0x6880;
constexpr uint32_t kMotionSlotBytes = 140;
constexpr uint32_t kPartRecords = 19;    // body parts 1..19 in every keyframe
constexpr uint32_t kKeyframeStride = 98; // the still-pose positioning's fixed step

namespace motion_slot {
constexpr uint32_t fresh = 0x00, reuse = 0x01, data = 0x02, read = 0x04, rom = 0x08, write = 0x0C, remaining = 0x10,
                   playing = 0x14, last_frame = 0x16, scale = 0x18, queue = 0x58, request = 0x70, queue_buffer = 0x88;
} // namespace motion_slot

constexpr uint32_t kPoseBytes = 2852;
constexpr uint32_t kBoneParts = 23;
namespace bone_rec {
constexpr uint32_t rot = 0x00, pos = 0x0C, prev_rot = 0x18, prev_pos = 0x24, max = 0x30, min = 0x3C, centre = 0x48,
                   world_centre = 0x54, top = 0x60, world_top = 0x6C, facing = 0x78;
constexpr uint32_t kBytes = 124;
} // namespace bone_rec
constexpr uint32_t kSlotModelBytes = 5060;

inline uint32_t motion_slot_at(int32_t s) { return data::motion_slot + kMotionSlotBytes * uint32_t(s); }
inline uint32_t pose_at(int32_t s, uint32_t part) {
    return data::pose_rec + kPoseBytes * uint32_t(s) + bone_rec::kBytes * part;
}
inline uint32_t slot_node(int32_t s, uint32_t k) {
    return data::slot_model_rec + kSlotModelBytes * uint32_t(s) + scene_node::kBytes * k;
}
inline uint32_t motion_buffer(const uint8_t* rdram, int32_t s) {
    return rdram_read_u32(rdram, data::motion_buffers + 4 * uint32_t(s));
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
