// Whom an attack strikes: the candidates a hit kind lists by the wrestlers' state flags, a place
// and reach pre-test, and the attacker's striking parts against two body points of each
// candidate, measured in the horizontal plane with a radius per body part and wrestler.
#include <cmath>
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kWindowFirst = 0x368, kWindowLast = 0x369;
constexpr uint32_t kStrikeParts = 0x38B; // three s8 body parts
constexpr uint32_t kFlagsThird = 0x24;
constexpr uint32_t kVictimSecondPoint = 0xA0;
constexpr uint32_t kPlaceRing = 0x4, kPlaceApron = 0x8, kPlaceFloor = 0x10;
// As a required mask this still demands at least one set bit: a wrestler whose low flag word is 0
// does not pass it.
constexpr uint32_t kAny = 0xFFFFFFFFu;
constexpr float kReach = 180.0f;
constexpr uint32_t kFirstPart = 1, kLastPart = 19;

// The r masks need one set bit in either word, the x masks allow none; those ending in 18 test
// flags_high, those ending in 1c flags_low. A wrestler whose action equals accepted is listed
// whatever its flags, and -1 turns that off.
struct Masks {
    uint32_t r18, r1c, x18, x1c;
    int16_t accepted;
};

int32_t frame_of(const uint8_t* rdram, uint32_t a) { return rdram_read_s16(rdram, a + wr::frame); }
int32_t window_first(const uint8_t* rdram, uint32_t a) { return rdram_read_u8(rdram, a + kWindowFirst); }
int32_t window_last(const uint8_t* rdram, uint32_t a) { return rdram_read_u8(rdram, a + kWindowLast); }
// One row per slot with a 4-byte float per body part, filled by wrestler_init_hit_radii, which
// must have run for both wrestlers before any strike is tested.
float radius(const uint8_t* rdram, uint32_t slot, uint32_t part) {
    return rd_f(rdram, data::hit_radius_table + kHitRadiusRowBytes * slot + 4 * part);
}
bool in_range(uint8_t* rdram, RegisterContext* ctx, uint32_t p, uint32_t q, float range) {
    call(rdram, ctx, vec_in_range_xz, {p, q, fbits(range), 0});
    return result(ctx) != 0;
}

// The kind's masks; false when the kind lists nobody (kinds 5, 6, 7, 10 outside their window,
// kinds past the table).
bool masks_of(const uint8_t* rdram, uint32_t a, int32_t kind, Masks& m) {
    switch (kind) {
    case 0: {
        const uint32_t third = rd32(rdram, a + kFlagsThird);
        if (third & 0x4)
            m = {0, 0x4000, 0x180C, 0x8, -1};
        else if (third & 0x2000)
            m = {0, kAny, 0xC, 0x18, -1};
        else if (rd32(rdram, a + wr::flags_low) & kPlaceRing)
            m = {0, kAny, 0xC, 0x10, 65};
        else
            m = {0, kAny, 0xC, 0, 65};
        return true;
    }
    case 1:
    case 3:
    case 8:
    case 11: m = {0, kAny, 0x14, kLowLying, -1}; return true;
    case 2:
    case 4:
    case 9:
    case 12: m = {0, kLowLying, 0x14, 0, -1}; return true;
    case 5:
    case 6:
    case 7:
    case 10: {
        // These kinds change within the window. With a window of 10..14, frames 10 to 13 leave out
        // wrestlers with a kLowLying bit, and frame 14 lists only those with one. If first and
        // last are equal, only the second case can occur.
        const int32_t f = frame_of(rdram, a), s = window_first(rdram, a), e = window_last(rdram, a);
        if (s <= f && f < e)
            m = {0, kAny, 0x14, kLowLying, -1};
        else if (f == e)
            m = {0, kLowLying, 0x14, 0, -1};
        else
            return false;
        return true;
    }
    case 13: m = {0, kAny, 0x14, 0, 108}; return true;
    case 14: m = {0, kAny, 0x14, 0x18, -1}; return true;
    case 15: m = {0, kAny, 0x14, 0x14, -1}; return true;
    case 16: m = {0, kAny, 0x14, 0xC, -1}; return true;
    // The only kind that requires bits of the high word; with r1c at 0 the low word cannot admit
    // anyone.
    case 17: m = {0x1800, 0, 0x10000014, 0, -1}; return true;
    default: return false;
    }
}

// The relation is not symmetric: from the apron all three places can be struck, from the ring the
// ring and the apron, from the floor only the floor. The attacker's first matching bit decides,
// and without a place bit nothing is struck.
bool place_ok(uint32_t a_low, uint32_t v_low) {
    if (a_low & kPlaceRing) return (v_low & (kPlaceRing | kPlaceApron)) != 0;
    if (a_low & kPlaceApron) return (v_low & (kPlaceRing | kPlaceApron | kPlaceFloor)) != 0;
    if (a_low & kPlaceFloor) return (v_low & kPlaceFloor) != 0;
    return false;
}

// The two ends a striking part hits with: a limb segment's, or one body point twice.
void attack_points(uint32_t a, uint32_t part, uint32_t& p1, uint32_t& p2) {
    switch (part) {
    case 6:
        p1 = a + 0x220;
        p2 = a + 0x240;
        return;
    case 7:
        p1 = a + 0x230;
        p2 = a + 0x220;
        return;
    case 11:
        p1 = a + 0x270;
        p2 = a + 0x250;
        return;
    case 12:
        p1 = a + 0x280;
        p2 = a + 0x270;
        return;
    case 13:
        p1 = a + 0x290;
        p2 = a + 0x2B0;
        return;
    case 14:
        p1 = a + 0x2A0;
        p2 = a + 0x290;
        return;
    case 16:
        p1 = a + 0x2C0;
        p2 = a + 0x2D0;
        return;
    case 19:
        p1 = a + 0x2F0;
        p2 = a + 0x2C0;
        return;
    // Points lie 16 bytes apart from 0x50, so part 5 gives 0xA0, the same offset as
    // kVictimSecondPoint, which is why that point is paired with the radius of part 5.
    default: p1 = p2 = a + 0x50 + 16 * part; return;
    }
}

bool limbs_strike(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t a_slot, uint32_t v, uint32_t v_slot) {
    for (uint32_t i = 0; i < 3; ++i) {
        const int8_t part = rdram_read_s8(rdram, a + kStrikeParts + i);
        // A part byte outside the body parts names no points and no radius: that part is skipped.
        if (part < int32_t(kFirstPart) || part > int32_t(kLastPart)) {
            std::fprintf(stderr, "[krv][match] act_find_hit_victim: striking part %d is outside 1..19; skipped\n",
                         part);
            continue;
        }
        uint32_t p1 = 0, p2 = 0;
        attack_points(a, uint32_t(part), p1, p2);
        const float ra = radius(rdram, a_slot, uint32_t(part));
        // Each range is the sum of the two radii: a striking part of 20 against a centre radius of
        // 30 is tested at 50.
        const float to_centre = ra + radius(rdram, v_slot, 1), to_second = ra + radius(rdram, v_slot, 5);
        // Both ends of the part are tried against both victim points, and the first test that
        // succeeds ends the search, including the remaining parts.
        if (in_range(rdram, ctx, p1, v + wr::centre, to_centre) ||
            in_range(rdram, ctx, p2, v + wr::centre, to_centre) ||
            in_range(rdram, ctx, p1, v + kVictimSecondPoint, to_second) ||
            in_range(rdram, ctx, p2, v + kVictimSecondPoint, to_second))
            return true;
    }
    return false;
}

// The record filled by prop_reach_circle serves twice: its start is passed as the point for the
// horizontal test, and the float at offset 4 is the prop's radius. The attacker's own body radii
// play no role here.
bool prop_strikes(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t v, uint32_t v_slot) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t circle = frame.at(0);
    call(rdram, ctx, prop_reach_circle, {a, circle});
    const float r = rd_f(rdram, circle + 4);
    return in_range(rdram, ctx, circle, v + wr::centre, r + radius(rdram, v_slot, 1)) ||
           in_range(rdram, ctx, circle, v + kVictimSecondPoint, r + radius(rdram, v_slot, 5));
}

} // namespace

// (wrestler): half the larger horizontal extent of each body part's bone,
// scaled per part, into the slot's row of the radius table
void wrestler_init_hit_radii::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int8_t slot = rdram_read_s8(rdram, w + wr::slot);
    if (!index_ok("wrestler_init_hit_radii", "wrestler slot", slot, 4)) return;
    // Entry 0 of the row is left unwritten, as parts count from 1.
    for (uint32_t k = kFirstPart; k <= kLastPart; ++k) {
        const uint32_t bone = game::pose_at(slot, k);
        const float wide = std::fabs(rd_f(rdram, bone + game::bone_rec::max) - rd_f(rdram, bone + game::bone_rec::min));
        const float deep =
            std::fabs(rd_f(rdram, bone + game::bone_rec::max + 8) - rd_f(rdram, bone + game::bone_rec::min + 8));
        // The larger extent counts: 30 wide and 50 deep with a scale of 1.2 gives 50 * 0.5 * 1.2 =
        // 30.
        const float extent = wide <= deep ? deep : wide;
        rdram_write_f32(rdram, data::hit_radius_table + kHitRadiusRowBytes * uint32_t(slot) + 4 * k,
                        extent * 0.5f * rd_f(rdram, data::hit_radius_scale + 4 * k));
    }
}

// (attacker, hit kind, 4-byte list): the slots the kind may strike, the
// attacker's target first, ended by -1
void act_list_hit_candidates::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), list = gpr_u32(ctx, reg::a2);
    const int32_t kind = arg_s16(ctx, reg::a1);
    // Filled with -1 before the masks are looked up, so a kind that lists nobody still leaves a
    // valid empty list. With the attacker's own slot skipped, at most three entries are written
    // and an end mark remains.
    for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, list + i, 0xFF);
    Masks m{};
    if (!masks_of(rdram, a, kind, m)) return;
    const int8_t own = rdram_read_s8(rdram, a + wr::slot);
    const int8_t partner = rdram_read_s8(rdram, a + wr::watched);
    // For kind 0 under the tag rule, the slot in the attacker's watched byte is left out, even if
    // its action would be accepted.
    const bool skip_partner = kind == 0 && (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0;
    uint32_t n = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        if (int32_t(s) == own) continue;
        const uint32_t v = wrestler(s);
        if (rdram_read_s16(rdram, v + wr::character) == -1) continue;
        if (skip_partner && int32_t(s) == partner) continue;
        const uint32_t f18 = rd32(rdram, v + wr::flags_high), f1c = rd32(rdram, v + wr::flags_low);
        const bool accepted = m.accepted != -1 && rdram_read_s16(rdram, v + wr::action) == m.accepted;
        const bool flags = (f18 & m.x18) == 0 && (f1c & m.x1c) == 0 && ((f18 & m.r18) != 0 || (f1c & m.r1c) != 0);
        if (accepted || flags) rdram_write_u8(rdram, list + n++, uint8_t(s));
    }
    const int8_t target = rdram_read_s8(rdram, a + wr::target);
    // The target trades places with the first entry: 0, 2, 3 with target 3 becomes 3, 2, 0. A
    // target that was not listed is not added, and one already in front needs no swap.
    for (uint32_t j = 1; j < n; ++j) {
        if (rdram_read_s8(rdram, list + j) != target) continue;
        rdram_write_u8(rdram, list + j, rdram_read_u8(rdram, list));
        rdram_write_u8(rdram, list, uint8_t(target));
        break;
    }
}

// (attacker, hit kind) -> the slot struck this frame, or -1
void act_find_hit_victim::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    const int32_t kind = arg_s16(ctx, reg::a1);
    const int32_t f = frame_of(rdram, a);
    // Both ends of the window count here, so the last frame still reaches the separate case that
    // masks_of has for it.
    if (f < window_first(rdram, a) || f > window_last(rdram, a)) return set_result_u32(ctx, uint32_t(-1));
    const int8_t a_slot = rdram_read_s8(rdram, a + wr::slot);
    if (!index_ok("act_find_hit_victim", "attacker slot", a_slot, 4)) return set_result_u32(ctx, uint32_t(-1));
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t list = frame.at(0);
    call(rdram, ctx, act_list_hit_candidates, {a, uint32_t(kind), list});
    for (uint32_t i = 0; i < 4; ++i) {
        const int8_t slot = rdram_read_s8(rdram, list + i);
        if (slot == -1) break;
        if (!index_ok("act_find_hit_victim", "candidate slot", slot, 4)) continue;
        // Kind 0 does get candidates from act_list_hit_candidates, but it never yields a victim
        // here.
        if (kind == 0 || kind >= 18 || kind < 0) continue;
        // These kinds skip the distance tests and take the first listed slot, which is the
        // attacker's target whenever that was listed.
        if (kind == 2 || kind == 4 || kind == 17) return set_result_u32(ctx, uint32_t(slot));
        const uint32_t v = wrestler(uint32_t(slot));
        if (!place_ok(rd32(rdram, a + wr::flags_low), rd32(rdram, v + wr::flags_low))) continue;
        // A coarse test between the two centres comes before the costlier tests per part. It also
        // bounds kind 3, so a prop cannot strike a victim whose centre fails this test.
        if (!in_range(rdram, ctx, v + wr::centre, a + wr::centre, kReach)) continue;
        const bool struck = kind == 3 ? prop_strikes(rdram, ctx, a, v, uint32_t(slot))
                                      : limbs_strike(rdram, ctx, a, uint32_t(a_slot), v, uint32_t(slot));
        if (struck) return set_result_u32(ctx, uint32_t(slot));
    }
    set_result_u32(ctx, uint32_t(-1));
}

} // namespace match
