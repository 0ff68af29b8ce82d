// The three levels a wrestler stands on (in the ring, on the apron, on the floor) and the actions
// that move it between them: leaving and entering the ring, falling out of it, the roll along a
// side, the team partner's walk back to its corner and the walks to the edge without input.
#include "../props.hpp"
#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

// The ability word lies in the parameter block that the record points to, while the reaction word
// lies in the wrestler record itself.
constexpr uint32_t kParamAbilities = 0x24, kReactionWord = 0x28;
// The mask covers bits 1 to 19 and leaves bit 0 out.
constexpr uint32_t kPartsAll = 0xFFFFE;
constexpr uint16_t kHeldCUp = 0x0008, kOptionStayOnApron = 0x4, kIntroFought = 0x2;
constexpr int32_t kTurnRate = 341;

// A wrestler the dispatch named in the action context, when it is one of the four records (else
// one line and 0).
uint32_t named_record(const uint8_t* rdram, uint32_t at, const char* routine, const char* what) {
    // The address must equal the start of one of the four records; a pointer into the middle of
    // one is refused as well. Callers treat 0 as the signal to do nothing this frame.
    const uint32_t w = rd32(rdram, at);
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (w == wrestler(slot)) return w;
    std::fprintf(stderr, "[krv][match] %s: %s 0x%08X is no wrestler record\n", routine, what, w);
    return 0;
}
uint32_t me(const uint8_t* rdram, const char* routine) {
    return named_record(rdram, data::act_ctx_current2, routine, "current wrestler");
}
// This pointer is handed on unchecked. Where the opponent has to be a real record, as in
// land_damage, named_record is used instead.
uint32_t opp(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_opponent2); }
int16_t step_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::phase); }
void set_step(uint8_t* rdram, uint32_t w, int16_t s) { w16(rdram, w + wr::phase, s); }
bool on(const uint8_t* rdram, uint32_t w, uint32_t level) { return (low(rdram, w) & level) != 0; }
// All posture bits are dropped before the new level is set, so a wrestler does not count as
// standing on two levels at once. Setting the new bit alone would leave the old level's tests
// true.
void level_to(uint8_t* rdram, uint32_t w, uint32_t level) {
    wr32(rdram, w + wr::flags_low, (low(rdram, w) & ~kLowPostures) | level);
}
int16_t motion_id(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::motion); }
uint32_t abilities(const uint8_t* rdram, uint32_t w) {
    return rd32(rdram, rd32(rdram, w + wr::params) + kParamAbilities);
}
int32_t health(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    return int32_t(call(rdram, ctx, wrestler_get_health, {w}));
}
// The distance stays as raw float bits because it is passed on as a call argument.
uint32_t opp_distance_bits(const uint8_t* rdram) { return rd32(rdram, data::opp_measure + polar_rec::distance); }
int32_t ring_side_of(uint8_t* rdram, RegisterContext* ctx, uint32_t point) {
    return int16_t(call(rdram, ctx, vec_ring_side, {point}));
}
// Odd sides use the direction pair 0xC00 and even sides 0x300, so side 3 gives 0xC00. The index
// must already be in the record when the separation or the clamp asks for it.
uint32_t side_dirs(const uint8_t* rdram, uint32_t w) { return (s16(rdram, w + wr::side_index) & 1) ? 0xC00u : 0x300u; }
bool glide_done(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    return call(rdram, ctx, wrestler_glide_step, {w, 0}) != 0;
}
void keep_in_area(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float margin) {
    call(rdram, ctx, ring_edge_keep_in_area, {w, fbits(margin)});
}
// The area clamp with the in-ring bit set for the test alone.
void clamp_as_in_ring(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float margin, uint32_t dirs) {
    set_low(rdram, w, kLowRing);
    call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(margin), dirs, kPartsAll});
    // The ring bit is cleared outright, not restored, so this suits a wrestler that has already
    // left the ring, as in the fall. ring_edge_keep_in_area saves and restores the flags instead.
    clear_low(rdram, w, kLowRing);
}
uint32_t clamp_plain(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float margin, uint32_t parts) {
    return call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(margin), 0, parts});
}
void pending_looks(uint8_t* rdram, RegisterContext* ctx, uint32_t w) { call(rdram, ctx, prop_drop_pending, {w}); }
// The call takes five arguments, one more than the registers a0 to a3 hold, and the last is the
// opponent's distance. A nonzero result is what the walks below take as having arrived.
uint32_t walk_by_input(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint16_t buttons) {
    return uint32_t(
        call_in_own_frame(rdram, ctx, act_walk_by_input, {w, opp(rdram), buttons, 0, opp_distance_bits(rdram)}));
}

// One frame's walk toward an angle at the wrestler's speed; the separation from the others when asked.
void walk_toward(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t angle, bool separate_them) {
    call(rdram, ctx, wrestler_move_speed, {w, 0, 0});
    // The speed comes back in float register 0 and has to be read before the next call can
    // overwrite it.
    const float speed = fpr_f32(ctx, 0);
    turn_toward(rdram, ctx, w, angle, kTurnRate);
    StackFrame frame = StackFrame::with_records(ctx, 0x10);
    const uint32_t v = frame.at(0);
    call(rdram, ctx, vec_from_angle, {uint32_t(angle), fbits(speed), v});
    call(rdram, ctx, wrestler_move_by, {w, v});
    if (separate_them) separate(rdram, ctx, w);
    // The clamp comes last so that it also catches a push from the separation; before it, that
    // push could leave the wrestler outside.
    clamp_plain(rdram, ctx, w, 1.0f, 2);
}

// The first motion of the apron stage: the last ability bit among 0x400..0x2000 chooses it.
int32_t climb_in_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    const uint32_t a = abilities(rdram, w);
    // With none of the four bits, or with health below 128, the plain motion 5371 is used. Health
    // is not asked for when the bits are missing.
    if (!(a & 0x3C00) || health(rdram, ctx, w) < 128) return 5371;
    int32_t m = 5371;
    // The tests run upward without else, so the highest bit wins: abilities 0x1400 with health 200
    // give 5372 first and then 5374.
    if (a & 0x400) m = 5372;
    if (a & 0x800) m = 5373;
    if (a & 0x1000) m = 5374;
    if (a & 0x2000) m = 5378;
    return m;
}

// The landing's common move, dealt by the opponent; an opponent that is no wrestler record deals
// nothing.
void land_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t move) {
    // The opponent is checked here because its pointer is about to be used as the dealer of the
    // damage.
    const uint32_t o = named_record(rdram, data::act_ctx_opponent2, "act_fall_out_of_ring", "opponent");
    if (o != 0) common_move_damage(rdram, ctx, w, move, o);
}

// A roll of a motion whose default length is 0 would divide by 0: it then takes one frame.
int32_t delta(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_delta, {uint32_t(a), uint32_t(b)}));
}

int32_t roll_frames(const uint8_t* rdram, uint32_t w) {
    const int32_t n = rdram_read_u8(rdram, w + wr::frame_count);
    return n > 0 ? n : 1;
}

} // namespace

// (wrestler, margin f32): apart from the others along the side, and inside
// the area as if in the ring; the flag words stay as they were
void ring_edge_keep_in_area::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), margin = gpr_u32(ctx, reg::a1);
    const uint32_t dirs = side_dirs(rdram, w);
    call(rdram, ctx, wrestler_separate_from_others, {w, dirs, uint32_t(-1), 2});
    // The flags are saved after the separation and before the ring bit is set. Changes the
    // separation makes are kept, while the borrowed ring bit and whatever the clamp does to either
    // word are undone.
    const uint32_t keep_high = high(rdram, w), keep_low = low(rdram, w);
    set_low(rdram, w, kLowRing);
    call(rdram, ctx, wrestler_clamp_to_area, {w, margin, dirs, kPartsAll});
    wr32(rdram, w + wr::flags_high, keep_high);
    wr32(rdram, w + wr::flags_low, keep_low);
}

// (): ring -> apron -> floor when C-up is held at the end of the apron stage
void act_ring_exit::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_ring_exit");
    if (w == 0) return;
    switch (step_of(rdram, w)) {
    case 0:
        // From the apron the climb is skipped: the level becomes the floor at once and step 3
        // finishes the motion. The side index is stored because the area check in that step picks
        // its directions from it.
        if (on(rdram, w, kLowApron)) {
            level_to(rdram, w, kLowFloor);
            set_motion(rdram, ctx, w, 5380, 2);
            w16(rdram, w + wr::side_index, ring_side_of(rdram, ctx, w + wr::centre));
            return set_step(rdram, w, 3);
        }
        level_to(rdram, w, kLowApron);
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 1, opp_distance_bits(rdram)), 2);
        call(rdram, ctx, wrestler_glide_plan, {w, 0});
        set_step(rdram, w, 1);
        // Falling through takes the first glide step in the same frame that planned it.
        [[fallthrough]];
    case 1:
        if (glide_done(rdram, ctx, w)) {
            // Either of the bits 0x1000 and 0x400 together with health of at least 128 selects
            // 5059, otherwise 5056 is used. The choice also fixes the finish, which is counted
            // from this number.
            const bool strong = (abilities(rdram, w) & 0x1400) && health(rdram, ctx, w) >= 128;
            set_motion(rdram, ctx, w, strong ? 5059 : 5056, 2);
            set_step(rdram, w, 2);
        }
        return;
    case 2: {
        keep_in_area(rdram, ctx, w, 2.0f);
        if (!motion_over(rdram, w)) return;
        // A wrestler marked out goes down whatever is held and whatever the option says. Otherwise
        // C-up must be held in the frame the motion ends; holding it earlier has no effect.
        const bool down =
            on(rdram, w, kLowOut) ||
            ((held(rdram) & kHeldCUp) && !(rdram_read_u16(rdram, game::data::option_flags) & kOptionStayOnApron));
        if (down) level_to(rdram, w, kLowFloor);
        // The finish is found by adding to the motion that just ended: 5056 leads to 5057 for
        // staying on the apron or 5058 for the floor, and 5059 to 5060 or 5061. New motions have
        // to keep this spacing.
        set_motion(rdram, ctx, w, motion_id(rdram, w) + (down ? 2 : 1), 0);
        return set_step(rdram, w, 3);
    }
    case 3:
        keep_in_area(rdram, ctx, w, 2.0f);
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    default: return;
    }
}

// (): floor -> apron -> ring when C-up is held and team play lets the wrestler in
void act_ring_enter::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_ring_enter");
    if (w == 0) return;
    switch (step_of(rdram, w)) {
    case 0:
        // Starting on the apron, the wrestler counts as in the ring from the first frame, and the
        // motion chosen by ability and health goes straight to step 3.
        if (on(rdram, w, kLowApron)) {
            level_to(rdram, w, kLowRing);
            set_motion(rdram, ctx, w, climb_in_motion(rdram, ctx, w), 2);
            return set_step(rdram, w, 3);
        }
        level_to(rdram, w, kLowApron);
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 1, opp_distance_bits(rdram)), 0);
        call(rdram, ctx, wrestler_glide_plan, {w, 0});
        set_step(rdram, w, 1);
        [[fallthrough]];
    case 1:
        if (glide_done(rdram, ctx, w)) {
            set_motion(rdram, ctx, w, 5062, 2);
            set_step(rdram, w, 2);
        }
        return;
    case 2: {
        keep_in_area(rdram, ctx, w, 6.0f);
        if (!motion_over(rdram, w)) return;
        // The partner check is made only when C-up is held in the frame the motion ends. If either
        // fails, the wrestler stays on the apron.
        const bool in = (held(rdram) & kHeldCUp) && call(rdram, ctx, team_partner_check, {w}) != 0;
        if (in) level_to(rdram, w, kLowRing);
        // From 5062 this gives 5064 for going in and 5063 for staying.
        set_motion(rdram, ctx, w, motion_id(rdram, w) + (in ? 2 : 1), 0);
        return set_step(rdram, w, 3);
    }
    case 3:
        keep_in_area(rdram, ctx, w, 6.0f);
        call(rdram, ctx, act_end_to_neutral, {w});
        return;
    default: return;
    }
}

// (): over the ropes to the apron or the floor, or off the apron
void act_fall_out_of_ring::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_fall_out_of_ring");
    if (w == 0) return;
    const uint32_t reaction = rd32(rdram, w + kReactionWord);
    switch (step_of(rdram, w)) {
    case 0: {
        int32_t m;
        if (!on(rdram, w, kLowApron)) {
            // Bit 0x4000 stops the fall on the apron and bit 0x800 picks the variant, so a
            // reaction of 0x4800 gives 5076 and 0x0800 alone gives 5073.
            const bool to_apron = (reaction & 0x4000) != 0;
            level_to(rdram, w, to_apron ? kLowApron : kLowFloor);
            m = to_apron ? ((reaction & 0x800) ? 5076 : 5077) : ((reaction & 0x800) ? 5073 : 5075);
            call(rdram, ctx, wrestler_glide_plan, {w, 0});
        } else {
            level_to(rdram, w, kLowFloor);
            // A fall off the apron turns the wrestler to the angle of the side it stood on, read
            // from ring_side.
            wr32(rdram, w + wr::facing,
                 uint32_t(side_word(rdram, data::side_facing_angles, s16(rdram, w + wr::ring_side),
                                    "act_fall_out_of_ring", rdram_read_s32(rdram, w + wr::facing))));
            m = (reaction & 0x100000) ? 5423 : 5416;
        }
        set_motion(rdram, ctx, w, m, 2);
        return set_step(rdram, w, 1);
    }
    case 1: {
        const int16_t m = motion_id(rdram, w);
        // The four falls from inside the ring follow a planned glide. 5416 and 5423 start on the
        // apron, have no plan from this action and so skip the glide and its clamp.
        if (m == 5073 || m == 5075 || m == 5076 || m == 5077) {
            glide_done(rdram, ctx, w);
            clamp_as_in_ring(rdram, ctx, w, 2.0f, side_dirs(rdram, w));
        }
        // The motion's end decides when the fall is over, not the glide, whose result is ignored.
        // The number in m was read before motion_end, and the damage below still depends on it.
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        if (on(rdram, w, kLowApron)) {
            land_damage(rdram, ctx, w, 18);
            change_action(rdram, ctx, w, kActionNeutral);
            // A landing on the apron costs half the recovery time. The counter is written after
            // change_action, so the new action starts with this value.
            w16(rdram, w + wr::counter, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 0})) / 2);
            call(rdram, ctx, act_mash_counter, {w, 0, 0});
            return;
        }
        // The move follows the fall: 34 for 5416, 33 for 5423 and 17 for a fall from the ring to
        // the floor. It is dealt before health is read, so the landing itself can bring the
        // wrestler below 25.
        land_damage(rdram, ctx, w, m == 5416 ? 34 : m == 5423 ? 33 : 17);
        if (health(rdram, ctx, w) < 25) {
            // The pose side is refreshed before it chooses between 5088 and 5087, since the fall
            // may have turned the body.
            call(rdram, ctx, wrestler_update_pose_side, {w});
            set_motion(rdram, ctx, w, pose_side(rdram, w) ? 5088 : 5087, 1);
            return set_step(rdram, w, 2);
        }
        call(rdram, ctx, act_end_move, {w});
        return;
    }
    case 2:
        if (!motion_over(rdram, w)) return;
        // Here the full recovery time is used, and it is set before act_end_move decides what
        // follows.
        w16(rdram, w + wr::counter, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 0})));
        call(rdram, ctx, act_mash_counter, {w, 0, 0});
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

// (): a start motion by the facing, the roll along the nearest side onto its line,
// and the finish
void act_side_roll::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::act_side_roll.name;
    const uint32_t w = me(rdram, "act_side_roll");
    if (w == 0) return;
    set_high(rdram, w, kHighProtected);
    switch (step_of(rdram, w)) {
    case 0: {
        const int32_t s = ring_side_of(rdram, ctx, w + wr::position);
        w16(rdram, w + wr::side_index, s);
        const int32_t heading = side_word(rdram, data::side_run_headings, s, kName, 0);
        // The sign of the turn from the facing to the side's heading, together with the pose side,
        // picks one of four motions. A difference of 0 goes with the negative ones, giving 5068 or
        // 5065.
        const int32_t d = delta(rdram, ctx, rdram_read_s32(rdram, w + wr::facing), heading);
        const int32_t m = pose_side(rdram, w) ? (d > 0 ? 5066 : 5068) : (d > 0 ? 5067 : 5065);
        set_motion(rdram, ctx, w, m, 6);
        return set_step(rdram, w, 1);
    }
    case 1: {
        clamp_plain(rdram, ctx, w, 2.0f, kPartsAll);
        if (!motion_over(rdram, w)) return;
        const int32_t s = s16(rdram, w + wr::side_index);
        // The side comes back from the record, so it is checked again before it indexes the table
        // of lines.
        if (!index_ok(kName, "side index", s, 4)) return;
        // With the pose side clear the facing gets 2048 added first. The turn per frame below is
        // worked out from the result, so this must come before it.
        if (!pose_side(rdram, w))
            wr32(rdram, w + wr::facing, call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), 2048}));
        // The number of the start motion is read before motion_end, because it tells which way the
        // roll goes.
        const int16_t start = motion_id(rdram, w);
        motion_end(rdram, ctx, w);
        const bool ahead = start == 5065 || start == 5066;
        // The target is the heading of the neighbouring side, wrapped by the mask: ahead from side
        // 3 reads entry 0, and the other way from side 0 reads entry 3.
        const int32_t heading =
            rdram_read_s32(rdram, data::side_run_headings + 4u * uint32_t((ahead ? s + 1 : s - 1) & 3));
        set_motion(rdram, ctx, w, ahead ? 5069 : 5070, 1);
        // The frame count is read after set_motion because the turn and the shift are spread over
        // the roll's own length, not over that of the start motion.
        const int32_t n = roll_frames(rdram, w);
        // Integer division drops the remainder: a turn of 1000 over 30 frames gives 33 a frame,
        // 990 in all, so the facing can end a little short of the heading.
        wr32(rdram, w + wr::turn_step, uint32_t(delta(rdram, ctx, heading, rdram_read_s32(rdram, w + wr::facing)) / n));
        const double line = read_f64(rdram, data::side_roll_lines + 8u * uint32_t(s));
        float dx = 0.0f, dz = 0.0f;
        // Sides 0 and 2 have their line across z, the others across x, and the gap is shared
        // evenly over the frames. A line at 300 with the centre at 240 and 30 frames gives 2 a
        // frame.
        if (s == 0 || s == 2)
            dz = float((line - double(rdram_read_f32(rdram, w + wr::centre + 8))) / double(n));
        else
            dx = float((line - double(rdram_read_f32(rdram, w + wr::centre))) / double(n));
        rdram_write_f32(rdram, w + wr::displacement, dx);
        rdram_write_f32(rdram, w + wr::displacement + 8, dz);
        return set_step(rdram, w, 2);
    }
    case 2:
        wr32(rdram, w + wr::facing,
             call(rdram, ctx, angle_add, {rd32(rdram, w + wr::facing), rd32(rdram, w + wr::turn_step)}));
        call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
        clamp_plain(rdram, ctx, w, 2.0f, kPartsAll);
        if (!motion_over(rdram, w)) return;
        // The finish lies two numbers on, so 5069 leads to 5071 and 5070 to 5072.
        set_motion(rdram, ctx, w, motion_id(rdram, w) + 2, 1);
        return set_step(rdram, w, 3);
    case 3:
        if (!motion_over(rdram, w)) return;
        motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
        return;
    default: return;
    }
}

// (): a non-active team wrestler walks back to its corner and leaves the ring
void act_walk_to_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_walk_to_corner");
    if (w == 0) return;
    // This is asked on each frame, so a wrestler the check accepts in the middle of the walk stops
    // and stands.
    if (call(rdram, ctx, team_partner_check, {w}) != 0) return change_action(rdram, ctx, w, kActionStanding);
    w16(rdram, w + wr::times_down, 0);
    call(rdram, ctx, wrestler_health_regen_tick, {w, 1});
    call(rdram, ctx, wrestler_gauge_update, {w, 1});
    if (on(rdram, w, kLowApron)) {
        // On the apron the side already stored in the record is used, and kActionToSide takes over
        // from the walk.
        w16(rdram, w + wr::side_index, s16(rdram, w + wr::ring_side));
        return change_action(rdram, ctx, w, kActionToSide);
    }
    // The flag picks one of two corners. It serves as the second index of the floor points below,
    // and in the ring it means corner 0 when set and corner 2 when clear.
    const bool corner_set = on(rdram, w, kLowSideA);
    set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 0, opp_distance_bits(rdram)), 3);
    if (on(rdram, w, kLowFloor)) {
        const int32_t s = ring_side_of(rdram, ctx, w + wr::position);
        if (!index_ok("act_walk_to_corner", "ring side", s, 4)) return;
        const auto stand = [&](uint32_t i) { return rdram_read_f32(rdram, data::corner_stand_coords + 4u * i); };
        // Points are listed by side, then by the corner flag, as x and z. On each side one of the
        // two gets a coordinate from the table in memory: side 0 with the flag clear becomes
        // stand(2), 310, while with the flag set it stays 170, 310.
        static constexpr float kFixed[4][2][2] = {
            {{0, 310}, {170, 310}}, {{310, 0}, {310, 170}}, {{-170, -310}, {0, -310}}, {{-310, -170}, {-310, 0}}};
        float px = kFixed[s][corner_set][0], pz = kFixed[s][corner_set][1];
        if (s == 0 && !corner_set) px = stand(2);
        if (s == 1 && !corner_set) pz = stand(3);
        if (s == 2 && corner_set) px = stand(0);
        if (s == 3 && corner_set) pz = stand(1);
        StackFrame frame = StackFrame::with_records(ctx, 0x30);
        const uint32_t point = frame.at(0), polar = frame.at(0x10);
        rdram_write_f32(rdram, point, px);
        rdram_write_f32(rdram, point + 4, 0.0f);
        rdram_write_f32(rdram, point + 8, pz);
        call(rdram, ctx, vec_polar_xz, {w + wr::centre, point, polar});
        // The distance comes back in float register 0 and the angle in the record, so the register
        // is read before any other call.
        const float distance = fpr_f32(ctx, 0);
        const int32_t angle = rdram_read_s32(rdram, polar + 0x0C);
        // Arrival means less than 10 units away and not marked out; at exactly 10 the walk goes
        // on. A wrestler marked out keeps walking and does not start to climb.
        if (!on(rdram, w, kLowOut) && distance < 10.0f) {
            w16(rdram, w + wr::side_index, s);
            change_action(rdram, ctx, w, kActionFromApron);
            return pending_looks(rdram, ctx, w);
        }
        return walk_toward(rdram, ctx, w, angle, true);
    }
    const int32_t corner = corner_set ? 0 : 2;
    const int32_t angle = int32_t(call(rdram, ctx, wrestler_angle_to_corner, {w, uint32_t(corner)}));
    walk_toward(rdram, ctx, w, angle, (rdram_read_u16(rdram, data::intro_flags) & kIntroFought) != 0);
    // The search runs after this frame's step and must name the wanted corner; being near another
    // one does not end the walk.
    if (int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 1})) == corner) {
        w16(rdram, w + wr::side_index, corner);
        change_action(rdram, ctx, w, kActionToSide);
        pending_looks(rdram, ctx, w);
    }
}

// (): outward along the wrestler's eighth of the compass, facing its opponent
void act_walk_out_by_octant::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_walk_out_by_octant");
    if (w == 0) return;
    set_high(rdram, w, kHighProtected);
    // The octant is fixed in the first frame from the position and kept in side_index, so the way
    // out does not swing while the wrestler moves.
    if (step_of(rdram, w) == 0) {
        call_ff(rdram, ctx, angle_of_vector, rdram_read_f32(rdram, w + wr::position),
                rdram_read_f32(rdram, w + wr::position + 8));
        w16(rdram, w + wr::side_index, int16_t(call(rdram, ctx, angle_to_octant, {result(ctx)})));
        pending_looks(rdram, ctx, w);
        return set_step(rdram, w, 1);
    }
    if (step_of(rdram, w) != 1) return;
    turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), kTurnRate, 0,
                kLowFacingTarget);
    const int32_t octant = s16(rdram, w + wr::side_index);
    if (!index_ok("act_walk_out_by_octant", "octant", octant, 8)) return;
    // The octant stands in for a held direction: its table entry goes to the same walk that input
    // drives. Octants count from 0 here, so octant 0 reads the first entry and 7 the last.
    if (walk_by_input(rdram, ctx, w, rdram_read_u16(rdram, data::dir8_button_table + 2u * uint32_t(octant))) != 0) {
        // Until now side_index held an octant from 0 to 7. It is replaced by the ring side before
        // the climb starts, because act_ring_exit and act_ring_enter pick their directions from it
        // as a side.
        w16(rdram, w + wr::side_index, ring_side_of(rdram, ctx, w + wr::centre));
        change_action(rdram, ctx, w, kActionFromApron);
    }
}

// (): straight at the nearest ring side, facing it
void act_walk_to_side::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = me(rdram, "act_walk_to_side");
    if (w == 0) return;
    set_high(rdram, w, kHighProtected);
    if (step_of(rdram, w) == 0) {
        w16(rdram, w + wr::side_index, ring_side_of(rdram, ctx, w + wr::centre));
        // The side is chosen once and the walk begins in the next frame, so drifting toward a
        // corner cannot change the target.
        return set_step(rdram, w, 1);
    }
    if (step_of(rdram, w) != 1) return;
    const int32_t s = s16(rdram, w + wr::side_index);
    if (!index_ok("act_walk_to_side", "ring side", s, 4)) return;
    turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::side_run_headings + 4u * uint32_t(s)), kTurnRate);
    // The outward direction of the chosen side is fed to the walk as if it were held. The action
    // changes once the walk reports a nonzero result, with side_index still naming that side.
    if (walk_by_input(rdram, ctx, w, rdram_read_u16(rdram, data::quarter_outward_dirs + 2u * uint32_t(s))) != 0)
        change_action(rdram, ctx, w, kActionToSide);
}

} // namespace match
