// Move selection and the match statistics on wrestler records of our own: packed entries of our
// own packer unpacked, the used-moves bitmap and the counted-move counter, reaction variants and
// follow-ups; then the statistics categories over every move number against the rules written
// out as lists, kinds by action, and counters that stop at their largest value.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// Guest addresses for the tests' own data. Each of the four slots gets a 0x40-byte stride from
// kParams, so they end at 0x803001FF, below the 24-byte packed entry at kEntry. The unpacked
// record at kDest follows with room to spare.
constexpr uint32_t kParams = 0x80300100;
constexpr uint32_t kEntry = 0x80300400, kDest = 0x80300500;

// Googletest builds a new fixture for each test, so bitmaps, tallies and counters written by one
// test do not reach the next. Within one test they do persist, which is why several tests clear
// memory between cases.
class MatchSelect : public ::testing::Test {
protected:
    // The move table words are written after the general match data, so they win wherever both
    // write the same address. Each of the four records then gets its slot number and its own
    // parameter block; the statistics tests change the attacker's style bits through that block.
    MatchSelect() {
        match_test::plant_match_data(rig.h);
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u32(w + wr::params, kParams + 0x40 * s);
        }
    }
    // The data slot and move are signed so that tests can pass -1. The slot owning the record and
    // the data slot supplying the move entry are independent.
    void select(uint32_t slot, int32_t data_slot, int32_t move) {
        rig.h.call(wrestler_select_move, {wrestler(slot), data_slot, move});
    }
    // Each slot has 32 bytes of bitmap, read as four 64-bit words. Move m is bit m % 64 of word m
    // / 64: move 189 is bit 61 of word 2, since 189 = 2 * 64 + 61.
    uint64_t used(uint32_t slot, uint32_t word) {
        return rig.h.read_u64(data::used_moves_bitmap + 32 * slot + 8 * word);
    }
    // A slot's record is 456 bytes: 57 categories of two 32-bit counters each. k must stay below
    // 57, because k = 57 already addresses the next slot's record.
    uint32_t first(uint32_t slot, uint32_t k) { return rig.h.read_u32(game::data::slot_stats + 456 * slot + 8 * k); }
    uint32_t second(uint32_t slot, uint32_t k) {
        return rig.h.read_u32(game::data::slot_stats + 456 * slot + 8 * k + 4);
    }
    MatchRig rig;
};

// Packs random fields, unpacks them through the tested function and compares every field at its
// offset in the record. The fixed seed makes a failing round repeatable, and the round number in
// the messages finds it.
TEST_F(MatchSelect, PackedEntriesUnpackFieldByField) {
    std::mt19937 gen(100);
    // The width must stay below 32, or the shift is undefined; the widest field asked for here is
    // the 26-bit flags.
    const auto bits = [&gen](uint32_t width) { return uint32_t(gen() & ((1u << width) - 1u)); };
    // Gives -32 to 31, exactly the range of a six-bit two's complement field, so packing loses
    // nothing.
    const auto s6 = [&gen] { return int8_t(int32_t(gen() % 64) - 32); };
    for (int n = 0; n < 200; ++n) {
        md::MoveFields f;
        f.id = uint16_t(bits(11)), f.defender_value = uint16_t(bits(12)), f.power = uint8_t(bits(6));
        f.attacker_gauge = s6(), f.defender_gauge = s6();
        f.b07 = uint8_t(bits(3)), f.b08 = uint8_t(bits(3)), f.part = uint8_t(bits(3)), f.target_part = uint8_t(bits(3));
        f.strike = uint8_t(bits(5)), f.b0C = uint8_t(bits(5)), f.b0D = uint8_t(bits(5)), f.b0E = uint8_t(bits(5));
        f.b0F = uint8_t(bits(3));
        f.damage[0] = uint8_t(bits(3)), f.damage[1] = uint8_t(bits(3)), f.damage[2] = uint8_t(bits(3));
        f.damage[3] = uint8_t(bits(4)), f.damage[4] = uint8_t(bits(4));
        f.b15 = uint8_t(bits(3)), f.b16 = s6(), f.follow_up = uint8_t(bits(8)), f.b18 = uint8_t(bits(6));
        f.b19 = uint8_t(bits(5)), f.b1A = uint8_t(bits(8)), f.b1B = uint8_t(bits(6));
        f.attacker_adjust = s6(), f.defender_adjust = s6(), f.flags = bits(26);
        md::PackedMove p = md::pack_move(f);
        // Bits no field takes are set too: they must not leak into a field.
        p.w[0] |= 0xE0000000u, p.w[3] |= 0x80000000u, p.w[5] |= 0xFFFE0000u;
        // The bits set above are the top three of word 0, the top one of word 3 and bits 17 to 31
        // of word 5. In word 0 they sit directly above the defender gauge, so a sign extension or
        // mask that is too wide would show up there.
        for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(kEntry + 4 * i, p.w[i]);
        // Offsets 0x1E and 0x1F lie between the last byte field and the flags word at 0x20. The
        // marker shows whether the unpacker writes into that gap.
        rig.h.write_u16(kDest + 0x1E, 0xBEEF);
        rig.h.call(move_entry_unpack, {kDest, kEntry});
        const auto u8 = [&](uint32_t off) { return rig.h.read_u8(kDest + off); };
        // Reads the stored byte as signed, so a field that was not sign-extended to eight bits
        // fails: -1 must be stored as 0xFF, not 0x3F.
        const auto s8 = [&](uint32_t off) { return int8_t(rig.h.read_u8(kDest + off)); };
        ASSERT_EQ(rig.h.read_u16(kDest + 0x00), f.id) << n;
        ASSERT_EQ(rig.h.read_u16(kDest + 0x02), f.defender_value) << n;
        ASSERT_EQ(u8(0x04), f.power);
        ASSERT_EQ(s8(0x05), f.attacker_gauge);
        ASSERT_EQ(s8(0x06), f.defender_gauge);
        const uint8_t bytes[] = {f.b07, f.b08, f.part, f.target_part, f.strike, f.b0C, f.b0D, f.b0E, f.b0F};
        // These nine fields fill consecutive bytes from 0x07 to 0x0F, so the array order is the
        // record layout and must not be rearranged.
        for (uint32_t i = 0; i < std::size(bytes); ++i) ASSERT_EQ(u8(0x07 + i), bytes[i]) << n << " +" << 7 + i;
        for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(u8(0x10 + i), f.damage[i]) << n;
        ASSERT_EQ(u8(0x15), f.b15);
        ASSERT_EQ(s8(0x16), f.b16);
        ASSERT_EQ(u8(0x17), f.follow_up);
        ASSERT_EQ(u8(0x18), f.b18);
        ASSERT_EQ(u8(0x19), f.b19);
        ASSERT_EQ(u8(0x1A), f.b1A);
        ASSERT_EQ(u8(0x1B), f.b1B);
        ASSERT_EQ(s8(0x1C), f.attacker_adjust);
        ASSERT_EQ(s8(0x1D), f.defender_adjust);
        ASSERT_EQ(rig.h.read_u16(kDest + 0x1E), 0xBEEF) << "not written";
        ASSERT_EQ(rig.h.read_u32(kDest + 0x20), f.flags);
    }
    // A signed field of 0x20..0x3F is negative: 0x3F is -1, 0x20 is -32.
    rig.h.write_u32(kEntry, 0x3Fu << 17 | 0x20u << 23);
    // Only word 0 was replaced; the other five still hold the last random round, so just the two
    // gauges are checked. Attacker gauge 0x3F at bit 17 becomes 0xFF, and defender gauge 0x20 at
    // bit 23 becomes 0xE0, which is -32.
    rig.h.call(move_entry_unpack, {kDest, kEntry});
    EXPECT_EQ(rig.h.read_u8(kDest + 5), 0xFF);
    EXPECT_EQ(rig.h.read_u8(kDest + 6), 0xE0);
}

TEST_F(MatchSelect, SelectionMarksMovesBelow190AndCountsCountedMovesTo29999) {
    const uint32_t w = wrestler(1);
    // Slot 1 selects from data slot 2, so the checks can tell the two apart: the entry comes from
    // data slot 2, while the mark and the count belong to slot 1.
    select(1, 2, 189);
    EXPECT_EQ(rig.h.read_u8(w + wr::data_slot), 2);
    EXPECT_EQ(rig.h.read_s16(w + wr::move_number), 189);
    // The planted entries carry the id 2 * move + data slot, here 380, so the stored id tells
    // which table entry was read.
    EXPECT_EQ(rig.h.read_u16(w + wr::move), 2 * 189 + 2) << "slot 2's entry";
    EXPECT_EQ(used(1, 2), uint64_t(1) << 61);
    // Word 2 of slot 2 is included because a mark made by data slot instead of by the wrestler's
    // own slot would land there.
    EXPECT_EQ(used(1, 0) | used(1, 1) | used(1, 3) | used(2, 2), 0u);
    // The tally is one 16-bit value per slot, so the offset 2 is slot 1's.
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 1) << "189 is counted";
    // 190 is the first number past the marking limit. Its bit would be bit 62 of word 2, hence the
    // exact comparison with the old word, but the move is still selected.
    select(1, 1, 190);
    EXPECT_EQ(rig.h.read_u16(w + wr::move), 2 * 190 + 1);
    EXPECT_EQ(used(1, 2), uint64_t(1) << 61) << "190 marks nothing";
    EXPECT_EQ(used(1, 3), 0u);
    // Moves 0 and 64 are both bit 0, in words 0 and 1, and so check the step from one word to the
    // next.
    select(1, 1, 0);
    select(1, 1, 64);
    EXPECT_EQ(used(1, 0), 1u);
    EXPECT_EQ(used(1, 1), 1u);
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 2) << "0 is counted, 64 is not";
    select(1, 1, 1);
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 2);
    // Starts one below the limit, so the next counted move reaches 29999 and the one after it must
    // leave the tally there.
    rig.h.write_u16(data::flagged_move_tally + 2, 29998);
    select(1, 1, 3);
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 29999);
    select(1, 1, 3);
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 29999);
    // A shared move: the own slot as data slot, no mark, no count.
    rig.h.write_u64(data::used_moves_bitmap + 32, 0);
    select(1, 1, 6);
    // Move 6 marked word 0 again, so the word is cleared once more; a bit found there afterwards
    // could only come from the shared move.
    rig.h.write_u64(data::used_moves_bitmap + 32, 0);
    rig.h.call(wrestler_select_common_move, {w, 5});
    EXPECT_EQ(rig.h.read_u8(w + wr::data_slot), 1);
    EXPECT_EQ(rig.h.read_s16(w + wr::move_number), 5);
    // The planted shared entries have ids from 1000 up, which keeps them apart from the slots' own
    // ids: 1000 + 5 here.
    EXPECT_EQ(rig.h.read_u16(w + wr::move), 1005);
    EXPECT_EQ(used(1, 0), 0u);
    EXPECT_EQ(rig.h.read_s16(data::flagged_move_tally + 2), 29999);
}

// Selects move 7 as a known state, then tries numbers on both sides of each range. A refused
// selection must leave move number, entry id and data slot alone together, so that the record does
// not mix two moves.
TEST_F(MatchSelect, NumbersOutsideTheTablesSelectNothing) {
    const uint32_t w = wrestler(0);
    select(0, 0, 7);
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(rig.h.read_s16(w + wr::move_number), 7) << what;
        EXPECT_EQ(rig.h.read_u16(w + wr::move), 14) << what;
        EXPECT_EQ(rig.h.read_u8(w + wr::data_slot), 0) << what;
    };
    // 222 is the first number past the table, whose moves run from 0 to 221.
    select(0, 0, 222);
    unchanged("move 222");
    select(0, 0, -1);
    unchanged("move -1");
    select(0, 4, 1);
    unchanged("data slot 4");
    select(0, -1, 1);
    unchanged("data slot -1");
    rig.h.call(wrestler_select_common_move, {w, -3});
    unchanged("shared move -3");
    rig.h.call(wrestler_select_common_move, {w, 885});
    unchanged("shared move past the end of memory");
    // The only mark is bit 7 from the first selection, 0x80 in word 0, so a refused number leaves
    // no mark either.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(used(0, i), i == 0 ? 0x80u : 0u);
}

// The variant returned is the attacker's move number plus the defender's two bits for the entry id
// plus 1. With move number 100 the results lie between 101 and 104.
TEST_F(MatchSelect, ReactionVariantsFromTheDefendersTwoBitsPerId) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    rig.h.write_u16(a + wr::move_number, 100);
    // Slot 1's bits for id i are (i + 1) % 4.
    for (uint16_t id : {0, 1, 2, 3, 5, 383}) {
        // A byte holds four ids, and 96 bytes per slot make 384. Ids 0 to 3 cover each position in
        // the first byte, 5 lies in the second and 383 is the last one. Id 2 has bits 3 and gives
        // 104; id 383 has bits 0 and gives 101.
        rig.h.write_u16(a + wr::move, id);
        rig.h.call(act_reaction_variant, {a, d});
        EXPECT_EQ(rig.h.v0_s32(), 100 + (id + 1) % 4 + 1) << id;
    }
    // Byte 1 of slot 1's table holds ids 4 to 7, with the lowest id in the lowest bits. 0xC0
    // therefore sets only id 7, and the result is 100 + 3 + 1.
    rig.h.write_u8(data::slot_reaction_table + 96 + 1, 0xC0); // id 7: bits 3
    rig.h.write_u16(a + wr::move, 7);
    rig.h.call(act_reaction_variant, {a, d});
    EXPECT_EQ(rig.h.v0_s32(), 104);
    // Past the 96-byte table: variant 1.
    rig.h.write_u16(a + wr::move, 384);
    rig.h.call(act_reaction_variant, {a, d});
    EXPECT_EQ(rig.h.v0_s32(), 101);
    // Id 7 gave 104 for slot 1 a moment ago, so 101 now comes from the slot number being out of
    // range and not from the id.
    rig.h.write_u8(d + wr::slot, 9);
    rig.h.write_u16(a + wr::move, 7);
    rig.h.call(act_reaction_variant, {a, d});
    EXPECT_EQ(rig.h.v0_s32(), 101);
}

// Runs the follow-up of a pair by end pose, move flags and follow-up code, and checks the calls
// made and the record fields written. A result of 1 means a follow-up was started, 0 that there
// was none.
TEST_F(MatchSelect, FollowUpsByEndPoseFlagsAndCode) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    const std::string ha = match_test::hex(a), hd = match_test::hex(d);
    for (uint32_t f : {wrestler_set_action, wrestler_change_action, wrestler_set_motion, wrestler_apply_motion_end,
                       wrestler_apply_end_posture})
        rig.fake(f);
    // A spy records the call and still runs the real function, unlike the fakes above. Code 83
    // below needs that, since it checks the move number the selection stores.
    rig.spy(wrestler_select_move);
    // Sets every input anew and drops the recorded calls, so each check sees one follow-up only.
    // The attacker's word at 0x24 is not reset here; cases that check it afterwards clear it
    // themselves.
    const auto follow = [&](uint8_t pose, uint8_t code, uint32_t flags, uint32_t d_state = 0) {
        rig.h.write_u8(a + wr::end_pose, pose);
        rig.h.write_u8(a + 0x397, code);
        rig.h.write_u32(a + 0x3A0, flags);
        rig.h.write_u32(d + 0x24, d_state);
        rig.h.write_u32(a + wr::flags_low, 0x041C0001u);
        rig.h.write_u32(d + wr::flags_low, 0x001C0002u);
        rig.clear();
        rig.h.call(act_pair_follow_up, {a, d});
        return rig.h.v0_s32();
    };
    // Arguments are recorded in hexadecimal without a prefix: \",40)\" is action 64.
    const auto actions = [&] { return rig.calls_of({"wrestler_set_action", "wrestler_change_action"}); };
    // End pose 5 with code 0: actions 64/65, whatever the flags.
    EXPECT_EQ(follow(5, 0, 0x3C00, 0x2), 1);
    EXPECT_EQ(actions(),
              (std::vector<std::string>{"wrestler_set_action(" + ha + ",40)", "wrestler_set_action(" + hd + ",41)"}));
    EXPECT_EQ(
        rig.calls_of({"wrestler_set_motion"}),
        (std::vector<std::string>{"wrestler_set_motion(" + ha + ",136E,1)", "wrestler_set_motion(" + hd + ",136F,1)"}));
    EXPECT_EQ(rig.h.read_u32(a + 0x24), 0x8Au);
    // The defender's state 0x2 gives the longer counter of 90; the same follow-up with state 0
    // gives 60 below.
    EXPECT_EQ(rig.h.read_s16(a + wr::counter), 90);
    // The bits 0x001C0000 are cleared in both records and the others kept. The attacker's
    // 0x04000000 survives here, but is cleared too when a code ends the attacker alone.
    EXPECT_EQ(rig.h.read_u32(a + wr::flags_low), 0x04000001u);
    EXPECT_EQ(rig.h.read_u32(d + wr::flags_low), 0x00000002u);
    EXPECT_EQ(follow(5, 0, 0, 0), 1);
    EXPECT_EQ(rig.h.read_s16(a + wr::counter), 60);
    // Paired flags: 55/56, or 57/58 with 0x400; the defender takes the move's two values.
    rig.h.write_u16(a + 0x382, 0x123);
    // 0xF0 is a signed byte, -16, and must be sign-extended when it goes into the defender's
    // 16-bit field. Read as unsigned it would arrive as 240.
    rig.h.write_u8(a + 0x398, 0xF0);
    // With pose and code both 0, the flags alone decide. 0x0800 gives actions 0x37 and 0x38, which
    // are 55 and 56.
    EXPECT_EQ(follow(0, 0, 0x0800), 1);
    EXPECT_EQ(actions(), (std::vector<std::string>{"wrestler_change_action(" + ha + ",37)",
                                                   "wrestler_change_action(" + hd + ",38)"}));
    EXPECT_EQ(rig.h.read_u16(d + 0x3A), 0x123);
    EXPECT_EQ(rig.h.read_s16(d + 0x3C), -16);
    EXPECT_EQ(follow(0, 0, 0x0400), 1);
    EXPECT_EQ(actions(), (std::vector<std::string>{"wrestler_change_action(" + ha + ",39)",
                                                   "wrestler_change_action(" + hd + ",3A)"}));
    // No follow-up.
    EXPECT_EQ(follow(0, 0, 0), 0);
    EXPECT_EQ(actions(), std::vector<std::string>{});
    // Codes: 123..126 end the attacker alone; 136..144 a pair value; 83..98 and others a move.
    EXPECT_EQ(follow(0, 124, 0), 1);
    EXPECT_EQ(actions(), std::vector<std::string>{"wrestler_change_action(" + ha + ",1E)"});
    EXPECT_EQ(rig.h.read_u32(a + wr::flags_low), 0x00000001u);
    EXPECT_EQ(rig.h.read_u8(a + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_s16(a + wr::phase), 1);
    EXPECT_EQ(follow(0, 125, 0), 1);
    EXPECT_EQ(actions(), std::vector<std::string>{"wrestler_change_action(" + ha + ",7)"});
    // Code 141 stores the pair value 8 and starts actions 83 and 84 (0x53 and 0x54). No move is
    // selected on this path, as the empty call list below confirms.
    EXPECT_EQ(follow(0, 141, 0), 1);
    EXPECT_EQ(rig.h.read_u16(a + 0x30), 8);
    EXPECT_EQ(actions(), (std::vector<std::string>{"wrestler_change_action(" + ha + ",53)",
                                                   "wrestler_change_action(" + hd + ",54)"}));
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}), std::vector<std::string>{});
    // Cleared so that the value read after the call comes from this case alone: code 83 sets 0x10
    // there, while code 99 leaves it 0.
    rig.h.write_u32(a + 0x24, 0);
    EXPECT_EQ(follow(0, 83, 0), 1);
    // The code itself is the move number: 0x53 is 83, which the spied function then stores in the
    // record.
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}),
              std::vector<std::string>{"wrestler_select_move(" + ha + ",0,53)"});
    EXPECT_EQ(rig.h.read_s16(a + wr::move_number), 83);
    EXPECT_EQ(rig.h.read_u32(a + 0x24), 0x10u);
    EXPECT_EQ(actions(), (std::vector<std::string>{"wrestler_change_action(" + ha + ",44)",
                                                   "wrestler_change_action(" + hd + ",45)"}));
    // The motions of the selected move's steps 0 and 1.
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}).size(), 2u);
    rig.h.write_u32(a + 0x24, 0);
    EXPECT_EQ(follow(0, 99, 0), 1);
    EXPECT_EQ(rig.h.read_u32(a + 0x24), 0u);
    // A code outside 83 to 98 starts actions 78 and 79 instead of 68 and 69.
    EXPECT_EQ(actions(), (std::vector<std::string>{"wrestler_change_action(" + ha + ",4E)",
                                                   "wrestler_change_action(" + hd + ",4F)"}));
}

// ---- statistics ----

// The categories the rules give move m for an attacker with style bits s, as lists.
struct Expected {
    // 57 stands for no category; real ones run from 0 to 56.
    int attacker = 57, defender = 57;
};
// Works out the expected categories without calling the tested code. Style rules come first, then
// the lists that hold for every style. Move 33 gives 8 for the attacker alone with style bit 0x1,
// and 11 and 25 without it.
Expected expected(int m, uint32_t s) {
    Expected e;
    const auto among = [m](std::initializer_list<int> l) {
        for (int v : l)
            if (v == m) return true;
        return false;
    };
    // The clear bit is not simply another category for the same ten moves. Only 33, 38 and 43
    // count then; 35, for example, stays at 57 for both.
    if (s & 1) {
        if (among({33, 35, 38, 40, 43, 45, 48, 50, 53, 55})) e.attacker = 8;
    } else if (among({33, 38, 43})) {
        e = {11, 25};
    }
    // With bit 0x2 set only the attacker gets a category; with it clear, moves 0 to 3 count for
    // the defender as well. Moves 4 to 6 count only with the bit set, and 120 changes from 0 to 1
    // when it is clear.
    if (s & 2) {
        if (among({118, 119, 120, 121})) e.attacker = 0;
        if (among({0, 1, 2, 3})) e.attacker = 1;
        if (m == 4) e.attacker = 2;
        if (among({5, 6})) e.attacker = 3;
    } else {
        if (among({0, 1, 2, 3})) e = {10, 24};
        if (among({118, 119})) e.attacker = 0;
        if (among({120, 121})) e.attacker = 1;
    }
    if (among({8, 13})) e = {10, 24};
    if (among({18, 23, 28})) e = {11, 25};
    // A d of -1 leaves the defender's category as it is. That is 57 for all these moves, because
    // none of them appears in the rules above.
    struct Listed {
        std::vector<int> moves;
        int a, d;
    };
    const Listed listed[] = {
        {{58, 183}, 12, -1},
        {{61, 62, 63, 64}, 13, 26},
        {{65, 66, 67, 68}, 14, 27},
        {{69, 184}, 15, -1},
        {{78, 79}, 16, -1},
        {{80, 81}, 17, -1},
        {{83}, 19, 28},
        {{88, 93, 98}, 20, 29},
        {{103, 104}, 21, -1},
        {{105}, 22, 39},
        {{106}, 23, 40},
        {{107, 108, 109, 110, 111}, 56, 56},
        {{122}, 2, -1},
        {{123, 124}, 3, -1},
        {{125}, 4, -1},
        {{126}, 5, -1},
        {{128}, 6, -1},
        {{145}, 52, -1},
        {{148, 149, 150, 153, 174}, 55, -1},
        {{154, 155}, 43, -1},
        {{156}, 44, -1},
        {{157}, 7, -1},
        {{158, 159}, 41, 31},
        {{162, 163}, 42, 32},
        {{166, 167, 168, 169, 170, 171, 181, 182}, 45, -1},
        {{172, 173}, 46, -1},
        {{175}, 47, -1},
        {{176}, 49, -1},
        {{177}, 48, -1},
        {{178, 179}, 50, -1},
        {{180}, 51, -1},
    };
    // Each move is in at most one row, so the order of the rows does not matter. A move added to
    // two rows would silently take the later one.
    for (const Listed& l : listed) {
        for (int v : l.moves) {
            if (v != m) continue;
            e.attacker = l.a;
            if (l.d >= 0) e.defender = l.d;
        }
    }
    return e;
}

TEST_F(MatchSelect, EveryMoveNumberCountsItsCategories) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    for (uint32_t s : {0u, 1u, 2u, 3u}) {
        // Bit 0x4 is set along with every style and has no part in the expected rules, so it must
        // not change a category.
        rig.h.write_u32(kParams + 0x24, s | 0x4u);
        for (int m = 0; m < 222; ++m) {
            rig.h.fill(game::data::slot_stats, 456 * 2, 0);
            rig.h.write_u16(a + wr::move_number, uint16_t(m));
            // Kind 0 takes the categories from the attacker's move number; the next test uses 57
            // for categories by action and other values as the category itself.
            rig.h.call(stats_count_move, {a, d, 0});
            const Expected e = expected(m, s);
            const std::string at = "move " + std::to_string(m) + " style " + std::to_string(s);
            // The halfword at 0x37C keeps the last category, 57 for none. The received counters
            // later read the defender's to know what to count.
            ASSERT_EQ(rig.h.read_s16(a + 0x37C), e.attacker) << at;
            ASSERT_EQ(rig.h.read_s16(d + 0x37C), e.defender) << at;
            uint32_t sum = 0;
            // Adds up both counters of every category in both records. A total equal to the number
            // of expected categories rules out stray counts, including any in the second counters.
            for (uint32_t k = 0; k < 57; ++k) sum += first(0, k) + first(1, k) + second(0, k) + second(1, k);
            ASSERT_EQ(sum, uint32_t(e.attacker != 57) + uint32_t(e.defender != 57)) << at;
            // Without this test, category 57 would read the first counter of the next slot's
            // record.
            if (e.attacker != 57) {
                ASSERT_EQ(first(0, uint32_t(e.attacker)), 1u) << at;
            }
            if (e.defender != 57) {
                ASSERT_EQ(first(1, uint32_t(e.defender)), 1u) << at;
            }
        }
    }
    // Move 33 by style bit 0x1; 122 counts 2 whatever the style; 127 counts nothing.
    struct Case {
        int16_t move;
        uint32_t style;
        int a, d;
    };
    const Case cases[] = {{33, 1, 8, 57}, {33, 0, 11, 25}, {122, 0, 2, 57}, {122, 3, 2, 57}, {127, 0, 57, 57}};
    for (const Case& c : cases) {
        rig.h.fill(game::data::slot_stats, 456 * 2, 0);
        rig.h.write_u32(kParams + 0x24, c.style);
        rig.h.write_u16(a + wr::move_number, uint16_t(c.move));
        rig.h.call(stats_count_move, {a, d, 0});
        EXPECT_EQ(rig.h.read_s16(a + 0x37C), c.a) << c.move;
        EXPECT_EQ(rig.h.read_s16(d + 0x37C), c.d) << c.move;
        for (uint32_t k = 0; k < 57; ++k) {
            EXPECT_EQ(first(0, k), uint32_t(int(k) == c.a)) << c.move << " " << k;
            EXPECT_EQ(first(1, k), uint32_t(int(k) == c.d)) << c.move << " " << k;
        }
    }
}

TEST_F(MatchSelect, KindsByActionExplicitOrRefused) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    // Plants 99 in both last-category fields, so a field that was not written can be told from one
    // set to 57. A def of 0 means no defender.
    const auto count = [&](uint32_t def, int32_t kind) {
        rig.h.write_u16(a + 0x37C, 99);
        rig.h.write_u16(d + 0x37C, 99);
        rig.h.call(stats_count_move, {a, def, kind});
    };
    struct Case {
        int16_t action;
        int a, d;
    };
    const Case cases[] = {{66, 18, 18}, {10, 9, 57},  {12, 9, 57},  {14, 9, 57}, {33, 53, 57},
                          {35, 53, 57}, {34, 54, 57}, {41, 57, 57}, {11, 57, 57}};
    for (const Case& c : cases) {
        rig.h.fill(game::data::slot_stats, 456 * 2, 0);
        rig.h.write_u16(a + wr::action, uint16_t(c.action));
        // Kind 57 chooses by action: 66 counts category 18 for both, 10 counts 9 for the attacker
        // alone, and 41 counts nothing but still stores 57 in both fields.
        count(d, 57);
        EXPECT_EQ(rig.h.read_s16(a + 0x37C), c.a) << c.action;
        EXPECT_EQ(rig.h.read_s16(d + 0x37C), c.d) << c.action;
        if (c.a != 57) {
            EXPECT_EQ(first(0, uint32_t(c.a)), 1u);
        }
        if (c.d != 57) {
            EXPECT_EQ(first(1, uint32_t(c.d)), 1u);
        }
    }
    // An explicit category counts for the attacker; the defender gets none. Without a defender
    // nothing of it is touched.
    rig.h.fill(game::data::slot_stats, 456 * 2, 0);
    count(d, 30);
    EXPECT_EQ(first(0, 30), 1u);
    EXPECT_EQ(rig.h.read_s16(d + 0x37C), 57);
    count(0, 30);
    EXPECT_EQ(first(0, 30), 2u);
    EXPECT_EQ(rig.h.read_s16(d + 0x37C), 99);
    // Kinds outside 0..57 write nothing, not even the last category.
    for (int32_t kind : {58, -1, 1000}) {
        count(d, kind);
        EXPECT_EQ(rig.h.read_s16(a + 0x37C), 99) << kind;
    }
    // The records were last cleared before the two explicit counts, so category 30 holds 2 and
    // everything else must be 0. An attacker count in category 57 would show up as slot 1's
    // category 0.
    for (uint32_t k = 0; k < 57; ++k) EXPECT_EQ(first(0, k) + first(1, k), k == 30 ? 2u : 0u) << k;
    EXPECT_EQ(rig.h.read_u32(game::data::slot_stats + 456 * 2), 0u) << "the next slot's record";
}

// The attacker's record supplies the move number, but the counts and the last category go to the
// defender. Moves 118 to 121 give 33, 123 and 124 give 34, and 125, 126 and 128 give 35.
TEST_F(MatchSelect, ReceivedCountsTotalsAndSaturatedCounters) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    struct Case {
        int16_t move;
        int k;
    };
    const Case cases[] = {{118, 33}, {121, 33}, {122, 57}, {123, 34}, {124, 34}, {125, 35},
                          {126, 35}, {127, 57}, {128, 35}, {129, 57}, {0, 57}};
    for (const Case& c : cases) {
        rig.h.fill(game::data::slot_stats + 456, 456, 0);
        rig.h.write_u16(a + wr::move_number, uint16_t(c.move));
        rig.h.call(stats_count_received_move, {a, d});
        EXPECT_EQ(rig.h.read_s16(d + 0x37C), c.k) << c.move;
        if (c.k != 57) {
            EXPECT_EQ(first(1, uint32_t(c.k)), 1u) << c.move;
        }
    }
    // Confirmed: the second counter; the total of 33..35 in category 36's first counter.
    rig.h.fill(game::data::slot_stats + 456, 456, 0);
    rig.h.write_u32(game::data::slot_stats + 456 + 8 * 33 + 4, 5);
    rig.h.write_u32(game::data::slot_stats + 456 + 8 * 34 + 4, 0xFFFFFFFF);
    rig.h.write_u16(d + 0x37C, 34);
    // The second counter of the last category is raised first, then the total is formed. Category
    // 34 is already full and stays so, while the total may wrap: 5 + 0xFFFFFFFF leaves 4 in 32
    // bits.
    rig.h.call(stats_count_received_total, {d});
    EXPECT_EQ(second(1, 34), 0xFFFFFFFFu) << "saturated";
    EXPECT_EQ(first(1, 36), 4u) << "5 + 0xFFFFFFFF + 0, as a 32-bit sum";
    rig.h.write_u16(d + 0x37C, 35);
    rig.h.call(stats_count_received_total, {d});
    // Category 35 has gone from 0 to 1, so the sum is 5 + 0xFFFFFFFF + 1, which wraps to 5. The
    // total is formed anew on each call; adding to the old 4 would have given 9.
    EXPECT_EQ(first(1, 36), 5u);
    // Raises the second counter of the last category, still 35, from 1 to 2.
    rig.h.call(stats_count_received, {d});
    EXPECT_EQ(second(1, 35), 2u);
    // Last category none or outside the record: nothing.
    for (int16_t k : {57, 58, -1}) {
        rig.h.write_u16(d + 0x37C, uint16_t(k));
        rig.h.call(stats_count_received, {d});
        rig.h.call(stats_count_received_total, {d});
    }
    EXPECT_EQ(second(1, 35), 2u);
    EXPECT_EQ(rig.h.read_u32(game::data::slot_stats + 456 * 2), 0u);
    // A first counter at its largest value stays there.
    rig.h.write_u32(game::data::slot_stats + 8 * 30, 0xFFFFFFFF);
    // A full counter stops only the count; the last category is still set to 30.
    rig.h.call(stats_count_move, {a, 0u, 30});
    EXPECT_EQ(first(0, 30), 0xFFFFFFFFu);
    EXPECT_EQ(rig.h.read_s16(a + 0x37C), 30);
}

} // namespace
