// Sound of our own making, in the formats the game's audio library reads, at the ROM places the
// game's audio start copies them from: the music's instrument bank file and its samples, the
// sequence bank file and the one compact sequence all its tracks play, and the effects' bank file
// and samples; with the main segment's volumes, pitches and scales the sound requests read.
#include "zarn_test/main_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace zarn_test {

namespace {

// Where the audio start finds the banks, their samples (the wave-table bases) and the sequences.
constexpr uint32_t kMusicBankRom = 0xD736F0, kMusicWaveRom = 0xD7BF70, kSfxBankRom = 0xC847B0, kSfxWaveRom = 0xC8D750,
                   kSeqTableRom = 0xEF3FF0;
constexpr uint32_t kTracks = 28, kEffects = 195;
// Main-segment data of the sound requests.
constexpr uint32_t kMasterVolume = 0x8002DE90, kMusicLevel = 0x8002DE94, kSfxLevel = 0x8002DE98,
                   kEffectPitch = 0x8002E084, kEffectVolume = 0x8002E390, kEffectRemap = 0x8002E5EA,
                   kMusicVolumeScale = 0x80040240, kSfxVolumeScale = 0x80040248, kVoiceVolumeScale = 0x80040330,
                   kVoiceVolumeCap = 0x80040338, kVoicePitchScale = 0x80040340, kVoiceEffect = 0x8002E452,
                   kVoiceVolume = 0x8002E4EB, kVoicePitch = 0x8002E537;
constexpr uint32_t kRemapped = 20; // request ids 1025..1044
constexpr uint32_t kVoices = 76;   // voice requests 0..75 (256..331), up to the rumble patterns' table
constexpr uint8_t kOwnPitch = 100; // the pitch byte of an effect's own pitch

struct Bytes {
    std::vector<uint8_t> b;
    uint32_t at() const { return uint32_t(b.size()); }
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) { u8(uint8_t(v >> 8)), u8(uint8_t(v)); }
    void u32(uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); }
    void put32(uint32_t where, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[where + i] = uint8_t(v >> (24 - 8 * i));
    }
    void align(uint32_t n) {
        while (b.size() % n != 0) u8(0);
    }
};

// Raw 16-bit samples, big-endian as the ROM holds them.
std::vector<uint8_t> samples(const std::vector<int16_t>& s) {
    Bytes out;
    for (int16_t v : s) out.u16(uint16_t(v));
    return out.b;
}

struct Envelope {
    int32_t attack_us, decay_us, release_us;
    uint8_t attack_volume, decay_volume;
};
struct Wave {
    uint32_t bytes;
    bool loops; // a loop over the whole sample, for ever
};

// An instrument bank file of one bank whose program 0 is an instrument of `sounds` slots, all one
// sound (its envelope, a key map over every key with base key 60, and a raw wave table at offset
// 0 of the wave-table base).
std::vector<uint8_t> bank_file(uint32_t sounds, const Envelope& env, const Wave& wave) {
    Bytes f;
    f.u16(0x4231); // "B1"
    f.u16(1);
    f.u32(8); // bank 0
    // The bank: one instrument, no percussion.
    f.u16(1);
    f.u8(0), f.u8(0);
    f.u32(0);
    f.u32(0);
    const uint32_t inst_slot = f.at();
    f.u32(0);
    f.align(8);
    const uint32_t inst = f.at();
    f.put32(inst_slot, inst);
    f.u8(127), f.u8(64), f.u8(10), f.u8(0); // volume, centred, priority
    for (int i = 0; i < 8; ++i) f.u8(0);    // no tremolo, no vibrato
    f.u16(200);                             // bend range in cents
    f.u16(uint16_t(sounds));
    const uint32_t slots = f.at();
    for (uint32_t k = 0; k < sounds; ++k) f.u32(0);
    f.align(8);
    const uint32_t sound = f.at();
    for (uint32_t k = 0; k < sounds; ++k) f.put32(slots + 4 * k, sound);
    const uint32_t env_slot = f.at();
    f.u32(0), f.u32(0), f.u32(0);
    f.u8(64), f.u8(127), f.u8(0), f.u8(0); // pan centred, full volume
    f.put32(env_slot, f.at());
    f.u32(uint32_t(env.attack_us)), f.u32(uint32_t(env.decay_us)), f.u32(uint32_t(env.release_us));
    f.u8(env.attack_volume), f.u8(env.decay_volume), f.u16(0);
    f.put32(env_slot + 4, f.at());
    f.u8(0), f.u8(127), f.u8(0), f.u8(127), f.u8(60), f.u8(0), f.u16(0); // every velocity and key, base 60
    f.put32(env_slot + 8, f.at());
    f.u32(0); // the samples at the wave-table base
    f.u32(wave.bytes);
    f.u8(1), f.u8(0), f.u16(0); // raw 16-bit
    const uint32_t loop_slot = f.at();
    f.u32(0), f.u32(0);
    if (wave.loops) {
        f.put32(loop_slot, f.at());
        f.u32(0), f.u32(wave.bytes / 2), f.u32(0xFFFFFFFFu);
    }
    return f.b;
}

// A variable-length quantity.
void vlq(Bytes& t, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do groups[n++] = uint8_t(v & 0x7F), v >>= 7;
    while (v != 0);
    while (n-- > 0) t.u8(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

// One compact sequence: track 0 sets 120 beats a minute, program 0 and the channel's volume, and
// plays four notes a beat apart (each 90 of the beat's 96 ticks long) in a loop for ever.
std::vector<uint8_t> sequence() {
    Bytes s;
    s.u32(0x44); // track 0 right after the header
    for (int i = 1; i < 16; ++i) s.u32(0);
    s.u32(96);                                                           // ticks per quarter note
    s.u8(0), s.u8(0xFF), s.u8(0x51), s.u8(0x07), s.u8(0xA1), s.u8(0x20); // 500,000 us a beat
    s.u8(0), s.u8(0xC0), s.u8(0x00);
    s.u8(0), s.u8(0xB0), s.u8(0x07), s.u8(100);
    s.u8(0), s.u8(0xFF), s.u8(0x2E), s.u8(0), s.u8(0); // loop start
    const uint32_t body = s.at();                      // the loop's first delta
    const uint8_t keys[4] = {60, 64, 67, 72};
    for (uint32_t k = 0; k < 4; ++k) {
        vlq(s, k == 0 ? 0 : 96);
        s.u8(0x90), s.u8(keys[k]), s.u8(100);
        vlq(s, 90);
    }
    vlq(s, 96);
    s.u8(0xFF), s.u8(0x2D);
    const uint32_t counts = s.at();
    s.u8(0xFF), s.u8(0xFF); // for ever
    s.u32(counts + 6 - body);
    s.u8(0), s.u8(0xFF), s.u8(0x2F);
    s.u8(0);
    s.align(2);
    return s.b;
}

} // namespace

void add_sound_banks(SyntheticCart& cart) {
    // The music's sample: 16 periods of a sine 64 samples long at a quarter of full scale, looped
    // (at the base key one period each 64 output samples).
    std::vector<int16_t> sine(1024);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * double(i) / 64.0)));
    cart.rom_bytes(kMusicWaveRom, samples(sine));
    cart.rom_bytes(kMusicBankRom, bank_file(1, {10000, -1, 50000, 127, 127}, {uint32_t(2 * sine.size()), true}));

    // The effects' sample: 4,800 samples of a square wave 8 samples a period near full scale, the
    // last third fading out: a short bright blip over the music.
    std::vector<int16_t> burst(4800);
    for (size_t i = 0; i < burst.size(); ++i) {
        const int32_t level = i < 3200 ? 28000 : int32_t(28000 * (burst.size() - i) / 1600);
        burst[i] = int16_t((i / 4 % 2 == 0 ? 1 : -1) * level);
    }
    cart.rom_bytes(kSfxWaveRom, samples(burst));
    cart.rom_bytes(kSfxBankRom,
                   bank_file(kEffects, {1000, 200000, 10000, 127, 0}, {uint32_t(2 * burst.size()), false}));

    // The sequence bank file: every track plays the one sequence after the table.
    Bytes table;
    table.u16(0);
    table.u16(uint16_t(kTracks));
    const uint32_t seq_at = 4 + 8 * kTracks;
    const std::vector<uint8_t> seq = sequence();
    for (uint32_t t = 0; t < kTracks; ++t) table.u32(seq_at), table.u32(uint32_t(seq.size()));
    table.b.insert(table.b.end(), seq.begin(), seq.end());
    cart.rom_bytes(kSeqTableRom, table.b);

    // Full master volume; music and effects at 100 of 127, scaled so that the full level gives
    // the master volume; each effect at full volume and its own pitch; the menu's request ids all
    // play effect 1; voice request k (1..75) effect k at full volume and its own pitch, with no
    // rumble.
    MainData d;
    d.u16(kMasterVolume, 25600);
    d.u8(kMusicLevel, 100);
    d.u8(kSfxLevel, 100);
    d.f64(kMusicVolumeScale, 1.0 / 127.0);
    d.f64(kSfxVolumeScale, 1.0 / 127.0);
    d.f64(kVoiceVolumeScale, 1.0 / 127.0);
    d.f32(kVoiceVolumeCap, 32767.0f);
    d.f64(kVoicePitchScale, 1.0 / kOwnPitch);
    for (uint32_t e = 0; e < kEffects; ++e) {
        d.f32(kEffectPitch + 4 * e, 1.0f);
        d.u8(kEffectVolume + e, 127);
    }
    for (uint32_t r = 0; r < kRemapped; ++r) d.u16(kEffectRemap + 2 * r, 1);
    for (uint32_t k = 1; k < kVoices; ++k) {
        d.u16(kVoiceEffect + 2 * k, uint16_t(k));
        d.u8(kVoiceVolume + k, 127);
        d.u8(kVoicePitch + k, kOwnPitch);
    }
    d.apply(cart);
}

} // namespace zarn_test
