// How a move lands and what follows: the damage a move's data and both wrestlers' state deal
// (health, maximum, body parts, gauges, hit flags, meters, the injured part), the length of a
// recovery countdown for seven situations, and chance rolls computed in sixteen ways. The
// tables and factors are the overlay's data; each table is read no further than the next one.
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

// The move entry's bytes in the wrestler record (signed).
namespace mv {
constexpr uint32_t power = 0x384, attacker_gauge = 0x385, victim_gauge = 0x386, part = 0x389, target_part = 0x38A,
                   part_damage = 0x390, attacker_meter = 0x39C, victim_meter = 0x39D;
} // namespace mv
// The parameter block's bytes (signed) and style word.
namespace pb {
constexpr uint32_t chance4 = 0, gauge_bonus = 3, attack = 5, defence = 10, chance10 = 16, chance12 = 23, chance6 = 27,
                   style = 0x24;
constexpr uint32_t kBytes = 0x28;
} // namespace pb
// The value 0x2 of the style word (0x4..0x20 are its style variants); the neutral branches read the
// same bit as "A strikes like B".
constexpr uint32_t kStyleDamageDoubled = 0x2;
constexpr uint32_t kDamageFactorCount = 9;
constexpr int16_t kMaxHealthFloor = 128;
constexpr int16_t kMeterMin = 30, kMeterMax = 200;
constexpr int16_t kChanceCeiling = 1000;

int32_t s8(const uint8_t* rdram, uint32_t a) { return rdram_read_s8(rdram, a); }
bool special(const uint8_t* rdram, uint32_t w) { return (rd32(rdram, w + wr::flags_low) & kFlagSpecial) != 0; }
int16_t div_s16(int32_t n, int32_t d) { return int16_t(int32_t(mips_div(int16_t(n), d).quot)); }

// The record's slot byte, when it names one of the four.
bool slot_of(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
// The record's parameter block, when it lies in game memory.
bool params_of(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& params) {
    params = rd32(rdram, w + wr::params);
    if (game::rdram_room(params) >= pb::kBytes) return true;
    std::fprintf(stderr, "[krv][match] %s: parameter block %08X is outside game memory; refused\n", routine, params);
    return false;
}
void add_meter(uint8_t* rdram, uint32_t slot, int32_t delta) {
    int32_t m = int16_t(s16(rdram, data::slot_damage_rate + 2 * slot) + delta);
    if (m < kMeterMin) m = kMeterMin;
    if (m > kMeterMax) m = kMeterMax;
    w16(rdram, data::slot_damage_rate + 2 * slot, m);
}

// The chance of the first entry whose threshold is at most the key; the search stops at the
// table's last entry, whose chance it takes when no threshold is low enough.
int32_t threshold4(const uint8_t* rdram, uint32_t table, uint32_t count, int32_t key) {
    uint32_t e = table;
    for (uint32_t i = 0; i < count; ++i, e += 4) {
        if (s16(rdram, e) <= int16_t(key)) break;
        if (i + 1 == count) break;
    }
    return s16(rdram, e + 2);
}
float threshold8(const uint8_t* rdram, uint32_t table, uint32_t count, int32_t key) {
    uint32_t e = table;
    for (uint32_t i = 0; i < count; ++i, e += 8) {
        if (s16(rdram, e) <= int16_t(key)) break;
        if (i + 1 == count) break;
    }
    return rd_f(rdram, e + 4);
}

// D / x as the game computes it: (1 / (double)(float)x) * D, truncated. A zero divisor takes the
// ceiling, where the console's division would give an infinity that truncates to nonsense.
int32_t quotient(const uint8_t* rdram, uint32_t d_at, int32_t x) {
    if (x == 0) return kChanceCeiling;
    return trunc_to_int((1.0 / double(float(x))) * read_f64(rdram, d_at));
}

bool table_index(int32_t i, uint32_t count, const char* what) {
    if (i >= 0 && uint32_t(i) < count) return true;
    std::fprintf(stderr, "[krv][match] act_chance_roll: %s index %d is outside its table (0..%u); no roll\n", what, i,
                 count - 1);
    return false;
}

} // namespace

// (move record M, attacker A, victim V) -> the damage dealt
void act_apply_move_damage::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1), v = gpr_u32(ctx, reg::a2);
    constexpr const char* kName = match::act_apply_move_damage.name;
    set_result_u32(ctx, 0);
    uint32_t a_slot, v_slot, a_params, v_params;
    if (!slot_of(rdram, a, kName, a_slot) || !slot_of(rdram, v, kName, v_slot) ||
        !params_of(rdram, a, kName, a_params) || !params_of(rdram, v, kName, v_params))
        return;
    const int32_t power = s8(rdram, m + mv::power), p = s8(rdram, m + mv::part), q = s8(rdram, m + mv::target_part);
    if (!index_ok(kName, "attacking body part", p, 5) || !index_ok(kName, "targeted body part", q, 5)) return;
    const int32_t level = rdram_read_s32(rdram, game::data::slot_param + 4 * a_slot);
    if (!index_ok(kName, "attacker's level", level, kDamageFactorCount)) return;

    const int32_t part_a = int32_t(call(rdram, ctx, wrestler_body_part, {a, uint32_t(p)}));
    const int16_t x = int16_t(mips_div(int16_t(power * (part_a + 50)), 100).quot);
    const int16_t y = int16_t(mips_div(int16_t(power * (s8(rdram, a_params + pb::attack + uint32_t(p)) -
                                                        s8(rdram, v_params + pb::defence + uint32_t(q)))),
                                       10)
                                  .quot);
    const int16_t z = power != 0 ? div_s16(s16(rdram, a + wr::gauge) - s16(rdram, v + wr::gauge), 20) : int16_t(0);
    int16_t t = int16_t((x > 0 ? x : 0) + (y > 0 ? y : 0) + (z > 0 ? z : 0));
    if (special(rdram, a)) t = int16_t(trunc_to_int(double(t) * read_f64(rdram, data::special_damage_factor)));
    if (rd32(rdram, v_params + pb::style) & kStyleDamageDoubled) t = int16_t(trunc_to_int(double(t) * 2.0));
    t = int16_t(trunc_to_int(float(t) * rd_f(rdram, data::damage_level_factors - 4 + 4 * uint32_t(level))));

    call(rdram, ctx, wrestler_add_health, {v, uint32_t(-int32_t(t)), 0});
    int16_t max = int16_t(s16(rdram, v + wr::max_health) - t / 4);
    if (max < kMaxHealthFloor + 1) max = kMaxHealthFloor;
    w16(rdram, v + wr::max_health, max);
    for (uint32_t k = 0; k < 5; ++k)
        call(rdram, ctx, wrestler_add_body_part, {v, k, uint32_t(-s8(rdram, m + mv::part_damage + k))});
    if (q != 4) {
        int32_t least = 50;
        for (uint32_t k = 0; k < 4; ++k) {
            const int32_t part = int32_t(call(rdram, ctx, wrestler_body_part, {v, k}));
            if (part < least) least = part;
        }
        if (int32_t(call(rdram, ctx, wrestler_body_part, {v, uint32_t(q)})) <= least)
            rdram_write_u8(rdram, data::slot_carry_byte + v_slot, uint8_t(q));
    }
    int32_t gain = s8(rdram, m + mv::attacker_gauge);
    if (s16(rdram, a + wr::action) != 56 && s16(rdram, a + wr::health) < 49) gain += 3;
    if (rd32(rdram, a + wr::flags_low) & kFlagStaggered) gain += s8(rdram, a_params + pb::gauge_bonus);
    call(rdram, ctx, wrestler_add_gauge, {a, uint32_t(gain)});
    call(rdram, ctx, wrestler_add_gauge, {v, uint32_t(s8(rdram, m + mv::victim_gauge))});
    call(rdram, ctx, wrestler_gauge_update, {v, 3});
    wr32(rdram, a + wr::flags_high, rd32(rdram, a + wr::flags_high) | kFlagHit);
    wr32(rdram, v + wr::flags_high, rd32(rdram, v + wr::flags_high) | kFlagHit);
    add_meter(rdram, a_slot, s8(rdram, m + mv::attacker_meter));
    add_meter(rdram, v_slot, s8(rdram, m + mv::victim_meter));
    set_result_u32(ctx, uint32_t(int32_t(t)));
}

// (A, B, kind 0..6) -> frames of the countdown, never negative
void act_recovery_time::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    const int32_t kind = arg_s16(ctx, reg::a2);
    set_result_u32(ctx, 0);
    uint32_t slot;
    if (!index_ok("act_recovery_time", "kind", kind, 7) || !slot_of(rdram, a, "act_recovery_time", slot)) return;
    const bool sp = special(rdram, a);
    const int16_t health = s16(rdram, a + wr::health), gauge = s16(rdram, a + wr::gauge);
    // B is read only by the kinds that use it: the callers of kinds 0, 2 and 4 pass none (0).
    const auto b_gauge = [&] { return s16(rdram, b + wr::gauge); };
    // Kinds 3, 5 and 6 share the formula.
    const auto long_wait = [&] { return div_s16(b_gauge() / 2 + 300 - int16_t(health + gauge / 4), 2); };
    int32_t t = 0;
    switch (kind) {
    case 0:
        t = sp ? 0
               : int16_t(3 * s16(rdram, data::last_hit_damage + 2 * slot) + 180 - int16_t(health + gauge) / 2 -
                         80 * s16(rdram, a + wr::times_down));
        break;
    case 1: {
        const int32_t effective = int32_t(call(rdram, ctx, wrestler_get_health, {a}));
        t = int16_t(b_gauge() / 4 + 110 + 3 * s16(rdram, data::slot_tally_a + 2 * slot) -
                    int16_t(effective + gauge / 2));
        if (t >= 90 && gauge >= 90) t = 87;
        break;
    }
    case 2: t = sp ? 0 : int16_t(100 - gauge / 2 - health / 4); break;
    case 3: t = sp ? 60 : long_wait(); break;
    case 4:
        t = sp ? 0 : int16_t(180 - gauge / 2 - health / 4);
        if (rdram_read_s8(rdram, game::data::countout_rule) != 0 && rdram_read_s8(rdram, data::countout_count) < 6)
            t = 0;
        break;
    default: t = sp ? 0 : long_wait(); break;
    }
    set_result_u32(ctx, uint32_t(t < 0 ? 0 : t));
}

// (A, B, kind 0..15) -> 1 when the roll of the kind's chance succeeds
void act_chance_roll::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1);
    const int32_t kind = arg_s16(ctx, reg::a2);
    set_result_u32(ctx, 0);
    uint32_t slot;
    if (!index_ok("act_chance_roll", "kind", kind, 16)) return;
    const bool sp = special(rdram, a);
    if ((kind == 2 || kind == 8) && sp) return;
    const int16_t gauge = s16(rdram, a + wr::gauge);
    const auto effective = [&](uint32_t w) { return int32_t(call(rdram, ctx, wrestler_get_health, {w})); };
    const auto params = [&](uint32_t w, uint32_t n, uint32_t& out) {
        uint32_t block;
        if (!params_of(rdram, w, "act_chance_roll", block)) return false;
        out = uint32_t(s8(rdram, block + n));
        return true;
    };
    int32_t c = 0;
    uint32_t v;
    switch (kind) {
    case 0: c = threshold4(rdram, data::chance_kind0_table, 6, gauge); break;
    case 1: c = threshold4(rdram, data::chance_kind1_table, 6, gauge); break;
    case 2: c = trunc_to_int(threshold8(rdram, data::chance_kind2_table, 5, effective(a))); break;
    case 3: c = threshold4(rdram, data::chance_kind3_table, 6, gauge); break;
    case 4: {
        if (!params(b, pb::chance4, v)) return;
        const int32_t g = s16(rdram, wrestler_signed(rdram_read_s8(rdram, b + wr::target)) + wr::gauge);
        c = quotient(rdram, data::chance_kind4_numerator,
                     int16_t(15 - int32_t(v) - s8(rdram, a + wr::move + 7) - g / 30));
        break;
    }
    case 5: {
        const int32_t i = s8(rdram, a + wr::move + 8);
        if (!table_index(i, 6, "move entry byte 8")) return;
        c = trunc_to_int(rd_f(rdram, data::chance_kind5_values + 4 * uint32_t(i)));
        if (sp) c *= 2;
        break;
    }
    case 6: {
        if (!params(a, pb::chance6, v) || !slot_of(rdram, a, "act_chance_roll", slot)) return;
        if (!table_index(int32_t(v), 4, "parameter byte 27")) return;
        c = quotient(
            rdram, data::chance_kind6_numerator,
            int16_t(s16(rdram, data::chance_kind6_values + 2 * v) + 4 * s16(rdram, data::slot_tally_c + 2 * slot) - 4));
        break;
    }
    case 7: c = trunc_to_int(threshold8(rdram, data::chance_kind7_table, 4, effective(a))); break;
    case 8: {
        const float t = threshold8(rdram, data::chance_kind8_table, 2, effective(a));
        if (t == 0.0f) {
            c = kChanceCeiling;
            break;
        }
        c = trunc_to_int(double(float(div_s16(100 - gauge, 40)) / t) * read_f64(rdram, data::chance_kind8_factor));
        break;
    }
    case 9: c = trunc_to_int(threshold8(rdram, data::chance_kind9_table, 5, gauge)); break;
    case 10:
        if (!params(a, pb::chance10, v)) return;
        c = quotient(rdram, data::chance_kind10_numerator, int16_t(3 - int32_t(v)));
        break;
    case 11: c = threshold4(rdram, data::chance_kind11_table, 4, gauge); break;
    case 12: {
        if (sp) {
            c = kChanceCeiling;
            break;
        }
        uint32_t pa, pbv;
        if (!params(a, pb::chance12, pa) || !params(b, pb::chance12, pbv)) return;
        const int32_t d = int32_t(pbv) / 3 - int32_t(pa) / 3;
        const int32_t row = d < 0 ? 0 : d + 1;
        if (!table_index(row, 5, "parameter row")) return;
        c = threshold4(rdram, data::chance_kind12_rows + 20 * uint32_t(row), 5, effective(b));
        break;
    }
    case 13: c = threshold4(rdram, data::chance_kind13_table, 5, gauge); break;
    case 14: c = quotient(rdram, data::chance_kind14_numerator, int16_t(effective(a) / 10 + gauge / 10 + 1)); break;
    default: c = threshold4(rdram, data::chance_kind15_table, 8, s16(rdram, a + wr::countdown)); break;
    }
    if (c > kChanceCeiling) c = kChanceCeiling;
    // A chance below -1 would wrap as the routine's s16 argument; every negative chance fails alike.
    if (c < -1) c = -1;
    set_result_u32(ctx, call(rdram, ctx, random_chance, {uint32_t(c)}));
}

} // namespace match
