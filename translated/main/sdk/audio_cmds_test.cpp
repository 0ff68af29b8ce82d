// The audio command forms, and the buses and output filter that write them, against the words
// the microcode expects.
#include "../../../rsp/tests/audio_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Each row holds a finished command beside the two words expected of it. Fields are packed by
// position: set_volume with -2 gives 0x0906FFFE, which is command 0x09, flags 0x06 and then -2 cut
// to 16 bits.
TEST(AudioCmds, EncodingsAsTheMicrocodeReadsThem) {
    struct Case {
        const char* what;
        Acmd got, want;
    };
    // The rows favour inputs wider than their field, as each field is cut differently. In
    // dmem_move the destination 0x10000 becomes 0 and the count 0x10008 becomes 8, while
    // clear_buffer passes 0x12345 whole.
    const Case cases[] = {
        {"set_buffer 0x140 -> 0 of 160 samples", set_buffer(0, 0x140, 0x000, 160 * 2), {0x08000140, 0x00000140}},
        {"aux set_buffer at offset 0", set_buffer_aux(0x580, 0x6C0, 0x800), {0x08080580, 0x06C00800}},
        {"first resample at 0.75", resample(1, 0.75f, 0x80123450), {0x05016000, 0x00123450}},
        {"mix aux left into main left", mixer(0x7FFF, kDmemAuxL, kDmemMainL), {0x0C007FFF, 0x06C00440}},
        {"negative gain is two's complement", mixer(-0x8000, kDmemAuxR, kDmemMainR), {0x0C008000, 0x08000580}},
        {"clear_buffer keeps a full-word count", clear_buffer(0x440, 0x12345), {0x02000440, 0x00012345}},
        {"clear_buffer masks its address to 24 bits", clear_buffer(0x1000440, 8), {0x02000440, 8}},
        {"dmem_move masks its source, truncates the rest",
         dmem_move(0xFF0140, 0x10000, 0x10008),
         {0x0AFF0140, 0x00000008}},
        {"set_buffer count truncated to 16 bits", set_buffer(0, 0, 0, 0x10140), {0x08000000, 0x00000140}},
        {"segment 0 at base 0", segment(0, 0), {0x07000000, 0x00000000}},
        {"load_adpcm_book 24-bit size", load_adpcm_book(0x100, 0x00300000), {0x0B000100, 0x00300000}},
        {"adpcm_decode init and loop", adpcm_decode(kFlagInit | kFlagLoop, 0x80200000), {0x01030000, 0x00200000}},
        {"env_mixer aux", env_mixer(kFlagInit | kFlagAux, 0xA0200010), {0x03090000, 0x00200010}},
        {"left volume", set_volume(kVolLeft | kVolVolume, -2, 0), {0x0906FFFE, 0}},
        {"right rate", set_volume_rate(0, 0x7FFF, 1, 0x8000), {0x09007FFF, 0x00018000}},
        {"dry and wet", set_volume_aux(0x1234, 0x7000), {0x09081234, 0x00007000}},
        {"interleave", interleave(kDmemMainL, kDmemMainR), {0x0D000000, 0x04400580}},
        {"pole filter first", pole_filter(1, 0x4000, 0x80100020), {0x0E014000, 0x00100020}},
        {"set_loop", set_loop(0x80100040), {0x0F000000, 0x00100040}},
        {"physical address used unchanged", load_buffer(0x00345678), {0x04000000, 0x00345678}},
        {"save_buffer", save_buffer(0x00345678), {0x06000000, 0x00345678}},
    };
    // The label is streamed into both checks because a failure would otherwise show two numbers
    // and not which row they came from.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.w0, c.want.w0) << c.what;
        EXPECT_EQ(c.got.w1, c.want.w1) << c.what;
    }
    // Pitch truncates toward zero: 0.99999 x 32768 = 32767.67.
    EXPECT_EQ(resample(0, 0.99999f, 0).w0, 0x05007FFFu);
    // Addresses from 0xC0000000 up pass through unchanged, while 0xBFFFFFFF, the last one below,
    // loses its top three bits.
    EXPECT_EQ(physical(0xC0001000), 0xC0001000u);
    EXPECT_EQ(physical(0xBFFFFFFF), 0x1FFFFFFFu);
}

// A filter of the test's own: writes one marker command and counts its pulls.
// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kFakePull = 0x80780000;
// No command expected in these tests has 0xEE in its top byte, so a marker stands out in a list.
// The low bits take the pull number: the second pull writes 0xEE000002.
constexpr uint32_t kMarker = 0xEE000000;
// Global because fake_pull is a plain function and cannot reach the fixture.
int g_pulls = 0;
// Overwritten by each pull, so after a run it holds what the last source was given.
uint32_t g_pull_args[5];

// Counts before writing, so markers start at 1. The result is the list position after the marker,
// where the calling bus goes on writing; returning anything else would misplace the commands that
// follow.
void fake_pull(uint8_t* rdram, RegisterContext* ctx) {
    ++g_pulls;
    for (unsigned i = 0; i < 5; ++i) g_pull_args[i] = arg_u32(rdram, ctx, i);
    set_result_u32(ctx, emit(rdram, g_pull_args[4], {kMarker | uint32_t(g_pulls), g_pull_args[0]}));
}

class AudioFilters : public SdkTest {
protected:
    // The main bus's source table starts at kSources and the aux bus's 0x10 bytes later, which
    // leaves the main bus four entries before the tables meet.
    static constexpr uint32_t kMain = 0x80200000, kAux = 0x80200100, kSave = 0x80200200, kSrcA = 0x80200300,
                              kSrcB = 0x80200320, kSources = 0x80200400, kList = 0x80210000, kOutp = 0x80200500;
    FakeAt fake_{kFakePull, fake_pull};
    // The pull routines at their game addresses, as the section table registers them.
    FakeAt main_{sdk::aud_main_bus_pull};
    FakeAt aux_{sdk::aud_aux_bus_pull};
    FakeAt save_{sdk::aud_save_pull};

    // The pull count outlives a fixture, so it is cleared here; otherwise marker numbers would
    // depend on which tests ran before.
    AudioFilters() {
        g_pulls = 0;
        for (uint32_t f : {kSrcA, kSrcB}) h.call(sdk::aud_filter_new, {f, kFakePull, 0u, 4u});
    }
    // Pulls f for n samples and answers the commands written.
    std::vector<Acmd> pull(uint32_t f, uint32_t n) {
        // The routine's address is read from the filter record, so this also exercises what the
        // constructor stored there.
        h.call_at(h.read_u32(f + filter::kPull), {f, kOutp, n, 0x1234u, kList});
        EXPECT_EQ(h.sp(), h.call_sp());
        std::vector<Acmd> out;
        // The pull returns the end of the list in v0, and a command takes 8 bytes: 13 commands end
        // at kList + 104.
        for (uint32_t at = kList; at < h.v0(); at += 8) out.push_back({h.read_u32(at), h.read_u32(at + 4)});
        return out;
    }
};

TEST_F(AudioFilters, ConstructorsAndParameters) {
    // Filled with 0xAA first, so that a zero field shows the constructor wrote it and did not just
    // find clear memory.
    h.fill(kMain, 0x20, 0xAA);
    h.call(sdk::aud_main_bus_new, {kMain, kSources, 2u});
    EXPECT_EQ(h.read_words(kMain, 8),
              (std::vector<uint32_t>{0, sdk::aud_main_bus_pull, sdk::aud_main_bus_param, 0, 7, 0, 2, kSources}));
    h.call(sdk::aud_aux_bus_new, {kAux, kSources + 0x10, 1u});
    EXPECT_EQ(h.read_words(kAux, 5), (std::vector<uint32_t>{0, sdk::aud_aux_bus_pull, sdk::aud_aux_bus_param, 0, 6}));
    h.fill(kSave, 0x1C, 0xAA);
    h.call(sdk::aud_save_new, {kSave});
    EXPECT_EQ(h.read_words(kSave, 7), (std::vector<uint32_t>{0, sdk::aud_save_pull, sdk::aud_save_param, 0, 3, 0, 1}));

    // Add-source appends (unchecked against the maximum); other operations change nothing.
    for (uint32_t src : {kSrcA, kSrcB, kSrcA}) h.call(sdk::aud_main_bus_param, {kMain, uint32_t(kOpAddSource), src});
    // The main bus answers 0 to an operation it does not handle, and its source field stays 0, as
    // checked below.
    h.call(sdk::aud_main_bus_param, {kMain, uint32_t(kOpSetSource), kSrcB});
    EXPECT_EQ(h.v0(), 0u);
    // Three sources although the bus was made for two: the third lands at kSources + 8, still
    // short of the aux bus's table.
    EXPECT_EQ(h.read_s32(kMain + filter::kSourceCount), 3);
    EXPECT_EQ(h.read_words(kSources, 3), (std::vector<uint32_t>{kSrcA, kSrcB, kSrcA}));
    EXPECT_EQ(h.read_u32(kMain + filter::kSource), 0u);

    // The output filter is the reverse of a bus: it takes a single source and a save address, and
    // ignores add-source.
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetSource), kMain});
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetDram), 0x00123400u});
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpAddSource), kSrcA});
    EXPECT_EQ(h.read_u32(kSave + filter::kSource), kMain);
    EXPECT_EQ(h.read_u32(kSave + filter::kDram), 0x00123400u);
    EXPECT_EQ(h.v0(), 0u);
}

TEST_F(AudioFilters, BusesAndOutputWriteTheirCommands) {
    h.call(sdk::aud_main_bus_new, {kMain, kSources, 1u});
    // No sources: only the two clears.
    EXPECT_EQ(pull(kMain, 160), (std::vector<Acmd>{{0x02000440, 320}, {0x02000580, 320}}));

    h.call(sdk::aud_aux_bus_new, {kAux, kSources + 0x10, 2u});
    for (uint32_t src : {kSrcA, kSrcB}) h.call(sdk::aud_aux_bus_param, {kAux, uint32_t(kOpAddSource), src});
    // Chains the filters: the output filter pulls the main bus, which pulls the aux bus, which
    // pulls the two sources.
    h.call(sdk::aud_main_bus_param, {kMain, uint32_t(kOpAddSource), kAux});
    h.call(sdk::aud_save_new, {kSave});
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetSource), kMain});
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetDram), 0x00123400u});

    // A bus clears its buffers before pulling its sources, so the aux clears come after the main
    // ones and before the markers. Counts are in bytes: 160 samples are 320 for one channel and
    // 640 once interleaved.
    const std::vector<Acmd> want = {
        {0x02000440, 320},    {0x02000580, 320},                                  // main bus clears
        {0x020006C0, 320},    {0x02000800, 320},                                  // aux bus clears
        {kMarker | 1, kSrcA}, {kMarker | 2, kSrcB},                               // its sources, in order
        {0x08000000, 320},    {0x0C007FFF, 0x06C00440}, {0x0C007FFF, 0x08000580}, // mix into main
        {0x08000000, 320},    {0x0D000000, 0x04400580}, {0x08000000, 640},        {0x06000000, 0x00123400},
    };
    EXPECT_EQ(pull(kSave, 160), want);
    // The sources got the caller's output position, count and sample offset unchanged.
    EXPECT_EQ(g_pull_args[1], kOutp);
    EXPECT_EQ(g_pull_args[2], 160u);
    EXPECT_EQ(g_pull_args[3], 0x1234u);
    // The last source starts after five commands: four clears and the first source's marker.
    EXPECT_EQ(g_pull_args[4], kList + 5 * 8);

    // Zero samples still write every command, with zero counts.
    g_pulls = 0;
    const auto zero = pull(kSave, 0);
    // Stops the test on a short list, since the checks below index into it.
    ASSERT_EQ(zero.size(), want.size());
    EXPECT_EQ(zero[0], (Acmd{0x02000440, 0}));
    // Entry 11 is the buffer setting for the interleaved output, 640 in the full run.
    EXPECT_EQ(zero[11], (Acmd{0x08000000, 0}));
}

// The frame's list as the audio frame would hand it over: segment 0, then the output filter's pull,
// run through the host microcode. With no voice playing, the saved frame is 640 bytes of silence.
TEST_F(AudioFilters, TheFramesListRunsThroughTheMicrocode) {
    h.call(sdk::aud_aux_bus_new, {kAux, kSources + 0x10, 1u});
    h.call(sdk::aud_main_bus_new, {kMain, kSources, 1u});
    h.call(sdk::aud_main_bus_param, {kMain, uint32_t(kOpAddSource), kAux});
    h.call(sdk::aud_save_new, {kSave});
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetSource), kMain});
    constexpr uint32_t kOut = 0x00300000;
    h.call(sdk::aud_save_param, {kSave, uint32_t(kOpSetDram), kOut});

    std::vector<rsp_test::Cmd> list = {{segment(0, 0).w0, segment(0, 0).w1}};
    for (const Acmd& c : pull(kSave, 160)) list.push_back({c.w0, c.w1});
    // The segment command, two main clears, two aux clears, three for the mix and four for the
    // output; the aux bus has no sources to add more.
    ASSERT_EQ(list.size(), 1u + 2 + 2 + 3 + 4);

    rsp_test::Rig rig;
    // Covers the 640 bytes of output and 8 beyond, so that silence must really be written and an
    // overrun would show.
    for (uint32_t i = 0; i < 648; ++i) rig.put8(kOut + i, 0x55);
    ASSERT_TRUE(rig.run(list));
    EXPECT_EQ(rig.get_samples(kOut, 320), std::vector<int16_t>(320, 0));
    EXPECT_EQ(rig.get8(kOut + 640), 0x55);
}

TEST_F(AudioFilters, CopyPriorityAndAiBusy) {
    constexpr uint32_t kBuf = 0x80220000;
    std::vector<uint8_t> bytes(11);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(1 + i);
    h.write_block(kBuf, bytes);
    // Overlapping forwards copy repeats the first byte; n of 0 or less copies nothing.
    h.call(sdk::aud_copy, {kBuf, kBuf + 1, 5u});
    // The copy goes upwards a byte at a time, so each byte read is the 1 just written. The seventh
    // byte lies past the five copied and keeps its 7.
    EXPECT_EQ(h.read_block(kBuf, 7), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 7}));
    h.write_block(kBuf, bytes);
    h.call(sdk::aud_copy, {kBuf, kBuf + 0x20, 0u});
    // The count must be taken as signed: as unsigned, -4 would be 0xFFFFFFFC bytes.
    h.call(sdk::aud_copy, {kBuf, kBuf + 0x20, uint32_t(-4)});
    EXPECT_EQ(h.read_u8(kBuf + 0x20), 0u);
    h.call(sdk::aud_copy, {kBuf, kBuf + 0x21, 11u});
    EXPECT_EQ(h.read_block(kBuf + 0x21, 11), bytes);
    // The first byte after the copy, 0x21 + 11 = 0x2C, must stay clear.
    EXPECT_EQ(h.read_u8(kBuf + 0x2C), 0u);

    h.write_u32(kBuf + 0x14, 0xAAAAAAAA);
    h.call(sdk::aud_syn_set_priority, {0u, kBuf, 0x12345u});
    // The priority is stored as 16 bits, so 0x12345 becomes 0x2345 and the upper half of the word
    // is kept.
    EXPECT_EQ(h.read_u32(kBuf + 0x14), 0xAAAA2345u);

    h.call(sdk::aud_ai_device_busy);
    EXPECT_EQ(h.v0(), 0u);
}

} // namespace
