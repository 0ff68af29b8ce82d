// The ready-made series of the record database: screen 7's list of a group's series, the start
// of a chosen one (mode word, entrant count, settings preset, the league or tournament screen),
// the unlock bits of roster groups 7 and 8, and the draw of a started series' opponents.
#include <cstdio>
#include <utility>
#include <vector>

#include "../../shared.hpp"
#include "../db_series.hpp"
#include "../menu_state.hpp"
#include "../save.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Turns the series tables in emulated memory into a running series. db_list_setup puts each listed
// series' id into its screen element, and start_db_series takes a selector with that id's layout
// and stores the entry address, the mode word and the counts. The draw comes later and reads those
// words back through current(), so a series has to be started before entrants are drawn. Nothing
// is kept in C++ between calls: helpers pass state through RDRAM, and the entrant rows written so
// far decide which candidates still qualify. The body methods at the end only move arguments and
// results between registers and these helpers.
constexpr uint32_t kScreenDbList = 7, kGroups = 10, kGroupExtra = 9;

// Plain address arithmetic with no bounds check, so g has to be below kGroups before the header is
// read.
uint32_t header_of(uint32_t g) { return game::data::db_groups + kDbGroupHeaderBytes * g; }

// The group is checked before the first write, so a refused call keeps the previous group and its
// header selected.
void db_list_setup(uint8_t* rdram, RegisterContext*, uint32_t g) {
    if (g >= kGroups) {
        std::fprintf(stderr, "[krv] db_series_list_setup: roster group %d out of 0..9; list left as it was\n",
                     int32_t(g));
        return;
    }
    const uint32_t header = header_of(g);
    rdram_write_u16(rdram, game::data::roster_group, uint16_t(g));
    rdram_write_u32(rdram, game::data::roster_group_header, header);
    // Read as signed: a zero or negative count skips the placing loop, and the loop below then
    // hides all three places.
    const int32_t n = rdram_read_s32(rdram, header + db_group::series_count);
    const uint32_t table = rdram_read_u32(rdram, header + db_group::series);
    const uint32_t won = rdram_read_u32(rdram, game::data::db_won_mask);
    // The starting x depends on the count: one series starts at 0, two at -39, three at -78.
    float x = -39.0f * float(n - 1);
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t el = screen_element(rdram, kScreenDbList, uint32_t(k));
        if (el == 0) break;
        // x accumulates from place to place. With an odd count the step from place 0 to place 1
        // has its own constant; the other steps share db_step. The steps are doubles, and the sum
        // is rounded to float each time.
        if (k > 0)
            x = float(double(x) + read_f64(rdram, (k == 1 && (n & 1)) ? data::db_step_odd_first : data::db_step));
        rdram_write_f32(rdram, el + element_rec::x, x);
        const uint32_t e = table + db_series_rec::kBytes * uint32_t(k);
        element_flags_clear(rdram, el, kElHidden);
        rdram_write_u16(rdram, el + element_rec::code, rdram_read_u16(rdram, e + db_series_rec::element_code));
        const uint8_t id = rdram_read_u8(rdram, e + db_series_rec::id);
        uint16_t value = id;
        // Four bits per group: id 0x31 gives 4 * 3 + 1 = bit 13. Ids with a low nibble of 0..3
        // therefore keep to their own group's bits.
        const uint32_t bit = 4u * (id >> 4) + (id & 0xF);
        // The bound keeps the shift defined, as the mask has 32 bits. The won mark sits above the
        // id byte, so a won 0x31 is stored as 0x131 and its low byte is still the id.
        if (bit < 32 && (won & (1u << bit))) value |= 0x100;
        rdram_write_u16(rdram, el + element_rec::param2, value);
        rdram_write_u16(rdram, el + element_rec::layer, rdram_read_u16(rdram, e + db_series_rec::layer));
    }
    // Three list places always exist; the unused ones are hidden.
    for (int32_t k = n < 0 ? 0 : n; k < 3; ++k) {
        const uint32_t el = screen_element(rdram, kScreenDbList, uint32_t(k));
        if (el != 0) element_flags_set(rdram, el, kElHidden);
    }
    // Back to the first place, because the old cursor may point at a place that has just been
    // hidden.
    rdram_write_u16(rdram, screen_at(kScreenDbList) + screen_rec::current, 0);
}

// Returns the screen to open. A refused selector returns the current screen id and leaves the
// state of a previous series unchanged.
int32_t start_db_series(uint8_t* rdram, RegisterContext* ctx, uint32_t sel) {
    // The low nibble is the position and the next three bits the group, so 0x121 means group 2,
    // position 1. Higher bits are dropped, which lets the won mark 0x100 of the list pass without
    // effect. Three bits also keep g within the ten headers.
    const uint32_t g = (sel >> 4) & 7, pos = sel & 0xF;
    uint32_t header = header_of(g);
    const int32_t count = rdram_read_s32(rdram, header + db_group::series_count);
    // pos is at most 15, so the cast is exact, and a zero or negative count refuses every
    // position.
    if (int32_t(pos) >= count) {
        std::fprintf(stderr, "[krv] comp_start_db_series: series %u of group %u beyond its %d series; not started\n",
                     pos, g, count);
        return rdram_read_s16(rdram, game::data::menu_screen_id);
    }
    const uint32_t entry = rdram_read_u32(rdram, header + db_group::series) + db_series_rec::kBytes * pos;
    rdram_write_u16(rdram, game::data::roster_group, uint16_t(g));
    rdram_write_u32(rdram, game::data::roster_group_header, header);
    rdram_write_u32(rdram, game::data::menu_db_entry, entry);
    const uint16_t flags = rdram_read_u16(rdram, entry + db_series_rec::flags);
    // Only the roster group moves to the extra one. The entry address stored above still points
    // into the chosen group's own table.
    if (flags & kDbSeriesExtraGroup) {
        header = header_of(kGroupExtra);
        rdram_write_u16(rdram, game::data::roster_group, uint16_t(kGroupExtra));
        rdram_write_u32(rdram, game::data::roster_group_header, header);
    }
    // The entry's flags become the mode word itself, so both share one bit layout. The added bit
    // is what kind_ok and the entrant picking test to recognise a database series.
    const uint16_t mode = uint16_t(flags | kModeDbSeries);
    rdram_write_u16(rdram, game::data::menu_mode_word, mode);
    const uint8_t counts = rdram_read_u8(rdram, entry + db_series_rec::counts);
    // The two nibbles are the opponents from the group and from the record numbers, plus one for
    // the player's side: 0x21 gives 2 + 1 + 1 = 4.
    const int32_t n = (counts >> 4) + (counts & 0xF) + 1;
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(n));
    // The entrant count stays in teams for pairs, while the pick total counts rows: 4 entrants in
    // pairs need 8 rows.
    rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t((mode & kModePairs) ? 2 * n : n));
    int32_t next;
    // Any kind other than the league goes to the tournament screen.
    if ((mode & kModeKind) == kKindLeague) {
        call(rdram, ctx, league_setup_screen, {});
        rdram_write_u16(rdram, screen_at(kScreenLeague) + screen_rec::current, 0);
        rdram_write_u32(rdram, game::data::comp_match_sides, uint32_t(-1));
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, uint32_t(-1));
        next = int32_t(kScreenLeague);
    } else {
        rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::current, 0);
        // The tournament starts with 255 in both side words, where the league uses -1. After the
        // draw, entrant_picked clears them to -1 once the bracket is set up.
        rdram_write_u32(rdram, game::data::comp_match_sides, 255);
        rdram_write_u32(rdram, game::data::comp_match_sides + 4, 255);
        call(rdram, ctx, tournament_refresh_bracket, {});
        call(rdram, ctx, tournament_setup_screen, {0});
        next = int32_t(kScreenTournament);
    }
    const uint8_t id = rdram_read_u8(rdram, entry + db_series_rec::id);
    // The preset follows the high nibble of the series id, not the roster group, so the switch to
    // the extra group does not affect it: id 0x21 loads preset 4.
    call(rdram, ctx, menu_load_settings_preset, {uint32_t(((id >> 4) & 0xF) + 2)});
    call(rdram, ctx, menu_refresh_entry_elements, {0});
    return next;
}

// The unlock mask of a record's group with the record's bit, or 0 for a group without one.
uint32_t unlock_word(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint16_t& bit) {
    // The handle carries the group in bits 8..15 and the index in the low byte. Only five index
    // bits are used, which keeps the shift below 32.
    const uint32_t h = call(rdram, ctx, game::db_find, {id});
    const uint32_t group = (h >> 8) & 0xFF, b = 1u << (h & 0x1F);
    // Indexes 16..31 fall outside the 16-bit masks: always locked.
    bit = uint16_t(b);
    // The result is the address of the mask, not its value, so callers can both test and write it.
    // An all-ones handle gives group 255 and so 0, which roster_is_unlocked reports as unlocked.
    return group == 7 ? game::data::unlock_mask_7 : group == 8 ? game::data::unlock_mask_8 : 0;
}

// ---- the opponents' draw ----
constexpr uint32_t kMaxGroupRecords = 256, kNumbers = 99;

// What the draw needs to know of the started series. It is read afresh by each helper that needs
// it, so it has to be consistent with memory only for the length of one call.
struct Draw {
    uint32_t entry;
    // Taken from the table entry, not from the mode word.
    uint16_t flags;
    // Taken from the mode word: an entrant is then two neighbouring rows instead of one.
    bool pairs;
};
Draw current(const uint8_t* rdram) {
    const uint32_t entry = rdram_read_u32(rdram, game::data::menu_db_entry);
    return {entry, rdram_read_u16(rdram, entry + db_series_rec::flags),
            (rdram_read_u16(rdram, game::data::menu_mode_word) & kModePairs) != 0};
}
// Read as signed so that a cleared row, stored as 0xFFFF, compares as -1.
int32_t row_character(const uint8_t* rdram, uint32_t r) {
    return rdram_read_s16(rdram, entrant_at(r) + entrant::character);
}
int32_t id_of_number(uint8_t* rdram, RegisterContext* ctx, uint32_t n) {
    return int32_t(call(rdram, ctx, game::db_id_of_number, {n}));
}
int32_t partner_of(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    return int32_t(call(rdram, ctx, game::db_partner_id, {uint32_t(id)}));
}
int32_t entrant_partner(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    return partner_of(rdram, ctx, row_character(rdram, r));
}

// Filters candidates by their low flags, and only in a database series; in other modes each id
// passes.
bool kind_ok(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    if (!(rdram_read_u16(rdram, game::data::menu_mode_word) & kModeDbSeries)) return true;
    const uint16_t flags = current(rdram).flags;
    const int32_t k = int32_t(call(rdram, ctx, game::db_flags_low_of, {uint32_t(id)}));
    // The extra group's rule comes first: an entry with both flags refuses only kind 1.
    if (flags & kDbSeriesExtraGroup) return k != 1;
    if (flags & kDbSeriesClassTwo) return k != 2;
    return true;
}

// Fixed opponents are stored as record numbers, so they are turned into ids before comparing.
// Their partners count as fixed too. The entry is a parameter, so the question can be asked of a
// series other than the started one.
bool is_fixed(uint8_t* rdram, RegisterContext* ctx, int32_t id, uint32_t entry) {
    const int32_t x = id_of_number(rdram, ctx, rdram_read_u8(rdram, entry + db_series_rec::fixed_a));
    const int32_t y = id_of_number(rdram, ctx, rdram_read_u8(rdram, entry + db_series_rec::fixed_b));
    return id == x || id == y || id == partner_of(rdram, ctx, x) || id == partner_of(rdram, ctx, y);
}

// The record's group and index through the lookup the series uses; false when it has none.
bool locate(uint8_t* rdram, RegisterContext* ctx, const Draw& d, int32_t id, uint32_t& group, uint32_t& index) {
    // The extra group has its own lookup, and using the other one could place the record in a
    // different group. An all-ones handle gives group 255 and fails the range test; group and
    // index are written even then.
    const uint32_t h =
        call(rdram, ctx, (d.flags & kDbSeriesExtraGroup) ? game::db_find_extra : game::db_find, {uint32_t(id)});
    group = (h >> 8) & 0xFF;
    index = h & 0xFF;
    return group < kGroups;
}

// The answer depends on the entrant rows as they are now, so it has to be asked again after each
// entrant is placed. In pairs id stands for the pair that begins with it.
bool candidate_ok(uint8_t* rdram, RegisterContext* ctx, int32_t id) {
    const Draw d = current(rdram);
    // Records without a record number cannot be drawn.
    if (int32_t(call(rdram, ctx, game::db_number_of, {uint32_t(id)})) == 0) return false;
    if (!kind_ok(rdram, ctx, id)) return false;
    if (!d.pairs) {
        for (uint32_t r = 0; r < ms::kEntrants; ++r)
            if (row_character(rdram, r) == id) return false;
    } else {
        uint32_t group, index;
        if (!locate(rdram, ctx, d, id, group, index)) return false;
        // A pair is an even index and the one after it. Refusing odd indexes makes each pair a
        // candidate once, under its first member.
        if (index & 1) return false;
        // In a group of odd size the last record has nobody after it: with 5 records, index 4 is
        // refused.
        if (int32_t(index + 1) == rdram_read_s32(rdram, header_of(group) + db_group::count)) return false;
        const int32_t p = int32_t(call(rdram, ctx, game::db_id_at, {group, index + 1}));
        const int32_t e0 = row_character(rdram, 0), e1 = row_character(rdram, 1);
        bool own = false; // shares a member with the player's pair
        // With the player's 0x300 and 0x301, candidate 0x300 is the player's own pair and is
        // refused. With 0x310 and 0x312, candidate 0x312 shares only one member and goes on as
        // `own`.
        if (id == e0) {
            if (p == e1 || (p == id && e1 == id)) return false;
            own = true;
        } else if (id == e1) {
            if (p == e0) return false;
            own = true;
        } else if (p == e0 || p == e1) {
            own = true;
        }
        // Such a pair is replaced by the partners of the player's two: those must not be fixed.
        if (own && (is_fixed(rdram, ctx, entrant_partner(rdram, ctx, 0), d.entry) ||
                    is_fixed(rdram, ctx, entrant_partner(rdram, ctx, 1), d.entry)))
            return false;
        // Rows 0 and 1 were dealt with above. Testing p as well also stops a second replacement:
        // once 0x312 has put 0x311 and 0x313 into the rows, candidate 0x310 meets its partner
        // 0x311 there and is refused.
        for (uint32_t r = 2; r < ms::kEntrants; ++r) {
            const int32_t c = row_character(rdram, r);
            if (c == id || c == p) return false;
        }
    }
    const int32_t x = id_of_number(rdram, ctx, rdram_read_u8(rdram, d.entry + db_series_rec::fixed_a));
    const int32_t y = id_of_number(rdram, ctx, rdram_read_u8(rdram, d.entry + db_series_rec::fixed_b));
    if (id == x || id == y) return false;
    // Any nonzero list position refuses the record. For a pair the list is asked about id alone:
    // 0x304 passes although its partner 0x305 is listed.
    return int32_t(call(rdram, ctx, game::db_list_position, {uint32_t(id)})) == 0;
}

// Stores the record's resolved handle along with its id. The row ends up with variant 0, entry 5
// and player 0, so it does not count as a human entrant.
void set_drawn(uint8_t* rdram, RegisterContext* ctx, uint32_t row, int32_t id) {
    const uint32_t handle = call(rdram, ctx, game::db_resolve, {uint32_t(id)});
    call(rdram, ctx, comp_set_entrant_full, {row, handle, uint32_t(id), 0, 5, 0});
}

// Team t occupies rows 2t and 2t + 1. Either member's id may be given, unlike in candidate_ok,
// which accepts only the even one.
void add_team(uint8_t* rdram, RegisterContext* ctx, uint32_t t, int32_t id) {
    StackFrame frame(ctx, 0x20);
    // t is unsigned, so a negative team from the register becomes huge and is refused here as
    // well.
    if (t >= ms::kEntrants / 2) {
        std::fprintf(stderr, "[krv] db_series_add_team: team %d out of 0..7; nothing set\n", int32_t(t));
        return;
    }
    const Draw d = current(rdram);
    uint32_t group, index;
    if (!locate(rdram, ctx, d, id, group, index)) {
        std::fprintf(stderr, "[krv] db_series_add_team: record %d not found; nothing set\n", id);
        return;
    }
    // The partner is the other index of the even and odd couple: 4 goes with 5, and 5 with 4. That
    // an even index has a successor is not checked here; in a draw candidate_ok has done so.
    int32_t a = id, b = int32_t(call(rdram, ctx, game::db_id_at, {group, (index & 1) ? index - 1 : (index | 1)}));
    const int32_t e0 = row_character(rdram, 0), e1 = row_character(rdram, 1);
    // For the player's 0x310 and 0x312, adding 0x313 gives b = 0x312, already in use. The team
    // becomes the two partners, 0x311 and 0x313.
    if (a == e0 || a == e1 || b == e0 || b == e1) {
        a = entrant_partner(rdram, ctx, 0);
        b = entrant_partner(rdram, ctx, 1);
    }
    set_drawn(rdram, ctx, 2 * t, a);
    set_drawn(rdram, ctx, 2 * t + 1, b);
}

uint32_t random_u32(uint8_t* rdram, RegisterContext* ctx) { return call(rdram, ctx, sdk::gu_random, {}); }

// Swaps two random places n times, so the ids are reordered but none is lost or doubled. An empty
// list skips the loop and with it the division by zero; a list of 99 uses 198 random numbers.
void shuffle(uint8_t* rdram, RegisterContext* ctx, std::vector<int32_t>& list) {
    const uint32_t n = uint32_t(list.size());
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = random_u32(rdram, ctx) % n, j = random_u32(rdram, ctx) % n;
        std::swap(list[i], list[j]);
    }
}

// Walks the list taking up to `want` accepted ids into the entrant rows (or teams) from t on,
// never past the most entrants the league and bracket tables hold.
void take(uint8_t* rdram, RegisterContext* ctx, const std::vector<int32_t>& list, uint32_t want, uint32_t& t) {
    const bool pairs = current(rdram).pairs;
    const uint32_t places = ms::kMaxEntrants;
    uint32_t got = 0;
    for (const int32_t id : list) {
        // t starts at 1 in draw_entrants, so the limit includes the player's side: with 8 places
        // at most 7 opponents fit.
        if (got == want || t >= places) break;
        // Tested just before placing, not filtered beforehand: the entrant placed in the previous
        // round is already in the rows, which is how duplicates are refused.
        if (!candidate_ok(rdram, ctx, id)) continue;
        if (pairs)
            add_team(rdram, ctx, t, id);
        else
            set_drawn(rdram, ctx, t, id);
        // t belongs to the caller, so a second call continues after the first one's entrants.
        ++t, ++got;
    }
    // A shortage is only reported; the caller stores the count really reached.
    if (got < want) std::fprintf(stderr, "[krv] db_series_draw_entrants: %u of %u opponents drawn\n", got, want);
}

void draw_entrants(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    const Draw d = current(rdram);
    // Checked before any row is cleared, so without a usable entry the entrant rows survive.
    if (d.entry == 0 || !zarn::rdram_range_valid(d.entry, db_series_rec::kBytes)) {
        std::fprintf(stderr, "[krv] db_series_draw_entrants: no database series entry (%08X); nothing drawn\n",
                     d.entry);
        return;
    }
    const uint8_t id = rdram_read_u8(rdram, d.entry + db_series_rec::id),
                  counts = rdram_read_u8(rdram, d.entry + db_series_rec::counts);
    // The group comes from the series id. The stored roster group may have been replaced by the
    // extra one.
    const uint32_t g = id >> 4;
    // Keeps the player's row or pair and empties the rest. Characters left over from an earlier
    // series would otherwise make candidate_ok refuse them as already present.
    for (uint32_t r = d.pairs ? 2 : 1; r < ms::kEntrants; ++r)
        call(rdram, ctx, comp_set_entrant, {r, uint32_t(-1), uint32_t(-1), 0, 5});
    // The player's side is entrant 0, so drawing begins at 1.
    uint32_t t = 1;
    if (counts >> 4) {
        // A nibble reaches 15 but there are only ten headers; beyond them the count is taken as 0
        // and nothing is drawn from the group.
        const int32_t n = g < kGroups ? rdram_read_s32(rdram, header_of(g) + db_group::count) : 0;
        if (n < 0 || n > int32_t(kMaxGroupRecords)) {
            std::fprintf(
                stderr, "[krv] db_series_draw_entrants: group %u holds %d records, out of 0..256; none drawn from it\n",
                g, n);
        } else {
            std::vector<int32_t> list;
            for (int32_t k = 0; k < n; ++k) list.push_back(int32_t(call(rdram, ctx, game::db_id_at, {g, uint32_t(k)})));
            shuffle(rdram, ctx, list);
            take(rdram, ctx, list, counts >> 4, t);
        }
    }
    // The second source is the records numbered 1 to 99. It can offer someone already drawn from
    // the group, whom candidate_ok then refuses. For counts 0x21, t goes from 1 to 3 above and to
    // 4 here.
    if (counts & 0xF) {
        std::vector<int32_t> list;
        for (uint32_t k = 1; k <= kNumbers; ++k) list.push_back(id_of_number(rdram, ctx, k));
        shuffle(rdram, ctx, list);
        take(rdram, ctx, list, counts & 0xF, t);
    }
    // The count of the entrants actually there; the shuffle needs two of them.
    rdram_write_u16(rdram, game::data::comp_entrant_count, uint16_t(t));
    // Replaces the total planned at the start: counts 0x90 announce 10 entrants, but if only 3
    // candidates qualify, 4 is stored. Three teams in pairs store 6 rows.
    rdram_write_u16(rdram, game::data::comp_pick_total, uint16_t(d.pairs ? 2 * t : t));
    // With the player alone, t - 1 would be 0 and the remainder below a division by zero.
    if (t < 2) return;
    for (uint32_t k = 0; k < t; ++k) {
        // Both places lie in 1..t - 1, so entrant 0 is not moved: for t = 4 they are 1, 2 or 3.
        // They number entrants, so in pairs whole teams change places and partners stay together.
        const uint32_t a = 1 + random_u32(rdram, ctx) % (t - 1), b = 1 + random_u32(rdram, ctx) % (t - 1);
        call(rdram, ctx, comp_swap_entrants, {a, b});
    }
}

} // namespace

// (a0 roster group)
void db_series_list_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    db_list_setup(rdram, ctx, gpr_u32(ctx, reg::a0));
}

// (a0 series selector) -> the next screen
void comp_start_db_series::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(start_db_series(rdram, ctx, gpr_u32(ctx, reg::a0))));
}

// (a0 record id) -> -1 or 0
void roster_is_unlocked::body(uint8_t* rdram, RegisterContext* ctx) {
    uint16_t bit = 0;
    const uint32_t word = unlock_word(rdram, ctx, gpr_u32(ctx, reg::a0), bit);
    // The `||` binds before the `?`, so a record whose group has no mask counts as unlocked.
    set_result_u32(ctx, word == 0 || (rdram_read_u16(rdram, word) & bit) ? uint32_t(-1) : 0);
}

// (a0 record id)
void roster_unlock::body(uint8_t* rdram, RegisterContext* ctx) {
    uint16_t bit = 0;
    const uint32_t word = unlock_word(rdram, ctx, gpr_u32(ctx, reg::a0), bit);
    // Bits are only added. For an index of 16 or more the bit is 0, so the mask is written back
    // unchanged.
    if (word != 0) rdram_write_u16(rdram, word, uint16_t(rdram_read_u16(rdram, word) | bit));
}

void db_series_draw_entrants::body(uint8_t* rdram, RegisterContext* ctx) { draw_entrants(rdram, ctx); }

// (a0 record id) -> -1 or 0
void db_candidate_ok::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, candidate_ok(rdram, ctx, gpr_s32(ctx, reg::a0)) ? uint32_t(-1) : 0);
}

// (a0 team, a1 record id)
void db_series_add_team::body(uint8_t* rdram, RegisterContext* ctx) {
    add_team(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_s32(ctx, reg::a1));
}

// (a0 record id) -> -1 or 0
void db_series_kind_ok::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, kind_ok(rdram, ctx, gpr_s32(ctx, reg::a0)) ? uint32_t(-1) : 0);
}

// (a0 record id, a1 series entry) -> -1 or 0
void db_is_fixed_opponent::body(uint8_t* rdram, RegisterContext* ctx) {
    // The entry is given by the caller in a1, so no series has to be started for this question.
    set_result_u32(ctx, is_fixed(rdram, ctx, gpr_s32(ctx, reg::a0), gpr_u32(ctx, reg::a1)) ? uint32_t(-1) : 0);
}

// (a0 entrant row) -> the partner of the row's character
void comp_entrant_partner_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0);
    // A row out of range returns 0 before any entrant memory is read.
    if (!index_ok("comp_entrant_partner_id", "entrant", int32_t(r), ms::kEntrants)) {
        set_result_u32(ctx, 0);
        return;
    }
    set_result_u32(ctx, uint32_t(entrant_partner(rdram, ctx, r)));
}

} // namespace frontend
