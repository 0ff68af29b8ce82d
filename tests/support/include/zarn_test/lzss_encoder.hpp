// A small LZSS encoder for the game archive's format (4096-byte window, matches of 3 to 18
// bytes, first output byte at window position 4078), for test data, the synthetic cartridge and
// benchmarks. Greedy, matches found through 3-byte hash chains.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarn_test {

// The stream alone, without the size header.
std::vector<uint8_t> lzss_encode_stream(std::span<const uint8_t> data);
// The archive's packed form: big-endian uncompressed size, then the stream.
std::vector<uint8_t> lzss_pack(std::span<const uint8_t> data);

} // namespace zarn_test
