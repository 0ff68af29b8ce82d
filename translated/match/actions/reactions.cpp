// The reactions a hit leaves a wrestler in: the knock-down (fall, rest on the mat, rise slowly or
// fast), the short recoil, the blow of the linked partner's move that puts it on the mat, and a
// collapse from which it does not rise. The hit reaction writes the reaction bits +0x2D that the
// first frames read.
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint8_t kReactInAction19 = 0x04, kReactOnMat = 0x08, kReactFastRise = 0x10, kReactFastRiseTeam = 0x20;
constexpr uint16_t kMashButtons = 0xC030;
constexpr uint32_t kPartsAll = 0xFFFFE;
constexpr int32_t kRiseSoundFrame = 41;
constexpr uint32_t kRiseSound = 1;

uint8_t reaction(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + wr::reaction); }
int32_t by_side(const uint8_t* rdram, uint32_t w, int32_t clear, int32_t set) {
    return pose_side(rdram, w) ? set : clear;
}

// The ended motion's pose taken and its side set; the next phase runs in this frame.
void settle_on_mat(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t next) {
    motion_end(rdram, ctx, w);
    call(rdram, ctx, wrestler_update_pose_side, {w});
    set_phase(rdram, w, next);
    redispatch(rdram, w);
}

bool fast_rise_earned(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    if (low(rdram, w) & (kLowFloor | kLowOut)) return true;
    if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) && !(low(rdram, w) & kLowActive)) return true;
    // One roll a frame, however many attack buttons went down in it.
    return (pressed(rdram) & kMashButtons) && call(rdram, ctx, act_chance_roll, {w, 0, 6}) != 0;
}

} // namespace

// (): the fall, a moment on the mat, the half rise and a slow or fast rise
void act_state_knockdown::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_knockdown.name;
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 2.0f, kPartsAll);
    switch (phase(rdram, w)) {
    case 0:
        if (reaction(rdram, w) & kReactOnMat) {
            set_phase(rdram, w, 2);
            return redispatch(rdram, w);
        }
        set_motion(rdram, ctx, w,
                   (reaction(rdram, w) & kReactInAction19) ? 5353
                   : (low(rdram, w) & kLowBlowAlongFacing) ? 5350
                                                           : 5349,
                   3);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (motion_over(rdram, w)) settle_on_mat(rdram, ctx, w, 2);
        return;
    case 2:
        set_high(rdram, w, kHighProtected);
        start_rest_motion(rdram, ctx, w, kName, 1);
        set_phase(rdram, w, 3);
        return;
    case 3: {
        set_motion(rdram, ctx, w, by_side(rdram, w, 5354, 5355), 6);
        uint32_t slot;
        if (slot_of(rdram, w, kName, slot))
            w16(rdram, data::slot_tally_c + 2 * slot, s16(rdram, data::slot_tally_c + 2 * slot) + 1);
        set_phase(rdram, w, 4);
        return;
    }
    case 4:
        if (fast_rise_earned(rdram, ctx, w))
            rdram_write_u8(rdram, w + wr::reaction, reaction(rdram, w) | kReactFastRise);
        if (!motion_over(rdram, w)) return;
        if (reaction(rdram, w) & (kReactFastRise | kReactFastRiseTeam)) {
            set_motion(rdram, ctx, w, by_side(rdram, w, 5362, 5363), 6);
            set_phase(rdram, w, 6);
        } else {
            set_motion(rdram, ctx, w, by_side(rdram, w, 5360, 5361), 6);
            set_phase(rdram, w, 5);
        }
        return;
    case 5: {
        uint32_t slot;
        if (s16(rdram, w + wr::frame) == kRiseSoundFrame && slot_of(rdram, w, kName, slot))
            call(rdram, ctx, game::sfx_play_for_wrestler, {slot, kRiseSound});
        if (frames_left(rdram, w) == 1) set_low(rdram, w, kLowDefeatA);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    }
    case 6:
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    default: return;
    }
}

// (): a recoil, from the mat when the reaction started there
void act_state_stagger::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 2.0f, kPartsAll);
    switch (phase(rdram, w)) {
    case 0: {
        set_high(rdram, w, kHighProtected);
        set_low(rdram, w, kFlagStaggered);
        call(rdram, ctx, game::wrestler_apply_colour_tables, {rdram_read_u8(rdram, w + wr::slot)});
        const uint8_t r = reaction(rdram, w);
        if (r & kReactInAction19) {
            set_motion(rdram, ctx, w, 5352, 3);
        } else if (r & kReactOnMat) {
            start_rest_motion(rdram, ctx, w, "act_state_stagger", 1);
            set_phase(rdram, w, 1);
            return;
        } else {
            set_motion(rdram, ctx, w, (low(rdram, w) & kLowBlowAlongFacing) ? 5352 : 5351, 3);
        }
        set_phase(rdram, w, 2);
        return;
    }
    case 1:
        set_motion(rdram, ctx, w, by_side(rdram, w, 5356, 5357), 6);
        set_phase(rdram, w, 2);
        return;
    case 2:
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

// (): struck by the linked wrestler's move, then down on the mat
void act_state_partner_hit::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    set_low(rdram, w, kLowLying);
    // The striker is the first linked slot; a link naming none of the four strikes nothing.
    const uint32_t p = rd32(rdram, data::act_ctx_link1);
    const bool striker = p >= wrestler(0) && p <= wrestler(3) && (p - wrestler(0)) % kWrestlerBytes == 0;
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, by_side(rdram, w, 5219, 5220), 6);
        if (striker)
            call(rdram, ctx, act_apply_move_damage, {p, p, w});
        else
            std::fprintf(stderr, "[krv][match] act_state_partner_hit: link slot %d names no wrestler\n",
                         int(rdram_read_s8(rdram, w + wr::link1)));
        set_phase(rdram, w, 1);
        return;
    case 1: {
        clamp(rdram, ctx, w, 4.0f, kPartsAll);
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionLying);
        // The lying state starts at its lying phase with this countdown, shortened; it stops at 0
        // rather than wrapping round to a long wait.
        const int32_t left = s16(rdram, w + wr::countdown);
        w16(rdram, w + wr::countdown, left >= 15 ? left - 15 : left < 0 ? left : 0);
        set_phase(rdram, w, 1);
        if (striker) call(rdram, ctx, act_hit_reaction, {p, w, 1});
        return;
    }
    default: return;
    }
}

// (): a fall, a half rise, a fall again, and down for good
void act_state_collapse::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_state_collapse.name;
    const uint32_t w = current(rdram);
    clamp(rdram, ctx, w, 2.0f, kPartsAll);
    set_high(rdram, w, kHighProtected);
    set_low(rdram, w, kLowLying);
    switch (phase(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, 5349, 3);
        set_phase(rdram, w, 1);
        return;
    case 1:
        if (motion_over(rdram, w)) settle_on_mat(rdram, ctx, w, 2);
        return;
    case 2:
    case 6:
        set_high(rdram, w, kHighProtected);
        start_rest_motion(rdram, ctx, w, kName, 1);
        set_phase(rdram, w, int16_t(phase(rdram, w) + 1));
        return;
    case 3:
        set_motion(rdram, ctx, w, 5354, 6);
        set_phase(rdram, w, 4);
        return;
    case 4:
        if (!motion_over(rdram, w)) return;
        set_motion(rdram, ctx, w, 5360, 6);
        set_phase(rdram, w, 5);
        return;
    case 5:
        if (motion_over(rdram, w)) settle_on_mat(rdram, ctx, w, 6);
        return;
    default: return; // 7: down until something else sets another action
    }
}

} // namespace match
