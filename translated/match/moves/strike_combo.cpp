// The strike combination: the attacker opens, waits in its guard for the player's follow-up,
// and slides in front of the defender with each strike the buttons and the stick choose, until
// its strikes run out, a closing strike ends it or a finisher follows; the defender plays its
// reactions from the attacker's tables, takes each strike on the attacker's hit frame, and may
// reverse a strike in the two frames before it lands or counter the finisher.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;

// These bits live in the attacker's state word. add_state only ORs them in, so a finisher, stick
// or closing bit stays set through the later phases that test it.
constexpr uint32_t kStateTen = 0x1, kStateFinisher = 0x20000, kStateStick = 0x80000, kStateCloses = 0x100000;
constexpr uint32_t kEntryCloses = 0x100000, kEntryReversible = 0x1;
// Bits of the sub_state halfword: kBuffered is kept on the attacker, kReversal and kHitNow on the
// defender, where the attacker's strike frame reads the one and sets the other.
constexpr uint16_t kBuffered = 0x1, kReversal = 0x2, kHitNow = 0x4;
constexpr uint32_t kMoveByte23 = 0x397;
constexpr uint16_t kCounterButtons = kButtonA | kButtonB | kButtonL | kButtonR;
constexpr float kFront = 130.0f;

// These tables hold one 16-bit entry for each slot, so slot 3 sits 6 bytes in.
uint32_t slot_word(uint32_t table, uint32_t slot) { return table + 2u * slot; }
// The motion of step `step` of move 187, 188 or 189 for the slot.
uint32_t anim_at(uint32_t move, uint32_t step, uint32_t slot) {
    // Each move takes two steps of four 16-bit slot entries. Move 188, step 1, slot 2 gives 8 * (2
    // * 1 + 1) + 4 = 28 bytes into the table. Step 0 is the attacker's motion and step 1 the
    // defender's.
    return data::strike_anim + 8u * (2u * (move - 187) + step) + 2u * slot;
}
int16_t strikes_left(const uint8_t* rdram, uint32_t slot) { return s16(rdram, slot_word(data::strike_count, slot)); }
uint32_t state_word(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kStateWord); }
void add_state(uint8_t* rdram, uint32_t w, uint32_t bits) { wr32(rdram, w + kStateWord, state_word(rdram, w) | bits); }
uint32_t entry_flags(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kMoveFlags); }
void set_sub(uint8_t* rdram, uint32_t w, uint16_t v) { rdram_write_u16(rdram, w + wr::sub_state, v); }

void restart(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t mode) {
    call(rdram, ctx, wrestler_restart_motion, {w, uint32_t(id), mode});
}
bool pair_records(const uint8_t* rdram, const char* routine, uint32_t& w, uint32_t& o, uint32_t& slot) {
    // The opponent is looked up only once the current wrestler is found. On false the slot may be
    // unset, so callers must return at once.
    w = record_at(rd32(rdram, data::act_ctx_current2), routine, "current wrestler");
    o = w != 0 ? record_at(rd32(rdram, data::act_ctx_opponent2), routine, "opponent") : 0;
    return o != 0 && states::slot_of(rdram, w, routine, slot);
}
bool read_input(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t slot) {
    // The fifth argument is the address of the slot's request word, not its value, because the
    // callee writes the accepted buttons there.
    return call_stacked(rdram, ctx, strike_combo_read_input,
                        {a, held(rdram), pressed(rdram), rdram_read_u8(rdram, data::act_input_stick_deflected),
                         slot_word(data::grapple_followup_input, slot)}) != 0;
}

// The attacker lets the defender go and stands again; its strikes left fill the move gauge.
void end_combination(uint8_t* rdram, RegisterContext* ctx, uint32_t a) {
    release_partner(rdram, a);
    call(rdram, ctx, strike_combo_reset_count, {a});
    apply_motion_end(rdram, ctx, a);
    states::change_action(rdram, ctx, a, kActionNeutral);
}

// One frame of a strike: the slide to the defender's front on the hit window, the hit, a request
// for the next strike in the last frames, and the strike's end.
void strike_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d, uint32_t slot) {
    const int32_t f = s16(rdram, a + wr::frame), e = rdram_read_u8(rdram, a + wr::mark_b);
    if (f <= e) {
        // Frames left up to the hit frame, counting this one, so n is at least 1 and the division
        // below is sound. With the mark at 10, frame 8 gives 3 and frame 10 gives 1, which closes
        // whatever distance remains.
        const int32_t n = e - f + 1;
        // The vector routines take addresses in the emulated memory, so the offset and the target
        // point are built in a scratch stack frame and not in local variables.
        StackFrame frame = StackFrame::with_records(ctx, 0x20);
        const uint32_t offset = frame.at(0), target = frame.at(0x10);
        rdram_write_f32(rdram, offset, 0.0f);
        rdram_write_f32(rdram, offset + 4, 0.0f);
        rdram_write_f32(rdram, offset + 8, kFront);
        // The offset is given in the defender's own axes. Rotating it by the defender's facing
        // makes the target follow a defender who turns or moves during the slide.
        call(rdram, ctx, vec_rotate_offset, {d + wr::centre, offset, uint32_t(facing(rdram, d)), target});
        call(rdram, ctx, vec_step_xz, {a + wr::position, target, uint32_t(n), a + wr::displacement});
        call(rdram, ctx, wrestler_move_by, {a, a + wr::displacement});
        const int32_t toward = int32_t(call(rdram, ctx, angle_add, {uint32_t(facing(rdram, d)), 2048}));
        // The turn is shared over the same frames as the slide: 300 units with n = 3 turns 100
        // now, then 200 / 2, then 100 / 1.
        const int32_t turn = states::angle_diff(rdram, ctx, toward, facing(rdram, a)) / n;
        wr32(rdram, a + wr::facing, call(rdram, ctx, angle_add, {uint32_t(facing(rdram, a)), uint32_t(turn)}));
    }
    if (f == e) {
        // The attacker only signals the hit. The defender's phase 4 clears the bit, applies the
        // damage and picks the reaction.
        set_sub(rdram, d, sub_state(rdram, d) | kHitNow);
        if (!(sub_state(rdram, d) & kReversal)) {
            call(rdram, ctx, stats_count_received, {a});
        } else if (strikes_left(rdram, slot) == 0 && !(state_word(rdram, a) & kStateCloses)) {
            // The last strike was reversed, so the attacker plays motion 1 of the move that
            // strike_combo_try_reversal selected on the defender, while the defender plays motion
            // 0 of it.
            const int32_t m = animation(rdram, ctx, d, 1);
            if (rdram_read_u8(rdram, d + kMoveByte23) == 0) {
                states::set_motion(rdram, ctx, a, m, 1);
            } else {
                // The defender tests the same move byte to decide whether it glides to the
                // attacker, so the two branches have to stay in step.
                call(rdram, ctx, wrestler_recenter_on_body, {a});
                states::set_motion(rdram, ctx, a, m, 2);
            }
        }
    }
    // Requests count only in the closing frames: with a frame count of 30, from frame 26 on. The
    // bit is kept until the guard, where phase 3 turns it into the next strike.
    if (f >= int32_t(rdram_read_u8(rdram, a + wr::frame_count)) - 4 && read_input(rdram, ctx, a, slot))
        set_sub(rdram, a, sub_state(rdram, a) | kBuffered);
    if (!motion_over(rdram, a)) return;
    // The defender's phase 5 makes the mirror test before it returns to guard. Change both
    // together, or one wrestler goes on while the other has left the combination.
    if (strikes_left(rdram, slot) > 0 && s16(rdram, d + wr::action) == kActionComboDefend &&
        !(state_word(rdram, a) & kStateCloses)) {
        set_phase(rdram, a, 2);
        return redispatch(rdram, a);
    }
    end_combination(rdram, ctx, a);
}

// Z held on the defender's pad when the match's option lets Z reverse. A slot without a pad
// (port word 0) has no pad record to read: its Z counts as not held.
bool z_held(const uint8_t* rdram, uint32_t d, const char* routine) {
    if (!(rdram_read_u16(rdram, data::match_option_bits) & 0x1)) return false;
    const int32_t port = rdram_read_s32(rdram, game::data::slot_pad + 4u * rdram_read_u8(rdram, d + wr::slot));
    if (port == 0) return false;
    if (port < 1 || port > 4) {
        // Any other port word would index outside the four pad records, so it is reported and
        // counts as Z not held.
        std::fprintf(stderr, "[krv][match] %s: pad port word %d refused (0..4)\n", routine, port);
        return false;
    }
    // Port words count from 1.
    return (rdram_read_u16(rdram, game::pad_at(uint32_t(port) - 1) + game::pad_rec::held) & kButtonZ) != 0;
}

int32_t reaction_variant(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t d) {
    // The result is narrowed to a signed 16-bit move number before callers do arithmetic on it.
    return int16_t(call(rdram, ctx, act_reaction_variant, {a, d}));
}

// The attacker's slot, whose tables and move table the defender plays from.
bool attacker_slot(const uint8_t* rdram, uint32_t a, const char* routine, uint32_t& slot) {
    return states::slot_of(rdram, a, routine, slot);
}

} // namespace

// The attacker's opening, guard, strikes and finisher
void strike_combo_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    // Phase 0 opens, 1 waits out the opening, 2 and 3 hold the guard and take a request, 4 chooses
    // the move, 5 runs the strike and 6 the finisher. The attacker also writes the defender's
    // phase at each turning point: 3 to stand, 4 for a strike, 7 for a finisher.
    uint32_t a, d, slot;
    if (!pair_records(rdram, "strike_combo_attacker", a, d, slot)) return;
    call(rdram, ctx, wrestler_clamp_to_area_pair, {a, d, fbits(2.0f), kPartMask});
    switch (phase(rdram, a)) {
    case 0:
        // Motions are read from the currently selected move, and later choices replace that
        // selection, so the opening, guard and finisher lead-in motions are saved for both
        // wrestlers now. The defender's phase 0 reads this table too and depends on it being
        // filled first.
        for (uint32_t move = 187; move <= 189; ++move) {
            select_move(rdram, ctx, a, int32_t(slot), int32_t(move));
            w16(rdram, anim_at(move, 0, slot), animation(rdram, ctx, a, 0));
            w16(rdram, anim_at(move, 1, slot), animation(rdram, ctx, a, 1));
        }
        states::set_motion(rdram, ctx, a, s16(rdram, anim_at(187, 0, slot)), 3);
        w16(rdram, slot_word(data::strike_count, slot), (state_word(rdram, a) & kStateTen) ? 10 : 6);
        // A request left from an earlier combination would otherwise be taken as this one's first
        // choice.
        w16(rdram, slot_word(data::grapple_followup_input, slot), 0);
        set_phase(rdram, a, 1);
        return;
    case 1:
        if (frames_left(rdram, a) == 1) set_phase(rdram, a, 2);
        return;
    case 2:
        states::set_motion(rdram, ctx, a, s16(rdram, anim_at(188, 0, slot)), 3);
        set_phase(rdram, a, 3);
        [[fallthrough]];
    case 3:
        // A request made during the previous strike is already in the request word, so the guard
        // is cut short without reading the pad again.
        if (sub_state(rdram, a) & kBuffered) {
            set_sub(rdram, a, sub_state(rdram, a) & ~kBuffered);
            set_phase(rdram, a, 4);
            return;
        }
        if (read_input(rdram, ctx, a, slot)) set_phase(rdram, a, 4);
        // The length of the guard motion is the player's time limit. When it runs out, the
        // defender is sent to phase 3 so that both stand again.
        if (motion_over(rdram, a)) {
            set_phase(rdram, d, 3);
            end_combination(rdram, ctx, a);
        }
        return;
    case 4: {
        // The count is passed before it is reduced, so the chooser sees 1 for the last strike,
        // while the tests made during that strike see 0. A finisher uses up one strike as well.
        call(rdram, ctx, strike_combo_next_move,
             {a, d, rdram_read_u16(rdram, slot_word(data::grapple_followup_input, slot)),
              uint32_t(int32_t(strikes_left(rdram, slot)))});
        w16(rdram, slot_word(data::strike_count, slot), strikes_left(rdram, slot) - 1);
        if (!(state_word(rdram, a) & kStateFinisher)) {
            call(rdram, ctx, wrestler_recenter_on_body, {a});
            restart(rdram, ctx, a, animation(rdram, ctx, a, 0), 2);
            // The word must be cleared once used, because a request made by the stick is accepted
            // without writing it and would leave the old buttons in place.
            w16(rdram, slot_word(data::grapple_followup_input, slot), 0);
            set_phase(rdram, a, 5);
            set_phase(rdram, d, 4);
            // A reversal of the previous strike must not count against this one.
            set_sub(rdram, d, sub_state(rdram, d) & ~kReversal);
        } else {
            // The glide is planned before the motion starts, and phase 6 then advances it once per
            // call. The defender plays step 1 of move 189 alongside.
            call(rdram, ctx, wrestler_glide_plan, {a, d});
            states::set_motion(rdram, ctx, a, s16(rdram, anim_at(189, 0, slot)), 2);
            set_phase(rdram, a, 6);
            set_phase(rdram, d, 7);
        }
        return;
    }
    case 5: return strike_frame(rdram, ctx, a, d, slot);
    case 6:
        call(rdram, ctx, wrestler_glide_step, {a, 0});
        if (!motion_over(rdram, a)) return;
        call(rdram, ctx, strike_combo_reset_count, {a});
        // The shared lead-in is over, so the attacker takes motion 0 of the chosen finisher. The
        // defender takes motion 1 of the same move at the end of its phase 8.
        states::set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 1);
        states::set_action(rdram, ctx, a, kActionReversalAttack);
        return;
    default: return;
    }
}

// (attacker, held, pressed, stick flag, request word) -> 1 when a
// follow-up request was accepted
void strike_combo_read_input::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), out = arg_u32(rdram, ctx, 4);
    const uint16_t held_buttons = uint16_t(gpr_u32(ctx, reg::a1)), pressed_buttons = uint16_t(gpr_u32(ctx, reg::a2));
    if (match_ended(rdram)) return set_result_u32(ctx, 0);
    // Only a ten-strike combination accepts the stick. It wins over the buttons and is recorded as
    // a state bit, leaving the request word untouched.
    if ((state_word(rdram, a) & kStateTen) && uint8_t(gpr_u32(ctx, reg::a3)) != 0) {
        add_state(rdram, a, kStateStick);
        return set_result_u32(ctx, 1);
    }
    if (pressed_buttons & (kButtonA | kButtonB)) {
        // A or B must be newly pressed, but directions are taken from the held buttons. Holding Up
        // and then pressing B stores B with Up, which later selects move 38.
        rdram_write_u16(rdram, out, uint16_t((pressed_buttons & (kButtonA | kButtonB)) | (held_buttons & kButtonDirs)));
        return set_result_u32(ctx, 1);
    }
    set_result_u32(ctx, 0);
}

// (attacker, defender, request, strikes left): the next strike or finisher
void strike_combo_next_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const uint16_t request = uint16_t(gpr_u32(ctx, reg::a2));
    const int16_t left = int16_t(gpr_u32(ctx, reg::a3));
    uint32_t slot;
    if (!states::slot_of(rdram, a, "strike_combo_next_move", slot)) return;
    const uint32_t state = state_word(rdram, a);
    const auto pick = [&](int32_t move) { select_move(rdram, ctx, a, int32_t(slot), move); };
    // The order of these tests matters: stick first, then A with B, then A alone. The A test would
    // also match A with B, so it has to come after.
    if ((state & kStateTen) && (state & kStateStick)) {
        add_state(rdram, a, kStateFinisher);
        pick(58);
    } else if ((state & kStateTen) && (request & (kButtonA | kButtonB)) == (kButtonA | kButtonB)) {
        add_state(rdram, a, kStateFinisher);
        pick(183);
    } else if (request & kButtonA) {
        add_state(rdram, a, kStateFinisher);
        // Up is tested before Down, and neither gives 18.
        pick((request & kButtonUp) ? 23 : (request & kButtonDown) ? 28 : 18);
        // This finisher is counted with the defender as an argument, and the return keeps it from
        // being counted again by the shared call at the end.
        call(rdram, ctx, stats_count_move, {a, d, 0});
        return;
    } else {
        // Each later direction overrides the earlier ones, so Up with Right gives 53, not 38.
        int32_t m = 33;
        if (request & kButtonUp) m = 38;
        if (request & kButtonDown) m = 43;
        if (request & kButtonLeft) m = 48;
        if (request & kButtonRight) m = 53;
        pick(m);
        // The flags belong to the entry just selected, so they can be read only after pick. A
        // closing strike keeps its own move and ends the combination even with strikes left.
        // Otherwise the last strike uses the move two further on: Right with one left gives 55.
        if (entry_flags(rdram, a) & kEntryCloses)
            add_state(rdram, a, kStateCloses);
        else
            pick(left == 1 ? m + 2 : m);
    }
    call(rdram, ctx, stats_count_move, {a, 0, 0});
}

// (wrestler): ten gauge points for each strike left, 30 at least
void strike_combo_reset_count::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!states::slot_of(rdram, w, "strike_combo_reset_count", slot)) return;
    // Five strikes left give 50, while two give 20 and are raised to 30.
    const int32_t gauge = strikes_left(rdram, slot) * 10;
    w16(rdram, slot_word(data::slot_damage_rate, slot), gauge < 30 ? 30 : gauge);
}

// (slot) -> the strikes left while the slot attacks in a
// combination and its parameters show the count, else -1
void wrestler_action70_hud_value::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "wrestler_action70_hud_value", "slot", 4, slot))
        return set_result_u32(ctx, uint32_t(-1));
    const uint32_t w = wrestler(slot), params = rd32(rdram, w + wr::params);
    // The parameter pointer is tested first, so a wrestler without parameters reports -1 and
    // nothing is read through a null pointer.
    const bool shows =
        params != 0 && (rd32(rdram, params + 0x24) & 0x1) && s16(rdram, w + wr::action) == kActionComboAttack;
    set_result_u32(ctx, shows ? uint32_t(int32_t(strikes_left(rdram, slot))) : uint32_t(-1));
}

// The defender's guard, the strikes taken, the reversals and the finisher
void strike_combo_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    // Phases 0 to 2 play the opening and loop the guard, 3 stands up, 4 waits for a strike to
    // land, 5 plays out the reaction, 6 completes a reversal of the last strike, and 7 and 8 go
    // through the finisher.
    static constexpr const char* kName = match::strike_combo_defender.name;
    uint32_t d, a, own, slot;
    if (!pair_records(rdram, kName, d, a, own)) return;
    const uint8_t opponent_slot = rdram_read_u8(rdram, data::act_input_opponent);
    if (!index_ok(kName, "opponent slot", opponent_slot, 4)) return;
    // The motion tables and the strike count are indexed by the attacker's slot. The defender's
    // own slot would read another combination's entries.
    slot = opponent_slot;
    call(rdram, ctx, wrestler_clamp_to_area_pair, {d, a, fbits(2.0f), kPartMask});
    const int32_t guard = s16(rdram, anim_at(188, 1, slot));
    const auto rerun = [&]() {
        // The reversal bit has served its purpose once a branch is chosen. The wrestler is then
        // dispatched again with its new phase already set.
        set_sub(rdram, d, sub_state(rdram, d) & ~kReversal);
        redispatch(rdram, d);
    };
    const auto stand_again = [&]() {
        apply_motion_end(rdram, ctx, d);
        call(rdram, ctx, act_end_move, {d});
    };
    switch (phase(rdram, d)) {
    case 0:
        states::set_motion(rdram, ctx, d, s16(rdram, anim_at(187, 1, slot)), 3);
        set_phase(rdram, d, 1);
        return;
    case 1:
        if (!motion_over(rdram, d)) return;
        states::set_motion(rdram, ctx, d, guard, 3);
        set_phase(rdram, d, 2);
        return;
    case 2:
        if (motion_over(rdram, d)) restart(rdram, ctx, d, guard, 3);
        return;
    case 3: return stand_again();
    case 4: {
        if (motion_over(rdram, d)) restart(rdram, ctx, d, guard, 3);
        // The reversal is tried before the hit bit is tested, so one accepted in an earlier frame
        // is already known when the strike lands.
        call(rdram, ctx, strike_combo_try_reversal, {a, d, pressed(rdram)});
        if (!(sub_state(rdram, d) & kHitNow)) return;
        // The bit is consumed here so that one strike deals damage once.
        set_sub(rdram, d, sub_state(rdram, d) & ~kHitNow);
        // The same condition decides the attacker's motion in strike_frame and the move chosen in
        // strike_combo_try_reversal. All three must agree on what the last strike is.
        const bool last = strikes_left(rdram, slot) == 0 && !(state_word(rdram, a) & kStateCloses);
        if (!(sub_state(rdram, d) & kReversal)) {
            damage(rdram, ctx, a, a, d);
            // A nonzero result means another hit reaction has taken over, so neither the usual
            // reaction nor phase 5 is started.
            if (int32_t(call(rdram, ctx, act_hit_reaction, {a, d, 0})) != 0)
                return clear_low(rdram, d, kLowBlowAlongFacing);
            restart(rdram, ctx, d, animation(rdram, ctx, a, 1), 1);
            set_phase(rdram, d, 5);
        } else if (!last) {
            // A reversed strike before the last turns the damage round, with the defender as the
            // one dealing it, and the combination can still go on afterwards.
            restart(rdram, ctx, d, animation(rdram, ctx, d, 0), 1);
            damage(rdram, ctx, d, d, a);
            set_phase(rdram, d, 5);
        } else {
            const int32_t m = animation(rdram, ctx, d, 0);
            if (rdram_read_u8(rdram, d + kMoveByte23) == 0) {
                restart(rdram, ctx, d, m, 1);
            } else {
                restart(rdram, ctx, d, m, 2);
                // Phase 6 steps this glide, so it must be planned before the phase is entered.
                call(rdram, ctx, wrestler_glide_plan, {d, a});
            }
            set_phase(rdram, d, 6);
        }
        return rerun();
    }
    case 5:
        if (!motion_over(rdram, d)) return;
        if (strikes_left(rdram, slot) > 0 && s16(rdram, a + wr::action) == kActionComboAttack &&
            !(state_word(rdram, a) & kStateCloses)) {
            states::set_motion(rdram, ctx, d, guard, 3);
            set_phase(rdram, d, 2);
            return redispatch(rdram, d);
        }
        return stand_again();
    case 6:
        // With the move byte at zero no glide was planned, so the roles change at once. Otherwise
        // this waits until the glide step returns nonzero.
        if (rdram_read_u8(rdram, d + kMoveByte23) != 0 && int32_t(call(rdram, ctx, wrestler_glide_step, {d, 0})) == 0)
            return;
        // The roles swap: the defender becomes holder and leader with the attacker as its
        // follower, and the attacker gives up its own follower and links back to the defender.
        states::set_action(rdram, ctx, d, kActionHolder);
        states::set_action(rdram, ctx, a, kActionHeld);
        set_low(rdram, d, kLowLeader);
        clear_low(rdram, a, kLowLeader);
        rdram_write_u8(rdram, d + wr::follower, rdram_read_u8(rdram, a + wr::slot));
        rdram_write_u8(rdram, a + wr::follower, kNoSlot);
        rdram_write_u8(rdram, a + wr::link1, rdram_read_u8(rdram, d + wr::slot));
        return;
    case 7:
        clear_low(rdram, d, kLowHoldBits);
        states::set_motion(rdram, ctx, d, s16(rdram, anim_at(189, 1, slot)), 3);
        set_phase(rdram, d, 8);
        [[fallthrough]];
    case 8:
        // The counter is offered on each frame of the lead-in. Success leaves a flag and a
        // selected move on the defender but does not change the handover below.
        call(rdram, ctx, strike_combo_try_counter, {a, d, pressed(rdram)});
        if (!motion_over(rdram, d)) return;
        states::set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), 1);
        states::set_action(rdram, ctx, d, kActionReversed);
        return;
    default: return;
    }
}

// (attacker, defender, pressed): R (or Z by the match's option) in the
// two frames before a reversible strike lands
void strike_combo_try_reversal::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::strike_combo_try_reversal.name;
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    const int32_t f = s16(rdram, a + wr::frame), e = rdram_read_u8(rdram, a + wr::mark_b);
    // With the hit mark at 10, only frames 8 and 9 pass. The hit frame itself is too late.
    if (f < e - 2 || f >= e) return;
    if (!(entry_flags(rdram, a) & kEntryReversible)) return;
    // Z is read as held and stands in for R, so it may be down before the window opens, while R
    // has to be in the pressed buttons.
    if (z_held(rdram, d, kName)) buttons = kButtonR;
    if (!(buttons & kButtonR)) return;
    // Reversing a ten-strike combination also needs a random roll. It comes after the timing and
    // button tests, so no roll is made without a valid attempt.
    if ((state_word(rdram, a) & kStateTen) && int32_t(call(rdram, ctx, random_chance, {250})) == 0) return;
    uint32_t slot;
    if (!attacker_slot(rdram, a, kName, slot)) return;
    set_sub(rdram, d, sub_state(rdram, d) | kReversal);
    const bool last = strikes_left(rdram, slot) == 0 && !(state_word(rdram, a) & kStateCloses);
    // An ordinary strike is answered by the move after it, so 48 is reversed with 49. The last
    // strike uses the reaction variant less two. Both come from the attacker's move table.
    const int32_t m = last ? reaction_variant(rdram, ctx, a, d) - 2 : s16(rdram, a + wr::move_number) + 1;
    select_move(rdram, ctx, d, int32_t(slot), m);
}

// (attacker, defender, pressed): one try at countering the finisher
void strike_combo_try_counter::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::strike_combo_try_counter.name;
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a2));
    if (!(entry_flags(rdram, a) & kEntryReversible)) return;
    // An attacker with kFlagSpecial can be countered only by a defender who has it too.
    if ((low(rdram, a) & kFlagSpecial) && !(low(rdram, d) & kFlagSpecial)) return;
    uint32_t slot;
    if (!attacker_slot(rdram, a, kName, slot)) return;
    // Held Z needs no roll and is not limited by the tried flag, which is tested only afterwards.
    if (z_held(rdram, d, kName)) {
        set_low(rdram, d, kLowMayReverse);
        select_move(rdram, ctx, d, int32_t(slot), reaction_variant(rdram, ctx, a, d));
    }
    // Pressing none of the counter buttons leaves the one try unspent.
    if ((low(rdram, d) & kLowReversalTried) || !(buttons & kCounterButtons)) return;
    if (int32_t(call(rdram, ctx, act_chance_roll, {d, 0, 1})) != 0) {
        set_low(rdram, d, kLowMayReverse);
        select_move(rdram, ctx, d, int32_t(slot), reaction_variant(rdram, ctx, a, d));
    }
    // The try is used up whether the roll succeeds or fails, so repeated presses gain nothing.
    set_low(rdram, d, kLowReversalTried);
}

} // namespace match
