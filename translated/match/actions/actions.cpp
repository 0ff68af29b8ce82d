// Every wrestler's one action: the per-frame dispatch through the overlay's action-handler table
// with the action context filled and the per-frame marks cleared, the ways a handler switches
// the action (now, or for the next frame), the common endings of moves, and the small queries
// of the camera and the flow.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

RdramRecord rec(uint8_t* rdram, uint32_t w) { return {rdram, w}; }
void set_low(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) | bits);
}
void clear_low(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) & ~bits);
}

void change_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(int32_t(action))});
}

// A chain cut short is told a few times a run: the log is a diagnostic, not game state.
std::atomic<uint32_t> g_chain_lines{0};
constexpr uint32_t kChainLines = 8;

} // namespace

// (wrestler, action): the new handler runs at the next dispatch
void wrestler_set_action::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const RdramRecord r = rec(rdram, w);
    r.set16(wr::action, uint16_t(arg_s16(ctx, reg::a1)));
    r.set16(wr::phase, 0);
    r.set16(wr::sub_state, 0);
    r.set32(wr::flags_high, r.u32(wr::flags_high) & ~kHighActionSetClears);
    r.set32(wr::flags_low, r.u32(wr::flags_low) & ~kLowActionChanged);
    // Mode 0 of the side hold resets the slot's hold count.
    call(rdram, ctx, act_try_side_hold, {w, 0, 0, 0});
}

// (wrestler, action): set, and run the new handler in this same frame
void wrestler_change_action::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, wrestler_set_action, {w, gpr_u32(ctx, reg::a1)});
    set_low(rdram, w, kLowActionChanged);
}

// (wrestler, action): set, no longer a leader, no follower
void wrestler_set_action_reset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, wrestler_set_action, {w, gpr_u32(ctx, reg::a1)});
    clear_low(rdram, w, kLowLeader);
    rdram_write_u8(rdram, w + wr::follower, 0xFF);
}

// (wrestler, action)
void wrestler_change_action_reset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, wrestler_set_action_reset, {w, gpr_u32(ctx, reg::a1)});
    set_low(rdram, w, kLowActionChanged);
}

// (wrestler) -> 1 when the motion's last frame took it back to action 41
void act_end_to_neutral::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (rdram_read_s16(rdram, w + wr::frames_left) != 1) return set_result_u32(ctx, 0);
    call(rdram, ctx, wrestler_apply_motion_end, {w});
    change_action(rdram, ctx, w, kActionNeutral);
    set_result_u32(ctx, 1);
}

// (wrestler): into the resting action of the posture and pose the motion ended in
void act_end_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const RdramRecord r = rec(rdram, w);
    if (r.u8(wr::end_posture) == 5) {
        call(rdram, ctx, wrestler_set_action, {w, kActionCornerSlumped});
        r.set16(wr::phase, 2);
        return;
    }
    const uint8_t pose = r.u8(wr::end_pose);
    r.set8(wr::pose, pose);
    if (pose <= 1) {
        // The mark goes on the wrestler being dispatched, whichever record ended.
        const uint32_t current = rd32(rdram, data::act_ctx_current2);
        wr32(rdram, current + wr::flags_high, rd32(rdram, current + wr::flags_high) | kHighPoseZeroEnd);
        change_action(rdram, ctx, w, kActionNeutral);
    } else if (pose == 2) {
        change_action(rdram, ctx, w, kActionRollAway);
    } else if (pose == 3) {
        change_action(rdram, ctx, w, kActionDazed);
    } else if (pose == 4 || pose == 5) {
        change_action(rdram, ctx, w, kActionStanding);
    } else if (pose >= 7 && pose <= 28) {
        if (pose % 2 == 0)
            set_low(rdram, w, kLowPoseSide);
        else
            clear_low(rdram, w, kLowPoseSide);
        change_action(rdram, ctx, w, kActionLying);
    }
}

// (slot) -> 0x10, 0x02, 0x01 or 0x04 for the dramatic actions, else 0
void act_camera_hints::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "act_camera_hints", "slot", 4, slot)) return set_result_u32(ctx, 0);
    const RdramRecord r = rec(rdram, wrestler(slot));
    uint32_t hints = 0;
    switch (r.s16(wr::action)) {
    case 7: hints = (r.u32(wr::flags_high) & 0x40u) ? 0x10 : 0; break;
    case 57: hints = 0x02; break;
    case 68: hints = (r.u32(wr::flags_low) & 0x80000000u) ? 0x01 : 0; break;
    case 83: hints = 0x04; break;
    default: break;
    }
    set_result_u32(ctx, hints);
}

// (slot) -> the target slot byte, sign-extended
void wrestler_target_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "wrestler_target_slot", "slot", 4, slot)) return set_result_u32(ctx, uint32_t(-1));
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s8(rdram, wrestler(slot) + wr::target))));
}

// The current wrestler's handler, once
void wrestler_action_dispatch::body(uint8_t* rdram, RegisterContext* ctx) {
    const int8_t slot = rdram_read_s8(rdram, data::act_input_current);
    if (!index_ok("wrestler_action_dispatch", "current slot", slot, 4)) return;
    const uint32_t w = wrestler(uint32_t(slot));
    const RdramRecord r = rec(rdram, w);

    // A handler that changes the action on every first run would re-dispatch for ever: the byte
    // counts the dispatches in a row that a change of action asked for, and past the cap the
    // chain stops and the action it reached runs at the next frame.
    const uint32_t chain_at = data::act_chain_counts + uint32_t(slot);
    const uint32_t chain = (r.u32(wr::flags_low) & kLowActionChanged) ? rdram_read_u8(rdram, chain_at) + 1u : 0u;
    if (chain > kActionChainCap) {
        if (g_chain_lines.fetch_add(1, std::memory_order_relaxed) < kChainLines)
            std::fprintf(stderr,
                         "[krv][match] wrestler_action_dispatch: slot %d changed its action %u times in one frame; "
                         "action %d waits for the next frame\n",
                         slot, kActionChainCap, r.s16(wr::action));
        r.set32(wr::flags_low, r.u32(wr::flags_low) & ~kLowActionChanged);
        rdram_write_u8(rdram, chain_at, 0);
        return;
    }
    rdram_write_u8(rdram, chain_at, uint8_t(chain));

    const uint32_t opp = wrestler_signed(rdram_read_s8(rdram, data::act_input_opponent));
    wr32(rdram, data::act_ctx_current, w);
    wr32(rdram, data::act_ctx_current2, w);
    wr32(rdram, data::act_ctx_opponent, opp);
    wr32(rdram, data::act_ctx_opponent2, opp);
    const uint32_t link1 = wrestler_signed(int8_t(r.u8(wr::link1)));
    const uint32_t link2 = wrestler_signed(int8_t(r.u8(wr::link2)));
    wr32(rdram, data::act_ctx_link1, link1);
    wr32(rdram, data::act_ctx_link1_2, link1);
    wr32(rdram, data::act_ctx_link2, link2);
    wr32(rdram, data::act_ctx_link2_2, link2);
    const uint32_t watched = wrestler_signed(int8_t(r.u8(wr::watched)));
    r.set32(wr::watched_low, rd32(rdram, watched + wr::flags_low));
    r.set32(wr::watched_high, rd32(rdram, watched + wr::flags_high));

    r.set32(wr::flags_high, r.u32(wr::flags_high) & ~kHighFrameMarks);
    r.set32(wr::flags_low, r.u32(wr::flags_low) & ~kLowFrameMarks);
    if (rdram_read_u8(rdram, data::match_state_flags) & kEndStarted)
        r.set32(wr::flags_high, r.u32(wr::flags_high) | kHighProtected);

    call(rdram, ctx, wrestler_measure_to,
         {w, opp, data::opp_measure + polar_rec::angle, data::opp_measure + polar_rec::distance});
    call(rdram, ctx, vec_ring_side, {w + wr::position});
    r.set16(wr::ring_side, uint16_t(result(ctx)));
    call(rdram, ctx, wrestler_hit_count_timer, {w, 1});
    call(rdram, ctx, wrestler_gauge_update, {w, 2});
    call(rdram, ctx, wrestler_stray_timer, {w});
    call(rdram, ctx, team_active_time_tick, {w});

    // An id past the table would jump through whatever word follows it.
    const int16_t action = r.s16(wr::action);
    if (action < 0 || uint32_t(action) >= kActionCount) {
        std::fprintf(stderr,
                     "[krv][match] wrestler_action_dispatch: slot %d has action %d, outside the action table (0..%u)\n",
                     slot, action, kActionCount - 1);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    call(rdram, ctx, rd32(rdram, data::action_handler_table + 4u * uint32_t(action)));
    // The chain is over once a handler leaves the action as it is.
    if ((r.u32(wr::flags_low) & kLowActionChanged) == 0) rdram_write_u8(rdram, chain_at, 0);
}

} // namespace match
