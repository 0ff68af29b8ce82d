// The short glide that brings a wrestler to an exact spot and facing before a move's animation
// takes over: a plan that fixes the target, the facing and the frame count by the wrestler's
// action, and a step that moves it (and a wrestler carried along) there a frame at a time.
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kStateWord = 0x24, kFlagWord = 0x28, kMoveByte = 0x397;
constexpr uint32_t kPartnerBit8 = 0x100, kFlag91 = 0x800;
constexpr uint16_t kDirUp = 0x800, kDirRight = 0x100, kDirDown = 0x400, kDirLeft = 0x200;
constexpr float kPull = 125.0f;

// The target comes in one of two forms: tx and tz as they stand, or a point d away from base in
// direction a. Facing and frames serve both. A plan that fill rejects is dropped whole, so
// half-set fields do no harm.
struct Plan {
    bool direct = false;
    float tx = 0, tz = 0; // direct target
    uint32_t base = 0;    // offset form: base point's record
    float d = 0;
    int32_t a = 0;
    int32_t facing = 0;
    int32_t frames = 0;
};

// Sets the coordinate of side s to v (sides 0 and 2 the z, 1 and 3 the x; 2 and 3 negative).
void side_coordinate(Plan& p, int32_t s, float v, bool signed_by_side) {
    // With signed_by_side false, v is taken with the sign it already has, as for the table values
    // of action 90.
    const float sign = signed_by_side && (s == 2 || s == 3) ? -1.0f : 1.0f;
    // Only one axis is written. Callers run own_centre first so that the other keeps the
    // wrestler's own coordinate.
    if (s == 0 || s == 2)
        p.tz = sign * v;
    else
        p.tx = sign * v;
}

// One of the four wrestler records, else one line naming what was handed.
bool is_record(uint32_t w, const char* what) {
    // The partner's fields are read straight from this address, so a nonzero value is not enough:
    // it must equal one of the four record addresses.
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (w == wrestler(slot)) return true;
    std::fprintf(stderr, "[krv][match] wrestler_glide_plan: %s 0x%08X is no wrestler record\n", what, w);
    return false;
}

// No bound is checked here; each caller has passed its index through need_side first.
int32_t word4(const uint8_t* rdram, uint32_t table, int32_t i) {
    return rdram_read_s32(rdram, table + 4u * uint32_t(i));
}

// Fills the plan from the wrestler's action; false when the action has no spot to glide to.
bool fill(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t partner, Plan& p) {
    static constexpr const char* kName = wrestler_glide_plan.name;
    const int16_t action = s16(rdram, w + wr::action);
    const int32_t s = s16(rdram, w + wr::side_index);
    const auto need_partner = [&]() {
        if (partner != 0) return is_record(partner, "partner");
        if (partner == 0) std::fprintf(stderr, "[krv][match] %s: action %d needs a partner\n", kName, action);
        return false;
    };
    const auto need_side = [&](int32_t side) { return index_ok(kName, "side index", side, 4); };
    const auto own_centre = [&]() {
        p.direct = true;
        p.tx = rdram_read_f32(rdram, w + wr::centre);
        p.tz = rdram_read_f32(rdram, w + wr::centre + 8);
    };
    // Puts the spot d along the partner's facing and turns the wrestler half a turn from it, so
    // the two face each other. It reads the partner's record, so need_partner must pass first.
    // Actions 106 and 119 overwrite parts of the result afterwards.
    const auto in_front = [&](uint32_t base_field, float d) {
        p.base = partner + base_field;
        p.d = d;
        p.a = rdram_read_s32(rdram, partner + wr::facing);
        p.facing = int32_t(call(rdram, ctx, angle_add, {uint32_t(p.a), 2048}));
        p.frames = 6;
    };
    switch (action) {
    case 9:
    case 114:
        if (!need_side(s)) return false;
        // The base is a fixed corner point, not a wrestler; the spot lies off it along one
        // diagonal heading, and the wrestler faces along the other table's.
        p.base = data::ring_corner_points + 8u * uint32_t(s);
        p.d = rdram_read_f32(rdram, action == 9 ? data::offset_distance_9 : data::offset_distance_114);
        p.a = word4(rdram, data::diag_alt_headings, s);
        p.facing = word4(rdram, data::diag_run_headings, s);
        p.frames = action == 9 ? 8 : 10;
        return true;
    case 12:
    case 14: {
        own_centre();
        p.facing = rdram_read_s32(rdram, w + wr::facing);
        // The glide lasts as long as the motion. A count of 0 is allowed here, since the plan's
        // body raises it to 1.
        p.frames = rdram_read_u8(rdram, w + wr::frame_count);
        uint32_t slot;
        if (!slot_of(rdram, w, kName, slot)) return false;
        const uint16_t dir = rdram_read_u16(rdram, data::grapple_followup_input + 2u * slot);
        // Copies taken before the edits, so each test below sees the wrestler's real position and
        // not a coordinate already pulled to 125.
        const double x = double(p.tx), z = double(p.tz);
        // Sides 0 and 2 fix z, so the pull runs along x; on 1 and 3 it runs along z. With no
        // matching direction held, or the limit not passed, the target stays at the body centre.
        if (s == 0 || s == 2) {
            if ((dir & kDirLeft) && x < read_f64(rdram, data::pull_low_x)) p.tx = -kPull;
            if ((dir & kDirRight) && x > read_f64(rdram, data::pull_high_x)) p.tx = kPull;
        } else if (s == 1 || s == 3) {
            if ((dir & kDirDown) && z < read_f64(rdram, data::pull_low_z)) p.tz = -kPull;
            if ((dir & kDirUp) && z > read_f64(rdram, data::pull_high_z)) p.tz = kPull;
        }
        return true;
    }
    case 70:
        if (!need_partner()) return false;
        return in_front(wr::centre, 130.0f), true;
    case 71: {
        if (!need_partner()) return false;
        const uint8_t m = rdram_read_u8(rdram, w + kMoveByte);
        float d;
        // The move byte picks the distance. Values outside the three ranges, such as 0, 60 or 100,
        // are reported and no glide is planned.
        if (m >= 136 && m <= 144)
            d = 100.0f;
        else if (m >= 1 && m <= 58)
            d = 73.5f;
        else if (m >= 61 && m <= 71)
            d = 53.5f;
        else {
            std::fprintf(stderr, "[krv][match] %s: move byte %u of action 71 has no distance\n", kName, m);
            return false;
        }
        return in_front(wr::centre, d), true;
    }
    case 75:
        if (!need_partner()) return false;
        return in_front(wr::centre, 80.0f), true;
    case 84:
        if (!need_partner()) return false;
        // Measured from the partner's position field, where action 85 uses the body centre at the
        // same distance.
        return in_front(wr::position, 100.0f), true;
    case 85:
        if (!need_partner()) return false;
        return in_front(wr::centre, 100.0f), true;
    case 89:
    case 91:
    case 93:
    case 116: {
        if (!need_side(s)) return false;
        own_centre();
        const float v = action == 89 ? 173.0f : action == 91 ? 174.0f : action == 93 ? 183.0f : 442.0f;
        // For action 93 on side 2 this gives z = -183 with x left at the body centre; on side 1 it
        // gives x = 183 with z left alone.
        side_coordinate(p, s, v, true);
        // Only action 91 looks at the flag. Without it the wrestler takes the side's facing angle;
        // the other three actions use the run headings in either case.
        const bool first = action != 91 || (rd32(rdram, w + kFlagWord) & kFlag91) != 0;
        p.facing = word4(rdram, first ? data::side_run_headings : data::side_facing_angles, s);
        p.frames = action == 93 ? 7 : 6;
        return true;
    }
    case 90:
        if (!need_side(s)) return false;
        own_centre();
        side_coordinate(p, s, rdram_read_f32(rdram, data::side_coords_90 + 4u * uint32_t(s)), false);
        p.facing = word4(rdram, data::side_facing_angles, s);
        p.frames = 6;
        return true;
    case 106:
        if (!need_partner()) return false;
        in_front(wr::position, 73.0f);
        // Replaces the half turn from in_front: the wrestler looks the same way as the partner.
        p.facing = p.a;
        return true;
    case 115: {
        if (!need_partner() || !need_side(s)) return false;
        // One bit of the partner's state picks both the spot table and the heading table, so the
        // two must be kept in step. The side index is the wrestler's own.
        const bool set = (rd32(rdram, partner + kStateWord) & kPartnerBit8) != 0;
        const uint32_t spot = (set ? data::spots_115_partner_set : data::spots_115_partner_clear) + 8u * uint32_t(s);
        p.direct = true;
        p.tx = rdram_read_f32(rdram, spot);
        p.tz = rdram_read_f32(rdram, spot + 4);
        p.facing = word4(rdram, set ? data::diag_run_headings : data::diag_alt_headings, s);
        p.frames = 6;
        return true;
    }
    case 119: {
        if (!need_partner()) return false;
        in_front(wr::centre, 80.0f);
        p.frames = 8;
        // Past phase 1 the direction and facing come from the partner's side instead of its
        // facing; base point, distance and the 8 frames stay. That side is a table index and so
        // needs its own check.
        if (s16(rdram, w + wr::phase) > 1) {
            const int32_t ps = s16(rdram, partner + wr::side_index);
            if (!need_side(ps)) return false;
            p.a = word4(rdram, data::diag_alt_headings, ps);
            p.facing = word4(rdram, data::diag_run_headings, ps);
        }
        return true;
    }
    default: std::fprintf(stderr, "[krv][match] %s: action %d has no glide\n", kName, action); return false;
    }
}

} // namespace

// (wrestler, partner or 0): target, facing and frames by the action; the root
// comes to the body centre. An action with nothing to plan leaves the glide as it was.
void wrestler_glide_plan::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), partner = gpr_u32(ctx, reg::a1);
    if (!is_record(w, "wrestler")) return;
    Plan p;
    if (!fill(rdram, ctx, w, partner, p)) return;
    // A motion of no frames would divide by 0: the glide then takes one frame.
    if (p.frames <= 0) p.frames = 1;
    StackFrame frame = StackFrame::with_records(ctx, 0x20);
    const uint32_t target = frame.at(0), offset = frame.at(0x10);
    // Must come before the step is worked out, because vec_step_xz starts from the position this
    // call changes. The plan has already read its body centres by then.
    call(rdram, ctx, wrestler_recenter_on_body, {w});
    if (p.direct) {
        rdram_write_f32(rdram, target, p.tx);
        rdram_write_f32(rdram, target + 8, p.tz);
    } else {
        rdram_write_f32(rdram, offset, 0.0f);
        // The offset lies wholly on z, so rotating it by a turns d into a distance in that
        // direction.
        rdram_write_f32(rdram, offset + 8, p.d);
        call(rdram, ctx, vec_rotate_offset, {p.base, offset, uint32_t(p.a), target});
    }
    // Written after both forms, so it also replaces any height the rotation stored.
    rdram_write_f32(rdram, target + 4, 0.0f);
    call(rdram, ctx, vec_step_xz, {w + wr::position, target, uint32_t(p.frames), w + wr::displacement});
    const int32_t turn = int32_t(call(rdram, ctx, angle_delta, {uint32_t(p.facing), rd32(rdram, w + wr::facing)}));
    // Whole-number division drops the remainder: a turn of 1000 over 6 frames is 166 a frame, 996
    // in all.
    wr32(rdram, w + wr::turn_step, uint32_t(turn / p.frames));
    // Displacement, turn step and this counter are all that wrestler_glide_step needs, so the plan
    // must run before the first step.
    w16(rdram, w + wr::counter, p.frames);
}

// (wrestler, carried wrestler or 0) -> 1 once the glide is over
void wrestler_glide_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), carried = gpr_u32(ctx, reg::a1);
    const int16_t left = s16(rdram, w + wr::counter);
    if (left > 0) {
        call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
        // The carried wrestler gets the same displacement and so keeps its offset from the
        // carrier; its facing is not turned.
        if (carried != 0) call(rdram, ctx, wrestler_move_by, {carried, w + wr::displacement});
        wr32(rdram, w + wr::facing,
             call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), rd32(rdram, w + wr::turn_step)}));
    }
    // The result turns 1 on the call that makes the last move: a plan of 6 frames reports its end
    // on the sixth call. Later calls move nothing, still count down and keep returning 1.
    const int16_t now = int16_t(left - 1);
    w16(rdram, w + wr::counter, now);
    set_result_u32(ctx, now <= 0 ? 1 : 0);
}

} // namespace match
