// Writes small zip archives byte by byte from the format, so tests can hold members with any
// name, method or damage.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace ziptest {

// Describes one archive member. The fields after method make the headers disagree with the data,
// while the defaults give a consistent entry.
struct Member {
    std::string name;
    std::string data;
    uint16_t method = 0; // 0 stored, 8 deflate, 93 zstd; anything else is stored as given
    // Alters the local header alone; the central directory entry stays intact and still points to
    // it.
    bool badLocalSignature = false;
    // Cut to its low 32 bits in the ordinary size fields; the zip64 extra field holds it whole.
    uint64_t declaredSize = UINT64_MAX; // the size the headers state; the data's own size when left
    uint32_t crcFlip = 0;               // bits flipped in the stored CRC-32
};

// Zip numbers are little-endian. Bits above the low 16 are dropped, which put32 relies on when it
// writes the low half first.
inline void put16(std::string& o, uint32_t v) {
    o.push_back(char(v));
    o.push_back(char(v >> 8));
}
inline void put32(std::string& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

inline std::string compress(const Member& m) {
    if (m.method == 8) {
        z_stream z{};
        // Negative window bits produce raw deflate, without the zlib header and checksum, which is
        // the form zip members hold.
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // Sized to zlib's upper bound so that one call with Z_FINISH can complete the stream; the
        // string is then cut to the bytes produced.
        std::string out(deflateBound(&z, uLong(m.data.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data.data()));
        z.avail_in = uInt(m.data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    if (m.method == 93) {
        std::string out(ZSTD_compressBound(m.data.size()), '\0');
        out.resize(ZSTD_compress(out.data(), out.size(), m.data.data(), m.data.size(), 3));
        return out;
    }
    return m.data;
}

inline void put64(std::string& o, uint64_t v) {
    put32(o, uint32_t(v));
    put32(o, uint32_t(v >> 32));
}

// zip64 writes every size, offset and count as the 32/16-bit "see zip64" marker, with the real
// values in each member's 0x0001 extra field and in the zip64 end record.
inline std::string build(const std::vector<Member>& members, bool zip64 = false) {
    std::string out;
    std::string central;
    for (const auto& m : members) {
        const std::string packed = compress(m);
        // Taken over the uncompressed data, as zip requires, before any flipped bits are applied.
        // Both headers get the same value.
        const uint32_t crc =
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size()))) ^ m.crcFlip;
        const uint64_t size = m.declaredSize != UINT64_MAX ? m.declaredSize : m.data.size();
        // Read before the local header is appended, since the central entry must point to that
        // header's first byte.
        const auto offset = uint32_t(out.size());
        put32(out, m.badLocalSignature ? 0x04034B51 : 0x04034B50);
        put16(out, 20);
        put16(out, 0);
        put16(out, m.method);
        put16(out, 0);
        put16(out, 0);
        put32(out, crc);
        // The local header states both sizes directly in either mode; the markers are used in the
        // central entry.
        put32(out, uint32_t(packed.size()));
        put32(out, uint32_t(size));
        put16(out, uint32_t(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += packed;

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, m.method);
        put16(central, 0);
        put16(central, 0);
        const uint32_t marker = 0xFFFFFFFF;
        put32(central, crc);
        put32(central, zip64 ? marker : uint32_t(packed.size()));
        put32(central, zip64 ? marker : uint32_t(size));
        put16(central, uint32_t(m.name.size()));
        // 28 is the 4-byte id and length plus three 8-byte values.
        put16(central, zip64 ? 28 : 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, zip64 ? marker : offset);
        central += m.name;
        if (zip64) {
            put16(central, 0x0001);
            put16(central, 24);
            // The order is fixed by the format: uncompressed size, compressed size, then local
            // header offset.
            put64(central, size);
            put64(central, packed.size());
            put64(central, offset);
        }
    }
    const auto dirOffset = uint32_t(out.size());
    out += central;
    if (zip64) {
        const auto end64 = uint64_t(out.size());
        put32(out, 0x06064B50);
        // Counts the record's bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, members.size());
        put64(out, members.size());
        put64(out, central.size());
        put64(out, dirOffset);
        // The locator sits directly before the ordinary end record and gives the position of the
        // zip64 one.
        put32(out, 0x07064B50);
        put32(out, 0);
        put64(out, end64);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // Written twice, for this disk and for the whole archive. With no members and no zip64 the
    // output is just this 22-byte record.
    put16(out, zip64 ? 0xFFFF : uint32_t(members.size()));
    put16(out, zip64 ? 0xFFFF : uint32_t(members.size()));
    put32(out, zip64 ? 0xFFFFFFFF : uint32_t(central.size()));
    put32(out, zip64 ? 0xFFFFFFFF : dirOffset);
    put16(out, 0);
    return out;
}

// Binary mode keeps newline bytes unchanged on Windows. The temporary stream closes at the end of
// the statement, so the file can be opened on return.
inline void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace ziptest
