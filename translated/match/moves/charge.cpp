// The charge: the attacker drives its opponent across the ring into a corner post or against the
// ring side it faces, turning first with the opponent held in front at the starting distance,
// then running with it until the pair arrives, and finishing with an impact. The attacker's
// selected move steers the target, the direction and the speed, and which side sees the arrival.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

// Two state routines, one run for the driving wrestler and one for the driven, step through phases
// 0 to 3: set-up, turn, run and impact. They meet in the attacker's sub-state bits: the side that
// detects the arrival sets kArrived, the attacker answers with kImpact, and that bit lets the
// defender leave its run. kReversed instead sends both into the paired actions. The starting
// distance is kept in a 16-byte record per attacker slot, and the target corner or side in
// side_index, so phase 0 has to run before the others can use them.
constexpr uint32_t kPairRecBytes = 16, kPairOffsetX = 0x0, kPairDistance = 0x8, kPairFacing = 0xC;
// Bits of the attacker's move flag word, which the defender's routine reads from the attacker too.
// kMoveDouble passes mode 2 instead of 0 to wrestler_move_speed.
constexpr uint32_t kMoveCorner = 0x2000, kMoveBackwards = 0x40000, kMoveDouble = 0x20000, kMoveDefenderSees = 0x80000;
// These bits live in the attacker's sub_state, even where the defender's routine sets or tests
// them.
constexpr uint16_t kArrived = 0x1, kImpact = 0x2, kReversed = 0x8, kUncoupled = 0x40;
constexpr uint32_t kRunVariant = 0x39B, kImpactClampSkip = 0x36A, kReactionValue = 0x3C, kMoveValue = 0x398;
// For this character number the corner comes from its own ring side, and the pair is not held
// together on the way.
constexpr int16_t kUncoupledCharacter = 0x402;

uint32_t move_flags(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kMoveFlags); }
void add_sub(uint8_t* rdram, uint32_t w, uint16_t bits) {
    rdram_write_u16(rdram, w + wr::sub_state, sub_state(rdram, w) | bits);
}
int16_t target_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::side_index); }

int32_t corner_angle(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t corner) {
    return int32_t(call(rdram, ctx, wrestler_angle_to_corner, {w, uint32_t(corner)}));
}
int32_t turned(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t by) {
    return int32_t(call(rdram, ctx, angle_add, {uint32_t(a), uint32_t(by)}));
}
uint32_t clamp_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p) {
    return call(rdram, ctx, wrestler_clamp_to_area_pair, {w, p, fbits(1.0f), 2});
}
// `w` plays the motion while `of` is the wrestler whose move supplies it. The defender passes the
// attacker as `of`, so both play steps of one move.
void start_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t of, uint32_t step, uint32_t mode) {
    states::set_motion(rdram, ctx, w, animation(rdram, ctx, of, step), mode);
}
void restart_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t of, uint32_t step, uint32_t mode) {
    call(rdram, ctx, wrestler_restart_motion, {w, uint32_t(animation(rdram, ctx, of, step)), mode});
}
// The corner found must be the chosen one, so passing within range of another corner does not end
// the run.
bool in_corner(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    return int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 1})) == target_of(rdram, w);
}
// The outward push bits of the pair's target side; a side outside 0..3 has none.
uint16_t outward(const uint8_t* rdram, int32_t side, const char* routine) {
    return branches::dirs_at(rdram, data::quarter_outward_dirs, side, routine);
}
void clamp_in_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p) {
    if (rdram_read_u8(rdram, w + kImpactClampSkip) == 1) return;
    call_stacked(rdram, ctx, wrestler_clamp_to_area_in_motion, {w, p, 0, fbits(4.0f), 0, 2});
}

// The corners that participants other than the pair hold, as bits 0..3.
uint32_t occupied_corners(const uint8_t* rdram, uint32_t w, uint32_t p) {
    uint32_t taken = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t r = wrestler(slot);
        if (r == w || r == p || s16(rdram, r + wr::character) == -1) continue;
        const int16_t act = s16(rdram, r + wr::action);
        const uint32_t l = low(rdram, r);
        const uint16_t control = rdram_read_u16(rdram, r + wr::control);
        // Action 19 holds a corner by itself. Otherwise the ring flag is needed, with either
        // action 11 and control bit 0x8, or the running flag and both bits of 0x28.
        const bool holds =
            act == 19 ||
            ((l & kLowRing) && ((act == 11 && (control & 0x8)) || ((l & kLowRunning) && (control & 0x28) == 0x28)));
        const int16_t corner = target_of(rdram, r);
        // The range test keeps the shift within bits 0..3; corner 2, for instance, sets 0x4.
        if (holds && corner >= 0 && corner < 4) taken |= 1u << corner;
    }
    return taken;
}

// The attacker's turn and the opponent held in front of it at the starting distance.
void couple(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p, uint32_t rec) {
    // Leaving here also skips the facing step below, so an uncoupled attacker does not turn in
    // this phase.
    if (sub_state(rdram, w) & kUncoupled) return;
    clamp_pair(rdram, ctx, w, p);
    // Each call adds one turn step, and 2048 is half a turn, so the opponent is kept facing the
    // attacker.
    const int32_t f = turned(rdram, ctx, facing(rdram, w), rdram_read_s32(rdram, w + kTurnStep));
    wr32(rdram, w + wr::facing, uint32_t(f));
    wr32(rdram, p + wr::facing, uint32_t(turned(rdram, ctx, f, 2048)));
    // The offset (x, 0, distance) is rotated by the new facing around the attacker's position.
    // With facing 0 and distance 50 the spot lies 50 along +z from the attacker. The opponent is
    // then moved by the difference in x and z, its height left alone.
    StackFrame frame = StackFrame::with_records(ctx, 0x20);
    const uint32_t offset = frame.at(0), spot = frame.at(0x10);
    rdram_write_f32(rdram, offset, rd_f(rdram, rec + kPairOffsetX));
    rdram_write_f32(rdram, offset + 4, 0.0f);
    rdram_write_f32(rdram, offset + 8, rd_f(rdram, rec + kPairDistance));
    call(rdram, ctx, vec_rotate_offset, {w + wr::position, offset, uint32_t(f), spot});
    move_wrestler_xz(rdram, ctx, p, rd_f(rdram, spot) - rd_f(rdram, p + wr::position),
                     rd_f(rdram, spot + 8) - rd_f(rdram, p + wr::position + 8));
}

bool pair_records(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& p, uint32_t& slot) {
    w = record_at(rd32(rdram, data::act_ctx_current2), routine, "current wrestler");
    p = w != 0 ? record_at(rd32(rdram, data::act_ctx_opponent2), routine, "opponent") : 0;
    return p != 0 && states::slot_of(rdram, w, routine, slot);
}

} // namespace

// (attacker, defender) -> the facing to turn to; the target corner or side
// goes to the attacker's +0x34 (and the defender's for a corner)
void charge_pick_target::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::charge_pick_target.name;
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint32_t flags = move_flags(rdram, w);
    const bool backwards = (flags & kMoveBackwards) != 0;
    if (!(flags & kMoveCorner)) {
        StackFrame frame = StackFrame::with_records(ctx, 0x10);
        const int32_t k = int32_t(
            call(rdram, ctx, vec_ray_to_ring_edge, {w + wr::position, rd32(rdram, w + wr::facing), frame.at(0)}));
        // Backwards stores the opposite side but still returns the heading of the side faced: with
        // k = 1, side 3 is stored. The run later takes its heading from the stored side, so the
        // attacker moves back first without turning round.
        w16(rdram, w + wr::side_index, backwards ? (k + 2) & 3 : k);
        return set_result_u32(ctx, uint32_t(side_word(rdram, data::side_run_headings, k, kName, facing(rdram, w))));
    }
    int32_t target = 0;
    if (s16(rdram, w + wr::character) == kUncoupledCharacter) {
        add_sub(rdram, w, kUncoupled);
        // Ring side 0 gives (0 - 1) & 3 = 3. Neither held corners nor the backwards flag are
        // looked at on this path.
        target = (s16(rdram, w + wr::ring_side) - 1) & 3;
        w16(rdram, w + wr::side_index, target);
        w16(rdram, p + wr::side_index, target);
        return set_result_u32(ctx, uint32_t(corner_angle(rdram, ctx, w, target)));
    }
    const uint32_t taken = occupied_corners(rdram, w, p);
    int32_t best = 2048;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t d = int32_t(call(
            rdram, ctx, math_abs,
            {uint32_t(states::angle_diff(rdram, ctx, rdram_read_s32(rdram, data::diag_run_headings + 4u * uint32_t(k)),
                                         facing(rdram, w)))}));
        // The start value 2048 is the widest difference two angles can have, and `<=` lets the
        // later corner win a tie. With headings 512 and 1536 and a facing of 1024, both differ by
        // 512 and corner 1 is kept.
        if (d <= best) best = d, target = k;
    }
    // The flip comes before the search for a free corner, so the search starts from the corner
    // behind the attacker.
    if (backwards) target = (target + 2) & 3;
    // The nearest free corner by t, t + 1, t - 1, t + 2; the last is taken even when held.
    const int32_t order[4] = {target, (target + 1) & 3, (target - 1) & 3, (target + 2) & 3};
    // With corners 0 and 1 held (taken = 0x3) and target 0, the loop passes 0 and 1 and stops at
    // 3.
    for (const int32_t c : order) {
        target = c;
        if (!(taken & (1u << c))) break;
    }
    w16(rdram, w + wr::side_index, target);
    w16(rdram, p + wr::side_index, target);
    const int32_t a = corner_angle(rdram, ctx, w, target);
    set_result_u32(ctx, uint32_t(backwards ? turned(rdram, ctx, a, 2048) : a));
}

// The driving wrestler's turn, run and impact
void act_charge_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_charge_attacker.name;
    uint32_t w, p, slot;
    if (!pair_records(rdram, kName, w, p, slot)) return;
    const uint32_t rec = data::charge_pair_rec + kPairRecBytes * slot;
    set_high(rdram, w, kHighProtected);
    switch (phase(rdram, w)) {
    case 0: {
        // The motion has to start before frames_left is read below, since its length sets the size
        // of the turn step.
        start_motion(rdram, ctx, w, w, 0, 2);
        rdram_write_f32(rdram, rec + kPairOffsetX, 0.0f);
        call(rdram, ctx, vec_polar_xz, {w + wr::position, p + wr::position, 0});
        rdram_write_f32(rdram, rec + kPairDistance, fpr_f32(ctx, 0));
        const int32_t target = int32_t(call(rdram, ctx, charge_pick_target, {w, p}));
        wr32(rdram, rec + kPairFacing, uint32_t(target));
        // A motion of no frames would divide by 0: the turn then comes in one frame.
        int32_t frames = frames_left(rdram, w);
        if (frames == 0) frames = 1;
        // Integer division drops the remainder: a turn of 1000 over 3 frames steps by 333. For a
        // coupled corner charge, the run phase sets the exact facing.
        wr32(rdram, w + kTurnStep, uint32_t(states::angle_diff(rdram, ctx, target, facing(rdram, w)) / frames));
        set_phase(rdram, w, 1);
        [[fallthrough]];
    }
    case 1:
        couple(rdram, ctx, w, p, rec);
        // The reversal is tested before the end of the motion, so on the event frame it wins over
        // starting the run. The attacker takes step 1 of the defender's move, and kReversed tells
        // the defender's routine to swap the roles.
        if (s16(rdram, w + wr::frame) == rdram_read_u8(rdram, w + wr::mark_c) && (low(rdram, p) & kLowMayReverse)) {
            start_motion(rdram, ctx, w, p, 1, 1);
            states::set_action(rdram, ctx, w, kActionPairAttack);
            add_sub(rdram, w, kReversed);
            rdram_write_u8(rdram, w + wr::link1, rdram_read_u8(rdram, p + wr::slot));
            return;
        }
        if (!motion_over(rdram, w)) return;
        // The run move must be selected before start_motion, which looks up step 0 of the move
        // then current. Variant 0 gives move 190.
        select_move(rdram, ctx, w, rdram_read_s8(rdram, w + wr::data_slot),
                    190 + rdram_read_u8(rdram, w + kRunVariant));
        start_motion(rdram, ctx, w, w, 0, 1);
        set_phase(rdram, w, 2);
        return;
    case 2: {
        if (motion_over(rdram, w)) restart_motion(rdram, ctx, w, w, 0, 1);
        const uint32_t flags = move_flags(rdram, w);
        const bool corner = (flags & kMoveCorner) != 0;
        const int16_t target = target_of(rdram, w);
        if (corner && !(sub_state(rdram, w) & kUncoupled)) {
            const int32_t a = corner_angle(rdram, ctx, w, target);
            const int32_t f = (flags & kMoveBackwards) ? turned(rdram, ctx, a, 2048) : a;
            wr32(rdram, w + wr::facing, uint32_t(f));
            wr32(rdram, p + wr::facing, uint32_t(turned(rdram, ctx, f, 2048)));
        }
        call(rdram, ctx, wrestler_move_speed, {w, 0, (flags & kMoveDouble) ? 2u : 0u});
        const float speed = fpr_f32(ctx, 0);
        // The heading is the way the pair travels, not the facing: a backwards corner charge faces
        // half a turn away from it.
        const int32_t heading = corner ? corner_angle(rdram, ctx, w, target)
                                       : side_word(rdram, data::side_run_headings, target, kName, facing(rdram, w));
        {
            StackFrame frame = StackFrame::with_records(ctx, 0x10);
            const uint32_t step = frame.at(0);
            call(rdram, ctx, vec_from_angle, {uint32_t(heading), fbits(speed), step});
            rdram_write_f32(rdram, step + 4, 0.0f);
            // One step vector moves both wrestlers, which keeps the distance between them.
            call(rdram, ctx, wrestler_move_by, {w, step});
            call(rdram, ctx, wrestler_move_by, {p, step});
        }
        const bool attacker_sees = !(flags & kMoveDefenderSees);
        if (!corner) {
            // The clamp runs whichever side watches, because it also keeps the pair in the area. A
            // push counts as arrival when it shares a bit with the target side's outward bits, so
            // being pushed back from another side does not end the run.
            const uint32_t r = clamp_pair(rdram, ctx, w, p);
            if (attacker_sees && r != 0 && (r & outward(rdram, target, kName))) add_sub(rdram, w, kArrived);
        } else {
            if (attacker_sees && in_corner(rdram, ctx, w)) add_sub(rdram, w, kArrived);
            if (!(sub_state(rdram, w) & kUncoupled)) clamp_pair(rdram, ctx, w, p);
        }
        // The bit may also come from the defender's routine, in which case the impact starts on
        // the attacker's next call.
        if (!(sub_state(rdram, w) & kArrived)) return;
        add_sub(rdram, w, kImpact);
        start_motion(rdram, ctx, w, w, 2, 3);
        call(rdram, ctx, stats_count_received, {w});
        set_phase(rdram, w, 3);
        return;
    }
    case 3:
        clamp_in_motion(rdram, ctx, w, p);
        if (!motion_over(rdram, w)) return;
        release_partner(rdram, w);
        apply_motion_end(rdram, ctx, w);
        states::change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// The driven wrestler follows, takes the impact, the damage and the reaction
void act_charge_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_charge_defender.name;
    uint32_t d, a, slot;
    if (!pair_records(rdram, kName, d, a, slot)) return;
    set_high(rdram, d, kHighProtected);
    switch (phase(rdram, d)) {
    case 0:
        start_motion(rdram, ctx, d, a, 1, 2);
        // The attacker's signed byte is widened to a halfword, so 0xF6 is kept as -10.
        w16(rdram, d + kReactionValue, rdram_read_s8(rdram, a + kMoveValue));
        set_phase(rdram, d, 1);
        [[fallthrough]];
    case 1:
        if (!(sub_state(rdram, a) & kUncoupled)) clamp_pair(rdram, ctx, d, a);
        if (sub_state(rdram, a) & kReversed) {
            // The leader flag and the follower link change hands together: the old attacker ends
            // with no follower, and the defender now leads it, playing step 0 of its own move.
            clear_low(rdram, a, kLowLeader);
            set_low(rdram, d, kLowLeader);
            rdram_write_u8(rdram, a + wr::follower, kNoSlot);
            rdram_write_u8(rdram, d + wr::follower, rdram_read_u8(rdram, a + wr::slot));
            start_motion(rdram, ctx, d, d, 0, 1);
            states::set_action(rdram, ctx, d, kActionPairDefend);
            return;
        }
        if (!motion_over(rdram, d)) return;
        restart_motion(rdram, ctx, d, a, 1, 1);
        set_phase(rdram, d, 2);
        return;
    case 2: {
        if (motion_over(rdram, d)) restart_motion(rdram, ctx, d, a, 1, 1);
        const uint32_t flags = move_flags(rdram, a);
        const bool defender_sees = (flags & kMoveDefenderSees) != 0;
        if (!(flags & kMoveCorner)) {
            const uint32_t r = clamp_pair(rdram, ctx, d, a);
            if (defender_sees && (r & outward(rdram, target_of(rdram, a), kName))) add_sub(rdram, a, kArrived);
        } else {
            if (defender_sees && in_corner(rdram, ctx, d)) add_sub(rdram, a, kArrived);
            if (!(sub_state(rdram, a) & kUncoupled)) clamp_pair(rdram, ctx, d, a);
        }
        // The defender stays in its run until the attacker has answered the arrival, so the impact
        // motions, steps 2 and 3, belong together.
        if (!(sub_state(rdram, a) & kImpact)) return;
        start_motion(rdram, ctx, d, a, 3, 3);
        set_phase(rdram, d, 3);
        return;
    }
    case 3: {
        clamp_in_motion(rdram, ctx, d, a);
        // Testing for exactly one frame left makes the damage land once rather than on each frame
        // of the impact.
        if (frames_left(rdram, d) == 1) damage(rdram, ctx, a, a, d);
        if (!motion_over(rdram, d)) return;
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
        // act_hit_reaction may overwrite this halfword, so the move's value is read before the
        // call and put back after it.
        const int16_t kept = s16(rdram, d + kReactionValue);
        call(rdram, ctx, act_hit_reaction, {a, d, 2});
        w16(rdram, d + kReactionValue, kept);
        return;
    }
    default: return;
    }
}

} // namespace match
