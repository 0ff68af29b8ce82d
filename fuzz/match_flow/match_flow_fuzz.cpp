// The match flow from a set-up block of the input's making: selections, pads, rule and option
// words, attributes, CPU levels, the count-out rule and the button assignments; the phase machine
// from a phase of the input's choosing, the wrestler records overwritten by the input after the
// set-up, then frames with the input's pads: the update loop, the CPU AI and the presentation
// before the fight run on the real action system. Every access must stay inside the console's
// memory, and the phase never goes past the results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "match/flow.hpp"
#include "match/hud_anim.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

constexpr uint32_t kFrames = 48;
constexpr uint16_t kActions = 122;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void set_up_once(uint8_t* rdram) {
    match_fuzz::register_main_and_match();
    // The core's motion playback, the archive and the HUD and text layer (which draw into what
    // their own set-up made) are fuzzed on their own.
    for (uint32_t at : {game::motion_start, game::motion_update, game::asset_info, game::asset_load, hud_clock_show,
                        hud_banner_show, hud_count_hide, hud_digit_count_clear, mtext_banner_show, mtext_results_build})
        zarn::register_function_at(at, nothing);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

const match_fuzz::Words& data_words() {
    static const match_fuzz::Words words =
        match_fuzz::words_of(zarn_test::match_data::overlay_data(), zarn_test::match_data::move_tables());
    return words;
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
    // The set-up block: a selection is -1 (unused) when its top bit is set.
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t sel = in.u16();
        rdram_write_u32(rdram, game::data::slot_character + 4 * s, (sel & 0x8000u) ? 0xFFFFFFFFu : sel);
        rdram_write_u32(rdram, game::data::slot_pad + 4 * s, uint32_t(int32_t(int8_t(in.u8()))));
        for (uint32_t b = 0; b < 8; ++b) rdram_write_u8(rdram, game::data::slot_attr + 8 * s + b, in.u8());
        rdram_write_u16(rdram, game::data::cpu_level + 2 * s, in.u16());
    }
    for (uint32_t b = 0; b < 32; ++b) rdram_write_u8(rdram, game::data::slot_option_rec + b, in.u8());
    rdram_write_u16(rdram, game::data::rule_flags, in.u16());
    rdram_write_u16(rdram, game::data::option_flags, in.u16());
    rdram_write_u8(rdram, game::data::countout_rule, in.u8());
    const uint8_t first_phase = in.u8() & 7u;

    game_fuzz::run(rdram, &ctx, match_load_wrestler_data, {});
    // The set-up phase, then the records as the input has them (each naming its own slot).
    game_fuzz::run(rdram, &ctx, match_phase_update, {});
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint32_t w = wrestler(slot);
        const uint32_t n = in.u8();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = in.u16() % kWrestlerBytes;
            rdram_write_u8(rdram, w + at, in.u8());
        }
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        rdram_write_u32(rdram, w + wr::params, match::data::slot_params + 40 * slot);
        // An action whose handler word names no routine ends the program by design (the handlers
        // are fuzzed elsewhere): the record's action is one of the ids 0..121 the table holds.
        rdram_write_u16(rdram, w + wr::action, uint16_t(rdram_read_u16(rdram, w + wr::action) % kActions));
        for (uint32_t i = 0; i < 8; ++i) rdram_write_u8(rdram, ai_rec_of(slot) + in.u8() % kAiRecBytes, in.u8());
    }
    rdram_write_u8(rdram, match::data::match_phase, first_phase);
    for (uint32_t f = 0; f < kFrames; ++f) {
        for (uint32_t p = 0; p < 4; ++p) {
            rdram_write_u16(rdram, pad_rec(p) + 0x04, in.u16());
            rdram_write_u16(rdram, pad_rec(p) + game::pad_rec::pressed, in.u16());
            rdram_write_u8(rdram, pad_rec(p) + 0x0A, in.u8());
            rdram_write_u8(rdram, pad_rec(p) + 0x0B, in.u8());
        }
        game_fuzz::run(rdram, &ctx, match_phase_update, {});
        if (rdram_read_u8(rdram, match::data::match_phase) > 7) std::abort();
    }
    return 0;
}
