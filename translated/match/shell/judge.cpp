// The judgement of a time limit or a count-out that no single beaten wrestler decides: every
// wrestler still in the match is sorted into sides by the rule in force, those outside the ring
// are noted and each side scores its health and gauge; then a fall or the match is ended.
#include "../victory.hpp"

namespace match {

namespace {

using namespace victory;
namespace wr = wrestler_rec;

// Five slot lists of four bytes each in the judgement's frame, 255 for an empty entry.
struct Lists {
    uint32_t base;
    uint32_t list(uint32_t k) const { return base + 4 * (k - 1); }
};
void append(uint8_t* rdram, uint32_t list, uint32_t slot) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (rdram_read_u8(rdram, list + i) != kNone) continue;
        rdram_write_u8(rdram, list + i, uint8_t(slot));
        return;
    }
}
uint32_t first(const uint8_t* rdram, uint32_t list) { return rdram_read_u8(rdram, list); }

struct Tally {
    int32_t score = 0, outside = 0, members = 0, active = 0, waiting = 0;
};

} // namespace

// (kind: 0x4000 time limit or 0x10000 count-out) -> 1 when the match is over
void match_judge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kind = gpr_u32(ctx, reg::a0);
    StackFrame frame = StackFrame::with_records(ctx, 20);
    const Lists l{frame.at(0)};
    for (uint32_t o = 0; o < 20; o += 4) rdram_write_u32(rdram, l.base + o, 0xFFFFFFFFu);
    const uint16_t r = rdram_read_u16(rdram, game::data::rule_flags);
    const bool everyone = r & kRuleEveryone, singles = r & kRuleSingles, team = r & kRuleTeam,
               decision = r & kRuleDecision;
    Tally a, b;
    bool first_found = false;
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t w = wrestler(s), lo = rdram_read_u32(rdram, w + wr::flags_low);
        if (s16(rdram, w + wr::character) == -1 || (lo & kLowOut)) continue;
        const bool outside = lo & kLowFloor;
        const int32_t score = s16(rdram, w + wr::health) + s16(rdram, w + wr::gauge);
        if (everyone) {
            append(rdram, l.list(outside ? 2 : 1), s);
            ++(outside ? b.outside : a.outside);
        } else if (singles) {
            Tally& t = first_found ? b : a;
            append(rdram, l.list(first_found ? 2 : 1), s);
            t.score = score;
            if (outside) t.outside = 1;
            first_found = true;
        } else if (team) {
            const bool side_a = (r & rdram_read_u16(rdram, data::side_bit_table + 2 * s)) != 0;
            Tally& t = side_a ? a : b;
            append(rdram, l.list(side_a ? 1 : 2), s);
            t.score += score;
            ++t.members;
            if (lo & kLowActive) {
                ++t.active;
                if (outside) {
                    append(rdram, l.list(side_a ? 3 : 4), s);
                    ++t.outside;
                }
            } else {
                ++t.waiting;
            }
        }
    }
    // A side with nobody taking part scores 0.
    if (team && !everyone && !singles) {
        a.score = a.members != 0 ? a.score / a.members : 0;
        b.score = b.members != 0 ? b.score / b.members : 0;
    }

    const auto end = [&](uint32_t winners, uint32_t losers, uint32_t flags) {
        call(rdram, ctx, match_end_fall, {winners, losers, flags});
    };
    const auto by_score = [&](uint32_t flags) {
        bool a_wins = a.score > b.score;
        if (a.score == b.score) {
            call(rdram, ctx, match::random_chance, {500});
            a_wins = result(ctx) != 0;
        }
        end(l.list(a_wins ? 1 : 2), l.list(a_wins ? 2 : 1), flags);
    };
    const auto tie = [&]() {
        if (decision)
            by_score(kMatchOver | kDoubleCountout | kByScore);
        else
            end(l.list(5), l.list(5), kMatchOver | kDoubleCountout | kNoDecision);
    };
    const auto done = [&](uint32_t v) { set_result_u32(ctx, v); };

    if (kind == kTimeLimit) {
        if (everyone || !decision)
            end(l.list(5), l.list(5), kTimeLimit | kMatchOver | kNoDecision);
        else
            by_score(kTimeLimit | kMatchOver | kByScore);
        return done(1);
    }
    if (kind != kCountout) return done(0);

    if (everyone) {
        // Outside A counts those inside, outside B those outside.
        if (a.outside == 1) {
            end(l.list(1), l.list(2), kMatchOver | kCountout);
            return done(1);
        }
        if (a.outside >= 2) {
            end(l.list(5), l.list(2), kCountout);
            return done(0);
        }
        // All four outside would read the first pin sound as result bits: they add none.
        uint32_t extra = 0;
        if (index_ok("match_judge", "number outside", b.outside, tab::kCountoutNoneBits))
            extra = rdram_read_u32(rdram, data::countout_none_bits + 4 * uint32_t(b.outside));
        end(l.list(5), l.list(5), extra | kMatchOver | kNoDecision);
        return done(1);
    }
    if (singles) {
        if (a.outside && !b.outside)
            end(l.list(2), l.list(1), kMatchOver | kCountout);
        else if (b.outside && !a.outside)
            end(l.list(1), l.list(2), kMatchOver | kCountout);
        else if (a.outside && b.outside)
            tie();
        return done(1);
    }
    if (!team) return done(0);
    const bool elimination = rdram_read_u16(rdram, game::data::option_flags) & kOptionElimination;
    if (elimination) {
        const bool all_out_a = a.active == a.outside, all_out_b = b.active == b.outside;
        if (all_out_a && all_out_b && a.waiting == 0 && b.waiting == 0) {
            tie();
            return done(1);
        }
        if (b.waiting == 0 && all_out_b) {
            end(l.list(1), l.list(2), kMatchOver | kCountout);
            return done(1);
        }
        if (a.waiting == 0 && all_out_a) {
            end(l.list(2), l.list(1), kMatchOver | kCountout);
            return done(1);
        }
        // The ones outside are out; their partners fight on.
        const uint32_t out_a = first(rdram, l.list(3)), out_b = first(rdram, l.list(4));
        if (a.outside && b.outside) {
            append(rdram, l.list(3), out_b);
            end(l.list(5), l.list(3), kDoubleCountout);
            call(rdram, ctx, match_team_handover, {out_a});
            call(rdram, ctx, match_team_handover, {out_b});
        } else if (b.outside) {
            end(l.list(5), l.list(4), kCountout);
            call(rdram, ctx, match_team_handover, {out_b});
        } else if (a.outside) {
            end(l.list(5), l.list(3), kCountout);
            call(rdram, ctx, match_team_handover, {out_a});
        }
        return done(0);
    }
    if (a.outside && b.outside)
        tie();
    else if (a.outside == 0)
        end(l.list(1), l.list(2), kMatchOver | kCountout);
    else
        end(l.list(2), l.list(1), kMatchOver | kCountout);
    done(1);
}

} // namespace match
