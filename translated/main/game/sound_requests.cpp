// Sound and music requests: effects played on rings of three sound handles (one ring per wrestler
// slot, one for general effects, one for voices), so that a ring never has more than two sounds
// going; request ids that name effects directly or entries of the voice tables; and the music
// request that fades the playing track out before the next one starts.
#include "core.hpp"
#include "sound.hpp"

using namespace game;
using namespace game::sound;

namespace {

// A pitch factor of 100 keeps the effect's own pitch, given the scale of 0.01 that the tests
// expect. The ring bonus is added to the default priority of 5.
constexpr uint8_t kDefaultPriority = 5, kEffectRingBonus = 2, kOwnPitch = 100;
constexpr int16_t kFirstRemapped = 1025, kLastRemapped = 1044;
// Request 256 + k names voice k, and voices count from 1, so 256 itself names none.
constexpr int16_t kFirstVoiceRequest = 256;
constexpr int16_t kAnnouncerFirstVoice = 45, kAnnouncerLastVoice = 63, kAnnouncerFrames = 100,
                  kAnnouncerRepeatBelow = 60;

// The stride of 40 bytes is the 4-byte index plus three handles of 12 bytes.
uint32_t slot_ring(int16_t slot) { return data::sfx_slot_rings + kRingBytes * uint32_t(int32_t(slot)); }
uint32_t ring_handle(uint32_t ring, int32_t k) { return ring + ring::handles + handle::kBytes * uint32_t(k); }
// The index names the handle the next sound will use, so the newest sound sits one place behind
// it, wrapping from 0 to 2.
int32_t ring_index(const uint8_t* rdram, uint32_t ring) { return rdram_read_s32(rdram, ring + ring::index); }

// Plays effect s with volume byte v and pitch factor p on the ring's next handle, silencing the
// handle after it.
void play_on_ring(uint8_t* rdram, RegisterContext* ctx, uint32_t ring, int32_t s, uint8_t v, uint8_t p,
                  uint8_t priority_bonus) {
    StackFrame frame(ctx, 0x20);
    const uint32_t h = ring_handle(ring, ring_index(rdram, ring));
    // The handle may still hold the sound it played three starts ago, so that one must be released
    // before the allocation gives the handle a new id.
    call(rdram, ctx, sound_handle_release, {h});
    call(rdram, ctx, sound_handle_alloc, {h, uint32_t(s)});
    call(rdram, ctx, sound_handle_setup, {h, uint32_t(s), v, p});
    // Setup writes the default priority, so the bonus can only be added after it.
    rdram_write_u8(rdram, h + handle::priority, uint8_t(rdram_read_u8(rdram, h + handle::priority) + priority_bonus));
    call(rdram, ctx, sound_handle_play, {h});
    // The index moves on and the handle it now names is stopped: after a play on handle 0, handle
    // 1 falls silent while 2 and 0 may go on. Its release waits until the ring comes round to it.
    const int32_t next = (ring_index(rdram, ring) + 1) % 3;
    rdram_write_u32(rdram, ring + ring::index, uint32_t(next));
    call(rdram, ctx, sound_handle_stop, {ring_handle(ring, next)});
}

// The effect a request id of the effect and voice rings names, or -1.
int32_t requested_effect(const uint8_t* rdram, int16_t id) {
    // Ids from 195 to 1024 and above 1044 match neither range and give -1, as do negative ones.
    if (id >= 0 && id <= kLastEffect) return id;
    if (id >= kFirstRemapped && id <= kLastRemapped) {
        // The remap table counts from id 1025, so 1030 reads entry 5. A negative entry means that
        // the id has no effect.
        const int16_t s = rdram_read_s16(rdram, data::effect_remap + 2 * uint32_t(id - kFirstRemapped));
        return s < 0 ? -1 : s;
    }
    return -1;
}

void play_request(uint8_t* rdram, RegisterContext* ctx, uint32_t ring, uint8_t bonus) {
    // Only the low 16 bits of the argument count, so 0x10001 asks for effect 1. An id without an
    // effect leaves the ring and its index untouched.
    const int32_t s = requested_effect(rdram, int16_t(gpr_u32(ctx, reg::a0)));
    if (s < 0) return;
    // The volume belongs to the effect found, not to the request id: if 1030 maps to 5, entry 5 is
    // read.
    play_on_ring(rdram, ctx, ring, s, rdram_read_u8(rdram, data::effect_volume + uint32_t(s)), kOwnPitch, bonus);
}

void for_ring_handles(uint8_t* rdram, RegisterContext* ctx, uint32_t ring, const Routine& routine) {
    StackFrame frame(ctx, 0x18);
    for (int32_t k = 0; k < 3; ++k) call(rdram, ctx, routine, {ring_handle(ring, k)});
}

// Stops the newest handle of the ring that still sounds, or the ring's own when none does.
void stop_newest(uint8_t* rdram, RegisterContext* ctx, uint32_t ring) {
    StackFrame frame(ctx, 0x18);
    const int32_t own = ring_index(rdram, ring);
    int32_t k = own;
    for (;;) {
        // Walking back from the index visits the handles from newest to oldest: with index 0,
        // handle 2 and then handle 1.
        k = k == 0 ? 2 : k - 1;
        if (k == own) break;
        // A stopped handle has volume 0, so a repeated call passes over it and stops the older
        // sound instead.
        if (rdram_read_s16(rdram, ring_handle(ring, k) + handle::volume) != 0) {
            call(rdram, ctx, sound_handle_stop, {ring_handle(ring, k)});
            return;
        }
    }
    call(rdram, ctx, sound_handle_stop, {ring_handle(ring, own)});
}

} // namespace

// (handle, effect, volume byte, pitch factor byte)
void game::sound_handle_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = gpr_u32(ctx, reg::a0);
    const int32_t s = gpr_s32(ctx, reg::a1);
    const uint8_t v = uint8_t(gpr_u32(ctx, reg::a2)), p = uint8_t(gpr_u32(ctx, reg::a3));
    const float master = float(rdram_read_s16(rdram, data::master_volume));
    float volume = float(double(v) * read_f64(rdram, data::voice_volume_scale)) * master;
    const float cap = rdram_read_f32(rdram, data::voice_volume_cap);
    // The cap has to come before the conversion, because the field holds only 16 bits.
    if (volume > cap) volume = cap;
    rdram_write_u16(rdram, h + handle::volume, uint16_t(int16_t(mips_trunc_w(volume))));
    const double own = rdram_read_f32(rdram, data::effect_pitch + 4 * uint32_t(s));
    // The product is formed in double and narrowed once at the end. With a scale of 0.01, an own
    // pitch of 1.25 and a factor of 50 give 0.625.
    rdram_write_f32(rdram, h + handle::pitch, float(own * (read_f64(rdram, data::voice_pitch_scale) * double(p))));
    // 64 is the middle of the pan range.
    rdram_write_u8(rdram, h + handle::pan, 64);
    rdram_write_u8(rdram, h + handle::fx_mix, 0);
    rdram_write_u8(rdram, h + handle::priority, kDefaultPriority);
}

// (effect 0..194) -> 1 played, 0 not
void game::sfx_play_direct::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t e = int16_t(gpr_u32(ctx, reg::a0));
    // Remapped ids such as 1030 are refused here, unlike in sfx_play, and a refusal does not move
    // the ring on.
    if (e < 0 || e > kLastEffect) {
        set_result_u32(ctx, 0);
        return;
    }
    play_on_ring(rdram, ctx, data::sfx_effect_ring, e, rdram_read_u8(rdram, data::effect_volume + uint32_t(int32_t(e))),
                 kOwnPitch, 0);
    set_result_u32(ctx, 1);
}

// The effect and voice rings
void game::sfx_rings_init::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t ring : {data::sfx_effect_ring, data::sfx_voice_ring}) {
        for_ring_handles(rdram, ctx, ring, sound_handle_init);
        // play_on_ring uses the index without checking it and releases the handle it names, so
        // both the handles and the index must be set up before the first play.
        rdram_write_u32(rdram, ring + ring::index, 0);
    }
}

void game::sfx_rings_release::body(uint8_t* rdram, RegisterContext* ctx) {
    // The indices stay where they are; only the init routine sets them back to 0.
    for (uint32_t ring : {data::sfx_effect_ring, data::sfx_voice_ring})
        for_ring_handles(rdram, ctx, ring, sound_handle_release);
}

// (request id): the effect ring, priority 7
void game::sfx_play::body(uint8_t* rdram, RegisterContext* ctx) {
    play_request(rdram, ctx, data::sfx_effect_ring, kEffectRingBonus);
}

void game::sfx_stop_last::body(uint8_t* rdram, RegisterContext* ctx) { stop_newest(rdram, ctx, data::sfx_effect_ring); }

// (request id): the voice ring, priority 5
void game::sfx_play_voice::body(uint8_t* rdram, RegisterContext* ctx) {
    play_request(rdram, ctx, data::sfx_voice_ring, 0);
}

void game::sfx_stop_voice::body(uint8_t* rdram, RegisterContext* ctx) { stop_newest(rdram, ctx, data::sfx_voice_ring); }

// (slot)
void game::sfx_slot_ring_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t ring = slot_ring(int16_t(gpr_u32(ctx, reg::a0)));
    for_ring_handles(rdram, ctx, ring, sound_handle_init);
    rdram_write_u32(rdram, ring + ring::index, 0);
}

// (slot)
void game::sfx_slot_ring_release::body(uint8_t* rdram, RegisterContext* ctx) {
    for_ring_handles(rdram, ctx, slot_ring(int16_t(gpr_u32(ctx, reg::a0))), sound_handle_release);
}

// (slot, request id)
void game::sfx_play_for_wrestler::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t slot = int16_t(gpr_u32(ctx, reg::a0));
    const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
    const uint32_t ring = slot_ring(slot);
    // Ids below 256 are effect numbers, played at their own volume and pitch without the remap
    // table. Negative ones are dropped.
    if (id < kFirstVoiceRequest) {
        if (id >= 0)
            play_on_ring(rdram, ctx, ring, id, rdram_read_u8(rdram, data::effect_volume + uint32_t(int32_t(id))),
                         kOwnPitch, 0);
        return;
    }
    int16_t k = int16_t(id - kFirstVoiceRequest);
    // This keeps the voice as requested for the rumble and announcer lookups, while k may be
    // replaced further down.
    const uint32_t uk = uint32_t(int32_t(k));
    StackFrame frame(ctx, 0x20);

    const uint8_t m = rdram_read_u8(rdram, from_one(data::voice_rumble, uk));
    // Pattern 0 means no rumble, and the slot's human flag must be set. This runs before the voice
    // is chosen, so a voice that is replaced or dropped below still rumbles.
    if (m != 0 && rdram_read_u8(rdram, data::human_slot_flags + uint32_t(int32_t(slot))) != 0) {
        // Pad numbers count from 1 and ports from 0, so a stored 2 becomes port 1.
        const int8_t port = int8_t(rdram_read_s32(rdram, data::slot_pad + 4 * uint32_t(int32_t(slot))) - 1);
        call(rdram, ctx, rumble_request,
             {uint32_t(int32_t(port)), uint32_t(int32_t(rdram_read_s8(rdram, from_one(data::rumble_pulse_counts, m)))),
              uint32_t(int32_t(rdram_read_s8(rdram, from_one(data::rumble_on_lengths, m)))),
              uint32_t(int32_t(rdram_read_s8(rdram, from_one(data::rumble_off_lengths, m))))});
    }

    const double height = rdram_read_f32(rdram, pose_at(slot, 0) + bone_rec::pos + 4);
    // Below the height threshold, voices under 30 change: 6 is silent, 24 to 27 become 8, and 28
    // and 29 become 9. Request 256 + 25 then plays voice 8 with that voice's volume and pitch.
    if (height < read_f64(rdram, data::voice_height_threshold) && k < 30) {
        if (k == 6) return;
        if (k >= 24 && k <= 27)
            k = 8;
        else if (k >= 28)
            k = 9;
    } else if (k >= kAnnouncerFirstVoice && k <= kAnnouncerLastVoice) {
        // While the hold is 60 or more, only a different voice may cut in. After a start sets it
        // to 100, the same voice is refused for 40 ticks and accepted after the 41st, when the
        // hold is 59.
        if (rdram_read_s16(rdram, data::announcer_enable) != 0 &&
            (rdram_read_s16(rdram, data::announcer_hold) < kAnnouncerRepeatBelow ||
             k != rdram_read_s16(rdram, data::announcer_last))) {
            rdram_write_u16(rdram, data::announcer_last, uint16_t(k));
            rdram_write_u16(rdram, data::announcer_busy, 1);
            rdram_write_u16(rdram, data::announcer_hold, uint16_t(kAnnouncerFrames));
            // The table entry goes in as a request id, so it may be remapped, and it plays at the
            // effect's own volume and pitch instead of those in the voice tables.
            call(rdram, ctx, sfx_play_voice,
                 {uint32_t(int32_t(rdram_read_s16(rdram, from_one(data::voice_effect, uk, 2))))});
        }
        // Announcer voices end here whether or not they were played, so they never reach the
        // slot's ring.
        return;
    }
    if (k <= 0) return;
    // The index is taken again from k, which may now name the replacement voice.
    const uint32_t kk = uint32_t(int32_t(k));
    play_on_ring(rdram, ctx, ring, rdram_read_s16(rdram, from_one(data::voice_effect, kk, 2)),
                 rdram_read_u8(rdram, from_one(data::voice_volume, kk)),
                 rdram_read_u8(rdram, from_one(data::voice_pitch, kk)), 0);
}

// (slot): the slot ring's newest handle
void game::sfx_stop_slot_last::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t ring = slot_ring(int16_t(gpr_u32(ctx, reg::a0)));
    const int32_t i = ring_index(rdram, ring);
    StackFrame frame(ctx, 0x18);
    // Unlike stop_newest, this does not look at the volume: it takes the handle just behind the
    // index, so calling it twice without a play between stops the same handle.
    call(rdram, ctx, sound_handle_stop, {ring_handle(ring, i == 0 ? 2 : i - 1)});
}

// -> the busy flag
void game::sfx_voice_busy_tick::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t hold = rdram_read_s16(rdram, data::announcer_hold);
    if (hold >= 1) {
        rdram_write_u16(rdram, data::announcer_hold, uint16_t(hold - 1));
        // Busy clears on the tick that brings the hold to 0: from 100, the first 99 calls return 1
        // and the hundredth returns 0. With no hold running, the flag is returned as it stands.
        if (hold == 1) rdram_write_u16(rdram, data::announcer_busy, 0);
    }
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, data::announcer_busy))));
}

// (slot, 0 or 1) -> a voice request id of the slot's wrestler
void game::wrestler_voice_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t slot = int16_t(gpr_u32(ctx, reg::a0));
    const int16_t which = int16_t(gpr_u32(ctx, reg::a1));
    const uint16_t id = rdram_read_u16(rdram, data::wrestler_id + 2 * uint32_t(int32_t(slot)));
    // The low five bits of the id's high byte select the group: 0x0305 is in group 3.
    const uint32_t table = rdram_read_u32(rdram, data::group_voice_tables + 4 * ((id >> 8) & 0x1F));
    if (table == 0) {
        // A group without a voice table has no voices.
        set_result_u32(ctx, 0);
        return;
    }
    // Each wrestler has two 16-bit ids, and numbers count from 1 modulo 16. 0x0305 with 1 reads
    // halfword 9 of the table, while 0x0300 wraps round to the last pair, at halfword 30.
    const uint32_t entry = table + 4 * ((uint32_t(id) - 1) & 15) + 2 * uint32_t(int32_t(which));
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, entry))));
}

// (track 0..28, fade frames, volume level): called every frame with the wanted track
void game::music_request::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t track = int16_t(gpr_u32(ctx, reg::a0));
    int16_t frames = int16_t(gpr_u32(ctx, reg::a1));
    const int8_t level = int8_t(gpr_u32(ctx, reg::a2));
    // The unsigned comparison turns away negative tracks along with those from 29 up.
    if (uint32_t(int32_t(track)) >= uint32_t(kTracks)) return;
    // This also keeps the division for the fade step away from zero.
    if (frames < 2) frames = 2;
    StackFrame frame(ctx, 0x20);
    auto set_volume = [&](float v) { call(rdram, ctx, music_set_volume, {uint32_t(mips_trunc_w(v))}); };

    // Starting a track sets this flag, so the next valid request applies the starting volume once
    // more. Later volume changes are then left alone.
    if (rdram_read_s16(rdram, data::music_restore) != 0) {
        rdram_write_u16(rdram, data::music_restore, 0);
        set_volume(rdram_read_f32(rdram, data::music_restore_volume));
    }
    if (track == rdram_read_s16(rdram, data::music_playing)) return;
    // Only the first call for a new target records the level and works out the step. Repeated
    // calls carry on the same fade, and their level and frame count are ignored.
    if (track != rdram_read_s16(rdram, data::music_target)) {
        rdram_write_f32(rdram, data::music_restore_volume, float(level));
        call(rdram, ctx, music_get_volume);
        const float fade = float(result_s32(ctx));
        rdram_write_f32(rdram, data::music_fade_volume, fade);
        // The fade aims at 20 rather than silence: from 70 over 2 frames the step is 25. From 24
        // over 10 it would be 0.4, so the minimum of 1 applies.
        float step = (fade - 20.0f) / float(frames);
        if (step < 1.0f) step = 1.0f;
        rdram_write_f32(rdram, data::music_fade_step, step);
        rdram_write_u16(rdram, data::music_target, uint16_t(track));
    }
    call(rdram, ctx, music_get_state);
    // State 0 means the player has stopped, and only then can the wanted track take over.
    if (result(ctx) == 0) {
        if (track == 0) {
            rdram_write_u16(rdram, data::music_playing, 0);
            return;
        }
        // The track counts as playing whatever music_play returns, so a track that fails to start
        // is not tried again on every frame.
        rdram_write_u16(rdram, data::music_playing, uint16_t(track));
        rdram_write_u16(rdram, data::music_restore, 1);
        // Track 0 is silence, so track 1 is sequence 0.
        call(rdram, ctx, music_play, {uint32_t(int32_t(track) - 1)});
        set_volume(rdram_read_f32(rdram, data::music_restore_volume));
        return;
    }
    float fade = rdram_read_f32(rdram, data::music_fade_volume);
    // With a step of 25, a volume of 70 goes to 45 and then 20. The next call finds it below 27
    // and asks for the stop, which is repeated on each call until the state reads 0.
    if (fade >= 27.0f) {
        fade -= rdram_read_f32(rdram, data::music_fade_step);
        rdram_write_f32(rdram, data::music_fade_volume, fade);
    } else {
        call(rdram, ctx, music_stop);
    }
    set_volume(fade);
}
