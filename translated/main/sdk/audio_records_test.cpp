// The audio heap, list links, the parameter-update pool, the physical-voice lists and the
// microseconds-to-samples conversion.
#include <cmath>

#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

constexpr uint32_t kHeap = 0x80200000, kSynth = 0x80200100;

class AudioRecords : public SdkTest {};

TEST_F(AudioRecords, HeapRoundsAndRefusesWhatDoesNotFit) {
    h.call(sdk::aud_heap_init, {kHeap, 0x80100008u, 0x100u});
    // The words are base, current position, length and count. 0x80100008 rounds up to 0x80100010,
    // while the length is stored as given.
    EXPECT_EQ(h.read_words(kHeap, 4), (std::vector<uint32_t>{0x80100010, 0x80100010, 0x100, 0}));
    h.call(sdk::aud_heap_init, {kHeap, 0x80100000u, 0x100u});
    EXPECT_EQ(h.read_u32(kHeap), 0x80100000u);

    // The first two arguments stand for file and line and do not affect the result; 3 * 5 = 15
    // bytes move the position by 16.
    h.call(sdk::aud_heap_alloc, {0u, 0u, kHeap, 3u, 5u});
    EXPECT_EQ(h.v0(), 0x80100000u);
    EXPECT_EQ(h.read_u32(kHeap + 4), 0x80100010u);
    h.call(sdk::aud_heap_alloc, {0u, 0u, kHeap, 0xF0u, 1u}); // exactly to the end
    EXPECT_EQ(h.v0(), 0x80100010u);
    // One byte rounds up to 16 and no longer fits, so the call returns 0 and the position stays at
    // the end.
    h.call(sdk::aud_heap_alloc, {0u, 0u, kHeap, 1u, 1u});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(kHeap + 4), 0x80100100u);
    h.call(sdk::aud_heap_alloc, {0u, 0u, kHeap, 0u, 8u}); // nothing asked, nothing taken
    EXPECT_EQ(h.v0(), 0x80100100u);
    EXPECT_EQ(h.read_u32(kHeap + 4), 0x80100100u);
}

TEST_F(AudioRecords, LinkAndUnlink) {
    constexpr uint32_t kHead = 0x80200000, kA = 0x80200010, kB = 0x80200020;
    h.write_words(kHead, std::vector<uint32_t>{0, 0});
    h.call(sdk::aud_link, {kA, kHead});
    h.call(sdk::aud_link, {kB, kHead}); // after the head: first
    // Word 0 is the next node and word 1 the previous one. The head is laid out like a node, so
    // linking after it needs no special case.
    EXPECT_EQ(h.read_words(kHead, 2), (std::vector<uint32_t>{kB, 0}));
    EXPECT_EQ(h.read_words(kB, 2), (std::vector<uint32_t>{kA, kHead}));
    EXPECT_EQ(h.read_words(kA, 2), (std::vector<uint32_t>{0, kB}));
    h.call(sdk::aud_unlink, {kB});
    EXPECT_EQ(h.read_u32(kHead), kA);
    EXPECT_EQ(h.read_u32(kA + 4), kHead);
    EXPECT_EQ(h.read_words(kB, 2), (std::vector<uint32_t>{kA, kHead})); // its own fields stay
    // Removing the only node covers a next link of 0, where there is no following node to update.
    h.call(sdk::aud_unlink, {kA});
    EXPECT_EQ(h.read_u32(kHead), 0u);
}

TEST_F(AudioRecords, TimeToSamples) {
    // The conversion reads its divisor from the game's data, so the value has to be planted before
    // the first call.
    h.plant_rodata({{sdk::data::us_per_second, 1000000.0}});
    struct Case {
        int32_t rate, us;
        uint32_t want;
    };
    const Case cases[] = {
        {22050, 16000, 352}, // 352.8 -> 353 -> 352
        {22050, 0, 0},
        {32000, 500, 16}, // exactly 16
        {32000, 499, 16}, // 15.968 + 0.5 -> 16.468 -> 16
        {32000, 249, 0},  // 7.968 + 0.5 -> 8
        {44100, 1000000, 44096},
        {22050, -16000, uint32_t(-352) & ~15u}, // -352.3 truncates toward zero to -352, then low bits cleared
    };
    for (const auto& c : cases) {
        h.write_u32(kSynth + 0x44, uint32_t(c.rate));
        h.call(sdk::aud_time_to_samples, {kSynth, c.us});
        // Reference from the formula.
        const float product = float(c.us) * float(c.rate);
        // The same widths as in the conversion are needed for an exact match. For 44100 and
        // 1000000 the float product is already rounded, to 44100001792, yet q still truncates to
        // 44100, which drops to 44096.
        const double q = double(product) / 1000000.0 + 0.5;
        EXPECT_EQ(h.v0(), uint32_t(int32_t(std::trunc(float(q)))) & ~15u) << c.us;
        // The literal value is checked as well, so a mistake shared by the formula and the
        // conversion would still show.
        EXPECT_EQ(h.v0(), c.want) << c.us;
    }
}

TEST_F(AudioRecords, ParameterPool) {
    constexpr uint32_t kP1 = 0x80200200, kP2 = 0x80200240;
    // The pool is built by hand: the global points to the synthesizer, whose word at 0x2C heads
    // the list kP1, kP2, 0.
    h.write_u32(sdk::data::aud_globals, kSynth);
    h.write_u32(kSynth + 0x2C, kP1);
    h.write_u32(kP1, kP2);
    h.write_u32(kP2, 0);
    h.call(sdk::aud_alloc_param);
    EXPECT_EQ(h.v0(), kP1);
    EXPECT_EQ(h.read_u32(kP1), 0u);
    h.call(sdk::aud_alloc_param);
    EXPECT_EQ(h.v0(), kP2);
    // A third request finds the pool empty: it returns 0 and the head stays 0.
    h.call(sdk::aud_alloc_param);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(kSynth + 0x2C), 0u);
    // Freed records go on the front, so freeing kP2 and then kP1 restores the first order and kP1
    // is handed out next.
    h.call(sdk::aud_free_param, {kP2});
    h.call(sdk::aud_free_param, {kP1});
    EXPECT_EQ(h.read_u32(kP1), kP2);
    h.call(sdk::aud_alloc_param);
    EXPECT_EQ(h.v0(), kP1);
}

TEST_F(AudioRecords, ReleasedVoicesReturnAtTheFrameEnd) {
    constexpr uint32_t kV[3] = {0x80201000, 0x80201100, 0x80201200};
    const uint32_t free_head = kSynth + 0x04, alloc_head = kSynth + 0x0C, released_head = kSynth + 0x14;
    // Zeroed heads are empty lists, which the links below rely on.
    h.fill(kSynth, 0x4C, 0);
    // Each voice goes in right after the head, so the list reads kV[2], kV[1], kV[0]. Freeing
    // kV[0] and kV[2] then takes the last and the first and leaves kV[1] alone.
    for (uint32_t v : kV) h.call(sdk::aud_link, {v, alloc_head});
    h.call(sdk::aud_free_pvoice, {kSynth, kV[0]});
    h.call(sdk::aud_free_pvoice, {kSynth, kV[2]});
    EXPECT_EQ(h.read_u32(alloc_head), kV[1]);
    EXPECT_EQ(h.read_u32(kV[1]), 0u);
    EXPECT_EQ(h.read_u32(released_head), kV[2]);
    // Freed voices must not be available yet; they reach the free list only through the collect
    // call.
    EXPECT_EQ(h.read_u32(free_head), 0u);
    h.call(sdk::aud_collect_pvoices, {kSynth});
    EXPECT_EQ(h.read_u32(released_head), 0u);
    // Taken first to last, each put at the head: the order turns round.
    EXPECT_EQ(h.read_u32(free_head), kV[0]);
    EXPECT_EQ(h.read_u32(kV[0]), kV[2]);
    EXPECT_EQ(h.read_u32(kV[2]), 0u);
    EXPECT_EQ(h.read_u32(kV[2] + 4), kV[0]);
}

} // namespace
