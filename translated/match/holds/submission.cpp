// The hold: the holder keeps the held wrestler in a lock while the held one mashes against a
// countdown, takes the hold's damage every 31 frames, crawls toward the ropes dragging the holder
// and may earn a rope break there, or gives up; the holder lets go with R or when the match ends.
// The holder's word +0x358 carries the decision; once its motion has ended it signals the release
// and both play the release motions the hold's move supplies.
#include <cmath>

#include "../action_states.hpp"
#include "../flow.hpp"
#include "../holds.hpp"
#include "../hud_anim.hpp"

namespace match {

namespace {

using namespace states;

// The option word gates three outcomes separately: the rope break, the roll at the first damage
// tick, and the give-up of a worn-out part once the countdown is low.
constexpr uint16_t kOptionRopeBreaks = 0x2, kOptionGiveUpChance = 0x8, kOptionGiveUpPart = 0x10;
// A press of one of these buttons buys the held wrestler a single crawl step; the struggle count
// is handed the whole press word instead.
constexpr uint16_t kMashButtons = kButtonA | kButtonB | kButtonL | kButtonR;
// Flag word of the holder's selected move.
constexpr uint32_t kMoveEndThroughPose = 0x2, kMoveNoStand = 0x4, kMoveSubmission = 0x100, kMoveRopeBreak = 0x200,
                   kMoveBreakOut = 0x8000, kMoveNoCrawl = 0x400000, kMoveNoClamp = 0x800000;
// The holder's hold bits.
constexpr uint16_t kLetGo = 0x001, kEscaped = 0x002, kRopeBreak = 0x004, kGaveUp = 0x008, kRelease = 0x020,
                   kStickDeflected = 0x100, kBrokeOut = 0x200;
// The held wrestler's own marks.
constexpr uint16_t kFirstTick = 0x080, kBreakOutTried = 0x400, kGiveUpEvent = 0x800;
constexpr uint32_t kParamStrength = 0x0F, kParamAbilities = 0x24, kAbilityBreakOut = 0x1000000;
constexpr uint32_t kAimedPart = 0x38A, kHoldNumber = 0x39B;
constexpr int32_t kBannerSubmission = 4, kBreakOutFrame = 40, kEventGiveUp = 2, kEventEntries = 8;

// Bits are only added here, so a decision already taken survives a later one. The held wrestler's
// state uses this to write its decisions into the holder's word.
void set_bits(uint8_t* rdram, uint32_t w, uint16_t b) {
    rdram_write_u16(rdram, w + wr::sub_state, uint16_t(sub_state(rdram, w) | b));
}
bool option(const uint8_t* rdram, uint16_t bit) { return (rdram_read_u16(rdram, game::data::option_flags) & bit) != 0; }
uint32_t move_flags(const uint8_t* rdram, uint32_t h) { return rd32(rdram, h + kMoveFlags); }
bool in_ring(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowRing) != 0; }
// The countdown is stored in 16 bits. Unclamped, 40000 frames would wrap to -25536, and a negative
// countdown counts as an escape.
int16_t countdown_start(int32_t frames) { return int16_t(frames > 32767 ? 32767 : frames < -32768 ? -32768 : frames); }

// The worn-out test of the body part the hold works on: false when the move names no part 0..4.
bool part_worn_out(const uint8_t* rdram, uint32_t v, uint32_t h) {
    const int8_t part = rdram_read_s8(rdram, h + kAimedPart);
    if (!index_ok("act_hold_victim", "aimed body part", part, 5)) return false;
    // The part's value is signed, so zero and negative values both count as worn out.
    return rdram_read_s8(rdram, v + wr::body_parts + uint32_t(part)) < 1;
}

// The give-up of a worn-out part, or else the break-out into the special state.
void give_up_or_break_out(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t h) {
    // Under the tag rule a give-up counts only while both wrestlers of the hold are the active
    // ones; without that rule this is true at once.
    const bool partner_rule_ok = !(rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) ||
                                 ((low(rdram, v) & kLowActive) && (low(rdram, h) & kLowActive));
    // These four conditions choose the branch, and the branch returns whether or not the give-up
    // is set. The break-out below is therefore tried only when one of them fails, for example at a
    // gauge of 91.
    if (option(rdram, kOptionGiveUpPart) && in_ring(rdram, v) && s16(rdram, v + wr::gauge) < 91 &&
        (move_flags(rdram, h) & kMoveSubmission)) {
        if (partner_rule_ok && part_worn_out(rdram, v, h) && (high(rdram, v) & kHighStruggleOut) &&
            !(low(rdram, v) & kLowOut))
            set_bits(rdram, h, kGaveUp);
        return;
    }
    const uint32_t params = rd32(rdram, v + wr::params);
    if (!(rd32(rdram, params + kParamAbilities) & kAbilityBreakOut) || !(move_flags(rdram, h) & kMoveBreakOut) ||
        (high(rdram, v) & kHighCarried) || (sub_state(rdram, v) & kBreakOutTried) || !part_worn_out(rdram, v, h))
        return;
    // The mark is set before the roll, so a failed roll uses up the attempt; otherwise the roll
    // would be repeated every frame the countdown stays low.
    set_bits(rdram, v, kBreakOutTried);
    if (int32_t(call(rdram, ctx, act_chance_roll, {v, 0, 14})) == 0) return;
    set_high(rdram, v, kHighCarried);
    set_bits(rdram, h, kBrokeOut);
}

// The damage tick every 31 frames; at the first tick with no decision the give-up chance.
void damage_tick(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t h, uint32_t slot) {
    // One 16-bit counter per slot, set to 0 when the hold begins. Counts 1 to 30 return early, the
    // 31st call does the damage and the count starts again from 0.
    const uint32_t at = data::hold_tick_counter + 2 * slot;
    w16(rdram, at, s16(rdram, at) + 1);
    if (s16(rdram, at) <= 30) return;
    damage(rdram, ctx, h, h, v);
    w16(rdram, at, 0);
    // The mask 0x31F covers the decisions and the holder's stick bit. A tick that finds one of
    // them returns before the mark is set, so the chance passes to a later tick.
    if ((sub_state(rdram, h) & 0x31F) || (sub_state(rdram, v) & kFirstTick)) return;
    // Marked ahead of the option, move, ring and gauge tests, so a tick that fails them still
    // spends the one chance.
    set_bits(rdram, v, kFirstTick);
    if (!option(rdram, kOptionGiveUpChance) || !(move_flags(rdram, h) & kMoveSubmission) || !in_ring(rdram, v) ||
        s16(rdram, v + wr::gauge) >= 91)
        return;
    if (int32_t(call(rdram, ctx, act_chance_roll, {v, 0, 7})) != 0 && !(low(rdram, v) & kLowOut))
        set_bits(rdram, h, kGaveUp);
}

// The give-up's event in the holder's release motion marks the held wrestler at that frame.
void give_up_event(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t h) {
    // The motion number is sign-extended from 16 bits before it is passed as a full register.
    const uint32_t list = call(rdram, ctx, game::motion_event_list, {uint32_t(int32_t(s16(rdram, h + wr::motion)))});
    if (list == 0) return;
    const int16_t frame = s16(rdram, v + wr::frame);
    // The list is eight pairs of bytes, frame then code. Frame 0 marks an unused entry, and the
    // frame compared is the held wrestler's own, although the list belongs to the holder's motion.
    for (uint32_t i = 0; i < kEventEntries; ++i) {
        const uint8_t at = rdram_read_u8(rdram, list + 2 * i), code = rdram_read_u8(rdram, list + 2 * i + 1);
        if (at != 0 && at == frame && code == kEventGiveUp) {
            set_low(rdram, v, kLowDefeatB);
            set_bits(rdram, v, kGiveUpEvent);
        }
    }
}

} // namespace

// (): the holding wrestler
void act_hold_holder::body(uint8_t* rdram, RegisterContext* ctx) {
    // Phase 0 selects the hold and starts its motion, phase 1 keeps it until a decision bit is
    // set, and phase 2 plays the release. Most decisions come from the held wrestler's state,
    // written into this wrestler's word.
    const uint32_t h = current(rdram);
    const uint32_t v = record_at(opponent(rdram), "act_hold_holder", "opponent");
    if (v == 0) return give_up(rdram, ctx, h);
    switch (phase(rdram, h)) {
    case 0:
        set_high(rdram, h, kHighHolding);
        // The hold number is an offset from move 190, so hold 3 selects move 193. The selection
        // comes before the animation lookup, which reads the selected move.
        select_move(rdram, ctx, h, rdram_read_u8(rdram, h + wr::data_slot),
                    190 + rdram_read_u8(rdram, h + kHoldNumber));
        set_motion(rdram, ctx, h, animation(rdram, ctx, h, 0), 1);
        set_phase(rdram, h, 1);
        return;
    case 1: {
        set_high(rdram, h, kHighHolding);
        const uint16_t stick = stick_deflected(rdram) ? kStickDeflected : 0;
        // The stick bit is rebuilt every frame while the other bits are kept. It holds off the
        // give-up and break-out checks but neither an escape nor a rope break.
        rdram_write_u16(rdram, h + wr::sub_state, uint16_t((sub_state(rdram, h) & ~kStickDeflected) | stick));
        if (!(move_flags(rdram, h) & kMoveNoClamp))
            call(rdram, ctx, wrestler_clamp_to_area_pair, {h, v, fbits(4.0f), kPartMask});
        // 0x21E is the decision mask without the let-go bit, so an escape, rope break, give-up or
        // break-out already decided is not mixed with a let-go.
        if (!(sub_state(rdram, h) & 0x21E)) {
            if (match_ended(rdram)) set_bits(rdram, h, kLetGo);
            if (pressed(rdram) & kButtonR) set_bits(rdram, h, kLetGo);
        }
        // A decision waits for the hold motion to end: R pressed early is remembered in the bit
        // and takes effect here.
        if (!motion_over(rdram, h) || !(sub_state(rdram, h) & 0x21F)) return;
        // This bit is the signal the held wrestler's phase 1 waits for before it starts its own
        // release motion.
        set_bits(rdram, h, kRelease);
        // A give-up or break-out (0x208) uses entry 4, other endings entry 2; the held wrestler
        // plays the matching entry 5 or 3. In the lead action the same step is added to the
        // current motion number instead.
        const uint32_t step = (sub_state(rdram, h) & 0x208) ? 4 : 2;
        const int32_t motion = s16(rdram, h + wr::action) == kActionHoldLead
                                   ? s16(rdram, h + wr::motion) + int32_t(step)
                                   : animation(rdram, ctx, h, step);
        set_motion(rdram, ctx, h, motion, 0);
        set_phase(rdram, h, 2);
        return;
    }
    case 2:
        clamp_in_motion(rdram, ctx, h, v, 0, 2.0f);
        if (!motion_over(rdram, h)) return;
        release_partner(rdram, h);
        apply_motion_end(rdram, ctx, h);
        // The holder gains 3 gauge when its health is 48 or less; at 49 it gains nothing.
        if (int32_t(call(rdram, ctx, wrestler_get_health, {h})) < 49) call(rdram, ctx, wrestler_add_gauge, {h, 3});
        if (move_flags(rdram, h) & kMoveEndThroughPose) {
            call(rdram, ctx, act_end_move, {h});
            return;
        }
        change_action(rdram, ctx, h, kActionNeutral);
        return;
    default: return;
    }
}

// (): the held wrestler
void act_hold_victim::body(uint8_t* rdram, RegisterContext* ctx) {
    // Phase 0 sets up the countdown and tick counter, phase 1 struggles and decides, and phase 2
    // plays the release and picks the end state. The holder's word is read throughout, as it
    // carries both the decisions and the release signal.
    const uint32_t v = current(rdram);
    const uint32_t h = record_at(opponent(rdram), "act_hold_victim", "opponent");
    uint32_t slot = rdram_read_u8(rdram, data::act_input_current);
    if (h == 0 || !index_ok("act_hold_victim", "current slot", int32_t(slot), 4)) return give_up(rdram, ctx, v);
    switch (phase(rdram, v)) {
    case 0:
        set_high(rdram, v, kHighHeld);
        if ((move_flags(rdram, h) & kMoveSubmission) && in_ring(rdram, v))
            call(rdram, ctx, hud_banner_show, {kBannerSubmission});
        // The held wrestler's motion is entry 1 of the holder's move, the partner of the holder's
        // entry 0.
        set_motion(rdram, ctx, v, animation(rdram, ctx, h, 1), 1);
        w16(rdram, data::hold_tick_counter + 2 * slot, 0);
        w16(rdram, v + wr::countdown, countdown_start(int32_t(call(rdram, ctx, act_recovery_time, {v, h, 3}))));
        call(rdram, ctx, act_mash_counter, {v, 0, 0});
        call(rdram, ctx, stats_count_move, {v, 0, 30});
        set_phase(rdram, v, 1);
        return;
    case 1: {
        set_high(rdram, v, kHighHeld);
        call(rdram, ctx, act_struggle_tick, {v, pressed(rdram)});
        // A deflected stick puts the countdown back to 1 each frame, so it cannot be negative at
        // the escape test below. Doing this in the ring with the countdown already at 0 or less
        // sets the mark that a worn-out part's give-up requires.
        if (stick_deflected(rdram)) {
            if (s16(rdram, v + wr::countdown) <= 0 && in_ring(rdram, v)) set_high(rdram, v, kHighStruggleOut);
            w16(rdram, v + wr::countdown, 1);
        }
        // The escape is tested first and sets a bit the next test excludes, so give-up and
        // break-out are considered only for countdowns 0 to 4.
        if (s16(rdram, v + wr::countdown) < 0 && !(sub_state(rdram, h) & 0x21F)) set_bits(rdram, h, kEscaped);
        if (s16(rdram, v + wr::countdown) < 5 && !(sub_state(rdram, h) & 0x31F)) give_up_or_break_out(rdram, ctx, v, h);
        damage_tick(rdram, ctx, v, h, slot);
        // The crawl comes before the clamp, so a step that reaches the edge can earn the rope
        // break in the same frame.
        if (in_ring(rdram, v) && (pressed(rdram) & kMashButtons) && !(move_flags(rdram, h) & kMoveNoCrawl))
            call(rdram, ctx, hold_crawl_step, {v, h, held(rdram)});
        if (!(move_flags(rdram, h) & kMoveNoClamp)) {
            const uint32_t pushed = call(rdram, ctx, wrestler_clamp_to_area_pair, {v, h, fbits(4.0f), 0xFFFFC});
            // The rope break needs a nonzero clamp result and no earlier decision; a move with the
            // no-clamp flag never gets here.
            if (pushed != 0 && !(sub_state(rdram, h) & 0x21F) && option(rdram, kOptionRopeBreaks) &&
                !(low(rdram, v) & kLowFloor) && (move_flags(rdram, h) & kMoveRopeBreak)) {
                set_bits(rdram, h, kRopeBreak);
                call(rdram, ctx, stats_count_received, {v});
                call(rdram, ctx, hud_announce_caption0);
            }
        }
        if (!(sub_state(rdram, h) & kRelease)) return;
        // The banner is left alone after a rope break or a give-up.
        if ((move_flags(rdram, h) & kMoveSubmission) && in_ring(rdram, v) &&
            !(sub_state(rdram, h) & (kRopeBreak | kGaveUp)))
            call(rdram, ctx, hud_banner_stop);
        if (in_ring(rdram, v) && (sub_state(rdram, h) & kEscaped)) set_high(rdram, v, kHighStruggleOut);
        set_motion(rdram, ctx, v, animation(rdram, ctx, h, (sub_state(rdram, h) & 0x208) ? 5 : 3), 0);
        set_phase(rdram, v, 2);
        return;
    }
    case 2: {
        clamp_in_motion(rdram, ctx, v, h, 0, 2.0f);
        if (sub_state(rdram, h) & kGaveUp) give_up_event(rdram, ctx, v, h);
        // The equality with frame 40 ties the refill of the gauge to one point of the break-out
        // motion.
        if ((sub_state(rdram, h) & kBrokeOut) && s16(rdram, v + wr::frame) == kBreakOutFrame) {
            w16(rdram, v + wr::gauge, 100);
            call(rdram, ctx, game::wrestler_grey_palette, {slot_of(rdram, v)});
            if (low(rdram, v) & kLowStaggered)
                call(rdram, ctx, game::wrestler_apply_colour_tables, {slot_of(rdram, v)});
        }
        if (!motion_over(rdram, v)) return;
        apply_motion_end(rdram, ctx, v);
        // Standing up is tested first, so the give-up mark chooses the lying action only for a
        // wrestler on the floor, out, or in a move that forbids standing.
        if (!(low(rdram, v) & kLowFloor) && !(move_flags(rdram, h) & kMoveNoStand) && !(low(rdram, v) & kLowOut)) {
            set_high(rdram, v, kHighPoseZeroEnd);
            change_action(rdram, ctx, v, kActionNeutral);
        } else if (sub_state(rdram, v) & kGiveUpEvent) {
            call(rdram, ctx, wrestler_update_pose_side, {v});
            change_action(rdram, ctx, v, kActionLying);
            // Set after the change of action, so lying begins at phase 1 instead of phase 0.
            set_phase(rdram, v, 1);
        } else {
            call(rdram, ctx, act_end_move, {v});
        }
        // The reaction is skipped only when the out bit is set without the down-held bit; with
        // both or neither it is played.
        if ((low(rdram, v) & (kLowOut | kLowDownHeld)) != kLowOut) call(rdram, ctx, act_hit_reaction, {h, v, 2});
        return;
    }
    default: return;
    }
}

// (held wrestler, holder, held buttons): the held wrestler crawls toward the
// nearer ring side along x or z, dragging the holder, and the pair turns with right or left
void hold_crawl_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0), h = gpr_u32(ctx, reg::a1);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t d = rdram_read_s8(rdram, rd32(rdram, v + wr::params) + kParamStrength) -
                      rdram_read_s8(rdram, rd32(rdram, h + wr::params) + kParamStrength);
    // Only a strength advantage speeds the crawl. Equal or weaker gives 1 / 2 + 1 = 1.5 and a turn
    // of 13 (13.5 cut off); an advantage of 3 gives 4 / 2 + 1 = 3 and a turn of 27.
    float f = float(d + 1);
    if (f <= 1.0f) f = 1.0f;
    f = f / 2.0f + 1.0f;
    const float step = float(double(f) * read_f64(rdram, data::crawl_speed_scale));
    const int32_t turn = trunc_to_int(double(f) * 9.0);
    const float vx = rd_f(rdram, v + wr::position), vz = rd_f(rdram, v + wr::position + 8);
    // The larger coordinate tells which side is nearer: at x -60, z 40 the pair moves toward
    // negative x. Ties go along x, and a coordinate of 0 moves in the positive direction.
    const bool along_x = std::fabs(vx) >= std::fabs(vz);
    const float mx = along_x ? (vx >= 0.0f ? step : -step) : 0.0f;
    const float mz = along_x ? 0.0f : (vz >= 0.0f ? step : -step);
    move_wrestler_xz(rdram, ctx, v, mx, mz);
    move_wrestler_xz(rdram, ctx, h, mx, mz);
    int32_t by = 0;
    if (buttons & kButtonRight) by = turn;
    // Left is tested last, so it wins when both directions are held.
    if (buttons & kButtonLeft) by = -turn;
    if (by == 0) return;
    for (uint32_t w : {v, h})
        wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, w)), uint32_t(by)}));
    // The holder turns on the spot while the held wrestler swings round it: the offset between
    // their already moved positions is rotated by the same angle and written back as the held
    // wrestler's position, which keeps the lock aligned.
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t rec = frame.at(0);
    call(rdram, ctx, vec_in_range_xz, {h + wr::position, v + wr::position, fbits(0.0f), rec});
    call(rdram, ctx, vec_rotate_offset, {h + wr::position, rec, uint32_t(by), v + wr::position});
}

} // namespace match
