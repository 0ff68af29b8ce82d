// The reader of the game's compact MIDI sequences: up to 16 tracks merged by time, running status,
// note durations, loop markers counted down in the data itself, and back references that repeat
// earlier bytes of a track.
//
// The data comes from the ROM and carries no length, so every byte is read through a check: the
// sequence runs from its first byte to the end of memory, and a track that would read outside it
// (a track offset that wraps round, a loop or back reference reaching before the start, a track
// running off the end), or a sequence that keeps handing out events without time passing (a loop
// with no ticks in it), is stopped as if it had ended, with a log line.
#include <cstdio>
#include <unordered_map>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// aud_cseq
constexpr uint32_t kData = 0x00, kMask = 0x04, kQnPerTick = 0x08, kTicks = 0x0C, kLastDelta = 0x10, kDeltaFlag = 0x14;
constexpr uint32_t kPos = 0x18, kBackPos = 0x58, kBackCount = 0x98, kStatus = 0xA8, kPending = 0xB8;
constexpr uint32_t kTracks = 16, kDivision = 0x40;
// Marker record: the mask, tick count, last delta and the five per-track arrays.
constexpr uint32_t kMarkerSize = 236;
// Event fields.
constexpr uint32_t kEvType = 0x00, kEvTicks = 0x04, kEvStatus = 0x08, kEvData1 = 0x09, kEvData2 = 0x0A,
                   kEvDuration = 0x0C;
enum : int16_t { kEvMidi = 1, kEvTempo = 3, kEvEnd = 4, kEvTrackEnd = 18, kEvLoopStart = 19, kEvLoopEnd = 20 };

// Memory the data may lie in (the console's 8 MiB).
// Events in a row without a tick between them before the sequence counts as looping for ever.
constexpr uint32_t kMaxTimelessEvents = 1u << 16;

std::unordered_map<uint32_t, uint32_t>& timeless_runs() {
    static std::unordered_map<uint32_t, uint32_t> runs; // reader -> events in a row at one tick
    return runs;
}

struct Reader : RdramRecord {
    bool bad = false;

    uint32_t track_u32(uint32_t field, uint32_t t) const { return u32(field + 4 * t); }
    void set_track_u32(uint32_t field, uint32_t t, uint32_t v) const { set32(field + 4 * t, v); }
    uint8_t track_u8(uint32_t field, uint32_t t) const { return rdram_read_u8(rdram, base + field + t); }
    void set_track_u8(uint32_t field, uint32_t t, uint8_t v) const { rdram_write_u8(rdram, base + field + t, v); }

    // Whether the n bytes at `at` lie in the sequence: from its start to the end of memory.
    bool inside(uint32_t at, uint32_t n) const {
        return at >= u32(kData) && at >= kRdramStart && at < kRdramEnd && n <= kRdramEnd - at;
    }
    // A byte of the sequence; outside it the track is broken and reads give 0.
    uint8_t byte(uint32_t at) {
        if (!inside(at, 1)) {
            bad = true;
            return 0;
        }
        return rdram_read_u8(rdram, at);
    }
    uint8_t next_raw(uint32_t t) {
        const uint32_t p = track_u32(kPos, t);
        set_track_u32(kPos, t, p + 1);
        return byte(p);
    }
    uint8_t from_back(uint32_t t) {
        const uint32_t p = track_u32(kBackPos, t);
        set_track_u32(kBackPos, t, p + 1);
        set_track_u8(kBackCount, t, uint8_t(track_u8(kBackCount, t) - 1));
        return byte(p);
    }
    uint8_t track_byte(uint32_t t) {
        if (track_u8(kBackCount, t) != 0) return from_back(t);
        const uint8_t b = next_raw(t);
        if (b != 0xFE) return b;
        const uint8_t hi = next_raw(t);
        if (hi == 0xFE) return 0xFE;
        const uint8_t lo = next_raw(t);
        const uint8_t n = next_raw(t);
        set_track_u32(kBackPos, t, track_u32(kPos, t) - (uint32_t(hi) << 8 | lo) - 4u);
        set_track_u8(kBackCount, t, n);
        return from_back(t);
    }
    uint32_t var_len(uint32_t t) {
        uint32_t value = track_byte(t);
        if (value & 0x80u) {
            value &= 0x7Fu;
            uint8_t b;
            do {
                b = track_byte(t);
                value = value << 7 | (b & 0x7Fu);
            } while ((b & 0x80u) && !bad);
        }
        return value;
    }

    void stop(const char* why) const {
        std::fprintf(stderr, "[krv][audio] compact sequence at 0x%08X stopped: %s\n", u32(kData), why);
        set32(kMask, 0);
        timeless_runs().erase(base);
    }

    void init(uint32_t data) {
        set32(kData, data);
        set32(kMask, 0);
        set32(kLastDelta, 0);
        set32(kTicks, 0);
        set32(kDeltaFlag, 1);
        timeless_runs().erase(base);
        const bool header_inside = data >= kRdramStart && data < kRdramEnd - (kDivision + 4);
        if (!header_inside)
            std::fprintf(stderr, "[krv][audio] compact sequence at 0x%08X lies outside memory, not read\n", data);
        for (uint32_t t = 0; t < kTracks; ++t) {
            set_track_u8(kStatus, t, 0);
            set_track_u32(kBackPos, t, 0);
            set_track_u8(kBackCount, t, 0);
            bad = false;
            const uint32_t off = header_inside ? rdram_read_u32(rdram, data + 4 * t) : 0;
            if (off == 0) {
                set_track_u32(kPos, t, 0);
                continue;
            }
            set32(kMask, u32(kMask) | 1u << t);
            set_track_u32(kPos, t, data + off);
            set_track_u32(kPending, t, var_len(t));
            if (bad) {
                std::fprintf(stderr,
                             "[krv][audio] compact sequence at 0x%08X: track %u lies outside the sequence, left out\n",
                             data, t);
                set32(kMask, u32(kMask) & ~(1u << t));
                set_track_u32(kPos, t, 0);
            }
        }
        bad = false;
        const float division = header_inside ? float(rdram_read_u32(rdram, data + kDivision)) : 0.0f;
        rdram_write_f32(rdram, base + kQnPerTick, float(1.0 / double(division)));
    }

    // The pending ticks of the valid tracks, the last delta taken off first when it is due; the
    // smallest and its track (ties to the lower track).
    uint32_t earliest(uint32_t& chosen) const {
        uint32_t first = 0xFFFFFFFFu;
        const bool take_off = u32(kDeltaFlag) != 0;
        for (uint32_t t = 0; t < kTracks; ++t) {
            if (!(u32(kMask) & 1u << t)) continue;
            uint32_t pending = track_u32(kPending, t);
            if (take_off) set_track_u32(kPending, t, pending -= u32(kLastDelta));
            if (pending < first) {
                first = pending;
                chosen = t;
            }
        }
        return first;
    }

    void next_event(uint32_t e) {
        if (u32(kMask) == 0) { // nothing left: an end of sequence rather than a read of no track
            rdram_write_u16(rdram, e + kEvType, uint16_t(kEvEnd));
            rdram_write_u32(rdram, e + kEvTicks, 0);
            return;
        }
        uint32_t t = 0;
        const uint32_t first = earliest(t);
        const uint8_t status = track_byte(t);
        if (status == 0xFF) {
            switch (track_byte(t)) {
            case 0x51:
                rdram_write_u16(rdram, e + kEvType, uint16_t(kEvTempo));
                rdram_write_u8(rdram, e + kEvStatus, 0xFF);
                rdram_write_u8(rdram, e + kEvData1, 0x51);
                for (uint32_t i = 0; i < 3; ++i) rdram_write_u8(rdram, e + 0x0B + i, track_byte(t));
                set_track_u8(kStatus, t, 0);
                break;
            case 0x2F:
                set32(kMask, u32(kMask) & ~(1u << t));
                rdram_write_u16(rdram, e + kEvType, uint16_t(u32(kMask) != 0 ? kEvTrackEnd : kEvEnd));
                break;
            case 0x2E:
                track_byte(t);
                track_byte(t);
                set_track_u8(kStatus, t, 0);
                rdram_write_u16(rdram, e + kEvType, uint16_t(kEvLoopStart));
                break;
            case 0x2D: {
                const uint32_t p = track_u32(kPos, t);
                if (!inside(p, 6)) {
                    bad = true;
                    break;
                }
                const uint8_t loops = byte(p), current = byte(p + 1);
                if (current == 0) {
                    rdram_write_u8(rdram, p + 1, loops);
                    set_track_u32(kPos, t, p + 6);
                } else {
                    const uint32_t distance = uint32_t(byte(p + 2)) << 24 | uint32_t(byte(p + 3)) << 16 |
                                              uint32_t(byte(p + 4)) << 8 | byte(p + 5);
                    // The body lies in the sequence: a jump to before its start (or past memory,
                    // the distance wrapping round) is refused before the count is touched.
                    const uint32_t body = p + 6 - distance;
                    if (!inside(body, 1)) {
                        bad = true;
                        break;
                    }
                    if (current != 0xFF) rdram_write_u8(rdram, p + 1, uint8_t(current - 1));
                    set_track_u32(kPos, t, body);
                }
                set_track_u8(kStatus, t, 0);
                rdram_write_u16(rdram, e + kEvType, uint16_t(kEvLoopEnd));
                break;
            }
            default: break; // not part of the format: the type stays as the buffer held it
            }
        } else {
            rdram_write_u16(rdram, e + kEvType, uint16_t(kEvMidi));
            if (status & 0x80u) {
                rdram_write_u8(rdram, e + kEvStatus, status);
                rdram_write_u8(rdram, e + kEvData1, track_byte(t));
                set_track_u8(kStatus, t, status);
            } else {
                rdram_write_u8(rdram, e + kEvStatus, track_u8(kStatus, t));
                rdram_write_u8(rdram, e + kEvData1, status);
            }
            const uint32_t kind = rdram_read_u8(rdram, e + kEvStatus) & 0xF0u;
            if (kind == 0xC0 || kind == 0xD0) {
                rdram_write_u8(rdram, e + kEvData2, 0);
            } else {
                rdram_write_u8(rdram, e + kEvData2, track_byte(t));
                if (kind == 0x90) rdram_write_u32(rdram, e + kEvDuration, var_len(t));
            }
        }
        rdram_write_u32(rdram, e + kEvTicks, first);
        set32(kLastDelta, first);
        set32(kTicks, u32(kTicks) + first);
        if (rdram_read_s16(rdram, e + kEvType) != kEvTrackEnd) {
            const uint32_t delta = var_len(t);
            set_track_u32(kPending, t, track_u32(kPending, t) + delta);
        }
        set32(kDeltaFlag, 1);

        if (bad) {
            stop("a track reads outside the sequence");
        } else if (first != 0) {
            timeless_runs().erase(base);
            return;
        } else if (u32(kMask) != 0 && ++timeless_runs()[base] >= kMaxTimelessEvents) {
            stop("its loops hand out events without time passing");
        } else {
            return;
        }
        // Stopped: the caller sees the end of the sequence.
        rdram_write_u16(rdram, e + kEvType, uint16_t(kEvEnd));
    }
};

// The marker's layout: the mask, tick count and last delta, then the five per-track arrays.
struct MarkerField {
    uint32_t reader_off, marker_off, bytes;
};
constexpr MarkerField kMarkerFields[] = {{kMask, 0x00, 4},    {kTicks, 0x04, 4},    {kLastDelta, 0x08, 4},
                                         {kPos, 0x0C, 64},    {kBackPos, 0x4C, 64}, {kBackCount, 0x8C, 16},
                                         {kStatus, 0x9C, 16}, {kPending, 0xAC, 64}};
static_assert(0xAC + 64 == kMarkerSize);

void copy_loc(uint8_t* rdram, uint32_t reader, uint32_t marker, bool to_marker) {
    for (const MarkerField& f : kMarkerFields) {
        const uint32_t a = reader + f.reader_off, b = marker + f.marker_off;
        copy_bytes(rdram, to_marker ? a : b, to_marker ? b : a, int32_t(f.bytes));
    }
}
} // namespace

// (reader, data)
void sdk::aud_cseq_new::body(uint8_t* rdram, RegisterContext* ctx) {
    Reader r{{rdram, arg_u32(rdram, ctx, 0)}};
    r.init(arg_u32(rdram, ctx, 1));
}

// (reader, event)
void sdk::aud_cseq_next_event::body(uint8_t* rdram, RegisterContext* ctx) {
    Reader r{{rdram, arg_u32(rdram, ctx, 0)}};
    r.next_event(arg_u32(rdram, ctx, 1));
}

// (reader, &ticks): 0 once no track has events.
void sdk::aud_cseq_next_delta::body(uint8_t* rdram, RegisterContext* ctx) {
    const Reader r{{rdram, arg_u32(rdram, ctx, 0)}};
    if (r.u32(kMask) == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t t = 0;
    const uint32_t first = r.earliest(t);
    r.set32(kDeltaFlag, 0);
    rdram_write_u32(rdram, arg_u32(rdram, ctx, 1), first);
    set_result_u32(ctx, 1);
}

// (reader, track)
void sdk::aud_cseq_get_track_byte::body(uint8_t* rdram, RegisterContext* ctx) {
    Reader r{{rdram, arg_u32(rdram, ctx, 0)}};
    set_result_u32(ctx, r.track_byte(arg_u32(rdram, ctx, 1) & 15u));
}

// Reader in t2, track in t3.
void sdk::aud_cseq_read_var_len::body(uint8_t* rdram, RegisterContext* ctx) {
    Reader r{{rdram, gpr_u32(ctx, reg::t2)}};
    set_result_u32(ctx, r.var_len(gpr_u32(ctx, reg::t3) & 15u));
}

// (reader, marker): nothing calls it.
void sdk::aud_cseq_get_loc::body(uint8_t* rdram, RegisterContext* ctx) {
    copy_loc(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), true);
}

// (reader, marker): nothing calls it.
void sdk::aud_cseq_set_loc::body(uint8_t* rdram, RegisterContext* ctx) {
    copy_loc(rdram, arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), false);
}

// (reader, marker, ticks): nothing calls it. The marker holds the position
// before the first event at or past the ticks, or before the end of the sequence.
void sdk::aud_cseq_new_marker::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t reader = arg_u32(rdram, ctx, 0), marker = arg_u32(rdram, ctx, 1), ticks = arg_u32(rdram, ctx, 2);
    auto scratch = StackFrame::with_records(ctx, 248 + 16);
    Reader r{{rdram, scratch.at()}};
    const uint32_t e = scratch.at(248);
    r.init(rdram_read_u32(rdram, reader + kData));
    do {
        copy_loc(rdram, r.base, marker, true);
        r.next_event(e);
    } while (rdram_read_s16(rdram, e + kEvType) != kEvEnd && r.u32(kTicks) < ticks);
    timeless_runs().erase(r.base);
}

// Nothing calls it.
void sdk::aud_cseq_get_ticks::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, arg_u32(rdram, ctx, 0) + kTicks));
}

// (reader, seconds, tempo): nothing calls it.
void sdk::aud_cseq_sec_to_ticks::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t division = rdram_read_u32(rdram, rdram_read_u32(rdram, arg_u32(rdram, ctx, 0) + kData) + kDivision);
    const double seconds = double(arg_f32(rdram, ctx, 1));
    const double v =
        double(division) * (seconds * read_f64(rdram, data::cseq_sec_to_ticks)) / double(arg_s32(rdram, ctx, 2));
    set_result_u32(ctx, uint32_t(mips_trunc_w(v)));
}

// (reader, ticks, tempo): nothing calls it; f0.
void sdk::aud_cseq_ticks_to_sec::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t division = rdram_read_u32(rdram, rdram_read_u32(rdram, arg_u32(rdram, ctx, 0) + kData) + kDivision);
    const double v = double(arg_u32(rdram, ctx, 1)) * double(arg_s32(rdram, ctx, 2)) /
                     (read_f64(rdram, data::cseq_ticks_to_sec) * double(division));
    set_result_f32(ctx, float(v));
}
