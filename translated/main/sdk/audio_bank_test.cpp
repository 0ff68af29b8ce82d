// Bank file fix-up on a small bank of the test's own: shared records offset once, empty slots kept,
// and damaged files refused whole. Sequence bank entries offset by their base.
#include "../../tests/sdk_fixture.hpp"
#include "translated/audio_bank.hpp"

namespace {

using namespace sdk_test;

constexpr uint32_t kFile = 0x80300000, kTable = 0x00400000, kLength = 0x180;

// Two banks; bank B reuses instrument 2 as its percussion and as program 0; sound S1 is in both
// instruments. W1 is ADPCM with a loop, W2 raw without one.
std::vector<uint32_t> bank_words() {
    std::vector<uint32_t> w(kLength / 4, 0);
    auto at = [&](uint32_t off) -> uint32_t& { return w[off / 4]; };
    at(0x000) = 0x42310002, at(0x004) = 0x10, at(0x008) = 0x30;
    at(0x010) = 0x00020000, at(0x018) = 0, at(0x01C) = 0, at(0x020) = 0x50;             // bank A: [empty, inst 1]
    at(0x030) = 0x00010000, at(0x038) = 0x70, at(0x03C) = 0x70;                         // bank B
    at(0x050) = 0x7F400500, at(0x05C) = 0x00C80002, at(0x060) = 0x90, at(0x064) = 0xA0; // inst 1
    at(0x070) = 0x64400300, at(0x07C) = 0x00C80001, at(0x080) = 0x90;                   // inst 2
    at(0x090) = 0xC0, at(0x094) = 0xD0, at(0x098) = 0xE0, at(0x09C) = 0x40600000;       // S1
    at(0x0A0) = 0xC0, at(0x0A4) = 0xD0, at(0x0A8) = 0x100, at(0x0AC) = 0x40600000;      // S2
    at(0x0C0) = 1000, at(0x0C4) = 0xFFFFFFFF, at(0x0C8) = 5000, at(0x0CC) = 0x7F500000;
    at(0x0D0) = 0x007F007F, at(0x0D4) = 0x3C000000;
    at(0x0E0) = 0x40, at(0x0E4) = 0x90, at(0x0E8) = 0x00000000, at(0x0EC) = 0x120, at(0x0F0) = 0x150; // W1
    at(0x100) = 0x60, at(0x104) = 0x80, at(0x108) = 0x01000000, at(0x10C) = 0, at(0x110) = 0x999;     // W2
    at(0x120) = 0, at(0x124) = 32, at(0x128) = 0xFFFFFFFF;
    at(0x150) = 2, at(0x154) = 1;
    return w;
}

class AudioBank : public SdkTest {
protected:
    void load(const std::vector<uint32_t>& words) { h.write_words(kFile, words); }
    uint32_t word(uint32_t off) const { return h.read_u32(kFile + off); }
};

TEST_F(AudioBank, FixesUpEveryReferenceAndSharedRecordsOnce) {
    load(bank_words());
    h.call(sdk::aud_bank_file_new, {kFile, kTable});
    const uint32_t F = kFile;
    struct Want {
        uint32_t off, value;
    };
    const Want want[] = {
        {0x004, F + 0x10},
        {0x008, F + 0x30}, // bank slots
        {0x010, 0x00020100},
        {0x018, 0},
        {0x01C, 0},
        {0x020, F + 0x50}, // flag, empty slots
        {0x030, 0x00010100},
        {0x038, F + 0x70},
        {0x03C, F + 0x70}, // percussion, program 0
        {0x050, 0x7F400501},
        {0x060, F + 0x90},
        {0x064, F + 0xA0},
        {0x070, 0x64400301},
        {0x080, F + 0x90},
        {0x090, F + 0xC0},
        {0x094, F + 0xD0},
        {0x098, F + 0xE0},
        {0x09C, 0x40600100}, // S1 once
        {0x0A0, F + 0xC0},
        {0x0A4, F + 0xD0},
        {0x0A8, F + 0x100},
        {0x0C0, 1000},
        {0x0C4, 0xFFFFFFFF},
        {0x0D0, 0x007F007F}, // no offsets inside
        {0x0E0, kTable + 0x40},
        {0x0E8, 0x00010000},
        {0x0EC, F + 0x120},
        {0x0F0, F + 0x150}, // W1
        {0x100, kTable + 0x60},
        {0x108, 0x01010000},
        {0x10C, 0},
        {0x110, 0x999}, // W2: no book
        {0x150, 2},
        {0x154, 1},
    };
    for (const auto& w : want) EXPECT_EQ(word(w.off), w.value) << std::hex << w.off;
}

TEST_F(AudioBank, OtherWaveTypesAndFlaggedRecordsAndCounts) {
    auto w = bank_words();
    w[0x108 / 4] = 0x02000000; // W2 of an unknown type: only its sample data moves
    w[0x10C / 4] = 0x40;
    w[0x030 / 4] = 0xFFFF0000;     // bank B: a negative count reaches no program, only percussion
    w[0x0A0 / 4 + 3] = 0x40600100; // S2 already flagged: left as it is
    load(w);
    EXPECT_EQ(translated::audio_bank::fix_up(h.rdram(), kFile, kLength, kTable), nullptr);
    EXPECT_EQ(word(0x03C), 0x70u);
    EXPECT_EQ(word(0x038), kFile + 0x70);
    EXPECT_EQ(word(0x0A8), 0x100u);
    EXPECT_EQ(word(0x100), 0x60u); // not reached through S2
    EXPECT_EQ(word(0x064), kFile + 0xA0);
}

TEST_F(AudioBank, DamagedFilesAreRefusedWhole) {
    struct Case {
        const char* what;
        uint32_t off, value;
    };
    const Case cases[] = {
        {"revision", 0x000, 0x42320002},
        {"bank count past the end", 0x000, 0x42317FFF},
        {"bank outside", 0x008, 0x1000},
        {"instrument count past the end", 0x010, 0x7F000000},
        {"percussion near the end", 0x038, 0x178},
        {"sound slot wrapping", 0x064, 0xFFFFFFF8},
        {"sound count past the end", 0x05C, 0x00C87000},
        {"envelope at the end", 0x090, 0x178},
        {"key map outside", 0x0A4, 0x8000},
        {"wave table across the end", 0x0A8, 0x170},
        {"codebook of impossible size", 0x150, 0x10000},
        {"negative codebook order", 0x150, 0xFFFFFFFE},
        {"codebook across the end", 0x154, 16},
        {"ADPCM loop across the end", 0x0EC, 0x160},
        {"raw loop outside", 0x10C, 0x200},
    };
    for (const auto& c : cases) {
        auto w = bank_words();
        w[c.off / 4] = c.value;
        load(w);
        EXPECT_NE(translated::audio_bank::fix_up(h.rdram(), kFile, kLength, kTable), nullptr) << c.what;
        EXPECT_EQ(h.read_words(kFile, w.size()), w) << c.what;
    }
    // Records that overlap: W2 moved onto instrument 2's sound count, so fixing up its sample data
    // raises the count to slots never checked. Refused half-way, and undone.
    {
        auto w = bank_words();
        w[0x0A8 / 4] = 0x7C;
        w[0x08C / 4] = 0x150;
        load(w);
        EXPECT_NE(translated::audio_bank::fix_up(h.rdram(), kFile, kLength, 3), nullptr);
        EXPECT_EQ(h.read_words(kFile, w.size()), w);
    }
    // The game's routine knows no length: it refuses what reaches past the console's memory.
    auto w = bank_words();
    w[0x008 / 4] = 0x00500000 - 8;
    load(w);
    h.call(sdk::aud_bank_file_new, {kFile, kTable});
    EXPECT_EQ(h.read_words(kFile, w.size()), w);
}

// Order and predictor count of 2^30 each: their product times 16 bytes wraps 64 bits to zero,
// which must not pass for a codebook that fits.
TEST_F(AudioBank, ACodebookSizeThatWrapsIsRefused) {
    auto w = bank_words();
    w[0x150 / 4] = 0x40000000;
    w[0x154 / 4] = 0x40000000;
    load(w);
    EXPECT_NE(translated::audio_bank::fix_up(h.rdram(), kFile, kLength, kTable), nullptr);
    EXPECT_EQ(h.read_words(kFile, w.size()), w);
}

TEST_F(AudioBank, SequenceEntriesMoveByTheirBase) {
    constexpr uint32_t kSeq = 0x80310000;
    h.write_words(kSeq, std::vector<uint32_t>{0x00000003, 0x100, 10, 0x2000, 20, 0x9000, 30, 0x55});
    h.call(sdk::aud_seq_file_new, {kSeq, 0x00100000u});
    EXPECT_EQ(h.read_words(kSeq, 8), (std::vector<uint32_t>{3, 0x00100100, 10, 0x00102000, 20, 0x00109000, 30, 0x55}));
}

} // namespace
