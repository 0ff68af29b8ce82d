// Sound for the synthetic cartridge and the RDRAM harness, all of our own making (the cartridge
// carries the audio library's constants and the microcode's data image already): the game's own
// sound constants the sound requests read, a music bank and an effect bank of one looping raw
// sine wave each, and a sequence table with one compact sequence holding one long note.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

#include "../main/data.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace audio_cart {

using zarn_test::MainData;

// The game's own sound data: volumes, scales and the effect tables of the requests.
inline void add_game_sound_data(MainData& d) {
    d.u16(game::data::master_volume, 25600);        // master volume
    d.u8(game::data::music_level, 127);             // music level
    d.u8(game::data::sfx_level, 127);               // effect level
    d.f64(game::data::music_volume_scale, 0.01);    // music scale: 127 x 25600 x 0.01 = 32512
    d.f64(game::data::sfx_volume_scale, 1.0 / 128); // effect scale: 127 x 32512 / 128 = 32258
    d.f64(game::data::voice_volume_scale, 0.01);    // request volume scale, cap, pitch scale, height threshold
    d.f32(game::data::voice_volume_cap, 32767.0f);
    d.f64(game::data::voice_pitch_scale, 0.01);
    d.f64(game::data::voice_height_threshold, 10.0);
    for (uint32_t s = 0; s <= 194; ++s) {
        d.f32(game::data::effect_pitch + 4 * s, 1.0f);
        d.u8(game::data::effect_volume + s, 127);
    }
}

struct Wave {
    uint32_t period = 32; // output samples per cycle at unity pitch
    int16_t amplitude = 12000;
};

// An instrument bank file of one bank with one instrument of one sound over every key, whose
// wave loops for ever; the wave's samples are the bytes for the wave-data ROM base.
struct BankFile {
    std::vector<uint8_t> file, waves;
};

inline void put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    put16(b, at, uint16_t(v >> 16));
    put16(b, at + 2, uint16_t(v));
}

// The bank's percussion instrument is the same instrument; every one of its `sounds` sounds is
// the one sound, panned to `pan`.
inline BankFile bank_file(const Wave& w, uint8_t key_base, uint8_t pan = 64, uint16_t sounds = 1) {
    BankFile b;
    std::vector<uint8_t>& f = b.file;
    constexpr uint32_t kBank = 0x10, kInst = 0x20, kSound = 0x100, kEnv = 0x110, kKeymap = 0x120, kWave = 0x130,
                       kLoop = 0x150;
    put16(f, 0, 0x4231);
    put16(f, 2, 1);
    put32(f, 4, kBank);
    put16(f, kBank + 0x00, 1);
    put32(f, kBank + 0x08, kInst);
    put32(f, kBank + 0x0C, kInst);
    f.resize(kInst + 0x10 + 4 * uint32_t(sounds));
    f[kInst + 0x00] = 127; // volume
    f[kInst + 0x01] = 64;  // pan
    f[kInst + 0x02] = 5;   // priority
    put16(f, kInst + 0x0C, 200);
    put16(f, kInst + 0x0E, sounds);
    for (uint32_t k = 0; k < sounds; ++k) put32(f, kInst + 0x10 + 4 * k, kSound);
    put32(f, kSound + 0x00, kEnv);
    put32(f, kSound + 0x04, kKeymap);
    put32(f, kSound + 0x08, kWave);
    f.resize(kSound + 0x10);
    f[kSound + 0x0C] = pan;
    f[kSound + 0x0D] = 127;
    put32(f, kEnv + 0x00, 1000);  // attack
    put32(f, kEnv + 0x04, ~0u);   // held after the attack
    put32(f, kEnv + 0x08, 20000); // release
    f.resize(kEnv + 0x10);
    f[kEnv + 0x0C] = 127;
    f[kEnv + 0x0D] = 127;
    f.resize(kKeymap + 8);
    f[kKeymap + 0] = 0;
    f[kKeymap + 1] = 127;
    f[kKeymap + 2] = 0;
    f[kKeymap + 3] = 127;
    f[kKeymap + 4] = key_base;
    const uint32_t periods = 16, count = periods * w.period;
    put32(f, kWave + 0x00, 0); // samples at the wave-data base
    put32(f, kWave + 0x04, 2 * count);
    f.resize(kWave + 0x14);
    f[kWave + 0x08] = 1; // raw 16-bit
    put32(f, kWave + 0x0C, kLoop);
    put32(f, kLoop + 0, 0);
    put32(f, kLoop + 4, count);
    put32(f, kLoop + 8, ~0u);
    f.resize(kLoop + 0x10);
    for (uint32_t s = 0; s < count; ++s)
        put16(b.waves, 2 * s,
              uint16_t(int16_t(std::lround(w.amplitude * std::sin(2 * std::numbers::pi * s / w.period)))));
    return b;
}

// A compact sequence of one track: tempo 500000 us a quarter, program 0, one note of `key` held
// for 4 quarters at 96 ticks a quarter, then the end.
inline std::vector<uint8_t> one_note_sequence(uint8_t key) {
    std::vector<uint8_t> s(0x44, 0);
    put32(s, 0, 0x44);
    put32(s, 0x40, 96);
    const uint8_t track[] = {0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00, 0x00,
                             0x90, key,  0x7F, 0x83, 0x00, 0x83, 0x00, 0xFF, 0x2F, 0x00};
    s.insert(s.end(), std::begin(track), std::end(track));
    return s;
}

// ROM places the game loads its sound from.
inline constexpr uint32_t kMusicBankRom = 0xD736F0, kMusicWaveRom = 0xD7BF70;
inline constexpr uint32_t kSfxBankRom = 0xC847B0, kSfxWaveRom = 0xC8D750;
inline constexpr uint32_t kSeqTableRom = 0xEF3FF0;

struct Sound {
    Wave music{32, 12000}, effect{16, 8000};
    uint8_t key = 60;
    uint8_t percussion_pan = 64;
    uint16_t effects = 1;
    bool banks = true; // false: the bank files are left out (zeros in ROM)
};

// Puts both banks, their waves and a table of one sequence on the cartridge, with the constants.
inline void add_sound(zarn_test::SyntheticCart& cart, const Sound& s = {}) {
    MainData d;
    add_game_sound_data(d);
    d.apply(cart);
    const BankFile music = bank_file(s.music, s.key, s.percussion_pan), effect = bank_file(s.effect, 60, 64, s.effects);
    if (s.banks) {
        cart.rom_bytes(kMusicBankRom, music.file).rom_bytes(kMusicWaveRom, music.waves);
        cart.rom_bytes(kSfxBankRom, effect.file).rom_bytes(kSfxWaveRom, effect.waves);
    }
    const std::vector<uint8_t> seq = one_note_sequence(s.key);
    std::vector<uint8_t> table;
    put16(table, 0, 1);
    put16(table, 2, 1);
    put32(table, 4, 0x10);
    put32(table, 8, uint32_t(seq.size()));
    table.resize(0x10);
    table.insert(table.end(), seq.begin(), seq.end());
    cart.rom_bytes(kSeqTableRom, table);
}

} // namespace audio_cart
