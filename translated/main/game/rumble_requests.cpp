// Rumble requests: pulse trains (count, on length, off length) per port, turned once a frame into
// motor on/off requests for the controller code.
#include "core.hpp"

using namespace game;

namespace {

namespace rumble_req {
// Byte offsets within a port's 4-byte record. The pulses byte holds two things: the low seven bits
// count the pulses left, and the top bit tells that the motor is running.
constexpr uint32_t pulses = 0x00, on = 0x01, off = 0x02, countdown = 0x03;
constexpr uint8_t kMotorOn = 0x80, kPulseMask = 0x7F;
} // namespace rumble_req

uint32_t record(uint32_t port) { return data::rumble_req + 4 * port; }

// One zero word clears all four bytes, including the motor bit.
void clear_record(uint8_t* rdram, uint32_t port) { rdram_write_u32(rdram, record(port), 0); }

} // namespace

void game::rumble_requests_init::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t p = 0; p < 4; ++p) {
        clear_record(rdram, p);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        rdram_write_u8(rdram, data::human_slot_flags + i, 0);
    }
}

void game::rumble_requests_stop_all::body(uint8_t* rdram, RegisterContext* ctx) {
    // The record is cleared as well as the motor stopped, as otherwise the next update would carry
    // on with the pulse train.
    for (uint32_t p = 0; p < 4; ++p) {
        clear_record(rdram, p);
        call(rdram, ctx, rumble_stop_port, {p});
    }
}

// With hold at 0, each port waits out its countdown and then switches its motor. A length of 3
// keeps the motor on for four updates: one starts it, three count down to 0 and the fifth stops
// it.
void game::rumble_requests_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t hold = int16_t(gpr_u32(ctx, reg::a0));
    if (hold == 0) {
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t r = record(p);
            const uint8_t state = rdram_read_u8(rdram, r + rumble_req::pulses);
            if ((state & rumble_req::kPulseMask) == 0) {
                continue;
            }
            // Read as signed, so a length of 128 or more counts as already run out.
            const int8_t countdown = rdram_read_s8(rdram, r + rumble_req::countdown);
            if (countdown >= 1) {
                rdram_write_u8(rdram, r + rumble_req::countdown, uint8_t(countdown - 1));
            } else if ((state & rumble_req::kMotorOn) == 0) {
                rdram_write_u8(rdram, r + rumble_req::pulses, uint8_t(state | rumble_req::kMotorOn));
                rdram_write_u8(rdram, r + rumble_req::countdown, rdram_read_u8(rdram, r + rumble_req::on));
                call(rdram, ctx, rumble_start_port, {p});
            } else {
                // A pulse is counted off when it ends, not when it starts. Storing the count alone
                // also clears the motor bit, and at 0 the port is skipped from then on.
                const uint8_t left = uint8_t((state & rumble_req::kPulseMask) - 1);
                rdram_write_u8(rdram, r + rumble_req::pulses, left);
                rdram_write_u8(rdram, r + rumble_req::countdown, rdram_read_u8(rdram, r + rumble_req::off));
                call(rdram, ctx, rumble_stop_port, {p});
            }
        }
    } else if (hold != int16_t(rdram_read_u16(rdram, data::rumble_last_hold))) {
        // Runs only when a non-zero hold value is new, not on every held frame. The records are
        // not touched here, so trains resume once hold is 0.
        call(rdram, ctx, rumble_reset_all, {1});
    }
    // Zero is remembered too, so the same hold value counts as new after a release.
    rdram_write_u16(rdram, data::rumble_last_hold, uint16_t(hold));
}

void game::rumble_request::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t port = int16_t(gpr_u32(ctx, reg::a0));
    // A slot without a controller asks for port -1: only the four ports have records.
    if (port < 0 || port > 3) {
        return;
    }
    uint8_t count = uint8_t(gpr_u32(ctx, reg::a1) & rumble_req::kPulseMask);
    uint8_t on = uint8_t(gpr_u32(ctx, reg::a2));
    uint8_t off = uint8_t(gpr_u32(ctx, reg::a3));
    if (rdram_read_u8(rdram, data::rumble_port_strong + uint32_t(port)) != 0) {
        if (count < 2) {
            // On a strong port one pulse becomes three with the lengths unchanged, while 4 pulses
            // of 5 and 6 become 5 of 6 and 7.
            count = uint8_t(count + 2);
        } else {
            count = uint8_t(count + 1);
            on = uint8_t(on + 1);
            off = uint8_t(off + 1);
        }
    }
    const uint32_t r = record(uint32_t(port));
    rdram_write_u8(rdram, r + rumble_req::pulses, count);
    rdram_write_u8(rdram, r + rumble_req::on, on);
    rdram_write_u8(rdram, r + rumble_req::off, off);
    // Replaces any train in progress. With countdown 0 and the motor bit clear, the next update
    // with hold at 0 starts the first pulse at once.
    rdram_write_u8(rdram, r + rumble_req::countdown, 0);
}
