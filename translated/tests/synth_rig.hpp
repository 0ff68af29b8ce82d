// The translated synthesizer end to end on a test harness: every SDK routine registered, a
// configuration of our own, looping raw sine waves as instruments, one player whose first call
// starts the notes, and each audio frame's command list run through the host audio microcode.
// Shared by the end-to-end test and the benchmark.
#pragma once

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../../rsp/tests/audio_fixture.hpp"
#include "../main/sdk/audio.hpp"
#include "../main/sdk/sdk.hpp"
#include "sdk_routines.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace synth_rig {

using namespace sdk::audio;

inline constexpr int32_t kRate = 32000;
inline constexpr uint32_t kWavePeriods = 8;

struct Note {
    int32_t period = 32; // samples per cycle of the wave (1000 Hz at 32000/s)
    int16_t amplitude = 10000;
    int16_t volume = 0x7000;
    uint8_t pan = 64;
    uint8_t fx_mix = 0;
};

// The effect of a rig: one section with an output tap delay samples behind, added with gain.
struct Effect {
    uint32_t delay = 0; // 0 = no effect
    uint32_t length = 2048;
    int16_t gain = 0x4000;
    uint32_t chorus_rate = 0, chorus_depth = 0, cutoff = 0;
};

// The equal-power gain the rig plants for pan or effect mix p: 32767 cos(p / 127 x pi / 2).
inline int16_t eq_power(int p) {
    return int16_t(std::lround(32767.0 * std::cos(double(p) / 127.0 * std::numbers::pi / 2)));
}

class Rig {
public:
    static constexpr uint32_t kHeap = 0x80200000, kHeapMem = 0x80210000, kHeapBytes = 0x80000;
    static constexpr uint32_t kConfig = 0x80201000, kSynth = 0x80201100, kPlayer = 0x80201200, kFxTable = 0x80201300;
    static constexpr uint32_t kVoices = 0x80202000, kVoiceConfig = 0x80203000, kWaves = 0x80204000;
    static constexpr uint32_t kSamples = 0x80400000, kList = 0x80600000, kCount = 0x805FFFF0, kOut = 0x80680000;
    // Faked routines at 0x8078xxxx: code addresses in free RAM, not data.
    static constexpr uint32_t kHandler = 0x80780300, kDmaSetup = 0x80780200, kDma = 0x80780100;

    Rig(zarn_test::RdramHarness& h, std::vector<Note> notes, Effect fx, int32_t pvoices)
        : h_(h), notes_(std::move(notes)) {
        zarn::register_function_at(kHandler, handler);
        zarn::register_function_at(kDmaSetup, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kDma); });
        zarn::register_function_at(
            kDma, [](uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, physical(arg_u32(rdram, ctx, 0))); });
        zarn::register_function_at(os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
        current_ = this;

        h.plant_rodata({{sdk::data::us_per_second, 1e6},
                        {sdk::data::frame_us_per_second, 1e6},
                        {sdk::data::resample_max_ratio, 1.99996},
                        {sdk::data::resample_max_ratio_replacement, 1.99996f},
                        {sdk::data::fx_chorus_depth_scale, 1000.0}});
        for (int p = 0; p < 128; ++p)
            h.write_u16(sdk::data::aud_eqpower_table + 2 * uint32_t(p), uint16_t(eq_power(p)));
        h.write_u32(sdk::data::aud_globals, 0);
        h.call(sdk::aud_heap_init, {kHeap, kHeapMem, kHeapBytes});
        h.write_u32(kConfig + config::kPvoices, uint32_t(pvoices));
        h.write_u32(kConfig + config::kUpdates, 64);
        h.write_u32(kConfig + config::kDmaSetup, kDmaSetup);
        h.write_u32(kConfig + config::kHeap, kHeap);
        h.write_u32(kConfig + config::kOutputRate, uint32_t(kRate));
        h.write_u8(kConfig + config::kFxType, fx.delay != 0 ? 6 : 0);
        h.write_u32(kConfig + config::kFxParams, kFxTable);
        h.write_words(kFxTable, std::vector<uint32_t>{1, fx.length, 0, fx.delay, 0, 0, uint32_t(uint16_t(fx.gain)),
                                                      fx.chorus_rate, fx.chorus_depth, fx.cutoff});
        h.call(sdk::aud_init, {kSynth, kConfig});

        for (size_t i = 0; i < notes_.size(); ++i) make_wave(uint32_t(i), notes_[i]);
        h.write_u32(kPlayer + player::kHandler, kHandler);
        h.call(sdk::aud_syn_add_player, {kSynth, kPlayer});

        rsp_test::Rig image; // the microcode's data image and task record, copied into our RDRAM
        image.write_task(0, 0);
        std::memcpy(h.rdram() + rsp_test::kImageAddr, image.rdram + rsp_test::kImageAddr, 0x1040);
    }
    ~Rig() {
        for (uint32_t a : {kHandler, kDmaSetup, kDma, os::osSetIntMask.vram}) zarn::register_function_at(a, nullptr);
        current_ = nullptr;
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Builds one frame's command list; answers its number of commands.
    uint32_t build(int32_t samples) {
        h_.call(sdk::aud_audio_frame, {kList, kCount, kOut, samples});
        return h_.read_u32(kCount);
    }
    // Runs the last built list through the microcode.
    bool render(uint32_t commands) {
        const uint32_t task = rsp_test::kTaskAddr;
        h_.write_u32(0x80000000u | (task + 0x30), kList);
        h_.write_u32(0x80000000u | (task + 0x34), commands * 8);
        zarn::set_rsp_ucode_selector({rsp_test::Rig::select_vector});
        return zarn::run_rsp_task(h_.rdram(), reinterpret_cast<const n64os::OSTask*>(h_.rdram() + task));
    }
    // Frames of the given size until at least total stereo samples are out; left and right.
    bool play(size_t total, int32_t frame, std::vector<int16_t>& left, std::vector<int16_t>& right) {
        while (left.size() < total) {
            if (!render(build(frame))) return false;
            for (int32_t i = 0; i < frame; ++i) {
                left.push_back(h_.read_s16(kOut + 4 * uint32_t(i)));
                right.push_back(h_.read_s16(kOut + 4 * uint32_t(i) + 2));
            }
        }
        return true;
    }
    uint32_t voice(uint32_t i) const { return kVoices + 0x20 * i; }

private:
    // A raw wave of whole sine periods, looping for ever.
    void make_wave(uint32_t i, const Note& n) {
        const uint32_t w = kWaves + 0x40 * i, loop = w + 0x20, data = kSamples + 0x1000 * i;
        const uint32_t count = kWavePeriods * uint32_t(n.period);
        for (uint32_t s = 0; s < count; ++s)
            h_.write_u16(data + 2 * s,
                         uint16_t(int16_t(std::lround(n.amplitude * std::sin(2 * std::numbers::pi * s / n.period)))));
        h_.write_u32(w + wavetable::kBase, data);
        h_.write_u32(w + wavetable::kLength, 2 * count);
        h_.write_u32(w + wavetable::kType, 1u << 24);
        h_.write_u32(w + wavetable::kLoop, loop);
        h_.write_u32(loop, 0);
        h_.write_u32(loop + 4, count);
        h_.write_u32(loop + 8, 0xFFFFFFFFu);
    }
    // The player: its first call starts every note on a voice of its own, at unity pitch.
    static void handler(uint8_t* rdram, RegisterContext* ctx) {
        Rig& r = *current_;
        if (!r.started_) {
            r.started_ = true;
            for (uint32_t i = 0; i < r.notes_.size(); ++i) {
                const Note& n = r.notes_[i];
                const uint32_t vc = kVoiceConfig + 0x10 * i;
                rdram_write_u16(rdram, vc + voice_config::kPriority, 1);
                rdram_write_u8(rdram, vc + voice_config::kUnity, 1);
                call_in_own_frame(rdram, ctx, sdk::aud_syn_alloc_voice, {kSynth, r.voice(i), vc});
                call_in_own_frame(rdram, ctx, sdk::aud_syn_start_voice_params,
                                  {kSynth, r.voice(i), kWaves + 0x40 * i, f32_bits(1.0f), uint32_t(uint16_t(n.volume)),
                                   n.pan, n.fx_mix, 0});
            }
        }
        set_result_u32(ctx, 1000000);
    }

    sdk_test::AllSdkRoutines routines_;
    zarn_test::RdramHarness& h_;
    std::vector<Note> notes_;
    bool started_ = false;
    static inline Rig* current_ = nullptr;
};

} // namespace synth_rig
