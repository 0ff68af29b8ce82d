// The match statistics: every attack and reaction counted per slot in 57 categories, in the
// records of the main segment's set-up block that the front end reads after the match. A
// category comes from an explicit kind, from the attacker's action, or from its move number and
// style bits; 57 means none. Counters stop at their largest value.
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kSlotStatsBytes = 456, kEntryBytes = 8;
constexpr int32_t kNone = 57, kCategories = 57;
constexpr uint32_t kLastCategory = 0x37C;
constexpr uint32_t kParamsStyle = 0x24, kParamsBytes = 0x28;
constexpr int32_t kTotal = 36;

struct Row {
    int16_t first, last;
    int8_t attacker, defender; // defender -1: left as it is
};
// Move numbers 58..184 by range.
constexpr Row kMoveRows[] = {
    {58, 58, 12, -1},   {183, 183, 12, -1}, {61, 64, 13, 26},   {65, 68, 14, 27},   {69, 69, 15, -1},
    {184, 184, 15, -1}, {78, 79, 16, -1},   {80, 81, 17, -1},   {83, 83, 19, 28},   {88, 88, 20, 29},
    {93, 93, 20, 29},   {98, 98, 20, 29},   {103, 104, 21, -1}, {105, 105, 22, 39}, {106, 106, 23, 40},
    {107, 111, 56, 56}, {122, 122, 2, -1},  {123, 124, 3, -1},  {125, 125, 4, -1},  {126, 126, 5, -1},
    {128, 128, 6, -1},  {145, 145, 52, -1}, {148, 150, 55, -1}, {153, 153, 55, -1}, {174, 174, 55, -1},
    {154, 155, 43, -1}, {156, 156, 44, -1}, {157, 157, 7, -1},  {158, 159, 41, 31}, {162, 163, 42, 32},
    {166, 171, 45, -1}, {181, 182, 45, -1}, {172, 173, 46, -1}, {175, 175, 47, -1}, {176, 176, 49, -1},
    {177, 177, 48, -1}, {178, 179, 50, -1}, {180, 180, 51, -1},
};

bool slot_of(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}
uint32_t entry(uint32_t slot, int32_t k) {
    return game::data::slot_stats + kSlotStatsBytes * slot + kEntryBytes * uint32_t(k);
}
void bump(uint8_t* rdram, uint32_t at) {
    const uint32_t v = rd32(rdram, at);
    if (v != 0xFFFFFFFFu) wr32(rdram, at, v + 1);
}
// Records the category for the wrestler and counts it once, unless it is none.
void record(uint8_t* rdram, uint32_t w, int32_t k, const char* routine) {
    uint32_t slot;
    if (!slot_of(rdram, w, routine, slot)) return;
    rdram_write_u16(rdram, w + kLastCategory, uint16_t(k));
    if (k != kNone) bump(rdram, entry(slot, k));
}
// The wrestler's last category when it names an entry; none or a value out of range gives false.
bool last_category(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot, int32_t& k) {
    if (!slot_of(rdram, w, routine, slot)) return false;
    k = rdram_read_s16(rdram, w + kLastCategory);
    if (k == kNone) return false;
    return index_ok(routine, "last category", k, kCategories);
}
bool in(int32_t m, std::initializer_list<int32_t> set) {
    for (int32_t v : set)
        if (m == v) return true;
    return false;
}

} // namespace

// (attacker, defender or 0, kind 0 by move / 57 by action / else that category)
void stats_count_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const int32_t kind = arg_s16(ctx, reg::a2);
    if (!index_ok("stats_count_move", "kind", kind, kNone + 1)) return;
    int32_t ac = kNone, dc = kNone;
    if (kind == kNone) {
        switch (rdram_read_s16(rdram, a + wr::action)) {
        case 66: ac = dc = 18; break;
        case 10:
        case 12:
        case 14: ac = 9; break;
        case 33:
        case 35: ac = 53; break;
        case 34: ac = 54; break;
        default: break;
        }
    } else if (kind != 0) {
        ac = kind;
    } else {
        const int32_t m = rdram_read_s16(rdram, a + wr::move_number);
        const uint32_t params = rd32(rdram, a + wr::params);
        const uint32_t s = game::rdram_room(params) >= kParamsBytes ? rd32(rdram, params + kParamsStyle) : 0;
        if (s & 0x1u) {
            if (in(m, {33, 35, 38, 40, 43, 45, 48, 50, 53, 55})) ac = 8;
        } else if (in(m, {33, 38, 43})) {
            ac = 11, dc = 25;
        }
        if (s & 0x2u) {
            if (m >= 118 && m <= 121)
                ac = 0;
            else if (m >= 0 && m <= 3)
                ac = 1;
            else if (m == 4)
                ac = 2;
            else if (m == 5 || m == 6)
                ac = 3;
        } else {
            if (m >= 0 && m <= 3)
                ac = 10, dc = 24;
            else if (m == 118 || m == 119)
                ac = 0;
            else if (m == 120 || m == 121)
                ac = 1;
        }
        if (m >= 8 && m <= 28) {
            if (m == 8 || m == 13)
                ac = 10, dc = 24;
            else if (m == 18 || m == 23 || m == 28)
                ac = 11, dc = 25;
        } else if (m >= 58 && m <= 184) {
            for (const Row& r : kMoveRows) {
                if (m < r.first || m > r.last) continue;
                ac = r.attacker;
                if (r.defender >= 0) dc = r.defender;
                break;
            }
        }
    }
    record(rdram, a, ac, "stats_count_move");
    if (d != 0) record(rdram, d, dc, "stats_count_move");
}

// (wrestler): its last category confirmed once
void stats_count_received::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    int32_t k;
    if (last_category(rdram, w, "stats_count_received", slot, k)) bump(rdram, entry(slot, k) + 4);
}

// (attacker, defender): the defender's category by the attacker's move
void stats_count_received_move::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0), d = gpr_u32(ctx, reg::a1);
    const int32_t m = rdram_read_s16(rdram, a + wr::move_number);
    int32_t k = kNone;
    if (m >= 118 && m <= 121)
        k = 33;
    else if (m == 123 || m == 124)
        k = 34;
    else if (m == 125 || m == 126 || m == 128)
        k = 35;
    record(rdram, d, k, "stats_count_received_move");
}

// (wrestler): its last category confirmed, and the total of the three
// confirmed categories 33..35 refreshed
void stats_count_received_total::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    int32_t k;
    if (!last_category(rdram, w, "stats_count_received_total", slot, k)) return;
    bump(rdram, entry(slot, k) + 4);
    wr32(rdram, entry(slot, kTotal),
         rd32(rdram, entry(slot, 33) + 4) + rd32(rdram, entry(slot, 34) + 4) + rd32(rdram, entry(slot, 35) + 4));
}

} // namespace match
