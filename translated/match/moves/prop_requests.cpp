// Prop requests: the match logic writes what each prop should be and who holds it; once a frame,
// after every wrestler has acted, loose props move and fall, finished effects are cleared and
// every request is applied to the displayed state. Drops and hand-overs for the action code.
#include <cstdio>

#include "../props.hpp"

namespace match {

namespace {

namespace pq = prop_request;
namespace ps = prop_state;

// 0xFF reads back as -1 in a signed byte: props_apply_requests passes it on as no holder and no
// kind, and prop_apply then hides the prop. Position and speeds keep their values; with flags at
// 0, props_move_loose skips them.
void reset_request(const RdramRecord& r) {
    r.set8(pq::kept, 0xFF);
    r.set8(pq::kind, 0xFF);
    r.set8(pq::holder, 0xFF);
    r.set8(pq::flags, 0);
}

// The prop a wrestler's slot names, when both lie inside their tables; else one line and false.
bool prop_of(const uint8_t* rdram, uint32_t wrestler_rec, const char* routine, uint32_t& slot, uint32_t& prop) {
    slot = rdram_read_u8(rdram, wrestler_rec + wrestler_rec::slot);
    if (!index_ok(routine, "slot", int32_t(slot), 4)) return false;
    // Read signed, so a table byte of 0xFF becomes -1 and fails the range test. The slot is
    // already written when this fails; prop is set only on success.
    const int32_t p = rdram_read_s8(rdram, data::prop_of_slot + slot);
    if (!index_ok(routine, "prop", p, kProps)) return false;
    prop = uint32_t(p);
    return true;
}

} // namespace

void props_reset_requests::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t p = 0; p < kProps; ++p) {
        const RdramRecord r{rdram, prop_request_rec(p)};
        reset_request(r);
        for (uint32_t off = pq::position; off <= pq::heading; off += 4) r.set32(off, 0);
    }
}

void props_move_loose::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t step = frame.at(0);
    for (uint32_t p = 0; p < kProps; ++p) {
        const RdramRecord r{rdram, prop_request_rec(p)};
        if (r.u8(pq::flags) == 0) continue;
        if (r.u8(pq::flags) & pq::kFalling) {
            // Ten units down a frame: from 25 the height goes 15, 5, -5, and at -5 the request is
            // reset. A height of exactly 0 has not landed yet.
            const float y = float(double(r.f32(pq::position + 4)) - 10.0);
            r.set_f32(pq::position + 4, y);
            if (y < 0.0f) reset_request(r); // landed: the prop is gone
        }
        // The flags are read again because landing has just zeroed them, and a landed prop must
        // not move on. The position uses the present speed and rise; their changes count from the
        // next frame.
        if (r.u8(pq::flags) & pq::kMoving) {
            call(rdram, ctx, vec_from_angle, {r.u32(pq::heading), r.u32(pq::speed), step});
            r.set_f32(pq::position, r.f32(pq::position) + rdram_read_f32(rdram, step));
            r.set_f32(pq::position + 8, r.f32(pq::position + 8) + rdram_read_f32(rdram, step + 8));
            r.set_f32(pq::position + 4, r.f32(pq::position + 4) + r.f32(pq::rise));
            float speed = r.f32(pq::speed) + r.f32(pq::speed_change);
            // Speed and rise are both held at 1.0 or more: speed 2.5 with a change of -1 gives 1.5
            // and then 1.0.
            if (speed <= 1.0f) speed = 1.0f;
            r.set_f32(pq::speed, speed);
            float rise = r.f32(pq::rise) + r.f32(pq::rise_change);
            if (rise <= 1.0f) rise = 1.0f;
            r.set_f32(pq::rise, rise);
        }
    }
}

void props_apply_requests::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t p = 0; p < kProps; ++p) {
        const RdramRecord r{rdram, prop_request_rec(p)};
        const int32_t kind = int8_t(r.u8(pq::kind));
        // prop_effect_step has already set the displayed kind to 0xFF. A request still asking for
        // 4 or 5 would look like a change to prop_apply and start the effect over, so it is
        // cleared first.
        if ((kind == 4 || kind == 5) && rdram_read_u8(rdram, prop_state_rec(p) + ps::finished) == 1) reset_request(r);
        call(rdram, ctx, prop_apply,
             {p, uint32_t(int32_t(int8_t(r.u8(pq::holder)))), uint32_t(int32_t(int8_t(r.u8(pq::kind)))),
              r.base + pq::position});
    }
}

// (taker, giver)
void prop_hand_over::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t taker = gpr_u32(ctx, reg::a0), giver = gpr_u32(ctx, reg::a1);
    uint32_t giver_slot = 0, prop = 0;
    // The prop and both slots are checked before the first write, so a refused hand-over changes
    // neither wrestler.
    if (!prop_of(rdram, giver, "prop_hand_over", giver_slot, prop)) return;
    const uint32_t taker_slot = rdram_read_u8(rdram, taker + wrestler_rec::slot);
    if (!index_ok("prop_hand_over", "slot", int32_t(taker_slot), 4)) return;
    rdram_write_u8(rdram, data::prop_of_slot + taker_slot, uint8_t(prop));
    rdram_write_u8(rdram, prop_request_rec(prop) + pq::holder, uint8_t(taker_slot));
    const uint32_t given = rd32(rdram, giver + wrestler_rec::flags_high) & kPropFlags;
    wr32(rdram, taker + wrestler_rec::flags_high, rd32(rdram, taker + wrestler_rec::flags_high) | given);
    wr32(rdram, giver + wrestler_rec::flags_high, rd32(rdram, giver + wrestler_rec::flags_high) & ~kPropFlags);
}

// (wrestler)
void prop_drop_pending::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint32_t flags = rd32(rdram, w + wrestler_rec::flags_high);
    if ((flags & kHoldsProp) == 0) return;
    // Cleared before the lookup, so the wrestler loses these flags even when its slot or prop is
    // refused.
    wr32(rdram, w + wrestler_rec::flags_high, flags & ~kPropFlags);
    uint32_t slot = 0, prop = 0;
    if (!prop_of(rdram, w, "prop_drop_pending", slot, prop)) return;
    const RdramRecord r{rdram, prop_request_rec(prop)};
    r.set8(pq::holder, 0xFF);
    // Applied at once: the release branch of prop_apply works out the place and turn that are
    // copied back below. Without that copy, the next props_apply_requests would move the loose
    // prop to the request's old position.
    call(rdram, ctx, prop_apply,
         {prop, uint32_t(-1), uint32_t(int32_t(int8_t(r.u8(pq::kind)))), r.base + pq::position});
    // The released place and turn, in match coordinates (prop_apply negated x).
    for (uint32_t off = 0; off < 7 * 4; off += 4)
        r.set32(pq::position + off, rd32(rdram, prop_state_rec(prop) + ps::position + off));
    r.set8(pq::flags, uint8_t(r.u8(pq::flags) | pq::kFalling));
}

} // namespace match
