// The audio library's shared pieces: the 8-byte command forms the host audio microcode decodes,
// the DMEM buffer layout the filters address, record offsets, and the list links.
#pragma once

#include <cstdint>

#include "../../shared.hpp"
#include "../data.hpp"

namespace sdk::audio {

// ---- commands ----
struct Acmd {
    uint32_t w0;
    uint32_t w1;
    constexpr bool operator==(const Acmd&) const = default;
};

enum Op : uint32_t {
    kAdpcmDecode = 0x01,
    kClearBuffer = 0x02,
    kEnvMixer = 0x03,
    kLoadBuffer = 0x04,
    kResample = 0x05,
    kSaveBuffer = 0x06,
    kSegment = 0x07,
    kSetBuffer = 0x08,
    kSetVolume = 0x09,
    kDmemMove = 0x0A,
    kLoadAdpcmBook = 0x0B,
    kMixer = 0x0C,
    kInterleave = 0x0D,
    kPoleFilter = 0x0E,
    kSetLoop = 0x0F,
};

// Sample buffers of DMEM (byte offsets into the microcode's buffer area; 160 samples each).
inline constexpr uint32_t kDmemTemp0 = 0x000;
inline constexpr uint32_t kDmemTemp1 = 0x140;
inline constexpr uint32_t kDmemTemp2 = 0x280;
inline constexpr uint32_t kDmemMainL = 0x440;
inline constexpr uint32_t kDmemMainR = 0x580;
inline constexpr uint32_t kDmemAuxL = 0x6C0;
inline constexpr uint32_t kDmemAuxR = 0x800;
inline constexpr uint32_t kDmemBufferBytes = 0x140;

// Flags of the commands that carry them.
inline constexpr uint32_t kFlagInit = 0x01;
inline constexpr uint32_t kFlagLoop = 0x02;
inline constexpr uint32_t kFlagAux = 0x08;
inline constexpr uint32_t kVolLeft = 0x02;
inline constexpr uint32_t kVolVolume = 0x04;

// The console's 8 MiB of RDRAM as KSEG0 addresses: bounds, not data.
inline constexpr uint32_t kRdramStart = 0x80000000u, kRdramEnd = 0x80800000u;
// Physical form of a game address as the commands carry it (segment 0).
constexpr uint32_t physical(uint32_t vram) { return vram - kRdramStart < 0x40000000u ? vram & 0x1FFFFFFFu : vram; }

constexpr uint32_t lo16(int64_t v) { return uint32_t(v) & 0xFFFFu; }
constexpr uint32_t pair16(int64_t hi, int64_t lo) { return lo16(hi) << 16 | lo16(lo); }
constexpr uint32_t head(Op op, uint32_t flags, uint32_t field16) {
    return uint32_t(op) << 24 | (flags & 0xFFu) << 16 | (field16 & 0xFFFFu);
}
constexpr uint32_t head24(Op op, uint32_t field24) { return uint32_t(op) << 24 | (field24 & 0xFFFFFFu); }

constexpr Acmd adpcm_decode(uint32_t flags, uint32_t state) { return {head(kAdpcmDecode, flags, 0), physical(state)}; }
constexpr Acmd clear_buffer(uint32_t dmem, uint32_t bytes) { return {head24(kClearBuffer, dmem), bytes}; }
constexpr Acmd env_mixer(uint32_t flags, uint32_t state) { return {head(kEnvMixer, flags, 0), physical(state)}; }
constexpr Acmd load_buffer(uint32_t dram) { return {head(kLoadBuffer, 0, 0), dram}; }
// Pitch is the ratio x 32768 truncated toward zero, low 16 bits.
constexpr Acmd resample(uint32_t flags, float ratio, uint32_t state) {
    return {head(kResample, flags, lo16(int32_t(ratio * 32768.0f))), physical(state)};
}
constexpr Acmd save_buffer(uint32_t dram) { return {head(kSaveBuffer, 0, 0), dram}; }
constexpr Acmd segment(uint32_t number, uint32_t base) {
    return {head(kSegment, 0, 0), (number & 0xFFu) << 24 | (base & 0xFFFFFFu)};
}
constexpr Acmd set_buffer(uint32_t flags, uint32_t in, uint32_t out, int64_t bytes) {
    return {head(kSetBuffer, flags, in), pair16(out, bytes)};
}
// The aux form: main right in word 0, aux left and right in word 1.
constexpr Acmd set_buffer_aux(uint32_t main_r, uint32_t aux_l, uint32_t aux_r) {
    return {head(kSetBuffer, kFlagAux, main_r), pair16(aux_l, aux_r)};
}
constexpr Acmd set_volume(uint32_t flags, int32_t value, uint32_t w1) {
    return {head(kSetVolume, flags, lo16(value)), w1};
}
constexpr Acmd set_volume_rate(uint32_t flags, int32_t target, uint32_t rate_int, uint32_t rate_frac) {
    return set_volume(flags, target, pair16(rate_int, rate_frac));
}
constexpr Acmd set_volume_aux(int32_t dry, int32_t wet) { return set_volume(kFlagAux, dry, lo16(wet)); }
constexpr Acmd dmem_move(uint32_t from, uint32_t to, int64_t bytes) {
    return {head24(kDmemMove, from), pair16(to, bytes)};
}
constexpr Acmd load_adpcm_book(uint32_t bytes, uint32_t dram) { return {head24(kLoadAdpcmBook, bytes), dram}; }
constexpr Acmd mixer(int32_t gain, uint32_t in, uint32_t out) { return {head(kMixer, 0, lo16(gain)), pair16(in, out)}; }
constexpr Acmd interleave(uint32_t left, uint32_t right) { return {head(kInterleave, 0, 0), pair16(left, right)}; }
constexpr Acmd pole_filter(uint32_t flags, int32_t gain, uint32_t state) {
    return {head(kPoleFilter, flags, lo16(gain)), physical(state)};
}
constexpr Acmd set_loop(uint32_t state) { return {head(kSetLoop, 0, 0), physical(state)}; }

// Appends a command at list and answers the position after it.
inline uint32_t emit(uint8_t* rdram, uint32_t list, Acmd c) {
    rdram_write_u32(rdram, list, c.w0);
    rdram_write_u32(rdram, list + 4, c.w1);
    return list + 8;
}

// ---- list links (aud_list_node: +0 next, +4 prev) ----
inline void unlink(uint8_t* rdram, uint32_t node) {
    const uint32_t next = rdram_read_u32(rdram, node);
    const uint32_t prev = rdram_read_u32(rdram, node + 4);
    if (next != 0) rdram_write_u32(rdram, next + 4, prev);
    if (prev != 0) rdram_write_u32(rdram, prev, next);
}
inline void link_after(uint8_t* rdram, uint32_t node, uint32_t after) {
    const uint32_t next = rdram_read_u32(rdram, after);
    rdram_write_u32(rdram, node, next);
    rdram_write_u32(rdram, node + 4, after);
    if (next != 0) rdram_write_u32(rdram, next + 4, node);
    rdram_write_u32(rdram, after, node);
}

// Byte copy in increasing address order, as aud_copy does it.
inline void copy_bytes(uint8_t* rdram, uint32_t src, uint32_t dst, int32_t n) {
    for (int32_t i = 0; i < n; ++i) rdram_write_u8(rdram, dst + uint32_t(i), rdram_read_u8(rdram, src + uint32_t(i)));
}

// ---- records ----

namespace heap {
inline constexpr uint32_t kBase = 0x00, kCur = 0x04, kLen = 0x08, kCount = 0x0C;
}
namespace synth {
inline constexpr uint32_t kPlayers = 0x00, kFreeVoices = 0x04, kAllocVoices = 0x0C, kReleasedVoices = 0x14;
inline constexpr uint32_t kParamTime = 0x1C, kCurTime = 0x20, kDmaSetup = 0x24, kHeap = 0x28, kFreeParams = 0x2C;
inline constexpr uint32_t kMainBus = 0x30, kAuxBus = 0x34, kOutput = 0x38, kVoiceCount = 0x3C;
inline constexpr uint32_t kAuxBusCount = 0x40, kOutputRate = 0x44, kMaxPull = 0x48;
} // namespace synth
namespace filter {
inline constexpr uint32_t kSource = 0x00, kPull = 0x04, kParam = 0x08, kInp = 0x0C, kOutp = 0x0E, kType = 0x10;
// Buses.
inline constexpr uint32_t kSourceCount = 0x14, kSourceMax = 0x18, kSources = 0x1C;
// Output filter.
inline constexpr uint32_t kDram = 0x14, kFirst = 0x18;
} // namespace filter
// Sample loader (aud_load_filter) after its filter head.
namespace loader {
inline constexpr uint32_t kDecState = 0x14, kLoopState = 0x18, kLoopStart = 0x1C, kLoopEnd = 0x20, kLoopCount = 0x24;
inline constexpr uint32_t kWave = 0x28, kBookSize = 0x2C, kDma = 0x30, kDmaState = 0x34, kSample = 0x38;
inline constexpr uint32_t kInFrame = 0x3C, kFirst = 0x40, kNextByte = 0x44;
} // namespace loader
// Resampler (aud_resampler) after its filter head.
namespace resampler {
inline constexpr uint32_t kState = 0x14, kRatio = 0x18, kUnity = 0x1C, kCarry = 0x20, kFirst = 0x24, kMotion = 0x30;
}
// Envelope mixer (aud_env_mixer) after its filter head.
namespace envmixer {
inline constexpr uint32_t kState = 0x14, kPan = 0x18, kVolume = 0x1A, kCurLeft = 0x1C, kCurRight = 0x1E, kDry = 0x20;
inline constexpr uint32_t kWet = 0x22, kLeftRateFrac = 0x24, kLeftRateInt = 0x26, kLeftTarget = 0x28;
inline constexpr uint32_t kRightRateFrac = 0x2A, kRightRateInt = 0x2C, kRightTarget = 0x2E, kPlayed = 0x30;
inline constexpr uint32_t kSegLength = 0x34, kFirst = 0x38, kHead = 0x3C, kTail = 0x40, kMotion = 0x48;
} // namespace envmixer
// Parameter update (aud_param).
namespace update {
inline constexpr uint32_t kNext = 0x00, kOffset = 0x04, kType = 0x08, kUnity = 0x0A, kData = 0x0C, kSecond = 0x10;
inline constexpr uint32_t kByte12 = 0x12, kByte13 = 0x13, kWord14 = 0x14, kWord18 = 0x18;
} // namespace update
// Wave table of a bank file (type is a byte).
namespace wavetable {
inline constexpr uint32_t kBase = 0x00, kLength = 0x04, kType = 0x08, kLoop = 0x0C, kBook = 0x10;
}
inline constexpr uint32_t kVoicePriority = 0x16; // aud_voice, s16
// Client voice (aud_voice), embedded in a player's record.
namespace voice {
inline constexpr uint32_t kPvoice = 0x08, kWave = 0x0C, kClient = 0x10, kState = 0x14, kPriority = 0x16;
inline constexpr uint32_t kFxBus = 0x18, kUnity = 0x1A;
} // namespace voice
namespace voice_config {
inline constexpr uint32_t kPriority = 0x00, kFxBus = 0x02, kUnity = 0x04;
}
// Physical voice (aud_pvoice) and its filters.
namespace pvoice {
inline constexpr uint32_t kClient = 0x08, kKnob = 0x0C, kLoader = 0x10, kResampler = 0x58, kEnvMixer = 0x8C;
inline constexpr uint32_t kStealOffset = 0xD8, kSize = 220;
} // namespace pvoice
// Player head (aud_player).
namespace player {
inline constexpr uint32_t kNext = 0x00, kClient = 0x04, kHandler = 0x08, kCallTime = 0x0C, kDue = 0x10;
}
// Effect (aud_fx) after its filter head; it lives inside the auxiliary bus record.
namespace effect {
inline constexpr uint32_t kInAuxBus = 0x20;
inline constexpr uint32_t kBase = 0x14, kWrite = 0x18, kLength = 0x1C, kSections = 0x20, kSectionCount = 0x24;
inline constexpr uint32_t kSectionParam = 0x28;
} // namespace effect
// One section of the effect (aud_delay).
namespace section {
inline constexpr uint32_t kInput = 0x00, kOutput = 0x04, kFeedForward = 0x08, kFeedback = 0x0A, kGain = 0x0C;
inline constexpr uint32_t kIncrement = 0x10, kSaw = 0x14, kDrift = 0x18, kDepth = 0x1C, kLowpass = 0x20;
inline constexpr uint32_t kResampler = 0x24, kSize = 40;
} // namespace section
// One-pole low-pass of a section (aud_lowpass).
namespace lowpass {
inline constexpr uint32_t kCutoff = 0x00, kGain = 0x02, kCoefs = 0x08, kState = 0x28, kFirst = 0x2C;
}
// Synthesizer configuration (audio_config).
namespace config {
inline constexpr uint32_t kMaxVoices = 0x00, kPvoices = 0x04, kUpdates = 0x08, kMaxFx = 0x0C, kDmaSetup = 0x10;
inline constexpr uint32_t kHeap = 0x14, kOutputRate = 0x18, kFxType = 0x1C, kFxParams = 0x20;
} // namespace config

// Sequence player fields the channel and voice-state routines share (both players' layout).
namespace seqp {
inline constexpr uint32_t kSynth = 0x14, kTime = 0x1C, kVolume = 0x32, kMaxChannels = 0x34, kQueue = 0x48;
inline constexpr uint32_t kChannels = 0x60, kVoiceHead = 0x64, kVoiceTail = 0x68, kVoiceFree = 0x6C, kStopOsc = 0x78;
} // namespace seqp
// MIDI channel state (aud_chan_state).
namespace chan {
inline constexpr uint32_t kInstrument = 0x00, kBendRange = 0x04, kFxId = 0x06, kPan = 0x07, kPriority = 0x08;
inline constexpr uint32_t kVolume = 0x09, kFxMix = 0x0A, kSustain = 0x0B, kBend = 0x0C, kSize = 16;
} // namespace chan
// One sounding note (aud_voice_state).
namespace vstate {
inline constexpr uint32_t kNext = 0x00, kVoice = 0x04, kSound = 0x20, kEnvEnd = 0x24, kPitch = 0x28, kVibrato = 0x2C;
inline constexpr uint32_t kEnvGain = 0x30, kChannel = 0x31, kKey = 0x32, kVelocity = 0x33, kEnvPhase = 0x34;
inline constexpr uint32_t kPhase = 0x35, kTremolo = 0x36, kOscFlags = 0x37, kSize = 56;
} // namespace vstate
// Bank records after the fix-up: arrays of pointers inline.
namespace bank {
inline constexpr uint32_t kCount = 0x00, kPercussion = 0x08, kInstruments = 0x0C;
inline constexpr uint32_t kInstVolume = 0x00, kInstPan = 0x01, kInstPriority = 0x02, kInstBendRange = 0x0C;
inline constexpr uint32_t kInstSoundCount = 0x0E, kInstSounds = 0x10;
inline constexpr uint32_t kSoundEnvelope = 0x00, kSoundKeymap = 0x04, kSoundWave = 0x08, kSoundPan = 0x0C,
                          kSoundVolume = 0x0D;
inline constexpr uint32_t kVelMin = 0x00, kVelMax = 0x01, kKeyMin = 0x02, kKeyMax = 0x03, kKeyBase = 0x04,
                          kDetune = 0x05;
} // namespace bank

// Event queue (aud_evtq) and its items: +0 link, +8 delay after the previous item, +0x0C event.
namespace evtq {
inline constexpr uint32_t kFreeHead = 0x00, kPendingHead = 0x08, kEventCount = 0x10;
inline constexpr uint32_t kDelta = 0x08, kEvent = 0x0C, kItemSize = 28, kEventSize = 16;
// Takes a pending item out; the one after it takes over its delay, so the rest keep their times.
inline void drop(uint8_t* rdram, uint32_t q, uint32_t item) {
    const uint32_t next = rdram_read_u32(rdram, item);
    if (next != 0)
        rdram_write_u32(rdram, next + kDelta,
                        rdram_read_u32(rdram, next + kDelta) + rdram_read_u32(rdram, item + kDelta));
    unlink(rdram, item);
    link_after(rdram, item, q + kFreeHead);
}
} // namespace evtq

enum ParamOp : uint32_t {
    kOpSetSource = 1,
    kOpAddSource = 2,
    kOpAddUpdate = 3,
    kOpReset = 4,
    kOpSetWavetable = 5,
    kOpSetDram = 6,
    kOpSetPitch = 7,
    kOpSetUnityPitch = 8,
    kOpStart = 9,
};

// The volume-ramp arithmetic of the envelope mixer (audio_resampler.cpp).
double frexp_game(double x, int32_t& e);
int16_t env_rate(const uint8_t* rdram, double current, double target, int32_t length, uint16_t& fraction);
float env_volume(int32_t n, int16_t rate_int, uint16_t rate_frac, float v);
// One cent up or down raised to the cents by squaring (audio_seqp.cpp).
float cents_to_ratio(const uint8_t* rdram, int32_t cents);

} // namespace sdk::audio
