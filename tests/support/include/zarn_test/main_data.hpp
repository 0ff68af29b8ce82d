// Words of the main segment's data by game address, byte by byte, for the synthetic cartridge
// (which lays them out in its boot segment) or the RDRAM harness (which plants them), and the
// audio library's share of them: the constants its routines read and the audio microcode's data
// image, all with values from their formulas or of our own making.
#pragma once

#include <cstdint>
#include <map>

namespace zarn_test {

class RdramHarness;
class SyntheticCart;

class MainData {
public:
    void u8(uint32_t a, uint8_t v) { bytes_[a] = v; }
    void u16(uint32_t a, uint16_t v);
    void u32(uint32_t a, uint32_t v);
    void f32(uint32_t a, float f);
    void f64(uint32_t a, double d);
    void apply(SyntheticCart& cart) const;
    void plant(RdramHarness& h) const;

private:
    std::map<uint32_t, uint8_t> bytes_;
};

// The constants of the audio library's routines (timing, resampler limits, pitch and pan tables,
// the effect of type 1).
void add_audio_library_constants(MainData& d);
// The audio microcode's data image where the game's audio tasks name it.
void add_audio_ucode_data(MainData& d);
// The trigonometry's constants of the game core (math_atan, math_atan2) and of the SDK (its sine
// and cosine: series terms, 1/pi, pi in two parts, degree factors), of our own but close to the
// true functions.
void add_math_constants(MainData& d);
// The motion module's angle constants: the wrap of an angle difference into -180..180 degrees,
// degrees per step of a keyframe's 10-bit angles (a whole turn over 1024) and per facing unit (a
// whole turn over 4096; the body is drawn turned to its facing), and facing units per step of a
// motion's 10-bit turn (a whole turn over 1024).
void add_motion_constants(MainData& d);

// Sound of our own making where the game's audio start reads it (ROM): the music's instrument
// bank (one instrument, a looped sine of raw 16-bit samples), a sequence bank file whose 28
// tracks all play one looping phrase of four notes, and the effects' bank (one instrument with a
// sound for each of the 195 effects: a fading square burst); in the main segment full master
// volume, music and effect levels and their scales, each effect's volume and pitch, the menu's
// request ids mapped onto effect 1, and each voice request k onto effect k at full volume.
void add_sound_banks(SyntheticCart& cart);

} // namespace zarn_test
