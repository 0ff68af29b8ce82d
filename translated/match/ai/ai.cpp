// The CPU opponents' AI record and its dispatch: each pass clears the virtual pad, classifies
// both wrestlers' situations, measures what the CPU perceives (with an error that its skill
// narrows), forces the reaction states, and calls the behaviour of its AI state through the
// behaviour table by game address. Also the services every behaviour uses: setting the state,
// weighted picks, the quadrant and the direction buttons toward the opponent.
#include <cstdio>
#include <iterator>

#include "../flow.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;
namespace ar = ai_rec;

constexpr uint32_t kPlaceInRing = 0x4, kPlaceApron = 0x8;
constexpr uint32_t kStateEntryBytes = 6, kValueEntryBytes = 4;
constexpr int16_t kTableEnd = -1;
constexpr int16_t kDefaultLevel = 1;

int32_t draw(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, random_draw);
    return result_s32(ctx);
}

uint32_t place_row(uint32_t low) { return (low & kPlaceInRing) ? 0 : (low & kPlaceApron) ? 1 : 2; }

float perceive(uint8_t* rdram, RegisterContext* ctx, float x, uint32_t cap_at) {
    call_ff(rdram, ctx, ai_perceive, x, rdram_read_f32(rdram, cap_at));
    return fpr_f32(ctx, 0);
}

int32_t class_of(int16_t action, int16_t step, uint16_t run, uint32_t reaction, bool same_slot) {
    switch (action) {
    case 1:
    case 22:
    case 23: return 1;
    case 3:
        if (!(run & 0x20)) return 2;
        if (same_slot) return 5;
        return (run & 0x08) ? 14 : 5;
    case 4: return (run & 0x20) ? 5 : 0;
    case 7:
    case 21:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34: return 6;
    case 9: return step == 3 || step == 4 || step == 7 ? 17 : 0;
    case 11: return 19;
    case 19: return 14;
    case 29: return step >= 2 ? 6 : 0;
    case 38: return (reaction & 0x4000) ? 11 : 0;
    case 39:
    case 52:
    case 56:
    case 58:
    case 66:
    case 67: return 4;
    case 42: return step <= 3 ? 8 : step == 4 ? 13 : 0;
    case 43: return 9;
    case 44: return 12;
    case 59: return 18;
    case 62: return 15;
    case 63: return step >= 3 ? 10 : 0;
    case 64: return 16;
    case 65: return step == 2 ? 3 : 0;
    case 71: return 3;
    case 82: return 8;
    case 88: return 7;
    case 98:
    case 99:
    case 100:
    case 101:
    case 102: return 17;
    default: return 0;
    }
}

// The state a forced reaction puts the CPU in for its own class, -1 for none.
int32_t forced_state(int32_t own_class) {
    switch (own_class) {
    case 3: return 16;
    case 4:
    case 8:
    case 14: return 18;
    case 5: return 17;
    case 9: return 37;
    default: return -1;
    }
}

// The pick tables of the overlay's data, each ending where the next one begins; the last ends
// at the data that follows them.
constexpr uint32_t kPickTables[] = {data::ai_pick_in_place_mid,
                                    data::ai_pick_in_place_near,
                                    data::ai_pick_in_place_near_low,
                                    data::ai_pick_in_place_far,
                                    data::ai_pick_in_place_far_low,
                                    data::ai_pick_ring_to_outside,
                                    data::ai_pick_ring_to_outside_countout,
                                    data::ai_pick_apron_to_ring,
                                    data::ai_pick_apron_to_ring_far,
                                    data::ai_pick_outside_same_far,
                                    data::ai_pick_outside_same_near,
                                    data::ai_pick_outside_other,
                                    data::ai_pick_class10_far,
                                    data::ai_pick_class10_mid,
                                    data::ai_pick_class10,
                                    data::ai_pick_class10_opening,
                                    data::ai_pick_class6,
                                    data::ai_pick_class8,
                                    data::ai_pick_class8_low,
                                    data::ai_pick_class9_13,
                                    data::ai_pick_class9_13_low,
                                    data::ai_pick_class11,
                                    data::ai_pick_class12,
                                    data::ai_pick_class14_long,
                                    data::ai_pick_class14_short,
                                    data::ai_pick_class14_skilled,
                                    data::wall_axis_masks,
                                    data::ai_hold_directions,
                                    data::featured_cam_table};
// The end of a known table, or 0 for a table elsewhere.
uint32_t table_end(uint32_t table) {
    for (size_t i = 0; i + 1 < std::size(kPickTables); ++i)
        if (table >= kPickTables[i] && table < kPickTables[i + 1]) return kPickTables[i + 1];
    return 0;
}

// The entry a weighted pick stops at for the draw: the first whose limit is -1 or reaches it;
// 0 when the table reaches its end (or the end of game memory) without its terminator.
uint32_t pick_entry(const uint8_t* rdram, uint32_t table, uint32_t bytes, int32_t r, const char* routine) {
    const uint32_t end = table_end(table);
    for (uint32_t e = table;; e += bytes) {
        if (game::rdram_room(e) < bytes || (end != 0 && e + bytes > end)) {
            std::fprintf(stderr, "[krv][match] %s: the table at %08X has no terminator; nothing picked\n", routine,
                         table);
            return 0;
        }
        const int16_t limit = s16(rdram, e);
        if (limit == kTableEnd || limit >= r) return e;
    }
}

} // namespace

// (slot): level, skill with its random offset, state 0
void ai_init_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, "ai_init_slot", "slot", 4, slot)) return;
    const uint32_t level_at = game::data::cpu_level + 2 * slot;
    if (s16(rdram, level_at) < 0 || s16(rdram, level_at) > 2) w16(rdram, level_at, kDefaultLevel);
    const int16_t level = s16(rdram, level_at);
    const uint32_t a = ai_rec_of(slot);
    wr32(rdram, a + ar::flags, 0);
    w16(rdram, a + ar::level, level);
    w16(rdram, a + ar::mode, 0);
    w16(rdram, a + ar::state, 0);
    int32_t skill = s16(rdram, data::ai_skill_base + 2 * uint32_t(level));
    skill += draw(rdram, ctx) % 60 - 30;
    w16(rdram, a + ar::skill, skill < 0 ? 0 : skill);
}

// One AI pass for the current wrestler against its opponent
void ai_dispatch::body(uint8_t* rdram, RegisterContext* ctx) {
    const int8_t s = rdram_read_s8(rdram, data::act_input_current), o = rdram_read_s8(rdram, data::act_input_opponent);
    if (!index_ok("ai_dispatch", "current slot", s, 4) || !index_ok("ai_dispatch", "opponent slot", o, 4)) return;
    const uint32_t self = wrestler(uint32_t(s)), opp = wrestler(uint32_t(o)), a = ai_rec_of(uint32_t(s));
    wr32(rdram, data::ai_self, self);
    wr32(rdram, data::ai_opponent, opp);
    wr32(rdram, data::ai_current, a);
    // Every move ends in the neutral state, which nothing but a button leaves, while the choice
    // acts only from the standing actions and the behaviours wait for action 1 after a move: a
    // CPU wrestler resting in the neutral state stands in action 1 (the same state by the action
    // table) for its pass, or it would never choose again.
    if (s16(rdram, self + wr::action) == kActionNeutral)
        call(rdram, ctx, wrestler_set_action, {self, uint32_t(kActionStanding)});
    w16(rdram, a + ar::held, 0);
    w16(rdram, a + ar::pressed, 0);
    rdram_write_u8(rdram, a + ar::stick_on, 0);

    call(rdram, ctx, ai_action_class, {self, self});
    w16(rdram, a + ar::own_class, result_s32(ctx));
    call(rdram, ctx, ai_action_class, {opp, self});
    w16(rdram, a + ar::opp_class, result_s32(ctx));
    call(rdram, ctx, ai_measure_perceived);
    call(rdram, ctx, vec_polar_xz, {self + wr::centre, opp + wr::centre, a + ar::rel});

    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t corner = frame.at(0);
    for (uint32_t i = 0; i < 4; ++i) {
        rdram_write_f32(rdram, corner, rdram_read_f32(rdram, data::ring_corner_points + 8 * i));
        rdram_write_f32(rdram, corner + 4, 0.0f);
        rdram_write_f32(rdram, corner + 8, rdram_read_f32(rdram, data::ring_corner_points + 8 * i + 4));
        call(rdram, ctx, vec_polar_xz, {self + wr::centre, corner, 0});
        rdram_write_f32(rdram, a + ar::corner_dist + 4 * i, fpr_f32(ctx, 0));
    }
    call(rdram, ctx, ai_quadrant, {self});
    w16(rdram, a + ar::own_quadrant, result_s32(ctx));
    call(rdram, ctx, ai_quadrant, {opp});
    w16(rdram, a + ar::opp_quadrant, result_s32(ctx));
    call(rdram, ctx, vec_ring_side, {self + wr::centre});
    w16(rdram, a + ar::own_side, result_s32(ctx));
    call(rdram, ctx, vec_ring_side, {opp + wr::centre});
    w16(rdram, a + ar::opp_side, result_s32(ctx));

    if (const int32_t forced = forced_state(s16(rdram, a + ar::own_class)); forced >= 0)
        call(rdram, ctx, ai_set_state, {uint32_t(forced)});
    wr32(rdram, self + wr::flags_low, rd32(rdram, self + wr::flags_low) & ~kLowActionChanged);
    if (rd32(rdram, self + wr::flags_high) & kHighCpuPaused) return;
    const int16_t state = s16(rdram, a + ar::state);
    if (!index_ok("ai_dispatch", "AI state", state, ai::kStates)) return;
    call(rdram, ctx, rd32(rdram, data::ai_behaviour_table + 4 * uint32_t(state)));
}

// (wrestler, reference wrestler) -> situation class 0..19 of the wrestler's action
void ai_action_class::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), ref = gpr_u32(ctx, reg::a1);
    const RdramRecord r{rdram, w};
    const bool same = r.u8(wr::slot) == rdram_read_u8(rdram, ref + wr::slot);
    set_result_u32(ctx, uint32_t(class_of(r.s16(wr::action), r.s16(wr::phase), r.u16(0x20), r.u32(0x28), same)));
}

// (state): the current AI record's new state, from its first step
void ai_set_state::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t state = arg_s16(ctx, reg::a0);
    if (!index_ok("ai_set_state", "AI state", state, ai::kStates)) return;
    const uint32_t a = rd32(rdram, data::ai_current);
    w16(rdram, a + ar::state, state);
    w16(rdram, a + ar::step, 0);
    w16(rdram, a + ar::seen_action, s16(rdram, rd32(rdram, data::ai_opponent) + wr::action));
    wr32(rdram, a + ar::flags, rd32(rdram, a + ar::flags) & ~ai::kStateSetClears);
}

// (state): as ai_set_state, and the new state's behaviour runs in this frame
void ai_set_state_now::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, ai_set_state, {uint32_t(arg_s16(ctx, reg::a0))});
    const uint32_t self = rd32(rdram, data::ai_self);
    wr32(rdram, self + wr::flags_low, rd32(rdram, self + wr::flags_low) | kLowActionChanged);
}

// (table): a weighted pick of the next state and its flag bits
void ai_pick_state::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t table = gpr_u32(ctx, reg::a0);
    const int32_t r = draw(rdram, ctx);
    const uint32_t e = pick_entry(rdram, table, kStateEntryBytes, r, "ai_pick_state");
    if (e == 0) return;
    const uint16_t bits = rdram_read_u16(rdram, e + 4);
    call(rdram, ctx, ai_set_state, {uint32_t(int32_t(s16(rdram, e + 2)))});
    const uint32_t a = rd32(rdram, data::ai_current);
    wr32(rdram, a + ar::flags, rd32(rdram, a + ar::flags) | bits);
}

// (table) -> a weighted pick's value; at the table's end the draw itself
void ai_pick_value::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t table = gpr_u32(ctx, reg::a0);
    const int32_t r = draw(rdram, ctx);
    const uint32_t e = pick_entry(rdram, table, kValueEntryBytes, r, "ai_pick_value");
    if (e == 0 || s16(rdram, e) == kTableEnd) return set_result_u32(ctx, uint32_t(r));
    set_result_u32(ctx, uint32_t(int32_t(s16(rdram, e + 2))));
}

// (x f32, cap f32) -> x with an error band its skill narrows, never negative
void ai_perceive::body(uint8_t* rdram, RegisterContext* ctx) {
    const float x = fpr_f32(ctx, 12), k = fpr_f32(ctx, 14);
    const float band_cap = x * k;
    const int16_t skill = s16(rdram, rd32(rdram, data::ai_current) + ar::skill);
    const double e = 1.0 - double(skill) / read_f64(rdram, data::ai_skill_divisor);
    double band = e * double(x);
    if (band > double(band_cap)) band = double(band_cap);
    const double u = double(draw(rdram, ctx)) / read_f64(rdram, data::ai_draw_divisor);
    float seen = float(double(x) + band * u - band / 2.0);
    if (seen < 0.0f) seen = 0.0f;
    set_result_f32(ctx, seen);
}

// (wrestler) -> 0..3 from the signs of its body centre's x and z
void ai_quadrant::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const float x = rdram_read_f32(rdram, w + wr::centre), z = rdram_read_f32(rdram, w + wr::centre + 8);
    set_result_u32(ctx, x > 0.0f ? (z > 0.0f ? 0 : 1) : (z > 0.0f ? 3 : 2));
}

// The seven perceived values and the place pair of the current AI record
void ai_measure_perceived::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t self = rd32(rdram, data::ai_self), opp = rd32(rdram, data::ai_opponent),
                   a = rd32(rdram, data::ai_current);
    struct Seen {
        uint32_t field, source, cap;
    };
    const Seen seen[] = {{ar::own_health, self + wr::health, 0},        {ar::opp_health, opp + wr::health, 4},
                         {ar::own_gauge, self + wr::gauge, 8},          {ar::opp_gauge, opp + wr::gauge, 12},
                         {ar::own_countdown, self + wr::countdown, 16}, {ar::opp_countdown, opp + wr::countdown, 20}};
    for (const Seen& v : seen) {
        const float f = perceive(rdram, ctx, float(s16(rdram, v.source)), data::ai_perception_scales + v.cap);
        w16(rdram, a + v.field, trunc_to_int(double(f)));
    }
    call(rdram, ctx, vec_polar_xy, {self + wr::centre, opp + wr::centre, 0});
    const float d = fpr_f32(ctx, 0);
    rdram_write_f32(rdram, a + ar::dist_seen, perceive(rdram, ctx, d, data::ai_perception_scales + 24));
    const uint32_t pair =
        0x10000u << (3 * place_row(rd32(rdram, self + wr::flags_low)) + place_row(rd32(rdram, opp + wr::flags_low)));
    wr32(rdram, a + ar::flags, (rd32(rdram, a + ar::flags) & ~ai::kPlaceBits) | pair);
}

// -> the direction buttons of the octant from the opponent to the CPU wrestler
void ai_pair_octant_buttons::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, vec_direction_octant,
         {rd32(rdram, data::ai_self) + wr::centre, rd32(rdram, data::ai_opponent) + wr::centre});
    set_result_u32(ctx, rdram_read_u16(rdram, data::dir8_button_table + 2 * (result(ctx) & 7u)));
}

} // namespace match
