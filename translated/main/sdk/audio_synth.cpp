// The synthesizer: its creation from the configuration (output filter, buses, effect, physical
// voices with their filter chains, update pool) and the audio frame, which runs the players due
// within it and pulls the output through the chain in chunks of at most 160 samples.
#include <atomic>
#include <cstdio>

#include "audio.hpp"
#include "sdk.hpp"

using namespace sdk;
using namespace sdk::audio;

namespace {
// Written to the synthesizer's record at creation; the frame reads the limit back from there, not
// from this constant. A frame of 368 samples is pulled as 160, 160 and 48.
constexpr int32_t kMaxPull = 160;
constexpr uint32_t kMaxStepsPerFrame = 1u << 12; // far more events than one frame of music holds
// Sizes in bytes of the records taken from the heap; kUpdateSize is also the stride of the update
// pool.
constexpr uint32_t kUpdateSize = 28, kSaveSize = 28, kAuxBusSize = 76, kMainBusSize = 32;

// The player due first (the nearer the list head among equals); 0 for an empty list.
uint32_t due_player(const uint8_t* rdram, uint32_t s) {
    const int32_t now = rdram_read_s32(rdram, s + synth::kCurTime);
    uint32_t best = 0;
    int32_t best_wait = 0;
    for (uint32_t p = rd32(rdram, s + synth::kPlayers); p != 0; p = rd32(rdram, p + player::kNext)) {
        // Subtracted as unsigned and then read as signed, so the order survives a wrap of the
        // sample clock: now 0xFFFFFFF0 and due 0x10 give a wait of 32. An overdue player gets a
        // negative wait and comes first.
        const int32_t wait = int32_t(uint32_t(rdram_read_s32(rdram, p + player::kDue)) - uint32_t(now));
        // The strict comparison keeps the earlier list entry on a tie, and the test for 0 lets the
        // first player in whatever its wait.
        if (best == 0 || wait < best_wait) {
            best = p;
            best_wait = wait;
        }
    }
    return best;
}

int32_t wait_of(const uint8_t* rdram, uint32_t s, uint32_t p) {
    return int32_t(rd32(rdram, p + player::kDue) - rd32(rdram, s + synth::kCurTime));
}

void round_param_time(uint8_t* rdram, uint32_t s) {
    // Down to a multiple of 16 samples: 110 becomes 96, and -500 becomes -512.
    rdram_write_u32(rdram, s + synth::kParamTime, rd32(rdram, s + synth::kParamTime) & ~15u);
}
} // namespace

// (globals, config): a second start is ignored.
void sdk::aud_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t globals = arg_u32(rdram, ctx, 0), config = arg_u32(rdram, ctx, 1);
    if (rd32(rdram, data::aud_globals) != 0) return;
    rdram_write_u32(rdram, data::aud_globals, globals);
    call_in_own_frame(rdram, ctx, sdk::aud_synth_new, {globals, config});
}

// Nothing calls it.
void sdk::aud_close::body(uint8_t* rdram, RegisterContext* ctx) {
    // Deleting only empties the player list, so no heap memory comes back; clearing the global is
    // what lets a later aud_init build again.
    if (const uint32_t s = rd32(rdram, data::aud_globals); s != 0) {
        call_in_own_frame(rdram, ctx, sdk::aud_syn_delete, {s});
        rdram_write_u32(rdram, data::aud_globals, 0);
    }
}

// Empty routines of the library, kept at their addresses.
void sdk::aud_empty_800146B0::body(uint8_t*, RegisterContext*) {}
void sdk::aud_empty_80017290::body(uint8_t*, RegisterContext*) {}
void sdk::aud_empty_800173D0::body(uint8_t*, RegisterContext*) {}

// (s, config)
void sdk::aud_synth_new::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = arg_u32(rdram, ctx, 0), config = arg_u32(rdram, ctx, 1);
    const uint32_t hp = rd32(rdram, config + config::kHeap);
    const uint32_t n = rd32(rdram, config + config::kPvoices);
    const uint32_t dma = rd32(rdram, config + config::kDmaSetup);
    auto call = [&](const Routine& routine, std::initializer_list<uint32_t> args) {
        return call_in_own_frame(rdram, ctx, routine, args);
    };
    auto alloc = [&](uint32_t count, uint32_t size) { return call(sdk::aud_heap_alloc, {0, 0, hp, count, size}); };

    rdram_write_u32(rdram, s + synth::kPlayers, 0);
    rdram_write_u32(rdram, s + synth::kVoiceCount, n);
    rdram_write_u32(rdram, s + synth::kCurTime, 0);
    rdram_write_u32(rdram, s + synth::kParamTime, 0);
    rdram_write_u32(rdram, s + synth::kOutputRate, rd32(rdram, config + config::kOutputRate));
    rdram_write_u32(rdram, s + synth::kMaxPull, uint32_t(kMaxPull));
    rdram_write_u32(rdram, s + synth::kDmaSetup, dma);

    const uint32_t out = alloc(1, kSaveSize);
    call(sdk::aud_save_new, {out});
    rdram_write_u32(rdram, s + synth::kOutput, out);
    const uint32_t aux = alloc(1, kAuxBusSize);
    rdram_write_u32(rdram, s + synth::kAuxBus, aux);
    rdram_write_u32(rdram, s + synth::kAuxBusCount, 1);
    // Both buses get a source table of n words. This one needs an entry per voice, since each
    // envelope mixer is added to it below.
    call(sdk::aud_aux_bus_new, {aux, alloc(n, 4), n});
    const uint32_t main = alloc(1, kMainBusSize);
    rdram_write_u32(rdram, s + synth::kMainBus, main);
    call(sdk::aud_main_bus_new, {main, alloc(n, 4), n});
    // With an effect, the main bus draws from the effect, which draws from the auxiliary bus;
    // without one, the auxiliary bus feeds the main bus directly.
    if (rdram_read_u8(rdram, config + config::kFxType) != 0)
        call(sdk::aud_syn_alloc_fx, {s, 0, config, hp});
    else
        call(sdk::aud_main_bus_param, {main, kOpAddSource, aux});

    // The heads must be cleared before the voice loop, because link_after inserts behind a head as
    // if it were a node.
    for (uint32_t head : {synth::kFreeVoices, synth::kReleasedVoices, synth::kAllocVoices}) {
        rdram_write_u32(rdram, s + head, 0);
        rdram_write_u32(rdram, s + head + 4, 0);
    }
    const uint32_t voices = alloc(n, pvoice::kSize);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t pv = voices + pvoice::kSize * i;
        // Each voice goes in right behind the head, so the free list ends up reversed: three
        // voices are handed out as 2, 1, 0.
        link_after(rdram, pv, s + synth::kFreeVoices);
        rdram_write_u32(rdram, pv + pvoice::kClient, 0);
        const uint32_t load = pv + pvoice::kLoader, res = pv + pvoice::kResampler, env = pv + pvoice::kEnvMixer;
        // The chain is wired from its far end: the envelope mixer pulls the resampler, which pulls
        // the loader.
        call(sdk::aud_load_new, {load, dma, hp});
        call(sdk::aud_load_param, {load, kOpSetSource, 0});
        call(sdk::aud_resample_new, {res, hp});
        call(sdk::aud_resample_param, {res, kOpSetSource, load});
        call(sdk::aud_envmixer_new, {env, hp});
        call(sdk::aud_envmixer_param, {env, kOpSetSource, res});
        call(sdk::aud_aux_bus_param, {aux, kOpAddSource, env});
        // Parameter updates for the voice are sent to the filter stored here, so they enter at the
        // envelope mixer.
        rdram_write_u32(rdram, pv + pvoice::kKnob, env);
    }
    call(sdk::aud_save_param, {out, kOpSetSource, main});

    const uint32_t updates = rd32(rdram, config + config::kUpdates);
    const uint32_t recs = alloc(updates, kUpdateSize);
    rdram_write_u32(rdram, s + synth::kFreeParams, 0);
    for (uint32_t i = 0; i < updates; ++i) {
        const uint32_t rec = recs + kUpdateSize * i;
        // Pushed at the front, so the array's last record is the first one handed out.
        rdram_write_u32(rdram, rec + update::kNext, rd32(rdram, s + synth::kFreeParams));
        rdram_write_u32(rdram, s + synth::kFreeParams, rec);
    }
    rdram_write_u32(rdram, s + synth::kHeap, hp);
}

// (list, count out, output buffer, samples): answers the end of the list.
void sdk::aud_audio_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = arg_u32(rdram, ctx, 0), count_out = arg_u32(rdram, ctx, 1);
    uint32_t out = arg_u32(rdram, ctx, 2);
    int32_t samples = arg_s32(rdram, ctx, 3);
    const uint32_t s = rd32(rdram, data::aud_globals);
    // Without players the clock stands still and no output is pulled. The return also guarantees
    // that p below is never 0.
    if (rd32(rdram, s + synth::kPlayers) == 0) {
        rdram_write_u32(rdram, count_out, 0);
        set_result_u32(ctx, list);
        return;
    }
    uint32_t p = due_player(rdram, s);
    // Updates queued by a handler are stamped from this time, so it must hold the player's due
    // time, rounded, before the handler runs.
    rdram_write_u32(rdram, s + synth::kParamTime, rd32(rdram, p + player::kDue));
    uint32_t steps = 0;
    // A player due exactly at the frame's end waits for the next frame: from time 0 with 400
    // samples, one due at 400 does not run.
    while (wait_of(rdram, s, p) < samples) {
        // Bad data can keep a player due for ever (a time constant of 0 makes its step infinite,
        // and the step's truncation sends the due time back): the audio manager thread, which
        // outranks the game's threads, would never leave this loop. The steps of one frame are
        // capped; the rest wait for the next frame.
        if (++steps > kMaxStepsPerFrame) {
            static std::atomic<bool> told{false};
            told_once(told,
                      "[krv][audio] player 0x%08X stays due after %u steps in one audio frame: the "
                      "frame goes on without the rest of its steps\n",
                      p, kMaxStepsPerFrame);
            break;
        }
        round_param_time(rdram, s);
        // The handler answers the microseconds until its next call.
        const int32_t us = int32_t(call_in_own_frame(rdram, ctx, rd32(rdram, p + player::kHandler), {p}));
        // Microseconds to samples, rounded to nearest: 16000 us at 22050 per second is 352.8, plus
        // 0.5 is 353.3, truncated to 353.
        const float product = float(us) * float(rdram_read_s32(rdram, s + synth::kOutputRate));
        const double q = double(product) / read_f64(rdram, data::frame_us_per_second) + 0.5;
        // Added to the old due time, not to the current time, so a late player catches up step by
        // step: from -500 with steps of 221 it runs again at -279 and -58.
        rdram_write_u32(rdram, p + player::kDue,
                        rd32(rdram, p + player::kDue) + uint32_t(mips_trunc_w(double(float(q)))));
        // Chosen anew after each step, since the player just run may still be the first one due.
        p = due_player(rdram, s);
        rdram_write_u32(rdram, s + synth::kParamTime, rd32(rdram, p + player::kDue));
    }
    // The loop leaves the due time of the player that ended it unrounded; 441 becomes 432 here.
    round_param_time(rdram, s);

    auto frame = StackFrame::with_records(ctx, 8);
    const uint32_t work = frame.at();
    rdram_write_u16(rdram, work, 0);
    uint32_t end = list;
    while (samples > 0) {
        const int32_t most = rdram_read_s32(rdram, s + synth::kMaxPull);
        const int32_t n = most < samples ? most : samples;
        end = emit(rdram, end, segment(0, 0));
        const uint32_t f = rd32(rdram, s + synth::kOutput);
        // The destination has to be set before the pull, which is not given the output address
        // itself.
        call_in_own_frame(rdram, ctx, rd32(rdram, f + filter::kParam), {f, kOpSetDram, out});
        end = call_in_own_frame(rdram, ctx, rd32(rdram, f + filter::kPull),
                                {f, work, uint32_t(n), rd32(rdram, s + synth::kCurTime), end});
        // Moved on by each chunk, so successive pulls start at 0, 160 and 320.
        rdram_write_u32(rdram, s + synth::kCurTime, rd32(rdram, s + synth::kCurTime) + uint32_t(n));
        samples -= n;
        // Four bytes of output per sample: 160 samples advance the buffer by 640 bytes.
        out += uint32_t(n) * 4u;
    }
    // Counted in commands of 8 bytes each.
    rdram_write_u32(rdram, count_out, (end - list) / 8u);
    // Voices released earlier return to the free list only after this frame's output has been
    // pulled.
    call_in_own_frame(rdram, ctx, sdk::aud_collect_pvoices, {s});
    // Set last, because the routines called above leave their own answers in the result register.
    set_result_u32(ctx, end);
}
