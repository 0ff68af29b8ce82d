// Throws to the ropes or a corner, a pair of actions run side by side: the thrower (action 10)
// swings its opponent round toward a side or a corner, or glides it into a ring hazard, and lets
// go; the thrown wrestler (action 11) plays the matching motions, runs off into the ropes, or
// takes the hazard's or the failed throw's damage. A thrown wrestler that reverses the throw
// swaps roles with the thrower and each goes on in the other's routine.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

// throw_pair_distance: f32 per slot, the roots apart when the swing or glide starts.
constexpr uint32_t kStyleWord = 0x24;
// Bits of the thrower's state word. The two style bits are worked out in step 0 of the throw, and
// the thrown wrestler's routine reads them from the thrower's word, so they must stay there until
// both have chosen their motions.
constexpr uint32_t kThrowWhileSpecial = 0x1, kThrowHazards = 0x2, kThrowAlt = 0x10, kThrowerStyle = 0x200000,
                   kThrownStyle = 0x400000;
// Bits of the control halfword. A throw starts the thrown wrestler at 0x22; a corner throw inside
// the ring drops 0x2 and adds 0x8, which gives 0x28.
constexpr uint16_t kRunCornerAim = 0x8, kRunRebound = 0x2, kThrownRun = 0x22;
// Kept in the thrown wrestler's sub-state. The hazard setup sets one of them, and both routines
// then read it to choose motion, clamping and damage.
constexpr uint16_t kHazardSide = 0x1, kHazardFloor = 0x2, kHazardCorner = 0x4, kHazardFloorFar = 0x8;
constexpr float kPlaceDistance = 73.5f;
// The glide's displacement and turn are both divided by this count, and the thrower's counter
// starts from it, so the three have to change together.
constexpr int32_t kGlideFrames = 15;

uint32_t state(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kStateWord); }
uint32_t style(const uint8_t* rdram, uint32_t w) {
    const uint32_t params = rd32(rdram, w + wr::params);
    // A wrestler without a parameter record reads as style 0, so neither style bit is set on its
    // account.
    return params != 0 ? rd32(rdram, params + kStyleWord) : 0;
}
uint16_t run_bits(const uint8_t* rdram, uint32_t w) { return rdram_read_u16(rdram, w + wr::control); }
void set_run_bits(uint8_t* rdram, uint32_t w, uint32_t v) { rdram_write_u16(rdram, w + wr::control, uint16_t(v)); }
int32_t dir_angle(const uint8_t* rdram, int32_t d) {
    // The mask wraps the index into the eight-entry table, so 8 reads entry 0 and -1 reads entry
    // 7.
    return rdram_read_s32(rdram, data::ai_octant_angles + 4u * uint32_t(d & 7));
}
int32_t add_angle(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_add, {uint32_t(a), uint32_t(b)}));
}
int32_t abs_angle(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    const int32_t d = angle_diff(rdram, ctx, a, b);
    return d < 0 ? -d : d;
}
void set_facing(uint8_t* rdram, uint32_t w, int32_t a) { wr32(rdram, w + wr::facing, uint32_t(a)); }
float pair_distance(const uint8_t* rdram, uint32_t slot) { return rd_f(rdram, data::throw_pair_distance + 4 * slot); }
float roots_apart(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b) {
    call(rdram, ctx, vec_polar_xz, {a + wr::position, b + wr::position, 0});
    return fpr_f32(ctx, 0);
}
// `out`'s root x/z = `from`'s root + `d` along `angle`.
void place_along(uint8_t* rdram, RegisterContext* ctx, uint32_t from, float d, int32_t angle, uint32_t out) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t off = frame.at(0);
    rdram_write_f32(rdram, off, 0.0f);
    // The distance goes in the z slot with x at 0, so the rotation by `angle` alone decides where
    // the point lies around `from`.
    rdram_write_f32(rdram, off + 8, d);
    call(rdram, ctx, vec_rotate_offset, {from + wr::position, off, uint32_t(angle), out + wr::position});
}
void clamp_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b) {
    call(rdram, ctx, wrestler_clamp_to_area_pair, {a, b, fbits(1.0f), 2});
}
void clamp_moving(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t b, float divisor, uint32_t dirs) {
    call_stacked(rdram, ctx, wrestler_clamp_to_area_in_motion, {a, b, 0, fbits(divisor), dirs, kPartMask});
}
// Direction bits of the clamp along a glide toward a side (x) or a corner (z).
uint32_t glide_dirs(const uint8_t* rdram, uint32_t w) { return (s16(rdram, w + wr::side_index) & 1) ? 0xC00 : 0x300; }
void common_move(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t move) {
    call(rdram, ctx, wrestler_select_common_move, {w, move});
}
// The thrower's exits: it stands again and lets its partner go.
void thrower_done(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    change_action(rdram, ctx, w, kActionNeutral);
    release_partner(rdram, w);
}

// The current wrestler and its opponent with their slots from the actor's input; anything that
// names no wrestler is refused with one line and the move given up.
bool pair_of(uint8_t* rdram, RegisterContext* ctx, const char* routine, uint32_t& w, uint32_t& o, uint32_t& ws,
             uint32_t& os) {
    w = record_at(rd32(rdram, data::act_ctx_current2), routine, "current wrestler");
    // With no current wrestler there is nobody whose move could be given up, so this exit differs
    // from the one below.
    if (w == 0) return false;
    o = record_at(rd32(rdram, data::act_ctx_opponent2), routine, "opponent");
    ws = rdram_read_u8(rdram, data::act_input_current);
    os = rdram_read_u8(rdram, data::act_input_opponent);
    // The slots index per-slot tables such as the pair distances and the input words, so they are
    // checked here, before either routine uses them.
    if (o == 0 || !index_ok(routine, "current slot", int32_t(ws), 4) ||
        !index_ok(routine, "opponent slot", int32_t(os), 4)) {
        give_up(rdram, ctx, w);
        return false;
    }
    return true;
}

// The direction index of the throw: the held direction, else the side behind the thrower; one
// closer than 768 to its facing is turned into the nearest side or corner behind it.
int32_t throw_direction(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, uint32_t slot) {
    // Corners have odd indices and sides even ones, and the halved index is the corner or side
    // number. The alternate throw takes the corner opposite the opponent's stored one: side_index
    // 1 gives (1 + 2) & 3 = 3, so direction 7. Held input plays no part.
    if (state(rdram, w) & kThrowAlt) return 2 * ((s16(rdram, o + wr::side_index) + 2) & 3) + 1;
    const int32_t f = facing(rdram, w);
    // Angles run 4096 to the turn, so 2048 is straight behind. The sum is made unsigned so that it
    // wraps instead of overflowing a signed value.
    const int32_t back = int32_t(uint32_t(f) + 2048u);
    int32_t side = 0, corner = 1, best = 2048;
    for (int32_t i = 0; i < 8; i += 2) {
        const int32_t d = abs_angle(rdram, ctx, dir_angle(rdram, i), back);
        if (d < best) best = d, side = i;
    }
    best = 2048;
    // Sides are compared by their fixed table angle, but corners by the angle from where the
    // wrestler stands, so the nearest corner behind depends on its position too.
    for (int32_t i = 1; i < 8; i += 2) {
        const int32_t a = int32_t(call(rdram, ctx, wrestler_angle_to_corner, {w, uint32_t(i >> 1)}));
        const int32_t d = abs_angle(rdram, ctx, a, back);
        if (d < best) best = d, corner = i;
    }
    const int32_t k =
        int32_t(call(rdram, ctx, input_dir8_index, {rdram_read_u16(rdram, data::grapple_followup_input + 2 * slot)}));
    // The input index is 0 for no direction and counts from 1 otherwise, so 1..8 become directions
    // 0..7.
    int32_t d = k != 0 ? (k - 1) & 7 : side;
    // The parity of the refused direction is kept: a held corner becomes the corner behind, and a
    // held side becomes the side behind. The fallback side is itself behind the facing, so it
    // passes this test.
    if (abs_angle(rdram, ctx, dir_angle(rdram, d), f) < 768) d = (d & 1) ? corner : side;
    return d;
}

// Step 0 chooses one of three courses: a hazard glide (step 4), a failed throw (step 6) or the
// ordinary swing (step 1). The thrown wrestler's step 0 reads the style and hazard bits stored
// here, so it relies on this step having run first.
void thrower_start(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, uint32_t ws) {
    // The reversal bit is tested again when the throw ends, so one left from an earlier move would
    // make this throw count as reversed.
    clear_low(rdram, w, kLowReversal);
    uint32_t st = state(rdram, w);
    if (style(rdram, w) & 0x80) st |= kThrowerStyle;
    if (style(rdram, o) & 0x80) st |= kThrownStyle;
    // With the special flag on the throw, both style variants need the opponent to be in its
    // special state. Otherwise the throw falls back to the plain motions.
    if ((st & kThrowWhileSpecial) && !(low(rdram, o) & kFlagSpecial)) st &= ~(kThrowerStyle | kThrownStyle);
    wr32(rdram, w + kStateWord, st);
    set_run_bits(rdram, o, kThrownRun);
    // Measured once, before any turning, and reused on the swing's frames so that the gap between
    // the two does not drift.
    rdram_write_f32(rdram, data::throw_pair_distance + 4 * ws, roots_apart(rdram, ctx, w, o));
    const bool alt = (st & kThrowAlt) != 0;
    set_motion(rdram, ctx, w, alt ? 5026 : 5010, 2);
    const int32_t d = throw_direction(rdram, ctx, w, o, ws);
    call(rdram, ctx, stats_count_move, {w, 0, 57});
    // An answer of 1 means the setup has already chosen the motion, the glide and step 4. Going on
    // would overwrite them. It is asked before the failed-throw test, so a hazard wins over the
    // thrown wrestler's style, and the thrown routine tests in the same order.
    if (int32_t(call(rdram, ctx, throw_hazard_setup, {w, o, uint32_t(d)})) == 1) return;
    if (st & kThrownStyle) {
        set_motion(rdram, ctx, w, alt ? 5028 : 5018, 2);
        set_phase(rdram, w, 6);
        return;
    }
    // A corner throw in the ring stores no turn step here, because the swing works one out per
    // frame from the corner's real angle. Other throws use one fixed step.
    if ((d & 1) && (low(rdram, w) & kLowRing)) {
        set_run_bits(rdram, o, (run_bits(rdram, o) & ~kRunRebound) | kRunCornerAim);
    } else {
        // A motion of no frames would divide by 0: the turn then comes in one frame.
        int32_t n = rdram_read_u8(rdram, w + wr::frame_count);
        if (n == 0) n = 1;
        // The turn brings the thrower's back round to the chosen direction, spread over the frames
        // of the motion set above. The division drops the remainder: a turn of 1000 over 30 frames
        // gives 33 a frame, 990 in all.
        const int32_t turn = angle_diff(rdram, ctx, dir_angle(rdram, d), int32_t(uint32_t(facing(rdram, w)) + 2048u));
        wr32(rdram, w + kTurnStep, uint32_t(turn / n));
    }
    // Halving gives the side or corner number 0..3. The swing aims by it, and a reversal copies it
    // to the wrestler that ends up thrown.
    w16(rdram, o + wr::side_index, d >> 1);
    set_phase(rdram, w, 1);
}

// Step 1 turns the pair about the thrown wrestler's root until the motion ends, then either moves
// on to the release or, on a reversal, hands this wrestler to the other routine.
void thrower_swing(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o, uint32_t ws, uint32_t os) {
    const uint32_t st = state(rdram, w);
    const bool alt = (st & kThrowAlt) != 0;
    // The thrower's style variant leaves both facings and roots alone here; only the plain swing
    // is steered by code.
    if (!(st & kThrowerStyle)) {
        if (run_bits(rdram, o) & kRunCornerAim) {
            const int32_t a =
                int32_t(call(rdram, ctx, wrestler_angle_to_corner, {o, uint32_t(s16(rdram, o + wr::side_index))}));
            // Dividing what is left of the turn by the frames left makes rounding correct itself:
            // 100 over 3 frames gives 33, then 67 over 2 gives 33, and the last frame takes the
            // remaining 34. The floor of 1 avoids a division by 0 at the end.
            int32_t n = frames_left(rdram, w);
            if (n == 0) n = 1;
            wr32(rdram, w + kTurnStep, uint32_t(angle_diff(rdram, ctx, a, facing(rdram, o)) / n));
        }
        const int32_t turn = rdram_read_s32(rdram, w + kTurnStep);
        set_facing(rdram, w, add_angle(rdram, ctx, facing(rdram, w), turn));
        set_facing(rdram, o, add_angle(rdram, ctx, facing(rdram, o), turn));
        // The thrower is placed from the thrown wrestler's new facing, so this has to follow both
        // turns.
        place_along(rdram, ctx, o, pair_distance(rdram, ws), facing(rdram, o), w);
    }
    if (motion_over(rdram, w)) {
        // The alternate motions end with the roots out of their standard places, so the pair is
        // put back before the next motion or a reversal starts from them.
        if (alt) call(rdram, ctx, throw_pair_place, {w, o});
        if (low(rdram, o) & kLowReversal) {
            // Thrown back: W goes on as the thrown wrestler at its run-out.
            set_motion(rdram, ctx, w, 5015, 0);
            // The run bits and side number meant for the opponent move over, so this wrestler is
            // sent where the opponent would have gone. Its own state word is left as it is, since
            // both routines still read the throw's flags from it after the swap.
            set_run_bits(rdram, w, run_bits(rdram, o));
            w16(rdram, w + wr::side_index, s16(rdram, o + wr::side_index));
            rdram_write_u8(rdram, w + wr::link1, uint8_t(os));
            set_action(rdram, ctx, w, kActionThrown);
            set_phase(rdram, w, 3);
            return;
        }
        // Paired with the thrown wrestler's choice from the same bit: 5016 goes with 5017, and
        // 5012 with 5013.
        set_motion(rdram, ctx, w, (st & kThrowerStyle) ? 5016 : 5012, 0);
        set_phase(rdram, w, 2);
    }
    // Alternate throws skip this pair clamp here and in the later steps, in both routines.
    if (!alt) clamp_pair(rdram, ctx, w, o);
}

} // namespace

// The thrower, steps 0..6 in +0x12
void move_corner_sequence::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_corner_sequence.name;
    uint32_t w, o, ws, os;
    if (!pair_of(rdram, ctx, kName, w, o, ws, os)) return;
    const bool alt = (state(rdram, w) & kThrowAlt) != 0;
    switch (phase(rdram, w)) {
    case 0: thrower_start(rdram, ctx, w, o, ws); return;
    case 1: thrower_swing(rdram, ctx, w, o, ws, os); return;
    case 2:
        if (!alt) clamp_pair(rdram, ctx, w, o);
        if (motion_over(rdram, w)) {
            // The bit is set on a wrestler that came here by reversing the throw, through step 3,
            // and for it this count is skipped.
            if (!(low(rdram, w) & kLowReversal)) call(rdram, ctx, stats_count_received, {w});
            apply_motion_end(rdram, ctx, w);
            thrower_done(rdram, ctx, w);
        }
        return;
    // Entry point of a wrestler that has just reversed the throw. It deals its damage, turns the
    // pair half round for the swapped roles, and then joins the ordinary release in step 2.
    case 3:
        if (motion_over(rdram, w)) {
            common_move(rdram, ctx, w, 4);
            damage(rdram, ctx, w, w, o);
            set_facing(rdram, w, add_angle(rdram, ctx, facing(rdram, w), 2048));
            set_facing(rdram, o, add_angle(rdram, ctx, facing(rdram, o), 2048));
            // The placing works from the thrown wrestler's facing, so both half turns must come
            // first.
            call(rdram, ctx, throw_pair_place, {w, o});
            // Asked of the opponent, the former thrower, because this wrestler's own word was cut
            // down to the alternate bit when it took over.
            if (state(rdram, o) & kThrowerStyle) {
                set_motion(rdram, ctx, w, 5016, 0);
                common_move(rdram, ctx, w, 5);
            } else {
                set_motion(rdram, ctx, w, 5012, 0);
            }
            set_phase(rdram, w, 2);
        }
        if (!alt) clamp_pair(rdram, ctx, w, o);
        return;
    case 4:
        // The distance is taken again as the glide begins, and the fall-through makes the first
        // glide step in the same frame.
        rdram_write_f32(rdram, data::throw_pair_distance + 4 * ws, roots_apart(rdram, ctx, w, o));
        set_phase(rdram, w, 5);
        [[fallthrough]];
    case 5: {
        const int16_t left = int16_t(s16(rdram, w + wr::counter) - 1);
        w16(rdram, w + wr::counter, left);
        // The counter starts at 15, so the values 14 down to 0 give exactly 15 moves, matching the
        // division by 15 in the setup. After that the pair stays put until the motion ends.
        if (left >= 0) {
            call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
            set_facing(rdram, w, add_angle(rdram, ctx, facing(rdram, w), rdram_read_s32(rdram, w + kTurnStep)));
            set_facing(rdram, o, add_angle(rdram, ctx, facing(rdram, w), 2048));
            // In a glide the thrower leads: its own root moves and turns, and the opponent is set
            // in front of it, facing back. In the swing it is the thrown wrestler that serves as
            // the pivot.
            place_along(rdram, ctx, w, pair_distance(rdram, ws), facing(rdram, w), o);
        }
        // A corner glide is left unclamped, in both routines, so that the pair can reach its
        // target; the other hazards are held to the area along the glide's axis.
        if (!(sub_state(rdram, o) & kHazardCorner)) clamp_moving(rdram, ctx, w, o, 2.0f, glide_dirs(rdram, w));
        if (motion_over(rdram, w)) {
            call(rdram, ctx, stats_count_received, {w});
            apply_motion_end(rdram, ctx, w);
            thrower_done(rdram, ctx, w);
        }
        return;
    }
    case 6:
        // The failed throw: the opponent stays unhurt in its step 5, and the thrower takes the
        // damage itself.
        clamp_moving(rdram, ctx, w, o, 1.0f, 0);
        if (motion_over(rdram, w)) {
            common_move(rdram, ctx, w, 6);
            damage(rdram, ctx, w, w, w);
            apply_motion_end(rdram, ctx, w);
            thrower_done(rdram, ctx, w);
        }
        return;
    default: return;
    }
}

// (thrower, thrown, direction index) -> 1 when the throw became a hazard throw
void throw_hazard_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::throw_hazard_setup.name;
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const int32_t d = gpr_s32(ctx, reg::a2);
    branches::Answer answer{ctx};
    // Hazards are looked for only if the throw's state word asks for them; otherwise the ordinary
    // throw goes on.
    if (!(state(rdram, w) & kThrowHazards)) return;
    if (record_at(w, kName, "thrower") == 0 || record_at(o, kName, "thrown wrestler") == 0) return;
    if (!index_ok(kName, "direction", d, 8)) return;
    const int32_t k = d >> 1;
    // The hazard lines are tested against the body centre, while the glide itself starts from the
    // root.
    const double x = rd_f(rdram, w + wr::centre), z = rd_f(rdram, w + wr::centre + 8);
    const auto f64 = [&](uint32_t at) { return read_f64(rdram, at); };
    const auto between = [](double v, double lo, double hi) { return v > lo && v < hi; };
    // The target starts as the thrower's own root, so a side hazard changes one axis only: toward
    // side 0 the x stays and z becomes 190.
    float tx = rd_f(rdram, w + wr::position), tz = rd_f(rdram, w + wr::position + 8);
    uint16_t bit = 0;
    int32_t motion = 0, final_facing = 0;
    const int32_t f = facing(rdram, w);
    const int32_t side_facing = rdram_read_s32(rdram, data::side_facing_angles + 4u * uint32_t(k));
    const auto side_row = [&](uint16_t b, int32_t m) { bit = b, motion = m, final_facing = side_facing; };
    if (low(rdram, w) & kLowRing) {
        if (d & 1) {
            const int32_t corner_facing = rdram_read_s32(rdram, data::diag_alt_headings + 4u * uint32_t(k));
            // The thrower must already face within 768 of the corner's heading, an eighth and a
            // half of a turn; sides allow 1536.
            if (abs_angle(rdram, ctx, corner_facing, f) < 768) {
                static constexpr uint32_t kAt[4][2] = {
                    {data::hazard_corner_lines, data::hazard_corner_lines + 8},
                    {data::hazard_corner_lines + 0x10, data::hazard_corner_lines + 0x18},
                    {data::hazard_corner_lines + 0x20, data::hazard_corner_lines + 0x28},
                    {data::hazard_corner_lines + 0x30, data::hazard_corner_lines + 0x38}};
                // Corner numbers run 0 (+x, +z), 1 (+x, -z), 2 (-x, -z), 3 (-x, +z). For k = 1 the
                // centre must be beyond the x line and below the z line, and the target is (190,
                // -190).
                const bool east = k < 2, north = k == 0 || k == 3;
                const bool in_x = east ? x > f64(kAt[k][0]) : x < f64(kAt[k][0]);
                const bool in_z = north ? z > f64(kAt[k][1]) : z < f64(kAt[k][1]);
                if (in_x && in_z) {
                    bit = kHazardCorner, motion = 5024, final_facing = corner_facing;
                    tx = east ? 190.0f : -190.0f;
                    tz = north ? 190.0f : -190.0f;
                }
            }
        } else if (abs_angle(rdram, ctx, side_facing, f) < 1536) {
            // Sides run 0 (+z), 1 (+x), 2 (-z), 3 (-x), and only the axis facing the side is
            // tested.
            switch (k) {
            case 0:
                if (z > f64(data::hazard_side_lines)) side_row(kHazardSide, 5020), tz = 190.0f;
                break;
            case 1:
                if (x > f64(data::hazard_side_lines + 8)) side_row(kHazardSide, 5020), tx = 190.0f;
                break;
            case 2:
                if (z < f64(data::hazard_side_lines + 0x10)) side_row(kHazardSide, 5020), tz = -190.0f;
                break;
            default:
                if (x < f64(data::hazard_side_lines + 0x18)) side_row(kHazardSide, 5020), tx = -190.0f;
                break;
            }
        }
    } else if ((low(rdram, w) & kLowFloor) && !(d & 1) && abs_angle(rdram, ctx, side_facing, f) < 1536) {
        // On the floor a side has two chances: a window in both x and z, whose throw takes the
        // opponent back into the ring, or else a line farther out along the same axis, whose
        // target comes from the table.
        switch (k) {
        case 0:
            if (between(z, f64(data::hazard_floor_windows), f64(data::hazard_floor_windows + 8)) &&
                between(x, f64(data::hazard_floor_windows + 0x10), f64(data::hazard_floor_windows + 0x18)))
                side_row(kHazardFloor, 5022), tz = -320.0f;
            else if (z > f64(data::hazard_floor_far))
                side_row(kHazardFloorFar, 5024), tz = rd_f(rdram, data::hazard_floor_far + 8);
            break;
        case 1:
            if (between(x, f64(data::hazard_floor_windows + 0x20), f64(data::hazard_floor_windows + 0x28)) &&
                between(z, f64(data::hazard_floor_windows + 0x30), f64(data::hazard_floor_windows + 0x38)))
                side_row(kHazardFloor, 5022), tx = -320.0f;
            else if (x > f64(data::hazard_floor_far + 0x10))
                side_row(kHazardFloorFar, 5024), tx = rd_f(rdram, data::hazard_floor_far + 0x18);
            break;
        case 2:
            // `between` wants the lower bound first, and for sides 2 and 3 the first axis has its
            // lower bound in the second entry of the pair. The swapped offsets are therefore
            // intended.
            if (between(z, f64(data::hazard_floor_windows + 0x48), f64(data::hazard_floor_windows + 0x40)) &&
                between(x, f64(data::hazard_floor_windows + 0x50), f64(data::hazard_floor_windows + 0x58)))
                side_row(kHazardFloor, 5022), tz = 320.0f;
            else if (z < f64(data::hazard_floor_far + 0x20))
                side_row(kHazardFloorFar, 5024), tz = rd_f(rdram, data::hazard_floor_far + 0x28);
            break;
        default:
            if (between(x, f64(data::hazard_floor_windows + 0x68), f64(data::hazard_floor_windows + 0x60)) &&
                between(z, f64(data::hazard_floor_windows + 0x70), f64(data::hazard_floor_windows + 0x78)))
                side_row(kHazardFloor, 5022), tx = 320.0f;
            else if (x < f64(data::hazard_floor_far + 0x30))
                side_row(kHazardFloorFar, 5024), tx = rd_f(rdram, data::hazard_floor_far + 0x38);
            break;
        }
    }
    // Neither wrestler has been written to so far, so leaving here lets the ordinary throw carry
    // on undisturbed.
    if (bit == 0) return;
    w16(rdram, o + wr::sub_state, sub_state(rdram, o) | bit);
    set_motion(rdram, ctx, w, motion, 2);
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t target = frame.at(0);
    rdram_write_f32(rdram, target, tx);
    rdram_write_f32(rdram, target + 4, 0.0f);
    rdram_write_f32(rdram, target + 8, tz);
    // The displacement is one frame's share of the way: from x = 100 to 190 in 15 frames it is 6 a
    // frame.
    call(rdram, ctx, vec_step_xz, {w + wr::position, target, uint32_t(kGlideFrames), w + wr::displacement});
    // Both wrestlers get the side number because each routine derives its clamp directions from
    // its own wrestler's record.
    w16(rdram, o + wr::side_index, k);
    w16(rdram, w + wr::side_index, k);
    // The remainder is dropped here too: a turn of 1000 gives 66 a frame, so the glide ends 10
    // short of the final facing.
    wr32(rdram, w + kTurnStep, uint32_t(angle_diff(rdram, ctx, final_facing, f) / kGlideFrames));
    w16(rdram, w + wr::counter, kGlideFrames);
    set_phase(rdram, w, 4);
    answer.set(1);
}

// The thrown wrestler, steps 0..5 in +0x12
void move_thrown_sequence::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_thrown_sequence.name;
    uint32_t v, t, vs, ts;
    if (!pair_of(rdram, ctx, kName, v, t, vs, ts)) return;
    // The throw's flags are read from the partner's state word. Step 3 is the exception: there
    // this wrestler is the former thrower and its own word still holds them.
    const uint32_t tst = state(rdram, t);
    const uint16_t hb = sub_state(rdram, v);
    switch (phase(rdram, v)) {
    case 0:
        if (!(hb & (kHazardSide | kHazardFloor | kHazardCorner | kHazardFloorFar))) {
            const bool alt = (tst & kThrowAlt) != 0;
            if (tst & kThrownStyle) {
                set_motion(rdram, ctx, v, alt ? 5029 : 5019, 2);
                set_phase(rdram, v, 5);
            } else {
                set_motion(rdram, ctx, v, alt ? 5027 : 5011, 2);
                set_phase(rdram, v, 1);
            }
        } else {
            // Each hazard motion is the one after the thrower's: 5020 with 5021, 5022 with 5023,
            // 5024 with 5025. The corner and the far floor line share the last pair.
            int32_t m = 5025;
            if (hb & kHazardSide) {
                m = 5021;
            } else if (hb & kHazardFloor) {
                // Thrown back in from the floor: from now on inside the ring.
                clear_low(rdram, v, kLowFloor);
                set_low(rdram, v, kLowRing);
                m = 5023;
            }
            set_motion(rdram, ctx, v, m, 2);
            set_phase(rdram, v, 4);
        }
        return;
    case 1:
        if (!(tst & kThrowAlt)) clamp_pair(rdram, ctx, v, t);
        if (!motion_over(rdram, v)) return;
        if (!(low(rdram, v) & kLowReversal)) {
            set_motion(rdram, ctx, v, (tst & kThrowerStyle) ? 5017 : 5013, 0);
            set_phase(rdram, v, 2);
            return;
        }
        // Reversed: V takes the pair over and goes on as the thrower at its reversal step.
        set_motion(rdram, ctx, v, 5014, 0);
        // The old thrower's hold is released before this wrestler becomes the leader, so the link
        // runs one way only, from the new thrower to the old.
        release_partner(rdram, t);
        set_low(rdram, v, kLowLeader);
        rdram_write_u8(rdram, v + wr::follower, uint8_t(ts));
        // Only the alternate bit carries over. The style bits stay in the former thrower's word,
        // where the reversal step looks for them.
        wr32(rdram, v + kStateWord, tst & kThrowAlt);
        set_action(rdram, ctx, v, kActionThrowReversed);
        set_phase(rdram, v, 3);
        return;
    case 2:
        if (!(tst & kThrowAlt)) clamp_pair(rdram, ctx, v, t);
        if (!motion_over(rdram, v)) return;
        // The run-out is over, and with it the chance to reverse.
        clear_low(rdram, v, kLowMayReverse);
        // The motion number tells the two endings apart, whether step 1 or step 3 chose it: 5017
        // ends in damage on the spot, 5013 in a run.
        if (s16(rdram, v + wr::motion) == 5017) {
            common_move(rdram, ctx, v, 5);
            damage(rdram, ctx, v, t, t);
            apply_motion_end(rdram, ctx, v);
            call(rdram, ctx, act_end_move, {v});
        } else {
            w16(rdram, data::slot_tally_d + 2 * vs, 0);
            call(rdram, ctx, wrestler_move_speed, {v, 0, 2});
            // The speed comes back in a float register, so it is read out before the next call can
            // reuse it.
            const float speed = fpr_f32(ctx, 0);
            call(rdram, ctx, vec_from_angle, {uint32_t(facing(rdram, v)), fbits(speed), v + wr::displacement});
            change_action(rdram, ctx, v, kActionRun);
            // The run is entered at its step 2 with the displacement already set along the current
            // facing.
            set_phase(rdram, v, 2);
        }
        return;
    case 3:
        if (!(state(rdram, v) & kThrowAlt)) clamp_pair(rdram, ctx, v, t);
        if (motion_over(rdram, v)) {
            // The style bit becomes an offset: 0x200000 / 0x80000 = 4 gives 5017, and a clear bit
            // gives 5013.
            set_motion(rdram, ctx, v, 5013 + int32_t((state(rdram, v) & kThrowerStyle) / 0x80000), 0);
            set_phase(rdram, v, 2);
        }
        return;
    case 4:
        if (!(hb & kHazardCorner)) clamp_moving(rdram, ctx, v, t, 2.0f, glide_dirs(rdram, v));
        if (motion_over(rdram, v)) {
            int32_t m = -1;
            if (hb & kHazardSide) m = 7;
            if (hb & kHazardFloor) m = 8;
            if (hb & (kHazardCorner | kHazardFloorFar)) m = 9;
            // No hazard bit names no hazard's damage.
            if (m != -1) {
                common_move(rdram, ctx, v, uint32_t(m));
                damage(rdram, ctx, v, t, v);
            }
            apply_motion_end(rdram, ctx, v);
            call(rdram, ctx, act_end_move, {v});
            call(rdram, ctx, act_hit_reaction, {v, v, 2});
        }
        return;
    case 5:
        clamp_moving(rdram, ctx, v, t, 1.0f, 0);
        if (motion_over(rdram, v)) {
            apply_motion_end(rdram, ctx, v);
            // The partner link is not touched here; the thrower lets go of it at the end of its
            // own step 6.
            change_action(rdram, ctx, v, kActionNeutral);
        }
        return;
    default: return;
    }
}

// (thrower, thrown): the two back in their standard places, the thrown one at
// its body centre plus the pair offset, the thrower 73.5 in front of it
void throw_pair_place::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t off = frame.at(0);
    rdram_write_u32(rdram, off, rd32(rdram, data::throw_pair_offset_x));
    rdram_write_f32(rdram, off + 4, 0.0f);
    rdram_write_u32(rdram, off + 8, rd32(rdram, data::throw_pair_offset_z));
    // The thrown wrestler's root is rebuilt from its body centre first, because the thrower's
    // place on the next line is measured from that new root.
    call(rdram, ctx, vec_rotate_offset, {o + wr::centre, off, uint32_t(facing(rdram, o)), o + wr::position});
    place_along(rdram, ctx, o, kPlaceDistance, facing(rdram, o), w);
}

} // namespace match
