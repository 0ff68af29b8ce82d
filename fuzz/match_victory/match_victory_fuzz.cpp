// The end of a match from the input: rule and option words, the time-limit and count-out rules,
// the result records and their count, four wrestler records' fields the end checks read, the
// rating's band tables and statistics. Then a few frames of the five end checks, a judgement of
// either kind, a fall of listed winners and losers, the pause menu's end, the status queries and
// the rating. Every access must stay inside the console's memory (the rest is fenced off), the
// result records must never reach the count and rule words after them, and every rating byte
// must keep within its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "main/sdk/sdk.hpp"
#include "match/hud_anim.hpp"
#include "match/match.hpp"
#include "match/victory.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;
namespace v = match::victory;

constexpr uint8_t kCaps[10] = {30, 30, 40, 40, 20, 40, 20, 30, 30, 40};
constexpr uint32_t kFrames = 8;
// Where the winners and losers lists of the input's fall are placed.
constexpr uint32_t kLists = 0x80600000;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void set_up_once(uint8_t* rdram) {
    match_fuzz::register_main_and_match();
    // The HUD's pictures and the sounds are fuzzed with their own data.
    for (uint32_t at : {hud_pin_count_show, hud_count_hide, hud_digit_count_show, hud_digit_count_clear,
                        hud_result_show, hud_announce_caption1, hud_clock_show, game::sfx_play_for_wrestler})
        zarn::register_function_at(at, nothing);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

const match_fuzz::Words& data_words() {
    static const match_fuzz::Words words =
        match_fuzz::words_of(zarn_test::match_data::overlay_data(), zarn_test::match_data::victory_data());
    return words;
}

uint32_t run(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args = {}) {
    set_gpr_u32(ctx, reg::sp, game_fuzz::kStackTop);
    call(rdram, ctx, get_function(vram), args);
    return gpr_u32(ctx, reg::v0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* const rdram = game_fuzz::run_rdram();
    static const bool ready = rdram != nullptr && (set_up_once(rdram), true);
    if (!ready) return 0;
    game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    for (const auto& [at, word] : data_words()) rdram_write_u32(rdram, at, word);

    game_fuzz::InputReader in{data, size};
    const uint16_t rules = in.u16(), options = in.u16();
    rdram_write_u16(rdram, game::data::rule_flags, rules);
    rdram_write_u16(rdram, game::data::option_flags, options);
    rdram_write_u8(rdram, game::data::time_limit_code, in.u8());
    rdram_write_u8(rdram, game::data::countout_rule, in.u8());
    const int16_t index = int16_t(in.u16() % 8);
    rdram_write_u16(rdram, game::data::match_record_index, uint16_t(index));
    for (uint32_t i = 0; i < v::blk::kResultRecs * v::blk::kResultRecBytes; ++i)
        rdram_write_u8(rdram, game::data::match_record + i, in.u8());
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t w = wrestler(s);
        rdram_write_u8(rdram, w + wr::slot, uint8_t(s));
        rdram_write_u16(rdram, w + wr::character, in.u8() & 1 ? 1 : 0xFFFF);
        rdram_write_u32(rdram, game::data::slot_character + 4 * s,
                        uint32_t(int32_t(rdram_read_s16(rdram, w + wr::character))));
        rdram_write_u32(rdram, w + wr::flags_high, in.u32());
        rdram_write_u32(rdram, w + wr::flags_low, in.u32());
        rdram_write_u16(rdram, w + wr::health, in.u16());
        rdram_write_u16(rdram, w + wr::max_health, in.u16());
        rdram_write_u16(rdram, w + wr::gauge, in.u16());
        rdram_write_u16(rdram, w + wr::action, in.u8() & 1 ? uint16_t(match::kActionStruggle) : 41);
        rdram_write_u8(rdram, w + wr::target, in.u8());
        rdram_write_u8(rdram, w + v::kBeatenBy, in.u8());
        rdram_write_u8(rdram, w + v::kMoveAimedPart, in.u8());
        for (uint32_t p = 0; p < 5; ++p) rdram_write_u8(rdram, w + wr::body_parts + p, in.u8());
        rdram_write_u16(rdram, w + v::kLastHitMove, in.u16());
        rdram_write_u16(rdram, w + v::kLastHitValue, in.u16());
        rdram_write_u16(rdram, match::data::action_tally + 2 * s, in.u16());
        rdram_write_u16(rdram, match::data::flagged_move_tally + 2 * s, in.u16());
        for (uint32_t k = 0; k < 8; ++k)
            rdram_write_u32(rdram, match::data::used_moves_bitmap + 32 * s + 4 * k, in.u32());
        for (uint32_t e : {3u, 12u, 15u, 24u, 40u, 55u})
            for (uint32_t word = 0; word < 2; ++word)
                rdram_write_u32(rdram, game::data::slot_stats + v::blk::kSlotStatsBytes * s + 8 * e + 4 * word,
                                in.u32());
    }
    for (const auto& t : zarn_test::match_data::kBandTables)
        for (uint32_t i = 0; i < 3 * t.entries; ++i) rdram_write_u16(rdram, t.at + 2 * i, in.u16());
    // The pin and count-out state from the input too.
    rdram_write_u8(rdram, match::data::pin_slot, in.u8() % 5 == 4 ? 0xFF : uint8_t(in.u8() % 4));
    rdram_write_u8(rdram, match::data::countout_count, in.u8());
    for (uint32_t i = 0; i < 8; ++i) rdram_write_u8(rdram, kLists + i, in.u8() % 6 < 4 ? in.u8() % 4 : 0xFF);
    const uint32_t flags = in.u32(), kind = in.u8() & 1 ? v::kTimeLimit : v::kCountout;
    run(rdram, &ctx, random_init, {in.u8()});

    const auto records_hold = [&] {
        if (rdram_read_u16(rdram, game::data::rule_flags) != rules ||
            rdram_read_u16(rdram, game::data::option_flags) != options)
            std::abort();
        const int16_t n = rdram_read_s16(rdram, game::data::match_record_index);
        if (n < 0 || n > (index > 4 ? index : 4)) std::abort();
    };
    for (uint32_t f = 0; f < kFrames; ++f) {
        run(rdram, &ctx, match_check_pin);
        run(rdram, &ctx, match_check_time_limit);
        run(rdram, &ctx, match_check_countout);
        run(rdram, &ctx, match_check_flag_defeat, {0, match::kLowDefeatA});
        run(rdram, &ctx, match_check_flag_defeat, {0, match::kLowDefeatB});
        records_hold();
    }
    run(rdram, &ctx, match_judge, {kind});
    run(rdram, &ctx, match_end_fall, {kLists, kLists + 4, flags});
    run(rdram, &ctx, match_end_from_pause);
    records_hold();
    run(rdram, &ctx, match_wrestler_state_bits);
    for (uint32_t s = 0; s < 5; ++s) run(rdram, &ctx, match_wrestler_in_danger, {s});
    run(rdram, &ctx, results_rate_match);
    for (uint32_t n = 0; n < 10; ++n)
        if (rdram_read_u8(rdram, game::data::result_ratings + n) > kCaps[n]) std::abort();
    return 0;
}
