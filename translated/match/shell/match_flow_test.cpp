// The match flow on records of our own: the start of a match from set-up blocks of every rule,
// the phase machine frame by frame, the wrestler update's order and input, the CPU AI's pass
// behind a behaviour table of fakes, and the presentation before the fight with its skips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "../flow.hpp"
#include "../hud_anim.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;
namespace ar = match::ai_rec;

// Byte offset in a wrestler record of the word set-up fills with the address of the slot's
// parameter block; for slot 0 that is data::slot_params itself.
constexpr uint32_t kParamsWord = 0x35C;

uint32_t low(MatchRig& rig, uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_low); }
uint32_t high(MatchRig& rig, uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_high); }
// Replaces the whole low word instead of adding bits, so setting one flag clears the others, the
// CPU bit 0x1 included.
void set_low(MatchRig& rig, uint32_t s, uint32_t v) { rig.h.write_u32(wrestler(s) + wr::flags_low, v); }

// A set-up block: selections (-1 unused), pad words, rule and option words, attribute bytes.
struct Block {
    // The low byte is the character number and the byte above it the costume: 0x102 is character 1
    // in costume 1.
    int32_t selection[4] = {1, 2, -1, -1};
    // A pad word is the port number plus one, so 3 reads port 2, and 0 gives the slot no pad at
    // all.
    int32_t pad[4] = {1, 0, 0, 0};
    uint16_t rules = kRuleSingles, options = 0;
};
// Writes the set-up block alone. The wrestler records keep their old contents until
// match_setup_wrestlers runs, so a test that skips set-up has to fill the record fields it needs
// itself.
void plant(MatchRig& rig, const Block& s) {
    for (uint32_t k = 0; k < 4; ++k) {
        rig.h.write_u32(game::data::slot_character + 4 * k, uint32_t(s.selection[k]));
        rig.h.write_u32(game::data::slot_pad + 4 * k, uint32_t(s.pad[k]));
        // Apart from byte 6 the values differ by slot and by position, so a copy from the wrong
        // place shows up. Slot 0 gets 1 to 6, 0, 8 and slot 1 gets 0x11 to 0x16, 1, 0x18. Byte 6
        // holds flag bits and is kept small for that reason.
        for (uint32_t b = 0; b < 8; ++b)
            rig.h.write_u8(game::data::slot_attr + 8 * k + b, uint8_t(b == 6 ? k & 3 : 0x10 * k + b + 1));
    }
    rig.h.write_u16(game::data::rule_flags, s.rules);
    rig.h.write_u16(game::data::option_flags, s.options);
}

// Fixture for the flow tests: match data is planted in the rig's memory, the surrounding services
// become fakes and the routine under test is run through rig.h.call. A test then checks memory and
// the rig's log of calls. A fake registered later for the same routine replaces the earlier one,
// which is how single tests give a service behaviour of its own.
class MatchFlow : public ::testing::Test {
protected:
    MatchFlow() {
        match_test::plant_match_data(rig.h);
        // The services the flow reaches and the routines of the action system stay fakes unless a test says.
        for (uint32_t a : {wrestler_health_regen_tick, wrestler_gauge_update, props_reset_requests, props_move_loose,
                           props_apply_requests, wrestler_copy_part_vectors, wrestler_motion_tick_all, hud_count_hide,
                           hud_digit_count_clear, random_init, wrestler_measure_to, wrestler_turn_toward,
                           hud_banner_show, results_rate_match})
            rig.fake(a);
        // Makes chance repeatable: each draw returns next_draw, which keeps its value until a test
        // changes it, and draws counts how many were taken.
        rig.fake(random_draw, [this](uint8_t*, RegisterContext* ctx) {
            ++draws;
            set_result_u32(ctx, uint32_t(next_draw));
        });
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls()) out.push_back(c.substr(0, c.find('(')));
        return out;
    }
    // GoogleTest builds a new fixture object for each TEST_F, so memory, fakes and the log do not
    // carry over between tests. They do carry over between the cases looped inside one test.
    MatchRig rig;
    int32_t next_draw = 0;
    int draws = 0;
};

// ---- match start ----

TEST_F(MatchFlow, SetUpsOfEveryRuleGiveFlagsPointsTargetsPartnersAndCpuBits) {
    struct Want {
        // Expected low word: 0x1 marks a CPU wrestler, 0x2 is missing from partners who wait
        // outside, and 0x20000000 appears in this table just where the rule word holds the slot's
        // side bit.
        uint32_t low;
        float x, z;
        uint8_t target, partner;
    };
    struct Case {
        const char* what;
        Block s;
        Want w[4];
    };
    // CPU bits 1 << s and side bits 0x10 << s of the rule word (our data); partner 0xAA where the rule sets none.
    const Case cases[] = {
        {"one-on-one, slot 1 on the CPU's bit, slot 0 on side A",
         {{1, 2, -1, -1}, {1, 0, 0, 0}, uint16_t(kRuleSingles | 0x2 | 0x10), 0},
         {{0x20000006, -100, 0, 1, 0xAA}, {0x7, 100, 0, 0, 0xAA}, {0x6, 0, -100, 3, 0xAA}, {0x6, 0, 100, 2, 0xAA}}},
        {"every wrestler, four in the ring",
         {{1, 2, 3, 4}, {1, 2, 3, 4}, kRuleEveryone, 0},
         {{0x6, -100, -100, 3, 0xAA}, {0x6, 100, -100, 2, 0xAA}, {0x6, 100, 100, 1, 0xAA}, {0x6, -100, 100, 0, 0xAA}}},
        {"team, four in the ring",
         {{1, 2, 3, 4}, {1, 2, 3, 4}, kRuleTeam, kOptionFourInRing},
         {{0x6, -100, 0, 2, 1}, {0x6, -180, 40, 3, 0}, {0x6, 100, 0, 0, 3}, {0x6, 180, -40, 1, 2}}},
        {"team, partners outside: the second of each side only in the ring",
         {{1, 2, 3, 4}, {1, 2, 3, 4}, kRuleTeam, 0},
         {{0x6, -100, 0, 2, 1}, {0x4, -180, 40, 2, 0}, {0x6, 100, 0, 0, 3}, {0x4, 180, -40, 0, 2}}},
        {"team with slot 3 unused: slot 2 alone at slot 1's one-on-one point",
         {{1, 2, 3, -1}, {1, 2, 3, 0}, kRuleTeam, kOptionFourInRing},
         {{0x6, -100, 0, 2, 1}, {0x6, -180, 40, 2, 0}, {0x6, 100, 0, 0, 2}, {0x6, 180, -40, 1, 2}}},
        {"team, partners on one pad: the waiting one is the CPU's",
         {{1, 2, 3, 4}, {1, 1, 2, 3}, kRuleTeam, 0},
         {{0x6, -100, 0, 2, 1}, {0x5, -180, 40, 2, 0}, {0x6, 100, 0, 0, 3}, {0x4, 180, -40, 0, 2}}},
        {"team four in the ring, partners on one pad: the odd slot is the CPU's",
         {{1, 2, 3, 4}, {1, 1, 3, 3}, kRuleTeam, kOptionFourInRing},
         {{0x6, -100, 0, 2, 1}, {0x7, -180, 40, 3, 0}, {0x6, 100, 0, 0, 3}, {0x7, 180, -40, 1, 2}}},
    };
    // The cases share one rig, so whatever set-up may leave unwritten has to be put back to a
    // known value before each call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(rig, c.s);
        for (uint32_t s = 0; s < 4; ++s) {
            // The planted byte 6 holds the slot number, whose low bits are the carried flags. Left
            // in place they would add bits to the low words compared below.
            rig.h.write_u8(game::data::slot_attr + 8 * s + 6, 0);
            // A marker that set-up is expected to leave alone outside the team rule; finding 0xAA
            // afterwards proves the partner byte was not written.
            rig.h.write_u8(wrestler(s) + wr::watched, 0xAA);
            rig.h.fill(wrestler(s) + wr::position, 12, 0);
            // 0xFF is not a slot, so a target that set-up failed to write cannot pass for a right
            // answer from the case before.
            rig.h.write_u8(wrestler(s) + wr::target, 0xFF);
        }
        rig.spy(vec_polar_xz);
        // Empties the call log, so that the count of four angle calls below belongs to this case
        // alone.
        rig.clear();
        rig.h.call(match_setup_wrestlers);
        for (uint32_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const uint32_t w = wrestler(s);
            // Unused slots are checked as well: in the one-on-one case slots 2 and 3 still get
            // flags, points and each other as targets.
            EXPECT_EQ(low(rig, s), c.w[s].low);
            EXPECT_EQ(rig.h.read_f32(w + wr::position), c.w[s].x);
            EXPECT_EQ(rig.h.read_f32(w + wr::position + 8), c.w[s].z);
            EXPECT_EQ(rig.h.read_u8(w + wr::target), c.w[s].target);
            EXPECT_EQ(rig.h.read_u8(w + wr::watched), c.w[s].partner);
            // An unused slot keeps character -1, the value by which match_judge leaves it out.
            EXPECT_EQ(rig.h.read_s16(w + wr::character), int16_t(c.s.selection[s]));
        }
        // Each wrestler faces its target: the angle from its position to the target's.
        EXPECT_EQ(rig.calls_of({"vec_polar_xz"}).size(), 4u);
    }
}

// Follows the lasting values both ways: set-up spreads the attribute bytes over the records, and
// the end of the results gathers them into the block again. The two orders have to mirror each
// other, or a value would come back in another byte.
TEST_F(MatchFlow, SetUpFillsTheRecordsAndCopyBackAfterTheResultsReturnsAllEightAttributeBytes) {
    Block s;
    plant(rig, s);
    rig.h.write_u8(game::data::slot_attr + 6, 0x3); // both carried flags of slot 0
    rig.h.write_u8(game::data::slot_attr + 8 + 6, 0x0);
    // Taken after byte 6 was edited and before set-up runs, so it is exactly what the copy back
    // has to reproduce.
    std::vector<uint8_t> before = rig.h.read_block(game::data::slot_attr, 32);
    // Left-over statistics in all four slots; set-up must zero them even for slots that this
    // one-on-one block does not use.
    for (uint32_t s2 = 0; s2 < 4; ++s2) rig.h.write_u32(game::data::slot_stats + setup::kSlotStatsBytes * s2 + 8, 77);
    rig.h.write_u8(game::data::result_ratings + 9, 5);
    // The word is two 16-bit levels with the high half first: 0x0009 belongs to slot 0 and 0x0001
    // follows it.
    rig.h.write_u32(game::data::cpu_level, 0x00090001); // slot 0's level 9 is refused to 1
    next_draw = 7;
    rig.h.fill(data::hit_radius_table, 4 * kHitRadiusRowBytes, 0x42); // the last match's radii
    rig.h.call(match_setup_wrestlers);
    // The hit search may run before the radii are measured again: it finds none left over.
    EXPECT_EQ(rig.h.read_block(data::hit_radius_table, 4 * kHitRadiusRowBytes),
              std::vector<uint8_t>(4 * kHitRadiusRowBytes, 0));

    const uint32_t w = wrestler(0);
    // Attribute byte 0 of slot 0, planted as 0x10 * 0 + 0 + 1 = 1, becomes both the health and its
    // maximum.
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 1);
    EXPECT_EQ(rig.h.read_s16(w + wr::max_health), 1);
    // The parts are not in the block's order: 2, 5, 3, 4, 6 are attribute bytes 1, 4, 2, 3 and 5,
    // each planted as its index plus one.
    EXPECT_EQ(rig.h.read_block(w + wr::body_parts, 5), (std::vector<uint8_t>{2, 5, 3, 4, 6}));
    EXPECT_EQ(rig.h.read_u8(data::slot_carry_byte), 8);
    EXPECT_EQ(rig.h.read_s16(w + wr::gauge), 50);
    EXPECT_EQ(rig.h.read_f32(w + wr::height), 90.0f);
    // 255 stands for nobody in both follower bytes.
    EXPECT_EQ(rig.h.read_u8(w + wr::follower), 255);
    EXPECT_EQ(rig.h.read_u8(w + wr::follower + 1), 255);
    EXPECT_EQ(rig.h.read_u32(w + kParamsWord), data::slot_params);
    EXPECT_EQ(high(rig, 0), 0x10000u);
    // This bit comes from the carried flags: with byte 6 at 0 the one-on-one case of the test
    // above has slot 0 without it.
    EXPECT_EQ(low(rig, 0) & 0x40000000u, 0x40000000u);
    // Offset 6 is slot 3's 16-bit entry. The strike memory and statistics checks below also take
    // slot 3, showing that the tables are filled for unused slots too.
    EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate + 6), 30);
    EXPECT_EQ(rig.h.read_f32(data::strike_memory + 64 * 3 + 56), 150.0f);
    EXPECT_EQ(rig.h.read_s16(data::strike_memory + 64 * 3 + 60), 15);
    EXPECT_EQ(rig.h.read_u32(game::data::slot_stats + setup::kSlotStatsBytes * 3 + 8), 0u);
    EXPECT_EQ(rig.h.read_u8(game::data::result_ratings + 9), 0);
    // Two bytes on is slot 1's starting health: 0x10 * 1 + 0 + 1 = 0x11.
    EXPECT_EQ(rig.h.read_s16(data::start_health + 2), 0x11);
    // The AI: the level refused back to 1, the skill its base plus draw 7 mod 60 minus 30.
    EXPECT_EQ(rig.h.read_s16(game::data::cpu_level), 1);
    // The base is looked up by the level after its refusal, 1, not by the planted 9. With a draw
    // of 7 the skill is the base minus 23.
    EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::skill), md::kSkillBase[1] + 7 - 30);

    // The results' end writes the lasting values back the same way, whatever they became.
    rig.h.fill(game::data::slot_attr, 32, 0xEE);
    // Keeps the phase update from running the wrestlers, which could change the very values whose
    // return is checked.
    rig.fake(wrestlers_update_all);
    rig.h.write_u8(data::match_phase, 7);
    // One frame short of the limit, so a single update ends the results without any button.
    rig.h.write_u32(data::results_timer, 899);
    rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_block(game::data::slot_attr, 32), before);
    // The copy back and the finished flag belong to the same update.
    EXPECT_EQ(rig.h.read_u8(data::match_state_flags) & kEndFinished, kEndFinished);
    // After a pause-menu end the block keeps what it has.
    rig.h.fill(game::data::slot_attr, 32, 0xEE);
    // With this word set the same update leaves the block alone, so the 0xEE filling has to
    // survive.
    rig.h.write_u16(data::ended_from_pause, 1);
    rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_block(game::data::slot_attr, 32), std::vector<uint8_t>(32, 0xEE));
}

// Each slot used loads four files, one each for parameters, moves, animation map and reactions,
// after one shared move file. Selections that lead to no file, and files too large for their
// place, are passed over while the rest still load.
TEST_F(MatchFlow, LoadingTakesEachUsedSlotsFourFilesAndRefusesWhatDoesNotFit) {
    Block s;
    s.selection[1] = 0x102; // character 1 in costume 1
    s.selection[2] = 0x900; // costume 9: past the variant table
    s.selection[3] = 0x000; // character number 0 - 1
    plant(rig, s);
    // The fake below captures this by reference, so assigning to it later changes the size
    // reported for every file from then on.
    uint32_t size_of_file = 40;
    rig.fake(game::asset_info, [&](uint8_t* rdram, RegisterContext* ctx) {
        rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size, size_of_file);
    });
    rig.quiet(game::asset_info);
    // Any phase other than 0 will do here: the check after the call shows that loading itself puts
    // the phase machine back to its start.
    rig.h.write_u8(data::match_phase, 5);
    rig.h.call(match_load_wrestler_data);
    EXPECT_EQ(rig.h.read_u8(data::match_phase), 0);
    // The first file numbers of character 1 in costume 0, which slot 0 wears, and in costume 1,
    // which slot 1 wears.
    const uint32_t a = md::kCharacterFiles[0], b = md::kCharacterFiles[1];
    const auto hexs = [](uint32_t v) { return match_test::hex(v); };
    const auto loads = rig.calls_of({"asset_load"});
    // One shared file and four for each of slots 0 and 1; slots 2 and 3 add nothing.
    ASSERT_EQ(loads.size(), 9u);
    // Takes the text between the first and the last comma, which is the file number as long as the
    // call has three arguments. In "f(1,84,800)" the commas are at 3 and 6, giving the two
    // characters "84".
    const auto file_of = [](const std::string& c) { return c.substr(c.find(',') + 1, c.rfind(',') - c.find(',') - 1); };
    // Takes what follows the last comma without the closing bracket: in "f(1,84,800)" that is 11 -
    // 6 - 2 = 3 characters, "800".
    const auto dst_of = [](const std::string& c) { return c.substr(c.rfind(',') + 1, c.size() - c.rfind(',') - 2); };
    // Slot 1's places lie one slot's share after slot 0's: 40 bytes of parameters, 5336 of moves,
    // 1232 of animation map and 96 of reactions. A wrong stride would have one wrestler's data
    // overwrite the other's.
    const std::vector<std::pair<uint32_t, uint32_t>> expect = {
        {132, data::shared_move_file},
        {a, data::slot_params},
        {a + 1, data::move_table + move_table_rec::entries},
        {a + 2, data::anim_map + anim_map_rec::entries},
        {a + 3, data::slot_reaction_table},
        {b, data::slot_params + 40},
        {b + 1, data::move_table + move_table_rec::entries + 5336},
        {b + 2, data::anim_map + anim_map_rec::entries + 1232},
        {b + 3, data::slot_reaction_table + 96}};
    // Compares position by position, so the order of the loads is part of what is required.
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(file_of(loads[i]), hexs(expect[i].first)) << i;
        EXPECT_EQ(dst_of(loads[i]), hexs(expect[i].second)) << i;
    }
    // Character number 0 - 1, and a character past the list (its entry reads 0): no files either.
    rig.clear();
    plant(rig, Block{{0x000, 20, -1, -1}});
    rig.h.call(match_load_wrestler_data);
    EXPECT_EQ(rig.calls_of({"asset_load"}).size(), 1u) << "the shared move file alone";
    // A file larger than its place is left out rather than written over what follows it.
    rig.clear();
    // One byte over the 40-byte parameter place; 40 itself was accepted above, so the limit is
    // inclusive.
    size_of_file = 41;
    plant(rig, Block{{1, -1, -1, -1}});
    rig.h.call(match_load_wrestler_data);
    const auto big = rig.calls_of({"asset_load"});
    ASSERT_EQ(big.size(), 4u) << "all but the 41 bytes for the 40-byte parameter block";
    // Entry 0 is the shared move file. Finding a + 1 directly after it shows that a, the parameter
    // file, is the one left out.
    EXPECT_EQ(file_of(big[1]), hexs(a + 1));
}

// ---- phases ----

TEST_F(MatchFlow, OneOnOnePhasesRunZeroThenThirtyOneOpeningFramesEntrancesSixteenBellFramesAndTheFight) {
    plant(rig, Block{});
    // The entrances are over at once (as after START): every slot's done bit from the first update.
    rig.fake(wrestlers_update_all, [](uint8_t* rdram, RegisterContext*) {
        // 0x3C is the four done bits 0x4, 0x8, 0x10 and 0x20, one for each slot from 0 to 3.
        rdram_write_u16(rdram, data::intro_flags, rdram_read_u16(rdram, data::intro_flags) | 0x3C);
    });
    rig.fake(match_setup_wrestlers);
    rig.h.write_u8(data::match_phase, 0);
    std::vector<int> trace;
    // The expected run takes 1 + 31 + 1 + 16 = 49 updates. The bound of 60 makes a machine that
    // gets stuck fail the comparison instead of looping for ever.
    for (int f = 0; f < 60 && rig.h.read_u8(data::match_phase) != 5; ++f) {
        // The phase is noted before the update, so the number of times it appears is the number of
        // updates that began in it.
        trace.push_back(rig.h.read_u8(data::match_phase));
        rig.h.call(match_phase_update);
    }
    trace.push_back(rig.h.read_u8(data::match_phase));
    std::vector<int> want = {0};
    want.insert(want.end(), 31, 1);
    want.push_back(2);
    // Phase 3 does not occur here: one-on-one goes from 2 straight to 4, while the team rule waits
    // in 3.
    want.insert(want.end(), 16, 4);
    want.push_back(5);
    EXPECT_EQ(trace, want);
    // Compares the whole list, so a banner repeated on each bell frame would fail as surely as a
    // missing one.
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), std::vector<std::string>{"hud_banner_show(9)"});
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & 0x3, 0x3);
}

TEST_F(MatchFlow, TeamRuleWithSlotThreeUnusedWaitsInPhaseThreeForWrestlerOneOnly) {
    plant(rig, Block{{1, 2, 3, -1}, {1, 2, 3, 0}, kRuleTeam, 0});
    rig.fake(wrestlers_update_all);
    rig.h.write_u8(data::match_phase, 2);
    // Done bits of slots 0, 1 and 2. Slot 3's bit, 0x20, is left out on purpose, since an unused
    // slot must not hold the match back.
    rig.h.write_u16(data::intro_flags, 0x4 | 0x8 | 0x10);
    rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_u8(data::match_phase), 3) << "slot 3 counts as done at once";
    for (int f = 0; f < 5; ++f) rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_u8(data::match_phase), 3);
    // Wrestler 1's low bit 0x8 is what phase 3 waits for. The next update then goes directly to
    // phase 5, without the phase 4 frames of a one-on-one match.
    set_low(rig, 1, 0x8);
    rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_u8(data::match_phase), 5);
}

// Plays the wrestlers' part for the sequencer: it asks for one entrance at a time through a
// request bit and goes on once the matching done bit appears.
TEST_F(MatchFlow, EntrancesAreRequestedInEachRulesOrder) {
    struct Case {
        uint16_t rules;
        int32_t sel3;
        std::vector<uint32_t> order;
    };
    // One-on-one shows slot 1 before slot 0. The team rule shows the side of slots 2 and 3 first
    // and passes over an unused slot 3, and with every wrestler for himself the order runs down
    // from 3.
    const Case cases[] = {{kRuleSingles, 4, {1, 0}},
                          {kRuleTeam, 4, {2, 3, 0, 1}},
                          {kRuleTeam, -1, {2, 0, 1}},
                          {kRuleEveryone, 4, {3, 2, 1, 0}}};
    for (const Case& c : cases) {
        plant(rig, Block{{1, 2, 3, c.sel3}, {1, 2, 3, 4}, c.rules, 0});
        rig.h.write_u16(data::intro_flags, 0);
        std::vector<uint32_t> got;
        // Four entrances and the closing step fit into eight frames; the bound stops a sequencer
        // that never reports the end.
        for (int f = 0; f < 8 && !(rig.h.read_u16(data::intro_flags) & kIntroDone); ++f) {
            rig.h.call(match_intro_sequencer);
            const uint16_t e = rig.h.read_u16(data::intro_flags);
            // Slot k's request bit is 0x40 << k and its done bit 0x4 << k, so a request without
            // its done bit is an entrance under way.
            for (uint32_t k = 0; k < 4; ++k)
                if ((e & (0x40u << k)) && !(e & (0x4u << k))) {
                    got.push_back(k);
                    // Without this answer the sequencer would go on waiting for the first
                    // wrestler. Under one-on-one 0x80 is answered with 0x8, then 0x40 with 0x4,
                    // and then the end is reported.
                    rig.h.write_u16(data::intro_flags, uint16_t(e | (0x4u << k))); // that entrance ends
                }
        }
        EXPECT_EQ(got, c.order) << c.rules;
        EXPECT_TRUE(rig.h.read_u16(data::intro_flags) & kIntroDone) << c.rules;
    }
    // No rule at all: nobody makes an entrance and the match goes on.
    plant(rig, Block{{1, 2, -1, -1}, {1, 0, 0, 0}, 0, 0});
    rig.h.write_u16(data::intro_flags, 0);
    rig.h.call(match_intro_sequencer);
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & kIntroDone, kIntroDone);
}

TEST_F(MatchFlow, TheFightMovesToTheEndOnceHoweverManyChecksReportIt) {
    plant(rig, Block{});
    rig.fake(wrestlers_update_all);
    // Five is the number of checks made in one frame: pin, time limit, count-out and the flag
    // defeat twice with different arguments.
    for (int reporting = 0; reporting <= 5; ++reporting) {
        // One counter serves all the fakes, so the first checks to run report an end, however many
        // are asked for: with reporting at 2, two calls return 1 and the other three 0.
        int n = 0;
        for (uint32_t a : {match_check_pin, match_check_time_limit, match_check_countout, match_check_flag_defeat})
            rig.fake(a,
                     [&n, reporting](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, n++ < reporting ? 1 : 0); });
        rig.clear();
        rig.h.write_u8(data::match_phase, 5);
        rig.h.call(match_phase_update);
        // The phase may move on by one step alone. Stepping once for each report would take it
        // from 5 to 10 when all five agree.
        EXPECT_EQ(rig.h.read_u8(data::match_phase), reporting == 0 ? 5 : 6) << reporting;
        // Both flag checks have to run even after an earlier check has reported, so the checks
        // must not stop at the first hit.
        EXPECT_EQ(rig.calls_of({"match_check_flag_defeat"}),
                  (std::vector<std::string>{"match_check_flag_defeat(0,40)", "match_check_flag_defeat(0,20)"}));
    }
}

TEST_F(MatchFlow, ResultsIgnoreAPressUntilFrameNinetyOneAndTheFeaturedCamera) {
    plant(rig, Block{});
    rig.fake(wrestlers_update_all);
    rig.fake(mtext_results_build);
    for (int press_frame : {90, 91}) {
        SCOPED_TRACE(press_frame);
        rig.clear();
        rig.h.write_u8(data::match_state_flags, 0);
        // Marks the match as ended from the pause menu, which keeps the copy back to the attribute
        // block out of this test.
        rig.h.write_u16(data::ended_from_pause, 1);
        // In the low byte bits 0 to 3 are the winning slots and bits 4 to 7 the losing ones: 0x21
        // is winner 0 and loser 1.
        rig.h.write_u32(game::data::result_word, 0x00100021); // slot 0 beat slot 1
        rig.h.write_u8(data::match_phase, 6);
        // The update in phase 6 prepares the results: it chooses the featured slot and sets the
        // started flag. The frames counted below begin after it.
        rig.h.call(match_phase_update);
        EXPECT_EQ(rig.h.read_u8(data::featured_slot), 0);
        EXPECT_EQ(rig.h.read_u8(data::match_state_flags), kEndStarted);
        int finished_at = 0;
        // Going on to 95 also shows that a press in frame 90 is dropped and not kept until frame
        // 91.
        for (int t = 1; t <= 95 && finished_at == 0; ++t) {
            // The press comes from port 2, which no slot of this block uses (the pad words are 1
            // and 0), and still ends the results. Writing 0 in the other frames makes it last a
            // single frame.
            rig.h.write_u16(pad_rec(2) + game::pad_rec::pressed, t == press_frame ? 0x4000 : 0);
            rig.h.call(match_phase_update);
            if (rig.h.read_u8(data::match_state_flags) & kEndFinished) finished_at = t;
        }
        EXPECT_EQ(finished_at, press_frame == 90 ? 0 : 91);
        // The text is built and the match rated once, not again on each of the frames.
        EXPECT_EQ(rig.calls_of({"mtext_results_build"}).size(), 1u);
        EXPECT_EQ(rig.calls_of({"results_rate_match"}).size(), 1u);
    }
    // The results camera of the featured slot, and none for no single winner.
    rig.h.write_u8(data::match_state_flags, kEndResultsCamera);
    rig.h.write_u8(data::match_phase, 7);
    rig.h.write_u8(data::featured_slot, 1);
    rig.h.call(match_phase_update);
    // Featured slot 1 adds 0x0200 to the cue 0x0020; slot 255, nobody, leaves 0x0020 bare as
    // checked below.
    EXPECT_EQ(rig.h.read_u16(data::cam_cue), 0x0220);
    rig.h.write_u8(data::featured_slot, 255);
    rig.h.call(match_phase_update);
    EXPECT_EQ(rig.h.read_u16(data::cam_cue), 0x0020);
}

TEST_F(MatchFlow, TheFeaturedSlotShowsAHumanLoserOverACpuWinner) {
    plant(rig, Block{{1, 2, 3, 4}, {1, 2, 3, 4}, kRuleTeam, 0});
    struct Case {
        uint32_t result, cpu_slots;
        int32_t want;
    };
    // 0x21 shows winner 0, but with CPU bits 1 the winner is a CPU and human loser 1 is shown;
    // with bits 3 both are CPUs and the winner stays. No winner or three winners give -1. In 0xC3
    // with bits 1 the first winner, slot 0, is a CPU, so the first human loser, 2, is chosen
    // although winner 1 is human.
    const Case cases[] = {{0x0021, 0, 0},  {0x0021, 1, 1}, {0x0021, 3, 0}, {0x0000, 0, -1},
                          {0x0007, 0, -1}, {0x0003, 0, 0}, {0x00C3, 1, 2}};
    for (const Case& c : cases) {
        // Writes 0 or 1 to every slot, which also removes the marks left by the case before.
        for (uint32_t s = 0; s < 4; ++s) set_low(rig, s, (c.cpu_slots >> s) & 1);
        rig.h.write_u32(game::data::result_word, c.result);
        rig.h.call(match_pick_featured_slot);
        EXPECT_EQ(rig.h.v0_s32(), c.want) << std::hex << c.result;
    }
    // Under the team rule the first winner's partner is a winner too.
    EXPECT_EQ(low(rig, 1) & 0x80u, 0x80u);
}

// ---- the update loop and the input ----

TEST_F(MatchFlow, TheFirstServedSlotRotatesAndHoldersComeFirstWithTheirHeld) {
    std::vector<uint32_t> served;
    rig.fake(wrestler_input_and_dispatch, [&](uint8_t* rdram, RegisterContext*) {
        const uint32_t c = rdram_read_u8(rdram, data::act_input_current);
        served.push_back(c);
        // The opponent byte has to be set from the wrestler's target before each dispatch, as the
        // action code reads both slots from these shared bytes.
        EXPECT_EQ(rdram_read_u8(rdram, data::act_input_opponent), rdram_read_u8(rdram, wrestler(c) + wr::target));
        // The real wrestler_input_and_dispatch sets this mark too; it is how the update loop can
        // tell who has been served this frame.
        wr32(rdram, wrestler(c) + wr::flags_low, rd32(rdram, wrestler(c) + wr::flags_low) | kLowUpdated);
    });
    for (uint32_t s = 0; s < 4; ++s) {
        set_low(rig, s, 0);
        // Pairs the slots by flipping the lowest bit: 0 with 1 and 2 with 3.
        rig.h.write_u8(wrestler(s) + wr::target, uint8_t(s ^ 1));
        // One halfword covers both follower bytes, leaving each at 255, nobody.
        rig.h.write_u16(wrestler(s) + wr::follower, 0xFFFF);
    }
    rig.h.write_u8(data::update_start_slot, 0);
    std::vector<uint32_t> firsts;
    // A fifth update shows the first slot wrapping from 3 back to 0.
    for (int f = 0; f < 5; ++f) {
        served.clear();
        rig.h.call(wrestlers_update_all);
        firsts.push_back(served.at(0));
        // The marks set in the frame before must not count any more, or later frames would serve
        // fewer than four.
        EXPECT_EQ(served.size(), 4u);
    }
    EXPECT_EQ(firsts, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
    // Slot 3 holds slot 0: with the rotation at 1, 3 then 0, then 1 and 2.
    set_low(rig, 3, kLowLeader);
    // A leader and its follower are served as a pair ahead of the rotation; the rest then follow
    // from slot 1, without serving 3 and 0 again.
    rig.h.write_u8(wrestler(3) + wr::follower, 0);
    rig.h.write_u8(data::update_start_slot, 1);
    served.clear();
    rig.h.call(wrestlers_update_all);
    EXPECT_EQ(served, (std::vector<uint32_t>{3, 0, 1, 2}));
    // Another wrestler's change of action after it was served has it served again.
    rig.fake(wrestler_input_and_dispatch, [&](uint8_t* rdram, RegisterContext*) {
        const uint32_t c = rdram_read_u8(rdram, data::act_input_current);
        served.push_back(c);
        wr32(rdram, wrestler(c) + wr::flags_low,
             (rd32(rdram, wrestler(c) + wr::flags_low) | kLowUpdated) & ~kLowActionChanged);
        // Slot 2 changes slot 1, which has already had its turn. Slot 1 comes again after 3 and
        // not at once, and as its own service clears the mark the loop ends there.
        if (c == 2)
            wr32(rdram, wrestler(1) + wr::flags_low, rd32(rdram, wrestler(1) + wr::flags_low) | kLowActionChanged);
    });
    set_low(rig, 3, 0);
    rig.h.write_u8(data::update_start_slot, 0);
    served.clear();
    rig.h.call(wrestlers_update_all);
    EXPECT_EQ(served, (std::vector<uint32_t>{0, 1, 2, 3, 1}));
    // The human-slot bytes follow the CPU flag.
    set_low(rig, 2, 0x1);
    rig.h.call(wrestlers_update_all);
    // One byte per slot, 1 for a human; slot 2 turned to 0 because its CPU bit was set just
    // before.
    EXPECT_EQ(rig.h.read_block(game::data::human_slot_flags, 4), (std::vector<uint8_t>{1, 1, 0, 1}));
}

TEST_F(MatchFlow, InputFromThePadMappedOrFromTheAiRecord) {
    Block s;
    s.pad[0] = 3;
    s.pad[1] = 0;
    plant(rig, s);
    rig.fake(wrestler_action_dispatch);
    rig.fake(ai_dispatch);
    for (uint32_t k = 0; k < 4; ++k) rig.h.write_u16(wrestler(k) + wr::character, k < 3 ? 1 : 0xFFFF);
    // Port 2's assignment: entry 0 takes B, entry 1 takes A, entry 2 C-up; A is also entry 4's.
    const uint8_t map[8] = {2, 1, 7, 6, 1, 0, 0, 0};
    // Each port has eight assignment bytes, so offset 16 is port 2. An entry holds the number of
    // the button it takes, and 0 names none.
    for (uint32_t i = 0; i < 8; ++i) rig.h.write_u8(game::data::slot_option_rec + 16 + i, map[i]);
    // Puts raw input on port 2 and serves one slot. The slot reads it only if its pad word is 3,
    // which is why the same call can also show that other slots ignore the port.
    const auto serve = [&](uint32_t slot, uint16_t held, uint16_t pressed, int8_t x, int8_t y) {
        rig.h.write_u16(pad_rec(2) + 4, held);
        rig.h.write_u16(pad_rec(2) + 6, pressed);
        rig.h.write_u8(pad_rec(2) + 0x0A, uint8_t(x));
        rig.h.write_u8(pad_rec(2) + 0x0B, uint8_t(y));
        rig.h.write_u8(data::act_input_current, uint8_t(slot));
        rig.h.call(wrestler_input_and_dispatch);
    };
    struct Case {
        uint16_t held;
        int8_t x, y;
        uint16_t want_held;
        uint8_t want_flag;
    };
    const uint16_t* lb = md::kLogicalButtons;
    // The stick counts as deflected beyond 40 in either direction: 40 and -40 leave the flag at 0,
    // 41 and -41 set it. In the last row 0x0001 is assigned to no entry and becomes entry 7's bit,
    // next to C-up's own from entry 2.
    const Case cases[] = {
        {0x8000, 40, -40, lb[1], 0},                                    // A: entry 1 takes it first
        {0x4000 | 0x1000 | 0x0800, 41, 0, uint16_t(lb[0] | 0x1800), 1}, // B; Start and the D-pad pass
        {0x0008, 0, -41, lb[2], 1},                                     // C-up
        {0x0020, 0, 0, lb[7], 0},                                       // L, assigned to none: entry 7
        {0x0001 | 0x0008, 0, 0, uint16_t(lb[2] | lb[7]), 0},
    };
    for (const Case& c : cases) {
        serve(0, c.held, 0, c.x, c.y);
        EXPECT_EQ(rig.h.read_u16(data::act_input_held), c.want_held) << std::hex << c.held;
        EXPECT_EQ(rig.h.read_u8(data::act_input_stick_deflected), c.want_flag) << int(c.x) << "," << int(c.y);
        // The pad holds the stick as signed bytes; -40 has to arrive as the halfword -40 and not
        // as 216.
        EXPECT_EQ(rig.h.read_s16(data::act_input_stick_x), c.x);
        EXPECT_EQ(rig.h.read_s16(data::act_input_stick_y), c.y);
    }
    // Unassigned A: a port whose assignment names no button gives entry 7 for it.
    for (uint32_t i = 0; i < 8; ++i) rig.h.write_u8(game::data::slot_option_rec + 16 + i, 0);
    serve(0, 0x8000, 0x8000, 0, 0);
    EXPECT_EQ(rig.h.read_u16(data::act_input_held), lb[7]);
    // Held and newly pressed buttons go through the same assignment.
    EXPECT_EQ(rig.h.read_u16(data::act_input_pressed), lb[7]);
    EXPECT_TRUE(low(rig, 0) & kLowUpdated);
    // A human slot with pad word 0 moves on nothing, not on slot 0's input.
    serve(1, 0, 0, 0, 0);
    // The serve before left entry 7's bit in these shared fields, so reading 0 proves they were
    // written anew.
    EXPECT_EQ(rig.h.read_u16(data::act_input_held), 0);
    EXPECT_EQ(rig.h.read_u16(data::act_input_pressed), 0);
    // A CPU wrestler's buttons and stick flag are its AI record's; the stick values stay.
    serve(0, 0, 0, 55, -60);
    set_low(rig, 2, 0x1);
    rig.h.write_u16(ai_rec_of(2) + ar::held, kButtonR);
    rig.h.write_u16(ai_rec_of(2) + ar::pressed, kButtonA);
    // A value other than 1 shows that the byte is copied as it stands and not reduced to yes or
    // no.
    rig.h.write_u8(ai_rec_of(2) + ar::stick_on, 80);
    // Every raw button is down on port 2, and none of it may reach a CPU wrestler.
    serve(2, 0xFFFF, 0xFFFF, 0, 0);
    EXPECT_EQ(rig.h.read_u16(data::act_input_held), kButtonR);
    EXPECT_EQ(rig.h.read_u16(data::act_input_pressed), kButtonA);
    EXPECT_EQ(rig.h.read_u8(data::act_input_stick_deflected), 80);
    EXPECT_EQ(rig.h.read_s16(data::act_input_stick_x), 55);
    EXPECT_EQ(rig.h.read_s16(data::act_input_stick_y), -60);
    // An unused slot is not served at all.
    rig.clear();
    // Slot 3 has character -1, so neither the AI nor the action dispatch is reached.
    serve(3, 0, 0, 0, 0);
    EXPECT_TRUE(rig.calls().empty());
}

TEST_F(MatchFlow, ActionAndAiPassesRepeatWhileTheActionChangedAndTheMotionWindowMarks) {
    plant(rig, Block{});
    rig.h.write_u16(wrestler(1) + wr::character, 2);
    // The CPU bit is needed, as the AI's pass runs for CPU wrestlers.
    set_low(rig, 1, 0x1);
    int ai_passes = 0, dispatches = 0;
    rig.fake(ai_dispatch, [&](uint8_t* rdram, RegisterContext*) {
        ++ai_passes;
        const uint32_t w = wrestler(1);
        wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) & ~kLowActionChanged);
        // Passes 1 and 2 leave the change flag set and ask for another; pass 3 leaves it clear,
        // which makes three. The action fake below does the same with two.
        if (ai_passes < 3) wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) | kLowActionChanged);
    });
    rig.fake(wrestler_action_dispatch, [&](uint8_t* rdram, RegisterContext*) {
        ++dispatches;
        const uint32_t w = wrestler(1);
        wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) & ~kLowActionChanged);
        if (dispatches < 2) wr32(rdram, w + wr::flags_low, rd32(rdram, w + wr::flags_low) | kLowActionChanged);
    });
    struct Window {
        int16_t frame;
        uint8_t first, last;
        bool marked;
    };
    // Frame 0 already counts for a window that starts at 1, the last frame is still inside, and
    // the one after it is not. A window of 0 to 0 means none and marks nothing, even in frame 0.
    for (const Window& c :
         {Window{0, 1, 3, true}, Window{3, 1, 3, true}, Window{4, 1, 3, false}, Window{0, 0, 0, false}}) {
        ai_passes = dispatches = 0;
        // Clears the protection mark of the window before, so that an unmarked case cannot inherit
        // it.
        rig.h.write_u32(wrestler(1) + wr::flags_high, 0);
        rig.h.write_u16(wrestler(1) + wr::frame, uint16_t(c.frame));
        rig.h.write_u8(wrestler(1) + wr::window_first, c.first);
        rig.h.write_u8(wrestler(1) + wr::window_last, c.last);
        rig.h.write_u8(data::act_input_current, 1);
        rig.h.call(wrestler_input_and_dispatch);
        EXPECT_EQ(ai_passes, 3);
        EXPECT_EQ(dispatches, 2);
        EXPECT_EQ((high(rig, 1) & kHighProtected) != 0, c.marked)
            << c.frame << " in " << int(c.first) << ".." << int(c.last);
    }
    // A behaviour that asks for another pass on every pass stops at the cap.
    rig.fake(ai_dispatch, [&](uint8_t* rdram, RegisterContext*) {
        ++ai_passes;
        wr32(rdram, wrestler(1) + wr::flags_low, rd32(rdram, wrestler(1) + wr::flags_low) | kLowActionChanged);
    });
    ai_passes = 0;
    rig.h.call(wrestler_input_and_dispatch);
    // Without the cap this behaviour would keep the frame from ending.
    EXPECT_EQ(ai_passes, int(ai::kPassCap));
}

// ---- the CPU AI ----

class MatchAi : public MatchFlow {
protected:
    // Set-up is not run here, so the records get their slot numbers and a standing action by hand.
    // Slot 0 is the one who thinks and slot 1 its opponent.
    MatchAi() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            rig.h.write_u8(wrestler(s) + wr::slot, uint8_t(s));
            rig.h.write_u16(wrestler(s) + wr::action, 1);
        }
        // A behaviour table of our own: state 0 the choice, 16..18 and 37 the A attack, the rest the stick.
        for (uint32_t st = 0; st < ai::kStates; ++st)
            rig.h.write_u32(data::ai_behaviour_table + 4 * st, ai_beh_stick_once);
        // Has to follow the loop, which fills every entry with the stick behaviour, and so do the
        // attack states after it.
        rig.h.write_u32(data::ai_behaviour_table, ai_beh_choose);
        for (uint32_t st : {16u, 17u, 18u, 37u}) rig.h.write_u32(data::ai_behaviour_table + 4 * st, ai_beh_a_attack);
        for (uint32_t b : {ai_beh_choose, ai_beh_a_attack, ai_beh_stick_once})
            rig.fake(b, [this, b](uint8_t* rdram, RegisterContext*) {
                // The behaviours take no arguments and find their record through data::ai_current,
                // so the dispatcher must set it before calling one.
                const uint32_t a = rd32(rdram, data::ai_current);
                behaviours.push_back({b, rdram_read_s16(rdram, a + ar::state), rdram_read_s16(rdram, a + ar::step)});
                // Leaves a button behind, so a later pass that runs no behaviour can be seen to
                // clear it.
                rdram_write_u16(rdram, a + ar::held, 0x8000);
            });
        rig.h.write_u8(data::act_input_current, 0);
        rig.h.write_u8(data::act_input_opponent, 1);
        // Skill 0 gives the widest error of perception.
        rig.h.write_u16(ai_rec_of(0) + ar::skill, 0);
    }
    // What the record held at the moment of the call, since a behaviour or later pass may change
    // it.
    struct Ran {
        uint32_t at;
        int16_t state, step;
    };
    std::vector<Ran> behaviours;
};

TEST_F(MatchAi, ForcedReactionStatesAtStepZeroAndNoBehaviourWhileServedElsewhere) {
    struct Case {
        int16_t action, step;
        uint16_t run;
        int16_t want_state;
        uint32_t want_at;
    };
    const Case cases[] = {
        {65, 2, 0, 16, ai_beh_a_attack},   {71, 0, 0, 16, ai_beh_a_attack}, // class 3
        {39, 0, 0, 18, ai_beh_a_attack},   {82, 0, 0, 18, ai_beh_a_attack},
        {19, 0, 0, 18, ai_beh_a_attack},   // classes 4, 8, 14
        {42, 1, 0, 18, ai_beh_a_attack},   // class 8
        {3, 0, 0x20, 17, ai_beh_a_attack}, // class 5 (own record)
        {43, 0, 0, 37, ai_beh_a_attack},   // class 9
        {1, 0, 0, 5, ai_beh_stick_once},   // class 1: the state stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        behaviours.clear();
        rig.h.write_u16(wrestler(0) + wr::action, uint16_t(c.action));
        rig.h.write_u16(wrestler(0) + wr::phase, uint16_t(c.step));
        rig.h.write_u16(wrestler(0) + 0x20, c.run);
        rig.h.write_u16(ai_rec_of(0) + ar::state, 5);
        // Step 4 tells the two outcomes apart: a forced state starts at step 0, while a state that
        // stays goes on at 4.
        rig.h.write_u16(ai_rec_of(0) + ar::step, 4);
        rig.h.write_u16(ai_rec_of(0) + ar::held, 0x1234);
        rig.h.write_u8(ai_rec_of(0) + ar::stick_on, 80);
        rig.h.call(ai_dispatch);
        ASSERT_EQ(behaviours.size(), 1u);
        EXPECT_EQ(behaviours[0].at, c.want_at);
        EXPECT_EQ(behaviours[0].state, c.want_state);
        EXPECT_EQ(behaviours[0].step, c.want_state == 5 ? 4 : 0);
        EXPECT_EQ(rig.h.read_u8(ai_rec_of(0) + ar::stick_on), 0) << "the virtual pad is cleared first";
        EXPECT_EQ(rig.h.read_u32(data::ai_self), wrestler(0));
        EXPECT_EQ(rig.h.read_u32(data::ai_opponent), wrestler(1));
    }
    // Served by another this frame (high flag 0x2000000): measured and cleared, but no behaviour.
    behaviours.clear();
    rig.h.write_u32(wrestler(0) + wr::flags_high, 0x02000000);
    rig.h.write_u32(wrestler(0) + wr::flags_low, kLowActionChanged);
    rig.h.call(ai_dispatch);
    EXPECT_TRUE(behaviours.empty());
    EXPECT_EQ(rig.h.read_u16(ai_rec_of(0) + ar::held), 0);
    // The change flag is cleared even without a behaviour; otherwise the caller would repeat the
    // pass up to its cap.
    EXPECT_EQ(low(rig, 0) & kLowActionChanged, 0u);
    // A state past the behaviour table is refused, not called through whatever follows it.
    rig.h.write_u32(wrestler(0) + wr::flags_high, 0);
    // The number of states is the first index past the table.
    rig.h.write_u16(ai_rec_of(0) + ar::state, int16_t(ai::kStates));
    rig.h.call(ai_dispatch);
    EXPECT_TRUE(behaviours.empty());
    rig.h.write_u32(data::ai_current, ai_rec_of(0));
    rig.h.call(ai_set_state, {int32_t(ai::kStates)});
    EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::state), int16_t(ai::kStates));
    rig.h.call(ai_set_state, {-1});
    EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::state), int16_t(ai::kStates));
}

TEST_F(MatchAi, APassMeasuresWithItsPerceptionErrorAndCountsItsDraws) {
    // Own body centre (30, 40, 50), the opponent's (30, 40, 350): same x and height, far apart in z.
    const float own[3] = {30, 40, 50}, opp[3] = {30, 40, 350};
    rig.h.write_floats(wrestler(0) + wr::centre, own);
    rig.h.write_floats(wrestler(1) + wr::centre, opp);
    rig.h.write_u16(wrestler(0) + wr::health, 200);
    rig.h.write_u16(wrestler(1) + wr::health, 0);
    rig.h.write_u16(wrestler(0) + wr::gauge, 50);
    set_low(rig, 0, 0x4);
    // The opponent carries both place bits, 0x8 and 0x4, while slot 0 carries 0x4 alone; the pass
    // turns this difference into the flag checked below.
    set_low(rig, 1, 0x8 | 0x4);
    // The pass drops 0x00800000, adds 0x00010000 and keeps the low bits 0x7, so stale measurements
    // go while the other bits stay.
    rig.h.write_u32(ai_rec_of(0) + ar::flags, 0x00800007);
    next_draw = 1000; // u = 1: the top of the band
    draws = 0;
    rig.h.call(ai_dispatch);
    const uint32_t a = ai_rec_of(0);
    EXPECT_EQ(draws, 7) << "one draw for each of the seven perceived values";
    // Skill 0: band A = min(x, cap x x); health 200 with cap 0.2: 200 + 40 - 20.
    EXPECT_EQ(rig.h.read_s16(a + ar::own_health), 220);
    EXPECT_EQ(rig.h.read_s16(a + ar::opp_health), 0) << "a true 0 is seen as 0";
    // At the top of the band the seen value is x + A - A / 2, here 50 plus half of 50 times the
    // gauge's cap.
    EXPECT_EQ(rig.h.read_s16(a + ar::own_gauge), int16_t(50 + 50 * md::kPerceptionCaps[2] / 2));
    EXPECT_EQ(rig.h.read_f32(a + ar::dist_seen), 0.0f) << "x and height alike: 0 whatever z";
    // The second float is the opponent's z minus the own z: 350 - 50 = 300.
    EXPECT_EQ(rig.h.read_f32(a + ar::rel + 4), 300.0f);
    EXPECT_EQ(rig.h.read_u32(a + ar::flags), 0x00010007u) << "in the ring against one with both place flags";
    EXPECT_EQ(rig.h.read_s16(a + ar::own_quadrant), 0);
    EXPECT_EQ(rig.h.read_s16(a + ar::own_class), 1);
    // Corner 0 at (200, 200): from (30, 50).
    EXPECT_FLOAT_EQ(rig.h.read_f32(a + ar::corner_dist), std::sqrt(170.0f * 170.0f + 150.0f * 150.0f));
    // A skill of 1000 narrows the band to nothing.
    rig.h.write_u16(a + ar::skill, 1000);
    rig.h.call(ai_dispatch);
    EXPECT_EQ(rig.h.read_s16(a + ar::own_health), 200);
    // The perception never goes below 0: draw 0 is the band's bottom.
    rig.h.write_u16(a + ar::skill, 0);
    rig.h.write_u32(data::ai_current, a);
    next_draw = 0;
    // The band is the smaller of 1 and 5 x 1, so 1; draw 0 takes half of it away and gives 0.5. As
    // the band cannot exceed the value, at least half of the value remains.
    rig.h.call(ai_perceive, {1.0f, 5.0f});
    EXPECT_EQ(rig.h.f0(), 0.5f);
}

TEST_F(MatchAi, ClassesQuadrantsPicksAndOctantButtons) {
    struct C {
        int16_t action, step;
        uint16_t run;
        uint32_t reaction;
        bool same;
        int want;
    };
    // The same action can class differently for its own wrestler and for an observer: action 3
    // with 0x28 is 5 for itself and 14 for another. Steps matter as well: action 42 is 13 at step
    // 4 and 0 at step 5. Actions 0 and 103 both give 0.
    const C classes[] = {
        {1, 0, 0, 0, true, 1},    {3, 0, 0, 0, true, 2},        {3, 0, 0x20, 0, false, 5}, {3, 0, 0x28, 0, false, 14},
        {3, 0, 0x28, 0, true, 5}, {4, 0, 0x20, 0, true, 5},     {9, 7, 0, 0, true, 17},    {9, 5, 0, 0, true, 0},
        {29, 2, 0, 0, true, 6},   {38, 0, 0, 0x4000, true, 11}, {42, 4, 0, 0, true, 13},   {42, 5, 0, 0, true, 0},
        {63, 3, 0, 0, true, 10},  {100, 0, 0, 0, true, 17},     {0, 0, 0, 0, true, 0},     {103, 0, 0, 0, true, 0}};
    for (const C& c : classes) {
        rig.h.write_u16(wrestler(2) + wr::action, uint16_t(c.action));
        rig.h.write_u16(wrestler(2) + wr::phase, uint16_t(c.step));
        rig.h.write_u16(wrestler(2) + 0x20, c.run);
        rig.h.write_u32(wrestler(2) + 0x28, c.reaction);
        rig.h.call(ai_action_class, {wrestler(2), c.same ? wrestler(2) : wrestler(3)});
        EXPECT_EQ(rig.h.v0_s32(), c.want) << c.action << "/" << c.step;
    }
    // Zero counts with the negative side: (1, 0) is quadrant 1 and (0, 0) is quadrant 2, each sign
    // pair having its own number.
    const float q[4][2] = {{1, 1}, {1, 0}, {0, 0}, {-1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        rig.h.write_f32(wrestler(2) + wr::centre, q[i][0]);
        rig.h.write_f32(wrestler(2) + wr::centre + 8, q[i][1]);
        rig.h.call(ai_quadrant, {wrestler(2)});
        EXPECT_EQ(rig.h.v0(), i);
    }
    // Weighted picks: limits 100, 400, then the end; the state pick sets its flag bits.
    constexpr uint32_t kTable = 0x80300000;
    // Rows of three: limit, state and flag bits. A limit includes its own value, so draw 100 takes
    // the first row and 101 the second; 0xFFFF closes the table with a row that takes whatever is
    // left.
    const uint16_t states[9] = {100, 7, 0x1, 400, 8, 0x2, 0xFFFF, 9, 0x4};
    rig.h.write_halfwords(kTable, states);
    rig.h.write_u32(data::ai_current, ai_rec_of(0));
    rig.h.write_u32(data::ai_opponent, wrestler(1));
    rig.h.write_u16(wrestler(1) + wr::action, 44);
    for (auto [draw, want, bits] : {std::tuple{100, 7, 1u}, std::tuple{101, 8, 2u}, std::tuple{999, 9, 4u}}) {
        next_draw = draw;
        // The old low bits 0x3 must be replaced by the row's bits, not joined with them, while
        // 0x10000000 stays.
        rig.h.write_u32(ai_rec_of(0) + ar::flags, 0x10000003);
        rig.h.call(ai_pick_state, {kTable});
        EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::state), want);
        EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::seen_action), 44);
        EXPECT_EQ(rig.h.read_u32(ai_rec_of(0) + ar::flags), 0x10000000u | bits);
    }
    const uint16_t values[6] = {100, 70, 400, 80, 0xFFFF, 90};
    rig.h.write_halfwords(kTable, values);
    // Unlike the state pick, the end row gives no value of its own: draw 401 is past both limits
    // and comes back as 401, not as 90.
    for (auto [draw, want] : {std::pair{0, 70}, std::pair{400, 80}, std::pair{401, 401}}) {
        next_draw = draw;
        rig.h.call(ai_pick_value, {kTable});
        EXPECT_EQ(rig.h.v0_s32(), want) << draw;
    }
    // The state now: the new state and another pass asked for.
    rig.h.write_u32(data::ai_self, wrestler(0));
    set_low(rig, 0, 0);
    rig.h.call(ai_set_state_now, {12});
    EXPECT_EQ(rig.h.read_s16(ai_rec_of(0) + ar::state), 12);
    // The change flag is what makes the input routine run the AI again in the same frame.
    EXPECT_EQ(low(rig, 0), kLowActionChanged);
    // Octant buttons: the opponent straight below in z is octant 0 of our data (up).
    const float own[3] = {0, 0, 100}, opp[3] = {0, 0, 0};
    rig.h.write_floats(wrestler(0) + wr::centre, own);
    rig.h.write_floats(wrestler(1) + wr::centre, opp);
    rig.h.call(vec_direction_octant, {wrestler(0) + wr::centre, wrestler(1) + wr::centre});
    const uint32_t octant = rig.h.v0();
    rig.h.call(ai_pair_octant_buttons);
    // The buttons must match the octant from the own centre to the opponent's, so the entry is
    // looked up with the octant just measured; entries are two bytes wide.
    EXPECT_EQ(rig.h.v0(), rig.h.read_u16(data::dir8_button_table + 2 * octant));
}

// ---- the presentation ----

class MatchPresentation : public MatchFlow {
protected:
    MatchPresentation() {
        plant(rig, Block{{1, 2, -1, -1}, {1, 0, 0, 0}, kRuleSingles, 0});
        for (uint32_t a : {wrestler_clamp_to_area, wrestler_select_move, wrestler_reset_motion, mtext_banner_show,
                           wrestler_style_motion_id, wrestler_init_hit_radii})
            rig.fake(a);
        // Turns a move number into a number that can be recognised later: move 147 becomes
        // animation 6147.
        rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
            set_result_u32(ctx, uint32_t(6000 + rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number)));
        });
        // Replaces the plain fake from the loop above, as the move number has to reach the record
        // for the animation fake to read it.
        rig.fake(wrestler_select_move, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number, uint16_t(gpr_u32(ctx, reg::a2)));
        });
        rig.fake(wrestler_set_motion, [](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            // A new motion starts with 40 frames left, while asking for the motion already playing
            // leaves its count running; otherwise a pose requested every frame would never end.
            if (rdram_read_s16(rdram, w + wr::motion) != int16_t(gpr_u32(ctx, reg::a1)))
                rdram_write_u16(rdram, w + wr::frames_left, 40);
            rdram_write_u16(rdram, w + wr::motion, uint16_t(gpr_u32(ctx, reg::a1)));
        });
        // The action numbers drive these tests, so changes of action have to be carried out for
        // real.
        rig.real(wrestler_set_action);
        rig.fake(act_try_side_hold);
        for (uint32_t s = 0; s < 2; ++s) rig.h.write_u16(wrestler(s) + wr::action, 0);
    }
    // One frame of both wrestlers' steps, slot 1 then slot 0, the motion playing on.
    void frame(uint16_t pressed_port0 = 0) {
        // Port 0 is slot 0's pad. The default of 0 means that a press lasts just the frame it is
        // given to.
        rig.h.write_u16(pad_rec(0) + game::pad_rec::pressed, pressed_port0);
        for (uint32_t s : {1u, 0u}) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u32(data::act_ctx_current2, w);
            const int16_t action = rig.h.read_s16(w + wr::action);
            if (action == 121)
                rig.h.call(presentation_step);
            else if (action == 0)
                rig.h.call(presentation_wait_step);
            rig.h.write_u16(w + wr::frames_left, uint16_t(rig.h.read_s16(w + wr::frames_left) - 1));
        }
        // Runs after both wrestlers, so an entrance it requests is taken up by the waiting step in
        // the next frame.
        rig.h.call(match_intro_sequencer);
        ++frames;
    }
    int16_t action(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::action); }
    int frames = 0;
};

TEST_F(MatchPresentation, EachWrestlerIsShownInTurnThenBothFight) {
    rig.h.write_u16(data::intro_flags, 0);
    int presented1 = 0, presented0 = 0;
    // Ends when both stand in action 1; the bound of 600 turns a presentation that hangs into a
    // failure.
    for (int f = 0; f < 600 && !(action(0) == 1 && action(1) == 1); ++f) {
        frame();
        presented1 += action(1) == 121;
        presented0 += action(0) == 121;
        EXPECT_FALSE(action(0) == 121 && action(1) == 121);
        // The high flag under which ai_dispatch runs no behaviour, so slot 0 stays out of the AI's
        // hands throughout.
        EXPECT_NE(high(rig, 0) & 0x02000000u, 0u);
    }
    EXPECT_EQ(action(0), 1);
    EXPECT_EQ(action(1), 1);
    // Each presentation: a frame to start, 31 to the caption, the pose held past frame 90 until
    // the standing pose replaced it, 16 to end.
    EXPECT_GE(presented1, 1 + 31 + 91 + 16);
    // At least 1 + 31 + 91 + 16 = 139 frames; a lower bound, since the pose is held until the
    // motion changes.
    EXPECT_GE(presented0, 1 + 31 + 91 + 16);
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & 0xFF, 0x3D | 0x40 | 0x80 | 0x30)
        << "done bits of all, requests of 0 and 1";
    // The second halfword is slot 1's: 6000 from the animation fake plus move number 147.
    EXPECT_EQ(rig.h.read_s16(data::presentation_motion + 2), 6000 + 147);
    const auto shows = rig.calls_of({"mtext_banner_show"});
    ASSERT_GE(shows.size(), 2u);
    // The argument is the slot, so slot 1's caption comes first.
    EXPECT_EQ(shows[0], "mtext_banner_show(1)");
}

TEST_F(MatchPresentation, ASkipsOnlyTheWrestlerShownAndStartSkipsAllInThePressFrame) {
    rig.h.write_u16(data::intro_flags, 0);
    for (int f = 0; f < 10; ++f) frame();
    ASSERT_EQ(action(1), 121);
    // The press is on slot 0's pad although slot 1 is being shown.
    frame(0x8000);
    EXPECT_EQ(action(1), 0) << "A ends slot 1's presentation in its frame";
    EXPECT_EQ(rig.h.read_s16(wrestler(1) + wr::phase), 1);
    // Slot 1's done bit is set and slot 0's, 0x4, is not, so the skip covers one wrestler.
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & 0x8, 0x8);
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & 0x4, 0);
    frame();
    ASSERT_EQ(action(0), 121) << "slot 0's turn follows";
    frame(0x1000);
    EXPECT_EQ(action(0), 0);
    EXPECT_EQ(rig.h.read_u16(data::intro_flags) & 0x3D, 0x3D) << "START marks everyone shown";
    frame();
    EXPECT_EQ(action(1), 1);
    frame();
    EXPECT_EQ(action(0), 1);
    EXPECT_EQ(action(1), 1);
    // With team play the second of each side goes to its apron instead.
    plant(rig, Block{{1, 2, 3, 4}, {1, 2, 3, 4}, kRuleTeam, 0});
    for (uint32_t s = 0; s < 2; ++s) {
        // The team block is planted without set-up, so action and phase are put directly where a
        // wrestler waits for the entrances to finish.
        rig.h.write_u16(wrestler(s) + wr::action, 0);
        rig.h.write_u16(wrestler(s) + wr::phase, 2);
    }
    rig.h.write_u16(data::intro_flags, kIntroDone);
    frame();
    EXPECT_EQ(action(0), 1);
    // Slot 1 is the second of its side and gets action 117, while slot 0, the first, starts
    // fighting in action 1.
    EXPECT_EQ(action(1), 117);
}

} // namespace
