// Team play: slots 0 and 1 against 2 and 3, one active wrestler per team and its partner waiting
// on the apron at the team's corner. The checks of who may act freely, the stray partner and its
// time-out, the per-slot active time and health reference, the CPU's wish to tag, and the moves
// that change who fights: the free partner entering, the reach at the corner and the exchange.
#include <cmath>

#include "../state_helpers.hpp"

namespace match {

namespace {

using namespace states;

constexpr uint16_t kOptionNoTeam = 0x40;
constexpr uint16_t kPressR = 0x0010, kPressCUp = 0x0008;
constexpr int32_t kStrayFrames = 210, kActiveFrames = 2700, kHealthSwing = 50, kTagChance = 250;

bool team_play(const uint8_t* rdram) {
    return (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0 &&
           (rdram_read_u16(rdram, game::data::option_flags) & kOptionNoTeam) == 0;
}
bool present(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wrestler_rec::character) != -1; }
bool active(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowActive) != 0; }
int16_t action_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::action); }
uint32_t slot_table(uint32_t table, uint32_t slot) { return table + 2u * slot; }

// The wrestler's partner by its partner byte, when that names one of the four (else a line and 0).
uint32_t partner_record(const uint8_t* rdram, uint32_t w, const char* routine) {
    const uint8_t p = rdram_read_u8(rdram, w + wr::watched);
    return index_ok(routine, "partner slot", p, 4) ? wrestler(p) : 0;
}

// The current wrestler of the action context, when it is one of the four records.
uint32_t current_record(const uint8_t* rdram, const char* routine) {
    const uint32_t w = rd32(rdram, data::act_ctx_current2);
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (w == wrestler(slot)) return w;
    std::fprintf(stderr, "[krv][match] %s: current wrestler 0x%08X is no wrestler record\n", routine, w);
    return 0;
}

bool yes(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    return call(rdram, ctx, vram, args) != 0;
}

// Steps 1-3 shared by both partner checks: team play off, the wrestler active, or its partner in a
// hold leave it free.
bool free_by_rule(const uint8_t* rdram, uint32_t w) {
    return !team_play(rdram) || active(rdram, w) || (rd32(rdram, w + wr::watched_high) & kHighInHold) != 0;
}

template <typename Test>
bool any_record(const uint8_t* rdram, Test test) {
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t r = wrestler(slot);
        if (!present(rdram, r) || (low(rdram, r) & kLowOut)) continue;
        if (test(r)) return true;
    }
    return false;
}

void clear_stray(uint8_t* rdram, uint32_t w) { clear_high(rdram, w, kHighStray | kHighCameIn); }

int16_t step_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::phase); }
void advance(uint8_t* rdram, uint32_t w) { w16(rdram, w + wr::phase, step_of(rdram, w) + 1); }

// The corner a wrestler's team owns: 0 with the corner bit, else 2.
int32_t team_corner(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowSideA) ? 0 : 2; }

// Turn then climb: the turn motion by how far the facing is from the corner's offset direction.
void corner_turn(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t near_motion, int32_t far_motion,
                 const char* routine) {
    const int32_t angle = side_word(rdram, data::diag_alt_headings, s16(rdram, w + wr::side_index), routine, 0);
    int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(angle), rd32(rdram, w + wr::facing)}));
    if (d < 0) d = -d;
    set_motion(rdram, ctx, w, d < 1024 ? near_motion : far_motion, 1);
    advance(rdram, w);
}

// The opponent of the wanted kind: the non-active one or the active one, else the target as it was.
void choose_target(uint8_t* rdram, uint32_t w, bool want_active) {
    uint32_t own;
    if (!slot_of(rdram, w, "team_partner_action", own)) return;
    const uint32_t s = own ^ 2u;
    const auto fits = [&](uint32_t slot) {
        const uint32_t r = wrestler(slot);
        return present(rdram, r) && active(rdram, r) == want_active;
    };
    if (fits(s))
        rdram_write_u8(rdram, w + wr::target, uint8_t(s));
    else if (fits(s ^ 1))
        rdram_write_u8(rdram, w + wr::target, uint8_t(s ^ 1));
}

} // namespace

// (wrestler) -> 1 when nothing of team play keeps the wrestler at its post
void team_partner_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (free_by_rule(rdram, w)) return set_result_u32(ctx, 1);
    const bool freed = any_record(
        rdram, [&](uint32_t r) { return (low(rdram, r) & (kLowActive | kLowFloor)) == (kLowActive | kLowFloor); });
    set_result_u32(ctx, freed ? 1 : 0);
}

// (wrestler) -> 1 when a non-active wrestler that came in is in the ring
void team_extra_in_ring_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (free_by_rule(rdram, w)) return set_result_u32(ctx, 1);
    const bool found = any_record(rdram, [&](uint32_t r) {
        return (low(rdram, r) & (kLowActive | kLowRing)) == kLowRing && (high(rdram, r) & kHighCameIn) != 0;
    });
    set_result_u32(ctx, found ? 1 : 0);
}

// (wrestler) -> 1 when the stray time-out is set and it must go back
void team_update_stray_flag::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (yes(rdram, ctx, team_partner_check, {w})) {
        clear_stray(rdram, w);
        return set_result_u32(ctx, 0);
    }
    if (!(action_of(rdram, w) == kActionCorner && step_of(rdram, w) >= 4) && (low(rdram, w) & kLowApron)) {
        const uint32_t team = (rdram_read_u8(rdram, w + wr::slot) >> 1) & 1u;
        const int16_t q = s16(rdram, w + wr::ring_side);
        const uint32_t entry = data::team_post_quarters + 4u * team;
        if (q == s16(rdram, entry) || q == s16(rdram, entry + 2)) {
            clear_stray(rdram, w);
            return set_result_u32(ctx, 0);
        }
    }
    set_high(rdram, w, kHighStray);
    set_result_u32(ctx, (high(rdram, w) & kHighStrayOut) ? 1 : 0);
}

// (wrestler): the 211th stray frame in a row sets the time-out
void wrestler_stray_timer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!slot_of(rdram, w, "wrestler_stray_timer", slot)) return;
    const uint32_t count = slot_table(data::stray_time, slot);
    if (high(rdram, w) & kHighStray) {
        const int16_t n = int16_t(s16(rdram, count) + 1);
        w16(rdram, count, n);
        if (n > kStrayFrames) set_high(rdram, w, kHighStrayOut);
    } else {
        clear_high(rdram, w, kHighStrayOut);
        w16(rdram, count, 0);
    }
}

// (wrestler): an active wrestler's frames since its take-over
void team_active_time_tick::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!team_play(rdram) || !active(rdram, w) || !slot_of(rdram, w, "team_active_time_tick", slot)) return;
    w16(rdram, slot_table(data::active_time, slot), s16(rdram, slot_table(data::active_time, slot)) + 1);
}

// (): every slot's starting health as its health reference
void team_record_start_health::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t slot = 0; slot < 4; ++slot)
        w16(rdram, slot_table(data::start_health, slot), s16(rdram, wrestler(slot) + wr::max_health));
}

// (wrestler) -> 1 when a CPU wrestler goes for the tag now
void team_cpu_wants_exchange::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    uint32_t slot;
    if (!(low(rdram, w) & kLowRing) || !team_play(rdram) || !slot_of(rdram, w, "team_cpu_wants_exchange", slot)) return;
    int32_t swing = s16(rdram, slot_table(data::start_health, slot)) - s16(rdram, w + wr::health);
    if (swing < 0) swing = -swing;
    const uint32_t partner = wrestler(slot ^ 1);
    const bool tired = s16(rdram, slot_table(data::active_time, slot)) > kActiveFrames &&
                       rdram_read_u8(rdram, partner + wr::slot) != 0xFF && (low(rdram, partner) & kLowApron);
    if (swing > kHealthSwing || tired) set_result_u32(ctx, call(rdram, ctx, random_chance, {uint32_t(kTagChance)}));
}

// (wrestler) -> 1 on the apron within its team's corner quadrant
void team_at_own_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const double x = rdram_read_f32(rdram, w + wr::centre), z = rdram_read_f32(rdram, w + wr::centre + 8);
    const uint32_t l = low(rdram, w);
    const bool at = (l & kLowApron) && ((l & kLowSideA) ? (x > 20.0 && z > 20.0) : (x < -20.0 && z < -20.0));
    set_result_u32(ctx, at ? 1 : 0);
}

// (side, a, b) -> 1 when the two are close enough along and across the side
void team_exchange_in_reach::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t side = arg_s16(ctx, reg::a0);
    const uint32_t a = gpr_u32(ctx, reg::a1), b = gpr_u32(ctx, reg::a2);
    const float dx = std::fabs(rdram_read_f32(rdram, a + wr::centre) - rdram_read_f32(rdram, b + wr::centre));
    const float dz = std::fabs(rdram_read_f32(rdram, a + wr::centre + 8) - rdram_read_f32(rdram, b + wr::centre + 8));
    const bool along_x = (side & 1) == 0;
    const double d1 = along_x ? dx : dz, d2 = along_x ? dz : dx;
    set_result_u32(ctx, d1 < read_f64(rdram, data::team_reach_along) && d2 < 80.0 ? 1 : 0);
}

// (wrestler) -> 1 when an apron partner entered the ring or reached for the tag
void team_partner_action::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    if (action_of(rdram, w) == kActionStanding) {
        if (yes(rdram, ctx, team_partner_check, {w}) || yes(rdram, ctx, team_extra_in_ring_check, {w})) {
            change_action(rdram, ctx, w, kActionFromApron);
            uint32_t slot;
            if (team_play(rdram) && !active(rdram, w) && (rd32(rdram, w + wr::watched_high) & kHighInHold) &&
                slot_of(rdram, w, "team_partner_action", slot) && present(rdram, wrestler(slot ^ 1))) {
                switch (action_of(rdram, wrestler(slot ^ 1))) {
                case 51:
                case 55:
                case 57:
                case 105:
                case kActionGrappleHolder: choose_target(rdram, w, false); break;
                case 52:
                case 56:
                case 58:
                case 106:
                case kActionGrappleHeld: choose_target(rdram, w, true); break;
                default: break;
                }
            }
            return set_result_u32(ctx, 1);
        }
        if (yes(rdram, ctx, team_at_own_corner, {w})) {
            change_action(rdram, ctx, w, kActionTagOut);
            set_result_u32(ctx, 1);
        }
        return;
    }
    // This branch asks for the tag rule alone, not the option that turns team play off.
    const bool rule = (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0;
    if (rule && !active(rdram, w) && s16(rdram, w + wr::side_index) == team_corner(rdram, w)) {
        change_action(rdram, ctx, w, kActionTagOut);
        w16(rdram, w + wr::phase, 2);
        set_result_u32(ctx, 1);
    }
}

// (wrestler) -> 1 when an exchange was started
void team_partner_corner::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::team_partner_corner.name;
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, 0);
    if (!team_play(rdram) || rdram_read_u8(rdram, w + wr::watched) == rdram_read_u8(rdram, w + wr::slot)) return;
    const uint32_t p = partner_record(rdram, w, kName);
    if (p == 0) return;
    const auto start = [&](uint32_t mode) {
        call(rdram, ctx, team_start_exchange, {w, p, mode});
        set_result_u32(ctx, 1);
    };
    const uint32_t wl = low(rdram, w), pl = low(rdram, p);
    const int16_t pa = action_of(rdram, p), ps = step_of(rdram, p);
    const int32_t wside = s16(rdram, w + wr::side_index);
    const int32_t own_corner = team_corner(rdram, w);
    // A: the active wrestler calls its partner waiting at the corner.
    if ((wl & (kLowRing | kLowActive)) == (kLowRing | kLowActive) && (pa == 1 || (pa == 120 && ps < 2)) &&
        yes(rdram, ctx, team_at_own_corner, {p}) && wside == s16(rdram, p + wr::ring_side) &&
        yes(rdram, ctx, team_exchange_in_reach, {uint32_t(wside), w, p}))
        return start(0);
    // B: the active partner has reached the corner.
    if ((pl & (kLowRing | kLowActive)) == (kLowRing | kLowActive) && ((pa == 9 && ps == 4) || (pa == 120 && ps >= 2)) &&
        s16(rdram, p + wr::side_index) == own_corner &&
        int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 3})) == own_corner)
        return start(1);
    const bool p_stands_in = pa == 1 && (pl & kLowRing);
    // C: on its way up its corner.
    if (action_of(rdram, w) == kActionCorner && !(wl & kLowActive)) {
        if (p_stands_in && wside == own_corner &&
            int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {p, 0, 3})) == wside)
            start(1);
        return;
    }
    // D: waiting on the apron.
    if ((wl & kLowApron) && !(wl & kLowActive) && p_stands_in && yes(rdram, ctx, team_at_own_corner, {w}) &&
        yes(rdram, ctx, team_exchange_in_reach, {uint32_t(int32_t(s16(rdram, w + wr::ring_side))), w, p}))
        start(0);
}

// (first, second, mode 0 at the spot / 1 corner turn and climb)
void team_start_exchange::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t x = gpr_u32(ctx, reg::a0), y = gpr_u32(ctx, reg::a1);
    const int32_t mode = arg_s16(ctx, reg::a2);
    const bool x_active = active(rdram, x);
    call(rdram, ctx, wrestler_set_action, {x, x_active ? 119u : 118u});
    set_high(rdram, x, kHighProtected);
    call(rdram, ctx, wrestler_set_action, {y, x_active ? 118u : 119u});
    set_high(rdram, y, kHighProtected);
    set_low(rdram, y, kLowUpdated);
    if (mode != 0) {
        w16(rdram, x + wr::phase, 2);
        w16(rdram, y + wr::phase, 2);
    }
}

// (incoming wrestler): it becomes the active one of its team
void team_take_over::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::team_take_over.name;
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!slot_of(rdram, w, kName, slot)) return;
    const uint32_t p = partner_record(rdram, w, kName);
    if (p == 0) return;
    set_low(rdram, w, kLowActive);
    clear_low(rdram, p, kLowActive);
    set_high(rdram, p, kHighCameIn);
    w16(rdram, slot_table(data::start_health, slot), s16(rdram, w + wr::health));
    w16(rdram, slot_table(data::active_time, slot), 0);
    // In a team of one CPU and one pad wrestler the pad takes the incoming one.
    if ((low(rdram, w) ^ low(rdram, p)) & kLowCpu) {
        clear_low(rdram, w, kLowCpu);
        set_low(rdram, p, kLowCpu);
    }
    uint32_t target = slot ^ 2u;
    if (!present(rdram, wrestler(target)) || !active(rdram, wrestler(target))) target ^= 1u;
    rdram_write_u8(rdram, w + wr::target, uint8_t(target));
    if (present(rdram, wrestler(target))) rdram_write_u8(rdram, wrestler(target) + wr::target, uint8_t(slot));
    if (present(rdram, wrestler(target ^ 1u))) rdram_write_u8(rdram, wrestler(target ^ 1u) + wr::target, uint8_t(slot));
}

// (): action 120, the waiting partner reaches out at its corner
void team_corner_reach_step::body(uint8_t* rdram, RegisterContext* ctx) {
    static constexpr const char* kName = match::team_corner_reach_step.name;
    const uint32_t w = current_record(rdram, "team_corner_reach_step");
    if (w == 0) return;
    switch (step_of(rdram, w)) {
    case 0: {
        const uint32_t p = partner_record(rdram, w, kName);
        const bool lying = p != 0 && (low(rdram, p) & kLowLying);
        set_motion(rdram, ctx, w, lying ? 5402 : 5401, 2);
        advance(rdram, w);
        return;
    }
    case 1:
        if ((pressed(rdram) & kPressCUp) && (rd32(rdram, w + wr::watched_high) & kHighInHold))
            return change_action(rdram, ctx, w, kActionStanding);
        if (motion_over(rdram, w)) {
            motion_end(rdram, ctx, w);
            change_action(rdram, ctx, w, kActionNeutral);
        }
        return;
    case 2: return corner_turn(rdram, ctx, w, 5403, 5404, kName);
    case 3:
        set_high(rdram, w, kHighReaching);
        w16(rdram, w + wr::counter, s16(rdram, w + wr::counter) + 1);
        if (pressed(rdram) & kPressR) set_high(rdram, w, kHighCameIn);
        if (motion_over(rdram, w)) {
            set_motion(rdram, ctx, w, 5055, 1);
            change_action(rdram, ctx, w, kActionCorner);
            w16(rdram, w + wr::phase, 4);
        }
        return;
    default: return;
    }
}

// (): action 118, the incoming wrestler of the exchange
void team_exchange_in_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current_record(rdram, "team_exchange_in_step");
    if (w == 0) return;
    switch (step_of(rdram, w)) {
    case 0:
        set_motion(rdram, ctx, w, 5381, 2);
        advance(rdram, w);
        return;
    case 1:
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, team_take_over, {w});
        motion_end(rdram, ctx, w);
        change_action(rdram, ctx, w, kActionNeutral);
        return;
    case 2: return corner_turn(rdram, ctx, w, 5405, 5406, "team_exchange_in_step");
    case 3:
        if (!motion_over(rdram, w)) return;
        call(rdram, ctx, team_take_over, {w});
        set_motion(rdram, ctx, w, 5055, 1);
        change_action(rdram, ctx, w, kActionCorner);
        w16(rdram, w + wr::phase, 4);
        w16(rdram, w + wr::counter, 0);
        return;
    default: return;
    }
}

// (): action 119, the outgoing wrestler glides off against its partner
void team_exchange_out_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current_record(rdram, "team_exchange_out_step");
    if (w == 0) return;
    switch (step_of(rdram, w)) {
    case 0:
    case 2: {
        set_motion(rdram, ctx, w, 5382, 2);
        const uint32_t p = partner_record(rdram, w, "team_exchange_out_step");
        if (p != 0) call(rdram, ctx, wrestler_glide_plan, {w, p});
        advance(rdram, w);
        return;
    }
    case 1:
    case 3:
        call(rdram, ctx, wrestler_glide_step, {w, 0});
        if (motion_over(rdram, w)) {
            motion_end(rdram, ctx, w);
            change_action(rdram, ctx, w, kActionNeutral);
        }
        return;
    default: return;
    }
}

} // namespace match
