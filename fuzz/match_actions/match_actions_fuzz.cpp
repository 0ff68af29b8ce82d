// One frame of the action system for two wrestlers whose records (action ids, link, target and
// watched bytes, flags, positions, motion state) come from the input, as the match flow runs it:
// each wrestler dispatched again while its action changed, those changed by the other once more,
// then every motion ticked. The action table points at handlers that follow a script from the
// input: change or set an action (their own or the other's, with or without the reset), end to
// neutral, end a move, switch the target, turn, or change the action on every run for ever.
// Every access must stay inside the console's memory (the rest of RDRAM is fenced off) and the
// frame must end: a wrestler dispatched more often than any chain cap allows is a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "match/match.hpp"
#include "section_funcs.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
namespace wr = match::wrestler_rec;

constexpr uint32_t kHandlers = 0x80600000;
constexpr uint32_t kHandlerCount = 4;
constexpr uint32_t kMaxDispatches = 4 * (kActionChainCap + 2);
constexpr uint32_t kScriptBytes = 64;

// The handlers' script and the wrestlers that change their action for ever (harness state).
game_fuzz::InputReader g_script{nullptr, 0};
bool g_endless[4];

uint32_t current(uint8_t* rdram) { return rdram_read_u32(rdram, match::data::act_ctx_current); }
int16_t any_action(uint8_t v) { return int16_t(v % kActionCount); }

void scripted(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = current(rdram), o = rdram_read_u32(rdram, match::data::act_ctx_opponent);
    const uint8_t slot = rdram_read_u8(rdram, w + wr::slot);
    if (slot < 4 && g_endless[slot]) {
        call(rdram, ctx, wrestler_change_action, {w, uint32_t(rdram_read_s16(rdram, w + wr::action))});
        return;
    }
    const uint8_t op = g_script.u8(), arg = g_script.u8();
    // The opponent is changed only when it is one of the two wrestlers.
    const bool other_ok = o == wrestler(0) || o == wrestler(1);
    switch (op % 12) {
    case 1: call(rdram, ctx, wrestler_change_action, {w, uint32_t(any_action(arg))}); break;
    case 2: call(rdram, ctx, wrestler_set_action, {w, uint32_t(any_action(arg))}); break;
    case 3: call(rdram, ctx, wrestler_change_action_reset, {w, uint32_t(any_action(arg))}); break;
    case 4: call(rdram, ctx, wrestler_set_action_reset, {w, uint32_t(any_action(arg))}); break;
    case 5: call(rdram, ctx, act_end_to_neutral, {w}); break;
    case 6: call(rdram, ctx, act_end_move, {w}); break;
    case 7:
        if (other_ok) call(rdram, ctx, wrestler_change_action, {o, uint32_t(any_action(arg))});
        break;
    case 8: call(rdram, ctx, act_switch_target, {w, arg}); break;
    case 9: {
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, wrestler_turn_toward, {w, uint32_t(int32_t(int8_t(arg)) * 16), arg, 0, 0, 0x10000000u});
        break;
    }
    case 10:
        if (slot < 4) g_endless[slot] = true;
        call(rdram, ctx, wrestler_change_action, {w, uint32_t(rdram_read_s16(rdram, w + wr::action))});
        break;
    case 11:
        if (other_ok) call(rdram, ctx, wrestler_set_action, {o, uint32_t(any_action(arg))});
        break;
    default: break;
    }
}
void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void set_up_once(uint8_t* rdram) {
    match_fuzz::register_main_and_match();
    // The core's motion playback and streaming are fuzzed on their own.
    zarn::register_function_at(game::motion_start, nothing);
    zarn::register_function_at(game::motion_update, nothing);
    for (uint32_t k = 0; k < kHandlerCount; ++k) zarn::register_function_at(kHandlers + 4 * k, scripted);
    game_fuzz::fence(rdram, game_fuzz::kConsoleEnd, 0x80000000u + zarn::kRdramAccessibleSize);
}

// One wrestler's update as the match flow runs it.
void update(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint32_t& dispatches) {
    const uint32_t w = wrestler(slot);
    rdram_write_u8(rdram, match::data::act_input_current, uint8_t(slot));
    rdram_write_u8(rdram, match::data::act_input_opponent, rdram_read_u8(rdram, w + wr::target));
    do {
        if (++dispatches > kMaxDispatches) std::abort();
        game_fuzz::run(rdram, ctx, wrestler_action_dispatch);
    } while (rdram_read_u32(rdram, w + wr::flags_low) & kLowActionChanged);
    rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) | kLowUpdated);
}

// The match data and a two-wrestler set-up, gathered once.
const match_fuzz::Words& data_words() {
    static const match_fuzz::Words words =
        match_fuzz::words_of(zarn_test::match_data::overlay_data(), zarn_test::match_setup_two(0));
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
    for (uint32_t id = 0; id < kActionCount; ++id)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * id, kHandlers + 4 * (id % kHandlerCount));

    // First the start slot and the handlers' script, then the two records (zeros past the input's
    // end), each naming its own slot; the other two records empty.
    game_fuzz::InputReader in{data, size};
    const uint32_t first = in.u8() & 1u;
    g_script = {in.p, in.n < kScriptBytes ? in.n : kScriptBytes};
    for (uint32_t i = 0; i < kScriptBytes; ++i) in.u8();
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t w = wrestler(slot);
        for (uint32_t i = 0; i < kWrestlerBytes; ++i) rdram_write_u8(rdram, w + i, in.u8());
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        // Outside the table the dispatch ends the program on purpose; ids here stay inside it.
        rdram_write_u16(rdram, w + wr::action, uint16_t(any_action(uint8_t(rdram_read_u16(rdram, w + wr::action)))));
        rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) & ~kLowActionChanged);
    }
    for (uint32_t slot = 2; slot < 4; ++slot) {
        rdram_write_u8(rdram, wrestler(slot) + wr::slot, uint8_t(slot));
        rdram_write_u16(rdram, wrestler(slot) + wr::character, 0xFFFF);
    }
    g_endless[0] = g_endless[1] = g_endless[2] = g_endless[3] = false;

    uint32_t dispatches = 0;
    game_fuzz::run(rdram, &ctx, wrestler_copy_part_vectors, {});
    for (uint32_t slot = 0; slot < 4; ++slot)
        rdram_write_u32(rdram, wrestler(slot) + wr::flags_low,
                        rdram_read_u32(rdram, wrestler(slot) + wr::flags_low) & ~kLowUpdated);
    for (uint32_t k = 0; k < 2; ++k) update(rdram, &ctx, first ^ k, dispatches);
    // Those whose action the other changed after their update run once more.
    for (uint32_t k = 0; k < 2; ++k)
        if (rdram_read_u32(rdram, wrestler(first ^ k) + wr::flags_low) & kLowActionChanged)
            update(rdram, &ctx, first ^ k, dispatches);
    game_fuzz::run(rdram, &ctx, wrestler_motion_tick_all, {});
    return 0;
}
