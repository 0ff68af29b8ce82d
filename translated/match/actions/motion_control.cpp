// Motion control: each wrestler plays one motion of the game core at a time. Handlers start
// motions here; once a frame every wrestler's motion advances, its head looks toward its target
// and the game core poses the skeleton; an ended motion's pose, turn and posture are carried into
// the wrestler. Also the motion ids of situations (by style, injury and a passed value) and of a
// move's steps (through the slot's action-to-animation table).
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr int16_t kNoMotion = -1;
constexpr int16_t kHeadKeepsYawMotion = 5055;
constexpr int16_t kAnimationBase = 5493;
constexpr uint32_t kMoveBaseCount = 224;
constexpr float kHeadStep = 8.0f, kHeadYawLimit = 67.5f, kHeadPitchLimit = 40.0f, kHeadLevel = 30.0f;

uint32_t head_look_rec(uint32_t slot) { return data::head_look + kHeadLookBytes * slot; }
float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float fabs_f(float v) { return v < 0.0f ? -v : v; }

// One step of a look value toward its target: at most 8 a tick, never past the target.
float approach(float value, float target) {
    value += clamp(target, -kHeadStep, kHeadStep);
    if (fabs_f(value) > fabs_f(target)) value = target;
    return value;
}

bool record_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}

void motion_update(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot, uint32_t look) {
    call(rdram, ctx, game::motion_update,
         {uint32_t(int32_t(rdram_read_s8(rdram, w + wr::slot))), uint32_t(int32_t(s16(rdram, w + wr::motion))),
          uint32_t(int32_t(s16(rdram, w + wr::frame))), w + wr::position, look,
          rd32(rdram, data::motion_arg + 4 * slot)});
}

} // namespace

// (wrestler): the next start starts whatever motion it names
void wrestler_reset_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    w16(rdram, gpr_u32(ctx, reg::a0) + wr::motion, kNoMotion);
}

// (wrestler, motion id, value): starts the motion unless it is playing
void wrestler_set_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t id = int16_t(arg_s16(ctx, reg::a1));
    const uint32_t value = gpr_u32(ctx, reg::a2);
    uint32_t slot;
    if (!record_slot(rdram, w, "wrestler_set_motion", slot)) return;
    if (id == s16(rdram, w + wr::motion)) return;
    w16(rdram, w + wr::motion, id);
    call(rdram, ctx, game::motion_start, {w + wr::motion_state, uint32_t(int32_t(id))});
    const RdramRecord r{rdram, w};
    const uint8_t frames = r.u8(wr::frame_count);
    for (const uint32_t mark : {wr::mark_a, wr::mark_b}) {
        if (r.u8(mark) == 0)
            r.set8(mark, 1);
        else if (r.u8(mark) == 255)
            r.set8(mark, frames);
    }
    if (r.u8(wr::mark_d) == 255) r.set8(wr::mark_d, frames);
    if (r.u8(wr::mark_c) == 0) r.set8(wr::mark_c, 1);
    r.set16(wr::frames_left, frames);
    r.set16(wr::frame, 0);
    wr32(rdram, data::motion_arg + 4 * slot, value);
}

// (wrestler, motion id, value): starts it even when it is playing
void wrestler_restart_motion::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1), value = gpr_u32(ctx, reg::a2);
    call(rdram, ctx, wrestler_reset_motion, {w});
    call(rdram, ctx, wrestler_set_motion, {w, id, value});
}

// Every present wrestler's motion one frame on, with its head look
void wrestler_motion_tick_all::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t w = wrestler(slot);
        const RdramRecord r{rdram, w};
        if (r.s16(wr::character) == -1) continue;
        r.set32(wr::flags_low, r.u32(wr::flags_low) & ~kLowMotionDone);
        call(rdram, ctx, wrestler_head_look, {slot, head_look_rec(slot)});
        const uint32_t look = result_s32(ctx) == 1 ? head_look_rec(slot) : 0;
        if (r.s16(wr::frames_left) <= 0) {
            r.set32(wr::flags_low, r.u32(wr::flags_low) | kLowMotionDone);
            if (r.u8(wr::loop) == 0) {
                // A motion that plays once stays on its last frame.
                motion_update(rdram, ctx, w, slot, look);
                continue;
            }
            call(rdram, ctx, wrestler_restart_motion, {w, uint32_t(int32_t(r.s16(wr::motion))), 0});
        }
        motion_update(rdram, ctx, w, slot, look);
        if (r.s16(wr::frames_left) > 0) {
            r.set16(wr::frame, uint16_t(r.s16(wr::frame) + 1));
            r.set16(wr::frames_left, uint16_t(r.s16(wr::frames_left) - 1));
        }
    }
}

// (slot, head_look record) -> 1 while the look is on, else 0 with the record cleared
void wrestler_head_look::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    const uint32_t look = gpr_u32(ctx, reg::a1);
    if (!index_arg(ctx, reg::a0, "wrestler_head_look", "slot", 4, slot)) return set_result_u32(ctx, 0);
    const uint32_t w = wrestler(slot);
    const uint32_t t = wrestler_signed(rdram_read_s8(rdram, w + wr::target));
    if ((rd32(rdram, w + wr::flags_high) & kHighHeadLook) == 0) {
        for (uint32_t i = 0; i < 3; ++i) rdram_write_f32(rdram, look + 4 * i, 0.0f);
        return set_result_u32(ctx, 0);
    }
    StackFrame frame = StackFrame::with_records(ctx, 0x30);
    const uint32_t polar = frame.at(0), point = frame.at(0x10), pitch_polar = frame.at(0x20);

    // Yaw toward the target's head, relative to the facing.
    call(rdram, ctx, vec_polar_xz, {w + wr::head, t + wr::head, polar});
    const float d = rd_f(rdram, polar + 0x04);
    call(rdram, ctx, angle_delta, {rd32(rdram, polar + 0x0C), rd32(rdram, w + wr::facing)});
    const float yaw_target = float((double(result_s32(ctx)) / 4096.0) * read_f64(rdram, data::head_yaw_scale));
    float yaw = approach(rd_f(rdram, look + 4), yaw_target);
    if (double(yaw) > read_f64(rdram, data::head_yaw_max)) yaw = kHeadYawLimit;
    if (double(yaw) < read_f64(rdram, data::head_yaw_min)) yaw = -kHeadYawLimit;
    if ((rd32(rdram, w + wr::flags_low) & 0x14u) != 0 && s16(rdram, w + wr::motion) != kHeadKeepsYawMotion) yaw = 0.0f;
    rdram_write_f32(rdram, look + 4, yaw);

    // Pitch, only toward a head clearly above or below.
    float pitch_target = 0.0f;
    const float head_y = rd_f(rdram, w + wr::head + 4), target_y = rd_f(rdram, t + wr::head + 4);
    if (fabs_f(head_y - target_y) > kHeadLevel) {
        rdram_write_f32(rdram, point, rd_f(rdram, polar + 0x00));
        rdram_write_f32(rdram, point + 4, target_y);
        rdram_write_f32(rdram, point + 8, rd_f(rdram, t + wr::head + 8) + d);
        call(rdram, ctx, vec_polar_yz, {w + wr::head, point, pitch_polar});
        pitch_target = float((double(rdram_read_s32(rdram, pitch_polar + 0x0C)) / 4096.0) *
                             read_f64(rdram, data::head_pitch_scale));
    }
    const float pitch = clamp(approach(rd_f(rdram, look), pitch_target), -kHeadPitchLimit, kHeadPitchLimit);
    rdram_write_f32(rdram, look, pitch);
    set_result_u32(ctx, 1);
}

// Body parts 1..19 of every slot from the game core's posed skeletons
void wrestler_copy_part_vectors::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t w = wrestler(slot);
        for (uint32_t j = 1; j <= game::kPartRecords; ++j) {
            const uint32_t b = game::pose_at(int32_t(slot), j);
            for (uint32_t i = 0; i < 3; ++i) {
                wr32(rdram, w + wr::centre - 16 + 16 * j + 4 * i,
                     rd32(rdram, b + game::bone_rec::world_centre + 4 * i));
                wr32(rdram, w + wr::parts2 + 16 * j + 4 * i, rd32(rdram, b + game::bone_rec::world_top + 4 * i));
            }
        }
    }
}

// (wrestler): the ended motion's pose, turn and posture
void wrestler_apply_motion_end::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    rdram_write_u8(rdram, w + wr::pose, rdram_read_u8(rdram, w + wr::end_pose));
    call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), rd32(rdram, w + wr::motion_turn)});
    wr32(rdram, w + wr::facing, result(ctx));
    call(rdram, ctx, wrestler_apply_end_posture, {w});
}

// (wrestler): posture bits and height from the end posture 1..3
void wrestler_apply_end_posture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t bits;
    float height;
    switch (rdram_read_u8(rdram, w + wr::end_posture)) {
    case 1: bits = 0x4, height = 90.0f; break;
    case 2: bits = 0x10, height = 0.0f; break;
    case 3: bits = 0x8, height = 90.0f; break;
    default: return;
    }
    wr32(rdram, w + wr::flags_low, (rd32(rdram, w + wr::flags_low) & ~kLowPostures) | bits);
    rdram_write_f32(rdram, w + wr::height, height);
}

// (wrestler) -> 1 when the end pose is 7 or more
void wrestler_update_pose_side::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint8_t pose = rdram_read_u8(rdram, w + wr::end_pose);
    if (pose >= 7 && pose <= 28) {
        const uint32_t low = rd32(rdram, w + wr::flags_low);
        wr32(rdram, w + wr::flags_low, pose % 2 == 0 ? low | kLowPoseSide : low & ~kLowPoseSide);
    }
    set_result_u32(ctx, pose >= 7 ? 1 : 0);
}

// (wrestler, kind 0..8, value as float bits) -> motion id
void wrestler_style_motion_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t kind = uint16_t(gpr_u32(ctx, reg::a1));
    const float value = arg_f32(rdram, ctx, 2);
    const auto answer = [ctx](int32_t id) { set_result_u32(ctx, uint32_t(int32_t(int16_t(id)))); };
    uint32_t slot;
    if (kind > 8 || !record_slot(rdram, w, "wrestler_style_motion_id", slot)) {
        if (kind > 8) std::fprintf(stderr, "[krv][match] wrestler_style_motion_id: kind %u has no motions\n", kind);
        return answer(kNoMotion);
    }
    const uint32_t params = rd32(rdram, w + wr::params);
    const uint32_t style = game::rdram_room(params) >= 0x28 ? rd32(rdram, params + 0x24) : 0;
    // A later style bit overrides an earlier one; with none the first variant.
    uint32_t variant = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (style & (0x4u << i)) variant = i;
    if (kind >= 2) return answer(s16(rdram, data::style_motion_ids + 0x10 + 8 * kind + 2 * variant));

    const uint32_t high = rd32(rdram, w + wr::flags_high);
    if (high & 0x4000u) return answer(kind == 0 ? ((high & 0x8000u) ? 5289 : 5281) : ((high & 0x8000u) ? 5288 : 5280));
    const int32_t part = rdram_read_s8(rdram, data::slot_carry_byte + slot);
    if (index_ok("wrestler_style_motion_id", "injured part", part, 4)) {
        call(rdram, ctx, wrestler_body_part, {w, uint32_t(part)});
        if (result_s32(ctx) < 26)
            return answer(s16(rdram, (kind == 0 ? data::style_motion_ids + 0x10 : data::style_motion_ids + 0x18) +
                                         2 * uint32_t(part)));
    }
    const double low = read_f64(rdram, kind == 0 ? data::style_low0 : data::style_low1);
    const double up = read_f64(rdram, kind == 0 ? data::style_high0 : data::style_high1);
    const int16_t fast = 4962 + int16_t(kind);
    const int16_t ordinary =
        s16(rdram, (kind == 0 ? data::style_motion_ids : data::style_motion_ids + 8) + 2 * variant);
    if (double(value) < low) return answer(ordinary);
    if (double(value) > up) return answer(fast);
    // Between the thresholds the faster motion is kept while 4963 plays (for both kinds).
    answer(s16(rdram, w + wr::motion) == 4963 ? fast : ordinary);
}

// (wrestler, step) -> motion id of the current move's step
void action_animation_number::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t step = arg_s16(ctx, reg::a1);
    const int32_t move = s16(rdram, w + wr::move_number), data_slot = rdram_read_s8(rdram, w + wr::data_slot);
    if (!index_ok("action_animation_number", "move number", move, kMoveBaseCount) ||
        !index_ok("action_animation_number", "data slot", data_slot, 4))
        return set_result_u32(ctx, uint32_t(int32_t(kNoMotion)));
    const int16_t index = int16_t(step + s16(rdram, data::move_base_indices + 2 * uint32_t(move)));
    if (!index_ok("action_animation_number", "animation index", index, anim_map_rec::kEntries))
        return set_result_u32(ctx, uint32_t(int32_t(kNoMotion)));
    const int16_t id =
        int16_t(kAnimationBase + s16(rdram, data::anim_map + anim_map_rec::entries +
                                                anim_map_rec::kBytes * uint32_t(data_slot) + 2 * uint32_t(index)));
    set_result_u32(ctx, uint32_t(int32_t(id)));
}

} // namespace match
