// Running: the heading chosen when a run starts, the frame's step with its tests of the way ahead
// (ropes, the apron's end, corners, the arena wall), body contact with others, the rope line and
// the corner snaps; and the running attacks the buttons give during a run.
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace match::branches;

// move_run_step clears these bits and sets those that describe the new run. kRunArmed and the two
// corner attack bits are added by move_run_corner_attack_arm; kRunRebound, kRunPassLink and
// kRunReboundMotion are only read here. With kRunSide the side index +0x34 names a side, with
// kRunCorner a corner.
constexpr uint16_t kRunFromInput = 0x1, kRunSide = 0x2, kRunToOpponent = 0x4, kRunCorner = 0x8, kRunFloorDiag = 0x10,
                   kRunRebound = 0x20, kRunPassLink = 0x40, kRunReboundMotion = 0x80, kRunArmed = 0x200,
                   kRunCornerOther = 0x400, kRunCornerA = 0x800, kRunAtRopes = 0x1000;
// kAbilityFloorAttack is two bits and either is enough for the attack; 0x200, one of the two, also
// gives the longer range.
constexpr uint32_t kAbilityCornerFromApron = 0x4000, kAbilityLongFloorAttack = 0x200, kAbilityFloorAttack = 0x300,
                   kAbilityApronToFloor = 0x20000, kAbilityRopeLine = 0x80000, kAbilityFloorByStick = 0x8000000;
constexpr uint16_t kOptionNoFloorAttacks = 0x4;

int32_t table_word(const uint8_t* rdram, uint32_t table, int32_t i, const char* routine) {
    return side_word(rdram, table, i, routine, 0);
}
void brake(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    change_action(rdram, ctx, w, kActionRun);
    // Phase 3 of the run is also what move_run_contact sets when a direction is newly pressed.
    set_phase(rdram, w, 3);
}
// A point (x, 0, z) in the frame from a table of (x, z) pairs.
uint32_t table_point(uint8_t* rdram, StackFrame& frame, uint32_t offset, uint32_t table, uint32_t i) {
    // Table entries are 8 bytes, x then z, so entry 2 starts at +16. The point lives in the
    // caller's stack frame and is valid only as long as that frame.
    const uint32_t p = frame.at(offset);
    rdram_write_u32(rdram, p, rd32(rdram, table + 8 * i));
    rdram_write_f32(rdram, p + 4, 0.0f);
    rdram_write_u32(rdram, p + 8, rd32(rdram, table + 8 * i + 4));
    return p;
}
float centre_x(const uint8_t* rdram, uint32_t w) { return rdram_read_f32(rdram, w + wr::centre); }
float centre_z(const uint8_t* rdram, uint32_t w) { return rdram_read_f32(rdram, w + wr::centre + 8); }
// How deep the body centre lies toward side s (its coordinate along the side's outward axis).
bool depth_toward(const uint8_t* rdram, uint32_t w, int32_t s, float& depth) {
    // Sides 0 to 3 face +z, +x, -z and -x. Negating for 2 and 3 makes the depth grow outward on
    // all sides: z = -210 toward side 2 is a depth of 210. For another index depth is left
    // untouched.
    switch (s) {
    case 0: depth = centre_z(rdram, w); return true;
    case 1: depth = centre_x(rdram, w); return true;
    case 2: depth = -centre_z(rdram, w); return true;
    case 3: depth = -centre_x(rdram, w); return true;
    default: return false;
    }
}

} // namespace

// (wrestler, held, heading word) -> 0 run, 1 the run cannot start
void move_run_step::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), heading = gpr_u32(ctx, reg::a2);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a1));
    set_run_flags(rdram, w, 0);
    clear_high(rdram, w, kHighMirror);
    clear_low(rdram, w, kLowMayReverse);
    const uint32_t opp_angle = rd32(rdram, data::opp_measure + polar_rec::angle);
    // The present facing is the heading unless a branch below finds a better one.
    int32_t h = facing_of(rdram, w);
    int32_t diag = -1;
    // With no direction held the run goes toward the opponent. Otherwise the input decides: a
    // diagonal in the ring aims at a corner, everything else at a side.
    if ((held & kButtonDirs) == 0) {
        add_run_flags(rdram, w, kRunToOpponent);
    } else if (!in_ring(rdram, w)) {
        add_run_flags(rdram, w, kRunFromInput | kRunSide);
    } else {
        diag = int32_t(call(rdram, ctx, input_diag_index, {held}));
        if (diag == -1) {
            set_side_index(rdram, w, -1);
            add_run_flags(rdram, w, kRunFromInput | kRunSide);
        } else {
            set_side_index(rdram, w, diag);
            // Already standing at the corner the diagonal points to.
            if (int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 2})) == diag) return answer.set(1);
            add_run_flags(rdram, w, kRunFromInput | kRunCorner);
        }
    }
    if (run_flags(rdram, w) & kRunSide) {
        if (on_floor(rdram, w)) diag = int32_t(call(rdram, ctx, input_diag_index, {held}));
        if (on_floor(rdram, w) && diag != -1) {
            add_run_flags(rdram, w, kRunFloorDiag);
            // On the floor a diagonal has a heading of its own and no side index is set for it;
            // move_run_edge_check then brakes at whatever wall it meets.
            h = table_word(rdram, data::diag_run_headings, diag, "move_run_step");
        } else {
            if (low(rdram, w) & (kLowRing | kLowFloor)) {
                const int32_t k = int32_t(call(rdram, ctx, input_dir4_index, {held}));
                set_side_index(rdram, w, k);
                h = table_word(rdram, data::side_run_headings, k, "move_run_step");
                // run_near_ropes_check reads the side index, so it has to be set first.
                if (call(rdram, ctx, run_near_ropes_check, {w}) == 1) add_run_flags(rdram, w, kRunAtRopes);
            }
            if (on_apron(rdram, w)) {
                const int32_t r = int32_t(call(rdram, ctx, wrestler_motion_dir_check, {w, held}));
                // Along the apron there are only two ways to go: 1 leads to the side before,
                // mirrored, and 2 to the side after. The answer 0 means the held direction fits
                // neither, and the run cannot start.
                if (r == 0) return answer.set(1);
                int32_t s = quarter(rdram, w);
                if (r == 1) {
                    s -= 1;
                    set_high(rdram, w, kHighMirror);
                } else if (r == 2) {
                    s += 1;
                }
                // The mask wraps both ways: side 0 minus 1 becomes 3, and side 3 plus 1 becomes 0.
                set_side_index(rdram, w, s & 3);
                h = table_word(rdram, data::side_run_headings, s & 3, "move_run_step");
            }
        }
    }
    if (run_flags(rdram, w) & kRunToOpponent) {
        if (in_ring(rdram, w)) {
            StackFrame frame = StackFrame::with_records(ctx, 16);
            const uint32_t edge = frame.at(0);
            // The line toward the opponent is carried on to the ring's edge. If it ends near a
            // corner the run becomes a corner run, else a run at the side where it ends, keeping
            // the exact angle to the opponent.
            call(rdram, ctx, vec_ray_to_ring_edge, {w + wr::centre, opp_angle, edge});
            const int32_t x = int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, edge, 0}));
            if (x == -1) {
                set_side_index(rdram, w, int32_t(call(rdram, ctx, vec_ring_side, {edge})));
                h = int32_t(opp_angle);
                add_run_flags(rdram, w, kRunSide);
            } else {
                set_side_index(rdram, w, x);
                add_run_flags(rdram, w, kRunCorner);
            }
        } else if (on_apron(rdram, w)) {
            int32_t s = quarter(rdram, w);
            const int32_t side_facing = table_word(rdram, data::side_facing_angles, s, "move_run_step");
            // The sign of the turn from the side's outward facing to the opponent picks the way
            // along the apron; negative takes the side before, mirrored.
            if (int32_t(call(rdram, ctx, angle_delta, {uint32_t(side_facing), opp_angle})) < 0) {
                s -= 1;
                set_high(rdram, w, kHighMirror);
            } else {
                s += 1;
            }
            set_side_index(rdram, w, s & 3);
            h = table_word(rdram, data::side_run_headings, s & 3, "move_run_step");
            add_run_flags(rdram, w, kRunSide);
        } else if (on_floor(rdram, w)) {
            // On the floor kRunToOpponent stays alone, with neither a side nor a corner;
            // move_run_edge_check has a wall test just for this case.
            h = int32_t(opp_angle);
        }
    }
    // Done last, once the corner is in the side index, whichever branch chose it. It replaces any
    // heading found so far.
    if (run_flags(rdram, w) & kRunCorner)
        h = int32_t(call(rdram, ctx, wrestler_angle_to_corner, {w, uint32_t(int32_t(side_index(rdram, w)))}));
    // Written before the two probes, so the caller gets a heading even when they refuse the run.
    // The earlier returns with 1 leave the word unwritten.
    wr32(rdram, heading, uint32_t(h));
    call(rdram, ctx, wrestler_move_speed, {w, 0, 2});
    // The speed comes back in float register 0 and must be read before another call replaces it.
    // The displacement stays in the record, where move_run_edge_check uses it to move the
    // wrestler.
    call(rdram, ctx, vec_from_angle, {uint32_t(h), fbits(fpr_f32(ctx, 0)), w + wr::displacement});
    if (int32_t(call(rdram, ctx, wrestler_probe_contact, {w, w + wr::displacement})) != -1) return answer.set(1);
    if (call(rdram, ctx, wrestler_probe_area, {w, 2, w + wr::displacement}) == 0) return answer.set(0);
    // An obstructed area stops only side runs and runs to the opponent, and only on the apron or
    // the floor; in the ring the run starts all the same.
    answer.set((run_flags(rdram, w) & (kRunSide | kRunToOpponent)) && (low(rdram, w) & (kLowApron | kLowFloor)));
}

// (wrestler) -> 1 past the near-rope line of side +0x34 and facing those ropes
void run_near_ropes_check::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (!in_ring(rdram, w)) return;
    const int32_t s = side_index(rdram, w);
    if (s < 0 || s > 3) return;
    const double line = read_f64(rdram, data::near_rope_lines + 8 * uint32_t(s));
    const double x = centre_x(rdram, w), z = centre_z(rdram, w);
    // The lines are signed coordinates, so sides 2 and 3 are past them when the coordinate is
    // lower.
    const bool past = s == 0 ? z > line : s == 1 ? x > line : s == 2 ? z < line : x < line;
    if (!past) return;
    const int32_t d =
        abs_delta(rdram, ctx, rdram_read_s32(rdram, data::side_facing_angles + 4 * uint32_t(s)), facing_of(rdram, w));
    answer.set(d < 967 ? 1 : 0);
}

// (wrestler, buttons, mode 0 run-up / 1 full speed) -> 1 when the action changed
void move_run_edge_check::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint16_t buttons = uint16_t(gpr_u32(ctx, reg::a1));
    const int32_t mode = arg_s16(ctx, reg::a2);
    bool braking = false;
    // The step is taken first and all tests look at the new place. Contact comes before the walls,
    // because a bump that changes the action ends the frame's run.
    call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
    if (call(rdram, ctx, move_run_bump, {w, uint32_t(mode)}) == 1) return answer.set(1);
    if (match_ended(rdram)) {
        brake(rdram, ctx, w);
        return answer.set(1);
    }
    const uint32_t walls = clamp(rdram, ctx, w, 1.0f, 2);
    const uint16_t run = run_flags(rdram, w);
    // Opposite sides share an axis, so the low bit is enough: 0 and 2 use the first mask, 1 and 3
    // the second.
    const uint32_t axis_mask = rd32(rdram, data::wall_axis_masks + 4 * uint32_t(side_index(rdram, w) & 1));
    if (walls != 0 && mode == 1) {
        if (!(run & (kRunSide | kRunCorner)) && (run & kRunToOpponent)) {
            for (uint32_t i = 0; i < 2; ++i) {
                if (!(rd32(rdram, data::wall_axis_masks + 4 * i) & walls)) continue;
                const int32_t d =
                    abs_delta(rdram, ctx, facing_of(rdram, w), rdram_read_s32(rdram, data::wall_axis_angles + 4 * i));
                // A run nearly in line with the wall's axis angle, either way, goes on: a
                // difference of 10 or 2030 passes, 300 brakes.
                if (d >= 23 && d < 2026) {
                    braking = true;
                    break;
                }
            }
        } else if ((run & kRunSide) && (run & kRunRebound)) {
            if (on_floor(rdram, w)) {
                // On the floor the ending depends on what was hit: 17 when none of the low 16 wall
                // bits is set, 18 when one is and a floor corner lies within 55 units, else 16.
                int16_t next = 16;
                if ((walls & 0xFFFFu) == 0) {
                    next = 17;
                } else {
                    StackFrame frame(ctx, 0x20);
                    for (uint32_t c = 0; c < 4; ++c) {
                        const uint32_t p = table_point(rdram, frame, 0x10, data::floor_corner_points, c);
                        if (call(rdram, ctx, vec_in_range_xz, {p, w + wr::centre, fbits(55.0f), 0}) != 0) {
                            next = 18;
                            break;
                        }
                    }
                }
                change_action(rdram, ctx, w, next);
                return answer.set(1);
            }
            // Only a wall on the run's own axis counts; brushing the other one lets the run go on.
            if (axis_mask & walls) {
                if ((run & kRunPassLink) && (run & kRunReboundMotion)) {
                    wr32(rdram, w + wr::hit_word, 0x800);
                    // The rebound needs a counter below 20 and a fitting input. Failing that, the
                    // normal rope run follows, with the hit word already written.
                    if (s16(rdram, w + wr::counter) < 20 &&
                        call(rdram, ctx, input_side_facing_check, {w, walls}) != 0) {
                        change_action(rdram, ctx, w, kActionRebound);
                        return answer.set(1);
                    }
                }
                change_action(rdram, ctx, w, kActionRopeRun);
                return answer.set(1);
            }
        } else if ((run & kRunSide) && (run & kRunFloorDiag)) {
            braking = true;
        } else if ((run & kRunSide) && (axis_mask & walls)) {
            if (in_ring(rdram, w)) {
                change_action(rdram, ctx, w, kActionRopeRun);
                return answer.set(1);
            }
            if (on_apron(rdram, w)) {
                // At the apron's end, going on to the corner needs both the permission and C-down
                // held; without either the wrestler brakes.
                const uint32_t other = record_of_slot(rdram_read_u8(rdram, w + wr::target), "move_run_edge_check");
                if (call(rdram, ctx, wrestler_corner_action_allowed, {w, other}) == 0 || !(buttons & kButtonCDown)) {
                    braking = true;
                } else {
                    clear_high(rdram, w, kHighMirror);
                    int32_t s = quarter(rdram, w);
                    if (call(rdram, ctx, wrestler_motion_dir_check, {w, walls}) == 1) {
                        set_high(rdram, w, kHighMirror);
                        s = (s - 1) & 3;
                    }
                    // corner_is_free compares the side index of this wrestler with the others, so
                    // the new corner must be stored before it is asked.
                    set_side_index(rdram, w, s);
                    if (call(rdram, ctx, corner_is_free, {w}) != 0) {
                        change_action(rdram, ctx, w, kActionCorner);
                        return answer.set(1);
                    }
                    braking = true;
                }
            } else if (on_floor(rdram, w)) {
                braking = true;
            }
        }
    }
    // Arrival in a corner.
    if ((run & kRunCorner) && !(run & kRunRebound)) {
        const int32_t x = int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 2}));
        // Entering the corner needs the very corner the run aimed at, C-down and nobody there. If
        // one of these is missing, the test below may still brake the run.
        if (x == side_index(rdram, w) && (buttons & kButtonCDown) && call(rdram, ctx, corner_is_free, {w}) != 0) {
            change_action(rdram, ctx, w, kActionCorner);
            set_phase(rdram, w, 1);
            return answer.set(1);
        }
    }
    if (run & kRunCorner) {
        const int32_t x = int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 0}));
        if (x != -1) {
            // A normal run only brakes at its own corner. A rebound or pass-link run ends at
            // whichever corner it reaches, and the bits set by move_run_corner_attack_arm choose
            // the action: 20, 21, or 19 when neither is set.
            if (!(run & (kRunRebound | kRunPassLink))) {
                if (x == side_index(rdram, w)) braking = true;
            } else {
                set_side_index(rdram, w, x);
                change_action(rdram, ctx, w, (run & kRunCornerOther) ? 20 : (run & kRunCornerA) ? 21 : 19);
                return answer.set(1);
            }
        }
    }
    // Braking is carried out only here, so a wall met in the same frame cannot keep a run from its
    // corner action above.
    if (braking) {
        brake(rdram, ctx, w);
        return answer.set(1);
    }
}

// (wrestler, mode) -> 1 when it changed an action
void move_run_bump::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t mode = arg_s16(ctx, reg::a1);
    const int32_t x = int32_t(call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 0}));
    // No contact, or a slot outside 0 to 3, leaves both wrestlers as they were.
    if (x == -1 || !index_ok("move_run_bump", "contact slot", x, 4)) return;
    const uint32_t o = wrestler(uint32_t(x));
    // Both bits are cleared before they are set from this contact, because the test on action 59
    // or 60 below reads the other's bit and must not see an old one.
    clear_low(rdram, w, kLowBlowAlongFacing);
    clear_low(rdram, o, kLowBlowAlongFacing);
    const uint32_t f = call(rdram, ctx, wrestler_relative_facing, {w, o});
    if (f & 0x2) set_low(rdram, w, kLowBlowAlongFacing);
    if (f & 0x8) set_low(rdram, o, kLowBlowAlongFacing);
    const uint16_t run = run_flags(rdram, w);
    // The cases below run from special to general and the first that fits decides. Hit words and
    // phases are written after the actions have been set.
    const auto both = [&](int16_t a, int16_t b) {
        set_action(rdram, ctx, w, a);
        set_action(rdram, ctx, o, b);
        answer.set(1);
    };
    if (low(rdram, o) & kLowRunning) {
        if (on_apron(rdram, w)) {
            both(38, 38);
            wr32(rdram, w + wr::hit_word, 0x4100000);
            wr32(rdram, o + wr::hit_word, 0x4100000);
        } else {
            both(5, 5);
        }
        return;
    }
    const int16_t oa = action_of(rdram, o);
    if ((oa == 59 || oa == 60) && !(low(rdram, o) & kLowBlowAlongFacing)) {
        both(5, 60);
        set_phase(rdram, o, 2);
        return;
    }
    if ((run & kRunRebound) && oa == 19) {
        both(5, 38);
        wr32(rdram, o + wr::hit_word, 0x40000);
        return;
    }
    // A pass-link run goes straight through the wrestler named in link1, with no change to either.
    if ((run & kRunPassLink) && x == int32_t(rdram_read_u8(rdram, w + wr::link1))) return;
    if (on_apron(rdram, w) && !(high(rdram, o) & kHighInPair)) {
        set_action(rdram, ctx, w, kActionStruck);
        wr32(rdram, w + wr::hit_word, 0x4080000);
        call(rdram, ctx, wrestler_set_action_reset, {o, kActionStruck});
        wr32(rdram, o + wr::hit_word, 0x4100000);
        return answer.set(1);
    }
    if (on_apron(rdram, w) && mode == 0) {
        // During the run-up on the apron a wrestler in a pair merely blocks the way: the step is
        // zeroed and no action changes, so the caller goes on with its wall and corner tests.
        set_low(rdram, w, kLowMayReverse);
        rdram_write_f32(rdram, w + wr::displacement, 0.0f);
        rdram_write_f32(rdram, w + wr::displacement + 8, 0.0f);
        return;
    }
    brake(rdram, ctx, w);
    answer.set(1);
}

// (wrestler, other or 0) -> 1 special state, the ability, or the
// other in action 108
void wrestler_corner_action_allowed::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    // The other may be 0, so this is tested before its action is read.
    const bool allowed = (low(rdram, w) & kFlagSpecial) || (abilities(rdram, w) & kAbilityCornerFromApron) ||
                         (o != 0 && action_of(rdram, o) == kActionGrappleHeld);
    answer.set(allowed ? 1 : 0);
}

// (wrestler) -> 0 when a wrestler in use with the same +0x34 is in action 19 or 9
void corner_is_free::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t o = wrestler(s);
        // Unused slots have character -1. The wrestler itself is not skipped, so this must be
        // asked before it enters action 19 or 9, or it would block its own corner.
        if (s16(rdram, o + wr::character) == -1 || side_index(rdram, o) != side_index(rdram, w)) continue;
        const int16_t a = action_of(rdram, o);
        if (a == 19 || a == 9) return answer.set(0);
    }
    answer.set(1);
}

// (wrestler, mode) -> mode 0: inside the rope-line window of side +0x34;
// otherwise past the snap depth, moved onto the side's rope line
void run_rope_line_check::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t mode = arg_s16(ctx, reg::a1);
    const int32_t s = side_index(rdram, w);
    float depth = 0.0f;
    if (!depth_toward(rdram, w, s, depth)) return;
    if (mode == 0) {
        // The lower bound belongs to the window and the upper one does not.
        answer.set(double(depth) >= read_f64(rdram, data::rope_window_low) &&
                   double(depth) < read_f64(rdram, data::rope_window_high));
        return;
    }
    if (!(double(depth) >= read_f64(rdram, data::rope_snap_from))) return;
    const float line = float(read_f64(rdram, data::rope_snap_lines + 8 * uint32_t(s)));
    switch (s) {
    case 0: move_wrestler_xz(rdram, ctx, w, 0.0f, line - centre_z(rdram, w)); break;
    case 1: move_wrestler_xz(rdram, ctx, w, line - centre_x(rdram, w), 0.0f); break;
    case 2: move_wrestler_xz(rdram, ctx, w, 0.0f, -line - centre_z(rdram, w)); break;
    default: move_wrestler_xz(rdram, ctx, w, -line - centre_x(rdram, w), 0.0f); break;
    }
    answer.set(1);
}

// (wrestler) -> 1 when it snapped onto the rope line
void move_run_edge_or_rope_snap::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    // An answer of 1 means the run has already turned into another action, and snapping would
    // shift the wrestler inside that one. move_run_edge_or_corner_snap follows the same rule.
    if (call(rdram, ctx, move_run_edge_check, {w, 0, 1}) == 1) return answer.set(0);
    answer.set(call(rdram, ctx, run_rope_line_check, {w, 1}));
}

// (wrestler) -> 1 when it placed the wrestler at its corner
void move_run_edge_or_corner_snap::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (call(rdram, ctx, move_run_edge_check, {w, 0, 1}) == 1) return answer.set(0);
    const int32_t corner = side_index(rdram, w);
    if (!index_ok("move_run_edge_or_corner_snap", "corner", corner, 4)) return;
    StackFrame frame = StackFrame::with_records(ctx, 48);
    const uint32_t point = table_point(rdram, frame, 0, data::ring_corner_points, uint32_t(corner)),
                   polar = frame.at(16), v = frame.at(32);
    call(rdram, ctx, vec_polar_xz, {point, w + wr::centre, polar});
    const float distance = rdram_read_f32(rdram, polar + 4);
    // Beyond the reach the wrestler is left where it stands.
    if (!(double(distance) <= read_f64(rdram, data::corner_stand_reach))) return;
    for (uint32_t i = 0; i < 3; ++i) rdram_write_f32(rdram, v + 4 * i, 0.0f);
    // The move makes up the difference to the standing distance along the line from the corner:
    // with 30 to keep, a distance of 22 gives 8 and one of 35 gives -5, which goes the other way.
    const float by = float(read_f64(rdram, data::corner_stand_keep) - double(distance));
    call(rdram, ctx, vec_from_angle, {rd32(rdram, polar + 0x0C), fbits(by), v});
    call(rdram, ctx, wrestler_move_by, {w, v});
    answer.set(1);
}

// ---- running attacks ----

// (wrestler, opponent, held, pressed, stick flag at sp+0x10)
void move_run_contact::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t held = uint16_t(gpr_u32(ctx, reg::a2)), pressed = uint16_t(gpr_u32(ctx, reg::a3));
    const bool stick = (arg_u32(rdram, ctx, 4) & 0xFF) != 0;
    const uint16_t run = run_flags(rdram, w);
    const uint32_t ability = abilities(rdram, w);
    // A rebound run can only arm its corner attack; none of the attacks below is open to it.
    if (run & kRunRebound) {
        call(rdram, ctx, move_run_corner_attack_arm, {w, o, pressed});
        return;
    }
    const bool steered_straight = (run & kRunFromInput) && !(run & kRunCorner);
    if (!(option_flags(rdram) & kOptionNoFloorAttacks)) {
        if (on_apron(rdram, w) && on_floor(rdram, o) && (held & kButtonA) && (ability & kAbilityApronToFloor))
            return change_action(rdram, ctx, w, kActionApronDive);
        if (in_ring(rdram, w) && on_floor(rdram, o) && (ability & kAbilityFloorAttack) &&
            ((held & kButtonA) || (stick && (ability & kAbilityFloorByStick) && steered_straight))) {
            const float range = (ability & kAbilityLongFloorAttack) ? 390.0f : 180.0f;
            StackFrame frame = StackFrame::with_records(ctx, 32);
            const uint32_t edge = frame.at(0), polar = frame.at(16);
            call(rdram, ctx, vec_ray_to_ring_edge, {w + wr::centre, rd32(rdram, w + wr::facing), edge});
            // The action starts only in a narrow band before the edge, between range - 12 and
            // range: 168 to 180 units, or 378 to 390 with the long attack. Outside it the run
            // simply goes on, and the return keeps B, L and R from being looked at.
            if (call(rdram, ctx, vec_in_range_xz, {w + wr::centre, edge, fbits(range), polar}) != 0 &&
                range - rdram_read_f32(rdram, polar + 4) <= 12.0f)
                change_action(rdram, ctx, w, kActionRunEdgeStop);
            return;
        }
    }
    // Needs A newly pressed, not just held, and the body inside the rope window that mode 0 of
    // run_rope_line_check tests.
    if (in_ring(rdram, w) && in_ring(rdram, o) && (ability & kAbilityRopeLine) && steered_straight &&
        (pressed & kButtonA) && call(rdram, ctx, run_rope_line_check, {w, 0}) == 1)
        return set_action(rdram, ctx, w, kActionRopeLineAttack);
    if (!on_apron(rdram, w)) {
        if (held & kButtonB) {
            // B picks the most specific attack that fits: on a lying opponent, on one that is
            // holding another, then the plain one. The first two need the distance to be under the
            // body's radius plus 120, so a radius of 40 reaches just short of 160, and the
            // opponent less than 512 off the facing.
            const double distance = rdram_read_f32(rdram, data::opp_measure + polar_rec::distance);
            const auto facing_ok = [&] {
                return abs_delta(rdram, ctx, rdram_read_s32(rdram, data::opp_measure + polar_rec::angle),
                                 facing_of(rdram, w)) < 512;
            };
            if (lying(rdram, o) && ellipse_radius(rdram, ctx, o, wr::position, w) + 120.0 > distance && facing_ok())
                return change_action(rdram, ctx, w, kActionRunLyingAttack);
            if ((high(rdram, o) & kHighHolding) && !(high(rdram, o) & kHighOpenInHold) &&
                ellipse_radius(rdram, ctx, o, wr::centre, w) + 120.0 > distance && same_level(rdram, w, o) &&
                facing_ok())
                return change_action(rdram, ctx, w, kActionRunStrikeOpen);
            return change_action(rdram, ctx, w, kActionRunB);
        }
        if (held & (kButtonL | kButtonR)) return change_action(rdram, ctx, w, kActionRunLR);
    }
    // Reached when no attack was chosen; a newly pressed direction then moves the run to phase 3
    // without changing the action.
    if (pressed & kButtonDirs) set_phase(rdram, w, 3);
}

// (wrestler, opponent, pressed) -> 0; arms the corner attack once a run
void move_run_corner_attack_arm::body(uint8_t* rdram, RegisterContext* ctx) {
    Answer answer{ctx};
    const uint32_t w = gpr_u32(ctx, reg::a0), o = gpr_u32(ctx, reg::a1);
    const uint16_t pressed = uint16_t(gpr_u32(ctx, reg::a2));
    const uint16_t run = run_flags(rdram, w);
    // kRunArmed must still be clear, which limits the attack to one try in a run.
    const bool ready = in_ring(rdram, w) && (run & kRunRebound) &&
                       ((low(rdram, w) & kFlagSpecial) || !(low(rdram, o) & kFlagSpecial)) && (run & kRunCorner) &&
                       !(run & (kRunPassLink | kRunArmed)) && (pressed & (kButtonA | kButtonB | kButtonL | kButtonR));
    const int32_t corner = side_index(rdram, w);
    if (ready && index_ok("move_run_corner_attack_arm", "corner", corner, 4)) {
        StackFrame frame = StackFrame::with_records(ctx, 16);
        const uint32_t point = table_point(rdram, frame, 0, data::ring_corner_points, uint32_t(corner));
        call(rdram, ctx, vec_polar_xz, {w + wr::centre, point, 0});
        const double d = fpr_f32(ctx, 0);
        // A press outside the distance window costs nothing and may be repeated. Inside it the try
        // is used up even if the roll fails, and move_run_edge_check then ends the run with action
        // 19.
        if (d >= read_f64(rdram, data::corner_window_low) && d <= read_f64(rdram, data::corner_window_high)) {
            if (call(rdram, ctx, act_chance_roll, {w, 0, 3}) != 0)
                add_run_flags(rdram, w, (pressed & kButtonA) ? kRunCornerA : kRunCornerOther);
            add_run_flags(rdram, w, kRunArmed);
        }
    }
}

} // namespace match
