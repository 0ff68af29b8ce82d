// The audio microcode's frame (list chunks, dispatch, failures) and its buffer commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "audio_fixture.hpp"

namespace {

using namespace rsp_test;

// The argument is 64 bits wide so a sum past the int32_t range is clamped before it is narrowed.
// Narrowing first would wrap 32768 to -32768.
int16_t sat(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }
// Both products are summed before the single rounding and shift; rounding each one apart could
// differ by one. With dst 1000, c 0x7FFF, src 2000 and g 0x4000 the sum is 131102768, which shifts
// down to 2000. The operands are widened because 2 * -32768 * -32768 is 2^31, one more than an
// int32_t holds.
int16_t ref_mix(int16_t dst, int16_t src, int16_t c, int16_t g) {
    return sat((2 * int64_t(dst) * c + 0x8000 + 2 * int64_t(src) * g) >> 16);
}

std::vector<int16_t> ramp(size_t n, int start, int step) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = sat(start + step * int(i));
    return v;
}

TEST(AudioFrame, ListIsStreamedInChunksOf40Commands) {
    for (bool scalar : {false, true}) {
        Rig rig;
        std::vector<Cmd> list(40, cmd(NOOP, 0, 0));
        // This is command 41, so its count reaches 0x364 only if a second chunk is fetched after
        // the first 40 commands (320 bytes).
        list.push_back(set_buffer(0, 0, 0x1234));
        ASSERT_TRUE(rig.run(list, scalar));
        EXPECT_EQ(uint16_t(Rig::dmem16(0x364)), 0x1234);
        // The second chunk (one command) was fetched over the first.
        EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0x380), list[40].w0);
        // A no-op encodes as two zero words, so the slot behind the single command of the second
        // chunk reads zero.
        EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0x388), 0u);
    }
}

TEST(AudioFrame, EmptyOrPartialListsRunNoStaleCommands) {
    Rig rig;
    ASSERT_TRUE(rig.run({set_buffer(0, 0, 0x55)}));
    // data_size 0 (and negative): the command left at 0x380 must not run again.
    for (int32_t size : {0, -8}) {
        // The record is written directly because run() would derive the size from the list. The
        // earlier command is still in RDRAM too, so a count of 0x55 afterwards would mean that it
        // ran again; the expected 0 comes from the data image loaded for the new task.
        rig.write_task(0x80000000u | kListAddr, size);
        ASSERT_TRUE(rig.run_task());
        EXPECT_EQ(Rig::dmem16(0x364), 0) << size;
    }
    // 12 bytes: one whole command; the half command is dropped.
    rig.write_list({set_buffer(0, 0, 7), set_buffer(0, 0, 9)});
    // At 8 bytes a command, 12 bytes end in the middle of the second one. A count of 9 would mean
    // that the partial command ran.
    rig.write_task(0x80000000u | kListAddr, 12);
    ASSERT_TRUE(rig.run_task());
    EXPECT_EQ(Rig::dmem16(0x364), 7);
}

TEST(AudioFrame, OpcodesAbove0x7FShareTheJumpTableAndHighBitsOfTargetsAreIgnored) {
    Rig rig;
    // Opcode 0x88 masked with 0x7F is 0x08, the SETBUFF entry, so the low half of the second word
    // becomes the count.
    ASSERT_TRUE(rig.run({cmd(0x88, 0, 0x0000002A)}));
    EXPECT_EQ(Rig::dmem16(0x364), 0x2A);
    rig.set_handler(NOOP, 0x9118); // still the no-op
    EXPECT_TRUE(rig.run({cmd(NOOP, 0, 0)}));
}

TEST(AudioFrame, UnknownJumpTargetEndsTheTaskWithADump) {
    // Targets are reduced to 12 bits and placed at 0x1000 before they are reported: 0x2FFF shows
    // up as 0x1FFF, while the other two print unchanged.
    for (uint16_t target : {uint16_t(0x1000), uint16_t(0x10C0), uint16_t(0x2FFF)}) {
        Rig rig;
        // The table entry is patched in the RDRAM image, so this has to come after the
        // constructor, which writes the image, and before run().
        rig.set_handler(0x05, target);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = rig.run({cmd(NOOP, 0, 0), cmd(0x05, 0x123456, 0x789ABCDE), set_buffer(0, 0, 9)});
        // Both captures end before the first expectation, since gtest prints its failures to
        // stdout and they would otherwise land in the captured text.
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ok);
        char head[96];
        // The formatted prefix takes 90 characters plus the terminator. A longer one would be cut
        // at 95 without an error, and the comparison below would then check less text.
        std::snprintf(head, sizeof head,
                      "Unhandled jump target 0x%04X in microcode krv64_audio_ucode, coming from [rsp\\krv64_audio:",
                      (target & 0xFFF) | 0x1000);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(out.rfind(head, 0), 0u) << out;
        EXPECT_NE(out.find("Register dump: r0  = 00000000 r1  = "), std::string::npos);
        // The dump shows the failing command itself: r26 holds its first word, opcode included,
        // and r27 its second.
        EXPECT_NE(out.find("r26 = 05123456 r27 = 789ABCDE"), std::string::npos) << out;
        EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
        EXPECT_EQ(Rig::dmem16(0x364), 0); // the command after it did not run
    }
}

// One buffer-command case: a list run on a fresh rig, then a check of DMEM or RDRAM.
struct BufferCase {
    const char* name;
    // Called before the task starts, so it can place sample data in the rig's RDRAM as well as
    // return the commands.
    std::function<std::vector<Cmd>(Rig&)> list;
    std::function<void(Rig&)> check;
};

constexpr uint32_t kA = 0x000, kB = 0x200, kC = 0x400; // buffer fields (relative to 0x5C0)

const BufferCase kBufferCases[] = {
    {"clear_count_1_clears_16_bytes",
     [](Rig& rig) {
         rig.put_samples(kDataAddr, std::vector<int16_t>(32, 0x7777));
         // The 64 loaded bytes give the clear something to erase and leave a nonzero sample just
         // behind the 16-byte block.
         return std::vector<Cmd>{set_buffer(kA, 0, 64), load_buffer(kDataAddr), clear_buffer(kA, 1)};
     },
     [](Rig&) {
         auto s = Rig::dmem_samples(0x5C0 + kA, 9);
         for (int i = 0; i < 8; ++i) EXPECT_EQ(s[i], 0);
         EXPECT_EQ(s[8], 0x7777);
     }},
    {"clear_count_17_clears_32_bytes",
     [](Rig& rig) {
         rig.put_samples(kDataAddr, std::vector<int16_t>(32, 0x7777));
         // One byte past a block boundary rounds up to a second block, so samples 0-15 are cleared
         // and sample 16 must survive.
         return std::vector<Cmd>{set_buffer(kA, 0, 64), load_buffer(kDataAddr), clear_buffer(kA, 17)};
     },
     [](Rig&) {
         auto s = Rig::dmem_samples(0x5C0 + kA, 17);
         for (int i = 0; i < 16; ++i) EXPECT_EQ(s[i], 0);
         EXPECT_EQ(s[16], 0x7777);
     }},
    {"load_and_save_copy_exactly_count_bytes",
     [](Rig& rig) {
         for (uint32_t i = 0; i < 16; ++i) rig.put8(kDataAddr + i, uint8_t(0x10 + i));
         for (uint32_t i = 0; i < 16; ++i) rig.put8(kDataAddr + 0x100 + i, 0xEE);
         // Load writes to the in buffer and save reads from the out buffer, so both fields name
         // the same odd address, 0x5C1. The count of 5 is not rounded, and the 0xEE fill exposes a
         // sixth byte being written.
         return std::vector<Cmd>{set_buffer(kA + 1, kA + 1, 5), load_buffer(kDataAddr), save_buffer(kDataAddr + 0x100)};
     },
     [](Rig& rig) {
         for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(rig.get8(kDataAddr + 0x100 + i), 0x10 + i);
         EXPECT_EQ(rig.get8(kDataAddr + 0x105), 0xEE);
     }},
    {"set_buffer_aux_leaves_in_out_count",
     [](Rig&) {
         return std::vector<Cmd>{set_buffer(1, 2, 3), set_aux_buffers(4, 5, 6)};
     },
     [](Rig&) {
         // Buffer fields are stored with 0x5C0 added, while the count 3 is stored as given.
         const std::pair<uint32_t, int> fields[] = {{0x360, 0x5C1}, {0x362, 0x5C2}, {0x364, 3},
                                                    {0x36A, 0x5C4}, {0x36C, 0x5C5}, {0x36E, 0x5C6}};
         for (auto [addr, v] : fields) EXPECT_EQ(Rig::dmem16(addr), v) << std::hex << addr;
     }},
    {"buffer_fields_wrap_to_16_bits", [](Rig&) { return std::vector<Cmd>{set_buffer(0xFA40, 0xFFFF, 0)}; },
     [](Rig&) {
         // 0xFA40 + 0x5C0 is 0x10000, which leaves 0; 0xFFFF + 0x5C0 is 0x105BF, which leaves
         // 0x05BF.
         EXPECT_EQ(uint16_t(Rig::dmem16(0x360)), 0x0000);
         EXPECT_EQ(uint16_t(Rig::dmem16(0x362)), 0x05BF);
     }},
    {"set_volume_fields",
     [](Rig&) {
         // The flags choose the destination. 0x06 and 0x04 store one halfword, 0x02 and 0x00 also
         // store the whole second word behind it, and 0x08 keeps just the low half of that word,
         // so 0xAAAA appears nowhere in the expected fields.
         return std::vector<Cmd>{set_volume(0x06, 0x1111, 0), set_volume(0x04, 0x2222, 0),
                                 set_volume(0x02, 0x3333, 0x44445555), set_volume(0x00, 0x6666, 0x77778888),
                                 set_volume(0x08, 0x9999, 0xAAAABBBB)};
     },
     [](Rig&) {
         const std::pair<uint32_t, uint16_t> fields[] = {
             {0x366, 0x1111}, {0x368, 0x2222}, {0x370, 0x3333}, {0x372, 0x4444}, {0x374, 0x5555},
             {0x376, 0x6666}, {0x378, 0x7777}, {0x37A, 0x8888}, {0x37C, 0x9999}, {0x37E, 0xBBBB}};
         for (auto [addr, v] : fields) EXPECT_EQ(uint16_t(Rig::dmem16(addr)), v) << std::hex << addr;
     }},
    {"set_loop_is_overwritten_by_left_rate",
     [](Rig&) {
         // The loop address occupies the same word, 0x370, as the left target and the upper half
         // of the left rate. A volume command with flag 0x02 issued between set_loop and the
         // decode that needs it therefore destroys the address.
         return std::vector<Cmd>{set_loop(0x00123450), set_volume(0x02, 0x0101, 0x02020303)};
     },
     [](Rig&) { EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0x370), 0x01010202u); }},
    {"set_loop_resolves_the_segment",
     [](Rig&) {
         // The top byte of the address selects segment 3 and the low 24 bits are added to its
         // base: 0x00400000 + 0x120.
         return std::vector<Cmd>{segment(3, 0x00400000), set_loop(0x03000120)};
     },
     [](Rig&) { EXPECT_EQ(zarn::dmem_u32(Rig::dm(), 0x370), 0x00400120u); }},
    {"segment_16_reads_the_buffer_state",
     [](Rig& rig) {
         // Word 0x360 = in << 16 | out = 0x05C0_15C0; with offset 0x40 the address is 0x05C01600.
         rig.put_samples(0x00C01600, {0x0BAD, 0x0FAB}); // the DMA keeps 24 bits
         return std::vector<Cmd>{set_buffer(0x0000, 0x1000, 4), load_buffer(0x10000040)};
     },
     [](Rig&) {
         EXPECT_EQ(Rig::dmem16(0x5C0), 0x0BAD);
         EXPECT_EQ(Rig::dmem16(0x5C2), 0x0FAB);
     }},
    {"move_copies_whole_blocks_lowest_first",
     [](Rig& rig) {
         rig.put_samples(kDataAddr, ramp(32, 1, 1));
         // 20 bytes round up to two 16-byte blocks, and the destination starts 8 bytes (4 samples)
         // into the source so that the blocks overlap.
         return std::vector<Cmd>{set_buffer(kA, 0, 64), load_buffer(kDataAddr), move(kA, kA + 8, 20)};
     },
     [](Rig&) {
         // Block 0 moves samples 0-7 to 4-11; block 1 then reads 8-15, of which 8-11 were just written.
         std::vector<int16_t> ref = ramp(32, 1, 1);
         for (int b = 0; b < 2; ++b) {
             // The temporary models a block being read whole before it is written. Block 1
             // therefore copies 5, 6, 7, 8, 13, 14, 15, 16 and not the original 9 to 16.
             std::vector<int16_t> block(ref.begin() + 8 * b, ref.begin() + 8 * b + 8);
             std::copy(block.begin(), block.end(), ref.begin() + 4 + 8 * b);
         }
         EXPECT_EQ(Rig::dmem_samples(0x5C0 + kA, 32), ref);
     }},
    {"load_coefficients_counts_bytes",
     [](Rig& rig) {
         rig.put_samples(kDataAddr, ramp(16, 100, 1));
         // Six bytes are three samples, so the fourth stays 0. The second command points at zeroed
         // RDRAM; if a count of 0 copied anything, it would wipe out the 100.
         return std::vector<Cmd>{load_coefficients(6, kDataAddr), load_coefficients(0, kDataAddr + 64)};
     },
     [](Rig&) {
         auto s = Rig::dmem_samples(0x4C0, 4);
         EXPECT_EQ(s, (std::vector<int16_t>{100, 101, 102, 0}));
     }},
    {"interleave_count_1_does_a_whole_block",
     [](Rig& rig) {
         rig.put_samples(kDataAddr, ramp(8, 1, 1));
         rig.put_samples(kDataAddr + 16, ramp(8, -1, -1));
         // The first set_buffer serves the load of both channels; the second supplies the output
         // and count for the interleave. A count of 1 still produces 8 pairs, 32 bytes, and sample
         // 16 behind them stays 0.
         return std::vector<Cmd>{set_buffer(kA, 0, 32), load_buffer(kDataAddr), set_buffer(0, kC, 1),
                                 interleave(kA, kA + 16)};
     },
     [](Rig&) {
         auto s = Rig::dmem_samples(0x5C0 + kC, 17);
         for (int j = 0; j < 8; ++j) {
             EXPECT_EQ(s[2 * j], j + 1);
             EXPECT_EQ(s[2 * j + 1], -(j + 1));
         }
         EXPECT_EQ(s[16], 0);
     }},
};

TEST(AudioBuffers, Commands) {
    for (const BufferCase& c : kBufferCases) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scalar ? " scalar" : " vector"));
            // A new rig for each form keeps RDRAM changes from one pass out of the next.
            Rig rig;
            ASSERT_TRUE(rig.run(c.list(rig), scalar));
            c.check(rig);
        }
    }
}

// mix and interleave at every alignment give the formula's result, so the vector loops and their
// fall-backs agree.
TEST(AudioBuffers, MixFollowsTheFormulaAtAnyAlignment) {
    struct MixCase {
        int16_t weight, gain;
        uint32_t count, src, dst;
    };
    const MixCase cases[] = {
        {0x7FFF, 0x4000, 2, kA, kB},          // count 2 still mixes 16 samples
        {0x7FFF, -32768, 64, kA + 2, kB + 6}, // half-word aligned
        {-32768, -32768, 32, kA, kB},         // the one product pair that leaves 32 bits
        {0x7FFF, 0x7FFF, 40, kA, 0xA08},      // destination 0xFC8 wraps past 0xFFF
    };
    // One ramp rises while the other falls, so the samples pair up with differing signs and sizes.
    // Both start at -32768 after the next line, which the case with minimum weight and gain needs:
    // its sum shifts down to 65536 and saturates to 32767.
    std::vector<int16_t> src = ramp(32, -32768, 2021), dst = ramp(32, 32767, -1977);
    src[0] = dst[0] = -32768;
    for (const MixCase& c : cases) {
        for (bool scalar : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.gain << " " << c.count << " " << scalar);
            Rig rig;
            // The weight is taken from the data image, so it must be in RDRAM before the task
            // loads that image.
            rig.put16(kImageAddr + 0x00C, uint16_t(c.weight));
            rig.put_samples(kDataAddr, src);
            rig.put_samples(kDataAddr + 64, dst);
            // Each load needs its own in buffer and the full 64 bytes, so the count under test is
            // set last. In the wrapping case the destination covers 0xFC8-0xFFF and then
            // 0x000-0x007, stopping short of the weight at 0x00C.
            ASSERT_TRUE(rig.run({set_buffer(c.src, 0, 64), load_buffer(kDataAddr), set_buffer(c.dst, 0, 64),
                                 load_buffer(kDataAddr + 64), set_buffer(0, 0, c.count), mix(c.gain, c.src, c.dst)},
                                scalar));
            // Counts are rounded up to 32-byte units of 16 samples: 2 and 32 give 16, 40 and 64
            // give 32. Samples from n on must still hold the loaded destination values.
            uint32_t n = 16 * ((c.count + 31) / 32);
            auto got = Rig::dmem_samples(0x5C0 + c.dst, 32);
            for (uint32_t k = 0; k < 32; ++k)
                EXPECT_EQ(got[k], k < n ? ref_mix(dst[k], src[k], c.weight, c.gain) : dst[k]) << k;
        }
    }
}

} // namespace
