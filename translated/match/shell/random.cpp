// The match's random numbers: a 32-bit linear congruential generator reduced to 0..999 without
// bias, read through a 32-slot shuffle whose slot the SDK's generator picks, so that the two
// generators interleave. Chances are thousandths.
#include "../match.hpp"

namespace match {

namespace {
constexpr uint32_t kMultiplier = 0x5D588B65;

uint32_t sdk_random(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, sdk::gu_random);
    return result(ctx);
}
uint32_t table_slot(uint32_t slot) { return data::rng_state + rng_state::table + 2 * slot; }
} // namespace

// (seed: its low 4 bits)
void random_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t skip = gpr_u32(ctx, reg::a0) & 15u;
    rdram_write_u32(rdram, data::rng_state + rng_state::state, sdk_random(rdram, ctx));
    for (uint32_t i = 0; i < skip; ++i) sdk_random(rdram, ctx);
    rdram_write_u32(rdram, data::rng_state + rng_state::increment, sdk_random(rdram, ctx) | 1u);
    for (uint32_t slot = 0; slot < rng_state::kSlots; ++slot) {
        call(rdram, ctx, random_lcg_next);
        rdram_write_u16(rdram, table_slot(slot), uint16_t(result(ctx)));
    }
}

// -> 0..999: the low 20 bits of the state, values of a million and above stepped over
void random_lcg_next::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t inc = rdram_read_u32(rdram, data::rng_state + rng_state::increment);
    uint32_t state = rdram_read_u32(rdram, data::rng_state + rng_state::state), v;
    do {
        state = state * kMultiplier + inc;
        v = (state & 0xFFFFFu) / 1000u;
    } while (v >= 1000u);
    rdram_write_u32(rdram, data::rng_state + rng_state::state, state);
    set_result_u32(ctx, v);
}

// -> a shuffled value 0..999
void random_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t slot = sdk_random(rdram, ctx) & 31u;
    const int16_t r = rdram_read_s16(rdram, table_slot(slot));
    call(rdram, ctx, random_lcg_next);
    rdram_write_u16(rdram, table_slot(slot), uint16_t(result(ctx)));
    set_result_u32(ctx, uint32_t(int32_t(r)));
}

// (thousandths, s16) -> 1 when the draw is at most the chance
void random_chance::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t chance = int16_t(gpr_u32(ctx, reg::a0));
    call(rdram, ctx, random_draw);
    set_result_u32(ctx, gpr_s32(ctx, reg::v0) <= int32_t(chance) ? 1 : 0);
}

} // namespace match
