// Golden vectors for the synthesis commands: every case runs through both the vector and the
// scalar microcode and is compared with the formulas on host arrays (audio_reference.hpp).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "audio_fixture.hpp"
#include "audio_reference.hpp"

namespace {

using namespace rsp_test;
using rsp_ref::Book;

// Runs tables of cases for ADPCM decoding, resampling, envelope mixing and pole filtering, and
// demands bit-exact agreement with the reference functions. Each case gets a new Rig for each
// microcode: inputs and state go to the addresses below, a command list loads and processes them,
// and then both the DMEM output and the state written back are compared. Buffer offsets in the
// commands are relative to DMEM 0x5C0, which the checks add back. Some cases also pin
// hand-computed values, so that an error in the reference itself would show.
constexpr uint32_t kFrames = kDataAddr;
// Holds the ADPCM books at 32 bytes each; the pole test puts h1 here and h2 16 bytes further on.
constexpr uint32_t kBooks = kDataAddr + 0x400;
// The command under test reads its state here and writes it back to the same place, so the checks
// after a run see the updated record.
constexpr uint32_t kState = kDataAddr + 0x800;
constexpr uint32_t kLoopRec = kDataAddr + 0x900;
constexpr uint32_t kInput = kDataAddr + 0x1000;
constexpr uint32_t kBusData = kDataAddr + 0x2000;

// A fixed seed gives both microcodes the same input. The distribution's mapping may differ between
// standard libraries, so compare against the reference instead of hard-coding values drawn from
// here.
std::vector<int16_t> noise(size_t n, uint32_t seed, int lo = -32768, int hi = 32767) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int16_t> v(n);
    for (auto& s : v) s = int16_t(d(gen));
    return v;
}

// ---- decode_adpcm ----

struct AdpcmCase {
    const char* name;
    // Bit 0 of flags starts from zero history, and bit 1 takes the history from the loop record.
    // count is in output bytes, 32 per frame, rounded up.
    uint32_t flags, count;
    std::vector<uint8_t> frames;
    // The low nibble of a frame header indexes this list, so it must cover every predictor the
    // frames name.
    std::vector<Book> books;
    std::array<int16_t, 16> state, loop;
};

// A ramp with its own base and step per record makes it visible which history was used: hist(100,
// 3) runs from 100 to 145, hist(-5, 1) from -5 to 10.
std::array<int16_t, 16> hist(int16_t base, int16_t step) {
    std::array<int16_t, 16> h;
    for (int i = 0; i < 16; ++i) h[i] = int16_t(base + step * i);
    return h;
}

std::vector<AdpcmCase> adpcm_cases() {
    Book zero{};
    Book full;
    full.fill(0x7FFF);
    Book smooth = {-1200, 2400, -900, 300, 0, 17, -33, 5, 2048, -1500, 800, -200, 100, -50, 25, -12};
    std::vector<uint8_t> rnd_frames;
    std::mt19937 gen(7);
    for (int f = 0; f < 5; ++f) {
        // The shift covers all 16 values, including those above 12, while the predictor stays
        // below 3 to match the three books of the case that uses these frames.
        rnd_frames.push_back(uint8_t((gen() % 16) << 4 | (gen() % 3)));
        for (int j = 0; j < 8; ++j) rnd_frames.push_back(uint8_t(gen()));
    }
    // These draws continue the generator that made the frames, so changing the number of frames
    // changes the books too.
    Book rnd1, rnd2;
    for (auto& v : rnd1) v = int16_t(gen());
    for (auto& v : rnd2) v = int16_t(gen());
    // Header 0x21 means shift 2 and book 1, which is why smooth comes second in the lists below.
    // The first nibbles 1 and 2 become residuals 4 and 8.
    std::vector<uint8_t> one = {0x21, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // GoldenVectors picks its extra checks by comparing names, so a renamed case silently loses
    // them.
    return {
        {"count_0_passes_history_through", 0, 0, one, {zero, smooth}, hist(100, 3), hist(-5, 1)},
        {"init_wins_over_loop", 3, 32, one, {zero, smooth}, hist(100, 3), hist(-5, 1)},
        {"loop_record_as_history", 2, 32, one, {zero, smooth}, hist(100, 3), hist(-5, 1)},
        {"scale_12_residuals", 1, 32, {0xC0, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78}, {zero}, {}, {}},
        {"scales_13_to_15_as_12",
         1,
         64,
         {0xD0, 0x78, 0, 0, 0, 0, 0, 0, 0x78, 0xF0, 0x78, 0, 0, 0, 0, 0, 0, 0x78},
         {zero},
         {},
         {}},
        {"full_scale_sum_wraps",
         0,
         32,
         {0xC0, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77},
         {full},
         hist(32767, 0),
         {}},
        {"count_1_decodes_one_frame", 0, 1, one, {zero, smooth}, hist(-300, 40), {}},
        {"several_frames_and_predictors", 0, 150, rnd_frames, {rnd1, rnd2, smooth}, hist(1000, -77), {}},
    };
}

TEST(AudioAdpcm, GoldenVectors) {
    for (const AdpcmCase& c : adpcm_cases()) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? " scalar" : " vector"));
            Rig rig;
            for (size_t i = 0; i < c.frames.size(); ++i) rig.put8(kFrames + uint32_t(i), c.frames[i]);
            for (size_t b = 0; b < c.books.size(); ++b)
                rig.put_samples(kBooks + 32 * uint32_t(b), std::vector<int16_t>(c.books[b].begin(), c.books[b].end()));
            rig.put_samples(kState, std::vector<int16_t>(c.state.begin(), c.state.end()));
            rig.put_samples(kLoopRec, std::vector<int16_t>(c.loop.begin(), c.loop.end()));
            const uint32_t in = 0x000, out = 0x100; // relative
            // set_buffer is issued twice because its count serves first as the length of the load
            // and then as the decode length. The books, frames and loop address must all be in
            // place before adpcm runs.
            ASSERT_TRUE(rig.run({load_coefficients(32 * uint32_t(c.books.size()), kBooks),
                                 set_buffer(in, 0, uint32_t(c.frames.size())), load_buffer(kFrames), set_loop(kLoopRec),
                                 set_buffer(in, out, c.count), adpcm(c.flags, kState)},
                                scalar));
            size_t nframes = (c.count + 31) / 32;
            // Init takes precedence when both bits are set.
            std::array<int16_t, 16> h = (c.flags & 1) ? std::array<int16_t, 16>{} : (c.flags & 2) ? c.loop : c.state;
            std::vector<int16_t> want = rsp_ref::adpcm(h, c.frames, c.books, nframes);
            // The output begins with the 16 history samples, so even count 0 has something to
            // compare.
            EXPECT_EQ(Rig::dmem_samples(0x5C0 + out, want.size()), want);
            // The last 16 samples become the next history; with count 0 that is the history the
            // call started from.
            EXPECT_EQ(rig.get_samples(kState, 16), std::vector<int16_t>(want.end() - 16, want.end()));
            // The loop record is only an input and must survive the call.
            EXPECT_EQ(rig.get_samples(kLoopRec, 16), std::vector<int16_t>(c.loop.begin(), c.loop.end()));
            // With an all-zero book the residuals pass straight through, and index 16 is the first
            // sample after the history: 7 * 4096 = 28672, then -8 * 4096 = -32768.
            if (std::string(c.name) == "scale_12_residuals") {
                EXPECT_EQ(want[16], 28672);
                EXPECT_EQ(want[17], -32768);
            }
            // Index 32 opens the second frame, whose shift is 15, and index 47 is its last nibble,
            // 8, read as -8.
            if (std::string(c.name) == "scales_13_to_15_as_12") {
                EXPECT_EQ(want[16], 28672);
                EXPECT_EQ(want[32], 28672);
                EXPECT_EQ(want[47], -32768);
            }
            // The first sum is 2048 * 28672 + 2 * 32767 * 32767 = 2206072834, which exceeds the
            // signed 32-bit range. It wraps negative before the shift, so saturation goes to the
            // bottom, not the top.
            if (std::string(c.name) == "full_scale_sum_wraps") {
                EXPECT_LT(want[16], 0);
            }
        }
    }
}

// ---- resample ----

struct ResampleCase {
    const char* name;
    uint32_t flags, pitch, count;
    std::array<int16_t, 4> taps;
    // frac is the starting phase in 1/65536 of a sample. replay is how many bytes at the end of
    // block are still to be read before new input.
    uint16_t frac, replay;
    std::array<int16_t, 8> block;
};

TEST(AudioResample, GoldenVectors) {
    const ResampleCase cases[] = {
        {"pitch_0x8000_init_delays_by_three", 1, 0x8000, 32, {9, 9, 9, 9}, 0x2000, 4, {}},
        {"count_0_still_writes_8", 1, 0x5000, 0, {}, 0, 0, {}},
        {"state_taps_and_fraction", 0, 0x6000, 64, {100, -200, 300, -400}, 0x1234, 0, {}},
        {"replay_from_state", 2, 0x7123, 48, {1000, 2000, 3000, 4000}, 0xFC00, 6, {11, 22, 33, 44, 55, 66, 77, 88}},
        {"init_and_replay_read_no_state", 3, 0x4000, 32, {5, 5, 5, 5}, 0x8000, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"near_double_speed", 0, 0xFFFF, 48, {-1, -2, -3, -4}, 0xFFFF, 0, {}},
        {"ends_on_a_block_start", 1, 0x8000, 32, {}, 0, 0, {}},
    };
    std::vector<std::array<int16_t, 4>> table(64);
    for (int e = 0; e < 64; ++e)
        for (int t = 0; t < 4; ++t) table[e][t] = Rig::table_coef(e, t);
    std::vector<int16_t> input = noise(256, 3);
    // Both extremes sit at the front because the init case checks them by value at outputs 3 and
    // 4.
    input[0] = -32768;
    input[1] = 32767;
    for (const ResampleCase& c : cases) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? " scalar" : " vector"));
            Rig rig;
            rig.put_samples(kInput, input);
            // The record holds four taps, the fraction, the replay length and two filler samples
            // that are not compared; the saved block follows at byte 16.
            rig.put_samples(kState, {c.taps[0], c.taps[1], c.taps[2], c.taps[3], int16_t(c.frac), int16_t(c.replay),
                                     0x5555, 0x5555});
            rig.put_samples(kState + 16, std::vector<int16_t>(c.block.begin(), c.block.end()));
            const uint32_t in = 0x240, out = 0x500;
            ASSERT_TRUE(rig.run({set_buffer(in, 0, 512), load_buffer(kInput), set_buffer(in, out, c.count),
                                 resample(c.flags, c.pitch, kState)},
                                scalar));
            bool init = c.flags & 1, replay = (c.flags & 2) && !init;
            uint32_t r = replay ? c.replay : 0;
            std::vector<int16_t> stream;
            // The reference sees one continuous stream: four taps, then any replayed samples, then
            // the input. With replay 6 the middle part is the last three of block: 66, 77, 88.
            if (!init)
                stream.assign(c.taps.begin(), c.taps.end());
            else
                stream.assign(4, 0);
            if (replay) stream.insert(stream.end(), c.block.end() - r / 2, c.block.end());
            stream.insert(stream.end(), input.begin(), input.end());
            // Output comes in groups of eight samples, and count 0 still produces one group.
            size_t nout = 8 * std::max<size_t>(1, (c.count + 15) / 16);
            rsp_ref::ResampleResult want = rsp_ref::resample(stream, init ? 0 : c.frac, c.pitch, nout, table);
            EXPECT_EQ(Rig::dmem_samples(0x5C0 + out, nout), want.out);
            auto state = rig.get_samples(kState, 16);
            EXPECT_EQ(std::vector<int16_t>(state.begin(), state.begin() + 4),
                      std::vector<int16_t>(stream.begin() + want.pos, stream.begin() + want.pos + 4));
            EXPECT_EQ(uint16_t(state[4]), want.acc);
            // Gives the byte offset of the next unread sample within its 16-byte input block.
            // Input starts at stream index 4 + r / 2 and the next sample is at pos + 4, so the
            // difference in bytes is 2 * pos - r.
            uint32_t o = (2 * uint32_t(want.pos) - r) & 15;
            // The bytes left in the block are what the next call replays. Pitch 0x5000 with count
            // 0 moves 5 samples, so o is 10 and 6 bytes remain; an offset of 0 stores 0, not 16.
            EXPECT_EQ(uint16_t(state[5]), o ? 16 - o : 0);
            // Steps back from the next unread sample to the start of its block, so the saved block
            // and the replay length describe the same position.
            size_t first = want.pos + 4 - o / 2;
            EXPECT_EQ(std::vector<int16_t>(state.begin() + 8, state.end()),
                      std::vector<int16_t>(stream.begin() + first, stream.begin() + first + 8));
            // At phase 0 the second tap carries the sample. Input 0 sits behind four zero taps at
            // stream index 4, so it reaches that tap at output 3.
            if (std::string(c.name) == "pitch_0x8000_init_delays_by_three") {
                EXPECT_EQ(want.out[0], 0);
                EXPECT_EQ(want.out[2], 0);
                EXPECT_EQ(want.out[3], rsp_ref::sat((2LL * input[0] * 0x7FFF + 0x8000) >> 16));
                EXPECT_EQ(want.out[4], rsp_ref::sat((2LL * input[1] * 0x7FFF + 0x8000) >> 16));
            }
            // Sixteen outputs at one sample each advance 32 bytes, a whole number of blocks.
            if (std::string(c.name) == "ends_on_a_block_start") {
                EXPECT_EQ(state[5], 0);
            }
            // Init must override replay: the 16 bytes just below the input stay zero instead of
            // receiving the saved block.
            if (c.flags == 3) {
                for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Rig::dmem16(0x5C0 + in - 16 + 2 * i), 0);
            }
        }
    }
}

// ---- envelope_mix ----

struct EnvCase {
    const char* name;
    // Bit 0 of flags starts from the volumes below instead of the saved state, and bit 3 adds the
    // two wet buses. count is in bytes, 16 per block.
    uint32_t flags, count;
    int16_t vol_left, vol_right;
    rsp_ref::EnvMix st; // from set_volume (init) or from the state record
};

TEST(AudioEnvelope, GoldenVectors) {
    const EnvCase cases[] = {
        {"above_target_rising_starts_at_target",
         0x09,
         32,
         0x6000,
         0x1000,
         {{{0, 0x4000, 0x00010800}, {0, 0x7000, 0x00012000}}, 0x7FFF, 0x4000}},
        {"product_saturates_before_clamp",
         0x08,
         32,
         0,
         0,
         {{{0x70000000, 0x7FFF, 0x00020000}, {0x10000000, 0x0800, 0x0000C000}}, 0x6000, -0x6000}},
        {"init_count_16_mixes_two_blocks",
         0x01,
         16,
         0x2000,
         0x3000,
         {{{0, 0x7000, 0x00011000}, {0, 0x1000, 0x0000F000}}, 0x7FFF, 0}},
        {"count_16_mixes_one_block",
         0x00,
         16,
         0,
         0,
         {{{0x20000000, 0x7000, 0x00011000}, {0x30000000, 0x1000, 0x0000F000}}, 0x7FFF, 0x2000}},
        {"count_33_init",
         0x01,
         33,
         0x2000,
         0x3000,
         {{{0, 0x7000, 0x00011000}, {0, 0x1000, 0x0000F000}}, 0x5000, 0x2000}},
        {"count_33",
         0x00,
         33,
         0,
         0,
         {{{0x20001234, 0x7000, 0x00011000}, {0x30000000, 0x1000, 0x0000F000}}, 0x5000, 0x2000}},
        {"negative_high_half_rising_clamps_at_once",
         0x01,
         32,
         int16_t(0x8000),
         int16_t(0x9000),
         {{{0, 0x1000, 0x00010400}, {0, -0x1000, 0x00008000}}, 0x7FFF, 0}},
        {"rate_minus_one_negates",
         0x08,
         48,
         0,
         0,
         {{{0x20000000, -0x4000, int32_t(0xFFFF0000)}, {-0x10000000, -0x7000, int32_t(0xFFFF0000)}}, 0x7FFF, 0x7FFF}},
    };
    std::vector<int16_t> in = noise(48, 11);
    in[0] = -32768;
    // Different seeds per bus make a mix into the wrong bus show up as a mismatch.
    std::vector<int16_t> bus_init[4] = {noise(48, 21), noise(48, 22), noise(48, 23), noise(48, 24)};
    const uint32_t in_f = 0x000, bus_f[4] = {0x100, 0x200, 0x300, 0x400};
    for (const EnvCase& c : cases) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? " scalar" : " vector"));
            Rig rig;
            bool init = c.flags & 1;
            rig.put_samples(kInput, in);
            for (int b = 0; b < 4; ++b) rig.put_samples(kBusData + 0x100 * b, bus_init[b]);
            std::vector<int16_t> rec(40, 0x3333);
            // Each side stores its value as eight equal high halves followed by eight equal low
            // halves. Targets and split rates for both sides start at index 32, and the dry and
            // wet gains close the record.
            for (int s = 0; s < 2; ++s) {
                for (int i = 0; i < 8; ++i) {
                    rec[16 * s + i] = int16_t(uint32_t(c.st.side[s].value) >> 16);
                    rec[16 * s + 8 + i] = int16_t(c.st.side[s].value);
                }
                rec[32 + 3 * s] = c.st.side[s].target;
                rec[33 + 3 * s] = int16_t(uint32_t(c.st.side[s].rate) >> 16);
                rec[34 + 3 * s] = int16_t(c.st.side[s].rate);
            }
            rec[38] = c.st.dry;
            rec[39] = c.st.wet;
            rig.put_samples(kState, rec);
            std::vector<Cmd> list = {set_buffer(in_f, 0, 96), load_buffer(kInput)};
            for (int b = 0; b < 4; ++b) {
                list.push_back(set_buffer(bus_f[b], 0, 96));
                list.push_back(load_buffer(kBusData + 0x100 * b));
            }
            // Cases without init pass zero here while their saved values are nonzero, so wrongly
            // restarting from these volumes would show.
            list.push_back(set_volume(0x06, uint16_t(c.vol_left), 0));
            list.push_back(set_volume(0x04, uint16_t(c.vol_right), 0));
            const rsp_ref::Ramp& l = c.st.side[0];
            const rsp_ref::Ramp& r = c.st.side[1];
            list.push_back(set_volume(0x02, uint16_t(l.target), uint32_t(l.rate)));
            list.push_back(set_volume(0x00, uint16_t(r.target), uint32_t(r.rate)));
            list.push_back(set_volume(0x08, uint16_t(c.st.dry), uint16_t(c.st.wet)));
            list.push_back(set_aux_buffers(bus_f[1], bus_f[2], bus_f[3]));
            // Must follow the bus loads, since each of them needed its own set_buffer, which
            // replaced the addresses and count.
            list.push_back(set_buffer(in_f, bus_f[0], c.count));
            list.push_back(envmix(c.flags, kState));
            ASSERT_TRUE(rig.run(list, scalar));

            rsp_ref::EnvMix st = c.st;
            if (init) {
                // The cast to uint16_t keeps a negative volume such as 0x8000 from sign-extending
                // before it moves to the high half.
                st.side[0].value = int32_t(uint32_t(uint16_t(c.vol_left)) << 16);
                st.side[1].value = int32_t(uint32_t(uint16_t(c.vol_right)) << 16);
            }
            std::vector<int16_t> buses[4] = {bus_init[0], bus_init[1], bus_init[2], bus_init[3]};
            rsp_ref::EnvMix end = rsp_ref::envmix(st, init, c.flags & 8, c.count, 0x7FFF, in, buses);
            // Comparing all 48 samples also proves that nothing past the mixed blocks was touched:
            // count 33 mixes three blocks, or 24 samples.
            for (int b = 0; b < 4; ++b) EXPECT_EQ(Rig::dmem_samples(0x5C0 + bus_f[b], 48), buses[b]) << "bus " << b;
            auto got = rig.get_samples(kState, 40);
            for (int s = 0; s < 2; ++s) {
                for (int i = 0; i < 8; ++i) {
                    EXPECT_EQ(uint16_t(got[16 * s + i]), uint32_t(end.side[s].value) >> 16);
                    EXPECT_EQ(uint16_t(got[16 * s + 8 + i]), uint16_t(end.side[s].value));
                }
                EXPECT_EQ(got[32 + 3 * s], end.side[s].target);
                EXPECT_EQ(uint32_t(uint16_t(got[33 + 3 * s])) << 16 | uint16_t(got[34 + 3 * s]),
                          uint32_t(end.side[s].rate));
            }
            EXPECT_EQ(got[38], end.dry);
            EXPECT_EQ(got[39], end.wet);
            std::string name = c.name;
            if (name == "above_target_rising_starts_at_target") {
                EXPECT_EQ(end.side[0].value >> 16, 0x4000);
            }
            // 0x70000000 times 2.0 exceeds the signed range and must stick at 0x7FFFFFFF. The
            // clamp to 0x7FFF then leaves the low half at 0xFFFF.
            if (name == "product_saturates_before_clamp") {
                EXPECT_EQ(uint32_t(end.side[0].value), 0x7FFFFFFFu);
            }
            // As an unsigned number 0x8000 lies above the target 0x1000, so the clamp before the
            // first block already lands on the target.
            if (name == "negative_high_half_rising_clamps_at_once") {
                EXPECT_EQ(end.side[0].value >> 16, 0x1000);
            }
            if (name == "rate_minus_one_negates") {
                EXPECT_EQ(end.side[0].value >> 16, -0x2000); // three blocks: odd
            }
            // Checks the untouched wet buses against their initial data directly, without going
            // through the reference.
            if (!(c.flags & 8)) {
                EXPECT_EQ(Rig::dmem_samples(0x5C0 + bus_f[2], 48), bus_init[2]);
                EXPECT_EQ(Rig::dmem_samples(0x5C0 + bus_f[3], 48), bus_init[3]);
            }
        }
    }
}

// ---- pole_filter ----

struct PoleCase {
    const char* name;
    uint32_t flags, count;
    int16_t gain;
    std::array<int16_t, 8> h1, h2;
    int16_t l1, l2;
    // When set, output overwrites the input buffer, which catches a filter that reads input
    // samples after replacing them.
    bool in_place;
};

TEST(AudioPole, GoldenVectors) {
    const std::array<int16_t, 8> h1 = {3000, -2000, 1000, 500, -250, 125, -60, 30};
    const std::array<int16_t, 8> h2 = {-8000, 6000, -4000, 2000, -1000, 500, -250, 125};
    std::array<int16_t, 8> full;
    full.fill(0x7FFF);
    const PoleCase cases[] = {
        {"gain_0x4000_no_recursion_term", 1, 32, 0x4000, h1, h2, 0, 0, false},
        {"gain_0x7000_scales_h2_by_three_quarters", 0, 48, 0x7000, h1, h2, 1234, -4321, false},
        {"negative_gain_in_place", 0, 32, -0x3000, h1, h2, -32768, 32767, true},
        {"count_17_filters_16", 0, 17, 0x2000, h1, h2, 10, 20, false},
        {"count_0_changes_nothing", 0, 0, 0x2000, h1, h2, 10, 20, false},
        {"full_scale_sum_wraps", 0, 16, 0x7FFF, full, full, 32767, 32767, false},
    };
    for (const PoleCase& c : cases) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? " scalar" : " vector"));
            Rig rig;
            std::vector<int16_t> x =
                std::string(c.name) == "full_scale_sum_wraps" ? std::vector<int16_t>(48, 32767) : noise(48, 5);
            // A constant fill in the output buffer exposes writes beyond the filtered samples.
            std::vector<int16_t> marker(48, 0x2222);
            rig.put_samples(kInput, x);
            rig.put_samples(kBusData, marker);
            rig.put_samples(kBooks, std::vector<int16_t>(c.h1.begin(), c.h1.end()));
            rig.put_samples(kBooks + 16, std::vector<int16_t>(c.h2.begin(), c.h2.end()));
            // Only the last two of the four state samples feed the filter; the first two are
            // filler.
            rig.put_samples(kState, {0x1111, 0x1111, c.l1, c.l2});
            const uint32_t in = 0x000, out = c.in_place ? in : 0x100;
            // The marker is loaded before the input, because in place both share one buffer and
            // the input has to win.
            ASSERT_TRUE(rig.run({load_coefficients(32, kBooks), set_buffer(out, 0, 96), load_buffer(kBusData),
                                 set_buffer(in, 0, 96), load_buffer(kInput), set_buffer(in, out, c.count),
                                 pole(c.flags, c.gain, kState)},
                                scalar));
            std::vector<int16_t> y =
                rsp_ref::pole(c.gain, c.h1, c.h2, (c.flags & 1) ? 0 : c.l1, (c.flags & 1) ? 0 : c.l2, x, c.count);
            // The filtered samples replace only the front; the rest must still be the original
            // input or the marker.
            std::vector<int16_t> want = c.in_place ? x : marker;
            std::copy(y.begin(), y.end(), want.begin());
            EXPECT_EQ(Rig::dmem_samples(0x5C0 + out, 48), want);
            std::vector<int16_t> state = rig.get_samples(kState, 4);
            // With count 0 y is empty, so there are no last four samples to compare and the record
            // must stay as it was.
            if (c.count == 0)
                EXPECT_EQ(state, (std::vector<int16_t>{0x1111, 0x1111, c.l1, c.l2}));
            else
                EXPECT_EQ(state, std::vector<int16_t>(y.end() - 4, y.end()));
            // Three products of 32767 * 32767 add up to 3221028867, which wraps to -1073938429 and
            // saturates at -32768 after the shift by 14.
            if (std::string(c.name) == "full_scale_sum_wraps") {
                EXPECT_EQ(y[0], -32768);
            }
        }
    }
}

} // namespace
