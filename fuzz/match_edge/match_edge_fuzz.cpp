// Sixty frames of two wrestlers in the ring-edge moves, the corner dive and the corner climb, as
// the match flow runs them: actions 92..97 bound to the six edge moves, 98..102 to the dive, 20 to
// the climb, the others as the synthetic cartridge binds them; the two records, the flight's and
// the climb's per-slot tables from the input, and the pads, the stick and the match's end from the
// input frame by frame. Motions get lengths, windows and end poses from their ids. Every access
// must stay inside the console's memory (the rest of RDRAM is fenced off) and every frame must end.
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

constexpr uint32_t kFrames = 60;
constexpr uint32_t kMaxDispatches = kActionChainCap + 2;
// The forwarding handlers of the edge moves (172, 175, 176, 177, 178, 180), the dive and the climb.
constexpr uint32_t kEdgeHandlers[6] = {act_forward_800A928C, act_forward_800A92B4, act_forward_800A92DC,
                                       act_forward_800A9304, act_forward_800A932C, act_forward_800A9354};
constexpr uint32_t kDiveHandler = act_forward_800A937C, kClimbHandler = act_forward_800A320C;
constexpr int16_t kClimbAction = 20;
// The per-slot tables of the flight, the dive and the climb.
constexpr uint32_t kSlotTables = 0x800F3FA0, kSlotTableBytes = 0x70;

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// The core's motion start as far as the action system reads it: a length of 0..12 frames, hit
// and flight windows and an end pose by the id, playing once.
void motion_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t state = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    rdram_write_u32(rdram, state, (id * 37u) % 64u);
    rdram_write_u8(rdram, state + 4, uint8_t(id % 13u));
    rdram_write_u8(rdram, state + 5, 0);
    rdram_write_u8(rdram, state + 6, uint8_t(id % 7u));
    rdram_write_u8(rdram, state + 7, uint8_t(id % 40u));
    rdram_write_u8(rdram, state + 8, uint8_t(id % 5u));
    rdram_write_u8(rdram, state + 9, uint8_t(id % 11u));
    rdram_write_u8(rdram, state + 0x10, uint8_t(id % 3u));
    rdram_write_u8(rdram, state + 0x11, uint8_t(id % 9u));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* const rdram = game_fuzz::run_rdram();
    static const bool ready =
        rdram != nullptr && (match_fuzz::set_up_action_states(rdram, motion_start, nothing), true);
    if (!ready) return 0;
    game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    for (const auto& [at, word] : match_fuzz::two_wrestler_words()) rdram_write_u32(rdram, at, word);
    for (uint32_t id = 0; id < 6; ++id)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * (92 + id), kEdgeHandlers[id]);
    for (uint32_t id = 98; id <= 102; ++id)
        rdram_write_u32(rdram, match::data::action_handler_table + 4 * id, kDiveHandler);
    rdram_write_u32(rdram, match::data::action_handler_table + 4 * uint32_t(kClimbAction), kClimbHandler);

    game_fuzz::InputReader in{data, size};
    const uint8_t rules = in.u8();
    rdram_write_u16(rdram, game::data::rule_flags, rules & 1 ? kRuleTag : 0);
    rdram_write_u16(rdram, game::data::option_flags, uint16_t(rules & 6));
    for (uint32_t i = 0; i < kSlotTableBytes; ++i) rdram_write_u8(rdram, kSlotTables + i, in.u8());
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t w = wrestler(slot);
        for (uint32_t i = 0; i < kWrestlerBytes; ++i) rdram_write_u8(rdram, w + i, in.u8());
        rdram_write_u8(rdram, w + wr::slot, uint8_t(slot));
        rdram_write_u16(rdram, w + wr::character, uint16_t(slot));
        // Outside the table the dispatch ends the program on purpose; ids here stay inside it,
        // below the cartridge's last four words, which hold the roll's facings.
        rdram_write_u16(rdram, w + wr::action, uint16_t(rdram_read_u16(rdram, w + wr::action) % (kActionCount - 4)));
        rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) & ~kLowActionChanged);
        rdram_write_u32(rdram, w + wr::params, 0x80300100);
    }
    for (uint32_t i = 0; i < 0x28; ++i) rdram_write_u8(rdram, 0x80300100 + i, in.u8());
    for (uint32_t slot = 2; slot < 4; ++slot) {
        rdram_write_u8(rdram, wrestler(slot) + wr::slot, uint8_t(slot));
        rdram_write_u16(rdram, wrestler(slot) + wr::character, 0xFFFF);
    }

    game_fuzz::run(rdram, &ctx, wrestler_copy_part_vectors, {});
    for (uint32_t f = 0; f < kFrames; ++f) {
        const uint8_t order = in.u8();
        rdram_write_u8(rdram, match::data::match_state_flags, order & 0x40);
        for (uint32_t k = 0; k < 2; ++k) match_fuzz::run_turn(rdram, &ctx, (order & 1) ^ k, in, 0x08, kMaxDispatches);
        game_fuzz::run(rdram, &ctx, wrestler_motion_tick_all, {});
    }
    return 0;
}
