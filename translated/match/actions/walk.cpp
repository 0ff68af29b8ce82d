// Moving wrestlers over the ground: the shift of the root with every body point, the walking
// speed by style level (lowered by an injured leg), two ring queries of the walk, the walk by the
// pad's directions with its push of a dazed target, and the walk of a wrestler holding a partner.
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kLegLists[3] = {data::leg_thresholds_1, data::leg_thresholds_2,
                                   data::leg_thresholds_3}; // style levels 1..3
// Entries each list holds before the next one starts (level 3's ends at the speed table).
constexpr uint32_t kLegListEntries[3] = {2, 4, 4};
constexpr uint32_t kSpeedLevels = 4;
constexpr uint32_t kDirectionCount = 9;
constexpr uint32_t kParamsStyleLevel = 4;
constexpr int16_t kMotionAxisStand = 5370, kMotionAxisStep = 5384, kMotionPush = 4949;
constexpr int32_t kPushFacing = 23, kPushStick = 257, kPairTurn = 34;

uint32_t high(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_high); }
uint32_t low(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_low); }
void set_high(uint8_t* rdram, uint32_t w, uint32_t v) { wr32(rdram, w + wr::flags_high, v); }

void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t value) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), value});
}
int32_t style_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t kind, float distance) {
    return int32_t(call(rdram, ctx, wrestler_style_motion_id, {w, kind, fbits(distance)}));
}
int32_t separate(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t excluded) {
    return int32_t(call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(excluded), 2}));
}
uint32_t clamp(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(1.0f), 0, 2});
    return result(ctx);
}
int32_t dir8(uint8_t* rdram, RegisterContext* ctx, uint16_t buttons) {
    return int32_t(call(rdram, ctx, input_dir8_index, {buttons}));
}
// The direction angle of an eight-way index; the index routine answers 0..8.
int32_t direction_angle(const uint8_t* rdram, int32_t d) {
    if (!index_ok("act_walk_by_input", "direction index", d, kDirectionCount)) d = 0;
    return rdram_read_s32(rdram, data::ai_octant_angles - 4 + 4u * uint32_t(d));
}
int32_t delta_size(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(a), uint32_t(b)}));
    return d < 0 ? -d : d;
}
int32_t facing(const uint8_t* rdram, uint32_t w) { return rdram_read_s32(rdram, w + wr::facing); }

// The axis-bound step: each held direction overwrites its axis, so down wins over up and left
// over right.
void axis_step(uint16_t buttons, float s, float& x, float& z) {
    x = 0.0f, z = 0.0f;
    if (buttons & kButtonUp) z = s;
    if (buttons & kButtonRight) x = s;
    if (buttons & kButtonDown) z = -s;
    if (buttons & kButtonLeft) x = -s;
}

// The style level of the parameter block, kept to the levels that have a threshold list.
int32_t style_level(const uint8_t* rdram, uint32_t w) {
    const uint32_t params = rd32(rdram, w + wr::params);
    if (game::rdram_room(params) <= kParamsStyleLevel) {
        std::fprintf(stderr, "[krv][match] wrestler_move_speed: parameter block %08X is not in memory; style level 1\n",
                     params);
        return 1;
    }
    const int32_t level = rdram_read_u8(rdram, params + kParamsStyleLevel);
    if (level >= 1 && level <= 3) return level;
    const int32_t kept = level < 1 ? 1 : 3;
    std::fprintf(stderr, "[krv][match] wrestler_move_speed: style level %d has no threshold list; level %d\n", level,
                 kept);
    return kept;
}

} // namespace

void move_wrestler_xz(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float x, float z) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t v = frame.at(0);
    rdram_write_f32(rdram, v, x);
    rdram_write_f32(rdram, v + 4, 0.0f);
    rdram_write_f32(rdram, v + 8, z);
    call(rdram, ctx, wrestler_move_by, {w, v});
}

// (wrestler, vector): the root and body points 1..19 of both arrays move by the
// vector's x and z; point 0 and every height stay
void wrestler_move_by::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    const float x = rd_f(rdram, v), z = rd_f(rdram, v + 8);
    const auto shift = [&](uint32_t p) {
        rdram_write_f32(rdram, p, rd_f(rdram, p) + x);
        rdram_write_f32(rdram, p + 8, rd_f(rdram, p + 8) + z);
    };
    shift(w + wr::position);
    for (uint32_t j = 1; j < 20; ++j) {
        shift(w + 0x50 + 16 * j);
        shift(w + wr::parts2 + 16 * j);
    }
}

// (wrestler, speed pair or 0, kind) -> f0 the speed of the kind
void wrestler_move_speed::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), pair = gpr_u32(ctx, reg::a1);
    const int32_t kind = arg_s16(ctx, reg::a2);
    const int32_t style = style_level(rdram, w);
    const uint32_t list = kLegLists[style - 1];
    int32_t level = style;
    // Every threshold the leg value is below costs a level; the slowest level is the floor.
    for (uint32_t i = 0; i < kLegListEntries[style - 1] && level > 0; ++i) {
        const int32_t leg = int32_t(call(rdram, ctx, wrestler_body_part, {w, 3}));
        if (!(leg < rdram_read_s16(rdram, list + 2 * i))) break;
        --level;
    }
    static_assert(kSpeedLevels == 4);
    float approach = rd_f(rdram, data::walk_speeds + 8u * uint32_t(level)),
          retreat = rd_f(rdram, data::walk_speeds + 8u * uint32_t(level) + 4);
    if (kind == 2) {
        approach = float(double(approach) * 2.0);
        retreat = float(double(retreat) * 2.0);
    } else if (kind == 3 || kind == 4) {
        approach = 1.5f;
    }
    if (pair != 0) {
        rdram_write_f32(rdram, pair, approach);
        rdram_write_f32(rdram, pair + 8, retreat);
    }
    if (low(rdram, w) & kLowApron) {
        if (kind == 0)
            approach = 3.0f;
        else if (kind == 2)
            approach = 12.0f;
    }
    if (kind == 5) approach = 8.0f;
    set_result_f32(ctx, approach);
}

// (wrestler, direction bits) -> 0 neither mask of its ring side, 1 along
// the side, 2 only across it
void wrestler_motion_dir_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t bits = uint16_t(gpr_u32(ctx, reg::a1));
    const int32_t side = rdram_read_s16(rdram, w + wr::ring_side);
    if (!index_ok("wrestler_motion_dir_check", "ring side", side, 4)) return set_result_u32(ctx, 0);
    const uint16_t along = rdram_read_u16(rdram, data::along_masks + 2u * uint32_t(side));
    const uint16_t across = rdram_read_u16(rdram, data::across_masks + 2u * uint32_t(side));
    if ((bits & (along | across)) == 0) return set_result_u32(ctx, 0);
    set_result_u32(ctx, (bits & along) ? 1 : 2);
}

// (wrestler, corner 0..3) -> angle from the body centre to the corner
void wrestler_angle_to_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t corner;
    if (!index_arg(ctx, reg::a1, "wrestler_angle_to_corner", "corner", 4, corner)) return set_result_u32(ctx, 0);
    const uint32_t c = data::ring_corner_points + 8 * corner;
    const float x = rd_f(rdram, c) - rd_f(rdram, w + wr::centre),
                z = rd_f(rdram, c + 4) - rd_f(rdram, w + wr::centre + 8);
    call_ff(rdram, ctx, angle_of_vector, x, z);
}

// (wrestler, other, buttons, mode 0 normal / 1 slow, distance at sp+0x10)
// -> the area-limit bits of the frame's last clamp
void act_walk_by_input::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t mode = arg_s16(ctx, reg::a3);
    const float distance = arg_f32(rdram, ctx, 4);
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t pair = frame.at(0);

    if ((buttons & kButtonDirs) == 0) {
        set_high(rdram, w, high(rdram, w) & ~kHighPushing);
        call(rdram, ctx, act_try_side_hold, {w, 0, 0, 0});
        separate(rdram, ctx, w, -1);
        if (mode == 0) {
            if (low(rdram, w) & kLowApron)
                set_motion(rdram, ctx, w, kMotionAxisStand, 0);
            else
                set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 1, distance), 3);
        }
        set_result_u32(ctx, clamp(rdram, ctx, w));
        return;
    }

    if (low(rdram, w) & kLowApron) {
        call(rdram, ctx, wrestler_move_speed, {w, pair, 0});
        float x, z;
        axis_step(buttons, fpr_f32(ctx, 0), x, z);
        move_wrestler_xz(rdram, ctx, w, x, z);
        const bool along = int32_t(call(rdram, ctx, wrestler_motion_dir_check, {w, buttons})) != 0;
        set_motion(rdram, ctx, w, along ? kMotionAxisStep : kMotionAxisStand, 0);
        separate(rdram, ctx, w, -1);
        set_result_u32(ctx, clamp(rdram, ctx, w));
        return;
    }

    call(rdram, ctx, wrestler_move_speed, {w, pair, 0});
    const float a = rd_f(rdram, pair), r = rd_f(rdram, pair + 8);
    const float ox = rd_f(rdram, o + wr::centre), oz = rd_f(rdram, o + wr::centre + 8);
    const float wx = rd_f(rdram, w + wr::centre), wz = rd_f(rdram, w + wr::centre + 8);
    // Toward the other wrestler along an axis at the approach speed; any other step (level
    // included) at the retreat speed.
    float x = 0.0f, z = 0.0f;
    if (buttons & kButtonUp) z = oz > wz ? a : r;
    if (buttons & kButtonRight) x = ox > wx ? a : r;
    if (buttons & kButtonDown) z = oz < wz ? -a : -r;
    if (buttons & kButtonLeft) x = ox < wx ? -a : -r;
    const int32_t d = dir8(rdram, ctx, buttons);
    if (d % 2 == 0) {
        x = float(double(x) * read_f64(rdram, data::walk_diag_x));
        z = float(double(z) * read_f64(rdram, data::walk_diag_z));
    }
    if (mode == 1) {
        x = float(double(x) / 2.5);
        z = float(double(z) / 2.5);
    }
    const int32_t wanted = direction_angle(rdram, d);

    if (high(rdram, w) & kHighPushing) {
        if (delta_size(rdram, ctx, facing(rdram, w), wanted) < kPushStick &&
            rdram_read_s16(rdram, o + wr::action) == kActionDazed) {
            x = float(double(x) / 2.0);
            z = float(double(z) / 2.0);
            move_wrestler_xz(rdram, ctx, w, x, z);
            move_wrestler_xz(rdram, ctx, o, x, z);
        } else {
            set_high(rdram, w, high(rdram, w) & ~kHighPushing);
            move_wrestler_xz(rdram, ctx, w, x, z);
            set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 0, distance), 1);
        }
    } else {
        move_wrestler_xz(rdram, ctx, w, x, z);
        if (mode == 0) {
            const int32_t first = separate(rdram, ctx, w, -1);
            if (first == rdram_read_s8(rdram, w + wr::target) &&
                rdram_read_s16(rdram, o + wr::action) == kActionDazed && (high(rdram, w) & kHighProp) == 0) {
                StackFrame polar_frame = StackFrame::with_records(ctx, 16);
                const uint32_t polar = polar_frame.at(0);
                call(rdram, ctx, vec_polar_xz, {w + wr::centre, o + wr::centre, polar});
                const int32_t toward = rdram_read_s32(rdram, polar + 0x0C);
                if (delta_size(rdram, ctx, facing(rdram, w), toward) < kPushFacing &&
                    delta_size(rdram, ctx, facing(rdram, w), wanted) < kPushStick)
                    set_high(rdram, w, high(rdram, w) | kHighPushing);
            }
            if (high(rdram, w) & kHighPushing)
                set_motion(rdram, ctx, w, kMotionPush, 1);
            else
                set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 0, distance), 3);
        }
    }
    set_result_u32(ctx, clamp(rdram, ctx, w));
}

// (wrestler, partner, buttons): the partner follows the wrestler's net
// movement and both turn with A and B
void act_walk_pair_by_input::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    const float kept_x = rd_f(rdram, w + wr::position), kept_z = rd_f(rdram, w + wr::position + 8);
    if (buttons & kButtonDirs) {
        call(rdram, ctx, wrestler_move_speed, {w, 0, 3});
        float x, z;
        axis_step(buttons, fpr_f32(ctx, 0), x, z);
        if (dir8(rdram, ctx, buttons) % 2 == 0) {
            x = float(double(x) * read_f64(rdram, data::pair_walk_diag_x));
            z = float(double(z) * read_f64(rdram, data::pair_walk_diag_z));
        }
        move_wrestler_xz(rdram, ctx, w, x, z);
    }
    separate(rdram, ctx, w, int32_t(rdram_read_u8(rdram, p + wr::slot)));
    clamp(rdram, ctx, w);
    move_wrestler_xz(rdram, ctx, p, rd_f(rdram, w + wr::position) - kept_x, rd_f(rdram, w + wr::position + 8) - kept_z);
    call(rdram, ctx, wrestler_clamp_to_area_pair, {p, w, fbits(1.0f), 2});
    int32_t turn = 0;
    if (buttons & kButtonA) turn += kPairTurn;
    if (buttons & kButtonB) turn -= kPairTurn;
    wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), uint32_t(turn)}));
    wr32(rdram, p + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, p)), uint32_t(turn)}));
}

} // namespace match
