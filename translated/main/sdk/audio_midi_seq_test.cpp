// The MIDI sequence reader against a straight reading of a standard MIDI file of our own making,
// its refusals, markers, and a track that runs past its image.
#include "../../tests/sdk_fixture.hpp"
#include "../../tests/smf_reference.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;

class AudioMidiSeq : public SdkTest {
protected:
    static constexpr uint32_t kSeq = 0x80200000, kEv = 0x80200100, kMarker = 0x80200200, kImage = 0x80210000;
    void open(const std::vector<uint8_t>& f, uint32_t length = 0, uint32_t at = kImage) {
        h.write_block(at, f);
        h.write_u32(kSeq + 4, 0xAAAAAAAA);
        h.call(sdk::aud_seq_new, {kSeq, at, length != 0 ? length : uint32_t(f.size())});
    }
    std::vector<Ev> read_all(size_t most = 1000) {
        std::vector<Ev> out;
        constexpr uint32_t kDelta = 0x80200300;
        while (out.size() < most) {
            h.call(sdk::aud_seq_next_delta, {kSeq, kDelta});
            if (h.v0() == 0) break;
            const uint32_t before = h.read_u32(kSeq + 8);
            h.call(sdk::aud_seq_next_event, {kSeq, kEv});
            EXPECT_NE(h.read_u32(kSeq + 8), before);
            const Ev e{h.read_s16(kEv), h.read_u32(kEv + 4), h.read_u8(kEv + 8), h.read_u8(kEv + 9),
                       h.read_u8(kEv + 10)};
            EXPECT_EQ(e.delta, h.read_u32(kDelta));
            out.push_back(e);
            if (e.type == 4) break;
        }
        return out;
    }
};

TEST_F(AudioMidiSeq, ReadsAsTheFileFormatSays) {
    std::vector<uint8_t> ev;
    auto add = [&](uint32_t delta, std::initializer_list<uint8_t> bytes) {
        put_var(ev, delta);
        ev.insert(ev.end(), bytes);
    };
    add(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    add(0, {0x90, 0x3C, 0x64});
    add(96, {0x40, 0x50});  // running status
    add(128, {0xC1, 0x05}); // one data byte
    add(16383, {0x80, 0x3C, 0x00});
    add(0, {0x3C, 0x00});
    add(2, {0xE1, 0x00, 0x40});
    add(3, {0xD1, 0x30});
    add(0x0FFFFFFF, {0xB1, 0x07, 0x64});
    add(10, {0xFF, 0x2F, 0x00});
    const std::vector<uint8_t> f = smf(ev);
    open(f);
    EXPECT_EQ(h.read_u32(kSeq + 4), kImage + 22);
    EXPECT_EQ(h.read_s16(kSeq + 0x18), 96);
    EXPECT_EQ(h.read_f32(kSeq + 0x14), float(1.0 / 96.0));
    const std::vector<Ev> want = reference(f);
    ASSERT_EQ(want.size(), 10u);
    EXPECT_EQ(read_all(), want);
    EXPECT_EQ(h.read_block(kEv + 0x0A, 1), std::vector<uint8_t>{0x00});
    h.call(sdk::aud_seq_get_ticks, {kSeq});
    EXPECT_EQ(h.v0(), 96u + 128 + 16383 + 2 + 3 + 0x0FFFFFFF + 10);
    h.call(sdk::aud_seq_next_delta, {kSeq, 0x80200300u});
    EXPECT_EQ(h.v0(), 0u); // at the end

    // The tempo event carries the length byte and the three tempo bytes.
    open(f);
    h.call(sdk::aud_seq_next_event, {kSeq, kEv});
    EXPECT_EQ(h.read_block(kEv + 8, 6), (std::vector<uint8_t>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));

    // Markers: tick 0 is the track start; tick 200 finds the program change at 224.
    h.call(sdk::aud_seq_new_marker, {kSeq, kMarker, 0u});
    EXPECT_EQ(h.read_u32(kMarker), kImage + 22);
    EXPECT_EQ(h.read_u32(kMarker + 8), 0u);
    const uint32_t ptr = h.read_u32(kSeq + 8);
    h.call(sdk::aud_seq_new_marker, {kSeq, kMarker, 200u});
    EXPECT_EQ(h.sp(), h.call_sp());
    EXPECT_EQ(h.read_u32(kSeq + 8), ptr); // the reader's own position is kept
    EXPECT_EQ(h.read_u32(kMarker + 4), 96u);
    EXPECT_EQ(h.read_u32(kMarker + 8), 224u);
    h.call(sdk::aud_seq_set_loc, {kSeq, kMarker});
    EXPECT_EQ(read_all(1), std::vector<Ev>{want[3]});
}

TEST_F(AudioMidiSeq, RefusalsVarLenAndUnknownMeta) {
    const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> not_midi = smf(end);
    not_midi[0] = 'X';
    for (const auto& f : {not_midi, smf(end, 1), smf(end, 0, 2), smf(end, 0, 1, -25)}) {
        open(f);
        EXPECT_EQ(h.read_u32(kSeq + 4), 0xAAAAAAAAu); // no track start
    }
    // Variable-length numbers.
    for (auto [bytes, want] :
         {std::pair{std::vector<uint8_t>{0x81, 0x00}, 128u}, {{0xFF, 0x7F}, 16383u}, {{0x40}, 64u}}) {
        open(smf(end));
        h.write_block(kImage + 22, bytes);
        h.write_u32(kSeq + 8, kImage + 22);
        h.call(sdk::aud_seq_read_var_len, {kSeq});
        EXPECT_EQ(h.v0(), want);
    }
    // A text meta event produces nothing and leaves the pointer on its length byte.
    open(smf({0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xFF, 0x2F, 0x00}));
    h.fill(kEv, 16, 0x77);
    h.call(sdk::aud_seq_next_event, {kSeq, kEv});
    EXPECT_EQ(h.read_u32(kSeq + 8), kImage + 22 + 3);
    EXPECT_EQ(h.read_u16(kEv), 0x7777);
}

// A track that runs past the image's length ends there with an end of track.
TEST_F(AudioMidiSeq, ATrackRunningPastTheImageEnds) {
    const std::vector<uint8_t> f = smf({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x64, 0x10, 0x40, 0x64});
    open(f, uint32_t(f.size()) - 1); // the last data byte lies past the given length
    const std::vector<Ev> got = read_all();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], (Ev{1, 16, 0x90, 0x3E, 0x64}));
    EXPECT_EQ(got[2].type, 4);
    h.call(sdk::aud_seq_next_delta, {kSeq, 0x80200300u});
    EXPECT_EQ(h.v0(), 0u);
    // An image reaching past the end of memory.
    constexpr uint32_t kLast = 0x80800000 - 26;
    open(smf({0x00, 0x90, 0x3C, 0x64}), 0x1000, kLast);
    EXPECT_EQ(read_all().back().type, 4);
}

} // namespace
