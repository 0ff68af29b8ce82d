// Whole audio tasks: a synthetic multi-voice frame against the reference chain, and the vector
// microcode against the scalar one on random command lists.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "synthetic_frame.hpp"

namespace {

using namespace rsp_test;

TEST(AudioTask, SyntheticFrameGivesTheExpectedInterleavedOutput) {
    for (bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector");
        Rig rig;
        SyntheticFrame frame(rig, 4, 368);
        ASSERT_TRUE(rig.run(frame.list(), scalar));
        std::vector<int16_t> want = frame.expected();
        ASSERT_EQ(want.size(), 2u * 368);
        EXPECT_EQ(rig.get_samples(SyntheticFrame::kOutputAddr, want.size()), want);
        int nonzero = 0;
        for (int16_t s : want) nonzero += s != 0;
        EXPECT_GT(nonzero, 600); // the voices are audible, not silence
    }
}

// Random lists of every command with random fields; buffers land anywhere in DMEM, so the vector
// loops' fall-backs and wrap handling get exercised. Both microcodes must leave the same DMEM
// and RDRAM.
TEST(AudioTask, VectorAndScalarMicrocodeAgreeOnRandomLists) {
    std::mt19937 gen(42);
    Rig a, b;
    int completed = 0;
    for (int iter = 0; iter < 60; ++iter) {
        // Buffer addresses start as the image leaves them (0 = DMEM 0x000): set them first.
        std::vector<Cmd> list = {set_buffer(0x100, 0x200, 0x100), set_aux_buffers(0x300, 0x400, 0x500)};
        for (int i = 0; i < 60; ++i) {
            uint32_t op = gen() % 16;
            uint32_t w0 = op << 24 | (gen() & 0x0F0000) | (gen() & 0xFFFF);
            uint32_t w1 = gen();
            // Most commands keep buffers and counts inside the buffer area so that most lists run
            // to their end; one in forty is left wild.
            auto field = [&] { return gen() % 0x400; };
            auto count = [&] { return gen() % 0x200; };
            if (gen() % 40) {
                switch (op) {
                case SETBUFF:
                    w0 = (w0 & 0xFF080000) | field();
                    w1 = field() << 16 | count();
                    break;
                case CLEARBUFF:
                    w0 = (w0 & 0xFFFF0000) | field();
                    w1 = count();
                    break;
                case DMEMMOVE:
                    w0 = (w0 & 0xFFFF0000) | field();
                    w1 = field() << 16 | count();
                    break;
                case MIXER:
                case INTERLEAVE: w1 = field() << 16 | field(); break;
                case LOADADPCM: w0 = (w0 & 0xFF000000) | (gen() % 512); [[fallthrough]];
                case LOADBUFF:
                case SAVEBUFF:
                case SETLOOP:
                case ADPCM:
                case RESAMPLE:
                case ENVMIXER:
                case POLEF: w1 = kDataAddr + (w1 & 0x3FFF8); break;
                case SEGMENT: w1 &= 0x0F0FFFF8; break;
                default: break;
                }
            }
            list.push_back({w0, w1});
        }
        for (Rig* r : {&a, &b}) {
            std::mt19937 fill{uint32_t(iter)};
            for (uint32_t k = 0; k < 0x40000; k += 4) r->put32(kDataAddr + k, fill());
        }
        // A list may overwrite the jump table and end on an unknown target: both must then stop
        // at the same command.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::memset(Rig::dm(), 0, zarn::kDmemSize);
        bool ok_a = a.run(list, false);
        std::vector<uint8_t> dmem_a(Rig::dm(), Rig::dm() + zarn::kDmemSize);
        std::memset(Rig::dm(), 0, zarn::kDmemSize);
        bool ok_b = b.run(list, true);
        std::string out = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(ok_a, ok_b);
        completed += ok_a;
        if (!ok_a) {
            size_t half = out.size() / 2;
            EXPECT_EQ(out.substr(0, half), out.substr(half));
        }
        ASSERT_EQ(0, std::memcmp(dmem_a.data(), Rig::dm(), zarn::kDmemSize)) << "iteration " << iter;
        ASSERT_EQ(0, std::memcmp(a.rdram, b.rdram, a.mem.size())) << "iteration " << iter;
    }
    EXPECT_GT(completed, 10);
}

} // namespace
