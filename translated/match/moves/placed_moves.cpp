// Moves whose wrestlers the placement services first bring into position: the input-placed move
// of up to three wrestlers (its leader, a partner playing the same move beside it, and the one
// they strike), the side-placed pair, and the turn-around that gives the opponent a new facing
// and turns it there over twenty frames.
#include <cstdlib>

#include "../action_states.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint32_t kCommandLow = 0x100, kCommandMid = 0x200, kCommandHigh = 0x400, kCommands = 0x700;
constexpr uint32_t kRefineA = 0x02, kRefineB = 0x08, kRefineC = 0x800;
constexpr int32_t kSideClampFrom = 44, kTurnFrames = 20;

uint32_t state_word(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kStateWord); }

// The step of the placed move by the state word's refining bits.
uint32_t placed_step(uint32_t state) {
    // The high command overrides the other two, the same precedence the attack's phase 0 uses for
    // the move number. 0x900 gives step 1 and 0x408 gives 1, but 0xD00 gives 0, because kRefineC
    // means nothing to the high command.
    uint32_t step = 0;
    if (state & (kCommandLow | kCommandMid)) step = (state & kRefineC) ? 1 : 0;
    if (state & kCommandHigh) step = (state & kRefineB) ? 1 : 0;
    return step;
}

// The wrestler of act_ctx word `at`, or 0 (the move given up) when its slot names none of the
// four.
uint32_t linked(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t at, const char* routine, const char* what) {
    const uint32_t l = record_at(rd32(rdram, at), routine, what);
    // The move is already given up when 0 comes back, so a caller only has to return.
    if (l == 0) give_up(rdram, ctx, w);
    return l;
}

} // namespace

// (): selects the input-placed move and leads it
void act_state_placed_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_placed_attack.name;
    const uint32_t w = current(rdram);
    const uint32_t o = linked(rdram, ctx, w, data::act_ctx_opponent, kName, "opponent");
    if (o == 0) return;
    uint32_t l2;
    // The second wrestler may be absent; only a slot that fails the lookup gives the move up.
    if (!optional_record(rdram, w + wr::link2, kName, "second linked slot", l2)) return give_up(rdram, ctx, w);
    const uint8_t slot = slot_of(rdram, w);
    switch (phase(rdram, w)) {
    case 0: {
        const uint32_t state = state_word(rdram, w);
        if ((state & kCommands) == 0) {
            std::fprintf(stderr, "[krv][match] %s: state word 0x%08X names no move; back to the neutral state\n", kName,
                         state);
            return give_up(rdram, ctx, w);
        }
        call(rdram, ctx, move_pair_place_by_formation, {w, o, place_point(slot)});
        int32_t move = 0;
        // Later tests win when several command bits are set: 0x302 gives 110, and with 0x400
        // present the result is 111 whatever kRefineA says.
        if (state & kCommandLow) move = (state & kRefineA) ? 108 : 107;
        if (state & kCommandMid) move = (state & kRefineA) ? 110 : 109;
        if (state & kCommandHigh) move = 111;
        select_move(rdram, ctx, w, slot, move);
        set_motion(rdram, ctx, w, animation(rdram, ctx, w, placed_step(state)), 2);
        call(rdram, ctx, stats_count_move, {w, l2, 0});
        const uint32_t count = data::action_tally + 2 * uint32_t(slot);
        w16(rdram, count, s16(rdram, count) + 1);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    }
    case 1:
        // Zero means the placement is not finished, and the call is repeated next frame. Five
        // arguments are one more than the MIPS argument registers a0 to a3 hold, hence
        // call_stacked.
        if (call_stacked(rdram, ctx, move_pair_follow_step,
                         {w, o, l2, place_point(slot), place_point(slot_of(rdram, o))}) == 0)
            return;
        set_phase(rdram, w, 2);
        return;
    case 2: {
        uint32_t held1, held2;
        if (!optional_record(rdram, w + wr::follower, kName, "follower", held1) ||
            !optional_record(rdram, w + kFollower2, kName, "second follower", held2))
            return give_up(rdram, ctx, w);
        clamp_in_motion(rdram, ctx, w, held1, held2, 4.0f);
        if (!motion_over(rdram, w)) return;
        release_partner(rdram, w);
        rdram_write_u8(rdram, w + kFollower2, kNoSlot);
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        call(rdram, ctx, stats_count_received, {w});
        return;
    }
    default: return;
    }
}

// (): plays the second linked wrestler's placed move beside it
void act_state_placed_partner::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_placed_partner.name;
    const uint32_t w = current(rdram);
    const uint32_t o = linked(rdram, ctx, w, data::act_ctx_opponent, kName, "opponent");
    if (o == 0) return;
    const uint32_t l2 = linked(rdram, ctx, w, data::act_ctx_link2, kName, "second linked slot");
    if (l2 == 0) return;
    const uint8_t slot = slot_of(rdram, w);
    switch (phase(rdram, w)) {
    case 0:
        call(rdram, ctx, move_pair_place_by_formation, {w, o, place_point(slot)});
        // The animation comes from the move l2 selected, while the step comes from this wrestler's
        // own state word. The partner selects no move itself, so l2 must have made its selection
        // first.
        set_motion(rdram, ctx, w, animation(rdram, ctx, l2, placed_step(state_word(rdram, w))), 2);
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        if (call_stacked(rdram, ctx, move_pair_follow_step,
                         {w, o, l2, place_point(slot), place_point(slot_of(rdram, o))}) == 0)
            return;
        set_phase(rdram, w, 2);
        return;
    case 2:
        clamp_in_motion(rdram, ctx, w, o, l2, 4.0f);
        // Testing for exactly one frame left pays the gauge before the motion's end changes the
        // action. The amount is l2's gain, credited to w.
        if (frames_left(rdram, w) == 1)
            call(rdram, ctx, wrestler_add_gauge, {w, uint32_t(int32_t(rdram_read_s8(rdram, l2 + kGaugeGain)))});
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        call(rdram, ctx, stats_count_received, {w});
        return;
    default: return;
    }
}

// (): struck by the first linked wrestler's placed move (its step 2)
void act_state_placed_victim::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_placed_victim.name;
    const uint32_t w = current(rdram);
    const uint32_t l1 = linked(rdram, ctx, w, data::act_ctx_link1, kName, "first linked slot");
    if (l1 == 0) return;
    uint32_t l2;
    if (!optional_record(rdram, w + wr::link2, kName, "second linked slot", l2)) return give_up(rdram, ctx, w);
    switch (phase(rdram, w)) {
    case 0: {
        // The victim plays step 2 of l1's selected move; the leader's own animation uses step 0 or
        // 1.
        set_motion(rdram, ctx, w, animation(rdram, ctx, l1, 2), 0);
        StackFrame local = StackFrame::with_records(ctx, 16);
        const uint32_t d = local.at(0);
        // The wrestler is shifted by the offset between its position and its body centre, and only
        // then is the new position copied to its place point. The attackers hand their opponent's
        // place point to move_pair_follow_step, so copying before the shift would leave the old
        // spot there.
        call(rdram, ctx, vec_delta, {w + wr::position, w + wr::centre, d});
        call(rdram, ctx, wrestler_move_by, {w, d});
        const uint32_t point = place_point(slot_of(rdram, w));
        for (uint32_t off = 0; off < kPlacePointBytes; off += 4)
            wr32(rdram, point + off, rd32(rdram, w + wr::position + off));
        set_phase(rdram, w, 1);
        return;
    }
    case 1:
        clamp_in_motion(rdram, ctx, w, l1, l2, 4.0f);
        // The damage lands with one frame left, from l1's move and with l1 as striker; the
        // reaction waits until the motion is over.
        if (frames_left(rdram, w) == 1) damage(rdram, ctx, l1, l1, w);
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        // On a zero answer no reaction took over, so the move is ended here; otherwise the
        // wrestler is left to the reaction.
        if (int32_t(call(rdram, ctx, act_hit_reaction, {l1, w, 2})) == 0) call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

namespace {

// Phases 0 and 1 of the side-placed pair; true once the wrestler stands in place (phase 2).
bool side_placed(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    // This address links the two phases: move_pair_place_by_side is given it in phase 0, and phase
    // 1 reads the angle from it for each turn step.
    const uint32_t angle = place_point(slot_of(rdram, w)) + kPlacePointAngle;
    switch (phase(rdram, w)) {
    case 0:
        call(rdram, ctx, move_pair_place_by_side, {w, o, angle});
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        // The frame that completes the turn still answers false, so callers start their own work
        // one frame later, in phase 2.
        if (int32_t(call(rdram, ctx, move_pair_turn_step, {w, rd32(rdram, angle)})) != 0) set_phase(rdram, w, 2);
        return false;
    case 2: return true;
    default: return false;
    }
}

} // namespace

// ()
void act_state_side_attack::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    const uint32_t o = linked(rdram, ctx, w, data::act_ctx_opponent, "act_state_side_attack", "opponent");
    if (o == 0 || !side_placed(rdram, ctx, w, o)) return;
    if (s16(rdram, w + wr::frame) >= kSideClampFrom) clamp(rdram, ctx, w, 2.0f, kPartMask);
    if (!motion_over(rdram, w)) return;
    release_partner(rdram, w);
    apply_motion_end(rdram, ctx, w);
    change_action(rdram, ctx, w, kActionNeutral);
}

// ()
void act_state_side_victim::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::act_state_side_victim.name;
    const uint32_t w = current(rdram);
    const uint32_t o = linked(rdram, ctx, w, data::act_ctx_opponent, kName, "opponent");
    if (o == 0 || !side_placed(rdram, ctx, w, o) || !motion_over(rdram, w)) return;
    // Read before apply_motion_end, because the finished motion is the key to the damage: 5418 and
    // 5428 both give move 30. An unlisted motion leaves -1, which skips the damage but still ends
    // the move.
    const int16_t motion = s16(rdram, w + wr::motion);
    int32_t move = -1;
    switch (motion) {
    case 5418: move = 30; break;
    case 5420: move = 31; break;
    case 5426: move = 32; break;
    case 5428: move = 30; break;
    default: std::fprintf(stderr, "[krv][match] %s: motion %d has no shared move; no damage\n", kName, motion); break;
    }
    if (move >= 0) {
        // The common move is selected into the victim's own record, so damage gets w as holder of
        // the move, o as striker and w again as the one struck.
        call(rdram, ctx, wrestler_select_common_move, {w, uint32_t(move)});
        damage(rdram, ctx, w, o, w);
    }
    apply_motion_end(rdram, ctx, w);
    call(rdram, ctx, act_end_move, {w});
}

// (): gives the opponent the facing it is to turn to
void act_state_turn_other::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 1.0f, 2);
    const uint32_t o = linked(rdram, ctx, w, data::act_ctx_opponent, "act_state_turn_other", "opponent");
    if (o == 0) return;
    switch (phase(rdram, w)) {
    case 0: {
        const int32_t own = facing(rdram, w);
        // The opponent is sent to whichever of w's facing and its opposite lies farther from its
        // present one: with w at 0, an opponent at 100 gets 2048 and one at 2000 gets 0.
        const int32_t d = std::abs(angle_diff(rdram, ctx, own, facing(rdram, o)));
        const int32_t target = d < 1024 ? int32_t(call(rdram, ctx, angle_add, {uint32_t(own), 2048})) : own;
        // The field first carries the target angle; phase 0 of act_state_being_turned replaces it
        // with the step per frame, so this write must come before that phase runs.
        wr32(rdram, o + kTurnStep, uint32_t(target));
        set_motion(rdram, ctx, w, angle_diff(rdram, ctx, target, facing(rdram, o)) < 0 ? 5126 : 5127, 3);
        set_phase(rdram, w, 1);
        return;
    }
    case 1:
        if (frames_left(rdram, w) != 1) return;
        release_partner(rdram, w);
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): turns to the facing in +0x33C over twenty frames, then action 43
void act_state_being_turned::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 1.0f, 2);
    switch (phase(rdram, w)) {
    case 0: {
        w16(rdram, w + wr::counter, 0);
        const int32_t d = angle_diff(rdram, ctx, rdram_read_s32(rdram, w + kTurnStep), facing(rdram, w));
        // The division drops the remainder: 2048 gives 102 a frame, 2040 over the twenty frames.
        // From here the field holds a step and no longer a target, so phase 0 must run only once
        // per turn.
        wr32(rdram, w + kTurnStep, uint32_t(d / kTurnFrames));
        set_phase(rdram, w, 1);
        [[fallthrough]];
    }
    case 1:
        wr32(rdram, w + wr::facing,
             call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), rd32(rdram, w + kTurnStep)}));
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
        // Phase 0 falls through, so its own frame makes the first step; the counter reaches 20
        // with the twentieth step and the action changes then.
        if (s16(rdram, w + wr::counter) > kTurnFrames - 1) change_action(rdram, ctx, w, kActionDazed);
        return;
    default: return;
    }
}

} // namespace match
