// The wrestlers' presentation before the fight: each waits in its standing pose (action 0) until
// the wrestler before it has been shown, is then presented (action 121: the camera on it, its
// caption, its presentation pose), and once everybody has been shown goes to its fighting state
// (in a team match the second of each team to its apron). A, B or START on any pad skips.
#include "../flow.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr int16_t kStandingMove = 146, kPresentationMove = 147;
constexpr uint32_t kMotionMode = 3;
// 0x3C is the four done bits that match_intro_sequencer tests as 0x4 << k: 0x4, 0x8, 0x10 and
// 0x20. The two skip masks are pad buttons, 0x1000 for START and 0xC000 for A or B.
constexpr uint16_t kAllPresented = 0x3C, kSkipAll = 0x1000, kSkipOne = 0xC000;
constexpr uint16_t kCamNear = 0x21, kCamPose = 0x22;
// The three waits are compared with >, so each ends one count later than its number: on counts 31,
// 91 and 16.
constexpr int16_t kSkipFrames = 15, kCaptionAfter = 30, kPoseAtLeast = 90, kEndAfter = 15;
constexpr float kPushDivisor = 8.0f;
constexpr uint32_t kAllParts = 0xFFFFE;

void mark_waiting(uint8_t* rdram, uint32_t w) {
    wr32(rdram, w + wr::flags_high, rd32(rdram, w + wr::flags_high) | kHighCpuPaused);
}
void advance(uint8_t* rdram, uint32_t w) { w16(rdram, w + wr::phase, s16(rdram, w + wr::phase) + 1); }
void clamp(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(kPushDivisor), 0, kAllParts});
}
// Selects one of the slot's own moves and starts the motion of its first step.
void pose(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t slot, int16_t move) {
    call(rdram, ctx, wrestler_select_move, {w, slot, uint32_t(int32_t(move))});
    // Works on the move selected just above, so the order of the three calls matters; its result
    // must be read before another call replaces it.
    call(rdram, ctx, action_animation_number, {w, 0});
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(int32_t(int16_t(result(ctx)))), kMotionMode});
}
void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action) {
    call(rdram, ctx, wrestler_set_action, {w, uint32_t(int32_t(action))});
}
void camera(uint8_t* rdram, uint32_t slot, uint16_t bits) {
    // Overwrites the whole cue, so bits from an earlier phase do not linger.
    w16(rdram, data::cam_cue, rdram_read_u16(rdram, data::featured_cam_table + 2 * slot) | bits);
}
uint16_t intro(const uint8_t* rdram) { return rdram_read_u16(rdram, data::intro_flags); }

// The wrestler being served and its slot; false (nothing done) for a slot outside the four.
bool current(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& slot) {
    // Read as signed, so a byte of 0xFF becomes -1 and is refused. On false, w and slot are left
    // unset and the caller has to return at once.
    const int8_t s = rdram_read_s8(rdram, data::act_input_current);
    if (!index_ok(routine, "current slot", s, 4)) return false;
    slot = uint32_t(s);
    w = rd32(rdram, data::act_ctx_current2);
    return true;
}

} // namespace

// The standing pose before and after the wrestler's own presentation
void presentation_wait_step::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, slot;
    if (!current(rdram, "presentation_wait_step", w, slot)) return;
    mark_waiting(rdram, w);
    // The switch below reads the phase again, so a wrestler entering at phase 0 is reset and posed
    // in the same call and leaves it at phase 2.
    if (s16(rdram, w + wr::phase) == 0) {
        call(rdram, ctx, wrestler_reset_motion, {w});
        advance(rdram, w);
    }
    switch (s16(rdram, w + wr::phase)) {
    case 1:
        pose(rdram, ctx, w, slot, kStandingMove);
        advance(rdram, w);
        break;
    case 2: {
        clamp(rdram, ctx, w);
        if (rd32(rdram, w + wr::flags_high) & kHighCarried) call(rdram, ctx, game::wrestler_grey_palette, {slot});
        if (rd32(rdram, w + wr::flags_low) & kLowStaggered)
            call(rdram, ctx, game::wrestler_apply_colour_tables, {slot});
        const uint16_t e = intro(rdram);
        // Tested before the request bits, so once the sequence is done no further presentation can
        // start.
        if (e & kIntroDone) {
            // match_setup_wrestlers zeroed the radius table, so a hit search made before this
            // finds no radius for the slot.
            call(rdram, ctx, wrestler_init_hit_radii, {w});
            const bool teams = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTeam) != 0 &&
                               (rdram_read_u16(rdram, game::data::option_flags) & kOptionFourInRing) == 0;
            // Slots 1 and 3 are the second of each team; match_phase_update stays in its phase 3
            // until those in use carry kLowApron.
            if (teams && (slot == 1 || slot == 3)) {
                set_action(rdram, ctx, w, kActionToApron);
            } else {
                call(rdram, ctx, wrestler_style_motion_id,
                     {w, 1, rd32(rdram, data::opp_measure + polar_rec::distance)});
                call(rdram, ctx, wrestler_set_motion, {w, uint32_t(int32_t(int16_t(result(ctx)))), kMotionMode});
                set_action(rdram, ctx, w, kActionStanding);
            }
        } else if ((e & rdram_read_u16(rdram, data::presentation_own_bits + 2 * slot)) == 0 &&
                   (e & rdram_read_u16(rdram, data::presentation_before_bits + 2 * slot)) != 0) {
            set_action(rdram, ctx, w, kActionPresented);
        }
        break;
    }
    default: break;
    }
}

// The wrestler's own presentation (action 121)
void presentation_step::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t w, slot;
    if (!current(rdram, "presentation_step", w, slot)) return;
    mark_waiting(rdram, w);
    for (uint32_t p = 0; p < 4; ++p) {
        // Every pad is read whichever wrestler is being shown, so any player can skip.
        const uint16_t pressed = rdram_read_u16(rdram, pad_rec(p) + game::pad_rec::pressed);
        // Sets all four done bits, which makes match_intro_sequencer report kIntroDone on its next
        // run under any of its rules.
        if (pressed & kSkipAll) w16(rdram, data::intro_flags, intro(rdram) | kAllPresented);
        if (pressed & (kSkipAll | kSkipOne)) {
            // Has to come before n is computed below: 15 + 1 = 16 exceeds kEndAfter, so a skip
            // runs phase 3 to its end within this same call.
            w16(rdram, w + wr::counter, kSkipFrames);
            w16(rdram, w + wr::phase, 3);
        }
    }
    clamp(rdram, ctx, w);
    const int16_t n = int16_t(s16(rdram, w + wr::counter) + 1);
    const uint32_t shown_motion = data::presentation_motion + 2 * slot;
    switch (s16(rdram, w + wr::phase)) {
    case 0:
        w16(rdram, w + wr::counter, 0);
        advance(rdram, w);
        break;
    case 1:
        camera(rdram, slot, kCamNear);
        w16(rdram, w + wr::counter, n);
        if (n > kCaptionAfter) {
            call(rdram, ctx, mtext_banner_show, {slot});
            pose(rdram, ctx, w, slot, kPresentationMove);
            // Taken after pose(), so phase 2 can tell by comparison whether the presentation
            // motion is still the one playing.
            w16(rdram, shown_motion, s16(rdram, w + wr::motion));
            w16(rdram, w + wr::counter, 0);
            advance(rdram, w);
        }
        break;
    case 2:
        camera(rdram, slot, kCamPose);
        w16(rdram, w + wr::counter, n);
        // Leaving needs both more than 90 counts and a motion other than the recorded one. A pose
        // that runs out at count 40 gives way to the standing move, which is restarted whenever it
        // runs out, until count 91; a longer pose is played to its end first.
        if (n <= kPoseAtLeast || s16(rdram, w + wr::motion) == s16(rdram, shown_motion)) {
            if (s16(rdram, w + wr::frames_left) <= 0) pose(rdram, ctx, w, slot, kStandingMove);
        } else {
            call(rdram, ctx, mtext_banner_show, {uint32_t(-1)});
            w16(rdram, w + wr::counter, 0);
            advance(rdram, w);
        }
        break;
    case 3:
        w16(rdram, w + wr::counter, n);
        camera(rdram, slot, kCamNear);
        if (n > kEndAfter) {
            // Marks this slot as shown, which lets the sequencer request the next one and keeps
            // the waiting step from presenting this wrestler again.
            w16(rdram, data::intro_flags, intro(rdram) | rdram_read_u16(rdram, data::presentation_own_bits + 2 * slot));
            // Repeated here because a skip can jump from phase 1 or 2 straight to this phase, past
            // the same call at the end of phase 2.
            call(rdram, ctx, mtext_banner_show, {uint32_t(-1)});
            set_action(rdram, ctx, w, kActionWait);
            // Starting at 1 rather than 0 passes over wrestler_reset_motion in the waiting step
            // and goes straight to the standing pose.
            w16(rdram, w + wr::phase, 1);
        }
        break;
    default: break;
    }
}

} // namespace match
