// The archive's file locations and its LZSS decoder, for host buffers and for RDRAM.
#include "translated/asset_archive.hpp"

namespace translated::archive {

FileSpan locate(uint32_t entry, uint32_t next_entry) {
    return {kDataBase + (entry & ~1u), kDataBase + (next_entry & ~1u), (entry & 1u) != 0};
}

const char* check(const FileSpan& file, uint64_t rom_size) {
    // An offset near 4 GiB wraps the 32-bit ROM address to before the archive's data.
    if (file.start < kDataBase || file.end < kDataBase) return "its offset wraps before the archive's data";
    if (file.end < file.start) return "its end lies before its start";
    if (file.end > rom_size) return "it reaches past the end of the ROM";
    if (file.compressed && file.end - file.start < kPackedHeaderBytes) return "it is too short for its size header";
    return nullptr;
}

} // namespace translated::archive

namespace translated::lzss {

namespace {

constexpr uint32_t kWindow = 4096;
constexpr uint32_t kWindowMask = kWindow - 1;
constexpr uint32_t kFirstPosition = 4078; // window position of output byte 0
constexpr uint32_t kMinMatch = 3;

// One decoder for both memories: byte i of the stream is in[(in_base + i) ^ InX], byte i of the
// output out[(out_base + i) ^ OutX].
template <uint32_t InX, uint32_t OutX>
Result decode_core(const uint8_t* in, uint32_t in_base, size_t in_len, uint8_t* out, uint32_t out_base, size_t size) {
    Result r;
    size_t p = 0;
    size_t o = 0;
    uint32_t flags = 0;
    auto in_at = [&](size_t i) { return in[(in_base + uint32_t(i)) ^ InX]; };
    auto out_ref = [&](size_t i) -> uint8_t& { return out[(out_base + uint32_t(i)) ^ OutX]; };
    auto back_of = [&](uint32_t b0, uint32_t b1) {
        const uint32_t w = b0 | ((b1 & 0xF0u) << 4);
        // Distance back from the current output byte, 1..4096.
        return size_t((o - ((w + (kWindow - kFirstPosition)) & kWindowMask) - 1) & kWindowMask) + 1;
    };
    while (o < size) {
        // A whole flag byte's eight items at once, when the next item needs a new flag byte and
        // neither buffer can run out inside them.
        if (((flags >> 1) & 0x100u) == 0 && in_len - p >= 17 && size - o >= 8 * 18) {
            flags = 0;
            const uint32_t group = in_at(p++);
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (group & (1u << bit)) {
                    out_ref(o++) = in_at(p++);
                    continue;
                }
                const uint32_t b0 = in_at(p), b1 = in_at(p + 1);
                p += 2;
                const size_t length = (b1 & 0x0Fu) + kMinMatch;
                const size_t back = back_of(b0, b1);
                if (back <= o) {
                    // Byte by byte: a match may overlap the bytes it produces.
                    for (size_t k = 0; k < length; ++k, ++o) out_ref(o) = out_ref(o - back);
                } else {
                    for (size_t k = 0; k < length; ++k, ++o) out_ref(o) = o >= back ? out_ref(o - back) : 0;
                }
            }
            continue;
        }
        flags >>= 1;
        if ((flags & 0x100u) == 0) {
            if (p >= in_len) break;
            flags = in_at(p++) | 0xFF00u;
        }
        if (flags & 1u) {
            if (p >= in_len) break;
            out_ref(o++) = in_at(p++);
            continue;
        }
        if (in_len - p < 2) {
            p = in_len;
            break;
        }
        const uint32_t b0 = in_at(p), b1 = in_at(p + 1);
        p += 2;
        const size_t length = (b1 & 0x0Fu) + kMinMatch;
        const size_t back = back_of(b0, b1);
        const size_t n = length <= size - o ? length : size - o;
        for (size_t k = 0; k < n; ++k, ++o) out_ref(o) = o >= back ? out_ref(o - back) : 0;
        if (n < length) {
            r.status = Status::MatchPastEnd;
            r.consumed = p;
            r.written = o;
            return r;
        }
    }
    r.consumed = p;
    r.written = o;
    if (o < size) r.status = Status::InputEnds;
    return r;
}

} // namespace

const char* status_text(Status status) {
    switch (status) {
    case Status::Ok: return "complete";
    case Status::InputEnds: return "the stream ends before the output is complete";
    case Status::MatchPastEnd: return "a match runs past the uncompressed size";
    }
    return "unknown";
}

Result decode(std::span<const uint8_t> stream, std::span<uint8_t> out) {
    return decode_core<0, 0>(stream.data(), 0, stream.size(), out.data(), 0, out.size());
}

Result decode_rdram(uint8_t* rdram, uint32_t stream_vram, uint32_t stream_len, uint32_t dst_vram, uint32_t size) {
    return decode_core<3, 3>(rdram, stream_vram - 0x80000000u, stream_len, rdram, dst_vram - 0x80000000u, size);
}

} // namespace translated::lzss
