// The series screens: the league standings against an enumeration of every way the open
// matches can end, the leaders word and the stakes; the next match; the league cursor, table
// and result cells; the match hint, card and stakes text; the bracket and the play-off.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../layers.hpp"
#include "../screen_logic.hpp"
#include "../series_screens.hpp"
#include "zarn_test/frontend_data.hpp"

namespace {

using namespace frontend;

// Work areas in the emulated memory: the screens' element records are laid end to end from
// kElements, all screens share the single definition table at kDefs, and kArray holds result
// arrays handed to the standings routines. A definition changed for one screen therefore changes
// for the others too.
constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kArray = 0x80600000;
// Must stay above the highest element index a test touches on any screen, which is 35 (the second
// result cell of screen 15); otherwise el() would run into the next screen's records.
constexpr uint32_t kPerScreen = 40;

// The row of pairing a < b as the pairing table lays them out: those of 0 first, then of 1, ...
int32_t pair_row(int32_t a, int32_t b) {
    // The order of the two entrants does not matter, but they must differ: with a == b the formula
    // gives the row of another pairing, for example (3, 3) gives 17, which belongs to 2-7.
    if (a > b) std::swap(a, b);
    int32_t r = 0;
    // Entrant i owns 7 - i rows, one for each higher number up to 7, whatever the size of the
    // league. So 0-3 is row 2, 1-2 is 7 + 0 = 7, 2-3 is 7 + 6 = 13, and the last pairing, 6-7, is
    // row 27.
    for (int32_t i = 0; i < a; ++i) r += 7 - i;
    return r + b - a - 1;
}

// Bit i of each mask stands for entrant i, the same layout league_evaluate returns in its modes 0
// and 1.
struct Standing {
    uint32_t clinched = 0, out = 0;
};
// Every completion of the open pairings enumerated: i is sure of first place when it ends
// strictly ahead of every other entrant in all of them (level is enough when neither has an
// open match), out of it when some entrant ends ahead of it in all of them.
Standing enumerate(const std::vector<int>& state, int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> open;
    // Whether an entrant still has a match to play; the test for first place below treats a level
    // finish differently depending on it.
    std::vector<bool> has_open(size_t(n), false);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b)
            if (state[size_t(pair_row(a, b))] == 0) {
                open.push_back({a, b});
                has_open[size_t(a)] = has_open[size_t(b)] = true;
            }
    // Smallest and largest value of points of i minus points of j over the completions, stored at
    // 8 * i + j. The starting values lie far outside any real difference (at most 21 points for
    // seven matches), so the first completion replaces them.
    std::vector<int> lo(64, 1 << 20), hi(64, -(1 << 20));
    uint32_t total = 1;
    // Three outcomes per open pairing, so the cost grows as a power of 3: seven open pairings make
    // 2187 completions. The product fits 32 bits up to 20 open pairings.
    for (size_t i = 0; i < open.size(); ++i) total *= 3;
    // With nothing open, total is 1 and the loop still runs once, measuring the finished table.
    for (uint32_t c = 0; c < total; ++c) {
        std::vector<int> s = state;
        uint32_t k = c;
        for (const auto& [a, b] : open) {
            // Reads c as a base 3 number with one digit per open pairing, plus 1 to reach the
            // states 1 to 3. With c = 5 the first open pairing gets 5 % 3 + 1 = 3, a draw, and the
            // second 1 + 1 = 2, a win for the higher entrant.
            s[size_t(pair_row(a, b))] = int(k % 3) + 1;
            k /= 3;
        }
        std::vector<int> p(size_t(n), 0);
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = a + 1; b < n; ++b) {
                const int v = s[size_t(pair_row(a, b))];
                // States count from the lower-numbered entrant: 1 it won, 2 the higher one won, 3
                // a draw. A win is worth 3 points and a draw 1 to each side.
                if (v == 1) p[size_t(a)] += 3;
                if (v == 2) p[size_t(b)] += 3;
                if (v == 3) ++p[size_t(a)], ++p[size_t(b)];
            }
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                const int d = p[size_t(i)] - p[size_t(j)];
                lo[size_t(8 * i + j)] = std::min(lo[size_t(8 * i + j)], d);
                hi[size_t(8 * i + j)] = std::max(hi[size_t(8 * i + j)], d);
            }
    }
    Standing out;
    for (int32_t i = 0; i < n; ++i) {
        // A lone entrant has nobody to compare with and keeps sure = true, which matches
        // league_evaluate for a league of one.
        bool sure = true, behind = false;
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const bool any_open = has_open[size_t(i)] || has_open[size_t(j)];
            // A worst case of level points rules out certainty while either side still has a match
            // to play; once both have finished, only being behind does.
            if (any_open ? lo[size_t(8 * i + j)] <= 0 : lo[size_t(8 * i + j)] < 0) sure = false;
            // One and the same entrant has to be ahead in all the completions. Being behind a
            // different rival in each of them does not count as out.
            if (hi[size_t(8 * i + j)] < 0) behind = true;
        }
        if (sure) out.clinched |= 1u << i;
        if (behind) out.out |= 1u << i;
    }
    return out;
}

// Fixture for the series screens: it loads the competition data, replaces the drawing, sound and
// text routines with recorded fakes, and gives each screen 40 elements with simple computed
// positions, so that a test can predict coordinates and read back what was called.
class Series : public ::testing::Test {
protected:
    Series() {
        // Loaded before the fixture's own writes, so that the screen definitions set below stand
        // whatever the blocks hold at those addresses.
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        rig.fake(game::sfx_play, "sfx_play", 1);
        rig.fake(layout_show_layer, "layer", 1);
        rig.fake(layout_show, "show", 3);
        // The fake passes straight on to the real copy routine, so the bytes do move and tests can
        // check the copied memory.
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        // The three text routines return different addresses, so the first argument logged for
        // "show" tells which text was drawn: 80123450 the card, 80123460 the preview, 80123470 the
        // stakes.
        rig.answer(text_match_card_cached, "card_text", 1, 0x80123450);
        rig.answer(text_pairing_cached, "preview_text", 1, 0x80123460);
        rig.answer(text_bout_card_cached, "stakes_text", 1, 0x80123470);
        // Element j's definition: x = 10 j - 100, y = 5 j, scale 1.
        for (uint32_t j = 0; j < kPerScreen; ++j) {
            const uint32_t d = kDefs + element_def::kBytes * j;
            // Negative for the first ten elements, so it goes through int16_t to keep the sign
            // bits: element 1 is at -90, element 4 at -60.
            h.write_u16(d + element_def::x, uint16_t(int16_t(10 * int32_t(j) - 100)));
            h.write_u16(d + element_def::y, uint16_t(5 * j));
            // Fixed point, 1024 standing for 1.0; the table test reads the scale back as 1.0f.
            h.write_u16(d + element_def::scale, 1024);
        }
        // Each screen gets its own run of records, while record j of any screen points at
        // definition j.
        uint32_t next = kElements;
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, next);
            for (uint32_t j = 0; j < kPerScreen; ++j)
                h.write_u32(next + element_rec::kBytes * j + element_rec::def, kDefs + element_def::kBytes * j);
            next += element_rec::kBytes * kPerScreen;
        }
    }
    // Runs a routine by address and returns its result as signed. Tests cast it back to uint32_t
    // before comparing masks, since a stakes word can fill all four bytes.
    int32_t call(uint32_t vram, std::initializer_list<zarn_test::Arg> args = {}) {
        h.call_at(vram, args);
        return h.v0_s32();
    }
    uint32_t el(uint32_t s, uint32_t e) {
        return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e;
    }
    uint16_t param(uint32_t s, uint32_t e) { return h.read_u16(el(s, e) + element_rec::param2); }
    bool hidden(uint32_t s, uint32_t e) { return (h.read_u16(el(s, e) + element_rec::flags) & kElHidden) != 0; }
    // Starts a fresh league of n entrants. The mode and the count go in first because the routines
    // called afterwards work from them.
    void league(int16_t n, uint16_t mode = 0x15) {
        h.write_u16(game::data::menu_mode_word, mode);
        h.write_u16(game::data::comp_entrant_count, uint16_t(n));
        call(comp_clear_match_rows);
        call(league_setup_rows);
    }
    // Sets just the state byte of the pairing's row. The state counts from the lower entrant
    // whatever the argument order, and the points table stays as it was until league_tally_points
    // runs.
    void result(int32_t a, int32_t b, int state) {
        h.write_u8(match_row_at(uint32_t(pair_row(a, b))) + match_row::state, uint8_t(state));
    }
    // The two sides of the league cursor: the first word is the row entrant, the second the column
    // entrant. Both are -1 when no pairing is chosen.
    void sides(int32_t a, int32_t b) {
        h.write_u32(game::data::comp_match_sides, uint32_t(a));
        h.write_u32(game::data::comp_match_sides + 4, uint32_t(b));
    }
    // Joins the logged calls that match the prefix with spaces, giving an empty string when there
    // were none, so that one comparison also catches extra calls.
    std::string calls(const std::string& prefix) {
        std::string out;
        for (const std::string& c : rig.calls_of(prefix)) out += (out.empty() ? "" : " ") + c;
        return out;
    }

    fe_test::Rig rig;
    // Refers into rig, so it has to be declared after it: members are initialised in the order of
    // declaration.
    zarn_test::RdramHarness& h = rig.h;
};

// ---- standings ----

TEST_F(Series, EvaluateAgreesWithEveryWayTheOpenMatchesCanEnd) {
    // A fixed seed, and plain remainders instead of library distributions, so every run checks the
    // same leagues.
    std::mt19937 rng(89);
    int checked = 0;
    for (int32_t n = 1; n <= 6; ++n)
        for (int league_no = 0; league_no < 25; ++league_no) {
            h.write_u16(game::data::comp_entrant_count, uint16_t(n));
            // One entry for each of the 32 match rows. Rows outside the league stay 0, which does
            // not make them open matches, because enumerate and the routine visit just the
            // pairings below n.
            std::vector<int> state(32, 0);
            int open = 0;
            // 0 leaves nothing open, 3 leaves about three pairings in four open, up to the limit
            // of seven.
            const int open_share = int(rng() % 4); // from nearly finished to wide open
            for (int32_t a = 0; a < n; ++a)
                for (int32_t b = a + 1; b < n; ++b) {
                    // The limit keeps enumerate at no more than 3^7 completions. It is tested
                    // first, so once it is reached no random number is drawn for this choice.
                    const bool left_open = open < 7 && int(rng() % 4) < open_share;
                    state[size_t(pair_row(a, b))] = left_open ? 0 : int(rng() % 3) + 1;
                    open += left_open ? 1 : 0;
                }
            // All 32 halfwords are rewritten, since the routine reads the whole array and the
            // league before left its values there.
            for (uint32_t r = 0; r < 32; ++r) h.write_u16(kArray + 2 * r, uint16_t(state[r]));
            const Standing want = enumerate(state, n);
            const std::string what = "n " + std::to_string(n) + ", league " + std::to_string(league_no);
            EXPECT_EQ(uint32_t(call(league_evaluate, {kArray, 0})), want.clinched) << what;
            EXPECT_EQ(uint32_t(call(league_evaluate, {kArray, 1})), want.out) << what;
            for (uint32_t r = 0; r < 32; ++r)
                ASSERT_EQ(h.read_s16(kArray + 2 * r), state[r]) << "the array is only read";
            ++checked;
        }
    // 6 sizes times 25 leagues; a shortened loop would otherwise pass unnoticed.
    EXPECT_EQ(checked, 150);
    // No entrants: nobody either way; one entrant is sure of first place.
    h.write_u16(game::data::comp_entrant_count, 0);
    // The array still holds the last league of six; the count alone decides how much of it is
    // looked at.
    EXPECT_EQ(call(league_evaluate, {kArray, 0}), 0);
    h.write_u16(game::data::comp_entrant_count, 1);
    EXPECT_EQ(call(league_evaluate, {kArray, 0}), 1);
    EXPECT_EQ(call(league_evaluate, {kArray, 1}), 0);
}

TEST_F(Series, AssumedResultsAndPointsOnAnArray) {
    h.write_u16(game::data::comp_entrant_count, 4);
    h.fill(kArray, 64, 0);
    // x wins with flag 0 (1: the lower entrant won), y with flag 1; a decided pairing and the
    // diagonal are left alone.
    EXPECT_EQ(call(league_assume_result, {kArray, 2, 1, 0}), 1);
    // Entrant 2 wins over 1. As the higher number of the two, its win is stored as 2, whichever
    // order the arguments had.
    EXPECT_EQ(h.read_s16(kArray + 2 * uint32_t(pair_row(1, 2))), 2);
    // Refused because the call before filled this pairing; the swapped arguments lead to the same
    // row.
    EXPECT_EQ(call(league_assume_result, {kArray, 1, 2, 0}), 0);
    EXPECT_EQ(call(league_assume_result, {kArray, 3, 3, 0}), 0);
    EXPECT_EQ(call(league_assume_result, {kArray, 0, 3, 1}), 1);
    // Flag 1 makes y, entrant 3, the winner, again the higher number, hence 2.
    EXPECT_EQ(h.read_s16(kArray + 2 * uint32_t(pair_row(0, 3))), 2);
    EXPECT_EQ(call(league_assume_result, {kArray, 0, 4, 0}), 0) << "beyond the entrants";
    // The draw is written by hand because league_assume_result can store nothing but a win.
    h.write_u16(kArray + 2 * uint32_t(pair_row(0, 1)), 3);
    // Clear of the 64 bytes of results; the routine wants room for eight entries of 16 bytes here
    // even with four entrants.
    const uint32_t table = kArray + 0x100;
    // Entries name the entrants in reverse, 3 first, so points stored by entry index instead of by
    // the entrant named would show up as wrong.
    for (uint32_t k = 0; k < 4; ++k) h.write_u32(table + 16 * k, 3 - k);
    call(league_points_from_results, {kArray, table});
    // Entrant 3: beat 0; 2: beat 1; 1: drew 0; 0: drew 1.
    const uint32_t want[4] = {3, 3, 1, 1};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(h.read_u32(table + 16 * k + 8), want[k]) << k;
}

TEST_F(Series, LeadersWordAndStakes) {
    // All played, 0 and 1 draw and beat 2 and 3, 2 and 3 draw: 7, 7, 1, 1 share the lead.
    league(4);
    result(0, 1, 3), result(0, 2, 1), result(0, 3, 1), result(1, 2, 1), result(1, 3, 1), result(2, 3, 3);
    // Needed before asking for the leaders: with all matches played, league_leaders compares the
    // stored points instead of evaluating the results.
    call(league_tally_points);
    EXPECT_EQ(call(league_has_unplayed), 0);
    // The second byte stays 0 here although 2 and 3 cannot lead, because the all-played branch
    // marks just the entrants with the best points.
    EXPECT_EQ(call(league_leaders), 0x03);
    EXPECT_EQ(call(league_match_stakes, {2, 3}), 0) << "a played pairing";

    // 0 has beaten 1 and 2; 1-2 is open: 0 is sure of first place, and the second byte holds
    // every other bit of 0..n, n included.
    league(3);
    result(0, 1, 1), result(0, 2, 1);
    EXPECT_EQ(call(league_has_unplayed), 1);
    // Entrant 0 has 6 points and the winner of 1-2 reaches 3. The second byte is ~1 within n + 1 =
    // 4 bits, 0x0E, whose bit 3 names nobody in a league of three.
    EXPECT_EQ(call(league_leaders), 0x01 | 0x0E << 8);
    // Nobody sure yet (3 can still pass 0): the second byte is the mask of those out of it.
    league(4);
    // Points are now 6, 1, 2 and 1, with 0-3 and 1-3 open. Entrant 3 can reach 7, while 1 stops at
    // 4 and 2 at 2, so the word is 0x0600.
    result(0, 1, 1), result(0, 2, 1), result(2, 3, 3), result(1, 2, 3);
    std::vector<int> state(32, 0);
    for (uint32_t r = 0; r < 32; ++r) state[r] = h.read_u8(match_row_at(r));
    const Standing now = enumerate(state, 4);
    ASSERT_EQ(now.clinched, 0u);
    EXPECT_EQ(uint32_t(call(league_leaders)), now.out << 8);
    // Stakes of the open 0-3: each outcome's masks as the enumeration gives them.
    state[size_t(pair_row(0, 3))] = 1;
    // With 0 beating 3 it has 9 points and nobody can catch it: clinched 0x01, out 0x0E.
    const Standing if0 = enumerate(state, 4);
    state[size_t(pair_row(0, 3))] = 2;
    // With 3 winning it has 4 points and can still pass 0 by beating 1, so nobody is sure; 1 and 2
    // are out, 0x06. The whole stakes word becomes 0x06000E01.
    const Standing if3 = enumerate(state, 4);
    EXPECT_EQ(uint32_t(call(league_match_stakes, {0, 3})),
              if0.clinched | if0.out << 8 | if3.clinched << 16 | if3.out << 24);
    EXPECT_EQ(h.read_u8(match_row_at(uint32_t(pair_row(0, 3)))), 0) << "the rows are not touched";
    // Guards the comparison above against passing with zero on both sides.
    EXPECT_NE(call(league_match_stakes, {0, 3}), 0);
    // Sides that name no pairing (-1 after a decided league, the same entrant twice).
    EXPECT_EQ(call(league_match_stakes, {uint32_t(-1), 3}), 0);
    EXPECT_EQ(call(league_match_stakes, {0, uint32_t(-1)}), 0);
    EXPECT_EQ(call(league_match_stakes, {3, 3}), 0);
}

// ---- next match ----

TEST_F(Series, NextMatchOfALeagueAndATournament) {
    league(4);
    EXPECT_EQ(call(comp_next_match, {0}), pair_row(0, 1)) << "a fresh league of 4";
    // Entrant 2 has played nobody: it meets the least-played unmet entrant, the first after
    // the sort among equals (entrant 1, which the sort's one exchange put there).
    result(0, 1, 1), result(0, 3, 2), result(1, 3, 3);
    // Entrants have played 2, 2, 0 and 2 matches. Exchanging the places of 0 and 2 gives the order
    // 2, 1, 0, 3, so 1 is tried before 0 and the answer is row 7.
    EXPECT_EQ(call(league_pick_next_pairing), pair_row(2, 1));
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = a + 1; b < 4; ++b) result(a, b, 1);
    EXPECT_EQ(call(league_pick_next_pairing), -1);
    // The argument comes back when no pairing is left, so the caller chooses what "nothing to
    // play" looks like.
    EXPECT_EQ(call(comp_next_match, {17}), 17) << "all played";
    h.write_u16(game::data::comp_entrant_count, 0);
    EXPECT_EQ(call(league_pick_next_pairing), -1);

    h.write_u16(game::data::menu_mode_word, 0x14);
    // A tournament takes the first unplayed row in order, here row 4 after four played ones.
    for (uint32_t r = 0; r < 8; ++r) h.write_u8(match_row_at(r), r < 4 ? 1 : 0);
    EXPECT_EQ(call(comp_next_match, {0}), 4);
    for (uint32_t r = 0; r < 8; ++r) h.write_u8(match_row_at(r), 2);
    // An unplayed row beyond the bracket, which the search must not reach.
    h.write_u8(match_row_at(9), 0);
    EXPECT_EQ(call(comp_next_match, {uint32_t(-1)}), -1) << "rows past 7 are no bracket rows";
    h.write_u16(game::data::menu_mode_word, 0x12);
    EXPECT_EQ(call(comp_next_match, {9}), 2) << "another kind: the kind";
}

// ---- league cursor and table ----

TEST_F(Series, CursorMovesOffTheDiagonalAndMarksTheTwoRows) {
    league(4);
    const auto move = [&](int32_t a, int32_t b, uint16_t bits) {
        sides(a, b);
        // 9 is neither of the two marks (0 and 1), so a cell still holding it was not touched by
        // the move.
        for (uint32_t e = 1; e <= 16; ++e) h.write_u16(el(15, e) + element_rec::param2, 9);
        rig.calls().clear();
        call(league_cursor_move, {bits});
        return std::to_string(h.read_s32(game::data::comp_match_sides)) + "," +
               std::to_string(h.read_s32(game::data::comp_match_sides + 4));
    };
    // Up steps the row side back and wraps from 0 to the last entrant, 3.
    EXPECT_EQ(move(0, 1, kButtonUp), "3,1");
    EXPECT_EQ(calls("sfx_play"), "sfx_play(40F)");
    // A move also refreshes the stakes word for the new pairing, row side first.
    EXPECT_EQ(h.read_u32(data::menu_league_stakes + 4), uint32_t(call(league_match_stakes, {3, 1})));
    for (uint32_t k = 1; k <= 4; ++k) {
        // The table has four elements to a row, so row r holds elements 4 * r + 1 to 4 * r + 4.
        EXPECT_EQ(param(15, 4 * 1 + k), 0) << "the smaller entrant's row";
        EXPECT_EQ(param(15, 4 * 3 + k), 1) << "the larger entrant's row";
        EXPECT_EQ(param(15, k), 9);
    }
    // Left takes the column side from 1 to 0, which would meet the row side, so it steps once more
    // and wraps to 3.
    EXPECT_EQ(move(0, 1, kButtonLeft), "0,3");
    EXPECT_EQ(move(0, 1, kButtonDown), "2,1") << "off the diagonal only the stepping side goes on";
    // From row 3, up lands on 2, the diagonal, and goes on to 1; the right button held with it is
    // ignored.
    EXPECT_EQ(move(3, 2, kButtonRight | kButtonUp), "1,2") << "up first";
    EXPECT_EQ(move(0, 1, 0), "0,1");
    EXPECT_EQ(calls("sfx_play"), "") << "no move, no sound";
    // After request 5 both sides are -1: down gives row 0 and column -1, nothing is marked.
    h.write_u32(data::menu_league_stakes + 4, 0x55);
    EXPECT_EQ(move(-1, -1, kButtonDown), "0,-1");
    EXPECT_EQ(h.read_u32(data::menu_league_stakes + 4), 0u);
    for (uint32_t e = 1; e <= 16; ++e) EXPECT_EQ(param(15, e), 9) << e;
    // No entrants: no move.
    h.write_u16(game::data::comp_entrant_count, 0);
    EXPECT_EQ(move(0, 1, kButtonUp), "0,1");
}

TEST_F(Series, TableLayoutForEightAndFourEntrants) {
    for (int32_t n : {8, 4}) {
        league(int16_t(n));
        // Shown beforehand, so that finding them hidden afterwards is the work of the setup
        // routine.
        for (uint32_t e : {34u, 35u}) h.write_u16(el(15, e) + element_rec::flags, 0);
        call(league_setup_screen);
        // A table of four is moved by 28 on both axes; a full table of eight keeps the positions
        // of its definitions.
        const int32_t d = n == 8 ? 0 : 28;
        for (uint32_t k : {0u, 1u, 2u, 3u, 13u, 34u}) {
            EXPECT_EQ(h.read_f32(el(15, k) + element_rec::y), float(5 * int32_t(k) + d)) << n << " " << k;
            EXPECT_EQ(h.read_f32(el(15, k) + element_rec::scale), 1.0f);
        }
        EXPECT_EQ(h.read_f32(el(15, 1) + element_rec::x), float(-90 + d));
        // With four entrants this element also moves 56 to the left: -60 + 28 - 56 = -88.
        EXPECT_EQ(h.read_f32(el(15, 4) + element_rec::x), float(-60 + d - (n == 8 ? 0 : 56))) << "the fourth of a row";
        EXPECT_EQ(h.read_f32(el(15, 35) + element_rec::x), float(250 + d));
        // All eight rows exist as elements; those from n on are hidden.
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t k = 1; k <= 4; ++k) EXPECT_EQ(hidden(15, 4 * r + k), int32_t(r) >= n) << n << " row " << r;
        EXPECT_EQ(param(15, 1), 1);
        EXPECT_EQ(param(15, 2), 0);
        EXPECT_TRUE(hidden(15, 34) && hidden(15, 35));
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides), 1);
        EXPECT_EQ(h.read_s32(game::data::comp_match_sides + 4), 0);
        EXPECT_EQ(h.read_u32(data::menu_league_stakes), 0u) << "nobody leads or is out in a fresh league";
    }
}

TEST_F(Series, BothCellsOfAPairingAgree) {
    league(4);
    call(league_setup_screen);
    // Taken from the laid-out table, so the positions checked below are relative to it and do not
    // repeat the shift for four entrants.
    const int32_t x0 = int32_t(h.read_f32(el(15, 1) + element_rec::x)),
                  y0 = int32_t(h.read_f32(el(15, 1) + element_rec::y));
    for (int state : {0, 1, 2, 3}) {
        result(1, 3, state);
        sides(3, 1);
        // One call, given the first cell, fills both it and the mirrored cell 35.
        call(league_fill_result_cells, {el(15, 34)});
        const uint16_t a = param(15, 34), b = param(15, 35);
        // Indexed by state. A win in one cell is a loss in the other, so 1 and 2 appear crossed;
        // an open match and a draw look the same from both sides.
        const uint16_t want[4][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
        EXPECT_TRUE((a == want[state][0] && b == want[state][1]) || (a == want[state][1] && b == want[state][0]))
            << state;
        EXPECT_FALSE(hidden(15, 34) || hidden(15, 35));
    }
    // Cell 34 in column 1, row 3; cell 35 in column 3, row 1; both settled at value 1.
    EXPECT_EQ(h.read_f32(el(15, 34) + element_rec::x), float(x0 + 14));
    // Cells are 14 apart, with one more step of 14 down to row 0: row 3 is at 14 + 3 * 14 = 56
    // below y0.
    EXPECT_EQ(h.read_f32(el(15, 34) + element_rec::y), float(y0 + 14 + 42));
    EXPECT_EQ(h.read_f32(el(15, 35) + element_rec::x), float(x0 + 42));
    EXPECT_EQ(h.read_f32(el(15, 35) + element_rec::y), float(y0 + 14 + 14));
    EXPECT_EQ(h.read_u8(el(15, 35) + element_rec::requested), 1);
    EXPECT_EQ(h.read_u8(el(15, 35) + element_rec::alpha), 255);
}

// ---- hint, card and stakes text ----

TEST_F(Series, HintCardAndStakesText) {
    league(4);
    h.write_u16(game::data::menu_screen_id, 15);
    const uint32_t e = el(15, 33);
    // The action lives in the definition, not in the element record, so this is where the kind of
    // target is changed.
    h.write_u16(kDefs + element_def::kBytes * 33 + element_def::action, 1066);
    // Plays one frame and returns "hint layer|text shown|text built". The log is cleared first, so
    // each string covers that frame alone.
    const auto frame = [&](uint16_t counter) {
        h.write_u16(game::data::menu_frame_counter, counter);
        rig.calls().clear();
        call(menu_show_match_hint, {e});
        call(menu_show_match_card);
        return calls("layer") + "|" + calls("show") + "|" + calls("card_text") + calls("preview_text") +
               calls("stakes_text");
    };
    // An open pairing of computer entrants, then with a human in it, then played.
    sides(1, 0);
    EXPECT_EQ(frame(0), "layer(13)|show(80123460,B0,B4)|preview_text(0)");
    h.write_u8(entrant_at(1) + entrant::player, 1);
    EXPECT_EQ(frame(0), "layer(12)|show(80123460,B0,B4)|preview_text(0)");
    result(0, 1, 2);
    EXPECT_EQ(frame(0), "layer(F)|show(80123450,8C,B4)|card_text(0)");
    // Bit 1 of the leaders word: the row entrant, 1, now leads, which changes the hint although
    // the pairing is the same.
    h.write_u32(data::menu_league_stakes, 0x02);
    EXPECT_EQ(frame(0), "layer(10)|show(80123450,8C,B4)|card_text(0)");
    // In the other 32 frames the stakes text: entrant 1 leads.
    EXPECT_EQ(frame(0x20), "layer(10)|show(80123470,A8,B4)|stakes_text(9002)");
    // The frames before, with the counter at 0, did not run the stakes text.
    EXPECT_EQ(h.read_u32(data::stakes_text_runs), 1u);
    // Sides naming no pairing: no hint, no card, and a stakes text only for what is known.
    sides(-1, -1);
    h.write_u32(data::menu_league_stakes, 0);
    EXPECT_EQ(frame(0), "||");
    EXPECT_EQ(frame(0x20), "||");
    // Other targets: the database item's hint and the plain one.
    h.write_u16(kDefs + element_def::kBytes * 33 + element_def::action, 1053);
    // The sides are still -1, so the hint depends on the action alone while both text fields stay
    // empty.
    EXPECT_EQ(frame(0), "layer(D)||");
    h.write_u16(kDefs + element_def::kBytes * 33 + element_def::action, 7);
    EXPECT_EQ(frame(0), "layer(11)||");
}

TEST_F(Series, StakesTextCodes) {
    league(3);
    h.write_u16(game::data::menu_screen_id, 15);
    // Sets the cursor pairing and the two words the text is chosen from: the leaders word, and the
    // stakes word with byte 0 for those sure of first place if the row side wins and byte 2 if the
    // column side wins.
    const auto code = [&](int32_t a, int32_t b, uint32_t leaders, uint32_t stakes) {
        sides(a, b);
        h.write_u32(data::menu_league_stakes, leaders);
        h.write_u32(data::menu_league_stakes + 4, stakes);
        return call(league_show_stakes_text);
    };
    EXPECT_EQ(code(1, 0, 0x02, 0), 0x9002) << "the row entrant leads";
    EXPECT_EQ(code(1, 0, 0x0200, 0), 0x8002) << "the row entrant is out";
    EXPECT_EQ(code(1, 0, 0, 0x02), 0x5022) << "the row entrant makes sure of first place by winning";
    EXPECT_EQ(code(1, 0, 0, 0x020000), 0x1022) << "... by losing";
    EXPECT_EQ(code(1, 0, 0, 0x01), 0x5012) << "the column entrant would be sure by winning";
    // Bit 2 of byte 2: entrant 2, the column side, is sure of first place if it wins. In the four
    // stakes codes the second digit from the right is the entrant plus 1, here 3.
    EXPECT_EQ(code(1, 2, 0, 0x04 << 16), 0x1032);
    // Byte 1 alone is set, entrants out of the lead if the row side wins; that by itself gives no
    // text.
    EXPECT_EQ(code(1, 0, 0, 0x0300), 0) << "nothing to say";
    EXPECT_EQ(call(stakes_pick_entrant, {0}), 0);
    sides(5, 6);
    // 0x48 holds entrants 3 and 6. A side of the current pairing is preferred to a lower number
    // that is not playing.
    EXPECT_EQ(call(stakes_pick_entrant, {0x48}), 6);
    EXPECT_EQ(call(stakes_pick_entrant, {0x28}), 5);
    // Neither side is in the mask, so entrant 3 is taken; bit 8 lies beyond the eight entrants.
    EXPECT_EQ(call(stakes_pick_entrant, {0x108}), 3);
    EXPECT_EQ(call(count_bits8, {0x1FF}), 8);
}

// ---- bracket and play-off ----

TEST_F(Series, BracketElementsByEntrantCount) {
    for (int32_t n : {2, 8}) {
        h.write_u16(game::data::menu_mode_word, 0x14);
        h.write_u16(game::data::comp_entrant_count, uint16_t(n));
        call(tournament_setup_bracket);
        // Even elements start hidden and odd ones shown, so the setup has to both set and clear
        // the flag to pass.
        for (uint32_t e = 0; e < 18; ++e) h.write_u16(el(16, e) + element_rec::flags, e % 2 ? 0 : kElHidden);
        call(tournament_setup_screen, {0});
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(hidden(16, 1 + i), int32_t(i) >= n) << n << " entrant " << i;
        // n entrants need n - 1 matches; elements 9 to 15 are the matches of rows 0 to 6.
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(hidden(16, 9 + i), int32_t(i) >= n - 1) << n << " match " << i;
        // Entrants stand 14 apart and the list starts 7 higher for each entrant, keeping its
        // middle in place: 0 and 14 for two, starting at -42 for eight.
        EXPECT_EQ(h.read_f32(el(16, 1) + element_rec::y), float(14 - 7 * n));
        EXPECT_EQ(h.read_f32(el(16, 2) + element_rec::y), float(28 - 7 * n));
        EXPECT_TRUE(hidden(16, 0));
        EXPECT_FALSE(hidden(16, 17));
        EXPECT_EQ(h.read_u16(el(16, 17) + element_rec::code), 0x14);
        EXPECT_EQ(h.read_u16(el(16, 16) + element_rec::flags) & 0x10, 0x10);
        EXPECT_EQ(h.read_s16(screen_at(16) + screen_rec::y), 0);
    }
    // n = 8: a first-round match ready; one waiting for its winner; a played one.
    EXPECT_EQ(h.read_u16(el(16, 9) + element_rec::flags) & 0x10, 0);
    // 0xFF marks a place whose entrant is not known until an earlier match is decided.
    EXPECT_EQ(h.read_u8(match_row_at(4) + match_row::first), 0xFF);
    EXPECT_EQ(h.read_u16(el(16, 9 + 4) + element_rec::flags) & 0x11, 0x10) << "shown but not selectable";
    // Row 1 counts as played from here on; its element is 9 + 1 = 10.
    h.write_u8(match_row_at(1), 1);
    h.write_u16(game::data::menu_mode_word, 0x8014);
    // A non-zero argument shows the marker, element 0, hides element 17 and moves the screen up by
    // 7.
    call(tournament_setup_screen, {3});
    EXPECT_EQ(h.read_u16(el(16, 10) + element_rec::flags) & 0x10, 0x10);
    EXPECT_FALSE(hidden(16, 0));
    EXPECT_EQ(h.read_f32(el(16, 0) + element_rec::y), float(7 * 8 + 14));
    EXPECT_TRUE(hidden(16, 17));
    EXPECT_EQ(h.read_s16(screen_at(16) + screen_rec::y), -7);
    call(tournament_setup_screen, {0});
    EXPECT_EQ(h.read_u16(el(16, 17) + element_rec::code), 0x15) << "a database series";
}

TEST_F(Series, PlayOffAfterALeagueInPairs) {
    league(5, 0x25);
    // Each character number tells the row it came from. In pairs, side s owns rows 2 * s and 2 * s
    // + 1.
    for (uint32_t r = 0; r < 16; ++r) h.write_u16(entrant_at(r) + entrant::character, uint16_t(100 + r));
    h.write_u16(screen_at(15) + screen_rec::scroll, 3);
    h.write_u32(data::request_arg, 0x16); // sides 1, 2 and 4 go on
    call(tournament_from_league);
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 3);
    // Three sides of two characters each.
    EXPECT_EQ(h.read_s16(game::data::comp_pick_total), 6);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x1024);
    // Sides 1, 2 and 4 move down in ascending order to rows 0 to 5, taking characters 102 to 105,
    // 108 and 109. Rows 6 to 9 keep what they held, so the entrant count is what bounds the valid
    // rows.
    const int16_t want[10] = {102, 103, 104, 105, 108, 109, 106, 107, 108, 109};
    for (uint32_t r = 0; r < 10; ++r) EXPECT_EQ(h.read_s16(entrant_at(r) + entrant::character), want[r]) << "row " << r;
    EXPECT_EQ(h.read_u8(match_row_at(0) + match_row::first), 0);
    EXPECT_EQ(h.read_u8(match_row_at(0) + match_row::second), 1);
    // The league's cursor and the earlier side choices are reset to -1, so none of them points at
    // an entrant under its old number.
    EXPECT_EQ(h.read_s32(game::data::comp_match_sides), -1);
    EXPECT_EQ(h.read_s32(data::menu_side_confirm + 4), -1);
    EXPECT_EQ(h.read_s32(data::menu_side_choice), -1);
    // The bracket screen takes over the scroll position of the league screen.
    EXPECT_EQ(h.read_s16(screen_at(16) + screen_rec::scroll), 3);
    EXPECT_FALSE(hidden(16, 0)) << "the play-off's marker";
}

} // namespace
