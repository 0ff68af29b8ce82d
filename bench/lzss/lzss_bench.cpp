// Decoding the archive's LZSS streams: our decoder on host buffers and into RDRAM, against a
// plain ring-buffer decoder written from the format, and against memcpy of the same output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "translated/asset_archive.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"
#include "zarn_test/lzss_encoder.hpp"

namespace {

// 4 << 20 is 4,194,304 bytes. BM_LzssDecodeIntoRdram keeps its input and output exactly this far
// apart (0x80400000 and 0x80800000), so a larger size means choosing those addresses again.
constexpr size_t kBytes = 4u << 20;

// Textures (palette indices in runs), vertex records (16 bytes, small steps) and some noise,
// in blocks as files of several kinds follow each other in the archive.
std::vector<uint8_t> game_like_data() {
    std::vector<uint8_t> d(kBytes);
    // The fixed seed gives the same bytes on every run, so timings and the compression ratio stay
    // comparable between runs.
    std::mt19937 rng(11);
    size_t i = 0;
    while (i < kBytes) {
        // Blocks run from 2048 to 10239 bytes, and the last one is cut to what remains, so i ends
        // exactly at kBytes.
        const size_t block = std::min<size_t>(kBytes - i, 2048 + rng() % 8192);
        const unsigned kind = rng() % 4;
        for (size_t k = 0; k < block; ++k, ++i) {
            if (kind == 0)
                d[i] = uint8_t((k / (1 + rng() % 6)) % 16);
            else if (kind == 1)
                d[i] = k % 16 < 6 ? uint8_t((k / 16) * (k % 4)) : uint8_t(k % 16 == 12 ? 0xFF : 0);
            else if (kind == 2)
                d[i] = uint8_t("\x00\x00\x10\x80\xFF"[rng() % 5]);
            else
                d[i] = uint8_t(rng());
        }
    }
    return d;
}

struct Data {
    // Must stay declared before stream: members are initialised in declaration order, and stream
    // is encoded from plain.
    std::vector<uint8_t> plain = game_like_data();
    std::vector<uint8_t> stream = zarn_test::lzss_encode_stream(plain);
};
const Data& data() {
    // Built on the first call and then shared. Each benchmark calls data() ahead of its loop, so
    // generating and encoding are never timed.
    static const Data d;
    return d;
}

// The format as a ring buffer: window of 4096 zero bytes, writing position 4078.
size_t reference_decode(const uint8_t* in, size_t in_len, uint8_t* out, size_t size) {
    uint8_t window[4096] = {};
    unsigned r = 4078;
    size_t p = 0, o = 0;
    unsigned flags = 0;
    while (o < size && p < in_len) {
        flags >>= 1;
        // The 0xFF00 ORed into each flag byte counts its bits: bit 8 stays set for seven shifts
        // and is clear after the eighth, so a new flag byte is read after eight items. Starting
        // from 0 forces a read at once.
        if ((flags & 0x100) == 0) {
            flags = in[p++] | 0xFF00;
            if (p >= in_len) break;
        }
        if (flags & 1) {
            const uint8_t c = in[p++];
            out[o++] = c;
            window[r] = c;
            r = (r + 1) & 4095;
        } else {
            if (p + 2 > in_len) break;
            // The 12-bit value is an absolute window position, not a distance back. Bytes EE F0
            // give w = 0xFEE = 4078, the first position written, and length 0 + 3 = 3; lengths run
            // from 3 to 18.
            const unsigned w = in[p] | ((in[p + 1] & 0xF0u) << 4);
            const unsigned len = (in[p + 1] & 0x0Fu) + 3;
            p += 2;
            for (unsigned k = 0; k < len && o < size; ++k) {
                // Copying one byte at a time matters: a match may read bytes it has just written.
                // With w = r - 1 the last byte is repeated len times.
                const uint8_t c = window[(w + k) & 4095];
                out[o++] = c;
                window[r] = c;
                r = (r + 1) & 4095;
            }
        }
    }
    // Less than size when the input ends early.
    return o;
}

void check(const std::vector<uint8_t>& got, const char* who) {
    // Vector comparison covers length and content; aborting keeps a wrong decoder from reporting a
    // speed.
    if (got != data().plain) {
        std::fprintf(stderr, "%s decoded the data wrongly\n", who);
        std::abort();
    }
}

void BM_LzssDecode(benchmark::State& state) {
    const Data& d = data();
    std::vector<uint8_t> out(d.plain.size());
    for (auto _ : state) {
        translated::lzss::decode(d.stream, out);
        benchmark::DoNotOptimize(out.data());
    }
    check(out, "decode");
    // Throughput counts decoded bytes, not stream bytes, so it compares directly with the other
    // benchmarks here.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["ratio"] = double(d.stream.size()) / double(d.plain.size());
}

void BM_LzssDecodeIntoRdram(benchmark::State& state) {
    const Data& d = data();
    uint8_t* rdram = zarn::reserve_rdram();
    // Free RAM from 0x80400000 up, where no datum of the game lies (the stream is under 4 MB).
    constexpr uint32_t kIn = 0x80400000, kOut = 0x80800000;
    // Goes through the byte accessor, as the read back below does, so nothing here depends on how
    // RDRAM orders bytes on the host.
    for (size_t i = 0; i < d.stream.size(); ++i) rdram_write_u8(rdram, kIn + uint32_t(i), d.stream[i]);
    for (auto _ : state) {
        translated::lzss::decode_rdram(rdram, kIn, uint32_t(d.stream.size()), kOut, uint32_t(d.plain.size()));
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> out(d.plain.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = rdram_read_u8(rdram, kOut + uint32_t(i));
    check(out, "decode_rdram");
    zarn::release_rdram(rdram);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_LzssReferenceDecoder(benchmark::State& state) {
    const Data& d = data();
    std::vector<uint8_t> out(d.plain.size());
    for (auto _ : state) {
        reference_decode(d.stream.data(), d.stream.size(), out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    check(out, "the reference");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_MemcpyOfTheOutput(benchmark::State& state) {
    const Data& d = data();
    std::vector<uint8_t> out(d.plain.size());
    for (auto _ : state) {
        std::memcpy(out.data(), d.plain.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

BENCHMARK(BM_LzssDecode);
BENCHMARK(BM_LzssDecodeIntoRdram);
BENCHMARK(BM_LzssReferenceDecoder);
BENCHMARK(BM_MemcpyOfTheOutput);

} // namespace

BENCHMARK_MAIN();
