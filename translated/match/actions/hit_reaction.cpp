// The moment of contact: whether the defender reverses the move or escapes it at low health (and
// then leaves for its reaction action at once), whether it faced the striking part, and the
// wrestlers on the apron next to a wrestler that are knocked down with it.
#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kWordFront = 0x800, kWordBystander = 0x4000000;
constexpr uint8_t kBitEscape = 0x01, kBitReversal = 0x02, kBitFromAction19 = 0x04, kBitHighPose = 0x08,
                  kBitByPartner = 0x20;
constexpr int32_t kEscapeHealth = 25;
constexpr int32_t kQuarterTurn = 1024;
constexpr float kBystanderReach = 66.0f;
constexpr uint32_t kMoveSecond = 0x382, kStrikePart = 0x38B;

// The horizontal direction from p toward q, 0..4095.
int32_t direction(uint8_t* rdram, RegisterContext* ctx, uint32_t p, uint32_t q) {
    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t rec = frame.at(0);
    call(rdram, ctx, vec_polar_xz, {p, q, rec});
    return rdram_read_s32(rdram, rec + 0x0C);
}
int32_t facing_delta(uint8_t* rdram, RegisterContext* ctx, uint32_t v, int32_t angle) {
    return int32_t(call(rdram, ctx, angle_delta, {rd32(rdram, v + wr::facing), uint32_t(angle)}));
}

} // namespace

// (attacker, defender, context 0 strike / 1, 2 grapple) -> 1 when the defender
// reversed (action 40) or escaped (action 39) the move
void act_hit_reaction::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const int32_t context = arg_s16(ctx, reg::a2);
    const RdramRecord att{rdram, a}, def{rdram, d};
    def.set16(wr::last_hit_move, att.u16(kMoveSecond));
    def.set16(wr::last_hit_value, uint16_t(int16_t(int8_t(att.u8(wr::move_value)))));
    def.set8(wr::reaction, 0);
    uint8_t bits = 0;
    if (!(def.u32(wr::flags_low) & kFlagStaggered) && att.u8(wr::move_reversal) != 0 &&
        call(rdram, ctx, act_chance_roll, {a, d, 4}) != 0)
        bits |= kBitReversal;
    if ((rdram_read_u16(rdram, game::data::option_flags) & 0x1u) &&
        !(def.u32(wr::flags_low) & (kFlagSpecial | kLowApron)) &&
        int32_t(call(rdram, ctx, wrestler_get_health, {d})) <= kEscapeHealth && att.u8(wr::move_escape) != 0 &&
        call(rdram, ctx, act_chance_roll, {a, 0, 5}) != 0) {
        bits |= kBitEscape;
        if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) &&
            int8_t(att.u8(wr::watched)) == int8_t(def.u8(wr::slot)))
            bits |= kBitByPartner;
    }
    def.set8(wr::reaction, bits);
    if (!(bits & (kBitEscape | kBitReversal))) return set_result_u32(ctx, 0);
    if (context == 0 && def.s16(wr::action) == 19) bits |= kBitFromAction19;
    if (context == 1) bits |= kBitHighPose;
    if (context == 2) {
        const uint8_t pose = def.u8(wr::end_pose);
        def.set8(wr::pose, pose);
        if (pose > 6) {
            bits |= kBitHighPose;
            const uint32_t low = def.u32(wr::flags_low);
            def.set32(wr::flags_low, pose % 2 == 0 ? low | kLowPoseSide : low & ~kLowPoseSide);
        }
    }
    def.set8(wr::reaction, bits);
    call(rdram, ctx, wrestler_change_action_reset,
         {d, uint32_t(int32_t((bits & kBitReversal) ? kActionStagger : kActionKnockedBack))});
    set_result_u32(ctx, 1);
}

// (attacker, victim): the victim's front contact when it faces the attacker's
// first striking part within a quarter turn
void act_mark_hit_front::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    wr32(rdram, v + wr::flags_low, rd32(rdram, v + wr::flags_low) & ~kLowBlowAlongFacing);
    const int8_t part = rdram_read_s8(rdram, a + kStrikePart);
    // Only the body points 0..19 lie in the record's point table.
    if (!index_ok("act_mark_hit_front", "striking part", part, 20)) return;
    const int32_t toward = direction(rdram, ctx, v + wr::position, a + 0x50 + 16u * uint32_t(part));
    const int32_t d = facing_delta(rdram, ctx, v, toward);
    if ((d < 0 ? -d : d) < kQuarterTurn)
        wr32(rdram, v + wr::flags_low, rd32(rdram, v + wr::flags_low) | kLowBlowAlongFacing);
    if (rd32(rdram, v + wr::flags_low) & kLowBlowAlongFacing)
        wr32(rdram, v + wr::hit_word, rd32(rdram, v + wr::hit_word) | kWordFront);
}

// (victim, attacker): front contact when the attacker is not in front of the
// victim, and which side it stands on
void act_mark_hit_behind::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    wr32(rdram, v + wr::flags_high, rd32(rdram, v + wr::flags_high) & ~kHighMirror);
    wr32(rdram, v + wr::flags_low, rd32(rdram, v + wr::flags_low) & ~kLowBlowAlongFacing);
    const int32_t d = facing_delta(rdram, ctx, v, direction(rdram, ctx, v + wr::centre, a + wr::centre));
    if ((d < 0 ? -d : d) >= kQuarterTurn)
        wr32(rdram, v + wr::flags_low, rd32(rdram, v + wr::flags_low) | kLowBlowAlongFacing);
    if (d < 0) wr32(rdram, v + wr::flags_high, rd32(rdram, v + wr::flags_high) | kHighMirror);
}

// (wrestler, -, excluded high bits, excluded low bits, reaction word): the
// wrestlers on the apron within 66 of the wrestler go down with the word and the bystander bit
void act_hit_bystanders::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0), x18 = gpr_u32(ctx, reg::a2), x1c = gpr_u32(ctx, reg::a3);
    const uint32_t word = arg_u32(rdram, ctx, 4);
    const int8_t own = rdram_read_s8(rdram, w + wr::slot);
    for (uint32_t s = 0; s < 4; ++s) {
        if (int32_t(s) == own) continue;
        const uint32_t o = wrestler(s);
        if (rdram_read_s16(rdram, o + wr::character) == -1) continue;
        const uint32_t low = rd32(rdram, o + wr::flags_low);
        if (!(low & kLowApron) || (rd32(rdram, o + wr::flags_high) & x18) || (low & x1c)) continue;
        if (call(rdram, ctx, vec_in_range_xz, {o + wr::centre, w + wr::centre, fbits(kBystanderReach), 0}) == 0)
            continue;
        wr32(rdram, o + wr::hit_word, word | kWordBystander);
        call(rdram, ctx, wrestler_set_action_reset, {o, uint32_t(int32_t(kActionRebound))});
    }
}

} // namespace match
