// The reader of plain MIDI sequences: the image of a standard MIDI file of format 0 with one
// track, read event by event into player events, with markers for loops. Nothing in the game
// creates the player that uses it.
//
// The image is outside data: every byte is read inside the image's given length (and memory); a
// track that would run past it ends there, as an end of track, with a log line.
#include <cstdio>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// aud_seq
constexpr uint32_t kBase = 0x00, kTrackStart = 0x04, kPtr = 0x08, kTicks = 0x0C, kLength = 0x10, kQnPerTick = 0x14;
constexpr uint32_t kDivision = 0x18, kStatus = 0x1A;
// aud_seq_marker
constexpr uint32_t kMPtr = 0x00, kMTicks = 0x04, kMReached = 0x08, kMStatus = 0x0C;
constexpr uint32_t kMThd = 0x4D546864, kMTrk = 0x4D54726B;
enum : int16_t { kEvMidi = 1, kEvTempo = 3, kEvEnd = 4 };

// A view of the reader record at base in RDRAM: pointer, ticks and running status live there and
// last between calls. Only bad belongs to the C++ object, and each entry point builds a new one,
// so a failed read is remembered for that one call.
struct Seq : RdramRecord {
    bool bad = false;

    uint32_t end() const { return u32(kBase) + u32(kLength); }

    uint8_t next() {
        const uint32_t p = u32(kPtr);
        // A refused read returns 0 and leaves the pointer alone, so the decoders above it can run
        // on and test bad once at the end.
        if (p >= end() || p < u32(kBase) || p < kRdramStart || p >= kRdramEnd) {
            bad = true;
            return 0;
        }
        set32(kPtr, p + 1);
        return rdram_read_u8(rdram, p);
    }
    uint32_t read32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | next();
        return v;
    }
    int16_t read16() {
        const uint32_t hi = next();
        return int16_t(hi << 8 | next());
    }
    // Seven bits per byte, highest group first; a set top bit means another byte follows. 0x81
    // 0x00 gives 1, then (1 << 7) + 0 = 128. A read past the image yields 0, which has no top bit,
    // so the loop ends there too.
    uint32_t var_len() {
        uint8_t b = next();
        uint32_t value = b;
        if (b & 0x80u) {
            value = b & 0x7Fu;
            do {
                b = next();
                value = (value << 7) + (b & 0x7Fu);
            } while ((b & 0x80u) && !bad);
        }
        return value;
    }
    int16_t status() const { return rdram_read_s16(rdram, base + kStatus); }
    void set_status(int32_t s) const { rdram_write_u16(rdram, base + kStatus, uint16_t(s)); }

    // Reads one delta and one event into the record at ev: type at 0, delta at 4, raw MIDI bytes
    // from 8 on. The ticks advance before the event is decoded, so afterwards kTicks is the time
    // of the event just read.
    void next_event(uint32_t ev) {
        const uint32_t delta = var_len();
        set32(kTicks, u32(kTicks) + delta);
        const uint8_t s = next();
        if (s == 0xFF) {
            const uint8_t t = next();
            if (t == 0x51 || t == 0x2F) {
                rdram_write_u16(rdram, ev, uint16_t(t == 0x51 ? kEvTempo : kEvEnd));
                rdram_write_u32(rdram, ev + 4, delta);
                rdram_write_u8(rdram, ev + 8, 0xFF);
                rdram_write_u8(rdram, ev + 9, t);
                for (uint32_t i = 0; i < (t == 0x51 ? 4u : 1u); ++i) rdram_write_u8(rdram, ev + 0x0A + i, next());
            }
            set_status(0);
        } else {
            rdram_write_u16(rdram, ev, uint16_t(kEvMidi));
            rdram_write_u32(rdram, ev + 4, delta);
            if (s & 0x80u) {
                rdram_write_u8(rdram, ev + 8, s);
                rdram_write_u8(rdram, ev + 9, next());
                set_status(s);
            } else {
                // A clear top bit means s is already the first data byte, and the status is that
                // of the last event that carried one. After 0x90 0x3C 0x64, the bytes 0x40 0x50
                // become 0x90 0x40 0x50.
                rdram_write_u8(rdram, ev + 9, s);
                rdram_write_u8(rdram, ev + 8, uint8_t(status()));
            }
            const uint32_t kind = rdram_read_u8(rdram, ev + 8) & 0xF0u;
            // Program change and channel pressure have one data byte. Masking off the channel
            // makes 0xC1 count as 0xC0; a read here would swallow the first byte of the next
            // delta.
            rdram_write_u8(rdram, ev + 0x0A, kind == 0xC0 || kind == 0xD0 ? 0 : next());
        }
        if (!bad) return;
        std::fprintf(stderr, "[krv][audio] MIDI sequence at 0x%08X stopped: its track runs past the image\n",
                     u32(kBase));
        // The record may be half filled with zeros from refused reads, so it is rewritten as an
        // end of track. With the pointer at end(), next_delta reports nothing left and another
        // next_event gives the end again.
        rdram_write_u16(rdram, ev, uint16_t(kEvEnd));
        rdram_write_u32(rdram, ev + 4, delta);
        rdram_write_u8(rdram, ev + 8, 0xFF);
        rdram_write_u8(rdram, ev + 9, 0x2F);
        rdram_write_u8(rdram, ev + 0x0A, 0);
        set32(kPtr, end());
        set_status(0);
    }

    // kTrackStart is written only when every check has passed, so a refused image leaves that
    // field as it was, although base, length and pointer are already replaced. For an accepted
    // image it is image + 22: 14 bytes of header chunk, then 8 of track name and length.
    void open(uint32_t image, uint32_t length) {
        set32(kBase, image);
        set32(kLength, length);
        set_status(0);
        set32(kTicks, 0);
        set32(kPtr, image);
        if (read32() != kMThd) return;
        read32();
        if (read16() != 0 || read16() != 1) return;
        const int16_t division = read16();
        rdram_write_u16(rdram, base + kDivision, uint16_t(division));
        // A negative division is the SMPTE form, which does not count ticks per quarter note, so
        // no kQnPerTick follows from it.
        if (division < 0 || bad) return;
        rdram_write_f32(rdram, base + kQnPerTick, float(1.0 / double(float(division))));
        if (read32() != kMTrk) return;
        read32();
        if (!bad) set32(kTrackStart, u32(kPtr));
    }
};
} // namespace

// (reader, image, length)
void sdk::aud_seq_new::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    s.open(arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2));
}

// (reader, event)
void sdk::aud_seq_next_event::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    s.next_event(arg_u32(rdram, ctx, 1));
}

// (reader, &delta): the read pointer stays.
void sdk::aud_seq_next_delta::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    const uint32_t p = s.u32(kPtr);
    if (p >= s.end()) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t d = s.var_len();
    s.set32(kPtr, p);
    rdram_write_u32(rdram, arg_u32(rdram, ctx, 1), d);
    set_result_u32(ctx, 1);
}

void sdk::aud_seq_get_ticks::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, arg_u32(rdram, ctx, 0) + kTicks));
}

// (reader, marker)
void sdk::aud_seq_get_loc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0), m = arg_u32(rdram, ctx, 1);
    rdram_write_u32(rdram, m + kMPtr, rdram_read_u32(rdram, q + kPtr));
    rdram_write_u32(rdram, m + kMTicks, rdram_read_u32(rdram, q + kTicks));
    // Running status belongs to the position, since the event there may start with a data byte.
    rdram_write_u16(rdram, m + kMStatus, rdram_read_u16(rdram, q + kStatus));
}

// (reader, marker)
void sdk::aud_seq_set_loc::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0), m = arg_u32(rdram, ctx, 1);
    rdram_write_u32(rdram, q + kPtr, rdram_read_u32(rdram, m + kMPtr));
    rdram_write_u32(rdram, q + kTicks, rdram_read_u32(rdram, m + kMTicks));
    rdram_write_u16(rdram, q + kStatus, rdram_read_u16(rdram, m + kMStatus));
}

// (reader, marker, ticks): the position of the event that reaches the ticks.
void sdk::aud_seq_new_marker::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    const uint32_t m = arg_u32(rdram, ctx, 1), ticks = arg_u32(rdram, ctx, 2);
    if (ticks == 0) {
        rdram_write_u32(rdram, m + kMPtr, s.u32(kTrackStart));
        rdram_write_u16(rdram, m + kMStatus, 0);
        rdram_write_u32(rdram, m + kMTicks, 0);
        rdram_write_u32(rdram, m + kMReached, 0);
        return;
    }
    const uint32_t saved_ptr = s.u32(kPtr), saved_ticks = s.u32(kTicks);
    const int16_t saved_status = s.status();
    s.set32(kPtr, s.u32(kTrackStart));
    s.set32(kTicks, 0);
    s.set_status(0);
    auto ev = StackFrame::with_records(ctx, evtq::kEventSize);
    uint32_t ptr, at;
    int16_t status;
    do {
        // The position is taken before each event, so the marker lands in front of the one that
        // reaches the ticks. With events at 96 and 224, a request for 200 stores 96 as kMTicks and
        // 224 as kMReached.
        ptr = s.u32(kPtr);
        status = s.status();
        at = s.u32(kTicks);
        s.next_event(ev.at());
        // If the track ends first, the marker takes the position after the end event; without the
        // break the scan would read on past it.
        if (rdram_read_s16(rdram, ev.at()) == kEvEnd) {
            ptr = s.u32(kPtr);
            status = s.status();
            at = s.u32(kTicks);
            break;
        }
    } while (s.u32(kTicks) < ticks);
    rdram_write_u32(rdram, m + kMPtr, ptr);
    rdram_write_u32(rdram, m + kMTicks, at);
    rdram_write_u16(rdram, m + kMStatus, uint16_t(status));
    rdram_write_u32(rdram, m + kMReached, s.u32(kTicks));
    s.set32(kPtr, saved_ptr);
    s.set32(kTicks, saved_ticks);
    s.set_status(saved_status);
}

// (reader, seconds, tempo)
void sdk::aud_seq_sec_to_ticks::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    const double x = read_f64(rdram, data::seq_sec_to_ticks) * double(arg_f32(rdram, ctx, 1)) *
                     double(rdram_read_s16(rdram, q + kDivision)) / double(arg_u32(rdram, ctx, 2));
    // The range test comes before the conversion, so only values that fit a signed word reach it.
    // NaN fails both comparisons, and a zero tempo gives NaN or infinity, so these also return
    // 0xFFFFFFFF.
    set_result_u32(ctx, x >= 0.0 && x < 2147483648.0 ? uint32_t(mips_trunc_w(x)) : 0xFFFFFFFFu);
}

// (reader, ticks, tempo): f0.
void sdk::aud_seq_ticks_to_sec::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t q = arg_u32(rdram, ctx, 0);
    // The product is rounded to single precision before it is widened, so above 2^24 low bits can
    // be lost; multiplying in double would change results.
    const float product = float(arg_s32(rdram, ctx, 1)) * float(arg_u32(rdram, ctx, 2));
    set_result_f32(ctx, float(double(product) / (double(rdram_read_s16(rdram, q + kDivision)) *
                                                 read_f64(rdram, data::seq_ticks_to_sec))));
}

// (reader)
void sdk::aud_seq_read_var_len::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    set_result_u32(ctx, s.var_len());
}

// (reader)
void sdk::aud_seq_read32::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    set_result_u32(ctx, s.read32());
}

// (reader): sign-extended.
void sdk::aud_seq_read16::body(uint8_t* rdram, RegisterContext* ctx) {
    Seq s{{rdram, arg_u32(rdram, ctx, 0)}};
    set_result_u32(ctx, uint32_t(int32_t(s.read16())));
}

void sdk::aud_seq_noop::body(uint8_t*, RegisterContext*) {}
