// What the actions do with props: take a free record (as many stay free as wrestler slots are
// empty), launch one from a motion (a shot at the opponent on the motion's event frame, or one
// character's upward toss), stain the target a few frames after a shot, give the circle a held
// prop covers for the hit search, and the search for a prop.
#include "../action_states.hpp"
#include "../branch_helpers.hpp"

namespace match {

namespace {

using namespace states;
namespace pq = prop_request;
namespace ps = prop_state;

constexpr uint32_t kEventKind = 0x36A, kEventFrame = 0x36B;
constexpr uint32_t kLaunchPoint = 0x90, kAimPoint = 0xA0;
constexpr int16_t kTossCharacter = 0x702;
constexpr int32_t kTossFrame = 42;

int8_t s8_at(const uint8_t* rdram, uint32_t a) { return rdram_read_s8(rdram, a); }
float f(const uint8_t* rdram, uint32_t a) { return rd_f(rdram, a); }
void put_f(uint8_t* rdram, uint32_t a, float v) { rdram_write_f32(rdram, a, v); }

int32_t alloc(uint8_t* rdram, RegisterContext* ctx) { return int32_t(call(rdram, ctx, prop_alloc)); }

// The prop record index a wrestler's slot names, both inside their tables; else one line.
bool held_prop(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot, uint32_t& prop) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    if (!index_ok(routine, "wrestler slot", int32_t(slot), 4)) return false;
    const int32_t p = s8_at(rdram, data::prop_of_slot + slot);
    if (!index_ok(routine, "prop index", p, kProps)) return false;
    prop = uint32_t(p);
    return true;
}

// A flying prop of kind `kind` in record r, owned by nobody, its look not finished.
void launch_record(uint8_t* rdram, uint32_t r, int8_t kind, uint8_t bits) {
    const uint32_t rec = prop_request_rec(r);
    rdram_write_u8(rdram, rec + pq::kept, uint8_t(kind));
    rdram_write_u8(rdram, rec + pq::kind, uint8_t(kind));
    rdram_write_u8(rdram, rec + pq::holder, 0xFF);
    rdram_write_u8(rdram, rec + pq::flags, bits);
    rdram_write_u8(rdram, prop_state_rec(r) + ps::finished, 0);
}

} // namespace

// -> a free record index, or -1 when taking one would leave fewer free than there
// are empty wrestler slots
void prop_alloc::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t used = 0;
    for (uint32_t s = 0; s < 4; ++s)
        if (s16(rdram, wrestler(s) + wr::character) != -1) ++used;
    uint32_t free = 0;
    int32_t first = -1;
    for (uint32_t r = 0; r < kProps; ++r) {
        if (s8_at(rdram, prop_request_rec(r) + pq::kept) != -1) continue;
        ++free;
        if (first == -1) first = int32_t(r);
    }
    set_result_u32(ctx, uint32_t(free > 4 - used ? first : -1));
}

// (launcher, target, mode 0 shot / 1 toss) -> 1 when a prop was launched
void prop_launch::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::prop_launch.name;
    const uint32_t l = gpr_u32(ctx, reg::a0), t = gpr_u32(ctx, reg::a1);
    const int32_t mode = arg_s16(ctx, reg::a2);
    branches::Answer answer{ctx};
    const int16_t frame = s16(rdram, l + wr::frame);
    if (mode == 0) {
        const uint8_t kind = rdram_read_u8(rdram, l + kEventKind);
        if (kind == 0 || frame != rdram_read_u8(rdram, l + kEventFrame)) return;
        if (record_at(l, kName, "launcher") == 0 || record_at(t, kName, "target") == 0) return;
        const uint32_t slot = rdram_read_u8(rdram, l + wr::slot);
        if (!index_ok(kName, "wrestler slot", int32_t(slot), 4)) return;
        const int32_t r = alloc(rdram, ctx);
        if (r == -1) return;
        rdram_write_u8(rdram, data::prop_of_slot + slot, uint8_t(r));
        const uint32_t rec = prop_request_rec(uint32_t(r));
        launch_record(rdram, uint32_t(r), kind == 1 ? 5 : 4, kind == 1 ? 0x2 : 0x4);
        {
            StackFrame sf = StackFrame::with_records(ctx, 16);
            const uint32_t off = sf.at(0);
            put_f(rdram, off, 0.0f);
            put_f(rdram, off + 8, 20.0f);
            call(rdram, ctx, vec_rotate_offset,
                 {l + kLaunchPoint, off, uint32_t(facing(rdram, l)), rec + pq::position});
        }
        const float lh = f(rdram, l + kAimPoint + 4), th = f(rdram, t + kAimPoint + 4);
        put_f(rdram, rec + pq::position + 4, float((double(lh) + double(th)) / 2.0));
        StackFrame sf = StackFrame::with_records(ctx, 16);
        const uint32_t polar = sf.at(0);
        call(rdram, ctx, vec_polar_xz, {l + kAimPoint, t + kAimPoint, polar});
        const double d = double(fpr_f32(ctx, 0));
        wr32(rdram, rec + pq::heading, rd32(rdram, polar + 0x0C));
        put_f(rdram, rec + pq::speed, float(d / read_f64(rdram, data::shot_speed_divisor)));
        put_f(rdram, rec + pq::speed_change, float(-(d / 100.0)));
        put_f(rdram, rec + pq::rise, float(double(th - lh) / 30.0));
        put_f(rdram, rec + pq::rise_change, 0.0f);
        answer.set(1);
    } else if (mode == 1) {
        if (s16(rdram, l + wr::character) != kTossCharacter || frame != kTossFrame) return;
        const uint32_t slot = rdram_read_u8(rdram, l + wr::slot);
        if (!index_ok(kName, "wrestler slot", int32_t(slot), 4)) return;
        const int32_t r = alloc(rdram, ctx);
        if (r == -1) return;
        rdram_write_u8(rdram, data::prop_of_slot + slot, uint8_t(r));
        const uint32_t rec = prop_request_rec(uint32_t(r));
        launch_record(rdram, uint32_t(r), 5, 0x2);
        put_f(rdram, rec + pq::position, f(rdram, l + kLaunchPoint));
        put_f(rdram, rec + pq::position + 4, float(double(f(rdram, l + kLaunchPoint + 4)) + 25.0));
        put_f(rdram, rec + pq::position + 8, f(rdram, l + kLaunchPoint + 8));
        wr32(rdram, rec + pq::heading, uint32_t(facing(rdram, l)));
        put_f(rdram, rec + pq::speed, 1.0f);
        put_f(rdram, rec + pq::speed_change, 0.0f);
        put_f(rdram, rec + pq::rise, 8.5f);
        put_f(rdram, rec + pq::rise_change, -1.0f);
        answer.set(1);
    }
}

// (shooter, target): seven frames after the shot the target takes the colour
// of the shot's prop
void move_stain_target::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_stain_target.name;
    const uint32_t s = gpr_u32(ctx, reg::a0), t = gpr_u32(ctx, reg::a1);
    const uint8_t kind = rdram_read_u8(rdram, s + kEventKind);
    if (kind == 0 || s16(rdram, s + wr::frame) != rdram_read_u8(rdram, s + kEventFrame) + 7) return;
    uint32_t slot, prop;
    if (!held_prop(rdram, s, kName, slot, prop)) return;
    const uint32_t target_slot = rdram_read_u8(rdram, t + wr::slot);
    if (!index_ok(kName, "target slot", int32_t(target_slot), 4)) return;
    call(rdram, ctx, game::wrestler_paint_marks, {target_slot, prop});
}

// (holder, three floats {centre x, radius, centre z}): the circle through the
// nearest and the farthest of the held prop's points; a prop without points (or a holder whose
// prop cannot be found) gives the body centre and radius 0
void prop_reach_circle::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::prop_reach_circle.name;
    const uint32_t w = gpr_u32(ctx, reg::a0), out = gpr_u32(ctx, reg::a1);
    StackFrame sf = StackFrame::with_records(ctx, 0x30);
    const uint32_t point = sf.at(0), nearest = sf.at(0x10), farthest = sf.at(0x20);
    for (uint32_t p : {point, nearest, farthest}) {
        wr32(rdram, p, rd32(rdram, w + wr::centre));
        put_f(rdram, p + 4, 0.0f);
        wr32(rdram, p + 8, rd32(rdram, w + wr::centre + 8));
    }
    uint32_t slot = 0, prop = 0;
    int32_t n = 0;
    if (held_prop(rdram, w, kName, slot, prop)) {
        n = s8_at(rdram, prop_state_rec(prop) + ps::points);
        if (!index_ok(kName, "point count", n, ps::kMaxPoints + 1)) n = 0;
    }
    double near_d = 1000.0, far_d = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t at = prop_state_rec(prop) + ps::point0 + 12u * uint32_t(i);
        put_f(rdram, point, -f(rdram, at));
        put_f(rdram, point + 8, f(rdram, at + 8));
        call(rdram, ctx, vec_polar_xz, {w + wr::centre, point, 0});
        const double d = double(fpr_f32(ctx, 0));
        if (d < near_d) {
            near_d = d;
            for (uint32_t o : {0u, 8u}) wr32(rdram, nearest + o, rd32(rdram, point + o));
        }
        if (d > far_d) {
            far_d = d;
            for (uint32_t o : {0u, 8u}) wr32(rdram, farthest + o, rd32(rdram, point + o));
        }
    }
    const auto mid = [&](uint32_t o) {
        const double a = f(rdram, nearest + o), b = f(rdram, farthest + o);
        return float((b - a) / 2.0 + a);
    };
    call(rdram, ctx, vec_polar_xz, {nearest, farthest, 0});
    const float radius = float(double(fpr_f32(ctx, 0)) / 2.0);
    put_f(rdram, out, mid(0));
    put_f(rdram, out + 4, radius);
    put_f(rdram, out + 8, mid(8));
}

// Glide to the spot, search, and come back with a prop of a random kind when
// the chance and a free record allow; steps 0..3 in +0x12
void move_prop_search::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::move_prop_search.name;
    const uint32_t w = record_at(rd32(rdram, data::act_ctx_current2), kName, "current wrestler");
    if (w == 0) return;
    const uint32_t slot = rdram_read_u8(rdram, w + wr::slot);
    if (!index_ok(kName, "wrestler slot", int32_t(slot), 4)) return give_up(rdram, ctx, w);
    switch (phase(rdram, w)) {
    case 0:
        set_high(rdram, w, kHighProtected);
        call(rdram, ctx, prop_drop_pending, {w});
        set_motion(rdram, ctx, w, style_motion(rdram, ctx, w, 1, rd32(rdram, data::opp_measure + polar_rec::distance)),
                   2);
        call(rdram, ctx, wrestler_glide_plan, {w, 0});
        set_phase(rdram, w, 1);
        [[fallthrough]];
    case 1:
        set_high(rdram, w, kHighProtected);
        if (int32_t(call(rdram, ctx, wrestler_glide_step, {w, 0})) != 1) return;
        set_motion(rdram, ctx, w, 5279, 2);
        if (int32_t(call(rdram, ctx, act_chance_roll, {w, 0, 10})) == 1) {
            const int32_t r = alloc(rdram, ctx);
            if (r != -1) {
                rdram_write_u8(rdram, data::prop_of_slot + slot, uint8_t(r));
                const int32_t kind = int32_t(call(rdram, ctx, random_draw)) / 250;
                const uint32_t rec = prop_request_rec(uint32_t(r));
                rdram_write_u8(rdram, rec + pq::kept, uint8_t(kind));
                rdram_write_u8(rdram, rec + pq::holder, uint8_t(slot));
                if (kind < 2) set_high(rdram, w, kHighPropSecond);
                set_high(rdram, w, kHoldsProp);
            }
        }
        set_phase(rdram, w, 2);
        return;
    case 2: {
        if (!motion_over(rdram, w)) return;
        int32_t m = 5298;
        uint32_t s, prop;
        if ((high(rdram, w) & kHoldsProp) && held_prop(rdram, w, kName, s, prop)) {
            const uint32_t rec = prop_request_rec(prop);
            rdram_write_u8(rdram, rec + pq::kind, rdram_read_u8(rdram, rec + pq::kept));
            m = (high(rdram, w) & kHighPropSecond) ? 5297 : 5296;
        }
        set_phase(rdram, w, 3);
        set_motion(rdram, ctx, w, m, 1);
        return;
    }
    case 3:
        if (!motion_over(rdram, w)) return;
        apply_motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionStanding);
        return;
    default: return;
    }
}

} // namespace match
