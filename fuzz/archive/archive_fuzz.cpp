// One archive entry pair over a small ROM, and the input as an LZSS stream: a file is either
// refused or decoded inside its buffers, and the RDRAM decoder gives what the host one gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../game_fuzz.hpp"
#include "translated/asset_archive.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace {
constexpr size_t kMaxOutput = 64 * 1024;
constexpr uint32_t kStreamVram = 0x80100000, kOutVram = 0x80200000;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void decode_both(uint8_t* rdram, const uint8_t* stream, size_t len, size_t size) {
    // Exact-size heap buffers, so any step past them is caught.
    std::vector<uint8_t> in(stream, stream + len);
    std::vector<uint8_t> out(size);
    const auto host = translated::lzss::decode(in, out);
    if (host.written > size || host.consumed > len) std::abort();

    for (size_t i = 0; i < len; ++i) rdram_write_u8(rdram, kStreamVram + uint32_t(i), stream[i]);
    const auto game = translated::lzss::decode_rdram(rdram, kStreamVram, uint32_t(len), kOutVram, uint32_t(size));
    if (game.status != host.status || game.written != host.written || game.consumed != host.consumed) std::abort();
    for (size_t i = 0; i < host.written; ++i)
        if (rdram_read_u8(rdram, kOutVram + uint32_t(i)) != out[i]) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (rdram == nullptr || size < 10) return 0;

    // Entries n - 1 and n, then output size bits; the rest is the ROM from the archive's base on.
    const translated::archive::FileSpan file = translated::archive::locate(be32(data), be32(data + 4));
    const size_t out_hint = (size_t(data[8]) << 8 | data[9]) % kMaxOutput;
    const uint8_t* rom_data = data + 10;
    const size_t rom_len = size - 10;
    const uint64_t rom_size = translated::archive::kDataBase + rom_len;

    if (translated::archive::check(file, rom_size) == nullptr && file.compressed) {
        const uint8_t* packed = rom_data + (file.start - translated::archive::kDataBase);
        const size_t packed_len = file.end - file.start;
        const uint32_t declared = be32(packed);
        if (declared <= kMaxOutput) decode_both(rdram, packed + 4, packed_len - 4, declared);
    }
    // The same bytes as a bare stream.
    decode_both(rdram, rom_data, rom_len, out_hint);
    return 0;
}
