// Motion data: the header-word and header tables, the four motion slots and the streaming of a
// motion's keyframes from ROM into the slot's buffer, and the decoding of one part record.
// Motion files, headers and stream positions come from the ROM: a motion whose file cannot hold
// what its frame count promises, or a position past the data a slot holds, is refused with a log
// line, so decoding never reads outside the slot's data.
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "translated/asset_archive.hpp"
#include "zarn/cart.hpp"
#include "zarn/rdram.hpp"

using namespace game;
namespace ms = game::motion_slot;
namespace ar = translated::archive;

namespace {

constexpr uint32_t kWordsBytes = kMotionCount * 4;
constexpr uint32_t kHeadersBytes = kMotionCount * kMotionHeaderBytes;
constexpr uint32_t kFirstRead = 256, kFetch = 128;
// A part record takes at least 4 bytes, its rotation word, so this is a lower bound for one
// keyframe. Records that carry a position are longer.
constexpr uint32_t kMinKeyframeBytes = kPartRecords * 4;

// Table position of motion m, or -1 with a log line when m names no motion.
int32_t motion_position(int32_t m, const char* what) {
    // Motions are numbered from kMotionFirst while the tables start at 0. The signed difference
    // makes smaller numbers negative, so one range test covers both sides.
    const int32_t i = m - int32_t(kMotionFirst);
    if (i < 0 || i >= int32_t(kMotionCount)) {
        std::fprintf(stderr, "[krv][motion] %s: %d is not a motion\n", what, m);
        return -1;
    }
    return i;
}

// The word packs the frame count in bits 0..15, the turn in bits 16..25 and the end pose in bits
// 26..30. A bad motion or an absent table gives 0, which reads as no frames.
uint32_t header_word(const uint8_t* rdram, int32_t m, const char* what) {
    const int32_t i = motion_position(m, what);
    const uint32_t table = rdram_read_u32(rdram, data::motion_header_words_ptr);
    return i < 0 || table == 0 ? 0 : rdram_read_u32(rdram, table + 4 * uint32_t(i));
}

// The motion's 32-byte header record, or 0.
uint32_t header_record(const uint8_t* rdram, int32_t m, const char* what) {
    const int32_t i = motion_position(m, what);
    const uint32_t table = rdram_read_u32(rdram, data::motion_headers_ptr);
    return i < 0 || table == 0 ? 0 : table + kMotionHeaderBytes * uint32_t(i);
}

// A null record reads as zeros, so callers can pass on what header_record returned without testing
// it.
uint8_t header_byte(const uint8_t* rdram, uint32_t rec, uint32_t i) {
    return rec == 0 ? 0 : rdram_read_u8(rdram, rec + i);
}

// One keyframe covers two frames, plus one to close the span: 10 frames need 6, 11 also need 6 and
// 1 needs 1. Zero frames need none.
uint32_t keyframes_of(uint32_t frames) { return frames == 0 ? 0 : frames / 2 + 1; }

// Sign and magnitude: the sign bit above `bits` of magnitude.
float sign_magnitude(uint32_t v, unsigned bits) {
    // With 7 bits, 0x85 gives magnitude 5 and a set sign bit, hence -5. Bits above the sign are
    // ignored, so callers can shift a packed word down without masking it.
    const float mag = float(v & ((1u << bits) - 1));
    return (v >> bits & 1) ? -mag : mag;
}

// One cartridge read into the slot's buffer through its request record.
void start_dma(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint8_t priority, uint32_t n) {
    const uint32_t req = slot + ms::request;
    // The cached lines of the target are dropped before the transfer. Otherwise the CPU could read
    // old cached bytes, or a later write-back could land on top of the new data.
    call(rdram, ctx, os::osInvalDCache, {rdram_read_u32(rdram, slot + ms::write), n});
    rdram_write_u8(rdram, req + io_mesg::priority, priority);
    rdram_write_u32(rdram, req + io_mesg::reply_queue, slot + ms::queue);
    // Source and target are the slot's current positions, so advance must run after this function,
    // with the same n.
    rdram_write_u32(rdram, req + io_mesg::dram_addr, rdram_read_u32(rdram, slot + ms::write));
    rdram_write_u32(rdram, req + io_mesg::dev_addr, rdram_read_u32(rdram, slot + ms::rom));
    rdram_write_u32(rdram, req + io_mesg::size, n);
    call(rdram, ctx, os::osEPiStartDma, {rdram_read_u32(rdram, data::motion_cart_handle), req, 0});
}

// The caller keeps n within remaining, which is unsigned and would wrap. As write grows by what
// remaining loses, their sum stays the same; motion_data_end relies on that to find the end of the
// data.
void advance(uint8_t* rdram, uint32_t slot, uint32_t n) {
    rdram_write_u32(rdram, slot + ms::rom, rdram_read_u32(rdram, slot + ms::rom) + n);
    rdram_write_u32(rdram, slot + ms::write, rdram_read_u32(rdram, slot + ms::write) + n);
    rdram_write_u32(rdram, slot + ms::remaining, rdram_read_u32(rdram, slot + ms::remaining) - n);
}

// The bytes of motion m's file the stream may read (its file minus the header word), or 0 with
// a log line when its entry is damaged, packed, too short for its word or for the keyframes
// its frame count needs. A file larger than the buffer is read as far as the buffer holds.
uint32_t stream_bytes(uint8_t* rdram, int32_t m, uint32_t rec) {
    if (motion_position(m, "stream") < 0) return 0;
    const ar::FileSpan span{rdram_read_u32(rdram, rec + asset_rec::start), rdram_read_u32(rdram, rec + asset_rec::end),
                            rdram_read_s32(rdram, rec + asset_rec::packed_len) > 0};
    if (const char* why = ar::check(span, zarn::rom_image().size())) {
        std::fprintf(stderr, "[krv][motion] motion %d refused: %s\n", m, why);
        return 0;
    }
    // The stream copies ROM bytes straight into the buffer and has no unpacking step, so a packed
    // file cannot be played this way.
    if (span.compressed) {
        std::fprintf(stderr, "[krv][motion] motion %d refused: its file is packed\n", m);
        return 0;
    }
    const uint32_t size = span.end - span.start;
    if (size < 4) {
        std::fprintf(stderr, "[krv][motion] motion %d refused: its file of %u bytes has no header word\n", m, size);
        return 0;
    }
    const uint32_t frames = motion_header_word(rdram, m) & 0xFFFFu;
    // This is the least the frames can take: 10 frames mean 6 keyframes at the minimum size.
    // Passing it does not prove that the longer records fit, which is why keyframe_bytes walks the
    // actual records later.
    const uint32_t need = keyframes_of(frames) * kMinKeyframeBytes;
    if (need > size - 4 || need > kMotionBufferBytes) {
        std::fprintf(stderr,
                     "[krv][motion] motion %d refused: %u frames need at least 0x%X bytes of keyframes, "
                     "its file holds 0x%X\n",
                     m, frames, need, size - 4);
        return 0;
    }
    // An oversized file is cut and not refused, since the test above has shown that the buffer can
    // hold the minimum for its frames.
    if (size - 4 > kMotionBufferBytes) {
        std::fprintf(stderr, "[krv][motion] motion %d: its 0x%X bytes exceed the stream buffer; 0x%X are read\n", m,
                     size - 4, kMotionBufferBytes);
        return kMotionBufferBytes;
    }
    return size - 4;
}

} // namespace

namespace game {

// The same lookup as header_word but without a log line, for callers that may hold -1 for no
// motion or that report the problem themselves.
uint32_t motion_header_word(const uint8_t* rdram, int32_t m) {
    const int32_t i = m - int32_t(kMotionFirst);
    const uint32_t table = rdram_read_u32(rdram, data::motion_header_words_ptr);
    return i < 0 || i >= int32_t(kMotionCount) || table == 0 ? 0 : rdram_read_u32(rdram, table + 4 * uint32_t(i));
}

// The end of the slot's data, counting bytes still to be fetched. The sum is taken in 64 bits so
// it cannot wrap, then held between the buffer's start and its capacity. A refused motion has
// write at the buffer and nothing remaining, so its end equals its start and no record fits.
uint32_t motion_data_end(const uint8_t* rdram, int32_t s) {
    const uint32_t slot = motion_slot_at(s), buffer = motion_buffer(rdram, s);
    const uint64_t end =
        uint64_t(rdram_read_u32(rdram, slot + ms::write)) + rdram_read_u32(rdram, slot + ms::remaining);
    const uint64_t limit = uint64_t(buffer) + kMotionBufferBytes;
    return uint32_t(end < buffer ? buffer : end > limit ? limit : end);
}

// The two top bits of the first byte decide the length: 4 bytes for a rotation alone, 7 with a
// relative position, 8 with an absolute one. This must agree with how far decode_part_record moves
// its pointer.
uint32_t part_record_bytes(const uint8_t* rdram, uint32_t p) {
    const uint8_t top = rdram_read_u8(rdram, p);
    if (!(top & 0x80)) return 4;
    return (top & 0x40) ? 7 : 8;
}

// Decodes one record and returns the address after it. It checks no bounds, so callers establish
// the length first. The last absolute position is shared state in RDRAM, which makes the order in
// which records are decoded matter.
uint32_t decode_part_record(uint8_t* rdram, uint32_t p, uint32_t rot, uint32_t pos) {
    uint32_t r = 0;
    // Bytes are joined one at a time, high byte first, because a 7-byte record leaves the next one
    // unaligned.
    for (uint32_t i = 0; i < 4; ++i) r = r << 8 | rdram_read_u8(rdram, p + i);
    const double step = read_f64(rdram, data::motion_angle_step);
    // The lowest ten bits are the first angle, the next ten the second and bits 20..29 the third;
    // the two bits above them are the flags tested below.
    for (uint32_t c = 0; c < 3; ++c) rdram_write_f32(rdram, rot + 4 * c, float(double(r >> (10 * c) & 0x3FF) * step));
    p += 4;
    // A record with rotation alone leaves the position output as it was.
    if (!(r & 0x80000000u)) return p;
    if (r & 0x40000000u) {
        for (uint32_t c = 0; c < 3; ++c) {
            // Relative offsets count in halves from the last absolute position: a byte of 0x83 is
            // -3 and moves the part by -1.5. The stored position is not updated, so successive
            // relative records do not add up.
            const float d = sign_magnitude(rdram_read_u8(rdram, p + c), 7);
            rdram_write_f32(rdram, pos + 4 * c, rdram_read_f32(rdram, data::last_absolute_pos + 4 * c) + 0.5f * d);
        }
        return p + 3;
    }
    uint32_t w = 0;
    for (uint32_t i = 0; i < 4; ++i) w = w << 8 | rdram_read_u8(rdram, p + i);
    // The word is filled exactly: 11 bits for x, 11 for y and 10 for z, each with its sign on top.
    // That allows ±1023 for x and y and ±511 for z.
    const float v[3] = {sign_magnitude(w, 10), sign_magnitude(w >> 11, 10), sign_magnitude(w >> 22, 9)};
    for (uint32_t c = 0; c < 3; ++c) {
        rdram_write_f32(rdram, pos + 4 * c, v[c]);
        // Kept as the base for the relative records that follow.
        rdram_write_f32(rdram, data::last_absolute_pos + 4 * c, v[c]);
    }
    return p + 4;
}

// Walks the records of one keyframe and returns their total length, or 0 if one of them would
// cross end. Since lengths vary, the walk is the sole way to learn the size.
uint32_t keyframe_bytes(const uint8_t* rdram, uint32_t p, uint32_t end) {
    uint32_t q = p;
    for (uint32_t k = 0; k < kPartRecords; ++k) {
        // The comparison comes before the subtraction because end - q is unsigned and would wrap.
        // Four bytes must be there before the first byte can be read for the record's full length.
        if (q >= end || end - q < 4) return 0;
        const uint32_t n = part_record_bytes(rdram, q);
        if (end - q < n) return 0;
        q += n;
    }
    return q - p;
}

} // namespace game

// Word 0 of every motion file. A file too short for its word, or
// whose entry is damaged, gets 0 (no frames).
void game::motion_cache_header_words::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t table = rdram_read_u32(rdram, data::motion_header_words_ptr);
    if (table == 0) return;
    StackFrame frame(ctx, 0x28);
    const uint32_t rec = frame.at(0x10);
    // The ROM copy needs a target in RDRAM, so one 4-byte block serves the whole loop and is freed
    // after it.
    const uint32_t block = heap_take(rdram, ctx, 4);
    if (block == 0) return;
    uint32_t short_files = 0;
    for (uint32_t i = 0; i < kMotionCount; ++i) {
        call(rdram, ctx, asset_info, {rec, (kMotionFirst + i) & 0xFFFFu});
        // The packed flag is passed as false, since this step reads just the first four ROM bytes
        // and asks only whether the span itself is sound.
        const ar::FileSpan span{rdram_read_u32(rdram, rec + asset_rec::start),
                                rdram_read_u32(rdram, rec + asset_rec::end), false};
        uint32_t word = 0;
        if (ar::check(span, zarn::rom_image().size()) == nullptr && span.end - span.start >= 4) {
            call(rdram, ctx, rom_copy, {span.start, block, 4});
            word = rdram_read_u32(rdram, block);
        } else {
            ++short_files;
        }
        rdram_write_u32(rdram, table + 4 * i, word);
    }
    if (short_files != 0)
        std::fprintf(stderr, "[krv][motion] %u motion files hold no header word: they have no frames\n", short_files);
    call(rdram, ctx, heap_free, {block});
}

// (motion) -> s16
void game::motion_frame_count::body(uint8_t* rdram, RegisterContext* ctx) {
    // The low half is sign-extended, so 0xFFFF reads as -1, whereas stream_bytes takes the same
    // bits as unsigned.
    set_result_u32(ctx, uint32_t(int16_t(header_word(rdram, arg_s16(ctx, reg::a0), "frame count"))));
}

// (motion) -> f0
void game::motion_turn::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = header_word(rdram, arg_s16(ctx, reg::a0), "turn");
    set_result_f32(ctx, float(double(w >> 16 & 0x3FF) * read_f64(rdram, data::motion_turn_step)));
}

// (motion) -> 0..31
void game::motion_end_pose::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, header_word(rdram, arg_s16(ctx, reg::a0), "end pose") >> 26 & 31);
}

// (slot) -> kind of the motion the slot's buffer holds (0 with none)
void game::motion_slot_kind::body(uint8_t* rdram, RegisterContext* ctx) {
    // This looks at the motion whose data was loaded, not at the one recorded as playing. After
    // motion_init the field is 0xFFFF, read as -1, which gives kind 0.
    const int16_t m = rdram_read_s16(rdram, motion_slot_at(arg_s16(ctx, reg::a0)) + ms::data);
    set_result_u32(ctx, m < 0 ? 0 : header_byte(rdram, header_record(rdram, m, "slot kind"), 0) >> 4);
}

// The block always holds a record for every motion; a short file leaves
// the rest cleared (no events).
void game::motion_headers_load::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x28);
    const uint32_t rec = frame.at(0x10);
    call(rdram, ctx, asset_info, {rec, kMotionHeaderFile});
    const uint32_t size = rdram_read_u32(rdram, rec + asset_rec::size);
    if (size < kHeadersBytes)
        std::fprintf(stderr, "[krv][motion] the header file holds 0x%X of 0x%X bytes: the rest reads as empty\n", size,
                     kHeadersBytes);
    // The block is the larger of the two sizes: every table position must be readable, and a
    // longer file still needs room for its full load.
    const uint32_t bytes = size < kHeadersBytes ? kHeadersBytes : size;
    const uint32_t block = heap_take(rdram, ctx, bytes);
    // The pointer is stored even when the allocation failed, so header_record finds 0 and its
    // callers read zeros.
    rdram_write_u32(rdram, data::motion_headers_ptr, block);
    if (block == 0) {
        std::fprintf(stderr, "[krv][motion] no room for the motion headers\n");
        return;
    }
    // Clearing comes before the load; the other way round it would wipe the headers just read.
    call(rdram, ctx, sdk::os_bzero, {block, bytes});
    call(rdram, ctx, asset_load, {rec, kMotionHeaderFile, block});
}

void game::motion_headers_free::body(uint8_t* rdram, RegisterContext* ctx) {
    heap_release_word(rdram, ctx, data::motion_headers_ptr);
}

// (motion_state, motion)
void game::motion_start::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t st = gpr_u32(ctx, reg::a0);
    const int32_t m = arg_s16(ctx, reg::a1);
    // A number below the first motion leaves the state untouched and logs nothing. One past the
    // last goes on, is logged by the lookups and fills the fields with zeros.
    if (m < int32_t(kMotionFirst)) return;
    const uint32_t w = header_word(rdram, m, "start");
    const uint32_t h = header_record(rdram, m, "start");
    rdram_write_u32(rdram, st + 0x00, (w >> 16 & 0x3FF) * 4);
    // This field keeps the low byte of the frame count, so it matches the full count up to 255.
    rdram_write_u8(rdram, st + 0x04, uint8_t(w));
    rdram_write_u8(rdram, st + 0x05, header_byte(rdram, h, 1) >> 7);
    // The first header byte serves twice: its low four bits go here and its high four bits to
    // +0x14.
    rdram_write_u8(rdram, st + 0x06, header_byte(rdram, h, 0) & 0x0F);
    rdram_write_u8(rdram, st + 0x07, uint8_t(w >> 26 & 31));
    // Header bytes 3..13 land at +0x08..+0x12.
    for (uint32_t i = 0; i < 11; ++i) rdram_write_u8(rdram, st + 0x08 + i, header_byte(rdram, h, 3 + i));
    rdram_write_u8(rdram, st + 0x13, header_byte(rdram, h, 2));
    rdram_write_u8(rdram, st + 0x14, header_byte(rdram, h, 0) >> 4);
    rdram_write_u8(rdram, st + 0x15, header_byte(rdram, h, 14));
    rdram_write_u8(rdram, st + 0x16, header_byte(rdram, h, 15));
}

// (motion) -> its eight {frame, code} pairs, or 0
void game::motion_event_list::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = header_record(rdram, arg_s16(ctx, reg::a0), "event list");
    // Sixteen bytes of fields come first, then eight pairs of two bytes, which fills the 32-byte
    // record.
    set_result_u32(ctx, h == 0 ? 0 : h + 16);
}

void game::motion_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    // The table has to exist before the words are cached, as motion_cache_header_words returns at
    // once when its pointer is 0.
    rdram_write_u32(rdram, data::motion_header_words_ptr, heap_take(rdram, ctx, kWordsBytes));
    call(rdram, ctx, motion_cache_header_words);
    call(rdram, ctx, motion_headers_load);
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = motion_slot_at(s);
        rdram_write_u32(rdram, data::motion_buffers + 4 * uint32_t(s), heap_take(rdram, ctx, kMotionBufferBytes));
        rdram_write_u8(rdram, slot + ms::fresh, 1);
        rdram_write_u8(rdram, slot + ms::reuse, 0);
        // 0xFFFF reads back as -1, which equals no motion number, so the first
        // motion_slot_set_frame on a slot starts a stream.
        for (const uint32_t f : {ms::data, ms::playing, ms::last_frame}) rdram_write_u16(rdram, slot + f, 0xFFFF);
        // The queue holds a single message, enough for one outstanding transfer reply.
        call(rdram, ctx, os::osCreateMesgQueue, {slot + ms::queue, slot + ms::queue_buffer, 1});
        // Entry 0 of each slot's eight is not written here.
        for (uint32_t e = 1; e < 8; ++e) {
            rdram_write_u8(rdram, data::effect_rope + 8 * uint32_t(s) + e, 0xFF);
            rdram_write_u8(rdram, data::effect_side + 8 * uint32_t(s) + e, 0);
        }
    }
    // Part numbers start at 1. Each matrix moves by the negated joint offset, with two signed
    // bytes per joint and no z: an offset of (5, -3) gives a translation of (-5, 3, 0).
    for (uint32_t k = 1; k <= kPartRecords; ++k) {
        const float bx = float(rdram_read_s8(rdram, data::joint_offsets + 2 * k));
        const float by = float(rdram_read_s8(rdram, data::joint_offsets + 2 * k + 1));
        call(rdram, ctx, sdk::gu_translate_f,
             {data::offset_matrices + 64 * k, f32_bits(-bx), f32_bits(-by), f32_bits(0.0f)});
    }
    call(rdram, ctx, os::osCartRomInit);
    // start_dma takes its cartridge handle from here, so this must be set before the first stream
    // starts.
    rdram_write_u32(rdram, data::motion_cart_handle, result(ctx));
    rdram_write_u16(rdram, data::motion_sounds_on, 1);
}

// The pointers are zeroed as their blocks are freed, so later lookups yield 0 and a second call
// releases nothing.
void game::motion_term::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, motion_headers_free);
    for (uint32_t s = 0; s < 4; ++s) heap_release_word(rdram, ctx, data::motion_buffers + 4 * s);
    heap_release_word(rdram, ctx, data::motion_header_words_ptr);
}

// (slot, motion): the first 256 bytes, waited for.
void game::motion_stream_start::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), m = arg_s16(ctx, reg::a1);
    const uint32_t slot = motion_slot_at(s), buffer = motion_buffer(rdram, s);
    StackFrame frame(ctx, 0x28);
    const uint32_t rec = frame.at(0x10);
    uint32_t bytes = 0;
    if (motion_position(m, "stream") >= 0) {
        call(rdram, ctx, asset_info, {rec, uint32_t(m)});
        bytes = stream_bytes(rdram, m, rec);
    }
    // A refused motion holds no data: nothing of it is decoded.
    rdram_write_u32(rdram, slot + ms::rom, bytes == 0 ? 0 : rdram_read_u32(rdram, rec + asset_rec::start) + 4);
    rdram_write_u32(rdram, slot + ms::remaining, bytes);
    rdram_write_u32(rdram, slot + ms::write, buffer);
    const uint32_t n = bytes < kFirstRead ? bytes : kFirstRead;
    // Empties the queue without blocking. A reply left over from an earlier fetch would otherwise
    // end the wait below before the new data had arrived.
    do {
        call(rdram, ctx, os::osRecvMesg, {slot + ms::queue, 0, uint32_t(os::kNoBlock)});
    } while (result_s32(ctx) != -1);
    // With nothing to read no transfer is started, and a blocking receive would then have no reply
    // to wait for.
    if (n != 0) {
        start_dma(rdram, ctx, slot, 1, n);
        call(rdram, ctx, os::osRecvMesg, {slot + ms::queue, 0, uint32_t(os::kBlock)});
        advance(rdram, slot, n);
    }
    // The motion is recorded even when refused. Its read position then equals the end of its data,
    // so callers that compare the two find nothing to decode.
    rdram_write_u16(rdram, slot + ms::data, uint16_t(m));
    rdram_write_u32(rdram, slot + ms::read, buffer);
}

// (slot): the next 128 bytes, not waited for.
void game::motion_stream_fetch::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = motion_slot_at(arg_s16(ctx, reg::a0));
    const uint32_t left = rdram_read_u32(rdram, slot + ms::remaining);
    if (left == 0) return;
    // With 300 bytes left, successive calls fetch 128, 128 and 44, and further ones return above.
    const uint32_t n = left < kFetch ? left : kFetch;
    start_dma(rdram, ctx, slot, 0, n);
    // The positions move as soon as the request is queued, so write can already lie past bytes
    // that are still on their way.
    advance(rdram, slot, n);
}

// (slot, motion, frame): a still pose at a frame, by the fixed keyframe
// stride. A frame whose keyframe lies past the slot's data is refused: nothing more decodes.
void game::motion_slot_set_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), m = arg_s16(ctx, reg::a1);
    int32_t f = arg_s16(ctx, reg::a2);
    const uint32_t slot = motion_slot_at(s);
    // The stream restarts only for a different motion; another frame of the same one reuses the
    // buffer's contents.
    if (m != rdram_read_s16(rdram, slot + ms::playing)) {
        call(rdram, ctx, motion_stream_start, {uint32_t(s), uint32_t(m)});
        rdram_write_u16(rdram, slot + ms::last_frame, 0xFFFF);
        rdram_write_u16(rdram, slot + ms::playing, uint16_t(m));
    }
    const uint32_t left = rdram_read_u32(rdram, slot + ms::remaining);
    // What is left is requested in one piece, because a still pose may lie anywhere in the motion.
    if (left != 0) {
        start_dma(rdram, ctx, slot, 0, left);
        advance(rdram, slot, left);
    }
    const int32_t frames = int16_t(motion_header_word(rdram, rdram_read_s16(rdram, slot + ms::playing)));
    // The frame count itself is an allowed frame: with 10 frames, frame 10 maps to keyframe 5, the
    // sixth and last.
    if (f > frames) f = frames;
    const uint32_t buffer = motion_buffer(rdram, s), end = motion_data_end(rdram, s);
    // Two frames share a keyframe, so frame 7 uses keyframe 3 at three strides into the buffer. A
    // negative frame is given 0 just to keep the sum valid, and the test below refuses it. The
    // 64-bit sum cannot wrap past the end check.
    const uint64_t at = uint64_t(buffer) + uint64_t(kKeyframeStride) * uint32_t(f < 0 ? 0 : f / 2);
    if (f < 0 || at > end || keyframe_bytes(rdram, uint32_t(at), end) == 0) {
        std::fprintf(stderr, "[krv][motion] slot %d motion %d: frame %d lies past its data; the pose is held\n", s, m,
                     f);
        // Moving the read position to the end marks the slot as exhausted.
        rdram_write_u32(rdram, slot + ms::read, end);
        return;
    }
    rdram_write_u32(rdram, slot + ms::read, uint32_t(at));
}

// (read pointer, rotation out, position out) -> pointer after the record.
// The pointer comes with no length: a record that would run past RDRAM is not read.
void game::motion_decode_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    // The first four bytes are checked before part_record_bytes reads the leading one; the second
    // check then covers the length it reports.
    if (!zarn::rdram_range_valid(p, 4) || !zarn::rdram_range_valid(p, part_record_bytes(rdram, p))) {
        std::fprintf(stderr, "[krv][motion] part record at 0x%08X lies outside RDRAM\n", p);
        // Returning the pointer unchanged tells the caller that nothing was consumed, and both
        // outputs keep their values.
        set_result_u32(ctx, p);
        return;
    }
    set_result_u32(ctx, decode_part_record(rdram, p, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)));
}
