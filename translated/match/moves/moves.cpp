// Moves: the 24-byte packed entries of the per-character and shared move tables unpacked into a
// wrestler's current move, with the used-moves bitmap and the counted-move counter kept on
// selection; the defender's reaction variant; the follow-up that moves an attacker and a defender
// into the paired actions the move names. The tables are game data: numbers outside them are
// refused rather than read past their ends.
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

// The stride between character tables is 5336 bytes, although 222 entries of 24 bytes fill only
// 5328, so a table's address must be computed from the stride and not from the entry count.
constexpr uint32_t kMoveTableBytes = 5336, kMoveEntryBytes = 24, kCharacterMoves = 222;
// A bitmap row is 32 bytes per wrestler slot; 190 marked moves reach only its first three 64-bit
// words.
constexpr uint32_t kUsedMovesBytes = 32, kMarkedMoves = 190;
constexpr int16_t kCountedMoveCap = 29999;
// Two bits per move id, four ids to a byte, so a slot's 96-byte row covers ids 0 to 383.
constexpr uint32_t kReactionBytes = 96;
namespace mv {
// Offsets from the wrestler's base of fields that unpack() writes; each equals 0x380 plus an
// offset in kFields, for example 0x397 is 0x17 and 0x3A0 is 0x20. Change both together.
constexpr uint32_t id = 0x380, defender_value = 0x382, follow_up = 0x397, defender_byte = 0x398, flags = 0x3A0;
}
// Masks for the unpacked flags word, which is packed word 4 shifted right by 6. kMovePairedAlt is
// one of the four kMovePaired bits, so it picks a variant within the paired case.
constexpr uint32_t kMoveCounted = 0x00010000, kMovePaired = 0x00003C00, kMovePairedAlt = 0x00000400;
constexpr uint32_t kStateWord = 0x24, kPairValue = 0x30, kDefenderValue = 0x3A, kDefenderByte = 0x3C;

// One field of the unpacked move: its offset past +0x380, the word and first bit it comes from,
// its width, and how it widens (a signed 6-bit field fills the byte's top bits).
struct Field {
    uint8_t offset, word, first, width;
    enum Kind : uint8_t { Byte, Signed6, Half, Word } kind;
};
// Offsets 0x1E and 0x1F have no row, so unpacking leaves those two bytes of the destination as
// they were.
constexpr Field kFields[] = {
    {0x00, 0, 0, 11, Field::Half},    {0x02, 5, 5, 12, Field::Half},    {0x04, 0, 11, 6, Field::Byte},
    {0x05, 0, 17, 6, Field::Signed6}, {0x06, 0, 23, 6, Field::Signed6}, {0x07, 1, 0, 3, Field::Byte},
    {0x08, 1, 3, 3, Field::Byte},     {0x09, 1, 6, 3, Field::Byte},     {0x0A, 1, 9, 3, Field::Byte},
    {0x0B, 2, 0, 5, Field::Byte},     {0x0C, 2, 5, 5, Field::Byte},     {0x0D, 2, 10, 5, Field::Byte},
    {0x0E, 5, 0, 5, Field::Byte},     {0x0F, 3, 22, 3, Field::Byte},    {0x10, 3, 28, 3, Field::Byte},
    {0x11, 4, 0, 3, Field::Byte},     {0x12, 4, 3, 3, Field::Byte},     {0x13, 1, 28, 4, Field::Byte},
    {0x14, 1, 12, 4, Field::Byte},    {0x15, 3, 25, 3, Field::Byte},    {0x16, 3, 16, 6, Field::Signed6},
    {0x17, 3, 0, 8, Field::Byte},     {0x18, 2, 20, 6, Field::Byte},    {0x19, 2, 15, 5, Field::Byte},
    {0x1A, 3, 8, 8, Field::Byte},     {0x1B, 2, 26, 6, Field::Byte},    {0x1C, 1, 16, 6, Field::Signed6},
    {0x1D, 1, 22, 6, Field::Signed6}, {0x20, 4, 6, 26, Field::Word},
};

// The slot is stored even when it is refused, so callers must test the return value before
// indexing with it.
bool own_slot(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
// All six words are read before the first write, so the result does not depend on source and
// destination being apart. The destination spans 0x24 bytes, more than the 24 packed ones.
void unpack(uint8_t* rdram, uint32_t dest, uint32_t src) {
    uint32_t words[6];
    for (uint32_t i = 0; i < 6; ++i) words[i] = rd32(rdram, src + 4 * i);
    for (const Field& f : kFields) {
        // Shifting a 32-bit value by 32 is undefined, so a full-width field gets its mask
        // separately.
        const uint32_t mask = f.width == 32 ? ~0u : (1u << f.width) - 1u;
        uint32_t v = (words[f.word] >> f.first) & mask;
        const uint32_t at = dest + f.offset;
        switch (f.kind) {
        case Field::Byte: rdram_write_u8(rdram, at, uint8_t(v)); break;
        // Bit 5 is the sign: 0x1F stays 31, 0x20 becomes 0xE0 (-32) and 0x3F becomes 0xFF (-1).
        case Field::Signed6: rdram_write_u8(rdram, at, uint8_t((v & 0x20u) ? v | 0xC0u : v)); break;
        case Field::Half: rdram_write_u16(rdram, at, uint16_t(v)); break;
        case Field::Word: wr32(rdram, at, v); break;
        }
    }
}
void select(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t data_slot, int32_t move) {
    call(rdram, ctx, wrestler_select_move, {w, uint32_t(data_slot), uint32_t(move)});
}
void apply_motion_end(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_apply_motion_end, {w});
}
void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t a) {
    call(rdram, ctx, wrestler_set_action, {w, uint32_t(a)});
}
void change_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t a) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(a)});
}
void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t value) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), value});
}
int32_t animation(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t step) {
    call(rdram, ctx, action_animation_number, {w, step});
    return int16_t(result(ctx));
}
void clear_low(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) & ~bits);
}

} // namespace

// (wrestler, data slot, move number 0..221): the move of a character table
// becomes the current move; moves below 190 are marked used, counted moves counted
void wrestler_select_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t data_slot = int8_t(gpr_u32(ctx, reg::a1)), move = arg_s16(ctx, reg::a2);
    uint32_t slot;
    // Every check comes before the first write, so a refused call leaves the wrestler, bitmap and
    // counter untouched. The data slot chooses the table to read, while the wrestler's own slot
    // chooses the bitmap row and counter.
    if (!index_ok("wrestler_select_move", "data slot", data_slot, 4) ||
        !index_ok("wrestler_select_move", "move number", move, kCharacterMoves) ||
        !own_slot(rdram, w, "wrestler_select_move", slot))
        return;
    rdram_write_u8(rdram, w + wr::data_slot, uint8_t(data_slot));
    rdram_write_u16(rdram, w + wr::move_number, uint16_t(move));
    // For data slot 1 and move 10 the entry lies 5336 + 240 = 5576 bytes past the first table's
    // entries.
    unpack(rdram, w + wr::move,
           data::move_table + move_table_rec::entries + kMoveTableBytes * uint32_t(data_slot) +
               kMoveEntryBytes * uint32_t(move));
    // Move 130 sets bit 2 of the third word, at byte 16 of the slot's row. Selecting it again
    // changes nothing.
    if (move < int32_t(kMarkedMoves)) {
        const uint32_t at = data::used_moves_bitmap + kUsedMovesBytes * slot + 8 * uint32_t(move / 64);
        rdram_write_u64(rdram, at, rdram_read_u64(rdram, at) | uint64_t(1) << (move % 64));
    }
    const uint32_t counter = data::flagged_move_tally + 2 * slot;
    // The flags tested are those of the new move, so this must follow the unpacking. The counter
    // stops at 29999, which keeps it positive as a signed halfword.
    if ((rd32(rdram, w + mv::flags) & kMoveCounted) && rdram_read_s16(rdram, counter) < kCountedMoveCap)
        rdram_write_u16(rdram, counter, uint16_t(rdram_read_s16(rdram, counter) + 1));
}

// (wrestler, move number): a move of the shared table, no bookkeeping
void wrestler_select_common_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int32_t move = arg_s16(ctx, reg::a1);
    // The limit follows the size of the shared file; integer division drops an incomplete last
    // entry.
    if (!index_ok("wrestler_select_common_move", "move number", move,
                  (data::shared_move_file.end() - data::shared_move_file) / kMoveEntryBytes))
        return;
    // The data slot goes back to the wrestler's own slot, although the move number stored next
    // indexes the shared table and not that slot's character table.
    rdram_write_u8(rdram, w + wr::data_slot, rdram_read_u8(rdram, w + wr::slot));
    rdram_write_u16(rdram, w + wr::move_number, uint16_t(move));
    unpack(rdram, w + wr::move, data::shared_move_file + kMoveEntryBytes * uint32_t(move));
}

// (destination, packed entry)
void move_entry_unpack::body(uint8_t* rdram, RegisterContext* ctx) {
    unpack(rdram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1));
}

// (attacker, defender) -> the attacker's move number plus the defender's
// reaction variant 1..4 for the move's id
void act_reaction_variant::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const uint32_t id = rdram_read_u16(rdram, a + mv::id);
    const int32_t move = rdram_read_s16(rdram, a + wr::move_number);
    uint32_t slot;
    // Variant 1 also serves as the answer when the slot or move id is refused.
    int32_t variant = 1;
    if (own_slot(rdram, d, "act_reaction_variant", slot) &&
        index_ok("act_reaction_variant", "move id", int32_t(id), kReactionBytes * 4)) {
        // Id 10 uses byte 2, bits 4 and 5; a byte of 0x20 there gives 2, hence variant 3.
        const uint8_t b = rdram_read_u8(rdram, data::slot_reaction_table + kReactionBytes * slot + id / 4);
        variant = int32_t((b >> ((id % 4) * 2)) & 3u) + 1;
    }
    set_result_u32(ctx, uint32_t(int32_t(int16_t(move + variant))));
}

// (attacker, defender) -> 1 when a follow-up started, 0 when the move has none
void act_pair_follow_up::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    // These flags are cleared on both wrestlers even when the call ends up returning 0.
    clear_low(rdram, a, kLowFollowUpClears);
    clear_low(rdram, d, kLowFollowUpClears);
    const uint8_t code = rdram_read_u8(rdram, a + mv::follow_up);
    // This case is tested ahead of the paired flags, so it wins when both apply.
    if (rdram_read_u8(rdram, a + wr::end_pose) == 5 && code == 0) {
        apply_motion_end(rdram, ctx, a);
        apply_motion_end(rdram, ctx, d);
        set_action(rdram, ctx, a, kActionGrappling);
        rdram_write_u16(rdram, a + wr::phase, 2);
        // The defender's bit 1 is carried into the attacker's state, giving 0x88 or 0x8A, and
        // selects the counter of 60 or 90. It has to be read before the defender's state word is
        // zeroed below.
        const uint32_t state = (rd32(rdram, d + kStateWord) & 2u) | 0x88u;
        wr32(rdram, a + kStateWord, state);
        rdram_write_u16(rdram, a + wr::counter, (state & 2u) ? 90 : 60);
        set_motion(rdram, ctx, a, 4974, 1);
        set_action(rdram, ctx, d, kActionGrappled);
        rdram_write_u16(rdram, d + wr::phase, 2);
        rdram_write_u16(rdram, d + wr::counter, 0);
        wr32(rdram, d + kStateWord, 0);
        set_motion(rdram, ctx, d, 4975, 1);
        return set_result_u32(ctx, 1);
    }
    const uint32_t flags = rd32(rdram, a + mv::flags);
    // Paired flags take precedence over the follow-up code, which is ignored here even when it is
    // nonzero.
    if (flags & kMovePaired) {
        call(rdram, ctx, wrestler_apply_end_posture, {a});
        call(rdram, ctx, wrestler_apply_end_posture, {d});
        rdram_write_u16(rdram, d + kDefenderValue, rdram_read_u16(rdram, a + mv::defender_value));
        // The signed byte is widened to a halfword, so 0xFE is stored as 0xFFFE.
        rdram_write_u16(rdram, d + kDefenderByte, uint16_t(int16_t(rdram_read_s8(rdram, a + mv::defender_byte))));
        // The attacker takes the odd action and the defender the next one: 57 and 58, or 55 and
        // 56.
        const int32_t n = (flags & kMovePairedAlt) ? 57 : 55;
        change_action(rdram, ctx, a, n);
        change_action(rdram, ctx, d, n + 1);
        return set_result_u32(ctx, 1);
    }
    if (code == 0) return set_result_u32(ctx, 0);
    // Codes 123 to 126 give only the attacker a new action: 30 for 123 and 124, 7 for 125 and 126.
    // The defender has had its low flags cleared and nothing more.
    if (code >= 123 && code <= 126) {
        clear_low(rdram, a, kLowLeader);
        rdram_write_u8(rdram, a + wr::follower, 0xFF);
        apply_motion_end(rdram, ctx, a);
        change_action(rdram, ctx, a, code <= 124 ? 30 : 7);
        rdram_write_u16(rdram, a + wr::phase, 1);
        return set_result_u32(ctx, 1);
    }
    apply_motion_end(rdram, ctx, a);
    apply_motion_end(rdram, ctx, d);
    int32_t n;
    if (code >= 136 && code <= 144) {
        // Indexed by code - 136, so 137 gives 2, 138 gives 1 and 144 gives 0x40. The range test
        // above must match the nine entries.
        static constexpr uint16_t kPairValues[9] = {0, 2, 1, 3, 4, 8, 0x10, 0x20, 0x40};
        rdram_write_u16(rdram, a + kPairValue, kPairValues[code - 136]);
        n = 83;
    } else {
        // Here the code is itself a move number in the attacker's own character table. Selecting
        // it replaces the current move, including the follow-up byte the code came from, and does
        // the usual used-move and counter bookkeeping.
        select(rdram, ctx, a, rdram_read_u8(rdram, a + wr::slot), code);
        set_motion(rdram, ctx, a, animation(rdram, ctx, a, 0), 1);
        // The defender's animation is also looked up through the attacker, with step 1 in place of
        // 0, so both lookups must follow the selection.
        set_motion(rdram, ctx, d, animation(rdram, ctx, a, 1), 1);
        if (code >= 83 && code <= 98) {
            wr32(rdram, a + kStateWord, rd32(rdram, a + kStateWord) | 0x10u);
            n = 68;
        } else {
            n = 78;
        }
    }
    // The defender's action is the attacker's plus one, giving the pairs 83 and 84, 68 and 69, or
    // 78 and 79.
    change_action(rdram, ctx, a, n);
    change_action(rdram, ctx, d, n + 1);
    set_result_u32(ctx, 1);
}

} // namespace match
