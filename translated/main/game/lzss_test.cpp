// The archive's LZSS streams: the format's own vectors, round trips through our encoder, and
// damaged streams, which stop without reading or writing past their buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core.hpp"
#include "translated/asset_archive.hpp"
#include "zarn_test/lzss_encoder.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using translated::lzss::Status;
using Bytes = std::vector<uint8_t>;

// Checks the LZSS decoder on hand-made streams, round trips and damaged input, then the game
// routine that decodes inside RDRAM, and last the archive's file bounds. Packed data starts with a
// four-byte size that decode() doesn't take, so decode_packed() reads it, sizes the output from it
// and passes on the rest. Consumed counts therefore leave the header out. Short streams go through
// the decoder's item-by-item path, while the longer round trips also reach its path for eight
// items at once.
struct Decoded {
    translated::lzss::Result result;
    Bytes out;
};

// Decodes a packed stream (size header first) into a buffer of exactly the header's size.
Decoded decode_packed(const Bytes& packed) {
    // The size is big-endian, and the caller must pass at least these four bytes.
    const uint32_t size = uint32_t(packed[0]) << 24 | uint32_t(packed[1]) << 16 | uint32_t(packed[2]) << 8 | packed[3];
    Decoded d;
    // The fill differs from 0, so a byte the decoder skipped can't pass for one read from the zero
    // window.
    d.out.assign(size, 0xEE);
    d.result = translated::lzss::decode(std::span(packed).subspan(4), d.out);
    return d;
}

TEST(Lzss, VectorsOfTheFormat) {
    struct Case {
        const char* name;
        Bytes packed;
        std::string expected;
    };
    // Flags are read from the lowest bit, 1 for a literal. In the first case 0x07 gives three
    // literals, then EE F3 is position 0xFEE with length 3 + 3 = 6; position 0xFEE is output byte
    // 0, so the copy goes 3 back and overlaps itself. In the last case ED F1 goes 2 back from
    // output byte 1: a zero first, then 'x', 0, 'x'.
    const Case cases[] = {
        {"three literals then a 6-byte match at window position 0xFEE",
         {0, 0, 0, 9, 0x07, 'a', 'b', 'c', 0xEE, 0xF3},
         "abcabcabc"},
        {"a match before the output's start reads the zero window",
         {0, 0, 0, 5, 0x00, 0x00, 0x02},
         std::string(5, '\0')},
        {"size 0 writes nothing", {0, 0, 0, 0}, ""},
        {"a match partly before the start: zeros, then the output itself",
         // literal 'x', then a match of 4 starting one byte before the output.
         {0, 0, 0, 5, 0x01, 'x', 0xED, 0xF1},
         std::string("x\0x\0x", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode_packed(c.packed);
        EXPECT_EQ(d.result.status, Status::Ok);
        // The decoder stops as soon as the output is full, so a good stream is used up exactly.
        EXPECT_EQ(d.result.consumed, c.packed.size() - 4);
        EXPECT_EQ(std::string(d.out.begin(), d.out.end()), c.expected);
    }
}

TEST(Lzss, RoundTripsThroughOurEncoder) {
    // The fixed seed keeps the inputs the same from run to run.
    std::mt19937 rng(7);
    std::vector<Bytes> inputs;
    // 4095, 4096 and 4097 lie around the 4096-byte window, and 70000 makes the window wrap many
    // times.
    for (size_t n : {1u, 2u, 17u, 4095u, 4096u, 4097u, 70000u}) {
        Bytes random(n), runs(n), small_alphabet(n);
        for (size_t i = 0; i < n; ++i) {
            random[i] = uint8_t(rng());
            runs[i] = uint8_t(i / 40);
            // The literal holds a zero byte at index 2, so zeros occur among the data as well as
            // in the window before the output.
            small_alphabet[i] = uint8_t("ab\0z"[rng() % 4]);
        }
        // The order counts: each size adds three inputs, and the shrink check below picks 4 * 3 +
        // 1, the runs of 4096 bytes.
        inputs.push_back(random);
        inputs.push_back(runs);
        inputs.push_back(small_alphabet);
    }
    for (const Bytes& in : inputs) {
        const Bytes packed = zarn_test::lzss_pack(in);
        const Decoded d = decode_packed(packed);
        ASSERT_EQ(d.result.status, Status::Ok) << in.size();
        EXPECT_EQ(d.result.consumed, packed.size() - 4);
        ASSERT_EQ(d.out, in) << in.size();
    }
    // Repetitive data does shrink: the encoder really matches.
    EXPECT_LT(zarn_test::lzss_pack(inputs[4 * 3 + 1]).size(), inputs[4 * 3 + 1].size() / 4);
}

TEST(Lzss, DamagedStreamsStopInsideTheirBuffers) {
    const Bytes in(300, 'q');
    const Bytes packed = zarn_test::lzss_pack(in);
    struct Case {
        const char* name;
        Bytes stream;
        size_t out_size;
        Status status;
    };
    const Bytes stream(packed.begin() + 4, packed.end());
    // The hand-made match has length 15 + 3 = 18 for an output of 4: four bytes are written before
    // the decoder reports MatchPastEnd.
    const Case cases[] = {
        {"cut after the first flag byte", Bytes(stream.begin(), stream.begin() + 1), 300, Status::InputEnds},
        {"cut inside a match's two bytes", Bytes(stream.begin(), stream.begin() + 3), 300, Status::InputEnds},
        {"cut before the end", Bytes(stream.begin(), stream.end() - 2), 300, Status::InputEnds},
        {"empty stream for a non-empty output", {}, 10, Status::InputEnds},
        {"a match running past the size", {0x00, 0x00, 0x0F}, 4, Status::MatchPastEnd},
        {"the last match of a good stream past a smaller size", stream, 299, Status::MatchPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guard bytes around the output catch any write past it.
        Bytes buf(c.out_size + 32, 0xA5);
        // The output starts 16 bytes into the buffer, which leaves 16 guard bytes on each side.
        const auto r = translated::lzss::decode(c.stream, std::span(buf).subspan(16, c.out_size));
        EXPECT_EQ(r.status, c.status);
        EXPECT_LE(r.consumed, c.stream.size());
        EXPECT_LE(r.written, c.out_size);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(buf[i], 0xA5);
            EXPECT_EQ(buf[buf.size() - 1 - i], 0xA5);
        }
    }
}

TEST(Lzss, TheGameRoutineDecodesInRdramAndRefusesOutputOutsideIt) {
    zarn_test::RdramHarness h;
    const Bytes in = [] {
        Bytes b(5000);
        // Mixes stretches of changing bytes with repeated 0x42, so the stream has both literals
        // and matches to offer.
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i * 7) % 251 < 100 ? i : 0x42);
        return b;
    }();
    const Bytes packed = zarn_test::lzss_pack(in);
    h.write_block(0x80200001, packed); // an unaligned stream
    // Fills 8 bytes more than the output needs, so that a write past byte 4999 shows.
    h.fill(0x80300000, 5008, 0xCC);
    h.call(game::lzss_decode, {0x80200001u, 0x80300000u});
    EXPECT_EQ(h.read_block(0x80300000, 5000), in);
    EXPECT_EQ(h.read_u8(0x80300000 + 5000), 0xCC);

    // A size that would reach past RDRAM writes nothing.
    h.write_block(0x80200000, Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    testing::internal::CaptureStderr();
    h.call(game::lzss_decode, {0x80200000u, 0x80300000u});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[krv][lzss] refused"), std::string::npos) << err;
    // The refused stream begins with the literal 'a', so finding in[0], which is 0, shows that not
    // even the first byte was written.
    EXPECT_EQ(h.read_u8(0x80300000), in[0]);
}

TEST(Archive, EntriesOutsideTheirDataAreRefused) {
    using translated::archive::check;
    using translated::archive::locate;
    // The lowest bit of an entry marks a compressed file and is dropped from the offset.
    const auto f = locate(0x100 | 1, 0x200);
    EXPECT_EQ(f.start, 0x4AD00u + 0x100);
    EXPECT_EQ(f.end, 0x4AD00u + 0x200);
    EXPECT_TRUE(f.compressed);
    EXPECT_EQ(check(f, 0x1000000), nullptr);
    EXPECT_EQ(check(locate(0x100, 0x100), 0x1000000), nullptr); // an empty plain file
    EXPECT_STREQ(check(locate(0x200, 0x100), 0x1000000), "its end lies before its start");
    // The file ends at 0x4AD00 + 0x200, one byte beyond this ROM size.
    EXPECT_STREQ(check(locate(0x100, 0x200), 0x4AD00 + 0x1FF), "it reaches past the end of the ROM");
    // Offsets 0x100 to 0x102 leave 2 bytes, less than the size header.
    EXPECT_STREQ(check(locate(0x101, 0x102), 0x1000000), "it is too short for its size header");
    // 0xFFFF0024 + 0x4AD00 wraps to 0x3AD24, below the data's start at 0x4AD00.
    EXPECT_STREQ(check(locate(0xFFFF0025, 0xFFFF0100), 0x1000000), "its offset wraps before the archive's data");
}

} // namespace
