#pragma once
// The pieces of the statistics' round trip on the synthetic cartridge that the in-process boot
// test and the program's test under the renderer share: the match's wrestlers, the result written
// as the front end comes back, screen 25's tally as it counts, and the record read back after a
// restart.
#include <cstdio>
#include <string>

#include "../frontend/stats.hpp"
#include "../main/game/core.hpp"
#include "synthetic_boot.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace stats_round_trip {

using namespace frontend;

// The match's two wrestlers, as the boot's test gives them: character 1 on pad 1 and on the CPU
// under the one-on-one rule (the fight's end needs wrestlers whose files are loaded).
inline void rumble_reset_with_wrestlers(uint8_t* rdram, RegisterContext* ctx) {
    synthetic_boot::rumble_reset_with_match_setup(rdram, ctx);
    if (gpr_u32(ctx, reg::a0) != 0 || rdram_read_u32(rdram, game::kOverlayVram) != zarn_test::SyntheticCart::kMatchMark)
        return;
    const int32_t selections[4] = {1, 1, -1, -1}, pads[4] = {1, 0, 0, 0};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        rdram_write_u32(rdram, game::data::slot_character + 4 * slot, uint32_t(selections[slot]));
        rdram_write_u32(rdram, game::data::slot_pad + 4 * slot, uint32_t(pads[slot]));
        for (uint32_t b = 0; b < 8; ++b)
            rdram_write_u8(rdram, game::data::slot_attr + 8 * slot + b, b == 0 ? 200 : b < 6 ? 100 : 0);
    }
    rdram_write_u16(rdram, game::data::rule_flags, 0x0100 | 0x0002);
}

// The match's result as the test wants it: side 0 won, character 5 in slot 0, counters 1..10,
// back to the screen the match was started from (the character select's start, which keeps it,
// is another work's). The record number of character 5: the cartridge's database has no record
// of id 5, so the default record's number is its number.
inline uint32_t write_result(uint8_t* rdram) {
    const int32_t slots[4] = {5, -1, -1, -1};
    for (uint32_t s = 0; s < 4; ++s) rdram_write_u32(rdram, game::data::slot_character + 4 * s, uint32_t(slots[s]));
    rdram_write_u32(rdram, game::data::result_word, 0x1);
    rdram_write_u16(rdram, game::data::fe_return_screen, uint16_t(kScreenRosterA));
    for (uint32_t i = 0; i < kResultCounterCount; ++i)
        rdram_write_u8(rdram, game::data::result_ratings + i, uint8_t(i + 1));
    return rdram_read_u8(rdram, game::data::db_default_record + game::db_rec::number);
}

// Screen 25's two lines: each new value is added to its line; true once both show their targets.
struct Tally {
    int32_t shown[2] = {-100, -100};
    std::string counts[2];
    bool step(const uint8_t* rdram) {
        const uint32_t els = rdram_read_u32(rdram, screen_at(kScreenResults) + screen_rec::elements);
        bool settled = true;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t el = els + element_rec::kBytes * k;
            const int32_t v = rdram_read_s16(rdram, el + element_rec::value),
                          target = rdram_read_s16(rdram, el + element_rec::param2);
            if (v != shown[k]) counts[k] += std::to_string(v) + " ";
            shown[k] = v;
            settled = settled && v == target;
        }
        return settled;
    }
};

// "line0=… line1=… record=total/wins/losses/draws/ratio entry=<packed entry in the save buffer>".
inline std::string tally_lines(const uint8_t* rdram, const Tally& tally, uint32_t number) {
    const uint32_t rec = char_record_at(number),
                   entry = rdram_read_u32(rdram, frontend::data::save_buffer) + save::kCharRecords + 8 * number;
    char line[160];
    std::snprintf(line, sizeof line, "record=%u/%u/%u/%u/%u entry=%04X%04X%04X%04X\n",
                  rdram_read_u32(rdram, rec + char_record::total), rdram_read_u32(rdram, rec + char_record::wins),
                  rdram_read_u32(rdram, rec + char_record::losses), rdram_read_u32(rdram, rec + char_record::draws),
                  rdram_read_u32(rdram, rec + char_record::ratio), rdram_read_u16(rdram, entry),
                  rdram_read_u16(rdram, entry + 2), rdram_read_u16(rdram, entry + 4), rdram_read_u16(rdram, entry + 6));
    return "line0=" + tally.counts[0] + "\nline1=" + tally.counts[1] + "\n" + line;
}

// After a restart, once the front end's start has loaded the save: the packed entry of the
// record and the record unpacked from it ("again entry=… record=total/wins").
inline std::string read_back(uint8_t* rdram, RegisterContext* ctx, uint32_t number) {
    const uint32_t entry = rdram_read_u32(rdram, frontend::data::save_buffer) + save::kCharRecords + 8 * number;
    call(rdram, ctx, save_load_char_records); // save_load_char_records
    const uint32_t rec = char_record_at(number);
    char line[96];
    std::snprintf(line, sizeof line, "again entry=%04X%04X%04X%04X record=%u/%u\n", rdram_read_u16(rdram, entry),
                  rdram_read_u16(rdram, entry + 2), rdram_read_u16(rdram, entry + 4), rdram_read_u16(rdram, entry + 6),
                  rdram_read_u32(rdram, rec + char_record::total), rdram_read_u32(rdram, rec + char_record::wins));
    return line;
}

} // namespace stats_round_trip
