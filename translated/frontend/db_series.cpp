// The ready-made series of the record database: screen 7's list of a group's series, the start
// of a chosen one (mode word, entrant count, settings preset, the league or tournament screen),
// the unlock bits of roster groups 7 and 8, and the draw of a started series' opponents.
#include <cstdio>

#include "../shared.hpp"
#include "db_series.hpp"
#include "menu_state.hpp"
#include "slots.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kScreenDbList = 7, kGroups = 10, kGroupExtra = 9;
// Addresses of doubles in game memory, not the step values themselves; db_list_setup reads them
// when it spaces the list.
constexpr uint32_t kStepEven = 0x800D9D08, kStepOddFirst = 0x800D9D00;
constexpr uint32_t kFindNone = 0xFF;

// Does no range check, so callers must keep g below kGroups.
uint32_t header_of(uint32_t g) { return kDbGroupHeaders + kDbGroupHeaderBytes * g; }

// Fills screen 7 with one group's series: publishes the group and its header, then places, labels
// and shows an element for each series.
void db_list_setup(uint8_t* rdram, RegisterContext*, uint32_t g) {
    // g is unsigned, so a negative argument is turned away here too, before anything is written.
    if (g >= kGroups) {
        std::fprintf(stderr, "[krv] db_series_list_setup: roster group %d out of 0..9; list left as it was\n", int32_t(g));
        return;
    }
    const uint32_t header = header_of(g);
    rdram_write_u16(rdram, ms::roster_group, uint16_t(g));
    rdram_write_u32(rdram, ms::group_header, header);
    const int32_t n = rdram_read_s32(rdram, header + db_group::series_count);
    const uint32_t table = rdram_read_u32(rdram, header + db_group::series);
    const uint32_t won = rdram_read_u32(rdram, ms::cleared);
    // The first element's x, further left the longer the list: 0 for one series, -39 for two, -78
    // for three.
    float x = -39.0f * float(n - 1);
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t el = screen_element(rdram, kScreenDbList, uint32_t(k));
        if (el == 0) break;
        // The first step of an odd-length list has its own constant; other steps use the even one.
        // The sum is made in double and then rounded to float, so adding in float could give a
        // different position.
        if (k > 0) x = float(double(x) + read_f64(rdram, (k == 1 && (n & 1)) ? kStepOddFirst : kStepEven));
        rdram_write_f32(rdram, el + element_rec::x, x);
        const uint32_t e = table + db_series_rec::kBytes * uint32_t(k);
        // Undoes the hiding that a shorter group shown earlier may have left on this element.
        element_flags_clear(rdram, el, kElHidden);
        rdram_write_u16(rdram, el + element_rec::code, rdram_read_u16(rdram, e + db_series_rec::element_code));
        const uint8_t id = rdram_read_u8(rdram, e + db_series_rec::id);
        uint16_t value = id;
        // The id's high nibble counts in fours: id 0x12 gives bit 6. Ids from 0x80 up give 32 or
        // more, past the cleared word, and the test below keeps them out of the shift.
        const uint32_t bit = 4u * (id >> 4) + (id & 0xF);
        // The cleared mark sits just above the id byte, so a cleared 0x12 is stored as 0x112.
        if (bit < 32 && (won & (1u << bit))) value |= 0x100;
        rdram_write_u16(rdram, el + element_rec::param2, value);
        rdram_write_u16(rdram, el + element_rec::layer, rdram_read_u16(rdram, e + db_series_rec::layer));
    }
    // Three list places always exist; the unused ones are hidden.
    for (int32_t k = n < 0 ? 0 : n; k < 3; ++k) {
        const uint32_t el = screen_element(rdram, kScreenDbList, uint32_t(k));
        if (el != 0) element_flags_set(rdram, el, kElHidden);
    }
    rdram_write_u16(rdram, screen_at(kScreenDbList) + screen_rec::current, 0);
}

// Sets up the chosen series and returns the screen to go to, leaving the screen change to the
// caller. The selector holds the group in bits 4 to 6 and the position in bits 0 to 3, so 0x23 is
// series 3 of group 2; the mask keeps the group within the header table.
int32_t start_db_series(uint8_t* rdram, RegisterContext* ctx, uint32_t sel) {
    const uint32_t g = (sel >> 4) & 7, pos = sel & 0xF;
    uint32_t header = header_of(g);
    const int32_t count = rdram_read_s32(rdram, header + db_group::series_count);
    if (int32_t(pos) >= count) {
        std::fprintf(stderr, "[krv] comp_start_db_series: series %u of group %u beyond its %d series; not started\n",
                     pos, g, count);
        // Nothing has been written yet, and returning the current screen id keeps the menu where
        // it is.
        return rdram_read_s16(rdram, kScreenId);
    }
    // Taken from the selected group's table, before header may be switched to the extra group
    // below.
    const uint32_t entry = rdram_read_u32(rdram, header + db_group::series) + db_series_rec::kBytes * pos;
    rdram_write_u16(rdram, ms::roster_group, uint16_t(g));
    rdram_write_u32(rdram, ms::group_header, header);
    rdram_write_u32(rdram, ms::db_entry, entry);
    const uint16_t flags = rdram_read_u16(rdram, entry + db_series_rec::flags);
    // Such a series takes its roster from group 9, while ms::db_entry keeps pointing at the record
    // in the selected group.
    if (flags & kDbSeriesExtraGroup) {
        header = header_of(kGroupExtra);
        rdram_write_u16(rdram, ms::roster_group, uint16_t(kGroupExtra));
        rdram_write_u32(rdram, ms::group_header, header);
    }
    // The record's flags serve directly as mode bits, so the pair and league tests below read them
    // from here.
    const uint16_t mode = uint16_t(flags | kModeDbSeries);
    rdram_write_u16(rdram, ms::mode, mode);
    const uint8_t counts = rdram_read_u8(rdram, entry + db_series_rec::counts);
    // Both nibbles plus one: counts 0x34 gives 3 + 4 + 1 = 8 entrants, and 16 rows when the mode
    // has pairs.
    const int32_t n = (counts >> 4) + (counts & 0xF) + 1;
    rdram_write_u16(rdram, ms::count, uint16_t(n));
    rdram_write_u16(rdram, ms::rows_in_use, uint16_t((mode & kModePairs) ? 2 * n : n));
    int32_t next;
    if ((mode & kModeKind) == kKindLeague) {
        call(rdram, ctx, at::league_setup_screen, {});
        rdram_write_u16(rdram, screen_at(kScreenLeague) + screen_rec::current, 0);
        rdram_write_u32(rdram, ms::side_one, uint32_t(-1));
        rdram_write_u32(rdram, ms::side_two, uint32_t(-1));
        next = int32_t(kScreenLeague);
    } else {
        rdram_write_u16(rdram, screen_at(kScreenTournament) + screen_rec::current, 0);
        // The tournament fills these words with 255, the league with 0xFFFFFFFF; the two values
        // are not interchangeable bit patterns.
        rdram_write_u32(rdram, ms::side_one, 255);
        rdram_write_u32(rdram, ms::side_two, 255);
        call(rdram, ctx, at::tournament_refresh_bracket, {});
        call(rdram, ctx, at::tournament_setup_screen, {0});
        next = int32_t(kScreenTournament);
    }
    const uint8_t id = rdram_read_u8(rdram, entry + db_series_rec::id);
    // The id's high nibble plus 2 picks the preset: id 0x12 loads preset 3.
    call(rdram, ctx, at::menu_load_settings_preset, {uint32_t(((id >> 4) & 0xF) + 2)});
    call(rdram, ctx, at::menu_refresh_entry_elements, {0});
    return next;
}

// The unlock mask of a record's group with the record's bit, or 0 for a group without one.
uint32_t unlock_word(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint16_t& bit) {
    const uint32_t h = uint32_t(call_s32(rdram, ctx, at::db_find, {id}));
    // The lookup result carries the group in bits 8 to 15 and the index in the low five bits:
    // 0x0703 is group 7 with mask 0x0008.
    const uint32_t group = (h >> 8) & 0xFF, b = 1u << (h & 0x1F);
    // Indexes 16..31 fall outside the 16-bit masks: always locked.
    bit = uint16_t(b);
    return group == 7 ? ms::unlock_a : group == 8 ? ms::unlock_b : 0;
}

} // namespace

// db_series_list_setup (a0 roster group)
void func_800ABD28(uint8_t* rdram, RegisterContext* ctx) { db_list_setup(rdram, ctx, gpr_u32(ctx, reg::a0)); }

// comp_start_db_series (a0 series selector) -> the next screen
void func_800ACA50(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(start_db_series(rdram, ctx, gpr_u32(ctx, reg::a0))));
}

// roster_is_unlocked (a0 record id) -> -1 or 0
void func_800ACEC0(uint8_t* rdram, RegisterContext* ctx) {
    uint16_t bit = 0;
    const uint32_t word = unlock_word(rdram, ctx, gpr_u32(ctx, reg::a0), bit);
    // A group without a mask counts as unlocked. For the others the mask bit decides, and a bit
    // cut to 0 gives locked.
    set_result_u32(ctx, word == 0 || (rdram_read_u16(rdram, word) & bit) ? uint32_t(-1) : 0);
}

// roster_unlock (a0 record id)
void func_800ACF5C(uint8_t* rdram, RegisterContext* ctx) {
    uint16_t bit = 0;
    const uint32_t word = unlock_word(rdram, ctx, gpr_u32(ctx, reg::a0), bit);
    // Sets the one bit and keeps the rest; for a group without a mask there is nothing to store.
    if (word != 0) rdram_write_u16(rdram, word, uint16_t(rdram_read_u16(rdram, word) | bit));
}

// Pairs each routine with its game address; a routine added above needs a row here too. The table
// is static, so the returned span stays valid.
std::span<const RoutineAt> db_series_routines() {
    static const RoutineAt routines[] = {
        {func_800ABD28, 0x800ABD28}, {func_800ACA50, 0x800ACA50}, {func_800ACEC0, 0x800ACEC0},
        {func_800ACF5C, 0x800ACF5C},
    };
    return routines;
}

} // namespace frontend
