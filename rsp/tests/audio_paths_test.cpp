// The microcode's three forms on the same tasks: the scalar block loops, the SSE2 vector loops
// and the loops krv64_audio_ucode picks for this processor (AVX2 where it has it). Every frame
// of the table must leave the same DMEM and RDRAM bytes in all three. The frames put the
// synthesis commands' buffers where the vector loops run whole rows and where they must fall
// back to block loops (odd, wrapping or overlapping buffers), and at the values where a vector
// instruction and the formula part (-32768 products, saturated gains).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "synthetic_frame.hpp"

namespace {

using namespace rsp_test;

constexpr uint32_t kState = kDataAddr + 0x8000;
constexpr uint32_t kLoopRec = kDataAddr + 0x8100;
constexpr uint32_t kBlock = kDataAddr + 0x9000; // data a list loads into DMEM

// A buffer field for DMEM address a.
uint32_t at(uint32_t a) { return (a - 0x5C0) & 0xFFFF; }
Cmd buffers(uint32_t in, uint32_t out, uint32_t count) { return set_buffer(at(in), at(out), count); }
Cmd aux(uint32_t dry_right, uint32_t wet_left, uint32_t wet_right) {
    return set_aux_buffers(at(dry_right), at(wet_left), at(wet_right));
}
// Loads the halfwords `v` from kBlock into DMEM at a.
std::vector<Cmd> plant(Rig& rig, uint32_t a, const std::vector<int16_t>& v, uint32_t slot = 0) {
    rig.put_samples(kBlock + slot, v);
    return {buffers(a, 0, uint32_t(2 * v.size())), load_buffer(kBlock + slot)};
}
std::vector<Cmd> operator+(std::vector<Cmd> a, const std::vector<Cmd>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The volume commands of an envelope_mix with flag 0x01.
std::vector<Cmd> volumes(int16_t left, int16_t right, int16_t target_left, uint32_t rate_left, int16_t target_right,
                         uint32_t rate_right, int16_t dry, int16_t wet) {
    return {set_volume(0x06, uint16_t(left), 0), set_volume(0x04, uint16_t(right), 0),
            set_volume(0x02, uint16_t(target_left), rate_left), set_volume(0x00, uint16_t(target_right), rate_right),
            set_volume(0x08, uint16_t(dry), uint16_t(wet))};
}

struct Frame {
    const char* name;
    std::function<std::vector<Cmd>(Rig&)> list;
};

std::vector<Frame> frames() {
    const std::vector<int16_t> min16(64, -32768);
    return {
        // ---- decode_adpcm ----
        {"adpcm_aligned",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x800, 0x900, 320), adpcm(0, kState)};
         }},
        {"adpcm_init_and_loop",
         [](Rig&) {
             return std::vector<Cmd>{set_loop(kLoopRec),       buffers(0x800, 0x900, 64), adpcm(2, kState),
                                     buffers(0x800, 0xA00, 0), adpcm(3, kState + 0x40),   buffers(0x800, 0xB00, 33),
                                     adpcm(1, kState + 0x80)};
         }},
        // Frames at every start within a word, the last ones running past 0xFFF.
        {"adpcm_frames_wrap",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0xF80, 0x800, 512), adpcm(0, kState)};
         }},
        {"adpcm_output_halfword_aligned",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x701, 0x902, 96), adpcm(0, kState)};
         }},
        {"adpcm_output_wraps",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x800, 0xF90, 128), adpcm(0, kState)};
         }},
        // Later frames read what earlier ones wrote: the input under the output, then the books.
        {"adpcm_output_over_input",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x800, 0x7E0, 320), adpcm(0, kState)};
         }},
        {"adpcm_output_over_books",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0x4A0, 256), adpcm(0, kState)};
         }},

        // ---- resample ----
        {"resample_aligned",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0xB00, 192), resample(0, 0xC000, kState),
                                     buffers(0x910, 0xC00, 200), resample(1, 0x5432, kState + 0x20)};
         }},
        {"resample_replay",
         [](Rig& rig) {
             rig.put16(kState + 10, 6); // replay bytes
             rig.put16(kState + 0x20 + 10, 0);
             return std::vector<Cmd>{buffers(0x900, 0xB00, 96), resample(2, 0x8000, kState),
                                     buffers(0x900, 0xC00, 96), resample(2, 0x7FFF, kState + 0x20),
                                     buffers(0x900, 0xD00, 64), resample(3, 0x9000, kState + 0x40)};
         }},
        {"resample_odd_replay_and_odd_input",
         [](Rig& rig) {
             rig.put16(kState + 10, 5);
             return std::vector<Cmd>{buffers(0x900, 0xB00, 96), resample(2, 0x8000, kState), buffers(0x901, 0xC00, 96),
                                     resample(0, 0x6000, kState + 0x20)};
         }},
        {"resample_output_over_stream",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0x960, 192), resample(0, 0xC000, kState)};
         }},
        // The stream runs past 0xFFF to 0x000 (above the address words at 0xFB0).
        {"resample_stream_wraps",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0xFE0, 0x800, 96), resample(0, 0xA000, kState)};
         }},
        {"resample_stream_over_address_words",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0xF80, 0x800, 96), resample(0, 0x8000, kState)};
         }},
        {"resample_output_over_address_words",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0xFA0, 64), resample(0, 0x8000, kState)};
         }},
        // Later blocks read table entries earlier blocks overwrote.
        {"resample_output_over_table",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0x100, 256), resample(0, 0xFFFF, kState)};
         }},
        {"resample_long_stream",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x000, 0x000, 0x1000), resample(0, 0xFFFF, kState)};
         }},
        {"resample_long_streams",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x300, 0x900, 0x500), resample(0, 0x8000, kState),
                                     buffers(0x000, 0x900, 0x3F0), resample(1, 0xFFFF, kState + 0x20)};
         }},
        {"resample_pitch_0_and_max",
         [](Rig&) {
             return std::vector<Cmd>{buffers(0x900, 0xB00, 96), resample(0, 0, kState), buffers(0x900, 0xC00, 96),
                                     resample(0, 0xFFFF, kState + 0x20)};
         }},
        // -32768 squared: pmulhrsw's one wrong product.
        {"resample_min_times_min",
         [min16](Rig& rig) {
             return plant(rig, 0x0C0, min16) + plant(rig, 0x900, min16, 0x100) +
                    std::vector<Cmd>{buffers(0x900, 0xB00, 64), resample(1, 0x8000, kState)};
         }},

        // ---- envelope_mix ----
        {"envelope_aux_init",
         [](Rig&) {
             return volumes(0x2000, 0x6000, 0x7000, 0x00010400, 0x1000, 0x0000F800, 0x7FFF, 0x3000) +
                    std::vector<Cmd>{aux(0x680, 0x740, 0x800), buffers(0xA80, 0x5C0, 192), envmix(0x09, kState)};
         }},
        // Ramps, rates and gains from random state records: saturating products, both directions.
        {"envelope_from_state",
         [](Rig&) {
             return std::vector<Cmd>{aux(0x8C0, 0xAC0, 0xCC0), buffers(0x4C0, 0x6C0, 512), envmix(0x08, kState),
                                     buffers(0x4C0, 0x6C0, 200), envmix(0x00, kState + 0x80)};
         }},
        {"envelope_one_and_two_blocks",
         [](Rig&) {
             return volumes(0x1000, 0x1000, 0x2000, 0x00010800, 0x0800, 0x0000F000, 0x5000, 0x2000) +
                    std::vector<Cmd>{aux(0x680, 0x740, 0x800), buffers(0xA80, 0x5C0, 16), envmix(0x08, kState),
                                     buffers(0xA80, 0x5C0, 0), envmix(0x09, kState + 0x80)};
         }},
        {"envelope_buses_overlap",
         [](Rig&) {
             return volumes(0x2000, 0x6000, 0x7000, 0x00010400, 0x1000, 0x0000F800, 0x7FFF, 0x3000) +
                    std::vector<Cmd>{aux(0x5D0, 0x740, 0x800), buffers(0xA80, 0x5C0, 192), envmix(0x01, kState)};
         }},
        // The input one block into the left wet bus, then one block before it: a block mixed into
        // that bus changes the input of a later block of the right wet bus.
        {"envelope_input_inside_a_wet_bus",
         [](Rig&) {
             return volumes(0x2000, 0x6000, 0x7000, 0x00010400, 0x1000, 0x0000F800, 0x7FFF, 0x3000) +
                    std::vector<Cmd>{aux(0x680, 0xA70, 0x800), buffers(0xA80, 0x5C0, 192), envmix(0x09, kState),
                                     aux(0x680, 0xA90, 0x800), buffers(0xA80, 0x5C0, 192), envmix(0x09, kState + 0x80)};
         }},
        {"envelope_bus_halfword_aligned_or_wrapping",
         [](Rig&) {
             return volumes(0x2000, 0x6000, 0x7000, 0x00010400, 0x1000, 0x0000F800, 0x7FFF, 0x3000) +
                    std::vector<Cmd>{aux(0x682, 0x740, 0x800), buffers(0xA80, 0x5C0, 192), envmix(0x09, kState),
                                     aux(0x680, 0x740, 0xFC0), buffers(0xA80, 0x5C0, 192), envmix(0x09, kState + 0x80)};
         }},
        // C = -32768 (the weight in the image) with a first block gain of -32768 (volume -32768,
        // dry 0x7FFF) on samples of -32768: the one product pair past 32 bits.
        {"envelope_min_weight",
         [min16](Rig& rig) {
             return plant(rig, 0x000, {0, 0, 0, 0, 0, 0, -32768, 0}) + plant(rig, 0xA80, min16, 0x100) +
                    plant(rig, 0x5C0, min16, 0x200) +
                    volumes(-32768, -32768, -32768, 0x00008000, -32768, 0x00008000, 0x7FFF, 0x7FFF) +
                    std::vector<Cmd>{aux(0x680, 0x740, 0x800), buffers(0xA80, 0x5C0, 64), envmix(0x09, kState)};
         }},
        // Volume and gain -32768 saturate the block gain to 32767.
        {"envelope_min_volume_and_gain",
         [](Rig&) {
             return volumes(-32768, 0x7FFF, -32768, 0x0000FFFF, 0x7FFF, 0x00010000, -32768, 0x7FFF) +
                    std::vector<Cmd>{aux(0x680, 0x740, 0x800), buffers(0xA80, 0x5C0, 96), envmix(0x09, kState)};
         }},

        // ---- whole frames ----
        {"synthetic_frame", [](Rig& rig) { return SyntheticFrame(rig, 6, 368, 3).list(); }},
        // Every command once or more, the synthesis ones between the others.
        {"every_command",
         [](Rig&) {
             return std::vector<Cmd>{cmd(NOOP, 0, 0),
                                     segment(2, kDataAddr),
                                     load_coefficients(256, 0x02000000 | 0x1000),
                                     set_loop(0x02000000 | 0x8100),
                                     buffers(0x800, 0, 144),
                                     load_buffer(0x02000000 | 0x2000),
                                     buffers(0x800, 0x900, 256),
                                     adpcm(2, 0x02000000 | 0x8000),
                                     buffers(0x920, 0xB00, 240),
                                     resample(0, 0x9555, 0x02000000 | 0x8040),
                                     clear_buffer(at(0xC00), 0x200),
                                     move(at(0xB00), at(0xE00), 0x40),
                                     set_volume(0x06, 0x3000, 0),
                                     set_volume(0x04, 0x5000, 0),
                                     set_volume(0x02, 0x6000, 0x00010200),
                                     set_volume(0x00, 0x2000, 0x0000FC00),
                                     set_volume(0x08, 0x7000, 0x2000),
                                     aux(0xCF0, 0xDE0, 0xED0),
                                     buffers(0xB00, 0xC00, 240),
                                     envmix(0x09, 0x02000000 | 0x8080),
                                     buffers(0xC00, 0x5C0, 224),
                                     pole(0, 0x5000, 0x02000000 | 0x8100),
                                     buffers(0, 0, 240),
                                     mix(0x4000, at(0xDE0), at(0xC00)),
                                     buffers(0, 0x700, 240),
                                     interleave(at(0xC00), at(0xCF0)),
                                     buffers(0, 0x700, 480),
                                     save_buffer(0x02000000 | 0x3000)};
         }},
    };
}

zarn::RspMicrocode select_sse2(const n64os::OSTask*) { return rsp::krv64_audio_ucode_sse2; }

struct Result {
    bool ok;
    std::vector<uint8_t> dmem;
};

// Runs the frame on the rig with the given microcode, from DMEM and RDRAM both set from `seed`.
Result run(Rig& rig, const Frame& f, zarn::RspMicrocode (*select)(const n64os::OSTask*), uint32_t seed) {
    std::mt19937 gen(seed);
    // What follows the image in RDRAM starts DMEM above the state area: coefficients, buffers.
    for (uint32_t a = 0x4C0; a < zarn::kDmemImageSize; a += 4) rig.put32(kImageAddr + a, gen());
    for (uint32_t a = 0; a < 0x10000; a += 4) rig.put32(kDataAddr + a, gen());
    std::vector<Cmd> list = f.list(rig);
    rig.write_list(list);
    rig.write_task(0x80000000u | kListAddr, int32_t(8 * list.size()));
    for (uint32_t a = 0; a < zarn::kDmemSize; ++a) Rig::dm()[a] = uint8_t(gen());
    zarn::set_rsp_ucode_selector({select});
    bool ok = zarn::run_rsp_task(rig.rdram, rig.task());
    return {ok, std::vector<uint8_t>(Rig::dm(), Rig::dm() + zarn::kDmemSize)};
}

TEST(AudioPaths, VectorLoopsGiveTheBlockLoopsBytesOnEveryFrame) {
    RecordProperty("wide", rsp::krv64_audio_ucode_wide() ? "avx2" : "sse2 only");
    Rig scalar, sse2, picked;
    uint32_t seed = 1;
    for (const Frame& f : frames()) {
        for (int round = 0; round < 3; ++round, ++seed) {
            SCOPED_TRACE(std::string(f.name) + " seed " + std::to_string(seed));
            Result want = run(scalar, f, Rig::select_scalar, seed);
            ASSERT_TRUE(want.ok);
            Result got_sse2 = run(sse2, f, select_sse2, seed);
            Result got = run(picked, f, Rig::select_vector, seed);
            ASSERT_TRUE(got_sse2.ok && got.ok);
            EXPECT_EQ(got_sse2.dmem, want.dmem) << "sse2 DMEM";
            EXPECT_EQ(got.dmem, want.dmem) << "picked DMEM";
            EXPECT_EQ(0, std::memcmp(sse2.rdram, scalar.rdram, scalar.mem.size())) << "sse2 RDRAM";
            EXPECT_EQ(0, std::memcmp(picked.rdram, scalar.rdram, scalar.mem.size())) << "picked RDRAM";
        }
    }
}

// The synthesis commands with random fields, buffers and counts, in the three forms.
TEST(AudioPaths, VectorLoopsGiveTheBlockLoopsBytesOnRandomSynthesisLists) {
    std::mt19937 gen(77);
    Rig scalar, sse2, picked;
    int completed = 0;
    for (int iter = 0; iter < 40; ++iter) {
        std::vector<Cmd> list;
        for (int i = 0; i < 40; ++i) {
            // Buffers mostly 16-byte aligned in the buffer area, sometimes anywhere (and then
            // perhaps over the jump table).
            auto addr = [&] { return gen() % 8 ? 0x5C0 + 16 * (gen() % 0x70) : gen() % 0x1000; };
            uint32_t count = gen() % 8 ? 16 * (gen() % 24) : gen() % 0x400;
            list.push_back(buffers(addr(), addr(), count));
            list.push_back(aux(addr(), addr(), addr()));
            uint32_t state = kDataAddr + 8 * (gen() % 0x1000);
            switch (gen() % 4) {
            case 0: list.push_back(adpcm(gen() % 4, state)); break;
            case 1: list.push_back(resample(gen() % 4, gen() & 0xFFFF, state)); break;
            case 2: list.push_back(envmix((gen() % 2) | (gen() % 2 ? 0x08 : 0), state)); break;
            default:
                list.push_back(set_volume(0x06, uint16_t(gen()), 0));
                list.push_back(set_volume(0x02, uint16_t(gen()), gen()));
                list.push_back(set_volume(0x00, uint16_t(gen()), gen()));
                list.push_back(set_volume(0x08, uint16_t(gen()), gen()));
                break;
            }
        }
        Frame f{"random", [&list](Rig&) { return list; }};
        uint32_t seed = 1000 + uint32_t(iter);
        SCOPED_TRACE(iter);
        // A buffer anywhere may overwrite the jump table: all three must then stop alike.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Result want = run(scalar, f, Rig::select_scalar, seed);
        Result got_sse2 = run(sse2, f, select_sse2, seed);
        Result got = run(picked, f, Rig::select_vector, seed);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(got_sse2.ok, want.ok);
        ASSERT_EQ(got.ok, want.ok);
        completed += want.ok;
        ASSERT_EQ(got_sse2.dmem, want.dmem);
        ASSERT_EQ(got.dmem, want.dmem);
        ASSERT_EQ(0, std::memcmp(sse2.rdram, scalar.rdram, scalar.mem.size()));
        ASSERT_EQ(0, std::memcmp(picked.rdram, scalar.rdram, scalar.mem.size()));
    }
    EXPECT_GT(completed, 10);
}

} // namespace
