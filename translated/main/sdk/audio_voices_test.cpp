// Synthesizer voices: which physical voice a request gets (stealing), the updates queued on it,
// freeing, and the player list.
#include "../../tests/sdk_fixture.hpp"
#include "audio.hpp"

namespace {

using namespace sdk_test;
using namespace sdk::audio;

// Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
constexpr uint32_t kKnobParam = 0x80780000;
struct Handed {
    uint32_t knob, op, rec;
};
std::vector<Handed> g_handed;
void knob_param(uint8_t* rdram, RegisterContext* ctx) {
    g_handed.push_back({arg_u32(rdram, ctx, 0), arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2)});
    set_result_u32(ctx, 0);
}
int g_mask_calls = 0;
void set_int_mask(uint8_t*, RegisterContext* ctx) {
    ++g_mask_calls;
    set_result_u32(ctx, 0x55);
}

struct Upd {
    int32_t delta;
    int16_t type;
    uint32_t data, second;
    bool operator==(const Upd&) const = default;
};

class AudioVoices : public SdkTest {
protected:
    static constexpr uint32_t kSynth = 0x80200000, kPvoices = 0x80201000, kKnobs = 0x80202000, kClients = 0x80203000,
                              kRecs = 0x80204000, kConfig = 0x80205000;
    static constexpr uint32_t kPvoiceCount = 2, kRecCount = 8;
    FakeAt alloc_param_{sdk::aud_alloc_param};
    FakeAt free_pvoice_{sdk::aud_free_pvoice};
    FakeAt to_samples_{sdk::aud_time_to_samples};
    FakeAt allocate_{sdk::aud_syn_allocate_pvoice};
    FakeAt knob_{kKnobParam, knob_param};
    FakeAt mask_{os::osSetIntMask, set_int_mask};

    AudioVoices() {
        g_handed.clear();
        g_mask_calls = 0;
        h.write_u32(sdk::data::aud_globals, kSynth);
        h.write_f64(sdk::data::us_per_second, 1e6);
        h.write_u32(kSynth + synth::kOutputRate, 32000);
        h.write_u32(kSynth + synth::kParamTime, 1600);
        for (uint32_t i = 0; i < kPvoiceCount; ++i) {
            const uint32_t pv = pvoice(i);
            h.write_u32(pv + pvoice::kKnob, kKnobs + 0x20 * i);
            h.write_u32(kKnobs + 0x20 * i + filter::kParam, kKnobParam);
            h.write_u32(pv + pvoice::kStealOffset, 0xAAAA); // set on every hand-out
            h.call(sdk::aud_link, {pv, kSynth + synth::kFreeVoices});
        }
        for (uint32_t i = 0; i < kRecCount; ++i) h.call(sdk::aud_free_param, {kRecs + 0x20 * i});
    }
    static uint32_t pvoice(uint32_t i) { return kPvoices + 0x100 * i; }
    static uint32_t client(uint32_t i) { return kClients + 0x20 * i; }
    // Allocates client i with priority p and answers the result.
    uint32_t alloc(uint32_t i, int16_t p, uint8_t unity = 0) {
        h.write_u16(kConfig, uint16_t(p));
        h.write_u16(kConfig + 2, 3);
        h.write_u8(kConfig + 4, unity);
        h.call(sdk::aud_syn_alloc_voice, {kSynth, client(i), kConfig});
        EXPECT_EQ(h.sp(), h.call_sp());
        return h.v0();
    }
    uint32_t bound(uint32_t i) { return h.read_u32(client(i) + voice::kPvoice); }
    Upd upd(uint32_t rec) {
        return {h.read_s32(rec + update::kOffset), h.read_s16(rec + update::kType), h.read_u32(rec + update::kData),
                h.read_u32(rec + update::kSecond)};
    }
    // The updates handed to the knob of physical voice pv since the last look.
    std::vector<Upd> handed(uint32_t pv) {
        std::vector<Upd> out;
        for (const Handed& x : g_handed) {
            EXPECT_EQ(x.op, uint32_t(kOpAddUpdate));
            EXPECT_EQ(h.read_u32(x.rec + update::kNext), 0u);
            if (x.knob == h.read_u32(pv + pvoice::kKnob)) out.push_back(upd(x.rec));
        }
        g_handed.clear();
        return out;
    }
    void drain_pool() {
        while (h.read_u32(kSynth + synth::kFreeParams) != 0) h.call(sdk::aud_alloc_param);
    }
};

// Two physical voices taken in order by clients 0 and 1 of the given priorities; then a third
// request. The voice taken first is the one taken longest ago.
TEST_F(AudioVoices, StealingTable) {
    struct Case {
        int16_t first, second, request;
        int stolen; // index of the physical voice stolen, -1 for none
    };
    const Case cases[] = {
        {5, 5, 5, 0},  // equal priorities: the one taken first
        {5, 5, 4, -1}, // never a voice of higher priority
        {3, 5, 5, 0},  // the lowest priority
        {5, 3, 5, 1},  {5, 3, 3, 1}, {6, 6, 5, -1}, {2, 1, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.second << " <- " << c.request);
        // Fresh lists and pool; the free list runs 0, 1 from its head.
        for (uint32_t list : {synth::kFreeVoices, synth::kAllocVoices, synth::kReleasedVoices, synth::kFreeParams})
            h.write_u32(kSynth + list, 0);
        for (uint32_t i = 0; i < kRecCount; ++i) h.call(sdk::aud_free_param, {kRecs + 0x20 * i});
        h.call(sdk::aud_link, {pvoice(1), kSynth + synth::kFreeVoices});
        h.call(sdk::aud_link, {pvoice(0), kSynth + synth::kFreeVoices});
        ASSERT_EQ(alloc(0, c.first), 1u);
        ASSERT_EQ(alloc(1, c.second), 1u);
        ASSERT_EQ(bound(0), pvoice(0));
        ASSERT_EQ(bound(1), pvoice(1));
        g_handed.clear();
        const uint32_t got = alloc(2, c.request);
        if (c.stolen < 0) {
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(bound(2), 0u);
            EXPECT_TRUE(g_handed.empty());
            continue;
        }
        const uint32_t pv = pvoice(uint32_t(c.stolen));
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(bound(2), pv);
        EXPECT_EQ(bound(uint32_t(c.stolen)), 0u); // the old client lost it
        EXPECT_EQ(bound(1 - uint32_t(c.stolen)), pvoice(1 - uint32_t(c.stolen)));
        EXPECT_EQ(h.read_u32(pv + pvoice::kClient), client(2));
        EXPECT_EQ(h.read_s32(pv + pvoice::kStealOffset), 512);
        // The old sound ramps down over 448 samples from the parameter time and stops 512 on.
        EXPECT_EQ(handed(pv), (std::vector<Upd>{{1600, 11, 0, 448}, {2112, 15, 0, 0}}));
    }
}

TEST_F(AudioVoices, AStolenVoiceIsNotStolenAgainAndLaterUpdatesWait) {
    ASSERT_EQ(alloc(0, 5, 1), 1u); // the free list's head first: voice 1
    EXPECT_EQ(bound(0), pvoice(1));
    EXPECT_EQ(h.read_s32(pvoice(1) + pvoice::kStealOffset), 0);
    EXPECT_EQ(h.read_s16(client(0) + voice::kPriority), 5);
    EXPECT_EQ(h.read_s16(client(0) + voice::kFxBus), 3);
    EXPECT_EQ(h.read_s16(client(0) + voice::kUnity), 1);
    ASSERT_EQ(alloc(1, 5, 1), 1u);
    ASSERT_EQ(alloc(2, 5, 1), 1u); // steals voice 1 from client 0
    EXPECT_EQ(bound(2), pvoice(1));
    ASSERT_EQ(alloc(3, 9), 1u); // voice 1 is being taken over: voice 0 goes
    EXPECT_EQ(bound(3), pvoice(0));
    EXPECT_EQ(alloc(4, 9), 0u); // both are being taken over
    g_handed.clear();

    // Updates for the new client wait until the old sound has stopped.
    const float pitch = 1.5f;
    h.call(sdk::aud_syn_start_voice_params,
           {kSynth, client(2), 0x80300000u, pitch, uint32_t(0x7000), 40u, 200u, 1000u});
    EXPECT_EQ(h.sp(), h.call_sp());
    const std::vector<Upd> start = handed(pvoice(1));
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0], (Upd{2112, 13, f32_bits(pitch), 0x70002800u | 200u}));
    uint32_t last = 0;
    for (uint32_t i = 0; i < kRecCount; ++i)
        if (h.read_s16(kRecs + 0x20 * i + update::kType) == 13) last = kRecs + 0x20 * i;
    ASSERT_NE(last, 0u);
    EXPECT_EQ(h.read_s16(last + update::kUnity), 1);
    EXPECT_EQ(h.read_u32(last + update::kWord14), 32u); // 1000 us at 32000/s
    EXPECT_EQ(h.read_u32(last + update::kWord18), 0x80300000u);

    // Freeing the robbed client does nothing; freeing the new one goes through the mixer.
    h.call(sdk::aud_syn_free_voice, {kSynth, client(0)});
    EXPECT_TRUE(g_handed.empty());
    h.call(sdk::aud_syn_free_voice, {kSynth, client(2)});
    EXPECT_EQ(handed(pvoice(1)), (std::vector<Upd>{{2112, 0, pvoice(1), 0}}));
    EXPECT_EQ(bound(2), 0u);
    EXPECT_EQ(h.read_u32(kSynth + synth::kReleasedVoices), 0u);
}

// Each queueing routine's update; an unbound voice or an empty pool sends nothing.
TEST_F(AudioVoices, QueuedUpdates) {
    ASSERT_EQ(alloc(0, 1, 1), 1u);
    const uint32_t pv = bound(0);
    h.write_u32(pv + pvoice::kStealOffset, 512);
    const float pitch = 0.75f;
    struct Case {
        Routine func;
        std::vector<zarn_test::Arg> args;
        Upd want;
    };
    const Case cases[] = {
        {sdk::aud_syn_start_voice, {0x80300000u}, {2112, 14, 0x80300000u, 0}},
        {sdk::aud_syn_stop_voice, {}, {2112, 15, 0, 0}},
        {sdk::aud_syn_set_pitch, {pitch}, {2112, 7, f32_bits(pitch), 0}},
        {sdk::aud_syn_set_vol, {uint32_t(0xFFFB), 16000u}, {2112, 11, 0xFFFFFFFBu, 512}},
        {sdk::aud_syn_set_pan, {uint32_t(0x1FF)}, {2112, 12, 0xFF, 0}},
        {sdk::aud_syn_set_fx_mix, {200u}, {2112, 16, 200, 0}},
    };
    for (const Case& c : cases) {
        g_handed.clear();
        const zarn_test::Arg* a = c.args.data();
        switch (c.args.size()) {
        case 0: h.call(c.func, {kSynth, client(0)}); break;
        case 1: h.call(c.func, {kSynth, client(0), a[0]}); break;
        default: h.call(c.func, {kSynth, client(0), a[0], a[1]}); break;
        }
        EXPECT_EQ(handed(pv), std::vector<Upd>{c.want}) << c.want.type;
    }
    // The plain start carries the voice's unity flag.
    h.call(sdk::aud_syn_start_voice, {kSynth, client(0), 0x80300000u});
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(h.read_s16(g_handed[0].rec + update::kUnity), 1);
    g_handed.clear();

    h.call(sdk::aud_syn_stop_voice, {kSynth, client(1)}); // never bound
    drain_pool();
    h.call(sdk::aud_syn_stop_voice, {kSynth, client(0)});
    h.call(sdk::aud_syn_free_voice, {kSynth, client(0)}); // kept: nothing to free it with
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(bound(0), pv);
}

TEST_F(AudioVoices, FreedVoicesAreTakenBeforeFreeOnes) {
    ASSERT_EQ(alloc(0, 1), 1u);
    ASSERT_EQ(alloc(1, 1), 1u);
    h.call(sdk::aud_syn_free_voice, {kSynth, client(1)}); // offset 0: released at once
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(h.read_u32(kSynth + synth::kReleasedVoices), pvoice(0));
    EXPECT_EQ(bound(1), 0u);
    ASSERT_EQ(alloc(2, 1), 1u);
    EXPECT_EQ(bound(2), pvoice(0));
    EXPECT_EQ(h.read_u32(kSynth + synth::kReleasedVoices), 0u);
    // The allocated list runs from the latest taken.
    EXPECT_EQ(h.read_u32(kSynth + synth::kAllocVoices), pvoice(0));
    EXPECT_EQ(h.read_u32(pvoice(0)), pvoice(1));
}

TEST_F(AudioVoices, PlayersJoinAtTheHeadDueNow) {
    constexpr uint32_t kA = 0x80206000, kB = 0x80206100;
    h.write_u32(kSynth + synth::kCurTime, 4321);
    h.call(sdk::aud_syn_add_player, {kSynth, kA});
    h.call(sdk::aud_syn_add_player, {kSynth, kB});
    EXPECT_EQ(h.sp(), h.call_sp());
    EXPECT_EQ(g_mask_calls, 4);
    EXPECT_EQ(h.read_u32(kSynth + synth::kPlayers), kB);
    EXPECT_EQ(h.read_u32(kB + player::kNext), kA);
    EXPECT_EQ(h.read_u32(kA + player::kNext), 0u);
    EXPECT_EQ(h.read_u32(kA + player::kDue), 4321u);
    h.call(sdk::aud_syn_delete, {kSynth});
    EXPECT_EQ(h.read_u32(kSynth + synth::kPlayers), 0u);
}

} // namespace
