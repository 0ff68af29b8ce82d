// The pose update: a slot's motion turned into a skeletal pose once a frame (keyframes on even
// frames, a step towards the next keyframe on odd ones, a blend in from the previous pose, the
// body's root held in place across a motion change), the slot's node matrices built from it, the
// world points of its body parts, and the frame's motion events.
#include <cmath>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "zarn/rdram.hpp"

using namespace game;
namespace ms = game::motion_slot;
namespace br = game::bone_rec;

namespace {

constexpr float kStepFlip = 120.0f;

struct Vec3 {
    float x, y, z;
};
Vec3 read_vec(const uint8_t* rdram, uint32_t at) {
    return {rdram_read_f32(rdram, at), rdram_read_f32(rdram, at + 4), rdram_read_f32(rdram, at + 8)};
}
void write_vec(uint8_t* rdram, uint32_t at, Vec3 v) {
    rdram_write_f32(rdram, at, v.x);
    rdram_write_f32(rdram, at + 4, v.y);
    rdram_write_f32(rdram, at + 8, v.z);
}

uint32_t pose_matrix(uint32_t k) { return data::pose_matrices + 64 * k; }
int32_t parent_of(const uint8_t* rdram, uint32_t k) { return rdram_read_s8(rdram, data::part_parents + k); }
uint32_t part_in_order(const uint8_t* rdram, uint32_t i) {
    return uint32_t(rdram_read_s8(rdram, data::part_order + i));
}

// gu_mtx_xfm_f of p by m into out.
void transform(uint8_t* rdram, RegisterContext* ctx, uint32_t m, Vec3 p, uint32_t out) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, sdk::gu_mtx_xfm_f, {m, f32_bits(p.x), f32_bits(p.y), f32_bits(p.z), out, out + 4, out + 8});
}
// The same into a pose world point, x negated.
void world_point(uint8_t* rdram, RegisterContext* ctx, uint32_t m, uint32_t from, uint32_t to) {
    transform(rdram, ctx, m, read_vec(rdram, from), to);
    rdram_write_f32(rdram, to, -rdram_read_f32(rdram, to));
}

float call_f32_pair(uint8_t* rdram, RegisterContext* ctx, const Routine& routine, float a, float b) {
    set_fpr_f32(ctx, 12, a);
    set_fpr_f32(ctx, 14, b);
    call(rdram, ctx, routine);
    return fpr_f32(ctx, 0);
}
float wrap_angle(uint8_t* rdram, RegisterContext* ctx, float a) { return call_f32(rdram, ctx, math_wrap_angle, a); }

// Rotation about y by `degrees` with the translation t.
void rotation_y_at(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float degrees, Vec3 t) {
    call(rdram, ctx, math_mtx_rotate_y, {m, f32_bits(degrees)});
    call(rdram, ctx, math_mtx_set_translation, {m, f32_bits(t.x), f32_bits(t.y), f32_bits(t.z)});
}

// Moves part k towards a target pose by weight w: its position (for a part without a parent)
// and its rotation by the wrapped angle differences, which are left in the target's rotation.
// Differences past the flip test turn x and z by half a turn.
template <class Flip>
void step_towards(uint8_t* rdram, RegisterContext* ctx, uint32_t bone, uint32_t k, uint32_t target_pos,
                  uint32_t target_rot, float w, Flip flip) {
    if (parent_of(rdram, k) == 0) {
        const Vec3 p = read_vec(rdram, bone + br::pos), t = read_vec(rdram, target_pos);
        write_vec(rdram, bone + br::pos, {p.x + w * (t.x - p.x), p.y + w * (t.y - p.y), p.z + w * (t.z - p.z)});
    }
    const Vec3 r = read_vec(rdram, bone + br::rot), t = read_vec(rdram, target_rot);
    Vec3 d = {call_f32_pair(rdram, ctx, math_angle_diff, r.x, t.x),
              call_f32_pair(rdram, ctx, math_angle_diff, r.y, t.y),
              call_f32_pair(rdram, ctx, math_angle_diff, r.z, t.z)};
    write_vec(rdram, target_rot, d);
    if (flip(d)) {
        d.x = wrap_angle(rdram, ctx, d.x + 180.0f);
        d.z = wrap_angle(rdram, ctx, d.z + 180.0f);
    }
    write_vec(rdram, bone + br::rot, {r.x + w * d.x, r.y + w * d.y, r.z + w * d.z});
}

// Decodes the keyframe at the slot's read pointer into (rotation, position) at rot(k), pos(k)
// for parts 1..19, and returns the address after it; or returns 0, decoding nothing, when the
// keyframe runs past the slot's data. The first such refusal of a stream is logged; the read
// pointer is then left at the data's end, so the pose holds.
template <class Rot, class Pos>
uint32_t decode_keyframe(uint8_t* rdram, int32_t s, Rot rot, Pos pos) {
    const uint32_t slot = motion_slot_at(s), p = rdram_read_u32(rdram, slot + ms::read);
    const uint32_t buffer = motion_buffer(rdram, s), end = motion_data_end(rdram, s);
    if (p < buffer || keyframe_bytes(rdram, p, end) == 0) {
        if (p >= buffer && p < end)
            std::fprintf(
                stderr,
                "[krv][motion] slot %d motion %d: keyframe at +0x%X runs past its 0x%X bytes; the pose is held\n", s,
                rdram_read_s16(rdram, slot + ms::data), p - buffer, end - buffer);
        rdram_write_u32(rdram, slot + ms::read, end);
        return 0;
    }
    uint32_t q = p;
    for (uint32_t k = 1; k <= kPartRecords; ++k) q = decode_part_record(rdram, q, rot(k), pos(k));
    return q;
}

} // namespace

// (slot)
void game::motion_pose_bind_parts::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    for (uint32_t k = 1; k < kBoneParts; ++k) {
        if (k == 20) continue;
        const uint32_t b = pose_at(s, k);
        call(rdram, ctx, node_vertex_bounds, {slot_node(s, k), b + br::centre, b + br::max, b + br::min});
        write_vec(rdram, b + br::top,
                  {rdram_read_f32(rdram, b + br::centre), rdram_read_f32(rdram, b + br::max + 4),
                   rdram_read_f32(rdram, b + br::centre + 8)});
    }
}

// (slot)
void game::motion_slot_set_scale::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    call(rdram, ctx, wrestler_scale, {uint32_t(s)});
    const uint32_t g = f32_bits(fpr_f32(ctx, 0));
    call(rdram, ctx, sdk::gu_scale_f, {motion_slot_at(s) + ms::scale, g, g, g});
}

// (slot) -> f0
void game::wrestler_scale::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    const int32_t id = rdram_read_s16(rdram, data::wrestler_id + 2 * uint32_t(s));
    const uint32_t table = rdram_read_u32(rdram, data::wrestler_kind_table + 4 * (uint32_t(id) >> 8 & 31));
    const int32_t e = rdram_read_s16(rdram, table + 2 * (uint32_t(id - 1) & 31));
    set_result_f32(ctx, rdram_read_f32(rdram, data::wrestler_scales + 4 * (uint32_t(e) >> 12 & 7)));
}

// (slot) -> s16
void game::slot_wrestler_id::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx,
                   uint32_t(int32_t(rdram_read_s16(rdram, data::wrestler_id + 2 * uint32_t(arg_s16(ctx, reg::a0))))));
}

// (slot): fetches ahead past frame 0, then decodes the next keyframe.
void game::motion_apply_keyframe::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    const uint32_t slot = motion_slot_at(s);
    if (rdram_read_s16(rdram, slot + ms::last_frame) > 0) call(rdram, ctx, motion_stream_fetch, {uint32_t(s)});
    const uint32_t after = decode_keyframe(
        rdram, s, [&](uint32_t k) { return pose_at(s, k) + br::rot; },
        [&](uint32_t k) { return pose_at(s, k) + br::pos; });
    if (after != 0) rdram_write_u32(rdram, slot + ms::read, after);
}

// (slot, phase): a step towards the next keyframe, which stays unread.
void game::motion_interpolate::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), phase = arg_s16(ctx, reg::a1);
    call(rdram, ctx, motion_stream_fetch, {uint32_t(s)});
    if (decode_keyframe(
            rdram, s, [](uint32_t k) { return data::peek_rot + 12 * k; },
            [](uint32_t k) { return data::peek_pos + 12 * k; }) == 0)
        return;
    const float w = rdram_read_f32(rdram, data::odd_frame_weights + 4 * uint32_t(phase % 3));
    for (uint32_t i = 0; i < kPartRecords; ++i) {
        const uint32_t k = part_in_order(rdram, i);
        step_towards(rdram, ctx, pose_at(s, k), k, data::peek_pos + 12 * k, data::peek_rot + 12 * k, w,
                     [](Vec3 d) { return std::fabs(d.x) > kStepFlip || std::fabs(d.z) > kStepFlip; });
    }
}

// (slot, frame, flags): the first frames of a new motion from the previous pose.
void game::motion_blend_in::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), f = arg_s16(ctx, reg::a1);
    const uint32_t flags = gpr_u32(ctx, reg::a2);
    if (f == 0 && !(flags & 4)) {
        const float cx = rdram_read_f32(rdram, pose_at(s, 1) + br::prev_pos);
        const float cz = rdram_read_f32(rdram, pose_at(s, 1) + br::prev_pos + 8);
        for (uint32_t k = 1; k <= kPartRecords; ++k) {
            const uint32_t p = pose_at(s, k) + br::prev_pos;
            rdram_write_f32(rdram, p, rdram_read_f32(rdram, p) - cx);
            rdram_write_f32(rdram, p + 8, rdram_read_f32(rdram, p + 8) - cz);
        }
    }
    const float w = rdram_read_f32(rdram, data::blend_weights + 4 * uint32_t(f));
    const double flip = read_f64(rdram, data::blend_flip_threshold);
    for (uint32_t k = 1; k <= kPartRecords; ++k) {
        const uint32_t b = pose_at(s, k);
        step_towards(rdram, ctx, b, k, b + br::prev_pos, b + br::prev_rot, w,
                     [flip](Vec3 d) { return double(std::fabs(d.x)) > flip && double(std::fabs(d.z)) > flip; });
    }
}

// (slot): parent positions, pose matrices and the nodes' local matrices.
void game::motion_build_matrices::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0);
    for (uint32_t i = 0; i < kPartRecords; ++i) {
        const uint32_t k = part_in_order(rdram, i);
        const uint32_t b = pose_at(s, k);
        const int32_t p = parent_of(rdram, k);
        if (p != 0) {
            const float dx = float(rdram_read_s8(rdram, data::joint_offsets + 2 * k) -
                                   rdram_read_s8(rdram, data::joint_offsets + 2 * uint32_t(p)));
            const float dy = float(rdram_read_s8(rdram, data::joint_offsets + 2 * k + 1) -
                                   rdram_read_s8(rdram, data::joint_offsets + 2 * uint32_t(p) + 1));
            transform(rdram, ctx, pose_matrix(uint32_t(p)), {dx, dy, 0.0f}, b + br::pos);
        }
        const Vec3 r = read_vec(rdram, b + br::rot), t = read_vec(rdram, b + br::pos);
        call(rdram, ctx, math_mtx_rotate_xyz, {pose_matrix(k), f32_bits(r.x), f32_bits(r.y), f32_bits(r.z)});
        call(rdram, ctx, math_mtx_set_translation, {pose_matrix(k), f32_bits(t.x), f32_bits(t.y), f32_bits(t.z)});
        call(rdram, ctx, math_mtx_mul,
             {data::offset_matrices + 64 * k, pose_matrix(k), slot_node(s, k) + scene_node::local});
        write_vec(rdram, b + br::prev_pos, t);
        write_vec(rdram, b + br::prev_rot, r);
    }
}

// (slot, motion, frame, place, look, flags)
void game::motion_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = arg_s16(ctx, reg::a0), m = arg_s16(ctx, reg::a1);
    int32_t f = arg_s16(ctx, reg::a2);
    const uint32_t place = arg_u32(rdram, ctx, 3), look = arg_u32(rdram, ctx, 4), flags = arg_u32(rdram, ctx, 5) & 0xFF;
    const uint32_t slot = motion_slot_at(s);
    StackFrame frame(ctx, 0x68);
    const uint32_t local = frame.at(0x20);

    const float facing = float(rdram_read_s32(rdram, place + 0x0C)) + 2048.0f;
    const float rot_y = float(-(read_f64(rdram, data::facing_to_degrees) * double(facing)));
    if (m != rdram_read_s16(rdram, slot + ms::playing)) {
        rdram_write_u16(rdram, slot + ms::last_frame, 0xFFFF);
        f = 0;
    }
    if (f == 0 && rdram_read_s16(rdram, slot + ms::last_frame) != 0) {
        rdram_write_u8(rdram, slot + ms::reuse, rdram_read_s16(rdram, slot + ms::playing) == m ? 1 : 0);
        call(rdram, ctx, motion_effects_stop_all, {uint32_t(s)});
        rdram_write_u16(rdram, slot + ms::playing, 0xFFFF);
    }
    bool hold_root = false;
    float held_x = 0.0f, held_z = 0.0f;
    if (m != rdram_read_s16(rdram, slot + ms::playing)) {
        if (rdram_read_s8(rdram, slot + ms::reuse) != 0) {
            rdram_write_u16(rdram, slot + ms::data, uint16_t(m));
            rdram_write_u32(rdram, slot + ms::read, motion_buffer(rdram, s));
        } else {
            call(rdram, ctx, motion_stream_start, {uint32_t(s), uint32_t(m)});
        }
        rdram_write_u16(rdram, slot + ms::playing, uint16_t(m));
        if (rdram_read_s8(rdram, slot + ms::fresh) == 0) {
            held_x = rdram_read_f32(rdram, pose_at(s, 1) + br::world_centre);
            held_z = rdram_read_f32(rdram, pose_at(s, 1) + br::world_centre + 8);
            hold_root = true;
        }
    }
    bool events_due = false;
    if (f != rdram_read_s16(rdram, slot + ms::last_frame)) {
        rdram_write_u16(rdram, slot + ms::last_frame, uint16_t(f));
        const int32_t frames = int16_t(motion_header_word(rdram, m));
        if (f < frames) {
            if (f % 2 == 0 || f + 1 == frames)
                call(rdram, ctx, motion_apply_keyframe, {uint32_t(s)});
            else
                call(rdram, ctx, motion_interpolate, {uint32_t(s), 0});
            if ((flags & 2) && rdram_read_s8(rdram, slot + ms::fresh) == 0 && f < 5 &&
                rdram_read_s8(rdram, slot + ms::reuse) == 0)
                call(rdram, ctx, motion_blend_in, {uint32_t(s), uint32_t(f), flags});
            if (look != 0) {
                const uint32_t r = pose_at(s, 5) + br::rot;
                rdram_write_f32(rdram, r,
                                float(double(rdram_read_f32(rdram, look)) + read_f64(rdram, data::look_offset)));
                rdram_write_f32(rdram, r + 4, rdram_read_f32(rdram, look + 4));
                rdram_write_f32(rdram, r + 8, 180.0f);
            }
            call(rdram, ctx, motion_build_matrices, {uint32_t(s)});
            events_due = true;
        }
    }
    const uint32_t part0 = pose_at(s, 0);
    const uint32_t n1 = slot_node(s, 1), q = rdram_read_u32(rdram, n1 + scene_node::parent);
    if ((flags & 1) && hold_root && !zarn::rdram_range_valid(q, scene_node::kBytes)) {
        // A slot whose body was never built (node 1 in no tree) has no root node to hold by:
        // its place stays as it is rather than a matrix being written through the empty link.
        std::fprintf(stderr, "[krv][pose] slot %d: body node 1 has no parent node (%08X); its root is not held\n", s,
                     q);
        hold_root = false;
    }
    if ((flags & 1) && hold_root) {
        rotation_y_at(rdram, ctx, q + scene_node::world, rot_y, read_vec(rdram, part0 + br::pos));
        call(rdram, ctx, math_mtx_mul, {n1 + scene_node::local, q + scene_node::world, n1 + scene_node::world});
        const uint32_t c = pose_at(s, 1) + br::world_centre;
        world_point(rdram, ctx, n1 + scene_node::world, pose_at(s, 1) + br::centre, c);
        rdram_write_f32(rdram, place, rdram_read_f32(rdram, place) + (held_x - rdram_read_f32(rdram, c)));
        rdram_write_f32(rdram, place + 8, rdram_read_f32(rdram, place + 8) + (held_z - rdram_read_f32(rdram, c + 8)));
    }
    const Vec3 at = read_vec(rdram, place);
    write_vec(rdram, part0 + br::pos, {-at.x, at.y, at.z});
    rotation_y_at(rdram, ctx, local, rot_y, {-at.x, at.y, at.z});
    call(rdram, ctx, math_mtx_mul, {slot + ms::scale, local, slot_node(s, 0) + scene_node::local});
    call(rdram, ctx, node_update_world, {slot_node(s, 0)});
    rdram_write_f32(rdram, part0 + br::facing, rot_y);
    for (uint32_t k = 1; k < kBoneParts; ++k) {
        if (k == 20) continue;
        const uint32_t b = pose_at(s, k), world = slot_node(s, k) + scene_node::world;
        rdram_write_f32(rdram, b + br::facing, rot_y + rdram_read_f32(rdram, b + br::rot + 4));
        world_point(rdram, ctx, world, b + br::centre, b + br::world_centre);
        world_point(rdram, ctx, world, b + br::top, b + br::world_top);
    }
    if (events_due) call(rdram, ctx, motion_events, {uint32_t(s), uint32_t(f + 1)});
    rdram_write_u8(rdram, slot + ms::fresh, 0);
}
