// The sample loaders: what they fetch through the sample DMA routine and the commands they write,
// with loops, the end of the data and unaligned DMA results; one raw pull runs through the host
// microcode.
#include "../../../rsp/tests/audio_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kDmaSetup = 0x80780200, kDma = 0x80780100, kStateWord = 0x5151;
struct DmaCall {
    uint32_t from, bytes, state;
};
std::vector<DmaCall> g_dma;
uint32_t g_dma_skew = 0; // added to each answer, to test unaligned results

void fake_dma_setup(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, arg_u32(rdram, ctx, 0), kStateWord);
    set_result_u32(ctx, kDma);
}
void fake_dma(uint8_t* rdram, RegisterContext* ctx) {
    g_dma.push_back({arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2)});
    set_result_u32(ctx, arg_u32(rdram, ctx, 0) + g_dma_skew);
}

class AudioLoaders : public SdkTest {
protected:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kLoad = 0x80200100, kWave = 0x80200200,
                              kLoop = 0x80200240, kBook = 0x80200280, kOutp = 0x80200300, kList = 0x80220000;
    static constexpr uint32_t kData = 0x00400000; // the wave's bytes, in the DMA routine's address space
    FakeAt filter_new_{sdk::aud_filter_new};
    FakeAt alloc_{sdk::aud_heap_alloc};
    FakeAt setup_{kDmaSetup, fake_dma_setup};
    FakeAt dma_{kDma, fake_dma};
    FakeAt adpcm_{sdk::aud_adpcm_pull};
    FakeAt raw_{sdk::aud_raw16_pull};

    AudioLoaders() {
        g_dma.clear();
        g_dma_skew = 0;
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, 0x1000u});
        h.fill(kLoad, 0x48, 0xAA);
        h.call(sdk::aud_load_new, {kLoad, kDmaSetup, kHeap});
        h.write_u32(kBook, 2);     // order
        h.write_u32(kBook + 4, 4); // predictors
    }
    void wave(uint8_t type, int32_t length, uint32_t loop) {
        h.write_u32(kWave + wavetable::kBase, kData);
        h.write_u32(kWave + wavetable::kLength, uint32_t(length));
        h.write_u32(kWave + wavetable::kType, uint32_t(type) << 24);
        h.write_u32(kWave + wavetable::kLoop, loop);
        h.write_u32(kWave + wavetable::kBook, kBook);
        h.call(sdk::aud_load_param, {kLoad, uint32_t(kOpSetWavetable), kWave});
    }
    void loop(uint32_t start, uint32_t end, int32_t count) {
        h.write_u32(kLoop, start);
        h.write_u32(kLoop + 4, end);
        h.write_u32(kLoop + 8, uint32_t(count));
        for (uint32_t i = 0; i < 32; ++i) h.write_u8(kLoop + 0x0C + i, uint8_t(0x40 + i));
    }
    // Pulls n samples with the output position at outp and answers the commands written.
    std::vector<Acmd> pull(uint32_t n, uint16_t outp = 0x140) {
        h.write_u16(kOutp, outp);
        h.call_at(h.read_u32(kLoad + filter::kPull), {kLoad, kOutp, n, 0u, kList});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        for (uint32_t at = kList; at < h.v0(); at += 8) out.push_back({h.read_u32(at), h.read_u32(at + 4)});
        return out;
    }
    uint32_t at(uint32_t off) { return h.read_u32(kLoad + off); }
    uint16_t outp() { return h.read_u16(kOutp); }
    uint32_t dec() { return at(loader::kDecState); }
    uint32_t loop_state() { return at(loader::kLoopState); }
    static constexpr Acmd book() { return load_adpcm_book(2 * 16 * 4, (kBook + 8) & 0x1FFFFFFF); }
};

TEST_F(AudioLoaders, ConstructionWaveTablesAndReset) {
    EXPECT_EQ(h.read_words(kLoad, 3), (std::vector<uint32_t>{0, sdk::aud_adpcm_pull, sdk::aud_load_param}));
    EXPECT_EQ(h.read_u32(kLoad + filter::kType), 0u);
    EXPECT_EQ(dec(), kHeapMem);
    EXPECT_EQ(loop_state(), kHeapMem + 32);
    EXPECT_EQ(at(loader::kDma), kDma);
    EXPECT_EQ(at(loader::kDmaState), kStateWord);
    EXPECT_EQ(at(loader::kInFrame), 0u);
    EXPECT_EQ(at(loader::kFirst), 1u);
    EXPECT_EQ(at(loader::kNextByte), 0u);

    // ADPCM: the length is cut to whole frames in the wave table itself; the loop and its state copied.
    loop(32, 96, 3);
    wave(0, 100, kLoop);
    EXPECT_EQ(h.read_u32(kWave + wavetable::kLength), 99u);
    EXPECT_EQ(at(loader::kBookSize), 128u);
    EXPECT_EQ(at(loader::kNextByte), kData);
    EXPECT_EQ(h.read_words(kLoad + loader::kLoopStart, 3), (std::vector<uint32_t>{32, 96, 3}));
    EXPECT_EQ(h.read_block(loop_state(), 32), h.read_block(kLoop + 0x0C, 32));
    // A negative length is cut toward zero.
    wave(0, -10, 0);
    EXPECT_EQ(h.read_s32(kWave + wavetable::kLength), -9);
    EXPECT_EQ(h.read_words(kLoad + loader::kLoopStart, 3), (std::vector<uint32_t>{0, 0, 0}));

    // Raw switches the pull routine; an unknown type leaves it as it was.
    wave(1, 100, kLoop);
    EXPECT_EQ(at(filter::kPull), sdk::aud_raw16_pull);
    EXPECT_EQ(h.read_u32(kWave + wavetable::kLength), 100u);
    EXPECT_EQ(h.read_words(kLoad + loader::kLoopStart, 3), (std::vector<uint32_t>{32, 96, 3}));
    wave(7, 100, 0);
    EXPECT_EQ(at(filter::kPull), sdk::aud_raw16_pull);
    EXPECT_EQ(at(loader::kWave), kWave);

    // Reset restores the loop count, the start and the first flag; other operations do nothing.
    wave(1, 100, kLoop);
    (void)pull(40);
    h.write_u32(kLoad + loader::kLoopCount, 0);
    h.write_u32(kLoad + loader::kFirst, 0);
    h.call(sdk::aud_load_param, {kLoad, uint32_t(kOpSetSource), 0x80123456u});
    EXPECT_EQ(at(filter::kSource), 0u);
    h.call(sdk::aud_load_param, {kLoad, uint32_t(kOpReset), 0u});
    EXPECT_EQ(at(loader::kLoopCount), 3u);
    EXPECT_EQ(at(loader::kFirst), 1u);
    EXPECT_EQ(at(loader::kSample), 0u);
    EXPECT_EQ(at(loader::kNextByte), kData);
}

TEST_F(AudioLoaders, AdpcmPullsWholeFrames) {
    wave(0, 9 * 100, 0);
    EXPECT_TRUE(pull(0).empty());
    // 160 samples from a frame boundary: 10 frames, 90 bytes.
    EXPECT_EQ(pull(160), (std::vector<Acmd>{book(), set_buffer(0, 0, 0, 88 + 8), load_buffer(kData),
                                            set_buffer(0, 0, 0x140, 320), adpcm_decode(1, dec())}));
    ASSERT_EQ(g_dma.size(), 1u);
    EXPECT_EQ(g_dma[0].from, kData);
    EXPECT_EQ(g_dma[0].bytes, 90u);
    EXPECT_EQ(g_dma[0].state, kStateWord);
    EXPECT_EQ(outp(), 0x140 + 32);
    EXPECT_EQ(at(loader::kInFrame), 0u);
    EXPECT_EQ(at(loader::kFirst), 0u);
    EXPECT_EQ(at(loader::kNextByte), kData + 90);

    // 100 samples: 7 frames, 4 samples of the last one left over...
    g_dma_skew = 3;
    EXPECT_EQ(pull(100), (std::vector<Acmd>{book(), set_buffer(0, 0, 0, 64 + 8), load_buffer(kData + 88),
                                            set_buffer(0, 5, 0x140, 200), adpcm_decode(0, dec())}));
    EXPECT_EQ(g_dma.back().bytes, 63u);
    EXPECT_EQ(at(loader::kInFrame), 4u);
    EXPECT_EQ(at(loader::kSample), 260u);
    // ...so the next pull uses the 12 still held: 148 more need 10 frames, and the output starts
    // past the 4 already delivered.
    g_dma_skew = 0;
    (void)pull(160);
    EXPECT_EQ(g_dma.back().bytes, 90u);
    EXPECT_EQ(outp(), 0x140 + 8);
    EXPECT_EQ(at(loader::kInFrame), 4u);
}

TEST_F(AudioLoaders, AdpcmEndOfDataIsSilence) {
    wave(0, 100, 0); // 11 frames, 176 samples
    (void)pull(160);
    // 16 samples are left: one frame is fetched, the other 144 samples cleared.
    EXPECT_EQ(pull(160),
              (std::vector<Acmd>{book(), set_buffer(0, 0, 0, 16), load_buffer(kData + 88), set_buffer(0, 2, 0x140, 32),
                                 adpcm_decode(0, dec()), clear_buffer(0x160 + 32, 288)}));
    EXPECT_EQ(g_dma.back().bytes, 9u);
    EXPECT_EQ(at(loader::kInFrame), 0u);
    // Past the end nothing is fetched or decoded.
    const size_t fetched = g_dma.size();
    EXPECT_EQ(pull(160), (std::vector<Acmd>{book(), clear_buffer(0x140, 320)}));
    EXPECT_EQ(g_dma.size(), fetched);
    EXPECT_EQ(at(loader::kSample), 320u);
}

TEST_F(AudioLoaders, AdpcmLoopsAndCountsRepeats) {
    for (int32_t count : {1, -1}) {
        loop(32, 96, count);
        wave(0, 9 * 100, kLoop);
        h.call(sdk::aud_load_param, {kLoad, uint32_t(kOpReset), 0u});
        // 96 samples up to the loop end, then 64 from the loop start (decoded from the loop state).
        const std::vector<Acmd> want = {
            book(),
            set_buffer(0, 0, 0, 48 + 8),
            load_buffer(kData),
            set_buffer(0, 0, 0x140, 192),
            adpcm_decode(1, dec()),
            // the loop start's frame is 3 bytes into a DMA word
            set_buffer(0, 0, 0, 24 + 8),
            load_buffer(kData + 24),
            set_loop(loop_state()),
            set_buffer(0, 3, 0x240, 96),
            adpcm_decode(2, dec()),
            dmem_move(0x240, 0x160 + 192, 128),
        };
        EXPECT_EQ(pull(160), want) << count;
        EXPECT_EQ(g_dma[g_dma.size() - 2].bytes, 54u);
        EXPECT_EQ(g_dma.back().from, kData + 27);
        EXPECT_EQ(g_dma.back().bytes, 27u);
        EXPECT_EQ(h.read_s32(kLoad + loader::kLoopCount), count == 1 ? 0 : -1);
        EXPECT_EQ(at(loader::kSample), 96u);
        EXPECT_EQ(at(loader::kNextByte), kData + 54);
    }
    // With the count spent the wave plays on past the loop end.
    h.write_u32(kLoad + loader::kLoopCount, 0);
    (void)pull(160);
    EXPECT_EQ(at(loader::kSample), 256u);
    EXPECT_EQ(g_dma.back().from, kData + 54);
}

TEST_F(AudioLoaders, RawPulls) {
    wave(1, 200, 0);
    EXPECT_TRUE(pull(0).empty());
    // An unaligned DMA answer: the samples land align bytes on and the output position follows.
    g_dma_skew = 6;
    EXPECT_EQ(pull(40), (std::vector<Acmd>{set_buffer(0, 0x140, 0, 80 + 8), load_buffer(kData)}));
    EXPECT_EQ(outp(), 0x146);
    EXPECT_EQ(g_dma.back().bytes, 80u);
    // Past the data's end: 120 bytes remain, the other 40 are cleared after them.
    g_dma_skew = 0;
    EXPECT_EQ(pull(80), (std::vector<Acmd>{set_buffer(0, 0x140, 0, 128), load_buffer(kData + 80),
                                           clear_buffer(0x140 + 120, 40)}));
    EXPECT_EQ(at(loader::kSample), 120u);
    EXPECT_EQ(pull(10), (std::vector<Acmd>{clear_buffer(0x140, 20)}));
    EXPECT_EQ(at(loader::kSample), 120u);
    EXPECT_EQ(at(loader::kNextByte), kData + 260);
}

TEST_F(AudioLoaders, RawLoopsRefetchTheLoopStart) {
    loop(10, 30, 2);
    wave(1, 200, kLoop);
    g_dma_skew = 2;
    // 30 to the loop end, then 20, 20 and 10 from the loop start; each repeat loaded at the next
    // 8-byte DMEM boundary and moved back onto the samples before it.
    const std::vector<Acmd> want = {
        set_buffer(0, 0x140, 0, 56 + 8),
        load_buffer(kData),
        set_buffer(0, 0x17E + 2, 0, 40 + 8),
        load_buffer(kData + 16),
        dmem_move(0x17E + 6 + 2, 0x17E, 40),
        set_buffer(0, 0x1A6 + 2, 0, 40 + 8),
        load_buffer(kData + 16),
        dmem_move(0x1A6 + 6 + 2, 0x1A6, 40),
        set_buffer(0, 0x1CE + 2, 0, 24 + 8),
        load_buffer(kData + 16),
        dmem_move(0x1CE + 6 + 2, 0x1CE, 20),
    };
    EXPECT_EQ(pull(80), want);
    EXPECT_EQ(outp(), 0x142);
    EXPECT_EQ(h.read_s32(kLoad + loader::kLoopCount), 0);
    EXPECT_EQ(at(loader::kSample), 20u);
    EXPECT_EQ(at(loader::kNextByte), kData + 20 + 20);
}

// The raw pull's commands through the host microcode: the samples at the output position it
// answers are the wave's, though the DMA answer was not 8-byte aligned.
TEST_F(AudioLoaders, RawSamplesReachDmem) {
    constexpr uint32_t kOut = 0x00300000;
    std::vector<int16_t> samples(40);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(1000 * int(i) - 17000);
    wave(1, 80, 0);
    h.write_u32(kWave + wavetable::kBase, kData + 4);
    h.call(sdk::aud_load_param, {kLoad, uint32_t(kOpSetWavetable), kWave});
    std::vector<rsp_test::Cmd> list = {{segment(0, 0).w0, segment(0, 0).w1}};
    for (const Acmd& c : pull(48)) list.push_back({c.w0, c.w1});
    ASSERT_EQ(outp(), 0x144);
    const Acmd tail[] = {dmem_move(outp(), 0x000, 96), set_buffer(0, 0, 0, 96), save_buffer(kOut)};
    for (const Acmd& c : tail) list.push_back({c.w0, c.w1});

    rsp_test::Rig rig;
    rig.put_samples(kData + 4, samples);
    for (uint32_t i = 0; i < 100; ++i) rig.put8(kOut + i, 0x55);
    ASSERT_TRUE(rig.run(list));
    std::vector<int16_t> want = samples;
    want.resize(48, 0); // the 8 past the end were cleared
    EXPECT_EQ(rig.get_samples(kOut, 48), want);
}

} // namespace
