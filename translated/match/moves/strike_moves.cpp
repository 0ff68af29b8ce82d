// The strike actions: plain and chained strikes, the charge and the charged strike, the strike at
// a runner and the single strike, the apron, corner, prop, hold-break and ground strikes. Each
// selects its move, starts the motion, asks the hit search every frame whether it connected and
// hands a hit to the strike engine, then keeps clear of the others and inside the ring until the
// motion ends. Also the strike's end-of-motion area clamp and the memory of the wrestler's own
// strikes that the CPU opponents read.
#include <cstdio>

#include "../action_states.hpp"
#include "../flow.hpp"

namespace match {

namespace {

using namespace match::states;

constexpr uint32_t kChainedMove = 0x397, kStrikingPart = 0x38B, kRunFlags = 0x20;
// Bit masks: 0xFFFFE has bits 1 to 19 set, the same range strike_memory_update accepts for a
// striking part, and 14 has bits 1 to 3.
constexpr uint32_t kAllParts = 0xFFFFE, kFeetParts = 14;
constexpr float kAimReach = 200.0f;
constexpr int32_t kAimCone = 114, kStrikeTurnStep = 341;

uint32_t cur_slot(const uint8_t* rdram) { return rdram_read_u8(rdram, data::act_input_current); }
int16_t action_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::action); }
int16_t move_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::move_number); }
uint16_t run_flags(const uint8_t* rdram, uint32_t w) { return rdram_read_u16(rdram, w + kRunFlags); }
bool in_ring(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowRing) != 0; }
bool on_floor(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowFloor) != 0; }
// W and O stand where a strike of W can meet O.
bool places_meet(const uint8_t* rdram, uint32_t w, uint32_t o) {
    // Not symmetrical: a striker in the ring can meet an opponent on the apron, but a striker who
    // is only on the apron meets nobody.
    return (in_ring(rdram, w) && (low(rdram, o) & (kLowRing | kLowApron))) ||
           (on_floor(rdram, w) && on_floor(rdram, o));
}
// The sign of the difference is dropped, so left and right of the heading count alike.
int32_t abs_delta(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, math_abs, {uint32_t(angle_diff(rdram, ctx, a, b))}));
}

// The move's motion (its first step) with the motion mode, counted under `category` unless -1.
void start_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t mode, int32_t category) {
    set_motion(rdram, ctx, w, animation(rdram, ctx, w, 0), mode);
    // A negative category skips the statistic, for moves that are started without being counted.
    if (category >= 0) call(rdram, ctx, stats_count_move, {w, 0, uint32_t(category)});
}
void start_move(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t data_slot, int32_t move, uint32_t mode,
                int32_t category) {
    select_move(rdram, ctx, w, int32_t(data_slot), move);
    start_motion(rdram, ctx, w, mode, category);
}
// One frame's hit search; a victim found takes the strike and the step moves on.
void hit_step(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t kind, uint32_t h) {
    // The kind picks what the search looks for, while h is a separate word handed to
    // act_strike_land, where its bits choose the reaction. Callers must pass both to match the
    // strike.
    const int32_t v = int32_t(call(rdram, ctx, act_find_hit_victim, {w, uint32_t(int32_t(kind))}));
    if (v == -1) return;
    const uint32_t victim = record_of_slot(v, "strike hit step", "victim slot");
    if (victim == 0) return;
    // Leaving the search phase is what keeps one strike from landing again on the next frame. It
    // is done before the hit is applied because a counter in act_strike_land can give this
    // wrestler a new action, whose phase must not be raised.
    set_phase(rdram, w, int16_t(phase(rdram, w) + 1));
    call(rdram, ctx, act_strike_land, {w, victim, h});
}
void separate_strike(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 1});
}
// Shared by most strikes once they are moving. Callers let it run in the phase after a hit too, so
// the motion plays out to its end whether or not the strike connected.
void tail(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    separate_strike(rdram, ctx, w);
    call(rdram, ctx, move_strike_keep_in_area, {w});
    call(rdram, ctx, act_end_to_neutral, {w});
}
bool steps_within(const uint8_t* rdram, uint32_t w, int16_t first, int16_t last) {
    const int16_t p = phase(rdram, w);
    return p >= first && p <= last;
}
// A per-slot halfword of the input globals, for the current slot (0 when it names no slot).
uint32_t slot_word(const uint8_t* rdram, uint32_t table, const char* routine) {
    // Returns an address, not the value; 0 means there is none, and callers must test for it
    // before reading or writing through it.
    const uint32_t s = cur_slot(rdram);
    return index_ok(routine, "current slot", int32_t(s), 4) ? table + 2 * s : 0;
}
// A table word of the corner index +0x34, 0..3; outside them one line, and the strike is given up.
bool corner_index(const uint8_t* rdram, uint32_t w, uint32_t& c) {
    const int16_t i = s16(rdram, w + wr::side_index);
    if (!index_ok("move_strike_corner", "corner index", i, 4)) return false;
    c = uint32_t(i);
    return true;
}

// The aimed-strike flag: only one wrestler holds it, and only for an opponent close in front.
void maybe_aim(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t o) {
    // The scan includes the wrestler itself, so a flag it still holds also ends the search.
    // Records with character -1 are skipped, as their flags mean nothing.
    for (uint32_t s = 0; s < 4; ++s)
        if (s16(rdram, wrestler(s) + wr::character) != -1 && (high(rdram, wrestler(s)) & kHighAimed)) return;
    if (!places_meet(rdram, w, o)) return;
    StackFrame frame = StackFrame::with_records(ctx, 16);
    // The range check fills this stack record, and the angle to the opponent is read back from
    // +0x0C, so it must run before the cone test.
    const uint32_t polar = frame.at(0);
    if (int32_t(call(rdram, ctx, vec_in_range_xz, {w + wr::centre, o + wr::centre, fbits(kAimReach), polar})) == 0)
        return;
    // The limit is exclusive and applies to both sides: a difference of 113 either way sets the
    // flag, 114 doesn't.
    if (abs_delta(rdram, ctx, facing(rdram, w), rdram_read_s32(rdram, polar + 0x0C)) < kAimCone)
        set_high(rdram, w, kHighAimed);
}

// The first frame of a chained strike: nothing but the move's choice, the motion starting in the
// same frame's second dispatch at step 2.
void choose_and_dispatch_again(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t move) {
    select_move(rdram, ctx, w, int32_t(cur_slot(rdram)), move);
    // Goes straight to 2 because phase 1 belongs to a chained follow-up and would replace the move
    // just chosen with the one in kChainedMove.
    set_phase(rdram, w, 2);
    redispatch(rdram, w);
}
void select_chained(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    // The follow-up move is a byte in the record and must be in place before the action is entered
    // at phase 1.
    select_move(rdram, ctx, w, int32_t(cur_slot(rdram)), rdram_read_u8(rdram, w + kChainedMove));
}

} // namespace

// (wrestler): the end-of-strike clamp by place, action and window
void move_strike_keep_in_area::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    // On the floor the action and the window don't matter: the whole body is clamped at once.
    if (on_floor(rdram, w)) {
        clamp(rdram, ctx, w, 2.0f, kAllParts);
        return;
    }
    // The window's last frame, mark_b, still counts as inside it; the change comes on the frame
    // after.
    const bool past_window = s16(rdram, w + wr::frame) > rdram_read_u8(rdram, w + wr::mark_b);
    switch (action_of(rdram, w)) {
    case 7:
    case 30:
    case 31:
    case 32:
    case 35:
    case 36:
    case 37:
    case 80:
    case 81:
        // Until the window has passed just the feet are kept in, which lets the striking limb
        // reach over the edge; afterwards all parts are held, with the wider 4.0.
        if (past_window)
            clamp(rdram, ctx, w, 4.0f, kAllParts);
        else
            clamp(rdram, ctx, w, 2.0f, kFeetParts);
        return;
    case 21:
        // Before the end of the window this action isn't clamped at all.
        if (past_window) clamp(rdram, ctx, w, 2.0f, kFeetParts);
        return;
    case 29:
    case 33:
    case 34: clamp(rdram, ctx, w, 2.0f, kFeetParts); return;
    default: return;
    }
}

// (wrestler): on the window's first frame, the reach and the window's start
// of the wrestler's own strike, averaged with what its entry remembers
void strike_memory_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint8_t start = rdram_read_u8(rdram, w + wr::mark_a);
    // The exact match lets one strike be remembered once, even though the chained and charged
    // strikes call this in each frame of their hit search.
    if (s16(rdram, w + wr::frame) != start) return;
    int32_t q = -1;
    // Moves that share a case share one memory entry, such as 5 and 123; a move not listed here is
    // not remembered.
    switch (move_of(rdram, w)) {
    case 5:
    case 123: q = 0; break;
    case 6:
    case 124: q = 1; break;
    case 125: q = 2; break;
    case 126: q = 3; break;
    case 128: q = 4; break;
    case 154: q = 5; break;
    case 155: q = 6; break;
    case 4:
    case 122: q = 7; break;
    default: return;
    }
    uint32_t slot;
    if (!slot_of(rdram, w, "strike_memory_update", slot)) return;
    const int32_t part = rdram_read_s8(rdram, w + kStrikingPart);
    // The part number indexes the positions in the record, so a value outside the range would
    // measure the distance to unrelated data.
    if (part < 1 || part > 19) {
        std::fprintf(stderr, "[krv][match] strike_memory_update: striking part %d is outside 1..19; not remembered\n",
                     part);
        return;
    }
    call(rdram, ctx, vec_polar_xz, {w + wr::position, w + 0x50 + 16 * uint32_t(part), 0});
    // The reach is the horizontal distance from the wrestler's position to the striking part, plus
    // a margin of 15.
    const float r = fpr_f32(ctx, 0) + 15.0f;
    // Each slot has 64 bytes, eight entries of 8: the reach as a float, the window's start as a
    // halfword at +4 and a count at +6.
    const uint32_t e = data::strike_memory + 64 * slot + 8 * uint32_t(q);
    const int16_t count = s16(rdram, e + 6);
    if (count != 0) {
        // The newest strike weighs half, so this isn't a true mean: 100, then 120, then 130 gives
        // 110 and then 120. The count is used here just to tell a first entry from a later one.
        rdram_write_f32(rdram, e, (rdram_read_f32(rdram, e) + r) / 2.0f);
        w16(rdram, e + 4, (s16(rdram, e + 4) + start) / 2);
    } else {
        rdram_write_f32(rdram, e, r);
        w16(rdram, e + 4, start);
    }
    w16(rdram, e + 6, count + 1);
}

// The first strike of a chain or a chained follow-up, with the aimed-strike flag
void move_strike_chain::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    if (phase(rdram, w) == 0) {
        int32_t move = 126;
        // An opponent counts as a target for move 128 when running with both run flags 0x20 and
        // 0x8 set, or when slumped in the corner; this takes precedence over the wrestler's own
        // flag, which picks 125.
        if (((low(rdram, o) & kLowRunning) && (run_flags(rdram, o) & 0x20) && (run_flags(rdram, o) & 0x8)) ||
            action_of(rdram, o) == kActionCornerSlumped)
            move = 128;
        else if (run_flags(rdram, w) & 0x4)
            move = 125;
        return choose_and_dispatch_again(rdram, ctx, w, move);
    }
    // Entered here for a chained follow-up, which snaps to face the opponent instead of turning
    // over several frames. The phases aren't exclusive branches, so the motion starts and the
    // first hit search runs in this same frame.
    if (phase(rdram, w) == 1) {
        select_chained(rdram, ctx, w);
        wr32(rdram, w + wr::facing, rd32(rdram, data::opp_measure + polar_rec::angle));
        set_phase(rdram, w, 2);
    }
    if (phase(rdram, w) == 2) {
        start_motion(rdram, ctx, w, 1, 0);
        maybe_aim(rdram, ctx, w, o);
        set_phase(rdram, w, 3);
    }
    if (phase(rdram, w) == 3) {
        call(rdram, ctx, strike_memory_update, {w});
        // The two words part ways in act_strike_land: 16 can become 0x20000 when 0x1000 is set,
        // and 8 becomes 0x10000 when 0x800 is missing.
        hit_step(rdram, ctx, w, 1, move_of(rdram, w) == 128 ? 16 : 8);
    }
    if (steps_within(rdram, w, 1, 4)) tail(rdram, ctx, w);
}

// To the corner's spot, turned to its heading, then move 126
void move_strike_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        uint32_t c;
        if (!corner_index(rdram, w, c)) return change_action(rdram, ctx, w, kActionNeutral);
        // The table holds two words per corner, copied to the first and third words of the
        // position; the height between them is left as it is.
        rdram_write_u32(rdram, w + wr::position, rd32(rdram, data::corner_stand_points + 8 * c));
        rdram_write_u32(rdram, w + wr::position + 8, rd32(rdram, data::corner_stand_points + 8 * c + 4));
        set_motion(rdram, ctx, w, 5036, 2);
        // Phase 0 repeats until the turn reports that it is done, so the position and motion 5036
        // are set again on each of those frames. The statistics sit below this return so that they
        // aren't counted once per frame.
        if (turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::diag_alt_headings + 4 * c), kStrikeTurnStep) == 0)
            return;
        set_motion(rdram, ctx, w, 5037, 2);
        if (!(high(rdram, w) & kHighNoPlacementStats)) {
            call(rdram, ctx, stats_count_move, {w, 0, 37});
            call(rdram, ctx, stats_count_move, {w, 0, 38});
        }
        // The flag suppresses the statistics for one placement only and is used up here.
        clear_high(rdram, w, kHighNoPlacementStats);
        set_phase(rdram, w, 1);
        return;
    }
    if (phase(rdram, w) == 1) {
        // The strike waits for motion 5037 to run out; the hit search then starts in the same
        // frame as move 126.
        if (frames_left(rdram, w) >= 1) return;
        start_move(rdram, ctx, w, slot_of(rdram, w), 126, 3, -1);
        set_phase(rdram, w, 2);
    }
    if (phase(rdram, w) == 2) hit_step(rdram, ctx, w, 1, 8);
    if (steps_within(rdram, w, 2, 3)) tail(rdram, ctx, w);
}

// (actions 26, 27 and 28): the strikes from the apron
void move_strike_apron::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    int32_t move;
    int16_t kind;
    uint32_t h;
    // The words 0x20, 0x40 and 0x80 form the 0xE0 group of apron_outcome, and 0x40 also picks its
    // own weight row in level_row.
    switch (action_of(rdram, w)) {
    case 26: move = 130, kind = 14, h = 0x20; break;
    case 27: move = 131, kind = 16, h = 0x40; break;
    case 28: move = (high(rdram, w) & kHighMirror) ? 133 : 132, kind = 15, h = 0x80; break;
    default:
        std::fprintf(stderr, "[krv][match] move_strike_apron: action %d has no apron strike; the wrestler stands\n",
                     action_of(rdram, w));
        return change_action(rdram, ctx, w, kActionNeutral);
    }
    if (phase(rdram, w) == 0) {
        start_move(rdram, ctx, w, cur_slot(rdram), move, 2, -1);
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) hit_step(rdram, ctx, w, kind, h);
    if (steps_within(rdram, w, 0, 2)) {
        separate_strike(rdram, ctx, w);
        // Clamped directly because move_strike_keep_in_area does nothing for actions 26 to 28, so
        // the shared tail would leave them unbounded.
        clamp(rdram, ctx, w, 2.0f, kFeetParts);
        call(rdram, ctx, act_end_to_neutral, {w});
    }
}

// (action 29): the strike button held walks and turns; held 8 frames the
// charge becomes its own action, let go earlier it strikes
void move_strike_charge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    const uint32_t hold = slot_word(rdram, data::hold_frames_b, "move_strike_charge"),
                   dirs = slot_word(rdram, data::grapple_followup_input, "move_strike_charge");
    // One test covers both addresses, since they come from the same slot index and are 0 together.
    if (hold == 0) return change_action(rdram, ctx, w, kActionNeutral);
    const uint16_t button = (high(rdram, w) & kHighByA) ? kButtonA : kButtonB;
    if (phase(rdram, w) == 0) {
        w16(rdram, hold, 0);
        w16(rdram, dirs, 0);
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) {
        if ((high(rdram, w) & kHighLeadIn) && frames_left(rdram, w) < 1) clear_high(rdram, w, kHighLeadIn);
        // Walking and turning wait for the lead-in motion, but the button and the directions below
        // are already counted during it.
        if (!(high(rdram, w) & kHighLeadIn)) {
            call_stacked(rdram, ctx, act_walk_by_input,
                         {w, o, held(rdram), 0, rd32(rdram, data::opp_measure + polar_rec::distance)});
            turn_toward(rdram, ctx, w, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle), kStrikeTurnStep, 0,
                        kLowFacingTarget);
        }
        // Directions are collected over the whole hold, so one pressed briefly and let go still
        // changes the move on release. The charged strike reads the same halfword later.
        w16(rdram, dirs, rdram_read_u16(rdram, dirs) | (held(rdram) & kButtonDirs));
        if (held(rdram) & button) {
            w16(rdram, hold, s16(rdram, hold) + 1);
            // The eighth held frame changes the action; a release after seven or fewer falls
            // through to the strike below.
            if (s16(rdram, hold) >= 8)
                change_action(rdram, ctx, w,
                              (high(rdram, w) & kHighProp) ? kActionPropStrikeCharged : kActionStrikeCharged);
            return;
        }
        // On release a prop takes precedence over a running opponent, and both leave for their own
        // actions before an ordinary move is picked.
        if (high(rdram, w) & kHighProp) return change_action(rdram, ctx, w, kActionPropStrike);
        if (low(rdram, o) & kLowRunning) return change_action(rdram, ctx, w, kActionStrikeRunner);
        int32_t move = (high(rdram, w) & kHighByA) ? 0 : 118;
        if (rdram_read_f32(rdram, data::opp_measure + polar_rec::distance) >
            rdram_read_f32(rdram, data::strike_far_distance))
            move += 2;
        // Four moves follow each base: on the B button, a distant opponent and a direction give
        // 118 + 2 + 1 = 121, one of the two moves act_try_counter treats apart.
        if (rdram_read_u16(rdram, dirs) != 0) move += 1;
        start_move(rdram, ctx, w, cur_slot(rdram), move, 3, 0);
        set_phase(rdram, w, 2);
    }
    if (phase(rdram, w) == 2) hit_step(rdram, ctx, w, 1, 1);
    if (steps_within(rdram, w, 2, 3)) tail(rdram, ctx, w);
}

// The strike out of a full charge, with its chained follow-up
void move_strike_charged::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        const uint32_t dirs = slot_word(rdram, data::grapple_followup_input, "move_strike_charged");
        int32_t move = (high(rdram, w) & kHighByA) ? 5 : 123;
        // Reads the directions gathered during the charge, which are not cleared here; a direction
        // turns 5 into 6 or 123 into 124. Without a valid slot the plain move is still used.
        if (dirs != 0 && (rdram_read_u16(rdram, dirs) & kButtonDirs)) move += 1;
        return choose_and_dispatch_again(rdram, ctx, w, move);
    }
    if (phase(rdram, w) == 1) {
        select_chained(rdram, ctx, w);
        set_phase(rdram, w, 2);
    }
    if (phase(rdram, w) == 2) {
        start_motion(rdram, ctx, w, 3, 0);
        set_phase(rdram, w, 3);
    }
    if (phase(rdram, w) == 3) {
        call(rdram, ctx, strike_memory_update, {w});
        // The word 2 takes column 0 in level_row and has its rolled level raised by one.
        hit_step(rdram, ctx, w, 1, 2);
    }
    if (steps_within(rdram, w, 1, 4)) tail(rdram, ctx, w);
}

// The strike at a running opponent, from the wrestler's own moves
void move_strike_at_runner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        // The move is looked up under the wrestler's own slot, where other strikes here use the
        // current input slot.
        start_move(rdram, ctx, w, slot_of(rdram, w), (high(rdram, w) & kHighByA) ? 4 : 122, 3, 0);
        call(rdram, ctx, strike_memory_update, {w});
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) hit_step(rdram, ctx, w, 1, 4);
    if (steps_within(rdram, w, 0, 2)) tail(rdram, ctx, w);
}

// Move 157, one strike
void move_strike_single::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        start_move(rdram, ctx, w, cur_slot(rdram), 157, 3, 0);
        set_phase(rdram, w, 1);
    }
    // The word 0x100 normally skips the roll: act_strike_land gives it level 0x8000 unless 0x1000
    // is set or the victim is on the apron.
    if (phase(rdram, w) == 1) hit_step(rdram, ctx, w, 1, 0x100);
    if (steps_within(rdram, w, 0, 2)) tail(rdram, ctx, w);
}

// (actions 33 and 34): the strike with a prop, by the prop's kind
void move_strike_prop::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        int32_t m = (high(rdram, w) & kHighPropSecond) ? 5290 : 5282;
        // The charged version is the next motion, so the four cases are 5282, 5283, 5290 and 5291,
        // matched below to common moves 20, 21, 23 and 24.
        if (action_of(rdram, w) == kActionPropStrikeCharged) m += 1;
        set_motion(rdram, ctx, w, m, 3);
        int32_t common = -1;
        // Tests the motion stored in the record rather than m, so a motion that was not taken up
        // selects no common move.
        switch (s16(rdram, w + wr::motion)) {
        case 5282: common = 20; break;
        case 5283: common = 21; break;
        case 5290: common = 23; break;
        case 5291: common = 24; break;
        default: break;
        }
        // The move number selected here is what countered_move_bit looks at when the victim tries
        // a counter, so the two lists must agree.
        if (common >= 0) call(rdram, ctx, wrestler_select_common_move, {w, uint32_t(common)});
        call(rdram, ctx, stats_count_move, {w, 0, 57});
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) hit_step(rdram, ctx, w, 3, 0x200);
    if (steps_within(rdram, w, 1, 2)) tail(rdram, ctx, w);
}

// (actions 36 and 37): a strike that breaks a hold; it flags the holder
// rather than striking
void move_strike_hold_break::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    if (phase(rdram, w) == 0) {
        call(rdram, ctx, prop_drop_pending, {w});
        start_move(rdram, ctx, w, cur_slot(rdram), action_of(rdram, w) == kActionRunStrikeOpen ? 135 : 134, 3, -1);
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) {
        // The victim doesn't go through act_strike_land, so it gets no hit word, recent hit or
        // reaction from this strike.
        const int32_t s = int32_t(call(rdram, ctx, act_find_hit_victim, {w, 17}));
        const uint32_t v = s == -1 ? 0 : record_of_slot(s, "move_strike_hold_break", "victim slot");
        if (v != 0) {
            const auto flag = [rdram](uint32_t rec, uint16_t bit) {
                w16(rdram, rec + wr::sub_state, rdram_read_u16(rdram, rec + wr::sub_state) | bit);
            };
            if (high(rdram, v) & kHighHolding) {
                // A victim who is holding someone is flagged itself, with a different bit in
                // action 107; one who is held passes the flag to the holder, found through its
                // target slot.
                flag(v, action_of(rdram, v) == 107 ? 0x4 : 0x10);
            } else if (high(rdram, v) & kHighHeld) {
                uint32_t holder;
                if (optional_record(rdram, v + wr::target, "move_strike_hold_break", "holder slot", holder) &&
                    holder != 0)
                    flag(holder, 0x10);
            }
            // Reached for any victim found, even when nobody could be flagged, so the strike is
            // spent on its first contact.
            rdram_write_u8(rdram, w + wr::hit_count, 0);
            set_phase(rdram, w, 2);
        }
    }
    if (steps_within(rdram, w, 1, 2)) {
        call(rdram, ctx, move_strike_keep_in_area, {w});
        call(rdram, ctx, act_end_to_neutral, {w});
    }
}

// (actions 35, 80 and 81): the strike at a lying opponent; it knocks the
// victim into action 82 itself
void move_strike_ground::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = opponent(rdram);
    const bool with_prop = action_of(rdram, w) == kActionPropLyingAttack;
    if (phase(rdram, w) == 0) {
        if (with_prop) {
            const bool b = (high(rdram, w) & kHighPropSecond) != 0;
            set_motion(rdram, ctx, w, b ? 5294 : 5286, 3);
            call(rdram, ctx, wrestler_select_common_move, {w, b ? 25u : 22u});
            call(rdram, ctx, stats_count_move, {w, 0, 57});
        } else {
            const uint32_t s = cur_slot(rdram);
            // Both moves are started in turn just so that strike_memory_update can look at each
            // one; they go uncounted, and the move really used is started last and replaces them.
            for (int32_t move : {154, 155}) {
                start_move(rdram, ctx, w, s, move, 3, -1);
                call(rdram, ctx, strike_memory_update, {w});
            }
            // The running attack always uses 156; otherwise the way the opponent lies decides
            // between 155 and 154.
            const int32_t move = action_of(rdram, w) == kActionRunLyingAttack ? 156
                                 : (low(rdram, o) & kLowPoseSide)             ? 155
                                                                              : 154;
            start_move(rdram, ctx, w, s, move, 3, 0);
        }
        set_phase(rdram, w, 1);
    }
    if (phase(rdram, w) == 1) {
        const int32_t s = int32_t(call(rdram, ctx, act_find_hit_victim, {w, with_prop ? 4u : 2u}));
        const uint32_t v = s == -1 ? 0 : record_of_slot(s, "move_strike_ground", "victim slot");
        if (v != 0) {
            call(rdram, ctx, stats_count_received, {w});
            // The victim's link and target are written before its action changes, so that action
            // 82 begins with them already pointing at the striker.
            rdram_write_u8(rdram, v + wr::link1, uint8_t(cur_slot(rdram)));
            rdram_write_u8(rdram, v + wr::target, uint8_t(cur_slot(rdram)));
            change_action(rdram, ctx, v, kActionLyingHit);
            rdram_write_u8(rdram, w + wr::hit_count, 0);
            set_phase(rdram, w, 2);
        }
    }
    // Unlike the shared tail, this doesn't push the wrestler away from the others, and the phase
    // moved on after a hit still lets the motion finish.
    if (steps_within(rdram, w, 1, 2)) {
        call(rdram, ctx, move_strike_keep_in_area, {w});
        call(rdram, ctx, act_end_to_neutral, {w});
    }
}

} // namespace match
