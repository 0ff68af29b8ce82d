// The placement walks that open a grapple or a lock-up: the first wrestler plans a walk to a spot
// a gap from its partner and a facing by the variant bits, the second plans its turn (and in the
// apron variant its walk) from the first's planned facing; each then takes a frame at a time.
#include "../grapple.hpp"

namespace match {

namespace {

using namespace grapple;

constexpr uint32_t kOptCharged = 0x02, kOptBehind = 0x08, kOptCorner = 0x10, kOptOppApron = 0x20, kOptOwnApron = 0x40,
                   kOptOrdinary = 0x80, kOptClash = 0x10000, kOptSwap = 0x40000;
constexpr int16_t kWalkFrames = 6, kClashFrames = 10;
constexpr float kGapOrdinary = 73.5f, kGapBehind = 53.5f, kGapApron = 76.0f, kGapClash = 80.0f, kApronSpot = 82.5f;
constexpr int16_t kTimerHeld = 30, kTimerCharged = 90, kTimer = 60;
constexpr int16_t kNoMotion = -1;

// The slot of the record, or false with one line.
bool slot_ok(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    return slot_of(rdram, w, routine, slot);
}

// base + (0, gap) turned by `angle`, into `out`.
void spot_from(uint8_t* rdram, RegisterContext* ctx, uint32_t base, float gap, int32_t angle, uint32_t out) {
    rdram_write_f32(rdram, out, 0.0f);
    rdram_write_f32(rdram, out + 4, 0.0f);
    rdram_write_f32(rdram, out + 8, gap);
    call(rdram, ctx, vec_rotate_offset, {base, out, uint32_t(angle), out});
}

} // namespace

// (first wrestler, second): its walk, turn and placement motion
void grapple_setup_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::grapple_setup_attacker.name;
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    uint32_t s;
    if (!slot_ok(rdram, w, kName, s)) return;
    StackFrame local = StackFrame::with_records(ctx, 32);
    const uint32_t polar = local.at(0), spot = local.at(16);
    call(rdram, ctx, vec_polar_xz, {w + wr::centre, p + wr::centre, polar});
    int32_t target = rdram_read_s32(rdram, polar + 0x0C);
    float gap = rd_f(rdram, polar + 8);
    int16_t frames = kWalkFrames, motion = kNoMotion;
    const uint32_t opts = options(rdram, w);
    if (opts & kOptOrdinary) motion = 4970, gap = kGapOrdinary;
    if (opts & kOptBehind) motion = 4974, gap = kGapBehind;
    if (opts & kOptCorner) {
        motion = 4978;
        target = angle_sum(rdram, ctx, facing(rdram, p), 2048);
        gap = rd_f(rdram, data::grapple_side_gap);
    }
    if (opts & kOptOppApron) {
        motion = 4982;
        target = side_word(rdram, data::side_run_headings, s16(rdram, p + wr::ring_side), kName, target);
        gap = kGapApron;
    }
    if (opts & kOptOwnApron) {
        motion = 4986;
        target = facing(rdram, w);
        rdram_write_f32(rdram, w + wr::displacement, 0.0f);
        rdram_write_f32(rdram, w + wr::displacement + 8, 0.0f);
    }
    if (opts & kOptClash) motion = 4991, gap = kGapClash, frames = kClashFrames;
    if (opts & kOptSwap) motion = 4968;
    wr32(rdram, data::grapple_target_facing + 4 * s, uint32_t(target));
    w16(rdram, data::grapple_walk_frames + 2 * s, frames);
    if (!(opts & kOptOwnApron)) {
        const uint32_t base = (opts & kOptOppApron) ? p + wr::position : p + wr::centre;
        spot_from(rdram, ctx, base, gap, angle_sum(rdram, ctx, target, 2048), spot);
        call(rdram, ctx, wrestler_plan_step_to, {w, spot, uint32_t(frames)});
        recentre(rdram, ctx, w);
    }
    plan_turn(rdram, ctx, w, target, frames);
    // A hold with none of the variant bits has no placement motion of its own.
    if (motion != kNoMotion) set_motion(rdram, ctx, w, motion, 2);
    set_counter(rdram, w, 0);
}

// (first wrestler, second) -> 1 once the walk is over
void grapple_walk_attacker::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    uint32_t s;
    set_result_u32(ctx, 1);
    if (!slot_ok(rdram, w, "grapple_walk_attacker", s)) return;
    const uint32_t opts = options(rdram, w);
    if (counter(rdram, w) < s16(rdram, data::grapple_walk_frames + 2 * s)) {
        glide_frame(rdram, ctx, w);
        if (opts & kOptOrdinary) call(rdram, ctx, wrestler_clamp_to_area_pair, {w, p, fbits(4.0f), kPartMask});
        set_counter(rdram, w, counter(rdram, w) + 1);
        return set_result_u32(ctx, 0);
    }
    set_facing(rdram, w, rdram_read_s32(rdram, data::grapple_target_facing + 4 * s));
    if (opts & kOptSwap) {
        set_phase(rdram, w, 7);
    } else {
        int16_t timer = (low(rdram, p) & kLowSpecial) ? kTimerHeld : (opts & kOptCharged) ? kTimerCharged : kTimer;
        if (opts & (kOptOppApron | kOptOwnApron)) timer = kTimer;
        set_counter(rdram, w, timer);
    }
    set_result_u32(ctx, 1);
}

// (second wrestler, first): its turn, the apron variant's walk, its motion
void grapple_setup_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr const char* kName = match::grapple_setup_defender.name;
    const uint32_t v = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    uint32_t sv, sa;
    if (!slot_ok(rdram, v, kName, sv) || !slot_ok(rdram, a, kName, sa)) return;
    const uint32_t frames_at = data::grapple_defender_walk_frames + 2 * sv,
                   facing_at = data::grapple_defender_facing + 4 * sv;
    w16(rdram, frames_at, kWalkFrames);
    const int32_t first = rdram_read_s32(rdram, data::grapple_target_facing + 4 * sa);
    const uint32_t opts = options(rdram, a);
    int16_t motion = kNoMotion;
    const auto face = [&](int16_t m, int32_t turn) {
        motion = m;
        wr32(rdram, facing_at, uint32_t(angle_sum(rdram, ctx, first, turn)));
    };
    if (opts & kOptOrdinary) face(4971, 2048);
    if (opts & kOptBehind) face(4975, 0);
    if (opts & kOptCorner) face(4979, 2048);
    if (opts & kOptOppApron) face(4983, 2048);
    if (opts & kOptOwnApron) {
        face(4987, 2048);
        StackFrame local = StackFrame::with_records(ctx, 16);
        const uint32_t spot = local.at(0);
        spot_from(rdram, ctx, a + wr::position, kApronSpot,
                  angle_sum(rdram, ctx, rdram_read_s32(rdram, facing_at), 2048), spot);
        call(rdram, ctx, wrestler_plan_step_to, {v, spot, uint32_t(s16(rdram, frames_at))});
    }
    if (opts & kOptClash) {
        face(4992, 2048);
        w16(rdram, frames_at, kClashFrames);
    }
    if (opts & (kOptOrdinary | kOptOwnApron | kOptBehind | kOptClash)) recentre(rdram, ctx, v);
    if (opts & kOptSwap) motion = 4969;
    if (motion != kNoMotion) set_motion(rdram, ctx, v, motion, 2);
    plan_turn(rdram, ctx, v, rdram_read_s32(rdram, facing_at), s16(rdram, frames_at));
}

// (second wrestler, first) -> 1 once the turn is over; the caller counts
// +0x14 up before each call
void grapple_walk_defender::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    uint32_t sv;
    set_result_u32(ctx, 1);
    if (!slot_ok(rdram, v, "grapple_walk_defender", sv)) return;
    if (s16(rdram, data::grapple_defender_walk_frames + 2 * sv) < counter(rdram, v)) {
        set_facing(rdram, v, rdram_read_s32(rdram, data::grapple_defender_facing + 4 * sv));
        if (options(rdram, a) & kOptSwap) set_phase(rdram, v, 7);
        return set_result_u32(ctx, 1);
    }
    if (options(rdram, a) & kOptOwnApron) call(rdram, ctx, wrestler_move_by, {v, v + wr::displacement});
    set_facing(rdram, v, angle_sum(rdram, ctx, facing(rdram, v), rdram_read_s32(rdram, v + kTurnStep)));
    set_result_u32(ctx, 0);
}

} // namespace match
