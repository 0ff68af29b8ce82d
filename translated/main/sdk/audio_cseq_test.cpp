// The compact sequence reader: two tracks merged by time with running status, a back reference,
// an escaped 0xFE and a loop of two; and sequences that read outside memory or before their own
// start, or loop without time, which are stopped.
#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;

struct Ev {
    int16_t type;
    uint32_t ticks;
    uint8_t status = 0, d1 = 0, d2 = 0;
    uint32_t duration = 0;
    bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Ev& e) {
    return o << "{" << e.type << ", " << e.ticks << ", " << int(e.status) << ", " << int(e.d1) << ", " << int(e.d2)
             << ", " << e.duration << "}";
}

class AudioCseq : public SdkTest {
protected:
    static constexpr uint32_t kReader = 0x80200000, kEvent = 0x80200100, kData = 0x80210000;

    void load(uint32_t at, const std::vector<std::vector<uint8_t>>& tracks, uint32_t division = 96) {
        h.fill(at, 0x44, 0);
        uint32_t off = 0x44;
        for (size_t t = 0; t < tracks.size(); ++t) {
            if (tracks[t].empty()) continue;
            h.write_u32(at + 4 * uint32_t(t), off);
            h.write_block(at + off, tracks[t]);
            off += uint32_t(tracks[t].size());
        }
        h.write_u32(at + 0x40, division);
        h.call(sdk::aud_cseq_new, {kReader, at});
    }
    // Reads as the player does: the time to the next event, then the event.
    std::vector<Ev> play(size_t most = 100) {
        std::vector<Ev> out;
        while (out.size() < most) {
            constexpr uint32_t kDelta = 0x80200200;
            h.call(sdk::aud_cseq_next_delta, {kReader, kDelta});
            if (h.v0() == 0) break;
            const uint32_t delta = h.read_u32(kDelta);
            h.fill(kEvent, 16, 0);
            h.call(sdk::aud_cseq_next_event, {kReader, kEvent});
            Ev e{h.read_s16(kEvent), h.read_u32(kEvent + 4)};
            EXPECT_EQ(e.ticks, delta) << out.size();
            if (e.type == 1 || e.type == 3) {
                e.status = h.read_u8(kEvent + 8);
                e.d1 = h.read_u8(kEvent + 9);
                e.d2 = h.read_u8(kEvent + 10);
                if (e.type == 1 && (e.status & 0xF0) == 0x90) e.duration = h.read_u32(kEvent + 12);
            }
            out.push_back(e);
        }
        return out;
    }
};

TEST_F(AudioCseq, TwoTracksWithABackReferenceAndALoopOfTwo) {
    // Track 0: tempo; a note; a note in running status; loop start; a program change repeated by
    // a loop end with count 2 (three times in all); end.
    const std::vector<uint8_t> t0 = {
        0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20,           // tempo 500000
        0x00, 0x90, 0x3C, 0x64, 0x3C,                 // note 60, duration 60
        0x60, 0x3E, 0x50, 0x81, 0x00,                 // running status: note 62, duration 128
        0x00, 0xFF, 0x2E, 0x00, 0x00,                 // loop start
        0x30, 0xC0, 0x05,                             // program change, 48 ticks on
        0x18, 0xFF, 0x2D, 0x02, 0x02, 0,    0, 0, 12, // loop end back to the 0x30
        0x0A, 0xFF, 0x2F, 0x00,
    };
    // Track 1: a note, its bytes repeated by a back reference, an escaped 0xFE data byte, end.
    const std::vector<uint8_t> t1 = {
        0x00, 0x90, 0x40, 0x70, 0x0A, 0x10, // note 64, duration 10, then 16 ticks
        0xFE, 0x00, 0x05, 0x05,             // the five bytes from 5 before: the note and its delta
        0xA0, 0x01, 0xFE, 0xFE,             // key pressure with data 0xFE
        0x00, 0xFF, 0x2F, 0x00,
    };
    load(kData, {t0, {}, t1});
    EXPECT_EQ(h.read_u32(kReader + 4), 0b101u);
    EXPECT_EQ(h.read_f32(kReader + 8), float(1.0 / 96.0));
    const std::vector<Ev> want = {
        {3, 0, 0xFF, 0x51},
        {1, 0, 0x90, 0x3C, 0x64, 60},
        {1, 0, 0x90, 0x40, 0x70, 10}, // same tick as track 0: after it, 0 ticks on
        {1, 16, 0x90, 0x40, 0x70, 10},
        {1, 16, 0xA0, 0x01, 0xFE},
        {18, 0},
        {1, 64, 0x90, 0x3E, 0x50, 128},
        {19, 0},
        {1, 48, 0xC0, 0x05, 0},
        {20, 24},
        {1, 48, 0xC0, 0x05, 0},
        {20, 24},
        {1, 48, 0xC0, 0x05, 0},
        {20, 24},
        {4, 10},
    };
    EXPECT_EQ(play(), want);
    EXPECT_EQ(h.read_u32(kReader + 0x0C), 322u); // ticks handed out
    // The tempo's three bytes, and the loop's count restored for the next time through.
    h.call(sdk::aud_cseq_new, {kReader, kData});
    h.call(sdk::aud_cseq_next_event, {kReader, kEvent});
    EXPECT_EQ(h.read_block(kEvent + 0x0B, 3), (std::vector<uint8_t>{0x07, 0xA1, 0x20}));
    EXPECT_EQ(h.read_u8(kData + 0x44 + 28), 2);
    EXPECT_EQ(play(), std::vector<Ev>(want.begin() + 1, want.end()));

    // The marker before the first event at or past tick 144, restored into the reader.
    constexpr uint32_t kMarker = 0x80200400;
    h.call(sdk::aud_cseq_new, {kReader, kData});
    h.call(sdk::aud_cseq_new_marker, {kReader, kMarker, 144u});
    EXPECT_EQ(h.sp(), h.call_sp());
    h.call(sdk::aud_cseq_set_loc, {kReader, kMarker});
    h.write_u32(kReader + 0x14, 1);
    EXPECT_EQ(play(2), (std::vector<Ev>{{1, 48, 0xC0, 0x05, 0}, {20, 24}}));
}

TEST_F(AudioCseq, RunningStatusIsClearedByMarkers) {
    load(kData, {{0x00, 0x90, 0x3C, 0x64, 0x01, 0x00, 0xFF, 0x2E, 0, 0, 0x00, 0x3D, 0x65, 0x00, 0xFF, 0x2F, 0x00}});
    const std::vector<Ev> got = play();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], (Ev{1, 0, 0x00, 0x3D, 0x65})); // status 0 after the loop start
    EXPECT_EQ(got[3], (Ev{4, 0}));
    // No tracks at all: nothing to read.
    load(kData, {});
    EXPECT_TRUE(play().empty());
}

// Sequences that would read outside memory or hang the audio thread end with a log line.
TEST_F(AudioCseq, BrokenSequencesAreStopped) {
    // A track whose offset points outside memory is left out; the other plays.
    constexpr uint32_t kNearEnd = 0x807F0000;
    load(kNearEnd, {{0x00, 0xFF, 0x2F, 0x00}, {0x00, 0xFF, 0x2F, 0x00}});
    h.write_u32(kNearEnd + 4, 0x00800000);
    h.call(sdk::aud_cseq_new, {kReader, kNearEnd});
    EXPECT_EQ(h.read_u32(kReader + 4), 1u);
    EXPECT_EQ(play(), (std::vector<Ev>{{4, 0}}));

    // A track running off the end of memory: the sequence ends there.
    constexpr uint32_t kLast = 0x807FFFB0;
    h.fill(kLast, 0x50, 0);
    h.write_u32(kLast, 0x44);
    h.write_u32(kLast + 0x40, 96);
    for (uint32_t i = 0x44; i < 0x50; ++i) h.write_u8(kLast + i, i % 2 ? 0x40 : 0x01); // deltas of 1 and notes, no end
    h.write_block(kLast + 0x44, std::vector<uint8_t>{0x00, 0x90, 0x40, 0x40, 0x00});
    h.call(sdk::aud_cseq_new, {kReader, kLast});
    const std::vector<Ev> off_end = play(50);
    ASSERT_FALSE(off_end.empty());
    EXPECT_LT(off_end.size(), 50u);
    EXPECT_EQ(off_end.back().type, 4);
    EXPECT_EQ(h.read_u32(kReader + 4), 0u);

    // A loop with no ticks in it, repeating for ever.
    load(kData, {{0x00, 0xFF, 0x2E, 0, 0, 0x00, 0xFF, 0x2D, 0xFF, 0xFF, 0, 0, 0, 9, 0x00, 0xFF, 0x2F, 0x00}});
    const std::vector<Ev> spin = play(200000);
    EXPECT_LT(spin.size(), 200000u);
    EXPECT_GT(spin.size(), 1000u);
    EXPECT_EQ(spin.back().type, 4);
    EXPECT_EQ(spin[spin.size() - 2].type, 20);

    // A loop for ever with time in it keeps playing.
    load(kData, {{0x00, 0xFF, 0x2E, 0, 0, 0x01, 0xFF, 0x2D, 0xFF, 0xFF, 0, 0, 0, 9, 0x00, 0xFF, 0x2F, 0x00}});
    const std::vector<Ev> music = play(70000);
    EXPECT_EQ(music.size(), 70000u);
    EXPECT_EQ(music.back(), (Ev{20, 1}));
}

// Data naming a place before the sequence's start: a loop end jumping back past it (or below
// memory), a track offset that wraps round the address space, a back reference reaching before
// it. The reader refuses each and ends the sequence; the bytes planted before the sequence are
// never read (they would play as notes) and the loop's count in the data is left as it was.
TEST_F(AudioCseq, PlacesBeforeTheSequenceAreRefused) {
    constexpr uint32_t kPlanted = kData - 0x200;
    const std::vector<uint8_t> note = {0x00, 0x90, 0x3C, 0x64, 0x01, 0x00}; // a note of one tick, then 0 ticks on
    const Ev played{1, 0, 0x90, 0x3C, 0x64, 1}, end{4, 0};
    // A loop end at track byte 6: its counts, then the distance back from the byte after it.
    auto loop_back = [&](uint32_t distance) {
        std::vector<uint8_t> t = note;
        t.insert(t.end(), {0xFF, 0x2D, 0x02, 0x02, uint8_t(distance >> 24), uint8_t(distance >> 16),
                           uint8_t(distance >> 8), uint8_t(distance), 0x00, 0xFF, 0x2F, 0x00});
        return t;
    };
    constexpr uint32_t kAfterLoop = 0x44 + 6 + 8; // from the sequence's start
    struct Case {
        const char* what;
        std::vector<uint8_t> track0;
        uint32_t track1_offset; // 0: no second track
        uint32_t mask;
        std::vector<Ev> want;
    };
    const Case cases[] = {
        {"a loop jumping one byte before the start", loop_back(kAfterLoop + 1), 0, 1, {played, end}},
        {"a loop jumping 0x100 before the start", loop_back(kAfterLoop + 0x100), 0, 1, {played, end}},
        {"a loop jumping below memory", loop_back(0x80000000u), 0, 1, {played, end}},
        {"a track offset wrapping to before the start",
         {0x00, 0x90, 0x3C, 0x64, 0x01, 0x00, 0xFF, 0x2F, 0x00},
         0xFFFFFF00u,
         1,
         {played, end}},
        {"a track offset wrapping below memory",
         {0x00, 0x90, 0x3C, 0x64, 0x01, 0x00, 0xFF, 0x2F, 0x00},
         0x80000000u,
         1,
         {played, end}},
        {"a back reference to before the start", {0x00, 0x90, 0x3C, 0x64, 0x01, 0xFE, 0x01, 0x00, 0x05}, 0, 1, {end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 0x200; i += 5)
            h.write_block(kPlanted + i, std::vector<uint8_t>{0x00, 0x90, 0x40, 0x70, 0x05});
        const std::vector<uint8_t> planted = h.read_block(kPlanted, 0x200);
        load(kData, {c.track0});
        if (c.track1_offset != 0) {
            h.write_u32(kData + 4, c.track1_offset);
            h.call(sdk::aud_cseq_new, {kReader, kData});
        }
        EXPECT_EQ(h.read_u32(kReader + 4), c.mask);
        EXPECT_EQ(play(20), c.want);
        EXPECT_EQ(h.read_block(kData + 0x44, uint32_t(c.track0.size())), c.track0); // the loop's count too
        EXPECT_EQ(h.read_block(kPlanted, 0x200), planted);
    }
}

} // namespace
