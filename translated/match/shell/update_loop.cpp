// The per-frame wrestler update: the four wrestlers served in an order that rotates every frame,
// those that hold others first with the held ones right after them, a wrestler whose action was
// changed by another served again, and every served wrestler's current input taken from its pad
// (its buttons mapped through the port's assignment) or from its CPU AI record.
#include <atomic>
#include <cstdio>

#include "../flow.hpp"
#include "../props.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr int32_t kStickDeadZone = 40;
constexpr uint32_t kFacingTurn = 341;
// The buttons an assignment may move; Start, the control pad and the two unused bits pass as they are.
constexpr uint16_t kRemappable =
    kButtonA | kButtonB | kButtonZ | kButtonL | kButtonR | kButtonCUp | kButtonCDown | kButtonCLeft | kButtonCRight;
constexpr uint16_t kPassThrough = uint16_t(~kRemappable);
constexpr uint32_t kAssignments = 7;
constexpr uint32_t kPadLines = 8;
std::atomic<uint32_t> g_pad_lines{0};
std::atomic<uint32_t> g_ai_lines{0};

uint32_t low(const uint8_t* rdram, uint32_t slot) { return rd32(rdram, wrestler(slot) + wr::flags_low); }
bool served(const uint8_t* rdram, uint32_t slot) { return (low(rdram, slot) & kLowUpdated) != 0; }

void serve(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    rdram_write_u8(rdram, data::act_input_current, uint8_t(slot));
    rdram_write_u8(rdram, data::act_input_opponent, rdram_read_u8(rdram, wrestler(slot) + wr::target));
    call(rdram, ctx, wrestler_input_and_dispatch);
}

// The physical button of an assignment code, 0 for a code that names none.
uint16_t physical_button(uint8_t code) {
    switch (code) {
    case 1: return kButtonA;
    case 2: return kButtonB;
    case 3: return kButtonL;
    case 4: return kButtonR;
    case 5: return kButtonZ;
    case 7: return kButtonCUp;
    case 8: return kButtonCDown;
    case 9: return kButtonCLeft;
    case 10: return kButtonCRight;
    default: return 0;
    }
}

void no_input(uint8_t* rdram) {
    rdram_write_u8(rdram, data::act_input_stick_deflected, 0);
    rdram_write_u16(rdram, data::act_input_stick_x, 0);
    rdram_write_u16(rdram, data::act_input_stick_y, 0);
    rdram_write_u16(rdram, data::act_input_held, 0);
    rdram_write_u16(rdram, data::act_input_pressed, 0);
}

} // namespace

// Every wrestler one frame on
void wrestlers_update_all::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u8(rdram, data::match_freeze) != 0) return;
    call(rdram, ctx, wrestler_copy_part_vectors);
    for (uint32_t s = 0; s < 4; ++s) wr32(rdram, wrestler(s) + wr::flags_low, low(rdram, s) & ~kLowUpdated);

    const uint32_t start = rdram_read_u8(rdram, data::update_start_slot);
    // Holders first, each followed by the wrestlers it holds.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t s = (start + i) & 3u;
        if (!(low(rdram, s) & kLowLeader) || served(rdram, s)) continue;
        serve(rdram, ctx, s);
        for (uint32_t k = 0; k < 2; ++k) {
            const uint8_t held = rdram_read_u8(rdram, wrestler(s) + wr::follower + k);
            if (held == 255) continue;
            if (!index_ok("wrestlers_update_all", "held slot", held, 4)) continue;
            if (!served(rdram, held)) serve(rdram, ctx, held);
        }
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t s = (start + i) & 3u;
        if (!served(rdram, s)) serve(rdram, ctx, s);
    }
    // A wrestler whose action another changed after it was served starts the new one this frame.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t s = (start + i) & 3u;
        if (low(rdram, s) & kLowActionChanged) serve(rdram, ctx, s);
    }

    StackFrame frame = StackFrame::with_records(ctx, 16);
    const uint32_t angle = frame.at(0);
    for (uint32_t s = 0; s < 4; ++s) {
        if (!(low(rdram, s) & kLowFacingTarget)) continue;
        const int8_t target = rdram_read_s8(rdram, wrestler(s) + wr::target);
        if (!index_ok("wrestlers_update_all", "target slot", target, 4)) continue;
        call(rdram, ctx, wrestler_measure_to, {wrestler(s), wrestler(uint32_t(target)), angle, 0});
        call(rdram, ctx, wrestler_turn_toward, {wrestler(s), rd32(rdram, angle), kFacingTurn, 0, 0, 0});
    }
    rdram_write_u8(rdram, data::update_start_slot, uint8_t((start + 1) & 3u));
    call(rdram, ctx, props_move_loose);
    call(rdram, ctx, props_apply_requests);
    for (uint32_t s = 0; s < 4; ++s)
        rdram_write_u8(rdram, game::data::human_slot_flags + s, (low(rdram, s) & kLowCpu) ? 0 : 1);
    call(rdram, ctx, wrestler_motion_tick_all);
}

// The current wrestler's input, then its action's handler
void wrestler_input_and_dispatch::body(uint8_t* rdram, RegisterContext* ctx) {
    const int8_t c = rdram_read_s8(rdram, data::act_input_current);
    if (!index_ok("wrestler_input_and_dispatch", "current slot", c, 4)) return;
    const uint32_t slot = uint32_t(c), w = wrestler(slot);
    if (rdram_read_s16(rdram, w + wr::character) == -1) return;

    const bool cpu = (low(rdram, slot) & kLowCpu) != 0;
    if (!cpu) {
        const int32_t pad = rdram_read_s32(rdram, game::data::slot_pad + 4 * slot);
        if (pad >= 1 && pad <= 4) {
            const uint32_t port = uint32_t(pad - 1), p = pad_rec(port);
            const int16_t x = rdram_read_s8(rdram, p + game::pad_rec::stick_x),
                          y = rdram_read_s8(rdram, p + game::pad_rec::stick_y);
            rdram_write_u16(rdram, data::act_input_held, rdram_read_u16(rdram, p + game::pad_rec::held));
            rdram_write_u16(rdram, data::act_input_pressed, rdram_read_u16(rdram, p + game::pad_rec::pressed));
            rdram_write_u16(rdram, data::act_input_stick_x, uint16_t(x));
            rdram_write_u16(rdram, data::act_input_stick_y, uint16_t(y));
            const bool deflected =
                x > kStickDeadZone || x < -kStickDeadZone || y > kStickDeadZone || y < -kStickDeadZone;
            rdram_write_u8(rdram, data::act_input_stick_deflected, deflected ? 1 : 0);
            call(rdram, ctx, wrestler_map_buttons, {port, data::act_input_held});
            call(rdram, ctx, wrestler_map_buttons, {port, data::act_input_pressed});
        } else {
            // A human slot without a pad moves on nothing, not on the previous wrestler's input.
            if (pad != 0 && g_pad_lines.fetch_add(1, std::memory_order_relaxed) < kPadLines)
                std::fprintf(stderr, "[krv][match] slot %u: pad word %d names no controller port; no input\n", slot,
                             pad);
            no_input(rdram);
        }
    } else {
        // A behaviour that keeps switching its state at once would hold the frame for ever: past
        // the cap the new state waits for the next frame.
        uint32_t passes = 0;
        do {
            if (++passes > ai::kPassCap) {
                if (g_ai_lines.fetch_add(1, std::memory_order_relaxed) < kPadLines)
                    std::fprintf(
                        stderr,
                        "[krv][match] slot %u: the CPU changed its state %u times in one frame; the rest waits\n", slot,
                        ai::kPassCap);
                wr32(rdram, w + wr::flags_low, low(rdram, slot) & ~kLowActionChanged);
                break;
            }
            call(rdram, ctx, ai_dispatch);
        } while (low(rdram, slot) & kLowActionChanged);
        const uint32_t a = ai_rec_of(slot);
        rdram_write_u16(rdram, data::act_input_held, rdram_read_u16(rdram, a + ai_rec::held));
        rdram_write_u16(rdram, data::act_input_pressed, rdram_read_u16(rdram, a + ai_rec::pressed));
        rdram_write_u8(rdram, data::act_input_stick_deflected, rdram_read_u8(rdram, a + ai_rec::stick_on));
    }

    do call(rdram, ctx, wrestler_action_dispatch);
    while (low(rdram, slot) & kLowActionChanged);

    int32_t f = rdram_read_s16(rdram, w + wr::frame);
    if (f == 0) f = 1;
    if (rdram_read_u8(rdram, w + wr::window_first) <= f && f <= rdram_read_u8(rdram, w + wr::window_last))
        wr32(rdram, w + wr::flags_high, rd32(rdram, w + wr::flags_high) | kHighProtected);
    wr32(rdram, w + wr::flags_low, low(rdram, slot) | kLowUpdated);
}

// (port, button word address): the word rewritten into logical buttons by
// the port's assignment
void wrestler_map_buttons::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t port;
    if (!index_arg(ctx, reg::a0, "wrestler_map_buttons", "port", 4, port)) return;
    const uint32_t at = gpr_u32(ctx, reg::a1);
    uint16_t word = rdram_read_u16(rdram, at);
    uint16_t out = word & kPassThrough, covered = 0;
    for (uint32_t i = 0; i < kAssignments; ++i) {
        const uint16_t bit = physical_button(rdram_read_u8(rdram, game::data::slot_option_rec + 8 * port + i));
        covered |= bit;
        if (bit != 0 && (word & bit)) {
            out |= rdram_read_u16(rdram, data::logical_button_table + 2 * i);
            word = uint16_t(word & ~bit);
            rdram_write_u16(rdram, at, word);
        }
    }
    if (word & uint16_t(~covered) & kRemappable)
        out |= rdram_read_u16(rdram, data::logical_button_table + 2 * kAssignments);
    rdram_write_u16(rdram, at, out);
}

} // namespace match
