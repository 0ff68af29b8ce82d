// The side approach pair: the leader curves to one of four spots around the other wrestler, by
// the side it comes from, turns to a facing tied to the other's, and plays its motions while the
// other plays the matching ones (one id further), following the handshake bits the leader sets
// in the follower's sub-state.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kCurvePointBytes = 48;
// Each bit matters for one side only: in phase 4 the first replaces the side 1 motion with 5186,
// the second the side 3 motion with 5196.
constexpr uint32_t kAbilitySide1 = 0x200000, kAbilitySide3 = 0x400000;
// The leader sets these bits in the follower's sub-state: kStarted with the optional opening
// motion, kAttack with the main motion, kDone when that motion has run out.
constexpr uint16_t kStarted = 0x1, kAttack = 0x2, kDone = 0x4;
constexpr float kDivisor = 4.0f;

// x and z are an offset in the other wrestler's own frame, and facing is added to that wrestler's
// facing. A quarter turn is 1024 units.
struct Spot {
    float x, z;
    int32_t facing;
};
// Indexed by the result of wrestler_approach_side. Entry 0 stands at z -130 with the other's own
// facing; entry 2 stands at z 150, turned by 2048 to look the opposite way.
constexpr Spot kSpots[4] = {{0.0f, -130.0f, 0}, {-100.0f, -25.0f, 1024}, {0.0f, 150.0f, 2048}, {100.0f, -25.0f, -1024}};

// The bits are ORed in, so kStarted is still there when kAttack arrives; the follower's phase 2
// needs to see both.
void add_sub(uint8_t* rdram, uint32_t w, uint16_t bits) {
    rdram_write_u16(rdram, w + wr::sub_state, sub_state(rdram, w) | bits);
}
uint32_t curve_of(uint32_t slot) { return data::curve_point_sets + kCurvePointBytes * slot; }
uint32_t approach_angle_of(uint32_t slot) { return data::approach_angles + 4u * slot; }

// Fills the three outputs and returns true only if both records and the slot resolve. Callers must
// return at once on false, since o or slot may then be unusable.
bool pair_records(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& o, uint32_t& slot) {
    w = record_at(rd32(rdram, data::act_ctx_current2), routine, "current wrestler");
    o = w != 0 ? record_at(rd32(rdram, data::act_ctx_opponent2), routine, "opponent") : 0;
    return o != 0 && states::slot_of(rdram, w, routine, slot);
}

} // namespace

// (wrestler, angle) -> 0..3: 0 behind it, 2 in front, 1 and 3 the sides
void wrestler_approach_side::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t x = gpr_u32(ctx, reg::a0);
    const int32_t d = states::angle_diff(rdram, ctx, facing(rdram, x), gpr_s32(ctx, reg::a1));
    const int32_t size = d < 0 ? -d : d;
    // The limits 512 and 1536 themselves count as sides. A difference of -1000 has size 1000 and
    // gives side 1, +1000 gives side 3, and 1600 of either sign gives 2.
    int32_t side = size > 1536 ? 2 : size < 512 ? 0 : d < 0 ? 1 : 3;
    if (pose_side(rdram, x)) side = (side + 2) & 3;
    set_result_u32(ctx, uint32_t(side));
}

// The leader's curve to its spot, its turn and its motions
void move_side_approach::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, o, slot;
    if (!pair_records(rdram, "move_side_approach", w, o, slot)) return;
    // Read before the switch, so it is out of date once phase 1 stores a new side. Phase 2, which
    // can be entered by falling through, reads the field again; phase 4 runs in a later call and
    // can use this value.
    const int16_t side = s16(rdram, w + wr::side_index);
    switch (phase(rdram, w)) {
    case 0:
        states::set_motion(rdram, ctx, w, (high(rdram, w) & kHighLeadMark) ? 5091 : 5216, 3);
        set_phase(rdram, w, 1);
        return;
    case 1: {
        const int32_t s =
            int32_t(call(rdram, ctx, wrestler_approach_side, {o, rd32(rdram, data::opp_measure + polar_rec::angle)})) &
            3;
        w16(rdram, w + wr::side_index, s);
        Spot spot = kSpots[s];
        int32_t angle = int32_t(call(rdram, ctx, angle_add, {uint32_t(spot.facing), uint32_t(facing(rdram, o))}));
        // With this pose the spot is mirrored through the other wrestler and the facing turned by
        // half a circle: entry 0 becomes z +130 and its angle gains 2048.
        if (pose_side(rdram, o)) {
            spot.x = -spot.x, spot.z = -spot.z;
            angle = int32_t(call(rdram, ctx, angle_add, {uint32_t(angle), 2048}));
        }
        // Kept per slot because phase 2 turns toward this angle over several calls, after the
        // local value is gone.
        wr32(rdram, approach_angle_of(slot), uint32_t(angle));
        {
            StackFrame frame = StackFrame::with_records(ctx, 0x20);
            const uint32_t offset = frame.at(0), target = frame.at(0x10);
            rdram_write_f32(rdram, offset, spot.x);
            rdram_write_f32(rdram, offset + 4, 0.0f);
            rdram_write_f32(rdram, offset + 8, spot.z);
            // The offset is turned by the other's facing and applied to its position, and the
            // resulting target is what the curve is laid to.
            call(rdram, ctx, vec_rotate_offset, {o + wr::position, offset, uint32_t(facing(rdram, o)), target});
            call(rdram, ctx, wrestler_curve_setup, {o, w, target, curve_of(slot)});
        }
        set_phase(rdram, w, 2);
        [[fallthrough]];
    }
    case 2: {
        const int16_t s = s16(rdram, w + wr::side_index);
        call_stacked(rdram, ctx, wrestler_clamp_to_area_with_curve, {w, o, fbits(kDivisor), curve_of(slot), kPartMask});
        // The results of the curve step and the turn are added. Only a sum of 2, together with a
        // finished motion, ends the approach; otherwise this phase repeats.
        const int32_t r = int32_t(call(rdram, ctx, wrestler_curve_step, {w, curve_of(slot)})) +
                          int32_t(turn_toward(rdram, ctx, w, rdram_read_s32(rdram, approach_angle_of(slot)), 113));
        if (r != 2 || !motion_over(rdram, w)) return;
        // Without the pose the opening motion is skipped and kStarted stays unset, so the follower
        // goes from its phase 0 straight to waiting for the main motion.
        if (!pose_side(rdram, o)) {
            set_phase(rdram, w, 4);
            return redispatch(rdram, w);
        }
        // Ids go up in twos to leave the odd one to the follower: side 3 gives 5136 here and 5137
        // there.
        states::set_motion(rdram, ctx, w, 5130 + 2 * s, 0);
        add_sub(rdram, o, kStarted);
        set_phase(rdram, w, 3);
        return;
    }
    case 3:
        if (!motion_over(rdram, w)) return;
        redispatch(rdram, w);
        set_phase(rdram, w, 4);
        return;
    case 4: {
        add_sub(rdram, o, kAttack);
        const uint32_t abilities = branches::abilities(rdram, w);
        // Sides 0 to 3 give 5146, 5156, 5166 and 5176 unless an ability bit replaces the motion
        // below.
        int32_t m = 5146 + 10 * side;
        if (side == 1 && (abilities & kAbilitySide1)) m = 5186;
        if (side == 3 && (abilities & kAbilitySide3)) m = 5196;
        states::set_motion(rdram, ctx, w, m, 0);
        set_phase(rdram, w, 5);
        return;
    }
    case 5:
        call(rdram, ctx, wrestler_clamp_to_area_pair, {w, o, fbits(kDivisor), kPartMask});
        if (frames_left(rdram, w) >= 1) return;
        add_sub(rdram, o, kDone);
        states::change_action(rdram, ctx, w, kActionHoldLead);
        return;
    default: return;
    }
}

// The other wrestler plays the leader's motions one id further
void move_side_approach_follow::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, o, slot;
    if (!pair_records(rdram, "move_side_approach_follow", w, o, slot)) return;
    const uint16_t bits = sub_state(rdram, w);
    // Taken from the leader's current motion on each call, so it is only meaningful once a
    // handshake bit says that the leader has begun the matching motion.
    const int32_t paired = s16(rdram, o + wr::motion) + 1;
    switch (phase(rdram, w)) {
    case 0:
        set_high(rdram, w, kHighProtected);
        // Tested before kStarted, so a leader already at its main motion is not answered with the
        // opening one.
        if (bits & kAttack) {
            set_phase(rdram, w, 2);
            return redispatch(rdram, w);
        }
        if (bits & kStarted) {
            states::set_motion(rdram, ctx, w, paired, 6);
            set_phase(rdram, w, 1);
        }
        return;
    case 1:
        if (frames_left(rdram, w) >= 1) return;
        call(rdram, ctx, wrestler_update_pose_side, {w});
        apply_motion_end(rdram, ctx, w);
        set_phase(rdram, w, 2);
        return redispatch(rdram, w);
    case 2:
        if (!(bits & kAttack)) return;
        // The last argument is 1 when the opening motion was announced and 6 when the follower
        // comes to the main motion without it.
        states::set_motion(rdram, ctx, w, paired, (bits & kStarted) ? 1 : 6);
        set_phase(rdram, w, 3);
        return;
    case 3:
        if (bits & kDone) states::change_action(rdram, ctx, w, kActionHoldTaken);
        return;
    default: return;
    }
}

} // namespace match
