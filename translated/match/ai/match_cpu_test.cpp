// The CPU's attack choice and behaviours on records of our own, with a scripted, counting
// random_draw: the state each decision sets, the buttons it writes and the draws it uses.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "../../tests/match_fixture.hpp"
#include "../cpu.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace wr = match::wrestler_rec;
namespace ar = match::ai_rec;

const uint32_t kSelf = wrestler(0), kOpp = wrestler(1), kAi = ai_rec_of(0);
constexpr uint16_t kDir8[8] = {0x0800, 0x0900, 0x0100, 0x0500, 0x0400, 0x0600, 0x0200, 0x0A00};

class MatchCpu : public ::testing::Test {
protected:
    MatchCpu() {
        match_test::plant_for_actions(rig, false);
        rig.fake(random_draw, [this](uint8_t*, RegisterContext* ctx) {
            ++draws;
            int32_t r = 999;
            if (!script.empty()) r = script.front(), script.pop_front();
            set_result_u32(ctx, uint32_t(r));
        });
        for (uint32_t s = 0; s < 2; ++s) {
            rig.h.write_u8(wrestler(s) + wr::slot, uint8_t(s));
            rig.h.write_u16(wrestler(s) + wr::action, 1);
            rig.h.write_u32(wrestler(s) + wr::flags_low, 0x4);
        }
        for (uint32_t i = 0; i < 8; ++i) rig.h.write_u16(data::dir8_button_table + 2 * i, kDir8[i]);
        rig.h.write_u32(data::ai_self, kSelf);
        rig.h.write_u32(data::ai_opponent, kOpp);
        rig.h.write_u32(data::ai_current, kAi);
        rig.h.write_u16(kAi + ar::skill, 500);
        rig.h.write_u16(kAi + ar::own_class, 1);
        rig.h.write_u32(kAi + ar::flags, 0x00010000);
        rig.h.write_u16(kAi + ar::state, 99);
    }
    // One pass of a behaviour with the pad cleared first, as the dispatch does.
    void pass(const Routine& f) {
        rig.h.write_u16(kAi + ar::held, 0);
        rig.h.write_u16(kAi + ar::pressed, 0);
        rig.h.write_u8(kAi + ar::stick_on, 0);
        rig.h.call(f);
    }
    void draws_of(std::initializer_list<int32_t> r) {
        script.assign(r);
        draws = 0;
    }
    int16_t state() { return rig.h.read_s16(kAi + ar::state); }
    int16_t step() { return rig.h.read_s16(kAi + ar::step); }
    uint16_t held() { return rig.h.read_u16(kAi + ar::held); }
    uint16_t pressed() { return rig.h.read_u16(kAi + ar::pressed); }
    void in_state(int16_t st, int16_t stp) {
        rig.h.write_u16(kAi + ar::state, uint16_t(st));
        rig.h.write_u16(kAi + ar::step, uint16_t(stp));
    }
    // A pick table of one terminator naming the state.
    void plant_pick(uint32_t at, int16_t picked) {
        rig.h.write_u16(at, 0xFFFF);
        rig.h.write_u16(at + 2, uint16_t(picked));
        rig.h.write_u16(at + 4, 0);
    }
    MatchRig rig;
    std::deque<int32_t> script;
    int draws = 0;
};

TEST_F(MatchCpu, AttackChoiceByOwnClassAndTheEdgesOfItsTests) {
    struct Case {
        int16_t own_class;
        int16_t want;
    };
    // Classes outside 1, 15, 16 and 19 leave the state as it was, with no draw.
    for (const Case c :
         {Case{0, 99}, Case{2, 99}, Case{14, 99}, Case{17, 99}, Case{15, 38}, Case{16, 14}, Case{19, 46}}) {
        in_state(99, 3);
        rig.h.write_u16(kAi + ar::own_class, uint16_t(c.own_class));
        draws_of({});
        pass(ai_attack_choice);
        EXPECT_EQ(state(), c.want) << c.own_class;
        EXPECT_EQ(draws, 0) << c.own_class;
    }
    // dist_seen exactly 200.0 is not above 200.0: the pick of ai_pick_in_place_mid, its one draw only.
    rig.h.write_u16(kAi + ar::own_class, 1);
    plant_pick(data::ai_pick_in_place_mid, 23);
    for (uint32_t at : {data::ai_pick_in_place_near, data::ai_pick_in_place_near_low, data::ai_pick_in_place_far,
                        data::ai_pick_in_place_far_low})
        plant_pick(at, 24);
    rig.h.write_f32(kAi + ar::dist_seen, 200.0f);
    draws_of({500});
    pass(ai_attack_choice);
    EXPECT_EQ(state(), 23);
    EXPECT_EQ(draws, 1);
    // Just above 200.0 (and not beyond the far threshold, 0 here): state 25 without a draw.
    rig.h.write_f64(data::ai_in_place_far_reach, 1000.0);
    rig.h.write_f32(kAi + ar::dist_seen, 200.01f);
    draws_of({});
    pass(ai_attack_choice);
    EXPECT_EQ(state(), 25);
    EXPECT_EQ(draws, 0);
}

TEST_F(MatchCpu, ClassEightReactionsLowDamageGivesChanceZero) {
    // The opponent down long (countdown 91) and the CPU hurt: chance (damage / 10) * 50.
    rig.h.write_u16(kAi + ar::opp_countdown, 91);
    rig.h.write_u16(kAi + ar::own_health, 100);
    rig.h.write_u16(data::last_hit_damage + 2, 9);
    draws_of({0});
    rig.h.call(ai_react_class8);
    EXPECT_EQ(state(), 34) << "chance 0 succeeds on a draw of 0";
    EXPECT_EQ(draws, 1);
    // A draw of 1 fails it; the health above 24 holds the CPU off, and the pick follows.
    rig.h.write_u16(kAi + ar::opp_health, 100);
    rig.h.write_u32(kSelf + wr::params, 0);
    plant_pick(data::ai_pick_class8, 12);
    rig.h.write_f64(data::ai_class8_reach_margin, 1000.0);
    in_state(99, 0);
    draws_of({1, 999, 999, 500});
    rig.h.call(ai_react_class8);
    EXPECT_EQ(state(), 12);
    // chance N, the follow-up's chance 200 (countdown 91 above its limit 60), chance 50, the pick;
    // the health above 24 spares the chance 150.
    EXPECT_EQ(draws, 4);
}

TEST_F(MatchCpu, ClassSeventeenWithoutACornerCountsAsFar) {
    rig.h.write_f64(data::ai_class17_reach, 500.0);
    for (int16_t corner : {int16_t(-1), int16_t(4), int16_t(-7)}) {
        in_state(99, 0);
        rig.h.write_u16(kOpp + cpu::kRunTarget, uint16_t(corner));
        draws_of({});
        rig.h.call(ai_react_class17);
        EXPECT_EQ(state(), 39) << corner;
        EXPECT_EQ(rig.h.read_u16(kAi + ar::mode), 4);
        EXPECT_EQ(draws, 0);
    }
    // A real corner within reach and the opponent not at its corner steps: chance(skill).
    rig.h.write_u16(kOpp + cpu::kRunTarget, 2);
    rig.h.write_f32(kAi + ar::corner_dist + 8, 100.0f);
    draws_of({0});
    rig.h.call(ai_react_class17);
    EXPECT_EQ(state(), 40);
    // With mode 4 and no corner, the walk to the target corner holds no direction.
    rig.h.write_u16(kOpp + cpu::kRunTarget, 0xFFFF);
    in_state(99, 0);
    rig.h.write_u16(kAi + ar::aux, 0);
    pass(ai_beh_walk_to_target_corner);
    EXPECT_EQ(held(), 0);
}

TEST_F(MatchCpu, TimedHoldsAndTheirPasses) {
    // R stays down for timer + 2 passes, counting the step-0 pass.
    for (int32_t r : {0, 4, 8, 12, 15}) {
        in_state(99, 0);
        draws_of({r});
        int frames = 0;
        do {
            pass(ai_beh_r_timed);
            if (held() == cpu::kR) ++frames;
        } while (state() == 99 && frames < 40);
        EXPECT_EQ(frames, (r & 0x0C) + 2) << r;
    }
    // The grapple hold acts on pass timer + 1 of step 1: draw 3 gives timer 8, draw 5 below 10 gives 35.
    rig.h.write_u16(kSelf + wr::action, 64);
    rig.h.write_u32(kSelf + cpu::kVariantFlags, 0x2);
    rig.h.write_u16(data::ai_hold_directions, 0xFFFF);
    rig.h.write_u16(data::ai_hold_directions + 2, 0x0100);
    for (int32_t r : {3, 5}) {
        in_state(99, 0);
        draws_of({r});
        pass(ai_beh_grapple_hold);
        const int want = (r & 15) + 5 + (r < 10 ? 25 : 0) + 1;
        int n = 0;
        while (step() == 1 && n < 60) {
            script.assign({999, 999, 999});
            pass(ai_beh_grapple_hold);
            ++n;
        }
        EXPECT_EQ(n, want) << r;
        EXPECT_EQ(step(), 2);
    }
    // The facing attack: an angle of exactly 1792 between the facings starts nothing.
    for (int32_t d : {1792, 1793}) {
        in_state(99, 0);
        rig.h.write_u32(kSelf + wr::facing, 0);
        rig.h.write_u32(kOpp + wr::facing, uint32_t(d));
        rig.h.write_u16(kAi + ar::opp_class, 5);
        draws_of({0});
        pass(ai_beh_facing_a);
        EXPECT_EQ(step(), d > 1792 ? 1 : 0) << d;
        EXPECT_EQ(draws, d > 1792 ? 1 : 0);
    }
}

TEST_F(MatchCpu, MashOfTheHeldAddsTheTallyUpToHalf) {
    // skill 100, mid health: f = 0.5 + tally / 10 (at most 0.5); chance trunc(f * 100).
    rig.h.write_u16(kAi + ar::skill, 100);
    rig.h.write_u16(kAi + ar::own_health, 100);
    rig.h.write_u16(kAi + ar::own_class, 4);
    struct Case {
        int16_t tally;
        int32_t draw;
        bool pressed;
    };
    for (const Case c :
         {Case{5, 100, true}, Case{5, 101, false}, Case{9, 100, true}, Case{4, 91, false}, Case{4, 90, true}}) {
        rig.h.write_u16(data::slot_tally_a, uint16_t(c.tally));
        draws_of({c.draw});
        pass(ai_beh_mash_class4);
        EXPECT_EQ(pressed() == (kButtonA | kButtonB | kButtonL | kButtonR), c.pressed) << c.tally << " " << c.draw;
        EXPECT_EQ(draws, 1);
    }
    // A slot byte outside 0..3 is refused with a line: no slot's tally is added.
    rig.h.write_u16(data::slot_tally_a, 5);
    rig.h.write_u8(kSelf + wr::slot, 9);
    draws_of({51});
    pass(ai_beh_mash_class4);
    EXPECT_EQ(pressed(), 0);
    draws_of({50});
    pass(ai_beh_mash_class4);
    EXPECT_EQ(pressed(), kButtonA | kButtonB | kButtonL | kButtonR);
    rig.h.write_u8(kSelf + wr::slot, 0);
    // Leaving the held classes sets state 0 at once: another pass in this frame.
    rig.h.write_u16(kAi + ar::own_class, 1);
    rig.h.write_u32(kSelf + wr::flags_low, 0x4);
    pass(ai_beh_mash_class4);
    EXPECT_EQ(state(), 0);
    EXPECT_NE(rig.h.read_u32(kSelf + wr::flags_low) & kLowActionChanged, 0u);
}

TEST_F(MatchCpu, CircleAwayTurnsAndWanderLeavesOnTheOpponentsChange) {
    // Near the ring middle: the own octant itself after a draw below 400, else 2 to 6 octants on.
    rig.h.write_f32(kSelf + wr::centre, 50.0f);
    rig.h.write_f32(kOpp + wr::centre, -50.0f);
    rig.h.call_at(vec_direction_octant, {kSelf + wr::centre, kOpp + wr::centre});
    const int32_t o = int32_t(rig.h.v0() & 7);
    struct Case {
        int32_t first, second, turn;
    };
    for (const Case c : {Case{399, -1, 0}, Case{400, 0, 2}, Case{500, 3, 5}, Case{999, 4, 6}, Case{600, 9, 6}}) {
        in_state(99, 0);
        if (c.second < 0)
            draws_of({c.first, 0});
        else
            draws_of({c.first, c.second, 0});
        pass(ai_beh_circle_away);
        EXPECT_EQ(rig.h.read_u16(kAi + ar::aux), kDir8[(o + c.turn) & 7]) << c.first << " " << c.second;
        EXPECT_EQ(rig.h.read_s16(kAi + ar::timer), 5);
    }
    // Wander: the opponent's action changes before the timer runs out, and it leaves at once.
    in_state(99, 0);
    rig.h.write_u16(kAi + ar::seen_action, 1);
    draws_of({2, 7});
    pass(ai_beh_wander);
    EXPECT_EQ(held(), kDir8[2]);
    pass(ai_beh_wander);
    EXPECT_EQ(state(), 99);
    EXPECT_EQ(held(), kDir8[2]);
    rig.h.write_u16(kOpp + wr::action, 38);
    pass(ai_beh_wander);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(rig.h.read_s16(kAi + ar::seen_action), 38);
}

TEST_F(MatchCpu, LineUpPressesAOnePassAfterTheGapCloses) {
    rig.h.write_u32(kSelf + wr::flags_low, 0x8);
    rig.h.write_u16(kAi + ar::own_side, 0);
    rig.h.write_u16(data::quarter_inward_dirs, 0x0400);
    rig.h.write_f32(kAi + ar::dist_seen, 100.0f);
    in_state(99, 0);
    struct Case {
        float gap;
        uint16_t held, pressed;
        int16_t step;
    };
    for (const Case c : {Case{15.0f, 0x0100, 0, 0}, Case{-15.0f, 0x0200, 0, 0}, Case{14.9f, 0x0100, 0, 1},
                         Case{3.0f, 0x0400, 0x8000, 2}}) {
        rig.h.write_f32(kOpp + wr::centre, c.gap);
        pass(ai_beh_line_up_and_a);
        EXPECT_EQ(held(), c.held) << c.gap;
        EXPECT_EQ(pressed(), c.pressed) << c.gap;
        EXPECT_EQ(step(), c.step) << c.gap;
    }
}

TEST_F(MatchCpu, WindowDelaysAndTheRunCombosLAndR) {
    // The opponent's window begins at frame 5: 5 - frame - 1 passes when the skill roll reads it.
    rig.h.write_u16(kOpp + wr::action, 63);
    rig.h.write_u8(kOpp + cpu::kWindowFirst, 5);
    rig.h.write_f64(data::ai_window_delay_scale, 1.0);
    struct Case {
        int16_t frame;
        int32_t draw, want;
    };
    for (const Case c : {Case{1, 0, 3}, Case{4, 0, 0}, Case{7, 0, 0}, Case{1, 501, 0}}) {
        rig.h.write_u16(kOpp + wr::frame, uint16_t(c.frame));
        draws_of({c.draw});
        rig.h.call(ai_delay_to_window);
        EXPECT_EQ(rig.h.v0(), uint32_t(c.want)) << c.frame;
        EXPECT_EQ(draws, 1);
    }
    // A delay of 0: L on the first counting pass.
    in_state(99, 0);
    rig.h.write_u16(kOpp + wr::frame, 4);
    draws_of({0});
    pass(ai_beh_wait_then_l);
    pass(ai_beh_wait_then_l);
    EXPECT_EQ(held(), cpu::kL);
    // The run combo's step 3 while still running holds and presses L and R on one pass.
    in_state(99, 3);
    rig.h.write_u16(kSelf + wr::action, 3);
    pass(ai_beh_run_a_combo);
    EXPECT_EQ(held(), kButtonL | kButtonR);
    EXPECT_EQ(pressed(), kButtonL | kButtonR);
}

TEST_F(MatchCpu, PickTableWithoutTerminatorStopsAtItsEnd) {
    // ai_pick_in_place_mid ends where ai_pick_in_place_near begins: limits below every draw up to there pick nothing.
    for (uint32_t e = data::ai_pick_in_place_mid; e < data::ai_pick_in_place_near; e += 2) rig.h.write_u16(e, 0);
    plant_pick(data::ai_pick_in_place_near, 7);
    in_state(99, 0);
    draws_of({500});
    rig.h.call(ai_pick_state, {int32_t(data::ai_pick_in_place_mid)});
    EXPECT_EQ(state(), 99);
}

// CPU wrestlers on the synthetic cartridge's AI data with the real random stream, their actions
// and places stirred by a host generator between frames: every pass reaches registered behaviours
// only, and what they leave stays in range.
// A move ends in the neutral action 41, which the choice and the behaviours do not act from: the
// dispatch stands a CPU wrestler resting there in action 1 (the same state) before its pass, and
// leaves every other action, and the opponent, as they are.
TEST_F(MatchCpu, AWrestlerRestingInTheNeutralActionStandsAndChoosesAgain) {
    rig.h.write_u8(data::act_input_current, 0);
    rig.h.write_u8(data::act_input_opponent, 1);
    for (const int16_t action : {int16_t(41), int16_t(3), int16_t(29)}) {
        SCOPED_TRACE(action);
        rig.h.write_u16(kSelf + wr::action, uint16_t(action));
        rig.h.write_u16(kOpp + wr::action, 41);
        in_state(0, 0);
        draws_of({});
        rig.h.call(ai_dispatch);
        EXPECT_EQ(rig.h.read_s16(kSelf + wr::action), action == 41 ? 1 : action);
        EXPECT_EQ(rig.h.read_s16(kOpp + wr::action), 41);
        if (action == 41) {
            EXPECT_EQ(rig.h.read_s16(kAi + ar::own_class), 1);
            EXPECT_NE(state(), 0) << "the choice picked a behaviour";
        }
    }
}

TEST(MatchCpuRun, TwoAndFourCpuWrestlersUnderEveryRuleKeepTheirRecordsInRange) {
    constexpr int16_t kActionsSeen[] = {1,  1,  1,  3,  4,  9,  10, 11, 19, 22, 29, 38, 39, 42, 43,
                                        44, 53, 59, 62, 63, 64, 65, 70, 71, 82, 88, 89, 90, 93, 96};
    constexpr uint32_t kPlaces[] = {0x4, 0x4, 0x4, 0x8, 0x10};
    constexpr uint16_t kKnownButtons = 0xCF3D;
    std::set<int16_t> states;
    for (const uint16_t rules : {kRuleSingles, kRuleTeam, kRuleEveryone}) {
        for (const uint32_t wrestlers : {2u, 4u}) {
            MatchRig rig;
            match_test::plant_for_actions(rig, true);
            rig.h.write_u16(game::data::rule_flags, rules);
            rig.h.call_at(random_init);
            uint32_t lcg = rules * 31u + wrestlers;
            const auto next = [&lcg](uint32_t n) {
                lcg = lcg * 1103515245u + 12345u;
                return (lcg >> 16) % n;
            };
            for (uint32_t s = 0; s < 4; ++s) {
                const uint32_t w = wrestler(s);
                rig.h.write_u32(game::data::slot_character + 4 * s, s < wrestlers ? s : uint32_t(-1));
                rig.h.write_u8(w + wr::slot, uint8_t(s));
                rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
                rig.h.write_u8(w + cpu::kPartner, uint8_t(s ^ 1));
                rig.h.write_u16(game::data::cpu_level + 2 * s, uint16_t(s % 3));
                rig.h.call(ai_init_slot, {int32_t(s)});
            }
            for (int frame = 0; frame < 150; ++frame) {
                for (uint32_t s = 0; s < wrestlers; ++s) {
                    const uint32_t w = wrestler(s);
                    rig.h.write_u16(w + wr::action, uint16_t(kActionsSeen[next(std::size(kActionsSeen))]));
                    rig.h.write_u16(w + wr::phase, uint16_t(next(8)));
                    rig.h.write_u32(w + wr::flags_low, kPlaces[next(std::size(kPlaces))] | (next(2) ? 0x2u : 0u));
                    rig.h.write_u16(w + wr::health, uint16_t(next(256)));
                    rig.h.write_u16(w + wr::countdown, uint16_t(next(120)));
                    rig.h.write_u16(w + cpu::kRunTarget, uint16_t(int16_t(next(6)) - 1));
                    rig.h.write_f32(w + wr::centre, float(next(400)) - 200.0f);
                    rig.h.write_f32(w + wr::centre + 8, float(next(400)) - 200.0f);
                    rig.h.write_u32(w + wr::facing, next(4096));
                }
                for (uint32_t s = 0; s < wrestlers; ++s) {
                    const uint32_t o = wrestlers == 4 ? (s + 1 + next(3)) % 4 : s ^ 1;
                    rig.h.write_u8(data::act_input_current, uint8_t(s));
                    rig.h.write_u8(data::act_input_opponent, uint8_t(o));
                    uint32_t passes = 0;
                    do rig.h.call(ai_dispatch);
                    while ((rig.h.read_u32(wrestler(s) + wr::flags_low) & kLowActionChanged) &&
                           ++passes < ai::kPassCap);
                    const uint32_t a = ai_rec_of(s);
                    SCOPED_TRACE(testing::Message() << "rules " << rules << ", " << wrestlers << " wrestlers, frame "
                                                    << frame << ", slot " << s);
                    ASSERT_GE(rig.h.read_s16(a + ar::state), 0);
                    ASSERT_LT(rig.h.read_s16(a + ar::state), int16_t(ai::kStates));
                    states.insert(rig.h.read_s16(a + ar::state));
                    EXPECT_EQ(rig.h.read_u16(a + ar::held) & ~kKnownButtons, 0);
                    EXPECT_EQ(rig.h.read_u16(a + ar::pressed) & ~kKnownButtons, 0);
                    const uint8_t stick = rig.h.read_u8(a + ar::stick_on);
                    EXPECT_TRUE(stick == 0 || stick == 80);
                    const uint16_t mode = rig.h.read_u16(a + ar::mode);
                    EXPECT_TRUE(mode == 0 || mode == 4);
                    const uint8_t target = rig.h.read_u8(wrestler(s) + wr::target);
                    EXPECT_TRUE(target < 4 || target == 0xFF) << int(target);
                }
            }
        }
    }
    // The stirring reaches most of the behaviours, not only the choice.
    EXPECT_GE(states.size(), 20u);
}

} // namespace
