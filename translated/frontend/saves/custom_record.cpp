// A played match recorded into the working custom entry: the statistics of the entry's side and
// of the other side into its two records, the outcome into its counts, the entry stored into its
// place in the save and its statistics shown. A failed store puts the entry back as it was and
// posts the save-failure request, so that the player may try again.
#include "../../shared.hpp"
#include "../custom_entries.hpp"
#include "../requests.hpp"
#include "../screen_logic.hpp"
#include "../series_steps.hpp"
#include "../stats.hpp"

namespace frontend {

using namespace custom;

namespace {

constexpr int32_t kWon = 1, kLost = 2, kNoWinner = 3;
constexpr int32_t kFailedStore = 10;

struct Add {
    uint32_t slot;
    bool own_side, skip;
};

int32_t record_match(uint8_t* rdram, RegisterContext* ctx, int32_t s) {
    if (!index_ok("custom_entry_record_match", "side", s, 2)) return -1;
    StackFrame frame = StackFrame::with_records(ctx, custom_work::kBytes);
    const uint32_t kept = frame.at();
    call(rdram, ctx, sdk::os_bcopy, {game::data::custom_work_entry, kept, custom_work::kBytes});

    const uint32_t category = rdram_read_u16(rdram, game::data::menu_mode_word) & 0xF0;
    static constexpr Add kPairs[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
    static constexpr Add kSingles[] = {{0, false, false}, {1, true, false}};
    static constexpr Add kOthers[] = {{0, false, false}, {1, false, true}, {2, true, false}};
    std::span<const Add> adds = kOthers;
    uint16_t kind = 3;
    int32_t side = s == 0 ? 0 : 2;
    if (category == 0x20) {
        adds = kPairs;
        kind = 2;
    } else if (category == 0x10) {
        adds = kSingles;
        kind = 1;
        side = s == 0 ? 0 : 1;
    }
    rdram_write_u16(rdram, game::data::custom_work_entry + custom_work::kind, kind);
    // With s = 0 the slots of side 0 go into record A, the others into B; with s = 1 the other
    // way round.
    const uint32_t t = uint32_t(s) ^ 1;
    for (const Add& a : adds)
        call(rdram, ctx, stats_add_to_entry, {a.slot, a.own_side ? uint32_t(s) : t, a.skip ? 1u : 0u});

    const int32_t o = int32_t(call(rdram, ctx, menu_side_outcome, {uint32_t(side)}));
    const uint32_t field = o == kWon        ? char_record::wins
                           : o == kLost     ? char_record::losses
                           : o == kNoWinner ? char_record::draws
                                            : 0;
    if (field != 0)
        rdram_write_u32(rdram, game::data::custom_work_entry + custom_work::record + field,
                        rdram_read_u32(rdram, game::data::custom_work_entry + custom_work::record + field) + 1);
    call(rdram, ctx, stats_update_totals, {game::data::custom_work_entry + custom_work::record});

    const int32_t target = rdram_read_s32(rdram, data::menu_side_choice);
    const int32_t r = int32_t(call(rdram, ctx, save_store_custom_entry, {uint32_t(target)}));
    if (r == 0) {
        rdram_write_u32(rdram, data::request_arg, 0);
        const uint32_t stats = screen_at(kStatsScreen);
        rdram_write_u16(rdram, stats + screen_rec::current, 9);
        rdram_write_u16(rdram, stats + screen_rec::scroll,
                        uint16_t(rdram_read_s16(rdram, screen_at(kNameScreen) + screen_rec::scroll) + 1));
        call(rdram, ctx, menu_fill_stats_screen, {4 + uint32_t(s)});
        if (const uint32_t e = screen_element(rdram, kStatsScreen, 18))
            rdram_write_u16(rdram, e + element_rec::param2, 0);
        return int32_t(kStatsScreen);
    }
    rdram_write_u32(rdram, data::request_arg, uint32_t(r) | 0x100);
    post_request(rdram, rq::kStatusFade);
    rdram_write_u32(rdram, data::request_aux, (uint32_t(target) & 0xF) << 8 | kFailedStore);
    rdram_write_u32(rdram, data::request_target, uint32_t(-1));
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    const int32_t cur = id >= 0 && id < int32_t(kScreenCount)
                            ? rdram_read_s16(rdram, screen_at(uint32_t(id)) + screen_rec::current)
                            : 0;
    call(rdram, ctx, menu_history_push, {uint32_t(id), uint32_t(cur)});
    call(rdram, ctx, sdk::os_bcopy, {kept, game::data::custom_work_entry, custom_work::kBytes});
    return -1;
}

} // namespace

// (the entry's side, 0 or 1) -> 26 stored, -1 the store failed
void custom_entry_record_match::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(record_match(rdram, ctx, gpr_s32(ctx, reg::a0))));
}

} // namespace frontend
