// Hit detection on wrestler records of our own: whom each hit kind lists, the place, reach and
// body-part geometry of the hit search, and the radii measured from the skeleton pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../main/game/core.hpp"
#include "../../tests/match_fixture.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace wr = match::wrestler_rec;

// Scratch address in the game's memory where the listing routine writes its four result bytes.
// Other tests put a polar record at 0x80300040 and parameters at 0x80300100, so the blocks must
// not be moved onto each other.
constexpr uint32_t kList = 0x80300000;
// Bits of flags_low. Ring, apron and floor are the places the hit search compares; the lying bit
// is set on top of a place, as in kRing | kLying.
constexpr uint32_t kLying = 0x10000, kRing = 0x4, kApron = 0x8, kFloor = 0x10;
// Both bounds belong to the window: frames 10 and 20 can still strike, 9 and 21 cannot.
constexpr uint8_t kFirst = 10, kLast = 20;
constexpr uint32_t kCounterWordAt = 0x30;

// The fixture writes wrestler records straight into the game's memory and then calls the real
// routines on them. GoogleTest builds a new fixture for each test, so reset() matters for loops
// that run several cases inside one test.
class MatchHits : public ::testing::Test {
protected:
    MatchHits() {
        match_test::plant_for_actions(rig, false);
        reset();
    }
    // Two wrestlers in the ring 100 apart, the attacker striking with body point 3 in frame 15 of
    // its window 10..20; each victim's second point far away.
    void reset() {
        // Actions, hit words, hit counts, heights, depths of the centre and the rule flags are not
        // restored here. A test that changes one of those between cases has to write it back
        // itself.
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // 0xFFFF marks a slot as not taking part, so by default wrestler 1 is the sole
            // possible victim. A test that wants more calls use() after reset().
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::flags_low, kRing);
            // s ^ 1 pairs the slots: 0 with 1, and 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            place(s, 100.0f * float(s));
            rig.h.write_u32(w + wr::flags_high, 0);
            rig.h.write_f32(w + 0xA0, 0.0f);
            // This is the z of the second point. At 5000 it cannot touch the strike by accident,
            // so a default case is decided by the victim's centre alone.
            rig.h.write_f32(w + 0xA0 + 8, 5000.0f);
            rig.h.write_f32(w + 0x240, 0.0f);
        }
        const uint32_t a = wrestler(0);
        rig.h.write_u8(a + 0x368, kFirst);
        rig.h.write_u8(a + 0x369, kLast);
        rig.h.write_u16(a + wr::frame, 15);
        for (uint32_t i = 0; i < 3; ++i) rig.h.write_u8(a + 0x38B + i, 3); // body point 3 at +0x80
        // These radii give the distances used below. The striking part 3 (10) and the victim's
        // centre part 1 (20) meet at up to 30; part 3 and the victim's second point, part 5 (5),
        // meet at up to 15. At the default spacing of 100 nothing is in reach.
        for (uint32_t s = 0; s < 4; ++s) {
            radius(s, 1, 20.0f);
            radius(s, 3, 10.0f);
            radius(s, 5, 5.0f);
        }
    }
    // The body centre (and the attacker's body point 3) at x on the line z = 0.
    void place(uint32_t s, float x) {
        const uint32_t w = wrestler(s);
        rig.h.write_f32(w + wr::centre, x);
        rig.h.write_f32(w + 0x80, x);
    }
    // One row per slot of 23 floats, 92 bytes, indexed by body part. Slot 2, part 3 is at 92 * 2 +
    // 4 * 3 = 196.
    void radius(uint32_t s, uint32_t part, float r) { rig.h.write_f32(data::hit_radius_table + 92 * s + 4 * part, r); }
    // Returns the slot of the wrestler struck, or -1 for nobody, which is why the result is read
    // as signed.
    int32_t find(int16_t kind) {
        rig.h.call(act_find_hit_victim, {wrestler(0), int32_t(kind)});
        return rig.h.v0_s32();
    }
    // Reads all four bytes as signed, so an unused entry of 0xFF shows as -1 and the tests also
    // check that the rest of the list is filled.
    std::vector<int> list(int16_t kind) {
        rig.h.call(act_list_hit_candidates, {wrestler(0), int32_t(kind), kList});
        std::vector<int> out;
        for (uint32_t i = 0; i < 4; ++i) out.push_back(int8_t(rig.h.read_u8(kList + i)));
        return out;
    }
    // Brings a slot into play by giving it a character number equal to its slot. A later reset()
    // takes slots 2 and 3 out again.
    void use(uint32_t s) { rig.h.write_u16(wrestler(s) + wr::character, uint16_t(s)); }
    MatchRig rig;
};

// Wrestler 1 is the sole other wrestler in play, so each case comes down to whether the list holds
// 1 or is empty. Distance plays no part: he stands 100 away throughout, well past the reach of 30.
TEST_F(MatchHits, CandidatesByKindFlagsAndAction) {
    struct Case {
        int16_t kind;
        uint32_t low, high;
        int16_t action;
        int16_t frame;
        bool listed;
    };
    const std::vector<Case> cases = {
        // Ground kinds list only lying wrestlers; the standing kinds never do.
        {2, kRing | kLying, 0, 0, 15, true},
        {4, kRing | kLying, 0, 0, 15, true},
        {9, kRing | kLying, 0, 0, 15, true},
        {12, kRing | kLying, 0, 0, 15, true},
        {2, kRing, 0, 0, 15, false},
        {4, kRing, 0, 0, 15, false},
        {9, kRing, 0, 0, 15, false},
        {12, kRing, 0, 0, 15, false},
        {1, kRing | kLying, 0, 0, 15, false},
        {3, kRing | kLying, 0, 0, 15, false},
        {8, kRing | kLying, 0, 0, 15, false},
        {11, kRing | kLying, 0, 0, 15, false},
        {1, kRing, 0, 0, 15, true},
        {3, kRing, 0, 0, 15, true},
        {8, kRing, 0, 0, 15, true},
        {11, kRing, 0, 0, 15, true},
        // The ring-edge kinds swap on the window's last frame and list nobody past it.
        {5, kRing, 0, 0, 19, true},
        {6, kRing | kLying, 0, 0, 19, false},
        {7, kRing, 0, 0, kLast, false},
        {10, kRing | kLying, 0, 0, kLast, true},
        {5, kRing | kLying, 0, 0, kLast + 1, false},
        {6, kRing, 0, 0, kFirst - 1, false},
        // An excluded high bit keeps a wrestler out unless it plays the kind's accepted action.
        {1, kRing, 0x4, 0, 15, false},
        {0, kRing, 0x4, 65, 15, true},
        {0, kRing, 0x4, 0, 15, false},
        {13, kRing, 0x10, 108, 15, true},
        {13, kRing, 0x10, 0, 15, false},
        {1, kRing, 0x10, 108, 15, false},
        // The hold-break kind wants a wrestler in a hold; the apron kinds leave out their places.
        {17, kRing, 0x800, 0, 15, true},
        {17, kRing, 0, 0, 15, false},
        {17, kRing, 0x10000800, 0, 15, false},
        {14, kApron, 0, 0, 15, false},
        {14, kRing, 0, 0, 15, true},
        {15, kRing, 0, 0, 15, false},
        {15, kFloor, 0, 0, 15, false},
        {15, kApron, 0, 0, 15, true},
        {16, kApron, 0, 0, 15, false},
        {16, kFloor, 0, 0, 15, true},
        {18, kRing, 0, 0, 15, false},
        {-1, kRing, 0, 0, 15, false},
    };
    // Each pass overwrites every input a case varies, so no reset is needed. The frame goes to the
    // attacker, who owns the window; flags and action go to the victim.
    for (const Case& c : cases) {
        const uint32_t v = wrestler(1);
        rig.h.write_u32(v + wr::flags_low, c.low);
        rig.h.write_u32(v + wr::flags_high, c.high);
        rig.h.write_u16(v + wr::action, uint16_t(c.action));
        rig.h.write_u16(wrestler(0) + wr::frame, uint16_t(c.frame));
        const std::vector<int> want = c.listed ? std::vector<int>{1, -1, -1, -1} : std::vector<int>{-1, -1, -1, -1};
        EXPECT_EQ(list(c.kind), want) << "kind " << c.kind << " low " << std::hex << c.low << " high " << c.high
                                      << std::dec << " action " << c.action << " frame " << c.frame;
    }
}

// Naming wrestler 3 as target turns 1, 2, 3 into 3, 2, 1: the target trades places with the first
// entry, where moving the others down would have given 3, 1, 2.
TEST_F(MatchHits, TargetFirstAndTheTeamRuleKeepsThePartnerOutOfKindZero) {
    use(2);
    use(3);
    rig.h.write_u8(wrestler(0) + wr::target, 3);
    EXPECT_EQ(list(1), (std::vector<int>{3, 2, 1, -1}));
    rig.h.write_u8(wrestler(0) + wr::target, 255); // a target in no list changes nothing
    EXPECT_EQ(list(1), (std::vector<int>{1, 2, 3, -1}));
    // Under the tag rule slot 1, the partner of slot 0, drops out of kind 0 but stays in kind 1.
    // Clearing the rule brings him back, which shows that the rule and not the kind alone decides.
    rig.h.write_u16(game::data::rule_flags, kRuleTag);
    EXPECT_EQ(list(0), (std::vector<int>{2, 3, -1, -1}));
    EXPECT_EQ(list(1), (std::vector<int>{1, 2, 3, -1}));
    rig.h.write_u16(game::data::rule_flags, 0);
    EXPECT_EQ(list(0), (std::vector<int>{1, 2, 3, -1}));
}

TEST_F(MatchHits, GeometryPlaceWindowAndReach) {
    struct Case {
        const char* name;
        // Kept as a callable because the changes must be made after the loop's reset(), which
        // would otherwise overwrite them.
        std::function<void()> setup;
        int16_t kind;
        int32_t want;
    };
    const uint32_t a = wrestler(0), v = wrestler(1);
    const std::vector<Case> cases = {
        {"distance equal to the reach", [&] { place(1, 30.0f); }, 1, 1},
        {"just past the reach", [&] { place(1, 30.01f); }, 1, -1},
        {"window's first frame",
         [&] {
             // 30 is the largest distance that still hits (10 + 20), so in the window cases the
             // frame alone decides the result.
             place(1, 30.0f);
             rig.h.write_u16(a + wr::frame, kFirst);
         },
         1, 1},
        {"window's last frame",
         [&] {
             place(1, 30.0f);
             rig.h.write_u16(a + wr::frame, kLast);
         },
         1, 1},
        {"frame before the window",
         [&] {
             place(1, 30.0f);
             rig.h.write_u16(a + wr::frame, kFirst - 1);
         },
         1, -1},
        {"frame after the window",
         [&] {
             place(1, 30.0f);
             rig.h.write_u16(a + wr::frame, kLast + 1);
         },
         1, -1},
        {"second point within its radius",
         [&] {
             // The strike is at x = 0 and the radii add up to 10 + 5 = 15, so 15.0 touches and
             // 15.01 does not. The centre is put at 150 to be out of its own reach of 30 yet
             // inside the 180 pre-test, which would otherwise drop the victim before this point is
             // looked at.
             rig.h.write_f32(v + 0xA0, 15.0f);
             rig.h.write_f32(v + 0xA8, 0.0f);
             place(1, 150.0f);
         },
         1, 1},
        {"second point just past it",
         [&] {
             rig.h.write_f32(v + 0xA0, 15.01f);
             rig.h.write_f32(v + 0xA8, 0.0f);
             place(1, 150.0f);
         },
         1, -1},
        {"reach pre-test at 180",
         [&] {
             // With radii of 500 + 20 the circles overlap far beyond 180, so the pre-test on the
             // distance is the one thing that can turn the victim away.
             radius(0, 3, 500.0f);
             place(1, 180.0f);
         },
         1, 1},
        {"beyond 180 no radius helps",
         [&] {
             radius(0, 3, 500.0f);
             place(1, 180.01f);
         },
         1, -1},
        {"segment's far end strikes",
         [&] {
             // Part 6 is a segment whose far end lies at +0x240. From 75 the radii 5 + 20 reach
             // exactly to the victim at 100. The other two part bytes still name part 3 at x = 0,
             // too far off to account for the hit.
             place(1, 100.0f);
             rig.h.write_u8(a + 0x38B, 6);
             rig.h.write_f32(a + 0x240, 75.0f);
             radius(0, 6, 5.0f);
         },
         1, 1},
        {"segment's ends both far",
         [&] {
             place(1, 100.0f);
             rig.h.write_u8(a + 0x38B, 6);
             radius(0, 6, 5.0f);
         },
         1, -1},
        {"parts out of range are skipped",
         [&] {
             place(1, 30.0f);
             // The two bad bytes come before the good one on purpose: the search has to pass over
             // them and go on to the third, not stop at the first.
             rig.h.write_u8(a + 0x38B, 0);
             rig.h.write_u8(a + 0x38C, 255);
             rig.h.write_u8(a + 0x38D, 3);
         },
         1, 1},
        {"all parts out of range",
         [&] {
             place(1, 30.0f);
             // 20 is the first number past the usable parts, matching the parts 1 to 19 whose
             // radii are measured from the pose.
             for (uint32_t i = 0; i < 3; ++i) rig.h.write_u8(a + 0x38B + i, 20);
         },
         1, -1},
        {"ground kind takes the first lying one anywhere",
         [&] {
             // The victim is 900 away and on the floor while the attacker is in the ring, so
             // neither distance nor place is asked for this kind.
             place(1, 900.0f);
             rig.h.write_u32(v + wr::flags_low, kFloor | kLying);
         },
         2, 1},
        {"kind 0 never strikes", [&] { place(1, 0.0f); }, 0, -1},
        {"prop circle within the victim's radius", [&] { place(1, 20.0f); }, 3, 1},
        {"prop circle just out of it", [&] { place(1, 20.01f); }, 3, -1},
        {"ring attacker, apron victim",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(v + wr::flags_low, kApron);
         },
         1, 1},
        {"ring attacker, floor victim",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(v + wr::flags_low, kFloor);
         },
         1, -1},
        {"apron attacker, floor victim",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(a + wr::flags_low, kApron);
             rig.h.write_u32(v + wr::flags_low, kFloor);
         },
         1, 1},
        {"floor attacker, ring victim",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(a + wr::flags_low, kFloor);
         },
         1, -1},
        {"floor attacker, floor victim",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(a + wr::flags_low, kFloor);
             rig.h.write_u32(v + wr::flags_low, kFloor);
         },
         1, 1},
        {"no place bits",
         [&] {
             place(1, 30.0f);
             rig.h.write_u32(a + wr::flags_low, 0);
         },
         1, -1},
    };
    for (const Case& c : cases) {
        // The order matters: restore the defaults, apply the case, then clear the call record, so
        // that it holds only what find() causes. The listing routine is spied on and not faked
        // because the search needs its real result.
        reset();
        c.setup();
        rig.spy(act_list_hit_candidates);
        rig.clear();
        EXPECT_EQ(find(c.kind), c.want) << c.name;
        // Picks the two cases whose names start with "frame ", the ones outside the window: there
        // the search must give up before it builds a candidate list. Renaming those cases would
        // silently drop this check.
        if (std::string(c.name).rfind("frame ", 0) == 0) {
            EXPECT_TRUE(rig.calls_of({"act_list_hit_candidates"}).empty()) << c.name;
        }
    }
}

// Both victims are 25 from the strike, on opposite sides and inside the reach of 30, so distance
// cannot decide. The target is moved to the front of the list and the search stops at the first
// one that is touched.
TEST_F(MatchHits, EarlierCandidateWinsWhenTwoAreInReach) {
    use(2);
    place(1, 25.0f);
    place(2, -25.0f);
    rig.h.write_u8(wrestler(0) + wr::target, 2);
    EXPECT_EQ(find(1), 2);
    rig.h.write_u8(wrestler(0) + wr::target, 1);
    EXPECT_EQ(find(1), 1);
}

TEST_F(MatchHits, RadiiAreHalfTheWiderExtentScaledPerPart) {
    const uint32_t w = wrestler(2);
    // All 23 bones get extents, also those that have no radius measured, so a loop running too far
    // would write a visible value. Width 3 + k passes the fixed depth of 10 above k = 7, which
    // lets both extents be the wider one.
    for (uint32_t k = 0; k < 23; ++k) {
        const uint32_t bone = game::pose_at(2, k);
        rig.h.write_f32(bone + game::bone_rec::max, 3.0f);
        rig.h.write_f32(bone + game::bone_rec::min, -1.0f * float(k)); // width 3 + k
        rig.h.write_f32(bone + game::bone_rec::max + 8, 10.0f);
        rig.h.write_f32(bone + game::bone_rec::min + 8, 0.0f); // depth 10
        rig.h.write_f32(data::hit_radius_scale + 4 * k, k % 2 ? 2.0f : 1.0f);
    }
    // A negative mark that no measured extent can produce; it must survive in the four parts that
    // the routine leaves alone.
    for (uint32_t k : {0u, 20u, 21u, 22u}) radius(2, k, -7.0f);
    rig.h.call(wrestler_init_hit_radii, {w});
    for (uint32_t k = 1; k <= 19; ++k) {
        // Part 3 has width 6, so the depth counts: 10 / 2 * 2 = 10. Part 8 has width 11, so 11 / 2
        // * 1 = 5.5.
        const float extent = std::max(3.0f + float(k), 10.0f);
        EXPECT_FLOAT_EQ(rig.h.read_f32(data::hit_radius_table + 92 * 2 + 4 * k), extent / 2.0f * (k % 2 ? 2.0f : 1.0f))
            << k;
    }
    for (uint32_t k : {0u, 20u, 21u, 22u})
        EXPECT_EQ(rig.h.read_f32(data::hit_radius_table + 92 * 2 + 4 * k), -7.0f) << k;
    EXPECT_EQ(rig.h.read_f32(data::hit_radius_table + 92 * 1 + 4 * 3), 10.0f); // other rows untouched
}

// ---- the moment of contact ----

TEST_F(MatchHits, BystandersOnTheApronWithinReachGoDownWithTheWordAlone) {
    use(2);
    use(3);
    const uint32_t h = 0x12;
    struct Case {
        const char* name;
        uint32_t low;
        float x;
        uint32_t high;
        bool down;
    };
    const std::vector<Case> cases = {
        {"apron exactly 66 away", kApron, 66.0f, 0, true},
        {"apron just past 66", kApron, 66.01f, 0, false},
        {"in the ring next to it", kRing, 10.0f, 0, false},
        {"apron, an excluded high bit", kApron, 10.0f, 0x4, false},
        {"apron, an excluded low bit", kApron | 0x1000, 10.0f, 0, false},
    };
    std::vector<int> downed;
    // The fake records who is sent down and keeps the action from running; 91 is the action each
    // of them must get.
    rig.fake(wrestler_set_action_reset, [&](uint8_t*, RegisterContext* ctx) {
        EXPECT_EQ(gpr_u32(ctx, reg::a1), 91u);
        downed.push_back(int(gpr_u32(ctx, reg::a0)));
    });
    for (const Case& c : cases) {
        downed.clear();
        // reset() empties slots 2 and 3 again, so they have to be brought back in for each case.
        reset();
        use(2);
        use(3);
        rig.h.write_u32(wrestler(0) + wr::flags_low, kApron); // the centre's own place is not asked
        for (uint32_t s = 1; s < 4; ++s) {
            // Wrestlers 2 and 3 are on the apron with no excluded bits but 900 away, so they must
            // stay up whatever happens to wrestler 1.
            place(s, s == 1 ? c.x : 900.0f);
            rig.h.write_u32(wrestler(s) + wr::flags_low, s == 1 ? c.low : kApron);
            rig.h.write_u32(wrestler(s) + wr::flags_high, s == 1 ? c.high : 0);
            rig.h.write_u32(wrestler(s) + wr::hit_word, 0xFFFF0000);
        }
        // 0x4 and 0x1000 are the excluded high and low bits. On a hit the old word 0xFFFF0000 is
        // replaced, not added to: 0x12 becomes 0x4000012.
        rig.h.call_at(act_hit_bystanders, {wrestler(0), 0u, 0x4u, 0x1000u, h});
        EXPECT_EQ(downed, c.down ? std::vector<int>{int(wrestler(1))} : std::vector<int>{}) << c.name;
        EXPECT_EQ(rig.h.read_u32(wrestler(1) + wr::hit_word), c.down ? (h | 0x4000000u) : 0xFFFF0000u) << c.name;
        EXPECT_EQ(rig.h.read_u32(wrestler(2) + wr::hit_word), 0xFFFF0000u) << c.name;
    }
}

// A full turn is 4096 steps, so a quarter is 1024. The limit itself is outside: 1023 to either
// side is front contact, 1024 is not.
TEST_F(MatchHits, FrontContactWithinAQuarterTurnOfTheStrikingPart) {
    const uint32_t a = wrestler(0), v = wrestler(1);
    rig.h.write_f32(a + 0x80, 100.0f); // striking body point 3 due +x of the victim at the origin
    rig.h.write_f32(a + 0x88, 0.0f);
    const uint32_t rec = 0x80300040;
    // The game's own routine gives the direction from victim to striking point, read at +0x0C of
    // the record. The facings are then offsets from it, so the test needs no assumption about
    // where angle 0 points.
    rig.h.call_at(vec_polar_xz, {v + wr::position, a + 0x80, rec});
    const int32_t toward = rig.h.read_s32(rec + 0x0C);
    struct Case {
        int32_t facing_off;
        bool front;
    };
    for (const Case& c :
         std::vector<Case>{{0, true}, {1023, true}, {-1023, true}, {1024, false}, {-1024, false}, {2048, false}}) {
        // The contact bit starts set, so the failing cases show that it is cleared and not merely
        // left unset. The hit word starts at 1 to show that 0x800 is added to what is there.
        rig.h.write_u32(v + wr::flags_low, kRing | 0x800000);
        rig.h.write_u32(v + wr::hit_word, 0x1);
        rig.h.write_u32(v + wr::facing, uint32_t((toward + c.facing_off) & 0xFFF));
        rig.h.call_at(act_mark_hit_front, {a, v});
        EXPECT_EQ((rig.h.read_u32(v + wr::flags_low) & 0x800000) != 0, c.front) << c.facing_off;
        EXPECT_EQ(rig.h.read_u32(v + wr::hit_word), c.front ? 0x801u : 0x1u) << c.facing_off;
    }
    rig.h.write_u8(a + 0x38B, 200); // a part byte past the point table: no contact and one line
    // Facing straight at the part would be the clearest front contact, so the bad part byte is
    // what denies it.
    rig.h.write_u32(v + wr::facing, uint32_t(toward));
    rig.h.call_at(act_mark_hit_front, {a, v});
    EXPECT_EQ(rig.h.read_u32(v + wr::flags_low) & 0x800000, 0u);
}

// The counterpart of the front test: contact begins at 1024, where front contact ends. The side
// bit follows the sign of the difference and does not depend on contact, as -1 sets it alone. The
// routine takes the victim first, while act_mark_hit_front takes the attacker first.
TEST_F(MatchHits, BehindMarksContactAndTheSideOfAnAttackerNotInFront) {
    const uint32_t a = wrestler(0), v = wrestler(1);
    const uint32_t rec = 0x80300040;
    rig.h.call_at(vec_polar_xz, {v + wr::centre, a + wr::centre, rec});
    const int32_t toward = rig.h.read_s32(rec + 0x0C);
    struct Case {
        int32_t facing_off;
        bool contact, side;
    };
    for (const Case& c : std::vector<Case>{
             {0, false, false}, {1023, false, false}, {1024, true, false}, {-1024, true, true}, {-1, false, true}}) {
        // Both result bits start set, so every false in the table proves a clearing.
        rig.h.write_u32(v + wr::flags_low, kRing | 0x800000);
        rig.h.write_u32(v + wr::flags_high, 0x20);
        // angle_delta (facing, toward): the facing past the direction gives a positive delta.
        rig.h.write_u32(v + wr::facing, uint32_t((toward + c.facing_off) & 0xFFF));
        rig.h.call_at(act_mark_hit_behind, {v, a});
        EXPECT_EQ((rig.h.read_u32(v + wr::flags_low) & 0x800000) != 0, c.contact) << c.facing_off;
        EXPECT_EQ((rig.h.read_u32(v + wr::flags_high) & 0x20) != 0, c.side) << c.facing_off;
    }
}

// ---- the strike engine ----

class MatchStrike : public MatchHits {
protected:
    MatchStrike() {
        // Thresholds fall from 150 to 10, so the default health of 200 lies above them all and
        // gives bracket 0.
        const int16_t steps[4] = {150, 100, 50, 10};
        for (uint32_t i = 0; i < 4; ++i) rig.h.write_u16(data::reaction_health_steps + 2 * i, uint16_t(steps[i]));
        rig.fake(random_draw,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(draws.at(next++))); });
        rig.fake(wrestler_get_health,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(health)); });
        rig.fake(act_hit_reaction, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, reverses); });
        rig.fake(wrestler_change_action_reset);
        // With this faked, the front contact bit stays as the test left it, which the dodge cases
        // depend on.
        rig.fake(act_mark_hit_front);
    }
    // Rewinds the scripted draws and empties the call record, so the checks after it see this one
    // strike. The hit count and hit word are not reset and carry over to the next strike.
    void land(uint32_t h) {
        next = 0;
        rig.clear();
        rig.h.call_at(act_strike_land, {wrestler(0), wrestler(1), h});
    }
    uint32_t word() { return rig.h.read_u32(wrestler(1) + wr::hit_word); }
    // Exactly one action change counts as a reaction; two would fail as well as none.
    bool reacted() { return rig.calls_of({"wrestler_change_action_reset"}).size() == 1; }
    std::vector<int32_t> draws;
    size_t next = 0;
    int32_t health = 200;
    uint32_t reverses = 0;
};

TEST_F(MatchStrike, ApronOutcomesByTheDrawWithoutReversalOrCount) {
    const uint32_t v = wrestler(1);
    struct Case {
        uint32_t h;
        std::vector<int32_t> draws;
        uint32_t bits;
    };
    const std::vector<Case> cases = {
        {0x1, {700}, 0x80000}, {0x1, {701}, 0x100000}, {0x20, {800}, 0x80000}, {0x20, {801}, 0x200000},
        {0x4, {}, 0x100000},   {0x10, {}, 0x200000},   {0x100, {}, 0x100000},  {0x80, {0}, 0x80000},
    };
    for (const Case& c : cases) {
        rig.h.write_u32(v + wr::flags_low, kApron);
        rig.h.write_u8(v + wr::hit_count, 2);
        draws = c.draws;
        land(c.h);
        // The mask spans bits 13 to 21, so it also takes in the level bits 0xE000: an apron strike
        // must set its one outcome bit and no level.
        EXPECT_EQ(word() & 0x3FE000, c.bits) << std::hex << c.h;
        // next counts the draws taken, so the cases with an empty script prove that those words
        // are decided without a roll.
        EXPECT_EQ(next, c.draws.size());
        EXPECT_TRUE(rig.calls_of({"act_hit_reaction"}).empty());
        EXPECT_EQ(rig.h.read_u8(v + wr::hit_count), 2);
        EXPECT_EQ(rig.calls_of({"wrestler_change_action_reset"}),
                  std::vector<std::string>{"wrestler_change_action_reset(" + match_test::hex(v) + ",26)"});
    }
}

TEST_F(MatchStrike, RecentHitsCountToFourAndTheTimerClearsThemAfterItsLastFrame) {
    const uint32_t v = wrestler(1);
    // Draws to spare: 0x100 has a fixed level, and land() starts the script over each time.
    draws.assign(8, 0);
    rig.h.write_u8(wrestler(0) + wr::hit_count, 3);
    for (int i = 1; i <= 5; ++i) {
        land(0x100);
        EXPECT_EQ(rig.h.read_u8(v + wr::hit_count), std::min(i, 4)) << i;
    }
    EXPECT_EQ(rig.h.read_u8(wrestler(0) + wr::hit_count), 0); // the striker's own count goes
    EXPECT_EQ(rig.h.read_s16(data::recent_hit_timer + 2), 60);
    // The timer is one halfword per slot, so +2 is slot 1. Setting it to 1 skips the wait: the
    // next call counts it down to 0 with the hits still there, and the call after that clears
    // them.
    rig.h.write_u16(data::recent_hit_timer + 2, 1);
    rig.h.call_at(wrestler_hit_count_timer, {v, 1});
    EXPECT_EQ(rig.h.read_s16(data::recent_hit_timer + 2), 0);
    EXPECT_EQ(rig.h.read_u8(v + wr::hit_count), 4);
    rig.h.call_at(wrestler_hit_count_timer, {v, 1});
    EXPECT_EQ(rig.h.read_u8(v + wr::hit_count), 0);
}

TEST_F(MatchStrike, LevelRollByWeightsAndBracket) {
    // Column "any of 0x202", bracket 0: weights 300, 300; column "none": one row at reaction_level_weights + 0x54.
    rig.h.write_u16(data::reaction_level_weights + 0x40, 300);
    rig.h.write_u16(data::reaction_level_weights + 0x42, 300);
    rig.h.write_u16(data::reaction_level_weights + 0x54, 300);
    rig.h.write_u16(data::reaction_level_weights + 0x56, 300);
    rig.h.write_u16(data::reaction_level_weights + 0x58, 300);
    // Column 0x1 with one recent hit, bracket 3: all in the second weight; the row a bracket 4
    // would read (two recent hits, bracket 0) all in the first.
    rig.h.write_u16(data::reaction_level_weights + 12, 0);
    rig.h.write_u16(data::reaction_level_weights + 14, 1000);
    rig.h.write_u16(data::reaction_level_weights + 16, 1000);
    struct Case {
        const char* name;
        uint32_t h;
        int32_t health, draw;
        uint32_t level;
    };
    const std::vector<Case> cases = {
        {"no special bits, first weight", 0x0, 200, 0, 0x2000},
        {"no special bits, second weight", 0x0, 200, 301, 0x4000},
        {"no special bits, third weight", 0x0, 200, 601, 0x8000},
        {"0x206 inside the first weight is level 1", 0x2, 200, 0, 0x4000},
        {"0x206 inside the second weight is level 2", 0x2, 200, 301, 0x8000},
        {"0x206 past the second weight sets none", 0x2, 200, 601, 0x0},
        {"below every threshold: the last bracket", 0x1, 5, 500, 0x4000},
        {"0x118 is level 2 without a roll", 0x100, 200, 0, 0x8000},
    };
    for (const Case& c : cases) {
        reset();
        // The strike raises the count and the count chooses the row of weights, so it must start
        // from 0 for each case to be read as one recent hit.
        rig.h.write_u8(wrestler(1) + wr::hit_count, 0);
        health = c.health;
        draws = {c.draw};
        land(c.h);
        EXPECT_EQ(word() & 0xE000, c.level) << c.name;
        EXPECT_TRUE(reacted()) << c.name;
    }
}

TEST_F(MatchStrike, HoldsReversalsPartnersAndDodges) {
    const uint32_t a = wrestler(0), v = wrestler(1);
    draws.assign(4, 0);
    rig.h.write_u32(v + wr::flags_high, 0x800);
    land(0x100);
    EXPECT_TRUE(rig.calls().empty()); // held: not struck at all
    EXPECT_EQ(word(), 0u);
    // The same hold bit with 0x10000000 added no longer shields the victim, in line with kind 17
    // above, which does not list this combination either.
    rig.h.write_u32(v + wr::flags_high, 0x10000800);
    land(0x100);
    EXPECT_TRUE(reacted());

    reset();
    // reset() does not touch the count, and the strike before this one raised it. From 0, the
    // check below shows that a reversed strike is not counted.
    rig.h.write_u8(v + wr::hit_count, 0);
    reverses = 1;
    land(0x100);
    EXPECT_FALSE(reacted()); // reversed or escaped: already in its own action
    EXPECT_EQ(rig.h.read_u8(v + wr::hit_count), 0);
    reverses = 0;

    reset();
    rig.h.write_u16(game::data::rule_flags, kRuleTag);
    rig.h.write_u8(a + wr::watched, 1);
    rig.h.write_u8(v + wr::target, 3);
    land(0x100);
    EXPECT_EQ(rig.h.read_u8(v + wr::target), 3); // struck by the partner: keeps its target
    EXPECT_EQ(rig.h.read_u8(v + 0x345), 0);
    // Same strike without the tag rule: now the victim turns to the attacker, slot 0. The flag
    // also has to be cleared by hand because reset() leaves it on.
    rig.h.write_u16(game::data::rule_flags, 0);
    land(0x100);
    EXPECT_EQ(rig.h.read_u8(v + wr::target), 0);

    reset();
    rig.h.write_u16(v + wr::action, 60);
    land(0x100);
    EXPECT_FALSE(reacted()); // a dodge without front contact lets the strike pass
    EXPECT_EQ(rig.h.read_s16(v + wr::action), 60);
    // The word keeps 0x100 and adds 0x200, and that bit alone gets the strike through the same
    // dodge.
    land(0x300);
    EXPECT_TRUE(reacted());
}

TEST_F(MatchStrike, CountersAndBlocksOfAGuardingVictim) {
    const uint32_t a = wrestler(0), d = wrestler(1);
    constexpr uint32_t kParams = 0x80300100;
    rig.h.write_u32(a + wr::params, kParams);
    rig.h.write_u32(d + wr::params, kParams);
    // Byte +0x18 is an index into the halfword limits, so 1 selects the entry at +2 written next.
    // Both wrestlers share this one parameter record.
    rig.h.write_u8(kParams + 0x18, 1);
    rig.h.write_u16(data::counter_limits + 2, 5); // limit index 1: up to timer 5
    uint32_t roll = 1;
    rig.fake(act_chance_roll, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll); });
    rig.fake(random_chance, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    rig.fake(game::sfx_play_for_wrestler);
    // Both action setters append to one list, so the cases check the order as well as the pairs:
    // the defender changes first, then the attacker, whichever routine is used.
    std::vector<std::pair<uint32_t, uint32_t>> set;
    rig.fake(wrestler_set_action,
             [&](uint8_t*, RegisterContext* ctx) { set.emplace_back(gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)); });
    rig.fake(wrestler_change_action,
             [&](uint8_t*, RegisterContext* ctx) { set.emplace_back(gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)); });
    struct Case {
        const char* name;
        bool front;
        int16_t d_action, a_action, move, timer;
        uint32_t roll;
        uint32_t result;
        std::vector<std::pair<uint32_t, uint32_t>> actions;
        uint16_t counter_word;
    };
    // Compare the first two rows: timer 5 is within the limit and gives word 0x6, timer 6 is past
    // it and leaves 0x4, so the word is marked even when the counter fails. With front contact the
    // same attack can only be blocked, which changes the defender's action alone and leaves the
    // word 0.
    const std::vector<Case> cases = {
        {"counter of move 123", false, 43, 7, 123, 5, 1, 1, {{d, 83}, {a, 84}}, 0x6},
        {"past the limit", false, 43, 7, 123, 6, 1, 0, {}, 0x4},
        {"timer 3 needs the 500 chance", false, 43, 7, 123, 3, 1, 0, {}, 0x4},
        {"move 131", false, 43, 27, 131, 0, 1, 1, {{d, 112}, {a, 113}}, 0x82},
        {"move 20 takes the other pair", false, 43, 30, 20, 0, 1, 1, {{d, 85}, {a, 86}}, 0x400},
        {"an attacker's action with no counter", false, 43, 8, 123, 0, 1, 0, {}, 0x0},
        {"block from the front", true, 43, 7, 123, 2, 1, 1, {{d, 87}}, 0x0},
        {"no block at timer 4", true, 43, 7, 123, 4, 1, 0, {}, 0x0},
        {"no block out of the guard", true, 59, 7, 123, 0, 1, 0, {}, 0x0},
    };
    for (const Case& c : cases) {
        reset();
        set.clear();
        roll = c.roll;
        rig.h.write_u32(d + wr::flags_low, kRing | (c.front ? 0x800000u : 0u));
        // Cleared for each case because reset() does not do it, and bits from the case before
        // would spoil the comparison.
        rig.h.write_u16(d + kCounterWordAt, 0);
        rig.h.write_u16(d + wr::action, uint16_t(c.d_action));
        rig.h.write_u16(a + wr::action, uint16_t(c.a_action));
        rig.h.write_u16(a + wr::move_number, uint16_t(c.move));
        rig.h.write_u16(d + wr::counter, uint16_t(c.timer));
        rig.h.call_at(act_try_counter, {d, a});
        EXPECT_EQ(rig.h.v0(), c.result) << c.name;
        EXPECT_EQ(set, c.actions) << c.name;
        EXPECT_EQ(rig.h.read_u16(d + kCounterWordAt), c.counter_word) << c.name;
        // A block also returns 1 but does not tie the two wrestlers together, so these checks are
        // kept to counters, the successful cases without front contact.
        if (c.result == 1 && !c.front) {
            EXPECT_EQ(rig.h.read_u8(d + wr::target), 0) << c.name;
            EXPECT_EQ(rig.h.read_u8(a + 0x345), 1) << c.name;
            EXPECT_EQ(rig.h.read_u32(d + wr::flags_low) & 0x6000000, 0x6000000u) << c.name;
        }
    }
}

} // namespace
