// The game's side of the serial interface: one controller read always in flight, collected at the
// start of the next pass into the per-port records both overlays read; status refreshes; Rumble
// Pak probing and the motors driven from per-port request flags; and lending the SI to the
// Controller Pak code.
#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "zarn/si.hpp"

using namespace game;

namespace {

// Keeps one controller read outstanding on the SI: each pass waits for the read started earlier,
// does its status or rumble work while the bus is free, starts the next read and then unpacks the
// collected data into the per-port records. Rumble requests only set flags and counters in
// emulated RAM; the motor commands are sent later, from the service step inside the read pass.
// Initialisation must come first, because it creates the SI queue and leaves the first read in
// flight. Locking takes that read's completion message and unlocking starts a new read, so the two
// must be paired.
constexpr uint32_t kMotorHandleBytes = 104;

constexpr uint32_t kEventSi = 5;
constexpr uint16_t kAccessorySlot = 0x0004;
constexpr int32_t kMotorBusy = 4;

// Handles lie side by side, one per port: port 2's starts 208 bytes into the block.
uint32_t handle(uint32_t port) { return data::rumble_pfs + kMotorHandleBytes * port; }
// The signed counter holds the motor's state: 0 is idle, positive counts passes since the start,
// and negative means stop commands are still being sent.
int8_t counter(const uint8_t* rdram, uint32_t p) { return rdram_read_s8(rdram, data::motor_counter + p); }
void set_counter(uint8_t* rdram, uint32_t p, int8_t v) { rdram_write_u8(rdram, data::motor_counter + p, uint8_t(v)); }
bool has_rumble(const uint8_t* rdram, uint32_t p) { return (rdram_read_u8(rdram, data::rumble_pak_mask) >> p) & 1; }

// Blocks until an SI completion message arrives, so call it only when a transaction is outstanding
// on this queue.
void receive_si(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, os::osRecvMesg, {data::si_queue, 0, uint32_t(os::kBlock)});
}

int32_t motor_init(uint8_t* rdram, RegisterContext* ctx, uint32_t p) {
    call(rdram, ctx, sdk::os_motor_init, {data::si_queue, handle(p), p});
    return result_s32(ctx);
}

int32_t motor_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t p) {
    call(rdram, ctx, sdk::os_motor_stop, {handle(p)});
    return result_s32(ctx);
}

void refresh_status(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, sdk::os_cont_start_query, {data::si_queue});
    receive_si(rdram, ctx);
    call(rdram, ctx, sdk::os_cont_get_query, {data::cont_status});
}

// One pass of the stop sequence: counts -1, -2, -3 and returns to idle; a busy answer repeats.
void stop_sequence_step(uint8_t* rdram, RegisterContext* ctx, uint32_t p, bool counted_on_busy) {
    if (rdram_read_u8(rdram, data::motor_reprobe + p) == 1) {
        motor_init(rdram, ctx, p);
    }
    const int32_t v = motor_stop(rdram, ctx, p);
    if (v == kMotorBusy && !counted_on_busy) {
        return;
    }
    // From -1 the counted passes give -2, -3 and then -4, which becomes 0, so three stops are sent
    // in all.
    const int8_t c = int8_t(counter(rdram, p) - 1);
    set_counter(rdram, p, c);
    if (c <= -4) {
        rdram_write_u8(rdram, data::motor_reprobe + p, 0);
        set_counter(rdram, p, 0);
    }
}

void rumble_service(uint8_t* rdram, RegisterContext* ctx) {
    // While the flag is set this repeats on every pass: the counters return to -1 and the loop
    // below sends each port another stop.
    if (rdram_read_u32(rdram, data::pre_nmi_seen) != 0) {
        call(rdram, ctx, rumble_reset_all, {1});
    }
    for (uint32_t p = 0; p < 4; ++p) {
        const int8_t request = rdram_read_s8(rdram, data::motor_request + p);
        const int8_t c = counter(rdram, p);
        if (has_rumble(rdram, p)) {
            // A new request made during a stop sequence waits: the negative counter must first
            // return to 0 before the motor is started again.
            if (request != 0 && c >= 0) {
                if (c == 0) {
                    call(rdram, ctx, sdk::os_motor_start, {handle(p)});
                    set_counter(rdram, p, 1);
                } else {
                    set_counter(rdram, p, int8_t(uint8_t(c) + 1)); // 127 wraps to -128: the stop sequence follows
                }
            } else if (c < 0) {
                stop_sequence_step(rdram, ctx, p, false);
            }
        } else if (c < 0 && rdram_read_u8(rdram, data::motor_reprobe + p) == 1) {
            // No pak known: the stop is sent anyway and counted whatever it answers.
            stop_sequence_step(rdram, ctx, p, true);
        }
    }
}

} // namespace

void game::controller_init::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < 4; ++i) {
        rdram_write_u32(rdram, pad_at(i) + pad_rec::status, data::cont_status + sdk::os_cont_status::kBytes * i);
    }
    StackFrame frame(ctx, 0x20);
    // This queue lives in the stack frame and serves only osContInit; the SI event must be pointed
    // at the permanent queue before the frame goes away.
    const uint32_t queue = frame.at(0x00), buffer = frame.at(0x18);
    call(rdram, ctx, os::osCreateMesgQueue, {queue, buffer, 1});
    call(rdram, ctx, os::osSetEventMesg, {kEventSi, queue, 1});
    call(rdram, ctx, os::osContInit, {queue, data::active_port_mask, data::cont_status});
    // Saved now because the calls below overwrite the result register.
    const uint32_t init_result = result(ctx);
    call(rdram, ctx, sdk::os_cont_set_ch, {4});
    call(rdram, ctx, os::osCreateMesgQueue, {data::si_queue, data::si_queue_buffer, 1});
    call(rdram, ctx, os::osSetEventMesg, {kEventSi, data::si_queue, 0});
    rdram_write_u8(rdram, data::rumble_pak_mask, 0);
    for (uint32_t p = 0; p < 4; ++p) {
        // Probing uses the SI queue itself, so it has to finish before the first read is started.
        call(rdram, ctx, rumble_probe_port, {p});
        if (has_rumble(rdram, p)) {
            motor_stop(rdram, ctx, p);
        }
        rdram_write_u8(rdram, data::motor_request + p, 0);
        rdram_write_u8(rdram, data::motor_reprobe + p, 0);
        // Also discards the -1 that the probe may have left through rumble_stop_port.
        set_counter(rdram, p, 0);
    }
    call(rdram, ctx, sdk::os_cont_start_read_data, {data::si_queue});
    rdram_write_u8(rdram, data::si_borrowed, 0);
    set_result_u32(ctx, init_result);
}

void game::controller_read::body(uint8_t* rdram, RegisterContext* ctx) {
    const int16_t mode = int16_t(gpr_u32(ctx, reg::a0));
    // The borrower has already taken the completion message, so waiting here would block; the
    // records keep their last values.
    if (rdram_read_u8(rdram, data::si_borrowed) == 1) {
        return;
    }
    receive_si(rdram, ctx);
    // The old pads must be copied before the new data overwrites them, since the pressed and
    // released bits come from comparing the two blocks.
    for (uint32_t i = 0; i < data::cont_pads.size; ++i) {
        rdram_write_u8(rdram, data::cont_pads_prev + i, rdram_read_u8(rdram, data::cont_pads + i));
    }
    call(rdram, ctx, sdk::os_cont_get_read_data, {data::cont_pads});
    rdram_write_u8(rdram, data::active_port_mask, rdram_read_u8(rdram, data::requested_port_mask));

    if (mode == 1 && rdram_read_u32(rdram, data::pre_nmi_seen) == 0) {
        refresh_status(rdram, ctx);
    } else {
        rumble_service(rdram, ctx);
        // Probing and status share a five-pass cycle: steps 0 to 3 each probe one port, and step 4
        // refreshes the status that later probes consult, then restarts at 0.
        const uint8_t step = rdram_read_u8(rdram, data::probe_step);
        if (step < 4) {
            rdram_write_u8(rdram, data::probe_step, uint8_t(step + 1));
            call(rdram, ctx, rumble_probe_port, {step});
        } else {
            refresh_status(rdram, ctx);
            rdram_write_u8(rdram, data::probe_step, 0);
        }
    }
    // Started only after the status and motor work, whose replies arrive on the same queue.
    call(rdram, ctx, sdk::os_cont_start_read_data, {data::si_queue});

    const uint8_t active = rdram_read_u8(rdram, data::active_port_mask);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t pad = data::cont_pads + sdk::os_cont_pad::kBytes * i;
        const uint32_t prev = data::cont_pads_prev + sdk::os_cont_pad::kBytes * i;
        const uint32_t rec = pad_at(i);
        uint16_t held = 0, pressed = 0, released = 0;
        uint8_t x = 0, y = 0;
        // A port with a read error or outside the mask gets all zeros, so a button held until then
        // disappears without a released bit.
        if (rdram_read_u8(rdram, pad + sdk::os_cont_pad::errno_) == 0 && ((active >> i) & 1) != 0) {
            held = rdram_read_u16(rdram, pad + sdk::os_cont_pad::button);
            const uint16_t before = rdram_read_u16(rdram, prev + sdk::os_cont_pad::button);
            // With A held before and A and B held now, the XOR leaves B, which is pressed; going
            // from A and B to B alone leaves A, which is released.
            pressed = uint16_t((held ^ before) & held);
            released = uint16_t((held ^ before) & before);
            x = rdram_read_u8(rdram, pad + sdk::os_cont_pad::stick_x);
            y = rdram_read_u8(rdram, pad + sdk::os_cont_pad::stick_y);
        }
        rdram_write_u16(rdram, rec + pad_rec::held, held);
        rdram_write_u16(rdram, rec + pad_rec::pressed, pressed);
        rdram_write_u16(rdram, rec + pad_rec::released, released);
        rdram_write_u8(rdram, rec + pad_rec::stick_x, x);
        rdram_write_u8(rdram, rec + pad_rec::stick_y, y);
    }
}

void game::controller_set_port_mask::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low byte is kept, so 0x107 selects ports 0 to 2; the next controller_read that is
    // not turned away by the borrowed flag makes it active.
    rdram_write_u8(rdram, data::requested_port_mask, uint8_t(gpr_u32(ctx, reg::a0)));
}

void game::controller_lock_si::body(uint8_t* rdram, RegisterContext* ctx) {
    // Waits out the read in flight so that the borrower gets an idle bus; that read's data is not
    // unpacked.
    receive_si(rdram, ctx);
    rdram_write_u8(rdram, data::si_borrowed, 1);
    set_result_u32(ctx, data::si_queue);
}

void game::controller_unlock_si::body(uint8_t* rdram, RegisterContext* ctx) {
    // The next controller_read will wait for a message, so a read must be in flight before the
    // flag lets it through.
    call(rdram, ctx, sdk::os_cont_start_read_data, {data::si_queue});
    rdram_write_u8(rdram, data::si_borrowed, 0);
}

void game::rumble_probe_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    const uint8_t old = rdram_read_u8(rdram, data::rumble_pak_mask);
    // Cleared up front, so an inactive port, an empty slot or a failed motor init leaves the port
    // unmarked.
    rdram_write_u8(rdram, data::rumble_pak_mask, uint8_t(old & ~(1u << p)));
    const bool active = (rdram_read_u8(rdram, data::active_port_mask) >> p) & 1;
    if (!active ||
        (rdram_read_u16(rdram, data::cont_status + sdk::os_cont_status::kBytes * p + sdk::os_cont_status::type) &
         kAccessorySlot) == 0) {
        return;
    }
    if (motor_init(rdram, ctx, p) == 0) {
        // A pak found while its port wanted rumble starts stopped.
        if (((old >> p) & 1) == 0) {
            call(rdram, ctx, rumble_stop_port, {p});
        }
        rdram_write_u8(rdram, data::rumble_pak_mask, uint8_t(rdram_read_u8(rdram, data::rumble_pak_mask) | (1u << p)));
    }
}

void game::rumble_start_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    if (rdram_read_u8(rdram, data::motor_request + p) == 0) {
        rdram_write_u8(rdram, data::motor_request + p, 1);
    }
}

void game::rumble_stop_port::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = gpr_u32(ctx, reg::a0);
    // Acts only on a standing request, so a repeated call does not restart a stop sequence already
    // under way.
    if (rdram_read_u8(rdram, data::motor_request + p) == 1) {
        rdram_write_u8(rdram, data::motor_request + p, 0);
        set_counter(rdram, p, -1);
    }
}

void game::rumble_reset_all::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint8_t reprobe = uint8_t(gpr_u32(ctx, reg::a0));
    for (uint32_t p = 0; p < 4; ++p) {
        rdram_write_u8(rdram, data::motor_request + p, 0);
        // A value of 1 makes each stop step initialise the motor first, and lets ports with no
        // known pak go through the stop sequence too.
        rdram_write_u8(rdram, data::motor_reprobe + p, reprobe);
        set_counter(rdram, p, -1);
    }
}

void game::controller_stub::body(uint8_t*, RegisterContext*) {}
