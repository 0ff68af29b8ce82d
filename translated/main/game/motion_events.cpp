// Motion events: the sound, voice, rope-movement and rope-contact codes of a motion's header,
// fired on their frame, and the rope contacts a slot's motions started, kept per slot so that
// later events and restarts can end them.
#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {

// Sides 0..3: the ring's +z, +x, -z and -x sides.
int32_t ring_side(float x, float z) {
    // The two tests cut the ring along its diagonals, z = x first and then z = -x. A point at (3,
    // -5) passes z <= x, and 3 < 5 gives side 2; the exact centre gives side 1.
    if (z <= x) return x < -z ? 2 : 1;
    return -z <= x ? 0 : 3;
}

struct Point {
    float x, z;
};
Point world_centre(const uint8_t* rdram, int32_t s, uint32_t part) {
    const uint32_t b = pose_at(s, part) + bone_rec::world_centre;
    return {rdram_read_f32(rdram, b), rdram_read_f32(rdram, b + 8)};
}

// Each table holds eight one-byte entries per slot, so slot 2, entry 5 is byte 21.
uint32_t effect(uint32_t table, int32_t s, int32_t e) { return table + 8 * uint32_t(s) + uint32_t(e); }

void stop(uint8_t* rdram, RegisterContext* ctx, int32_t s, int32_t e) {
    call(rdram, ctx, motion_effect_stop, {uint32_t(s), uint32_t(e)});
}

void rope_movement(uint8_t* rdram, RegisterContext* ctx, int32_t s, uint32_t code) {
    const int32_t kind = rdram_read_s8(rdram, data::rope_kinds + (code - 200));
    if (kind < 1) return;
    const Point c = world_centre(rdram, s, 1);
    const int32_t q = ring_side(c.x, c.z);
    const double facing = rdram_read_f32(rdram, pose_at(s, 0) + bone_rec::facing);
    // The cut to 16 bits comes before the 2 is added. Unless the kind is 9, only the parity of n
    // matters below.
    const int32_t n = int16_t(mips_trunc_w((-facing + read_f64(rdram, data::event_facing_offset)) *
                                           read_f64(rdram, data::event_facing_scale))) +
                      2;
    int32_t side;
    if (kind == 9) {
        side = (n + 1) % 4;
    } else {
        // When n and the nearest side differ in parity, a neighbouring side is taken, picked by
        // the sign of the other coordinate. At (-2, 5) q is 0; an odd n with x below zero gives
        // side 3.
        if ((n ^ q) & 1)
            side = (q & 1) == 0 ? (c.x < 0.0f ? 3 : 1) : (c.z < 0.0f ? 2 : 0);
        else
            side = q;
        side &= 3;
    }
    // Sides 0 and 2 run along x, sides 1 and 3 along z.
    const float along = (side & 1) == 0 ? c.x : c.z;
    call(rdram, ctx, game::rope_move, {uint32_t(kind), uint32_t(side), f32_bits(along)});
}

void rope_contact(uint8_t* rdram, RegisterContext* ctx, int32_t s, uint32_t t, int32_t first_entry) {
    // t is 0 to 8: its remainder by 3 picks the rope, from 2 down to 0, and its scaled, truncated
    // value picks the entry. Code 225 gives t = 4 and rope 1.
    const int32_t rope = 2 - int32_t(t % 3);
    const int32_t e = mips_trunc_w(double(t) * read_f64(rdram, data::contact_index_scale)) + first_entry;
    const int32_t part = rdram_read_s8(rdram, data::contact_parts + uint32_t(e));
    const Point c = world_centre(rdram, s, uint32_t(part));
    const int32_t side = ring_side(c.x, c.z);
    call(rdram, ctx, game::rope_contact_set, {uint32_t(s), uint32_t(e), uint32_t(side), uint32_t(rope)});
    // This must come before the two writes below: the stop reads the entry's previous rope and
    // side from those bytes and then marks the entry empty.
    stop(rdram, ctx, s, e);
    rdram_write_u8(rdram, effect(data::effect_rope, s, e), uint8_t(rope));
    rdram_write_u8(rdram, effect(data::effect_side, s, e), uint8_t(side));
}

} // namespace

// (slot, frame)
void game::motion_events::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    const uint32_t frame = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    StackFrame sf(ctx, 0x20);
    call(rdram, ctx, motion_event_list, {uint32_t(rdram_read_s16(rdram, motion_slot_at(s) + motion_slot::data))});
    const uint32_t list = result(ctx);
    if (list == 0) return;
    const bool sounds = rdram_read_s16(rdram, data::motion_sounds_on) != 0;
    // All eight pairs of frame and code are examined, so several events can share a frame. The
    // stored frame is one byte, so a frame above 255 matches none.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t at = rdram_read_u8(rdram, list + 2 * i), code = rdram_read_u8(rdram, list + 2 * i + 1);
        if (code == 0 || at != frame) continue;
        if (code < 190) {
            if (sounds) call(rdram, ctx, game::sfx_play_for_wrestler, {uint32_t(s), code + 256});
        } else if (code < 200) {
            if (sounds) {
                call(rdram, ctx, game::wrestler_voice_id, {uint32_t(s), code - 190});
                call(rdram, ctx, game::sfx_play_for_wrestler, {uint32_t(s), result(ctx)});
            }
        } else if (code < 220) {
            rope_movement(rdram, ctx, s, code);
        } else if (code == 220 || code == 230) {
            const int32_t first = code == 220 ? 1 : 5;
            for (int32_t e = first; e < first + 3; ++e) stop(rdram, ctx, s, e);
        } else if (code < 240) {
            rope_contact(rdram, ctx, s, code < 230 ? code - 221 : code - 231, code < 230 ? 1 : 5);
        } else {
            // Codes 240 to 255 read the same table from index 20 on, where the byte is the entry
            // to stop instead of a kind.
            stop(rdram, ctx, s, rdram_read_s8(rdram, data::rope_kinds + (code - 220)));
        }
    }
}

// (slot, entry)
void game::motion_effect_stop::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), e = arg_s16(ctx, reg::a1);
    const int8_t rope = rdram_read_s8(rdram, effect(data::effect_rope, s, e));
    // -1 marks an entry without a contact, so stopping it again does nothing.
    if (rope == -1) return;
    const int8_t side = rdram_read_s8(rdram, effect(data::effect_side, s, e));
    // The call that starts a contact also ends it, with 0 in place of the entry number.
    call(rdram, ctx, game::rope_contact_set, {uint32_t(s), 0, uint32_t(int32_t(side)), uint32_t(int32_t(rope))});
    rdram_write_u8(rdram, effect(data::effect_rope, s, e), 0xFF);
}

// (slot)
void game::motion_effects_stop_all::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    for (int32_t e = 0; e < 8; ++e) stop(rdram, ctx, s, e);
}
