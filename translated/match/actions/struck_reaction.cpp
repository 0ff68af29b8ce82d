// The struck wrestler (action 38): the damage of the move that struck it, its reaction motion by
// the reaction word (level and strike class, the health at level 2, the special reactions and the
// special moves), then clear of the others and inside the ring, a rebound off the ropes or a slump
// into a corner, and the resting action when the motion ends.
#include <cstdio>
#include <optional>

#include "../action_states.hpp"

namespace match {

namespace {

using namespace match::states;

constexpr uint32_t kStrikeClass = 0x38F, kReactionOffset = 0x395;
constexpr uint32_t kAllParts = 0xFFFFE;
constexpr const char* kName = move_struck_reaction.name;

// Bits of the reaction word.
constexpr uint32_t kSpecialMove = 0x400, kFront = 0x800, kLevel0 = 0x2000, kLevel1 = 0x4000, kLevel2 = 0x8000,
                   kMoveMotion = 0x10000, kDown20 = 0x20000, kDown40 = 0x40000, kTurnSide = 0x80000,
                   kApronOutcomes = 0x300000, kSlowRecovery = 0x400000, kClassA = 0x800000, kClassB = 0x1000000,
                   kClassC = 0x2000000, kNoDamage = 0x4000000;

int32_t abs_delta(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, math_abs, {uint32_t(angle_diff(rdram, ctx, a, b))}));
}

// The motion of a level by the strike class bits (each later bit replacing the earlier).
std::optional<int32_t> by_class(uint32_t word, int32_t a, int32_t b, int32_t c) {
    std::optional<int32_t> m;
    if (word & kClassA) m = a;
    if (word & kClassB) m = b;
    if (word & kClassC) m = c;
    return m;
}

// Step 0 without the special-move bit: the motion the word asks for. Returns false when the word
// sent the wrestler on into action 91.
bool word_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t a, std::optional<int32_t>& m) {
    const uint32_t word = rd32(rdram, w + wr::hit_word);
    if ((word & kLevel0) && a != 0) {
        static constexpr int32_t kByClass[6] = {5311, 5313, 5315, 5317, 5358, 5319};
        const uint8_t cls = rdram_read_u8(rdram, a + kStrikeClass);
        if (cls < 6) m = kByClass[cls];
    }
    if (word & kLevel1) {
        if (const auto c = by_class(word, 5321, 5323, 5325)) m = c;
    }
    if (word & kLevel2) {
        if (const auto c = by_class(word, 5332, 5334, 5336)) m = c;
        if (m && int32_t(call(rdram, ctx, wrestler_get_health, {w})) < 192) *m += 6;
    }
    if ((word & kMoveMotion) && a != 0) m = 5344 + rdram_read_s8(rdram, a + kReactionOffset);
    if (word & kDown20) m = 5041;
    if (word & kDown40) m = 5039;
    if (word & (kTurnSide | kSlowRecovery)) {
        const int32_t q = s16(rdram, w + wr::ring_side);
        wr32(rdram, w + wr::facing, uint32_t(side_word(rdram, data::side_facing_angles, q, kName, facing(rdram, w))));
        if (word & kTurnSide) m = 5415;
        if (word & kSlowRecovery) {
            m = 5424;
            w16(rdram, w + wr::counter, int32_t(call(rdram, ctx, act_recovery_time, {w, 0, 0})));
        }
        set_motion(rdram, ctx, w, *m, 2);
    }
    if (word & kApronOutcomes) {
        change_action(rdram, ctx, w, kActionRebound);
        return false;
    }
    return true;
}

// Step 0 with the special-move bit: the motion by the striker's move number, and the level and
// class bits that go with it.
std::optional<int32_t> special_motion(uint8_t* rdram, uint32_t w, uint32_t a) {
    if (a == 0) return std::nullopt;
    const auto add = [rdram, w](uint32_t bits) { wr32(rdram, w + wr::hit_word, rd32(rdram, w + wr::hit_word) | bits); };
    const int16_t move = s16(rdram, a + wr::move_number);
    switch (move) {
    case 167:
    case 168:
    case 169:
    case 171:
    case 179: add(kClassA | kLevel1); return 5321;
    case 172:
    case 173: add(kClassB | kLevel2); return 5347;
    case 174:
    case 181:
    case 182: return std::nullopt;
    default: break;
    }
    if (move < 166 || move > 182) return std::nullopt;
    add(kLevel2);
    if (rd32(rdram, a + wr::move_word) & 0x80) {
        add(kClassB);
        return 5347;
    }
    add(kClassA);
    return 5338;
}

void first_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t a) {
    if (!(rd32(rdram, w + wr::hit_word) & kNoDamage) && a != 0) damage(rdram, ctx, a, a, w);
    std::optional<int32_t> m;
    if (!(rd32(rdram, w + wr::hit_word) & kSpecialMove)) {
        if (!word_motion(rdram, ctx, w, a, m)) return;
    } else {
        m = special_motion(rdram, w, a);
    }
    const uint32_t word = rd32(rdram, w + wr::hit_word);
    if (!(word & 0x4F0000) && (word & kFront) && m) *m += 1;
    if (!(word & (kTurnSide | kSlowRecovery))) {
        // A word no rule answers (a level roll that gave no level, a special move without a
        // motion of its own) leaves the motion that plays.
        if (m)
            set_motion(rdram, ctx, w, *m, 3);
        else
            std::fprintf(stderr,
                         "[krv][match] %s: reaction word %08X of slot %d names no motion; the current one plays on\n",
                         kName, word, rdram_read_s8(rdram, w + wr::slot));
    }
    set_phase(rdram, w, 1);
}

void following_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 2});
    const uint32_t word = rd32(rdram, w + wr::hit_word);
    if (!(word & (kDown20 | kDown40))) {
        const uint32_t pushed = clamp(rdram, ctx, w, 2.0f, kAllParts);
        if (pushed != 0 && (low(rdram, w) & kLowRing)) {
            const int16_t f = s16(rdram, w + wr::frame);
            const bool early =
                ((word & kLevel1) && f <= 10) || ((word & kLevel2) && f < 5) || ((word & kMoveMotion) && f < 5);
            if (early && int32_t(call(rdram, ctx, input_side_facing_check, {w, pushed})) == 1)
                return change_action(rdram, ctx, w, kActionRebound);
            if (word & kLevel1) {
                const int32_t q = int32_t(call(rdram, ctx, wrestler_find_corner_in_range, {w, 0, 0}));
                if (q >= 0 && q < 4 &&
                    abs_delta(rdram, ctx, rdram_read_s32(rdram, data::diag_alt_headings + 4 * uint32_t(q)),
                              facing(rdram, w)) < 768) {
                    w16(rdram, w + wr::side_index, q);
                    set_high(rdram, w, kHighNoPlacementStats);
                    return change_action(rdram, ctx, w, kActionCornerSlumped);
                }
            }
        }
    }
    if (frames_left(rdram, w) < 1) {
        apply_motion_end(rdram, ctx, w);
        call(rdram, ctx, act_end_move, {w});
    }
}

} // namespace

// (action 38): the struck wrestler's damage and reaction
void move_struck_reaction::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram);
    switch (phase(rdram, w)) {
    case 0: {
        // The striker is the participant of the wrestler's beaten-by slot; a slot naming none of
        // the four deals no damage and chooses nothing by its move.
        const uint32_t a = record_at(rd32(rdram, data::act_ctx_link1_2), kName, "striker");
        return first_frame(rdram, ctx, w, a);
    }
    case 1: return following_frame(rdram, ctx, w);
    default: return;
    }
}

} // namespace match
