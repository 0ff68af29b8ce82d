// A synthetic audio frame as the game's synthesizer would build it: several ADPCM voices, each
// decoded, resampled and envelope-mixed into dry and wet buses, the wet buses mixed into the dry
// ones, then interleaved and saved, in chunks of at most 96 sample pairs. `expected()` runs the
// same chain through the reference formulas.
#pragma once

#include <random>

#include "audio_fixture.hpp"
#include "audio_reference.hpp"

namespace rsp_test {

// Builds one frame in two forms that must agree: inputs in the rig's RDRAM plus a command list,
// and the samples expected() computes from its own copy of the same inputs. A change to a step in
// build_list() needs the matching change in expected(), including its rounding and the state
// carried between chunks.
class SyntheticFrame {
public:
    static constexpr uint32_t kOutputAddr = 0x00300000;
    static constexpr int kChunk = 96;

    // The random draws follow one sequence from the seed, so adding or moving a draw changes the
    // data of everything after it.
    SyntheticFrame(Rig& rig, int voices, int pairs, uint32_t seed = 1) : rig_(rig), pairs_(pairs) {
        std::mt19937 gen(seed);
        auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        for (int v = 0; v < voices; ++v) {
            Voice voice;
            // A voice owns 0x8000 bytes. With frames starting at 0x100 and 0x60 bytes per chunk,
            // 338 chunks fit before the next voice's area.
            voice.base = kDataAddr + 0x8000 * uint32_t(v);
            // 0x8000 is a ratio of 1.0, so the range runs from 0.375x to 1.5x. A higher limit
            // would need more than kFramesPerChunk frames.
            voice.pitch = uint32_t(rnd(0x3000, 0xC000));
            voice.aux = v % 3 == 0;
            voice.vol_left = int16_t(rnd(0x1000, 0x6000));
            voice.vol_right = int16_t(rnd(0x1000, 0x6000));
            voice.target_left = int16_t(rnd(0x2000, 0x7000));
            voice.target_right = int16_t(rnd(0x0800, 0x3000));
            // The rate must lie on the side of 1.0 that leads to the target: in 16.16 fixed point
            // 0x10400 is 1.015625 and 0xFC00 is 0.984375.
            voice.rate_left = voice.vol_left < voice.target_left ? 0x00010400 : 0x0000FC00;
            voice.rate_right = voice.vol_right < voice.target_right ? 0x00010200 : 0x0000F800;
            voice.dry = int16_t(rnd(0x4000, 0x7FFF));
            voice.wet = int16_t(rnd(0x1000, 0x3000));
            for (auto& book : voice.books) {
                for (int i = 0; i < 8; ++i) book[i] = int16_t(rnd(-1500, 1500));
                book[8] = 2048;
                for (int i = 9; i < 16; ++i) book[i] = int16_t(rnd(-900, 900));
            }
            for (int c = 0; c < chunks(); ++c) {
                for (int f = 0; f < kFramesPerChunk; ++f) {
                    // Frame header: the scale in the high nibble, the codebook number in the low
                    // one. It stays at 0 or 1 because a voice has two books. The eight bytes after
                    // it hold sixteen 4-bit samples.
                    voice.frames.push_back(uint8_t(rnd(6, 10) << 4 | rnd(0, 1)));
                    for (int j = 0; j < 8; ++j) voice.frames.push_back(uint8_t(rnd(0, 255)));
                }
            }
            for (int c = 0; c < chunks(); ++c)
                for (int i = 0; i < 9 * kFramesPerChunk; ++i)
                    rig.put8(voice.frames_addr(c) + i, voice.frames[size_t(9 * kFramesPerChunk * c + i)]);
            for (int b = 0; b < 2; ++b)
                rig.put_samples(voice.books_addr() + 32 * b,
                                std::vector<int16_t>(voice.books[b].begin(), voice.books[b].end()));
            voices_.push_back(voice);
        }
        // Must come last, as the list is built from voices_.
        build_list();
    }

    // Rounds up: 200 pairs give 3 chunks of 96, 96 and 8. Zero pairs give no chunks and an empty
    // list.
    int chunks() const { return (pairs_ + kChunk - 1) / kChunk; }
    int chunk_pairs(int c) const { return std::min(kChunk, pairs_ - kChunk * c); }
    const std::vector<Cmd>& list() const { return list_; }

    // Interleaved (left, right) pairs the task leaves at kOutputAddr on its first run.
    std::vector<int16_t> expected() const {
        std::vector<int16_t> result;
        // These three vectors play the part of the state blocks that the commands keep in RDRAM
        // between chunks.
        std::vector<ResampleState> rs(voices_.size());
        std::vector<std::array<int16_t, 16>> hist(voices_.size());
        std::vector<rsp_ref::EnvMix> env(voices_.size());
        for (int c = 0; c < chunks(); ++c) {
            uint32_t n = uint32_t(chunk_pairs(c));
            // Order: dry left, dry right, wet left, wet right. The final mix relies on wet being
            // two places after dry.
            std::vector<int16_t> bus[4];
            for (auto& b : bus) b.assign(kChunk, 0);
            for (size_t v = 0; v < voices_.size(); ++v) {
                const Voice& voice = voices_[v];
                std::vector<uint8_t> frames(voice.frames.begin() + 9 * kFramesPerChunk * c,
                                            voice.frames.begin() + 9 * kFramesPerChunk * (c + 1));
                std::vector<rsp_ref::Book> books(voice.books.begin(), voice.books.end());
                std::vector<int16_t> dec =
                    rsp_ref::adpcm(c == 0 ? std::array<int16_t, 16>{} : hist[v], frames, books, kFramesPerChunk);
                // The decoder's output begins with the 16 history samples, followed by 160 new
                // ones; the last 16 become the history for the next chunk.
                std::copy(dec.end() - 16, dec.end(), hist[v].begin());
                // The four samples saved by the previous chunk go in front of the new ones, so the
                // filter runs across the chunk border without a gap.
                std::vector<int16_t> stream(rs[v].taps.begin(), rs[v].taps.end());
                if (c == 0) stream.assign(4, 0);
                stream.insert(stream.end(), dec.begin() + 16, dec.end());
                // The output count is rounded up to whole groups of 8 samples: n = 81 gives 8 *
                // (177 / 16) = 88.
                auto res =
                    rsp_ref::resample(stream, c == 0 ? 0 : rs[v].acc, voice.pitch, 8 * ((2 * n + 15) / 16), table());
                std::copy(stream.begin() + res.pos, stream.begin() + res.pos + 4, rs[v].taps.begin());
                rs[v].acc = res.acc;
                // Volumes are taken from the voice only at the start; later chunks continue the
                // ramp from the state envmix returned. The volume sits in the upper 16 bits, so
                // 0x1000 becomes 0x10000000.
                if (c == 0)
                    env[v] = {
                        {{int32_t(uint32_t(uint16_t(voice.vol_left)) << 16), voice.target_left, voice.rate_left},
                         {int32_t(uint32_t(uint16_t(voice.vol_right)) << 16), voice.target_right, voice.rate_right}},
                        voice.dry,
                        voice.wet};
                res.out.resize(kChunk, 0);
                env[v] = rsp_ref::envmix(env[v], c == 0, voice.aux, 2 * n, 0x7FFF, res.out, bus);
            }
            // Both products are summed before the one rounding and shift, in 64 bits because the
            // sum can exceed 32. Dry 1000 and wet 400 give (65534000 + 32768 + 6553600) >> 16 =
            // 1100.
            for (int s = 0; s < 2; ++s)
                for (int k = 0; k < kChunk; ++k)
                    bus[s][k] =
                        rsp_ref::sat((2LL * bus[s][k] * 0x7FFF + 0x8000 + 2LL * bus[2 + s][k] * kWetGain) >> 16);
            // The mix covers the full chunk, but only the n pairs that the list saves are
            // returned.
            for (uint32_t k = 0; k < n; ++k) {
                result.push_back(bus[0][k]);
                result.push_back(bus[1][k]);
            }
        }
        return result;
    }

private:
    static constexpr int kFramesPerChunk = 10; // 160 samples: enough for 96 outputs at 1.5x
    // 0x2000 / 0x8000, so a quarter of the wet signal is added.
    static constexpr int16_t kWetGain = 0x2000;
    // Buffer fields (relative to 0x5C0).
    static constexpr uint32_t kDryL = 0x000, kDryR = 0x0C0, kWetL = 0x180, kWetR = 0x240;
    // The regions are packed tightly: decoder output takes 32 + 320 bytes and ends at 0x4C0, where
    // the resampler output starts, and that ends 0xC0 later at kMixOut. More frames or a larger
    // kChunk means moving them.
    static constexpr uint32_t kAdpcmIn = 0x300, kAdpcmOut = 0x360, kResOut = 0x4C0, kMixOut = 0x580;

    struct ResampleState {
        std::array<int16_t, 4> taps{};
        uint32_t acc = 0;
    };
    struct Voice {
        uint32_t base;
        uint32_t pitch;
        bool aux;
        int16_t vol_left, vol_right, target_left, target_right, dry, wet;
        int32_t rate_left, rate_right;
        std::array<rsp_ref::Book, 2> books;
        std::vector<uint8_t> frames;
        uint32_t books_addr() const { return base; }
        // Follows the two 32-byte books; the 0x20 bytes up to the resampler state hold the 16
        // history samples.
        uint32_t adpcm_state() const { return base + 0x40; }
        uint32_t resample_state() const { return base + 0x60; }
        uint32_t env_state() const { return base + 0x80; }
        // Ten frames take 90 bytes, but the step is 96 to keep addresses 8-aligned. DMA drops the
        // low three address bits, so a chunk at offset 90 would load from 88.
        uint32_t frames_addr(int c) const { return base + 0x100 + 0x60 * uint32_t(c); }
    };

    static const std::vector<std::array<int16_t, 4>>& table() {
        static const std::vector<std::array<int16_t, 4>> t = [] {
            std::vector<std::array<int16_t, 4>> t(64);
            for (int e = 0; e < 64; ++e)
                for (int k = 0; k < 4; ++k) t[e][k] = Rig::table_coef(e, k);
            return t;
        }();
        return t;
    }

    void build_list() {
        for (int c = 0; c < chunks(); ++c) {
            uint32_t n = uint32_t(chunk_pairs(c)), bytes = 2 * n;
            uint32_t init = c == 0 ? 1 : 0;
            // 768 bytes, which is the four buses together. Voices add to the buses, so this is
            // done once per chunk and before the first voice.
            list_.push_back(clear_buffer(kDryL, 4 * 2 * kChunk));
            for (const Voice& v : voices_) {
                list_.push_back(load_coefficients(64, v.books_addr()));
                list_.push_back(set_buffer(kAdpcmIn, 0, 9 * kFramesPerChunk));
                list_.push_back(load_buffer(v.frames_addr(c)));
                list_.push_back(set_buffer(kAdpcmIn, kAdpcmOut, 32 * kFramesPerChunk));
                list_.push_back(adpcm(init, v.adpcm_state()));
                // Skips the 32 bytes of history at the head of the decoder output, as expected()
                // does with dec.begin() + 16.
                list_.push_back(set_buffer(kAdpcmOut + 32, kResOut, bytes));
                list_.push_back(resample(init, v.pitch, v.resample_state()));
                // The settings are sent again for each chunk, though with init at 0 the envelope
                // goes on from env_state().
                list_.push_back(set_volume(0x06, uint16_t(v.vol_left), 0));
                list_.push_back(set_volume(0x04, uint16_t(v.vol_right), 0));
                list_.push_back(set_volume(0x02, uint16_t(v.target_left), uint32_t(v.rate_left)));
                list_.push_back(set_volume(0x00, uint16_t(v.target_right), uint32_t(v.rate_right)));
                list_.push_back(set_volume(0x08, uint16_t(v.dry), uint16_t(v.wet)));
                list_.push_back(set_aux_buffers(kDryR, kWetL, kWetR));
                list_.push_back(set_buffer(kResOut, kDryL, bytes));
                list_.push_back(envmix(init | (v.aux ? 0x08 : 0), v.env_state()));
            }
            // The wet buses are mixed in once the last voice is done, over the full 192 bytes even
            // when the chunk is short.
            list_.push_back(set_buffer(0, 0, 2 * kChunk));
            list_.push_back(mix(kWetGain, kWetL, kDryL));
            list_.push_back(mix(kWetGain, kWetR, kDryR));
            list_.push_back(set_buffer(0, kMixOut, bytes));
            list_.push_back(interleave(kDryL, kDryR));
            // Interleaving doubles the data, so the count to save is 4 bytes per pair: 384 for a
            // full chunk, which is also the step between output addresses.
            list_.push_back(set_buffer(0, kMixOut, 2 * bytes));
            list_.push_back(save_buffer(kOutputAddr + 4 * kChunk * uint32_t(c)));
        }
    }

    Rig& rig_;
    int pairs_;
    std::vector<Voice> voices_;
    std::vector<Cmd> list_;
};

} // namespace rsp_test
