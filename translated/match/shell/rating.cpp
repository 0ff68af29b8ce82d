// The rating of a finished match: the winning and the losing side from the latest result record
// (or, without a decision, from health and gauge), nine side statistics from the match's counts,
// and ten rating bytes from them through the overlay's band tables, each within its cap. The
// front end shows and totals them after the match.
#include <cstdio>

#include "../victory.hpp"

namespace match {

namespace {

using namespace victory;
namespace wr = wrestler_rec;

// An empty slot still has a record, marked by character -1, so its health and gauge must not be
// used without asking here.
bool has_character(const uint8_t* rdram, uint32_t slot) { return s16(rdram, wrestler(slot) + wr::character) != -1; }
int16_t health(const uint8_t* rdram, uint32_t slot) { return s16(rdram, wrestler(slot) + wr::health); }
int16_t gauge(const uint8_t* rdram, uint32_t slot) { return s16(rdram, wrestler(slot) + wr::gauge); }

// The latest result record, or none when no record has been written (the record before the
// first would lie in the button assignments).
bool latest_record(const uint8_t* rdram, uint32_t& rec) {
    const int16_t n = s16(rdram, game::data::match_record_index);
    if (n < 1 || uint32_t(n) > blk::kResultRecs) {
        // A count of 0 just means no record yet and passes silently; other values out of range are
        // reported. In both cases rec is left unset, so callers must test the result.
        if (n != 0) std::fprintf(stderr, "[krv][match] results: result count %d is not 0..4; rated as no record\n", n);
        return false;
    }
    // The index counts written records, so the latest is one before it: a count of 1 means record
    // 0.
    rec = game::data::match_record + blk::kResultRecBytes * uint32_t(n - 1);
    return true;
}
uint32_t latest_flags(const uint8_t* rdram) {
    uint32_t rec;
    return latest_record(rdram, rec) ? rdram_read_u32(rdram, rec + result_rec::flags) : 0;
}

// The slot of the last set bit of the four from `first` on, or none.
uint8_t last_slot_of(uint32_t flags, uint32_t first) {
    uint8_t slot = kNone;
    for (uint32_t s = 0; s < 4; ++s)
        if (flags & (first << s)) slot = uint8_t(s);
    return slot;
}

// Side entries, 255 for slot 3 when it has no wrestler.
void put_team(uint8_t* rdram, uint32_t side, uint32_t team) {
    // Team 0 is slots 0 and 1, team 1 is slots 2 and 3. In a match of three, team 1 becomes 2 and
    // 255.
    rdram_write_u8(rdram, side, uint8_t(2 * team));
    rdram_write_u8(rdram, side + 1, team == 1 && !has_character(rdram, 3) ? kNone : uint8_t(2 * team + 1));
}

// Each entry is a pair of words, so entry 53, word 1 lies 8 * 53 + 4 = 428 bytes into the slot's
// block.
uint32_t stat_word(const uint8_t* rdram, uint32_t slot, uint32_t entry, uint32_t word) {
    return rdram_read_u32(rdram, game::data::slot_stats + blk::kSlotStatsBytes * slot + 8 * entry + 4 * word);
}

// The slots of a side that the statistics read: its first `count` entries naming a slot.
template <typename F>
void each_of_side(const uint8_t* rdram, uint32_t side, int8_t count, F f) {
    // Only the first count entries are read, so a side must be filled from the front with no gap
    // before a real slot.
    for (int32_t i = 0; i < count && i < 4; ++i) {
        const uint8_t slot = rdram_read_u8(rdram, side + uint32_t(i));
        if (slot <= 3) f(uint32_t(slot));
    }
}
// A side's count as a divisor; an empty side averages 0.
int16_t average(int16_t sum, int8_t count) { return count > 0 ? int16_t(sum / count) : 0; }

} // namespace

// The winning side into results_side_a, the losing into results_side_b
void results_split_sides::body(uint8_t* rdram, RegisterContext*) {
    // Both sides start empty, because the branches below write only the entries they have a slot
    // for.
    for (uint32_t i = 0; i < 4; ++i) {
        rdram_write_u8(rdram, data::results_side_a + i, kNone);
        rdram_write_u8(rdram, data::results_side_b + i, kNone);
    }
    // Without a record the flags are 0. That takes the decided branch, where no winner or loser
    // bit is set, and both sides stay empty.
    const uint32_t f = latest_flags(rdram);
    const uint16_t r = rdram_read_u16(rdram, game::data::rule_flags);
    if (!(f & kNoDecision)) {
        if (r & kRuleSingles) {
            rdram_write_u8(rdram, data::results_side_a, last_slot_of(f, 0x01));
            rdram_write_u8(rdram, data::results_side_b, last_slot_of(f, 0x10));
        }
        if (r & kRuleTeam) {
            // One flagged member brings in the whole team: flags 0x42, winner slot 1 and loser
            // slot 2, give sides 0, 1 and 2, 3.
            if (f & 0x03) put_team(rdram, data::results_side_a, 0);
            if (f & 0x0C) put_team(rdram, data::results_side_a, 1);
            if (f & 0x30) put_team(rdram, data::results_side_b, 0);
            if (f & 0xC0) put_team(rdram, data::results_side_b, 1);
        }
        if (r & kRuleEveryone) {
            rdram_write_u8(rdram, data::results_side_a, last_slot_of(f, 0x01));
            uint32_t n = 0;
            for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, data::results_side_b + i, kNone);
            // Losers are packed from the front in slot order, so flags 0xE1 put 0 on the winning
            // side and 1, 2, 3 on the losing one.
            for (uint32_t s = 0; s < 4; ++s)
                if (f & (0x10u << s)) rdram_write_u8(rdram, data::results_side_b + n++, uint8_t(s));
        }
    } else {
        if (r & kRuleSingles) {
            const int16_t h0 = health(rdram, 0), h1 = health(rdram, 1);
            // Gauge decides only when health is equal. If both are equal, slot 1 takes the winning
            // side.
            const bool zero_wins = h0 != h1 ? h0 > h1 : gauge(rdram, 0) > gauge(rdram, 1);
            rdram_write_u8(rdram, data::results_side_a, zero_wins ? 0 : 1);
            rdram_write_u8(rdram, data::results_side_b, zero_wins ? 1 : 0);
        }
        if (r & kRuleTeam) {
            const bool four = has_character(rdram, 3);
            const int32_t h01 = (health(rdram, 0) + health(rdram, 1)) / 2,
                          g01 = (gauge(rdram, 0) + gauge(rdram, 1)) / 2;
            // A lone slot 2 is compared with the other team's average, not its sum, so two
            // wrestlers gain nothing by number: health 60 and 80 average 70 and lose to 75. A full
            // tie goes to the second team.
            const int32_t h23 = four ? (health(rdram, 2) + health(rdram, 3)) / 2 : health(rdram, 2);
            const int32_t g23 = four ? (gauge(rdram, 2) + gauge(rdram, 3)) / 2 : gauge(rdram, 2);
            const bool first_wins = h01 != h23 ? h01 > h23 : g01 > g23;
            put_team(rdram, data::results_side_a, first_wins ? 0 : 1);
            put_team(rdram, data::results_side_b, first_wins ? 1 : 0);
        }
        if (r & kRuleEveryone) {
            // Ranked by health and gauge; an empty slot's record takes no place.
            uint32_t list[4], n = 0;
            for (uint32_t s = 0; s < 4; ++s)
                if (has_character(rdram, s) && !(rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowOut))
                    list[n++] = s;
            // Added as 32-bit numbers, so two large halfwords cannot wrap and upset the order.
            const auto hg = [&](uint32_t s) { return int32_t(health(rdram, s)) + gauge(rdram, s); };
            for (uint32_t i = 0; i + 1 < n; ++i)
                for (uint32_t j = i + 1; j < n; ++j)
                    if (hg(list[i]) < hg(list[j])) std::swap(list[i], list[j]);
            for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, data::results_side_b + i, kNone);
            // Only the first and last of the ranking are placed. With one wrestler left he is both
            // and stands on both sides; with none both sides stay empty.
            if (n != 0) {
                rdram_write_u8(rdram, data::results_side_a, uint8_t(list[0]));
                rdram_write_u8(rdram, data::results_side_b, uint8_t(list[n - 1]));
            }
        }
    }
    int8_t na = 0, nb = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        na = int8_t(na + (rdram_read_u8(rdram, data::results_side_a + i) != kNone));
        // These counts are the divisors and loop limits of results_side_stat, so they must be
        // taken after the sides are final.
        nb = int8_t(nb + (rdram_read_u8(rdram, data::results_side_b + i) != kNone));
    }
    rdram_write_u8(rdram, data::results_count_a, uint8_t(na));
    rdram_write_u8(rdram, data::results_count_b, uint8_t(nb));
}

// (statistic 0..8): into results_stat_a, and for 0 and 1 results_stat_b
void results_side_stat::body(uint8_t* rdram, RegisterContext* ctx) {
    // Relies on the sides and counts that results_split_sides leaves behind, so that must have run
    // first for the same match.
    const int32_t n = arg_s16(ctx, reg::a0);
    const int8_t na = rdram_read_s8(rdram, data::results_count_a), nb = rdram_read_s8(rdram, data::results_count_b);
    // Every running sum is the halfword the statistic lands in, and wraps there.
    const auto over = [&](uint32_t side, int8_t count, auto per_slot) {
        int16_t sum = 0;
        // Each slot's value is cut to 16 bits before it is added: a count of 40000 enters the sum
        // as -25536.
        each_of_side(rdram, side, count, [&](uint32_t s) { sum = int16_t(sum + int16_t(per_slot(s))); });
        return sum;
    };
    // Adds up word 1 of entries 0..8, 43..51, 53 and 54; entry 52 is left out.
    const auto strikes = [&](uint32_t s) {
        uint32_t t = 0;
        for (uint32_t e = 0; e <= 8; ++e) t += stat_word(rdram, s, e, 1);
        for (uint32_t e = 43; e <= 51; ++e) t += stat_word(rdram, s, e, 1);
        return t + stat_word(rdram, s, 53, 1) + stat_word(rdram, s, 54, 1);
    };
    // The same word 1 for entries 24..29, 31..35, 39 and 40, passing over 30 and 36..38.
    const auto grapples = [&](uint32_t s) {
        uint32_t t = 0;
        for (uint32_t e = 24; e <= 29; ++e) t += stat_word(rdram, s, e, 1);
        for (uint32_t e = 31; e <= 35; ++e) t += stat_word(rdram, s, e, 1);
        return t + stat_word(rdram, s, 39, 1) + stat_word(rdram, s, 40, 1);
    };
    // Counts the set bits of the slot's bitmap, four 64-bit values or 256 bits, so a move marked
    // there counts once however often it was used.
    const auto used_moves = [&](uint32_t s) {
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t at = data::used_moves_bitmap + g::kUsedMovesBytes * s + 8 * k;
            uint32_t hi = rdram_read_u32(rdram, at), lo = rdram_read_u32(rdram, at + 4);
            for (uint32_t i = 0; i < 64; ++i) {
                bits += lo & 1u;
                // Shifts the pair right by one, with the high word coming back in v0 and the low
                // word in v1, so that each of the 64 bits passes through bit 0 of lo.
                call(rdram, ctx, sdk::math64_ushr, {hi, lo, 0, 1});
                hi = gpr_u32(ctx, reg::v0);
                lo = gpr_u32(ctx, reg::v1);
            }
        }
        return bits;
    };
    switch (n) {
    case 0:
        w16(rdram, data::results_stat_a,
            average(over(data::results_side_a, na, [&](uint32_t s) { return health(rdram, s); }), na));
        w16(rdram, data::results_stat_b,
            average(over(data::results_side_b, nb, [&](uint32_t s) { return health(rdram, s); }), nb));
        break;
    case 1:
        w16(rdram, data::results_stat_a, average(over(data::results_side_a, na, strikes), na));
        w16(rdram, data::results_stat_b, average(over(data::results_side_b, nb, strikes), nb));
        break;
    case 2:
        // Both sides count here, and the joint total is cut to 16 bits again.
        w16(rdram, data::results_stat_a,
            int16_t(over(data::results_side_a, na, grapples) + over(data::results_side_b, nb, grapples)));
        break;
    case 3:
        // Statistics 3 and 4 read word 0 of their entries, unlike strikes and grapples, which read
        // word 1.
        w16(rdram, data::results_stat_a,
            over(data::results_side_a, na, [&](uint32_t s) { return stat_word(rdram, s, 55, 0); }));
        break;
    case 4:
        w16(rdram, data::results_stat_a, over(data::results_side_a, na, [&](uint32_t s) {
                return stat_word(rdram, s, 12, 0) + stat_word(rdram, s, 15, 0);
            }));
        break;
    case 5: w16(rdram, data::results_stat_a, average(over(data::results_side_a, na, used_moves), na)); break;
    case 6: {
        const uint32_t f = latest_flags(rdram);
        uint32_t slot = 0;
        // Takes the highest losing slot. With no loser bit set, slot 0 is read instead.
        for (uint32_t s = 0; s < 4; ++s)
            if (f & (0x10u << s)) slot = s;
        w16(rdram, data::results_stat_a, s16(rdram, wrestler(slot) + kLastHitValue));
        break;
    }
    case 7:
        w16(rdram, data::results_stat_a,
            over(data::results_side_a, na, [&](uint32_t s) { return s16(rdram, data::action_tally + 2 * s); }));
        break;
    case 8: {
        const auto tally = [&](uint32_t s) { return s16(rdram, data::flagged_move_tally + 2 * s); };
        w16(rdram, data::results_stat_a,
            int16_t(over(data::results_side_a, na, tally) + over(data::results_side_b, nb, tally)));
        break;
    }
    // An unknown number changes nothing, so the result words keep the values of the previous
    // statistic.
    default: break;
    }
}

namespace {

// The result words are shared by all statistics and overwritten by the next call, so a value must
// be read before another statistic is asked for.
int16_t stat(uint8_t* rdram, RegisterContext* ctx, uint32_t n, uint32_t which = data::results_stat_a) {
    call(rdram, ctx, results_side_stat, {n});
    return s16(rdram, which);
}

// The first band whose threshold is at least the value gives start + base + a draw within its
// spread; no band leaves the start. A spread of -1 counts as 0 (the draw modulo 0 would trap).
int32_t band(uint8_t* rdram, RegisterContext* ctx, const tab::Bands& t, int16_t value, int32_t start) {
    for (uint32_t i = 0; i < t.entries; ++i) {
        const uint32_t e = t.at + tab::kBandBytes * i;
        // The first fitting band wins, so thresholds must rise through the table.
        if (s16(rdram, e) < value) continue;
        int32_t range = int32_t(s16(rdram, e + 4)) + 1;
        if (range == 0) range = 1;
        // For a band with base 5 and spread 3, the range is 4 and the draw adds 0..3, giving 5..8
        // on a start of 0. A random number is used up only when a band fits.
        call(rdram, ctx, match::random_draw);
        return start + s16(rdram, e + 2) + result_s32(ctx) % range;
    }
    return start;
}

// The rating is cut to a byte before the cap is applied, so -1 becomes 255 and ends at the cap,
// while 260 becomes 4.
void put(uint8_t* rdram, uint32_t n, int32_t rating, uint8_t cap) {
    const uint8_t b = uint8_t(rating);
    rdram_write_u8(rdram, game::data::result_ratings + n, b > cap ? cap : b);
}

} // namespace

// The ten rating bytes of the match
void results_rate_match::body(uint8_t* rdram, RegisterContext* ctx) {
    // Cleared first because rating 6 is written only in team matches and must read 0 in the
    // others.
    for (uint32_t n = 0; n < blk::kRatings; ++n) rdram_write_u8(rdram, game::data::result_ratings + n, 0);
    call(rdram, ctx, results_split_sides);
    uint32_t rec = 0;
    const bool have = latest_record(rdram, rec);
    const uint32_t f = have ? rdram_read_u32(rdram, rec + result_rec::flags) : 0;
    const int16_t minutes = have ? s16(rdram, rec + result_rec::minutes) : 0,
                  seconds = have ? s16(rdram, rec + result_rec::seconds) : 0;
    const bool team = rdram_read_u16(rdram, game::data::rule_flags) & kRuleTeam;

    // Several ratings below draw random numbers, so changing their order changes which draw each
    // one gets.
    put(rdram, 0, stat(rdram, ctx, 5), 30);
    // Called for the two averages it leaves in memory. The gap is losing minus winning health, so
    // it is negative when the winners have more left.
    stat(rdram, ctx, 0);
    put(rdram, 1,
        band(rdram, ctx, tab::health_gap_bands,
             int16_t(s16(rdram, data::results_stat_b) - s16(rdram, data::results_stat_a)), 0),
        30);
    // A match ending on a full minute starts from 5, which stays even if no band fits. Without a
    // record the seconds are 0, so that start applies too.
    put(rdram, 2, band(rdram, ctx, tab::length_bands, minutes, seconds == 0 ? 5 : 0), 40);
    stat(rdram, ctx, 1);
    // Unlike the health gap, the size alone matters here. The values are widened before
    // subtracting, so the difference itself cannot wrap.
    call(rdram, ctx, match::math_abs,
         {uint32_t(int32_t(s16(rdram, data::results_stat_b)) - int32_t(s16(rdram, data::results_stat_a)))});
    put(rdram, 3, band(rdram, ctx, tab::strike_gap_bands, int16_t(result(ctx)), 0), 40);
    int32_t finish = stat(rdram, ctx, 6);
    // These endings have no finishing hit to rate, so the value just read is replaced by a random
    // 0..2.
    if (f & (kByScore | kNoDecision | kCountout)) {
        call(rdram, ctx, match::random_draw);
        finish = result_s32(ctx) % 3;
    }
    put(rdram, 4, finish, 20);
    const int16_t grapples = stat(rdram, ctx, 2);
    // Zero is tested apart, because the bands could otherwise give points for a count of 0, and no
    // random number is drawn for it. The ratings below do the same.
    put(rdram, 5, grapples == 0 ? 0 : band(rdram, ctx, tab::grapple_bands, grapples, 0), 40);
    // Halved after the cap, so a team match reaches at most 20 here; an odd rating rounds down.
    if (team)
        rdram_write_u8(rdram, game::data::result_ratings + 5,
                       uint8_t(rdram_read_u8(rdram, game::data::result_ratings + 5) >> 1));
    if (team) {
        const int16_t actions = stat(rdram, ctx, 7);
        put(rdram, 6, actions == 0 ? 0 : band(rdram, ctx, tab::action_bands, actions, 0), 20);
    }
    const int16_t entry55 = stat(rdram, ctx, 3);
    put(rdram, 7, entry55 == 0 ? 0 : band(rdram, ctx, tab::entry55_bands, entry55, 0), 30);
    const int16_t entries12_15 = stat(rdram, ctx, 4);
    put(rdram, 8, entries12_15 == 0 ? 0 : band(rdram, ctx, tab::entry12_15_bands, entries12_15, 0), 30);
    const int16_t flagged = stat(rdram, ctx, 8);
    put(rdram, 9, flagged == 0 ? 0 : band(rdram, ctx, tab::flagged_bands, flagged, 0), 40);
}

} // namespace match
