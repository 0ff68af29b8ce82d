// The match set-up block's rules and the slot records: the flag halfwords and derived bytes the
// match reads, the slots filled from entrant rows or a bare character, and the controllers
// numbered in slot order.
#include <cstdio>

#include "../../shared.hpp"
#include "../slots.hpp"

namespace frontend {

namespace {

// Turns the menu's settings into the rule values a match reads, and prepares the slot arrays those
// values depend on. Slot data lies in parallel arrays in RDRAM, indexed by slot number. Slots are
// emptied by the reset, then filled from an entrant row or with a bare character. A filled
// slot_pad can hold a human count, which the numbering then overwrites with controller numbers.
// Building the rules has to follow these steps, since it reads slot_pad to mark the slots without
// a human.
uint16_t mode(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word); }
uint8_t setting(const uint8_t* rdram, uint32_t n) { return rdram_read_u8(rdram, game::data::match_settings + n); }

// The arena code by arena number 0..8; -1 leaves the code as it was (arena 7 and above 8).
constexpr int8_t kArenaModes[9] = {1, 2, 3, 5, 4, 6, 6, -1, 9};

void build_rules(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t m = mode(rdram);
    const uint32_t kind = m & kModeKind;
    uint16_t rules = 0, options = 0;

    const uint8_t level_option = rdram_read_u8(rdram, game::data::game_options);
    const int16_t level = level_option == 0 ? 0 : level_option == 1 ? 1 : 2;
    for (uint32_t s = 0; s < setup::kSlots; ++s) rdram_write_u16(rdram, game::data::cpu_level + 2 * s, uint16_t(level));

    // A pad of 0 or less means no human, so the reset's -1 and a bare character's 0 both set the
    // slot's bit. Pads 1, 0, 2, -1 give 0x000A.
    for (uint32_t s = 0; s < setup::kSlots; ++s)
        if (rdram_read_s32(rdram, slot_word(game::data::slot_pad, s)) <= 0) rules |= uint16_t(1u << s);
    switch (m & kModeCategory) {
    case kCatPairs:
    case kCatThird: rules |= 0x02C0; break;
    case kCatSingle: rules |= 0x0120; break;
    case kCatFour: rules |= 0x0400; break;
    default: break;
    }
    if (m & 0x0800)
        rules |= 0x5000;
    else if ((m & 0x1000) || kind == kKindTournament)
        rules |= 0x0800;
    if (m & kModeDbSeries) rules |= 0x1000;

    const uint8_t time = setting(rdram, 0);
    // Settings 0..3 become codes 1..4; a larger setting becomes 0.
    rdram_write_u8(rdram, game::data::time_limit_code, uint8_t(time <= 3 ? time + 1 : 0));

    // A switch counts as on at exactly 1; another non-zero value leaves its bit clear. Settings 0,
    // 1 and 6 are absent because they have more than two states and are decoded separately.
    const struct {
        uint32_t setting;
        uint16_t bit;
    } switches[] = {{2, 0x10}, {3, 0x20}, {4, 0x01}, {5, 0x02}, {7, 0x08}, {8, 0x40}, {9, 0x80}};
    for (const auto& s : switches)
        if (setting(rdram, s.setting) == 1) options |= s.bit;

    // Setting 0 draws one of entries 1..7, so r = 20 gives 1 + 20 % 7 = 7, and entries 0 and 8 are
    // not drawn. From 9 on the setting wraps: 9 reads entry 0 and 12 reads entry 3.
    const uint32_t j = setting(rdram, 1);
    uint32_t entry;
    if (j == 0) {
        const uint32_t r = call(rdram, ctx, sdk::gu_random, {});
        entry = 1 + r % 7;
    } else if (j < kArenaEntries) {
        entry = j;
    } else {
        // The table holds nine arenas: a value past 17 would read behind it.
        if (j >= 2 * kArenaEntries)
            std::fprintf(stderr, "[krv] match_build_rules: arena setting %u taken modulo %u\n", j, kArenaEntries);
        entry = j % kArenaEntries;
    }
    const uint8_t arena = rdram_read_u8(rdram, data::arena_table + entry);
    rdram_write_u8(rdram, game::data::arena, arena);

    // One choice is spread over two outputs: 0 and 1 store codes 1 and 2, while 2 stores code 0
    // and raises option bit 0x0004. A value above 2 stores code 0 without the bit.
    const uint8_t k = setting(rdram, 6);
    uint8_t code6 = 0;
    if (k == 0)
        code6 = 1;
    else if (k == 1)
        code6 = 2;
    else if (k == 2)
        options |= 0x0004;
    rdram_write_u8(rdram, game::data::countout_rule, code6);

    if (m & 0x0800)
        rdram_write_u8(rdram, game::data::arena_mode, 7);
    else if (arena < 9 && kArenaModes[arena] >= 0)
        rdram_write_u8(rdram, game::data::arena_mode, uint8_t(kArenaModes[arena]));

    rdram_write_u16(rdram, game::data::rule_flags, rules);
    rdram_write_u16(rdram, game::data::option_flags, options);
}

void reset_slots(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t s = 0; s < setup::kSlots; ++s) {
        for (uint32_t array :
             {game::data::slot_entrant, game::data::slot_character, game::data::slot_variant, game::data::slot_pad})
            rdram_write_u32(rdram, slot_word(array, s), uint32_t(-1));
        rdram_write_u32(rdram, slot_word(game::data::slot_param, s), 5);
    }
    for (uint32_t s = 0; s < setup::kSlots; ++s) call(rdram, ctx, comp_reset_entrant_block, {slot_attr_at(s)});
}

// Both indices are checked before the first write, so a refused call leaves the slot as it was.
// Without the copy the slot's block also keeps its earlier contents.
void from_entrant(uint8_t* rdram, RegisterContext* ctx, int32_t slot, int32_t e, bool copy) {
    if (!index_ok("slot_from_entrant", "slot", slot, setup::kSlots) ||
        !index_ok("slot_from_entrant", "entrant", e, ms::kEntrants))
        return;
    const uint32_t s = uint32_t(slot), row = entrant_at(uint32_t(e));
    rdram_write_u32(rdram, slot_word(game::data::slot_character, s),
                    uint32_t(int32_t(rdram_read_s16(rdram, row + entrant::character))));
    // This byte is the row's player value, not yet a controller number; number_humans reads it as
    // a count or a yes/no, depending on the category.
    rdram_write_u32(rdram, slot_word(game::data::slot_pad, s), rdram_read_u8(rdram, row + entrant::player));
    rdram_write_u32(rdram, slot_word(game::data::slot_param, s), rdram_read_u8(rdram, row + entrant::entry));
    rdram_write_u32(rdram, slot_word(game::data::slot_variant, s), rdram_read_u8(rdram, row + entrant::variant));
    if (copy) call(rdram, ctx, sdk::os_bcopy, {row + entrant::block, slot_attr_at(s), setup::kAttrBytes});
    // Keeping the row number lets comp_export_slot_blocks find the row the slot's block goes back
    // to.
    rdram_write_u32(rdram, slot_word(game::data::slot_entrant, s), uint32_t(e));
}

// Replaces the human counts in slot_pad with controller numbers, in place, so it must run once per
// fill. Pair counts 2 and 1 become 1, 2, 3, 3; a second run would read 1 and 3 as counts and give
// 1, 1, 0, 0. A mode matching no branch returns 0 and leaves the pads untouched.
int32_t number_humans(uint8_t* rdram) {
    const uint16_t m = mode(rdram);
    int32_t w[4];
    for (uint32_t s = 0; s < 4; ++s) w[s] = rdram_read_s32(rdram, slot_word(game::data::slot_pad, s));
    int32_t next = 0;
    // A pair's human count: 1 puts one player on both slots, 2 gives each slot a player.
    const auto pair = [&](uint32_t first, int32_t count) {
        if (count == 1) {
            w[first] = w[first + 1] = ++next;
        } else if (count == 2) {
            w[first] = ++next;
            w[first + 1] = ++next;
        } else {
            w[first] = w[first + 1] = 0;
        }
    };
    if ((m & kModeKind) == kKindTeam || (m & kCatSingle)) {
        w[0] = w[0] != 0 ? ++next : 0;
        w[1] = w[1] != 0 ? ++next : 0;
    } else if (m & kCatPairs) {
        const int32_t b = w[2];
        pair(0, w[0]);
        pair(2, b);
    } else if (m & kCatThird) {
        // Slots 0 and 1 share the count in slot 0, while slot 2 stands alone and takes the next
        // number. Counts 2 and 1 give 1, 2, 3; slot 3 keeps its pad.
        const int32_t single = w[2];
        pair(0, w[0]);
        w[2] = single != 0 ? ++next : 0;
    } else if (m & kCatFour) {
        // Slot 0 holds the count for the four sides together: 3 gives pads 1, 2, 3, 0.
        int32_t n = w[0];
        if (n < 0 || n > 4) {
            // Four controllers at most: more would number slots that do not exist.
            std::fprintf(stderr, "[krv] slots_number_humans: %d humans on four sides taken as %d\n", n, n < 0 ? 0 : 4);
            n = n < 0 ? 0 : 4;
        }
        for (int32_t s = 0; s < 4; ++s) w[s] = s < n ? s + 1 : 0;
        next = n;
    } else {
        return 0;
    }
    for (uint32_t s = 0; s < 4; ++s) rdram_write_u32(rdram, slot_word(game::data::slot_pad, s), uint32_t(w[s]));
    return next;
}

} // namespace

void match_build_rules::body(uint8_t* rdram, RegisterContext* ctx) { build_rules(rdram, ctx); }

void slots_reset::body(uint8_t* rdram, RegisterContext* ctx) { reset_slots(rdram, ctx); }

// (a0 slot, a1 entrant row, a2 non-zero: copy the row's block)
void slot_from_entrant::body(uint8_t* rdram, RegisterContext* ctx) {
    from_entrant(rdram, ctx, gpr_s32(ctx, reg::a0), gpr_s32(ctx, reg::a1), gpr_u32(ctx, reg::a2) != 0);
}

// (a0 slot, a1 character)
void slot_set_character::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t slot = gpr_s32(ctx, reg::a0);
    if (!index_ok("slot_set_character", "slot", slot, setup::kSlots)) return;
    const uint32_t s = uint32_t(slot);
    rdram_write_u32(rdram, slot_word(game::data::slot_character, s), gpr_u32(ctx, reg::a1));
    rdram_write_u32(rdram, slot_word(game::data::slot_variant, s), 0);
    // The pad has to be 0 here, not the reset's -1: numbering a single match takes a non-zero pad
    // for a human and would give this slot a controller.
    rdram_write_u32(rdram, slot_word(game::data::slot_pad, s), 0);
    rdram_write_u32(rdram, slot_word(game::data::slot_param, s), 5);
    rdram_write_u32(rdram, slot_word(game::data::slot_entrant, s), 0);
}

// -> the number of humans
void slots_number_humans::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(number_humans(rdram)));
}

} // namespace frontend
