// The game's asset archive format: where a numbered file lies in the ROM and its LZSS streams
// (4096-byte window, matches of 3 to 18 bytes, first output byte at window position 4078,
// window zero before the output starts). Checked here, so damaged entries are refused rather
// than read or written outside their data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace translated::archive {

constexpr uint32_t kDataBase = 0x4AD00;  // ROM offset of the file data
constexpr uint32_t kTableRom = 0xC7B578; // ROM offset of the offset table
constexpr uint32_t kFileCount = 9357;    // files 1..9357
constexpr uint32_t kTableEntries = kFileCount + 1;
constexpr uint32_t kTableBytes = kTableEntries * 4;
constexpr uint32_t kSizeTableBytes = kFileCount * 4;
constexpr uint32_t kPackedHeaderBytes = 4; // big-endian uncompressed size before the stream

// File n lies between table entries n - 1 and n (bit 0 of the first: compressed).
struct FileSpan {
    uint32_t start = 0; // ROM offsets
    uint32_t end = 0;
    bool compressed = false;
};
FileSpan locate(uint32_t entry, uint32_t next_entry);

// Why the file cannot be read from a ROM of rom_size bytes, or null when it can: an offset
// wraps before the data, its end lies before its start or past the ROM, or a compressed file
// is too short for its size header.
const char* check(const FileSpan& file, uint64_t rom_size);

} // namespace translated::archive

namespace translated::lzss {

enum class Status {
    Ok,
    InputEnds,    // the stream ended before the output was complete
    MatchPastEnd, // a match ran past the uncompressed size (the output stops at the size)
};
const char* status_text(Status status);

struct Result {
    Status status = Status::Ok;
    size_t consumed = 0; // stream bytes read
    size_t written = 0;  // output bytes written
};

// Decodes the stream (after its size header) into exactly out.size() bytes; never reads past
// the stream nor writes past out.
Result decode(std::span<const uint8_t> stream, std::span<uint8_t> out);

// The same between game addresses in RDRAM (byte order of RDRAM: byte address ^ 3). The caller
// has checked that both ranges lie inside RDRAM.
Result decode_rdram(uint8_t* rdram, uint32_t stream_vram, uint32_t stream_len, uint32_t dst_vram, uint32_t size);

} // namespace translated::lzss
