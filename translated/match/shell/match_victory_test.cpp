// The end of the fight on wrestler records of our own: falls and matches by rule and option as
// one scenario table driven through the real checks, the pin count and the kick-out frame by
// frame, the count-out's intervals, the judgement's ties and team count-outs, the status queries,
// and the rating's sides, bytes and caps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/match_fixture.hpp"
#include "../hud_anim.hpp"
#include "../victory.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;
namespace v = match::victory;

// Only these four bits are compared after a scenario. The side, inside, outside, pinned and defeat
// bits stay out of the comparison, so a table row needn't say what becomes of them.
constexpr uint32_t kFlagMask = match::kLowCpu | match::kLowActive | match::kLowWinner | match::kLowOut;

// One slot's starting state, in the order the tables list it: character, flags, health, gauge,
// beaten_by, last move. The default character of -1 marks an empty slot, so a row that names two
// wrestlers leaves slots 2 and 3 empty without saying so.
struct Wrestler {
    int16_t character = -1;
    uint32_t low = 0;
    int16_t health = 100, gauge = 50;
    // The slot credited with the win when this wrestler falls. With beaten_by 2 on a pinned slot
    // 0, the record's winner bit is 0x4, which is 1 << 2. The default credits slot 0, so any
    // wrestler beaten by another slot must set it.
    uint8_t beaten_by = 0;
    int16_t last_move = 0;
};

// gtest builds a new fixture for each test, so the rig's memory and call log start afresh there.
// Within one test everything carries over from case to case, which is why the loops call reset()
// or put() before each case.
class MatchEnd : public ::testing::Test {
protected:
    // Leaves all four slots empty and no count running, so a test sets up just the wrestlers and
    // rules it needs. The slot number is written here because put() doesn't touch it.
    MatchEnd() {
        match_test::plant_for_actions(rig, true);
        plant(md::victory_data());
        rig.use(sdk::math64_ushr);
        for (uint32_t s = 0; s < 4; ++s) {
            rig.h.write_u8(wrestler(s) + wr::slot, uint8_t(s));
            put(s, {});
        }
        // The byte is read back as signed, so 0xFF is -1, meaning that no slot is being counted.
        rig.h.write_u8(data::pin_slot, 0xFF);
        // Rule 1 goes with kCountoutCounts[1]. The count runs downwards from that start value, so
        // holding exactly the start value means that no count-out is under way. A lower value
        // counts as running and blocks a pin count.
        rig.h.write_u8(game::data::countout_rule, 1);
        rig.h.write_u8(data::countout_count, uint8_t(md::kCountoutCounts[1]));
        for (uint32_t at : {hud_pin_count_show, hud_count_hide, hud_digit_count_show, hud_digit_count_clear,
                            hud_result_show, hud_announce_caption1, hud_clock_show})
            rig.fake(at);
    }
    // Copies the image word by word. Addresses it doesn't name keep what was planted before, so of
    // two images that share an address the later one wins.
    void plant(const zarn_test::GameImage& g) {
        for (const auto& [at, w] : g.words()) rig.h.write_u32(at, w);
    }
    // Replaces the slot's whole low flag word, which also drops any pinned, defeat, winner or
    // eliminated bit left by an earlier case. The high flags, action, target and body parts are
    // left alone, so a test that needs those writes them after this call.
    void put(uint32_t s, const Wrestler& x) {
        const uint32_t w = wrestler(s);
        rig.h.write_u16(w + wr::character, uint16_t(x.character));
        rig.h.write_u32(w + wr::flags_low, x.low);
        rig.h.write_u16(w + wr::health, uint16_t(x.health));
        rig.h.write_u16(w + wr::gauge, uint16_t(x.gauge));
        rig.h.write_u8(w + v::kBeatenBy, x.beaten_by);
        rig.h.write_u16(w + v::kLastHitMove, uint16_t(x.last_move));
        // The character is kept a second time in a table of 32-bit entries. Going through int32_t
        // extends the sign, so an empty slot is stored as 0xFFFFFFFF and not as 0x0000FFFF.
        rig.h.write_u32(game::data::slot_character + 4 * s, uint32_t(int32_t(x.character)));
    }
    // The options default to 0, so a call that names just the rule also switches off options set
    // by an earlier call.
    void rules(uint16_t r, uint16_t options = 0) {
        rig.h.write_u16(game::data::rule_flags, r);
        rig.h.write_u16(game::data::option_flags, options);
    }
    // The frame part of the clock isn't set here. A test that depends on the exact frame writes it
    // separately.
    void clock(int16_t minutes, int16_t seconds) {
        rig.h.write_u16(data::match_clock + clock_rec::minutes, uint16_t(minutes));
        rig.h.write_u16(data::match_clock + clock_rec::seconds, uint16_t(seconds));
    }
    // No fall recorded, no pin or count-out count running.
    void reset() {
        // Old records stay in memory. Setting the index to 0 is enough, because records() reads no
        // further than the index.
        rig.h.write_u16(game::data::match_record_index, 0);
        rig.h.write_u8(data::pin_slot, 0xFF);
        rig.h.write_u8(data::pin_count_shown, 0);
        // Each slot has its own 6-byte pin clock, so 24 bytes cover all four. Slot 1's clock, for
        // example, starts at offset 6.
        rig.h.fill(data::pin_clocks, 24, 0);
        rig.h.write_u8(data::countout_count, uint8_t(md::kCountoutCounts[1]));
    }
    uint32_t low(uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_low); }
    void set_low(uint32_t s, uint32_t f) { rig.h.write_u32(wrestler(s) + wr::flags_low, f); }
    // Runs the routine at the given address on the rig and returns its v0. It passes on at most
    // two arguments, so a check that takes more needs another case in the switch.
    uint32_t call(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        std::vector<uint32_t> a(args);
        switch (a.size()) {
        case 0: rig.h.call_at(vram); break;
        case 1: rig.h.call_at(vram, {a[0]}); break;
        default: rig.h.call_at(vram, {a[0], a[1]}); break;
        }
        return rig.h.v0();
    }
    // The pin check run until the count of slot s reaches 3, then s kicks out of what is left:
    // the value the count's third frame returned.
    uint32_t pin(uint32_t s) {
        // The pinned flag has to stay set while the count runs, since clearing it is how a
        // kick-out is simulated.
        set_low(s, low(s) | match::kLowPinned);
        uint32_t r = 0;
        // A change of the record index is the sign that the fall was counted. One call starts the
        // count and 90 more complete it, so the bound of 200 is reached only if no fall gets
        // recorded, and the test then fails instead of hanging.
        const int16_t records = rig.h.read_s16(game::data::match_record_index);
        for (int i = 0; i < 200 && rig.h.read_s16(game::data::match_record_index) == records; ++i)
            r = call(match::match_check_pin);
        // One more check with the flag cleared lets the running count end. Without it, the next
        // step's pin would meet the state this one left behind. The return value of that extra
        // call is dropped, because the caller wants the one from the frame of the fall.
        set_low(s, low(s) & ~match::kLowPinned);
        call(match::match_check_pin);
        return r;
    }
    // The fields of a 12-byte match record that the tests compare: halfwords at offsets 0, 2 and 4
    // and the flags word at 8. The defaulted equality lets EXPECT_EQ compare whole vectors of
    // records.
    struct Record {
        int16_t minutes, seconds, loser_move;
        uint32_t flags;
        bool operator==(const Record&) const = default;
    };
    // Reads back as many records as the index says were written, oldest first.
    std::vector<Record> records() {
        std::vector<Record> out;
        for (int16_t n = 0; n < rig.h.read_s16(game::data::match_record_index); ++n) {
            const uint32_t r = game::data::match_record + 12 * uint32_t(n);
            out.push_back({rig.h.read_s16(r), rig.h.read_s16(r + 2), rig.h.read_s16(r + 4), rig.h.read_u32(r + 8)});
        }
        return out;
    }
    MatchRig rig;
};

// ---- falls and matches ----

enum class Ends { Pin, DefeatA, DefeatB, CountOut, TimeLimit };
// One event of a scenario and what the check must return for it: 1 when it ends the match, 0 when
// the match goes on. The slot is ignored for count-outs and time limits, which judge all wrestlers
// together.
struct Step {
    Ends how;
    uint32_t slot; // the beaten wrestler (pin and defeat flags)
    uint32_t returns;
};
// The steps of a scenario run one after another on the same state, and records lists the falls of
// all of them. The flags and the margin are those left after the last step.
struct Scenario {
    const char* name;
    uint16_t rules, options;
    Wrestler w[4];
    std::vector<Step> steps;
    // Records as {minutes, seconds, loser's move, flags}; each wrestler's flags 0x1, 0x2, 0x80, 0x100.
    std::vector<std::vector<int32_t>> records;
    // What remains of each slot's low flags under kFlagMask, in slot order.
    uint32_t flags[4];
    // Average health of the record's winners minus that of its losers, as a percentage of 255,
    // with the fraction dropped and nothing below 0. For healths of 180 and 40 it is 140 * 100 /
    // 255 = 54.9, kept as 54.
    int16_t margin;
};

// A count-out step treats a wrestler with kOut as outside. In the team rows a partner waiting for
// its turn carries neither kIn nor kOut.
constexpr uint32_t kIn = 0x4, kOut = 0x10, kSideA = match::kLowSideA;

// Each row goes through the same driver, so a new rule or option needs just a new row. In the
// elimination row slot 0 falls first: it gains 0x100 and loses 0x2, slot 1 becomes active, and the
// CPU bit moves from slot 1 to slot 0. Slot 1's fall then leaves its side with nobody, and that
// step returns 1.
TEST_F(MatchEnd, FallsAndMatchesByRuleAndOption) {
    // In the record flags the low four bits are the winning slots and the next four the losing
    // ones, and 0x100000 marks the fall that ended the match. So 0x102141 is a final pinfall
    // (0x2000) for side A (0x100), with slot 0 over slot 2. The loser's move comes from the lowest
    // losing slot, as with the 6 of 0x20050, and is -1 when nobody lost.
    const Scenario scenarios[] = {
        {"one-on-one pinfall",
         0x100,
         0,
         {{1, 0x2 | kIn, 180}, {1, 0x1 | 0x2 | kIn, 40, 50, 0, 77}},
         {{Ends::Pin, 1, 1}},
         {{3, 7, 77, 0x102021}},
         {0x82, 0x101, 0, 0},
         54}, // (180 - 40) / 255 x 100
        {"one-on-one defeat by flag A, the loser healthier",
         0x100,
         0,
         {{1, 0x2 | kIn, 60, 50, 1}, {1, 0x2 | kIn, 150, 50, 0, 12}},
         {{Ends::DefeatA, 1, 1}},
         {{3, 7, 12, 0x108021}},
         {0x82, 0x100, 0, 0},
         0},
        {"one-on-one defeat by flag B",
         0x100,
         0,
         {{1, 0x2 | kIn, 100, 50, 1, 5}, {1, 0x1 | 0x2 | kIn, 90}},
         {{Ends::DefeatB, 0, 1}},
         {{3, 7, 5, 0x101012}},
         {0x100, 0x83, 0, 0},
         0},
        {"team: one fall ends it",
         0x200 | 0x30,
         0,
         {{1, 0x2 | kIn | kSideA, 100}, {1, 0x1 | kSideA, 100}, {1, 0x1 | 0x2 | kIn, 50, 50, 0, 9}, {1, 0x1, 100}},
         {{Ends::Pin, 2, 1}},
         {{3, 7, 9, 0x102141}},
         {0x82, 0x1, 0x101, 0x1},
         19}, // (100 - 50) / 255 x 100
        {"team with elimination: the partner takes over, the second fall ends it",
         0x200 | 0x30,
         0x80,
         {{1, 0x2 | kIn | kSideA, 100, 50, 2, 3},
          {1, 0x1 | kSideA, 120, 50, 3, 4},
          {1, 0x1 | 0x2 | kIn, 80},
          {1, 0x1, 60}},
         {{Ends::Pin, 0, 0}, {Ends::Pin, 1, 1}},
         {{3, 7, 3, 0x2214}, {3, 7, 4, 0x102228}},
         {0x101, 0x100, 0x3, 0x81}, // slot 1 took the CPU's partner; the winner flag is the last fall's
         0},                        // 60 - 120 is below 0
        {"every wrestler: the last but one ends it",
         0x400,
         0,
         {{1, 0x2 | kIn, 200}, {1, 0x1 | 0x2 | kIn, 100, 50, 0, 21}, {1, 0x1 | 0x2 | kIn, 100, 50, 0, 22}, {-1}},
         {{Ends::DefeatA, 1, 0}, {Ends::DefeatA, 2, 1}},
         {{3, 7, 21, 0x8021}, {3, 7, 22, 0x108041}},
         {0x82, 0x101, 0x101, 0},
         39}, // (200 - 100) / 255 x 100
        {"one-on-one double count-out: no winner",
         0x100,
         0,
         {{1, 0x2 | kOut, 100}, {1, 0x2 | kOut, 100}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, -1, 0x120800}},
         {0x2, 0x2, 0, 0},
         0},
        {"one-on-one count-out of one",
         0x100,
         0,
         {{1, 0x2 | kIn, 100}, {1, 0x2 | kOut, 100, 50, 0, 8}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, 8, 0x110021}},
         {0x82, 0x100, 0, 0},
         0},
        {"decision rule: both counted out, the better score wins",
         0x100 | 0x800,
         0,
         {{1, 0x2 | kOut, 100, 50, 0, 1}, {1, 0x2 | kOut, 120, 40}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, 1, 0x120412}},
         {0x100, 0x82, 0, 0},
         7}, // (120 - 100) / 255 x 100
        {"team with elimination: the active one counted out, its partner comes in",
         0x200 | 0x30,
         0x80,
         {{1, 0x2 | kOut | kSideA, 100, 50, 0, 6}, {1, kSideA, 100}, {1, 0x2 | kIn, 100}, {1, 0, 100}},
         {{Ends::CountOut, 0, 0}},
         {{3, 7, 6, 0x10010}},
         {0x100, 0x2, 0x2, 0},
         0},
        {"team with elimination: both active ones out, both partners come in",
         0x200 | 0x30,
         0x80,
         {{1, 0x2 | kOut | kSideA, 100, 50, 0, 6}, {1, kSideA, 100}, {1, 0x2 | kOut, 100}, {1, 0, 100}},
         {{Ends::CountOut, 0, 0}},
         {{3, 7, 6, 0x20050}},
         {0x100, 0x2, 0x100, 0x2},
         0},
        {"team with elimination: side B's last one out",
         0x200 | 0x30,
         0x80,
         {{1, 0x2 | kIn | kSideA, 100}, {1, kSideA, 100}, {1, 0x2 | kOut, 60, 50, 0, 2}, {1, 0x100, 100}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, 2, 0x110143}},
         {0x82, 0x80, 0x100, 0x100},
         15}, // (100 - 60) / 255 x 100; side A's waiting partner counts in its average
        {"team without elimination: the side with nobody outside wins",
         0x200 | 0x30,
         0,
         {{1, 0x2 | kIn | kSideA, 100}, {1, kSideA, 100}, {1, 0x2 | kOut, 100}, {1, 0, 100}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, 0, 0x1101C3}},
         {0x82, 0x80, 0x100, 0x100},
         0},
        {"every wrestler: three in, one out goes on",
         0x400,
         0,
         {{1, 0x2 | kIn, 100}, {1, 0x2 | kIn, 100}, {1, 0x2 | kIn, 100}, {1, 0x2 | kOut, 100, 50, 0, 31}},
         {{Ends::CountOut, 0, 0}},
         {{3, 7, 31, 0x10080}},
         {0x2, 0x2, 0x2, 0x100},
         0},
        {"every wrestler: one left inside wins",
         0x400,
         0,
         {{1, 0x2 | kIn, 100}, {1, 0x2 | kOut, 100, 50, 0, 30}, {1, 0x100, 100}, {-1}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, 30, 0x110021}},
         {0x82, 0x100, 0x100, 0},
         0},
        {"every wrestler: nobody inside, the count's bits by the number outside",
         0x400,
         0,
         {{1, 0x2 | kOut, 100}, {1, 0x2 | kOut, 100}, {-1}, {-1}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, -1, 0x100800 | md::kCountoutNoneBits[2]}},
         {0x2, 0x2, 0, 0},
         0},
        {"every wrestler: all four outside, no bits read past the count's table",
         0x400,
         0,
         {{1, 0x2 | kOut, 100}, {1, 0x2 | kOut, 100}, {1, 0x2 | kOut, 100}, {1, 0x2 | kOut, 100}},
         {{Ends::CountOut, 0, 1}},
         {{3, 7, -1, 0x100800}},
         {0x2, 0x2, 0x2, 0x2},
         0},
        {"time limit without the decision rule: no decision",
         0x100,
         0,
         {{1, 0x2 | kIn, 100}, {1, 0x2 | kIn, 50}},
         {{Ends::TimeLimit, 0, 1}},
         {{3, 7, -1, 0x104800}},
         {0x2, 0x2, 0, 0},
         0},
        {"time limit with the decision rule, side B empty: side A by its average",
         0x200 | 0x30 | 0x800,
         0,
         {{1, 0x2 | kIn | kSideA, 10, 0}, {1, kSideA, 30, 0}, {-1}, {-1}},
         {{Ends::TimeLimit, 0, 1}},
         {{3, 7, -1, 0x104403}},
         {0x82, 0x80, 0, 0},
         7}, // (20 - 0) / 255 x 100, the empty side scoring 0
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // The scenarios share one rig, so the index and the counts of the previous row have to go
        // first. Otherwise its records would show up at the front of this row's.
        reset();
        rules(sc.rules, sc.options);
        for (uint32_t s = 0; s < 4; ++s) put(s, sc.w[s]);
        clock(3, 7);
        // Clearing the log once per scenario, and not between steps, lets the number of
        // announcements be compared with the number of records further down.
        rig.clear();
        for (const Step& st : sc.steps) {
            uint32_t r = 0;
            switch (st.how) {
            case Ends::Pin: r = pin(st.slot); break;
            case Ends::DefeatA:
                // The flag is raised by hand to stand for the defeat. The check is then told which
                // flag to look for, and that choice decides the record's finish bit: 0x8000 for
                // flag A, 0x1000 for flag B.
                set_low(st.slot, low(st.slot) | match::kLowDefeatA);
                r = call(match::match_check_flag_defeat, {0, match::kLowDefeatA});
                break;
            case Ends::DefeatB:
                set_low(st.slot, low(st.slot) | match::kLowDefeatB);
                r = call(match::match_check_flag_defeat, {0, match::kLowDefeatB});
                break;
            case Ends::CountOut: r = call(match::match_judge, {v::kCountout}); break;
            case Ends::TimeLimit: r = call(match::match_judge, {v::kTimeLimit}); break;
            }
            EXPECT_EQ(r, st.returns);
        }
        std::vector<Record> want;
        // The table holds plain 32-bit numbers, so that a move of -1 and a wide flags word fit in
        // one row. They are narrowed to the record's field types here.
        for (const auto& r : sc.records) want.push_back({int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), uint32_t(r[3])});
        EXPECT_EQ(records(), want);
        // Comparing all four slots as one vector makes a failure print the whole line-up and not
        // one lone flag word.
        std::vector<uint32_t> got_flags, want_flags(sc.flags, sc.flags + 4);
        for (uint32_t s = 0; s < 4; ++s) got_flags.push_back(low(s) & kFlagMask);
        EXPECT_EQ(got_flags, want_flags);
        // reset() doesn't clear the margin. A 0 expected right after a row that left 39 therefore
        // proves that it was written anew, even for a match without a winner.
        EXPECT_EQ(rig.h.read_s16(data::results_margin), sc.margin);
        // The latest flags are the last record's, and the HUD announced each fall with them.
        EXPECT_EQ(rig.h.read_u32(game::data::result_word), want.back().flags);
        EXPECT_EQ(rig.calls_of({"hud_fall_announce"}).size(), want.size());
        EXPECT_EQ(rig.calls_of({"hud_fall_announce"}).back(),
                  "hud_fall_announce(" + match_test::hex(want.back().flags) + ")");
    }
}

TEST_F(MatchEnd, TheFifthFallIsNotRecordedOverTheCount) {
    rules(0x400);
    for (uint32_t s = 0; s < 4; ++s) put(s, {1, 0x2 | kIn, 100});
    // An index of 4 stands for four falls already recorded. A fifth record would begin 48 bytes
    // into the table, so the index and the rule flags are checked to have come through unchanged.
    rig.h.write_u16(game::data::match_record_index, 4);
    set_low(1, low(1) | match::kLowDefeatA);
    call(match::match_check_flag_defeat, {0, match::kLowDefeatA});
    EXPECT_EQ(rig.h.read_s16(game::data::match_record_index), 4);
    EXPECT_EQ(rig.h.read_u16(game::data::rule_flags), 0x400);
    // The fall still takes effect without a record: slot 0 beats slot 1, and slot 1 is eliminated.
    // Bit 0x100000 is missing because slots 0, 2 and 3 are still in the match.
    EXPECT_EQ(rig.h.read_u32(game::data::result_word), 0x8021u);
    EXPECT_NE(low(1) & match::kLowOut, 0u);
}

TEST_F(MatchEnd, ThePauseMenuEndsWithNoDecision) {
    rules(0x100);
    // Slot 0 starts with the winner flag so that the test can see it taken away again. Ending from
    // the pause menu must leave nobody marked as the winner.
    put(0, {1, 0x2 | kIn | match::kLowWinner, 100});
    put(1, {1, 0x2 | kIn, 100});
    clock(1, 2);
    call(match::match_end_from_pause);
    EXPECT_EQ(records(), (std::vector<Record>{{1, 2, -1, 0x100800}}));
    EXPECT_EQ(rig.h.read_s16(data::ended_from_pause), 1);
    EXPECT_EQ(low(0) & kFlagMask, 0x2u);
    EXPECT_EQ(low(1) & kFlagMask, 0x2u);
}

// ---- the pin count ----

TEST_F(MatchEnd, PinCountsEveryThirtyFramesWithSoundsOnlyUnderFiftyHealth) {
    rules(0x100);
    // The two values on either side of the limit: 49 still brings a sound on the third count, 50
    // brings none.
    for (const int16_t health : {49, 50}) {
        SCOPED_TRACE(health);
        reset();
        put(0, {1, 0x2 | kIn, 100});
        put(1, {1, 0x2 | kIn | match::kLowPinned, health, 50, 0});
        // The first call only picks the slot to count, so frame 1 of the count is the call after
        // it.
        EXPECT_EQ(call(match::match_check_pin), 0u); // the count starts
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pin_slot)), 1);
        std::vector<int> shown_at;
        uint32_t ended = 0;
        for (int f = 1; f <= 90; ++f) {
            rig.clear();
            ended = call(match::match_check_pin);
            // Packs the frame and the count into one number: 301 is count 1 on frame 30, and 903
            // is count 3 on frame 90. Character 15 is the digit just after "hud_count_show(".
            for (const std::string& c : rig.calls_of({"hud_count_show"})) shown_at.push_back(f * 10 + (c[15] - '0'));
            // The log is emptied every frame, so what is found here belongs to the third count
            // alone.
            if (f == 90) {
                const std::vector<std::string> sounds = rig.calls_of({"sfx_play_for_wrestler"});
                EXPECT_EQ(sounds, health < 50 ? std::vector<std::string>{"sfx_play_for_wrestler(1,67)"}
                                              : std::vector<std::string>{});
            }
        }
        EXPECT_EQ(shown_at, (std::vector<int>{301, 602, 903}));
        EXPECT_EQ(ended, 1u);
        EXPECT_EQ(records().at(0).flags, 0x102021u);
    }
}

TEST_F(MatchEnd, AKickOutLateInTheThirdCountIsANearFall) {
    rules(0x100);
    struct Case {
        // How far the third count had got at the kick-out. 19 frames is just too early for a near
        // fall and 20 is the first that is enough. The sounds also need health below 50, which the
        // third case rules out.
        int frames_of_third;
        int16_t health;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {19, 40, {}},
        {20, 40, {"hud_near_fall()", "sfx_play_for_wrestler(1,28)", "sfx_play_for_wrestler(1,29)"}},
        {20, 50, {"hud_near_fall()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames_of_third);
        put(0, {1, 0x2 | kIn, 100});
        put(1, {1, 0x2 | kIn | match::kLowPinned, c.health});
        reset();
        call(match::match_check_pin);
        // Two full counts of 30 frames, then the part of the third. The call that started the
        // count came before and isn't one of these.
        for (int f = 0; f < 60 + c.frames_of_third; ++f) call(match::match_check_pin);
        set_low(1, low(1) & ~match::kLowPinned);
        rig.clear();
        EXPECT_EQ(call(match::match_check_pin), 0u);
        EXPECT_EQ(rig.calls_of({"hud_near_fall", "sfx_play_for_wrestler"}), c.calls);
        EXPECT_EQ(rig.calls_of({"hud_count_hide"}).size(), 1u);
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pin_slot)), -1);
        EXPECT_EQ(int8_t(rig.h.read_u8(data::pin_count_shown)), 0);
        // Offset 6 is slot 1's pin clock. It has to be back at zero, or the wrestler's next pin
        // would begin partway through a count.
        EXPECT_EQ(rig.h.read_s16(data::pin_clocks + 6 + clock_rec::seconds), 0);
        EXPECT_EQ(rig.h.read_s16(data::pin_clocks + 6 + clock_rec::frames), 0);
        EXPECT_EQ(rig.h.read_s16(game::data::match_record_index), 0);
    }
}

TEST_F(MatchEnd, ACountPastThreeAfterAFallThatGoesOnPlaysNoSound) {
    rules(0x200 | 0x30, 0x80);
    // Health 10 is well under the limit for the sounds, so silence on the fourth count can't be
    // put down to health.
    put(0, {1, 0x2 | kIn | kSideA | match::kLowPinned, 10, 50, 2});
    put(1, {1, kSideA, 100});
    put(2, {1, 0x2 | kIn, 100});
    put(3, {1, 0, 100});
    // One call to start and 90 to count. Even the frame of the fall returns 0, because elimination
    // is on and slot 1 is there to take over.
    for (int f = 0; f <= 90; ++f) ASSERT_EQ(call(match::match_check_pin), 0u);
    EXPECT_EQ(rig.h.read_s16(game::data::match_record_index), 1);
    rig.clear();
    // The pinned flag on slot 0 was left set on purpose, so the count runs on to 4. That must
    // neither play a sound nor record a second fall.
    for (int f = 0; f < 30; ++f) call(match::match_check_pin);
    EXPECT_EQ(rig.calls_of({"hud_count_show", "sfx_play_for_wrestler"}),
              (std::vector<std::string>{"hud_count_show(4)"}));
    EXPECT_EQ(rig.h.read_s16(game::data::match_record_index), 1);
}

TEST_F(MatchEnd, ARuleThatCountsNoneCountsOutAtItsFirstCount) {
    rules(0x100);
    // Gives rule 2 a start count of 0. The table and the rule have to be in place before
    // match_countout_reset, which starts the count from them.
    rig.h.write_u8(data::countout_start_table + 2, 0);
    rig.h.write_u8(game::data::countout_rule, 2);
    put(0, {1, 0x2 | kIn, 100});
    put(1, {1, 0x2 | kOut, 100});
    call(match::match_countout_reset);
    int f = 0;
    while (f < 2000 && call(match::match_check_countout) == 0) ++f;
    EXPECT_EQ(f + 1, 120); // the last two counts' interval
    EXPECT_EQ(records().at(0).flags, 0x110021u);
}

TEST_F(MatchEnd, NoPinCountStartsWhileACountOutCountRuns) {
    rules(0x100);
    put(0, {1, 0x2 | kOut, 100});
    put(1, {1, 0x2 | kIn | match::kLowPinned, 100});
    // One below the start value stands for a count-out that has made its first count. Putting the
    // start value back is the only change before the second check, and that check does start the
    // pin count.
    rig.h.write_u8(data::countout_count, uint8_t(md::kCountoutCounts[1] - 1));
    call(match::match_check_pin);
    EXPECT_EQ(int8_t(rig.h.read_u8(data::pin_slot)), -1);
    rig.h.write_u8(data::countout_count, uint8_t(md::kCountoutCounts[1]));
    call(match::match_check_pin);
    EXPECT_EQ(int8_t(rig.h.read_u8(data::pin_slot)), 1);
}

// ---- the count-out and the time limit ----

TEST_F(MatchEnd, CountOutCountsEveryTwoThenThreeThenFourSeconds) {
    rules(0x100);
    put(0, {1, 0x2 | kIn, 100});
    put(1, {1, 0x2 | kOut, 100});
    call(match::match_countout_reset);
    std::vector<std::string> shown;
    uint32_t ended = 0;
    int f = 0;
    // The log is emptied on each frame, so every count shown can be stamped with the frame it
    // appeared on. The limit of 2000 ends the loop if the count-out never comes; a full one takes
    // 5 * 60 + 3 * 90 + 2 * 120 = 810 frames.
    while (ended == 0 && f < 2000) {
        ++f;
        rig.clear();
        ended = call(match::match_check_countout);
        for (const std::string& c : rig.calls_of({"hud_countout_show"})) shown.push_back(std::to_string(f) + ":" + c);
    }
    // Five counts of 60 frames while more than five remain, three of 90, the last two of 120.
    const std::vector<std::string> want = {
        "60:hud_countout_show(1)",  "120:hud_countout_show(2)", "180:hud_countout_show(3)", "240:hud_countout_show(4)",
        "300:hud_countout_show(5)", "390:hud_countout_show(6)", "480:hud_countout_show(7)", "570:hud_countout_show(8)",
        "690:hud_countout_show(9)", "810:hud_countout_show(A)"};
    EXPECT_EQ(shown, want);
    EXPECT_EQ(ended, 1u);
    EXPECT_EQ(records().at(0).flags, 0x110021u);
}

TEST_F(MatchEnd, CountOutStaysStillWithoutItsRuleAndRestartsWhenNobodyIsOut) {
    // Option 0x04 is what keeps the count still here, although slot 1 is outside the whole time.
    // The 900 frames are more than the 810 a full count-out needs.
    rules(0x100, 0x04);
    put(0, {1, 0x2 | kIn, 100});
    put(1, {1, 0x2 | kOut, 100});
    // The spy logs the calls but lets the routine do its work, as the restored count and clock at
    // the end show.
    rig.spy(match::match_countout_reset);
    for (int f = 0; f < 900; ++f) ASSERT_EQ(call(match::match_check_countout), 0u);
    EXPECT_TRUE(rig.calls_of({"hud_countout_show", "match_countout_reset"}).empty());
    rules(0x100);
    // Sixty frames is the first interval, so exactly one count has been made when slot 1 comes
    // back inside.
    for (int f = 0; f < 60; ++f) call(match::match_check_countout);
    EXPECT_EQ(int8_t(rig.h.read_u8(data::countout_count)), md::kCountoutCounts[1] - 1);
    set_low(1, 0x2 | kIn);
    rig.clear();
    call(match::match_check_countout);
    EXPECT_EQ(rig.calls_of({"match_countout_reset", "hud_countout_reset"}),
              (std::vector<std::string>{"match_countout_reset()", "hud_countout_reset()"}));
    EXPECT_EQ(int8_t(rig.h.read_u8(data::countout_count)), md::kCountoutCounts[1]);
    EXPECT_EQ(rig.h.read_u32(data::countout_clock), 0u);
}

TEST_F(MatchEnd, TheTimeLimitJudgesAtItsMinuteAndTheOpenClockWraps) {
    rules(0x100);
    put(0, {1, 0x2 | kIn, 100});
    put(1, {1, 0x2 | kIn, 100});
    rig.h.write_u8(game::data::time_limit_code, 1); // one minute
    clock(0, 59);
    // Thirty frames make a second. From 0:59 and frame 28, the first check reaches frame 29 and
    // the second turns the clock to 1:00, where the limit of one minute is judged.
    rig.h.write_u16(data::match_clock + clock_rec::frames, 28);
    EXPECT_EQ(call(match::match_check_time_limit), 0u);
    EXPECT_EQ(call(match::match_check_time_limit), 1u);
    EXPECT_EQ(records().at(0).flags, 0x104800u);
    EXPECT_EQ(rig.calls_of({"hud_clock_show"}).back(), "hud_clock_show(0,1)");

    // Code 0 means no time limit. The match clock is set one frame before 1000:00 and the display
    // clock one frame before an hour, so a single call takes both over their edge.
    rig.h.write_u8(game::data::time_limit_code, 0);
    clock(999, 59);
    rig.h.write_u16(data::match_clock + clock_rec::frames, 29);
    rig.h.write_u16(data::display_clock + clock_rec::minutes, 59);
    rig.h.write_u16(data::display_clock + clock_rec::seconds, 59);
    rig.h.write_u16(data::display_clock + clock_rec::frames, 29);
    rig.clear();
    EXPECT_EQ(call(match::match_check_time_limit), 0u);
    EXPECT_EQ(rig.h.read_s16(data::match_clock), 1000);
    call(match::match_check_time_limit);
    // Together with the call before it this makes 41 frames, more than a second's worth. Seconds
    // still at 0 afterwards therefore show that the match clock stands still at 1000:00.
    for (int f = 0; f < 40; ++f) call(match::match_check_time_limit);
    EXPECT_EQ(rig.h.read_s16(data::match_clock), 1000);
    EXPECT_EQ(rig.h.read_s16(data::match_clock + clock_rec::seconds), 0);
    // The display clock goes from 59:59 back to 0:00, while the match clock stops at its top
    // value.
    EXPECT_EQ(rig.calls_of({"hud_clock_show"}).front(), "hud_clock_show(0,0)");
}

TEST_F(MatchEnd, ATieByScoreGoesToSideAUpToDraw500) {
    rules(0x100 | 0x800);
    for (const uint32_t draw : {500u, 501u}) {
        SCOPED_TRACE(draw);
        // The second case must write its record at position 0 again, because the check below reads
        // that one.
        rig.h.write_u16(game::data::match_record_index, 0);
        // The score is health plus gauge: 100 + 60 and 110 + 50 both make 160, so the draw has to
        // settle it. At 500 slot 0 wins (0x21), at 501 slot 1 does (0x12).
        put(0, {1, 0x2 | kIn, 100, 60});
        put(1, {1, 0x2 | kIn, 110, 50});
        rig.fake(random_draw, [draw](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, draw); });
        EXPECT_EQ(call(match::match_judge, {v::kTimeLimit}), 1u);
        EXPECT_EQ(records().at(0).flags, draw == 500 ? 0x104421u : 0x104412u);
    }
}

// ---- the status queries ----

TEST_F(MatchEnd, StateBitsAndDanger) {
    // An active slot s adds 1 << s and an eliminated one 0x40 << s. In the second case slot 1 is
    // active (0x2) and slots 0 and 3 are eliminated (0x40 and 0x200), while slot 2 is merely
    // waiting and adds nothing, which gives 0x242. The third has three active slots (0x7) plus the
    // two shared bits (0x30).
    struct Case {
        int16_t character[4];
        uint32_t low[4], high[4];
        uint32_t bits;
    };
    const Case cases[] = {
        {{1, 1, -1, -1}, {0x2, 0x2, 0x2 | kOut, 0x100}, {0, 0, 0x1800, 0}, 0x3}, // unused slots add nothing
        {{1, 1, 1, 1}, {0x102, 0x2, 0, 0x100}, {0, 0, 0, 0}, 0x242},             // eliminated and active: eliminated
        {{1, 1, 1, -1}, {0x2, 0x2 | kOut, 0x2, 0}, {0, 0, 0x800, 0}, 0x37},      // the shared hold and outside bits
    };
    for (const Case& c : cases) {
        for (uint32_t s = 0; s < 4; ++s) {
            put(s, {c.character[s], c.low[s]});
            // put() leaves the high flags alone, so they are written for every slot in every case.
            // Otherwise one case's hold bits would carry over into the next.
            rig.h.write_u32(wrestler(s) + wr::flags_high, c.high[s]);
        }
        EXPECT_EQ(call(match::match_wrestler_state_bits), c.bits);
    }

    // The limit for health is 25: at 25 a wrestler is out of danger, at 24 in it.
    put(0, {1, 0x2, 25});
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 0u);
    put(0, {1, 0x2, 24});
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 1u);
    // During the special state the maximum counts.
    put(0, {1, 0x2 | kFlagSpecial, 10});
    // Health 10 alone would mean danger, so the answer of 0 has to come from the maximum of 200.
    rig.h.write_u16(wrestler(0) + wr::max_health, 200);
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 0u);
    // In the struggle the part the opponent's move aims at decides.
    put(0, {1, 0x2, 10});
    // Health stays at 10 through the struggle checks, so each answer of 0 shows that health is not
    // what decides. Slot 0's target leads to slot 1, slot 1's move aims at part 3, and slot 0's
    // own part 3 is then tested: 9 is danger, 10 is not.
    rig.h.write_u16(wrestler(0) + wr::action, uint16_t(kActionStruggle));
    rig.h.write_u8(wrestler(0) + wr::target, 1);
    rig.h.write_u8(wrestler(1) + v::kMoveAimedPart, 3);
    rig.h.write_u8(wrestler(0) + wr::body_parts + 3, 9);
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 1u);
    rig.h.write_u8(wrestler(0) + wr::body_parts + 3, 10);
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 0u);
    // Aiming at part 5 counts as no danger, and so does asking about slot 4, which is past the
    // last wrestler.
    rig.h.write_u8(wrestler(1) + v::kMoveAimedPart, 5);
    EXPECT_EQ(call(match::match_wrestler_in_danger, {0}), 0u);
    EXPECT_EQ(call(match::match_wrestler_in_danger, {4}), 0u);
}

// ---- the rating ----

class MatchRating : public MatchEnd {
protected:
    // Writes a single finished record at position 0 and sets the index to match. The loser's move
    // is not written, so no rating test may depend on it.
    void record(uint32_t flags, int16_t minutes = 5, int16_t seconds = 0) {
        rig.h.write_u16(game::data::match_record, uint16_t(minutes));
        rig.h.write_u16(game::data::match_record + 2, uint16_t(seconds));
        rig.h.write_u32(game::data::match_record + 8, flags);
        rig.h.write_u16(game::data::match_record_index, 1);
    }
    // A side is a list of four slot numbers filled from the front, with 255 in the unused places.
    std::vector<uint32_t> side(uint32_t at) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 4; ++i) out.push_back(rig.h.read_u8(at + i));
        return out;
    }
    std::vector<uint32_t> ratings() {
        std::vector<uint32_t> out;
        for (uint32_t n = 0; n < 10; ++n) out.push_back(rig.h.read_u8(game::data::result_ratings + n));
        return out;
    }
    // Each slot has 456 bytes of statistics, which is 57 entries of two words. The word argument
    // picks the first or second of the pair.
    void stat(uint32_t slot, uint32_t entry, uint32_t word, uint32_t v) {
        rig.h.write_u32(game::data::slot_stats + 456 * slot + 8 * entry + 4 * word, v);
    }
};

TEST_F(MatchRating, SidesFromTheRecordOrFromHealthAndGauge) {
    struct Case {
        const char* name;
        uint16_t rules;
        uint32_t flags;
        Wrestler w[4];
        std::vector<uint32_t> a, b;
    };
    // Side A is the winners' side. In a team match the record's slots widen to whole teams: 0x14
    // names winner 2 and loser 0, yet side B gets both 0 and 1. In the last case slots 1, 2 and 3
    // all add up to 150, so their order stands; the first goes to side A, the last to side B, and
    // slot 2 to neither.
    const Case cases[] = {
        {"team, slot 3 empty, team 2-3 wins", 0x200, 0x14, {{1}, {1}, {1}, {-1}}, {2, 255, 255, 255}, {0, 1, 255, 255}},
        {"one-on-one by the record", 0x100, 0x12, {{1}, {1}}, {1, 255, 255, 255}, {0, 255, 255, 255}},
        {"every wrestler: side B holds every loser",
         0x400,
         0xD2,
         {{1}, {1}, {1}, {1}},
         {1, 255, 255, 255},
         {0, 2, 3, 255}},
        {"one-on-one tie, no decision: wrestler 1",
         0x100,
         0x800,
         {{1, 0, 100, 50}, {1, 0, 100, 50}},
         {1, 255, 255, 255},
         {0, 255, 255, 255}},
        {"one-on-one, no decision: the better gauge",
         0x100,
         0x800,
         {{1, 0, 100, 51}, {1, 0, 100, 50}},
         {0, 255, 255, 255},
         {1, 255, 255, 255}},
        {"team, no decision, slot 3 empty: wrestler 2 alone",
         0x200,
         0x800,
         {{1, 0, 100, 50}, {1, 0, 80, 50}, {1, 0, 91, 0}, {-1, 0, 0, 0}},
         {2, 255, 255, 255},
         {0, 1, 255, 255}},
        {"every wrestler, no decision: equal ones keep their order, the eliminated are out",
         0x400,
         0x800,
         {{1, 0x100, 200}, {1, 0, 100, 50}, {1, 0, 120, 30}, {1, 0, 110, 40}},
         {1, 255, 255, 255},
         {3, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules(c.rules);
        for (uint32_t s = 0; s < 4; ++s) put(s, c.w[s]);
        record(c.flags);
        call(match::results_split_sides);
        EXPECT_EQ(side(data::results_side_a), c.a);
        EXPECT_EQ(side(data::results_side_b), c.b);
        // The expected head counts come from the lists themselves, as the number of entries other
        // than 255.
        uint32_t na = 0, nb = 0;
        for (uint32_t x : c.a) na += x != 255;
        for (uint32_t x : c.b) nb += x != 255;
        EXPECT_EQ(int8_t(rig.h.read_u8(data::results_count_a)), int8_t(na));
        EXPECT_EQ(int8_t(rig.h.read_u8(data::results_count_b)), int8_t(nb));
    }
    // Statistics over side {2, 255} read wrestler 2 alone.
    rules(0x200);
    put(2, {1, 0, 77});
    // Slot 3 is empty but still holds the default health of 100. If it were counted in, the
    // average would be (77 + 100) / 2 = 88 and not 77.
    put(3, {});
    record(0x14);
    call(match::results_split_sides);
    call(match::results_side_stat, {0});
    EXPECT_EQ(rig.h.read_s16(data::results_stat_a), 77);
}

TEST_F(MatchRating, WithNoRecordWrittenNothingBeforeTheRecordsIsRead) {
    rules(0x100);
    put(0, {1});
    put(1, {1});
    // Records are 12 bytes with the flags at offset 8, so the flags of record -1 would lie at -12
    // + 8 = -4. The value 0x12 would put slot 1 on side A if it were read.
    rig.h.write_u32(game::data::match_record - 4, 0x12); // where a record before the first would keep its flags
    rig.h.write_u16(game::data::match_record_index, 0);
    call(match::results_rate_match);
    EXPECT_EQ(side(data::results_side_a), (std::vector<uint32_t>{255, 255, 255, 255}));
    EXPECT_EQ(int8_t(rig.h.read_u8(data::results_count_a)), 0);
    // The empty sides average 0.
    EXPECT_EQ(rig.h.read_u8(game::data::result_ratings + 0), 0);
}

// One band per table: threshold 1000, base 3 n for table n, spread 4; the draws fixed at 9, so
// a found band gives start + 3 n + 9 % 5. Statistics planted for a pinfall of slot 0 over 1
// (in the team match of slots 0 and 1 over 2 and 3).
TEST_F(MatchRating, TenBytesFromTheStatisticsAndTheBands) {
    for (uint32_t n = 0; n < 8; ++n) {
        const md::BandTable t = md::kBandTables[n];
        // Only the first row has the threshold of 1000; the later ones have 2000 with the same
        // base and spread. The statistics planted here stay below 1000.
        for (uint32_t i = 0; i < t.entries; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                rig.h.write_u16(t.at + 6 * i + 2 * k, uint16_t(k == 0 ? (i == 0 ? 1000 : 2000) : k == 1 ? 3 * n : 4));
    }
    rig.fake(random_draw, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 9); });
    for (const uint16_t r : {uint16_t(0x100), uint16_t(0x200)}) {
        SCOPED_TRACE(r);
        const bool team = r == 0x200;
        rules(r);
        put(0, {1, 0, 150});
        // Slot 1 is the loser in the one-on-one match but the winner's partner in the team match,
        // so its health follows the side it is on. Both matches then show the same gap of 60.
        put(1, {1, 0, team ? int16_t(150) : int16_t(90)});
        put(2, {int16_t(team ? 1 : -1), 0, 90});
        put(3, {int16_t(team ? 1 : -1), 0, 90});
        rig.h.write_u16(wrestler(1) + v::kLastHitValue, 17);
        record(team ? 0x20C3 : 0x2021, 6, 0);
        // The two words lie at the start of slot 0's bitmap and 28 bytes further on, and the first
        // has its highest and lowest bits set. A count that stopped short at either end would miss
        // a move.
        rig.h.write_u32(data::used_moves_bitmap, 0x80000001u); // slot 0: 2 + 1 moves used
        rig.h.write_u32(data::used_moves_bitmap + 28, 0x1u);
        stat(0, 3, 1, 4); // strikes received: slot 0 4, slot 1 10
        stat(1, 43, 1, 10);
        stat(0, 24, 1, 2); // grapples: 2 + 3
        stat(1, 40, 1, 3);
        stat(0, 55, 0, 6);
        stat(0, 12, 0, 1);
        stat(0, 15, 0, 1);
        rig.h.write_u16(data::action_tally, 5);
        // The tallies are one halfword per slot, so offset 2 is slot 1, while the action tally
        // above belongs to slot 0.
        rig.h.write_u16(data::flagged_move_tally + 2, 2);
        rig.clear();
        call(match::results_rate_match);
        const std::vector<uint32_t> got = ratings();
        if (!team) {
            // 0: three moves; 1: the gap 90 - 150 in table 1 (3 + 4); 2: six minutes even (5 +
            // 0 + 4); 3: |10 - 4| in table 2 (6 + 4); 4: the loser's last value, 17; 5: 5
            // grapples (9 + 4); 6: none outside a team match; 7: entry 55 (12 + 4); 8: entries 12
            // and 15 (15 + 4); 9: 2 flagged moves (21 + 4).
            EXPECT_EQ(got, (std::vector<uint32_t>{3, 7, 9, 10, 17, 13, 0, 16, 19, 25}));
        } else {
            // 5: halved after its cap; 6: 5 actions (18 + 4) capped at 20.
            EXPECT_EQ(got[5], 6u);
            EXPECT_EQ(got[6], 20u);
        }
        // Seven bytes take a draw in both matches: 1, 2, 3, 5, 7, 8 and 9. Byte 6 adds the eighth
        // in the team match. Byte 0 is the plain number of moves, and byte 4 is the loser's last
        // value after a pinfall.
        EXPECT_EQ(rig.calls_of({"random_draw"}).size(), team ? 8u : 7u);
    }
    // A count-out, a decision by score or none: the finish byte is a draw modulo 3.
    rules(0x100);
    // A count-out of slot 1. Its last hit value is still 17, so a 0 in byte 4 shows that the draw
    // was used in its place.
    record(0x110021);
    call(match::results_rate_match);
    EXPECT_EQ(ratings()[4], 0u); // 9 % 3
}

TEST_F(MatchRating, FuzzedBandsKeepEveryByteWithinItsCap) {
    const uint32_t caps[10] = {30, 30, 40, 40, 20, 40, 20, 30, 30, 40};
    // The fixed seed makes the generator give the same sequence on every run, and the traced round
    // number tells which one failed.
    std::mt19937 gen(105);
    const auto any16 = [&] { return uint16_t(gen()); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Thresholds, bases and spreads are random, in no sorted order. About one spread in four
        // is 0xFFFF, the value for which spread + 1 no longer fits in 16 bits.
        for (const md::BandTable& t : md::kBandTables)
            for (uint32_t i = 0; i < t.entries; ++i)
                for (uint32_t k = 0; k < 3; ++k)
                    rig.h.write_u16(t.at + 6 * i + 2 * k, k == 2 && gen() % 4 == 0 ? 0xFFFF : any16());
        // Picks one of the three match types: 0x100, 0x200 or 0x400.
        rules(uint16_t(0x100u << (gen() % 3)));
        for (uint32_t s = 0; s < 4; ++s) {
            // About a quarter of the slots are empty and half are eliminated, so a side can end up
            // with nobody on it. Health and gauge take any 16-bit value, negative ones included.
            put(s, {int16_t(gen() % 4 == 0 ? -1 : 1), gen() % 2 ? 0u : 0x100u, int16_t(any16()), int16_t(any16())});
            rig.h.write_u16(wrestler(s) + v::kLastHitValue, any16());
            rig.h.write_u16(data::action_tally + 2 * s, any16());
            rig.h.write_u16(data::flagged_move_tally + 2 * s, any16());
            for (uint32_t e : {3u, 12u, 15u, 24u, 55u}) stat(s, e, gen() % 2, gen());
        }
        // The flags are wholly random, so a slot can be winner and loser at once or a record can
        // name nobody. The minutes may be negative too.
        record(gen(), int16_t(any16()), int16_t(gen() % 2));
        call(match::results_rate_match);
        const std::vector<uint32_t> got = ratings();
        // The ratings are read as unsigned bytes, so a result that slipped below zero would show
        // up as a large number and fail the same check.
        for (uint32_t n = 0; n < 10; ++n) EXPECT_LE(got[n], caps[n]) << "byte " << n;
    }
}

} // namespace
