// The options block (option bytes, unlock masks, won database entries, the last-used match
// settings, twelve button-map slots) and the roster edits block: packed from the live values into
// the save buffer and back.
#include <cstdio>

#include "../save.hpp"

namespace frontend {

using namespace save;

namespace {

bool slot_arg(RegisterContext* ctx, const char* routine, uint32_t& slot) {
    return index_arg(ctx, reg::a1, routine, "button-map slot", kButtonMapSlots, slot);
}
uint32_t buttonmap_slot(uint32_t b, uint32_t slot) { return b + kOptButtonMaps + kButtonMapSlotBytes * slot; }

bool entry_table(const uint8_t* rdram, const char* routine) {
    if (rdram_read_u32(rdram, game::data::db_entry_table_ptr) != 0) return true;
    std::fprintf(stderr, "[krv][save] %s: no database entry table\n", routine);
    return false;
}

} // namespace

// -> the write's result
void save_store_options::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_store_options");
    if (b == 0) {
        set_status(rdram, kNoMemory);
        set_result_u32(ctx, uint32_t(kNoMemory));
        return;
    }
    rdram_write_u32(rdram, b + kOptUnlocks,
                    uint32_t(rdram_read_u16(rdram, game::data::unlock_mask_8)) << 16 |
                        rdram_read_u16(rdram, game::data::unlock_mask_7));
    rdram_write_u32(rdram, b + kOptWonMask, rdram_read_u32(rdram, game::data::db_won_mask));
    rdram_write_u16(rdram, b + kOptWord, pack_options(rdram, game::data::game_options));
    const int32_t r = int32_t(call(rdram, ctx, save_write_part, {0}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// -> save_status (nothing is read from the medium)
void save_load_options::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_load_options");
    if (b != 0) {
        const uint32_t unlocks = rdram_read_u32(rdram, b + kOptUnlocks);
        rdram_write_u16(rdram, game::data::unlock_mask_7, uint16_t(unlocks));
        rdram_write_u16(rdram, game::data::unlock_mask_8, uint16_t(unlocks >> 16));
        rdram_write_u32(rdram, game::data::db_won_mask, rdram_read_u32(rdram, b + kOptWonMask));
        unpack_options(rdram, rdram_read_u16(rdram, b + kOptWord), game::data::game_options);
        for (uint32_t j = 0; j < 4; ++j)
            call(rdram, ctx, save_load_buttonmap,
                 {game::data::slot_option_rec + kButtonMapBytes * j, kLiveButtonMapSlot + j});
    }
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (9 league, 10 tournament, 11 last used) -> 0, or -1 with nothing changed
void save_read_settings_preset::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t preset = gpr_s32(ctx, reg::a0);
    const uint32_t b = buffer(rdram);
    uint32_t at = 0;
    if (preset == 9 && int32_t(call(rdram, ctx, save_league_present, {})) == 0) at = kLeagueSettings;
    if (preset == 10 && int32_t(call(rdram, ctx, save_tournament_present, {})) == 0) at = kTournamentSettings;
    if (preset == 11) at = kOptLastSettings;
    if (at == 0 || b == 0) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    unpack_settings(rdram, rdram_read_u16(rdram, b + at), game::data::match_settings);
    set_result_u32(ctx, 0);
}

// -> 0 (a write failure shows in save_status only)
void save_store_settings_set::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_store_settings_set");
    set_result_u32(ctx, 0);
    if (b == 0) return;
    const uint16_t set = pack_settings(rdram, game::data::match_settings);
    switch (rdram_read_u16(rdram, game::data::menu_mode_word) & 15) {
    case 4: rdram_write_u16(rdram, b + kTournamentSettings, set); break;
    case 5: rdram_write_u16(rdram, b + kLeagueSettings, set); break;
    default:
        rdram_write_u16(rdram, b + kOptLastSettings, set);
        call(rdram, ctx, save_store_options, {});
        break;
    }
    set_result_u32(ctx, 0);
}

// (map, slot 0..11): the buffer only.
void save_store_buttonmap::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    const uint32_t b = buffer_or_log(rdram, "save_store_buttonmap");
    if (b == 0 || !slot_arg(ctx, "save_store_buttonmap", slot)) return;
    pack_buttonmap(rdram, gpr_u32(ctx, reg::a0), buttonmap_slot(b, slot));
}

// (map, slot 0..11): bytes 0..6; byte 7 stays.
void save_load_buttonmap::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    const uint32_t b = buffer_or_log(rdram, "save_load_buttonmap");
    if (b == 0 || !slot_arg(ctx, "save_load_buttonmap", slot)) return;
    unpack_buttonmap(rdram, buttonmap_slot(b, slot), gpr_u32(ctx, reg::a0));
}

// (character id, variant 0..3 or negative for all four) -> the last
// write's result: the 32-byte blocks the copied slots touch, then the block's fixed tail.
void save_store_roster_edits::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0);
    const int32_t variant = gpr_s32(ctx, reg::a1);
    const uint32_t b = buffer_or_log(rdram, "save_store_roster_edits");
    const uint32_t n = b != 0 ? call(rdram, ctx, game::db_number_of, {id}) : 0;
    int32_t refusal = 0;
    if (b == 0)
        refusal = kNoMemory;
    else if (!entry_table(rdram, "save_store_roster_edits") ||
             !index_ok("save_store_roster_edits", "roster number", int32_t(n), kRosterNumbers) ||
             (variant >= 0 && !index_ok("save_store_roster_edits", "variant", variant, kRosterVariants)))
        refusal = kRangeRefused;
    if (refusal != 0) {
        set_status(rdram, refusal);
        set_result_u32(ctx, uint32_t(refusal));
        return;
    }
    uint32_t start, end;
    auto copy = [&](uint32_t k) {
        const uint32_t entry = call(rdram, ctx, game::db_entry_address, {n, k});
        store_roster_slot(rdram, ctx, entry, b + roster_slot_offset(n, k));
    };
    if (variant < 0) {
        for (uint32_t k = 0; k < kRosterVariants; ++k) copy(k);
        const uint32_t x = roster_slot_offset(n, 0);
        start = x & ~31u;
        end = (x + 239) & ~31u;
    } else {
        copy(uint32_t(variant));
        const uint32_t x = roster_slot_offset(n, uint32_t(variant));
        start = x & ~31u;
        end = (x + 87) & ~31u;
    }
    call(rdram, ctx, save_update_checks, {uint32_t(-1)});
    set_status(rdram, int32_t(call(rdram, ctx, save_write_span, {start, end - start})));
    const int32_t r = int32_t(call(rdram, ctx, save_write_span, {kRosterTailStart, kRosterTailBytes}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// -> 0: every slot back into the database entry table.
void save_load_roster_edits::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, 0);
    const uint32_t b = buffer_or_log(rdram, "save_load_roster_edits");
    if (b == 0 || !entry_table(rdram, "save_load_roster_edits")) return;
    for (uint32_t n = 0; n < kRosterNumbers; ++n)
        for (uint32_t k = 0; k < kRosterVariants; ++k) {
            const uint32_t entry = call(rdram, ctx, game::db_entry_address, {n, k});
            const uint32_t slot = b + roster_slot_offset(n, k);
            call(rdram, ctx, sdk::os_bcopy, {slot + 0, entry + game::db_entry::name, 32});
            call(rdram, ctx, sdk::os_bcopy, {slot + 32, entry + game::db_entry::reading, 16});
            rdram_write_u8(rdram, entry + 50, rdram_read_u8(rdram, slot + 48));
            rdram_write_u8(rdram, entry + 51, rdram_read_u8(rdram, slot + 49));
            const uint16_t packed = rdram_read_u16(rdram, slot + 50);
            for (uint32_t i = 0; i < 3; ++i) rdram_write_u8(rdram, entry + 52 + i, uint8_t((packed >> (4 * i)) & 15));
        }
    set_result_u32(ctx, 0);
}

} // namespace frontend
